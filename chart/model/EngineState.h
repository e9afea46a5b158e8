/*
 * Hands out writable references to the members of one TRirarDraw, so a drawer or a test can read
 * and set them without a copy. The view holds only a reference to the engine, and a write through
 * an accessor lands there at once, with no range check and no follow-up work. Nothing else is
 * brought in line: an array and its count, or columns and their valid flag, are separate fields
 * that the caller has to keep in agreement. The EngineState function wraps an engine in such a
 * view.
 */
#pragma once
// TEngineState: the chart engine's fields by name and writable. For the engine's own drawers in
// chart/ and for tests, benchmarks and fuzz targets that set an engine up field by field; owners
// read the engine's accessors and change it through Prepare and its named calls (the source
// check chart_engine_writes holds them to that).

#include "chart/model/RirarDraw.h"

namespace qv {

class TEngineState {
public:
    // Takes no ownership: the engine must outlive the view and any reference got from it.
    explicit TEngineState(TRirarDraw& e) : e_(e) {}
    // const covers only the view here: e_ is a reference, so the engine's fields stay writable
    // even through a const TEngineState.
    int32_t& AutoColorIndex() const { return e_.AutoColorIndex_; }
    int32_t& BarInterval() const { return e_.BarInterval_; }
    TArray1<int32_t, kMaxTickSlots>& TickSlots() const { return e_.TickSlots_; }
    std::array<int32_t, 5>& PriceMin() const { return e_.PriceMin_; }
    std::array<int32_t, 5>& PriceMax() const { return e_.PriceMax_; }
    int64_t& VolumeMax() const { return e_.VolumeMax_; }
    int32_t& CurrentPane() const { return e_.CurrentPane_; }
    std::array<int32_t, 9>& PaneTop() const { return e_.PaneTop_; }
    std::array<int32_t, 9>& PaneBottom() const { return e_.PaneBottom_; }
    std::array<int32_t, 9>& PaneHeight() const { return e_.PaneHeight_; }
    std::array<double, 9>& PanePixelsPerUnit() const { return e_.PanePixelsPerUnit_; }
    std::array<double, 9>& PaneMax() const { return e_.PaneMax_; }
    std::array<double, 9>& PaneMin() const { return e_.PaneMin_; }
    std::array<int32_t, 9>& PaneLabelStep() const { return e_.PaneLabelStep_; }
    std::vector<TRect>& ScaleLabelRects() const { return e_.ScaleLabelRects_; }
    std::vector<TRect>& PeakLabelRects() const { return e_.PeakLabelRects_; }
    std::array<bool, 9>& PaneReverse() const { return e_.PaneReverse_; }
    std::array<bool, 9>& PanePriceScale() const { return e_.PanePriceScale_; }
    double& CurrentMax() const { return e_.CurrentMax_; }
    double& CurrentMin() const { return e_.CurrentMin_; }
    int32_t& TickMinAll() const { return e_.TickMinAll_; }
    int32_t& TickMaxAll() const { return e_.TickMaxAll_; }
    int32_t& TradeMin() const { return e_.TradeMin_; }
    int32_t& TradeMax() const { return e_.TradeMax_; }
    std::array<int32_t, 2>& MaxBarVolume() const { return e_.MaxBarVolume_; }
    std::array<int32_t, 3>& ProbeColors() const { return e_.ProbeColors_; }
    std::vector<TRirarDraw::TBandPoint>& BandEdgeA() const { return e_.BandEdgeA_; }
    std::vector<TRirarDraw::TBandPoint>& BandEdgeB() const { return e_.BandEdgeB_; }
    std::array<uint8_t, 9>& LegendSlot() const { return e_.LegendSlot_; }
    std::array<std::array<int32_t, 11>, 9>& LegendX() const { return e_.LegendX_; }
    std::array<std::array<int32_t, 11>, 9>& LegendEnd() const { return e_.LegendEnd_; }
    // A reference to the pointer itself: assigning points the engine at another canvas and frees
    // nothing.
    TCanvas*& ChartImage() const { return e_.ChartImage_; }
    int32_t& ChartImageWidth() const { return e_.ChartImageWidth_; }
    int32_t& ChartImageHeight() const { return e_.ChartImageHeight_; }
    TCanvas*& TimeImage() const { return e_.TimeImage_; }
    TCanvas*& ScaleImage() const { return e_.ScaleImage_; }
    double& PixelsPerSlot() const { return e_.PixelsPerSlot_; }
    // Size the vector before indexing it. Each row has one element more than kMaxTickSlots, so
    // that number is itself a valid index.
    std::vector<std::array<int16_t, kMaxTickSlots + 1>>& SlotX() const { return e_.SlotX_; }
    std::array<uint8_t, kChartHeadSize>& ChartHeader() const { return e_.ChartHeader_; }
    // Records 1 to kDayBarHalf are the plain ones, newest first, and kDayBarHalf + j is the
    // split-adjusted copy of record j. A plain record set here leaves its copy as it was until
    // TakeDayRecords makes it again.
    TArray1<TDayBar, kMaxDayBars>& DayBars() const { return e_.DayBars_; }
    // Counts plain records only, so its ceiling is kDayBarHalf; TakeDayRecords clamps what it
    // finds to that.
    int32_t& DayCount() const { return e_.DayCount_; }
    TArray1<TMarginBalance, kMaxMargins>& MarginBalances() const { return e_.MarginBalances_; }
    int32_t& MarginCount() const { return e_.MarginCount_; }
    // BuildTickList overwrites entries 1 to its returned count from the tick records, so entries
    // set by hand there last only until its next call.
    TArray1<TTickListEntry, kMaxTickList>& TickList() const { return e_.TickList_; }
    int32_t& TickListCount() const { return e_.TickListCount_; }
    // The day intake scales live values by the first two elements: 3 in element 0 divides volume
    // by 1000, and 5 in element 1 divides turnover by 1000, because only the digits above two
    // count there.
    std::array<uint8_t, 3>& DayReplyBytes() const { return e_.DayReplyBytes_; }
    TArray1<TTickRecord, kMaxTicks>& TickRecords() const { return e_.TickRecords_; }
    TArray1<int32_t, kMaxTicks>& TickTime() const { return e_.TickTime_; }
    TArray1<int32_t, kMaxTickList>& TickListTime() const { return e_.TickListTime_; }
    int32_t& TickRecordCount() const { return e_.TickRecordCount_; }
    int32_t& TickCount() const { return e_.TickCount_; }
    TArray1<TMinuteDay, kMaxMinuteDays>& MinuteDays() const { return e_.MinuteDays_; }
    int32_t& MinuteDayCount() const { return e_.MinuteDayCount_; }
    std::vector<std::array<int32_t, kMinutesPerDayMax + 1>>& MinuteVolume() const { return e_.MinuteVolume_; }
    TArray1<int32_t, kMaxTicks>& TickVolume() const { return e_.TickVolume_; }
    TChartColors& ChartColors() const { return e_.ChartColors_; }
    int32_t& IntervalKind() const { return e_.IntervalKind_; }
    // composeCurrentBar decides by this field whether to fold in the day session, while
    // TakeDayRecords goes by the Kind of its TDayIntake, so a test has to set both alike.
    int32_t& ChartMode() const { return e_.ChartMode_; }
    bool& Busy() const { return e_.Busy_; }
    int32_t& ShowQuotes() const { return e_.ShowQuotes_; }
    bool& ShowHighLowLines() const { return e_.ShowHighLowLines_; }
    bool& ShowPrevCloseLine() const { return e_.ShowPrevCloseLine_; }
    bool& ShowTickVwap() const { return e_.ShowTickVwap_; }
    bool& ShowHighLowValues() const { return e_.ShowHighLowValues_; }
    bool& ShowLatestValues() const { return e_.ShowLatestValues_; }
    bool& Hatching() const { return e_.Hatching_; }
    bool& GdCrossAltPosition() const { return e_.GdCrossAltPosition_; }
    int32_t& RightsOffAdjusted() const { return e_.RightsOffAdjusted_; }
    QString& HomePageUrl() const { return e_.HomePageUrl_; }
    TArray1<TChartBar, kMaxChartBars>& ChartBars() const { return e_.ChartBars_; }
    int32_t& BarCount() const { return e_.BarCount_; }
    CalcColumns& BarColumns() const { return e_.BarColumns_; }
    bool& BarColumnsValid() const { return e_.BarColumnsValid_; }
    TRirarDraw::TStrokeColumns& StrokeColumns() const { return e_.StrokeColumns_; }
    std::vector<TRirarDraw::TKeptResult>& KeptResults() const { return e_.KeptResults_; }
    uint64_t& PaintSerial() const { return e_.PaintSerial_; }
    TArray1<TTechEntry, kMaxTech>& TechList() const { return e_.TechList_; }
    int32_t& TechCount() const { return e_.TechCount_; }
    TArray1<int16_t, kMaxChartBars>& BarLeft() const { return e_.BarLeft_; }
    TArray1<int16_t, kMaxChartBars>& BarCentre() const { return e_.BarCentre_; }
    TArray1<int16_t, kMaxChartBars>& BarRight() const { return e_.BarRight_; }
    uint64_t& LayoutStamp() const { return e_.LayoutStamp_; }
    std::shared_ptr<TCursorIndex>& CursorIndex() const { return e_.CursorIndex_; }
    int32_t& CursorBar() const { return e_.CursorBar_; }
    int32_t& MeasureCount() const { return e_.MeasureCount_; }
    int32_t& DrawTool() const { return e_.DrawTool_; }
    TRirarDraw::TDrawObjects& DrawObjects() const { return e_.DrawObjects_; }
    int32_t& DrawObjectCount() const { return e_.DrawObjectCount_; }
    TRirarDraw::TCurrentTech& CurrentTech() const { return e_.CurrentTech_; }
    int32_t& InfoSeriesCount() const { return e_.InfoSeriesCount_; }
    std::array<TInfoSeries, kMaxInfoSeries + 1>& InfoSeries() const { return e_.InfoSeries_; }
    QString& ChartKey() const { return e_.ChartKey_; }
    int32_t& MinuteLastSlot() const { return e_.MinuteLastSlot_; }
    int32_t& ViewCount() const { return e_.ViewCount_; }
    int32_t& ViewStart() const { return e_.ViewStart_; }
    int32_t& RightMarginKind() const { return e_.RightMarginKind_; }
    bool& ShowCumulativeVolume() const { return e_.ShowCumulativeVolume_; }
    int32_t& BarsPerDay() const { return e_.BarsPerDay_; }
    int32_t& SlotTotal() const { return e_.SlotTotal_; }
    int32_t& TickSlotCount() const { return e_.TickSlotCount_; }
    // When true, BuildTickList takes every tick with volume 0; when false, it drops ticks whose
    // running volume does not rise.
    bool& RangeIndexChart() const { return e_.RangeIndexChart_; }
    // Set 0 to play the first evening reply: TakeDayRecords raises it to 1, the only value at
    // which the day session gets its own record, and later holds it at 2.
    uint8_t& NightCounter() const { return e_.NightCounter_; }
    int32_t& TimeLineVew() const { return e_.TimeLineVew_; }
    int32_t& MemoriLineVew() const { return e_.MemoriLineVew_; }
    bool& CandleValueDisplay() const { return e_.CandleValueDisplay_; }
    int32_t& TrendColsCount() const { return e_.TrendColsCount_; }
    TMinuteSlotLabels& MinuteSlotLabels() const { return e_.MinuteSlotLabels_; }
    // The engine keeps the callable, so anything a lambda captures by reference must live as long
    // as it stays set.
    std::function<void()>& RepaintRequest() const { return e_.RepaintRequest_; }
    std::function<void(const QString&)>& TraceLog() const { return e_.TraceLog_; }
    std::function<bool(const TTechCall&)>& ExtraDrawer() const { return e_.ExtraDrawer_; }

private:
    TRirarDraw& e_;
};

// The view is returned by value, yet a reference such as EngineState(e).DayCount() outlives that
// temporary, because it refers into the engine.
inline TEngineState EngineState(TRirarDraw& e) { return TEngineState(e); }

} // namespace qv
