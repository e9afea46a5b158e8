/*
 * Picks the records of the code-name table that fit a search and turns them into padded display
 * cells; HitCellToCode goes the other way, from cell to code. Both public searches run
 * searchTable, which applies the test of the mode, and hand it a predicate for the conditions in
 * which they differ. Names are compared as Shift-JIS bytes after full-width blanks are removed
 * from both sides.
 */
#include "core/protocol/StockSearch.h"

#include "core/numbers/NumberText.h"
#include "core/codes/StockCodes.h"
#include "platform/text/Sjis.h"

namespace qv {

bool CodePatternMatches(const QString& pattern, const QString& code)
{
    // The pattern sets the length, so it works as a prefix: "72" takes "7203", and an empty
    // pattern takes any code. A star past the end of the code still passes; another character
    // there fails.
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'*')
            continue;
        if (i >= code.size() || pattern[i] != code[i])
            return false;
    }
    return true;
}

QByteArray RemoveWideSpaces(const QByteArray& sjis)
{
    QByteArray out;
    out.reserve(sjis.size());
    for (qsizetype i = 0; i < sjis.size(); ++i) {
        const auto b = static_cast<unsigned char>(sjis[i]);
        // Stepping by whole characters keeps a trail byte 0x81 before 0x40 from passing for the
        // blank: 83 81 40 stays as it is. A lead byte at the very end is copied alone.
        if (isSjisLeadByte(b) && i + 1 < sjis.size()) {
            if (!(b == 0x81 && static_cast<unsigned char>(sjis[i + 1]) == 0x40)) {
                out.append(sjis[i]);
                out.append(sjis[i + 1]);
            }
            ++i;
        } else {
            out.append(sjis[i]);
        }
    }
    return out;
}

QString RemoveWideSpaces(const QString& text)
{
    QString t = text;
    t.remove(QChar(0x3000));
    return t;
}

QString HitCellToCode(const QString& cell)
{
    const QString t = cell.trimmed();
    QString code = PadZeroLeft(t.left(4).trimmed(), 4);
    // "  7203     1" trims to 10 characters ending in "1" and gives "72037"; "  7203" gives
    // "7203".
    if (t.size() == 10 && t[9] == u'1')
        code += u'7';
    return code;
}

namespace {

TSearchHit makeHit(const TCodeNameRec& r, int mode)
{
    TSearchHit h;
    h.CodeCell = QStringLiteral("  ") + PadZeroLeft(r.CodeText(), 4);
    if (mode == 3)
        h.CodeCell += QStringLiteral("     1");
    h.NameCell = QStringLiteral("  ") + fromSjis(r.NameSjis());
    return h;
}

bool filterMatches(uint8_t flags, const TSearchFilters& f)
{
    // The boxes add up, so one fitting box is enough and none checked finds nothing. The margin
    // boxes need both bits: flags 0x20 alone fail the 0x22 test.
    return (f.Nikkei225 && (flags & 0x01)) || (f.Tosho && (flags & 0x02)) || (f.Meisho && (flags & 0x08)) ||
           (f.ToshoMargin && (flags & 0x22) == 0x22) || (f.MeishoMargin && (flags & 0x28) == 0x28);
}

bool nameMatches(const QByteArray& wanted, const TCodeNameRec& r)
{
    return wanted.isEmpty() || RemoveWideSpaces(r.NameSjis()).contains(wanted);
}

// One pass over the table: the records the search mode takes that `also` takes too.
template <class Also>
std::vector<TSearchHit> searchTable(std::span<const TCodeNameRec> table, int mode, const QString& pattern,
                                    const QString& name, Also also)
{
    const QString pat = pattern.trimmed().left(4);
    const QByteArray wanted = RemoveWideSpaces(toSjis(name));
    std::vector<TSearchHit> hits;
    for (const TCodeNameRec& r : table) {
        const uint8_t flags = r.Flags();
        const bool deriv = r.IsDerivativeEntry();
        if ((mode == 1 || mode == 2) && deriv)
            continue;
        const int32_t no = r.CodeNo();
        bool match = false;
        switch (mode) {
        case 0:
            match = CodePatternMatches(pat, r.CodeText()) && nameMatches(wanted, r);
            break;
        case 1:
            match = IsIndexCode(no, 0, deriv ? 1 : 0);
            break;
        case 2:
            match = IsSessionIndexCode(no, 0);
            break;
        case 3:
            match = IsDerivative(no, 0, flags, 0);
            break;
        default:
            // An unknown mode leaves match false, so the result is empty.
            break;
        }
        if (match && also(r))
            hits.push_back(makeHit(r, mode));
    }
    return hits;
}

} // namespace

std::vector<TSearchHit> SearchCodeNames(std::span<const TCodeNameRec> table, int mode, const QString& pattern,
                                        const QString& name, const TSearchFilters& filters)
{
    return searchTable(table, mode, pattern, name, [&](const TCodeNameRec& r) {
        if (mode == 0)
            return IsStockCode(r.CodeText()) && filterMatches(r.Flags(), filters);
        if (mode == 1)
            return !IsStockCode(r.CodeText()) && !IsDerivCodeRangeA(r.CodeNo());
        return true;
    });
}

std::vector<TSearchHit> Search225CodeNames(std::span<const TCodeNameRec> table, int mode, const QString& pattern,
                                           const QString& name)
{
    return searchTable(table, mode, pattern, name,
                       [](const TCodeNameRec& r) { return !IsDerivCodeRangeA(r.CodeNo()); });
}

} // namespace qv
