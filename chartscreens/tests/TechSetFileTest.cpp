/*
 * Checks the text format that stores a chart's indicator set: file names, four-character fields,
 * reading rules and fallbacks, and the catalogue of indicators. Entries built by a small helper
 * are written to a temporary folder, read back and compared field by field, while special cases
 * are fed in as ready-made lines or raw bytes. Entries carry the stored code, which in intraday
 * charts differs from the indicator id from 20 on. Each test that needs files has its own folder,
 * but the steps inside a test share it.
 */
#include "chartscreens/engine/TechSetFile.h"

#include "platform/text/Sjis.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv {
namespace {

// An empty field, written as "-" in the file. It is not the same as 0, which is written as a
// number.
constexpr int32_t EmptyField = kEmptyValue;

// Takes five parameters and five colours counted from 0 and puts them in slots 1 to 5, where the
// entry keeps them. Slot 0 stays at its default.
TTechEntry entry(int code, int pane, int scale, std::array<int32_t, 5> p, std::array<int32_t, 5> c)
{
    TTechEntry e;
    e.TechCode = code;
    e.Pane = pane;
    e.ScaleFlag = scale;
    for (int k = 0; k < 5; ++k) {
        e.Params[size_t(k + 1)] = p[size_t(k)];
        e.Colors[size_t(k + 1)] = c[size_t(k)];
    }
    return e;
}

// Leaves slot 0 out of the comparison, since the file has no column for it.
bool same(const TTechEntry& a, const TTechEntry& b)
{
    if (a.TechCode != b.TechCode || a.Pane != b.Pane || a.ScaleFlag != b.ScaleFlag)
        return false;
    for (int k = 1; k <= 5; ++k)
        if (a.Params[size_t(k)] != b.Params[size_t(k)] || a.Colors[size_t(k)] != b.Colors[size_t(k)])
            return false;
    return true;
}

// Gives no bytes when the file can't be opened, so a missing file looks like an empty one.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT leaves only this helper, not the calling test. The file is closed on return, so a
// reader sees all the bytes.
void writeBytes(const QString& path, const QByteArray& b)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

TEST(TechSetFile, NamesByModeAndNumber)
{
    EXPECT_EQ(TechSetFileName(2, 3), QStringLiteral("QVTECH03.DAY"));
    EXPECT_EQ(TechSetFileName(0, 10), QStringLiteral("QVTECH10.TIC"));
    EXPECT_EQ(TechSetFileName(1, 1), QStringLiteral("QVTECH01.TFC"));
    EXPECT_EQ(TechSetFileName(3, 0), QStringLiteral("QVTECH00.WEK"));
    EXPECT_EQ(TechSetFileName(4, 5), QStringLiteral("QVTECH05.MON"));
}

TEST(TechSetFile, IdsOfStoredCodesSkipTheMarginLineInIntradayCharts)
{
    // Intraday sets have no id 20, so stored codes from 20 on stand for the id one higher: 20
    // gives 21 and 53 gives 54. Code 18 lies below the gap and stays, and day charts don't shift
    // at all.
    EXPECT_EQ(IndicatorId(53, 0), 54);
    EXPECT_EQ(IndicatorId(20, 1), 21);
    EXPECT_EQ(IndicatorId(18, 0), 18);
    EXPECT_EQ(IndicatorId(53, 2), 53);
}

// The value is in hundredths: -1250 becomes -12 and 50, the sign standing on the whole part. With
// a whole part of 0 the sign moves to the second column, so -50 becomes 0 and -50. A remainder of
// 0 is written as empty, and a whole part too long for four characters is cut: 999999 becomes
// 9999.
TEST(TechSetFile, FixedPointFieldsSplitOverTwoColumns)
{
    struct Case {
        int id;
        int32_t v;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {54, -1250, " -12", "  50"},      {18, -250, "  -2", "  50"},     {54, -50, "   0", " -50"},
        {18, 300, "   3", "   -"},        {18, 250, "   2", "  50"},      {18, 5, "   0", "   5"},
        {54, EmptyField, "   -", "   -"}, {18, 99999999, "9999", "  99"}, {54, -99999999, "-999", "  99"},
    };
    for (const Case& c : cases) {
        std::array<int32_t, 6> p{};
        p.fill(EmptyField);
        const int param = c.id == 18 ? 1 : 2;
        p[size_t(param)] = c.v;
        // Id 18 keeps its value in parameter 1 and spreads it over columns 1 and 4; id 54 uses
        // parameter 2 and columns 2 and 3.
        const int f1 = c.id == 18 ? 1 : 2, f2 = c.id == 18 ? 4 : 3;
        EXPECT_EQ(FormatTechParamField(c.id, f1, p), QString::fromLatin1(c.first)) << c.id << " " << c.v;
        EXPECT_EQ(FormatTechParamField(c.id, f2, p), QString::fromLatin1(c.second)) << c.id << " " << c.v;
    }
}

TEST(TechSetFile, LinesAreFiftyTwoCharactersOfFourCharacterFields)
{
    const QStringList lines = TechSetLines(2, QStringLiteral("移動平均セット"),
                                           {entry(3, 1, 0, {5, 25, EmptyField, 75, -3}, {1, 2, EmptyField, 0, 26})});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("移動平均セット"));
    // Thirteen fields of four characters make 52: code, pane, scale, five parameters, five
    // colours.
    EXPECT_EQ(lines[1], QStringLiteral("   3   1   0   5  25   -  75  -3   1   2   -   0  26"));
}

TEST(TechSetFile, WrittenEntriesReadBackUnchanged)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    struct Case {
        int mode;
        std::vector<TTechEntry> entries;
    };
    // The parameter whose column takes the hundredths is left empty here: the fourth for id 18,
    // the third for id 54. Scales keep to 0 and 1, since reading changes other values.
    const Case cases[] = {
        // Fixed-point values of ids 18 and 54, negative and empty.
        {2,
         {entry(18, 1, 0, {-250, 26, 1, EmptyField, EmptyField}, {5, 2, 1, 3, 4}),
          entry(54, 2, 1, {9, -1250, EmptyField, EmptyField, 7},
                {EmptyField, EmptyField, EmptyField, EmptyField, EmptyField}),
          entry(54, 2, 0, {9, -50, EmptyField, 0, 0}, {1, 1, 1, 1, 1}),
          entry(18, 1, 0, {EmptyField, 3, 1, EmptyField, EmptyField}, {6, 6, 6, 6, 6}),
          entry(18, 1, 0, {300, 3, 1, EmptyField, EmptyField}, {15, 26, 0, 1, 2})}},
        // Tick sets store ids from 21 on one lower: code 53 is id 54.
        {0,
         {entry(53, 2, 0, {12, 250, EmptyField, EmptyField, EmptyField}, {EmptyField, 1, 2, 3, 4}),
          entry(20, 2, 1, {9, 1, 3, EmptyField, EmptyField}, {1, 2, 3, 4, 5}),
          entry(18, 1, 0, {-5, 10, 0, EmptyField, EmptyField}, {1, 2, 3, 4, 5}),
          entry(33, 2, 0, {-7, -999, 9999, 0, EmptyField}, {EmptyField, EmptyField, EmptyField, EmptyField, 1})}},
        {1, {entry(21, 2, 0, {1, 2, 0, 4, 5}, {1, 2, 3, 4, 5})}},
    };
    for (const Case& c : cases) {
        // Set number 4 is used throughout; the chart mode changes the extension, so the cases
        // don't overwrite each other.
        ASSERT_TRUE(WriteTechSet(folder, c.mode, 4, QStringLiteral("テスト"), c.entries));
        EXPECT_EQ(ReadTechSetTitle(folder, c.mode, 4), QStringLiteral("テスト"));
        const std::vector<TTechEntry> back = ReadTechSet(folder, c.mode, 4);
        ASSERT_EQ(back.size(), c.entries.size()) << c.mode;
        for (size_t k = 0; k < back.size(); ++k)
            EXPECT_TRUE(same(back[k], c.entries[k])) << "mode " << c.mode << " entry " << k;
    }
    // The file is CP932 with CR LF line ends.
    const QByteArray bytes = fileBytes(folder + TechSetFileName(1, 4));
    EXPECT_TRUE(bytes.startsWith(toSjis(u"テスト") + "\r\n"));
    // Title, line end, one entry of 52 characters, line end: 6 + 2 + 52 + 2 = 62 bytes, as each
    // kana takes two.
    EXPECT_EQ(bytes.size(), toSjis(u"テスト").size() + 2 + 52 + 2);
}

TEST(TechSetFile, MissingTitleOnlyAndDamagedFiles)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // Missing: the default two entries (price chart, volume) with the mode's colours.
    auto day = ReadTechSet(folder, 2, 1);
    ASSERT_EQ(day.size(), 2u);
    EXPECT_TRUE(
        same(day[0], entry(1, 1, 0, {EmptyField, EmptyField, EmptyField, EmptyField, EmptyField}, {5, 2, 1, 5, 2})));
    EXPECT_TRUE(same(day[1], entry(2, 2, 0, {EmptyField, EmptyField, EmptyField, EmptyField, EmptyField},
                                   {1, EmptyField, EmptyField, EmptyField, EmptyField})));
    auto tick = ReadTechSet(folder, 0, 1);
    ASSERT_EQ(tick.size(), 2u);
    // In tick charts the default volume has two colours, 4 and 5; in day charts it has one.
    EXPECT_TRUE(same(tick[1], entry(2, 2, 0, {EmptyField, EmptyField, EmptyField, EmptyField, EmptyField},
                                    {4, 5, EmptyField, EmptyField, EmptyField})));
    EXPECT_EQ(ReadTechSetTitle(folder, 2, 1), QString());
    // Set 0 is the default set.
    EXPECT_EQ(ReadTechSet(folder, 2, 0).size(), 2u);

    // Title only: an empty list.
    writeBytes(folder + TechSetFileName(2, 2), "only a title\r\n");
    // A set without entries is valid and must not be replaced by the default two.
    EXPECT_TRUE(ReadTechSet(folder, 2, 2).empty());

    // Damaged files give the default set and stay as they were.
    const QByteArray damaged[] = {
        QByteArray("t\r\n   3   1   0\r\n"),                                         // short line
        QByteArray("t\r\n   3   1   0   5  25   -  75  -3   1   2   -   0  2x\r\n"), // not a number
        QByteArray("t\r\n\x01\x02\x03\xff\xfe garbage that is not a set file at all!!!!!\r\n"),
        QByteArray("t\r\n   -   1   0   5  25   -  75  -3   1   2   -   0  26\r\n"), // empty code
    };
    // Each text holds a single entry line, so a size of 2 can only come from the default set.
    // Comparing the bytes shows that reading doesn't rewrite the file.
    for (const QByteArray& b : damaged) {
        writeBytes(folder + TechSetFileName(3, 3), b);
        EXPECT_EQ(ReadTechSet(folder, 3, 3).size(), 2u) << b.constData();
        EXPECT_EQ(fileBytes(folder + TechSetFileName(3, 3)), b);
    }
}

TEST(TechSetFile, ReadingRulesOfOlderAndSparseEntries)
{
    const QString title = QStringLiteral("t");
    // An empty result gives a default entry instead of reading past the end.
    auto read = [&](int mode, const QString& line) {
        std::vector<TTechEntry> e;
        EXPECT_TRUE(ParseTechSetLines(mode, {title, line}, e));
        return e.empty() ? TTechEntry{} : e[0];
    };
    // Scale 2 of an older layout for id 21: scale 0 and parameter 3 = 1.
    TTechEntry e = read(2, QStringLiteral("  21   1   2   9  26   -   -   -   1   2   3   4   5"));
    EXPECT_EQ(e.ScaleFlag, 0);
    EXPECT_EQ(e.Params[3], 1);
    // Other scale values become 1.
    EXPECT_EQ(read(2, QStringLiteral("   3   1   7   5   -   -   -   -   1   -   -   -   -")).ScaleFlag, 1);
    // Stored code 1: empty colours from 5, 2, 1, 5, 2.
    e = read(2, QStringLiteral("   1   1   0   -   -   -   -   -   -   3   -   -   -"));
    // Only the gaps are filled: colour 2 keeps the 3 from the line.
    EXPECT_EQ(e.Colors, (std::array<int32_t, 6>{0, 5, 3, 1, 5, 2}));
    // Id 12: parameter 5 to 1, colours 4 and 5 defaulted, parameter 4 outside 0-3 to 2.
    e = read(2, QStringLiteral("  12   1   0   9   -   -   7   5   1   2   3   -   -"));
    EXPECT_EQ(e.Params[5], 1);
    EXPECT_EQ(e.Params[4], 2);
    EXPECT_EQ(e.Colors[4], 5);
    EXPECT_EQ(e.Colors[5], 2);
    // Ids 7, 8, 42 defaults of empty parameters.
    EXPECT_EQ(read(2, QStringLiteral("   7   1   0   9   -   -   -   -   1   -   -   -   -")).Params[2], 3);
    // Parameter 2 is given here, and parameter 3 alone takes a default.
    EXPECT_EQ(read(2, QStringLiteral("   8   1   0   9   2   -   -   -   1   -   -   -   -")).Params[3], 3);
    // In a tick set stored code 41 is id 42.
    EXPECT_EQ(read(0, QStringLiteral("  41   1   0   9   -   -   -   -   1   -   -   -   -")).Params[2], 1);
    // A code outside the catalogue is kept.
    EXPECT_EQ(read(2, QStringLiteral("  77   1   0   9   -   -   -   -   1   -   -   -   -")).TechCode, 77);
}

TEST(TechSetFile, AtMostNinetyNineEntries)
{
    QStringList lines{QStringLiteral("many")};
    for (int k = 0; k < 120; ++k)
        lines << QStringLiteral("   3   1   0   5   -   -   -   -   1   -   -   -   -");
    std::vector<TTechEntry> e;
    // Lines beyond the limit are dropped; the set is not rejected for them.
    ASSERT_TRUE(ParseTechSetLines(2, lines, e));
    EXPECT_EQ(e.size(), 99u);
}

TEST(TechSetFile, CatalogueSkipsTheMarginLineForIntradayCharts)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QStringList lines;
    for (int k = 1; k <= 22; ++k) {
        QString name = k == 20 ? QStringLiteral("信  用  残") : QStringLiteral("IND%1").arg(k, 2, 10, QLatin1Char('0'));
        // The name is padded to 10 Shift-JIS bytes, not characters, so that the columns after it
        // line up when kanji take two bytes each.
        QString line = sjisPadRight(name, 10) + QStringLiteral("   2   2");
        // One group of five parameters per chart mode, the first being the line's own number,
        // which lets the checks below tell lines apart.
        for (int m = 0; m < 5; ++m)
            line += QStringLiteral("%1   -   1   2   3").arg(k, 4);
        line += QStringLiteral(" 12-45");
        lines << line;
    }
    QFile f(folder + QStringLiteral("QVTECH.DAT"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const QString& l : lines)
        f.write(toSjis(l) + "\r\n");
    // Writes out what is still buffered before the loader opens the file by its path.
    f.close();
    std::vector<TTechCatalogEntry> day, tick;
    ASSERT_TRUE(LoadTechCatalog(folder, 2, day));
    ASSERT_TRUE(LoadTechCatalog(folder, 0, tick));
    ASSERT_EQ(day.size(), 22u);
    ASSERT_EQ(tick.size(), 21u);
    EXPECT_EQ(tick[19].Name.trimmed(), QStringLiteral("IND21"));
    EXPECT_EQ(day[0].Pane, 2);
    EXPECT_EQ(day[0].Scale, 0);
    EXPECT_EQ(day[0].Params[2][1], EmptyField);
    // The line's tail has one character per colour after a space, and "-" is an empty one.
    EXPECT_EQ(day[0].Colors, (std::array<int32_t, 5>{1, 2, EmptyField, 4, 5}));
    // Line 18 gives id 18's value in whole units.
    EXPECT_EQ(day[17].Params[2][0], 1800);
    EXPECT_EQ(day[16].Params[2][0], 17);
    EXPECT_EQ(tick[17].Params[0][0], 1800);
    EXPECT_EQ(tick[18].Params[0][0], 19);
    std::vector<TTechCatalogEntry> none;
    // A missing catalogue is a failure, unlike a missing set, which gives defaults.
    EXPECT_FALSE(LoadTechCatalog(folder + QStringLiteral("missing/"), 2, none));
}

} // namespace
} // namespace qv
