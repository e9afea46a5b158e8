// The quote board and the 225 board against the local test server, driven by real clicks, drags
// and wheel turns on their pictures.
#include "quoteviews/ui/QuoteViews.h"

#include "quoteviews/ui/ListTable.h"
#include "quoteviews/tests/ui/QuoteViewCase.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "chartscreens/ui/ChartDetailPanel.h"
#include "chartscreens/ui/ChartView.h"
#include "core/ui/QVInfo.h"
#include "mainwin/engine/CodeListFile.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/ChartWindows.h"
#include "mainwin/ui/QV225CodeForm.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Image.h"
#include "platform/sys/TickCount.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/threads/ReceiveThread.h"
#include "testserver/harness/ClientAtServer.h"

#include <QAction>
#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace {

using namespace mainshelltest;

using testsupport::ClickAt;
using testsupport::Drag;
using testsupport::TypeInto;
using testsupport::Wheel;


// Shared ground of the tests here: a frame with the board views installed, shown on view 0,
// against the server held at 10:30. Derived fixtures change which screens go in by overriding
// installScreens, or replace SetUp where settings must differ before the frame exists.
class QuoteViews : public BoardCase {
protected:
    // The order matters: settings and server clock come before the frame is made, and the screens
    // are installed before the frame is shown. installScreens must also have set views before the
    // Popup hook on it is replaced.
    void SetUp() override
    {
        startBoardServer();
        frame = std::make_unique<TQVMainFrame>();
        reports.attach(*frame);
        installScreens();
        // The hook takes the place of opening the menu: a right click leaves its menu in popups
        // for the test to inspect, and no open menu has to be dismissed before the next click.
        views->Popup = [this](QMenu* m, const QPoint&) { popups << m; };
        showOnBoard();
        ASSERT_EQ(frame->CurrentViewNo(), 0);
    }
    // Virtual so that SetUp picks up the derived fixture's version. An override has to end with
    // views set, which is why the ones below still call this one.
    virtual void installScreens() { views = InstallQuoteViews(*frame); }
    void closeOwnWindows() override
    {
        // TearDown calls this after the receive threads have ended and before the frame is
        // destroyed, so a notice left open by a test, such as the limit alarm's, does not outlast
        // the frame.
        if (CurrentInfoForm)
            delete CurrentInfoForm.data();
    }
    // Cells are numbered from 1 as in SelectedBoardCell, while the rectangles are stored from 0:
    // cell 3 is Cells[2]. n must be at least 1, since 0 would wrap round to a huge index.
    TRect cell(int n) const { return views->BoardLayoutRects.Cells[size_t(n - 1)]; }
    // A point inside cell n in the image's coordinates.
    QPoint inCell(int n) const { return QPoint(cell(n).Left + 20, cell(n).Top + 20); }
    QRgb pixel(int x, int y) const { return views->BoardImage->Picture().pixel(x, y); }
    // Whether anything other than the background is drawn in a rectangle of the board image.
    bool drawnIn(TImage* img, QRect r) const
    {
        // The rectangle's top left pixel is taken as the background, so callers must start the
        // rectangle on an empty spot. A rectangle filled evenly with one colour counts as not
        // drawn in, whatever that colour is.
        const QImage& p = img->Picture();
        const QRgb bg = p.pixel(r.left(), r.top());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (p.pixel(x, y) != bg)
                    return true;
        return false;
    }
    // Looks for one pixel of exactly this colour, ignoring alpha. Blended edge pixels of smoothed
    // text do not match, so the text needs at least one fully covered pixel inside the rectangle.
    bool hasColour(TImage* img, QRect r, QRgb c) const
    {
        const QImage& p = img->Picture();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if ((p.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF))
                    return true;
        return false;
    }

    // The layout of the page shown and of the view's tool strip; the picture's panel is larger
    // than its scroll box by design (the box scrolls it).
    QStringList pageLayoutFaults() const
    {
        // The skipped names are those of the two picture panels; without them the check would
        // report the intended overflow as a fault on both board pages.
        testsupport::LayoutCheckOptions opt;
        opt.skip << QStringLiteral("BoardPanel") << QStringLiteral("Bd225Panel");
        QStringList faults = testsupport::LayoutProblems(frame->ViewStack->currentWidget(), opt);
        // The tool strip lies outside the page's own widget and is checked separately: view 0 uses
        // TopGroups[0], view 6 uses TopGroups[1], and other views add nothing.
        const int view = frame->CurrentViewNo();
        if (view == 0 || view == 6)
            faults += testsupport::LayoutProblems(frame->BoardLists->TopGroups[view == 0 ? 0 : 1]);
        return faults;
    }

    // Set by installScreens during SetUp; the fixture uses it but does not delete it.
    TQuoteViews* views = nullptr;
    // Menus in the order they were asked for. Tests clear the list before the click they look at,
    // so that a size of 1 means exactly that click.
    QList<QMenu*> popups;
};

// Checks the pixels drawn for three added codes, first in the mode the board starts with, then in
// modes 1, 2 and 0 after further replies.
TEST_F(QuoteViews, BoardShowsEveryStockLiveInAllModesAndAHaltedHeaderInRed)
{
    // addCodes waits for the board to be idle after each code, so the order is fixed. The last
    // entry, typed as 00000, ends up in row 0 with the text 0000.
    addCodes({QStringLiteral("7203"), QStringLiteral("8306"), QStringLiteral("00000")});
    ASSERT_EQ(ReplyTables().BoardCodes.size(), 3u);
    // The board adds at the head: 0000, 8306, 7203.
    EXPECT_EQ(ReplyTables().BoardRows[0].CodeText, QStringLiteral("0000"));
    EXPECT_EQ(ReplyTables().BoardRows[1].CodeText, QStringLiteral("8306"));
    // The sampled rectangles are built from the line height, so they follow the font: the code
    // line starts at 6 + L and the price at 2 * L + 8 below the cell's top.
    const int L = views->BoardLineHeight;
    for (int n = 1; n <= 3; ++n) {
        const TRect r = cell(n);
        EXPECT_TRUE(drawnIn(views->BoardImage, QRect(r.Left + 4, r.Top + 6 + L, 100, L - 1))) << "code line " << n;
        EXPECT_TRUE(drawnIn(views->BoardImage, QRect(r.Left + 60, r.Top + 2 * L + 8, 80, L - 1))) << "price " << n;
    }
    // The halted stock's header is red; the others' are not.
    EXPECT_TRUE(hasColour(views->BoardImage, QRect(cell(2).Left + 4, cell(2).Top + 6, 150, L - 2), qRgb(255, 0, 0)));
    // Cell 2 is 8306 and cell 3 is 7203 because codes go in at the head. Adding them in another
    // order would make these two checks look at the wrong stocks.
    EXPECT_FALSE(hasColour(views->BoardImage, QRect(cell(3).Left + 4, cell(3).Top + 6, 150, L - 2), qRgb(255, 0, 0)));

    // Detail and trades modes draw their own blocks.
    for (int mode : {1, 2, 0}) {
        // The mode is written straight into the row states, without the menu, so nothing is
        // redrawn yet; the picture follows with the next board reply, which is waited for below.
        for (TBoardRowState& s : frame->BoardLists->RowStates)
            s.InfoMode = mode;
        ASSERT_TRUE(nextBoardReply());
        const TRect r = cell(3);
        EXPECT_TRUE(drawnIn(views->BoardImage, QRect(r.Left + 4, r.Top + 8 * L + 8, r.Width() - 12, 4 * L)))
            << "mode " << mode;
    }

    // Layout of the board page.
    EXPECT_TRUE(pageLayoutFaults().isEmpty()) << pageLayoutFaults().join(u'\n').toStdString();
    // Looked at last so that it covers the whole test, from the attaching in SetUp on.
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(u'\n').toStdString();
}

// A code the server does not know ("該当無し") shows no turnover; a known stock shows its own.
TEST_F(QuoteViews, AnUnknownCodesCellShowsNoTurnover)
{
    // The unknown code is added second and therefore takes row 0, cell 1; 7203 moves to row 1,
    // cell 2.
    addCodes({QStringLiteral("7203"), QStringLiteral("1234")});
    ASSERT_EQ(ReplyTables().BoardRows[0].Name.trimmed(), QStringLiteral("該当無し"));
    ASSERT_EQ(ReplyTables().BoardRows[1].CodeText, QStringLiteral("7203"));
    const int L = views->BoardLineHeight;
    TCanvas& c = views->BoardImage->Canvas();
    // Both widths are measured with the board canvas's own font, so the rectangle covers the value
    // and leaves out the caption to its left. If it took in part of the caption, the unknown
    // code's cell would count as drawn.
    const int W6 = c.TextWidth(QStringLiteral("　　　　　 ")), value = c.TextWidth(QStringLiteral("00000000"));
    // The same rectangle is used for both cells; the known stock's hit proves that it lies where
    // the turnover is drawn, which gives the unknown code's miss its meaning.
    auto turnover = [&](int n) { return QRect(cell(n).Left + W6, cell(n).Top + 5 * L + 8, value, L - 1); };
    EXPECT_FALSE(drawnIn(views->BoardImage, turnover(1))) << "no 0 for the unknown code";
    EXPECT_TRUE(drawnIn(views->BoardImage, turnover(2)));
}

// The flash colours mark a difference from the previous reply. After a switch of views the board
// is drawn in full first, and that pass must show no flash even though the clock has moved on.
TEST_F(QuoteViews, NothingFlashesAfterTheSwitchAChangedPriceFlashesOnTheNextRefresh)
{
    addCodes({QStringLiteral("7203")});
    // Leaving the board and coming back is what sets BoardFullRedraw; the flag stays up until a
    // reply has been drawn.
    ClickAt(frame->ViewButtons[1], QPoint(6, 6));
    ClickAt(frame->ViewButtons[0], QPoint(6, 6));
    ASSERT_TRUE(views->BoardFullRedraw);
    // Ten minutes of trading give the next reply a chance to bring a different price, so the
    // missing flash is due to the full redraw and not merely to a still market.
    ASSERT_EQ(server->control("clock 2024-01-10 10:40"), "OK");
    ASSERT_TRUE(nextBoardReply());
    EXPECT_FALSE(views->BoardFullRedraw);
    const int L = views->BoardLineHeight;
    const TRect r = cell(1);
    const QRect price(r.Left + 30, r.Top + 2 * L + 8, 60, L - 2);
    const QRgb risen = qRgb(255, 0, 255), fallen = qRgb(0, 255, 255);
    EXPECT_FALSE(hasColour(views->BoardImage, price, risen) || hasColour(views->BoardImage, price, fallen));
    // Prices[3] is the value whose change is flashed. It is kept before the clock moves, as the
    // reply overwrites the row in place.
    const int32_t before = ReplyTables().BoardRows[0].Prices[3];
    ASSERT_EQ(server->control("clock 2024-01-10 14:50"), "OK");
    ASSERT_TRUE(nextBoardReply());
    ASSERT_NE(ReplyTables().BoardRows[0].Prices[3], before) << "the busiest stock trades on";
    // The expected colour follows the direction of the move: with 2500 before and 2510 now it is
    // risen, with 2490 it is fallen.
    EXPECT_TRUE(hasColour(views->BoardImage, price, ReplyTables().BoardRows[0].Prices[3] > before ? risen : fallen));
}

// Follows one limit alarm through its states: raised with a notice, repeated as sound while
// unacknowledged, then acknowledged by closing the notice and written to the list file.
TEST_F(QuoteViews, CrossedLimitRaisesTheNoticeOnceAndClosingItRecordsTheAlarm)
{
    // The same number ties the file to the button: list 1 is written here and loaded by QVcode[1]
    // below.
    const QString path = frame->DataFolderPath() + CodeListFileName(1);
    TRegStockRec s;
    s.CodeNo = 7203;
    s.Market = 1;
    s.Code = QStringLiteral("7203");
    s.AlarmItem = 0;
    s.Upper = 1; // any price is above it
    // The file must be on disk before the button is clicked, because the click loads the list from
    // it.
    ASSERT_EQ(WriteRegCodeList(path, QStringLiteral("アラーム"), {s}), ListWrite::Written);
    // The alarm is recorded with a date, and the checks at the end expect this one both in the
    // stored record and when reading the file back.
    ReplyTables().ServerDate = QStringLiteral("20240110");
    ReplyTables().TickerCodes.clear(); // the list buttons would wait for the ticker's first quotes
    ASSERT_TRUE(boardIdle());
    ClickAt(frame->BoardLists->QVcode[1], QPoint(6, 6));
    ASSERT_TRUE(boardIdle());
    ASSERT_EQ(ReplyTables().BoardCodes.size(), 1u);
    // A row can be there before its price is. Waiting until the price differs from kEmptyField
    // makes sure the limit has had a value to be compared with.
    ASSERT_TRUE(pumpUntil(
        [] { return ReplyTables().BoardRowCount == 1 && ReplyTables().BoardRows[0].Prices[3] != kEmptyField; }, 15000));
    ASSERT_TRUE(CurrentInfoForm);
    EXPECT_EQ(CurrentInfoForm->InfoKind(), TInfoForm::KindAlarmNotice);
    EXPECT_TRUE(CurrentInfoForm->Label2()->text().contains(QStringLiteral("現在値が設定値[1]を上回りました")));
    // Kept to tell whether a later notice is the same form. After the close it is compared as an
    // address and not followed.
    TInfoForm* first = CurrentInfoForm;
    EXPECT_EQ(frame->BoardLists->RowStates[0].LimitAlarmState, 1);
    // The next refresh raises no second notice but asks for the sound again.
    ASSERT_TRUE(nextBoardReply());
    // The same address means that no second form replaced the first, while BoardAlarmFired shows
    // that the refresh still found the limit crossed.
    EXPECT_EQ(CurrentInfoForm.data(), first);
    EXPECT_TRUE(BoardAlarmFired);
    // Closing the notice acknowledges the side and records it in the list file.
    first->close();
    // The form may be gone or replaced after close(), so both count as closed; the wait lets the
    // event loop finish the closing before the results are read.
    ASSERT_TRUE(pumpUntil([&] { return !CurrentInfoForm || CurrentInfoForm.data() != first; }, 5000));
    EXPECT_TRUE(frame->BoardLists->RowStates[0].UpperFiredCopy);
    TRegCodeList list;
    // Reading the file again, instead of looking at the row state, proves that the acknowledgement
    // reached the disk and would be found at the next load.
    ASSERT_EQ(ReadRegCodeList(path, 20240110, list), ListFileStatus::Ok);
    ASSERT_EQ(list.Stocks.size(), 1u);
    EXPECT_EQ(list.Stocks[0].FiredState, 1);
    EXPECT_EQ(list.Stocks[0].FiredDate, 20240110);
    // The price is still above the limit of 1, so a silent refresh here can come only from the
    // acknowledgement.
    ASSERT_TRUE(nextBoardReply());
    EXPECT_FALSE(BoardAlarmFired) << "acknowledged: no more sound";
}

// The steps build on each other: the scroll positions, the selected cell and the opened chart
// window carry over from one part to the next, so moving a part changes what later ones start
// from.
TEST_F(QuoteViews, MouseSelectsDoubleClicksDragsFlingsAndWheels)
{
    addCodes({QStringLiteral("7203"), QStringLiteral("6758")});
    TImage* img = views->BoardImage;
    // A click selects the cell under the pointer; a click on the shared edge takes the lower cell.
    ClickAt(img, inCell(2));
    EXPECT_EQ(views->SelectedBoardCell, 2);
    // Cells 1 and 2 stand side by side and share this column of pixels. Cell 2 was selected just
    // before, so the change to 1 shows that the click was taken.
    ClickAt(img, QPoint(cell(1).Right, cell(1).Top + 10));
    EXPECT_EQ(views->SelectedBoardCell, 1);

    // Double clicks: within a second they act, 1100 ms apart they do not; every action code.
    struct Case {
        int action;
        int view;
        // The number of chart windows open in total, not those opened by this case: action 9 opens
        // one, and it stays open through the cases after it.
        int windows;
    };
    // Action 4 changes nothing, 9 opens a chart window and stays on the board, 3 goes to view 2
    // and 7 goes to view 7.
    const Case cases[] = {{4, 0, 0}, {9, 0, 1}, {3, 2, 1}, {7, 7, 1}};
    for (const Case& c : cases) {
        RegInfo.BoardWCAction = c.action;
        ClickAt(frame->ViewButtons[0], QPoint(6, 6));
        // Cell 1 is clicked in between so that each round starts its pair on a newly selected cell
        // 2.
        ClickAt(img, inCell(1));
        ClickAt(img, inCell(2));
        // Moving the tick offset replaces sleeping. The clicks on cell 2 fall at about 0, 1100 and
        // 1600 ms: the first two are too far apart, and the second then serves as the first click
        // of the pair that acts.
        setTickCountOffset(tickCountOffset() + 1100);
        ClickAt(img, inCell(2));
        EXPECT_EQ(frame->CurrentViewNo(), 0) << "too slow, action " << c.action;
        setTickCountOffset(tickCountOffset() + 500); // well within the second, however slow the machine
        ClickAt(img, inCell(2));
        EXPECT_EQ(frame->CurrentViewNo(), c.view) << "action " << c.action;
        EXPECT_EQ(frame->ChartWindowCount(), c.windows) << "action " << c.action;
        // An action may have started requests; they must end before the next round changes the
        // view and the action again.
        ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
    }
    // 7203 was added first and pushed to cell 2 by 6758, so it is the double-clicked stock that
    // both the chart and the company view must have taken over.
    EXPECT_EQ(frame->ChartCode().Text, QStringLiteral("7203"));
    EXPECT_EQ(frame->CompanyCodeText(), QStringLiteral("7203"));
    ClickAt(frame->ViewButtons[0], QPoint(6, 6));

    // A left drag scrolls within the limits.
    QScrollBar* h = views->ScrollBox->horizontalScrollBar();
    QScrollBar* v = views->ScrollBox->verticalScrollBar();
    // The drag below moves 100 pixels up. With a smaller range the value would stop at the maximum
    // and the exact comparison would say nothing about the distance.
    ASSERT_GT(v->maximum(), 100);
    // The content follows the pointer: from 300 to 260 scrolls 40 to the right, from 300 to 200
    // scrolls 100 down.
    Drag(img, QPoint(300, 300), QPoint(260, 200), Qt::LeftButton);
    EXPECT_EQ(v->value(), 100);
    // The window may be wide enough to leave less than 40 pixels of horizontal range, and then the
    // value stops at the maximum.
    EXPECT_EQ(h->value(), std::min(40, h->maximum()));
    // 600 pixels back is far more than the 100 and 40 scrolled, so both bars must stop at 0.
    Drag(img, QPoint(300, 300), QPoint(900, 900), Qt::LeftButton);
    EXPECT_EQ(v->value(), 0);
    EXPECT_EQ(h->value(), 0);

    // A right drag of 4 pixels up flings to the bottom; 3 pixels is a click with the popup.
    popups.clear();
    Drag(img, QPoint(300, 300), QPoint(300, 296), Qt::RightButton);
    EXPECT_EQ(v->value(), v->maximum());
    EXPECT_TRUE(popups.isEmpty());
    // Points are in the image's coordinates. With the image scrolled to the bottom, the scroll
    // value is added to press at a place that is visible; 4 pixels down then fling back to the
    // top.
    Drag(img, QPoint(300, v->value() + 300), QPoint(300, v->value() + 304), Qt::RightButton);
    EXPECT_EQ(v->value(), 0);
    ASSERT_TRUE(boardIdle()); // the board timer's request would hide the stock items
    ClickAt(img, inCell(1), Qt::RightButton);
    ASSERT_EQ(popups.size(), 1);
    EXPECT_TRUE(views->GoChart0->isVisible());
    // Cell 1 belongs to index 0 of both tables, so the delete item must name that stock. The name
    // is trimmed because the row keeps it with padding.
    EXPECT_EQ(views->NDelete->text(), u'[' + ReplyTables().BoardCodes[0].Code + u' ' +
                                          ReplyTables().BoardRows[0].Name.trimmed() + QStringLiteral("] 消去 "));
    EXPECT_TRUE(views->NInfoMode[0]->isChecked());
    // While the board's request runs the stock items stay hidden.
    BoardBusy = true;
    // The flag is set by hand to stand for a running request and is taken back right after the
    // click, since boardIdle and the board's own refresh depend on it.
    ClickAt(img, inCell(1), Qt::RightButton);
    BoardBusy = false;
    EXPECT_FALSE(views->GoChart0->isVisible());

    // The wheel scrolls by the settings' steps.
    RegInfo.WheelSpeedBorad = 15;
    // Two notches down at 15 pixels each give 30, counted from the 0 that the fling to the top
    // left behind.
    Wheel(views->ScrollBox->viewport(), QPoint(50, 50), -2);
    EXPECT_EQ(v->value(), 30);
}

// Loads list 0, the built-in one with 225 rows, then a user list of two, and checks drawing, wheel
// and cell sizes on the way.
TEST_F(QuoteViews, Board225ShowsTheBuiltInAndAUserListWithBothMetricTables)
{
    ClickAt(frame->ViewButtons[6], QPoint(6, 6));
    ASSERT_EQ(frame->CurrentViewNo(), 6);
    ClickAt(frame->BoardLists->Qv225Code[0], QPoint(6, 6));
    // The row count alone could be seen while the request is still finishing, so the busy flag and
    // the search button are waited for as well.
    ASSERT_TRUE(pumpUntil(
        [&] { return !Board225Busy && frame->QVSearch5->isEnabled() && ReplyTables().Board225RowCount == 225; },
        15000));
    const int L = views->Bd225LineHeight;
    // The first, a middle and the last cell stand for the whole board; each has to show its first
    // and its second text line.
    for (int n : {1, 100, 225}) {
        const TRect r = views->Bd225LayoutRects.Cells[size_t(n - 1)];
        EXPECT_TRUE(drawnIn(views->Bd225Image, QRect(r.Left + 4, r.Top + 6, r.Width() - 8, L - 1))) << n;
        EXPECT_TRUE(drawnIn(views->Bd225Image, QRect(r.Left + 4, r.Top + L + 8, r.Width() - 8, L - 1))) << n;
    }
    EXPECT_EQ(frame->ChartMenus->Label10->text(), QStringLiteral("日経225種採用銘柄"));
    EXPECT_EQ(views->Bd225LayoutRects.Cells[0].Width(), 150); // size 3 bold
    // The wheel scrolls the 225 board by its own step.
    RegInfo.WheelSpeed225Borad = 30;
    QScrollBar* v225 = views->ScrollBox1->verticalScrollBar();
    ASSERT_GT(v225->maximum(), 60);
    Wheel(views->ScrollBox1->viewport(), QPoint(50, 50), -2);
    EXPECT_EQ(v225->value(), 60);
    // One notch up takes 30 off the 60 reached before, so direction and step are both checked.
    Wheel(views->ScrollBox1->viewport(), QPoint(50, 50), 1);
    EXPECT_EQ(v225->value(), 30);

    // The small table, and a user list.
    RegInfo.Bd225StyleNo = 0;
    // Set before the layout call, which chooses the cells' font and size; changing it afterwards
    // would leave the 150 pixel wide cells in place.
    RegInfo.Bd225FontSmallEx = 1;
    views->Set225Layout(3, 0);
    EXPECT_EQ(views->Bd225LayoutRects.Cells[0].Width(), 106);
    EXPECT_EQ(views->Bd225LayoutRects.Cells[0].Height(), 44);
    ASSERT_EQ(Write225CodeList(frame->DataFolderPath() + Code225ListFileName(2), QStringLiteral("私の225"),
                               {{QStringLiteral("7203"), 1}, {QStringLiteral("6758"), 1}}),
              ListWrite::Written);
    ClickAt(frame->BoardLists->Qv225Code[2], QPoint(6, 6));
    ASSERT_TRUE(pumpUntil(
        [&] { return !Board225Busy && frame->QVSearch5->isEnabled() && ReplyTables().Board225RowCount == 2; }, 15000));
    EXPECT_EQ(frame->ChartMenus->Label10->text(), QStringLiteral("私の225"));
    // The 225 list keeps the order of the file, 7203 then 6758, unlike the quote board, where a
    // new code goes in at the head.
    EXPECT_EQ(ReplyTables().Board225Rows[1].CodeText, QStringLiteral("6758"));
    // Clicks select 225 cells; a double click with action 4 does nothing.
    RegInfo.Bd225WCAction = 4;
    // Index 1 is cell 2, the last one in use with this list of two.
    const TRect r = views->Bd225LayoutRects.Cells[1];
    ClickAt(views->Bd225Image, QPoint(r.Left + 5, r.Top + 5));
    EXPECT_EQ(views->Selected225Cell, 2);
    // The second click follows at once on the same cell, so it counts as a double click, and
    // action 4 must leave the view as it is.
    ClickAt(views->Bd225Image, QPoint(r.Left + 5, r.Top + 5));
    EXPECT_EQ(frame->CurrentViewNo(), 6);
    EXPECT_TRUE(pageLayoutFaults().isEmpty()) << pageLayoutFaults().join(u'\n').toStdString();
}

// Acts on the modal dialog of type T once it is up.
template <class T>
struct ModalWatch {
    // The watch has to exist before the click that opens the dialog: the dialog runs its own event
    // loop, and this timer keeps firing inside it. As a member, the timer ends its connection
    // together with the watch.
    QTimer timer;
    // Stays true after the first dialog, so one watch acts on one dialog. Tests also wait for it,
    // to tell a dialog that was dealt with from one that has not come up yet.
    bool seen = false;
    explicit ModalWatch(std::function<void(T&)> act)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this, act] {
            if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget()); d && !seen) {
                // Set before act runs, because act may turn the event loop itself; the timer would
                // then fire again and start a second act on the same dialog.
                seen = true;
                act(*d);
                // If act has not closed the dialog, it is rejected here, so that a failed step
                // ends the test instead of leaving it in the dialog's loop.
                if (d->isVisible())
                    d->reject();
            }
        });
        timer.start();
    }
};

// The registration dialog edits list 1 while the board is showing it; accepting the emptied list
// has to clear the board's codes, its choice of list and its picture.
TEST_F(QuoteViews, DeletingTheLoadedListInTheRegistrationDialogEmptiesThe225Board)
{
    ClickAt(frame->ViewButtons[6], QPoint(6, 6));
    ASSERT_EQ(Write225CodeList(frame->DataFolderPath() + Code225ListFileName(1), QStringLiteral("私の225"),
                               {{QStringLiteral("7203"), 1}, {QStringLiteral("6758"), 1}}),
              ListWrite::Written);
    ClickAt(frame->BoardLists->Qv225Code[1], QPoint(6, 6));
    ASSERT_TRUE(pumpUntil(
        [&] { return !Board225Busy && frame->QVSearch5->isEnabled() && ReplyTables().Board225RowCount == 2; }, 15000));
    const TRect first = views->Bd225LayoutRects.Cells[0];
    const QRect line(first.Left + 4, first.Top + 6, first.Width() - 8, views->Bd225LineHeight - 1);
    // Makes sure the line is drawn while the list is loaded; otherwise the check that it is empty
    // at the end would pass without proving anything.
    ASSERT_TRUE(drawnIn(views->Bd225Image, line));
    {
        ModalWatch<TQV225CodeForm> watch([](TQV225CodeForm& d) {
            // Each click deletes one row; a click that deletes nothing ends the box's round here
            // (and the list left fails below) rather than clicking for ever.
            for (size_t left = d.WorkList().Codes.size(); left > 0; left = d.WorkList().Codes.size()) {
                d.N225Grid->SetRow(0);
                d.N225Grid->SetCol(0);
                ClickAt(d.DeleteBtn, QPoint(6, 6));
                if (!pumpUntil([&] { return d.WorkList().Codes.size() < left; }, 10000))
                    break;
            }
            // The deletions are made in the dialog's working list; OK is what carries the emptied
            // list over to the board.
            ClickAt(d.OkBtn, QPoint(6, 6));
        });
        ClickAt(frame->BoardLists->QV225Regist, QPoint(6, 6));
        ASSERT_TRUE(pumpUntil([&] { return watch.seen && !QApplication::activeModalWidget(); }, 10000));
    }
    EXPECT_TRUE(ReplyTables().Board225Codes.empty());
    // 255 is the value both variables hold once no list is loaded. They are checked together
    // because the board and its buttons each keep their own.
    EXPECT_EQ(Board225ListNo, 255);
    EXPECT_EQ(frame->BoardLists->Board225ListChoice, 255);
    EXPECT_FALSE(drawnIn(views->Bd225Image, line)) << "the cells are empty frames again";
    EXPECT_TRUE(frame->BoardLists->CodeEdit3->isEnabled());
    EXPECT_TRUE(frame->BoardLists->QVCodeName3->isEnabled());
    EXPECT_TRUE(frame->BoardLists->HisButton3->isEnabled());
}

// Opening the dialog depends on the code names: with none loaded the button first requests them
// and opens the dialog on their arrival, and with names present it makes no request.
TEST_F(QuoteViews, RegistrationAsksForTheNamesFirstThenOpensTheDialog)
{
    ClickAt(frame->ViewButtons[6], QPoint(6, 6));
    // Requests still under way must end first, or a late reply could fill the names in again after
    // the count is set to 0.
    ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
    ReplyTables().CodeNameCount = 0;
    // The log also holds what was sent before. Counting from this position on leaves those
    // requests out.
    const qsizetype seen = server->requestLog("data").size();
    auto namesAsked = [&] {
        const QList<QByteArray> log = server->requestLog("data");
        int n = 0;
        for (qsizetype k = seen; k < log.size(); ++k)
            n += log[k].contains("mode105") ? 1 : 0;
        return n;
    };
    bool opened = false;
    {
        ModalWatch<TQV225CodeForm> watch([&](TQV225CodeForm& d) {
            opened = true;
            EXPECT_GT(ReplyTables().CodeNameCount, 0) << "the names are in before the dialog";
            // The button is off while the dialog is up, so a second dialog cannot be started from
            // it; after the dialog has gone it must be on again.
            EXPECT_FALSE(frame->BoardLists->QV225Regist->isEnabled()) << "while the dialog is up";
            ClickAt(d.CanBtn, QPoint(6, 6));
        });
        ClickAt(frame->BoardLists->QV225Regist, QPoint(6, 6));
        ASSERT_TRUE(pumpUntil([&] { return watch.seen && !QApplication::activeModalWidget(); }, 15000));
    }
    EXPECT_TRUE(opened);
    EXPECT_EQ(namesAsked(), 1);
    EXPECT_TRUE(frame->BoardLists->QV225Regist->isEnabled());
    // With the names in, the button opens the dialog at once and asks for nothing.
    {
        ModalWatch<TQV225CodeForm> watch([&](TQV225CodeForm& d) { ClickAt(d.CanBtn, QPoint(6, 6)); });
        ClickAt(frame->BoardLists->QV225Regist, QPoint(6, 6));
        ASSERT_TRUE(pumpUntil([&] { return watch.seen && !QApplication::activeModalWidget(); }, 15000));
    }
    // The count still starts at the same log position, so an unchanged 1 means that the second
    // click sent no further names request.
    EXPECT_EQ(namesAsked(), 1);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// For each part that can keep a view busy, IsViewIdle must return false while that part waits and,
// in debug mode, write one line naming it. The same flag can give different lines: BoardBusy is
// named differently on view 0 and on view 1.
TEST_F(QuoteViews, ViewIdleNamesTheMissingPartInTheDebugTrace)
{
    test::TraceLines trace;
    SetTraceSink(&trace);
    // With no ticker codes, the ticker has no first quotes to wait for, so it does not show up as
    // the missing part in the other cases.
    ReplyTables().TickerCodes.clear();
    struct Case {
        int view;
        std::function<void(bool)> hold; // true: the part is waiting; false: it is done
        const char* line;
    };
    const Case cases[] = {
        {0, [](bool on) { TickerBusy = on; }, "ティッカー抜け1"},
        {0,
         [](bool on) {
             // This case needs both halves: one code in the ticker and its basic data not loaded.
             // Releasing it empties the codes and marks the data as loaded.
             ReplyTables().TickerCodes.assign(on ? 1 : 0, TRequestCode{QStringLiteral("0000"), 0});
             ReplyTables().TickerBasicLoaded = !on;
         },
         "ティッカー抜け2"},
        {0, [](bool on) { BoardBusy = on; }, "ボード抜け"},
        {1, [](bool on) { BoardBusy = on; }, "一覧表示抜け"},
        {2, [](bool on) { ChartBusy = on; }, "チャート抜け"},
        {3, [](bool on) { RankBusy = on; }, "ランキング抜け"},
        {6, [this](bool on) { frame->QVSearch5->setEnabled(!on); }, "225ボード抜け"},
    };
    for (const Case& c : cases) {
        ClickAt(frame->ViewButtons[size_t(c.view)], QPoint(6, 6));
        ASSERT_EQ(frame->CurrentViewNo(), c.view) << c.line;
        // The click on the view button may have started real requests. They have to be over, so
        // that the part held below is the one thing missing.
        ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
        ASSERT_TRUE(pumpUntil([] { return !TickerBusy && !BoardBusy && !ChartBusy && !RankBusy; }, 15000));
        // Puts the part into its finished state first, which gives the idle check below a known
        // start whatever the view switch left.
        c.hold(false);
        trace.lines.clear();
        DebugMode = true;
        EXPECT_TRUE(frame->IsViewIdle()) << c.line;
        c.hold(true);
        EXPECT_FALSE(frame->IsViewIdle()) << c.line;
        DebugMode = false;
        // Asked again with debug mode off: the answer stays false but no line is added, which is
        // why exactly one line is expected from three calls.
        EXPECT_FALSE(frame->IsViewIdle()) << c.line;
        c.hold(false);
        ASSERT_EQ(trace.lines.size(), 1) << "once, in debug mode only: " << c.line;
        EXPECT_TRUE(trace.lines[0].contains(QString::fromUtf8(c.line))) << trace.lines[0].toStdString();
    }
    // The sink points at a local object, so it is taken out before that object goes.
    SetTraceSink(nullptr);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// With the chart screen installed first, as the program does.
class QuoteViewsAndChart : public QuoteViews {
protected:
    void installScreens() override
    {
        // Installed ahead of the board views; the base version then sets views, which SetUp needs
        // as soon as this returns.
        chart = InstallChartView(*frame);
        QuoteViews::installScreens();
    }
    TChartView* chart = nullptr;
};

// The information image scrolls by dragging like the board's picture, but clicking it must not act
// as a click on a board cell does.
TEST_F(QuoteViewsAndChart, ChartInformationImageIsDraggedWithinItsBox)
{
    // Set before the change to the chart view, so that the information panel is there when the
    // view comes up.
    RegInfo.Chart.atLayout = 3; // both side panels
    ClickAt(frame->ViewButtons[2], QPoint(6, 6));
    ASSERT_EQ(frame->CurrentViewNo(), 2);
    TypeInto(chart->CodeEdit2, QStringLiteral("7203"));
    ASSERT_TRUE(pumpUntil([&] { return !ChartBusy && frame->QVSearch4->isEnabled(); }, 15000));
    QScrollArea* box = chart->Detail->ScrollBox7;
    TImage* img = chart->Detail->InfoImage;
    // The range grows when the information has been drawn. More than 60 leaves room for the 50
    // pixel drag without reaching the end.
    ASSERT_TRUE(pumpUntil([&] { return box->verticalScrollBar()->maximum() > 60; }, 5000));
    QScrollBar* v = box->verticalScrollBar();
    Drag(img, QPoint(40, 120), QPoint(40, 70), Qt::LeftButton);
    EXPECT_EQ(v->value(), 50);
    // The image is scrolled by 50, so 50 is added to press at the same visible height. The drag
    // goes 230 pixels down, which would give 50 - 230 = -180, and the value stops at 0.
    Drag(img, QPoint(40, 120 + 50), QPoint(40, 400), Qt::LeftButton);
    EXPECT_EQ(v->value(), 0) << "not beyond the top";
    // A click on it changes no view.
    ClickAt(img, QPoint(40, 40));
    ClickAt(img, QPoint(40, 40));
    EXPECT_EQ(frame->CurrentViewNo(), 2);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// With the list table installed after the board views, as the program does.
class QuoteViewsAndList : public QuoteViews {
protected:
    void installScreens() override
    {
        // The base goes first here, the reverse of the chart fixture, so the board's pop-up
        // already exists when the list table is installed.
        QuoteViews::installScreens();
        list = InstallListTable(*frame);
    }
    TListTable* list = nullptr;
};

// View 1 shares the pop-up menu with the board. The items that belong to a single stock have to be
// hidden there, although a code is loaded.
TEST_F(QuoteViewsAndList, DetailImageOffersTheBoardPopupWithoutStockItems)
{
    addCodes({QStringLiteral("7203")});
    ClickAt(frame->ViewButtons[1], QPoint(6, 6));
    ASSERT_EQ(frame->CurrentViewNo(), 1);
    ASSERT_TRUE(boardIdle());
    TImage* img = list->TableImage;
    // The image gets its size after the view is shown; the click at (10, 10) needs it to be
    // visible and larger than that.
    ASSERT_TRUE(pumpUntil([&] { return img->isVisible() && img->width() > 20 && img->height() > 20; }, 5000));
    popups.clear();
    ClickAt(img, QPoint(10, 10), Qt::RightButton);
    ASSERT_EQ(popups.size(), 1);
    EXPECT_EQ(popups[0], views->BoardPopup);
    // These items are shown for a right click on a board cell, so the one menu object has to be
    // adjusted each time it is offered.
    EXPECT_FALSE(views->GoChart0->isVisible());
    EXPECT_FALSE(views->NDelete->isVisible());
    // Clicks select nothing and act on nothing.
    ClickAt(img, QPoint(10, 10));
    ClickAt(img, QPoint(10, 10));
    EXPECT_EQ(frame->CurrentViewNo(), 1);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The 225 board and the quote ticker left running over a change of trading day: the new day's
// change is measured from the day before's close, the last price they showed that day.
class QuoteViewsWithTicker : public QuoteViews {
protected:
    // Repeats the base steps instead of calling them: startBoardServer turns the tickers off and
    // sets 10:30, so the ticker flag and the 15:30 clock have to come after it and still before
    // the frame is made.
    void SetUp() override
    {
        startBoardServer();
        ASSERT_EQ(server->control("clock 2024-01-10 15:30"), "OK");
        RegInfo.TickerImageVisible01 = 1;
        frame = std::make_unique<TQVMainFrame>();
        reports.attach(*frame);
        installScreens();
        views->Popup = [this](QMenu* m, const QPoint&) { popups << m; };
        showOnBoard();
    }
};

// Notes the prices after the close on the 10th, moves server and client to the 11th and expects
// those prices as the new base. A cell that ended at 2500 must then show a BasePrice of 2500.
TEST_F(QuoteViewsWithTicker, The225BoardAndTheTickerTakeTheNewDaysBase)
{
    ClickAt(frame->ViewButtons[6], QPoint(6, 6));
    ClickAt(frame->BoardLists->Qv225Code[0], QPoint(6, 6));
    // Looks the row up anew on each call, as replies can change the table while the event loop
    // runs. It gives null when the code is not there, and the waits check for that before using
    // the row.
    const auto tickerRow = [](const char* code) -> const TTickerRow* {
        for (int i = 0; i < ReplyTables().TickerRowCount; ++i)
            if (ReplyTables().TickerRows[size_t(i)].CodeText == QLatin1String(code))
                return &ReplyTables().TickerRows[size_t(i)];
        return nullptr;
    };
    ASSERT_TRUE(pumpUntil(
        [&] {
            return !Board225Busy && ReplyTables().Board225RowCount == 225 && ReplyTables().Board225BasicLoaded &&
                   tickerRow("0000") && tickerRow("0010");
        },
        15000));
    ASSERT_EQ(ReplyTables().ServerDate, QStringLiteral("20240110"));
    // The first 20 cells are compared one by one, standing for the full board of 225.
    constexpr int kCells = 20;
    std::vector<int32_t> closes;
    for (int i = 0; i < kCells; ++i)
        closes.push_back(ReplyTables().Board225Rows[size_t(i)].Price);
    const int32_t nikkei = tickerRow("0000")->Price, topix = tickerRow("0010")->Price;
    // If base and price were equal on the 10th, the old base would already pass as the new one and
    // the test could not fail.
    ASSERT_NE(tickerRow("0000")->BasePrice, nikkei) << "the day before's base tells the days apart";

    ASSERT_EQ(server->control("clock 2024-01-11 10:30"), "OK");
    // The client looks at the server's date again after this interval by its own tick count;
    // moving the offset makes that check due without waiting for it.
    setTickCountOffset(tickCountOffset() + kServerDateRecheckMs); // the client's clock runs on too
    const auto newBase = [&] {
        for (int i = 0; i < kCells; ++i)
            if (ReplyTables().Board225Rows[size_t(i)].BasePrice != closes[size_t(i)])
                return false;
        const TTickerRow* n = tickerRow("0000");
        const TTickerRow* t = tickerRow("0010");
        return n && t && n->BasePrice == nikkei && t->BasePrice == topix;
    };
    // The result is kept before it is checked, so that a failure can report the bases actually
    // held next to the closes expected.
    const bool taken = pumpUntil([&] { return ReplyTables().ServerDate == u"20240111"_qs && newBase(); }, 20000);
    EXPECT_TRUE(taken) << "225 cell 1 base " << ReplyTables().Board225Rows[0].BasePrice << " for the close "
                       << closes[0] << "; 日経平均 base " << (tickerRow("0000") ? tickerRow("0000")->BasePrice : -1)
                       << " for the close " << nikkei;
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(u'\n').toStdString();
}

// The 225 board's counterpart of the flash test above: the first reply after loading a list has no
// earlier price to differ from, the second one has.
TEST_F(QuoteViews, Board225FlashesAChangedPriceFromTheSecondReplyOn)
{
    ClickAt(frame->ViewButtons[6], QPoint(6, 6));
    ASSERT_EQ(Write225CodeList(frame->DataFolderPath() + Code225ListFileName(1), QStringLiteral("私の225"),
                               {{QStringLiteral("7203"), 1}}),
              ListWrite::Written);
    ClickAt(frame->BoardLists->Qv225Code[1], QPoint(6, 6));
    auto idle = [&] { return !Board225Busy && frame->QVSearch5->isEnabled(); };
    ASSERT_TRUE(pumpUntil([&] { return idle() && ReplyTables().Board225RowCount == 1; }, 15000));
    const TRect r = views->Bd225LayoutRects.Cells[0];
    const int L = views->Bd225LineHeight;
    // Starts on the second text line and spans nine characters, so it takes in the price and stays
    // clear of the first line.
    const QRect price(r.Left + 4, r.Top + L + 8, 9 * views->Bd225CharWidth, L - 2);
    const QRgb risen = qRgb(255, 0, 255), fallen = qRgb(0, 255, 255);
    EXPECT_FALSE(hasColour(views->Bd225Image, price, risen) || hasColour(views->Bd225Image, price, fallen))
        << "the first reply draws in full";
    // The next refreshes, as the 225 timer asks for them, with the market moving on.
    const int32_t before = ReplyTables().Board225Rows[0].Price;
    ASSERT_EQ(server->control("clock 2024-01-10 14:50"), "OK");
    // The receipt tick changes with each reply, so comparing it detects a new one even when the
    // row count and the prices look the same.
    const uint32_t seen = ReplyTables().ReceiptTicks[RcBoard225].load();
    ASSERT_TRUE(pumpUntil([&] { return ReplyTables().ReceiptTicks[RcBoard225].load() != seen && idle(); }, 15000));
    ASSERT_NE(ReplyTables().Board225Rows[0].Price, before) << "the busiest stock trades on";
    EXPECT_TRUE(hasColour(views->Bd225Image, price, ReplyTables().Board225Rows[0].Price > before ? risen : fallen));
}

// How solid a bar crosses the middle of a glyph drawn white on black: the darkest row of the
// middle half of its ink, averaged over the middle third of its columns. An 8's waist is such a
// bar; a zero's slash crosses that area on a slant and covers only part of any row, unless the
// pixel grid has flattened it into a bar, and then the zero reads as an 8.
double MiddleBar(const QImage& img)
{
    // Turns grey into coverage from 0 (black) to 1 (white), which works because the glyph is drawn
    // white on black.
    auto cover = [&](int x, int y) { return qGray(img.pixel(x, y)) / 255.0; };
    // The limits start inside out, so the first inked pixel sets all four. bottom still at -1
    // afterwards means that there was no ink, and the result is then 0.
    int top = img.height(), bottom = -1, left = img.width(), right = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (cover(x, y) >= 0.5) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
    if (bottom < 0)
        return 0;
    const int h = bottom - top + 1, w = right - left + 1;
    // For ink in columns 6 to 11 the width is 6, and columns 8 to 9 are averaged. x1 is held at x0
    // or above, so the division below has at least one column.
    const int x0 = left + w / 3, x1 = std::max(x0, right - w / 3);
    double darkest = 0;
    // A quarter is cut off at top and bottom to leave out the curves that both digits have there:
    // for ink in rows 6 to 14 the rows 8 to 12 are looked at.
    for (int y = top + h / 4; y <= bottom - h / 4; ++y) {
        double sum = 0;
        for (int x = x0; x <= x1; ++x)
            sum += cover(x, y);
        darkest = std::max(darkest, sum / (x1 - x0 + 1));
    }
    return darkest;
}

// One digit in the cells' own font, white on black.
QImage CellGlyph(const TFont& font, const QString& digit)
{
    TCanvas c(32, 32, clBlack);
    // The font is copied first and its colour set afterwards; the other way round, the cell's
    // colour would come back and spoil the coverage reading.
    c.Font = font;
    c.Font.Color = clWhite;
    c.Brush.Color = clBlack;
    c.TextOut(6, 6, digit);
    // Returns an image of its own, which stays valid after the canvas is gone.
    return *c.image();
}

// Draws 0 and 8 in the font of each layout and compares their middles, then checks that smoothing
// leaves the text's measured size unchanged.
TEST_F(QuoteViews, ZeroAndEightStayApartInEveryCellFont)
{
    struct Case {
        const char* view;
        int size, style;
        bool small225;
    };
    std::vector<Case> cases;
    // Five sizes in two styles for three kinds of cell make 30 cases.
    for (int size = 1; size <= 5; ++size)
        for (int style : {0, 1}) {
            cases.push_back({"board", size, style, false});
            cases.push_back({"225", size, style, false});
            cases.push_back({"225 small", size, style, true});
        }
    for (const Case& k : cases) {
        const std::string name =
            std::string(k.view) + " size " + std::to_string(k.size) + " style " + std::to_string(k.style);
        TFont font;
        // Compared as a string, by its content; comparing the two literals directly would compare
        // addresses.
        if (k.view == std::string("board")) {
            views->SetBoardLayout(k.size, k.style);
            font = views->BoardImage->Canvas().Font;
        } else {
            // Has to be set before Set225Layout, which picks the font that is read from the canvas
            // right after it.
            RegInfo.Bd225FontSmallEx = k.small225 ? -1 : 0;
            views->Set225Layout(k.size, k.style);
            font = views->Bd225Image->Canvas().Font;
        }
        const double zero = MiddleBar(CellGlyph(font, QStringLiteral("0")));
        const double eight = MiddleBar(CellGlyph(font, QStringLiteral("8")));
        EXPECT_GE(eight, 0.7) << name << ": the 8's waist is seen";
        // The gap counts as well as the 8 itself: with 0.9 for the 8, a zero at 0.7 passes by 0.2,
        // while one at 0.8 fails.
        EXPECT_GE(eight - zero, 0.15) << name << ": the 0 (" << zero << ") reads as an 8 (" << eight << ")";
        // The cells' columns are laid out by the width of "0", whatever the glyphs' edges.
        TFont hard = font;
        // The same font without smoothing serves as the measure: if the widths differed, the
        // columns would shift with the drawing quality.
        hard.Quality = fqNonAntialiased;
        TCanvas a(8, 8), b(8, 8);
        a.Font = font;
        b.Font = hard;
        EXPECT_EQ(a.TextWidth(QStringLiteral("0123456789")), b.TextWidth(QStringLiteral("0123456789"))) << name;
        EXPECT_EQ(a.TextHeight(QStringLiteral("0")), b.TextHeight(QStringLiteral("0"))) << name;
    }
    // Back to size 3 bold for both boards before the pages are checked, as the loop ends on the
    // largest size.
    RegInfo.Bd225FontSmallEx = 0;
    views->SetBoardLayout(3, 1);
    views->Set225Layout(3, 1);
    // Both pages once their layouts have settled.
    EXPECT_TRUE(pumpUntil([&] { return pageLayoutFaults().isEmpty(); }, 5000))
        << pageLayoutFaults().join(u'\n').toStdString();
    ClickAt(frame->ViewButtons[6], QPoint(6, 6));
    ASSERT_EQ(frame->CurrentViewNo(), 6);
    EXPECT_TRUE(pumpUntil([&] { return pageLayoutFaults().isEmpty(); }, 5000))
        << pageLayoutFaults().join(u'\n').toStdString();
}

} // namespace
} // namespace qv

namespace qv {
namespace {

using testsupport::ClickMenuItem;

// Two monitors side by side, the main window on the right one.
class QuoteViewsOnTwoScreens : public QuoteViews {
protected:
    // The two screens touch at x = 1366 without overlapping, so a window's position tells clearly
    // which one it is on.
    static constexpr QRect kLeft{0, 0, 1366, 768};
    static constexpr QRect kRight{1366, 0, 1920, 1080};
    void SetUp() override
    {
        // The screens have to be in place before the frame is made, as its stored position lies on
        // the right one.
        testsupport::UseOffscreenScreens({kLeft, kRight});
        startBoardServer();
        // Where the last run left the main window.
        RegInfo.MainFormLeft = kRight.left() + 300;
        RegInfo.MainFormTop = 120;
        RegInfo.MainFormWidth = 1000;
        RegInfo.MainFormHeight = 760;
        frame = std::make_unique<TQVMainFrame>();
        reports.attach(*frame);
        installScreens();
        // Shown directly and not through showFrame, which would resize it. Popup is left alone
        // too, so the pop-up menu really opens in these tests.
        frame->show();
        ASSERT_TRUE(pumpUntil([&] { return frame->isVisible(); }, 5000));
        // The stored position gives a centre near (1366 + 300 + 500, 120 + 380) = (2166, 500),
        // well inside the right screen. If the frame were elsewhere, the test below would prove
        // nothing.
        ASSERT_TRUE(kRight.contains(frame->geometry().center()));
        if (frame->CurrentViewNo() != 0)
            ClickAt(frame->ViewButtons[0], QPoint(6, 6));
    }
};

// A chart window opened from the board's pop-up comes up in front, with the focus, on the
// main window's monitor.
TEST_F(QuoteViewsOnTwoScreens, ChartWindowFromThePopupOpensInFrontOnTheMainWindowsScreen)
{
    addCodes({QStringLiteral("7203")});
    ClickAt(views->BoardImage, inCell(1), Qt::RightButton);
    // The menu has to be on the screen before an item can be clicked; the same holds for its
    // submenu further down.
    ASSERT_TRUE(pumpUntil([&] { return views->BoardPopup->isVisible(); }, 5000));
    ClickMenuItem(views->BoardPopup, views->GoRirar);
    QMenu* kinds = views->GoRirar->menu();
    ASSERT_TRUE(pumpUntil([&] { return kinds->isVisible(); }, 5000));
    // The third entry of the submenu. value() gives null instead of reading past the end if there
    // are fewer.
    ClickMenuItem(kinds, kinds->actions().value(2));
    ASSERT_TRUE(pumpUntil([&] { return frame->ChartWindowCount() == 1; }, 5000));
    TRirarForm* w = frame->ChartWindows->Window(1);
    // The window is counted before its chart is ready. Position and focus are looked at once it
    // has finished setting itself up.
    ASSERT_TRUE(pumpUntil([&] { return w->ChartWindowReady != 0; }, 15000));
    // The whole window with its frame must fit on the right screen, so one that reaches over the
    // shared edge fails too.
    EXPECT_TRUE(kRight.contains(w->frameGeometry())) << w->x() << "," << w->y();
    // Activation arrives through the event loop after the window is shown, so it is waited for
    // rather than read once.
    EXPECT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == w; }, 5000))
        << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
    w->close();
}

} // namespace
} // namespace qv
