// The dialogs that filter their edits' and grids' events leave the mouse to those controls: a
// real click puts the cursor into the edit or picks the grid row, and the window stays where it
// is. Only the title bars move the windows.
#include "mainwin/tests/ui/MainShellTestEnv.h"

#include "mainwin/ui/ChartWindows.h"
#include "mainwin/ui/CodeForm.h"
#include "mainwin/ui/QV225CodeForm.h"
#include "mainwin/ui/QVMainFrame.h"
#include "core/protocol/QVSockRequest.h"
#include "core/ui/SearchForm.h"
#include "platform/grid/StringGrid.h"
#include "platform/testsupport/Mouse.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

using namespace mainshelltest;

// Clicks before the text of each edit of a shown window: the cursor goes there, and the window
// does not move.
void expectEditsTakeTheClick(QWidget* window, const std::vector<QLineEdit*>& edits, const char* name)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    const QPoint start = window->pos();
    for (QLineEdit* e : edits) {
        e->setText(QStringLiteral("1234"));
        e->setCursorPosition(4);
        QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(1, e->height() / 2));
        EXPECT_TRUE(e->hasFocus()) << name << " " << e->objectName().toStdString();
        EXPECT_EQ(e->cursorPosition(), 0) << name << " " << e->objectName().toStdString();
    }
    EXPECT_EQ(window->pos(), start) << name;
}

TEST(DialogMouse, EditsAndGridsOfTheListDialogsTakeTheirClicks)
{
    ensureApp();
    RegInfo = TRegInfo{};
    QTemporaryDir dir;
    TCodeFormHost host;
    host.DataFolder = dir.path() + QLatin1Char('/');
    host.BoardListNo = 3;
    host.BoardSearchEnabled = [] { return true; };
    {
        TCodeForm f(host, ReplyTables());
        expectEditsTakeTheClick(&f, {f.Edittitle, f.CodeEdit, f.MaximumEdit}, "registration dialog");
    }
    TQV225Host h225;
    h225.DataFolder = dir.path() + QLatin1Char('/');
    h225.Board225ListChoice = 1;
    h225.SearchEnabled = [] { return true; };
    {
        TQV225CodeForm f(h225, ReplyTables());
        expectEditsTakeTheClick(&f, {f.Edittitle, f.Edit1, f.NameEdit}, "225 editor");
    }
    {
        TSearchForm f(ReplyTables());
        expectEditsTakeTheClick(&f, {f.CodeEdit, f.NameEdit}, "stock search");
        const QPoint start = f.pos();
        TStringGrid* g = f.StringGrid1;
        const TRect cell = g->CellRect(0, 3);
        ASSERT_FALSE(cell.IsEmpty());
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
        EXPECT_EQ(g->Row(), 3) << "a click picks the row";
        EXPECT_EQ(f.pos(), start);
    }
}

class ChartWindowMouse : public ServerCase {};

TEST_F(ChartWindowMouse, CodeBoxTakesTheClickAndTheTitleBarDrags)
{
    startServer(2);
    ReplyTables().ServerDate = QStringLiteral("20240110");
    TQVMainFrame f;
    f.OnReport = [](const QString&, const QString&, const QString&, int) {};
    TRirarForm* w = f.OpenChartWindow(7203, 1, 2, QStringLiteral("7203"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return w->ChartWindowReady != 0; }, 15000));
    expectEditsTakeTheClick(w, {w->CodeEdit}, "chart window");
    // Pressing in the code box and moving selects text; the window stays.
    const QPoint start = w->pos();
    QTest::mousePress(w->CodeEdit, Qt::LeftButton, {}, QPoint(3, 5));
    QTest::mouseMove(w->CodeEdit, QPoint(40, 8));
    QTest::mouseRelease(w->CodeEdit, Qt::LeftButton, {}, QPoint(40, 8));
    EXPECT_EQ(w->pos(), start);

    const QPoint local(10, w->RirarTitleLabel->height() / 2);
    QTest::mousePress(w->RirarTitleLabel, Qt::LeftButton, {}, local);
    QTest::mouseMove(w->RirarTitleLabel, local + QPoint(25, 15));
    QTest::mouseRelease(w->RirarTitleLabel, Qt::LeftButton, {}, local + QPoint(25, 15));
    EXPECT_EQ(w->pos(), start + QPoint(25, 15));
}

} // namespace
} // namespace qv
