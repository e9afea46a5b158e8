// What every program sets up on the desktop: the placement of its top-level windows and the
// message of a web link that finds no browser.
#include "core/ui/DesktopSetup.h"

#include "core/tests/ui/CoreWinTestApp.h"
#include "core/ui/AttestForm.h"
#include "core/ui/QVInfo.h"
#include "platform/sys/Process.h"

#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

using namespace qv;
using qv::corewintest::pumpUntil;

TEST(DesktopSetup, WindowsOpenInsideTheWorkArea)
{
    corewintest::ensureApp();
    InstallWindowPlacement();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const auto inside = [&](const QWidget& w) {
        return work.contains(w.frameGeometry()) && work.contains(w.geometry());
    };
    {
        // Placed by its own settings below the bottom edge: it comes up inside.
        QWidget w;
        w.setGeometry(work.left() + 20, work.bottom() - 100, 300, 200);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_TRUE(inside(w)) << w.geometry().y();
        EXPECT_EQ(w.size(), QSize(300, 200));
        // Moved off the screen by hand and shown again: inside again.
        w.hide();
        w.move(work.right() - 50, work.top() + 10);
        w.show();
        EXPECT_TRUE(inside(w));
    }
    {
        // Its own place in its show handler (a saved place) is fitted too.
        struct Saved : QWidget {
            void showEvent(QShowEvent* e) override
            {
                QWidget::showEvent(e);
                setGeometry(-40, 10000, 400, 300);
            }
        } w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_TRUE(inside(w));
    }
    {
        // Larger than the work area: it is made to fit.
        QWidget w;
        w.setGeometry(0, 0, work.width() + 200, work.height() + 200);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_TRUE(inside(w));
    }
    {
        // Nothing placed it: centred.
        QWidget w;
        w.resize(200, 100);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_LE((w.frameGeometry().center() - work.center()).manhattanLength(), 20);
    }
}

TEST(DesktopSetup, ALinkWithoutABrowserSaysSo)
{
    corewintest::ensureApp();
    const UrlOpenFailureHandler before = SetUrlOpenFailureHandler({});
    InstallBrowserFailureMessage();
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER");
    qputenv("PATH", QFile::encodeName(empty.path()));
    qunsetenv("BROWSER");
    EXPECT_FALSE(OpenUrl(QUrl(QStringLiteral("https://example.com/qvhelp/index.html"))));
    qputenv("PATH", path);
    if (!browser.isEmpty())
        qputenv("BROWSER", browser);
    ASSERT_TRUE(pumpUntil([] { return CurrentInfoForm && CurrentInfoForm->isVisible(); }, 5000));
    QPointer<TInfoForm> f = CurrentInfoForm;
    EXPECT_EQ(f->Title(), QStringLiteral("ブラウザ起動エラー"));
    EXPECT_EQ(f->Label1()->text(), QStringLiteral("ブラウザを起動できませんでした."));
    f->done(mrCancel);
    pumpUntil([&] { return f.isNull() || !f->isVisible(); }, 2000);
    SetUrlOpenFailureHandler(before);
}

// Two monitors, the main window's place on the right one: the login dialog and a window nothing
// placed open there, and a window standing where no monitor is any more comes back onto it.
TEST(DesktopSetup, WindowsOpenOnTheMainWindowsMonitor)
{
    const QRect left(0, 0, 1366, 768), right(1366, 0, 1920, 1080);
    testsupport::UseOffscreenScreens({left, right});
    corewintest::ensureApp();
    InstallWindowPlacement();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    SetHomePlace(QRect(right.left() + 200, 100, 975, 670));
    {
        TAttestForm login;
        login.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
        EXPECT_TRUE(right.contains(login.frameGeometry())) << login.x() << "," << login.y();
    }
    QWidget main;
    main.setGeometry(right.left() + 200, 100, 975, 670);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    SetHomeWindow(&main);
    SetHomePlace(QRect());
    struct Case {
        const char* name;
        std::optional<QRect> placed; // none: nothing placed it
    };
    const Case cases[] = {
        {"unplaced", std::nullopt},
        {"beyond the right edge", QRect(right.right() + 400, 200, 786, 530)},
        {"mostly off the left monitor", QRect(-708, 200, 786, 530)},
    };
    for (const Case& c : cases) {
        QWidget w;
        if (c.placed)
            w.setGeometry(*c.placed);
        else
            w.resize(786, 530);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w)) << c.name;
        EXPECT_TRUE(right.contains(w.frameGeometry())) << c.name << ": " << w.x() << "," << w.y();
        EXPECT_EQ(w.size(), QSize(786, 530)) << c.name;
    }
    // A box without an owner (a message, a question) opens on the main window's monitor too.
    ShowInfoMessage(QStringLiteral("確認"), QStringLiteral("一行目"), QString(), QString(), 1, false);
    ASSERT_TRUE(CurrentInfoForm);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(CurrentInfoForm.data()));
    EXPECT_TRUE(right.contains(CurrentInfoForm->frameGeometry()))
        << CurrentInfoForm->x() << "," << CurrentInfoForm->y();
    CurrentInfoForm->close();
    pumpUntil([] { return CurrentInfoForm.isNull(); }, 2000);
    SetHomeWindow(nullptr);
}

// A companion the main program started from its window on the right monitor: the main program
// hands its window's place in the environment. Its main window, at a default place counted from
// the primary screen's corner, and a window nothing placed open on the right monitor; once its
// own main window is home, a later window follows it, and a window the user moved is left there.
TEST(DesktopSetup, AProgramStartedFromTheMainWindowOpensOnItsMonitor)
{
    const QRect left(0, 0, 1366, 768), right(1366, 0, 1920, 1080);
    testsupport::UseOffscreenScreens({left, right});
    corewintest::ensureApp();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    qputenv("QV_HOME_PLACE", "1566 100 975 670");
    SetUpDesktop();
    EXPECT_FALSE(qEnvironmentVariableIsSet("QV_HOME_PLACE")) << "the programs it starts do not inherit it";

    QWidget main;
    main.setGeometry(283, 84, 800, 600); // centred on the primary screen by its own settings
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_TRUE(right.contains(main.frameGeometry())) << main.x() << "," << main.y();
    EXPECT_EQ(main.geometry(), QRect(right.topLeft() + QPoint(283, 84), QSize(800, 600)))
        << "the same place from the monitor's corner";
    {
        QWidget notice;
        notice.resize(400, 300);
        notice.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&notice));
        EXPECT_TRUE(right.contains(notice.frameGeometry())) << notice.x() << "," << notice.y();
    }
    // The user takes the main window to the left monitor; a window shown later follows it there.
    SetHomeWindow(&main);
    main.move(100, 80);
    {
        QWidget later;
        later.setGeometry(right.left() + 1500, 20, 285, 600);
        later.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&later));
        EXPECT_TRUE(left.contains(later.frameGeometry())) << later.x() << "," << later.y();
        // Moved by hand onto the right monitor and shown again: it stays where the user put it.
        later.hide();
        later.move(right.left() + 300, 200);
        later.show();
        EXPECT_EQ(later.pos(), QPoint(right.left() + 300, 200));
    }
    SetHomeWindow(nullptr);
}

// Under a window manager (ctest runs this case through scripts/with-window-manager.sh), which
// frames a window only after it is shown and may take the asked place for the frame's: windows as
// tall as the work area allows, centred or put at its bottom edge, still end inside it, frame and
// all, at the size asked.
TEST(DesktopSetupUnderWindowManager, FramedWindowsEndInsideTheWorkArea)
{
    if (!qEnvironmentVariableIsSet("QV_UNDER_WINDOW_MANAGER"))
        GTEST_SKIP() << "needs a window manager: ctest runs it as desktop_placement_under_window_manager";
    corewintest::ensureApp();
    InstallWindowPlacement();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QSize size;
        std::optional<QPoint> place; // none: nothing placed it
    };
    const Case cases[] = {
        {"tall, centred", QSize(700, work.height() - 40), std::nullopt},
        {"tall, at the top", QSize(700, work.height() - 40), work.topLeft()},
        {"saved at the bottom edge", QSize(500, 300), QPoint(100, work.bottom() - 300)},
        {"saved at the bottom right", QSize(500, 300), QPoint(work.right() - 500, work.bottom() - 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget w;
        w.setWindowTitle(QString::fromUtf8(c.name));
        if (c.place)
            w.setGeometry(QRect(*c.place, c.size));
        else
            w.resize(c.size);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // The frame as the window system has it (the widget's copy follows only its next move).
        const auto frame = [&] { return w.windowHandle()->frameGeometry(); };
        const auto framedInside = [&] { return !w.windowHandle()->frameMargins().isNull() && work.contains(frame()); };
        ASSERT_TRUE(pumpUntil([&] { return !WindowSettling(&w); }, 10000));
        EXPECT_TRUE(framedInside()) << "frame " << frame().x() << "," << frame().y() << " " << frame().width() << "x"
                                    << frame().height() << " in work area " << work.width() << "x" << work.height();
        EXPECT_EQ(w.size(), c.size);
    }
}

// Under a window manager on two monitors (ctest runs this case through scripts/with-window-manager.sh
// --monitors): a program started from a window on the second monitor, whose windows place
// themselves from the primary's corner before they show. Carried onto the second monitor as they
// show, they stay there once framed, although the window manager's first reports of a window it is
// still framing may put it at the desktop's corner (a window fitted to such a report went there).
TEST(DesktopSetupOnTwoMonitorsUnderWindowManager, CarriedWindowsStayOnTheStartersMonitor)
{
    if (!qEnvironmentVariableIsSet("QV_UNDER_WINDOW_MANAGER"))
        GTEST_SKIP() << "needs a window manager on two monitors: ctest runs it as "
                        "desktop_placement_on_two_monitors_under_window_manager";
    qputenv("QV_HOME_PLACE", "1800 100 975 670");
    corewintest::ensureApp();
    SetUpDesktop();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    const QRect work = QGuiApplication::screens()[1]->availableGeometry();
    ASSERT_EQ(HomeScreen(), QGuiApplication::screens()[1]);
    // The reports come in a race with the window manager: several windows, each a chance.
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        QWidget w;
        w.setWindowTitle(QStringLiteral("carried %1").arg(k));
        w.setGeometry(313 + 10 * k, 100, 975, 800); // centred on the primary by its own settings
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_TRUE(pumpUntil([&] { return !WindowSettling(&w); }, 10000));
        const auto frame = [&] { return w.windowHandle()->frameGeometry(); };
        pumpUntil([&] { return work.contains(frame()); }, 5000);
        EXPECT_TRUE(work.contains(frame())) << frame().x() << "," << frame().y();
    }
}
