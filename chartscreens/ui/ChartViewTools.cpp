// The chart view's tools: the mouse tools on the chart image, attached to the view, and the
// view's TChartScreen calls that they answer.
#include "chartscreens/ui/ChartMouse.h"
#include "chartscreens/ui/ChartView.h"
#include "mainwin/ui/QVMainFrame.h"

namespace qv {

void AttachChartTools(TChartView& view, TQVMainFrame& frame)
{
    view.Mouse = new TChartMouse(view, frame);
    // A repaint leaves a fresh image: the cursor is drawn again where it was.
    view.ChartPainted = [&view] {
        if (view.Mouse)
            view.Mouse->ChartRepainted();
    };
}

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

} // namespace qv
