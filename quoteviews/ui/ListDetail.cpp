// The detail block under the list table: everything the board data holds about one registered
// stock, drawn on TableImage.
#include "quoteviews/ui/ListTable.h"

#include "core/QVSockRequest.h"
#include "core/QVSockTables.h"
#include "core/RegInfo.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Image.h"
#include "platform/grid/StringGrid.h"

namespace qv {

void TListTable::ClearTableImage()
{
    DetailStock = kNoFillPosition;
    if (TableImage->Picture().isNull())
        return;
    TCanvas& c = TableImage->Canvas();
    c.Brush.Style = bsSolid;
    c.Brush.Color = DetailColors[0];
    c.FillRect(Rect(0, 0, c.Width(), c.Height()));
    TableImage->update();
}

void TListTable::GridInfoSelect()
{
    if (TableGrid0->RowCount() < 2 || TableState != 0)
        return;
    if (TableGrid0->Row() < 1)
        TableGrid0->SetRow(1);
    if (BoardBusy)
        return;
    ClearTableImage();
    const int row = TableGrid0->Row();
    const int32_t fill = row <= kTableRowCount ? Rows[size_t(row - 1)].FillPosition : kNoFillPosition;
    if (fill < 1 || fill > 1000 || fill > RegisteredCount() || fill > int(BoardRows.size()))
        return;
    if (BoardRows[size_t(fill - 1)].CodeText.trimmed().isEmpty() && BoardCodes[size_t(fill - 1)].Code.isEmpty())
        return;
    DetailStock = fill;
    DrawDetailLabels();
    DrawDetailValues(true);
}

void TListTable::LayoutListDetail() {}
void TListTable::DrawDetailLabels() {}
void TListTable::DrawDetailValues(bool full) { (void)full; }

} // namespace qv
