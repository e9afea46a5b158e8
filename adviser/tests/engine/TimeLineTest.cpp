// The time line's lines: groups of a stock's earlier events, the filters, the texts of the rows,
// the line limit and the marks that survive a refresh.
#include <gtest/gtest.h>

#include "adviser/engine/TimeLine.h"

using namespace qv::adv;

namespace {

void add(ExtractHistoryTable& t, int code, int seq, int kind, int time, int cond)
{
    THistorySlot& s = t.slot(code);
    s.Code = QString::number(code);
    THistoryEntry& e = s.Entries[size_t(s.Count++)];
    e.Seq = seq;
    e.Kind = uint8_t(kind);
    e.Time = uint16_t(time);
    e.ConditionNo = uint16_t(cond);
    e.Market = 1;
    e.Section = 11;
}

QString cond(int no) { return QStringLiteral("条件%1銘柄・抽出条件").arg(no); }
QString name(const QString& code) { return QStringLiteral("銘柄") + code; }

} // namespace

TEST(TimeLine, GroupsAStocksEarlierEventsUnderItsNewest)
{
    ExtractHistoryTable h;
    add(h, 7203, 1, 1, 910, 1);
    add(h, 6758, 2, 1, 920, 2);
    add(h, 7203, 3, 1, 1000, 3);
    TTimeLine tl;
    const TTimeLineResult r = BuildTimeLine(h, {}, name, cond, tl);
    ASSERT_EQ(r.Outcome, TTimeLineOutcome::Built);
    ASSERT_EQ(r.Lines, 4); // 7203: 2 + 1, 6758: 1
    // The newest first: 7203 at 10:00 with its 09:10 event as a hidden member.
    auto row1 = TimeLineRowTexts(tl, 1);
    EXPECT_EQ(row1[0], QStringLiteral(" + 10:00"));
    EXPECT_EQ(row1[1], QStringLiteral("東Ｐ"));
    EXPECT_EQ(row1[2], QStringLiteral("7203"));
    EXPECT_EQ(row1[3], QStringLiteral("銘柄7203"));
    EXPECT_EQ(row1[4], QStringLiteral("条件3"));
    auto row2 = TimeLineRowTexts(tl, 2);
    EXPECT_EQ(row2[0], QStringLiteral("         09:10"));
    EXPECT_EQ(tl.Marks[size_t(tl.LineCount - 2)], kHiddenMember);
    // Further down, the 09:10 event is its own head without members.
    EXPECT_EQ(TimeLineRowTexts(tl, 3)[0], QStringLiteral(" # 09:20"));
    EXPECT_EQ(TimeLineRowTexts(tl, 4)[0], QStringLiteral(" # 09:10"));
    // A second build of the same history changes nothing.
    EXPECT_EQ(BuildTimeLine(h, {}, name, cond, tl).Outcome, TTimeLineOutcome::Same);
}

TEST(TimeLine, FiltersAndTitles)
{
    ExtractHistoryTable h;
    add(h, 7203, 1, 1, 910, 1);  // buy, extraction
    add(h, 6758, 2, 2, 920, 2);  // sell, removal
    add(h, 8306, 3, 1, 930, 12); // sell
    add(h, 9984, 4, 1, 940, 13); // not a condition of the list
    struct Case {
        int d1, d2, title;
        int lines;
    };
    const Case cases[] = {{0, 0, 0, 3}, {1, 0, 0, 2}, {2, 0, 0, 1}, {0, 1, 0, 1}, {0, 2, 0, 2}, {0, 0, 12, 2}};
    for (const Case& c : cases) {
        TTimeLineFilter f;
        f.Display1 = c.d1;
        f.Display2 = c.d2;
        if (c.title)
            f.Titles[size_t(c.title - 1)] = 0;
        EXPECT_EQ(CountTimeLineLines(h, f), c.lines) << c.d1 << c.d2 << c.title;
    }
    TTimeLine tl;
    TTimeLineFilter removals;
    removals.Display1 = 2;
    BuildTimeLine(h, removals, name, cond, tl);
    EXPECT_EQ(TimeLineRowTexts(tl, 1)[0], QStringLiteral(" # 09:20 削"));
    EXPECT_EQ(TimeLineTitle(QStringLiteral("急騰銘柄")), QStringLiteral("急騰"));
    EXPECT_EQ(TimeLineTitle(QStringLiteral("急騰")), QStringLiteral("急騰"));
}

TEST(TimeLine, OverTheLimitChangesNothingAndEmptyShowsNoData)
{
    ExtractHistoryTable h;
    int seq = 1;
    for (int c = 0; c < 224; ++c)
        for (int e = 0; e < 100; ++e)
            add(h, 1301 + c, seq++, 1, 900, 1 + e % 12);
    TTimeLine tl;
    tl.LineCount = 7;
    const TTimeLineResult r = BuildTimeLine(h, {}, name, cond, tl);
    EXPECT_EQ(r.Outcome, TTimeLineOutcome::TooMany);
    EXPECT_EQ(r.Lines, 224 * 5050);
    EXPECT_EQ(r.CountText, QStringLiteral("最大カウント数を超えた [1131200] ※最大300000"));
    EXPECT_EQ(tl.LineCount, 7);
    ExtractHistoryTable none;
    EXPECT_EQ(BuildTimeLine(none, {}, name, cond, tl).Outcome, TTimeLineOutcome::NoData);
}

TEST(TimeLine, ARefreshKeepsTheExpandedGroupsAndARolledHistoryRegroups)
{
    ExtractHistoryTable h;
    add(h, 7203, 1, 1, 910, 1);
    add(h, 7203, 2, 1, 920, 3);
    TTimeLine tl;
    BuildTimeLine(h, {}, name, cond, tl);
    ASSERT_EQ(tl.LineCount, 3);
    // The user opened the group: its member is shown.
    tl.Marks[1] = kShownMember;
    add(h, 8306, 3, 1, 930, 5);
    BuildTimeLine(h, {}, name, cond, tl);
    ASSERT_EQ(tl.LineCount, 4);
    EXPECT_EQ(tl.Marks[1], kShownMember);
    EXPECT_EQ(TimeLineRowTexts(tl, 2)[0], QStringLiteral(" - 09:20"));
    // A history that starts over is grouped afresh.
    ExtractHistoryTable rolled;
    add(rolled, 6758, 1, 1, 1000, 2);
    add(rolled, 6758, 2, 1, 1010, 2);
    add(rolled, 6758, 3, 1, 1020, 2);
    BuildTimeLine(rolled, {}, name, cond, tl);
    ASSERT_EQ(tl.LineCount, 6);
    int hidden = 0;
    for (uint8_t m : tl.Marks)
        hidden += m == kHiddenMember ? 1 : 0;
    EXPECT_EQ(hidden, 3);
}
