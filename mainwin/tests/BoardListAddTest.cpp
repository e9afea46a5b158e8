/*
 * Checks how a code enters a board list in memory. Each table case builds a starting list, runs
 * AddCodeToBoardList, and compares both the returned row and the final order. A second test passes
 * hooks that shift a parallel vector, showing that per-row state stays with its code.
 */
#include "mainwin/engine/BoardListAdd.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// list(3) gives 1301, 1302 and 1303, all on market 1, so the case with market 0 differs by market
// alone.
std::vector<TRequestCode> list(int n)
{
    std::vector<TRequestCode> v;
    for (int i = 0; i < n; ++i)
        v.push_back({QString::number(1301 + i), 1});
    return v;
}

QStringList texts(const std::vector<TRequestCode>& v)
{
    QStringList out;
    for (const TRequestCode& c : v)
        out << c.Code;
    return out;
}

} // namespace

TEST(BoardListAdd, HeadEndDuplicatesAndFullLists)
{
    struct Case {
        const char* name;
        int start;
        QString code;
        uint8_t market;
        // The cases fill this with the capacity, whether to add at the head, and whether a
        // duplicate moves there.
        TBoardAddRules rules;
        // -1 goes with a list left as it was.
        int row;
        QStringList want;
    };
    const Case cases[] = {
        {"head", 2, "7203", 1, {3, true, true}, 0, {"7203", "1301", "1302"}},
        {"head of a full board drops the last", 3, "7203", 1, {3, true, true}, 0, {"7203", "1301", "1302"}},
        {"end", 2, "7203", 1, {3, false, true}, 2, {"1301", "1302", "7203"}},
        {"end of a full board drops the first", 3, "7203", 1, {3, false, true}, 2, {"1302", "1303", "7203"}},
        {"duplicate moves to the head", 3, "1302", 1, {3, true, true}, 0, {"1302", "1301", "1303"}},
        {"duplicate already at the head", 3, "1301", 1, {3, true, true}, -1, {"1301", "1302", "1303"}},
        {"duplicate without moving", 3, "1303", 1, {3, true, false}, -1, {"1301", "1302", "1303"}},
        {"other market is another code", 2, "1301", 0, {3, false, true}, 2, {"1301", "1302", "1301"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = list(c.start);
        EXPECT_EQ(AddCodeToBoardList(v, c.code, c.market, c.rules), c.row);
        EXPECT_EQ(texts(v), c.want);
    }
    // Unequal markets can count as the same: 3 matches 4, and 5 matches 2.
    EXPECT_TRUE(SameBoardMarket(3, 4));
    EXPECT_TRUE(SameBoardMarket(5, 2));
    EXPECT_FALSE(SameBoardMarket(1, 3));
}

TEST(BoardListAdd, RowStateFollowsItsCode)
{
    auto v = list(3);
    std::vector<int> state{10, 20, 30};
    TBoardAddHooks hooks;
    // The expected result needs the moves to run from the end, 2 to 3 before 1 to 2, or one state
    // would overwrite the next. The first move targets row 3, which the vector lacks, so it grows
    // here.
    hooks.MoveRow = [&](int from, int to) {
        if (to >= static_cast<int>(state.size()))
            state.resize(static_cast<size_t>(to + 1));
        state[static_cast<size_t>(to)] = state[static_cast<size_t>(from)];
    };
    hooks.NewRow = [&](int row) { state[static_cast<size_t>(row)] = 0; };
    ASSERT_EQ(AddCodeToBoardList(v, "7203", 1, {5, true, true}, hooks), 0);
    EXPECT_EQ(texts(v), (QStringList{"7203", "1301", "1302", "1303"}));
    EXPECT_EQ(state, (std::vector<int>{0, 10, 20, 30}));
}
