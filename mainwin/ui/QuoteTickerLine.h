#pragma once
// The quote ticker's line, drawn once per ticker reply: one item per ticker code (a code that
// repeats an earlier one with the same session kind is not shown), each at its x and in its
// colour (lime, red after a rise, aqua after a fall), on black.
#include <QImage>

namespace qv {

struct TMainStatus;
struct TReplyTables;

// Builds the line of the ticker rows of tables into s.QuoteTickerBitmap (text width + 2 wide,
// height high) and returns it; the items' left x go to s.TickerItemX. A null picture when there
// is no ticker row. s should carry no ticker images or hooks: the caller shows the line (and
// starts its scroller) itself.
QImage BuildQuoteTickerLine(const TReplyTables& tables, TMainStatus& s, int height);

} // namespace qv
