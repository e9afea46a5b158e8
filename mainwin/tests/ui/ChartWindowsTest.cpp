// The separate chart windows of the main window against the local test server: the restore of
// the last run's windows with their own chart data, the exit save of the open windows' places,
// the limit of four windows, and the forced end of a window's request when the program closes.
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/tests/ui/TickDayChange.h"
#include "chart/model/EngineState.h"
#include "core/protocol/ChartReplyLayout.h"
#include "platform/sys/TickCount.h"

#include "core/login/QVcomLink.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/ChartSlider.h"
#include "mainwin/ui/ChartWindows.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/threads/ReceiveThread.h"
#include "testserver/harness/ProgramRun.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace mainshelltest;

TChartWindowSlot savedSlot(int code, int market, int kind, QRect r)
{
    TChartWindowSlot s;
    s.Indication = 1;
    s.Top = r.top();
    s.Left = r.left();
    s.Width = r.width();
    s.Height = r.height();
    s.Code = code;
    s.Market = market;
    s.Ashi = kind;
    s.CodeEx = QString::number(code);
    return s;
}

class ChartWindowsServer : public ServerCase {
protected:
    void SetUp() override
    {
        testsupport::UseOffscreenScreens({QRect(0, 0, 1366, 768)});
        startServer(2);
        ReplyTables().ServerDate = QStringLiteral("20240110");
    }

    static bool waitReady(TRirarForm* w)
    {
        return pumpUntil([&] { return w->ChartWindowReady != 0; }, 15000);
    }

    QStringList reports;
    void attach(TQVMainFrame& f)
    {
        f.OnReport = [this](const QString& t, const QString& a, const QString& b, int icon) {
            reports << QStringLiteral("%1|%2|%3|%4").arg(t, a, b).arg(icon);
        };
    }
};

TEST_F(ChartWindowsServer, RestoreReopensSavedWindowsAtTheirPlacesWithTheirOwnData)
{
    RegInfo.LastRirarFormMemory = 1;
    RegInfo.Rirar.RecvDays = 7;
    RegInfo.Rirar.DrawSpan[0] = 0; // the tick windows show the plain time-and-sales display
    const QRect r1(100, 120, 500, 400), r3(300, 260, 640, 480);
    RegInfo.ChartWindowSlot[0] = savedSlot(7203, 1, 2, r1);
    RegInfo.ChartWindowSlot[2] = savedSlot(7203, 2, 0, r3); // market 2 counts as the preferred market
    const qsizetype before = server->requestLog(QStringLiteral("data")).size();

    TQVMainFrame f;
    attach(f);
    f.show(); // the first show restores the windows

    ASSERT_EQ(f.ChartWindowCount(), 2);
    TRirarForm* daily = f.ChartWindows->Window(1);
    TRirarForm* ticks = f.ChartWindows->Window(2);
    EXPECT_EQ(daily->Tag, 1);
    EXPECT_EQ(ticks->Tag, 2);
    EXPECT_TRUE(f.ChartWindows->ChartWindowOpen[0] && f.ChartWindows->ChartWindowOpen[1]);
    EXPECT_FALSE(f.ChartWindows->ChartWindowOpen[2]);
    for (const TChartWindowSlot& s : RegInfo.ChartWindowSlot)
        EXPECT_EQ(s.Indication, 0) << "every slot is cleared once looked at";

    EXPECT_TRUE(daily->isVisible());
    EXPECT_EQ(daily->geometry(), r1);
    EXPECT_EQ(ticks->geometry(), r3);
    EXPECT_EQ(daily->CodeEdit->text(), QStringLiteral("7203"));
    EXPECT_EQ(daily->ComboBox1->currentIndex(), 1);
    EXPECT_EQ(daily->RirarModeBox->currentIndex(), 2);
    EXPECT_EQ(daily->ChartMode(), 2);
    EXPECT_EQ(daily->RecvDaysBox->currentIndex(), 6);
    EXPECT_TRUE(daily->SpanMenuItem->isEnabled());
    EXPECT_EQ(ticks->MarketDigit, 0);
    EXPECT_EQ(ticks->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(ticks->RirarModeBox->currentIndex(), 0);
    EXPECT_FALSE(ticks->SpanMenuItem->isEnabled()) << "tick kind with DrawSpan 0";
    EXPECT_FALSE(ticks->SetMenuItem->isEnabled());
    EXPECT_FALSE(daily->QVSearch->isEnabled()) << "a request is in flight";

    ASSERT_TRUE(waitReady(daily));
    ASSERT_TRUE(waitReady(ticks));
    EXPECT_EQ(daily->LastResult, 0);
    EXPECT_EQ(ticks->LastResult, 0);
    EXPECT_GT(daily->Engine->DayCount(), 0) << "the day bars went into the daily window's engine";
    EXPECT_EQ(daily->Engine->TickRecordCount(), 0);
    EXPECT_GT(ticks->Engine->TickRecordCount(), 0) << "the ticks went into the tick window's engine";
    EXPECT_EQ(ticks->Engine->DayCount(), 0);
    EXPECT_EQ(f.MainChart->DayCount(), 0) << "nothing went into the main chart";
    EXPECT_EQ(f.MainChart->TickRecordCount(), 0);
    EXPECT_TRUE(daily->QVSearch->isEnabled());

    const QList<QByteArray> log = server->requestLog(QStringLiteral("data")).mid(before);
    const auto asked = [&](const char* text) {
        return std::any_of(log.begin(), log.end(), [&](const QByteArray& b) { return b.contains(text); });
    };
    EXPECT_TRUE(asked("mode113\\code7203/sijyou1*ashi1")) << "daily request of the first window";
    EXPECT_TRUE(asked("mode111\\code7203/sijyou0")) << "tick request of the second window, preferred market";
    const QString* history = RegInfo.HisCodeEx[HistRirar];
    EXPECT_TRUE(std::find(history, history + 10, QStringLiteral("72031")) != history + 10);
    EXPECT_TRUE(std::find(history, history + 10, QStringLiteral("72030")) != history + 10);
    EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
    f.SetClosing(true);
}

// A tick window left open with 自動更新 over the change of trading day holds the new day's
// ticks alone, as a window opened that day does, not the day before's with the new ones after.
TEST_F(ChartWindowsServer, ATickWindowLeftOpenOverTheDayChangeStartsOverWithTheNewDay)
{
    ASSERT_EQ(server->control("clock 2024-01-10 14:00"), "OK");
    RegInfo.LastRirarFormMemory = 1;
    RegInfo.Rirar.AutoUpDate = 1;
    RegInfo.Chart.Interval = 1;
    RegInfo.ChartWindowSlot[0] = savedSlot(6758, 1, 0, QRect(100, 120, 500, 400));
    TQVMainFrame f;
    attach(f);
    f.show();
    ASSERT_EQ(f.ChartWindowCount(), 1);
    TRirarForm* w = f.ChartWindows->Window(1);
    ASSERT_TRUE(waitReady(w));
    ASSERT_TRUE(w->AutoUpdate());
    const TRirarDraw& e = *w->Engine;
    ASSERT_NO_FATAL_FAILURE(
        test::ExpectTicksStartOverOnTheNextDay(*server, e, [&] { return w->ChartWindowReady != 0; }));
    EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
    f.SetClosing(true);
    setTickCountOffset(0);
}

TEST(ChartWindows, RestoreWithTheSettingOffOpensNothingAndKeepsTheSlots)
{
    ensureApp();
    RegInfo = TRegInfo{};
    RegInfo.INSTALLDATADIR = home().path() + QStringLiteral("/data");
    RegInfo.LastRirarFormMemory = 0;
    for (int n = 0; n < 4; ++n)
        RegInfo.ChartWindowSlot[n] = savedSlot(7203, 1, n, QRect(10 * n, 10, 300, 200));
    const auto saved = RegInfo.ChartWindowSlot[3];
    TQVMainFrame f;
    f.RestoreChartWindows();
    EXPECT_EQ(f.ChartWindowCount(), 0);
    EXPECT_EQ(RegInfo.ChartWindowSlot[3], saved);
    EXPECT_EQ(RegInfo.ChartWindowSlot[0].Indication, 1);
    f.SetClosing(true);
}

TEST(ChartWindows, ThePeriodSliderTakesItsImagesMouseAndResetsItsCursor)
{
    ensureApp();
    RegInfo = TRegInfo{};
    RegInfo.INSTALLDATADIR = home().path() + QStringLiteral("/data");
    TQVMainFrame f;
    ASSERT_TRUE(f.ChartSlider && f.ImageBar1);
    EXPECT_EQ(f.ChartSlider->Image, f.ImageBar1);
    EXPECT_EQ(f.ImageBar1->parentWidget(), f.ChartMenus->SliderPanel)
        << "the image sits in the chart view's slider panel";
    QList<QEvent::Type> seen;
    f.ChartSlider->OnMouse = [&](QEvent* e) { seen << e->type(); };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(f.ImageBar1, &press);
    EXPECT_EQ(seen, QList<QEvent::Type>{QEvent::MouseButtonPress});
    SetSliderCursor(*f.ChartSlider, 1);
    EXPECT_TRUE(f.ImageBar1->testAttribute(Qt::WA_SetCursor));
    SetSliderCursor(*f.ChartSlider, 0);
    EXPECT_FALSE(f.ImageBar1->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(f.ChartSlider->CursorKind, 0);
    f.SetClosing(true);
}

// The mouse over the window's blue frame shows the sizing cursor of the edge or corner there, and
// the plain cursor once the window is maximised.
TEST_F(ChartWindowsServer, TheFrameShowsTheSizingCursorOfItsEdgeOrCorner)
{
    TQVMainFrame f;
    attach(f);
    TRirarForm* w = f.OpenChartWindow(7203, 1, 2, QStringLiteral("7203"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitReady(w));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const int r = w->width() - 2, b = w->height() - 2, mx = w->width() / 2, my = w->height() / 2;
    const struct {
        QPoint at;
        Qt::CursorShape shape;
    } cases[] = {
        {{1, my}, Qt::SizeHorCursor},  {{r, my}, Qt::SizeHorCursor},  {{mx, 1}, Qt::SizeVerCursor},
        {{mx, b}, Qt::SizeVerCursor},  {{1, 1}, Qt::SizeFDiagCursor}, {{r, b}, Qt::SizeFDiagCursor},
        {{r, 1}, Qt::SizeBDiagCursor}, {{1, b}, Qt::SizeBDiagCursor},
    };
    for (const auto& c : cases) {
        QTest::mouseMove(w, c.at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->WinStatus->cursor().shape() == c.shape; }, 5000))
            << c.at.x() << "," << c.at.y() << " shows " << w->WinStatus->cursor().shape();
    }
    w->WinState = 1;
    QTest::mouseMove(w, {1, my + 1});
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->WinStatus->cursor().shape() == Qt::ArrowCursor; }, 5000));
    w->WinState = 0;
    f.SetClosing(true);
}

TEST(ChartWindows, MarketBoxItems)
{
    const std::pair<int, int> items[] = {{0, 0}, {1, 1}, {3, 2}, {6, 3}, {8, 4}, {5, 0}, {7, 0}};
    for (auto [market, item] : items)
        EXPECT_EQ(MarketBoxItem(market), item) << market;
}

TEST_F(ChartWindowsServer, AFifthWindowIsRefusedAndClosingOneMovesTheOthersDown)
{
    TQVMainFrame f;
    attach(f);
    const struct {
        int code, market, kind;
    } opens[] = {{7203, 1, 2}, {7203, 6, 3}, {7203, 1, 4}, {7203, 3, 2}};
    std::array<TRirarForm*, 4> windows{};
    for (int i = 0; i < 4; ++i) {
        windows[size_t(i)] = f.OpenChartWindow(opens[i].code, opens[i].market, opens[i].kind, QStringLiteral("7203"));
        ASSERT_NE(windows[size_t(i)], nullptr);
        ASSERT_TRUE(waitReady(windows[size_t(i)]));
    }
    EXPECT_EQ(windows[1]->ComboBox1->currentIndex(), 3) << "a stock on market 6";
    EXPECT_EQ(windows[3]->ComboBox1->currentIndex(), 2) << "market 3";
    EXPECT_EQ(windows[1]->RirarModeBox->currentIndex(), 3) << "the weekly window's kind box shows weekly";
    EXPECT_EQ(windows[1]->geometry().topLeft(), QPoint(37, 37)) << "window 2 opens 36 pixels down and right";
    EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(f.OpenChartWindow(7203, 1, 2, QStringLiteral("7203")), nullptr);
    EXPECT_EQ(reports,
              QStringList{QStringLiteral(
                  "新しいウィンドウの表示|これ以上表示することはできません|他のウィンドウを閉じてください|2")});
    ASSERT_EQ(f.ChartWindowCount(), 4);
    for (int slot = 1; slot <= 4; ++slot)
        EXPECT_EQ(f.ChartWindows->Window(slot), windows[size_t(slot - 1)]);

    QPointer<TRirarForm> second(windows[1]);
    EXPECT_TRUE(windows[1]->close());
    ASSERT_EQ(f.ChartWindowCount(), 3);
    EXPECT_EQ(f.ChartWindows->Window(2), windows[2]);
    EXPECT_EQ(windows[2]->Tag, 2);
    EXPECT_EQ(windows[3]->Tag, 3);
    EXPECT_FALSE(f.ChartWindows->ChartWindowOpen[3]) << "the highest slot fell free";
    EXPECT_EQ(f.ChartWindowSlot(windows[3]->Handle()), 3);
    pumpUntil([&] { return second.isNull(); }, 2000);
    EXPECT_TRUE(second.isNull()) << "a closed window is freed";

    // A code typed into a window's code box with Enter: a typed code takes the market box's market
    // unless a fifth character names it, and keeps the chart on screen; 検索 takes the kind box.
    TRirarForm* w = windows[0];
    const auto type = [&](const QString& text) {
        w->CodeEdit->clear();
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w->CodeEdit, &press);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(w->CodeEdit, &enter);
        return waitReady(w);
    };
    const qsizetype before = server->requestLog(QStringLiteral("data")).size();
    w->RirarModeBox->setCurrentIndex(4);
    w->ComboBox1->setCurrentIndex(2);
    ASSERT_TRUE(type(QStringLiteral("7203")));
    ASSERT_TRUE(type(QStringLiteral("72031")));
    // The other windows go to group B, so 検索 searches this window alone.
    QTest::mouseClick(windows[2]->LinkButton[1], Qt::LeftButton);
    QTest::mouseClick(windows[3]->LinkButton[1], Qt::LeftButton);
    QTest::mouseClick(w->QVSearch, Qt::LeftButton);
    ASSERT_TRUE(waitReady(w));
    const QList<QByteArray> log = server->requestLog(QStringLiteral("data")).mid(before);
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log[0].contains("code7203/sijyou3*ashi1")) << log[0].constData();
    EXPECT_TRUE(log[1].contains("code7203/sijyou1*ashi1")) << log[1].constData();
    EXPECT_TRUE(log[2].contains("code7203/sijyou1*ashi3")) << log[2].constData();
    EXPECT_EQ(w->ChartMode(), 4);
    EXPECT_EQ(w->LastResult, 0);
    f.SetClosing(true);
}

TEST_F(ChartWindowsServer, ClosingSavesTheOpenWindowsInSlotOrderIntoTheSettings)
{
    RegInfo.LastRirarFormMemory = 1;
    RegInfo.ChartWindowSlot[3] = savedSlot(1301, 1, 2, QRect(1, 1, 300, 200)); // left from an older run
    TQVMainFrame f;
    attach(f);
    TRirarForm* w1 = f.OpenChartWindow(7203, 1, 2, QStringLiteral("7203"));
    TRirarForm* w2 = f.OpenChartWindow(7203, 1, 3, QStringLiteral("7203"));
    TRirarForm* w3 = f.OpenChartWindow(7203, 3, 4, QStringLiteral("7203"));
    ASSERT_TRUE(w1 && w2 && w3);
    for (TRirarForm* w : {w1, w2, w3})
        ASSERT_TRUE(waitReady(w));
    f.ChartWindows->ChartWindowOpen[1] = false; // slot 2's window is not in use
    w1->setGeometry(50, 60, 700, 500);
    w3->setGeometry(400, 300, 600, 420);
    EngineState(*w3->Engine).IntervalKind() = 4;

    // While the chart windows' refresh runs the close is refused.
    RirarRefreshBusy = true;
    EXPECT_FALSE(f.close());
    EXPECT_EQ(f.ChartWindowCount(), 3);
    RirarRefreshBusy = false;
    EXPECT_TRUE(f.close());
    EXPECT_EQ(f.ChartWindowCount(), 0) << "the chart windows close with the main window";

    RegInfo = TRegInfo{};
    LoadSettings();
    const TChartWindowSlot* s = RegInfo.ChartWindowSlot;
    EXPECT_EQ(s[0].Indication, 1);
    EXPECT_EQ(QRect(s[0].Left, s[0].Top, s[0].Width, s[0].Height), QRect(50, 60, 700, 500));
    EXPECT_EQ(s[0].Code, 7203);
    EXPECT_EQ(s[0].Market, 1);
    EXPECT_EQ(s[0].Ashi, 2);
    EXPECT_EQ(s[0].CodeEx, QStringLiteral("7203"));
    EXPECT_EQ(s[1].Indication, 1) << "the window of slot 3 fills the second record";
    EXPECT_EQ(QRect(s[1].Left, s[1].Top, s[1].Width, s[1].Height), QRect(400, 300, 600, 420));
    EXPECT_EQ(s[1].Market, 3);
    EXPECT_EQ(s[1].Ashi, 4);
    EXPECT_EQ(s[1].Kikan, 4);
    EXPECT_EQ(s[2].Indication, 0);
    EXPECT_EQ(s[3].Indication, 0) << "a record of an older run does not come back";
}

TEST_F(ChartWindowsServer, ClosingWhileAWindowsRequestRunsEndsItWith108AndClosesTheWindow)
{
    RegInfo.SocketTimeOut[2] = test::kPatientSocketTimeOutMs; // beyond the held reply
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=113 delay=8000")));
    TQVMainFrame f;
    attach(f);
    TRirarForm* w = f.OpenChartWindow(7203, 1, 2, QStringLiteral("7203"));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->ChartWindowReady, 0);
    QPointer<TRirarForm> guard(w);
    // The window is alive while it reports its result; after that the close may delete it.
    struct Recorder : TChartWindowScreen {
        QList<int> results, closingAtResult;
        void DataArrived(TRirarForm& w, TRecvMode, int result) override
        {
            results << result;
            closingAtResult << int(w.ClosingRequested);
        }
    } recorder;
    f.ChartWindows->Attach(&recorder);
    const QList<int>& results = recorder.results;
    const QList<int>& closingAtResult = recorder.closingAtResult;
    pumpUntil([] { return false; }, 300);
    ASSERT_EQ(w->ChartWindowReady, 0) << "the server holds the reply";

    // The window refuses to close while its request runs, but remembers the close.
    EXPECT_FALSE(w->close());
    EXPECT_EQ(w->ClosingRequested, 1);
    w->ClosingRequested = 0;

    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(f.close()) << "a chart window's request holds no busy flag";
    if (guard) {
        EXPECT_EQ(guard->ClosingRequested, 1);
    }
    ASSERT_TRUE(pumpUntil([&] { return guard.isNull(); }, 15000));
    EXPECT_LT(t.elapsed(), 6000) << "the request was cut short";
    EXPECT_EQ(results, QList<int>{108});
    EXPECT_EQ(closingAtResult, QList<int>{1}) << "the main window's close marked the window first";
    EXPECT_EQ(f.ChartWindowCount(), 0);
    f.ChartWindows->Attach(nullptr);
}

// The windows of the last run come back in front of the main window with the focus, inside the
// screen left when the monitor they stood on is gone.
TEST_F(ChartWindowsServer, RestoredWindowsComeToTheFrontInsideTheScreensThereNow)
{
    RegInfo.LastRirarFormMemory = 1;
    const QRect screen(0, 0, 1366, 768);
    RegInfo.ChartWindowSlot[0] = savedSlot(7203, 1, 2, QRect(1366 + 1288 - 78, 200, 786, 530)); // right monitor
    RegInfo.ChartWindowSlot[1] = savedSlot(6758, 1, 3, QRect(200, 100, 786, 530));
    TQVMainFrame f;
    attach(f);
    f.show();
    ASSERT_EQ(f.ChartWindowCount(), 2);
    TRirarForm* gone = f.ChartWindows->Window(1);
    TRirarForm* kept = f.ChartWindows->Window(2);
    EXPECT_TRUE(screen.contains(gone->frameGeometry())) << gone->x() << "," << gone->y();
    EXPECT_EQ(gone->size(), QSize(786, 530));
    EXPECT_EQ(kept->geometry(), QRect(200, 100, 786, 530));
    EXPECT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == kept; }, 5000))
        << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
    for (TRirarForm* w : {gone, kept})
        ASSERT_TRUE(waitReady(w));
}

// A start with two chart windows to restore while the balancer is slow to answer (a loaded
// machine): the main window's ticker timer runs while the first request waits for the balancer, and
// its requests wait for the receive server the answer names instead of failing without one and
// waiting a whole refresh interval. The start chain and both windows ask the server at once.
TEST_F(ChartWindowsServer, RequestsMadeWhileTheBalancerAnswersWaitForItsReceiveServer)
{
    // The answers' refresh interval is long: a failed start request would be tried again only then.
    test::TestServer::Options o;
    o.extraArguments = {QStringLiteral("--balancer-interval"), QStringLiteral("60")};
    test::TestServer slow(o);
    ASSERT_TRUE(slow.isRunning()) << slow.errorText().toStdString();
    pointClientAt(slow, 60);
    // The session a launcher handed over, kept alive through the real login library.
    ReceptNo = test::LoginReceptNo(slow);
    ASSERT_EQ(ReceptNo.size(), 6);
    RegInfo.UserId = slow.demoLoginText().trimmed();
    for (auto& b : BalancerAddresses)
        b = QStringLiteral("127.0.0.1");
    ASSERT_TRUE(InstallQVcomLink()) << TQVcomLibrary::instance().ErrorText().toStdString();
    const auto unlink = qScopeGuard([] { SetQVcomLink(nullptr); });
    ASSERT_TRUE(slow.fault(QStringLiteral("balancer delay=600")));
    RegInfo.LastRirarFormMemory = 1;
    RegInfo.ChartWindowSlot[0] = savedSlot(7203, 1, 2, QRect(100, 120, 500, 400));
    RegInfo.ChartWindowSlot[1] = savedSlot(6758, 1, 2, QRect(300, 260, 500, 400));

    TQVMainFrame f;
    attach(f);
    f.show();
    const auto asked = [&](const char* text) {
        const QList<QByteArray> log = slow.requestLog(QStringLiteral("data"));
        return std::any_of(log.begin(), log.end(), [&](const QByteArray& b) { return b.contains(text); });
    };
    for (const char* request : {"-DATA7-mode23\\", "mode113\\code7203/", "mode113\\code6758/", "QVFile/Homepage.inf"})
        EXPECT_TRUE(pumpUntil([&] { return asked(request); }, 15000)) << request;
    EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
    f.SetClosing(true);
}

} // namespace
} // namespace qv
