/*
 * Hands one main frame to the installer of each chart, quote, list, company, ranking and market
 * screen in turn, so the calls below fix the sequence of attachment.
 */
#include "quoteviews/ui/MainScreens.h"

#include "chartscreens/ui/ChartView.h"
#include "chartscreens/ui/ChartWindowScreen.h"
#include "quoteviews/ui/CompanyPage.h"
#include "quoteviews/ui/ListTable.h"
#include "quoteviews/ui/MarketView.h"
#include "quoteviews/ui/QuoteViews.h"
#include "quoteviews/ui/RankingView.h"

namespace qv {

void InstallMainScreens(TMainFrameLink& frame)
{
    InstallChartView(frame);
    InstallChartWindowScreens(frame);
    InstallQuoteViews(frame);
    InstallListTable(frame);
    InstallCompanyPage(frame);
    InstallRankingView(frame);
    InstallMarketView(frame);
}

} // namespace qv
