/*
 * Checks how stored settings turn into the global records and back. A test usually writes raw
 * values through putInt and putText, calls LoadSettings, compares RegInfo and the neighbouring
 * globals, then calls SaveSettings and reads the raw values with getInt and getText. Those globals
 * outlive a single test and are not reset by the fixture, so a load has to come before they are
 * checked. The column layout cases also depend on the grid descriptions handed to UseStoredGrids,
 * which must be in place before a load or a direct repair call.
 */
#include "core/settings/RegInfo.h"
#include "core/system/SysHelpers.h"
#include "core/settings/TableLayouts.h"

#include "platform/settings/Registry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace qv;

namespace {

const QString kMain = QStringLiteral("SOFTWARE\\DWL\\QUORVEL2");
// Joins a subkey to the main key with a single backslash, so key("TABLE") gives
// SOFTWARE\DWL\QUORVEL2\TABLE.
QString key(const char* sub) { return kMain + u'\\' + QLatin1String(sub); }

// The list grids these cases are written for: their default widths by item and the slots that take
// their own item when stored empty.
TStoredGrids layoutGrids()
{
    struct TGrid {
        std::vector<int> widths;
        std::vector<int> pinned;
    };
    // The row number is the table index used everywhere else, and the position inside widths is
    // the item number. The second row has 26 widths, items 0 to 25, yet pins slot 26, one past its
    // last column. That slot is therefore empty by default but reads back as item 26 once it has
    // been stored empty, and two round trip tests below have to allow for this.
    const TGrid grids[kTableCount] = {
        {{4, 12, 4, 6, 8, 8, 8, 8, 8, 8, 8, 8, 8, 6, 6, 10, 10, 4, 7, 8, 5, 10, 6, 6, 6, 7, 7, 8, 10}, {27}},
        {{3, 4, 12, 6, 8, 8, 7, 8, 7, 8, 8, 7, 8, 8, 7, 8, 8, 7, 8, 5, 10, 8, 8, 5, 8, 4}, {24, 26}},
        {{4, 12, 4, 6, 8, 8, 6, 6, 8, 8, 8, 8, 7, 8, 8, 8, 5, 10, 5, 7, 8, 8}, {19, 20, 21}},
        {{4, 12, 4, 6, 8, 8, 8, 8, 8, 8, 8, 10, 8, 10, 8, 8, 5, 10, 5, 7, 8, 8}, {19, 20, 21}},
        {{4, 12, 4, 6, 8, 8, 8, 8, 8, 8, 8, 8, 5, 10, 5, 7, 8, 8}, {16, 17}},
        {{4, 12, 6, 8, 8, 8, 8, 8, 8, 9, 9, 12, 9, 9, 9, 9, 9, 9, 9, 9, 8}, {20}},
        {{4, 12, 6, 8, 8, 8, 8, 8, 8, 9, 9, 9, 12, 9, 9, 9, 9, 9, 9, 9, 9, 8}, {21}},
    };
    // Value-initialised because the loop fills only the slots that the rows name; slots past a
    // grid's last column, and slots that are not pinned, keep their initial state.
    TStoredGrids out{};
    for (int t = 0; t < kTableCount; ++t) {
        out[size_t(t)].Columns = int(grids[t].widths.size());
        std::copy(grids[t].widths.begin(), grids[t].widths.end(), out[size_t(t)].Widths.begin());
        for (int slot : grids[t].pinned)
            out[size_t(t)].Pinned[size_t(slot)] = true;
    }
    return out;
}

// Every test gets its own empty store; the credential store is out of reach (no session bus),
// so nothing touches the user's keyring.
class Settings : public ::testing::Test {
protected:
    // Runs before each test body, so the environment points at the temporary directory before the
    // body touches the registry. Variables left over from the caller's shell are removed because
    // they could bring other settings into the results.
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test goes on without a
        // directory of its own.
        ASSERT_TRUE(dir_.isValid());
        qputenv("QV_SETTINGS_DIR", dir_.path().toLocal8Bit());
        qunsetenv("QV_MACHINE_REGISTRY");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        UseStoredGrids(layoutGrids());
    }
    Registry& reg() { return Registry::currentUser(); }
    // Takes a signed number and stores its bit pattern, so -1 goes in as 0xFFFFFFFF and getInt
    // turns it back into -1. A failed write ends only this helper; the calling test is marked as
    // failed but continues.
    void putInt(const QString& k, const char* name, int32_t v)
    {
        ASSERT_TRUE(reg().writeDword(k, QLatin1String(name), uint32_t(v)));
    }
    void putText(const QString& k, const char* name, const QString& v)
    {
        ASSERT_TRUE(reg().writeString(k, QLatin1String(name), v));
    }
    // An empty optional means that no number could be read. Comparing the result with 0 therefore
    // fails for an absent value, which lets the tests tell "written as 0" from "not written".
    std::optional<int32_t> getInt(const QString& k, const QString& name)
    {
        const auto v = reg().readDword(k, name);
        return v ? std::optional<int32_t>(int32_t(*v)) : std::nullopt;
    }
    // Comparing the result with QString() demands a stored empty text, because an empty optional
    // is not equal to an empty string.
    std::optional<QString> getText(const QString& k, const QString& name) { return reg().readString(k, name); }

    // gtest builds a new fixture object for each test, so the directory is created anew and is
    // removed again when the object is destroyed.
    QTemporaryDir dir_;
};

// Save state of a program exit. Column layouts are written only when Closing is set, so tests that
// look at stored DispPointNo values need this state and not the default argument of SaveSettings.
TSettingsSaveState closing()
{
    TSettingsSaveState s;
    s.Closing = true;
    return s;
}

} // namespace

TEST_F(Settings, FirstStartLoadsTheDefaults)
{
    LoadSettings();
    const TRegInfo& g = RegInfo;
    // With no stored version the record holds 0. The program's own number reaches the store only
    // when the settings are saved.
    EXPECT_EQ(g.QVVersion, 0);
    EXPECT_EQ(g.RankInterval, 60);
    EXPECT_EQ(g.SocketTimeOut[2], 3500);
    EXPECT_EQ(g.BoardStyleNo, 1);
    EXPECT_EQ(g.PassFlag, 1);
    EXPECT_TRUE(g.UserId.isEmpty());
    EXPECT_EQ(g.Rirar.DrawSpan[1], 2); // the old-version span shift applies to stored values only
    EXPECT_EQ(g.Chart.DrawSpan[4], 2);
    EXPECT_EQ(g.Chart.MinutePeriodDays[5], 5);
    // An empty history is shown by a single space in the first entry while the count is 0. The
    // space must not turn into an address, which the loop over ReceiveServerAddresses checks.
    EXPECT_EQ(ServerHistory[0], " ");
    EXPECT_EQ(ServerHistoryCount, 0);
    for (const QString& a : ReceiveServerAddresses)
        EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(LoginServerAddress, "127.0.0.1");
    EXPECT_EQ(BalancerAddresses[3], "127.0.0.1");
    EXPECT_FALSE(DebugMode);
    EXPECT_EQ(PendingMaxDispBoardCount, 30);
    EXPECT_EQ(TickScrollSpeed[1], 55);

    // Detail items: 22, 1, 13, 2 first, then 3-12 and 14-20; 21 and 23-33 hidden.
    const int32_t expected[kDetailItemCount] = {2,  4,  5,  6, 7, 8, 9, 10, 11, 12, 13, 14, 3, 15, 16, 17, 18,
                                                19, 20, 21, 0, 1, 0, 0, 0,  0,  0,  0,  0,  0, 0,  0,  0};
    // The array is indexed by item and holds the item's position counted from 1, with 0 for a
    // hidden item. Item 22 stands first, so expected[21] is 1; item 1 comes second, so expected[0]
    // is 2; item 13 is third, so expected[12] is 3.
    for (int k = 0; k < kDetailItemCount; ++k)
        EXPECT_EQ(DetailItemPositions[k], expected[k]) << "item " << k + 1;

    // Table layouts: default order, width slot 0 marked, no repair.
    for (int t = 0; t < kTableCount; ++t) {
        // A default order is the identity up to the grid's column count and empty after it. The
        // ranking grid with its 26 columns has items 0 to 25 in slots 0 to 25 and kEmptySlot from
        // slot 26 on.
        for (int n = 0; n < kTableSlots; ++n)
            EXPECT_EQ(g.DispPointNo[t][n], n < layoutGrids()[size_t(t)].Columns ? n : kEmptySlot) << t << "/" << n;
        EXPECT_EQ(g.DispWidths[t][0], kEmptyWidth);
        EXPECT_EQ(g.DispWidths[t][1], 0);
        EXPECT_EQ(TableGridFontThickness[t], 2);
        EXPECT_EQ(g.GridWCAction[t], 3);
        EXPECT_FALSE(LayoutRepaired[t]);
    }
    EXPECT_EQ(g.TableSplitH, 374);
    EXPECT_EQ(GetRankLineNo, 1);
    EXPECT_EQ(FlagItemDispMethod, 2);
    EXPECT_EQ(g.MarketBox2, 1);
}

TEST_F(Settings, FirstExitWritesTheSavedDefaultsOnly)
{
    LoadSettings();
    SaveSettings(closing());

    // Only the listed names are compared, so an extra value would pass unnoticed here; the value
    // counts further down cover that for three small keys. A stored 127 is an empty column slot,
    // as in DispPointNo26 of the 26-column ranking grid and DispPointNo22 of the 22-column CLIIDX1
    // grid.
    const std::map<QString, std::map<QString, int32_t>> ints = {
        {kMain,
         {{"QVVersion", 475},
          {"MainFormMaximize", 0},
          {"MainFormLeft", -1},
          {"MainFormTop", -1},
          {"MainFormHeight", -1},
          {"MainFormWidth", -1},
          {"BoardColorNo", 0},
          {"BoardInfoMode", 0},
          {"BoardSizeNo", 3},
          {"BoardStyleNo", 1},
          {"BoardWCAction", 3},
          {"BoardColLine", 5},
          {"BoardScrVis", 1},
          {"Bd225ColorNo", 0},
          {"Bd225SizeNo", 3},
          {"Bd225StyleNo", 1},
          {"Bd225FontSmallEx", 0},
          {"Bd225WCAction", 3},
          {"Bd225ColLine", 7},
          {"Bd225ScrVis", 1},
          {"BdTableColorNo", 0},
          {"BdTableSizeNo", 3},
          {"BdTableWCAction", 3},
          {"BdTableColLine", 7},
          {"BdTableScrVis", 1},
          {"CodeAddFromHead", 1},
          {"DuplicationChange", 1},
          {"MaxDispBoardCount", 30},
          {"WheelSpeedBorad", 15},
          {"WheelSpeed225Borad", 30},
          {"WheelSpeedMultiChart", 15},
          {"DispMenuNo", 0},
          {"TickScrollSwitch", 0},
          {"TickScrollStep", 1},
          {"TickScrollSpeed", 55},
          {"TickScrollSwitch2", 0},
          {"TickScrollStep2", 1},
          {"TickScrollSpeed2", 55},
          {"TickNikkeiDow", 1},
          {"TickerImageVisible01", 1},
          {"TickerImageVisible02", 1},
          {"AutoAttest", -1},
          {"SubMenuFixFlag", 1},
          {"LimitShowMode", 1},
          {"PlayAlarm", 1},
          {"SoundDef", 1},
          {"EveningSessionMode", 1},
          {"LastRirarFormMemory", 1},
          {"PSLAccessInterval", 40}}},
        {key("PRINT"),
         {{"Orientation", 1},
          {"MarginTop", 0},
          {"MarginLeft", 0},
          {"MarginBottom", 0},
          {"MarginRight", 0},
          {"PageFlag", 0},
          {"ColorFlag", 1}}},
        {key("N225"), {{"Top", -1}, {"Left", -1}, {"Width", -1}, {"Height", -1}}},
        {key("MULTICHART"),
         {{"KikanNo", 0}, {"ColorNo", 0}, {"Size", 3}, {"WCAction", 3}, {"ScrVis", 1}, {"ColLine", 4}}},
        {key("FINANCE"),
         {{"ColorNo", 0},
          {"FontStyle", 1},
          {"FontSize", 3},
          {"WCAction", 3},
          {"ScrVis", 1},
          {"HonHigh", 0},
          {"RenHigh", 0}}},
        {key("RIRAR"),
         {{"Top", -1},
          {"DrawSpan", 0},
          {"DrawSpan1", 2},
          {"DrawSpan4", 2},
          {"DrawJknNo0", 4},
          {"DrawJknNo4", 1},
          {"RecvDays", 5},
          {"LinkUpDate", 1},
          {"LinkKoyamaMode", 1},
          {"AutoUpDate", 0},
          {"RirarFormIndication4", 0},
          {"RirarFormKikan1", 0}}},
        {key("CHART"),
         {{"RecvRirarMode", 1},
          {"FontSize", 3},
          {"DrawSpan0", 0},
          {"DrawSpan3", 2},
          {"MinutePeriodDays5", 5},
          {"BottmPanelHeight", 93},
          {"TrendColsCount", 9},
          {"SliderMode", 1},
          {"DailyRateNo", 4},
          {"atLayout", 3},
          {"atAgreeColor", 1},
          {"LineDrawMode", 1},
          {"JknFormLeft", -1}}},
        {key("TABLE"),
         {{"TableSplitH", 374},
          {"DispPointNo0", 0},
          {"DispPointNo28", 28},
          {"GridFontSizeNo", 3},
          {"GridFontHighNo", 1},
          {"GridFontColorNo", 0},
          {"TableGridFontThickness", 2},
          {"GridWCAction", 3}}},
        {key("RANKING"),
         {{"DispPointNo25", 25},
          {"DispPointNo26", 127},
          {"GetRankLineNo", 1},
          {"FlagItemDispMethod", 2},
          {"MarketBox2", 1},
          {"ItemBox1", 0}}},
        {key("NEWHL"),
         {{"TopMode", 0},
          {"ModeBox2", 0},
          {"MarketItemNo", 0},
          {"SpecialMarketIndex", 0},
          {"HiLowMarketIndex", 0},
          {"StopHiLowMarketIndex", 0},
          {"hiLowNow", 0},
          {"StphiLowNow", 0}}},
        {key("CLIIDX1"), {{"DispPointNo21", 21}, {"DispPointNo22", 127}, {"GridWCAction", 3}}},
    };
    for (const auto& [k, values] : ints)
        for (const auto& [name, v] : values)
            EXPECT_EQ(getInt(k, name), v) << qPrintable(k) << " " << qPrintable(name);

    // Texts: empty defaults; the histories were written empty while loading.
    EXPECT_EQ(getText(kMain, QStringLiteral("SoundInfo")), QString());
    EXPECT_EQ(getText(kMain, QStringLiteral("HisCodeEx9")), QString());
    EXPECT_EQ(getText(key("CHART"), QStringLiteral("atInfoView")), QString());
    EXPECT_EQ(getText(key("FINANCE"), QStringLiteral("CsvInitialDir")), QString());
    EXPECT_EQ(getText(key("RIRAR"), QStringLiteral("RirarFormCodeEx2")), QString());

    // Values read but never written, and values saved only when changed.
    for (const char* name :
         {"SL_Address", "QV_Address0", "St_Address0", "UserId", "PassFlag", "MessageNo", "Interval", "RankInterval",
          "MshiInterval", "QVAccessInterval", "SLAccessInterval", "SocketTimeOut0", "NotStopped", "Exportsw",
          "INSTALLDATADIR", "debugmode", "HomepageUpDate", "HomepageUpTime", "HisCode0"})
        EXPECT_EQ(reg().valueType(kMain, QLatin1String(name)), RegType::None) << name;
    EXPECT_EQ(reg().valueType(key("CHART"), QStringLiteral("Interval")), RegType::None);
    EXPECT_EQ(reg().valueType(key("CHART"), QStringLiteral("PictureImage")), RegType::None);
    // The save state built by closing() sets no column widths, so the exit leaves the widths
    // unstored and the next load finds the same unset widths as the first one.
    EXPECT_EQ(reg().valueType(key("TABLE"), QStringLiteral("DispWidths0")), RegType::None);

    // Exact value sets of the small keys.
    EXPECT_EQ(reg().valueNames(key("PRINT")).size(), 7);
    EXPECT_EQ(reg().valueNames(key("N225")).size(), 4 + 10);
    EXPECT_EQ(reg().valueNames(key("MULTICHART")).size(), 6);
    // Every grid's stored layout holds the same 29 column slots, DispPointNo0-28, whatever its
    // columns: a column added to one grid leaves the stored layouts as they are.
    for (const char* grid : kTableSubkeys) {
        // The anchored pattern lets only DispPointNo followed by digits through, so DispWidths and
        // the grid's other values do not count.
        QStringList stored =
            reg().valueNames(key(grid)).filter(QRegularExpression(QStringLiteral("^DispPointNo\\d+$")));
        // Both lists are sorted as text, which puts DispPointNo10 before DispPointNo2. The order
        // does not matter as long as it is the same on both sides of the joined comparison.
        stored.sort();
        QStringList want;
        for (int n = 0; n < 29; ++n)
            want << QStringLiteral("DispPointNo%1").arg(n);
        want.sort();
        EXPECT_EQ(stored.join(QLatin1Char(' ')).toStdString(), want.join(QLatin1Char(' ')).toStdString()) << grid;
    }

    // What was written loads back as the same record.
    const TRegInfo first = RegInfo;
    LoadSettings();
    TRegInfo second = RegInfo;
    // The version is taken out of the comparison: the store now holds 475, where the first load
    // found none.
    second.QVVersion = first.QVVersion;
    // An empty ranking slot 26 comes back as its fixed item.
    EXPECT_EQ(second.DispPointNo[TblRanking][26], 26);
    // Undoes the one expected difference, so that the comparison of the whole records still covers
    // every other field.
    second.DispPointNo[TblRanking][26] = kEmptySlot;
    EXPECT_TRUE(second == first);
}

// Each stored value breaks or touches one loading rule, and the expectations follow in nearly the
// same order. Some rules clamp, as RankInterval 10 becomes 30 and MaxDispBoardCount 45 becomes 30,
// while DispMenuNo 9 falls back to 0 and is not cut to the nearest allowed value.
TEST_F(Settings, RulesWhenLoading)
{
    putInt(kMain, "RankInterval", 10);
    putInt(kMain, "MaxDispBoardCount", 45);
    putInt(kMain, "DispMenuNo", 9);
    putInt(kMain, "BoardWCAction", -2);
    putInt(kMain, "Bd225WCAction", -2);
    putInt(kMain, "BdTableWCAction", -2);
    putInt(kMain, "BoardSizeNo", 2); // no style stored: regular text, size 2 grows to 3
    putInt(kMain, "Bd225SizeNo", 1);
    // Compare with CodeAddFromHead below: 300 is rejected and gives the default 0, not its low
    // byte 44, whereas 0x102 is cut to its low byte 2.
    putInt(kMain, "BoardInfoMode", 300); // out of a byte's range: the default
    putInt(kMain, "TickScrollSwitch2", -1);
    putInt(kMain, "CodeAddFromHead", 0x102); // byte: the low 8 bits
    putInt(kMain, "debugmode", 1);
    putInt(kMain, "PassFlag", 0);
    putInt(key("TABLE"), "TableSplitH", 0);
    putInt(key("SPECIAL"), "GridWCAction", -7);
    putInt(key("NEWHL"), "MarketItemNo", -3);
    putInt(key("NEWHL"), "ModeBox2", -1);
    putInt(key("NEWHL"), "TopMode", -1); // no rule: kept
    LoadSettings();
    const TRegInfo& g = RegInfo;
    EXPECT_EQ(g.RankInterval, 30);
    EXPECT_EQ(g.MaxDispBoardCount, 30);
    EXPECT_EQ(g.DispMenuNo, 0);
    // A negative action becomes 4, which is not the default 3. The rule holds for the board and
    // for the table grids, where -7 also gives 4, but not for Bd225WCAction and BdTableWCAction,
    // which keep their -2.
    EXPECT_EQ(g.BoardWCAction, 4);
    EXPECT_EQ(g.Bd225WCAction, -2);
    EXPECT_EQ(g.BdTableWCAction, -2);
    EXPECT_EQ(g.BoardSizeNo, 3);
    EXPECT_EQ(g.BoardStyleNo, 0);
    EXPECT_EQ(g.Bd225SizeNo, 1);
    // A stored size without a stored style gives style 0, although a store with neither value
    // gives style 1. Size 1 is left alone here; on the board, size 2 was raised to 3.
    EXPECT_EQ(g.Bd225StyleNo, 0);
    EXPECT_EQ(g.BoardInfoMode, 0);
    EXPECT_EQ(TickScrollSwitch[1], 0);
    EXPECT_EQ(g.CodeAddFromHead, 2);
    EXPECT_TRUE(DebugMode);
    EXPECT_EQ(g.PassFlag, 0);
    EXPECT_EQ(g.TableSplitH, 1);
    EXPECT_EQ(g.GridWCAction[TblSpecial], 4);
    EXPECT_EQ(g.MarketItemNo, 0);
    EXPECT_EQ(g.ModeBox2, 0);
    EXPECT_EQ(g.TopMode, -1);

    // The second load works on the same store with three values replaced. BoardSizeNo is still
    // stored as 2, since the raise to 3 changed only the loaded record, and with a style present
    // it now loads as 2.
    putInt(kMain, "DispMenuNo", -1);
    putInt(kMain, "RankInterval", 30);
    putInt(kMain, "BoardStyleNo", 1); // stored style wins over the size rule
    LoadSettings();
    EXPECT_EQ(RegInfo.DispMenuNo, 0);
    EXPECT_EQ(RegInfo.RankInterval, 30);
    EXPECT_EQ(RegInfo.BoardSizeNo, 2);
    EXPECT_EQ(RegInfo.BoardStyleNo, 1);
}

TEST_F(Settings, WrongTypesAndDamagedValuesKeepTheDefaults)
{
    // As a number, 10 would be raised to 30. As a text it is not read at all, so the expected
    // result is the default 60.
    putText(kMain, "RankInterval", QStringLiteral("10"));
    putInt(kMain, "SoundInfo", 5);
    ASSERT_TRUE(reg().writeBinary(kMain, QStringLiteral("Interval"), QByteArray("\x01\x02", 2)));
    putInt(kMain, "St_Address0", 7);
    // The control character makes the text unusable. Together with the number in St_Address0 this
    // leaves St_Address2 as the only good entry, and it moves up to the first place in the
    // history.
    putText(kMain, "St_Address1", QStringLiteral("bad\x01value"));
    putText(kMain, "St_Address2", QStringLiteral("10.1.2.3"));
    putText(key("TABLE"), "DispPointNo4", QStringLiteral("x"));
    putInt(key("TABLE"), "DispPointNo5", 200); // names no item
    putInt(key("CHART"), "atInfoView", 3);
    putText(key("RIRAR"), "RirarFormCodeEx1", QStringLiteral("123456"));
    LoadSettings();
    EXPECT_EQ(RegInfo.RankInterval, 60);
    EXPECT_TRUE(RegInfo.SoundInfo.isEmpty());
    EXPECT_EQ(RegInfo.Interval, 4);
    EXPECT_EQ(ServerHistoryCount, 1);
    EXPECT_EQ(ServerHistory[0], "10.1.2.3*");
    EXPECT_EQ(RegInfo.DispPointNo[TblTable][4], 4);
    EXPECT_EQ(RegInfo.DispPointNo[TblTable][5], 5);
    // The number stored under atInfoView counts as no layout, so item 22 stands first as on a
    // first start.
    EXPECT_EQ(DetailItemPositions[21], 1); // first-start order
}

TEST_F(Settings, DamagedStoreFileLoadsWithoutHarm)
{
    // The store file is written directly, before anything in this test reads the registry, so the
    // first load has to parse the damaged content.
    QFile f(QDir(dir_.path()).filePath(QStringLiteral("registry.reg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray junk;
    // Gives the same bytes on each run, starting 13, 252. The multiplier is odd, so any 256 steps
    // in a row go through all byte values, and the 4096 steps put each of them in the file 16
    // times, line breaks, quotes and zero bytes included.
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 7919 + 13) % 256));
    f.write(
        "[HKEY_CURRENT_USER\\SOFTWARE\\DWL\\QUORVEL2]\n\"RankInterval\"=dword:0000000a\n\"BoardWCAction\"=dword:zz\n");
    f.write(junk);
    // Closing flushes the buffered bytes to disk before LoadSettings reads the file.
    f.close();
    LoadSettings();
    // Holds whether the good line before the damage is kept, where 10 is raised to 30, or dropped,
    // which gives 60. BoardWCAction is certain either way: zz is not a hexadecimal number, so the
    // default 3 stays.
    EXPECT_GE(RegInfo.RankInterval, 30);
    EXPECT_EQ(RegInfo.BoardWCAction, 3);
    // Nothing is compared after this call; saving over the damaged file only has to finish.
    SaveSettings(closing());
}

TEST_F(Settings, ReceiveServerHistory)
{
    putText(kMain, "St_Address3", QStringLiteral("192.168.1.20"));
    LoadSettings();
    // The address was stored in slot 3 but loads into the first entry, since empty slots are
    // skipped. The trailing * is the mark added by loading; it appears in the history and not in
    // ReceiveServerAddresses.
    EXPECT_EQ(ServerHistory[0], "192.168.1.20*");
    EXPECT_EQ(ServerHistoryCount, 1);
    EXPECT_EQ(ReceiveServerAddresses[0], "192.168.1.20");
    EXPECT_TRUE(ReceiveServerAddresses[1].isEmpty());

    // The history is also written without Closing. The address goes to St_Address0 without its
    // mark, and slots 1 to 8 are stored empty, among them slot 3 where it came from; otherwise the
    // next load would find the address twice.
    SaveSettings();
    EXPECT_EQ(getText(kMain, QStringLiteral("St_Address0")), QStringLiteral("192.168.1.20"));
    for (int n = 1; n < 9; ++n)
        EXPECT_EQ(getText(kMain, QStringLiteral("St_Address%1").arg(n)), QString()) << n;

    // Stored addresses replace the resolved defaults.
    putText(kMain, "SL_Address", QStringLiteral("10.0.0.1"));
    putText(kMain, "QV_Address2", QStringLiteral("10.0.0.2"));
    LoadSettings();
    EXPECT_EQ(LoginServerAddress, "10.0.0.1");
    EXPECT_EQ(BalancerAddresses[2], "10.0.0.2");
    EXPECT_EQ(BalancerAddresses[1], "127.0.0.1");

    // A stored address that itself ends in "*" (a damaged store) reaches the list without it.
    putText(kMain, "St_Address1", QStringLiteral("10.1.2.4*"));
    LoadSettings();
    ASSERT_EQ(ServerHistoryCount, 2);
    EXPECT_EQ(ReceiveServerAddresses[0], "192.168.1.20");
    EXPECT_EQ(ReceiveServerAddresses[1], "10.1.2.4");

    // The history carries one load mark per entry, so what is saved loads to the same history;
    // an entry of marks alone is none.
    putText(kMain, "St_Address2", QStringLiteral("10.1*.2.5"));
    putText(kMain, "St_Address3", QStringLiteral("**"));
    LoadSettings();
    ASSERT_EQ(ServerHistoryCount, 3);
    EXPECT_EQ(ServerHistory[1], "10.1.2.4*");
    EXPECT_EQ(ServerHistory[2], "10.1.2.5*");
    EXPECT_EQ(ReceiveServerAddresses[2], "10.1.2.5");
    // Copied before the next load, which overwrites the global array.
    const QStringList loaded(std::begin(ServerHistory), std::end(ServerHistory));
    SaveSettings();
    LoadSettings();
    EXPECT_EQ(QStringList(std::begin(ServerHistory), std::end(ServerHistory)), loaded);
    EXPECT_EQ(ServerHistoryCount, 3);
}

TEST_F(Settings, CodeHistoryMigration)
{
    // Codes stored as numbers are padded to five digits when they become texts: 1301 gives 01301,
    // 8306 gives 08306 and 101 gives 00101.
    putInt(kMain, "HisCode2", 1301);
    putInt(kMain, "HisCode3", 72031);
    putText(kMain, "HisCodeEx3", QStringLiteral("99840"));   // the text wins over the number
    putText(kMain, "HisCodeEx4", QStringLiteral("1234567")); // cut to 5
    putInt(key("CHART"), "HisCode0", 8306);
    putInt(key("FINANCE"), "HisCode9", 101);
    LoadSettings();
    // The converted text is already in the store before any save, so loading itself writes the
    // migrated value.
    EXPECT_EQ(getText(kMain, QStringLiteral("HisCodeEx2")), QStringLiteral("01301"));
    EXPECT_EQ(RegInfo.HisCodeEx[HistBoard][2], "01301");
    EXPECT_EQ(RegInfo.HisCodeEx[HistBoard][3], "99840");
    EXPECT_EQ(RegInfo.HisCodeEx[HistBoard][4], "12345");
    EXPECT_EQ(RegInfo.HisCodeEx[HistChart][0], "08306");
    EXPECT_EQ(RegInfo.HisCodeEx[HistCompany][9], "00101");

    // An emptied entry leaves the stored one; a changed entry is written.
    RegInfo.HisCodeEx[HistBoard][2].clear();
    RegInfo.HisCodeEx[HistBoard][5] = QStringLiteral("72031");
    SaveSettings();
    EXPECT_EQ(getText(kMain, QStringLiteral("HisCodeEx2")), QStringLiteral("01301"));
    EXPECT_EQ(getText(kMain, QStringLiteral("HisCodeEx5")), QStringLiteral("72031"));
}

TEST_F(Settings, StoreOfVersion300)
{
    putInt(kMain, "QVVersion", 300);
    // 16 detail pairs, the chart panel's "%2d" form included.
    putText(key("CHART"), "atInfoView", QStringLiteral("01 2030405060708091011121314xx16"));
    putInt(key("CHART"), "DrawSpan1", 2);
    putInt(key("CHART"), "DrawSpan3", 0);
    putInt(key("RIRAR"), "DrawSpan2", 5);
    // Fills slots 0 to 25 with their own numbers, so each expected value below shows directly what
    // the old item number became.
    for (int n = 0; n < 26; ++n)
        putInt(key("RANKING"), QByteArray("DispPointNo" + QByteArray::number(n)).constData(), n);
    putInt(key("RANKING"), "DispWidths13", 77);
    putInt(key("RANKING"), "DispWidths24", 66);
    LoadSettings();

    const int32_t* p = DetailItemPositions;
    // Indexed by item. The first four stored pairs belong to items 1 to 4 and the other twelve to
    // items 7 to 18, so pair 5 ends up in expected[6]. The unreadable pair xx is the fifteenth and
    // hides item 17. Items 5, 6, 19 and 20 have no stored pair and take the next positions, 17 to
    // 20.
    const int32_t expected[20] = {1, 2, 3, 4, 17, 18, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 16, 19, 20};
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(p[k], expected[k]) << "item " << k + 1;
    EXPECT_EQ(p[20], 0);

    // The old spans are converted value by value and not by one fixed step: in the chart 2 becomes
    // 4 and 0 becomes 1, while the 5 stored under RIRAR becomes 6.
    EXPECT_EQ(RegInfo.Chart.DrawSpan[1], 4);
    EXPECT_EQ(RegInfo.Chart.DrawSpan[3], 1);
    EXPECT_EQ(RegInfo.Chart.DrawSpan[2], 2); // not stored: the default as it is
    EXPECT_EQ(RegInfo.Rirar.DrawSpan[2], 6);

    const uint8_t* order = RegInfo.DispPointNo[TblRanking];
    EXPECT_EQ(order[12], 12);
    // Old item numbers from 13 up shift to make room for the new items 13 and 16: slot 13 now
    // shows 14, slot 15 shows 17 and slot 21 shows 23. Slots 22 and 23 then receive the two new
    // items, while slot 24 keeps 24.
    EXPECT_EQ(order[13], 14);
    EXPECT_EQ(order[15], 17);
    EXPECT_EQ(order[21], 23);
    EXPECT_EQ(order[22], 13);
    EXPECT_EQ(order[23], 16);
    EXPECT_EQ(order[24], 24);
    const int32_t* widths = RegInfo.DispWidths[TblRanking];
    EXPECT_EQ(widths[13], 77); // widths of slots 0-21 stay
    EXPECT_EQ(widths[22], 0);
    // The stored width 66 is not taken over for slot 24, in contrast to slot 13, which keeps its
    // 77 although its item is now numbered 14.
    EXPECT_EQ(widths[24], 0);

    // A store of the current version is read as it is.
    putInt(kMain, "QVVersion", 475);
    // Six characters plus 60 zeros make 66, that is 33 pairs of two, one for each detail item.
    // Items 1 to 3 get positions 1 to 3 and the zero pairs hide the rest.
    putText(key("CHART"), "atInfoView", QString(QStringLiteral(" 1 2 3")) + QString(60, u'0'));
    LoadSettings();
    EXPECT_EQ(RegInfo.DispPointNo[TblRanking][13], 13);
    // The stored span is still 2, so the load under version 300 converted only the record. Had it
    // also changed the store, the value would differ here.
    EXPECT_EQ(RegInfo.Chart.DrawSpan[1], 2);
    EXPECT_EQ(DetailItemPositions[2], 3);
    EXPECT_EQ(DetailItemPositions[32], 0);
}

// The 16 pairs of a version below 310 would read as 33 once this version's number is saved:
// they are kept in this version's form, so the first exit keeps the detail layout.
TEST_F(Settings, OldDetailItemsSurviveTheFirstSave)
{
    putInt(kMain, "QVVersion", 300);
    putText(key("CHART"), "atInfoView", QStringLiteral(" 3 1 2 4 5 6 7 8 9101112131415 0"));
    LoadSettings();
    int32_t loaded[kDetailItemCount];
    std::copy(std::begin(DetailItemPositions), std::end(DetailItemPositions), loaded);
    // The first pair puts item 1 at position 3. Item 5 has no pair of its own in the old form and
    // takes 17, and the last of the 16 pairs, a 0, hides item 18.
    EXPECT_EQ(loaded[0], 3);
    EXPECT_EQ(loaded[4], 17);
    EXPECT_EQ(loaded[17], 0);
    QString text;
    // Each position is padded with a space to two characters, the same fixed-width form that the
    // loader splits into pairs.
    for (int32_t p : loaded)
        text += QStringLiteral("%1").arg(p, 2);
    EXPECT_EQ(RegInfo.Chart.atInfoView, text);

    SaveSettings(closing());
    EXPECT_EQ(getInt(kMain, QStringLiteral("QVVersion")), kProgramVersion);
    EXPECT_EQ(getText(key("CHART"), QStringLiteral("atInfoView")), text);
    LoadSettings();
    EXPECT_TRUE(std::equal(std::begin(loaded), std::end(loaded), std::begin(DetailItemPositions)));
    EXPECT_EQ(RegInfo.Chart.atInfoView, text);

    // An empty text stays empty (the first-start layout).
    putInt(kMain, "QVVersion", 300);
    putText(key("CHART"), "atInfoView", QString());
    LoadSettings();
    EXPECT_TRUE(RegInfo.Chart.atInfoView.isEmpty());
}

TEST_F(Settings, StoreOfVersion200RepairsLayouts)
{
    putInt(kMain, "QVVersion", 200);
    // Slot 2 shows item 5, slot 5 was never stored (its default is 5 again) and slot 9 shows 2:
    // item 5 stands twice and item 9 nowhere.
    for (int n = 0; n < 27; ++n)
        if (n != 5)
            putInt(key("TABLE"), QByteArray("DispPointNo" + QByteArray::number(n)).constData(),
                   n == 2   ? 5
                   : n == 9 ? 2
                            : n);
    putInt(key("TABLE"), "DispWidths5", 33);
    LoadSettings();
    const uint8_t* table = RegInfo.DispPointNo[TblTable];
    // The earlier of the two slots gives way and receives the missing item 9 with that item's
    // default width 8. The later slot keeps item 5 together with the width 33 stored for it.
    EXPECT_EQ(table[2], 9);
    EXPECT_EQ(RegInfo.DispWidths[TblTable][2], 8);
    EXPECT_EQ(table[5], 5);
    EXPECT_EQ(RegInfo.DispWidths[TblTable][5], 33);
    EXPECT_EQ(table[9], 2);
    EXPECT_TRUE(LayoutRepaired[TblTable]);
    EXPECT_FALSE(LayoutRepaired[TblSpecial]);

    // The same layout stored by a later version is left as it is.
    putInt(kMain, "QVVersion", 211);
    LoadSettings();
    EXPECT_EQ(RegInfo.DispPointNo[TblTable][2], 5);
    // The flag describes the latest load only: it was set by the load before and is cleared again
    // here.
    EXPECT_FALSE(LayoutRepaired[TblTable]);
}

// Calls the repair directly on plain arrays, so no store is involved. The grid descriptions still
// have to be set, because the repair takes the column count and the default widths from them.
TEST(TableLayouts, RepairOfDuplicatedItems)
{
    UseStoredGrids(layoutGrids());
    uint8_t order[kTableSlots];
    int32_t widths[kTableSlots] = {};
    // Three times: the slot is examined again until one is left.
    for (int n = 0; n < kTableSlots; ++n)
        order[n] = uint8_t(n);
    order[1] = 0;
    order[2] = 0;
    // The order starts 0, 0, 0 with items 1 and 2 missing. Slot 0 takes item 1 and its width 12,
    // slot 1 takes item 2 and its width 4, and slot 2 is then the only one left with item 0.
    EXPECT_TRUE(RepairDuplicateColumns(TblTable, order, widths));
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 2);
    EXPECT_EQ(order[2], 0);
    EXPECT_EQ(widths[0], 12);
    EXPECT_EQ(widths[1], 4);

    // No item missing: the last occurrence empties.
    uint8_t full[kTableSlots];
    int32_t w2[kTableSlots];
    for (int n = 0; n < kTableSlots; ++n) {
        full[n] = n < 22 ? uint8_t(n) : kEmptySlot;
        w2[n] = 9;
    }
    full[21] = 3;
    full[22] = 21;
    // Item 3 stands in slots 3 and 21, and items 0 to 21 are all present because slot 22 holds 21.
    // With nothing to fill in, slot 21 is emptied and its width set to 0. The result is false even
    // though the arrays were changed.
    EXPECT_FALSE(RepairDuplicateColumns(TblSpecial, full, w2));
    EXPECT_EQ(full[3], 3);
    EXPECT_EQ(full[21], kEmptySlot);
    EXPECT_EQ(w2[21], 0);
    EXPECT_EQ(full[22], 21);
}

TEST_F(Settings, ColumnOrderSlots)
{
    putInt(kMain, "QVVersion", 475);
    putInt(key("TABLE"), "DispPointNo1", 6);
    putInt(key("TABLE"), "DispPointNo3", 6); // already stands: empty
    putInt(key("TABLE"), "DispPointNo10", 127);
    putInt(key("TABLE"), "DispPointNo27", 127); // a fixed slot takes its own item
    putInt(key("TABLE"), "DispWidths6", 55);
    putInt(key("TABLE"), "DispWidths0", 44);
    putInt(key("RANKING"), "DispPointNo26", 127);
    LoadSettings();
    const uint8_t* order = RegInfo.DispPointNo[TblTable];
    EXPECT_EQ(order[1], 6);
    EXPECT_EQ(order[3], kEmptySlot);
    EXPECT_EQ(order[10], kEmptySlot);
    EXPECT_EQ(order[27], 27);
    // Widths are stored by item but loaded by slot. Slot 1 shows item 6, so it gets the 55 stored
    // as DispWidths6.
    EXPECT_EQ(RegInfo.DispWidths[TblTable][1], 55);
    EXPECT_EQ(RegInfo.DispWidths[TblTable][0], 44);
    EXPECT_EQ(RegInfo.DispPointNo[TblRanking][26], 26);

    // Saved only when closing; widths of the columns the grid shows.
    RegInfo.DispPointNo[TblTable][2] = 9;
    SaveSettings();
    EXPECT_EQ(getInt(key("TABLE"), QStringLiteral("DispPointNo2")), std::nullopt);
    TSettingsSaveState s = closing();
    // Three columns are shown, so only the first three widths count. They are stored under the
    // items in those slots: 61 goes to item 6 and 90 to item 9, while the 99 in the fourth place
    // is dropped.
    s.GridColCount[TblTable] = 3;
    s.GridColWidths[TblTable][0] = 40;
    s.GridColWidths[TblTable][1] = 61;
    s.GridColWidths[TblTable][2] = 90;
    s.GridColWidths[TblTable][3] = 99;
    SaveSettings(s);
    EXPECT_EQ(getInt(key("TABLE"), QStringLiteral("DispPointNo2")), 9);
    EXPECT_EQ(getInt(key("TABLE"), QStringLiteral("DispWidths6")), 61);
    EXPECT_EQ(getInt(key("TABLE"), QStringLiteral("DispWidths9")), 90);
    EXPECT_EQ(getInt(key("TABLE"), QStringLiteral("DispWidths3")), std::nullopt);
}

// An item meeting itself in a later slot, by default, as a fixed item or renumbered, leaves that
// slot empty, so the layout saved at exit (grids showing the loaded widths) loads back the same.
TEST_F(Settings, RepeatedColumnItemsLoadBackAsSaved)
{
    // One starting store and its expected outcome. Two slots claim the same item, and the one with
    // the lower number must win.
    struct Case {
        const char* name;
        int32_t version;
        int table;
        std::vector<std::pair<const char*, int32_t>> stored;
        int emptied; // the slot that gives way
        int kept;    // the earlier slot that keeps the item
    };
    // In the first case slot 22 is not stored and its default 22 already stands in slot 21. In the
    // second, slot 27 is stored empty and would take its own item 27, which slot 3 already shows.
    // In the third, the old 20 in slot 20 is renumbered to 22 and meets the 22 stored in slot 21.
    const Case cases[] = {
        {"default item already stored earlier", 475, TblRanking, {{"DispPointNo21", 22}}, 22, 21},
        {"fixed item already stored earlier", 475, TblTable, {{"DispPointNo3", 27}, {"DispPointNo27", 127}}, 27, 3},
        {"renumbered item meets an old one", 300, TblRanking, {{"DispPointNo20", 20}, {"DispPointNo21", 22}}, 21, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three cases run in one test and share its directory, so values of the case before
        // would otherwise mix with the next.
        reg().deleteKey(QStringLiteral("SOFTWARE")); // each case starts from an empty store
        putInt(kMain, "QVVersion", c.version);
        for (const auto& [name, v] : c.stored)
            putInt(key(kTableSubkeys[c.table]), name, v);
        // In both ranking cases 22 is the item claimed twice, so this width must go with the slot
        // that keeps it. The emptied slot has to load with width 0 even though a width for the
        // item is stored.
        putInt(key(kTableSubkeys[c.table]), "DispWidths22", 70);
        LoadSettings();
        const uint8_t* order = RegInfo.DispPointNo[c.table];
        EXPECT_EQ(order[c.emptied], kEmptySlot);
        EXPECT_EQ(RegInfo.DispWidths[c.table][c.emptied], 0);
        EXPECT_NE(order[c.kept], kEmptySlot);
        for (int n = 0; n < kTableSlots; ++n)
            for (int m = 0; m < n; ++m)
                EXPECT_TRUE(order[n] == kEmptySlot || order[n] != order[m]) << m << " " << n;

        const TRegInfo first = RegInfo;
        TSettingsSaveState s = closing();
        for (int t = 0; t < kTableCount; ++t) {
            // Reports every slot as shown and hands the loaded widths back, as if the user had
            // changed nothing before the exit.
            s.GridColCount[t] = kTableSlots;
            std::copy(std::begin(RegInfo.DispWidths[t]), std::end(RegInfo.DispWidths[t]), s.GridColWidths[t]);
        }
        SaveSettings(s);
        // The save stored the current version number, so the case that began with version 300 is
        // now read without renumbering its items a second time.
        LoadSettings();
        for (int n = 0; n < kTableSlots; ++n) {
            if (c.table == TblRanking && n == 26)
                continue; // the empty fixed slot comes back as its own item (first exit above)
            EXPECT_EQ(RegInfo.DispPointNo[c.table][n], first.DispPointNo[c.table][n]) << n;
            EXPECT_EQ(RegInfo.DispWidths[c.table][n], first.DispWidths[c.table][n]) << n;
        }
    }
}

TEST_F(Settings, ColumnOrderFromHeaders)
{
    QStringList names;
    for (int k = 0; k < 29; ++k)
        names << QStringLiteral("col%1").arg(k);
    uint8_t order[kTableSlots];
    RebuildColumnOrder(
        order, {QStringLiteral("col4"), QStringLiteral("col0"), QStringLiteral("col28"), QStringLiteral("?")}, names);
    EXPECT_EQ(order[0], 4);
    EXPECT_EQ(order[1], 0);
    EXPECT_EQ(order[2], 28); // index 28 is never matched, it is the fallback
    // A header that matches no name also gives 28, the same result as col28 itself.
    EXPECT_EQ(order[3], 28);

    LoadSettings();
    TSettingsSaveState s = closing();
    s.ColumnNames[TblRanking] = names;
    // Once headers and column names are given, the saved order comes from them and not from
    // RegInfo. The loaded order starts 0, 1, but the headers col2 and col1 are saved as 2 and 1.
    s.GridHeaders[TblRanking] = QStringList{QStringLiteral("col2"), QStringLiteral("col1")};
    SaveSettings(s);
    EXPECT_EQ(getInt(key("RANKING"), QStringLiteral("DispPointNo0")), 2);
    EXPECT_EQ(getInt(key("RANKING"), QStringLiteral("DispPointNo1")), 1);
}

TEST_F(Settings, ChartWindowSlots)
{
    putInt(kMain, "LastRirarFormMemory", 0);
    putInt(key("RIRAR"), "Top", 100);
    putInt(key("RIRAR"), "RirarFormIndication1", 1);
    putInt(key("RIRAR"), "RirarFormCode1", 7203);
    LoadSettings();
    // With LastRirarFormMemory at 0 the stored position and window slots are ignored, so the
    // defaults appear although all three values are in the store.
    EXPECT_EQ(RegInfo.Rirar.Top, -1);
    EXPECT_EQ(RegInfo.ChartWindowSlot[0].Indication, 0);
    EXPECT_EQ(RegInfo.ChartWindowSlot[0].Code, 0);

    putInt(kMain, "LastRirarFormMemory", 1);
    putText(key("RIRAR"), "RirarFormCodeEx1", QStringLiteral("7203X"));
    putInt(key("RIRAR"), "RirarFormCode2", 6758); // slot 2 not shown: not read
    LoadSettings();
    EXPECT_EQ(RegInfo.Rirar.Top, 100);
    // Stored names count the windows from 1 and the array from 0, so RirarFormIndication1 belongs
    // to ChartWindowSlot[0].
    EXPECT_EQ(RegInfo.ChartWindowSlot[0].Indication, 1);
    EXPECT_EQ(RegInfo.ChartWindowSlot[0].Code, 7203);
    // The text has five characters, so the limit of five is not what shortens it; the X is dropped
    // because it is no digit.
    EXPECT_EQ(RegInfo.ChartWindowSlot[0].CodeEx, "7203");
    EXPECT_EQ(RegInfo.ChartWindowSlot[1].Code, 0);

    SaveSettings();
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(getInt(key("RIRAR"), QStringLiteral("RirarFormIndication%1").arg(n)).has_value()) << n;
    // Slot 2 was not shown, so its stored 6758 was not read and its record stayed at 0. The save
    // writes all four slots and so replaces the old number.
    EXPECT_EQ(getInt(key("RIRAR"), QStringLiteral("RirarFormCode2")), 0);
}

TEST_F(Settings, ValuesWrittenAtOnceAndAtExit)
{
    LoadSettings();
    SaveMessageNo(17);
    EXPECT_EQ(getInt(kMain, QStringLiteral("MessageNo")), 17);
    RegInfo.TickNikkeiDow = 0;
    // Takes no argument and writes what RegInfo holds, so the field has to be set first.
    // SaveMessageNo is different and is given its value.
    SaveTickNikkeiDow();
    EXPECT_EQ(getInt(kMain, QStringLiteral("TickNikkeiDow")), 0);
    RegInfo.EveningSessionMode = 0;
    SaveEveningSessionMode();
    EXPECT_EQ(getInt(kMain, QStringLiteral("EveningSessionMode")), 0);

    // The settings dialog's board capacity is written from its pending copy.
    PendingMaxDispBoardCount = 12;
    RegInfo.HomepageUpDate = 20240105;
    SaveSettings();
    EXPECT_EQ(getInt(kMain, QStringLiteral("MaxDispBoardCount")), 12);
    // The date is written only when HomepageStampChanged is set. Changing the field alone leaves
    // the store without it, as the first of the two saves shows.
    EXPECT_EQ(getInt(kMain, QStringLiteral("HomepageUpDate")), std::nullopt);
    RegInfo.HomepageStampChanged = 1;
    SaveSettings();
    EXPECT_EQ(getInt(kMain, QStringLiteral("HomepageUpDate")), 20240105);
    // Two full saves have run since SaveMessageNo and the number is unchanged.
    EXPECT_EQ(getInt(kMain, QStringLiteral("MessageNo")), 17);
}

TEST_F(Settings, StoredPasswordLeavesTheSettings)
{
    putText(kMain, "UserId", ScrambleCredentials(QStringLiteral("ABCDEFG:pass1234")));
    LoadSettings();
    EXPECT_EQ(RegInfo.UserId, "ABCDEFG:pass1234"); // this run still has it
    // The load itself rewrites the stored value, cutting it at the colon. The record keeps the
    // full text until the next load, which finds only the part before the colon.
    EXPECT_EQ(getText(kMain, QStringLiteral("UserId")), ScrambleCredentials(QStringLiteral("ABCDEFG")));
    LoadSettings();
    EXPECT_EQ(RegInfo.UserId, "ABCDEFG");

    putText(kMain, "UserId", ScrambleCredentials(QStringLiteral("12345678secret99")));
    LoadSettings();
    // With no colon in the text, the first eight characters are kept.
    EXPECT_EQ(getText(kMain, QStringLiteral("UserId")), ScrambleCredentials(QStringLiteral("12345678")));
    // The exit must not put the longer text from the record back into the store.
    SaveSettings(closing());
    EXPECT_EQ(getText(kMain, QStringLiteral("UserId")), ScrambleCredentials(QStringLiteral("12345678")));
}

TEST_F(Settings, ExtremeAndMistypedValuesEverywhere)
{
    // Every value a save writes (and the read-only ones) gets each kind of bad content in turn.
    LoadSettings();
    SaveSettings(closing());
    QStringList keys{kMain};
    for (const QString& sub : reg().subKeys(kMain))
        keys << kMain + u'\\' + sub;
    QList<QPair<QString, QString>> values;
    for (const QString& k : keys)
        for (const QString& name : reg().valueNames(k))
            values.append({k, name});
    for (const char* name :
         {"RankInterval", "Interval", "SocketTimeOut0", "debugmode", "QVVersion", "St_Address0", "UserId"})
        values.append({kMain, QLatin1String(name)});
    // Guards the loop below, which would pass without testing anything if the list came out empty
    // or far too short.
    ASSERT_GT(values.size(), 400);

    const QString longText(5000, QChar(u'字'));
    // Five kinds of content are run twice. Variants 0 to 4 also damage the stored version number,
    // while variants 5 to 9 put 300 back in its place.
    for (int variant = 0; variant < 10; ++variant) {
        Registry::Batch batch(reg());
        for (const auto& [k, name] : values) {
            switch (variant % 5) {
            case 0:
                // Read as signed numbers, the three patterns are the largest 32-bit value, the
                // smallest one and -1.
                reg().writeDword(k, name, 0x7FFFFFFFu);
                break;
            case 1:
                reg().writeDword(k, name, 0x80000000u);
                break;
            case 2:
                reg().writeDword(k, name, 0xFFFFFFFFu);
                break;
            case 3:
                // The length is passed explicitly because the data contains a zero byte, at which
                // a plain C string would end.
                reg().writeBinary(k, name, QByteArray("\xff\x00\x01", 3));
                break;
            case 4:
                reg().writeString(k, name, longText);
                break;
            }
        }
        // Has to follow the loop, since QVVersion is among the listed values and would be
        // overwritten again.
        if (variant >= 5) // the same as a store of an old version, with its migrations
            reg().writeDword(kMain, QStringLiteral("QVVersion"), 300);
        batch.commit();
        SCOPED_TRACE(variant);
        LoadSettings();
        // Ranges are checked and not exact values, because each content leads to a different
        // result, from a clamped number to the default.
        EXPECT_GE(RegInfo.RankInterval, 30);
        EXPECT_LE(RegInfo.MaxDispBoardCount, 30);
        EXPECT_TRUE(RegInfo.DispMenuNo >= 0 && RegInfo.DispMenuNo <= 7);
        EXPECT_GE(RegInfo.BoardWCAction, 0);
        // The variants with 5000 characters make this limit and the limit of five for the codes
        // matter.
        EXPECT_LE(RegInfo.UserId.size(), 16);
        for (const QString& code : RegInfo.HisCodeEx[HistChart])
            EXPECT_LE(code.size(), 5);
        for (int t = 0; t < kTableCount; ++t)
            for (int n = 0; n < kTableSlots; ++n)
                EXPECT_TRUE(RegInfo.DispPointNo[t][n] < kTableSlots || RegInfo.DispPointNo[t][n] == kEmptySlot);
        for (int32_t p : DetailItemPositions)
            EXPECT_TRUE(p >= 0 && p <= kDetailItemCount);
        EXPECT_LE(ServerHistoryCount, 9);
        // Saving must also cope with a record loaded from bad data. The next variant then
        // overwrites all listed values again, so what is written here does not soften it.
        SaveSettings(closing());
    }
}
