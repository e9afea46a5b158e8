/*
 * Works in two passes, since the picture's width is known only after the items' text has been
 * measured: the first sets each item's x and gathers the text, the second draws the items into the
 * black picture held in s.
 */
#include "mainwin/ui/QuoteTickerLine.h"

#include "core/protocol/QVSockTables.h"
#include "core/ui/MainStatus.h"
#include "platform/canvas/Canvas.h"

#include <algorithm>
#include <vector>

namespace qv {

QImage BuildQuoteTickerLine(const TReplyTables& tables, TMainStatus& s, int height)
{
    if (tables.TickerRowCount <= 0)
        return {};
    // Measured with the font the items are drawn in.
    TCanvas measure(1, 1);
    measure.Font.Name = QStringLiteral("ＭＳ ゴシック");
    measure.Font.Height = -12;
    measure.Font.Style = 0;
    int x = 2;
    QString text;
    std::vector<int> shown;
    const int codes = int(std::min<size_t>(tables.TickerCodes.size(), 10));
    for (int i = 1; i <= codes; ++i) {
        if (IsRepeatedTickerEntry(tables, i))
            continue;
        // k numbers the shown items without gaps: with codes A, A, B and the second A skipped, B
        // is i = 3 but k = 2.
        const int k = int(shown.size()) + 1;
        if (k > tables.TickerRowCount)
            break; // no row for it
        s.TickerItemX[size_t(k - 1)] = x;
        const QString item = TickerItemText(tables, s, k);
        text += item;
        x += measure.TextWidth(item);
        shown.push_back(k);
    }
    QImage line(std::max(1, measure.TextWidth(text) + 2), std::max(1, height), QImage::Format_RGB32);
    line.fill(Qt::black);
    s.QuoteTickerBitmap = line;
    for (int k : shown)
        DrawTickerItem(tables, s, k);
    return s.QuoteTickerBitmap;
}

} // namespace qv
