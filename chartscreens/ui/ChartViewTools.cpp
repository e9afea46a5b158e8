// The chart view's tools: the mouse tools on the chart image, attached to the view, and the
// view's TChartScreen calls that they answer.
#include "chartscreens/ui/ChartMouse.h"
#include "chartscreens/ui/ChartSliderView.h"
#include "chartscreens/ui/ChartScreenMenus.h"
#include "chartscreens/ui/ChartDetailPanel.h"
#include "chartscreens/ui/ChartView.h"
#include "mainwin/ui/MainFrameLink.h"
#include "mainwin/ui/ChartMenus.h"
#include "core/settings/RegInfo.h"
#include "platform/canvas/Image.h"
#include "platform/forms/Input.h"

#include "platform/grid/StringGrid.h"

#include <QCursor>

#include <algorithm>

namespace qv {

void AttachChartTools(TChartView& view, TMainFrameLink& frame)
{
    view.Mouse = new TChartMouse(view, frame);
    view.Slider = new TChartSliderView(view, frame);
    view.Menus = new TChartScreenMenus(view, frame);
    view.Detail = new TChartDetailPanel(view, frame);
    view.InfoPanelDrawn = [&view] { view.Detail->Draw(); };
    view.LayoutTickAndInfoPanes();
    // A repaint leaves a fresh image: the cursor is drawn again where it was.
    view.ChartPainted = [&view] {
        if (view.Mouse)
            view.Mouse->ChartRepainted();
        // New data, a new range or a new layout: the slider follows (not while it is dragged).
        if (view.Slider && !view.Slider->Window.Dragging && RegInfo.Chart.SliderMode && view.ChartEngineMode() > 0)
            view.Slider->SetSliderRange(true);
    };
}

int TChartView::ChartEngineMode() const { return e_.ChartMode(); }

bool TChartView::CrosshairShown() const { return Mouse && Mouse->CursorX != kEmpty && Mouse->CursorFrozen; }

void TChartView::DrawChartCrosshair()
{
    if (Mouse)
        Mouse->DrawChartCrosshair();
}

void TChartView::RefreshChartCursor()
{
    if (Mouse)
        Mouse->RefreshChartCursor();
}

void TChartView::SaveChartPicture()
{
    if (Menus)
        Menus->SaveChartPicture();
}

void TChartView::SaveTableCsvAs()
{
    if (Menus)
        Menus->SaveCSVClick(1);
}

void TChartView::SliderMouse(QEvent* e)
{
    if (Slider)
        Slider->SliderMouse(e);
}

void TChartView::SetSliderRange(int flag)
{
    if (Slider)
        Slider->SetSliderRange(true);
    (void)flag;
}

bool TChartView::Key(uint16_t virtualKey, TShiftState shift)
{
    const bool arrow = virtualKey >= 0x25 && virtualKey <= 0x28; // Left, Up, Right, Down
    const bool lineDrawing = RegInfo.Chart.TrendLineMode == 1;
    // Alt+arrow steps the mouse pointer over the chart image (Shift: 10 pixels), for pointing
    // at a bar precisely.
    if (arrow && !lineDrawing && !(Mouse && Mouse->CursorFrozen) && (shift & ssAlt) && !(shift & ssCtrl) && Image1) {
        const int step = (shift & ssShift) ? 10 : 1;
        QPoint p = Image1->mapFromGlobal(QCursor::pos());
        p += QPoint(virtualKey == 0x25   ? -step
                    : virtualKey == 0x27 ? step
                                         : 0,
                    virtualKey == 0x26   ? -step
                    : virtualKey == 0x28 ? step
                                         : 0);
        p.setX(std::clamp(p.x(), 0, std::max(0, Image1->width() - 1)));
        p.setY(std::clamp(p.y(), 0, std::max(0, Image1->height() - 1)));
        QCursor::setPos(Image1->mapToGlobal(p));
        return true;
    }
    if (Slider && (shift & ssShift) && e_.ChartMode() != TChartMode::Tick && Page.SliderPanel->isVisible() &&
        e_.BarCount() > 0)
        return sliderKey(virtualKey);
    // Plain arrows step the row of the value grid in front.
    if (arrow && !lineDrawing) {
        TStringGrid* g = TrendPaneMode == 2 ? ValueGrid2 : ValueGrid1;
        if (g) {
            const int row = g->Row() + ((virtualKey == 0x25 || virtualKey == 0x26) ? -1 : 1);
            if (row >= 0 && row < g->RowCount())
                g->SetRow(row);
        }
        return true;
    }
    return false;
}

bool TChartView::sliderKey(uint16_t virtualKey)
{
    // Shift keys of the slider and the zoom, while the slider shows on a chart other than ticks.
    switch (virtualKey) {
    case 0x21: // PageUp
    case 0x22: // PageDown
        Slider->ZoomMainChart(virtualKey == 0x21 ? kZoomOut : kZoomIn, Image1->mapFromGlobal(QCursor::pos()));
        return true;
    case 0x23:
        return Slider->SliderKey(TSliderKeyCode::End, true);
    case 0x24:
        return Slider->SliderKey(TSliderKeyCode::Home, true);
    case 0x25:
        return Slider->SliderKey(TSliderKeyCode::Left, true);
    case 0x27:
        return Slider->SliderKey(TSliderKeyCode::Right, true);
    default:
        return false;
    }
}

} // namespace qv
