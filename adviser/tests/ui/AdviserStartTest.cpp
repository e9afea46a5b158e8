// The program entry: its own login dialog (login kind "2", program 106) or a reception number
// given as argument 1, against the local test server.
#include "core/tests/ui/CompanionStartFixture.h"

#include "adviser/engine/AdviserSettings.h"
#include "adviser/engine/QVASock.h"
#include "adviser/tests/ui/AdviserTestApp.h"
#include "adviser/ui/AdviserStart.h"
#include "adviser/ui/QVAMainUnit.h"
#include "core/ui/DesktopSetup.h"
#include "core/ui/QVInfo.h"
#include "core/ui/QVTrace.h"
#include "platform/settings/Registry.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/Modal.h"
#include "platform/testsupport/OffscreenApp.h"
#include "testserver/harness/ProgramRun.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QSplitter>
#include <QTest>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <array>
#include <functional>
#include <map>

using namespace qv;
using namespace qv::adv;

namespace {

class AdviserStart : public test::CompanionStartTest {
protected:
    void SetUp() override
    {
        adviserTestApp();
        CompanionStartTest::SetUp();
        pointLoginAt(QString::fromLatin1(qv::adv::kMainKey));
    }
    // The settings of a run with its own place and data folder, so that stored panel sizes apply.
    void placeOwnWindow(const QString& dataFolder)
    {
        Registry& reg = Registry::currentUser();
        reg.writeString(QString::fromLatin1(kMainDataKey), QStringLiteral("INSTALLDATADIR"), dataFolder);
        for (const char* name : {"FormLeft", "FormTop"})
            ASSERT_TRUE(reg.writeDword(own(), QString::fromLatin1(name), 10));
        ASSERT_TRUE(reg.writeDword(own(), QStringLiteral("FormWidth"), 1000));
        ASSERT_TRUE(reg.writeDword(own(), QStringLiteral("FormHeight"), 720));
    }
    static QString own() { return QString::fromLatin1(kAdviserKey); }
    static int storedSize(const QString& name)
    {
        return int(Registry::currentUser().readDword(own(), name).value_or(0));
    }
    // One run: `user` acts on the shown window, then the window system closes it.
    void run(const QString& recept, const std::function<void(TMainForm&)>& user)
    {
        TCompanionStartOptions o = options();
        o.runLoop = true;
        bool closed = false;
        o.OnShown = [&](QWidget* w) {
            auto* f = qobject_cast<TMainForm*>(w);
            ASSERT_TRUE(f);
            testsupport::ActThenCloseInLoop(
                f, [&, f] { user(*f); }, [] { return !AnyAdviserBusy(); }, &closed);
        };
        EXPECT_EQ(RunQVAdviser({recept}, o), 0);
        EXPECT_TRUE(closed);
        // A window closed before the explicit quit has posted the automatic quit too. Handled
        // after the loop it would end the next run's login dialog the moment it opens.
        QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    }
    // The splitters of a page: rows, upper row, lower row.
    static std::array<QSplitter*, 3> splitters(TMainForm& f, int page)
    {
        QWidget* base = f.findChild<QStackedWidget*>()->widget(page);
        auto* rows = base->findChild<QSplitter*>(QString(), Qt::FindDirectChildrenOnly);
        return std::array<QSplitter*, 3>{rows, qobject_cast<QSplitter*>(rows->widget(0)),
                                         qobject_cast<QSplitter*>(rows->widget(1))};
    }
    // The sizes of the second panels of a page's three splitters, as shown.
    static std::array<int, 3> shownSizes(TMainForm& f, int page)
    {
        testsupport::SettleLayouts();
        std::array<int, 3> out{};
        const auto s = splitters(f, page);
        for (size_t k = 0; k < 3; ++k)
            out[k] = s[k]->sizes().value(1);
        return out;
    }
    // Shows market page B with its button.
    static void showPageB(TMainForm& f)
    {
        auto* stack = f.findChild<QStackedWidget*>();
        ASSERT_TRUE(pumpUntil(
            [&] {
                if (stack->currentIndex() != 1 && !AnyAdviserBusy() && f.PositionSPBtn->isEnabled())
                    testsupport::Click(f.PositionSPBtn);
                return stack->currentIndex() == 1;
            },
            20000));
    }
};

} // namespace

namespace {

// Two monitors: the login before the window opens on the monitor the window then takes.
class AdviserStartOnTwoMonitors : public AdviserStart {
protected:
    void SetUp() override
    {
        testsupport::UseOffscreenScreens(layout());
        AdviserStart::SetUp();
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        InstallWindowPlacement(); // as the program
        DeleteAdviserSettings(Registry::currentUser());
    }
    virtual QList<QRect> layout() const { return testsupport::TwoMonitors(); }
    void expectTheLoginOnTheWindowsMonitor()
    {
        answerLogin({server->demoPassword()});
        EXPECT_EQ(RunQVAdviser({}, options()), 0);
        ASSERT_EQ(shown, TMainForm::staticMetaObject.className());
        EXPECT_EQ(
            testsupport::OffWindowScreen(QStringLiteral("login"), loginFrame, windowFrame).join(u'\n').toStdString(),
            "");
    }
};
// The primary on the right: its corner is not the desktop's.
class AdviserFirstStartOnTwoMonitors : public AdviserStartOnTwoMonitors {
protected:
    QList<QRect> layout() const override { return testsupport::TwoMonitorsPrimaryOnTheRight(); }
};

} // namespace

// The window last left on the second monitor.
TEST_F(AdviserStartOnTwoMonitors, TheLoginOpensOnTheMonitorOfTheRestoredWindow)
{
    Registry& reg = Registry::currentUser();
    const QRect kept(testsupport::TwoMonitors()[1].topLeft() + QPoint(200, 100), QSize(1000, 720));
    ASSERT_TRUE(reg.writeDword(own(), QStringLiteral("FormLeft"), uint32_t(kept.left())));
    ASSERT_TRUE(reg.writeDword(own(), QStringLiteral("FormTop"), uint32_t(kept.top())));
    ASSERT_TRUE(reg.writeDword(own(), QStringLiteral("FormWidth"), uint32_t(kept.width())));
    ASSERT_TRUE(reg.writeDword(own(), QStringLiteral("FormHeight"), uint32_t(kept.height())));
    expectTheLoginOnTheWindowsMonitor();
    EXPECT_TRUE(testsupport::TwoMonitors()[1].contains(windowFrame.center()))
        << windowFrame.x() << "," << windowFrame.y();
}

// Nothing kept: the window's first place.
TEST_F(AdviserFirstStartOnTwoMonitors, TheLoginOpensOnTheMonitorOfTheWindow) { expectTheLoginOnTheWindowsMonitor(); }

TEST_F(AdviserStart, CancelledLoginEndsWithoutTheWindow)
{
    expectCancelledLoginEnds(RunQVAdviser, QStringLiteral("Version 1.06"));
}

TEST_F(AdviserStart, OwnLoginGoesOutAsKindTwoProgram106)
{
    answerLogin({server->demoPassword()});
    EXPECT_EQ(RunQVAdviser({}, options()), 0);
    EXPECT_EQ(shown, TMainForm::staticMetaObject.className());
    EXPECT_NE(ReceptNo, QStringLiteral("000000"));
    EXPECT_TRUE(loggedInAs('2', "106"));
}

TEST_F(AdviserStart, AReceptionNumberNeedsNoLogin)
{
    EXPECT_EQ(RunQVAdviser({QStringLiteral("not a number")}, options()), 0);
    EXPECT_EQ(shown, TMainForm::staticMetaObject.className());
    EXPECT_EQ(ReceptNo, QStringLiteral("not a number"));
    EXPECT_FALSE(anyLogin());
}

// The close sends the logout of login kind 2. Started on the main program's reception number it
// ends only the adviser's use of that session: the main program's next keep-alive is answered OK.
// Logged in by itself, the adviser ends its own session.
TEST_F(AdviserStart, TheCloseEndsOnlyTheSessionTheAdviserLoggedIn)
{
    struct Case {
        const char* name;
        bool handed; // started on the main program's reception number
        int keepAlive;
    };
    const Case cases[] = {{"on the main program's session", true, 0}, {"on its own login", false, 103}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tries = 0;
        const QString handed = c.handed ? test::LoginReceptNo(*server) : QString();
        if (c.handed)
            ASSERT_EQ(handed.size(), 6);
        else
            answerLogin({server->demoPassword()});
        const qsizetype before = server->requestLog(QStringLiteral("login")).size();
        run(handed, [](TMainForm&) {});
        const QString session = c.handed ? handed : ReceptNo;
        ASSERT_EQ(session.size(), 6);
        // The logout reached the server before the keep-alive asks.
        const QByteArray logout = "E12";
        ASSERT_TRUE(pumpUntil(
            [&] {
                for (const QByteArray& m : server->requestLog(QStringLiteral("login")).mid(before))
                    if (m.mid(1, 3) == logout && m.contains(session.toLatin1()))
                        return true;
                return false;
            },
            10000));
        // The main program's keep-alive on that reception number.
        qv::ReceptNo = session;
        qv::RegInfo.UserId = server->demoLoginText().trimmed();
        qv::LoginDownTick = 0;
        EXPECT_EQ(KeepSessionAlive(TRecvMode::KeepAlive), c.keepAlive);
    }
}

// A newer notice number from the balancer (callback 901) opens no "重要なお知らせ" box in the
// adviser; the library's progress still reaches the trace window opened from the logo: the
// balancer's and the data server's addresses and the status lines of the next address refresh. The
// window saves under the adviser's own name.
TEST_F(AdviserStart, ANewNoticeOpensNoBoxAndTheTraceWindowIsTheAdvisers)
{
    ASSERT_EQ(server->control(QStringLiteral("notice 12 Maintenance on Sunday")), QStringLiteral("OK"));
    Registry& reg = Registry::currentUser();
    const QString main = QString::fromLatin1(kMainDataKey);
    ASSERT_TRUE(reg.writeDword(main, QStringLiteral("MessageNo"), 5));
    ASSERT_TRUE(reg.writeDword(main, QStringLiteral("QVAccessInterval"), 1)); // a refresh every second
    const QString recept = test::LoginReceptNo(*server);
    ASSERT_EQ(recept.size(), 6);
    QStringList notices, status;
    QString balancer, dataServer, saveName;
    const auto noticeBoxes = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<TInfoForm*>(w); box && box->isVisible())
                notices << box->Title();
    };
    run(recept, [&](TMainForm& f) {
        // Page A's files come after the first address refresh, which had the new number.
        ASSERT_TRUE(pumpUntil([&] { return !f.View(0, 1).TimePanel->text().isEmpty(); }, 30000));
        noticeBoxes();
        QTest::mouseDClick(f.LogoImage, Qt::LeftButton, {}, f.LogoImage->rect().center());
        TTraceForm* trace = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<TTraceForm*>(w); t && t->isVisible())
                trace = t;
        ASSERT_TRUE(trace) << "the logo's double click shows the trace window";
        EXPECT_TRUE(pumpUntil(
            [&] {
                return trace->StatusLines().contains(QStringLiteral("Transmit [B4]")) &&
                       !trace->XKLabel()->text().isEmpty();
            },
            20000));
        status = trace->StatusLines();
        balancer = trace->QVLabel()->text();
        dataServer = trace->XKLabel()->text();
        noticeBoxes();
        // Its pane's menu saves under the adviser's own file name.
        testsupport::onModal<QFileDialog>([&](QFileDialog* d) {
            saveName = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            QTest::keyClick(d->focusWidget(), Qt::Key_Escape);
        });
        QWidget* pane = trace->Memo2()->viewport();
        const QPoint at = pane->rect().center();
        QContextMenuEvent menuKey(QContextMenuEvent::Mouse, at, pane->mapToGlobal(at));
        QApplication::sendEvent(pane, &menuKey);
        ASSERT_TRUE(pumpUntil([&] { return trace->PopupMenu()->isVisible(); }, 3000));
        testsupport::ClickMenuItem(trace->PopupMenu(), trace->PopupMenu()->actions().value(0));
        ASSERT_TRUE(pumpUntil([] { return !QApplication::activeModalWidget(); }, 20000));
    });
    EXPECT_EQ(saveName, QStringLiteral("QVATraceMassage.txt"));
    EXPECT_EQ(notices.join(u'|').toStdString(), "");
    EXPECT_TRUE(balancer.contains(QStringLiteral("127.0.0.1"))) << balancer.toStdString();
    EXPECT_TRUE(dataServer.contains(QStringLiteral("127.0.0.1"))) << dataServer.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("Transmit [B4]"))) << status.join(u'|').toStdString();
}

// The panel sizes outlive the close (the window system's): page A's lower row dragged in one run
// is stored; pages B and C, never shown in that run, keep the sizes stored before; in the next run
// page C, still never shown, keeps them again while page B stores what it showed.
TEST_F(AdviserStart, PanelSizesOfPagesNotShownSurviveTheClose)
{
    QTemporaryDir data;
    ASSERT_NO_FATAL_FAILURE(placeOwnWindow(data.path()));
    Registry& reg = Registry::currentUser();
    const std::map<QString, int> pageSizes = {
        {QStringLiteral("BottmPanelBSize"), 200},      {QStringLiteral("RightTopPanelBSize"), 300},
        {QStringLiteral("RightBottmPanelBSize"), 250}, {QStringLiteral("BottmPanelCSize"), 180},
        {QStringLiteral("RightTopPanelCSize"), 320},   {QStringLiteral("RightBottmPanelCSize"), 260}};
    for (const auto& [name, v] : pageSizes)
        ASSERT_TRUE(reg.writeDword(own(), name, uint32_t(v)));
    const QString recept = test::LoginReceptNo(*server);
    ASSERT_EQ(recept.size(), 6);

    int lowerA = 0;
    run(recept, [&](TMainForm& f) {
        QSplitter* rows = splitters(f, 0)[0];
        QSplitterHandle* handle = rows->handle(1);
        const QPoint from = handle->rect().center();
        const int before = rows->sizes().value(1);
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QTest::mouseMove(handle, from - QPoint(0, 40));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from - QPoint(0, 40));
        lowerA = rows->sizes().value(1);
        EXPECT_EQ(lowerA, before + 40) << "the drag moved the splitter";
    });
    EXPECT_EQ(storedSize(QStringLiteral("BottmPanelSize")), lowerA);
    for (const auto& [name, v] : pageSizes)
        EXPECT_EQ(storedSize(name), v) << name.toStdString();

    int lowerB = 0;
    run(recept, [&](TMainForm& f) {
        ASSERT_NO_FATAL_FAILURE(showPageB(f));
        testsupport::SettleLayouts();
        lowerB = splitters(f, 1)[0]->sizes().value(1);
    });
    EXPECT_EQ(storedSize(QStringLiteral("BottmPanelBSize")), lowerB) << "page B shown: what it showed";
    for (const char* name : {"BottmPanelCSize", "RightTopPanelCSize", "RightBottmPanelCSize"})
        EXPECT_EQ(storedSize(QString::fromLatin1(name)), pageSizes.at(QString::fromLatin1(name))) << name;
}

// The panel sizes a user set come back as they were at every start: dragged in one run, then
// runs that only look store and show the same; page B, shown in the last, shows its stored sizes.
TEST_F(AdviserStart, PanelSizesStayPutOverStarts)
{
    QTemporaryDir data;
    ASSERT_NO_FATAL_FAILURE(placeOwnWindow(data.path()));
    const std::array<std::pair<const char*, int>, 3> pageB = {
        std::pair{"BottmPanelBSize", 200}, {"RightTopPanelBSize", 300}, {"RightBottmPanelBSize", 250}};
    for (const auto& [name, v] : pageB)
        ASSERT_TRUE(Registry::currentUser().writeDword(own(), QString::fromLatin1(name), uint32_t(v)));
    const QString recept = test::LoginReceptNo(*server);
    ASSERT_EQ(recept.size(), 6);
    auto stored = [&] {
        std::array<int, 3> out{};
        for (size_t k = 0; k < 3; ++k)
            out[k] = storedSize(QString::fromLatin1(
                std::array<const char*, 3>{"BottmPanelSize", "RightTopPanelSize", "RightBottmPanelSize"}[k]));
        return out;
    };

    std::array<int, 3> dragged{};
    run(recept, [&](TMainForm& f) {
        // The lower row up by 40 and the upper row's right panel wider by 30, with the mouse.
        const auto s = splitters(f, 0);
        testsupport::SettleLayouts();
        const QPoint rowsAt = s[0]->handle(1)->rect().center(), upperAt = s[1]->handle(1)->rect().center();
        testsupport::Drag(s[0]->handle(1), rowsAt, rowsAt - QPoint(0, 40));
        testsupport::Drag(s[1]->handle(1), upperAt, upperAt - QPoint(30, 0));
        dragged = shownSizes(f, 0);
    });
    EXPECT_EQ(stored(), dragged);
    for (int again = 2; again <= 3; ++again) {
        std::array<int, 3> shownA{};
        run(recept, [&](TMainForm& f) { shownA = shownSizes(f, 0); });
        EXPECT_EQ(shownA, dragged) << "start " << again;
        EXPECT_EQ(stored(), dragged) << "start " << again;
    }
    std::array<int, 3> shownB{};
    run(recept, [&](TMainForm& f) {
        ASSERT_NO_FATAL_FAILURE(showPageB(f));
        shownB = shownSizes(f, 1);
    });
    EXPECT_EQ(shownB, (std::array<int, 3>{200, 300, 250}));
}
