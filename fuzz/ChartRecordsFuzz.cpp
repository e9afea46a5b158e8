// The day records of modes 186-188 (a new daily, weekly or monthly chart) and 114 (the newer
// records of the chart on screen) as the chart screens load them into the engine: the reply's
// payload stored, then the gaps, the current period from the head's live values and the
// split-adjusted copy by the chart screens' rules, under any server date, market state and
// session kind. The count stays within the records a reply holds.
//
// Input: byte 0 the mode (bits 0-1: 186, 187, 188, or 186 followed by 114), byte 1 the market
// state and session kind, bytes 2-3 the server date (0: unknown), bytes 4-5 where the 114
// payload starts; the rest is the payload(s).
#include "chart/model/RirarDraw.h"
#include "chartscreens/engine/ChartArrival.h"
#include "core/protocol/QVSockChart.h"
#include "core/protocol/QVSockProtocol.h"
#include "fuzz/FuzzFiles.h"

#include <cstddef>
#include <cstdint>

using namespace qv;
using qv::fuzz::check;

extern "C" const char* __asan_default_options() { return QV_FUZZ_ALLOCATION_HEAVY; }

namespace {

// One reply as the dispatcher hands it on, loaded; false when the payload is refused.
bool load(TRirarDraw& e, TRecvMode mode, const QByteArray& payload, const TChartRecordContext& ctx,
          TCurrentBarCarry& carry)
{
    TParsedReply reply;
    if (ParseChartPayload(mode, payload, reply) != StOk)
        return false;
    ChartEngineTarget<TRirarDraw> target(e);
    if (!target.StoreChartReply(reply, true))
        return false;
    TChartChange change;
    AddChartRecords(change, e, mode, ctx, carry);
    const int n = e.Prepare(change);
    check(n >= 0 && n <= kDayBarReplyCapacity, "more records than a reply holds");
    check(e.DayCount() >= 0 && e.DayCount() <= kDayBarReplyCapacity, "a day count out of range");
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    static const TRecvMode modes[4] = {TRecvMode::DayBars, TRecvMode::WeekBars, TRecvMode::MonthBars,
                                       TRecvMode::DayBars};
    const int pick = data[0] % 4;
    const TRecvMode mode = modes[pick];
    static const int kinds[5] = {0, 2, 3, 7, 8};
    TChartRecordContext ctx;
    ctx.MarketState = data[1] % 4;
    ctx.SessionKind = kinds[(data[1] / 4) % 5];
    const int d = data[2] | (data[3] << 8);
    if (d != 0)
        ctx.ServerDate = 20200101 + (d % 7) * 10000 + ((d / 7) % 12) * 100 + (d / 84) % 31;
    const size_t split = std::min(size - 6, size_t(data[4] | (data[5] << 8)) * 4);
    const char* body = reinterpret_cast<const char*>(data + 6);
    const QByteArray first(body, qsizetype(pick == 3 ? split : size - 6));

    // One engine for the run (its tables take most of an input's time when made anew); each
    // input starts a new chart in it.
    static TRirarDraw* e = new TRirarDraw;
    e->Prepare(TChartChange().NewRequestFor(mode == TRecvMode::WeekBars ? 3 : mode == TRecvMode::MonthBars ? 4 : 2, 0));
    TCurrentBarCarry carry;
    if (!load(*e, mode, first, ctx, carry) || pick != 3)
        return 0;
    load(*e, TRecvMode::LatestBars, QByteArray(body + split, qsizetype(size - 6 - split)), ctx, carry);
    return 0;
}
