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
#include "chart/tests/calc/GoldenBars.h"
#include "chart/tests/paint/GuiApp.h"
#include "platform/canvas/Canvas.h"
#include "platform/text/LittleEndian.h"

namespace qv::test {

inline std::vector<TDayBar> goldenDayBars(int count)
{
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
    std::array<uint8_t, kChartHeadSize> h{};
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
        ensureGuiApp();
        InstallTechDrawers();
        e->ChartImage = &chart;
        e->TimeImage = &time;
        e->ScaleImage = &scale;
        SetChartColorScheme(static_cast<uint8_t>(scheme), e->ChartColors);
        SetLineColorScheme(scheme, e->ChartColors);
        SetSubPaneColorScheme(scheme, e->ChartColors);
        EXPECT_TRUE(e->StoreDayReply(BuildDayReply(goldenHeader(), data.empty() ? goldenDayBars(bars) : data)));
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

inline TTechEntry entry(int code, int pane, std::array<int32_t, 6> p, std::array<int32_t, 6> c = {}, int scaleFlag = 0)
{
    return TTechEntry{code, pane, scaleFlag, p, c};
}

} // namespace qv::test
