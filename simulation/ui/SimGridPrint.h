#pragma once
// Printing a QVSmlton result grid with the program's grid print settings.
#include <QString>

namespace qv {
class TStringGrid;
}

namespace qv::sim {

struct TSimSettings;

// Prints the grid in black text with the stored orientation, colour choice, margins and page
// flag (BBG*), which come back as the print dialog left them. pdfPath, when given, sends the
// print to that file. Returns the dialog's result (1 printed, 2 cancelled or failed).
int PrintSimGrid(TSimSettings& settings, TStringGrid* grid, const QString& title, const QString& pdfPath);

} // namespace qv::sim
