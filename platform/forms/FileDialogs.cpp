#include "platform/forms/FileDialogs.h"
#include "platform/forms/Placement.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QShowEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTranslator>

#include <algorithm>

namespace qv {

namespace {

// One file type of a dialog: a text already in Japanese stays; an English one is named after its
// patterns ("CSVファイル (*.csv)"); every file for "*.*" or "*".
QString japaneseFilter(const QString& text, QStringList patterns)
{
    patterns.removeAll(QString());
    const bool all =
        patterns.isEmpty() || patterns.contains(QStringLiteral("*.*")) || patterns.contains(QStringLiteral("*"));
    if (all)
        patterns = QStringList{QStringLiteral("*")};
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (!ascii) {
        const qsizetype open = text.indexOf(u'(');
        return (open < 0 ? text.trimmed() : text.left(open).trimmed()) + QStringLiteral(" (") + patterns.join(u' ') +
               u')';
    }
    if (all)
        return QStringLiteral("すべてのファイル (*)");
    const QString ext = QFileInfo(patterns.first()).suffix();
    const QString kind =
        ext.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0 ? QStringLiteral("テキスト") : ext.toUpper();
    return kind + QStringLiteral("ファイル (") + patterns.join(u' ') + u')';
}

// Centred over the parent's window by the place the program gave that window, inside its screen.
// Qt's own centring asks the window system where the parent is (and how wide its frame is), and
// for a frameless window that a window manager has just taken over the answer can be the screen's
// top-left corner.
void placeOver(QWidget& d, QWidget* parent)
{
    QWidget* w = parent ? parent->window() : nullptr;
    QScreen* screen = w ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect over = w && w->isVisible() ? w->geometry() : area;
    // The frame as far as it is known yet (a window manager tells it only once the dialog shows).
    const QRect f = OuterRect(&d), g = d.geometry();
    const QMargins frame(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    QRect r(QPoint(0, 0), d.size().grownBy(frame).boundedTo(area.size()));
    r.moveCenter(over.center());
    r.moveLeft(std::clamp(r.left(), area.left(), area.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), area.top(), area.bottom() + 1 - r.height()));
    d.setGeometry(r.marginsRemoved(frame));
}

// Takes its place when it shows, with the size it shows at.
class PlacedFileDialog : public QFileDialog {
public:
    explicit PlacedFileDialog(QWidget* parent) : QFileDialog(parent), over_(parent) {}

protected:
    void showEvent(QShowEvent* e) override
    {
        QFileDialog::showEvent(e);
        if (!e->spontaneous())
            placeOver(*this, over_);
    }

private:
    QPointer<QWidget> over_;
};

QString run(QFileDialog& d, const FileDialogRequest& r)
{
    d.setWindowTitle(r.Title);
    d.setNameFilters(FileDialogFilters(r.Filter));
    const QFileInfo path(r.Path);
    if (!r.Path.isEmpty() && path.isDir()) {
        d.setDirectory(path.absoluteFilePath());
    } else if (!r.Path.isEmpty()) {
        d.setDirectory(path.absolutePath());
        d.selectFile(path.fileName());
    }
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return {};
    return d.selectedFiles().first();
}

} // namespace

bool LoadQtJapaneseTexts()
{
    static QTranslator* installed = nullptr;
    if (installed)
        return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(t)) {
        delete t;
        return false;
    }
    installed = t;
    return true;
}

QString FileDialogFolder(const QString& remembered)
{
    if (!remembered.trimmed().isEmpty()) {
        const QFileInfo f(remembered);
        if (f.isDir())
            return f.absoluteFilePath();
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QStringList FileDialogFilters(const QString& filter)
{
    QStringList out;
    if (filter.contains(u'|')) {
        // Text and pattern pairs: the patterns are what the dialog matches.
        const QStringList parts = filter.split(u'|');
        for (qsizetype i = 1; i < parts.size(); i += 2)
            out << japaneseFilter(parts[i - 1],
                                  parts[i].split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts));
    } else {
        static const QRegularExpression inParens(QStringLiteral("\\(([^)]*)\\)"));
        for (const QString& text : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
            const auto m = inParens.match(text);
            out << japaneseFilter(text, m.hasMatch() ? m.captured(1).split(u' ', Qt::SkipEmptyParts) : QStringList());
        }
    }
    out.removeDuplicates();
    if (out.isEmpty())
        out << japaneseFilter(QString(), {});
    return out;
}

QString ChooseFileToOpen(QWidget* parent, const FileDialogRequest& request)
{
    PlacedFileDialog d(parent);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFile);
    return run(d, request);
}

QString ChooseFileToSave(QWidget* parent, const FileDialogRequest& request)
{
    PlacedFileDialog d(parent);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setDefaultSuffix(request.DefaultSuffix);
    d.setOption(QFileDialog::DontConfirmOverwrite, !request.ConfirmOverwrite);
    return run(d, request);
}

QString FileDialogPath(const QString& remembered, const QString& fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    return name.isEmpty() ? FileDialogFolder(remembered) : QDir(FileDialogFolder(remembered)).filePath(name);
}

} // namespace qv
