#pragma once
// Stores checked chart replies into a chart engine (TRirarDraw): the chart screens make one per
// engine and hand it out through MarketDataHost::ChartTarget. A template, so that this folder
// does not depend on the chart folder; the engine needs StoreTickReply, StoreMinuteReply,
// StoreDayReply and SetHeader-compatible header bytes in the payload.

#include "core/QVSockProtocol.h"
#include "core/QVSockRequest.h"
#include "core/StockCodes.h"
#include "platform/text/LittleEndian.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace qv {

template <class Engine>
class ChartEngineTarget : public ChartReplyTarget {
public:
    explicit ChartEngineTarget(Engine& engine) : m_engine(engine) {}

    // The 4-character code text of the window's stock: a derivative's tick header takes its code
    // number from it. Unset: the header's own number stays.
    std::function<QString()> CodeText;

    bool StoreChartReply(const TParsedReply& r, bool mainChart) override
    {
        QByteArray p = r.Payload;
        if (p.size() < kChartHeadSize)
            return false;
        switch (r.ReceiveMode) {
        case 110: case 111: {
            const auto* h = reinterpret_cast<const uint8_t*>(p.constData());
            const int code = le::u16(h, 6);
            if (CodeText && IsDerivative(code, h[76], h[194], h[422] == 1 ? 1 : 0)) {
                const QString text = CodeText();
                bool ok = false;
                const int number = text.left(4).toInt(&ok);
                if (ok && number >= 0 && number <= 65535)
                    le::put<uint16_t>(p.data(), 6, static_cast<uint16_t>(number));
            }
            return m_engine.StoreTickReply(p);
        }
        case 82: case 112:
            // Only the main chart keeps the execution list.
            if (!mainChart)
                p.truncate(kChartHeadSize + static_cast<qsizetype>(r.MinuteDays) * (r.SlotsPerDay * 20 + 22));
            return m_engine.StoreMinuteReply(p, r.MinuteDays);
        case 114: case 186: case 187: case 188:
            if (!mainChart && p.size() >= kChartHeadSize + kChartCountsSize) {
                le::put<uint16_t>(p.data(), kChartHeadSize + 4, 0);
                p.truncate(kChartHeadSize + kChartCountsSize + static_cast<qsizetype>(r.DayBarCount) * kDayBarRecSize +
                           static_cast<qsizetype>(r.MarginCount) * kMarginRecSize);
            }
            return m_engine.StoreDayReply(p, r.ReceiveMode != 114);
        default:
            return false;
        }
    }

private:
    Engine& m_engine;
};

} // namespace qv
