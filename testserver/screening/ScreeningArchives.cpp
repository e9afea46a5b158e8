/*
 * Builds the download files of a stock screening service from a Market. screeningDatesOf() fixes
 * the session, archived and margin dates that content() and archiveName() both work from.
 * content() gathers day, week, month, five-minute or margin values with the newest item first;
 * encode() walks them backwards, oldest first, and packs them into byte records through BarEncoder
 * and valueNibble(); archive() wraps the result as a stored zip behind a stub. financialFiles(),
 * cmlst() and krDates() bypass the block encoding and write fixed-size records straight from the
 * market's instruments and days.
 */
#include "testserver/screening/ScreeningArchives.h"

#include "platform/text/LittleEndian.h"
#include "testserver/records/Records.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv::ts {

namespace {

constexpr int64_t kU32 = 0xFFFFFFFFLL;

// The archives, the financial files and the code list share this filter, so they agree on which
// stocks exist. The upper bound matters to two layouts: encode() leaves 14 bits for a code, and
// the index in financialFiles() has slots for codes 0 to 9999.
bool isScreeningStock(const Instrument& i) { return i.isStock() && i.number >= 1301 && i.number <= 9999; }

// Market of the archives: Tokyo 1, Nagoya 3, Fukuoka (5) in the Osaka slot 2, Sapporo (9) as 9.
uint8_t archiveMarket(const Instrument& i)
{
    // A market without a case of its own falls to 1. The result is kept as 9 for Sapporo in
    // ArchiveStock, and encode() turns that 9 into 0 because the block header has two bits for the
    // market.
    switch (i.market) {
    case 3:
        return 3;
    case 6:
        return 2;
    case 8:
        return 9;
    default:
        return 1;
    }
}

// Packs a date into 16 bits. A year takes 416 = 13 x 32 steps, and month and day together reach at
// most 12 x 32 + 31 = 415, so years cannot overlap. 2024-01-15 gives 24 x 416 + 32 + 15 = 10031.
// The century is dropped, and the largest result, 41599, stays clear of the 0xFFFF that marks an
// invalid date.
uint16_t packDate(const QDate& d)
{
    if (!d.isValid())
        return 0xFFFF;
    return uint16_t((d.year() % 100) * 416 + d.month() * 32 + d.day());
}

int64_t pow10(int e)
{
    int64_t r = 1;
    while (e-- > 0)
        r *= 10;
    return r;
}

// Merges runs of neighbouring days with the same week or month key into one bar. The input must be
// oldest first: a group opens with a copy of its first day, and later days are folded into it by
// AddLaterDay().
std::vector<DayBar> groupDays(const std::vector<DayBar>& days, bool byMonth)
{
    std::vector<DayBar> out;
    int cur = -1;
    for (const auto& d : days) {
        // The week key uses the year that the week belongs to, not the calendar year. 2024-12-30
        // lies in week 1 of 2025 and gets key 202501, the same as 2025-01-02, so a week across New
        // Year stays one bar.
        int y = 0;
        const int k =
            byMonth ? d.date.year() * 100 + d.date.month() : (d.date.weekNumber(&y), y * 100 + d.date.weekNumber());
        if (out.empty() || k != cur) {
            out.push_back(d);
            cur = k;
            continue;
        }
        AddLaterDay(out.back(), d);
    }
    return out;
}

// Untraded days become flat bars at the previous close.
void fillUntraded(std::vector<DayBar>& days)
{
    // Untraded days at the very start have no earlier close to take, so they become bars of price
    // 0.
    int32_t prev = 0;
    for (auto& d : days) {
        if (d.trades <= 0 || d.open <= 0) {
            d.open = d.high = d.low = d.close = prev;
            d.volume = 0;
        }
        prev = d.close;
    }
}

// Volumes in units of 10^e so that each fits 32 bits.
uint8_t volumeExponent(const std::vector<int64_t>& volumes)
{
    // The exponent is shared by the whole list and only grows, so the largest volume decides it.
    // 5,000,000,000 exceeds 4,294,967,295, which raises it to 1 and stores 500,000,000. The caller
    // divides with truncation, so the lowest digits are lost.
    uint8_t e = 0;
    for (int64_t v : volumes)
        while (v / pow10(e) > kU32)
            ++e;
    return e;
}

// ---- the block encoding

// A value against the previous one as a nibble: bits 0-1 size (1, 2 or 4 bytes), bit 2
// "previous minus", bit 3 "previous plus", 0 = the previous value again.
int valueNibble(int64_t prev, int64_t v, QByteArray& out)
{
    // The payload goes to out, and the nibble is returned for the caller to place in front of it.
    // A repeated value needs no payload at all.
    if (v == prev)
        return 0;
    auto sizeCode = [](int64_t x) { return x <= 0xFF ? 1 : x <= 0xFFFF ? 2 : 3; };
    int best = sizeCode(v);
    int sign = 0;
    int64_t payload = v;
    // A difference is used only when it is strictly shorter than the value itself. From 1000 to
    // 1200 the value needs two bytes and the difference 200 one, giving nibble 8 | 1 = 9; from
    // 1000 down to 900 it is 4 | 1 = 5. A difference therefore has size code 1 or 2 at most, and
    // the largest nibble possible is 10.
    if (v < prev && sizeCode(prev - v) < best) {
        best = sizeCode(prev - v);
        sign = 4;
        payload = prev - v;
    } else if (v > prev && sizeCode(v - prev) < best) {
        best = sizeCode(v - prev);
        sign = 8;
        payload = v - prev;
    }
    if (best == 1)
        out.append(char(payload));
    else if (best == 2)
        le::append<uint16_t>(out, uint16_t(payload));
    else
        le::append<uint32_t>(out, uint32_t(payload));
    return best | sign;
}

// Writes the bars of one stock, where a bar may refer to the one before it. Bars must be added
// oldest first, and flushRepeat() must follow the last add(), or a trailing run of equal bars is
// lost. encode() initialises the struct by position, so the order of the fields matters.
struct BarEncoder {
    QByteArray& out;
    // Starting at 0, the same as a reader with no earlier bar would assume, lets the first bar use
    // the same rules as the later ones.
    int64_t prevClose = 0;
    int64_t prevVolume = 0;
    // shapeOf() does not return 0, so the first bar cannot match this and has to write its kind
    // and flags in full.
    int lastKind = 0;
    int lastFlags = 0;
    bool haveLast = false;
    ArchiveItem last;
    int repeat = 0;

    void flushRepeat()
    {
        // A run is one byte 11 and a 16-bit count of further copies of the last bar written.
        if (repeat > 0) {
            out.append(char(11));
            le::append<uint16_t>(out, uint16_t(repeat));
            repeat = 0;
        }
    }

    // Names the shape by which prices coincide, so that add() can leave out those that follow from
    // others. The tests for two equalities must come before those for one: a bar with open = high
    // = close is shape 9, and would otherwise be taken for 4 and store its close needlessly.
    static int shapeOf(const ArchiveItem& b)
    {
        const auto o = b.open, h = b.high, l = b.low, c = b.close;
        if (o == h && o == l && o == c)
            return b.volume > 0 ? 2 : 3;
        if (h == o && c == o)
            return 9;
        if (l == o && c == o)
            return 10;
        if (h == o)
            return 4;
        if (l == o)
            return 5;
        if (c == o)
            return 6;
        if (c == h)
            return 7;
        if (c == l)
            return 8;
        return 1;
    }

    void add(const ArchiveItem& b)
    {
        // The count has 16 bits. When it is full, the equal bar falls through, the run is written,
        // and this bar is encoded anew as the start of another run.
        if (haveLast && b == last && repeat < 0xFFFF) {
            ++repeat;
            return;
        }
        // A pending run belongs to the bar before this one, so it must reach the output before the
        // new record.
        flushRepeat();
        const int kind = shapeOf(b);
        // These three tables are the complement of shapeOf(): a price not given equals the open,
        // or for the close in shapes 7 and 8 the high or the low. A change to the shapes needs
        // both places changed.
        const bool givesHigh = kind == 1 || kind == 5 || kind == 6 || kind == 7 || kind == 8 || kind == 10;
        const bool givesLow = kind == 1 || kind == 4 || kind == 6 || kind == 7 || kind == 8 || kind == 9;
        const bool givesClose = kind == 1 || kind == 4 || kind == 5;
        const int64_t o = b.open, h = b.high, l = b.low, c = b.close;
        // The largest decimal shift that divides every price given.
        int s = 0;
        // Prices 5010, 5030, 4990 and 5020 stop at s = 1, as 10 divides them and 100 does not. A
        // bar of zero prices runs to the limit 7, the largest shift that fits bits 0-2 of the
        // flags.
        while (s < 7) {
            const int64_t m = pow10(s + 1);
            if (o % m || h % m || l % m || c % m)
                break;
            ++s;
        }
        const int64_t m = pow10(s);
        QByteArray prices;
        // Bits 0-2 hold the shift. Bits 3-4 tell the open: 0 a 16-bit value, 0x08 a byte, 0x10 a
        // byte below the previous close, 0x18 a byte above it. 0x20 makes high and low byte
        // distances from the open. 0x40 and 0x80 make the close a byte below or above the open.
        int flags = s;
        bool abs32 = false;
        // A price too big for 16 bits is written cut short here. That does no harm, since abs32
        // discards the collected bytes and starts again below.
        auto put16 = [&](int64_t v) {
            if (v > 0xFFFF)
                abs32 = true;
            le::append<uint16_t>(prices, uint16_t(v));
        };
        if (kind == 2 || kind == 3) {
            if (o / m <= 0xFF) {
                flags |= 0x08;
                prices.append(char(o / m));
            } else {
                put16(o / m);
            }
        } else {
            // Distances are counted in units of m, so the previous close must be a multiple of m
            // too. With previous close 5000, open 5010, high 5030, low 4990 and close 5020, m is
            // 10, the price bytes are 1, 2, 2, 1 and the flags 0x01 | 0x18 | 0x20 | 0x80 = 0xB9.
            const bool prevFits = prevClose % m == 0;
            if (o / m <= 0xFF) {
                flags |= 0x08;
                prices.append(char(o / m));
            } else if (prevFits && o <= prevClose && (prevClose - o) / m <= 0xFF) {
                flags |= 0x10;
                prices.append(char((prevClose - o) / m));
            } else if (prevFits && o > prevClose && (o - prevClose) / m <= 0xFF) {
                flags |= 0x18;
                prices.append(char((o - prevClose) / m));
            } else {
                put16(o / m);
            }
            // High and low share one flag, so both must fit a byte if both are given; one wide
            // shadow makes both 16-bit values.
            const bool hlShort = (!givesHigh || (h - o) / m <= 0xFF) && (!givesLow || (o - l) / m <= 0xFF);
            if (hlShort && (givesHigh || givesLow))
                flags |= 0x20;
            if (givesHigh) {
                if (hlShort)
                    prices.append(char((h - o) / m));
                else
                    put16(h / m);
            }
            if (givesLow) {
                if (hlShort)
                    prices.append(char((o - l) / m));
                else
                    put16(l / m);
            }
            if (givesClose) {
                if (c <= o && (o - c) / m <= 0xFF) {
                    flags |= 0x40;
                    prices.append(char((o - c) / m));
                } else if (c > o && (c - o) / m <= 0xFF) {
                    flags |= 0x80;
                    prices.append(char((c - o) / m));
                } else {
                    put16(c / m);
                }
            }
        }
        // 0x40 and 0x80 are not set together above, which leaves 0xC0 free as the mark for this
        // form. Its shift bits are 0 because the prices are stored undivided.
        if (abs32) {
            // Every price of the bar as an absolute 32-bit value.
            flags = 0xC0;
            prices.clear();
            le::append<uint32_t>(prices, uint32_t(o));
            if (kind != 2 && kind != 3) {
                if (givesHigh)
                    le::append<uint32_t>(prices, uint32_t(h));
                if (givesLow)
                    le::append<uint32_t>(prices, uint32_t(l));
                if (givesClose)
                    le::append<uint32_t>(prices, uint32_t(c));
            }
        }
        QByteArray vol;
        int v = 0;
        // Shape 3 already says that the volume is zero, so it carries no volume nibble, and the
        // next bar measures its volume from 0.
        if (kind != 3)
            v = valueNibble(prevVolume, b.volume, vol);
        // Code 12 means the kind and flags of the previous record again and saves the flags byte.
        // The volume nibble still varies from bar to bar, as it sits in the upper half of the same
        // byte.
        if (kind == lastKind && flags == lastFlags) {
            out.append(char((v << 4) | 12));
        } else {
            out.append(char((v << 4) | kind));
            out.append(char(flags));
        }
        out += prices;
        out += vol;
        // The state moves on only for bars written in full. Bars counted as repeats equal the last
        // one, so its close and volume remain the right base.
        lastKind = kind;
        lastFlags = flags;
        prevClose = c;
        prevVolume = kind == 3 ? 0 : b.volume;
        last = b;
        haveLast = true;
    }
};

// The CRC that zip headers carry, in its reflected form with a table of 256 entries built on the
// first call.
uint32_t crc32(const QByteArray& data)
{
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : data)
        c = table[(c ^ uint8_t(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

} // namespace

// With valid dates the reply is 28 characters: 8 for the session date, 9 for the stock data date,
// 1 flag, 9 for the margin date and 1 flag, without separators.
QByteArray ScreeningDates::replyText() const
{
    return session.toString(QStringLiteral("yyyyMMdd")).toLatin1() + stockDataDate().toLatin1() +
           (weekEnd ? "1" : "0") + marginDataDate().toLatin1() + (weekStart ? "1" : "0");
}

QString ScreeningDates::stockDataDate() const { return archived.toString(QStringLiteral("yyyyMMdd")) + u'0'; }
QString ScreeningDates::marginDataDate() const { return margin.toString(QStringLiteral("yyyyMMdd")) + u'0'; }

// The flags compare days around the session. For a session on Monday 2024-01-15 with Friday
// 2024-01-12 archived, the weeks are 3 and 2, so weekEnd is false and weekStart is true.
ScreeningDates screeningDatesOf(Market& market)
{
    ScreeningDates d;
    const QDate today = market.sessionDate();
    std::vector<QDate> days = market.tradingDays();
    d.session = today;
    d.archived = market.lastClosedDay();
    const QDate prev = days.size() >= 2 ? days[days.size() - 2] : today;
    // The week-end flag tells the client whether today's values extend the archives' week bar
    // (1) or open a new one (0: the archived day closed its week).
    int archivedYear = 0, todayYear = 0;
    const int archivedWeek = d.archived.weekNumber(&archivedYear);
    const int todayWeek = today.weekNumber(&todayYear);
    // The year is compared as well, so equal week numbers of different years do not count as one
    // week.
    d.weekEnd = archivedWeek == todayWeek && archivedYear == todayYear;
    d.weekStart = prev.weekNumber() != today.weekNumber();
    d.margin = Market::marginDates(today, 1).front();
    return d;
}

// An unknown name also returns None, so a caller that must tell it from "none" has to pass ok,
// which may be null.
ArchiveDamage archiveDamageFromName(const QString& name, bool* ok)
{
    static const std::pair<const char*, ArchiveDamage> names[] = {
        {"none", ArchiveDamage::None},           {"truncated", ArchiveDamage::Truncated},
        {"kind13", ArchiveDamage::ReservedKind}, {"code10000", ArchiveDamage::CodeAbove9999},
        {"bars501", ArchiveDamage::Bars501},     {"splits21", ArchiveDamage::Splits21}};
    for (const auto& [n, d] : names)
        if (name == QLatin1String(n)) {
            if (ok)
                *ok = true;
            return d;
        }
    if (ok)
        *ok = false;
    return ArchiveDamage::None;
}

// Kinds outside 1-5 give a null string. Kind 9 is among them, since it packs three files with
// names of their own.
QString ScreeningArchives::compressedName(int kind)
{
    static const char* const names[] = {"V01REALDAY.CMP", "V01REALWEK.CMP", "V01REALMON.CMP", "V01SHINYOU.CMP",
                                        "V01REALM05.CMP"};
    return kind >= 1 && kind <= 5 ? QString::fromLatin1(names[kind - 1]) : QString();
}

QString ScreeningArchives::archiveName(int kind, int hundreds)
{
    const ScreeningDates d = screeningDatesOf(market_);
    const QString date = kind == 4 ? d.marginDataDate() : d.stockDataDate();
    const QString suffix = kind == 9
                               ? QStringLiteral("009")
                               : QString::number(hundreds) + QStringLiteral("%1").arg(kind, 2, 10, QLatin1Char('0'));
    // Drops the century from the 9-character date. Weekly bars by 500 for 2024-01-12 give V01 +
    // 2401120 + 502 + .EXE. The 13-character length holds while hundreds is a single digit.
    return QStringLiteral("V01") + date.mid(2, 7) + suffix + QStringLiteral(".EXE");
}

// Margin balances are read week by week and returned early. The bar kinds share one path: pick a
// window of days, turn each stock's daily or minute bars into a list that is oldest first, trim it
// to n, and store it reversed with its volume exponent and splits.
ArchiveContent ScreeningArchives::content(int kind, int hundreds)
{
    ArchiveContent c;
    c.kind = kind;
    c.hundreds = hundreds;
    const int n = hundreds * 100;
    const ScreeningDates sd = screeningDatesOf(market_);
    // 65535 stands for no date; a market with fewer than n bars leaves it in the tail, and
    // encode() writes it as 0xFFFF.
    c.dates.assign(size_t(n), 65535);
    std::vector<QDate> days;
    for (const QDate& d : market_.tradingDays())
        if (d <= sd.archived)
            days.push_back(d);

    if (kind == 4) {
        // The loops below index n entries, so marginDates() must deliver that many. They are
        // copied in the order received.
        const std::vector<QDate> weeks = Market::marginDates(sd.session, n);
        for (int i = 0; i < n; ++i)
            c.dates[size_t(i)] = ymd(weeks[size_t(i)]);
        for (const auto& inst : market_.instruments()) {
            if (!isScreeningStock(inst) || !inst.loanStock)
                continue;
            ArchiveStock s;
            s.code = inst.number;
            s.market = archiveMarket(inst);
            for (int i = 0; i < n; ++i) {
                const auto [sell, buy] = market_.marginBalance(inst, weeks[size_t(i)]);
                s.items.push_back({uint32_t(sell), uint32_t(buy), 0, 0, 0});
            }
            c.stocks.push_back(std::move(s));
        }
        return c;
    }

    // Days the kind needs, oldest first.
    int dayCount = kind == 1 ? n : kind == 2 ? n * 5 + 10 : kind == 3 ? n * 23 + 23 : n / 62 + 2;
    // The surplus over n lets the trim below drop an oldest week or month that the window cuts
    // through. A day has 62 five-minute bars, so 500 bars take 500 / 62 + 2 = 10 days, or 620
    // bars. A young market gives what it has.
    dayCount = std::min<int>(dayCount, int(days.size()));
    const std::vector<QDate> window(days.end() - dayCount, days.end());
    // Bars are counted back from the newest trading day, which may lie after the archived one. The
    // days cut off above are added to the count and filtered out again below: 500 days with one
    // newer day ask for 501.
    const int barCount = int(market_.tradingDays().size()) - int(days.size()) + dayCount;
    std::vector<const Instrument*> stocks;
    for (const auto& inst : market_.instruments())
        if (isScreeningStock(inst))
            stocks.push_back(&inst);
    market_.prepareDayBars(stocks, barCount);
    bool datesSet = false;
    for (const auto& inst : market_.instruments()) {
        // Stopping here returns the stocks finished so far, not an empty content.
        if (market_.abandoned())
            break;
        if (!isScreeningStock(inst))
            continue;
        std::vector<DayBar> all = market_.dayBars(inst, barCount);
        std::vector<DayBar> daily;
        for (const auto& b : all)
            if (b.date <= sd.archived && b.date >= window.front())
                daily.push_back(b);
        // This must precede the grouping, so that weeks and months are formed from days with
        // prices, and the five-minute path, which takes its first price from here.
        fillUntraded(daily);
        std::vector<DayBar> bars; // oldest first, with their dates
        if (kind == 1) {
            bars = daily;
        } else if (kind == 2 || kind == 3) {
            bars = groupDays(daily, kind == 3);
        } else {
            // Five-minute bars: 31 in the morning (the last one is 11:30 alone), 31 in the afternoon.
            int32_t prev = daily.empty() ? 0 : daily.front().open;
            for (const QDate& day : window) {
                const std::vector<MinuteBar> mins = market_.minuteBars(inst, day);
                // Minute volumes are cumulative within a day, so the base restarts with each one.
                int32_t cum = 0;
                for (int j = 0; j < 62; ++j) {
                    // Slots 0-150 are the morning and 151-301 the afternoon. Bar 30 covers slot
                    // 150 alone and bar 61 slot 301 alone, because last is capped at the end of
                    // the session half.
                    const int first = j < 31 ? j * 5 : 151 + (j - 31) * 5;
                    const int last = std::min(first + 5, j < 31 ? 151 : 302);
                    DayBar b;
                    b.date = day;
                    bool any = false;
                    int32_t cumEnd = cum;
                    for (int s = first; s < last && s < int(mins.size()); ++s) {
                        const MinuteBar& mb = mins[size_t(s)];
                        if (mb.trades <= 0)
                            continue;
                        AddTradedMinute(b, mb, any);
                        cumEnd = mb.cumVolume;
                    }
                    // A bar without trades is flat at the last price and leaves cum untouched.
                    // Otherwise its volume is the growth of the cumulative count: 1200 before and
                    // 1500 at its last traded minute make 300.
                    if (!any) {
                        b.open = b.high = b.low = b.close = prev;
                        b.volume = 0;
                    } else {
                        b.volume = cumEnd - cum;
                        cum = cumEnd;
                    }
                    b.trades = any ? 1 : 0;
                    prev = b.close;
                    bars.push_back(b);
                }
            }
        }
        if (int(bars.size()) > n)
            bars.erase(bars.begin(), bars.end() - n);
        // One date list serves the whole file and is taken from the first stock handled. The other
        // stocks' bars are matched to it by position, so they must cover the same days.
        if (!datesSet) {
            for (size_t i = 0; i < bars.size(); ++i)
                c.dates[i] = ymd(bars[bars.size() - 1 - i].date);
            datesSet = true;
        }
        ArchiveStock s;
        s.code = inst.number;
        s.market = archiveMarket(inst);
        std::vector<int64_t> volumes;
        for (const auto& b : bars)
            volumes.push_back(b.volume);
        s.volumeExp = volumeExponent(volumes);
        for (auto it = bars.rbegin(); it != bars.rend(); ++it)
            s.items.push_back({uint32_t(it->open), uint32_t(it->high), uint32_t(it->low), uint32_t(it->close),
                               uint32_t(it->volume / pow10(s.volumeExp))});
        // Splits of the days the bars cover, newest first.
        const QDate from = bars.empty() ? sd.archived : (kind == 5 ? bars.front().date : window.front());
        // Ratios within a billionth of 1 count as no split. A ratio of 2.0 is stored as 200000.
        for (auto it = daily.rbegin(); it != daily.rend() && s.splits.size() < 20; ++it)
            if (it->date >= from && std::abs(it->splitRatio - 1.0) > 1e-9)
                s.splits.push_back({ymd(it->date), int32_t(std::llround(it->splitRatio * 100000))});
        c.stocks.push_back(std::move(s));
    }
    return c;
}

// The output is a table of n packed dates followed by one block per stock: a code word, a scale
// byte, optional split records, the bars or balances oldest first, and an end byte. Damage other
// than Truncated is applied to the first stock, leaving the later blocks well formed.
QByteArray ScreeningArchives::encode(const ArchiveContent& c, ArchiveDamage damage)
{
    QByteArray out;
    const int n = c.hundreds * 100;
    // The table has n entries whatever the size of c.dates, so the first block starts at byte 2n,
    // or 1000 for 500 bars.
    for (int i = 0; i < n; ++i) {
        const int32_t d = i < int(c.dates.size()) ? c.dates[size_t(i)] : 65535;
        le::append<uint16_t>(out, d == 65535 ? uint16_t(0xFFFF) : packDate(QDate(d / 10000, d / 100 % 100, d % 100)));
    }
    bool first = true;
    for (const ArchiveStock& s : c.stocks) {
        const int code = first && damage == ArchiveDamage::CodeAbove9999 ? 10000 : s.code;
        // The code takes the upper 14 bits: 7203 in Tokyo becomes 7203 x 4 + 1 = 28813. Code 10000
        // still fits, so that damage reaches the reader intact.
        le::append<uint16_t>(out, uint16_t((code << 2) | (s.market == 9 ? 0 : s.market)));
        // The multiplier: the largest power of ten dividing every volume (balance) of the block.
        int mult = 0;
        auto divisible = [&](int64_t m) {
            for (const auto& it : s.items)
                if (c.kind == 4 ? (it.open % m || it.high % m) : it.volume % m)
                    return false;
            return !s.items.empty();
        };
        // Volumes 1200 and 500 give 2. Zeros divide by everything, so a block of zeros stops at
        // the limit 6, while a block without items stays at 0.
        while (mult < 6 && divisible(pow10(mult + 1)))
            ++mult;
        const int64_t m = pow10(mult);
        out.append(char((mult << 4) | s.volumeExp));
        // No shape or record written here has 13 in its low nibble: shapes take 1-10, a run 11, a
        // reused shape 12 and a split 15.
        if (first && damage == ArchiveDamage::ReservedKind)
            out.append(char(13));
        // Stocks such as 7203 = 7 x 1029 get this byte. Margin blocks must not, because there a
        // zero byte is a week with both balances unchanged.
        if (c.kind != 4 && s.code % 7 == 0)
            out.append(char(0)); // a record of nothing
        // Works on a copy, so padding to 21 splits, one more than content() allows, leaves the
        // caller's content alone.
        std::vector<ArchiveSplit> splits = s.splits;
        if (first && damage == ArchiveDamage::Splits21)
            while (splits.size() < 21)
                splits.push_back({20000101, 200000});
        for (const auto& sp : splits) {
            out.append(char(15));
            le::append<uint16_t>(out, packDate(QDate(sp.date / 10000, sp.date / 100 % 100, sp.date % 100)));
            le::append<uint32_t>(out, uint32_t(sp.ratio));
        }
        if (c.kind == 4) {
            int64_t sell = 0, buy = 0;
            for (auto it = s.items.rbegin(); it != s.items.rend(); ++it) {
                QByteArray vals;
                const int lo = valueNibble(sell, it->open / m, vals);
                QByteArray buyBytes;
                const int hi = valueNibble(buy, it->high / m, buyBytes);
                // The sizes must be known before the payload, hence the two buffers. As a nibble
                // is at most 10, this byte cannot be mistaken for the split mark 15 or the end
                // byte 255.
                out.append(char((hi << 4) | lo));
                out += vals + buyBytes;
                sell = it->open / m;
                buy = it->high / m;
            }
        } else {
            BarEncoder enc{out, 0, 0, 0, 0, false, {}, 0};
            for (auto it = s.items.rbegin(); it != s.items.rend(); ++it) {
                // The volume is scaled before add(), so the comparison for equal bars and the
                // volume differences are both in stored units.
                ArchiveItem b = *it;
                b.volume = uint32_t(b.volume / m);
                enc.add(b);
            }
            enc.flushRepeat();
            // The extra run brings the total to 501: a block of 500 items gets one more copy of
            // its last bar.
            if (first && damage == ArchiveDamage::Bars501 && s.items.size() < 501) {
                out.append(char(11));
                le::append<uint16_t>(out, uint16_t(501 - s.items.size()));
            }
        }
        out.append(char(255));
        first = false;
    }
    return out;
}

QByteArray ScreeningArchives::selfExtractingZip(const std::vector<std::pair<QString, QByteArray>>& files)
{
    // The extractor program in front is never run by anyone; a few bytes stand for it.
    QByteArray out("MZ");
    out += QByteArray(510, '\0');
    out += QByteArray("This program unpacks the data files of the screening service.\r\n");
    QByteArray central;
    // A constant stamp of 2024-01-01 makes the archive depend on nothing but the names and data
    // passed in.
    const uint16_t dosTime = 0, dosDate = uint16_t(((2024 - 1980) << 9) | (1 << 5) | 1);
    for (const auto& [name, data] : files) {
        const QByteArray n = name.toLatin1();
        const uint32_t crc = crc32(data);
        // Must be read before the local header is appended, as the central entry points back to
        // that header's first byte.
        const uint32_t offset = uint32_t(out.size());
        QByteArray h;
        le::append<uint32_t>(h, 0x04034b50);
        le::append<uint16_t>(h, 10);
        le::append<uint16_t>(h, 0);
        le::append<uint16_t>(h, 0); // stored
        le::append<uint16_t>(h, dosTime);
        le::append<uint16_t>(h, dosDate);
        le::append<uint32_t>(h, crc);
        // Stored data has equal packed and unpacked sizes, so the same number is written twice.
        le::append<uint32_t>(h, uint32_t(data.size()));
        le::append<uint32_t>(h, uint32_t(data.size()));
        le::append<uint16_t>(h, uint16_t(n.size()));
        le::append<uint16_t>(h, 0);
        out += h + n + data;
        QByteArray e;
        le::append<uint32_t>(e, 0x02014b50);
        le::append<uint16_t>(e, 20);
        le::append<uint16_t>(e, 10);
        le::append<uint16_t>(e, 0);
        le::append<uint16_t>(e, 0);
        le::append<uint16_t>(e, dosTime);
        le::append<uint16_t>(e, dosDate);
        le::append<uint32_t>(e, crc);
        le::append<uint32_t>(e, uint32_t(data.size()));
        le::append<uint32_t>(e, uint32_t(data.size()));
        le::append<uint16_t>(e, uint16_t(n.size()));
        le::append<uint16_t>(e, 0);
        le::append<uint16_t>(e, 0);
        le::append<uint16_t>(e, 0);
        le::append<uint16_t>(e, 0);
        le::append<uint32_t>(e, 0);
        le::append<uint32_t>(e, offset);
        central += e + n;
    }
    // Taken before the directory is appended, since the closing record has to give its start as
    // well as its length.
    const uint32_t cdOffset = uint32_t(out.size());
    out += central;
    le::append<uint32_t>(out, 0x06054b50);
    le::append<uint16_t>(out, 0);
    le::append<uint16_t>(out, 0);
    le::append<uint16_t>(out, uint16_t(files.size()));
    le::append<uint16_t>(out, uint16_t(files.size()));
    le::append<uint32_t>(out, uint32_t(central.size()));
    le::append<uint32_t>(out, cdOffset);
    le::append<uint16_t>(out, 0);
    return out;
}

QByteArray ScreeningArchives::archive(int kind, int hundreds, ArchiveDamage damage)
{
    std::vector<std::pair<QString, QByteArray>> files;
    if (kind == 9)
        files = financialFiles();
    else
        files.push_back({compressedName(kind), encode(content(kind, hundreds), damage)});
    QByteArray exe = selfExtractingZip(files);
    // Halving the finished file cuts off the zip directory at its end along with part of the data.
    if (damage == ArchiveDamage::Truncated)
        exe.truncate(exe.size() / 2);
    return exe;
}

// Builds three linked tables. The index has 10 bytes per code and begins with a record number,
// which selects a 206-byte record in one file and a 1102-byte record in the other. With record
// number 5, stock 7203 has its index entry at byte 72030 and its records at 1030 and 5510.
std::vector<std::pair<QString, QByteArray>> ScreeningArchives::financialFiles()
{
    QByteArray gsidx(10000 * 10, '\0');
    QByteArray zaimu(206, '\0'); // record 0 is never used
    QByteArray kessan(1102, '\0');
    const QDate today = market_.sessionDate();
    int r = 0;
    for (const auto& inst : market_.instruments()) {
        if (!isScreeningStock(inst))
            continue;
        ++r;
        // Codes without a stock keep the 0 from the initial fill, which is why record 0 is left
        // blank in both tables.
        le::put<uint16_t>(gsidx.data(), size_t(inst.number) * 10, uint16_t(r));
        QByteArray z(206, '\0');
        le::put<int16_t>(z.data(), 0, 0);
        const uint16_t upd = packDate(today.addDays(-30));
        const int64_t shares = inst.shares;
        const int32_t items[24] = {0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   inst.lot,
                                   int32_t(shares / 20),
                                   int32_t(shares / 1000),
                                   int32_t(shares / 5),
                                   int32_t(shares / 10),
                                   int32_t(shares / 40),
                                   int32_t(shares / 50),
                                   -int32_t(shares / 60),
                                   int32_t(shares / 70),
                                   1000 + inst.number,
                                   1500,
                                   800,
                                   6500,
                                   4200,
                                   2500,
                                   0,
                                   0,
                                   int32_t(shares / 30),
                                   0};
        for (int i = 0; i < 24; ++i) {
            // Some stocks lack their debt (item 11) or export ratio (item 20).
            const bool missing = (i == 10 && inst.number % 6 == 0) || (i == 19 && inst.number % 9 == 0);
            // An item is 6 bytes, a value and the date of its update. A lacking item keeps its
            // number and is marked by the date 0xFFFF alone, like the first five.
            le::put<int32_t>(z.data(), size_t(2 + i * 6), items[i]);
            le::put<uint16_t>(z.data(), size_t(2 + i * 6 + 4), i >= 5 && !missing ? upd : uint16_t(0xFFFF));
        }
        zaimu += z;
        QByteArray k(1102, '\0');
        le::put<int16_t>(k.data(), 0, 0);
        for (int e = 0; e < 30; ++e) {
            char* p = k.data() + 2 + e * 33;
            const bool annual = e < 20;
            const int back = annual ? e : e - 20;
            // Stocks whose number is a multiple of 3 report no interim results: the annual table is current.
            if (back >= 5 || (!annual && inst.number % 3 == 0)) {
                // -1 in 16 bits is 0xFFFF, the same mark packDate() uses for no date.
                le::put<int16_t>(p, 0, -1);
                le::put<int16_t>(p, 2, -1);
                p[4] = char(255);
                continue;
            }
            const QDate period(today.year() - back - (annual ? 1 : 0), annual ? 3 : 9, annual ? 31 : 30);
            le::put<uint16_t>(p, 0, packDate(period.addDays(45)));
            le::put<uint16_t>(p, 2, packDate(period));
            p[4] = 0;
            const int32_t sales = int32_t(shares / 10 + back * 1000);
            le::put<int32_t>(p, 5, sales);
            le::put<int32_t>(p, 13, sales / 10);
            le::put<int32_t>(p, 17, sales / 20);
            // Earnings per share: zero in the second entry of every fourth stock, negative in the third
            // entry of the next.
            int32_t eps = 1234 + inst.number % 1000;
            if (back == 1 && inst.number % 4 == 0)
                eps = 0;
            else if (back == 2 && inst.number % 4 == 1)
                eps = -eps;
            le::put<int32_t>(p, 21, eps);
            le::put<int32_t>(p, 25, 500);
        }
        // Both tables grow by one record per stock in the same pass, which keeps the shared record
        // number valid.
        kessan += k;
    }
    return {{QStringLiteral("V01SCGZAIMU.DAT"), zaimu},
            {QStringLiteral("V01SCGKESSAN.DAT"), kessan},
            {QStringLiteral("V01SCG_GSIDX.DAT"), gsidx}};
}

// Five bytes per stock, the number and the section, with no count in front, so the reader has to
// derive it from the length.
QByteArray ScreeningArchives::cmlst() const
{
    QByteArray out;
    for (const auto& inst : market_.instruments())
        if (isScreeningStock(inst)) {
            le::append<int32_t>(out, inst.number);
            out.append(char(inst.section));
        }
    return out;
}

// Writes the newest 3000 trading days at most, oldest first, as lines of 12 bytes: the date, a
// new-week flag, a new-month flag and the line end. Monday 2024-01-15 after Friday 2024-01-12
// gives 2024011510.
QByteArray ScreeningArchives::krDates() const
{
    QByteArray out;
    QDate prev;
    const std::vector<QDate> days = market_.tradingDays();
    const size_t from = days.size() > 3000 ? days.size() - 3000 : 0;
    for (size_t i = from; i < days.size(); ++i) {
        const QDate& d = days[i];
        // The first line has no predecessor and gets both flags, even in mid-week. The gap of more
        // than 7 days catches equal week numbers that belong to different years.
        const bool week = !prev.isValid() || prev.weekNumber() != d.weekNumber() || prev.daysTo(d) > 7;
        const bool month = !prev.isValid() || prev.month() != d.month();
        out += d.toString(QStringLiteral("yyyyMMdd")).toLatin1() + (week ? "1" : "0") + (month ? "1" : "0") + "\r\n";
        prev = d;
    }
    return out;
}

} // namespace qv::ts
