/*
 * Pins the rules between the chart screen's controls and its requests, captions and lists. Many
 * cases sit in tables whose rows hold the inputs and the expected result, and the failure text
 * names the row. Code entry comes first and changes a TChartEntryState in place, followed by
 * request mode, count and key; the rest covers the title, the order book, the tick list and the
 * detail panel's height. Functions that read a chart take a StockEngine whose header bytes or
 * lists the test fills beforehand.
 */
#include "chartscreens/engine/ChartRequest.h"
#include "chartscreens/engine/ChartTitle.h"
#include "chart/model/EngineState.h"

#include "ChartRulesFixture.h"
#include "core/protocol/StockSearch.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace {

TEST(ChartCodeEntry, MarketRulesOfTheCodeBox)
{
    struct Case {
        const char* box;
        bool edited;
        int marketBox;
        TChartEntrySender sender;
        int market;
        const char* code;
        int boxIndex;
        bool history;
    };
    // A fifth digit names the market; without one it comes from the market box, or from priority
    // after typing. Markets 2 and 3 both show box entry 2, so the box alone cannot tell them
    // apart: choosing entry 2 without editing asks market 3, typing 72032 asks market 2.
    const Case cases[] = {
        // A freshly typed 4-character code uses "優先" even when "東証" was chosen before.
        {"7203", true, 1, TChartEntrySender::CodeEdit, 0, "7203", 0, true},
        {"72031", true, 0, TChartEntrySender::CodeEdit, 1, "7203", 1, true},
        // Not edited: the market box decides.
        {"7203", false, 2, TChartEntrySender::CodeEdit, 3, "7203", 2, true},
        {"72032", true, 0, TChartEntrySender::CodeEdit, 2, "7203", 2, true},
        // Fukuoka and Sapporo stock codes ask "優先"; unknown digits 0.
        {"72036", true, 0, TChartEntrySender::CodeEdit, 0, "7203", 0, true},
        {"72039", true, 0, TChartEntrySender::CodeEdit, 0, "7203", 0, true},
        // Indices are asked on market 0, padded to 4.
        {"10", true, 1, TChartEntrySender::CodeEdit, 0, "0010", 0, true},
        // Code stepping and the code-list window record nothing; the history popup does.
        {"72031", true, 0, TChartEntrySender::CodeStep, 1, "7203", 1, false},
        {"72031", true, 0, TChartEntrySender::CodeList, 1, "7203", 1, false},
        {"72031", true, 0, TChartEntrySender::HisPopup, 1, "7203", 1, true},
    };
    for (const Case& c : cases) {
        // The state is rewritten in place. CodeEdited has to end false: left set, a second entry
        // of the same four characters would ignore the market box, as the first and third rows
        // show.
        TChartEntryState s;
        s.BoxText = QString::fromLatin1(c.box);
        s.CodeEdited = c.edited;
        s.MarketBoxIndex = c.marketBox;
        s.ChartModeBoxIndex = 3;
        const TChartEntryResult r = ApplyChartCodeEntry(s, c.sender);
        EXPECT_TRUE(r.Request) << c.box;
        EXPECT_EQ(s.Market, c.market) << c.box;
        EXPECT_EQ(s.CodeText, QString::fromLatin1(c.code)) << c.box;
        EXPECT_EQ(s.MarketBoxIndex, c.boxIndex) << c.box;
        EXPECT_EQ(r.AddHistory, c.history) << c.box;
        EXPECT_EQ(s.Kind, 3);
        EXPECT_FALSE(s.CodeEdited);
        // The history text is the code followed by the market digit, so 7203 becomes 72030 on
        // priority and 72033 with box entry 2.
        if (r.AddHistory) {
            EXPECT_EQ(r.HistoryEntry, QString::fromLatin1(c.code) + QString::number(c.market));
        }
    }
    TChartEntryState emptyBox;
    emptyBox.BoxText = QStringLiteral("  ");
    EXPECT_FALSE(ApplyChartCodeEntry(emptyBox, TChartEntrySender::CodeEdit).Request);
}

TEST(ChartRequest, ModesCountsAndKeys)
{
    EXPECT_EQ(MainChartMode(0, 1, false, false), TRecvMode::QuoteTicks);
    EXPECT_EQ(MainChartMode(0, 0, false, true), TRecvMode::TradeTicks);
    EXPECT_EQ(MainChartMode(0, 0, true, false), TRecvMode::QuoteTicks);
    EXPECT_EQ(MainChartMode(1, 1, false, true), TRecvMode::MinuteBars);
    EXPECT_EQ(MainChartMode(2, 1, false, false), TRecvMode::DayBars);
    EXPECT_EQ(MainChartMode(4, 1, false, false), TRecvMode::MonthBars);
    // With the last flag set, kind 3 asks for the latest bars, whereas minute bars keep their mode
    // and differ in the count below: 222 from the header, where a full request sends 0.
    EXPECT_EQ(MainChartMode(3, 1, false, true), TRecvMode::LatestBars);
    EXPECT_EQ(RequestMarketDigit(4), 0);
    EXPECT_EQ(RequestMarketDigit(5), 2);
    EXPECT_EQ(RequestMarketDigit(8), 8);
    auto e = test::StockEngine(1);
    // Two different numbers show which field is read: quote ticks take offset 391, the other
    // updates here 395. While no tick records are held the header's 111 is passed over, and the
    // count is 0 until TickRecordCount is set.
    le::put<int32_t>(EngineState(*e).ChartHeader().data(), 391, 111);
    le::put<int32_t>(EngineState(*e).ChartHeader().data(), 395, 222);
    EXPECT_EQ(MainChartRequestCount(TRecvMode::DayBars, false, *e), 99999);
    EXPECT_EQ(MainChartRequestCount(TRecvMode::MinuteBars, false, *e), 0);
    EXPECT_EQ(MainChartRequestCount(TRecvMode::MinuteBars, true, *e), 222);
    EXPECT_EQ(MainChartRequestCount(TRecvMode::LatestBars, true, *e), 222);
    EXPECT_EQ(MainChartRequestCount(TRecvMode::QuoteTicks, true, *e), 0); // no tick records held
    EngineState(*e).TickRecordCount() = 5;
    EXPECT_EQ(MainChartRequestCount(TRecvMode::QuoteTicks, true, *e), 111);
    EXPECT_EQ(MainChartRequestCount(TRecvMode::TradeTicks, true, *e), 222);
    // The key is the four-digit code, the market and the chart kind, here 0010, 0 and 2. The kind
    // 0 key adds its last argument, which the kind 2 key leaves out.
    EXPECT_EQ(MainChartKey(QStringLiteral("10"), 0, 2, 1), QStringLiteral("001002"));
    EXPECT_EQ(MainChartKey(QStringLiteral("7203"), 1, 0, 1), QStringLiteral("7203101"));
}

TEST(ChartTitle, TitleTextWithMarketSectionLendingAnd225)
{
    // The name is padded to 12 Shift-JIS bytes, not characters, so the bracket stays in one
    // column. Code 12 is widened to 0012, and the third title has dashes in place of a market
    // name.
    const QString name = sjisPadRight(QStringLiteral("ﾄﾖﾀ"), 12);
    EXPECT_EQ(ChartTitleText(QStringLiteral("7203"), name, 1, 1, 12, true, 0),
              QStringLiteral("7203 ﾄﾖﾀ          [*東証ｽﾀﾝﾀﾞｰﾄﾞ][225]"));
    EXPECT_EQ(ChartTitleText(QStringLiteral("12"), name, 0, 3, 17, true, 2),
              QStringLiteral("0012 ﾄﾖﾀ          [名証ﾈｸｽﾄ]"));
    EXPECT_EQ(ChartTitleText(QStringLiteral("1301"), name, 0, 5, 11, false, 0),
              QStringLiteral("1301 ﾄﾖﾀ          [----]"));
    auto e = test::StockEngine(2);
    EngineState(*e).ChartHeader()[128] = 1;
    // With a view start other than 0 the caption comes from ViewCount, 120 days. At 0 it comes
    // from the interval choice, where kind 2 of a daily chart is 90 days.
    EngineState(*e).ViewStart() = 5;
    EngineState(*e).ViewCount() = 120;
    const TChartTitle t = ChartTitleOf(*e);
    EXPECT_TRUE(t.Lending);
    EXPECT_EQ(t.Kind, QStringLiteral("日足"));
    EXPECT_EQ(t.Interval, QStringLiteral("(120日)"));
    EngineState(*e).ViewStart() = 0;
    EngineState(*e).IntervalKind() = 2;
    EXPECT_EQ(ChartTitleOf(*e).Interval, QStringLiteral("(90日)"));
    EXPECT_EQ(IntervalCaption(0, 0), QStringLiteral("歩み"));
    EXPECT_EQ(IntervalCaption(1, 5), QStringLiteral("30分"));
    EXPECT_EQ(IntervalCaption(4, 4), QStringLiteral("300月"));
}

TEST(ChartTitle, OrderBookCellsAndTickListRows)
{
    // Blank cells keep fixed widths, 9 for the price and 8 for the quantity, so the columns do not
    // move. The stored 12345 with one decimal reads 1234.5.
    EXPECT_EQ(OrderBookCell(true, 1000, 500, 0, 0).Price, QString(9, QLatin1Char(' ')));
    EXPECT_EQ(OrderBookCell(false, kEmpty, 500, 0, 0).Qty, QString(8, QLatin1Char(' ')));
    EXPECT_EQ(OrderBookCell(false, 12345, 500, 1, 1).Price, QStringLiteral("   1234.5"));
    EXPECT_EQ(OrderBookCell(false, 12345, 500, 1, 1).Qty, QStringLiteral("      500"));
    auto e = test::StockEngine(0);
    le::put<int32_t>(EngineState(*e).ChartHeader().data(), 33, 2010);
    le::put<int32_t>(EngineState(*e).ChartHeader().data(), 129 + 16, 2030);
    EXPECT_EQ(OrderBookLevels(*e)[0].Sell, 2010);
    EXPECT_EQ(OrderBookLevels(*e)[2].Sell, 2030);
    // The list is oldest first, and times count seconds from 06:00: 10800 is 09:00, so entry 300
    // at 11100 reads 09:05:00 and comes out as the first row. Entry 150 gets time 0 to be the one
    // left out.
    for (int i = 1; i <= 300; ++i) {
        EngineState(*e).TickList()[i] = {uint16_t(i == 150 ? 0 : 10800 + i), 2000 + i, i, uint8_t(i % 3 == 0 ? 12 : 4)};
        EngineState(*e).TickListTime()[i] = 10800 + i;
    }
    EngineState(*e).TickListCount() = 300;
    auto rows = TickListRows(*e, 100, false);
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows[0].Time, QStringLiteral("09:05:00"));
    EXPECT_EQ(rows[0].Price, QStringLiteral("     2300"));
    EXPECT_EQ(rows[0].Volume, QStringLiteral("      300         2"));
    EXPECT_EQ(rows[1].Mark, 1);
    EXPECT_EQ(TickListRows(*e, 0, false).size(), 299u); // the entry without a time is skipped
    EXPECT_EQ(TickListRows(*e, 1, true)[0].Volume, QStringLiteral("        -         2"));
}

// The rows an update of the tick list can keep: the shown rows must reappear, moved down by the
// new executions on top, as far as the list reaches; anything else is written whole.
TEST(ChartTitle, ListedTicksShiftFindsTheShownRowsBelowTheNewOnes)
{
    auto tick = [](int n) {
        TListedTick t;
        t.Entry = {uint16_t(10800 + n), 2000 + n, 100, 4};
        t.Time = 10800 + n;
        return t;
    };
    // Lists newest first as digits: 9 is the newest execution.
    auto list = [&](const char* digits) {
        std::vector<TListedTick> v;
        for (const char* d = digits; *d; ++d)
            v.push_back(tick(*d - '0'));
        return v;
    };
    // A shift of 2 means that shown row 1 is now row 3. In 6543 the match runs off the list after
    // 4 and 3, which is enough; in 6542 a 2 stands in the place of the 3, so -1 asks for a full
    // write.
    struct Case {
        const char* shown;
        const char* now;
        int shift;
    } cases[] = {
        {"4321", "654321", 2}, // two new on top
        {"4321", "6543", 2},   // the list is full: the oldest went
        {"4321", "4321", 0},   // nothing new
        {"4321", "43210", 0},  // an older execution below (a longer limit)
        {"4321", "65", -1},    // none of the shown rows is left
        {"4321", "6542", -1},  // a shown row is missing
        {"", "21", -1},        // nothing shown yet
        {"4321", "", -1},      // nothing listed
        {"3333", "333333", 0}, // equal executions: any match lists the same rows
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListedTicksShift(list(c.shown), list(c.now)), c.shift) << c.shown << " -> " << c.now;
    // An execution differing in any field is another one.
    TListedTick other = tick(4);
    other.Entry.Flags = 8;
    EXPECT_EQ(ListedTicksShift({tick(4)}, {tick(5), other}), -1);
    other = tick(4);
    // Entry stays equal here, as its 16-bit time is untouched, so the longer Time must be compared
    // as well. 64800 seconds are 18 hours, which leads from 06:00 to midnight.
    other.Time += 64800; // the same wire time past midnight
    EXPECT_EQ(ListedTicksShift({tick(4)}, {tick(5), other}), -1);
}

// Rows waiting for their texts get them from the list last written over them, in that write's
// number format; rows below a write keep what the writes before gave them.
TEST(ChartTitle, TickListSourceGivesEachRowTheListLastWrittenOverIt)
{
    // Letters continue the digits, A giving 17, B 18 and C 19, so no two executions in the lists
    // below look alike.
    auto tick = [](int n) {
        TListedTick t;
        t.Entry = {uint16_t(10800 + n), 20005 + n, 100 + n, uint8_t(n % 2 ? 4 : 8)};
        t.Time = 10800 + n;
        return t;
    };
    // Lists newest first, one execution a character.
    auto list = [&](const char* ticks) {
        auto v = std::make_shared<std::vector<TListedTick>>();
        for (const char* t = ticks; *t; ++t)
            v->push_back(tick(*t - '0'));
        return std::shared_ptr<const std::vector<TListedTick>>(v);
    };
    const TTickRowFormat cents{2, 2, false}, yen{2, 0, false}, index{1, 1, true};
    // 0 a new chart of nine, 1 an update over the top four, 2 one over the top one, 3 one of none.
    std::vector<TTickListSource> sources;
    // Each source is laid over the one before. Over must leave its base as it was, because the
    // cases read source 0 after the later three exist.
    sources.push_back(TTickListSource::Over({}, list("987654321"), cents));
    sources.push_back(TTickListSource::Over(sources.back(), list("BA98"), yen));
    sources.push_back(TTickListSource::Over(sources.back(), list("C"), index));
    sources.push_back(TTickListSource::Over(sources.back(), list(""), cents));
    // Rows count from 1, so 0, -1 and 10 have no texts. In source 2, row 1 is C, row 2 is still A
    // from the yen write and row 5 still 5 from the first list. The empty write of source 3
    // changes none of them.
    struct Case {
        int source, row;
        char tick; // 0: no texts
        const TTickRowFormat* format;
    } cases[] = {
        {0, 1, '9', &cents}, {0, 9, '1', &cents}, {0, 10, 0, nullptr}, {0, 0, 0, nullptr},
        {1, 1, 'B', &yen},   {1, 4, '8', &yen},   {1, 5, '5', &cents}, {1, 9, '1', &cents},
        {2, 1, 'C', &index}, {2, 2, 'A', &yen},   {2, 4, '8', &yen},   {2, 5, '5', &cents},
        {2, 10, 0, nullptr}, {3, 1, 'C', &index}, {3, 9, '1', &cents}, {3, -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<TTickListRow> got = sources[size_t(c.source)].Row(c.row);
        const std::string what = std::to_string(c.source) + " row " + std::to_string(c.row);
        if (c.tick == 0) {
            EXPECT_FALSE(got.has_value()) << what;
            // Cases without texts have no format either, so the comparison below would dereference
            // null.
            continue;
        }
        ASSERT_TRUE(got.has_value()) << what;
        const TTickListRow want = TickListRow(*c.format, tick(c.tick - '0'));
        EXPECT_EQ(got->Time + got->Price + got->Volume, want.Time + want.Price + want.Volume) << what;
    }
    // The formats differ where they are told apart above.
    EXPECT_NE(TickListRow(cents, tick(5)).Price, TickListRow(yen, tick(5)).Price);
    EXPECT_NE(TickListRow(cents, tick(5)).Volume, TickListRow(index, tick(5)).Volume);
}

TEST(ChartTitle, OrderBookCellColours)
{
    struct Case {
        int level;
        bool sell, changed, trades;
        int text, box;
    };
    // A box, 42 for sell and 43 for buy, needs level 1 with both flags set, and the text is then
    // 36. Without a box, level 1 has its side's colour as text; a deeper level gets that colour
    // with both flags set and 45 otherwise. -1 stands for no box.
    const Case cases[] = {
        {1, true, true, true, 36, 42},   {1, false, true, true, 36, 43},  {1, true, true, false, 42, -1},
        {1, false, false, true, 43, -1}, {3, true, true, true, 42, -1},   {5, false, true, true, 43, -1},
        {2, true, false, true, 45, -1},  {4, false, true, false, 45, -1},
    };
    for (const Case& c : cases) {
        const TOrderBookColours k = OrderBookCellColours(c.level, c.sell, c.changed, c.trades);
        EXPECT_EQ(k.Text, c.text) << c.level << c.sell << c.changed << c.trades;
        EXPECT_EQ(k.Box, c.box) << c.level << c.sell << c.changed << c.trades;
    }
}

TEST(TickListRefresh, OnlyTheRowsThatChangedAreWritten)
{
    // The grid has one row more than entries, so 510 entries need 511. An update at the top starts
    // at 510 - 20 = 490, and a new chart limited to 100 at 510 - 100 = 410. While scrolled away
    // the row count is -1, nothing is written, and the limit stays at the rows held, 501 - 1 =
    // 500.
    struct C {
        const char* what;
        int count, limit, rows, visible;
        bool atTop, full;
        int state;
        bool tick;
        int wantRows;
        bool write;
        int first, maxRows;
        bool shrink;
    } cases[] = {
        {"new chart writes every entry", 500, 0, 2, 20, true, true, 0, true, 501, true, 1, 500, true},
        {"update at the top: the newest that fill the view", 510, 0, 501, 20, true, false, 0, true, 511, true, 490, 510,
         false},
        {"update scrolled away: nothing", 510, 0, 501, 20, false, false, 0, true, -1, false, 490, 500, false},
        {"first scroll redraw writes all", 510, 0, 501, 20, false, false, 2, true, 511, true, 1, 510, true},
        {"other chart kinds write all", 510, 0, 501, 20, true, false, 0, false, 511, true, 1, 510, true},
        {"limit keeps the newest", 510, 100, 101, 20, true, false, 0, true, 101, true, 490, 100, false},
        {"limit on a new chart", 510, 100, 2, 20, true, true, 0, true, 101, true, 410, 100, false},
        {"no ticks: one empty row", 0, 0, 40, 20, true, false, 0, true, 2, false, 1, 0, false},
    };
    for (const C& c : cases) {
        const TTickListPlan p = PlanTickList(c.count, c.limit, c.rows, c.visible, c.atTop, c.full, c.state, c.tick);
        EXPECT_EQ(p.RowCount, c.wantRows) << c.what;
        EXPECT_EQ(p.Write, c.write) << c.what;
        EXPECT_EQ(p.FirstEntry, c.first) << c.what;
        EXPECT_EQ(p.MaxRows, c.maxRows) << c.what;
        EXPECT_EQ(p.Shrink, c.shrink) << c.what;
        EXPECT_EQ(p.ClearRow1, c.count == 0) << c.what;
    }
}

TEST(DetailPanelHeight, LinesOfTheShownItems)
{
    // Builds an order that shows just the given items, at positions 1, 2 and so on; 0 keeps an
    // item hidden.
    auto only = [](std::initializer_list<int> items) {
        TDetailItemOrder o{};
        int p = 0;
        for (int k : items)
            o[size_t(k)] = ++p;
        return o;
    };
    // The default 53 lines are 9 for item 1, 3 each for 14, 15, 17 and 18, and 2 for each of the
    // other 16 items. Items 23 to 29 share one extra line, charged once however many are shown.
    struct C {
        const char* what;
        TDetailItemOrder order;
        int lines;
    } cases[] = {
        {"defaults (items 1-20 and 22)", DefaultDetailItemOrder(), 53},
        {"every item hidden", TDetailItemOrder{}, 0},
        {"the quote item", only({1}), 9},
        {"margin balances and year high/low", only({14, 15, 17, 18}), 12},
        {"first of 23-29 takes one more line", only({25, 23, 29}), 3 + 2 + 2},
        {"any other item", only({2, 21, 30, 33}), 8},
    };
    for (const C& c : cases) {
        EXPECT_EQ(InfoPanelLines(c.order), c.lines) << c.what;
        EXPECT_EQ(InfoPanelHeight(12, c.order), 4 + 12 * c.lines) << c.what;
    }
    // 53 lines of 4000 would make 212004, far beyond the cap. A negative line height counts as 0
    // and leaves the margin of 4.
    EXPECT_EQ(InfoPanelHeight(4000, DefaultDetailItemOrder()), 32767) << "capped";
    EXPECT_EQ(InfoPanelHeight(-1, DefaultDetailItemOrder()), 4);
}

} // namespace
} // namespace qv
