#include "platform/print/Printer.h"

#include "platform/forms/Placement.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>

namespace qv {

namespace {
constexpr int kPdfResolution = 600;

// The print dialog's file box wide enough for the whole file offered (within the screen), so the
// user sees where the pages go.
void showWholeFileName(QPrintDialog& dialog)
{
    auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    if (!file)
        return;
    const int frame = 2 * file->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, file);
    const QMargins margins = file->textMargins();
    int need = file->fontMetrics().horizontalAdvance(file->text()) + margins.left() + margins.right() + frame + 4;
    if (const QScreen* screen = dialog.screen()) {
        const int beside = dialog.sizeHint().width() - file->sizeHint().width();
        need = std::min(need, screen->availableGeometry().width() - beside);
    }
    file->setMinimumWidth(std::max(file->minimumWidth(), need));
}
// Only what the job honours, in Japanese. The suite's own prints draw every page once, in order,
// so their dialogs lose the output pane (page range, page set, copies, reverse order) and its
// toggle. A job that prints a chosen range and copies itself keeps them, without the page list
// (read only as its first to last page) and with the two-sided choice in Japanese. The printer's
// properties keep what applies to where the pages go (paper, orientation, margins; a print
// queue's job and driver options).
class TrimPrintDialog : public QObject {
public:
    TrimPrintDialog(QPrintDialog& dialog, bool pagesAndCopies) : dialog_(dialog)
    {
        if (pagesAndCopies) {
            for (const char* name : {"pagesRadioButton", "pagesLineEdit"})
                if (auto* w = dialog.findChild<QWidget*>(QLatin1String(name)))
                    w->hide();
            const std::pair<const char*, const char16_t*> texts[] = {
                {"noDuplex", u"しない"}, {"duplexLong", u"長辺綴じ"}, {"duplexShort", u"短辺綴じ"}};
            for (const auto& [name, text] : texts)
                if (auto* b = dialog.findChild<QAbstractButton*>(QLatin1String(name)))
                    b->setText(QString::fromUtf16(text));
            if (auto* duplex = dialog.findChild<QGroupBox*>(QStringLiteral("duplex")))
                duplex->setTitle(QStringLiteral("両面印刷"));
        } else {
            if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
                for (QAbstractButton* b : buttons->buttons())
                    if (buttons->standardButton(b) == QDialogButtonBox::NoButton)
                        b->hide();
            if (auto* pane = dialog.findChild<QWidget*>(QStringLiteral("QPrintSettingsOutput")))
                pane->hide();
        }
        // The properties dialog is made anew for each printer chosen: it is trimmed as it shows.
        qApp->installEventFilter(this);
    }
    ~TrimPrintDialog() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!o->isWidgetType() || e->type() != QEvent::Show || !o->inherits("QPrintPropertiesDialog"))
            return false;
        // A window of its own under the dialog, which isAncestorOf does not look through.
        for (QObject* p = o->parent(); p; p = p->parent())
            if (p == &dialog_) {
                trimProperties(static_cast<QWidget*>(o));
                break;
            }
        return false;
    }

private:
    void trimProperties(QWidget* properties)
    {
        // A PDF file takes no job options; a printer without driver options has none to show.
        const auto* file = dialog_.findChild<QLineEdit*>(QStringLiteral("filename"));
        const bool toFile = file && file->isEnabled();
        if (auto* tabs = properties->findChild<QTabWidget*>(QStringLiteral("tabs")))
            for (int i = 0; i < tabs->count(); ++i) {
                QWidget* page = tabs->widget(i);
                const bool job = page && page->inherits("QCupsJobWidget");
                if (page && page->objectName() == QLatin1String("cupsPropertiesPage"))
                    tabs->setTabText(i, QStringLiteral("詳細設定"));
                tabs->setTabVisible(i, tabs->isTabEnabled(i) && !(job && toFile));
            }
        // Pages per sheet apply to a print queue only.
        if (auto* perSheet = properties->findChild<QWidget*>(QStringLiteral("pagesPerSheetButtonGroup")))
            perSheet->setVisible(perSheet->isEnabled());
        if (auto* conflicts = properties->findChild<QLabel*>(QStringLiteral("conflictsLabel")))
            conflicts->setText(QStringLiteral("両立しない設定があります。直してください。"));
    }

    QPrintDialog& dialog_;
};

// Over the owner's window and inside the work area of its screen, as the suite's boxes open: the
// toolkit centres a dialog over its owner even where that leaves the screen. Placed as it shows,
// once the dialog has the size its shown rows give it.
class PlaceOverOwnerAtShow : public QObject {
public:
    PlaceOverOwnerAtShow(QDialog& dialog, const QWidget* owner) : owner_(owner)
    {
        if (owner_)
            dialog.installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Show || !owner_ || !owner_->window()->isVisible())
            return false;
        auto* dialog = static_cast<QWidget*>(o);
        // The rows the dialog shows for its printer were set just before: its size follows them
        // now rather than after it is on the screen.
        if (QLayout* layout = dialog->layout())
            layout->activate();
        dialog->adjustSize();
        const QRect over = OuterRect(owner_->window());
        QRect r(QPoint(), dialog->size());
        r.moveCenter(over.center());
        if (const QScreen* screen = QGuiApplication::screenAt(over.center()))
            r = FitInWorkArea(r, screen->availableGeometry());
        dialog->move(r.topLeft());
        return false;
    }

private:
    QPointer<const QWidget> owner_;
};
} // namespace

TPrinter::TPrinter() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    if (printer_->outputFormat() == QPrinter::PdfFormat && !resolutionSet_)
        printer_->setResolution(kPdfResolution);
    canvas_.setPainter(nullptr, QSize(PageWidth(), PageHeight()), PixelsPerInchX());
}

TPrinter::~TPrinter()
{
    if (printing_)
        Abort();
}

TPrinterOrientation TPrinter::Orientation() const
{
    return printer_->pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation o)
{
    if (printing_)
        return;
    printer_->setPageOrientation(o == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void TPrinter::SetOutputFileName(const QString& path)
{
    if (printing_)
        return;
    printer_->setOutputFileName(path);
    if (!path.isEmpty()) {
        printer_->setOutputFormat(QPrinter::PdfFormat);
        if (!resolutionSet_)
            printer_->setResolution(kPdfResolution);
    }
}

QString TPrinter::OutputFileName() const { return printer_->outputFileName(); }

void TPrinter::SetResolution(int dpi)
{
    if (printing_ || dpi <= 0)
        return;
    resolutionSet_ = true;
    printer_->setResolution(dpi);
}

int TPrinter::PixelsPerInchX() const { return printer_->resolution(); }
int TPrinter::PixelsPerInchY() const { return printer_->resolution(); }

int TPrinter::PageWidth() const { return printer_->pageLayout().paintRectPixels(printer_->resolution()).width(); }
int TPrinter::PageHeight() const { return printer_->pageLayout().paintRectPixels(printer_->resolution()).height(); }

QString TPrinter::PrinterName() const
{
    const QString name = printer_->printerName();
    if (!name.isEmpty() && printer_->outputFileName().isEmpty())
        return name;
    return printer_->outputFileName().isEmpty() ? QStringLiteral("PDF") : printer_->outputFileName();
}

bool TPrinter::BeginDoc()
{
    error_.clear();
    if (printing_) {
        error_ = QStringLiteral("printing is already in progress");
        return false;
    }
    if (!PrinterHasDevice(*printer_)) {
        error_ = QStringLiteral("no printer is set up");
        return false;
    }
    printer_->setDocName(Title);
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(printer_.get())) {
        painter_.reset();
        Renew();
        error_ = QStringLiteral("the printer could not be opened");
        return false;
    }
    printing_ = true;
    aborted_ = false;
    page_ = 1;
    canvas_.setPainter(painter_.get(), QSize(PageWidth(), PageHeight()), PixelsPerInchX());
    return true;
}

void TPrinter::NewPage()
{
    if (!printing_)
        return;
    printer_->newPage();
    ++page_;
}

bool TPrinter::EndDoc()
{
    if (!printing_)
        return false;
    const bool ok = painter_->end();
    painter_.reset();
    printing_ = false;
    canvas_.setPainter(nullptr, QSize(PageWidth(), PageHeight()), PixelsPerInchX());
    if (!ok)
        error_ = QStringLiteral("the print job failed");
    return ok;
}

void TPrinter::Abort()
{
    if (!printing_)
        return;
    printer_->abort();
    if (painter_->isActive())
        painter_->end();
    painter_.reset();
    printing_ = false;
    aborted_ = true;
    canvas_.setPainter(nullptr, QSize(PageWidth(), PageHeight()), PixelsPerInchX());
    // A half-written PDF would look like a finished one.
    if (!printer_->outputFileName().isEmpty())
        QFile::remove(printer_->outputFileName());
}

void TPrinter::Renew()
{
    if (printing_)
        return;
    auto fresh = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const QString queue = printer_->outputFileName().isEmpty() ? printer_->printerName() : QString();
    if (!queue.isEmpty() && !QPrinterInfo::printerInfo(queue).isNull())
        fresh->setPrinterName(queue);
    if (resolutionSet_)
        fresh->setResolution(printer_->resolution());
    else if (fresh->outputFormat() == QPrinter::PdfFormat)
        fresh->setResolution(kPdfResolution);
    fresh->setPageLayout(printer_->pageLayout());
    printer_ = std::move(fresh);
    canvas_.setPainter(nullptr, QSize(PageWidth(), PageHeight()), PixelsPerInchX());
}

TPrinter& Printer()
{
    // Never destroyed: the print system must not be torn down after the application object.
    static TPrinter* printer = new TPrinter;
    return *printer;
}

bool PrinterSetupDialog(QWidget* parent)
{
    if (Printer().Printing())
        return false;
    QPrinter& printer = Printer().qprinter();
    // The set-up prints nothing: it offers a file no earlier print wrote, so accepting it never
    // asks about overwriting one. The offered file is not kept, so the next print asks for its
    // own (and never overwrites an earlier one unasked); a file the user names here is the
    // printer the next prints write to.
    const QString kept = printer.outputFileName();
    QString offered;
    if (!kept.isEmpty() || !PrinterHasDevice(printer)) {
        const QString name = printer.docName().isEmpty() ? QStringLiteral("print") : printer.docName();
        offered = SuggestedPdfPath(name);
        printer.setOutputFileName(offered);
    }
    QPrintDialog dialog(&printer, parent);
    // The printer and its page for the prints to come: the box says so, and asks for no pages.
    dialog.setWindowTitle(QStringLiteral("プリンタの設定"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    showWholeFileName(dialog);
    TrimPrintDialog trim(dialog, false);
    PlaceOverOwnerAtShow place(dialog, parent);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (!accepted)
        printer.setOutputFileName(kept); // a cancelled set-up changes nothing
    else if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName() == offered)
        printer.setOutputFileName(QString());
    return accepted;
}

int ExecPrintDialog(QPrintDialog& dialog)
{
    TrimPrintDialog trim(dialog, true);
    return dialog.exec();
}

bool PrinterHasDevice(const QPrinter& printer)
{
    if (!printer.outputFileName().isEmpty())
        return true;
    return !printer.printerName().isEmpty() && !QPrinterInfo::printerInfo(printer.printerName()).isNull();
}

QString SuggestedPdfPath(const QString& docName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QString stem;
    for (const QChar c : docName.trimmed())
        stem += (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) ? QChar(u'_') : c;
    if (stem.isEmpty() || stem.startsWith(u'.'))
        stem.prepend(QStringLiteral("print"));
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".pdf"));
    for (int n = 2; QFileInfo::exists(path) && n < 1000; ++n)
        path = dir.filePath(QStringLiteral("%1 (%2).pdf").arg(stem).arg(n));
    return path;
}

bool ChoosePrintDevice(QPrinter& printer, const QString& docName, QWidget* parent, bool* viaDialog)
{
    if (viaDialog)
        *viaDialog = false;
    if (PrinterHasDevice(printer))
        return true;
    if (printer.printerState() == QPrinter::Active)
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(SuggestedPdfPath(docName));
    printer.setDocName(docName);
    QPrintDialog dialog(&printer, parent);
    showWholeFileName(dialog);
    TrimPrintDialog trim(dialog, false);
    PlaceOverOwnerAtShow place(dialog, parent);
    if (dialog.exec() != QDialog::Accepted) {
        printer.setOutputFileName(QString());
        return false;
    }
    if (viaDialog)
        *viaDialog = true;
    return PrinterHasDevice(printer);
}

} // namespace qv
