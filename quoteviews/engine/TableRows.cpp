/*
 * Converts row records to and from their fixed 304-byte form, chooses the texts and tones of
 * cells, and reorders rows. Serialising and parsing use the same offsets, so a change to one must
 * be made in the other. A column sort starts with TableSortKind, which turns a header into a
 * comparison kind, and SortTableRows then moves cells and record together so that they stay
 * parallel. Fill positions tie a record to its original place: direction 0 of the sort reads them,
 * and deleting a board slot renumbers them.
 */
#include "quoteviews/engine/TableRows.h"

#include "core/vocabulary/MarketDigit.h"
#include "platform/text/Format.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "quoteviews/engine/TableColumns.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// Writes a length byte and then at most maxBytes bytes, without a terminator. The rest of the
// field keeps what the buffer held, which is zero here. The name, for example, takes byte 27 for
// its length and 28 to 39 for its text, ending just before the home page at 40.
void putShortString(QByteArray& out, int offset, int maxBytes, const QString& text)
{
    const QByteArray b = toSjis(sjisCut(text, maxBytes));
    const int n = int(std::min<qsizetype>(b.size(), maxBytes));
    out[offset] = char(n);
    std::memcpy(out.data() + offset + 1, b.constData(), size_t(n));
}

QString getShortString(const char* p, int offset, int maxBytes)
{
    const int n = std::min(int(uint8_t(p[offset])), maxBytes);
    return fromSjis(p + offset + 1, n);
}

} // namespace

QString TrimText(const QString& text)
{
    qsizetype a = 0, b = text.size();
    while (a < b && text[a].unicode() <= u' ')
        ++a;
    while (b > a && text[b - 1].unicode() <= u' ')
        --b;
    return text.mid(a, b - a);
}

bool NoDataName(const QString& name)
{
    // The record's 12 characters: the name padded with blanks.
    const QString trimmed = TrimText(name);
    return trimmed.isEmpty() || trimmed == u"該当無し";
}

// Bytes 1, 10, 11, 302 and 303 belong to no field and stay zero from the initial fill, so equal
// records give equal bytes.
QByteArray SerialiseTableRow(const TTableRow& r)
{
    QByteArray out(kTableRowSize, '\0');
    char* p = out.data();
    le::put<uint8_t>(p, 0, r.Market);
    le::put<int16_t>(p, 2, r.CodeNo);
    le::put<int32_t>(p, 4, r.FillPosition);
    le::put<uint8_t>(p, 8, r.Lending);
    le::put<uint8_t>(p, 9, r.HighLow1);
    le::put<int32_t>(p, 12, r.High);
    le::put<int32_t>(p, 16, r.Low);
    le::put<int32_t>(p, 20, r.Current);
    le::put<uint8_t>(p, 24, r.NoData);
    le::put<uint8_t>(p, 25, r.HighLow2);
    le::put<uint8_t>(p, 26, r.Field26);
    putShortString(out, 27, 12, r.Name);
    putShortString(out, 40, 255, r.HomePage);
    le::put<uint8_t>(out.data(), 296, r.Field296);
    putShortString(out, 297, 4, r.CodeText);
    return out;
}

TTableRow ParseTableRow(const char* p)
{
    TTableRow r;
    r.Market = le::get<uint8_t>(p, 0);
    r.CodeNo = le::i16(p, 2);
    r.FillPosition = le::i32(p, 4);
    r.Lending = le::get<uint8_t>(p, 8);
    r.HighLow1 = le::get<uint8_t>(p, 9);
    r.High = le::i32(p, 12);
    r.Low = le::i32(p, 16);
    r.Current = le::i32(p, 20);
    r.NoData = le::get<uint8_t>(p, 24);
    r.HighLow2 = le::get<uint8_t>(p, 25);
    r.Field26 = le::get<uint8_t>(p, 26);
    r.Name = getShortString(p, 27, 12);
    r.HomePage = getShortString(p, 40, 255);
    r.Field296 = le::get<uint8_t>(p, 296);
    r.CodeText = getShortString(p, 297, 4);
    return r;
}

void ResetTableRows(TTableRows& rows) { rows.fill(TTableRow{}); }

void SwapTableRows(TTableRows& rows, int a, int b)
{
    if (a < 1 || b < 1 || a > kTableRowCount || b > kTableRowCount)
        return;
    std::swap(rows[size_t(a - 1)], rows[size_t(b - 1)]);
}

// A section without its own text leaves the switch and falls back to the market's general name; a
// market that is unknown or not labelled gives four blanks.
QString MarketText(int market, int section)
{
    switch (market) {
    case MarketNumber(TMarketDigit::Tokyo):
        switch (section) {
        case 11:
            return u"東Ｐ"_qs;
        case 12:
            return u"東Ｓ"_qs;
        case 17:
            return u"東Ｇ"_qs;
        case 18:
            return u"東他"_qs;
        }
        break;
    case MarketNumber(TMarketDigit::Osaka):
        if (section == 16 || section == 23)
            return u"オプ"_qs;
        break;
    case MarketNumber(TMarketDigit::Nagoya):
        switch (section) {
        case 11:
            return u"名Ｐ"_qs;
        case 12:
            return u"名Ｍ"_qs;
        case 17:
            return u"名Ｎ"_qs;
        }
        break;
    }
    const TMarketInfo* m = FindMarket(market);
    return m && m->Labelled ? QString::fromUtf8(m->Name) : u"    "_qs;
}

QString PadText(int width, const QString& text)
{
    if (width < 0)
        return {};
    return sjisPadLeft(TrimText(text), width);
}

// The checks run from weakest to strongest and each overwrites the one before. With HighLow1 = 3,
// HighLow2 = 1 and current, high and low all equal, the current cell goes from NewHigh to NewLow
// and ends as StopHigh. The index views return early with the column's own tone, so their records'
// flags have no effect.
TCellTone TableCellTone(int view, int id, const TTableRow& rec)
{
    using T = TCellTone;
    if (view < TblRanking || view >= kTableViewCount)
        return T::Plain;
    T tone = TableColumnTone(view, id);
    if (view == TblMshIdx || view == TblCliIdx)
        return tone;
    if (tone == T::CodeName && rec.Lending == 1)
        tone = T::Lending;
    const TFieldSlot field = TableColumnField(view, id);
    const bool current = field == SlotCurrent;
    const bool high = field == SlotHigh || (current && rec.Current == rec.High);
    const bool low = field == SlotLow || (current && rec.Current == rec.Low);
    if (HighSide(rec.HighLow1) && high)
        tone = T::NewHigh;
    if (LowSide(rec.HighLow1) && low)
        tone = T::NewLow;
    if (HighSide(rec.HighLow2) && high)
        tone = T::StopHigh;
    if (LowSide(rec.HighLow2) && low)
        tone = T::StopLow;
    if (field == SlotRank)
        tone = T::RankNo;
    return tone;
}

TSortKind TableSortKind(int view, const QString& header, bool itemNumbersAsText)
{
    switch (TableColumnSort(view, TableColumnTitled(view, header))) {
    case TColumnSort::Whole:
        return TSortKind::Whole;
    case TColumnSort::Decimal:
        return TSortKind::Decimal;
    case TColumnSort::Text:
        return TSortKind::Text;
    case TColumnSort::ItemNo:
        return itemNumbersAsText ? TSortKind::Text : TSortKind::Whole;
    }
    return TSortKind::Whole;
}

namespace {

// Leading blanks and a sign are accepted; anything else that is no number gives nullopt.
bool ParseCellNumber(const QString& cell, TSortKind kind, double& out)
{
    QStringView t(cell);
    while (!t.isEmpty() && t.front() == u' ')
        t = t.mid(1);
    if (t.isEmpty())
        return false;
    if (kind == TSortKind::Whole) {
        int v = 0;
        // A text with "$" or "x" counts as no number even if TryStrToInt accepts it, so
        // hexadecimal notation is not sorted by value.
        if (!TryStrToInt(t, v) || t.contains(u'$') || t.contains(u'x') || t.contains(u'X'))
            return false;
        out = v;
        return true;
    }
    return TryStrToFloat(t, out);
}

} // namespace

void SortTableRows(std::vector<TSortRow>& rows, int column, int direction, TSortKind kind)
{
    const int n = int(rows.size());
    if (n < 2)
        return;
    if (direction == 0) {
        // Places before k - 1 are already settled, so the search starts there. Fill positions 3,
        // 1, 2 become 1, 3, 2 and then 1, 2, 3. When no row has position k, nothing is swapped for
        // that place.
        for (int k = 1; k < n; ++k)
            for (int j = k - 1; j < n; ++j)
                if (rows[size_t(j)].Record.FillPosition == k) {
                    std::swap(rows[size_t(k - 1)], rows[size_t(j)]);
                    break;
                }
        return;
    }
    const bool ascending = direction == 1;
    struct TKey {
        double Number = 0;
        QByteArray Text;
        int Index = 0;
    };
    std::vector<TKey> keys(static_cast<size_t>(n));
    // The placeholder's sign follows the direction, which keeps unreadable cells at the end: 5,
    // "----", 9 sorts to 5, 9, "----" ascending and to 9, 5, "----" descending.
    const double placeholder = ascending ? 2147483647.0 : -2147483647.0;
    for (int i = 0; i < n; ++i) {
        TKey& k = keys[size_t(i)];
        k.Index = i;
        const QString cell =
            column >= 0 && column < rows[size_t(i)].Cells.size() ? rows[size_t(i)].Cells[column] : QString();
        if (kind == TSortKind::Text)
            k.Text = toSjis(cell);
        else if (!ParseCellNumber(cell, kind, k.Number))
            k.Number = placeholder;
    }
    // Descending order swaps the operands instead of reversing the result; a reversal would also
    // turn round the order of equal rows.
    std::stable_sort(keys.begin(), keys.end(), [&](const TKey& a, const TKey& b) {
        if (kind == TSortKind::Text) {
            // Texts compare by their Shift-JIS bytes, not by locale; when one is the start of the
            // other, the shorter is the lesser, as "AB" before "ABC".
            const int c =
                std::memcmp(a.Text.constData(), b.Text.constData(), size_t(std::min(a.Text.size(), b.Text.size())));
            const bool less = c < 0 || (c == 0 && a.Text.size() < b.Text.size());
            const bool greater = c > 0 || (c == 0 && a.Text.size() > b.Text.size());
            return ascending ? less : greater;
        }
        return ascending ? a.Number < b.Number : b.Number < a.Number;
    });
    // Only the small keys were sorted. Each index occurs once among them, so every row is moved
    // from exactly once.
    std::vector<TSortRow> sorted;
    sorted.reserve(size_t(n));
    for (const TKey& k : keys)
        sorted.push_back(std::move(rows[size_t(k.Index)]));
    rows = std::move(sorted);
}

// Packs in place: out never passes i, so no unread row is overwritten. With positions 1, 2, 3, 4
// and slot 2 deleted, the rows become 1, 2, 3 and one empty row.
void RenumberListRowsAfterDelete(TTableRows& rows, int count, int slot)
{
    count = std::clamp(count, 0, kTableRowCount);
    int out = 0;
    for (int i = 0; i < count; ++i) {
        TTableRow r = rows[size_t(i)];
        if (r.FillPosition == slot)
            continue;
        // The empty marker is larger than any slot, so without this test it would be lowered too
        // and IsEmpty would no longer recognise the row.
        if (r.FillPosition != kNoFillPosition && r.FillPosition > slot)
            --r.FillPosition;
        rows[size_t(out++)] = std::move(r);
    }
    for (int i = out; i < count; ++i)
        rows[size_t(i)] = TTableRow{};
}

} // namespace qv
