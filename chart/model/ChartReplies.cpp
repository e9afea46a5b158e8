#include "chart/model/ChartReplies.h"

#include "chart/model/RirarDraw.h"
#include "platform/text/LittleEndian.h"

namespace qv {

QByteArray BuildTickReply(const std::array<uint8_t, kChartHeaderSize>& header, const std::vector<TTickRecord>& ticks)
{
    QByteArray out(reinterpret_cast<const char*>(header.data()), kChartHeaderSize);
    out.resize(kChartHeaderSize + static_cast<qsizetype>(ticks.size()) * kTickRecordSize);
    auto* p = reinterpret_cast<uint8_t*>(out.data()) + kChartHeaderSize;
    for (const auto& t : ticks) {
        t.toBytes(p);
        p += kTickRecordSize;
    }
    return out;
}

QByteArray BuildMinuteReply(const std::array<uint8_t, kChartHeaderSize>& header, const std::vector<TMinuteDay>& days,
                            const std::vector<TTickListEntry>& executions)
{
    const int S = OneMinuteBarsPerDay[ClampMarketKind(header[374])];
    QByteArray out(reinterpret_cast<const char*>(header.data()), kChartHeaderSize);
    std::vector<uint8_t> block(kMinuteDaySize);
    for (const auto& d : days) {
        d.toBytes(block.data());
        out.append(reinterpret_cast<const char*>(block.data()), 4 + S * kMinuteBarSize);
        out.append(reinterpret_cast<const char*>(block.data()) + 28804, 18);
    }
    uint8_t e[kTickListEntrySize];
    for (const auto& x : executions) {
        x.toBytes(e);
        out.append(reinterpret_cast<const char*>(e), kTickListEntrySize);
    }
    return out;
}

QByteArray BuildDayReply(const std::array<uint8_t, kChartHeaderSize>& header, const std::vector<TDayBar>& bars,
                         const std::vector<TMarginBalance>& margins, const std::vector<TTickListEntry>& executions,
                         std::array<uint8_t, 3> bytes)
{
    QByteArray out(reinterpret_cast<const char*>(header.data()), kChartHeaderSize);
    le::append(out, static_cast<uint16_t>(bars.size()));
    le::append(out, static_cast<uint16_t>(margins.size()));
    le::append(out, static_cast<uint16_t>(executions.size()));
    out.append(static_cast<char>(bytes[0]));
    out.append(static_cast<char>(bytes[1]));
    out.append(static_cast<char>(bytes[2]));
    out.append('\0');
    uint8_t b[kDayBarSize];
    for (const auto& x : bars) {
        x.toBytes(b);
        out.append(reinterpret_cast<const char*>(b), kDayBarSize);
    }
    for (const auto& x : margins) {
        x.toBytes(b);
        out.append(reinterpret_cast<const char*>(b), kMarginBalanceSize);
    }
    for (const auto& x : executions) {
        x.toBytes(b);
        out.append(reinterpret_cast<const char*>(b), kTickListEntrySize);
    }
    return out;
}

} // namespace qv
