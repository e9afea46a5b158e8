#pragma once
// The adviser's own files: the condition index Index2.dat (fetched from the service, read back),
// the focus stocks FocusCode.dat, the day's extraction history (the service's
// XKB0000000000ADV2.TIM, held in memory for the time line) and the CSV text of a grid.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace qv::adv {

using TraceFn = std::function<void(const QString&)>;

// ---- Index2.dat ----
inline constexpr int kIndexRecSize = 640;
inline constexpr int kIndexCapacity = 100;

struct FileGroupRec {
    uint16_t ConditionNo = 65535;
    QString Name;
    QString FileName;
    uint8_t PageKind = 255;  // 0 page A, 1 market pages
    uint8_t TargetPct = 255; // 0 = none
    uint8_t Direction = 0;   // 0 rise, 1 fall
    bool empty() const { return ConditionNo == 65535; }
};

struct TIndex2 {
    std::array<FileGroupRec, kIndexCapacity + 1> Items{}; // 0 never filled
    int Count = 0;
    // Entry 1-Count of a condition number, 0 when absent.
    int FindIndexItem(int conditionNo) const;
    // Page B: the grid-th entry of page kind 1; page C: the (grid + 4)-th; fewer: the last one.
    int ItemOfMarketGrid(int page, int grid) const;
};

// Reads the file's bytes: N clamped to min(N, 100, what the bytes hold). Surplus records are
// traced once.
void ParseIndex2(const QByteArray& bytes, TIndex2& index, const TraceFn& trace = {});
// False with the trace lines when the file is missing or cannot be read.
bool LoadIndex2(const QString& path, TIndex2& index, const TraceFn& trace = {});
// Writes the reply payload through a temporary file and a rename; false (and the old file kept,
// failure set to the trace's error line) when it cannot be written.
bool SaveIndex2Reply(const QString& path, const QByteArray& payload, const TraceFn& trace = {},
                     QString* failure = nullptr);

// ---- FocusCode.dat ----
struct TFocusCode {
    QString Code; // up to 4 characters
    uint8_t Market = 0;
};
inline constexpr int kFocusCapacity = 6000;
bool LoadFocusCodes(const QString& path, std::vector<TFocusCode>& out, const TraceFn& trace = {});
bool SaveFocusCodes(const QString& path, const std::vector<TFocusCode>& codes, const TraceFn& trace = {});

// ---- extraction history ----
inline constexpr int kHistoryFirstCode = 1301;
inline constexpr int kHistoryLastCode = 9999;
inline constexpr int kHistorySlotEntries = 100;

struct THistoryEntry {
    int32_t Seq = 0;   // position in the file, from 1
    uint8_t Kind = 0;  // 1 extracted, 2 removed
    uint16_t Time = 0; // hhmm
    uint16_t ConditionNo = 0;
    uint8_t Market = 0;
    uint8_t Section = 0;
};
struct THistorySlot {
    uint16_t Count = 0;
    QString Code;
    std::array<THistoryEntry, kHistorySlotEntries> Entries{};
};

class ExtractHistoryTable {
public:
    ExtractHistoryTable();
    THistorySlot& slot(int codeNo) { return slots_[static_cast<size_t>(codeNo - kHistoryFirstCode)]; }
    const THistorySlot& slot(int codeNo) const { return slots_[static_cast<size_t>(codeNo - kHistoryFirstCode)]; }
    void ClearCounts();
    bool reachedMaximum = false; // header byte 0
    int records = 0;             // records read from the last payload

private:
    std::vector<THistorySlot> slots_;
};

// Fills the table from a mode-185 payload; codes outside 1301-9999 are skipped, entries beyond a
// slot's 100 are ignored and traced once.
void StoreExtractHistory(const QByteArray& payload, ExtractHistoryTable& table, bool debugMode,
                         const TraceFn& trace = {});

// ---- CSV ----
// One line per row (titles included): the trimmed texts of the columns wider than 0 pixels,
// joined by "," and a CR LF. False when the file cannot be written.
QByteArray GridCsvText(const std::vector<QStringList>& rows, const std::vector<int>& widths);
bool SaveGridCsv(const QString& path, const std::vector<QStringList>& rows, const std::vector<int>& widths);

} // namespace qv::adv
