// Every drawer with each parameter, colour and the scale flag in turn at the ends of the integer
// range: set files are user input, so no value may overflow the drawer's arithmetic or index
// outside an array (the sanitizer build checks), nor fail the paint.
#include <gtest/gtest.h>
#include "chart/model/EngineState.h"

#include <climits>

#include "chart/tests/indicators/DrawerChart.h"

using namespace qv;

namespace {

// Fields 1-5 are the parameters, 6-10 the colours, 11 the scale flag.
int32_t& field(TTechEntry& t, int f)
{
    return f <= 5 ? t.Params[static_cast<size_t>(f)] : f <= 10 ? t.Colors[static_cast<size_t>(f - 5)] : t.ScaleFlag;
}

// The gallery entries with the switches they leave off turned on (code, field, value), so that
// the extremes also reach the branches behind them.
const struct {
    int code, field, value;
} kSwitches[] = {
    {4, 3, 1},  {9, 4, 2},  {12, 4, 3}, {13, 2, 1}, {18, 2, 2}, {21, 2, 2}, {25, 3, 1},
    {29, 2, 1}, {30, 2, 1}, {39, 4, 1}, {40, 2, 1}, {52, 2, 1}, {55, 3, 1},
};

void paintExtremes(const std::vector<test::GalleryCase>& gallery)
{
    std::vector<std::pair<TTechEntry, bool>> cases; // entry, switched variant
    for (const test::GalleryCase& gc : gallery)
        cases.emplace_back(gc.entry, false);
    for (const auto& sw : kSwitches)
        for (const test::GalleryCase& gc : gallery)
            if (gc.entry.TechCode == sw.code) {
                TTechEntry v = gc.entry;
                field(v, sw.field) = sw.value;
                if (sw.code == 55)
                    field(v, 4) = 5, field(v, 5) = 20; // from bar 5, 20 bars
                cases.emplace_back(v, true);
            }
    // Negation, sums and products of periods (one below the empty marker, which the drawers
    // test for); a colour number below 1; both parities of the scale flag.
    const std::vector<int32_t> periods = {INT32_MIN, -1, 1000000, INT32_MAX - 1};
    const std::vector<int32_t> colours = {INT32_MIN, -1};
    for (const auto& [base, switched] : cases) {
        const int code = base.TechCode;
        // Newest bars in view, and scrolled back (shifted lines read the day records then).
        for (int viewStart : {0, 11}) {
            if (switched && viewStart)
                continue;
            test::Chart c(160);
            EngineState(*c.e).Hatching() = true;
            EngineState(*c.e).ViewStart() = viewStart;
            EngineState(*c.e).ViewCount() = viewStart ? 60 : 0;
            c.paint({}, 0, 0);
            test::addMargins(*c.e);
            for (int f = 1; f <= 11; ++f) {
                const bool period = f <= 5;
                if ((viewStart || switched) && !period)
                    continue;
                for (int32_t v : period ? periods : colours) {
                    SCOPED_TRACE(testing::Message() << "code " << code << (switched ? " switched" : "") << " view "
                                                    << viewStart << " field " << f << " = " << v);
                    TTechEntry t = base;
                    field(t, f) = v;
                    c.trace.clear();
                    c.paint({t}, 0, 0);
                    // A colour below 1 may cost the entry (no line has that number), nothing more.
                    if (f >= 6 && f <= 10 && v < 0 && !c.trace.isEmpty())
                        EXPECT_EQ(c.trace, QStringList{QStringLiteral("Exception! Technical [%1]").arg(code)});
                    else
                        EXPECT_TRUE(c.trace.isEmpty()) << c.trace.join(QLatin1Char(' ')).toStdString();
                }
            }
        }
    }
}

} // namespace

TEST(DrawerParameters, IndicatorCodesTakeAnyValue) { paintExtremes(test::indicatorGallery()); }

TEST(DrawerParameters, ChartCodesTakeAnyValue) { paintExtremes(test::chartGallery()); }
