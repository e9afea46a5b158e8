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

TEST(EdgeSizing, FollowedEdgesKeepToTheLimitsAndTheScreen)
{
    // A 300 x 200 window at 100,100 on an 800 x 600 screen; least 200 x 150, most 1000 x 800.
    const QRect start(100, 100, 300, 200), screen(0, 0, 800, 600);
    const struct {
        Qt::Edges edges;
        QPoint moved;
        QSize least, most;
        QRect screen, expected;
    } cases[] = {
        {Qt::RightEdge, {100, 0}, {200, 150}, {1000, 800}, screen, {100, 100, 400, 200}},
        {Qt::RightEdge, {1000, 0}, {200, 150}, {1000, 800}, screen, {100, 100, 700, 200}}, // the screen's edge
        {Qt::LeftEdge, {-500, 0}, {200, 150}, {1000, 800}, screen, {0, 100, 400, 200}},
        {Qt::LeftEdge, {250, 0}, {200, 150}, {1000, 800}, screen, {200, 100, 200, 200}}, // the least width
        {Qt::BottomEdge | Qt::RightEdge, {1000, 1000}, {200, 150}, {1000, 800}, screen, {100, 100, 700, 500}},
        {Qt::TopEdge | Qt::LeftEdge, {-1000, -1000}, {200, 150}, {1000, 800}, screen, {0, 0, 400, 300}},
        {Qt::TopEdge, {0, 150}, {200, 150}, {1000, 800}, screen, {100, 150, 300, 150}},
        {Qt::RightEdge, {1000, 0}, {200, 150}, {350, 250}, screen, {100, 100, 350, 200}},    // the most width
        {Qt::RightEdge, {1000, 0}, {200, 150}, {1000, 800}, QRect(), {100, 100, 1000, 200}}, // no screen
        // An edge already past the screen's goes no further.
        {Qt::BottomEdge, {0, 1000}, {200, 150}, {1000, 800}, QRect(0, 0, 800, 250), {100, 100, 300, 200}},
        {Qt::BottomEdge, {0, -20}, {100, 100}, {1000, 800}, QRect(0, 0, 800, 250), {100, 100, 300, 180}},
        {Qt::RightEdge, {-10, 0}, {900, 150}, {1000, 800}, screen, {100, 100, 900, 200}}, // least beats screen
        {{}, {50, 50}, {200, 150}, {1000, 800}, screen, start},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FollowedGeometry(start, c.edges, c.moved, c.least, c.most, c.screen), c.expected)
            << int(c.edges) << " " << c.moved.x() << "," << c.moved.y();
}
