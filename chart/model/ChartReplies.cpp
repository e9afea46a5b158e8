/*
 * Assembles the bytes of tick, minute and day replies from records held in memory. Each builder
 * copies the given head unchanged and appends the records through their toBytes methods, with
 * sizes and positions taken from the reply layout constants. Nothing in the head is derived from
 * the lists, so the caller must pass one that fits them.
 */
#include "chart/model/ChartReplies.h"

#include "chart/model/RirarDraw.h"
#include "platform/text/LittleEndian.h"

namespace qv {

QByteArray BuildTickReply(const std::array<uint8_t, kChartHeadSize>& header, const std::vector<TTickRecord>& ticks)
{
    QByteArray out(reinterpret_cast<const char*>(header.data()), kChartHeadSize);
    out.resize(kChartHeadSize + static_cast<qsizetype>(ticks.size()) * kTickRecSize);
    // Taken after the resize, which may move the storage. The array already has its final size, so
    // the ticks are written in place.
    auto* p = reinterpret_cast<uint8_t*>(out.data()) + kChartHeadSize;
    for (const auto& t : ticks) {
        t.toBytes(p);
        p += kTickRecSize;
    }
    return out;
}

QByteArray BuildMinuteReply(const std::array<uint8_t, kChartHeadSize>& header, const std::vector<TMinuteDay>& days,
                            const std::vector<TTickListEntry>& executions)
{
    // The market kind in the head decides how many slots each day takes, so it must be set before
    // the call. Bars above S are not written.
    const int S = MinuteSlotsPerDay(header[ChartHeadAt::MarketKind]);
    QByteArray out(reinterpret_cast<const char*>(header.data()), kChartHeadSize);
    // One block serves all days, since each has the same size and overwrites the one before.
    std::vector<uint8_t> block(static_cast<size_t>(MinuteDayBytes(S)));
    for (const auto& d : days) {
        d.toBytes(block.data(), S);
        out.append(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size()));
    }
    uint8_t e[kExecutionRecSize];
    for (const auto& x : executions) {
        x.toBytes(e);
        out.append(reinterpret_cast<const char*>(e), kExecutionRecSize);
    }
    return out;
}

QByteArray BuildDayReply(const std::array<uint8_t, kChartHeadSize>& header, const std::vector<TDayBar>& bars,
                         const std::vector<TMarginBalance>& margins, const std::vector<TTickListEntry>& executions,
                         std::array<uint8_t, 3> bytes)
{
    QByteArray out(reinterpret_cast<const char*>(header.data()), kChartHeadSize);
    // Starts as zeros, so a byte of the counts block that is not set below goes out as 0.
    QByteArray counts(kChartCountsSize, '\0');
    // The counts are 16 bits wide while the records are appended in full, so each list must stay
    // at or below 65535 entries; 65536 would be sent as 0.
    le::put<uint16_t>(counts.data(), ChartCountsAt::DayBars, static_cast<uint16_t>(bars.size()));
    le::put<uint16_t>(counts.data(), ChartCountsAt::Margins, static_cast<uint16_t>(margins.size()));
    le::put<uint16_t>(counts.data(), ChartCountsAt::Executions, static_cast<uint16_t>(executions.size()));
    for (int i = 0; i < 3; ++i)
        counts[ChartCountsAt::Bytes + i] = static_cast<char>(bytes[static_cast<size_t>(i)]);
    out += counts;
    // Sized for the 34-byte day bar, the longest of the three records, so margins (12 bytes) and
    // executions (11) reuse it and append only their own length.
    uint8_t b[kDayBarRecSize];
    for (const auto& x : bars) {
        x.toBytes(b);
        out.append(reinterpret_cast<const char*>(b), kDayBarRecSize);
    }
    for (const auto& x : margins) {
        x.toBytes(b);
        out.append(reinterpret_cast<const char*>(b), kMarginRecSize);
    }
    for (const auto& x : executions) {
        x.toBytes(b);
        out.append(reinterpret_cast<const char*>(b), kExecutionRecSize);
    }
    return out;
}

} // namespace qv
