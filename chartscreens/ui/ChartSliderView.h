#pragma once
// The period slider under the main chart and the zoom of the main chart: the strip with the
// loaded period's close line, the shaded window of the shown range with its handles and grip,
// the date labels and the box with the first and last shown date. Dragging a handle or the
// window, Shift with the arrows, Home and End, the mouse wheel and Shift+PageUp/PageDown move
// or zoom the shown range; every change repaints the chart, the grids and the date box.

#include "chartscreens/engine/SliderRange.h"

#include <QObject>
#include <QPoint>

#include <vector>

class QEvent;
class QLabel;

namespace qv {

class TChartView;
class TImage;
class TMainFrameLink;
class TRirarDraw;

class TChartSliderView : public QObject {
    Q_OBJECT
public:
    TChartSliderView(TChartView& view, TMainFrameLink& frame);

    TSliderWindow Window;
    QLabel* Strip = nullptr;   // ImageBar1
    TImage* Labels = nullptr;  // the date labels under the strip
    TImage* DateBox = nullptr; // first and last shown date

    void SetSliderRange(bool reset);
    void MoveSlider(int total, int how);
    void DrawSlider();
    // Shift keys of daily-type charts; true when handled.
    bool SliderKey(TSliderKeyCode key, bool shift);
    // 33 more bars, 34 fewer, 100 repaint; the mouse position on the chart image. A range given
    // (slider drags and keys) goes to the engine with the repaint's change in one call, or alone
    // when the chart is not repainted.
    void ZoomMainChart(int command, QPoint mouse, const TShownRange* range = nullptr);
    // The range, where given, goes in the same change.
    void RedrawChartAfterZoom(const TShownRange* range = nullptr);

    // The shown range as the engine holds it.
    TShownRange Range() const;
    void StoreRange(const TShownRange& r);
    static void AddRange(TChartChange& change, const TShownRange& r);

    // Placing the slider over the chart's bottom edge.
    void Layout();
    // A mouse event on the slider's image.
    void SliderMouse(QEvent* e);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool zoomMainChart(int command, QPoint mouse, const TShownRange* range);
    void loadData();
    void drawStrip();
    int totalSlots() const;

    TChartView& view_;
    TMainFrameLink& frame_;
    TRirarDraw& e_;
    // The slider's own copy of the closes, newest first ([0] = slot 1), and their labels.
    std::vector<int32_t> closes_;
    std::vector<int32_t> dates_; // yyyymmdd of each slot, 0 none
    double high_ = 0, low_ = 0;
    int gripLeft_ = 0, gripRight_ = 0;
};

} // namespace qv
