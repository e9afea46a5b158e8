// The board popup's commands against the local test server, chosen with real clicks on the shown
// menus: display modes, size, weight, columns, colours, double-click action and scroll bars on the
// board and the 225 board, deleting slots, the night-session switch and printing.
#include "quoteviews/ui/QuoteViews.h"

#include "core/QVSockRequest.h"
#include "core/QVSockTables.h"
#include "core/RegInfo.h"
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/canvas/Image.h"
#include "platform/grid/StringGrid.h"
#include "platform/sys/TickCount.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/threads/ReceiveThread.h"
#include "quoteviews/ui/ListTable.h"

#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace qv {
namespace {

using namespace mainshelltest;

void mouse(QWidget* w, QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e(t, QPointF(p), QPointF(w->mapToGlobal(p)), b,
                  t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b), mods);
    QApplication::sendEvent(w, &e);
}
void click(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    mouse(w, QEvent::MouseButtonPress, p, b, mods);
    mouse(w, QEvent::MouseButtonRelease, p, b, mods);
    QApplication::processEvents();
}
void typeInto(QLineEdit* box, const QString& text)
{
    box->setFocus();
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(box, &enter);
}
// Clicks a menu item where the shown menu draws it.
void clickItem(QMenu* menu, QAction* item)
{
    ASSERT_TRUE(item);
    ASSERT_TRUE(pumpUntil([&] { return menu->isVisible(); }, 5000)) << item->text().toStdString();
    ASSERT_TRUE(item->isVisible()) << item->text().toStdString();
    const QPoint p = menu->actionGeometry(item).center();
    for (QEvent::Type t : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, QPointF(p), QPointF(menu->mapToGlobal(p)),
                      t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(menu, &e);
    }
    QApplication::processEvents();
}

class BoardPopupCase : public ServerCase {
protected:
    void SetUp() override
    {
        startServer();
        font.emplace();
        ASSERT_EQ(server->control("clock 2024-01-10 10:30"), "OK");
        RegInfo.Interval = 1;
        RegInfo.TickerImageVisible01 = 0;
        RegInfo.TickerImageVisible02 = 0;
        RegInfo.MaxDispBoardCount = PendingMaxDispBoardCount = 30;
        RegInfo.BoardSizeNo = 3;
        RegInfo.BoardColLine = 5;
        RegInfo.BoardColorNo = 0;
        RegInfo.BoardInfoMode = 0;
        setTickCountOffset(0);
        frame = std::make_unique<TQVMainFrame>();
        reports.attach(*frame);
        views = InstallQuoteViews(*frame);
        list = InstallListTable(*frame);
        frame->resize(1000, 760);
        frame->show();
        ASSERT_TRUE(pumpUntil([&] { return frame->isVisible(); }, 5000));
        if (frame->CurrentViewNo() != 0)
            click(frame->ViewButtons[0], QPoint(6, 6));
        ASSERT_EQ(frame->CurrentViewNo(), 0);
    }
    void TearDown() override
    {
        ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
        frame.reset();
        setTickCountOffset(0);
        ServerCase::TearDown();
    }
    bool boardIdle()
    {
        return pumpUntil([&] { return !BoardBusy && frame->QVSearch1->isEnabled(); }, 15000);
    }
    bool nextBoardReply()
    {
        const uint32_t before = ReceiptTicks[RcBoard].load();
        return pumpUntil([&] { return ReceiptTicks[RcBoard].load() != before && !BoardBusy; }, 15000) && boardIdle();
    }
    void addCodes(const QStringList& codes)
    {
        for (const QString& c : codes) {
            typeInto(frame->BoardLists->CodeEdit, c);
            ASSERT_TRUE(boardIdle()) << c.toStdString();
        }
    }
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
        click(views->BoardImage, inCell(n), Qt::RightButton);
    }
    // Opens a submenu of the shown board popup and clicks its item of that name.
    void choose(QMenu* sub, const QString& name)
    {
        clickItem(views->BoardPopup, sub->menuAction());
        clickItem(sub, views->BoardMenuItem(name));
        views->BoardPopup->hide();
    }
    QStringList boardCodes() const
    {
        QStringList out;
        for (const TRequestCode& c : BoardCodes)
            out << c.Code;
        return out;
    }

    std::optional<testsupport::JapaneseUiFont> font;
    std::unique_ptr<TQVMainFrame> frame;
    TQuoteViews* views = nullptr;
    TListTable* list = nullptr;
    Reports reports;
};

TEST_F(BoardPopupCase, SettingItemsChangeTheBoardAndThe225Board)
{
    addCodes({QStringLiteral("7203"), QStringLiteral("8306")});
    ASSERT_TRUE(nextBoardReply());

    // One cell's display mode, then every cell's.
    popupOn(1);
    ASSERT_TRUE(views->BoardPopup->isVisible());
    EXPECT_TRUE(views->NAllSwitch->isVisible());
    clickItem(views->BoardPopup, views->NSwitch);
    clickItem(views->NSwitch->menu(), views->NInfoMode[1]);
    views->BoardPopup->hide();
    EXPECT_EQ(frame->BoardLists->RowStates[0].InfoMode, 1);
    EXPECT_EQ(frame->BoardLists->RowStates[1].InfoMode, 0);
    popupOn(2);
    clickItem(views->BoardPopup, views->NAllSwitch);
    clickItem(views->NAllSwitch->menu(), views->NAllInfoMode[2]);
    views->BoardPopup->hide();
    EXPECT_EQ(RegInfo.BoardInfoMode, 2);
    EXPECT_EQ(frame->BoardLists->RowStates[0].InfoMode, 2);
    EXPECT_EQ(frame->BoardLists->RowStates[1].InfoMode, 2);

    // Size, columns, weight, colours, action and scroll bars.
    const int widthBefore = views->BoardLayoutRects.Cells[0].Width();
    popupOn(1);
    choose(views->NSizeMenu, QStringLiteral("NSize5"));
    EXPECT_EQ(RegInfo.BoardSizeNo, 5);
    EXPECT_GT(views->BoardLayoutRects.Cells[0].Width(), widthBefore);
    popupOn(1);
    choose(views->NColMenu, QStringLiteral("NCol3"));
    EXPECT_EQ(RegInfo.BoardColLine, 3);
    EXPECT_GT(views->BoardLayoutRects.Cells[3].Top, views->BoardLayoutRects.Cells[2].Top) << "cell 4 starts row 2";
    EXPECT_EQ(views->BoardLayoutRects.Cells[2].Top, views->BoardLayoutRects.Cells[0].Top);
    popupOn(1);
    choose(views->NStyleMenu, QStringLiteral("NStyle0"));
    EXPECT_EQ(RegInfo.BoardStyleNo, 0);
    popupOn(1);
    choose(views->NColorMenu, QStringLiteral("NColor1"));
    EXPECT_EQ(RegInfo.BoardColorNo, 1);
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
    EXPECT_EQ(views->ScrollBox->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The popup shows the settings checked.
    popupOn(1);
    for (const char* name : {"NSize5", "NCol3", "NStyle0", "NColor1", "NWA7", "ScrollVis0", "N43"})
        EXPECT_TRUE(views->BoardMenuItem(QLatin1String(name))->isChecked()) << name;
    views->BoardPopup->hide();

    // The 225 board takes its own settings; "全体表示切替" is not offered there.
    click(frame->ViewButtons[6], QPoint(6, 6));
    ASSERT_EQ(frame->CurrentViewNo(), 6);
    click(frame->BoardLists->Qv225Code[0], QPoint(6, 6));
    ASSERT_TRUE(pumpUntil([&] { return !Board225Codes.empty() && !Board225Busy; }, 15000));
    const TRect c1 = views->Bd225LayoutRects.Cells[0];
    click(views->Bd225Image, QPoint(c1.Left + 10, c1.Top + 10));
    click(views->Bd225Image, QPoint(c1.Left + 10, c1.Top + 10), Qt::RightButton);
    ASSERT_TRUE(views->BoardPopup->isVisible());
    EXPECT_FALSE(views->NAllSwitch->isVisible());
    EXPECT_FALSE(views->NSwitch->isVisible());
    clickItem(views->BoardPopup, views->NSizeMenu->menuAction());
    clickItem(views->NSizeMenu, views->BoardMenuItem(QStringLiteral("NSize1")));
    views->BoardPopup->hide();
    EXPECT_EQ(RegInfo.Bd225SizeNo, 1);
    EXPECT_EQ(RegInfo.BoardSizeNo, 5) << "the board keeps its size";
    EXPECT_LT(views->Bd225LayoutRects.Cells[0].Width(), c1.Width());
}

TEST_F(BoardPopupCase, DeletingASlotMovesTheLaterSlotsWithTheirStateAndTheListFollows)
{
    addCodes({QStringLiteral("1301"), QStringLiteral("7203"), QStringLiteral("8306"), QStringLiteral("9984"),
              QStringLiteral("6758")});
    ASSERT_TRUE(nextBoardReply());
    ASSERT_EQ(boardCodes(), (QStringList{u"6758"_qs, u"9984"_qs, u"8306"_qs, u"7203"_qs, u"1301"_qs}));
    TBoardRowStates& states = frame->BoardLists->RowStates;
    states[3].InfoMode = 2;
    states[3].Homepage = QStringLiteral("http://example.invalid/7203");
    states[3].Upper = 12345;
    states[4].AlarmRow = 5;
    states[4].UpperFiredCopy = true;
    RegInfo.BoardInfoMode = 1;
    const QString name4 = BoardRows[3].Name;

    popupOn(3);
    clickItem(views->BoardPopup, views->NDelete);
    EXPECT_EQ(boardCodes(), (QStringList{u"6758"_qs, u"9984"_qs, u"7203"_qs, u"1301"_qs}));
    EXPECT_EQ(BoardRows[2].Name, name4);
    EXPECT_EQ(states[2].InfoMode, 2);
    EXPECT_EQ(states[2].Homepage, QStringLiteral("http://example.invalid/7203"));
    EXPECT_EQ(states[2].Upper, 12345);
    EXPECT_EQ(states[3].AlarmRow, 5);
    EXPECT_TRUE(states[3].UpperFiredCopy) << "its acknowledged alarm";
    EXPECT_EQ(states[4].InfoMode, 1) << "the emptied slot takes the whole-board mode";
    EXPECT_EQ(states[4].Upper, 2147483647);
    EXPECT_TRUE(states[4].Homepage.isEmpty());
    // The list rows refer to the moved slots.
    ASSERT_TRUE(nextBoardReply());
    for (int r = 1; r <= 4; ++r)
        EXPECT_EQ(list->TableGrid0->Cell(0, r), boardCodes()[r - 1]) << r;
    EXPECT_TRUE(list->TableGrid0->Cell(0, 5).isEmpty());

    // Deleting every stock leaves no list loaded.
    frame->BoardLists->BoardListNo = 3;
    while (!BoardCodes.empty()) {
        ASSERT_TRUE(boardIdle());
        popupOn(1);
        clickItem(views->BoardPopup, views->NDelete);
    }
    EXPECT_EQ(frame->BoardLists->BoardListNo, 255);
    // While the board's request runs nothing is deleted.
    addCodes({QStringLiteral("7203")});
    BoardBusy = true;
    views->SelectedBoardCell = 1;
    views->Delete1Click(0);
    BoardBusy = false;
    EXPECT_EQ(BoardCodes.size(), 1u);
}

TEST_F(BoardPopupCase, NightSessionSwitchRemovesDuplicateDerivativeCodes)
{
    RegInfo.EveningSessionMode = 1;
    BoardCodes = {{QStringLiteral("0101"), 7},
                  {QStringLiteral("7203"), 1},
                  {QStringLiteral("0101"), 7},
                  {QStringLiteral("0101"), 7}};
    for (size_t i = 0; i < BoardCodes.size(); ++i) {
        BoardRows[i].CodeNo = BoardCodes[i].Code == u"0101"_qs ? 101 : 7203;
        BoardRows[i].CodeText = BoardCodes[i].Code;
    }
    views->ApplyEveningSessionMode(true);
    EXPECT_EQ(boardCodes(), (QStringList{u"0101"_qs, u"7203"_qs}));
    ASSERT_TRUE(boardIdle());
}

TEST_F(BoardPopupCase, PrintingTheDarkBoardGivesALightPageAndKeepsTheScreenDark)
{
    addCodes({QStringLiteral("7203")});
    ASSERT_TRUE(nextBoardReply());
    QTemporaryDir dir;
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.path() + u"/board.pdf"_qs);
    views->PrinterOverride = &printer;
    const QRgb darkBack = views->BoardImage->Picture().pixel(2, 2);
    popupOn(1);
    clickItem(views->BoardPopup, views->NPrint);
    ASSERT_FALSE(views->LastPage.isNull());
    EXPECT_GT(QFile(dir.path() + u"/board.pdf"_qs).size(), 0);
    // Light on white inside the black outline; the screen keeps its dark scheme.
    EXPECT_EQ(views->LastPage.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(views->LastPage.pixelColor(3, 3), QColor(Qt::white));
    EXPECT_EQ(views->BoardImage->Picture().pixel(2, 2), darkBack);
    EXPECT_NE(QColor(darkBack), QColor(Qt::white));
}

} // namespace
} // namespace qv
