// The board-type views' rules: palettes, actions, metric tables and layouts, hit test, cell texts,
// value colours and the limit alarms.
#include "quoteviews/engine/BoardRules.h"

#include "core/settings/RegInfo.h"
#include "platform/text/Sjis.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// The same scheme object is refilled for each number, so the light values must overwrite the dark
// ones left in it by the first call. Only a sample of entries is compared, spread over the palette
// from the background at 0 to entry 23.
TEST(BoardColors, DarkForZeroLightForAnyOtherNumber)
{
    TBoardColorScheme s{};
    SetBoardColors(s, 0);
    EXPECT_EQ(s[0], BoardRGB(0, 0, 0));
    EXPECT_EQ(s[7], BoardRGB(51, 154, 16));
    EXPECT_EQ(s[14], BoardRGB(242, 235, 164));
    EXPECT_EQ(s[21], BoardRGB(12, 87, 116));
    // The -1 pins the rule as "not zero" rather than "positive": a negative scheme number gives
    // the same light palette as 1 and 2.
    for (int no : {1, 2, -1}) {
        SetBoardColors(s, no);
        EXPECT_EQ(s[0], kLightBackground) << no;
        EXPECT_EQ(s[1], BoardRGB(0, 0, 0)) << no;
        EXPECT_EQ(s[17], BoardRGB(0, 136, 238)) << no;
        EXPECT_EQ(s[20], BoardRGB(255, 193, 255)) << no;
        EXPECT_EQ(s[23], BoardRGB(0, 128, 255)) << no;
    }
}

// Each chart kind 0 to 4 is reached by two codes, one that opens a window and one that does not: 0
// and 1, 8 and 2, 9 and 3, 10 and 5, 11 and 6. Codes 4, 7 and 12 have no chart kind (-1) and open
// nothing.
TEST(BoardActions, KindsOfEveryActionCode)
{
    struct Case {
        int action, kind;
        bool window;
    };
    const Case cases[] = {{0, 0, true},   {1, 0, false},  {2, 1, false},  {3, 2, false}, {5, 3, false},
                          {6, 4, false},  {8, 1, true},   {9, 2, true},   {10, 3, true}, {11, 4, true},
                          {7, -1, false}, {4, -1, false}, {12, -1, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ActionChartKind(c.action), c.kind) << c.action;
        EXPECT_EQ(ActionOpensWindow(c.action), c.window) << c.action;
    }
    // An action of -1 is replaced by 4, a code without a chart kind. Other codes pass through
    // unchanged, even 7, which has no kind either.
    EXPECT_EQ(EffectiveAction(-1), 4);
    EXPECT_EQ(EffectiveAction(7), 7);
    // This numbering is not that of ActionChartKind and the two must not be mixed: code 3 is kind
    // 3 here but 2 there, and code 5 is 0 here but 3 there.
    const int codes[][2] = {{1, 1}, {8, 1}, {2, 2}, {9, 2}, {3, 3}, {10, 3}, {4, 4}, {11, 4}, {0, 0}, {5, 0}};
    for (const auto& c : codes)
        EXPECT_EQ(ChartKindOfCode(c[0]), c[1]) << c[0];
}

TEST(BoardLayout, MetricTablesAndPanelSizes)
{
    // The first argument is the cell size and the second picks one of two tables, so size 3 is 191
    // wide in table 0 and 200 in table 1.
    const TCellMetrics m3r = BoardMetrics(3, 0), m3b = BoardMetrics(3, 1), m5 = BoardMetrics(5, 0);
    EXPECT_EQ(m3r.Width, 191);
    EXPECT_EQ(m3b.Width, 200);
    EXPECT_EQ(m3r.Height, 231);
    EXPECT_EQ(m5.CharWidth, 10);
    EXPECT_EQ(BoardMetrics(2, 1).MarkReduction, 3);
    EXPECT_EQ(BoardMetrics(9, 0).Width, 242); // out-of-range sizes clamp into the table

    // 30 slots with 7 cells per row: 5 rows, height 5H + 16.
    const TBoardLayout l = LayoutBoard(m3r, 7, 30);
    EXPECT_EQ(l.PanelHeight, 5 * 231 + 16);
    // Each column takes its cell width plus 2 pixels, and 6 more go to the borders: 7 x 193 + 6 =
    // 1357. Rows follow the same rule, 5 x 233 + 6 = 1171.
    EXPECT_EQ(l.PanelWidth, 191 * 7 + 14 + 6);
    ASSERT_EQ(l.Cells.size(), 30u);
    EXPECT_EQ(l.Cells[0], Rect(4, 4, 195, 235));
    // The same 193 pixel step from a left border of 4: 4 + 6 x 193 = 1162. Cell 7 then starts the
    // second row, back at left 4 and 233 pixels lower.
    EXPECT_EQ(l.Cells[6].Left, 191 * 6 + 14 + 2);
    EXPECT_EQ(l.Cells[7], Rect(4, 231 + 2 + 4, 195, 231 + 2 + 4 + 231));

    // The last argument selects a lower cell: 44 high at size 3 here, against the 49 that the
    // layout below works with.
    const TCellMetrics s3 = Board225Metrics(3, 0, true);
    EXPECT_EQ(s3.Width, 106);
    EXPECT_EQ(s3.Height, 44);
    EXPECT_EQ(s3.FontHeight, 10);
    EXPECT_EQ(Board225Metrics(5, 1, false).Width, 188);
    // 7 cells per row: 33 rows, the last holding one cell.
    const TBoardLayout b = Layout225(Board225Metrics(3, 0, false), 7);
    // Rows are 8 pixels apart here instead of 2, so one row takes 49 + 8 = 57 and the panel 33 x
    // 57 + 6 = 1887.
    EXPECT_EQ(b.PanelHeight, 49 * 33 + 8 * 33 + 6);
    ASSERT_EQ(b.Cells.size(), 225u);
    // 32 full rows hold 224 cells, so index 224 is the first cell of row 33: same left as cell 0,
    // top at 4 + 32 x 57 = 1828.
    EXPECT_EQ(b.Cells[224].Left, b.Cells[0].Left);
    EXPECT_EQ(b.Cells[224].Top, 49 * 32 + 8 * 32 + 4);
}

// Hits are numbered from 1 while the cell vector counts from 0, and 255 means no cell. The right
// and bottom edges belong to the cell, unlike in the usual half-open rectangle.
TEST(BoardLayout, HitTestIncludesEdgesAndPrefersTheLowerCell)
{
    const TBoardLayout l = LayoutBoard(BoardMetrics(3, 0), 2, 4);
    const TRect a = l.Cells[0], b = l.Cells[1];
    struct Case {
        int x, y, cell;
    };
    const Case cases[] = {{a.Left, a.Top, 1},       {a.Right, a.Bottom, 1},    {b.Left, b.Top + 5, 2},
                          {a.Left - 1, a.Top, 255}, {b.Right + 1, b.Top, 255}, {a.Left, l.Cells[2].Top, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(BoardCellAt(l.Cells, 4, c.x, c.y), c.cell) << c.x << "," << c.y;
    // Cells beyond the count are not hit.
    EXPECT_EQ(BoardCellAt(l.Cells, 2, l.Cells[3].Left + 3, l.Cells[3].Top + 3), 255);
    // Two cells that share an edge: the lower-numbered wins.
    std::vector<TRect> shared = {Rect(0, 0, 10, 10), Rect(10, 0, 20, 10)};
    // Rectangles from LayoutBoard have a gap between them, so the shared edge has to be built by
    // hand. x = 10 lies in both, and the answer is 1, not 2.
    EXPECT_EQ(BoardCellAt(shared, 2, 10, 5), 1);
}

// The base row of the tests below: a traded stock, 1000 above its previous close, with current
// price in Prices[3]. Tests change single fields of a fresh copy, so a new value here shifts the
// expected texts, colours and alarm states.
TBoardRow stockRow()
{
    TBoardRow r;
    r.CodeText = QStringLiteral("7203");
    r.CodeNo = 7203;
    r.Name = QStringLiteral("ﾄﾖﾀ自動車");
    r.ReplyMarket = 1;
    r.ListMarket = 1;
    r.Kind = 11;
    r.SecondTime = 101;
    // Times count seconds from 06:00, not from midnight: 3 h 5 min is 11100, which the header
    // shows as 09:05.
    r.Time = 3 * 3600 + 5 * 60; // 09:05
    r.TradeTime = r.Time;
    r.Prices[3] = 25000;
    r.PrevClose = 24000;
    r.FirstReal = 1.0;
    r.Volume = 123400;
    r.Amount = 10;
    r.Bytes[1] = 1;
    r.Bytes[2] = 1;
    return r;
}

// For code 960 both the derivative flag and market byte 2 are needed: with the flag alone the
// session word stays out. Evening mode 1 removes it in both kinds of row.
TEST(BoardCellTexts, DaySessionRowsSayDaytimeWhileTheEveningSessionIsOff)
{
    struct Case {
        uint16_t code;
        uint8_t marketByte, derivFlag;
        int32_t evening;
        bool daytime;
    };
    // An index of the day session (code 140) and a derivative on the Osaka byte; a plain stock never.
    const Case cases[] = {{140, 0, 0, 0, true},  {140, 0, 0, 1, false}, {960, 2, 1, 0, true},
                          {960, 2, 1, 1, false}, {960, 0, 1, 0, false}, {7203, 0, 0, 0, false}};
    // RegInfo is shared by the whole program, so the mode is kept here and put back after the
    // loop. The checks in the loop are EXPECT, which carry on after a failure; an ASSERT would
    // return early and leave the changed mode to later tests.
    const int32_t keep = RegInfo.EveningSessionMode;
    for (const Case& c : cases) {
        TBoardRow r = stockRow();
        r.CodeNo = c.code;
        r.CodeText = QStringLiteral("%1").arg(c.code, 4, 10, QLatin1Char('0'));
        r.ReplyMarket = 0;
        r.Bytes[1] = 0;
        r.Bytes[2] = c.marketByte;
        r.MarketFlags = c.derivFlag;
        RegInfo.EveningSessionMode = c.evening;
        const TBoardHeader h = BoardHeaderTexts(r);
        EXPECT_EQ(h.Text.contains(QStringLiteral("日中")), c.daytime) << c.code << " " << c.evening;
        // The width is counted in Shift-JIS bytes, so a kanji counts 2, and it must hold with and
        // without the session word.
        EXPECT_EQ(sjisLength(h.Text), 27);
        EXPECT_FALSE(h.NoticeTitle.contains(QStringLiteral("日中"))) << "the title stops before the session";
    }
    RegInfo.EveningSessionMode = keep;
}

TEST(BoardCellTexts, HeaderCodeLineAndNoticeTitle)
{
    TBoardRow r = stockRow();
    TBoardHeader h = BoardHeaderTexts(r);
    // The text itself is 25 bytes: 8 for the time and its space, 12 for the market bracket with
    // half-width kana at 1 byte each, 5 for [225]. Two blanks fill it to 27.
    EXPECT_EQ(h.Text, sjisPadRight(QStringLiteral("(09:05) [*東証ﾌﾟﾗｲﾑ][225]"), 27));
    EXPECT_FALSE(h.Red);
    EXPECT_EQ(sjisLength(h.Text), 27);
    EXPECT_EQ(h.CodeLine, sjisPadRight(QStringLiteral("7203 ﾄﾖﾀ自動車"), 27));
    // Unlike the two cell lines, the title is not padded and leaves out the [225] tag.
    EXPECT_EQ(h.NoticeTitle, QStringLiteral("(09:05) [*東証ﾌﾟﾗｲﾑ] 7203 ﾄﾖﾀ自動車"));

    // A halted stock on market 1: red, no market label.
    r.SecondTime = 401;
    h = BoardHeaderTexts(r);
    EXPECT_TRUE(h.Red);
    EXPECT_TRUE(h.Text.startsWith(QStringLiteral("(09:05) [一時停止]")));
    r.SecondTime = 501;
    r.ReplyMarket = 3;
    EXPECT_TRUE(BoardHeaderTexts(r).Text.startsWith(QStringLiteral("(09:05) [システム障害]")));
    // A failure status on another market is not shown as such.
    r.ReplyMarket = 6;
    // The status is still 501 from the step before, so the market number alone turns the red off.
    EXPECT_FALSE(BoardHeaderTexts(r).Red);

    r = stockRow();
    r.Time = kEmptyField;
    r.Bytes[1] = 0;
    r.Bytes[2] = 0;
    r.ReplyMarket = 9;
    EXPECT_TRUE(BoardHeaderTexts(r).Text.startsWith(QStringLiteral("(--:--) [----]")));
}

// The price mark depends on market and status together: 101 gives a mark on markets 3 and 9 but a
// blank on 0 and 6. The blank is a full-width space, as wide as the marks.
TEST(BoardCellTexts, SectionLabelsAndPriceMarks)
{
    EXPECT_EQ(SectionLabel(1, 17), QStringLiteral("ｸﾞﾛｰｽ"));
    EXPECT_EQ(SectionLabel(3, 11), QStringLiteral("ﾌﾟﾚﾐｱ"));
    EXPECT_EQ(SectionLabel(2, 23), QStringLiteral("オプション"));
    EXPECT_EQ(SectionLabel(6, 11), QString());
    struct Case {
        int market, status;
        const char16_t* mark;
    };
    const Case cases[] = {{0, 301, u"Ｃ"}, {0, 601, u"Ｃ"}, {0, 101, u"　"}, {1, 601, u"Ｃ"},
                          {9, 101, u"ザ"}, {3, 101, u"ザ"}, {6, 101, u"　"}, {1, 401, u"　"}};
    for (const Case& c : cases) {
        TBoardRow r = stockRow();
        r.ReplyMarket = uint8_t(c.market);
        r.SecondTime = uint16_t(c.status);
        EXPECT_EQ(BoardPriceMark(r), QString::fromUtf16(c.mark)) << c.market << " " << c.status;
    }
}

TEST(BoardCellTexts, PriceAndChange)
{
    TBoardRow r = stockRow();
    EXPECT_EQ(BoardPriceText(r, 10), QStringLiteral("     25000"));
    r.HighLowMark = 1;
    // The star takes the place of one padding blank, so the digits stay in the same columns.
    EXPECT_EQ(BoardPriceText(r, 10), QStringLiteral("    *25000"));

    struct Case {
        int32_t price, prev;
        const char* text;
        int entry;
    };
    // The change is right-aligned in 10 columns and the percentage follows: 1000 / 24000 gives
    // +4.17%. Dropping to one decimal keeps (+150.0%) at the 9 bytes of (+98.00%), so both fill
    // exactly 19. Entries are 15 for a rise, 16 for a fall and 1 for no change.
    const Case cases[] = {
        {25000, 24000, "     +1000(+4.17%)", 15}, {24000, 25000, "     -1000(-4.00%)", 16},
        {24000, 24000, "         0(0.00%)", 1},   {500, 200, "      +300(+150.0%)", 15}, // above 99 %: one decimal
        {198, 100, "       +98(+98.00%)", 15},
    };
    for (const Case& c : cases) {
        r = stockRow();
        r.Prices[3] = c.price;
        r.PrevClose = c.prev;
        const TChangeText t = BoardChangeText(r);
        EXPECT_EQ(t.Text, sjisPadRight(QString::fromUtf8(c.text), 19)) << c.price;
        EXPECT_EQ(t.Entry, c.entry) << c.price;
    }
    // Without a previous close the text is empty rather than 19 blanks; the 225 board's version
    // returns its full width in blanks instead.
    r.PrevClose = kEmptyField;
    EXPECT_TRUE(BoardChangeText(r).Text.isEmpty());
}

TEST(Board225Texts, LinesAreFixedWidth)
{
    TTickerRow r;
    r.CodeText = QStringLiteral("6758");
    r.Name = QStringLiteral("ソニーＧ");
    r.Price = 13234;
    r.BasePrice = 12000;
    r.SplitRatio = 1;
    // 5 bytes of code and space plus 8 for the four full-width characters make 13; five blanks
    // fill the line to 18.
    EXPECT_EQ(Board225NameLine(r), QStringLiteral("6758 ソニーＧ     "));
    EXPECT_EQ(Board225PriceText(r), QStringLiteral("    13234"));
    // +1234 with a percentage of two decimals makes exactly 18 bytes.
    TChangeText t = Board225ChangeText(r);
    EXPECT_EQ(t.Text, QStringLiteral("    +1234(+10.28%)"));
    EXPECT_EQ(sjisLength(t.Text), 18);
    EXPECT_EQ(t.Entry, 15);
    r.Price = 12000 + 1234;
    r.BasePrice = 220357; // 0.56 %
    r.Price = 220357 + 1234;
    t = Board225ChangeText(r);
    // The amount keeps its 9 columns; the shorter percentage leaves one byte, which is filled on
    // the right.
    EXPECT_EQ(t.Text, QStringLiteral("    +1234(+0.56%) "));
    r.BasePrice = kEmptyField;
    EXPECT_EQ(Board225ChangeText(r).Text, QString(18, u' '));
    r.Price = kEmptyField;
    EXPECT_EQ(Board225PriceText(r), QString(9, u' '));
}

// The previous values match the row in time, code and market, so that a difference in one value is
// what sets off its flash. A price rise from 24900 takes brush 9, a fall from 25100 brush 10.
TEST(BoardValueColors, FlashOnlyWithPreviousValuesAndNotWhileRedrawing)
{
    TBoardRow r = stockRow();
    TBoardPrev prev;
    prev.Time = r.Time;
    prev.CodeNo = r.CodeNo;
    prev.ReplyMarket = r.ReplyMarket;
    prev.Prices[3] = 24900;
    prev.Volume = r.Volume;
    TValueColor c = BoardValueColor(r, prev, false, 1);
    EXPECT_EQ(c.Font, 0);
    EXPECT_EQ(c.Brush, 9);
    prev.Prices[3] = 25100;
    EXPECT_EQ(BoardValueColor(r, prev, false, 1).Brush, 10);
    c = BoardValueColor(r, prev, true, 1); // the full-redraw flag
    EXPECT_EQ(c.Font, 11);
    EXPECT_EQ(c.Brush, 0);
    // A default previous record counts as no earlier values: the price keeps its normal font 11
    // instead of flashing.
    TBoardPrev none;
    EXPECT_EQ(BoardValueColor(r, none, false, 1).Font, 11);
    r.HighLowMark = 2;
    EXPECT_EQ(BoardValueColor(r, none, false, 1).Font, 13);
    // Volume.
    EXPECT_EQ(BoardValueColor(r, prev, false, 2).Font, 1);
    prev.Volume = 1;
    EXPECT_EQ(BoardValueColor(r, prev, false, 2).Brush, 14);
    // Order book: best sell changed, level 2 buy changed, unknown kind left alone.
    r.FourValues[0] = 100;
    prev.FourValues[0] = 99;
    c = BoardValueColor(r, prev, false, 3);
    EXPECT_EQ(c.Font, 0);
    EXPECT_EQ(c.Brush, 17);
    EXPECT_EQ(BoardValueColor(r, prev, false, 6).Font, 18);
    r.QuoteValues[2] = 7; // level 2 buy price: kind 9
    EXPECT_EQ(BookValue(r.FourValues, r.QuoteValues, 9), 7);
    EXPECT_EQ(BoardValueColor(r, prev, false, 9).Font, 18);
    EXPECT_EQ(BoardValueColor(r, prev, false, 8).Font, 1);
    EXPECT_FALSE(BoardValueColor(r, prev, false, 23).Set);
}

TEST(BoardValueColors, FullRedrawConditions)
{
    TBoardRow r = stockRow();
    TBoardPrev prev;
    prev.Time = 1;
    prev.CodeNo = r.CodeNo;
    prev.ReplyMarket = r.ReplyMarket;
    EXPECT_FALSE(BoardFullRedraw(r, prev));
    TBoardPrev other = prev;
    other.CodeNo = 6758;
    EXPECT_TRUE(BoardFullRedraw(r, other));
    EXPECT_TRUE(BoardFullRedraw(r, TBoardPrev{}));
    // The same previous record gave false above, so the zero count alone causes the redraw.
    r.Amount = 0; // no trade yet
    EXPECT_TRUE(BoardFullRedraw(r, prev));
    // An index compares the trade count with its base count.
    r = stockRow();
    r.CodeText = QStringLiteral("0000");
    r.CodeNo = 0;
    r.SecondAmount = 10;
    // The assignment inside the call keeps the new record for the next check too. Its code number
    // has to match the index's 0, or the changed code would force a redraw and hide the comparison
    // of 10 with 10.
    EXPECT_TRUE(BoardFullRedraw(r, prev = TBoardPrev{1, 0, 1}));
    r.Amount = 11;
    EXPECT_FALSE(BoardFullRedraw(r, prev));
}

// Limits include the value itself: a price of 25000 fires an upper limit of 25000. Side and state
// are 1 for the upper limit and 2 for the lower; when both fire, the notices come in that order
// and the state ends at 2.
TEST(BoardAlarms, PriceChangeAndVolumeLimits)
{
    struct Case {
        const char* name;
        int item;
        int32_t upper, lower;
        int32_t price;
        int64_t volume;
        int decimals;
        int state;
        std::vector<int> sides;
        const char* message;
    };
    const Case cases[] = {
        {"price above", 0, 25000, kEmptyField, 25000, 0, 0, 1, {1}, "現在値が設定値[25000]を上回りました"},
        {"price below", 0, kEmptyField, 26000, 25000, 0, 0, 2, {2}, "現在値が設定値[26000]を下回りました"},
        {"both sides, the later wins", 0, 20000, 30000, 25000, 0, 0, 2, {1, 2}, "現在値が設定値[20000]を上回りました"},
        {"inside", 0, 30000, 20000, 25000, 0, 0, 0, {}, ""},
        // Held with one decimal: 1000 yen is 10000 scaled units; the message quotes 1000.
        {"decimals", 0, 1000, kEmptyField, 10000, 0, 1, 1, {1}, "現在値が設定値[1000]を上回りました"},
        {"decimals below the limit", 0, 1000, kEmptyField, 9999, 0, 1, 0, {}, ""},
        {"change", 2, 1000, kEmptyField, 25000, 0, 0, 1, {1}, "前日比が設定値[1000]を上回りました"},
        {"volume (upper only)", 1, 100000, 1, 25000, 123400, 0, 1, {1}, "出来高が設定値[100000]を上回りました"},
        {"no item", 255, 1, 1, 25000, 0, 0, 0, {}, ""},
    };
    for (const Case& c : cases) {
        TBoardRow r = stockRow();
        r.Prices[3] = c.price;
        r.DecimalsHeld = uint8_t(c.decimals);
        r.PrevClose = c.decimals ? 9000 : 24000;
        // A volume of 0 in a case means the base row's 123400 is kept.
        if (c.volume)
            r.Volume = c.volume;
        TBoardRowState s;
        s.AlarmItem = c.item;
        s.Upper = c.upper;
        s.Lower = c.lower;
        // No case ends in state 3, so finding it in AlarmValues[0] shows that the old state was
        // saved before the new one was stored, and a result of 0 shows that it was really cleared.
        s.LimitAlarmState = 3;
        const TAlarmOutcome o = EvaluateBoardAlarm(r, s, true);
        EXPECT_EQ(s.AlarmValues[0], 3) << c.name; // the previous state
        EXPECT_EQ(s.LimitAlarmState, c.state) << c.name;
        // This must be an ASSERT, since the loop below indexes the notices by the expected count.
        ASSERT_EQ(o.Notices.size(), c.sides.size()) << c.name;
        for (size_t i = 0; i < c.sides.size(); ++i)
            EXPECT_EQ(o.Notices[i].Side, c.sides[i]) << c.name;
        if (!o.Notices.empty()) {
            EXPECT_EQ(o.Notices[0].Message, QString::fromUtf8(c.message)) << c.name;
        }
        EXPECT_EQ(o.SoundRequest, !c.sides.empty()) << c.name;
    }
}

// One row state is carried through three evaluations. UpperFiredToday, set by the first, holds
// back further notices, while the sound goes on until UpperFiredCopy is set; the alarm state stays
// 1 even then, as the price is still over the limit.
TEST(BoardAlarms, NoticeOncePerSideSoundUntilAcknowledged)
{
    TBoardRow r = stockRow();
    TBoardRowState s;
    s.AlarmItem = 0;
    s.Upper = 20000;
    TAlarmOutcome o = EvaluateBoardAlarm(r, s, true);
    EXPECT_EQ(o.Notices.size(), 1u);
    EXPECT_TRUE(s.UpperFiredToday);
    o = EvaluateBoardAlarm(r, s, true);
    EXPECT_TRUE(o.Notices.empty());
    EXPECT_TRUE(o.SoundRequest);
    EXPECT_EQ(s.AlarmValues[0], 1);
    s.UpperFiredCopy = true; // acknowledged
    o = EvaluateBoardAlarm(r, s, true);
    EXPECT_FALSE(o.SoundRequest);
    EXPECT_EQ(s.LimitAlarmState, 1);
    // Marking in the cell only: no notice, the flag stays clear.
    TBoardRowState quiet;
    quiet.AlarmItem = 0;
    quiet.Upper = 20000;
    o = EvaluateBoardAlarm(r, quiet, false);
    EXPECT_TRUE(o.Notices.empty());
    EXPECT_FALSE(quiet.UpperFiredToday);
    EXPECT_TRUE(o.SoundRequest);
    EXPECT_EQ(quiet.LimitAlarmState, 1);
}

} // namespace
} // namespace qv
