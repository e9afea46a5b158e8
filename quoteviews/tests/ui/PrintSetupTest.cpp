// The main window's print set-up as a user makes it (the printer dialog's page orientation, the
// margin dialog) and the pages that the chart print and the board print then write to PDF: both
// read the stored orientation and millimetre margins the same way.
#include "chartscreens/ui/ChartScreenMenus.h"
#include "chartscreens/ui/ChartView.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/ui/QVMargin.h"
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/canvas/Image.h"
#include "platform/print/Printer.h"
#include "platform/text/Sjis.h"
#include "chart/model/RirarDraw.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/BoxProblems.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/Modal.h"
#include "quoteviews/ui/QuoteViews.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTest>
#include <QLineEdit>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace qv {
namespace {

using namespace mainshelltest;
using testsupport::ClickAt;
using testsupport::ClickControl;
using testsupport::ClickMenuItem;
using testsupport::onModal;

// Where a printed picture lies on its page, in points from the page's top left, and the page size.
struct TPrintedPage {
    QSizeF Size;
    QRectF Picture; // the bounding box of the dark pixels: the picture's black outline
};

// Renders the first page at 72 dpi (one pixel per point) with the poppler tools.
std::optional<TPrintedPage> printedPage(const QString& pdf, const QString& folder)
{
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdftoppm.isEmpty() || pdfinfo.isEmpty()) {
        ADD_FAILURE() << "poppler-utils (pdftoppm, pdfinfo) not installed";
        return std::nullopt;
    }
    TPrintedPage out;
    QProcess p;
    p.start(pdfinfo, {pdf});
    if (!p.waitForFinished(60000))
        return std::nullopt;
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"))
                                             .match(QString::fromUtf8(p.readAllStandardOutput()));
    if (!size.hasMatch())
        return std::nullopt;
    out.Size = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    const QString stem = folder + QStringLiteral("/render");
    if (QProcess::execute(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                     QStringLiteral("-singlefile"), pdf, stem}) != 0)
        return std::nullopt;
    const QImage page(stem + QStringLiteral(".png"));
    if (page.isNull())
        return std::nullopt;
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 200) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0)
        return std::nullopt;
    out.Picture = QRectF(QPointF(left, top), QPointF(right + 1, bottom + 1));
    return out;
}

class PrintSetup : public ServerCase {
protected:
    void SetUp() override
    {
        startServer();
        font.emplace();
        ASSERT_EQ(server->control(QStringLiteral("clock 2024-01-10 10:30")), "OK");
        ReplyTables().ServerDate = QStringLiteral("20240110");
        RegInfo.TickerImageVisible01 = 0;
        RegInfo.TickerImageVisible02 = 0;
        RegInfo.Chart.AshiNo = 2; // daily bars: a quick chart
        RegInfo.Print = TPrintRegInfo{};
        RegInfo.Print.Orientation = 0; // portrait until the user chooses otherwise
        frame = std::make_unique<TQVMainFrame>();
        reports.attach(*frame);
        views = InstallQuoteViews(*frame);
        chart = InstallChartView(*frame);
        frame->resize(1000, 760);
        frame->show();
        ASSERT_TRUE(pumpUntil([&] { return frame->isVisible(); }, 5000));
    }
    void TearDown() override
    {
        Printer().SetOutputFileName(QString());
        ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
        frame.reset();
        ServerCase::TearDown();
    }
    // Opens the chart popup with a right click on the chart and clicks one of its items.
    void chartItem(QAction* item)
    {
        const QPoint at(chart->Image1->width() / 2, chart->Image1->height() / 2);
        ClickAt(chart->Image1, at, Qt::RightButton);
        QMenu* popup = frame->ChartMenus->ChartPopup;
        ASSERT_TRUE(pumpUntil([&] { return popup->isVisible(); }, 5000));
        ClickMenuItem(popup, item);
    }

    std::optional<testsupport::JapaneseUiFont> font;
    std::unique_ptr<TQVMainFrame> frame;
    TQuoteViews* views = nullptr;
    TChartView* chart = nullptr;
    Reports reports;
};

TEST_F(PrintSetup, LandscapeAndMarginsChosenInTheDialogsShapeTheChartAndBoardPages)
{
    QTemporaryDir out;
    // Without a print queue here, the set-up's printer is a PDF file.
    Printer().SetOutputFileName(out.filePath(QStringLiteral("setup.pdf")));
    ClickControl(frame->ViewButtons[2]);
    ASSERT_EQ(frame->CurrentViewNo(), 2);
    testsupport::TypeInto(chart->CodeEdit2, QStringLiteral("7203"));
    ASSERT_TRUE(pumpUntil([&] { return !ChartBusy && frame->QVSearch4->isEnabled(); }, 120000));

    // The page preview of the printer's properties shrinks a pixel-sized font by points: the
    // toolkit's own complaint, nothing else is let through.
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& c, const QString& m) {
        if (!m.startsWith(QLatin1String("QFont::setPointSizeF: Point size <= 0")))
            previous(t, c, m);
    });
    // ﾌﾟﾘﾝﾀｰ設定: the printer set-up box, its properties, landscape, OK, then the box's own OK.
    TPrinterOrientation shown = poLandscape;
    QString title, answer;
    QStringList problems;
    onModal<QPrintDialog>([&](QPrintDialog* d) {
        shown = Printer().Orientation();
        title = d->windowTitle();
        QPushButton* accept = nullptr;
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->isDefault() && b->isVisible())
                accept = b;
        ASSERT_NE(accept, nullptr);
        answer = accept->text();
        problems = testsupport::BoxProblems(d, frame.get());
        auto* properties = d->findChild<QPushButton*>(QStringLiteral("properties"));
        ASSERT_NE(properties, nullptr);
        ASSERT_TRUE(properties->isEnabled());
        onModal<QDialog>(
            [](QDialog* p) {
                auto* landscape = p->findChild<QRadioButton*>(QStringLiteral("landscape"));
                ASSERT_NE(landscape, nullptr);
                ClickControl(landscape);
                auto* box = p->findChild<QDialogButtonBox*>();
                ASSERT_NE(box, nullptr);
                ClickControl(box->button(QDialogButtonBox::Ok));
            },
            d);
        ClickControl(properties);
        ClickControl(accept);
    });
    chartItem(chart->Menus->Print2);
    ASSERT_TRUE(pumpUntil([] { return !QApplication::activeModalWidget(); }, 30000));
    qInstallMessageHandler(previous);
    EXPECT_EQ(title, QStringLiteral("プリンタの設定"));
    EXPECT_EQ(answer, QStringLiteral("OK"));
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("setup.pdf")))) << "the set-up printed";
    EXPECT_EQ(shown, poPortrait) << "the dialog starts from the stored orientation";
    EXPECT_EQ(RegInfo.Print.Orientation, 1) << "landscape is stored as 1";

    // ﾏｰｼﾞﾝ設定: four different margins, typed.
    const int margins[4] = {30, 20, 10, 40}; // left, top, right, bottom in millimetres
    onModal<TMarginForm>([&margins](TMarginForm* m) {
        QSpinBox* boxes[4] = {m->LeftBox(), m->TopBox(), m->RightBox(), m->BottomBox()};
        for (int k = 0; k < 4; ++k) {
            ClickControl(boxes[k]);
            QTest::keyClick(boxes[k], Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(boxes[k], QString::number(margins[k]));
        }
        ClickControl(m->findChild<QPushButton*>(QStringLiteral("OKButton")));
    });
    chartItem(chart->Menus->Print3);
    ASSERT_TRUE(pumpUntil([] { return !QApplication::activeModalWidget(); }, 30000));
    EXPECT_EQ(RegInfo.Print.MarginLeft, 30);
    EXPECT_EQ(RegInfo.Print.MarginTop, 20);
    EXPECT_EQ(RegInfo.Print.MarginRight, 10);
    EXPECT_EQ(RegInfo.Print.MarginBottom, 40);

    // The pages: landscape, the picture inside the margins of the printable area.
    const auto expectPage = [&](const QString& pdf, const char* what) {
        ASSERT_TRUE(QFile::exists(pdf)) << what;
        const std::optional<TPrintedPage> page = printedPage(pdf, out.path());
        ASSERT_TRUE(page) << what;
        EXPECT_GT(page->Size.width(), page->Size.height()) << what << ": landscape";
        const QRectF area = Printer().qprinter().pageLayout().paintRect(QPageLayout::Point);
        const double pt = 72 / 25.4;
        EXPECT_NEAR(page->Picture.left(), area.left() + 30 * pt, 2) << what << ": left margin";
        EXPECT_NEAR(page->Picture.top(), area.top() + 20 * pt, 2) << what << ": top margin";
        EXPECT_NEAR(page->Picture.right(), area.right() - 10 * pt, 2) << what << ": right margin";
        EXPECT_NEAR(page->Picture.bottom(), area.bottom() - 40 * pt, 2) << what << ": bottom margin";
    };
    const QString chartPdf = out.filePath(QStringLiteral("chart.pdf"));
    Printer().SetOutputFileName(chartPdf);
    chartItem(chart->Menus->Print1);
    expectPage(chartPdf, "chart");

    ClickControl(frame->ViewButtons[0]);
    ASSERT_EQ(frame->CurrentViewNo(), 0);
    testsupport::TypeInto(frame->BoardLists->CodeEdit, QStringLiteral("7203"));
    ASSERT_TRUE(pumpUntil(
        [&] { return ReplyTables().BoardCodes.size() == 1 && ReplyTables().BoardRows[0].CodeNo == 7203 && !BoardBusy; },
        30000));
    const TRect cell = views->BoardLayoutRects.Cells[0];
    const QPoint inCell(cell.Left + 20, cell.Top + 20);
    ClickAt(views->BoardImage, inCell);
    ClickAt(views->BoardImage, inCell, Qt::RightButton);
    ASSERT_TRUE(pumpUntil([&] { return views->BoardPopup->isVisible(); }, 5000));
    const QString boardPdf = out.filePath(QStringLiteral("board.pdf"));
    Printer().SetOutputFileName(boardPdf);
    ClickMenuItem(views->BoardPopup, views->NPrint);
    expectPage(boardPdf, "board");
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(u'\n').toStdString();
}

// The title a PDF file carries, read back with the poppler tools.
QString pdfTitle(const QString& pdf)
{
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdfinfo.isEmpty()) {
        ADD_FAILURE() << "poppler-utils (pdfinfo) not installed";
        return {};
    }
    QProcess p;
    p.start(pdfinfo, {pdf});
    if (!p.waitForFinished(60000))
        return {};
    const QRegularExpressionMatch title =
        QRegularExpression(QStringLiteral("^Title:\\s+(.*)$"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(p.readAllStandardOutput()));
    return title.hasMatch() ? title.captured(1).trimmed() : QString();
}

// The print dialog's file box and its accepting button.
QLineEdit* printDialogFile(QPrintDialog* d)
{
    for (QLineEdit* e : d->findChildren<QLineEdit*>())
        if (e->isVisible() && e->text().endsWith(QStringLiteral(".pdf")))
            return e;
    return nullptr;
}
QPushButton* printDialogAccept(QPrintDialog* d)
{
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->isDefault() && b->isVisible())
            return b;
    return nullptr;
}

// With no printer at all, 印刷 asks with the print dialog, which offers a PDF file named after the
// stock in the documents folder; the file is the whole chart screen and carries the job's name as
// its title. A PDF chosen in ﾌﾟﾘﾝﾀｰ設定 is used at once.
TEST_F(PrintSetup, WithoutAPrinterPrintAsksForAPdfNamedAfterTheStock)
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "a print queue exists here";
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    const QString documents = home.path() + QStringLiteral("/Documents");
    ASSERT_TRUE(QDir().mkpath(documents));
    Printer().SetOutputFileName(QString());
    ASSERT_FALSE(PrinterHasDevice(Printer().qprinter()));

    ClickControl(frame->ViewButtons[2]);
    testsupport::TypeInto(chart->CodeEdit2, QStringLiteral("7203"));
    ASSERT_TRUE(pumpUntil([&] { return !ChartBusy && frame->QVSearch4->isEnabled(); }, 120000));
    const TRirarDraw& e = *frame->MainChart;
    const QString name = fromSjisZ(reinterpret_cast<const char*>(e.ChartHeader().data() + 62), 12).trimmed();
    ASSERT_FALSE(name.isEmpty());
    ASSERT_TRUE(std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() > 0x7F; }))
        << "the stock's name is Japanese";
    const QString job = QStringLiteral("Quorvel [7203 ") + name + QStringLiteral("]");

    // Cancelled: nothing printed, nothing reported, and the next 印刷 asks again.
    onModal<QPrintDialog>([](QPrintDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    chartItem(chart->Menus->Print1);
    ASSERT_TRUE(pumpUntil([] { return !QApplication::activeModalWidget(); }, 30000));
    EXPECT_TRUE(QDir(documents).isEmpty());
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(u'\n').toStdString();

    QString offered;
    onModal<QPrintDialog>([&offered](QPrintDialog* d) {
        QLineEdit* file = printDialogFile(d);
        ASSERT_NE(file, nullptr);
        offered = file->text();
        QPushButton* accept = printDialogAccept(d);
        ASSERT_NE(accept, nullptr);
        ClickControl(accept);
    });
    chartItem(chart->Menus->Print1);
    ASSERT_TRUE(pumpUntil([] { return !QApplication::activeModalWidget(); }, 30000));
    const QString pdf = documents + u'/' + job + QStringLiteral(".pdf");
    EXPECT_EQ(offered, pdf);
    ASSERT_TRUE(QFile::exists(pdf)) << QDir(documents).entryList().join(u' ').toStdString();
    EXPECT_EQ(pdfTitle(pdf), job);
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(u'\n').toStdString();
    // The page is the chart screen under the code bar: title line, chart, side panes, grids.
    const QImage& page = chart->Menus->LastPage;
    QWidget* screen = frame->ChartMenus->ChartView;
    EXPECT_EQ(page.size(), screen->size());
    for (QWidget* part : {static_cast<QWidget*>(chart->TopImage), static_cast<QWidget*>(chart->Image1),
                          frame->ChartMenus->ValuePanel, frame->ChartMenus->BottomPanel}) {
        const QRect r(part->mapTo(screen, QPoint(0, 0)), part->size());
        EXPECT_TRUE(page.rect().contains(r)) << part->objectName().toStdString();
    }
    // The title line shows on the light page: white letters on navy.
    {
        QWidget* title = chart->TopImage;
        const QImage line = page.copy(QRect(title->mapTo(screen, QPoint(0, 0)), title->size()));
        int navy = 0, white = 0;
        for (int y = 0; y < line.height(); ++y)
            for (int x = 0; x < line.width(); ++x) {
                const QRgb c = line.pixel(x, y) & 0xFFFFFF;
                navy += c == 0x000080;
                white += c == 0xFFFFFF;
            }
        EXPECT_GT(navy, line.width());
        EXPECT_GT(white, 50) << "the title's letters";
    }
    // The printer has no file of its own: the next job asks again, with a new name.
    EXPECT_FALSE(PrinterHasDevice(Printer().qprinter()));
    onModal<QPrintDialog>([&offered](QPrintDialog* d) {
        QLineEdit* file = printDialogFile(d);
        ASSERT_NE(file, nullptr);
        offered = file->text();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    chartItem(chart->Menus->Print1);
    ASSERT_TRUE(pumpUntil([] { return !QApplication::activeModalWidget(); }, 30000));
    EXPECT_EQ(offered, documents + u'/' + job + QStringLiteral(" (2).pdf"));

    // ﾌﾟﾘﾝﾀｰ設定 with a PDF file: the next 印刷 writes it without asking.
    const QString chosen = home.path() + QStringLiteral("/chosen.pdf");
    onModal<QPrintDialog>([&chosen](QPrintDialog* d) {
        QLineEdit* file = nullptr;
        for (QLineEdit* e : d->findChildren<QLineEdit*>())
            if (e->isVisible() && e->isEnabled())
                file = e;
        ASSERT_NE(file, nullptr);
        ClickControl(file);
        QTest::keyClick(file, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(file, chosen);
        ClickControl(printDialogAccept(d));
    });
    chartItem(chart->Menus->Print2);
    ASSERT_TRUE(pumpUntil([] { return !QApplication::activeModalWidget(); }, 30000));
    ASSERT_TRUE(PrinterHasDevice(Printer().qprinter()));
    chartItem(chart->Menus->Print1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(QFile::exists(chosen));
    EXPECT_EQ(pdfTitle(chosen), job);
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(u'\n').toStdString();
    qputenv("HOME", oldHome);
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

} // namespace
} // namespace qv
