#pragma once
// The row tables behind the adviser's twelve grids (pages A, B, C of four grids of up to 100
// rows), the wire records that fill them (the 40-byte condition hit of a result file, the
// 100-byte advice quote), the trails of the previous prices, the cell texts of the fifteen
// column kinds and the sort of a grid's rows.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "adviser/engine/AdviserFiles.h"
#include "adviser/engine/TickerContent.h"

namespace qv::adv {

inline constexpr int32_t kEmpty = 2147483647;
inline constexpr int kRowsPerGrid = 100;
inline constexpr int kConditionHeadSize = 16;
inline constexpr int kConditionHitSize = 40;
inline constexpr int kAdviceQuoteSize = 100;
inline constexpr int kColumnKinds = 15;

struct TAdviserStockDataRec {
    int32_t CodeNo = kEmpty;
    QString Name;
    uint8_t Market = 255;
    uint8_t Section = 255;
    uint8_t State = 255;
    uint8_t New = 255;
    int32_t RowNo = kEmpty;
    uint8_t Selected = 0;
    uint8_t SearchHit = 0;
    uint8_t Focus = 0;
    int32_t Open = kEmpty, Price2 = kEmpty, Price3 = kEmpty, Current = kEmpty, Volume = kEmpty;
    int32_t Price5Min = kEmpty, Price30Min = kEmpty, MorningClose = kEmpty;
    int32_t ExtractPrice = kEmpty;
    double Ratio = 2147483647.0;
    uint8_t DecimalsHeld = 255, DecimalsShown = 255;
    int32_t PrevClose = kEmpty;
    QString Code;
};

struct TRowQuoteTrailRec {
    int32_t Value16 = -1; // the advice record's 16-bit value; -1 = empty trail
    int32_t Value32 = kEmpty;
    uint8_t Market = 255;
    QString Code;
    std::array<int32_t, 5> Latest = {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}; // open, 2, 3, current, volume
    std::array<int32_t, 5> Previous = {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};
    bool empty() const { return Value16 == -1; }
};

struct TConditionHitRec {
    uint16_t CodeNo = 0;
    QString Name;
    uint8_t Market = 0, Section = 0, State = 0;
    int32_t ExtractPrice = 0;
    uint8_t New = 0;
    QString Code;
};
TConditionHitRec ParseConditionHit(const char* p);

struct TConditionFileHead {
    double DataTime = 0;         // days since 1899-12-30
    uint16_t NextUpdate = 65535; // hhmm
};
TConditionFileHead ParseConditionHead(const char* p);
// The data time as hhmm, rounded to the second first (45296.4375 -> 1030).
int DataTimeHhmm(double dataTime);

struct TAdviceQuoteRec {
    int32_t TickerValue0 = 0; // offset 0
    uint16_t Value16 = 0;     // offset 4
    uint8_t Market = 0;
    QString Name;
    uint8_t State = 0;
    double Ratio = 1.0;
    uint8_t DecimalsHeld = 0, DecimalsShown = 0;
    int32_t PrevClose = kEmpty;
    uint16_t Value41 = 0;            // offset 41
    uint8_t UpdateByte = 0;          // offset 45
    uint8_t Session = 0;             // offset 40: the ticker's session code
    std::array<int32_t, 5> Values{}; // open, price 2, price 3, current, volume
    int32_t Price5Min = kEmpty, Price30Min = kEmpty, MorningClose = kEmpty;
    QString Code;
};
TAdviceQuoteRec ParseAdviceQuote(const char* p);
// A ticker code's advice record into its ticker quote (the earlier time stays).
void MergeAdviceIntoTicker(TTickerQuote& q, const TAdviceQuoteRec& a);

// One schedule record per page: 0 next update hhmm (65535 unknown), 1 data time of the latest
// file, 2-5 data time of the file shown in grid 1-4.
using TUpdateScheduleRec = std::array<uint16_t, 6>;

// One entry of the advice-data request list.
struct TRequestEntry {
    QString Code;
    uint8_t Market = 0;
    int Grid = 0; // 1-4, 0 = a ticker code
};

struct TGridRows {
    std::array<TAdviserStockDataRec, kRowsPerGrid> Rows{};
    std::array<TRowQuoteTrailRec, kRowsPerGrid> Trail{};
    int Count = 0;
};

struct TAdviserPage {
    std::array<TGridRows, 4> Grids{};
    TUpdateScheduleRec Schedule{};
    std::vector<TRequestEntry> RequestList;
    TGridRows& grid(int g) { return Grids[static_cast<size_t>(g - 1)]; }
    const TGridRows& grid(int g) const { return Grids[static_cast<size_t>(g - 1)]; }
};

// Stores a condition file into grid g (1-4): the schedule words, the rows (at most 100; surplus
// traced once), the trails carried over by stock. False for a grid outside 1-4 or a payload
// shorter than its head. dataHhmm receives the file's data time.
bool StoreConditionHits(TAdviserPage& page, int grid, const QByteArray& payload, int* dataHhmm = nullptr,
                        const TraceFn& trace = {});
void CarryRowQuoteTrail(TGridRows& grid, const std::array<TRowQuoteTrailRec, kRowsPerGrid>& oldTrail);

// Applies advice records (in the order of the page's request list). Records of grid g are skipped
// when gridEnabled(g) is false; ticker records go to `ticker` (may be empty).
void ApplyAdviceQuotes(TAdviserPage& page, const QByteArray& payload, const std::function<bool(int)>& gridEnabled,
                       std::vector<TAdviceQuoteRec>* ticker);

// The change of current against base with the split ratio (|ratio - 1| or |ratio| within 1e-5:
// none). Empty when either price is empty.
struct TChange {
    bool empty = true;
    int64_t change = 0;
    double percent = 0;
};
TChange CalcAdjustedChange(int32_t current, int32_t base, double ratio);
bool IsTargetReached(const FileGroupRec& item, int32_t current, int32_t extraction);
QString MarketLabel(int market, int section);

// Column kinds 0-14: titles (variant 0, 1), widths in characters, default orders.
QString KindTitle(int kind, int variant);
int KindWidth(int kind);
extern const std::array<int, 12> kDefaultColumnsA;
extern const std::array<int, 14> kDefaultColumnsBC;
// The kind a header text names under the title variants (one per kind), -1 for none.
int KindOfTitle(const QString& title, const std::array<int, kColumnKinds>& variants);
// Title variants from RatioInfo (kinds 6, 7, 9, 8).
std::array<int, kColumnKinds> TitleVariants(const std::array<int32_t, 4>& ratioInfo);

struct TCellContext {
    bool afternoon = false;
    bool newFlag = true, tasseiFlag = true;
    const FileGroupRec* item = nullptr; // index entry of the grid (target)
    std::array<int, kColumnKinds> variants{};
};
// position: the row's place in the grid (1-based), which the "No" column shows.
QString CellText(const TAdviserStockDataRec& row, int kind, const TCellContext& ctx, int position);

// Sorts the first `count` rows by the cell texts of a kind: ascending (1) or descending (2),
// texts that are not numbers last; state 0 restores the file order (row numbers). The row
// numbers stay with their rows.
void SortRows(TGridRows& grid, int kind, int state, const TCellContext& ctx);

} // namespace qv::adv
