/*
 * Pins the byte offsets of the chart records and of the replies that carry them. Records are first
 * written with toBytes and probed at literal offsets, and the six-byte real is checked separately.
 * The last test writes a day reply and a minute reply by hand and stores each in its own engine,
 * so a mistake shared by a record's writer and reader cannot hide.
 */
#include <gtest/gtest.h>

#include "chart/model/ChartRecords.h"
#include "chart/model/RirarDraw.h"
#include "platform/text/LittleEndian.h"

using namespace qv;

TEST(ChartRecords, ByteLayouts)
{
    // Reused by all three records: each toBytes overwrites the start, so a record's checks must
    // come before the next write.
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
    // Slots count from 1, so slot 1440 starts at 4 + 1439 * 20. The bars end at 28804, which puts
    // the reference price 1 byte into the trailer and the filled count 16 bytes in.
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
    // 1234.5678 has no exact six-byte form; the nearest lies within about 0.93e-9, just inside the
    // tolerance.
    for (double v : {1.0, 0.5, -2.25, 1234.5678, 0.0}) {
        uint8_t r[6];
        doubleToReal48(v, r);
        EXPECT_NEAR(real48ToDouble(r), v, 1e-9) << v;
    }
    // A round trip would still pass with the same wrong exponent bias in both directions, so one
    // known encoding is fixed here.
    const uint8_t one[6] = {129, 0, 0, 0, 0, 0};
    EXPECT_EQ(real48ToDouble(one), 1.0);
}

// A day reply and a minute reply written byte by byte at the wire layout's offsets: the engine
// reads the head's fields, the counts block and the records where the replies put them.
TEST(ChartRecords, RepliesStoredFromTheirByteLayout)
{
    // A 500-byte head and a 10-byte counts block; the 34-byte bars and then the 12-byte margin
    // record follow without padding.
    QByteArray day(510, '\0');
    auto* h = reinterpret_cast<uint8_t*>(day.data());
    le::put<uint16_t>(h, 6, 9984);
    h[8] = static_cast<uint8_t>(-2);
    le::put<int32_t>(h, 54, 4321);
    le::put<int32_t>(h, 58, 777000);
    h[76] = 15;
    h[84] = 3;
    doubleToReal48(1234.5, h + 93);
    le::put<uint16_t>(h, 125, 50);
    h[194] = 1;
    h[374] = 4;
    h[419] = 0x21;
    h[420] = 7; // above 4: read as 4
    h[422] = 1;
    h[427] = 2;
    le::put<uint16_t>(h, 500, 2);
    le::put<uint16_t>(h, 502, 1);
    le::put<uint16_t>(h, 504, 0);
    h[506] = 3;
    h[507] = 4;
    h[508] = 5;
    for (int j = 0; j < 2; ++j) {
        QByteArray bar(34, '\0');
        // Record j lands in DayBars()[j + 1], so index 2 holds 20240109 with close 1001.
        le::put<int32_t>(bar.data(), 0, 20240110 - j);
        le::put<int32_t>(bar.data(), 16, 1000 + j); // close
        le::put<int32_t>(bar.data(), 28, 100000);
        day += bar;
    }
    QByteArray margin(12, '\0');
    le::put<int32_t>(margin.data(), 0, 20240105);
    le::put<int32_t>(margin.data(), 8, 555);
    day += margin;

    TRirarDraw e;
    ASSERT_TRUE(e.StoreDayReply(day));
    EXPECT_EQ(e.HeaderCodeNumber(), 9984);
    EXPECT_EQ(e.HeaderVolumeExponent(), -2);
    EXPECT_EQ(e.HeaderPrevClose(), 4321);
    EXPECT_EQ(e.HeaderPrevVolume(), 777000);
    EXPECT_EQ(e.SessionCode(), 15);
    EXPECT_EQ(e.HeaderPrevVolumeExponent(), 3);
    EXPECT_DOUBLE_EQ(e.HeaderVwap(), 1234.5);
    EXPECT_EQ(e.HeaderVolumeStep(), 50);
    EXPECT_EQ(e.MarketByte(), 1);
    EXPECT_EQ(e.MarketKind(), 4);
    EXPECT_EQ(e.WrapBits(), 0x21);
    EXPECT_EQ(e.PriceDecimals(), 4);
    EXPECT_EQ(e.MarketFlags(), 1);
    EXPECT_EQ(e.DisplayDecimals(), 2);
    EXPECT_EQ(e.DayReplyBytes(), (std::array<uint8_t, 3>{3, 4, 5}));
    EXPECT_EQ(e.DayCount(), 2);
    EXPECT_EQ(e.DayBars()[2].Date, 20240109);
    EXPECT_EQ(e.DayBars()[2].Close, 1001);
    EXPECT_EQ(e.MarginCount(), 1);
    EXPECT_EQ(e.MarginBalances()[1].BuyBalance, 555);

    // One minute day of market kind 2 (371 slots): date, bars, then the trailer.
    QByteArray minute(500, '\0');
    // The kind in the head fixes the slots per day, and with them the block's size: 4 + 7420 + 18
    // = 7442 bytes.
    minute[374] = 2;
    QByteArray block(4 + 371 * 20 + 18, '\0');
    auto* b = reinterpret_cast<uint8_t*>(block.data());
    le::put<int32_t>(b, 0, 20240110);
    le::put<int32_t>(b, 4 + 370 * 20 + 12, 2500); // close of slot 371
    // The trailer moves with the slot count: it starts at 7424 here, but at 28804 in the 1440-slot
    // record above.
    uint8_t* t = b + 4 + 371 * 20;
    le::put<int32_t>(t, 1, 2400); // reference price
    le::put<int32_t>(t, 5, 123);  // volume carried into the evening
    doubleToReal48(0.5, t + 10);
    le::put<uint16_t>(t, 16, 400); // filled slots, above the day's 371
    minute += block;
    TRirarDraw m;
    ASSERT_TRUE(m.StoreMinuteReply(minute, 1));
    EXPECT_EQ(m.BarsPerDay(), 371);
    EXPECT_EQ(m.MinuteDays()[1].Date, 20240110);
    EXPECT_EQ(m.MinuteDays()[1].Bars[371].Close, 2500);
    EXPECT_EQ(m.MinuteDays()[1].RefPrice, 2400);
    EXPECT_EQ(m.MinuteDays()[1].EveningVolume, 123);
    EXPECT_DOUBLE_EQ(m.MinuteDays()[1].splitRatio(), 0.5);
    EXPECT_EQ(m.MinuteDays()[1].FilledCount, 371);
}
