#pragma once
// The files the viewer downloads into its data folder (business state, calendar, condition
// indexes, server result files) and the ones it writes for others (the result code list for the
// main program, the result table as CSV). Readers stop at the bounds below and at the bytes a
// file holds; a damaged file gives an error or the records present, never more.

#include "screening/engine/ResultFiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace qv::viewer {

inline constexpr int kMaxGroups = 29;
inline constexpr int kMaxConditionsPerGroup = 999;
inline constexpr int kConditionRecordSize = 543;
inline constexpr int kServerHeaderSize = 192;
inline constexpr int kServerRecordSize = 224;
inline constexpr int32_t kNoDate = 2147483647;

// The message box (title, up to three lines, icon kind 0-3); the window shows it modally.
using TMessageFn = std::function<void(const QString& title, const QString& line1, const QString& line2,
                                      const QString& line3, int icon)>;

// CPSTATE.DAT: the state byte (255 when the file is missing or shorter than 9 bytes) and the
// business date at offset 0 (0 when unreadable).
int ReadBusinessState(const QString& folder, int32_t* businessDate = nullptr);
int32_t ReadBusinessDate(const QString& folder, bool* ok = nullptr);

// XKVCalendar.dat: size / 4 dates in file order; false when the file cannot be read.
bool ReadCalendar(const QString& folder, std::vector<int32_t>& calendar);

// Deletes XKB*.RSL, XKVIndex??.dat, XKVCalendar.dat and CPSTATE.DAT of the folder.
void PurgeCachedFiles(const QString& folder);

struct TConditionEntry {
    uint16_t Number = 0;
    uint8_t BarKind = 0; // 1 day, 2 week, 3 month, 4 minute
    QByteArray Name;     // 33 bytes, trimmed and zero filled
    uint8_t Picture = 0;
    QByteArray Explanation; // 500 bytes
    QByteArray Tail;        // bytes 537-542, carried unchanged
    QString name() const;   // trimmed text
    QString explanation() const;
    static TConditionEntry parse(const char* p);
    void serialise(char* p) const;
};

struct TConditionGroup {
    QByteArray Name; // 33 bytes
    std::vector<TConditionEntry> Conditions;
    QString name() const;
};

struct TConditionIndex {
    QByteArray Title; // 33 bytes
    std::vector<TConditionGroup> Groups;
    QStringList GroupNames;
};

QString IndexFileName(int n);                       // XKVIndex<nn>.dat
QString ServerResultFileName(int number, int type); // XKB0000<nnnn><tt>.RSL
// The bytes of an index file (the test server writes the same layout).
QByteArray SerialiseConditionIndex(const TConditionIndex& index);

// Reads XKVIndex<nn>.dat; on a failure the message "警告" / "ファイル読み込みに失敗しました" /
// "処理を中止します" (icon 2) and the index stays as it was.
bool LoadConditionIndex(const QString& folder, int n, TConditionIndex& index, const TMessageFn& message);

// The server result header as the viewer reads it.
struct TServerResultHeader {
    int32_t Date = kNoDate;
    int16_t Byte4 = -1;
    uint8_t Format = 255;
    std::array<uint8_t, scr::kResultColumns> ColumnOrder{};
    std::array<uint16_t, scr::kResultColumns> Widths{};
    uint8_t SortColumn = 0;
    uint8_t SortDirection = 0;
    int16_t DateIndex = 0;
    std::array<uint8_t, 20> Display{};
    double BarDateTime = 0;
    std::array<uint8_t, 20> IndicatorIds{};
    std::array<uint8_t, 20> CriterionIds{};
    uint16_t Count = 0;
    static TServerResultHeader parse(const char* p);
    void serialise(char* p) const;
    // Condition rows: the leading rows with an indicator id other than 0 and 255.
    int RowCount() const;
};

// Header only: the defaults above when the file is missing or short.
TServerResultHeader ReadServerResultHeader(const QString& folder, int number, int type);

// The shown result: its header (with the layout of the last read that took it) and its hits.
struct TViewerResult {
    int Condition = -1;
    QString Title; // the shown condition's title, for the code list
    TServerResultHeader Header;
    std::vector<scr::THitRecord> Hits;
};

// Whether a record passes the market filter 1-6 (other values pass everything).
bool PassesMarketFilter(int filter, int market, int section, int indexEntry);

// Reads the result file: header (the layout only with takeLayout) and the hits passing the
// market filter, at most min(header count, records present, 6000). The limit mark is kept only
// when the search date is the business day. False after a message when the file cannot be read.
bool ReadResultFile(const QString& folder, int number, int type, bool takeLayout, int marketFilter, int32_t businessDay,
                    TViewerResult& result, const TMessageFn& message);

// The result record of a server hit (224 bytes; code text at 168-171).
QByteArray SerialiseServerRecord(const scr::THitRecord& hit);

// QVRES<nnn>.COD for the shown condition: nnn = the last three digits of "%0.4d"; hits in grid
// order, all of them when fewer than two are marked. False (nothing written) when nnn is out of
// range or the grid has no more than 5 rows; the message on a write failure.
bool WriteResultCodeList(const QString& folder, int condition, const TViewerResult& result,
                         const std::vector<int>& markedHits, int gridRows, const TMessageFn& message);
// The list number the main program is told: characters 2-4 of "%0.4d".
int CodeListNumber(int condition);
// The 5 characters of a hit in a code list or the board file.
QByteArray CodeListEntry(const scr::THitRecord& hit);

// SCQVCODE.DAT: at most 30 lines of code text and market digit. A file that cannot be written is
// told through message, as the result code list is.
bool WriteBoardCodeFile(const QString& folder, const std::vector<const scr::THitRecord*>& hits,
                        const TMessageFn& message);

// The grid as CSV (one line per row, header rows included).
bool SaveResultCsv(const QString& fileName, const std::vector<QStringList>& rows, const std::vector<int>& widths,
                   int codeColumn, const TMessageFn& message);

} // namespace qv::viewer
