/*
 * Copies parsed server replies into the reply tables and turns the stored records into rows. Basic
 * replies fill the quote tables and update replies fill separate update tables; a Merge call folds
 * the updates into the quotes, and a Build call then makes the rows from the quotes. A Snapshot
 * call keeps values of the rows as they stand, so it has to run before the next Build to hold the
 * older state. Records are handled as raw bytes at fixed offsets, so merge, row building and
 * comparison must agree on every offset. The last part writes HOMEPAGE.DAT and searches it through
 * one shared file handle.
 */
#include "core/protocol/QVSockTables.h"

#include "core/numbers/NumberText.h"
#include "core/protocol/OptionList.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "platform/files/CheckedWriter.h"
#include "platform/sys/DataFolder.h"
#include "platform/sys/TickCount.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Real48.h"
#include "platform/text/Sjis.h"
#include "core/vocabulary/InternalTime.h"
#include "core/vocabulary/MarketDigit.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace qv {

// Stops at the first NUL or after n bytes, so a field filled to its full width needs no terminator
// and is never read past its end.
QString RawRecText(const uint8_t* p, int n)
{
    const char* c = reinterpret_cast<const char*>(p);
    int len = 0;
    while (len < n && c[len] != '\0')
        ++len;
    return fromSjis(QByteArray(c, len));
}

namespace {

bool present(int32_t v) { return v != kEmptyField; }

// value x 10^power without overflow (saturates). The power is a signed byte: a negative one
// divides (towards zero), so a volume kept in tens or hundreds is not read as a huge exponent.
int64_t scaleVolume(int32_t value, int8_t power)
{
    // 128 bits hold any int64 value times ten, so the range test after each step sees the true
    // product. For example 123 with power 2 gives 12300, and -19 with power -1 gives -1. A zero
    // ends the loops at once, whatever the power.
    __int128 v = value;
    for (int i = 0; i < power && v != 0; ++i) {
        v *= 10;
        if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min())
            return v > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    for (int i = 0; i > power && v != 0; --i)
        v /= 10;
    return static_cast<int64_t>(v);
}

// Truncates to int32; values out of range (or not finite) give fallback.
int32_t truncOr(double v, int32_t fallback)
{
    // The range test comes before the cast because converting a double outside the int32 range is
    // undefined behaviour. The lower bound leaves out -2147483648 too, which gives the fallback.
    if (!std::isfinite(v) || v > 2147483647.0 || v < -2147483647.0)
        return fallback;
    return static_cast<int32_t>(std::trunc(v));
}

// Same range rule as truncOr, but rounds to the nearest whole number; in the default rounding mode
// halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
int32_t roundOr(double v, int32_t fallback)
{
    if (!std::isfinite(v) || v > 2147483647.0 || v < -2147483647.0)
        return fallback;
    return static_cast<int32_t>(std::nearbyint(v));
}

template <typename Table>
void copyInto(Table& table, const uint8_t* src, int count, int recSize)
{
    // A negative count copies nothing and one above the table's capacity is cut to it. Rows after
    // the copied ones keep their older bytes, so readers must go by the count stored beside the
    // table. The caller must make sure that src holds the records and that recSize fits one table
    // record.
    count = std::clamp(count, 0, static_cast<int>(table.size()));
    for (int i = 0; i < count; ++i)
        std::memcpy(table[static_cast<size_t>(i)].b.data(), src + static_cast<size_t>(i) * recSize,
                    static_cast<size_t>(recSize));
}

// RefreshStopped is a latch moved by one row at a time: kind 99 on one of the listed codes raises
// it, and a range index or session kind 3 or 8 lowers it again. The result therefore depends on
// the order in which the Build functions feed their rows.
void refreshStopWatch(TReplyTables& tables, int code, int kind, bool rangeIndex, int sessionMarket)
{
    // The callback runs only when the flag goes from false to true, not for further rows of kind
    // 99 while it stays up.
    if (!tables.RefreshStopped && (code == 0 || code == 10 || code == 11 || code == 12 || code == 30) && kind == 99) {
        tables.RefreshStopped = true;
        if (tables.OnRefreshStopped)
            tables.OnRefreshStopped();
    }
    if (tables.RefreshStopped) {
        const int sk = GetSessionKind(code, sessionMarket);
        if (rangeIndex || sk == 3 || sk == 8)
            tables.RefreshStopped = false;
    }
    // A non-zero NotStopped setting has the last word: the flag never stays up after this
    // function.
    if (tables.RefreshStopped && RegInfo.NotStopped != 0)
        tables.RefreshStopped = false;
}

void applyDateRule(TReplyTables& tables, int32_t& date, uint16_t time)
{
    // Only an empty date is filled in, and only when the record carries a real time: 65535 and 0
    // both count as none. Without that test a record that has no data would get today's date and
    // no longer be recognised as empty.
    if (date == kEmptyField && !tables.ServerDate.isEmpty() && time != 65535 && time != 0)
        date = StrToIntZero(tables.ServerDate);
}

// HOMEPAGE.DAT lookup state.
QString g_homepageFolder;
// Null means that no usable file is open, and lookups then find nothing. Opening, writing and
// searching share this handle and its read position, with no lock around it.
std::unique_ptr<QFile> g_homepageFile;

} // namespace

void ResetReplyTables(TReplyTables& tables)
{
    // Too large for the stack: one empty state to copy from.
    static const TReplyState kEmpty{};
    // The cast limits the assignment to the TReplyState part of the object; the receipt ticks are
    // zeroed one by one after it.
    static_cast<TReplyState&>(tables) = kEmpty;
    for (auto& t : tables.ReceiptTicks)
        t.store(0);
    BindAlphaCodeTable(tables.AlphaCodeTable.data(), &tables.AlphaCodeCount);
}

bool TakeServerDate(TReplyTables& tables, const QString& date)
{
    // The first date a run receives is not a change, and neither is the same date again: both
    // return false. Only a different date after a known one drops the three loaded flags, as the
    // basic records held then belong to the earlier date.
    const bool changed = !tables.ServerDate.isEmpty() && date != tables.ServerDate;
    tables.ServerDate = date;
    if (changed)
        tables.TickerBasicLoaded = tables.BoardBasicLoaded = tables.Board225BasicLoaded = false;
    return changed;
}

void StoreNewsBlock(TReplyTables& tables, const uint8_t* block)
{
    // Only the first 8 bytes decide whether the block is new. A block that matches them is not
    // copied, and NewsPending stays as it is, so a repeated block does not announce itself again.
    if (std::memcmp(block, tables.NewsBlock.b.data(), 8) != 0) {
        std::memcpy(tables.NewsBlock.b.data(), block, kNewsBlockSize);
        tables.NewsPending = 1;
    }
}

// Uses the offsets and counts of the parsed reply as they are, so the reply must have passed its
// checks before it comes here. False means that nothing was taken over: a mode without a table
// here, a refused home-page size or a failed file write.
bool StoreReplyTables(TReplyTables& tables, const TParsedReply& r, const std::function<void(const QString&)>& trace)
{
    using M = TRecvMode;
    using T = TReplyTable;
    const auto* p = reinterpret_cast<const uint8_t*>(r.Payload.constData());
    // Read once, so that every group stamped for this reply carries the same tick.
    const uint32_t now = GetTickCount();
    auto stamp = [&tables, now](ReceiptGroup g) { tables.ReceiptTicks[static_cast<size_t>(g)].store(now); };
    switch (ReplyTableOf(r.ReceiveMode)) {
    case T::ServerDate:
        TakeServerDate(tables, r.ServerDate);
        tables.MarketState = r.MarketState;
        return true;
    // The ranking and the market lists share RankTable, so the later reply replaces the earlier
    // one. RankTime belongs to a ranking only and keeps its old value when a market list arrives.
    case T::Ranks:
        copyInto(tables.RankTable, p, r.Count, kRankRecSize);
        tables.RankCount = r.Count;
        if (r.ReceiveMode == M::Ranking) {
            tables.RankTime = r.RankTime;
            stamp(RcRanking);
        } else {
            stamp(RcMarketLists);
        }
        return true;
    // The index replies start with a header of kIndexHeadSize bytes; their records are found
    // through r.Offset, not directly from the header size.
    case T::MainIndices:
        std::memcpy(tables.MainIndexHeader.data(), p, kIndexHeadSize);
        copyInto(tables.MainIndexTable, p + r.Offset, r.Count, kMainIndexRecSize);
        tables.MainIndexCount = r.Count;
        stamp(RcIndices);
        return true;
    case T::SectorIndices:
        std::memcpy(tables.SectorIndexHeader.data(), p, kIndexHeadSize);
        copyInto(tables.SectorIndexTable, p + r.Offset, r.Count, kSectorIndexRecSize);
        tables.SectorIndexCount = r.Count;
        stamp(RcIndices);
        return true;
    case T::CompanyInfo:
        std::memcpy(tables.CompanyInfo.data(), p, kCompanyInfoRecSize);
        return true;
    case T::CodeNames: {
        copyInto(tables.CodeNameTable, p, r.Count, kCodeNameRecSize);
        tables.CodeNameCount = r.Count;
        // Has to follow the two stores above, because the option list is built from the names just
        // taken over.
        BuildOptionList(tables.CodeNames(), DebugMode, trace);
        return true;
    }
    // The mode tells which half came as full quotes: TickerBasicBoardUpdate has them for the
    // ticker, TickerUpdateBoardBasic for the board, and in the remaining mode both halves are
    // update records. The two kinds differ in size and layout, so a half stored into the wrong
    // table would be unreadable.
    case T::TickerAndBoard:
        StoreNewsBlock(tables, p);
        if (r.ReceiveMode == M::TickerBasicBoardUpdate)
            copyInto(tables.TickerQuotes, p + r.TickerOffset, r.TickerCount, kBasicQuoteRecSize);
        else
            copyInto(tables.TickerUpdates, p + r.TickerOffset, r.TickerCount, kQuoteUpdateRecSize);
        if (r.ReceiveMode == M::TickerUpdateBoardBasic)
            copyInto(tables.BoardQuotes, p + r.BoardOffset, r.BoardCount, kBoardQuoteRecSize);
        else
            copyInto(tables.BoardUpdates, p + r.BoardOffset, r.BoardCount, kBoardUpdateRecSize);
        tables.TickerCount = r.TickerCount;
        tables.BoardCount = r.BoardCount;
        stamp(RcBoard);
        return true;
    case T::AlphaCodes:
        // The count is zero while the rows are rewritten and gets its value last, so code that
        // goes by the count never sees a half-filled table.
        tables.AlphaCodeCount = 0;
        for (size_t i = 0; i < r.AlphaCodes.size() && i < tables.AlphaCodeTable.size(); ++i) {
            TAlphaCodeRec rec{};
            const QByteArray code = r.AlphaCodes[i].first.toLatin1();
            // A code shorter than four characters is padded by the zeros of the fresh record and a
            // longer one is cut. Four characters fill the field without a terminator.
            std::memcpy(rec.Code, code.constData(), static_cast<size_t>(std::min<qsizetype>(code.size(), 4)));
            rec.CodeNo = r.AlphaCodes[i].second;
            tables.AlphaCodeTable[i] = rec;
        }
        tables.AlphaCodeCount = static_cast<int32_t>(std::min(r.AlphaCodes.size(), tables.AlphaCodeTable.size()));
        BindAlphaCodeTable(tables.AlphaCodeTable.data(), &tables.AlphaCodeCount);
        return true;
    case T::Ticker:
        if (r.ReceiveMode == M::TickerBasic) {
            copyInto(tables.TickerQuotes, p, r.Count, kBasicQuoteRecSize);
        } else {
            // Ticker update replies begin with the news block and place their records at r.Offset,
            // while basic replies begin with the first record. The 225 list follows the same
            // pattern.
            StoreNewsBlock(tables, p);
            copyInto(tables.TickerUpdates, p + r.Offset, r.Count, kQuoteUpdateRecSize);
        }
        tables.TickerCount = r.Count;
        return true;
    case T::Board:
        if (r.ReceiveMode == M::BoardBasic)
            copyInto(tables.BoardQuotes, p, r.Count, kBoardQuoteRecSize);
        else
            copyInto(tables.BoardUpdates, p, r.Count, kBoardUpdateRecSize);
        tables.BoardCount = r.Count;
        stamp(RcBoard);
        return true;
    case T::Board225:
        if (r.ReceiveMode == M::Board225Basic) {
            copyInto(tables.Board225Quotes, p, r.Count, kBasicQuoteRecSize);
        } else {
            StoreNewsBlock(tables, p);
            copyInto(tables.Board225Updates, p + r.Offset, r.Count, kQuoteUpdateRecSize);
        }
        tables.Board225Count = r.Count;
        stamp(RcBoard225);
        return true;
    case T::HomepageCheck:
        // Refused before the settings are touched, so a bad size neither moves the stored stamp
        // nor marks a download as pending.
        if (r.HomepageSize == 0 || r.HomepageSize > kHomepageMaxSize) {
            if (trace) {
                trace(r.HomepageSize == 0
                          ? QStringLiteral("【Size 0byte】Homepage.infファイル内の記述サイズが0byteです")
                          : QStringLiteral("【SizeOver】Homepage.infファイル内の記述サイズが640Kを越えました"));
                trace(QStringLiteral("HOMEPAGE.DATはダウンロードしません"));
            }
            return false;
        }
        // The time counts only when the dates are equal. With date 5 and time 900 held, a reply of
        // 5 and 930 is newer, while 4 and 1000 is not. An equal or older stamp still returns true,
        // as the check itself succeeded.
        if (RegInfo.HomepageUpDate < r.HomepageDate ||
            (RegInfo.HomepageUpDate == r.HomepageDate && RegInfo.HomepageUpTime < r.HomepageTime)) {
            RegInfo.HomepageUpDate = r.HomepageDate;
            RegInfo.HomepageUpTime = r.HomepageTime;
            tables.HomepageUpdatePending = true;
        }
        return true;
    case T::HomepageFile:
        return WriteHomepageFile(r.Payload, trace);
    case T::ChartTicks:
    case T::ChartMinutes:
    case T::ChartBars:
        return false; // a chart engine's (core/protocol/QVSockChart.h)
    case T::None:
        return false;
    }
    return false;
}

// ---- merges ----

void MergeTickerUpdates(TReplyTables& tables, TRecvMode mode)
{
    // The replies whose ticker part came as update records.
    const bool apply = mode == TRecvMode::TickerUpdateBoardBasic || mode == TRecvMode::TickerUpdateBoardUpdate ||
                       mode == TRecvMode::TickerUpdate;
    // The stored count is the one from the reply, not the number of records copied, so it is
    // limited again before it is used as an index.
    const int n = std::clamp(tables.TickerCount, 0, kTickerUpdateCapacity);
    for (int i = 0; i < n; ++i) {
        auto& u = tables.TickerUpdates[static_cast<size_t>(i)];
        // For a reply without ticker updates, byte 14 of the update record becomes 255.
        // BuildTickerRows passes that byte on as the wrap value, and TickerRecordToRow then works
        // out the time from the quote record itself instead of using a wrap left by an older
        // update.
        if (!apply) {
            u.b[14] = 255;
            continue;
        }
        // There may be more update records than quote rows; those past kTickerCapacity have no
        // quote to go into.
        if (i >= kTickerCapacity)
            break;
        // Update and quote records have different layouts, so the fields are moved one by one.
        // Byte 14 of the update is not moved: the row builder reads it straight from the update
        // table, which must therefore stay untouched until the rows are built.
        auto& r = tables.TickerQuotes[static_cast<size_t>(i)];
        r.b[4] = u.b[0];
        r.setU16(5, u.u16(1));
        std::memcpy(r.b.data() + 122, u.b.data() + 17, 4);
        r.setI32(24, u.i32(3));
        r.b[48] = u.b[7];
        r.setU16(69, u.u16(8));
        r.b[71] = u.b[10];
        r.b[120] = u.b[11];
        int32_t date = r.i32(0);
        // The date rule goes by the time at offset 8 of the quote record, which none of the copies
        // here change.
        const uint16_t t8 = r.u16(8);
        applyDateRule(tables, date, t8);
        r.setI32(0, date);
        r.b[80] = u.b[15];
        r.b[81] = u.b[16];
    }
}

// Works as MergeTickerUpdates does, including the 255 mark for replies without updates, but also
// keeps the day's high and low in step with the price.
void Merge225Updates(TReplyTables& tables, TRecvMode mode)
{
    const bool apply = mode == TRecvMode::Board225Update;
    const int n = std::clamp(tables.Board225Count, 0, kBoard225Capacity);
    for (int i = 0; i < n; ++i) {
        auto& u = tables.Board225Updates[static_cast<size_t>(i)];
        if (!apply) {
            u.b[14] = 255;
            continue;
        }
        auto& r = tables.Board225Quotes[static_cast<size_t>(i)];
        r.b[4] = u.b[0];
        r.setU16(5, u.u16(1));
        std::memcpy(r.b.data() + 122, u.b.data() + 17, 4);
        const int32_t price = u.i32(3);
        r.setI32(24, price);
        // The update brings a price but no high or low, so the range is widened here. With a high
        // of 1040 and a low of 1000, a price of 1050 moves the high to 1050 and leaves the low
        // alone. Otherwise the high and low marks, which compare these fields with the price,
        // would miss a new extreme.
        if (price > r.i32(16))
            r.setI32(16, price);
        if (price < r.i32(20))
            r.setI32(20, price);
        r.b[48] = u.b[7];
        r.setU16(69, u.u16(8));
        r.b[71] = u.b[10];
        r.b[120] = u.b[11];
        int32_t date = r.i32(0);
        applyDateRule(tables, date, r.u16(8));
        r.setI32(0, date);
        r.b[80] = u.b[15];
        r.b[81] = u.b[16];
    }
}

// There is no mode check: BoardUpdates is merged whatever filled it last, so this may be called
// only after a reply whose board part came as update records. basicLoaded is never set here, only
// cleared.
void MergeBoardUpdates(TReplyTables& tables, bool& basicLoaded)
{
    bool changed = false;
    const int n = std::clamp(tables.BoardCount, 0, kBoardCapacity);
    for (int i = 0; i < n; ++i) {
        auto& r = tables.BoardQuotes[static_cast<size_t>(i)];
        const auto& u = tables.BoardUpdates[static_cast<size_t>(i)];
        // Has to run before the copies below, since they overwrite the old kind in byte 76 that is
        // compared with the new one in byte 47 of the update. Going from kind 15 or 16 to 22 or 23
        // empties the previous close (54) and previous volume (58). The first such row already
        // clears basicLoaded, so later rows are not tested.
        if (!changed) {
            const int code = r.u16(6);
            const int m = GetEffectiveMarket(code, r.b[194], 0, r.b[422]);
            const int sk = GetSessionKind(code, m);
            if ((sk == 3 || sk == 8) && (r.b[76] == 15 || r.b[76] == 16) && (u.b[47] == 22 || u.b[47] == 23)) {
                r.setI32(54, kEmptyField);
                r.setI32(58, kEmptyField);
                changed = true;
            }
        }
        // Arguments are the offset in the update, the offset in the quote record and the length.
        // Bytes 48 and 49 of the update are not copied.
        auto copy = [&](int from, int to, int len) {
            std::memcpy(r.b.data() + to, u.b.data() + from, static_cast<size_t>(len));
        };
        copy(0, 5, 1);
        copy(1, 6, 2);
        copy(3, 8, 1);
        copy(4, 13, 2);
        copy(6, 15, 2);
        // Nine 32-bit values in one run, offsets 17 to 49 of the quote record, among them high
        // (21), low (25) and price (29).
        copy(8, 17, 36);
        copy(44, 53, 1);
        copy(45, 74, 2);
        copy(47, 76, 1);
        copy(50, 89, 4);
        copy(54, 93, 6);
        // The sixteen 32-bit quote values that BoardRecordToRow and SameBoardQuote read from
        // offset 129 on.
        copy(60, 129, 64);
        copy(124, 193, 1);
        // The ten last trades of 11 bytes each, 110 bytes in all.
        copy(125, 216, 110);
        copy(235, 375, 8);
        copy(243, 383, 4);
        copy(247, 387, 4);
        copy(251, 395, 4);
        copy(255, 419, 1);
        int32_t date = r.i32(0);
        // Unlike in the ticker merge, this time has just been copied from the update, so a record
        // without a date gets one with its first real time.
        applyDateRule(tables, date, r.u16(13));
        r.setI32(0, date);
    }
    if (changed)
        basicLoaded = false;
}

// ---- rows ----

void TickerRecordToRow(TTickerRow& row, const TBasicQuoteRec& rec, uint8_t wrap)
{
    const int code = rec.u16(5);
    const int kind = rec.b[71];
    const uint16_t t = rec.u16(69);
    // A wrap other than 255 came with an update and settles the time. Without one, a time up to
    // 10800 that is later than the one at offset 8 is wrapped, and so is any time below 10800
    // unless the code is a range index. With 9500 at offset 8, a time of 9000 is wrapped for an
    // ordinary code, but goes through the session rule for a range index.
    if (wrap != 255) {
        row.Time = WrappedTimeToInternal(t, wrap, 2);
    } else {
        const bool r = IsRangeIndexCode(code, kind, 0);
        if ((t > rec.u16(8) && t <= 10800) || (!r && t < 10800))
            row.Time = WrappedTimeToInternal(t, 2, 2);
        else
            row.Time = SessionTimeToInternal(kind, t);
    }
    row.CodeNo = static_cast<uint16_t>(code);
    row.Market = rec.b[4];
    row.Kind = static_cast<uint8_t>(kind);
    row.Name = rec.text(57, 12);
    row.Price = rec.i32(24);
    row.BasePrice = rec.i32(49);
    row.SplitRatio = real48ToDouble(rec.b.data() + 73);
    row.ExtraByte = rec.b[119];
    row.DecimalsHeld = rec.b[80];
    row.DecimalsShown = rec.b[81];
    row.CodeText = QString::fromLatin1(reinterpret_cast<const char*>(rec.b.data() + 122), 4);
    const int32_t high = rec.i32(16), low = rec.i32(20), price = rec.i32(24);
    const uint8_t f = rec.b[48];
    row.HighLowMark = 0;
    // Bit 1 allows the high mark, bit 2 the low mark and bit 4 both. The low is tested last and
    // wins: with flag 4 and high, low and price all at 500, the mark is 2. SecondMark below has
    // the same order but compares whole values, with 3 standing for both.
    if ((f & 0x01 || f & 0x04) && high == price)
        row.HighLowMark = 1;
    if ((f & 0x02 || f & 0x04) && low == price)
        row.HighLowMark = 2;
    const uint8_t f2 = rec.b[120];
    row.SecondMark = 0;
    if ((f2 == 1 || f2 == 3) && high == price)
        row.SecondMark = 1;
    if ((f2 == 2 || f2 == 3) && low == price)
        row.SecondMark = 2;
    const int e = GetEffectiveMarket(code, rec.b[121], kind, 0);
    row.EffectiveMarket = static_cast<uint8_t>(e);
    // For derivatives the two fields change roles: Market takes the day or evening number worked
    // out above, and EffectiveMarket keeps the raw byte 121 of the record.
    if (e == TMarketDigit::DerivativeDay || e == TMarketDigit::DerivativeEvening) {
        row.Market = static_cast<uint8_t>(e);
        row.EffectiveMarket = rec.b[121];
    }
}

void BoardRecordToRow(TBoardRow& row, const TBoardQuoteRec& source, uint8_t listMarket)
{
    // Works on a copy, because the blanking below must not reach the stored record, which later
    // updates are merged into.
    TBoardQuoteRec rec = source;
    // An empty date means that there is no data for this code. Everything that would otherwise
    // show as a value is emptied, since zeros would pass for real prices and times.
    if (rec.i32(0) == kEmptyField) {
        rec.setU16(125, 65535);
        rec.setU16(13, 65535);
        rec.b[5] = 255;
        rec.b[76] = 255;
        rec.setI32(54, kEmptyField);
        rec.setI32(58, kEmptyField);
        rec.setI32(99, kEmptyField);
        for (int o = 17; o <= 49; o += 4)
            rec.setI32(o, kEmptyField);
        for (int k = 0; k < 16; ++k)
            rec.setI32(129 + 4 * k, kEmptyField);
        // Nor any trade: zeros would read as ten trades at 06:00:00.
        for (int k = 0; k < 10; ++k)
            rec.setU16(216 + 11 * k, 65535);
    }
    const uint8_t wrap = rec.b[419];
    row.RawTime = rec.u16(13);
    row.Time = WrappedTimeToInternal(rec.u16(13), wrap, 1);
    row.SecondTime = rec.u16(15);
    row.CodeNo = rec.u16(6);
    row.ListMarket = listMarket;
    row.ReplyMarket = rec.b[5];
    row.Kind = rec.b[76];
    row.Name = rec.text(62, 12);
    row.Prices[0] = rec.i32(17);
    row.Prices[1] = rec.i32(21);
    row.Prices[2] = rec.i32(25);
    row.Prices[3] = rec.i32(29);
    row.Flags = rec.b[53];
    row.ExtraByte = rec.b[193];
    row.TradeTime = WrappedTimeToInternal(rec.u16(74), wrap, 2);
    row.Value89 = rec.i32(89);
    row.PrevClose = rec.i32(54);
    row.FirstReal = real48ToDouble(rec.b.data() + 78);
    row.SecondReal = real48ToDouble(rec.b.data() + 93);
    row.FourValues[0] = rec.i32(33);
    row.FourValues[1] = rec.i32(45);
    row.FourValues[2] = rec.i32(37);
    row.FourValues[3] = rec.i32(49);
    for (int k = 0; k < 16; ++k)
        row.QuoteValues[k] = rec.i32(129 + 4 * k);
    row.Bytes[0] = rec.b[127];
    row.Bytes[1] = rec.b[128];
    row.Bytes[2] = rec.b[194];
    row.PerShareBase = rec.i32(99);
    row.Value125 = rec.u16(125);
    row.Value195 = rec.i32(195);
    row.Value199 = rec.b[199];
    std::copy(rec.b.begin() + 216, rec.b.begin() + 326, row.LastTrades.begin());
    std::copy(rec.b.begin() + 326, rec.b.begin() + 342, row.Block.begin());
    row.PrevCloseCopy = rec.i32(54);
    row.SecondAmount = rec.i32(399);
    row.DecimalsHeld = rec.b[420];
    row.DecimalsShown = rec.b[427];
    row.Shares = rec.i32(119);
    row.VolumePower = rec.b[8];
    row.MarketFlags = rec.b[422];
    row.CodeText = QString::fromLatin1(reinterpret_cast<const char*>(rec.b.data() + 450), 4);

    const int32_t high = rec.i32(21), low = rec.i32(25), price = rec.i32(29);
    const uint8_t f = rec.b[53];
    row.HighLowMark = 0;
    if ((f == 1 || f == 3) && high == price)
        row.HighLowMark = 1;
    if ((f == 2 || f == 3) && low == price)
        row.HighLowMark = 2;

    // -1 stands for a missing volume, so it stays apart from a volume of 0. The power byte is read
    // as signed: 255 means -1, and a stored 1234 then becomes 123.
    row.Volume = present(rec.i32(41)) ? scaleVolume(rec.i32(41), int8_t(rec.b[8])) : -1;
    row.PrevVolume = present(rec.i32(58)) ? scaleVolume(rec.i32(58), int8_t(rec.b[84])) : -1;

    // Stocks use the amount at 395 alone; for other codes the one at 399 is added. The sum is
    // formed unsigned because it may pass the int32 range, where signed overflow would be
    // undefined.
    if (IsStockCode(row.CodeText) && !IsDerivative(row.CodeNo, 0, 0, rec.b[422]))
        row.Amount = rec.i32(395);
    else
        row.Amount = static_cast<int32_t>(static_cast<uint32_t>(rec.i32(395)) + static_cast<uint32_t>(rec.i32(399)));

    // Valuation figures.
    row.PER = row.PBR = row.ROE = row.DividendYield = kEmptyField;
    const int32_t prevClose = rec.i32(54);
    // Stored prices are whole numbers with the decimals implied by byte 420: 15000 with one
    // decimal is 1500. The limit of 9 keeps the divisor sensible if the byte holds a marker such
    // as 255.
    const double scale = std::pow(10.0, std::min<int>(rec.b[420], 9));
    const double P = (present(price) ? price : prevClose) / scale;
    if (present(price) && present(prevClose)) {
        const int32_t v99 = rec.i32(99), v103 = rec.i32(103), v115 = rec.i32(115), v119 = rec.i32(119),
                      v423 = rec.i32(423);
        if (present(v99) && present(v103)) {
            if (v103 == 0) {
                row.PER = 0;
            } else {
                // The result is in hundredths. A price of 1500 and 5000 at offset 103 give 1500 /
                // 50 * 100 = 3000, to be read as 30.00. Negative or out-of-range results become 0,
                // while missing input leaves the field empty.
                const double v = P / (v103 / 100.0) * 100.0;
                row.PER = std::max(truncOr(v, 0), 0);
            }
        }
        if (present(v115) && present(v119) && v119 != 0) {
            // Widened to 64 bits because the product with 1000 can pass int32. With 2000000 at 115
            // and 1000000 at 119, b is 2000, and a price of 1500 gives 75, meaning 0.75. A b that
            // truncates to zero gives 0 and avoids a division by zero.
            const double b = static_cast<double>(static_cast<int64_t>(v115) * 1000) / v119;
            if (std::trunc(b) == 0)
                row.PBR = 0;
            else
                row.PBR = std::max(truncOr(P / b * 100.0, 0), 0);
        }
        if (present(v423) && present(v99)) {
            // A percentage in hundredths: 3000 at offset 423 stands for 30, and at a price of 1500
            // this gives 200, meaning 2.00 percent. A price of zero is caught before the division.
            if (v423 == 0 || P == 0)
                row.DividendYield = 0;
            else
                row.DividendYield = roundOr(v423 / 100.0 / P * 100.0 * 100.0, 0);
        }
    }
    {
        // Needs no price, so it stands outside the block above. 80 at offset 107 and 1000 at 115
        // give 800, meaning 8.00 percent. A zero divisor or an out-of-range result leaves the
        // field empty, not 0 as with the other ratios.
        const int32_t v99 = rec.i32(99), v107 = rec.i32(107), v115 = rec.i32(115);
        if (present(v99) && present(v107) && present(v115) && v115 != 0)
            row.ROE = truncOr(static_cast<double>(v107) / v115 * 100.0 * 100.0, kEmptyField);
    }

    // Records of these two codes use another layout: bytes 200 to 207 hold one 64-bit amount where
    // other codes have two 32-bit ones.
    if (row.CodeNo == 0 || row.CodeNo == 1000) {
        row.Amounts[0] = rec.i64(200);
        row.Amounts[1] = rec.i64(103);
        row.Amounts[2] = rec.i64(208);
        row.Amounts[3] = rec.i64(111);
    } else {
        row.Amounts[0] = rec.u32(200);
        row.Amounts[1] = rec.u32(204);
        row.Amounts[2] = rec.u32(208);
        row.Amounts[3] = rec.u32(212);
    }
    // Each trade takes 11 bytes and starts with its 16-bit time; the emptied 65535 is passed
    // through the same conversion.
    for (int k = 0; k < 10; ++k)
        row.TradeTimes[k] = WrappedTimeToInternal(rec.u16(216 + 11 * k), wrap, 2);
}

bool SameBoardQuote(const TBoardRow& row, const TBoardQuoteRec& rec)
{
    // The order 33, 45, 37, 49 repeats how BoardRecordToRow fills FourValues. If one is changed
    // without the other, unchanged quotes would compare as different.
    const int offs[4] = {33, 45, 37, 49};
    for (int k = 0; k < 4; ++k)
        if (row.FourValues[k] != rec.i32(offs[k]))
            return false;
    for (int k = 0; k < 16; ++k)
        if (row.QuoteValues[k] != rec.i32(129 + 4 * k))
            return false;
    return true;
}

void BuildTickerRows(TReplyTables& tables)
{
    const int n = std::min<int>(static_cast<int>(tables.TickerCodes.size()), kTickerCapacity);
    for (int i = 0; i < n; ++i) {
        auto& rec = tables.TickerQuotes[static_cast<size_t>(i)];
        auto& row = tables.TickerRows[static_cast<size_t>(i)];
        const int code = rec.u16(5);
        const int m = GetEffectiveMarket(code, rec.b[121], rec.b[71], 0);
        const int sk = GetSessionKind(code, m);
        // The row still holds the state of the previous build here, so this test must come before
        // TickerRecordToRow overwrites it. When the kind goes from 15 or 16 to 22 or 23, the last
        // price shown becomes the new base price: a row at 38500 gets 38500 as its base. The
        // loaded flag is dropped as well.
        if ((sk == 3 || sk == 8) && (row.Kind == 15 || row.Kind == 16) && (rec.b[71] == 22 || rec.b[71] == 23)) {
            rec.setI32(49, row.Price);
            tables.TickerBasicLoaded = false;
        }
        TickerRecordToRow(row, rec, tables.TickerUpdates[static_cast<size_t>(i)].b[14]);
        refreshStopWatch(tables, row.CodeNo, row.Kind, IsRangeIndexCode(row.CodeNo, row.Kind, 0), row.Market);
    }
    // Stands after the loop so that it overrides whatever the rows did to the flag: it never stays
    // up while the ticker is visible.
    if (tables.TickerVisible)
        tables.RefreshStopped = false;
    tables.TickerRowCount = n;
}

void Build225Rows(TReplyTables& tables)
{
    const int n = std::min<int>(static_cast<int>(tables.Board225Codes.size()), kBoard225Capacity);
    for (int i = 0; i < n; ++i) {
        auto& rec = tables.Board225Quotes[static_cast<size_t>(i)];
        const uint8_t lm = tables.Board225Codes[static_cast<size_t>(i)].Market;
        // The reply came from another market than the list asks for, so its prices must not appear
        // under this entry. The nine values from offset 12 to 44 and the base price are emptied in
        // the stored record itself, and market 255 keeps the pair from matching again until a new
        // market byte arrives.
        if ((lm == 4 && rec.b[4] == 3) || (lm == 3 && rec.b[4] == 9)) {
            for (int o = 12; o <= 44; o += 4)
                rec.setI32(o, kEmptyField);
            rec.setI32(49, kEmptyField);
            rec.b[4] = 255;
        }
        auto& row = tables.Board225Rows[static_cast<size_t>(i)];
        TickerRecordToRow(row, rec, tables.Board225Updates[static_cast<size_t>(i)].b[14]);
        // Replaces the market that TickerRecordToRow took from the record, so that the row keeps
        // the market of the list entry even after the blanking above.
        row.Market = lm;
    }
    tables.Board225RowCount = n;
}

void BuildBoardRows(TReplyTables& tables)
{
    const int n = std::min<int>(static_cast<int>(tables.BoardCodes.size()), kBoardCapacity);
    for (int i = 0; i < n; ++i) {
        auto& rec = tables.BoardQuotes[static_cast<size_t>(i)];
        const uint8_t lm = tables.BoardCodes[static_cast<size_t>(i)].Market;
        // Emptying the date is enough here: BoardRecordToRow takes an empty date as no data and
        // blanks the rest in its own copy.
        if ((lm == 4 && rec.b[5] == 3) || (lm == 3 && rec.b[5] == 9))
            rec.setI32(0, kEmptyField);
        auto& row = tables.BoardRows[static_cast<size_t>(i)];
        BoardRecordToRow(row, rec, lm);
        // The kind comes from the stored record and not from the row, whose Kind is 255 when the
        // record was blanked for display.
        refreshStopWatch(tables, row.CodeNo, rec.b[76], IsRangeIndexCode(row.CodeNo, 0, row.MarketFlags), lm);
    }
    if (tables.TickerVisible)
        tables.RefreshStopped = false;
    tables.BoardRowCount = n;
}

namespace {
// withCode is true for the ticker only; snapshots of the 225 list leave CodeText empty.
TTickerPrev tickerPrev(const TTickerRow& r, bool withCode)
{
    TTickerPrev p;
    p.Time = r.Time;
    p.CodeNo = r.CodeNo;
    p.Market = r.Market;
    p.Price = r.Price;
    if (withCode)
        p.CodeText = r.CodeText;
    return p;
}

TBoardPrev boardPrev(const TBoardRow& r)
{
    TBoardPrev p;
    p.Time = r.Time;
    p.CodeNo = r.CodeNo;
    p.ReplyMarket = r.ReplyMarket;
    std::copy(std::begin(r.Prices), std::end(r.Prices), p.Prices);
    p.Volume = r.Volume;
    p.Value89 = r.Value89;
    p.SecondReal = r.SecondReal;
    std::copy(std::begin(r.FourValues), std::end(r.FourValues), p.FourValues);
    std::copy(std::begin(r.QuoteValues), std::end(r.QuoteValues), p.QuoteValues);
    p.PER = r.PER;
    p.PBR = r.PBR;
    p.DividendYield = r.DividendYield;
    return p;
}
} // namespace

void SnapshotTickerRows(TReplyTables& tables)
{
    for (int i = 0; i < std::clamp(tables.TickerRowCount, 0, kTickerCapacity); ++i)
        tables.TickerPrevRows[static_cast<size_t>(i)] = tickerPrev(tables.TickerRows[static_cast<size_t>(i)], true);
}

void Snapshot225Rows(TReplyTables& tables)
{
    for (int i = 0; i < std::clamp(tables.Board225RowCount, 0, kBoard225Capacity); ++i)
        tables.Board225PrevRows[static_cast<size_t>(i)] =
            tickerPrev(tables.Board225Rows[static_cast<size_t>(i)], false);
}

void SnapshotBoardRows(TReplyTables& tables)
{
    // Copies every row up to the capacity, not just BoardRowCount of them, so rows beyond the
    // current list are refreshed too.
    for (int i = 0; i < kBoardCapacity; ++i)
        tables.BoardPrevRows[static_cast<size_t>(i)] = boardPrev(tables.BoardRows[static_cast<size_t>(i)]);
}

void SnapshotChartHeader(TReplyTables& tables) { tables.ChartPrevRow = boardPrev(tables.ChartBoardRow); }

bool IsRepeatedTickerEntry(const TReplyTables& tables, int n)
{
    // n counts from 1. The first entry can never be a repeat, as only entries before n are
    // compared: in a list A, B, A with equal session kinds, only n = 3 gives true.
    if (n < 1 || n > static_cast<int>(tables.TickerCodes.size()) || n > kTickerCapacity)
        return false;
    const auto& e = tables.TickerCodes[static_cast<size_t>(n - 1)];
    const int k = GetSessionKind(StrToIntZero(e.Code), e.Market);
    if (k <= 0)
        return false;
    for (int j = 0; j < n - 1; ++j) {
        const auto& o = tables.TickerCodes[static_cast<size_t>(j)];
        if (o.Code == e.Code && GetSessionKind(StrToIntZero(o.Code), o.Market) == k)
            return true;
    }
    return false;
}

// market is both input and output: an index market is changed to the derivative day market when
// the name found is a derivative's. Returns an empty text when no entry fits.
QString GetCodeName(const TReplyTables& tables, const QString& code, uint8_t& market)
{
    const bool stock = IsStockCode(code);
    for (const auto& e : tables.CodeNames()) {
        if (QString::fromLatin1(e.CodeTextBytes()) != code)
            continue;
        const bool deriv = e.IsDerivativeEntry();
        // With a derivative market, entries of the same code that are not derivatives are passed
        // over and the search goes on. For stocks and other markets the first entry with the code
        // is taken.
        if (stock || (market != TMarketDigit::DerivativeDay && market != TMarketDigit::DerivativeEvening)) {
            if (!stock && market == TMarketDigit::Index && deriv)
                market = MarketNumber(TMarketDigit::DerivativeDay);
            return e.Name();
        }
        if (deriv)
            return e.Name();
    }
    return QString();
}

bool IsKnownCode(const TReplyTables& tables, const QString& code, uint8_t market)
{
    // While no code names are loaded, every code counts as known, as there is nothing to check it
    // against. market is a copy here, so a change made by GetCodeName does not reach the caller.
    return tables.CodeNameCount <= 0 || !GetCodeName(tables, code, market).trimmed().isEmpty();
}

// ---- HOMEPAGE.DAT ----

void SetHomepageFolder(const QString& folder)
{
    // Callers append the file name directly, so a missing slash is added. An empty folder goes
    // back to the data folder of the settings.
    g_homepageFolder = folder;
    if (!g_homepageFolder.isEmpty() && !g_homepageFolder.endsWith(QLatin1Char('/')))
        g_homepageFolder += QLatin1Char('/');
}

QString HomepageFolder() { return g_homepageFolder.isEmpty() ? DataFolder(RegInfo.INSTALLDATADIR) : g_homepageFolder; }

bool OpenHomepageFile()
{
    // The old handle goes first, so after any failure below the lookup is closed and does not go
    // on with an outdated file.
    g_homepageFile.reset();
    const QString path = HomepageFolder() + QStringLiteral("HOMEPAGE.DAT");
    auto f = std::make_unique<QFile>(path);
    if (!f->exists() || !f->open(QIODevice::ReadOnly))
        return false;
    if (f->size() > kHomepageMaxSize) {
        TraceLog(QStringLiteral("【エラー】HOMEPAGE.DAT: larger than %1 bytes: a damaged file, not used")
                     .arg(kHomepageMaxSize));
        return false;
    }
    g_homepageFile = std::move(f);
    return true;
}

bool HomepageFileOpen() { return g_homepageFile != nullptr; }

void CloseHomepageFile() { g_homepageFile.reset(); }

bool WriteHomepageFile(const QByteArray& bytes, const std::function<void(const QString&)>& trace)
{
    // The lookup must let go of the file before it is replaced, since some platforms refuse to
    // replace a file that is open.
    CloseHomepageFile();
    const QString path = HomepageFolder() + QStringLiteral("HOMEPAGE.DAT");
    // A failed write keeps the old lookup.
    const WriteResult written = writeFileChecked(path, bytes);
    const bool ok = written.ok;
    if (trace) {
        if (ok) {
            trace(QStringLiteral("[%1]∥Path[").arg(ModeNumber(TRecvMode::HomepageFile)) + path + QLatin1Char(']'));
        } else {
            trace(FileStoreFailureTrace(written.step));
            trace(path);
        }
    }
    if (ok)
        RegInfo.HomepageStampChanged = 1;
    // Runs after a failed write too, so that lookups go on with the earlier file if it is still
    // usable. The return value speaks of the write alone, not of this opening.
    OpenHomepageFile();
    return ok;
}

QString GetCompanyHomepage(const QString& code)
{
    if (!IsStockCode(code) || !g_homepageFile)
        return QString();
    // The handle stays open between lookups, so each search goes back to the start and scans the
    // file in blocks of 1024 bytes.
    QFile& f = *g_homepageFile;
    if (!f.seek(0))
        return QString();
    const QByteArray key = toSjis(code);
    QByteArray pending;
    QString result;
    for (;;) {
        const QByteArray block = f.read(1024);
        pending += block;
        for (;;) {
            // Only lines closed by CR LF are examined. An unfinished one waits in pending until
            // the next block brings the rest, so a line may span two blocks.
            if (!pending.contains("\r\n"))
                break;
            const qsizetype cr = pending.indexOf('\r');
            const QByteArray line = pending.left(cr);
            pending.remove(0, cr + 2);
            // The code fills the first four bytes, the fifth is skipped, and up to 252 bytes after
            // it are the result: for code 1234 the line "1234,abc" gives "abc". If several lines
            // in the blocks read so far match, the last one counts.
            if (line.left(4) == key && line.size() >= 4)
                result = fromSjis(line.mid(5, 252));
        }
        // A line without its end so far: only its head can matter, and a CR at its end may meet
        // the LF of the next block.
        if (pending.size() > kHomepageLineKeep + 1)
            pending = pending.left(kHomepageLineKeep) + pending.right(1);
        // A block shorter than 1024 bytes means the end of the file or a failed read, so the loop
        // ends in either case.
        if (block.size() < 1024 || !result.isEmpty())
            break;
    }
    return result;
}

} // namespace qv
