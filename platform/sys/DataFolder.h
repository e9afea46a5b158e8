#pragma once

#include <QString>

namespace qv {

// Folder of the program file itself (QCoreApplication when present, else /proc/self/exe), no trailing '/'.
QString ProgramFolder();

// The data folder every program shares: installDataDir (the INSTALLDATADIR setting) when it is not
// blank, else "Data" beside the program file, created when missing. Always ends with '/', so a file
// name can be appended directly. Empty when the fallback folder cannot be created.
QString DataFolder(const QString& installDataDir);

} // namespace qv
