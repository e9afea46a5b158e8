// Code 17: parabolic stop and reverse, rising and falling runs in two colours.
#include "chart/indicators/DrawerSupport.h"
#include "chart/indicators/IndicatorDrawers.h"
#include "chart/model/EngineState.h"

#include "platform/canvas/Canvas.h"

namespace qv {

using namespace drawers;

int ParabolicMarkHalfWidth(int bodyWidth) { return bodyWidth > 4 ? std::clamp(RoundI(bodyWidth * 0.2), 2, 5) : 0; }

void DrawParabolic(TRirarDraw& e, const TTechCall& call)
{
    const auto ks = kept<SarSeries>(e, "ParabolicSar", {call.P[1], call.P[2], e.BarCount()},
                                    [&](SarSeries& s) { return ParabolicSar(barsOf(e), call.P[1], call.P[2], s); });
    if (!ks->result)
        return;
    const SarSeries& sar = ks->value;
    const double max = priceMax(e), min = priceMin(e);
    EngineState(e).CurrentMin() = min;
    EngineState(e).CurrentMax() = max;
    EngineState(e).CurrentPane() = call.Pane;
    const int shown = capShown(e, e.BarCount() - 4);
    if (shown < 1)
        return;
    // Mark half-width from the wider of the two newest bodies.
    const int w = std::max(e.BarRight()[1] - e.BarLeft()[1], e.BarRight()[2] - e.BarLeft()[2]);
    const int h = ParabolicMarkHalfWidth(w);
    const auto colourOf = [&](int bar) { return sar.rising[static_cast<size_t>(bar)] ? call.C[1] : call.C[2]; };

    bool first = true;
    int oldest = shown;
    while (oldest >= 1) {
        int newest = oldest;
        while (newest > 1 && sar.rising[static_cast<size_t>(newest - 1)] == sar.rising[static_cast<size_t>(oldest)])
            --newest;
        if (oldest > 1 && first) {
            // The first run scales the pane (with its labels when asked).
            e.PlotLineSeriesMark(sar.sar.data(), true, h, colourOf(oldest), call.ScaleFlag, newest, oldest, max, min);
            first = false;
            // The later runs share that scale and pane: it is selected once for all of them
            // (the pane's edge lines lie outside its clip, so no run draws over them).
            e.SelectChartPane(call.Pane);
            e.SetPaneScale();
        } else if (oldest > 1) {
            if (newest != oldest) // a line leaves the brush as a plotted series does
                e.ChartImage()->Brush = TBrush{e.ChartColors()[0], bsSolid};
            e.StrokeSeriesMark(sar.sar.data(), true, h, e.PlotterColour(colourOf(oldest)), newest, oldest);
        } else {
            // Bar 1 as a run of its own: a mark drawn straight on the image, without labels.
            e.SelectChartPane(call.Pane);
            e.SetPaneScale();
            TCanvas* img = e.ChartImage();
            img->Pen = TPen{e.LineColor(colourOf(1)), 1, psSolid, pmCopy};
            const int x = e.BarCentre()[1];
            const int y = e.ValueToY(sar.sar[1], e.CurrentMax());
            if (h < 1) {
                img->SetPixel(x, y, img->Pen.Color);
            } else {
                img->MoveTo(x - h, y);
                img->LineTo(x + h, y);
            }
            e.ClipToClient(img);
        }
        oldest = newest - 1;
    }
    e.ClipToClient(e.ChartImage());
    const int colour = colourOf(1);
    e.DrawValueLegend(0, 0, true, true, colour, 2, sar.sar[1], 0);
    e.RegisterInfoSeries(shown, 0, colour, sar.sar.data(), ks);
}

} // namespace qv
