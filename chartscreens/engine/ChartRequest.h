#pragma once
// The main chart's request rules: what a confirmed code box means (code, market, market box),
// which receive mode and held count a request carries, and the key of the chart on screen.

#include "core/vocabulary/RecvMode.h"

#include <QString>

#include <cstdint>

namespace qv {

class TRirarDraw;

// Who confirmed the code box.
enum class TChartEntrySender {
    CodeEdit,   // Enter typed into the code box (or the search button)
    ChartTimer, // automatic update
    HisPopup,   // a code history item
    CodeStep,   // the next / back buttons
    CodeList,   // the code-list window
    Other
};

// State the code box rules read and write (members of the main window).
struct TChartEntryState {
    QString BoxText;         // the code box
    bool CodeEdited = false; // a key other than Enter was typed since the last request
    int MarketBoxIndex = 0;  // 0 "優先", 1 "東証", 2 "名証"
    int ChartModeBoxIndex = 2;
    int32_t CodeNumber = -1;
    QString CodeText;
    int32_t Market = 0;
    int32_t Kind = 2;
};

// The outcome of a confirmed code box.
struct TChartEntryResult {
    bool Request = false;    // false: an empty box, nothing sent
    bool AddHistory = false; // record CodeText + market digit in the chart history
    QString HistoryEntry;    // 4-character code + "%1d" market
};

// Applies the code box rules of a confirmation by `sender`; the session kind of a code number
// on a market comes from `sessionKind` (GetSessionKind unless replaced by a test).
TChartEntryResult ApplyChartCodeEntry(TChartEntryState& s, TChartEntrySender sender);

// The market digit a request carries: 4 is sent as 0, 5 as 2.
int32_t RequestMarketDigit(int32_t market);

// Receive mode of a request: tick charts 110 (quotes shown, or an index) or 111; minute 112;
// daily, weekly, monthly 186-188 for a new chart and 114 for an update of the chart on screen.
// KeepAlive (no request) for a kind outside 0-4.
TRecvMode MainChartMode(int chartKind, int recvRirarMode, bool indexCode, bool sameChart);

// The held-item count of a request: 0 for a new chart; updates take the header's count at
// bytes 395-398 (tick charts: 391-394 for 110, 395-398 for 111, and 0 without tick records).
// A new daily-type chart asks for 99999 bars.
int32_t MainChartRequestCount(TRecvMode mode, bool sameChart, const TRirarDraw& engine);

// Key of a chart: code text padded to 4 + market digit + chart kind, + the tick display mode
// for tick charts.
QString MainChartKey(const QString& codeText, int32_t market, int chartKind, int recvRirarMode);

} // namespace qv
