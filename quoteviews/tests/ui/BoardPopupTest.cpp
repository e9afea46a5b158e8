// The board popup's commands against the local test server, chosen with real clicks on the shown
// menus: display modes, size, weight, columns, colours, double-click action and scroll bars on the
// board and the 225 board, deleting slots, the night-session switch and printing.
#include "quoteviews/ui/QuoteViews.h"

#include "core/settings/GridFont.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "chartscreens/ui/ChartScreenMenus.h"
#include "chartscreens/ui/ChartView.h"
#include "core/settings/RegInfo.h"
#include "mainwin/engine/CodeListFile.h"
#include "mainwin/ui/ChartMenus.h"
#include "core/ui/QVPrint.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/canvas/Image.h"
#include "platform/grid/StringGrid.h"
#include "platform/print/Printer.h"
#include "platform/sys/TickCount.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/BoxProblems.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/text/Sjis.h"
#include "platform/threads/ReceiveThread.h"
#include "quoteviews/engine/TableColumns.h"
#include "quoteviews/tests/ui/QuoteViewCase.h"
#include "quoteviews/ui/ListTable.h"

#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QApplication>
#include <QTimer>
#include <QStandardPaths>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qv {
namespace {

using namespace mainshelltest;

// Delivers one hand-made mouse event to w at p, a point in w's own coordinates. A release reports
// no button as held; a press, a move and a double click report b as held, which is what lets a
// move between press and release count as a drag.
void mouse(QWidget* w, QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e(t, QPointF(p), QPointF(w->mapToGlobal(p)), b,
                  t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b), mods);
    // sendEvent runs the widget's handler before it returns, so the event can live on the stack. A
    // handler that opens a modal dialog therefore keeps this call from returning until the dialog
    // closes.
    QApplication::sendEvent(w, &e);
}
// A press and a release at the same point, then one round of the event loop so that what the click
// queued (repaints, layouts) is done before the next statement looks at the result.
void click(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    mouse(w, QEvent::MouseButtonPress, p, b, mods);
    mouse(w, QEvent::MouseButtonRelease, p, b, mods);
    QApplication::processEvents();
}
// Clicks a menu item where the shown menu draws it.
void clickItem(QMenu* menu, QAction* item)
{
    // A failed ASSERT in this helper leaves the helper only; the calling test goes on unless it
    // wraps the call in ASSERT_NO_FATAL_FAILURE. A null item, such as a menu entry that was not
    // found, stops here before it is used.
    ASSERT_TRUE(item);
    // A submenu can open some time after its parent's entry was clicked, and an item's place is
    // worth reading only in a menu that is shown.
    ASSERT_TRUE(pumpUntil([&] { return menu->isVisible(); }, 5000)) << item->text().toStdString();
    ASSERT_TRUE(item->isVisible()) << item->text().toStdString();
    const QRect r = menu->actionGeometry(item);
    const QPoint p = r.center();
    // The button arguments follow Qt's convention: a motion has no causing button and none held, a
    // press is caused by the left button and has it held, a release is caused by it and has
    // nothing held.
    auto send = [&](QEvent::Type t, QPoint at) {
        QMouseEvent e(t, QPointF(at), QPointF(menu->mapToGlobal(at)),
                      t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(menu, &e);
    };
    // The pointer goes along the item to its middle: a menu takes an item only once the pointer has
    // moved over it (beyond the drag distance from where the menu opened, or a few motions), and an
    // item right beside the opening point otherwise ignores the click.
    for (int step = 8; step >= 0; --step)
        send(QEvent::MouseMove, QPoint(p.x() - step * (r.width() / 4) / 8, p.y()));
    // The motions end exactly on p. For an item 200 wide they begin 8 * 50 / 8 = 50 pixels left of
    // the middle, the next is 7 * 50 / 8 = 43 left of it, and step 0 is the middle itself, so the
    // press finds the item already current.
    send(QEvent::MouseButtonPress, p);
    send(QEvent::MouseButtonRelease, p);
    QApplication::processEvents();
}

// Fixture with the quote views and the list table installed in one main window that starts on the
// board. ListPopupCase builds on it for the list table's own popup.
class BoardPopupCase : public BoardCase {
protected:
    // The settings are given known values before the window exists, so each test can tell its own
    // change from the start: size 3, 5 columns, colour scheme 0 and display mode 0. A fatal
    // failure in here makes gtest skip the test body.
    void SetUp() override
    {
        startBoardServer();
        RegInfo.BoardSizeNo = 3;
        RegInfo.BoardColLine = 5;
        RegInfo.BoardColorNo = 0;
        RegInfo.BoardInfoMode = 0;
        frame = std::make_unique<TQVMainFrame>();
        reports.attach(*frame);
        views = InstallQuoteViews(*frame);
        list = InstallListTable(*frame);
        showOnBoard();
        // The popup tests click into the board picture straight away, so a window that came up on
        // another view must fail here and not later at some unrelated click.
        ASSERT_EQ(frame->CurrentViewNo(), 0);
    }
    // A point 20 pixels inside board cell n, counted from 1 as the user sees the cells: n = 3
    // reads Cells[2]. n = 0 would turn into a huge index. The layout is read on each call, so the
    // point stays right after a change of size or columns.
    QPoint inCell(int n) const
    {
        const TRect r = views->BoardLayoutRects.Cells[size_t(n - 1)];
        return QPoint(r.Left + 20, r.Top + 20);
    }
    // Right click on board cell n (selected first, unless it is: a second click would be a double click).
    void popupOn(int n)
    {
        if (views->SelectedBoardCell != n)
            click(views->BoardImage, inCell(n));
        // The cell is selected by now, so this click only has to open the popup. Nothing is waited
        // for here; callers check or wait for the popup's visibility themselves.
        click(views->BoardImage, inCell(n), Qt::RightButton);
    }
    // Shows the 225 board of the first list, selects its first stock and right-clicks it; `cell`
    // is that stock's place.
    void rightClickFirst225Cell(TRect& cell)
    {
        // View 6 is the 225 board. The function hands its result back through the parameter
        // because ASSERT macros need a function returning void; callers wrap it in
        // ASSERT_NO_FATAL_FAILURE so that a failure here ends their test too.
        click(frame->ViewButtons[6], QPoint(6, 6));
        ASSERT_EQ(frame->CurrentViewNo(), 6);
        click(frame->BoardLists->Qv225Code[0], QPoint(6, 6));
        // Both conditions are needed: codes may already be in the table while the request is still
        // marked as running, and the cell layout is read right after this.
        ASSERT_TRUE(pumpUntil([&] { return !ReplyTables().Board225Codes.empty() && !Board225Busy; }, 15000));
        // This is a copy of the rectangle, so a caller can change the board's size afterwards and
        // compare the new cell with the old one.
        cell = views->Bd225LayoutRects.Cells[0];
        click(views->Bd225Image, QPoint(cell.Left + 10, cell.Top + 10));
        click(views->Bd225Image, QPoint(cell.Left + 10, cell.Top + 10), Qt::RightButton);
    }
    // Opens a submenu of the shown board popup and clicks its item of that name.
    void choose(QMenu* sub, const QString& name)
    {
        // A submenu's entry in its parent is its menuAction, so the first click opens the submenu
        // and the second takes the item in it.
        clickItem(views->BoardPopup, sub->menuAction());
        clickItem(sub, views->BoardMenuItem(name));
        // Closes the popup in case it is still open after the choice, so that the next right click
        // starts from a closed menu.
        views->BoardPopup->hide();
    }
    // The registered codes in slot order, read anew from the reply tables on each call. Entry 0 is
    // board cell 1 and also row 1 of the list table while that is unsorted.
    QStringList boardCodes() const
    {
        QStringList out;
        for (const TRequestCode& c : ReplyTables().BoardCodes)
            out << c.Code;
        return out;
    }

    // Both are set by SetUp from the install functions. This class only uses them and does not
    // delete them.
    TQuoteViews* views = nullptr;
    TListTable* list = nullptr;
};

// Walks through the popup's setting submenus in one go. The steps build on each other: the checks
// near the end expect the values chosen earlier, and the 225 board is visited last to show that
// its settings are separate.
TEST_F(BoardPopupCase, SettingItemsChangeTheBoardAndThe225Board)
{
    addCodes({QStringLiteral("7203"), QStringLiteral("8306")});
    // Waits for a refresh after the codes were added, so the popup is opened over cells that have
    // received data.
    ASSERT_TRUE(nextBoardReply());

    // One cell's display mode, then every cell's.
    popupOn(1);
    ASSERT_TRUE(views->BoardPopup->isVisible());
    EXPECT_TRUE(views->NAllSwitch->isVisible());
    clickItem(views->BoardPopup, views->NSwitch);
    clickItem(views->NSwitch->menu(), views->NInfoMode[1]);
    views->BoardPopup->hide();
    // Cell 1 is RowStates[0]. Cell 2 must keep mode 0 here, which tells the one-cell menu from the
    // whole-board menu used next.
    EXPECT_EQ(frame->BoardLists->RowStates[0].InfoMode, 1);
    EXPECT_EQ(frame->BoardLists->RowStates[1].InfoMode, 0);
    popupOn(2);
    clickItem(views->BoardPopup, views->NAllSwitch);
    clickItem(views->NAllSwitch->menu(), views->NAllInfoMode[2]);
    views->BoardPopup->hide();
    // The whole-board choice does two things: it becomes the stored setting, and it overwrites the
    // modes of the cells, including the 1 that cell 1 was given on its own a moment ago.
    EXPECT_EQ(RegInfo.BoardInfoMode, 2);
    EXPECT_EQ(frame->BoardLists->RowStates[0].InfoMode, 2);
    EXPECT_EQ(frame->BoardLists->RowStates[1].InfoMode, 2);

    // Size, columns, weight, colours, action and scroll bars.
    const int widthBefore = views->BoardLayoutRects.Cells[0].Width();
    popupOn(1);
    choose(views->NSizeMenu, QStringLiteral("NSize5"));
    EXPECT_EQ(RegInfo.BoardSizeNo, 5);
    // widthBefore was taken at size 3, before the menu was used, since the layout is replaced when
    // the size changes.
    EXPECT_GT(views->BoardLayoutRects.Cells[0].Width(), widthBefore);
    popupOn(1);
    choose(views->NColMenu, QStringLiteral("NCol3"));
    EXPECT_EQ(RegInfo.BoardColLine, 3);
    EXPECT_GT(views->BoardLayoutRects.Cells[3].Top, views->BoardLayoutRects.Cells[2].Top) << "cell 4 starts row 2";
    // With 3 columns, indexes 0 to 2 share the first row and index 3 opens the second. With the 5
    // columns from SetUp, index 3 would still be on the first row and the check above would fail.
    EXPECT_EQ(views->BoardLayoutRects.Cells[2].Top, views->BoardLayoutRects.Cells[0].Top);
    popupOn(1);
    choose(views->NStyleMenu, QStringLiteral("NStyle0"));
    EXPECT_EQ(RegInfo.BoardStyleNo, 0);
    popupOn(1);
    choose(views->NColorMenu, QStringLiteral("NColor1"));
    EXPECT_EQ(RegInfo.BoardColorNo, 1);
    // The expected colour comes from filling a fresh scheme with number 1 through SetBoardColors,
    // so the test holds no colour value of its own and follows a change of the palette.
    EXPECT_EQ(views->BoardColors[0], [] {
        TBoardColorScheme s{};
        SetBoardColors(s, 1);
        return s[0];
    }());
    popupOn(1);
    choose(views->NWAMenu, QStringLiteral("NWA7"));
    EXPECT_EQ(RegInfo.BoardWCAction, 7);
    popupOn(1);
    choose(views->ScrollVisMenu, QStringLiteral("ScrollVis0"));
    EXPECT_EQ(RegInfo.BoardScrVis, 0);
    // The stored setting alone is not enough; the choice must reach the scroll area at once.
    EXPECT_EQ(views->ScrollBox->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The popup shows the settings checked.
    popupOn(1);
    // The first six names are the items chosen above. N43 was not clicked in this test and is
    // expected to be checked all the same.
    for (const char* name : {"NSize5", "NCol3", "NStyle0", "NColor1", "NWA7", "ScrollVis0", "N43"})
        EXPECT_TRUE(views->BoardMenuItem(QLatin1String(name))->isChecked()) << name;
    views->BoardPopup->hide();

    // The 225 board takes its own settings; "全体表示切替" is not offered there.
    TRect c1;
    // c1 receives the first cell's place at the 225 board's size before NSize1 is chosen; the last
    // check compares against it.
    ASSERT_NO_FATAL_FAILURE(rightClickFirst225Cell(c1));
    ASSERT_TRUE(views->BoardPopup->isVisible());
    EXPECT_FALSE(views->NAllSwitch->isVisible());
    EXPECT_FALSE(views->NSwitch->isVisible());
    clickItem(views->BoardPopup, views->NSizeMenu->menuAction());
    clickItem(views->NSizeMenu, views->BoardMenuItem(QStringLiteral("NSize1")));
    views->BoardPopup->hide();
    // The same NSize menu serves both boards. Opened over the 225 board it must write Bd225SizeNo
    // and leave the board's own size at the 5 chosen earlier.
    EXPECT_EQ(RegInfo.Bd225SizeNo, 1);
    EXPECT_EQ(RegInfo.BoardSizeNo, 5) << "the board keeps its size";
    EXPECT_LT(views->Bd225LayoutRects.Cells[0].Width(), c1.Width());
}

// Checks both boards in their dark scheme, number 0. SetUp selects it for the board; the 225
// board's scheme has to be set here, before that view is opened.
TEST_F(BoardPopupCase, PopupItemsAndScrollBarsCanBeSeenOverTheDarkBoards)
{
    RegInfo.Bd225ColorNo = 0;
    addCodes({QStringLiteral("7203")});
    ASSERT_TRUE(nextBoardReply());
    popupOn(1);
    ASSERT_TRUE(pumpUntil([&] { return views->BoardPopup->isVisible(); }, 5000));
    // The helper lists the items it cannot read. Joining them and comparing as text makes a
    // failure print the names of the items and not just a count.
    EXPECT_EQ(testsupport::UnreadableMenuItems(views->BoardPopup).join(u'|').toStdString(), "") << "board";
    views->BoardPopup->hide();
    // A window smaller than the board: both scroll bars, with their arrows.
    frame->resize(560, 420);
    // The resize must be laid out before the bars are asked for; until then they still reflect the
    // larger window.
    QApplication::processEvents();
    for (QScrollBar* bar : {views->ScrollBox->horizontalScrollBar(), views->ScrollBox->verticalScrollBar()})
        ASSERT_TRUE(bar->isVisible()) << "board";
    // The bars were asserted visible first, so that an empty result here means bars with arrows
    // and not an absence of bars.
    EXPECT_EQ(testsupport::ArrowlessScrollBars(views->ScrollBox).join(u'\n').toStdString(), "") << "board";
    // Back to the normal size, so that the view buttons and the first 225 cell are reached as in
    // the other tests.
    frame->resize(1000, 760);
    QApplication::processEvents();

    TRect c1;
    ASSERT_NO_FATAL_FAILURE(rightClickFirst225Cell(c1));
    ASSERT_TRUE(pumpUntil([&] { return views->BoardPopup->isVisible(); }, 5000));
    EXPECT_EQ(testsupport::UnreadableMenuItems(views->BoardPopup).join(u'|').toStdString(), "") << "225 board";
    views->BoardPopup->hide();
    frame->resize(560, 420);
    QApplication::processEvents();
    for (QScrollBar* bar : {views->ScrollBox1->horizontalScrollBar(), views->ScrollBox1->verticalScrollBar()})
        ASSERT_TRUE(bar->isVisible()) << "225 board";
    EXPECT_EQ(testsupport::ArrowlessScrollBars(views->ScrollBox1).join(u'\n').toStdString(), "") << "225 board";
}

// Gives the slots behind the deleted one distinct marks, deletes slot 3 and looks for each mark
// one index lower. The same marks would stay at their old index if only the codes were moved.
TEST_F(BoardPopupCase, DeletingASlotMovesTheLaterSlotsWithTheirStateAndTheListFollows)
{
    addCodes({QStringLiteral("1301"), QStringLiteral("7203"), QStringLiteral("8306"), QStringLiteral("9984"),
              QStringLiteral("6758")});
    ASSERT_TRUE(nextBoardReply());
    // Each added code goes in front of the earlier ones, so the board shows them in reverse. Here
    // 7203 is index 3 and 1301 is index 4, the two slots marked below.
    ASSERT_EQ(boardCodes(), (QStringList{u"6758"_qs, u"9984"_qs, u"8306"_qs, u"7203"_qs, u"1301"_qs}));
    TBoardRowStates& states = frame->BoardLists->RowStates;
    states[3].InfoMode = 2;
    states[3].Homepage = QStringLiteral("http://example.invalid/7203");
    states[3].Upper = 12345;
    states[4].AlarmRow = 5;
    states[4].UpperFiredCopy = true;
    // Mode 1 differs from the slots' starting mode 0 and from the 2 set on index 3, so an emptied
    // slot that shows 1 can only have taken it from this setting.
    RegInfo.BoardInfoMode = 1;
    // Kept before the deletion, because the reply rows shift together with the codes and index 3
    // holds another stock afterwards.
    const QString name4 = ReplyTables().BoardRows[3].Name;

    // Cell 3 is 8306, in front of both marked slots, so 7203 moves from index 3 to 2 and 1301 from
    // 4 to 3.
    popupOn(3);
    clickItem(views->BoardPopup, views->NDelete);
    EXPECT_EQ(boardCodes(), (QStringList{u"6758"_qs, u"9984"_qs, u"7203"_qs, u"1301"_qs}));
    EXPECT_EQ(ReplyTables().BoardRows[2].Name, name4);
    EXPECT_EQ(states[2].InfoMode, 2);
    EXPECT_EQ(states[2].Homepage, QStringLiteral("http://example.invalid/7203"));
    EXPECT_EQ(states[2].Upper, 12345);
    EXPECT_EQ(states[3].AlarmRow, 5);
    EXPECT_TRUE(states[3].UpperFiredCopy) << "its acknowledged alarm";
    EXPECT_EQ(states[4].InfoMode, 1) << "the emptied slot takes the whole-board mode";
    // Five stocks became four, so index 4 is the slot left over. It must not keep the data of the
    // stock that moved out of it: its upper limit returns to the largest 32-bit integer and its
    // homepage is empty.
    EXPECT_EQ(states[4].Upper, 2147483647);
    EXPECT_TRUE(states[4].Homepage.isEmpty());
    // The list rows refer to the moved slots.
    ASSERT_TRUE(nextBoardReply());
    // Row 0 holds the headers, so row r shows code r - 1. With four stocks left, row 5 must be
    // blank.
    for (int r = 1; r <= 4; ++r)
        EXPECT_EQ(list->TableGrid0->Cell(0, r), boardCodes()[r - 1]) << r;
    EXPECT_TRUE(list->TableGrid0->Cell(0, 5).isEmpty());

    // Deleting every stock leaves no list loaded.
    frame->BoardLists->BoardListNo = 3;
    // Cell 1 is deleted each time because the later stocks move up into it. The loop ends only
    // through the deletions themselves; waiting for an idle board first keeps a running refresh
    // from getting in their way.
    while (!ReplyTables().BoardCodes.empty()) {
        ASSERT_TRUE(boardIdle());
        popupOn(1);
        clickItem(views->BoardPopup, views->NDelete);
    }
    EXPECT_EQ(frame->BoardLists->BoardListNo, 255);
}

// Fills the reply tables by hand with a state the test needs, the same derivative code in three
// slots, and then calls the switch directly without going through a menu.
TEST_F(BoardPopupCase, NightSessionSwitchRemovesDuplicateDerivativeCodes)
{
    RegInfo.EveningSessionMode = 1;
    ReplyTables().BoardCodes = {{QStringLiteral("0101"), 7},
                                {QStringLiteral("7203"), 1},
                                {QStringLiteral("0101"), 7},
                                {QStringLiteral("0101"), 7}};
    for (size_t i = 0; i < ReplyTables().BoardCodes.size(); ++i) {
        // The rows have to agree with the codes slot by slot, in number and in text: 0101 becomes
        // 101, the other entry 7203.
        ReplyTables().BoardRows[i].CodeNo = ReplyTables().BoardCodes[i].Code == u"0101"_qs ? 101 : 7203;
        ReplyTables().BoardRows[i].CodeText = ReplyTables().BoardCodes[i].Code;
    }
    views->ApplyEveningSessionMode(true);
    // The first 0101 stays where it was, indexes 2 and 3 go, and 7203 keeps its place behind the
    // first one.
    EXPECT_EQ(boardCodes(), (QStringList{u"0101"_qs, u"7203"_qs}));
    // Lets a board request that the switch may have started come to its end before the fixture is
    // torn down.
    ASSERT_TRUE(boardIdle());
}

// Printing has to draw the board a second time in light colours without changing the scheme the
// screen uses, so the test looks at both the printed page and the picture on screen.
TEST_F(BoardPopupCase, PrintingTheDarkBoardGivesALightPageAndKeepsTheScreenDark)
{
    addCodes({QStringLiteral("7203")});
    ASSERT_TRUE(nextBoardReply());
    QTemporaryDir dir;
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.path() + u"/board.pdf"_qs);
    // The override is a plain pointer to this local printer, which therefore has to live until the
    // print item has done its work.
    views->PrinterOverride = &printer;
    // Sampled before printing, as the reference for the screen's colour afterwards.
    const QRgb darkBack = views->BoardImage->Picture().pixel(2, 2);
    popupOn(1);
    clickItem(views->BoardPopup, views->NPrint);
    ASSERT_FALSE(views->LastPage.isNull());
    // QFile reports size 0 for a file that does not exist, so this covers both a missing and an
    // empty output.
    EXPECT_GT(QFile(dir.path() + u"/board.pdf"_qs).size(), 0);
    // Light on white inside the black outline; the screen keeps its dark scheme.
    EXPECT_EQ(views->LastPage.pixelColor(0, 0), QColor(Qt::black));
    // Pixel (0, 0) lies on the page's outline and (3, 3) just inside it, so the pair proves both
    // the frame and the white ground.
    EXPECT_EQ(views->LastPage.pixelColor(3, 3), QColor(Qt::white));
    EXPECT_EQ(views->BoardImage->Picture().pixel(2, 2), darkBack);
    EXPECT_NE(QColor(darkBack), QColor(Qt::white));
}


// ---- the list table's popup, mouse, keys and wheel ----

class ListPopupCase : public BoardPopupCase {
protected:
    // The base SetUp comes first because it creates the list table that the last line here
    // changes. The settings are those the tests count on: double-click action 3 opens the daily
    // chart, and font size 0 matches the item N5_3.
    void SetUp() override
    {
        BoardPopupCase::SetUp();
        RegInfo.GridWCAction[0] = 3;
        RegInfo.GridFontSizeNo[0] = 0;
        RegInfo.GridFontHighNo[0] = 1;
        RegInfo.GridFontColorNo[0] = 0;
        // popup() shows the menu and returns at once, so the test can go on and click in it. A
        // call that waits for the menu to close would hold the test up in the right click.
        list->Popup = [](QMenu* m, const QPoint& p) { m->popup(p); };
    }
    TStringGrid* grid() const { return list->TableGrid0; }
    // Mouse and wheel events go to the viewport, whose coordinates CellRect is used in; key events
    // go to the grid itself.
    QWidget* vp() const { return grid()->viewport(); }
    // The middle of a cell, column first, with row 0 as the header row. A cell from 40 to 100
    // gives x = 70.
    QPoint cellCentre(int col, int row) const
    {
        const TRect r = grid()->CellRect(col, row);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    // The present position of the column with that title, or -1 when the layout has none.
    // Positions change when columns are moved, so tests ask again after a move.
    int column(const QString& title) const { return columnTitled(grid(), title); }
    // Registers the codes, changes to the list table (view 1) and waits for a refresh so the grid
    // is filled. The last code given is in row 1, since each new code goes in front.
    void showList(const QStringList& codes)
    {
        addCodes(codes);
        click(frame->ViewButtons[1], QPoint(6, 6));
        ASSERT_EQ(frame->CurrentViewNo(), 1);
        ASSERT_TRUE(nextBoardReply());
    }
    // Right-clicks column 1 of the row and returns once the popup is shown, so callers can read
    // the items' states straight away.
    void gridPopup(int row)
    {
        click(vp(), cellCentre(1, row), Qt::RightButton);
        ASSERT_TRUE(pumpUntil([&] { return list->GridPopup->isVisible(); }, 5000));
    }
    // The list popup's counterpart of choose: open the submenu, take the named item, close the
    // popup.
    void chooseIn(QMenu* sub, const QString& name)
    {
        clickItem(list->GridPopup, sub->menuAction());
        clickItem(sub, list->GridMenuItem(name));
        list->GridPopup->hide();
    }
    // Loads registered list n (of `codes` stocks) with its button and shows it in the list table.
    void showRegisteredList(int n, size_t codes)
    {
        ReplyTables().TickerCodes.clear(); // the list buttons would wait for the ticker's first quotes
        ASSERT_TRUE(boardIdle());
        // A press the main window's focus handling takes is pressed again, as the user would.
        QPushButton* button = frame->BoardLists->QVcode[n];
        // The connection stays on the button after this function returns, so the counter is shared
        // with the lambda. A reference to a local variable would be dangling at the next press of
        // the button.
        auto clicks = std::make_shared<int>(0);
        QObject::connect(button, &QPushButton::clicked, [clicks] { ++*clicks; });
        click(button, QPoint(6, 6));
        if (*clicks == 0)
            click(button, QPoint(6, 6));
        // Exactly one press must have reached the button: none would leave the old list loaded,
        // and the retry above runs only when the first press was not counted.
        ASSERT_EQ(*clicks, 1);
        // The list number and the number of stocks are awaited together, so a list that is already
        // selected but still being filled is not accepted.
        ASSERT_TRUE(pumpUntil(
            [&] { return frame->BoardLists->BoardListNo == n && ReplyTables().BoardCodes.size() == codes; }, 15000));
        ASSERT_TRUE(boardIdle());
        click(frame->ViewButtons[1], QPoint(6, 6));
        ASSERT_TRUE(nextBoardReply());
    }
};

// Follows the marked rows through three commands: shown on the board they are what remains,
// deleted they are what goes, and the last command empties the list whatever is marked.
TEST_F(ListPopupCase, MarkedRowsGoOnTheBoardAreDeletedAndEverythingIsCleared)
{
    showList({QStringLiteral("1301"), QStringLiteral("7203"), QStringLiteral("8306")});
    ASSERT_EQ(boardCodes(), (QStringList{u"8306"_qs, u"7203"_qs, u"1301"_qs}));
    // Marks row 1 and, with Ctrl, row 3, that is 8306 and 1301. Row 2 stays unmarked, so 7203 is
    // the stock that has to go when the marked rows are put on the board.
    click(vp(), cellCentre(1, 1));
    click(vp(), cellCentre(1, 3), Qt::LeftButton, Qt::ControlModifier);
    gridPopup(3);
    EXPECT_TRUE(list->NChart->isVisible());
    EXPECT_TRUE(list->NDelete2->isVisible());
    EXPECT_EQ(list->NDelete2->text(), u"選択銘柄の消去"_qs);
    EXPECT_TRUE(list->NAllClear2->isVisible());
    // The board's refresh behind other views ends; the new codes count as just received.
    frame->SetBoardAlarmOn(true);
    // Moves the test's clock on by ten minutes, so a receipt time that the command does not renew
    // is far away from the moment of the click.
    setTickCountOffset(600000);
    const uint32_t clicked = GetTickCount();
    clickItem(list->GridPopup, list->NBoardShow);
    EXPECT_FALSE(frame->BoardAlarmOn());
    // The difference is unsigned. A receipt time still 600000 ms behind the click would wrap to
    // 4294367296 and fail, while one set during the command gives a small number.
    EXPECT_LT(ReplyTables().ReceiptTicks[RcBoard].load() - clicked, 60000u);
    EXPECT_EQ(frame->CurrentViewNo(), 0);
    EXPECT_EQ(boardCodes(), (QStringList{u"8306"_qs, u"1301"_qs}));
    ASSERT_TRUE(boardIdle());

    click(frame->ViewButtons[1], QPoint(6, 6));
    ASSERT_TRUE(nextBoardReply());
    EXPECT_EQ(grid()->Cell(0, 2), u"1301"_qs);
    // The marked rows' stocks leave the board; the other one stays. Not while the board's request runs.
    click(vp(), cellCentre(1, 1));
    ASSERT_TRUE(boardIdle());
    // Set by hand to act as a running request. The wait before it makes sure no real request is
    // under way whose end could clear the flag in between.
    BoardBusy = true;
    gridPopup(1);
    clickItem(list->GridPopup, list->NDelete2);
    BoardBusy = false;
    // The first choice was refused, so both stocks are still there and row 1 keeps its mark for
    // the second try.
    EXPECT_EQ(ReplyTables().BoardCodes.size(), 2u);
    gridPopup(1);
    clickItem(list->GridPopup, list->NDelete2);
    // Only 8306 was marked. The grid must follow at once, without waiting for a reply: 1301 moves
    // up to row 1 and row 2 becomes blank.
    EXPECT_EQ(boardCodes(), (QStringList{u"1301"_qs}));
    EXPECT_EQ(grid()->Cell(0, 1), u"1301"_qs);
    EXPECT_TRUE(grid()->Cell(0, 2).isEmpty());
    ASSERT_TRUE(boardIdle());
    gridPopup(1);
    // Switched on after the popup is open, so the check below shows that clearing the list is what
    // switches it off.
    frame->SetBoardAlarmOn(true);
    clickItem(list->GridPopup, list->NAllClear2);
    EXPECT_FALSE(frame->BoardAlarmOn());
    EXPECT_TRUE(ReplyTables().BoardCodes.empty());
    EXPECT_TRUE(grid()->Cell(0, 1).isEmpty());
}

// The list table's split keeps the grid's height: shown again with nothing changed the grid is as
// high as it was, and a drag of the split is what the next showing finds.
TEST_F(ListPopupCase, TheSplitKeepsTheGridsHeight)
{
    // Set before the list table is shown, so that its first showing already takes the height from
    // here.
    RegInfo.TableSplitH = 300;
    showList({QStringLiteral("7203")});
    // Leaves the list table for the board and comes back, then lets the layouts settle, since the
    // grid's height is final only after that. The lambda returns void so that it can use ASSERT.
    const auto showAgain = [this] {
        click(frame->ViewButtons[0], QPoint(6, 6));
        ASSERT_EQ(frame->CurrentViewNo(), 0);
        click(frame->ViewButtons[1], QPoint(6, 6));
        ASSERT_EQ(frame->CurrentViewNo(), 1);
        testsupport::SettleLayouts();
    };
    testsupport::SettleLayouts();
    EXPECT_EQ(grid()->height(), 300);
    // Repeated, because a showing that lost even one pixel and stored the result would drift
    // further each time.
    for (int k = 0; k < 3; ++k) {
        ASSERT_NO_FATAL_FAILURE(showAgain());
        EXPECT_EQ(grid()->height(), 300) << "shown again " << k + 1;
        EXPECT_EQ(RegInfo.TableSplitH, 300) << "shown again " << k + 1;
    }
    // In a QSplitter, handle 1 is the one between the first and the second pane; handle 0 is never
    // shown.
    QSplitterHandle* handle = list->TableSplit->handle(1);
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, from + QPoint(0, 25));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, 25));
    // Dragging the handle down by 25 makes the pane above it taller by the same amount, 300 + 25,
    // and the new height is stored without leaving the view.
    EXPECT_EQ(grid()->height(), 325);
    EXPECT_EQ(RegInfo.TableSplitH, 325);
    ASSERT_NO_FATAL_FAILURE(showAgain());
    EXPECT_EQ(grid()->height(), 325);
    EXPECT_EQ(RegInfo.TableSplitH, 325);
}

// A hidden column is one of width 0, which is what the checks look for. The steps go from hiding
// and showing single columns to the two resets, the one of widths and the one of the whole layout.
TEST_F(ListPopupCase, ColumnMenusHideShowAndResetColumns)
{
    showList({QStringLiteral("7203")});
    const int name = column(u"銘柄名"_qs);
    // The normal width is kept to prove that showing the column again restores it and does not
    // merely make it visible.
    const int nameWidth = grid()->ColWidths(name);
    ASSERT_GT(nameWidth, 0);
    // Alt+click hides; the column's item moves to "列を表示" and shows it again.
    click(vp(), cellCentre(name, 0), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(grid()->ColWidths(name), 0);
    gridPopup(1);
    // The action is looked up after the popup is open and after the column was hidden, since the
    // submenu's contents follow which columns are hidden.
    QAction* shown = nullptr;
    for (QAction* a : list->ColumnShowMenu->actions())
        if (a->text() == u"銘柄名"_qs)
            shown = a;
    ASSERT_TRUE(shown);
    clickItem(list->GridPopup, list->ColumnShowMenu->menuAction());
    clickItem(list->ColumnShowMenu, shown);
    list->GridPopup->hide();
    EXPECT_EQ(grid()->ColWidths(name), nameWidth);
    // A hidden-by-default column shows from the same menu.
    gridPopup(1);
    QAction* cap = nullptr;
    for (QAction* a : list->ColumnShowMenu->actions())
        if (a->text() == u"時価総額"_qs)
            cap = a;
    ASSERT_TRUE(cap);
    clickItem(list->GridPopup, list->ColumnShowMenu->menuAction());
    clickItem(list->ColumnShowMenu, cap);
    list->GridPopup->hide();
    EXPECT_GT(grid()->ColWidths(column(u"時価総額"_qs)), 0);

    // "列幅を元に戻す" puts a resized column back; "初期状態に戻す" the whole layout.
    grid()->SetColWidths(name, 300);
    gridPopup(1);
    clickItem(list->GridPopup, list->TableMenuItem2s);
    // The reset of widths takes the 300 set by hand back to the width found at the start.
    EXPECT_EQ(grid()->ColWidths(name), nameWidth);
    gridPopup(1);
    clickItem(list->GridPopup, list->TableMenuItem0s);
    // The full reset also hides again the column that was shown a few steps earlier, while the
    // first 17 positions must all be visible.
    EXPECT_EQ(grid()->ColWidths(column(u"時価総額"_qs)), 0);
    // The split height belongs to the layout too and goes back to 374.
    EXPECT_EQ(RegInfo.TableSplitH, 374);
    for (int p = 0; p < 17; ++p)
        EXPECT_GT(grid()->ColWidths(p), 0) << p;
    EXPECT_EQ(grid()->Cell(0, 1), u"7203"_qs) << "refilled";
}

// Moves a sorted column by dragging its header and then resets the order, to show that the sort
// mark travels with the column both ways and is not tied to a position.
TEST_F(ListPopupCase, OrderResetSwapsMovedColumnsBackWithTheirSortMarks)
{
    showList({QStringLiteral("7203"), QStringLiteral("8306")});
    const int price = column(u"現在値"_qs);
    // A plain click on the header sorts by that column, which gives it direction 1. The drag below
    // must leave this 1 alone; a second sort would change it.
    click(vp(), cellCentre(price, 0));
    ASSERT_EQ(list->SortDirections[size_t(price)], 1);
    // Drag the price header onto position 1: the column moves and nothing is sorted.
    mouse(vp(), QEvent::MouseButtonPress, cellCentre(price, 0), Qt::LeftButton);
    // A first short move of 10 pixels begins the drag, and the second carries the header over to
    // position 1. The button is held in both, and the release lands on a different header from the
    // press.
    mouse(vp(), QEvent::MouseMove, cellCentre(price, 0) - QPoint(10, 0), Qt::LeftButton);
    mouse(vp(), QEvent::MouseMove, cellCentre(1, 0), Qt::LeftButton);
    mouse(vp(), QEvent::MouseButtonRelease, cellCentre(1, 0), Qt::LeftButton);
    EXPECT_EQ(column(u"現在値"_qs), 1);
    EXPECT_EQ(list->SortDirections[1], 1) << "the mark moves with its column";
    gridPopup(1);
    clickItem(list->GridPopup, list->TableMenuItem1s);
    // Both columns are asked for, since the drag moved the price into the name's place and pushed
    // the name aside.
    EXPECT_EQ(column(u"現在値"_qs), price);
    EXPECT_EQ(column(u"銘柄名"_qs), 1);
    EXPECT_EQ(list->SortDirections[size_t(price)], 1);
    EXPECT_EQ(RegInfo.DispPointNo[0][price], 7);
}

TEST_F(ListPopupCase, ViewSettingsChangeFontRowHeightWeightAndColours)
{
    showList({QStringLiteral("7203")});
    gridPopup(1);
    // The marks follow the settings from SetUp. The number in the font size item runs 3 ahead of
    // the setting: N5_3 stands for 0, and N5_5, chosen next, stores 2.
    EXPECT_TRUE(list->GridMenuItem(u"N5_3"_qs)->isChecked());
    EXPECT_TRUE(list->GridMenuItem(u"NGwc3"_qs)->isChecked());
    chooseIn(list->N5Menu, u"N5_5"_qs);
    EXPECT_EQ(RegInfo.GridFontSizeNo[0], 2);
    EXPECT_EQ(grid()->Font().Size(), 13);
    gridPopup(1);
    chooseIn(list->N33Menu, u"N33_3"_qs);
    EXPECT_EQ(RegInfo.GridFontHighNo[0], 3);
    // The row height depends on the font size and the height setting together, so it is computed
    // here from the 13 the size item has just given and the 3 of the height item.
    EXPECT_EQ(grid()->DefaultRowHeight(), GridRowHeight(13, 3));
    gridPopup(1);
    chooseIn(list->N23Menu, u"N23_0"_qs);
    // The item numbered 0 stores a 1 here and takes the bold style off the grid's font, so the
    // item's number is not the stored value.
    EXPECT_EQ(TableGridFontThickness[0], 1);
    EXPECT_FALSE(grid()->Font().Style & fsBold);
    gridPopup(1);
    chooseIn(list->N14Menu, u"N14_1"_qs);
    EXPECT_EQ(RegInfo.GridFontColorNo[0], 1);
    // Scheme 1 is filled into a separate table with the function for table colours, so the
    // comparison needs no fixed colour value.
    TTableColors light{};
    FillTableColors(light, 0, 1);
    EXPECT_EQ(list->Colors[0], light[0]);
    gridPopup(1);
    chooseIn(list->NGwcMenu, u"NGwc7"_qs);
    EXPECT_EQ(RegInfo.GridWCAction[0], 7);
    gridPopup(1);
    // The popup is opened anew so that the check marks are those it shows after the five changes.
    for (const char* n : {"N5_5", "N33_3", "N23_0", "N14_1", "NGwc7"})
        EXPECT_TRUE(list->GridMenuItem(QLatin1String(n))->isChecked()) << n;
    list->GridPopup->hide();
}

// Works down the input paths in order, each step starting from the row the last one left selected.
TEST_F(ListPopupCase, KeysWheelAndDoubleClickActOnTheRows)
{
    showList({QStringLiteral("7203"), QStringLiteral("8306"), QStringLiteral("1301")});
    click(vp(), cellCentre(1, 1));
    EXPECT_EQ(list->DetailStock, 1) << "a click shows the row's stock";
    // Sends one wheel turn with the pointer over row 1. An angle of 120 is one notch of an
    // ordinary wheel, and a negative value turns towards the user.
    auto wheel = [&](int dy) {
        QWheelEvent e(QPointF(cellCentre(1, 1)), QPointF(vp()->mapToGlobal(cellCentre(1, 1))), QPoint(), QPoint(0, dy),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp(), &e);
    };
    wheel(-120);
    EXPECT_EQ(list->SelectedRows(), (std::vector<int>{2}));
    wheel(120);
    // From row 2 the first notch up reaches row 1, and the second has to stop there, because row 0
    // is the header.
    wheel(120);
    EXPECT_EQ(list->SelectedRows(), (std::vector<int>{1})) << "not above row 1";
    // Back to row 2, so that the Return key has another stock to show than the one the click put
    // there.
    wheel(-120);
    auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, k, m);
        QApplication::sendEvent(grid(), &e);
    };
    key(Qt::Key_Return);
    EXPECT_EQ(list->DetailStock, 2);
    key(Qt::Key_A, Qt::ControlModifier);
    // The header row is in RowCount but is never selected, hence the - 1.
    EXPECT_EQ(int(list->SelectedRows().size()), grid()->RowCount() - 1) << "every row";

    // Double click with the daily-chart action: the row's stock in the chart view.
    const QString code = grid()->Cell(0, 2);
    // Qt reports a double click as press, release, double click, release, and the grid gets the
    // same sequence here. The action behind it is the 3 set in SetUp.
    mouse(vp(), QEvent::MouseButtonPress, cellCentre(1, 2), Qt::LeftButton);
    mouse(vp(), QEvent::MouseButtonRelease, cellCentre(1, 2), Qt::LeftButton);
    mouse(vp(), QEvent::MouseButtonDblClick, cellCentre(1, 2), Qt::LeftButton);
    mouse(vp(), QEvent::MouseButtonRelease, cellCentre(1, 2), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(frame->CurrentViewNo(), 2);
    EXPECT_EQ(frame->ChartCode().Text, code);
    EXPECT_EQ(frame->ChartCode().Kind, 2);
}

TEST_F(ListPopupCase, PrintColoursFollowTheScreenRules)
{
    showList({QStringLiteral("7203"), QStringLiteral("8306")});
    const int change = column(u"前日比"_qs), sell = column(u"売気配"_qs), code = column(u"ｺｰﾄﾞ"_qs);
    QStringList seen;
    // Takes the place of real printing. The checks sit inside because the table behind
    // PrintCellColors exists only while the print runs; afterwards it gives null, as the last line
    // shows.
    list->PrintGrid = [&](const QString& title, TStringGrid* g, int32_t&) {
        seen << title;
        for (int r = 1; r <= 2; ++r) {
            // The sign of the change decides the colour: "+12" gives 12 and the rise colour, "-3"
            // the fall colour. A zero or a text that is not a number gives 0 and black.
            const double v = g->Cell(change, r).trimmed().remove(u'+').toDouble();
            const int32_t want = v > 0 ? list->Colors[5] : v < 0 ? list->Colors[6] : int32_t(clBlack);
            EXPECT_EQ(PrintCellColors(change, r)->FontColor, want) << r;
            EXPECT_EQ(PrintCellColors(sell, r)->FontColor, list->Colors[9]) << r;
            // Row r of the grid is taken as reply row r - 1, which holds because this test does
            // not sort the list. The code's colour comes from a byte of the stock's row and not
            // from its price.
            const int32_t codeColour =
                ReplyTables().BoardRows[size_t(r - 1)].Bytes[1] == 1 ? int32_t(clBlue) : int32_t(clBlack);
            EXPECT_EQ(PrintCellColors(code, r)->FontColor, codeColour) << r;
        }
        EXPECT_EQ(PrintCellColors(0, 0)->FontColor, clBlack);
        return 1;
    };
    gridPopup(1);
    clickItem(list->GridPopup, list->Print4);
    EXPECT_EQ(seen, (QStringList{u"一覧表示"_qs}));
    EXPECT_EQ(PrintCellColors(0, 0), nullptr) << "the colour table is freed";
}

// A stock at stop on both sides of its current price: the screen and the print both lay the
// stop-low colour over the stop-high one on the current cell.
TEST_F(ListPopupCase, StopOnBothSidesOfTheCurrentPriceShowsAndPrintsTheStopLowColour)
{
    showList({QStringLiteral("7203"), QStringLiteral("8306")});
    const int price = column(u"現在値"_qs);
    ASSERT_FALSE(grid()->Cell(price, 1).trimmed().isEmpty());
    // FillPosition counts the board's slots from 1, while the reply rows count from 0. Rows[0]
    // belongs to grid row 1, the cell examined below.
    TBoardRow& b = ReplyTables().BoardRows[size_t(list->Rows[0].FillPosition - 1)];
    b.ExtraByte = 0;
    b.Flags = 0;
    b.HighLowMark = 3;
    grid()->InvalidateGrid();
    const TRect r = grid()->CellRect(price, 1);
    // Only the one cell is cut out of the picture, so the same colours in neighbouring cells
    // cannot satisfy or spoil the search.
    const QImage cell =
        grid()->viewport()->grab().toImage().copy(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
    // True when at least one pixel has exactly this colour. The mask 0xFFFFFF drops the alpha byte
    // and compares red, green and blue only.
    auto inked = [&](TColor colour) {
        const QRgb want = toQColor(colour).rgb();
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x)
                if ((cell.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF))
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(list->Colors[21])) << "stop-low text on screen";
    EXPECT_FALSE(inked(list->Colors[20])) << "no stop-high text on screen";
    // The colour check runs inside the replaced print function. Without this flag the test would
    // also pass if that function were never called.
    bool printed = false;
    list->PrintGrid = [&](const QString&, TStringGrid*, int32_t&) {
        printed = true;
        EXPECT_EQ(PrintCellColors(price, 1)->FontColor, list->Colors[21]);
        return 1;
    };
    gridPopup(1);
    clickItem(list->GridPopup, list->Print4);
    EXPECT_TRUE(printed);
}

// A list layout without the sell-quote column (as a repaired stored layout leaves it): the print
// colours each column by its own title, so the sell side's colour lands on no other column (the
// last position among them).
TEST_F(ListPopupCase, PrintGivesAColumnMissingFromTheLayoutNoColour)
{
    showList({QStringLiteral("1301")});
    // "全削除" writes the headers again from the layout.
    RegInfo.DispPointNo[0][ColumnId(TListColumn::Ask)] = kNoColumn;
    ASSERT_TRUE(boardIdle());
    gridPopup(1);
    clickItem(list->GridPopup, list->NAllClear2);
    // Makes sure the test has the layout it is about: the title is gone from the headers, so the
    // lookup has no position to give.
    ASSERT_EQ(column(u"売気配"_qs), -1);
    addCodes({QStringLiteral("7203"), QStringLiteral("8306")});
    ASSERT_TRUE(nextBoardReply());
    ASSERT_FALSE(grid()->Cell(0, 2).trimmed().isEmpty());
    const int last = kTableColumns - 1, bid = column(u"買気配"_qs);
    ASSERT_EQ(grid()->Cell(last, 0), u"時価総額"_qs);
    bool printed = false;
    list->PrintGrid = [&](const QString&, TStringGrid*, int32_t&) {
        printed = true;
        for (int r = 1; r <= 2; ++r) {
            // If the missing column's colour were put at the end of the row, this last column
            // would show Colors[9] and not black.
            EXPECT_EQ(PrintCellColors(last, r)->FontColor, clBlack) << r;
            EXPECT_EQ(PrintCellColors(bid, r)->FontColor, list->Colors[10]) << r;
        }
        return 1;
    };
    gridPopup(1);
    clickItem(list->GridPopup, list->Print4);
    EXPECT_TRUE(printed);
}

// "印刷" through the real print dialog: the dialog passes the box checks, and its print button,
// pressed as a user does, writes the list's pages with its title and stocks.
TEST_F(ListPopupCase, PrintItemPrintsTheListThroughThePrintDialog)
{
    showList({QStringLiteral("7203"), QStringLiteral("8306")});
    // No replacement may be set here, or the print dialog would not come up.
    ASSERT_FALSE(list->PrintGrid);
    QTemporaryDir dir;
    const QString pdf = dir.path() + u"/list.pdf"_qs;
    // The name is set through Printer(), which is not an object of this test, so it is taken back
    // as soon as the print is over.
    Printer().SetOutputFileName(pdf);
    bool seen = false;
    QStringList problems;
    // The dialog is modal, so the click on the print item does not return while it is open. The
    // timer still fires in the dialog's own event loop and acts as the user from there.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The cast gives null both when no modal window is open and when it is some other window,
        // so the timer simply tries again 20 ms later.
        auto* form = qobject_cast<TPrnGridForm*>(QApplication::activeModalWidget());
        if (!form || seen)
            return;
        // Set before the button is clicked: the click processes events, during which this timer
        // can fire again, and the dialog must be handled only once.
        seen = true;
        problems = testsupport::BoxProblems(form, frame.get());
        QPushButton* b = form->PrintButton();
        click(b, b->rect().center());
        if (form->isVisible())
            form->reject(); // never left hanging when the button did not close it
    });
    watch.start();
    gridPopup(1);
    clickItem(list->GridPopup, list->Print4);
    watch.stop();
    Printer().SetOutputFileName(QString());
    EXPECT_TRUE(seen) << "the print dialog showed";
    EXPECT_EQ(problems.join(u'\n').toStdString(), "") << "the print dialog at the keyboard";
    EXPECT_EQ(PrintCellColors(0, 0), nullptr) << "the colour table is freed";
    ASSERT_GT(QFile(pdf).size(), 0);
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The file itself has been checked by now; only the look at its text needs the external tool.
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    QProcess p;
    // The last argument sends the text to standard output, where it is read below, and no second
    // file is written.
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(u"一覧表示"_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"7203"_qs));
    EXPECT_TRUE(text.contains(u"8306"_qs));
}

TEST_F(ListPopupCase, DetailBlockFollowsTheSelectedRowAndLaysOutWhole)
{
    showList({QStringLiteral("7203"), QStringLiteral("8306")});
    // Held as a reference on purpose: the block is redrawn after each click, and the checks below
    // have to see the present picture, not a copy of the first one.
    const QImage& pic = list->TableImage->Picture();
    ASSERT_FALSE(pic.isNull());
    // True when some pixel in the rectangle differs from the picture's corner, which stands for
    // the background. The right and bottom edges are included, since QRect's right() and bottom()
    // are the last pixels inside.
    auto drawnIn = [&](QRect r) {
        const QRgb bg = pic.pixel(0, 0);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (pic.pixel(x, y) != bg)
                    return true;
        return false;
    };
    click(vp(), cellCentre(1, 2));
    EXPECT_EQ(list->DetailStock, list->Rows[1].FillPosition);
    EXPECT_EQ(list->Rows[1].CodeText, u"7203"_qs);
    // The block is laid out in 17 lines. For a picture 340 high a line is 20, so this rectangle
    // starts at y = 32 and is 18 high, one line below the quote line tested next.
    const QRect codeLine(12, 12 + pic.height() / 17, 200, pic.height() / 17 - 2);
    EXPECT_TRUE(drawnIn(codeLine)) << "the code line";
    EXPECT_TRUE(drawnIn(QRect(12, 12, 200, pic.height() / 17 - 2))) << "the quote line";
    // A row beyond the registered stocks clears the block.
    click(vp(), cellCentre(1, 5));
    // The largest 32-bit integer stands for no stock being shown; row 5 is empty with two stocks
    // registered.
    EXPECT_EQ(list->DetailStock, 2147483647);
    EXPECT_FALSE(drawnIn(QRect(0, 0, pic.width(), pic.height())));
    // The colour scheme switch repaints the shown stock in the new scheme.
    click(vp(), cellCentre(1, 1));
    gridPopup(1);
    chooseIn(list->N14Menu, u"N14_1"_qs);
    TBoardColorScheme light{};
    SetBoardColors(light, 1);
    EXPECT_EQ(list->DetailColors[0], light[0]);
    EXPECT_EQ(list->DetailStock, list->Rows[0].FillPosition);

    testsupport::LayoutCheckOptions opt;
    opt.skip << QStringLiteral("TableImage");
    opt.gridColumns.insert(QStringLiteral("TableGrid0"), 12);
    const QStringList faults = testsupport::LayoutProblems(frame->ViewStack->currentWidget(), opt);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

TEST_F(ListPopupCase, ChangedPriceIsInvertedForOneRefreshAndAlarmsColourTheRow)
{
    RegInfo.LimitShowMode = 0;
    showList({QStringLiteral("7203"), QStringLiteral("8306")});
    // One more reply, so that there is a previous refresh for the prices to be compared with.
    ASSERT_TRUE(nextBoardReply());
    ASSERT_TRUE(list->ChangeHighlight);
    const int price = column(u"現在値"_qs);
    const int slot = list->Rows[0].FillPosition - 1;
    // Reads one pixel just inside the cell's upper left corner, where the cell's fill shows and
    // not its text.
    auto background = [&](int col, int row) {
        const TRect r = grid()->CellRect(col, row);
        return QColor(grid()->viewport()->grab().toImage().pixel(r.Left + 1, r.Top + 1));
    };
    const QColor normal = background(price, 1);
    // The previous refresh had a lower price: the cell shows the rise colour behind its text.
    ReplyTables().BoardPrevRows[size_t(slot)].Prices[3] = ReplyTables().BoardRows[size_t(slot)].Prices[3] - 1;
    // The times are made equal, so the price is the one difference this step puts between the two
    // refreshes.
    ReplyTables().BoardPrevRows[size_t(slot)].Time = ReplyTables().BoardRows[size_t(slot)].Time;
    grid()->InvalidateGrid();
    EXPECT_EQ(background(price, 1), toQColor(list->Colors[5]));
    // The next refresh with an unchanged price paints it normally.
    ASSERT_TRUE(nextBoardReply());
    // The reply replaces the previous row that was changed by hand, the prices agree again and the
    // highlight is gone.
    EXPECT_EQ(background(price, 1), normal);

    // An upper limit below the price: the row takes the alarm background.
    frame->BoardLists->RowStates[size_t(slot)].Upper = 1;
    frame->BoardLists->RowStates[size_t(slot)].AlarmItem = 0;
    ASSERT_TRUE(nextBoardReply());
    // State 1 means the upper side has fired: a limit of 1 lies below the stock's price.
    ASSERT_EQ(frame->BoardLists->RowStates[size_t(slot)].LimitAlarmState, 1);
    // Moves the selection to the other row, so that row 1 is read with its alarm colour and not as
    // the selected row.
    click(vp(), cellCentre(1, 2));
    EXPECT_EQ(background(0, 1), toQColor(list->Colors[18]));
    // "ｱﾗｰﾑ停止" of the list acknowledges the current row's alarm.
    click(vp(), cellCentre(1, 1));
    gridPopup(1);
    ASSERT_TRUE(list->NAlarmStop2->isVisible());
    ASSERT_TRUE(list->NAlarmStop2->isEnabled());
    clickItem(list->GridPopup, list->NAlarmStop2);
    // Acknowledging does not remove the limit; it marks the fired upper side as seen, and the item
    // is then disabled for this stock.
    EXPECT_TRUE(frame->BoardLists->RowStates[size_t(slot)].UpperFiredCopy);
    gridPopup(1);
    EXPECT_FALSE(list->NAlarmStop2->isEnabled()) << "already acknowledged";
    list->GridPopup->hide();
}

TEST_F(ListPopupCase, CsvItemSavesTheListThroughTheChartMenusSaveDialog)
{
    // The list's CSV item saves through the chart view's menus, so that view has to be installed
    // as well, although it is never shown.
    TChartView* chart = InstallChartView(*frame);
    ASSERT_TRUE(chart && chart->Menus);
    showList({QStringLiteral("7203")});
    QTemporaryDir dir;
    TSaveDialogRequest asked;
    chart->Menus->SaveDialog = [&](const TSaveDialogRequest& r) {
        asked = r;
        // The path is returned without an ending; the file is found as list.csv afterwards, so the
        // saving adds it.
        return dir.path() + u"/list"_qs;
    };
    gridPopup(1);
    ASSERT_TRUE(list->SaveCSV2->isVisible());
    clickItem(list->GridPopup, list->SaveCSV2);
    EXPECT_EQ(asked.Title, u"株価データの保存"_qs);
    QFile f(dir.path() + u"/list.csv"_qs);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith("7203,"));
}

TEST_F(BoardPopupCase, Board225CellsAreDeletedAndClearedFromThePopup)
{
    click(frame->ViewButtons[6], QPoint(6, 6));
    ASSERT_EQ(frame->CurrentViewNo(), 6);
    click(frame->BoardLists->Qv225Code[0], QPoint(6, 6));
    // More than three codes are needed, because the test deletes index 2 and follows index 3 into
    // its place.
    ASSERT_TRUE(pumpUntil([&] { return ReplyTables().Board225Codes.size() > 3 && !Board225Busy; }, 15000));
    ASSERT_TRUE(pumpUntil([&] { return !Board225Busy && frame->QVSearch5->isEnabled(); }, 15000));
    const size_t count = ReplyTables().Board225Codes.size();
    // Taken from index 3 before the deletion. Once cell 3 is deleted, this stock is the third one,
    // at index 2.
    const QString third = ReplyTables().Board225Codes[3].Code, name3 = ReplyTables().Board225Rows[3].Name;
    const TRect c3 = views->Bd225LayoutRects.Cells[2];
    // The built-in list offers no deletion; as if a user's list were shown, the popup offers it.
    frame->BoardLists->Board225ListChoice = 1;
    click(views->Bd225Image, QPoint(c3.Left + 10, c3.Top + 10));
    // The popup hides its stock items while a refresh runs (every second here).
    const auto rightClickCell = [&] {
        ASSERT_TRUE(pumpUntil([&] { return !Board225Busy; }, 15000));
        click(views->Bd225Image, QPoint(c3.Left + 10, c3.Top + 10), Qt::RightButton);
    };
    // The deletions are refused while a refresh runs (one may start while the menu is open):
    // the item is chosen at a moment the board is idle, as a user's second try would be.
    const auto chooseWhenIdle = [&](QAction* item) {
        ASSERT_TRUE(pumpUntil([&] { return views->BoardPopup->isVisible() && !Board225Busy; }, 15000));
        clickItem(views->BoardPopup, item);
    };
    rightClickCell();
    ASSERT_TRUE(views->BoardPopup->isVisible());
    chooseWhenIdle(views->NDelete);
    EXPECT_EQ(ReplyTables().Board225Codes.size(), count - 1);
    EXPECT_EQ(ReplyTables().Board225Codes[2].Code, third);
    EXPECT_EQ(ReplyTables().Board225Rows[2].Name, name3);
    // Printing gives a light page on white; the screen keeps its dark scheme.
    QTemporaryDir dir;
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.path() + u"/225.pdf"_qs);
    views->PrinterOverride = &printer;
    // The dark ground is sampled before printing and compared afterwards, as in the board's own
    // print test.
    const QRgb darkBack = views->Bd225Image->Picture().pixel(2, 2);
    rightClickCell();
    clickItem(views->BoardPopup, views->NPrint);
    EXPECT_GT(QFile(dir.path() + u"/225.pdf"_qs).size(), 0);
    EXPECT_EQ(views->LastPage.pixelColor(3, 3), QColor(Qt::white));
    EXPECT_EQ(views->Bd225Image->Picture().pixel(2, 2), darkBack);
    rightClickCell();
    ASSERT_TRUE(views->BoardPopup->isVisible());
    chooseWhenIdle(views->NAllClear);
    EXPECT_TRUE(ReplyTables().Board225Codes.empty());
    // Clearing leaves no list loaded, which is the number 255, and the code field takes input
    // again.
    EXPECT_EQ(Board225ListNo, 255);
    EXPECT_TRUE(frame->BoardLists->CodeEdit3->isEnabled());
}

// Makes a folder unwritable for the test's life: by its mode, and for root also by the
// immutable attribute; false when neither keeps a file from being created there.
class UnwritableFolder {
public:
    // The mode is tried first. Root may create files in spite of it, which the probe shows, and
    // only then is the immutable attribute set. That can fail as well, so callers have to ask
    // Holds before relying on it.
    explicit UnwritableFolder(const QString& folder) : folder_(folder)
    {
        QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (probeWritable())
            immutable_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder_}) == 0;
    }
    // The order matters: while the folder is immutable its mode cannot be changed either, so the
    // attribute goes first. The mode is then set to full rights for the owner, not to whatever it
    // was before.
    ~UnwritableFolder()
    {
        if (immutable_)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder_});
        QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Tries again each time it is asked, so the answer is what the file system does now and not
    // what the constructor attempted.
    bool Holds() { return !probeWritable(); }

private:
    // Creating a file is the only test that counts for root too. The file is removed again, so a
    // successful probe leaves the folder as it was.
    bool probeWritable()
    {
        QFile f(folder_ + u"/probe.tmp"_qs);
        const bool ok = f.open(QIODevice::WriteOnly);
        if (ok) {
            f.close();
            f.remove();
        }
        return ok;
    }
    QString folder_;
    // True only when this object set the attribute, so the destructor never takes away one that it
    // did not set.
    bool immutable_ = false;
};

TEST_F(ListPopupCase, AlarmStopRecordsTheFiredStateAndAFailedRewriteLeavesTheListWhole)
{
    RegInfo.LimitShowMode = 0;
    RegInfo.PlayAlarm = 1;
    const QString path = frame->DataFolderPath() + CodeListFileName(7);
    TRegStockRec stock;
    stock.Code = u"7203"_qs;
    stock.CodeNo = 7203;
    stock.Market = 1;
    stock.Upper = 1; // below any price: the alarm fires above
    stock.AlarmItem = 0;
    // The list is written before its button is pressed, since showRegisteredList loads it from
    // this file.
    ASSERT_EQ(WriteRegCodeList(path, u"アラーム"_qs, {stock}), ListWrite::Written);
    ReplyTables().ServerDate = u"20240110"_qs;
    ASSERT_NO_FATAL_FAILURE(showRegisteredList(7, 1));
    ASSERT_EQ(frame->BoardLists->RowStates[0].LimitAlarmState, 1);
    // The date as a number, 20240110, the form in which the fired date is stored and read back.
    const int32_t today = ReplyTables().ServerDate.toInt();

    click(vp(), cellCentre(1, 1));
    gridPopup(1);
    ASSERT_TRUE(list->NAlarmStop2->isEnabled());
    clickItem(list->GridPopup, list->NAlarmStop2);
    TRegCodeList read;
    // Reads the file again, because the item must store the acknowledgement in the list and not
    // only in the window.
    ASSERT_EQ(ReadRegCodeList(path, today, read), ListFileStatus::Ok);
    ASSERT_EQ(read.Stocks.size(), 1u);
    EXPECT_EQ(read.Stocks[0].FiredState, 1);
    EXPECT_EQ(read.Stocks[0].FiredDate, today);

    // The lower side fires too; its record cannot be written: the message, and the list as it was.
    frame->BoardLists->RowStates[0].Lower = 2000000000;
    ASSERT_TRUE(nextBoardReply());
    // The raised lower limit lies above the price, so the state goes from 1 to 2. That also makes
    // the item available again after the first acknowledgement.
    ASSERT_EQ(frame->BoardLists->RowStates[0].LimitAlarmState, 2);
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // The whole file is kept as bytes, including the record of the first acknowledgement, to
    // compare it after the failed write.
    const QByteArray bytes = before.readAll();
    before.close();
    {
        // The inner block ends the guard before the file is compared, and its destructor gives the
        // folder back even when an ASSERT or the skip leaves the test early.
        UnwritableFolder guard(frame->DataFolderPath());
        if (!guard.Holds())
            GTEST_SKIP() << "the data folder stays writable here";
        // Drops earlier messages, so that the one counted below comes from this click.
        reports.lines.clear();
        gridPopup(1);
        ASSERT_TRUE(list->NAlarmStop2->isEnabled());
        clickItem(list->GridPopup, list->NAlarmStop2);
        ASSERT_EQ(reports.lines.size(), 1);
        EXPECT_TRUE(reports.lines[0].startsWith(u"ファイルオープンエラー|ファイル"_qs + frame->DataFolderPath() +
                                                u"QVLISTDM.CODがオープン出来ませんでした|確認してください。["_qs))
            << reports.lines[0].toStdString();
    }
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // A rewrite that failed halfway must not show in the list: not one byte may differ.
    EXPECT_EQ(after.readAll(), bytes);
}

// Works on raw bytes to show that a mark is put into one line and the rest of the file is not
// rewritten from parsed values, which would lose the odd lines and line ends.
TEST_F(ListPopupCase, AlarmStopChangesOnlyTheStocksLineOfTheListFile)
{
    RegInfo.LimitShowMode = 0;
    RegInfo.PlayAlarm = 1;
    const QString path = frame->DataFolderPath() + CodeListFileName(7);
    // A CP932 title, yesterday's upper mark of another stock, a repeat of it the board skips, the
    // alarm stock (an upper limit of 1 fires at any price) and a CP932 name without a line end.
    const QByteArray mark8306 = "83061,           ,          1,0,20240109,1";
    const QByteArray alarm7203 = "72031,          1,           ,0,        , ";
    // The line ends are mixed on purpose: CR LF, a bare LF after the repeated stock, and none
    // after the last line. A writer that evened them out would be caught by the comparison.
    const QByteArray fixture = toSjis(u"アラーム①～\r\n"_qs) + mark8306 + "\r\n83061 again\n" + alarm7203 + "\r\n" +
                               toSjis(u"99841 ソフトバンク"_qs);
    {
        QFile f(path);
        // Opened without text mode, so the bytes reach the disk exactly as they are put together
        // above.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(fixture), fixture.size());
    }
    ReplyTables().ServerDate = u"20240110"_qs;
    // The file has four stock lines, but the repeat of 8306 is skipped, so three stocks are
    // expected.
    ASSERT_NO_FATAL_FAILURE(showRegisteredList(7, 3));
    ASSERT_EQ(frame->BoardLists->RowStates[1].LimitAlarmState, 1) << "7203 is the board's second row";
    // Finds the grid row by the code's text in any column, starting below the header. The outer
    // loop stops once a row was found, and the check after it rejects a 7203 that is not in the
    // list.
    int row = -1;
    for (int r = 1; r < grid()->RowCount() && row < 0; ++r)
        for (int c = 0; c < grid()->ColCount(); ++c)
            if (grid()->Cell(c, r).trimmed() == u"7203"_qs)
                row = r;
    ASSERT_GT(row, 0);

    // Before the server date is known the date field is blank; later the lower side fires on a
    // known date. Each time only the alarm stock's line changes.
    struct Step {
        const char* serverDate;
        QByteArray marked;
    } steps[] = {
        {"", "72031,          1,           ,0,        ,1"},
        {"20240110", "72031,          1,           ,0,20240110,2"},
    };
    for (const Step& step : steps) {
        // Only the second step needs the lower side to fire. Without it the alarm would already be
        // acknowledged and the item disabled.
        if (step.marked.endsWith(",2")) {
            frame->BoardLists->RowStates[1].Lower = 2000000000;
            ASSERT_TRUE(nextBoardReply());
            ASSERT_EQ(frame->BoardLists->RowStates[1].LimitAlarmState, 2);
        }
        click(vp(), cellCentre(1, row));
        gridPopup(row);
        ASSERT_TRUE(list->NAlarmStop2->isEnabled()) << step.serverDate;
        // The date is changed just for the click and put back right after it, so the refreshes
        // before and after run with the usual date.
        ReplyTables().ServerDate = QString::fromLatin1(step.serverDate);
        clickItem(list->GridPopup, list->NAlarmStop2);
        ReplyTables().ServerDate = u"20240110"_qs;
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        // Built from the original file in both steps: the second mark replaces the first in the
        // same line and is not added to it.
        QByteArray expected = fixture;
        expected.replace(alarm7203, step.marked);
        EXPECT_EQ(after.readAll().toStdString(), expected.toStdString()) << step.serverDate;
    }
}

} // namespace
} // namespace qv
