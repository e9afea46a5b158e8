/*
 * Prints a string grid over as many pages as it needs, and single pictures on one page. For a
 * grid, ShowPrintGridDialog fills the form, PrepareShow works out the page layout, and after OK
 * PrintGridPages splits the chosen range into pages that printPage and printRow draw. Margins in
 * pixels and the scale are shared globals set by SetPrintMargins, so UpdatePageCount has to run
 * before drawing. Cell colours come from a separate global table that callers allocate, fill and
 * free around the print.
 */
#include "core/ui/QVPrint.h"

#include "platform/forms/EnterAnswer.h"
#include "core/settings/RegInfo.h"
#include "core/ui/QVInfo.h"
#include "core/ui/QVMargin.h"
#include "platform/canvas/Canvas.h"
#include "platform/fonts/FontTable.h"
#include "platform/grid/StringGrid.h"
#include "platform/print/Printer.h"
#include "platform/text/Sjis.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

// Written by SetPrintMargins and read while pages are drawn, so a change of printer or margins
// needs a new call before printing.
int32_t PrintMarginPx[4] = {0, 0, 0, 0};
double PrintScale[2] = {1.0, 1.0};

namespace {

// Stored row by row with g_colorCols entries to a row; the two counts must match the vector's
// size.
std::vector<TPrintCellColor> g_colors;
int g_colorCols = 0;
int g_colorRows = 0;

int trunc(double v) { return static_cast<int>(std::trunc(v)); }
// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// Font heights of the list tables' small-font choices 1-3.
double fontFactor(int tableNo)
{
    // A result of 0 means no reduction, not a zero height: callers test for f > 0 before using it.
    // Table -1, a grid without a table, ends here.
    if (tableNo < 0 || tableNo >= kTableCount)
        return 0;
    switch (RegInfo.GridFontHighNo[tableNo]) {
    case 1:
        return 0.9;
    case 2:
        return 0.7;
    case 3:
        return 0.61;
    default:
        return 0;
    }
}

} // namespace

void AllocPrintCellColors(int cols, int rows)
{
    // Sizes outside the limits are cut rather than refused, so later lookups beyond them give
    // nullptr. Old entries are dropped, and the new ones start with no colour set.
    g_colorCols = std::clamp(cols, 0, kPrintColorCols);
    g_colorRows = std::clamp(rows, 0, kPrintColorRows);
    g_colors.assign(size_t(g_colorCols) * size_t(g_colorRows), TPrintCellColor{});
}

void FreePrintCellColors()
{
    if (g_colorCols < 1 || g_colorRows < 1)
        return;
    g_colors.clear();
    // clear() alone keeps the vector's memory, which can be a million entries at the largest size.
    g_colors.shrink_to_fit();
    g_colorCols = g_colorRows = 0;
}

TPrintCellColor* PrintCellColors(int col, int row)
{
    if (col < 0 || row < 0 || col >= g_colorCols || row >= g_colorRows)
        return nullptr;
    // With 5 columns, column 2 of row 3 is entry 3 * 5 + 2 = 17. The pointer is good until the
    // table is next allocated or freed.
    return &g_colors[size_t(row) * size_t(g_colorCols) + size_t(col)];
}

// Codes are negative as int32_t, hence the unsigned comparison. kNoPrintColor is 0x7FFFFFFF and so
// does not count as a code.
bool IsCharColorCode(int32_t fontColor) { return uint32_t(fontColor) >= 0xF0000000u; }

TColor CharColorOf(int32_t code, int bytePosition)
{
    const uint32_t c = uint32_t(code);
    // Tries the three pairs from the highest bits down, and the first match wins. Position 0 marks
    // an unused pair. The code 0xF0390000 gives palette colour 9 at byte 3 and the base colour 0
    // elsewhere.
    for (int shift : {20, 12, 4}) {
        const int pos = int((c >> shift) & 0xF);
        if (pos != 0 && pos == bytePosition)
            return Palette16[(c >> (shift - 4)) & 0xF];
    }
    return Palette16[(c >> 24) & 0xF];
}

int32_t MakeCharColorCode(int baseIndex, int pos1, int color1, int pos2, int color2, int pos3, int color3)
{
    // The masks keep a value from spilling into its neighbour's bits. Positions therefore reach 15
    // at most; 16 would become 0, an unused pair.
    const uint32_t c = 0xF0000000u | (uint32_t(baseIndex & 0xF) << 24) | (uint32_t(pos1 & 0xF) << 20) |
                       (uint32_t(color1 & 0xF) << 16) | (uint32_t(pos2 & 0xF) << 12) | (uint32_t(color2 & 0xF) << 8) |
                       (uint32_t(pos3 & 0xF) << 4) | uint32_t(color3 & 0xF);
    return int32_t(c);
}

TPrinterOrientation StoredPrintOrientation(int32_t orientation) { return orientation != 0 ? poLandscape : poPortrait; }

// An inch is 25.4 mm: 10 mm at 600 dpi is 236.2, cut to 236.
int PrintMarginPixels(int32_t millimetres, int dpi) { return trunc(millimetres / 25.4 * dpi); }

QRect PrintMarginRect(const QPrinter& printer, const int32_t margins[4])
{
    const int dpi = printer.resolution();
    const QRect page = printer.pageLayout().paintRectPixels(dpi);
    const int left = PrintMarginPixels(margins[0], dpi), top = PrintMarginPixels(margins[1], dpi);
    const int right = PrintMarginPixels(margins[2], dpi), bottom = PrintMarginPixels(margins[3], dpi);
    // Only the size of the paintable area is used, since left and top count from its corner. The
    // lower limit of 1 keeps the rectangle from vanishing when the margins use up the page.
    return QRect(left, top, std::max(1, page.width() - left - right), std::max(1, page.height() - top - bottom));
}

TPrintResult PrintPicturePage(QPrinter& printer, const QString& docName, const QImage& picture,
                              const TPrintRegInfo& settings, QWidget* dialogParent)
{
    if (printer.printerState() == QPrinter::Active)
        return TPrintResult::Failed; // another job runs on it
    // Set before the margins are worked out, because turning the page swaps the width and height
    // that PrintMarginRect reads.
    printer.setPageOrientation(StoredPrintOrientation(settings.Orientation) == poLandscape ? QPageLayout::Landscape
                                                                                           : QPageLayout::Portrait);
    // Nowhere to print: the print dialog for this job, with a PDF file named after it.
    bool viaDialog = false;
    // A refusal while the printer has a device counts as a failure; without a device it means the
    // user closed the dialog.
    if (!ChoosePrintDevice(printer, docName, dialogParent, &viaDialog))
        return PrinterHasDevice(printer) ? TPrintResult::Failed : TPrintResult::Cancelled;
    printer.setDocName(docName);
    const int32_t margins[4] = {settings.MarginLeft, settings.MarginTop, settings.MarginRight, settings.MarginBottom};
    // Worked out after the device is chosen, as its resolution and paintable area decide the
    // pixels.
    const QRect target = PrintMarginRect(printer, margins);
    // Compared by address: a printer owned by the caller must not lead to the program's shared one
    // being renewed.
    const bool programPrinter = &printer == &Printer().qprinter();
    QPainter painter;
    if (!painter.begin(&printer)) {
        // The toolkit keeps a printer that failed to start busy: the program's one is replaced.
        if (programPrinter)
            Printer().Renew();
        return TPrintResult::Failed;
    }
    // The picture is stretched to the target in both directions, without keeping its proportions.
    painter.drawImage(target, picture);
    // Ending the painter finishes the job, so the output file name may be cleared only after this.
    const bool ok = painter.end();
    // A file chosen for this job only: the next print asks again.
    if (viaDialog)
        printer.setOutputFileName(QString());
    return ok ? TPrintResult::Printed : TPrintResult::Failed;
}

void SetPrintMargins(const int32_t margins[4], int totalWidth)
{
    TPrinter& p = Printer();
    PrintMarginPx[0] = PrintMarginPixels(margins[0], p.PixelsPerInchX());
    PrintMarginPx[1] = PrintMarginPixels(margins[1], p.PixelsPerInchY());
    PrintMarginPx[2] = PrintMarginPixels(margins[2], p.PixelsPerInchX());
    PrintMarginPx[3] = PrintMarginPixels(margins[3], p.PixelsPerInchY());
    // A width of 0 would divide by zero, so the former scale stays. Otherwise a page 4800 pixels
    // wide with side margins of 236 and a total width of 1000 gives 4328 / 1000 = 4.328, used for
    // both directions so that cells keep their shape.
    if (totalWidth != 0) {
        const double s = double(p.PageWidth() - PrintMarginPx[0] - PrintMarginPx[2]) / totalWidth;
        PrintScale[0] = PrintScale[1] = s;
    }
}

TPrnGridForm::TPrnGridForm(TStringGrid* grid, const QString& title, int totalRows, int initialRange, QWidget* parent)
    : BorderlessDialog(parent, true), grid_(grid), title_(title), totalRows_(totalRows), initialRange_(initialRange)
{
    setObjectName(QStringLiteral("PrnGridForm"));
    setWindowTitle(QStringLiteral("印刷"));
    setFont(MakeFont(QStringLiteral("ＭＳ Ｐゴシック"), -12));
    SetTitle(QStringLiteral("印刷設定"));
    if (grid_) {
        // The table number travels as a dynamic property of the grid; without it TableNo stays -1
        // and the font is not reduced.
        const QVariant tag = grid_->property("Tag");
        if (tag.isValid())
            TableNo = tag.toInt();
    }

    auto* v = new QVBoxLayout(ContentArea());
    v->setContentsMargins(10, 8, 10, 8);
    auto* group = new QGroupBox(QStringLiteral("印刷指定"), ContentArea());
    auto* g = new QGridLayout(group);
    // Adds one line of caption, value and unit, and returns the value label for UpdatePageCount to
    // fill.
    auto counter = [&](int row, const QString& name, const QString& unit) {
        g->addWidget(new QLabel(name, group), row, 0, 1, 2);
        auto* value = new QLabel(group);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        g->addWidget(value, row, 2);
        g->addWidget(new QLabel(unit, group), row, 3);
        return value;
    };
    rowsLabel_ = counter(0, QStringLiteral("全行数"), QStringLiteral("行"));
    perPageLabel_ = counter(1, QStringLiteral("1ﾍﾟｰｼﾞあたりの行数"), QStringLiteral("行"));
    pagesLabel_ = counter(2, QStringLiteral("全ﾍﾟｰｼﾞ"), QStringLiteral("ﾍﾟｰｼﾞ"));
    const QString names[3] = {QStringLiteral("全ﾍﾟｰｼﾞ印刷"), QStringLiteral("指定ﾍﾟｰｼﾞ印刷"),
                              QStringLiteral("指定行印刷")};
    for (int i = 0; i < 3; ++i) {
        radio_[i] = new QRadioButton(names[i], group);
    }
    for (int i = 0; i < 4; ++i) {
        auto* s = new QSpinBox(group);
        // Boxes 0 and 1 hold the page range, 2 and 3 the row range. The upper limit here is
        // provisional: UpdatePageCount sets it to the real page or row count.
        s->setRange(1, 1000);
        s->setValue(1);
        s->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        if (auto* le = s->findChild<QLineEdit*>())
            le->setMaxLength(5);
        box_[i] = s;
    }
    auto rangeRow = [&](int row, QSpinBox* a, QSpinBox* b, const QString& unit) {
        auto* h = new QHBoxLayout;
        h->addSpacing(20);
        h->addWidget(a);
        h->addWidget(new QLabel(QStringLiteral("～"), group));
        h->addWidget(b);
        h->addWidget(new QLabel(unit, group));
        h->addStretch(1);
        g->addLayout(h, row, 0, 1, 4);
    };
    g->addWidget(radio_[0], 3, 0, 1, 4);
    g->addWidget(radio_[1], 4, 0, 1, 4);
    rangeRow(5, box_[0], box_[1], QStringLiteral("ﾍﾟｰｼﾞまで"));
    g->addWidget(radio_[2], 6, 0, 1, 4);
    rangeRow(7, box_[2], box_[3], QStringLiteral("行まで"));
    v->addWidget(group);

    auto* checks = new QHBoxLayout;
    colorBox_ = new QCheckBox(QStringLiteral("ｶﾗｰ印刷"), ContentArea());
    pageBox_ = new QCheckBox(QStringLiteral("ﾍﾟｰｼﾞ印刷"), ContentArea());
    checks->addWidget(colorBox_);
    checks->addWidget(pageBox_);
    v->addLayout(checks);
    v->addWidget(new QLabel(QStringLiteral("現在選択されているﾌﾟﾘﾝﾀ"), ContentArea()));
    printerLabel_ = new QLabel(ContentArea());
    v->addWidget(printerLabel_);
    auto* buttons = new QHBoxLayout;
    printButton_ = new QPushButton(QStringLiteral("印刷"), ContentArea());
    cancelButton_ = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), ContentArea());
    marginButton_ = new QPushButton(QStringLiteral("ﾏｰｼﾞﾝ設定"), ContentArea());
    buttons->addWidget(printButton_);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(marginButton_);
    v->addLayout(buttons);
    AddModalButton(printButton_, mrOk);
    AddModalButton(cancelButton_, mrCancel);
    NameAnswer(this, printButton_);

    // Ticked before the signals are connected, so the handler does not run yet; the enableBoxes
    // call at the end sets the first state.
    radio_[0]->setChecked(true);
    for (QRadioButton* r : radio_)
        connect(r, &QRadioButton::toggled, this, [this] { enableBoxes(); });
    // clicked is not sent for setChecked, so code that ticks this box must recompute the pages
    // itself, as PrepareShow does.
    connect(pageBox_, &QCheckBox::clicked, this, [this] { UpdatePageCount(); });
    connect(marginButton_, &QPushButton::clicked, this, [this] {
        TMarginForm f(this);
        // The margin form works on its own copy, so Cancel there changes nothing. After OK the
        // pages are recounted, because side margins change the scale and with it the height of a
        // row.
        std::copy(std::begin(Margins), std::end(Margins), f.Margins);
        if (f.ShowModal() == mrOk) {
            std::copy(std::begin(f.Margins), std::end(f.Margins), Margins);
            UpdatePageCount();
        }
    });
    enableBoxes();
}

void TPrnGridForm::enableBoxes()
{
    box_[0]->setEnabled(radio_[1]->isChecked());
    box_[1]->setEnabled(radio_[1]->isChecked());
    box_[2]->setEnabled(radio_[2]->isChecked());
    box_[3]->setEnabled(radio_[2]->isChecked());
}

int TPrnGridForm::TotalWidth() const
{
    int w = 0;
    if (grid_)
        for (int c = 0; c < grid_->ColCount(); ++c)
            w += std::max(0, grid_->ColWidths(c));
    return w;
}

// totalRows_ counts the header rows too, so they are taken off here.
int TPrnGridForm::DataRows() const { return std::max(0, totalRows_ - (grid_ ? grid_->FixedRows() : 0)); }

void TPrnGridForm::UpdatePageCount()
{
    TPrinter& p = Printer();
    printerLabel_->setText(p.PrinterName());
    const int total = TotalWidth();
    // Must come before the row count below, which reads the PrintScale and PrintMarginPx set here.
    SetPrintMargins(Margins, total);
    const double rowH = grid_ ? grid_->DefaultRowHeight() * PrintScale[1] : 0;
    int rows = 1;
    if (total > 0 && rowH > 0) {
        // Besides the header rows, one line goes to the title and one more to the page number if
        // wanted. With page height 6600, margins of 236, row height 20 and scale 4.328, 6128 /
        // 86.56 gives 70 lines; less the title and one header row, 68 rows remain, or 67 with page
        // numbers.
        rows = trunc((p.PageHeight() - PrintMarginPx[1] - PrintMarginPx[3]) / rowH) - 1 - grid_->FixedRows();
        if (pageBox_->isChecked())
            --rows;
    }
    // Margins or a tall header can leave no room: still one row per page, never a division by 0.
    rowsPerPage_ = std::max(1, rows);
    const int data = DataRows();
    // Rounds up so that a part-filled last page counts: 135 rows at 67 a page make 3 pages. No
    // rows make 0 pages.
    pageCount_ = data / rowsPerPage_ + (data % rowsPerPage_ ? 1 : 0);
    rowsLabel_->setText(QString::asprintf("%4d", data));
    perPageLabel_->setText(QString::asprintf("%3d", rowsPerPage_));
    pagesLabel_->setText(QString::asprintf("%3d", pageCount_));
    // Lowering a maximum also cuts the value in the box. The boxes start at 1, so the maximum
    // stays at least 1 even when there is nothing to print.
    box_[0]->setMaximum(std::max(1, pageCount_));
    box_[1]->setMaximum(std::max(1, pageCount_));
    box_[2]->setMaximum(std::max(1, data));
    box_[3]->setMaximum(std::max(1, data));
}

void TPrnGridForm::PrepareShow()
{
    // Runs first because it sets the boxes' maximums; values set before it could be cut to old
    // limits.
    UpdatePageCount();
    box_[0]->setValue(1);
    box_[1]->setValue(std::max(1, pageCount_));
    if (grid_) {
        const TGridRect sel = grid_->Selection();
        // A selection within a single row is not taken as a range. Grid rows become data rows
        // counted from 1: with 2 header rows, grid row 5 is data row 4.
        if (sel.Bottom > sel.Top) {
            radio_[2]->setChecked(true);
            box_[2]->setValue(sel.Top - grid_->FixedRows() + 1);
            box_[3]->setValue(sel.Bottom - grid_->FixedRows() + 1);
        }
    }
    // 0 keeps the choice made so far, which is the selected rows or else the ticked default. 2 and
    // 3 force the page or row range, and other values all pages; the row boxes keep the
    // selection's values even then.
    switch (initialRange_) {
    case 0:
        break;
    case 2:
        radio_[1]->setChecked(true);
        break;
    case 3:
        radio_[2]->setChecked(true);
        break;
    default:
        radio_[0]->setChecked(true);
        break;
    }
    enableBoxes();
    // Tab enters the choices at the chosen one (the toolkit keeps it so once the user has moved
    // among them); before that every choice was a stop, the first one unticked.
    for (QRadioButton* r : radio_)
        r->setFocusPolicy(r->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TPrnGridForm::PrintGridPages(QString* errorText)
{
    if (!grid_ || TotalWidth() <= 0)
        return false;
    TPrinter& p = Printer();
    const int fixed = grid_->FixedRows();
    struct Page {
        // first and last are grid rows, header rows included in the count, and both are printed.
        int no, first, last;
    };
    std::vector<Page> pages;
    if (radio_[2]->isChecked()) {
        // The two ends may be entered in either order.
        const int a = std::min(box_[2]->value(), box_[3]->value());
        const int b = std::max(box_[2]->value(), box_[3]->value());
        // Data row 1 is the grid row just after the headers. With 1 header row and 67 rows a page,
        // data rows 5 to 80 give pages of grid rows 5-71 and 72-80, numbered from 1.
        const int first = a + fixed - 1;
        const int last = std::min(b + fixed - 1, totalRows_ - 1);
        for (int n = 1, r = first; r <= last; ++n, r += rowsPerPage_)
            pages.push_back({n, r, std::min(r + rowsPerPage_ - 1, last)});
    } else {
        int from = 1, to = pageCount_;
        if (radio_[1]->isChecked()) {
            from = std::min(box_[0]->value(), box_[1]->value());
            // Limiting the end to pageCount_ leaves the list empty when there are no data rows,
            // since the boxes cannot go below 1.
            to = std::min(std::max(box_[0]->value(), box_[1]->value()), pageCount_);
        }
        for (int n = from; n <= to; ++n) {
            // Pages keep their number within the whole list: at 67 rows a page and 1 header row,
            // page 2 covers grid rows 68 to 134. The last page is cut at the grid's end.
            const int first = (n - 1) * rowsPerPage_ + fixed;
            pages.push_back({n, first, std::min(first + rowsPerPage_ - 1, totalRows_ - 1)});
        }
    }
    // An empty range is not an error, and no job is started for it.
    if (pages.empty())
        return true;
    // One job for the whole range: a PDF output file holds every page, and a queue gets one job.
    p.Title = QString::number(pages.front().no) + QStringLiteral("ﾍﾟｰｼﾞ ") + title_;
    // Nowhere to print: the print dialog asks first; closing it prints nothing.
    bool viaDialog = false;
    if (!ChoosePrintDevice(p.qprinter(), p.Title, parentWidget(), &viaDialog))
        return !PrinterHasDevice(p.qprinter());
    const bool begun = p.BeginDoc();
    if (!begun) {
        if (errorText)
            *errorText = p.ErrorText();
        // The file name chosen for this job is dropped on failure too, or the next print would
        // reuse it without asking.
        if (viaDialog)
            p.SetOutputFileName(QString());
        return false;
    }
    // The first page needs no NewPage, as BeginDoc has already opened the job; a call there would
    // leave a blank sheet.
    bool first = true;
    for (const Page& pg : pages) {
        printPage(pg.no, pg.first, pg.last, first);
        first = false;
    }
    const bool ended = p.EndDoc();
    // A file chosen for this job only: the next print asks again.
    if (viaDialog)
        p.SetOutputFileName(QString());
    if (!ended) {
        if (errorText)
            *errorText = p.ErrorText();
        return false;
    }
    return true;
}

void TPrnGridForm::printPage(int pageNo, int firstRow, int lastRow, bool first)
{
    TPrinter& p = Printer();
    if (!first)
        p.NewPage();
    TCanvas& c = p.Canvas();
    const double scale = PrintScale[1];
    const int rh = grid_->DefaultRowHeight();
    c.Pen.Color = clBlack;
    c.Pen.Style = psSolid;
    // No background is painted behind the text, so hatched cells show through.
    c.Brush.Style = bsClear;
    const TFont& gf = grid_->Font();
    c.Font.Name = gf.Name;
    c.Font.Color = gf.Color;
    c.Font.Style = gf.Style;
    const double f = fontFactor(TableNo);
    // Two scaled grid pixels are left free, matching the gap printRow puts above the text. With
    // row height 20 and scale 4.328 the height is 77, or 69 with the 0.9 factor.
    c.Font.Height = f > 0 ? trunc(rh * f * scale - scale * 2) : trunc(rh * scale - scale * 2);
    c.TextOut(PrintMarginPx[0], PrintMarginPx[1], title_);
    // Cut to whole pixels just like the cell height in printRow, so the borders of neighbouring
    // rows meet. Cutting down also keeps the rows within the space UpdatePageCount reckoned with.
    const int step = trunc(rh * scale);
    int y = PrintMarginPx[1] + step;
    for (int r = 0; r < grid_->FixedRows(); ++r, y += step)
        printRow(r, y);
    for (int r = firstRow; r <= lastRow; ++r, y += step)
        printRow(r, y);
    if (pageBox_->isChecked()) {
        const QString t = QStringLiteral("- ") + QString::number(pageNo) + QStringLiteral(" -");
        const TColor keep = c.Font.Color;
        c.Font.Color = clBlack;
        const int x = p.PageWidth() / 2 - trunc(rh * scale - sjisLength(t) * scale);
        // The number goes in the line UpdatePageCount set aside above the bottom margin: with page
        // height 6600, margin 236, row height 20 and scale 4.328, y is 6600 - 236 - 86 + 8 = 6286.
        const int py = p.PageHeight() - PrintMarginPx[3] - trunc(rh * scale) + trunc(scale * 2);
        c.TextOut(x, py, t);
        c.Font.Color = keep;
    }
}

void TPrnGridForm::printRow(int row, int y)
{
    TCanvas& c = Printer().Canvas();
    const double scale = PrintScale[0];
    const int rh = grid_->DefaultRowHeight();
    const TFont& gf = grid_->Font();
    const double f = fontFactor(TableNo);
    // Widths of the grid's own font, for the right-alignment estimate.
    TCanvas measure(1, 1);
    measure.Font = gf;
    const int w9 = measure.TextWidth(QStringLiteral("9"));
    int x = PrintMarginPx[0];
    for (int col = 0; col < grid_->ColCount(); ++col) {
        const int cw = grid_->ColWidths(col);
        // Hidden columns do not move x, so the next visible column closes up to the one before.
        if (cw <= 0)
            continue;
        const TRect rect = Rect(x, y, trunc(cw * scale + x), trunc(rh * scale + y));
        const QString text = grid_->Cell(col, row);
        int32_t fontColor = kNoPrintColor;
        if (colorBox_->isChecked()) {
            // The table is indexed by grid row, so header rows can have colours too. Cells outside
            // the table keep the grid's font colour.
            if (const TPrintCellColor* e = PrintCellColors(col, row)) {
                fontColor = e->FontColor;
                if (e->HatchColor != kNoPrintColor) {
                    c.Brush.Color = e->HatchColor;
                    c.Brush.Style = bsDiagCross;
                    // The hatch is filled before the text is drawn so that the text stays on top.
                    c.FillRect(rect);
                    c.Brush.Style = bsClear;
                }
            }
        }
        c.Brush.Style = bsClear;
        if (IsCharColorCode(fontColor)) {
            // The pen position carries the text along: it is set once here, and each character
            // then starts where the pen stands.
            c.MoveTo(x + trunc(scale * 2), y + trunc(scale * 2));
            int pos = 1;
            for (int i = 0; i < text.size();) {
                // A surrogate pair is drawn as one character, since half of it cannot be shown
                // alone.
                const int n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
                const QString ch = text.mid(i, n);
                c.Font.Color = CharColorOf(fontColor, pos);
                c.TextOut(c.PenPos.x(), c.PenPos.y(), ch);
                // Positions count Shift-JIS bytes, not characters: in \"A上B\" the characters start
                // at 1, 2 and 4. A colour pair must name a character's first byte to take effect.
                pos += sjisLength(ch);
                i += n;
            }
        } else {
            c.Font.Color = fontColor == kNoPrintColor ? gf.Color : fontColor;
            // Reckoned in unscaled grid pixels and scaled once in the TextRect call. Header rows
            // keep 0 and so start at the left.
            int offset = 0;
            if (row >= grid_->FixedRows()) {
                const int len = sjisLength(text);
                // Takes every byte to be as wide as a 9, plus 8 pixels of padding: 5 digits of
                // width 6 give 38. The 0.7 factor makes it 4 * 5 + 6 = 26.
                int est = len * w9 + 8;
                int colW = cw;
                if (f > 0) {
                    est = roundEven(w9 * f) * len + roundEven(f * 8);
                    colW = roundEven(cw * f);
                }
                const bool leftAligned = LeftAlignedColumn && LeftAlignedColumn(TableNo, col);
                // Column 0 is right-aligned: an estimate of 38 in a column of 80 moves the text by
                // 42. Other columns move only when the text seems too wide, and then to the left,
                // so that its end rather than its start stays in view; columns reported as
                // left-aligned are exempt. Without a callback no column is exempt.
                if (col == 0 || (est > colW && !leftAligned))
                    offset = colW - est;
            }
            c.TextRect(rect, x + trunc((offset + 2) * scale), y + trunc(scale * 2), text);
        }
        c.Pen.Color = clBlack;
        c.Brush.Style = bsClear;
        // The border comes last, over hatch and text, and the clear brush keeps it from filling
        // the cell.
        c.Rectangle(rect);
        // The same cut as for the right edge of rect, so neighbouring cells share their border
        // line.
        x += trunc(cw * scale);
    }
}

int ShowPrintGridDialog(const QString& title, TStringGrid* grid, int totalRows, int initialRange, int32_t& colorMode,
                        int32_t margins[4], bool& pageFlag)
{
    TPrnGridForm form(grid, title, totalRows, initialRange);
    if (form.TotalWidth() <= 0) {
        ShowInfoMessage(QStringLiteral("印刷"), QStringLiteral("印刷できる列がありません"), QString(), QString(), 2,
                        true, 0);
        return mrCancel;
    }
    // Margins and check boxes must be set before PrepareShow, because the page count depends on
    // both the margins and the page number line.
    std::copy(margins, margins + 4, form.Margins);
    form.ColorBox()->setChecked(colorMode == 1);
    form.ColorBox()->setVisible(colorMode == 0 || colorMode == 1);
    form.PageBox()->setChecked(pageFlag);
    form.PrepareShow();
    const int result = form.ShowModal();
    std::copy(form.Margins, form.Margins + 4, margins);
    if (result == mrOk) {
        QString error;
        // Printing starts after the dialog has closed but reads its controls, so the form must
        // still exist here.
        if (!form.PrintGridPages(&error))
            ShowInfoMessage(QStringLiteral("印刷"), QStringLiteral("印刷できませんでした"), error, QString(), 3, true,
                            0);
        // The colour and page number choices go back to the caller after OK, even if printing
        // failed; Cancel leaves them as they were.
        if (colorMode == 0 || colorMode == 1)
            colorMode = form.ColorBox()->isChecked() ? 1 : 0;
        pageFlag = form.PageBox()->isChecked();
    }
    return result;
}

} // namespace qv
