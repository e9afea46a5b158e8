#include <gtest/gtest.h>
#include "chart/model/EngineState.h"

#include <cstring>

#include "chart/tests/model/ChartFixtures.h"
#include "platform/text/Real48.h"

using namespace qv;

namespace {

// Three daily records back from 2024-01-10 (closes 1001-1003) and a head whose latest values
// are those of `latest`.
std::unique_ptr<TRirarDraw> dailyEngine(int32_t latest)
{
    auto e = std::make_unique<TRirarDraw>();
    EngineState(*e).ChartMode() = 2;
    for (int j = 1; j <= kDayBarHalf; ++j)
        EngineState(*e).DayBars()[j] = TDayBar{};
    for (int j = 1; j <= 3; ++j) {
        TDayBar& b = EngineState(*e).DayBars()[j];
        b.Date = 20240110 - j + 1;
        b.Open = b.High = b.Low = b.Close = 1000 + j;
        b.Volume = 100;
        b.Count = 10;
    }
    EngineState(*e).DayCount() = 3;
    EngineState(*e).ChartHeader().fill(0);
    uint8_t* h = EngineState(*e).ChartHeader().data();
    le::put<int32_t>(h, ChartHeadAt::LatestDate, latest);
    for (int at : {ChartHeadAt::LatestOpen, ChartHeadAt::DayHigh, ChartHeadAt::DayLow, ChartHeadAt::LatestClose})
        le::put<int32_t>(h, static_cast<size_t>(at), 1200);
    le::put<int32_t>(h, ChartHeadAt::LatestVolume, 500);
    le::put<int32_t>(h, ChartHeadAt::LatestTurnover, 7);
    for (int k = 0; k < 6; ++k)
        le::put<int32_t>(h, static_cast<size_t>(ChartHeadAt::DaySession + 4 * k), kEmpty);
    doubleToReal48(1.0, h + ChartHeadAt::SplitRatio);
    return e;
}

} // namespace

TEST(ChartHead, NamedFieldsReadLittleEndianAndSigned)
{
    auto e = test::makeEngine();
    uint8_t* h = EngineState(*e).ChartHeader().data();
    le::put<int32_t>(h, ChartHeadAt::ExecutionsB, -3);
    le::put<uint16_t>(h, ChartHeadAt::QuoteTime, 65535);
    le::put<int16_t>(h, ChartHeadAt::QuoteStatus, -120);
    h[ChartHeadAt::LendingMark] = 1;
    le::put<int32_t>(h, ChartHeadAt::LatestClose, 2500);
    le::put<int32_t>(h, ChartHeadAt::DaySession + 20, 77);
    EXPECT_EQ(e->HeadI32(ChartHeadAt::ExecutionsB), -3);
    EXPECT_EQ(e->HeadU16(ChartHeadAt::QuoteTime), 65535);
    EXPECT_EQ(e->HeadI16(ChartHeadAt::QuoteStatus), -120);
    EXPECT_EQ(e->HeadByte(ChartHeadAt::LendingMark), 1);
    EXPECT_EQ(e->HeadAt(ChartHeadAt::CodeText), h + 450);
    EXPECT_EQ(e->HeadLiveValues(1)[3], 2500); // the latest close
    EXPECT_EQ(e->HeadLiveValues(2)[5], 77);   // the day session's turnover
}

TEST(DayIntake, SplitRatioRoundsToNearestOrTowardZero)
{
    auto e = dailyEngine(20240110);
    struct {
        double ratio;
        int32_t nearest, towardZero;
    } cases[] = {{1.15, 115000, 114999}, {2.0, 200000, 200000},     {0.0, 100000, 100000},
                 {-2.0, 100000, 100000}, {20001.0, 100000, 100000}, {1e-6, 0, 0}};
    for (const auto& c : cases) {
        doubleToReal48(c.ratio, EngineState(*e).ChartHeader().data() + ChartHeadAt::SplitRatio);
        EXPECT_EQ(e->HeadSplitFactor(true), c.nearest) << c.ratio;
        EXPECT_EQ(e->HeadSplitFactor(false), c.towardZero) << c.ratio;
    }
}

// The same reply taken by the chart screens' rules and by the simulation's.
TEST(DayIntake, TheTwoRuleSetsPartOnTheSameReply)
{
    struct {
        const char* what;
        int32_t latest;
        int sessionKind;
        int sessionCode;
        int chartCount, simCount;
        int32_t chartClose1, simClose1;
        int chartNight, simNight;
    } cases[] = {
        // The newest record's own date again: the chart replaces it, the simulation leaves it.
        {"same date", 20240110, 0, 15, 3, 3, 1200, 1001, 0, 0},
        // A later date: both add the day.
        {"next day", 20240111, 0, 15, 4, 4, 1200, 1200, 0, 0},
        // The evening of session kind 8 counts for the chart only: the day session gets its own
        // record there.
        {"kind 8 evening", 20240111, 8, 22, 5, 4, 1200, 1200, 1, 0},
    };
    for (const auto& c : cases) {
        for (int side = 0; side < 2; ++side) {
            auto e = dailyEngine(c.latest);
            EngineState(*e).ChartHeader()[ChartHeadAt::SessionCode] = uint8_t(c.sessionCode);
            TDayIntake in;
            in.Mode = TRecvMode::DayBars;
            in.Kind = 2;
            in.SessionKind = c.sessionKind;
            TDayIntakeCarry carry;
            const TDayIntakeRules rules = side == 0 ? TDayIntakeRules::ChartScreens() : TDayIntakeRules::Simulation();
            e->TakeDayRecords(rules, in, carry);
            EXPECT_EQ(e->DayCount(), side == 0 ? c.chartCount : c.simCount) << c.what << " side " << side;
            EXPECT_EQ(e->DayBars()[1].Close, side == 0 ? c.chartClose1 : c.simClose1) << c.what << " side " << side;
            EXPECT_EQ(e->NightCounter(), side == 0 ? c.chartNight : c.simNight) << c.what << " side " << side;
        }
    }
}

// The head's volume exponent is a signed byte: a large one scales the live volume past 64 bits,
// which the records' 32-bit volume then holds at its top.
TEST(DayIntake, LargeVolumeExponentHoldsTheVolumeToTheRecordsRange)
{
    for (int side = 0; side < 2; ++side) {
        for (int exponent : {10, 127}) {
            auto e = dailyEngine(20240111);
            uint8_t* h = EngineState(*e).ChartHeader().data();
            h[ChartHeadAt::VolumeExponent] = uint8_t(exponent);
            le::put<int32_t>(h, ChartHeadAt::LatestVolume, 1000000000);
            TDayIntake in;
            in.Mode = TRecvMode::DayBars;
            in.Kind = 2;
            TDayIntakeCarry carry;
            e->TakeDayRecords(side == 0 ? TDayIntakeRules::ChartScreens() : TDayIntakeRules::Simulation(), in, carry);
            ASSERT_EQ(e->DayBars()[1].Date, 20240111) << side << " " << exponent;
            EXPECT_EQ(e->DayBars()[1].Volume, INT32_MAX - 1) << side << " " << exponent;
        }
    }
}
