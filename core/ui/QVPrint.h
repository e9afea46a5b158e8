#pragma once
// Printing a string grid page by page on the program's printer: scaled so that the columns fill
// the printable width, a title line, the header rows on every page, optional page numbers and
// optional per-cell colours (also per character). With the printer's output file set, the pages
// go to a PDF file.

#include "platform/canvas/Color.h"
#include "platform/forms/BorderlessDialog.h"
#include "platform/print/Printer.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

class QCheckBox;
class QImage;
class QLabel;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace qv {

class TStringGrid;
struct TPrintRegInfo;

// How every print reads the stored print settings: orientation 0 is portrait and any other value
// landscape (the set-up stores 1); margins are whole millimetres (left, top, right, bottom).
TPrinterOrientation StoredPrintOrientation(int32_t orientation);
// Millimetres to device pixels at `dpi`, cut toward zero.
int PrintMarginPixels(int32_t millimetres, int dpi);
// The printable area of `printer` less the margins, in its device pixels (at least 1 x 1).
QRect PrintMarginRect(const QPrinter& printer, const int32_t margins[4]);
enum class TPrintResult { Printed, Cancelled, Failed };
// One picture stretched over the page inside the settings' margins, in their orientation, as a
// job named `docName`. With nowhere to print the print dialog asks first (a PDF file named after
// the job); closing it cancels the job.
TPrintResult PrintPicturePage(QPrinter& printer, const QString& docName, const QImage& picture,
                              const TPrintRegInfo& settings, QWidget* dialogParent = nullptr);

inline constexpr int32_t kNoPrintColor = 2147483647;
inline constexpr int kPrintColorCols = 100;
inline constexpr int kPrintColorRows = 10000;

struct TPrintCellColor {
    int32_t FontColor = kNoPrintColor;
    int32_t HatchColor = kNoPrintColor;
};

// The cell colour table filled by the caller between Alloc and Free (at most 100 x 10000).
void AllocPrintCellColors(int cols, int rows);
void FreePrintCellColors();
// The entry of a cell; nullptr outside the allocated table.
TPrintCellColor* PrintCellColors(int col, int row);

// A font colour whose top four bits are set is a code: bits 24-27 the text's palette index and
// three (1-based byte position, palette index) pairs in bits 20-23/16-19, 12-15/8-11, 4-7/0-3.
bool IsCharColorCode(int32_t fontColor);
TColor CharColorOf(int32_t code, int bytePosition);
// Builds such a code (for callers that fill the table).
int32_t MakeCharColorCode(int baseIndex, int pos1, int color1, int pos2 = 0, int color2 = 0, int pos3 = 0,
                          int color3 = 0);

// Margins in printer pixels (left, top, right, bottom) and the scale of the last conversion.
extern int32_t PrintMarginPx[4];
extern double PrintScale[2];
// Millimetres (left, top, right, bottom) to printer pixels; a total width other than 0 also sets
// the scale that makes it fill the printable width.
void SetPrintMargins(const int32_t margins[4], int totalWidth);

class TPrnGridForm : public BorderlessDialog {
    Q_OBJECT
public:
    TPrnGridForm(TStringGrid* grid, const QString& title, int totalRows, int initialRange, QWidget* parent = nullptr);

    int32_t Margins[4] = {0, 0, 0, 0}; // millimetres: left, top, right, bottom
    // The list table the grid belongs to (0-6, -1 none): its font-height choice and left-aligned columns.
    int TableNo = -1;
    // Whether a column of that table prints left-aligned (the list table's definitions).
    std::function<bool(int tableNo, int col)> LeftAlignedColumn;

    // Recomputes rows per page and pages from the printer, the margins and the grid.
    void UpdatePageCount();
    int RowsPerPage() const { return rowsPerPage_; }
    int PageCount() const { return pageCount_; }
    int DataRows() const;
    int TotalWidth() const;

    // Prints the chosen range as one job. False (with the printer's error) when it failed.
    bool PrintGridPages(QString* errorText = nullptr);

    QRadioButton* AllPages() const { return radio_[0]; }
    QRadioButton* PageRange() const { return radio_[1]; }
    QRadioButton* RowRange() const { return radio_[2]; }
    QSpinBox* PageFrom() const { return box_[0]; }
    QSpinBox* PageTo() const { return box_[1]; }
    QSpinBox* RowFrom() const { return box_[2]; }
    QSpinBox* RowTo() const { return box_[3]; }
    QCheckBox* ColorBox() const { return colorBox_; }
    QCheckBox* PageBox() const { return pageBox_; }
    QPushButton* PrintButton() const { return printButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QPushButton* MarginButton() const { return marginButton_; }
    QLabel* RowsLabel() const { return rowsLabel_; }
    QLabel* PerPageLabel() const { return perPageLabel_; }
    QLabel* PagesLabel() const { return pagesLabel_; }

    // What the dialog shows when it opens: pages, the grid's selection, the initial choice.
    void PrepareShow();

private:
    void printPage(int pageNo, int firstRow, int lastRow, bool first);
    void printRow(int row, int y);
    void enableBoxes();

    TStringGrid* grid_;
    QString title_;
    int totalRows_;
    int initialRange_;
    int rowsPerPage_ = 1;
    int pageCount_ = 0;
    QRadioButton* radio_[3] = {};
    QSpinBox* box_[4] = {};
    QCheckBox* colorBox_ = nullptr;
    QCheckBox* pageBox_ = nullptr;
    QPushButton* printButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* marginButton_ = nullptr;
    QLabel* rowsLabel_ = nullptr;
    QLabel* perPageLabel_ = nullptr;
    QLabel* pagesLabel_ = nullptr;
    QLabel* printerLabel_ = nullptr;
};

// Shows the dialog modally and prints on OK. colorMode: 0 colour off, 1 on, other values hide the
// colour box (and stay unchanged). The margins come back as the dialog left them, also after
// Cancel. Returns the modal result (1 OK, 2 Cancel). A grid without printable columns is refused
// with a message (result 2).
int ShowPrintGridDialog(const QString& title, TStringGrid* grid, int totalRows, int initialRange, int32_t& colorMode,
                        int32_t margins[4], bool& pageFlag);

} // namespace qv
