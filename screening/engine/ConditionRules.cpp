/*
 * Holds the rules of a condition editor as plain functions that open no window. The checks and row
 * builder look up the indicator's row in FindScreenIndicator and the pair's words in
 * CriterionSpec, and these decide how a count is typed, which bound range applies and which mode
 * list is offered. Typed text passes through CheckFieldValue one field at a time,
 * BuildRowFromFields turns a set of fields into a TConditionRow, TEditorRows arranges the rows,
 * and RecordForSave produces the record to write. FormatConditionRow goes the other way, from a
 * stored row to grid text. The edited rows in TEditorRows are the state that changes; the tables
 * are constant.
 */
#include "screening/engine/ConditionRules.h"

#include "screening/engine/ScreenIndicators.h"

#include "platform/text/Format.h"
#include "platform/text/Sjis.h"

#include <cmath>

namespace qv::scr {

namespace {

// Day, week, month and minute values of the default-code table's 64 rows.
constexpr uint16_t kDefaultCodes[64][4] = {
    {25, 26, 12, 13}, {75, 26, 24, 75}, {13, 9, 4, 13},   {26, 18, 8, 26},  {26, 13, 6, 26},    {12, 9, 4, 12},
    {24, 18, 8, 24},  {30, 26, 24, 30}, {14, 9, 4, 13},   {25, 12, 6, 25},  {25, 13, 6, 13},    {42, 26, 9, 42},
    {26, 9, 6, 26},   {42, 13, 9, 42},  {3, 3, 3, 3},     {9, 9, 4, 13},    {30, 12, 9, 30},    {26, 26, 12, 26},
    {30, 30, 24, 30}, {40, 40, 40, 40}, {17, 17, 17, 17}, {62, 62, 62, 62}, {26, 26, 26, 13},   {75, 13, 6, 13},
    {90, 20, 12, 16}, {30, 13, 13, 30}, {25, 10, 10, 25}, {30, 13, 12, 30}, {5, 3, 3, 5},       {25, 13, 9, 13},
    {9, 9, 9, 5},     {10, 6, 6, 10},   {30, 15, 12, 30}, {25, 13, 3, 25},  {2, 2, 2, 2},       {30, 26, 6, 30},
    {10, 5, 4, 10},   {30, 26, 12, 30}, {14, 14, 14, 14}, {25, 26, 24, 25}, {52, 52, 52, 26},   {18, 18, 18, 18},
    {1, 1, 1, 1},     {10, 13, 6, 10},  {8, 2, 1, 8},     {13, 3, 2, 13},   {1, 1, 1, 1},       {300, 300, 300, 300},
    {2, 2, 2, 2},     {10, 10, 10, 10}, {26, 26, 26, 13}, {13, 13, 6, 13},  {5, 5, 5, 5},       {15, 15, 15, 15},
    {30, 30, 30, 30}, {27, 27, 27, 14}, {25, 13, 6, 25},  {75, 26, 12, 75}, {200, 52, 24, 200}, {5, 13, 3, 5},
    {75, 52, 24, 26}, {75, 26, 24, 26}, {25, 13, 12, 13}, {9, 9, 9, 9},
};

// Indexed by modeSet, mode2Set or crossModeSet of the indicator. Set 0 is empty and stands for no
// modes. Shorter sets end in null pointers, which ModeName skips, so a set of more than nine names
// needs a wider array. The order matters: the 1-based position of a name is the mode number stored
// in a row.
const char16_t* const kModeSets[14][9] = {
    {},
    {u"始値", u"高値", u"安値", u"終値"},
    {u"ＳＲＶ％Ｋ", u"ＳＲＶ％Ｄ", u"ＳＲＶ％ＳＤ"},
    {u"基準", u"転換", u"先行１", u"先行２", u"遅行", u"始値", u"高値", u"安値", u"終値"},
    {u"－ＤＩ", u"ＡＤＸ", u"ＡＤＸＲ"},
    {u"＋ＤＩ", u"ＡＤＸ", u"ＡＤＸＲ"},
    {u"ＡＤＸ", u"ＡＤＸＲ"},
    {u"ＭＡＣＤ", u"ＭＡＣＤ平均"},
    {u"ベクトル", u"ベクトル平均"},
    {u"ＳＲＶ－Ｋ", u"ＳＲＶ－Ｄ"},
    {u"ＯＲレシオＯ", u"ＯＲレシオＲ"},
    {u"ＯＲレシオＯ", u"ＯＲレシオＲ"},
    {u"ＡＤＸ", u"ＡＤＸＲ", u"＋ＤＩ", u"－ＤＩ"},
    {u"単純平均", u"修正平均"},
};

// An id without an indicator row is treated as taking whole bar counts.
TBarInput barInputOf(int indicator)
{
    const TScreenIndicator* row = FindScreenIndicator(indicator);
    return row ? row->barInput : TBarInput::Whole;
}

// For these four criteria ModeName prefers the indicator's crossModeSet in list 1, and
// CrossBarCodes may take its codes from the chosen mode item.
bool crossCriterion(int criterion) { return criterion >= 6 && criterion <= 9; }

// Builds "  1 name": the number in three characters, then a blank. IdOfItemText reads the number
// back from those three characters and FormatConditionRow cuts them off, so the layout must stay
// the same in all three places.
QString modeItem(int item, const QString& name, int width)
{
    return sjisPadRight(QStringLiteral("%1 ").arg(item, 3) + name, width);
}

bool inList(int v, std::initializer_list<int> list)
{
    for (int x : list)
        if (x == v)
            return true;
    return false;
}

// Each result is four characters wide, blanks included, so that the joined counts stay in columns.
// A zero is a real value only for Cumulative input; elsewhere 0 and 0xFFFF both show as blanks.
QString countCell(uint16_t v, int indicator)
{
    const TBarInput input = barInputOf(indicator);
    if (input == TBarInput::Cumulative && v == 0)
        return QStringLiteral("   0");
    if (v == 0 || v == 0xFFFF)
        return QStringLiteral("    ");
    // Counts of this kind are stored times 1000. A stored 20 is formatted as "0.020", and dropping
    // the leading zero gives ".020", which fits the four characters.
    if (input == TBarInput::Thousandths)
        return Format("%5.3f", {v / 1000.0}).mid(1, 4);
    return QStringLiteral("%1").arg(v, 4);
}

TCheckMessage msg(const char16_t* title, const QString& line, int icon)
{
    return {QString::fromUtf16(title), line, {}, icon};
}

TFieldCheck fail(TCheckMessage m) { return {false, 0, 0, std::move(m)}; }

bool readDecimal(const QString& text, double& v) { return TryStrToFloat(text.trimmed(), v); }

} // namespace

// Rows and bar kinds count from 1, the array from 0. Row 2 for bar kind 3 is kDefaultCodes[1][2],
// which is 24.
int DefaultCode(int row, int barKind)
{
    if (row < 1 || row > 64 || barKind < 1 || barKind > kEditorBarKinds)
        return 0;
    return kDefaultCodes[row - 1][barKind - 1];
}

// The size of the code selects its meaning. Below 10000 it is a row of the default table: code 1
// for bar kind 2 gives 26. From 10000 to 19999 it is the number itself plus 10000: 10025 gives 25.
std::optional<TValueCode> ResolveValueCode(int code, int barKind)
{
    if (code <= 0 || code >= 65535)
        return std::nullopt;
    if (code < 10000)
        return TValueCode{false, DefaultCode(code, barKind), double(DefaultCode(code, barKind))};
    if (code < 20000)
        return TValueCode{false, code - 10000, double(code - 10000)};
    // From 20000 up, the leading digit is the number of decimals and the last four digits are the
    // value: 20150 has two decimals and gives 150 / 100 = 1.5. The whole part stays 0, so callers
    // must look at the decimal flag.
    const int d = code / 10000;
    const int n = code % 10000;
    return TValueCode{true, 0, n / std::pow(10.0, d)};
}

// The three lists differ on purpose of use, so they can't be merged without changing output: 26 to
// 29 are whole only here, and 25 is whole here and for the keys but has two decimals in the
// messages. Index 0 is in none of them.
bool BoundIsWhole(int index) { return inList(index, {1, 2, 3, 8, 9, 13, 14, 15, 22, 23, 25, 26, 27, 28, 29}); }
bool BoundKeyIsWhole(int index) { return inList(index, {1, 2, 3, 8, 9, 13, 14, 15, 22, 23, 25}); }
bool BoundMessageIsWhole(int index) { return inList(index, {1, 2, 3, 8, 9, 13, 14, 15, 22, 23}); }
QString FormatBound(double v, bool whole) { return Format(whole ? "%13.0f" : "%13.2f", {v}); }

QStringList BollingerModeSet(int set)
{
    static const char16_t* lines[] = {u"＋３σ", u"＋２σ", u"＋１σ", u"中心線", u"－１σ", u"－２σ", u"－３σ"};
    static const char16_t* prices[] = {u"始値", u"高値", u"安値", u"終値"};
    QStringList names;
    // Lines come before prices, so in set 2 items 1-7 are band lines and 8-11 are prices.
    // CrossBarCodes relies on this split.
    if (set == 2 || set == 3)
        for (const char16_t* n : lines)
            names << QString::fromUtf16(n);
    if (set == 1 || set == 2)
        for (const char16_t* n : prices)
            names << QString::fromUtf16(n);
    QStringList out;
    for (int k = 0; k < names.size(); ++k)
        out << modeItem(k + 1, names[k], 12);
    return out;
}

bool IsBollingerPair(int indicator, int criterion)
{
    const TScreenIndicator* row = FindScreenIndicator(indicator);
    return row && row->bands && TScreenIndicator::has(row->pairedCriteria, criterion);
}

// The name is found in three steps: the pair must have modes at all, then the set is chosen, then
// the item is taken from it. An item past the end gives an empty string, which is how ModeItems
// notices the end of a list.
QString ModeName(int indicator, int criterion, int item, int which)
{
    const TCriterionSpec* spec = CriterionSpec(indicator, criterion);
    const TScreenIndicator* row = FindScreenIndicator(indicator);
    if (!spec || !row || item < 1 || (which != 1 && which != 2))
        return {};
    if (spec->Word[13] == 0)
        return {};
    // Band indicators ignore kModeSets. Criteria 6 and 7 offer prices in list 1 and lines with
    // prices in list 2, paired criteria offer lines with prices in both, and the remaining ones
    // offer the lines alone.
    if (row->bands) {
        int set = 3;
        if (criterion == 6 || criterion == 7)
            set = which == 1 ? 1 : 2;
        else if (IsBollingerPair(indicator, criterion))
            set = 2;
        const QStringList s = BollingerModeSet(set);
        return item <= s.size() ? s[item - 1] : QString();
    }
    int set = row->modeSet;
    // A separate second set applies to list 2 only, the cross set to list 1 only. Without them
    // both lists fall back to modeSet.
    if (which == 2 && row->mode2Set)
        set = row->mode2Set;
    else if (which == 1 && row->crossModeSet && crossCriterion(criterion))
        set = row->crossModeSet;
    if (set == 0)
        return {};
    std::vector<QString> names;
    for (const char16_t* n : kModeSets[set])
        if (n)
            names.push_back(QString::fromUtf16(n));
    if (item > int(names.size()))
        return {};
    return modeItem(item, names[size_t(item - 1)], 16);
}

QStringList ModeItems(int indicator, int criterion, int which)
{
    QStringList out;
    const TScreenIndicator* row = FindScreenIndicator(indicator);
    if (which == 2 && !(row && row->mode2List))
        return out;
    // The longest list is the band's, lines and prices.
    for (int i = 1; i <= 12; ++i) {
        const QString n = ModeName(indicator, criterion, i, which);
        if (!n.isEmpty())
            out << n;
    }
    return out;
}

// Ids above 200 go with criteria 201-224 and the others with 1-43, because CriterionSpec has no
// entry for a mix of the two blocks.
std::vector<int> OfferedCriteria(int indicator)
{
    std::vector<int> out;
    const int first = indicator > 200 ? 201 : 1;
    const int last = indicator > 200 ? 224 : 43;
    for (int c = first; c <= last; ++c)
        if (const TCriterionSpec* s = CriterionSpec(indicator, c); s && s->offered())
            out.push_back(c);
    return out;
}

// Position 0 means either that the wanted criterion is first or that it isn't offered; a caller
// that must tell them apart has to compare the item.
QStringList CriterionItems(int indicator, int wanted, int* position)
{
    QStringList out;
    int pos = 0;
    for (int c : OfferedCriteria(indicator)) {
        if (c == wanted)
            pos = int(out.size());
        out << CriterionNameEntry(c);
    }
    if (position)
        *position = pos;
    return out;
}

int IdOfItemText(const QString& text)
{
    bool ok = false;
    const int v = text.left(3).trimmed().toInt(&ok);
    return ok ? v : 0;
}

// A number 0 also becomes 1, so the result can be used as a criterion id without testing for
// "none".
int CriterionIdOfText(const QString& text)
{
    const int v = IdOfItemText(text);
    return v ? v : 1;
}

bool IsModeDependent(int indicator, int criterion)
{
    const TScreenIndicator* row = FindScreenIndicator(indicator);
    return row && TScreenIndicator::has(row->modeBarCriteria, criterion);
}

std::vector<uint16_t> CrossBarCodes(int indicator, int criterion, int mode1, int mode2)
{
    if (!IsModeDependent(indicator, criterion))
        return {};
    const TScreenIndicator* row = FindScreenIndicator(indicator);
    const auto codesOf = [](const TBarCodes& b) {
        return std::vector<uint16_t>(b.codes.begin(), b.codes.begin() + b.count);
    };
    if (row->bands) {
        // Band lines (items 1-7 of the longer set) need the band's codes, prices none; the line
        // with codes goes first.
        auto codes = [&](int item) {
            // A price or no selection yields as many zeros as the band has codes, which keeps both
            // halves of the joined list the same length.
            return item >= 1 && item <= 7 ? codesOf(row->bars) : std::vector<uint16_t>(size_t(row->bars.count), 0);
        };
        std::vector<uint16_t> a = codes(mode1), b = codes(mode2);
        // With mode1 = 9 (a price) and mode2 = 2 (a band line) the first half is all zeros, so the
        // halves change places. Reading a[0] requires the band's bars to hold at least one code.
        if (a[0] == 0)
            std::swap(a, b);
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    // Outside the bands only mode1 counts, and only its items 1-4 can have codes of their own.
    if (crossCriterion(criterion) && mode1 >= 1 && mode1 <= 4 && !row->modeCrossBars[size_t(mode1 - 1)].empty())
        return codesOf(row->modeCrossBars[size_t(mode1 - 1)]);
    return {};
}

// Counts on from the full-width Ａ: group 3 gives Ｃ.
QString FuzzyLetter(int group)
{
    if (group < 1 || group > 10)
        return {};
    return QString(QChar(char16_t(u'Ａ' + group - 1)));
}

QStringList FormatConditionRow(int rowNumber, const TConditionRow& row)
{
    QStringList cells;
    const int i = row.IndicatorId, c = row.CriterionId;
    cells << QStringLiteral("%1").arg(rowNumber, 3);
    cells << IndicatorName(i).trimmed() << CriterionName(c).trimmed();
    QString counts;
    for (int k = 1; k <= 6; ++k)
        counts += countCell(row.bar(k), i);
    cells << counts;
    const TCriterionSpec* spec = CriterionSpec(i, c);
    const int range = spec ? spec->boundRange() : 0;
    // Range 0 means the pair takes no bounds. Two empty cells are still added so that the later
    // cells keep their columns.
    if (range == 0) {
        cells << QString() << QString();
    } else {
        const bool whole = BoundIsWhole(range);
        cells << FormatBound(row.lower(), whole) << FormatBound(row.upper(), whole);
    }
    const QString letter = FuzzyLetter(row.FuzzyGroup);
    cells << (letter.isEmpty() ? QString() : sjisPadLeft(letter, 2));
    QString periods;
    for (uint16_t p : {row.Period1, row.Period2, row.Period3})
        periods += (p == 0 || p == 0xFFFF) ? QStringLiteral("    ") : QStringLiteral("%1").arg(p, 4);
    cells << periods;
    for (int which = 1; which <= 2; ++which) {
        const uint16_t m = which == 1 ? row.Mode1 : row.Mode2;
        const QString n = (m == 0 || m == 0xFFFF) ? QString() : ModeName(i, c, m, which);
        // Removes the item number and its blank, leaving the name.
        cells << (n.isEmpty() ? QString() : sjisMid(n, 4, 12).trimmed());
    }
    return cells;
}

// Strict decides what happens above the largest count or outside the bound range: strict fails
// with a message, otherwise the value is pulled to the limit and passes. A count of 600 is refused
// when strict and becomes 500 when not.
TFieldCheck CheckFieldValue(int field, const QString& text, bool strict, int indicator, int criterion,
                            const QString& otherBound)
{
    const QString t = text.trimmed();
    // Not passed, yet without a message: the caller can tell an empty field from a wrong one by
    // the missing message.
    if (t.isEmpty() || field < 1 || field > 10)
        return {};
    if (field <= 8) {
        const TCheckMessage bad = msg(u"警告", QStringLiteral("本数が正しくありません。"), 3);
        const TCheckMessage zero = msg(u"確認", QStringLiteral("本数が０です。"), 2);
        const TBarInput input = barInputOf(indicator);
        if (input == TBarInput::Thousandths) {
            double v = 0;
            if (!readDecimal(t, v))
                return fail(bad);
            if (v >= 1)
                return fail(msg(u"確認", QStringLiteral("最大本数の値は１未満です。"), 2));
            if (v == 0)
                return fail(zero);
            // The count is the stored form, the value the typed one: 0.02 gives count 20. Rounding
            // is needed because the product of a decimal fraction can land just below the whole
            // number.
            return {true, int(std::lround(v * 1000)), v, std::nullopt};
        }
        int v = 0;
        if (!TryStrToInt(t, v))
            return fail(bad);
        // Cumulative input accepts 0 as a count, as countCell and BuildRowFromFields do.
        if (v == 0 && input != TBarInput::Cumulative)
            return fail(zero);
        if (v > kMaxBarCount) {
            if (strict)
                return fail(msg(u"確認", QStringLiteral("最大本数の値は %1 です。").arg(kMaxBarCount), 2));
            v = kMaxBarCount;
        }
        return {true, v, double(v), std::nullopt};
    }
    const bool lower = field == 9;
    const QString name = lower ? QStringLiteral("下限値") : QStringLiteral("上限値");
    const TCheckMessage bad = msg(u"警告", name + QStringLiteral("が正しくありません。"), 3);
    double v = 0;
    if (!readDecimal(t, v))
        return fail(bad);
    const TCriterionSpec* spec = CriterionSpec(indicator, criterion);
    const int range = spec ? spec->boundRange() : 0;
    const TBoundRange& r = BoundRangeTable(range);
    const bool msgWhole = BoundMessageIsWhole(range);
    // The tolerance lets a value equal to the limit pass even when the limit, held as a 6-byte
    // real, differs slightly from the typed decimal.
    if (v > r.Highest && !FloatEq(v, r.Highest)) {
        if (strict)
            return fail(msg(u"確認",
                            QStringLiteral("最大") + name + QStringLiteral("の値は ") +
                                FormatBound(r.Highest, msgWhole) + QStringLiteral(" です。"),
                            2));
        v = r.Highest;
    } else if (v < r.Lowest && !FloatEq(v, r.Lowest)) {
        if (strict)
            return fail(msg(u"確認",
                            QStringLiteral("最小") + name + QStringLiteral("の値は ") +
                                FormatBound(r.Lowest, msgWhole) + QStringLiteral(" です。"),
                            2));
        v = r.Lowest;
    }
    const bool whole = BoundIsWhole(range);
    // An empty opposite field counts as the far end of the range, in the same text form a filled
    // field would have.
    const QString other = otherBound.trimmed().isEmpty() ? FormatBound(lower ? r.Highest : r.Lowest, whole).trimmed()
                                                         : otherBound.trimmed();
    double o = 0;
    if (!readDecimal(other, o))
        return fail(bad);
    // Equal bounds are allowed. The check runs after the value was pulled into the range, so it
    // compares the value that is returned.
    if (lower && v > o && !FloatEq(v, o))
        return fail(msg(u"確認", QStringLiteral("上限値より下限値の値が大きいです。"), 2));
    if (!lower && v < o && !FloatEq(v, o))
        return fail(msg(u"確認", QStringLiteral("下限値より上限値の値が小さいです。"), 2));
    return {true, 0, v, std::nullopt};
}

// Starts from a blank row, so whatever isn't assigned keeps its 0xFFFF or 255 mark, the fuzzy
// group included. No limit is applied here; the limits on counts and bounds are in
// CheckFieldValue.
TConditionRow BuildRowFromFields(const TRowFields& f)
{
    TConditionRow row;
    row.IndicatorId = uint8_t(f.indicator);
    row.CriterionId = uint8_t(f.criterion);
    std::array<uint16_t*, 3> periods{&row.Period1, &row.Period2, &row.Period3};
    for (size_t k = 0; k < 3; ++k)
        *periods[k] = f.periods[k] > 0 ? uint16_t(f.periods[k]) : uint16_t(0);
    // The criterion's word names which of the three periods is evaluated; its value is copied, so
    // the periods must be set first. With any other number EvalPeriod stays 0xFFFF.
    if (const TCriterionSpec* s = CriterionSpec(f.indicator, f.criterion)) {
        const int e = s->evalPeriodField();
        if (e >= 1 && e <= 3)
            row.EvalPeriod = *periods[size_t(e - 1)];
    }
    const TBarInput input = barInputOf(f.indicator);
    for (size_t k = 0; k < 6; ++k) {
        const QString t = f.barCounts[k].trimmed();
        if (input == TBarInput::Thousandths) {
            double v = 0;
            if (TryStrToFloat(t, v) && v != 0)
                row.BarCount[k] = uint16_t(std::lround(v * 1000));
        } else if (input == TBarInput::Cumulative) {
            // Cumulative input uses the first two counts only. The first is always written, while
            // an empty second keeps 0xFFFF, so that it stays distinct from a typed 0.
            if (k > 1 || (k == 1 && t.isEmpty()))
                continue;
            int v = 0;
            TryStrToInt(t, v);
            row.BarCount[k] = uint16_t(v < 1 ? 0 : v);
        } else {
            int v = 0;
            if (TryStrToInt(t, v) && v > 0)
                row.BarCount[k] = uint16_t(v);
        }
    }
    row.Mode1 = uint16_t(f.mode1);
    row.Mode2 = uint16_t(f.mode2);
    double lo = 0, hi = 0;
    TryStrToFloat(f.lower.trimmed(), lo);
    TryStrToFloat(f.upper.trimmed(), hi);
    row.setLower(lo);
    row.setUpper(hi);
    return row;
}

// With 3 rows and row 2 selected, rows 2 and 3 move to 3 and 4, the new row becomes row 2 and 3 is
// returned. A selection outside the rows appends. At 20 rows the count stays and the last row
// gives way.
int TEditorRows::Add(int selected, const TConditionRow& row)
{
    if (count < kConditionRows)
        ++count;
    const int target = (selected >= 1 && selected <= count) ? selected : count;
    // Runs from the end downwards so that each row is copied before its place is overwritten.
    for (int r = count; r > target; --r)
        rows[size_t(r - 1)] = rows[size_t(r - 2)];
    rows[size_t(target - 1)] = row;
    return selected >= kConditionRows ? target : target + 1;
}

bool TEditorRows::Overwrite(int selected, const TConditionRow& row)
{
    if (selected < 1 || selected > count + 1 || selected > kConditionRows)
        return false;
    if (selected == count + 1)
        ++count;
    TConditionRow r = row;
    // The row built from the fields carries no group, so the one already in this place is kept.
    // When appending, that is the group of the unused slot.
    r.FuzzyGroup = rows[size_t(selected - 1)].FuzzyGroup;
    rows[size_t(selected - 1)] = r;
    return true;
}

bool TEditorRows::Delete(int selected)
{
    if (selected < 1 || selected > count)
        return false;
    for (int r = selected; r < count; ++r)
        rows[size_t(r - 1)] = rows[size_t(r)];
    // Blanks the freed slot; otherwise an append through Overwrite would take over the deleted
    // row's fuzzy group.
    rows[size_t(count - 1)] = TConditionRow{};
    --count;
    return true;
}

int TEditorRows::MoveUp(int selected)
{
    if (selected < 2)
        return selected;
    // On the empty line below the rows only the selection moves; no row is exchanged.
    if (selected > count)
        return count >= 1 ? selected - 1 : selected;
    std::swap(rows[size_t(selected - 1)], rows[size_t(selected - 2)]);
    return selected - 1;
}

int TEditorRows::MoveDown(int selected)
{
    if (selected < 1 || selected >= count)
        return selected;
    std::swap(rows[size_t(selected - 1)], rows[size_t(selected)]);
    return selected + 1;
}

bool HasLoneFuzzyGroup(const TEditorRows& rows)
{
    // Eleven counters so that groups 1-10 index directly; 255 and other values are not counted.
    std::array<int, 11> n{};
    for (int r = 0; r < rows.count; ++r) {
        const int g = rows.rows[size_t(r)].FuzzyGroup;
        if (g >= 1 && g <= 10)
            ++n[size_t(g)];
    }
    for (int g = 1; g <= 10; ++g)
        if (n[size_t(g)] == 1)
            return true;
    return false;
}

// Rows past the count stay blank in the record. The editor's own rows are left untouched; only the
// copy loses its lone groups.
TConditionRecord RecordForSave(const TEditorRows& rows, const QString& title, int barKind)
{
    TConditionRecord rec;
    rec.setTitle(title);
    rec.BarKind = uint8_t(barKind);
    rec.RowCount = uint8_t(rows.count);
    rec.FormatMark = kConditionFormatMark;
    for (int r = 0; r < rows.count; ++r)
        rec.Rows[size_t(r)] = rows.rows[size_t(r)];
    for (int r = 0; r < rows.count; ++r) {
        uint8_t& g = rec.Rows[size_t(r)].FuzzyGroup;
        bool shared = false;
        // Groups 1, 1, 2 are saved as 1, 1, 255. A group outside 1-10 is never shared and also
        // becomes 255.
        for (int o = 0; o < rows.count && !shared; ++o)
            shared = o != r && g >= 1 && g <= 10 && rows.rows[size_t(o)].FuzzyGroup == g;
        if (!shared)
            g = 255;
    }
    return rec;
}

// Stops at the first row whose indicator has passesUnit set, so several such rows still give one
// notice.
std::optional<TCheckMessage> TurnoverNotice(const TEditorRows& rows, int barKind)
{
    if (barKind != 2 && barKind != 3)
        return std::nullopt;
    for (int r = 0; r < rows.count; ++r) {
        const TScreenIndicator* row = FindScreenIndicator(rows.rows[size_t(r)].IndicatorId);
        if (row && row->passesUnit)
            return TCheckMessage{
                QStringLiteral("確認"),
                barKind == 2 ? QStringLiteral("この条件は週足です　売買代金の最大単位は９千億です　")
                             : QStringLiteral("この条件は月足です、売買代金の最大単位は９千億です、"),
                QStringLiteral("最大単位を越えた銘柄の売買代金は「∞」と表示されますのでご了承ください"), 0};
    }
    return std::nullopt;
}

} // namespace qv::scr
