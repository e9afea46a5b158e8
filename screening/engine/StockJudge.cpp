/*
 * Judges one stock against the rows of a condition and leaves, for each row judged, the value that
 * decided it. JudgeStock sets each row on a Judge and dispatch sends it by criterion number to one
 * method, which stores its result in value and returns whether the row passes. Bars, records and
 * periods count from 1 at the newest, so a higher index is older. Indicator values come through
 * the kernel cache where one is given, and bounds, overflow and not-computable marks are tested
 * the same way by most methods. Unless fuzzy groups are on, the first failing row ends the
 * judgement.
 */
#include "screening/engine/StockJudge.h"

#include "screening/engine/ScreenIndicators.h"

#include "screening/engine/QVSTools.h"

#include "core/numbers/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace qv::scr {

namespace {

// Stands for "nothing found yet" in range() and for a start value no real value reaches in
// candleRun(). It must stay larger than any value judged.
constexpr double kBig = 999999999999.0;

// Both marks are ordinary doubles, so they have to be sorted out before a value enters arithmetic
// or a comparison.
bool isMark(double v) { return FloatEq(v, kNotComputable) || FloatEq(v, kOverflow); }

} // namespace

// ---- kernel cache ------------------------------------------------------------------------------

TKernelCache::Entry* TKernelCache::entry(const TConditionRow& row, const TStockSeries& s)
{
    // The key holds the indicator, the criterion where it matters, eight bar counts and two modes.
    // Rows that differ only in bounds, periods or fuzzy group share one entry, so a kernel that
    // starts to read another row field needs that field in the key.
    std::array<uint16_t, 12> key{};
    key[0] = row.IndicatorId;
    // Only some kernels read the criterion id.
    const TScreenIndicator* ind = FindScreenIndicator(row.IndicatorId);
    // A 0 here lets rows with different criteria on the same indicator and settings use the same
    // entry.
    key[1] = ind && ind->readsCriterion ? row.CriterionId : 0;
    for (int k = 0; k < 8; ++k)
        key[size_t(2 + k)] = row.BarCount[size_t(k)];
    key[10] = row.Mode1;
    key[11] = row.Mode2;
    // A linear search is enough for the few distinct rows of a condition. Only the first used_
    // entries carry a valid key.
    for (int k = 0; k < used_; ++k)
        if (entries_[size_t(k)].key == key)
            return &entries_[size_t(k)];
    // A full table is no error: callers take nullptr as "compute directly", which gives the same
    // value without keeping it.
    if (used_ == int(entries_.size()))
        return nullptr;
    // The slot is claimed before it is filled. Afterwards known is 1 for every bar when the whole
    // series was computed at once, else 0 so that nothing left from earlier use is taken as
    // computed.
    Entry* e = &entries_[size_t(used_++)];
    e->key = key;
    // Kernels whose whole series costs about one value fill every bar at once.
    e->known.fill(ComputeIndicatorSeries(row, s, e->v) ? 1 : 0);
    return e;
}

double TKernelCache::value(int i, const TConditionRow& row, const TStockSeries& s)
{
    // Financial kernels are cheap and leave the zero-denominator flag that the caller reads.
    if (!kept(i, row))
        return ComputeIndicator(i, row, s);
    // Without a free entry the value is computed anew at each call.
    Entry* e = entry(row, s);
    return e ? e->at(i, row, s) : ComputeIndicator(i, row, s);
}

// ---- shared routines ---------------------------------------------------------------------------

int ShiftToEvalBar(const TConditionRow& row, int d)
{
    // Financial values other than per bar are not moved by the evaluation period.
    const TScreenIndicator* ind = FindScreenIndicator(row.IndicatorId);
    // These indicators are indexed by period or record, so their callers apply the evaluation
    // period themselves, as financialPeriod() does.
    if (row.IndicatorId > 200 && !(ind && ind->valueAt == TValueAt::Bar))
        return d;
    // The evaluation period is counted with d as its first bar: d 1 and period 5 give 6, less one
    // is bar 5.
    int k = d;
    if (row.EvalPeriod >= 1 && row.EvalPeriod <= 500)
        k += row.EvalPeriod;
    // The test for more than 1 keeps the result from falling to bar 0: d 1 with period 0 stays at
    // bar 1.
    if (k > 1)
        --k;
    // A late search date plus a long evaluation period can run past the stored bars. Callers still
    // compare the result with the stock's own bar count, which may be lower.
    return std::min(k, kMaxBars);
}

namespace {

// The date of bar or record k in a file slot, with kNoDate for anything outside the tables.
int32_t dateAt(const TStockSeries& s, int slot, int k)
{
    // The margin search probes two places beyond its index, so it relies on this check to read
    // past the end without harm.
    if (!s.Dates || k < 1 || k > kMaxBars || slot < 1 || slot > kFileSlots)
        return kNoDate;
    return s.Dates->at(slot, k);
}

} // namespace

// Finds the margin record that belongs to bar b by comparing the bar's date with neighbouring
// margin dates. If places 4 and 5 hold dates 112 and 105 and the bar is dated 110, e is 3 and
// record 3 is returned.
int FindMarginRecord(const TStockSeries& s, int b, int barKind)
{
    // With a single record there is no pair of dates to compare.
    if (s.MarginCount == 1 && b == 1)
        return 1;
    const int slot = BarKindToFileSlot(barKind);
    const int32_t d = dateAt(s, slot, b);
    if (b < 1 || b > kMaxBars)
        return 1;
    // The scan starts at the oldest place, and places without a date are skipped because the date
    // list may be shorter than the table.
    for (int e = kMaxBars; e >= 2; --e) {
        const int32_t m1 = dateAt(s, kMarginSlot, e + 1), m2 = dateAt(s, kMarginSlot, e + 2);
        if (m1 == kNoDate)
            continue;
        if ((m2 < d && d <= m1) || (d == m2 && d < m1))
            return e;
    }
    // No date span matched, so the newest record serves. Callers therefore get a usable index,
    // never 0.
    return 1;
}

// The way back from a margin record to a bar: it looks for the bar dated exactly like place p + 2,
// the older end of the span that FindMarginRecord ties to record p.
int FindMarginBar(const TStockSeries& s, int p, int barKind)
{
    const int32_t m = dateAt(s, kMarginSlot, p + 2);
    if (m == kNoDate)
        return kNoHit;
    const int slot = BarKindToFileSlot(barKind);
    for (int i = 1; i <= s.Count; ++i)
        if (dateAt(s, slot, i) == m)
            return i;
    // This also happens when the margin date is not the date of any bar, so callers must test for
    // kNoHit before they calculate with the result.
    return kNoHit;
}

// The widest bounds the row's criterion allows. fullRange() compares the row's bounds with them to
// see whether the user narrowed anything.
TBoundRange GetBoundRange(const TConditionRow& row)
{
    const TCriterionSpec* spec = CriterionSpec(row.IndicatorId, row.CriterionId);
    if (spec && spec->boundRange() > 0)
        return BoundRangeTable(spec->boundRange());
    // Without a bound range the default-built limits are returned, and the full-range rule then
    // compares against those.
    return {};
}

// ---- one judgement -----------------------------------------------------------------------------

namespace {

// The working state for one stock: the references must outlive it, and setRow() must come before
// any criterion method because row starts as null. Results leave through value and latestPrice.
struct Judge {
    int d;
    const TStockSeries& s;
    const TStockIndexRecord& index;
    int slot;
    TKernelCache* cache;
    const TConditionRow* row = nullptr;
    double value = kNotComputable;
    bool latestPrice = false;
    // Resolved once per row: the row's indicator and its cache entry, read at every bar.
    const TScreenIndicator* ind = nullptr;
    // Mutable because the const readers look the entry up on first need, so a row that never reads
    // a kept bar claims none.
    mutable TKernelCache::Entry* entry = nullptr;
    mutable bool entryResolved = false;

    // Switches to another row and drops everything resolved for the last one. It does not reset
    // value or latestPrice; JudgeStock does that.
    void setRow(const TConditionRow& r)
    {
        // An unknown indicator gets this default record, so info() can be read without a null
        // check.
        static const TScreenIndicator none{};
        row = &r;
        const TScreenIndicator* found = FindScreenIndicator(r.IndicatorId);
        ind = found ? found : &none;
        entry = nullptr;
        // Without this reset the bars of the previous row's entry would be read for the new row.
        entryResolved = false;
    }

    int id() const { return row->IndicatorId; }
    int crit() const { return row->CriterionId; }
    double lower() const { return row->lower(); }
    double upper() const { return row->upper(); }
    const TScreenIndicator& info() const { return *ind; }
    bool margin() const { return info().valueAt == TValueAt::MarginRecord; }
    bool settlement() const { return info().valueAt == TValueAt::Settlement; }
    bool latest() const { return info().valueAt == TValueAt::Latest; }
    // The price field the id is: 1 open, 2 high, 3 low, else 4 close.
    int ownPrice() const { return info().priceMode ? info().priceMode : 4; }
    bool financial() const { return id() >= 201; }

    // For rows altered on the way, such as the lines of a pair: the cache is searched by the key
    // of r, not of the current row.
    double ci(int i, const TConditionRow& r) const { return cache ? cache->value(i, r, s) : ComputeIndicator(i, r, s); }
    // The current row's own value. It goes through the entry resolved once, which saves the key
    // search at every bar of a long scan.
    double ci(int i) const
    {
        // Values the cache does not keep, financial ones among them, take the general path and are
        // computed directly.
        if (!cache || !TKernelCache::kept(i, *row))
            return ci(i, *row);
        TKernelCache::Entry* e = rowEntry();
        return e ? e->at(i, *row, s) : ComputeIndicator(i, *row, s);
    }
    // The cache entry of the row (nullptr: none); the caller checks that its bars are kept.
    TKernelCache::Entry* rowEntry() const
    {
        if (!entryResolved && cache) {
            entry = cache->entry(*row, s);
            // Set even when the result is nullptr, so a full table is not searched again for each
            // bar.
            entryResolved = true;
        }
        return entry;
    }
    // The indicator's value; where the first mode picks the line, that line's.
    double V(int n) const
    {
        const std::array<uint8_t, 2>& lines = info().modeValues;
        // A first entry of 0 means that the mode does not pick a line for this indicator.
        if (lines[0] == 0)
            return ci(n);
        // There are just two lines to pick from, and an unset mode would index outside the array
        // below.
        if (row->Mode1 != 1 && row->Mode1 != 2)
            return kNotComputable;
        TConditionRow r = *row;
        // Mode 1 reads the first id and mode 2 the second. Settings and bar counts stay those of
        // the row.
        r.IndicatorId = lines[size_t(row->Mode1 - 1)];
        return ci(n, r);
    }
    // A pattern criterion's answer: a hit is marked found.
    bool found(bool hit)
    {
        // On a miss value keeps what it held, normally kNotComputable.
        if (hit)
            value = kFound;
        return hit;
    }
    bool boundTest(double v) const
    {
        // Both bounds belong to the range. They are tested with FloatEq first so that rounding in
        // a computed value does not push it off a bound it equals.
        return FloatEq(v, lower()) || FloatEq(v, upper()) || (lower() < v && v < upper());
    }
    bool fullRange(double v) const
    {
        // An overflowing value has no size to compare, so it passes only while both bounds still
        // stand at the widest setting. Narrowing either bound shuts it out.
        const TBoundRange r = GetBoundRange(*row);
        return FloatEq(v, kOverflow) && FloatEq(lower(), r.Lowest) && FloatEq(upper(), r.Highest);
    }
    // Bound test, else the full-range rule.
    bool finalTest(double v) const { return (!FloatEq(v, kNotComputable) && boundTest(v)) || fullRange(v); }
    int32_t financialPeriod(int bar) const
    {
        // The period in force at the bar is moved back by the evaluation period, with 0 and 0xFFFF
        // counting as 1: period 2 and evaluation period 3 give 4. kNoValue is passed on and must
        // be tested before the result is used as an index.
        const int32_t p = FindFinancialPeriod(s, bar);
        const int offset = row->EvalPeriod == 0 || row->EvalPeriod == 0xFFFF ? 1 : row->EvalPeriod;
        return p == kNoValue ? kNoValue : p + offset - 1;
    }
    // The margin-record index of the search date's record; -1 when the series has no margin records.
    int marginPath() const
    {
        if (s.MarginCount <= 0)
            return -1;
        const int j = FindMarginRecord(s, d, s.BarKind);
        // Period1 counts from the record of the search date: record 3 and Period1 2 give 4.
        int index = (j != 0 && j != kNoHit) ? row->Period1 + j - 1 : 0;
        // Records start at 1, so record 1 with Period1 0 is lifted from 0 to 1. Callers can then
        // treat a negative result as the only failure.
        if (index == 0)
            index = 1;
        return index;
    }

    bool actualValue();
    bool change();
    bool priceRatio(int field);
    bool volumeRatio();
    bool financialChange();
    bool growthAverage();
    bool updateDate();
    bool run();
    bool periodRun();
    bool turn(bool up);
    bool candleRun(bool white);
    bool newLine(bool white);
    bool gapRun(bool up);
    bool dojiRun();
    bool singlePriceRun();
    bool longShadowRun(bool lower);
    double lineA(int n) const;
    double lineB(int n) const;
    bool linesSwapped() const;
    bool cross(bool golden);
    bool twoLineGap();
    bool range();
};

// ---- value and change criteria -------------------------------------------------------------------

bool Judge::actualValue()
{
    // The kind of indicator decides what the index means: an evaluation bar, a margin record, a
    // settlement period, or always 1 for values that exist only as the latest.
    const int k = ShiftToEvalBar(*row, d);
    double lo = lower(), hi = upper();
    // The indicator's value is a year and month, so longer bounds lose their day: 20101231 becomes
    // 201012. Bounds up to 220012 already have that form and stay.
    if (info().yearMonth) {
        if (lo > 220012)
            lo = std::nearbyint(lo / 100);
        if (hi > 220012)
            hi = std::nearbyint(hi / 100);
    }
    int indexRead = 0;
    if (info().modeValues[0]) {
        value = V(k);
        indexRead = k;
    } else {
        int index;
        if (margin()) {
            index = marginPath();
            if (index < 0)
                return false;
        } else if (settlement()) {
            const int32_t p = financialPeriod(d);
            if (p == kNoValue)
                return false;
            index = p;
        } else if (latest()) {
            index = 1;
        } else {
            index = k;
        }
        // An index below 1 reads nothing and value stays not computable, which fails the row.
        if (index > 0)
            value = ci(index);
        indexRead = index;
    }
    // Noted before the bound test, for JudgeStock to set the highlight: the row read a price, and
    // read it at the newest bar.
    latestPrice = info().priceMode != 0 && indexRead == 1;
    if (!FloatEq(value, kNotComputable) && FloatLE(lo, value) && FloatGE(hi, value))
        return true;
    return fullRange(value);
}

bool Judge::change()
{
    // Criteria 2 and 3 compare the value at the evaluation bar (x) with an earlier one (y), as a
    // percentage or as a difference.
    const int k = ShiftToEvalBar(*row, d);
    if (k + 1 > s.Count)
        return false;
    if (margin() && k + 1 > s.MarginCount)
        return false;
    // Modes 8 to 11 stand for price fields 1 to 4, hence the 7 taken off.
    auto price = [&](int bar, int mode) { return BarPriceValue(s, bar, mode - 7, true); };
    double x = kNotComputable, y = kNotComputable;
    int m = 0;
    // For bands either side may be a price instead of a band, chosen by its own mode.
    if (info().bands) {
        x = row->Mode1 >= 8 && row->Mode1 <= 11 ? price(k, row->Mode1)
                                                : BollingerBand(s, k, row->bar(1), row->bar(2), row->Mode1);
    } else if (margin()) {
        m = marginPath();
        if (m < 0)
            return false;
        x = ci(m);
    } else {
        x = V(k);
    }
    // marginPath() has already added Period1 - 1, so it is taken out again: date record 3, Period1
    // 1 and Period2 5 give 3 + 5 - 1 = 7. Other values count from d.
    const int f = margin() ? m + row->Period2 - row->Period1 : d + row->Period2 - 1;
    if (info().bands) {
        // The second band uses the first pair of bar counts when the first side is a price, and
        // the second pair only when both sides are bands.
        if (row->Mode2 >= 8 && row->Mode2 <= 11)
            y = price(f, row->Mode2);
        else if (row->Mode1 >= 8 && row->Mode1 <= 11)
            y = BollingerBand(s, f, row->bar(1), row->bar(2), row->Mode2);
        else
            y = BollingerBand(s, f, row->bar(3), row->bar(4), row->Mode2);
    } else if (f > 0) {
        y = V(f);
    }
    // Indicators with this flag hold real values that may compare equal to the overflow mark, so
    // for them only kNotComputable is rejected.
    const bool turnover = info().keepsOverflow;
    if (FloatEq(x, kNotComputable) || FloatEq(y, kNotComputable) ||
        (!turnover && (FloatEq(x, kOverflow) || FloatEq(y, kOverflow)))) {
        value = kNotComputable;
        return false;
    }
    if (crit() == 2) {
        // There is no percentage over zero. The row can then pass only through the full-range
        // rule.
        if (FloatIsZero(y)) {
            value = kOverflow;
            return fullRange(value);
        }
        // Dividing by the size of y keeps the sign meaning up or down for negative values: from
        // -100 to -50 is +50. The rounding below turns 1.236 into 1.24 but -1.236 into -1.23.
        const double r = (x - y) / std::fabs(y) * 100;
        // Stored results round this way (toward zero after adding a half step).
        value = std::trunc(r / 0.01 + 0.5) * 0.01;
        return boundTest(value);
    }
    value = x - y;
    return boundTest(value) || fullRange(value);
}

bool Judge::priceRatio(int field)
{
    // Compares the indicator's own price at the evaluation bar with the given price field of the
    // bar at Period2. An own price of 110 against 100 gives 10 percent.
    const int k = ShiftToEvalBar(*row, d);
    if (s.Count < d + row->Period1)
        return false;
    const int other = d + row->Period2 - 1;
    // Both indexes are checked because bar() is read directly below, without the range handling of
    // BarPriceValue.
    if (k < 1 || k > s.Count || other < 1 || other > s.Count)
        return false;
    const double num = s.bar(k).price(ownPrice());
    const double den = s.bar(other).price(field);
    // A zero price is a missing denominator, handled like the zero case of the other percentages.
    if (den == 0) {
        value = kOverflow;
        return fullRange(value);
    }
    value = (num - den) / std::fabs(den) * 100;
    return boundTest(value);
}

bool Judge::volumeRatio()
{
    if (!info().ratioDivisor)
        return false;
    const double q = ci(ShiftToEvalBar(*row, d));
    // The divisor is another indicator read through a copy of the row, at index 1 whatever bar is
    // judged. A value of 5000 with divisor 100 gives 50.
    TConditionRow unit = *row;
    unit.IndicatorId = info().ratioDivisor;
    const double u = ComputeIndicator(1, unit, s);
    value = FloatEq(u, kNotComputable) || FloatEq(q, kNotComputable) ? kNotComputable : q / u;
    if (!FloatEq(value, kNotComputable) && FloatLE(lower(), value) && FloatGE(upper(), value))
        return true;
    return fullRange(value);
}

bool isRatioItem(int id)
{
    const TScreenIndicator* row = FindScreenIndicator(id);
    return row && row->ratio;
}

bool Judge::financialChange()
{
    // Criteria 202 and 203: the change between two periods, in percent or as a difference. For
    // settlement values the index is replaced by a settlement period below.
    int b = ShiftToEvalBar(*row, d);
    if (b > kMaxBars)
        return false;
    if (settlement()) {
        const int32_t p = financialPeriod(d);
        if (p == kNoValue)
            return false;
        b = p;
    }
    // b stands for Period1, so the second index lies as far behind it as Period2 lies behind
    // Period1.
    const int second = b + row->Period2 - row->Period1;
    const double x = ci(b);
    // The flag belongs to the latest computation, so it has to be read before the next ci() call.
    // Moving the two reads together would lose the first one.
    const bool zx = CalcState().ZeroDenominatorFlag != 0;
    const double y = ci(second);
    const bool zy = CalcState().ZeroDenominatorFlag != 0;
    // A ratio with a zero denominator counts as overflow. This is tested before the marks, which
    // would otherwise turn it into not computable.
    if (isRatioItem(id()) && (zx || zy)) {
        value = kOverflow;
        return fullRange(value);
    }
    if (isMark(x) || isMark(y)) {
        value = kNotComputable;
        return false;
    }
    if (FloatIsZero(y)) {
        value = kOverflow;
        return fullRange(value);
    }
    value = crit() == 202 ? (x - y) / std::fabs(y) * 100 : x - y;
    return boundTest(value);
}

bool Judge::growthAverage()
{
    // Averages the growth rates between neighbouring periods from a, the newest, to e, the oldest.
    int a;
    if (settlement()) {
        const int32_t p = financialPeriod(d);
        if (p == kNoValue)
            return false;
        a = p;
    } else {
        a = row->EvalPeriod;
    }
    int e = std::min(a + row->Period2 - 1, kMaxBars);
    // Interim figures have fewer stored entries, so the span is cut to them.
    if (s.InterimCurrent)
        e = std::min(e, kInterimEntries);
    // One period gives no growth rate to average.
    if (e <= a)
        return false;
    std::vector<double> v;
    for (int i = a; i <= e; ++i) {
        double x = 0;
        // The figure comes either from a settlement field or from the indicator's own values. A
        // missing one is marked kNoValue in both cases.
        if (info().growthField) {
            const TSettlementEntry* en = CurrentSettlement(s, i);
            x = en ? en->*info().growthField : double(kNoValue);
        } else if (info().growthOfValues) {
            TConditionRow r = *row;
            x = ComputeIndicator(i, r, s);
            if (FloatEq(x, kNotComputable))
                x = kNoValue;
        }
        v.push_back(x);
    }
    // Missing figures are looked for before zeros, so a span with both ends as not computable and
    // not as overflow.
    for (double x : v)
        if (x == kNoValue) {
            value = kNotComputable;
            return false;
        }
    // A zero in any place, even the newest, makes the whole average an overflow.
    for (double x : v)
        if (x == 0) {
            value = kOverflow;
            return fullRange(value);
        }
    // Each step is taken over the size of the older figure, and e - a is the number of steps.
    // Figures 121, 110, 100 give 0.1 and 0.1, so the average is 10 percent.
    double sum = 0;
    for (size_t i = 0; i + 1 < v.size(); ++i)
        sum += (v[i] - v[i + 1]) / std::fabs(v[i + 1]);
    value = sum / (e - a) * 100;
    return boundTest(value);
}

bool Judge::updateDate()
{
    const int32_t p = FindFinancialPeriod(s, d);
    value = FinancialItemDate(s, p == kNoValue ? 0 : p, row->EvalPeriod == 0xFFFF ? 1 : row->EvalPeriod, id());
    // Scaled to a whole number for the comparison with the bounds, so 2010.1231 would become
    // 20101231. The mark must not be scaled, or the test below would no longer recognise it.
    if (!FloatEq(value, kNotComputable))
        value = std::nearbyint(value * 10000);
    return !FloatEq(value, kNotComputable) && boundTest(value);
}

// ---- run and turn criteria -----------------------------------------------------------------------

bool Judge::run()
{
    // Counts how many steps in a row the value rose (criterion 4) or fell (criterion 5) up to the
    // starting bar, walking towards older bars.
    int n = ShiftToEvalBar(*row, d);
    if (margin()) {
        n = marginPath();
        if (n < 0)
            return false;
    }
    value = kNotComputable;
    const double lo = std::trunc(lower()), hi = std::trunc(upper());
    const bool up = crit() == 4;
    int c = 0;
    const TStoredField field = info().stored;
    const bool marginRecords = field == TStoredField::Sell || field == TStoredField::Buy;
    if (field != TStoredField::None && !marginRecords && n >= s.Count)
        return false;
    if (field != TStoredField::None) {
        // Decided once for the starting record. When too few older records follow, each read gives
        // 0, the neighbours are equal and the count stays 0.
        const bool inRange = n > 0 && n + 1 < s.MarginCount;
        auto val = [&](int k) -> double {
            if (marginRecords) {
                if (!inRange || k < 1 || k > s.MarginCount)
                    return 0;
                return field == TStoredField::Sell ? s.margin(k).Sell : s.margin(k).Buy;
            }
            if (k < 1 || k > s.Count)
                return 0;
            return field == TStoredField::Volume ? s.bar(k).Volume : double(s.bar(k).price(ownPrice()));
        };
        double a = val(n), b = val(n + 1);
        const int limit = marginRecords ? s.MarginCount : s.Count;
        // Equal neighbours carry the run on without being counted: 105, 103, 103, 100, 102 from
        // the newest give a rising run of 2.
        while ((up ? FloatGE(a, b) : FloatLE(a, b)) && n < limit - 1) {
            if (!FloatEq(a, b))
                ++c;
            ++n;
            a = b;
            b = val(n + 1);
        }
    } else {
        // Some lines run on through equal values (uncounted); the others end at one.
        const bool throughFlats = info().flatRuns;
        double a = V(n), b = V(n + 1);
        // A mark at the start leaves the row not computable, while a mark met later only ends the
        // run and keeps the count.
        if (isMark(a) || isMark(b))
            return false;
        while (throughFlats ? (up ? FloatGE(a, b) : FloatLE(a, b)) : ((up ? a > b : a < b) && !FloatEq(a, b))) {
            if (!FloatEq(a, b))
                ++c;
            ++n;
            a = b;
            b = V(n + 1);
            if (isMark(b))
                break;
        }
    }
    // A count of 0 is a proper result and passes when the lower bound allows it.
    value = c;
    return lo <= c && c <= hi;
}

bool Judge::periodRun()
{
    int p;
    if (settlement()) {
        if (d + 1 > kMaxBars)
            return false;
        const int32_t q = financialPeriod(d + 1);
        if (q == kNoValue)
            return false;
        p = q;
    } else {
        // Values that exist only as the latest start at period 1, others at the evaluation period.
        p = latest() ? 1 : row->EvalPeriod;
    }
    const bool runs = info().periodRuns;
    auto item = [&](int k) { return runs ? ci(k) : kNotComputable; };
    int c = 0;
    if (runs) {
        double a = item(p), b = item(p + 1);
        const bool up = crit() == 204;
        // The equality test makes each step strict, so unlike in run() a flat period ends the run.
        while ((up ? FloatGE(a, b) : FloatLE(a, b)) && !FloatEq(a, b) && !FloatEq(a, kNotComputable) &&
               !FloatEq(b, kNotComputable)) {
            a = b;
            ++c;
            // c has just been raised, so p + c + 1 is the next older period: after the first step
            // it is p + 2.
            b = item(p + c + 1);
        }
    }
    // An indicator without period runs arrives here with 0, which is still tested against the
    // bounds.
    value = c;
    return std::trunc(lower()) <= c && c <= std::trunc(upper());
}

bool Judge::turn(bool up)
{
    // Looks for a change of direction: upwards when the newest value lies above the one before it
    // and that one lies below an older value, downwards the other way round.
    int n = ShiftToEvalBar(*row, d);
    if (settlement()) {
        const int32_t p = FindFinancialPeriod(s, n);
        if (p == kNoValue || p == 0)
            return false;
        n = p;
    }
    // The newest value and its older neighbours must exist before any is read.
    if (s.Count < n + 3)
        return false;
    if (margin()) {
        if (s.MarginCount < n + 3)
            return false;
        n = marginPath();
        if (n < 0)
            return false;
    }
    if (settlement()) {
        const int32_t p = financialPeriod(d);
        if (p == kNoValue)
            return false;
        n = p;
    } else if (latest()) {
        n = 1;
    }
    // Indicators that report turns themselves are only asked for their signal, 1 for up and -1 for
    // down.
    if (info().turnMark == TTurnMark::Signed)
        return found(FloatEq(V(n), up ? 1.0 : -1.0));
    // Here 1 marks the turn for either direction, so up plays no part.
    if (info().turnMark == TTurnMark::One)
        return found(V(n) == 1.0);
    const double a = V(n), b = V(n + 1);
    double e = V(n + 2);
    if (isMark(a) || isMark(b) || isMark(e))
        return false;
    if (up ? !(a > b) : !(a < b))
        return false;
    // A flat bottom or top is walked through until an older value settles it: 12, 10, 10, 11 from
    // the newest is a turn upwards. A further move in the same direction ends the search.
    for (;;) {
        if (up ? b < e : b > e)
            return found(true);
        if (!FloatEq(b, e))
            return false;
        ++n;
        // The bar count bounds the walk, since equal values alone would never stop it.
        if (s.Count < n + 2)
            return false;
        e = V(n + 2);
        if (isMark(e))
            return false;
    }
}

bool Judge::candleRun(bool white)
{
    const int n = ShiftToEvalBar(*row, d);
    value = kNotComputable;
    const double lo = std::trunc(lower()), hi = std::trunc(upper());
    // Counts raw bars of one colour from the evaluation bar back. white selects rising bars,
    // otherwise falling ones.
    if (info().candleColours) {
        if (s.Count < n || n < 1)
            return false;
        auto colour = [&](int k) {
            const TPriceBar& b = s.raw(k);
            return b.Close > b.Open ? 1 : b.Close < b.Open ? -1 : 0;
        };
        const int first = colour(n);
        int c = 0;
        for (int k = n; k <= s.Count && k <= kMaxBars; ++k) {
            const int col = colour(k);
            // A bar that closes where it opened has no colour and ends the run, even as the first
            // bar.
            if (col == 0 || col != first)
                break;
            ++c;
        }
        value = c;
        return first == (white ? 1 : -1) && lo <= c && c <= hi;
    }
    // The indicator already delivers the length of a run, so only its size is compared with the
    // bounds.
    if (info().countsRuns) {
        const double v = V(n);
        if (FloatEq(v, kNotComputable))
            return false;
        const double w = std::fabs(std::trunc(v));
        value = w;
        return lo <= w && w <= hi;
    }
    if (n + row->bar(1) - 1 > s.Count)
        return false;
    // The first value always beats this start and lifts c from -1 to 0, so c counts steps and not
    // bars. For white, 105, 103, 100, 101 from the newest give 2.
    double p = white ? kBig : -kBig;
    int c = -1;
    const int limit = margin() ? s.MarginCount : s.Count;
    for (int i = n; i <= limit && i <= kMaxBars; ++i) {
        const double v = V(i);
        if (FloatEq(v, kNotComputable))
            break;
        if (white ? FloatGE(v, p) : FloatLE(v, p))
            break;
        ++c;
        p = v;
    }
    value = c;
    return lo <= c && c <= hi;
}

bool Judge::newLine(bool white)
{
    const int n = ShiftToEvalBar(*row, d);
    if (s.Count < n + 3)
        return false;
    // The indicator signals a new line with 1 for white and -1 for black; other values are a miss.
    return found(FloatEq(V(n), white ? 1.0 : -1.0));
}

// ---- candle patterns -----------------------------------------------------------------------------

bool Judge::gapRun(bool up)
{
    int k = ShiftToEvalBar(*row, d);
    value = kNotComputable;
    if (k > kMaxBars)
        return false;
    int c = 0;
    // An upward gap is a low above the high of the next older bar, such as 105 over 103. Touching
    // prices are no gap and end the run.
    while (k >= 1 && k + 1 <= s.Count && (up ? s.bar(k).Low > s.bar(k + 1).High : s.bar(k).High < s.bar(k + 1).Low)) {
        ++c;
        ++k;
    }
    value = c;
    return lower() <= c && c <= upper();
}

bool Judge::dojiRun()
{
    const int k = ShiftToEvalBar(*row, d);
    value = kNotComputable;
    if (k > kMaxBars)
        return false;
    // The upper bound also limits the scan, so a longer run is counted only up to it and still
    // passes.
    const double m = std::trunc(upper());
    int c = 0;
    if (m >= 1)
        for (int i = k; i < k + m && i <= s.Count && i >= 1; ++i) {
            const TPriceBar& b = s.raw(i);
            // Open equals close with room on both sides. Strict comparisons keep out bars that
            // only have one shadow.
            if (!(b.Close == b.Open && b.Low < b.Close && b.Close < b.High))
                break;
            ++c;
        }
    value = c;
    return std::trunc(lower()) <= c && c <= m;
}

bool Judge::singlePriceRun()
{
    const int k = ShiftToEvalBar(*row, d);
    value = kNotComputable;
    if (k > kMaxBars || k > s.Count || k < 1)
        return false;
    int c = 0;
    for (int i = k; i <= s.Count && i <= kMaxBars; ++i) {
        const TPriceBar& b = s.raw(i);
        if (!(b.Open == b.High && b.High == b.Low && b.Low == b.Close))
            break;
        ++c;
    }
    // Only the lower bound is read: a run of at least that many single-price bars is a hit,
    // however long it is.
    return found(c >= std::nearbyint(lower()));
}

bool Judge::longShadowRun(bool lowerShadow)
{
    const int k = ShiftToEvalBar(*row, d);
    value = kNotComputable;
    if (k > s.Count || k < 1)
        return false;
    int c = 0;
    // The run is followed to its end, so one longer than the upper bound fails, unlike in
    // dojiRun().
    for (int i = k; i <= s.Count; ++i) {
        const TPriceBar& b = s.raw(i);
        // The body is a single price at the top of the bar for a lower shadow and at the bottom
        // for an upper one.
        const bool shape = lowerShadow ? (b.Open == b.Close && b.Close == b.High && b.Low < b.Close)
                                       : (b.Open == b.Close && b.Close == b.Low && b.High > b.Close);
        if (!shape)
            break;
        ++c;
    }
    return found(std::nearbyint(lower()) <= c && c <= std::nearbyint(upper()));
}

// ---- two lines ---------------------------------------------------------------------------------

// The row as indicator id with its bar counts shifted left by `from` - 1 places.
TConditionRow lineRow(const TConditionRow& row, int id, int from = 1)
{
    TConditionRow r = row;
    r.IndicatorId = uint8_t(id);
    // With from 3 the third bar count becomes the first, and places with nothing left to take are
    // marked unset with 0xFFFF.
    for (int k = 0; k < 8; ++k)
        r.BarCount[size_t(k)] = k + from - 1 < 8 ? row.BarCount[size_t(k + from - 1)] : 0xFFFF;
    return r;
}

// The first line of a pair at bar n. By default it is the indicator with the shorter of the first
// two bar counts, while lineB() takes the longer, so the order in which they were entered does not
// matter.
double Judge::lineA(int n) const
{
    const TConditionRow& r = *row;
    const int b1 = r.bar(1), b2 = r.bar(2);
    const TScreenIndicator* ind = FindScreenIndicator(id());
    TConditionRow x = r;
    x.BarCount[0] = uint16_t(std::min(b1, b2));
    switch (ind ? ind->lineA : TLineA::ShorterBars) {
    case TLineA::OrderedModes:
        // The mode travels with its bar count: counts 25 and 5 make this the 5-bar line with
        // Mode2, and lineB() the 25-bar line with Mode1.
        x.Mode1 = b1 <= b2 ? r.Mode1 : r.Mode2;
        return ci(n, x);
    case TLineA::SharedMode:
        // Both mode fields get the first mode here and the second in lineB(), so each line is
        // computed wholly in its own mode.
        x.Mode2 = r.Mode1;
        return ci(n, x);
    case TLineA::Own:
        return ci(n);
    case TLineA::Bollinger:
        // For a cross, line A is a price, with the close for modes outside 1 to 3, and line B is
        // the band. For the gap criteria each side may be either, as in change().
        if (crit() == 6 || crit() == 7) {
            const int f = r.Mode1 >= 1 && r.Mode1 <= 3 ? r.Mode1 : 4;
            return BarPriceValue(s, n, f == 1 ? 1 : f == 2 ? 2 : f == 3 ? 3 : 4, true);
        }
        if (r.Mode1 >= 8 && r.Mode1 <= 11)
            return BarPriceValue(s, n, r.Mode1 - 7, true);
        return BollingerBand(s, n, b1, b2, r.Mode1);
    case TLineA::OwnOnCross:
        if (crit() == 6 || crit() == 7)
            return ci(n);
        return ci(n, x);
    default:
        return ci(n, x);
    }
}

// The line the row's Mode1 picks; nullopt when it picks none.
std::optional<TConditionRow> modeLineRow(const TConditionRow& r, const TScreenIndicator& ind)
{
    // A mode outside 1 to 5, or one without a line of its own, falls back to the indicator's other
    // line.
    const TModeLine& picked = r.Mode1 >= 1 && r.Mode1 <= 5 ? ind.modeLines[size_t(r.Mode1 - 1)] : TModeLine{};
    const TModeLine& l = picked.id ? picked : ind.otherLine;
    if (!l.id)
        return std::nullopt;
    return lineRow(r, l.id, l.from ? l.from : ind.lineFrom);
}

// The second line of a pair at bar n. Its choices must match those of lineA() for the same
// indicator, or a line would be compared with the wrong partner.
double Judge::lineB(int n) const
{
    const TConditionRow& r = *row;
    const int b1 = r.bar(1), b2 = r.bar(2);
    const TScreenIndicator* ind = FindScreenIndicator(id());
    TConditionRow longer = r;
    longer.BarCount[0] = uint16_t(std::max(b1, b2));
    // Uses ind without a null check: an unknown indicator takes the LongerBars branch and does not
    // come here.
    const auto modeLine = [&]() {
        const std::optional<TConditionRow> x = modeLineRow(r, *ind);
        return x ? ci(n, *x) : kNotComputable;
    };
    switch (ind ? ind->lineB : TLineB::LongerBars) {
    case TLineB::OrderedModes:
        longer.Mode1 = b1 <= b2 ? r.Mode2 : r.Mode1;
        return ci(n, longer);
    case TLineB::SharedMode:
        longer.Mode1 = r.Mode2;
        return ci(n, longer);
    case TLineB::ModeLine:
        return modeLine();
    case TLineB::Bollinger:
        if (crit() == 6 || crit() == 7)
            return BollingerBand(s, n, b1, b2, r.Mode2);
        if (r.Mode1 >= 8 && r.Mode1 <= 11)
            return BollingerBand(s, n, b1, b2, r.Mode2);
        if (r.Mode2 >= 8 && r.Mode2 <= 11)
            return BarPriceValue(s, n, r.Mode2 - 7, true);
        return BollingerBand(s, n, r.bar(3), r.bar(4), r.Mode2);
    case TLineB::LineOrPrice:
        // Modes 6 to 9 compare with price fields 1 to 4; the other modes pick a line.
        if (r.Mode1 >= 6 && r.Mode1 <= 9)
            return BarPriceValue(s, n, r.Mode1 - 5, true);
        return modeLine();
    case TLineB::DmiPartner:
        if (crit() != 6 && crit() != 7)
            return ci(n, longer);
        return modeLine();
    case TLineB::ShiftedOwn:
        // The same indicator again, with its second set of bar counts moved to the front.
        return ci(n, lineRow(r, id(), ind->lineFrom));
    case TLineB::FilledLine: {
        std::optional<TConditionRow> x = modeLineRow(r, *ind);
        if (!x)
            return kNotComputable;
        // Shifting can leave the first two counts unset, so the row's own counts fill them before
        // the line is computed.
        if (x->BarCount[0] == 0xFFFF)
            x->BarCount[0] = r.BarCount[0];
        if (x->BarCount[1] == 0xFFFF)
            x->BarCount[1] = r.BarCount[1];
        return ci(n, *x);
    }
    default:
        return ci(n, longer);
    }
}

// The pairs whose second line has the longer settings change places when it is shorter.
bool Judge::linesSwapped() const
{
    const TScreenIndicator* ind = FindScreenIndicator(id());
    return ind && ind->swapsLines && row->bar(ind->lineFrom) < row->bar(1);
}

bool Judge::cross(bool golden)
{
    // A golden cross needs A above B at the evaluation bar and below it at an older one; a dead
    // cross is the mirror image.
    const int k = ShiftToEvalBar(*row, d);
    value = kNotComputable;
    if (k + 1 > kMaxBars)
        return false;
    const bool swap = linesSwapped();
    auto A = [&](int n) { return swap ? lineB(n) : lineA(n); };
    auto B = [&](int n) { return swap ? lineA(n) : lineB(n); };
    const double a0 = A(k), b0 = B(k);
    // Bars where the lines are equal are passed over: differences of 2, 0, 0, -1 from the newest
    // still make a golden cross. The newest pair stays fixed while n moves back.
    for (int n = k + 1;; ++n) {
        const double a1 = A(n), b1 = B(n);
        if (FloatEq(a0, kNotComputable) || FloatEq(b0, kNotComputable) || FloatEq(a1, kNotComputable) ||
            FloatEq(b1, kNotComputable))
            return false;
        if (golden ? !(a0 > b0) : !(a0 < b0))
            return false;
        if (golden ? a1 < b1 : a1 > b1)
            return found(true);
        // The walk goes on only through equal values and while an older bar exists, so each call
        // ends.
        if (!(FloatEq(a1, b1) && s.Count >= n + 1))
            return false;
    }
}

bool Judge::twoLineGap()
{
    const int n = ShiftToEvalBar(*row, d);
    value = kNotComputable;
    if (n > kMaxBars)
        return false;
    const bool swap = linesSwapped();
    const double a = swap ? lineB(n) : lineA(n), b = swap ? lineA(n) : lineB(n);
    if (FloatEq(a, kNotComputable) || FloatEq(b, kNotComputable))
        return false;
    // Criterion 8 is the gap in percent of the second line, criterion 9 the plain difference.
    if (crit() == 8) {
        if (FloatIsZero(b)) {
            value = kOverflow;
            return fullRange(value);
        }
        value = (a - b) / std::fabs(b) * 100;
        return boundTest(value);
    }
    value = a - b;
    if (boundTest(value))
        return true;
    const TBoundRange r = GetBoundRange(*row);
    // A difference beyond the widest bounds still passes when the user left them unchanged, and is
    // then reported as overflow.
    if (FloatEq(lower(), r.Lowest) && FloatEq(upper(), r.Highest)) {
        value = kOverflow;
        return true;
    }
    return false;
}

// ---- range criteria ------------------------------------------------------------------------------

bool Judge::range()
{
    const int c = crit();
    const bool fin = financial();
    const bool prices = info().priceMode != 0;
    const bool marg = margin();
    // Criteria by their technical number (210-224 map onto 14, 16-18, 20-22, 24-26, 28-30).
    static constexpr int finMap[15] = {14, 16, 17, 18, 19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30};
    // A financial value has only those; a row that pairs it with another (a hand-edited
    // condition file) judges nothing.
    if (fin && (c < 210 || c > 224)) {
        value = kNotComputable;
        return false;
    }
    const int t = fin ? finMap[c - 210] : c;
    // The swing criteria measure from one extreme to the opposite one and need a second scan.
    const bool swing = (t >= 21 && t <= 23) || (t >= 29 && t <= 31);
    value = kNotComputable;
    int dd = d;
    int k = ShiftToEvalBar(*row, d);
    // The window runs from Period2, its newer end, to Period1, its older end, both counted with d
    // as 1.
    int sBar = d + row->Period2 - 1;
    int eBar = std::min(d + row->Period1 - 1, kMaxBars);
    if (prices) {
        eBar = std::min(eBar, s.Count);
        if (eBar < sBar)
            std::swap(sBar, eBar);
        // These criteria relate the evaluation bar to the window, so that bar has to exist as
        // well.
        if ((t == 14 || (t >= 16 && t <= 18) || (t >= 24 && t <= 26)) && s.Count < k)
            return false;
    } else if (marg) {
        const TStockIndexEntry& m = index.at(slot, kMarginSlot);
        if (s.MarginCount <= 0 || m.Count <= 0)
            return false;
        if (t == 14 || (t >= 16 && t <= 18) || (t >= 24 && t <= 26)) {
            int need = FindMarginRecord(s, d, s.BarKind) + row->Period1 - 1;
            if (need == 0)
                need = 1;
            if (s.MarginCount < need)
                return false;
        }
        auto fmr = [&](int b) {
            const int r = FindMarginRecord(s, b, s.BarKind);
            return r == 0 ? 1 : r;
        };
        // Margin criteria are set in bars but scanned in records, so the evaluation bar and both
        // window ends are mapped through their dates.
        k = (t == 20 || t == 28) ? fmr(d + row->Period2 - 1) : fmr(d + row->Period3 - 1);
        sBar = fmr(d + row->Period2 - 1);
        eBar = std::min(fmr(d + row->Period1 - 1), s.MarginCount);
        if (eBar < sBar)
            std::swap(sBar, eBar);
    } else if (fin) {
        if (settlement()) {
            const int32_t p = FindFinancialPeriod(s, d);
            if (p == kNoValue)
                return false;
            // From here the window and the evaluation index count settlement periods instead of
            // bars.
            dd = k = p;
            sBar = dd + row->Period2 - 1;
            eBar = dd + row->Period1 - 1;
        }
        eBar = std::min(eBar, 10);
    }

    // The sentinels also tell later that nothing was found, so they are compared exactly before
    // the extremes are used.
    double H = -kBig, L = kBig;
    int h = 0, l = 0;
    auto track = [&](double v, int bar, bool high, bool low) {
        if (FloatEq(v, kBig) || FloatEq(v, -kBig))
            return;
        // Only a truly higher value replaces the extreme. Scans run from the newest bar, so on
        // equal extremes the newest keeps its place, which the count and date criteria report.
        if (high && v > H && !FloatEq(v, H)) {
            H = v;
            h = bar;
        }
        if (low && v < L && !FloatEq(v, L)) {
            L = v;
            l = bar;
        }
    };
    // The value of bar (record, position) b for the scans.
    auto priceOf = [&](int b, int field) -> double {
        if (field == 5)
            return b >= 1 && b <= s.Count ? s.bar(b).Volume : kNotComputable;
        return BarPriceValue(s, b, field, true);
    };
    const int ownField = ownPrice();
    // 1 open, 2 high, 3 low, 4 close, 5 volume; unset scans nothing.
    const int modeField = row->Mode1 >= 1 && row->Mode1 <= 5 ? row->Mode1 : 0;
    auto marginOf = [&](int b, bool forScan) -> double {
        if (b < 1 || b > s.MarginCount)
            return kNotComputable;
        const TMarginPoint& m = s.margin(b);
        if (info().stored == TStoredField::Sell)
            return m.Sell;
        if (info().stored == TStoredField::Buy)
            return m.Buy;
        // An empty sell balance gives no ratio: a scan leaves the record out, while the evaluation
        // value becomes an overflow. Negative balances are left out of scans too, except for
        // criterion 14.
        if (m.Sell == 0 || (forScan && t != 14 && m.Sell < 0))
            return forScan ? kNotComputable : kOverflow;
        return m.Buy / m.Sell;
    };
    // Kept across calls: a row over a long window would otherwise allocate for every stock.
    thread_local std::vector<std::pair<int, double>> work;
    // The buffer outlives the call, so without this the values of the previous row or stock would
    // enter the swing scan.
    work.clear();
    auto scanWork = [&](int from, int to, bool high, bool low) {
        for (const auto& [bar, v] : work)
            if (bar >= from && bar <= to)
                track(v, bar, high, low);
    };
    // First pass.
    if (prices) {
        if (t == 20 || t == 28) {
            for (int b = sBar; b <= eBar; ++b)
                track(priceOf(b, ownField), b, true, true);
        } else if (t == 14) {
            // The position in the range uses the highest high and the lowest low, whatever price
            // the indicator itself is.
            for (int b = sBar; b <= eBar; ++b) {
                track(priceOf(b, 2), b, true, false);
                track(priceOf(b, 3), b, false, true);
            }
        } else if (modeField != 0) {
            for (int b = sBar; b <= eBar; ++b)
                track(priceOf(b, modeField), b, true, true);
        }
    } else if (marg) {
        for (int b = sBar; b <= eBar; ++b)
            track(marginOf(b, true), b, true, true);
    } else {
        const bool bands = info().bands;
        // A long window reads its bars straight from the row's series.
        TKernelCache::Entry* e =
            TKernelCache::kept(sBar, *row) && TKernelCache::kept(eBar, *row) ? rowEntry() : nullptr;
        for (int b = sBar; b <= eBar; ++b) {
            const double v = e ? e->at(b, *row, s) : ci(b);
            // A band of exactly 0 is treated as missing; otherwise it would become the low of the
            // window.
            if (FloatEq(v, kNotComputable) || (bands && v == 0))
                continue;
            // Only the swing criteria scan the values again.
            if (swing)
                work.push_back({b, v});
            track(v, b, true, true);
        }
    }
    // Second pass of the swing criteria.
    if (swing) {
        const bool aroundHigh = t >= 21 && t <= 23;
        int from = sBar, to = eBar;
        // With the high at bar 4 of window 1 to 10, criterion 21 looks for the low in the older
        // bars 5 to 10, 22 in the newer bars 1 to 3, and 23 in the whole window.
        if (t == 21 || t == 29)
            from = (aroundHigh ? h : l) + 1;
        else if (t == 22 || t == 30)
            to = (aroundHigh ? h : l) - 1;
        const bool pricesOrMargin = prices || marg;
        // Other indicator values keep both extremes of the first pass for 23 and 31, since the
        // window is the same.
        if (pricesOrMargin || (t != 23 && t != 31)) {
            if (aroundHigh) {
                // The first pass filled this side too, from the whole window, so it must be
                // cleared before the narrower scan.
                L = kBig;
                l = 0;
            } else {
                H = -kBig;
                h = 0;
            }
            if (pricesOrMargin) {
                const int limit = marg ? s.MarginCount : s.Count;
                if (from >= 1 && to <= limit)
                    for (int b = from; b <= to; ++b) {
                        // The opposite extreme is taken from lows around a high and from highs
                        // around a low, not from the price Mode1 names.
                        const double v = prices ? priceOf(b, aroundHigh ? 3 : 2) : marginOf(b, true);
                        track(v, b, !aroundHigh, aroundHigh);
                    }
            } else {
                scanWork(from, to, !aroundHigh, aroundHigh);
            }
        }
    }
    // Evaluation value.
    double v;
    if (prices)
        v = priceOf(k, ownField);
    else if (marg)
        v = marginOf(k, false);
    else
        v = ci(k);

    const bool hMissing = H == -kBig, lMissing = L == kBig;
    // When the main extreme sits at the edge of the window, no bar is left on the searched side.
    // For these criteria that is a swing of 0, which still goes through the bound test.
    const bool swingZero =
        ((prices || marg) && swing) || (!(prices || marg) && (t == 21 || t == 22 || t == 29 || t == 30));
    const bool turnover = info().keepsOverflow;
    double result = kNotComputable;
    if (swingZero && hMissing != lMissing) {
        result = 0;
    } else if (hMissing || lMissing || FloatEq(v, kNotComputable) ||
               (!turnover && (FloatEq(H, kOverflow) || FloatEq(L, kOverflow)))) {
        value = kNotComputable;
        return false;
    } else {
        const bool pm = prices || marg;
        // A ratio over the sell balance overflows while the newest balance is empty.
        if (info().sellDivisor && (t == 14 || (t >= 21 && t <= 25) || (t >= 29 && t <= 31)) && s.MarginCount >= 1 &&
            s.margin(1).Sell == 0) {
            // Passes whatever the bounds are, as do the other places below that return true
            // directly.
            value = kOverflow;
            return true;
        }
        auto ratioOver = [&](double num, double den, bool absolute) -> double {
            // Indicator values can be negative, so their percentages are taken over the size of
            // the extreme. Prices and margin figures are divided as they are.
            return absolute ? num * 100 / std::fabs(den) : num * 100 / den;
        };
        auto dateOf = [&](int bar) -> double {
            if (marg)
                return dateAt(s, kMarginSlot, bar);
            const int32_t dt = dateAt(s, s.fileSlot(), bar);
            if (s.BarKind >= 4 && s.BarKind <= 7 && s.Dates) {
                const QTime tm = MinuteSlotTime(*s.Dates, s.fileSlot(), bar);
                // For these bar kinds the time is added as a fraction of the date: 14:30 adds
                // 0.1430. An invalid time adds nothing.
                const int hhmm = tm.isValid() ? tm.hour() * 100 + tm.minute() : 0;
                return dt + hhmm / 10000.0;
            }
            return dt;
        };
        auto count = [&](int bar) -> double {
            if (prices)
                return bar - k + 1;
            if (marg) {
                // Records are turned back into bars so that the count is in bars; a record whose
                // date matches no bar makes it not computable.
                const int b = FindMarginBar(s, bar, s.BarKind);
                return b == kNoHit ? kNotComputable : b - ShiftToEvalBar(*row, d) + 1;
            }
            return bar - dd + 1;
        };
        switch (t) {
        case 14:
            // A window without any spread has no position. Indicator values report 0 and pass;
            // prices and margin figures report overflow and pass unless the evaluation value is
            // zero and the bounds were narrowed.
            if (FloatEq(H, L)) {
                if (!pm) {
                    value = 0;
                    return true;
                }
                value = kOverflow;
                if (!FloatIsZero(v))
                    return true;
                return fullRange(value);
            }
            // 0 is the low and 100 the high: high 120, low 100 and value 115 give 75.
            result = (v - L) * 100 / (H - L);
            break;
        case 16:
        case 24: {
            const double ext = t == 16 ? H : L;
            if (ext == 0) {
                if (pm) {
                    value = kOverflow;
                    return !FloatIsZero(v) || fullRange(value);
                }
                result = v;
            } else {
                // How far the value lies from the extreme in percent: 150 against a high of 200
                // gives -25.
                result = ratioOver(v - ext, ext, !pm);
            }
            break;
        }
        case 17:
            result = v - H;
            break;
        case 25:
            result = v - L;
            break;
        case 18:
            result = count(h);
            break;
        case 26:
            result = count(l);
            break;
        case 19:
        case 27: {
            const int bar = t == 19 ? h : l;
            if (fin) {
                const TSettlementEntry* e = CurrentSettlement(s, bar);
                // The division drops the day from the unpacked date, leaving year and month.
                result = e && e->Period != 0xFFFF ? double(UnpackDate16(e->Period) / 100) : kNotComputable;
            } else {
                result = dateOf(bar);
            }
            break;
        }
        case 20:
            result = !pm && H > kBig ? kOverflow : H;
            break;
        case 28:
            result = L;
            break;
        case 21:
        case 22:
        case 23:
        case 29:
        case 30:
        case 31: {
            // The swing is taken over the extreme it starts from: high 120 and low 100 give about
            // 16.7 for 21 to 23 and 20 for 29 to 31.
            const double den = t <= 23 ? H : L;
            if (den == 0) {
                if (pm) {
                    value = kOverflow;
                    return true;
                }
                result = v;
            } else {
                result = pm ? (H - L) * 100 / den : std::fabs((H - L) * 100 / den);
            }
            break;
        }
        default:
            break;
        }
        // A lagging line is counted without its shift: with Period2 26 the count drops by 25.
        if (info().lagging && (t == 18 || t == 26) && !FloatEq(result, kBig) && !FloatEq(result, -kBig))
            result -= row->Period2 - 1;
    }
    value = result;
    if (FloatEq(value, kNotComputable))
        return false;
    return boundTest(value) || fullRange(value);
}

bool dispatch(Judge& j)
{
    // Paired criteria share a method. Those that come in two directions get it as an argument,
    // while the methods for percent and difference read crit() again.
    const int c = j.crit();
    switch (c) {
    case 1:
    case 201:
    case 225:
        return j.actualValue();
    case 2:
    case 3:
        return j.change();
    case 15:
        return j.priceRatio(1);
    case 32:
        return j.priceRatio(4);
    case 39:
        return j.priceRatio(2);
    case 40:
        return j.priceRatio(3);
    case 43:
        return j.volumeRatio();
    case 202:
    case 203:
        return j.financialChange();
    case 4:
    case 5:
        return j.run();
    case 204:
    case 205:
        return j.periodRun();
    case 10:
    case 206:
        return j.turn(true);
    case 11:
    case 207:
        return j.turn(false);
    case 12:
        return j.candleRun(true);
    case 13:
        return j.candleRun(false);
    case 41:
        return j.newLine(true);
    case 42:
        return j.newLine(false);
    case 33:
        return j.gapRun(true);
    case 34:
        return j.gapRun(false);
    case 35:
        return j.dojiRun();
    case 36:
        return j.singlePriceRun();
    case 37:
        return j.longShadowRun(true);
    case 38:
        return j.longShadowRun(false);
    case 6:
        return j.cross(true);
    case 7:
        return j.cross(false);
    case 8:
    case 9:
        return j.twoLineGap();
    case 208:
        return j.growthAverage();
    case 209:
        return j.updateDate();
    default:
        // A number that no method takes passes, which agrees with the rule JudgeStock has for ids
        // without a routine.
        if (c == 14 || (c >= 16 && c <= 31) || (c >= 210 && c <= 224))
            return j.range();
        return true;
    }
}

} // namespace

// Returns 0 when the stock meets the condition and kNoHit otherwise. Entries of values behind the
// last judged row are not written, so the caller must preset them.
int JudgeStock(int d, const TConditionRecord& condition, const TStockSeries& series,
               std::array<double, kConditionRows>& values, const TStockIndexRecord& index, int /*code*/, int marketSlot,
               const TJudgeOptions& options)
{
    Judge j{d, series, index, marketSlot, options.Cache};
    bool pass = true;
    std::array<uint8_t, kConditionRows> passed{};
    // Polled before each row and once more at the end; without a flag the search cannot be
    // cancelled.
    auto cancelled = [&] { return options.SearchCancelled && options.SearchCancelled->load(); };
    // The first empty row ends the condition, so rows behind a gap are not judged.
    for (int r = 1; r <= kConditionRows && pass && !condition.Rows[size_t(r - 1)].isEmpty() && !cancelled(); ++r) {
        const TConditionRow& row = condition.Rows[size_t(r - 1)];
        j.setRow(row);
        j.value = kNotComputable;
        const int c = row.CriterionId;
        // actualValue() can return before it sets the flag, and the state of an earlier row would
        // then reach the highlight.
        if (c == 1 || c == 201 || c == 225)
            j.latestPrice = false;
        // Ids without a routine (0, 44-200, 226-255) pass their row, as conditions saved with them expect.
        const bool known = (c >= 1 && c <= 43) || (c >= 201 && c <= 225);
        pass = !known || dispatch(j);
        // Only the actual-value criteria write here: 1 when the newest price was read, else 255.
        if ((c == 1 || c == 201 || c == 225) && options.Highlight)
            (*options.Highlight)[size_t(r - 1)] = j.latestPrice ? 1 : 255;
        values[size_t(r - 1)] = j.value;
        // Within a fuzzy group one passing row is enough; group 255 means that the row stands
        // alone and must pass.
        if (options.FuzzyMode && row.FuzzyGroup != 255) {
            passed[size_t(r - 1)] = pass ? 1 : 0;
            if (!pass) {
                // The value of a failed row is not shown even when another member of its group
                // saves the stock.
                values[size_t(r - 1)] = kNotComputable;
                for (int e = 1; e < r && !pass; ++e)
                    if (condition.Rows[size_t(e - 1)].FuzzyGroup == row.FuzzyGroup && passed[size_t(e - 1)])
                        pass = true;
                // A later member may still pass, so the decision is put off to it. With three
                // members that all fail, the first two let the loop go on and the third finds no
                // earlier pass and ends it.
                for (int e = r + 1; e <= kConditionRows && !pass; ++e) {
                    const TConditionRow& later = condition.Rows[size_t(e - 1)];
                    if (later.isEmpty())
                        break;
                    if (later.FuzzyGroup == row.FuzzyGroup)
                        pass = true;
                }
            }
        }
    }
    // The rows may have been judged only in part, so a cancelled stock is not reported as a hit.
    if (cancelled())
        return kNoHit;
    return pass ? 0 : kNoHit;
}

} // namespace qv::scr
