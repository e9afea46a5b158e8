// The main window's data-arrival rules against the local test server: the 225 board's index
// cells, the company page's no-data message, the debug-mode home-page messages, every reply of a
// view's request family reaching a view; and the companion buttons' places.
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/tests/ui/StandInScreens.h"

#include "core/protocol/QVSockProtocol.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/system/SysHelpers.h"
#include "core/vocabulary/ResultCode.h"
#include "mainwin/ui/BoardLists.h"
#include "platform/canvas/Image.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/forms/Timer.h"

#include <QDir>
#include "platform/ipc/Messages.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/threads/ReceiveThread.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace qv {
namespace {

using namespace mainshelltest;

class DataArrival : public ServerCase {
protected:
    void SetUp() override
    {
        startServer();
        RegInfo.TickerImageVisible01 = 0; // no ticker: the market's close stops the refresh
        RegInfo.TickerImageVisible02 = 0;
        ReplyTables().ServerDate = QStringLiteral("20240110");
        ReplyTables().RefreshStopped = false;
    }
    void TearDown() override
    {
        // Receive threads must have ended before the shared flags below are put back, or a late
        // reply could still meet them. A timeout leaves TearDown here, with the flags not reset.
        ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
        DebugMode = false;
        ReplyTables().RefreshStopped = false;
        RegInfo.EveningSessionMode = 0;
    }
    // Records each report as title|text|text|icon instead of showing a box, so a test can compare
    // whole messages and their order. The handler holds the fixture pointer, so the frame must not
    // outlive the test.
    void attach(TQVMainFrame& f)
    {
        f.OnReport = [this](const QString& t, const QString& a, const QString& b, int icon) {
            reports << QStringLiteral("%1|%2|%3|%4").arg(t, a, b).arg(icon);
        };
    }
    QStringList reports;
};

TEST_F(DataArrival, NightSessionCellsKeepTheShown225BoardRefreshing)
{
    // The flag alone is not enough: the refresh goes on only for the 0850 row of market 8 while
    // view 6 is shown. The second case changes the row, the third the view, and both must stay
    // stopped.
    RegInfo.EveningSessionMode = 1;
    struct C {
        const char* code;
        uint8_t market;
        int view;
        bool stays;
    } cases[] = {{"0850", 8, 6, true}, {"7203", 1, 6, false}, {"0850", 8, 0, false}};
    for (const C& c : cases) {
        // The board gets exactly one row per round, so the row under test alone decides the
        // outcome.
        ReplyTables().Board225Codes.clear();
        ReplyTables().Board225Codes.push_back({QString::fromLatin1(c.code), c.market});
        TQVMainFrame f;
        f.OnReport = [](const QString&, const QString&, const QString&, int) {}; // no box may wait for a click
        f.SetClosing(false);
        int cells = 0;
        standin::Board225 board(f);
        board.draw225Cell = [&](int n) { cells += n; };
        f.MainMenuButtonClick(ViewNoOf(c.view));
        // Lets any request started by the view change finish first; otherwise its reply could be
        // taken for the answer to the search click below.
        ASSERT_TRUE(pumpUntil([&] { return !Board225Busy; }, 15000));
        // Set by hand as if the refresh had already been stopped. In the first case the arrival
        // must clear it again; in the other two it must leave it set.
        ReplyTables().RefreshStopped = true;
        f.QVSearch5Click();
        // Waits for the button as well as the busy flag, because the checks below need the arrival
        // fully handled.
        ASSERT_TRUE(pumpUntil([&] { return !Board225Busy && f.QVSearch5->isEnabled(); }, 15000)) << c.code;
        EXPECT_EQ(!ReplyTables().RefreshStopped, c.stays) << c.code << " view " << c.view;
        EXPECT_EQ(f.Bd225Timer->Enabled(), c.stays && c.view == 6) << c.code << " view " << c.view;
        EXPECT_GE(cells, 1) << "every arrival draws the cells";
        // The flag lives in the shared tables, not in the frame, so it would carry over into the
        // next round.
        ReplyTables().RefreshStopped = false;
    }
}

TEST_F(DataArrival, CompanyWithoutDataAndFailedHomePageFilesInDebugMode)
{
    TQVMainFrame f;
    f.SetClosing(false);
    attach(f);
    f.ShowCompanyRequest(MakeParam(7203, 1), MakeParam(0, 65535));
    f.BoardLists->CompanyMarket = 1;
    // Result 107 is the no-data answer: it produces a report and leaves the register button
    // disabled. Result 0 for the same stock enables the button and adds no report, which the count
    // of four below confirms.
    f.DataReady(TRecvMode::CompanyInfo, 107);
    EXPECT_FALSE(f.BoardLists->QVRegistCompany->isEnabled()) << "nothing shown to register";
    f.DataReady(TRecvMode::CompanyInfo, 0);
    EXPECT_TRUE(f.BoardLists->QVRegistCompany->isEnabled());
    // A second stock with another market checks that the title follows the request: 7203 is
    // reported with 東証, 1001 with 優先.
    f.ShowCompanyRequest(MakeParam(1001, 0), MakeParam(0, 65535));
    f.BoardLists->CompanyMarket = 3;
    f.DataReady(TRecvMode::CompanyInfo, 107);
    // Switched on only now, so the two home-page failures are reported while debug mode is on;
    // TearDown switches it off for the tests that follow.
    DebugMode = true;
    f.DataReady(TRecvMode::HomepageCheck, 10061);
    f.DataReady(TRecvMode::HomepageFile, 10060);
    // An assertion that ends the test, since the indexed reads below need all four entries. On
    // failure the joined list shows what was reported instead.
    ASSERT_EQ(reports.size(), 4) << reports.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(reports[0], QStringLiteral("7203[東証] 指定|表示データはありません  ||0"));
    EXPECT_EQ(reports[1], QStringLiteral("1001[優先] 指定|表示データはありません  ||0"));
    EXPECT_EQ(reports[2], QStringLiteral("エラー デバッグモード|ファイルの取得に失敗しました|Homepage.inf\n"
                                         "このメッセージはデバッグモードのみ出ます|3"));
    EXPECT_EQ(reports[3], QStringLiteral("エラー デバッグモード|ファイルの取得に失敗しました|HOMEPAGE.DAT\n"
                                         "このメッセージはデバッグモードのみ出ます|3"));
}

// Each reply of a family a view shows is handed to a view, also for a mode the receive-mode
// table gains later: the arrival names no mode the views do not take.
TEST_F(DataArrival, EveryReplyOfAViewsFamilyReachesAView)
{
    using F = TRequestFamily;
    TQVMainFrame f;
    f.SetClosing(false);
    attach(f);
    std::vector<TRecvMode> arrived;
    // All seven views share this recorder, so the test asks whether a mode reached some view, not
    // which one.
    const auto take = [&arrived](TRecvMode mode, int) { arrived.push_back(mode); };
    standin::Attached<TBoardScreen> board(f);
    standin::Attached<TListTableScreen> list(f);
    standin::Board225 board225(f);
    standin::Ranking ranking(f);
    standin::Market market(f);
    standin::Chart chart(f);
    standin::Company company(f);
    board.dataArrived = list.dataArrived = board225.dataArrived = ranking.dataArrived = market.dataArrived =
        chart.dataArrived = company.dataArrived = take;
    int shown = 0;
    // Walks the table itself rather than a fixed list, so a row added to one of these six families
    // is covered without changing the test.
    for (const TRecvModeInfo& row : RecvModes()) {
        if (row.Family != F::Board && row.Family != F::Board225 && row.Family != F::Rank && row.Family != F::Index &&
            row.Family != F::Chart && row.Family != F::Company)
            continue; // the main window's own: the ticker, the start chain, the names
        // Cleared for each row; otherwise a mode delivered earlier could hide one that reaches no
        // view.
        arrived.clear();
        // Each row is delivered as a no-data result, so the routing is exercised without preparing
        // reply contents for each mode.
        f.DataReady(row.Mode, ResultNumber(TResultCode::NoData));
        EXPECT_TRUE(std::find(arrived.begin(), arrived.end(), row.Mode) != arrived.end())
            << ModeNumber(row.Mode) << " " << row.TraceName << " reached no view (TQVMainFrame::rearmTimers)";
        ++shown;
    }
    // Guards against an empty pass: if the filter let no row through, the loop would check nothing
    // and still succeed.
    EXPECT_GT(shown, 0);
}

// Writes a script holding only its interpreter line, so starting it does nothing and ends at once.
// The assertion returns from this helper only; the calling test goes on, and a file that could not
// be written shows up there as a missing button.
void makeProgram(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(FirstShow, NoReceiptsYetAndTheSavedMaximisedWindowComesBackOverItsRectangle)
{
    quietFrameSettings();
    RegInfo.MainFormLeft = 40;
    RegInfo.MainFormTop = 30;
    RegInfo.MainFormWidth = 700;
    RegInfo.MainFormHeight = 500;
    RegInfo.MainFormMaximize = 1;
    // Nonzero values left over from before, so the zeros checked after construction prove that the
    // constructor cleared them.
    for (auto& t : ReplyTables().ReceiptTicks)
        t = 12345;
    // With every companion installed the toolbar still fits the saved width (it wraps).
    const QString programFolder = home().path() + QStringLiteral("/program");
    QDir().mkpath(programFolder);
    for (const char* p : {"qvsmlton", "qvreader", "xkviewer", "qvscreen", "qvadviser", "qvmultiv"})
        makeProgram(programFolder + QLatin1Char('/') + QLatin1String(p));
    TQVMainFrame f(programFolder);
    for (auto& t : ReplyTables().ReceiptTicks)
        EXPECT_EQ(t.load(), 0u) << "no receipt yet: each view asks at once";
    f.OnReport = [](const QString&, const QString&, const QString&, int) {};
    f.SetClosing(false);
    f.show();
    // The window system may apply the maximised state after show returns, so the test keeps events
    // running until it arrives. normalGeometry then gives the rectangle behind the maximised
    // window.
    ASSERT_TRUE(pumpUntil([&] { return f.isMaximized(); }, 2000));
    EXPECT_EQ(f.normalGeometry(), QRect(40, 30, 700, 500));
    f.SetClosing(true);
    f.hide();
}

// A window first shown at the default place and maximised by the user keeps both: the rectangle
// it restores to and the maximised state.
TEST(FirstShow, MaximisedAtExitKeepsTheNormalRectangle)
{
    quietFrameSettings();
    TQVMainFrame f;
    f.OnReport = [](const QString&, const QString&, const QString&, int) {};
    f.SetClosing(false);
    f.show();
    ASSERT_TRUE(pumpUntil([&] { return f.isVisible(); }, 2000));
    // Taken before maximising, because geometry would afterwards give the maximised rectangle.
    const QRect normal = f.geometry();
    ASSERT_TRUE(normal.isValid());
    f.setWindowState(f.windowState() | Qt::WindowMaximized);
    ASSERT_TRUE(pumpUntil([&] { return f.isMaximized(); }, 2000));
    // Closing is what writes the state to RegInfo: the flag becomes 1, while the four numbers must
    // still describe the rectangle from before maximising.
    ASSERT_TRUE(f.close());
    EXPECT_EQ(RegInfo.MainFormMaximize, 1);
    EXPECT_EQ(QRect(RegInfo.MainFormLeft, RegInfo.MainFormTop, RegInfo.MainFormWidth, RegInfo.MainFormHeight), normal);
}

TEST(FullScreen, ChartViewIsLaidOutAgainAndTheCodeBoxTakesTheFocus)
{
    quietFrameSettings();
    TQVMainFrame f;
    f.OnReport = [](const QString&, const QString&, const QString&, int) {};
    f.SetClosing(false);
    f.show();
    QApplication::setActiveWindow(&f);
    // A condition that is never true makes pumpUntil run events for the full time, here 50 ms, as
    // a plain wait.
    pumpUntil([] { return false; }, 50);
    int layouts = 0;
    standin::Chart chart(f);
    chart.basePanelResize = [&] { ++layouts; };
    // Sends the double click straight to the background image, which toggles full screen, then
    // runs events for 20 ms so that work queued by the toggle is done before the checks.
    auto dblClick = [&] {
        const QPoint p(2, 2);
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(p), QPointF(f.BGImage2->mapToGlobal(p)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.BGImage2, &e);
        pumpUntil([] { return false; }, 20);
    };
    f.MainMenuButtonClick(TViewNo::Chart);
    dblClick();
    ASSERT_TRUE(f.FullScreenOn);
    EXPECT_EQ(layouts, 1) << "the chart panel takes the whole screen";
    f.MainMenuButtonClick(TViewNo::Board);
    // Puts the focus elsewhere first, so finding it in the code box afterwards proves that leaving
    // full screen moved it. The layout count stays 1 because the board, not the chart, is shown by
    // then.
    f.QVHelpButton->setFocus();
    ASSERT_EQ(f.focusWidget(), static_cast<QWidget*>(f.QVHelpButton));
    dblClick();
    ASSERT_FALSE(f.FullScreenOn);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(f.focusWidget(), static_cast<QWidget*>(f.BoardLists->CodeEdit)) << "the board's code box takes the focus";
    f.SetClosing(true);
    f.hide();
}

TEST(CompanionButtons, LineUpLeftwardsFromTheHelpButton)
{
    defaultFrameSettings();
    ReceptNo.clear(); // the first show's close sends no logout
    // The programs in the folder decide which buttons show, and absent ones leave no gap: with
    // only qvscreen and qvmultiv, the screen button stands directly beside help.
    struct C {
        std::vector<const char*> present;
        // Expected right-to-left order of the shown buttons, by object name.
        std::vector<const char*> order;
    } cases[] = {
        {{"qvscreen", "qvmultiv"}, {"QVScreenButton", "QVMultiButton"}},
        {{"qvsmlton", "qvreader", "xkviewer", "qvscreen", "qvadviser", "qvmultiv"},
         {"QVSimulationButton", "QVNewsButton", "QVViewerButton", "QVScreenButton", "QVAdviserButton",
          "QVMultiButton"}},
        {{"qvmultiv"}, {"QVMultiButton"}},
    };
    for (const C& c : cases) {
        QTemporaryDir folder;
        for (const char* p : c.present)
            makeProgram(folder.path() + QLatin1Char('/') + QLatin1String(p));
        TQVMainFrame f(folder.path());
        f.OnReport = [](const QString&, const QString&, const QString&, int) {}; // no box may wait for a click
        f.SetClosing(true);
        f.resize(1800, 700);
        f.show();
        // Positions mean nothing until the layout has run; a left edge above 0 shows that the help
        // button has been placed.
        ASSERT_TRUE(pumpUntil([&] { return f.QVHelpButton->geometry().left() > 0; }, 2000));
        // Each left edge is the previous one less the button's width and 1. With help at 1000 and
        // widths 80 and 60, x goes from 996 to 915 and then 854.
        int x = f.QVHelpButton->geometry().left() - 4;
        int shown = 0;
        for (const char* name : c.order) {
            auto* b = f.findChild<QPushButton*>(QLatin1String(name));
            ASSERT_TRUE(b);
            EXPECT_FALSE(b->isHidden()) << name;
            x -= b->width() + 1;
            EXPECT_EQ(b->geometry().left(), x) << name << " with " << c.present.size() << " present";
            ++shown;
        }
        int hidden = 0;
        for (QPushButton* b : {f.QVSimulationButton, f.QVNewsButton, f.QVViewerButton, f.QVScreenButton,
                               f.QVAdviserButton, f.QVMultiButton})
            hidden += b->isHidden() ? 1 : 0;
        // The expected buttons were each found shown, so a sum of 6 means every other companion is
        // hidden: with qvmultiv alone, 1 shown and 5 hidden.
        EXPECT_EQ(shown + hidden, 6);
        // Comparing against a string_view compares the characters; two const char pointers would
        // compare addresses.
        const bool reader =
            std::find(c.present.begin(), c.present.end(), std::string_view("qvreader")) != c.present.end();
        EXPECT_EQ(!f.ChartMenus->NewsReaderSB->isHidden(), reader);
        EXPECT_EQ(f.ChartMenus->NewsReaderItem->isVisible(), reader);
        f.hide();
    }
}

// Tab walks the toolbar's right-hand buttons as they read, left to right: the six companions,
// help, settings, close.
TEST(CompanionButtons, TabWalksThemAsTheyRead)
{
    defaultFrameSettings();
    ReceptNo.clear(); // the first show's close sends no logout
    QTemporaryDir folder;
    for (const char* p : {"qvsmlton", "qvreader", "xkviewer", "qvscreen", "qvadviser", "qvmultiv"})
        makeProgram(folder.path() + QLatin1Char('/') + QLatin1String(p));
    TQVMainFrame f(folder.path());
    f.OnReport = [](const QString&, const QString&, const QString&, int) {};
    f.SetClosing(true);
    f.resize(1800, 700);
    f.show();
    QApplication::setActiveWindow(&f);
    // Waits for activation as well as layout, since a widget has keyboard focus only while its
    // window is active.
    ASSERT_TRUE(pumpUntil([&] { return f.QVHelpButton->geometry().left() > 0 && f.isActiveWindow(); }, 2000));
    QList<QPushButton*> reading{f.QVSimulationButton, f.QVNewsButton,    f.QVViewerButton,
                                f.QVScreenButton,     f.QVAdviserButton, f.QVMultiButton,
                                f.QVHelpButton,       f.QVMainteButton,  f.SCloseButton};
    // Maps to frame coordinates, so buttons with different parents can be compared.
    const auto at = [&](const QPushButton* b) { return b->mapTo(&f, QPoint(0, 0)); };
    // Sorts by row, then by left edge. The expected order thus comes from where the buttons really
    // stand, and holds even if the group wraps.
    std::sort(reading.begin(), reading.end(), [&](const QPushButton* a, const QPushButton* b) {
        return std::pair(at(a).y(), at(a).x()) < std::pair(at(b).y(), at(b).x());
    });
    reading.front()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(pumpUntil([&] { return reading.front()->hasFocus(); }, 2000));
    QStringList walked{reading.front()->objectName()}, expected{reading.front()->objectName()};
    for (qsizetype i = 1; i < reading.size(); ++i) {
        // The key goes to whichever widget has the focus now, so one wrong step shifts all later
        // names and shows up in the joined comparison.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        expected << reading[i]->objectName();
    }
    EXPECT_EQ(walked.join(u' ').toStdString(), expected.join(u' ').toStdString());
    f.hide();
}

// With all six companions beside the program, no toolbar button is squeezed: each keeps at
// least its size hint and room for its whole caption inside the window, the companions line up
// leftwards from the help button, and a narrow window puts the right-hand group on a second row
// rather than growing wider than a small screen.
TEST(CompanionButtons, AllSixKeepTheirWidthInTheNarrowestWindow)
{
    ensureApp();
    testsupport::JapaneseUiFont font;
    RegInfo = TRegInfo{};
    // Set after the reset above, which would otherwise wipe it, and before the frame is built.
    RegInfo.INSTALLDATADIR = home().path() + QStringLiteral("/data");
    ReceptNo.clear();
    QTemporaryDir folder;
    for (const char* p : {"qvsmlton", "qvreader", "xkviewer", "qvscreen", "qvadviser", "qvmultiv"})
        makeProgram(folder.path() + QLatin1Char('/') + QLatin1String(p));
    TQVMainFrame f(folder.path());
    f.OnReport = [](const QString&, const QString&, const QString&, int) {}; // no box may wait for a click
    // Not closing while shown: a closing window closes again at whichever reply comes next.
    f.SetClosing(false);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // A failed ASSERT leaves the test early; the guard still closes and hides the window. Declared
    // after the frame, it runs before the frame is destroyed.
    const auto closeAfter = qScopeGuard([&] {
        f.SetClosing(true);
        f.hide();
    });
    std::vector<QPushButton*> bar(f.ViewButtons.begin(), f.ViewButtons.end());
    for (QPushButton* b : {f.QVSimulationButton, f.QVNewsButton, f.QVViewerButton, f.QVScreenButton, f.QVAdviserButton,
                           f.QVMultiButton, f.QVHelpButton, f.QVMainteButton, f.SCloseButton})
        bar.push_back(b);
    const auto inFrame = [&](QPushButton* b) { return QRect(b->mapTo(&f, QPoint(0, 0)), b->size()); };

    // 300 is less than the toolbar needs, so Qt holds the window at its minimum width, which is
    // the narrowest case; 1600 leaves room for one row.
    for (const int width : {300, 1600}) {
        SCOPED_TRACE(width);
        f.resize(width, 700);
        ASSERT_TRUE(
            pumpUntil([&] { return f.QVHelpButton->geometry().left() > 0 && f.width() >= f.minimumWidth(); }, 2000));
        QApplication::processEvents();
        for (QPushButton* b : bar) {
            ASSERT_TRUE(b->isVisible()) << b->objectName().toStdString();
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
            EXPECT_GE(b->width(), testsupport::ButtonNeed(b).width()) << b->text().toStdString() << " is cut";
            EXPECT_GE(b->height(), b->sizeHint().height()) << b->text().toStdString();
            EXPECT_TRUE(f.rect().contains(inFrame(b))) << b->text().toStdString() << " lies outside the window";
        }
        int x = f.QVHelpButton->geometry().left() - 4;
        for (QPushButton* b : {f.QVSimulationButton, f.QVNewsButton, f.QVViewerButton, f.QVScreenButton,
                               f.QVAdviserButton, f.QVMultiButton}) {
            x -= b->width() + 1;
            EXPECT_EQ(b->geometry().left(), x) << b->objectName().toStdString();
        }
        // The united rectangles span each group from its first to its last button: the views from
        // index 0 to 7, the right-hand group from the leftmost companion to close.
        const QRect views = inFrame(f.ViewButtons[0]).united(inFrame(f.ViewButtons[7]));
        const QRect tools = inFrame(f.QVMultiButton).united(inFrame(f.SCloseButton));
        EXPECT_FALSE(views.intersects(tools));
        if (width == 300) {
            EXPECT_EQ(f.minimumWidth(), f.width()) << "the narrowest window";
            EXPECT_LE(f.width(), 800) << "fits a small screen";
            // QRect's bottom is the last row inside it: for views 30 high starting at 0 it is 29,
            // so a group starting at 30 passes.
            EXPECT_GE(tools.top(), views.bottom()) << "the right-hand group wraps below the views";
        } else {
            EXPECT_EQ(tools.top(), views.top()) << "one row when there is room";
            // QRect's right is also inclusive: at width 1600 it must be 1595, which leaves four
            // free pixels.
            EXPECT_EQ(inFrame(f.SCloseButton).right(), f.width() - 5) << "right-aligned";
        }
    }
}

TEST(CompanionButtons, ChartNewsButtonHandsTheChartStockToTheReader)
{
    defaultFrameSettings();
    ReceptNo = QStringLiteral("100001");
    QTemporaryDir folder;
    const QString out = folder.path() + QStringLiteral("/args.txt");
    // The program must be in the folder before the frame is built on it, or the news button would
    // be hidden.
    writeArgsRecorder(folder.path() + QStringLiteral("/qvreader"), out);
    TQVMainFrame f(folder.path());
    f.OnReport = [](const QString&, const QString&, const QString&, int) {}; // no box may wait for a click
    f.SetClosing(true);                                                      // no request leaves this test
    ReplyTables().TickerBasicLoaded = true; // the view counts as idle once the ticker's first quotes are in
    f.MainMenuButtonClick(TViewNo::Chart);
    f.SetChartCode(1301, f.ChartCode().Text, 1);
    ChartBusy = true;
    QToolButton* b = f.ChartMenus->NewsReaderSB;
    ASSERT_FALSE(b->isHidden());
    // The frame is never shown in this test, so press and release are sent directly to the button
    // instead of going through the window system.
    auto click = [&] {
        const QPoint p(b->width() / 2, b->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), QPointF(b->mapToGlobal(p)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), QPointF(b->mapToGlobal(p)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(b, &release);
    };
    click();
    // That nothing happens can only be checked by waiting a fixed time; 300 ms gives a wrongly
    // started reader the chance to write its file.
    pumpUntil([] { return false; }, 300);
    EXPECT_FALSE(QFile::exists(out)) << "nothing while the chart's request runs";
    ChartBusy = false;
    click();
    QFile r(out);
    // Also waits for a nonzero size, since the file may exist before its contents do. The expected
    // item is code 1301 followed directly by the 1 given to SetChartCode, hence 13011.
    ASSERT_TRUE(pumpUntil([&] { return r.exists() && r.size() > 0; }, 10000));
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(r.readAll()), QStringLiteral("100001\ncode:13011\n"));
}

} // namespace
} // namespace qv
