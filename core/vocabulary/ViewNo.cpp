/*
 * Keeps the views' captions and button names in one table, read whole or by view number.
 */
#include "core/vocabulary/ViewNo.h"

namespace qv {

namespace {

using V = TViewNo;

// FindView indexes by view number, so each row must stand at its own number: 6 reads Board225.
constexpr TViewInfo kViews[] = {
    {V::Board, "板", "SBoardButton"},       {V::ListTable, "一覧表", "STableButton"},
    {V::Chart, "チャート", "SChartButton"}, {V::Ranking, "ランキング", "SRankButton"},
    {V::Market, "市況", "SMarketButton"},   {V::Info, "情報", "SInfoButton"},
    {V::Board225, "225板", "SBd225Button"}, {V::Company, "企業情報", "SCompanyButton"},
};
static_assert(std::size(kViews) == kViewCount);

} // namespace

std::span<const TViewInfo> Views() { return kViews; }

const TViewInfo* FindView(int view) { return view >= 0 && view < kViewCount ? &kViews[view] : nullptr; }

} // namespace qv
