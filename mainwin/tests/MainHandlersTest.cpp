/*
 * Checks small rules behind the main window: panel sizes and layouts, the submenu that opens on
 * hovering, the text of a tick history export and the paging of the shortcut list. Most are plain
 * functions; the hover check keeps state, so its calls form one timeline.
 */
#include "mainwin/engine/MainHandlers.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(MainHandlers, LayoutRules)
{
    EXPECT_EQ(ChartSideLayout(false, false), 0);
    EXPECT_EQ(ChartSideLayout(false, true), 1);
    EXPECT_EQ(ChartSideLayout(true, false), 2);
    EXPECT_EQ(ChartSideLayout(true, true), 3);
    // A height below 38 is raised to 38; 93 is kept.
    EXPECT_EQ(BottomPanelHeight(20), 38);
    EXPECT_EQ(BottomPanelHeight(93), 93);
    EXPECT_EQ(ToggleBd225SmallFont(ToggleBd225SmallFont(0)), 0);
    EXPECT_EQ(ToggleBd225SmallFont(0), -1);
    EXPECT_EQ(TickerMenuPanelHeight(true, false), 44);
    EXPECT_EQ(TickerMenuPanelHeight(false, false), 22);
}

TEST(MainHandlers, SubMenuOpensAfterRestingMoreThan150ms)
{
    TSubMenuHover h;
    EXPECT_FALSE(h.MouseMove(55, 60, 1000, false, false));
    EXPECT_FALSE(h.MouseMove(55, 60, 1150, false, false)); // exactly 150 ms
    EXPECT_TRUE(h.MouseMove(56, 60, 1151, false, false));
    // Opening at 1151 ends the timing, so this move starts a new rest although far more than 150
    // ms have passed.
    EXPECT_FALSE(h.MouseMove(55, 60, 2000, false, false));
    EXPECT_FALSE(h.MouseMove(10, 60, 2200, false, false)); // left the edge: starts again
    EXPECT_FALSE(h.MouseMove(55, 60, 2300, false, false));
    EXPECT_FALSE(h.MouseMove(55, 60, 2400, true, false)); // fixed strip never opens by hovering
    EXPECT_TRUE(SubMenuKeepsOpen(5, -9, 100, 20));
    EXPECT_FALSE(SubMenuKeepsOpen(0, 5, 100, 20));
    EXPECT_FALSE(SubMenuKeepsOpen(5, 20, 100, 20));
}

TEST(MainHandlers, TickHistoryCsv)
{
    EXPECT_EQ(TickHistoryLine(" 09:00 ", " 1,234 ", QStringLiteral("  5000株xxxx")),
              QStringLiteral("09:00,1,234,5000株x"));
    EXPECT_EQ(TickHistoryFileName("7203"), QStringLiteral("約定履歴7203_.csv"));
}

TEST(MainHandlers, ShortcutListSwitchReachesEveryPage)
{
    for (int n = 1; n <= 50; ++n) {
        int tag = -1, button = -1;
        // The tag is the page before the wanted one, because the switch steps forward: entry 23
        // needs page 2 and button 3, and entry 50 page 4 and button 10.
        ShortcutListPaging(n, tag, button);
        const int page = ListPageForward(tag);
        EXPECT_EQ(page, (n - 1) / 10) << n;
        EXPECT_EQ(button + 10 * page, n) << n;
        EXPECT_TRUE(button >= 1 && button <= 10) << n;
    }
    EXPECT_EQ(ListPageBack(0), 4);
    EXPECT_EQ(ListPageBack(1), 0);
    EXPECT_EQ(ListPageForward(4), 0);
}
