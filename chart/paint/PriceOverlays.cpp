// Swing-high and swing-low labels of the price pane and the cross frames of two lines.
#include <algorithm>
#include <cmath>
#include <deque>
#include <queue>
#include <vector>

#include "chart/model/RirarDraw.h"
#include "chart/paint/PeakMarks.h"
#include "platform/canvas/Canvas.h"

namespace qv {

namespace {

// Marks of bars 1..n-1 (newest first) survive only if no bar of their window (j, j + w] is as
// far out (beyond(v(c), v(j)) or equal), and each mark clears the marks of its window that lie
// less far out; marks are taken from the oldest bar to the newest. The result is that of
// scanning every window bar by bar.
template <class Value, class Beyond>
void dominate(int n, int w, std::vector<char>& mark, Value v, Beyond beyond)
{
    std::deque<int> extreme; // window bars whose values decrease in the beyond order
    // The window's marks, the least far out on top.
    auto fartherOut = [&](int a, int b) { return beyond(v(a), v(b)); };
    std::priority_queue<int, std::vector<int>, decltype(fartherOut)> marks(fartherOut);
    for (int j = n - 1; j >= 1; --j) {
        // The window (j, min(j + w, n)] gains bar j + 1 and loses bar j + w + 1.
        const int c = j + 1;
        while (!extreme.empty() && !beyond(v(extreme.back()), v(c)))
            extreme.pop_back();
        extreme.push_back(c);
        while (extreme.front() > j + w)
            extreme.pop_front();
        if (!mark[static_cast<size_t>(j)])
            continue;
        const int32_t vj = v(j);
        while (!marks.empty() && beyond(vj, v(marks.top()))) {
            const int m = marks.top();
            marks.pop();
            if (m <= j + w)
                mark[static_cast<size_t>(m)] = 0; // a mark beyond the window never returns to one
        }
        if (!beyond(vj, v(extreme.front())))
            mark[static_cast<size_t>(j)] = 0;
        else
            marks.push(j);
    }
}

} // namespace

void KeepDominantPeaks(const TChartBar* bars, int n, int w, std::vector<char>& highMarks, std::vector<char>& lowMarks)
{
    dominate(
        n, w, highMarks, [bars](int j) { return bars[j].High; }, [](int32_t a, int32_t b) { return a > b; });
    dominate(
        n, w, lowMarks, [bars](int j) { return bars[j].Low; }, [](int32_t a, int32_t b) { return a < b; });
}

void TRirarDraw::DrawPeakLabels(const TChartBar* bars)
{
    TCanvas* img = ChartImage_;
    if (!img || !bars)
        return;
    const int n = std::clamp(std::min(BarCount_, TickCount_), 0, kMaxChartBars);
    if (n < 2)
        return;
    std::vector<TChartBar> b(bars, bars + n + 1); // the marks work on a copy
    std::vector<char> hm(static_cast<size_t>(n + 1), 0), lm(static_cast<size_t>(n + 1), 0);
    auto H = [&](int j) { return b[static_cast<size_t>(j)].High; };
    auto L = [&](int j) { return b[static_cast<size_t>(j)].Low; };
    // 1. Local extremes (bar n, the oldest, is never marked).
    for (int j = n - 1; j >= 2; --j) {
        hm[static_cast<size_t>(j)] = H(j) > H(j + 1) && H(j) >= H(j - 1);
        lm[static_cast<size_t>(j)] = L(j) < L(j + 1) && L(j) <= L(j - 1);
    }
    hm[1] = H(1) > H(2);
    lm[1] = L(1) < L(2);
    // 2. Dominance over the next w older bars: a mark whose window (j, j + w] holds a value as
    // high (low) goes, and it removes the lower (higher) marks of that window. Walked once
    // from the oldest bar with the window's extreme in a deque and the window's marks in a
    // heap by value, instead of scanning w bars per mark.
    KeepDominantPeaks(b.data(), n, std::max(10, (n - 1) / 25), hm, lm);
    // 3. Alternation from older to newer bars.
    int state = 0, lastMark = n; // 0 none, 1 high, 2 low
    for (int j = n - 1; j >= 1; --j) {
        if (state == 1 && hm[static_cast<size_t>(j)]) {
            int best = 0;
            for (int c = lastMark - 1; c > j; --c)
                if (best == 0 || L(c) < L(best))
                    best = c;
            if (best != 0)
                lm[static_cast<size_t>(best)] = 1;
        } else if (state == 2 && lm[static_cast<size_t>(j)]) {
            int best = 0;
            for (int c = lastMark - 1; c > j; --c)
                if (best == 0 || H(c) > H(best))
                    best = c;
            if (best != 0)
                hm[static_cast<size_t>(best)] = 1;
        }
        if (hm[static_cast<size_t>(j)]) {
            state = 1;
            lastMark = j;
        }
        if (lm[static_cast<size_t>(j)]) {
            state = 2;
            lastMark = j;
        }
    }
    // 4-5. Labels: time and price centred on the bar.
    img->Font.Name = QStringLiteral("ＭＳ ゴシック");
    img->Font.Height = 12;
    img->Font.Color = ChartColors_[5];
    img->Brush = TBrush{ChartColors_[0], bsSolid};
    const int p = (CurrentPane_ >= 1 && CurrentPane_ <= 8) ? CurrentPane_ : 8;
    const int d = PaneReverse_[static_cast<size_t>(p)] ? -5 : 25;
    const int W = img->Width();
    // Where a label's line starts: centred on the bar, kept whole inside the chart.
    auto left = [&](int j, int tw) {
        int x = BarCentre_[j] - tw / 2;
        if (j == 1 && x + tw > W)
            x = W - tw;
        return std::max(x, 0);
    };
    const int lineHeight = img->TextHeight(QStringLiteral("0"));
    for (int j = n - 1; j >= 1; --j) {
        if (!hm[static_cast<size_t>(j)] && !lm[static_cast<size_t>(j)])
            continue;
        const int key = b[static_cast<size_t>(j)].Key;
        QString t;
        if (ChartMode_ == TChartMode::Tick) {
            if (RangeIndexChart_ && key >= kWrapTimeLimit)
                break;
            t = FormatInternalTime(key, false);
        } else if (ChartMode_ == TChartMode::Minute) {
            const QString s = QString::asprintf("%06d", key % 1000000);
            t = s.mid(2, 2) + QLatin1Char(':') + s.mid(4, 2);
            if (t.startsWith(QLatin1Char('0')))
                t.remove(0, 1);
        } else {
            t = QString::asprintf("%2d/%2d", (key / 100) % 100, key % 100);
        }
        t.remove(QLatin1Char(' '));
        for (int kind = 0; kind < 2; ++kind) {
            const bool high = kind == 0;
            if (high ? !hm[static_cast<size_t>(j)] : !lm[static_cast<size_t>(j)])
                continue;
            const int32_t v = high ? H(j) : L(j);
            const QString price = PriceText(v, DisplayDecimals()).left(9);
            int y;
            if (high)
                y = std::max(0, ValueToY(v, CurrentMax_) - d);
            else
                y = std::min(ValueToY(v, CurrentMax_) + d, PaneBottom_[p] - 1) - 20;
            const int tw = img->TextWidth(t), pw = img->TextWidth(price);
            const int xt = left(j, tw), xp = left(j, pw);
            // Every marked peak is labelled: peaks close together overlap, the newer label over
            // the older, so the newest peak always shows its label whole.
            img->TextOut(xt, y, t);
            img->TextOut(xp, y + 10, price);
            PeakLabelRects_.push_back({std::min(xt, xp), y, std::max(xt + tw, xp + pw), y + 10 + lineHeight});
        }
    }
}

void TRirarDraw::DrawCrossFrames(const double* B, const double* A, int count, int32_t upColour, int32_t downColour)
{
    TCanvas* img = ChartImage_;
    if (!img || !A || !B)
        return;
    count = std::clamp(count, 0, kMaxChartBars);
    if (count < 2)
        return;
    img->Pen.Style = psSolid;
    img->Pen.Mode = pmCopy;
    img->Brush.Style = bsSolid;
    const auto empty = [](double v) { return v == kEmptyValue || !std::isfinite(v); };
    const bool everyKey = EveryKeyInDrawRange();
    thread_local std::vector<TColoredRect> frames;
    frames.clear();
    // From the oldest bar on. A crossing at k is framed when A, after k and before its next gap,
    // ends up on the other side of B: above/below say whether A lies above/below B anywhere in
    // k + 1 .. that gap.
    bool above = false, below = false;
    for (int k = count - 1; k >= 1; --k) {
        if (!everyKey && !KeyInDrawRange(ChartBars_[k].Key))
            break;
        const double a1 = A[k + 1], b1 = B[k + 1];
        if (empty(a1)) {
            above = below = false;
            continue;
        }
        above = above || a1 > b1;
        below = below || a1 < b1;
        const double a0 = A[k], b0 = B[k];
        if (empty(a0))
            continue;
        bool up;
        if (a0 < b0 && a1 >= b1)
            up = true;
        else if (a0 > b0 && a1 <= b1)
            up = false;
        else
            continue;
        if (!(up ? above : below))
            continue;
        const double xl = BarCentre_[k + 1];
        double xr = BarCentre_[k];
        if (xr == xl)
            xr += 1;
        const double sa = (a0 - a1) / (xr - xl), sb = (b0 - b1) / (xr - xl);
        const double ia = a1 - sa * xl, ib = b1 - sb * xl;
        const double xi = (ia == ib || sa == sb) ? 0.0 : (ib - ia) / (sa - sb);
        const double v = sa * xi + ia;
        const int yc = ValueToY(v, CurrentMax_);
        int x1 = BarRight_[k + 1], x2 = BarLeft_[k];
        const double d1 = std::fabs(a1 - b1), d0 = std::fabs(a0 - b0);
        if (d1 < d0) {
            x1 = BarCentre_[k + 1];
            x2 = BarLeft_[k];
        } else if (d1 > d0) {
            x1 = BarRight_[k + 1];
            x2 = BarCentre_[k];
        }
        if (std::abs(ValueToY(a1, CurrentMax_) - ValueToY(b1, CurrentMax_)) <= 1) {
            x1 = BarLeft_[k + 1];
            x2 = BarRight_[k + 1];
        }
        if (std::abs(ValueToY(a0, CurrentMax_) - ValueToY(b0, CurrentMax_)) <= 1) {
            x1 = BarLeft_[k];
            x2 = BarRight_[k];
        }
        if (GdCrossAltPosition_) {
            x1 = BarLeft_[k];
            x2 = BarRight_[k];
        }
        const int xc = x1 + (x2 - x1) / 2;
        frames.push_back({Rect(xc - 4, yc - 4, xc + 4, yc + 4), up ? upColour : downColour});
    }
    if (frames.empty())
        return;
    img->FrameRects(frames);
    img->Brush.Color = frames.back().Color;
    img->Pen.Color = frames.back().Color;
}

} // namespace qv
