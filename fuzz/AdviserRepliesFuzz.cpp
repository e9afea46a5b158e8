// Feeds arbitrary bytes to the adviser's readers of the data server's replies: a condition result
// file (ADVnnn.RSL) into a grid, the advice records (server mode 75) into the grids and the
// ticker, and the ticker's basic quotes and updates, then makes every cell and ticker text.
//
// Input: byte 0 picks the reply (mod 4) and, above that, the grid, sort column and order; the
// rest is the reply's payload.
#include "adviser/engine/AdviserPages.h"
#include "adviser/engine/TickerContent.h"
#include "core/protocol/QVSockProtocol.h"
#include "fuzz/FuzzFiles.h"
#include "platform/text/Sjis.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

using namespace qv;
using namespace qv::adv;

namespace {

void makeTexts(TGridRows& grid, uint8_t pick)
{
    TCellContext ctx;
    ctx.afternoon = (pick & 0x80) != 0;
    for (int i = 0; i < grid.Count; ++i)
        for (int kind = 0; kind < kColumnKinds; ++kind)
            (void)CellText(grid.Rows[size_t(i)], kind, ctx, i + 1);
    SortRows(grid, (pick >> 2) % kColumnKinds, (pick >> 6) % 3, ctx);
    std::array<bool, kRowsPerGrid + 1> seen{};
    for (int i = 0; i < grid.Count; ++i) {
        const int32_t no = grid.Rows[size_t(i)].RowNo;
        fuzz::check(no >= 1 && no <= grid.Count && !seen[size_t(no)], "a sort keeps every row once");
        seen[size_t(no)] = true;
    }
}

void showTicker(const std::vector<TTickerQuote>& quotes)
{
    TTickerState st;
    BuildTickerRows(st, quotes, false, false);
    fuzz::check(st.Rows.size() <= size_t(kTickerCodes), "at most 10 ticker items");
    for (int i = 0; i < int(st.Rows.size()); ++i) {
        (void)FormatTickerItem(st, i);
        (void)TickerItemColour(st, i);
    }
}

} // namespace

extern "C" const char* __asan_default_options() { return QV_FUZZ_ALLOCATION_HEAVY; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t pick = data[0];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    static TAdviserPage page;
    page = TAdviserPage{};
    switch (pick % 4) {
    case 0: {
        const int grid = 1 + (pick >> 2) % 4;
        int hhmm = -1;
        const bool stored = StoreConditionHits(page, grid, body, &hhmm);
        fuzz::check(stored == (body.size() >= kConditionHeadSize), "a file with its head is stored");
        if (!stored)
            break;
        fuzz::check(hhmm >= 0 && hhmm <= 2359 && hhmm % 100 < 60, "a time of day");
        const TGridRows& g = page.grid(grid);
        fuzz::check(
            g.Count == std::min<qsizetype>(kRowsPerGrid, (body.size() - kConditionHeadSize) / kConditionHitSize),
            "every whole record up to 100 rows");
        for (int i = 0; i < g.Count; ++i)
            fuzz::check(toSjis(g.Rows[size_t(i)].Code).size() <= 4, "a code of at most 4 bytes");
        makeTexts(page.grid(grid), pick);
        break;
    }
    case 1: {
        // Each record is asked for by its own code: in grid 1-4 (a row of that code), or for the
        // ticker (grid 0), so that the records meet rows.
        const int n = int(body.size() / kAdviceQuoteSize);
        for (int k = 0; k < n; ++k) {
            const TAdviceQuoteRec a = ParseAdviceQuote(body.constData() + qsizetype(k) * kAdviceQuoteSize);
            const int grid = k % 5;
            page.RequestList.push_back({a.Code, a.Market, grid});
            if (grid == 0 || page.grid(grid).Count >= kRowsPerGrid)
                continue;
            TGridRows& g = page.grid(grid);
            TAdviserStockDataRec& r = g.Rows[size_t(g.Count)];
            r.Code = a.Code;
            r.Market = a.Market;
            r.RowNo = ++g.Count;
        }
        std::vector<TAdviceQuoteRec> ticker;
        ApplyAdviceQuotes(
            page, body, [pick](int g) { return ((pick >> (2 + g)) & 1) == 0; }, &ticker);
        fuzz::check(ticker.size() == size_t((n + 4) / 5), "every ticker record handed on");
        std::vector<TTickerQuote> quotes(std::min<size_t>(ticker.size(), kTickerCodes));
        for (size_t i = 0; i < quotes.size(); ++i)
            MergeAdviceIntoTicker(quotes[i], ticker[i]);
        showTicker(quotes);
        for (int g = 1; g <= 4; ++g)
            makeTexts(page.grid(g), pick);
        break;
    }
    default: {
        const bool basic = pick % 4 == 2;
        std::vector<TTickerQuote> quotes(kTickerCodes);
        bool askFull = false;
        const int count = StoreTickerReply(quotes, body, basic, askFull);
        const int skip = basic ? 0 : kNewsBlockSize;
        const int recSize = basic ? kBasicQuoteRecSize : kQuoteUpdateRecSize;
        fuzz::check(count == (body.size() < skip ? 0 : int((body.size() - skip) / recSize)), "whole records counted");
        showTicker(quotes);
        break;
    }
    }
    return 0;
}
