#pragma once
// Expansion of the service's compressed data files (V01*.CMP) into the local price database:
// the decoder of the variable-length block encoding and TDataMainte::ExpandCompressedData, which
// rewrites the date row, index entries, data file and volume base of one file slot.

#include "screening/engine/QVSFio.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace qv::scr {

struct TReceivedData;

// What the communication window shows of a run: status panel, progress memo and bar.
class TMainteSink : public TMessageSink {
public:
    virtual void ShowStatus(const QString& text) { (void)text; }
    virtual void AddProgressLine(const QString& text) { (void)text; }
    virtual void SetProgressMax(qint64 max) { (void)max; }
    virtual void SetProgressPosition(qint64 pos) { (void)pos; }
    // true: the progress panel shows and the stop button hides; false the other way round.
    virtual void SetProgressVisible(bool visible) { (void)visible; }
    // Lets pending window messages run.
    virtual void ProcessMessages() {}
    // A line for the trace pane.
    virtual void AddTraceLine(const QString& text) { (void)text; }
    // The bar of a download: the progress bar with the stop button beside it.
    virtual void SetTransferBarVisible(bool visible) { SetProgressVisible(visible); }
};

// The typed failures of the arithmetic and reads of an expansion, by the texts the box shows.
enum class ExpansionErrorKind { IntOverflow, InOut, RangeCheck, DivZero, FloatOverflow, Underflow, FloatError, Other };
QString ExpansionErrorText(ExpansionErrorKind kind);
struct ExpansionError {
    ExpansionErrorKind kind;
};

// One decoded block: a stock on one market, its items in file order (oldest first).
struct TDecodedBlock {
    int code = 0;
    int market = 0;                     // 1, 2, 3 or 9
    int volumeExp = 0;                  // low nibble of the digit byte (kept in the index)
    int multiplier = 0;                 // high nibble: decoded volumes and balances x 10^multiplier
    std::vector<TStoredBar> bars;       // price slots
    std::vector<TStoredMargin> margins; // margin slot
    std::vector<TSplitEntry> splits;    // in record order (entry 1 first)
};

// A decode failure of the Part's kinds: an optional first box (dataError) and the decode box
// of failure kind 0 (a value), 1 (read), 2 (get) or 3 (write) with its "what" text.
struct DecodeFailure {
    QString dataError;
    int failKind = 1;
    QString what;
};
// The reserved record kinds 13 and 14.
struct ReservedKindFailure {};
// A write into the staged database failed (a full disk): the update is dropped and the old
// database stays whole, so nothing is reset.
struct StagedWriteFailure {
    QString path;
    QString reason;
};

// Reads blocks of a compressed file after its date head. Throws DecodeFailure,
// ReservedKindFailure or ExpansionError.
class TCompressedReader {
public:
    TCompressedReader(const QByteArray& bytes, bool marginSlot) : bytes_(bytes), margin_(marginSlot) {}
    // The date head of `hundreds` x 100 packed dates as yyyymmdd (65535 for 0xFFFF); false when short.
    bool readDateHead(int hundreds, std::vector<int32_t>& dates);
    // The next block; false at the end of the file.
    bool next(TDecodedBlock& block);
    qsizetype position() const { return pos_; }
    int step() const { return step_; }
    int lastCode() const { return lastCode_; }
    int lastMarket() const { return lastMarket_; }

private:
    uint32_t read(int size, const QString& what);
    void decodeBar(TDecodedBlock& b, int recordByte, int kind, int flags);
    void decodeMargin(TDecodedBlock& b, int recordByte);

    const QByteArray& bytes_;
    bool margin_;
    qsizetype pos_ = 0;
    int step_ = 0;
    int lastCode_ = 0;
    int lastMarket_ = 0;
    int64_t prevClose_ = 0;
    int64_t prevVolume_ = 0;
    int lastKind_ = 0;
    int lastFlags_ = 0;
};

// The date reply fields the volume base rule reads (mode 83).
struct TScreenDates {
    QString indexDate; // yyyymmdd
    QString stockDate; // 9 characters
    int weekEndFlag = 0;
    QString marginDate; // 9 characters
    int weekStartFlag = 0;
};
// The date reply's text (the payload's first 1024 bytes). False, leaving dates alone, for a
// damaged reply: an index date that is not 8 digits, a control character in the other dates
// (the dates become numbers, file names and lines of the receive-date file).
bool ParseScreenDates(const QByteArray& payload, TScreenDates& dates);

class TDataMainte {
public:
    TDataMainte(TScreenData& data, TMainteSink* sink);

    int BarHundreds = 5; // bar-count setting: 1, 3 or 5
    TScreenDates Dates;  // the run's date reply
    bool ErrorFlag = false;
    bool DataDamaged = false;

    // Expands the compressed file of file slot 1-8; true when it was expanded completely.
    bool ExpandCompressedData(int fileSlot);

    // Folds the run's latest values and five-minute data (Received) into file slot 1, 2, 3 or 5.
    const TReceivedData* Received = nullptr;
    bool UpdateLocalDatabase(int fileSlot);

    void ShowDataError(const QString& text);
    void ShowDecodeError(int failKind, int fileSlot, const QString& what, int market, int code);
    void ShowExpansionException(const QString& exceptionText, int fileSlot, int step, qint64 count, int market,
                                int code);
    static QString MarketName(int market);

private:
    class UpdateScope;
    bool expand(int k, QByteArray& compressed);
    bool update(int k, int& step, int& line, int& market, int& code);
    // Stages a whole database file; throws StagedWriteFailure.
    void stageFile(const QString& name, const QByteArray& bytes);
    void stagedWriteFailed(const StagedWriteFailure& f);

    TScreenData& data_;
    TMainteSink* sink_;
    TDateTable dates_;
};

// An operation joins the database update of its communication run, or, called on its own,
// makes one that it switches over when it succeeded.
class TDataMainte::UpdateScope {
public:
    explicit UpdateScope(TScreenData& data) : data_(data), own_(!data.UpdateActive())
    {
        if (own_)
            data_.BeginUpdate();
    }
    ~UpdateScope()
    {
        if (own_)
            data_.DiscardUpdate();
    }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;
    bool finish(bool ok)
    {
        if (!own_ || !data_.UpdateActive())
            return ok;
        own_ = false;
        if (ok)
            return data_.CommitUpdate();
        data_.DiscardUpdate();
        return false;
    }

private:
    TScreenData& data_;
    bool own_;
};

} // namespace qv::scr
