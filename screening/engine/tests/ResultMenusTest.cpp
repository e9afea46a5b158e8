// Rules of the result and list menus: the list grid rows, add-to-list entries, column chooser
// items, deleting marked hits, hand-off digits and limit colours.
#include "screening/engine/ResultMenus.h"

#include "screening/engine/ConditionFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::scr;

namespace {

// Checks the menu rules as plain functions: hits, headers, marks and conditions go in, and rows,
// texts, digits or a changed header come out, with no window involved. This helper makes a hit
// with just the code, slot and market that the tests on entries, hand-off digits and deletion
// depend on. Where a rule has many cases, a test walks a table and prints the inputs of the
// failing line. Only the list grid test puts a code list on disk.
THitRecord hit(int code, int slot, int market)
{
    THitRecord h;
    h.Code = uint16_t(code);
    h.MarketSlot = uint8_t(slot);
    h.Market = uint8_t(market);
    return h;
}

} // namespace

TEST(ResultMenus, StockListRowsByMode)
{
    QTemporaryDir dir;
    TScreenData data(dir.path());
    ASSERT_TRUE(WriteCodeListFile(data, 5, QStringLiteral("ABC"),
                                  {{QStringLiteral("1301"), '1'}, {QStringLiteral("7203"), '3'}}));
    const auto all = StockListRows(data, 1);
    // Mode 1 shows all 999 list numbers whether or not a file exists, so list n is found at index
    // n - 1.
    ASSERT_EQ(all.size(), 999u);
    EXPECT_EQ(all[0].cells,
              (QStringList{QStringLiteral("  1"), kFreeListText, QStringLiteral("----/--/--"), QString()}));
    EXPECT_TRUE(all[4].exists);
    EXPECT_EQ(all[4].cells[1], QStringLiteral("ABC"));
    EXPECT_EQ(all[4].cells[3], QStringLiteral("     2"));
    const auto existing = StockListRows(data, 2);
    // Mode 2 drops the free numbers. Position and list number then part ways: list 5 is row 0, and
    // callers must use the row's number.
    ASSERT_EQ(existing.size(), 1u);
    EXPECT_EQ(existing[0].number, 5);
}

TEST(ResultMenus, EntriesAndHandOffDigitsOfHits)
{
    QTemporaryDir dir;
    TScreenData data(dir.path());
    const std::vector<THitRecord> hits = {hit(1301, 1, 1), hit(2222, 2, 5), hit(3333, 3, 9), hit(4444, 3, 3)};
    // The third hit is unmarked, so entry 2 comes from hits[3]. The digit follows the market: 5
    // for market 5 although its slot is 2.
    const auto entries = MarkedHitEntries(data, hits, {1, 1, 0, 1});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1], (std::pair<QString, char>{QStringLiteral("2222"), '5'}));
    EXPECT_EQ(entries[2].second, '3');
    EXPECT_EQ(HitHandOffStock(data, hits[1], false).digit, 5);
    EXPECT_EQ(HitHandOffStock(data, hits[1], true).digit, 2) << "the company page remaps only market 9";
    // Market 9 becomes digit 4 for the company page, while the market 5 hit above falls back to
    // its slot, 2.
    EXPECT_EQ(HitHandOffStock(data, hits[2], true).digit, 4);
    EXPECT_EQ(HitHandOffStock(data, hits[3], false).digit, 3);
    std::vector<THitRecord> many(40, hit(1301, 1, 1));
    // The board takes at most 30 stocks, so ten of the forty marked hits are left out.
    EXPECT_EQ(BoardStocksFromHits(data, many, std::vector<uint8_t>(40, 1)).size(), 30u);
}

TEST(ResultMenus, DeletingMarkedHitsKeepsTheOrder)
{
    std::vector<THitRecord> hits;
    for (int i = 1; i <= 10; ++i)
        hits.push_back(hit(1300 + i, 1, 1));
    std::vector<uint8_t> marks(10, 0);
    // Positions 2 and 6 hold the codes 1303 and 1307. Two separate marks show that removing the
    // first does not shift the second onto a wrong hit.
    marks[2] = marks[6] = 1;
    TSearchHeader h;
    EXPECT_EQ(DeleteMarkedHits(hits, marks, h), 2);
    ASSERT_EQ(hits.size(), 8u);
    std::vector<int> codes;
    for (const auto& x : hits)
        codes.push_back(x.Code);
    EXPECT_EQ(codes, (std::vector<int>{1301, 1302, 1304, 1305, 1306, 1308, 1309, 1310}));
    EXPECT_EQ(h.Saved, 1);
    EXPECT_EQ(h.HitCount, 8);
    // Marks go by position, and the positions now hold other hits, so old marks would select the
    // wrong rows.
    EXPECT_TRUE(std::all_of(marks.begin(), marks.end(), [](uint8_t m) { return m == 0; }));
}

TEST(ResultMenus, ColumnChooserItems)
{
    TSearchHeader h;
    h.IndicatorIds[0] = 9;
    h.CriterionIds[0] = 6;
    h.IndicatorIds[1] = 27;
    h.CriterionIds[1] = 1;
    h.IndicatorIds[2] = 201;
    h.CriterionIds[2] = 201;
    const QStringList items = ColumnChooserItems(h, 3, true);
    // Five fixed columns come before the conditions, so three conditions make 8 items and the
    // first condition is item 5.
    ASSERT_EQ(items.size(), 8);
    EXPECT_EQ(items[1], QStringLiteral("時刻  (無効)"));
    EXPECT_EQ(items[5], QStringLiteral("    株価移動平均[Ｇクロス]"));
    EXPECT_EQ(items[7], QStringLiteral("        売上げ高[実数値]"));
}

TEST(ResultMenus, LimitColours)
{
    // Marks 1 and 2 give 24 and 25 while fresh, and 20 and 21 otherwise. Marks 10, 20 and 23 give
    // 20 or 21 even when fresh. For indicator 1 with a fresh mark, the close must match: mark 1
    // with close 2 gives -1, no colour. Indicator 2 gets none.
    struct C {
        int indicator, mark, close;
        bool fresh;
        int entry;
    } cases[] = {
        {1, 1, 1, true, 24},   {1, 1, 2, true, -1},  {3, 1, 0, true, 24},  {4, 2, 0, true, 25},  {1, 2, 2, true, 25},
        {3, 10, 0, true, 20},  {4, 20, 0, true, 21}, {4, 23, 0, true, 21}, {2, 11, 0, true, -1}, {1, 0, 1, true, -1},
        {1, 11, 0, false, 20}, {4, 2, 0, false, 21}, {3, 1, 0, false, 20},
    };
    for (const C& c : cases)
        EXPECT_EQ(LimitColourEntry(c.indicator, c.mark, c.close, c.fresh), c.entry)
            << c.indicator << " " << c.mark << " " << c.close << " " << c.fresh;
}

TEST(ResultMenus, StockRowTextsOfTheListPanel)
{
    // The market part comes first and the section part second. Market 9 shares the sign of market
    // 1, and market 4 has blanks in place of a sign so that the section still lines up. Market 10
    // gives an empty text.
    struct C {
        int market, section;
        QString text;
    } cases[] = {
        {1, 11, QStringLiteral("東Ｐ")},
        {1, 10, QStringLiteral("東  ")},
        {9, 14, QStringLiteral("東Ｇ")},
        {3, 17, QStringLiteral("名Ｎ")},
        {3, 12, QStringLiteral("名Ｍ")},
        {3, 13, QStringLiteral("名　")},
        {2, 16, QStringLiteral("大OP")},
        {5, 18, QStringLiteral("Ｈ他")},
        {0, 30, QStringLiteral("指　")},
        {4, 11, QStringLiteral("  Ｐ")},
        {10, 11, QString()},
    };
    for (const C& c : cases)
        EXPECT_EQ(StockListMarketText(c.market, c.section), c.text) << c.market << ' ' << c.section;
    TStockIndexEntry e;
    e.Market = 1;
    e.Section = 11;
    e.Group = 1;
    // Loan and group add a star each in front of the code. With the group flag cleared below, a
    // blank takes the place of one star, so the codes stay aligned.
    e.Loan = 1;
    EXPECT_EQ(StockListCodeRow(7, e, QStringLiteral("7203"), QStringLiteral("協和建設")),
              (QStringList{QStringLiteral("    7"), QStringLiteral("東Ｐ"), QStringLiteral("**7203"),
                           QStringLiteral("    協和建設")}));
    e.Group = 0;
    EXPECT_EQ(StockListCodeRow(1, e, QStringLiteral("1301"), QString()).value(2), QStringLiteral(" *1301"));
}

TEST(ResultMenus, ColumnLayoutReset)
{
    TConditionRecord cond;
    cond.RowCount = 2;
    cond.Rows[0].IndicatorId = 1;
    cond.Rows[0].CriterionId = 1;
    cond.Rows[1].IndicatorId = 5;
    cond.Rows[1].CriterionId = 3;
    auto fresh = [] {
        TSearchHeader h;
        h.RowCount = 2;
        h.DateIndex = 1;
        for (int k = 0; k < kResultColumns; ++k) {
            // The starting layout is recognisable: order reversed, widths 99. Index 6 is the
            // second condition, since five fixed columns come first.
            h.ColumnOrder[size_t(k)] = uint8_t(kResultColumns - k);
            h.Widths[size_t(k)] = 99;
        }
        h.Widths[6] = 0; // the second condition hidden
        return h;
    };
    // The width depends on the column id, so an expected value shows which column's default was
    // used: 30 is column 3 and 60 is column 6.
    auto width = [](int id) { return id * 10; };
    // Widths only: hidden stays hidden, the order stays, the ids stay.
    TSearchHeader h = fresh();
    // Mode 2 resets widths only. The ids from the condition are not copied either, so
    // IndicatorIds[1] stays 0.
    ResetColumnLayout(h, 2, cond, width);
    EXPECT_EQ(h.ColumnOrder[0], kResultColumns);
    EXPECT_EQ(h.Widths[0], 10);
    EXPECT_EQ(h.Widths[1], 10) << "the time column takes the first column's width";
    EXPECT_EQ(h.Widths[2], 30);
    EXPECT_EQ(h.Widths[5], 60);
    EXPECT_EQ(h.Widths[6], 0);
    EXPECT_EQ(h.IndicatorIds[1], 0);
    // Order only: widths kept, ids from the condition.
    h = fresh();
    // Mode 1 puts the order back to 1 to 25 and leaves all widths alone, including the hidden one.
    ResetColumnLayout(h, 1, cond, width);
    EXPECT_EQ(h.ColumnOrder[0], 1);
    EXPECT_EQ(h.ColumnOrder[24], 25);
    EXPECT_EQ(h.Widths[0], 99);
    EXPECT_EQ(h.Widths[6], 0);
    EXPECT_EQ(h.IndicatorIds[1], 5);
    EXPECT_EQ(h.CriterionIds[1], 3);
    // Initial state: everything shown at its default; no time column off the newest bar.
    h = fresh();
    h.DateIndex = 3;
    ResetColumnLayout(h, 0, cond, width);
    EXPECT_EQ(h.ColumnOrder[0], 1);
    // The second condition is column 7 but gets 60, not 70: it takes the width of the first
    // condition column. In mode 0 its hidden state is lost.
    EXPECT_EQ(h.Widths[6], 60);
    EXPECT_EQ(h.Widths[1], 0);
}
