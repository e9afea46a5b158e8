#pragma once
// The data-server protocol of the main program, as pure functions over bytes: receive modes and
// their server modes, buffer sizes and time-out classes, the request text, the collection of a
// reply frame ("Ready!", "ANS" ... "END", "Error!", "NoData") and the parse of each mode's payload
// into what the reply tables and chart engines store. Nothing here touches a socket or a table.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

inline constexpr uint16_t kDataServerPort = 9200;
inline constexpr int kFrameHeadSize = 10;
inline constexpr int kFrameTailSize = 10;
inline constexpr int kReadChunk = 2048;

// Record sizes of the replies.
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
inline constexpr int kChartHeadSize = 500;
inline constexpr int kChartCountsSize = 10;
inline constexpr int kTickRecSize = 29;
inline constexpr int kExecutionRecSize = 11;
inline constexpr int kDayBarRecSize = 34;
inline constexpr int kMarginRecSize = 12;

// Table capacities.
inline constexpr int kTickerCapacity = 10;
inline constexpr int kTickerUpdateCapacity = 30;
inline constexpr int kBoardCapacity = 30;
inline constexpr int kBoard225Capacity = 225;
inline constexpr int kCodeNameCapacity = 6000;
inline constexpr int kAlphaCodeCapacity = 999;
inline constexpr int kRankCapacity = 1000;
inline constexpr int kIndexCapacity = 50;
inline constexpr int kDayBarReplyCapacity = 500;
inline constexpr int kMarginReplyCapacity = 500;
inline constexpr int kExecutionCapacity = 15000;
inline constexpr int kTickCapacity = 65000;
inline constexpr int kMaxCodeListEntries = 225;
inline constexpr int kHomepageMaxSize = 640000;

// Request families, one busy flag each.
enum BusyFamily : uint32_t {
    BusyNone = 0,
    BusyTicker = 1u << 0,
    BusyBoard = 1u << 1,
    BusyBoard225 = 1u << 2,
    BusyRank = 1u << 3,
    BusyChart = 1u << 4,
    BusyCompany = 1u << 5,
    BusyIndex = 1u << 6,
    BusyHomepage = 1u << 7,
};

// Fixed facts of one receive mode. timeOutClass is 0-2 (SocketTimeOut index) or -1 for 3500 ms.
struct TRecvModeInfo {
    int ReceiveMode = 0;
    int ServerMode = 0;
    uint32_t Families = BusyNone;
    int TimeOutClass = 0;
    int BufferSize = 0; // payload capacity + 20
};

// The facts of a mode; nullptr for a mode the main program does not serve (0 included).
const TRecvModeInfo* FindRecvMode(int receiveMode);
int ServerModeOf(int receiveMode);
// Buffer bytes of a mode (0 = not served); ticks 110/111 with smallTicks get room for 3000 only.
int RecvBufferSizeOf(int receiveMode, bool smallTicks);
inline constexpr int kSmallTickBufferSize = 87520;

// "-DATA7-mode" + server mode + "\" + body + "-END-" as Shift-JIS bytes.
QByteArray BuildRequestText(int receiveMode, const QString& text1, const QString& text2);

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

// Collects the bytes of one exchange into a fixed buffer, one read at a time.
class ReplyCollector {
public:
    enum Phase { Start = 0, ReadyReceived = 3, RequestSent = 4, Complete = 77, ErrorAnswer = 99 };

    explicit ReplyCollector(int64_t bufferSize);
    // Feeds one read. Returns true when a whole frame ("ANS" head, "END" in the tail) is held.
    // Afterwards status() is 9, 13 or 14 for an error answer or an overflow (phase ErrorAnswer),
    // and phase() is ReadyReceived right after "Ready!" (the counter starts again).
    bool feed(const char* data, int64_t size);
    // The collected frame (valid after feed returned true).
    QByteArray frame() const { return QByteArray(m_buffer.data(), static_cast<qsizetype>(m_received)); }
    const char* data() const { return m_buffer.data(); }
    int64_t received() const { return m_received; }
    int status() const { return m_status; }
    int phase() const { return m_phase; }
    void setPhase(int p) { m_phase = p; }
    int64_t bufferSize() const { return static_cast<int64_t>(m_buffer.size()); }

private:
    std::vector<char> m_buffer;
    int64_t m_received = 0;
    int m_status = 0;
    int m_phase = Start;
};

// What the request asked for, where a parse needs it.
struct TReplyContext {
    int TickerPartCount = 0; // 107-109
    int BoardPartCount = 0;  // 107-109
    int RequestedCount = -1; // entries of the code list (180-185); -1 = not limited
};

// The checked content of one reply. Byte ranges point into Payload.
struct TParsedReply {
    int ReceiveMode = 0;
    QByteArray Payload; // frame without head and tail (normalised for 114/186-188)
    QByteArray Tail;    // the 10 tail bytes
    int Count = 0;      // records of the mode's main table (after clamping)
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
};

// Minute slots per trading day by the header's market kind (byte 374; above 13 counts as 0).
int MinuteSlotsPerDay(int marketKind);

// Checks a complete frame of receiveMode and extracts what its store needs. Returns StOk, or
// StBadReply when the frame or the payload is too short for the mode; counts are clamped to the
// table capacity, to what the payload holds and to what was requested.
int ParseReply(int receiveMode, const QByteArray& frame, const TReplyContext& context, TParsedReply& out);

} // namespace qv
