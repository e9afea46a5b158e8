#pragma once
// The signal-ranking date and index files: SMRKDATE.DAT (date and update sequence of the current
// rankings) and SMRKGIDX.DAT (a 512-byte head and 512-byte entries), their readers and the
// routine that keeps them current.

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

namespace qv::sim {

struct RankingDateRecord {
    static constexpr int kSize = 8;
    int32_t Date = 0;
    uint8_t Sequence = 0;
};

struct RankingIndexHeader {
    static constexpr int kSize = 512;
    int32_t Count = 0;
    int32_t Date = 0;
    uint8_t Sequence = 0;
};

struct RankingIndexEntry {
    static constexpr int kSize = 512;
    uint8_t Number = 0; // the low byte of the entry number
    QString Title;      // length byte and up to 255 characters
    uint16_t Value16 = 0;
    uint8_t Value8 = 0;
};

inline constexpr int kMaxIndexEntries = 100;

struct TRankingIndex {
    RankingDateRecord Date;
    RankingIndexHeader Head;
    std::vector<RankingIndexEntry> Entries;
};

// Readers of the local files in the data folder; false when the file cannot be opened (or is
// shorter than its record).
bool ReadRankingDate(const QString& folder, RankingDateRecord& out);
bool ReadRankingIndexHeader(const QString& folder, RankingIndexHeader& out);
// The head and its entries (at most 100; a file that ends early keeps the whole entries read).
bool ReadRankingIndex(const QString& folder, TRankingIndex& index);

// Downloads SMRKDATE.DAT, and SMRKGIDX.DAT when the local index head is missing or carries another
// date or sequence; then reads the index. download(name) returns 0 on success.
bool GetIndexFile(const QString& folder, const std::function<int(const QString&)>& download, TRankingIndex& index);

// "MM月DD日大引け更新" for a date strictly between 20130101 and 20500101, else empty.
QString RankingUpdateDateText(int32_t date);

} // namespace qv::sim
