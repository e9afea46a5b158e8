/*
 * Builds a chart fixture from fixed price rows: rows become day bars, the bars and a header become
 * a day reply, and the engine stores that reply and paints it into three in-memory canvases. A
 * test constructs the fixture, optionally adjusts engine state, then calls the paint method with
 * technical entries. Afterwards it reads colours back from the canvas pixels and series from the
 * engine's data window. Margin records take their dates from the chart's bars, so they are added
 * after a first paint and show up in the next one. The two gallery tables supply ready entries for
 * tests that walk through the drawer codes.
 */
#pragma once
// A day chart over the golden bars with every drawer installed, painted through the real engine,
// and the pixel and data-window queries the drawer tests ask of it.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QStringList>

#include "chart/indicators/TechDrawers.h"
#include "chart/model/ChartReplies.h"
#include "chart/model/RirarDraw.h"
#include "chart/model/EngineState.h"
#include "chart/tests/calc/GoldenBars.h"
#include "chart/tests/paint/GuiApp.h"
#include "platform/canvas/Canvas.h"
#include "platform/text/LittleEndian.h"

namespace qv::test {

inline std::vector<TDayBar> goldenDayBars(int count)
{
    // A negative count is raised to 0 before the cast, since converting it to size_t would ask for
    // an enormous number of rows. Column 0 of a row is not used; the date starts at column 1.
    std::vector<TDayBar> bars;
    for (const GoldenBarRow& r : goldenBarRows(static_cast<std::size_t>(std::max(count, 0)))) {
        TDayBar b;
        b.Date = r[1];
        b.Open = r[2];
        b.High = r[3];
        b.Low = r[4];
        b.Close = r[5];
        b.Volume = r[6];
        b.Count = 1;
        bars.push_back(b);
    }
    return bars;
}

inline std::array<uint8_t, kChartHeadSize> goldenHeader()
{
    // The braces zero the whole header, so every byte not written below is 0. Numbers go through
    // le::put at fixed byte offsets, which must match the layout the reply parser reads.
    std::array<uint8_t, kChartHeadSize> h{};
    le::put<uint16_t>(h.data(), 6, 7203);
    le::put<int32_t>(h.data(), 54, 1280);
    le::put<int32_t>(h.data(), 58, 3000);
    h[76] = 15;
    h[194] = 1;
    return h;
}

// The chart with its price scale on the right and its time axis below, as one picture.
inline QImage WholeChart(const TCanvas& chart, const TCanvas& scale, const TCanvas& time)
{
    QImage all(chart.Width() + scale.Width(), chart.Height() + time.Height(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the three copies leave the bottom right corner
    // uncovered. With the canvases of Chart the picture is 730 by 380, and the 90 by 20 corner
    // from (640, 360) stays black.
    all.fill(Qt::black);
    for (int y = 0; y < chart.Height(); ++y)
        for (int x = 0; x < chart.Width(); ++x)
            all.setPixel(x, y, chart.image()->pixel(x, y));
    for (int y = 0; y < scale.Height(); ++y)
        for (int x = 0; x < scale.Width(); ++x)
            all.setPixel(chart.Width() + x, y, scale.image()->pixel(x, y));
    for (int y = 0; y < time.Height(); ++y)
        for (int x = 0; x < time.Width(); ++x)
            all.setPixel(x, chart.Height() + y, time.image()->pixel(x, y));
    return all;
}

struct Chart {
    // The engine is given the addresses of these canvases, so they are declared before it and
    // outlive it on destruction. The scale shares the chart's height and the time axis its width,
    // which lets WholeChart join them edge to edge.
    TCanvas chart{640, 360}, time{640, 20}, scale{90, 360};
    std::unique_ptr<TRirarDraw> e = std::make_unique<TRirarDraw>();
    // Lines the engine logs, such as the one for a technical entry that threw while painting. They
    // pile up over successive paints, so clear the list before checking a single paint.
    QStringList trace;

    explicit Chart(int bars = 160, int scheme = 0, std::vector<TDayBar> data = {})
    {
        ensureGuiApp();
        InstallTechDrawers();
        EngineState(*e).ChartImage() = &chart;
        EngineState(*e).TimeImage() = &time;
        EngineState(*e).ScaleImage() = &scale;
        SetChartColorScheme(static_cast<uint8_t>(scheme), EngineState(*e).ChartColors());
        SetLineColorScheme(scheme, EngineState(*e).ChartColors());
        SetSubPaneColorScheme(scheme, EngineState(*e).ChartColors());
        // Bars passed in data replace the golden ones, and the bars argument then has no effect. A
        // rejected reply is reported as a test failure, but the constructor carries on.
        EXPECT_TRUE(e->StoreDayReply(BuildDayReply(goldenHeader(), data.empty() ? goldenDayBars(bars) : data)));
        EngineState(*e).TrendColsCount() = 27;
        EngineState(*e).ChartMode() = 2;
        EngineState(*e).ShowLatestValues() = true;
        // The lambda captures this, and the engine also holds the canvas addresses, so a Chart
        // must stay where it was constructed.
        EngineState(*e).TraceLog() = [this](const QString& s) { trace << s; };
        e->CalcPriceRange();
    }
    // Price candles in pricePane (none for 0) and the entries after them.
    void paint(std::vector<TTechEntry> entries, int scheme = 0, int pricePane = 1)
    {
        // Resetting the count makes each paint start a fresh list. Slots are filled from 1: with
        // the default pricePane and two entries, the candles take slot 1, the entries slots 2 and
        // 3, and the count ends at 3.
        EngineState(*e).TechCount() = 0;
        if (pricePane > 0)
            EngineState(*e).TechList()[++EngineState(*e).TechCount()] =
                TTechEntry{1, pricePane, 0, {0, 1, 0, 0, 0, 0}, {0, 5, 1, 4, 5, 1}};
        for (const TTechEntry& t : entries)
            EngineState(*e).TechList()[++EngineState(*e).TechCount()] = t;
        // The constructor does not keep its scheme, so a chart built with scheme 1 needs 1 passed
        // to paint as well.
        e->PaintChart(scheme);
    }
    int count(TColor c, int fromX = 0) const
    {
        // Counts exact colour matches over the full height of the chart canvas, in every pane,
        // from column fromX inclusive. The scale and time canvases are not searched.
        int n = 0;
        for (int y = 0; y < chart.Height(); ++y)
            for (int x = fromX; x < chart.Width(); ++x)
                n += chart.Pixel(x, y) == c;
        return n;
    }
    int rightmost(TColor c) const
    {
        // Stays -1 when the colour appears nowhere, which no real column can equal.
        int r = -1;
        for (int y = 0; y < chart.Height(); ++y)
            for (int x = 0; x < chart.Width(); ++x)
                if (chart.Pixel(x, y) == c)
                    r = std::max(r, x);
        return r;
    }
    // The line numbers of the registered series after the price's own.
    std::vector<int> colours() const
    {
        std::vector<int> v;
        // Series are numbered from 1 up to and including InfoSeriesCount. The price series is
        // recognised by its trimmed name, so padding around it does not matter here.
        for (int i = 1; i <= e->InfoSeriesCount(); ++i)
            if (e->InfoSeries()[static_cast<size_t>(i)].Name.trimmed() != QStringLiteral("終値"))
                v.push_back(e->InfoSeries()[static_cast<size_t>(i)].Color);
        return v;
    }
    const TInfoSeries* series(const QString& label) const
    {
        // The label must match exactly, padding included, and the first match wins. The result
        // points into the engine's own series, so read it before painting again; it is null when
        // no name matches.
        for (int i = 1; i <= e->InfoSeriesCount(); ++i)
            if (e->InfoSeries()[static_cast<size_t>(i)].Name == label)
                return &e->InfoSeries()[static_cast<size_t>(i)];
        return nullptr;
    }
    QStringList labels() const
    {
        QStringList l;
        for (int i = 1; i <= e->InfoSeriesCount(); ++i)
            l << e->InfoSeries()[static_cast<size_t>(i)].Name;
        return l;
    }
    void save(const QString& name)
    {
        // QV_BINARY_DIR must be a string literal from the build, because it is joined to the path
        // at compile time. An existing folder is fine, and a picture of the same name is
        // overwritten.
        QDir().mkpath(QStringLiteral(QV_BINARY_DIR "/chart-gallery"));
        WholeChart(chart, scale, time).save(QStringLiteral(QV_BINARY_DIR "/chart-gallery/") + name);
    }
};

inline TTechEntry entry(int code, int pane, std::array<int32_t, 6> p, std::array<int32_t, 6> c = {}, int scaleFlag = 0)
{
    // Slot 0 of both arrays is a filler, so parameters and colours count from 1. For example,
    // entry(24, 1, {0, 5, -4, 0, 4, 0}, {0, 3}) has Params[1] = 5, Params[2] = -4 and Colors[1] =
    // 3, with the remaining colours 0.
    return TTechEntry{code, pane, scaleFlag, p, c};
}

// A typical entry of every drawer code and the data-window series it registers.
struct GalleryCase {
    TTechEntry entry;
    // The expected InfoSeriesCount when the entry is painted without the candles; 0 means it adds
    // nothing to the data window.
    int series;
};

// Codes 3-19, from the 160 golden bars.
inline const std::vector<GalleryCase>& indicatorGallery()
{
    static const std::vector<GalleryCase> cases = {
        {entry(3, 1, {0, 25, 4, 0, 0, 0}, {0, 6}), 1},
        {entry(4, 2, {0, 25, 4, 0, 4, 0}, {0, 2}), 1},
        {entry(5, 2, {0, 9, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(6, 2, {0, 9, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(7, 2, {0, 9, 3, 0, 0, 0}, {0, 3}), 1},
        {entry(8, 2, {0, 9, 3, 3, 0, 0}, {0, 3}), 1},
        {entry(9, 1, {0, 25, 20, 2, 0, 0}, {0, 6, 3}), 5},
        {entry(10, 1, {0, 26, 9, 26, 52, 26}, {0, 1, 2, 3, 4, 6}), 5},
        {entry(11, 2, {0, 14, 9, 9, 1, 1}, {0, 1, 2, 3, 6}), 4},
        {entry(12, 2, {0, 12, 26, 9, 1, 1}, {0, 1, 2, 3, 5, 6}), 3},
        {entry(13, 2, {0, 25, 0, 0, 0, 0}, {0, 2}), 1},
        {entry(14, 2, {0, 14, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(15, 1, {0, 1, 0, 0, 0, 0}, {0, 6}), 0},
        {entry(16, 2, {0, 10, 5, 1, 0, 0}, {0, 1, 2, 5, 6}), 2},
        {entry(17, 1, {0, 20, 20, 0, 0, 0}, {0, 3, 6}), 1},
        {entry(18, 1, {0, 300, 1, 1, 0, 0}, {0, 3, 6}), 0},
        {entry(19, 2, {0, 12, 0, 0, 0, 0}, {0, 3}), 1},
    };
    return cases;
}

// Codes 20-55, painted without the price candles and with the margin records of addMargins.
inline const std::vector<GalleryCase>& chartGallery()
{
    // The gallery test looks for more than 10 pixels in the line colour of Colors[1], so a new
    // case must put a colour there that its drawer really uses.
    static const std::vector<GalleryCase> cases = {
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
    return cases;
}

// Weekly margin records on every fifth bar's date, newest first.
inline void addMargins(TRirarDraw& e)
{
    int n = 0;
    // Needs bars already on the chart; with none, the count becomes 0. With 160 bars, k runs 1, 6,
    // 11 up to 156 and gives 32 records; the cap of 40 is reached at 196 bars.
    for (int k = 1; k <= e.BarCount() && n < 40; k += 5) {
        ++n;
        // Record 2 belongs to bar 6 and holds 106000 and 294600. Within the cap k is at most 196,
        // so the second amount never drops below 123600 and both stay positive.
        EngineState(e).MarginBalances()[n] =
            TMarginBalance{e.ChartBars()[k].Key, 100000 + 1000 * (k % 7), 300000 - 900 * k};
    }
    EngineState(e).MarginCount() = n;
}

} // namespace qv::test
