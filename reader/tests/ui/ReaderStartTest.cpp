// The program entry: the window comes up with or without a reception number, and without a
// login dialog at the start (the login comes before the first list request).
#include "core/tests/ui/CompanionStartFixture.h"

#include "core/ui/DesktopSetup.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/OffscreenApp.h"

#include "reader/engine/ReaderSettings.h"
#include "reader/tests/ui/ReaderTestApp.h"
#include "reader/ui/QVRMain.h"
#include "reader/ui/NewsGrid.h"
#include "reader/ui/ReaderStart.h"

#include <QDir>
#include <QSet>
#include <QToolButton>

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
    // The reader's news service is the test server, its clock at 2024-01-10 10:30.
    void pointNewsAtServer()
    {
        Registry& reg = Registry::currentUser();
        const QString news = QStringLiteral("127.0.0.1:%1").arg(server->httpPort());
        for (const char* n : {"NewsServer", "ReplaceServer1", "ReplaceServer2"})
            reg.writeString(QString::fromLatin1(kReaderKey), QString::fromLatin1(n), news);
        ASSERT_TRUE(server->writeDeploymentFile(qEnvironmentVariable("QV_SETTINGS_DIR")));
        ASSERT_EQ(server->control(QStringLiteral("clock 2024-01-10 10:30")), QStringLiteral("OK"));
    }
    // Each login dialog once it is up, idle and active: Escape for the first `escapes` of them, then
    // the demo login typed in and OK. `dialogs` counts the dialogs answered.
    void logInAfterEscapes(int escapes)
    {
        answer.setInterval(50);
        QObject::connect(&answer, &QTimer::timeout, [this, escapes] {
            auto* f = qobject_cast<TAttestForm*>(QApplication::activeModalWidget());
            if (!f || !f->isVisible() || !f->ToolBtn2->isEnabled() || !f->isActiveWindow())
                return;
            if (++dialogs <= escapes) {
                testsupport::TypeKey(Qt::Key_Escape);
                return;
            }
            answer.stop();
            testsupport::TypeInto(f->Edit1, server->demoUserId(), false);
            testsupport::TypeInto(f->Edit2, server->demoPassword(), false);
            testsupport::Click(f->ToolBtn1);
        });
        answer.start();
    }
    int dialogs = 0;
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

// Started alone, Escape on the login: the window comes up with empty lists and says why, the whole
// sentence at the default width. Each view button then asks for the login again: 日付指定 first
// (Escape there opens no calendar), and logged in there the calendar's news day can be picked and
// its list shows; 最新ニュース shows the latest news.
class ReaderStartAlone : public ReaderStart, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        // The smaller of the users' screens: the window opens in its first size.
        testsupport::UseOffscreenScreens({QRect(0, 0, 1366, 768)});
        ReaderStart::SetUp();
    }
};
INSTANTIATE_TEST_SUITE_P(ViewButton, ReaderStartAlone, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param == 0 ? "Latest" : "Date"; });

TEST_P(ReaderStartAlone, EscapeOnTheLoginIsSaidAndAViewButtonAsksForItAgain)
{
    const int button = GetParam();
    pointNewsAtServer();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(server->control(QStringLiteral("news rep 1")), QStringLiteral("OK"));

    // The login dialogs get Escape until the last one, which gets the demo login.
    logInAfterEscapes(button == 1 ? 2 : 1);
    bool looked = false;
    TCompanionStartOptions o = options();
    o.OnShown = [&](QWidget* w) {
        auto* form = qobject_cast<TQVNMainForm*>(w);
        ASSERT_TRUE(form);
        ASSERT_TRUE(testsupport::pumpUntil(
            [&] { return dialogs == 1 && form->Ready && !QApplication::activeModalWidget(); }, 30000))
            << "no login dialog came before the first list";
        const auto notLoggedIn = [&] {
            EXPECT_EQ(form->NewsListGrid->ShownRows(), 0);
            EXPECT_EQ(form->DiscListGrid->ShownRows(), 0);
            EXPECT_TRUE(form->TitlePanel->isVisible());
            EXPECT_TRUE(form->TitlePanel->text().contains(QStringLiteral("ログインしていない")))
                << form->TitlePanel->text().toStdString();
            EXPECT_TRUE(form->TitlePanel->text().contains(form->ImageNew->text()));
            EXPECT_FALSE(form->NewsTimer->isActive()) << "the poll would ask again by itself";
        };
        notLoggedIn();
        // The whole reason shows in the window's first size.
        EXPECT_EQ(form->width(), TReaderSettings{}.Width);
        QApplication::processEvents();
        const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            form->grab().save(QDir(dir).filePath(QStringLiteral("reader-not-logged-in.png")));
        const QStringList cut =
            testsupport::LayoutProblems(form->TitlePanel->parentWidget()).filter(QStringLiteral("TitlePanel"));
        EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();

        if (button == 1) {
            // Escape on 日付指定's login: no calendar, nothing else changes.
            testsupport::Click(form->ImageDate);
            EXPECT_EQ(dialogs, 2) << "日付指定 did not ask for the login";
            EXPECT_FALSE(form->CalendarPanel->isVisible());
            notLoggedIn();
            // Logged in there: the calendar opens on the news day, which a click takes.
            testsupport::Click(form->ImageDate);
            EXPECT_EQ(dialogs, 3) << "日付指定 did not ask for the login again";
            ASSERT_TRUE(testsupport::pumpUntil([&] { return form->CalendarPanel->isVisible(); }, 30000));
            TStringGrid* g = form->CalendarGrid;
            const int day = form->CalendarDateAt(g->Col(), g->Row());
            EXPECT_EQ(day, 20240110);
            ASSERT_TRUE(form->ValidDay(day));
            const TRect r = g->CellRect(g->Col(), g->Row());
            testsupport::ClickAt(g->viewport(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
            EXPECT_FALSE(form->CalendarPanel->isVisible());
            EXPECT_EQ(form->ChosenDate, day);
            EXPECT_TRUE(form->ImageDate->isChecked());
        } else {
            testsupport::Click(form->ImageNew);
            EXPECT_EQ(dialogs, 2) << "the view button did not ask for the login";
        }
        EXPECT_TRUE(testsupport::pumpUntil([&] { return form->NewsListGrid->ShownRows() > 0; }, 30000));
        bool number = false;
        EXPECT_GT(form->ReceptNo.trimmed().toInt(&number), 0);
        EXPECT_TRUE(number);
        EXPECT_FALSE(form->TitlePanel->text().contains(QStringLiteral("ログインしていない")));
        EXPECT_TRUE(form->NewsTimer->isActive());
        looked = true;
    };
    EXPECT_EQ(RunQVReader({}, o), 0);
    EXPECT_TRUE(looked);
}

// Started alone and logged in: the date calendar and the code panel keep the keyboard while they
// are open. F2 (F3) opens one from the disclosure list; Tab and Shift+Tab go round its own stops
// (none behind it), Escape closes it back to the list. The calendar opened again, a click beside
// it on the news list closes it.
TEST_F(ReaderStart, OpenPanelsKeepTabAndEscapeGivesTheFocusBack)
{
    pointNewsAtServer();
    if (HasFatalFailure())
        return;
    logInAfterEscapes(0);
    bool looked = false;
    TCompanionStartOptions o = options();
    o.OnShown = [&](QWidget* w) {
        auto* form = qobject_cast<TQVNMainForm*>(w);
        ASSERT_TRUE(form);
        ASSERT_TRUE(testsupport::pumpUntil(
            [&] { return form->Ready && form->NewsListGrid->ShownRows() > 0 && !QApplication::activeModalWidget(); },
            30000));
        const auto focus = [] { return QApplication::focusWidget(); };
        ASSERT_TRUE(testsupport::TakeKeyboard(form));
        ASSERT_TRUE(testsupport::TabTo(form->DiscListGrid)) << "Tab reaches the disclosure list";
        // The calendar (F2) and the code panel (F3), each with the stop that takes the keyboard
        // and the others on its round.
        struct Panel {
            const char* name;
            Qt::Key key;
            QWidget* panel;
            QWidget* first;
            QList<QWidget*> others;
        };
        const Panel panels[] = {{"calendar",
                                 Qt::Key_F2,
                                 form->CalendarPanel,
                                 form->CalendarGrid,
                                 {form->YFImage, form->YNImage, form->Label2}},
                                {"code panel", Qt::Key_F3, form->CodePanel, form->CodeEdit, {form->Label7}}};
        for (const Panel& p : panels) {
            SCOPED_TRACE(p.name);
            testsupport::TypeKey(p.key);
            ASSERT_TRUE(testsupport::pumpUntil([&] { return p.panel->isVisible(); }, 5000));
            ASSERT_EQ(focus(), p.first);
            for (const bool back : {false, true}) {
                SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
                QSet<QWidget*> stops;
                for (int i = 0; i < 8; ++i) {
                    testsupport::TypeKey(back ? Qt::Key_Backtab : Qt::Key_Tab,
                                         back ? Qt::ShiftModifier : Qt::NoModifier);
                    ASSERT_TRUE(p.panel->isVisible()) << "Tab " << i + 1 << " closed the panel";
                    ASSERT_TRUE(p.panel->isAncestorOf(focus()))
                        << "Tab " << i + 1 << " went behind the panel to "
                        << (focus() ? focus()->objectName().toStdString() : std::string("nothing"));
                    stops.insert(focus());
                }
                EXPECT_TRUE(stops.contains(p.first)) << "the round comes back to where it began";
                for (QWidget* w : p.others)
                    EXPECT_TRUE(stops.contains(w)) << w->objectName().toStdString() << " is on the round";
            }
            testsupport::TypeKey(Qt::Key_Escape);
            EXPECT_TRUE(testsupport::pumpUntil([&] { return !p.panel->isVisible(); }, 5000));
            EXPECT_EQ(focus(), form->DiscListGrid) << "the focus goes back where it was";
        }

        // A click beside the open calendar moves the focus there, and the calendar closes.
        testsupport::TypeKey(Qt::Key_F2);
        ASSERT_TRUE(testsupport::pumpUntil([&] { return form->CalendarPanel->isVisible(); }, 5000));
        QWidget* list = form->NewsListGrid->viewport();
        const QRect under(list->mapFrom(form, form->CalendarPanel->geometry().topLeft()), form->CalendarPanel->size());
        QPoint beside(list->width() - 10, list->height() - 10);
        ASSERT_FALSE(under.contains(beside));
        testsupport::ClickAt(list, beside);
        EXPECT_TRUE(testsupport::pumpUntil([&] { return !form->CalendarPanel->isVisible(); }, 5000))
            << "the calendar stayed open with the focus on "
            << (focus() ? focus()->objectName().toStdString() : std::string("nothing"));
        EXPECT_EQ(focus(), form->NewsListGrid);
        looked = true;
    };
    EXPECT_EQ(RunQVReader({}, o), 0);
    EXPECT_TRUE(looked);
}
