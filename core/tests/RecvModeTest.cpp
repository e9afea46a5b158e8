// The receive-mode table and what its rows drive: the busy flags and time-outs of a request, the
// reply buffer, the reply table a reply lands in and what a reset empties.
#include "core/protocol/QVSockProtocol.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/codes/StockCodes.h"
#include "core/settings/RegInfo.h"
#include "platform/text/LittleEndian.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include <gtest/gtest.h>

namespace qv {
namespace {

QByteArray replyFrame(const QByteArray& payload, int32_t count = 0)
{
    QByteArray head("ANS       ", 10);
    le::put<int32_t>(head.data(), 3, count);
    return head + payload + QByteArray("      END ");
}

std::vector<const TRecvModeInfo*> servedRows()
{
    std::vector<const TRecvModeInfo*> rows;
    for (const TRecvModeInfo& m : RecvModes())
        if (FindServedRecvMode(m.Mode))
            rows.push_back(&m);
    return rows;
}

TEST(RecvModeTable, OneRowPerModeNumber)
{
    int previous = -1;
    for (const TRecvModeInfo& m : RecvModes()) {
        EXPECT_GT(ModeNumber(m.Mode), previous) << "rows in mode order, each number once";
        previous = ModeNumber(m.Mode);
        EXPECT_EQ(FindRecvMode(m.Mode), &m);
        EXPECT_EQ(ServerModeOf(m.Mode), m.ServerMode);
        EXPECT_TRUE(m.TimeOutClass == kFixedTimeOut || (m.TimeOutClass >= 0 && m.TimeOutClass <= 2)) << previous;
        ASSERT_NE(m.TraceName, nullptr);
        EXPECT_FALSE(QString::fromUtf8(m.TraceName).isEmpty());
        EXPECT_EQ(GetRecvModeName(m.Mode), QString::fromUtf8(m.TraceName));
        EXPECT_EQ(FindServedRecvMode(m.Mode), RecvBufferSizeOf(m.Mode, false) > 0 ? &m : nullptr);
        EXPECT_TRUE(FindServedRecvMode(m.Mode) || m.Family == TRequestFamily::None) << previous;
        // A reply asked for lands somewhere; a mode only named has none.
        EXPECT_EQ(FindServedRecvMode(m.Mode) != nullptr, m.Table != TReplyTable::None) << previous;
        EXPECT_EQ(IsChartTable(m.Table), m.Family == TRequestFamily::Chart) << previous;
    }
    EXPECT_EQ(FindRecvMode(TRecvMode::KeepAlive), nullptr);
    EXPECT_EQ(FindRecvMode(RecvModeOf(99)), nullptr);
    EXPECT_EQ(ServerModeOf(RecvModeOf(99)), 99);
    EXPECT_EQ(GetRecvModeName(RecvModeOf(99)), QStringLiteral("不明"));
    // Named for the trace, never asked for.
    EXPECT_EQ(GetRecvModeName(TRecvMode::BasicInfo), QStringLiteral("基本情報取得"));
    EXPECT_EQ(FindServedRecvMode(TRecvMode::BasicInfo), nullptr);
    EXPECT_EQ(RecvBufferSizeOf(TRecvMode::UpdateInfo, false), 0);
}

// The server cannot tell apart two modes that send the same request: they must be read alike.
TEST(RecvModeTable, ModesSharingAServerModeSendOtherRequestsOrAreReadAlike)
{
    const auto rows = servedRows();
    const QString t1 = QStringLiteral("72031 99841 "), t2 = QStringLiteral("300");
    QByteArray body(kNewsBlockSize, 'n');
    body += QByteArray(3 * kBasicQuoteRecSize, 'q');
    int shared = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = i + 1; j < rows.size(); ++j) {
            const TRecvModeInfo& a = *rows[i];
            const TRecvModeInfo& b = *rows[j];
            if (a.ServerMode != b.ServerMode)
                continue;
            ++shared;
            if (BuildRequestText(a.Mode, t1, t2) != BuildRequestText(b.Mode, t1, t2))
                continue;
            TParsedReply ra, rb;
            ASSERT_EQ(ParseReply(a.Mode, replyFrame(body), {}, ra), StOk) << ModeNumber(a.Mode);
            ASSERT_EQ(ParseReply(b.Mode, replyFrame(body), {}, rb), StOk) << ModeNumber(b.Mode);
            EXPECT_EQ(ra.Count, rb.Count) << ModeNumber(a.Mode) << " " << ModeNumber(b.Mode);
            EXPECT_EQ(ra.Offset, rb.Offset) << ModeNumber(a.Mode) << " " << ModeNumber(b.Mode);
            EXPECT_EQ(ra.HasNews, rb.HasNews) << ModeNumber(a.Mode) << " " << ModeNumber(b.Mode);
        }
    EXPECT_GT(shared, 0);
}

TEST(RecvModeTable, RequestsSetTheirRowsBusyFlagsAndShareTimeOutsWithinAFamily)
{
    using F = TRequestFamily;
    // The busy flags a request sets: its family's, and the ticker's too for the board request
    // that carries the ticker; chart windows' chart requests set none.
    const std::pair<F, std::atomic<bool>*> flags[] = {
        {F::Ticker, &TickerBusy}, {F::Board, &BoardBusy},       {F::Board225, &Board225Busy},
        {F::Rank, &RankBusy},     {F::Chart, &ChartBusy},       {F::Company, &CompanyBusy},
        {F::Index, &IndexBusy},   {F::Homepage, &HomepageBusy},
    };
    for (const TRecvModeInfo* m : servedRows()) {
        ClearAllRecvBusyFlags();
        SetRecvBusyFlags(m->Mode, true);
        const int n = ModeNumber(m->Mode);
        for (const auto& [family, flag] : flags) {
            const bool expected = family == m->Family || (family == F::Ticker && m->CarriesTicker);
            EXPECT_EQ(flag->load(), expected) << n << " family " << static_cast<int>(family);
        }
        SetRecvBusyFlags(m->Mode, false);
        EXPECT_FALSE(AnyRecvBusy()) << n;
    }

    // Within a family the requests share their time-out class.
    std::map<F, int> timeOut;
    for (const TRecvModeInfo* m : servedRows()) {
        if (m->Family == F::None)
            continue;
        const auto [it, first] = timeOut.emplace(m->Family, m->TimeOutClass);
        EXPECT_EQ(it->second, m->TimeOutClass) << ModeNumber(m->Mode);
    }
}

// The largest payload the parser keeps whole, and how many records of it it keeps.
struct Largest {
    QByteArray payload;
    TReplyContext ctx;
    int32_t announced = 0;                        // 71/72: the frame head's count
    std::function<int(const TParsedReply&)> kept; // nullptr: a text or a file
    int full = 0;                                 // what kept() gives for the whole payload
    QByteArray oneMore;                           // a record that would go beyond the capacity
};

Largest largestOf(TRecvMode mode)
{
    using M = TRecvMode;
    Largest l;
    auto records = [](int head, int size, int count) { return QByteArray(head + size * count, '\0'); };
    auto count = [](const TParsedReply& r) { return r.Count; };
    // `capacity` zeroed records of `size` bytes after a head of `head` bytes, every one counted.
    auto fullOf = [&](int head, int size, int capacity) -> Largest {
        return {records(head, size, capacity), {}, 0, count, capacity, QByteArray(size, '\0')};
    };
    switch (mode) {
    case M::ServerDate:
        l.payload = "20240110103000  11";
        break;
    case M::HomepageCheck:
        l.payload = "20240110 080000 999999999999\r\n";
        break;
    case M::HomepageFile:
        l.payload = QByteArray(kHomepageMaxSize, 'h');
        break;
    case M::CompanyInfo:
        l.payload = QByteArray(kCompanyInfoRecSize, 'c');
        break;
    case M::Ranking:
    case M::NewHighLow:
    case M::StopHighLow:
    case M::SpecialQuotes:
        l = fullOf(0, kRankRecSize, kRankCapacity);
        break;
    case M::MainIndices:
    case M::SectorIndices: {
        const int rec = mode == M::MainIndices ? kMainIndexRecSize : kSectorIndexRecSize;
        l = {records(kIndexHeadSize, rec, kIndexCapacity),
             {},
             kIndexCapacity + 1,
             count,
             kIndexCapacity,
             QByteArray(rec, '\0')};
        break;
    }
    case M::CodeNames:
        l = fullOf(0, kCodeNameRecSize, kCodeNameCapacity);
        break;
    case M::AlphaCodes:
        // Entries of code, blank and number; the list would end at one without a code.
        l = {QByteArray("A001 1010 ").repeated(kAlphaCodeCapacity),
             {},
             0,
             count,
             kAlphaCodeCapacity,
             QByteArray("B002 2020 ")};
        break;
    case M::TickerBasic:
        l = fullOf(0, kBasicQuoteRecSize, kTickerCapacity);
        break;
    case M::Board225Basic:
        l = fullOf(0, kBasicQuoteRecSize, kBoard225Capacity);
        break;
    case M::TickerUpdate:
        l = fullOf(kNewsBlockSize, kQuoteUpdateRecSize, kTickerUpdateCapacity);
        break;
    case M::Board225Update:
        l = fullOf(kNewsBlockSize, kQuoteUpdateRecSize, kBoard225Capacity);
        break;
    case M::BoardBasic:
        l = fullOf(0, kBoardQuoteRecSize, kBoardCapacity);
        break;
    case M::BoardUpdate:
        l = fullOf(0, kBoardUpdateRecSize, kBoardCapacity);
        break;
    case M::TickerBasicBoardUpdate:
    case M::TickerUpdateBoardBasic:
    case M::TickerUpdateBoardUpdate: {
        // At most ten ticker codes ride along with the thirty board codes.
        const int tickerRec = mode == M::TickerBasicBoardUpdate ? kBasicQuoteRecSize : kQuoteUpdateRecSize;
        const int boardRec = mode == M::TickerUpdateBoardBasic ? kBoardQuoteRecSize : kBoardUpdateRecSize;
        l.payload = QByteArray(kNewsBlockSize + kTickerCapacity * tickerRec + kBoardCapacity * boardRec, '\0');
        l.ctx = {kTickerCapacity, kBoardCapacity, -1};
        l.kept = [](const TParsedReply& r) { return r.TickerCount + r.BoardCount; };
        l.full = kTickerCapacity + kBoardCapacity;
        l.oneMore = QByteArray(boardRec, '\0');
        break;
    }
    case M::QuoteTicks:
    case M::TradeTicks:
        l = {records(kChartHeadSize, kTickRecSize, kTickCapacity),
             {},
             0,
             count,
             kTickCapacity,
             QByteArray(kTickRecSize, '\0')};
        break;
    case M::MinuteUpdate:
    case M::MinuteBars: {
        const int days = mode == M::MinuteUpdate ? 1 : kMinuteReplyDays;
        l.payload = QByteArray(static_cast<qsizetype>(kChartHeadSize + days * MinuteDayBytes(kMaxMinuteSlotsPerDay) +
                                                      kExecutionCapacity * kExecutionRecSize),
                               '\0');
        l.payload[374] = 6; // the market kind of 1440 slots a day
        l.kept = [](const TParsedReply& r) { return r.ExecutionCount; };
        l.full = kExecutionCapacity;
        l.oneMore = QByteArray(kExecutionRecSize, '\0');
        break;
    }
    case M::LatestBars:
    case M::DayBars:
    case M::WeekBars:
    case M::MonthBars: {
        // The newer records of a loaded chart bring executions only: 114 stores no bars.
        const bool bars = mode != M::LatestBars;
        const int dayN = bars ? kDayBarReplyCapacity : 0, marginN = bars ? kMarginReplyCapacity : 0;
        l.payload = QByteArray(kChartHeadSize + kChartCountsSize + dayN * kDayBarRecSize + marginN * kMarginRecSize +
                                   kExecutionCapacity * kExecutionRecSize,
                               '\0');
        le::put<uint16_t>(l.payload.data(), 500, static_cast<uint16_t>(dayN));
        le::put<uint16_t>(l.payload.data(), 502, static_cast<uint16_t>(marginN));
        le::put<uint16_t>(l.payload.data(), 504, static_cast<uint16_t>(kExecutionCapacity + 1));
        l.kept = [](const TParsedReply& r) { return r.DayBarCount + r.MarginCount + r.ExecutionCount; };
        l.full = dayN + marginN + kExecutionCapacity;
        l.oneMore = QByteArray(kExecutionRecSize, '\0');
        break;
    }
    case M::KeepAlive:
    case M::BasicInfo:
    case M::UpdateInfo:
        break; // never asked for
    }
    return l;
}

TEST(RecvModeTable, BuffersHoldTheLargestReplyTheParserKeeps)
{
    for (const TRecvModeInfo* m : servedRows()) {
        const int n = ModeNumber(m->Mode);
        const Largest l = largestOf(m->Mode);
        ASSERT_FALSE(l.payload.isEmpty()) << n;
        TParsedReply r;
        ASSERT_EQ(ParseReply(m->Mode, replyFrame(l.payload, l.announced), l.ctx, r), StOk) << n;
        EXPECT_GE(RecvBufferSizeOf(m->Mode, false), l.payload.size() + kFrameHeadSize + kFrameTailSize) << n;
        if (!l.kept)
            continue;
        EXPECT_EQ(l.kept(r), l.full) << n << ": the payload is at the capacity";
        // One record more is not kept: the payload above is the largest the parser keeps.
        ASSERT_EQ(ParseReply(m->Mode, replyFrame(l.payload + l.oneMore, l.announced), l.ctx, r), StOk) << n;
        EXPECT_EQ(l.kept(r), l.full) << n;
    }
    // The small tick buffer: 3000 ticks.
    for (TRecvMode mode : {TRecvMode::QuoteTicks, TRecvMode::TradeTicks})
        EXPECT_EQ(RecvBufferSizeOf(mode, true), kChartHeadSize + 3000 * kTickRecSize + kFrameHeadSize + kFrameTailSize);
    EXPECT_EQ(RecvBufferSizeOf(TRecvMode::DayBars, true), RecvBufferSizeOf(TRecvMode::DayBars, false));
}

// Whether the part of the tables a mode's reply goes to holds the whole of largestOf's reply.
bool holdsLargest(const TReplyTables& t, TReplyTable table, const Largest& l, const QString& homepageFile)
{
    using T = TReplyTable;
    switch (table) {
    case T::ServerDate:
        return t.ServerDate == QStringLiteral("20240110");
    case T::Ranks:
        return t.RankCount == l.full;
    case T::MainIndices:
        return t.MainIndexCount == l.full;
    case T::SectorIndices:
        return t.SectorIndexCount == l.full;
    case T::CompanyInfo:
        return QByteArray(reinterpret_cast<const char*>(t.CompanyInfo.data()), kCompanyInfoRecSize) == l.payload;
    case T::CodeNames:
        return t.CodeNameCount == l.full;
    case T::AlphaCodes:
        return t.AlphaCodeCount == l.full;
    case T::TickerAndBoard:
        return t.TickerCount + t.BoardCount == l.full;
    case T::Ticker:
        return t.TickerCount == l.full;
    case T::Board:
        return t.BoardCount == l.full;
    case T::Board225:
        return t.Board225Count == l.full;
    case T::HomepageCheck:
        return t.HomepageUpdatePending;
    case T::HomepageFile:
        return QFileInfo(homepageFile).size() == l.payload.size();
    case T::ChartTicks:
    case T::ChartMinutes:
    case T::ChartBars:
    case T::None:
        return false; // not the reply tables'
    }
    return false;
}

// Every mode's largest reply, collected in the reply buffer of its row, parsed and stored, lands
// in the part of the tables its row names; a reset then leaves nothing of it.
TEST(RecvModeTable, EveryModesReplyLandsInItsTableAndAResetEmptiesIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetHomepageFolder(dir.path());
    const TRegInfo savedSettings = RegInfo;
    auto fresh = std::make_unique<TReplyTables>();
    ResetReplyTables(*fresh);
    auto tables = std::make_unique<TReplyTables>();
    int stored = 0;
    for (const TRecvModeInfo* m : servedRows()) {
        if (IsChartTable(m->Table))
            continue; // a chart engine's
        const int n = ModeNumber(m->Mode);
        ResetReplyTables(*tables);
        RegInfo.HomepageUpDate = RegInfo.HomepageUpTime = 0;
        Largest l = largestOf(m->Mode);
        if (m->Table == TReplyTable::HomepageCheck)
            l.payload = "20240110 080000 1000\r\n";                     // a file the program downloads
        std::replace(l.payload.begin(), l.payload.end(), '\0', '\x01'); // bytes a reset must clear
        const QByteArray frame = replyFrame(l.payload, l.announced);
        // As the receive thread reads it: in pieces, straight into the row's buffer.
        ReplyCollector collector(RecvBufferSizeOf(m->Mode, false));
        const qsizetype half = frame.size() / 2;
        EXPECT_FALSE(collector.feed(frame.constData(), half)) << n;
        ASSERT_TRUE(collector.feed(frame.constData() + half, frame.size() - half)) << n;
        TParsedReply r;
        ASSERT_EQ(ParseReplyInPlace(m->Mode, collector.frameView(), l.ctx, r), StOk) << n;
        ASSERT_TRUE(StoreReplyTables(*tables, r, {})) << n;
        ++stored;
        EXPECT_TRUE(holdsLargest(*tables, m->Table, l, dir.filePath(QStringLiteral("HOMEPAGE.DAT")))) << n;
        if (m->Table != TReplyTable::HomepageFile)
            EXPECT_FALSE(static_cast<const TReplyState&>(*tables) == *fresh) << n << ": the reply filled nothing";
        ResetReplyTables(*tables);
        EXPECT_TRUE(static_cast<const TReplyState&>(*tables) == *fresh) << n << ": the reset left some of it";
        EXPECT_FALSE(holdsLargest(*tables, m->Table, l, {})) << n;
    }
    EXPECT_GT(stored, 0);
    RegInfo = savedSettings;
    SetHomepageFolder(QString());
}

} // namespace
} // namespace qv
