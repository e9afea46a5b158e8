#pragma once
// The list table's cell texts of one registered stock, from its board display row and its slot
// state, by column id of the list table's catalogue.

#include "core/protocol/QVSockTables.h"
#include "quoteviews/engine/TableColumns.h"

#include <QString>

#include <array>
#include <cstdint>

namespace qv {

struct TListCellInput {
    const TBoardRow* Board = nullptr;
    int32_t UpperAlarm = 2147483647; // 2147483647 = none
    int32_t LowerAlarm = 2147483647;
    bool HasStock = false; // the row's fill position is neither 2147483647 nor 0
    int ItemMethod = 2;    // FlagItemDispMethod: 1 digits, 2 texts
    // Character count of the position each column id sits at.
    std::array<int, kTableColumns> Chars{};
    int CharsOf(TListColumn c) const { return Chars[size_t(ColumnId(c))]; }
};

struct TListCellTexts {
    std::array<QString, kTableColumns> Text; // by column id
    QString& operator[](TListColumn c) { return Text[size_t(ColumnId(c))]; }
    const QString& operator[](TListColumn c) const { return Text[size_t(ColumnId(c))]; }
    bool NoData = false; // name "該当無し" or blank, or blank market
};

TListCellTexts ListCellTexts(const TListCellInput& in);

// The colour rule of a list-table cell of a stock: the column's own tone (lending stocks' code and
// name apart), then the price marks in the order they are laid on; a later mark wins.
struct TListCellTone {
    TCellTone Text = TCellTone::Plain;
    bool NewHigh = false, NewLow = false, StopHigh = false, StopLow = false;
    // The tone left when the marks are laid on in order.
    TCellTone Final() const;
};
TListCellTone ListCellTone(TListColumn column, const TBoardRow& b);

// Market capitalisation in the unit the column shows: price x (shares x 10^exponent) / 10^decimals
// / 100000, the product in 64 bits; false when shares or price are missing.
bool ListMarketCap(const TBoardRow& b, double& out);

} // namespace qv
