/*
 * Reads the code files into string lists, with limits on how much of a damaged file is read.
 * ScanLines is the shared line reader: it passes shortened lines to a callback, which ends the
 * scan by returning false. A result list is read differently, as a header line followed by
 * five-byte records without separators, so ReadResultListHeader must run first and leave the
 * device at the first record. On failure both file readers return an empty list and, if asked, a
 * reason.
 */
#include "mainwin/engine/ResultCodeFiles.h"

#include "platform/text/Sjis.h"

#include <QFile>

#include <algorithm>

namespace qv {

TLineScan ScanLines(QIODevice& file, qint64 maxBytes, int keep,
                    const std::function<bool(const QByteArray& line, bool longer)>& take)
{
    QByteArray head;   // the line's first keep + 1 bytes
    qint64 length = 0; // the line's length so far
    char last = 0;     // its last byte
    qint64 scanned = 0;
    auto endLine = [&] {
        // The CR is taken off before the length is compared: with keep 5, "13011" plus CR LF has
        // length 6 but is passed on as 5 bytes, not longer.
        const qint64 len = length - (last == '\r' ? 1 : 0);
        const bool more = take(head.left(int(std::min<qint64>(len, keep))), len > keep);
        head.clear();
        length = 0;
        // Without this reset, an empty line ended by a bare LF after a CR LF line would get length
        // -1.
        last = 0;
        return more;
    };
    char block[4096];
    for (;;) {
        const qint64 n = file.read(block, sizeof block);
        if (n < 0)
            return TLineScan::ReadError;
        if (n == 0)
            break;
        for (qint64 i = 0; i < n; ++i) {
            // Line ends count too. A file of exactly maxBytes still passes; lines handed to take
            // before the limit was hit are not taken back.
            if (++scanned > maxBytes)
                return TLineScan::TooLarge;
            const char c = block[i];
            if (c == '\n') {
                if (!endLine())
                    return TLineScan::Done;
                continue;
            }
            // Bytes beyond this are only counted, so a huge line costs no memory.
            if (head.size() <= keep)
                head.append(c);
            ++length;
            last = c;
        }
    }
    // Only a last line without LF is left over here; a file ending in LF gives no extra empty
    // line.
    if (length > 0)
        endLine();
    return TLineScan::Done;
}

bool ReadScreenCodeFile(const QString& path, QStringList& entries, QString* error)
{
    entries.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QStringList found;
    // Lines of another length are skipped and do not count towards the 30. The thirtieth entry
    // ends the scan with Done, so whatever follows it cannot make the file count as damaged.
    const TLineScan r = ScanLines(f, kCodeFileScanMax, 5, [&](const QByteArray& line, bool longer) {
        if (!longer && line.size() == 5) // byte count: a wider line is no entry
            found << fromSjis(line);
        return found.size() < kScreenCodeMax;
    });
    if (r != TLineScan::Done) {
        if (error)
            *error = r == TLineScan::TooLarge
                         ? QStringLiteral("no %1 entries within %2 bytes: a damaged file, not read")
                               .arg(kScreenCodeMax)
                               .arg(kCodeFileScanMax)
                         : f.errorString();
        return false;
    }
    // Entries are handed over only after a complete scan, so a failure never leaves a partial
    // list.
    entries = found;
    return true;
}

TResultListHeader ReadResultListHeader(QIODevice& file)
{
    TResultListHeader h;
    QByteArray line;
    char c = 0;
    // Reading byte by byte leaves the device right behind the line feed, where the records begin.
    while (file.getChar(&c)) {
        line.append(c);
        if (c == '\n')
            break;
        // The line feed is tested first, so a header whose 256th byte is the line feed is still
        // accepted.
        if (line.size() >= kResultListHeaderMax) {
            h.tooLong = true;
            return h;
        }
    }
    // A first line without "V" is consumed all the same, and flag, version and kind keep their
    // defaults.
    if (line.isEmpty() || line[0] != 'V')
        return h;
    h.flag = true;
    auto two = [&](int at) {
        if (line.size() < at + 2)
            return 0;
        bool ok = false;
        const int v = line.mid(at, 2).toInt(&ok);
        return ok ? v : 0;
    };
    // "V0102" gives version 1 and kind 2; a pair that is missing or not a number gives 0.
    h.version = two(1);
    h.kind = two(3);
    return h;
}

bool ReadResultList(const QString& path, TResultList& list, QString* error)
{
    list = TResultList{};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    list.header = ReadResultListHeader(f);
    if (list.header.tooLong) {
        list.header = TResultListHeader{};
        if (error)
            *error = QStringLiteral("no line feed within the first %1 bytes: a damaged file, not read")
                         .arg(kResultListHeaderMax);
        return false;
    }
    // Only what the list can hold is read; one byte more tells whether the file goes on.
    const QByteArray rest = f.read(qint64(kChartCodeListMax) * 5 + 1);
    // A failed read can look like a short file, so the error is checked before the bytes are
    // counted, and the header is dropped as well.
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = f.errorString();
        list = TResultList{};
        return false;
    }
    // 13 bytes give 2 records and cutShort. With 6000 records the limit is 30000 bytes, so a
    // 30001st byte sets cutAtMax; its remainder of 1 must not also set cutShort.
    const qsizetype whole = std::min<qsizetype>(rest.size() / 5, kChartCodeListMax);
    list.cutAtMax = rest.size() > qsizetype(kChartCodeListMax) * 5;
    list.cutShort = !list.cutAtMax && rest.size() % 5 != 0;
    for (qsizetype i = 0; i < whole; ++i)
        list.entries << fromSjis(rest.mid(i * 5, 5));
    return true;
}

QString ResultListKindName(const TResultListHeader& header)
{
    // Without the "V" flag the kind is taken as 0, which falls to the default name, as kind 1
    // does.
    switch (header.flag ? header.kind : 0) {
    case 2:
        return QStringLiteral("ﾋﾞｭｰｱ");
    case 3:
        return QStringLiteral("ﾆｭｰｽ");
    case 4:
        return QStringLiteral("ｼﾐｭﾚｰｼｮﾝ");
    case 5:
        return QStringLiteral("ｱﾄﾞﾊﾞｲｻﾞｰ");
    default:
        return QStringLiteral("ｽｸﾘｰﾆﾝｸﾞ");
    }
}

QString ChartCodeListTitleFor(const TResultListHeader& header, bool registered, int listNo)
{
    // The number is padded with blanks to three places, so 7 becomes "  7番".
    return ResultListKindName(header) + (registered ? QStringLiteral("銘柄登録") : QString()) +
           QStringLiteral("%1番").arg(listNo, 3);
}

} // namespace qv
