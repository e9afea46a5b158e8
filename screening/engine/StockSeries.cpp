/*
 * Turns stored stock records into one series per stock and market, and builds the list of stocks a
 * search runs over. ReadStockSeries fetches the raw records, lets TSideData add the financial and
 * settlement figures, and hands over to BuildStockSeries, which adjusts prices for splits while
 * walking from the newest bar to the oldest. The series caches a copy of its bars for the
 * calculation kernels, filled at first use and marked stale by each rebuild, so those bars must be
 * asked for after the build. BuildTargetList works separately, from a saved list or from the index
 * records and the ticked options.
 */
#include "screening/engine/StockSeries.h"

#include "screening/engine/ConditionFile.h"
#include "screening/engine/ResultFiles.h"
#include "screening/engine/StockListFile.h"

#include "core/numbers/NumberText.h"
#include "platform/text/LittleEndian.h"
#include "core/vocabulary/MarketDigit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv::scr {

// ---- side records ------------------------------------------------------------------------------

TFinancialRecord TFinancialRecord::parse(const char* p)
{
    TFinancialRecord r;
    r.Marker = le::i16(p, 0);
    // Each item takes six bytes, a 32-bit value and then a 16-bit date: item 0 has its value at 2
    // and its date at 6, item 1 at 8 and 12.
    for (int n = 0; n < kFinancialItems; ++n)
        r.Items[size_t(n)] = {le::i32(p, size_t(2 + 6 * n)), le::u16(p, size_t(2 + 6 * n + 4))};
    return r;
}

void TFinancialRecord::serialise(char* p) const
{
    // Clearing first gives bytes that no field covers a fixed value of zero; the caller must
    // supply kZaimuSize writable bytes.
    std::memset(p, 0, kZaimuSize);
    le::put(p, 0, Marker);
    for (int n = 0; n < kFinancialItems; ++n) {
        le::put(p, size_t(2 + 6 * n), Items[size_t(n)].Value);
        le::put(p, size_t(2 + 6 * n + 4), Items[size_t(n)].Date);
    }
}

// The offsets jump from 5 to 13 after Sales: bytes 9 to 12 are not kept in the entry, and
// serialise writes them as zero.
TSettlementEntry TSettlementEntry::parse(const char* p)
{
    TSettlementEntry e;
    e.Update = le::u16(p, 0);
    e.Period = le::u16(p, 2);
    e.Flag = uint8_t(p[4]);
    e.Sales = le::i32(p, 5);
    e.Ordinary = le::i32(p, 13);
    e.Net = le::i32(p, 17);
    e.Eps = le::i32(p, 21);
    e.Dividend = le::i32(p, 25);
    return e;
}

void TSettlementEntry::serialise(char* p) const
{
    std::memset(p, 0, kSettlementEntrySize);
    le::put(p, 0, Update);
    le::put(p, 2, Period);
    p[4] = char(Flag);
    le::put(p, 5, Sales);
    le::put(p, 13, Ordinary);
    le::put(p, 17, Net);
    le::put(p, 21, Eps);
    le::put(p, 25, Dividend);
}

TSettlementRecord TSettlementRecord::parse(const char* p)
{
    TSettlementRecord r;
    r.Marker = le::i16(p, 0);
    for (int k = 0; k < kAnnualEntries; ++k)
        r.Annual[size_t(k)] = TSettlementEntry::parse(p + 2 + kSettlementEntrySize * k);
    // The interim entries follow the annual ones without a gap, so their offset depends on
    // kAnnualEntries; serialise must use the same layout.
    for (int k = 0; k < kInterimEntries; ++k)
        r.Interim[size_t(k)] = TSettlementEntry::parse(p + 2 + kSettlementEntrySize * (kAnnualEntries + k));
    return r;
}

void TSettlementRecord::serialise(char* p) const
{
    std::memset(p, 0, kKessanSize);
    le::put(p, 0, Marker);
    for (int k = 0; k < kAnnualEntries; ++k)
        Annual[size_t(k)].serialise(p + 2 + kSettlementEntrySize * k);
    for (int k = 0; k < kInterimEntries; ++k)
        Interim[size_t(k)].serialise(p + 2 + kSettlementEntrySize * (kAnnualEntries + k));
}

// ---- series ------------------------------------------------------------------------------------

void TStockSeries::PrepareKernelBars() const
{
    // The method is const but fills the cache members, so threads sharing one series need this
    // first fill done before they start.
    KernelBarsReady = true;
    const int n = std::clamp<int>(Count, 0, kMaxBars);
    CalcBarsData.assign(size_t(n), TCalcBar{});
    for (int k = 1; k <= n; ++k) {
        const TPriceBar& b = bar(k);
        TCalcBar& c = CalcBarsData[size_t(k - 1)];
        c.Key = b.Date;
        c.Open = b.Open;
        c.High = b.High;
        c.Low = b.Low;
        c.Close = b.Close;
        // The shared kernels used here read prices only; volumes stay in the series.
        c.Volume = 0;
    }
    // The columns are built from the copied bars, so this must follow the loop that fills them.
    const CalcBars view{CalcBarsData.data(), n};
    Columns.build(view);
}

CalcBars TStockSeries::calcBars() const
{
    // The returned view points into the series' own storage and holds no copy; it must not be used
    // after the series is rebuilt or destroyed.
    if (!KernelBarsReady)
        PrepareKernelBars();
    CalcBars b{CalcBarsData.data(), int(CalcBarsData.size())};
    // Columns are attached when they match the bar count; an empty series gives a view without
    // them.
    if (Columns.count == b.count && b.count > 0)
        b.columns = &Columns;
    return b;
}

namespace {

// Truncates toward zero instead of rounding: 1005 at factor 0.5 is 502.5 and becomes 502.
int32_t scaled(int32_t price, double factor) { return int32_t(std::trunc(double(price) * factor)); }

// Scales from the raw bar, not from b, so no earlier adjustment or truncation is compounded. Each
// price has its own factor for bars that span a split.
void scaleBar(TPriceBar& b, const TPriceBar& raw, double open, double high, double low, double close)
{
    b.Open = scaled(raw.Open, open);
    b.High = scaled(raw.High, high);
    b.Low = scaled(raw.Low, low);
    b.Close = scaled(raw.Close, close);
}

// A date the calendar does not hold counts as no week or month start.
bool calendarFlag(const std::vector<TKrDate>& calendar, int32_t date, bool week)
{
    for (const TKrDate& c : calendar)
        if (c.Date == date)
            return week ? c.WeekStart != 0 : c.MonthStart != 0;
    return false;
}

} // namespace

// Expects bars newest first, with dates in the same order. A false result can still leave the
// name, class and other header fields filled, so callers should go by the result or by Count.
bool BuildStockSeries(const TStockIndexRecord& index, const std::vector<TStoredBar>& bars,
                      const std::vector<TStoredMargin>& margin, int barKind, bool marginWanted, TStockSeries& s,
                      int marketSlot, int code, const TDateTable& dates, const std::vector<TKrDate>& calendar,
                      int dateIndex)
{
    const int slot = BarKindToFileSlot(barKind);
    if (marketSlot < 1 || marketSlot > kMarketSlots || slot < 1 || slot > kFileSlots) {
        s.Count = 0;
        return false;
    }
    const TStockIndexEntry& e = index.at(marketSlot, slot);
    const TStockIndexEntry& m = index.at(marketSlot, kMarginSlot);
    s.Code = code;
    s.MarketSlot = uint8_t(marketSlot);
    s.Name = index.Name;
    // The count in the index is limited by the bars really read and by the fixed array size, so a
    // larger stored number cannot run past either.
    s.Count = std::clamp<int>(e.Count, 0, std::min<int>(kMaxBars, int(bars.size())));
    s.BarKind = uint8_t(barKind);
    s.Class1 = e.Class1;
    s.Class2 = e.Class2;
    s.ForecastDividend = e.Dividend;
    s.Decimals = e.Decimals;
    s.ShownDecimals = e.ShownDecimals;
    // Ten to the power of Decimals: 2 decimals give 100. The cap at 9 keeps the power within a
    // 32-bit integer.
    s.Divisor = 1;
    for (int k = 0; k < std::min<int>(e.Decimals, 9); ++k)
        s.Divisor *= 10;
    // 0xFFFF stands for no time; a stored time is taken over for date index 1 alone.
    s.Time = (dateIndex == 1 && e.Time != 0xFFFF) ? e.Time : 0xFFFF;
    // The series keeps a pointer to the date table, so the table must outlive it.
    s.Dates = &dates;

    // Zero means the newest bar has four equal prices and no volume. With no bars at all the value
    // stays 1.
    s.Traded = 1;
    if (!bars.empty()) {
        const TStoredBar& b = bars[0];
        if (b.Open == b.High && b.High == b.Low && b.Low == b.Close && b.Volume == 0)
            s.Traded = 0;
    }

    // Volumes are stored divided by a power of ten: a stored 12 with exponent 3 becomes 12000.
    double volumeScale = 1;
    for (int k = 0; k < std::min<int>(e.VolumeExp, 9); ++k)
        volumeScale *= 10;
    // Starts at 1 because the newest prices are the reference. Every split passed on the way back
    // multiplies it by 100000 / Ratio, so a Ratio of 200000 halves the older prices.
    double newer = 1; // factor of the newer bars (B)
    double dayFactor = 1;
    const bool intraday = barKind >= 4 && barKind <= 7;
    const bool weekOrMonth = barKind == 2 || barKind == 3;
    // The usable split entries in their order, looked up once instead of at every bar.
    std::array<const TSplitEntry*, kMaxSplits> splits;
    // Dropping entries without a date or with a ratio of zero or less also protects the divisions
    // by Ratio below. Slots from splitCount on are not set and must not be read.
    int splitCount = 0;
    for (const TSplitEntry& sp : index.Split)
        if (sp.Date != kNoValue && sp.Ratio != kNoValue && sp.Ratio > 0)
            splits[size_t(splitCount++)] = &sp;
    for (int k = 1; k <= s.Count; ++k) {
        const TStoredBar& in = bars[size_t(k - 1)];
        TPriceBar& raw = s.Raw[size_t(k - 1)];
        TPriceBar& adj = s.Bars[size_t(k - 1)];
        const int32_t date = dates.at(slot, k);
        raw = {date, int32_t(in.Open), int32_t(in.High), int32_t(in.Low), int32_t(in.Close), 0};
        adj = raw;
        // The volume gets the power of ten but no split factor, and raw and adjusted bars share
        // the same figure.
        adj.Volume = std::nearbyint(double(in.Volume) * volumeScale);
        raw.Volume = adj.Volume;
        const TSplitEntry* split = nullptr;
        if (intraday) {
            // The first bar met for a date fixes the factor for that whole day. With a 200000
            // split on that date, its bars keep factor 1 while newer becomes 0.5, which the
            // preceding day then picks up.
            if (k == 1 || dates.at(slot, k - 1) != date) {
                dayFactor = newer;
                for (int j = 0; j < splitCount; ++j)
                    if (splits[size_t(j)]->Date == date) {
                        newer = newer * 100000.0 / splits[size_t(j)]->Ratio;
                        break;
                    }
            }
            scaleBar(adj, raw, dayFactor, dayFactor, dayFactor, dayFactor);
            continue;
        }
        for (int j = 0; j < splitCount; ++j) {
            const TSplitEntry& sp = *splits[size_t(j)];
            bool belongs;
            if (weekOrMonth) {
                // A week or month bar holds the split when it is dated on or after the split and
                // the next older bar lies before it. The last possible bar has no older neighbour
                // in range, so there the dates must be equal.
                if (k < kMaxBars)
                    belongs = date >= sp.Date && dates.at(slot, k + 1) < sp.Date;
                else
                    belongs = date == sp.Date;
            } else {
                belongs = sp.Date == date;
            }
            if (belongs) {
                split = &sp;
                break;
            }
        }
        if (!split) {
            scaleBar(adj, raw, newer, newer, newer, newer);
            continue;
        }
        // This is the factor for bars before the split; the present bar may still need the newer
        // one.
        const double older = newer * 100000.0 / split->Ratio;
        // On a daily bar, or when the split falls on the first day of the week or month, the whole
        // bar trades at the new price level and takes one factor.
        if (!weekOrMonth || calendarFlag(calendar, split->Date, barKind == 2) || older == 1.0) {
            // A bar whose new factor is exactly 1 keeps the factor in force, like a bar without a split.
            scaleBar(adj, raw, newer, newer, newer, newer);
        } else {
            // A bar spanning the split opened before it and closed after it. If older is below 1,
            // the raw high is taken as the old level and the raw low as the new one: with factors
            // 0.5 and 1, raw 1000/1100/480/520 becomes 500/550/480/520. Otherwise high and low
            // swap roles.
            if (older < 1)
                scaleBar(adj, raw, older, older, newer, newer);
            else
                scaleBar(adj, raw, older, newer, older, newer);
            // Mixed factors can leave the high below the close: raw 980/1000/480/520 gives
            // 490/500/480/520, so the high is raised to 520. The low is corrected likewise.
            adj.High = std::max({adj.High, adj.Open, adj.Close});
            adj.Low = std::min({adj.Low, adj.Open, adj.Close});
        }
        // Set after the bar is scaled, so the change reaches the older bars and not the split bar
        // itself.
        newer = older;
    }
    // The arrays have a fixed size and the series object is reused, so bars of a longer previous
    // stock must be wiped here.
    for (int k = s.Count + 1; k <= kMaxBars; ++k) {
        s.Bars[size_t(k - 1)] = {};
        s.Raw[size_t(k - 1)] = {};
    }

    s.MarginCount = 0;
    if (marginWanted) {
        const int count = std::clamp<int>(m.Count, 0, std::min<int>(kMaxBars, int(margin.size())));
        s.MarginCount = count;
        // Margin dates come from their own slot of the date table, so entry k need not match price
        // bar k. Entries past MarginCount are not cleared.
        for (int k = 1; k <= count; ++k)
            s.Margin[size_t(k - 1)] = {dates.at(kMarginSlot, k), double(margin[size_t(k - 1)].Sell),
                                       double(margin[size_t(k - 1)].Buy)};
    }
    // The cached kernel bars still hold the previous contents; without this reset calcBars would
    // go on returning them.
    s.KernelBarsReady = false;
    return s.Count > 0;
}

bool ReadStockSeries(TScreenData& data, TSideData* side, int code, int marketSlot, int barKind, int dateIndex,
                     bool marginWanted, bool financial, bool settlement, TStockSeries& series,
                     TStockIndexRecord* indexOut)
{
    // The buffers are kept per thread, which lets repeated reads reuse their memory. They carry
    // over between calls, hence the clearing of margin before the read.
    thread_local TStockIndexRecord index;
    thread_local std::vector<TStoredBar> bars;
    thread_local std::vector<TStoredMargin> margin;
    margin.clear();
    if (!data.ReadStockRecords(index, bars, margin, barKind, marginWanted, marketSlot, code))
        return false;
    // The side data result is deliberately not checked: a stock without it still gives a usable
    // series, with HasSideData at 0.
    if (side && (financial || settlement))
        side->ReadSideData(code, series, financial, settlement);
    else {
        // Only the flags are reset here; Zaimu and Kessan can still hold another stock's figures,
        // so HasSideData must be tested before using them.
        series.HasSideData = 0;
        series.InterimCurrent = 0;
    }
    // Copied before the build, so the caller has the index record even if the series turns out
    // empty.
    if (indexOut)
        *indexOut = index;
    return BuildStockSeries(index, bars, margin, barKind, marginWanted, series, marketSlot, code, data.Dates,
                            data.Calendar, dateIndex);
}

// ---- side data ---------------------------------------------------------------------------------

bool TSideData::OpenSideDataFiles()
{
    // A QFile must be closed before it gets a new name and is opened again, so this may be called
    // repeatedly.
    CloseSideDataFiles();
    index_.setFileName(data_.path(QStringLiteral("V01SCG_GSIDX.DAT")));
    zaimu_.setFileName(data_.path(QStringLiteral("V01SCGZAIMU.DAT")));
    kessan_.setFileName(data_.path(QStringLiteral("V01SCGKESSAN.DAT")));
    // Each file is tried even if an earlier one failed. On false some may be open, and readAt
    // returns nothing for those that are not.
    const bool a = index_.open(QIODevice::ReadOnly);
    const bool b = zaimu_.open(QIODevice::ReadOnly);
    const bool c = kessan_.open(QIODevice::ReadOnly);
    return a && b && c;
}

void TSideData::CloseSideDataFiles()
{
    for (QFile* f : {&index_, &zaimu_, &kessan_})
        if (f->isOpen())
            f->close();
}

namespace {

// Exactly size bytes at offset, or nothing: a record beyond the file's end is not read.
QByteArray readAt(QFile& f, qint64 offset, int size)
{
    if (!f.isOpen() || offset < 0 || offset + size > f.size() || !f.seek(offset))
        return {};
    QByteArray b = f.read(size);
    return b.size() == size ? b : QByteArray();
}

int32_t yyyymm(uint16_t packed) { return UnpackDate16(packed) / 100; }

} // namespace

// The index file is addressed directly by stock code, one fixed-size record per code; -1 means the
// record could not be read.
int TSideData::ReadSideDataIndex(int code)
{
    const QByteArray b = readAt(index_, qint64(code) * kGsIdxSize, kGsIdxSize);
    return b.isEmpty() ? -1 : le::u16(b.constData(), 0);
}

int TSideData::ReadSideData(int code, TStockSeries& s, bool financial, bool settlement)
{
    // Reset before the first return, so a stock without side data does not keep the previous
    // stock's records.
    s.Zaimu = TFinancialRecord{};
    s.Kessan = TSettlementRecord{};
    s.HasSideData = 0;
    s.InterimCurrent = 0;
    const int r = ReadSideDataIndex(code);
    // Record numbers 0 and 65535 mean the stock has no side data, as does the -1 of a failed read.
    if (r < 1 || r == 65535)
        return -1;
    bool any = false;
    if (financial) {
        const QByteArray b = readAt(zaimu_, qint64(r) * kZaimuSize, kZaimuSize);
        if (!b.isEmpty()) {
            s.Zaimu = TFinancialRecord::parse(b.constData());
            // A zero in this item is replaced by 1 in memory, so later code does not see the zero
            // that the file holds.
            if (s.Zaimu.Items[5].Value == 0)
                s.Zaimu.Items[5].Value = 1;
            any = true;
        }
    }
    if (settlement) {
        const QByteArray b = readAt(kessan_, qint64(r) * kKessanSize, kKessanSize);
        if (!b.isEmpty()) {
            s.Kessan = TSettlementRecord::parse(b.constData());
            any = true;
        }
    }
    if (!any)
        return -1;
    // Must come before the comparison below, which looks at entry 0 of both tables and needs the
    // latest update of that period there.
    if (s.Kessan.Marker != -1)
        SortSettlementEntries(s);
    s.HasSideData = 1;
    const TSettlementEntry& a = s.Kessan.Annual[0];
    const TSettlementEntry& i = s.Kessan.Interim[0];
    // Compares months, not days: annual 202303 against interim 202209 gives 0, while interim
    // 202303 or later gives 1. A missing annual entry gives 1 whatever the interim entry holds.
    if (a.missing())
        s.InterimCurrent = 1;
    else if (i.missing() || yyyymm(i.Period) < yyyymm(a.Period))
        s.InterimCurrent = 0;
    else
        s.InterimCurrent = 1;
    return 0;
}

namespace {

// Makes the periods fall from entry to entry by removing entries, never by swapping them. For
// periods 202303, 202203, 202303 the third is merged into the first, which keeps the later update,
// and two remain.
template <size_t N>
void sortTable(std::array<TSettlementEntry, N>& t)
{
    auto present = [](const TSettlementEntry& x) { return x.Update != 0xFFFF && x.Period != 0xFFFF; };
    auto remove = [&t](size_t f) {
        for (size_t k = f; k + 1 < N; ++k)
            t[k] = t[k + 1];
        // The freed last place is marked missing through these two fields alone; its figures stay
        // behind, so presence must be tested before they are read.
        t[N - 1].Update = 0xFFFF;
        t[N - 1].Period = 0xFFFF;
    };
    for (size_t e = 0; e < N; ++e) {
        if (!present(t[e]))
            continue;
        size_t f = e + 1;
        while (f < N) {
            if (!present(t[f])) {
                ++f;
                continue;
            }
            const int32_t pe = UnpackDate16(t[e].Period), pf = UnpackDate16(t[f].Period);
            if (pe == pf) {
                if (UnpackDate16(t[e].Update) < UnpackDate16(t[f].Update))
                    t[e] = t[f];
                // f is not advanced after a removal, because the next entry has moved into its
                // place. The loop still ends, as the places freed at the end count as missing and
                // are stepped over.
                remove(f);
            } else if (pe >= pf) {
                ++f;
            } else {
                remove(f);
            }
        }
    }
}

} // namespace

void SortSettlementEntries(TStockSeries& s)
{
    sortTable(s.Kessan.Annual);
    sortTable(s.Kessan.Interim);
}

// ---- targets -----------------------------------------------------------------------------------

int LimitMarkOf(int type, int cls)
{
    // Tens hold the class and units the type: class 2 with type 3 gives 23, and class 7 with type
    // 0 gives 40.
    int mark = cls == 1 ? 10 : cls == 2 ? 20 : cls == 3 ? 30 : 40;
    if (type >= 1 && type <= 3)
        mark += type;
    return mark;
}

void SetTargetEntry(TTargetList& list, int code, int slot, int market, int type, int cls, int position, int section)
{
    // Positions count from 1. One outside the range is ignored silently, and one past the end
    // grows the list with default entries in between.
    if (position < 1 || position > kMaxTargets)
        return;
    if (size_t(position) > list.size())
        list.resize(size_t(position));
    TSearchTarget& t = list[size_t(position - 1)];
    t.Code = uint16_t(code);
    t.MarketSlot = uint8_t(slot);
    t.Market = uint8_t(market);
    t.Section = uint8_t(section);
    t.Hit = 0;
    t.LimitMark = uint8_t(LimitMarkOf(type, cls));
}

bool IsTargetListed(const TTargetList& list, int code, int slot, size_t from)
{
    // Searches entries from index `from` to the end, backwards. The market number is not compared,
    // so Osaka and Hercules, which share slot 2, count as the same entry.
    for (size_t k = list.size(); k > from; --k)
        if (list[k - 1].Code == code && list[k - 1].MarketSlot == slot)
            return true;
    return false;
}

void AddTargetEntry(TTargetList& list, int code, int slot, int market, int type, int cls, int section, size_t from)
{
    // A full list or a repeated stock is skipped without notice, so the first rule that adds a
    // stock decides its entry.
    if (list.size() >= size_t(kMaxTargets) || IsTargetListed(list, code, slot, from))
        return;
    SetTargetEntry(list, code, slot, market, type, cls, int(list.size()) + 1, section);
}

void BuildTargetList(TScreenData& data, TResultStore& results, const TTargetOptions& o, int barKind, TTargetList& list)
{
    const int fs = BarKindToFileSlot(barKind);
    list.clear();
    // The previous result needs a condition number above 0 and takes precedence over the
    // registered list when both options are set.
    const bool previous = o.byte(10) && o.SelectedConditionNumber > 0;
    if (previous || o.byte(11)) {
        TTargetList read;
        if (previous)
            results.LoadTargetsFromResultFile(0, read);
        else
            ReadCodeListFile(data, o.SelectRegCodeNo, fs, read);
        TStockIndexRecord rec;
        for (const TSearchTarget& t : read) {
            if (list.size() >= size_t(kMaxTargets))
                break;
            // The code range is tested first so that the index is not read for a code outside it.
            if (t.Code < kFirstCode || t.Code > kLastCode || !data.ReadStockIndexRecord(rec, t.Code))
                continue;
            const int o8 = t.MarketSlot;
            int slot = 0, market = 0;
            // The market now in the index and the slot stored in the file must agree, so a stock
            // that has left the stored market is dropped.
            if (rec.at(1, fs).Market == TMarketDigit::Tokyo && o8 == 1) {
                slot = 1;
                market = MarketNumber(TMarketDigit::Tokyo);
            } else if (rec.at(2, fs).Market == TMarketDigit::Osaka && o8 == 2) {
                slot = 2;
                market = t.Market == TMarketDigit::Hercules ? MarketNumber(TMarketDigit::Hercules)
                                                            : MarketNumber(TMarketDigit::Osaka);
            } else if (rec.at(3, fs).Market == TMarketDigit::Nagoya && o8 == 3) {
                slot = 3;
                market = MarketNumber(TMarketDigit::Nagoya);
            } else if (rec.at(2, fs).Market == TMarketDigit::Hercules && o8 == 2) {
                slot = 2;
                market = MarketNumber(TMarketDigit::Hercules);
            } else if (rec.at(3, fs).Market == TMarketDigit::Jasdaq && (o8 == 9 || o8 == 3)) {
                // A result file stores the JASDAQ slot as 3, as a stock list does.
                slot = 3;
                market = MarketNumber(TMarketDigit::Jasdaq);
            }
            // An entry no rule places has no slot to read; it is left out.
            if (slot == 0)
                continue;
            // Type, class and section come from the current index record, not from the file.
            // Entries here are not tested for duplicates.
            const TStockIndexEntry& e = rec.at(slot, fs);
            SetTargetEntry(list, t.Code, slot, market, e.Type, e.Class, int(list.size()) + 1, e.Section);
        }
        return;
    }
    TStockIndexRecord rec;
    for (int code = kFirstCode; code <= kLastCode && list.size() < size_t(kMaxTargets); ++code) {
        if (!data.ReadStockIndexRecord(rec, code))
            continue;
        // A code counts when at least one market has a price record for this bar kind.
        bool priced = false;
        for (int ms = 1; ms <= kMarketSlots; ++ms)
            priced = priced || rec.at(ms, fs).RecordNo != kNoRecord;
        if (!priced)
            continue;
        const TStockIndexEntry& s1 = rec.at(1, fs);
        const TStockIndexEntry& s2 = rec.at(2, fs);
        const TStockIndexEntry& s3 = rec.at(3, fs);
        // The list grows in code order: only this code's entries can hold it already.
        const size_t codeStart = list.size();
        auto add = [&](int slot, int market, const TStockIndexEntry& e, int section) {
            AddTargetEntry(list, code, slot, market, e.Type, e.Class, section, codeStart);
        };
        // Several ticked options may fit the same stock; joined by "or", they lead to a single
        // add.
        if (s1.Market == TMarketDigit::Tokyo && ((o.byte(1) && s1.Section == 11) || (o.byte(2) && s1.Section == 12) ||
                                                 (o.byte(3) && s1.Section == 17) || (o.byte(4) && s1.Loan == 1)))
            add(1, 1, s1, s1.Section);
        if (s3.Market == TMarketDigit::Nagoya &&
            ((o.byte(5) && s3.Section == 11) || (o.byte(6) && s3.Section == 12) || (o.byte(7) && s3.Loan == 1)))
            add(3, 3, s3, s3.Section);
        // May repeat a stock added by the Tokyo rule above; the duplicate test in add then drops
        // it.
        if (o.byte(8) && (s1.Group & 1))
            add(1, 1, s1, s1.Section);
        // "貸全" is byte 9, the byte the search set-up writes.
        if (o.byte(9)) {
            if (s1.Loan == 1) {
                if (s1.Market == TMarketDigit::Tokyo)
                    add(1, 1, s1, s1.Section);
                else if (s3.Market == TMarketDigit::Jasdaq)
                    add(3, 9, s3, s1.Section);
            }
            // Slot 2 is separate from slot 1, so a stock with Loan 1 on both can give two entries.
            if (s2.Loan == 1)
                add(2, s2.Market == TMarketDigit::Hercules ? 5 : 2, s2, s2.Section);
        }
    }
}

} // namespace qv::scr
