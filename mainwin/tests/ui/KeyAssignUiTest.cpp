#include "mainwin/ui/ChartCodeSteps.h"
#include "mainwin/tests/ui/UiTestApp.h"
#include "mainwin/ui/KeyAssignPage.h"
#include "mainwin/ui/OptionForm.h"
#include "mainwin/ui/ShortcutDispatcher.h"
#include "core/ui/QVInfo.h"

#include "platform/grid/StringGrid.h"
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
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qv;

namespace {

using qv::uitest::ensureApp;
using qv::uitest::pump;


void pressKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
}

// The chart view's part of the main window the chart code list steps: real buttons and code box.
struct ChartViewHost {
    QWidget window;
    QPushButton* search4 = new QPushButton("検索", &window);
    QPushButton* next = new QPushButton("▶", &window);
    QPushButton* back = new QPushButton("◀", &window);
    QPushButton* list = new QPushButton("…", &window);
    QLineEdit* codeEdit2 = new QLineEdit(&window);
    TChartCodeList codes;
    QStringList entered;
    int view = 2;

    ChartViewHost()
    {
        search4->setObjectName("QVSearch4");
        next->setObjectName("CodeNextSB");
        back->setObjectName("CodeBackSB");
        list->setObjectName("CodeListSB");
        codeEdit2->setObjectName("CodeEdit2");
        auto* l = new QVBoxLayout(&window);
        for (QWidget* w : std::initializer_list<QWidget*>{search4, next, back, list, codeEdit2})
            l->addWidget(w);
        codes.SetWholeList({"72031", "67581", "99840"}, "7203", 7203, 1);
        ApplyStepButtons(codes.Buttons(), next, back, list);
        auto step = [this](QPushButton* sender) {
            StepCodeListClick(codes, sender, next, back, search4, codeEdit2,
                              [this](QAbstractButton*) { entered << codeEdit2->text(); });
        };
        QObject::connect(next, &QPushButton::clicked, [=] { step(next); });
        QObject::connect(back, &QPushButton::clicked, [=] { step(back); });
        window.show();
    }
};

} // namespace

TEST(KeyAssignUi, ShiftF1AssignedToNextStockStepsTheChartListInTheChartViewOnly)
{
    ensureApp();
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(kKeyFileName);
    KeyAssignTable = EmptyKeyTable();
    ChartViewHost host;
    ShortcutDispatcher disp(&host.window, [&] { return host.view; });

    {
        TOptionForm form(keyFile);
        form.show();
        KeyAssignPage* page = form.KeyPage;
        page->ScaButton[0]->click();
        page->FuncButton[0]->click();
        EXPECT_EQ(page->KeySelectBox->currentText(), QStringLiteral("[Shift]＋[Ｆ１]"));
        page->ActionSelectBox->setCurrentIndex(2);
        page->ActionListBox->setCurrentRow(13);
        ASSERT_EQ(page->ActionListBox->currentItem()->text(), QStringLiteral("次銘柄"));
        page->SetButton->click();
        EXPECT_EQ(page->AssignPanel1->text(), QStringLiteral(" チャート"));
        EXPECT_EQ(page->AssignPanel2->text(), QStringLiteral(" 次銘柄"));
        EXPECT_EQ(KeyAssignTable, EmptyKeyTable()); // only the working copy so far
        form.SaveButton->click();
        EXPECT_EQ(form.ModalResult(), mrOk);
        EXPECT_TRUE(form.KeyFileWritten());
    }
    EXPECT_EQ(GetKeyAction(KeyAssignTable, 1, 1), (TKeyAction{2, 13, 255, 255, 255}));
    TKeyAssignTable fromFile;
    EXPECT_EQ(LoadKeyAssign(keyFile, fromFile), KeyFileLoad::Current);
    EXPECT_EQ(fromFile, KeyAssignTable);

    pressKey(host.codeEdit2, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(disp.ScutTimer.Tag, 1 * 16 + 1);
    pump(450);
    EXPECT_EQ(host.entered, QStringList{"67581"});
    EXPECT_EQ(host.codes.Pos, 2);
    EXPECT_EQ(disp.ScutTimer.Enabled(), false);

    host.view = 0; // board: a chart-page key does nothing
    pressKey(host.codeEdit2, Qt::Key_F1, Qt::ShiftModifier);
    pump(450);
    EXPECT_EQ(host.codes.Pos, 2);
    EXPECT_EQ(disp.ScutTimer.Enabled(), false);

    host.view = 2; // a running chart request holds the key until it ends
    host.search4->setEnabled(false);
    pressKey(host.codeEdit2, Qt::Key_F1, Qt::ShiftModifier);
    pump(450);
    EXPECT_EQ(host.codes.Pos, 2);
    EXPECT_TRUE(disp.ScutTimer.Enabled());
    host.search4->setEnabled(true);
    pump(450);
    EXPECT_EQ(host.codes.Pos, 3);
    EXPECT_EQ(host.entered, (QStringList{"67581", "99840"}));
    EXPECT_FALSE(host.next->isEnabled());
}

TEST(KeyAssignUi, KeyPageSelectionCancelAndExport)
{
    ensureApp();
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(kKeyFileName);
    KeyAssignTable = EmptyKeyTable();
    SetKeyAction(KeyAssignTable, 1, 1, {2, 13, 255, 255, 255});
    SetKeyAction(KeyAssignTable, 2, 0, {0, 9, 255, 255, 255});
    const TKeyAssignTable before = KeyAssignTable;

    {
        TOptionForm form(keyFile);
        form.show();
        form.SpeedButton1[1]->click(); // the general page is in front at first
        KeyAssignPage* page = form.KeyPage;
        pressKey(page->ActionListBox, Qt::Key_F3, Qt::ShiftModifier | Qt::AltModifier);
        EXPECT_EQ(page->FunctionKey(), 3);
        EXPECT_TRUE(page->ScaButton[0]->isChecked() && !page->ScaButton[1]->isChecked() && page->ScaButton[2]->isChecked());
        EXPECT_EQ(page->KeySelectBox->currentText(), QStringLiteral("[Shift]＋[Alt]＋[Ｆ３]"));

        page->KeySelectBox->setCurrentIndex(1);
        emit page->KeySelectBox->activated(1);
        EXPECT_EQ(page->FunctionKey(), 2);
        EXPECT_EQ(page->ModifierSet(), 0);
        EXPECT_EQ(page->AssignPanel2->text(), QStringLiteral(" 設定"));
        page->ClearButton->click();
        EXPECT_EQ(page->AssignPanel1->text(), QString());

        page->ListButton->click();
        const QString keyTxt = dir.filePath("Key.txt");
        ASSERT_TRUE(page->ExportList(keyTxt));
        QStringList lines;
        ASSERT_TRUE(readSjisLines(keyTxt, lines).ok());
        ASSERT_EQ(lines.size(), 96);
        EXPECT_EQ(lines[0], "[F1] ");
        EXPECT_EQ(lines[1], "[F2] ");
        EXPECT_EQ(lines[12], QStringLiteral("[S]+[F1] チャート:次銘柄"));
        form.CancelButton->click();
    }
    EXPECT_EQ(KeyAssignTable, before);
    EXPECT_FALSE(QFile::exists(keyFile));
}

TEST(KeyAssignUi, DispatcherRunsTheEntryOfTheTagInItsViewAndWaitsOnGates)
{
    ensureApp();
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
    int view = 0;
    TKeyAssignTable table = EmptyKeyTable();
    ShortcutDispatcher disp(&mainWin, [&] { return view; });
    disp.Table = &table;

    // Shift+Ctrl+F5: tag 84, the entry at byte 180.
    table[180] = 0;
    table[181] = 0; // menu: ボード
    ASSERT_TRUE(disp.FormShortCut(VK_F1 + 4, ssShift | ssCtrl));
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
    EXPECT_EQ(clicked.size(), 1);
    search3->setEnabled(true);
    disp.ScutTimerTimer();
    EXPECT_EQ(clicked.last(), "SRankButton");
    EXPECT_FALSE(disp.ScutTimer.Enabled());

    // An unassigned key and a pending tag of 255 just stop the timer.
    disp.FormShortCut(VK_F1 + 11, ssAlt);
    disp.ScutTimerTimer();
    EXPECT_FALSE(disp.ScutTimer.Enabled());
    EXPECT_FALSE(disp.FormShortCut(VK_UP, ssAlt));

    // Other keys reach the chart screens in the chart view only.
    QStringList chartKeys;
    disp.OnChartKey = [&](uint16_t vk, TShiftState s) {
        chartKeys << QStringLiteral("%1/%2").arg(vk).arg(s);
        return vk == VK_UP;
    };
    view = 0;
    EXPECT_FALSE(disp.FormShortCut(VK_UP, ssAlt)) << "board view";
    view = 2;
    EXPECT_TRUE(disp.FormShortCut(VK_UP, ssAlt));
    EXPECT_FALSE(disp.FormShortCut(VK_NEXT, ssShift));
    EXPECT_EQ(chartKeys, (QStringList{QStringLiteral("%1/%2").arg(VK_UP).arg(ssAlt),
                                      QStringLiteral("%1/%2").arg(VK_NEXT).arg(ssShift)}));
    EXPECT_FALSE(disp.ScutTimer.Enabled());
}

TEST(KeyAssignUi, ExportThatCannotBeWrittenIsReported)
{
    ensureApp();
    QTemporaryDir dir;
    KeyAssignPage page;
    page.ListButton->click();
    const QString blocked = dir.filePath("missing/Key.txt"); // its folder does not exist
    EXPECT_FALSE(page.SaveListTo(blocked));
    ASSERT_FALSE(CurrentInfoForm.isNull());
    EXPECT_EQ(CurrentInfoForm->Label1()->text(), QStringLiteral("キー割り当てリストを保存できませんでした"));
    EXPECT_EQ(CurrentInfoForm->Label2()->text(), blocked);
    CurrentInfoForm->close();
    EXPECT_TRUE(page.SaveListTo(dir.filePath("Key.txt")));
}
