/*
 * Prints through TPrinter into PDF files in a temporary directory and checks the job's state and
 * what it leaves on disk. One job goes from BeginDoc through drawing and NewPage to EndDoc and
 * must give a two-page file. The other is cut off by Abort and must leave none.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/print/Printer.h"
#include "platform/tests/ui/CanvasTestApp.h"

using namespace qv;

TEST(PrintTest, TwoPagesGoToAPdfFile)
{
    canvastest::ensureApp();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grid.pdf"));
    TPrinter printer;
    printer.SetOutputFileName(path);
    printer.SetOrientation(poLandscape);
    printer.Title = QStringLiteral("1ﾍﾟｰｼﾞ 一覧表");
    EXPECT_EQ(printer.PixelsPerInchX(), 600);
    EXPECT_GT(printer.PageWidth(), printer.PageHeight());
    ASSERT_TRUE(printer.BeginDoc()) << printer.ErrorText().toStdString();
    EXPECT_TRUE(printer.Printing());
    TCanvas& c = printer.Canvas();
    for (int page = 1; page <= 2; ++page) {
        // BeginDoc has already opened page 1, so the two passes call NewPage once and PageNumber
        // ends at 2.
        if (page > 1)
            printer.NewPage();
        c.Font.Name = QStringLiteral("ＭＳ ゴシック");
        c.Font.Height = 80;
        // The fill further down sets a hatched brush, so page 2 clears it again before its text.
        c.Brush.Style = bsClear;
        c.TextOut(100, 100, QStringLiteral("ページ %1").arg(page));
        // Per-character printing advances the pen position.
        const int x0 = c.PenPos.x();
        c.TextOut(c.PenPos.x(), c.PenPos.y(), QStringLiteral("株"));
        EXPECT_GT(c.PenPos.x(), x0);
        c.Brush.Style = bsDiagCross;
        c.Brush.Color = clRed;
        c.FillRect(Rect(100, 300, 1100, 400));
        c.Rectangle(100, 300, 1100, 400);
    }
    EXPECT_EQ(printer.PageNumber(), 2);
    ASSERT_TRUE(printer.EndDoc());
    EXPECT_FALSE(printer.Printing());
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_GT(QFile(path).size(), 1000);
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    // Where pdfinfo is not installed the page count goes unchecked and the test can still pass.
    if (!pdfinfo.isEmpty()) {
        QProcess p;
        p.start(pdfinfo, {path});
        ASSERT_TRUE(p.waitForFinished(20000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // The \b keeps a count such as 20 from matching as 2.
        EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b")))) << out.toStdString();
    }
}

TEST(PrintTest, AbortedJobLeavesNoFile)
{
    canvastest::ensureApp();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("abort.pdf"));
    TPrinter printer;
    printer.SetOutputFileName(path);
    ASSERT_TRUE(printer.BeginDoc());
    printer.Canvas().TextOut(10, 10, QStringLiteral("x"));
    printer.Abort();
    EXPECT_TRUE(printer.Aborted());
    EXPECT_FALSE(printer.Printing());
    EXPECT_FALSE(QFile::exists(path));
    // Drawing between jobs goes nowhere and does not crash.
    printer.Canvas().Rectangle(0, 0, 10, 10);
    // Abort has already ended the job, so EndDoc has none to finish and returns false.
    EXPECT_FALSE(printer.EndDoc());
}
