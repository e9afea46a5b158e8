/*
 * Reads and writes CP932 text files as lists of decoded lines. Reading loads the whole file,
 * splits the raw bytes at line ends and decodes each piece; writing encodes all lines into one
 * buffer before the checked writer touches the file.
 */
#include "platform/text/TextFile.h"

#include "platform/files/CheckedWriter.h"
#include "platform/text/Sjis.h"

#include <QFile>

namespace qv {

QStringList splitSjisLines(const QByteArray& bytes)
{
    QStringList lines;
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // CR and LF are never trail bytes in CP932, so a byte scan is safe.
        if (p[i] == '\r' || p[i] == '\n') {
            lines.append(fromSjis(p + start, i - start));
            // CR LF counts as one line end, while CR LF CR LF still yields an empty line in
            // between.
            if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    // Keeps a last line that has no line end; empty input gives an empty list.
    if (start < n)
        lines.append(fromSjis(p + start, n - start));
    return lines;
}

TextFileResult readSjisLines(const QString& path, QStringList& lines)
{
    // Cleared first, so the caller finds no stale lines after a failure.
    lines.clear();
    QFile f(path);
    if (!f.exists())
        return {TextFileResult::NotFound, QStringLiteral("file not found")};
    if (!f.open(QIODevice::ReadOnly))
        return {TextFileResult::ReadFailed, f.errorString()};
    if (f.size() > kMaxTextFileBytes)
        return {TextFileResult::TooLarge, QStringLiteral("file too large")};
    const QByteArray bytes = f.readAll();
    // readAll has no failure result of its own, so the file's error state is checked before the
    // bytes are used.
    if (f.error() != QFileDevice::NoError)
        return {TextFileResult::ReadFailed, f.errorString()};
    lines = splitSjisLines(bytes);
    return {};
}

TextFileResult writeFileAtomic(const QString& path, const QByteArray& bytes)
{
    const WriteResult r = writeFileChecked(path, bytes);
    if (!r)
        return {TextFileResult::WriteFailed, r.message};
    return {};
}

TextFileResult writeSjisLines(const QString& path, const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += toSjis(line);
        bytes += "\r\n";
    }
    return writeFileAtomic(path, bytes);
}

} // namespace qv
