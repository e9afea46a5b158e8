/*
 * Turns the stored numbers of a search hit into cell texts and colour entries, and keeps the
 * column order and the sort state of the result table. The text functions depend on their
 * arguments alone, and special stored values are tested before any number is formatted.
 * TitleClickSort and MoveColumnOrder change the header or order they are given, so the caller's
 * copy carries the state from one click or drag to the next. Column ids 1 to 5 are the fixed
 * columns and ids 6 to 25 the condition columns, which is why a value index is the id less 5.
 */
#include "screening/ui/ResultCells.h"

#include "screening/engine/ConditionFile.h"
#include "screening/engine/ResultSort.h"
#include "screening/engine/ScreenIndicators.h"
#include "screening/engine/SearchDriver.h"

#include "platform/text/Format.h"
#include "platform/text/Sjis.h"
#include "core/vocabulary/MarketDigit.h"

#include <algorithm>
#include <cmath>

namespace qv::scr {

namespace {

QString twoDigits(int v) { return v < 10 ? QStringLiteral("0") + QString::number(v) : QString::number(v); }

bool oneOf(int v, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

QString marketName(int market)
{
    switch (market) {
    case MarketNumber(TMarketDigit::Index):
        return QStringLiteral("指");
    case MarketNumber(TMarketDigit::Tokyo):
    case MarketNumber(TMarketDigit::Jasdaq):
        return QStringLiteral("東");
    case MarketNumber(TMarketDigit::Osaka):
        return QStringLiteral("大");
    case MarketNumber(TMarketDigit::Nagoya):
        return QStringLiteral("名");
    case MarketNumber(TMarketDigit::Hercules):
        return QStringLiteral("Ｈ");
    default:
        return {};
    }
}

// Sections 10 to 18 index the table from 0, so 13 gives the fourth entry. Anything outside that
// range gives one full-width blank, which keeps the column's width.
QString sectionName(int section)
{
    static const char16_t* const names[] = {u"  ", u"Ｐ", u"Ｓ", u"外", u"Ｇ", u"Ｇ", u"OP", u"Ｇ", u"他"};
    if (section < 10 || section > 18)
        return QStringLiteral("　");
    return QString::fromUtf16(names[section - 10]);
}

} // namespace

// Seconds past the full minute are dropped: 12630 is 3 hours 30 minutes after 06:00 and gives "
// 09:30 ". Hours do not wrap at midnight, so 64800 shows as 24:00.
QString SessionClockText(int seconds)
{
    return u' ' + twoDigits(seconds / 3600 + 6) + u':' + twoDigits((seconds % 3600) / 60) + u' ';
}

QString SectionMark(int market, int section)
{
    if (market != TMarketDigit::Tokyo && market != TMarketDigit::Jasdaq)
        return {};
    switch (section) {
    case 1:
        return QStringLiteral("Ｐ");
    case 2:
        return QStringLiteral("Ｓ");
    case 3:
        return QStringLiteral("Ｇ");
    default:
        return {};
    }
}

// For formats up to 8 a Tokyo hit ignores its own section and looks the code up in the list. A
// code outside the code range or beyond the end of the list counts as section 1. Other markets and
// later formats use the hit's section number.
QString MarketCellText(int market, int section, int format, int code, const std::vector<uint8_t>& sections)
{
    if (format <= 8 && market == TMarketDigit::Tokyo) {
        int s = 1;
        if (code >= kFirstCode && code <= kLastCode && size_t(code - kFirstCode) < sections.size())
            s = sections[size_t(code - kFirstCode)];
        return marketName(1) + SectionMark(1, s);
    }
    return MarketSectionText(market, section);
}

QString MarketSectionText(int market, int section)
{
    if (market >= 10)
        return {};
    // Nagoya has its own marks, and a section without one adds nothing, not even the blank that
    // sectionName would give.
    if (market == TMarketDigit::Nagoya) {
        QString mark;
        if (section == 17)
            mark = QStringLiteral("Ｎ");
        else if (section == 12)
            mark = QStringLiteral("Ｍ");
        else if (section == 11)
            mark = QStringLiteral("Ｐ");
        return marketName(3) + mark;
    }
    return marketName(market) + sectionName(section);
}

QString CodeCellText(const THitRecord& hit, const QString& codeText)
{
    // The loan mark is added only when it applies, while the group mark always takes one position,
    // as a blank if bit 0 is clear. Code 1301 with Loan 1 and Group 3 gives "**1301"; with Loan 0
    // and Group 2 it gives " 1301".
    QString text = hit.Loan == 1 ? u'*' + codeText : codeText;
    return ((hit.Group & 1) ? u'*' : u' ') + text;
}

QString TimeCellText(uint32_t time, bool& write)
{
    write = true;
    if (time == 65535)
        return QStringLiteral(" --:-- ");
    // This value means the cell keeps its present text: write turns false and the caller must not
    // store the empty result.
    if (time == 0x7FFFFFFF) {
        write = false;
        return {};
    }
    return Format("%7s", {SessionClockText(int(time))});
}

// The order of the tests matters: signals and dates have their own texts, then the special values
// are caught, and only then is a number format chosen. A signal shows the circle for kFound and
// dashes for every other value, kNotComputable included.
QString FormatValueCell(int I, int C, double v, int barKind, int decimals, bool wholeIndicator46)
{
    if (IsSignalCriterion(C))
        return Format("%6s", {FloatEq(v, kFound) ? QStringLiteral("  ○  ") : QStringLiteral("------")});
    if (IsDateCriterion(C)) {
        if (FloatEq(v, 0) || FloatEq(v, kNotComputable))
            return Format("%6s", {QStringLiteral("--------")});
        if (barKind >= 4 && barKind <= 7) {
            // The date is the whole part and the time the four decimals. 20240105.0930 prints as
            // 13 characters, and the pieces from positions 2, 9 and 11 make "240105 09:30".
            const QString s = Format("%12.4f", {v});
            return s.mid(2, 6) + u' ' + s.mid(9, 2) + u':' + s.mid(11, 2);
        }
        return Format("%12.0f", {v});
    }
    if (FloatEq(v, kNotComputable))
        return Format("%6s", {QStringLiteral("--------")});
    if (FloatEq(v, kOverflow))
        return Format("%6s", {QStringLiteral("  ∞  ")});
    if (FloatEq(v, kNegOverflow))
        return Format("%6s", {QStringLiteral(" -∞  ")});
    if (I > 200) {
        const double whole = std::trunc(v);
        // Indicators above 200 have two more values that stand for no result. They are compared
        // after truncation, so a fraction on the stored value does not matter.
        if (whole == 21474836.0 || whole == 2147483647.0)
            return Format("%6s", {QStringLiteral("--------")});
        const bool integral = C == 204 || C == 205 || (I >= 201 && I <= 203 && oneOf(C, {203, 212, 215, 219, 222})) ||
                              (I >= 231 && I <= 233) || (I >= 204 && I <= 207 && (C == 213 || C == 220)) ||
                              (oneOf(I, {201, 202, 203, 211, 215, 216, 217, 218, 219, 222, 224, 225, 230, 235}) &&
                               oneOf(C, {201, 213, 220}));
        return Format(integral ? "%12.0f" : "%12.2f", {v});
    }
    // A criterion outside this list shows two decimals unless it is a price level of one of the
    // indicators below. Both groups go on to the choice between whole numbers and the stock's
    // decimals.
    const bool countCriterion = oneOf(C, {4, 5, 12, 13, 18, 19, 26, 27, 33, 34, 35, 43});
    if (!countCriterion) {
        const bool priceLevel = (oneOf(I, {1, 2, 3, 4, 5, 20, 32, 33, 41, 46, 47}) && oneOf(C, {1, 3, 17, 20, 25, 28}));
        if (!priceLevel)
            return Format("%12.2f", {v});
    }
    // Indicator 5 with criterion 1 is a price level shown whole, while indicator 1 with criterion
    // 1 falls through to the decimals count. Criteria 19, 27, 35 and 43 are in neither list and so
    // follow the decimals count for every indicator up to 200.
    if ((oneOf(C, {4, 5, 12, 13, 18, 26, 33, 34}) && I >= 1 && I <= 5) || (I == 5 && oneOf(C, {1, 20, 28})) ||
        (wholeIndicator46 && I == 46 && oneOf(C, {1, 3, 17, 18, 20, 25, 26, 28})))
        return Format("%12.0f", {v});
    // The stock's own decimals; every count writes the cell, so a rebuild never keeps an old text.
    switch (decimals) {
    case 0:
        return Format("%12.0f", {v});
    case 1:
        return Format("%12.1f", {v});
    case 3:
        return Format("%12.3f", {v});
    case 4:
        return Format("%12.4f", {v});
    default:
        return Format("%12.2f", {v});
    }
}

QString FixedColumnTitle(int id)
{
    static const char16_t* const titles[] = {u"ｶｳﾝﾄ  ", u"時刻  ", u"ｺｰﾄﾞ", u"銘柄名", u"市場  "};
    return id >= 1 && id <= 5 ? QString::fromUtf16(titles[id - 1]) : QString();
}

int DefaultColumnBlanks(int id)
{
    static const int blanks[] = {6, 6, 7, 13, 4};
    return id >= 1 && id <= 5 ? blanks[id - 1] : 16;
}

bool GridColourScheme(int scheme, std::array<TColor, kGridColours>& c)
{
    static const TColor dark[kGridColours] = {
        0,     2697473, 8421504,  16776960, 65535,    35071,    16744448, 16777215, 65535,   16776960,
        65280, 65535,   16777215, 65535,    35071,    13553152, 255,      0,        3750312, 7624460,
        35071, 6813703, 35071,    6813703,  16744703, 16744448, 16744703, 13553152, 0};
    static const TColor light[kGridColours] = {
        16777215, 13697023, 8454143, 16711680, 0,        35071,    16711680, 0,        32768,    32768,
        32768,    0,        0,       32768,    35071,    16744448, 255,      0,        16761343, 16771280,
        35071,    6813703,  35071,   6813703,  16744703, 16744448, 16744703, 13553152, 0};
    // For an unknown scheme the caller's colours stay as they were.
    if (scheme != 0 && scheme != 1)
        return false;
    std::copy(std::begin(scheme == 0 ? dark : light), std::end(scheme == 0 ? dark : light), c.begin());
    return true;
}

int ColumnDisplayIndex(const TSearchHeader& header, int id) { return ColumnDisplayIndex(header.ColumnOrder, id); }

// The position returned counts from 1, although the array counts from 0. If an id occurs twice,
// the first place wins.
int ColumnDisplayIndex(const std::array<uint8_t, kResultColumns>& order, int id)
{
    for (int p = 1; p <= kResultColumns; ++p)
        if (order[size_t(p - 1)] == id)
            return p;
    return 255;
}

void MoveColumnOrder(TSearchHeader& header, int from, int to, int count)
{
    MoveColumnOrder(header.ColumnOrder, from, to, count);
}

void MoveColumnOrder(std::array<uint8_t, kResultColumns>& o, int from, int to, int count)
{
    // The cap keeps every index inside the array, whatever count the caller passes.
    count = std::min(count, kResultColumns);
    if (from < 0 || to < 0 || from >= count || to >= count || from == to)
        return;
    const uint8_t id = o[size_t(from)];
    // The entries between the two places shift by one to close the gap, and the direction decides
    // which copy is safe for overlapping ranges. From 1,2,3,4,5, moving 1 to 3 gives 1,3,4,2,5,
    // and moving 3 to 1 gives 1,4,2,3,5.
    if (from < to)
        std::move(o.begin() + from + 1, o.begin() + to + 1, o.begin() + from);
    else
        std::move_backward(o.begin() + to, o.begin() + from, o.begin() + from + 1);
    o[size_t(to)] = id;
}

void TitleClickSort(std::vector<THitRecord>& hits, TSearchHeader& header, int id)
{
    const int count = int(hits.size());
    // Another column starts its own cycle: the direction is cleared here and the next step makes
    // it 1. Repeated clicks on one column go 1, 2, 0.
    if (id != header.SortColumn)
        header.SortDirection = 0;
    header.SortDirection = header.SortDirection == 2 ? 0 : uint8_t(header.SortDirection + 1);
    if (header.SortDirection == 0) {
        SortHitsByKey(hits, 1, count, 3, false);
        header.SortColumn = 0;
        return;
    }
    header.SortColumn = uint8_t(id);
    const bool codeRuns = id == 1 || id == 2 || (id >= 5 && id <= 25);
    if (header.SortDirection == 1) {
        if ((id >= 1 && id <= 3) || id == 5)
            SortHitsByKey(hits, 1, count, id, false);
        else if (id >= 6 && id <= 25) {
            // Column id 7 sorts by value 2. Hits without a computable value are moved behind the
            // others after the sort, so they do not lead the ascending list.
            SortHitsByValue(hits, 1, count, id - 5, false);
            MoveUncomputableLast(hits, id - 5);
        } else if (id == 4)
            SortHitsByName(hits, 1, count, false);
        if (codeRuns)
            SortEqualRunsByCode(hits, 1, count, id);
    } else {
        // The second click does not sort by the column again but turns round the order the first
        // click left, so the hits must not be reordered in between. Runs of equal entries are then
        // put back in code order.
        ExchangeHitRange(hits, 1, count);
        if (codeRuns || id == 3)
            SortEqualRunsByCode(hits, 1, count, id);
    }
}

// Entries stay at -1 for an unknown indicator, for price mode 0 or for a mark of 0. A marked cell
// takes the background entry two higher and the text entry two lower than an unmarked one.
TLimitColours LimitMarkColours(int indicator, int m, int closeAtLimit, bool marked, bool limitMarkFormat)
{
    TLimitColours out;
    const TScreenIndicator* row = FindScreenIndicator(indicator);
    const int field = row ? row->priceMode : 0;
    if (m == 0 || field == 0)
        return out;
    // The high shows the limit up, the low the limit down, the close the limit it closed at.
    const bool close = field == 4;
    const bool up = field == 2 || (close && closeAtLimit == 1);
    const bool down = field == 3 || (close && closeAtLimit == 2);
    if (limitMarkFormat) {
        // In this format the units digit rules the background and the tens digit the text; 1 means
        // up, 2 down and 3 both. With mark 13 an unmarked high cell gets background 24 and text
        // 22, while the low cell gets only background 25.
        const int units = m % 10, tens = (m / 10) % 10;
        if (up && (units == 1 || units == 3))
            out.Background = marked ? 26 : 24;
        if (down && (units == 2 || units == 3))
            out.Background = marked ? 27 : 25;
        if (up && (tens == 1 || tens == 3))
            out.Text = marked ? 20 : 22;
        if (down && (tens == 2 || tens == 3))
            out.Text = marked ? 21 : 23;
        return out;
    }
    // Here the digits are read from the left: the first rules the text, the second the background,
    // and closeAtLimit plays no part. Mark 12 gives an unmarked close cell text 22 and background
    // 25; the single digit 2 gives it text 23 alone.
    const bool highSide = close || field == 2, lowSide = close || field == 3;
    const QString t = QString::number(m);
    if (t.size() >= 2) {
        if (t[1] == u'1' && highSide)
            out.Background = marked ? 26 : 24;
        if (t[1] == u'2' && lowSide)
            out.Background = marked ? 27 : 25;
    }
    if (t[0] == u'1' && highSide)
        out.Text = marked ? 20 : 22;
    if (t[0] == u'2' && lowSide)
        out.Text = marked ? 21 : 23;
    return out;
}

} // namespace qv::scr
