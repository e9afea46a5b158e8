#pragma once
// What the two code registration dialogs (the quote board's lists and the 225 board's lists)
// share: their questions and notices, the refusal of a code the server does not quote (also the
// settings dialog's ticker box), the import and export buttons, the marked list button and the
// save that waits for the board.

#include "core/ui/QVInfo.h"
#include "mainwin/engine/ListEditing.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <span>

class QDialog;
class QLineEdit;
class QPushButton;

namespace qv {

class TTimer;
struct TImportResult;
struct TReplyTables;

using TCodeFormAsk = std::function<bool(const QString& title, const QString& l1, const QString& l2)>;
using TCodeFormNotify = TNotify;

// The program's own question and notice boxes.
void UseInfoPrompts(TCodeFormAsk& ask, TCodeFormNotify& notify);

// The one check of a code typed into any of the main program's code lists: the server quotes it
// (IsKnownCode on the all-names table); one that fails it is refused with TellUnknownCode.
TCodeKnown KnownCodeCheck(const TReplyTables& tables);

// インポート asks for any file and hands it to `import`; エクスポート offers the list's title (or
// "QVnn.csv") as the name and hands the chosen path, ending in ".csv", to `exportTo`.
void ConnectImportExport(QDialog* form, QPushButton* importButton, QPushButton* exportButton, QLineEdit* title,
                         std::function<int()> listNo, std::function<void(const QString&)> import,
                         std::function<void(const QString&)> exportTo);

// False, after the notice, when the import could not read the file.
bool ImportRead(const TImportResult& r, const TCodeFormNotify& notify);

// Writes the exported lines; a failure is told.
bool WriteExportLines(const QString& path, const QStringList& lines, const TCodeFormNotify& notify);

// The code lists' notices and questions, each in its one wording.
void TellListUnread(const TCodeFormNotify& notify, const QString& fileName);
void TellListUnsaved(const TCodeFormNotify& notify, int listNo);
void TellCodeListedTwice(const TCodeFormNotify& notify);
void TellNumberTooLarge(const TCodeFormNotify& notify);
// True when the changed list may be left unsaved, for another list or by closing.
bool AskLeaveChangedList(const TCodeFormAsk& ask, int listNo, bool closing);
bool AskOverwriteEditedList(const TCodeFormAsk& ask);

// The list being edited shows its button in red.
void MarkListButton(std::span<QPushButton* const> buttons, int listNo);

// The timer that retries 保存して終了 every half second while the board is busy.
void SetUpSaveRetry(TTimer& timer, std::function<void()> saveAndClose);

} // namespace qv
