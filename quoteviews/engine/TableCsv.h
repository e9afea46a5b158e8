#pragma once
// The CSV form of a table grid: one line per grid row (the header row included) of the trimmed
// cell texts of the visible columns, each followed by ",", except the last grid column, which is
// written without a comma when it is visible. Shift-JIS, lines ending with CR LF.

#include <QString>
#include <QStringList>

#include <vector>

namespace qv {

// One line without its line end. widths: the grid's column widths (a column is visible when its
// width is above 0). A field holding ",", a double quote, CR or LF is quoted (quotes doubled).
QString TableCsvLine(const QStringList& cells, const std::vector<int>& widths);

// Writes the lines of rows to fileName; false when the file could not be written (then nothing
// stays behind under that name that was not there before).
bool WriteTableCsv(const QString& fileName, const std::vector<QStringList>& rows, const std::vector<int>& widths);

} // namespace qv
