// The chart windows' rules without windows: the link table, the leader of a timer pass, the
// tilings, the caption buttons' state machine and the frame's sizing zones.
#include "mainwin/engine/ChartWindowRules.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace qv {
namespace {

TEST(ChartWindowLinks, EachSettingLinksExactlyItsActions)
{
    using Acts = std::set<std::pair<int, int>>;
    // The member pointer lets the loop switch on one setting at a time, and Linked names the kind
    // and action pairs that setting must open. An empty set means no action in the tested range
    // depends on it.
    struct Row {
        int32_t TRirarRegInfo::*Key;
        Acts Linked;
    };
    const Row rows[] = {
        {&TRirarRegInfo::LinkUpDate, {{2, 6}}},
        {&TRirarRegInfo::LinkRirarMode, {{2, 7}}},
        {&TRirarRegInfo::LinkKikan, {{2, 8}}},
        {&TRirarRegInfo::LinkKehaiDraw, {{1, 1}}},
        {&TRirarRegInfo::LinkHiLowLine, {{1, 2}}},
        {&TRirarRegInfo::LinkBValueLine, {{1, 4}}},
        {&TRirarRegInfo::LinkVWapLine, {{1, 12}, {1, 13}}},
        {&TRirarRegInfo::LinkKenriOti, {{1, 5}}},
        {&TRirarRegInfo::LinkTrend, {{2, 2}, {2, 3}, {2, 4}}},
        {&TRirarRegInfo::LinkShihyou, {{2, 5}}},
        {&TRirarRegInfo::LinkHomePage, {{1, 6}}},
        {&TRirarRegInfo::LinkColor, {{1, 7}, {1, 8}}},
        {&TRirarRegInfo::LinkPrint, {{1, 9}}},
        {&TRirarRegInfo::LinkAllClose, {}}, // read by the close itself
        {&TRirarRegInfo::LinkAllUpDate, {}},
        {&TRirarRegInfo::LinkAmikake, {{1, 10}}},
        {&TRirarRegInfo::LinkAllMinimize, {}},
        {&TRirarRegInfo::LinkKoyamaMode, {{1, 15}}},
    };
    // Some links are on by default, so each key is cleared first; otherwise a default would link
    // actions that the row under test does not list.
    TRirarRegInfo none;
    for (const Row& r : rows)
        none.*r.Key = 0;
    for (const Row& r : rows) {
        TRirarRegInfo l = none;
        l.*r.Key = 1;
        for (int kind = 1; kind <= 2; ++kind) {
            // The range runs past the listed actions, so a setting that opens one too many also
            // fails.
            for (int action = 0; action <= 16; ++action) {
                // Kind 2, action 1 is expected to be linked whatever the settings say.
                const bool expected = r.Linked.count({kind, action}) > 0 || (kind == 2 && action == 1);
                EXPECT_EQ(IsGroupActionLinked(l, kind, action, 1, 2), expected)
                    << "kind " << kind << " action " << action;
                // The last two arguments are the two windows; when they are equal the settings no
                // longer matter.
                EXPECT_TRUE(IsGroupActionLinked(l, kind, action, 3, 3)) << "a window is linked to itself";
            }
        }
    }
    // 出来高累計ライン表示 (tag 11) is never repeated.
    TRirarRegInfo all;
    // With every key in the table on, a false result cannot be blamed on a setting left off.
    for (const Row& r : rows)
        all.*r.Key = 1;
    EXPECT_FALSE(IsGroupActionLinked(all, 1, 11, 1, 2));
}

TEST(ChartWindowLinks, DefaultsLinkSearchTrendColourHatchingAndValues)
{
    // Uses the struct's own defaults. By the table above, these checks find LinkUpDate, LinkTrend,
    // LinkColor, LinkAmikake and LinkKoyamaMode on, and LinkRirarMode and LinkPrint off.
    const TRirarRegInfo d;
    EXPECT_TRUE(IsGroupActionLinked(d, 2, 6, 1, 2));
    EXPECT_FALSE(IsGroupActionLinked(d, 2, 7, 1, 2));
    EXPECT_TRUE(IsGroupActionLinked(d, 2, 3, 1, 2));
    EXPECT_TRUE(IsGroupActionLinked(d, 1, 7, 1, 2));
    EXPECT_TRUE(IsGroupActionLinked(d, 1, 10, 1, 2));
    EXPECT_TRUE(IsGroupActionLinked(d, 1, 15, 1, 2));
    EXPECT_FALSE(IsGroupActionLinked(d, 1, 9, 1, 2));
}

TEST(ChartWindowGroups, SameGroupAndLeaders)
{
    // Windows 1, 2 and 4 in group A, window 3 in group B; a window of no group is alone.
    const TWindowGroups g{0, 1, 1, 2, 1};
    EXPECT_TRUE(IsSameGroup(g, 1, 4));
    EXPECT_FALSE(IsSameGroup(g, 2, 3));
    // The index is the window number, with element 0 unused. Windows 1 and 2 share the value 0,
    // yet 0 is no group, so they are not together.
    const TWindowGroups loose{0, 0, 0, 1, 1};
    EXPECT_FALSE(IsSameGroup(loose, 1, 2));
    EXPECT_TRUE(IsSameGroup(loose, 1, 1));
    // The starting window leads its own group. For a group without it, the lowest window number
    // leads: start 3 gives leader 1 for windows 1, 2 and 4.
    struct Case {
        int start, window, leader;
    };
    for (const Case& c : {Case{2, 1, 2}, Case{2, 3, 3}, Case{2, 4, 2}, Case{3, 1, 1}, Case{3, 2, 1}, Case{3, 4, 1},
                          Case{3, 3, 3}, Case{4, 1, 4}})
        EXPECT_EQ(AutoUpdateLeader(g, c.start, c.window), c.leader) << c.start << " " << c.window;
    // Of 4 windows, 0 chooses none and falls to the last, while 2 starts at window 2.
    EXPECT_EQ(AutoUpdateStart(4, 0), 4);
    EXPECT_EQ(AutoUpdateStart(4, 2), 2);
    EXPECT_EQ(AutoUpdateStart(4, 4), 4) << "the last window is the start anyway";
    EXPECT_EQ(AutoUpdateStart(1, 1), 1);
}

TEST(ChartWindowTiling, CascadeColumnsRowsAndTwoByTwo)
{
    // The sizes do not divide evenly by 2 or 3, so the expected values also fix the rounding down.
    const TWindowBounds area{10, 20, 1001, 701};
    const auto cascade = TileBounds(3, 0, area);
    ASSERT_EQ(cascade.size(), 3u);
    // The cascade starts at 1,1 and not at the area's corner, and each window is 36 further right
    // and down.
    EXPECT_EQ(cascade[0], (TWindowBounds{1, 1, 600, 400}));
    EXPECT_EQ(cascade[1], (TWindowBounds{37, 37, 600, 400}));
    EXPECT_EQ(cascade[2], (TWindowBounds{73, 73, 600, 400}));
    const auto columns = TileBounds(3, 1, area);
    EXPECT_EQ(columns[0], (TWindowBounds{10, 20, 333, 701}));
    // 1001 / 3 is 333, so the third column starts at 10 + 2 * 333 = 676 and the last two pixels
    // stay unused.
    EXPECT_EQ(columns[2], (TWindowBounds{676, 20, 333, 701}));
    const auto rows = TileBounds(3, 2, area);
    EXPECT_EQ(rows[1], (TWindowBounds{10, 253, 1001, 233}));
    // Four windows form the same two by two grid under both arrangements: the second column starts
    // at 10 + 500 and the second row at 20 + 350.
    for (int a : {1, 2}) {
        const auto four = TileBounds(4, a, area);
        ASSERT_EQ(four.size(), 4u);
        EXPECT_EQ(four[0], (TWindowBounds{10, 20, 500, 350}));
        EXPECT_EQ(four[1], (TWindowBounds{510, 20, 500, 350}));
        EXPECT_EQ(four[2], (TWindowBounds{10, 370, 500, 350}));
        EXPECT_EQ(four[3], (TWindowBounds{510, 370, 500, 350}));
    }
    EXPECT_TRUE(TileBounds(0, 1, area).empty());
}

TEST(ChartWindowState, CaptionButtonsStateMachine)
{
    // States are 0 normal, 1 maximised and 2 minimised; maximise tells which of the two buttons
    // was pressed.
    struct Case {
        int state;
        bool maximise;
        int next;
        // Bounds are kept only when leaving state 0, because in the other states the current
        // bounds are not the normal ones.
        bool keep, hide;
        // In each row from equals the next state. The maximise image is 1 only in state 1, and the
        // minimise image is 1 in state 2 and otherwise 2.
        int from, maxImage, minImage;
    };
    const Case cases[] = {
        {1, true, 0, false, false, 0, 0, 2}, {0, true, 1, true, true, 1, 1, 2},  {2, true, 1, false, true, 1, 1, 2},
        {2, false, 0, false, true, 0, 0, 2}, {0, false, 2, true, true, 2, 0, 1}, {1, false, 2, false, true, 2, 0, 1},
    };
    for (const Case& c : cases) {
        const TWindowStateStep s = ChartWindowStateStep(c.state, c.maximise);
        EXPECT_EQ(s.NewState, c.next) << c.state << c.maximise;
        EXPECT_EQ(s.KeepNormalBounds, c.keep) << c.state << c.maximise;
        EXPECT_EQ(s.Hide, c.hide) << c.state << c.maximise;
        EXPECT_EQ(s.BoundsFrom, c.from) << c.state << c.maximise;
        EXPECT_EQ(s.MaximiseImage, c.maxImage) << c.state << c.maximise;
        EXPECT_EQ(s.MinimiseImage, c.minImage) << c.state << c.maximise;
    }
    EXPECT_EQ(ChartWindowStateStep(0, true).MaximiseHint, QStringLiteral("元に戻す(縮小)"));
    EXPECT_EQ(ChartWindowStateStep(0, false).MinimiseHint, QStringLiteral("元のサイズに戻す"));
    EXPECT_EQ(ChartWindowStateStep(1, true).MaximiseHint, QStringLiteral("最大化"));
    // Window numbers start at 1, so the third sits at 2 * 146 = 292.
    EXPECT_EQ(MinimisedBounds(3), (TWindowBounds{292, 0, 146, 44}));
}

TEST(ChartWindowFrame, SizingZonesAndCursors)
{
    const int w = 400, h = 300;
    struct Case {
        // Command and cursor are listed apart because they can differ: at 200,15 the command is
        // rcTop with a normal cursor, and one pixel lower the sizing cursor appears.
        int x, y, command, cursor;
    };
    // The pairs around each limit fix the zones: 0 to 22 on the left and 378 to 399 on the right.
    // Where two zones meet, the corner command wins.
    const Case cases[] = {
        {0, 150, rcLeft, crSizeWE},
        {22, 150, rcLeft, crSizeWE},
        {23, 150, rcNone, crNormal},
        {399, 150, rcRight, crSizeWE},
        {378, 150, rcRight, crSizeWE},
        {377, 150, rcNone, crNormal},
        {200, 0, rcTop, crSizeNS},
        {200, 22, rcTop, crSizeNS},
        {200, 299, rcBottom, crSizeNS},
        {1, 1, rcTopLeft, crSizeNWSE},
        {1, 299, rcBottomLeft, crSizeNESW},
        {399, 1, rcTopRight, crSizeNESW},
        {399, 299, rcBottomRight, crSizeNWSE},
        // The title band keeps the normal cursor though it lies in the top zone.
        {5, 10, rcTopLeft, crNormal},
        {200, 15, rcTop, crNormal},
        {395, 10, rcTopRight, crNormal},
        {396, 10, rcTopRight, crSizeNESW},
        {200, 16, rcTop, crSizeNS},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResizeCommandAt(c.x, c.y, w, h), c.command) << c.x << "," << c.y;
        EXPECT_EQ(ResizeCursorAt(c.x, c.y, w, h), c.cursor) << c.x << "," << c.y;
    }
}

} // namespace
} // namespace qv
