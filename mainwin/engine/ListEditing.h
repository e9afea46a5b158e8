#pragma once
// Editing rules of the two list dialogs, kept apart from their widgets: entering a code into the
// stock-list working list and into the 225-board list, and the 225 grid's cell positions.

#include "mainwin/engine/CodeListFile.h"

#include <QString>

#include <functional>
#include <vector>

namespace qv {

// Market box position of a market digit ("優先", "東証", "名証", "福証", "札証"); the other way is
// core's MarketOfBoxItem.
int BoxPosOfMarket(int market);

// Whether the server quotes a code on a market: the one check of every typed code (the dialogs
// pass KnownCodeCheck). Empty: every code passes.
using TCodeKnown = std::function<bool(const QString& code, int market)>;

// What the registration dialog's boxes hold when a code is entered.
struct TCodeEntryInput {
    QString CodeText;  // the code box
    int MarketPos = 0; // market box
    QString UpperText, LowerText;
    int ItemPos = 0; // alarm item box
    // A code the server does not quote is refused (Unknown), unless it only keeps its own row.
    TCodeKnown Known;
};

enum class CodeEntryResult { Nothing, Refused, Unknown, Duplicate, Added, Overwritten };

// The working list of the registration dialog (slots 1..30, `Stocks[0]` is slot 1).
struct TRegWorkList {
    std::vector<TRegStockRec> Stocks; // Count = size(), at most 30
    int Selected = 1;                 // grid row 1-30
    bool ListChanged = false;
    bool SaveEnabled = false;
    bool TakeLimits = false;

    // SetCodeOne: adds (overwrite false) or overwrites the selected row. `in` is updated as the
    // boxes are (market box, swapped limits, code box cut to 4 characters).
    CodeEntryResult EnterCode(TCodeEntryInput& in, bool overwrite);
    void MoveUp();
    void MoveDown();
    void DeleteSelected();
    bool hasCode(int row) const;
};

// The 225-board list being edited, laid out row by row in `Columns` columns.
struct T225WorkList {
    std::vector<T225Code> Codes; // positions 1..225
    int Columns = 5;
    int SelRow = 0, SelCol = 0; // 0-based selected cell
    bool ListChanged = false;

    // 1-based position of a 1-based (row, column) and the 0-based cell of a position.
    int ShGridPoint(int row1, int col1) const { return col1 + (row1 - 1) * Columns; }
    void ShPointGrid(int pos, int& row0, int& col0) const;
    int RowCount() const { return 225 / Columns + 1; }
    // The cell after the last code (what the grid fill returns).
    void NextFreeCell(int& row0, int& col0) const { ShPointGrid(static_cast<int>(Codes.size()) + 1, row0, col0); }
    // SetCode225: Refused (bad market digit), Unknown (known says the server does not quote it),
    // Duplicate, else Added or Overwritten.
    CodeEntryResult EnterCode(const QString& text, int& marketPos, bool overwrite, const TCodeKnown& known = {});
    void DeleteSelected();
    // Exchanges two cells (0-based) when both hold codes.
    bool Swap(int row1, int col1, int row2, int col2);
};

} // namespace qv
