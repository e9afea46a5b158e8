/*
 * Checks a history of recent codes and a chart code list that is stepped through. The history is a
 * plain array filled from the front, newest last, where adding a code again moves it to the end.
 * The chart list keeps a position counted from 1 and refreshes the caller's button states on each
 * step.
 */
#include "mainwin/engine/CodeHistory.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(CodeHistory, NewestLastNoRepeatsOldestDropped)
{
    QString h[kHistoryEntries];
    AddCodeHistory(h, "72031");
    AddCodeHistory(h, "67581");
    AddCodeHistory(h, "72031");
    EXPECT_EQ(h[0], "67581");
    EXPECT_EQ(h[1], "72031");
    EXPECT_TRUE(h[2].isEmpty());

    AddCodeHistory(h, "01010"); // a fixed index is never recorded
    EXPECT_TRUE(h[2].isEmpty());
    AddCodeHistory(h, "01110"); // other non-stock codes are
    EXPECT_EQ(h[2], "01110");

    // Ten new codes push out every earlier one; the last is 1301 + 9 with market 1.
    for (int i = 0; i < 10; ++i)
        AddCodeHistory(h, QString::number(1301 + i) + "1");
    EXPECT_EQ(h[0], "13011");
    EXPECT_EQ(h[9], "13101");
}

TEST(ChartCodeList, FillingAndStepping)
{
    TChartCodeList l;
    l.SetWholeList({"72031"}, "7203", 7203, 1);
    EXPECT_EQ(l.Buttons().Next || l.Buttons().Back || l.Buttons().List, false);

    l.SetWholeList({"72031", "67581", "99840"}, "7203", 7203, 1);
    TStepButtons b = l.Buttons();
    EXPECT_EQ(l.Pos, 1);
    EXPECT_TRUE(b.Next && !b.Back && b.List);
    EXPECT_EQ(l.Step(0, b), "67581");
    EXPECT_EQ(l.Step(0, b), "99840");
    EXPECT_FALSE(b.Next);
    EXPECT_TRUE(b.Back);
    EXPECT_EQ(l.Step(0, b), "99840"); // no wrap
    EXPECT_EQ(l.Step(1, b), "67581");
    EXPECT_TRUE(b.Next && b.Back);

    // The steps above left Pos at 2, and an unknown code does not reset it.
    l.SetWholeList({"11111", "22221"}, "9999", 9999, 9); // not in the list: position kept
    EXPECT_EQ(l.Pos, 2);
    l.SetSelectedRows({"11111", "22221", "33331"});
    EXPECT_EQ(l.Pos, 1);
    // Market 9 is stored as 0, while 8 is kept.
    EXPECT_EQ(ChartCodeEntry("101", 9), "01010");
    EXPECT_EQ(ChartCodeEntry("7203", 8), "72038");
}
