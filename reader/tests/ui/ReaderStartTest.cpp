// The program entry: the window comes up with or without a reception number, and without a
// login dialog at the start (the login comes before the first list request).
#include "core/tests/ui/CompanionStartFixture.h"

#include "core/ui/DesktopSetup.h"
#include "platform/testsupport/OffscreenApp.h"

#include "reader/engine/ReaderSettings.h"
#include "reader/tests/ui/ReaderTestApp.h"
#include "reader/ui/QVRMain.h"
#include "reader/ui/ReaderStart.h"

using namespace qv;
using namespace qv::reader;

namespace {

class ReaderStart : public test::CompanionStartTest {
protected:
    void SetUp() override
    {
        readerTestApp();
        CompanionStartTest::SetUp();
        pointLoginAt(QString::fromLatin1(kQuorvelKey));
    }
};

// Two monitors, the primary one on the left.
class ReaderStartOnTwoMonitors : public ReaderStart {
protected:
    void SetUp() override
    {
        testsupport::UseOffscreenScreens({kLeft, kRight});
        ReaderStart::SetUp();
    }
    static constexpr QRect kLeft{0, 0, 1366, 768}, kRight{1366, 0, 1920, 1080};
};

} // namespace

TEST_F(ReaderStart, TheWindowComesUpWithoutALoginDialog)
{
    for (const QStringList& args :
         {QStringList{QStringLiteral("123456"), QStringLiteral("code:72031")}, QStringList{}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        shown.clear();
        versionText.clear();
        answerLogin({}); // a dialog that showed would be cancelled and noted
        EXPECT_EQ(RunQVReader(args, options()), 0);
        answer.disconnect();
        answer.stop();
        EXPECT_EQ(shown, QString::fromLatin1(TQVNMainForm::staticMetaObject.className()));
        EXPECT_TRUE(versionText.isEmpty()) << versionText.toStdString();
        EXPECT_EQ(LoginProfile().ProgramNo, 100);
        EXPECT_FALSE(LoginProfile().AskServerDate);
    }
}

// Started alone with its window kept on the right monitor: the login before the first list opens
// on that monitor too, not on the primary one.
TEST_F(ReaderStartOnTwoMonitors, TheLoginDialogOpensOnTheMonitorOfTheRestoredWindow)
{
    InstallWindowPlacement();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    TReaderSettings kept;
    LoadReaderSettings(kept, Registry::currentUser());
    kept.Left = kRight.left() + 200;
    kept.Top = 100;
    kept.Width = 975;
    kept.Height = 700;
    ASSERT_TRUE(SaveReaderSettings(kept, Registry::currentUser()));
    QRect login, window;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* f = qobject_cast<TAttestForm*>(QApplication::activeModalWidget());
        if (!f || !f->isVisible() || !f->ToolBtn2->isEnabled())
            return;
        login = f->frameGeometry();
        answer.stop();
        testsupport::Click(f->ToolBtn2);
    });
    answer.start();
    TCompanionStartOptions o = options();
    o.OnShown = [&](QWidget* w) {
        window = w->frameGeometry();
        testsupport::pumpUntil([&] { return login.isValid(); }, 20000);
    };
    EXPECT_EQ(RunQVReader({}, o), 0);
    ASSERT_TRUE(kRight.contains(window)) << window.x() << "," << window.y();
    ASSERT_TRUE(login.isValid()) << "no login dialog came";
    EXPECT_TRUE(kRight.contains(login)) << login.x() << "," << login.y();
}
