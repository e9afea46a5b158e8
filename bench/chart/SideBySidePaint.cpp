// Chart paint and cursor work side by side in one run, as ratios (median of the repeats):
// - a 28,800-bar minute chart (20 days x 1440 minutes, one split) at 1920x1080 with twenty
//   entries against the same chart with price and volume alone;
// - the twenty entries over 28,800 bars against the same entries over one day (1,440 bars):
//   the cost should follow the pixel columns, not the bars;
// - the cursor's work (the bar and the minute slot under the mouse at every x of the chart) at 28,800 bars against
//   1,440 bars;
// - what each entry adds to price and volume alone;
// - the full chart against QCustomPlot drawing the same 28,800 candles on a same-size image (when
//   the library is installed; it is a measuring stick here only).
// Times are the painting thread's processor time, the best of a few calls. Both sides of a ratio
// are warmed up first and measured in turns (which goes first alternates), and each ratio is
// printed as the median and the worst of its repeats.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>
#include "chart/model/EngineState.h"

#ifdef QV_HAVE_QCUSTOMPLOT
#include <QApplication>
#include <QImage>
#include <qcustomplot.h>
#endif

#include "bench/ResultLine.h"
#include "bench/chart/ChartBench.h"
#include "chart/paint/UserObjects.h"

using namespace qv;
using namespace qv::bench;

namespace {

// This thread's processor time: a paint runs on one thread, and on a shared machine the time
// it waits for a processor is not the paint's.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double seconds(const std::function<void()>& f, int calls)
{
    double best = 1e30;
    for (int i = 0; i < calls; ++i) {
        const double t0 = threadSeconds();
        f();
        best = std::min(best, threadSeconds() - t0);
    }
    return best;
}

struct Chart {
    std::unique_ptr<TRirarDraw> e = std::make_unique<TRirarDraw>();
    Images img;
    Chart(int days, int only)
    {
        std::vector<TMinuteDay> d = twentyMinuteDays(3);
        doubleToReal48(2.0, d[7].SplitRatioRaw.data()); // one split, a week back
        d.resize(static_cast<size_t>(days));
        e->StoreMinuteReply(BuildMinuteReply(header(6), d), days == 1 ? 1 : 20);
        img.bind(*e);
        EngineState(*e).ChartMode() = 1;
        EngineState(*e).IntervalKind() = 0;
        indicatorSet(*e, true, only);
        e->PaintChart(0);
    }
    void paint() { e->PaintChart(0); }
    // The cursor's lookup at every pixel column of the chart.
    void sweep()
    {
        int sum = 0;
        for (int x = 0; x < e->ChartImage()->Width(); ++x)
            sum += BarIndexAt(*e, x, 2) + BarIndexAt(*e, x, 0);
        volatile int keep = sum;
        (void)keep;
    }
};

#ifdef QV_HAVE_QCUSTOMPLOT
// QCustomPlot drawing the chart's bars as candles, replotted into an offscreen image.
struct Candles {
    QCustomPlot plot;
    QImage image{1920, 1080, QImage::Format_ARGB32_Premultiplied};
    explicit Candles(const TRirarDraw& e)
    {
        plot.resize(image.size());
        auto* f = new QCPFinancial(plot.xAxis, plot.yAxis);
        f->setChartStyle(QCPFinancial::csCandlestick);
        f->setWidth(0.6);
        QVector<double> key, open, high, low, close;
        double lo = 1e300, hi = -1e300;
        for (int i = 1; i <= e.BarCount(); ++i) {
            const TChartBar& b = e.ChartBars()[i];
            key.push_back(i);
            open.push_back(b.Open);
            high.push_back(b.High);
            low.push_back(b.Low);
            close.push_back(b.Close);
            lo = std::min(lo, double(b.Low));
            hi = std::max(hi, double(b.High));
        }
        f->setData(key, open, high, low, close, true);
        plot.xAxis->setRange(0, e.BarCount() + 1);
        plot.yAxis->setRange(lo, hi);
    }
    void paint()
    {
        image.fill(Qt::white);
        QCPPainter p(&image);
        plot.toPainter(&p, image.width(), image.height());
    }
};
#endif

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The ratio a / b over repeats: both warmed up, then the best of a few calls of each in turns,
// the first side alternating; median and worst of the ratios, and the median times.
struct Ratio {
    double median = 0, worst = 0, a = 0, b = 0;
};
Ratio compare(const std::function<void()>& a, const std::function<void()>& b, int repeats, int calls)
{
    for (int i = 0; i < 2; ++i) {
        a();
        b();
    }
    std::vector<double> ratios, ta, tb;
    for (int r = 0; r < repeats; ++r) {
        double x = 0, y = 0;
        if (r % 2 == 0) {
            x = seconds(a, calls);
            y = seconds(b, calls);
        } else {
            y = seconds(b, calls);
            x = seconds(a, calls);
        }
        ratios.push_back(x / y);
        ta.push_back(x);
        tb.push_back(y);
    }
    return {median(ratios), *std::max_element(ratios.begin(), ratios.end()), median(ta), median(tb)};
}

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
#ifdef QV_HAVE_QCUSTOMPLOT
    static int qargc = 1;
    static char qname[] = "bench";
    static char* qargv[] = {qname, nullptr};
    QApplication widgets(qargc, qargv); // QCustomPlot is a widget; it also serves our text drawing
#endif
    app();
    Chart full(20, 0), plain(20, 2), oneDay(1, 0), oneDayCursor(1, 2);
    std::printf("bars: %d (split bars: %d), one day: %d\n", full.e->BarCount(),
                static_cast<int>(std::count_if(&full.e->ChartBars()[1], &full.e->ChartBars()[1] + full.e->BarCount(),
                                               [](const TChartBar& b) { return b.SplitFactor != 100000; })),
                oneDay.e->BarCount());
    const Ratio entries = compare([&] { full.paint(); }, [&] { plain.paint(); }, repeats, 3);
    const Ratio perBars = compare([&] { full.paint(); }, [&] { oneDay.paint(); }, repeats, 3);
    const Ratio cursor = compare([&] { plain.sweep(); }, [&] { oneDayCursor.sweep(); }, repeats, 5);
    std::printf("paint, 20 entries / price and volume alone (28,800 bars): %.2fx, worst %.2fx  (%.1f ms / %.1f ms)\n",
                entries.median, entries.worst, entries.a * 1e3, entries.b * 1e3);
    std::printf("paint, 20 entries at 28,800 bars / at 1,440 bars:          %.2fx, worst %.2fx  (%.1f ms / %.1f ms)\n",
                perBars.median, perBars.worst, perBars.a * 1e3, perBars.b * 1e3);
    std::printf(
        "cursor, bar under the mouse at 28,800 bars / at 1,440:    %.2fx, worst %.2fx  (%.1f us / %.1f us per "
        "sweep of 1920 x)\n",
        cursor.median, cursor.worst, cursor.a * 1e6, cursor.b * 1e6);
    const double tPlain = entries.b;
#ifdef QV_HAVE_QCUSTOMPLOT
    {
        Candles qcp(*full.e);
        const Ratio ratio = compare([&] { full.paint(); }, [&] { qcp.paint(); }, repeats, 3);
        std::printf(
            "paint, 28,800 bars + 20 entries / QCustomPlot's candles:   %.2fx, worst %.2fx  (%.1f ms / %.1f ms, "
            "%d repeats)\n",
            ratio.median, ratio.worst, ratio.a * 1e3, ratio.b * 1e3, repeats);
        qvbench::ResultLine("qcustomplot")
            .add("median", ratio.median)
            .add("ours_ms", ratio.a * 1e3)
            .add("ref_ms", ratio.b * 1e3)
            .print();
    }
#else
    std::printf("QCustomPlot not installed: its candles comparison skipped\n");
#endif
    // What each entry adds to price and volume alone (entry 2 is the volume itself).
    std::printf("each entry over price and volume (ms):");
    for (int k = 3; k <= full.e->TechCount(); ++k) {
        Chart one(20, k);
        EngineState(*one.e).TechList()[++EngineState(*one.e).TechCount()] = full.e->TechList()[2]; // the volume too
        const double t = seconds([&] { one.paint(); }, 5);
        std::printf(" %d:%.1f", one.e->TechList()[2].TechCode, (t - tPlain) * 1e3); // its stored code
    }
    std::printf("\n");
    return 0;
}
