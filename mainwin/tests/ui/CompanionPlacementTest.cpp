// Two monitors, the main window on the right one: the real XKViewer started from the toolbar opens
// there too, although its own default place counts from the primary (left) screen's corner. Under a
// real window manager on two monitors, every companion's first window and first box, started from
// the main window's button or alone, as a user sees them once they are settled.
#include "mainwin/tests/ui/MainShellTestEnv.h"

#include "core/settings/RegInfo.h"
#include "core/ui/DesktopSetup.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/forms/Placement.h"
#include "platform/ipc/Bus.h"
#include "platform/settings/Registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

#include <unistd.h>

namespace qv {
namespace {

using namespace mainshelltest;

// The companions' files in the test's data folder, their servers nowhere they could reach; the main
// program's folder, which holds the real companions named.
QString companionsFolder(std::initializer_list<const char*> programs)
{
    Registry& reg = Registry::currentUser();
    reg.writeString(kMainKey, QStringLiteral("INSTALLDATADIR"), home().path() + QStringLiteral("/data"));
    for (const char* server : {"XK_Address0", "SL_Address"})
        reg.writeString(kMainKey, QLatin1String(server), QStringLiteral("127.0.0.1"));
    const QString bin = QCoreApplication::applicationDirPath();
    const QString folder = home().path() + QStringLiteral("/program");
    QDir().mkpath(folder);
    for (const char* program : programs) {
        const QString name = u'/' + QLatin1String(program);
        EXPECT_TRUE(QFileInfo(bin + name).isExecutable()) << program;
        QFile::link(bin + name, folder + name);
    }
    return folder;
}

// The main window of a session, shown at its kept place on the monitor.
std::unique_ptr<TQVMainFrame> mainWindowOn(const QRect& monitor, const QString& programFolder)
{
    ReceptNo = QStringLiteral("100001");
    RegInfo.MainFormLeft = monitor.left() + 200;
    RegInfo.MainFormTop = 100;
    RegInfo.MainFormWidth = 975;
    RegInfo.MainFormHeight = 670;
    auto f = std::make_unique<TQVMainFrame>(programFolder);
    f->OnReport = [](const QString&, const QString&, const QString&, int) {};
    f->SetClosing(false);
    f->show();
    return f;
}

TEST(CompanionPlacement, XKViewerFromTheToolbarOpensOnTheMainWindowsMonitor)
{
    const QRect left(0, 0, 1366, 768), right(1366, 0, 1920, 1080);
    testsupport::UseOffscreenScreens({left, right});
    quietFrameSettings();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    InstallWindowPlacement();
    const std::unique_ptr<TQVMainFrame> mainWindow = mainWindowOn(right, companionsFolder({"xkviewer"}));
    TQVMainFrame& f = *mainWindow;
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

// A window's frame as the X server has it (what the user sees): the window's place on the root
// window with the frame the window manager reports around it; none while it is not mapped.
std::optional<QRect> frameOnScreen(const QString& windowId)
{
    const auto run = [](const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(10000) && p.exitCode() == 0 ? QString::fromLocal8Bit(p.readAllStandardOutput())
                                                             : QString();
    };
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId});
    if (!info.contains(QStringLiteral("IsViewable")))
        return std::nullopt;
    const auto value = [&](const char* label) {
        const QRegularExpressionMatch m =
            QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)")).match(info);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    QRect r(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
    const QString extents =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), windowId, QStringLiteral("_NET_FRAME_EXTENTS")});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(extents);
    if (m.hasMatch())
        r = r.marginsAdded(
            QMargins(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4).toInt()));
    return r;
}

QString describe(const std::optional<QRect>& r)
{
    return r ? QStringLiteral("%1,%2 %3x%4").arg(r->x()).arg(r->y()).arg(r->width()).arg(r->height())
             : QStringLiteral("not shown");
}

// Wholly on the monitor, and centred in its work area as a program centres a window (its own
// rectangle or its frame's: within the frame's thickness).
bool centredOn(const std::optional<QRect>& frame, const QRect& work)
{
    constexpr int kFrameThickness = 32;
    return frame && work.contains(*frame) && (frame->center() - work.center()).manhattanLength() <= kFrameThickness;
}

// Lies wholly on the monitor, over its owner's frame.
bool overOwner(const std::optional<QRect>& box, const QRect& owner, const QRect& monitor)
{
    return box && monitor.contains(*box) && owner.intersects(*box);
}

class CompanionPlacementUnderWindowManager : public ::testing::Test {
protected:
    // The two monitors ctest makes (scripts/with-window-manager.sh --monitors), the first primary and
    // smaller: a place worked out on it is not the second one's middle.
    const QRect left{0, 0, 1600, 1000}, right{1600, 0, 1920, 1200};

    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("QV_UNDER_WINDOW_MANAGER"))
            GTEST_SKIP() << "needs a window manager on two monitors: ctest runs it as "
                            "companion_placement_under_window_manager";
        quietFrameSettings();
        InstallWindowPlacement();
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), left);
        ASSERT_EQ(QGuiApplication::screens()[1]->geometry(), right);
        Registry& reg = Registry::currentUser();
        programFolder = companionsFolder({"qvsmlton", "xkviewer", "qvscreen", "qvadviser", "qvreader"});
        // QVScreen as after its first start: its notices of a new version's data come before its window.
        const QString screening = QStringLiteral("SOFTWARE\\DWL\\QVSCREENING");
        reg.writeDword(screening, QStringLiteral("boot239"), 1);
        reg.writeDword(screening, QStringLiteral("DataUpDateNo"), 2);
        // Each companion takes the probe that notes its settled windows (the environment is inherited).
        report = home().path() + QStringLiteral("/placeprobe.txt");
        qputenv("QT_PLUGIN_PATH", QV_TEST_PLUGIN_DIR);
        qputenv("QT_QPA_GENERIC_PLUGINS", "qvplaceprobe");
        qputenv("QV_PLACE_PROBE_REPORT", report.toLocal8Bit());
    }
    void TearDown() override
    {
        for (const char* name :
             {"QT_PLUGIN_PATH", "QT_QPA_GENERIC_PLUGINS", "QV_PLACE_PROBE_REPORT", "QV_PLACE_PROBE_OPEN"})
            qunsetenv(name);
    }

    // The X window of the first settled window of that class the probe noted (empty: none in time).
    QString settledWindow(const char* className)
    {
        QString id;
        pumpUntil(
            [&] {
                QFile f(report);
                if (!f.open(QIODevice::ReadOnly))
                    return false;
                for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts))
                    if (line.section(u' ', 0, 0) == QLatin1String(className))
                        id = line.section(u' ', 1, 1);
                return !id.isEmpty();
            },
            60000);
        return id;
    }

    // Its frame once the window manager shows it where it holds (the probe noted it settled).
    std::optional<QRect> frameWhen(const QString& id, const std::function<bool(const std::optional<QRect>&)>& good)
    {
        std::optional<QRect> frame;
        pumpUntil(
            [&] {
                frame = frameOnScreen(id);
                return good(frame);
            },
            10000);
        return frame;
    }

    QString programFolder, report;
};

struct PlacedCompanion {
    const char* program;
    QPushButton* TQVMainFrame::*button;
    const char* windowClass;
    // Started alone, its login comes before its window.
    bool loginFirst;
    // Its first box, and the control the probe clicks for it (none: it opens by itself); no box:
    // none looked at.
    const char* boxClass = nullptr;
    const char* boxControl = nullptr;
};

const PlacedCompanion kPlacedCompanions[] = {
    {"qvsmlton", &TQVMainFrame::QVSimulationButton, "qv::sim::TQVMainFrame", true},
    {"xkviewer", &TQVMainFrame::QVViewerButton, "qv::viewer::TForm1", true},
    {"qvscreen", &TQVMainFrame::QVScreenButton, "qv::scr::TMainFrame", false, "qv::scr::TIntroForm"},
    {"qvadviser", &TQVMainFrame::QVAdviserButton, "qv::adv::TMainForm", true},
    {"qvreader", &TQVMainFrame::QVNewsButton, "qv::reader::TQVNMainForm", false, "qv::reader::TInfoForm",
     "CustomLabel"},
};

// The main window on the second monitor, each companion started by a click on its button: its first
// window opens centred on that monitor, and its first box over it.
TEST_F(CompanionPlacementUnderWindowManager, StartedFromTheMainWindowOnTheSecondMonitor)
{
    const QRect work = QGuiApplication::screens()[1]->availableGeometry();
    const std::unique_ptr<TQVMainFrame> mainWindow = mainWindowOn(right, programFolder);
    TQVMainFrame& f = *mainWindow;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ASSERT_TRUE(pumpUntil([&] { return !WindowSettling(&f); }, 10000));
    ASSERT_TRUE(right.contains(OuterRect(&f)));
    const auto othersRun = [] {
        const QList<BusWindow> all = FindWindows(QString());
        return std::any_of(all.begin(), all.end(), [](const BusWindow& b) { return b.pid != ::getpid(); });
    };
    for (const PlacedCompanion& c : kPlacedCompanions) {
        SCOPED_TRACE(c.program);
        QFile::remove(report);
        if (c.boxControl)
            qputenv("QV_PLACE_PROBE_OPEN", c.boxControl);
        else
            qunsetenv("QV_PLACE_PROBE_OPEN");
        QPushButton* button = f.*c.button;
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());

        const QString id = settledWindow(c.windowClass);
        const std::optional<QRect> frame =
            id.isEmpty() ? std::nullopt
                         : frameWhen(id, [&](const std::optional<QRect>& r) { return centredOn(r, work); });
        EXPECT_TRUE(centredOn(frame, work)) << "first window " << describe(frame).toStdString();
        if (c.boxClass && frame) {
            const QString box = settledWindow(c.boxClass);
            const std::optional<QRect> at =
                box.isEmpty()
                    ? std::nullopt
                    : frameWhen(box, [&](const std::optional<QRect>& r) { return overOwner(r, *frame, right); });
            EXPECT_TRUE(overOwner(at, *frame, right)) << "first box " << describe(at).toStdString();
        }
        for (const BusWindow& b : FindWindows(QString()))
            if (b.pid != ::getpid())
                ::kill(pid_t(b.pid), SIGTERM); // started by the case (through the button)
        ASSERT_TRUE(pumpUntil([&] { return !othersRun(); }, 30000));
    }
    f.SetClosing(true);
    f.hide();
}

// Started alone (no window to start from), its first window, or its login, opens centred on the
// primary monitor.
TEST_F(CompanionPlacementUnderWindowManager, StartedAloneOnThePrimaryMonitor)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    for (const PlacedCompanion& c : kPlacedCompanions) {
        SCOPED_TRACE(c.program);
        QFile::remove(report);
        QProcess p;
        p.start(programFolder + u'/' + QLatin1String(c.program), {});
        ASSERT_TRUE(p.waitForStarted());
        const QString id = settledWindow(c.loginFirst ? "qv::TAttestForm" : c.windowClass);
        const std::optional<QRect> frame =
            id.isEmpty() ? std::nullopt
                         : frameWhen(id, [&](const std::optional<QRect>& r) { return centredOn(r, work); });
        EXPECT_TRUE(centredOn(frame, work)) << "first window " << describe(frame).toStdString();
        p.terminate();
        ASSERT_TRUE(pumpUntil([&] { return p.state() == QProcess::NotRunning; }, 30000));
    }
}

} // namespace
} // namespace qv
