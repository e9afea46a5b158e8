/*
 * Runs the grid print dialog on a grid with the stored print settings, holding a table of cell
 * colours for the duration of the call and saving the dialog's choices afterwards.
 */
#include "simulation/ui/SimGridPrint.h"

#include "core/ui/QVPrint.h"
#include "platform/grid/StringGrid.h"
#include "platform/print/Printer.h"
#include "simulation/engine/SimSettings.h"

namespace qv::sim {

int PrintSimGrid(TSimSettings& settings, TStringGrid* g, const QString& title, const QString& pdfPath)
{
    if (!pdfPath.isEmpty())
        Printer().SetOutputFileName(pdfPath);
    Printer().SetOrientation(StoredPrintOrientation(settings.BBGOrientation));
    AllocPrintCellColors(g->ColCount(), g->RowCount());
    // Colour 0 is black, set for each cell that has an entry; the lookup can return null.
    for (int r = 0; r < g->RowCount(); ++r)
        for (int c = 0; c < g->ColCount(); ++c)
            if (TPrintCellColor* p = PrintCellColors(c, r))
                p->FontColor = 0;
    int32_t colour = settings.BBGColorFlag;
    int32_t margins[4] = {settings.BBGMarginLeft, settings.BBGMarginTop, settings.BBGMarginRight,
                          settings.BBGMarginBottom};
    bool pageFlag = settings.BBGPageFlag != 0;
    // 2 also covers an exception from the dialog, which is caught so that the write-back and the
    // release of the colour table below still happen.
    int result = 2;
    try {
        result = ShowPrintGridDialog(title, g, g->RowCount(), 2, colour, margins, pageFlag);
    } catch (...) {
        result = 2;
    }
    settings.BBGColorFlag = colour;
    settings.BBGMarginLeft = margins[0], settings.BBGMarginTop = margins[1], settings.BBGMarginRight = margins[2],
    settings.BBGMarginBottom = margins[3];
    FreePrintCellColors();
    return result;
}

} // namespace qv::sim
