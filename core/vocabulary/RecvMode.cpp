#include "core/vocabulary/RecvMode.h"

#include <algorithm>

namespace qv {

namespace {

using R = TRecvMode;
using F = TRequestFamily;

constexpr TRecvModeInfo kRecvModes[] = {
    // mode                     server family        ticker  time-out  name
    {R::ServerDate, 23, F::None, false, 0, "日付取得"},
    {R::Ranking, 26, F::Rank, false, 1, "ランキング取得"},
    {R::NewHighLow, 62, F::Rank, false, 1, "新高安更新一覧取得"},
    {R::StopHighLow, 63, F::Rank, false, 1, "ストップ高安一覧取得"},
    {R::SpecialQuotes, 64, F::Rank, false, 1, "特別気配値一覧取得"},
    {R::MainIndices, 71, F::Index, false, 2, "主要指標一覧取得"},
    {R::SectorIndices, 72, F::Index, false, 2, "業種別指標一覧取得"},
    {R::MinuteUpdate, 82, F::Chart, false, 2, "分足取得"},
    {R::CompanyInfo, 89, F::Company, false, 0, "企業情報取得"},
    {R::BasicInfo, 102, F::None, false, 0, "基本情報取得"},
    {R::UpdateInfo, 103, F::None, false, 0, "更新情報取得"},
    {R::CodeNames, 105, F::None, false, 1, "銘柄名取得"},
    {R::TickerBasicBoardUpdate, 107, F::Board, true, 0, "データ取得"},
    {R::TickerUpdateBoardBasic, 108, F::Board, true, 0, "データ取得"},
    {R::TickerUpdateBoardUpdate, 109, F::Board, true, 0, "データ取得"},
    {R::QuoteTicks, 110, F::Chart, false, 2, "ティックデータ取得"},
    {R::TradeTicks, 111, F::Chart, false, 2, "ティックデータ取得"},
    {R::MinuteBars, 112, F::Chart, false, 2, "分足取得"},
    {R::LatestBars, 114, F::Chart, false, 2, "チャートデータ取得"},
    {R::AlphaCodes, 115, F::None, false, 0, "英字コード取得"},
    {R::TickerBasic, 102, F::Ticker, false, 0, "ティッカー最新値取得"},
    {R::TickerUpdate, 106, F::Ticker, false, 0, "ティッカー最新値取得"},
    {R::BoardBasic, 101, F::Board, false, 0, "ボード最新値取得"},
    {R::BoardUpdate, 103, F::Board, false, 0, "ボード最新値取得"},
    {R::Board225Basic, 102, F::Board225, false, 0, "225ボード最新値取得"},
    {R::Board225Update, 106, F::Board225, false, 0, "225ボード最新値取得"},
    {R::DayBars, 113, F::Chart, false, 2, "チャートデータ取得"},
    {R::WeekBars, 113, F::Chart, false, 2, "チャートデータ取得"},
    {R::MonthBars, 113, F::Chart, false, 2, "チャートデータ取得"},
    {R::HomepageCheck, 20, F::Homepage, false, kFixedTimeOut, "ホームページ更新チェックファイル取得"},
    {R::HomepageFile, 20, F::Homepage, false, kFixedTimeOut, "ホームページファイル取得"},
};

} // namespace

std::span<const TRecvModeInfo> RecvModes() { return kRecvModes; }

const TRecvModeInfo* FindRecvMode(TRecvMode mode)
{
    const auto it = std::find_if(std::begin(kRecvModes), std::end(kRecvModes),
                                 [mode](const TRecvModeInfo& m) { return m.Mode == mode; });
    return it == std::end(kRecvModes) ? nullptr : &*it;
}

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
