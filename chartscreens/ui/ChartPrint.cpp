/*
 * Stretches a picture over the area the print margins leave on one page; the orientation is set
 * before the painter starts, as the page's pixel size depends on it.
 */
#include "chartscreens/ui/ChartPrint.h"

#include "core/RegInfo.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace qv {

bool PrintChartPage(QPrinter& printer, const QString& docName, const QImage& page)
{
    printer.setPageOrientation(RegInfo.Print.Orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(docName);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRect pageRect = printer.pageLayout().paintRectPixels(printer.resolution());
    const int dpi = printer.resolution();
    // 254 tenths of a millimetre make an inch: a margin of 100 at 600 dpi is 236 pixels, the
    // fraction cut off.
    const auto mm = [dpi](int tenths) { return int(tenths * dpi / 254.0); };
    const QRect target(mm(RegInfo.Print.MarginLeft), mm(RegInfo.Print.MarginTop),
                       std::max(1, pageRect.width() - mm(RegInfo.Print.MarginLeft) - mm(RegInfo.Print.MarginRight)),
                       std::max(1, pageRect.height() - mm(RegInfo.Print.MarginTop) - mm(RegInfo.Print.MarginBottom)));
    painter.drawImage(target, page);
    painter.end();
    return true;
}

} // namespace qv
