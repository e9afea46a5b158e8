// The drawers of codes 20-55 painted through the real engine on the golden day bars, with a
// gallery of one picture per code in both colour schemes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include "chart/calc/QVCalc2.h"
#include "chart/indicators/ChartDrawers.h"
#include "chart/indicators/IndicatorDrawers.h"
#include "chart/model/ChartReplies.h"
#include "chart/model/RirarDraw.h"
#include "chart/tests/paint/GuiApp.h"
#include "platform/canvas/Canvas.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"

using namespace qv;

namespace {

void installDrawers()
{
    InstallIndicatorDrawers();
    InstallChartDrawers();
}


void ensureApp() { test::ensureGuiApp(); }

std::vector<TDayBar> goldenDayBars(int count)
{
    std::ifstream in(QV_SOURCE_DIR "/scripts/gen/ttr_bars.csv");
    std::vector<TDayBar> bars;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && static_cast<int>(bars.size()) < count) {
        std::stringstream ss(line);
        std::string f[7];
        for (auto& x : f) std::getline(ss, x, ',');
        TDayBar b;
        b.Date = std::stoi(f[1]);
        b.Open = std::stoi(f[2]);
        b.High = std::stoi(f[3]);
        b.Low = std::stoi(f[4]);
        b.Close = std::stoi(f[5]);
        b.Volume = std::stoi(f[6]);
        b.Count = 1;
        bars.push_back(b);
    }
    return bars;
}

std::array<uint8_t, kChartHeaderSize> header()
{
    std::array<uint8_t, kChartHeaderSize> h{};
    le::put<uint16_t>(h.data(), 6, 7203);
    le::put<int32_t>(h.data(), 54, 1280);
    le::put<int32_t>(h.data(), 58, 3000);
    h[76] = 15;
    h[194] = 1;
    return h;
}

struct Chart {
    TCanvas chart{640, 360}, time{640, 20}, scale{90, 360};
    std::unique_ptr<TRirarDraw> e = std::make_unique<TRirarDraw>();
    QStringList trace;

    explicit Chart(int bars = 160, int scheme = 0, std::vector<TDayBar> data = {})
    {
        ensureApp();
        installDrawers();
        e->ChartImage = &chart;
        e->TimeImage = &time;
        e->ScaleImage = &scale;
        SetChartColorScheme(static_cast<uint8_t>(scheme), e->ChartColors);
        SetLineColorScheme(scheme, e->ChartColors);
        SetSubPaneColorScheme(scheme, e->ChartColors);
        EXPECT_TRUE(e->StoreDayReply(BuildDayReply(header(), data.empty() ? goldenDayBars(bars) : data)));
        e->TrendColsCount = 27;
        e->ChartMode = 2;
        e->ShowLatestValues = true;
        e->TraceLog = [this](const QString& s) { trace << s; };
        e->CalcPriceRange();
    }
    // Price candles in pricePane (none for 0) and the entries after them.
    void paint(std::vector<TTechEntry> entries, int scheme = 0, int pricePane = 1)
    {
        e->TechCount = 0;
        if (pricePane > 0)
            e->TechList[++e->TechCount] = TTechEntry{1, pricePane, 0, {0, 1, 0, 0, 0, 0}, {0, 5, 1, 4, 5, 1}};
        for (const TTechEntry& t : entries) e->TechList[++e->TechCount] = t;
        e->PaintChart(scheme);
    }
    int count(TColor c, int fromX = 0) const
    {
        int n = 0;
        for (int y = 0; y < chart.Height(); ++y)
            for (int x = fromX; x < chart.Width(); ++x) n += chart.Pixel(x, y) == c;
        return n;
    }
    int rightmost(TColor c) const
    {
        int r = -1;
        for (int y = 0; y < chart.Height(); ++y)
            for (int x = 0; x < chart.Width(); ++x)
                if (chart.Pixel(x, y) == c) r = std::max(r, x);
        return r;
    }
    // The line numbers of the registered series after the price's own.
    std::vector<int> colours() const
    {
        std::vector<int> v;
        for (int i = 1; i <= e->InfoSeriesCount; ++i)
            if (e->InfoSeries[static_cast<size_t>(i)].Name.trimmed() != QStringLiteral("終値"))
                v.push_back(e->InfoSeries[static_cast<size_t>(i)].Color);
        return v;
    }
    const TInfoSeries* series(const QString& label) const
    {
        for (int i = 1; i <= e->InfoSeriesCount; ++i)
            if (e->InfoSeries[static_cast<size_t>(i)].Name == label) return &e->InfoSeries[static_cast<size_t>(i)];
        return nullptr;
    }
    QStringList labels() const
    {
        QStringList l;
        for (int i = 1; i <= e->InfoSeriesCount; ++i) l << e->InfoSeries[static_cast<size_t>(i)].Name;
        return l;
    }
    void save(const QString& name)
    {
        QImage all(chart.Width() + scale.Width(), chart.Height() + time.Height(), QImage::Format_RGB32);
        all.fill(Qt::black);
        for (int y = 0; y < chart.Height(); ++y)
            for (int x = 0; x < chart.Width(); ++x) all.setPixel(x, y, chart.image()->pixel(x, y));
        for (int y = 0; y < scale.Height(); ++y)
            for (int x = 0; x < scale.Width(); ++x) all.setPixel(chart.Width() + x, y, scale.image()->pixel(x, y));
        for (int y = 0; y < time.Height(); ++y)
            for (int x = 0; x < time.Width(); ++x) all.setPixel(x, chart.Height() + y, time.image()->pixel(x, y));
        QDir().mkpath(QStringLiteral(QV_BINARY_DIR "/chart-gallery"));
        all.save(QStringLiteral(QV_BINARY_DIR "/chart-gallery/") + name);
    }
};

TTechEntry entry(int code, int pane, std::array<int32_t, 6> p, std::array<int32_t, 6> c = {}, int scaleFlag = 0)
{
    return TTechEntry{code, pane, scaleFlag, p, c};
}

struct GalleryCase {
    TTechEntry entry;
    int series; // data-window series the entry registers
};

// Weekly margin records on every fifth bar's date, newest first.
void addMargins(TRirarDraw& e)
{
    int n = 0;
    for (int k = 1; k <= e.BarCount && n < 40; k += 5) {
        ++n;
        e.MarginBalances[n] = TMarginBalance{e.ChartBars[k].Key, 100000 + 1000 * (k % 7), 300000 - 900 * k};
    }
    e.MarginCount = n;
}

} // namespace

TEST(ChartDrawers, GalleryOfEveryCode)
{
    const GalleryCase cases[] = {
        {entry(20, 2, {0, 0, 0, 0, 0, 0}, {0, 3, 6}), 3},
        {entry(21, 2, {0, 3, 1, 1, 0, 0}, {0, 3, 6}), 0},
        {entry(22, 2, {0, 14, 3, 0, 0, 0}, {0, 3, 6}), 2},
        {entry(23, 1, {0, 3, 1, 0, 0, 0}, {0, 3, 6}), 2},
        {entry(24, 1, {0, 25, 5, -51, 4, 0}, {0, 3}), 1},
        {entry(25, 2, {0, 10, 5, 0, 0, 0}, {0, 3}), 1},
        {entry(26, 2, {0, 9, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(27, 2, {0, 9, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(28, 2, {0, 5, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(29, 2, {0, 10, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(30, 2, {0, 20, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(31, 2, {0, 12, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(32, 2, {0, 26, 0, 0, 0, 0}, {0, 3, 6}), 2},
        {entry(33, 2, {0, 52, 26, 26, 13, 1}, {0, 3, 6, 2, 4, 5}), 5},
        {entry(34, 2, {0, 14, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(35, 1, {0, 0, 0, 0, 0, 0}, {0, 3, 6}), 3},
        {entry(36, 2, {0, 25, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}), 0},
        {entry(37, 2, {0, 0, 1, 0, 0, 0}, {0, 3, 6}), 0},
        {entry(38, 2, {0, 10, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(39, 2, {0, 25, 5, 1, 0, 0}, {0, 3}), 1},
        {entry(40, 2, {0, 10, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(41, 2, {0, 1, 1, 0, 0, 0}, {0, 3, 6}), 0},
        {entry(42, 1, {0, 60, 2, 0, 0, 0}, {0, 3}), 5},
        {entry(43, 1, {0, 1, 1, 1, 0, 0}, {0, 3, 6, 2, 4}), 7},
        {entry(44, 1, {0, 20, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(45, 1, {0, 20, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(46, 1, {0, 20, 0, 0, 0, 0}, {0, 3, 6, 2}), 3},
        {entry(47, 1, {0, 5, 0, 0, 0, 0}, {0, 3, 6}), 1},
        {entry(48, 1, {0, 0, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}), 4},
        {entry(49, 1, {0, 0, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}), 4},
        {entry(50, 1, {0, 1, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}), 4},
        {entry(51, 1, {0, 3, 1, 0, 0, 0}, {0, 3, 6, 2, 4, 5}), 4},
        {entry(52, 2, {0, 12, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(53, 2, {0, 1, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}), 1},
        {entry(54, 1, {0, 25, -250, 0, 4, 0}, {0, 3}), 1},
        {entry(55, 1, {0, 22, 12, 0, 0, 0}, {0, 3, 6}), 0},
    };
    for (int scheme : {0, 1}) {
        for (const GalleryCase& gc : cases) {
            const int code = gc.entry.TechCode;
            SCOPED_TRACE(code);
            Chart c(160, scheme);
            c.e->Hatching = true;
            c.paint({}, scheme, 0); // bars first, then margin records dated on them
            addMargins(*c.e);
            // Candles in pane 1 stay off so that the entry's own colour is what shows.
            c.paint({gc.entry}, scheme, 0);
            EXPECT_TRUE(c.trace.isEmpty()) << c.trace.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(c.e->InfoSeriesCount, gc.series) << c.labels().join(QLatin1Char('|')).toStdString();
            EXPECT_GT(c.count(GetLineColor(static_cast<uint8_t>(scheme), gc.entry.Colors[1])), 10);
            c.save(QStringLiteral("code-%1-scheme%2.png").arg(code, 2, 10, QLatin1Char('0')).arg(scheme));
        }
    }
}

TEST(ChartDrawers, ScrolledBackwardShiftReadsTheDayBars)
{
    Chart c(160);
    c.e->ViewStart = 11;
    c.e->ViewCount = 60;
    c.paint({entry(24, 1, {0, 5, -4, 0, 4, 0}, {0, 3})}, 0, 0);
    EXPECT_TRUE(c.trace.isEmpty());
    ASSERT_EQ(c.e->InfoSeriesCount, 1);
    double sum = 0;
    for (int j = 7; j <= 11; ++j) sum += c.e->DayBars[j].Close;
    // The newest average is that of day bars 7..11; the data window keeps it 4 bars back.
    EXPECT_DOUBLE_EQ(c.e->InfoSeries[1].Values[5], sum / 5);
    // The line reaches the newest visible bar.
    const TColor line = GetLineColor(0, 3);
    int hits = 0;
    for (int y = 0; y < c.chart.Height(); ++y)
        for (int x = c.e->BarCentre[2] + 1; x <= c.e->BarCentre[1]; ++x) hits += c.chart.Pixel(x, y) == line;
    EXPECT_GT(hits, 0);
}

TEST(ChartDrawers, CommonScaleIsSharedOnlyWhenAsked)
{
    Chart c(160);
    c.paint({entry(30, 2, {0, 5, 1, 0, 0, 0}, {0, 3}), entry(30, 3, {0, 20, 1, 0, 0, 0}, {0, 3}),
             entry(30, 4, {0, 5, 0, 0, 0, 0}, {0, 3})},
            0, 0);
    EXPECT_TRUE(c.trace.isEmpty());
    const auto& e = *c.e;
    EXPECT_EQ(e.PaneMax[2], e.PaneMax[3]);
    EXPECT_EQ(e.PaneMin[2], e.PaneMin[3]);
    EXPECT_LT(e.PaneMax[4], e.PaneMax[2]); // the 5-bar window alone keeps its narrower range
}

TEST(ChartDrawers, MarginRatioEmptyWithoutSellBalance)
{
    Chart c(160);
    c.paint({}, 0, 0);
    addMargins(*c.e);
    c.e->MarginBalances[1].SellBalance = 0;
    c.paint({entry(20, 2, {}, {0, 3, 6})}, 0, 0);
    ASSERT_EQ(c.e->InfoSeriesCount, 3);
    const TInfoSeries& ratio = c.e->InfoSeries[3];
    const TInfoSeries& sell = c.e->InfoSeries[1];
    EXPECT_EQ(ratio.Values[1], kEmptyValue); // the newest record has no sell balance
    EXPECT_EQ(sell.Values[1], 0);
    EXPECT_NE(ratio.Values[6], kEmptyValue);
    EXPECT_DOUBLE_EQ(ratio.Values[6], double(c.e->MarginBalances[2].BuyBalance) / c.e->MarginBalances[2].SellBalance);
}
