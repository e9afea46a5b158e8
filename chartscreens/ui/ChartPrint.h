#pragma once
// Printing a picture of the chart screen or a chart window as one page.

#include <QImage>
#include <QString>

class QPrinter;

namespace qv {

// Draws the page scaled into the print margins of the settings (tenths of a millimetre), in the
// orientation they keep, as a job named `docName`. False when the printer could not start.
bool PrintChartPage(QPrinter& printer, const QString& docName, const QImage& page);

} // namespace qv
