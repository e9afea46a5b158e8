// Two monitors, the main window on the right one: the real XKViewer started from the toolbar opens
// there too, although its own default place counts from the primary (left) screen's corner.
#include "mainwin/tests/ui/MainShellTestEnv.h"

#include "core/settings/RegInfo.h"
#include "core/ui/DesktopSetup.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/ipc/Bus.h"
#include "platform/settings/Registry.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace qv {
namespace {

using namespace mainshelltest;

TEST(CompanionPlacement, XKViewerFromTheToolbarOpensOnTheMainWindowsMonitor)
{
    const QRect left(0, 0, 1366, 768), right(1366, 0, 1920, 1080);
    testsupport::UseOffscreenScreens({left, right});
    quietFrameSettings();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    InstallWindowPlacement();
    const QString bin = QCoreApplication::applicationDirPath();
    ASSERT_TRUE(QFileInfo(bin + QStringLiteral("/xkviewer")).isExecutable());
    // The viewer's files in the test's data folder, its servers nowhere it could reach.
    Registry& reg = Registry::currentUser();
    reg.writeString(kMainKey, QStringLiteral("INSTALLDATADIR"), home().path() + QStringLiteral("/data"));
    reg.writeString(kMainKey, QStringLiteral("XK_Address0"), QStringLiteral("127.0.0.1"));
    // The main program's folder holds the real viewer.
    const QString programFolder = home().path() + QStringLiteral("/program");
    QDir().mkpath(programFolder);
    ASSERT_TRUE(QFile::link(bin + QStringLiteral("/xkviewer"), programFolder + QStringLiteral("/xkviewer")));

    ReceptNo = QStringLiteral("100001");
    RegInfo.MainFormLeft = right.left() + 200;
    RegInfo.MainFormTop = 100;
    RegInfo.MainFormWidth = 975;
    RegInfo.MainFormHeight = 670;
    TQVMainFrame f(programFolder);
    f.OnReport = [](const QString&, const QString&, const QString&, int) {};
    f.SetClosing(false);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ASSERT_TRUE(right.contains(f.geometry()));
    ASSERT_TRUE(f.QVViewerButton->isVisible());
    QTest::mouseClick(f.QVViewerButton, Qt::LeftButton, {}, f.QVViewerButton->rect().center());

    QList<BusWindow> viewer;
    std::optional<QRect> place;
    const bool up = pumpUntil(
        [&] {
            viewer = FindWindows(QStringLiteral("TForm1"));
            place = viewer.isEmpty() ? std::nullopt : WindowPlaceOf(viewer[0], 300);
            return place.has_value();
        },
        30000);
    if (!viewer.isEmpty() && viewer[0].pid > 0)
        ::kill(pid_t(viewer[0].pid), SIGTERM); // started by the case (through the toolbar)
    ASSERT_TRUE(up) << "the viewer shows its window";
    EXPECT_TRUE(right.contains(*place)) << place->x() << "," << place->y() << " " << place->width() << "x"
                                        << place->height();
    f.SetClosing(true);
    f.hide();
}

} // namespace
} // namespace qv
