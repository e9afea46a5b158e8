// The screening program as its users meet it: every window under the layout and readability check
// on a light and on a dark desktop, and the whole task (panels, search, hand-off of a hit) done
// with the keyboard alone, every control reached with Tab showing its focus.
#include "screening/ui/QVSIntro.h"
#include "screening/ui/QVSOption.h"
#include "screening/ui/QVSReg.h"
#include "screening/ui/QVSRegist.h"
#include "screening/ui/QVSStart.h"
#include "screening/ui/QVSCodeReg.h"
#include "screening/ui/ResultGrid.h"
#include "screening/ui/ResultPopup.h"
#include "screening/ui/StockListPanel.h"
#include "screening/ui/tests/ScreenWindowFixture.h"

#include "core/system/SysHelpers.h"
#include "core/ui/DesktopSetup.h"
#include "platform/ipc/Messages.h"
#include "platform/settings/Registry.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/FocusMarks.h"
#include "platform/testsupport/keys/BoxProblems.h"

#include <QRadioButton>
#include <QStackedWidget>

#include <optional>

using namespace qv;
using namespace qv::scr;
using namespace qv::scr::test;

namespace {

void expectReadable(QWidget* w, const char* name, const testsupport::LayoutCheckOptions& opt = {})
{
    ASSERT_TRUE(w) << name;
    if (!w->isVisible())
        w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << name;
    for (int level = 0; level < 10; ++level)
        testsupport::SettleLayouts();
    QApplication::processEvents();
    // With every focus mark clear against the window's own colours and its entry boxes alike.
    const QStringList problems =
        testsupport::WindowProblems(w, opt) + testsupport::FaintFocusMarks(w) + testsupport::UnlikeEntryBoxes(w);
    EXPECT_TRUE(problems.isEmpty()) << name << ":\n  " << problems.join(QStringLiteral("\n  ")).toStdString();
}

// Under the light colours (false) and a dark desktop's (true), set before any window is made.
class ScreenWindowsOnEveryDesktop : public ScreenWindowFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        // The users' two monitors.
        testsupport::UseOffscreenScreens(testsupport::TwoMonitors());
        testsupport::ensureOffscreenApp("qv_screen_ui_tests");
        if (GetParam())
            dark_.emplace();
        font_.emplace();
        ScreenWindowFixture::SetUp();
    }
    void TearDown() override
    {
        ScreenWindowFixture::TearDown();
        font_.reset();
        dark_.reset();
    }
    // The main window shown and moved onto the second monitor.
    TMainFrame* showOnSecondMonitor()
    {
        EXPECT_EQ(QGuiApplication::screens().size(), 2);
        InstallWindowPlacement(); // as the program: every window inside the screen
        TMainFrame* f = show();
        EXPECT_TRUE(testsupport::MoveToSecondMonitor(f));
        SetHomeWindow(f); // as the program's start does once its window shows
        return f;
    }
    std::optional<testsupport::DarkDesktopPalette> dark_;
    std::optional<testsupport::JapaneseUiFont> font_;
};
INSTANTIATE_TEST_SUITE_P(Desktop, ScreenWindowsOnEveryDesktop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Dark" : "Light"; });

} // namespace

TEST_P(ScreenWindowsOnEveryDesktop, TheMainWindowOnEachPanelAndItsDialogsRead)
{
    copyDatabase();
    condition(3, {closeRow(0, 999999999), closeRow(0, 999999999)}, QStringLiteral("全銘柄"));
    TMainFrame* f = showOnSecondMonitor();
    onModal<TSelectForm>([f](TSelectForm* s) {
        expectReadable(s, "search set-up");
        EXPECT_EQ(testsupport::OffOwnerScreen(s, f).join(u'\n').toStdString(), "") << "search set-up";
        EXPECT_EQ(testsupport::UnmarkedStopsOf(s).join(u'\n').toStdString(), "") << "search set-up";
        for (int r = 1; r < s->JknListGrid->RowCount(); ++r)
            if (s->JknListGrid->Cell(0, r).trimmed().toInt() == 3)
                testsupport::ClickAt(s->JknListGrid->viewport(), cellCentre(s->JknListGrid, 1, r));
        testsupport::ClickControl(s->OrgSdButton2);
    });
    testsupport::ClickControl(f->SpeedButton1);
    ASSERT_TRUE(pumpUntil([f] { return !f->Searching(); }, 60000));
    pumpUntil([f] { return f->SpeedButton1->text() == QStringLiteral("検索"); }, 5000);

    const testsupport::LayoutCheckOptions opt = MainFrameLayoutOptions();
    const char* panels[] = {"search panel", "condition panel", "result panel", "stock-list panel"};
    const QList<QAbstractButton*> headers(f->MainMenuButton.begin(), f->MainMenuButton.end());
    for (int p = 3; p >= 0; --p) {
        testsupport::ClickControl(f->MainMenuButton[size_t(p)]);
        expectReadable(f, panels[p], opt);
        EXPECT_EQ(testsupport::PageMarkProblems(headers, p).join(u'\n').toStdString(), "") << panels[p];
    }
    // The hits' row menu, by a right press and by the keys.
    ASSERT_TRUE(testsupport::TakeKeyboard(f));
    EXPECT_EQ(
        testsupport::RowMenuProblems(f->ResultGrid0, TResultPopup::Of(*f).GridPopup, cellCentre(f->ResultGrid0, 3, 5))
            .join(u'\n')
            .toStdString(),
        "");

    TOptionForm options(f->Data(), f);
    expectReadable(&options, "settings window");
    auto* intro = new TIntroForm(f);
    QPointer<TIntroForm> introShown = intro;
    expectReadable(intro, "start-up notice");
    if (introShown)
        introShown->close();
    TRegistForm editor(f->Data(), 7, 0);
    expectReadable(&editor, "condition editor");
    TCodeRegForm lists(f->Data(), 5, TCodeRegForm::NewList, 1);
    expectReadable(&lists, "stock-list editor");
    EXPECT_EQ(testsupport::UnmarkedStopsOf(&lists).join(u'\n').toStdString(), "") << "stock-list editor";
}

// A message as users meet it (a panel asked for without the database) reads, over the window.
TEST_P(ScreenWindowsOnEveryDesktop, AMessageReadsOverTheWindow)
{
    TMainFrame* f = showOnSecondMonitor();
    bool seen = false;
    onModal<TInfoForm>([f, &seen](TInfoForm* box) {
        seen = true;
        testsupport::SettleLayouts();
        EXPECT_EQ(testsupport::BoxProblems(box, f).join(u'\n').toStdString(), "");
        testsupport::ClickControl(box->Button3());
    });
    testsupport::ClickControl(f->MainMenuButton[2]);
    EXPECT_TRUE(seen);
}

namespace {

// The program as it starts, with no main program on the bus.
class ScreenStartOnEveryDesktop : public ScreenWindowsOnEveryDesktop {
protected:
    ScreenStartOnEveryDesktop() { standInMainWindow = false; }
};
INSTANTIATE_TEST_SUITE_P(Desktop, ScreenStartOnEveryDesktop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Dark" : "Light"; });

} // namespace

// The start notice as the program's start shows it (its setting on), the program started from a
// window on the second monitor: over the main window on that monitor, under the box checks (its
// message no Tab stop, every focus mark clear against the box's colours).
TEST_P(ScreenStartOnEveryDesktop, TheStartNoticeReadsOverTheWindow)
{
    copyDatabase();
    Registry& reg = Registry::currentUser();
    reg.writeString(qv::kMainKey, QStringLiteral("INSTALLDATADIR"), folder);
    for (const char* name : {"boot239", "boot235"})
        reg.writeDword(kScreeningKey, QString::fromLatin1(name), 1);
    reg.writeDword(kScreeningKey, QStringLiteral("DataUpDateNo"), 2);
    reg.writeDword(kScreeningKey, QStringLiteral("Introduction"), 1);
    InstallWindowPlacement();
    // Started from a window on the second monitor.
    const QRect right = QGuiApplication::screens().at(1)->availableGeometry();
    SetHomePlace(QRect(right.center() - QPoint(400, 300), QSize(800, 600)));
    bool seen = false, closed = false;
    TCompanionStartOptions o;
    o.programFolder = programDir_.path();
    o.OnShown = [&](QWidget* w) {
        testsupport::ActThenCloseInLoop(
            w,
            [&, w] {
                QPointer<TIntroForm> intro;
                pumpUntil(
                    [&] {
                        intro = w->findChild<TIntroForm*>(QStringLiteral("IntroForm"));
                        return intro && intro->isVisible() && intro->isActiveWindow();
                    },
                    10000);
                ASSERT_TRUE(intro && intro->isActiveWindow()) << "the notice never came up with the keyboard";
                seen = true;
                testsupport::SettleLayouts();
                EXPECT_EQ(testsupport::BoxProblems(intro, w).join(u'\n').toStdString(), "");
                testsupport::ClickControl(intro->SpeedButton1);
                EXPECT_TRUE(pumpUntil([&] { return !intro || !intro->isVisible(); }, 5000));
            },
            {}, &closed);
    };
    EXPECT_EQ(RunQVScreen({}, o), 0);
    SetHomePlace(QRect());
    EXPECT_TRUE(seen);
    EXPECT_TRUE(closed);
}

namespace {

class ScreenKeyboard : public ScreenWindowFixture {};

} // namespace

TEST_F(ScreenKeyboard, PanelsSearchAndAHitsHandOffByKeysAlone)
{
    copyDatabase();
    condition(3, {closeRow(0, 999999999), closeRow(0, 999999999)}, QStringLiteral("全銘柄"));
    TMainFrame* f = show();
    ASSERT_TRUE(testsupport::TakeKeyboard(f));
    using testsupport::ExpectTabReaches;
    using testsupport::TypeKey;

    // The panel headers and the buttons beside them, each reached in turn and marked; Space on a
    // header shows its panel.
    const char* headers[] = {"銘柄選択", "条件登録", "検索結果", "銘柄登録"};
    for (int p : {1, 2, 3, 0}) {
        ExpectTabReaches(f->MainMenuButton[size_t(p)], headers[p]);
        TypeKey(Qt::Key_Space);
        EXPECT_EQ(f->PanelStack->currentIndex(), p) << headers[p];
    }
    ExpectTabReaches(f->SCommButton, "通信");
    ExpectTabReaches(f->SMainteButton, "設定");
    ExpectTabReaches(f->SHelpButton, "ヘルプ");
    ExpectTabReaches(f->SCloseButton, "閉じる");

    // 検索 opens the set-up; its condition list moves with the arrows and 検索実行 takes Space.
    bool chosen = false;
    onModal<TSelectForm>([&chosen](TSelectForm* s) {
        ExpectTabReaches(s->JknListGrid, "condition list");
        TStringGrid* g = s->JknListGrid;
        TypeKey(Qt::Key_Home);
        for (int r = 1; r < g->RowCount() && g->Cell(0, g->Row()).trimmed().toInt() != 3; ++r)
            TypeKey(Qt::Key_Down);
        chosen = g->Cell(0, g->Row()).trimmed().toInt() == 3;
        ExpectTabReaches(s->OrgSdButton2, "検索実行");
        TypeKey(Qt::Key_Space);
    });
    ExpectTabReaches(f->SpeedButton1, "検索");
    TypeKey(Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([f] { return !f->Searching() && f->SpeedButton1->text() == QStringLiteral("検索"); }, 60000));
    ASSERT_TRUE(chosen);
    ASSERT_FALSE(f->Store().Hits.empty());
    // The set-up gone, the window manager gives the keyboard back to the main window.
    ASSERT_TRUE(testsupport::TakeKeyboard(f));

    // The result list: Down moves to the second hit, Enter hands it to the main program as a
    // double click does.
    TResultGrid* g = f->ResultGrid0;
    ExpectTabReaches(g, "result list");
    TypeKey(Qt::Key_Down);
    const int hit = g->Row() - kHeaderRows;
    ASSERT_GE(hit, 0);
    TypeKey(Qt::Key_Return);
    ASSERT_TRUE(received(1));
    EXPECT_EQ(got[0].msg, WM_QV_SHOWCHART);
    EXPECT_EQ(LowHalf(got[0].wp), f->Store().Hits[size_t(hit)].Code);
}

TEST_F(ScreenKeyboard, TheSettingsWindowStartsOnSaveNotOnTheReset)
{
    copyDatabase();
    TMainFrame* f = show();
    ASSERT_TRUE(testsupport::TakeKeyboard(f));
    bool focused = false, reset = false;
    onModal<TOptionForm>([&](TOptionForm* o) {
        // The control that takes the keys once the window has the keyboard (a slow run can look
        // before the window is active).
        QWidget* at = o->focusWidget();
        focused = at != nullptr;
        reset = at == o->SpeedButton3;
        // Enter saves and closes; nothing asks about deleting the received data.
        QTest::keyClick(at ? at : o, Qt::Key_Return);
        QApplication::processEvents();
        if (o->isVisible()) {
            ADD_FAILURE() << "Enter left the settings window open";
            o->close(); // not left waiting for ever
        }
    });
    testsupport::ExpectTabReaches(f->SMainteButton, "設定");
    testsupport::TypeKey(Qt::Key_Space);
    ASSERT_TRUE(focused);
    EXPECT_FALSE(reset) << "the focus starts on 受信データ初期化";
    EXPECT_TRUE(pumpUntil([] { return !qobject_cast<TOptionForm*>(QApplication::activeModalWidget()); }, 3000));
    EXPECT_TRUE(CurrentInfoForm.isNull() || !CurrentInfoForm->isVisible());
}
