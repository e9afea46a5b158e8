/*
 * Builds and parses the JSON description of a bus window; the id and socket path come from the
 * file name, the JSON supplies only class, caption and process id.
 */
#include "platform/sys/BusInfo.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace qv {

QString BusSafeName(const QString& name)
{
    QString out;
    for (QChar c : name)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == '_' || c == '-' || c == '.' ? c : QChar('_');
    // A leading dot gets "_" in front, so ".." becomes "_.." and cannot name the parent folder.
    if (out.isEmpty() || out.startsWith('.'))
        out.prepend('_');
    return out;
}

QByteArray BusInfoBytes(qint64 pid, const QString& className, const QString& caption)
{
    QJsonObject o;
    o.insert(QStringLiteral("pid"), double(pid));
    o.insert(QStringLiteral("class"), className);
    o.insert(QStringLiteral("caption"), caption);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<BusWindow> ParseBusInfo(const QString& dir, const QString& fileName, const QByteArray& bytes)
{
    if (!fileName.endsWith(QLatin1String(".info")))
        return std::nullopt;
    // Malformed bytes, such as JSON cut off at the limit, give an empty object, whose empty class
    // is rejected below.
    const QJsonObject o = QJsonDocument::fromJson(bytes.left(kMaxBusInfoSize)).object();
    BusWindow w;
    w.id = fileName.left(fileName.size() - 5);
    w.className = o.value(QStringLiteral("class")).toString();
    w.caption = o.value(QStringLiteral("caption")).toString();
    // A process id names a process only as a whole number that fits one.
    const double pid = o.value(QStringLiteral("pid")).toDouble();
    w.pid = pid >= 1 && pid <= double(std::numeric_limits<int32_t>::max()) && pid == std::floor(pid) ? qint64(pid) : 0;
    w.socketPath = dir + '/' + w.id + QStringLiteral(".sock");
    // "a b.info" is rejected because BusSafeName would turn its id into "a_b"; an empty id fails
    // likewise.
    if (w.id != BusSafeName(w.id) || w.className.isEmpty())
        return std::nullopt;
    return w;
}

} // namespace qv
