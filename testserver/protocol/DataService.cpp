/*
 * Parses the client's request texts and answers them from the synthetic market in fixed binary
 * layouts. parseDataRequest() checks a request against its mode's grammar and fills the fields
 * that mode uses; answer() holds the clock, then dispatches on the same mode number. The answer
 * methods build a payload, usually of fixed-size records, and wrap it in a head and tail, or give
 * NoData when there is nothing to send. Between requests the service keeps files put by name, the
 * ranking settings and a cache of built ranking files. The record caps in the answer methods
 * belong with the sizes in clientBufferSize(), so change them together.
 */
#include "testserver/protocol/DataService.h"

#include <QRegularExpression>

#include "testserver/simulation/SignalRankingFiles.h"
#include "testserver/screening/ScreeningArchives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "testserver/records/Records.h"

namespace qv::ts {

namespace {

// Both words go into the answer bare, without the head and tail that frameAnswer() adds; the kind
// tells the caller which case it has.
const QByteArray kNoData = "NoData";
const QByteArray kError = "Error!";

DataAnswer noData() { return {DataAnswer::Kind::NoData, kNoData, 0}; }
DataAnswer error() { return {DataAnswer::Kind::Error, kError, 0}; }

// `records` only travels beside the bytes in the answer. A number reaches the frame itself only
// through `count`.
DataAnswer frameAnswer(const QByteArray& payload, int records, std::optional<int32_t> count = {},
                       const QByteArray& tail = {})
{
    return {DataAnswer::Kind::Frame, frame(payload, count, tail), records};
}

// Skipping empty parts means that doubled or trailing spaces add no entries, which matters where
// the number of entries is checked against the announced one.
QStringList splitEntries(const QString& list) { return list.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

} // namespace

// Puts ten bytes before and ten after the payload, the 20 that recur in clientBufferSize(). A
// count overwrites bytes 3 to 6 of the head as a little-endian number; a given tail is cut or
// padded with spaces to exactly ten bytes.
QByteArray frame(const QByteArray& payload, std::optional<int32_t> count, const QByteArray& tail)
{
    QByteArray head("ANS       ", 10);
    if (count)
        qv::le::put<int32_t>(head.data(), 3, *count);
    QByteArray t = tail.isEmpty() ? QByteArray("      END ", 10) : tail.left(10).leftJustified(10, ' ');
    QByteArray out;
    out.reserve(payload.size() + 20);
    out += head;
    out += payload;
    out += t;
    return out;
}

// Returns nothing unless the envelope, the family digit and the mode's whole body fit. The body
// patterns are anchored at both ends, so leftover text refuses the request too. Fields that a mode
// doesn't use keep their defaults.
std::optional<DataRequest> parseDataRequest(const QByteArray& text)
{
    static const QRegularExpression outer(QStringLiteral("^-DATA([247])-mode(\\d{1,4})\\\\(.*)-END-$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QString s = fromSjis(text);
    auto m = outer.match(s);
    if (!m.hasMatch())
        return std::nullopt;
    DataRequest r;
    r.serverMode = m.captured(2).toInt();
    const int family = m.captured(1).toInt();
    // The screening date and named files travel as "-DATA2-", five-minute data as "-DATA4-",
    // every other mode as "-DATA7-".
    const int expected = (r.serverMode == 83 || r.serverMode == 87) ? 2 : r.serverMode == 86 ? 4 : 7;
    // A mode sent under another family is refused: mode 86 is accepted after "-DATA4-" but not
    // after "-DATA7-".
    if (family != expected)
        return std::nullopt;
    const QString body = m.captured(3);
    r.body = toSjis(body);
    auto match = [&body](const char* pattern) {
        QRegularExpression re(QString::fromLatin1(pattern));
        return re.match(body);
    };
    switch (r.serverMode) {
    // These modes take no parameters, so the text between the backslash and the end mark must be
    // empty.
    case 23:
    case 71:
    case 72:
    case 83:
    case 84:
    case 105:
    case 115:
        if (!body.isEmpty())
            return std::nullopt;
        return r;
    // "Rkbn1/Rmode3*Kensu100+" gives market filter 1, ranking item 3 and at most 100 rows.
    case 26: {
        auto b = match("^Rkbn(\\d+)/Rmode(\\d+)\\*Kensu(\\d+)\\+$");
        if (!b.hasMatch())
            return std::nullopt;
        r.rankMarket = b.captured(1).toInt();
        r.rankItem = b.captured(2).toInt();
        r.count = b.captured(3).toInt();
        return r;
    }
    case 62:
    case 63:
    case 64: {
        auto b = match("^market(\\d+)$");
        if (!b.hasMatch())
            return std::nullopt;
        r.listMarket = b.captured(1).toInt();
        return r;
    }
    // The code is exactly four characters with the market digit joined on, and the last number
    // needs at least five digits: "code13011/count20+honsuu00150=" gives code 1301, market 1, 20
    // days and 150 executions already held.
    case 82:
    case 112: {
        auto b = match("^code(\\S{4})(\\d)/count(\\d+)\\+honsuu(\\d{5,})=$");
        if (!b.hasMatch())
            return std::nullopt;
        r.code = b.captured(1);
        r.market = b.captured(2).toInt();
        r.days = b.captured(3).toInt();
        r.count = b.captured(4).toInt();
        return r;
    }
    // Short codes are padded to the four characters the market looks up, so "101" becomes "0101".
    // The market digit may be missing and then reads as 0.
    case 89: {
        auto b = match("^code(\\S{1,4})/sijyou(\\d?)\\*$");
        if (!b.hasMatch())
            return std::nullopt;
        r.code = b.captured(1).rightJustified(4, QLatin1Char('0'));
        r.market = b.captured(2).toInt();
        return r;
    }
    // The two class numbers split the entry list into a ticker part and a board part. combined()
    // cuts the list by position, so a sum that differs from the number of entries is refused: two
    // entries fit "class001:001" but not "class001:002".
    case 107:
    case 108:
    case 109: {
        auto b = match("^code([^/]*)/class(\\d{3}):(\\d{3})\\*$");
        if (!b.hasMatch())
            return std::nullopt;
        r.entries = splitEntries(b.captured(1));
        r.tickerPart = b.captured(2).toInt();
        r.boardPart = b.captured(3).toInt();
        if (r.entries.size() != r.tickerPart + r.boardPart)
            return std::nullopt;
        return r;
    }
    // The three modes share their fields but not the closing sign: 114 ends in "=", 110 and 111 in
    // "+".
    case 110:
    case 111:
    case 114: {
        auto b = match(r.serverMode == 114 ? "^code(\\S{1,4})/sijyou(\\d)\\*honsuu(\\d+)=$"
                                           : "^code(\\S{1,4})/sijyou(\\d)\\*honsuu(\\d+)\\+$");
        if (!b.hasMatch())
            return std::nullopt;
        r.code = b.captured(1).rightJustified(4, QLatin1Char('0'));
        r.market = b.captured(2).toInt();
        r.count = b.captured(3).toInt();
        return r;
    }
    // The pattern admits only bar kinds 1 to 3. daily() relies on this, since it takes whatever is
    // neither 1 nor 2 as months.
    case 113: {
        auto b = match("^code(\\S{1,4})/sijyou(\\d)\\*ashi([123])\\+honsuu(\\d+)=$");
        if (!b.hasMatch())
            return std::nullopt;
        r.code = b.captured(1).rightJustified(4, QLatin1Char('0'));
        r.market = b.captured(2).toInt();
        r.barKind = b.captured(3).toInt();
        r.count = b.captured(4).toInt();
        return r;
    }
    case 101:
    case 102:
    case 103:
    case 106: {
        auto b = match("^code([^/]*)/next2\\+radio=$");
        if (!b.hasMatch())
            return std::nullopt;
        r.entries = splitEntries(b.captured(1));
        return r;
    }
    // Four three-character fields, one per five-minute market, padded with spaces. A blank field
    // or a number outside 1 to 312 becomes 1, so that market's data starts from the first minute;
    // "400" and "  0" both do.
    case 86: {
        auto b = match("^reqno([ 0-9]{3})([ 0-9]{3})([ 0-9]{3})([ 0-9]{3})/$");
        if (!b.hasMatch())
            return std::nullopt;
        for (int k = 0; k < 4; ++k) {
            int n = b.captured(k + 1).trimmed().toInt();
            r.nextMinute[k] = (n < 1 || n > 312) ? 1 : n;
        }
        return r;
    }
    case 87: {
        // Plain names only: the name never reaches a path unchecked.
        auto b = match("^fname([A-Za-z0-9_.-]{1,64})/$");
        // The pattern admits no slash or backslash, and refusing a leading dot also rules out "."
        // and "..". This matters because namedFile() may join the name to a folder.
        if (!b.hasMatch() || b.captured(1).startsWith(QLatin1Char('.')))
            return std::nullopt;
        r.file = b.captured(1);
        return r;
    }
    // One mode serves two folders. The QVFile pattern is tried first; a Result name sets
    // resultFolder, by which answer() and clientBufferSize() tell the two apart.
    case 20: {
        auto b = match("^\\[ftm\\]QVFile/([A-Za-z.]+)\\*$");
        if (b.hasMatch()) {
            r.file = b.captured(1);
            return r;
        }
        // The adviser's result files: plain names only.
        auto a = match("^\\[ftm\\]Result/([A-Za-z0-9_][A-Za-z0-9_.]{0,63})\\*$");
        if (!a.hasMatch())
            return std::nullopt;
        r.file = a.captured(1);
        r.resultFolder = true;
        return r;
    }
    case 75: {
        auto b = match("^code([^/]*)/$");
        if (!b.hasMatch())
            return std::nullopt;
        r.entries = splitEntries(b.captured(1));
        return r;
    }
    default:
        return std::nullopt;
    }
}

// Gives the most bytes the client can take for a whole answer, frame included. Some sizes can be
// traced to the records: 2430020 is 6000 five-minute records of 405 bytes plus 20, and 41020 is
// 410 advice records of 100 bytes plus 20.
int clientBufferSize(const DataRequest& r)
{
    switch (r.serverMode) {
    case 23:
        return 276;
    case 26:
    case 62:
    case 63:
    case 64:
        return 168020;
    case 71:
        return 204320;
    case 72:
        return 254820;
    case 82:
        return 194342;
    case 89:
        return 6220;
    case 105:
        return 120020;
    case 107:
    case 108:
    case 109:
        return 16629;
    case 110:
    case 111:
        return 1885520;
    case 112:
        return 741960;
    case 114:
        return 165530;
    case 115:
        return 999 * 10 + 20; // the client holds the whole alphabetic-code table
    case 101:
    case 102:
        return 29270;
    case 103:
        return 8000;
    case 106:
        return 5954;
    case 113:
        return 188530;
    case 20:
        // 4036 holds a condition file with its 100 hits, and 358436 the adviser history with its
        // 22400 records. The caps in AdviserDay.cpp rest on these two numbers.
        if (r.resultFolder)
            return r.file == QLatin1String("Index2.dat")              ? 64020
                   : r.file == QLatin1String("XKB0000000000ADV2.TIM") ? 358436
                                                                      : 4036;
        return r.file == QLatin1String("HOMEPAGE.DAT") ? 640020 : 276;
    case 75:
        return 41020;
    case 87:
        return 10000000; // the viewer's download buffer
    case 83:
        return 1044;
    case 84:
    case 86:
        return 2430000 + 20;
    default:
        return 2048;
    }
}

// ---- answers ----

bool DataService::sessionClosed(const Instrument& inst)
{
    // Counts slots that have started, so the session already reads as closed while its last minute
    // is running.
    return market_.filledSlots(inst, market_.sessionDate()) >= Market::slotsPerDay(inst.marketKind);
}

// Only the first four characters select the instrument; a market digit after them plays no part.
// The code is handed back even when the lookup fails, since the empty records need it.
const Instrument* DataService::lookup(const QString& entry, QString* code)
{
    QString c = entry.left(4);
    if (code)
        *code = c;
    return market_.find(c);
}

// Builds the board record that opens the chart answers. The count must cover trades and quote
// updates alike, so without one from the caller the day's whole stream is generated just to be
// counted. ticks() passes its own count when it already has that stream.
QByteArray DataService::chartHeader(const Instrument& inst, std::optional<size_t> quoteTicks)
{
    Quote q = market_.quote(inst);
    // A tick chart with quotes asks its next records from this count.
    if (!quoteTicks)
        quoteTicks = market_.ticks(inst, market_.sessionDate(), true).size();
    q.quoteTicks = clampI32(int64_t(*quoteTicks));
    return boardQuoteRecord(inst, q, sessionClosed(inst));
}

DataAnswer DataService::answer(const DataRequest& r)
{
    // Everything below reads the market at this one instant. If a running clock moved between the
    // calls, a chart header could count fewer ticks than the records sent after it.
    const Clock::Hold hold(market_.clock());
    switch (r.serverMode) {
    case 23:
        return serverDate();
    case 26:
        return ranking(r);
    case 62:
    case 63:
    case 64:
        return marketList(r);
    case 71:
        return indices(false);
    case 72:
        return indices(true);
    case 82:
    case 112:
        return minutes(r);
    case 89:
        return company(r);
    case 105:
        return allNames();
    case 107:
    case 108:
    case 109:
        return combined(r);
    case 110:
    case 111:
        return ticks(r);
    case 113:
    case 114:
        return daily(r);
    case 115:
        return alphaCodes();
    case 101:
    case 102:
    case 103:
    case 106:
        return quotes(r);
    case 20:
        return r.resultFolder ? advice(r) : homepage(r);
    case 75:
        return advice(r);
    case 87:
        return namedFile(r);
    case 83:
        return screeningDates();
    case 84:
        return latestValues();
    case 86:
        return fiveMinutes(r);
    // Each mode that parseDataRequest() accepts has a case above, so this answers only a request
    // made some other way. A new mode needs an entry in the parser, here and in
    // clientBufferSize().
    default:
        return error();
    }
}

// Sends the session day's date with the clock's own time, then a state digit: 0 before the open, 1
// during the session, 2 after it. On a day without trading the date is that of the last trading
// day and the state stays 2.
DataAnswer DataService::serverDate()
{
    QDateTime now = market_.clock().now();
    QDate day = market_.sessionDate();
    int state = 2;
    if (day == now.date()) {
        int sec = now.time().msecsSinceStartOfDay() / 1000;
        const int kind = 4;
        // A slot is known by its start, so the close is the last slot's start plus its 60 seconds.
        int open = Market::slotSecond(kind, 1), close = Market::slotSecond(kind, Market::slotsPerDay(kind)) + 60;
        state = sec < open ? 0 : sec < close ? 1 : 2;
    }
    QByteArray text = day.toString(QStringLiteral("yyyyMMdd")).toLatin1() +
                      now.toString(QStringLiteral("HHmmss")).toLatin1() + "  " + QByteArray::number(state);
    return frameAnswer(text, 1);
}

// Translates the client's market codes into stocks; indices and derivatives drop out first. Code
// 17 goes by the index-member flag alone, whatever the market. A code not listed here selects all
// stocks. The pointers lead into the market's own instrument list.
std::vector<const Instrument*> DataService::marketFilter(int code)
{
    std::vector<const Instrument*> out;
    for (const auto& i : market_.instruments()) {
        if (!i.isStock())
            continue;
        bool ok = false;
        switch (code) {
        case 1:
            ok = i.market == 1;
            break;
        case 2:
            ok = i.market == 1 && i.section == 11;
            break;
        case 3:
            ok = i.market == 1 && i.section == 12;
            break;
        case 16:
            ok = i.market == 1 && i.section == 17;
            break;
        case 11:
            ok = i.market == 3;
            break;
        case 12:
            ok = i.market == 3 && i.section == 11;
            break;
        case 13:
            ok = i.market == 3 && i.section == 12;
            break;
        case 17:
            ok = (i.flags & 1) != 0;
            break;
        case 9:
        case 10:
            ok = false;
            break; // no options in this market
        default:
            ok = true;
            break;
        }
        if (ok)
            out.push_back(&i);
    }
    return out;
}

// Gives each stock a key for the chosen item and sorts once, largest first. Items that rank falls
// therefore turn the difference round: with a previous close of 1000 and a last price of 950, item
// 3 gives -0.05 and item 5 gives 0.05.
DataAnswer DataService::ranking(const DataRequest& r)
{
    struct Row {
        const Instrument* inst;
        Quote q;
        double key;
    };
    std::vector<Row> rows;
    for (const Instrument* i : marketFilter(r.rankMarket)) {
        Quote q = market_.quote(*i);
        double key = 0;
        // Brings the previous close into today's shares: 3000 before a split of 2 new shares per
        // old one compares as 1500. A missing close becomes 0, and the rate items then use a key
        // of 0 instead of dividing by it.
        const double prev = q.prevClose == kEmpty ? 0 : q.prevClose / q.splitRatio;
        // Items 14 and 15 rank by the best bid and ask, which don't need a trade. The others read
        // traded values, so untraded stocks are left out.
        bool needsTrade = r.rankItem != 14 && r.rankItem != 15;
        if (needsTrade && !q.traded)
            continue;
        switch (r.rankItem) {
        case 2:
            key = q.last - prev;
            break;
        case 3:
            key = prev > 0 ? (q.last - prev) / prev : 0;
            break;
        case 4:
            key = prev - q.last;
            break;
        case 5:
            key = prev > 0 ? (prev - q.last) / prev : 0;
            break;
        case 7:
            key = double(q.volume - q.prevVolume);
            break;
        case 8:
            key = q.prevVolume > 0 ? double(q.volume) / double(q.prevVolume) : 0;
            break;
        case 9:
            key = double(q.turnover);
            break;
        case 10:
            key = q.trades;
            break;
        case 11:
            key = q.open > 0 ? double(q.last - q.open) / q.open : 0;
            break;
        case 12:
            key = q.open > 0 ? double(q.open - q.last) / q.open : 0;
            break;
        case 13:
            key = double(q.last) * double(i->shares);
            break;
        case 14:
            key = prev > 0 ? (q.bid[0] - prev) / prev : 0;
            break;
        case 15:
            key = prev > 0 ? (prev - q.ask[0]) / prev : 0;
            break;
        default:
            key = double(q.volume);
            break;
        }
        rows.push_back({i, std::move(q), key});
    }
    // Equal keys fall back to the code, so the same market state gives the same order on each
    // request.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.key != b.key ? a.key > b.key : a.inst->code < b.inst->code;
    });
    // The requested count is limited to 0 to 1000 rows, and a count of 0 ends in NoData.
    int n = std::min<int>(int(rows.size()), std::clamp(r.count, 0, 1000));
    if (n == 0)
        return noData();
    QByteArray payload;
    payload.reserve(n * rec::kRank);
    for (int k = 0; k < n; ++k)
        payload += rankRecord(*rows[size_t(k)].inst, rows[size_t(k)].q, 26, k + 1, 0);
    // This tail carries the time in place of the usual spaces: two spaces, four digits and "END "
    // make up the ten bytes that frame() keeps.
    QByteArray tail = "  " + market_.clock().now().toString(QStringLiteral("HHmm")).toLatin1() + "END ";
    return frameAnswer(payload, n, {}, tail);
}

// Mode 62 lists new highs and lows, 63 stocks at their price limit and 64 special quotes. The
// three share one record, told apart by the mode and the side passed to rankRecord(). The loop
// stops at 1000 records.
DataAnswer DataService::marketList(const DataRequest& r)
{
    QByteArray payload;
    int n = 0;
    for (const Instrument* i : marketFilter(r.listMarket)) {
        if (n >= 1000)
            break;
        Quote q = market_.quote(*i);
        int side = 0;
        bool take = false;
        if (r.serverMode == 62)
            take = q.newHighLow != 0;
        else if (r.serverMode == 63)
            take = q.stopFlags != 0;
        else {
            // Special quotes: codes held at a limit, and codes not yet traded today.
            if (q.stopFlags & 1)
                side = 4;
            else if (q.stopFlags & 2)
                side = 3;
            else if (!q.traded)
                side = (mix(i->seed, uint64_t(q.date.toJulianDay())) & 1) ? 3 : 4;
            // For an untraded code the side comes from a hash of its seed and the date, so it
            // stays the same all day. A stock at its upper limit gets 4, one at its lower limit 3.
            take = side != 0;
        }
        if (!take)
            continue;
        payload += rankRecord(*i, q, r.serverMode, n + 1, side);
        ++n;
    }
    // With edgeLists_ set, unusual records made from the first one are added at the end. The test
    // for n matters because a first record must exist to be copied.
    if (edgeLists_ && n > 0) {
        const int size = rec::kRank;
        QByteArray first = payload.left(size);
        // Keeps to the same 1000-record limit as the loop above; on a full list the additions are
        // dropped.
        auto put = [&](QByteArray rec) {
            if (n < 1000) {
                payload += rec;
                ++n;
            }
        };
        if (r.serverMode == 64) {
            // The other side too.
            int32_t side = 0;
            // The side is copied bytewise because offset 129 isn't aligned for a 32-bit number. It
            // must match the place where rankRecord() writes the side.
            std::memcpy(&side, first.constData() + 129, 4);
            const int32_t other = side == 3 ? 4 : 3;
            std::memcpy(first.data() + 129, &other, 4);
            put(first);
        } else {
            // Flagged both: the first record (listed once more at the end) and a code number above
            // 9999 with market 0, twice.
            const int flagAt = r.serverMode == 62 ? 145 : 53;
            payload[flagAt] = char(3);
            // 3 sets both bits, high and low at once. The flag's offset depends on the mode, 145
            // for new highs and lows and 53 for limits, and the change is made in the listed
            // record as well as in the copy.
            first[flagAt] = char(3);
            put(first);
            QByteArray odd = first;
            odd[5] = char(0);
            const uint16_t code = 12000;
            std::memcpy(odd.data() + 6, &code, 2);
            put(odd);
            put(odd);
        }
    }
    if (n == 0)
        return noData();
    return frameAnswer(payload, n);
}

// Sends either the sector indices, numbers 201 to 233, or all the other ones, at most 50, each
// with up to 250 days. The head lists the dates once for all records, so bars and dates must run
// in the same order, newest first.
DataAnswer DataService::indices(bool sectors)
{
    std::vector<const Instrument*> list;
    for (const auto& i : market_.instruments())
        if (i.isIndex() && ((i.number >= 201 && i.number <= 233) == sectors))
            list.push_back(&i);
    if (list.size() > 50)
        list.resize(50);
    std::vector<QDate> days = market_.tradingDays();
    std::vector<QDate> newest(days.rbegin(), days.rend());
    // Edge replies: the history ends the day before the latest date.
    const int skip = edgeLists_ && newest.size() > 1 ? 1 : 0;
    newest.erase(newest.begin(), newest.begin() + skip);
    if (newest.size() > 250)
        newest.resize(250);
    QByteArray payload = indexHead(newest);
    for (const Instrument* i : list) {
        Quote q = market_.quote(*i);
        // Asks for one bar more when the newest day is to be skipped, so that 250 remain: 251 are
        // read and one is dropped. The dates above were shifted by the same day.
        auto bars = market_.dayBars(*i, 250 + skip);
        std::reverse(bars.begin(), bars.end());
        bars.erase(bars.begin(), bars.begin() + std::min<int>(skip, int(bars.size())));
        QByteArray rec = sectors ? sectorIndexRecord(*i, q, bars) : mainIndexRecord(*i, q, bars);
        if (edgeLists_) {
            const int dayBytes = sectors ? 20 : 16;
            const int tail = 30 + 250 * dayBytes;
            // The head takes 1000 bytes and the records are equally long, so this is the number of
            // records already added: 0 for the first index, 1 for the second.
            const int k = int(payload.size() - 1000) / rec.size();
            // Clears the third-newest day. For a main index that is bytes 62 to 77, the whole
            // 16-byte day; a sector's 20-byte day keeps its last four bytes.
            if (k == 0) // a day without trade between traded days
                std::memset(rec.data() + 30 + 2 * dayBytes, 0, 16);
            if (k == 1) { // no current value yet
                const int32_t none = kEmpty;
                const uint16_t noTime = 65535;
                // The current values follow the 250 day slots, at byte 4030 for a main index and
                // 5030 for a sector. The time is set to 65535 and the four prices after it to
                // kEmpty.
                std::memcpy(rec.data() + tail + 4, &noTime, 2);
                for (int f = 0; f < 4; ++f)
                    std::memcpy(rec.data() + tail + 6 + f * 4, &none, 4);
            }
        }
        payload += rec;
    }
    return frameAnswer(payload, int(list.size()), int32_t(list.size()));
}

// Returns the trades after the first `held` ones. With 200 trades, 150 held gives the last 50, 200
// held gives none, and 250 held can't be right for this day and gives all 200.
std::vector<Tick> DataService::executions(const Instrument& inst, int held, int cap)
{
    auto all = market_.ticks(inst, market_.sessionDate(), false);
    size_t from = (held > 0 && size_t(held) <= all.size()) ? size_t(held) : 0;
    // Over the cap the oldest trades go: of 20000 with a cap of 15000, the list starts at index
    // 5000.
    if (all.size() - from > size_t(cap))
        from = all.size() - size_t(cap);
    return std::vector<Tick>(all.begin() + long(from), all.end());
}

DataAnswer DataService::minutes(const DataRequest& r)
{
    const Instrument* inst = lookup(r.code);
    if (!inst)
        return noData();
    // The mode alone fixes the number of day blocks, 1 or 20; the day count parsed from the
    // request isn't used here.
    const int D = r.serverMode == 82 ? 1 : 20;
    std::vector<QDate> days = market_.tradingDays();
    QByteArray payload = chartHeader(*inst);
    for (int d = 0; d < D; ++d) {
        int idx = int(days.size()) - 1 - d;
        // When the history is shorter than the asked days, blocks with a null date and empty
        // minutes fill up. The number of blocks stays fixed, so the executions begin at the same
        // place.
        if (idx < 0) {
            std::vector<MinuteBar> empty(size_t(Market::slotsPerDay(inst->marketKind)));
            payload += minuteDayBlock(QDate(), empty, kEmpty, 0, 1.0);
            continue;
        }
        QDate day = days[size_t(idx)];
        // The reference is the close of the trading day before; the very first day has none.
        int32_t ref = idx > 0 ? market_.closeOn(*inst, days[size_t(idx - 1)]) : kEmpty;
        auto bars = market_.minuteBars(*inst, day);
        payload += minuteDayBlock(day, bars, ref, 0, market_.splitOn(*inst, day));
    }
    auto ex = executions(*inst, r.count, 15000);
    for (const Tick& t : ex)
        payload += tickListEntry(t);
    // The record count covers the executions only, not the day blocks before them.
    return frameAnswer(payload, int(ex.size()));
}

DataAnswer DataService::company(const DataRequest& r)
{
    const Instrument* inst = lookup(r.code);
    if (!inst)
        return noData();
    // Only the session day's news up to the clock is searched, and the matches keep their
    // newest-first order.
    std::vector<NewsItem> mine;
    for (const NewsItem& n : news())
        if (n.code == inst->code)
            mine.push_back(n);
    return frameAnswer(companyInfoRecord(*inst, market_.quote(*inst), market_.sessionDate(), mine), 1);
}

DataAnswer DataService::allNames()
{
    std::vector<const Instrument*> list;
    for (const auto& i : market_.instruments())
        list.push_back(&i);
    // Sorting comes before the cut, so a list over 6000 loses its highest codes. Indices and
    // derivatives are listed along with the stocks.
    std::sort(list.begin(), list.end(), [](auto a, auto b) { return a->code < b->code; });
    if (list.size() > 6000)
        list.resize(6000);
    QByteArray payload;
    payload.reserve(int(list.size()) * rec::kCodeName);
    for (const Instrument* i : list)
        payload += codeNameRecord(*i);
    return frameAnswer(payload, int(list.size()));
}

DataAnswer DataService::alphaCodes()
{
    auto list = market_.alphaCodes();
    if (list.empty())
        return noData();
    QByteArray payload;
    for (const Instrument* i : list)
        payload += alphaCodeEntry(*i);
    return frameAnswer(payload, int(list.size()));
}

// Answers with one record per entry, in the order asked. An unknown code gets an empty record of
// the mode's own kind, so the client can match records to entries by position.
DataAnswer DataService::quotes(const DataRequest& r)
{
    QStringList entries;
    for (const QString& e : r.entries) {
        // This one entry stands for all 225-index members and is replaced by their codes with
        // market digits. Entries shorter than five characters are dropped.
        if (e == QLatin1String("N2251")) {
            for (const Instrument* m : market_.members225())
                entries << m->code + QString::number(m->market);
        } else if (e.size() >= 5) {
            entries << e;
        }
    }
    if (entries.isEmpty())
        return noData();
    QByteArray payload;
    if (r.serverMode == 106)
        payload += currentNewsBlock();
    for (const QString& e : entries) {
        QString code;
        const Instrument* inst = lookup(e, &code);
        if (!inst) {
            switch (r.serverMode) {
            case 102:
                payload += emptyBasicQuoteRecord(code);
                break;
            case 106:
                payload += emptyQuoteUpdateRecord(code);
                break;
            case 101:
                payload += emptyBoardQuoteRecord(code);
                break;
            default:
                payload += boardUpdateRecord(emptyBoardQuoteRecord(code));
                break;
            }
            continue;
        }
        Quote q = market_.quote(*inst);
        bool closed = sessionClosed(*inst);
        switch (r.serverMode) {
        case 102:
            payload += basicQuoteRecord(*inst, q, closed);
            break;
        case 106:
            payload += quoteUpdateRecord(*inst, q, closed);
            break;
        case 101:
            payload += boardQuoteRecord(*inst, q, closed);
            break;
        // Mode 103 lands here: its record is derived from the full board record of mode 101, so a
        // change to that layout reaches both.
        default:
            payload += boardUpdateRecord(boardQuoteRecord(*inst, q, closed));
            break;
        }
    }
    return frameAnswer(payload, int(entries.size()));
}

// Sends a news block, then the ticker entries, then the board entries. Mode 107 pairs full ticker
// records with board updates, 108 pairs ticker updates with full boards, and 109 sends updates for
// both.
DataAnswer DataService::combined(const DataRequest& r)
{
    QByteArray payload = currentNewsBlock();
    for (int k = 0; k < int(r.entries.size()); ++k) {
        bool tickerPart = k < r.tickerPart;
        QString code;
        const Instrument* inst = lookup(r.entries[k], &code);
        // Filled exactly when the instrument was found. The branches below read it only under that
        // same condition.
        std::optional<Quote> q;
        bool closed = false;
        if (inst) {
            q = market_.quote(*inst);
            closed = sessionClosed(*inst);
        }
        if (tickerPart && r.serverMode == 107)
            payload += inst ? basicQuoteRecord(*inst, *q, closed) : emptyBasicQuoteRecord(code);
        else if (tickerPart)
            payload += inst ? quoteUpdateRecord(*inst, *q, closed) : emptyQuoteUpdateRecord(code);
        else {
            QByteArray board = inst ? boardQuoteRecord(*inst, *q, closed) : emptyBoardQuoteRecord(code);
            payload += r.serverMode == 108 ? board : boardUpdateRecord(board);
        }
    }
    return frameAnswer(payload, int(r.entries.size()));
}

DataAnswer DataService::ticks(const DataRequest& r)
{
    const Instrument* inst = lookup(r.code);
    if (!inst)
        return noData();
    // Mode 110 streams trades and quote updates, 111 trades alone. The client's count refers to
    // the stream of its own mode, so the two aren't interchangeable.
    const bool withQuotes = r.serverMode == 110;
    auto all = market_.ticks(*inst, market_.sessionDate(), withQuotes);
    // Same rule as in executions(): a count larger than the day's stream starts again from the
    // first record. Over 65000 records only the newest are sent.
    size_t from = (r.count > 0 && size_t(r.count) <= all.size()) ? size_t(r.count) : 0;
    if (all.size() - from > 65000)
        from = all.size() - 65000;
    QByteArray payload = chartHeader(*inst, withQuotes ? std::optional<size_t>(all.size()) : std::nullopt);
    payload.reserve(payload.size() + int(all.size() - from) * rec::kTick);
    for (size_t k = from; k < all.size(); ++k)
        payload += tickRecord(all[k]);
    return frameAnswer(payload, int(all.size() - from));
}

// Mode 113 sends bars, margin balances and the day's executions. Mode 114 is the update and sends
// no bars or margins, only executions. The request's count means bars in the first and executions
// already held in the second, so 113 passes 0 to executions().
DataAnswer DataService::daily(const DataRequest& r)
{
    const Instrument* inst = lookup(r.code);
    if (!inst)
        return noData();
    QByteArray payload = chartHeader(*inst);
    std::vector<DayBar> bars;
    std::vector<QByteArray> margins;
    if (r.serverMode == 113) {
        int n = std::clamp(r.count, 0, 500);
        bars = r.barKind == 1   ? market_.dayBars(*inst, n)
               : r.barKind == 2 ? market_.weekBars(*inst, n)
                                : market_.monthBars(*inst, n);
        // The bars are turned to newest first before the margins are chosen, because the back of
        // the list must be the oldest charted day.
        std::reverse(bars.begin(), bars.end());
        if (inst->isStock() && inst->loanStock && !bars.empty()) {
            // Weekly margin balances over the charted period, newest first.
            const QDate first = bars.back().date;
            for (const QDate& d : Market::marginDates(market_.sessionDate(), 500)) {
                // The margin dates run from newest to oldest, so the first one before the chart
                // ends the search.
                if (d < first)
                    break;
                const auto [sell, buy] = market_.marginBalance(*inst, d);
                margins.push_back(marginRecord(d, sell, buy));
            }
        }
    }
    // An update (114) asks for the executions after those it holds.
    auto ex = executions(*inst, r.serverMode == 114 ? r.count : 0, 15000);
    // Three 16-bit counts, in the order the records follow, tell the client where each list ends.
    // The limits of 500 bars, 500 margins and 15000 executions all fit.
    QByteArray counts(10, 0);
    qv::le::put<uint16_t>(counts.data(), 0, uint16_t(bars.size()));
    qv::le::put<uint16_t>(counts.data(), 2, uint16_t(margins.size()));
    qv::le::put<uint16_t>(counts.data(), 4, uint16_t(ex.size()));
    payload += counts;
    for (const DayBar& b : bars)
        payload += dayBarRecord(b, inst->decimals);
    for (const QByteArray& m : margins)
        payload += m;
    for (const Tick& t : ex)
        payload += tickListEntry(t);
    // Counts the bars, so an update carries 0 here even when it brings executions.
    return frameAnswer(payload, int(bars.size()));
}

namespace {

// Market numbers of the screening data: 1 Tokyo, 3 Nagoya, 5 Fukuoka, 9 Sapporo.
uint8_t screeningMarket(const Instrument& i) { return i.market == 6 ? 5 : i.market == 8 ? 9 : i.market; }

// Five-minute markets 1-4 (9 -> 4, 5 -> 2, others as they are).
int fiveMinuteMarket(uint8_t m) { return m == 9 ? 4 : m == 5 ? 2 : (m >= 1 && m <= 4 ? m : 1); }

// Minute 1-312 of the screening day -> the 1-minute slot of market kind 4 (0 = none).
int minuteSlot(int minute) { return minute >= 1 && minute <= 302 ? minute : 0; }

} // namespace

DataAnswer DataService::screeningDates() { return frameAnswer(screeningDatesOf(market_).replyText(), 1); }

// Sends a 50-byte record for each stock, up to 6000. Untraded stocks stay in the list with kEmpty
// prices and volume and the time 0xFFFF, so a missing trade can't be taken for a price of zero.
DataAnswer DataService::latestValues()
{
    QByteArray payload;
    int n = 0;
    for (const auto& i : market_.instruments()) {
        if (!i.isStock() || n >= 6000)
            continue;
        Quote q = market_.quote(i);
        RecordWriter w(50);
        w.byte(0, screeningMarket(i));
        w.u16(1, i.number);
        w.byte(3, 0);
        w.i32(4, q.traded ? q.open : kEmpty);
        w.i32(8, q.traded ? q.high : kEmpty);
        w.i32(12, q.traded ? q.low : kEmpty);
        w.i32(16, q.traded ? q.last : kEmpty);
        w.i32(20, q.traded ? clampI32(q.volume) : kEmpty);
        w.byte(24, 0);
        w.u16(25, q.traded ? q.time : 0xFFFF);
        w.byte(27, i.section);
        w.real48(28, q.splitRatio);
        w.byte(34, i.loanStock ? 1 : 0);
        w.byte(36, i.flags & 1);
        w.byte(37, uint8_t(i.sector));
        w.i32(39, figuresOf(i, figuresPrice(i, q)).dividend);
        w.byte(43, i.decimals);
        w.byte(44, i.shownDecimals);
        payload += w.bytes();
        ++n;
    }
    return n ? frameAnswer(payload, n) : noData();
}

// Sends 20 one-minute bars per stock, starting at the minute the client asked for in that stock's
// market. A record is 5 bytes of head and 20 * 20 bytes of bars, 405 in all.
DataAnswer DataService::fiveMinutes(const DataRequest& r)
{
    const QDate today = market_.sessionDate();
    std::vector<const Instrument*> stocks;
    for (const auto& i : market_.instruments())
        if (i.isStock())
            stocks.push_back(&i);
    if (stocks.empty())
        return noData();
    // Every stock trades on the same session table, so the minutes reached are the same.
    const int last = std::min(market_.filledSlots(*stocks.front(), today), 312);
    if (last == 0)
        return noData();
    QByteArray payload;
    int n = 0;
    for (const Instrument* i : stocks) {
        if (n >= 6000)
            break;
        const uint8_t m = screeningMarket(*i);
        // Turns the screening market into an index of the request's four minutes: 9 becomes market
        // 4, index 3.
        const int first = r.nextMinute[fiveMinuteMarket(m) - 1];
        auto bars = market_.minuteBars(*i, today);
        RecordWriter w(405);
        w.u16(0, i->number);
        w.byte(2, m);
        for (int k = 0; k < 20; ++k) {
            const int minute = first + k;
            // Minutes not reached yet, and those from 303 on, have no slot and go out as empty
            // bars. Starting at 61 with minute 70 reached, the first ten bars are read and the
            // other ten are empty.
            const int slot = minute <= last ? minuteSlot(minute) : 0;
            const MinuteBar b = slot > 0 ? bars[size_t(slot - 1)] : MinuteBar{};
            const int o = 5 + k * 20;
            w.i32(o, b.open);
            w.i32(o + 4, b.high);
            w.i32(o + 8, b.low);
            w.i32(o + 12, b.close);
            // A minute without trades sends kEmpty here, not the running total.
            w.i32(o + 16, b.trades > 0 ? b.cumVolume : kEmpty);
        }
        payload += w.bytes();
        ++n;
    }
    // The last minute reached per five-minute market: head bytes 3, 5, 7 and the tail's first two.
    QByteArray head("ANS       ", 10);
    // The frame is put together by hand because it carries the last minute in four places, while
    // frame() writes a single count. Two bytes and "    END " make up the ten-byte tail.
    QByteArray tail(2, 0);
    tail += "    END ";
    for (int k = 0; k < 3; ++k)
        qv::le::put<uint16_t>(head.data(), size_t(3 + 2 * k), uint16_t(last));
    qv::le::put<uint16_t>(tail.data(), 0, uint16_t(last));
    return {DataAnswer::Kind::Frame, head + payload + tail, n};
}

DataAnswer DataService::homepage(const DataRequest& r)
{
    if (r.file == QLatin1String("Homepage.inf"))
        return frameAnswer(homepageInfo(), 1);
    if (r.file == QLatin1String("HOMEPAGE.DAT"))
        return frameAnswer(homepageFile(), 1);
    return noData();
}

// Serves both adviser requests: records for a code list (mode 75) and result files by name. An
// unknown name, or one asked for before the first update, gives NoData.
DataAnswer DataService::advice(const DataRequest& r)
{
    if (r.serverMode == 75) {
        if (r.entries.isEmpty())
            return noData();
        return frameAnswer(adviser_.adviceRecords(r.entries), int(r.entries.size()));
    }
    const std::optional<QByteArray> file = adviser_.resultFile(r.file);
    if (!file)
        return noData();
    return frameAnswer(*file, 1);
}

// A second file of the same name replaces the first. namedFile() looks here before anywhere else,
// so a file put here hides a generated one.
void DataService::putFile(const QString& name, const QByteArray& bytes) { files_[name] = bytes; }

QByteArray DataService::rankingDateFile() const
{
    // The rankings are made after a close: while a session runs, the day before's.
    const QDate d = market_.lastClosedDay();
    // A date set by hand wins over the market's; 0 means none is set. The day goes out as a
    // decimal number, 5 March 2024 as 20240305.
    const int32_t date = rankingDate_ != 0 ? rankingDate_ : d.year() * 10000 + d.month() * 100 + d.day();
    QByteArray out(8, '\0');
    le::put<int32_t>(out.data(), 0, date);
    out[4] = static_cast<char>(rankingSequence_ & 0xFF);
    return out;
}

QByteArray DataService::rankingIndexFile() const
{
    // A 512-byte head (count, date, sequence) and one 512-byte entry per ranking kind.
    static const char16_t* titles[8] = {u"勝率の高い買いサイン銘柄",         u"スイングトレード買サイン銘柄",
                                        u"勝率の高い売りサイン銘柄",         u"スイングトレード売サイン銘柄",
                                        u"勝率の高い買いサイン待ち銘柄",     u"勝率の高い売りサイン待ち銘柄",
                                        u"スイングトレード買サイン待ち銘柄", u"スイングトレード売サイン待ち銘柄"};
    // Date and sequence are read back from the date file's bytes, as signalRankingFile() does too,
    // so all ranking files name the same day and sequence.
    const QByteArray date = rankingDateFile();
    QByteArray out(512 * 9, '\0');
    le::put<int32_t>(out.data(), 0, 8);
    le::put<int32_t>(out.data(), 4, le::i32(date.constData(), 0));
    out[8] = date[4];
    for (int k = 0; k < 8; ++k) {
        char* e = out.data() + 512 * (k + 1);
        le::put<uint16_t>(e, 0, static_cast<uint16_t>(k + 1));
        // At most 255 bytes, so the length fits the single byte before the text and the text,
        // starting at 3, ends before the field at 258.
        const QByteArray t = sjisFitted(QString::fromUtf16(titles[k]), 255);
        e[2] = static_cast<char>(t.size());
        std::copy(t.begin(), t.end(), e + 3);
        le::put<uint16_t>(e, 258, static_cast<uint16_t>(100 * (k + 1)));
        e[260] = static_cast<char>(k + 1);
    }
    return out;
}

// Builds a ranking file on first use and keeps it. The key holds day, sequence, kind and the
// damaged flag, so a change in one of them gives a new file and setting it back finds the old one
// again. The kind must be 1 to 8.
QByteArray DataService::signalRankingFile(int kind)
{
    const QByteArray date = rankingDateFile();
    const int32_t day = le::i32(date.constData(), 0);
    const uint8_t seq = static_cast<uint8_t>(date[4]);
    const bool damaged = rankingDamaged_[static_cast<size_t>(kind)];
    const QString key = QStringLiteral("%1 %2 %3 %4").arg(day).arg(seq).arg(kind).arg(int(damaged));
    auto it = rankingFiles_.find(key);
    if (it == rankingFiles_.end())
        it = rankingFiles_.emplace(key, SignalRankingFile(market_, kind, day, seq, damaged)).first;
    return it->second;
}

void DataService::setRankingDamaged(int kind, bool damaged)
{
    // Other kinds are ignored without notice.
    if (kind >= 1 && kind <= 8)
        rankingDamaged_[static_cast<size_t>(kind)] = damaged;
}

// Searches in a fixed order: files put by hand, viewer files, the generated ranking files and last
// the folder on disk. The first match answers, so an earlier source hides a later one.
DataAnswer DataService::namedFile(const DataRequest& r)
{
    auto it = files_.find(r.file);
    if (it != files_.end())
        return frameAnswer(it->second, 1);
    if (auto viewer = viewerFiles_.file(r.file))
        return frameAnswer(*viewer, 1);
    if (r.file == QLatin1String("SMRKDATE.DAT"))
        return frameAnswer(rankingDateFile(), 1);
    if (r.file == QLatin1String("SMRKGIDX.DAT"))
        return frameAnswer(rankingIndexFile(), 1);
    // Admits only the digits 1 to 8, which keeps the index into rankingDamaged_ within the kinds
    // that setRankingDamaged() can set.
    static const QRegularExpression simrk(QStringLiteral("^SIMRK00([1-8])\\.DAT$"));
    if (const auto m = simrk.match(r.file); m.hasMatch())
        return frameAnswer(signalRankingFile(m.captured(1).toInt()), 1);
    // Without a folder set, nothing is read from disk. A file that can't be opened falls through
    // to NoData.
    if (!filesDir_.isEmpty()) {
        QFile f(QDir(filesDir_).filePath(r.file));
        if (f.open(QIODevice::ReadOnly))
            return frameAnswer(f.readAll(), 1);
    }
    return noData();
}

QByteArray DataService::homepageFile()
{
    QByteArray out;
    for (const auto& i : market_.instruments())
        if (i.isStock())
            out += i.code.toLatin1() + ",http://127.0.0.1:" + QByteArray::number(httpPort_) + "/company/" +
                   i.code.toLatin1() + "\r\n";
    return out;
}

// The size is found by building the file itself, so it agrees with what HOMEPAGE.DAT returns, down
// to the digits of the port.
QByteArray DataService::homepageInfo()
{
    QDate d = market_.sessionDate();
    return d.toString(QStringLiteral("yyyyMMdd")).toLatin1() + " 080000 " + QByteArray::number(homepageFile().size()) +
           "\r\n";
}

std::vector<NewsItem> DataService::news() { return news(market_.sessionDate()); }

// Makes one item every half hour from 07:00 to 18:00, 23 for a full day. Each is drawn from the
// day and its position alone, so as the clock moves on new items appear and the earlier ones don't
// change. The list is newest first.
std::vector<NewsItem> DataService::news(const QDate& day)
{
    struct Template {
        const char16_t* text;
        bool disclosure;
    };
    static const Template templates[] = {{u"%1、通期業績予想を上方修正", true}, {u"%1、自己株式の取得を発表", true},
                                         {u"%1、新製品の発売を発表", false},    {u"%1、株式分割を発表", true},
                                         {u"%1、中期経営計画を公表", false},    {u"%1、配当予想を修正", true},
                                         {u"%1、海外子会社を設立", false},      {u"%1、月次売上高が前年比増加", false}};
    std::vector<NewsItem> out;
    if (!day.isValid() || day > market_.sessionDate())
        return out;
    std::vector<const Instrument*> stocks;
    for (const auto& i : market_.instruments())
        if (i.isStock())
            stocks.push_back(&i);
    QDateTime now = market_.clock().now();
    // A day before the clock's date has its whole list; today's stops at the current minute.
    int lastMinute = day < now.date() ? 18 * 60 : now.time().hour() * 60 + now.time().minute();
    int k = 0;
    for (int minute = 7 * 60; minute <= std::min(lastMinute, 18 * 60); minute += 30, ++k) {
        uint64_t h = mix(1234, uint64_t(day.toJulianDay()), uint64_t(k));
        const Instrument* s = stocks[size_t(h % stocks.size())];
        // Takes higher bits of the hash than the stock does, so that the text doesn't simply
        // follow from the stock chosen.
        const Template& t = templates[(h >> 16) % std::size(templates)];
        NewsItem n;
        // Unique by day and position, as k stays below 100: Julian day 2460375 and k = 3 give
        // 6037503.
        n.serial = int((day.toJulianDay() % 100000) * 100 + k);
        n.kind = QStringLiteral("1");
        n.date = day.toString(QStringLiteral("yyyyMMdd"));
        n.time =
            QStringLiteral("%1%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0')) +
            QStringLiteral("00");
        n.number = QStringLiteral("%1").arg(k + 1, 4, 10, QLatin1Char('0'));
        n.code = s->code;
        n.disclosure = t.disclosure;
        n.text = QString::fromUtf16(t.text).arg(s->name);
        out.push_back(n);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// The newest item stands at the front. Before 07:00 on the session day there is none, and an empty
// item fills the block so that the payload still opens with one.
QByteArray DataService::currentNewsBlock()
{
    auto items = news();
    return newsBlock(items.empty() ? NewsItem{} : items.front());
}

} // namespace qv::ts
