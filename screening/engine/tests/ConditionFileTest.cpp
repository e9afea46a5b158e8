// The condition file byte by byte, its read repairs, numbering, the vocabularies, the criterion
// table and the tolerant comparisons.
#include "screening/engine/ConditionFile.h"
#include "screening/engine/tests/ScreenTestSupport.h"

#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace qv;
using namespace qv::scr;

namespace {

// The six-byte real for 999999999999. The first byte is the exponent, 0xA8 - 129 = 39; the other
// five are the mantissa, low byte first. The top bit of the last byte is the sign and hides a
// leading 1, so 0x68D4A50FFF stands for 0xE8D4A50FFF, which is 999999999999.
const QByteArray kNc = QByteArray::fromHex("a8ff0fa5d468");

// A row block written from the layout: id, criterion, five period words, ten words, two bounds,
// the group, five 0xFF.
QByteArray rowBlock(int ind, int crit, std::array<uint16_t, 15> words, double lo, double hi, int group)
{
    // The parts add up to 1 + 1 + 30 + 12 + 1 + 5 = 50 bytes. The last five are filler outside the
    // 45 bytes that a row serialises itself.
    QByteArray b;
    b.append(char(ind));
    b.append(char(crit));
    for (uint16_t w : words)
        le::append(b, w);
    const Real48Bytes l = *doubleToReal48(lo), h = *doubleToReal48(hi);
    b.append(reinterpret_cast<const char*>(l.data()), 6);
    b.append(reinterpret_cast<const char*>(h.data()), 6);
    b.append(char(group));
    b.append(QByteArray(5, char(0xFF)));
    return b;
}

// This block is 50 bytes as well, but only if title32 is exactly 32 bytes long: the length is not
// checked, and another one would shift the row count.
QByteArray headBlock(int kind, const QByteArray& title32, int rows)
{
    QByteArray b;
    b.append(char(kind));
    b.append(title32);
    b.append(char(9));
    b.append(char(rows));
    b.append(QByteArray(15, char(0xFF)));
    return b;
}

struct ConditionFolder {
    QTemporaryDir dir;
    RecordingSink sink;
    TScreenData data{dir.path() + u'/', &sink};
    QString path(const QString& name) const { return dir.path() + u'/' + name; }
};

} // namespace

TEST(ConditionFile, WrittenByteExactAndReadBack)
{
    ConditionFolder f;
    TConditionRecord r;
    r.BarKind = 2;
    r.setTitle(QStringLiteral("ゴールデンクロス"));
    r.RowCount = 2;
    TConditionRow& a = r.Rows[0];
    a.IndicatorId = 9;
    a.CriterionId = 6;
    a.Period1 = 1;
    a.Period2 = 0;
    a.Period3 = 0;
    a.Period4 = 0;
    a.EvalPeriod = 1;
    a.BarCount = {5, 25, 65535, 65535, 65535, 65535, 65535, 65535};
    a.Mode1 = 4;
    a.Mode2 = 4;
    a.setLower(-999999999999.0);
    a.setUpper(999999999999.0);
    a.FuzzyGroup = 1;
    TConditionRow& b = r.Rows[1];
    b.IndicatorId = 27;
    b.CriterionId = 1;
    b.Period1 = 1;
    b.EvalPeriod = 1;
    b.BarCount[0] = 14;
    b.setLower(20.5);
    b.setUpper(80);
    ASSERT_TRUE(WriteConditionFile(f.data, r, 7));

    // Padding goes by the length in Shift-JIS bytes, not by characters: eight full-width
    // characters take 16 bytes, so 16 spaces follow, and title() hands them back too.
    QByteArray title = toSjis(QStringLiteral("ゴールデンクロス"));
    title += QByteArray(32 - title.size(), ' ');
    QByteArray want = headBlock(2, title, 2);
    want += rowBlock(9, 6, {1, 0, 0, 0, 1, 5, 25, 65535, 65535, 65535, 65535, 65535, 65535, 4, 4}, -999999999999.0,
                     999999999999.0, 1);
    want +=
        rowBlock(27, 1, {1, 65535, 65535, 65535, 1, 14, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535},
                 20.5, 80, 255);
    const QByteArray got = readBytes(f.path(QStringLiteral("QVSEL007.JKN")));
    EXPECT_EQ(got.toHex(), want.toHex());
    // Fixed bytes check the real format apart from doubleToReal48, which rowBlock relies on. The
    // first row starts at 50, and its upper bound comes after 2 + 30 + 6 = 38 bytes.
    EXPECT_EQ(got.mid(50 + 38, 6), QByteArray::fromHex("a8ff0fa5d468")); // 999999999999

    TConditionRecord back;
    ASSERT_TRUE(ReadConditionFile(f.data, back, 7));
    EXPECT_EQ(back, r);
    EXPECT_EQ(back.title(), QStringLiteral("ゴールデンクロス                "));
    EXPECT_TRUE(f.sink.boxes.isEmpty());

    TConditionRecord head;
    ASSERT_TRUE(ReadConditionHeader(f.data, 7, head));
    EXPECT_EQ(head.RowCount, 2);
    EXPECT_EQ(head.BarKind, 2);
}

// Wrong values are repaired in the record only, while a wrong size or row count refuses the file
// with one box. Bar kinds 0 and 8 fall back to 1. A Mode2 of 0 takes over Mode1, here 3, for pairs
// 10/7 and 9/9, but 9/1 keeps its 0.
TEST(ConditionFile, ReadRepairsAndRefusals)
{
    const std::array<uint16_t, 15> w = {1, 0, 0, 0, 1, 5, 25, 0, 0, 0, 0, 0, 0, 3, 0};
    struct Case {
        const char* name;
        QByteArray bytes;
        bool ok;
        QString message; // line 1 after the path
        int kind;        // expected bar kind
        int rows;
        int mode2; // of row 1
    };
    QByteArray t32(32, ' ');
    // Word 14 of a row is Mode2; word 13 before it is Mode1.
    auto w2 = [&](uint16_t mode2) {
        auto x = w;
        x[14] = mode2;
        return x;
    };
    // The file with 21 rows is complete, so its refusal rests on the count in the header alone.
    // The short body promises two rows and brings one.
    const Case cases[] = {
        {"header only", headBlock(1, t32, 0), true, {}, 1, 0, -1},
        {"bar kind 0", headBlock(0, t32, 0), true, {}, 1, 0, -1},
        {"bar kind 8", headBlock(8, t32, 0), true, {}, 1, 0, -1},
        {"bar kind 7 kept", headBlock(7, t32, 0), true, {}, 7, 0, -1},
        {"deviation cross takes mode 1", headBlock(1, t32, 1) + rowBlock(10, 7, w, 0, 1, 255), true, {}, 1, 1, 3},
        {"average gap takes mode 1", headBlock(1, t32, 1) + rowBlock(9, 9, w, 0, 1, 255), true, {}, 1, 1, 3},
        {"average value keeps 0", headBlock(1, t32, 1) + rowBlock(9, 1, w, 0, 1, 255), true, {}, 1, 1, 0},
        {"dmi mode 5 becomes 2", headBlock(1, t32, 1) + rowBlock(22, 1, w2(5), 0, 1, 255), true, {}, 1, 1, 2},
        {"dmi mode 1 kept", headBlock(1, t32, 1) + rowBlock(23, 1, w2(1), 0, 1, 255), true, {}, 1, 1, 1},
        {"short header", headBlock(1, t32, 0).left(49), false, QStringLiteral("の読み込みに失敗しました(Header)"), 0, 0,
         -1},
        {"short body", headBlock(1, t32, 2) + rowBlock(9, 1, w, 0, 1, 255), false,
         QStringLiteral("の読み込みに失敗しました(Body)"), 0, 0, -1},
        {"21 rows refused", headBlock(1, t32, 21) + QByteArray(21 * 50, char(0xFF)), false,
         QStringLiteral("の読み込みに失敗しました(Header)"), 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConditionFolder f;
        const QString path = f.path(QStringLiteral("QVSEL012.JKN"));
        writeBytes(path, c.bytes);
        TConditionRecord r;
        // Stale rows are planted so that the loop at the end can show that a read clears the rows
        // past the count.
        r.RowCount = 5;
        for (int k = 0; k < 5; ++k)
            r.Rows[size_t(k)].IndicatorId = 1;
        EXPECT_EQ(ReadConditionFile(f.data, r, 12), c.ok);
        EXPECT_EQ(readBytes(path), c.bytes); // never rewritten
        if (!c.ok) {
            ASSERT_EQ(f.sink.boxes.size(), 1);
            EXPECT_EQ(f.sink.boxes[0].title, QStringLiteral("ＩＯエラー"));
            EXPECT_EQ(f.sink.boxes[0].line1, path + c.message);
            EXPECT_EQ(f.sink.boxes[0].icon, 3);
            continue;
        }
        EXPECT_TRUE(f.sink.boxes.isEmpty());
        EXPECT_EQ(r.BarKind, c.kind);
        EXPECT_EQ(r.RowCount, c.rows);
        if (c.mode2 >= 0) {
            EXPECT_EQ(r.Rows[0].Mode2, c.mode2);
        }
        for (int k = c.rows; k < kConditionRows; ++k)
            EXPECT_EQ(r.Rows[size_t(k)], TConditionRow{}) << k;
    }
}

// A missing file is a quiet false for the full read but brings up a box for the header read.
TEST(ConditionFile, EmptyRowLayoutAndMissingFile)
{
    // Id, criterion and fifteen words give the 32 bytes of 0xFF. Both bounds of an empty row hold
    // plus 999999999999, the lower one included.
    QByteArray b(45, 0);
    TConditionRow{}.serialise(b.data());
    EXPECT_EQ(b.toHex(), (QByteArray(32, char(0xFF)) + kNc + kNc + QByteArray(1, char(0xFF))).toHex());
    ConditionFolder f;
    TConditionRecord r;
    EXPECT_FALSE(ReadConditionFile(f.data, r, 3));
    EXPECT_TRUE(f.sink.boxes.isEmpty());
    EXPECT_FALSE(ReadConditionHeader(f.data, 3, r));
    ASSERT_EQ(f.sink.boxes.size(), 1);
    EXPECT_EQ(f.sink.boxes[0].line1,
              f.path(QStringLiteral("QVSEL003.JKN")) + QStringLiteral("のオープンに失敗しました"));
}

// A free number is kept, and a taken one gives way to the lowest free number from 1 up: with only
// 5 free, 17 becomes 5. With 1 to 999 all taken the result is 1000, so callers must be ready for a
// number past 999.
TEST(ConditionFile, NumberingDeletingAndFailedWrite)
{
    ConditionFolder f;
    int n = 2;
    FindFreeConditionNumber(f.data, n);
    EXPECT_EQ(n, 2);
    writeBytes(f.path(QStringLiteral("QVSEL002.JKN")), headBlock(1, QByteArray(32, ' '), 0));
    FindFreeConditionNumber(f.data, n);
    EXPECT_EQ(n, 1);
    for (int k = 1; k <= 999; ++k)
        writeBytes(f.path(ConditionFileName(k)), QByteArray(50, 0));
    n = 5;
    FindFreeConditionNumber(f.data, n);
    EXPECT_EQ(n, 1000);
    DeleteNumberedFile(f.data, 5, 1);
    n = 17;
    FindFreeConditionNumber(f.data, n);
    EXPECT_EQ(n, 5);
    writeBytes(f.path(QStringLiteral("QVRSL005.RSL")), "x");
    writeBytes(f.path(QStringLiteral("QVREG005.COD")), "x");
    // Kind 4 must leave the result file alone; kinds 2 and 3 between them remove the two files
    // just written.
    DeleteNumberedFile(f.data, 5, 4);
    EXPECT_TRUE(QFile::exists(f.path(QStringLiteral("QVRSL005.RSL"))));
    DeleteNumberedFile(f.data, 5, 2);
    DeleteNumberedFile(f.data, 5, 3);
    EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("QVRSL005.RSL"))));
    EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("QVREG005.COD"))));

    // A write that cannot complete leaves the old file whole.
    TConditionRecord r;
    r.RowCount = 0;
    QFile::remove(f.path(QStringLiteral("QVSEL900.JKN")));
    // A directory under the target's name makes the write fail, as no file can take its place, and
    // it must still be there afterwards.
    ASSERT_TRUE(QDir(f.dir.path()).mkdir(QStringLiteral("QVSEL900.JKN")));
    EXPECT_FALSE(WriteConditionFile(f.data, r, 900));
    EXPECT_TRUE(QFileInfo(f.path(QStringLiteral("QVSEL900.JKN"))).isDir());
}

// Values count as equal when they differ by less than 0.00001, and FloatGE and FloatLE accept
// equality in that sense, so 0.999995 passes both against 1.0. A difference of 0.00001 is already
// too much.
TEST(ConditionFile, ToleranceComparisons)
{
    struct Case {
        double a, b;
        bool eq, ge, le;
    };
    const Case cases[] = {
        {1.000005, 1.0, true, true, true},  {1.00001, 1.0, false, true, false}, {0.999995, 1.0, true, true, true},
        {0.99998, 1.0, false, false, true}, {-3.0, -3.0, true, true, true},     {0.0, 0.0000099, true, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatEq(c.a, c.b), c.eq) << c.a;
        EXPECT_EQ(FloatGE(c.a, c.b), c.ge) << c.a;
        EXPECT_EQ(FloatLE(c.a, c.b), c.le) << c.a;
    }
    EXPECT_TRUE(FloatIsZero(0.000009));
    EXPECT_FALSE(FloatIsZero(-0.00001));
}

// Entries are looked up by their printed number, not by position: 239 is found in a table of 86,
// and 48 gives an empty string. An entry is a three-character number, a space and a 12-byte name,
// 16 bytes in Shift-JIS; IndicatorName returns the name alone.
TEST(ConditionFile, VocabulariesAndCriterionTable)
{
    ASSERT_EQ(IndicatorNameTable().size(), 86);
    ASSERT_EQ(CriterionNameTable().size(), 67);
    for (const QString& e : IndicatorNameTable() + CriterionNameTable())
        EXPECT_EQ(sjisLength(e), 16) << e.toStdString();
    EXPECT_EQ(IndicatorNameEntry(1), QStringLiteral(" 01 株価（終値）"));
    EXPECT_EQ(IndicatorNameEntry(21), QStringLiteral(" 21 DMI　＋ＤＩ "));
    EXPECT_EQ(IndicatorNameEntry(239), QStringLiteral("239 浮動平回転率"));
    EXPECT_EQ(CriterionNameEntry(207), QStringLiteral("207 陰転   　　 "));
    EXPECT_EQ(IndicatorName(5), QStringLiteral("出　来　高　"));
    EXPECT_TRUE(IndicatorNameEntry(48).isEmpty());

    struct Pair {
        int ind, crit;
        bool offered;
        int eval, range;
    };
    // Whether a criterion is offered depends on the pair: 32 goes with indicator 2 but not with 1.
    // The pairs listed as not offered still have a spec, with evaluation period 1 and bound range
    // 0.
    const Pair pairs[] = {
        {1, 1, true, 1, 4},      {1, 32, false, 1, 0},    {2, 32, true, 1, 5},    {5, 1, true, 1, 25},
        {30, 10, true, 1, 0},    {30, 1, false, 1, 0},    {44, 41, true, 0, 0},   {15, 29, true, 2, 6},
        {9, 14, true, 3, 6},     {11, 17, true, 3, 17},   {47, 28, true, 2, 28},  {201, 201, true, 1, 26},
        {230, 201, true, 0, 15}, {230, 202, false, 1, 0}, {236, 212, true, 3, 2}, {222, 201, true, 0, 29},
        {237, 201, true, 1, 4},  {204, 215, true, 2, 5},
    };
    for (const Pair& p : pairs) {
        const TCriterionSpec* s = CriterionSpec(p.ind, p.crit);
        ASSERT_NE(s, nullptr) << p.ind << "/" << p.crit;
        EXPECT_EQ(s->offered(), p.offered) << p.ind << "/" << p.crit;
        EXPECT_EQ(s->evalPeriodField(), p.eval) << p.ind << "/" << p.crit;
        EXPECT_EQ(s->boundRange(), p.range) << p.ind << "/" << p.crit;
    }
    // A null pointer, unlike a spec that is not offered, means the pair does not exist: these mix
    // the low numbers with the 201 series, or use 48, which has no name.
    EXPECT_EQ(CriterionSpec(1, 201), nullptr);
    EXPECT_EQ(CriterionSpec(201, 1), nullptr);
    EXPECT_EQ(CriterionSpec(48, 1), nullptr);

    // Limits are the 6-byte reals the editor writes for the named values.
    EXPECT_EQ(BoundRangeTable(4).Highest, real48ToDouble(*doubleToReal48(999999999.99)));
    // A six-byte real has 40 mantissa bits, and 30 of them go to the integer part here, so .99 is
    // rounded to a step of 1/1024. The expected value has to go through the same conversion; the
    // whole-number limits below fit exactly.
    EXPECT_EQ(BoundRangeTable(5).Lowest, -real48ToDouble(*doubleToReal48(999999999.99)));
    EXPECT_EQ(BoundRangeTable(14).Lowest, 19800101.0);
    EXPECT_EQ(BoundRangeTable(29).Highest, 1000.0);
    EXPECT_EQ(BoundRangeTable(0).Lowest, -999999999999.0);
}
