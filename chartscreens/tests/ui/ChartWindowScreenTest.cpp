// The separate chart windows with the chart screens attached, against the local test server:
// the chart, trend header, value strip and quote panel of opened windows, the reply handling
// (title, no-data notice, failures), the group actions, tiling and the caption buttons, the
// popup menu with its drawing tools, and printing. Driven by real mouse and keys.
#include "chartscreens/ui/ChartWindowScreen.h"

#include "chart/model/RirarDraw.h"
#include "chart/model/EngineState.h"
#include "chartscreens/engine/ChartWindowTexts.h"
#include "chartscreens/engine/TechSetFile.h"
#include "chartscreens/tests/ui/BarsUnderPointer.h"
#include "chartscreens/tests/ui/IchimokuSet.h"
#include "core/protocol/QVSockRequest.h"
#include "core/settings/RegInfo.h"
#include "core/ui/QVInfo.h"
#include "mainwin/engine/ChartWindowRules.h"
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/canvas/Image.h"
#include "core/protocol/ChartReplyLayout.h"
#include "platform/forms/Timer.h"
#include "platform/sys/TickCount.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/BoxProblems.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/Modal.h"
#include "platform/testsupport/PaletteKeys.h"
#include "platform/threads/ReceiveThread.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace qv {
namespace {

using namespace mainshelltest;

// Distinct colours of a picture (a drawn chart holds many, an empty one one).
int colourCount(const QImage& img)
{
    QSet<QRgb> seen;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            seen.insert(img.pixel(x, y));
    return int(seen.size());
}

void clickOn(QWidget* w, QPoint at = QPoint(-1, -1))
{
    if (at.x() < 0)
        at = QPoint(w->width() / 2, w->height() / 2);
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    QApplication::processEvents();
}

class ChartWindowScreen : public ServerCase {
protected:
    void SetUp() override
    {
        // A screen that holds the windows' design places and the work area below.
        testsupport::UseOffscreenScreens({QRect(0, 0, 1920, 1080)});
        startServer(2);
        ReplyTables().ServerDate = QStringLiteral("20240110");
        RegInfo.TickerImageVisible01 = 0;
        RegInfo.TickerImageVisible02 = 0;
        frame = std::make_unique<TQVMainFrame>();
        reports.attach(*frame);
        screens = InstallChartWindowScreens(*frame);
        frame->ChartWindows->GroupPassPumpMs = 20;
        work = QRect(0, 0, 1200, 800);
    }
    void TearDown() override
    {
        frame->SetClosing(true);
        ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
        frame.reset();
        ServerCase::TearDown();
    }
    TRirarForm* open(int kind, int market = 1, int code = 7203)
    {
        TRirarForm* w = frame->OpenChartWindow(code, market, kind, QString::number(code));
        if (w)
            waitReady(w);
        return w;
    }
    static bool waitReady(TRirarForm* w)
    {
        return pumpUntil([&] { return w->ChartWindowReady != 0 && w->QVSearch->isEnabled(); }, 15000);
    }
    TChartWindowPanels& panels(TRirarForm* w) const { return *screens->PanelsOf(*w); }
    // Chooses a popup item of a window through its menu, as the user's click on it does.
    void choose(TRirarForm* w, QAction* a)
    {
        QMenu* menu = nullptr;
        for (QObject* o : a->associatedObjects())
            if (auto* m = qobject_cast<QMenu*>(o))
                menu = m;
        ASSERT_NE(menu, nullptr) << a->objectName().toStdString();
        // Open every menu from the popup down to the item's one, then click the item.
        QList<QMenu*> chain{menu};
        while (chain.front() != w->PopupMenu) {
            QMenu* parent = nullptr;
            for (QObject* o : chain.front()->menuAction()->associatedObjects())
                if (auto* m = qobject_cast<QMenu*>(o))
                    parent = m;
            ASSERT_NE(parent, nullptr);
            chain.prepend(parent);
        }
        screens->PopupMenuPopup(*w);
        QPoint at = panels(w).Image1->mapToGlobal(QPoint(20, 20));
        for (int k = 0; k < chain.size(); ++k) {
            QMenu* m = chain[k];
            m->popup(at);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
            QAction* next = k + 1 < chain.size() ? chain[k + 1]->menuAction() : a;
            const QRect r = m->actionGeometry(next);
            ASSERT_TRUE(r.isValid()) << next->text().toStdString();
            if (k + 1 < chain.size()) {
                m->setActiveAction(next);
                QApplication::processEvents();
                at = m->mapToGlobal(r.topRight());
            } else {
                QTest::mouseClick(m, Qt::LeftButton, {}, r.center());
            }
        }
        QApplication::processEvents();
        for (QMenu* m : chain)
            m->hide();
    }

    std::unique_ptr<TQVMainFrame> frame;
    TChartWindowScreens* screens = nullptr;
    Reports reports;
    QRect work;
};

TEST_F(ChartWindowScreen, AnOpenedDailyWindowDrawsChartTitleHeaderAndStrip)
{
    testsupport::JapaneseUiFont font;
    RegInfo.Rirar.TrendLineMode = 1; // price trend
    TRirarForm* w = open(2);
    ASSERT_NE(w, nullptr);
    TChartWindowPanels& p = panels(w);
    ASSERT_EQ(w->LastResult, 0);
    EXPECT_TRUE(p.ChartPanel->isVisible());
    EXPECT_FALSE(p.NoDataLabel->isVisible());
    // Title: code, name, market and section, then the chart kind.
    const QString label = w->RirarTitleLabel->text();
    EXPECT_TRUE(label.startsWith(QStringLiteral("7203 "))) << label.toStdString();
    EXPECT_TRUE(label.contains(QStringLiteral("[東証"))) << label.toStdString();
    EXPECT_TRUE(label.endsWith(QStringLiteral("日足"))) << label.toStdString();
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("7203 ")));
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("[東証]"))) << w->windowTitle().toStdString();
    // The chart, its scale and the trend header are drawn.
    EXPECT_GT(colourCount(p.Image1->Picture()), 3);
    EXPECT_GT(colourCount(p.Image3->Picture()), 1);
    EXPECT_GT(colourCount(p.Image4->Picture()), 1);
    EXPECT_EQ(w->Engine->TickCount(), std::min(w->Engine->DayCount(), WindowPeriodBars(w->PeriodChoice())));
    // In price trend the strip stays empty until the cursor is over a bar.
    EXPECT_EQ(colourCount(p.RirarImage->Picture()), 1);
    const QPoint at(p.Image1->width() - 60, p.Image1->height() / 3);
    QTest::mouseMove(p.Image1, at);
    QApplication::processEvents();
    EXPECT_EQ(w->CursorX, at.x());
    EXPECT_EQ(w->CursorY, at.y());
    EXPECT_GT(colourCount(p.RirarImage->Picture()), 1) << "the bar's values are shown";
    // A click freezes the cursor: moving on changes nothing.
    QTest::mouseClick(p.Image1, Qt::LeftButton, {}, at);
    EXPECT_TRUE(w->CursorFrozen);
    QTest::mouseMove(p.Image1, at + QPoint(-40, 10));
    QApplication::processEvents();
    EXPECT_EQ(w->CursorX, at.x());
    EXPECT_TRUE(testsupport::LayoutProblems(w).isEmpty())
        << testsupport::LayoutProblems(w).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(QLatin1Char('\n')).toStdString();
}

// Swept over the bars of every interval, in both trends, the value strip shows the values of the
// bar drawn under the pointer.
TEST_F(ChartWindowScreen, TheStripShowsTheBarUnderThePointerInEveryInterval)
{
    testsupport::JapaneseUiFont font;
    RegInfo.Rirar.TrendLineMode = 1; // price trend
    for (int kind : {1, 2}) {
        TRirarForm* w = open(kind, 1, 9984);
        ASSERT_NE(w, nullptr);
        TChartWindowPanels& p = panels(w);
        TRirarDraw& e = *w->Engine;
        const std::vector<int> periods = kind == 1 ? std::vector<int>{0, 1, 2, 3, 4, 5} : std::vector<int>{1, 3};
        for (int trend : {1, 2}) {
            if (w->TrendChoice != trend)
                choose(w, p.Trend[size_t(trend)]);
            ASSERT_EQ(w->TrendChoice, trend);
            for (int period : periods) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " trend " << trend << " period " << period);
                if (w->PeriodChoice() != period)
                    clickOn(w->RirarTermBtn[size_t(period)], QPoint(6, w->RirarTermBtn[size_t(period)]->height() / 2));
                ASSERT_EQ(w->PeriodChoice(), period);
                ASSERT_GT(test::ShownBars(e), 20);
                // The indicator strip counts the positions right of the newest bar as well.
                const int margin = trend == 2 ? std::max(RightMarginBars(e) - 1, 0) : 0;
                for (const test::TBarAt& b : test::BarsAcross(e, 60)) {
                    QTest::mouseMove(p.Image1, QPoint(b.X, p.Image1->height() / 2));
                    QApplication::processEvents();
                    ASSERT_EQ(w->CursorX, b.X);
                    const QImage shown = p.RirarImage->Picture().convertToFormat(QImage::Format_RGB32);
                    const auto showsBar = [&](int bar) {
                        TCanvas expected(shown.width(), shown.height());
                        DrawTrendValueStrip(
                            expected, e.ChartColors(),
                            trend == 1 ? PriceTrendTexts(e, bar) : IndicatorTrendTexts(e, bar + margin));
                        return expected.image()->convertToFormat(QImage::Format_RGB32) == shown;
                    };
                    if (std::ranges::any_of(test::BarsDrawnAt(e, b.X), showsBar))
                        continue;
                    int other = test::ShownBars(e);
                    while (other >= 1 && !showsBar(other))
                        --other;
                    FAIL() << "x " << b.X << " over bar " << b.Bar << ", the strip on bar " << other;
                }
            }
        }
        QPointer<TRirarForm> g(w);
        clickOn(w->Label0);
        ASSERT_TRUE(pumpUntil([&] { return g.isNull(); }, 5000));
    }
}

// Over each bar the indicator strip lists the lagging line where it is drawn, the oldest bars too:
// the close of the bar 25 bars newer.
TEST_F(ChartWindowScreen, TheIndicatorStripListsTheLaggingLineOnEveryBarItIsDrawnOn)
{
    testsupport::JapaneseUiFont font;
    ASSERT_TRUE(WriteTechSet(TechSetFolder(RegInfo.INSTALLDATADIR, frame->DataFolderPath()), 2, 2,
                             QStringLiteral("一目"), test::CandlesWithIchimoku()));
    RegInfo.Rirar.DrawJknNo[2] = 2;
    RegInfo.Rirar.TrendLineMode = 2; // indicator trend
    TRirarForm* w = open(2);
    ASSERT_NE(w, nullptr);
    TChartWindowPanels& p = panels(w);
    TRirarDraw& e = *w->Engine;
    clickOn(w->RirarTermBtn[3], QPoint(6, w->RirarTermBtn[3]->height() / 2));
    const int lagging = test::LaggingSeries(e), closeCol = test::CloseSeries(e);
    ASSERT_TRUE(lagging > 0 && closeCol > 0);
    const int shown = test::ShownBars(e);
    ASSERT_GT(shown, 60);
    const int margin = std::max(RightMarginBars(e) - 1, 0);
    // What the strip shows over bar k (checked against the strip drawn under the pointer).
    std::vector<QStringList> texts(size_t(shown) + 1);
    for (int k = shown; k >= 1; --k) {
        SCOPED_TRACE(k);
        const int x = (e.BarLeft()[k] + e.BarRight()[k]) / 2;
        QTest::mouseMove(p.Image1, QPoint(x, p.Image1->height() / 2));
        QApplication::processEvents();
        ASSERT_EQ(w->CursorX, x);
        texts[size_t(k)] = IndicatorTrendTexts(e, k + margin);
        const QImage strip = p.RirarImage->Picture().convertToFormat(QImage::Format_RGB32);
        TCanvas expected(strip.width(), strip.height());
        DrawTrendValueStrip(expected, e.ChartColors(), texts[size_t(k)]);
        ASSERT_EQ(expected.image()->convertToFormat(QImage::Format_RGB32), strip);
    }
    for (int k = 1; k <= shown; ++k) {
        SCOPED_TRACE(k);
        const QString lag = texts[size_t(k)].value(lagging).trimmed();
        if (k <= 25) {
            EXPECT_TRUE(lag.isEmpty()) << lag.toStdString();
            continue;
        }
        ASSERT_FALSE(lag.isEmpty()) << texts[size_t(k)].join(QLatin1Char('|')).toStdString() << " margin " << margin
                                    << " shown " << shown << " v " << e.InfoSeries()[size_t(lagging)].Values[size_t(k)]
                                    << " " << e.ViewStart() << " " << e.BarCount();
        const QString close = texts[size_t(k - 25)].value(closeCol).remove(QLatin1Char(',')).trimmed();
        EXPECT_DOUBLE_EQ(lag.toDouble(), close.toDouble());
    }
}

TEST_F(ChartWindowScreen, LineDrawingWindowsShowTheQuotePanelAndTickWindowsTheirTicks)
{
    RegInfo.Rirar.TrendLineMode = 0;
    RegInfo.Rirar.DrawSpan[0] = 0;
    TRirarForm* daily = open(2);
    TRirarForm* ticks = open(0);
    ASSERT_TRUE(daily && ticks);
    EXPECT_GT(colourCount(panels(daily).RirarImage->Picture()), 1) << "date, prices and volume";
    EXPECT_GT(colourCount(panels(ticks).RirarImage->Picture()), 1);
    EXPECT_GT(ticks->Engine->TickRecordCount(), 0);
    EXPECT_TRUE(ticks->RirarTitleLabel->text().endsWith(QStringLiteral("ティック")));
    EXPECT_GT(colourCount(panels(ticks).Image1->Picture()), 3);
    // The tick window's indicator trend needs a period other than the plain display.
    EXPECT_FALSE(ticks->SpanMenuItem->isEnabled());
    EXPECT_FALSE(panels(ticks).NShihyou->isEnabled());
    // Tick-only items show on the tick window only.
    EXPECT_TRUE(panels(ticks).Rirar1->isVisible());
    EXPECT_FALSE(panels(daily).Rirar1->isVisible());
    EXPECT_FALSE(panels(ticks).RightsMenu->isEnabled());
}

TEST_F(ChartWindowScreen, RepliesOfAnotherMarketAndEmptyRepliesShowTheNoDataText)
{
    // 7203 is listed on Tokyo: asked for Nagoya the answer is of another market.
    TRirarForm* w = open(2, 3);
    ASSERT_NE(w, nullptr);
    TChartWindowPanels& p = panels(w);
    EXPECT_TRUE(p.NoDataLabel->isVisible());
    EXPECT_FALSE(p.ChartPanel->isVisible());
    EXPECT_EQ(p.NoDataLabel->text(), QStringLiteral("7203[名証] 指定  日足データはありません　"));
    EXPECT_TRUE(p.NoDataLabel->styleSheet().contains(QLatin1String("white")));
    EXPECT_TRUE(w->RirarTitleLabel->text().isEmpty());
    EXPECT_TRUE(w->Engine->ChartKey().isEmpty()) << "the next request loads in full";

    ASSERT_TRUE(server->fault(QStringLiteral("data mode=113 answer=NoData times=1")));
    w->ComboBox1->setCurrentIndex(1);
    w->CodeEdit->setFocus();
    QTest::keyClick(w->CodeEdit, Qt::Key_Return);
    ASSERT_TRUE(waitReady(w));
    EXPECT_EQ(p.NoDataLabel->text(), QStringLiteral("7203[東証] 指定  日足データはありません　"));
    // The next one has data again.
    QTest::keyClick(w->CodeEdit, Qt::Key_Return);
    ASSERT_TRUE(waitReady(w));
    EXPECT_TRUE(p.ChartPanel->isVisible());
    EXPECT_FALSE(p.NoDataLabel->isVisible());
}

// A tick window left following the market overnight, in the plain display and in bars: before the
// next day's open the new day has no ticks, and the window shows its chart empty under its title
// and goes on asking; from the open it shows the new day's trades.
TEST_F(ChartWindowScreen, ATickWindowFollowingTheMarketOvernightShowsTheNewDaysTradesFromTheOpen)
{
    RegInfo.Chart.Interval = 1;
    const auto offset = qScopeGuard([] { setTickCountOffset(0); });
    for (const int span : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "period " << span);
        RegInfo.Rirar.DrawSpan[0] = span;
        ReplyTables().ServerDate = QStringLiteral("20240110");
        ASSERT_EQ(server->control("clock 2024-01-10 10:00"), "OK");
        TRirarForm* w = open(0);
        ASSERT_NE(w, nullptr);
        const auto closing = qScopeGuard([&] { w->close(); });
        TChartWindowPanels& p = panels(w);
        const TRirarDraw& e = *w->Engine;
        ASSERT_GT(e.TickRecordCount(), 0);
        ASSERT_EQ(e.HeadI32(ChartHeadAt::LatestDate), 20240110);
        clickOn(w->RirarUpDateBox, QPoint(6, w->RirarUpDateBox->height() / 2));
        ASSERT_TRUE(w->AutoUpdate());
        ASSERT_TRUE(frame->RirarTimer->Enabled());
        const QString title = w->RirarTitleLabel->text();
        ASSERT_TRUE(title.endsWith(QStringLiteral("ティック"))) << title.toStdString();

        // The next morning before the open; the client's clock runs on past its next look at the
        // server's date.
        ASSERT_EQ(server->control("clock 2024-01-11 08:30"), "OK");
        setTickCountOffset(tickCountOffset() + kServerDateRecheckMs);
        ASSERT_TRUE(pumpUntil(
            [&] {
                return ReplyTables().ServerDate == QStringLiteral("20240111") && e.TickRecordCount() == 0 &&
                       w->ChartWindowReady != 0;
            },
            20000))
            << "held " << e.TickRecordCount();
        newRequests();
        const auto stillAsking = [&] {
            return pumpUntil([&] { return newRequests("mode111\\code7203").size() > 0 && w->ChartWindowReady; }, 20000);
        };
        for (int k = 0; k < 2; ++k) {
            EXPECT_TRUE(w->AutoUpdate());
            EXPECT_TRUE(p.ChartPanel->isVisible());
            EXPECT_FALSE(p.NoDataLabel->isVisible()) << p.NoDataLabel->text().toStdString();
            EXPECT_EQ(w->RirarTitleLabel->text().toStdString(), title.toStdString());
            ASSERT_TRUE(stillAsking()) << "the window asks again";
            EXPECT_EQ(e.TickRecordCount(), 0);
        }

        ASSERT_EQ(server->control("clock 2024-01-11 09:10"), "OK");
        EXPECT_TRUE(pumpUntil(
            [&] {
                return e.HeadI32(ChartHeadAt::LatestDate) == 20240111 && w->ChartWindowReady &&
                       e.TickRecordCount() > 0 && e.TickRecordCount() == e.HeadI32(ChartHeadAt::ExecutionsB);
            },
            20000))
            << "held " << e.TickRecordCount() << " of " << e.HeadI32(ChartHeadAt::ExecutionsB);
        EXPECT_TRUE(w->AutoUpdate());
        EXPECT_TRUE(p.ChartPanel->isVisible());
        EXPECT_FALSE(p.NoDataLabel->isVisible());
        EXPECT_EQ(w->RirarTitleLabel->text().toStdString(), title.toStdString());
        EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(ChartWindowScreen, FailuresStaySilentUntilTheLimitThenTheErrorShowsOnceAndUpdatingStops)
{
    RegInfo.Interval = 4; // 10 failures
    RegInfo.Rirar.AutoUpDate = 1;
    TRirarForm* w = open(2);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->AutoUpdate());
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=114 answer=Error!")));
    const auto errors = [&] { return reports.lines.filter(QStringLiteral("受信エラー|")); };
    for (int k = 1; k <= 10; ++k) {
        QTest::keyClick(w->CodeEdit, Qt::Key_Return);
        ASSERT_TRUE(waitReady(w));
        ASSERT_EQ(w->ErrorCount, k);
        ASSERT_TRUE(errors().isEmpty()) << "failure " << k << " stays silent";
    }
    QTest::keyClick(w->CodeEdit, Qt::Key_Return);
    ASSERT_TRUE(waitReady(w));
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors().front().contains(QStringLiteral("コード [7203]")));
    EXPECT_FALSE(w->AutoUpdate());
    EXPECT_FALSE(w->AutoUpDateMenu->isChecked());
    EXPECT_FALSE(frame->RirarTimer->Enabled());
    EXPECT_EQ(w->ErrorCount, 0);
    ASSERT_TRUE(server->control("clear") == "OK");
    newRequests();
    QTest::keyClick(w->CodeEdit, Qt::Key_Return);
    ASSERT_TRUE(waitReady(w));
    const QStringList asked = newRequests();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.back().contains(QStringLiteral("mode113"))) << "a full load: " << asked.back().toStdString();
}

TEST_F(ChartWindowScreen, SearchInAWindowSearchesItsGroupAndLeavesOtherGroupsAlone)
{
    TRirarForm* a1 = open(2);
    TRirarForm* a2 = open(3);
    TRirarForm* b1 = open(2);
    ASSERT_TRUE(a1 && a2 && b1);
    clickOn(b1->LinkButton[1]);
    EXPECT_EQ(b1->GroupLetter, 2);
    EXPECT_TRUE(b1->GroupMenu[1]->isChecked());
    newRequests();
    a2->CodeEdit->setText(QStringLiteral("6758"));
    clickOn(a1->QVSearch);
    ASSERT_TRUE(pumpUntil([&] { return !frame->ChartWindows->GroupBusy; }, 20000));
    const QStringList asked = newRequests();
    // Each window of group A asked for its own code with its own kind; group B asked nothing.
    EXPECT_EQ(asked.filter(QStringLiteral("code7203")).size(), 1) << asked.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(asked.filter(QStringLiteral("code6758")).size(), 1) << asked.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(a2->ChartMode(), 3) << "the chart kind is not carried by default";

    // With the kind carried, the daily leader turns the weekly window into a daily one.
    RegInfo.Rirar.LinkRirarMode = 1;
    clickOn(a1->QVSearch);
    ASSERT_TRUE(pumpUntil([&] { return !frame->ChartWindows->GroupBusy; }, 20000));
    ASSERT_TRUE(waitReady(a2));
    EXPECT_EQ(a2->ChartMode(), 2);
    EXPECT_EQ(a2->PeriodChoice(), a1->PeriodChoice());
    EXPECT_EQ(b1->GroupLetter, 2);
}

TEST_F(ChartWindowScreen, TheTimerPassSearchesEveryUpdatingWindowWithTheActiveOneAsLeader)
{
    RegInfo.Rirar.AutoUpDate = 1;
    RegInfo.Rirar.LinkRirarMode = 1;
    TRirarForm* w1 = open(2);
    TRirarForm* w2 = open(2);
    ASSERT_TRUE(w1 && w2);
    ASSERT_TRUE(frame->RirarTimer->Enabled());
    // No window of 1..count-1 is active: the last window leads and carries its period.
    EngineState(*w2->Engine).IntervalKind() = 1;
    newRequests();
    frame->ChartWindows->RirarTimerTimer();
    QStringList asked = newRequests();
    EXPECT_EQ(asked.filter(QStringLiteral("code7203")).size(), 2) << asked.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w1->PeriodChoice(), 1);
    // The active window leads.
    w1->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return w1->isActiveWindow(); }, 5000));
    EngineState(*w1->Engine).IntervalKind() = 3;
    frame->ChartWindows->RirarTimerTimer();
    asked = newRequests();
    EXPECT_EQ(asked.filter(QStringLiteral("code7203")).size(), 2) << asked.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w2->PeriodChoice(), 3);
    EXPECT_TRUE(frame->RirarTimer->Enabled());
    EXPECT_EQ(frame->RirarTimer->Interval(), std::max(RegInfo.Chart.Interval, 1) * 1000);
    EXPECT_FALSE(frame->ChartWindows->GroupBusy);
}

TEST_F(ChartWindowScreen, CaptionButtonsTilingAndFrameZonesGiveThePartsGeometry)
{
    std::array<TRirarForm*, 4> w{};
    for (int i = 0; i < 3; ++i) {
        w[size_t(i)] = open(2);
        ASSERT_NE(w[size_t(i)], nullptr);
    }
    EXPECT_EQ(w[2]->geometry().topLeft(), QPoint(73, 73));
    EXPECT_TRUE(w[0]->MultCrlPanel->isVisible()) << "tiling buttons with more than one window";
    // Cascade: 1 + 36 (i - 1), 600 x 400.
    clickOn(w[0]->TileImage[2]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w[size_t(i)]->geometry(), QRect(1 + 36 * i, 1 + 36 * i, 600, 400));
    // Minimise window 3: a 146 x 44 strip at left 292; the minimise button then restores.
    clickOn(w[2]->SysImage3);
    EXPECT_EQ(w[2]->WinState, 2);
    EXPECT_EQ(w[2]->geometry(), QRect(292, 0, 146, 44));
    EXPECT_EQ(w[2]->SysImage3->toolTip(), QStringLiteral("元のサイズに戻す"));
    // Maximise from minimised, then restore: the bounds from before the minimise come back.
    clickOn(w[2]->SysImage2);
    EXPECT_EQ(w[2]->WinState, 1);
    EXPECT_EQ(w[2]->SysImage2->toolTip(), QStringLiteral("元に戻す(縮小)"));
    clickOn(w[2]->SysImage2);
    EXPECT_EQ(w[2]->WinState, 0);
    EXPECT_EQ(w[2]->geometry(), QRect(73, 73, 600, 400));
    EXPECT_EQ(w[2]->SysImage2->toolTip(), QStringLiteral("最大化"));
    // Linked: minimising window 1 minimises its group.
    RegInfo.Rirar.LinkAllMinimize = 1;
    clickOn(w[0]->SysImage3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w[size_t(i)]->WinState, 2) << i;
    // Tiling side by side returns every window to normal first; three columns of full height.
    clickOn(w[0]->TileImage[0]);
    const QRect a = frame->ChartWindows->WorkArea();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w[size_t(i)]->WinState, 0);
        EXPECT_EQ(w[size_t(i)]->geometry(), QRect(a.left() + i * (a.width() / 3), a.top(), a.width() / 3, a.height()));
    }
    // A fourth window and either arrangement: two columns of two.
    w[3] = open(2);
    ASSERT_NE(w[3], nullptr);
    clickOn(w[1]->TileImage[1]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w[size_t(i)]->geometry(), QRect(a.left() + (i % 2) * (a.width() / 2),
                                                  a.top() + (i / 2) * (a.height() / 2), a.width() / 2, a.height() / 2));
}

// Records the order in which windows are brought to the front.
class FrontOrder : public QObject {
public:
    std::vector<QWidget*> raised;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::ZOrderChange)
            raised.push_back(static_cast<QWidget*>(o));
        return false;
    }
};

// Arranging three windows brings every one of them to the front, the clicked one last. A
// minimised window is a strip with its caption and caption buttons only, kept clear of the main
// window's toolbar, and a double click on it restores the window.
TEST_F(ChartWindowScreen, ArrangedWindowsAllComeToTheFrontAndAStripRestoresOnDoubleClick)
{
    frame->setGeometry(0, 0, 1200, 700);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    std::array<TRirarForm*, 3> w{};
    for (int i = 0; i < 3; ++i) {
        w[size_t(i)] = open(2);
        ASSERT_NE(w[size_t(i)], nullptr);
    }
    // The main window in front of them all, as after a click on it.
    frame->raise();
    frame->activateWindow();
    FrontOrder order;
    for (TRirarForm* x : w)
        x->installEventFilter(&order);
    for (int tag : {0, 1, 2}) { // 縦に並べて表示, 横に並べて表示, 重ねて表示 of window 2
        order.raised.clear();
        clickOn(w[1]->TileImage[size_t(tag)]);
        ASSERT_EQ(order.raised.size(), 4u) << tag;
        EXPECT_EQ(order.raised[0], w[0]) << tag;
        EXPECT_EQ(order.raised[1], w[1]) << tag;
        EXPECT_EQ(order.raised[2], w[2]) << tag;
        EXPECT_EQ(order.raised[3], w[1]) << tag << ": the clicked window ends in front";
        for (TRirarForm* x : w)
            EXPECT_TRUE(x->isVisible()) << tag;
    }
    for (TRirarForm* x : w)
        x->removeEventFilter(&order);

    // Window 1 minimised: a 146 x 44 strip below the toolbar, caption and caption buttons only.
    const QRect before = w[0]->geometry();
    clickOn(w[0]->SysImage3);
    ASSERT_EQ(w[0]->WinState, 2);
    QWidget* toolbar = frame->findChild<QWidget*>(QStringLiteral("MenuPanel"));
    ASSERT_NE(toolbar, nullptr);
    const QRect bar(toolbar->mapToGlobal(QPoint(0, 0)), toolbar->size());
    const QRect strip = w[0]->geometry();
    EXPECT_EQ(strip.size(), QSize(146, 44));
    EXPECT_EQ(strip.left(), 0);
    EXPECT_FALSE(strip.intersects(bar)) << "strip " << strip.y() << ", toolbar to " << bar.bottom();
    EXPECT_FALSE(w[0]->Panel5->isVisible());
    EXPECT_FALSE(w[0]->TopPanel->isVisible());
    EXPECT_FALSE(w[0]->BasePanel->isVisible());
    EXPECT_FALSE(w[0]->RirarUpDateBox->isVisible());
    ASSERT_TRUE(w[0]->MinimisedCaption->isVisible());
    EXPECT_FALSE(w[0]->MinimisedCaption->text().isEmpty());
    EXPECT_TRUE(w[0]->windowTitle().startsWith(w[0]->MinimisedCaption->text().left(4)));
    for (QWidget* b : {static_cast<QWidget*>(w[0]->SysImage3), static_cast<QWidget*>(w[0]->SysImage2),
                       static_cast<QWidget*>(w[0]->Label0)}) {
        EXPECT_TRUE(b->isVisible());
        EXPECT_TRUE(w[0]->rect().contains(QRect(b->mapTo(w[0], QPoint(0, 0)), b->size())));
    }
    {
        testsupport::JapaneseUiFont font;
        QApplication::processEvents();
        const QStringList problems = testsupport::LayoutProblems(w[0]);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
    // A double click on the strip's caption restores the window.
    QTest::mouseDClick(w[0]->MinimisedCaption, Qt::LeftButton, {}, QPoint(4, 6));
    QApplication::processEvents();
    EXPECT_EQ(w[0]->WinState, 0);
    EXPECT_EQ(w[0]->geometry(), before);
    EXPECT_TRUE(w[0]->Panel5->isVisible());
    EXPECT_TRUE(w[0]->BasePanel->isVisible());
    EXPECT_TRUE(w[0]->RirarTitleLabel->isVisible());
    EXPECT_FALSE(w[0]->MinimisedCaption->isVisible());
}

TEST_F(ChartWindowScreen, LinesAreDrawnUndoneAndClearedAndTheSetMenuListsTheSets)
{
    RegInfo.Rirar.TrendLineMode = 0;
    TRirarForm* w = open(2);
    ASSERT_NE(w, nullptr);
    TChartWindowPanels& p = panels(w);
    TImage* img = p.Image1;
    const QImage before = img->Picture().copy();
    int drawn = 0;
    for (int t = 0; t < 4; ++t) {
        if (t == 3)
            continue; // the parallel line opens its modal dialog
        choose(w, p.LinePen[size_t(t)]);
        EXPECT_EQ(RegInfo.Rirar.LineDrawMode, t);
        const QPoint from(40 + 30 * t, 40), to(120 + 30 * t, 120);
        QTest::mousePress(img, Qt::LeftButton, {}, from);
        QTest::mouseMove(img, to);
        QTest::mouseRelease(img, Qt::LeftButton, {}, to);
        ++drawn;
        EXPECT_EQ(EngineState(*w->Engine).DrawObjectCount(), drawn);
        EXPECT_EQ(w->Engine->DrawObjects().ObjectType[size_t(drawn)], t + 1);
    }
    EXPECT_NE(img->Picture(), before);
    EXPECT_TRUE(p.Line2->isEnabled());
    // A press and release at one point leaves nothing.
    QTest::mouseClick(img, Qt::LeftButton, {}, QPoint(200, 60));
    EXPECT_EQ(w->Engine->DrawObjectCount(), drawn);
    choose(w, p.Line2);
    EXPECT_EQ(w->Engine->DrawObjectCount(), drawn - 1);
    choose(w, p.Line3);
    EXPECT_EQ(w->Engine->DrawObjectCount(), 0);
    EXPECT_FALSE(p.Line2->isEnabled());
    EXPECT_FALSE(p.Line3->isEnabled());
    EXPECT_EQ(img->Picture(), before) << "XOR marks drawn twice leave the chart as it was";

    // 登録指標: the default item, a separator and ten numbered sets, the stored one checked.
    RegInfo.Rirar.DrawJknNo[2] = 3;
    screens->PopupMenuPopup(*w);
    const QList<QAction*> items = p.NShihyou->actions();
    ASSERT_EQ(items.size(), 12);
    EXPECT_EQ(items[0]->text(), QStringLiteral("ローソク足＆出来高"));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_TRUE(items[2]->text().startsWith(QStringLiteral("01  ")));
    EXPECT_TRUE(items[4]->isChecked());
    EXPECT_FALSE(items[0]->isChecked());
}

TEST_F(ChartWindowScreen, PrintingGivesALightPageAndWaitsForABusyPrinter)
{
    RegInfo.Rirar.ColorNo = 0; // dark on screen
    TRirarForm* w = open(2);
    ASSERT_NE(w, nullptr);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("page.pdf")));
    screens->PrinterOverride = &printer;
    int asked = 0;
    screens->PrinterBusy = [&] { return ++asked < 3; };
    choose(w, panels(w).Print1);
    EXPECT_GE(asked, 3) << "the busy printer was waited for";
    const QImage page = panels(w).LastPage;
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("page.pdf"))).size(), 0);
    // The chart area of the page has the light background, the screen its dark one again.
    const QPoint chartAt = panels(w).Image1->mapTo(w, QPoint(3, 3)) - QPoint(2, 2);
    EXPECT_GT(qGray(page.pixel(chartAt)), 128);
    EXPECT_LT(qGray(panels(w).Image1->Picture().pixel(3, 3)), 128);
    EXPECT_EQ(RegInfo.Rirar.ColorNo, 0);
    EXPECT_FALSE(w->PrintDatePanel->isVisible());

    // A window closing while the printer stays busy prints nothing.
    panels(w).LastPage = QImage();
    screens->PrinterBusy = [&] {
        w->ClosingRequested = 1;
        return true;
    };
    screens->PrintChartWindow(*w);
    EXPECT_TRUE(panels(w).LastPage.isNull());
    w->ClosingRequested = 0;
}


TEST_F(ChartWindowScreen, MenuTogglesRepeatInTheGroupAsTheLinkSettingsSay)
{
    RegInfo.Rirar.DrawSpan[0] = 0;
    RegInfo.Rirar.AmikakeMode = 0;
    RegInfo.Rirar.VTotalLineMode = 0;
    RegInfo.Rirar.KehaiDrawMode = 0;
    TRirarForm* w1 = open(0);
    TRirarForm* w2 = open(0);
    TRirarForm* other = open(0);
    ASSERT_TRUE(w1 && w2 && other);
    clickOn(other->LinkButton[2]);
    // 網掛け表示 is linked by default; the window of group C keeps its own.
    choose(w1, panels(w1).Amikake);
    EXPECT_TRUE(panels(w1).Amikake->isChecked());
    EXPECT_TRUE(panels(w2).Amikake->isChecked());
    EXPECT_TRUE(w2->Engine->Hatching());
    EXPECT_FALSE(panels(other).Amikake->isChecked());
    // 出来高累計ライン表示 is never repeated.
    choose(w1, panels(w1).Rirar5);
    EXPECT_TRUE(EngineState(*w1->Engine).ShowCumulativeVolume());
    EXPECT_FALSE(EngineState(*w2->Engine).ShowCumulativeVolume());
    // 気配値表示 only once the dialog has linked it.
    choose(w1, panels(w1).Rirar1);
    EXPECT_EQ(w1->Engine->ShowQuotes(), 1);
    EXPECT_EQ(w2->Engine->ShowQuotes(), 0);
    RegInfo.Rirar.LinkKehaiDraw = 1;
    choose(w2, panels(w2).Rirar1);
    EXPECT_EQ(w2->Engine->ShowQuotes(), 1);
    EXPECT_EQ(w1->Engine->ShowQuotes(), 1) << "the group takes the clicked item's new state";
    // Home pages of the linked windows open together, each through the browser.
    RegInfo.Rirar.LinkHomePage = 1;
    EngineState(*w1->Engine).HomePageUrl() = QStringLiteral("http://127.0.0.1:7000/quorvel/a.html");
    EngineState(*w2->Engine).HomePageUrl() = QStringLiteral("http://127.0.0.1:7000/quorvel/b.html");
    QStringList opened;
    screens->OpenHomePage = [&](const QString& url, bool several) {
        opened << url + (several ? QStringLiteral(" +") : QString());
        return true;
    };
    choose(w2, panels(w2).ACHomePage);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("http://127.0.0.1:7000/quorvel/a.html +"),
                                   QStringLiteral("http://127.0.0.1:7000/quorvel/b.html +")}));
    // 株価トレンド in one window of the group switches the group; the line kinds only the window.
    choose(w1, panels(w1).Trend[0]);
    EXPECT_EQ(w1->TrendChoice, 0);
    EXPECT_EQ(w2->TrendChoice, 0);
    EXPECT_EQ(RegInfo.Rirar.TrendLineMode, 0);
    choose(w1, panels(w1).LinePen[2]);
    EXPECT_TRUE(panels(w1).LinePen[2]->isChecked());
    EXPECT_FALSE(panels(w2).LinePen[2]->isChecked());
}

TEST_F(ChartWindowScreen, EnterDuringARequestIsRetriedUntilTheRequestEnds)
{
    TRirarForm* w = open(2);
    ASSERT_NE(w, nullptr);
    // The server holds the reply until the second Enter has been looked at.
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=114 hold times=1")));
    newRequests();
    w->CodeEdit->setFocus();
    QTest::keyClick(w->CodeEdit, Qt::Key_Return);
    qsizetype asked = 0;
    ASSERT_TRUE(
        pumpUntil([&] { return (asked += newRequests().filter(QStringLiteral("code7203")).size()) > 0; }, 15000));
    // A second Enter comes while the window waits for its held reply.
    ASSERT_FALSE(w->QVSearch->isEnabled()) << "the reply is held";
    QTest::keyClick(w->CodeEdit, Qt::Key_Return);
    EXPECT_FALSE(w->CodeEdit->isEnabled()) << "the box waits for the request";
    EXPECT_TRUE(w->InKeyTimer->Enabled());
    // The held request ends; the waiting Enter then asks again and the box is free.
    ASSERT_EQ(server->release(), 1);
    ASSERT_TRUE(pumpUntil(
        [&] {
            asked += newRequests().filter(QStringLiteral("code7203")).size();
            return asked >= 2 && w->CodeEdit->isEnabled() && w->QVSearch->isEnabled();
        },
        15000));
    EXPECT_EQ(asked, 2) << "one request, then the retried Enter's";
    EXPECT_FALSE(w->InKeyTimer->Enabled());
}

TEST_F(ChartWindowScreen, LinkedCloseClosesTheWholeGroupFromEitherEnd)
{
    RegInfo.Rirar.LinkAllClose = 1;
    for (int lower : {1, 0}) {
        TRirarForm* a = open(2);
        TRirarForm* b = open(2);
        ASSERT_TRUE(a && b);
        QPointer<TRirarForm> pa(a), pb(b);
        clickOn(lower ? a->Label0 : b->Label0);
        ASSERT_TRUE(pumpUntil([&] { return pa.isNull() && pb.isNull(); }, 5000)) << lower;
        EXPECT_EQ(frame->ChartWindowCount(), 0);
    }
}

TEST_F(ChartWindowScreen, ClosingTheProgramDuringAGroupPassWithAHeldRequestEndsWith108)
{
    TRirarForm* w1 = open(2);
    TRirarForm* w2 = open(2);
    ASSERT_TRUE(w1 && w2);
    QPointer<TRirarForm> p1(w1), p2(w2);
    RegInfo.SocketTimeOut[2] = test::kPatientSocketTimeOutMs; // beyond the held reply
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=114 delay=8000")));
    // The main window is closed while the pass waits for window 1's held reply.
    QTimer::singleShot(400, frame.get(), [&] { frame->close(); });
    QElapsedTimer t;
    t.start();
    clickOn(w1->QVSearch);
    ASSERT_TRUE(pumpUntil([&] { return p1.isNull() && p2.isNull(); }, 15000));
    EXPECT_LT(t.elapsed(), 7000) << "the held request was cut short";
    EXPECT_FALSE(frame->ChartWindows->GroupBusy);
    EXPECT_EQ(frame->ChartWindowCount(), 0);
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(server->control("clear") == "OK");
}


TEST_F(ChartWindowScreen, RestoredAndTableOpenedWindowsDrawTheirCharts)
{
    RegInfo.LastRirarFormMemory = 1;
    TChartWindowSlot slot;
    slot.Indication = 1;
    slot.Left = 40, slot.Top = 50, slot.Width = 700, slot.Height = 480;
    slot.Code = 7203, slot.Market = 1, slot.Ashi = 3;
    slot.CodeEx = QStringLiteral("7203");
    RegInfo.ChartWindowSlot[0] = slot;
    frame->RestoreChartWindows();
    ASSERT_EQ(frame->ChartWindowCount(), 1);
    TRirarForm* restored = frame->ChartWindows->Window(1);
    ASSERT_TRUE(waitReady(restored));
    EXPECT_TRUE(restored->RirarTitleLabel->text().endsWith(QStringLiteral("週足")));
    EXPECT_GT(colourCount(panels(restored).Image1->Picture()), 3);

    // The tables' opener: nothing without a shown table or for code 65535; kinds 8-11 are the
    // bar kinds 1-4.
    EXPECT_EQ(frame->OpenTableChartWindow(2, 7203, 1, QStringLiteral("7203"), 255), nullptr);
    EXPECT_EQ(frame->OpenTableChartWindow(2, 65535, 1, QStringLiteral("7203"), 0), nullptr);
    TRirarForm* w = frame->OpenTableChartWindow(9, 7203, 1, QStringLiteral("7203"), 0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitReady(w));
    EXPECT_EQ(w->ChartMode(), 2);
    EXPECT_EQ(w->Tag, 2);
    EXPECT_GT(colourCount(panels(w).Image1->Picture()), 3);
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(QLatin1Char('\n')).toStdString();
}

// Past the fourth window the tables' opener shows its notice for five seconds and goes on by
// itself (the board's opener waits for the user); no window grows past the screen.
TEST_F(ChartWindowScreen, TheTablesLimitNoticeClosesByItself)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(open(2), nullptr);
    TRirarForm* first = frame->ChartWindows->Window(1);
    const QScreen* sc = first->screen() ? first->screen() : QGuiApplication::primaryScreen();
    EXPECT_EQ(first->maximumSize(), sc->size());

    frame->OnReport = nullptr; // the real, modal notice
    QPointer<TInfoForm> seen;
    QTimer watch; // notes the notice; closes it only if it stays far too long
    QElapsedTimer shownFor;
    shownFor.start();
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!seen && CurrentInfoForm && CurrentInfoForm->isVisible())
            seen = CurrentInfoForm;
        if (seen && shownFor.elapsed() > 30000)
            seen->close();
    });
    watch.start();
    EXPECT_EQ(frame->OpenTableChartWindow(2, 7203, 1, QStringLiteral("7203"), 0), nullptr);
    const qint64 elapsed = shownFor.elapsed();
    EXPECT_FALSE(seen.isNull()) << "the notice was shown";
    EXPECT_GE(elapsed, 4500);
    EXPECT_LT(elapsed, 30000) << "the notice closed by itself";
    EXPECT_EQ(frame->ChartWindowCount(), 4);
}

TEST_F(ChartWindowScreen, TheAutoUpdateBoxIsLinkedInTheGroupAndRunsTheTimer)
{
    TRirarForm* w1 = open(2);
    TRirarForm* w2 = open(2);
    TRirarForm* other = open(2);
    ASSERT_TRUE(w1 && w2 && other);
    clickOn(other->LinkButton[3]);
    ASSERT_FALSE(frame->RirarTimer->Enabled());
    clickOn(w1->RirarUpDateBox, QPoint(6, w1->RirarUpDateBox->height() / 2));
    EXPECT_TRUE(w1->AutoUpdate());
    EXPECT_TRUE(w2->AutoUpdate());
    EXPECT_TRUE(w2->AutoUpDateMenu->isChecked());
    EXPECT_EQ(w2->RirarUpDateBox->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_FALSE(other->AutoUpdate());
    EXPECT_TRUE(frame->RirarTimer->Enabled());
    RegInfo.Rirar.LinkAllUpDate = 0;
    clickOn(w2->RirarUpDateBox, QPoint(6, w2->RirarUpDateBox->height() / 2));
    EXPECT_FALSE(w2->AutoUpdate());
    EXPECT_TRUE(w1->AutoUpdate());
    EXPECT_TRUE(frame->RirarTimer->Enabled()) << "window 1 still updates";
}


TEST_F(ChartWindowScreen, PeriodButtonsAreLinkedByTheSettingAndArrowKeysChangeNothing)
{
    TRirarForm* w1 = open(2);
    TRirarForm* w2 = open(2);
    ASSERT_TRUE(w1 && w2);
    const int before = w2->PeriodChoice();
    clickOn(w1->RirarTermBtn[4], QPoint(6, w1->RirarTermBtn[4]->height() / 2));
    EXPECT_EQ(w1->PeriodChoice(), 4);
    EXPECT_EQ(RegInfo.Rirar.DrawSpan[2], 4);
    EXPECT_EQ(w1->Engine->TickCount(), std::min(w1->Engine->DayCount(), 300));
    EXPECT_EQ(w2->PeriodChoice(), before) << "periods are not linked by default";
    RegInfo.Rirar.LinkKikan = 1;
    clickOn(w1->RirarTermBtn[1], QPoint(6, w1->RirarTermBtn[1]->height() / 2));
    EXPECT_EQ(w2->PeriodChoice(), 1);
    EXPECT_TRUE(w2->RirarTermBtn[1]->isChecked());
    // The keyboard moves inside the radio group without changing the period.
    w1->RirarTermBtn[1]->setFocus();
    QTest::keyClick(w1->RirarTermBtn[1], Qt::Key_Right);
    QApplication::processEvents();
    EXPECT_EQ(w1->PeriodChoice(), 1);
    EXPECT_TRUE(w1->RirarTermBtn[1]->isChecked());
    // Closing keeps the window's period and display switches in the settings.
    choose(w1, panels(w1).Amikake);
    const bool hatching = panels(w1).Amikake->isChecked();
    QPointer<TRirarForm> g(w1);
    clickOn(w1->Label0);
    ASSERT_TRUE(pumpUntil([&] { return g.isNull(); }, 5000));
    EXPECT_EQ(RegInfo.Rirar.DrawSpan[2], 1);
    EXPECT_EQ(RegInfo.Rirar.AmikakeMode, hatching ? 1 : 0);
}

// Records each change of a widget's enabled state while alive.
class EnabledLog : public QObject {
public:
    explicit EnabledLog(QWidget* w) : w_(w) { w_->installEventFilter(this); }
    ~EnabledLog() override
    {
        if (w_)
            w_->removeEventFilter(this);
    }
    std::vector<bool> Changes;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == w_ && e->type() == QEvent::EnabledChange)
            Changes.push_back(w_->isEnabled());
        return QObject::eventFilter(o, e);
    }

private:
    QPointer<QWidget> w_;
};

TEST_F(ChartWindowScreen, HistoryItemsFetchTheNamesFirstAndPutCodeAndMarketIntoTheBox)
{
    TRirarForm* w = open(2);
    ASSERT_NE(w, nullptr);
    QMenu* shown = nullptr;
    w->Popup = [&](QMenu* menu, const QPoint& at) {
        shown = menu;
        menu->popup(at);
    };
    ReplyTables().CodeNameCount = 0;
    // The button's enabled states as they change: the names may arrive within the click's own
    // event processing, so its state after the click alone tells nothing.
    EnabledLog states(w->HisButton4);
    clickOn(w->HisButton4);
    ASSERT_TRUE(pumpUntil([&] { return shown != nullptr; }, 15000)) << "the reply presses the button again";
    EXPECT_EQ(states.Changes, (std::vector<bool>{false, true})) << "the names are asked for first";
    EXPECT_TRUE(w->HisButton4->isEnabled());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    QAction* item = nullptr;
    for (QAction* a : shown->actions())
        if (a->text().startsWith(QLatin1Char('[')) && a->text().contains(QStringLiteral("7203")))
            item = a;
    ASSERT_NE(item, nullptr) << "the window's own request is in the history";
    newRequests();
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(item).center());
    ASSERT_TRUE(waitReady(w));
    EXPECT_EQ(w->CodeEdit->text(), QStringLiteral("7203"));
    EXPECT_EQ(w->MarketDigit, 1);
    const QStringList asked = newRequests();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.front().contains(QStringLiteral("code7203/sijyou1"))) << asked.front().toStdString();
}

// The timer pass over a window without new data sets no control's style again (each set leaves
// another drawing of the control in the style's pixmap cache, for as long as the program runs).
TEST_F(ChartWindowScreen, TimerPassesWithoutNewDataKeepEveryControlsPalette)
{
    RegInfo.Rirar.AutoUpDate = 1;
    TRirarForm* w = open(1, 1, 9984);
    ASSERT_TRUE(w);
    frame->RirarTimer->SetHeld(true);
    frame->ChartWindows->RirarTimerTimer(); // the first update may still settle what the load left
    ASSERT_TRUE(waitReady(w));
    const auto before = test::PaletteKeys(*w);
    newRequests();
    for (int k = 0; k < 3; ++k) {
        frame->ChartWindows->RirarTimerTimer();
        ASSERT_TRUE(waitReady(w));
    }
    EXPECT_EQ(newRequests("code9984").size(), 3);
    const QStringList changed = test::NewPalettes(before, test::PaletteKeys(*w));
    EXPECT_TRUE(changed.isEmpty()) << changed.join(QLatin1Char(' ')).toStdString();
}


// Under the light colours (false) and a dark desktop's (true).
class ChartWindowBoxes : public ChartWindowScreen, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        if (GetParam())
            dark_.emplace();
        ChartWindowScreen::SetUp();
    }
    std::optional<testsupport::DarkDesktopPalette> dark_;
};
INSTANTIATE_TEST_SUITE_P(Desktop, ChartWindowBoxes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Dark" : "Light"; });

// A chart window's boxes as its user opens them, each under the box checks (the focus shown from
// the opening, Enter pressing a button wherever one is the box's answer, every Tab stop marked)
// and closed with Escape: 平行線の調整 once a parallel line is drawn, グループ動作設定 from the menu.
TEST_P(ChartWindowBoxes, EveryBoxAtTheKeyboard)
{
    testsupport::JapaneseUiFont font;
    RegInfo.Rirar.TrendLineMode = 0;
    TRirarForm* w = open(2);
    ASSERT_NE(w, nullptr);
    TChartWindowPanels& p = panels(w);
    TImage* img = p.Image1;
    struct Box {
        const char* name;
        std::function<void()> open;
    };
    const Box boxes[] = {
        {"平行線の調整",
         [&] {
             choose(w, p.LinePen[3]);
             QTest::mousePress(img, Qt::LeftButton, {}, QPoint(60, 120));
             QTest::mouseMove(img, QPoint(220, 80));
             QTest::mouseRelease(img, Qt::LeftButton, {}, QPoint(220, 80));
         }},
        {"グループ動作設定", [&] { choose(w, w->findChild<QAction*>(QStringLiteral("GroupCust"))); }},
    };
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.name);
        QStringList problems{QStringLiteral("no box opened")};
        QPointer<QWidget> shown;
        bool answered = false;
        testsupport::onModal<BorderlessDialog>([&](BorderlessDialog* d) {
            shown = d;
            problems = testsupport::BoxProblems(d, w);
            testsupport::TypeKey(Qt::Key_Escape);
            answered = true;
        });
        b.open();
        ASSERT_TRUE(pumpUntil([&] { return answered && (!shown || !shown->isVisible()); }, 25000)) << "Escape";
        EXPECT_EQ(problems.join(u'\n').toStdString(), "");
    }
}

} // namespace
} // namespace qv
