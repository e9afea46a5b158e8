// The communication window against the real peers (qvtestserver, its file server and the login
// library), driven with real mouse and key input, with the layout check.

#include "screening/ui/QVSSock.h"

#include "core/ui/QVInfo.h"

#include "core/login/AttestLogin.h"
#include "core/system/SysHelpers.h"
#include "platform/forms/Timer.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/FullDisk.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/FocusMarks.h"
#include "platform/testsupport/keys/EnterChecks.h"
#include "platform/testsupport/keys/BoxProblems.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/Modal.h"
#include "platform/testsupport/Mouse.h"
#include "platform/testsupport/OffscreenApp.h"
#include "testserver/harness/TestServer.h"

#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::scr;
using testsupport::pumpUntil;

namespace {

// Runs the communication window against a test server started afresh for each test, with its own
// settings, data and program folders. SetUp starts the server, writes its ports into the settings
// and puts the module state in the "already logged in" form; a test then changes what it needs and
// calls show(), which builds the window from that state. The order matters: folder, stored ticks,
// stored login and ReceptNo have to be in place before show(). The module state lives outside the
// window, so it carries a login result from the window to the checks. Most checks follow a click
// directly, because a run started by a click is over when the click returns.
class CommForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ensureOffscreenApp("qv_screen_ui_tests");
        // The variable is redirected before the deployment file is written and before the first
        // RegKey is opened here, so that the settings written below belong to this test's
        // temporary folder. The old value is kept for TearDown.
        savedSettings_ = qgetenv("QV_SETTINGS_DIR");
        qputenv("QV_SETTINGS_DIR", QFile::encodeName(settingsDir_.path()));
        qv::test::TestServer::Options o;
        o.ftp = true;
        o.stocks = 12;
        server = std::make_unique<qv::test::TestServer>(o);
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        ASSERT_TRUE(server->control(QStringLiteral("screening 5")).startsWith(QLatin1String("OK")));
        ASSERT_TRUE(server->writeDeploymentFile(settingsDir_.path()));
        QDir(server->filesDir()).mkpath(QStringLiteral("autoupdate"));
        // The update list is there but has no entries: it is opened for writing and closed again
        // at zero bytes.
        QFile list(QDir(server->filesDir()).filePath(QStringLiteral("autoupdate/QVSUPDATE.TXT")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.close();
        // The ports are asked of the running server, so these writes can only come after its
        // start. The window gets no port from the test directly; it has to find them in the
        // settings.
        const RegKey screen = RegKey::openCurrentUser(QStringLiteral("SOFTWARE\\DWL\\QVSCREENING"));
        RegWriteInteger(screen, QStringLiteral("CommBalancerPort"), server->balancerPort());
        RegWriteInteger(screen, QStringLiteral("CommDataPort"), server->dataPort());
        RegWriteInteger(screen, QStringLiteral("CommFtpPort"), server->ftpPort());
        const RegKey main = RegKey::openCurrentUser(QStringLiteral("SOFTWARE\\DWL\\QUORVEL2"));
        RegWriteInteger(main, QStringLiteral("QVcomLoginPort"), server->loginPort());
        RegWriteInteger(main, QStringLiteral("QVcomBalancerPort"), server->balancerPort());
        RegWriteString(main, QStringLiteral("SL_Address"), QStringLiteral("127.0.0.1"));
        // This state outlives a window, so a login or a temporary server from an earlier test
        // would otherwise show up here. With a ReceptNo set, the window opens on the transfer
        // panel; the login tests clear it again before show() to get the login panel.
        CommModuleState() = TCommModuleState{};
        CommModuleState().ReceptNo = QStringLiteral("000000");
        // Every kind ticked.
        for (int k : {1, 2, 3, 5})
            RegWriteInteger(screen, QStringLiteral("CommRecv%1").arg(k), 1);
        // The closing slash is part of the value: the tests append file names to it directly, as
        // in folder + "SCRVDATE.DAT".
        folder = dataDir_.path() + u'/';
    }
    void TearDown() override
    {
        // The window has to go first. The temporary folders are declared after it, so without this
        // reset they would be destroyed while the window still exists, and the environment would
        // change under it.
        form.reset();
        // qgetenv gives an empty array both for an unset variable and for one set to nothing, so
        // either case ends as unset.
        if (savedSettings_.isEmpty())
            qunsetenv("QV_SETTINGS_DIR");
        else
            qputenv("QV_SETTINGS_DIR", savedSettings_);
    }
    // Builds the window over the current folder and shows it; the fixture keeps ownership, so the
    // pointer is good until the next show() or reset. On a second call the new window is
    // constructed before the old one is destroyed, because the assignment replaces it afterwards.
    // A test that needs the old one gone earlier resets form itself.
    TCommForm* show()
    {
        form = std::make_unique<TCommForm>(folder, programDir_.path(), nullptr);
        form->LibraryFolder = QString::fromLocal8Bit(qgetenv("QV_BIN_DIR"));
        form->show();
        // EXPECT, not ASSERT: the ASSERT macros return without a value and do not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form.get();
    }
    static void expectLayout(QWidget* w)
    {
        // The problems are joined into the failure message, so one failed check names them all.
        const QStringList problems = testsupport::LayoutProblems(w);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
    static QString memo(const QPlainTextEdit* m) { return m->toPlainText(); }

    std::unique_ptr<qv::test::TestServer> server;
    std::unique_ptr<TCommForm> form;
    QString folder;

private:
    QTemporaryDir settingsDir_, dataDir_, programDir_;
    QByteArray savedSettings_;
};

} // namespace

TEST_F(CommForm, StartRunsTheSequenceAndTheTracePaneShowsItsLines)
{
    testsupport::JapaneseUiFont font;
    TCommForm* f = show();
    EXPECT_TRUE(f->PanelTrans->isVisible());
    EXPECT_FALSE(f->PanelLogin->isVisible());
    EXPECT_EQ(f->StatusPanel->text(), QStringLiteral(" 開始ボタンを押してください"));
    EXPECT_EQ(f->size(), QSize(390, 350));
    for (QCheckBox* b : {f->CheckDay, f->CheckWEK, f->CheckMON, f->CheckM05})
        EXPECT_TRUE(b->isChecked());
    expectLayout(f);

    // While the run goes on the controls are disabled and the bar shows its stop button.
    bool sawRunning = false;
    // The click below does not return until the run is over, so the state during the run can only
    // be seen from a timer that fires while the run handles events. One tick must find all four
    // conditions true together; sawRunning then stays true. A run that blocked the event loop
    // would leave it false.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (f->Running()) {
            sawRunning = sawRunning || (!f->StartButton->isEnabled() && !f->CloseButton->isEnabled() &&
                                        !f->GroupBox1->isEnabled() && f->PanelBar->isVisible());
        }
    });
    probe.start(5);
    testsupport::Click(f->StartButton);
    probe.stop();
    EXPECT_TRUE(sawRunning);
    EXPECT_EQ(f->StatusPanel->text(), QStringLiteral(" すべての処理が完了しました")) << memo(f->Memo1).toStdString();
    for (const char* line : {"日付受信完了", "最新値データ受信完了", "日足データ受信完了", "最新日足データ更新完了"})
        EXPECT_TRUE(memo(f->Memo1).contains(QString::fromUtf8(line))) << line;
    EXPECT_TRUE(f->StartButton->isEnabled());
    EXPECT_FALSE(f->PanelBar->isVisible());
    EXPECT_FALSE(f->CloseCheck->isVisible()) << "hidden for the window's life after a run";
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("SCRVDATE.DAT")));

    // Double click on "現在の処理" shows the trace pane below, with the run's lines.
    EXPECT_FALSE(f->TraceMemo->isVisible());
    QTest::mouseDClick(f->Label1, Qt::LeftButton, {}, f->Label1->rect().center());
    ASSERT_TRUE(f->TraceMemo->isVisible());
    EXPECT_EQ(f->height(), 500);
    EXPECT_TRUE(memo(f->TraceMemo).contains(QStringLiteral("通信処理開始")));
    EXPECT_TRUE(memo(f->TraceMemo).contains(QStringLiteral("IndexDateTimeStr>>20240110")));
    // The trace lists the steps of the run, the file transfer included, and must not give away the
    // password used for it.
    EXPECT_FALSE(memo(f->TraceMemo).contains(server->ftpPassword()));
    expectLayout(f);
    // The picture of the finished run for the notes (QV_SHOT_DIR set by hand).
    if (const QByteArray shots = qgetenv("QV_SHOT_DIR"); !shots.isEmpty())
        f->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("commform-run.png")));
    // Ctrl + click on the panel hides it again.
    QTest::mouseClick(f->PanelTrans, Qt::LeftButton, Qt::ControlModifier, QPoint(300, 136));
    EXPECT_FALSE(f->TraceMemo->isVisible());
    EXPECT_EQ(f->height(), 350);

    // Nothing ticked: nothing is asked for.
    for (QCheckBox* b : {f->CheckDay, f->CheckWEK, f->CheckMON, f->CheckM05})
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    // The first run has filled the server's log. It is emptied here so that the check for an empty
    // "data" log below speaks of the second click alone.
    ASSERT_TRUE(server->control(QStringLiteral("clear log")).startsWith(QLatin1String("OK")));
    testsupport::Click(f->StartButton);
    EXPECT_EQ(memo(f->Memo1), QStringLiteral("受信するデータにチェックをしてください"));
    EXPECT_TRUE(server->requestLog(QStringLiteral("data")).isEmpty());
}

// A run on a full disk: the message window says what happened and what to do, and the database
// stays as the last run left it.
TEST_F(CommForm, AFullDiskIsToldInTheMessageWindowAndTheDatabaseIsKept)
{
    testsupport::SmallDisk disk(64 * 1024 * 1024);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    // The window takes its folder when it is constructed, so the small disk has to replace the
    // usual data folder before show().
    folder = disk.path() + u'/';
    TCommForm* f = show();
    testsupport::Click(f->StartButton);
    // A complete run with room to spare lays down the database that the failing runs are compared
    // with. Without it there would be nothing to keep, hence the ASSERT.
    ASSERT_EQ(f->StatusPanel->text(), QStringLiteral(" すべての処理が完了しました")) << memo(f->Memo1).toStdString();
    // Takes a snapshot of the disk, file name to content. The two dot files are left out, so they
    // never count as database files. A file that cannot be opened is entered with a marker text
    // instead of being skipped, so one that was readable before shows up as changed.
    auto files = [&disk] {
        QMap<QString, QByteArray> out;
        const QDir d(disk.path());
        for (const QString& name : d.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            if (name == QLatin1String(".filler") || name == QLatin1String(".spacer"))
                continue;
            QFile file(d.filePath(name));
            out.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
        }
        return out;
    };
    const QMap<QString, QByteArray> before = files();
    // Guards the comparison below, which would pass without checking anything if the snapshot were
    // empty.
    ASSERT_TRUE(before.contains(QStringLiteral("SCGIDX.DAT")));

    // The disk full from the start (the names reply is not saved), and with room for the names
    // but not for the staged database.
    for (const qint64 room : {qint64(0), qint64(64 * 1024)}) {
        SCOPED_TRACE(room);
        ASSERT_TRUE(disk.fill(room));
        QStringList box;
        // Set up before the click, since the box opens inside the run and the click returns only
        // once it has been answered. The handler collects the title and three lines, checks the
        // layout and closes the box with Enter.
        testsupport::onModal<TInfoForm>([&box](TInfoForm* info) {
            box << info->Title() << info->Label1()->text() << info->Label2()->text() << info->Label3()->text();
            const QStringList problems = testsupport::LayoutProblems(info);
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
            QTest::keyClick(info, Qt::Key_Return);
        });
        testsupport::Click(f->StartButton);
        // The room is given back before the first ASSERT and before the files are read; the next
        // round fills the disk again to its own figure.
        disk.drain();
        // Four texts mean that the box came up and was read. With no box the list is empty, and
        // the ASSERT stops the test before box[0] is reached.
        ASSERT_EQ(box.size(), 4) << memo(f->Memo1).toStdString();
        EXPECT_EQ(box[0], QStringLiteral("ディスク容量不足"));
        EXPECT_EQ(box[1], QStringLiteral("ディスクの空き容量が足りないため、データを更新できませんでした。"));
        EXPECT_EQ(box[2], QStringLiteral("データベースは更新前のまま残っています。"));
        EXPECT_EQ(box[3], QStringLiteral("空き容量を増やしてから、もう一度通信処理を行ってください。"));
        EXPECT_FALSE(memo(f->Memo1).contains(QStringLiteral("例外エラー"))) << memo(f->Memo1).toStdString();
        // This tells the two rounds apart. With room 0 the line must be missing, as the run failed
        // earlier; with room 65536 it must be there, so the failure came at the later database
        // step. The same message box is expected in both.
        EXPECT_EQ(memo(f->Memo1).contains(QStringLiteral("最新値データ受信完了")), room > 0)
            << "the run got as far as the database update";
        EXPECT_TRUE(f->StartButton->isEnabled());
        const QMap<QString, QByteArray> after = files();
        // Equal name lists mean that no file was lost and no half-written one left behind. The
        // exemption below covers only the content of allcodename.dat; the file itself must still
        // be there.
        EXPECT_EQ(after.keys(), before.keys());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (it.key() != QLatin1String("allcodename.dat")) // the names may be saved anew
                EXPECT_TRUE(after.value(it.key()) == it.value()) << it.key().toStdString() << " changed";
    }

    // With room again the next run goes through.
    testsupport::Click(f->StartButton);
    EXPECT_EQ(f->StatusPanel->text(), QStringLiteral(" すべての処理が完了しました")) << memo(f->Memo1).toStdString();
}

TEST_F(CommForm, TheTicksOutliveTheCloseButton)
{
    const RegKey screen = RegKey::openCurrentUser(QStringLiteral("SOFTWARE\\DWL\\QVSCREENING"));
    // SetUp stored 1 for all four kinds. With 2, 3 and 5 set to 0 the window opens with only 日足
    // ticked, so the clicks below cover both directions: 日足 goes from 1 to 0, 週足 and 5分足 from 0 to
    // 1, and 月足, not clicked, stays 0.
    for (int k : {2, 3, 5})
        RegWriteInteger(screen, QStringLiteral("CommRecv%1").arg(k), 0);
    TCommForm* f = show();
    ASSERT_TRUE(f->CheckDay->isChecked());
    ASSERT_FALSE(f->CheckWEK->isChecked());
    // 週足 and 5分足 ticked, 日足 unticked, then "閉じる".
    for (QCheckBox* b : {f->CheckWEK, f->CheckM05, f->CheckDay})
        testsupport::ClickControl(b);
    testsupport::ClickControl(f->CloseButton);
    EXPECT_FALSE(f->isVisible());
    const struct {
        int kind;
        int32_t want;
    } stored[] = {{1, 0}, {2, 1}, {3, 0}, {5, 1}};
    for (const auto& c : stored) {
        // Starts at a value that is never expected, so a read that leaves it untouched cannot pass
        // for a stored 0.
        int32_t v = -1;
        EXPECT_TRUE(RegReadInteger(screen, QStringLiteral("CommRecv%1").arg(c.kind), v)) << c.kind;
        EXPECT_EQ(v, c.want) << c.kind;
    }
    // The next window shows them so.
    f = show();
    EXPECT_FALSE(f->CheckDay->isChecked());
    EXPECT_TRUE(f->CheckWEK->isChecked());
    EXPECT_FALSE(f->CheckMON->isChecked());
    EXPECT_TRUE(f->CheckM05->isChecked());
}

TEST_F(CommForm, StopDuringAThrottledDownload)
{
    // Slows the file transfer, so that the timer below finds the bar part of the way. At full
    // speed the download could be over before a tick sees it.
    server->ftpFault(QStringLiteral("throttle=2000"));
    TCommForm* f = show();
    bool clicked = false;
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        // Waits until the bar has moved, so the stop falls into a transfer that is under way and
        // not into the steps before it. The flag is set before the click because the timer goes on
        // ticking, and a second click must not follow.
        if (!clicked && f->StopButton->isVisible() && f->ProgressBar1->isVisible() && f->ProgressBar1->value() > 0) {
            clicked = true;
            testsupport::Click(f->StopButton);
        }
    });
    stopper.start(10);
    testsupport::Click(f->StartButton);
    stopper.stop();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(memo(f->Memo1).contains(QStringLiteral("FTPエラー 中断しました。再度受信が必要です。")))
        << memo(f->Memo1).toStdString();
    EXPECT_TRUE(f->StartButton->isEnabled());
    // The data folder was empty at the start, so a stopped first download must not leave a
    // database file that looks complete.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("SCGIDX.DAT")));
}

// The run starts by itself; the boxes it disables drop the focus, which comes back to "開始",
// framed, once the run is over.
TEST_F(CommForm, AutomaticStartBeginsAfterTheWindowShows)
{
    // Built here and not through show(), because AutoStart has to be set between construction and
    // showing.
    form = std::make_unique<TCommForm>(folder, QDir::tempPath(), nullptr);
    form->AutoStart = true;
    form->show();
    EXPECT_FALSE(form->StartButton->isEnabled());
    ASSERT_TRUE(testsupport::TakeKeyboard(form.get()));
    // No click drives this run, so the test has to pump events until the closing text appears.
    EXPECT_TRUE(
        pumpUntil([&] { return form->StatusPanel->text() == QStringLiteral(" すべての処理が完了しました"); }, 60000))
        << memo(form->Memo1).toStdString();
    // The closing text may be written before the run has wound up. The focus is checked only when
    // Running() is false and the button is enabled again, since a disabled button cannot hold the
    // focus.
    ASSERT_TRUE(pumpUntil([&] { return !form->Running() && form->StartButton->isEnabled(); }, 10000));
    EXPECT_EQ(QApplication::focusWidget(), form->StartButton)
        << "the focus is on " << testsupport::StopName(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(testsupport::ShowsFocusMark(form->StartButton));
}

TEST_F(CommForm, LoginPanelSignsInThroughTheLoginLibrary)
{
    testsupport::JapaneseUiFont font;
    CommModuleState().ReceptNo.clear();
    TCommForm* f = show();
    ASSERT_TRUE(f->PanelLogin->isVisible());
    EXPECT_FALSE(f->PanelTrans->isVisible());
    EXPECT_EQ(f->VersionLabel->text(), QStringLiteral("Screening Version 2.40"));
    EXPECT_FALSE(f->CheckBox1->isVisible());
    expectLayout(f);

    testsupport::Click(f->OKButton);
    EXPECT_EQ(memo(f->MemoStatus), QStringLiteral("ＩＤを入力してください"));
    QTest::mouseClick(f->Edit1, Qt::LeftButton, {}, f->Edit1->rect().center());
    QTest::keyClicks(f->Edit1, server->demoUserId());
    testsupport::Click(f->OKButton);
    // endsWith, because the memo may still hold the line from the first attempt above the new one.
    EXPECT_TRUE(memo(f->MemoStatus).endsWith(QStringLiteral("パスワードを入力してください")));

    // A wrong password: the library's result as text, the panel stays.
    QTest::mouseClick(f->Edit2, Qt::LeftButton, {}, f->Edit2->rect().center());
    QTest::keyClicks(f->Edit2, QStringLiteral("wrong"));
    // displayText() gives what is drawn, while text() would return the password itself. "wrong"
    // has five characters, so five stars are expected.
    EXPECT_EQ(f->Edit2->displayText(), QStringLiteral("*****")) << "one * a character";
    testsupport::Click(f->OKButton);
    EXPECT_TRUE(f->PanelLogin->isVisible());
    EXPECT_FALSE(memo(f->MemoStatus).isEmpty());
    EXPECT_TRUE(f->OKButton->isEnabled());

    // The rejected password is still in the box; without clearing it the right one would be typed
    // on after "wrong".
    f->Edit2->selectAll();
    QTest::keyClick(f->Edit2, Qt::Key_Backspace);
    QTest::keyClicks(f->Edit2, server->demoPassword());
    testsupport::Click(f->OKButton);
    ASSERT_TRUE(f->PanelTrans->isVisible()) << memo(f->MemoStatus).toStdString();
    // ReceptNo was emptied before the window opened, so six characters here can only come from the
    // login. The next check makes sure that they are not the fixture's "000000".
    EXPECT_EQ(CommModuleState().ReceptNo.size(), 6);
    EXPECT_NE(CommModuleState().ReceptNo, QStringLiteral("000000"));
    expectLayout(f);
}

TEST_F(CommForm, AStoredIdLeavesTheFocusInThePasswordBoxAndEnterLogsIn)
{
    CommModuleState().ReceptNo.clear();
    // Stores the id with an empty password, which is the case where the user has only the password
    // left to type. It has to be stored before show(), as the window fills its boxes from it.
    StoreLogin(MakeLoginText(server->demoUserId(), QString()), false);
    TCommForm* f = show();
    ASSERT_TRUE(f->PanelLogin->isVisible());
    ASSERT_EQ(f->Edit1->text(), server->demoUserId());
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    // Typed at once, the password lands in its own (masked) box, and Enter logs in.
    ASSERT_EQ(QApplication::focusWidget(), f->Edit2);
    QTest::keyClicks(QApplication::focusWidget(), server->demoPassword());
    // The id is unchanged, so none of the typed characters went into the unmasked box.
    EXPECT_EQ(f->Edit1->text(), server->demoUserId());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([f] { return f->PanelTrans->isVisible(); }, 15000)) << memo(f->MemoStatus).toStdString();
    EXPECT_EQ(CommModuleState().ReceptNo.size(), 6);
}

// After the login the transfer panel opens with "開始" marked as the button Enter presses, and
// Enter starts the run, as when the window opens already logged in. The run disables the button
// with the focus: meanwhile "中断" has it, and after the run "開始" again, framed, where Enter
// starts the next run.
TEST_F(CommForm, AfterTheLoginEnterStartsTheRun)
{
    testsupport::JapaneseUiFont font;
    CommModuleState().ReceptNo.clear();
    StoreLogin(MakeLoginText(server->demoUserId(), QString()), false);
    TCommForm* f = show();
    ASSERT_TRUE(testsupport::TakeKeyboard(f));
    ASSERT_EQ(QApplication::focusWidget(), f->Edit2);
    QTest::keyClicks(QApplication::focusWidget(), server->demoPassword());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([f] { return f->PanelTrans->isVisible(); }, 15000)) << memo(f->MemoStatus).toStdString();
    // The helper returns a list of problems. Comparing the joined text with "" instead of testing
    // for emptiness makes a failure print what was found.
    EXPECT_EQ(testsupport::UnmarkedEnterButton(f).join(u'\n').toStdString(), "");
    ASSERT_TRUE(QApplication::focusWidget());
    // Where the focus is when the run writes its first line with "中断" up.
    bool sampled = false;
    QWidget* focusInRun = nullptr;
    // Samples the focus once, at the first change of the memo during the run while "中断" is
    // visible. The separate flag is needed because focusInRun can be null for two reasons: no
    // sample was taken, or nothing had the focus.
    const QMetaObject::Connection during = QObject::connect(f->Memo1, &QPlainTextEdit::textChanged, f, [&] {
        if (f->Running() && f->StopButton->isVisible() && !sampled) {
            sampled = true;
            focusInRun = QApplication::focusWidget();
        }
    });
    testsupport::TypeKey(Qt::Key_Return);
    EXPECT_TRUE(
        pumpUntil([&] { return f->StatusPanel->text() == QStringLiteral(" すべての処理が完了しました"); }, 60000))
        << f->StatusPanel->text().toStdString() << "\n"
        << memo(f->Memo1).toStdString();
    // The lambda refers to local variables of this test, while the window lives on until TearDown.
    // Left connected, a later change of the memo would write to variables that no longer exist.
    QObject::disconnect(during);
    ASSERT_FALSE(f->Running());
    EXPECT_TRUE(sampled);
    EXPECT_EQ(focusInRun, f->StopButton) << "the focus while the run goes: "
                                         << testsupport::StopName(focusInRun).toStdString();
    EXPECT_EQ(QApplication::focusWidget(), f->StartButton)
        << "the focus is on " << testsupport::StopName(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(testsupport::ShowsFocusMark(f->StartButton));
    EXPECT_EQ(testsupport::UnmarkedEnterButton(f).join(u'\n').toStdString(), "");
    EXPECT_EQ(testsupport::EnterMissesFocusedButton(f).join(u'\n').toStdString(), "");
}

// Opened already logged in (from the main program's スクリーニング, or after QVScreen's own login):
// "開始", which Enter presses, shows its focus from the opening, before any key; every stop of a
// Tab round shows it, and the progress and trace texts are read, not Tab stops.
TEST_F(CommForm, OpenedLoggedInTheFocusOnStartShowsAtOnce)
{
    testsupport::JapaneseUiFont font;
    TCommForm* f = show();
    ASSERT_TRUE(f->PanelTrans->isVisible());
    ASSERT_TRUE(testsupport::TakeKeyboard(f));
    EXPECT_EQ(QApplication::focusWidget(), f->StartButton)
        << "the focus is on " << testsupport::StopName(QApplication::focusWidget()).toStdString();
    // The check of the opening state comes first, because the Tab round of the next line moves the
    // focus and would hide a missing mark.
    EXPECT_EQ(testsupport::UnmarkedAtOpen(f).join(u'\n').toStdString(), "");
    EXPECT_EQ(testsupport::UnmarkedStopsOf(f).join(u'\n').toStdString(), "");
}

TEST_F(CommForm, TemporaryServersTakeAddressesOnly)
{
    TCommForm* f = show();
    EXPECT_TRUE(f->SetTemporaryServer(1, QStringLiteral("127.0.0.1")));
    // The text begins with a well-formed address but goes on after it, so the whole text has to be
    // checked and not just its start. A refused entry leaves TempServer2 as SetUp reset it, empty.
    EXPECT_FALSE(f->SetTemporaryServer(2, QStringLiteral("1.2.3.4; rm")));
    EXPECT_EQ(CommModuleState().TempServer1, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(CommModuleState().TempServer2, QString());
}

TEST_F(CommForm, LoginPanelTakesTheOtherProductsLoginFileWhenNothingIsStored)
{
    testsupport::JapaneseUiFont font;
    CommModuleState().ReceptNo.clear();
    QTemporaryDir other;
    QDir(other.path()).mkpath(QStringLiteral("meridian/DATA"));
    QFile dat(QDir(other.path()).filePath(QStringLiteral("meridian/DATA/USER_ID.DAT")));
    ASSERT_TRUE(dat.open(QIODevice::WriteOnly));
    // The first line holds id and password without a separator: the first eight characters,
    // "abcd1234", are expected in the id box and the following eight, "pw345678", in the password
    // box. The second line must appear in neither.
    dat.write("abcd1234pw345678\r\nsecond line\r\n");
    dat.close();
    const QString machinePath = QDir(other.path()).filePath(QStringLiteral("machine.reg"));
    QFile machine(machinePath);
    ASSERT_TRUE(machine.open(QIODevice::WriteOnly));
    // The machine-wide settings are replaced by this small text file, whose Path entry leads to
    // the folder above DATA/USER_ID.DAT.
    machine.write(QStringLiteral("[SOFTWARE\\DWL\\MERIDIAN\\1.00]\n\"Path\"=\"%1\"\n")
                      .arg(QDir(other.path()).filePath(QStringLiteral("meridian")))
                      .toUtf8());
    machine.close();
    const QByteArray saved = qgetenv("QV_MACHINE_REGISTRY");
    qputenv("QV_MACHINE_REGISTRY", QFile::encodeName(machinePath));
    const RegKey main = RegKey::openCurrentUser(QStringLiteral("SOFTWARE\\DWL\\QUORVEL2"));
    // Without the save-password flag the file is not read.
    RegWriteInteger(main, QStringLiteral("PassFlag"), 0);
    TCommForm* f = show();
    EXPECT_TRUE(f->Edit1->text().isEmpty());
    // The login file is looked at when a window opens, so the changed flag needs a new one; the
    // first is destroyed before the flag is set.
    form.reset();
    RegWriteInteger(main, QStringLiteral("PassFlag"), 1);
    f = show();
    EXPECT_EQ(f->Edit1->text(), QStringLiteral("abcd1234"));
    EXPECT_EQ(f->Edit2->text(), QStringLiteral("pw345678"));
    // There is no ASSERT between setting the variable and this point, so a failed check above
    // still gets here and later tests do not inherit the replaced file.
    if (saved.isEmpty())
        qunsetenv("QV_MACHINE_REGISTRY");
    else
        qputenv("QV_MACHINE_REGISTRY", saved);
}
