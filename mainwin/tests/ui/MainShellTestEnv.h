#pragma once
// Per-test surroundings of the main window tests: an offscreen application, a private settings
// store, bus folder and data folder, and the local test server.
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "mainwin/ui/MainFrameLink.h"
#include "platform/settings/Registry.h"
#include "testserver/harness/ClientAtServer.h"
#include "platform/testsupport/OffscreenApp.h"
#include "platform/threads/ReceiveThread.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace qv::mainshelltest {

// Settings store and bus folder must be chosen before anything opens them, so they are made
// once per test program (ctest runs every case as its own program).
// A mouse press and release in the middle of a button, delivered to it even when its window is not
// exposed, then the events the click caused.
inline void clickButton(QPushButton* b)
{
    const QPointF at(b->width() / 2.0, b->height() / 2.0);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, at, b->mapToGlobal(at), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(b, &e);
    }
    QApplication::processEvents();
}

// The main window's chart at rest, as a user sees it: no chart request runs and no click waits for
// one. A kind clicked while an update runs is held and pressed again every half second until the
// update has ended, so an idle moment alone can come before the click is taken.
inline bool ChartSettled(const TMainFrameLink& frame)
{
    return !ChartBusy && frame.SearchEnabled(4) && !frame.KeyDeferred(1);
}

inline QTemporaryDir& home()
{
    static QTemporaryDir dir;
    return dir;
}

inline void ensureApp()
{
    testsupport::ensureOffscreenApp("qv_mainwin_tests", [] {
        const QString h = home().path();
        QDir().mkpath(h + QStringLiteral("/settings"));
        QDir().mkpath(h + QStringLiteral("/bus"));
        QDir().mkpath(h + QStringLiteral("/data"));
        QFile::setPermissions(h + QStringLiteral("/bus"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv("QV_SETTINGS_DIR", qPrintable(h + QStringLiteral("/settings")), 1);
        setenv("QV_BUS_DIR", qPrintable(h + QStringLiteral("/bus")), 1);
    });
}

using testsupport::pumpUntil;

// A main window's settings without a server: the defaults with the test's data folder.
inline void defaultFrameSettings()
{
    ensureApp();
    RegInfo = TRegInfo{};
    RegInfo.INSTALLDATADIR = home().path() + QStringLiteral("/data");
}

// The same, and a quiet start: no tickers, no receipt yet, the synthetic market's date.
inline void quietFrameSettings()
{
    defaultFrameSettings();
    RegInfo.TickerImageVisible01 = RegInfo.TickerImageVisible02 = 0;
    ReceptNo.clear();
    ReplyTables().ServerDate = QStringLiteral("20240110");
}

// The market-data client pointed at the server, with a session that needs no login.
inline void pointClientAt(const test::TestServer& server, int interval = 4)
{
    test::PatientSettingsRecord();
    RegInfo.Interval = interval;
    RegInfo.INSTALLDATADIR = home().path() + QStringLiteral("/data");
    ResetReplyTables(ReplyTables());
    test::PointClientAt(server, QStringLiteral("100001"));
    LoginServerAddress = QStringLiteral("127.0.0.1");
    ReplyTables().TickerCodes.clear();
    ReplyTables().BoardCodes.clear();
    ReplyTables().Board225Codes.clear();
    Registry::currentUser().writeDword(kMainKey, QStringLiteral("QVcomLoginPort"), server.loginPort());
    Registry::currentUser().writeDword(kMainKey, QStringLiteral("QVcomBalancerPort"), server.balancerPort());
}

// A case with its own local test server.
class ServerCase : public ::testing::Test {
protected:
    // Starts the server and points the market-data client at it.
    void startServer(int interval = 4)
    {
        ensureApp();
        server = std::make_unique<test::TestServer>();
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        pointClientAt(*server, interval);
        seenRequests = 0;
    }
    void TearDown() override { ASSERT_TRUE(ReceiveThread::WaitForAll(15000)); }

    // The data requests the server saw since the last call, as texts; with `part`, only those
    // that hold it.
    QStringList newRequests(const char* part = nullptr)
    {
        const QList<QByteArray> log = server->requestLog("data");
        QStringList out;
        for (qsizetype k = seenRequests; k < log.size(); ++k)
            if (!part || log[k].contains(part))
                out << QString::fromLatin1(log[k]);
        seenRequests = log.size();
        return out;
    }

    std::unique_ptr<test::TestServer> server;
    qsizetype seenRequests = 0;
};

// Refuses every close of the window it filters: a main window held shown for its checks (one that
// is closing closes at its first show and on a reply's arrival).
class HeldShown : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::Close)
            return false;
        e->ignore();
        return true;
    }
};

// Shows the main window for a case's checks: closing (no start chain and no request of its own,
// whose failure would put up a notice of its own), held shown, its data timers stopped. True once
// it is exposed.
template <class Frame>
[[nodiscard]] bool ShowHeldForChecks(Frame& f, HeldShown& held)
{
    f.SetClosing(true);
    f.installEventFilter(&held);
    f.resize(1000, 700);
    f.show();
    f.StopDataTimers();
    return QTest::qWaitForWindowExposed(&f);
}

// Records the main window's messages as "title|line1|line2|icon" instead of showing them.
struct Reports {
    QStringList lines;
    template <class Frame>
    void attach(Frame& f)
    {
        // A frame that outlives this record (declared before it) may still report while it is
        // destroyed, from a reply's hand-over: that report goes nowhere.
        f.OnReport = [this, alive = std::weak_ptr<bool>(alive_)](const QString& t, const QString& a, const QString& b,
                                                                 int icon) {
            if (alive.lock())
                lines << QStringLiteral("%1|%2|%3|%4").arg(t, a, b).arg(icon);
        };
    }

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A stand-in companion program that records its arguments, one per line; written whole and
// then renamed, so a test never reads half of it.
inline void writeArgsRecorder(const QString& path, const QString& out)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '") + out.toUtf8() +
            ".part' && mv '" + out.toUtf8() + ".part' '" + out.toUtf8() + "'\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace qv::mainshelltest
