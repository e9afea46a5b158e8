/*
 * Drives the trace window through the free functions that feed it, TraceLog, TraceStatus,
 * WriteThreadTrace and CommCallback, and reads the result back from its panes, labels and saved
 * file. SetTraceSink ties those functions to the form of the running test, so a line traced
 * anywhere ends up in that form while it is logging. The last test sends a real request to a local
 * test server and compares the saved file line by line.
 */
#include "core/ui/QVTrace.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/tests/ui/CoreWinTestApp.h"
#include "core/ui/QVInfo.h"
#include "platform/ipc/Messages.h"
#include "platform/text/TextFile.h"
#include "platform/threads/ReceiveThread.h"
#include "platform/threads/WindowHandles.h"
#include "testserver/harness/TestServer.h"

#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using qv::corewintest::pumpUntil;

namespace {

class TraceForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        corewintest::ensureApp();
        // RegInfo is global and some tests put a login or a homepage date in it, so each test
        // starts from default values.
        RegInfo = TRegInfo{};
        form = std::make_unique<TTraceForm>();
        SetTraceSink(form.get());
    }
    void TearDown() override
    {
        // The sink is a raw pointer to the form, so it is detached first; a trace call after the
        // reset would otherwise reach a deleted window.
        SetTraceSink(nullptr);
        form.reset();
    }
    std::unique_ptr<TTraceForm> form;
};

TEST_F(TraceForm, PanesTakeLinesOnlyWhileLogging)
{
    EXPECT_EQ(form->width(), 285);
    EXPECT_EQ(form->height(), 600);
    EXPECT_EQ(form->y(), 0);
    // Created hidden: logging off, nothing grows, callback 106 does nothing.
    TraceLog(QStringLiteral("dropped"));
    TraceStatus(QStringLiteral("dropped"));
    EXPECT_TRUE(form->LogLines().isEmpty());
    EXPECT_TRUE(form->StatusLines().isEmpty());

    form->show();
    // Showing the form is enough to start logging, and everything below depends on it, hence the
    // ASSERT.
    ASSERT_TRUE(form->TraceLogging());
    // Codes 101 to 103 each set one label, 104 adds to the status pane and 105 to the log pane.
    CommCallback(101, "Balancer Address [127.0.0.1]");
    CommCallback(102, "10.0.0.2");
    CommCallback(103, "123456");
    CommCallback(104, "status line");
    CommCallback(105, "log line");
    EXPECT_EQ(form->QVLabel()->text(), QStringLiteral("Balancer Address [127.0.0.1]"));
    EXPECT_EQ(form->XKLabel()->text(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(form->RpLabel()->text(), QStringLiteral("123456"));
    EXPECT_EQ(form->StatusLines(), QStringList{QStringLiteral("status line")});
    EXPECT_EQ(form->LogLines(), QStringList{QStringLiteral("log line")});

    // The switch label stops and restarts logging.
    form->Label3Click();
    // The label names what the next click does, so it reads "Start" while logging is stopped.
    EXPECT_EQ(form->Label3()->text(), QStringLiteral("Start"));
    TraceLog(QStringLiteral("while stopped"));
    // Code 106 clears the status pane, but only while logging: here the one status line stays, and
    // the same call after the restart removes it.
    CommCallback(106, "");
    EXPECT_EQ(form->LogLines().size(), 1);
    EXPECT_EQ(form->StatusLines().size(), 1);
    form->Label3Click();
    EXPECT_EQ(form->Label3()->text(), QStringLiteral("Stop"));
    CommCallback(106, "");
    EXPECT_TRUE(form->StatusLines().isEmpty());

    // Showing again clears the log; closing stops logging; labels keep their texts.
    form->close();
    EXPECT_FALSE(form->TraceLogging());
    TraceLog(QStringLiteral("after close"));
    form->show();
    // "log line" was still in the pane when the form closed, so an empty pane shows that the
    // second show() cleared it.
    EXPECT_TRUE(form->LogLines().isEmpty());
    EXPECT_EQ(form->RpLabel()->text(), QStringLiteral("123456"));
}

TEST_F(TraceForm, LogPaneIsClearedOnceItHoldsMoreThan1000Lines)
{
    form->show();
    for (int i = 1; i <= 1000; ++i)
        TraceLog(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(form->LogLines().size(), 1000);
    TraceLog(QStringLiteral("line 1001"));
    ASSERT_EQ(form->LogLines().size(), 1001);
    EXPECT_EQ(form->LogLines().last(), QStringLiteral("line 1001"));
    TraceLog(QStringLiteral("line 1002"));
    EXPECT_EQ(form->LogLines(), QStringList{QStringLiteral("line 1002")});

    // A receive thread's lines never clear the pane.
    for (int i = 0; i < 1005; ++i)
        WriteThreadTrace(TRecvMode::ServerDate, QStringLiteral("x"));
    // The one line left from above plus 1005 new ones makes 1006, past the limit at which TraceLog
    // would have cleared the pane.
    EXPECT_EQ(form->LogLines().size(), 1006);

    // The status pane keeps its latest 1000 lines.
    for (int i = 1; i <= 1200; ++i)
        TraceStatus(QStringLiteral("s%1").arg(i));
    const QStringList status = form->StatusLines();
    ASSERT_EQ(status.size(), TTraceForm::kMaxStatusLines);
    // Of 1200 lines the oldest 200 are dropped one side only, so s201 is the first one left.
    EXPECT_EQ(status.first(), QStringLiteral("s201"));
    EXPECT_EQ(status.last(), QStringLiteral("s1200"));
}

TEST_F(TraceForm, LoginTextAndPasswordNeverReachThePanesLabelsOrFile)
{
    // The text before the colon is the user and the text after it the password; the whole login
    // and the password alone must both be masked.
    RegInfo.UserId = QStringLiteral("demo:Secr3tPw");
    AddTraceSecret(QStringLiteral("12345678hunter22"));
    form->show();
    TraceLog(QStringLiteral("L1 demo:Secr3tPw      000000"));
    TraceLog(QStringLiteral("pw Secr3tPw"));
    TraceLog(QStringLiteral("numeric 12345678hunter22 / hunter22"));
    TraceStatus(QStringLiteral("status Secr3tPw"));
    CommCallback(103, "Secr3tPw");
    const QStringList log = form->LogLines();
    // The mask is eight asterisks whatever the length of the secret: the 13 characters of the
    // login shrink to 8, while the spaces and zeros after it stay.
    EXPECT_EQ(log.at(0), QStringLiteral("L1 ********      000000"));
    EXPECT_EQ(log.at(1), QStringLiteral("pw ********"));
    // The registered secret is masked as a whole and also by its part after the eight digits.
    EXPECT_EQ(log.at(2), QStringLiteral("numeric ******** / ********"));
    EXPECT_EQ(form->RpLabel()->text(), QStringLiteral("********"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TraceMassage.txt"));
    ASSERT_TRUE(form->SaveToFile(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The raw bytes are searched, which also covers the status line that was not checked in its
    // pane above.
    EXPECT_FALSE(bytes.contains("Secr3tPw"));
    EXPECT_FALSE(bytes.contains("hunter22"));
}

TEST_F(TraceForm, MenuHoldsItsCommandsInOrder)
{
    QStringList names;
    // Separators are written as "-", so one list comparison checks both the order and the
    // grouping.
    for (QAction* a : form->PopupMenu()->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(names, (QStringList{QStringLiteral("ﾌｧｲﾙに保存"), QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞに転送"),
                                  QStringLiteral("接続先の変更"), QStringLiteral("-"),
                                  QStringLiteral("HPﾌｧｲﾙ情報初期化"), QStringLiteral("-"), QStringLiteral("閉じる")}));
    // The data-server override takes the typed address; Cancel keeps the old one.
    DebugServerAddress.clear();
    for (bool accept : {true, false}) {
        // The click returns only when the dialog has closed, so the answer is scheduled beforehand
        // and runs from the dialog's own event loop.
        QTimer::singleShot(50, [accept] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QInputDialog*>(w); d && d->isVisible()) {
                    EXPECT_EQ(d->windowTitle(), QStringLiteral("接続先の一時変更"));
                    d->setTextValue(accept ? QStringLiteral("10.1.2.3") : QStringLiteral("9.9.9.9"));
                    accept ? d->accept() : d->reject();
                }
        });
        form->SocketServer1Click();
        EXPECT_EQ(DebugServerAddress, QStringLiteral("10.1.2.3"));
    }
    // The override is a global that the fixture does not reset, so it is cleared here for the
    // tests that follow.
    DebugServerAddress.clear();

    // Copy puts the whole log pane on the clipboard.
    form->show();
    TraceLog(QStringLiteral("a"));
    TraceLog(QStringLiteral("b"));
    form->N2Click();
    // The lines are joined by a newline, with none after the last.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a\nb"));

    // A date other than zero, so that the zero below can only come from the click.
    RegInfo.HomepageUpDate = 20240105;
    form->HPinitializClick();
    EXPECT_EQ(RegInfo.HomepageUpDate, 0);
    EXPECT_EQ(RegInfo.HomepageStampChanged, 1);
}

TEST_F(TraceForm, ImportantNoticeOpensANewMessageEachTime)
{
    int resets = 0;
    form->OnNoticeShown = [&] { ++resets; };
    // The form is never shown in this test, so the notice does not depend on logging.
    CommCallback(901, "");
    // CurrentInfoForm moves on to the newest message, so the first is kept before the second call.
    // QPointer turns null when its form is deleted, which the wait at the end relies on.
    QPointer<TInfoForm> first = CurrentInfoForm;
    CommCallback(901, "");
    QPointer<TInfoForm> second = CurrentInfoForm;
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.data(), second.data());
    EXPECT_EQ(second->Title(), QStringLiteral("重要なお知らせ"));
    EXPECT_EQ(second->Label1()->text(), QStringLiteral("ＤＷＬより重要なお知らせがあります"));
    EXPECT_EQ(resets, 2);
    first->done(mrCancel);
    second->done(mrCancel);
    pumpUntil([&] { return first.isNull() && second.isNull(); }, 2000);
}

// Data-ready messages arrive here; the trace window only needs the request to run to its end.
class ReadyWindow : public QObject, public MessageTarget {
public:
    // Counts the data-ready messages; last keeps the lp value of the latest one and stays -1 until
    // one arrives.
    int results = 0;
    int last = -1;
    std::intptr_t handleMessage(uint32_t msg, std::intptr_t, std::intptr_t lp) override
    {
        if (msg == WM_QV_DATAREADY) {
            ++results;
            last = int(lp);
        }
        return 0;
    }
};

TEST_F(TraceForm, LogsLiveTrafficAndSavesItInOrder)
{
    test::TestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    ResetReplyTables(ReplyTables());
    ResetRequestState();
    // Only the local server is left as an address, so the request cannot go anywhere else.
    for (auto& a : ReceiveServerAddresses)
        a.clear();
    ReceiveServerAddresses[0] = QStringLiteral("127.0.0.1");
    DataServerPort = server.dataPort();
    ReceptNo = QStringLiteral("123456");
    RegInfo.UserId = server.demoLoginText().trimmed();

    form->show();
    // These fill the labels and the status pane, whose texts are expected in the saved file below.
    CommCallback(101, "Balancer Address [127.0.0.1]");
    CommCallback(102, "127.0.0.1");
    CommCallback(103, "123456");
    CommCallback(104, "Attest OK");
    ReadyWindow window;
    const WindowHandle handle = WindowHandles::registerWindow(&window);
    RequestServerData(TRecvMode::ServerDate, 0, 0, 0, QString(), handle);
    // The answer comes as a window message, so events must be processed while waiting.
    ASSERT_TRUE(pumpUntil([&] { return window.results > 0; }, 15000));
    // The receive threads have to end before the window is unregistered and the log is read, or
    // lines could still be added after the copy in log was taken.
    ASSERT_TRUE(ReceiveThread::WaitForAll(10000));
    WindowHandles::unregisterWindow(handle);
    EXPECT_EQ(window.last, 0);

    const QStringList log = form->LogLines();
    EXPECT_TRUE(log.contains(QStringLiteral("[23]∥Socket GetData"))) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[23]∥ServerDate [20240110]")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TraceMassage.txt"));
    ASSERT_TRUE(form->SaveToFile(path));
    QStringList lines;
    ASSERT_TRUE(readSjisLines(path, lines).ok());
    const QString rule = QStringLiteral("--------------------------------");
    // The file holds two heading lines, the three labels, the status pane and the log pane, in
    // that order, with a rule between the sections and nothing after the log.
    QStringList expected{QStringLiteral("# Quorvel version.dll"),
                         QStringLiteral("# Tracer Version 1.00"),
                         rule,
                         QStringLiteral("Balancer Address [127.0.0.1]"),
                         QStringLiteral("127.0.0.1"),
                         QStringLiteral("123456"),
                         rule,
                         QStringLiteral("Attest OK"),
                         rule};
    expected << log;
    EXPECT_EQ(lines, expected);
    // The password of the session's login text is in no saved line.
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(server.demoPassword()));

    // A file that cannot be written is reported, not taken as saved.
    QString error;
    // The folder missing/dir does not exist in the temporary directory, so the file cannot be
    // created.
    EXPECT_FALSE(form->SaveToFile(dir.filePath(QStringLiteral("missing/dir/x.txt")), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
