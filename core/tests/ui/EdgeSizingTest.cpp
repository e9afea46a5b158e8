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

TEST(EdgeSizing, CursorAndEdgesOfACommand)
{
    // A 200-pixel-wide window: the strip along the top between the corners keeps the plain cursor.
    const struct {
        int x, y, command;
        Qt::CursorShape shape;
        Qt::Edges edges;
    } cases[] = {
        {0, 50, 61441, Qt::SizeHorCursor, Qt::LeftEdge},
        {199, 50, 61442, Qt::SizeHorCursor, Qt::RightEdge},
        {100, 0, 61443, Qt::SizeVerCursor, Qt::TopEdge},
        {100, 99, 61446, Qt::SizeVerCursor, Qt::BottomEdge},
        {3, 3, 61444, Qt::SizeFDiagCursor, Qt::TopEdge | Qt::LeftEdge},
        {196, 3, 61445, Qt::SizeBDiagCursor, Qt::TopEdge | Qt::RightEdge},
        {3, 96, 61447, Qt::SizeBDiagCursor, Qt::BottomEdge | Qt::LeftEdge},
        {196, 96, 61448, Qt::SizeFDiagCursor, Qt::BottomEdge | Qt::RightEdge},
        {5, 10, 61444, Qt::ArrowCursor, Qt::TopEdge | Qt::LeftEdge},
        {195, 15, 61445, Qt::ArrowCursor, Qt::TopEdge | Qt::RightEdge},
        {196, 10, 61445, Qt::SizeBDiagCursor, Qt::TopEdge | Qt::RightEdge},
        {100, 16, 61443, Qt::SizeVerCursor, Qt::TopEdge},
        {100, 50, 0, Qt::ArrowCursor, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SizeCursorAtPoint(c.x, c.y, 200, c.command), c.shape) << c.x << "," << c.y;
        EXPECT_EQ(SizeEdgesForCommand(c.command), c.edges) << c.command;
    }
}
