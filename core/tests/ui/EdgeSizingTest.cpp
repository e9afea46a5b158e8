#include "core/ui/EdgeSizing.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(EdgeSizing, CommandOfEachEdgeCornerAndTheInside)
{
    // A 200 x 100 window with 24-pixel zones: limits left 24, right 175, top 24, bottom 75.
    const struct {
        int x, y, command;
    } cases[] = {
        {0, 50, 61441},  {24, 50, 61441},  {25, 50, 0},      {175, 50, 61442}, {199, 50, 61442},
        {100, 0, 61443}, {100, 24, 61443}, {100, 75, 61446}, {100, 99, 61446}, {3, 3, 61444},
        {196, 3, 61445}, {3, 96, 61447},   {196, 96, 61448}, {100, 50, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SizeCommandAtPoint(c.x, c.y, 75, 24, 175, 24), c.command) << c.x << "," << c.y;
    EXPECT_EQ(SizeCursorForCommand(61442), Qt::SizeHorCursor);
    EXPECT_EQ(SizeCursorForCommand(61446), Qt::SizeVerCursor);
    EXPECT_EQ(SizeCursorForCommand(61448), Qt::SizeFDiagCursor);
    EXPECT_EQ(SizeCursorForCommand(61445), Qt::SizeBDiagCursor);
    EXPECT_EQ(SizeCursorForCommand(0), Qt::ArrowCursor);
}
