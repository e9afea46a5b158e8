#pragma once
// A search's hits: the hit records in memory, the result file QVRSL<nnn>.RSL with its code list
// QVRES<nnn>.COD for the main program, the swap files QVSSWAPF<n>.SWP and the grid's CSV.

#include "screening/engine/QVSFio.h"
#include "screening/engine/SearchTargets.h"

#include "platform/text/Real48.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace qv::scr {

inline constexpr int kHitRecordSize = 154;
inline constexpr int kResultHeaderSize = 192;
inline constexpr int kResultRecordSize = 224;
inline constexpr int kSearchHeaderSize = 312;
inline constexpr int kConditionColumns = 20;
inline constexpr int kResultColumns = 25;
inline constexpr int kMaxHits = 6000;
inline constexpr int kResultFormat = 9;

// The not-computable mark as a 6-byte real.
inline constexpr Real48Bytes kNotComputable48 = {0xA8, 0xFF, 0x0F, 0xA5, 0xD4, 0x68};

// Display kind from market number and section (the result table's market column).
int DisplayKind(int market, int section);

// 154 bytes.
struct THitRecord {
    uint32_t Time = 0x7FFFFFFF;                          // 0
    uint16_t HitNo = 0;                                  // 4
    uint16_t Code = 0;                                   // 6
    uint8_t MarketSlot = 0;                              // 8
    uint8_t Market = 0;                                  // 9
    uint8_t Section = 0;                                 // 10
    uint8_t Kind = 0;                                    // 11
    std::array<char, 13> Name{};                         // 12: length byte + 12 characters
    uint8_t Loan = 0;                                    // 25
    uint8_t Group = 0;                                   // 26
    std::array<Real48Bytes, kConditionColumns> Values{}; // 27
    uint8_t LimitMark = 0;                               // 147
    uint8_t CloseAtLimit = 0;                            // 148
    uint8_t ShownDecimals = 0;                           // 149
    std::array<char, 4> CodeText{};                      // 150
    bool operator==(const THitRecord&) const = default;

    QString name() const;
    void setName(const QString& name); // cut at a whole character within 12 bytes
    static THitRecord parse(const char* p);
    void serialise(char* p) const;
};

// 192 bytes.
struct TResultFileHeader {
    int32_t Date = 0;
    uint16_t Count = 0;
    uint8_t Format = kResultFormat;
    std::array<uint8_t, kResultColumns> ColumnOrder{}; // display column c (1-25) at index c - 1
    std::array<uint16_t, kResultColumns> Widths{};
    uint8_t SortColumn = 0;
    uint8_t SortDirection = 1;
    uint16_t DateIndex = 1;
    std::array<uint8_t, 18> Options{};
    std::array<uint8_t, kConditionColumns> Highlight{};
    double BarDateTime = 0;
    bool Rewritten = false; // bytes 160-191: 0 from a search, 255 after a layout rewrite
    bool operator==(const TResultFileHeader&) const = default;

    static TResultFileHeader parse(const char* p);
    void serialise(char* p) const;
};

// 312 bytes: the shown result's state; the head of a swap file.
struct TSearchHeader {
    uint16_t Condition = 0;
    uint8_t Saved = 0;
    uint8_t SortColumn = 0;
    uint8_t SortDirection = 1;
    std::array<uint8_t, kResultColumns> ColumnOrder{};
    std::array<uint16_t, kResultColumns> Widths{};
    uint8_t RowCount = 0;
    uint16_t HitCount = 0;
    int32_t Date = 0;
    uint16_t DateIndex = 0;
    std::array<char, 33> Title{}; // length byte + 32 characters
    std::array<uint8_t, kConditionColumns> IndicatorIds{};
    std::array<uint8_t, kConditionColumns> CriterionIds{};
    std::array<Real48Bytes, kConditionColumns> Averages{};
    std::array<uint8_t, kConditionColumns> Highlight{};
    double BarDateTime = 0;
    uint8_t BarKind = 0;
    uint8_t Format = 0;
    bool operator==(const TSearchHeader&) const = default;

    QString title() const;
    void setTitle(const QString& title); // cut at a whole character within 32 bytes
    static TSearchHeader parse(const char* p);
    void serialise(char* p) const;
};

// The result record of a hit (224 bytes) and back.
void SerialiseResultRecord(const THitRecord& hit, char* p);
THitRecord ParseResultRecord(const char* p);

QString ResultFileName(int number);     // QVRSL<nnn>.RSL
QString ResultCodeFileName(int number); // QVRES<nnn>.COD
QString SwapFileName(int n);            // QVSSWAPF<n>.SWP

// The hit table and the shown result, over the data folder.
class TResultStore {
public:
    explicit TResultStore(TScreenData& data) : data_(data) {}

    std::vector<THitRecord> Hits;
    TSearchHeader Search;
    int CurrentCondition = -1;

    bool WriteResultFile(int number, const TResultFileHeader& header);
    // With at least one hit: the header from the search state, the grid's column widths and the
    // search's target options; a result shown from its file only gets its layout rewritten.
    bool SaveSearchResult(int number, const std::array<uint16_t, kResultColumns>& gridWidths,
                          const std::array<uint8_t, 18>& targetOptions);
    // Rewrites the header's column order, widths and highlight flags; the records stay.
    bool UpdateResultFileLayout(int number, const std::array<uint8_t, kResultColumns>& order,
                                const std::array<uint16_t, kResultColumns>& widths,
                                const std::array<uint8_t, kConditionColumns>& highlight);
    bool ReadResultHeader(int number, TResultFileHeader& header);
    bool LoadResultFile(int number, TResultFileHeader& header);
    bool LoadTargetsFromResultFile(int number, TTargetList& targets);
    // Marked rows (0-based hit indices); with fewer than two marked, every hit.
    bool WriteResultCodeList(int number, const std::vector<int>& marked);
    bool SaveResultSwapFile(int n, int condition);
    bool LoadResultSwapFile(int n);
    void DeleteSwapFile(int n);
    void DeleteAllSwapFiles();

private:
    QByteArray codeListHead() const;
    void ioError(const QString& path, const QString& step);

    TScreenData& data_;
};

// Every row of the grid as a CSV line: the trimmed cells of the columns wider than 0, each but
// the grid's last column followed by ","; "*" is removed from the line when it reaches the code
// column; rows whose visible cells are all empty are left out.
bool SaveResultGridCsv(const QString& fileName, const std::vector<QStringList>& rows, const std::vector<int>& widths,
                       int codeColumn, TMessageSink* sink);

} // namespace qv::scr
