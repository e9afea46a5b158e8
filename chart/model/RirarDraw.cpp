// The engine object: construction, header fields, storing received replies.
#include "chart/model/RirarDraw.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "chart/calc/IndicatorTable.h"
#include "chart/model/TickDecodeAhead.h"
#include "core/vocabulary/ChartMode.h"
#include "core/codes/StockCodes.h"
#include "platform/text/LittleEndian.h"

namespace qv {

// The indicator table splits the modes on its own (it includes nothing of core); both agree.
static_assert([] {
    // Runs at compile time: a mode below kChartModes that the two functions judge differently
    // stops the build.
    for (int m = 0; m < kChartModes; ++m)
        if (IntradayChartMode(m) != IsIntraday(m))
            return false;
    return true;
}());

namespace {
// Shared by all engines and indexed by the indicator code itself, hence the one extra entry.
TTechDrawer g_drawers[TechCodeCount + 1] = {};
} // namespace

void SetTechDrawer(int code, TTechDrawer drawer)
{
    // A code without a table row is ignored, and the test comes before the array is indexed.
    if (FindTechRow(code))
        g_drawers[code] = drawer;
}

// Gives nullptr both for an unknown code and for a known one that has no drawer registered yet.
TTechDrawer GetTechDrawer(int code) { return FindTechRow(code) ? g_drawers[code] : nullptr; }

// Days are numbered from 1, so the per-day tables have one row more than there are days.
TRirarDraw::TRirarDraw() : SlotX_(kMaxMinuteDays + 1), MinuteVolume_(kMaxMinuteDays + 1)
{
    for (auto& row : SlotX_)
        row.fill(0);
    // kEmpty marks a minute without volume, which is different from a volume of 0.
    for (auto& row : MinuteVolume_)
        row.fill(kEmpty);
    ChartBars_.fill(TChartBar{});
    RightsOffAdjusted_ = 0;
    HomePageUrl_.clear();
    Busy_ = true;
    DrawObjectCount_ = 0;
    TickRecordCount_ = 0;
    TickCount_ = 0;
    TechCount_ = 0;
    PaneMax_.fill(kEmptyValue);
    SetChartColorScheme(0, ChartColors_);
    SetLineColorScheme(0, ChartColors_);
    SetSubPaneColorScheme(0, ChartColors_);
    BuildTickSlots();
}

TRirarDraw::~TRirarDraw() = default;

// ---- header ----
int32_t TRirarDraw::HeadI32(int at) const { return le::i32(ChartHeader_.data(), static_cast<size_t>(at)); }
// Tells whether the loaded chart answers a request for key and day. It also changes ChartDay_, so
// a call is not a pure query: asking for another day records that day as the current one.
bool TRirarDraw::HoldsChart(const QString& key, const QString& day)
{
    if (key == ChartKey_ && ChartDay_.isEmpty()) {
        // Loaded before the server's date was known: the day the data themselves carry.
        const int32_t d = HeadI32(ChartHeadAt::LatestDate);
        // The header holds the date as one number, year first. Anything outside the range is not
        // taken as a date, and ChartDay_ stays empty.
        if (d >= 19000101 && d <= 99991231)
            ChartDay_ = QString::number(d);
    }
    // An empty day on either side counts as a match, because then there is nothing to compare.
    const bool held = key == ChartKey_ && (day.isEmpty() || ChartDay_.isEmpty() || day == ChartDay_);
    // A held chart asked for without a day keeps the day it already knows.
    if (!held || !day.isEmpty())
        ChartDay_ = day;
    return held;
}

int TRirarDraw::HeadU16(int at) const { return le::u16(ChartHeader_.data(), static_cast<size_t>(at)); }
int TRirarDraw::HeadI16(int at) const { return le::i16(ChartHeader_.data(), static_cast<size_t>(at)); }
int TRirarDraw::HeaderCodeNumber() const { return le::u16(ChartHeader_.data(), ChartHeadAt::CodeNumber); }
// The byte is signed: 255 reads as -1. CalcPriceRange limits the value before it multiplies by
// powers of ten.
int TRirarDraw::HeaderVolumeExponent() const { return static_cast<int8_t>(ChartHeader_[ChartHeadAt::VolumeExponent]); }
int TRirarDraw::HeaderPrevClose() const { return le::i32(ChartHeader_.data(), ChartHeadAt::PrevClose); }
int TRirarDraw::HeaderPrevVolume() const { return le::i32(ChartHeader_.data(), ChartHeadAt::PrevVolume); }
int TRirarDraw::HeaderPrevVolumeExponent() const
{
    return static_cast<int8_t>(ChartHeader_[ChartHeadAt::PrevVolumeExponent]);
}
int TRirarDraw::SessionCode() const { return ChartHeader_[ChartHeadAt::SessionCode]; }
double TRirarDraw::HeaderVwap() const
{
    // The header stores this as a 6-byte Real48; a result that is not finite is replaced by 0.
    const double v = real48ToDouble(ChartHeader_.data() + ChartHeadAt::Vwap);
    return std::isfinite(v) ? v : 0.0;
}
int TRirarDraw::HeaderVolumeStep() const { return le::u16(ChartHeader_.data(), ChartHeadAt::VolumeStep); }
int TRirarDraw::MarketByte() const { return ChartHeader_[ChartHeadAt::Market]; }
int TRirarDraw::RawMarketKind() const { return ChartHeader_[ChartHeadAt::MarketKind]; }
// Limited by ClampMarketKind, while RawMarketKind gives the byte as received.
int TRirarDraw::MarketKind() const { return ClampMarketKind(ChartHeader_[ChartHeadAt::MarketKind]); }
int TRirarDraw::WrapBits() const { return ChartHeader_[ChartHeadAt::WrapBits]; }
int TRirarDraw::PriceDecimals() const { return std::min<int>(ChartHeader_[ChartHeadAt::PriceDecimals], 4); }
int TRirarDraw::MarketFlags() const { return ChartHeader_[ChartHeadAt::MarketFlags]; }
int TRirarDraw::DisplayDecimals() const { return std::min<int>(ChartHeader_[ChartHeadAt::DisplayDecimals], 4); }

// Worked out from the header now held, so storeTicks has to call it before SetHeader if it wants
// the kind of the earlier reply.
int TRirarDraw::CodeSessionKind() const
{
    const int code = HeaderCodeNumber();
    return GetSessionKind(code, GetEffectiveMarket(code, static_cast<uint8_t>(MarketByte()), 0, MarketFlags()));
}

// Reads kChartHeadSize bytes from p500, which must hold at least that many. The header getters
// read this buffer directly and change with it at once.
void TRirarDraw::SetHeader(const uint8_t* p500) { std::copy(p500, p500 + kChartHeadSize, ChartHeader_.begin()); }

// Returns a reference to the member itself, so the caller can both read and set the switch through
// it.
bool& TRirarDraw::switchField(TSwitch s)
{
    switch (s) {
    case TSwitch::HighLowLines:
        return ShowHighLowLines_;
    case TSwitch::PrevCloseLine:
        return ShowPrevCloseLine_;
    case TSwitch::TickVwap:
        return ShowTickVwap_;
    case TSwitch::MinuteVwap:
        return ShowMinuteVwap;
    case TSwitch::HighLowValues:
        return ShowHighLowValues_;
    case TSwitch::LatestValues:
        return ShowLatestValues_;
    case TSwitch::CumulativeVolume:
        return ShowCumulativeVolume_;
    case TSwitch::Hatching:
        return Hatching_;
    // Leaves the switch for the return below, which also gives a value outside the enumeration a
    // valid reference.
    case TSwitch::GdCrossAltPosition:
        break;
    }
    return GdCrossAltPosition_;
}

// ---- one call for what changed ----
int TRirarDraw::Prepare(const TChartChange& c)
{
    int result = 1;
    if (c.Rules && c.Carry) {
        result = TakeDayRecords(*c.Rules, c.Intake, *c.Carry);
        // Stops before the mode, view and counts are touched.
        if (result == 0)
            return 0;
        if (c.ShowAllRecords)
            TickCount_ = DayCount_;
    }
    if (c.TickList)
        BuildTickList(c.Pump);
    if (c.Mode)
        ChartMode_ = *c.Mode;
    if (c.Interval)
        IntervalKind_ = *c.Interval;
    // The reset comes before the view and count fields below, so one change can clear the old
    // chart and give the new values together.
    if (c.NewRequest) {
        ViewStart_ = 0;
        NightCounter_ = 0;
        DayCount_ = 0;
        MinuteDayCount_ = 0;
        BarCount_ = 0;
    }
    if (c.ClearMeasures)
        MeasureCount_ = 0;
    if (c.ViewStart)
        ViewStart_ = *c.ViewStart;
    if (c.ViewCount)
        ViewCount_ = *c.ViewCount;
    if (c.MinuteDays) {
        // Shows no more days than are held. The scan keeps the highest day that has data, so a gap
        // does not end it: with days 1 and 3 filled and 5 requested, 3 are shown. With 300 bars
        // per day and 120 filled in day 1, TickCount_ is 2 * 300 + 120 = 720.
        if (c.HeldMinuteDays) {
            int held = 0;
            for (int d = 1; d <= kMaxMinuteDays; ++d)
                if (!MinuteDays_[d].isEmpty())
                    held = d;
            MinuteDayCount_ = std::min(*c.MinuteDays, std::max(held, 1));
            TickCount_ = (MinuteDayCount_ - 1) * BarsPerDay_ + MinuteDays_[1].FilledCount;
        } else {
            MinuteDayCount_ = *c.MinuteDays;
        }
    }
    if (c.DayRecords)
        DayCount_ = *c.DayRecords;
    // Uses DayCount_, so it has to follow the DayRecords step. In a view that has been moved from
    // the start, ZoomKeepsBars keeps the number of bars in view instead.
    if (c.PeriodBars) {
        TickCount_ = std::min(DayCount_, *c.PeriodBars);
        if (c.ZoomKeepsBars && ViewStart_ > 0)
            TickCount_ = ViewCount_;
    }
    // An explicit number of shown bars overrides the counts worked out above.
    if (c.ShownBars)
        TickCount_ = *c.ShownBars;
    // A failed layout does not end the call: the ranges and indicators below still run, and the
    // failure shows in the return value.
    bool laidOut = true;
    if (c.LayoutWidth) {
        SetBarInterval();
        LayoutSlots(*c.LayoutWidth);
        laidOut = PrepareBars();
    }
    if (c.TickVolumes)
        CalcTickVolumes();
    switch (c.PriceRange) {
    case TChartChange::TRange::Keep:
        break;
    case TChartChange::TRange::Always:
        CalcPriceRange();
        break;
    case TChartChange::TRange::DailyOnly:
        if (IsDailyType(ChartMode_))
            CalcPriceRange();
        break;
    // PrepareBars may have run just above, so BarCount_ is tested after the layout.
    case TChartChange::TRange::TwoBars:
        if (BarCount_ >= 2)
            CalcPriceRange();
        break;
    }
    if (c.Indicators)
        c.Indicators(TechList_, TechCount_);
    return laidOut ? result : 0;
}

// ---- received replies ----
bool TRirarDraw::StoreReply(const TParsedReply& r)
{
    switch (ChartTableOf(ReplyTableOf(r.ReceiveMode))) {
    case TChartTable::Ticks:
        storeTicks(r);
        return true;
    case TChartTable::Minutes:
        storeMinuteDays(r);
        return true;
    case TChartTable::Bars:
        // The newer records of a loaded chart bring no bars of their own.
        storeDayBars(r, IsBarsMode(r.ReceiveMode));
        return true;
    case TChartTable::None:
        return false;
    }
    return false;
}

// The caller owns the decoder. storeTicks recognises it in r.Ahead by its type and takes over its
// columns if they fit the finished reply.
std::unique_ptr<TReplyAhead> TRirarDraw::MakeReplyAhead(TRecvMode mode, bool fromFirst) const
{
    // An update's ticks are added to the held ones, which the store decodes in place.
    if (!IsTickMode(mode) || !fromFirst)
        return nullptr;
    return std::make_unique<TTickDecodeAhead>(RangeIndexChart_);
}

bool TRirarDraw::StoreTickReply(const QByteArray& payload)
{
    TParsedReply r;
    // The store runs after a successful parse and not otherwise, so a payload that fails to parse
    // leaves the engine as it was.
    return ParseChartPayload(TRecvMode::QuoteTicks, payload, r) == StOk && StoreReply(r);
}

bool TRirarDraw::StoreMinuteReply(const QByteArray& payload, int days)
{
    TParsedReply r;
    // A single day is parsed as an update, more days as a full set of minute bars.
    const TRecvMode mode = days == 1 ? TRecvMode::MinuteUpdate : TRecvMode::MinuteBars;
    return ParseChartPayload(mode, payload, r) == StOk && StoreReply(r);
}

bool TRirarDraw::StoreDayReply(const QByteArray& payload, bool withBars)
{
    TParsedReply r;
    const TRecvMode mode = withBars ? TRecvMode::DayBars : TRecvMode::LatestBars;
    return ParseChartPayload(mode, payload, r) == StOk && StoreReply(r);
}

// Replaces the header, then appends the received ticks to the held ones and brings the time and
// volume columns up to date. When the limit is exceeded, the oldest ticks give way.
void TRirarDraw::storeTicks(const TParsedReply& r)
{
    const auto* p = reinterpret_cast<const uint8_t*>(r.Payload.constData());
    // The old session code has to be read before SetHeader overwrites it. 0 means that there is
    // nothing to compare.
    int old = 0;
    if (!SkipSessionTest) {
        const int sk = CodeSessionKind();
        if (sk == 3 || sk == 8)
            old = SessionCode();
    }
    SetHeader(p);
    if (old != 0 && SessionCode() != old) {
        // The session changed between requests: the held ticks belong to the other one.
        ChartKey_.clear();
        return;
    }
    const int n = std::clamp(r.Count, 0, kMaxTicks);
    const uint8_t* rec = p + kChartHeadSize;
    int c = std::clamp(TickRecordCount_, 0, kMaxTicks);
    if (n >= kMaxTicks) {
        c = 0;
    } else if (c + n > kMaxTicks) {
        // With room for 10, 8 ticks held and 5 received, 3 are dropped: records 4 to 8 move to 1
        // to 5, and the new ones fill 6 to 10.
        const int drop = c + n - kMaxTicks;
        std::move(TickRecords_.data() + 1 + drop, TickRecords_.data() + 1 + c, TickRecords_.data() + 1);
        c -= drop;
    }
    const int kept = c;
    const int total = c + n;
    TickRecordCount_ = total;
    TickCount_ = total;
    const auto firstVolume = [&] {
        // A full set of ticks counts its first volume from the first tick itself.
        const int32_t cum = TickRecords_[1].CumVolume;
        int64_t base = cum == kEmpty ? 0 : cum;
        TickVolume_[1] = TickVolumeStep(cum, base);
    };
    // The columns decoded ahead are used when no old tick is kept and the count, index setting and
    // wrap bits agree. Otherwise the records are decoded again from the payload below.
    auto* ahead = dynamic_cast<TTickDecodeAhead*>(r.Ahead);
    if (kept == 0 && ahead && ahead->Covers(n, RangeIndexChart_, static_cast<uint8_t>(WrapBits()))) {
        // Decoded while the reply arrived, columns filled from the first tick as below.
        ahead->SwapInto(TickRecords_, TickTime_, TickVolume_);
        if (total >= kMaxTicks)
            firstVolume();
        calcMinuteVolumes();
        return;
    }
    // One pass over the held ticks: the new ones are decoded into place, and the time and volume
    // columns are filled as FillTimeColumns and CalcTickVolumes fill them.
    TTickColumnFill fill;
    fill.RangeIndex = RangeIndexChart_;
    fill.Flags = RangeIndexChart_ ? 0 : static_cast<uint8_t>(WrapBits());
    // The held ticks go through the same fill that is then handed to DecodeTickRecords, so the new
    // ones continue from the last held tick.
    for (int i = 1; i <= kept; ++i)
        fill.Take(TickRecords_[i], TickTime_[i], TickVolume_[i]);
    DecodeTickRecords(rec, kept + 1, total, TickRecords_.data(), TickTime_.data(), TickVolume_.data(), fill);
    if (total >= kMaxTicks)
        firstVolume();
    calcMinuteVolumes();
}

// The payload is the header, then one block per day, newest first, then the executions. q moves by
// the counts in r, so these must describe the payload, and days must not exceed kMaxMinuteDays.
void TRirarDraw::storeMinuteDays(const TParsedReply& r)
{
    const auto* p = reinterpret_cast<const uint8_t*>(r.Payload.constData());
    const int days = r.MinuteDays;
    const int S = r.SlotsPerDay;
    const int k = ClampMarketKind(p[ChartHeadAt::MarketKind]);
    const int64_t dayBytes = MinuteDayBytes(S);
    SetHeader(p);
    const uint8_t* q = p + kChartHeadSize;
    int held = 0;
    for (int d = 1; d <= days; ++d, q += dayBytes) {
        TMinuteDay& day = MinuteDays_[d];
        // Emptied first, so values left from an earlier chart cannot remain in slots beyond S.
        day = TMinuteDay{};
        TMinuteDay::fromBytes(q, day, S);
        // Keeps the slot totals below within one day.
        day.FilledCount = std::min<uint16_t>(day.FilledCount, static_cast<uint16_t>(S));
        if (day.Date == kEmpty || day.Date == 0) {
            // An empty day is emptied once here, not by every paint.
            day.Date = 0;
            for (auto& b : day.Bars)
                b = TMinuteBar{};
            day.RefPrice = kEmpty;
        }
        if (!day.isEmpty())
            held = d;
    }
    // Days that this reply does not bring are emptied, or they would still show the chart before
    // it.
    for (int d = days + 1; d <= kMaxMinuteDays; ++d)
        MinuteDays_[d] = TMinuteDay{};
    BarsPerDay_ = S;
    SlotTotal_ = S * kMaxMinuteDays;
    // A one-day reply counts as a day even when it is empty; a longer one without data gives 0.
    MinuteDayCount_ = std::max(held, days == 1 ? 1 : 0);
    MakeMinuteTimeTable(MinuteSlotLabels_, S, k);
    const int filled = MinuteDays_[1].FilledCount;
    // The position of the last filled slot when the full number of days is laid out, with day 1 at
    // the end.
    MinuteLastSlot_ = (kMaxMinuteDays - 1) * S + filled;
    TickCount_ = MinuteDayCount_ >= 1 ? (MinuteDayCount_ - 1) * S + filled : 0;
    // Needs the new header, BarsPerDay_ and day records, because the minute volumes depend on
    // them.
    CalcTickVolumes();
    StoreExecutions(q, r.ExecutionCount);
}

// The payload is header, counts, day records, margin records, executions. Without bars the held
// bars and margins stay, but q still moves past those sections to reach the executions.
void TRirarDraw::storeDayBars(const TParsedReply& r, bool withBars)
{
    const auto* p = reinterpret_cast<const uint8_t*>(r.Payload.constData());
    const uint8_t* c = p + kChartHeadSize;
    const int dayN = r.DayBarCount;
    SetHeader(p);
    DayReplyBytes_ = {c[ChartCountsAt::Bytes], c[ChartCountsAt::Bytes + 1], c[ChartCountsAt::Bytes + 2]};
    const uint8_t* q = c + kChartCountsSize;
    if (withBars) {
        // The records are the raw half followed by the rights-off adjusted half.
        const int stored = std::min(dayN, kMaxDayBars);
        for (int j = 1; j <= stored; ++j)
            DayBars_[j] = TDayBar::fromBytes(q + static_cast<size_t>(j - 1) * kDayBarRecSize);
        for (int j = stored + 1; j <= kMaxDayBars; ++j)
            DayBars_[j] = TDayBar{};
        // A reply of at most one half brings no adjusted bars. Copying the raw ones lets
        // CalcPriceRange read the second half in either case.
        if (dayN <= kDayBarHalf)
            for (int j = 1; j <= kDayBarHalf; ++j)
                DayBars_[kDayBarHalf + j] = DayBars_[j];
        int n = 0;
        // Counts the leading bars that carry a date and stops at the first that does not, so later
        // records are not counted.
        while (n < std::min(stored, kDayBarHalf) && DayBars_[n + 1].Date != 0 && DayBars_[n + 1].Date != kEmpty)
            ++n;
        DayCount_ = n;
        TickCount_ = n;
    }
    // Moves by the number received, not the number stored, because the next section begins after
    // the last received record.
    q += static_cast<size_t>(dayN) * kDayBarRecSize;
    if (withBars) {
        MarginCount_ = std::min(r.MarginCount, kMaxMargins);
        for (int j = 1; j <= MarginCount_; ++j)
            MarginBalances_[j] = TMarginBalance::fromBytes(q + static_cast<size_t>(j - 1) * kMarginRecSize);
    }
    q += static_cast<size_t>(r.MarginCount) * kMarginRecSize;
    StoreExecutions(q, r.ExecutionCount);
}

// Appends m executions to the tick list and drops the oldest when it would overflow. With room for
// 10, 8 held and 4 received, 2 are dropped and the list is full.
void TRirarDraw::StoreExecutions(const uint8_t* p, int m)
{
    // Engines of the separate chart windows keep no tick list.
    if (m <= 0 || !HasTickList)
        return;
    int c = std::clamp(TickListCount_, 0, kMaxTickList);
    int first = 0;
    if (m >= kMaxTickList) {
        c = 0;
        first = m - kMaxTickList; // keep the newest
    } else if (c + m > kMaxTickList) {
        const int drop = c + m - kMaxTickList;
        std::move(TickList_.data() + 1 + drop, TickList_.data() + 1 + c, TickList_.data() + 1);
        c -= drop;
    }
    for (int i = first; i < m; ++i)
        TickList_[++c] = TTickListEntry::fromBytes(p + static_cast<size_t>(i) * kExecutionRecSize);
    TickListCount_ = c;
    // Comes after the list has been shifted and extended, and takes the new count.
    FillTimeColumns(true, static_cast<uint8_t>(WrapBits()), c);
}

// ---- volumes per tick and per minute ----
void TRirarDraw::CalcTickVolumes()
{
    // Held ticks get their volumes in other chart modes too, so they are ready when the mode
    // changes.
    if (ChartMode_ == TChartMode::Tick || TickRecordCount_ > 0) {
        const int n = std::clamp(TickRecordCount_, 0, kMaxTicks);
        int64_t base = 0;
        // A full set may have lost its earlier ticks. Starting from the first tick's own
        // cumulative volume keeps what was traded before it out of its volume.
        if (n >= kMaxTicks) {
            const int32_t v = TickRecords_[1].CumVolume;
            base = v == kEmpty ? 0 : v;
        }
        for (int i = 1; i <= n; ++i)
            TickVolume_[i] = TickVolumeStep(TickRecords_[i].CumVolume, base);
    }
    calcMinuteVolumes();
}

// Turns the cumulative volume of each minute into the volume of that minute, starting from 0 in
// every day.
void TRirarDraw::calcMinuteVolumes()
{
    const int k = MarketKind();
    // The slot after which the cumulative volume begins again at 0, depending on the market kind.
    const int reset = (k == 3 || k == 7 || k == 9 || k == 10) ? MinuteSlotsPerDay(2) : MinuteSlotsPerDay(11);
    const int bpd = std::clamp(BarsPerDay_, 0, kMinutesPerDayMax);
    for (int d = kMaxMinuteDays; d >= 1; --d) {
        int64_t base = 0;
        auto& vol = MinuteVolume_[static_cast<size_t>(d)];
        const TMinuteDay& day = MinuteDays_[d];
        for (int m = 1; m <= bpd; ++m) {
            const int32_t cum = day.Bars[static_cast<size_t>(m)].CumVolume;
            // base is left alone, so the next filled minute takes the whole difference: 100,
            // empty, 130 gives 100, empty, 30.
            if (cum == kEmpty) {
                vol[static_cast<size_t>(m)] = kEmpty;
                continue;
            }
            const int64_t diff = static_cast<int64_t>(cum) - base;
            // The difference is taken in 64 bits and limited before it is narrowed, so it cannot
            // wrap around.
            vol[static_cast<size_t>(m)] = static_cast<int32_t>(std::clamp<int64_t>(diff, INT32_MIN + 1, INT32_MAX - 1));
            // If 100 and 250 are followed by 40, and 250 is in the reset slot, the volumes are
            // 100, 150 and 40 instead of -210 for the last.
            base = (m == reset) ? 0 : cum;
        }
    }
}

// ---- colours ----
int TRirarDraw::NextAutoColor()
{
    // Runs through 1 to 6 and back to 1; an index outside that range also ends up at 1.
    AutoColorIndex_ = AutoColorIndex_ + 1;
    if (AutoColorIndex_ >= 7 || AutoColorIndex_ < 1)
        AutoColorIndex_ = 1;
    return AutoColorIndex_;
}

int TRirarDraw::PrevAutoColor()
{
    // The reverse of NextAutoColor: 1 is followed by 6, and an index outside the range becomes 6.
    AutoColorIndex_ = AutoColorIndex_ - 1;
    if (AutoColorIndex_ <= 0 || AutoColorIndex_ > 6)
        AutoColorIndex_ = 6;
    return AutoColorIndex_;
}

// Picks the range prepared by CalcPriceRange: 1 for quotes plus 2 for the previous close line, so
// both together give 3. A second series has slot 4 to itself and takes precedence.
int TRirarDraw::PriceRangeSlot(int chartMode) const
{
    if (HasSecondSeries)
        return 4;
    if (chartMode == TChartMode::Tick)
        return (ShowQuotes_ != 0 ? 1 : 0) + (ShowPrevCloseLine_ ? 2 : 0);
    return 0;
}

// ---- pane scale ----
void PaneRect(int paneKind, int clientHeight, int& top, int& bottom, int& height)
{
    // The lowest pane takes the rows left over by the division, so the panes fill the height
    // without a gap. A client height of 101 gives L = 100, T = 33 and M = 34: kind 1 covers rows 1
    // to 66, kind 2 rows 67 to 100.
    const int L = clientHeight - 1;
    const int T = L / 3, F = L / 2, R = L % 2, M = T + (L % 3);
    switch (paneKind) {
    case 1:
        top = 1;
        bottom = 2 * T;
        height = 2 * T;
        break;
    case 2:
        top = 2 * T + 1;
        bottom = L;
        height = M;
        break;
    case 3:
        top = 1;
        bottom = F;
        height = F;
        break;
    case 4:
        top = F + 1;
        bottom = L;
        height = F + R;
        break;
    case 5:
        top = 1;
        bottom = T;
        height = T;
        break;
    case 6:
        top = T + 1;
        bottom = 2 * T;
        height = T;
        break;
    case 7:
        top = T + 1;
        bottom = L;
        height = T + M;
        break;
    // Any other kind gets the full height, since 2 * F + R is L again.
    default:
        top = 1;
        bottom = 2 * F + R;
        height = 2 * F + R;
        break;
    }
}

void TRirarDraw::PaneGeometry(int paneKind, int clientHeight, int& top, int& bottom, int& height) const
{
    PaneRect(paneKind, clientHeight, top, bottom, height);
}

// Unknown kinds share entry 8, in line with the full-height default of PaneRect.
static int paneIndex(int p) { return (p >= 1 && p <= kPaneKinds) ? p : 8; }

void TRirarDraw::SetPaneScale()
{
    const int p = paneIndex(CurrentPane_);
    // Set before the early return, so a pane without a usable range has a scale of 1 and keeps its
    // earlier limits.
    PanePixelsPerUnit_[p] = 1.0;
    if (CurrentMax_ == CurrentMin_ || !std::isfinite(CurrentMax_) || !std::isfinite(CurrentMin_))
        return;
    // The height is a divisor below.
    if (PaneHeight_[p] < 1)
        PaneHeight_[p] = 1;
    PanePixelsPerUnit_[p] = PaneHeight_[p] / (CurrentMax_ - CurrentMin_);
    PaneMax_[p] = CurrentMax_;
    PaneMin_[p] = CurrentMin_;
    const int grid = GridStep(CurrentMin_, CurrentMax_);
    int s = std::max(1, RoundI((CurrentMax_ - CurrentMin_) / PaneHeight_[p]));
    // Raises the step to the next divisor of the grid, so that labels meet the grid lines. A range
    // of 300 on 100 pixels gives a step of 3 and a grid of 50; 3 and 4 do not divide 50, so the
    // step becomes 5. The loop ends at grid at the latest.
    if (s < grid)
        while (grid % s != 0)
            ++s;
    PaneLabelStep_[p] = s;
}


// The table runs from large to small and the first threshold below the range decides: 150 is above
// 100 and gives 20. A range of exactly 10 is not above the last threshold and gives 1.
int GridStep(double min, double max)
{
    static const double thresholds[][2] = {
        {2e9, 500000000}, {1e9, 200000000}, {5e8, 100000000}, {2e8, 50000000}, {1e8, 20000000}, {5e7, 10000000},
        {2e7, 5000000},   {1e7, 2000000},   {5e6, 1000000},   {2e6, 500000},   {1e6, 200000},   {5e5, 100000},
        {2e5, 50000},     {1e5, 20000},     {5e4, 10000},     {2e4, 5000},     {1e4, 2000},     {5e3, 1000},
        {2e3, 500},       {1e3, 200},       {500, 100},       {200, 50},       {100, 20},       {50, 10},
        {20, 5},          {10, 2},
    };
    const double r = max - min;
    for (const auto& t : thresholds)
        if (r > t[0])
            return static_cast<int>(t[1]);
    return 1;
}

// Widens both ends by percent of the range, then makes sure that zero lies inside: 40 and -10 with
// 10 percent become 45 and -15, while 0.5 and 0 end as 1.1 and -1.1.
void WidenZeroRange(double& max, double& min, double percent)
{
    const double a = (max - min) * percent / 100.0;
    max += a;
    min -= a;
    if (max < 1)
        max = 1.1;
    if (min > -1)
        min = -1.1;
}

// Puts zero in the middle: 30 and -50 become 50 and -50.
void SymmetricRange(double& max, double& min)
{
    const double m = std::max(std::fabs(max), std::fabs(min));
    max = m;
    min = -m;
}

// Insertion sort in ascending order, with first and last both included. The time grows with the
// square of the count, so it suits short runs; an empty or one-element run is left unchanged.
void SortDoubles(int first, int last, double* values)
{
    for (int i = first + 1; i <= last; ++i) {
        const double v = values[i];
        int j = i - 1;
        while (j >= first && values[j] > v) {
            values[j + 1] = values[j];
            --j;
        }
        values[j + 1] = v;
    }
}

// Converts between pixels and hundred-thousandths of the image width, a form that does not depend
// on the window size. At a width of 800, 25000 is pixel 200, and back again. kEmpty passes through
// unchanged.
int TRirarDraw::ConvertRelativeX(int value, bool toPixels) const
{
    if (value == kEmpty)
        return value;
    const double w = ChartImageWidth_;
    if (toPixels)
        return RoundI(w * value / 100000.0);
    // Without a width there is nothing to divide by, so the result is 0.
    return w > 0 ? RoundI(value / w * 100000.0) : 0;
}

// The same conversion as ConvertRelativeX, measured against the image height.
int TRirarDraw::ConvertRelativeY(int value, bool toPixels) const
{
    if (value == kEmpty)
        return value;
    const double h = ChartImageHeight_;
    if (toPixels)
        return RoundI(h * value / 100000.0);
    return h > 0 ? RoundI(value / h * 100000.0) : 0;
}

} // namespace qv
