/*
 * Builds, reads back, sorts, imports and exports the text rows of a stock list. A row carries
 * market name, code and stock name at fixed Shift-JIS byte columns, and later steps recover market
 * and code from that text, so StockRowText, MissingRowText, RowCode and ExportBytes must keep one
 * layout. Rows come from a saved list, chosen market groups, a typed code or a user's text file,
 * and each of these paths checks the stock against the index for the listing kind the caller
 * passes. Rows without a known market name yield no saved or exported entry.
 */
#include "screening/engine/StockListRules.h"

#include "core/vocabulary/MarketDigit.h"
#include "platform/text/Sjis.h"
#include "screening/engine/QVSTools.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace qv::scr {

namespace {

// A row starts with its market's name and a blank.
struct Prefix {
    int market;
    char fileDigit;
    char exportDigit;
};
// JASDAQ, market 9, shares digit 3 with Nagoya in the saved file but has its own digit 4 in
// exports and sort keys.
constexpr Prefix kPrefixes[] = {
    {1, '1', '1'}, {2, '2', '2'}, {3, '3', '3'}, {9, '3', '4'}, {5, '5', '5'},
};

QString prefixText(const Prefix& p) { return ScreeningMarketName(p.market) + u' '; }

const Prefix* prefixOfRow(const QString& row)
{
    for (const Prefix& p : kPrefixes)
        if (row.startsWith(prefixText(p)))
            return &p;
    return nullptr;
}

QString name12(const TStockIndexRecord& rec) { return sjisPadRight(sjisCut(rec.name(), 12), 12); }

// The market test is needed because slot 2 serves Osaka and Hercules, and slot 3 Nagoya and
// JASDAQ; a used record alone does not tell which.
bool listedOn(const TStockIndexEntry& e, int market) { return e.RecordNo != kNoRecord && e.Market == market; }

// The code number of a 4-character code text: a code number as written, else the code table's.
int codeNumberOf(const TScreenData& data, const QString& code)
{
    bool numeric = false;
    const int v = code.toInt(&numeric);
    // 9999 is held back here so that the code table is asked first; it stands for itself only when
    // the table has no number for it. Other numeric texts in range skip the table, and a result of
    // 0 means no code.
    if (numeric && v >= kFirstCode && v <= kLastCode && v != 9999)
        return v;
    const int looked = data.LookupCodeNumber(code);
    return looked ? looked : (numeric && v == 9999 ? 9999 : 0);
}

QString stripQuotes(QString s)
{
    s.remove(u'"');
    s.remove(u'\'');
    return s;
}

} // namespace

// The positions are the group indices that SelectionRows and ApplyGroupClick use, so reordering
// the names means renumbering both.
const QStringList& MarketGroupNames()
{
    static const QStringList names = {
        QStringLiteral("全市場"),           QStringLiteral("東証全"),       QStringLiteral("東証プライム"),
        QStringLiteral("東証スタンダード"), QStringLiteral("東証グロース"), QStringLiteral("東証貸借"),
        QStringLiteral("名証全"),           QStringLiteral("名証プレミア"), QStringLiteral("名証メイン"),
        QStringLiteral("名証貸借"),         QStringLiteral("日経225"),      QStringLiteral("貸借全"),
    };
    return names;
}

QString MarketPrefix(int market)
{
    for (const Prefix& p : kPrefixes)
        if (p.market == market)
            return prefixText(p);
    return {};
}

QString StockRowText(int market, const QString& code, const QString& name)
{
    return MarketPrefix(market) + code + u' ' + name;
}

// Five blanks stand where the market name and its blank would be, so RowCode still finds the code
// at byte 5 while the row names no market.
QString MissingRowText(const QString& code) { return QStringLiteral("     ") + code + QStringLiteral(" 【該当なし】"); }

int RowMarket(const QString& row)
{
    const Prefix* p = prefixOfRow(row);
    return p ? p->market : 0;
}

QString RowCode(const QString& row) { return sjisMid(row, 5, 4); }
char RowFileDigit(const QString& row)
{
    const Prefix* p = prefixOfRow(row);
    return p ? p->fileDigit : 0;
}
char RowExportDigit(const QString& row)
{
    const Prefix* p = prefixOfRow(row);
    return p ? p->exportDigit : 0;
}

int SlotOfMarket(int market)
{
    return market == TMarketDigit::Osaka || market == TMarketDigit::Hercules  ? 2
           : market == TMarketDigit::Nagoya || market == TMarketDigit::Jasdaq ? 3
                                                                              : 1;
}

// Rows without a known market are left out. Code and market form the key together, so a stock
// registered on one market can still be added on another.
void TRegisteredSet::Rebuild(const QStringList& rows)
{
    set_.clear();
    for (const QString& r : rows)
        if (const int m = RowMarket(r))
            set_.insert(key(RowCode(r), m));
}

// Groups only add to a market's flag, so a stock that meets several gives one row per market:
// section 12 with Loan 1, under groups 3 and 5, is a single Tokyo row. g[0] and g[1] are not read
// here; ApplyGroupClick spreads them over flags that are.
std::vector<TSelectionRow> SelectionRows(TScreenData& data, int listingKind, bool allStocks,
                                         const std::array<bool, kMarketGroups>& g, const TRegisteredSet& registered)
{
    std::vector<std::pair<QString, int>> codes;
    codes.reserve(kCodeCount);
    for (int c = kFirstCode; c <= kLastCode; ++c)
        codes.emplace_back(data.CodeText(c).left(4), c);
    std::sort(codes.begin(), codes.end(),
              [](const auto& a, const auto& b) { return a.first.toLatin1() < b.first.toLatin1(); });
    std::vector<TSelectionRow> out;
    TStockIndexRecord rec;
    for (const auto& [text, code] : codes) {
        if (!data.ReadStockIndexRecord(rec, code))
            continue;
        const TStockIndexEntry& t = rec.at(1, listingKind);
        const TStockIndexEntry& o = rec.at(2, listingKind);
        const TStockIndexEntry& n = rec.at(3, listingKind);
        std::array<bool, 4> joins{}; // 東証, 大証, 名証, ＪＱ
        if (allStocks) {
            joins = {listedOn(t, 1), listedOn(o, 2), listedOn(n, 3), false};
        } else {
            const bool tk = listedOn(t, 1), ng = listedOn(n, 3);
            joins[0] = (g[2] && tk && t.Section == 11) || (g[3] && tk && t.Section == 12) ||
                       (g[4] && tk && t.Section == 17) || (g[5] && tk && t.Loan == 1) ||
                       (g[10] && tk && (t.Group & 1)) || (g[11] && t.RecordNo != kNoRecord && t.Loan == 1);
            joins[1] = g[11] && o.RecordNo != kNoRecord && o.Loan == 1;
            joins[2] = (g[6] && ng) || (g[7] && ng && n.Section == 11) || (g[8] && ng && n.Section == 12) ||
                       (g[9] && ng && n.Loan == 1) || (g[11] && ng && n.Loan == 1);
            joins[3] = g[11] && listedOn(n, 9) && n.Loan == 1;
        }
        static constexpr int markets[4] = {1, 2, 3, 9};
        for (int k = 0; k < 4; ++k) {
            if (!joins[size_t(k)])
                continue;
            TSelectionRow row;
            row.code = code;
            row.market = markets[k];
            row.text = StockRowText(row.market, text, name12(rec));
            row.registered = registered.Contains(text, row.market);
            out.push_back(std::move(row));
        }
    }
    return out;
}

// g[clicked] must already hold its new state on entry, because the code copies it to the group's
// members and does not flip it. Spreading to the members comes first, then the totals are worked
// out from them.
void ApplyGroupClick(std::array<bool, kMarketGroups>& g, int clicked)
{
    auto setRange = [&](int a, int b, bool v) {
        for (int i = a; i <= b; ++i)
            g[size_t(i)] = v;
    };
    if (clicked == 0)
        setRange(1, 11, g[0]);
    else if (clicked == 1)
        setRange(2, 5, g[1]);
    else if (clicked == 6)
        setRange(7, 9, g[6]);
    if (clicked >= 2 && clicked <= 5)
        g[1] = g[2] && g[3] && g[4] && g[5];
    if (clicked >= 7 && clicked <= 9)
        g[6] = g[7] && g[8] && g[9];
    if (clicked == 11)
        g[5] = g[9] = g[11];
    // Recomputed on each click, so group 11 is on just when both loan groups are. Turning group 1
    // on while 9 is on sets 2 to 5 and thereby 11 as well; 0 follows only if 6 and 10 are on too.
    g[11] = g[5] && g[9];
    g[0] = g[1] && g[6] && g[10] && g[11];
}

std::optional<QStringList> LoadEditorRows(TScreenData& data, int number, int listingKind, QString* title)
{
    TStockListText text;
    if (!ReadCodeListText(data, number, text))
        return std::nullopt;
    if (title)
        *title = text.title;
    QStringList rows;
    TStockIndexRecord rec;
    for (const auto& [code, digit] : text.entries) {
        if (rows.size() >= kMaxRegisteredStocks)
            break;
        const int number4 = codeNumberOf(data, code);
        if (number4 == 0)
            continue;
        // A damaged entry (no market digit) shows as not listed and is dropped on save.
        const int slot = digit == '5'                   ? 2
                         : digit > '3' && digit <= '9'  ? 1
                         : digit >= '1' && digit <= '3' ? digit - '0'
                                                        : 0;
        if (slot == 0 || !data.ReadStockIndexRecord(rec, number4) || rec.at(slot, listingKind).RecordNo == kNoRecord) {
            rows << MissingRowText(code);
            continue;
        }
        // The market is taken from the index entry, not from the saved digit: an entry 13013 whose
        // slot 3 lists market 9 becomes a JASDAQ row.
        const int market = rec.at(slot, listingKind).Market;
        if (!MarketPrefix(market).isEmpty())
            rows << StockRowText(market, code, name12(rec));
    }
    return rows;
}

// Missing rows have no file digit and drop out here. Nagoya and JASDAQ both go out as 3;
// LoadEditorRows tells them apart again from the index.
std::vector<std::pair<QString, char>> RowsToEntries(const QStringList& rows)
{
    std::vector<std::pair<QString, char>> out;
    for (const QString& r : rows)
        if (const char d = RowFileDigit(r))
            out.emplace_back(RowCode(r), d);
    return out;
}

// Each row is reduced to a key, code plus export digit, and rebuilt from it, so the stock name is
// read afresh. A JASDAQ row of 1301 has the key 13014, and marketOfDigit[4] gives 9 back. For
// equal codes the digit decides the order.
QStringList SortedRows(TScreenData& data, const QStringList& rows)
{
    QStringList keys;
    for (const QString& r : rows)
        if (!r.trimmed().isEmpty())
            keys << RowCode(r) + QChar(RowExportDigit(r) ? RowExportDigit(r) : '0');
    std::sort(keys.begin(), keys.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    static constexpr int marketOfDigit[6] = {0, 1, 2, 3, 9, 5};
    QStringList out;
    TStockIndexRecord rec;
    for (const QString& k : keys) {
        const QString code = k.left(4);
        const int market = marketOfDigit[std::clamp(k[4].digitValue(), 0, 5)];
        const int number = codeNumberOf(data, code);
        if (market == TMarketDigit::Index || number == 0 || !data.ReadStockIndexRecord(rec, number))
            out << MissingRowText(code);
        else
            out << StockRowText(market, code, name12(rec));
    }
    return out;
}

// A fifth character overrides the market of the box and uses the export numbering, so 13014 means
// 1301 on market 9; further characters are ignored.
std::optional<QString> TypedCodeRow(TScreenData& data, const QString& typed, int boxMarket, int listingKind,
                                    const TRegisteredSet& registered, int* market)
{
    const QString t = typed.toUpper();
    int m = boxMarket;
    if (t.size() >= 5) {
        static constexpr int markets[] = {0, 1, 2, 3, 9, 5};
        const int d = t[4].digitValue();
        if (d < 1 || d > 5)
            return std::nullopt;
        m = markets[d];
    }
    if (market)
        *market = m;
    const QString code = t.left(4);
    const int number = codeNumberOf(data, code);
    TStockIndexRecord rec;
    if (number == 0 || !data.ReadStockIndexRecord(rec, number))
        return std::nullopt;
    if (!listedOn(rec.at(SlotOfMarket(m), listingKind), m) || registered.Contains(code, m))
        return std::nullopt;
    return StockRowText(m, code, name12(rec));
}

bool ReadCodesFromUserFile(const QString& path, const TScreenData& data, TImportCodes& out, TCheckMessage* message)
{
    auto fail = [&](const char16_t* title, const char16_t* line1, const char16_t* line2, int icon) {
        if (message)
            *message = {QString::fromUtf16(title), QString::fromUtf16(line1),
                        line2 ? QString::fromUtf16(line2) : QString(), icon};
        return false;
    };
    out = TImportCodes{};
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return fail(u"警告", u"ファイルは存在しないか、共有違反です.", u"処理を中止します", 2);
    const QByteArray bytes = f.readAll();
    f.close();
    if (bytes.isEmpty())
        return fail(u"警告", u"ファイルは０バイトです", u"処理を中止します", 2);
    // Shift-JIS trail bytes start at 0x40, so double-byte text passes this test; only control
    // bytes other than tab, LF and CR fail it.
    for (char c : bytes)
        if (uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return fail(u"警告", u"テキストファイルではありません", u"処理を中止します", 2);
    QStringList lines = fromSjis(bytes).split(u'\n');
    for (QString& l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    const qsizetype sample = std::min<qsizetype>(lines.size(), 1000);
    QChar sep;
    // The first sampled line that contains a separator fixes it for the whole file; within that
    // line a comma wins over a tab, and a tab over a blank.
    for (qsizetype i = 0; i < sample && sep.isNull(); ++i)
        for (QChar c : {QChar(u','), QChar(u'\t'), QChar(u' ')})
            if (lines[i].contains(c)) {
                sep = c;
                break;
            }
    auto fields = [&](const QString& line) {
        if (sep.isNull())
            return QStringList{line};
        QStringList parts = line.split(sep);
        // At most ten fields: with 12 parts, the last three are joined again into the tenth, so
        // score needs only ten columns.
        if (parts.size() > 10) {
            const QStringList rest = parts.mid(9);
            parts = parts.mid(0, 9);
            parts << rest.join(sep);
        }
        return parts;
    };
    std::array<int, 10> score{};
    for (qsizetype i = 0; i < sample; ++i) {
        const QString l = stripQuotes(lines[i]);
        if (l.trimmed().isEmpty())
            continue;
        const QStringList fs = fields(l);
        for (qsizetype c = 0; c < fs.size() && c < 10; ++c)
            if (LooksLikeStockCode(fs[c].trimmed()))
                ++score[size_t(c)];
    }
    // max_element returns the first maximum, so on a tie the leftmost column is taken.
    const int best = int(std::max_element(score.begin(), score.end()) - score.begin());
    if (score[size_t(best)] == 0)
        return fail(u"情報", u"銘柄コードと思われる数字は存在しませんでした", nullptr, 0);
    for (const QString& raw : lines) {
        const QString l = stripQuotes(raw);
        if (l.trimmed().isEmpty())
            continue;
        const QStringList fs = fields(l);
        if (best >= fs.size())
            continue;
        QString field = fs[best].trimmed();
        if (!LooksLikeStockCode(field) || int(out.codes.size()) >= kImportCodes)
            continue;
        const qsizetype star = field.indexOf(u'*');
        if (star >= 0)
            field.remove(star, 1);
        const int number = codeNumberOf(data, field.left(4));
        if (number < kFirstCode || number > kLastCode)
            continue;
        const QChar d = field.size() > 4 ? field[4] : QChar();
        out.codes.push_back(number);
        out.digits.push_back(d >= u'0' && d <= u'5' ? d.digitValue() : 0);
    }
    // A column can score and still give no known code; that case returns false without a message.
    return !out.codes.empty();
}

QStringList ImportRows(TScreenData& data, const TImportCodes& codes, int listingKind)
{
    QStringList rows;
    TStockIndexRecord rec;
    for (size_t i = 0; i < codes.codes.size(); ++i) {
        const int code = codes.codes[i];
        const int d = codes.digits[i];
        if (!data.ReadStockIndexRecord(rec, code))
            continue;
        int slot = d == 1 || d == 2 || d == 3 ? d : d == 4 ? 3 : d == 5 ? 2 : 0;
        if (slot == 0) {
            slot = 1;
            for (int s = 1; s <= 3; ++s)
                if (rec.at(s, listingKind).RecordNo != kNoRecord) {
                    slot = s;
                    break;
                }
        }
        const TStockIndexEntry& e = rec.at(slot, listingKind);
        if (e.RecordNo == kNoRecord)
            continue;
        const int m = e.Market;
        // A digit must match the market found, because slots are shared: digit 4 leads to slot 3,
        // and a Nagoya listing there is rejected. With digit 0 each of the five markets is
        // accepted.
        const bool agrees =
            (m == TMarketDigit::Tokyo && (d == 0 || d == 1)) || (m == TMarketDigit::Osaka && (d == 0 || d == 2)) ||
            (m == TMarketDigit::Nagoya && (d == 0 || d == 3)) || (m == TMarketDigit::Hercules && (d == 0 || d == 5)) ||
            (m == TMarketDigit::Jasdaq && (d == 0 || d == 4 || d == 9));
        if (agrees && rows.size() < kMaxRegisteredStocks)
            rows << StockRowText(m, data.CodeText(code).left(4), name12(rec));
    }
    return rows;
}

QString ImportTitle(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    // Drops only a dot plus three characters: list.txt becomes list, while list.json stays whole.
    if (name.size() >= 4 && name[name.size() - 4] == u'.')
        name.chop(4);
    return name;
}

QByteArray ExportBytes(const QStringList& rows)
{
    QByteArray out;
    for (const QString& r : rows) {
        const char d = RowExportDigit(r);
        if (!d)
            continue;
        // Byte 10 is where the name starts: five bytes of market and blank, four of code, one
        // blank. The cut is made after conversion because the columns count bytes, not characters.
        // A JASDAQ row of 1301 gives 13014, a comma and the padded name.
        out += toSjis(RowCode(r)) + d + ',' + toSjis(r).mid(10) + "\r\n";
    }
    return out;
}

} // namespace qv::scr
