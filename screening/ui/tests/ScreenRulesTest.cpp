// The screening window's rules without widgets: cell texts and number formats, fonts and row
// heights, the sort cycle, the target caption and checks, the date list, the settings with
// their defaults and the main window's place.

#include "screening/engine/ConditionFile.h"
#include "screening/ui/ConditionCatalogue.h"
#include "screening/ui/MainPlace.h"
#include "screening/ui/QVSReg.h"
#include "screening/ui/ResultCells.h"
#include "screening/ui/SearchSetup.h"

#include "core/settings/RegInfo.h"
#include "core/system/SysHelpers.h"
#include "platform/settings/Registry.h"
#include "platform/text/Sjis.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::scr;

namespace {

// Makes a hit whose first condition value is the given number. The code needs at least four
// digits, because exactly four bytes of its text are copied.
THitRecord valueHit(int code, double value, int hitNo)
{
    THitRecord h;
    h.Code = uint16_t(code);
    h.HitNo = uint16_t(hitNo);
    const QByteArray t = QByteArray::number(code);
    std::memcpy(h.CodeText.data(), t.constData(), 4);
    h.Values[0] = ToReal48(value);
    return h;
}

// Reduces hits to their codes, so a sort result can be compared as one short list.
std::vector<int> codes(const std::vector<THitRecord>& hits)
{
    std::vector<int> out;
    for (const THitRecord& h : hits)
        out.push_back(h.Code);
    return out;
}

// A temporary settings store for one test.
struct SettingsHome {
    QTemporaryDir dir;
    // Member initialisers run before the constructor body, so the old setting is read before it is
    // replaced.
    QByteArray saved = qgetenv("QV_SETTINGS_DIR");
    SettingsHome() { qputenv("QV_SETTINGS_DIR", QFile::encodeName(dir.path())); }
    ~SettingsHome()
    {
        // An empty value counts as not set, so the variable is removed rather than set to nothing.
        if (saved.isEmpty())
            qunsetenv("QV_SETTINGS_DIR");
        else
            qputenv("QV_SETTINGS_DIR", saved);
    }
    // Opens the key in the temporary store, which works only while this object exists, since the
    // constructor is what redirects the settings.
    RegKey key() const { return RegKey::openCurrentUser(kScreeningKey); }
};

} // namespace

TEST(ResultCells, ValueCellsFollowIndicatorCriterionAndDecimals)
{
    struct Case {
        int ind, crit;
        double v;
        int barKind, decimals;
        const char* text;
    };
    // The columns are indicator, criterion, value, bar kind, decimals and expected text. Three
    // huge values stand for results rather than numbers: 999999999999 is not computable, one less
    // is infinity and two less is minus infinity. With bar kind 4 the fraction holds the time, so
    // 20261214.1035 reads 261214 10:35. Decimals of 0 to 3 are used as given, and 9 falls back to
    // two.
    const Case cases[] = {
        {9, 6, -1, 1, 2, "  ○  "},                    // signal found
        {9, 6, 3.5, 1, 2, "------"},                  // signal not found
        {1, 19, 0, 1, 2, "--------"},                 // date criterion without date
        {1, 19, 20261214, 1, 2, "    20261214"},      // a day date
        {1, 19, 20261214.1035, 4, 2, "261214 10:35"}, // a 5-minute date
        {1, 1, 999999999999.0, 1, 2, "--------"},     // not computable
        {1, 1, 999999999998.0, 1, 2, "  ∞  "},
        {1, 1, 999999999997.0, 1, 2, " -∞  "},
        {204, 213, 12.345, 1, 2, "          12"}, // whole numbers for 最高値期数
        {204, 201, 12.345, 1, 2, "       12.35"}, // two decimals otherwise
        {204, 201, 21474836.5, 1, 2, "--------"}, // financial not available
        {1, 1, 1234.5, 1, 0, "        1235"},     // close price, the stock's decimals
        {1, 1, 1234.5, 1, 1, "      1234.5"},
        {1, 1, 1234.5, 1, 2, "     1234.50"},
        {1, 1, 1234.5, 1, 3, "    1234.500"}, // every decimals count writes the cell
        {1, 1, 1234.5, 1, 9, "     1234.50"},
        {1, 4, 7, 1, 2, "           7"},       // a count criterion on prices
        {27, 1, 55.556, 1, 0, "       55.56"}, // an oscillator level
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatValueCell(c.ind, c.crit, c.v, c.barKind, c.decimals), QString::fromUtf8(c.text))
            << c.ind << "/" << c.crit << " " << c.v;
    // The viewer's table: indicator 46's price levels follow the decimals too; the rest is the same.
    EXPECT_EQ(FormatValueCell(46, 1, 1234.5, 1, 1), QStringLiteral("        1235"));
    // The last argument selects the table. With false, indicator 46 takes the stock's one decimal
    // and shows 1234.5; by default it is rounded to 1235.
    EXPECT_EQ(FormatValueCell(46, 1, 1234.5, 1, 1, false), QStringLiteral("      1234.5"));
    EXPECT_EQ(FormatValueCell(46, 18, 3, 1, 2, false), QStringLiteral("        3.00"));
    // Indicator 5 is written as a whole number although two decimals are passed.
    EXPECT_EQ(FormatValueCell(5, 1, 1234.5, 1, 2, false), QStringLiteral("        1235"));
    EXPECT_EQ(FormatValueCell(1, 1, 999999999998.0, 1, 2, false), QStringLiteral("  ∞  "));
}

TEST(ResultCells, FixedColumnsClockMarketCodeAndName)
{
    EXPECT_EQ(SessionClockText(0), QStringLiteral(" 06:00 "));
    // The clock counts seconds from 06:00, so 11100 seconds, or 3 hours and 5 minutes, is 09:05.
    EXPECT_EQ(SessionClockText(3 * 3600 + 5 * 60), QStringLiteral(" 09:05 "));
    bool write = false;
    EXPECT_EQ(TimeCellText(65535, write), QStringLiteral(" --:-- "));
    EXPECT_TRUE(write);
    // Two different special values: 65535 writes dashes into the cell, while 0x7FFFFFFF clears the
    // flag so that the caller leaves the cell alone. The returned text is not used here.
    TimeCellText(0x7FFFFFFF, write);
    EXPECT_FALSE(write) << "the cell is left unchanged";

    // Every code gets section 2 in the list, so a result taken from the list differs from one
    // taken from the hit's own section 11.
    const std::vector<uint8_t> sections(kCodeCount, 2);
    EXPECT_EQ(MarketCellText(3, 12, 9, 5000, sections), QStringLiteral("名Ｍ"));
    EXPECT_EQ(MarketCellText(1, 11, 9, 5000, sections), QStringLiteral("東Ｐ"));
    EXPECT_EQ(MarketCellText(1, 20, 9, 5000, sections), QStringLiteral("東　"));
    // With 8 in place of 9 as the third argument, the hit's section 11 is ignored and the list's 2
    // decides, which turns Ｐ into Ｓ.
    EXPECT_EQ(MarketCellText(1, 11, 8, 5000, sections), QStringLiteral("東Ｓ"))
        << "old results: the code's section list";
    // An unknown market gives an empty text, not a section letter on its own.
    EXPECT_EQ(MarketCellText(12, 11, 9, 5000, sections), QString());
    // Without the old-format rule (the viewer's column): the hit's own section.
    EXPECT_EQ(MarketSectionText(1, 12), QStringLiteral("東Ｓ"));
    EXPECT_EQ(MarketSectionText(3, 17), QStringLiteral("名Ｎ"));
    EXPECT_EQ(MarketSectionText(10, 11), QString());
    EXPECT_EQ(SectionMark(9, 3), QStringLiteral("Ｇ"));
    EXPECT_EQ(SectionMark(2, 1), QString());

    THitRecord h;
    EXPECT_EQ(CodeCellText(h, QStringLiteral("7203")), QStringLiteral(" 7203"));
    h.Loan = 1;
    h.Group = 1;
    // Loan and Group each put a star before the code, so both together give two.
    EXPECT_EQ(CodeCellText(h, QStringLiteral("7203")), QStringLiteral("**7203"));
}

TEST(ResultCells, ColourSchemes)
{
    std::array<TColor, kGridColours> c{};
    EXPECT_TRUE(GridColourScheme(1, c));
    EXPECT_EQ(c[1], 13697023);
    EXPECT_EQ(c[27], 13553152);
    // A number without a scheme is reported by the return value, which callers have to check
    // before using the array.
    EXPECT_FALSE(GridColourScheme(2, c));
}

TEST(ResultCells, ThreeClicksSortAscendingDescendingThenCodeOrder)
{
    const double nc = 999999999999.0;
    // The hits start in code order. 1301 and 1500 share the value 5 to test ties, and 1332 has no
    // computable value.
    std::vector<THitRecord> hits = {valueHit(1301, 5, 1), valueHit(1332, nc, 2), valueHit(1400, 2, 3),
                                    valueHit(1500, 5, 4), valueHit(1600, 1, 5)};
    TSearchHeader h;
    h.SortDirection = 1;
    // Column 6 is the first condition, so the sort reads Values[0], the field that valueHit fills.
    TitleClickSort(hits, h, 6);
    EXPECT_EQ(h.SortColumn, 6);
    EXPECT_EQ(h.SortDirection, 1);
    EXPECT_EQ(codes(hits), (std::vector<int>{1600, 1400, 1301, 1500, 1332})) << "not computable last, ties by code";
    TitleClickSort(hits, h, 6);
    EXPECT_EQ(h.SortDirection, 2);
    // The full reverse of the values puts the not computable 1332 first, but 1301 still comes
    // before 1500: ties stay in ascending code order in both directions.
    EXPECT_EQ(codes(hits), (std::vector<int>{1332, 1301, 1500, 1400, 1600})) << "reversed, ties by code again";
    TitleClickSort(hits, h, 6);
    // Column 0 means no sort column, and the hits return to code order.
    EXPECT_EQ(h.SortColumn, 0);
    EXPECT_EQ(codes(hits), (std::vector<int>{1301, 1332, 1400, 1500, 1600}));
    // Another column after two clicks starts ascending again.
    TitleClickSort(hits, h, 6);
    TitleClickSort(hits, h, 6);
    // The column differs from the last one sorted, so the cycle restarts at ascending instead of
    // going on to its third step.
    TitleClickSort(hits, h, 1);
    EXPECT_EQ(h.SortColumn, 1);
    EXPECT_EQ(h.SortDirection, 1);

    TSearchHeader order;
    // Column ids count from 1 while positions in ColumnOrder count from 0, so the plain order
    // holds p + 1 at position p.
    for (int p = 0; p < kResultColumns; ++p)
        order.ColumnOrder[size_t(p)] = uint8_t(p + 1);
    // Moves position 5, which is id 6, to position 1 among seven columns, giving 1, 6, 2, 3, 4, 5,
    // 7. The display index counts from 1: id 6 is at 2, id 2 moves back to 3 and id 7 stays at 7.
    MoveColumnOrder(order, 5, 1, 7);
    EXPECT_EQ(ColumnDisplayIndex(order, 6), 2);
    EXPECT_EQ(ColumnDisplayIndex(order, 2), 3);
    EXPECT_EQ(ColumnDisplayIndex(order, 7), 7);
    // 255 is the answer when there is no display position to give.
    EXPECT_EQ(ColumnDisplayIndex(order, 26), 255);
}

TEST(ResultCells, LimitMarkColours)
{
    // Newer results: units digit the background, tens digit the text.
    TLimitColours c = LimitMarkColours(3, 11, 0, false, true);
    EXPECT_EQ(c.Background, 24);
    EXPECT_EQ(c.Text, 22);
    // The same call with the fourth argument false would give 25 and 23, as the table in the next
    // test shows; with true the lower limit's pair is 27 and 21.
    c = LimitMarkColours(1, 22, 2, true, true);
    EXPECT_EQ(c.Background, 27);
    EXPECT_EQ(c.Text, 21);
    c = LimitMarkColours(2, 11, 1, false, true);
    EXPECT_EQ(c.Background, -1) << "the high price column has no limit colours";
    // Without a limit mark there is no colour, even though the close-at-limit value is 1.
    c = LimitMarkColours(1, 0, 1, false, true);
    EXPECT_EQ(c.Text, -1);
}

// The high column shows the limit up, the low the limit down, the close the limit it closed at;
// open and other values show none.
TEST(ResultCells, LimitMarkColoursFollowThePriceField)
{
    struct Case {
        int indicator, mark, closeAtLimit;
        bool newer;
        int background, text;
    };
    // Digit 3 means that both limits were touched, so the column decides: with mark 33 the high
    // takes the upper pair 24 and 22, the low takes 25 and 23, and the close follows closeAtLimit.
    // In older results the close follows the mark's digits: 12 has units 2 for background 25 and
    // tens 1 for text 22. Mark 21 on the high colours the background alone, as its tens digit is
    // the lower limit.
    const Case cases[] = {
        {1, 11, 1, true, 24, 22},  {1, 33, 0, true, -1, -1},  {1, 33, 2, true, 25, 23},  {3, 33, 0, true, 24, 22},
        {4, 33, 0, true, 25, 23},  {2, 33, 1, true, -1, -1},  {5, 33, 1, true, -1, -1},  {230, 33, 1, true, -1, -1},
        {4, 22, 0, false, 25, 23}, {3, 21, 0, false, 24, -1}, {1, 12, 0, false, 25, 22}, {2, 11, 0, false, -1, -1},
    };
    for (const Case& c : cases) {
        const TLimitColours got = LimitMarkColours(c.indicator, c.mark, c.closeAtLimit, false, c.newer);
        EXPECT_EQ(got.Background, c.background) << c.indicator << " mark " << c.mark;
        EXPECT_EQ(got.Text, c.text) << c.indicator << " mark " << c.mark;
    }
}

TEST(ConditionLists, TargetCaptionDateTextsAndListRows)
{
    std::array<uint8_t, 18> f{};
    f[0] = f[2] = 1;
    EXPECT_EQ(DescribeSearchTargets(f), QStringLiteral("東Ｐ+東Ｇ"));
    f.fill(0);
    // Sets the nine market groups, 0 to 8, and the previous result at index 9 as well.
    for (int i = 0; i < 10; ++i)
        f[size_t(i)] = 1;
    EXPECT_EQ(DescribeSearchTargets(f), QStringLiteral("全市場")) << "all nine groups win over 前回結果";
    f.fill(0);
    f[10] = 1;
    EXPECT_EQ(DescribeSearchTargets(f), QStringLiteral("銘柄登録"));

    // The largest 32-bit integer stands for no date and is shown as dashes.
    EXPECT_EQ(ResultDateText(2147483647, 1, 0), QStringLiteral("----/--/--"));
    const double at1035 = toTDateTime(QDateTime(QDate(2026, 12, 14), QTime(10, 35)));
    EXPECT_EQ(ResultDateText(20261214, 4, at1035), QStringLiteral("2026/12/14(10:35)"));
    // The time is passed here too, but a daily bar kind leaves it out.
    EXPECT_EQ(ResultDateText(20261214, 1, at1035), QStringLiteral("2026/12/14"));
    EXPECT_EQ(BarKindName(0), QStringLiteral("日足"));
    EXPECT_EQ(BarKindName(7), QStringLiteral("30分足"));

    TConditionCatalogue cat;
    // Entries has its full size from the start and Count tells how many are in use, so the loop
    // fills slots 0 to 2 with conditions 1, 2 and 5.
    cat.Entries.resize(999);
    for (int n : {1, 2, 5}) {
        TConditionCatalogueEntry& e = cat.Entries[size_t(cat.Count++)];
        e.Number = uint16_t(n);
        e.Title = QStringLiteral("条件%1").arg(n);
        e.BarKind = 1;
        // Condition 2 is registered but has no date and no hits, the case that must show dashes.
        if (n != 2) {
            e.Date = 20261214;
            e.Hits = 10;
        }
    }
    const auto all = ConditionListRows(cat, 1);
    // Mode 1 lists all 999 numbers below a title row, so the row index equals the condition number
    // and unused numbers get a placeholder.
    ASSERT_EQ(all.size(), 1000u);
    EXPECT_EQ(all[3][1], QStringLiteral("-- 未登録 --"));
    EXPECT_EQ(all[5][1], QStringLiteral("条件5"));
    EXPECT_EQ(all[2][2], QStringLiteral("----/--/--"));
    EXPECT_EQ(all[1][2], QStringLiteral("2026/12/14"));
    const auto saved = ConditionListRows(cat, 2);
    // Mode 2 lists just the registered conditions. Row 3 is the third of them, number 5, padded to
    // three characters.
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[3][0], QStringLiteral("  5"));
    const auto results = ResultConditionRows(cat);
    EXPECT_EQ(results[2][3], QStringLiteral("  ------"));
    EXPECT_EQ(results[1][3], QStringLiteral("      10"));
}

TEST(SearchSetup, DateListTextsForDayAndFiveMinuteBars)
{
    TDateTable d;
    // All slots are emptied first, because the list must contain only the dates set below.
    for (auto& row : d.Row)
        row.fill(kNoDate);
    const int32_t days[] = {20261214, 20261211, 20261210};
    // Slots count from 1, with the newest date in slot 1.
    for (int i = 0; i < 3; ++i)
        d.at(1, i + 1) = days[i];
    // Five-minute slots: the whole of 12/14 (62 bars) then 12/11.
    for (int i = 1; i <= 62; ++i)
        d.at(5, i) = 20261214;
    for (int i = 63; i <= 124; ++i)
        d.at(5, i) = 20261211;
    const QStringList day = DateListItems(d, 1);
    ASSERT_EQ(day.size(), 3);
    EXPECT_EQ(day[0], QStringLiteral("2026年12月14日  0本前"));
    EXPECT_EQ(day[2], QStringLiteral("2026年12月10日  2本前"));
    const QStringList five = DateListItems(d, 4);
    // Two days of 62 bars. A day has 31 bars from 09:00 to 11:30 and 31 from 12:30 to 15:00, each
    // end included.
    ASSERT_EQ(five.size(), 124);
    // The table holds only the date of each bar; the time follows from its position within the
    // day, counted back from 15:00.
    EXPECT_EQ(five[0], QStringLiteral("2026年12月14日 15:00 0本前"));
    EXPECT_EQ(DateItemTime(five[0]), QStringLiteral("15:00"));
    EXPECT_EQ(DateItemTime(five[1]), QStringLiteral("14:55"));
    EXPECT_EQ(DateItemTime(five[61]), QStringLiteral("09:00"));
    EXPECT_EQ(five[62], QStringLiteral("2026年12月11日 15:00 62本前"));
    for (const QString& item : five) {
        const QString t = DateItemTime(item);
        // Times are two digits, a colon and two digits, so comparing them as text puts them in
        // time order. No bar may fall within the midday break.
        EXPECT_FALSE(t > QStringLiteral("11:30") && t < QStringLiteral("12:30")) << t.toStdString();
    }

    const TCalendarModel cal = BuildCalendarModel(d, 1, QDate(2026, 12, 1));
    const int m = cal.monthOf(20261214);
    ASSERT_EQ(m, 0) << "the newest data date starts the calendar";
    // HasData counts days from 0, so index 13 is the 14th, which has data, and index 11 is the
    // 12th, which has none.
    EXPECT_TRUE(cal.Months[0].HasData[13]);
    EXPECT_FALSE(cal.Months[0].HasData[11]);
    // The weekday number counts from Sunday as 1, so Tuesday is 3.
    EXPECT_EQ(cal.Months[0].FirstWeekday, 3) << "2026-12-01 is a Tuesday";
}

TEST(SearchSetup, TargetChecksCascade)
{
    TTargetItems it{};
    it[12] = true;
    it[0] = true;
    // The function expects the item to be switched already and then adjusts the others. Checking
    // item 0 selects 1 to 11 and clears item 12, the previous result.
    ApplyTargetClick(it, 0);
    for (int i = 0; i <= 11; ++i)
        EXPECT_TRUE(it[size_t(i)]) << i;
    EXPECT_FALSE(it[12]);
    it[2] = false; // 東証プライム unchecked
    ApplyTargetClick(it, 2);
    // An unchecked market clears the two items above it, since neither is complete any more, while
    // item 6 keeps its check.
    EXPECT_FALSE(it[1]);
    EXPECT_FALSE(it[0]);
    EXPECT_TRUE(it[6]);
    it[12] = true;
    // The previous result excludes the markets, so checking it clears items 0 to 11.
    ApplyTargetClick(it, 12);
    for (int i = 0; i <= 11; ++i)
        EXPECT_FALSE(it[size_t(i)]) << i;
    it[11] = true;
    // Item 11 checks its members 5 and 9, which end up in flags 3 and 6.
    ApplyTargetClick(it, 11);
    EXPECT_TRUE(it[5]);
    EXPECT_TRUE(it[9]);
    std::array<uint8_t, 18> flags{};
    TargetFlagsFromItems(it, flags);
    EXPECT_EQ(flags[3], 1); // 東貸
    EXPECT_EQ(flags[6], 1); // 名貸
    EXPECT_EQ(flags[9], 1) << "checking a group leaves 前回結果 as it was";
    // With the previous result cleared, the flags are turned back into items. Item 11 has to
    // reappear from its members.
    flags[9] = 0;
    EXPECT_TRUE(ItemsFromTargetFlags(flags)[5]);
    EXPECT_TRUE(ItemsFromTargetFlags(flags)[11]);
}

TEST(ScreenSettingsStore, DefaultsForMissingWrongTypeAndOutOfRangeValues)
{
    SettingsHome home;
    // The key is opened after home has redirected the settings, and the bad values are written
    // before the load that must replace them.
    const RegKey k = home.key();
    k.reg->writeString(k.path, QStringLiteral("MainFormLeft"), QStringLiteral("abc")); // wrong type
    RegWriteInteger(k, QStringLiteral("GridFontSizeNo0"), 7);                          // out of range
    RegWriteInteger(k, QStringLiteral("GridFontHighNo1"), 9);
    RegWriteInteger(k, QStringLiteral("GridFontColorNo2"), 5);
    RegWriteInteger(k, QStringLiteral("GridWCAction1"), -5);
    RegWriteInteger(k, QStringLiteral("RecvDataNo"), 40);
    RegWriteInteger(k, QStringLiteral("SelectBList2"), 1);
    // With this entry set, the stored target choices are used; without it, the nine groups are
    // chosen, as the next test shows.
    RegWriteInteger(k, QStringLiteral("boot235"), 1);
    RegWriteInteger(k, QStringLiteral("QVSVersion"), 240);
    TScreenSettings s;
    LoadStartupSettings(s, QSize(1280, 1024));
    EXPECT_TRUE(s.VersionUp) << "no boot239";
    // -1 is the value for a window without a stored place.
    EXPECT_EQ(s.Reg.MainFormLeft, -1);
    EXPECT_EQ(s.Reg.Grid.FontSizeNo[0], 0);
    EXPECT_EQ(s.Reg.Grid.FontHighNo[1], 1);
    EXPECT_EQ(s.Reg.Grid.FontColorNo[2], 0);
    // A negative action becomes the largest 32-bit integer, the same value the menu stores for
    // doing nothing.
    EXPECT_EQ(s.Reg.Grid.WCAction[1], 2147483647);
    EXPECT_EQ(s.Reg.RecvDataNo, 5);
    EXPECT_EQ(s.Reg.Introduction, 1);
    EXPECT_EQ(s.target(1), 0);
    EXPECT_EQ(s.target(2), 1);
    // Target 1 has nothing before it and becomes 0, 2 is stored as 1, and 3 copies the 1 from
    // target 2.
    EXPECT_EQ(s.target(3), 1) << "a missing entry takes the previous one";
    // The first-run place of the set-up window is written at once.
    EXPECT_EQ(s.Reg.Grid.STableTop, 1024 / 2 - 282);
    int32_t v = 0;
    // Read from the store and not from s, to show that the load itself wrote the place.
    ASSERT_TRUE(RegReadInteger(k, QStringLiteral("STableWidth"), v));
    EXPECT_EQ(v, 922);
}

TEST(ScreenSettingsStore, ValuesSurviveARestartAndOldTargetsAreMoved)
{
    SettingsHome home;
    {
        TScreenSettings s;
        LoadStartupSettings(s, QSize(800, 600));
        // At 800 pixels wide no place is chosen, and the field keeps its unset value.
        EXPECT_EQ(s.Reg.Grid.STableTop, kUnset) << "narrow screen: no first-run place";
        for (int n = 1; n <= 9; ++n)
            EXPECT_EQ(s.target(n), 1) << "without boot235 the nine groups are chosen";
        s.Reg.Introduction = 0;
        // Zero is changed on saving, so this value is expected to come back as 1.
        s.Reg.Grid.TableSplitH[0] = 0;
        s.Reg.Grid.FontSizeNo[1] = -2;
        s.Reg.Orientation = 0; // the printer set-up's portrait
        s.SelectedConditionNumber = 12;
        s.target(5) = 1;
        TWindowPlace place{10, 20, 700, 500, true};
        // The last argument is the splitter height that comes back as KTableSplitH. The window's
        // place is passed separately and is not read from s.
        EXPECT_TRUE(SaveSettingsAtClose(s, place, 150));
    }
    const RegKey k = home.key();
    // Written after the save and before the second load: the first entry makes the stored targets
    // count, and the low version starts the move of target 5 to target 4.
    RegWriteInteger(k, QStringLiteral("boot235"), 1);
    RegWriteInteger(k, QStringLiteral("QVSVersion"), 140);
    TScreenSettings s;
    LoadStartupSettings(s, QSize(800, 600));
    EXPECT_FALSE(s.VersionUp);
    EXPECT_EQ(s.Reg.Introduction, 0);
    EXPECT_EQ(s.Reg.Grid.TableSplitH[0], 1) << "a zero splitter is saved as 1";
    // A negative font size setting is within the accepted range, unlike the 7 in the defaults
    // test.
    EXPECT_EQ(s.Reg.Grid.FontSizeNo[1], -2);
    // Portrait is stored as 0, which must not be taken for a missing value.
    EXPECT_EQ(s.Reg.Orientation, 0) << "portrait survives";
    EXPECT_EQ(s.Reg.Grid.KTableSplitH, 150);
    EXPECT_EQ(s.SelectedConditionNumber, 12);
    EXPECT_EQ(s.Reg.MainFormMaximize, 1);
    EXPECT_EQ(s.Reg.MainFormWidth, 700);
    EXPECT_EQ(s.Reg.DataUpDateNo, 2);
    EXPECT_EQ(s.target(4), 1) << "settings below 1.50: byte 5 moves to byte 4";
    EXPECT_EQ(s.target(5), 0);
}

TEST(MainPlace, FirstPlaceStoredPlaceRestoreAndMarketText)
{
    const WorkArea wa{0, 0, 1280, 984};
    TMainPlace p = ComputeMainWindowPlace(-1, -1, -1, -1, 0, 1280, wa);
    // With nothing stored, a window of 900 by 670 is centred in the 1280 by 984 work area, which
    // puts its corner at 190, 157.
    EXPECT_EQ(p.Rect, QRect(640 - 450, 492 - 335, 900, 670));
    p = ComputeMainWindowPlace(-1, -1, -1, -1, 0, 800, WorkArea{0, 0, 800, 570});
    // On a screen 800 wide the fixed size 790 by 590 is used, even though the work area is just
    // 570 high.
    EXPECT_EQ(p.Rect.size(), QSize(790, 590));
    p = ComputeMainWindowPlace(30, -40, 700, 500, 1, 1280, wa);
    // The stored top of -40 is raised to 0 so that the title bar can be reached; the left edge and
    // the size stay as stored.
    EXPECT_EQ(p.Rect, QRect(30, 0, 700, 500));
    EXPECT_TRUE(p.Maximize);
    QRect r(10, 2000, 500, 400);
    // A top of 2000 lies below a screen 1024 high, so the window goes back to a fixed place near
    // the corner and the call returns true to report the change.
    EXPECT_TRUE(SysCommandRestore(r, 1024));
    EXPECT_EQ(r, QRect(2, 2, 790, 590));
    r = QRect(10, 100, 500, 400);
    // A window that is still on the screen is left alone, and false says so.
    EXPECT_FALSE(SysCommandRestore(r, 1024));
    EXPECT_EQ(MarketNumberFromText(QStringLiteral("名Ｍ")), 3);
    EXPECT_EQ(MarketNumberFromText(QStringLiteral("東大")), 1);
    EXPECT_EQ(MarketNumberFromText(QStringLiteral("Ｊ")), 4);
    // Text without a known market falls back to market 1.
    EXPECT_EQ(MarketNumberFromText(QStringLiteral("?")), 1);
}
