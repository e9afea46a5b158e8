// Everything screening derives per indicator id, pinned: the mode lists, the criterion words, the
// kernel values (single bars and whole series) on a seeded series with margin and financial data,
// the financial items' dates, and the judged values of the two-line, cross and change criteria.
// Any change to what an id means shows up here id by id.
#include "screening/engine/ConditionRules.h"
#include "screening/engine/QVSFio.h"
#include "screening/engine/SearchDriver.h"
#include "screening/engine/StockJudge.h"
#include "screening/engine/tests/KernelReference.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace qv::scr {
namespace {

using test::Bar;

// The screening ids and their neighbours (an unknown id shows what it gets).
std::vector<int> pinnedIds()
{
    // These ids, in this order, are the rows of each pinned kind: 49 from 0 to 48, three around
    // 121, and 41 from 200 to 240, 93 in all. Adding an id here needs a line for it in the pin
    // file for each kind and variant.
    std::vector<int> ids;
    for (int id = 0; id <= 48; ++id)
        ids.push_back(id);
    for (int id : {120, 121, 122})
        ids.push_back(id);
    for (int id = 200; id <= 240; ++id)
        ids.push_back(id);
    return ids;
}

QString num(double v)
{
    // The two marks are written as words, so a pin tells a missing value from a number.
    if (v == test::NC)
        return QStringLiteral("NC");
    if (v == test::OV)
        return QStringLiteral("OV");
    char b[40];
    // Seventeen significant digits identify a double exactly, so even a change in the last bit
    // breaks a pin.
    std::snprintf(b, sizeof b, "%.17g", v);
    return QString::fromLatin1(b);
}

const TDateTable& pinnedDayDates()
{
    // The series keep a pointer to this table, so it has to outlive them. A static that is built
    // once does that.
    static const TDateTable t = [] {
        TDateTable x;
        for (auto& row : x.Row)
            row.fill(kNoDate);
        // Bar 1 is 31 December 2024 and bar 2 the day before. These are calendar days without gaps
        // for weekends, so a bar number turns into a date by simple subtraction.
        for (int k = 1; k <= kMaxBars; ++k)
            x.at(1, k) = QDate(2024, 12, 31).addDays(1 - k).toString("yyyyMMdd").toInt();
        return x;
    }();
    return t;
}

// Thirteen steps a year leave room for months up to 12, and the day takes the low five bits. 15
// May 2024 gives (24 * 13 + 5) * 32 + 15 = 10159.
uint16_t packed(int yy, int m, int d) { return uint16_t(((yy * 13 + m) << 5) | d); }

// 120 seeded day bars with margin balances, settlements and financial items; `zeros` puts 0
// where the financial ratios divide.
TStockSeries pinSeries(bool zeros)
{
    const std::vector<Bar> bars = test::randomBars(120, 23);
    TStockSeries s;
    s.Count = int(bars.size());
    s.BarKind = 1;
    s.Dates = &pinnedDayDates();
    for (size_t k = 0; k < bars.size(); ++k) {
        // Element k holds bar k + 1, counted from the newest. The array starts at 0 while the date
        // table starts at 1.
        s.Bars[k] = {pinnedDayDates().at(1, int(k) + 1), bars[k].o, bars[k].h, bars[k].l, bars[k].c, bars[k].v};
        s.Raw[k] = s.Bars[k];
    }
    s.MarginCount = 40;
    // The margin records fall on every third day bar: 1, 4, 7 and so on up to 118, inside the 120
    // bars. The zero variant clears the buy balance only.
    for (int k = 0; k < s.MarginCount; ++k)
        s.Margin[size_t(k)] = {pinnedDayDates().at(1, 3 * k + 1), double(1000 + 37 * k),
                               double(zeros ? 0 : 3000 - 11 * k)};
    s.HasSideData = 1;
    s.Kessan.Marker = 0;
    // Year k lies k years back, with the period ending in March and the update in May. Sales and
    // earnings shrink with age while dividends grow, so an entry read from the wrong year gives a
    // different value.
    for (int k = 0; k < 5; ++k) {
        TSettlementEntry& e = s.Kessan.Annual[size_t(k)];
        e.Update = packed(24 - k, 5, 15);
        e.Period = packed(24 - k, 3, 31);
        e.Flag = k == 0 ? 1 : 0;
        e.Sales = zeros ? 0 : 90000 - 5000 * k;
        e.Ordinary = 7000 - 300 * k;
        e.Net = 4000 - 250 * k;
        e.Eps = zeros ? 0 : 12000 - 900 * k;
        e.Dividend = 3000 + 100 * k;
    }
    for (int k = 0; k < 3; ++k) {
        TSettlementEntry& e = s.Kessan.Interim[size_t(k)];
        e.Update = packed(24 - k, 11, 10);
        e.Period = packed(24 - k, 9, 30);
        e.Flag = 0;
        e.Sales = 45000 - 2000 * k;
        e.Ordinary = 3300;
        e.Net = 1900;
        e.Eps = 5800;
        e.Dividend = 1500;
    }
    // The square term keeps the items from being plain multiples of each other, as item 2 is 2068
    // and item 1 is 1017. Each one has its own update day in June, so a date shows which item it
    // came from. Item 6 keeps its value in the zero variant.
    for (int n = 1; n <= kFinancialItems; ++n)
        s.Zaimu.Items[size_t(n - 1)] = {zeros && n != 6 ? 0 : 1000 * n + 17 * n * n, packed(24, 6, n)};
    // This comes last because the kernels work on data prepared from the bars. Bars changed later
    // need a new call, as edgeSeriesOf does.
    s.PrepareKernelBars();
    return s;
}

const TStockSeries& series(bool zeros)
{
    // Both series are built once and then shared as constants, so no text maker can alter the
    // input of another.
    static const TStockSeries normal = pinSeries(false), zero = pinSeries(true);
    return zeros ? zero : normal;
}

TConditionRow row(int id, int criterion, const std::vector<int>& bars, int m1, int m2, int p1 = 1, int p2 = 2)
{
    TConditionRow r = test::rowOf(id, bars, m1, m2, criterion);
    r.Period1 = uint16_t(p1);
    r.Period2 = uint16_t(p2);
    r.Period3 = 1;
    // Many of the pinned pairs of id and criterion have no spec. They get field 0 and so the
    // evaluation period 0xFFFF, instead of a read through a null pointer.
    const TCriterionSpec* spec = CriterionSpec(id, criterion);
    const int field = spec ? spec->evalPeriodField() : 0;
    r.EvalPeriod = field == 1 ? r.Period1 : field == 2 ? r.Period2 : field == 3 ? r.Period3 : 0xFFFF;
    r.setLower(0);
    r.setUpper(0);
    return r;
}

const std::vector<std::vector<int>> kBarSets = {{5, 3, 2, 4, 6, 7}, {25, 13, 9, 20, 3, 11}};

// ---- the pinned texts ------------------------------------------------------------------------

QString modesText(int id)
{
    // Two lists for each of four criteria make eight fields, in the order of the loops. An empty
    // list still leaves its separator, so positions stay comparable.
    QStringList out;
    for (int c : {1, 2, 6, 8})
        for (int which : {1, 2})
            out << ModeItems(id, c, which).join(u'|');
    return out.join(u';');
}

QString specText(int id)
{
    QStringList out;
    for (int c = 0; c <= 226; ++c) {
        // The criteria run from 0 to 43 and then from 200 to 226. Changing c inside the loop jumps
        // the gap, which gives 44 + 27 = 71 fields.
        if (c == 44)
            c = 200;
        const TCriterionSpec* s = CriterionSpec(id, c);
        if (!s) {
            // A dash holds the place of a missing spec, so the later fields keep their positions.
            out << QStringLiteral("-");
            continue;
        }
        QStringList w;
        for (uint16_t v : s->Word)
            w << QString::number(v);
        out << w.join(u',');
    }
    return out.join(u';');
}

QString calcText(int id, bool zeros)
{
    QStringList out;
    for (const std::vector<int>& bars : kBarSets)
        for (const auto& [m1, m2] : {std::pair{4, 4}, std::pair{1, 2}, std::pair{3, 1}, std::pair{5, 3}})
            for (int c : {1, 2, 6, 14, 201, 225}) {
                const TConditionRow r = row(id, c, bars, m1, m2);
                QStringList v;
                // The series has 120 bars, so 119 is the last but one and 121 lies past its end.
                // The early bars have full history behind them, while the late ones run short of
                // it.
                for (int i : {1, 2, 3, 10, 60, 119, 121})
                    v << num(ComputeIndicator(i, r, series(zeros)));
                out << v.join(u',');
            }
    return out.join(u';');
}

QString seriesText(int id)
{
    QStringList out;
    for (const std::vector<int>& bars : kBarSets)
        for (const auto& [m1, m2] : {std::pair{4, 4}, std::pair{1, 2}})
            for (int c : {1, 6}) {
                std::array<double, kMaxBars + 2> all;
                // The filler makes untouched slots visible: where the kernel writes nothing, the
                // pin shows -7777. With the y or n in front, this pins both the answer and the
                // exact range of slots written.
                all.fill(-7777);
                const bool done = ComputeIndicatorSeries(row(id, c, bars, m1, m2), series(false), all);
                QStringList v{done ? QStringLiteral("y") : QStringLiteral("n")};
                for (int i : {0, 1, 2, 3, 10, 60, 119, 120, 121, 501})
                    v << num(all[size_t(i)]);
                out << v.join(u',');
            }
    return out.join(u';');
}

QString dateText(int id, bool zeros)
{
    QStringList out;
    for (int index : {1, 2, 3, 6})
        for (int offset : {1, 2})
            out << num(FinancialItemDate(series(zeros), index, offset, id));
    return out.join(u',');
}

QString judged(const TConditionRow& r, const TStockSeries& s, int d,
               const TStockIndexRecord& index = InitStockIndexRecord())
{
    TConditionRecord c;
    c.RowCount = 1;
    c.Rows[0] = r;
    std::array<double, kConditionRows> values;
    // The value starts as not computable, so a judge that gives up before storing anything shows
    // NC and not a stale number.
    values.fill(test::NC);
    // JudgeStock returns 0 for a match. The sign in the text pins the verdict and the number after
    // it pins the value, so either can change on its own and be noticed.
    const bool hit = JudgeStock(d, c, s, values, index, 1301, 1, TJudgeOptions{}) == 0;
    return (hit ? QStringLiteral("+") : QStringLiteral("-")) + num(values[0]);
}

QString lineText(int id)
{
    QStringList out;
    // The counts are not sorted, so the roles of shorter and longer line differ between the two
    // sets. With nine first modes, three second modes, two dates and four criteria, this makes 432
    // results.
    const std::vector<std::vector<int>> bars = {{5, 25, 9, 13, 3, 7}, {25, 5, 3, 9, 13, 2}};
    for (const std::vector<int>& b : bars)
        for (int m1 : {1, 2, 3, 4, 5, 6, 9, 10, 11})
            for (int m2 : {1, 4, 9})
                for (int d : {1, 7})
                    for (int c : {6, 7, 8, 9})
                        out << judged(row(id, c, b, m1, m2), series(false), d);
    return out.join(u',');
}

QString changeText(int id, bool zeros)
{
    QStringList out;
    // The two change criteria are judged with period pairs one, two and two steps apart, on dates
    // 1 and 5, which makes 12 results. On the zero series the older value to divide by can be 0.
    for (int c : {202, 203})
        for (const auto& [p1, p2] : {std::pair{1, 2}, std::pair{1, 3}, std::pair{2, 4}})
            for (int d : {1, 5})
                out << judged(row(id, c, {5, 3}, 4, 4, p1, p2), series(zeros), d);
    return out.join(u',');
}

// The editor's per-id rules: every mode name, the mode-dependent bar codes, the grid's cells and
// the checks and reading of typed bar counts.
QString modeNamesText(int id)
{
    QStringList out;
    for (int c = 0; c <= 226; ++c) {
        // The same jump as in specText, so field n means the same criterion in both texts.
        if (c == 44)
            c = 200;
        QStringList names;
        for (int which : {1, 2})
            for (int item = 0; item <= 13; ++item)
                names << ModeName(id, c, item, which);
        out << names.join(u'|');
    }
    return out.join(u';');
}

QString codesText(int id)
{
    QStringList out;
    for (int c : {1, 2, 3, 4, 6, 7, 8, 9, 10, 14, 201})
        for (int m1 = 0; m1 <= 12; ++m1)
            for (int m2 : {0, 1, 3, 5, 8, 11}) {
                // The two flags come first, and then as many bar codes as the call returns. A
                // change in the number of codes shows up as well as a change in their values.
                QStringList v{IsModeDependent(id, c) ? QStringLiteral("y") : QStringLiteral("n"),
                              IsBollingerPair(id, c) ? QStringLiteral("b") : QString()};
                for (uint16_t code : CrossBarCodes(id, c, m1, m2))
                    v << QString::number(code);
                out << v.join(u',');
            }
    return out.join(u';');
}

QString cellsText(int id)
{
    QStringList out;
    for (int c : {1, 2, 6, 8, 14, 20, 201, 202})
        for (const auto& [m1, m2] :
             {std::pair{0, 0}, std::pair{1, 2}, std::pair{3, 4}, std::pair{11, 9}, std::pair{0xFFFF, 0xFFFF}}) {
            // The counts mix 0, an ordinary number, the empty mark 0xFFFF and large values, so
            // each way of printing a count cell gets its turn. The last mode pair above tests
            // empty modes the same way.
            TConditionRow r = test::rowOf(id, {0, 5, 0xFFFF, 123, 1500, 40200}, m1, m2, c);
            r.Period1 = 3;
            r.Period2 = 0;
            r.FuzzyGroup = 2;
            r.setLower(-12.5);
            r.setUpper(3000);
            out << FormatConditionRow(4, r).join(u'|');
        }
    return out.join(u';');
}

QString fieldsText(int id)
{
    QStringList out;
    // The texts cover empty, zero, fractions, a word, a negative and a large number. Each is
    // checked in both strict settings, since the same text may pass in one and fail in the other.
    const QStringList texts = {QString(),
                               QStringLiteral("0"),
                               QStringLiteral("0.5"),
                               QStringLiteral("0.0005"),
                               QStringLiteral("12"),
                               QStringLiteral("abc"),
                               QStringLiteral("600"),
                               QStringLiteral("1.5"),
                               QStringLiteral("-3")};
    for (int c : {1, 6, 201})
        for (int field : {1, 2})
            for (const QString& t : texts)
                for (bool strict : {false, true}) {
                    const TFieldCheck f = CheckFieldValue(field, t, strict, id, c, QString());
                    // The value and the message go in through a single arg call. They are placed
                    // in one pass, so a percent sign in a message can't be taken for a place
                    // marker.
                    out << QStringLiteral("%1/%2/%3/%4")
                               .arg(f.passed ? 1 : 0)
                               .arg(f.count)
                               .arg(num(f.value), f.message ? f.message->title + f.message->line1 : QString());
                }
    // The second half feeds whole rows of typed counts through the reader, with blank and
    // unreadable fields among valid ones, and pins the six stored counts and both modes.
    for (int c : {1, 6}) {
        TRowFields f;
        f.indicator = id;
        f.criterion = c;
        f.periods = {2, 0, 1};
        f.mode1 = 3;
        f.mode2 = 1;
        for (const QStringList& counts :
             {QStringList{"5", "", "0", "0.25", "x", "700"}, QStringList{"0", "0", "3", "", "", "2"}}) {
            for (size_t k = 0; k < 6; ++k)
                f.barCounts[k] = counts[int(k)];
            const TConditionRow r = BuildRowFromFields(f);
            QStringList v;
            for (uint16_t b : r.BarCount)
                v << QString::number(b);
            out << v.join(u',') + QStringLiteral("/%1/%2").arg(r.Mode1).arg(r.Mode2);
        }
    }
    return out.join(u';');
}

// How a stored row of the id reads back from a condition file.
QString readText(int id)
{
    QTemporaryDir dir;
    TScreenData data(dir.path() + u'/');
    TConditionRecord rec;
    rec.RowCount = 0;
    for (int c : {1, 6, 8, 14})
        for (int m2 : {0, 1, 2, 3}) {
            TConditionRow r = test::rowOf(id, {5}, 3, m2, c);
            // RowCount serves as the write position, so it ends at the number of rows stored: four
            // criteria times four second modes, 16.
            rec.Rows[size_t(rec.RowCount++)] = r;
        }
    QStringList out;
    // The write runs first and the read only if it worked. The read fills the same record again,
    // so the modes printed below are those that came back from disk. A failure gives a text that
    // will not match the pin.
    if (!WriteConditionFile(data, rec, 1) || !ReadConditionFile(data, rec, 1))
        return QStringLiteral("failed");
    for (int k = 0; k < rec.RowCount; ++k)
        out << QStringLiteral("%1/%2").arg(rec.Rows[size_t(k)].Mode1).arg(rec.Rows[size_t(k)].Mode2);
    return out.join(u',');
}

QString shiftText(int id)
{
    QStringList out;
    // The periods include 0, the empty mark 0xFFFF and both sides of 500. Combined with date 499,
    // they also push the shifted bar far beyond the 120 bars of the test series.
    for (int eval : {0, 1, 5, 500, 501, 0xFFFF})
        for (int d : {1, 3, 499}) {
            TConditionRow r = test::rowOf(id, {5}, 4, 4, 1);
            r.EvalPeriod = uint16_t(eval);
            out << QString::number(ShiftToEvalBar(r, d));
        }
    return out.join(u',');
}

// Every criterion of the id's kind judged on the id: one short digest per criterion of its answers and values
// over bar counts, modes, periods, bounds and dates.
QString judgeText(int id, bool zeros)
{
    QStringList out;
    // The criteria of its own kind (technical or financial).
    const int first = id > 200 ? 201 : 1, last = id > 200 ? 224 : 43;
    for (int c = first; c <= last; ++c) {
        QStringList v;
        for (const std::vector<int>& bars : kBarSets)
            for (const auto& [m1, m2] : {std::pair{4, 4}, std::pair{2, 1}})
                for (const auto& [p1, p2] : {std::pair{1, 2}, std::pair{2, 4}})
                    for (const auto& [lo, hi] : {std::pair{0.0, 0.0}, std::pair{-5.0, 50.0}})
                        for (int d : {1, 7}) {
                            // Each criterion is judged 32 times: two bar sets, two mode pairs, two
                            // period pairs, two bound pairs and two dates.
                            TConditionRow r = row(id, c, bars, m1, m2, p1, p2);
                            r.setLower(lo);
                            r.setUpper(hi);
                            v << judged(r, series(zeros), d);
                        }
        // Eight hex digits keep the pin file small. The position of a differing digest names the
        // criterion, but finding the exact case means printing v before it is hashed.
        out << QString::fromLatin1(
            QCryptographicHash::hash(v.join(u',').toUtf8(), QCryptographicHash::Md5).toHex().left(8));
    }
    return out.join(u',');
}

// Short series whose prices, volumes, balances and settlement values move by one step or stand
// still, so runs meet equal values and the end of the data; the margin records are dated every
// second bar, and in variant 1 the newest record's sell balance is empty.
const TDateTable& edgeDates()
{
    static const TDateTable t = [] {
        TDateTable x = pinnedDayDates();
        // Margin dates start at column 3 of their row, hence the k + 2 and the loop end two short
        // of kMaxBars. Record k is dated day 2k - 1, so the 14 records sit on days 1, 3 and so on
        // up to 27.
        for (int k = 1; k + 2 <= kMaxBars; ++k)
            x.at(kMarginSlot, k + 2) = k <= 14 ? pinnedDayDates().at(1, 2 * k - 1) : kNoDate;
        return x;
    }();
    return t;
}

TStockSeries edgeSeriesOf(int variant)
{
    // Starting from the normal series keeps its interim settlements, financial items and annual
    // dates. Bars, margin records and the annual amounts are replaced below.
    TStockSeries s = pinSeries(false);
    s.Dates = &edgeDates();
    // The seed differs by variant, and each value depends on all draws before it. Adding, removing
    // or moving a call to step or g changes the rest of the series and with it the edge pins.
    std::mt19937 g(unsigned(91 + variant));
    auto step = [&](int unit) { return (int(g() % 4) - 1) / 2 * unit + (g() % 3 == 0 ? 0 : int(g() % 2) * unit); };
    s.Count = variant == 0 ? 30 : 18;
    int32_t c = 1000;
    double v = 300;
    for (int k = s.Count; k >= 1; --k) { // oldest first
        c += step(10);
        // The floor of 100 keeps the volume positive, whatever the steps add up to.
        v = std::max(100.0, v + step(100));
        const int32_t o = c + step(10);
        // High and low are taken from open and close and then moved outward by 0 or 10, so low <=
        // open, close <= high holds, and candles without shadows occur too.
        const int32_t h = std::max(o, c) + (g() % 2 ? 10 : 0), l = std::min(o, c) - (g() % 2 ? 10 : 0);
        s.Bars[size_t(k - 1)] = {pinnedDayDates().at(1, k), o, h, l, c, v};
        s.Raw[size_t(k - 1)] = s.Bars[size_t(k - 1)];
    }
    // pinSeries filled 120 bars. Those beyond the shorter count are wiped, so that a read past the
    // end meets empty bars and not old prices.
    for (int k = s.Count; k < kMaxBars; ++k)
        s.Bars[size_t(k)] = s.Raw[size_t(k)] = TPriceBar{};
    // The 14 must agree with the dates that edgeDates gives to the margin row and with the Count
    // that edgeText puts in the index record.
    s.MarginCount = 14;
    double sell = 500, buy = 900;
    for (int k = s.MarginCount; k >= 1; --k) {
        sell += step(50);
        buy += step(50);
        // Record 6 has a sell balance of 0 in both variants, so a run through the balances meets
        // an empty value part of the way along.
        s.Margin[size_t(k - 1)] = {pinnedDayDates().at(1, 2 * k - 1), k == 6 ? 0 : sell, buy};
    }
    if (variant == 1)
        s.Margin[0].Sell = 0;
    for (int k = s.MarginCount; k < kMaxBars; ++k)
        s.Margin[size_t(k)] = TMarginPoint{};
    const int32_t sales[5] = {90000, 90000, 85000, 86000, 86000};
    for (int k = 0; k < 5; ++k) {
        TSettlementEntry& e = s.Kessan.Annual[size_t(k)];
        // Variant 0 has equal sales at entries 0 and 1 and again at 3 and 4. Variant 1 takes off
        // 1000 for each year back, giving 90000, 89000, 83000, 83000, 82000, so the equal pair
        // moves to entries 2 and 3.
        e.Sales = sales[k] - variant * 1000 * k;
        // Integer division makes the plateaus: the ordinary profit is 7000, 7000, 6700, 6700,
        // 6400, and the dividend stays level for three years before it steps.
        e.Ordinary = 7000 - 300 * (k / 2);
        e.Net = 4000 + 250 * (k % 2);
        e.Eps = 12000 - 900 * (k / 2);
        e.Dividend = 3000 + 100 * (k / 3);
    }
    // The copied series is already marked as prepared from the old bars. Clearing the flag first
    // has the kernel data built from the new ones.
    s.KernelBarsReady = false;
    s.PrepareKernelBars();
    return s;
}

const TStockSeries& edgeSeries(int variant)
{
    static const TStockSeries a = edgeSeriesOf(0), b = edgeSeriesOf(1);
    return variant ? b : a;
}

// The run, candle-run, range, volume-ratio and period-run criteria judged on the short series
// on dates from the newest to past the oldest: one digest per criterion.
QString edgeText(int id, bool variant)
{
    // The place of a digest in the pinned text is the place of its criterion in these lists, so
    // inserting or reordering entries changes the pins of all ids on that side.
    static const std::vector<int> technical = {1,  4,  5,  12, 13, 14, 16, 17, 18, 19, 20, 21,
                                               22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 43};
    static const std::vector<int> financial = {201, 204, 205, 206, 207, 208, 210, 211, 212, 213, 214,
                                               215, 216, 217, 218, 219, 220, 221, 222, 223, 224};
    const TStockSeries& s = edgeSeries(variant ? 1 : 0);
    static const TStockIndexRecord index = [] {
        TStockIndexRecord x = InitStockIndexRecord();
        // The index entry has to state the number of margin records. The plain record that judged
        // uses by default does not carry this count.
        x.at(1, kMarginSlot).Count = 14;
        return x;
    }();
    QStringList out;
    for (int c : id > 200 ? financial : technical) {
        QStringList v;
        for (const std::vector<int>& bars : {std::vector<int>{3, 2, 4}, std::vector<int>{1, 1, 1}})
            for (const auto& [m1, m2] : {std::pair{4, 4}, std::pair{2, 1}, std::pair{5, 3}})
                for (const auto& [p1, p2] : {std::pair{1, 2}, std::pair{6, 1}, std::pair{3, 2}}) {
                    const TConditionRow base = row(id, c, bars, m1, m2, p1, p2);
                    // The bounds tried are 0 to 0, 1 to 4, and the widest range the row allows.
                    // The last one shows values that narrower bounds would reject.
                    const TBoundRange full = GetBoundRange(base);
                    for (const auto& [lo, hi] :
                         {std::pair{0.0, 0.0}, std::pair{1.0, 4.0}, std::pair{full.Lowest, full.Highest}})
                        for (int d : {1, 2, 5, 8, s.Count - 1, s.Count, s.Count + 1}) {
                            // Each case starts from a fresh copy, so the bounds of one case do not
                            // reach the next. One criterion collects 2 * 3 * 3 * 3 * 7 = 378
                            // results before hashing.
                            TConditionRow r = base;
                            r.setLower(lo);
                            r.setUpper(hi);
                            v << judged(r, s, d, index);
                        }
                }
        out << QString::fromLatin1(
            QCryptographicHash::hash(v.join(u',').toUtf8(), QCryptographicHash::Md5).toHex().left(8));
    }
    return out.join(u',');
}

// What a search loads for a single row of the id, criterion by criterion.
QString surveyText(int id)
{
    QString out;
    for (int c = 0; c <= 255; ++c) {
        TConditionRecord rec;
        rec.RowCount = 1;
        rec.Rows[0] = test::rowOf(id, {5}, 4, 4, c);
        const TRowSurvey w = SurveyRows(rec);
        // One letter packs three flags: margin adds 1, settlements 2 and items 4. A row that needs
        // margin and items gives a + 5 = f, and a row that needs none gives a. The 256 criteria
        // make 256 letters.
        out += QChar(u'a' + (w.Margin ? 1 : 0) + (w.Settlements ? 2 : 0) + (w.Items ? 4 : 0));
    }
    return out;
}

// The notice a condition editor shows for a row of the id, per bar kind.
QString noticeText(int id)
{
    QStringList out;
    TEditorRows rows;
    rows.count = 1;
    rows.rows[0] = test::rowOf(id, {5}, 4, 4, 1);
    for (int barKind = 0; barKind <= 8; ++barKind) {
        // No notice gives a dash, so the nine bar kinds keep their places in the text.
        const std::optional<TCheckMessage> m = TurnoverNotice(rows, barKind);
        out << (m ? m->title + u'/' + m->line1 + u'/' + m->line2 : QStringLiteral("-"));
    }
    return out.join(u';');
}

// ---- the pinned table ------------------------------------------------------------------------
// tests/data/screen_id_pins.txt was generated once from the engine as it was: one line per kind
// and id (and series variant), tab-separated, the text last.

QString pinKey(const QString& kind, int id, int variant = 0)
{
    // The key is itself tab-separated, as in calc, 5, 1. pinLines and the test both build it here,
    // so the printed table and the lookups can't drift apart.
    return QStringLiteral("%1\t%2\t%3").arg(kind).arg(id).arg(variant);
}

using Maker = QString (*)(int, bool);
// One kind of pinned text. The name is part of the pin key and also becomes the name of the test
// case, so it must be unique and made of letters, digits or underscores. The flag given to make
// selects the second series.
struct Kind {
    const char* name;
    Maker make;
    bool zeroVariant; // also on the series with zero denominators
};

// For the edge kind, the second variant is the other short series, not the one with zeros. The
// lines kind gives an empty text for ids from 200 on, but those ids still need their line in the
// pin file.
const Kind kKinds[] = {
    {"modes", [](int id, bool) { return modesText(id); }, false},
    {"spec", [](int id, bool) { return specText(id); }, false},
    {"calc", calcText, true},
    {"series", [](int id, bool) { return seriesText(id); }, false},
    {"date", dateText, true},
    {"lines", [](int id, bool) { return id < 200 ? lineText(id) : QString(); }, false},
    {"change", changeText, true},
    {"modenames", [](int id, bool) { return modeNamesText(id); }, false},
    {"codes", [](int id, bool) { return codesText(id); }, false},
    {"cells", [](int id, bool) { return cellsText(id); }, false},
    {"fields", [](int id, bool) { return fieldsText(id); }, false},
    {"read", [](int id, bool) { return readText(id); }, false},
    {"shift", [](int id, bool) { return shiftText(id); }, false},
    {"judge", judgeText, true},
    {"edge", edgeText, true},
    {"survey", [](int id, bool) { return surveyText(id); }, false},
    {"notice", [](int id, bool) { return noticeText(id); }, false},
};

QStringList pinLines(const Kind& k)
{
    QStringList out;
    for (int id : pinnedIds())
        for (int v = 0; v <= (k.zeroVariant ? 1 : 0); ++v)
            out << pinKey(QString::fromLatin1(k.name), id, v) + u'\t' + k.make(id, v == 1);
    return out;
}

// Runs the one test body once per kind. The pin table is read a single time before the first of
// them and shared by all.
class ScreenIdPin : public ::testing::TestWithParam<Kind> {
protected:
    static void SetUpTestSuite()
    {
        QFile f(QStringLiteral(QV_SOURCE_DIR "/screening/engine/tests/data/screen_id_pins.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            // The key contains two tabs of its own, so the text starts after the last one. No
            // maker may therefore put a tab or a line break into its text. A line that ends in a
            // tab has an empty text, which is valid.
            const qsizetype tab = line.lastIndexOf(u'\t');
            pins_[line.left(tab)] = line.mid(tab + 1);
        }
    }
    static inline QHash<QString, QString> pins_;
};

// QV_PIN_PRINT=1 prints the table as the engine gives it now.
TEST(ScreenIdPinPrint, PrintWhenAsked)
{
    // Only the presence of the variable counts, not its value. In a normal run the test reports
    // itself as skipped.
    if (!std::getenv("QV_PIN_PRINT"))
        GTEST_SKIP() << "prints the table only when QV_PIN_PRINT=1";
    for (const Kind& k : kKinds)
        std::fputs((pinLines(k).join(u'\n') + u'\n').toUtf8().constData(), stdout);
}

TEST_P(ScreenIdPin, EveryIdAsPinned)
{
    const Kind& k = GetParam();
    for (int id : pinnedIds())
        for (int v = 0; v <= (k.zeroVariant ? 1 : 0); ++v) {
            const QString key = pinKey(QString::fromLatin1(k.name), id, v);
            // A lookup of an unknown key would give an empty text, and that could equal a result
            // that is rightly empty, such as lines for id 200. The missing key has to fail on its
            // own first.
            ASSERT_TRUE(pins_.contains(key)) << key.toStdString();
            EXPECT_EQ(k.make(id, v == 1), pins_.value(key)) << k.name << " id " << id << " variant " << v;
        }
}

// The kind's name replaces the running number in the test name, so a filter can pick out a single
// kind.
INSTANTIATE_TEST_SUITE_P(Kinds, ScreenIdPin, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& i) { return std::string(i.param.name); });

} // namespace
} // namespace qv::scr
