#pragma once
// Stores checked chart replies into a chart engine (TRirarDraw): the chart screens make one per
// engine and hand it out through MarketDataHost::ChartTarget. A template, so that this folder
// does not depend on the chart folder; the engine needs StoreReply(const TParsedReply&), which
// stores exactly the records of the reply's checked counts.

#include "core/protocol/QVSockProtocol.h"
#include "core/protocol/QVSockRequest.h"
#include "core/codes/StockCodes.h"
#include "platform/text/LittleEndian.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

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
        if (r.Payload.size() < kChartHeadSize)
            return false;
        TParsedReply kept = r;
        QByteArray& p = kept.Payload;
        switch (ChartTableOf(ReplyTableOf(r.ReceiveMode))) {
        case TChartTable::Ticks: {
            const auto* h = reinterpret_cast<const uint8_t*>(p.constData());
            const int code = le::u16(h, ChartHeadAt::CodeNumber);
            if (CodeText && IsDerivative(code, h[ChartHeadAt::SessionCode], h[ChartHeadAt::Market],
                                         h[ChartHeadAt::MarketFlags] == 1 ? 1 : 0)) {
                const QString text = CodeText();
                bool ok = false;
                const int number = text.left(4).toInt(&ok);
                if (ok && number >= 0 && number <= 65535)
                    le::put<uint16_t>(p.data(), ChartHeadAt::CodeNumber, static_cast<uint16_t>(number));
            }
            break;
        }
        case TChartTable::Minutes:
            // Only the main chart keeps the execution list.
            if (!mainChart) {
                p.truncate(static_cast<qsizetype>(kChartHeadSize + r.MinuteDays * MinuteDayBytes(r.SlotsPerDay)));
                kept.ExecutionCount = 0;
            }
            break;
        case TChartTable::Bars:
            if (!mainChart && p.size() >= kChartHeadSize + kChartCountsSize) {
                le::put<uint16_t>(p.data(), kChartHeadSize + ChartCountsAt::Executions, 0);
                p.truncate(kChartHeadSize + kChartCountsSize + static_cast<qsizetype>(r.DayBarCount) * kDayBarRecSize +
                           static_cast<qsizetype>(r.MarginCount) * kMarginRecSize);
                kept.ExecutionCount = 0;
            }
            break;
        case TChartTable::None:
            return false;
        }
        return m_engine.StoreReply(kept);
    }

    std::unique_ptr<TReplyAhead> MakeReplyAhead(TRecvMode mode, bool fromFirst) override
    {
        if constexpr (requires { m_engine.MakeReplyAhead(mode, fromFirst); })
            return m_engine.MakeReplyAhead(mode, fromFirst);
        else
            return nullptr;
    }

private:
    Engine& m_engine;
};

} // namespace qv
