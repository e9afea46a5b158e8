/*
 * Builds the request text for a receive mode, gathers the reply bytes and splits a finished frame
 * into a checked result. The mode table links a receive mode to the number sent to the server and
 * to the reply buffer size. ReplyCollector takes the bytes as they arrive until feed() returns
 * true or an error ends the collection. ParseReply then works on the complete frame: it cuts off
 * head and tail and limits record counts to what the payload holds and the capacities allow.
 * Failures travel as status values, which two small functions turn into a message and a result
 * number.
 */
#include "core/QVSockProtocol.h"

#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// Several receive modes can share one server mode: 180 and 184 both ask for 102 but differ in busy
// flag and in the count limit ParseReply applies. The receive mode therefore has to be kept with
// the request, as the server number does not identify it.
constexpr TRecvModeInfo kModes[] = {
    {23, 23, BusyNone, 0, 276},
    {26, 26, BusyRank, 1, 168020},
    {62, 62, BusyRank, 1, 168020},
    {63, 63, BusyRank, 1, 168020},
    {64, 64, BusyRank, 1, 168020},
    {71, 71, BusyIndex, 2, 204320},
    {72, 72, BusyIndex, 2, 254820},
    {82, 82, BusyChart, 2, 194342},
    {89, 89, BusyCompany, 0, 6220},
    {105, 105, BusyNone, 1, 120020},
    {107, 107, BusyTicker | BusyBoard, 0, 16629},
    {108, 108, BusyTicker | BusyBoard, 0, 16629},
    {109, 109, BusyTicker | BusyBoard, 0, 16629},
    {110, 110, BusyChart, 2, 1885520},
    {111, 111, BusyChart, 2, 1885520},
    {112, 112, BusyChart, 2, 741960},
    {114, 114, BusyChart, 2, 165530},
    // The whole alphabetic-code table must fit: 999 entries of 10 bytes.
    {115, 115, BusyNone, 0, kAlphaCodeCapacity * kAlphaCodeEntrySize + 20},
    {180, 102, BusyTicker, 0, 29270},
    {181, 106, BusyTicker, 0, 5954},
    {182, 101, BusyBoard, 0, 29270},
    {183, 103, BusyBoard, 0, 8000},
    {184, 102, BusyBoard225, 0, 29270},
    {185, 106, BusyBoard225, 0, 5954},
    {186, 113, BusyChart, 2, 188530},
    {187, 113, BusyChart, 2, 188530},
    {188, 113, BusyChart, 2, 188530},
    {190, 20, BusyHomepage, -1, 276},
    {191, 20, BusyHomepage, -1, 640020},
};

// Indexed by market kind 0 to 13. The value fixes where the minute block of a chart reply ends, so
// a wrong entry shifts the execution list behind it.
constexpr int kSlotsPerDay[14] = {272, 282, 371, 787, 302, 312, 1440, 997, 1162, 1147, 517, 386, 1192, 332};

// Compares raw bytes by length because the buffer is binary and has no terminating zero. With n
// shorter than the needle the loop does not run and the result is false.
bool contains(const char* p, int64_t n, const char* needle)
{
    const auto len = static_cast<int64_t>(std::strlen(needle));
    for (int64_t i = 0; i + len <= n; ++i)
        if (std::memcmp(p + i, needle, static_cast<size_t>(len)) == 0)
            return true;
    return false;
}

int clampCount(int64_t v, int64_t cap)
{
    // Clamping happens in 64 bits before the cast, so a huge count cannot wrap and a negative one
    // becomes 0.
    return static_cast<int>(std::clamp<int64_t>(v, 0, cap));
}

// Decimal digits of an ASCII field; -1 when any byte is not a digit or the field is empty.
int64_t asciiNumber(const QByteArray& s)
{
    // The limit of 12 digits keeps the sum far inside int64_t. Spaces count as non-digits, so
    // padded fields must be trimmed by the caller.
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

} // namespace

const TRecvModeInfo* FindRecvMode(int receiveMode)
{
    for (const auto& m : kModes)
        if (m.ReceiveMode == receiveMode)
            return &m;
    return nullptr;
}

int ServerModeOf(int receiveMode)
{
    const auto* m = FindRecvMode(receiveMode);
    // A mode missing from the table is sent under its own number.
    return m ? m->ServerMode : receiveMode;
}

// An unknown mode gives 0, and a collector built with that size reports an overflow at its first
// byte. The small buffer applies to the tick modes 110 and 111 alone.
int RecvBufferSizeOf(int receiveMode, bool smallTicks)
{
    const auto* m = FindRecvMode(receiveMode);
    if (!m)
        return 0;
    if ((receiveMode == 110 || receiveMode == 111) && smallTicks)
        return kSmallTickBufferSize;
    return m->BufferSize;
}

int MinuteSlotsPerDay(int marketKind)
{
    // A kind outside the table is read as kind 0, that is 272 slots.
    return kSlotsPerDay[(marketKind < 0 || marketKind > 13) ? 0 : marketKind];
}

QByteArray BuildRequestText(int receiveMode, const QString& t1, const QString& t2)
{
    // The split is at the first comma: "1,2,3" gives before "1" and after "2,3". Without a comma,
    // before is the whole text and after is empty.
    const QString before = t1.section(QLatin1Char(','), 0, 0);
    const QString after = t1.contains(QLatin1Char(',')) ? t1.section(QLatin1Char(','), 1) : QString();
    // The code sits in the first four characters and the market in the fifth, so "72031" gives
    // "7203" and "1". A shorter text leaves the market empty.
    const QString code4 = t1.left(4).trimmed();
    const QString market = t1.mid(4, 1).trimmed();
    QString body;
    switch (receiveMode) {
    case 26:
        body = QStringLiteral("Rkbn") + before + QStringLiteral("/Rmode") + after + QStringLiteral("*Kensu") + t2 + QLatin1Char('+');
        break;
    case 62: case 63: case 64:
        body = QStringLiteral("market") + before;
        break;
    case 82: case 112:
        // Here code and market stay together as five untrimmed characters, and the count is padded
        // with zeros: "300" becomes "00300".
        body = QStringLiteral("code") + t1.left(5) + QStringLiteral("/count20+honsuu") + t2.rightJustified(5, QLatin1Char('0')) + QLatin1Char('=');
        break;
    case 89:
        body = QStringLiteral("code") + t1.trimmed() + QStringLiteral("/sijyou") + t2.trimmed() + QLatin1Char('*');
        break;
    case 107: case 108: case 109:
        body = QStringLiteral("code") + t1.trimmed() + QStringLiteral("/class") + t2.trimmed() + QLatin1Char('*');
        break;
    case 110: case 111:
        body = QStringLiteral("code") + code4 + QStringLiteral("/sijyou") + market + QStringLiteral("*honsuu") + t2 + QLatin1Char('+');
        break;
    case 114:
        body = QStringLiteral("code") + code4 + QStringLiteral("/sijyou") + market + QStringLiteral("*honsuu") + t2 + QLatin1Char('=');
        break;
    case 180: case 181: case 182: case 183: case 184: case 185:
        body = QStringLiteral("code") + t1 + QStringLiteral("/next2+radio") + t2 + QLatin1Char('=');
        break;
    case 186: case 187: case 188:
        // Modes 186, 187 and 188 share server mode 113, so this number, 1, 2 or 3, is what tells
        // their requests apart.
        body = QStringLiteral("code") + code4 + QStringLiteral("/sijyou") + market + QStringLiteral("*ashi") +
               QString::number(receiveMode - 185) + QStringLiteral("+honsuu") + t2 + QLatin1Char('=');
        break;
    case 190:
        body = QStringLiteral("[ftm]QVFile/Homepage.inf*");
        break;
    case 191:
        body = QStringLiteral("[ftm]QVFile/HOMEPAGE.DAT*");
        break;
    default: // 23, 71, 72, 105, 115
        break;
    }
    // The body is framed even when it is empty. Mode 114 with "72031" and "300" becomes
    // -DATA7-mode114\code7203/sijyou1*honsuu300=-END-.
    return QByteArray("-DATA7-mode") + QByteArray::number(ServerModeOf(receiveMode)) + '\\' + toSjis(body) + QByteArray("-END-");
}

// StOk and unknown values give an empty text.
QString RecvStatusText(int status)
{
    switch (status) {
    case StTimeOut: return QStringLiteral("SocketError [SocketTimeOut]");
    case StServerError: return QStringLiteral("SocketError [ServerError]");
    case StSend: return QStringLiteral("SocketError [eeSend]");
    case StReceive: return QStringLiteral("SocketError [eeReceive]");
    case StDisconnect: return QStringLiteral("SocketError [eeDisconnect]");
    case StNoData: return QStringLiteral("[No Demand Data]");
    case StOverflow: return QStringLiteral("SocketError [BuffOverflow]");
    case StBadReply: return QStringLiteral("SocketError [BadReply]");
    case StAccept: return QStringLiteral("SocketError [eeAccept]");
    case StGeneral: return QStringLiteral("SocketError [eeGeneral]");
    case StForced: return QStringLiteral("[ForcedTermination]");
    case StException: return QStringLiteral("SocketError [eeException]");
    case StConnect: return QStringLiteral("SocketError [eeConnect]");
    default: return QString();
    }
}

// Several statuses fold into one number, so the exact cause cannot be recovered from the result.
// StException has no case of its own and shares 255 with unknown values.
int RecvStatusResult(int status)
{
    switch (status) {
    case StOk: return 0;
    case StTimeOut: return 101;
    case StServerError: case StBadReply: return 105;
    case StSend: case StReceive: case StDisconnect: case StAccept: case StGeneral: return 104;
    case StNoData: return 107;
    case StOverflow: return 110;
    case StForced: return 108;
    case StConnect: return 100;
    default: return 255;
    }
}

// ---- collecting a reply ----

ReplyCollector::ReplyCollector(int64_t bufferSize) : m_buffer(static_cast<size_t>(std::max<int64_t>(bufferSize, 0))) {}

// False means either that more bytes are needed or that the collection has failed, so the caller
// must also look at the phase or status. After completion or an error, further bytes are ignored
// and the same answer is repeated.
bool ReplyCollector::feed(const char* data, int64_t size)
{
    if (m_phase == Complete || m_phase == ErrorAnswer || size <= 0)
        return m_phase == Complete;
    const int64_t cap = bufferSize();
    // The test comes before the copy, so nothing is written past the buffer. A reply that fills it
    // exactly still fits.
    if (m_received + size <= cap) {
        std::memcpy(m_buffer.data() + m_received, data, static_cast<size_t>(size));
        m_received += size;
    } else {
        // Nothing of a reply that does not fit is kept.
        m_status = StOverflow;
        m_received = 0;
        m_phase = ErrorAnswer;
        return false;
    }
    // 12 bytes, so that "Error!NoData" shows both words (NoData wins).
    const int64_t headLen = std::min<int64_t>(m_received, 12);
    // The head is searched in the bytes gathered so far, not in the latest piece, so a word split
    // over two calls is found once its rest arrives.
    const char* head = m_buffer.data();
    if (contains(head, headLen, "Error!"))
        m_status = StServerError;
    if (contains(head, headLen, "NoData"))
        m_status = StNoData;
    if (m_status != StOk) {
        m_received = 0;
        m_phase = ErrorAnswer;
        return false;
    }
    // The greeting is not part of the answer. Setting the count to 0 lets the next bytes start at
    // the front of the buffer, where the head test looks for "ANS".
    if (contains(head, headLen, "Ready!")) {
        m_received = 0;
        m_phase = ReadyReceived;
        return false;
    }
    // Both marks are required, and the end mark is sought in the last 10 bytes gathered. If it is
    // cut between two pieces, this call returns false and the next one finds it.
    if (m_received > 10 && contains(head, headLen, "ANS") &&
        contains(m_buffer.data() + m_received - 10, 10, "END")) {
        m_phase = Complete;
        return true;
    }
    return false;
}

// ---- parsing a complete frame ----

int ParseReply(int receiveMode, const QByteArray& frame, const TReplyContext& ctx, TParsedReply& out)
{
    // Clearing the result first keeps fields of an earlier reply from surviving, also when this
    // one is refused.
    out = TParsedReply{};
    out.ReceiveMode = receiveMode;
    if (frame.size() < kFrameHeadSize + kFrameTailSize)
        return StBadReply;
    const int64_t L = frame.size() - kFrameHeadSize - kFrameTailSize;
    out.Payload = frame.mid(kFrameHeadSize, static_cast<qsizetype>(L));
    out.Tail = frame.right(kFrameTailSize);
    // This points into out.Payload and is valid only until the payload is cut or replaced. The
    // chart cases therefore read their header bytes before they change it.
    const auto* p = reinterpret_cast<const uint8_t*>(out.Payload.constData());
    // A negative request count means that the list maximum applies.
    const int requested = ctx.RequestedCount < 0 ? kMaxCodeListEntries : ctx.RequestedCount;

    switch (receiveMode) {
    case 23: {
        if (L < 8)
            return StBadReply;
        out.ServerDate = QString::fromLatin1(out.Payload.left(8));
        // The state is the digit in byte 16, and a short payload or another character gives 0. A
        // payload of exactly 18 bytes ending in "1" overrides it with 3.
        const char c17 = L >= 17 ? out.Payload[16] : '\0';
        out.MarketState = (c17 >= '0' && c17 <= '9') ? c17 - '0' : 0;
        if (L == 18 && out.Payload[17] == '1')
            out.MarketState = 3;
        return StOk;
    }
    case 26: case 62: case 63: case 64:
        // The division drops an incomplete last record. The time comes from the frame's tail, not
        // from the payload.
        out.Count = clampCount(L / kRankRecSize, kRankCapacity);
        if (receiveMode == 26)
            out.RankTime = QString::fromLatin1(out.Tail.mid(2, 4));
        return StOk;
    case 71: case 72: {
        const int rec = receiveMode == 71 ? kMainIndexRecSize : kSectorIndexRecSize;
        if (L < kIndexHeadSize)
            return StBadReply;
        // The announced count stands in the frame head, so it is read from frame and not from the
        // payload. The smaller of announced and held records is used, and a negative announcement
        // ends as 0.
        const int32_t announced = le::i32(frame.constData(), 3);
        out.Offset = kIndexHeadSize;
        out.Count = clampCount(std::min<int64_t>(announced, (L - kIndexHeadSize) / rec), kIndexCapacity);
        out.ResultCount = L;
        return StOk;
    }
    case 89:
        if (L < kCompanyInfoRecSize)
            return StBadReply;
        out.ResultCount = L;
        return StOk;
    case 105:
        out.Count = clampCount(L / 20, kCodeNameCapacity);
        return StOk;
    case 107: case 108: case 109: {
        if (L < kNewsBlockSize)
            return StBadReply;
        out.HasNews = true;
        // Mode 107 uses the basic ticker record and 108 the board quote record. Their other part,
        // and both parts of 109, use the update records.
        const int tickerRec = receiveMode == 107 ? kBasicQuoteRecSize : kQuoteUpdateRecSize;
        const int boardRec = receiveMode == 108 ? kBoardQuoteRecSize : kBoardUpdateRecSize;
        const int tickerCap = receiveMode == 107 ? kTickerCapacity : kTickerUpdateCapacity;
        const int tp = std::max(ctx.TickerPartCount, 0);
        const int bp = std::max(ctx.BoardPartCount, 0);
        out.TickerOffset = kNewsBlockSize;
        out.TickerCount = clampCount(std::min<int64_t>({tp, tickerCap, (L - kNewsBlockSize) / tickerRec}), tickerCap);
        // The board part starts behind the ticker records asked for, not behind those counted.
        // With 5 tickers asked and bytes for 3, TickerCount is 3, the offset still skips 5
        // records, and BoardCount becomes 0 because no bytes remain.
        out.BoardOffset = kNewsBlockSize + tp * tickerRec;
        const int64_t boardBytes = std::max<int64_t>(L - out.BoardOffset, 0);
        out.BoardCount = clampCount(std::min<int64_t>(bp, boardBytes / boardRec), kBoardCapacity);
        return StOk;
    }
    case 110: case 111: {
        if (L < kChartHeadSize)
            return StBadReply;
        const int64_t n = (L - kChartHeadSize) / kTickRecSize;
        out.Count = clampCount(n, kTickCapacity);
        if (n > kTickCapacity) {
            // Only the newest ticks can be held.
            const int64_t drop = n - kTickCapacity;
            // Ticks run from old to new, so the surplus is cut directly behind the chart head,
            // which must stay in place.
            out.Payload.remove(kChartHeadSize, static_cast<qsizetype>(drop * kTickRecSize));
        }
        // Bytes of an incomplete last tick go too, so the payload length matches Count exactly.
        out.Payload.truncate(kChartHeadSize + out.Count * kTickRecSize);
        out.ResultCount = out.Count;
        return StOk;
    }
    case 82: case 112: {
        if (L < kChartHeadSize)
            return StBadReply;
        const int days = receiveMode == 82 ? 1 : 20;
        const int perDay = MinuteSlotsPerDay(p[374]);
        // A slot takes 20 bytes and a day has 22 more. With 272 slots a day is 272 * 20 + 22 =
        // 5462 bytes, and 20 days are 109240. ChartEngineTarget repeats this formula with
        // MinuteDays and SlotsPerDay to cut off the executions, so both places must agree.
        const int64_t used = kChartHeadSize + static_cast<int64_t>(days) * (perDay * 20 + 22);
        if (L < used)
            return StBadReply;
        out.MinuteDays = days;
        out.SlotsPerDay = perDay;
        const int64_t m = (L - used) / kExecutionRecSize;
        out.ExecutionCount = clampCount(m, kExecutionCapacity);
        // Executions start at used, and the surplus is removed there so that the newest remain.
        if (m > kExecutionCapacity)
            out.Payload.remove(static_cast<qsizetype>(used), static_cast<qsizetype>((m - kExecutionCapacity) * kExecutionRecSize));
        out.Payload.truncate(static_cast<qsizetype>(used + out.ExecutionCount * kExecutionRecSize));
        out.ResultCount = L;
        return StOk;
    }
    case 114: case 186: case 187: case 188: {
        if (L < kChartHeadSize + kChartCountsSize)
            return StBadReply;
        const uint8_t* c = p + kChartHeadSize;
        const int64_t dayN = le::u16(c, 0), marginN = le::u16(c, 2), execN = le::u16(c, 4);
        // Counts are taken as far as the payload really holds them.
        int64_t pos = kChartHeadSize + kChartCountsSize;
        const int64_t dayHeld = std::min(dayN, (L - pos) / kDayBarRecSize);
        pos += dayHeld * kDayBarRecSize;
        // The margin list has no known start unless the day list is whole. If 100 bars and 10
        // margin records are announced but 60 bars are held, the margin count becomes 0, and the
        // execution count does too.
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
        le::put<uint16_t>(norm.data(), kChartHeadSize + 0, static_cast<uint16_t>(out.DayBarCount));
        le::put<uint16_t>(norm.data(), kChartHeadSize + 2, static_cast<uint16_t>(out.MarginCount));
        le::put<uint16_t>(norm.data(), kChartHeadSize + 4, static_cast<uint16_t>(out.ExecutionCount));
        const int64_t dayStart = kChartHeadSize + kChartCountsSize;
        // The starts follow from the held counts, not the clamped ones, because the old payload
        // still contains the records beyond the capacity. Using the clamped counts would read
        // margin records out of the day bars.
        const int64_t marginStart = dayStart + dayHeld * kDayBarRecSize;
        const int64_t execStart = marginStart + marginHeld * kMarginRecSize;
        // Above the capacity, day bars and margin records keep their first entries, while
        // executions keep their last.
        norm.append(out.Payload.constData() + dayStart, out.DayBarCount * kDayBarRecSize);
        norm.append(out.Payload.constData() + marginStart, out.MarginCount * kMarginRecSize);
        const int64_t execSkip = execHeld - out.ExecutionCount; // keep the newest executions
        norm.append(out.Payload.constData() + execStart + execSkip * kExecutionRecSize,
                    out.ExecutionCount * kExecutionRecSize);
        out.Payload = norm;
        out.ResultCount = L;
        return StOk;
    }
    case 115: {
        const int entries = clampCount(L / kAlphaCodeEntrySize, kAlphaCodeCapacity);
        out.AlphaCodes.reserve(static_cast<size_t>(entries));
        for (int i = 0; i < entries; ++i) {
            const QByteArray e = out.Payload.mid(i * kAlphaCodeEntrySize, kAlphaCodeEntrySize);
            // The list ends at the first entry without a code: zero padding is no entry.
            const QByteArray code = e.left(4);
            const qsizetype end = code.indexOf('\0');
            if ((end < 0 ? code : code.first(end)).trimmed().isEmpty())
                break;
            // The number is in bytes 5 to 8 of the entry. If it is unreadable the code stays in
            // the list with number 0, so one bad entry does not end the table.
            const int64_t n = asciiNumber(e.mid(5, 4).trimmed());
            out.AlphaCodes.emplace_back(QString::fromLatin1(code), static_cast<uint16_t>(n < 0 || n > 65535 ? 0 : n));
        }
        out.Count = static_cast<int>(out.AlphaCodes.size());
        return StOk;
    }
    case 180: case 184: {
        const int cap = receiveMode == 180 ? kTickerCapacity : kBoard225Capacity;
        // The smallest of held records, requested records and the mode's capacity wins.
        out.Count = clampCount(std::min<int64_t>(L / kBasicQuoteRecSize, requested), cap);
        return StOk;
    }
    case 181: case 185: {
        if (L < kNewsBlockSize)
            return StBadReply;
        out.HasNews = true;
        out.Offset = kNewsBlockSize;
        const int cap = receiveMode == 181 ? kTickerUpdateCapacity : kBoard225Capacity;
        out.Count = clampCount(std::min<int64_t>((L - kNewsBlockSize) / kQuoteUpdateRecSize, requested), cap);
        return StOk;
    }
    case 182:
        out.Count = clampCount(std::min<int64_t>(L / kBoardQuoteRecSize, requested), kBoardCapacity);
        return StOk;
    case 183:
        out.Count = clampCount(std::min<int64_t>(L / kBoardUpdateRecSize, requested), kBoardCapacity);
        return StOk;
    case 190: {
        // "yyyymmdd HHMMSS size" followed by CR LF.
        const QByteArray text = out.Payload;
        const int64_t date = asciiNumber(text.left(8));
        const int64_t time = asciiNumber(text.mid(9, 6));
        // The size starts at byte 16 and ends before the last two bytes, hence 18: a text of 22
        // bytes has a 4-digit size. A missing or unreadable size becomes 0, whereas a bad date or
        // time refuses the reply.
        const int64_t size = text.size() > 18 ? asciiNumber(text.mid(16, text.size() - 18).trimmed()) : -1;
        if (date < 0 || time < 0)
            return StBadReply;
        out.HomepageDate = static_cast<int32_t>(date);
        out.HomepageTime = static_cast<int32_t>(time);
        out.HomepageSize = size < 0 ? 0 : size;
        return StOk;
    }
    case 191:
        out.ResultCount = L;
        return StOk;
    default:
        // A mode added to the table needs its own case here as well, otherwise its replies end as
        // StBadReply.
        return StBadReply;
    }
}

} // namespace qv
