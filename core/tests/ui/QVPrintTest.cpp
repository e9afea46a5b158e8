#include "core/ui/QVPrint.h"

#include "core/settings/RegInfo.h"
#include "core/tests/ui/CoreWinTestApp.h"
#include "core/ui/DesktopSetup.h"
#include "core/ui/QVInfo.h"
#include "core/ui/QVMargin.h"
#include "platform/forms/FileDialogs.h"
#include "platform/grid/StringGrid.h"
#include "platform/print/Printer.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/BoxProblems.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/Modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTest>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

using namespace qv;
using qv::corewintest::pumpUntil;

namespace {

const int32_t kTenMm[4] = {10, 10, 10, 10};

// Runs a poppler tool; empty when it is missing or failed.
QByteArray runTool(const QString& tool, const QStringList& args)
{
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty())
        return {};
    QProcess p;
    p.start(exe, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

int pdfPages(const QString& path)
{
    for (const QByteArray& line : runTool(QStringLiteral("pdfinfo"), {path}).split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

class PrintGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        corewintest::ensureApp();
        RegInfo = TRegInfo{};
        RegInfo.GridFontHighNo[0] = 0; // full-height printer font
        Printer().SetOrientation(poPortrait);
        Printer().SetResolution(600);
        Printer().SetOutputFileName(dir.filePath(QStringLiteral("unused.pdf")));
        grid = std::make_unique<TStringGrid>();
        grid->SetColCount(3);
        grid->SetFixedRows(1);
        grid->SetFixedCols(0);
        grid->SetRowCount(104); // one header row and 103 data rows
        grid->SetColWidths(0, 100);
        grid->SetColWidths(1, 300);
        grid->SetColWidths(2, 200);
        grid->SetCell(0, 0, QStringLiteral("コード"));
        grid->SetCell(1, 0, QStringLiteral("銘柄名"));
        grid->SetCell(2, 0, QStringLiteral("現在値"));
        for (int r = 1; r < 104; ++r) {
            grid->SetCell(0, r, QString::number(1300 + r));
            grid->SetCell(1, r, QStringLiteral("銘柄%1").arg(r));
            grid->SetCell(2, r, QString::number(r * 10));
        }
        grid->property("Tag");
        grid->setProperty("Tag", 0);
    }
    void TearDown() override { FreePrintCellColors(); }

    // The default row height that leaves exactly `rows` data rows per page with page numbers on.
    int rowHeightFor(int rows)
    {
        SetPrintMargins(kTenMm, 600);
        const double avail = Printer().PageHeight() - PrintMarginPx[1] - PrintMarginPx[3];
        for (int h = 200; h > 1; --h)
            if (int(std::trunc(avail / (h * PrintScale[1]))) - 3 == rows)
                return h;
        return 0;
    }

    QTemporaryDir dir;
    std::unique_ptr<TStringGrid> grid;
};

TEST_F(PrintGrid, MarginsTurnIntoPrinterPixelsAndScale)
{
    SetPrintMargins(kTenMm, 1000);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(PrintMarginPx[i], 236) << i; // 10 / 25.4 x 600 = 236.2
    EXPECT_DOUBLE_EQ(PrintScale[0], (Printer().PageWidth() - 472) / 1000.0);
    EXPECT_EQ(PrintScale[0], PrintScale[1]);
    // A total width of 0 keeps the last scale.
    const int32_t mm[4] = {0, 5, 25, 100};
    SetPrintMargins(mm, 0);
    EXPECT_EQ(PrintMarginPx[0], 0);
    EXPECT_EQ(PrintMarginPx[1], 118);
    EXPECT_EQ(PrintMarginPx[2], 590);
    EXPECT_EQ(PrintMarginPx[3], 2362);
    EXPECT_DOUBLE_EQ(PrintScale[0], (Printer().PageWidth() - 472) / 1000.0);
}

// Every print reads the stored settings alike: 0 portrait, any other value landscape (older
// files may hold 2); margins in millimetres cut to printer pixels, never leaving less than a pixel.
TEST_F(PrintGrid, StoredOrientationAndMarginsReadAlikeForEveryPrint)
{
    const std::pair<int32_t, TPrinterOrientation> orientations[] = {
        {0, poPortrait}, {1, poLandscape}, {2, poLandscape}, {-1, poLandscape}};
    for (const auto& [stored, read] : orientations)
        EXPECT_EQ(StoredPrintOrientation(stored), read) << stored;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(600);
    const QRect area = printer.pageLayout().paintRectPixels(600);
    const int32_t mm[4] = {0, 5, 25, 100};
    EXPECT_EQ(PrintMarginRect(printer, mm), QRect(0, 118, area.width() - 590, area.height() - 118 - 2362));
    const int32_t huge[4] = {1000, 1000, 1000, 1000};
    EXPECT_EQ(PrintMarginRect(printer, huge).size(), QSize(1, 1));
}

TEST_F(PrintGrid, PagesFollowRowsPerPageAndNeverDropBelowOneRow)
{
    const int h = rowHeightFor(20);
    ASSERT_GT(h, 0);
    grid->SetDefaultRowHeight(h);
    TPrnGridForm form(grid.get(), QStringLiteral("登録銘柄"), 104, 1);
    std::copy(kTenMm, kTenMm + 4, form.Margins);
    form.PageBox()->setChecked(true);
    form.PrepareShow();
    EXPECT_EQ(form.RowsPerPage(), 20);
    EXPECT_EQ(form.PageCount(), 6);
    EXPECT_EQ(form.RowsLabel()->text(), QStringLiteral(" 103"));
    EXPECT_EQ(form.PerPageLabel()->text(), QStringLiteral(" 20"));
    EXPECT_EQ(form.PagesLabel()->text(), QStringLiteral("  6"));
    EXPECT_EQ(form.PageTo()->value(), 6);
    EXPECT_EQ(form.PageTo()->maximum(), 6);
    EXPECT_EQ(form.RowTo()->maximum(), 103);
    // Without page numbers one more row fits.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    testsupport::ClickControl(form.PageBox());
    EXPECT_EQ(form.RowsPerPage(), 21);
    EXPECT_EQ(form.PageCount(), 5);

    // Margins that leave no room for a row still give one row per page.
    const int32_t huge[4] = {10, 100, 10, 100};
    std::copy(huge, huge + 4, form.Margins);
    grid->SetDefaultRowHeight(900);
    form.UpdatePageCount();
    EXPECT_EQ(form.RowsPerPage(), 1);
    EXPECT_EQ(form.PageCount(), 103);
}

TEST_F(PrintGrid, InitialChoiceAndSelectionPickTheRange)
{
    struct Case {
        int initial;
        int selTop, selBottom;
        QRadioButton* (TPrnGridForm::*expected)() const;
    } cases[] = {
        {1, 5, 5, &TPrnGridForm::AllPages}, {2, 5, 5, &TPrnGridForm::PageRange}, {3, 5, 5, &TPrnGridForm::RowRange},
        {0, 5, 5, &TPrnGridForm::AllPages}, {0, 4, 9, &TPrnGridForm::RowRange},  {7, 4, 9, &TPrnGridForm::AllPages},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial * 100 + c.selBottom);
        grid->SetSelection(TGridRect{0, c.selTop, 2, c.selBottom});
        TPrnGridForm form(grid.get(), QStringLiteral("t"), 104, c.initial);
        form.PrepareShow();
        EXPECT_TRUE((form.*c.expected)()->isChecked());
        EXPECT_EQ(form.RowFrom()->isEnabled(), (form.*c.expected)() == form.RowRange());
        EXPECT_EQ(form.PageFrom()->isEnabled(), (form.*c.expected)() == form.PageRange());
        if (c.selBottom > c.selTop) {
            EXPECT_EQ(form.RowFrom()->value(), 4);
            EXPECT_EQ(form.RowTo()->value(), 9);
        }
    }
}

TEST_F(PrintGrid, ListGridPrintsSixPagesWithHeadersPageNumbersAndCharacterColours)
{
    const int h = rowHeightFor(20);
    ASSERT_GT(h, 0);
    grid->SetDefaultRowHeight(h);
    // A grid font that fits its rows, as the list grids have.
    TFont font = grid->Font();
    font.Height = -(h - 6);
    grid->SetFont(font);
    AllocPrintCellColors(3, 104);
    // Base index 2 (green), pair (1, 3): the first character olive.
    PrintCellColors(1, 1)->FontColor = MakeCharColorCode(2, 1, 3);
    PrintCellColors(2, 2)->HatchColor = clSilver;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    Printer().SetOutputFileName(pdf);

    int32_t colorMode = 1;
    int32_t margins[4] = {10, 10, 10, 10};
    bool pageFlag = true;
    testsupport::onModal<TPrnGridForm>([](TPrnGridForm* f) {
        EXPECT_EQ(f->PageCount(), 6);
        f->ColorBox()->setChecked(true);
        testsupport::ClickEventsOnly(f->PrintButton());
    });
    EXPECT_EQ(ShowPrintGridDialog(QStringLiteral("登録銘柄一覧"), grid.get(), 104, 1, colorMode, margins, pageFlag),
              mrOk);
    EXPECT_EQ(colorMode, 1);
    EXPECT_TRUE(pageFlag);
    ASSERT_TRUE(QFile::exists(pdf));
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    EXPECT_EQ(pdfPages(pdf), 6);
    for (int page = 1; page <= 6; ++page) {
        SCOPED_TRACE(page);
        const QString text = QString::fromUtf8(runTool(
            QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                          QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
        EXPECT_TRUE(text.contains(QStringLiteral("登録銘柄一覧")));
        EXPECT_TRUE(text.contains(QStringLiteral("銘柄名")));
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("-\\s*%1\\s*-").arg(page))));
        // Page n holds data rows 20(n-1)+1 ..; the last page rows 101-103.
        EXPECT_TRUE(text.contains(QStringLiteral("銘柄%1").arg(20 * (page - 1) + 1)));
        EXPECT_EQ(text.contains(QStringLiteral("銘柄%1").arg(20 * page + 1)), false);
    }

    // Page 1 as a picture: the coloured cell shows olive then green, left to right.
    const QString png = dir.filePath(QStringLiteral("page"));
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-r"),
             QStringLiteral("100"), QStringLiteral("-aa"), QStringLiteral("no"), QStringLiteral("-png"), pdf, png});
    QImage img(png + QStringLiteral("-1.png"));
    ASSERT_FALSE(img.isNull());
    img = img.convertToFormat(QImage::Format_RGB32);
    int oliveMin = img.width(), oliveMax = -1, greenMin = img.width(), greenMax = -1, silver = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const TColor c = fromRgb32(img.pixel(x, y));
            if (c == clOlive) {
                oliveMin = std::min(oliveMin, x);
                oliveMax = std::max(oliveMax, x);
            } else if (c == clGreen) {
                greenMin = std::min(greenMin, x);
                greenMax = std::max(greenMax, x);
            } else if (c == clSilver) {
                ++silver;
            }
        }
    ASSERT_GE(oliveMax, 0);
    ASSERT_GE(greenMax, 0);
    EXPECT_LT(oliveMax, greenMin);
    EXPECT_GT(silver, 0); // the hatched cell
    if (const char* keep = std::getenv("QV_KEEP_PRINT_PNG"))
        QFile::copy(png + QStringLiteral("-1.png"), QString::fromLocal8Bit(keep));
}

// With no printer, the grid print asks with the print dialog for a PDF file named after the job;
// the printer keeps no file afterwards, so the next print asks again.
TEST_F(PrintGrid, WithoutAPrinterThePrintDialogOffersAPdf)
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "a print queue exists here";
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/.config")).toUtf8());
    Printer().SetOutputFileName(QString());
    TPrnGridForm form(grid.get(), QStringLiteral("一覧表示"), 104, 0);
    std::copy(kTenMm, kTenMm + 4, form.Margins);
    form.PrepareShow();
    QString offered;
    testsupport::onModal<QPrintDialog>([&offered](QPrintDialog* d) {
        for (QLineEdit* e : d->findChildren<QLineEdit*>())
            if (e->isVisible() && e->text().endsWith(QStringLiteral(".pdf")))
                offered = e->text();
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->isDefault() && b->isVisible()) {
                testsupport::ClickControl(b);
                return;
            }
        ADD_FAILURE() << "no accepting button";
    });
    QString error;
    EXPECT_TRUE(form.PrintGridPages(&error)) << error.toStdString();
    EXPECT_EQ(offered, dir.filePath(QStringLiteral("1ﾍﾟｰｼﾞ 一覧表示.pdf")));
    EXPECT_TRUE(QFile::exists(offered));
    EXPECT_FALSE(PrinterHasDevice(Printer().qprinter()));
    // Closed without printing: nothing printed, nothing to report.
    testsupport::onModal<QPrintDialog>([](QPrintDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    error.clear();
    EXPECT_TRUE(form.PrintGridPages(&error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("1ﾍﾟｰｼﾞ 一覧表示 (2).pdf"))));
    qputenv("HOME", oldHome);
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

// The printer set-up prints nothing: with an earlier PDF of the same stock in the folder it asks
// nothing about overwriting it, and the next print asks for a file of its own beside it instead
// of writing over it.
TEST_F(PrintGrid, PrinterSetupNeitherAsksToOverwriteNorLeavesAFileToOverwrite)
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "a print queue exists here";
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/.config")).toUtf8());
    const QString doc = QStringLiteral("Quorvel [7203 トヨタ自動車]");
    const QString earlier = dir.filePath(doc + QStringLiteral(".pdf"));
    {
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the earlier print");
    }
    // The earlier print's job name stays with the printer, which keeps no file.
    Printer().SetOutputFileName(QString());
    Printer().qprinter().setDocName(doc);
    // Any question shown while a print dialog is up is noted and answered with its default.
    QStringList asked;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&asked] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        asked << box->text();
        if (QAbstractButton* yes = box->button(QMessageBox::Yes))
            testsupport::ClickControl(yes);
        else
            box->accept();
    });
    watch.start(20);
    auto accept = [](QPrintDialog* d) {
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->isDefault() && b->isVisible()) {
                testsupport::ClickControl(b);
                return;
            }
        ADD_FAILURE() << "no accepting button";
    };
    testsupport::onModal<QPrintDialog>(accept);
    EXPECT_TRUE(PrinterSetupDialog());
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'|').toStdString();
    EXPECT_FALSE(PrinterHasDevice(Printer().qprinter())) << "the set-up keeps no file";

    // 印刷: the print dialog asks, offering a new file; closing it prints nothing.
    QString offered;
    testsupport::onModal<QPrintDialog>([&offered](QPrintDialog* d) {
        for (QLineEdit* e : d->findChildren<QLineEdit*>())
            if (e->isVisible() && e->text().endsWith(QStringLiteral(".pdf")))
                offered = e->text();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QImage page(200, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    TPrintRegInfo settings{};
    EXPECT_EQ(PrintPicturePage(Printer().qprinter(), doc, page, settings), TPrintResult::Cancelled);
    EXPECT_EQ(offered, dir.filePath(doc + QStringLiteral(" (2).pdf")));
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the earlier print"));
    watch.stop();
    qputenv("HOME", oldHome);
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST_F(PrintGrid, RowRangeIsTakenSmallerBoxFirst)
{
    const int h = rowHeightFor(20);
    grid->SetDefaultRowHeight(h);
    const QString pdf = dir.filePath(QStringLiteral("rows.pdf"));
    Printer().SetOutputFileName(pdf);
    TPrnGridForm form(grid.get(), QStringLiteral("範囲"), 104, 3);
    std::copy(kTenMm, kTenMm + 4, form.Margins);
    form.PrepareShow();
    form.RowFrom()->setValue(5);
    form.RowTo()->setValue(2);
    ASSERT_TRUE(form.PrintGridPages());
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    EXPECT_EQ(pdfPages(pdf), 1);
    const QString text = QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
    for (int r = 1; r <= 7; ++r)
        EXPECT_EQ(text.contains(QStringLiteral("銘柄%1\n").arg(r)) || text.contains(QStringLiteral("銘柄%1 ").arg(r)),
                  r >= 2 && r <= 5)
            << r;
}

TEST_F(PrintGrid, ZeroWidthGridIsRefusedAndCancelKeepsChangedMargins)
{
    for (int c = 0; c < 3; ++c)
        grid->SetColWidths(c, 0);
    int32_t colorMode = 2;
    int32_t margins[4] = {1, 2, 3, 4};
    bool pageFlag = false;
    QTimer::singleShot(50, [] {
        ASSERT_TRUE(CurrentInfoForm);
        EXPECT_EQ(CurrentInfoForm->Label1()->text(), QStringLiteral("印刷できる列がありません"));
        CurrentInfoForm->done(mrCancel);
    });
    EXPECT_EQ(ShowPrintGridDialog(QStringLiteral("t"), grid.get(), 104, 1, colorMode, margins, pageFlag), mrCancel);
    pumpUntil([] { return CurrentInfoForm.isNull(); }, 2000);

    grid->SetColWidths(0, 100);
    // Margins changed through the margin dialog, then Cancel: the margins still come back.
    testsupport::onModal<TPrnGridForm>([](TPrnGridForm* f) {
        EXPECT_FALSE(f->ColorBox()->isVisible());
        testsupport::onModal<TMarginForm>([](TMarginForm* mf) {
            EXPECT_EQ(mf->TopBox()->value(), 2);
            mf->TopBox()->setValue(30);
            testsupport::ClickEventsOnly(mf->findChild<QPushButton*>(QStringLiteral("OKButton")));
        });
        testsupport::ClickEventsOnly(f->MarginButton());
        testsupport::ClickEventsOnly(f->CancelButton());
    });
    EXPECT_EQ(ShowPrintGridDialog(QStringLiteral("t"), grid.get(), 104, 1, colorMode, margins, pageFlag), mrCancel);
    EXPECT_EQ(margins[1], 30);
    EXPECT_EQ(margins[0], 1);
    EXPECT_EQ(colorMode, 2);
}

TEST_F(PrintGrid, ColourCodesDecodePerBytePosition)
{
    const int32_t code = MakeCharColorCode(2, 1, 3, 4, 9);
    EXPECT_TRUE(IsCharColorCode(code));
    EXPECT_FALSE(IsCharColorCode(int32_t(0x0FFFFFFF)));
    EXPECT_FALSE(IsCharColorCode(kNoPrintColor));
    EXPECT_EQ(CharColorOf(code, 1), clOlive);
    EXPECT_EQ(CharColorOf(code, 2), clGreen);
    EXPECT_EQ(CharColorOf(code, 4), clRed);
    EXPECT_EQ(CharColorOf(code, 0), clGreen); // an empty pair never matches
    // The table holds at most 100 x 10000 cells; outside it there is no entry.
    AllocPrintCellColors(150, 20000);
    EXPECT_NE(PrintCellColors(99, 9999), nullptr);
    EXPECT_EQ(PrintCellColors(100, 0), nullptr);
    EXPECT_EQ(PrintCellColors(0, 10000), nullptr);
    EXPECT_EQ(PrintCellColors(99, 9999)->FontColor, kNoPrintColor);
    FreePrintCellColors();
    EXPECT_EQ(PrintCellColors(0, 0), nullptr);
}

} // namespace

// The printer set-up says what it does in its title and its answer, and is a box like the others
// (layout, texts, keys, place), under the light colours and a dark desktop's: a wide one (a long
// job name offers a long file) and a narrow one (a short file in a short home folder).
TEST(PrinterSetupBox, SaysWhatItDoesAndPassesTheBoxChecks)
{
    corewintest::ensureApp();
    // As the programs show the toolkit's dialogs: in Japanese, placed by the programs' rule.
    ASSERT_TRUE(LoadQtJapaneseTexts()) << "Qt's Japanese translation (qtbase_ja) is not installed";
    InstallWindowPlacement();
    testsupport::JapaneseUiFont font;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir shortHome(QDir::tempPath() + QStringLiteral("/qvXXXXXX"));
    ASSERT_TRUE(shortHome.isValid());
    const struct {
        const char* box;
        QString job;
        bool inShortHome;
    } cases[] = {{"wide", QStringLiteral("Quorvel [7203 トヨタ自動車] 日足 2024年1月10日"), false},
                 {"narrow", QString(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        if (c.inShortHome) {
            qputenv("HOME", shortHome.path().toUtf8());
            qputenv("XDG_CONFIG_HOME", (shortHome.path() + QStringLiteral("/.config")).toUtf8());
        }
        Printer().SetOutputFileName(QString());
        Printer().qprinter().setDocName(c.job);
        testsupport::onEachDesktop([&c](bool darkDesktop) {
            QWidget owner;
            owner.resize(800, 600);
            owner.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
            QString title, answer;
            QStringList problems;
            testsupport::onModal<QPrintDialog>([&](QPrintDialog* d) {
                title = d->windowTitle();
                for (QPushButton* b : d->findChildren<QPushButton*>())
                    if (b->isDefault() && b->isVisible())
                        answer = b->text();
                problems = testsupport::BoxProblems(d, &owner);
                if (const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !dir.isEmpty())
                    d->grab().save(
                        QDir(dir).filePath(QStringLiteral("printer-setup-%1%2.png")
                                               .arg(QLatin1String(c.box), QLatin1String(darkDesktop ? "-dark" : ""))));
                QTest::keyClick(d, Qt::Key_Escape);
            });
            EXPECT_FALSE(PrinterSetupDialog(&owner));
            EXPECT_EQ(title, QStringLiteral("プリンタの設定"));
            EXPECT_EQ(answer, QStringLiteral("OK"));
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        });
    }
    qputenv("HOME", oldHome);
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

namespace {

// What a user sees in a print dialog that offers more than the prints do, or speaks English: a
// count to type (the page range, the copies), a range, page-set or order choice, or a word of
// English in a text, a title, a tab or a choice shown.
QStringList unusedOrEnglish(QWidget* box)
{
    static const QRegularExpression english(QStringLiteral("[A-Za-z]*[a-z][A-Za-z]*"));
    static const QStringList unused = {QStringLiteral("印刷範囲"),     QStringLiteral("部数"),
                                       QStringLiteral("逆順"),         QStringLiteral("丁合"),
                                       QStringLiteral("先頭のページ"), QStringLiteral("末尾のページ"),
                                       QStringLiteral("ページセット"), QStringLiteral("現在のページ")};
    QStringList out;
    const auto look = [&](QWidget* w, const QString& text) {
        QString plain = text;
        plain.remove(QRegularExpression(QStringLiteral("&[A-Za-z]"))); // a mnemonic is no word
        for (auto m = english.globalMatch(plain); m.hasNext();)
            if (const QString word = m.next().captured(); word.size() >= 3) {
                out << QStringLiteral("%1 '%2': English '%3'").arg(w->metaObject()->className(), text, word);
                break;
            }
        for (const QString& u : unused)
            if (text.contains(u))
                out << QStringLiteral("%1 '%2' offers %3").arg(w->metaObject()->className(), text, u);
    };
    look(box, box->windowTitle());
    for (QWidget* w : box->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        if (qobject_cast<QSpinBox*>(w))
            out << QStringLiteral("a count to type: %1").arg(w->objectName());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            look(w, b->text());
        else if (auto* l = qobject_cast<QLabel*>(w))
            look(w, l->text());
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            look(w, g->title());
        else if (auto* c = qobject_cast<QComboBox*>(w))
            look(w, c->currentText());
        else if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabVisible(i))
                    look(w, t->tabText(i));
    }
    out.removeDuplicates();
    return out;
}

// In an open print dialog: オプション >> pressed with the mouse where one shows, the dialog looked
// at; then プロパティ pressed and the printer's properties looked at and cancelled; the dialog
// cancelled last. What was seen goes to `seen`, each line after the part it was seen in.
void lookThroughPrintDialog(QPrintDialog* d, QStringList& seen)
{
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->isVisible() &&
            (b->text().contains(QStringLiteral(">>")) || b->text().contains(QStringLiteral("オプション")))) {
            seen << QStringLiteral("the dialog offers %1").arg(b->text());
            testsupport::ClickControl(b);
            auto* pane = d->findChild<QWidget*>(QStringLiteral("QPrintSettingsOutput"));
            EXPECT_TRUE(testsupport::pumpUntil([&] { return pane && pane->isVisible(); }, 5000));
        }
    for (const QString& p : unusedOrEnglish(d))
        seen << QStringLiteral("dialog: ") + p;
    auto* properties = d->findChild<QPushButton*>(QStringLiteral("properties"));
    ASSERT_TRUE(properties && properties->isVisible() && properties->isEnabled());
    const auto cancel = [](QDialog* box) {
        auto* buttons = box->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Cancel));
        testsupport::ClickControl(buttons->button(QDialogButtonBox::Cancel));
    };
    testsupport::onModal<QDialog>(
        [&seen, cancel](QDialog* p) {
            for (const QString& s : unusedOrEnglish(p))
                seen << QStringLiteral("properties: ") + s;
            cancel(p);
        },
        d);
    testsupport::ClickControl(properties);
    EXPECT_TRUE(testsupport::pumpUntil([&] { return QApplication::activeModalWidget() == d; }, 5000));
    cancel(d);
}

} // namespace

// The printer set-up and the print dialog that asks where a print goes offer only what the prints
// honour (they draw every page once, in order): no page range, page set, copies or order, in the
// dialog, behind its options or in the printer's properties, and no English.
TEST(PrinterSetupBox, OffersNoPageRangeCopiesOrOrderAndNoEnglish)
{
    corewintest::ensureApp();
    ASSERT_TRUE(LoadQtJapaneseTexts()) << "Qt's Japanese translation (qtbase_ja) is not installed";
    testsupport::JapaneseUiFont font;
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    // The page preview of the printer's properties shrinks a pixel-sized font by points: the
    // toolkit's own complaint, nothing else is let through.
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& c, const QString& m) {
        if (!m.startsWith(QLatin1String("QFont::setPointSizeF: Point size <= 0")))
            previous(t, c, m);
    });
    // With a print queue, printing goes there and asks nothing: only the set-up opens.
    const bool queue = !QPrinterInfo::availablePrinterNames().isEmpty();
    QPrinter toChoose(QPrinter::HighResolution);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"printer set-up",
         [&] {
             Printer().SetOutputFileName(QString());
             EXPECT_FALSE(PrinterSetupDialog(&owner));
         }},
        {"print dialog asking where the pages go",
         [&] { EXPECT_FALSE(ChoosePrintDevice(toChoose, QStringLiteral("7203 日足"), &owner)); }}};
    for (const auto& [box, open] : cases) {
        SCOPED_TRACE(box);
        if (queue && box != cases[0].first)
            continue;
        QStringList seen;
        bool looked = false;
        testsupport::onModal<QPrintDialog>([&](QPrintDialog* d) {
            lookThroughPrintDialog(d, seen);
            looked = true;
        });
        open();
        EXPECT_TRUE(looked);
        EXPECT_TRUE(seen.isEmpty()) << seen.join(u'\n').toStdString();
    }
    qInstallMessageHandler(previous);
}

// Tab enters the range choices at the chosen one, as the user's own moves among them leave it:
// a round of Tab from the answer reaches no other choice, so no focus frame stands on an unticked one.
TEST_F(PrintGrid, TabReachesTheChosenRangeOnly)
{
    testsupport::JapaneseUiFont font;
    const struct {
        int initialRange;
        bool rowsSelected; // the grid's selection covers rows 3-5
        const char* chosen;
    } cases[] = {
        {2, false, "指定ﾍﾟｰｼﾞ印刷"}, {3, false, "指定行印刷"}, {1, false, "全ﾍﾟｰｼﾞ印刷"}, {0, true, "指定行印刷"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initialRange << (c.rowsSelected ? " with rows selected" : ""));
        grid->SetSelection(c.rowsSelected ? TGridRect{0, 3, 2, 5} : TGridRect{0, 1, 2, 1});
        int32_t colorMode = 1;
        int32_t margins[4] = {10, 10, 10, 10};
        bool pageFlag = false;
        QStringList reached;
        bool walked = false;
        testsupport::onModal<TPrnGridForm>([&](TPrnGridForm* f) {
            EXPECT_TRUE(testsupport::TakeKeyboard(f));
            walked = testsupport::ForEachTabStop(
                [&](QWidget* w) {
                    if (auto* r = qobject_cast<QRadioButton*>(w))
                        reached << r->text() + (r->isChecked() ? QString() : QStringLiteral(" (unticked)"));
                },
                80, f);
            testsupport::ClickEventsOnly(f->CancelButton());
        });
        EXPECT_EQ(
            ShowPrintGridDialog(QStringLiteral("t"), grid.get(), 104, c.initialRange, colorMode, margins, pageFlag),
            mrCancel);
        EXPECT_TRUE(walked);
        EXPECT_EQ(reached.join(u'|').toStdString(), c.chosen);
    }
}
