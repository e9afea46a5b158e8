// The list buttons' pages and the code boxes' reading of a typed code with its market digit.
#include "mainwin/engine/BoardListRules.h"
#include "mainwin/engine/MainHandlers.h"

#include "core/settings/RegInfo.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Multiples of ten are the edges: list 10 is the last button of page 0 and list 11 the first of
// page 1. The button is looked up on the page the table expects, so both functions must agree on
// where a page starts.
TEST(BoardListPages, ListsSitOnTheirPageAndButton)
{
    struct C {
        int list, page, button;
    } cases[] = {{1, 0, 1}, {10, 0, 10}, {11, 1, 1}, {23, 2, 3}, {30, 2, 10}, {41, 4, 1}, {50, 4, 10}};
    for (const C& c : cases) {
        EXPECT_EQ(ListPageOf(c.list), c.page) << c.list;
        EXPECT_EQ(ListButtonOf(c.list, c.page), c.button) << c.list;
    }
    EXPECT_EQ(ListButtonOf(23, 1), 0) << "another page does not show list 23";
    // 255 - 40 is 215, outside 1 to 10, so no button matches.
    EXPECT_EQ(ListButtonOf(255, 4), 0) << "no list shown";
    // Paging: back from page 0 wraps to 4, forward from 4 to 0; the shortcut's tag 5 lands on page 0.
    EXPECT_EQ(ListPageBack(0), 4);
    EXPECT_EQ(ListPageBack(1), 0);
    EXPECT_EQ(ListPageForward(4), 0);
    EXPECT_EQ(ListPageForward(5), 0);
}

TEST(BoardCodeEntry, MarketDigitRules)
{
    // The session kind depends on this global, so it is set before parsing: "0123" gives market 0
    // in the table and 3 once EveningSessionMode is 1 below.
    RegInfo = TRegInfo{};
    RegInfo.EveningSessionMode = 0;
    struct C {
        const char* text;
        TBoardCodeEntry::Kind kind;
        const char* code;
        int market;
    } cases[] = {
        {"", TBoardCodeEntry::Nothing, "", 0},
        {"72035", TBoardCodeEntry::Add, "7203", 0},    // 5 counts as 0
        {"72039", TBoardCodeEntry::SelectText, "", 0}, // 9 refuses the entry
        {"72031", TBoardCodeEntry::Add, "7203", 1},
        {"72034", TBoardCodeEntry::Add, "7203", 4},
        {"72036", TBoardCodeEntry::Add, "7203", 0}, // 6 and 8 are no markets of a stock
        {"72038", TBoardCodeEntry::Add, "7203", 0},
        {"7203A", TBoardCodeEntry::Add, "7203", 0}, // a letter counts as 0
        {"72", TBoardCodeEntry::Add, "0072", 0},
        {"01018", TBoardCodeEntry::Add, "0101", 8}, // an index keeps its night market
        {"01233", TBoardCodeEntry::Add, "0123", 3}, // a session index on its night session
        {"0123", TBoardCodeEntry::Add, "0123", 0},  // the day session (kind 2) keeps the market
    };
    for (const C& c : cases) {
        const TBoardCodeEntry e = ParseBoardCodeEntry(QString::fromLatin1(c.text));
        EXPECT_EQ(e.kind, c.kind) << c.text;
        // Code and market mean something only for an added code; the other kinds return before
        // either is set.
        if (e.kind == TBoardCodeEntry::Add) {
            EXPECT_EQ(e.code, QString::fromLatin1(c.code)) << c.text;
            EXPECT_EQ(e.market, c.market) << c.text;
        }
    }
    RegInfo.EveningSessionMode = 1;
    EXPECT_EQ(ParseBoardCodeEntry(QStringLiteral("0123")).market, 3) << "with the night session the index takes it";
    // The typed 7 does not survive: the session kind is 8 here, and kinds 3, 7 and 8 replace the
    // typed market.
    EXPECT_EQ(ParseBoardCodeEntry(QStringLiteral("01017")).market, 8);
}

// A typed digit beats the current market, as "72033" with current market 0 gives 3. Without a
// digit the current market is only the starting value handed to the session lookup.
TEST(CompanyCodeEntry, MarketChoiceAndBoxText)
{
    RegInfo = TRegInfo{};
    RegInfo.EveningSessionMode = 0;
    struct C {
        const char* text;
        const char* current;
        int currentMarket;
        bool run;
        const char* code;
        int market;
        // A typed market digit disappears from the box, but short text is not padded: "72" stays
        // "72" while the code becomes "0072".
        const char* box;
    } cases[] = {
        {"72033", "7203", 0, true, "7203", 3, "7203"}, {"72039", "7203", 1, false, "", 0, ""},
        {"72035", "6758", 1, true, "7203", 0, "7203"}, {"72038", "6758", 0, true, "7203", 0, "7203"},
        {"7203", "7203", 3, true, "7203", 0, "7203"}, // a stock has no session kind
        {"72", "7203", 0, true, "0072", 0, "72"},      {"", "7203", 0, false, "", 0, ""},
    };
    for (const C& c : cases) {
        const TCompanyCodeEntry e =
            ParseCompanyCodeEntry(QString::fromLatin1(c.text), QString::fromLatin1(c.current), c.currentMarket);
        EXPECT_EQ(e.run, c.run) << c.text;
        // A refused or empty entry has nothing to run, so its other fields are not compared.
        if (!e.run)
            continue;
        EXPECT_EQ(e.code, QString::fromLatin1(c.code)) << c.text;
        EXPECT_EQ(e.market, c.market) << c.text;
        EXPECT_EQ(e.boxText, QString::fromLatin1(c.box)) << c.text;
    }
}

TEST(BoardRowState, LoadedAndTypedRowsAndLimitModeChange)
{
    TBoardListCode c;
    c.AlarmItem = 1;
    c.Upper = 1500;
    c.UpperFiredToday = true;
    // One fired flag in the list code fills two in the row state, and the row number passed in
    // becomes AlarmRow.
    const TBoardRowState s = RowStateFromList(c, 4, 2);
    EXPECT_EQ(s.AlarmRow, 4);
    EXPECT_TRUE(s.UpperFiredToday && s.UpperFiredCopy);
    EXPECT_FALSE(s.LowerFiredToday);
    EXPECT_EQ(s.InfoMode, 2);
    // UpperFiredToday is still true in c, so the false result below comes from the alarm item 255
    // alone.
    c.AlarmItem = 255;
    EXPECT_EQ(RowStateFromList(c, 4, 0).AlarmRow, 0) << "a row without an alarm item has no alarm row";
    EXPECT_FALSE(RowStateFromList(c, 4, 0).UpperFiredToday);
    // No limits are passed in for a typed code, so the Upper check shows the struct's own default
    // to be kEmptyValue.
    const TBoardRowState t = RowStateForTypedCode(1);
    EXPECT_EQ(t.AlarmItem, kEmptyValue);
    EXPECT_EQ(t.Upper, kEmptyValue);

    // Two different non-zero states are set to show that both end at 3, while the zero in row 1
    // stays out of the redraw.
    TBoardRowStates rows{};
    rows[0].LimitAlarmState = 1;
    rows[5].LimitAlarmState = 2;
    MarkLimitAlarmsForRedraw(rows);
    EXPECT_EQ(rows[0].LimitAlarmState, 3);
    EXPECT_EQ(rows[5].LimitAlarmState, 3);
    EXPECT_EQ(rows[1].LimitAlarmState, 0) << "a row without a limit alarm stays without";
}

} // namespace
} // namespace qv
