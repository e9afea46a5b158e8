#pragma once
// The layout of the chart replies' payloads, for the market-data client that checks them, the
// chart engine that stores them and the screens that read the head (by these names only):
//   110/111     head, ticks
//   82/112      head, minute days (date, one bar a minute slot, trailer), executions
//   114/186-188 head, counts block, day bars, margin balances, executions
// and the minute slots of a trading day by the head's market kind, which size the minute days.

#include <algorithm>
#include <array>
#include <cstdint>

namespace qv {

inline constexpr int kChartHeadSize = 500;
inline constexpr int kChartCountsSize = 10;
inline constexpr int kTickRecSize = 29;
inline constexpr int kExecutionRecSize = 11;
inline constexpr int kMinuteBarRecSize = 20;
inline constexpr int kMinuteDateSize = 4;
// After a day's bars: a byte, the reference price, the volume carried into the evening, a byte,
// the 6-byte split ratio and the filled-slot count.
inline constexpr int kMinuteDayTrailerSize = 18;
inline constexpr int kDayBarRecSize = 34;
inline constexpr int kMarginRecSize = 12;

// What one reply can bring and a chart engine holds.
inline constexpr int kTickCapacity = 65000;
inline constexpr int kExecutionCapacity = 15000;
inline constexpr int kMinuteReplyDays = 20; // 112; 82 brings one day
inline constexpr int kDayBarReplyCapacity = 500;
inline constexpr int kMarginReplyCapacity = 500;

// Byte offsets of the head's fields that the client, the engine and the screens read. Int32
// fields hold 2147483647 when empty.
struct ChartHeadAt {
    static constexpr int LatestDate = 0;          // int32 YYYYMMDD of the latest values
    static constexpr int MarketDigit = 5;         // byte: the replied market
    static constexpr int CodeNumber = 6;          // uint16
    static constexpr int VolumeExponent = 8;      // int8
    static constexpr int QuoteTime = 13;          // uint16 (65535: none)
    static constexpr int QuoteStatus = 15;        // int16
    static constexpr int LatestOpen = 17;         // int32; high 21, low 25, close 29
    static constexpr int DayHigh = 21;            // int32
    static constexpr int DayLow = 25;             // int32
    static constexpr int LatestClose = 29;        // int32
    static constexpr int BestSell = 33;           // int32
    static constexpr int BestBuy = 37;            // int32
    static constexpr int LatestVolume = 41;       // int32
    static constexpr int BestSellQty = 45;        // int32
    static constexpr int BestBuyQty = 49;         // int32
    static constexpr int PrevClose = 54;          // int32
    static constexpr int PrevVolume = 58;         // int32
    static constexpr int Name = 62;               // 12 characters
    static constexpr int SessionCode = 76;        // byte: section or session code
    static constexpr int LendingMarket = 77;      // byte: market digit of the lending data
    static constexpr int SplitRatio = 78;         // 6-byte real: the current split factor
    static constexpr int PrevVolumeExponent = 84; // int8
    static constexpr int LatestTurnover = 89;     // int32
    static constexpr int Vwap = 93;               // 6-byte real
    static constexpr int TradeUnit = 125;         // uint16 (65535: none)
    static constexpr int VolumeStep = 125;        // uint16
    static constexpr int LendingMark = 128;       // byte: 1 marks a margin-lending code
    static constexpr int BookLevels = 129;        // levels 2-5 of sell, sell qty, buy, buy qty (int32)
    static constexpr int BookLevelSize = 16;      // bytes of one of those levels
    static constexpr int LevelSell = 0;           // within a level: int32
    static constexpr int LevelSellQty = 4;        // int32
    static constexpr int LevelBuy = 8;            // int32
    static constexpr int LevelBuyQty = 12;        // int32
    static constexpr int Market = 194;            // byte
    static constexpr int MarginDate = 195;        // int32
    static constexpr int LendingFlag = 199;       // byte
    static constexpr int MarginBalances = 200;    // four uint32: sell, previous sell, buy, previous buy
    static constexpr int YearHighDate = 326;      // int32; high 330, low date 334, low 338
    static constexpr int YearHigh = 330;          // int32
    static constexpr int YearLowDate = 334;       // int32
    static constexpr int YearLow = 338;           // int32
    static constexpr int FinanceDate = 342;       // int32
    static constexpr int FinanceFigures = 346;    // seven int32
    static constexpr int DaySession = 346;        // six int32: open, high, low, close, volume, turnover
    static constexpr int MarketKind = 374;        // byte
    static constexpr int ExecutionsA = 391;       // int32: executions counted for quote ticks
    static constexpr int ExecutionsB = 395;       // int32: executions of the other kinds
    static constexpr int ExecutionsBAdded = 399;  // int32: the addition to ExecutionsB
    static constexpr int SellTrades = 403;        // int32; sell volume 407, buy trades 411, buy volume 415
    static constexpr int SellVolume = 407;        // int32
    static constexpr int BuyTrades = 411;         // int32
    static constexpr int BuyVolume = 415;         // int32
    static constexpr int WrapBits = 419;          // byte
    static constexpr int PriceDecimals = 420;     // byte
    static constexpr int MarketFlags = 422;       // byte
    static constexpr int DisplayDecimals = 427;   // byte
    static constexpr int CodeText = 450;          // 4 characters
};

// Byte offsets within the counts block of 114/186-188 (it follows the head).
struct ChartCountsAt {
    static constexpr int DayBars = 0;    // uint16
    static constexpr int Margins = 2;    // uint16
    static constexpr int Executions = 4; // uint16
    static constexpr int Bytes = 6;      // three bytes the engine keeps; byte 9 is not used
};

// Minute slots of a trading day by market kind.
inline constexpr int kMarketKinds = 14;
inline constexpr std::array<int, kMarketKinds> kMinuteSlotsPerDay = {272, 282,  371,  787, 302, 312,  1440,
                                                                     997, 1162, 1147, 517, 386, 1192, 332};
inline constexpr int kMaxMinuteSlotsPerDay = 1440;
static_assert(*std::max_element(kMinuteSlotsPerDay.begin(), kMinuteSlotsPerDay.end()) == kMaxMinuteSlotsPerDay);

// A market kind outside 0-13 counts as 0.
constexpr int ClampMarketKind(int marketKind)
{
    return (marketKind < 0 || marketKind >= kMarketKinds) ? 0 : marketKind;
}

constexpr int MinuteSlotsPerDay(int marketKind)
{
    return kMinuteSlotsPerDay[static_cast<size_t>(ClampMarketKind(marketKind))];
}

// Bytes of one minute day in a reply whose days hold slotsPerDay bars.
constexpr int64_t MinuteDayBytes(int slotsPerDay)
{
    return kMinuteDateSize + static_cast<int64_t>(slotsPerDay) * kMinuteBarRecSize + kMinuteDayTrailerSize;
}

} // namespace qv
