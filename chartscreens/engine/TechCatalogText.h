#pragma once
// Our own indicator catalogue QVTECH.DAT, written from the indicator table: one line per id
// 1-55 in the catalogue's fixed columns (name, pane, scale, five defaults for each chart mode,
// five default colours). The margin-balance line keeps the name by which the loader leaves it
// out of tick and minute charts.

#include <QString>
#include <QStringList>

namespace qv {

// The catalogue line of an indicator id (1-55).
QString TechCatalogLine(int id);
// All 55 lines.
QStringList TechCatalogLines();

} // namespace qv
