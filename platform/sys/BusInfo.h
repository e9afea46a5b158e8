#pragma once
// The description file ("<id>.info") a window registered on the bus keeps beside its socket:
// its window class, caption and process id, as a small JSON object.
#include <QByteArray>
#include <QString>

#include <optional>

namespace qv {

// One window found on the bus.
struct BusWindow {
    QString id; // "<pid>-<serial>"
    QString className;
    QString caption;
    qint64 pid = 0;
    QString socketPath;
};

// A description file longer than this is not read.
inline constexpr qint64 kMaxBusInfoSize = 64 * 1024;

// A name made safe for the bus folder: letters, digits, "_", "-", "." (others become "_"),
// never empty nor starting with ".".
QString BusSafeName(const QString& name);

// The file's bytes for a window of this process.
QByteArray BusInfoBytes(qint64 pid, const QString& className, const QString& caption);

// The window a description file of the bus folder dir describes; nothing when the file's name
// is not an entry's or the bytes name no class. A process id that is not one (missing, not a
// whole number, out of range) reads as 0, an ended process.
std::optional<BusWindow> ParseBusInfo(const QString& dir, const QString& fileName, const QByteArray& bytes);

} // namespace qv
