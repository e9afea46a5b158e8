#pragma once
// The ordering and the lists of the optimiser's results and of the signal rankings: the one
// record sort with the key tables of the result array, the by-technical list and the ranking
// records; compaction; the ranks within a technical; the row texts of the three lists; the
// header sorts with their tie passes; the money texts.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "simulation/engine/RuleBacktest.h"

namespace qv::sim {

// Key numbers of the working result array and the result list (= IdxListGrid's columns).
inline constexpr int kKeyRank = 0, kKeyTechnical = 1, kKeyParameter = 2, kKeyRealised = 5, kKeyWinCount = 11,
                     kKeyWinRate = 13, kKeyTechRank = 14, kKeyPayoff = 22;
// Key numbers of the by-technical list (= IdxOneGrid's columns).
inline constexpr int kOneKeyRealised = 4, kOneKeyPayoff = 21;

double ResultSortValue(const RuleResult& r, int key);
double TechnicalSortValue(const RuleResult& r, int key);
// Sort slots first..last (1-based) in place; descending = larger first. Equal keys end in no
// defined order.
void SortResultList(std::vector<RuleResult>& list, int first, int last, int key, bool descending);
void SortTechnicalList(std::vector<RuleResult>& list, int first, int last, int key, bool descending);

// Used records (parameter other than 0) moved to the front in their order, empty slots after
// them; the number of used records.
int CompactResults(std::vector<RuleResult>& list);

// The initial order over slots 1..count: realised profit descending, then only the leading
// group refined by win rate (desc), win count (desc), parameter (asc).
void OrderLeadingGroup(std::vector<RuleResult>& list, int count, bool technicalKeys);

// Competition rank by realised profit within each technical, [technical 1-16][parameter 1-660].
using TTechnicalRankTable = std::array<std::array<uint16_t, kMaxParameter + 1>, kTechnicals + 1>;

// The working array sorted by realised profit descending, the records of technical t copied in
// that order into techList (slots 1..; the rest cleared). The count of records copied.
int SelectTechnicalResults(std::vector<RuleResult>& work, int t, std::vector<RuleResult>& techList);
// Ranks of every technical (the working array is left sorted by realised profit, in the order one
// selection per technical leaves it).
void ComputeTechnicalRanks(std::vector<RuleResult>& work, TTechnicalRankTable& table);

// What the list texts need besides the record.
struct TListTextContext {
    int Held = 0;  // price decimals held by the chart engine
    int Shown = 0; // price decimals shown
    int Mode = 0;  // 0 buy first, 1 sell first
    TBarKind Kind = TBarKind::Day;
};

// Money with thousands separators and "▲" for a negative amount, from a value holding `held`
// decimals shown with `shown` decimals.
QString FormatYenAmount(int held, int shown, double value);
// "本", "日", "週" or "月".
QString BarUnitWord(TBarKind kind);
// Parameter texts of the three lists and of the best-result label.
QString ParameterText(int technical, int p, int mode);
QString BestParameterText(int technical, int p, int mode);

// Average investment (mean entry amount, 0 without trades) and profit rate of a result.
struct TInvestment {
    double Average = 0;
    double Rate = 0;
};
TInvestment AverageInvestment(const TradeList& trades, double realised);

// The best-result panel's win percentage ("%5.0f" + "%"): 100 with wins only, -100 with losses
// only, 0 with neither.
QString BestWinPercentText(int wins, int losses);

// Row texts: 25 for the all-results grid, 24 for the by-technical grid.
QStringList ResultRowTexts(const RuleResult& r, bool allResults, double rate, const TListTextContext& ctx);

// The state the result views keep between the run and the header sorts.
struct TResultViewState {
    TTechnicalRankTable TechRanks{};
    std::array<int, kTechnicals + 1> TechnicalResultCounts{};
    std::vector<RuleResult> TechnicalList = std::vector<RuleResult>(kResultSlots + 1);
    int ResultRows = 0;
    int TechnicalRows = 0;
    double ListMaxProfit = 0, ListMaxLoss = 0;
    double OneMaxProfit = 0, OneMaxLoss = 0;
    int BestTechnical = 0, BestParameter = 0;
};

using TTradeLookup = std::function<const TradeList&(int technical, int parameter)>;

// The record work of FillResultList: maxima, average investment and profit rate written back
// (also into the working array's record of the same technical and parameter), the rank within
// the technical from the table while the record holds 0, the row count and the technical counts.
void PrepareResultList(std::vector<RuleResult>& list, std::vector<RuleResult>& work, const TTradeLookup& trades,
                       TResultViewState& state);
// The record work of FillTechnicalList: compaction, maxima, the average investment, the overall
// rank at offset 36 while it holds 0; the row count.
void PrepareTechnicalList(const std::vector<RuleResult>& resultList, const TTradeLookup& trades,
                          TResultViewState& state);
// FillTechnicalResults' ordering of TechnicalList for technical t: ranks within the technical as
// the rank, the initial order.
void OrderTechnicalResults(int t, TResultViewState& state);

// Row count of IdxListGrid for a "上位N" choice (tag 0-4) and a result count.
int ResultListRowCount(int tag, int results);

// Header sorts with the tie passes (slots 1..count).
bool ResultListColumnSorts(int column);
bool TechnicalListColumnSorts(int column);
void SortResultListByColumn(std::vector<RuleResult>& list, int count, int column, bool descending);
void SortTechnicalListByColumn(std::vector<RuleResult>& list, int count, int column, bool descending);

// ---- signal rankings ----

// The kept 149 bytes of a SIMRK<nnn>.DAT record.
struct SignalRankingRecord {
    static constexpr int kSize = 149;
    std::array<uint8_t, kSize> Bytes{};

    int32_t i32(int off) const;
    uint16_t u16(int off) const;
    float f32(int off) const;
    uint8_t u8(int off) const { return Bytes[static_cast<size_t>(off)]; }
    void setI32(int off, int32_t v);
    void setU16(int off, uint16_t v);
    void setF32(int off, float v);

    int32_t CodeNumber() const { return i32(4); }
    int32_t MarketDigit() const { return i32(8); }
    RuleResult Result() const { return RuleResult::fromBytes(Bytes.data() + 12); }
    uint8_t Signal() const { return u8(95); }
    uint8_t Highlight() const { return u8(126); }
    int Decimals() const { return u8(127) == 255 ? 0 : u8(127); }
    QString CodeText() const;
    // The 12-byte name of the file without control bytes and blanks.
    QString FileName() const;
    // The shown name written by the list filler (offset 132, length byte and up to 12 bytes).
    QByteArray ShownName() const;
    void setShownName(const QString& name);
};

inline constexpr int kRankingKinds = 8;
// Win-rate thresholds of the choice `item` (0-18) for ranking kind 1-8.
int RankingWinRateThreshold(int kind, int item);
// Whether a record is listed for the kind and the win-rate choice.
bool RankingRecordListed(int kind, int item, const SignalRankingRecord& r);
// Timing texts ("買いタイミング", "売りタイミング") of a technical.
QString RankingTimingText(int technical, int which);

double RankingSortValue(const SignalRankingRecord& r, int key);
void SortRankingRecords(std::vector<SignalRankingRecord>& records, int first, int last, int key, bool descending);

// The 22 row texts of a listed record; writes its shown name. nameOf: the code table's name of a
// code number (empty when unknown).
QStringList RankingRowTexts(SignalRankingRecord& r, int mode, const std::function<QString(int)>& nameOf);
// The highlight key of a record (code digits then market digit), -1 when it has none.
int RankingHighlightKey(const SignalRankingRecord& r);
// "MM月DD日大引" + "%4d" of the count + "件".
QString RankingCountLabel(int32_t indexDate, int count);

// The header sort of the ranking grid: the key of a column (-1: the column does not sort).
int RankingColumnKey(int column);
// Sorts records (all of them) by the column with the win-rate tie passes.
void SortRankingByColumn(std::vector<SignalRankingRecord>& records, int column, bool descending);

} // namespace qv::sim
