/*
 * Turns a company's fixed-layout byte record into the texts and numbers a company page shows. The
 * accessors decode results and news records by offset, and the grid, news, graph and summary
 * functions work on what they return. The graph path runs GraphAccounts, GraphRecords,
 * GraphMonthList, GraphedRecords, then WidenRange and AlignZeroLines for the axes.
 * CompanyMarketCheck is the one function here that alters the record, so the summary values
 * reflect its clearing if it runs before them. No state is kept between calls; absent values
 * travel as sentinels and become dashes on output.
 */
#include "quoteviews/engine/CompanyRules.h"

#include "core/numbers/NumberText.h"
#include "core/codes/StockCodes.h"
#include "platform/text/Format.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "core/vocabulary/MarketDigit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

// The largest int32 marks an absent value in the record's 32-bit fields. It must be tested before
// any arithmetic, or it would count as a real amount.
constexpr int32_t kMissing = 2147483647;

bool present(int64_t v) { return v != kMissing; }

// Drops the day but keeps its two digits as zeros, so keys compare in calendar order: 20240331
// becomes 20240300.
int32_t monthKey(int16_t packed)
{
    const int32_t d = UnpackDate16(uint16_t(packed));
    return (d / 100) * 100;
}

// Counts months on one continuous scale so that keys can be subtracted: 20240300 gives 2024 * 12 +
// 3 = 24291, and 20231200 gives 24288, three months less.
int monthIndex(int32_t key) { return (key / 10000) * 12 + (key / 100) % 100; }

// Reads 29 bytes from offset o; the records lie 33 bytes apart, so the last four bytes of each are
// left unread. The fields are packed without alignment, hence the odd offsets.
TResults readResults(const TCompanyRecord& r, int o)
{
    TResults x;
    x.UpdateDate = r.i16(o);
    x.Period = r.i16(o + 2);
    x.Actual = r.b[size_t(o + 4)];
    x.Sales = r.i32(o + 5);
    x.Operating = r.i32(o + 9);
    x.Ordinary = r.i32(o + 13);
    x.Net = r.i32(o + 17);
    x.Eps = r.i32(o + 21);
    x.DividendPerShare = r.i32(o + 25);
    return x;
}

// Six blanks and a full-width dash of two Shift-JIS bytes make 8 bytes, the same width as the
// "%8d" and "%8.1f" texts it replaces.
QString dash8() { return QStringLiteral("      －"); }

} // namespace

int32_t TCompanyRecord::i32(int o) const { return le::get<int32_t>(b.data(), size_t(o)); }
int16_t TCompanyRecord::i16(int o) const { return le::get<int16_t>(b.data(), size_t(o)); }
uint16_t TCompanyRecord::u16(int o) const { return le::get<uint16_t>(b.data(), size_t(o)); }
int64_t TCompanyRecord::i64(int o) const { return le::get<int64_t>(b.data(), size_t(o)); }
QString TCompanyRecord::text(int o, int n) const { return fromSjisZ(reinterpret_cast<const char*>(b.data() + o), n); }
void TCompanyRecord::setI32(int o, int32_t v) { le::put<int32_t>(b.data(), size_t(o), v); }
void TCompanyRecord::setI16(int o, int16_t v) { le::put<int16_t>(b.data(), size_t(o), v); }

TResults TCompanyRecord::Single(int i) const
{
    // The index is clamped, so one out of range yields the nearest record rather than bytes of
    // another field. The 20 records of 33 bytes end at 766, exactly where the consolidated ones
    // start.
    return readResults(*this, 106 + std::clamp(i, 0, 19) * kResultsRecSize);
}
TResults TCompanyRecord::Consolidated(int i) const
{
    return readResults(*this, 766 + std::clamp(i, 0, 9) * kResultsRecSize);
}

// The 32-bit read is sign-extended, so the "none" value -1 is still -1 in the 64-bit result, which
// LongShortRatio relies on.
int64_t TCompanyRecord::MarginSell() const { return CodeNo() == 0 ? i64(1117) : i32(1117); }
int64_t TCompanyRecord::MarginBuy() const { return CodeNo() == 0 ? i64(1125) : i32(1125); }

TCompanyNews TCompanyRecord::News(int i) const
{
    // A news record is a 4-byte date, a kind byte and 150 headline bytes, 155 in total; the clamp
    // keeps the read inside the 30 records.
    const int o = 1463 + std::clamp(i, 0, 29) * kCompanyNewsRecSize;
    TCompanyNews n;
    n.Date = i32(o);
    n.Kind = b[size_t(o + 4)];
    n.Headline = text(o + 5, 150).trimmed();
    return n;
}

bool CompanyMarketCheck(TCompanyRecord& r, int pageMarket)
{
    int m = r.Market();
    if (pageMarket == TMarketDigit::Index || m == TMarketDigit::Jasdaq)
        m = 0;
    // Runs after the reset to 0 so that a derivative's effective market overrides it. It also
    // needs the section as received, since the clearing below overwrites that byte.
    const int e = GetEffectiveMarket(r.CodeNo(), r.MarketFlags(), r.Section(), 0);
    if (e == TMarketDigit::DerivativeDay || e == TMarketDigit::DerivativeEvening)
        m = e;
    if (m == pageMarket)
        return false;
    // Clears what belongs to the other market: price time, loan flag, market, section, price, and
    // the year's high and low with their dates. Results, news and balance sheet figures stay.
    r.setI16(24, 0);
    r.b[16] = 0;
    r.b[2] = 255;
    r.b[3] = 255;
    r.setI32(20, kMissing);
    r.setI32(1096, 0);
    r.setI32(1104, 0);
    r.setI32(1100, kMissing);
    r.setI32(1108, kMissing);
    // The margin balances themselves stay in the record; the missing date is what makes
    // LongShortRatio report them as missing.
    r.setI32(1112, kMissing);
    return true;
}

// ---- results grids ----

QString CompanyDateText(int32_t ymd)
{
    if (ymd == 0 || ymd == kMissing)
        return QStringLiteral("--.--.--");
    const QString s = QString::number(ymd);
    // Skips the century digits: 20240331 gives "24.03.31".
    return s.mid(2, 2) + u'.' + s.mid(4, 2) + u'.' + s.mid(6, 2);
}

QString ResultsChangeText(int64_t v, int64_t q, int k, bool aboveWasSix)
{
    // k is the number of months since the row above. Periods of 12 months, an unknown gap of 0,
    // and a 6 that follows another 6 are compared directly; the rest are scaled first. Excluding 0
    // here also protects the division by k below.
    const bool irregular = k != 12 && k != 0 && !(k == 6 && aboveWasSix);
    const int64_t L = aboveWasSix ? 6 : 12;
    // Scales the amount to the length L before comparing. With v = 900, k = 9, q = 1000 and L = 12
    // this is 900 / 9 * 12 - 1000 = 200, printed as 20.0. The division is an integer one and
    // truncates before the multiplication.
    const int64_t d = irregular ? (v / k) * L - q : v - q;
    if (q == 0)
        return Format("%8.1f", {0.0});
    double change = double(d) / double(q) * 100.0;
    // Dividing by a negative base inverts the sign, so it is turned back: from -100 to 50 the
    // difference is 150 and the result +150.0, an improvement.
    if (q < 0)
        change = -change;
    return Format("%8.1f", {change});
}

std::vector<QStringList> ResultsGridRows(const std::vector<TResults>& records)
{
    const int n = int(records.size());
    std::vector<QStringList> rows;
    rows.reserve(size_t(n));
    bool aboveWasSix = false;
    const TResults* above = nullptr;
    for (int r = 0; r < n; ++r) {
        // Records come newest first and the grid shows the oldest on top, so "above" is the older
        // period that the row is compared with.
        const TResults& x = records[size_t(n - 1 - r)];
        QStringList cells;
        for (int c = 0; c < 12; ++c)
            cells << QString();
        if (x.Empty()) {
            rows.push_back(cells);
            // An empty record breaks the comparison chain, so the next row shows 0.0 for its
            // changes. aboveWasSix may keep its old value here without effect: that next row has
            // no row above, gets k = 0 and resets the flag.
            above = nullptr;
            continue;
        }
        if (x.Period == -1) {
            cells[0] = QStringLiteral("--.--　");
        } else {
            const QString d = QString::number(UnpackDate16(uint16_t(x.Period)));
            // The forecast mark takes two Shift-JIS bytes, so two blanks replace it for actual
            // results and the column keeps its width.
            cells[0] = d.mid(2, 2) + u'.' + d.mid(4, 2) + (x.Actual == 0 ? QStringLiteral("予") : QStringLiteral("  "));
        }
        cells[1] = CompanyDateText(UnpackDate16(uint16_t(x.UpdateDate)));
        const int32_t amounts[4] = {x.Sales, x.Operating, x.Ordinary, x.Net};
        int k = 0;
        if (above && x.Period != -1 && above->Period != -1) {
            const int32_t a = monthKey(x.Period), b = monthKey(above->Period);
            // Reduces the gap to 0-255, so a period earlier than the one above wraps instead of
            // going negative: -3 becomes 253.
            k = ((monthIndex(a) - monthIndex(b)) % 256 + 256) % 256;
        }
        const int32_t older[4] = {above ? above->Sales : kMissing, above ? above->Operating : kMissing,
                                  above ? above->Ordinary : kMissing, above ? above->Net : kMissing};
        // Amounts go to columns 2, 4, 6 and 8, with their changes in the column to the right. A
        // missing amount shows a dash, but its change still reads 0.0.
        for (int i = 0; i < 4; ++i) {
            cells[2 + 2 * i] = present(amounts[i]) ? Format("%8d", {amounts[i]}) : dash8();
            if (r == 0 || !above || !present(amounts[i]) || !present(older[i]))
                cells[3 + 2 * i] = Format("%8.1f", {0.0});
            else
                cells[3 + 2 * i] = ResultsChangeText(amounts[i], older[i], k, aboveWasSix);
        }
        // Per-share amounts are stored in hundredths: 12340 prints as 123.4.
        cells[10] = present(x.Eps) ? Format("%8.1f", {x.Eps / 100.0}) : dash8();
        cells[11] = present(x.DividendPerShare) ? Format("%8.1f", {x.DividendPerShare / 100.0}) : dash8();
        rows.push_back(cells);
        aboveWasSix = k == 6;
        // Points into the caller's vector, which is not modified during the loop, so the pointer
        // stays valid for the next row.
        above = &x;
    }
    return rows;
}

// ---- news ----

std::vector<TNewsRow> NewsRows(const std::vector<TCompanyNews>& news, bool textMarkPresent,
                               const std::function<int(const QString&)>& textWidth, int columnWidth)
{
    std::vector<TNewsRow> rows;
    if (!textMarkPresent)
        return rows;
    const TCompanyNews* before = nullptr;
    for (const TCompanyNews& e : news) {
        if (e.Date == kMissing)
            continue;
        TNewsRow row;
        // The date is left blank only for a kind 2 entry that follows another kind 2 entry of the
        // same date; other kinds repeat it. Entries skipped for a missing date do not count as the
        // one before.
        const bool continued = before && e.Kind == 2 && before->Date == e.Date && before->Kind == e.Kind;
        if (!continued)
            row.Date = CompanyDateText(e.Date);
        before = &e;
        const QString h = e.Headline;
        // Without a measuring function the headline is never split.
        if (!textWidth || textWidth(h) <= columnWidth) {
            row.Headline = h;
            rows.push_back(row);
            continue;
        }
        // Bytes that fit before the width reaches the column, less 4, taken as whole characters.
        int fitBytes = 0;
        QString prefix;
        // Grows the prefix one character at a time, keeping surrogate pairs together, and measures
        // the whole prefix each time instead of adding up character widths.
        for (int i = 0; i < h.size(); ++i) {
            const int step = (h[i].isHighSurrogate() && i + 1 < h.size()) ? 2 : 1;
            const QString next = prefix + h.mid(i, step);
            if (textWidth(next) >= columnWidth)
                break;
            prefix = next;
            fitBytes = sjisLength(prefix);
            i += step - 1;
        }
        const int limit = fitBytes - 4;
        int taken = 0, bytes = 0;
        // Stops at the first character that reaches the limit, so a two-byte one may pass it by a
        // byte. With 60 fitting bytes the limit is 56, which is 28 two-byte characters. When 4
        // bytes or fewer fit, nothing is taken and the first row's headline is empty.
        while (taken < h.size() && bytes < limit) {
            const int step = (h[taken].isHighSurrogate() && taken + 1 < h.size()) ? 2 : 1;
            bytes += sjisLength(QStringView(h).mid(taken, step));
            taken += step;
        }
        row.Headline = h.left(taken);
        rows.push_back(row);
        // The rest goes into one undated row, cut at 150 bytes and not split again even if it is
        // wider than the column.
        rows.push_back(TNewsRow{QString(), sjisCut(h.mid(taken), 150)});
    }
    return rows;
}

// ---- results graph ----

int GraphAccounts(const TCompanyRecord& r)
{
    // Kinds 0 and 1 decide directly, without checking that such records exist. For other kinds the
    // newest record decides, consolidated before single.
    const int kind = r.ResultsKind();
    if (kind == 0 || kind == 1)
        return kind;
    if (r.Consolidated(0).HasPeriod())
        return 1;
    if (r.Single(0).HasPeriod())
        return 0;
    return -1;
}

std::vector<TResults> GraphRecords(const TCompanyRecord& r, int accounts)
{
    // Starts with 20 default records, whose period is -1. The upper ten therefore read as having
    // no period when consolidated accounts fill the first ten, and all 20 do when accounts is
    // neither 0 nor 1.
    std::vector<TResults> w(20);
    const int n = accounts == 1 ? 10 : 20;
    if (accounts != 0 && accounts != 1)
        return w;
    for (int i = 0; i < n; ++i)
        w[size_t(i)] = accounts == 1 ? r.Consolidated(i) : r.Single(i);
    return w;
}

std::vector<int32_t> GraphMonthList(const std::vector<TResults>& records, int n)
{
    std::vector<int32_t> months;
    n = std::min<int>(n, int(records.size()));
    // The list is anchored at the newest record; without a period there, no months are produced
    // even if older records have one.
    if (n <= 0 || !records[0].HasPeriod())
        return months;
    int oldest = 0;
    for (int i = n - 1; i >= 0; --i)
        if (records[size_t(i)].HasPeriod()) {
            oldest = i;
            break;
        }
    const int32_t newestKey = monthKey(records[0].Period);
    const int span = monthIndex(newestKey) - monthIndex(monthKey(records[size_t(oldest)].Period));
    // A corrupt period may lie beyond the list (or after the newest): clamp to the list.
    const int count = std::clamp(span, 0, kMonthListSize - 1) + 1;
    int y = newestKey / 10000, m = (newestKey / 100) % 100;
    for (int i = 0; i < count; ++i) {
        months.push_back(y * 10000 + m * 100);
        if (--m < 1) {
            m = 12;
            --y;
        }
    }
    return months;
}

std::vector<int> GraphedRecords(const std::vector<TResults>& records, int n, const std::vector<int32_t>& months)
{
    std::vector<int> out;
    if (months.empty())
        return out;
    n = std::min<int>(n, int(records.size()));
    const int32_t high = months.front();
    // Limits the graph to the newest 60 months, or to the whole list when it is shorter.
    const int32_t low = months[size_t(std::min<int>(59, int(months.size()) - 1))];
    for (int i = 0; i < n; ++i) {
        const TResults& x = records[size_t(i)];
        if (!x.HasPeriod())
            continue;
        const int32_t k = monthKey(x.Period);
        if (k >= low && k <= high)
            out.push_back(i);
    }
    // Drops the last slot of the array, so that for each index i returned a record i + 1 exists in
    // the input.
    if (!out.empty() && out.back() == n - 1)
        out.pop_back();
    return out;
}

int NiceScaleStep(double top, double bottom)
{
    // Must stay in descending order, because the first threshold below the range wins.
    static constexpr struct {
        double above;
        int step;
    } table[] = {{250000000, 100000000},
                 {125000000, 50000000},
                 {100000000, 25000000},
                 {50000000, 20000000},
                 {25000000, 10000000},
                 {12500000, 5000000},
                 {10000000, 2500000},
                 {5000000, 2000000},
                 {2500000, 1000000},
                 {1250000, 500000},
                 {1000000, 250000},
                 {500000, 200000},
                 {250000, 100000},
                 {125000, 50000},
                 {100000, 25000},
                 {50000, 20000},
                 {25000, 10000},
                 {12500, 5000},
                 {10000, 2500},
                 {5000, 2000},
                 {2500, 1000},
                 {1250, 500},
                 {1000, 250},
                 {500, 200},
                 {250, 100},
                 {125, 50},
                 {100, 25},
                 {50, 20},
                 {25, 10},
                 {10, 5},
                 {5, 2}};
    // Roughly takes back the two 5% margins of WidenRange, so the step follows the data's own
    // range. For data from 0 to 1000 the axis runs from -52.5 to 1050; 1102.5 / 1.1 is about 1002,
    // above 1000, so the step is 250. Ranges of 5 or less get 1.
    const double r = (top - bottom) / 1.1;
    for (const auto& t : table)
        if (r > t.above)
            return t.step;
    return 1;
}

// Sales of 2000 with an operating profit of 150 give 75, that is 7.5%. Missing profits count as 0,
// and so do all three when sales are missing, zero or negative.
std::array<double, 3> MarginRatios(const TResults& r)
{
    std::array<double, 3> m{0, 0, 0};
    if (!present(r.Sales) || r.Sales <= 0)
        return m;
    const int32_t p[3] = {r.Operating, r.Ordinary, r.Net};
    for (int i = 0; i < 3; ++i)
        if (present(p[i]) && p[i] != 0)
            m[size_t(i)] = double(p[i]) / r.Sales * 1000.0;
    return m;
}

TAxis WidenRange(double largest, double smallest, double empty)
{
    TAxis a;
    if (smallest > 0)
        smallest = 0;
    if (largest < 0)
        largest = 0;
    // Once 0 is included, both ends can be equal only when both are 0.
    if (largest == smallest) {
        largest += empty;
        smallest -= empty;
    }
    a.Top = largest + std::fabs(largest - smallest) * 0.05;
    // Uses the top already widened, so the lower margin is slightly larger than 5% of the data
    // range. Swapping these two lines would change both ends.
    a.Bottom = smallest - std::fabs(a.Top - smallest) * 0.05;
    a.Step = NiceScaleStep(a.Top, a.Bottom);
    return a;
}

void AlignZeroLines(TAxis& s, TAxis& p)
{
    // Expresses each axis in its own steps and gives both the larger count, so that 0 falls at the
    // same height. Tops of 1050 at step 250 (4.2 steps) and 60 at step 20 (3 steps) raise the
    // second to 84. The steps themselves do not change.
    const double as = s.Top / s.Step, ap = p.Top / p.Step;
    if (as > ap)
        p.Top = p.Step * as;
    else
        s.Top = s.Step * ap;
    // The same below zero; the bottoms are negated because they are zero or negative on axes from
    // WidenRange.
    const double bs = -s.Bottom / s.Step, bp = -p.Bottom / p.Step;
    if (bs > bp)
        p.Bottom = -p.Step * bs;
    else
        s.Bottom = -s.Step * bp;
}

int64_t FirstTick(double bottom, int step)
{
    const int64_t b = DelphiRound(bottom);
    const int64_t s = std::max(step, 1);
    // Rounds away from zero to a multiple of the step: 30 at step 25 gives 50, and -53 at step 250
    // gives -250. The two cases are separate because integer division truncates toward zero. A
    // step below 1 counts as 1.
    if (b >= 0)
        return (b + s - 1) / s * s;
    return (b - (s - 1)) / s * s;
}

// ---- summary ----

QString FormatIntOrDash(int64_t value, int width)
{
    if (value == kMissing)
        return MakeSpaces(width - 1) + u'-';
    return IntToStrWidth(width, value);
}

QString FormatRealOrDash(int width, int decimals, double value)
{
    if (value == kMissingReal)
        return MakeSpaces(width - 3) + QStringLiteral("-.-");
    // Builds the format from the arguments: width 9 with 2 decimals gives "%9.2f". The second arg
    // fills the lowest-numbered marker left, which is %2 only while the width is above 2; the dash
    // text also needs at least 3 bytes.
    return Format(QStringLiteral("%%1.%2f").arg(width).arg(decimals), {value});
}

QString SummaryValueText(double v)
{
    // Must be tested before formatting, since the sentinel is an ordinary finite number and would
    // be printed digit by digit. Seven blanks and the two-byte sign fill the same 9 bytes as a
    // value.
    if (v == kInfiniteReal)
        return MakeSpaces(7) + QStringLiteral("∞");
    return FormatRealOrDash(9, 2, v);
}

TMarketValue MarketValueText(int32_t sharesK, int32_t price, int priceDecimals)
{
    TMarketValue out;
    if (sharesK == 0 || price == 0 || !present(sharesK) || !present(price)) {
        out.Number = FormatIntOrDash(kMissing, 8);
        return out;
    }
    // 64-bit product; the decimals divide it down before the thousands are appended.
    int64_t v = int64_t(sharesK) * int64_t(price);
    // Removes the price's implied decimals by truncation. 100000 thousand shares at 15000 with one
    // decimal give 150000000, with the zeros 150000000000, printed as 1500.00 億円.
    for (int i = 0; i < std::clamp(priceDecimals, 0, 18); ++i)
        v /= 10;
    // The thousands are appended as text because multiplying could overflow 64 bits. A value
    // divided down to 0 becomes "0000" and prints as 0 円.
    const QString digits = QString::number(v) + QStringLiteral("000");
    const bool negative = v < 0;
    const int L = int(digits.size()) - (negative ? 1 : 0);
    const double whole = digits.toDouble();
    // Keeps the leading digits, plus the sign if there is one, so the large units are truncated
    // rather than rounded.
    auto lead = [&](int keep) { return digits.left(keep + (negative ? 1 : 0)).toDouble(); };
    // The digit count picks the unit and decimals so that a positive number fits 8 bytes. At 14
    // digits the value in 億 has six integer digits, leaving room for just one decimal.
    if (L <= 4) {
        out.Number = Format("%8.0f", {whole});
        out.Unit = QStringLiteral("円");
    } else if (L <= 7) {
        out.Number = Format("%8.2f", {whole / 10000.0});
        out.Unit = QStringLiteral("万円");
    } else if (L <= 13) {
        out.Number = Format("%8.2f", {whole / 1e8});
        out.Unit = QStringLiteral("億円");
    } else if (L == 14) {
        out.Number = Format("%8.1f", {whole / 1e8});
        out.Unit = QStringLiteral("億円");
    } else if (L <= 16) {
        out.Number = Format("%8.0f", {lead(L - 8)});
        out.Unit = QStringLiteral("億円");
    } else if (L <= 20) {
        out.Number = Format("%8.0f", {lead(L - 12)});
        out.Unit = QStringLiteral("兆円");
    } else if (L <= 24) {
        out.Number = Format("%8.0f", {lead(L - 16)});
        out.Unit = QStringLiteral("京円");
    } else if (L <= 28) {
        out.Number = Format("%8.0f", {lead(L - 20)});
        out.Unit = QStringLiteral("垓円");
    } else {
        out.Number = sjisPadLeft(QStringLiteral("--"), 8);
    }
    return out;
}

TPerShare PerShareValues(const TCompanyRecord& r)
{
    TPerShare v;
    const int32_t price = r.Price(), equity = r.Equity(), assets = r.TotalAssets(), shares = r.SharesIssued();
    const int32_t dividend = r.Dividend();
    // The price is an integer with implied decimals: 12345 with one decimal is 1234.5.
    const double scale = std::pow(10.0, std::min<int>(r.PriceDecimals(), 9));
    const double p = present(price) ? price / scale : 0;

    if (present(equity) && present(assets))
        v.EquityRatio = assets == 0 ? 0.0 : double(equity) / assets * 100.0;
    double perShareEquity = kMissingReal;
    // Equity is multiplied in 64 bits, since an int32 would overflow above 2147483. Equity of
    // 50000 with 20000 shares gives 2500. Zero equity gives infinity, while zero shares with
    // nonzero equity leave the value missing.
    if (present(equity) && present(shares)) {
        if (equity == 0)
            perShareEquity = kInfiniteReal;
        else if (shares != 0)
            perShareEquity = double(int64_t(equity) * 1000) / shares;
    }
    v.EquityPerShare = perShareEquity;

    if (present(price) && price != 0 && present(dividend))
        v.Yield = dividend == 0 ? 0.0 : (dividend / 100.0) / p * 100.0;

    // The payout picks its accounts by ResultsKind, not by the newest period as PER and ROE do
    // below. A zero dividend is tested before zero earnings, so both at zero give 0 rather than
    // infinity.
    const TResults payoutRec = r.ResultsKind() != 0 ? r.Consolidated(0) : r.Single(0);
    if (payoutRec.Period != -1 && present(payoutRec.Eps) && present(dividend)) {
        if (dividend == 0)
            v.Payout = 0.0;
        else if (payoutRec.Eps == 0)
            v.Payout = kInfiniteReal;
        else
            v.Payout = (dividend / 100.0) / (payoutRec.Eps / 100.0) * 100.0;
    }

    // The newest results: single when its period month is later than the consolidated one's.
    const TResults single = r.Single(0), consolidated = r.Consolidated(0);
    const bool hasS = !single.Empty() && single.Period != -1, hasC = !consolidated.Empty() && consolidated.Period != -1;
    std::optional<TResults> chosen;
    // The day is ignored, and when both periods fall in the same month the consolidated record
    // wins.
    if (hasS && (!hasC || monthKey(single.Period) > monthKey(consolidated.Period))) {
        chosen = single;
    } else if (hasC) {
        chosen = consolidated;
        v.ConsolidatedMark = true;
    }
    if (chosen && present(chosen->Eps) && present(price) && price != 0) {
        if (chosen->Eps == 0) {
            v.PER = kInfiniteReal;
        } else {
            const double x = p / (chosen->Eps / 100.0);
            // Negative earnings give a negative ratio, which is shown as infinity; the PBR treats
            // negative equity the same way.
            v.PER = x > 0 ? x : kInfiniteReal;
        }
    }
    if (present(equity) && present(shares) && present(price)) {
        if (equity == 0 || perShareEquity == kInfiniteReal) {
            v.PBR = kInfiniteReal;
        } else if (perShareEquity != kMissingReal && perShareEquity != 0) {
            const double x = p / perShareEquity;
            v.PBR = x > 0 ? x : kInfiniteReal;
        }
    }
    if (chosen && present(chosen->Net) && present(equity))
        v.ROE = equity == 0 ? kInfiniteReal : double(chosen->Net) / equity * 100.0;

    // The margins prefer the consolidated record whenever it is not empty, even if the single one
    // is newer. They are percentages, unlike the tenths of a percent from MarginRatios.
    const TResults m = !consolidated.Empty() ? consolidated : single;
    if (!m.Empty() && present(m.Sales) && m.Sales != 0) {
        const int32_t profits[3] = {m.Operating, m.Ordinary, m.Net};
        double* out[3] = {&v.OperatingMargin, &v.OrdinaryMargin, &v.NetMargin};
        for (int i = 0; i < 3; ++i)
            if (present(profits[i]))
                *out[i] = double(profits[i]) / m.Sales * 100.0;
    }
    return v;
}

double LongShortRatio(const TCompanyRecord& r)
{
    if (!present(r.MarginDate()))
        return kMissingReal;
    const int64_t sell = r.MarginSell(), buy = r.MarginBuy();
    // -1 means no balance. A zero on either side also counts as missing, which keeps the division
    // below defined; 200 sold and 500 bought give 2.5.
    if (sell == -1 || buy == -1 || sell == 0 || buy == 0)
        return kMissingReal;
    return double(buy) / double(sell);
}

} // namespace qv
