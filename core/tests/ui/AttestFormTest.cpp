// The login dialog against qvtestserver through the real libQVcom.so: login and reception
// number, three tries, Enter, prefill, automatic login, and no password in any store or log.
#include "core/login/AttestLogin.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTrace.h"
#include "core/login/QVcomLink.h"
#include "core/settings/RegInfo.h"
#include "core/tests/SessionTestSetup.h"
#include "core/tests/ui/CoreWinTestApp.h"
#include "core/ui/AttestForm.h"
#include "platform/forms/BorderlessDialog.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/Mouse.h"
#include "platform/forms/Input.h"
#include "platform/settings/Registry.h"
#include "platform/sys/TickCount.h"
#include "platform/threads/MainThread.h"
#include "platform/threads/ReceiveThread.h"
#include "testserver/harness/TestServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qv {
namespace {

using corewintest::ensureApp;
using corewintest::pumpUntil;

void pressEnter(QWidget* w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

class LabelSink : public TraceSink {
public:
    QStringList lines;
    QString receptLabel;
    bool TraceLogging() const override { return true; }
    void AppendLog(const QString& line, bool) override { lines << line; }
    void AppendStatus(const QString& line) override { lines << line; }
    void ClearStatus() override {}
    void SetStatusLabel(int code, const QString& text) override
    {
        lines << text;
        if (code == 103)
            receptLabel = text;
    }
    void ShowImportantNotice() override {}
};

class AttestFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ensureApp();
        server = std::make_unique<test::TestServer>();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        ASSERT_TRUE(dir.isValid());
        qputenv("QV_SETTINGS_DIR", dir.path().toLocal8Bit());
        qputenv("QV_MACHINE_REGISTRY", QFile::encodeName(QDir(dir.path()).filePath("machine.reg")));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // never the user's keyring
        server->clearFaults();
        test::pointSessionAt(*server);
        ASSERT_TRUE(InstallQVcomLink()) << TQVcomLibrary::instance().ErrorText().toStdString();
        SetTraceSink(&sink);
    }
    void TearDown() override
    {
        ReceiveThread::WaitForAll(10000);
        SetTraceSink(nullptr);
        SetQVcomLink(nullptr);
        qunsetenv("QV_MACHINE_REGISTRY");
    }

    static void fillIn(TAttestForm& f, const QString& id, const QString& pw)
    {
        f.Edit1->setText(id);
        f.Edit2->setText(pw);
    }
    // Waits (processing events) until the dialog has closed or ms have passed.
    static void waitClosed(TAttestForm& f, uint32_t ms)
    {
        const uint32_t start = GetTickCount();
        while (f.isVisible() && !TickPassed(start, ms))
            PumpEventsFor(10);
    }

    static std::unique_ptr<test::TestServer> server;
    QTemporaryDir dir;
    LabelSink sink;
};
std::unique_ptr<test::TestServer> AttestFormTest::server;

TEST_F(AttestFormTest, OkLogsInAndTheReceptionNumberArrives)
{
    TAttestForm f;
    f.show();
    fillIn(f, server->demoUserId(), server->demoPassword());
    f.CheckBox1->setChecked(true);
    testsupport::Click(f.ToolBtn1);
    EXPECT_TRUE(f.LoginDone());
    EXPECT_EQ(f.result(), mrOk);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(ReceptNo.size(), 6);
    EXPECT_NE(ReceptNo, "000000");
    EXPECT_EQ(sink.receptLabel, "Request Number [" + ReceptNo + "]");
    EXPECT_NE(LastLiveTick, 0u);
    EXPECT_EQ(RegInfo.UserId, server->demoLoginText().trimmed());

    // Nothing kept the password: not the settings, not the trace, not the server's files.
    ASSERT_TRUE(ReceiveThread::WaitForAll(10000));
    PumpEventsFor(50);
    const QString pw = server->demoPassword();
    EXPECT_FALSE(Registry::currentUser().dump().contains(pw));
    EXPECT_FALSE(Registry::currentUser().dump().contains(ScrambleCredentials(pw)));
    for (const QString& line : sink.lines)
        EXPECT_FALSE(line.contains(pw)) << line.toStdString();
    EXPECT_FALSE(sink.lines.isEmpty());
    QDirIterator it(server->stateDir(), QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith("users.txt") || path.endsWith("control.token"))
            continue; // the server's own user table holds it by design
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        EXPECT_FALSE(file.readAll().contains(pw.toLatin1())) << path.toStdString();
    }
    EXPECT_GT(files, 0) << "the server's log was looked at";
}

TEST_F(AttestFormTest, AProfileNamesTheProductResolvesTheHostAndAsksNoDate)
{
    const TLoginProfile saved = LoginProfile();
    struct Restore {
        TLoginProfile p;
        ~Restore() { LoginProfile() = p; }
    } restore{saved};
    LoginProfile().ProductLabel = QStringLiteral("Screening Viewer");
    LoginProfile().VersionText = QStringLiteral("Version 1.31");
    LoginProfile().ResolveLoginHost = true;
    LoginProfile().AskServerDate = false;
    LoginServerAddress = QStringLiteral("localhost");
    TAttestForm f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_TRUE(f.Label9->isVisible());
    EXPECT_EQ(f.Label9->text(), QStringLiteral("Screening Viewer"));
    EXPECT_EQ(f.VersionLabel->text(), QStringLiteral("Version 1.31"));
    EXPECT_FALSE(f.Label9->geometry().intersects(f.VersionLabel->geometry()));
    const QStringList problems = testsupport::LayoutProblems(&f);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();

    const int dataRequests = int(server->requestLog(QStringLiteral("data")).size());
    testsupport::Click(f.Edit1);
    QTest::keyClicks(f.Edit1, server->demoUserId());
    testsupport::Click(f.Edit2);
    QTest::keyClicks(f.Edit2, server->demoPassword());
    EXPECT_EQ(f.Edit2->displayText(), QString(server->demoPassword().size(), u'*')) << "one * a character";
    testsupport::Click(f.ToolBtn1);
    waitClosed(f, 10000);
    EXPECT_TRUE(f.LoginDone());
    EXPECT_EQ(LoginServerAddress, QStringLiteral("127.0.0.1")) << "the host name was resolved first";
    ASSERT_TRUE(ReceiveThread::WaitForAll(10000));
    PumpEventsFor(50);
    EXPECT_EQ(int(server->requestLog(QStringLiteral("data")).size()), dataRequests) << "no date request";

    // Without the profile's flag the stored address stays as it is.
    LoginProfile().ResolveLoginHost = false;
    LoginServerAddress = QStringLiteral("localhost");
    LoginToServer(server->demoLoginText());
    EXPECT_EQ(LoginServerAddress, QStringLiteral("localhost"));
}

TEST_F(AttestFormTest, ThreeRefusedTriesLeaveOnlyCancel)
{
    ASSERT_TRUE(server->fault("login kind=I1 answer=NG"));
    TAttestForm f;
    f.show();
    fillIn(f, "abcdefg", "wrong");
    for (int i = 1; i <= 3; ++i) {
        testsupport::Click(f.ToolBtn1);
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.Tries(), i);
        EXPECT_EQ(f.Memo1->toPlainText(), "認証に失敗しました. [102]");
        EXPECT_EQ(f.ToolBtn1->isEnabled(), i < 3);
        EXPECT_TRUE(f.ToolBtn2->isEnabled());
    }
    // Enter after the third failure neither logs in nor closes the dialog as logged in.
    pressEnter(f.Edit2);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.Tries(), 3);
    testsupport::Click(f.ToolBtn2);
    EXPECT_EQ(f.result(), mrCancel);
    EXPECT_FALSE(f.LoginDone());
}

TEST_F(AttestFormTest, MaintenanceAndMissingInput)
{
    ASSERT_TRUE(server->fault("login kind=I1 answer=MT"));
    TAttestForm f;
    f.show();
    fillIn(f, "", "pw");
    testsupport::Click(f.ToolBtn1);
    EXPECT_EQ(f.Memo1->toPlainText(), "ＩＤを入力してください");
    fillIn(f, "abcdefg", " ");
    testsupport::Click(f.ToolBtn1);
    EXPECT_EQ(f.Memo1->toPlainText(), "パスワードを入力してください");
    EXPECT_EQ(f.Tries(), 0);
    fillIn(f, "abcdefg", "pw");
    pressEnter(f.Edit2); // Enter logs in
    EXPECT_EQ(f.Tries(), 1);
    EXPECT_EQ(f.Memo1->toPlainText(), "ただいまメンテナンス中です.しばらくお待ちください.");
}

TEST_F(AttestFormTest, PrefillAndAutomaticLogin)
{
    // The ID from the settings; the other product's file fills nothing then.
    Registry::currentUser().writeString(kMainKey, "UserId", ScrambleCredentials(server->demoUserId()));
    {
        TAttestForm f;
        EXPECT_EQ(f.Edit1->text(), server->demoUserId());
        EXPECT_TRUE(f.Edit2->text().isEmpty()) << "no keyring here: no password kept";
        EXPECT_TRUE(f.CheckBox1->isChecked());
        EXPECT_EQ(RegInfo.AutoAttest, 0);
    }

    // No stored login: the other product's USER_ID.DAT (ID 1-8, password 9-16) and AutoAttest.
    Registry::currentUser().deleteValue(kMainKey, "UserId");
    QDir(dir.path()).mkpath("meridian/DATA");
    QFile dat(QDir(dir.path()).filePath("meridian/DATA/USER_ID.DAT"));
    ASSERT_TRUE(dat.open(QIODevice::WriteOnly));
    dat.write("12345678pw345678\r\nsecond line\r\n");
    dat.close();
    QFile machine(QDir(dir.path()).filePath("machine.reg"));
    ASSERT_TRUE(machine.open(QIODevice::WriteOnly));
    machine.write(QStringLiteral("[SOFTWARE\\DWL\\MERIDIAN\\1.00]\n\"Path\"=\"%1\"\n")
                      .arg(QDir(dir.path()).filePath("meridian"))
                      .toUtf8());
    machine.close();
    RegInfo.AutoAttest = -1;
    {
        TAttestForm f;
        EXPECT_EQ(f.Edit1->text(), "12345678");
        EXPECT_EQ(f.Edit2->text(), "pw345678");
        EXPECT_EQ(RegInfo.AutoAttest, 1);
    }

    // AutoAttest with a filled-in ID: the dialog logs in by itself after 500 ms.
    Registry::currentUser().writeString(kMainKey, "UserId", ScrambleCredentials(server->demoUserId()));
    RegInfo.AutoAttest = 1;
    TAttestForm f;
    f.Edit2->setText(server->demoPassword());
    f.show();
    waitClosed(f, 5000);
    EXPECT_TRUE(f.LoginDone());
    EXPECT_EQ(f.result(), mrOk);
    EXPECT_EQ(f.Tries(), 1);
}

// The first empty box has the focus when the dialog shows, so Enter never sends an empty entry:
// the ID box without a stored ID, the password box with a stored ID and no stored password.
TEST_F(AttestFormTest, TheFirstEmptyBoxTakesTheFocus)
{
    RegInfo = TRegInfo{};
    {
        TAttestForm f;
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        EXPECT_TRUE(pumpUntil([&] { return f.focusWidget() == f.Edit1; }, 5000));
    }
    Registry::currentUser().writeString(kMainKey, "UserId", ScrambleCredentials(server->demoUserId()));
    RegInfo.AutoAttest = 1;
    TAttestForm f;
    ASSERT_EQ(f.Edit1->text(), server->demoUserId());
    ASSERT_TRUE(f.Edit2->text().isEmpty());
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_TRUE(pumpUntil([&] { return f.focusWidget() == f.Edit2; }, 5000));
    EXPECT_EQ(f.Tries(), 0) << "no automatic login without a password";
    // The user types the password where the focus is and presses Enter.
    QTest::keyClicks(f.focusWidget(), server->demoPassword());
    QTest::keyClick(f.focusWidget(), Qt::Key_Return);
    waitClosed(f, 10000);
    EXPECT_TRUE(f.LoginDone());
    EXPECT_EQ(f.result(), mrOk);
    EXPECT_EQ(f.Tries(), 1);
}

// Enter with an entry missing asks for it and puts the keys there: the password the user types
// next goes into the password box, never into the ID box in clear; then Enter logs in.
TEST_F(AttestFormTest, EnterWithAnEntryMissingPutsTheKeysWhereItIsAsked)
{
    RegInfo = TRegInfo{};
    TAttestForm f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ASSERT_TRUE(pumpUntil([&] { return f.focusWidget() == f.Edit1; }, 5000));
    QTest::keyClick(f.Edit1, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return f.Memo1->toPlainText() == QStringLiteral("ＩＤを入力してください"); }, 5000));
    EXPECT_EQ(f.focusWidget(), f.Edit1);
    QTest::keyClicks(f.focusWidget(), server->demoUserId());
    QTest::keyClick(f.focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(
        pumpUntil([&] { return f.Memo1->toPlainText() == QStringLiteral("パスワードを入力してください"); }, 5000));
    EXPECT_EQ(f.focusWidget(), f.Edit2) << "the password would be typed into the ID box";
    QTest::keyClicks(f.focusWidget(), server->demoPassword());
    EXPECT_EQ(f.Edit1->text(), server->demoUserId());
    QTest::keyClick(f.focusWidget(), Qt::Key_Return);
    waitClosed(f, 10000);
    EXPECT_TRUE(f.LoginDone());
    EXPECT_EQ(f.Tries(), 1);
}

TEST_F(AttestFormTest, LoginWhileAKeepAliveRunsCountsAsDone)
{
    SessionCallActive = true;
    TAttestForm f;
    f.show();
    fillIn(f, "abcdefg", "pw");
    testsupport::Click(f.ToolBtn1);
    SessionCallActive = false;
    EXPECT_TRUE(f.LoginDone());
    EXPECT_EQ(f.Tries(), 0);
    EXPECT_TRUE(server->requestLog("login").isEmpty() ||
                !server->requestLog("login").back().startsWith("\x02I11abcdefg"));
}

// Without a keyring, ticking "keep the password" says once in the status line that it cannot be
// kept; the login goes on as before.
TEST_F(AttestFormTest, TickingKeepPasswordWithoutAKeyringSaysSoOnce)
{
    RegInfo = TRegInfo{};
    RegInfo.PassFlag = 0;
    TAttestForm f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ASSERT_FALSE(f.CheckBox1->isChecked());
    ASSERT_TRUE(f.Memo1->toPlainText().isEmpty());

    testsupport::Click(f.CheckBox1);
    ASSERT_TRUE(f.CheckBox1->isChecked());
    EXPECT_EQ(f.Memo1->toPlainText(), kNoKeyringText);

    // Once: another tick leaves the status line to what came after.
    testsupport::Click(f.ToolBtn1);
    const QString missing = f.Memo1->toPlainText();
    EXPECT_EQ(missing, QStringLiteral("ＩＤを入力してください"));
    testsupport::Click(f.CheckBox1);
    testsupport::Click(f.CheckBox1);
    ASSERT_TRUE(f.CheckBox1->isChecked());
    EXPECT_EQ(f.Memo1->toPlainText(), missing);

    QTest::keyClicks(f.Edit1, server->demoUserId());
    QTest::keyClicks(f.Edit2, server->demoPassword());
    testsupport::Click(f.ToolBtn1);
    EXPECT_TRUE(pumpUntil([&] { return !f.isVisible(); }, 10000));
    EXPECT_TRUE(f.LoginDone());
    EXPECT_EQ(RegInfo.PassFlag, 1);
    EXPECT_TRUE(ReadStoredLogin().password.isEmpty());
}

// A first start with the box already ticked and no keyring: the status line says so as the dialog
// opens, before the user logs in with the box as it came.
TEST_F(AttestFormTest, TheKeepPasswordBoxTickedAtTheStartWithoutAKeyringSaysSo)
{
    RegInfo = TRegInfo{};
    RegInfo.PassFlag = 1;
    TAttestForm f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ASSERT_TRUE(f.CheckBox1->isChecked());
    EXPECT_EQ(f.Memo1->toPlainText(), kNoKeyringText);

    QTest::keyClicks(f.Edit1, server->demoUserId());
    QTest::keyClicks(f.Edit2, server->demoPassword());
    QTest::keyClick(f.Edit2, Qt::Key_Return);
    EXPECT_TRUE(pumpUntil([&] { return !f.isVisible(); }, 10000));
    EXPECT_TRUE(f.LoginDone());
    EXPECT_EQ(RegInfo.PassFlag, 1);
    EXPECT_TRUE(ReadStoredLogin().password.isEmpty());
}

// Real clicks reach the login dialog's edits and check box; only the title bar drags it.
TEST_F(AttestFormTest, MouseReachesTheEditsAndTheTitleBarDrags)
{
    RegInfo = TRegInfo{};
    TAttestForm f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    const QPoint start = f.pos();
    for (QLineEdit* e : {f.Edit1, f.Edit2}) {
        e->setText(QStringLiteral("abcd"));
        e->setCursorPosition(4);
        QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(1, e->height() / 2));
        EXPECT_EQ(e->cursorPosition(), 0) << e->objectName().toStdString();
    }
    const bool keep = f.CheckBox1->isChecked();
    testsupport::Click(f.CheckBox1);
    EXPECT_NE(f.CheckBox1->isChecked(), keep);
    EXPECT_EQ(f.pos(), start);

    QWidget* title = f.TitleLabel();
    const QPoint local(title->width() / 2, title->height() / 2);
    QTest::mousePress(title, Qt::LeftButton, {}, local);
    QTest::mouseMove(title, local + QPoint(20, 10));
    QTest::mouseRelease(title, Qt::LeftButton, {}, local + QPoint(20, 10));
    EXPECT_EQ(f.pos(), start + QPoint(20, 10));
}

// The password box beside the ID box, typed into with the mouse and keys, looks as the ID box
// showing the same stars, with and without the focus, under a light and a dark desktop: its star
// style is built on the program's own style, here one that is not the desktop's default (set before
// the application was made, so a case of its own).
TEST(LoginEdits, ThePasswordBoxLooksAsTheIdBoxUnderTheProgramsOwnStyle)
{
    // A style set before the application is made stays its maker's: the focus style replaces it
    // without deleting it, so it is kept here.
    static QStyle* programsStyle = nullptr;
    testsupport::ensureOffscreenApp("qv_core_ui_tests", [] {
        programsStyle = QStyleFactory::create(QStringLiteral("Windows"));
        QApplication::setStyle(programsStyle);
    });
    const auto* style = qobject_cast<const QProxyStyle*>(QApplication::style());
    ASSERT_TRUE(style && style->baseStyle()->name() == QLatin1String("windows"))
        << "the program's style must be made before the application (a case of its own)";
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0); // a steady cursor, the same in both pictures
    testsupport::onEachDesktop([&](bool) {
        BorderlessDialog box;
        box.resize(300, 120);
        QLineEdit *id = nullptr, *password = nullptr;
        MakeLoginEdits(box.ContentArea(), 20, 10, id, password);
        box.show();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        testsupport::Click(id);
        QTest::keyClicks(id, QStringLiteral("****"));
        testsupport::Click(password);
        QTest::keyClicks(password, QStringLiteral("abcd"));
        ASSERT_TRUE(pumpUntil([&] { return password->hasFocus() && password->displayText() == id->text(); }, 5000));
        const QImage passwordFocused = password->grab().toImage(), idPlain = id->grab().toImage();
        testsupport::Click(id);
        QTest::keyClick(id, Qt::Key_End);
        ASSERT_TRUE(pumpUntil([&] { return id->hasFocus() && id->cursorPosition() == 4; }, 5000));
        const QImage idFocused = id->grab().toImage(), passwordPlain = password->grab().toImage();
        EXPECT_TRUE(passwordPlain == idPlain) << "without the focus";
        EXPECT_TRUE(passwordFocused == idFocused) << "with the focus";
    });
    QApplication::setCursorFlashTime(flash);
}

} // namespace
} // namespace qv
