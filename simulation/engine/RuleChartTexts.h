#pragma once
// What the rule chart of one result shows besides the chart itself, without widgets: the sign
// explanations, the trade history rows, the summary lines, the statistics of the result grid,
// the value-grid texts, the indicator catalogue and the rule chart's indicator list, the title,
// and the profit curve and trade marks over the shown bars.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "chart/model/ChartRecords.h"
#include "simulation/engine/ResultLists.h"

namespace qv::sim {

// ---- sign explanations ----
QString SignExplanationText(int technical, bool buySign);
// Entry and exit lines of the rule chart.
std::pair<QString, QString> BuildSignExplanation(int mode, int technical, TBarKind kind, bool rankingDetail,
                                                 int rankingSide);
struct TSignLists {
    QString BuyCaption, SellCaption; // Label17, Label18
    QStringList K, U;                // 16 lines each
    QString Side;                    // Panel28: "買い" or "売り"
};
TSignLists SignExplanationLists(int mode, TBarKind kind);

// ---- the shown result ----
struct TShownResult {
    int Technical = 0, Parameter = 0;
    int Rank = 0, RankCount = 0;         // overall
    int TechRank = 0, TechRankCount = 0; // within the technical
    RuleResult Values;                   // the record's values
    double AvgInvestment = 0, ProfitRate = 0;
    int Grid = 1, Row = 1;
};

// The program-wide result record of the result grid.
struct TSimulationResult {
    double Realised = 0, Profit = 0, Loss = 0;
    uint16_t Trades = 0, Wins = 0, Losses = 0;
    double WinRate = 0, LargestGain = 0, LargestLoss = 0, AvgGain = 0, AvgLoss = 0, Ratio = 0;
    double HoldWins = 0, HoldLosses = 0;
};
void ExportShownResult(const TShownResult& s, TSimulationResult& out);
// The sixteen labels and the value texts of SimResultGrid.
QStringList ResultStatisticsLabels();
QStringList ResultStatisticsTexts(const TSimulationResult& r, double avgInvestment, double profitRate, int held,
                                  int shown);

// ---- trade history ----
// The chart's bars as the history and the value grid read them: keys and closes, bar 1 newest.
struct TShownBars {
    std::vector<int32_t> Keys;   // [1..n]
    std::vector<int32_t> Closes; // [1..n]
    int count() const { return Keys.empty() ? 0 : static_cast<int>(Keys.size()) - 1; }
};
struct TTradeHistory {
    std::vector<std::array<QString, 6>> Rows; // rows 0..RowCount-1 (0 spacer, 1 header)
    bool OpenLast = false;                    // the last listed trade shown at the current price
};
struct THistoryInput {
    const TradeList* Trades = nullptr;
    const TShownBars* Bars = nullptr;
    int Mode = 0; // trade mode (ranking detail: the ranking's side)
    TBarKind Kind = TBarKind::Day;
    int EndState = 2;
    int32_t Unit = 1;
    int Held = 0, Shown = 0;
};
TTradeHistory ShowTradeHistory(const THistoryInput& in);

// The four summary lines: {label1, value1, unit1, label2, value2, unit2} each.
std::array<std::array<QString, 6>, 4> TradeSummaryLines(const TShownResult& s, const TTradeHistory& history, int mode,
                                                        bool rankingDetail, int rankingSide, const TradeList* trades,
                                                        int held, int shown);

// ---- value grid ----
QString ValueGridDateText(bool minuteBars, int32_t key);
// Signs of the close column: entry and exit signs of the trade mode appended at the trades' bars;
// rows are the shown bars oldest first (row r = bar count - r + 1).
struct TValueSigns {
    std::vector<QString> Close; // [0..rows-1] suffix of the close column
};
// The evening session's index codes (session kind 3) book their last trade on the two newest bars
// by the trade list's on-newest flags; the last trade's marks there follow those flags.
struct TNewestMarkRule {
    bool Evening = false;
    uint8_t EntryFlag = 0, ExitFlag = 0;
    // Whether the last trade's entry (or exit) mark may go on bar b (1 newest).
    bool allows(bool entry, int bar) const;
};
TValueSigns TradeSignSuffixes(const TradeList& trades, const std::vector<int32_t>& keysOldestFirst, int mode,
                              const std::vector<bool>& hasValue, const TNewestMarkRule& newest = {});
// The trade sign of a value-grid cell: the last "△" or "▽" in it, empty when none.
QString ValueCellSign(const QString& cell);
// With the grid's column 6 (the rule's indicator): a row whose close cell carries a trade sign
// (not the "○" of a position held from before) gets that sign before column 6's value; then every
// row below an entry whose close cell has no sign gets the entry sign, so that a held position
// carries it on all its rows. Rows oldest first.
void MarkHeldPositionRows(std::vector<QString>& close, std::vector<QString>& column6, int mode);
// SimTableLabel1: code, the reply's 12-character name, "*" for the mark byte, market and section.
QString SimChartTitleText(const QString& code, const QString& name, int mark, int market, int section);

// ---- indicator catalogue and the rule chart's indicators ----
struct TCatalogueRecord {
    int Code = 0;
    int Pane = 1;  // default pane: 1 upper, 2 lower
    int Scale = 0; // 1: no scale of its own
    std::array<int32_t, 25> Params{};
    std::array<int32_t, 5> Colors{};
};
// QVTECH.DAT of the data folder; false when it cannot be opened.
bool ReadIndicatorCatalogue(const QString& folder, bool minuteMode, std::vector<TCatalogueRecord>& out);
int RuleChartIndicatorCode(int technical);
// The indicator list: price, the profit curve and the technical's indicator at p.
std::vector<TTechEntry> SetupRuleChartIndicators(int technical, int p, bool addAverage, int chartMode,
                                                 bool rankingDetail, const std::vector<TCatalogueRecord>& catalogue);
// Trading days shown for a minute kind (0-5) and period index (0-4).
int MinuteChartDays(TBarKind kind, int periodIndex);
QString RuleChartTitle(int technical, int p, int mode, TBarKind kind);

// ---- profit curve and trade marks ----
inline constexpr int kProfitCurveCode = 999;
// Values [1..n] (bar 1 newest) of the cumulative realised profit; empty (2147483647) before the
// first closing trade. keys: the shown bars' keys, bar 1 newest.
std::vector<double> ProfitCurve(const TradeList& trades, const std::vector<int32_t>& keys, int count, int mode,
                                bool minuteBars);
struct TTradeMark {
    int Bar = 0;      // bar number (1 newest)
    bool Buy = false; // buy mark (below the bar) or sell mark (above)
};
std::vector<TTradeMark> TradeMarks(const TradeList& trades, const std::vector<int32_t>& keys, int count, int mode,
                                   int endState, const TNewestMarkRule& newest = {});

} // namespace qv::sim
