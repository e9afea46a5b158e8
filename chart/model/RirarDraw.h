#pragma once
// TRirarDraw: the chart engine. One object holds everything one chart needs (received
// ticks, minute days and day bars, the unified bar array, pane layout, scales, the
// registered indicators, drawing objects and data-window series) in fixed-capacity
// arrays, and draws into three canvases that its owner hands it.
//
// The headless part (records, time slots, bar preparation, ranges, data-window store)
// is defined in chart/model; the drawing part (PaintChart, scales on the images,
// legends, plotters, drawers of codes 1 and 2) in chart/paint, which links the canvas.
//
// Name mapping for the chart screens' wording: PeriodChoice = IntervalKind (tick and
// minute modes), ShowStart/ShowExtent = ViewStart/ViewCount, RightsAdjusted =
// RightsOffAdjusted, RightMarginChoice = RightMarginKind, TimeAxisImage = TimeImage,
// ChartReplyHeader = ChartHeader, TickTimes = TickTime, TickVolumes = TickVolume,
// ZoomRedraw = Busy, MinutesPerDay = MinuteSlotsPerDay (core/protocol/ChartReplyLayout.h), RequestKey = ChartKey.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

#include <QByteArray>
#include <QString>

#include "chart/calc/QVCalc.h"
#include "chart/model/ChartRecords.h"
#include "core/vocabulary/ChartMode.h"
#include "core/vocabulary/InternalTime.h"
#include "chart/model/DayIntake.h"
#include "platform/canvas/Rect.h"
#include "core/protocol/QVSockProtocol.h"

namespace qv {

class TCanvas;       // platform/canvas
class TEngineState;  // chart/model/EngineState.h
struct TCursorIndex; // the cursor's lookup tables (chart/paint/UserObjects.cpp)

class TRirarDraw;

// A common-scale pair (min, max) shared by the entries of one code within one paint.
struct TCommonPair {
    double Min = kEmptyValue;
    double Max = -kEmptyValue;
};

// Arguments of one drawer call of the technical dispatch.
struct TTechCall {
    int Pane = 1;
    int ScaleFlag = 0;
    int StoredCode = 0;          // code as stored in the entry
    int Code = 0;                // effective code (intraday codes above 19 shifted by one)
    std::array<int32_t, 6> P{};  // parameters [1..5]
    std::array<int32_t, 6> C{};  // resolved line numbers [1..5]
    TCommonPair* Pair = nullptr; // common-scale pair of the code, when it has one
    int PrePass = 0;             // 1: fold the series range into Pair, draw nothing
    int SecondCount = 0;         // code 55: bars of the second series
};

// A drawer of one technical code. It may throw; PaintChart catches per entry.
using TTechDrawer = void (*)(TRirarDraw& engine, const TTechCall& call);

// The dispatch table of codes 1..55 (program-wide). Drawers of codes 1 and 2 are
// installed by the paint library; the indicator library installs its own.
void SetTechDrawer(int code, TTechDrawer drawer);
TTechDrawer GetTechDrawer(int code);

// "HH:MM" labels of the minute slots of a trading day, per market kind.
// Entry 1 = first slot; hours past midnight run on as 24..29.
struct TMinuteSlotLabels {
    std::array<std::array<char, 6>, kMinutesPerDayMax + 1> Text{};
    int Count = 0;
    QString label(int slot) const;
};
// Fills labels 1..n for market kind k; n <= 0 leaves the table unchanged.
void MakeMinuteTimeTable(TMinuteSlotLabels& table, int n, int k);

// Session tables by market kind (a kind above 13 uses kind 0's row; the minute slots per day
// are MinuteSlotsPerDay of core/protocol/ChartReplyLayout.h).
// Bars a day of interval index 0 (1 minute) to 5; an index outside 1-5 counts as 0.
int IntervalBarsPerDay(int marketKind, int intervalIndex);
extern const int RightMarginTable[5];
// The wrap of wire times past midnight and the hour of an internal time are
// core/vocabulary/InternalTime.h's.
QString FormatInternalTime(int t, bool withSeconds);
static_assert(kNoInternalTime == kEmpty);
// A tick's own volume from its cumulative volume and the last one seen; an empty field stays
// empty and leaves the base as it was.
inline int32_t TickVolumeStep(int32_t cum, int64_t& base)
{
    if (cum == kEmpty)
        return kEmpty;
    const int64_t diff = static_cast<int64_t>(cum) - base;
    base = cum;
    return static_cast<int32_t>(std::clamp<int64_t>(diff, INT32_MIN + 1, INT32_MAX - 1));
}
// The time and volume columns of ticks taken in order from the first.
struct TTickColumnFill {
    bool RangeIndex = false; // the wrap past midnight is found from the times themselves
    uint8_t Flags = 0;       // wrap bits; bit 0 is the ticks'
    int Prev = -1;
    int64_t Base = 0;
    void Take(const TTickRecord& t, int32_t& time, int32_t& volume)
    {
        constexpr uint8_t mask = 1;
        if (RangeIndex && t.Time != 65535) {
            if (Prev >= 0 && t.Time < Prev)
                Flags |= mask;
            Prev = t.Time;
        }
        time = WrappedTimeToInternal(t.Time, Flags, mask);
        volume = TickVolumeStep(t.CumVolume, Base);
    }
};
// Ticks first..last from their wire records (rec: tick first's) into the arrays indexed by tick
// number, with each tick's time and volume as Take gives them in order. Every byte read lies in
// the records of first..last.
void DecodeTickRecords(const uint8_t* rec, int first, int last, TTickRecord* records, int32_t* time, int32_t* volume,
                       TTickColumnFill& fill);
int GridStep(double min, double max);
void WidenZeroRange(double& max, double& min, double percent);
void SymmetricRange(double& max, double& min);
void SortDoubles(int first, int last, double* values);
// Four-character HHMM key of the last bar of a phase; empty when there is none.
QString SessionCloseKey(int phase, int marketKind, int barInterval);
// Delphi Round: to nearest, ties to even; non-finite values give 0. Inline: every plotted
// value passes through it.
inline int32_t RoundI(double v)
{
    if (!std::isfinite(v))
        return 0;
    const double r = NearestEven(v);
    if (r >= 2147483647.0)
        return 2147483647;
    if (r <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(r);
}
int64_t RoundI64(double v);

// Colour scheme tables.
struct TChartColors {
    std::array<int32_t, 60> C{};
    int32_t& operator[](int i) { return C[static_cast<size_t>(i)]; }
    int32_t operator[](int i) const { return C[static_cast<size_t>(i)]; }
};
void SetChartColorScheme(uint8_t scheme, TChartColors& colours);
void SetLineColorScheme(int scheme, TChartColors& colours);
void SetSubPaneColorScheme(int scheme, TChartColors& colours);
// Device colour of a line number; throws std::out_of_range where there is none.
int32_t GetLineColor(uint8_t scheme, int lineNumber);
bool IsPriceScaleCode(int code);

// What changed since a chart was last made ready to paint: a reply, the interval, the range shown
// or the indicator set. TRirarDraw::Prepare takes it in one call and runs the steps of the parts
// given in this order; parts left unset stay as they are.
struct TChartChange {
    // 1. A reply's day records (modes 114, 186-188) through these rules; none left ends the call.
    const TDayIntakeRules* Rules = nullptr;
    TDayIntake Intake;
    TDayIntakeCarry* Carry = nullptr;
    bool ShowAllRecords = false; // the chart shows every record taken (until its period says otherwise)
    // 2. The tick list from the tick records; Pump runs every 100 records.
    bool TickList = false;
    std::function<void()> Pump;
    // 3. A new request: mode and interval; the range, the night counter and the held counts start anew.
    bool NewRequest = false;
    // 4. The chart mode and the interval.
    std::optional<int> Mode, Interval;
    // 5. The range shown (ViewStart, ViewCount); ClearMeasures drops the measure lines with it.
    std::optional<int> ViewStart, ViewCount;
    bool ClearMeasures = false;
    // 6. The period: minute days shown; HeldMinuteDays holds them to the days held and counts the
    // bars shown from them. Day charts: the held records (DayRecords), the period's bars
    // (PeriodBars, at most the records; a zoomed range keeps its own count where ZoomKeepsBars),
    // or the bars shown as they stand (ShownBars).
    std::optional<int> MinuteDays, DayRecords, PeriodBars, ShownBars;
    bool HeldMinuteDays = false;
    bool ZoomKeepsBars = false;
    // 6b. The bars laid out on a chart this wide (the interval's slots, then the bar array).
    std::optional<int> LayoutWidth;
    // 7. The volumes of each tick and minute from the records.
    bool TickVolumes = false;
    // 8. The price range: never, always, on day/week/month charts only, or with two bars or more.
    enum class TRange { Keep, Always, DailyOnly, TwoBars } PriceRange = TRange::Keep;
    // 9. The indicator set: fills the engine's list and count.
    using TIndicatorFill = std::function<void(TArray1<TTechEntry, kMaxTech>&, int32_t&)>;
    TIndicatorFill Indicators;

    // ---- the named recipes; a caller picks one (or a few) and adds only what is its own ----
    // A bar reply: its day records through these rules.
    TChartChange& BarReply(const TDayIntakeRules& rules, const TDayIntake& intake, TDayIntakeCarry& carry)
    {
        Rules = &rules;
        Intake = intake;
        Carry = &carry;
        return *this;
    }
    // A tick reply: the tick list first.
    TChartChange& TickReply(std::function<void()> pump)
    {
        TickList = true;
        Pump = std::move(pump);
        return *this;
    }
    // A reply shown: the volumes, the price range and this indicator set.
    TChartChange& ReplyShown(TIndicatorFill set)
    {
        TickVolumes = true;
        PriceRange = TRange::Always;
        return IndicatorSet(std::move(set));
    }
    // A new request of this mode and interval.
    TChartChange& NewRequestFor(int chartMode, int interval)
    {
        NewRequest = true;
        Mode = chartMode;
        Interval = interval;
        return *this;
    }
    // A kind change: the chart mode, a minute chart with its days.
    TChartChange& KindChange(int chartMode, std::optional<int> minuteDays)
    {
        Mode = chartMode;
        MinuteDays = minuteDays;
        return *this;
    }
    // A period change: the minute days shown (held: no more than the days held) or a day chart's
    // period bars (zoomKeepsBars: a zoomed range keeps its own count).
    TChartChange& MinutePeriod(int days, bool held)
    {
        MinuteDays = days;
        HeldMinuteDays = held;
        return *this;
    }
    TChartChange& DayPeriod(int bars, bool zoomKeepsBars)
    {
        PeriodBars = bars;
        ZoomKeepsBars = zoomKeepsBars;
        return *this;
    }
    // A slider move: the range shown (0, 0: the whole period).
    TChartChange& RangeShown(int start, int count)
    {
        ViewStart = start;
        ViewCount = count;
        return *this;
    }
    // A new indicator set.
    TChartChange& IndicatorSet(TIndicatorFill set)
    {
        Indicators = std::move(set);
        return *this;
    }
};

class TRirarDraw {
    friend class TEngineState; // chart/model/EngineState.h

public:
    TRirarDraw();
    ~TRirarDraw();
    TRirarDraw(const TRirarDraw&) = delete;
    TRirarDraw& operator=(const TRirarDraw&) = delete;

    // ---- one call for what changed (a reply, interval, range, indicator set) ----
    // Leaves the engine ready to paint. Returns the day records held after a day-record intake
    // (0: nothing left to draw, the rest not run); 0 also when the bars laid out are none; else 1.
    int Prepare(const TChartChange& change);

    // ---- what owners set; they read the state through the accessors below and write none of it ----
    // The display switches of the chart menus.
    enum class TSwitch {
        HighLowLines,
        PrevCloseLine,
        TickVwap,
        MinuteVwap,
        HighLowValues,
        LatestValues,
        CumulativeVolume,
        Hatching,
        GdCrossAltPosition
    };
    bool Switch(TSwitch s) const { return const_cast<TRirarDraw*>(this)->switchField(s); }
    void SetSwitch(TSwitch s, bool on) { switchField(s) = on; }
    void SetShowQuotes(int32_t v) { ShowQuotes_ = v; }
    // The colour schemes of the chart, its lines and its sub-panes.
    void SetChartColors(uint8_t scheme) { SetChartColorScheme(scheme, ChartColors_); }
    void SetLineColors(int scheme) { SetLineColorScheme(scheme, ChartColors_); }
    void SetSubPaneColors(int scheme) { SetSubPaneColorScheme(scheme, ChartColors_); }
    void SetChartMode(int32_t v) { ChartMode_ = v; }
    void SetIntervalKind(int32_t v) { IntervalKind_ = v; }
    void SetRightsOffAdjusted(int32_t v) { RightsOffAdjusted_ = v; }
    void SetRightMarginKind(int32_t v) { RightMarginKind_ = v; }
    void SetTimeLineVew(int32_t v) { TimeLineVew_ = v; }
    void SetMemoriLineVew(int32_t v) { MemoriLineVew_ = v; }
    void SetTrendColsCount(int32_t v) { TrendColsCount_ = v; }
    void SetCandleValueDisplay(bool v) { CandleValueDisplay_ = v; }
    void SetDrawTool(int32_t v) { DrawTool_ = v; }
    void SetBusy(bool v) { Busy_ = v; }
    void SetHasTickList(bool v) { HasTickList = v; }
    void SetRangeIndexChart(bool v) { RangeIndexChart_ = v; }
    void SetHomePageUrl(const QString& url) { HomePageUrl_ = url; }
    // The minute-slot labels: n slots of market kind k (MakeMinuteTimeTable).
    void MakeMinuteSlotLabels(int n, int k) { MakeMinuteTimeTable(MinuteSlotLabels_, n, k); }
    // The canvases the engine draws into (none: it draws nothing).
    void SetImages(TCanvas* chart, TCanvas* scale, TCanvas* time)
    {
        ChartImage_ = chart;
        ScaleImage_ = scale;
        TimeImage_ = time;
    }
    void SetRepaintRequest(std::function<void()> f) { RepaintRequest_ = std::move(f); }
    void SetMeasureLineDrawer(std::function<void(int)> f) { DrawMeasureLine = std::move(f); }
    void SetExtraDrawer(std::function<bool(const TTechCall&)> f) { ExtraDrawer_ = std::move(f); }
    void SetPostPass(std::function<void()> f) { PostPass = std::move(f); }
    // A new chart under this key: its drawings and held ticks go, and (where asked) the measures
    // and the count of bars shown.
    void StartChart(const QString& key, bool measuresGo = true, bool shownGoes = true)
    {
        DrawObjectCount_ = 0;
        ChartKey_ = key;
        if (measuresGo)
            MeasureCount_ = 0;
        TickRecordCount_ = 0;
        if (shownGoes)
            TickCount_ = 0;
    }
    // The whole period again (no zoomed range).
    void ShowWholePeriod()
    {
        ViewStart_ = 0;
        ViewCount_ = 0;
    }
    // The data held count as stale: the next request asks for a whole new set.
    void ForgetKey() { ChartKey_.clear(); }
    // Whether the data held are those of key on the trading day `day` (the server date; empty
    // while unknown), so that only newer data are asked for. Data of another day are stale as
    // another key's are: a chart left open over the change of day starts over with that day's
    // data. The caller starts a new chart when false; the day is kept for the data then loaded.
    bool HoldsChart(const QString& key, const QString& day);
    void ClearTickList() { TickListCount_ = 0; }
    void ResetNightCounter() { NightCounter_ = 0; }
    // No records held any more (a new login).
    void ForgetRecords()
    {
        TickRecordCount_ = 0;
        MinuteDayCount_ = 0;
        DayCount_ = 0;
    }
    // The measure lines and the user's drawing objects.
    void SetMeasureCount(int32_t n) { MeasureCount_ = n; }
    void SetMeasureDrag(bool measuring, bool boxShown) { MeasureDragFlags = {measuring, boxShown}; }
    void SetDrawObjectCount(int32_t n) { DrawObjectCount_ = n; }
    // A drawer of a program's own (ExtraDrawer): the pane and scale its series is drawn in, and the
    // code it draws as.
    void SelectScale(int pane, double max, double min)
    {
        CurrentMax_ = max;
        CurrentMin_ = min;
        CurrentPane_ = pane;
    }
    void SetCurrentTechCode(int32_t code) { CurrentTech_.Code = code; }
    void SetInfoSeriesCount(int32_t n) { InfoSeriesCount_ = n; }
    // Data-window series a program's own drawer writes (1..27): two exchanged, a label, or one
    // written whole from value(k) for bars 1..count (the rest empty).
    void SwapInfoSeries(int a, int b) { std::swap(InfoSeries_[size_t(a)], InfoSeries_[size_t(b)]); }
    void SetInfoSeriesLabel(int i, const QString& name, uint8_t priceScaled)
    {
        InfoSeries_[size_t(i)].Name = name;
        InfoSeries_[size_t(i)].PriceScaled = priceScaled;
    }
    template <class F>
    void WriteInfoSeries(int i, const QString& name, int32_t colour, uint8_t priceScaled, uint8_t decimalFlag,
                         int count, F&& value)
    {
        TInfoSeries& s = InfoSeries_[size_t(i)];
        s.Name = name;
        s.Color = colour;
        s.PriceScaled = priceScaled;
        s.DecimalFlag = decimalFlag;
        s.Source = nullptr; // written here, not stored from a kept series
        std::fill(s.Values.get(), s.Values.get() + kMaxChartBars + 1, kEmptyValue);
        for (int k = 1; k <= count; ++k)
            s.Values[size_t(k)] = value(k);
    }
    // The bars a cursor lookup counts (the indicator trend walks the unified bars); the caller
    // puts the counts back.
    void SetBarCounts(int32_t tickCount, int32_t tickRecordCount)
    {
        TickCount_ = tickCount;
        TickRecordCount_ = tickRecordCount;
    }

    // ---- received data (called on the main thread by the market-data client) ----
    // A chart reply as the client checked it (ParseReply): its counts name exactly the records
    // its payload holds. False (storing nothing) for a mode that is not a chart mode.
    bool StoreReply(const TParsedReply& reply);
    // Payload bytes without the frame (reply files, fixtures), checked the client's way first;
    // false when the check refuses them.
    bool StoreTickReply(const QByteArray& payload);                      // reply 110/111
    bool StoreMinuteReply(const QByteArray& payload, int days);          // 82 (1 day) / 112 (20)
    bool StoreDayReply(const QByteArray& payload, bool withBars = true); // 186-188 (114: withBars false)
    // Work the receive thread can do on a reply of this mode while it arrives (tick replies
    // asked from the first tick: the decode into arrays of the engine's shape, which only a whole
    // new set takes); null for the other modes and for updates. Main thread.
    std::unique_ptr<TReplyAhead> MakeReplyAhead(TRecvMode mode, bool fromFirst) const;
    // Execution records of the chart replies into the tick list (main chart only).
    void StoreExecutions(const uint8_t* p, int m);
    void SetHeader(const uint8_t* p500);

    // ---- header fields ----
    // Reads of the head at a ChartHeadAt offset (core/protocol/ChartReplyLayout.h).
    const uint8_t* HeadAt(int at) const { return ChartHeader_.data() + at; }
    int32_t HeadI32(int at) const;
    int HeadU16(int at) const;
    int HeadI16(int at) const;
    int HeadByte(int at) const { return ChartHeader_[static_cast<size_t>(at)]; }
    int HeaderCodeNumber() const;
    int HeaderVolumeExponent() const;     // byte 8 (signed)
    int HeaderPrevClose() const;          // byte 54
    int HeaderPrevVolume() const;         // byte 58
    int HeaderPrevVolumeExponent() const; // byte 84 (signed)
    int SessionCode() const;              // byte 76
    double HeaderVwap() const;            // byte 93, 6-byte real
    int HeaderVolumeStep() const;         // byte 125
    int MarketByte() const;               // byte 194
    int MarketKind() const;               // byte 374, above 13 counts as 0
    int RawMarketKind() const;
    int WrapBits() const;        // byte 419
    int PriceDecimals() const;   // byte 420, clamped to 0..4
    int MarketFlags() const;     // byte 422
    int DisplayDecimals() const; // byte 427, clamped to 0..4
    bool NightSession() const { return SessionCode() == 22 || SessionCode() == 23; }
    // Session kind of the charted code (0, 2, 3, 7 or 8).
    int CodeSessionKind() const;

    // ---- intake of received records (headless) ----
    // The head's six live values (open, high, low, close, volume, turnover): slot 1 the latest
    // ones, slot 2 the day session's.
    std::array<int32_t, 6> HeadLiveValues(int slot) const;
    // The head's split ratio as a factor x 100000 (100000 when it is none or unusable).
    int32_t HeadSplitFactor(bool roundNearest) const;
    // The day records after a reply of 114 or 186-188: gaps, the current period's record, the
    // split-adjusted copy (raw records 1..500, the copy 501..1000). Returns the record count.
    int TakeDayRecords(const TDayIntakeRules& rules, const TDayIntake& in, TDayIntakeCarry& carry);
    // Tick charts: the tick list (at most 15,000 newest executions) from the tick records; `pump`
    // runs every 100 records. Returns the entry count.
    int BuildTickList(const std::function<void()>& pump = {});

    // ---- time slots (headless) ----
    void BuildTickSlots();
    int FindTimeSlot(int clockSeconds) const;
    void SplitSlot(int slot, int days, int& barInDay, int& day, int intervalIndex) const;
    void SetBarInterval();
    void LayoutSlots(int clientWidth);
    // Inline: the drawers ask it for every bar.
    bool KeyInDrawRange(int key) const { return EveryKeyInDrawRange() || key < 35101; }
    // Whether KeyInDrawRange holds whatever the key (a drawer need not read the bars' keys then).
    bool EveryKeyInDrawRange() const { return ChartMode_ != TChartMode::Tick || NightSession(); }
    void FillTimeColumns(bool listFlag, uint8_t headerFlags, int count);

    // ---- bar preparation and ranges (headless) ----
    bool PrepareBars();
    bool BuildSecondSeries(std::vector<TChartBar>& buffer, int& count);
    bool PrepareSecondSeries(int& appended, int barCount);
    void CalcPriceRange();
    void CalcBarRange();
    void CalcTickVolumes();
    int PriceRangeSlot(int chartMode) const;

    // ---- scales (headless arithmetic) ----
    void SetPaneScale();
    int ValueToY(double value, double max) const
    {
        const int p = CurrentPane_ >= 1 && CurrentPane_ <= kPaneKinds ? CurrentPane_ : kPaneKinds;
        const double c = (max - value) * PanePixelsPerUnit_[size_t(p)];
        const double y = PaneReverse_[size_t(p)] ? PaneBottom_[size_t(p)] - c + 1 : PaneTop_[size_t(p)] + c - 1;
        // Coordinates stay within what the canvas can take, whatever the value.
        return std::clamp(RoundI(y), -1000000, 1000000);
    }
    void PaneGeometry(int paneKind, int clientHeight, int& top, int& bottom, int& height) const;
    int ConvertRelativeX(int value, bool toPixels) const;
    int ConvertRelativeY(int value, bool toPixels) const;

    // ---- colours ----
    int NextAutoColor();
    int PrevAutoColor();

    // ---- data-window store (headless) ----
    // owner, where given, holds values unchanged while it lives (a kept result): a repaint storing
    // the same owner's values again finds them stored and neither compares nor copies them.
    void RegisterInfoSeries(int count, int seriesNo, int color, const double* values,
                            const std::shared_ptr<const void>& owner = {});
    void DeleteInfoSeries(const QString& name);
    QString InfoSeriesLabel(int seriesNo) const;

    // ---- paint (chart/paint, needs the canvas) ----
    void PaintChart(int colorScheme);
    void ClearImages();
    void PaintPaneBackgrounds();
    void SelectChartPane(int paneKind);
    void ClipToClient(TCanvas* image);
    void DrawTimeAxis();
    void ProbeGreyColours();
    void DrawAxisLabels(int32_t colour, bool priceFormat);
    void DrawGridLabel(bool priceFormat, int64_t value, int32_t colour);
    void DrawCircle(TCanvas* image, int x, int y, bool filled, int32_t colour, int radius);
    void PlotLineSeries(const double* values, bool liftAtSplit, bool priceFormat, int colour, int scaleFlag, int first,
                        int last, double max, double min);
    // The line of a series (or, in StrokeSeriesMark, the mark of a single bar) in device colour
    // c on the pane already selected and scaled; the clip stays. A drawer plotting several runs
    // of one series in one scale selects the pane once and strokes each run.
    // Values held to lo..hi first where those are given.
    void StrokeSeries(const double* values, bool liftAtSplit, int32_t c, int first, int last, double lo = -HUGE_VAL,
                      double hi = HUGE_VAL);
    void StrokeSeriesMark(const double* values, bool liftAtSplit, int markHalfWidth, int32_t c, int first, int last);
    // The device colour a plotter draws colour number colour in.
    int32_t PlotterColour(int colour) const;
    void PlotLineSeriesMark(const double* values, bool liftAtSplit, int markHalfWidth, int colour, int scaleFlag,
                            int first, int last, double max, double min);
    void PlotHistogram(const double* values, int last, int colour, int scaleFlag, int first, double max, double min);
    void ClearPaneLegends();
    void DrawValueLegend(int groupSize, int indexInGroup, bool priceFormat, bool selectPane, int colour, int decimals,
                         double realValue, int32_t intValue);
    void DrawTextLegend(int groupSize, int indexInGroup, bool selectPane, int colour, const QString& text);
    void AllocBandBuffers();
    void FreeBandBuffers();
    void TraceBandEdge(int edge, int x, int y, int lastX);
    void HatchBand(int x, int32_t colourA, int mode, int32_t colourB);
    void RedrawUserObjects();
    void RedrawMeasureLines();
    // Drawers of codes 1 and 2 and the price-pane overlays.
    void DrawPricePane(int pane, int scaleFlag, int bodyStyle, const std::array<int32_t, 6>& colours);
    void DrawReferenceLines(int pane);
    void FirstTickWindow(int& start, int& end, int slot) const;
    void DrawQuoteLines();
    void DrawPeakLabels(const TChartBar* bars);
    void DrawCrossFrames(const double* mainLine, const double* signalLine, int count, int32_t upColour,
                         int32_t downColour);
    void DrawVolumePane(int pane, int scaleFlag, const std::array<int32_t, 6>& params, int colour1);
    void DrawCumulativeVolume(int pane, int colour2);
    void DrawPrevDayVolumeLine();
    // Line colour of the current scheme (device colour).
    int32_t LineColor(int lineNumber) const { return GetLineColor(static_cast<uint8_t>(ColorScheme), lineNumber); }
    // Price text in the header's decimals.
    QString PriceText(int64_t value, int displayDecimals) const;

    struct TBandPoint {
        int32_t x;
        int32_t y;
    };
    // The line plotters' groups of bars sharing a pixel column and the bars with a split (newest
    // last), made when a paint first strokes a series and kept for the rest of that paint.
    struct TStrokeColumns {
        uint64_t Paint = 0, Layout = 0;
        int Count = 0;
        std::vector<int> Starts, Splits;
    };
    const TStrokeColumns& strokeColumns();
    // Indicator results kept from one paint to the next while the bars they were computed from
    // stay the same (drawers::kept): a repaint with nothing changed computes no series again.
    struct TKeptResult {
        const char* Name = nullptr; // the routine's name
        const std::type_info* Type = nullptr;
        std::vector<int64_t> Key; // every number the routine was given
        std::shared_ptr<void> Value;
        uint64_t Paint = 0; // the last paint that used it
    };
    // Compares this paint's bars with those the kept results come from, once per paint, and
    // lets the results go when they differ; false outside a paint (nothing is kept then).
    bool KeptResultsValid();
    struct TDrawObjects {
        std::array<int32_t, kMaxDrawObjects + 1> X1{}, Y1{}, X2{}, Y2{}, ObjectType{}, OffsetPercent{};
    };
    // The user's drawing objects as the mouse edits them (1..kMaxDrawObjects; their count by
    // SetDrawObjectCount): object k whole, its end point, its offset, and the oldest making way
    // (objects 2.. move down one place).
    void SetDrawObject(int k, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t type, int32_t offsetPercent)
    {
        const size_t i = size_t(k);
        DrawObjects_.X1[i] = x1, DrawObjects_.Y1[i] = y1, DrawObjects_.X2[i] = x2, DrawObjects_.Y2[i] = y2;
        DrawObjects_.ObjectType[i] = type, DrawObjects_.OffsetPercent[i] = offsetPercent;
    }
    void SetDrawObjectEnd(int k, int32_t x2, int32_t y2)
    {
        DrawObjects_.X2[size_t(k)] = x2;
        DrawObjects_.Y2[size_t(k)] = y2;
    }
    void SetDrawObjectOffset(int k, int32_t percent) { DrawObjects_.OffsetPercent[size_t(k)] = percent; }
    void DropFirstDrawObject()
    {
        auto& o = DrawObjects_;
        for (size_t a = 1; a < size_t(kMaxDrawObjects); ++a) {
            const size_t c = a + 1;
            o.X1[a] = o.X1[c], o.Y1[a] = o.Y1[c], o.X2[a] = o.X2[c], o.Y2[a] = o.Y2[c];
            o.ObjectType[a] = o.ObjectType[c], o.OffsetPercent[a] = o.OffsetPercent[c];
        }
    }
    struct TCurrentTech {
        int32_t Code = 0;
        std::array<int32_t, 6> Params{};
    };
    // ================= state =========
    // Owners read it through these and write none of it (the source check chart_engine_writes);
    // the fields below are private, laid out as they always were.
    int32_t AutoColorIndex() const { return AutoColorIndex_; }
    int32_t BarInterval() const { return BarInterval_; }
    const TArray1<int32_t, kMaxTickSlots>& TickSlots() const { return TickSlots_; }
    const std::array<int32_t, 5>& PriceMin() const { return PriceMin_; }
    const std::array<int32_t, 5>& PriceMax() const { return PriceMax_; }
    int64_t VolumeMax() const { return VolumeMax_; }
    int32_t CurrentPane() const { return CurrentPane_; }
    const std::array<int32_t, 9>& PaneTop() const { return PaneTop_; }
    const std::array<int32_t, 9>& PaneBottom() const { return PaneBottom_; }
    const std::array<int32_t, 9>& PaneHeight() const { return PaneHeight_; }
    const std::array<double, 9>& PanePixelsPerUnit() const { return PanePixelsPerUnit_; }
    const std::array<double, 9>& PaneMax() const { return PaneMax_; }
    const std::array<double, 9>& PaneMin() const { return PaneMin_; }
    const std::array<int32_t, 9>& PaneLabelStep() const { return PaneLabelStep_; }
    const std::vector<TRect>& ScaleLabelRects() const { return ScaleLabelRects_; }
    const std::vector<TRect>& PeakLabelRects() const { return PeakLabelRects_; }
    // A label written on the time axis in this paint.
    struct TAxisLabel {
        TRect Rect;
        QString Text;
    };
    const std::vector<TAxisLabel>& TimeLabels() const { return TimeLabels_; }
    const std::array<bool, 9>& PaneReverse() const { return PaneReverse_; }
    const std::array<bool, 9>& PanePriceScale() const { return PanePriceScale_; }
    double CurrentMax() const { return CurrentMax_; }
    double CurrentMin() const { return CurrentMin_; }
    int32_t TickMinAll() const { return TickMinAll_; }
    int32_t TickMaxAll() const { return TickMaxAll_; }
    int32_t TradeMin() const { return TradeMin_; }
    int32_t TradeMax() const { return TradeMax_; }
    const std::array<int32_t, 2>& MaxBarVolume() const { return MaxBarVolume_; }
    const std::array<int32_t, 3>& ProbeColors() const { return ProbeColors_; }
    const std::vector<TBandPoint>& BandEdgeA() const { return BandEdgeA_; }
    const std::vector<TBandPoint>& BandEdgeB() const { return BandEdgeB_; }
    const std::array<uint8_t, 9>& LegendSlot() const { return LegendSlot_; }
    const std::array<std::array<int32_t, 11>, 9>& LegendX() const { return LegendX_; }
    const std::array<std::array<int32_t, 11>, 9>& LegendEnd() const { return LegendEnd_; }
    TCanvas* ChartImage() const { return ChartImage_; }
    int32_t ChartImageWidth() const { return ChartImageWidth_; }
    int32_t ChartImageHeight() const { return ChartImageHeight_; }
    TCanvas* TimeImage() const { return TimeImage_; }
    TCanvas* ScaleImage() const { return ScaleImage_; }
    double PixelsPerSlot() const { return PixelsPerSlot_; }
    const std::vector<std::array<int16_t, kMaxTickSlots + 1>>& SlotX() const { return SlotX_; }
    const std::array<uint8_t, kChartHeadSize>& ChartHeader() const { return ChartHeader_; }
    const TArray1<TDayBar, kMaxDayBars>& DayBars() const { return DayBars_; }
    int32_t DayCount() const { return DayCount_; }
    const TArray1<TMarginBalance, kMaxMargins>& MarginBalances() const { return MarginBalances_; }
    int32_t MarginCount() const { return MarginCount_; }
    const TArray1<TTickListEntry, kMaxTickList>& TickList() const { return TickList_; }
    int32_t TickListCount() const { return TickListCount_; }
    const std::array<uint8_t, 3>& DayReplyBytes() const { return DayReplyBytes_; }
    const TArray1<TTickRecord, kMaxTicks>& TickRecords() const { return TickRecords_; }
    const TArray1<int32_t, kMaxTicks>& TickTime() const { return TickTime_; }
    const TArray1<int32_t, kMaxTickList>& TickListTime() const { return TickListTime_; }
    int32_t TickRecordCount() const { return TickRecordCount_; }
    int32_t TickCount() const { return TickCount_; }
    const TArray1<TMinuteDay, kMaxMinuteDays>& MinuteDays() const { return MinuteDays_; }
    int32_t MinuteDayCount() const { return MinuteDayCount_; }
    const std::vector<std::array<int32_t, kMinutesPerDayMax + 1>>& MinuteVolume() const { return MinuteVolume_; }
    const TArray1<int32_t, kMaxTicks>& TickVolume() const { return TickVolume_; }
    const TChartColors& ChartColors() const { return ChartColors_; }
    int32_t IntervalKind() const { return IntervalKind_; }
    int32_t ChartMode() const { return ChartMode_; }
    bool Busy() const { return Busy_; }
    int32_t ShowQuotes() const { return ShowQuotes_; }
    bool ShowHighLowLines() const { return ShowHighLowLines_; }
    bool ShowPrevCloseLine() const { return ShowPrevCloseLine_; }
    bool ShowTickVwap() const { return ShowTickVwap_; }
    bool ShowHighLowValues() const { return ShowHighLowValues_; }
    bool ShowLatestValues() const { return ShowLatestValues_; }
    bool Hatching() const { return Hatching_; }
    bool GdCrossAltPosition() const { return GdCrossAltPosition_; }
    int32_t RightsOffAdjusted() const { return RightsOffAdjusted_; }
    const QString& HomePageUrl() const { return HomePageUrl_; }
    const TArray1<TChartBar, kMaxChartBars>& ChartBars() const { return ChartBars_; }
    int32_t BarCount() const { return BarCount_; }
    const CalcColumns& BarColumns() const { return BarColumns_; }
    bool BarColumnsValid() const { return BarColumnsValid_; }
    const TStrokeColumns& StrokeColumns() const { return StrokeColumns_; }
    const std::vector<TKeptResult>& KeptResults() const { return KeptResults_; }
    uint64_t PaintSerial() const { return PaintSerial_; }
    const TArray1<TTechEntry, kMaxTech>& TechList() const { return TechList_; }
    int32_t TechCount() const { return TechCount_; }
    const TArray1<int16_t, kMaxChartBars>& BarLeft() const { return BarLeft_; }
    const TArray1<int16_t, kMaxChartBars>& BarCentre() const { return BarCentre_; }
    const TArray1<int16_t, kMaxChartBars>& BarRight() const { return BarRight_; }
    uint64_t LayoutStamp() const { return LayoutStamp_; }
    const std::shared_ptr<TCursorIndex>& CursorIndex() const { return CursorIndex_; }
    int32_t CursorBar() const { return CursorBar_; }
    int32_t MeasureCount() const { return MeasureCount_; }
    int32_t DrawTool() const { return DrawTool_; }
    const TDrawObjects& DrawObjects() const { return DrawObjects_; }
    int32_t DrawObjectCount() const { return DrawObjectCount_; }
    const TCurrentTech& CurrentTech() const { return CurrentTech_; }
    int32_t InfoSeriesCount() const { return InfoSeriesCount_; }
    const std::array<TInfoSeries, kMaxInfoSeries + 1>& InfoSeries() const { return InfoSeries_; }
    const QString& ChartKey() const { return ChartKey_; }
    int32_t MinuteLastSlot() const { return MinuteLastSlot_; }
    int32_t ViewCount() const { return ViewCount_; }
    int32_t ViewStart() const { return ViewStart_; }
    int32_t RightMarginKind() const { return RightMarginKind_; }
    bool ShowCumulativeVolume() const { return ShowCumulativeVolume_; }
    int32_t BarsPerDay() const { return BarsPerDay_; }
    int32_t SlotTotal() const { return SlotTotal_; }
    int32_t TickSlotCount() const { return TickSlotCount_; }
    bool RangeIndexChart() const { return RangeIndexChart_; }
    uint8_t NightCounter() const { return NightCounter_; }
    int32_t TimeLineVew() const { return TimeLineVew_; }
    int32_t MemoriLineVew() const { return MemoriLineVew_; }
    bool CandleValueDisplay() const { return CandleValueDisplay_; }
    int32_t TrendColsCount() const { return TrendColsCount_; }
    const TMinuteSlotLabels& MinuteSlotLabels() const { return MinuteSlotLabels_; }
    const std::function<void()>& RepaintRequest() const { return RepaintRequest_; }
    const std::function<void(const QString&)>& TraceLog() const { return TraceLog_; }
    const std::function<bool(const TTechCall&)>& ExtraDrawer() const { return ExtraDrawer_; }

private:
    // ================= fields =========
    // Owners read them and write none (the source check chart_engine_writes); those only the
    // engine itself uses are private where they stand, so that the layout stays as it is.
    int32_t AutoColorIndex_ = 0;
    int32_t ColorScheme = 0;
    int32_t BarInterval_ = 0;
    TArray1<int32_t, kMaxTickSlots> TickSlots_;
    std::array<int32_t, 5> PriceMin_{}, PriceMax_{};
    int64_t VolumeMax_ = 0;
    int32_t CurrentPane_ = 1;
    std::array<int32_t, 9> PaneTop_{}, PaneBottom_{}, PaneHeight_{};
    std::array<double, 9> PanePixelsPerUnit_{}, PaneMax_{}, PaneMin_{};
    std::array<int32_t, 9> PaneLabelStep_{};
    // The value labels drawn on the scale image in this paint (left, top, right, bottom).
    std::vector<TRect> ScaleLabelRects_;
    // The peak and trough labels drawn on the chart image in this paint, in the order drawn (time
    // and price lines).
    std::vector<TRect> PeakLabelRects_;
    // The labels written on the time image in this paint.
    std::vector<TAxisLabel> TimeLabels_;
    std::array<bool, 9> PaneReverse_{}, PanePriceScale_{};
    double CurrentMax_ = 0, CurrentMin_ = 0;
    int32_t TickMinAll_ = 0, TickMaxAll_ = 0, TradeMin_ = 0, TradeMax_ = 0;
    std::array<int32_t, 2> MaxBarVolume_{};
    std::array<int32_t, 3> ProbeColors_{};
    std::vector<TBandPoint> BandEdgeA_, BandEdgeB_; // [0..BandColumns-1]
    int32_t BandColumns = 0;
    std::array<uint8_t, 9> LegendSlot_{};
    std::array<std::array<int32_t, 11>, 9> LegendX_{}, LegendEnd_{};
    std::array<std::array<bool, 11>, 9> LegendUsed{};
    TCanvas* ChartImage_ = nullptr;
    // Client size of the chart image; PaintChart refreshes it from ChartImage.
    int32_t ChartImageWidth_ = 0;
    int32_t ChartImageHeight_ = 0;
    TCanvas* TimeImage_ = nullptr;
    TCanvas* ScaleImage_ = nullptr;
    double PixelsPerSlot_ = 0;
    // SlotX[row][slot], row 1..20, slot 0..5220 (tick slots run to 5220).
    std::vector<std::array<int16_t, kMaxTickSlots + 1>> SlotX_;
    std::array<uint8_t, kChartHeadSize> ChartHeader_{};
    TArray1<TDayBar, kMaxDayBars> DayBars_;
    int32_t DayCount_ = 0;
    TArray1<TMarginBalance, kMaxMargins> MarginBalances_;
    int32_t MarginCount_ = 0;
    TArray1<TTickListEntry, kMaxTickList> TickList_; // only the main chart fills it
    int32_t TickListCount_ = 0;
    bool HasTickList = true;                 // false for a separate chart window's engine
    std::array<uint8_t, 3> DayReplyBytes_{}; // [0]: power of ten of day-bar volumes
    TArray1<TTickRecord, kMaxTicks> TickRecords_;
    TArray1<int32_t, kMaxTicks> TickTime_;
    TArray1<int32_t, kMaxTickList> TickListTime_;
    int32_t TickRecordCount_ = 0;
    int32_t TickCount_ = 0;
    TArray1<TMinuteDay, kMaxMinuteDays> MinuteDays_;
    int32_t MinuteDayCount_ = 0;
    // MinuteVolume[day][minute], day 1..20, minute 1..1440.
    std::vector<std::array<int32_t, kMinutesPerDayMax + 1>> MinuteVolume_;
    TArray1<int32_t, kMaxTicks> TickVolume_;
    TChartColors ChartColors_;
    int32_t IntervalKind_ = 0;
    int32_t ChartMode_ = 0; // 0 tick, 1 minute, 2 day, 3 week, 4 month
    bool Busy_ = true;
    int32_t ShowQuotes_ = 0;
    bool ShowHighLowLines_ = false;
    bool ShowPrevCloseLine_ = false;
    bool ShowTickVwap_ = false;
    bool ShowMinuteVwap = false;
    bool ShowHighLowValues_ = false;
    bool ShowLatestValues_ = false;
    bool Hatching_ = false;
    bool GdCrossAltPosition_ = false;
    int32_t RightsOffAdjusted_ = 0;
    QString HomePageUrl_;
    TArray1<TChartBar, kMaxChartBars> ChartBars_;
    int32_t BarCount_ = 0;
    // ChartBars as contiguous columns for the indicator arithmetic: made once per paint after
    // the bars are prepared, valid only while that paint runs.
    CalcColumns BarColumns_;
    bool BarColumnsValid_ = false;
    TStrokeColumns StrokeColumns_;
    std::vector<TKeptResult> KeptResults_;
    std::vector<TChartBar> KeptBars; // the bars the kept results were computed from
    int KeptBarCount = 0;            // the chart's bars among them; the rest is the second series
    int SecondSeriesCount = 0;       // bars of the second series after the chart's in this paint
    bool KeptBarsChecked = false;    // KeptBars were compared with this paint's bars
    bool KeepingResults = false;     // on while PaintChart runs
    uint64_t PaintSerial_ = 0;
    TArray1<TTechEntry, kMaxTech> TechList_;
    int32_t TechCount_ = 0;
    TArray1<int16_t, kMaxChartBars> BarLeft_, BarCentre_, BarRight_;
    // Bumped whenever slots or bars are laid out anew (LayoutSlots, PrepareBars): the cursor's
    // lookup tables (CursorIndex, built when first needed) follow it.
    uint64_t LayoutStamp_ = 0;
    mutable std::shared_ptr<TCursorIndex> CursorIndex_;
    int32_t CursorBar_ = kEmpty;
    int32_t MeasureCount_ = 0;
    std::array<bool, 2> MeasureDragFlags{};
    int32_t DrawTool_ = 0;
    TDrawObjects DrawObjects_;
    int32_t DrawObjectCount_ = 0;
    TCurrentTech CurrentTech_;
    int32_t InfoSeriesCount_ = 0;
    std::array<TInfoSeries, kMaxInfoSeries + 1> InfoSeries_; // [1..27]
    // Arrays of earlier stores that left the list, each with its label and values, for the next
    // store of that label (at most twice the list; the oldest replaced first).
    std::vector<TInfoSeries> InfoSeriesSpares;
    size_t InfoSpareNext = 0;
    QString ChartKey_;
    QString ChartDay_; // the trading day of the data held (HoldsChart)
    int32_t MinuteLastSlot_ = 0;
    int32_t ViewCount_ = 0;
    int32_t ViewStart_ = 0;
    int32_t RightMarginKind_ = 1;
    bool ShowCumulativeVolume_ = false;
    int32_t BarsPerDay_ = 0;
    int32_t SlotTotal_ = 0;
    bool SkipSessionTest = false;
    int32_t TickSlotCount_ = 0;
    bool RangeIndexChart_ = false;
    uint8_t NightCounter_ = 0;
    bool HasSecondSeries = false;
    // Chart settings the engine reads (subkey CHART); owners copy them in.
    int32_t TimeLineVew_ = 1;
    int32_t MemoriLineVew_ = 1;
    bool CandleValueDisplay_ = false;
    int32_t TrendColsCount_ = 9; // clamped to 1..27 where used
    // Minute-slot labels of the current market kind ("HH:MM").
    TMinuteSlotLabels MinuteSlotLabels_;
    // The owner's DrawMeasureLine (chart screens); none by default.
    std::function<void(int)> DrawMeasureLine;
    // Asked by PaintChart once the chart image holds a new picture (the owner repaints it).
    std::function<void()> RepaintRequest_;
    // Communication trace window; PaintChart writes drawer failures here.
    std::function<void(const QString&)> TraceLog_;
    // A program's own drawer of stored codes outside the indicator table (the simulation's profit
    // curve); never shifted by the chart mode. True when it took the entry.
    std::function<bool(const TTechCall&)> ExtraDrawer_;
    // Run by PaintChart after the indicators, before the user objects are drawn again.
    std::function<void()> PostPass;

    bool& switchField(TSwitch s);
    void storeTicks(const TParsedReply& reply);
    void calcMinuteVolumes();
    void storeMinuteDays(const TParsedReply& reply);
    void storeDayBars(const TParsedReply& reply, bool withBars);
    void drawMinuteAxis(const std::function<void(int, bool)>& grid);
    // Writes a label on the time image unless it would run into one written before; true when written.
    bool WriteTimeLabel(int x, int y, const QString& text);
    void prepareTickBars(bool store, TChartBar* out, int& count, int cap);
    void prepareMinuteBars(bool store, TChartBar* out, int& count, int cap, bool view);
    void finishBars(TChartBar* bars, int& count, bool storeX);
    // The current period's record in raw slot 1 or 2 from the head's live values, as a new record
    // or merged into the one there.
    void composeCurrentBar(const TDayIntakeRules& rules, bool newBar, bool mergeSession, TRecvMode mode, int slot,
                           int32_t date, TDayIntakeCarry& carry);
    int morningEnd() const;
    int dayEnd() const;
};

// Pane top/bottom/height of a pane kind for a chart image of the given client height.
void PaneRect(int paneKind, int clientHeight, int& top, int& bottom, int& height);

} // namespace qv
