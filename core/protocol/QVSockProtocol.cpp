/*
 * Builds request texts from a table of receive modes, collects the answer from received chunks and
 * parses the finished frame. ReplyCollector gathers bytes in a pooled buffer, reads the first of
 * them as "Ready!", an error word or a frame, and reports when the frame is whole. Parsing then
 * cuts off head and tail and reads the payload by the layout the mode's table row names. Record
 * counts are limited both by what the payload holds and by a fixed capacity.
 */
#include "core/protocol/QVSockProtocol.h"

#include <mutex>

#include "core/codes/StockCodes.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

bool contains(const char* p, int64_t n, const char* needle)
{
    const auto len = static_cast<int64_t>(std::strlen(needle));
    for (int64_t i = 0; i + len <= n; ++i)
        if (std::memcmp(p + i, needle, static_cast<size_t>(len)) == 0)
            return true;
    return false;
}

// The blanks in front of the collected bytes that can only be the padding of "Ready!": the word
// stands within the answer's first 11 bytes, so at most 5 follow it.
int64_t readyPadding(const char* collected, int64_t size)
{
    constexpr int64_t kMostPadding = 11 - 6;
    int64_t n = 0;
    while (n < size && n < kMostPadding && collected[n] == ' ')
        ++n;
    return n;
}

int clampCount(int64_t v, int64_t cap) { return static_cast<int>(std::clamp<int64_t>(v, 0, cap)); }

// Decimal digits of an ASCII field; -1 when any byte is not a digit or the field is empty.
int64_t asciiNumber(const QByteArray& s)
{
    // More than 12 digits also give -1, which keeps the sum below far inside 64 bits.
    if (s.isEmpty() || s.size() > 12)
        return -1;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

using R = TRecvMode;
using F = TRequestFamily;
using T = TReplyTable;

// The buffers are the reply's capacity + the 20 frame bytes.
constexpr TRecvModeInfo kRecvModes[] = {
    // mode            server family   ticker time-out buffer  small  table  name
    {R::ServerDate, 23, F::None, false, 0, 276, 0, T::ServerDate, "日付取得"},
    {R::Ranking, 26, F::Rank, false, 1, 168020, 0, T::Ranks, "ランキング取得"},
    {R::NewHighLow, 62, F::Rank, false, 1, 168020, 0, T::Ranks, "新高安更新一覧取得"},
    {R::StopHighLow, 63, F::Rank, false, 1, 168020, 0, T::Ranks, "ストップ高安一覧取得"},
    {R::SpecialQuotes, 64, F::Rank, false, 1, 168020, 0, T::Ranks, "特別気配値一覧取得"},
    {R::MainIndices, 71, F::Index, false, 2, 204320, 0, T::MainIndices, "主要指標一覧取得"},
    {R::SectorIndices, 72, F::Index, false, 2, 254820, 0, T::SectorIndices, "業種別指標一覧取得"},
    {R::MinuteUpdate, 82, F::Chart, false, 2, 194342, 0, T::ChartMinutes, "分足取得"},
    {R::CompanyInfo, 89, F::Company, false, 0, 6220, 0, T::CompanyInfo, "企業情報取得"},
    {R::BasicInfo, 102, F::None, false, 0, 0, 0, T::None, "基本情報取得"},
    {R::UpdateInfo, 103, F::None, false, 0, 0, 0, T::None, "更新情報取得"},
    {R::CodeNames, 105, F::None, false, 1, 120020, 0, T::CodeNames, "銘柄名取得"},
    {R::TickerBasicBoardUpdate, 107, F::Board, true, 0, 16629, 0, T::TickerAndBoard, "データ取得"},
    {R::TickerUpdateBoardBasic, 108, F::Board, true, 0, 16629, 0, T::TickerAndBoard, "データ取得"},
    {R::TickerUpdateBoardUpdate, 109, F::Board, true, 0, 16629, 0, T::TickerAndBoard, "データ取得"},
    {R::QuoteTicks, 110, F::Chart, false, 2, 1885520, 87520, T::ChartTicks, "ティックデータ取得"},
    {R::TradeTicks, 111, F::Chart, false, 2, 1885520, 87520, T::ChartTicks, "ティックデータ取得"},
    {R::MinuteBars, 112, F::Chart, false, 2, 741960, 0, T::ChartMinutes, "分足取得"},
    {R::LatestBars, 114, F::Chart, false, 2, 165530, 0, T::ChartBars, "チャートデータ取得"},
    {R::AlphaCodes, 115, F::None, false, 0, kAlphaCodeCapacity* kAlphaCodeEntrySize + 20, 0, T::AlphaCodes,
     "英字コード取得"},
    {R::TickerBasic, 102, F::Ticker, false, 0, 29270, 0, T::Ticker, "ティッカー最新値取得"},
    {R::TickerUpdate, 106, F::Ticker, false, 0, 5954, 0, T::Ticker, "ティッカー最新値取得"},
    {R::BoardBasic, 101, F::Board, false, 0, 29270, 0, T::Board, "ボード最新値取得"},
    {R::BoardUpdate, 103, F::Board, false, 0, 8000, 0, T::Board, "ボード最新値取得"},
    {R::Board225Basic, 102, F::Board225, false, 0, 29270, 0, T::Board225, "225ボード最新値取得"},
    {R::Board225Update, 106, F::Board225, false, 0, 5954, 0, T::Board225, "225ボード最新値取得"},
    {R::DayBars, 113, F::Chart, false, 2, 188530, 0, T::ChartBars, "チャートデータ取得"},
    {R::WeekBars, 113, F::Chart, false, 2, 188530, 0, T::ChartBars, "チャートデータ取得"},
    {R::MonthBars, 113, F::Chart, false, 2, 188530, 0, T::ChartBars, "チャートデータ取得"},
    {R::HomepageCheck, 20, F::Homepage, false, kFixedTimeOut, 276, 0, T::HomepageCheck,
     "ホームページ更新チェックファイル取得"},
    {R::HomepageFile, 20, F::Homepage, false, kFixedTimeOut, kHomepageMaxSize + 20, 0, T::HomepageFile,
     "ホームページファイル取得"},
};

} // namespace

std::span<const TRecvModeInfo> RecvModes() { return kRecvModes; }

// The result points into the static table and stays valid. Null means the mode has no row, as for
// KeepAlive; the lookups below turn that into a fallback value of their own.
const TRecvModeInfo* FindRecvMode(TRecvMode mode)
{
    const auto it = std::find_if(std::begin(kRecvModes), std::end(kRecvModes),
                                 [mode](const TRecvModeInfo& m) { return m.Mode == mode; });
    return it == std::end(kRecvModes) ? nullptr : &*it;
}

// A row alone is not enough: BasicInfo and UpdateInfo have one with a buffer of 0 and give null
// here.
const TRecvModeInfo* FindServedRecvMode(TRecvMode mode)
{
    const TRecvModeInfo* m = FindRecvMode(mode);
    return m && m->Buffer > 0 ? m : nullptr;
}

// The way back is not unique: DayBars, WeekBars and MonthBars go out as 113, TickerBasic and
// Board225Basic as 102. The receive mode itself therefore has to be kept for parsing the reply. A
// mode without a row is sent under its own number.
int ServerModeOf(TRecvMode mode)
{
    const TRecvModeInfo* m = FindRecvMode(mode);
    return m ? m->ServerMode : ModeNumber(mode);
}

TRequestFamily FamilyOf(TRecvMode mode)
{
    const TRecvModeInfo* m = FindRecvMode(mode);
    return m ? m->Family : TRequestFamily::None;
}

bool CarriesTicker(TRecvMode mode)
{
    const TRecvModeInfo* m = FindRecvMode(mode);
    return m && m->CarriesTicker;
}

TReplyTable ReplyTableOf(TRecvMode mode)
{
    const TRecvModeInfo* m = FindRecvMode(mode);
    return m ? m->Table : TReplyTable::None;
}

// The small size applies where the row has one: with smallTicks set, QuoteTicks gets 87520 in
// place of 1885520, while Ranking keeps 168020. Without a row the result is 0.
int RecvBufferSizeOf(TRecvMode mode, bool smallTicks)
{
    const TRecvModeInfo* m = FindRecvMode(mode);
    if (!m)
        return 0;
    return smallTicks && m->SmallBuffer > 0 ? m->SmallBuffer : m->Buffer;
}

bool HasSmallRecvBuffer(TRecvMode mode)
{
    const TRecvModeInfo* m = FindRecvMode(mode);
    return m && m->SmallBuffer > 0;
}

// Puts a body chosen by mode between "-DATA7-mode" with the server's mode number and "-END-". What
// t1 and t2 mean depends on the mode. DayBars with t1 "12341" and t2 "300" gives
// "-DATA7-mode113\code1234/sijyou1*ashi1+honsuu300=-END-".
QByteArray BuildRequestText(TRecvMode receiveMode, const QString& t1, const QString& t2)
{
    using M = TRecvMode;
    // The parts of the first text, each cut only where a mode's body uses it.
    const auto before = [&t1] { return t1.section(QLatin1Char(','), 0, 0); };
    // Everything behind the first comma, later commas included: "3,12" splits into "3" and "12",
    // while "3" alone leaves this part empty.
    const auto after = [&t1] { return t1.contains(QLatin1Char(',')) ? t1.section(QLatin1Char(','), 1) : QString(); };
    const auto code4 = [&t1] { return t1.left(4).trimmed(); };
    const auto market = [&t1] { return t1.mid(4, 1).trimmed(); };
    QString body;
    switch (receiveMode) {
    case M::Ranking:
        body = QStringLiteral("Rkbn") + before() + QStringLiteral("/Rmode") + after() + QStringLiteral("*Kensu") + t2 +
               QLatin1Char('+');
        break;
    case M::NewHighLow:
    case M::StopHighLow:
    case M::SpecialQuotes:
        body = QStringLiteral("market") + before();
        break;
    case M::MinuteUpdate:
    case M::MinuteBars:
        // Code and market stay together as the first five characters here. The count is padded to
        // five digits, "300" becoming "00300"; a longer one is not cut.
        body = QStringLiteral("code") + t1.left(5) + QStringLiteral("/count20+honsuu") +
               t2.rightJustified(5, QLatin1Char('0')) + QLatin1Char('=');
        break;
    case M::CompanyInfo:
        body = QStringLiteral("code") + t1.trimmed() + QStringLiteral("/sijyou") + t2.trimmed() + QLatin1Char('*');
        break;
    case M::TickerBasicBoardUpdate:
    case M::TickerUpdateBoardBasic:
    case M::TickerUpdateBoardUpdate:
        body = QStringLiteral("code") + t1.trimmed() + QStringLiteral("/class") + t2.trimmed() + QLatin1Char('*');
        break;
    case M::QuoteTicks:
    case M::TradeTicks:
        body = QStringLiteral("code") + code4() + QStringLiteral("/sijyou") + market() + QStringLiteral("*honsuu") +
               t2 + QLatin1Char('+');
        break;
    case M::LatestBars:
        body = QStringLiteral("code") + code4() + QStringLiteral("/sijyou") + market() + QStringLiteral("*honsuu") +
               t2 + QLatin1Char('=');
        break;
    case M::TickerBasic:
    case M::TickerUpdate:
    case M::BoardBasic:
    case M::BoardUpdate:
    case M::Board225Basic:
    case M::Board225Update:
        body = QStringLiteral("code") + t1 + QStringLiteral("/next2+radio") + t2 + QLatin1Char('=');
        break;
    // The digit behind "ashi" is the mode's distance from DayBars plus one, so the numbers of the
    // three modes have to stay consecutive in this order.
    case M::DayBars:
    case M::WeekBars:
    case M::MonthBars:
        // ashi1 day, ashi2 week, ashi3 month
        body = QStringLiteral("code") + code4() + QStringLiteral("/sijyou") + market() + QStringLiteral("*ashi") +
               QString::number(ModeNumber(receiveMode) - ModeNumber(M::DayBars) + 1) + QStringLiteral("+honsuu") + t2 +
               QLatin1Char('=');
        break;
    case M::HomepageCheck:
        body = QStringLiteral("[ftm]QVFile/Homepage.inf*");
        break;
    case M::HomepageFile:
        body = QStringLiteral("[ftm]QVFile/HOMEPAGE.DAT*");
        break;
    case M::ServerDate:
    case M::MainIndices:
    case M::SectorIndices:
    case M::CodeNames:
    case M::AlphaCodes:
        // No body: the mode says it all.
    case M::KeepAlive:
    case M::BasicInfo:
    case M::UpdateInfo:
        break;
    }
    return QByteArray("-DATA7-mode") + QByteArray::number(ServerModeOf(receiveMode)) + '\\' + toSjis(body) +
           QByteArray("-END-");
}

QString RecvStatusText(int status)
{
    switch (status) {
    case StTimeOut:
        return QStringLiteral("SocketError [SocketTimeOut]");
    case StServerError:
        return QStringLiteral("SocketError [ServerError]");
    case StSend:
        return QStringLiteral("SocketError [eeSend]");
    case StReceive:
        return QStringLiteral("SocketError [eeReceive]");
    case StDisconnect:
        return QStringLiteral("SocketError [eeDisconnect]");
    case StNoData:
        return QStringLiteral("[No Demand Data]");
    case StOverflow:
        return QStringLiteral("SocketError [BuffOverflow]");
    case StBadReply:
        return QStringLiteral("SocketError [BadReply]");
    case StAccept:
        return QStringLiteral("SocketError [eeAccept]");
    case StGeneral:
        return QStringLiteral("SocketError [eeGeneral]");
    case StForced:
        return QStringLiteral("[ForcedTermination]");
    case StException:
        return QStringLiteral("SocketError [eeException]");
    case StConnect:
        return QStringLiteral("SocketError [eeConnect]");
    default:
        return QString();
    }
}

// Several statuses share a result: a server error and a bad reply both give 105, and five socket
// failures give 104. StException has no case of its own and takes the default's 255, as an unknown
// status does.
int RecvStatusResult(int status)
{
    switch (status) {
    case StOk:
        return 0;
    case StTimeOut:
        return 101;
    case StServerError:
    case StBadReply:
        return 105;
    case StSend:
    case StReceive:
    case StDisconnect:
    case StAccept:
    case StGeneral:
        return 104;
    case StNoData:
        return 107;
    case StOverflow:
        return 110;
    case StForced:
        return 108;
    case StConnect:
        return 100;
    default:
        return 255;
    }
}

// ---- collecting a reply ----

namespace {

// Reply buffers kept between requests (a few, of a size a request may ask for again).
struct BufferPool {
    static constexpr int64_t kLargest = 64LL << 20;
    static constexpr size_t kKept = 4;
    std::mutex lock;
    std::vector<std::pair<std::unique_ptr<char[]>, int64_t>> free;

    // Takes the first kept buffer that is large enough, not the closest fit, and allocates when
    // there is none. `capacity` gets the buffer's real size, which give() needs back. The bytes
    // are not cleared and may be those of an earlier reply, so readers have to go by the received
    // count.
    std::unique_ptr<char[]> take(int64_t size, int64_t& capacity)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            for (auto it = free.begin(); it != free.end(); ++it)
                if (it->second >= size) {
                    std::unique_ptr<char[]> b = std::move(it->first);
                    capacity = it->second;
                    free.erase(it);
                    return b;
                }
        }
        capacity = size;
        return std::unique_ptr<char[]>(new char[static_cast<size_t>(std::max<int64_t>(size, 1))]);
    }
    void give(std::unique_ptr<char[]> b, int64_t capacity)
    {
        if (!b || capacity > kLargest)
            return;
        std::lock_guard<std::mutex> g(lock);
        if (free.size() >= kKept) {
            // Keep the larger buffers: they serve every smaller request too.
            auto smallest = std::min_element(free.begin(), free.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; });
            // With four buffers kept, one no larger than the smallest of them is freed; otherwise
            // it takes that one's place.
            if (smallest->second >= capacity)
                return;
            free.erase(smallest);
        }
        free.emplace_back(std::move(b), capacity);
    }
};

BufferPool& bufferPool()
{
    static BufferPool pool;
    return pool;
}

} // namespace

// Judges an answer by its first bytes. "NoData" is looked for first, because "Error!NoData" would
// otherwise count as a server error. "Error!" alone is ambiguous while the connection is open:
// "Error!No" gives ErrorPending, "Error!XY" gives ServerError at once, and after a close a bare
// "Error!" is final too.
AnswerHead ReadAnswerHead(const char* collected, int64_t size, bool peerClosed)
{
    // 12 bytes behind the padding, so that "Error!NoData" shows both words.
    static constexpr char kBoth[] = "Error!NoData";
    const int64_t lead = readyPadding(collected, size);
    const int64_t n = std::min<int64_t>(size, lead + 12);
    if (contains(collected, n, "NoData"))
        return AnswerHead::NoData;
    if (contains(collected, n, "Error!")) {
        if (!peerClosed && n - lead < 12 && std::memcmp(collected + lead, kBoth, size_t(n - lead)) == 0)
            return AnswerHead::ErrorPending;
        return AnswerHead::ServerError;
    }
    if (contains(collected, n, "Ready!"))
        return AnswerHead::Ready;
    return AnswerHead::Other;
}

// The clock starts with the first pending answer and is not restarted by further ones, so bytes
// that trickle in cannot prolong the wait. A different answer ends it.
void AnswerRestWait::heard(AnswerHead said, uint32_t now)
{
    const bool waiting = said == AnswerHead::ErrorPending;
    if (waiting && !m_waiting)
        m_since = now;
    m_waiting = waiting;
}

int AnswerRestWait::readWait(int most, uint32_t now) const
{
    if (!m_waiting)
        return most;
    const uint32_t spent = TickElapsed(m_since, now);
    // At least a moment: a read that does not wait says nothing of what is on its way.
    const int left = spent >= kAnswerRestMs ? 1 : static_cast<int>(kAnswerRestMs - spent);
    return std::min(most, left);
}

bool AnswerRestWait::over(uint32_t now) const { return m_waiting && TickElapsed(m_since, now) >= kAnswerRestMs; }

// Gives the number of blanks in front of "ANS": 0 when the frame starts the bytes, 2 for "  ANS",
// and -1 when the word is not there or has not come whole.
int64_t FrameStart(const char* collected, int64_t size)
{
    const int64_t lead = readyPadding(collected, size);
    return size - lead >= 3 && std::memcmp(collected + lead, "ANS", 3) == 0 ? lead : -1;
}

// Looks at the last ten bytes collected so far, so it has to be asked again after each chunk. The
// frame must start at byte 0, which is why commit() removes the blanks first. While the peer is
// connected, "END" counts only at index 6 of the tail.
bool FrameWhole(const char* frame, int64_t size, bool peerClosed)
{
    if (size < kFrameHeadSize + kFrameTailSize || FrameStart(frame, size) != 0)
        return false;
    const char* tail = frame + size - kFrameTailSize;
    // The tail's characters 7-9 are "END", its 10th closes the frame.
    constexpr int kEndAt = kFrameTailSize - 4;
    if (std::memcmp(tail + kEndAt, "END", 3) == 0)
        return true;
    if (!peerClosed)
        return false;
    // "END" elsewhere is a tail of another form only when its own fields stand in their places,
    // two blanks and four time digits: a tail the close cut short has them a byte or more further
    // on, and taking it would give the payload the tail's first bytes in place of its own last.
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // If a tail "  0930END" with one more closing byte loses that byte, the window of ten starts
    // one byte early, in the payload. Index 2 then holds a blank instead of a digit, and the frame
    // is refused.
    return tail[0] == ' ' && tail[1] == ' ' && std::all_of(tail + 2, tail + kEndAt, digit) &&
           contains(tail + kEndAt, kFrameTailSize - kEndAt, "END");
}

// A negative size counts as 0. The pool may hand out a larger buffer than asked for; m_capacity
// keeps its real size so that the destructor can give it back.
ReplyCollector::ReplyCollector(int64_t bufferSize) : m_size(std::max<int64_t>(bufferSize, 0))
{
    m_buffer = bufferPool().take(m_size + 1, m_capacity); // the byte that shows an overflow
}

ReplyCollector::~ReplyCollector() { bufferPool().give(std::move(m_buffer), m_capacity); }

// Copies a chunk behind the bytes held and lets commit() judge it. True means the frame is whole.
// Once the reply is complete or has failed, further data is ignored and the outcome stays.
bool ReplyCollector::feed(const char* data, int64_t size)
{
    if (m_phase == Complete || m_phase == ErrorAnswer || size <= 0)
        return m_phase == Complete;
    if (size <= room()) {
        std::memcpy(end(), data, static_cast<size_t>(size));
        return commit(size);
    }
    overflow(); // does not fit
    return false;
}

void ReplyCollector::overflow()
{
    // Nothing of a reply that does not fit is kept.
    m_status = StOverflow;
    m_received = 0;
    m_phase = ErrorAnswer;
}

// Takes over `size` bytes already written at end(). The order matters: blanks go first, then the
// size is checked, then error words and "Ready!" are recognised, and last the frame is tested for
// its end.
bool ReplyCollector::commit(int64_t size)
{
    if (m_phase == Complete || m_phase == ErrorAnswer || size <= 0)
        return m_phase == Complete;
    if (size > room()) {
        overflow();
        return false;
    }
    m_received += size;
    // Blanks of "Ready!" in front of the frame go, so that the frame starts the buffer. Until its
    // head has come whole they are a few bytes, too few for any work on the reply to read.
    if (const int64_t lead = FrameStart(m_buffer.get(), m_received); lead > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + lead, static_cast<size_t>(m_received - lead));
        m_received -= lead;
    }
    // Checked after the blanks in front of the frame are gone, so they do not count. A reply of
    // exactly bufferSize() bytes passes; one that still needs the spare byte fails.
    if (m_received > bufferSize()) {
        overflow();
        return false;
    }
    const char* head = m_buffer.get();
    const AnswerHead said = ReadAnswerHead(head, m_received, false);
    if (takeErrorAnswer(said))
        return false;
    m_rest.heard(said);
    // Resetting the count lets the reply start at the front of the buffer. Whatever came behind
    // "Ready!" in the same chunk is dropped with it.
    if (said == AnswerHead::Ready) {
        m_received = 0;
        m_phase = ReadyReceived;
        return false;
    }
    if (FrameWhole(head, m_received)) {
        m_phase = Complete;
        return true;
    }
    return false;
}

// Ends the collecting for the two final error answers and leaves the state alone for the others,
// ErrorPending among them. Resetting m_rest stops a wait that no longer matters.
bool ReplyCollector::takeErrorAnswer(AnswerHead said)
{
    if (said != AnswerHead::ServerError && said != AnswerHead::NoData)
        return false;
    m_status = said == AnswerHead::NoData ? StNoData : StServerError;
    m_received = 0;
    m_phase = ErrorAnswer;
    m_rest = {};
    return true;
}

// Settles an "Error!" whose rest has not come in time. Passing true for the closed peer makes
// ReadAnswerHead treat the bytes as final, so ErrorPending becomes a server error. True means the
// collecting has ended with an error.
bool ReplyCollector::nothingCame()
{
    return (m_phase == Start || m_phase == RequestSent) && m_rest.over() &&
           takeErrorAnswer(ReadAnswerHead(m_buffer.get(), m_received, true));
}

// A close can still complete a reply, since the looser tail test applies now. Bytes that are
// neither a whole frame nor an error answer leave the phase as it was, and the result is false.
bool ReplyCollector::peerClosed()
{
    if (m_phase == Start || m_phase == RequestSent) {
        if (FrameWhole(m_buffer.get(), m_received, true))
            m_phase = Complete;
        else // an "Error!" that waited for a "NoData" behind it is read whole now
            takeErrorAnswer(ReadAnswerHead(m_buffer.get(), m_received, true));
    }
    return m_phase == Complete;
}

// ---- checking a complete frame ----

namespace {

// Cuts a payload to its first size bytes. A view of a frame stays a view; anything else is
// truncated as usual (a shared payload detaches).
void cutPayload(QByteArray& payload, int64_t size, bool view)
{
    if (size >= payload.size())
        return;
    // A view that remove() has changed owns its bytes by now. A raw view of them would dangle,
    // because the assignment frees the old array, so such a payload is truncated instead.
    if (view && !payload.isDetached())
        payload = QByteArray::fromRawData(payload.constData(), static_cast<qsizetype>(size));
    else
        payload.truncate(static_cast<qsizetype>(size));
}

// The chart modes' payload (without the frame): cut to exactly the records of the counts.
int parseChartPayload(TRecvMode receiveMode, TParsedReply& out, bool view = false)
{
    using M = TRecvMode;
    using T = TReplyTable;
    const int64_t L = out.Payload.size();
    const auto* p = reinterpret_cast<const uint8_t*>(out.Payload.constData());
    switch (ReplyTableOf(receiveMode)) {
    case T::ChartTicks: {
        if (L < kChartHeadSize)
            return StBadReply;
        // Bytes behind the last whole record are ignored. With three ticks more than
        // kTickCapacity, the first three behind the head are removed and the count stays at the
        // capacity.
        const int64_t n = (L - kChartHeadSize) / kTickRecSize;
        out.Count = clampCount(n, kTickCapacity);
        if (n > kTickCapacity) {
            // Only the newest ticks can be held.
            const int64_t drop = n - kTickCapacity;
            out.Payload.remove(kChartHeadSize, static_cast<qsizetype>(drop * kTickRecSize));
        }
        cutPayload(out.Payload, kChartHeadSize + static_cast<int64_t>(out.Count) * kTickRecSize, view);
        out.ResultCount = out.Count;
        return StOk;
    }
    case T::ChartMinutes: {
        if (L < kChartHeadSize)
            return StBadReply;
        const int days = receiveMode == M::MinuteUpdate ? 1 : kMinuteReplyDays;
        const int perDay = MinuteSlotsPerDay(p[ChartHeadAt::MarketKind]);
        const int64_t used = kChartHeadSize + days * MinuteDayBytes(perDay);
        // The day blocks have to be there in full; a shorter reply is refused, not cut. What
        // follows them is read as executions, as many whole ones as fit, and a surplus is removed
        // from the front.
        if (L < used)
            return StBadReply;
        out.MinuteDays = days;
        out.SlotsPerDay = perDay;
        const int64_t m = (L - used) / kExecutionRecSize;
        out.ExecutionCount = clampCount(m, kExecutionCapacity);
        if (m > kExecutionCapacity)
            out.Payload.remove(static_cast<qsizetype>(used),
                               static_cast<qsizetype>((m - kExecutionCapacity) * kExecutionRecSize));
        cutPayload(out.Payload, used + static_cast<int64_t>(out.ExecutionCount) * kExecutionRecSize, view);
        out.ResultCount = L;
        return StOk;
    }
    case T::ChartBars: {
        if (L < kChartHeadSize + kChartCountsSize)
            return StBadReply;
        const uint8_t* c = p + kChartHeadSize;
        const int64_t dayN = le::u16(c, ChartCountsAt::DayBars), marginN = le::u16(c, ChartCountsAt::Margins),
                      execN = le::u16(c, ChartCountsAt::Executions);
        // Counts are taken as far as the payload really holds them.
        int64_t pos = kChartHeadSize + kChartCountsSize;
        const int64_t dayHeld = std::min(dayN, (L - pos) / kDayBarRecSize);
        pos += dayHeld * kDayBarRecSize;
        // The sections follow one another without gaps. If 60 of 100 announced day bars are held,
        // the bytes behind them are a piece of the 61st and not margin records, so no margins are
        // read.
        const int64_t marginHeld = dayHeld == dayN ? std::min(marginN, (L - pos) / kMarginRecSize) : 0;
        pos += marginHeld * kMarginRecSize;
        const int64_t execHeld = marginHeld == marginN ? std::min(execN, (L - pos) / kExecutionRecSize) : 0;
        out.DayBarCount = clampCount(dayHeld, kDayBarReplyCapacity);
        out.MarginCount = clampCount(marginHeld, kMarginReplyCapacity);
        out.ExecutionCount = clampCount(execHeld, kExecutionCapacity);
        // Rebuild the payload with the clamped counts so the engine reads exactly what is kept.
        QByteArray norm;
        norm.reserve(kChartHeadSize + kChartCountsSize + out.DayBarCount * kDayBarRecSize +
                     out.MarginCount * kMarginRecSize + out.ExecutionCount * kExecutionRecSize);
        norm.append(out.Payload.constData(), kChartHeadSize + kChartCountsSize);
        le::put<uint16_t>(norm.data(), kChartHeadSize + ChartCountsAt::DayBars, static_cast<uint16_t>(out.DayBarCount));
        le::put<uint16_t>(norm.data(), kChartHeadSize + ChartCountsAt::Margins, static_cast<uint16_t>(out.MarginCount));
        le::put<uint16_t>(norm.data(), kChartHeadSize + ChartCountsAt::Executions,
                          static_cast<uint16_t>(out.ExecutionCount));
        // Positions in the received payload go by the held counts, not the clamped ones: records
        // beyond a capacity are left out of the copy but still have to be stepped over.
        const int64_t dayStart = kChartHeadSize + kChartCountsSize;
        const int64_t marginStart = dayStart + dayHeld * kDayBarRecSize;
        const int64_t execStart = marginStart + marginHeld * kMarginRecSize;
        norm.append(out.Payload.constData() + dayStart, out.DayBarCount * kDayBarRecSize);
        norm.append(out.Payload.constData() + marginStart, out.MarginCount * kMarginRecSize);
        const int64_t execSkip = execHeld - out.ExecutionCount; // keep the newest executions
        norm.append(out.Payload.constData() + execStart + execSkip * kExecutionRecSize,
                    out.ExecutionCount * kExecutionRecSize);
        // From here the payload owns its bytes, even if it came in as a view.
        out.Payload = norm;
        out.ResultCount = L;
        return StOk;
    }
    case T::None:
    case T::ServerDate:
    case T::Ranks:
    case T::MainIndices:
    case T::SectorIndices:
    case T::CompanyInfo:
    case T::CodeNames:
    case T::AlphaCodes:
    case T::TickerAndBoard:
    case T::Ticker:
    case T::Board:
    case T::Board225:
    case T::HomepageCheck:
    case T::HomepageFile:
        return StBadReply;
    }
    return StBadReply;
}

} // namespace

// Takes a payload without head and tail. It must not be out.Payload itself, which the reset on the
// first line empties before it is read.
int ParseChartPayload(TRecvMode receiveMode, const QByteArray& payload, TParsedReply& out)
{
    out = TParsedReply{};
    out.ReceiveMode = receiveMode;
    out.Payload = payload;
    return parseChartPayload(receiveMode, out);
}

namespace {

// Strips the frame and fills the fields that the mode's table uses. `out` is reset first, even
// when StBadReply follows, and can hold a payload after a failure, so the status has to be checked
// before its fields are read.
int parseReply(TRecvMode receiveMode, const QByteArray& frame, const TReplyContext& ctx, TParsedReply& out, bool view)
{
    using M = TRecvMode;
    using T = TReplyTable;
    out = TParsedReply{};
    out.ReceiveMode = receiveMode;
    if (frame.size() < kFrameHeadSize + kFrameTailSize)
        return StBadReply;
    const int64_t L = frame.size() - kFrameHeadSize - kFrameTailSize;
    // A view shares the frame's memory, so the frame has to outlive it unchanged. The tail is
    // copied in both cases.
    out.Payload = view ? QByteArray::fromRawData(frame.constData() + kFrameHeadSize, static_cast<qsizetype>(L))
                       : frame.mid(kFrameHeadSize, static_cast<qsizetype>(L));
    out.Tail = frame.right(kFrameTailSize);
    // A negative request count is replaced by the largest list size; 0 stays 0 and yields no
    // records.
    const int requested = ctx.RequestedCount < 0 ? kMaxCodeListEntries : ctx.RequestedCount;

    switch (ReplyTableOf(receiveMode)) {
    case T::ServerDate: {
        if (L < 8)
            return StBadReply;
        out.ServerDate = QString::fromLatin1(out.Payload.left(8));
        // A digit in the 17th byte is the market state; a missing byte or another character gives
        // 0. A payload of exactly 18 bytes that ends in '1' overrides the state with 3.
        const char c17 = L >= 17 ? out.Payload[16] : '\0';
        out.MarketState = (c17 >= '0' && c17 <= '9') ? c17 - '0' : 0;
        if (L == 18 && out.Payload[17] == '1')
            out.MarketState = 3;
        return StOk;
    }
    case T::Ranks:
        out.Count = clampCount(L / kRankRecSize, kRankCapacity);
        // Takes the four time digits of the tail: one that starts "  0930END" gives "0930".
        if (receiveMode == M::Ranking)
            out.RankTime = QString::fromLatin1(out.Tail.mid(2, 4));
        return StOk;
    case T::MainIndices:
    case T::SectorIndices: {
        const int rec = ReplyTableOf(receiveMode) == T::MainIndices ? kMainIndexRecSize : kSectorIndexRecSize;
        if (L < kIndexHeadSize)
            return StBadReply;
        // The announced count stands in the frame head, right behind "ANS". It is limited to the
        // records that really came: 40 announced with 33 held gives at most 33, and a negative
        // number gives 0.
        const int32_t announced = le::i32(frame.constData(), 3);
        out.Offset = kIndexHeadSize;
        out.Count = clampCount(std::min<int64_t>(announced, (L - kIndexHeadSize) / rec), kIndexCapacity);
        out.ResultCount = L;
        return StOk;
    }
    case T::CompanyInfo:
        if (L < kCompanyInfoRecSize)
            return StBadReply;
        out.ResultCount = L;
        return StOk;
    case T::CodeNames:
        out.Count = clampCount(L / kCodeNameRecSize, kCodeNameCapacity);
        return StOk;
    case T::TickerAndBoard: {
        if (L < kNewsBlockSize)
            return StBadReply;
        out.HasNews = true;
        const bool tickerBasic = receiveMode == M::TickerBasicBoardUpdate;
        const int tickerRec = tickerBasic ? kBasicQuoteRecSize : kQuoteUpdateRecSize;
        const int boardRec = receiveMode == M::TickerUpdateBoardBasic ? kBoardQuoteRecSize : kBoardUpdateRecSize;
        const int tickerCap = tickerBasic ? kTickerCapacity : kTickerUpdateCapacity;
        const int tp = std::max(ctx.TickerPartCount, 0);
        const int bp = std::max(ctx.BoardPartCount, 0);
        out.TickerOffset = kNewsBlockSize;
        out.TickerCount = clampCount(std::min<int64_t>({tp, tickerCap, (L - kNewsBlockSize) / tickerRec}), tickerCap);
        // The board part starts behind the requested ticker records, not behind those counted, so
        // ctx has to describe the very request this frame answers. If the payload ends before that
        // place, boardBytes is 0 and no board records are counted.
        out.BoardOffset = kNewsBlockSize + tp * tickerRec;
        const int64_t boardBytes = std::max<int64_t>(L - out.BoardOffset, 0);
        out.BoardCount = clampCount(std::min<int64_t>(bp, boardBytes / boardRec), kBoardCapacity);
        return StOk;
    }
    case T::ChartTicks:
    case T::ChartMinutes:
    case T::ChartBars:
        return parseChartPayload(receiveMode, out, view);
    case T::AlphaCodes: {
        const int entries = clampCount(L / kAlphaCodeEntrySize, kAlphaCodeCapacity);
        out.AlphaCodes.reserve(static_cast<size_t>(entries));
        for (int i = 0; i < entries; ++i) {
            // The code fills the first four bytes and the number the four from index 5: "130A
            // 1234" gives "130A" and 1234.
            const QByteArray e = out.Payload.mid(i * kAlphaCodeEntrySize, kAlphaCodeEntrySize);
            // The list ends at the first entry without a code: zero padding is no entry.
            const QByteArray code = e.left(4);
            const qsizetype end = code.indexOf('\0');
            if ((end < 0 ? code : code.first(end)).trimmed().isEmpty())
                break;
            // An unreadable number or one above 65535 becomes 0 and the entry is kept, so the
            // codes behind it are still read.
            const int64_t n = asciiNumber(e.mid(5, 4).trimmed());
            out.AlphaCodes.emplace_back(QString::fromLatin1(code), static_cast<uint16_t>(n < 0 || n > 65535 ? 0 : n));
        }
        out.Count = static_cast<int>(out.AlphaCodes.size());
        return StOk;
    }
    case T::Ticker:
    case T::Board225: {
        const bool basic = receiveMode == M::TickerBasic || receiveMode == M::Board225Basic;
        const bool ticker = ReplyTableOf(receiveMode) == T::Ticker;
        // Basic replies begin with the records, while updates carry a news block first that Offset
        // steps over. Ticker and Board225 share these layouts and differ in their capacities.
        if (basic) {
            out.Count = clampCount(std::min<int64_t>(L / kBasicQuoteRecSize, requested),
                                   ticker ? kTickerCapacity : kBoard225Capacity);
            return StOk;
        }
        if (L < kNewsBlockSize)
            return StBadReply;
        out.HasNews = true;
        out.Offset = kNewsBlockSize;
        out.Count = clampCount(std::min<int64_t>((L - kNewsBlockSize) / kQuoteUpdateRecSize, requested),
                               ticker ? kTickerUpdateCapacity : kBoard225Capacity);
        return StOk;
    }
    case T::Board: {
        const int rec = receiveMode == M::BoardBasic ? kBoardQuoteRecSize : kBoardUpdateRecSize;
        out.Count = clampCount(std::min<int64_t>(L / rec, requested), kBoardCapacity);
        return StOk;
    }
    case T::HomepageCheck: {
        // "yyyymmdd HHMMSS size" followed by CR LF.
        const QByteArray text = out.Payload;
        const int64_t date = asciiNumber(text.left(8));
        const int64_t time = asciiNumber(text.mid(9, 6));
        // 16 bytes stand in front of the size and 2 behind it, so a text of 22 bytes leaves 4
        // digits. A missing or unreadable size ends as 0, whereas a bad date or time refuses the
        // reply.
        const int64_t size = text.size() > 18 ? asciiNumber(text.mid(16, text.size() - 18).trimmed()) : -1;
        if (date < 0 || time < 0)
            return StBadReply;
        out.HomepageDate = static_cast<int32_t>(date);
        out.HomepageTime = static_cast<int32_t>(time);
        out.HomepageSize = size < 0 ? 0 : size;
        return StOk;
    }
    case T::HomepageFile:
        out.ResultCount = L;
        return StOk;
    case T::None:
        return StBadReply;
    }
    return StBadReply;
}

} // namespace

// The payload is a copy of the frame's bytes, so the frame may be reused or freed afterwards.
int ParseReply(TRecvMode receiveMode, const QByteArray& frame, const TReplyContext& ctx, TParsedReply& out)
{
    return parseReply(receiveMode, frame, ctx, out, false);
}

// Saves the copy: out.Payload points into `frame`, which has to stay alive and unchanged while the
// payload is used. Chart bars, and chart replies that lose surplus records from the middle, still
// end with an array of their own.
int ParseReplyInPlace(TRecvMode receiveMode, const QByteArray& frame, const TReplyContext& ctx, TParsedReply& out)
{
    return parseReply(receiveMode, frame, ctx, out, true);
}

} // namespace qv
