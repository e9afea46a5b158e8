#pragma once
// Small rules of the main window's remaining handlers, kept apart from the widgets.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace qv {

// atLayout of the chart's side windows: 3 both, 2 only the tick window, 1 only the details, 0 none.
int ChartSideLayout(bool tickShown, bool infoShown);
// The chart's bottom panel keeps at least 38 pixels.
int BottomPanelHeight(int height);
// Ctrl+click on the 225 board's title flips the small-font switch (0 and -1 alternate).
int32_t ToggleBd225SmallFont(int32_t value);
// Height of the second menu panel for the shown tickers (22 for the strip, 22 per ticker).
int TickerMenuPanelHeight(bool quoteTicker, bool newsTicker);

// Opening the sub-menu strip by resting the mouse on the menu bar's bottom 10 pixels for more than 150 ms.
struct TSubMenuHover {
    uint32_t HoverTick = 0;
    // One mouse move; true when the strip should open now.
    bool MouseMove(int y, int imageHeight, uint32_t now, bool fixed, bool stripShown);
};
// Whether the close timer goes on: the mouse is over the sub-menu image (y may reach 9 above it).
bool SubMenuKeepsOpen(int x, int y, int width, int height);

// One line of the tick history CSV from the tick grid's columns 1-3 (column 3 cut to 9 bytes).
QString TickHistoryLine(const QString& col1, const QString& col2, const QString& col3);
// "約定履歴" + the chart's code + "_.csv".
QString TickHistoryFileName(const QString& code);

// Paging of the ten board list buttons (pages 0-4). Forward: page 4 or above wraps to 0, so a
// tag of 5 (set for lists 1-10 by the shortcut) lands on page 0. Back: page 0 (or below) goes to 4.
int ListPageForward(int page);
int ListPageBack(int page);
// The shortcut's switch to registered list n (1-50): the forward paging button's tag before its
// click and the number of the list button (1-10) to click afterwards.
void ShortcutListPaging(int listNo, int& forwardTag, int& button);

// A start request (argument 2) decoded.
struct TStartRequest {
    int view = -1; // -1: the saved start view
    int code = 0, market = 0, kind = 0, listNo = 0;
};
TStartRequest DecodeStartRequest(const QString& startRequest);

} // namespace qv
