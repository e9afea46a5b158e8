// The detail dialog's panels and how its switches read and write an entry's parameters.
#include "chart/calc/IndicatorTable.h"
#include "chartscreens/engine/TechInfoLayout.h"
#include "chartscreens/engine/TechSetFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Marks a parameter that holds nothing. It is kept apart from 0 because a switch may read the two
// differently.
constexpr int32_t EmptyCell = kEmpty;

// Sets nothing but the parameters; the other fields keep their defaults. Slot 0 is a filler, so
// params[k] is the parameter the case texts call pk.
TTechEntry entryWith(std::array<int32_t, 6> params)
{
    TTechEntry e;
    e.Params = params;
    return e;
}

// States of every switch, read from the entry.
std::vector<int> states(const TTechInfoLayout& l, const TTechEntry& e)
{
    std::vector<int> out;
    // States come out in the order of the layout's switches, so the expected lists below depend on
    // that order as well as on the values.
    for (const TTechInfoSwitch& s : l.Switches)
        out.push_back(SwitchState(s, e));
    return out;
}

// The two numbers passed are indicator id and chart mode: 0 is tick, 2 day and 3 week. For id 25
// the same row asks for weeks (週) in mode 3 and for bars (本) in mode 1.
TEST(TechInfoLayout, RowsOfAnIndicatorFollowItsIdAndChartMode)
{
    const TTechInfoLayout ma = TechInfoLayout(3, 2, QStringLiteral("移動平均"));
    EXPECT_EQ(ma.Rows[1].Param, QStringLiteral("移動平均の計算本数"));
    EXPECT_TRUE(ma.Rows[2].PriceKind);
    EXPECT_TRUE(ma.Rows[1].Colour);
    EXPECT_FALSE(ma.Rows[2].Colour);
    EXPECT_TRUE(ma.Rows[3].Param.isEmpty());
    // The volume's second colour and note belong to tick charts only.
    EXPECT_TRUE(TechInfoLayout(2, 0, QStringLiteral("出来高")).Rows[2].Colour);
    EXPECT_FALSE(TechInfoLayout(2, 2, QStringLiteral("出来高")).Rows[2].Colour);
    EXPECT_EQ(TechInfoLayout(2, 0, QStringLiteral("出来高")).Notes.size(), 1);
    // The period unit of the chart mode.
    EXPECT_EQ(TechInfoLayout(25, 3, QStringLiteral("x")).Rows[2].Param,
              QStringLiteral("何週前と比較しますか。（当日=１）"));
    EXPECT_EQ(TechInfoLayout(25, 1, QStringLiteral("x")).Rows[2].Param,
              QStringLiteral("何本前と比較しますか。（当日=１）"));
    // Every id 1-55 shows something; ids beyond show nothing.
    for (int id = 1; id <= TechCodeCount; ++id) {
        const TTechInfoLayout l = TechInfoLayout(id, 2, QStringLiteral("x"));
        bool any = !l.Switches.empty();
        // A row counts when it has a label or a colour. An id with neither passes only through its
        // switches.
        for (int r = 1; r <= 5; ++r)
            any = any || !l.Rows[size_t(r)].Param.isEmpty() || l.Rows[size_t(r)].Colour;
        EXPECT_TRUE(any) << id;
    }
    const TTechInfoLayout none = TechInfoLayout(TechCodeCount + 1, 2, QStringLiteral("x"));
    EXPECT_TRUE(none.Switches.empty());
    EXPECT_TRUE(none.Rows[1].Param.isEmpty());
    EXPECT_FALSE(none.Rows[1].Colour);
}

TEST(TechInfoLayout, SwitchesReadTheirParameters)
{
    // A state is the position of the choice, not the stored number: for id 9 an order of 3 reads
    // as state 2. One parameter can also serve two switches by its digits: for id 55, p1 = 32
    // reads as 3 and 2, and p2 = 12 gives the last two states.
    struct Case {
        int id;
        std::array<int32_t, 6> params;
        std::vector<int> expected;
        const char* what;
    } cases[] = {
        {1, {0, EmptyCell, 0, 0, 0, 0}, {2}, "an empty fill pair reads as down filled"},
        {1, {0, 3, 0, 0, 0, 0}, {3}, "both filled"},
        {11, {0, 14, 14, 14, 5, 7}, {1, 1}, "修正平均 for any p4 but 0; ADX shown for any p5 but 0"},
        {11, {0, 14, 14, 14, 0, 0}, {0, 0}, "単純平均"},
        {12, {0, 12, 26, 9, 2, 1}, {2, 1}, "fixed scale only; crosses framed"},
        {18, {0, 300, 1, 0, 0, 0}, {0, 0}, "時系列"},
        {18, {0, 300, 0, 1, 0, 0}, {1, 1}, "anything but 1 is 非時系列"},
        {9, {0, 25, 25, 2, EmptyCell, 0}, {0}, "an empty order is バンド順"},
        {9, {0, 25, 25, 2, 3, 0}, {2}, "価格順↑"},
        {55, {0, 32, 12, 1, 5, 9}, {3, 2, 1, 1}, "digits of p1 and p2"},
    };
    for (const Case& c : cases) {
        const TTechInfoLayout l = TechInfoLayout(c.id, 2, QStringLiteral("x"));
        EXPECT_EQ(states(l, entryWith(c.params)), c.expected) << c.what;
    }
}

TEST(TechInfoLayout, SwitchesWriteTheirParameters)
{
    // The before values show what a write replaces and what it leaves. For id 55 with all states
    // 0, p1 goes from 11 to 0, p2 from 11 to 1 and p3 from 7 to its fixed 1, while p4 and p5 keep
    // 5 and 9.
    struct Case {
        int id;
        std::vector<int> states;
        std::array<int32_t, 6> before, after;
        const char* what;
    } cases[] = {
        {12, {3, 1}, {0, 12, 26, 9, 0, 0}, {0, 12, 26, 9, 3, 1}, "histogram and fixed scale: 3"},
        {12, {2, 0}, {0, 12, 26, 9, 1, 1}, {0, 12, 26, 9, 2, 0}, "fixed scale alone: 2"},
        {55, {3, 2, 1, 1}, {0, 0, 0, 0, 5, 9}, {0, 32, 12, 1, 5, 9}, "基本1+基本2, 表示2, 破線, 表示有り"},
        {55, {0, 0, 0, 0}, {0, 11, 11, 7, 5, 9}, {0, 0, 1, 1, 5, 9}, "nothing ticked, 実線; p3 always 1"},
        {1, {1}, {0, 2, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, "up filled only"},
        {43, {1, 0, 1}, {0, 0, 1, 0, 0, 0}, {0, 1, 0, 1, 0, 0}, "three check boxes"},
        {37, {0}, {0, 500, 2, 0, 0, 0}, {0, 500, 1, 0, 0, 0}, "自動 writes 1"},
    };
    for (const Case& c : cases) {
        const TTechInfoLayout l = TechInfoLayout(c.id, 2, QStringLiteral("x"));
        TTechEntry e = entryWith(c.before);
        // Takes one state per switch, in layout order, and changes the entry in place. The
        // read-back below then proves that writing and reading agree on the same digits and
        // values.
        ApplySwitchStates(l, c.states, e);
        EXPECT_EQ(e.Params, c.after) << c.what;
        // Read back, the same states.
        EXPECT_EQ(states(l, e), c.states) << c.what;
    }
}

// The numbers passed to the copy are chart mode, source set and target set. The steps share one
// folder and build on each other, so their order matters.
TEST(TechSetCopy, CopiesOverwritesOrDeletesTheTargetAndReportsAFailure)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    std::vector<TTechEntry> set(1);
    set[0].TechCode = 3;
    set[0].Params = {0, 5, 25, 75, EmptyCell, EmptyCell};
    ASSERT_TRUE(WriteTechSet(folder, 2, 1, QStringLiteral("一"), set));
    // Set 2 starts with another title and no entries, so the copy must change both to pass.
    ASSERT_TRUE(WriteTechSet(folder, 2, 2, QStringLiteral("二"), {}));
    // Over an existing set: the source's title and entries.
    QString failed;
    ASSERT_TRUE(CopyTechSetFile(folder, 2, 1, 2, &failed));
    EXPECT_EQ(ReadTechSetTitle(folder, 2, 2), QStringLiteral("一"));
    EXPECT_EQ(ReadTechSet(folder, 2, 2).size(), 1u);
    // Another chart mode's file is not touched.
    EXPECT_FALSE(QFile::exists(folder + TechSetFileName(3, 2)));
    // A source without a file deletes the target.
    ASSERT_TRUE(CopyTechSetFile(folder, 2, 5, 2, &failed));
    EXPECT_FALSE(QFile::exists(folder + TechSetFileName(2, 2)));
    // A target that cannot be written: its path, and the old file kept.
    ASSERT_TRUE(WriteTechSet(folder, 2, 3, QStringLiteral("三"), {}));
    // Takes the write right from the folder only; set 3's own file keeps its permissions.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    // Some accounts and file systems ignore the folder's permissions. The probe finds this out,
    // and the failure checks are then skipped.
    const bool writable = QFile(folder + QStringLiteral("probe")).open(QIODevice::WriteOnly);
    if (!writable) {
        EXPECT_FALSE(CopyTechSetFile(folder, 2, 1, 3, &failed));
        EXPECT_EQ(failed, folder + TechSetFileName(2, 3));
        EXPECT_EQ(ReadTechSetTitle(folder, 2, 3), QStringLiteral("三"));
        // Set 5 has no file, so this copy would delete set 3, which also needs the write right on
        // the folder.
        EXPECT_FALSE(CopyTechSetFile(folder, 2, 5, 3, &failed)) << "a delete that fails";
        EXPECT_TRUE(QFile::exists(folder + TechSetFileName(2, 3)));
    }
    // Gives the right back so that the temporary folder can be removed. The checks since it was
    // taken away are EXPECTs; an ASSERT there would return early and skip this line.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
} // namespace qv
