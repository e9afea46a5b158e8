/*
 * Builds the CSV line of a grid row from its trimmed cells and writes the joined rows as one
 * Shift-JIS block in a single checked write.
 */
#include "quoteviews/engine/TableCsv.h"

#include "platform/files/CheckedWriter.h"
#include "platform/text/Sjis.h"
#include "quoteviews/engine/TableRows.h"

namespace qv {

namespace {

QString CsvField(const QString& cell)
{
    QString t = TrimText(cell);
    if (t.contains(u',') || t.contains(u'"') || t.contains(u'\r') || t.contains(u'\n')) {
        // Quotes are doubled before the outer pair is added, otherwise the enclosing quotes would
        // be doubled too.
        t.replace(u"\""_qs, u"\"\""_qs);
        t = u'"' + t + u'"';
    }
    return t;
}

} // namespace

QString TableCsvLine(const QStringList& cells, const std::vector<int>& widths)
{
    const int cols = int(widths.size());
    QString line;
    for (int c = 0; c < cols; ++c) {
        if (widths[size_t(c)] <= 0)
            continue;
        // A row with fewer cells than widths yields empty fields, so later columns keep their
        // place.
        line += CsvField(c < cells.size() ? cells[c] : QString());
        if (c != cols - 1)
            line += u',';
    }
    return line;
}

bool WriteTableCsv(const QString& fileName, const std::vector<QStringList>& rows, const std::vector<int>& widths)
{
    QByteArray bytes;
    for (const QStringList& r : rows) {
        bytes += toSjis(TableCsvLine(r, widths));
        bytes += "\r\n";
    }
    return writeFileChecked(fileName, bytes).ok;
}

} // namespace qv
