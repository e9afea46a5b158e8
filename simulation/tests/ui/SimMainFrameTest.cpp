// QVSmlton's main window against the local test server, driven with real mouse and key events:
// the server date, the names, an optimiser run on every bar kind, the search errors, the stop
// button, settings over a restart and the layout.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "core/ui/QVTrace.h"
#include "platform/grid/StringGrid.h"
#include "platform/settings/Registry.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/KeyAnswers.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/Mouse.h"
#include "platform/testsupport/OffscreenApp.h"
#include "platform/threads/ReceiveThread.h"
#include "simulation/ui/MoveConfirm.h"
#include "simulation/ui/QVMainFrame.h"
#include "simulation/ui/SimControls.h"
#include "simulation/ui/SimStart.h"
#include "simulation/tests/ui/SimFrameFixture.h"
#include "simulation/tests/ui/SimTestApp.h"
#include "testserver/harness/TestServer.h"
#include "viewer/engine/DownloadDataFile.h"

using namespace qv;
using namespace qv::sim;
using qv::testsupport::Click;
using qv::testsupport::pumpUntil;

namespace {

class SimMainFrame : public SimFrameFixture {};

} // namespace

TEST_F(SimMainFrame, ShowsTheServerDateTheNamesAndTheRankingIndex)
{
    EXPECT_EQ(frame->DateImage->accessibleName(), QStringLiteral("2024. 1.10"));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Quorvel シミュレーションVersion 1.21"));
    EXPECT_GT(ReplyTables().CodeNameCount, 100);
    EXPECT_EQ(frame->rankingIndex().Entries.size(), 8u);
    EXPECT_TRUE(QFile::exists(data.filePath(QStringLiteral("SMRKGIDX.DAT"))));
    // The server's clock stands in the session: the rankings are those of the day before's close.
    EXPECT_EQ(frame->HikeLbl01->text(), QStringLiteral("01月09日大引け更新"));
    testsupport::JapaneseUiFont font;
    const QStringList problems = testsupport::LayoutProblems(frame.get());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

TEST_F(SimMainFrame, RunsTheSweepOnEveryBarKind)
{
    struct Case {
        int kind;
        int period;
        int mode;
    };
    const Case cases[] = {{6, 2, 0}, {7, 1, 1}, {8, 4, 0}, {2, 2, 1}};
    for (const Case& c : cases) {
        choose(frame->AshiCB, c.kind);
        choose(frame->ComboBox1, c.period);
        choose(frame->ComboBox2, c.mode);
        typeCode(QStringLiteral("7203"));
        Click(frame->CanBtn);
        ASSERT_TRUE(runFinished()) << c.kind;
        ASSERT_TRUE(messages.empty()) << c.kind << " " << messages.front().lines.join(u' ').toStdString();
        ASSERT_TRUE(frame->JobSecPanel->isVisible()) << c.kind;
        EXPECT_EQ(frame->IdxListGrid->Cell(0, 1), QStringLiteral("   1"));
        EXPECT_FALSE(frame->IdxListGrid->Cell(1, 1).isEmpty());
        EXPECT_EQ(frame->SListLabel1_v->text(),
                  c.mode == 0 ? QStringLiteral("買いモード") : QStringLiteral("売りモード"));
        EXPECT_EQ(frame->SListLabel2_v->text().trimmed().toInt(), frame->optimiser().resultCount());
        EXPECT_TRUE(frame->SListLabel4->text().startsWith(u'（')) << frame->SListLabel4->text().toStdString();
        EXPECT_TRUE(frame->Ashi2->text().contains(frame->AshiCB->currentText()));
        testsupport::JapaneseUiFont font;
        const QStringList problems = testsupport::LayoutProblems(frame.get(), ResultGridsLayout());
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        Click(frame->Button2); // back to the input panel
        EXPECT_FALSE(frame->JobSecPanel->isVisible());
    }
}

TEST_F(SimMainFrame, SearchErrorsForMissingOtherMarketAndEmptyCodes)
{
    struct Case {
        QString code;
        int market;
        QString title, line;
    };
    const Case cases[] = {
        {QStringLiteral("1000"), 0, QStringLiteral("検索エラー"), QStringLiteral("存在しない銘柄の為検索出来ません.")},
        {QStringLiteral("7203"), 2, QStringLiteral("検索エラー"), QStringLiteral("存在しない銘柄の為検索出来ません.")},
        {QString(), 0, QStringLiteral("コード入力エラー"), QStringLiteral("左のコード入力欄に")},
    };
    for (const Case& c : cases) {
        messages.clear();
        choose(frame->ParaMarketBox, c.market);
        typeCode(c.code);
        Click(frame->CanBtn);
        ASSERT_TRUE(pumpUntil([this] { return !messages.empty(); }, 30000)) << c.code.toStdString();
        EXPECT_EQ(messages.back().title, c.title);
        EXPECT_EQ(messages.back().lines.value(0), c.line);
        EXPECT_TRUE(frame->CanBtn->isEnabled());
        EXPECT_TRUE(frame->ParaCodeEdit->hasFocus());
        EXPECT_FALSE(frame->JobSecPanel->isVisible());
    }
    // A market digit above 5 after the code is refused without a message or a request.
    messages.clear();
    const int before = server->requestLog(QStringLiteral("data")).size();
    typeCode(QStringLiteral("72036"));
    Click(frame->CanBtn);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(server->requestLog(QStringLiteral("data")).size(), before);
    EXPECT_TRUE(frame->CanBtn->isEnabled());
}

TEST_F(SimMainFrame, StopEndsTheRunWithinOneBacktest)
{
    choose(frame->AshiCB, 0); // one-minute bars sweep p = 3..660
    choose(frame->ComboBox1, 4);
    // The sweep runs inside the data-ready message and serves the event loop between backtests:
    // a timer presses 中止 as soon as the progress reads "最適パラメータ計算中p/660" with p short of
    // the last step (the sweep is quick: the progress may show only its first step before the end).
    QString seen;
    int slotsAtStop = -1;
    QTimer press;
    press.setInterval(20);
    QObject::connect(&press, &QTimer::timeout, [&] {
        const QString t = frame->MsjLabel->text();
        const int shownStep = t.section(u'/', 0, 0).remove(QStringLiteral("最適パラメータ計算中")).toInt();
        if (frame->MsgPanel->isVisible() && t.contains(u'/') && shownStep >= 3 && shownStep < 660) {
            seen = t;
            press.stop();
            slotsAtStop = frame->optimiser().slotCount();
            Click(frame->Button4);
        }
    });
    press.start();
    typeCode(QStringLiteral("7203"));
    Click(frame->CanBtn);
    ASSERT_TRUE(runFinished(60000));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.startsWith(QStringLiteral("最適パラメータ計算中")));
    EXPECT_TRUE(seen.endsWith(QStringLiteral("/660"))) << seen.toStdString();
    // Stopped within one backtest of the press, past the step the progress showed.
    const int p = seen.section(u'/', 0, 0).remove(QStringLiteral("最適パラメータ計算中")).toInt();
    EXPECT_GE(slotsAtStop, 16 * (p - 3) + 1);
    EXPECT_LE(frame->optimiser().slotCount(), slotsAtStop + 1);
    EXPECT_TRUE(frame->optimiser().stopped());
    EXPECT_FALSE(frame->JobSecPanel->isVisible());
    EXPECT_TRUE(frame->ParaCodeEdit->hasFocus());
}

TEST_F(SimMainFrame, ReceiveErrorsReportedOnlyPastTheLimit)
{
    // Interval 4: ten failed chart requests count silently, the eleventh shows "受信エラー".
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=113 answer=Error!")));
    for (int k = 1; k <= 11; ++k) {
        typeCode(QStringLiteral("7203"));
        Click(frame->CanBtn);
        ASSERT_TRUE(pumpUntil([this] { return frame->CanBtn->isEnabled(); }, 30000)) << k;
        const bool boxed = std::any_of(messages.begin(), messages.end(),
                                       [](const Message& m) { return m.title == QStringLiteral("受信エラー"); });
        EXPECT_EQ(boxed, k == 11) << k;
    }
    EXPECT_EQ(frame->errorCounter().count(), 0);
}

TEST_F(SimMainFrame, SettingsSurviveARestart)
{
    choose(frame->AshiCB, 7);
    choose(frame->ComboBox1, 3);
    choose(frame->ComboBox2, 1);
    typeCode(QStringLiteral("7203"));
    Click(frame->CanBtn);
    ASSERT_TRUE(runFinished());
    frame->close();
    frame.reset();
    TSimSettings again;
    LoadSimulationSettings(again, Registry::currentUser());
    LoadOptimiserSettings(again, Registry::currentUser());
    EXPECT_EQ(again.AshiCBN, 7);
    EXPECT_EQ(again.kikanCBN, 3);
    EXPECT_EQ(again.ModeCBN, 1);
    EXPECT_EQ(again.OptimiserHistory[0], QStringLiteral("72030"));
    settings = again;
    ApplyClientSettings(settings);
    RegInfo.UserId = server->demoLoginText();
    open();
    EXPECT_EQ(frame->AshiCB->currentText(), QStringLiteral("週足"));
    EXPECT_EQ(frame->ComboBox1->currentIndex(), 3);
    EXPECT_EQ(frame->ComboBox2->currentText(), QStringLiteral("売り→買い"));
}

namespace {

TEST_F(SimMainFrame, CloseDuringAChartRequestWaitsForItsReply)
{
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=113 delay=1500 times=1")));
    typeCode(QStringLiteral("7203"));
    Click(frame->CanBtn);
    Click(frame->JobEndBBtn);
    EXPECT_TRUE(frame->isVisible()); // refused while the request runs
    EXPECT_TRUE(frame->ClosingRequested);
    ASSERT_TRUE(pumpUntil([this] { return !frame->isVisible(); }, 30000));
    EXPECT_TRUE(messages.empty());
}

} // namespace

TEST_F(SimMainFrame, DateOpensTheTraceWindowBannerAndTheHomePageFile)
{
    // A double-click on the date shows the trace window.
    TTraceForm trace;
    SetTraceSink(&trace);
    QTest::mouseDClick(frame->DateImage, Qt::LeftButton, {}, QPoint(20, 8));
    EXPECT_TRUE(pumpUntil([&] { return trace.isVisible(); }, 5000));
    SetTraceSink(nullptr);

    // The banner: the tile side by side over the screen's width, on the menu bar.
    const QImage tile = BannerTile();
    ASSERT_EQ(tile.height(), 52);
    const QImage banner = frame->bannerPicture();
    EXPECT_EQ(banner.width(), frame->screen()->geometry().width());
    EXPECT_EQ(banner.height(), 52);
    for (int x : {0, 5, tile.width() + 5, banner.width() - 1})
        EXPECT_EQ(banner.pixel(x, 30), tile.pixel(x % tile.width(), 30)) << x;
    const QImage shown = frame->BGImage2->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(3, 3)), QColor(tile.pixel(3, 3)));
    const QImage partial = DrawBannerTiles(tile, tile.width() + 10);
    EXPECT_EQ(partial.pixel(tile.width() + 9, 20), tile.pixel(9, 20)); // a partial last copy
    EXPECT_TRUE(DrawBannerTiles(QImage(), 100).isNull());
    EXPECT_TRUE(frame->MainProgramWindow.isEmpty()); // no window named on the command line

    // HOMEPAGE.DAT of the data folder is open while the window lives and closed with it.
    QFile file(data.filePath(QStringLiteral("HOMEPAGE.DAT")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1301 https://example.jp/1301\r\n7203 https://example.jp/7203\r\n");
    file.close();
    frame.reset();
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_TRUE(HomepageFileOpen());
    EXPECT_EQ(GetCompanyHomepage(QStringLiteral("7203")), QStringLiteral("https://example.jp/7203"));
    EXPECT_TRUE(GetCompanyHomepage(QStringLiteral("0203")).isEmpty());
    frame->close();
    EXPECT_FALSE(HomepageFileOpen());
}

// The move confirmation answered at the keyboard: it opens with "いいえ" framed; Shift+Tab or Tab
// to "はい" and Return or the keypad's Enter move; Enter on the check box presses "いいえ".
TEST(SimMoveConfirm, EnterAnswersWithTheButtonThatShowsTheFocus)
{
    simTestApp();
    testsupport::JapaneseUiFont font;
    const auto ask = [] {
        int32_t introduction = 0;
        return int(ConfirmMove(nullptr, introduction));
    };
    const QString yes = QStringLiteral("はい"), no = QStringLiteral("いいえ");
    testsupport::ExpectKeyAnswers("移動確認", ask,
                                  {{{}, false, Qt::Key_Return, 0},
                                   {yes, true, Qt::Key_Return, 1},
                                   {yes, false, Qt::Key_Enter, 1},
                                   {no, true, Qt::Key_Return, 0},
                                   {QStringLiteral("CheckBox1"), true, Qt::Key_Return, 0}});
}

// The move confirmation closes on Enter ("いいえ" has the keyboard) and on Escape, typed at the
// window that has the keyboard, and the window stays where it is.
TEST(SimMoveConfirm, ClosesOnEnterAndEscapeAtTheKeyboard)
{
    simTestApp();
    const std::function<QWidget*()> box = [] { return qobject_cast<TIntroForm*>(QApplication::activeModalWidget()); };
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "enter" : "escape");
        int32_t introduction = 0;
        testsupport::KeyWhenShown(box, key);
        EXPECT_FALSE(ConfirmMove(nullptr, introduction));
        EXPECT_EQ(introduction, 1);
    }
}
