#include <gtest/gtest.h>

#include "chart/tests/model/ChartFixtures.h"

using namespace qv;

namespace {
std::vector<double> series(double v)
{
    std::vector<double> s(kMaxChartBars + 1, v);
    return s;
}
void setTech(TRirarDraw& e, int code, std::array<int32_t, 6> p)
{
    e.CurrentTech.Code = code;
    e.CurrentTech.Params = p;
}
} // namespace

TEST(InfoSeries, LabelsReplaceAndDrop)
{
    auto e = test::makeEngine();
    e->ChartMode = 2;
    setTech(*e, 3, {0, 25, 4, 0, 0, 0});
    EXPECT_EQ(e->InfoSeriesLabel(0), QStringLiteral("株平均C 25"));
    const auto v = series(1.0);
    e->RegisterInfoSeries(10, 0, 1, v.data());
    e->RegisterInfoSeries(10, 0, 2, v.data());
    EXPECT_EQ(e->InfoSeriesCount, 1);
    EXPECT_EQ(e->InfoSeries[1].Color, 2);
    EXPECT_EQ(e->InfoSeries[1].Values[10], 1.0);
    EXPECT_EQ(e->InfoSeries[1].Values[11], kEmptyValue);

    struct { int code; std::array<int32_t, 6> p; int no; const char16_t* want; } labels[] = {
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
    f->ChartMode = 2;
    for (int i = 1; i <= 12; ++i) {
        setTech(*f, 14, {0, i, 0, 0, 0, 0});
        f->RegisterInfoSeries(5, 0, i, v.data());
    }
    ASSERT_EQ(f->InfoSeriesCount, 9);
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(f->InfoSeries[static_cast<size_t>(i)].Color, i + 3);
    // A setting above the store's room never makes it grow.
    f->TrendColsCount = 500;
    for (int i = 20; i <= 60; ++i) {
        setTech(*f, 14, {0, i, 0, 0, 0, 0});
        f->RegisterInfoSeries(5, 0, i, v.data());
    }
    EXPECT_EQ(f->InfoSeriesCount, kMaxInfoSeries);
    f->DeleteInfoSeries(f->InfoSeries[1].Name);
    EXPECT_EQ(f->InfoSeriesCount, kMaxInfoSeries - 1);

    // Margin balance series 1: values beyond the series read back as 4294967295.
    e->ChartMode = 2;
    setTech(*e, 20, {});
    e->RegisterInfoSeries(3, 1, 1, v.data());
    const auto& s = e->InfoSeries[static_cast<size_t>(e->InfoSeriesCount)];
    EXPECT_EQ(s.Values[4], kEmptyValueUnsigned);
    EXPECT_EQ(s.DecimalFlag, 0);
}
