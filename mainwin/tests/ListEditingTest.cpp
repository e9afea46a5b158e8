/*
 * Exercises the editing of two code lists held in memory: a list of registered stocks with price
 * limits, and a grid of codes filled row by row. Both take typed text through EnterCode, which
 * adds the code at the selected place, finds a duplicate or refuses the text, and moves the
 * selection on after adding. The tests therefore depend on the order of their calls, since each
 * entry lands where the previous one left the selection.
 */
#include "mainwin/engine/ListEditing.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

TCodeEntryInput input(const QString& code, int marketPos = 0, const QString& upper = {}, const QString& lower = {})
{
    TCodeEntryInput in;
    in.CodeText = code;
    in.MarketPos = marketPos;
    in.UpperText = upper;
    in.LowerText = lower;
    return in;
}

} // namespace

TEST(RegWorkList, EnteringCodes)
{
    TRegWorkList w;
    // The fifth character is read as a market digit, and 9 is not accepted as one.
    TCodeEntryInput bad = input("12349");
    EXPECT_EQ(w.EnterCode(bad, false), CodeEntryResult::Refused);
    EXPECT_TRUE(w.Stocks.empty());

    TCodeEntryInput toyota = input("72038", 0, "1000", "2000");
    EXPECT_EQ(w.EnterCode(toyota, false), CodeEntryResult::Added);
    ASSERT_EQ(w.Stocks.size(), 1u);
    EXPECT_EQ(w.Stocks[0].Code, "7203");
    EXPECT_EQ(w.Stocks[0].Market, 0);   // a stock code does not keep market 8
    EXPECT_EQ(w.Stocks[0].Upper, 2000); // limits typed the wrong way round are exchanged
    EXPECT_EQ(w.Stocks[0].Lower, 1000);
    // Selected counts from 1, so 2 is the free row after the single stock, ready for the next
    // code.
    EXPECT_EQ(w.Selected, 2);
    EXPECT_TRUE(w.ListChanged && w.SaveEnabled && w.TakeLimits);

    TRegWorkList before = w;
    before.ListChanged = false;
    w.ListChanged = false;
    TCodeEntryInput again = input("7203");
    EXPECT_EQ(w.EnterCode(again, false), CodeEntryResult::Duplicate);
    EXPECT_FALSE(w.ListChanged);
    EXPECT_EQ(w.Stocks.size(), 1u);

    // A market 4 read from a file and a code typed for 名証 (market 3) are one market.
    w.Stocks.push_back(ParseStockLines({"67584"}, 0)[0]);
    TCodeEntryInput m3 = input("6758", 2);
    EXPECT_EQ(w.EnterCode(m3, false), CodeEntryResult::Duplicate);
    TCodeEntryInput m1 = input("6758", 1);
    // The same code on another market is a separate entry, so the duplicate check compares code
    // and market together.
    EXPECT_EQ(w.EnterCode(m1, false), CodeEntryResult::Added);
}

TEST(RegWorkList, InsertIntoFullListDropsTheLast)
{
    TRegWorkList w;
    for (int i = 0; i < 30; ++i) {
        TCodeEntryInput in = input(QString::number(1301 + i), 1);
        ASSERT_EQ(w.EnterCode(in, false), CodeEntryResult::Added);
    }
    w.Selected = 1;
    TCodeEntryInput in = input("7203", 1);
    EXPECT_EQ(w.EnterCode(in, false), CodeEntryResult::Added);
    ASSERT_EQ(w.Stocks.size(), 30u);
    EXPECT_EQ(w.Stocks[0].Code, "7203");
    // The list held 1301 to 1330; inserting at row 1 shifts them down by one, which pushes out
    // 1330 and leaves 1329 last.
    EXPECT_EQ(w.Stocks[29].Code, "1329");
    w.Selected = 30;
    w.DeleteSelected();
    EXPECT_EQ(w.Stocks.size(), 29u);
    w.Selected = 2;
    w.MoveUp();
    EXPECT_EQ(w.Stocks[0].Code, "1301");
    EXPECT_EQ(w.Selected, 1);
}

TEST(T225WorkList, NextCellAndEntering)
{
    T225WorkList w;
    w.Columns = 7;
    int pos = 0;
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(w.EnterCode(QString::number(1301 + i), pos, false), CodeEntryResult::Added);
    int row = -1, col = -1;
    // Sixteen codes in 7 columns fill two rows and two cells, so the next free cell is row 2,
    // column 2, counted from 0. The call also selects that cell. ShGridPoint counts from 1: (3 -
    // 1) * 7 + 3 = 17.
    w.NextFreeCell(row, col);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(w.SelRow, 2);
    EXPECT_EQ(w.SelCol, 2);
    EXPECT_EQ(w.ShGridPoint(3, 3), 17);

    ASSERT_EQ(w.EnterCode("7203", pos, false), CodeEntryResult::Added);
    EXPECT_EQ(w.Codes[16].Code, "7203");
    EXPECT_EQ(w.EnterCode("7203", pos, false), CodeEntryResult::Duplicate);
    EXPECT_EQ(w.EnterCode("72039", pos, false), CodeEntryResult::Refused); // market digit 9
    ASSERT_EQ(w.EnterCode("72031", pos, false), CodeEntryResult::Added);
    EXPECT_EQ(w.Codes.back().Market, 1);
    // EnterCode writes the typed market digit back to pos, so the later entries start from market
    // position 1.
    EXPECT_EQ(pos, 1);

    w.SelRow = 0;
    w.SelCol = 0;
    ASSERT_EQ(w.EnterCode("6758", pos, false), CodeEntryResult::Added); // insert before the first
    EXPECT_EQ(w.Codes[0].Code, "6758");
    EXPECT_EQ(w.Codes[1].Code, "1301");
    EXPECT_TRUE(w.Swap(0, 0, 0, 1));
    EXPECT_EQ(w.Codes[0].Code, "1301");
    // Row 9 starts at index 9 * 7 = 63, far beyond the 19 codes held.
    EXPECT_FALSE(w.Swap(0, 0, 9, 0)); // no code there
}

TEST(RegWorkList, MovesSkipRowsThatShowNoCode)
{
    // Line 2 has no plain code: its slot shows an empty row that the moves leave in place.
    TRegWorkList w;
    w.Stocks = ParseStockLines({"72030", "7,010", "67580"}, 0);
    ASSERT_EQ(w.Stocks.size(), 3u);
    ASSERT_TRUE(w.Stocks[1].Code.isEmpty());
    struct Case {
        int row;
        bool up;
        QStringList codes;
        int selected;
    } cases[] = {
        {2, true, {"7203", "", "6758"}, 1},  // the empty row does not move up
        {1, false, {"7203", "", "6758"}, 2}, // nor is a code moved down onto it
        {3, true, {"7203", "6758", ""}, 2},  // a code moves up over it
        {3, false, {"7203", "", "6758"}, 4},
    };
    // Selected moves by one row even where the order stays as it was, and from the last row it
    // goes to 4, one past the end. The change flags are expected in all four cases, including the
    // three that move no code.
    for (const Case& c : cases) {
        TRegWorkList t = w;
        t.Selected = c.row;
        c.up ? t.MoveUp() : t.MoveDown();
        QStringList codes;
        for (const TRegStockRec& s : t.Stocks)
            codes << s.Code;
        EXPECT_EQ(codes, c.codes) << c.row << c.up;
        EXPECT_EQ(t.Selected, c.selected) << c.row << c.up;
        EXPECT_TRUE(t.ListChanged && t.SaveEnabled);
    }
}
