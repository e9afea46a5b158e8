/*
 * Checks the font size and row height chosen for each settings step.
 */
#include "core/settings/GridFont.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(GridFont, PointsAndRowHeightsOfTheSteps)
{
    // Steps -2 to 2 give 11 plus the step; any other step falls back to 11.
    const int points[][2] = {{-2, 9}, {-1, 10}, {0, 11}, {1, 12}, {2, 13}, {3, 11}, {-3, 11}, {7, 11}};
    for (const auto& p : points)
        EXPECT_EQ(GridFontPoints(p[0]), p[1]) << p[0];
    struct Case {
        int points, heightStep, row;
    };
    // Height steps 1, 2 and 3 multiply the points by 1.8, 2.2 and 2.5.
    const Case rows[] = {
        {11, 1, 20}, // 19.8
        {11, 2, 24}, // 24.2
        {11, 3, 28}, // 27.5, half to even
        {9, 3, 22},  // 22.5, half to even
        {13, 0, 23}, // 23.4: any other step is 1.8
        {13, 1, 23}, {10, 2, 22}, {12, 2, 26}, {10, 1, 18},
    };
    for (const Case& c : rows)
        EXPECT_EQ(GridRowHeight(c.points, c.heightStep), c.row) << c.points << ' ' << c.heightStep;
}
