// The ranking jobs in QVSmlton's main window against the local test server, with real input: the
// start by the job saved last, a ranking row's detail run that opens the rule chart with that
// row's figures, the way back to the ranking, and the move confirmation before a job switch.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <optional>

#include "core/ui/DesktopSetup.h"
#include "platform/forms/Timer.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/testsupport/MainProgramStandIn.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/FocusMarks.h"
#include "platform/testsupport/keys/BoxProblems.h"
#include "platform/grid/StringGrid.h"
#include "platform/testsupport/ControlInput.h"
#include "simulation/engine/SignalRankingFile.h"
#include "simulation/tests/ui/SimFrameFixture.h"
#include "simulation/ui/MoveConfirm.h"
#include "simulation/ui/RankingScreen.h"
#include "simulation/ui/URLLabel.h"

using namespace qv;
using namespace qv::sim;
using qv::testsupport::ClickAt;
using qv::testsupport::ClickControl;

namespace {

class SimRankingJob : public SimFrameFixture {
protected:
    void reopen(int lastJob)
    {
        frame.reset();
        ASSERT_TRUE(ReceiveThread::WaitForAll(10000));
        settings.LastJobNo = lastJob;
        open();
    }
    // Chooses a ranking kind with its job button and label and waits for the grid.
    void showKind(int kind)
    {
        sim::TRankingScreen* r = frame->Ranking;
        const int job = kind <= 2 ? 1 : kind <= 4 ? 2 : 3;
        if (r->JobButtons[static_cast<size_t>(job)]->isEnabled())
            ClickControl(r->JobButtons[static_cast<size_t>(job)]);
        ClickControl(r->JobLabels[static_cast<size_t>(kind)]);
        ASSERT_TRUE(pumpUntil([r] { return r->Groups->currentWidget() == r->SMClientPanel; }, 60000));
        ASSERT_FALSE(r->List().Rows.empty());
    }
    QPoint cellPoint(int col, int row)
    {
        const TRect c = frame->Ranking->SMRankingGrid->CellRect(col, row);
        return QPoint((c.Left + c.Right) / 2, (c.Top + c.Bottom) / 2);
    }
    // The job buttons right under the menu bar and right over the optimiser's input panel.
    bool jobButtonsOnTheInputPanel()
    {
        const QWidget* b = frame->Ranking->JobButtons[0];
        const int top = b->mapTo(frame.get(), QPoint()).y();
        return top - frame->DateImage->geometry().bottom() <= 20 && frame->Job01Pnl->y() - (top + b->height()) <= 20;
    }
    // Presses the chart column of a row and waits for the rule chart.
    void detailRun(int row)
    {
        ClickAt(frame->Ranking->SMRankingGrid->viewport(), cellPoint(5, row));
        ASSERT_TRUE(pumpUntil([this] { return frame->RankingDetailShown(); }, 60000))
            << (messages.empty() ? std::string() : messages.back().lines.join(u'|').toStdString());
    }
};

} // namespace

TEST_F(SimRankingJob, StartsWithTheJobSavedLast)
{
    struct Case {
        int lastJob;
        int button; // the job button that stays down
    } cases[] = {{-1, 1}, {0, 0}, {2, 1}, {4, 2}, {5, 3}, {8, 3}, {9, 1}};
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(reopen(c.lastJob));
        sim::TRankingScreen* r = frame->Ranking;
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(r->JobButtons[static_cast<size_t>(b)]->isEnabled(), b != c.button) << c.lastJob;
        EXPECT_EQ(frame->Job01Pnl->isVisible(), c.button == 0) << c.lastJob;
        // The job buttons sit on the input panel; a ranking group fills the window.
        testsupport::SettleLayouts();
        if (c.button == 0)
            EXPECT_TRUE(jobButtonsOnTheInputPanel()) << c.lastJob;
        else
            EXPECT_GT(r->height(), frame->height() / 2) << c.lastJob;
        EXPECT_EQ(r->Groups->isVisible(), c.button != 0) << c.lastJob;
        if (c.button != 0) {
            EXPECT_EQ(r->Groups->currentWidget(), r->JobPanels[static_cast<size_t>(c.button)]) << c.lastJob;
            EXPECT_EQ(r->HikeLabels[static_cast<size_t>(c.button - 1)]->text(), QStringLiteral("01月09日大引け更新"));
        }
    }
    testsupport::JapaneseUiFont font;
    const QStringList problems = testsupport::LayoutProblems(frame.get());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

TEST_F(SimRankingJob, NothingIsAskedBeforeTheWindowShows)
{
    // Behind the login dialog the window is not shown yet: no date request goes out.
    frame.reset();
    ASSERT_TRUE(ReceiveThread::WaitForAll(10000));
    {
        sim::TQVMainFrame hidden(settings, data.path());
        EXPECT_FALSE(hidden.Timer1->Enabled());
    }
    // Shown, it asks for the date (and gets it).
    ASSERT_NO_FATAL_FAILURE(open());
}

TEST_F(SimRankingJob, DetailRunOfARowShowsItsResultOnTheRuleChart)
{
    settings.AshiCBN = 2; // the optimiser on 5-minute bars; the detail run is daily
    // After the close the ranking and the detail run see the same days.
    ASSERT_EQ(server->control(QStringLiteral("clock 2024-01-10 15:30")), QStringLiteral("OK"));
    ASSERT_NO_FATAL_FAILURE(reopen(1));
    // Without the names, choosing a kind asks for them again.
    ReplyTables().CodeNameCount = 0;
    ASSERT_NO_FATAL_FAILURE(showKind(1));
    ASSERT_TRUE(pumpUntil([] { return ReplyTables().CodeNameCount > 0; }, 30000));
    sim::TRankingScreen* r = frame->Ranking;
    const int row = std::min(3, static_cast<int>(r->List().Rows.size()));
    const SignalRankingRecord rec = r->Records()[static_cast<size_t>(r->List().RecordOf[static_cast<size_t>(row - 1)])];
    ASSERT_NO_FATAL_FAILURE(detailRun(row));
    EXPECT_TRUE(frame->SimChartBasePanel->isVisible());
    EXPECT_TRUE(frame->SMRCBackPanel->isVisible());
    EXPECT_FALSE(r->Groups->isVisible());
    EXPECT_TRUE(r->SMRankingGrid->isEnabled());
    // The server's ranking is the same backtest on the same bars: the row's figures come back.
    const RuleResult& shown = frame->shownResult().Values;
    const RuleResult best = rec.Result();
    ASSERT_GT(best.TradeCount, 0);
    EXPECT_EQ(shown.Technical, best.Technical);
    EXPECT_EQ(shown.Parameter, best.Parameter);
    EXPECT_EQ(shown.TradeCount, best.TradeCount);
    EXPECT_EQ(shown.WinCount, best.WinCount);
    EXPECT_EQ(shown.LossCount, best.LossCount);
    EXPECT_FLOAT_EQ(shown.RealisedProfit, best.RealisedProfit);
    EXPECT_FLOAT_EQ(shown.WinRate, best.WinRate);
    EXPECT_EQ(frame->shownResult().Rank, 0);
    EXPECT_EQ(frame->ChmkValues[1]->text(), QStringLiteral("-----"));
    EXPECT_EQ(frame->SListLabel3_v->text(), QStringLiteral("500日"));
    EXPECT_EQ(frame->SListLabel1_v->text(), QStringLiteral("買いモード"));
    EXPECT_TRUE(frame->RdkikanButtons[4]->isChecked());
    EXPECT_EQ(frame->RdkikanButtons[4]->text(), QStringLiteral("500日"));
    {
        QApplication::processEvents();
        testsupport::JapaneseUiFont font;
        const QStringList problems = testsupport::LayoutProblems(frame.get(), ResultGridsLayout());
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
    // A period button is remembered for the ranking kind.
    ClickControl(frame->RdkikanButtons[2]);
    EXPECT_EQ(settings.CKikan[1], 2);
    // Back to the ranking list, the grid ready for the next row; the period buttons follow the
    // optimiser's bar kind again.
    ClickControl(frame->SmTopbackButton);
    EXPECT_EQ(frame->RdkikanButtons[4]->text(), frame->ComboBox1->itemText(0));
    EXPECT_TRUE(frame->RdkikanButtons[4]->text().endsWith(QStringLiteral("本")));
    EXPECT_FALSE(frame->RankingDetailShown());
    EXPECT_FALSE(frame->SimChartBasePanel->isVisible());
    EXPECT_FALSE(frame->SMRCBackPanel->isVisible());
    EXPECT_TRUE(r->Groups->isVisible());
    EXPECT_EQ(r->Groups->currentWidget(), r->SMClientPanel);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SimRankingJob, JobSwitchFromTheRuleChartAsksFirst)
{
    ASSERT_NO_FATAL_FAILURE(reopen(3));
    ASSERT_NO_FATAL_FAILURE(showKind(3));
    ASSERT_NO_FATAL_FAILURE(detailRun(1));
    EXPECT_EQ(frame->SListLabel1_v->text(), QStringLiteral("売りモード"));
    sim::TRankingScreen* r = frame->Ranking;
    int round = 0;
    bool yes = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* f = qobject_cast<TIntroForm*>(QApplication::activeModalWidget());
        if (!f || !f->isVisible())
            return;
        if (++round > 200) {
            ADD_FAILURE() << "move confirmation not answered";
            f->done(7);
        }
        ClickControl(yes ? f->YesButton : f->NoButton);
    });
    watch.start();
    ClickControl(r->JobButtons[0]);
    EXPECT_EQ(round, 1);
    EXPECT_TRUE(frame->RankingDetailShown()); // "いいえ": the chart stays
    EXPECT_TRUE(frame->SimChartBasePanel->isVisible());
    EXPECT_FALSE(r->JobButtons[2]->isEnabled());
    yes = true;
    ClickControl(r->JobButtons[0]);
    watch.stop();
    EXPECT_EQ(round, 2);
    EXPECT_FALSE(frame->RankingDetailShown());
    EXPECT_FALSE(frame->JobSecPanel->isVisible());
    EXPECT_FALSE(frame->SMRCBackPanel->isVisible());
    EXPECT_FALSE(r->Groups->isVisible());
    EXPECT_TRUE(frame->Job01Pnl->isVisible());
    testsupport::SettleLayouts();
    EXPECT_TRUE(jobButtonsOnTheInputPanel()) << "the job buttons sit between the menu bar and the input panel";
    EXPECT_EQ(r->CurrentKind(), 0);
    EXPECT_EQ(settings.LastJobNo, 0);
    // A run after the ranking's rule chart shows its best result and the grid of all results.
    for (int run = 0; run < 2; ++run) {
        typeCode(QStringLiteral("7203"));
        Click(frame->CanBtn);
        ASSERT_TRUE(runFinished());
        EXPECT_TRUE(frame->JobSecPanel->isVisible()) << run;
        EXPECT_TRUE(frame->JobTopPanel->isVisible()) << run;
        EXPECT_TRUE(frame->BBSelectBasePanel->isVisible()) << run;
        EXPECT_TRUE(frame->IdxListGrid->isVisible()) << run;
        EXPECT_FALSE(frame->SimChartBasePanel->isVisible()) << run;
        QString firstRow;
        for (int c = 0; c < frame->IdxListGrid->ColCount(); ++c)
            firstRow += frame->IdxListGrid->Cell(c, 1).trimmed();
        EXPECT_FALSE(firstRow.isEmpty()) << run;
        ClickControl(frame->Button2); // 戻る
    }
}

TEST_F(SimRankingJob, LinksOpenTheExplanationPages)
{
    for (const char* n : {"WebBaseAddress1", "WebBaseAddress2"})
        Registry::currentUser().writeString(QStringLiteral("SOFTWARE\\DWL\\QUORVEL2\\"), QLatin1String(n),
                                            QStringLiteral("https://web.example/quorvel/"));
    ASSERT_NO_FATAL_FAILURE(reopen(0));
    QStringList opened;
    frame->OpenUrl = [&](const QString& url) {
        opened << url;
        return true;
    };
    const QString page = QStringLiteral("https://web.example/quorvel/qvpara/technical.html");
    ClickControl(frame->HelpURLLabel);
    ClickControl(frame->JobHlpBBtn);
    ClickControl(frame->goteckroolurlbl);
    EXPECT_EQ(opened, (QStringList{page, page, page + QStringLiteral("#27")}));
    // Under the table of all results.
    typeCode(QStringLiteral("7203"));
    Click(frame->CanBtn);
    ASSERT_TRUE(runFinished());
    ASSERT_TRUE(frame->URLLabel18->isVisible());
    opened.clear();
    ClickControl(frame->URLLabel18);
    ClickControl(frame->URLLabel17);
    EXPECT_EQ(opened, (QStringList{page + QStringLiteral("#rule"), page + QStringLiteral("#26")}));
    // The ranking's list link (no anchor of its own) and the rule chart's rule link.
    settings.Introduction = 0;
    ASSERT_NO_FATAL_FAILURE(showKind(1));
    opened.clear();
    ClickControl(frame->Ranking->URLLabel20);
    ASSERT_NO_FATAL_FAILURE(detailRun(1));
    ClickControl(frame->URLLabel19);
    EXPECT_EQ(opened, (QStringList{page, page + QStringLiteral("#20")}));
}

// From the main window by keys alone: Tab reaches a job button and a signal list's link, each
// showing its focus; Space shows the job's page, Enter opens the list, which takes the arrows,
// and Enter on a row hands its stock to the main program as a double click does.
TEST_F(SimRankingJob, ASignalListOpensAndHandsAStockOnByKeysAlone)
{
    ASSERT_NO_FATAL_FAILURE(reopen(0));
    testsupport::MainProgramStandIn main(QStringLiteral("Quorvel Version 4.75"));
    const std::vector<testsupport::BusMessage>& got = main.Got;
    ASSERT_TRUE(main.Register());
    sim::TRankingScreen* r = frame->Ranking;
    ASSERT_TRUE(testsupport::TakeKeyboard(frame.get()));
    testsupport::ExpectTabReaches(r->JobButtons[1], "本日の買いサイン");
    testsupport::TypeKey(Qt::Key_Space);
    ASSERT_EQ(r->Groups->currentWidget(), r->JobPanels[1]);
    testsupport::ExpectTabReaches(r->JobLabels[1], "①勝率の高い買いサイン銘柄");
    testsupport::ExpectTabReaches(r->JobLabels[2], "②スイングトレード向き買いサイン銘柄");
    testsupport::ExpectTabReaches(r->JobLabels[1], "①勝率の高い買いサイン銘柄", true);
    testsupport::TypeKey(Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([r] { return r->Groups->currentWidget() == r->SMClientPanel; }, 60000));
    ASSERT_GE(r->SMRankingGrid->RowCount(), 3);
    ASSERT_TRUE(r->SMRankingGrid->hasFocus());
    EXPECT_TRUE(testsupport::ShowsFocusMark(r->SMRankingGrid));
    testsupport::TypeKey(Qt::Key_Down);
    const int row = r->SMRankingGrid->Row();
    EXPECT_EQ(row, 2);
    EXPECT_TRUE(r->Selected(row)) << "the mark follows the arrows";
    EXPECT_FALSE(r->Selected(1));
    const int code = r->Records()[static_cast<size_t>(r->List().RecordOf[static_cast<size_t>(row - 1)])].CodeNumber();
    testsupport::TypeKey(Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return !got.empty(); }, 10000));
    EXPECT_EQ(got[0].msg, WM_QV_SHOWCHART);
    EXPECT_EQ(LowHalf(got[0].w), code);
}

// A chart handed from a signal list to a minimised main program brings its window back.
TEST_F(SimRankingJob, AChartHandOffRestoresAMinimisedMainWindow)
{
    ASSERT_NO_FATAL_FAILURE(reopen(0));
    QWidget mainWindow;
    testsupport::MainProgramStandIn main(QStringLiteral("Quorvel Version 4.75"), &mainWindow);
    ASSERT_TRUE(main.Register());
    mainWindow.showMinimized();
    ASSERT_NO_FATAL_FAILURE(showKind(1));
    ASSERT_TRUE(mainWindow.isMinimized());
    sim::TRankingScreen* r = frame->Ranking;
    ClickAt(r->SMRankingGrid->viewport(), cellPoint(1, 1));
    ASSERT_TRUE(r->Selected(1));
    testsupport::Key(r->SMRankingGrid, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return !main.Got.empty(); }, 10000));
    EXPECT_EQ(main.Got[0].msg, WM_QV_SHOWCHART);
    EXPECT_TRUE(pumpUntil([&] { return !mainWindow.isMinimized(); }, 5000)) << "the main window stayed minimised";
}

namespace {

// Under the light colours (false) and a dark desktop's (true), set before the window is made.
// The users' two monitors, the window moved onto the second one.
class SimWindowsOnEveryDesktop : public SimRankingJob, public ::testing::WithParamInterface<bool> {
protected:
    static void SetUpTestSuite()
    {
        testsupport::UseOffscreenScreens(testsupport::TwoMonitors());
        SimRankingJob::SetUpTestSuite();
    }
    void reopenOnSecondMonitor()
    {
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        InstallWindowPlacement(); // as the program: every window inside the screen
        ASSERT_NO_FATAL_FAILURE(reopen(0));
        ASSERT_TRUE(testsupport::MoveToSecondMonitor(frame.get()));
        SetHomeWindow(frame.get()); // as the program's start does once its window shows
    }
};
INSTANTIATE_TEST_SUITE_P(Desktop, SimWindowsOnEveryDesktop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Dark" : "Light"; });

void expectReadable(QWidget* w, const QString& name, const testsupport::LayoutCheckOptions& opt = {})
{
    testsupport::SettleLayouts();
    QApplication::processEvents();
    const QStringList problems = testsupport::WindowProblems(w, opt);
    EXPECT_TRUE(problems.isEmpty()) << name.toStdString() << ":\n  "
                                    << problems.join(QStringLiteral("\n  ")).toStdString();
}

} // namespace

TEST_P(SimWindowsOnEveryDesktop, EveryJobPageAndASignalListRead)
{
    std::optional<testsupport::DarkDesktopPalette> dark;
    if (GetParam())
        dark.emplace();
    testsupport::JapaneseUiFont font;
    ASSERT_NO_FATAL_FAILURE(reopenOnSecondMonitor());
    sim::TRankingScreen* r = frame->Ranking;
    testsupport::LayoutCheckOptions opt = ResultGridsLayout();
    opt.gridColumns.insert(QStringLiteral("SMRankingGrid"), 7);
    const QList<QAbstractButton*> jobs(r->JobButtons.begin(), r->JobButtons.end());
    expectReadable(frame.get(), QStringLiteral("optimiser page"), opt);
    // Every stop of a Tab round shows that it has the focus.
    EXPECT_EQ(testsupport::UnmarkedStopsOf(frame.get()).join(u'\n').toStdString(), "");
    EXPECT_EQ(testsupport::PageMarkProblems(jobs, 0).join(u'\n').toStdString(), "") << "optimiser page";
    for (int job = 1; job < 4; ++job) {
        ClickControl(r->JobButtons[static_cast<size_t>(job)]);
        expectReadable(frame.get(), QStringLiteral("job page %1").arg(job), opt);
        EXPECT_EQ(testsupport::PageMarkProblems(jobs, job).join(u'\n').toStdString(), "") << "job page " << job;
    }
    ClickControl(r->JobLabels[7]);
    ASSERT_TRUE(pumpUntil([r] { return r->Groups->currentWidget() == r->SMClientPanel; }, 60000));
    expectReadable(frame.get(), QStringLiteral("signal list"), opt);
    // Its row menu, by a right press and by the keys.
    ASSERT_TRUE(testsupport::TakeKeyboard(frame.get()));
    EXPECT_EQ(testsupport::RowMenuProblems(r->SMRankingGrid, r->PopupMenu2, cellPoint(1, 2)).join(u'\n').toStdString(),
              "");
}

// The question before leaving an optimiser result reads on its cream panel under any desktop.
TEST_P(SimWindowsOnEveryDesktop, TheMoveQuestionReads)
{
    std::optional<testsupport::DarkDesktopPalette> dark;
    if (GetParam())
        dark.emplace();
    testsupport::JapaneseUiFont font;
    ASSERT_NO_FATAL_FAILURE(reopenOnSecondMonitor());
    typeCode(QStringLiteral("7203"));
    Click(frame->CanBtn);
    ASSERT_TRUE(runFinished());
    std::optional<QStringList> problems;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* f = qobject_cast<TIntroForm*>(QApplication::activeModalWidget());
        if (!f || !f->isVisible() || problems)
            return;
        testsupport::SettleLayouts();
        problems = testsupport::BoxProblems(f, frame.get());
        ClickControl(f->NoButton);
    });
    watch.start();
    ClickControl(frame->Ranking->JobButtons[1]);
    watch.stop();
    ASSERT_TRUE(problems) << "no move question";
    EXPECT_TRUE(problems->isEmpty()) << problems->join(u'\n').toStdString();
    // Staying, the optimiser's page alone is marked as the one shown.
    const auto& jobs = frame->Ranking->JobButtons;
    EXPECT_EQ(
        testsupport::PageMarkProblems(QList<QAbstractButton*>(jobs.begin(), jobs.end()), 0).join(u'\n').toStdString(),
        "");
}
