#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QGuiApplication>
#include <QImage>

#include "chart/model/ChartReplies.h"
#include "chart/model/EngineState.h"
#include "chart/model/RirarDraw.h"
#include "platform/canvas/Canvas.h"
#include "platform/text/LittleEndian.h"
#include "chart/tests/indicators/DrawerChart.h"
#include "chart/tests/model/ChartFixtures.h"
#include "chart/tests/paint/GuiApp.h"
#include "chart/tests/paint/HatchDotByDot.h"

using namespace qv;

namespace {

struct Images {
    TCanvas chart{800, 400}, time{800, 20}, scale{90, 400};
    void bind(TRirarDraw& e)
    {
        EngineState(e).ChartImage() = &chart;
        EngineState(e).TimeImage() = &time;
        EngineState(e).ScaleImage() = &scale;
    }
    QString save(const char* name)
    {
        const QString path = QStringLiteral(QV_BINARY_DIR "/") + QString::fromLatin1(name);
        test::WholeChart(chart, scale, time).save(path);
        return path;
    }
};

std::array<uint8_t, kChartHeadSize> header(int prevClose)
{
    std::array<uint8_t, kChartHeadSize> h{};
    le::put<uint16_t>(h.data(), 6, 7203);
    le::put<int32_t>(h.data(), 54, prevClose);
    le::put<int32_t>(h.data(), 58, 3000);
    h[76] = 15;
    h[194] = 1;
    doubleToReal48(prevClose + 3, h.data() + 93);
    return h;
}

void priceAndVolume(TRirarDraw& e)
{
    EngineState(e).TechCount() = 2;
    EngineState(e).TechList()[1] = TTechEntry{1, 1, 0, {0, 1, 0, 0, 0, 0}, {0, 5, 1, 4, 5, 1}};
    EngineState(e).TechList()[2] = TTechEntry{2, 2, 0, {0, 1, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}};
}

int countColour(const TCanvas& c, TColor col)
{
    int n = 0;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            n += c.Pixel(x, y) == col;
    return n;
}

// Minute days 1..count of 272 minutes each (day 1 the newest), the price walking from 1500
// through the oldest day first: step(m, d) moves it at minute m of day d.
template <class Step>
std::vector<TMinuteDay> minuteDays(int count, Step step)
{
    std::vector<TMinuteDay> days(20);
    int price = 1500;
    for (int d = count; d >= 1; --d) {
        TMinuteDay& day = days[static_cast<size_t>(d - 1)];
        day.Date = 20261210 - d;
        day.RefPrice = price;
        doubleToReal48(1.0, day.SplitRatioRaw.data());
        for (int m = 1; m <= 272; ++m) {
            const int o = price;
            price += step(m, d);
            day.Bars[static_cast<size_t>(m)] = {o, std::max(o, price) + 2, std::min(o, price) - 2, price, m * 1000};
        }
        day.FilledCount = 272;
    }
    return days;
}

// The price and volume of minute days painted at an interval, width pixels wide, with the
// labels of the price's highs and lows.
struct MinuteDaysChart {
    std::unique_ptr<TRirarDraw> e = std::make_unique<TRirarDraw>();
    Images img;
    void paint(const std::vector<TMinuteDay>& days, int interval, int width = 800)
    {
        ASSERT_TRUE(e->StoreMinuteReply(BuildMinuteReply(header(1500), days), 20));
        img.chart.SetSize(width, 400);
        img.time.SetSize(width, 20);
        img.bind(*e);
        EngineState(*e).ChartMode() = 1;
        EngineState(*e).IntervalKind() = interval;
        EngineState(*e).ShowHighLowValues() = true;
        priceAndVolume(*e);
        e->PaintChart(0);
    }
};

int g_calls = 0;
void throwingDrawer(TRirarDraw&, const TTechCall& c)
{
    if (!c.PrePass)
        throw std::runtime_error("broken");
}
void countingDrawer(TRirarDraw&, const TTechCall& c)
{
    if (!c.PrePass)
        ++g_calls;
}

} // namespace

TEST(PaintChart, DayChartWithCandlesVolumeAndAxes)
{
    test::ensureGuiApp();
    auto e = std::make_unique<TRirarDraw>();
    ASSERT_TRUE(e->StoreDayReply(BuildDayReply(header(1000), test::makeDayBars(120))));
    Images img;
    img.bind(*e);
    EngineState(*e).ChartMode() = 2;
    e->CalcPriceRange(); // as the chart screens do after a reply
    priceAndVolume(*e);
    int repaints = 0;
    EngineState(*e).RepaintRequest() = [&] { ++repaints; };
    e->PaintChart(0);
    EXPECT_FALSE(e->Busy());
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(e->BarCount(), 120);
    // Rising bodies in line colour 5 (red) and falling ones in 1 (green); volume in 2.
    EXPECT_GT(countColour(img.chart, GetLineColor(0, 5)), 100);
    EXPECT_GT(countColour(img.chart, GetLineColor(0, 1)), 100);
    EXPECT_GT(countColour(img.chart, GetLineColor(0, 2)), 100);
    EXPECT_GT(countColour(img.scale, e->ChartColors()[3]), 50); // value labels
    EXPECT_GT(countColour(img.time, e->ChartColors()[5]), 10);  // month labels
    EXPECT_EQ(e->InfoSeriesCount(), 2);                         // close and volume
    img.save("chart-day.png");

    // The dispatch reaches the indicator drawers: a moving average over the candles.
    QStringList trace;
    EngineState(*e).TraceLog() = [&](const QString& s) { trace << s; };
    EngineState(*e).TechCount() = 3;
    EngineState(*e).TechList()[3] = TTechEntry{3, 1, 1, {0, 25, 4, 0, 0, 0}, {0, 6, 0, 0, 0, 0}};
    e->PaintChart(0);
    EXPECT_TRUE(trace.isEmpty()) << trace.join(u'\n').toStdString();
    EXPECT_EQ(e->InfoSeriesCount(), 3);
    EXPECT_GT(countColour(img.chart, GetLineColor(0, 6)), 50);
    img.save("chart-day-average.png");
}

TEST(PaintChart, DayAxisLabelsOnlyTheBarsOnTheChart)
{
    test::ensureGuiApp();
    auto e = std::make_unique<TRirarDraw>();
    ASSERT_TRUE(e->StoreDayReply(BuildDayReply(header(1000), test::makeDayBars(120))));
    Images img;
    img.bind(*e);
    EngineState(*e).ChartMode() = 2;
    priceAndVolume(*e);
    // The 20 newest bars lie in one month: no month changes on the chart, none on its axis,
    // though the older loaded bars change months four times.
    EngineState(*e).TickCount() = 20;
    e->CalcPriceRange();
    e->PaintChart(0);
    EXPECT_EQ(countColour(img.time, e->ChartColors()[5]), 0);
    // 60 bars shown: the month changes among them are labelled.
    EngineState(*e).TickCount() = 60;
    e->CalcPriceRange();
    e->PaintChart(0);
    EXPECT_GT(countColour(img.time, e->ChartColors()[5]), 10);
}

TEST(PaintChart, TickAndFiveMinuteCharts)
{
    test::ensureGuiApp();
    auto e = std::make_unique<TRirarDraw>();
    std::vector<TTickRecord> ticks;
    int price = 2500;
    for (int i = 0; i < 2000; ++i) {
        TTickRecord t;
        const int clock = i < 1000 ? 32400 + i * 9 : 45000 + (i - 1000) * 9;
        t.Time = static_cast<uint16_t>(clock - 21600);
        price += (i * 31 % 7) - 3;
        t.Price = price;
        t.Quote1 = price + 2;
        t.Quote2 = price - 2;
        t.CumVolume = 100 * (i + 1) + (i % 13) * 50;
        ticks.push_back(t);
    }
    ASSERT_TRUE(e->StoreTickReply(BuildTickReply(header(2500), ticks)));
    Images img;
    img.bind(*e);
    EngineState(*e).ChartMode() = 0;
    EngineState(*e).IntervalKind() = 0;
    EngineState(*e).ShowPrevCloseLine() = true;
    EngineState(*e).ShowHighLowLines() = true;
    EngineState(*e).ShowTickVwap() = true;
    EngineState(*e).ShowQuotes() = 1;
    e->CalcPriceRange();
    priceAndVolume(*e);
    e->PaintChart(0);
    EXPECT_GT(countColour(img.chart, e->ChartColors()[10]), 200); // tick line
    EXPECT_GT(countColour(img.chart, e->ChartColors()[15]), 20);  // previous close line
    EXPECT_GT(countColour(img.chart, e->ChartColors()[17]), 20);  // VWAP line
    img.save("chart-tick.png");

    EngineState(*e).IntervalKind() = 3; // 5-minute candles
    EngineState(*e).ShowQuotes() = 0;
    e->PaintChart(1);
    EXPECT_EQ(e->BarCount(), 60);
    EXPECT_GT(countColour(img.chart, GetLineColor(1, 5)), 100);
    img.save("chart-5min.png");
}

TEST(PaintChart, FiveMinuteBarsOfMinuteDays)
{
    test::ensureGuiApp();
    MinuteDaysChart c;
    ASSERT_NO_FATAL_FAILURE(c.paint(minuteDays(3, [](int m, int d) { return (m * 17 + d) % 9 - 4; }), 2));
    TRirarDraw* e = c.e.get();
    EXPECT_EQ(e->BarCount(), 3 * 56);
    EXPECT_EQ(e->ChartBars()[1].Key, 91500); // the 9th, the closing minute as its own bar
    EXPECT_EQ(e->ChartBars()[2].Key, 91455);
    EXPECT_GT(countColour(c.img.chart, GetLineColor(0, 5)), 100);
    EXPECT_GT(countColour(c.img.time, e->ChartColors()[5]), 10); // hour labels
    c.img.save("chart-minute5.png");
}

TEST(PaintChart, FailingDrawerLeavesTraceLineAndOthersDraw)
{
    test::ensureGuiApp();
    auto e = std::make_unique<TRirarDraw>();
    std::vector<TDayBar> bars(10);
    for (int j = 0; j < 10; ++j)
        bars[static_cast<size_t>(j)] = TDayBar{20261210 - j, 100, 110, 90, 105, 1000, 0, 100000, {}};
    ASSERT_TRUE(e->StoreDayReply(BuildDayReply(header(100), bars)));
    Images img;
    img.bind(*e);
    EngineState(*e).ChartMode() = 2;
    e->CalcPriceRange();
    QStringList trace;
    EngineState(*e).TraceLog() = [&](const QString& s) { trace << s; };
    SetTechDrawer(5, &throwingDrawer);
    SetTechDrawer(6, &countingDrawer);
    EngineState(*e).TechCount() = 4;
    EngineState(*e).TechList()[1] = TTechEntry{6, 6, 0, {}, {}};
    EngineState(*e).TechList()[2] = TTechEntry{5, 5, 0, {}, {}};
    EngineState(*e).TechList()[3] = TTechEntry{1, 1, 0, {}, {0, 7, 7, 7, 7, 7}};
    EngineState(*e).TechList()[4] = TTechEntry{6, 7, 0, {}, {0, -3, 0, 0, 0, 0}}; // a line number below 1
    g_calls = 0;
    e->PaintChart(0);
    EXPECT_EQ(trace, QStringList{QStringLiteral("Exception! Technical [5]")});
    EXPECT_EQ(g_calls, 2);
    EXPECT_GT(countColour(img.chart, GetLineColor(0, 1)), 10); // the price entry after the failure
    // Automatic colours are handed out five per entry, in list order.
    EXPECT_EQ(e->AutoColorIndex(), 2); // 1..5, 6 1 2 3 4, none, 5 6 1 2
    SetTechDrawer(5, nullptr);
    SetTechDrawer(6, nullptr);
}

// The dots between two band edges are the pixels the dot-by-dot hatching set: edges that cross
// (each colour mode), gaps, equal and touching rows, rows beyond the clip and above the image,
// hatching from a column inside the band.
TEST(PaintChart, HatchBandAsADotAtATime)
{
    test::ensureGuiApp();
    const auto engine = std::make_unique<TRirarDraw>();
    TRirarDraw& e = *engine;
    Images reference, batched;
    for (int mode : {0, 1, 2})
        for (int from : {0, 333}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " from " << from);
            QImage pictures[2];
            for (Images* img : {&reference, &batched}) {
                img->bind(e);
                img->chart.Brush = TBrush{clWhite, bsSolid};
                img->chart.ClearClipRect();
                img->chart.FillRect(Rect(0, 0, 800, 400));
                img->chart.SetClipRect(Rect(0, 40, 800, 300));
                e.AllocBandBuffers();
                for (size_t i = 0; i < e.BandEdgeA().size(); ++i) {
                    const int k = int(i);
                    EngineState(e).BandEdgeA()[i].y = k % 37 == 5 ? kEmpty : 150 + int(120 * std::sin(k * 0.05));
                    EngineState(e).BandEdgeB()[i].y = k % 41 == 7  ? kEmpty
                                                      : k % 50 < 3 ? e.BandEdgeA()[i].y + k % 50
                                                                   : 170 - k % 90 * 3;
                }
                EngineState(e).BandEdgeA()[60].y = -30; // above the image
                EngineState(e).BandEdgeB()[61].y = 420; // below it
                if (img == &batched) {
                    e.HatchBand(from, clRed, mode, clBlue);
                } else {
                    test::hatchDotByDot(e, from, clRed, mode, clBlue);
                }
                e.FreeBandBuffers();
                pictures[img == &batched] = img->chart.image()->copy();
            }
            EXPECT_EQ(pictures[0], pictures[1]);
            EXPECT_GT(countColour(batched.chart, mode == 0 ? clRed : clBlue), 100);
        }
}

// The value labels of the entries that share a pane (volume and its ratio) never cover each
// other on the scale, in a tall chart and in a short one.
TEST(PaintChart, ScaleLabelsOfOnePaneNeverCoverEachOther)
{
    for (int height : {360, 200, 120}) {
        SCOPED_TRACE(height);
        test::Chart c(160);
        c.chart.SetSize(640, height);
        c.scale.SetSize(90, height);
        EngineState(*c.e).MemoriLineVew() = 0;
        c.paint({test::entry(2, 2, {0, 1, 0, 0, 0, 0}, {0, 2}), test::entry(13, 2, {0, 25, 0, 0, 0, 0}, {0, 3})});
        const std::vector<TRect>& labels = c.e->ScaleLabelRects();
        int inVolumePane = 0;
        for (const TRect& r : labels)
            inVolumePane += r.Top >= c.e->PaneTop()[2] && r.Bottom <= c.e->PaneBottom()[2] + 8;
        EXPECT_GE(inVolumePane, 1);
        for (size_t i = 0; i < labels.size(); ++i)
            for (size_t j = i + 1; j < labels.size(); ++j) {
                const TRect& a = labels[i];
                const TRect& b = labels[j];
                EXPECT_FALSE(a.Top < b.Bottom && b.Top < a.Bottom && a.Left < b.Right && b.Left < a.Right)
                    << "labels at y " << a.Top << " and " << b.Top;
            }
        // On the picture: no run of inked scale rows is taller than one label.
        const int th = c.scale.TextHeight(QStringLiteral("0"));
        const TColor bg = TColor(c.e->ChartColors()[0]);
        int run = 0, tallest = 0;
        for (int y = c.e->PaneTop()[2] + 1; y < c.e->PaneBottom()[2]; ++y) {
            bool ink = false;
            for (int x = 0; x < c.scale.Width() && !ink; ++x)
                ink = c.scale.Pixel(x, y) != bg;
            run = ink ? run + 1 : 0;
            tallest = std::max(tallest, run);
        }
        EXPECT_LE(tallest, th);
        c.save(QStringLiteral("volume-ratio-%1.png").arg(height));
    }
}

namespace {

// Where the text shows whole in the chart as a peak label draws it (opaque, in the label font and
// colours), its top-left corner in columns x0..x1 of row y; rows: how many of its rows count.
bool labelShowsWhole(const test::Chart& c, const QString& text, int x0, int x1, int y, int rows)
{
    TCanvas label(1, 1);
    label.Font.Name = QStringLiteral("ＭＳ ゴシック");
    label.Font.Height = 12;
    label.Font.Color = c.e->ChartColors()[5];
    label.Brush = TBrush{c.e->ChartColors()[0], bsSolid};
    label.SetSize(label.TextWidth(text), rows);
    label.TextOut(0, 0, text);
    for (int x = std::max(0, x0); x <= x1 && x + label.Width() <= c.chart.Width(); ++x) {
        bool same = true;
        for (int dy = 0; dy < rows && same; ++dy)
            for (int dx = 0; dx < label.Width() && same; ++dx)
                same = c.chart.Pixel(x + dx, y + dy) == label.Pixel(dx, dy);
        if (same)
            return true;
    }
    return false;
}

} // namespace

// A 500-day chart of a saw whose swing highs and lows lie 20 bars apart, nearer than a label is
// wide: every marked peak gets its label, drawn from the oldest on, so a newer label lies over
// the older one it meets and the newest shows whole.
TEST(PaintChart, EveryMarkedPeakHasItsLabelTheNewestOnTop)
{
    // Bar j (1 the newest): troughs at j = 1, 21, ..., highs at 11, 31, ...; a slow rise keeps
    // every one of them beyond the 19 older bars it is weighed against.
    std::vector<TDayBar> bars;
    QDate day(2026, 12, 10);
    for (int j = 1; j <= 500; ++j, day = day.addDays(day.dayOfWeek() == 1 ? -3 : -1)) {
        const int fromTrough = std::min((j - 1) % 20, 20 - (j - 1) % 20);
        const int mid = 1500 - j + 30 * fromTrough;
        TDayBar b;
        b.Date = day.year() * 10000 + day.month() * 100 + day.day();
        b.Open = mid - 3;
        b.Close = mid + 3;
        b.High = mid + 8;
        b.Low = mid - 8;
        b.Volume = 10000;
        b.Count = 1;
        bars.push_back(b);
    }
    std::vector<int> marked; // newest first, as the labels are drawn from the last one
    for (int j = 1; j < 500; ++j)
        if ((j - 1) % 10 == 0)
            marked.push_back(j);
    for (int width : {640, 1000}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        test::Chart c(500, 0, bars);
        c.chart.SetSize(width, 360);
        c.time.SetSize(width, 20);
        EngineState(*c.e).ShowHighLowValues() = true;
        c.paint({});
        ASSERT_EQ(std::min(c.e->BarCount(), c.e->TickCount()), 500);
        const std::vector<TRect>& labels = c.e->PeakLabelRects();
        ASSERT_EQ(labels.size(), marked.size());
        int overlaps = 0;
        for (size_t i = 0; i < labels.size(); ++i) {
            // Drawn from the oldest peak to the newest, each centred on its bar.
            const int j = marked[marked.size() - 1 - i];
            const TRect& r = labels[i];
            if (j > 1) {
                EXPECT_LE(std::abs((r.Left + r.Right) / 2 - c.e->BarCentre()[j]), 1) << "bar " << j;
            }
            for (size_t k = 0; k < i; ++k) {
                const TRect& o = labels[k];
                overlaps += r.Left < o.Right && o.Left < r.Right && r.Top < o.Bottom && o.Top < r.Bottom;
            }
        }
        if (width == 640) {
            EXPECT_GT(overlaps, 0) << "the case needs peaks whose labels meet";
        }
        // The newest (the trough of bar 1) shows whole: its time over the one before it, its
        // price under nothing.
        const TRect& newest = labels.back();
        const int32_t low = c.e->ChartBars()[1].Low;
        EXPECT_TRUE(labelShowsWhole(c, QStringLiteral("12/10"), newest.Left, newest.Right, newest.Top, 10));
        EXPECT_TRUE(labelShowsWhole(c, c.e->PriceText(low, c.e->DisplayDecimals()).left(9), newest.Left, newest.Right,
                                    newest.Top + 10, newest.Bottom - newest.Top - 10));
        c.save(QStringLiteral("day-peaks-%1.png").arg(width));
    }
}

// The time axis of minute charts of a few days, in a chart window's 455 pixels and a wide chart:
// each day is named by its date, and no label runs into another ("9 10111314"), while a wide
// chart keeps its hour labels.
TEST(PaintChart, MinuteAxisNamesEachDayAndItsLabelsNeverRunTogether)
{
    test::ensureGuiApp();
    for (int width : {455, 800})
        for (int count : {1, 3, 5})
            for (int interval : {0, 2}) {
                SCOPED_TRACE(testing::Message()
                             << "width " << width << ", " << count << " days, interval " << interval);
                MinuteDaysChart c;
                ASSERT_NO_FATAL_FAILURE(
                    c.paint(minuteDays(count, [](int m, int d) { return (m + d) % 5 - 2; }), interval, width));
                const auto& labels = c.e->TimeLabels();
                QStringList texts;
                for (const auto& l : labels)
                    texts << l.Text;
                for (int d = 1; d <= count; ++d)
                    EXPECT_TRUE(texts.contains(QStringLiteral("%1日").arg((20261210 - d) % 100)))
                        << "day " << d << ": " << texts.join(u' ').toStdString();
                for (size_t i = 0; i < labels.size(); ++i)
                    for (size_t j = i + 1; j < labels.size(); ++j) {
                        const TRect& a = labels[i].Rect;
                        const TRect& b = labels[j].Rect;
                        EXPECT_TRUE(a.Right + 2 <= b.Left || b.Right + 2 <= a.Left)
                            << labels[i].Text.toStdString() << " at " << a.Left << "-" << a.Right << " and "
                            << labels[j].Text.toStdString() << " at " << b.Left << "-" << b.Right;
                    }
                if (width == 800 && count == 1) {
                    EXPECT_TRUE(texts.contains(QStringLiteral("10")) && texts.contains(QStringLiteral("13")))
                        << texts.join(u' ').toStdString();
                }
            }
}
