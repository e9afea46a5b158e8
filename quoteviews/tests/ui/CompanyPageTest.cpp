// The company page against the local test server: a code typed into the page's code box requests
// the record and draws summary, headings, both results grids, the news and the graph.
#include "quoteviews/ui/CompanyPage.h"

#include "chart/model/RirarDraw.h"
#include "chart/model/EngineState.h"
#include "chartscreens/ui/ChartScreenMenus.h"
#include "chartscreens/ui/ChartView.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/canvas/Image.h"
#include "platform/grid/StringGrid.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/sys/TickCount.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/text/Sjis.h"
#include "quoteviews/engine/CompanyRules.h"
#include "platform/threads/ReceiveThread.h"
#include "quoteviews/ui/QuoteViews.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QSplitter>
#include <QScrollBar>
#include <QScrollArea>
#include <QPrinter>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

namespace qv {
namespace {

using namespace mainshelltest;

using testsupport::ClickAt;
using testsupport::ClickMenuItem;
using testsupport::TypeInto;


class CompanyPage : public ServerCase {
protected:
    void SetUp() override
    {
        startServer(); // with patient socket time-outs: a timed-out request would be repeated and counted twice
        font.emplace();
        ASSERT_EQ(server->control("clock 2024-01-10 10:30"), "OK");
        RegInfo.TickerImageVisible01 = 0;
        RegInfo.TickerImageVisible02 = 0;
        frame = std::make_unique<TQVMainFrame>();
        reports.attach(*frame);
        views = InstallQuoteViews(*frame);
        page = InstallCompanyPage(*frame);
        page->Popup = [this](QMenu* m, const QPoint&) { popups << m; };
        frame->resize(1100, 800);
        frame->show();
        ASSERT_TRUE(pumpUntil([&] { return frame->isVisible(); }, 5000));
        ClickAt(frame->ViewButtons[7], QPoint(6, 6));
        ASSERT_EQ(frame->CurrentViewNo(), 7);
    }
    void TearDown() override
    {
        ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
        frame.reset();
        ServerCase::TearDown();
    }
    bool show(const QString& code)
    {
        TypeInto(frame->BoardLists->CodeEdit4, code);
        return pumpUntil([&] { return !CompanyBusy && frame->QVSearch6->isEnabled() && page->CompanyPageDrawn; },
                         15000);
    }
    static bool drawn(TImage* img)
    {
        const QImage& p = img->Picture();
        const QRgb bg = p.pixel(0, p.height() - 1);
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x)
                if (p.pixel(x, y) != bg)
                    return true;
        return false;
    }

    std::optional<testsupport::JapaneseUiFont> font;
    std::unique_ptr<TQVMainFrame> frame;
    TCompanyPage* page = nullptr;
    TQuoteViews* views = nullptr;
    Reports reports;
    QList<QMenu*> popups;
};

TEST_F(CompanyPage, TypedCodeRequestsAndDrawsEveryPart)
{
    // The first tick after the window shows asks for the server date; that chain ends before the
    // requests are counted, or its date request (or its late reply) would mix with the page's.
    ASSERT_TRUE(pumpUntil(
        [&] { return !ReplyTables().ServerDate.isEmpty() && !StartChainActive && ReceiveThread::ActiveCount() == 0; },
        15000));
    newRequests();
    ASSERT_TRUE(show(QStringLiteral("7203")));
    const QStringList sent = newRequests();
    ASSERT_EQ(sent.filter(QStringLiteral("mode89")).size(), 1) << sent.join(u'\n').toStdString();
    EXPECT_TRUE(sent.filter(QStringLiteral("mode89"))[0].contains(QStringLiteral("7203")));
    EXPECT_EQ(page->RequestCount, 1);

    EXPECT_TRUE(drawn(page->CompanyImage));
    EXPECT_TRUE(drawn(page->CompNewsImage));
    EXPECT_TRUE(drawn(page->KesNewsImage));
    EXPECT_TRUE(drawn(page->CompanyGraphImage));
    EXPECT_TRUE(drawn(page->CompanyGImageL));
    // Newest periods in the last rows of both grids.
    TStringGrid& cons = *page->KesStringGrid1;
    TStringGrid& single = *page->KesStringGrid2;
    EXPECT_EQ(cons.RowCount(), 10);
    EXPECT_EQ(single.RowCount(), 20);
    EXPECT_TRUE(cons.Cell(0, 9).endsWith(QStringLiteral("予"))) << cons.Cell(0, 9).toStdString();
    EXPECT_TRUE(cons.Cell(0, 8).endsWith(QStringLiteral("  ")));
    EXPECT_EQ(cons.Cell(2, 9).size(), 8);
    EXPECT_FALSE(single.Cell(1, 19).isEmpty());
    // News: dates, a continued entry without a date and a long headline taking two rows.
    TStringGrid& news = *page->NewsStringGrid;
    EXPECT_FALSE(news.Cell(0, 0).isEmpty());
    int continued = 0;
    for (int r = 1; r < news.RowCount(); ++r)
        if (news.Cell(0, r).isEmpty() && !news.Cell(1, r).isEmpty())
            ++continued;
    EXPECT_GE(continued, 2);

    // A right click on a grid prepares the page's popup.
    ClickAt(cons.viewport(), QPoint(20, 10), Qt::RightButton);
    ASSERT_EQ(popups.size(), 1);
    EXPECT_TRUE(page->CoTanKesGraph->isEnabled());
    EXPECT_TRUE(page->RenKesGraph->isChecked());

    testsupport::LayoutCheckOptions opt;
    opt.skip << QStringLiteral("CompanyPanel"); // the scrolled picture of the page
    const QStringList faults = testsupport::LayoutProblems(frame->ViewStack->currentWidget(), opt);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    EXPECT_TRUE(reports.lines.filter(QStringLiteral("表示データ")).isEmpty())
        << reports.lines.join(u'\n').toStdString();
}

// The stand-in market's company pages as the real client reads them: every headline is whole in
// its 150-byte field (no character cut, and one that fills the field ends its sentence), some run
// on beyond the news column, and the single accounts carry figures of their own, smaller than the
// consolidated ones of the same year and consistent within each row.
TEST_F(CompanyPage, HeadlinesAreWholeAndSingleAccountsHaveTheirOwnFigures)
{
    for (const char* code : {"7203", "6758", "9984"}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(show(QString::fromLatin1(code)));
        TCompanyRecord r;
        std::copy(ReplyTables().CompanyInfo.begin(), ReplyTables().CompanyInfo.end(), r.b.begin());
        ASSERT_EQ(r.CodeText(), QString::fromLatin1(code));

        bool runsOn = false;
        for (int i = 0; i < 30 && r.News(i).Date != 2147483647; ++i) {
            const QString headline = r.News(i).Headline;
            const QByteArray field(reinterpret_cast<const char*>(r.b.data()) + 1463 + i * kCompanyNewsRecSize + 5, 150);
            const QByteArray bytes = toSjis(headline);
            EXPECT_EQ(bytes, field.trimmed()) << "a character cut: " << headline.toStdString();
            if (bytes.size() > 148) {
                EXPECT_TRUE(headline.endsWith(u'。')) << "cut mid-sentence: " << headline.toStdString();
            }
            runsOn = runsOn || bytes.size() > 140;
        }
        EXPECT_TRUE(runsOn) << "no headline runs on beyond the news column";

        for (int i = 0; i < 20; ++i) {
            const TResults s = r.Single(i);
            ASSERT_FALSE(s.Empty()) << i;
            EXPECT_GT(s.Sales, s.Operating) << i;
            EXPECT_GT(s.Operating, s.Ordinary) << i;
            EXPECT_GT(s.Ordinary, s.Net) << i;
            EXPECT_GT(s.Net, 0) << i;
            EXPECT_NEAR(s.Eps, double(s.Net) * 100000 / r.SharesIssued(), 1.0) << i;
            for (int k = 0; k < 10; ++k) {
                const TResults c = r.Consolidated(k);
                if (c.Period == s.Period) {
                    EXPECT_LT(s.Sales, c.Sales) << i;
                    EXPECT_LT(s.Net, c.Net) << i;
                }
            }
        }
        // Row by row, the two grids show other figures.
        const TStringGrid& cons = *page->KesStringGrid1;
        const TStringGrid& single = *page->KesStringGrid2;
        for (int k = 0; k < 10; ++k)
            for (int col = 2; col < 12; col += 2)
                if (!cons.Cell(col, 9 - k).trimmed().isEmpty()) {
                    EXPECT_NE(single.Cell(col, 19 - k), cons.Cell(col, 9 - k)) << "row " << k << " column " << col;
                }
    }
}

TEST_F(CompanyPage, SingleOnlyNoResultsAndNoData)
{
    ASSERT_TRUE(show(QStringLiteral("1301")));
    EXPECT_TRUE(page->KesStringGrid1->Cell(0, 9).isEmpty()) << "no consolidated accounts";
    EXPECT_FALSE(page->KesStringGrid2->Cell(0, 19).isEmpty());
    EXPECT_EQ(GraphAccounts(page->Record), 0);
    EXPECT_TRUE(drawn(page->CompanyGraphImage));

    ASSERT_TRUE(show(QStringLiteral("8306")));
    for (int r = 0; r < 20; ++r)
        EXPECT_TRUE(page->KesStringGrid2->Cell(0, r).isEmpty()) << r;
    EXPECT_FALSE(drawn(page->CompanyGraphImage)) << "no results: an empty graph";
    EXPECT_TRUE(drawn(page->CompanyImage));

    // A code the server does not know: the no-data message, the page as it was.
    TypeInto(frame->BoardLists->CodeEdit4, QStringLiteral("0999"));
    ASSERT_TRUE(
        pumpUntil([&] { return !CompanyBusy && frame->QVSearch6->isEnabled() && !reports.lines.isEmpty(); }, 15000));
    EXPECT_TRUE(reports.lines.last().contains(QStringLiteral("表示データはありません")))
        << reports.lines.last().toStdString();
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(CompanyPage, FailedRequestIsRepeatedAfterTwoSecondsNeverTwoAtATime)
{
    ReplyTables().ServerDate = QStringLiteral("20240110");
    // The failing answer is held back long (well inside the request's deadline), so the second
    // Enter surely comes while the request runs, even on a loaded machine.
    ASSERT_EQ(server->control("fault data mode=89 answer=Error! delay=5000 times=1"), "OK");
    newRequests();
    TypeInto(frame->BoardLists->CodeEdit4, QStringLiteral("7203"));
    ASSERT_TRUE(CompanyBusy);
    // A second Enter while the request runs starts nothing: it is held back (the box disabled)
    // and tried again every half second until the running request and its repetition are over.
    TypeInto(frame->BoardLists->CodeEdit4, QString());
    ASSERT_TRUE(CompanyBusy) << "the second Enter came after the reply";
    EXPECT_EQ(page->RequestCount, 1);
    EXPECT_FALSE(frame->BoardLists->CodeEdit4->isEnabled()) << "the Enter waits";
    ASSERT_TRUE(pumpUntil([&] { return page->CompanyPageDrawn; }, 60000));
    // The repetition's reply draws the page; then the held Enter goes through once and its
    // request ends (under load it may already have done so here).
    ASSERT_TRUE(pumpUntil(
        [&] { return frame->BoardLists->CodeEdit4->isEnabled() && !CompanyBusy && frame->QVSearch6->isEnabled(); },
        60000));
    EXPECT_EQ(page->RequestCount, 3) << "the failed request, its repetition and the held Enter";
    EXPECT_EQ(newRequests().filter(QStringLiteral("mode89")).size(), 3);
    EXPECT_FALSE(frame->CompanyTimer->Enabled());
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(CompanyPage, ColourSizeAndGraphMenusRedrawThePage)
{
    ReplyTables().ServerDate = QStringLiteral("20240110");
    ASSERT_TRUE(show(QStringLiteral("7203")));
    page->Popup = [](QMenu* m, const QPoint& p) { m->popup(p); };
    TStringGrid& grid = *page->KesStringGrid1;
    // The light background.
    ClickAt(grid.viewport(), QPoint(20, 10), Qt::RightButton);
    ClickMenuItem(page->CompanyPopUp, page->MenuItem31);
    EXPECT_EQ(RegInfo.Company.ColorNo, 1);
    EXPECT_EQ(page->CompanyColors[0], int32_t(clInfoBk));
    EXPECT_EQ(QColor(page->CompanyImage->Picture().pixel(1, 1)), toQColor(clInfoBk));
    EXPECT_TRUE(drawn(page->CompanyImage)) << "drawn again";
    // The largest size.
    ClickAt(grid.viewport(), QPoint(20, 10), Qt::RightButton);
    QMenu* sizes = page->CompanyFontSize[5]->associatedObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QMenu*>(page->CompanyFontSize[5]->associatedObjects().first());
    ASSERT_TRUE(sizes);
    ClickMenuItem(page->CompanyPopUp, sizes->menuAction());
    ClickMenuItem(sizes, page->CompanyFontSize[5]);
    EXPECT_EQ(RegInfo.Company.FontSize, 5);
    EXPECT_EQ(page->CompanyImage->width(), CompanyLayoutOf(5, RegInfo.Company.FontStyle != 0).SummaryWidth);
    EXPECT_TRUE(drawn(page->CompanyImage));
    // The single accounts' graph.
    ClickAt(grid.viewport(), QPoint(20, 10), Qt::RightButton);
    QMenu* graph = qobject_cast<QMenu*>(page->TanKesGraph->associatedObjects().first());
    ClickMenuItem(page->CompanyPopUp, graph->menuAction());
    ClickMenuItem(graph, page->TanKesGraph);
    EXPECT_EQ(page->Record.ResultsKind(), 0);
    EXPECT_EQ(GraphAccounts(page->Record), 0);
    EXPECT_TRUE(drawn(page->CompanyGraphImage));
    RegInfo.Company = TCompanyRegInfo{};
}

// A companion's list handed with the company page shown: its next, back and list buttons are
// the list's at once, for each hand-off.
TEST_F(CompanyPage, HandedListsStepButtonsShowAtOnce)
{
    ReplyTables().ServerDate = QStringLiteral("20240110");
    QFile list(frame->DataFolderPath() + QStringLiteral("QVRES007.COD"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(QByteArray("V0102\r\n") + "72031" + "67581" + "99841");
    list.close();
    QString why;
    ASSERT_TRUE(frame->RegisterOnBus(&why)) << why.toStdString();
    const QList<BusWindow> found = FindWindows(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"));
    ASSERT_EQ(found.size(), 1);
    struct C {
        uint16_t code;
        bool next, back;
    } const cases[] = {{7203, true, false}, {6758, true, true}, {9984, false, true}};
    for (const C& c : cases) {
        ASSERT_TRUE(pumpUntil([&] { return !CompanyBusy && frame->QVSearch6->isEnabled(); }, 15000));
        ASSERT_TRUE(SendBusMessage(found[0], WM_QV_SHOWCOMPANY, MakeParam(c.code, 1), MakeParam(0, 7)).ok);
        ASSERT_EQ(frame->CurrentViewNo(), 7);
        ASSERT_TRUE(page->CodeNextCI);
        EXPECT_EQ(page->CodeNextCI->isEnabled(), c.next) << c.code;
        EXPECT_EQ(page->CodeBackCI->isEnabled(), c.back) << c.code;
        EXPECT_TRUE(page->CodeListCI->isEnabled()) << c.code;
    }
    ASSERT_TRUE(pumpUntil([&] { return !CompanyBusy && frame->QVSearch6->isEnabled(); }, 15000));
}

TEST_F(CompanyPage, BoardDoubleClickShowsTheCompanyAndTheButtonsStepThroughTheBoard)
{
    ReplyTables().ServerDate = QStringLiteral("20240110");
    RegInfo.BoardWCAction = 7;
    ClickAt(frame->ViewButtons[0], QPoint(6, 6));
    for (const char* code : {"7203", "6758"}) {
        TypeInto(frame->BoardLists->CodeEdit, QString::fromLatin1(code));
        ASSERT_TRUE(pumpUntil([&] { return !BoardBusy && frame->QVSearch1->isEnabled(); }, 15000));
    }
    // The board shows 6758, 7203; a double click on the first cell shows its company.
    const TRect cell = views->BoardLayoutRects.Cells[0];
    ClickAt(views->BoardImage, QPoint(cell.Left + 20, cell.Top + 20));
    ClickAt(views->BoardImage, QPoint(cell.Left + 20, cell.Top + 20));
    ASSERT_EQ(frame->CurrentViewNo(), 7);
    ASSERT_TRUE(pumpUntil([&] { return !CompanyBusy && page->CompanyPageDrawn; }, 15000));
    EXPECT_EQ(page->Record.CodeText(), QStringLiteral("6758"));
    ASSERT_TRUE(page->CodeNextCI);
    EXPECT_TRUE(page->CodeNextCI->isEnabled());
    EXPECT_FALSE(page->CodeBackCI->isEnabled());
    ClickAt(page->CodeNextCI, QPoint(6, 6));
    ASSERT_TRUE(pumpUntil(
        [&] { return !CompanyBusy && page->CompanyPageDrawn && page->Record.CodeText() == QStringLiteral("7203"); },
        15000));
    EXPECT_FALSE(page->CodeNextCI->isEnabled());
    EXPECT_TRUE(page->CodeBackCI->isEnabled());
    testsupport::LayoutCheckOptions opt;
    opt.skip << QStringLiteral("CompanyPanel");
    const QStringList faults = testsupport::LayoutProblems(frame->BoardLists->TopGroups[3], opt);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

} // namespace
} // namespace qv

namespace qv {
namespace {

using testsupport::Drag;
using testsupport::Wheel;

TEST_F(CompanyPage, SummaryImageTakesTheBoardMouseDoubleClickDragFlingAndPopup)
{
    ReplyTables().ServerDate = QStringLiteral("20240110");
    frame->resize(700, 520); // the page is larger than its box: it scrolls
    // Nothing shown yet: a right click opens no popup.
    ClickAt(page->CompanyImage, QPoint(30, 30), Qt::RightButton);
    EXPECT_TRUE(popups.isEmpty());
    ASSERT_TRUE(show(QStringLiteral("7203")));

    QScrollBar* h = page->ScrollBox3->horizontalScrollBar();
    QScrollBar* v = page->ScrollBox3->verticalScrollBar();
    ASSERT_GT(v->maximum(), 30);
    ASSERT_GT(h->maximum(), 30);
    // The dark page's scroll bars show their arrows.
    ASSERT_TRUE(v->isVisible() && h->isVisible());
    EXPECT_EQ(testsupport::ArrowlessScrollBars(page->ScrollBox3).join(u'\n').toStdString(), "");
    // A left drag moves the page within its limits; a right drag flings it to the end.
    Drag(page->CompanyImage, QPoint(100, 100), QPoint(80, 70), Qt::LeftButton);
    EXPECT_EQ(h->value(), 20);
    EXPECT_EQ(v->value(), 30);
    Drag(page->CompanyImage, QPoint(100, 100), QPoint(100, 90), Qt::RightButton);
    EXPECT_EQ(v->value(), v->maximum());
    Drag(page->CompanyImage, QPoint(100, 100), QPoint(130, 100), Qt::RightButton);
    EXPECT_EQ(h->value(), 0);
    EXPECT_TRUE(popups.isEmpty()) << "a right drag opens no popup";
    // A right click opens the page's popup with its stock items.
    ClickAt(page->CompanyImage, QPoint(30, 30), Qt::RightButton);
    ASSERT_EQ(popups.size(), 1);
    EXPECT_EQ(popups[0], page->CompanyPopUp);
    EXPECT_TRUE(page->CoChart->isVisible());
    EXPECT_EQ(page->NNews4->isVisible(), !frame->QVNewsButton->isHidden());

    // Double clicks perform the page's action: nothing, then the daily chart.
    ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
    for (int action : {4, 3}) {
        RegInfo.Company.WCAction = action;
        setTickCountOffset(tickCountOffset() + 1100); // the first click of the pair only renews the time
        ClickAt(page->CompanyGraphImage, QPoint(10, 10));
        ClickAt(page->CompanyGraphImage, QPoint(10, 10));
        EXPECT_EQ(frame->CurrentViewNo(), action == 4 ? 7 : 2) << action;
    }
    EXPECT_EQ(frame->ChartCode().Text, QStringLiteral("7203"));
    EXPECT_EQ(frame->ChartCode().Kind, 2);
    setTickCountOffset(0);
    RegInfo.Company = TCompanyRegInfo{};
}

TEST_F(CompanyPage, PopupSetsTheActionAndScrollBarsAndPrintsLightOnWhite)
{
    ReplyTables().ServerDate = QStringLiteral("20240110");
    ASSERT_TRUE(show(QStringLiteral("7203")));
    page->Popup = [](QMenu* m, const QPoint& p) { m->popup(p); };
    EXPECT_TRUE(page->CoNWA[3]->isChecked());
    EXPECT_EQ(page->CoNWA[7], nullptr) << "the page does not show itself";
    QWidget* vp = page->KesStringGrid1->viewport();
    auto choose = [&](QAction* item) {
        ClickAt(vp, QPoint(20, 10), Qt::RightButton);
        QMenu* sub = qobject_cast<QMenu*>(item->associatedObjects().first());
        ASSERT_TRUE(sub);
        ClickMenuItem(page->CompanyPopUp, sub->menuAction());
        ClickMenuItem(sub, item);
        page->CompanyPopUp->hide();
    };
    // Over the dark page the items are drawn in a colour of their own.
    ClickAt(vp, QPoint(20, 10), Qt::RightButton);
    ASSERT_TRUE(pumpUntil([&] { return page->CompanyPopUp->isVisible(); }, 5000));
    EXPECT_EQ(testsupport::UnreadableMenuItems(page->CompanyPopUp).join(u'|').toStdString(), "");
    page->CompanyPopUp->hide();
    choose(page->CoNWA[9]);
    EXPECT_EQ(RegInfo.Company.WCAction, 9);
    EXPECT_TRUE(page->CoNWA[9]->isChecked());
    EXPECT_FALSE(page->CoNWA[3]->isChecked());
    choose(page->CoScrollNotVis);
    EXPECT_EQ(RegInfo.Company.ScrVis, 0);
    EXPECT_EQ(page->ScrollBox3->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    choose(page->CoScrollVis);
    EXPECT_EQ(RegInfo.Company.ScrVis, 1);

    // Printing: the light scheme on white, the screen stays dark.
    QTemporaryDir dir;
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.path() + QStringLiteral("/company.pdf"));
    views->PrinterOverride = &printer;
    const QRgb dark = page->CompanyImage->Picture().pixel(1, 1);
    ClickAt(vp, QPoint(20, 10), Qt::RightButton);
    ClickMenuItem(page->CompanyPopUp, page->CoPrint);
    ASSERT_FALSE(views->LastPage.isNull());
    EXPECT_GT(QFile(dir.path() + QStringLiteral("/company.pdf")).size(), 0);
    EXPECT_EQ(views->LastPage.pixelColor(3, 3), QColor(Qt::white));
    EXPECT_EQ(page->CompanyImage->Picture().pixel(1, 1), dark);
    views->PrinterOverride = nullptr;
    RegInfo.Company = TCompanyRegInfo{};
}

TEST_F(CompanyPage, GridWheelScrollsOneRowWithinTheRows)
{
    ReplyTables().ServerDate = QStringLiteral("20240110");
    ASSERT_TRUE(show(QStringLiteral("7203")));
    TStringGrid& news = *page->NewsStringGrid;
    QWidget* vp = news.viewport();
    news.SetTopRow(0);
    Wheel(vp, QPoint(20, 10), 1);
    EXPECT_EQ(news.TopRow(), 0) << "already at the top";
    Wheel(vp, QPoint(20, 10), -1);
    EXPECT_EQ(news.TopRow(), 1);
    Wheel(vp, QPoint(20, 10), -2);
    EXPECT_EQ(news.TopRow(), 3);
    Wheel(vp, QPoint(20, 10), -60);
    EXPECT_EQ(news.TopRow() + news.VisibleRowCount(), news.RowCount()) << "stops at the last row";
    // The consolidated grid scrolls by its own rows.
    TStringGrid& cons = *page->KesStringGrid1;
    const int top = cons.TopRow();
    Wheel(cons.viewport(), QPoint(20, 5), 1);
    EXPECT_EQ(cons.TopRow(), top - 1);
}

TEST_F(CompanyPage, SplitterDragStoresTheHeightAndResetRestoresIt)
{
    ReplyTables().ServerDate = QStringLiteral("20240110");
    ASSERT_TRUE(show(QStringLiteral("7203")));
    page->Popup = [](QMenu* m, const QPoint& p) { m->popup(p); };
    QSplitter* s = frame->ChartMenus->CompanySplitter;
    QWidget* sub1 = frame->ChartMenus->KesPanelSub1;
    const int before = sub1->height();
    QWidget* handle = s->handle(1);
    const QPoint mid = handle->rect().center();
    Drag(handle, mid, mid + QPoint(0, 40), Qt::LeftButton);
    EXPECT_EQ(sub1->height(), before + 40);
    EXPECT_EQ(RegInfo.Company.RenHigh, sub1->height());
    // The stored height survives a relayout; 初期状態に戻す forgets it.
    ClickAt(page->KesStringGrid1->viewport(), QPoint(20, 10), Qt::RightButton);
    QMenu* sizes = qobject_cast<QMenu*>(page->CompanyFontSize[3]->associatedObjects().first());
    ClickMenuItem(page->CompanyPopUp, sizes->menuAction());
    ClickMenuItem(sizes, page->CompanyFontSize[4]);
    EXPECT_EQ(sub1->height(), RegInfo.Company.RenHigh);
    ClickAt(page->KesStringGrid1->viewport(), QPoint(20, 10), Qt::RightButton);
    ClickMenuItem(page->CompanyPopUp, page->KesDef);
    EXPECT_EQ(RegInfo.Company.RenHigh, 0);
    EXPECT_LT(sub1->height(), before + 40);
    RegInfo.Company = TCompanyRegInfo{};
}

TEST_F(CompanyPage, ResultsPanelReachesThePanelBottomWhenTheWindowGrows)
{
    frame->resize(1100, 1200);
    ASSERT_TRUE(pumpUntil([&] { return page->ScrollBox3->viewport()->height() > 900; }, 5000));
    testsupport::SettleLayouts();
    EXPECT_GE(page->CompanyPanel->height(), page->ScrollBox3->viewport()->height());
    EXPECT_EQ(page->KesPanel->geometry().bottom(), page->CompanyPanel->height() - 1);
}

// The chart's stock opened on the company page shows its code alone in the page's box (the page
// keeps the market), selected: a code typed at the keyboard over it is the next company shown.
TEST_F(CompanyPage, ChartsStockShowsItsCodeAloneInThePagesBox)
{
    TChartView* chart = InstallChartView(*frame);
    ClickAt(frame->ViewButtons[2], QPoint(6, 6));
    ASSERT_EQ(frame->CurrentViewNo(), 2);
    TypeInto(chart->CodeEdit2, QStringLiteral("7203"));
    ASSERT_TRUE(pumpUntil(
        [&] {
            return !ChartBusy && frame->QVSearch4->isEnabled() && ReceiveThread::ActiveCount() == 0 &&
                   frame->MainChart->ChartKey().startsWith(QStringLiteral("7203"));
        },
        30000));
    const auto shown = [&](const QString& code) {
        return pumpUntil(
            [&] {
                return frame->CurrentViewNo() == 7 && !CompanyBusy && frame->QVSearch6->isEnabled() &&
                       page->CompanyPageDrawn && frame->CompanyCodeText() == code;
            },
            15000);
    };
    ASSERT_TRUE(frame->ChartMenus->FinanceSB->isEnabled());
    page->CompanyPageDrawn = false;
    testsupport::ClickControl(frame->ChartMenus->FinanceSB);
    ASSERT_TRUE(shown(QStringLiteral("7203")));
    QLineEdit* box = frame->BoardLists->CodeEdit4;
    EXPECT_EQ(box->text(), QStringLiteral("7203"));
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == box; }, 5000));
    page->CompanyPageDrawn = false;
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("6758"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(shown(QStringLiteral("6758")));
    EXPECT_EQ(page->Record.CodeText(), QStringLiteral("6758"));
}

// The chart offers its stock's company page (popup item and button), news and home page, each
// where a user looks for it, and keeps the picture capture out of the menu.
TEST_F(CompanyPage, ChartPopupAndButtonLeadToTheChartStocksCompanyPageAndHomePage)
{
    TChartView* chart = InstallChartView(*frame);
    ASSERT_TRUE(chart && chart->Menus);
    TChartMenus& m = *frame->ChartMenus;
    QStringList opened;
    chart->Menus->OpenHomePage = [&](const QString& url) {
        opened << url;
        return true;
    };
    // Back on the chart view (typing a code when given), once nothing is on its way.
    const auto showChart = [&](const QString& code) {
        ClickAt(frame->ViewButtons[2], QPoint(6, 6));
        EXPECT_EQ(frame->CurrentViewNo(), 2);
        if (!code.isEmpty())
            TypeInto(chart->CodeEdit2, code);
        const QString want = code.isEmpty() ? QStringLiteral("7203") : code;
        return pumpUntil(
            [&] {
                return !ChartBusy && frame->QVSearch4->isEnabled() && ReceiveThread::ActiveCount() == 0 &&
                       frame->MainChart->ChartKey().startsWith(want);
            },
            30000);
    };
    const auto openPopup = [&] {
        ClickAt(chart->Image1, QPoint(chart->Image1->width() / 2, chart->Image1->height() / 2), Qt::RightButton);
        return pumpUntil([&] { return m.ChartPopup->isVisible(); }, 5000);
    };
    const auto shownPage = [&] {
        return pumpUntil(
            [&] {
                return frame->CurrentViewNo() == 7 && !CompanyBusy && frame->QVSearch6->isEnabled() &&
                       page->CompanyPageDrawn && frame->CompanyCodeText() == QStringLiteral("7203");
            },
            15000);
    };
    ASSERT_TRUE(showChart(QStringLiteral("7203")));

    // The menu's items in their order, separators as "|"; the picture capture is not offered.
    ASSERT_TRUE(openPopup());
    QStringList items;
    for (QAction* a : m.ChartPopup->actions())
        if (a->isVisible())
            items << (a->isSeparator() ? QStringLiteral("|") : a->text());
    QStringList want = {u"企業情報表示"_qs,
                        u"関連ﾆｭｰｽ表示"_qs,
                        u"ﾎｰﾑﾍﾟｰｼﾞ表示"_qs,
                        u"|"_qs,
                        u"スライダー表示"_qs,
                        u"|"_qs,
                        u"板・約定情報表示"_qs,
                        u"詳細情報表示"_qs,
                        u"|"_qs,
                        u"網掛け表示"_qs,
                        u"GDクロス表示位置変更"_qs,
                        u"気配値表示"_qs,
                        u"最高安値ライン表示"_qs,
                        u"前日終値ライン表示"_qs,
                        u"VWapライン表示 ※ﾃｨｯｸ"_qs,
                        u"VWapライン表示 ※分足"_qs,
                        u"出来高累計ラインの表示"_qs,
                        u"高安値数値表示"_qs,
                        u"直近値表示"_qs,
                        u"目盛ﾗｲﾝ表示"_qs,
                        u"期間ﾗｲﾝ表示"_qs,
                        u"ﾃﾞｰﾀをCSVで保存"_qs,
                        u"色調変更"_qs,
                        u"株価ﾄﾚﾝﾄﾞ設定"_qs,
                        u"右空け設定"_qs,
                        u"ﾄﾚﾝﾄﾞ領域を初期状態に戻す"_qs,
                        u"|"_qs,
                        u"ラインの種類"_qs,
                        u"ラインのやり直し"_qs,
                        u"すべて消去"_qs,
                        u"|"_qs,
                        u"日柄ラインのやり直し"_qs,
                        u"日柄ラインすべて消去"_qs,
                        u"日柄ライン変化率設定"_qs,
                        u"|"_qs,
                        u"印刷"_qs,
                        u"ﾌﾟﾘﾝﾀｰ設定"_qs,
                        u"ﾏｰｼﾞﾝ設定"_qs};
    if (!m.NewsReaderItem->isVisible())
        want.removeOne(u"関連ﾆｭｰｽ表示"_qs); // no news reader installed beside the program
    EXPECT_EQ(items, want) << items.join(u' ').toStdString();
    EXPECT_FALSE(m.JPEGMode->isVisible());
    EXPECT_TRUE(m.GoCompanyInfo3->isEnabled());
    EXPECT_EQ(m.CHomePage->isEnabled(), !frame->MainChart->HomePageUrl().isEmpty());
    EXPECT_TRUE(testsupport::UnreadableMenuItems(m.ChartPopup).isEmpty());

    m.ChartPopup->hide();
    // The side panes' popup: display items, then the tick history's CSV item last.
    QStringList side;
    for (QAction* a : m.TickPopup->actions())
        if (a->isVisible())
            side << (a->isSeparator() ? QStringLiteral("|") : a->text());
    EXPECT_EQ(side, (QStringList{u"色調変更"_qs, u"ﾌｫﾝﾄｻｲｽﾞ変更"_qs, u"ﾌｫﾝﾄｽﾀｲﾙ変更"_qs, u"表示約定本数"_qs,
                                 u"売買識別表示"_qs, u"詳細表示設定"_qs, u"約定履歴csvに保存"_qs}))
        << side.join(u' ').toStdString();
    ASSERT_TRUE(openPopup());

    // 企業情報表示 shows the chart's stock on the company page.
    ClickMenuItem(m.ChartPopup, m.GoCompanyInfo3);
    ASSERT_TRUE(shownPage());
    EXPECT_EQ(frame->BoardLists->CodeEdit4->text().left(4), QStringLiteral("7203"));

    // So does the 企業情報 button beside the title, which fits its bar.
    ASSERT_TRUE(showChart(QString()));
    ASSERT_TRUE(m.FinanceSB->isVisible());
    ASSERT_TRUE(m.FinanceSB->isEnabled());
    {
        const QStringList problems = testsupport::LayoutProblems(m.TopPanel);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
    page->CompanyPageDrawn = false;
    testsupport::ClickControl(m.FinanceSB);
    ASSERT_TRUE(shownPage());

    // The home page item opens the stock's page, and is off while the stock has none.
    ASSERT_TRUE(showChart(QString()));
    EngineState(*frame->MainChart).HomePageUrl() = QStringLiteral("http://127.0.0.1:7000/quorvel/7203.html");
    ASSERT_TRUE(openPopup());
    ASSERT_TRUE(m.CHomePage->isEnabled());
    ClickMenuItem(m.ChartPopup, m.CHomePage);
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://127.0.0.1:7000/quorvel/7203.html")});
    EngineState(*frame->MainChart).HomePageUrl().clear();
    ASSERT_TRUE(openPopup());
    EXPECT_FALSE(m.CHomePage->isEnabled());
    m.ChartPopup->hide();

    // An index has no company page: neither the item nor the button is offered.
    ASSERT_TRUE(showChart(QStringLiteral("0000")));
    EXPECT_FALSE(m.FinanceSB->isEnabled());
    ASSERT_TRUE(openPopup());
    EXPECT_FALSE(m.GoCompanyInfo3->isEnabled());
    m.ChartPopup->hide();
}

} // namespace
} // namespace qv
