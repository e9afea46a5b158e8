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
#include "chart/model/DayIntake.h"
#include "platform/canvas/Rect.h"
#include "core/protocol/QVSockProtocol.h"

namespace qv {

class TCanvas;       // platform/canvas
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
int HourOfInternalTime(int t);
QString FormatInternalTime(int t, bool withSeconds);
int SessionTimeToInternal(int16_t sessionCode, uint16_t time);
inline int WrappedTimeToInternal(uint16_t time, uint8_t wrapFlags, uint8_t bitMask)
{
    if (time == 65535)
        return kEmpty;
    if (bitMask != 0 && (wrapFlags & bitMask) == bitMask && time < 36000)
        return time + 64800;
    return time;
}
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
    std::function<void(TArray1<TTechEntry, kMaxTech>&, int32_t&)> Indicators;
};

class TRirarDraw {
public:
    TRirarDraw();
    ~TRirarDraw();
    TRirarDraw(const TRirarDraw&) = delete;
    TRirarDraw& operator=(const TRirarDraw&) = delete;

    // ---- one call for what changed (a reply, interval, range, indicator set) ----
    // Leaves the engine ready to paint. Returns the day records held after a day-record intake
    // (0: nothing left to draw, the rest not run); 0 also when the bars laid out are none; else 1.
    int Prepare(const TChartChange& change);

    // ---- what owners set; they read the fields below and write none of them ----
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
    void SetShowQuotes(int32_t v) { ShowQuotes = v; }
    // The colour schemes of the chart, its lines and its sub-panes.
    void SetChartColors(uint8_t scheme) { SetChartColorScheme(scheme, ChartColors); }
    void SetLineColors(int scheme) { SetLineColorScheme(scheme, ChartColors); }
    void SetSubPaneColors(int scheme) { SetSubPaneColorScheme(scheme, ChartColors); }
    void SetChartMode(int32_t v) { ChartMode = v; }
    void SetIntervalKind(int32_t v) { IntervalKind = v; }
    void SetRightsOffAdjusted(int32_t v) { RightsOffAdjusted = v; }
    void SetRightMarginKind(int32_t v) { RightMarginKind = v; }
    void SetTimeLineVew(int32_t v) { TimeLineVew = v; }
    void SetMemoriLineVew(int32_t v) { MemoriLineVew = v; }
    void SetTrendColsCount(int32_t v) { TrendColsCount = v; }
    void SetCandleValueDisplay(bool v) { CandleValueDisplay = v; }
    void SetDrawTool(int32_t v) { DrawTool = v; }
    void SetBusy(bool v) { Busy = v; }
    void SetHasTickList(bool v) { HasTickList = v; }
    void SetRangeIndexChart(bool v) { RangeIndexChart = v; }
    void SetHomePageUrl(const QString& url) { HomePageUrl = url; }
    // The canvases the engine draws into (none: it draws nothing).
    void SetImages(TCanvas* chart, TCanvas* scale, TCanvas* time)
    {
        ChartImage = chart;
        ScaleImage = scale;
        TimeImage = time;
    }
    void SetRepaintRequest(std::function<void()> f) { RepaintRequest = std::move(f); }
    void SetMeasureLineDrawer(std::function<void(int)> f) { DrawMeasureLine = std::move(f); }
    void SetExtraDrawer(std::function<bool(const TTechCall&)> f) { ExtraDrawer = std::move(f); }
    void SetPostPass(std::function<void()> f) { PostPass = std::move(f); }
    // A new chart under this key: its drawings and held ticks go, and (where asked) the measures
    // and the count of bars shown.
    void StartChart(const QString& key, bool measuresGo = true, bool shownGoes = true)
    {
        DrawObjectCount = 0;
        ChartKey = key;
        if (measuresGo)
            MeasureCount = 0;
        TickRecordCount = 0;
        if (shownGoes)
            TickCount = 0;
    }
    // The whole period again (no zoomed range).
    void ShowWholePeriod()
    {
        ViewStart = 0;
        ViewCount = 0;
    }
    // The data held count as stale: the next request asks for a whole new set.
    void ForgetKey() { ChartKey.clear(); }
    void ClearTickList() { TickListCount = 0; }
    void ResetNightCounter() { NightCounter = 0; }
    // No records held any more (a new login).
    void ForgetRecords()
    {
        TickRecordCount = 0;
        MinuteDayCount = 0;
        DayCount = 0;
    }
    // The measure lines and the user's drawing objects.
    void SetMeasureCount(int32_t n) { MeasureCount = n; }
    void SetMeasureDrag(bool measuring, bool boxShown) { MeasureDragFlags = {measuring, boxShown}; }
    void SetDrawObjectCount(int32_t n) { DrawObjectCount = n; }
    // A drawer of a program's own (ExtraDrawer): the pane and scale its series is drawn in, and the
    // code it draws as.
    void SelectScale(int pane, double max, double min)
    {
        CurrentMax = max;
        CurrentMin = min;
        CurrentPane = pane;
    }
    void SetCurrentTechCode(int32_t code) { CurrentTech.Code = code; }
    void SetInfoSeriesCount(int32_t n) { InfoSeriesCount = n; }
    // A data-window series a program's own drawer fills in place (1..27).
    TInfoSeries& EditInfoSeries(size_t i) { return InfoSeries[i]; }
    // The bars a cursor lookup counts (the indicator trend walks the unified bars); the caller
    // puts the counts back.
    void SetBarCounts(int32_t tickCount, int32_t tickRecordCount)
    {
        TickCount = tickCount;
        TickRecordCount = tickRecordCount;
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
    const uint8_t* HeadAt(int at) const { return ChartHeader.data() + at; }
    int32_t HeadI32(int at) const;
    int HeadU16(int at) const;
    int HeadI16(int at) const;
    int HeadByte(int at) const { return ChartHeader[static_cast<size_t>(at)]; }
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
    bool EveryKeyInDrawRange() const { return ChartMode != TChartMode::Tick || NightSession(); }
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
        const int p = CurrentPane >= 1 && CurrentPane <= kPaneKinds ? CurrentPane : kPaneKinds;
        const double c = (max - value) * PanePixelsPerUnit[size_t(p)];
        const double y = PaneReverse[size_t(p)] ? PaneBottom[size_t(p)] - c + 1 : PaneTop[size_t(p)] + c - 1;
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

    // ================= fields =========
    // Owners read them and write none (the source check chart_engine_writes); those only the
    // engine itself uses are private where they stand, so that the layout stays as it is.
    int32_t AutoColorIndex = 0;

private:
    int32_t ColorScheme = 0;

public:
    int32_t BarInterval = 0;
    TArray1<int32_t, kMaxTickSlots> TickSlots;
    std::array<int32_t, 5> PriceMin{}, PriceMax{};
    int64_t VolumeMax = 0;
    int32_t CurrentPane = 1;
    std::array<int32_t, 9> PaneTop{}, PaneBottom{}, PaneHeight{};
    std::array<double, 9> PanePixelsPerUnit{}, PaneMax{}, PaneMin{};
    std::array<int32_t, 9> PaneLabelStep{};
    // The value labels drawn on the scale image in this paint (left, top, right, bottom).
    std::vector<TRect> ScaleLabelRects;
    // The peak and trough labels drawn on the chart image in this paint (time and price lines).
    std::vector<TRect> PeakLabelRects;
    std::array<bool, 9> PaneReverse{}, PanePriceScale{};
    double CurrentMax = 0, CurrentMin = 0;
    int32_t TickMinAll = 0, TickMaxAll = 0, TradeMin = 0, TradeMax = 0;
    std::array<int32_t, 2> MaxBarVolume{};
    std::array<int32_t, 3> ProbeColors{};
    struct TBandPoint {
        int32_t x;
        int32_t y;
    };
    std::vector<TBandPoint> BandEdgeA, BandEdgeB; // [0..BandColumns-1]
private:
    int32_t BandColumns = 0;

public:
    std::array<uint8_t, 9> LegendSlot{};
    std::array<std::array<int32_t, 11>, 9> LegendX{}, LegendEnd{};

private:
    std::array<std::array<bool, 11>, 9> LegendUsed{};

public:
    TCanvas* ChartImage = nullptr;
    // Client size of the chart image; PaintChart refreshes it from ChartImage.
    int32_t ChartImageWidth = 0;
    int32_t ChartImageHeight = 0;
    TCanvas* TimeImage = nullptr;
    TCanvas* ScaleImage = nullptr;
    double PixelsPerSlot = 0;
    // SlotX[row][slot], row 1..20, slot 0..5220 (tick slots run to 5220).
    std::vector<std::array<int16_t, kMaxTickSlots + 1>> SlotX;
    std::array<uint8_t, kChartHeadSize> ChartHeader{};
    TArray1<TDayBar, kMaxDayBars> DayBars;
    int32_t DayCount = 0;
    TArray1<TMarginBalance, kMaxMargins> MarginBalances;
    int32_t MarginCount = 0;
    TArray1<TTickListEntry, kMaxTickList> TickList; // only the main chart fills it
    int32_t TickListCount = 0;

private:
    bool HasTickList = true; // false for a separate chart window's engine
public:
    std::array<uint8_t, 3> DayReplyBytes{}; // [0]: power of ten of day-bar volumes
    TArray1<TTickRecord, kMaxTicks> TickRecords;
    TArray1<int32_t, kMaxTicks> TickTime;
    TArray1<int32_t, kMaxTickList> TickListTime;
    int32_t TickRecordCount = 0;
    int32_t TickCount = 0;
    TArray1<TMinuteDay, kMaxMinuteDays> MinuteDays;
    int32_t MinuteDayCount = 0;
    // MinuteVolume[day][minute], day 1..20, minute 1..1440.
    std::vector<std::array<int32_t, kMinutesPerDayMax + 1>> MinuteVolume;
    TArray1<int32_t, kMaxTicks> TickVolume;
    TChartColors ChartColors;
    int32_t IntervalKind = 0;
    int32_t ChartMode = 0; // 0 tick, 1 minute, 2 day, 3 week, 4 month
    bool Busy = true;
    int32_t ShowQuotes = 0;
    bool ShowHighLowLines = false;
    bool ShowPrevCloseLine = false;
    bool ShowTickVwap = false;

private:
    bool ShowMinuteVwap = false;

public:
    bool ShowHighLowValues = false;
    bool ShowLatestValues = false;
    bool Hatching = false;
    bool GdCrossAltPosition = false;
    int32_t RightsOffAdjusted = 0;
    QString HomePageUrl;
    TArray1<TChartBar, kMaxChartBars> ChartBars;
    int32_t BarCount = 0;
    // ChartBars as contiguous columns for the indicator arithmetic: made once per paint after
    // the bars are prepared, valid only while that paint runs.
    CalcColumns BarColumns;
    bool BarColumnsValid = false;
    // The line plotters' groups of bars sharing a pixel column and the bars with a split (newest
    // last), made when a paint first strokes a series and kept for the rest of that paint.
    struct TStrokeColumns {
        uint64_t Paint = 0, Layout = 0;
        int Count = 0;
        std::vector<int> Starts, Splits;
    } StrokeColumns;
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
    std::vector<TKeptResult> KeptResults;

private:
    std::vector<TChartBar> KeptBars; // the bars the kept results were computed from
    int KeptBarCount = 0;            // the chart's bars among them; the rest is the second series
    int SecondSeriesCount = 0;       // bars of the second series after the chart's in this paint
    bool KeptBarsChecked = false;    // KeptBars were compared with this paint's bars
    bool KeepingResults = false;     // on while PaintChart runs
public:
    uint64_t PaintSerial = 0;
    // Compares this paint's bars with those the kept results come from, once per paint, and
    // lets the results go when they differ; false outside a paint (nothing is kept then).
    bool KeptResultsValid();
    TArray1<TTechEntry, kMaxTech> TechList;
    int32_t TechCount = 0;
    TArray1<int16_t, kMaxChartBars> BarLeft, BarCentre, BarRight;
    // Bumped whenever slots or bars are laid out anew (LayoutSlots, PrepareBars): the cursor's
    // lookup tables (CursorIndex, built when first needed) follow it.
    uint64_t LayoutStamp = 0;
    mutable std::shared_ptr<TCursorIndex> CursorIndex;
    int32_t CursorBar = kEmpty;
    int32_t MeasureCount = 0;

private:
    std::array<bool, 2> MeasureDragFlags{};

public:
    int32_t DrawTool = 0;
    struct TDrawObjects {
        std::array<int32_t, kMaxDrawObjects + 1> X1{}, Y1{}, X2{}, Y2{}, ObjectType{}, OffsetPercent{};
    } DrawObjects;
    // The user's drawing objects as the mouse edits them (their count by SetDrawObjectCount).
    TDrawObjects& EditDrawObjects() { return DrawObjects; }
    int32_t DrawObjectCount = 0;
    struct TCurrentTech {
        int32_t Code = 0;
        std::array<int32_t, 6> Params{};
    } CurrentTech;
    int32_t InfoSeriesCount = 0;
    std::array<TInfoSeries, kMaxInfoSeries + 1> InfoSeries; // [1..27]
    // Arrays of earlier stores that left the list, each with its label and values, for the next
    // store of that label (at most twice the list; the oldest replaced first).
private:
    std::vector<TInfoSeries> InfoSeriesSpares;
    size_t InfoSpareNext = 0;

public:
    QString ChartKey;
    int32_t MinuteLastSlot = 0;
    int32_t ViewCount = 0;
    int32_t ViewStart = 0;
    int32_t RightMarginKind = 1;
    bool ShowCumulativeVolume = false;
    int32_t BarsPerDay = 0;
    int32_t SlotTotal = 0;

private:
    bool SkipSessionTest = false;

public:
    int32_t TickSlotCount = 0;
    bool RangeIndexChart = false;
    uint8_t NightCounter = 0;

private:
    bool HasSecondSeries = false;

public:
    // Chart settings the engine reads (subkey CHART); owners copy them in.
    int32_t TimeLineVew = 1;
    int32_t MemoriLineVew = 1;
    bool CandleValueDisplay = false;
    int32_t TrendColsCount = 9; // clamped to 1..27 where used

    // Minute-slot labels of the current market kind ("HH:MM").
    TMinuteSlotLabels MinuteSlotLabels;
    // The owner's DrawMeasureLine (chart screens); none by default.
private:
    std::function<void(int)> DrawMeasureLine;

public:
    // Asked by PaintChart once the chart image holds a new picture (the owner repaints it).
    std::function<void()> RepaintRequest;
    // Communication trace window; PaintChart writes drawer failures here.
    std::function<void(const QString&)> TraceLog;
    // A program's own drawer of stored codes outside the indicator table (the simulation's profit
    // curve); never shifted by the chart mode. True when it took the entry.
    std::function<bool(const TTechCall&)> ExtraDrawer;
    // Run by PaintChart after the indicators, before the user objects are drawn again.
private:
    std::function<void()> PostPass;

public:
private:
    bool& switchField(TSwitch s);
    void storeTicks(const TParsedReply& reply);
    void calcMinuteVolumes();
    void storeMinuteDays(const TParsedReply& reply);
    void storeDayBars(const TParsedReply& reply, bool withBars);
    void drawMinuteAxis(const std::function<void(int, bool)>& grid);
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
