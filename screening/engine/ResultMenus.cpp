/*
 * Turns hits, stock index entries and column settings into the texts, digits and layout values
 * that the result and list menus need, without touching a window. Hits and marks are parallel
 * vectors paired by index, and a hit beyond the end of marks counts as unmarked. DeleteMarkedHits
 * and ResetColumnLayout change the caller's data in place, while the other functions return new
 * values. The indicator and criterion ids that ResetColumnLayout puts in the header are the ones
 * ColumnChooserItems later turns into names.
 */
#include "screening/engine/ResultMenus.h"

#include "platform/text/Format.h"
#include "platform/text/Sjis.h"
#include "screening/engine/ConditionFile.h"
#include "core/vocabulary/MarketDigit.h"

#include <QFileInfo>

#include <algorithm>

namespace qv::scr {

std::vector<TStockListRow> StockListRows(const TScreenData& data, int mode)
{
    return qv::StockListRows(data.folder(), mode);
}

QString StockListMarketText(int market, int section)
{
    if (market >= 10 || market < TMarketDigit::Index)
        return QString();
    static const char16_t* const marks[10] = {u"指", u"東", u"大", u"名", u"", u"Ｈ", u"", u"", u"", u"東"};
    QString sectionMark = QStringLiteral("　");
    // Sections outside 10-18 keep the full-width blank. Nagoya has its own marks, so section 17
    // gives Ｎ there but Ｇ elsewhere.
    if (section >= 10 && section <= 18) {
        if (market == TMarketDigit::Nagoya) {
            sectionMark = section == 17   ? QStringLiteral("Ｎ")
                          : section == 12 ? QStringLiteral("Ｍ")
                          : section == 11 ? QStringLiteral("Ｐ")
                                          : QStringLiteral("　");
        } else {
            static const char16_t* const sections[9] = {u"  ", u"Ｐ", u"Ｓ", u"外", u"Ｇ", u"Ｇ", u"OP", u"Ｇ", u"他"};
            sectionMark = QString::fromUtf16(sections[section - 10]);
        }
    }
    return Format("%4s", {QString::fromUtf16(marks[market]) + sectionMark});
}

QStringList StockListCodeRow(int row, const TStockIndexEntry& entry, const QString& codeText, const QString& name)
{
    // Two mark characters, group then loan, precede the code: group 1, loan 0 and code 1234 give
    // "* 1234", which fills the six-character cell.
    const QString code = QString(entry.Group == 1 ? u'*' : u' ') + QString(entry.Loan == 1 ? u'*' : u' ') + codeText;
    return {Format("%5d", {row}), StockListMarketText(entry.Market, entry.Section), Format("%6s", {code}),
            Format("%12s", {name})};
}

std::vector<std::pair<QString, char>> MarkedHitEntries(const TScreenData& data, const std::vector<THitRecord>& hits,
                                                       const std::vector<uint8_t>& marks)
{
    std::vector<std::pair<QString, char>> out;
    for (size_t i = 0; i < hits.size() && i < marks.size(); ++i) {
        if (!marks[i])
            continue;
        const THitRecord& h = hits[i];
        // Only the Hercules listing in slot 2 is remapped here; a Jasdaq hit keeps its slot digit,
        // unlike in HitHandOffStock.
        const char digit =
            h.MarketSlot == 2 && h.Market == TMarketDigit::Hercules ? '5' : char('0' + h.MarketSlot % 10);
        out.emplace_back(data.CodeText(h.Code).left(4), digit);
    }
    return out;
}

QString ResultColumnTitle(int id)
{
    static const char16_t* titles[] = {u"ｶｳﾝﾄ  ", u"時刻  ", u"ｺｰﾄﾞ", u"銘柄名", u"市場  "};
    return id >= 1 && id <= 5 ? QString::fromUtf16(titles[id - 1]) : QString();
}

QStringList ColumnChooserItems(const TSearchHeader& header, int conditionRows, bool timeColumnOff)
{
    QStringList out;
    for (int id = 1; id <= 5; ++id) {
        QString t = ResultColumnTitle(id);
        if (id == 2 && timeColumnOff)
            t += QStringLiteral("(無効)");
        out << t;
    }
    for (int r = 0; r < conditionRows && r < kConditionColumns; ++r) {
        const int i = header.IndicatorIds[size_t(r)];
        const int c = header.CriterionIds[size_t(r)];
        out << sjisPadLeft(IndicatorName(i).trimmed(), 16) + u'[' + sjisCut(CriterionName(c).trimmed(), 16) + u']';
    }
    return out;
}

int DeleteMarkedHits(std::vector<THitRecord>& hits, std::vector<uint8_t>& marks, TSearchHeader& header)
{
    std::vector<THitRecord> kept;
    kept.reserve(hits.size());
    int gone = 0;
    for (size_t i = 0; i < hits.size(); ++i) {
        if (i < marks.size() && marks[i])
            ++gone;
        else
            kept.push_back(hits[i]);
    }
    hits.swap(kept);
    // The marks are cleared but not shortened, so they can outnumber the hits afterwards; loops
    // over both must stop at the shorter one.
    std::fill(marks.begin(), marks.end(), uint8_t(0));
    header.HitCount = uint16_t(hits.size());
    header.Saved = 1;
    return gone;
}

void ResetColumnLayout(TSearchHeader& header, int tag, const TConditionRecord& condition,
                       const std::function<int(int id)>& defaultWidth)
{
    const bool timeShown = header.DateIndex == 1;
    for (int id = 1; id <= kResultColumns; ++id) {
        if (tag < 2)
            header.ColumnOrder[size_t(id - 1)] = uint8_t(id);
        if (tag == 1)
            continue;
        uint16_t& w = header.Widths[size_t(id - 1)];
        // Width 0 means a hidden column, and tag 2 must not bring it back.
        if (tag == 2 && w == 0)
            continue;
        // The time column borrows the default width of column 1, and ids 6-25 all share that of id
        // 6. The clamp below keeps a negative or oversized width from wrapping in 16 bits.
        const int base = id == 2 ? 1 : id > 5 ? 6 : id;
        w = id == 2 && !timeShown ? 0 : uint16_t(std::clamp(defaultWidth(base), 0, 65535));
    }
    if (tag < 2)
        for (int k = 0; k < kConditionColumns; ++k) {
            // Slots past the condition's row count are zeroed so that no ids of an earlier
            // condition remain.
            const bool used = k < condition.RowCount;
            header.IndicatorIds[size_t(k)] = used ? uint8_t(condition.Rows[size_t(k)].IndicatorId) : 0;
            header.CriterionIds[size_t(k)] = used ? uint8_t(condition.Rows[size_t(k)].CriterionId) : 0;
        }
}

THandOffStock HitHandOffStock(const TScreenData& data, const THitRecord& hit, bool forCompany)
{
    int digit = hit.MarketSlot;
    if (hit.Market == TMarketDigit::Jasdaq)
        digit = 4;
    else if (hit.Market == TMarketDigit::Hercules && !forCompany)
        digit = 5;
    return {data.CodeText(hit.Code).left(4), digit};
}

std::vector<THandOffStock> BoardStocksFromHits(const TScreenData& data, const std::vector<THitRecord>& hits,
                                               const std::vector<uint8_t>& marks)
{
    std::vector<THandOffStock> out;
    // The limit counts stocks taken, not hits scanned; marked hits beyond it are dropped without
    // notice.
    for (size_t i = 0; i < hits.size() && i < marks.size() && int(out.size()) < kBoardCodeMax; ++i) {
        if (!marks[i])
            continue;
        const THitRecord& h = hits[i];
        out.push_back(HitHandOffStock(data, h, false));
    }
    return out;
}

int LimitColourEntry(int indicatorId, int limitMark, int closeAtLimit, bool newFormat)
{
    if (limitMark == 0 || indicatorId < 1 || indicatorId > 4)
        return -1;
    int entry = -1;
    if (newFormat) {
        // Padding to two digits fixes the places: the ones digit selects entries 24/25 and the
        // tens digit 20/21. The tens digit is tested last and wins, so mark 13 with indicator 3
        // first gives 24, then 20. Digit 3 matches both directions, and for indicator 1
        // closeAtLimit decides: mark 3 with closeAtLimit 2 gives 25.
        const QString t = QStringLiteral("%1").arg(limitMark, 2, 10, QLatin1Char('0'));
        for (int place = 0; place < 2; ++place) {
            const int d = t[place == 0 ? 1 : 0].digitValue();
            const int up = place == 0 ? 24 : 20, down = place == 0 ? 25 : 21;
            if ((d == 1 || d == 3) && ((indicatorId == 1 && closeAtLimit == 1) || indicatorId == 3))
                entry = up;
            if ((d == 2 || d == 3) && ((indicatorId == 1 && closeAtLimit == 2) || indicatorId == 4))
                entry = down;
        }
        return entry;
    }
    // Older marks are not padded, so a single digit is read as the leading one: mark 1 with
    // indicator 1 gives 20, not 24. closeAtLimit plays no part here, and the leading digit again
    // overrides the second.
    const QString t = QString::number(limitMark);
    if (t.size() >= 2 && t[1] == u'1' && (indicatorId == 1 || indicatorId == 3))
        entry = 24;
    if (t.size() >= 2 && t[1] == u'2' && (indicatorId == 1 || indicatorId == 4))
        entry = 25;
    if (t[0] == u'1' && (indicatorId == 1 || indicatorId == 3))
        entry = 20;
    if (t[0] == u'2' && (indicatorId == 1 || indicatorId == 4))
        entry = 21;
    return entry;
}

} // namespace qv::scr
