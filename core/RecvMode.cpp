/*
 * Answers questions about receive modes from one constant table: server mode, request family,
 * ticker content and reply buffer size. The lookups go through FindRecvMode, and each function
 * decides for itself what a mode without a row gets. Buffer sizes additionally require the row to
 * count as served. ReceiveErrorLimit stands apart and reads no table.
 */
#include "core/RecvMode.h"

#include "core/QVSockProtocol.h"

#include <algorithm>

namespace qv {

namespace {

using M = TRecvMode;
using F = TRequestFamily;

// Buffer sizes are the reply's capacity plus the 10-byte head and the 10-byte tail.
constexpr TRecvModeInfo kModes[] = {
    // mode                     server family        ticker  buffer   small  time-out  name
    {M::ServerDate, 23, F::None, false, 276, 0, 0, "日付取得"},
    {M::Ranking, 26, F::Rank, false, 168020, 0, 1, "ランキング取得"},
    {M::NewHighLow, 62, F::Rank, false, 168020, 0, 1, "新高安更新一覧取得"},
    {M::StopHighLow, 63, F::Rank, false, 168020, 0, 1, "ストップ高安一覧取得"},
    {M::SpecialQuotes, 64, F::Rank, false, 168020, 0, 1, "特別気配値一覧取得"},
    {M::MainIndices, 71, F::Index, false, 204320, 0, 2, "主要指標一覧取得"},
    {M::SectorIndices, 72, F::Index, false, 254820, 0, 2, "業種別指標一覧取得"},
    {M::MinuteUpdate, 82, F::Chart, false, 194342, 0, 2, "分足取得"},
    {M::CompanyInfo, 89, F::Company, false, 6220, 0, 0, "企業情報取得"},
    {M::BasicInfo, 102, F::None, false, 0, 0, 0, "基本情報取得"},
    {M::UpdateInfo, 103, F::None, false, 0, 0, 0, "更新情報取得"},
    {M::CodeNames, 105, F::None, false, 120020, 0, 1, "銘柄名取得"},
    {M::TickerBasicBoardUpdate, 107, F::Board, true, 16629, 0, 0, "データ取得"},
    {M::TickerUpdateBoardBasic, 108, F::Board, true, 16629, 0, 0, "データ取得"},
    {M::TickerUpdateBoardUpdate, 109, F::Board, true, 16629, 0, 0, "データ取得"},
    // The small buffer holds 3000 ticks.
    {M::QuoteTicks, 110, F::Chart, false, 1885520, 87520, 2, "ティックデータ取得"},
    {M::TradeTicks, 111, F::Chart, false, 1885520, 87520, 2, "ティックデータ取得"},
    {M::MinuteBars, 112, F::Chart, false, 741960, 0, 2, "分足取得"},
    {M::LatestBars, 114, F::Chart, false, 165530, 0, 2, "チャートデータ取得"},
    // The whole alphabetic-code table must fit.
    {M::AlphaCodes, 115, F::None, false, kAlphaCodeCapacity* kAlphaCodeEntrySize + 20, 0, 0, "英字コード取得"},
    {M::TickerBasic, 102, F::Ticker, false, 29270, 0, 0, "ティッカー最新値取得"},
    {M::TickerUpdate, 106, F::Ticker, false, 5954, 0, 0, "ティッカー最新値取得"},
    {M::BoardBasic, 101, F::Board, false, 29270, 0, 0, "ボード最新値取得"},
    {M::BoardUpdate, 103, F::Board, false, 8000, 0, 0, "ボード最新値取得"},
    {M::Board225Basic, 102, F::Board225, false, 29270, 0, 0, "225ボード最新値取得"},
    {M::Board225Update, 106, F::Board225, false, 5954, 0, 0, "225ボード最新値取得"},
    {M::DayBars, 113, F::Chart, false, 188530, 0, 2, "チャートデータ取得"},
    {M::WeekBars, 113, F::Chart, false, 188530, 0, 2, "チャートデータ取得"},
    {M::MonthBars, 113, F::Chart, false, 188530, 0, 2, "チャートデータ取得"},
    {M::HomepageCheck, 20, F::Homepage, false, 276, 0, kFixedTimeOut, "ホームページ更新チェックファイル取得"},
    {M::HomepageFile, 20, F::Homepage, false, kHomepageMaxSize + 20, 0, kFixedTimeOut, "ホームページファイル取得"},
};

} // namespace

// A view of the constant table in its written order; nothing is copied, and it stays valid for the
// whole run.
std::span<const TRecvModeInfo> RecvModes() { return kModes; }

const TRecvModeInfo* FindRecvMode(TRecvMode mode)
{
    // A linear search in which the first row wins, so a second row for the same mode would never
    // be found. Keep one row per mode.
    const auto it =
        std::find_if(std::begin(kModes), std::end(kModes), [mode](const TRecvModeInfo& m) { return m.Mode == mode; });
    return it == std::end(kModes) ? nullptr : &*it;
}

const TRecvModeInfo* FindServedRecvMode(TRecvMode mode)
{
    const TRecvModeInfo* m = FindRecvMode(mode);
    // A row alone is not enough here: basic info, for instance, has a row with buffer size 0.
    // Callers that need only names or families use FindRecvMode instead.
    return m && m->served() ? m : nullptr;
}

// Several receive modes can share one server mode: day, week and month bars are all asked for as
// 113. A mode without a row is sent under its own number.
int ServerModeOf(TRecvMode mode)
{
    const TRecvModeInfo* m = FindRecvMode(mode);
    return m ? m->ServerMode : ModeNumber(mode);
}

TRequestFamily FamilyOf(TRecvMode mode)
{
    const TRecvModeInfo* m = FindRecvMode(mode);
    return m ? m->Family : TRequestFamily::None;
}

bool CarriesTicker(TRecvMode mode)
{
    const TRecvModeInfo* m = FindRecvMode(mode);
    return m && m->CarriesTicker;
}

int RecvBufferSizeOf(TRecvMode mode, bool smallTicks)
{
    const TRecvModeInfo* m = FindServedRecvMode(mode);
    if (!m)
        return 0;
    // The small size applies only where the row has one. Quote ticks take 3000 * 29 + 500 + 20 =
    // 87520 bytes with smallTicks and 65000 * 29 + 500 + 20 = 1885520 without; a ranking has 0 in
    // that column and keeps 168020 either way.
    return smallTicks && m->SmallBufferSize > 0 ? m->SmallBufferSize : m->BufferSize;
}

// The limit falls as the interval grows, so that interval times limit stays about level: 1 * 40, 2
// * 20, 3 * 15, 4 * 10. Every other value, zero and negatives included, also gets 10.
int ReceiveErrorLimit(int interval)
{
    switch (interval) {
    case 1:
        return 40;
    case 2:
        return 20;
    case 3:
        return 15;
    default:
        return 10;
    }
}

} // namespace qv
