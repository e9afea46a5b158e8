#pragma once
// What the standard file dialogs of every program share: Qt's own texts in Japanese ("ファイル名",
// "場所"), the file types in Japanese, the folder they open in and their place over their window.
#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace qv {

// Installs Qt's Japanese translation of its standard dialogs into the running application;
// false when the translation is not installed on this machine (the dialogs stay in English).
bool LoadQtJapaneseTexts();

// The folder a file dialog opens in: the remembered folder when it still exists, else the user's
// documents folder (the home folder when there is none).
QString FileDialogFolder(const QString& remembered = {});

// The same with a proposed file name in it (a name only; any folder part is dropped).
QString FileDialogPath(const QString& remembered, const QString& fileName);

// One open or save dialog. Filter names the file types as the programs do: "text|pattern" pairs
// ("CSV files (*.csv)|*.csv|All files (*.*)|*.*") or texts with their patterns ("CSV files (*.csv)").
struct FileDialogRequest {
    QString Title;
    QString Filter;
    QString Path;                 // the folder it opens in, with or without a proposed file name
    QString DefaultSuffix;        // save: added to a name typed without one
    bool ConfirmOverwrite = true; // save: ask before replacing a file
};

// The file types in Japanese, named after their patterns: "CSVファイル (*.csv)",
// "テキストファイル (*.txt)"; "*.*" becomes "すべてのファイル (*)", since on this system a file name
// need not have a dot.
QStringList FileDialogFilters(const QString& filter);

// The chosen file, or an empty text when the user cancelled. The dialog stands centred over the
// parent's window and inside that window's screen, its file types in Japanese.
QString ChooseFileToOpen(QWidget* parent, const FileDialogRequest& request);
QString ChooseFileToSave(QWidget* parent, const FileDialogRequest& request);

} // namespace qv
