// What every program sets up on the desktop: the placement of its top-level windows and the
// message of a web link that finds no browser.
#include "core/ui/DesktopSetup.h"

#include "core/tests/ui/CoreWinTestApp.h"
#include "core/ui/QVInfo.h"
#include "platform/sys/Process.h"

#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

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
