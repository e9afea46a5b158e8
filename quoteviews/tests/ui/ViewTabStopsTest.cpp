// A keyboard user's Tab round through each view of the main window with data shown in it: every
// stop the round reaches shows that it has the focus.
#include "chartscreens/ui/ChartView.h"
#include "mainwin/ui/ChartWindows.h"
#include "platform/testsupport/KeyboardWalk.h"
#include "quoteviews/tests/ui/QuoteViewCase.h"
#include "quoteviews/ui/MainScreens.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace mainshelltest;

class ViewTabStops : public BoardCase {
protected:
    void SetUp() override
    {
        startBoardServer();
        // The board is asked once a registration and then rarely: its picture stays still while
        // the round compares it with and without the focus.
        RegInfo.Interval = 600;
        ReplyTables().ServerDate = QStringLiteral("20240110");
        frame = std::make_unique<TQVMainFrame>();
        reports.attach(*frame);
        InstallMainScreens(*frame);
        showOnBoard();
    }
    bool idle()
    {
        return pumpUntil([&] { return !AnyRecvBusy() && !BoardBusy && !ChartBusy && !RirarRefreshBusy; }, 30000);
    }
    // The view chosen by its toolbar button, its requests through; then a round from the
    // keyboard as a user starts it.
    QString unmarkedOn(TViewNo v)
    {
        if (frame->CurrentViewNo() != ViewNumber(v))
            testsupport::ClickAt(frame->ViewButtons[size_t(ViewNumber(v))], QPoint(6, 6));
        if (frame->CurrentViewNo() != ViewNumber(v) || !idle())
            return QStringLiteral("the view does not come up");
        return testsupport::UnmarkedStopsOf(frame.get(), 200).join(u'\n');
    }
};

TEST_F(ViewTabStops, EveryStopOfEachViewShowsItsFocusWithDataShown)
{
    addCodes({QStringLiteral("7203"), QStringLiteral("8306"), QStringLiteral("1301")});
    ASSERT_EQ(ReplyTables().BoardCodes.size(), 3u);
    ASSERT_TRUE(idle());
    EXPECT_EQ(unmarkedOn(TViewNo::Board).toStdString(), "") << "板";
    EXPECT_EQ(unmarkedOn(TViewNo::ListTable).toStdString(), "") << "一覧表";
    EXPECT_EQ(unmarkedOn(TViewNo::Board225).toStdString(), "") << "225板";
    EXPECT_EQ(unmarkedOn(TViewNo::Ranking).toStdString(), "") << "ランキング";
    EXPECT_EQ(unmarkedOn(TViewNo::Market).toStdString(), "") << "市況";
    EXPECT_EQ(unmarkedOn(TViewNo::Company).toStdString(), "") << "企業情報 with no stock";
    // The chart of a stock typed into its code box.
    testsupport::ClickAt(frame->ViewButtons[size_t(ViewNumber(TViewNo::Chart))], QPoint(6, 6));
    auto* chart = frame->findChild<TChartView*>();
    ASSERT_TRUE(chart);
    testsupport::TypeInto(chart->CodeEdit2, QStringLiteral("7203"));
    ASSERT_TRUE(idle());
    frame->ChartTimer->SetHeld(true);
    EXPECT_EQ(unmarkedOn(TViewNo::Chart).toStdString(), "") << "チャート";
}

} // namespace
} // namespace qv
