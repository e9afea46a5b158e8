/*
 * Checks the store behind the chart's data window: how a series gets its label, where its values
 * land, and how many series are kept. The tests set chart mode, indicator code and parameters on
 * an engine, then ask for a label or register values, so that state must be in place before each
 * call. The label is also the key: storing under a label already held replaces that series, while
 * a new label is added at the end. Bars and stored series are numbered from 1. The expected
 * results are tables with one row per rule, so a change in the indicator table shows up as a
 * failing row.
 */
#include <gtest/gtest.h>
#include "chart/model/EngineState.h"

#include "chart/calc/IndicatorTable.h"
#include "chart/tests/model/ChartFixtures.h"
#include "platform/text/Sjis.h"

using namespace qv;

namespace {
std::vector<double> series(double v)
{
    // One entry more than the bar limit, because values are numbered from 1 and entry 0 is not a
    // bar.
    std::vector<double> s(kMaxChartBars + 1, v);
    return s;
}
// Sets the indicator that labelling and storing work for, as neither call takes it as an argument.
// The label rows below take their first number from p[1], so index 0 of the parameters is left at
// 0.
void setTech(TRirarDraw& e, int code, std::array<int32_t, 6> p)
{
    EngineState(e).CurrentTech().Code = code;
    EngineState(e).CurrentTech().Params = p;
    EngineState(e).BarCount() = 100; // the bars held, which a lag parameter must fit
}
} // namespace

// Follows one engine through replacing and shortening a series, then a second one through the
// limits on the number of series.
TEST(InfoSeries, LabelsReplaceAndDrop)
{
    auto e = test::makeEngine();
    EngineState(*e).ChartMode() = 2;
    setTech(*e, 3, {0, 25, 4, 0, 0, 0});
    EXPECT_EQ(e->InfoSeriesLabel(0), QStringLiteral("株平均C 25"));
    const auto v = series(1.0);
    e->RegisterInfoSeries(10, 0, 1, v.data());
    // Same code, parameters and series number give the same label, so this replaces the series
    // above: the count stays 1 and the colour becomes 2.
    e->RegisterInfoSeries(10, 0, 2, v.data());
    EXPECT_EQ(e->InfoSeriesCount(), 1);
    EXPECT_EQ(e->InfoSeries()[1].Color, 2);
    EXPECT_EQ(e->InfoSeries()[1].Values[10], 1.0);
    // The source holds 1.0 here too, so an empty bar 11 shows that only the 10 values announced
    // are taken.
    EXPECT_EQ(e->InfoSeries()[1].Values[11], kEmptyValue);
    // A shorter store empties what the longer one left; a longer one fills past it.
    for (int count : {400, 7, 12, 0, 9}) {
        // Each store must look as if it were the first. After 400 values a store of 7 has to empty
        // bars 8 to 400, the store of 12 fills bars 8 to 12 again, and a count of 0 leaves no
        // value at all.
        e->RegisterInfoSeries(count, 0, 2, v.data());
        // The bars sit on both sides of the counts used, such as 6, 7, 8 for a count of 7 and 399,
        // 400, 401 for 400, plus the last bar of the store.
        for (int k : {1, 6, 7, 8, 9, 10, 11, 12, 13, 399, 400, 401, kMaxChartBars})
            EXPECT_EQ(e->InfoSeries()[1].Values[size_t(k)], k <= count ? 1.0 : kEmptyValue) << count << " " << k;
    }

    struct {
        int code;
        std::array<int32_t, 6> p;
        int no;
        const char16_t* want;
    } labels[] = {
        {2, {}, 0, u"    出来高"},
        {14, {0, 9, 0, 0, 0, 0}, 0, u" ＲＳＩ  9"},
        {12, {0, 12, 26, 9, 0, 0}, 1, u"MACD 12 26"},
        {43, {}, 6, u"PIVOT HBOP"},
        {15, {}, 0, u"          "},
    };
    for (const auto& l : labels) {
        setTech(*e, l.code, l.p);
        EXPECT_EQ(e->InfoSeriesLabel(l.no), QString::fromUtf16(l.want)) << l.code;
    }

    // Twelve series with TrendColsCount 9: the last nine remain, in order.
    auto f = test::makeEngine();
    EngineState(*f).ChartMode() = 2;
    // The period differs in each round to give twelve different labels; with equal labels the
    // series would replace each other and never reach the limit. The colour doubles as the round's
    // number.
    for (int i = 1; i <= 12; ++i) {
        setTech(*f, 14, {0, i, 0, 0, 0, 0});
        f->RegisterInfoSeries(5, 0, i, v.data());
    }
    ASSERT_EQ(f->InfoSeriesCount(), 9);
    // Rounds 1 to 3 have dropped out as the oldest, so place 1 holds round 4 and place 9 holds
    // round 12.
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(f->InfoSeries()[static_cast<size_t>(i)].Color, i + 3);
    // A setting above the store's room never makes it grow.
    EngineState(*f).TrendColsCount() = 500;
    // The 41 periods from 20 to 60 are all new next to the 4 to 12 still held, so each store adds
    // a series until the store's own limit takes over from the setting.
    for (int i = 20; i <= 60; ++i) {
        setTech(*f, 14, {0, i, 0, 0, 0, 0});
        f->RegisterInfoSeries(5, 0, i, v.data());
    }
    EXPECT_EQ(f->InfoSeriesCount(), kMaxInfoSeries);
    f->DeleteInfoSeries(f->InfoSeries()[1].Name);
    EXPECT_EQ(f->InfoSeriesCount(), kMaxInfoSeries - 1);

    // Margin balance series 1: values beyond the series read back as 4294967295.
    EngineState(*e).ChartMode() = 2;
    setTech(*e, 20, {});
    // The label is new to this engine, so the series goes to the last place, which is where it is
    // read back. With 3 values stored, bar 4 is the first one beyond them.
    e->RegisterInfoSeries(3, 1, 1, v.data());
    const auto& s = e->InfoSeries()[static_cast<size_t>(e->InfoSeriesCount())];
    EXPECT_EQ(s.Values[4], kEmptyValueUnsigned);
    EXPECT_EQ(s.DecimalFlag, 0);
}

// Labels of every form the indicator table describes, by chart mode (tick and minute codes above
// 19 name the next row), code, parameters and series number.
TEST(InfoSeries, LabelsFromTheIndicatorTable)
{
    // Signs and scales in the labels come from the parameters. For code 54, a second parameter of
    // -250 reads v2.50 and 12345 reads ^123.45, so it counts hundredths and the sign picks the
    // mark. For code 9 the series number is the band, negative below the average, with the second
    // parameter behind it. Empty parameters leave the bare name, padded in front.
    struct Case {
        int mode, code;
        std::array<int32_t, 6> p;
        int no;
        const char16_t* want;
    } cases[] = {
        {2, 1, {0, 0, 0, 0, 0, 0}, 1, u"      始値"},
        {2, 1, {0, 0, 0, 0, 0, 0}, 0, u"      終値"},
        {2, 35, {0, 0, 0, 0, 0, 0}, 2, u"      高値"},
        {2, 53, {0, 0, 0, 0, 0, 0}, 0, u"      終値"},
        {2, 3, {0, 9, 3, 3, 1, 1}, 0, u"株平均L  9"},
        {2, 4, {0, 1, 2, 3, 4, 5}, 0, u" 株ｶｲﾘH  1"},
        {2, 4, {0, 123, 45, 6, 0, 30000}, 0, u" 株ｶｲﾘC123"},
        {2, 8, {0, 9, 3, 3, 1, 1}, 0, u"SRV%sD 9 3"},
        {2, 8, {0, 125, 250, -5, 5, 26}, 0, u"SRsD125250"},
        {2, 8, {0, 12, 26, 9, 3, 1}, 0, u"SRsD 12 26"},
        {2, 8, {0, 123, 45, 6, 0, 30000}, 0, u" SRsD12345"},
        {2, 9, {0, 25, 4, 0, 4, 0}, 0, u" ボﾘﾝ平 25"},
        {2, 9, {0, 25, 4, 0, 4, 0}, 1, u"ボﾘ+1σ  4"},
        {2, 9, {0, 25, 4, 0, 4, 0}, -2, u"ボﾘ-2σ  4"},
        {2, 9, {0, 125, 250, -5, 5, 26}, 3, u"ボﾘ+3σ250"},
        {2, 9, {0, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}, 1, u"      +1σ"},
        {2, 10, {0, 12, 26, 9, 3, 1}, 0, u"-目基準 12"},
        {2, 10, {0, 12, 26, 9, 3, 1}, 5, u"-目遅行  1"},
        {2, 11, {0, 9, 3, 3, 1, 1}, 1, u"＋ＤＩ  9  S"},
        {2, 11, {0, 9, 3, 3, 1, 1}, 4, u"ADXR  3  3  S"},
        {2, 11, {0, 1, 0, 1, 0, 1}, 3, u"ＡＤＸ  0  T"},
        {2, 12, {0, 12, 26, 9, 3, 1}, 2, u" MACD平  9   122"},
        {2, 12, {0, 12, 26, 9, 3, 1}, 3, u"MACDHis   12269"},
        {2, 12, {0, 125, 250, -5, 5, 26}, 2, u" MACD平 -5   125"},
        {2, 16, {0, 100, 5, 50, 0, 0}, 1, u"  ﾍﾞｸﾄﾙ100"},
        {2, 16, {0, 7, -9, -99, 3, 2}, 2, u"ﾍﾞ  7平 -9  "},
        {2, 16, {0, 123, 45, 6, 0, 30000}, 2, u"ﾍﾞ123平 45 "},
        {2, 17, {0, 12, 26, 9, 3, 1}, 0, u"パﾗﾎ 0.026"},
        {2, 17, {0, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}, 0, u"      パﾗﾎ"},
        {2, 20, {0, 0, 0, 0, 0, 0}, 3, u"  取組比率"},
        {2, 24, {0, 25, 5, -51, 4, 0}, 0, u"平25> 5v51 C"},
        {2, 24, {0, 25, -5, 0, 4, 0}, 0, u"平 25 < 5 C"},
        {2, 24, {0, 25, 0, 5, 1, 0}, 0, u"平 25 ^ 5 O"},
        {2, 24, {0, 125, 250, -5, 5, 26}, 0, u"ﾍ125>250v 5 M"},
        {2, 24, {0, 25, 0, 0, 2, 0}, 0, u"株平均H 25"},
        {2, 33, {0, 12, 26, 9, 3, 1}, 2, u"篠原C主 26"},
        {2, 33, {0, 12, 26, 9, 3, 1}, 4, u"篠原C副  3"},
        {2, 33, {0, 12, 26, 9, 3, 1}, 5, u" 篠原C当日"},
        {2, 39, {0, 125, 250, -5, 5, 26}, 0, u" 2線125250 -5"},
        {2, 42, {0, 25, 4, 0, 4, 0}, 0, u" 回帰線 25"},
        {2, 42, {0, 25, 4, 0, 4, 0}, -1, u" -1偏差 25"},
        {2, 43, {0, 0, 0, 0, 0, 0}, 0, u"   PIVOT P"},
        {2, 43, {0, 0, 0, 0, 0, 0}, 9, u"PIVOT LBOP"},
        {2, 47, {0, 1, 2, 3, 4, 5}, 0, u"    星足 O"},
        {2, 50, {0, 0, 0, 0, 0, 0}, 3, u"  平均足 L"},
        {2, 51, {0, 9, 3, 3, 1, 1}, 9, u"３日平C  9"},
        {2, 54, {0, 25, -250, 0, 4, 0}, 0, u"ﾍ 25 v2.50"},
        {2, 54, {0, 7, -9, -99, 3, 2}, 0, u"ﾍ  7 v0.09"},
        {2, 54, {0, 3, 12345, 9, 2, 2}, 0, u"ﾍ  3 ^123.45"},
        {2, 54, {0, 25, 0, 0, 5, 0}, 0, u"  平移M 25"},
        {2, TechCodeCount + 1, {0, 0, 0, 0, 0, 0}, 0, u"          "},
        {0, 20, {0, 0, 0, 0, 0, 0}, 0, u"          "},
        {0, 53, {0, 25, -250, 0, 4, 0}, 0, u"ﾍ 25 v2.50"},
        {1, 24, {0, 25, 5, -51, 4, 0}, 0, u"ﾓﾒﾝﾀ 25  5"},
        {0, 19, {0, 9, 3, 3, 1, 1}, 0, u"   ｻｲｺﾛ  9"},
    };
    // One engine serves all rows, since a label depends only on the mode and indicator set just
    // before it and nothing is stored.
    auto e = test::makeEngine();
    for (const Case& c : cases) {
        EngineState(*e).ChartMode() = c.mode;
        setTech(*e, c.code, c.p);
        EXPECT_EQ(e->InfoSeriesLabel(c.no), QString::fromUtf16(c.want)) << c.mode << " " << c.code << " " << c.no;
    }
}

// Series moved towards older bars (the lagging line, an average shifted into the past), volume-like
// series without decimals, price-scaled codes and the margin balances' empty value.
TEST(InfoSeries, StoredValuesFromTheIndicatorTable)
{
    // The lag of code 10's series 5 counts the current bar as 1: a lag of 26 moves value 1 to bar
    // 26, and a lag of 1 leaves it at bar 1. The shift of code 24 counts bars instead, so -5 moves
    // value 1 to bar 6. A shift of +5 moves nothing here.
    struct Case {
        int mode, code;
        std::array<int32_t, 6> p;
        int no;
        int firstStored; // bar holding the newest value
        int decimal, priceScaled;
        double empty;
    } cases[] = {
        {2, 10, {0, 9, 26, 26, 52, 26}, 5, 26, 1, 1, kEmptyValue},
        {2, 10, {0, 9, 26, 26, 52, 26}, 4, 1, 1, 1, kEmptyValue},
        {2, 10, {0, 9, 26, 26, 52, 1}, 5, 1, 1, 1, kEmptyValue},
        {2, 24, {0, 25, -5, 0, 4, 0}, 0, 6, 1, 1, kEmptyValue},
        {2, 24, {0, 25, 5, 0, 4, 0}, 0, 1, 1, 1, kEmptyValue},
        {0, 23, {0, 25, -5, 0, 4, 0}, 0, 6, 1, 1, kEmptyValue},
        {2, 20, {}, 2, 1, 0, 0, kEmptyValueUnsigned},
        {2, 20, {}, 3, 1, 1, 0, kEmptyValue},
        {2, 2, {}, 0, 1, 0, 0, kEmptyValue},
        {2, 30, {}, 0, 1, 0, 0, kEmptyValue},
        {0, 29, {}, 0, 1, 0, 0, kEmptyValue},
        {2, 12, {}, 1, 1, 1, 1, kEmptyValue},
        {2, 14, {}, 0, 1, 1, 0, kEmptyValue},
    };
    std::vector<double> v(kMaxChartBars + 1);
    // Each value equals its own index, so a stored value tells which source entry it came from.
    for (int k = 0; k <= kMaxChartBars; ++k)
        v[static_cast<size_t>(k)] = k;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto e = test::makeEngine();
        EngineState(*e).ChartMode() = c.mode;
        setTech(*e, c.code, c.p);
        e->RegisterInfoSeries(100, c.no, 3, v.data());
        const TInfoSeries& s = e->InfoSeries()[1];
        EXPECT_EQ(s.Values[static_cast<size_t>(c.firstStored)], 1.0);
        // Bar 0 does not exist, so only a shifted series has a bar in front of its newest value to
        // check.
        if (c.firstStored > 1) {
            EXPECT_EQ(s.Values[static_cast<size_t>(c.firstStored - 1)], c.empty);
        }
        EXPECT_EQ(s.Values[kMaxChartBars], c.empty);
        EXPECT_EQ(s.DecimalFlag, c.decimal);
        EXPECT_EQ(s.PriceScaled, c.priceScaled);
    }
}

// A series moved towards older bars keeps every value, the oldest ones too, up to the store's end;
// in a day-type view scrolled back only the part of the shift that reaches past the view's newest
// bar remains (the drawer takes the newer values from the day records).
TEST(InfoSeries, ShiftedSeriesKeepTheirOldestValues)
{
    const std::array<int32_t, 6> cloud{0, 9, 26, 26, 52, 26}, back5{0, 25, -5, 0, 4, 0};
    // In modes 2 and 4 the view start takes away from the shift. Code 10 shifts by 25 bars; a view
    // starting at bar 11 has 10 newer bars outside it, so 15 remain and value 1 lands on bar 16.
    // From a start of 26 on nothing remains, and the shift never turns negative. A start of 0
    // counts like 1.
    struct Case {
        int mode, code;
        std::array<int32_t, 6> p;
        int no, viewStart, count;
        int first, last; // bars holding values 1 and count
    } cases[] = {
        {2, 24, back5, 0, 0, 30, 6, 35},
        {2, 10, cloud, 5, 0, 55, 26, 80},
        {2, 10, cloud, 5, 11, 65, 16, 80},
        {2, 10, cloud, 5, 26, 80, 1, 80},
        {2, 10, cloud, 5, 40, 80, 1, 80},
        {2, 24, back5, 0, 3, 30, 4, 33},
        {4, 24, back5, 0, 7, 30, 1, 30},
        {1, 10, cloud, 5, 10, 55, 26, 80}, // a minute view counts slots: the shift stays
        {0, 23, back5, 0, 0, 40, 6, 45},
        {2, 24, back5, 0, 0, kMaxChartBars, 6, kMaxChartBars},
    };
    std::vector<double> v(kMaxChartBars + 1);
    for (int k = 0; k <= kMaxChartBars; ++k)
        v[size_t(k)] = k;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " code " << c.code << " view " << c.viewStart);
        auto e = test::makeEngine();
        EngineState(*e).ChartMode() = c.mode;
        EngineState(*e).ViewStart() = c.viewStart;
        setTech(*e, c.code, c.p);
        e->RegisterInfoSeries(c.count, c.no, 3, v.data());
        const TInfoSeries& s = e->InfoSeries()[1];
        EXPECT_EQ(s.Values[size_t(c.first)], 1.0);
        // Normally the last bar holds value number count. In the row that fills the store, the
        // shift of 5 pushes the five oldest values past the end, so the last bar holds
        // kMaxChartBars - 5.
        EXPECT_EQ(s.Values[size_t(c.last)], double(std::min(c.count, c.last - c.first + 1)));
        if (c.first > 1) {
            EXPECT_EQ(s.Values[size_t(c.first - 1)], kEmptyValue);
        }
        if (c.last < kMaxChartBars) {
            EXPECT_EQ(s.Values[size_t(c.last + 1)], kEmptyValue);
        }
    }

    // Stored again unshifted (the view scrolled back past the lag) with fewer values, the series
    // keeps nothing of the longer store.
    auto e = test::makeEngine();
    EngineState(*e).ChartMode() = 2;
    setTech(*e, 10, cloud);
    e->RegisterInfoSeries(55, 5, 3, v.data());
    EngineState(*e).ViewStart() = 40;
    // The first store filled bars 26 to 80 and this one fills bars 1 to 10, so clearing only as
    // far as the old count of 55 would leave values in bars 56 to 80.
    e->RegisterInfoSeries(10, 5, 3, v.data());
    // The view start is not part of the label, so the second store replaced the first.
    ASSERT_EQ(e->InfoSeriesCount(), 1);
    for (int k = 1; k <= 100; ++k)
        EXPECT_EQ(e->InfoSeries()[1].Values[size_t(k)], k <= 10 ? double(k) : kEmptyValue) << k;
}

// The catalogue's name column holds 10 Shift-JIS bytes.
TEST(InfoSeries, IndicatorNamesFitTheCatalogue)
{
    for (const TechRow& r : TechTable) {
        const QString name = QString::fromUtf8(r.name);
        EXPECT_FALSE(name.trimmed().isEmpty()) << r.code;
        // The length is counted in Shift-JIS, not in the UTF-8 of the table: a full-width
        // character takes two bytes and a half-width katakana one, so five full-width characters
        // fill the column.
        EXPECT_LE(sjisLength(name), 10) << r.code << " " << r.name;
    }
}
