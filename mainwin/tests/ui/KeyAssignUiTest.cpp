#include "mainwin/ui/ChartCodeSteps.h"
#include "mainwin/tests/ui/UiTestApp.h"
#include "mainwin/tests/ui/StandInScreens.h"
#include "mainwin/ui/KeyAssignPage.h"
#include "mainwin/ui/OptionForm.h"
#include "mainwin/ui/ShortcutDispatcher.h"
#include "core/protocol/QVSockRequest.h"
#include "core/ui/QVInfo.h"

#include "platform/grid/StringGrid.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/Modal.h"
#include "platform/text/TextFile.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

using namespace qv;

namespace {

using qv::uitest::pump;


// The main window as the dispatcher sees it: the view shown, its own actions and the view screens.
struct ShortcutHost : TShortcutHost {
    int view = 0;
    // An empty optional means the main window does not take the action, which leaves it to the
    // screen of the view; a value means it was dealt with here.
    std::function<std::optional<bool>(const TKeyAction&)> frameAction;
    TViewScreens screens;
    int CurrentViewNo() const override { return view; }
    std::optional<bool> FrameShortcutAction(const TKeyAction& a) override
    {
        // A test may leave frameAction unset, and calling an empty std::function would throw, so
        // that case counts as not taken.
        return frameAction ? frameAction(a) : std::nullopt;
    }
    // Looked up through view at each call, so changing view moves both the view number and the
    // screen the dispatcher sees.
    TViewScreen& CurrentScreen() override { return screens.OfView(view); }
};

// The chart view's part of the main window the chart code list steps: real buttons and code box.
struct ChartViewHost {
    // Declared first because the buttons and the code box below are created as its children; it
    // also deletes them.
    QWidget window;
    QPushButton* search4 = new QPushButton("検索", &window);
    QPushButton* next = new QPushButton("▶", &window);
    QPushButton* back = new QPushButton("◀", &window);
    QPushButton* list = new QPushButton("…", &window);
    QLineEdit* codeEdit2 = new QLineEdit(&window);
    TChartCodeList codes;
    // The code box text at each search the stepping starts, in order; no request is sent.
    QStringList entered;
    ShortcutHost shortcuts;

    ChartViewHost()
    {
        // The dispatcher is handed only the window, so the object names are what identify these
        // controls to it.
        search4->setObjectName("QVSearch4");
        next->setObjectName("CodeNextSB");
        back->setObjectName("CodeBackSB");
        list->setObjectName("CodeListSB");
        codeEdit2->setObjectName("CodeEdit2");
        auto* l = new QVBoxLayout(&window);
        for (QWidget* w : std::initializer_list<QWidget*>{search4, next, back, list, codeEdit2})
            l->addWidget(w);
        // The list starts at 7203, its first entry. Pos counts from 1, so one step forward gives
        // Pos 2 and 67581, a second gives Pos 3 and 99840.
        codes.SetWholeList({"72031", "67581", "99840"}, "7203", 7203, 1);
        ApplyStepButtons(codes.Buttons(), next, back, list);
        // Shared by the buttons and the shortcut actions, so both take the same path. The last
        // argument stands in for the search and notes the code that is in the box by then.
        auto step = [this](QPushButton* sender) {
            StepCodeListClick(codes, sender, next, back, search4, codeEdit2,
                              [this](QAbstractButton*) { entered << codeEdit2->text(); });
        };
        QObject::connect(next, &QPushButton::clicked, [this, step] { step(next); });
        QObject::connect(back, &QPushButton::clicked, [this, step] { step(back); });
        // The next and back actions are the main window's: it steps its list as the buttons do.
        shortcuts.view = 2;
        // Page 2 is the chart page; its action 13 steps forward and 14 steps back. Everything else
        // is passed on with an empty optional.
        shortcuts.frameAction = [this, step](const TKeyAction& a) -> std::optional<bool> {
            if (a.Page == 2 && (a.Action == 13 || a.Action == 14)) {
                step(a.Action == 13 ? next : back);
                return true;
            }
            return std::nullopt;
        };
        window.show();
    }
};

} // namespace

// Follows one assignment all the way: chosen in the dialog, saved, read back from the file, then
// pressed in the chart view, in the board view and during a running request.
TEST(KeyAssignUi, ShiftF1AssignedToNextStockStepsTheChartListInTheChartViewOnly)
{
    uitest::ensureApp();
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(kKeyFileName);
    KeyAssignTable = EmptyKeyTable();
    ChartViewHost host;
    // Keeps working with host's window and shortcuts, so host is declared first and outlives it.
    // Table is left alone here, and the entries come from KeyAssignTable.
    ShortcutDispatcher disp(&host.window, host.shortcuts);

    {
        TOptionForm form(ReplyTables(), keyFile);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        testsupport::ClickControl(form.SpeedButton1[1]); // the general page is in front at first
        KeyAssignPage* page = form.KeyPage;
        // ScaButton holds Shift, Ctrl and Alt in that order, and FuncButton starts at Ｆ１, so index
        // 0 of both gives Shift+F1.
        testsupport::ClickControl(page->ScaButton[0]);
        testsupport::ClickControl(page->FuncButton[0]);
        EXPECT_EQ(page->KeySelectBox->currentText(), QStringLiteral("[Shift]＋[Ｆ１]"));
        // The box index becomes the page and the list row becomes the action: 2 and 13, the pair
        // ChartViewHost answers to.
        page->ActionSelectBox->setCurrentIndex(2);
        page->ActionListBox->setCurrentRow(13);
        ASSERT_EQ(page->ActionListBox->currentItem()->text(), QStringLiteral("次銘柄"));
        testsupport::ClickControl(page->SetButton);
        EXPECT_EQ(page->AssignPanel1->text(), QStringLiteral(" チャート"));
        EXPECT_EQ(page->AssignPanel2->text(), QStringLiteral(" 次銘柄"));
        EXPECT_EQ(KeyAssignTable, EmptyKeyTable()); // only the working copy so far
        testsupport::ClickControl(form.SaveButton);
        EXPECT_EQ(form.ModalResult(), mrOk);
        EXPECT_TRUE(form.KeyFileWritten());
    }
    // Saving must fill both the table in memory and the file. The arguments are function key 1 and
    // modifier set 1 (Shift); the three bytes the action does not use stay 255.
    EXPECT_EQ(GetKeyAction(KeyAssignTable, 1, 1), (TKeyAction{2, 13, 255, 255, 255}));
    TKeyAssignTable fromFile;
    EXPECT_EQ(LoadKeyAssign(keyFile, fromFile), KeyFileLoad::Current);
    EXPECT_EQ(fromFile, KeyAssignTable);

    uitest::pressKey(host.codeEdit2, Qt::Key_F1, Qt::ShiftModifier);
    // The press itself only arms the timer. The tag is function key times 16 plus modifier set,
    // here 17, and the list moves when the tick comes during the pump below.
    EXPECT_EQ(disp.ScutTimer.Tag, 1 * 16 + 1);
    pump(450);
    EXPECT_EQ(host.entered, QStringList{"67581"});
    EXPECT_EQ(host.codes.Pos, 2);
    EXPECT_EQ(disp.ScutTimer.Enabled(), false);

    host.shortcuts.view = 0; // board: a chart-page key does nothing
    uitest::pressKey(host.codeEdit2, Qt::Key_F1, Qt::ShiftModifier);
    pump(450);
    EXPECT_EQ(host.codes.Pos, 2);
    // The key is dropped, not held: otherwise it would fire late, once the user returned to the
    // chart view.
    EXPECT_EQ(disp.ScutTimer.Enabled(), false);

    host.shortcuts.view = 2; // a running chart request holds the key until it ends
    // The disabled search button is the sign of a running request. In contrast to the wrong view,
    // this leaves the timer running with the tag still pending.
    host.search4->setEnabled(false);
    uitest::pressKey(host.codeEdit2, Qt::Key_F1, Qt::ShiftModifier);
    pump(450);
    EXPECT_EQ(host.codes.Pos, 2);
    EXPECT_TRUE(disp.ScutTimer.Enabled());
    host.search4->setEnabled(true);
    // No second press: the pending key runs by itself once the button is enabled again.
    pump(450);
    EXPECT_EQ(host.codes.Pos, 3);
    EXPECT_EQ(host.entered, (QStringList{"67581", "99840"}));
    // 99840 is the last of the three codes, so there is nothing further to step to.
    EXPECT_FALSE(host.next->isEnabled());
}

// Checks that the page follows the keyboard and the key box, that the export reflects the working
// copy, and that cancelling leaves the table and the disk as they were.
TEST(KeyAssignUi, KeyPageSelectionCancelAndExport)
{
    uitest::ensureApp();
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(kKeyFileName);
    KeyAssignTable = EmptyKeyTable();
    SetKeyAction(KeyAssignTable, 1, 1, {2, 13, 255, 255, 255});
    // F2 without modifiers opens the settings (page 0, action 9); this is the entry cleared below.
    SetKeyAction(KeyAssignTable, 2, 0, {0, 9, 255, 255, 255});
    const TKeyAssignTable before = KeyAssignTable;

    {
        TOptionForm form(ReplyTables(), keyFile);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        testsupport::ClickControl(form.SpeedButton1[1]); // the general page is in front at first
        KeyAssignPage* page = form.KeyPage;
        // Pressing a key combination while the list has the focus selects that combination for
        // editing; Shift and Alt must light up without Ctrl.
        uitest::pressKey(page->ActionListBox, Qt::Key_F3, Qt::ShiftModifier | Qt::AltModifier);
        EXPECT_EQ(page->FunctionKey(), 3);
        EXPECT_TRUE(page->ScaButton[0]->isChecked() && !page->ScaButton[1]->isChecked() &&
                    page->ScaButton[2]->isChecked());
        EXPECT_EQ(page->KeySelectBox->currentText(), QStringLiteral("[Shift]＋[Alt]＋[Ｆ３]"));

        // The second key chosen with the keys on the box: the first entry, then the next one.
        testsupport::Key(page->KeySelectBox, Qt::Key_Home);
        testsupport::Key(page->KeySelectBox, Qt::Key_Down);
        // The box lists the twelve bare function keys first, so index 1 is F2 with modifier set 0.
        ASSERT_EQ(page->KeySelectBox->currentIndex(), 1);
        EXPECT_EQ(page->FunctionKey(), 2);
        EXPECT_EQ(page->ModifierSet(), 0);
        EXPECT_EQ(page->AssignPanel2->text(), QStringLiteral(" 設定"));
        testsupport::ClickControl(page->ClearButton);
        EXPECT_EQ(page->AssignPanel1->text(), QString());

        testsupport::ClickControl(page->ListButton);
        const QString keyTxt = dir.filePath("Key.txt");
        ASSERT_TRUE(page->ExportList(keyTxt));
        QStringList lines;
        ASSERT_TRUE(readSjisLines(keyTxt, lines).ok());
        // Twelve function keys times eight modifier combinations; unassigned keys get a line too.
        ASSERT_EQ(lines.size(), 96);
        EXPECT_EQ(lines[0], "[F1] ");
        // Empty because 設定 was cleared in the working copy, although KeyAssignTable still holds it
        // at this point.
        EXPECT_EQ(lines[1], "[F2] ");
        // The lines run through F1 to F12 for each modifier set, so Shift+F1 is at 1 * 12 + 0 =
        // 12. The table is ordered the other way, by function key first.
        EXPECT_EQ(lines[12], QStringLiteral("[S]+[F1] チャート:次銘柄"));
        testsupport::ClickControl(form.CancelButton);
    }
    // The cleared F2 entry must survive in the table, and no key file may appear after a cancel.
    EXPECT_EQ(KeyAssignTable, before);
    EXPECT_FALSE(QFile::exists(keyFile));
}

// Calls the timer's handler directly in place of waiting for ticks, so each step from tag to table
// entry to button click can be checked alone.
TEST(KeyAssignUi, DispatcherRunsTheEntryOfTheTagInItsViewAndWaitsOnGates)
{
    uitest::ensureApp();
    QWidget mainWin;
    auto* layout = new QVBoxLayout(&mainWin);
    QStringList clicked;
    auto button = [&](const char* name) {
        auto* b = new QPushButton(QString::fromLatin1(name), &mainWin);
        b->setObjectName(QString::fromLatin1(name));
        layout->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, [&clicked, name] { clicked << QString::fromLatin1(name); });
        return b;
    };
    button("SBoardButton");
    button("SRankButton");
    QPushButton* search3 = button("QVSearch3");
    mainWin.show();
    ShortcutHost host;
    // A reference, so the assignments to view below change what the dispatcher reads from the
    // host.
    int& view = host.view;
    TKeyAssignTable table = EmptyKeyTable();
    ShortcutDispatcher disp(&mainWin, host);
    // Only the address is kept: entries changed later take effect at the next tick, and the table
    // must outlive the dispatcher.
    disp.Table = &table;

    // Shift+Ctrl+F5: tag 84, the entry at byte 180.
    table[180] = 0;
    table[181] = 0; // menu: ボード
    ASSERT_TRUE(disp.FormShortCut(VK_F1 + 4, ssShift | ssCtrl));
    // Function key 5 and modifier set 4 give 5 * 16 + 4 = 84. The table has eight entries of five
    // bytes per function key, so the entry starts at ((5 - 1) * 8 + 4) * 5 = 180.
    EXPECT_EQ(disp.ScutTimer.Tag, 84);
    disp.ScutTimerTimer();
    EXPECT_TRUE(clicked.isEmpty()); // the board is already shown
    EXPECT_FALSE(disp.ScutTimer.Enabled());
    view = 2;
    disp.FormShortCut(VK_F1 + 4, ssShift | ssCtrl);
    disp.ScutTimerTimer();
    EXPECT_EQ(clicked, QStringList{"SBoardButton"});

    // Menu "ランキング" waits while a market-status request runs.
    SetKeyAction(table, 7, 0, {0, 4, 255, 255, 255});
    search3->setEnabled(false);
    disp.FormShortCut(VK_F1 + 6, 0);
    disp.ScutTimerTimer();
    EXPECT_TRUE(disp.ScutTimer.Enabled());
    // Still only the board click from before: the held key has pressed nothing yet.
    EXPECT_EQ(clicked.size(), 1);
    search3->setEnabled(true);
    disp.ScutTimerTimer();
    EXPECT_EQ(clicked.last(), "SRankButton");
    EXPECT_FALSE(disp.ScutTimer.Enabled());

    // An unassigned key and a pending tag of 255 just stop the timer.
    disp.FormShortCut(VK_F1 + 11, ssAlt);
    disp.ScutTimerTimer();
    EXPECT_FALSE(disp.ScutTimer.Enabled());
    // The chart view is current, but no chart screen is attached yet, so the key is not taken.
    EXPECT_FALSE(disp.FormShortCut(VK_UP, ssAlt));

    // Other keys reach the chart screens in the chart view only.
    QStringList chartKeys;
    standin::Chart chart(host.screens);
    // The answer given here comes back as the result of FormShortCut, which tells whether the key
    // was used up.
    chart.key = [&](uint16_t vk, TShiftState s) {
        chartKeys << QStringLiteral("%1/%2").arg(vk).arg(s);
        return vk == VK_UP;
    };
    view = 0;
    EXPECT_FALSE(disp.FormShortCut(VK_UP, ssAlt)) << "board view";
    view = 2;
    EXPECT_TRUE(disp.FormShortCut(VK_UP, ssAlt));
    EXPECT_FALSE(disp.FormShortCut(VK_NEXT, ssShift));
    // The refused key was still offered to the chart, while the press in the board view never got
    // there.
    EXPECT_EQ(chartKeys, (QStringList{QStringLiteral("%1/%2").arg(VK_UP).arg(ssAlt),
                                      QStringLiteral("%1/%2").arg(VK_NEXT).arg(ssShift)}));
    // Keys passed straight to the chart do not go through the table, so they must not start the
    // timer.
    EXPECT_FALSE(disp.ScutTimer.Enabled());
}

// Checks who receives an action, the main window or the screen of the current view, and that a
// screen answering false is asked again.
TEST(KeyAssignUi, ScreensTakeTheActionsOfTheirOwnControlsAndMayHoldTheKey)
{
    uitest::ensureApp();
    QWidget mainWin;
    auto* layout = new QVBoxLayout(&mainWin);
    // These stay enabled throughout, so a key held further down is held by the screen's answer
    // alone.
    for (const char* name : {"QVSearch1", "QVSearch2", "QVSearch4"}) {
        auto* b = new QPushButton(QString::fromLatin1(name), &mainWin);
        b->setObjectName(QString::fromLatin1(name));
        layout->addWidget(b);
    }
    mainWin.show();
    ShortcutHost host;
    QStringList got;
    host.frameAction = [&](const TKeyAction& a) -> std::optional<bool> {
        if (a.Page == 2 && a.Action == 5) { // the chart's auto-update box is the main window's
            got << QStringLiteral("frame 2/5");
            return true;
        }
        return std::nullopt;
    };
    TKeyAssignTable table = EmptyKeyTable();
    ShortcutDispatcher disp(&mainWin, host);
    disp.Table = &table;

    bool ready = true;
    // Builds a handler that notes its screen's name with page and action, then answers with the
    // current value of ready.
    auto recorder = [&](const char* who) {
        return [&got, &ready, who](const TKeyAction& a) {
            got << QStringLiteral("%1 %2/%3").arg(QString::fromLatin1(who)).arg(a.Page).arg(a.Action);
            return ready;
        };
    };
    standin::Attached<TListTableScreen> listTable(host.screens);
    standin::Chart chart(host.screens);
    standin::Ranking ranking(host.screens);
    standin::Attached<TInfoScreen> info(host.screens);
    standin::Board225 board225(host.screens);
    standin::Company company(host.screens);
    listTable.action = recorder("list");
    chart.action = recorder("chart");
    ranking.action = recorder("ranking");
    info.action = recorder("info");
    board225.action = recorder("225");
    company.action = recorder("company");

    struct C {
        int view;
        TKeyAction action;
        // The expected entry in got; an empty string means that nobody may receive the action.
        const char* reached;
    } cases[] = {
        {1, {1, 2}, "list 1/2"},               // 全銘柄消去
        {2, {2, 6}, "chart 2/6"},              // 権利落ち修正
        {2, {2, 9}, "chart 2/9"},              // 気配値表示
        {2, {2, 5}, "frame 2/5"},              // 自動更新
        {7, {3, 0}, "company 3/0"},            // 決算グラフ切り替え
        {3, {4, 0, 255, 2, 3}, "ranking 4/0"}, // 市場＋項目の組み合わせ実行
        {5, {7, 3}, "info 7/3"},               // 更新
        {6, {8, 13}, "225 8/13"},              // 印刷
        {0, {2, 6}, ""},                       // a chart key in the board view
    };
    // F3 is reassigned for every case. The press is accepted even for the chart key in the board
    // view, since the view is only looked at when the tick comes.
    for (const C& c : cases) {
        SetKeyAction(table, 3, 0, c.action);
        host.view = c.view;
        got.clear();
        ASSERT_TRUE(disp.FormShortCut(VK_F1 + 2, 0));
        disp.ScutTimerTimer();
        EXPECT_EQ(got.join(QLatin1Char(',')), QString::fromLatin1(c.reached)) << c.view;
        // The timer must also stop for the action nobody took, or it would go on ticking for a key
        // that cannot run in this view.
        EXPECT_FALSE(disp.ScutTimer.Enabled()) << c.reached;
    }

    // A screen that cannot act yet holds the key until the next tick.
    SetKeyAction(table, 3, 0, {2, 6});
    host.view = 2;
    got.clear();
    ready = false;
    disp.FormShortCut(VK_F1 + 2, 0);
    disp.ScutTimerTimer();
    EXPECT_TRUE(disp.ScutTimer.Enabled());
    ready = true;
    disp.ScutTimerTimer();
    EXPECT_FALSE(disp.ScutTimer.Enabled());
    // Listed twice because each tick offers the action afresh: once refused, once carried out.
    EXPECT_EQ(got, (QStringList{QStringLiteral("chart 2/6"), QStringLiteral("chart 2/6")}));
}

// The page is used without the options dialog here; a failed export must name the path to the user
// and return false, and the page must still be able to save afterwards.
TEST(KeyAssignUi, ExportThatCannotBeWrittenIsReported)
{
    uitest::ensureApp();
    QTemporaryDir dir;
    KeyAssignPage page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    testsupport::ClickControl(page.ListButton);
    const QString blocked = dir.filePath("missing/Key.txt"); // its folder does not exist
    // The report is modal (the settings dialog it comes from is), answered with the keyboard.
    QString said;
    // Set up before the call, because SaveListTo does not return until the report has been
    // answered.
    testsupport::onModal<TInfoForm>([&](TInfoForm* f) {
        said = f->Label1()->text() + u'|' + f->Label2()->text();
        QTest::keyClick(f, Qt::Key_Return);
    });
    EXPECT_FALSE(page.SaveListTo(blocked));
    EXPECT_EQ(said, QStringLiteral("キー割り当てリストを保存できませんでした|") + blocked);
    EXPECT_TRUE(page.SaveListTo(dir.filePath("Key.txt")));
}
