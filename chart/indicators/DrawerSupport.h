#pragma once
// Small helpers shared by the indicator drawers.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>

#include "chart/calc/QVCalc.h"
#include "chart/model/RirarDraw.h"
#include "chart/model/EngineState.h"
#include "platform/canvas/Canvas.h"

namespace qv::drawers {

inline CalcBars barsOf(const TRirarDraw& e)
{
    CalcBars b = calcBars(&e.ChartBars()[1], std::min(e.BarCount(), kMaxChartBars));
    if (e.BarColumnsValid())
        b.columns = &e.BarColumns();
    return b;
}

inline bool tickMode(const TRirarDraw& e) { return e.ChartMode() == TChartMode::Tick; }

// Device colour of a colour number; numbers below 1 pick the probe colours (0, 1, 2 and below).
inline int32_t deviceColour(const TRirarDraw& e, int number)
{
    if (number < 1)
        return e.ProbeColors()[number < -1 ? 2 : static_cast<size_t>(-number)];
    return e.LineColor(number);
}

// A shown count, no more than the tick count outside tick mode.
inline int capShown(const TRirarDraw& e, int count) { return tickMode(e) ? count : std::min(count, e.TickCount()); }
// The cap itself (no cap in tick mode).
inline int shownCap(const TRirarDraw& e) { return tickMode(e) ? INT_MAX : e.TickCount(); }

inline double priceMax(const TRirarDraw& e)
{
    return e.PriceMax()[static_cast<size_t>(e.PriceRangeSlot(e.ChartMode()))];
}
inline double priceMin(const TRirarDraw& e)
{
    return e.PriceMin()[static_cast<size_t>(e.PriceRangeSlot(e.ChartMode()))];
}

// Latest value of a price-valued line, in price format with the header's display decimals.
inline void priceLegend(TRirarDraw& e, int colour, double value, int group = 0, int index = 0)
{
    const int d = e.DisplayDecimals();
    if (d != 0)
        e.DrawValueLegend(group, index, true, true, colour, d, value, 0);
    else
        e.DrawValueLegend(group, index, true, true, colour, 0, 0, value == kEmptyValue ? kEmpty : RoundI(value));
}
// Latest value of a plain line with 2 decimals.
inline void plainLegend(TRirarDraw& e, int colour, double value)
{
    e.DrawValueLegend(0, 0, false, true, colour, 2, value, 0);
}

inline bool evenFlag(int scaleFlag) { return (scaleFlag & 1) == 0; }

// Folds an own range into a common-scale pair.
inline void widenPair(TCommonPair* pair, const MinMax& own)
{
    if (!pair)
        return;
    pair->Min = std::min(pair->Min, own.min);
    pair->Max = std::max(pair->Max, own.max);
}

// Fixed ranges of the zero-centred panes: a flat range widened by a tenth of its value, 0..0
// as -10..10, optionally symmetric, then widened by 10 % with the +-1.1 floor.
inline void fixCommonRange(double& max, double& min, bool flatWiden, bool symmetric)
{
    if (max == 0 && min == 0) {
        max = 10;
        min = -10;
    } else if (flatWiden && max == min) {
        max += std::fabs(max) / 10;
        min -= std::fabs(min) / 10;
    }
    if (symmetric)
        SymmetricRange(max, min);
    WidenZeroRange(max, min, 10);
}

// MoveTo the first point and LineTo each later one, as one polyline where the canvas merges the
// points of a pixel column (a raster with a thin solid copy pen): the same pixels, and the pen
// ends on the last point either way.
inline void strokePoints(TCanvas* c, std::span<const QPoint> points)
{
    if (points.empty())
        return;
    if (c->MergesColumns()) {
        c->Polyline(points);
    } else {
        c->MoveTo(points[0].x(), points[0].y());
        for (size_t i = 1; i < points.size(); ++i)
            c->LineTo(points[i].x(), points[i].y());
    }
    c->MoveTo(points.back().x(), points.back().y());
}

// What a drawer computes from the bars alone: the value and the routine's return.
template <class T>
struct Kept {
    T value{};
    int result = 0;
};

// N series made by makeSeries() and a range, as the series routines fill them.
template <int N>
struct SeriesSet {
    std::array<Series, N> s;
    MinMax range;
    SeriesSet()
    {
        for (Series& x : s)
            x = makeSeries();
    }
};

// The value compute(value) fills (and its return) for the routine name given the numbers args,
// computed once while the chart's bars stay the same and kept across paints; the routine must
// read nothing but the bars and args. Outside a paint it is computed on every call.
template <class T, class F>
std::shared_ptr<const Kept<T>> kept(TRirarDraw& e, const char* name, std::initializer_list<int64_t> args, F&& compute)
{
    const bool keep = e.KeptResultsValid();
    if (keep)
        for (TRirarDraw::TKeptResult& r : EngineState(e).KeptResults())
            if (std::strcmp(r.Name, name) == 0 && *r.Type == typeid(T) && r.Key.size() == args.size() &&
                std::equal(args.begin(), args.end(), r.Key.begin())) {
                r.Paint = e.PaintSerial();
                return std::static_pointer_cast<const Kept<T>>(r.Value);
            }
    auto made = std::make_shared<Kept<T>>();
    made->result = compute(made->value);
    if (keep)
        EngineState(e).KeptResults().push_back({name, &typeid(T), std::vector<int64_t>(args), made, e.PaintSerial()});
    return made;
}

} // namespace qv::drawers
