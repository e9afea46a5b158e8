// The condition editor's rules: defaults of a pair per bar kind, mode lists, the grid's cells,
// the checks' messages and the row operations with fuzzy groups and saving.
#include "screening/engine/ConditionRules.h"

#include <gtest/gtest.h>

using namespace qv::scr;

namespace {

// The bar counts a pair shows by default on a bar kind, as numbers (0 = field disabled).
std::vector<int> defaultCounts(int i, int c, int barKind, int mode1 = 0, int mode2 = 0)
{
    // The spec is read only when no cross codes come back, so a pair whose counts come from its
    // modes never touches s.
    const TCriterionSpec* s = CriterionSpec(i, c);
    // Cross criteria take their counts from the two modes. An empty result means the modes decide
    // nothing, and the six codes in Word[5] to Word[10] of the pair itself apply.
    std::vector<uint16_t> codes = CrossBarCodes(i, c, mode1, mode2);
    if (codes.empty())
        codes.assign(s->Word.begin() + 5, s->Word.begin() + 11);
    std::vector<int> out;
    for (uint16_t code : codes) {
        // A decimal count is returned in thousandths so one int list can hold both kinds: 0.02
        // becomes 20, while a whole 25 stays 25.
        const auto v = ResolveValueCode(code, barKind);
        out.push_back(v ? (v->decimal ? int(v->value * 1000) : v->whole) : 0);
    }
    // Only trailing zeros go, so an expected list names the counts up to the last enabled field,
    // and a disabled field between two enabled ones would still show as 0.
    while (!out.empty() && out.back() == 0)
        out.pop_back();
    return out;
}

// The period number k counts from 1 and sits in Word[k - 1]. The pair must exist, as its spec is
// used without a null check.
int period(int i, int c, int k, int barKind)
{
    const auto v = ResolveValueCode(CriterionSpec(i, c)->Word[size_t(k - 1)], barKind);
    return v ? v->whole : 0;
}

} // namespace

TEST(ConditionRules, DefaultsOfAPairFollowTheBarKind)
{
    // A new condition: close price, 実数値, one period of 1 bar, no counts, no modes, range entry 4.
    const TCriterionSpec* s = CriterionSpec(1, 1);
    EXPECT_EQ(period(1, 1, 1, 1), 1);
    EXPECT_EQ(s->Word[1], 0);
    EXPECT_TRUE(defaultCounts(1, 1, 1).empty());
    EXPECT_EQ(s->Word[13], 0);
    EXPECT_EQ(s->boundRange(), 4);
    // FormatBound pads its text to a column, hence the trimming before the comparison.
    EXPECT_EQ(FormatBound(BoundRangeTable(4).Lowest, BoundIsWhole(4)).trimmed(), QStringLiteral("0.00"));
    EXPECT_EQ(FormatBound(BoundRangeTable(4).Highest, BoundIsWhole(4)).trimmed(), QStringLiteral("999999999.99"));

    // The same pair is listed for several bar kinds because its codes resolve differently: 9/6
    // gives 25 and 75 on kind 1 but 13 and 26 on kinds 2 and 4. The 20s of indicator 29 are
    // thousandths, that is 0.020.
    struct C {
        int i, c, barKind;
        std::vector<int> counts;
    } cases[] = {
        {9, 6, 1, {25, 75}},  {9, 6, 2, {13, 26}},          {9, 6, 4, {13, 26}}, {9, 1, 1, {25}},
        {29, 1, 1, {20, 20}}, {29, 6, 3, {20, 20, 40, 10}}, {11, 6, 1, {9, 30}}, {35, 1, 1, {5, 25, 1}},
    };
    for (const C& c : cases)
        EXPECT_EQ(defaultCounts(c.i, c.c, c.barKind), c.counts) << c.i << "/" << c.c << " kind " << c.barKind;
    // Moving average with Ｇクロス: both modes on 終値, no bounds.
    EXPECT_EQ(CriterionSpec(9, 6)->Word[13], 4);
    EXPECT_EQ(CriterionSpec(9, 6)->Word[14], 4);
    EXPECT_EQ(CriterionSpec(9, 6)->boundRange(), 0);
    // Three-period criteria: 300, 1, 1; indicator 20 uses 26 (13 on minute bars) in the third.
    EXPECT_EQ(period(1, 16, 1, 1), 300);
    EXPECT_EQ(period(20, 16, 3, 1), 26);
    EXPECT_EQ(period(20, 16, 3, 4), 13);
    // Field 3 makes the third period the evaluation period, so a row built for this pair must copy
    // Period3 and not Period1.
    EXPECT_EQ(CriterionSpec(1, 16)->evalPeriodField(), 3);
}

TEST(ConditionRules, ModeDependentCountsAndModeLists)
{
    // These are resolved counts on bar kind 1, whereas the CrossBarCodes checks below compare raw
    // codes that still depend on the bar kind.
    EXPECT_EQ(defaultCounts(24, 6, 1, 1), (std::vector<int>{12, 26, 15, 30}));
    // Mode 0 for the second line contributes only zeros, so the first line's three codes stand in
    // front and the list keeps its six places.
    EXPECT_EQ(CrossBarCodes(24, 6, 2, 0), (std::vector<uint16_t>{6, 18, 64, 0, 0, 0}));
    EXPECT_EQ(CrossBarCodes(23, 7, 1, 0), (std::vector<uint16_t>{39, 39, 40}));
    EXPECT_EQ(CrossBarCodes(17, 8, 3, 0), (std::vector<uint16_t>{31, 23, 31, 51, 0, 0}));
    // Bollinger: a price line has no codes, so the band line goes first.
    EXPECT_EQ(CrossBarCodes(15, 8, 9, 2), (std::vector<uint16_t>{11, 11, 0, 0}));
    // An empty list is what sends defaultCounts to the pair's own words, which is how 9/6 gets 25
    // and 75.
    EXPECT_TRUE(CrossBarCodes(9, 6, 4, 4).empty());

    // The list depends on the criterion as well as the indicator: 23 offers four first modes under
    // criterion 6 but two under criterion 1.
    EXPECT_EQ(ModeItems(23, 6, 1).size(), 4);
    // An item begins with its mode number and is padded with blanks, so index 2 carries mode 3 and
    // the spaces are part of the expected text.
    EXPECT_EQ(ModeItems(23, 6, 1)[2], QStringLiteral("  3 ＋ＤＩ      "));
    EXPECT_EQ(ModeItems(23, 1, 1).size(), 2);
    EXPECT_EQ(ModeItems(21, 6, 2),
              (QStringList{QStringLiteral("  1 単純平均    "), QStringLiteral("  2 修正平均    ")}));
    EXPECT_EQ(ModeItems(15, 8, 1).size(), 11);
    EXPECT_EQ(ModeItems(15, 6, 1).size(), 4);
    EXPECT_TRUE(ModeItems(201, 201, 1).isEmpty()) << "financial pairs have no modes";
    EXPECT_TRUE(ModeItems(12, 6, 2).isEmpty());
    // Financial indicators 208-235 offer only 201.
    EXPECT_EQ(OfferedCriteria(210), std::vector<int>{201});
    // Starting at -1 shows whether CriterionItems stored a position. The item found there must
    // then parse back to the same criterion id, 8.
    int pos = -1;
    CriterionItems(15, 8, &pos);
    EXPECT_EQ(CriterionIdOfText(CriterionItems(15, 8, nullptr)[pos]), 8);
    // Text without a leading number falls back to criterion 1.
    EXPECT_EQ(CriterionIdOfText(QStringLiteral("abc")), 1);
}

TEST(ConditionRules, GridCellsOfARow)
{
    TConditionRow r;
    r.IndicatorId = 29;
    r.CriterionId = 1;
    r.Period1 = 1;
    // Indicator 29 keeps its counts in thousandths, so 20 must appear as .020 in the grid.
    r.BarCount[0] = 20;
    r.BarCount[1] = 20;
    r.setLower(0);
    r.setUpper(100);
    r.FuzzyGroup = 2;
    const QStringList cells = FormatConditionRow(3, r);
    ASSERT_EQ(cells.size(), 10);
    EXPECT_EQ(cells[0], QStringLiteral("  3"));
    EXPECT_EQ(cells[1], QStringLiteral("パラボリック"));
    EXPECT_EQ(cells[2], QStringLiteral("実数値"));
    // The cell is 24 characters wide: two counts of four characters each, then 16 blanks for the
    // unused fields.
    EXPECT_EQ(cells[3], QStringLiteral(".020.020") + QString(16, u' '));
    EXPECT_EQ(cells[4], QStringLiteral("         0.00"));
    EXPECT_EQ(cells[6], QStringLiteral("Ｂ"));
    EXPECT_EQ(cells[7], QStringLiteral("   1        "));
    // For indicator 41 a count of 0 is a real value and is printed, while 0xFFFF marks an unused
    // field and leaves its four characters blank.
    r.IndicatorId = 41;
    r.BarCount[0] = 0;
    r.BarCount[1] = 0xFFFF;
    EXPECT_TRUE(FormatConditionRow(1, r)[3].startsWith(QStringLiteral("   0    ")));
    r.IndicatorId = 9;
    r.CriterionId = 6;
    r.Mode1 = 4;
    r.Mode2 = 4;
    EXPECT_EQ(FormatConditionRow(1, r)[8], QStringLiteral("終値"));
    EXPECT_EQ(FormatConditionRow(1, r)[4], QString()) << "no bounds for range entry 0";
}

TEST(ConditionRules, ChecksGiveTheirMessagesOrLimit)
{
    // Field 1 is a bar count, 9 the lower bound and 10 the upper bound; other holds the text of
    // the opposite bound. With strict set, an out-of-range value is refused with a message;
    // without it the value is pulled to the limit, so 600 passes as 500 and -1 as 0. The last
    // case, blank text, fails without a message.
    struct C {
        int field;
        const char* text;
        bool strict;
        int indicator, criterion;
        const char* other;
        bool passed;
        const char16_t* line;
        double value;
    } cases[] = {
        {1, "600", true, 9, 1, "", false, u"最大本数の値は 500 です。", 0},
        {1, "600", false, 9, 1, "", true, nullptr, 500},
        {1, "0", true, 9, 1, "", false, u"本数が０です。", 0},
        {1, "0", true, 41, 1, "", true, nullptr, 0},
        {1, "x", true, 9, 1, "", false, u"本数が正しくありません。", 0},
        {1, "1.5", true, 29, 1, "", false, u"最大本数の値は１未満です。", 0},
        {1, "0.02", true, 29, 1, "", true, nullptr, 0.02},
        {9, "150", true, 27, 1, "", false, u"最大下限値の値は        100.00 です。", 0},
        {9, "150", false, 27, 1, "", true, nullptr, 100},
        {9, "-5", true, 1, 4, "", false, u"最小下限値の値は             1 です。", 0},
        {9, "60", true, 27, 1, "50", false, u"上限値より下限値の値が大きいです。", 0},
        {9, "50", true, 27, 1, "50", true, nullptr, 50},
        {10, "5", true, 27, 1, "", true, nullptr, 5},
        {10, "-1", false, 12, 1, "", true, nullptr, 0},
        {10, "abc", true, 27, 1, "", false, u"上限値が正しくありません。", 0},
        {1, "  ", true, 9, 1, "", false, nullptr, 0},
    };
    for (const C& c : cases) {
        const TFieldCheck r = CheckFieldValue(c.field, QString::fromLatin1(c.text), c.strict, c.indicator, c.criterion,
                                              QString::fromLatin1(c.other));
        SCOPED_TRACE(c.text);
        EXPECT_EQ(r.passed, c.passed);
        // A null line demands that there is no message at all, whether the check passed or not.
        // The assertion stops the test before an empty message is dereferenced.
        if (c.line) {
            ASSERT_TRUE(r.message);
            EXPECT_EQ(r.message->line1, QString::fromUtf16(c.line));
        } else {
            EXPECT_FALSE(r.message);
        }
        // Bar counts arrive in count and bounds in value, except that indicator 29 has decimal
        // counts, which also arrive in value. The value column of a failing case is not compared.
        if (c.passed) {
            EXPECT_DOUBLE_EQ(c.field <= 8 && c.indicator != 29 ? r.count : r.value, c.value);
        }
    }
}

TEST(ConditionRules, RowOperationsAndSaving)
{
    auto row = [](int i) {
        TConditionRow r;
        r.IndicatorId = uint8_t(i);
        r.CriterionId = 1;
        return r;
    };
    // Row positions passed to the operations count from 1, while the rows array counts from 0, so
    // position 5 is rows[4].
    TEditorRows e;
    for (int i = 1; i <= 20; ++i)
        e.Add(e.count + 1, row(i));
    EXPECT_EQ(e.count, 20);
    // With 20 rows the insertion keeps 20 and loses the last.
    EXPECT_EQ(e.Add(5, row(40)), 6);
    EXPECT_EQ(e.count, 20);
    EXPECT_EQ(e.rows[4].IndicatorId, 40);
    // The former rows 5 to 19 each moved down one place, so 19 is now last and 20 has dropped out.
    EXPECT_EQ(e.rows[19].IndicatorId, 19);

    TEditorRows f;
    f.Add(1, row(1));
    f.Add(2, row(2));
    f.rows[0].FuzzyGroup = 1;
    EXPECT_TRUE(f.Overwrite(1, row(9)));
    EXPECT_EQ(f.rows[0].FuzzyGroup, 1) << "overwrite keeps the group";
    EXPECT_TRUE(f.Overwrite(3, row(3)));
    EXPECT_EQ(f.count, 3) << "overwriting the first empty row appends";
    // With three rows the first empty one is 4; position 5 would leave a gap and is refused.
    EXPECT_FALSE(f.Overwrite(5, row(3)));
    // The return value is the new selection, which follows the moved row. The order is now 2, 9,
    // 3.
    EXPECT_EQ(f.MoveDown(1), 2);
    EXPECT_EQ(f.rows[1].IndicatorId, 9);
    EXPECT_EQ(f.MoveDown(3), 3) << "the last row does not move down";
    EXPECT_EQ(f.MoveUp(1), 1);
    EXPECT_EQ(f.MoveUp(4), 3) << "from an empty row only the selection moves";
    EXPECT_TRUE(f.Delete(1));
    EXPECT_EQ(f.count, 2);
    EXPECT_EQ(f.rows[0].IndicatorId, 9);
    // Deleting pulls the later rows up and must clear the slot left behind the new last row.
    EXPECT_TRUE(f.rows[2].isEmpty());

    // Groups Ａ (two rows) and Ｂ (one row): the save asks; Ｂ is saved without a group.
    TEditorRows g;
    for (int i = 1; i <= 3; ++i)
        g.Add(i, row(i));
    g.rows[0].FuzzyGroup = 1;
    g.rows[1].FuzzyGroup = 1;
    g.rows[2].FuzzyGroup = 2;
    EXPECT_TRUE(HasLoneFuzzyGroup(g));
    const TConditionRecord rec = RecordForSave(g, QStringLiteral("ABC"), 2);
    EXPECT_EQ(rec.Rows[0].FuzzyGroup, 1);
    // 255 is the value for no group. Only the record is changed this way; the rows of group 1,
    // which has two members, keep theirs.
    EXPECT_EQ(rec.Rows[2].FuzzyGroup, 255);
    EXPECT_EQ(rec.RowCount, 3);
    EXPECT_EQ(rec.FormatMark, 9);
    EXPECT_EQ(rec.title().trimmed(), QStringLiteral("ABC"));

    // The notice needs both a row with indicator 46 and bar kind 2: without the row there is none,
    // and the same rows on kind 1 give none either.
    EXPECT_FALSE(TurnoverNotice(g, 2));
    g.rows[1].IndicatorId = 46;
    ASSERT_TRUE(TurnoverNotice(g, 2));
    EXPECT_EQ(TurnoverNotice(g, 2)->line1, QStringLiteral("この条件は週足です　売買代金の最大単位は９千億です　"));
    EXPECT_FALSE(TurnoverNotice(g, 1));
}
