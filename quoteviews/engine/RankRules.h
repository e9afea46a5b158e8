#pragma once
// The ranking and the market-status lists without widgets: the market and item choices with their
// request codes, the title and time texts, the field-slot maps of table views 1-4, one record of a
// ranking or list reply read field by field, its row record and cell texts, and the records the
// filter radios of a market-status list admit, in listing order.

#include "core/protocol/QVSockTables.h"
#include "quoteviews/engine/TableColumns.h"
#include "quoteviews/engine/TableRows.h"

#include <QString>

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

namespace qv {

// What the ranking and the market-status lists share: RankTable holds the records of one of them.
struct TRankListState {
    // Record counts: 0 ranking, 1 special quotes, 2 new highs and lows, 3 stop high and low.
    std::array<int32_t, 4> RecordCounts{};
    // The table state whose records RankTable holds (1 ranking, 2-4 the lists, 255 none).
    int TableKind = 255;
};
extern TRankListState RankListState;

// ---- choices ----
inline constexpr int kRankMarketLines = 11;
inline constexpr int kRankItemLines = 14;
inline constexpr int kListMarketLines = 9;
QString RankMarketText(int line); // empty outside the lines
int RankMarketCode(int line);     // -1 outside the lines
QString RankItemText(int line);
int RankItemCode(int line);
QString ListMarketText(int line);
int ListMarketCode(int line);
// Stocks asked for by size number 0-3 (15, 30, 50, 100; 30 for any other number).
int RankRowsOf(int sizeNo);
// "東証(全)値上げ率上位30位".
QString RankTitle(int marketLine, int itemLine, int rows);
// The title of the chart's code list built from table view 1-6: the market and the ranking item or
// list kind ("東証(ﾌﾟﾗｲﾑ)[値上げ率]", "全市場[特別気配]"), or the index list's name.
QString TableCodeListTitle(int view, int marketLine, int itemLine);
// The time label after a ranking fill: "--:-- 現在" when the first record carries no time, "hh:mm 現在"
// from the reply's time text, else the label as it was.
QString RankTimeLabel(const TRankRec& first, const QString& rankTime, const QString& current);

// Column id of each field slot in view 1-4; kNoColumn where a slot has no column.
std::array<uint8_t, kFieldSlots> RankFieldSlots(int view);

// ---- one record ----
struct TRankFields {
    uint8_t Market = 0;
    uint16_t CodeNo = 0;
    int8_t VolumeExp = 0;
    QString CodeText, Name;
    uint16_t Time = 65535;
    int16_t Status = 0;
    int32_t Open = kEmptyField, High = kEmptyField, Low = kEmptyField, Current = kEmptyField;
    int32_t Sell = kEmptyField, Buy = kEmptyField, SellQty = kEmptyField, BuyQty = kEmptyField;
    int32_t Volume = kEmptyField, PrevVolume = kEmptyField, PrevClose = kEmptyField;
    uint8_t StopFlags = 0, Section = 0, Lending = 0, HighLow = 0;
    double SplitRatio = 1;
    int8_t PrevVolumeExp = 0;
    int32_t Turnover = kEmptyField, Shares = kEmptyField;
    uint8_t Held = 0, Shown = 0;
    int16_t VolumeStep = 0;
    int Rank = 0;
    int64_t Trades = 0;
    int32_t Side = 0; // special quotes: 3 sell side, 4 buy side
    int32_t PrevHighDate = kEmptyField, PrevHigh = kEmptyField, PrevLowDate = kEmptyField, PrevLow = kEmptyField;
};
// view: 1 ranking (mode 26), 2 special quotes (64), 3 new highs and lows (62), 4 stop high and low (63).
TRankFields ReadRankRec(const TRankRec& r, int view);

// The row record of a listed record at fill position pos.
TTableRow RankRowRecord(const TRankFields& f, int view, int pos);

// Cell texts of one listed record by field slot; Always marks the slots written even when equal
// (market and the price cells that hold a value).
struct TRankCells {
    std::array<QString, kFieldSlots> Text;
    std::bitset<kFieldSlots> Has, Always;
};
// chars: the character count of the position each slot's column sits at.
TRankCells RankCellTexts(const TRankFields& f, const TTableRow& row, int view,
                         const std::array<int, kFieldSlots>& chars, int itemMethod);

// The quote ratio of a ranking row: (quote - base) / base x 100; false (a dash) when it has no base.
bool RankQuoteRatio(const TRankFields& f, int32_t quote, double& out);

// ---- market-status lists ----
// Indexes (0-based, into the records) of the records a list shows, in listing order: filter 0 all
// (two passes), 1 the first side, 2 the second; now the current-price switch of views 3 and 4.
// A record flagged both sides is listed once per fill (seen by code number and market).
std::vector<int> SelectListRecords(const std::vector<TRankFields>& recs, int view, int filter, int now);
// " ---- 銘柄" / "   12 銘柄".
QString ListCountText(int count);

} // namespace qv
