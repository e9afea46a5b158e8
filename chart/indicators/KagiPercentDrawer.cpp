// Code 18: kagi chart of the closes with a percentage reversal, along the time axis or compact.
#include "chart/indicators/DrawerSupport.h"
#include "chart/indicators/IndicatorDrawers.h"
#include "chart/model/EngineState.h"

#include "platform/canvas/Canvas.h"

namespace qv {

using namespace drawers;

// Works in two passes from the oldest bar (barCount) to the latest (1): the first finds the
// starting direction, the second follows the legs and draws them with the image's pen, whose
// position carries the line from bar to bar.
void DrawKagiPercent(TRirarDraw& e, const TTechCall& call)
{
    const int barCount = std::min(e.BarCount(), kMaxChartBars);
    if (barCount < 2)
        return;
    const int amount = call.P[1], layout = call.P[2];
    const bool writePrices = call.P[3] == 1 && layout == 1;
    // The amount is in hundredths of a percent: 300 gives the factors 1.03 and 0.97.
    const double up = (10000.0 + amount) / 10000.0, down = (10000.0 - amount) / 10000.0;
    const auto close = [&](int j) { return static_cast<double>(e.ChartBars()[j].Close); };

    // The first close that is far enough from the oldest one sets the direction; if none is,
    // nothing is drawn.
    const double c0 = close(barCount);
    bool rising = false, started = false;
    for (int j = barCount - 1; j >= 1; --j) {
        if (close(j) >= c0 * up) {
            rising = started = true;
            break;
        }
        if (close(j) <= c0 * down) {
            started = true;
            break;
        }
    }
    if (!started)
        return;
    // extreme is the furthest close of the current leg, turn the price where that leg began, and
    // before the turn preceding it, which is the level that switches between yang and yin.
    double extreme = c0, turn = c0, before = c0;
    bool yang = rising;
    const int shown = capShown(e, barCount);

    EngineState(e).CurrentMin() = priceMin(e);
    EngineState(e).CurrentMax() = priceMax(e);
    EngineState(e).CurrentPane() = call.Pane;
    e.SelectChartPane(call.Pane);
    e.SetPaneScale();
    if (evenFlag(call.ScaleFlag))
        e.DrawAxisLabels(e.ChartColors()[3], true);

    TCanvas* img = e.ChartImage();
    const int32_t yangColour = e.LineColor(call.C[1]), yinColour = e.LineColor(call.C[2]);
    img->Pen = TPen{rising ? yangColour : yinColour, 1, psSolid, pmCopy};
    img->Font.Name = QStringLiteral("ＭＳ ゴシック");
    img->Font.SetSize(10);
    img->Font.Color = e.ChartColors()[3];
    const auto vertical = [&](int32_t colour, double to) {
        img->Pen.Color = colour;
        img->LineTo(img->PenPos.x(), e.ValueToY(to, e.CurrentMax()));
    };
    int x = 3;
    // The loop covers the bars older than the shown ones too, without drawing, so that direction,
    // colour and turning prices are already right at the first shown bar.
    for (int j = barCount; j >= 1; --j) {
        const double c = close(j);
        const bool drawn = j <= shown;
        if (layout == 1)
            x = e.BarCentre()[j];
        if (j == shown)
            img->MoveTo(x, e.ValueToY(c, e.CurrentMax()));
        // The reversal is measured from the leg's extreme: with an amount of 300 and a falling leg
        // at 1000, a close of 1031 turns it and 1029 does not.
        if ((!rising && c >= extreme * up) || (rising && c <= extreme * down)) {
            if (j < shown) {
                if (writePrices) {
                    // The pen position is saved and put back after the text, since the connecting
                    // line below starts from it.
                    const QPoint pen = img->PenPos;
                    const QString text = e.PriceText(static_cast<int64_t>(extreme), e.DisplayDecimals());
                    const int ty = rising ? pen.y() - 13 : pen.y() + 1; // a turn down leaves a high
                    // Moves the text left by 7 pixels a character, so four characters start 28
                    // pixels before x.
                    img->TextOut(x - 7 * static_cast<int>(text.size()), ty, text);
                    img->MoveTo(pen.x(), pen.y());
                }
                if (layout == 2)
                    x += 3;
                img->LineTo(x, img->PenPos.y());
            }
            // After the flip the same bar goes on to the tests below, which draw the first stretch
            // of the new leg.
            rising = !rising;
            before = turn;
            turn = extreme;
        }
        if (!rising && c < extreme) {
            if (drawn) {
                if (!yang) {
                    vertical(yinColour, c);
                } else if (c < before) { // the waist is broken
                    // The leg changes colour at the broken level: with before at 950, a fall from
                    // 960 to 940 is yang down to 950 and yin from there.
                    vertical(yangColour, before);
                    vertical(yinColour, c);
                } else {
                    vertical(yangColour, c);
                }
            }
            if (yang && c < before)
                yang = false;
            extreme = c;
        } else if (rising && c > extreme) {
            if (drawn) {
                if (yang) {
                    vertical(yangColour, c);
                } else if (c > before) { // the shoulder is broken
                    vertical(yinColour, before);
                    vertical(yangColour, c);
                } else {
                    vertical(yinColour, c);
                }
            }
            if (!yang && c > before)
                yang = true;
            extreme = c;
        }
    }
    e.ClipToClient(img);
}

} // namespace qv
