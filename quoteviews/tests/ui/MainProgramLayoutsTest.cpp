// The table layouts a user sets in the main program outlive its close: the program started as it
// starts (its settings store, a handed-over session, every view screen), column edges dragged and
// a column moved by the mouse, the window closed by the window system, then a second start.
#include "core/settings/RegInfo.h"
#include "core/settings/TableLayouts.h"
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/ui/ChartWindows.h"
#include "mainwin/ui/QVMainFrame.h"
#include "mainwin/ui/QuorvelStart.h"
#include "platform/grid/StringGrid.h"
#include "platform/settings/Registry.h"
#include "platform/testsupport/ControlInput.h"
#include "quoteviews/engine/TableColumns.h"
#include "quoteviews/ui/ListTable.h"
#include "quoteviews/ui/MainScreens.h"
#include "quoteviews/ui/MarketView.h"
#include "quoteviews/ui/RankingView.h"
#include "quoteviews/ui/TableGridView.h"
#include "testserver/harness/ProgramRun.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qv {
namespace {

using namespace mainshelltest;
using testsupport::ClickAt;
using testsupport::Drag;

constexpr int kSpecialView = 2; // a market-status list no run here shows

QString tableKey(int table) { return kMainKey + u'\\' + QLatin1String(kTableSubkeys[table]); }

// Header-row points of a grid, in its viewport.
QPoint headerCentre(const TStringGrid* g, int col)
{
    const TRect r = g->CellRect(col, 0);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}
QPoint rightEdge(const TStringGrid* g, int col)
{
    const TRect r = g->CellRect(col, 0);
    return QPoint(r.Right, (r.Top + r.Bottom) / 2);
}

class MainProgramLayouts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApp();
        server = std::make_unique<test::TestServer>();
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        ASSERT_EQ(server->control("clock 2024-01-10 10:30"), "OK");
        ASSERT_TRUE(test::WriteMainProgramSettings(home().path() + QStringLiteral("/settings"), *server,
                                                   home().path() + QStringLiteral("/data")));
        recept = test::LoginReceptNo(*server);
        ASSERT_EQ(recept.size(), 6);
    }
    void TearDown() override { ASSERT_TRUE(ReceiveThread::WaitForAll(15000)); }

    // One run of the main program; `user` acts in it once its window shows, then the window
    // system closes the window.
    void run(const std::function<void(TQVMainFrame&)>& user)
    {
        TQuorvelStartHooks hooks;
        hooks.programFolder = qEnvironmentVariable("QV_BIN_DIR");
        hooks.screens = [](TQVMainFrame& f) { InstallMainScreens(f); };
        hooks.tableGrids = &StoredTableGrids();
        bool acted = false, closed = false;
        hooks.created = [&](TQVMainFrame& f) {
            testsupport::ActThenCloseInLoop(
                &f,
                [&] {
                    user(f);
                    acted = true;
                },
                [] { return !AnyRecvBusy() && !RirarRefreshBusy; }, &closed);
        };
        ASSERT_EQ(RunQuorvel({recept}, hooks), 0);
        EXPECT_TRUE(acted);
        EXPECT_TRUE(closed) << "the close went through";
    }
    static TListTable& list(TQVMainFrame& f) { return dynamic_cast<TListTable&>(f.Screens().ListTable()); }
    static TTableGridView& ranking(TQVMainFrame& f)
    {
        return *dynamic_cast<TRankingView&>(f.Screens().Ranking()).Table;
    }
    static TTableGridView& special(TQVMainFrame& f)
    {
        return *dynamic_cast<TMarketView&>(f.Screens().Market()).Tables[kSpecialView - 2];
    }
    static std::vector<int> widths(const TStringGrid* g)
    {
        std::vector<int> w;
        for (int c = 0; c < g->ColCount(); ++c)
            w.push_back(g->ColWidths(c));
        return w;
    }

    std::unique_ptr<test::TestServer> server;
    QString recept;
};

// Two column edges of the list table and one of the ranking dragged, a list column moved: the
// next start shows them so. The market-status list shown in neither run keeps the widths stored
// for it before.
TEST_F(MainProgramLayouts, DraggedColumnsComeBackAndViewsNeverShownKeepTheirStoredWidths)
{
    Registry& reg = Registry::currentUser();
    for (int item = 0; item < StoredTableGrids()[kSpecialView].Columns; ++item)
        ASSERT_TRUE(reg.writeDword(tableKey(kSpecialView), QStringLiteral("DispWidths%1").arg(item), 40 + item));

    int widened = 0, narrowed = 0, rankWidened = 0;
    QString moved;
    run([&](TQVMainFrame& f) {
        ClickAt(f.ViewButtons[1], QPoint(6, 6));
        ASSERT_EQ(f.CurrentViewNo(), 1);
        TStringGrid* g = list(f).TableGrid0;
        QWidget* vp = g->viewport();
        moved = g->Cell(2, 0);
        Drag(vp, headerCentre(g, 2), headerCentre(g, 4));
        ASSERT_EQ(g->Cell(4, 0), moved) << "the column moved by its header";
        widened = g->ColWidths(1) + 25;
        Drag(vp, rightEdge(g, 1), rightEdge(g, 1) + QPoint(25, 0));
        ASSERT_EQ(g->ColWidths(1), widened);
        narrowed = g->ColWidths(4) - 9;
        Drag(vp, rightEdge(g, 4), rightEdge(g, 4) - QPoint(9, 0));
        ASSERT_EQ(g->ColWidths(4), narrowed);

        ClickAt(f.ViewButtons[3], QPoint(6, 6));
        ASSERT_EQ(f.CurrentViewNo(), 3);
        TStringGrid* r = ranking(f).Grid;
        rankWidened = r->ColWidths(2) + 17;
        Drag(r->viewport(), rightEdge(r, 2), rightEdge(r, 2) + QPoint(17, 0));
        ASSERT_EQ(r->ColWidths(2), rankWidened);
    });
    ASSERT_GT(widened, 0);
    for (int item = 0; item < StoredTableGrids()[kSpecialView].Columns; ++item)
        EXPECT_EQ(reg.readDword(tableKey(kSpecialView), QStringLiteral("DispWidths%1").arg(item)), uint32_t(40 + item))
            << "item " << item << " of a list never shown";

    run([&](TQVMainFrame& f) {
        const TStringGrid* g = list(f).TableGrid0;
        EXPECT_EQ(g->Cell(4, 0), moved);
        EXPECT_EQ(g->ColWidths(1), widened);
        EXPECT_EQ(g->ColWidths(4), narrowed) << "the moved column keeps its own width";
        EXPECT_EQ(ranking(f).Grid->ColWidths(2), rankWidened);
        const std::vector<int> stored = widths(special(f).Grid);
        for (int c = 0; c < StoredTableGrids()[kSpecialView].Columns; ++c)
            EXPECT_EQ(stored[size_t(c)], 40 + c) << c;
    });
}

} // namespace
} // namespace qv
