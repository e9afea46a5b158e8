#pragma once
// The receive modes of the main program's data requests and the words their facts are told in.
// Every fixed fact of a mode is on its one row in the protocol's table (RecvModes() in
// core/protocol/QVSockProtocol.h).

#include <cstdint>

namespace qv {

// The numbers are those of WM_QV_DATAREADY's WParam and of the trace lines.
enum class TRecvMode : int {
    KeepAlive = 0, // keep-alive and address refresh only: no request, no reply
    ServerDate = 23,
    Ranking = 26,
    NewHighLow = 62,
    StopHighLow = 63,
    SpecialQuotes = 64,
    MainIndices = 71,
    SectorIndices = 72,
    MinuteUpdate = 82, // today's minute bars of a loaded minute chart
    CompanyInfo = 89,
    BasicInfo = 102,  // named only: the ticker and the 225 board ask for these as 180 and 184
    UpdateInfo = 103, // named only: the board asks for these as 183
    CodeNames = 105,
    // The board request carrying the ticker codes: which of the two parts come as full records.
    TickerBasicBoardUpdate = 107,
    TickerUpdateBoardBasic = 108,
    TickerUpdateBoardUpdate = 109,
    QuoteTicks = 110, // ticks with the quotes (and the ticks of an index)
    TradeTicks = 111, // ticks of the executions only
    MinuteBars = 112, // twenty minute days
    LatestBars = 114, // the newer daily-type records of a loaded chart
    AlphaCodes = 115,
    TickerBasic = 180,
    TickerUpdate = 181,
    BoardBasic = 182,
    BoardUpdate = 183,
    Board225Basic = 184,
    Board225Update = 185,
    DayBars = 186,
    WeekBars = 187,
    MonthBars = 188,
    HomepageCheck = 190,
    HomepageFile = 191,
};

constexpr int ModeNumber(TRecvMode mode) { return static_cast<int>(mode); }
// The mode a number names (WM_QV_DATAREADY's WParam); a number no row has stays unknown.
constexpr TRecvMode RecvModeOf(int number) { return static_cast<TRecvMode>(number); }

// Chart modes by what they load: ticks, or a whole daily-type chart (day, week, month bars).
constexpr bool IsTickMode(TRecvMode m) { return m == TRecvMode::QuoteTicks || m == TRecvMode::TradeTicks; }
constexpr bool IsBarsMode(TRecvMode m)
{
    return m == TRecvMode::DayBars || m == TRecvMode::WeekBars || m == TRecvMode::MonthBars;
}

// Request families: one busy flag each while a request runs; the main window counts failures
// per family.
enum class TRequestFamily : uint8_t { None, Ticker, Board, Board225, Rank, Chart, Company, Index, Homepage };
inline constexpr int kRequestFamilies = static_cast<int>(TRequestFamily::Homepage) + 1;

// The busy flag of a family as a bit (None has none).
constexpr uint32_t FamilyBit(TRequestFamily f)
{
    return f == TRequestFamily::None ? 0u : 1u << (static_cast<int>(f) - 1);
}

// Time-out class: SocketTimeOut index 0-2, or the fixed 3500 ms.
inline constexpr int kFixedTimeOut = -1;
inline constexpr int kFixedTimeOutMs = 3500;

// How many failures in a row the companions count before they report a receive error, by the
// Interval setting: 1 -> 40, 2 -> 20, 3 -> 15, any other -> 10.
int ReceiveErrorLimit(int interval);

} // namespace qv
