/*
 * Reads code files made of lines or of five-byte records behind a header line, builds result list
 * names and titles, and writes code files. Both readers clear the caller's output before opening,
 * so a failed open leaves it empty. They cut by byte count first and convert from Shift-JIS
 * afterwards, which keeps record boundaries independent of character width.
 */
#include "mainwin/files/ResultCodeFiles.h"

#include "platform/text/Sjis.h"

#include <QFile>
#include <QSaveFile>

namespace qv {

bool ReadScreenCodeFile(const QString& path, QStringList& entries, QString* error)
{
    entries.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    const QByteArray all = f.readAll();
    // readAll returns whatever it got, so only this check tells a failed read from an empty file.
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = f.errorString();
        return false;
    }
    for (QByteArray line : all.split('\n')) {
        // Splitting at the line feed leaves the carriage return, which would make a valid entry
        // six bytes long.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() != 5) // byte count: a wider line is no entry
            continue;
        entries << fromSjis(line);
        if (entries.size() >= kScreenCodeMax)
            break;
    }
    return true;
}

TResultListHeader ReadResultListHeader(QIODevice& file)
{
    TResultListHeader h;
    QByteArray line;
    char c = 0;
    // Stops right after the line feed, so the caller's readAll starts at the first record.
    while (file.getChar(&c)) {
        line.append(c);
        if (c == '\n')
            break;
    }
    if (line.isEmpty() || line[0] != 'V')
        return h;
    h.flag = true;
    // "V0102" gives version 1 and kind 2; missing or non-numeric digits give 0.
    auto two = [&](int at) {
        if (line.size() < at + 2)
            return 0;
        bool ok = false;
        const int v = line.mid(at, 2).toInt(&ok);
        return ok ? v : 0;
    };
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
    const QByteArray rest = f.readAll();
    const qsizetype whole = rest.size() / 5;
    list.cutShort = rest.size() % 5 != 0;
    for (qsizetype i = 0; i < whole; ++i) {
        // Tested before adding, so exactly 6000 records do not set cutAtMax.
        if (list.entries.size() >= kChartCodeListMax) {
            list.cutAtMax = true;
            break;
        }
        list.entries << fromSjis(rest.mid(i * 5, 5));
    }
    return true;
}

QString ResultListFileName(int listNo)
{
    return QStringLiteral("QVRES%1.COD").arg(listNo, 3, 10, QLatin1Char('0'));
}

QString ResultListKindName(const TResultListHeader& header)
{
    switch (header.flag ? header.kind : 0) {
    case 2: return QStringLiteral("ﾋﾞｭｰｱ");
    case 3: return QStringLiteral("ﾆｭｰｽ");
    case 4: return QStringLiteral("ｼﾐｭﾚｰｼｮﾝ");
    case 5: return QStringLiteral("ｱﾄﾞﾊﾞｲｻﾞｰ");
    default: return QStringLiteral("ｽｸﾘｰﾆﾝｸﾞ");
    }
}

QString ChartCodeListTitleFor(const TResultListHeader& header, bool registered, int listNo)
{
    return ResultListKindName(header) + (registered ? QStringLiteral("銘柄登録") : QString()) +
           QStringLiteral("%1番").arg(listNo, 3);
}

bool WriteCodeFileAtomic(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile f(path);
    // The order matters: commit runs only after a full write, and without it QSaveFile drops the
    // temporary file.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace qv
