#pragma once
// The detail panel's 33 items: their chooser names, default positions, the setting "atInfoView"
// (33 x "%2d"), the draw order, the chooser's two lists, and the value texts whose rules are
// more than a number in a field.

#include "core/settings/RegInfo.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// [1..33] display position of item k, 0 hidden.
using TDetailItemOrder = std::array<int, kDetailItemCount + 1>;

QString DetailItemName(int item);
TDetailItemOrder DefaultDetailItemOrder();
QString FormatDetailItemOrder(const TDetailItemOrder& order);
// A damaged or short text keeps the default for the items it does not give; positions outside
// 0-33 read as hidden.
TDetailItemOrder ParseDetailItemOrder(const QString& text);
// Items in drawing order: for each position 1-33 the highest item holding it.
std::vector<int> DetailDrawOrder(const TDetailItemOrder& order);

// The chooser's working state: the shown list (in position order) and the hidden list (in item
// order), as names. Selections are list indices, -1 none.
struct TDetailChooser {
    TDetailItemOrder Work{};
    QStringList Shown, Hidden;
    bool Changed = false; // the 保存 button is enabled

    explicit TDetailChooser(const TDetailItemOrder& active);
    void FillItemLists();
    // "→": returns the new selection of the shown list.
    int MoveToHidden(int shownSel);
    // "←": inserted before the shown list's selection, or appended.
    void MoveToShown(int hiddenSel, int shownSel);
    // "▼" (down) / "▲": returns the new selection.
    int MoveShown(int sel, bool down);
    void Reset();
    // "保存": the positions of the shown list's names; the new active order.
    TDetailItemOrder Save();
};

// Item 9-12 values (ratio x 100): "%11.2f"; empty "      ---- "; 0 gives "         ∞" for PER
// and PBR, "      無配 " for the yield (item 12).
QString DetailRatioText(int item, int32_t ratio100);
// Items 5 and 6: count "(" share "%)" padded to 12; " ----(--.--)" when count < 1.
QString DetailTradeShareText(int64_t sideCount, int64_t totalCount);
// Items 17/18 label: "[年初来高値]" ..., "[昨年来..]" in January to March.
QString DetailYearLabel(bool high, int serverMonth);
// Item 13: "%11d", "      ---- " for 0 and 65535.
QString DetailUnitText(uint16_t unit);
// Item 33: market capitalisation of price (held decimals) x shares (thousands): value and unit.
struct TCapitalText {
    QString Value, Unit;
};
TCapitalText MarketCapitalText(int64_t price, int heldDecimals, int64_t sharesThousands);
// Items 30 and 31: (a - b) / b x 100 as "%11.2f", "      -----" when either is empty or b is 0.
QString DetailPercentText(int64_t a, int64_t b, bool aEmpty, bool bEmpty);

// ---- the lines of the items drawn from the quote row and the chart record ----

// One piece of a line: drawn at x = 8, or right after the previous piece; a label is drawn one
// text size smaller (its height L - 2), a unit one pixel lower.
struct TDetailPiece {
    QString Text;
    int Colour = 38;    // colour-record entry
    bool Label = false; // drawn at the label height
    bool After = false; // right after the previous piece
    int Dy = 0;
};
using TDetailLine = std::vector<TDetailPiece>;

// What the items read: the chart's quote row and its previous values, the chart record (500
// bytes) and the server date.
struct TBoardRow;
struct TDetailSource {
    const TBoardRow* Row = nullptr;
    const uint8_t* Record = nullptr; // the engine's chart record
    int32_t ServerDate = 2147483647; // yyyymmdd
    bool StockCode = true;           // a stock code that is not a derivative
    bool IndexCode = false;
};

// Lines of items 2-6, 13-21 and 23-33 (23-29 without the securities-finance heading, which
// DetailFinanceHeading gives). An item that draws nothing this pass (a margin balance that is
// empty while its date is present) gives no line.
std::vector<TDetailLine> DetailItemLines(int item, const TDetailSource& src);
// "[日証金 " + "%2d/%2s" (month, day) of the record's date + "]", or "--/--".
QString DetailFinanceHeading(const TDetailSource& src);

} // namespace qv
