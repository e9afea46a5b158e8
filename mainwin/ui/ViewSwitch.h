#pragma once
// What a view switch of the main window decides besides the views' own screens: the table state
// the list-like views take, when a running request holds the switch back, and the focus.

namespace qv {

class TMainFrameParts;
struct TRegInfo;

// The table state a view brings: 0 board and list table, 1 ranking, market status 5 or 6 by the
// saved index-list choice (overview) or 255 (single-stock lists: their list box sets it); 255 for
// the views without a table (the state is then left as it is).
int TableStateForView(int view, const TRegInfo& reg);

// A switch waits while the table shown fetches its rows: a ranking or market list (states 1-4)
// or an index list (5, 6).
bool ViewSwitchRefused(int tableState, bool rankBusy, bool indexBusy);

// Focus into the current view's code box when it is enabled, its text selected: the board's for
// board and list table, the 225 board's, the chart's, the company page's. (A disabled box takes
// it when its deferred Enter enables it again.)
void FocusCodeEdit(TMainFrameParts& frame);

} // namespace qv
