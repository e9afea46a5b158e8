#pragma once
// What the standard file dialogs of every program share: Qt's own texts in Japanese ("ファイル名",
// "場所") and the folder they open in.
#include <QString>

namespace qv {

// Installs Qt's Japanese translation of its standard dialogs into the running application;
// false when the translation is not installed on this machine (the dialogs stay in English).
bool LoadQtJapaneseTexts();

// The folder a file dialog opens in: the remembered folder when it still exists, else the user's
// documents folder (the home folder when there is none).
QString FileDialogFolder(const QString& remembered = {});

// The same with a proposed file name in it (a name only; any folder part is dropped).
QString FileDialogPath(const QString& remembered, const QString& fileName);

} // namespace qv
