// A keyboard user's Tab round through each view of the main window with data shown in it: every
// stop the round reaches shows that it has the focus.
#include "chartscreens/ui/ChartView.h"
#include "mainwin/ui/ChartWindows.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/FocusMarks.h"
#include "platform/testsupport/keys/BoxProblems.h"
#include "quoteviews/tests/ui/QuoteViewCase.h"
#include "quoteviews/ui/MainScreens.h"
#include "quoteviews/ui/QuoteViews.h"

#include <QMenu>
#include <QScrollArea>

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

// The board from the keyboard: Tab brings the focus frame onto its first cell, the arrows choose
// the cell beside and below, the menu key opens the cell's menu under it with the stock's items.
TEST_F(ViewTabStops, TheBoardsCellsAreChosenByTheArrowsAndTheirMenuOpensByTheKeys)
{
    addCodes({QStringLiteral("7203"), QStringLiteral("8306"), QStringLiteral("1301")});
    ASSERT_TRUE(idle());
    TQuoteViews* views = QuoteViewsOf(*frame);
    ASSERT_TRUE(views);
    QWidget* mark = views->BoardImage->findChild<QWidget*>(QStringLiteral("CellFocusMark"));
    ASSERT_TRUE(mark);
    ASSERT_TRUE(testsupport::TakeKeyboard(frame.get()));
    testsupport::ExpectTabReaches(views->ScrollBox, "板");
    EXPECT_EQ(views->SelectedBoardCell, 1);
    const std::vector<TRect>& cells = views->BoardLayoutRects.Cells;
    ASSERT_GE(cells.size(), 3u);
    const auto markedCell = [&] {
        return mark->isVisible()
                   ? BoardCellAt(cells, int(cells.size()), mark->geometry().center().x(), mark->geometry().center().y())
                   : 0;
    };
    EXPECT_EQ(markedCell(), 1);
    // The frame leaves the cell's stock in view: inside it the picture is the same without the focus.
    const QRect inside = QRect(cells[0].Left, cells[0].Top, cells[0].Width(), cells[0].Height()).adjusted(4, 4, -4, -4);
    const QImage focused = views->BoardImage->grab(inside).toImage();
    testsupport::TypeKey(Qt::Key_Tab);
    ASSERT_FALSE(views->ScrollBox->hasFocus());
    EXPECT_EQ(views->BoardImage->grab(inside).toImage(), focused);
    testsupport::ExpectTabReaches(views->ScrollBox, "板", true);
    testsupport::TypeKey(Qt::Key_Right);
    EXPECT_EQ(views->SelectedBoardCell, 2);
    EXPECT_EQ(markedCell(), 2);
    // The cell below the second: the nearest row down, at the same left edge.
    int below = 0;
    for (size_t k = 0; k < cells.size(); ++k)
        if (cells[k].Left == cells[1].Left && cells[k].Top > cells[1].Top &&
            (below == 0 || cells[k].Top < cells[size_t(below - 1)].Top))
            below = int(k) + 1;
    testsupport::TypeKey(Qt::Key_Down);
    EXPECT_EQ(views->SelectedBoardCell, below == 0 ? 2 : below);
    testsupport::TypeKey(Qt::Key_Up);
    testsupport::TypeKey(Qt::Key_Left);
    ASSERT_EQ(views->SelectedBoardCell, 1);
    // Shift+F10 stays the user's to assign in the main window.
    {
        testsupport::TypeKey(Qt::Key_Menu);
        ASSERT_TRUE(pumpUntil([&] { return views->BoardPopup->isVisible(); }, 5000));
        const QRect cell(views->BoardImage->mapToGlobal(QPoint(cells[0].Left, cells[0].Top)),
                         QSize(cells[0].Width(), cells[0].Height()));
        EXPECT_TRUE(views->BoardPopup->geometry().adjusted(-2, -2, 2, 2).intersects(cell))
            << "the menu opens by the chosen cell";
        EXPECT_TRUE(views->GoChart0->isVisible()) << "the stock's items";
        views->BoardPopup->close();
        ASSERT_TRUE(pumpUntil([&] { return !views->BoardPopup->isVisible(); }, 5000));
        ASSERT_TRUE(testsupport::TakeKeyboard(frame.get()));
        ASSERT_TRUE(views->ScrollBox->hasFocus());
    }
}

} // namespace
} // namespace qv
