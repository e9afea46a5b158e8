// The chart view's tools: the mouse tools on the chart image, attached to the view, and the
// view's TChartScreen calls that they answer.
#include "chartscreens/ui/ChartMouse.h"
#include "chartscreens/ui/ChartSliderView.h"
#include "chartscreens/ui/ChartScreenMenus.h"
#include "chartscreens/ui/ChartDetailPanel.h"
#include "chartscreens/ui/ChartView.h"
#include "mainwin/ui/QVMainFrame.h"
#include "mainwin/ui/ChartMenus.h"
#include "core/RegInfo.h"
#include "platform/canvas/Image.h"
#include "platform/forms/Input.h"

#include <QCursor>

namespace qv {

void AttachChartTools(TChartView& view, TQVMainFrame& frame)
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

int TChartView::ChartEngineMode() const { return e_.ChartMode; }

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

void TChartView::SetSliderRange(int flag)
{
    if (Slider)
        Slider->SetSliderRange(true);
    (void)flag;
}

bool TChartView::Key(uint16_t virtualKey, TShiftState shift)
{
    // Shift keys of the slider and the zoom, while the slider shows on a chart other than ticks.
    if (!Slider || !(shift & ssShift) || e_.ChartMode == 0 || !f_.ChartMenus->SliderPanel->isVisible())
        return false;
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
