#pragma once
// The signal-ranking files SIMRK<nnn>.DAT (a 256-byte head and 256-byte records of which 149
// bytes are kept), when they are fetched again, the ranking list's filler with its row-to-record
// index, and the stocks handed to the main program (the lists of QVRES<nnn>.COD and SCQVCODE.DAT).

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/codes/CodeFiles.h"
#include "simulation/engine/RankingIndex.h"
#include "simulation/engine/ResultLists.h"

namespace qv::sim {

struct SignalRankingHeader {
    static constexpr int kSize = 256;
    static constexpr int kRecordSize = 256;
    int32_t Count = 0;
    int32_t Date = 0;
    uint8_t Sequence = 0;
    uint8_t TradingMode = 0; // 0 buy then sell, 1 sell then buy
    uint8_t SortKey = 0;
    uint8_t SortDirection = 255; // 255: no sort mark
};

inline constexpr int kRankingColumns = 22;
inline constexpr int kSortMarkColumns = 28;
using TSortMarks = std::array<uint8_t, kSortMarkColumns>;

// "SIMRK" + "%0.3d" of the kind + ".DAT".
QString RankingFileName(int kind);

// The first 256 bytes of the file; false when it is missing or shorter.
bool ReadRankingHeader(const QString& path, SignalRankingHeader& out);

enum class TRankingRead { Ok, Missing, Damaged };
// Reads the head and `Count` records; the records read before the file ended stay in `records`
// (cleared first), so a damaged file leaves Count and records.size() apart.
TRankingRead ReadRankingRecords(const QString& path, SignalRankingHeader& head,
                                std::vector<SignalRankingRecord>& records);

// The grid column that shows the head's sort key.
int RankingSortKeyColumn(int key);
// Clears the marks and sets the one the head gives (2 for direction 0, else 1; none for 255).
void SetRankingSortMarks(const SignalRankingHeader& head, TSortMarks& marks);

// Column widths of the ranking grid for a kind (-1 hidden).
const std::array<int, kRankingColumns>& RankingColumnWidths(int kind);
// The header texts of the ranking grid.
const QStringList& RankingHeaders();

enum class TRankingFetch { Present, Fetched, FetchFailed, RefetchFailed };
// Makes sure SIMRK<kind>.DAT is in the folder and carries the date file's date and sequence:
// downloads it when it is missing or stale. RefetchFailed: a stale file could not be renewed.
TRankingFetch EnsureRankingFile(const QString& folder, int kind, const RankingDateRecord& date,
                                const std::function<int(const QString&)>& download);

// The listed rows of a ranking: the row texts and, per row, the index of its record.
struct TRankingList {
    std::vector<QStringList> Rows;
    std::vector<int> RecordOf; // row r (0-based data row) -> record index
    std::vector<uint8_t> Highlight = std::vector<uint8_t>(100000, 0);
};
// Fills the list from the records kept (at most `count` of them), filtered by the win-rate choice.
TRankingList FillRankingList(std::vector<SignalRankingRecord>& records, int count, int kind, int winItem, int mode,
                             const std::function<QString(int)>& nameOf);

// Market digit as handed to the main program: 4 for market 9, else the market.
int HandOffMarketDigit(int market);
// The list title of QVRES<kind>.COD.
QString RankingListTitle(int kind);
// The proposed title of the registration window.
QString RankingRegisterTitle(int kind);

// The rows' records in list order: every listed row when fewer than two rows are checked, else
// the checked ones. checked[r]: data row r (0-based) is selected.
std::vector<int> HandOffRecords(const TRankingList& list, const std::vector<uint8_t>& checked);

// The header line of QVRES<kind>.COD (without CR LF): "V01" "04" " " + the date + the list title.
QByteArray RankingListHeader(int kind, int32_t serverDate);
// The stocks of the records named, in that order, as the main program reads them.
std::vector<THandOffStock> RankingHandOffStocks(const std::vector<SignalRankingRecord>& records,
                                                const std::vector<int>& which);
// The board's stocks: the first 30 candidates, each code number once (a repeat still counts).
std::vector<THandOffStock> RankingBoardStocks(const std::vector<SignalRankingRecord>& records,
                                              const std::vector<int>& candidates);

// The grid's cells as rows (row 0 the header), skipping the columns given: Shift-JIS, CR LF, every
// cell quoted with inner quotes doubled and followed by a comma. The file is written beside and
// renamed over, so a failed write keeps what was there.
bool WriteGridCsv(const std::vector<QStringList>& rows, const std::vector<int>& skipped, const QString& path);

} // namespace qv::sim
