#pragma once
// The program's printer: page size in device pixels, resolution, jobs of pages drawn on a canvas.
// With an output file set, pages go to a PDF file instead of a print queue.
#include <memory>

#include <QString>

#include "platform/canvas/Canvas.h"

class QPrintDialog;
class QPrinter;
class QPainter;
class QWidget;

namespace qv {

enum TPrinterOrientation { poPortrait, poLandscape };

class TPrinter {
public:
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    QString Title; // the job's name

    TPrinterOrientation Orientation() const;
    void SetOrientation(TPrinterOrientation o);
    // PDF output instead of the print queue (empty: the queue). PDF pages default to 600 dpi.
    void SetOutputFileName(const QString& path);
    QString OutputFileName() const;
    void SetResolution(int dpi);
    int PixelsPerInchX() const;
    int PixelsPerInchY() const;
    // The printable area in device pixels; drawing coordinates start at its top left.
    int PageWidth() const;
    int PageHeight() const;
    QString PrinterName() const;

    // Starts a job; false (with ErrorText) when the device cannot be opened.
    bool BeginDoc();
    void NewPage();
    // Ends the job; false when the device reported a failure.
    bool EndDoc();
    // Drops the job; a PDF file being written is removed.
    void Abort();
    // A fresh device in place of one whose start failed (the toolkit keeps such a printer busy for
    // good): page layout and a chosen print queue carry over, an output file does not.
    void Renew();
    bool Printing() const { return printing_; }
    bool Aborted() const { return aborted_; }
    int PageNumber() const { return page_; }
    QString ErrorText() const { return error_; }

    // Draws on the current page while printing; draws nowhere otherwise (settings are kept).
    TCanvas& Canvas() { return canvas_; }
    QPrinter& qprinter() { return *printer_; }

private:
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    TCanvas canvas_;
    bool printing_ = false;
    bool aborted_ = false;
    bool resolutionSet_ = false;
    int page_ = 0;
    QString error_;
};

// The program-wide printer that printing code and the set-up dialog share.
TPrinter& Printer();

// Whether `printer` has somewhere to print: an output file or a print queue the system knows.
bool PrinterHasDevice(const QPrinter& printer);
// A PDF file for a job named `docName` in the user's documents folder (the home folder when there
// is none): characters a file name cannot hold become "_", and a number keeps an existing file.
QString SuggestedPdfPath(const QString& docName);
// With nowhere to print, the print dialog for the job `docName`, offering a PDF file
// (SuggestedPdfPath). True when `printer` has a device afterwards (at once when it had one);
// `viaDialog` tells whether the dialog chose it.
bool ChoosePrintDevice(QPrinter& printer, const QString& docName, QWidget* parent, bool* viaDialog = nullptr);

// The system's printer set-up dialog on Printer(); true when the user accepted it.
bool PrinterSetupDialog(QWidget* parent = nullptr);

// Runs the print dialog of a job that prints the chosen page range and copies itself (in the
// order chosen), offering only what such a job honours, in Japanese; the dialog's answer.
int ExecPrintDialog(QPrintDialog& dialog);

} // namespace qv
