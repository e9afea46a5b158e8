#pragma once
// The mouse tools of the main chart image Image1: the cross-hair that selects the matching row
// of the value grid in front (a click freezes it), the right-drag measurement with its floating
// box and the measurement lines it leaves, and the drawing of lines, rectangles, ellipses and
// parallel lines. Every mark is drawn in XOR on the chart image, so drawing it again removes it.
// The trend choice, line and measurement items of the chart's menus belong here too.

#include "chartscreens/engine/ChartTools.h"
#include "chart/paint/UserObjects.h"

#include <QObject>
#include <QPointer>

#include <array>

class QAction;
class QMenu;
class QWidget;

namespace qv {

class TChartView;
class TImage;
class TParaForm;
class TMainFrameLink;
class TRirarDraw;
class TStringGrid;

class TChartMouse : public QObject {
    Q_OBJECT
public:
    TChartMouse(TChartView& view, TMainFrameLink& frame);
    ~TChartMouse() override;

    // Cursor state (pixels on Image1; kEmpty = none).
    int CursorX = kEmpty;
    int CursorY = kEmpty;
    bool CursorFrozen = false;
    // Measurement state.
    int RightPressX = -1;
    bool Measuring = false;
    bool Moved = false;
    bool BoxShown = false;
    int StartBar = 0;
    int EndBar = 0;
    TMeasureLines Measures;
    // Drawing state.
    bool Drawing = false;
    int PressX = 0, PressY = 0;
    QPointer<TParaForm> ParaForm;
    bool ParaFormOpen = false;

    // The floating measurement box.
    QWidget* PopPanel = nullptr;
    TImage* PopImage = nullptr;

    // Menu items (on the chart view's trend popup and chart popup).
    std::array<QAction*, 3> TrendRb{};
    QMenu* Line1 = nullptr;
    std::array<QAction*, 5> LinePen{}; // [1..4]
    QAction *Line2 = nullptr, *Line3 = nullptr, *HLine = nullptr, *HLineDel = nullptr;
    QMenu* HLineSetting = nullptr;
    std::array<QAction*, 17> HSetting{}; // [1..16]

    // Handlers.
    void Image1MouseMove(int x, int y);
    void Image1MouseDown(Qt::MouseButton button, int x, int y);
    void Image1MouseUp(Qt::MouseButton button, int x, int y);
    void Image1Click();
    void TrendRb0Click(int tag);
    void LinePen1Click(int tag);
    void Line2Click();
    void Line3Click();
    void HLineClick(int tag);
    void HSetting1Click(int tag);

    void RefreshChartCursor();
    void DrawChartCrosshair();
    void ResetChartCursor();
    void DrawMeasureLine(int index);
    // A new chart: objects and measurement lines are gone.
    void ClearForNewChart();
    void CloseParaForm();
    // The chart image was painted afresh: the cursor lines are gone and are drawn again.
    void ChartRepainted();
    bool CursorLinesShown() const { return linesShown_; }

private:
    void syncMeasureDrag();
    int trendChoice() const;
    void drawCursorLines(int x, int y);
    void eraseCursorLines();
    void selectGridRow(int x);
    void showBox();
    void drawObject(int k);
    void repaintImage();

    TChartView& view_;
    TMainFrameLink& frame_;
    TRirarDraw& e_;
    TCursorValue cursorValue_;
    bool linesShown_ = false; // cursor lines on the image, at drawnX_, drawnY_
    int drawnX_ = 0, drawnY_ = 0;
};

} // namespace qv
