/*
 * Checks the single-instance guard, the work area and the key filters of edit boxes. For the guard
 * this program starts itself again as a child that runs only the disabled SecondCopy test and
 * reports the guard's decision as its exit code. Parent and child must share one bus directory,
 * passed in QV_BUS_DIR, to find each other.
 */
#include "core/ui/EditKeyFilters.h"
#include "core/ui/WindowHelpers.h"
#include "core/tests/ui/CoreWinTestApp.h"

#include "platform/forms/Forms.h"
#include "platform/ipc/Bus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qv;

namespace {

using corewintest::ensureApp;

// This test program started again as a second copy of the program.
std::unique_ptr<QProcess> startSecondCopy(const QString& busDir)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QV_BUS_DIR", busDir);
    env.insert("QV_SECOND_COPY", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The link is resolved here, in the parent, to the path of this test program; the flag is
    // needed because the child's test is disabled by name.
    p->start(QFile::symLinkTarget("/proc/self/exe"),
             {"--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_SecondCopy.Start"});
    return p;
}

// Messages are processed while waiting because the child's request to come forward has to be
// handled in this process. A crashed child gives -1, which matches neither expected code.
int waitForExit(QProcess& p)
{
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 15000)
        WaitWithMessages(10);
    WaitWithMessages(50);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Both differ from 0 and 1, the usual results of a gtest run, so a skipped or failed child is not
// taken for an answer.
constexpr int kOnlyCopy = 10;
constexpr int kSecondCopy = 20;

} // namespace

// Run only as the second process: the start-up guard decides and the program ends.
TEST(DISABLED_SecondCopy, Start)
{
    if (qgetenv("QV_SECOND_COPY").isEmpty())
        GTEST_SKIP();
    ensureApp();
    std::unique_ptr<SingleInstance> holder;
    // Ends the process at once, so the exit code is the guard's answer and not the test result.
    std::_Exit(CheckSingleInstance(holder) == TInstanceCheck::OnlyCopy ? kOnlyCopy : kSecondCopy);
}

TEST(SingleInstanceGuard, SecondStartBringsTheFirstForwardAndEnds)
{
    ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("QV_BUS_DIR", dir.path().toLocal8Bit());

    std::unique_ptr<SingleInstance> holder;
    ASSERT_EQ(CheckSingleInstance(holder), TInstanceCheck::OnlyCopy);

    // Still starting: the lock is held but no window has its caption yet.
    {
        auto second = startSecondCopy(dir.path());
        EXPECT_EQ(waitForExit(*second), kSecondCopy);
    }

    QWidget other;
    other.setWindowTitle(QStringLiteral("Quorvel[Version 4.75] - chart"));
    BusEndpoint otherEp(&other, QStringLiteral("TRirarForm"));
    int otherActivated = 0;
    otherEp.OnActivate = [&] { ++otherActivated; };
    ASSERT_TRUE(otherEp.Register());

    QWidget main;
    main.setWindowTitle(QLatin1String(kMainWindowCaption));
    // Minimized, so that being brought forward shows in the window state.
    main.showMinimized();
    BusEndpoint ep(&main, QStringLiteral("TQVMainFrame"));
    int activated = 0;
    ep.OnActivate = [&] { ++activated; };
    ASSERT_TRUE(ep.Register());

    auto second = startSecondCopy(dir.path());
    EXPECT_EQ(waitForExit(*second), kSecondCopy);
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(otherActivated, 0); // the caption must match exactly
    EXPECT_FALSE(main.windowState() & Qt::WindowMinimized);

    // Once the first copy has ended, a new start is the only copy.
    holder.reset();
    // The main window and its endpoint still exist, so it is the released lock that decides.
    auto third = startSecondCopy(dir.path());
    EXPECT_EQ(waitForExit(*third), kOnlyCopy);
    qunsetenv("QV_BUS_DIR");
}

TEST(WorkAreaOfTheScreen, AvailableGeometry)
{
    ensureApp();
    const QRect r = QGuiApplication::primaryScreen()->availableGeometry();
    const WorkArea a = GetWorkArea();
    EXPECT_EQ(a, (WorkArea{r.x(), r.y(), r.width(), r.height()}));
    EXPECT_GT(a.width, 0);
}

TEST(EditKeyFilters, LengthWithoutTheSelection)
{
    ensureApp();
    QLineEdit edit;
    edit.setText(QStringLiteral("72031"));
    EXPECT_EQ(FilterCodeKey(&edit, u'5', 5, false), 0); // a sixth character
    edit.setSelection(0, 2);
    // Two of five characters are selected and would be replaced: 5 - 2 + 1 = 4 fits, and the
    // letter comes back in upper case.
    EXPECT_EQ(FilterCodeKey(&edit, u'a', 5, false), u'A');
    edit.selectAll();
    EXPECT_EQ(FilterCodeKey(&edit, u'*', 5, true), u'*');
    edit.setText(QStringLiteral("日本")); // 4 bytes in the box
    // Each character counts as 2 bytes, so x would make 5: refused at limit 4, accepted at 5.
    EXPECT_EQ(LimitEditLength(&edit, u'x', 4), 0);
    EXPECT_EQ(LimitEditLength(&edit, u'x', 5), u'x');
    std::bitset<256> digits;
    digits.set('1');
    EXPECT_EQ(FilterEditKey(&edit, u'1', 5, digits), u'1');
    // The length would fit, but only '1' is in the set.
    EXPECT_EQ(FilterEditKey(&edit, u'2', 5, digits), 0);
}
