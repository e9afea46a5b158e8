/*
 * Loads, saves, numbers and deletes the screening condition files, and supplies the tables that
 * describe what a condition row may hold. A file is one header block followed by one block of the
 * same size per row; parse and serialise convert a row, and the read functions report damage
 * through the data object's sink. The name tables and the criterion specs are built once, on first
 * use, from the constant lists here. The specs combine period, bar-count and mode defaults with an
 * offered mark and a bound-range index, which leads into BoundRangeTable.
 */
#include "screening/engine/ConditionFile.h"

#include "screening/engine/ScreenIndicators.h"

#include "platform/files/CheckedWriter.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"

#include <QFile>

#include <cstring>
#include <vector>

namespace qv::scr {

// Goes to the six-byte form and back, so a value held in memory equals the one that a file would
// return.
double Real48Nearest(double v) { return real48ToDouble(ToReal48(v)); }

Real48Bytes ToReal48(double v)
{
    const auto r = doubleToReal48(v);
    // A value that has no six-byte form becomes six zero bytes, which read back as 0.
    return r ? *r : Real48Bytes{};
}

// Takes a row from fixed offsets, words in little-endian order; p must hold at least 45 bytes. The
// eight bar counts fill bytes 12 to 27, so k = 3 is read at 18. Nothing is range-checked here:
// ReadConditionFile corrects the modes afterwards.
TConditionRow TConditionRow::parse(const char* p)
{
    TConditionRow r;
    r.IndicatorId = uint8_t(p[0]);
    r.CriterionId = uint8_t(p[1]);
    r.Period1 = le::u16(p, 2);
    r.Period2 = le::u16(p, 4);
    r.Period3 = le::u16(p, 6);
    r.Period4 = le::u16(p, 8);
    r.EvalPeriod = le::u16(p, 10);
    for (int k = 0; k < 8; ++k)
        r.BarCount[size_t(k)] = le::u16(p, size_t(12 + 2 * k));
    r.Mode1 = le::u16(p, 28);
    r.Mode2 = le::u16(p, 30);
    // The bounds stay in their raw six bytes, so reading and saving a row does not round them.
    std::memcpy(r.LowerBound.data(), p + 32, 6);
    std::memcpy(r.UpperBound.data(), p + 38, 6);
    r.FuzzyGroup = uint8_t(p[44]);
    return r;
}

// Mirror of parse: an offset changed in one must change in the other, or existing files are
// misread. Only bytes 0 to 44 are written; whatever the caller put behind them stays.
void TConditionRow::serialise(char* p) const
{
    p[0] = char(IndicatorId);
    p[1] = char(CriterionId);
    le::put(p, 2, Period1);
    le::put(p, 4, Period2);
    le::put(p, 6, Period3);
    le::put(p, 8, Period4);
    le::put(p, 10, EvalPeriod);
    for (int k = 0; k < 8; ++k)
        le::put(p, size_t(12 + 2 * k), BarCount[size_t(k)]);
    le::put(p, 28, Mode1);
    le::put(p, 30, Mode2);
    std::memcpy(p + 32, LowerBound.data(), 6);
    std::memcpy(p + 38, UpperBound.data(), 6);
    p[44] = char(FuzzyGroup);
}

QString TConditionRecord::title() const { return fromSjis(Title.data(), qsizetype(Title.size())); }

void TConditionRecord::setTitle(const QString& title)
{
    const QByteArray b = toSjis(sjisCut(title, 32));
    // Filled with spaces first, so a shorter title leaves nothing of the old one: 10 bytes of text
    // are followed by 22 spaces.
    Title.fill(' ');
    std::memcpy(Title.data(), b.constData(), size_t(std::min<qsizetype>(b.size(), 32)));
}

// Number 7 gives QVSEL007.JKN. WriteConditionFile and DeleteNumberedFile build the same name
// themselves, so a change of pattern has to reach them too.
QString ConditionFileName(int number) { return QStringLiteral("QVSEL%1.JKN").arg(number, 3, 10, QLatin1Char('0')); }

namespace {

// Without a sink no message appears, and the caller's return value is the only sign of the
// failure.
void ioBox(TScreenData& data, const QString& line)
{
    if (data.sink())
        data.sink()->ShowInfoMessage(QStringLiteral("ＩＯエラー"), line, {}, {}, 3, true);
}

// Copies the header values as they stand and leaves the rows alone. The row count at byte 34 is
// not checked here, so it must be checked before it is used as a limit for Rows.
void copyHead(const char* p, TConditionRecord& r)
{
    r.BarKind = uint8_t(p[0]);
    std::memcpy(r.Title.data(), p + 1, 32);
    r.FormatMark = uint8_t(p[33]);
    r.RowCount = uint8_t(p[34]);
}

} // namespace

// Reads the first block only. Bar kind and row count come back uncorrected, unlike in
// ReadConditionFile, and on failure the caller's header is left unchanged.
bool ReadConditionHeader(TScreenData& data, int number, TConditionRecord& header)
{
    const QString path = data.path(ConditionFileName(number));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ioBox(data, path + QStringLiteral("のオープンに失敗しました"));
        return false;
    }
    const QByteArray b = f.read(kConditionBlockSize);
    if (b.size() != kConditionBlockSize) {
        ioBox(data, path + QStringLiteral("の読み込みに失敗しました(Header)"));
        return false;
    }
    copyHead(b.constData(), header);
    return true;
}

// Loads a whole condition. A file that cannot be opened gives false without a message, while a
// short header or row also shows one. After a failure in the body the record already holds the new
// header and the rows read so far, so it must not be used when the result is false.
bool ReadConditionFile(TScreenData& data, TConditionRecord& record, int number)
{
    const QString path = data.path(ConditionFileName(number));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(kConditionBlockSize);
    // A row count above 20 cannot be held: refused like a damaged header, the file untouched.
    if (head.size() != kConditionBlockSize || uint8_t(head[34]) > kConditionRows) {
        ioBox(data, path + QStringLiteral("の読み込みに失敗しました(Header)"));
        return false;
    }
    copyHead(head.constData(), record);
    // A bar kind outside 1 to 7 is read as 1 instead of refusing the file.
    if (record.BarKind == 0 || record.BarKind > 7)
        record.BarKind = 1;
    int row = 0;
    for (; row < record.RowCount; ++row) {
        const QByteArray b = f.read(kConditionBlockSize);
        if (b.size() != kConditionBlockSize) {
            ioBox(data, path + QStringLiteral("の読み込みに失敗しました(Body)"));
            return false;
        }
        TConditionRow r = TConditionRow::parse(b.constData());
        // A row with an unknown indicator id is kept just as it was read.
        if (const TScreenIndicator* ind = FindScreenIndicator(r.IndicatorId)) {
            // A cross row without a second mode takes over the first. This has to come before the
            // next check: with modes 1 and 0, an indicator that has both flags ends with 1 and 1,
            // while in the other order the 0 would already have become 2.
            if (ind->crossMode2FromMode1 && r.CriterionId >= 6 && r.CriterionId <= 9 && r.Mode2 == 0)
                r.Mode2 = r.Mode1;
            // The second mode picks one of two averages; anything else reads as the second.
            if (ind->mode2Set && r.Mode2 != 1 && r.Mode2 != 2)
                r.Mode2 = 2;
        }
        record.Rows[size_t(row)] = r;
    }
    // Rows beyond the count are reset, so a record used before shows nothing of its earlier
    // condition.
    for (; row < kConditionRows; ++row)
        record.Rows[size_t(row)] = TConditionRow{};
    return true;
}

bool WriteConditionFile(TScreenData& data, const TConditionRecord& record, int number)
{
    // Limits the rows to what the record can hold; this number, not the record's own count, goes
    // into the header, so header and file length agree.
    const int rows = std::min<int>(record.RowCount, kConditionRows);
    // Bytes that no field covers stay 0xFF. Three rows make four blocks, with row k in block k + 1
    // behind the header.
    QByteArray bytes(kConditionBlockSize * (1 + rows), char(0xFF));
    char* p = bytes.data();
    p[0] = char(record.BarKind);
    std::memcpy(p + 1, record.Title.data(), 32);
    p[33] = char(record.FormatMark);
    p[34] = char(rows);
    for (int k = 0; k < rows; ++k)
        record.Rows[size_t(k)].serialise(p + kConditionBlockSize * (k + 1));
    // A failed write keeps the old condition.
    return writeFileChecked(data.path(QStringLiteral("QVSEL%1.JKN").arg(number, 3, 10, QLatin1Char('0'))), bytes).ok;
}

// The kind picks one of three file families that share the three-digit number; another kind
// deletes nothing. A missing file is passed over, and a failed removal is not reported.
void DeleteNumberedFile(TScreenData& data, int number, int kind)
{
    const QString n = QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
    QString name;
    switch (kind) {
    case 1:
        name = QStringLiteral("QVSEL") + n + QStringLiteral(".JKN");
        break;
    case 2:
        name = QStringLiteral("QVRSL") + n + QStringLiteral(".RSL");
        break;
    case 3:
        name = QStringLiteral("QVREG") + n + QStringLiteral(".COD");
        break;
    default:
        return;
    }
    const QString path = data.path(name);
    if (QFile::exists(path))
        QFile::remove(path);
}

// Keeps the given number if it has no file, otherwise takes the lowest free one from 1 to 999:
// with 1, 2 and 4 taken, 4 becomes 3. If all are taken the result is kNoConditionNumber. Nothing
// is reserved, so a second call before the file is written returns the same number.
void FindFreeConditionNumber(TScreenData& data, int& number)
{
    if (!QFile::exists(data.path(ConditionFileName(number))))
        return;
    for (int n = 1; n <= 999; ++n)
        if (!QFile::exists(data.path(ConditionFileName(n)))) {
            number = n;
            return;
        }
    number = kNoConditionNumber;
}

// ---- vocabularies ------------------------------------------------------------------------------

namespace {

struct Named {
    int id;
    const char16_t* name;
};

// The ids run from 1 to 47 and from 201 to 239, the two ranges that SpecTables is sized for; a new
// id needs room there as well. A name may take at most 12 Shift-JIS bytes, six full-width
// characters, to fit its entry.
constexpr Named kIndicatorNames[] = {
    {1, u"株価（終値）"},   {2, u"株価（始値）"},   {3, u"株価（高値）"},   {4, u"株価（安値）"},
    {5, u"出　来　高　"},   {6, u"出来高平均　"},   {7, u"出来高カイリ"},   {8, u"出来高平均倍"},
    {9, u"株価移動平均"},   {10, u"株価カイリ率"},  {11, u"Ｒ　Ｃ　Ｉ　"},  {12, u"ＳＲＶ％Ｋ　"},
    {13, u"ＳＲＶ％Ｄ　"},  {14, u"ＳＲＶ％ＳＤ"},  {15, u"ボリンジャー"},  {16, u"一目均衡基準"},
    {17, u"一目均衡転換"},  {18, u"一目均衡先１"},  {19, u"一目均衡先２"},  {20, u"一目均衡遅行"},
    {21, u"DMI　＋ＤＩ"},   {22, u"DMI　－ＤＩ"},   {23, u"DMI　ＡＤＸ"},   {24, u"ＭＡＣＤ　　"},
    {25, u"ＭＡＣＤ平均"},  {26, u"Ｖ　－　Ｒ　"},  {27, u"Ｒ　Ｓ　Ｉ　"},  {28, u"ベクトル平均"},
    {29, u"パラボリック"},  {30, u"カ　ギ　足　"},  {31, u"サイコロ　　"},  {32, u"信用売り残　"},
    {33, u"信用買い残　"},  {34, u"信用取組比率"},  {35, u"２線カイリ　"},  {36, u"ベクトル"},
    {37, u"ＳＲＶ－Ｋ"},    {38, u"ＳＲＶ－Ｄ"},    {39, u"ＯＲレシオＯ"},  {40, u"ＯＲレシオＲ"},
    {41, u"ＯＢＶ"},        {42, u"モメンタム"},    {43, u"大引陰陽足"},    {44, u"新値足"},
    {45, u"出来高加重"},    {46, u"売買代金"},      {47, u"売買代金平均"},  {201, u"売上げ高"},
    {202, u"経常利益"},     {203, u"税引利益"},     {204, u"経常利益率"},   {205, u"税引利益率"},
    {206, u"１株利益"},     {207, u"１株配当"},     {208, u"配当性向"},     {209, u"配当利回り"},
    {210, u"総資本回転率"}, {211, u"浮動株数"},     {212, u"ＲＯＥ"},       {213, u"ＰＥＲ"},
    {214, u"ＰＢＲ"},       {215, u"資本金"},       {216, u"発行済株式数"}, {217, u"総資産"},
    {218, u"株主資本"},     {219, u"有利子負債"},   {220, u"株主資本比率"}, {221, u"１株資本"},
    {222, u"単位株式数"},   {223, u"輸出比率"},     {224, u"連結剰余金"},   {225, u"株主数"},
    {226, u"外国人株比率"}, {227, u"投信持株比率"}, {228, u"浮動株比率"},   {229, u"特定株比率"},
    {230, u"決算年月"},     {231, u"営業ＣＦ"},     {232, u"投資ＣＦ"},     {233, u"財務ＣＦ"},
    {234, u"時価総額"},     {235, u"売買価格"},     {236, u"出来累回転率"}, {237, u"出来平回転率"},
    {238, u"浮動累回転率"}, {239, u"浮動平回転率"},
};

// Criteria follow the same split: 1 to 43 go with indicators 1 to 47, and 201 to 224 with
// indicators 201 to 239.
constexpr Named kCriterionNames[] = {
    {1, u"実数値"},         {2, u"上下率"},         {3, u"上下幅"},         {4, u"連続上昇"},
    {5, u"連続下降"},       {6, u"Ｇクロス"},       {7, u"Ｄクロス"},       {8, u"２線カイリ"},
    {9, u"２線カイリ幅"},   {10, u"陽転"},          {11, u"陰転"},          {12, u"陽線"},
    {13, u"陰線"},          {14, u"現在位置"},      {15, u"始値比率"},      {16, u"最高比率"},
    {17, u"最高値比"},      {18, u"最高値本数"},    {19, u"最高値日付"},    {20, u"最高値"},
    {21, u"最高振幅率前"},  {22, u"最高振幅率後"},  {23, u"最高振幅率"},    {24, u"最低比率"},
    {25, u"最低値比"},      {26, u"最低値本数"},    {27, u"最低値日付"},    {28, u"最低値"},
    {29, u"最低振幅率前"},  {30, u"最低振幅率後"},  {31, u"最低振幅率"},    {32, u"終値比率"},
    {33, u"連続上窓"},      {34, u"連続下窓"},      {35, u"連続十字"},      {36, u"１本値"},
    {37, u"同時下長線"},    {38, u"同時上長線"},    {39, u"高値比率"},      {40, u"安値比率"},
    {41, u"陽線追加"},      {42, u"陰線追加"},      {43, u"出来高倍率"},    {201, u"実数値　"},
    {202, u"上下率　"},     {203, u"上下幅　"},     {204, u"数期連増"},     {205, u"数期連減"},
    {206, u"陽転 　　　"},  {207, u"陰転   　　"},  {208, u"伸率平均"},     {209, u"更新日付"},
    {210, u"現在位置"},     {211, u"最高比率"},     {212, u"最高値比"},     {213, u"最高値期数"},
    {214, u"最高値決算期"}, {215, u"最 高 値"},     {216, u"最高振幅率前"}, {217, u"最高振幅率後"},
    {218, u"最低比率"},     {219, u"最低値比"},     {220, u"最低値期数"},   {221, u"最低値決算期"},
    {222, u"最 低 値"},     {223, u"最低振幅率前"}, {224, u"最低振幅率後"},
};

// Builds a 16-byte entry: three characters of id, a space, then the name padded to 12 bytes. Id 7
// gives " 07 " in front and id 203 gives "203 ", so the name begins at byte 4 in both cases.
QString entryText(const Named& n)
{
    const QString id = n.id > 200 ? QString::number(n.id) : QStringLiteral(" %1").arg(n.id, 2, 10, QLatin1Char('0'));
    return sjisPadRight(id + u' ' + QString::fromUtf16(n.name), 16);
}

template <size_t N>
QStringList tableOf(const Named (&names)[N])
{
    QStringList out;
    for (const Named& n : names)
        out << entryText(n);
    return out;
}

// Relies on tableOf keeping the order of the names: the position found in one is used in the
// other. An unknown id gives an empty string.
template <size_t N>
QString entryOf(const Named (&names)[N], const QStringList& table, int id)
{
    for (size_t k = 0; k < N; ++k)
        if (names[k].id == id)
            return table[qsizetype(k)];
    return {};
}

} // namespace

const QStringList& IndicatorNameTable()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList t = tableOf(kIndicatorNames);
    return t;
}

const QStringList& CriterionNameTable()
{
    static const QStringList t = tableOf(kCriterionNames);
    return t;
}

QString IndicatorNameEntry(int id) { return entryOf(kIndicatorNames, IndicatorNameTable(), id); }
QString CriterionNameEntry(int id) { return entryOf(kCriterionNames, CriterionNameTable(), id); }
QString IndicatorName(int id)
{
    const QString e = IndicatorNameEntry(id);
    // Skips the four bytes of id and space that entryText put in front; the two must change
    // together.
    return e.isEmpty() ? e : sjisMid(e, 4, 12);
}
QString CriterionName(int id)
{
    const QString e = CriterionNameEntry(id);
    return e.isEmpty() ? e : sjisMid(e, 4, 12);
}

// ---- criterion specs ---------------------------------------------------------------------------

namespace {

// Which criteria each indicator offers.
struct Offered {
    const char* indicators;
    const char* criteria;
};
// Each indicator stands in exactly one row, so its row is the full list of its criteria. A pair
// not found here still has a spec, but without the offered mark.
constexpr Offered kOffered[] = {
    {"1", "1-5, 12-31, 33-40"},
    {"2", "1-5, 14, 16-32, 39, 40"},
    {"3", "1-5, 14-32, 40"},
    {"4", "1-5, 14-32, 39"},
    {"5", "1-5, 14, 16-31, 43"},
    {"6", "1-11, 14, 16-31, 43"},
    {"7-28, 31, 35-43, 45", "1-11, 14, 16-31"},
    {"29", "1-14, 16-31"},
    {"30", "10-13"},
    {"32-34", "1-5, 10, 11, 14, 16-31"},
    {"44", "10-13, 41, 42"},
    {"46, 47", "1-5, 14, 16-31"},
    {"201-207, 236", "201-224"},
    {"208-235, 237-239", "201"},
};

// Bound range per criterion: "index: indicators; index: indicators".
struct Ranges {
    int criterion;
    const char* text;
};
// The number before a colon is a row of BoundRangeTable counted from 0: criterion 14 uses index 6,
// which is 0 to 100. Moving a row in that table changes the meaning of these texts. Where a text
// is split over several literals, the "; " at the end of a piece is needed to keep the groups
// apart.
constexpr Ranges kRanges[] = {
    {1,
     "4: 1-4, 9, 16-20, 26, 31, 34, 45; 25: 5; 5: 6-8, 10, 15, 24, 25, 28, 29, 35, 36, 41-43; 11: 11; "
     "6: 12-14, 21-23, 27, 37, 38; 1: 32, 33; 19: 39, 40; 26: 46, 47"},
    {2, "5: 1-29, 31-43, 45-47"},
    {3,
     "9: 1-5, 46, 47; 5: 6-10, 15-26, 28, 29, 34-36, 39-41, 45; 16: 11; 11: 12-14, 27, 31, 37, 38, 42, 43; "
     "28: 32, 33"},
    {4, "8: 1-29, 31-43, 45-47"},
    {5, "8: 1-29, 31-43, 45-47"},
    {6, "0: 6-29, 31, 35-43, 45"},
    {7, "0: 6-29, 31, 35-43, 45"},
    {8, "5: 6-29, 31, 35-43, 45"},
    {9, "4: 6; 5: 7-10, 15-29, 35, 36, 39-43, 45; 16: 11-13, 37, 38; 11: 14, 31"},
    {10, "0: 6-45"},
    {11, "0: 6-45"},
    {12, "8: 1, 29, 30, 44"},
    {13, "8: 1, 29, 30, 44"},
    {14, "6: 1-29, 31-43, 45-47"},
    {15, "5: 1, 3, 4"},
    {16, "5: 1-29, 31-35, 37, 39-41, 43, 45-47; 11: 36, 42; 9: 38"},
    {17,
     "5: 1-4, 6, 8-10, 15, 34, 39, 40; 9: 5, 7, 14, 16-29, 31-33, 35, 36, 41-43, 46, 47; 17: 11; "
     "16: 12, 13, 37, 38; 4: 45"},
    {18, "8: 1-29, 31-43, 45-47"},
    {19, "14: 1-29, 31-43, 45-47"},
    {20,
     "4: 1-4, 9, 15-27, 34, 45; 3: 5; 5: 6-8, 10, 28, 29, 31, 35, 36, 40-43; 11: 11-13, 37, 38; 6: 14, 39; "
     "1: 32, 33; 26: 46; 28: 47"},
    {21, "4: 1-29, 31-39, 45-47; 5: 40-43"},
    {22, "4: 1-29, 31-39, 45-47; 5: 40-43"},
    {23, "4: 1-29, 31-39, 45-47; 5: 40-43"},
    {24, "5: 1-29, 31-43, 45-47"},
    {25,
     "5: 1-4, 6, 8-10, 15, 34, 39, 40; 9: 5, 7, 14, 16-29, 31-33, 35, 36, 41-43, 46, 47; 18: 11; "
     "16: 12, 13, 37, 38; 4: 45"},
    {26, "8: 1-29, 31-43, 45-47"},
    {27, "14: 1-29, 31-43, 45-47"},
    {28,
     "4: 1-4, 9, 15-27, 29, 31, 34, 45; 3: 5; 5: 6-8, 10, 28, 35, 36, 40-43; 11: 11-13, 37, 38; 6: 14, 39; "
     "1: 32, 33; 26: 46; 28: 47"},
    {29, "4: 1-14, 16-29, 31-39, 45-47; 6: 15; 5: 40-43"},
    {30, "4: 1-14, 16-29, 31-39, 45-47; 6: 15; 5: 40-43"},
    {31, "4: 1-14, 16-29, 31-39, 45-47; 6: 15; 5: 40-43"},
    {32, "5: 2-4"},
    {33, "8: 1"},
    {34, "8: 1"},
    {35, "8: 1"},
    {36, "8: 1"},
    {37, "8: 1"},
    {38, "8: 1"},
    {39, "5: 1, 2, 4"},
    {40, "5: 1-3"},
    {41, "0: 44"},
    {42, "0: 44"},
    {43, "4: 5, 6"},
    {201,
     "26: 201, 215, 216; 28: 202, 203, 217, 231; 5: 204-206, 208, 212, 218, 220, 221, 224; "
     "4: 207, 209, 210, 213, 214, 219, 225, 226, 228, 229, 234, 236-239; 3: 211, 235; 29: 222; 6: 223, 227; "
     "15: 230; 9: 232, 233"},
    {202, "5: 201-207, 236"},
    {203, "9: 201-206, 236; 5: 207"},
    {204, "27: 201-207, 236"},
    {205, "27: 201-207, 236"},
    {206, "0: 201-207, 236"},
    {207, "0: 201-207, 236"},
    {208, "5: 201-207, 236"},
    {209, "14: 201-207, 236"},
    {210, "6: 201-207, 236"},
    {211, "5: 201-207, 236"},
    {212, "2: 201-203, 205-207, 236; 5: 204"},
    {213, "27: 201-207, 236"},
    {214, "14: 201-207, 236"},
    {215, "26: 201, 207; 28: 202, 203; 5: 204-206, 236"},
    {216, "5: 201-207, 236"},
    {217, "5: 201-207, 236"},
    {218, "5: 201-207, 236"},
    {219, "26: 201-203, 205-207, 236; 5: 204"},
    {220, "27: 201-207, 236"},
    {221, "14: 201-207, 236"},
    {222, "26: 201, 207; 28: 202, 203; 5: 204-206, 236"},
    {223, "5: 201-207, 236"},
    {224, "5: 201-207, 236"},
};

// Expands a list such as "7-28, 31" to 7, 8 and so on up to 28, then 31. A single number counts as
// a range of one, and a part that is no number yields 0, which SpecTables::at refuses.
std::vector<int> idList(const char* text)
{
    std::vector<int> out;
    const QStringList parts = QString::fromLatin1(text).split(u',', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QStringList ab = part.trimmed().split(u'-');
        const int a = ab[0].toInt();
        const int b = ab.size() > 1 ? ab[1].toInt() : a;
        for (int v = a; v <= b; ++v)
            out.push_back(v);
    }
    return out;
}

// Whether the id's value belongs to a date (a bar or a financial period), not only the newest.
bool datedValue(int indicator)
{
    const TScreenIndicator* row = FindScreenIndicator(indicator);
    // An indicator without a row counts as undated.
    return row && row->valueAt != TValueAt::Latest;
}

// Gives the code that goes into Word[4]. Only criterion 201 depends on the indicator; criteria 41
// and 42 match no case and get 0.
int evalPeriodOf(int indicator, int criterion)
{
    if ((criterion >= 1 && criterion <= 13) || criterion == 15 || (criterion >= 32 && criterion <= 40) ||
        criterion == 43 || (criterion >= 202 && criterion <= 209))
        return 1;
    if (criterion == 201)
        return datedValue(indicator) ? 1 : 0;
    if (criterion == 14 || (criterion >= 16 && criterion <= 18) || (criterion >= 24 && criterion <= 26) ||
        (criterion >= 210 && criterion <= 213) || (criterion >= 218 && criterion <= 221))
        return 3;
    if ((criterion >= 19 && criterion <= 23) || (criterion >= 27 && criterion <= 31) ||
        (criterion >= 214 && criterion <= 217) || (criterion >= 222 && criterion <= 224))
        return 2;
    return 0;
}

// The editor's defaults. Period codes (words 1-3) by criterion; value codes below 10000 are rows
// of the default-code table, 20000 and above decimals (see ConditionRules).
void periodCodes(int i, int c, TCriterionSpec& s)
{
    // The comments count words from 1 and the array from 0, so word 1 is Word[0].
    auto set = [&](uint16_t a, uint16_t b, uint16_t d) {
        s.Word[0] = a;
        s.Word[1] = b;
        s.Word[2] = d;
    };
    if (i <= 47) {
        if ((c >= 1 && c <= 13) || c == 15 || (c >= 32 && c <= 43)) {
            // Only these six criteria have a second period: criterion 2 gets 47, 49, 0 and
            // criterion 1 gets 47, 0, 0.
            const bool two = c == 2 || c == 3 || c == 15 || c == 32 || c == 39 || c == 40;
            set(47, two ? 49 : 0, 0);
        } else if (c == 14 || (c >= 16 && c <= 18) || (c >= 24 && c <= 26)) {
            set(48, 47, 47);
        } else if ((c >= 19 && c <= 23) || (c >= 27 && c <= 31)) {
            set(48, 47, 0);
        }
        // A lagging line's periods have codes of their own.
        const TScreenIndicator* row = FindScreenIndicator(i);
        // Overrides the codes just set, so it must follow them; the test for 49 looks at a value
        // from above. Criterion 2 goes from 47, 49 to 51, 56, and criterion 16 from 48, 47, 47 to
        // 48, 47, 51.
        if (row && row->lagging) {
            if ((c >= 1 && c <= 5) || (c >= 8 && c <= 11))
                s.Word[0] = 51;
            if (c == 6 || c == 7)
                s.Word[0] = 23;
            if (c == 14 || (c >= 16 && c <= 18) || (c >= 24 && c <= 26))
                s.Word[2] = 51;
            if (s.Word[1] == 49)
                s.Word[1] = 56;
        }
        return;
    }
    const TScreenIndicator* row = FindScreenIndicator(i);
    // From here on only indicators 201 and up remain. They use the period code of their own row,
    // or 47 if there is none.
    const uint16_t one = row ? row->periodCode : 47;
    // The order of the branches matters: c <= 209 is meant for 204 to 207 and 209 and would also
    // take 201 to 203 and 208 if it stood earlier. An undated indicator gets no period code for
    // criterion 201.
    if (c == 201)
        set(datedValue(i) ? one : 0, 0, 0);
    else if (c == 202 || c == 203)
        set(one, 49, 0);
    else if (c == 208)
        set(one, 53, 0);
    else if (c <= 209)
        set(one, 0, 0);
    else if ((c >= 210 && c <= 213) || (c >= 218 && c <= 221))
        set(53, one, one);
    else
        set(53, one, 0);
}

// Bar-count codes (words 6-11) by indicator; the cross criteria 6-9 carry the second line's too.
// Where the mode decides (ConditionRules' cross tables) these are the fallback.
void barCountCodes(int i, int c, TCriterionSpec& s)
{
    const TScreenIndicator* row = FindScreenIndicator(i);
    if (!row)
        return;
    // The codes go in from Word[5] on: four of them fill Word[5] to Word[8] and leave the next
    // words alone. More than six would run past the bar-count words.
    const TBarCodes v = row->barsOf(c);
    for (size_t k = 0; k < v.count; ++k)
        s.Word[5 + k] = v.codes[k];
}

// Mode defaults (words 14 and 15).
void modeDefaults(int i, int c, TCriterionSpec& s)
{
    const TScreenIndicator* row = FindScreenIndicator(i);
    const bool cross = c >= 6 && c <= 9;
    uint16_t m1 = 0, m2 = 0;
    if (row) {
        // Criteria 6 to 9 take both modes from the cross pair. A criterion the row marks as paired
        // takes only the second mode from there and keeps the ordinary first one.
        m1 = cross ? row->crossModes[0] : row->modes[0];
        m2 = cross || TScreenIndicator::has(row->pairedCriteria, c) ? row->crossModes[1] : row->modes[1];
        // A price's candle criteria compare the high, the low or the price itself.
        if (row->priceMode != 0) {
            // Criterion 18 thus gets first mode 2, criterion 26 gets 3 and criterion 20 the row's
            // own price mode. Others, such as 14, keep the mode chosen above, and the second mode
            // is not touched.
            if ((c >= 16 && c <= 19) || (c >= 21 && c <= 23))
                m1 = 2;
            else if ((c >= 24 && c <= 27) || (c >= 29 && c <= 31))
                m1 = 3;
            else if (c == 20 || c == 28)
                m1 = row->priceMode;
        }
    }
    s.Word[13] = m1;
    s.Word[14] = m2;
}

// Two dense grids, one for each id range, filled completely by the constructor and only read
// afterwards.
struct SpecTables {
    std::array<std::array<TCriterionSpec, 43>, 47> technical{};
    std::array<std::array<TCriterionSpec, 24>, 39> financial{};

    // Shifts the ids to array positions: indicator 203 is row 2 of the financial grid. A mixed
    // pair such as indicator 5 with criterion 201 belongs to neither grid and gives null.
    TCriterionSpec* at(int indicator, int criterion)
    {
        if (indicator >= 1 && indicator <= 47 && criterion >= 1 && criterion <= 43)
            return &technical[size_t(indicator - 1)][size_t(criterion - 1)];
        if (indicator >= 201 && indicator <= 239 && criterion >= 201 && criterion <= 224)
            return &financial[size_t(indicator - 201)][size_t(criterion - 201)];
        return nullptr;
    }

    // Each pass writes words of its own, so none overwrites another's result. The passes look up
    // indicator rows while the table is still being built; that lookup must never call
    // CriterionSpec, or it would re-enter the unfinished static in specTables.
    SpecTables()
    {
        for (int i = 1; i <= 47; ++i)
            for (int c = 1; c <= 43; ++c)
                at(i, c)->Word[4] = uint16_t(evalPeriodOf(i, c));
        for (int i = 201; i <= 239; ++i)
            for (int c = 201; c <= 224; ++c)
                at(i, c)->Word[4] = uint16_t(evalPeriodOf(i, c));
        for (int i = 1; i <= 47; ++i)
            for (int c = 1; c <= 43; ++c) {
                periodCodes(i, c, *at(i, c));
                barCountCodes(i, c, *at(i, c));
                modeDefaults(i, c, *at(i, c));
            }
        // The financial pairs get no mode defaults; Word[13] and Word[14] keep their initial
        // value.
        for (int i = 201; i <= 239; ++i)
            for (int c = 201; c <= 224; ++c) {
                periodCodes(i, c, *at(i, c));
                barCountCodes(i, c, *at(i, c));
            }
        // Marks the offered pairs in Word[16]. The grid check drops an id outside the ranges
        // without a message, so a mistyped list entry goes unnoticed.
        for (const Offered& o : kOffered)
            for (int i : idList(o.indicators))
                for (int c : idList(o.criteria))
                    if (TCriterionSpec* s = at(i, c))
                        s->Word[16] = 1;
        for (const Ranges& r : kRanges)
            for (const QString& group : QString::fromLatin1(r.text).split(u';')) {
                // From "4: 1-4, 9; 25: 5" the first group writes 4 into Word[15] of indicators 1
                // to 4 and 9, the second writes 25 for indicator 5.
                const qsizetype colon = group.indexOf(u':');
                const int index = group.left(colon).trimmed().toInt();
                const QByteArray list = group.mid(colon + 1).toLatin1();
                for (int i : idList(list.constData()))
                    if (TCriterionSpec* s = at(i, r.criterion))
                        s->Word[15] = uint16_t(index);
            }
    }
};

const SpecTables& specTables()
{
    static const SpecTables t;
    return t;
}

} // namespace

// Null means the pair lies outside both grids. A pair inside them gives a spec even when it is not
// offered, so Word[16] has to be tested as well. The cast is needed because at() also serves the
// constructor and is not const; callers receive a pointer to const.
const TCriterionSpec* CriterionSpec(int indicatorId, int criterionId)
{
    return const_cast<SpecTables&>(specTables()).at(indicatorId, criterionId);
}

// An index outside the table gives row 0, the range from -999999999999 to 999999999999, so the
// reference is valid for every index.
const TBoundRange& BoundRangeTable(int index)
{
    static const std::array<TBoundRange, kBoundRanges> table = [] {
        const double big = 999999999999.0, cents = 999999999.99;
        const double raw[kBoundRanges][2] = {
            {-big, big},       {0, big},    {-big, 0},     {0, 999999999}, {0, cents},
            {-cents, cents},   {0, 100},    {-100, 0},     {1, 500},       {-big, big},
            {-cents, 0},       {-100, 100}, {-100, cents}, {1, 5},         {19800101, 21001231},
            {198001, 210012},  {-200, 200}, {-200, 0},     {0, 200},       {0, 400},
            {-400, 0},         {-400, 400}, {1, 4},        {3, 500},       {-cents, 100},
            {0, 9999999999.0}, {0, big},    {1, 20},       {-big, big},    {1, 1000},
        };
        std::array<TBoundRange, kBoundRanges> t{};
        // Rounded like the bounds in a file: 999999999.99 has no exact six-byte form, and the
        // unrounded limit would differ slightly from the same limit once saved and read back.
        for (int k = 0; k < kBoundRanges; ++k)
            t[size_t(k)] = {Real48Nearest(raw[k][0]), Real48Nearest(raw[k][1])};
        return t;
    }();
    return table[size_t(index >= 0 && index < kBoundRanges ? index : 0)];
}

} // namespace qv::scr
