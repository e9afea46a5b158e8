// The code-list window over the chart code list: lines, empty lines, choosing a stock, closing
// on a view switch, its place kept.
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/tests/ui/StandInScreens.h"

#include "core/protocol/QVSockTables.h"
#include "mainwin/ui/QVCodeList.h"
#include "mainwin/ui/QVMainFrame.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace mainshelltest;

// Drives the code-list window from the main frame: a list of codes goes into the frame's chart
// steps, the list button opens the window over it, and a chosen line comes back as the frame's
// chart code and list position. The frame, RegInfo and the reply tables are shared state, so each
// case resets RegInfo before it builds its frame. Closing the window writes its place to
// RegInfo.Chart, where the next opening finds it.
TEST(CodeListWindow, LinesChoiceAndClose)
{
    ensureApp();
    RegInfo = TRegInfo{};
    RegInfo.INSTALLDATADIR = home().path() + QStringLiteral("/data");
    ReplyTables().CodeNameCount = 1; // the names are there
    TQVMainFrame f;
    f.SetClosing(true);
    f.MainMenuButtonClick(TViewNo::Chart);
    TChartCodeSteps steps = f.ChartCodeSteps();
    // Each entry is a four-digit code followed by its market digit, so "99846" is code 9984 on
    // market 6. The position counts from 1: position 2 selects row 1.
    steps.List = {{QStringLiteral("72031"), QStringLiteral("13013"), QStringLiteral("99846")},
                  2,
                  QStringLiteral("ｽｸﾘｰﾆﾝｸﾞ銘柄登録  5番")};
    f.SetChartCodeSteps(steps);
    int searches = 0;
    standin::Chart chart(f);
    chart.search = [&] { ++searches; };
    f.CodeListSBClick();
    TCodeListForm* list = CodeListForm();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Panel3->text(), QStringLiteral("   ｽｸﾘｰﾆﾝｸﾞ銘柄登録  5番"));
    // Three entries still give kCodeListLines rows; the rest are filled with empty lines.
    ASSERT_EQ(list->ListBox1->count(), kCodeListLines);
    EXPECT_TRUE(list->ListBox1->item(0)->text().startsWith(QStringLiteral("[東証] 7203 ")));
    EXPECT_TRUE(list->ListBox1->item(1)->text().startsWith(QStringLiteral("[名証] 1301 ")));
    EXPECT_TRUE(list->ListBox1->item(2)->text().startsWith(QStringLiteral("[福証] 9984 ")));
    EXPECT_TRUE(list->ListBox1->item(3)->text().isEmpty());
    EXPECT_EQ(list->ListBox1->currentRow(), 1);

    // Row 5 lies past the three entries, on one of the filler lines.
    list->ListBox1->setCurrentRow(5);
    list->ListBox1KeyPress(Qt::Key_Return);
    EXPECT_EQ(searches, 0) << "an empty line chooses nothing";
    list->ListBox1->setCurrentRow(2);
    list->ListBox1KeyPress(Qt::Key_Return);
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 3);
    EXPECT_EQ(f.ChartCode().Text, QStringLiteral("9984"));
    EXPECT_EQ(f.ChartCode().Market, 6);
    // Position 3 of 3 is the last entry, so only the step back stays open.
    EXPECT_FALSE(f.ChartCodeSteps().Chart.Next);
    EXPECT_TRUE(f.ChartCodeSteps().Chart.Back);

    f.CodeListSBClick();
    EXPECT_EQ(CodeListForm(), list) << "an open window is only raised";
    // Moved before the view switch, since the close it causes is what stores the place.
    list->move(40, 30);
    f.MainMenuButtonClick(TViewNo::Board);
    EXPECT_EQ(CodeListForm(), nullptr) << "a view switch closes it";
    EXPECT_EQ(RegInfo.Chart.ListFormLeft, 40);
    EXPECT_EQ(RegInfo.Chart.ListFormTop, 30);
}

// Dragged by its title the window follows the mouse, and once closed by its close mark it opens
// again where it was left.
TEST(CodeListWindow, DraggedByItsTitleItOpensAgainWhereItWasLeft)
{
    ensureApp();
    // Also drops the window place an earlier case stored in this shared record.
    RegInfo = TRegInfo{};
    RegInfo.INSTALLDATADIR = home().path() + QStringLiteral("/data");
    ReplyTables().CodeNameCount = 1;
    TQVMainFrame f;
    f.SetClosing(true);
    f.MainMenuButtonClick(TViewNo::Chart);
    TChartCodeSteps steps = f.ChartCodeSteps();
    steps.List = {{QStringLiteral("72031"), QStringLiteral("13013")}, 1, QStringLiteral("銘柄登録  1番")};
    f.SetChartCodeSteps(steps);
    standin::Chart chart(f);
    f.CodeListSBClick();
    TCodeListForm* list = CodeListForm();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    const QPoint before = list->pos();
    QWidget* title = list->Panel3;
    // The press and release points differ by (35, 25), so a window at (100, 100) must end at (135,
    // 125).
    const QPoint from(10, title->height() / 2), to = from + QPoint(35, 25);
    QTest::mousePress(title, Qt::LeftButton, {}, from);
    QTest::mouseMove(title, to);
    QTest::mouseRelease(title, Qt::LeftButton, {}, to);
    // Taken while the window is still open; after the close, list is not used again.
    const QPoint left = list->pos();
    EXPECT_EQ(left, before + to - from) << "the window did not follow the drag";
    QTest::mouseClick(list->Label0, Qt::LeftButton, {}, list->Label0->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([] { return CodeListForm() == nullptr; }));
    EXPECT_EQ(QPoint(RegInfo.Chart.ListFormLeft, RegInfo.Chart.ListFormTop), left);
    f.CodeListSBClick();
    ASSERT_NE(CodeListForm(), nullptr);
    EXPECT_EQ(CodeListForm()->pos(), left);
    CodeListForm()->close();
}

} // namespace
} // namespace qv
