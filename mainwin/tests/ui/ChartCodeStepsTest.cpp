// The next and back buttons of the chart view and the company page over the main window's chart
// code list, the code-list window following them, and the function keys that reach them.
#include "mainwin/tests/ui/MainShellTestEnv.h"

#include "core/QVSockTables.h"
#include "mainwin/files/KeyAssign.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/QVCodeList.h"
#include "mainwin/ui/QVMainFrame.h"
#include "mainwin/ui/ShortcutDispatcher.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace mainshelltest;

void freshSettings()
{
    ensureApp();
    RegInfo = TRegInfo{};
    RegInfo.INSTALLDATADIR = home().path() + QStringLiteral("/data");
    CodeNameCount = 1; // the names are there
    KeyAssignTable = EmptyKeyTable();
}

QStringList codes(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QString::number(1301 + i) + QStringLiteral("1");
    return out;
}

void pressKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
}

TEST(ChartCodeStepping, ChartButtonsStepWithoutWrappingAndTheOpenWindowFollows)
{
    freshSettings();
    TQVMainFrame f;
    f.Closing = true;
    f.MainMenuButtonClick(2);
    f.ChartCodeList = codes(20);
    f.ChartCodePos = 1;
    f.CodeNextSB = f.CodeListSB = true;
    f.CodeBackSB = false;
    QStringList shown;
    f.OnChartSearch = [&] { shown << f.ChartCodeText + QString::number(f.ChartMarket); };

    f.CodeListSBClick();
    TCodeListForm* list = CodeListForm();
    ASSERT_NE(list, nullptr);
    pumpUntil([&] { return list->isVisible(); }, 1000);

    f.CodeNextSBClick(1);
    EXPECT_EQ(f.ChartCodePos, 1) << "the back button is disabled on the first entry";
    EXPECT_TRUE(shown.isEmpty());

    for (int i = 0; i < 13; ++i)
        f.CodeNextSBClick(0);
    EXPECT_EQ(f.ChartCodePos, 14);
    EXPECT_EQ(shown.last(), QStringLiteral("13141"));
    EXPECT_TRUE(f.CodeBackSB);
    EXPECT_EQ(list->ListBox1->currentRow(), 13);
    EXPECT_EQ(list->ListBox1->verticalScrollBar()->value(), 0);
    f.CodeNextSBClick(0);
    EXPECT_EQ(list->ListBox1->currentRow(), 14);
    EXPECT_EQ(list->ListBox1->verticalScrollBar()->value(), 1) << "the fifteenth visible line scrolls one down";

    while (f.CodeNextSB)
        f.CodeNextSBClick(0);
    EXPECT_EQ(f.ChartCodePos, 20);
    const int requests = int(shown.size());
    f.CodeNextSBClick(0);
    EXPECT_EQ(f.ChartCodePos, 20) << "no wrap to the first entry";
    EXPECT_EQ(shown.size(), requests);

    f.QVSearch4->setEnabled(false); // a chart request runs
    f.CodeNextSBClick(1);
    EXPECT_EQ(f.ChartCodePos, 20);
    f.QVSearch4->setEnabled(true);
    f.CodeNextSBClick(1);
    EXPECT_EQ(f.ChartCodePos, 19);
    EXPECT_TRUE(f.CodeNextSB);
    EXPECT_EQ(list->ListBox1->currentRow(), 18);
    EXPECT_EQ(shown.last(), QStringLiteral("13191"));
    for (const QString& e : RegInfo.HisCodeEx[HistChart])
        EXPECT_TRUE(e.isEmpty()) << "stepping records no history";
    list->close();
}

TEST(ChartCodeStepping, CompanyStepsAndListChoicesRunTheCompanyEntryWithoutHistory)
{
    freshSettings();
    TQVMainFrame f;
    f.Closing = true;
    f.MainMenuButtonClick(7);
    f.ChartCodeList = {QStringLiteral("72031"), QStringLiteral("13013"), QStringLiteral("99846")};
    f.ChartCodePos = 2;
    f.CodeNextCI = f.CodeBackCI = f.CodeListCI = true;
    QStringList requested;
    f.OnCompanyRequest = [&] { requested << f.CompanyCodeText; };

    f.QVSearch6->setEnabled(false);
    f.CodeNextCIClick(0);
    EXPECT_EQ(f.ChartCodePos, 2) << "nothing while the company request runs";
    f.QVSearch6->setEnabled(true);
    f.CodeNextCIClick(0);
    EXPECT_EQ(f.ChartCodePos, 3);
    EXPECT_FALSE(f.CodeNextCI);
    EXPECT_TRUE(f.CodeBackCI);
    EXPECT_EQ(requested, QStringList{QStringLiteral("9984")});
    EXPECT_EQ(f.BoardLists->CodeEdit4->text(), QStringLiteral("9984"));

    // Choosing a line in the code-list window goes through the same entry.
    f.CodeListSBClick();
    TCodeListForm* list = CodeListForm();
    ASSERT_NE(list, nullptr);
    list->ListBox1->setCurrentRow(0);
    list->ListBox1KeyPress(Qt::Key_Return);
    EXPECT_EQ(f.ChartCodePos, 1);
    EXPECT_EQ(requested.last(), QStringLiteral("7203"));
    EXPECT_EQ(f.CompanyCodeNo, 7203);
    EXPECT_TRUE(f.CodeNextCI);
    EXPECT_FALSE(f.CodeBackCI);
    for (const QString& e : RegInfo.HisCodeEx[HistCompany])
        EXPECT_TRUE(e.isEmpty()) << "neither path records the code";
    list->close();
}

TEST(ChartCodeStepping, FunctionKeysReachTheStepButtonsAndTheAutoUpdateBoxes)
{
    freshSettings();
    SetKeyAction(KeyAssignTable, 1, 1, {2, 13, 255, 255, 255}); // Shift+F1 次銘柄
    SetKeyAction(KeyAssignTable, 2, 0, {2, 14, 255, 255, 255}); // F2 前銘柄
    SetKeyAction(KeyAssignTable, 3, 0, {2, 5, 255, 255, 255});  // F3 chart 自動更新
    SetKeyAction(KeyAssignTable, 4, 0, {4, 1, 255, 255, 255});  // F4 ranking 自動更新
    TQVMainFrame f;
    f.Closing = true;
    f.MainMenuButtonClick(2);
    f.ChartCodeList = codes(3);
    f.ChartCodePos = 1;
    f.CodeNextSB = f.CodeListSB = true;
    int searches = 0;
    f.OnChartSearch = [&] { ++searches; };
    const auto settled = [&] { return pumpUntil([&] { return !f.Shortcuts->ScutTimer.Enabled(); }, 2000); };

    pressKey(&f, Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.ChartCodePos, 2);
    EXPECT_EQ(f.ChartCodeText, QStringLiteral("1302"));
    pressKey(&f, Qt::Key_F2, Qt::NoModifier);
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.ChartCodePos, 1);
    pressKey(&f, Qt::Key_F2, Qt::NoModifier); // back is disabled on the first entry
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.ChartCodePos, 1);
    EXPECT_EQ(searches, 2);

    const bool chartUpdate = f.UpdateBox, rankUpdate = f.RnUpDateBox;
    pressKey(&f, Qt::Key_F3, Qt::NoModifier);
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.UpdateBox, !chartUpdate);
    pressKey(&f, Qt::Key_F4, Qt::NoModifier); // a ranking key in the chart view does nothing
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.RnUpDateBox, rankUpdate);

    f.MainMenuButtonClick(3);
    pressKey(&f, Qt::Key_F4, Qt::NoModifier);
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.RnUpDateBox, !rankUpdate);
    pressKey(&f, Qt::Key_F1, Qt::ShiftModifier); // a chart key in the ranking view does nothing
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.ChartCodePos, 1);
    EXPECT_EQ(f.UpdateBox, !chartUpdate);
}

} // namespace
} // namespace qv
