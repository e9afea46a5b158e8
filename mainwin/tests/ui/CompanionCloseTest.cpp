// Before a program update the main window closes the companions with the close request, waiting
// for each: every companion, run as its own process from the built programs, closes on it as on
// its own close button, with its close checks and its settings saved. A companion closed on its
// own leaves the main program's session logged in.
#include "mainwin/tests/ui/MainShellTestEnv.h"

#include "core/login/QVcomLink.h"
#include "core/ui/HandOff.h"
#include "core/ui/SessionLogin.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/settings/Registry.h"
#include "platform/sys/TickCount.h"
#include "platform/testsupport/HandOffIntruder.h"
#include "platform/testsupport/PeerAccess.h"
#include "testserver/harness/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace qv {
namespace {

using namespace mainshelltest;

// A companion as the main program finds it (window class, a caption word) and what its close
// saves: the window's width in its own settings key.
struct Companion {
    const char* program;
    const char* className;
    const char* captionWord;
    const char* key;
    const char* widthValue;
};

const std::array<Companion, 4> kCompanions = {{
    {"qvscreen", "TMainFrame", "スクリーニング", "SOFTWARE\\DWL\\QVSCREENING\\", "MainFormWidth"},
    {"xkviewer", "TForm1", "ビューア", "SOFTWARE\\DWL\\QVSCREENINGVIEWER\\", "MainFormWidth"},
    {"qvreader", "TQVNMainForm", "ニュースリーダー", "SOFTWARE\\DWL\\QVREADER\\", "width"},
    {"qvsmlton", "TQVMainFrame", "シミュレーション", "SOFTWARE\\DWL\\SIMULATION\\", "MainFormWidth"},
}};
// Every program that joins the session: the companions and the adviser.
std::vector<Companion> everyJoiningProgram()
{
    std::vector<Companion> all(kCompanions.begin(), kCompanions.end());
    all.push_back({"qvadviser", "TMainForm", "アドバイザー", "SOFTWARE\\DWL\\QVADVISER\\", ""});
    return all;
}

// Whether the companion's window of process pid is up.
bool showsItsWindow(const Companion& c, qint64 pid)
{
    for (const BusWindow& w : FindWindows(QLatin1String(c.className), QString::fromUtf8(c.captionWord)))
        if (w.pid == pid)
            return true;
    return false;
}

class CompanionClose : public ServerCase {
protected:
    void SetUp() override { startServer(); }

    // The companion's own settings store: the servers at the test server, its own data folder
    // and what keeps its start free of notices.
    QString prepare(const Companion& c)
    {
        const QString folder = home().path() + QLatin1Char('/') + QLatin1String(c.program);
        const QString data = folder + QStringLiteral("/data");
        QDir().mkpath(data);
        EXPECT_TRUE(test::WriteMainProgramSettings(folder, *server, data));
        Registry reg(folder + QStringLiteral("/registry.reg"));
        const QString key = QString::fromLatin1(c.key);
        reg.writeDword(key, QStringLiteral("Introduction"), 0);
        if (QLatin1String(c.program) == QLatin1String("qvscreen")) {
            reg.writeDword(key, QStringLiteral("boot239"), 1);
            reg.writeDword(key, QStringLiteral("DataUpDateNo"), 2);
        }
        if (QLatin1String(c.program) == QLatin1String("qvreader")) {
            const QString news = QStringLiteral("127.0.0.1:%1").arg(server->httpPort());
            for (const char* n : {"NewsServer", "ReplaceServer1", "ReplaceServer2"})
                reg.writeString(key, QString::fromLatin1(n), news);
            EXPECT_TRUE(server->writeDeploymentFile(folder));
        }
        return folder;
    }

    // A session logged in at the server, and this process as its main window, which hands the
    // companions it starts the session's login: the session's receipt number.
    QString standAsTheSessionsMainWindow()
    {
        const QString recept = test::LoginReceptNo(*server);
        ReceptNo = recept;
        RegInfo.UserId = server->demoLoginText().trimmed();
        return recept;
    }

    // The session's main window (`mainWindow`, its program folder `programFolder`) on the bus.
    void showTheSessionsMainWindow()
    {
        mainWindow = std::make_unique<TQVMainFrame>(programFolder.path());
        TQVMainFrame& main = *mainWindow;
        main.SetClosing(true); // no start chain
        ASSERT_TRUE(main.RegisterOnBus());
    }

    // Each companion started as its own process on the session's receipt number with the session's
    // login handed to it, with a settings store of its own (its folder into `folders` when given).
    void startEach(std::span<const Companion> companions, std::span<test::ProgramRun> runs, const QString& recept,
                   std::span<QString> folders = {})
    {
        for (size_t i = 0; i < companions.size(); ++i) {
            const QString program = test::ProgramBesideTests(QString::fromLatin1(companions[i].program));
            ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
            const QString folder = prepare(companions[i]);
            if (!folders.empty())
                folders[i] = folder;
            ASSERT_TRUE(runs[i].start(program, {recept}, folder, SessionLoginToHand(recept))) << program.toStdString();
        }
    }

    void TearDown() override
    {
        mainWindow.reset(); // the window goes at the end of its test, as a local one would
        ServerCase::TearDown();
    }

    QTemporaryDir programFolder;
    std::unique_ptr<TQVMainFrame> mainWindow;

    // The news reader's polls of its list: each asks for the first page first.
    int newsListPolls() const
    {
        int n = 0;
        for (const QByteArray& r : server->requestLog(QStringLiteral("http")))
            n += r.contains("mode=list&new=1&") ? 1 : 0;
        return n;
    }
};

std::optional<uint32_t> savedWidth(const QString& folder, const Companion& c)
{
    Registry reg(folder + QStringLiteral("/registry.reg"));
    return reg.readDword(QString::fromLatin1(c.key), QString::fromLatin1(c.widthValue));
}

TEST_F(CompanionClose, TheUpdateCloseEndsEveryCompanionWithItsSettingsSaved)
{
    const QString recept = standAsTheSessionsMainWindow();
    ASSERT_EQ(recept.size(), 6);
    QFile updater(programFolder.filePath(QLatin1String(kUpdaterFile)));
    ASSERT_TRUE(updater.open(QIODevice::WriteOnly));
    updater.write("#!/bin/sh\n");
    updater.close();
    updater.setPermissions(updater.permissions() | QFileDevice::ExeOwner);
    ASSERT_NO_FATAL_FAILURE(showTheSessionsMainWindow());
    TQVMainFrame& main = *mainWindow;

    std::array<test::ProgramRun, kCompanions.size()> runs;
    std::array<QString, kCompanions.size()> folders;
    ASSERT_NO_FATAL_FAILURE(startEach(kCompanions, runs, recept, folders));

    // Each companion's window is up, and the news reader has its first list (it refuses to close
    // before, as on its own close button): its next poll shows that one ended.
    std::array<std::optional<QRect>, kCompanions.size()> places;
    auto shown = [&](size_t i) {
        const Companion& c = kCompanions[i];
        places[i].reset();
        for (const BusWindow& w : FindWindows(QLatin1String(c.className), QString::fromUtf8(c.captionWord)))
            if (w.pid == runs[i].process.processId())
                places[i] = WindowPlaceOf(w);
        return places[i].has_value();
    };
    for (size_t i = 0; i < kCompanions.size(); ++i)
        ASSERT_TRUE(pumpUntil([&] { return shown(i); }, 60000)) << kCompanions[i].program << " shows its window";
    ASSERT_TRUE(pumpUntil([&] { return newsListPolls() >= 2; }, 60000)) << "the reader polls its list again";
    for (size_t i = 0; i < kCompanions.size(); ++i) {
        ASSERT_TRUE(shown(i));
        EXPECT_FALSE(savedWidth(folders[i], kCompanions[i])) << kCompanions[i].program << ": saved before the close";
    }

    // The main window's close for an update sends each the close request and waits for it.
    main.UpdateRequested = true;
    ASSERT_TRUE(main.close());
    for (size_t i = 0; i < kCompanions.size(); ++i) {
        const Companion& c = kCompanions[i];
        QProcess& p = runs[i].process;
        EXPECT_TRUE(pumpUntil([&] { return p.state() == QProcess::NotRunning; }, 30000)) << c.program << " ended";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.program;
        EXPECT_EQ(p.exitCode(), 0) << c.program;
        EXPECT_EQ(savedWidth(folders[i], c), std::optional<uint32_t>(uint32_t(places[i]->width())))
            << c.program << " saved its settings";
    }
}

// The user closes each companion started on the main program's session, one after the other; after
// each close the main program's keep-alive on that session is still answered OK.
TEST_F(CompanionClose, ClosingACompanionLeavesTheMainProgramsSessionLoggedIn)
{
    const QString recept = standAsTheSessionsMainWindow();
    ASSERT_EQ(recept.size(), 6);
    ASSERT_TRUE(InstallQVcomLink()) << TQVcomLibrary::instance().ErrorText().toStdString();
    const auto unlink = qScopeGuard([] { SetQVcomLink(nullptr); });
    ASSERT_EQ(KeepSessionAlive(TRecvMode::KeepAlive), 0) << "logged in before";
    ASSERT_NO_FATAL_FAILURE(showTheSessionsMainWindow());

    std::array<test::ProgramRun, kCompanions.size()> runs;
    ASSERT_NO_FATAL_FAILURE(startEach(kCompanions, runs, recept));
    std::array<BusWindow, kCompanions.size()> windows;
    auto shown = [&](size_t i) {
        const Companion& c = kCompanions[i];
        for (const BusWindow& w : FindWindows(QLatin1String(c.className), QString::fromUtf8(c.captionWord)))
            if (w.pid == runs[i].process.processId()) {
                windows[i] = w;
                return true;
            }
        return false;
    };
    for (size_t i = 0; i < kCompanions.size(); ++i)
        ASSERT_TRUE(pumpUntil([&] { return shown(i); }, 60000)) << kCompanions[i].program << " shows its window";
    // The news reader closes once it has its first list.
    ASSERT_TRUE(pumpUntil([&] { return newsListPolls() >= 2; }, 60000)) << "the reader polls its list again";

    for (size_t i = 0; i < kCompanions.size(); ++i) {
        const Companion& c = kCompanions[i];
        QProcess& p = runs[i].process;
        ASSERT_TRUE(PostBusMessage(windows[i], WM_CLOSE, 0, 0)) << c.program;
        ASSERT_TRUE(pumpUntil([&] { return p.state() == QProcess::NotRunning; }, 30000)) << c.program << " ended";
        EXPECT_EQ(p.exitCode(), 0) << c.program;
        EXPECT_EQ(KeepSessionAlive(TRecvMode::KeepAlive), 0) << "the session outlives the close of " << c.program;
    }
}

// Every companion started on the session takes its login, as a program of a user who is not root,
// and holds it in memory that stays out of core dumps and other processes' reach.
TEST_F(CompanionClose, EveryCompanionKeepsTheSessionsLoginInPrivateMemory)
{
    const QString recept = standAsTheSessionsMainWindow();
    ASSERT_EQ(recept.size(), 6);
    const std::vector<Companion> all = everyJoiningProgram();
    ASSERT_NO_FATAL_FAILURE(showTheSessionsMainWindow());
    const testsupport::ScopedNoTraceRight asAUser;

    std::vector<test::ProgramRun> runs(all.size());
    for (test::ProgramRun& run : runs)
        run.process.setChildProcessModifier(testsupport::WithoutTraceRight);
    ASSERT_NO_FATAL_FAILURE(startEach(all, runs, recept));
    for (size_t i = 0; i < all.size(); ++i) {
        const Companion& c = all[i];
        const qint64 pid = runs[i].process.processId();
        EXPECT_TRUE(pumpUntil([&] { return runs[i].tookLogin(); }, 30000)) << c.program << " took the login";
        EXPECT_FALSE(testsupport::ReadableByPeers(pid)) << c.program << ": its memory is private";
    }
}

// No process of the user gets into the main program or a companion through a whole session: an
// intruder of the same user keeps trying to open their memory and to attach to them, from the
// moment each is private on, while the companions take the session's login, the main program
// takes chart hand-offs that open its chart windows, and each window that opens asks the other
// programs' windows where they lie. Every program runs as a program of a user who is not root.
TEST_F(CompanionClose, NoPeerGetsIntoTheMainProgramOrACompanionThroughASession)
{
    const QString recept = standAsTheSessionsMainWindow();
    ASSERT_EQ(recept.size(), 6);
    const testsupport::ScopedNoTraceRight asAUser;
    testsupport::MemoryIntruder intruder;
    ASSERT_TRUE(intruder.IsRunning());
    struct Target {
        std::string name;
        qint64 pid;
        int index;
    };
    std::vector<Target> targets;
    // Tried from the moment it is private on: only the loader's work comes before that.
    const auto intrude = [&](const std::string& name, qint64 pid) {
        ASSERT_TRUE(pumpUntil([&] { return !testsupport::ReadableByPeers(pid); }, 20000)) << name << " is private";
        const int i = intruder.Add(pid);
        ASSERT_GE(i, 0);
        targets.push_back({name, pid, i});
    };
    const auto windowOf = [](const char* className, const QString& captionPart, qint64 pid) {
        for (const BusWindow& w : FindWindows(QLatin1String(className), captionPart))
            if (w.pid == pid)
                return std::optional<BusWindow>(w);
        return std::optional<BusWindow>();
    };

    // The main program, a real process on the session.
    QTemporaryDir mainSettings, mainData;
    ASSERT_TRUE(test::WriteMainProgramSettings(mainSettings.path(), *server, mainData.path()));
    test::ProgramRun main;
    main.process.setChildProcessModifier(testsupport::WithoutTraceRight);
    ASSERT_TRUE(main.start(test::ProgramBesideTests(QStringLiteral("quorvel")), {recept}, mainSettings.path()));
    const qint64 mainPid = main.process.processId();
    ASSERT_NO_FATAL_FAILURE(intrude("quorvel", mainPid));
    ASSERT_TRUE(pumpUntil(
        [&] { return windowOf("TQVMainFrame", QStringLiteral("Quorvel Version"), mainPid).has_value(); }, 60000))
        << "the main window is up";

    // Every companion on the session, handed its login as the main program hands it.
    const std::vector<Companion> all = everyJoiningProgram();
    std::vector<test::ProgramRun> runs(all.size());
    for (test::ProgramRun& run : runs)
        run.process.setChildProcessModifier(testsupport::WithoutTraceRight);
    ASSERT_NO_FATAL_FAILURE(startEach(all, runs, recept));
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_NO_FATAL_FAILURE(intrude(all[i].program, runs[i].process.processId()));
    for (size_t i = 0; i < all.size(); ++i) {
        const Companion& c = all[i];
        const qint64 pid = runs[i].process.processId();
        EXPECT_TRUE(pumpUntil([&] { return runs[i].tookLogin(); }, 30000)) << c.program << " took the login";
        EXPECT_TRUE(
            pumpUntil([&] { return windowOf(c.className, QString::fromUtf8(c.captionWord), pid).has_value(); }, 60000))
            << c.program << " shows its window";
    }

    // Chart hand-offs from another program: each opens a chart window of the main program, which
    // asks every other window where it lies.
    const QList<uint16_t> codes{1301, 1332, 1333, 1466};
    for (const uint16_t code : codes) {
        EXPECT_GE(SendShowChartToMain(MakeParam(code, 1), MakeParam(9, 65535)), 1) << code;
        EXPECT_TRUE(pumpUntil(
            [&] {
                for (const QByteArray& r : server->requestLog(QStringLiteral("data")))
                    if (r.contains("code" + QByteArray::number(code)))
                        return true;
                return false;
            },
            30000))
            << "the chart window of " << code << " asks for its chart";
    }
    // The companions' windows, brought forward and shown again, ask once more.
    for (size_t i = 0; i < all.size(); ++i)
        if (const auto w =
                windowOf(all[i].className, QString::fromUtf8(all[i].captionWord), runs[i].process.processId()))
            BringWindowToFront(*w);
    ASSERT_TRUE(windowOf("TQVMainFrame", QStringLiteral("Quorvel Version"), mainPid).has_value())
        << "the main program still runs";

    intruder.Stop();
    for (const Target& t : targets) {
        EXPECT_GT(intruder.Tries(t.index), 0) << t.name << " was tried";
        EXPECT_EQ(intruder.Hits(t.index), 0) << "the intruder got into " << t.name;
    }
}

// The user starts every companion with its button in the main window while a process of the user
// watches from each one's first moment and reopens every /proc/<pid>/fd/<n> of it, reading, copying
// and peeking what it gets (HandOffIntruder.h): it never gets the session's login, and each
// companion joins the session all the same: its window comes up, and QVSmlton's keep-alive on the
// session, sent with the login it was handed, is accepted.
// Its own process: the companions the buttons start run as the user's programs (without the right
// to trace every process), reachable by the watcher until each is private.
class CompanionHandOff : public CompanionClose {};

TEST_F(CompanionHandOff, AWatcherGetsNoLoginFromCompanionsTheButtonsStart)
{
    const QString recept = standAsTheSessionsMainWindow();
    ASSERT_EQ(recept.size(), 6);
    const QString login = RegInfo.UserId;
    // The main window's own keep-alive waits: every one the server hears is QVSmlton's.
    RegInfo.SLAccessInterval = 3600;
    LastLiveTick = GetTickCount();
    const auto keptAlive = [&](const char* answer) {
        int n = 0;
        QFile f(server->stateDir() + QStringLiteral("/server.log"));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                n += line.contains(" L1 ") && line.contains("recept=" + recept.toLatin1()) && line.contains(answer);
        return n;
    };
    const int keptAliveBefore = keptAlive("-> OK");

    const std::vector<Companion> all = everyJoiningProgram();
    for (const Companion& c : all)
        ASSERT_TRUE(QFile::link(test::ProgramBesideTests(QString::fromLatin1(c.program)),
                                programFolder.filePath(QString::fromLatin1(c.program))));
    TQVMainFrame f(programFolder.path());
    f.OnReport = [](const QString&, const QString&, const QString&, int) {};
    f.SetClosing(false);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.LiveMsgTimer->SetEnabled(false);
    const std::map<std::string, QPushButton*> buttons{{"qvsmlton", f.QVSimulationButton},
                                                      {"qvreader", f.QVNewsButton},
                                                      {"xkviewer", f.QVViewerButton},
                                                      {"qvscreen", f.QVScreenButton},
                                                      {"qvadviser", f.QVAdviserButton}};

    const testsupport::ScopedStartsWithoutTraceRight asTheUsersPrograms;
    testsupport::HandOffIntruder intruder(login.toLatin1());
    std::vector<qint64> pids;
    const auto endAll = qScopeGuard([&] {
        for (const qint64 pid : pids)
            ::kill(pid_t(pid), SIGTERM); // started by the case (through the buttons)
    });
    for (const Companion& c : all) {
        // Each with a settings store of its own, as its start inherits the environment.
        const QByteArray settingsBefore = qgetenv("QV_SETTINGS_DIR");
        qputenv("QV_SETTINGS_DIR", prepare(c).toLocal8Bit());
        QPushButton* b = buttons.at(c.program);
        ASSERT_TRUE(b->isVisible()) << c.program;
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        qputenv("QV_SETTINGS_DIR", settingsBefore);
        QList<BusWindow> w;
        ASSERT_TRUE(pumpUntil(
            [&] { return !(w = FindWindows(QLatin1String(c.className), QString::fromUtf8(c.captionWord))).isEmpty(); },
            60000))
            << c.program << " shows its window";
        pids.push_back(w[0].pid);
    }
    EXPECT_TRUE(pumpUntil([&] { return keptAlive("-> OK") > keptAliveBefore; }, 60000))
        << "QVSmlton keeps the session alive with the login it was handed";
    EXPECT_EQ(keptAlive("-> NG"), 0) << "no keep-alive refused";

    intruder.Stop();
    EXPECT_FALSE(intruder.GotSecret()) << "the watcher got the login";
    for (const qint64 pid : intruder.Reached())
        EXPECT_EQ(intruder.TakenFromHanding(pid), QByteArray()) << pid;
    std::cout << "the watcher reached " << intruder.Reached().size() << " of " << all.size()
              << " companions before their lock and reopened " << intruder.Reopened() << " descriptors\n";
    f.SetClosing(true);
    f.hide();
}

// The main program stopped (any process of the user may stop it) once it started a companion: the
// companion asks for the session's login, waits a few seconds for the answer, not the starter's
// whole bound, and comes up without it. QVSmlton and XKViewer were seen with no window for 30 s.
TEST_F(CompanionHandOff, ACompanionWhoseStarterNeverAnswersComesUpWithoutTheLogin)
{
    const QString recept = standAsTheSessionsMainWindow();
    ASSERT_EQ(recept.size(), 6);
    ASSERT_NO_FATAL_FAILURE(showTheSessionsMainWindow());
    const std::array<Companion, 2> started{kCompanions[3], kCompanions[1]};
    // The starter's end of each handing: held, never answered.
    struct Starter {
        int end = -1;
        qint64 askedMs = -1, closedMs = -1;
        ~Starter()
        {
            if (end >= 0)
                ::close(end);
        }
    };
    std::array<Starter, started.size()> starters;
    std::array<test::ProgramRun, started.size()> runs;
    QElapsedTimer clock;
    clock.start();
    for (size_t i = 0; i < started.size(); ++i) {
        const QString program = test::ProgramBesideTests(QString::fromLatin1(started[i].program));
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        starters[i].end = ends[0];
        const bool running = runs[i].startHandedEnd(program, {recept}, prepare(started[i]), ends[1]);
        ::close(ends[1]);
        ASSERT_TRUE(running) << program.toStdString();
    }
    // Each asks, then gives up and closes its end.
    const auto gaveUp = [&] {
        bool all = true;
        for (Starter& s : starters) {
            char b;
            ssize_t n;
            while (s.closedMs < 0 && (n = ::recv(s.end, &b, 1, MSG_DONTWAIT)) >= 0)
                (n > 0 ? s.askedMs : s.closedMs) = clock.elapsed();
            all = all && s.closedMs >= 0;
        }
        return all;
    };
    ASSERT_TRUE(pumpUntil(gaveUp, 90000)) << "every companion closed its end";
    for (size_t i = 0; i < started.size(); ++i) {
        const Companion& c = started[i];
        ASSERT_GE(starters[i].askedMs, 0) << c.program << " asked";
        EXPECT_LT(starters[i].closedMs - starters[i].askedMs, HandOverSocket::kAskBoundMs / 2)
            << c.program << " waited for the answer only briefly";
        EXPECT_TRUE(pumpUntil([&] { return showsItsWindow(c, runs[i].process.processId()); }, 60000))
            << c.program << " shows its window";
    }
}

// An older version kept the login with its password (scrambled) in each program's own key and in
// the main program's. Every companion's real start leaves only the ID in both, whichever keys it
// logs in with.
TEST_F(CompanionClose, EveryCompanionsStartTakesAnOlderVersionsPasswordOutOfTheStore)
{
    const QString recept = standAsTheSessionsMainWindow();
    ASSERT_EQ(recept.size(), 6);
    const std::vector<Companion> all = everyJoiningProgram();
    ASSERT_NO_FATAL_FAILURE(showTheSessionsMainWindow());

    const QString mainKey = QStringLiteral("SOFTWARE\\DWL\\QUORVEL2");
    const QString oldLogin = ScrambleCredentials(server->demoLoginText().trimmed());
    std::vector<test::ProgramRun> runs(all.size());
    std::vector<QString> folders(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const QString program = test::ProgramBesideTests(QString::fromLatin1(all[i].program));
        ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
        folders[i] = prepare(all[i]);
        {
            Registry reg(folders[i] + QStringLiteral("/registry.reg"));
            ASSERT_EQ(reg.readString(mainKey, QStringLiteral("UserId")), oldLogin);
            ASSERT_TRUE(reg.writeString(QString::fromLatin1(all[i].key), QStringLiteral("UserId"), oldLogin));
        }
        ASSERT_TRUE(runs[i].start(program, {recept}, folders[i])) << program.toStdString();
    }
    for (size_t i = 0; i < all.size(); ++i) {
        const Companion& c = all[i];
        ASSERT_TRUE(pumpUntil([&] { return showsItsWindow(c, runs[i].process.processId()); }, 60000))
            << c.program << " shows its window";
        Registry reg(folders[i] + QStringLiteral("/registry.reg"));
        for (const QString& key : {QString::fromLatin1(c.key), mainKey})
            EXPECT_EQ(
                ScrambleCredentials(reg.readString(key, QStringLiteral("UserId")).value_or(QString())).toStdString(),
                server->demoUserId().toStdString())
                << c.program << ": " << key.toStdString();
        EXPECT_FALSE(reg.dump().contains(ScrambleCredentials(server->demoPassword()))) << c.program;
    }
}

} // namespace
} // namespace qv
