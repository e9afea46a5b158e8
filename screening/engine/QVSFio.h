#pragma once
// The screening program's local price database: its fixed-record files, their record layouts,
// the tables read from the installation and received files, and the small read, upgrade and
// reset operations over the data folder.
//
// All integers are little-endian, all texts Shift-JIS. Every record has one definition here:
// a size constant and parse/serialise over the exact bytes.

#include "core/protocol/CodeNameRecord.h"
#include "platform/files/CheckedWriter.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv::files {
class FileGeneration;
}

namespace qv::scr {

inline constexpr int kFirstCode = 1301;
inline constexpr int kLastCode = 9999;
inline constexpr int kCodeCount = kLastCode - kFirstCode + 1; // 8699
inline constexpr int kFileSlots = 8;
inline constexpr int kMarketSlots = 3;
inline constexpr int kMaxBars = 500;
inline constexpr int kMaxSplits = 20;
inline constexpr int kMaxCodeNames = 6000;
inline constexpr int kMarginSlot = 4;

inline constexpr int kIndexEntrySize = 26;
inline constexpr int kMarketBlockSize = 8 * kIndexEntrySize; // 208
inline constexpr int kSplitEntrySize = 9;
inline constexpr int kIndexRecordSize = 816;
inline constexpr int kIndexNameOffset = 624;
inline constexpr int kIndexSplitOffset = 636;
inline constexpr int kOldIndexRecordSize = 552;
inline constexpr int kOldIndexEntrySize = 15;
inline constexpr int kOldIndexNameOffset = 360;
inline constexpr int kOldIndexSplitOffset = 372;
inline constexpr qint64 kOldIndexFileSize = qint64(kCodeCount) * kOldIndexRecordSize; // 4801848
inline constexpr int kStoredBarSize = 20;
inline constexpr int kBarRecordSize = kMaxBars * kStoredBarSize; // 10000
inline constexpr int kStoredMarginSize = 8;
inline constexpr int kMarginRecordSize = kMaxBars * kStoredMarginSize; // 4000
inline constexpr int kDateTableSize = kFileSlots * kMaxBars * 4;       // 16000
inline constexpr int kSectionRecSize = 5;
inline constexpr int kMaxCalendarEntries = 3000;

inline constexpr int32_t kNoValue = 2147483647;
inline constexpr uint16_t kNoRecord = 0xFFFF;
inline constexpr int32_t kNoDate = 65535;

// File slot 1-8: data file, kind name of the progress texts, compressed file of its archive.
QString DataFileName(int fileSlot);
QString KindName(int fileSlot); // kinds 1-9 ("業績" for 9)
QString CompressedFileName(int fileSlot);
// Search bar kind 1-7 -> file slot (one more above 3).
int BarKindToFileSlot(int barKind);
// Market number -> market slot: 1->1, 2->2, 3->3, 5->2, 9->3, others capped at 3.
int MarketToSlot(int market);

// 9 bytes: split date yyyymmdd, ratio x 100000, week-end flag of the day the split was reported.
struct TSplitEntry {
    int32_t Date = kNoValue;
    int32_t Ratio = kNoValue;
    uint8_t WeekEnd = 0;
    bool operator==(const TSplitEntry&) const = default;
};

// 26 bytes: one market slot's entry of one file slot.
struct TStockIndexEntry {
    uint16_t RecordNo = kNoRecord; // 0
    int16_t Count = 0;             // 2
    uint8_t VolumeExp = 0;         // 4
    uint16_t Time = 0xFFFF;        // 5
    uint8_t Market = 255;          // 7
    uint8_t Section = 255;         // 8
    uint8_t Loan = 0;              // 9
    uint8_t Type = 0;              // 10
    uint8_t Class = 0;             // 11
    uint8_t Group = 0;             // 12
    uint8_t Class1 = 0;            // 13
    uint8_t Class2 = 0;            // 14
    int32_t Dividend = 0;          // 15
    uint8_t Decimals = 0;          // 19
    uint8_t ShownDecimals = 0;     // 20
    int32_t Extra = 0;             // 21
    uint8_t ExtraByte = 0;         // 25
    bool operator==(const TStockIndexEntry&) const = default;

    static TStockIndexEntry parse(const char* p);
    void serialise(char* p) const;
};

// 816 bytes: 3 market blocks of 8 entries, the 12-byte name, 20 splits (entry 1 the newest).
struct TStockIndexRecord {
    TStockIndexEntry Entry[kMarketSlots][kFileSlots];
    std::array<char, 12> Name{};
    TSplitEntry Split[kMaxSplits];
    bool operator==(const TStockIndexRecord&) const = default;

    // Market slot 1-3, file slot 1-8.
    TStockIndexEntry& at(int marketSlot, int fileSlot) { return Entry[marketSlot - 1][fileSlot - 1]; }
    const TStockIndexEntry& at(int marketSlot, int fileSlot) const { return Entry[marketSlot - 1][fileSlot - 1]; }
    QString name() const;
    void setName(const char* name12);

    static TStockIndexRecord parse(const char* p);
    void serialise(char* p) const;
    QByteArray bytes() const;
};
// The empty record: every entry empty, the name 12 blanks, every split empty.
TStockIndexRecord InitStockIndexRecord();

// 20 bytes of a price data record.
struct TStoredBar {
    uint32_t Open = 0, High = 0, Low = 0, Close = 0, Volume = 0;
    bool operator==(const TStoredBar&) const = default;
};
// 8 bytes of a margin record.
struct TStoredMargin {
    int32_t Sell = 0, Buy = 0;
    bool operator==(const TStoredMargin&) const = default;
};
// 10000-byte data record (item 0 = bar 1, the newest) and 4000-byte margin record.
std::vector<TStoredBar> ParseBarRecord(const char* p);
void SerialiseBarRecord(const std::vector<TStoredBar>& bars, char* p); // zeros after the bars
std::vector<TStoredMargin> ParseMarginRecord(const char* p);
void SerialiseMarginRecord(const std::vector<TStoredMargin>& points, char* p);

// SCGDATE.DAT: 8 rows (file slots) of 500 dates, index 1 the newest, 65535 where no bar is.
struct TDateTable {
    std::array<std::array<int32_t, kMaxBars>, kFileSlots> Row{};
    int32_t& at(int fileSlot, int index) { return Row[size_t(fileSlot - 1)][size_t(index - 1)]; }
    int32_t at(int fileSlot, int index) const { return Row[size_t(fileSlot - 1)][size_t(index - 1)]; }
    static TDateTable parse(const char* p);
    void serialise(char* p) const;
};

// A calendar line of QVSKRDATE.txt.
struct TKrDate {
    int32_t Date = 0;
    uint8_t WeekStart = 0;
    uint8_t MonthStart = 0;
};

// Delphi's IOResult numbers for what a record file reports.
enum IoResult : int {
    IoOk = 0,
    IoFileNotFound = 2,
    IoAccessDenied = 5,
    IoReadError = 100,
    IoWriteError = 101,
    IoNotOpen = 103
};

// A file of fixed-size records. Reads are exact: a short read fails with IoReadError.
class TRecordFile {
public:
    enum Mode { ReadShared, ReadWrite, Create };
    TRecordFile() = default;
    TRecordFile(const TRecordFile&) = delete;
    TRecordFile& operator=(const TRecordFile&) = delete;

    bool open(const QString& path, int recordSize, Mode mode);
    void close();
    bool isOpen() const { return file_.isOpen(); }
    qint64 recordCount() const;
    bool read(qint64 recordNo, char* buffer);
    bool write(qint64 recordNo, const char* buffer);
    // Appends one record at the end.
    bool append(const char* buffer);
    // Hands buffered writes to the system; false (IoWriteError) when they could not be written.
    bool flush();
    int ioResult() const { return io_; }
    QString errorString() const { return file_.errorString(); }
    QString path() const { return file_.fileName(); }

private:
    QFile file_;
    int recordSize_ = 1;
    int io_ = IoOk;
};

// Size of a file read with shared access; -1 when it cannot be opened.
qint64 FileSizeOf(const QString& path);

// Notices of the data unit (the message window of the program, or a test's recorder).
class TMessageSink {
public:
    virtual ~TMessageSink() = default;
    // Icon kinds 0 information, 1 question, 2 caution, 3 error.
    virtual void ShowInfoMessage(const QString& title, const QString& line1, const QString& line2, const QString& line3,
                                 int iconKind, bool modal) = 0;
};

// Module state of the data unit over one data folder (ends with '/').
class TScreenData {
public:
    explicit TScreenData(const QString& dataFolder, TMessageSink* sink = nullptr);
    ~TScreenData();

    const QString& folder() const { return folder_; }
    QString path(const QString& name) const { return folder_ + name; }
    TMessageSink* sink() const { return sink_; }
    void setSink(TMessageSink* sink) { sink_ = sink; }

    // Code table (allcodename.dat, the all-names records), at most 6000 records.
    std::vector<TCodeNameRec> CodeNames;
    bool LoadCodeNameTable();
    WriteResult SaveCodeNameTable();
    // The 12 name bytes of the code's first record, or 12 blanks when the code is missing.
    std::array<char, 12> LookupCodeName(int code) const;
    // 4-character code text of the code's first record; "%0.4d" of the code when missing.
    QString CodeText(int code) const;
    // First code number 1301-9999 whose code text is the text (4 bytes); 0 when none.
    int LookupCodeNumber(const QString& text) const;

    // CMLST.DAT: section per code, 255 where no record names the code.
    std::vector<uint8_t> Sections = std::vector<uint8_t>(kCodeCount, 255);
    void LoadMarketSectionList();

    // QVSKRDATE.txt.
    std::vector<TKrDate> Calendar;
    void ReadKrDateFile();

    // SCGDATE.DAT.
    TDateTable Dates;
    bool ReadDateTable();

    // SCGIDX.DAT and the bar files of a search.
    bool OpenStockIndexFile();
    bool CloseStockIndexFile();
    bool OpenBarFiles(int fileSlot);
    void CloseBarFiles(int fileSlot);
    bool ReadStockIndexRecord(TStockIndexRecord& record, int code);
    // The stock's index record, its data record of the bar kind (1-7) and, when asked and
    // present, its margin record.
    bool ReadStockRecords(TStockIndexRecord& index, std::vector<TStoredBar>& bars, std::vector<TStoredMargin>& margin,
                          int barKind, bool withMargin, int marketSlot, int code);

    // HOMEPAGE.DAT, kept open for the program's life.
    bool OpenHomePageFile();
    void CloseHomePageFile();
    QString LookupHomePage(const QString& codeText);

    // Converts an index of the 552-byte layout once; any other size is left alone.
    bool UpgradeStockIndexFile();
    // Deletes every received file; the next communication downloads everything again.
    void ResetReceivedData();

    // The database files of a communication run change together: each is staged beside the
    // live one and CommitUpdate switches them all in one step, so a kill leaves the old
    // database or the new one. Operations outside a run make their own update.
    void BeginUpdate();
    bool UpdateActive() const { return update_ != nullptr; }
    files::FileGeneration* Update() const { return update_.get(); }
    // Switches the staged files over; false (with the I/O box) when that failed, the old files
    // then stay (or the next start finishes the switch).
    bool CommitUpdate();
    // Drops the staged files; the live database stays as it was.
    void DiscardUpdate();
    // Where a database file is to be read now: its staged version during an update.
    QString CurrentPath(const QString& name) const;
    // At a start: finishes a switch that a kill interrupted or drops what an unfinished update
    // staged; a database whose files do not fit together is reset. False after a reset.
    bool RecoverInterruptedUpdate();
    // Names the staged files ("<name>~QVSDB") and the journal ("QVSDB.JNL").
    static constexpr const char* kUpdateTag = "QVSDB";

    // SCRVDATE.DAT: 12 lines, "0000000000" for a missing file or line.
    QStringList ReadReceiveDates() const;
    bool WriteReceiveDates(const QStringList& lines) const;

    void ShowIoError(const QString& text, const QString& line2 = {});
    // A failed write of the file at path: on a full disk what happened and what to do, else the
    // I/O error with its reason. Returns the line for the run's progress pane.
    QString ShowWriteFailure(const QString& path, const WriteResult& result);
    // The same for a failure known by its reason text only (the system's words for its errno).
    QString ShowWriteFailure(const QString& path, const QString& reason);

private:
    QString folder_;
    TMessageSink* sink_ = nullptr;
    TRecordFile index_;
    TRecordFile data_[kFileSlots];
    QFile homePage_;
    std::unique_ptr<files::FileGeneration> update_;
};

} // namespace qv::scr
