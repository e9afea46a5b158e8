/*
 * Computes what the mouse tools measure between two bars and words the results. MeasureSpan gets
 * its price pair from RateStartPrice and RateEndPrice, and its sums go either to MeasureBoxTexts
 * for the floating box or through TMeasureLines::Set into a stored line. A line is first made with
 * Open, whose index Set then fills; the count belongs to the caller and must be passed back
 * unchanged.
 */
#include "chartscreens/engine/ChartTools.h"

#include "core/numbers/NumberText.h"
#include "platform/text/Format.h"

#include <algorithm>

namespace qv {

// The tables must keep the order of RateStartPrice and RateEndPrice: n = 6 gives row 1 and column
// 1, the open as start and the high as end.
QString DailyRateCaption(int n)
{
    static const char16_t* const ends[4] = {u"始値", u"高値", u"安値", u"終値"};
    static const char16_t* const starts[4] = {u"終値", u"始値", u"高値", u"安値"};
    if (n < 1 || n > 16)
        return {};
    if (n == 1)
        return QStringLiteral("始点：終値    終点：始値");
    return QStringLiteral("         ") + QString::fromUtf16(starts[(n - 1) / 4]) + QStringLiteral("             ") +
           QString::fromUtf16(ends[(n - 1) % 4]);
}

int32_t RateStartPrice(const TChartBar& bar, int n)
{
    switch ((std::clamp(n, 1, 16) - 1) / 4) {
    case 0:
        return bar.Close;
    case 1:
        return bar.Open;
    case 2:
        return bar.High;
    default:
        return bar.Low;
    }
}

int32_t RateEndPrice(const TChartBar& bar, int n)
{
    switch ((std::clamp(n, 1, 16) - 1) % 4) {
    case 0:
        return bar.Open;
    case 1:
        return bar.High;
    case 2:
        return bar.Low;
    default:
        return bar.Close;
    }
}

TMeasureSums MeasureSpan(const TChartBar* bars, int count, int startBar, int endBar, int rateNo)
{
    TMeasureSums m;
    const int lo = std::min(startBar, endBar);
    const int hi = std::max(startBar, endBar);
    // Counts the whole span, including positions outside the bars that the volume loop skips.
    m.BarCount = int64_t(hi) - lo + 1;
    for (int i = hi; i >= lo; --i) {
        if (i <= 0 || i > count)
            continue;
        if (bars[i].Volume != kEmpty)
            m.Volume += bars[i].Volume;
    }
    if (startBar > 0 && endBar > 0 && startBar <= count && endBar <= count) {
        // The start and end keep the order they were given in, unlike lo and hi, so the sign
        // follows the direction of the drag: 100 to 105 is 5.0.
        const int32_t s = RateStartPrice(bars[startBar], rateNo);
        const int32_t e = RateEndPrice(bars[endBar], rateNo);
        // A start price of 0 (or an empty price) has no rate.
        if (s != 0 && s != kEmpty && e != kEmpty)
            m.Rate = (double(e) - s) / s * 100.0;
    }
    return m;
}

TMeasureBoxTexts MeasureBoxTexts(const TMeasureSums& m)
{
    TMeasureBoxTexts t;
    t.Volume = Format("%13s", {AddThousandSeparators(QString::number(m.Volume))});
    t.Rate = Format("%13.2f", {m.Rate});
    t.Bars = Format("%13d", {m.BarCount});
    return t;
}

int32_t MeasureRateColour(double rate, int colorNo, int32_t colour54)
{
    if (rate > 0)
        return 0xFF00FF;
    if (rate < 0)
        return colorNo == 1 ? 0x008000 : 0xFFFF00;
    return colour54;
}

int TMeasureLines::Open(int32_t& count)
{
    ++count;
    if (count > kMaxMeasureLines) {
        count = kMaxMeasureLines;
        // Moves entries 2 to 100 down to 1 to 99, so every index a caller holds from before now
        // means the next newer line.
        std::copy(Lines.begin() + 2, Lines.end(), Lines.begin() + 1);
    }
    Lines[static_cast<size_t>(count)] = TMeasureLine{};
    return count;
}

void TMeasureLines::Set(int index, int32_t startBar, int32_t endBar, int32_t y, const TMeasureSums& m)
{
    if (index < 1 || index > kMaxMeasureLines)
        return;
    TMeasureLine& l = Lines[static_cast<size_t>(index)];
    l.StartBar = startBar;
    l.EndBar = endBar;
    l.Y = y;
    l.Volume = m.Volume;
    // Kept as whole hundredths of a percent: 1.234 is stored as 123 and MeasureLineLowerText shows
    // 1.23%.
    l.Rate100 = DelphiRound(m.Rate * 100.0);
    l.BarCount = m.BarCount;
}

QString MeasureLineUpperText(const TMeasureLine& l) { return AddThousandSeparators(QString::number(l.Volume)); }

QString MeasureLineLowerText(const TMeasureLine& l)
{
    return QString::number(l.BarCount) + u'(' + Format("%.2f", {double(l.Rate100) / 100.0}) + QStringLiteral("%)");
}

int StepParallelOffset(int offset, bool up) { return std::clamp(offset + (up ? 1 : -1), -100, 100); }

} // namespace qv
