#pragma once
// The synthetic market behind qvtestserver: instruments, trading calendar, clock and prices.
//
// Everything is a pure function of the seed and the clock, so two servers with the same seed and
// clock answer byte for byte alike. Prices are built top-down so that every view agrees: a daily
// close path per instrument, a minute path per day bridged between that day's open and close, and
// ticks per minute that reproduce the minute bar exactly. Per-instrument series are built lazily.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QString>

namespace qv::ts {

constexpr int32_t kEmpty = 2147483647;

struct Instrument {
    QString code;           // 4 characters
    uint16_t number = 0;    // code number
    QString name;           // at most 12 CP932 bytes
    uint8_t market = 1;     // 0 index, 1 Tokyo, 3 Nagoya, 6 Fukuoka, 8 Sapporo, 7 derivative day session
    uint8_t section = 11;   // 11 prime, 12 standard, 17 growth; 0 for indices, 16 for derivatives
    uint8_t flags = 0;      // bit 0: member of the 225 index, 0x40: derivative
    uint8_t marketKind = 0; // session table of the chart engine (0..13)
    uint8_t decimals = 0;   // decimals held by the scaled prices
    uint8_t shownDecimals = 0;
    int32_t startPrice = 1000; // scaled, at the first day of the history
    double sigma = 0.015;      // daily volatility
    int liquidity = 5;         // average trades per minute
    int lot = 100;             // shares per trade unit (1 for derivatives, 0 for indices)
    int sector = 0;            // 1..33 for stocks
    int64_t shares = 0;        // shares issued
    bool loanStock = false;
    // A trading halt every trading day from haltFrom to haltTo (clock seconds; none when equal):
    // no trade in its minutes, status 4xx while the clock is in it.
    int haltFrom = 0, haltTo = 0;
    uint8_t specialQuote = 0; // 1 sell-side, 2 buy-side special quote while the session runs
    uint64_t seed = 0;

    bool isIndex() const { return number < 1301 && !(flags & 0x40); }
    bool isDerivative() const { return (flags & 0x40) != 0; }
    bool isStock() const { return number >= 1301; }
};

// The server's clock: fixed (tests), live (local Japan time) or running from a start time. Its
// times are Japan's wall clock kept as UTC date-times: the machine's own zone plays no part, and
// reading the clock costs no local-time conversion (the market reads it for every day it builds).
class Clock {
public:
    void setFixed(const QDateTime& t); // frozen at t
    // starts at t and runs in real time, or rate times as fast (whole-day runs in minutes)
    void setRunning(const QDateTime& t, int rate = 1);
    void setLive(); // current time in Japan (UTC+9)
    QDateTime now() const;
    bool isFixed() const { return kind_ == Kind::Fixed; }

    // Holds a running clock at one instant while it lives, so that everything one answer counts
    // (a head's trade count and the trades sent after it) is counted at the same time.
    class Hold {
    public:
        explicit Hold(Clock& c) : c_(c), outer_(c.held_.isValid())
        {
            if (!outer_)
                c_.held_ = c_.now();
        }
        ~Hold()
        {
            if (!outer_)
                c_.held_ = QDateTime();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        Clock& c_;
        bool outer_;
    };

private:
    // Wall-clock milliseconds counted from the start of Julian day 0, and back.
    static qint64 wallMs(const QDateTime& t);
    static QDateTime wallTime(qint64 ms);

    QDateTime held_; // valid while a Hold lives
    enum class Kind { Fixed, Running, Live } kind_ = Kind::Live;
    qint64 start_ = 0; // wall-clock ms of the fixed time or of the running clock's start
    qint64 startMs_ = 0;
    int rate_ = 1;
};

// One trade or quote update.
struct Tick {
    uint16_t time = 0; // seconds since 06:00
    int32_t price = 0; // kEmpty for a quote-only record
    int32_t ask = 0;
    int32_t bid = 0;
    int32_t volume = 0; // volume of this trade
    int32_t cumVolume = 0;
    uint8_t flags = 0; // 0x10 trade at the ask, 0x08 trade at the bid
};

struct MinuteBar {
    int32_t open = kEmpty, high = kEmpty, low = kEmpty, close = kEmpty;
    int32_t cumVolume = kEmpty;
    int trades = 0;
};

struct DayBar {
    QDate date;
    int32_t open = 0, high = 0, low = 0, close = 0;
    int64_t volume = 0;
    int64_t turnover = 0; // in the price unit times shares
    int32_t trades = 0;
    double splitRatio = 1.0; // new shares per old share, effective this day
    // Weeks and months: 1 when a split falls after the first day (the record's split flag).
    uint16_t splitFlag = 0;
};

// A split ratio as the day records carry it: new shares per old share times 100000.
inline int32_t splitFactorOf(double ratio)
{
    return int32_t(std::clamp<int64_t>(std::llround(ratio * 100000), 1, 2147483646));
}

// Adds a traded minute to a bar built from minutes: the first sets the open, each one the range and
// the close. `any` says whether a minute was added before.
inline void AddTradedMinute(DayBar& b, const MinuteBar& m, bool& any)
{
    if (!any) {
        b.open = m.open;
        b.high = m.high;
        b.low = m.low;
        any = true;
    }
    b.high = std::max(b.high, m.high);
    b.low = std::min(b.low, m.low);
    b.close = m.close;
}

// Adds a later day to a bar that spans several days: the bar takes its date, range, close and
// volume.
inline void AddLaterDay(DayBar& b, const DayBar& d)
{
    b.date = d.date;
    b.high = std::max(b.high, d.high);
    b.low = std::min(b.low, d.low);
    b.close = d.close;
    b.volume += d.volume;
}

// Highest high and lowest low of a span of days, with their dates (the latest of equal ones).
struct YearRange {
    int32_t high = kEmpty, low = kEmpty;
    QDate highDate, lowDate;
    void add(const QDate& d, int32_t dayHigh, int32_t dayLow)
    {
        if (high == kEmpty || dayHigh >= high) {
            high = dayHigh;
            highDate = d;
        }
        if (low == kEmpty || dayLow <= low) {
            low = dayLow;
            lowDate = d;
        }
    }
};

// The current state of one instrument at the clock.
struct Quote {
    QDate date;
    bool traded = false;   // at least one trade today
    uint16_t time = 65535; // time of the last trade, seconds since 06:00
    int32_t open = kEmpty, high = kEmpty, low = kEmpty, last = kEmpty;
    int64_t volume = 0;
    int64_t turnover = 0;
    int32_t trades = 0;
    // Records of the day's tick stream with quotes (trades and quote updates); -1 when not
    // counted, and the head then reports the trades there.
    int32_t quoteTicks = -1;
    int32_t prevClose = kEmpty;
    int64_t prevVolume = 0;
    double splitRatio = 1.0;
    double vwap = 0;
    int32_t ask[5] = {}, askQty[5] = {}, bid[5] = {}, bidQty[5] = {};
    std::vector<Tick> lastTrades; // newest first, at most 10
    uint8_t stopFlags = 0;        // 1 stop high, 2 stop low
    uint8_t newHighLow = 0;       // 1 new high, 2 new low
    uint8_t session = 15;         // derivatives: 15 day session, 22 evening session
    bool halted = false;          // the clock is in the stock's trading halt
    // Derivatives: the day part so far, and the first session area: the evening that opened the
    // trading day while it runs, the trading day just ended while the evening after it runs.
    DayBar daySession, earlierSession;
    YearRange year;       // the year's day highs and lows up to now, today's included
    YearRange yearBefore; // the same up to the day before today
};

struct MarketOptions {
    uint64_t seed = 1;
    int stocks = 300;
};

class Market {
public:
    explicit Market(const MarketOptions& options);
    ~Market();

    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }

    // What a market of the same options needs, besides its seed, to answer as this one does at
    // one instant: the splits put on it and the clock's instant (the held one while a Hold lives).
    struct Snapshot {
        std::map<std::pair<size_t, int>, double> splits; // (instrument, calendar index) -> ratio
        QDateTime instant;
    };
    Snapshot snapshot() const;
    // Takes a snapshot of a market of the same options: the clock stands still at its instant,
    // and the instruments whose splits differ are drawn afresh. Everything else already drawn is
    // kept, since it follows from the seed alone.
    void restore(const Snapshot& snapshot);
    // Asks the long builds under way on this market (from any thread) to end early: what they
    // return from then on is incomplete. For a market whose builds are given up.
    void abandon() { abandoned_.store(true, std::memory_order_relaxed); }
    bool abandoned() const { return abandoned_.load(std::memory_order_relaxed); }

    const std::vector<Instrument>& instruments() const { return instruments_; }
    const Instrument* find(const QString& code) const;
    const Instrument* findNumber(uint16_t number) const;
    // Alphabetic codes and the code numbers standing for them.
    std::vector<const Instrument*> alphaCodes() const;
    // The 225-index members, in code order.
    std::vector<const Instrument*> members225() const;

    // Weekdays that are neither national holidays nor in the exchange's year-end closure.
    static bool isTradingDay(const QDate& d);
    // The national holidays (substitute and citizens' holidays included) of the market's years.
    static bool isHoliday(const QDate& d);
    static constexpr int kLastYear = 2045; // the calendar's last year
    // The trading day the clock is in (or the last one before it) and the time within it.
    QDate sessionDate() const;
    // Trading days from the start of the history up to and including sessionDate().
    std::vector<QDate> tradingDays() const;
    // The newest trading day whose session has ended: sessionDate() after its close, else the
    // trading day before it. Results made after a close (screenings, signal rankings) carry it.
    QDate lastClosedDay() const;
    static QDate historyStart() { return QDate(2014, 1, 6); }

    // Minute slots of a full day for a market kind, and the clock second of a slot's start.
    static int slotsPerDay(int marketKind);
    static int slotSecond(int marketKind, int slot); // slot 1-based -> seconds since 00:00
    // Whether the instrument's daily trading halt covers a clock second.
    static bool haltedAt(const Instrument& inst, int clockSecond)
    {
        return clockSecond >= inst.haltFrom && clockSecond < inst.haltTo;
    }
    // Slots of the session day that have started at the clock (0..slotsPerDay).
    int filledSlots(const Instrument& inst, const QDate& day) const;

    // The last `count` daily bars up to sessionDate(), oldest first (today partial while the
    // session runs, left out before its first trade).
    std::vector<DayBar> dayBars(const Instrument& inst, int count);
    // Builds the finished days of the last `count` daily bars of many instruments at once, on
    // several threads, for the dayBars() that follow (the screening archives ask for years of them).
    void prepareDayBars(const std::vector<const Instrument*>& list, int count);
    std::vector<DayBar> weekBars(const Instrument& inst, int count);
    std::vector<DayBar> monthBars(const Instrument& inst, int count);
    // A derivative with an evening session: its trading day opens with the evening after the day
    // part of the trading day before (16:30 until the next morning) and ends with its own day part.
    static bool hasEvening(const Instrument& inst) { return inst.isDerivative() && inst.marketKind == 3; }
    static constexpr int kDayPartSlots = 371; // the day part's minutes; the evening follows them
    // Whether the evening after the session day's day part has begun: the session day's trading
    // day is then complete and the next trading day runs.
    bool inEvening(const Instrument& inst) const;
    // The trading day after a day (the exchange's holidays left out).
    static QDate nextTradingDay(const QDate& d);
    // Closing prices of finished days (calendar order) for cheap look-backs; a derivative's is
    // that of its day part.
    int32_t closeOn(const Instrument& inst, const QDate& day);
    // New shares per old share of a split effective on the day (1.0 = none).
    double splitOn(const Instrument& inst, const QDate& day);
    // Puts a split of the ratio on a day of a code (replacing the seeded draw of that day);
    // false for an unknown code or a ratio outside 0.1-100.
    bool setSplit(const QString& code, const QDate& day, double ratio);
    // The highest day high and lowest day low from the first trading day of the year (of the year
    // before in January to March) up to the day before the session day, in the session day's
    // shares: older days are adjusted for each later split as the chart adjusts them.
    YearRange yearBeforeToday(const Instrument& inst);
    // The dates of the weekly margin balances before a session day, newest first: the last
    // trading day of each week before the session day's week.
    static std::vector<QDate> marginDates(const QDate& session, int count);
    // Margin sell and buy balances of a loan stock at a weekly date.
    static std::pair<int32_t, int32_t> marginBalance(const Instrument& inst, const QDate& day);
    // The day's minute bars (slotsPerDay of them; slots past the clock are empty).
    std::vector<MinuteBar> minuteBars(const Instrument& inst, const QDate& day);
    // The trades (and, withQuotes, quote updates) of a day up to the clock, oldest first.
    std::vector<Tick> ticks(const Instrument& inst, const QDate& day, bool withQuotes);
    Quote quote(const Instrument& inst);
    // Previous close of a day (before the day's split) and the day's reference price.
    int32_t tickSize(const Instrument& inst, int32_t price) const;
    static int32_t priceLimit(int32_t prevClose);

private:
    struct Series;
    struct DayStep {
        int32_t open = 0, close = 0, high = 0, low = 0;
        double ratio = 1.0;   // split effective that day
        int8_t limitMove = 0; // +1 / -1: the day closes at its limit
    };
    DayStep dayStep(const Instrument& inst, int calendarIndex, int32_t prevClose) const;
    // A derivative's parts of calendar day i up to the clock: its day part, the evening after it
    // (dated the trading day it opens), and trading day i (the evening before and the day part).
    DayBar dayPartOf(const Instrument& inst, int i);
    DayBar eveningAfter(const Instrument& inst, int i);
    DayBar tradingDayOf(const Instrument& inst, int i);
    // A trading day that has ended, built once and kept.
    const DayBar& finishedTradingDay(const Instrument& inst, int i);
    DayStep dayOf(const Instrument& inst, int calendarIndex);
    DayStep stepOf(const Instrument& inst, const Series& s, int calendarIndex) const;
    // The minutes of calendar day idx with the first `filled` slots drawn: reads only the series
    // and the seed, so instruments can be drawn side by side.
    std::vector<MinuteBar> minutePath(const Instrument& inst, const Series& s, int idx, int filled) const;
    // Whole minutes up to and including the running one; minuteBars() cuts the running one.
    std::vector<MinuteBar> fullMinuteBars(const Instrument& inst, const QDate& day);
    // The running minute of the day (0 = none) and the wire time the clock has reached in it.
    int cutSlot(const Instrument& inst, const QDate& day, uint16_t* cut) const;
    Series& series(const Instrument& inst);
    void buildInstruments(const MarketOptions& options);
    std::vector<Tick> minuteTicks(const Instrument& inst, const QDate& day, int slot, const MinuteBar& bar,
                                  int32_t cumBefore, bool withQuotes) const;

    Clock clock_;
    uint64_t seed_;
    std::vector<Instrument> instruments_;
    std::map<QString, size_t> byCode_;
    std::map<uint16_t, size_t> byNumber_;
    std::map<size_t, std::unique_ptr<Series>> series_;
    std::map<std::pair<size_t, int>, double> splits_; // (instrument, calendar index) -> ratio
    std::atomic<bool> abandoned_{false};
};

// Deterministic hashing used by the generator (exposed for the writers' filler values). Inline:
// the generator calls it several times for every minute of years of history.
// mix(a, b, c, d) is mixStep(mixStep(mixStep(mixStep(a) ^ b) ^ c) ^ d): hashes of one key with
// several small arguments can share their first steps.
inline uint64_t mixStep(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}
inline uint64_t mix(uint64_t a, uint64_t b = 0, uint64_t c = 0, uint64_t d = 0)
{
    return mixStep(mixStep(mixStep(mixStep(a) ^ b) ^ c) ^ d);
}
inline double unitRandom(uint64_t h) { return double(h >> 11) * (1.0 / 9007199254740992.0); } // [0, 1)

} // namespace qv::ts
