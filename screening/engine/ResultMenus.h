#pragma once
// Rules of the result and list menus without their windows: the numbered stock lists as the list
// grids show them, the entries the add-to-list dialog writes, the column chooser's items, deleting
// marked hits, the print colours of a result and the hand-off of hits to the main program.

#include "core/codes/CodeFiles.h"
#include "screening/engine/ConditionFile.h"
#include "screening/engine/ResultFiles.h"
#include "screening/engine/StockListFile.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace qv::scr {

using qv::kFreeListText;
using qv::TStockListRow;
// The rows of the data folder's lists (core's StockListRows).
std::vector<TStockListRow> StockListRows(const TScreenData& data, int mode);

// The cells of a stock row of the stock-list panel ("No", "市場", "ｺｰﾄﾞ", "銘柄名") from the stock's
// index entry of its market slot and listing kind.
QStringList StockListCodeRow(int row, const TStockIndexEntry& entry, const QString& codeText, const QString& name);
// "市場": the market mark and the section mark ("%4s"); empty for market numbers of 10 or more.
QString StockListMarketText(int market, int section);

// The entries of the marked hits (marks[i] nonzero) in hit order for a stock list: the code
// text from the code table and the market slot as digit, "5" for a listing on market 5 in the
// Osaka slot.
std::vector<std::pair<QString, char>> MarkedHitEntries(const TScreenData& data, const std::vector<THitRecord>& hits,
                                                       const std::vector<uint8_t>& marks);

// The column chooser's item texts: the five fixed titles, then per condition row the indicator
// name right-aligned in 16 characters, "[", the criterion name (trimmed, at most 16), "]". With
// the time column off its item gets "(無効)".
QStringList ColumnChooserItems(const TSearchHeader& header, int conditionRows, bool timeColumnOff);
QString ResultColumnTitle(int id); // ids 1-5

// Removes the marked hits (keeping the others' order) and clears their marks; returns how many
// went. The saved flag of the search header is set.
int DeleteMarkedHits(std::vector<THitRecord>& hits, std::vector<uint8_t>& marks, TSearchHeader& header);

// The column layout reset of a result (tag 0 the initial layout, 1 the plain order, 2 the default
// widths of the shown columns). defaultWidth gives an id's default width in the grid's font; the
// time column (id 2) is shown only for a search on the newest bar. With tag 0 or 1 the header's
// indicator and criterion ids are taken from the condition's rows.
void ResetColumnLayout(TSearchHeader& header, int tag, const TConditionRecord& condition,
                       const std::function<int(int id)>& defaultWidth);

// The stocks of the marked hits for the main program: market number 9 gives digit 4, 5 gives 5,
// otherwise the market slot (company: only 9 is remapped).
THandOffStock HitHandOffStock(const TScreenData& data, const THitRecord& hit, bool forCompany);
// The board's stocks from the marked hits (at most 30), by the same market rule as the chart.
std::vector<THandOffStock> BoardStocksFromHits(const TScreenData& data, const std::vector<THitRecord>& hits,
                                               const std::vector<uint8_t>& marks);

// Font colour of a limit-marked condition cell (entries of the slot's colour record: 20, 21, 24,
// 25), or -1 for none. newFormat: a new search or a result file of format 7 or later.
int LimitColourEntry(int indicatorId, int limitMark, int closeAtLimit, bool newFormat);

} // namespace qv::scr
