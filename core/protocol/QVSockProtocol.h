#pragma once
// The data-server protocol of the main program, as pure functions over bytes: the request text of
// a receive mode (the modes' fixed facts are core/vocabulary/RecvMode.h), the collection of a reply frame
// ("Ready!", "ANS" ... "END", "Error!", "NoData") and the check of each mode's payload into what
// the reply tables and chart engines store. Nothing here touches a socket or a table.

#include "core/protocol/ChartReplyLayout.h"
#include "core/vocabulary/RecvMode.h"
#include "platform/sys/TickCount.h"

#include <memory>
#include <span>

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace qv {

inline constexpr uint16_t kDataServerPort = 9200;
inline constexpr int kFrameHeadSize = 10;
inline constexpr int kFrameTailSize = 10;
inline constexpr int kReadChunk = 2048;
// The largest single read of a reply (on the receive thread, or the dispatcher reading a reply
// that came at once), straight into the reply buffer.
inline constexpr int kReadPiece = 256 * 1024;
// The receive buffer a connection asks for when its reply may take bufferSize bytes (0: the
// system's). A reply larger than the system's starting buffer gets a window it fits in, so the
// server sends it in its own writes instead of the reads' window updates driving it.
inline int ReplyReceiveBuffer(int64_t bufferSize)
{
    constexpr int64_t kSystemStart = 128 * 1024;
    constexpr int64_t kLargest = 64 << 20; // the system caps it lower anyway
    return bufferSize > kSystemStart ? static_cast<int>(bufferSize < kLargest ? bufferSize : kLargest) : 0;
}

// Record sizes of the replies (the chart replies' layout is core/protocol/ChartReplyLayout.h).
inline constexpr int kBasicQuoteRecSize = 130;
inline constexpr int kQuoteUpdateRecSize = 25;
inline constexpr int kBoardQuoteRecSize = 500;
inline constexpr int kBoardUpdateRecSize = 266;
inline constexpr int kNewsBlockSize = 309;
inline constexpr int kRankRecSize = 168;
inline constexpr int kIndexHeadSize = 1000;
inline constexpr int kMainIndexRecSize = 4066;
inline constexpr int kSectorIndexRecSize = 5076;
inline constexpr int kCompanyInfoRecSize = 6200;
inline constexpr int kAlphaCodeEntrySize = 10;

// Table capacities.
inline constexpr int kTickerCapacity = 10;
inline constexpr int kTickerUpdateCapacity = 30;
inline constexpr int kBoardCapacity = 30;
inline constexpr int kBoard225Capacity = 225;
inline constexpr int kCodeNameCapacity = 6000;
inline constexpr int kAlphaCodeCapacity = 999;
inline constexpr int kRankCapacity = 1000;
inline constexpr int kIndexCapacity = 50;
inline constexpr int kMaxCodeListEntries = 225;
inline constexpr int kHomepageMaxSize = 640000;

// Where the reply of a mode goes: a part of the reply tables (core/protocol/QVSockTables.h), a
// chart engine's records (core/protocol/QVSockChart.h), or nowhere (a mode only named). The
// parse, the store and the request's own steps dispatch on it; each of their switches names
// every value, so a new one is handled everywhere or does not compile.
enum class TReplyTable : uint8_t {
    None,
    ServerDate,
    Ranks, // ranking and the market lists: one table
    MainIndices,
    SectorIndices,
    CompanyInfo,
    CodeNames,
    AlphaCodes,
    TickerAndBoard, // the board request carrying the ticker codes
    Ticker,
    Board,
    Board225,
    HomepageCheck,
    HomepageFile,
    ChartTicks,
    ChartMinutes,
    ChartBars, // the daily-type records: whole charts and the newer records of a loaded one
};
// Where a chart reply's records go in a chart engine; None for every other table, so the chart
// stores switch over these alone.
enum class TChartTable : uint8_t { None, Ticks, Minutes, Bars };
constexpr TChartTable ChartTableOf(TReplyTable t)
{
    return t == TReplyTable::ChartTicks     ? TChartTable::Ticks
           : t == TReplyTable::ChartMinutes ? TChartTable::Minutes
           : t == TReplyTable::ChartBars    ? TChartTable::Bars
                                            : TChartTable::None;
}
constexpr bool IsChartTable(TReplyTable t) { return ChartTableOf(t) != TChartTable::None; }

// Every fixed fact of a receive mode, on one row.
struct TRecvModeInfo {
    TRecvMode Mode;
    int ServerMode; // "-DATA7-mode" number
    TRequestFamily Family;
    bool CarriesTicker; // a board request that also carries the ticker (busy as both)
    int TimeOutClass;   // 0-2 or kFixedTimeOut
    // The reply buffer: the reply's capacity plus the frame's head and tail; 0 for a mode the
    // program does not ask for. SmallBuffer (0: none) holds the ticks of an update shortly after
    // the last ticks (3000).
    int Buffer;
    int SmallBuffer;
    TReplyTable Table;
    const char* TraceName; // UTF-8

    // Busy flags a request of this mode sets.
    uint32_t busyBits() const { return FamilyBit(Family) | (CarriesTicker ? FamilyBit(TRequestFamily::Ticker) : 0u); }
};

// Every row, in mode order.
std::span<const TRecvModeInfo> RecvModes();
// The row of a mode; nullptr for a number no row has (0 included).
const TRecvModeInfo* FindRecvMode(TRecvMode mode);
// The row of a mode the program asks for (one with a reply buffer); nullptr otherwise.
const TRecvModeInfo* FindServedRecvMode(TRecvMode mode);
// The server mode; a mode without a row asks for its own number.
int ServerModeOf(TRecvMode mode);
TRequestFamily FamilyOf(TRecvMode mode);
bool CarriesTicker(TRecvMode mode);
// Where the mode's reply goes; None for a mode without a row.
TReplyTable ReplyTableOf(TRecvMode mode);

// The reply buffer of a mode the program asks for; 0 for one it does not ask for. smallTicks
// picks the small buffer where the mode has one.
int RecvBufferSizeOf(TRecvMode mode, bool smallTicks);
bool HasSmallRecvBuffer(TRecvMode mode);

// "-DATA7-mode" + server mode + "\" + body + "-END-" as Shift-JIS bytes.
QByteArray BuildRequestText(TRecvMode receiveMode, const QString& text1, const QString& text2);

// Internal status codes of a request and their results.
enum RecvStatus : int {
    StOk = 0,
    StTimeOut = 8,
    StServerError = 9,
    StSend = 10,
    StReceive = 11,
    StDisconnect = 12,
    StNoData = 13,
    StOverflow = 14,
    StBadReply = 15, // frame or payload too short for the mode
    StAccept = 90,
    StGeneral = 91,
    StForced = 97,
    StException = 98,
    StConnect = 99,
};
QString RecvStatusText(int status);
int RecvStatusResult(int status);

// What the first bytes collected of an answer say, by the read step every client of the data
// servers takes: an error answer ("NoData" wins over "Error!"), the answer to "Ready?" (whatever
// was collected with it goes with it, and the reply starts afresh), or neither.
enum class AnswerHead { Other, ServerError, NoData, Ready, ErrorPending };
// With more to come (peerClosed false), "Error!" followed by no more than the start of "NoData"
// is not read yet (ErrorPending): "Error!NoData" is one answer, and TCP may bring it in two pieces.
AnswerHead ReadAnswerHead(const char* collected, int64_t size, bool peerClosed = true);
// How long a held "Error!" (ErrorPending) waits for the rest of "Error!NoData", from the read that
// brought it, not renewed by a piece of "NoData": the time a balancer's answer is given for what
// follows its head. A server that says "Error!" and keeps the connection open has said all.
inline constexpr uint32_t kAnswerRestMs = 50;
// That wait, beside what a client collected. Its reads wait no longer than the rest may take, and
// once a read found nothing after the wait, the answer is read as it stands, as at the close.
class AnswerRestWait {
public:
    // After each read, with what ReadAnswerHead said of what is held now.
    void heard(AnswerHead said, uint32_t now = GetTickCount());
    bool waiting() const { return m_waiting; }
    // How long the next read may wait for bytes: most, or no longer than the rest may take.
    int readWait(int most, uint32_t now = GetTickCount()) const;
    // A read found nothing: whether the rest had its time (the answer stands as it is).
    bool over(uint32_t now = GetTickCount()) const;

private:
    bool m_waiting = false;
    uint32_t m_since = 0;
};
// Where the reply's frame ("ANS" head) starts in the bytes collected after "Ready!", or -1 while
// they begin none. The answer holds "Ready!" within its first 11 bytes, and TCP keeps no bounds:
// the blanks padding it may come at the front of the next read, and go with it.
int64_t FrameStart(const char* collected, int64_t size);
// Whether the bytes collected from a frame's "ANS" head on hold the whole frame. No length goes
// before a reply: its ten-byte tail ("  hhmmEND ") ends it, and TCP may end a read anywhere in
// that tail, also right after its "END", one byte before the frame's end. So the frame is whole
// once "END" stands where the tail puts it and the tail's last byte is there too. Once the peer
// has closed (peerClosed) nothing more comes: "END" in its place still ends it, "END" elsewhere
// only behind the tail's two blanks and four time digits in theirs; a tail cut by the close is no
// frame. Every client of the data servers decides completion here.
bool FrameWhole(const char* frame, int64_t size, bool peerClosed = false);

// Collects the bytes of one exchange into a fixed buffer, one read at a time. The buffer comes
// from a pool and goes back to it afterwards, so that requests do not allocate and clear a
// fresh one every time; its bytes are only ever read up to what was received.
class ReplyCollector {
public:
    enum Phase { Start = 0, ReadyReceived = 3, RequestSent = 4, Complete = 77, ErrorAnswer = 99 };

    explicit ReplyCollector(int64_t bufferSize);
    ~ReplyCollector();
    ReplyCollector(const ReplyCollector&) = delete;
    ReplyCollector& operator=(const ReplyCollector&) = delete;
    // Feeds one read. Returns true when a whole frame (FrameWhole) is held.
    // Afterwards status() is 9, 13 or 14 for an error answer or an overflow (phase ErrorAnswer),
    // and phase() is ReadyReceived right after "Ready!" (the counter starts again).
    bool feed(const char* data, int64_t size);
    // Reading in place: room() bytes may be written at end(), then commit(n) takes n of them
    // as feed() would. The room is one byte more than fits, so that a reply too large for the
    // buffer shows as the overflow it is.
    char* end() { return m_buffer.get() + m_received; }
    int64_t room() const { return m_size + 1 - m_received; }
    bool commit(int64_t size);
    // The peer closed the connection: true (phase Complete) when the frame collected so far is
    // whole at a close (FrameWhole); an error answer read whole at the close ends as phase
    // ErrorAnswer; else it stays as it was.
    bool peerClosed();
    // How long the next read may wait for bytes (most, or less while an "Error!" waits for its
    // rest), and a read that found nothing: a held "Error!" whose rest had its time is the error
    // answer it stands for (phase ErrorAnswer, true).
    int readWait(int most) const { return m_rest.readWait(most); }
    bool nothingCame();
    // The collected frame (valid after feed returned true): a copy, or a view of the buffer
    // that is valid while the collector lives and takes no more bytes.
    QByteArray frame() const { return QByteArray(m_buffer.get(), static_cast<qsizetype>(m_received)); }
    QByteArray frameView() const { return QByteArray::fromRawData(m_buffer.get(), static_cast<qsizetype>(m_received)); }
    const char* data() const { return m_buffer.get(); }
    int64_t received() const { return m_received; }
    // What is held is an "Error!" that may go on as "Error!NoData": an error answer, no frame.
    bool errorPending() const { return m_rest.waiting(); }
    int status() const { return m_status; }
    int phase() const { return m_phase; }
    void setPhase(int p) { m_phase = p; }
    int64_t bufferSize() const { return m_size; }

private:
    void overflow();
    bool takeErrorAnswer(AnswerHead said);

    std::unique_ptr<char[]> m_buffer;
    int64_t m_size = 0;
    int64_t m_capacity = 0;
    int64_t m_received = 0;
    int m_status = 0;
    int m_phase = Start;
    AnswerRestWait m_rest;
};

// Work a receive thread does on a reply while the reply still arrives, into buffers of its own,
// so that the store on the main thread can take the result instead of doing the work again.
// Fed on the receive thread only; read by the store after the hand-over, when no feed follows.
class TReplyAhead {
public:
    virtual ~TReplyAhead() = default;
    // The exchange is under way: the reply may follow. Once, before the first Arrived.
    virtual void Begin() {}
    // The frame so far, from its first byte, after each read of the reply. The bytes stay where
    // they are until Finish or Stop.
    virtual void Arrived(const char* frame, int64_t size) = 0;
    // Completes the work on the whole frame, before it goes to the store.
    virtual void Finish() = 0;
    // Drops the work; afterwards the frame's bytes are not read again. Also after Finish.
    virtual void Stop() = 0;
    // Another thread's part in Finish's work while Finish runs; returns when none is left to take
    // (its own part done). None by default.
    virtual void Share() {}
    // The reading thread's part while it waits for the next bytes: a little of the work on what
    // arrived. False when there was none to take.
    virtual bool Help() { return false; }

    // The receive thread finishes while the store's hand-over already wakes the main thread,
    // which takes its share there and waits for the rest (AwaitFinish) before it stores.
    void FinishBeside()
    {
        struct Done {
            std::atomic<bool>& flag;
            ~Done()
            {
                flag.store(true, std::memory_order_release);
                flag.notify_all();
            }
        } done{m_finishDone};
        Finish();
    }
    void AwaitFinish()
    {
        Share();
        m_finishDone.wait(false, std::memory_order_acquire);
    }

private:
    std::atomic<bool> m_finishDone{false};
};

// What the request asked for, where a parse needs it.
struct TReplyContext {
    int TickerPartCount = 0; // 107-109
    int BoardPartCount = 0;  // 107-109
    int RequestedCount = -1; // entries of the code list (180-185); -1 = not limited
};

// The checked content of one reply. Byte ranges point into Payload.
struct TParsedReply {
    TRecvMode ReceiveMode = TRecvMode::KeepAlive;
    QByteArray Payload; // frame without head and tail (normalised for 114/186-188)
    QByteArray Tail;    // the 10 tail bytes
    int Count = 0;      // records of the mode's main table (after clamping); 110/111: the ticks
    int Offset = 0;     // where those records start in Payload
    // 107-109, 181, 185: the news block.
    bool HasNews = false;
    // 107-109: the two parts.
    int TickerOffset = 0, TickerCount = 0;
    int BoardOffset = 0, BoardCount = 0;
    // 23
    QString ServerDate;
    int MarketState = 0;
    // 26
    QString RankTime;
    // 115
    std::vector<std::pair<QString, uint16_t>> AlphaCodes;
    // 190
    int32_t HomepageDate = 0, HomepageTime = 0;
    int64_t HomepageSize = 0;
    // 82/112
    int MinuteDays = 0;
    int SlotsPerDay = 0;
    int ExecutionCount = 0;
    // 114/186-188
    int DayBarCount = 0, MarginCount = 0;
    // Success trace count of chart modes (payload bytes, or ticks for 110/111).
    int64_t ResultCount = 0;
    // What the receive thread did on this reply while it arrived (none when null).
    TReplyAhead* Ahead = nullptr;
};

// Checks a complete frame of receiveMode and extracts what its store needs. Returns StOk, or
// StBadReply when the frame or the payload is too short for the mode; counts are clamped to the
// table capacity, to what the payload holds and to what was requested. For the chart modes the
// payload is cut to exactly the records of the counts, which the chart engine then stores.
int ParseReply(TRecvMode receiveMode, const QByteArray& frame, const TReplyContext& context, TParsedReply& out);
// The same, without copying the frame: Payload is a view of frame's bytes (a copy only where the
// check must drop records), valid while those bytes are. For the receive thread's frame, which
// stays in its reply buffer until the store has run.
int ParseReplyInPlace(TRecvMode receiveMode, const QByteArray& frame, const TReplyContext& context, TParsedReply& out);
// The same check of a chart reply's payload without its frame (reply files, fixtures).
int ParseChartPayload(TRecvMode receiveMode, const QByteArray& payload, TParsedReply& out);

} // namespace qv
