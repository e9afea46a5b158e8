// Code 15: horizontal histogram of traded volume by closing-price band.
#include "chart/indicators/DrawerSupport.h"
#include "chart/indicators/IndicatorDrawers.h"
#include "chart/model/EngineState.h"

#include "platform/canvas/Canvas.h"

namespace qv {

using namespace drawers;

void DrawVolumeByPrice(TRirarDraw& e, const TTechCall& call)
{
    // The price range goes into the engine state first, because the band width and the y positions
    // below are worked out from it.
    EngineState(e).CurrentMin() = priceMin(e);
    EngineState(e).CurrentMax() = priceMax(e);
    EngineState(e).CurrentPane() = call.Pane;
    e.SelectChartPane(call.Pane);
    e.SetPaneScale();
    const int32_t colour = e.LineColor(call.C[1]);
    if (evenFlag(call.ScaleFlag))
        e.DrawAxisLabels(colour, true);
    TCanvas* img = e.ChartImage();
    // The fullest band reaches 90% of the image width: 900 pixels on an image 1000 wide.
    const int maxLength = RoundI(img->Width() * 0.9);
    const int q = VolumeBandWidth(e.CurrentMax() - e.CurrentMin());
    const int shown = capShown(e, std::min(e.BarCount(), kMaxChartBars));
    const VolumeBands bands = VolumeByPrice(barsOf(e), shown, q);
    // Besides skipping an empty histogram, this keeps the division by bands.largest below from
    // meeting zero. The clip is still reset on this path, as at the normal end.
    if (!bands.inRange || bands.largest == 0) {
        e.ClipToClient(img);
        return;
    }
    img->Pen.Mode = pmCopy;
    img->Font.Name = QStringLiteral("ＭＳ ゴシック");
    img->Font.Color = colour;
    img->Brush.Style = bsSolid;
    for (int i = 0; i <= bands.highest; ++i) {
        // Band i covers prices from base + i * q to base + (i + 1) * q, so with base 1000 and q 50
        // band 2 spans 1100 to 1150 and shares an edge with band 3. The product is taken in 64
        // bits so it cannot overflow an int.
        const int y1 = e.ValueToY(static_cast<double>(bands.base + static_cast<int64_t>(i) * q), e.CurrentMax());
        const int y2 = e.ValueToY(static_cast<double>(bands.base + static_cast<int64_t>(i + 1) * q), e.CurrentMax());
        const int top = std::min(y1, y2), bottom = std::max(y1, y2);
        // Scaled against the fullest band: a total of 300 with largest 1200 and maxLength 900
        // gives 225 pixels.
        const int length = RoundI(static_cast<double>(bands.total[static_cast<size_t>(i)]) / bands.largest * maxLength);
        img->Brush.Color = colour;
        img->FrameRect(Rect(0, top, length, bottom));
        if (e.Hatching())
            for (int x = 0; x <= length - 1; x += 8)
                for (int y = top + 1; y < bottom; ++y)
                    if (y % 4 == 0)
                        img->SetPixel(x, y, colour);
        if (call.P[1] == 1) {
            // The text height is the band height less 4, at least 4, rounded up to even and capped
            // at 14: a band of 15 pixels gives 11, then 12.
            int fh = std::max(bottom - top - 4, 4);
            if (fh % 2 != 0)
                ++fh;
            fh = std::min(fh, 14);
            img->Font.Height = fh;
            const QString text = QString::number(bands.total[static_cast<size_t>(i)]);
            // The brush now holds the text background, which is why each pass sets it back to the
            // line colour before its frame.
            img->Brush.Color = e.ChartColors()[0];
            // Right-aligns the number using an estimated digit width of 0.6 of the height: five
            // digits at height 12 take 5 * 7 + 2 = 37 pixels, so a bar of 225 starts its text at
            // 188. On a bar too short for it, the text starts at 0 and runs past the end.
            const int x = std::max(0, length - static_cast<int>(text.size()) * RoundI(fh * 0.6) - 2);
            img->TextOut(x, (top + bottom) / 2 - fh / 2, text);
        }
    }
    e.ClipToClient(img);
}

} // namespace qv
