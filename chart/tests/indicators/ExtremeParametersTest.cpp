// Every drawer with each parameter, colour and the scale flag in turn at the ends of the integer
// range: set files are user input, so no value may overflow the drawer's arithmetic or index
// outside an array (the sanitizer build checks), nor fail the paint.
#include <gtest/gtest.h>

#include <climits>

#include "chart/tests/indicators/DrawerChart.h"

using namespace qv;

namespace {

// Fields 1-5 are the parameters, 6-10 the colours, 11 the scale flag.
int32_t& field(TTechEntry& t, int f)
{
    return f <= 5 ? t.Params[static_cast<size_t>(f)] : f <= 10 ? t.Colors[static_cast<size_t>(f - 5)] : t.ScaleFlag;
}

void paintExtremes(const std::vector<test::GalleryCase>& cases)
{
    // Negation, sums and products of periods; the empty marker; a negative colour number.
    const std::vector<int32_t> periods = {INT32_MIN, -1, 0, 1000000, INT32_MAX - 1, kEmpty};
    const std::vector<int32_t> colours = {INT32_MIN, -1, INT32_MAX};
    for (const test::GalleryCase& gc : cases) {
        const int code = gc.entry.TechCode;
        // Newest bars in view, and scrolled back (shifted lines read the day records then).
        for (int viewStart : {0, 11}) {
            test::Chart c(160);
            c.e->Hatching = true;
            c.e->ViewStart = viewStart;
            c.e->ViewCount = viewStart ? 60 : 0;
            c.paint({}, 0, 0);
            test::addMargins(*c.e);
            for (int f = 1; f <= 11; ++f) {
                const bool period = f <= 5;
                if (viewStart && !period) continue;
                for (int32_t v : period ? periods : colours) {
                    SCOPED_TRACE(testing::Message() << "code " << code << " view " << viewStart << " field " << f << " = " << v);
                    TTechEntry t = gc.entry;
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
