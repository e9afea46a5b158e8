#pragma once
// Unpacks a downloaded data archive in process: the service's archives are self-extracting
// programs (an extractor followed by a zip), and nothing downloaded is ever run. Only the files
// of the kind's list are taken, by exact base name; other entries, the paths inside the archive
// and entries above the size cap are ignored.

#include <QString>
#include <QStringList>

namespace qv::scr {

inline constexpr qint64 kMaxArchiveEntryBytes = 64LL * 1024 * 1024;

// The files each kind's archive produces (kinds 1-9).
QStringList ArchiveFileList(int kind);

struct ArchiveResult {
    bool ok = false;       // the container was read to its end
    QStringList extracted; // names of the list written into the folder
    QString error;         // what failed, for the trace
};

// Reads `archivePath` and writes each listed file found in it to `folder` (under a temporary
// name, renamed when the whole archive was read). A damaged container writes nothing.
ArchiveResult ExtractArchiveFiles(const QString& archivePath, const QString& folder, const QStringList& names);

} // namespace qv::scr
