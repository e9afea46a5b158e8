#pragma once
// The registered stock lists of the quote board (QVLIST<nn>.COD, 50 lists of up to 30 stocks with
// alarm limits) and of the 225 board (QV225B<nn>.COD, 5 lists of up to 225 codes), and the import
// of codes from any text file.
//
// Files are Shift-JIS text with CR LF line ends. Writers replace the file atomically (temporary
// file renamed over it), so a failed write never leaves a truncated list; a list without stocks
// has no file.

#include "core/numbers/NumberText.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace qv {

inline constexpr int kRegListCount = 50;
inline constexpr int kRegListCapacity = 30;
inline constexpr int k225ListCount = 5;
inline constexpr int k225ListCapacity = 225;
inline constexpr int kImportCapacity = 225;

// One stock of a registered list. An empty slot has code number 0xFFFF and everything else none.
struct TRegStockRec {
    uint16_t CodeNo = 0xFFFF;
    uint8_t Market = 255;
    int32_t Lower = kEmptyValue;
    int32_t Upper = kEmptyValue;
    int32_t AlarmItem = 255;
    int32_t FiredDate = kEmptyValue;
    uint8_t FiredState = 255;
    QString Code;

    bool operator==(const TRegStockRec&) const = default;
};

struct TRegCodeList {
    QString Title;
    std::vector<TRegStockRec> Stocks; // at most kRegListCapacity
};

// "QVLIST01.COD" .. "QVLIST50.COD" and "QV225B01.COD" .. "QV225B05.COD".
QString CodeListFileName(int listNo);
QString Code225ListFileName(int listNo);

// Strict whole-text integer (after trimming); false for anything else.
bool ParseListInt(const QString& text, int32_t& value);

// Stock lines (the title line excluded) as the registration dialog reads them: duplicates of code
// text and market skipped, at most 30 stocks, a firing of a date other than serverDate dropped.
std::vector<TRegStockRec> ParseStockLines(const QStringList& lines, int32_t serverDate);
// The 42-character line of one stock (44 when the fired state is 255 with a date).
QString FormatStockLine(const TRegStockRec& s);

enum class ListFileStatus { Ok, NotFound, Failed };
// Reads a list file. NotFound leaves `list` empty with an empty title.
ListFileStatus ReadRegCodeList(const QString& path, int32_t serverDate, TRegCodeList& list);
enum class ListWrite { Written, Deleted, Failed };
// Writes the title and every stock whose trimmed code is not empty; a list without stocks deletes
// the file (Deleted).
ListWrite WriteRegCodeList(const QString& path, const QString& title, const std::vector<TRegStockRec>& stocks);

// First line of a list file; empty when the file cannot be read.
QString ReadCodeListTitle(const QString& path);

// One code the quote board loads from a list (the board's row fields the list fills in).
struct TBoardListCode {
    int Line = 0; // index of the line it was read from, among the lines after the title
    QString Code;
    uint8_t Market = 0;
    int32_t AlarmItem = 255;
    int32_t Upper = kEmptyValue;
    int32_t Lower = kEmptyValue;
    bool UpperFiredToday = false;
    bool LowerFiredToday = false;
};
struct TBoardListLoad {
    QString Title;
    std::vector<TBoardListCode> Codes;
    bool AlarmActive = false; // at least one code carries an alarm item
};
// The board's reading of a list file: at most `capacity` distinct codes; market 4 reads as 0 and a
// session code takes its session kind (3 or 8) as market. False when the file is missing.
bool ReadBoardCodeList(const QString& path, int capacity, const QString& serverDate, TBoardListLoad& out);
// The same reading of a list file's lines (the title line first).
void ParseBoardCodeList(QStringList lines, int capacity, const QString& serverDate, TBoardListLoad& out);

// Records a fired price alarm (state 1 upper, 2 lower) in the bytes of a list file. The line the
// board loaded as `row` (1-based), when its first four characters are codeText, becomes its first
// 32 columns, dateText (8 columns), "," and the state: 3 when the line holds the other side's
// firing (or both) of the same date. Every other byte comes back as it was.
QByteArray MarkListAlarmBytes(const QByteArray& file, const QString& codeText, int row, int state,
                              const QString& dateText);

// ---- 225-board lists ----
struct T225Code {
    QString Code;
    uint8_t Market = 0;
    bool operator==(const T225Code&) const = default;
};
struct T225CodeList {
    QString Title;
    std::vector<T225Code> Codes; // at most k225ListCapacity
};
// Lines whose first four characters are not code characters are skipped, and so are repeats of a
// code text with the same market; codes after the 225th are ignored.
ListFileStatus Read225CodeList(const QString& path, T225CodeList& list);
ListWrite Write225CodeList(const QString& path, const QString& title, const std::vector<T225Code>& codes);

// ---- import of codes from a text file ----
struct TImportCode {
    QString Code;
    uint8_t Market = 0;
};
enum class ImportStatus { Ok, CannotOpen, EmptyFile, NotText, NoCodes, Failed };
struct TImportResult {
    ImportStatus Status = ImportStatus::Failed;
    std::vector<TImportCode> Codes; // at most kImportCapacity
    int Column = 0;                 // the column that won the vote
    QChar Separator;                // null when the lines have none
};
TImportResult ImportCodesFromBytes(const QByteArray& bytes);
TImportResult ImportCodesFromText(const QString& path);

// The message window's texts for a failed import: title, line 1, line 2 and icon kind.
struct TImportMessage {
    QString Title, Line1, Line2;
    int Icon = 0;
};
TImportMessage ImportFailureMessage(ImportStatus status);

// True when nobody else holds the file (no other lock on it); the check opens and closes at once.
// A missing file counts as free.
bool IsFileFree(const QString& path);

} // namespace qv
