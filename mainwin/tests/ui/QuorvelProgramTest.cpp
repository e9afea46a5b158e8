// The program quorvel: the login dialog without a reception number, and as a real process
// against the local test server: the start chain with a handed-over reception number, a second
// start that only raises the first, and the close with the logout notice and saved settings.
#include "mainwin/tests/ui/MainShellTestEnv.h"

#include "core/ui/AttestForm.h"
#include "core/ui/DesktopSetup.h"
#include "core/ui/HandOff.h"
#include "core/ui/WindowHelpers.h"
#include "mainwin/ui/QVMainFrame.h"
#include "mainwin/ui/QuorvelStart.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/threads/ReceiveThread.h"
#include "platform/sys/PrivateMemory.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/PeerAccess.h"
#include "platform/testsupport/WritePointKill.h"
#include "testserver/harness/ProgramRun.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>
#include <iostream>

namespace qv {
namespace {

using namespace mainshelltest;

// RunQuorvel blocks while the modal login is open, so the test cannot act after calling it. The
// created hook plants a timer that works on the dialog from inside, the hooks and the timer only
// set flags, and the flags are checked once the cancel click has let RunQuorvel return.
TEST(QuorvelStart, WithoutArgumentsTheLoginDialogComesFirstAndCancelEndsTheProgram)
{
    ensureApp();
    test::TestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    pointClientAt(server);
    QTemporaryDir folder;
    bool dialogSeen = false, mainShown = false, frameCreated = false, activated = false, screensMade = false;
    // engineBeforeLogin starts on its failing value, as does dialogUpFirst: if the hook or the
    // timer never runs, the checks at the end fail instead of passing unnoticed.
    bool engineBeforeLogin = true, dialogUpFirst = false;
    TQuorvelStartHooks hooks;
    hooks.programFolder = folder.path();
    hooks.screens = [&](TQVMainFrame&) { screensMade = true; };
    hooks.created = [&](TQVMainFrame& f) {
        frameCreated = true;
        // The main window is made once the login dialog is on the screen, not before it.
        auto* up = qobject_cast<TAttestForm*>(QApplication::activeModalWidget());
        dialogUpFirst = up && up->isVisible();
        // OnFirstShow notes a show at whatever moment it comes; the isVisible check in the timer
        // looks only at the moment of its tick.
        f.OnFirstShow = [&] { mainShown = true; };
        auto* poll = new QTimer(qApp);
        // poll is captured by copy because the local pointer is gone when the hook returns, while
        // f refers to the frame itself. The timer is also the connection's context, so the
        // connection ends with it.
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            if (auto* d = qobject_cast<TAttestForm*>(QApplication::activeModalWidget())) {
                // The work is spread over two ticks. The first raises the dialog through the bus
                // and returns, so the event loop can handle what that set off; the second looks
                // whether the main window came up and then cancels.
                if (!dialogSeen) {
                    // A second start now raises the dialog, never the main window behind it.
                    dialogSeen = true;
                    engineBeforeLogin = f.MainChart.made();
                    // The class name is left empty, so the search goes by the caption alone, and
                    // exactly one hit is required before it is raised.
                    const QList<BusWindow> apps = FindWindows(QString(), QLatin1String(kMainWindowCaption));
                    activated = apps.size() == 1 && BringWindowToFront(apps[0], true);
                    return;
                }
                mainShown = mainShown || f.isVisible();
                // The lambda runs inside this timer's own signal, so the timer may only be deleted
                // later, once control is back in an event loop; a direct delete would destroy the
                // lambda while it runs.
                poll->deleteLater();
                testsupport::ClickEventsOnly(d->ToolBtn2);
            }
        });
        poll->start(20);
    };
    EXPECT_EQ(RunQuorvel({}, hooks), 0);
    EXPECT_TRUE(frameCreated);
    EXPECT_TRUE(dialogUpFirst) << "the login dialog shows before the main window is made";
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(activated) << "the running copy is found by its application title";
    EXPECT_FALSE(mainShown) << "a cancelled login never shows the main window";
    EXPECT_FALSE(screensMade) << "nor makes its screens";
    EXPECT_FALSE(engineBeforeLogin) << "the main chart's engine waits for its first use";
    // Stands before the end of the scope, so that receive threads get their time to finish while
    // the local server still exists.
    ReceiveThread::WaitForAll(10000);
}

// A login typed into the dialog: the screens are made after it, before the main window shows.
TEST(QuorvelStart, TheScreensAreMadeAfterTheLoginBeforeTheMainWindowShows)
{
    ensureApp();
    test::TestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    pointClientAt(server);
    // RegInfo is shared by the whole test process; a user ID left by an earlier test must not
    // reach this login.
    RegInfo.UserId.clear();
    QTemporaryDir folder;
    TQVMainFrame* frame = nullptr;
    // screensAtDialog and shownBeforeScreens start on their failing value, so each must be set to
    // false by a hook or timer that really ran.
    bool dialogSeen = false, screensAtDialog = true, shownBeforeScreens = true, screensMade = false;
    TQuorvelStartHooks hooks;
    hooks.programFolder = folder.path();
    // Nothing in this test closes the main window, so the program's own loop is switched off to
    // let RunQuorvel return after the start.
    hooks.runLoop = false;
    bool privateAfterLogin = false;
    hooks.screens = [&](TQVMainFrame& f) {
        screensMade = true;
        // Both values are taken inside the hook, because after RunQuorvel has returned they would
        // no longer tell what held when the screens were made.
        shownBeforeScreens = f.isVisible();
        privateAfterLogin = MemoryPrivate();
    };
    hooks.created = [&](TQVMainFrame& f) {
        frame = &f;
        auto* poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            auto* d = qobject_cast<TAttestForm*>(QApplication::activeModalWidget());
            // dialogSeen also bars a further tick from typing the login a second time before the
            // deferred delete has taken the timer away.
            if (!d || dialogSeen)
                return;
            dialogSeen = true;
            // Copies the flag as it stands before anything is typed; the screens hook sets
            // screensMade to true later, which must not count here.
            screensAtDialog = screensMade;
            poll->deleteLater();
            // Typed keys are added to whatever a field already holds, so each field is clicked for
            // the focus and emptied first; on an empty field this changes nothing.
            for (QLineEdit* e : {d->Edit1, d->Edit2}) {
                QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(4, e->height() / 2));
                e->selectAll();
                QTest::keyClick(e, Qt::Key_Delete);
            }
            QTest::keyClicks(d->Edit1, server.demoUserId());
            QTest::keyClicks(d->Edit2, server.demoPassword());
            QTest::mouseClick(d->ToolBtn1, Qt::LeftButton, {}, d->ToolBtn1->rect().center());
        });
        poll->start(20);
    };
    EXPECT_EQ(RunQuorvel({}, hooks), 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(dialogSeen);
    EXPECT_FALSE(screensAtDialog) << "no screen is made before the login";
    EXPECT_TRUE(screensMade);
    EXPECT_FALSE(shownBeforeScreens) << "the main window shows with its screens";
    EXPECT_TRUE(privateAfterLogin) << "the typed login stays out of a core dump";
    ReceiveThread::WaitForAll(10000);
}

// Two monitors, the primary on the right, and the first start (no place kept): the login opens on
// the monitor where the main window then shows.
TEST(QuorvelStartOnTwoMonitors, TheFirstLoginOpensOnTheMonitorOfTheWindow)
{
    // Must come before ensureApp, since the application takes its screens from the platform when
    // it is created.
    testsupport::UseOffscreenScreens(testsupport::TwoMonitorsPrimaryOnTheRight());
    ensureApp();
    // With any other number of screens the comparison below would prove nothing, so the test stops
    // here.
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    InstallWindowPlacement(); // as the program
    test::TestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    pointClientAt(server);
    RegInfo.UserId.clear();
    QTemporaryDir folder;
    QRect loginFrame, windowFrame;
    TQuorvelStartHooks hooks;
    hooks.programFolder = folder.path();
    hooks.runLoop = false;
    hooks.created = [&](TQVMainFrame&) {
        auto* poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            auto* d = qobject_cast<TAttestForm*>(QApplication::activeModalWidget());
            // The dialog's place on the screen counts only once it is shown, so ticks before that
            // are passed over.
            if (!d || !d->isVisible())
                return;
            poll->deleteLater();
            // Read before the login is typed, as the dialog closes when the login succeeds.
            loginFrame = d->frameGeometry();
            QTest::keyClicks(d->Edit1, server.demoUserId());
            QTest::keyClicks(d->Edit2, server.demoPassword());
            QTest::mouseClick(d->ToolBtn1, Qt::LeftButton, {}, d->ToolBtn1->rect().center());
        });
        poll->start(20);
    };
    hooks.shown = [&](TQVMainFrame& f) { windowFrame = f.frameGeometry(); };
    EXPECT_EQ(RunQuorvel({}, hooks), 0);
    EXPECT_EQ(testsupport::OffWindowScreen(QStringLiteral("login"), loginFrame, windowFrame).join(u'\n').toStdString(),
              "");
    ReceiveThread::WaitForAll(10000);
}

// A bus folder that is not the user's own private folder is no sign of another running copy: the
// program says which folder it cannot use and ends with an error, before reading any setting.
TEST(QuorvelStart, AnUnusableBusFolderEndsWithAnErrorNamingIt)
{
    // applicationDirPath needs an existing application object, so this comes first.
    ensureApp();
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    // One settings folder serves all cases: a registry.reg written by one of them would be found
    // by the check at the end of its round.
    QTemporaryDir dir, settings;
    // A proper folder open to its owner only. The link case points at it, so the link itself is
    // the one thing wrong there.
    const QString priv = dir.path() + QStringLiteral("/private");
    ASSERT_TRUE(QDir().mkdir(priv));
    QFile::setPermissions(priv, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // make builds the folder at the given path and returns false where it cannot. The modes are
    // set with chmod after mkdir because mkdir's own mode is cut by the umask.
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
    } cases[] = {
        {"open",
         [](const QString& p) { return QDir().mkdir(p) && ::chmod(QFile::encodeName(p).constData(), 0755) == 0; }},
        {"link", [&](const QString& p) { return QFile::link(priv, p); }},
        {"other",
         [](const QString& p) {
             // Another user's folder can only be made by root.
             return ::geteuid() == 0 && QDir().mkdir(p) && ::chmod(QFile::encodeName(p).constData(), 0700) == 0 &&
                    ::chown(QFile::encodeName(p).constData(), 65534, 65534) == 0;
         }},
    };
    for (const Case& c : cases) {
        const QString bus = dir.path() + QLatin1Char('/') + QLatin1String(c.name);
        // Without root the "other" case cannot be built; it is noted and passed over, and the loop
        // goes on.
        if (!c.make(bus)) {
            std::cout << "[ NOTE ] case " << c.name << " left out: it needs root\n";
            continue;
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_BUS_DIR"), bus);
        env.insert(QStringLiteral("QV_SETTINGS_DIR"), settings.path());
        p.setProcessEnvironment(env);
        p.start(program, {QStringLiteral("100001")});
        ASSERT_TRUE(p.waitForFinished(15000)) << c.name;
        // A crash can leave a nonzero code too, so a normal exit is required along with the error
        // code.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_NE(p.exitCode(), 0) << c.name;
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        // For the link case this is the path of the link, as given in QV_BUS_DIR, not the folder
        // it points at.
        EXPECT_TRUE(err.contains(bus)) << c.name << ": " << err.toStdString();
        EXPECT_FALSE(QFile::exists(settings.path() + QStringLiteral("/registry.reg"))) << c.name;
    }
}

// Runs the built program as a separate process against a server of its own for each test. What the
// program did is read from outside: from the server's request logs, the windows on the bus and the
// files in the settings and data folders.
class QuorvelProcess : public ::testing::Test {
protected:
    // The order matters: the settings are written from the running server. A failed ASSERT in here
    // keeps the test body from running.
    void SetUp() override
    {
        ensureApp();
        server = std::make_unique<test::TestServer>();
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        program = test::ProgramBesideTests(QStringLiteral("quorvel"));
        ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
        ASSERT_TRUE(test::WriteMainProgramSettings(settings.path(), *server, data.path()));
    }
    // Reads the log afresh on each call, so it can serve as a pumpUntil condition while requests
    // are still coming in.
    bool dataLogHas(const QByteArray& what)
    {
        for (const QByteArray& r : server->requestLog(QStringLiteral("data")))
            if (r.contains(what))
                return true;
        return false;
    }

    std::unique_ptr<test::TestServer> server;
    QString program;
    QTemporaryDir settings, data;
    // Declared last and so destroyed first, before the folders and the server that the processes
    // use.
    test::ProgramRun first, second;
};

TEST_F(QuorvelProcess, HandedOverSessionRunsTheStartChainAndClosesWithLogout)
{
    const QString recept = test::LoginReceptNo(*server);
    ASSERT_EQ(recept.size(), 6);
    ASSERT_TRUE(first.start(program, {recept}, settings.path()));
    ASSERT_TRUE(pumpUntil([&] { return dataLogHas("Homepage.inf"); }, 90000)) << "the start chain ran";
    EXPECT_TRUE(dataLogHas("-DATA7-mode23\\")) << "server date first";
    EXPECT_TRUE(dataLogHas("-DATA7-mode115\\")) << "then the alphabetic codes";
    const qint64 pid = first.process.processId();
    EXPECT_TRUE(pumpUntil([&] { return !testsupport::ReadableByPeers(pid); }, 10000))
        << "the session's login stays out of a core dump";
    // Bytes 1 and 2 of a login message hold its kind, and E1 is the logout: none may be sent while
    // the session is running.
    for (const QByteArray& m : server->requestLog(QStringLiteral("login")))
        EXPECT_NE(m.mid(1, 2), "E1");

    // A second copy looks for the first by the application title and only raises it.
    QList<BusWindow> apps;
    ASSERT_TRUE(
        pumpUntil([&] { return !(apps = FindWindows(QString(), QLatin1String(kMainWindowCaption))).isEmpty(); }, 5000))
        << "the running copy answers to its application title";
    EXPECT_EQ(apps.size(), 1);
    EXPECT_EQ(apps[0].caption, QLatin1String(kMainWindowCaption));
    EXPECT_EQ(apps[0].pid, first.process.processId());
    // Marks the end of the log so far. With 3 messages logged, mid(3) below starts at the fourth,
    // so only a logout sent from here on counts.
    const qsizetype loginBefore = server->requestLog(QStringLiteral("login")).size();
    ASSERT_TRUE(second.start(program, {recept}, settings.path()));
    ASSERT_TRUE(second.process.waitForFinished(15000));
    EXPECT_EQ(second.process.exitCode(), 0);
    // The second copy must end by itself with code 0 and leave the first running.
    EXPECT_EQ(first.process.state(), QProcess::Running);

    QList<BusWindow> windows;
    // "Quorvel" finds a window whose full caption is "Quorvel Version 4.75", so the search does
    // not need the whole caption.
    ASSERT_TRUE(pumpUntil(
        [&] { return !(windows = FindWindows(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"))).isEmpty(); },
        5000));
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0].caption, QStringLiteral("Quorvel Version 4.75"));
    ASSERT_TRUE(PostBusMessage(windows[0], 0x0010, 0, 0)); // the close request
    ASSERT_TRUE(pumpUntil([&] { return first.process.state() == QProcess::NotRunning; }, 20000)) << "closed";
    EXPECT_EQ(first.process.exitCode(), 0);
    bool e1 = false;
    for (const QByteArray& m : server->requestLog(QStringLiteral("login")).mid(loginBefore))
        e1 = e1 || (m.mid(1, 2) == "E1" && m.contains(recept.toLatin1()));
    EXPECT_TRUE(e1) << "the login server heard the logout";
    // Opened only after the process has ended, as the settings are written at exit.
    QFile saved(settings.path() + QStringLiteral("/registry.reg"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    // 0x1db is 475, the version 4.75 times one hundred.
    EXPECT_TRUE(text.contains("\"QVVersion\"=dword:000001db")) << "settings written at exit";
    EXPECT_FALSE(text.contains(server->demoPassword().toUtf8())) << "no password in the settings";
}

// A companion hands a chart the moment the main window of a start with a handed-over session
// comes on the bus: the chart is asked for, and the start goes on.
TEST_F(QuorvelProcess, AChartHandedAsTheWindowFirstComesIsAskedForAndTheStartGoesOn)
{
    const QString recept = test::LoginReceptNo(*server);
    ASSERT_EQ(recept.size(), 6);
    ASSERT_TRUE(first.start(program, {recept}, settings.path()));
    QList<BusWindow> windows;
    ASSERT_TRUE(pumpUntil(
        [&] { return !(windows = FindWindows(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"))).isEmpty(); },
        15000));
    // Sent as soon as the window is found, without waiting for the start chain. The 1466 packed
    // here must come back as code1466 in a data request.
    EXPECT_EQ(SendShowChartToMain(MakeParam(1466, 1), MakeParam(2, 65535)), 1);
    // Both parts must stand in the same request; two separate dataLogHas calls could be met by two
    // different ones.
    auto asked = [&](const QByteArray& a, const QByteArray& b) {
        for (const QByteArray& r : server->requestLog(QStringLiteral("data")))
            if (r.contains(a) && r.contains(b))
                return true;
        return false;
    };
    EXPECT_TRUE(pumpUntil([&] { return asked("mode113\\code1466", "ashi1+"); }, 30000)) << "the handed chart";
    EXPECT_TRUE(pumpUntil([&] { return dataLogHas("Homepage.inf"); }, 90000)) << "the start chain ran";
    ASSERT_TRUE(PostBusMessage(windows[0], WM_CLOSE, 0, 0));
    EXPECT_TRUE(pumpUntil([&] { return first.process.state() == QProcess::NotRunning; }, 20000));
}

// The start's sweep of what a killed write left: the new file of a write killed in the middle goes,
// while the user's own hidden files whose names only look alike stay, old or fresh, in the settings
// folder and in the data folder.
TEST_F(QuorvelProcess, TheStartSweepsAKilledWritesLeftoverAndKeepsTheUsersOwnFiles)
{
    const QString techSet = data.filePath(QStringLiteral("TechSet.txt"));
    // The write runs in a child process that is killed midway, so the leftover carries the name
    // the real write code gives it, not one made up by the test.
    const test::KilledChild killed =
        test::runKilledAt(2, [&] { return writeFileChecked(techSet, QByteArray(5000, 'x')).ok; });
    ASSERT_EQ(killed.end, test::ChildEnd::Killed);
    // entryList leaves out dot files unless QDir::Hidden is given.
    const auto hidden = [](const QString& folder) {
        return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden, QDir::Name);
    };
    const QStringList leftover = hidden(data.path());
    // Exactly one hidden file may be there, since leftover[0] is later taken as the file the sweep
    // must remove.
    ASSERT_EQ(leftover.size(), 1) << leftover.join(u' ').toStdString();
    // The ages are two hours and zero, so neither an old nor a fresh file may be swept for its age
    // and its .tmp ending alone.
    const struct {
        QString folder, name;
        int age; // seconds
    } own[] = {
        {settings.path(), QStringLiteral(".report.2024-q1.tmp"), 7200},
        {settings.path(), QStringLiteral(".backup.2023-dec.tmp"), 0},
        {data.path(), QStringLiteral(".report.2024-q1.tmp"), 7200},
        {data.path(), QStringLiteral(".notes.1-a.tmp"), 7200},
    };
    for (const auto& f : own) {
        const QString path = f.folder + u'/' + f.name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("mine") == 4);
        file.close();
        // utimes takes the access time first, then the modification time. It runs after the file
        // is closed, because a later write would set the modification time back to now.
        const timeval then[2] = {{::time(nullptr) - f.age, 0}, {::time(nullptr) - f.age, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), then), 0);
    }

    const QString recept = test::LoginReceptNo(*server);
    ASSERT_EQ(recept.size(), 6);
    ASSERT_TRUE(first.start(program, {recept}, settings.path()));
    ASSERT_TRUE(pumpUntil([&] { return dataLogHas("Homepage.inf"); }, 90000)) << "the start chain ran";
    // Checked only after the start chain has run, so the sweep has had its turn; the user's files
    // are checked at the same point.
    EXPECT_FALSE(QFile::exists(data.filePath(leftover[0]))) << leftover[0].toStdString();
    for (const auto& f : own)
        EXPECT_TRUE(QFile::exists(f.folder + u'/' + f.name)) << f.name.toStdString();
}

} // namespace
} // namespace qv
