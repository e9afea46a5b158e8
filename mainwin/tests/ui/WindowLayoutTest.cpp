// Layout of the main program's windows: shown at 96 DPI with the Japanese dialog font, every
// control fits its content, stays inside its parent and overlaps no sibling. The settings dialog
// on each page, the registration dialog, the 225 editor, the stock search, the code-list window,
// the main window on each view with every companion installed, and a chart window. Every text
// and every check box's and radio button's mark reads on its background, under the desktop's usual
// light colours and under a dark desktop.
#include "mainwin/tests/ui/MainShellTestEnv.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/ui/DesktopSetup.h"
#include "core/ui/AttestForm.h"
#include "core/ui/QVInfo.h"
#include "core/ui/QVMargin.h"
#include "mainwin/ui/GroupCustForm.h"
#include "mainwin/ui/ChartWindows.h"
#include "mainwin/ui/CodeForm.h"
#include "mainwin/ui/KeyAssignPage.h"
#include "mainwin/ui/OptionForm.h"
#include "mainwin/ui/QV225CodeForm.h"
#include "mainwin/ui/QVCodeList.h"
#include "mainwin/ui/QVBrows.h"
#include "mainwin/ui/QVMainFrame.h"
#include "core/ui/SearchForm.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/BoxProblems.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/Modal.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace qv {
namespace {

using namespace mainshelltest;
using testsupport::LayoutProblems;

void expectLaidOut(QWidget* w, const QString& name, const testsupport::LayoutCheckOptions& opt = {},
                   bool readable = true)
{
    ASSERT_TRUE(w);
    if (!w->isVisible())
        w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QApplication::processEvents();
    const QStringList problems =
        LayoutProblems(w, opt) +
        (readable ? testsupport::UnreadableTexts(w) + testsupport::UnreadableIndicators(w) : QStringList());
    EXPECT_TRUE(problems.isEmpty()) << name.toStdString() << ":\n  "
                                    << problems.join(QStringLiteral("\n  ")).toStdString();
}

// The six companion programs as stand-ins in a program folder.
void installCompanions(const QString& folder)
{
    for (const TCompanionProgram& c : kCompanionPrograms) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(c.fileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// A main window that sends no request, its messages recorded instead of shown. A reply or timer
// arriving while closing closes the window; it is held shown for the checks.
struct HeldMainWindow {
    explicit HeldMainWindow(const QString& programFolder) : frame(programFolder)
    {
        frame.SetClosing(true);
        reports.attach(frame);
        frame.installEventFilter(&filter);
    }
    TQVMainFrame frame;
    Reports reports;
    HeldShown filter;
};

// Run under the light colours (false) and a dark desktop's (true).
class WindowLayout : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ensureApp();
        if (GetParam())
            dark_.emplace();
        RegInfo = TRegInfo{};
        RegInfo.INSTALLDATADIR = home().path() + QStringLiteral("/data");
        PendingMaxDispBoardCount = 30;
        ReplyTables().TickerCodes.clear();
        font_.emplace();
    }
    // The hosts of the registration dialog (board list 3) and of the 225 editor, over dir_.
    TCodeFormHost codeFormHost() const
    {
        TCodeFormHost host;
        host.DataFolder = dir_.path() + QLatin1Char('/');
        host.BoardListNo = 3;
        host.BoardSearchEnabled = [] { return true; };
        return host;
    }
    TQV225Host host225() const
    {
        TQV225Host h225;
        h225.DataFolder = dir_.path() + QLatin1Char('/');
        h225.Board225ListChoice = 1;
        h225.Columns = 7;
        h225.SearchEnabled = [] { return true; };
        return h225;
    }
    QTemporaryDir dir_;
    std::optional<testsupport::DarkDesktopPalette> dark_;
    std::optional<testsupport::JapaneseUiFont> font_;
};
INSTANTIATE_TEST_SUITE_P(Desktop, WindowLayout, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Dark" : "Light"; });

TEST_P(WindowLayout, SettingsDialogOnEachPage)
{
    TOptionForm f(ReplyTables(), dir_.filePath(QStringLiteral("QVKEYACT.DAT")));
    f.show();
    // The page buttons mark the shown page alone, from the start and after each switch.
    const QList<QAbstractButton*> pages{f.SpeedButton1[0], f.SpeedButton1[1]};
    const auto expectMarked = [&](int page, const char* when) {
        EXPECT_EQ(testsupport::PageMarkProblems(pages, page).join(u'\n').toStdString(), "") << when;
    };
    expectLaidOut(&f, QStringLiteral("settings dialog, general page"));
    expectMarked(0, "opened");
    QTest::mouseClick(f.SpeedButton1[1], Qt::LeftButton);
    ASSERT_EQ(f.Pages->currentWidget(), static_cast<QWidget*>(f.KeyPage));
    expectLaidOut(&f, QStringLiteral("settings dialog, key-assignment page"));
    expectMarked(1, "key assignment chosen");
    QTest::mouseClick(f.KeyPage->ListButton, Qt::LeftButton);
    ASSERT_EQ(f.KeyPage->Pages->currentIndex(), 1);
    expectLaidOut(&f, QStringLiteral("settings dialog, key-assignment list"));
    QTest::mouseClick(f.SpeedButton1[0], Qt::LeftButton);
    ASSERT_EQ(f.Pages->currentWidget(), f.GeneralPage);
    expectMarked(0, "general chosen again");
}

TEST_P(WindowLayout, ListEditorsAndSearch)
{
    TCodeFormHost host = codeFormHost();
    {
        TCodeForm f(host, ReplyTables());
        expectLaidOut(&f, QStringLiteral("registration dialog"));
    }
    TQV225Host h225 = host225();
    {
        TQV225CodeForm f(h225, ReplyTables());
        testsupport::LayoutCheckOptions opt;
        opt.gridColumns.insert(QStringLiteral("N225Grid"), 3); // it scrolls by three columns
        expectLaidOut(&f, QStringLiteral("225 editor"), opt);
    }
    {
        TSearchForm f(ReplyTables());
        expectLaidOut(&f, QStringLiteral("stock search"));
    }
}

// The same boxes, the login, the print margins and the chart window groups' links at the keyboard: each opens with its focus shown, every Tab stop
// shows it (a list its current row), Enter presses a button wherever it is the box's, and no
// read-only text is a Tab stop.
TEST_P(WindowLayout, EveryBoxAtTheKeyboard)
{
    const auto expectKeys = [&](QWidget* box, const char* name) {
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box)) << name;
        EXPECT_EQ(testsupport::KeyboardProblems(box).join(u'\n').toStdString(), "") << name;
    };
    {
        TOptionForm f(ReplyTables(), dir_.filePath(QStringLiteral("QVKEYACT.DAT")));
        expectKeys(&f, "settings dialog");
    }
    TCodeFormHost host = codeFormHost();
    {
        TCodeForm f(host, ReplyTables());
        expectKeys(&f, "registration dialog");
    }
    TQV225Host h225 = host225();
    {
        TQV225CodeForm f(h225, ReplyTables());
        expectKeys(&f, "225 editor");
    }
    {
        TSearchForm f(ReplyTables());
        expectKeys(&f, "stock search");
    }
    {
        TAttestForm f;
        expectKeys(&f, "login");
    }
    {
        TMarginForm f;
        expectKeys(&f, "print margins");
    }
    {
        TGroupCustForm f;
        expectKeys(&f, "chart window groups' links");
    }
}

TEST_P(WindowLayout, MainWindowOnEachViewWithEveryCompanion)
{
    QTemporaryDir program;
    installCompanions(program.path());
    HeldMainWindow held(program.path());
    TQVMainFrame& f = held.frame;
    f.show();
    testsupport::LayoutCheckOptions opt;
    opt.skip << QStringLiteral("BGImage1") << QStringLiteral("BGImage2"); // the banner behind the toolbar
    f.resize(1, 600);                                                     // its smallest width
    for (int v = 0; v < 8; ++v) {
        f.MainMenuButtonClick(ViewNoOf(v));
        expectLaidOut(&f, QStringLiteral("main window, view %1").arg(v), opt);
    }
    f.removeEventFilter(&held.filter);
    f.MainMenuButtonClick(TViewNo::Chart);
    ReplyTables().CodeNameCount = 1;
    TChartCodeSteps steps = f.ChartCodeSteps();
    steps.List = {{QStringLiteral("72031"), QStringLiteral("13013")}, 1, QStringLiteral("ｽｸﾘｰﾆﾝｸﾞ銘柄登録  5番")};
    f.SetChartCodeSteps(steps);
    f.CodeListSBClick();
    expectLaidOut(CodeListForm(), QStringLiteral("code-list window"));
    // The requests the views started end, and their arrivals are handled, before the window goes.
    ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
    QApplication::processEvents();
}

// On the users' two monitors, the main window moved onto the second one: its boxes open there
// and read.
class MainWindowBoxes : public WindowLayout {
protected:
    void SetUp() override
    {
        testsupport::UseOffscreenScreens(testsupport::TwoMonitors());
        WindowLayout::SetUp();
    }
};
INSTANTIATE_TEST_SUITE_P(Desktop, MainWindowBoxes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Dark" : "Light"; });

TEST_P(MainWindowBoxes, TheAutoUpdateQuestionReadsOnTheWindowsMonitor)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    InstallWindowPlacement(); // as the program: every window inside the screen
    QTemporaryDir program;
    HeldMainWindow held(program.path());
    TQVMainFrame& f = held.frame;
    f.resize(1000, 700);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ASSERT_TRUE(testsupport::MoveToSecondMonitor(&f));
    QPushButton* info = f.ViewButtons[size_t(TViewNo::Info)];
    QTest::mouseClick(info, Qt::LeftButton, {}, info->rect().center());
    QPushButton* update = f.BrowserPane->AutoUpdateButton;
    ASSERT_TRUE(update->isVisible());
    bool asked = false;
    testsupport::onModal<TInfoForm>([&](TInfoForm* q) {
        asked = true;
        // Enter answers いいえ: that is the button marked when the question opens.
        EXPECT_EQ(q->focusWidget(), q->Button2());
        EXPECT_EQ(testsupport::BoxProblems(q, &f).join(u'\n').toStdString(), "");
        testsupport::TypeKey(Qt::Key_Return);
    });
    QTest::mouseClick(update, Qt::LeftButton, {}, update->rect().center());
    EXPECT_TRUE(asked);
    EXPECT_FALSE(f.UpdateRequested);
    ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
    QApplication::processEvents();
}

// Between two neighbouring view buttons the toolbar shows only its own colour (the colour above
// the buttons), whichever of the two is the current view.
TEST_P(WindowLayout, TheGapsBetweenTheViewButtonsShowTheToolbarAlone)
{
    QTemporaryDir program;
    HeldMainWindow held(program.path());
    TQVMainFrame& f = held.frame;
    f.resize(1000, 600);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    for (const int current : {1, 0}) {
        QPushButton* chosen = f.ViewButtons[size_t(current)];
        QTest::mouseClick(chosen, Qt::LeftButton, {}, chosen->rect().center());
        QApplication::processEvents();
        ASSERT_FALSE(chosen->isEnabled()) << "the current view's button";
        const QImage shot = f.grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int k = 0; k + 1 < int(f.ViewButtons.size()); ++k) {
            const QPushButton *a = f.ViewButtons[size_t(k)], *b = f.ViewButtons[size_t(k + 1)];
            const QRect ra(a->mapTo(&f, QPoint()), a->size()), rb(b->mapTo(&f, QPoint()), b->size());
            if (ra.top() != rb.top() || rb.left() <= ra.right() + 1)
                continue;
            const QRect gap(QPoint(ra.right() + 1, ra.top()), QPoint(rb.left() - 1, ra.bottom()));
            const QRgb toolbar = shot.pixel(gap.left(), gap.top() - 1);
            QStringList odd;
            for (int y = gap.top(); y <= gap.bottom(); ++y)
                for (int x = gap.left(); x <= gap.right(); ++x)
                    if (shot.pixel(x, y) != toolbar)
                        odd << QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(QColor(shot.pixel(x, y)).name());
            EXPECT_TRUE(odd.isEmpty()) << a->text().toStdString() << " | " << b->text().toStdString() << ", current "
                                       << current << ", toolbar " << QColor(toolbar).name().toStdString() << ": "
                                       << odd.join(QStringLiteral("; ")).toStdString();
        }
    }
    f.removeEventFilter(&held.filter);
}

// Under the light colours (false) and a dark desktop's (true).
class ChartWindowLayout : public ServerCase, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(Desktop, ChartWindowLayout, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Dark" : "Light"; });

TEST_P(ChartWindowLayout, ChartWindow)
{
    startServer(2);
    std::optional<testsupport::DarkDesktopPalette> dark;
    if (GetParam())
        dark.emplace();
    ReplyTables().ServerDate = QStringLiteral("20240110");
    testsupport::JapaneseUiFont font;
    TQVMainFrame f;
    f.OnReport = [](const QString&, const QString&, const QString&, int) {};
    TRirarForm* w = f.OpenChartWindow(7203, 1, 2, QStringLiteral("7203"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return w->ChartWindowReady != 0; }, 15000));
    expectLaidOut(w, QStringLiteral("chart window"));
}

} // namespace
} // namespace qv
