// A stock's series from its records (split adjustment of every bar kind, volumes, margin points),
// the financial side files and their kernels, and the target lists of a search.
#include "screening/engine/QVSCalc.h"
#include "screening/engine/ResultFiles.h"
#include "screening/engine/StockListFile.h"
#include "screening/engine/StockSeries.h"
#include "screening/engine/tests/ScreenTestSupport.h"

#include "platform/text/LittleEndian.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::scr;

namespace {


// Packs a yyyymmdd date into 16 bits: the low five hold the day, the rest hold years since 2000
// times 13 plus the month. 20240115 gives 24 * 13 + 1 = 313, and 313 * 32 + 15 = 10031. The year
// must not be before 2000.
uint16_t pack(int yyyymmdd)
{
    const int y = yyyymmdd / 10000, m = (yyyymmdd / 100) % 100, d = yyyymmdd % 100;
    return uint16_t((((y - 2000) * 13 + m) << 5) | d);
}

// Fills the whole table with kNoDate, so a slot or bar that a test does not set has no date
// instead of a chance value.
TDateTable emptyDates()
{
    TDateTable t;
    for (auto& row : t.Row)
        row.fill(kNoDate);
    return t;
}

// n bars of raw prices 1000 + k (k = 0 the newest), each with its own date in slot `slot`.
struct Built {
    TStockIndexRecord index = InitStockIndexRecord();
    // Sized to kMaxBars whatever n is, so that a test can raise Count above the number of bars it
    // filled and the build still reads inside the vector.
    std::vector<TStoredBar> bars = std::vector<TStoredBar>(kMaxBars);
    std::vector<TStoredMargin> margin = std::vector<TStoredMargin>(kMaxBars);
    TDateTable dates = emptyDates();
    std::vector<TKrDate> calendar;
    TStockSeries series;

    // k counts from 1 for the newest bar, so the newest close is 1001 and older bars have higher
    // prices. High and low lie one above and one below, which makes it visible which price a
    // factor was applied to. The stored volume is 7 for each bar.
    Built(int n, int slot, std::function<int32_t(int)> dateOf)
    {
        TStockIndexEntry& e = index.at(1, slot);
        e.RecordNo = 0;
        e.Count = int16_t(n);
        e.Market = 1;
        for (int k = 1; k <= n; ++k) {
            const uint32_t p = uint32_t(1000 + k);
            bars[size_t(k - 1)] = {p, p + 1, p - 1, p, 7};
            dates.at(slot, k) = dateOf(k);
        }
    }
    // The parameter margin hides the member of that name, hence this->margin for the records.
    // Market slot 1 and code 1301 are fixed, matching the entry the constructor fills. A repeated
    // call builds into the same series, which the tests use to see old values replaced.
    bool build(int barKind, int dateIndex = 1, bool margin = false)
    {
        return BuildStockSeries(index, bars, this->margin, barKind, margin, series, 1, 1301, dates, calendar,
                                dateIndex);
    }
};

} // namespace

TEST(StockSeries, DaySplitsAdjustOlderBars)
{
    // These dates are just falling numbers such as 20240299, not calendar days. That is enough
    // here because the expected result depends on their order alone.
    Built b(30, 1, [](int k) { return 20240300 - k; });
    // Ratios are stored times 100000, so 200000 halves the older prices. The bar on the split's
    // own date keeps its price and the factor starts with the next older bar, here bar 11.
    b.index.Split[0] = {20240300 - 10, 200000, 0}; // 1 : 2 on bar 10's date
    b.index.Split[1] = {20240300 - 20, 50000, 0};  // 2 : 1 on bar 20's date
    // The stored volume is scaled by a power of ten: 7 with exponent 2 reads as 700. The loop
    // below expects 700 on both sides of the splits, so volumes are not split-adjusted.
    b.index.at(1, 1).VolumeExp = 2;
    b.index.at(1, 1).Time = 0x0915;
    ASSERT_TRUE(b.build(1));
    const TStockSeries& s = b.series;
    EXPECT_EQ(s.Count, 30);
    for (int k = 1; k <= 30; ++k) {
        const int32_t raw = 1000 + k;
        // The factors multiply going back in time: 1 up to bar 10, 0.5 up to bar 20, then 0.5 * 2
        // = 1 from bar 21.
        const double f = k <= 10 ? 1 : k <= 20 ? 0.5 : 1.0;
        EXPECT_EQ(s.bar(k).Close, int32_t(raw * f)) << k;
        EXPECT_EQ(s.bar(k).High, int32_t((raw + 1) * f)) << k;
        // The raw series keeps the stored prices next to the adjusted ones, so bar 11 has raw
        // close 1011 and adjusted close 505.
        EXPECT_EQ(s.raw(k).Close, raw) << k;
        EXPECT_EQ(s.bar(k).Volume, 700) << k;
        EXPECT_EQ(s.bar(k).Date, 20240300 - k);
    }
    EXPECT_EQ(s.bar(11).Low, 505); // 1010 x 0.5, fractions truncated
    EXPECT_EQ(s.Time, 0x0915u);
    EXPECT_EQ(s.Traded, 1);
    // The entry's time belongs to the newest bar. Built from date index 2, the series carries
    // 0xFFFF in its place.
    ASSERT_TRUE(b.build(1, 2));
    EXPECT_EQ(b.series.Time, 0xFFFFu);
}

TEST(StockSeries, IntradaySplitTakesEffectForOlderDays)
{
    // Three bars a day; the split is dated the newest day.
    Built b(9, 5, [](int k) { return 20240110 - (k - 1) / 3; });
    // 20240109 is the date of bars 4 to 6. They keep their prices like the newer bars 1 to 3, and
    // bars 7 to 9 of the day before are halved, 1007 becoming 503. A day's bars share one factor,
    // so a split never cuts through a day.
    b.index.Split[0] = {20240109, 200000, 0};
    ASSERT_TRUE(b.build(4));
    for (int k = 1; k <= 9; ++k) {
        const int32_t raw = 1000 + k;
        // Day 10 (bars 1-3) and day 9 (bars 4-6) are scaled by the factor in force at their newest bar.
        EXPECT_EQ(b.series.bar(k).Close, k <= 6 ? raw : raw / 2) << k;
    }
}

TEST(StockSeries, WeekAndMonthBarsSpanningASplit)
{
    // Weekly dates 7 days apart; a 1 : 2 split on a Wednesday inside bar 3's week.
    auto weekly = [](int k) { return QDate(2024, 3, 29).addDays(-7 * (k - 1)).toString("yyyyMMdd").toInt(); };
    const int32_t split = QDate(2024, 3, 13).toString("yyyyMMdd").toInt(); // bar 3 = 03-15, bar 4 = 03-08
    // Bar 3 covers days on both sides of the split, so its prices need separate treatment. The
    // open is scaled and the close is not. The high is scaled when the factor is below 1 and the
    // low when it is above 1.
    struct Case {
        const char* name;
        int kind;
        int32_t ratio;
        bool flag;
        int32_t o, h, l, c; // bar 3 adjusted
    };
    // Raw bar 3: open 1003, high 1004, low 1002, close 1003; the prices below are before the
    // high is raised to the open or close and the low lowered to them.
    const Case cases[] = {
        {"week, F < 1, spans", 2, 200000, false, 501, 502, 1002, 1003},
        {"week, calendar week flag", 2, 200000, true, 1003, 1004, 1002, 1003},
        {"week, F > 1, spans", 2, 50000, false, 2006, 1004, 2004, 1003},
        {"week, F = 1 keeps the factor", 2, 100000, false, 1003, 1004, 1002, 1003},
        {"month, month flag", 3, 200000, true, 1003, 1004, 1002, 1003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slot and bar kind have the same number for weeks and months, so one value serves as
        // both. The month case keeps the weekly dates, since what it checks is the flag.
        Built b(6, c.kind, weekly);
        b.index.Split[0] = {split, c.ratio, 0};
        // The calendar entry marks the split date with a week flag or a month flag, set for the
        // kind under test. With the flag, bar 3 keeps its prices in full and the factor starts at
        // bar 4.
        if (c.flag)
            b.calendar.push_back({split, uint8_t(c.kind == 2), uint8_t(c.kind == 3)});
        ASSERT_TRUE(b.build(c.kind));
        const TPriceBar& x = b.series.bar(3);
        // Scaling some of the prices can put the open or close outside the range, so high and low
        // are widened afterwards. In the first case open 501 and close 1003 stand against high 502
        // and low 1002, which gives high 1003 and low 501.
        const int32_t wantL = std::min({c.l, c.o, c.c});
        const int32_t wantH = std::max({c.h, c.o, c.c});
        EXPECT_EQ(x.Open, c.o);
        EXPECT_EQ(x.High, wantH);
        EXPECT_EQ(x.Low, wantL);
        EXPECT_EQ(x.Close, c.c);
        EXPECT_EQ(b.series.bar(2).Close, 1002);
        // Bars older than the split take the whole factor with or without the flag: 1004 becomes
        // 502 for ratio 200000 and 2008 for 50000.
        const double older = 100000.0 / c.ratio;
        EXPECT_EQ(b.series.bar(4).Close, int32_t(1004 * older));
    }
}

TEST(StockSeries, UntradedNewestBarMarginAndEmptyStock)
{
    Built b(3, 1, [](int k) { return 20240300 - k; });
    // Volume 0 in the newest bar is what makes Traded 0. The prices are still there.
    b.bars[0] = {900, 900, 900, 900, 0};
    // Margin points have their own index entry and their own row of dates, both under kMarginSlot,
    // so their count and dates are independent of the price bars.
    TStockIndexEntry& m = b.index.at(1, kMarginSlot);
    m.RecordNo = 0;
    m.Count = 2;
    b.margin[0] = {100, 300};
    // A negative stored amount must come through with its sign and not as a large unsigned number.
    b.margin[1] = {-5, 400};
    b.dates.at(kMarginSlot, 1) = 20240301;
    b.dates.at(kMarginSlot, 2) = 20240223;
    ASSERT_TRUE(b.build(1, 1, true));
    EXPECT_EQ(b.series.Traded, 0);
    EXPECT_EQ(b.series.MarginCount, 2);
    EXPECT_EQ(b.series.margin(2).Sell, -5);
    EXPECT_EQ(b.series.margin(2).Date, 20240223);
    // The same series is built again without margin, so this also checks that the count of 2 from
    // the build before does not linger.
    ASSERT_TRUE(b.build(1, 1, false));
    EXPECT_EQ(b.series.MarginCount, 0);
    // A count of 0 means there is nothing to build, and the build reports false.
    b.index.at(1, 1).Count = 0;
    EXPECT_FALSE(b.build(1));
    b.index.at(1, 1).Count = 900; // damaged count: held to 500
    EXPECT_TRUE(b.build(1));
    EXPECT_EQ(b.series.Count, kMaxBars);
}

// ---- financial side data -----------------------------------------------------------------------

namespace {

// Builds the three side files in memory before writing them out. The index gives a record number
// for a code, and that number addresses both the financial and the settlement file.
struct SideFiles {
    QTemporaryDir dir;
    RecordingSink sink;
    TScreenData data{dir.path() + u'/', &sink};
    QByteArray gsidx, zaimu, kessan;

    // Entries lie at code * kGsIdxSize, so the file reaches as far as the highest code set. The
    // gaps are filled with zeros, and record number 0 reads as no side data.
    void setIndex(int code, uint16_t record)
    {
        if (gsidx.size() < (code + 1) * kGsIdxSize)
            gsidx.resize((code + 1) * kGsIdxSize, '\0');
        le::put<uint16_t>(gsidx.data(), size_t(code * kGsIdxSize), record);
    }
    // Both files grow together, so one record number is valid in both or in neither. Setting
    // record 1 leaves record 0 as a block of zeros in front of it.
    void setRecord(int r, const TFinancialRecord& f, const TSettlementRecord& k)
    {
        if (zaimu.size() < (r + 1) * kZaimuSize)
            zaimu.resize((r + 1) * kZaimuSize, '\0');
        if (kessan.size() < (r + 1) * kKessanSize)
            kessan.resize((r + 1) * kKessanSize, '\0');
        f.serialise(zaimu.data() + r * kZaimuSize);
        k.serialise(kessan.data() + r * kKessanSize);
    }
    void write()
    {
        writeBytes(data.path(QStringLiteral("V01SCG_GSIDX.DAT")), gsidx);
        writeBytes(data.path(QStringLiteral("V01SCGZAIMU.DAT")), zaimu);
        writeBytes(data.path(QStringLiteral("V01SCGKESSAN.DAT")), kessan);
    }
};

// Ordinary and net profit follow from sales, so 9000 gives 900 and 450 and the margins come out as
// 10 and 5 per cent. EPS and dividend are in hundredths: 1000 stands for 10.00.
TSettlementEntry entry(int update, int period, int32_t sales, int32_t eps = 1000, int32_t dividend = 500)
{
    TSettlementEntry e;
    e.Update = pack(update);
    e.Period = pack(period);
    e.Flag = 0;
    e.Sales = sales;
    e.Ordinary = sales / 10;
    e.Net = sales / 20;
    e.Eps = eps;
    e.Dividend = dividend;
    return e;
}

TFinancialRecord items()
{
    TFinancialRecord f;
    f.Marker = 0;
    const uint16_t d = pack(20240115);
    // Item numbers count from 1 while the array counts from 0. The items get one common date,
    // which the item date checks read back, and numbers not set here stay missing.
    auto set = [&](int n, int32_t v) { f.Items[size_t(n - 1)] = {v, d}; };
    set(6, 0);       // shares per unit stored as 0
    set(7, 5000);    // capital
    set(8, 20000);   // shares issued, thousands
    set(9, 800000);  // total assets
    set(10, 400000); // equity
    set(11, 100000); // debt
    set(16, 2550);   // foreign 25.50 %
    set(18, 6000);   // floating 60.00 %
    set(20, 10050);  // export 100.5 %: out of range
    return f;
}

// Thirty equal bars with volume 1000, so that sums and averages can be worked out by hand. The
// series is filled directly and not by BuildStockSeries, so PrepareKernelBars has to be called
// here once the bars are in place.
TStockSeries priced(int32_t close)
{
    TStockSeries s;
    s.Count = 30;
    for (int k = 0; k < 30; ++k) {
        s.Bars[size_t(k)] = {0, close, close, close, close, 1000};
        s.Raw[size_t(k)] = s.Bars[size_t(k)];
    }
    s.PrepareKernelBars();
    return s;
}

} // namespace

TEST(SideData, ReadsSortsAndChoosesTheCurrentTable)
{
    SideFiles f;
    TSettlementRecord k;
    k.Marker = 0;
    k.Annual[0] = entry(20240515, 20240331, 9000);
    k.Annual[1] = entry(20240601, 20240331, 9100); // same period, later update: kept
    k.Annual[2] = entry(20230515, 20230331, 8000);
    k.Annual[3] = entry(20240101, 20230930, 7000); // a newer period after an older one: removed
    k.Interim[0] = entry(20241115, 20240930, 4000);
    f.setIndex(1301, 1);
    f.setIndex(1302, 0);
    f.setIndex(1303, 7); // beyond both files
    f.setRecord(1, items(), k);
    f.write();
    TSideData side(f.data);
    // f.write() has to come first, since this opens the three files from the folder.
    ASSERT_TRUE(side.OpenSideDataFiles());
    TStockSeries s = priced(2000);
    // Record number 0 in the index: the stock has no side data. The call returns -1 and clears
    // HasSideData, and the indicator below then gives kNotComputable instead of a number from
    // blank records.
    EXPECT_EQ(side.ReadSideData(1302, s, true, true), -1);
    EXPECT_EQ(s.HasSideData, 0);
    EXPECT_EQ(ComputeIndicator(
                  1,
                  [] {
                      TConditionRow r;
                      r.IndicatorId = 201;
                      return r;
                  }(),
                  s),
              kNotComputable);
    EXPECT_EQ(side.ReadSideData(1303, s, true, true), -1);
    EXPECT_EQ(side.ReadSideData(9999, s, true, true), -1); // beyond the index file
    ASSERT_EQ(side.ReadSideData(1301, s, true, true), 0);
    EXPECT_EQ(s.HasSideData, 1);
    // Four annual entries come down to two. The entry updated on 2024-06-01 replaces the earlier
    // one for the same period, 8000 moves up behind it, and the entry whose period breaks the
    // falling order is dropped. The table has no gap before its first missing entry.
    EXPECT_EQ(s.Kessan.Annual[0].Sales, 9100);
    EXPECT_EQ(s.Kessan.Annual[1].Sales, 8000);
    EXPECT_TRUE(s.Kessan.Annual[2].missing());
    EXPECT_EQ(s.InterimCurrent, 1); // 2024-09 interim after the 2024-03 annual
    // The file holds 0 shares per unit and the reader turns it into 1.
    EXPECT_EQ(s.Zaimu.item(6).Value, 1);
    side.CloseSideDataFiles();
}

TEST(SideData, FinancialKernels)
{
    TStockSeries s = priced(2000);
    s.HasSideData = 1;
    s.Zaimu = items();
    s.Kessan.Marker = 0;
    s.Kessan.Annual[0] = entry(20240515, 20240331, 9000, 1000, 4000);
    // Sales and EPS of 0 give the kernels that divide by them a zero denominator in the second
    // period.
    s.Kessan.Annual[1] = entry(20230515, 20230331, 0, 0, 3000);
    s.Kessan.Annual[2] = entry(20220515, 20220331, 5000, -500, 2000);
    s.Kessan.Annual[2].Flag = 1;
    s.Kessan.Interim[0] = entry(20241115, 20240930, 4000, 200);
    s.ForecastDividend = 4500;
    // Runs one indicator. For the settlement figures i selects the period, 1 being the latest, and
    // for the volume kernels it is the bar to start from. p1 is the first bar count, and crit
    // matters where the criterion changes the value.
    auto v = [&](int id, int i, int p1 = 65535, int crit = 1) {
        TConditionRow r;
        r.IndicatorId = uint8_t(id);
        r.CriterionId = uint8_t(crit);
        r.BarCount[0] = uint16_t(p1);
        return ComputeIndicator(i, r, s);
    };
    s.InterimCurrent = 1;
    EXPECT_EQ(v(201, 1), 4000); // the interim table is current
    // Interim holds a single entry, so the second period is missing. The kernel does not fall back
    // on the annual table.
    EXPECT_EQ(v(201, 2), kNotComputable);
    s.InterimCurrent = 0;
    EXPECT_EQ(v(201, 1), 9000);
    EXPECT_EQ(v(202, 1), 900);
    EXPECT_EQ(v(204, 1), 10);
    // Sales are 0 in the second period. The result is kOverflow and the flag goes up. The next
    // good calculation, 205 below, puts the flag back to 0, so it has to be read before another
    // indicator runs.
    EXPECT_EQ(v(204, 2), kOverflow);
    EXPECT_EQ(CalcState().ZeroDenominatorFlag, 1);
    EXPECT_EQ(v(205, 1), 5);
    EXPECT_EQ(CalcState().ZeroDenominatorFlag, 0);
    EXPECT_EQ(v(206, 1), 10);
    EXPECT_EQ(v(207, 3), 20);
    EXPECT_EQ(v(207, 21), kNotComputable);
    // 4500 and 1000 are hundredths, 45 and 10, which gives 450 per cent. The forecast is used and
    // not the 4000 of the latest annual entry.
    EXPECT_DOUBLE_EQ(v(208, 1), 45 / 10.0 * 100); // forecast dividend over EPS
    EXPECT_EQ(v(208, 2), kOverflow);              // EPS 0
    // The floating 60.00 per cent of 20000 thousand issued shares, 12000. The turnover of
    // indicator 239 below divides by the same number.
    EXPECT_EQ(v(211, 1), 20000 * 0.6);
    EXPECT_EQ(v(212, 1), 450.0 / 400000 * 100);
    EXPECT_EQ(v(215, 1), 5000);
    EXPECT_EQ(v(220, 1), 50);
    EXPECT_EQ(v(221, 1), 20000);
    EXPECT_EQ(v(214, 1), 2000.0 / 20000);
    EXPECT_EQ(v(222, 1), 1);
    EXPECT_EQ(v(223, 1), kNotComputable); // 100.5 per cent
    EXPECT_EQ(v(226, 1), 25.5);
    EXPECT_EQ(v(227, 1), kNotComputable); // missing item
    EXPECT_EQ(v(230, 1), 202403);
    EXPECT_EQ(v(230, 3), 202203);
    // Criterion 201 adds the entry's Flag as a decimal to the period, so Flag 1 turns 202203 into
    // 202203.1. Criterion 210 gives the period alone.
    EXPECT_DOUBLE_EQ(v(230, 3, 65535, 201), 202203.1);
    EXPECT_EQ(v(230, 3, 65535, 210), 202203);
    EXPECT_EQ(v(230, 6), kNotComputable);
    // Shares are stored in thousands, hence the factor 1000. The value comes out in units of 100
    // million: 20000 * 1000 * 2000 / 100000000 = 400.
    EXPECT_EQ(v(234, 1), 20000.0 * 2000 * 1000 / 100000000);
    EXPECT_EQ(v(235, 1), 2000);
    // Ten bars of 1000 against 20 million shares make 0.05 per cent. Indicator 237 takes the
    // average of the ten bars and so gives a tenth of that.
    EXPECT_DOUBLE_EQ(v(236, 1, 10), 10 * 1000 / (20000.0 * 1000) * 100);
    EXPECT_DOUBLE_EQ(v(237, 1, 10), 1000 / (20000.0 * 1000) * 100);
    EXPECT_DOUBLE_EQ(v(239, 1, 10), 1000 / (12000.0 * 1000) * 100);
    // Ten bars from bar 25 would reach bar 34, and the series has 30. A window that is not full
    // gives no value.
    EXPECT_EQ(v(236, 25, 10), kNotComputable);
    // PER and yield go through the financial period of the bar's date.
    TDateTable dates = emptyDates();
    dates.at(1, 1) = 20250110;
    dates.at(1, 2) = 20230401;
    // The series keeps a pointer to the table, so dates has to outlive the calls below. BarKind 1
    // selects the row filled above.
    s.Dates = &dates;
    s.BarKind = 1;
    EXPECT_EQ(v(213, 1), 2000 / 10.0);
    EXPECT_EQ(v(209, 1), 45 / 2000.0 * 100);
    s.Kessan.Annual[0].Eps = -500;
    // A loss and an EPS of exactly 0 are treated alike: there is no meaningful ratio, and neither
    // gives a negative number.
    EXPECT_EQ(v(213, 1), kOverflow);
    s.Kessan.Annual[0].Eps = 0;
    EXPECT_EQ(v(213, 1), kOverflow);
    // Update dates as yyyy.mmdd.
    EXPECT_DOUBLE_EQ(FinancialItemDate(s, 1, 1, 201), 2024.0515);
    EXPECT_DOUBLE_EQ(FinancialItemDate(s, 1, 2, 206), 2023.0515);
    // For a balance item the date is the item's own stamp, 2024-01-15, and not the update date of
    // a settlement entry.
    EXPECT_DOUBLE_EQ(FinancialItemDate(s, 1, 1, 221), 2024.0115);
    // Indicator 236 is worked out over bars of volume and has no single item date. The line below
    // it fails for another reason, a missing item.
    EXPECT_EQ(FinancialItemDate(s, 1, 1, 236), kNotComputable);
    EXPECT_EQ(FinancialItemDate(s, 1, 1, 227), kNotComputable);
}

// ---- targets -----------------------------------------------------------------------------------

namespace {

// A stock index of twelve codes from kFirstCode on, with a result store beside it. Tests list
// their stocks, write the index once, and then ask for targets.
struct Market {
    QTemporaryDir dir;
    RecordingSink sink;
    TScreenData data{dir.path() + u'/', &sink};
    TResultStore results{data};
    std::vector<TStockIndexRecord> index;

    Market() : index(12, InitStockIndexRecord()) {}
    TStockIndexEntry& at(int code, int slot) { return index[size_t(code - kFirstCode)].at(slot, 1); }
    // Lists one code in one market slot. Slot and market are separate because slots 2 and 3 serve
    // more than one exchange: slot 3 holds Nagoya as 3 and JASDAQ as 9. A second call with another
    // slot gives the same code a second listing.
    void list(int code, int slot, int market, int section, int loan = 0, int group = 0)
    {
        TStockIndexEntry& e = at(code, slot);
        e.RecordNo = uint16_t(code - kFirstCode);
        e.Count = 10;
        e.Market = uint8_t(market);
        e.Section = uint8_t(section);
        e.Loan = uint8_t(loan);
        e.Group = uint8_t(group);
        e.Type = 1;
        e.Class = 2;
    }
    // Has to run after the last list() call and before targets(), because the list is built from
    // the opened file and not from the vector here.
    void write()
    {
        QByteArray b;
        for (const TStockIndexRecord& r : index)
            b += r.bytes();
        writeBytes(data.path(QStringLiteral("SCGIDX.DAT")), b);
        ASSERT_TRUE(data.OpenStockIndexFile());
    }
    // Flag bytes are numbered from 1 here, so byte 10 is Flags[9]. A target is returned as code *
    // 10 + slot with its market, and 1307 in slot 2 with market 5 reads {13072, 5}.
    std::vector<std::pair<int, int>> targets(std::initializer_list<int> bytes, int condition = 0, int list = 0)
    {
        TTargetOptions o;
        for (int b : bytes)
            o.Flags[size_t(b - 1)] = 1;
        o.SelectedConditionNumber = condition;
        o.SelectRegCodeNo = list;
        TTargetList t;
        BuildTargetList(data, results, o, 1, t);
        std::vector<std::pair<int, int>> out;
        for (const TSearchTarget& x : t)
            out.push_back({x.Code * 10 + x.MarketSlot, x.Market});
        return out;
    }
};

} // namespace

TEST(SearchTargets, MarketGroupsStockListAndPreviousResult)
{
    Market m;
    m.list(1301, 1, 1, 11);       // Tokyo prime
    m.list(1302, 1, 1, 12, 1);    // Tokyo standard, loan
    m.list(1303, 1, 1, 17, 0, 1); // Tokyo growth, 225 group
    m.list(1304, 3, 3, 11, 1);    // Nagoya premier, loan
    m.list(1305, 3, 3, 12);       // Nagoya main
    m.list(1306, 1, 1, 11);       // listed in Tokyo and Nagoya
    m.list(1306, 3, 3, 11);
    m.list(1307, 2, 5, 11, 1); // slot 2 market 5 with loan
    m.list(1308, 3, 9, 11);    // slot 3 JASDAQ
    m.at(1308, 1).Loan = 1;    // slot 1 loan flag without a Tokyo listing
    m.at(1308, 1).Section = 14;
    m.write();
    using V = std::vector<std::pair<int, int>>;
    // 1306 is listed in both cities under section 11 and shows up here with slot 1 alone. Byte 5
    // finds its Nagoya listing.
    EXPECT_EQ(m.targets({1}), (V{{13011, 1}, {13061, 1}}));
    EXPECT_EQ(m.targets({2}), (V{{13021, 1}}));
    EXPECT_EQ(m.targets({3}), (V{{13031, 1}}));
    EXPECT_EQ(m.targets({4}), (V{{13021, 1}}));
    EXPECT_EQ(m.targets({5}), (V{{13043, 3}, {13063, 3}}));
    EXPECT_EQ(m.targets({6}), (V{{13053, 3}}));
    EXPECT_EQ(m.targets({7}), (V{{13043, 3}}));
    EXPECT_EQ(m.targets({8}), (V{{13031, 1}}));
    // 1308 gets in through the loan flag of its slot 1, although its listing and market come from
    // slot 3. 1304, a loan stock in Nagoya, is not among them and is reached through byte 7.
    EXPECT_EQ(m.targets({9}), (V{{13021, 1}, {13072, 5}, {13083, 9}}));
    // Groups are joined in order of code and then slot, not group by group. 1306 appears twice
    // because its two listings are separate targets.
    EXPECT_EQ(m.targets({1, 5, 8}), (V{{13011, 1}, {13031, 1}, {13043, 3}, {13061, 1}, {13063, 3}}));
    // Section and limit mark come from the chosen slot's entry.
    TTargetOptions o;
    o.Flags[8] = 1;
    TTargetList t;
    BuildTargetList(m.data, m.results, o, 1, t);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[2].Section, 14); // slot 1's section for the JASDAQ loan entry
    EXPECT_EQ(t[0].LimitMark, 21);

    // Previous result: the hits of result 0, placed by the slot rules; byte 10 without a
    // selected condition falls through to the markets.
    m.results.Hits.clear();
    // Four hits, two of them without a listing: 1301 has nothing in slot 2, and 9000 lies beyond
    // the twelve codes of the index.
    for (auto [code, slot, market] : {std::tuple{1306, 3, 3}, {1308, 3, 9}, {1301, 2, 2}, {9000, 1, 1}}) {
        THitRecord h;
        h.Code = uint16_t(code);
        h.MarketSlot = uint8_t(slot);
        h.Market = uint8_t(market);
        m.results.Hits.push_back(h);
    }
    TResultFileHeader header;
    // The count has to agree with the four hits pushed above.
    header.Count = 4;
    ASSERT_TRUE(m.results.WriteResultFile(0, header));
    // A JASDAQ hit keeps its place (its slot byte is 3); unlisted codes and slots are left out.
    EXPECT_EQ(m.targets({10}, 3), (V{{13063, 3}, {13083, 9}}));
    // With condition 0, byte 10 is passed over and byte 6 decides, which leaves the Nagoya main
    // stock 1305.
    EXPECT_EQ(m.targets({10, 6}, 0), (V{{13053, 3}}));

    // A stock list: "1308" with digit 3 is the JASDAQ listing.
    ASSERT_TRUE(WriteCodeListFile(
        m.data, 4, QStringLiteral("list"),
        {{QStringLiteral("1301"), '1'}, {QStringLiteral("1305"), '3'}, {QStringLiteral("1301"), '3'}}));
    // The list's third entry, 1301 with digit 3, is dropped because 1301 has no listing in that
    // slot. The flags of the market groups play no part here.
    EXPECT_EQ(m.targets({11}, 0, 4), (V{{13011, 1}, {13053, 3}}));
}
