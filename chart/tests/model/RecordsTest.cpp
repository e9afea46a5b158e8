#include <gtest/gtest.h>

#include "chart/model/ChartRecords.h"
#include "platform/text/LittleEndian.h"

using namespace qv;

TEST(ChartRecords, ByteLayouts)
{
    uint8_t b[kMinuteDaySize] = {};
    TDayBar d{20261201, 1, 2, 3, 4, 5, 6, 50000, {7, 8}};
    d.toBytes(b);
    EXPECT_EQ(le::i32(b, 0), 20261201);
    EXPECT_EQ(le::i32(b, 12), 3);
    EXPECT_EQ(le::i32(b, 28), 50000);
    EXPECT_EQ(b[33], 8);
    EXPECT_EQ(TDayBar::fromBytes(b).Volume, 5);

    TTickRecord t;
    t.Time = 0x1234;
    t.Price = 777;
    t.CumVolume = 999;
    t.Flags = 0x5A;
    t.toBytes(b);
    EXPECT_EQ(le::u16(b, 0), 0x1234);
    EXPECT_EQ(le::i32(b, 4), 777);
    EXPECT_EQ(le::i32(b, 16), 999);
    EXPECT_EQ(b[28], 0x5A);

    TMinuteDay m;
    m.Date = 20261201;
    m.Bars[1440] = {1, 2, 3, 4, 5};
    m.RefPrice = 321;
    m.FilledCount = 300;
    doubleToReal48(0.5, m.SplitRatioRaw.data());
    m.toBytes(b);
    EXPECT_EQ(le::i32(b, 4 + 1439 * 20 + 16), 5);
    EXPECT_EQ(le::i32(b, 28805), 321);
    EXPECT_EQ(le::u16(b, 28820), 300);
    TMinuteDay back;
    TMinuteDay::fromBytes(b, back);
    EXPECT_DOUBLE_EQ(back.splitRatio(), 0.5);
}

TEST(ChartRecords, Real48)
{
    for (double v : {1.0, 0.5, -2.25, 1234.5678, 0.0}) {
        uint8_t r[6];
        doubleToReal48(v, r);
        EXPECT_NEAR(real48ToDouble(r), v, 1e-9) << v;
    }
    const uint8_t one[6] = {129, 0, 0, 0, 0, 0};
    EXPECT_EQ(real48ToDouble(one), 1.0);
}
