#pragma once
// The row records of the seven table views: 1000 records of 304 bytes that run parallel to the
// grid rows (record r belongs to grid row r). The record is also the record of the views' swap
// files, so its byte layout is a file format (little-endian, short strings with a length byte).
// Also the list table's text helpers and the sort of a view's rows by one column.

#include "core/vocabulary/MarketDigit.h"
#include "quoteviews/engine/TableColumns.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

inline constexpr int kTableRowSize = 304;
inline constexpr int kTableRowCount = 1000;
inline constexpr int32_t kNoFillPosition = 2147483647;

struct TTableRow {
    uint8_t Market = 255;                   // 0: market digit, 255 = empty row
    int16_t CodeNo = -1;                    // 2: code number, -1 = empty row
    int32_t FillPosition = kNoFillPosition; // 4: list position (list table) or filler's row number
    uint8_t Lending = 0;                    // 8: 1 = margin-lending stock (market-status views)
    uint8_t HighLow1 = 0;                   // 9: first high/low flags (1 high, 2 low, 3 both)
    int32_t High = 0;                       // 12
    int32_t Low = 0;                        // 16
    int32_t Current = 0;                    // 20
    uint8_t NoData = 0;                     // 24: list table: the stock has no data
    uint8_t HighLow2 = 0;                   // 25: second high/low flags (stop high/low)
    uint8_t Field26 = 0;                    // 26: the filling view's own byte
    QString Name;                           // 27: short string, up to 12 bytes
    QString HomePage;                       // 40: short string, up to 255 bytes
    uint8_t Field296 = 0;                   // 296: the filling view's own byte
    QString CodeText;                       // 297: short string, up to 4 bytes

    bool IsEmpty() const { return Market == TMarketDigit::None && CodeNo == -1 && FillPosition == kNoFillPosition; }
};

// A high/low flags byte (1 high side, 2 low side, 3 both).
constexpr bool HighSide(uint8_t flags) { return flags == 1 || flags == 3; }
constexpr bool LowSide(uint8_t flags) { return flags == 2 || flags == 3; }

// Index 0 holds the record of grid row 1.
using TTableRows = std::array<TTableRow, kTableRowCount>;

// What colours a cell of column id of view v (1-6) in the row of rec: the column's tone (a lending
// stock's code and name apart); in views 1-4 the row's new-price and then stop marks on the high,
// low and current columns, the later winning, and the ranking's rank column over all.
TCellTone TableCellTone(int view, int id, const TTableRow& rec);

// 304 bytes; texts too long for their field are cut at a whole character.
QByteArray SerialiseTableRow(const TTableRow& row);
// Reads one record from 304 bytes; a length byte beyond its field is cut to the field.
TTableRow ParseTableRow(const char* bytes);
void ResetTableRows(TTableRows& rows);

// Exchanges two records (1-based), as the sort and "順番を元に戻す" move rows.
void SwapTableRows(TTableRows& rows, int a, int b);

// ---- list table texts ----

// Trims characters up to the blank at both ends (full-width blanks stay).
QString TrimText(const QString& text);

// A record name that carries no data: the server's "該当無し" for a code it does not know, or blanks.
bool NoDataName(const QString& name);

// "指数", "東証", ... by market digit, sections named where a market has them; 4 blanks otherwise.
QString MarketText(int market, int section);
// The trimmed text right-aligned in width bytes ("%<width>s").
QString PadText(int width, const QString& text);

// ---- sorting ----

enum class TSortKind { Text, Decimal, Whole };

// The comparison kind of the column of view v titled header (whole numbers for no column);
// itemNumbersAsText: the 項番 column shows texts.
TSortKind TableSortKind(int view, const QString& header, bool itemNumbersAsText);

// One data row of a grid: its cells and its row record.
struct TSortRow {
    QStringList Cells;
    TTableRow Record;
};
// Sorts rows by column: direction 0 restores the fill order (the row whose fill position is k goes
// to place k), 1 ascending, 2 descending. Cells that are no number go last in both directions;
// equal values keep their order. Each cell is read once.
void SortTableRows(std::vector<TSortRow>& rows, int column, int direction, TSortKind kind);

// ---- list rows after a board slot is deleted ----

// The rows that refer to board slots: the row of slot n is dropped, rows of later slots refer to
// one slot lower, the remaining rows are packed in order and the freed rows emptied. Only the
// first `count` rows are looked at.
void RenumberListRowsAfterDelete(TTableRows& rows, int count, int slot);

} // namespace qv
