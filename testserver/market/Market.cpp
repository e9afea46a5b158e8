#include "testserver/market/Market.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <numeric>
#include <thread>


#include "platform/text/Sjis.h"
#include "testserver/records/Records.h"

namespace qv::ts {

namespace {

// A cheap near-normal variate: the sum of four 16-bit uniforms, scaled to unit variance.
double normal(uint64_t h)
{
    double sum = double(h & 0xFFFF) + double((h >> 16) & 0xFFFF) + double((h >> 32) & 0xFFFF) + double(h >> 48);
    return (sum / 65536.0 - 2.0) * 1.7320508075688772;
}

const std::vector<QDate>& calendar()
{
    static const std::vector<QDate> days = [] {
        std::vector<QDate> v;
        for (QDate d = Market::historyStart(); d.year() <= Market::kLastYear; d = d.addDays(1))
            if (Market::isTradingDay(d))
                v.push_back(d);
        return v;
    }();
    return days;
}

// Index of the last trading day on or before d.
int dayIndex(const QDate& d)
{
    const auto& cal = calendar();
    auto it = std::upper_bound(cal.begin(), cal.end(), d);
    return int(it - cal.begin()) - 1;
}

int32_t roundTo(double v, int32_t tick)
{
    int32_t r = int32_t(std::llround(v / tick)) * tick;
    return std::max(r, tick);
}

uint16_t wireTime(int clockSecond)
{
    int s = clockSecond >= 86400 ? clockSecond - 86400 : clockSecond - 21600;
    return uint16_t(std::clamp(s, 0, 65534));
}

} // namespace

// ---- clock ----

qint64 Clock::wallMs(const QDateTime& t) { return t.date().toJulianDay() * 86400000 + t.time().msecsSinceStartOfDay(); }

QDateTime Clock::wallTime(qint64 ms)
{
    const qint64 day = ms / 86400000;
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms - day * 86400000)), Qt::UTC);
}

void Clock::setFixed(const QDateTime& t)
{
    kind_ = Kind::Fixed;
    start_ = wallMs(t);
}

void Clock::setRunning(const QDateTime& t, int rate)
{
    kind_ = Kind::Running;
    start_ = wallMs(t);
    startMs_ = QDateTime::currentMSecsSinceEpoch();
    rate_ = std::max(rate, 1);
}

void Clock::setLive() { kind_ = Kind::Live; }

QDateTime Clock::now() const
{
    if (held_.isValid())
        return held_;
    switch (kind_) {
    case Kind::Fixed:
        return wallTime(start_);
    case Kind::Running:
        return wallTime(start_ + (QDateTime::currentMSecsSinceEpoch() - startMs_) * rate_);
    case Kind::Live:
        break;
    }
    // Japan is nine hours ahead of UTC all year.
    return wallTime(wallMs(QDateTime::currentDateTimeUtc()) + 9 * 3600 * 1000);
}

// ---- series ----

struct Market::Series {
    // Closing price per calendar index; the rest of a day follows from it (dayStep).
    std::vector<int32_t> close;
    std::vector<int32_t> high, low; // the day's extremes, which its minutes reach
    std::vector<double> ratio;      // the split effective that day
    std::vector<DayBar> complete;   // bars of finished days by calendar index (invalid date = not built)
};

Market::Market(const MarketOptions& options) : seed_(options.seed)
{
    buildInstruments(options);
    clock_.setLive();
}

Market::~Market() = default;

Market::Snapshot Market::snapshot() const { return {splits_, clock_.now()}; }

void Market::restore(const Snapshot& snapshot)
{
    clock_.setFixed(snapshot.instant);
    if (snapshot.splits == splits_)
        return;
    // The instruments with a split only on one side or with another ratio.
    std::vector<std::pair<std::pair<size_t, int>, double>> changed;
    std::set_symmetric_difference(splits_.begin(), splits_.end(), snapshot.splits.begin(), snapshot.splits.end(),
                                  std::back_inserter(changed));
    for (const auto& [key, ratio] : changed)
        series_.erase(key.first);
    splits_ = snapshot.splits;
}

namespace {

QDate nthMonday(int year, int month, int n)
{
    QDate d(year, month, 1);
    return d.addDays((8 - d.dayOfWeek()) % 7 + 7 * (n - 1));
}

// The equinox days by the usual approximation, good from 1980 to 2099.
int vernalEquinox(int y) { return int(20.8431 + 0.242194 * (y - 1980)) - (y - 1980) / 4; }
int autumnalEquinox(int y) { return int(23.2488 + 0.242194 * (y - 1980)) - (y - 1980) / 4; }

// The national holidays of a year by the holiday law: the fixed dates, the Mondays, the
// equinoxes, the year-specific moves of 2019-2021, then the citizens' holidays (a weekday between
// two holidays) and the substitute holidays (a holiday on a Sunday moves to the next free day).
std::vector<QDate> nationalHolidays(int y)
{
    std::vector<QDate> h = {QDate(y, 1, 1),     nthMonday(y, 1, 2),
                            QDate(y, 2, 11),    QDate(y, 3, vernalEquinox(y)),
                            QDate(y, 4, 29),    QDate(y, 5, 3),
                            QDate(y, 5, 4),     QDate(y, 5, 5),
                            nthMonday(y, 9, 3), QDate(y, 9, autumnalEquinox(y)),
                            QDate(y, 11, 3),    QDate(y, 11, 23)};
    if (y <= 2018)
        h.push_back(QDate(y, 12, 23));
    if (y >= 2020)
        h.push_back(QDate(y, 2, 23));
    if (y == 2019) {
        h.push_back(QDate(2019, 5, 1));
        h.push_back(QDate(2019, 10, 22));
    }
    // Marine day, mountain day and sports day, moved for the games of 2020 and 2021.
    if (y == 2020) {
        h.insert(h.end(), {QDate(2020, 7, 23), QDate(2020, 7, 24), QDate(2020, 8, 10)});
    } else if (y == 2021) {
        h.insert(h.end(), {QDate(2021, 7, 22), QDate(2021, 7, 23), QDate(2021, 8, 8)});
    } else {
        h.push_back(nthMonday(y, 7, 3));
        h.push_back(nthMonday(y, 10, 2));
        if (y >= 2016)
            h.push_back(QDate(y, 8, 11));
    }
    std::sort(h.begin(), h.end());
    auto holiday = [&h](const QDate& d) { return std::binary_search(h.begin(), h.end(), d); };
    std::vector<QDate> extra;
    for (QDate d(y, 1, 2); d.year() == y && d.month() < 12; d = d.addDays(1))
        if (!holiday(d) && d.dayOfWeek() != 7 && holiday(d.addDays(-1)) && holiday(d.addDays(1)))
            extra.push_back(d);
    h.insert(h.end(), extra.begin(), extra.end());
    std::sort(h.begin(), h.end());
    extra.clear();
    for (const QDate& d : h) {
        if (d.dayOfWeek() != 7)
            continue;
        QDate s = d.addDays(1);
        while (holiday(s))
            s = s.addDays(1);
        extra.push_back(s);
    }
    h.insert(h.end(), extra.begin(), extra.end());
    std::sort(h.begin(), h.end());
    return h;
}

} // namespace

bool Market::isHoliday(const QDate& d)
{
    static const std::vector<QDate> table = [] {
        std::vector<QDate> v;
        for (int y = historyStart().year() - 1; y <= kLastYear + 1; ++y) {
            auto h = nationalHolidays(y);
            v.insert(v.end(), h.begin(), h.end());
        }
        return v;
    }();
    if (d.year() < historyStart().year() - 1 || d.year() > kLastYear + 1)
        return false;
    return std::binary_search(table.begin(), table.end(), d);
}

bool Market::isTradingDay(const QDate& d)
{
    if (d.dayOfWeek() >= 6)
        return false;
    // The exchange's year-end closure.
    if ((d.month() == 1 && d.day() <= 3) || (d.month() == 12 && d.day() == 31))
        return false;
    return !isHoliday(d);
}

QDate Market::sessionDate() const
{
    QDateTime now = clock_.now();
    QDate d = now.date();
    if (!isTradingDay(d) || now.time() < QTime(8, 0))
        d = d.addDays(-1);
    while (!isTradingDay(d))
        d = d.addDays(-1);
    if (d < historyStart())
        d = historyStart();
    return d;
}

std::vector<QDate> Market::tradingDays() const
{
    const auto& cal = calendar();
    int last = dayIndex(sessionDate());
    return std::vector<QDate>(cal.begin(), cal.begin() + last + 1);
}

QDate Market::lastClosedDay() const
{
    const QDate today = sessionDate();
    const int last = dayIndex(today);
    const bool closed = last < 1 || instruments().empty() ||
                        filledSlots(instruments().front(), today) >= slotsPerDay(instruments().front().marketKind);
    return closed ? today : calendar()[size_t(last - 1)];
}

int Market::slotsPerDay(int marketKind)
{
    static const int table[14] = {272, 282, 371, 787, 302, 312, 1440, 997, 1162, 1147, 517, 386, 1192, 332};
    return (marketKind >= 0 && marketKind <= 13) ? table[marketKind] : table[0];
}

int Market::slotSecond(int kind, int slot)
{
    const int nine = 9 * 3600, halfPastTwelve = 12 * 3600 + 1800;
    switch (kind) {
    case 0:
        return slot <= 121 ? nine + (slot - 1) * 60 : halfPastTwelve + (slot - 122) * 60;
    case 1:
    case 4:
    case 5:
    case 13:
        return slot <= 151 ? nine + (slot - 1) * 60 : halfPastTwelve + (slot - 152) * 60;
    case 3:
        return slot <= 371 ? nine + (slot - 1) * 60 : 16 * 3600 + 1800 + (slot - 372) * 60;
    default:
        return nine + (slot - 1) * 60;
    }
}

int Market::filledSlots(const Instrument& inst, const QDate& day) const
{
    int s = slotsPerDay(inst.marketKind);
    QDateTime now = clock_.now();
    if (day != now.date())
        return day < now.date() ? s : 0;
    int sec = now.time().msecsSinceStartOfDay() / 1000;
    int n = 0;
    while (n < s && slotSecond(inst.marketKind, n + 1) <= sec)
        ++n;
    return n;
}

int32_t Market::tickSize(const Instrument& inst, int32_t price) const
{
    if (inst.isIndex())
        return 1;
    if (inst.isDerivative())
        return 10;
    if (price < 3000)
        return 1;
    if (price < 30000)
        return 5;
    return 10;
}

int32_t Market::priceLimit(int32_t p)
{
    static const struct {
        int32_t below, limit;
    } table[] = {{100, 30},     {200, 50},     {500, 80},     {700, 100},     {1000, 150},    {1500, 300},
                 {2000, 400},   {3000, 500},   {5000, 700},   {7000, 1000},   {10000, 1500},  {15000, 3000},
                 {20000, 4000}, {30000, 5000}, {50000, 7000}, {70000, 10000}, {100000, 15000}};
    for (const auto& r : table)
        if (p < r.below)
            return r.limit;
    return p / 5;
}

Market::DayStep Market::dayStep(const Instrument& inst, int i, int32_t prevClose) const
{
    // Two light hashes per day: the day's return, and the split, limit and opening draws.
    auto light = [](uint64_t x) {
        x = (x ^ (x >> 33)) * 0xFF51AFD7ED558CCDull;
        x = (x ^ (x >> 33)) * 0xC4CEB9FE1A85EC53ull;
        return x ^ (x >> 33);
    };
    DayStep d;
    const uint64_t h1 = light(inst.seed ^ (uint64_t(calendar()[size_t(i)].toJulianDay()) * 0x9E3779B97F4A7C15ull));
    const uint64_t h2 = light(h1 + 0x632BE59BD9B4E019ull);
    const double uSplit = double(h2 & 0xFFFF) / 65536.0, uSplitKind = double((h2 >> 16) & 0xFF) / 256.0;
    const double uLimit = double((h2 >> 24) & 0xFFFF) / 65536.0;
    const double zOpen = (double((h2 >> 40) & 0xFFF) + double((h2 >> 52) & 0xFFF)) / 4096.0 - 1.0; // [-1, 1)
    if (inst.isStock() && uSplit < 1.0 / 1500)
        d.ratio = uSplitKind < 0.6 ? 2.0 : uSplitKind < 0.85 ? 3.0 : 5.0;
    if (const auto it = splits_.find({size_t(&inst - instruments_.data()), i}); it != splits_.end())
        d.ratio = it->second;
    const double base = prevClose / d.ratio;
    const int32_t baseP = roundTo(base, tickSize(inst, int32_t(base)));
    // A weak pull towards the starting price keeps decades of history in a sane range.
    double ret = inst.sigma * normal(h1) - 0.01 * (std::log(base) - std::log(double(inst.startPrice)));
    const int32_t lim = inst.isStock() ? priceLimit(baseP) : kEmpty;
    double c = base * std::exp(ret);
    if (inst.isStock() && uLimit < 0.003) {
        d.limitMove = uLimit < 0.0015 ? 1 : -1;
        c = baseP + d.limitMove * lim;
    }
    double o = base * (1.0 + inst.sigma / 2 * zOpen);
    if (inst.isStock()) {
        c = std::clamp<double>(c, std::max(baseP - lim, 1), baseP + lim);
        o = std::clamp<double>(o, std::max(baseP - lim, 1), baseP + lim);
    }
    d.close = roundTo(c, tickSize(inst, int32_t(c)));
    d.open = roundTo(o, tickSize(inst, int32_t(o)));
    // The day's range reaches beyond its open and close; the minute path is then drawn to touch
    // both ends, so a day's extremes are known without its minutes (year highs and lows).
    const uint64_t h3 = light(h2 + 0x2545F4914F6CDD1Dull);
    const int32_t top = std::max(d.open, d.close), bottom = std::min(d.open, d.close);
    const double spread = inst.sigma * base;
    const double up = top + spread * (0.1 + 0.7 * double(h3 & 0xFFFF) / 65536.0);
    const double down = bottom - spread * (0.1 + 0.7 * double((h3 >> 16) & 0xFFFF) / 65536.0);
    d.high = std::max(top, roundTo(up, tickSize(inst, int32_t(up))));
    d.low = std::min(bottom, roundTo(down, tickSize(inst, int32_t(down))));
    if (inst.isStock()) {
        d.high = std::clamp(d.high, top, std::max(baseP + lim, top));
        d.low = std::clamp(d.low, std::min(std::max(baseP - lim, 1), bottom), bottom);
    }
    if (d.limitMove > 0)
        d.high = top;
    if (d.limitMove < 0)
        d.low = bottom;
    return d;
}

Market::DayStep Market::dayOf(const Instrument& inst, int i) { return stepOf(inst, series(inst), i); }

Market::Series& Market::series(const Instrument& inst)
{
    size_t idx = size_t(&inst - instruments_.data());
    auto& slot = series_[idx];
    if (!slot)
        slot = std::make_unique<Series>();
    Series& s = *slot;
    int need = dayIndex(sessionDate()) + 1;
    int have = int(s.close.size());
    if (have >= need)
        return s;
    s.close.resize(need);
    s.high.resize(need);
    s.low.resize(need);
    s.ratio.resize(need, 1.0);
    for (int i = have; i < need; ++i) {
        if (i == 0) {
            s.close[0] = s.high[0] = s.low[0] = roundTo(inst.startPrice, tickSize(inst, inst.startPrice));
            continue;
        }
        const DayStep d = dayStep(inst, i, s.close[size_t(i - 1)]);
        s.close[size_t(i)] = d.close;
        s.high[size_t(i)] = d.high;
        s.low[size_t(i)] = d.low;
        s.ratio[size_t(i)] = d.ratio;
    }
    return s;
}

std::vector<MinuteBar> Market::fullMinuteBars(const Instrument& inst, const QDate& day)
{
    const int idx = dayIndex(day);
    if (idx < 0 || calendar()[idx] != day || day > sessionDate())
        return std::vector<MinuteBar>(size_t(slotsPerDay(inst.marketKind)));
    return minutePath(inst, series(inst), idx, filledSlots(inst, day));
}

Market::DayStep Market::stepOf(const Instrument& inst, const Series& s, int i) const
{
    if (i <= 0) {
        DayStep d;
        d.open = d.close = d.high = d.low = s.close[0];
        return d;
    }
    return dayStep(inst, i, s.close[size_t(i - 1)]);
}

std::vector<MinuteBar> Market::minutePath(const Instrument& inst, const Series& s, int idx, int filled) const
{
    const int S = slotsPerDay(inst.marketKind);
    std::vector<MinuteBar> bars(S);
    const QDate day = calendar()[size_t(idx)];
    const DayStep step = stepOf(inst, s, idx);
    const int32_t O = step.open, C = step.close, H = step.high, L = step.low;
    const int32_t prev = idx > 0 ? s.close[size_t(idx - 1)] : O;
    const double base = prev / step.ratio;
    const uint64_t h0 = mix(inst.seed, uint64_t(day.toJulianDay()), 77);
    const double stepSigma = inst.sigma * base / std::sqrt(double(S));
    // The minute draws mix(h0, j) and hm = mix(h0, j, 5) share their first two steps, and the
    // trade draws mix(hm, 6) and mix(hm, 7) their first: years of minutes are drawn for the
    // archives, so each step is taken once.
    const uint64_t h0Step = mixStep(h0);
    std::vector<double> w(S + 1, 0.0);
    std::vector<uint64_t> minuteHash(S + 1, 0); // mix(h0, j, 5)
    for (int j = 1; j <= S; ++j) {
        const uint64_t t = mixStep(h0Step ^ uint64_t(j));
        w[j] = w[j - 1] + stepSigma * normal(mixStep(mixStep(t)));
        minuteHash[j] = mixStep(mixStep(t ^ 5));
    }
    // Trades per minute: none while the stock is halted; the first and last minute always trade.
    std::vector<int> trades(S + 1, 0);
    for (int j = 1; j <= S; ++j) {
        int k = int(inst.liquidity * (0.4 + 1.2 * unitRandom(minuteHash[j])));
        if (inst.isIndex())
            k = 6;
        if (j == 1 || j == S)
            k = std::max(k, 1);
        trades[j] = haltedAt(inst, slotSecond(inst.marketKind, j)) ? 0 : k;
    }
    // A bridge from the open to the close, its rises and falls stretched so that the highest
    // point of a traded minute is the day's high and the lowest its low.
    auto bridge = [&](int j) { return w[j] - double(j) / S * w[S]; };
    auto line = [&](int j) { return O + (C - O) * (double(j) / S); };
    double up = 0, down = 0;
    int jHigh = 0, jLow = 0;
    for (int j = 2; j < S; ++j) {
        if (trades[j] == 0)
            continue;
        const double b = bridge(j);
        if (b > 0 && (jHigh == 0 || (H - line(j)) / b < up)) {
            up = (H - line(j)) / b;
            jHigh = j;
        }
        if (b < 0 && (jLow == 0 || (line(j) - L) / -b < down)) {
            down = (line(j) - L) / -b;
            jLow = j;
        }
    }
    // A bridge that never rises (or falls) in a traded minute reaches the extreme in one minute.
    auto spike = [&](bool high) {
        for (int d = 0; d < S; ++d)
            for (int j : {S / 2 + d, S / 2 - d})
                if (j > 1 && j < S && trades[j] > 0 && j != (high ? jLow : jHigh))
                    return j;
        return 0;
    };
    const bool spikeHigh = jHigh == 0 && H > std::max(O, C), spikeLow = jLow == 0 && L < std::min(O, C);
    if (spikeHigh)
        jHigh = spike(true);
    if (spikeLow)
        jLow = spike(false);
    int32_t prevClose = O;
    int32_t cum = 0;
    for (int j = 1; j <= S; ++j) {
        const double b = bridge(j);
        const double p = line(j) + (b > 0 ? (spikeHigh ? 0 : up) * b : (spikeLow ? 0 : down) * b);
        int32_t pc = j == S ? C : std::clamp(roundTo(p, tickSize(inst, int32_t(p))), L, H);
        if (j == jHigh)
            pc = H;
        if (j == jLow)
            pc = L;
        const uint64_t hm = minuteHash[j];
        const int k = trades[j];
        MinuteBar& m = bars[j - 1];
        if (k > 0) {
            const uint64_t hmStep = mixStep(hm);
            int32_t mo = j == 1 ? O : prevClose;
            if (k == 1)
                mo = pc;
            if (j == 1 && k == 1)
                pc = mo = O;
            int32_t tick = tickSize(inst, pc);
            int32_t h = std::max(mo, pc), l = std::min(mo, pc);
            const uint64_t he = mixStep(mixStep(mixStep(hmStep ^ 6)));
            if (k >= 3) {
                bool both = k >= 4;
                bool rise = unitRandom(he) < 0.5;
                if (both || rise)
                    h = std::min<int64_t>(int64_t(h) + tick * int(he % 3), H);
                if (both || !rise)
                    l = std::max<int64_t>(int64_t(l) - tick * int((he >> 8) % 3), L);
            }
            m.open = mo;
            m.high = h;
            m.low = l;
            m.close = pc;
            m.trades = k;
            int32_t vol = 0;
            if (inst.lot > 0)
                vol = inst.lot * (k + int(mixStep(mixStep(mixStep(hmStep ^ 7))) % uint64_t(3 * k + 1)));
            cum += vol;
            m.cumVolume = cum;
        }
        prevClose = pc;
        if (j > filled)
            m = MinuteBar{};
    }
    return bars;
}

std::vector<Tick> Market::minuteTicks(const Instrument& inst, const QDate& day, int slot, const MinuteBar& bar,
                                      int32_t cumBefore, bool withQuotes) const
{
    std::vector<Tick> out;
    const int k = bar.trades;
    if (k <= 0)
        return out;
    const uint64_t h = mix(inst.seed, uint64_t(day.toJulianDay()), uint64_t(slot), 91);
    const int32_t minuteVol = bar.cumVolume - cumBefore;
    const int32_t lot = std::max(inst.lot, 1);
    const int32_t units = inst.lot > 0 ? minuteVol / lot : 0;
    const int start = slotSecond(inst.marketKind, slot);
    int hiPos = -1, loPos = -1;
    if (k >= 3) {
        hiPos = 1 + int(h % uint64_t(k - 2));
        loPos = k >= 4 ? 1 + int((h >> 16) % uint64_t(k - 2)) : hiPos;
        if (k >= 4 && loPos == hiPos)
            loPos = hiPos == 1 ? 2 : hiPos - 1;
    }
    int32_t cum = cumBefore;
    for (int m = 0; m < k; ++m) {
        uint64_t hm = mix(h, uint64_t(m));
        int32_t p;
        if (m == 0)
            p = bar.open;
        else if (m == k - 1)
            p = bar.close;
        else if (m == hiPos && (k >= 4 || bar.high != std::max(bar.open, bar.close)))
            p = bar.high;
        else if (m == loPos)
            p = bar.low;
        else if (m == hiPos)
            p = bar.high;
        else {
            int32_t tick = tickSize(inst, bar.low);
            int32_t steps = (bar.high - bar.low) / tick;
            p = bar.low + tick * int32_t(hm % uint64_t(steps + 1));
        }
        Tick t;
        t.time = wireTime(start + m * 60 / k);
        t.price = p;
        int32_t tick = tickSize(inst, p);
        bool atAsk = (hm >> 20) & 1;
        t.ask = atAsk ? p : p + tick;
        t.bid = atAsk ? p - tick : p;
        t.flags = atAsk ? 0x10 : 0x08;
        if (inst.lot > 0) {
            int32_t q = std::max(units / k, 1);
            t.volume = m == k - 1 ? (bar.cumVolume - cum) : q * lot;
        }
        cum += t.volume;
        t.cumVolume = cum;
        out.push_back(t);
        if (withQuotes && (hm >> 24) % 4 == 0 && m != k - 1) {
            Tick qt = t;
            qt.price = kEmpty;
            qt.volume = 0;
            qt.flags = 0;
            qt.ask = t.ask + tick;
            qt.bid = t.bid;
            out.push_back(qt);
        }
    }
    return out;
}

int Market::cutSlot(const Instrument& inst, const QDate& day, uint16_t* cut) const
{
    QDateTime now = clock_.now();
    if (day != now.date())
        return 0;
    int filled = filledSlots(inst, day);
    int sec = now.time().msecsSinceStartOfDay() / 1000;
    if (filled == 0 || sec >= slotSecond(inst.marketKind, filled) + 60)
        return 0;
    *cut = wireTime(sec);
    return filled;
}

namespace {

std::vector<Tick> visibleTicks(std::vector<Tick> t, uint16_t cut)
{
    t.erase(std::remove_if(t.begin(), t.end(), [cut](const Tick& x) { return x.time > cut; }), t.end());
    return t;
}

int32_t cumBeforeSlot(const std::vector<MinuteBar>& bars, int slot)
{
    for (int p = slot - 1; p >= 1; --p)
        if (bars[size_t(p - 1)].trades > 0)
            return bars[size_t(p - 1)].cumVolume;
    return 0;
}

} // namespace

std::vector<MinuteBar> Market::minuteBars(const Instrument& inst, const QDate& day)
{
    auto bars = fullMinuteBars(inst, day);
    uint16_t cut = 0;
    int slot = cutSlot(inst, day, &cut);
    if (slot == 0 || bars[size_t(slot - 1)].trades <= 0)
        return bars;
    // The running minute shows only the trades made so far.
    const int32_t before = cumBeforeSlot(bars, slot);
    auto t = visibleTicks(minuteTicks(inst, day, slot, bars[size_t(slot - 1)], before, false), cut);
    MinuteBar b;
    for (const Tick& x : t) {
        if (b.trades == 0)
            b.open = b.high = b.low = x.price;
        b.high = std::max(b.high, x.price);
        b.low = std::min(b.low, x.price);
        b.close = x.price;
        b.cumVolume = x.cumVolume;
        ++b.trades;
    }
    bars[size_t(slot - 1)] = b;
    return bars;
}

std::vector<Tick> Market::ticks(const Instrument& inst, const QDate& day, bool withQuotes)
{
    std::vector<Tick> out;
    auto bars = fullMinuteBars(inst, day);
    uint16_t cut = 0;
    const int slot = cutSlot(inst, day, &cut);
    // A derivative's list holds the running session: the day part, or the evening after it with
    // the volume counted from the evening's start.
    size_t from = 0, to = bars.size();
    int32_t base = 0;
    if (hasEvening(inst)) {
        if (day == sessionDate() && inEvening(inst)) {
            from = kDayPartSlots;
            base = cumBeforeSlot(bars, kDayPartSlots + 1);
        } else {
            to = kDayPartSlots;
        }
    }
    int32_t cum = from > 0 ? base : 0;
    for (size_t j = from; j < to; ++j) {
        if (bars[j].trades <= 0)
            continue;
        auto t = minuteTicks(inst, day, int(j) + 1, bars[j], cum, withQuotes);
        if (int(j) + 1 == slot)
            t = visibleTicks(std::move(t), cut);
        for (Tick& x : t)
            x.cumVolume -= base;
        out.insert(out.end(), t.begin(), t.end());
        cum = bars[j].cumVolume;
    }
    return out;
}

namespace {

// The bar of a day's minutes (or of a part of them: cumBefore is the day's volume before the part).
DayBar aggregate(const QDate& d, const std::vector<MinuteBar>& bars, double split, int32_t cumBefore = 0)
{
    DayBar b;
    b.date = d;
    b.splitRatio = split;
    bool any = false;
    int32_t cumPrev = cumBefore;
    for (const auto& m : bars) {
        if (m.trades <= 0)
            continue;
        AddTradedMinute(b, m, any);
        b.volume = m.cumVolume - cumBefore;
        b.turnover += int64_t(m.cumVolume - cumPrev) * m.close;
        b.trades += m.trades;
        cumPrev = m.cumVolume;
    }
    return b;
}

} // namespace

bool Market::inEvening(const Instrument& inst) const
{
    return hasEvening(inst) && filledSlots(inst, sessionDate()) > kDayPartSlots;
}

QDate Market::nextTradingDay(const QDate& d)
{
    QDate n = d.addDays(1);
    while (!isTradingDay(n))
        n = n.addDays(1);
    return n;
}

DayBar Market::dayPartOf(const Instrument& inst, int i)
{
    const QDate day = calendar()[size_t(i)];
    const auto all = minuteBars(inst, day);
    return aggregate(day, std::vector<MinuteBar>(all.begin(), all.begin() + kDayPartSlots), dayOf(inst, i).ratio);
}

DayBar Market::eveningAfter(const Instrument& inst, int i)
{
    if (i < 0)
        return DayBar{};
    const QDate day = calendar()[size_t(i)];
    const auto all = minuteBars(inst, day);
    return aggregate(nextTradingDay(day), std::vector<MinuteBar>(all.begin() + kDayPartSlots, all.end()), 1.0,
                     cumBeforeSlot(all, kDayPartSlots + 1));
}

DayBar Market::tradingDayOf(const Instrument& inst, int i)
{
    const DayBar evening = eveningAfter(inst, i - 1), dayPart = dayPartOf(inst, i);
    if (evening.trades <= 0)
        return dayPart;
    DayBar b = evening;
    b.date = dayPart.date;
    b.splitRatio = dayPart.splitRatio;
    if (dayPart.trades > 0) {
        AddLaterDay(b, dayPart);
        b.turnover += dayPart.turnover;
        b.trades += dayPart.trades;
    }
    return b;
}

const DayBar& Market::finishedTradingDay(const Instrument& inst, int i)
{
    Series& s = series(inst);
    if (s.complete.size() < size_t(i + 1))
        s.complete.resize(size_t(i + 1));
    if (!s.complete[size_t(i)].date.isValid())
        s.complete[size_t(i)] = tradingDayOf(inst, i);
    return s.complete[size_t(i)];
}

std::vector<DayBar> Market::dayBars(const Instrument& inst, int count)
{
    Series& s = series(inst);
    const auto& cal = calendar();
    QDate today = sessionDate();
    int last = dayIndex(today);
    if (s.complete.size() < size_t(last + 1))
        s.complete.resize(size_t(last + 1));
    if (hasEvening(inst)) {
        // Trading days up to the running one. While an evening runs, the trading day it ended and
        // the one it opened are the head's session areas, which the chart turns into its last two
        // records: the records stop at the trading day before them.
        const int newest = inEvening(inst) ? last - 1 : last;
        std::vector<DayBar> out;
        for (int i = std::max(0, newest + 1 - std::max(count, 0)); i <= newest; ++i) {
            if (i == last) {
                const DayBar b = tradingDayOf(inst, i);
                if (b.trades > 0)
                    out.push_back(b);
                continue;
            }
            out.push_back(finishedTradingDay(inst, i));
        }
        return out;
    }
    bool todayComplete = filledSlots(inst, today) >= slotsPerDay(inst.marketKind);
    int first = std::max(0, last + 1 - std::max(count, 0));
    std::vector<DayBar> out;
    out.reserve(size_t(last + 1 - first));
    for (int i = first; i <= last; ++i) {
        if (i == last && !todayComplete) {
            DayBar b = aggregate(today, minuteBars(inst, today), dayOf(inst, last).ratio);
            if (b.trades > 0)
                out.push_back(b);
            continue;
        }
        if (!s.complete[size_t(i)].date.isValid())
            s.complete[size_t(i)] = aggregate(cal[i], minuteBars(inst, cal[i]), dayOf(inst, i).ratio);
        out.push_back(s.complete[size_t(i)]);
    }
    return out;
}

void Market::prepareDayBars(const std::vector<const Instrument*>& list, int count)
{
    // The clock stands still while the days are drawn, so every worker builds the same days.
    const Clock::Hold hold(clock_);
    const QDate today = sessionDate();
    const int last = dayIndex(today);
    const int first = std::max(0, last + 1 - std::max(count, 0));
    struct Job {
        const Instrument* inst;
        Series* series;
        int to; // the newest finished day
    };
    std::vector<Job> jobs;
    for (const Instrument* inst : list) {
        if (hasEvening(*inst))
            continue;
        Series& s = series(*inst);
        if (s.complete.size() < size_t(last + 1))
            s.complete.resize(size_t(last + 1));
        const bool todayComplete = filledSlots(*inst, today) >= slotsPerDay(inst->marketKind);
        jobs.push_back({inst, &s, todayComplete ? last : last - 1});
    }
    // Each worker takes whole instruments: their series are their own, and the rest of the market
    // is only read.
    std::atomic<size_t> next{0};
    auto work = [&] {
        const auto& cal = calendar();
        for (size_t k; !abandoned() && (k = next.fetch_add(1)) < jobs.size();) {
            const Job& job = jobs[k];
            const int S = slotsPerDay(job.inst->marketKind);
            for (int i = first; i <= job.to; ++i) {
                DayBar& b = job.series->complete[size_t(i)];
                if (!b.date.isValid())
                    b = aggregate(cal[size_t(i)], minutePath(*job.inst, *job.series, i, S),
                                  stepOf(*job.inst, *job.series, i).ratio);
            }
        }
    };
    const size_t workers = std::min<size_t>(jobs.size(), std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers; ++w)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
}

YearRange Market::yearBeforeToday(const Instrument& inst)
{
    const QDate today = sessionDate();
    const int last = dayIndex(today);
    const QDate start(today.month() <= 3 ? today.year() - 1 : today.year(), 1, 1);
    const int first = std::max(dayIndex(start.addDays(-1)) + 1, 0);
    Series& s = series(inst);
    const auto& cal = calendar();
    if (hasEvening(inst)) {
        // The trading days before the running one, as the day records have them (a derivative
        // does not split); while an evening runs, the session day's trading day has ended.
        const int newest = inEvening(inst) ? last : last - 1;
        YearRange r;
        for (int i = first; i <= newest; ++i) {
            const DayBar& b = finishedTradingDay(inst, i);
            if (b.trades > 0)
                r.add(b.date, b.high, b.low);
        }
        return r;
    }
    // Factors of the splits newer than the day being walked, newest first, as the chart applies
    // them: the price times 100000 / factor, toward zero, one split after the other.
    std::vector<double> ratios;
    auto adjusted = [&ratios](int32_t p) {
        for (double r : ratios)
            p = int32_t(std::trunc(double(p) * r));
        return p;
    };
    auto noteSplit = [&](int i) {
        const int32_t factor = splitFactorOf(s.ratio[size_t(i)]);
        if (factor != 100000)
            ratios.push_back(100000.0 / factor);
    };
    std::vector<std::pair<int32_t, int32_t>> days(size_t(std::max(last - first, 0)));
    noteSplit(last);
    for (int i = last - 1; i >= first; --i) {
        days[size_t(i - first)] = {adjusted(s.high[size_t(i)]), adjusted(s.low[size_t(i)])};
        noteSplit(i);
    }
    YearRange r;
    for (int i = first; i < last; ++i)
        r.add(cal[size_t(i)], days[size_t(i - first)].first, days[size_t(i - first)].second);
    return r;
}

std::vector<QDate> Market::marginDates(const QDate& session, int count)
{
    std::vector<QDate> out;
    const QDate friday = session.addDays(-(session.dayOfWeek() + 2));
    for (int k = 0; int(out.size()) < count && k < 2 * count + 10; ++k) {
        QDate d = friday.addDays(-7 * k);
        const QDate monday = d.addDays(-4);
        while (d >= monday && !isTradingDay(d))
            d = d.addDays(-1);
        if (d >= monday) // a week without a trading day has no balance
            out.push_back(d);
    }
    return out;
}

std::pair<int32_t, int32_t> Market::marginBalance(const Instrument& inst, const QDate& day)
{
    const uint64_t h = mix(inst.seed, uint64_t(day.toJulianDay()), 71);
    return {int32_t(inst.lot * (h % 40000)), int32_t(inst.lot * ((h >> 24) % 90000))};
}

double Market::splitOn(const Instrument& inst, const QDate& day)
{
    Series& s = series(inst);
    int i = dayIndex(day);
    return i < 0 || i >= int(s.close.size()) ? 1.0 : dayOf(inst, i).ratio;
}

bool Market::setSplit(const QString& code, const QDate& day, double ratio)
{
    const Instrument* inst = find(code);
    const int i = dayIndex(day);
    if (!inst || i <= 0 || !(ratio >= 0.1 && ratio <= 100))
        return false;
    const size_t idx = size_t(inst - instruments_.data());
    splits_[{idx, i}] = ratio;
    // Every price from that day on follows the new ratio: the cached path is drawn again.
    series_.erase(idx);
    return true;
}

int32_t Market::closeOn(const Instrument& inst, const QDate& day)
{
    Series& s = series(inst);
    int i = dayIndex(day);
    if (i < 0 || i >= int(s.close.size()))
        return kEmpty;
    // A derivative's trading day closes with its day part.
    if (hasEvening(inst))
        if (const DayBar d = dayPartOf(inst, i); d.trades > 0)
            return d.close;
    return s.close[size_t(i)];
}

namespace {

// The chart's split adjustment of a price: times 100000 / factor, toward zero.
int32_t adjustedBy(int32_t price, int32_t factor) { return int32_t(std::trunc(double(price) * (100000.0 / factor))); }

// The bar of a week or month from its days, oldest first. A split after the first day leaves the
// days in two kinds of shares: the bar is then flagged, and the chart's split adjustment multiplies
// its open and one extreme by the period's ratio (the high for a split into more shares, the low
// for one into half or fewer), then widens the extremes to the open and close. The open is the
// first day's and the close the last day's, both as they traded. Each extreme is the one that
// traded when the adjustment turns it into the extreme of the adjusted days; otherwise it is that
// extreme given in the shares the adjustment expects, so that the adjusted bar is always that of
// its adjusted days, and the unadjusted one shows traded prices wherever the adjustment allows.
DayBar periodBar(const std::vector<DayBar>& days)
{
    DayBar b = days.front();
    bool splitInside = false;
    for (size_t k = 1; k < days.size(); ++k) {
        const DayBar& d = days[k];
        AddLaterDay(b, d);
        b.turnover += d.turnover;
        b.trades += d.trades;
        b.splitRatio *= d.splitRatio;
        splitInside = splitInside || d.splitRatio != 1.0;
    }
    if (!splitInside)
        return b;
    b.splitFlag = 1;
    const double inside = b.splitRatio / days.front().splitRatio; // last day's shares per first day's
    const bool lowScaled = 1.0 / inside >= 2;
    int64_t first = 0;   // the scaled extreme, in the first day's shares
    int64_t last = 0;    // the other one, in the last day's
    double before = 1.0; // first day's shares per this day's
    for (size_t k = 0; k < days.size(); ++k) {
        const DayBar& d = days[k];
        if (k > 0)
            before *= d.splitRatio;
        const double after = inside / before; // this day's shares per the last day's
        const int64_t inFirst = int64_t(std::ceil((lowScaled ? d.low : d.high) * before - 1e-9));
        // Truncated as the adjustment truncates the earlier days' prices.
        const int64_t inLast = int64_t((lowScaled ? d.high : d.low) * (1.0 / after));
        first = k == 0 ? inFirst : lowScaled ? std::min(first, inFirst) : std::max(first, inFirst);
        last = k == 0 ? inLast : lowScaled ? std::max(last, inLast) : std::min(last, inLast);
    }
    // The adjusted days' extremes, each day adjusted for the splits after it, newest first.
    int32_t adjHigh = 0, adjLow = 0, tradedHigh = 0, tradedLow = 0;
    for (size_t k = 0; k < days.size(); ++k) {
        int32_t h = days[k].high, l = days[k].low;
        for (size_t n = days.size(); n-- > k + 1;) {
            if (days[n].splitRatio == 1.0)
                continue;
            h = adjustedBy(h, splitFactorOf(days[n].splitRatio));
            l = adjustedBy(l, splitFactorOf(days[n].splitRatio));
        }
        adjHigh = k == 0 ? h : std::max(adjHigh, h);
        adjLow = k == 0 ? l : std::min(adjLow, l);
        tradedHigh = k == 0 ? days[k].high : std::max(tradedHigh, days[k].high);
        tradedLow = k == 0 ? days[k].low : std::min(tradedLow, days[k].low);
    }
    // What the chart's adjustment makes of a high and a low given for this bar.
    const int32_t factor = splitFactorOf(b.splitRatio);
    const int32_t open = adjustedBy(b.open, factor);
    auto adjustedHigh = [&](int32_t h) { return std::max({lowScaled ? h : adjustedBy(h, factor), open, b.close}); };
    auto adjustedLow = [&](int32_t l) { return std::min({lowScaled ? adjustedBy(l, factor) : l, open, b.close}); };
    const int32_t scaled = int32_t(std::min<int64_t>(first, kEmpty - 1));
    const int32_t unscaled = int32_t(std::min<int64_t>(last, kEmpty - 1));
    b.high = lowScaled ? unscaled : scaled;
    b.low = lowScaled ? scaled : unscaled;
    if (adjustedHigh(tradedHigh) == adjHigh)
        b.high = tradedHigh;
    if (adjustedLow(tradedLow) == adjLow)
        b.low = tradedLow;
    return b;
}

std::vector<DayBar> groupBars(const std::vector<DayBar>& days, int (*key)(const QDate&))
{
    std::vector<DayBar> out;
    std::vector<DayBar> period;
    for (size_t k = 0; k < days.size(); ++k) {
        period.push_back(days[k]);
        if (k + 1 == days.size() || key(days[k + 1].date) != key(days[k].date)) {
            out.push_back(periodBar(period));
            period.clear();
        }
    }
    return out;
}

int weekKey(const QDate& d)
{
    int y = 0;
    int w = d.weekNumber(&y);
    return y * 100 + w;
}

int monthKey(const QDate& d) { return d.year() * 100 + d.month(); }

} // namespace

std::vector<DayBar> Market::weekBars(const Instrument& inst, int count)
{
    auto w = groupBars(dayBars(inst, count * 5 + 5), weekKey);
    if (int(w.size()) > count)
        w.erase(w.begin(), w.end() - count);
    return w;
}

std::vector<DayBar> Market::monthBars(const Instrument& inst, int count)
{
    auto m = groupBars(dayBars(inst, count * 23 + 23), monthKey);
    if (int(m.size()) > count)
        m.erase(m.begin(), m.end() - count);
    return m;
}

Quote Market::quote(const Instrument& inst)
{
    Quote q;
    QDate today = sessionDate();
    q.date = today;
    Series& s = series(inst);
    int idx = dayIndex(today);
    const DayStep step = dayOf(inst, idx);
    q.splitRatio = step.ratio;
    if (idx > 0) {
        q.prevClose = s.close[idx - 1];
        auto prevBars = minuteBars(inst, calendar()[idx - 1]);
        q.prevVolume = prevBars.back().cumVolume == kEmpty ? 0 : prevBars.back().cumVolume;
    }
    auto bars = minuteBars(inst, today);
    DayBar d = aggregate(today, bars, q.splitRatio);
    int lastSlot = 0;
    for (size_t j = 0; j < bars.size(); ++j)
        if (bars[j].trades > 0)
            lastSlot = int(j) + 1;
    if (hasEvening(inst)) {
        // The whole-day area is the running trading day; the first session area the evening that
        // opened it while its day part runs, and the trading day just ended while the evening
        // after it runs; the second the session day's day part. The previous close and volume are
        // those of the trading day before the running one.
        const std::vector<MinuteBar> dayPart(bars.begin(), bars.begin() + kDayPartSlots);
        q.daySession = aggregate(today, dayPart, q.splitRatio);
        const DayBar thisDay = tradingDayOf(inst, idx);
        DayBar before;
        if (inEvening(inst)) {
            q.session = 22;
            q.date = nextTradingDay(today);
            const std::vector<MinuteBar> evening(bars.begin() + kDayPartSlots, bars.end());
            d = aggregate(q.date, evening, 1.0, cumBeforeSlot(bars, kDayPartSlots + 1));
            q.earlierSession = thisDay;
            before = thisDay;
        } else {
            q.earlierSession = eveningAfter(inst, idx - 1);
            d = thisDay;
            if (idx > 0)
                before = finishedTradingDay(inst, idx - 1);
        }
        q.prevClose = before.trades > 0 ? before.close : kEmpty;
        q.prevVolume = before.volume;
    }
    if (d.trades > 0) {
        q.traded = true;
        q.open = d.open;
        q.high = d.high;
        q.low = d.low;
        q.last = d.close;
        q.volume = d.volume;
        q.turnover = d.turnover;
        q.trades = d.trades;
        q.vwap = d.volume > 0 ? double(d.turnover) / double(d.volume) : double(d.close);
        // The last ten trades, newest first (the running minute only up to the clock).
        auto full = fullMinuteBars(inst, today);
        uint16_t cut = 0;
        const int running = cutSlot(inst, today, &cut);
        for (int j = lastSlot; j >= 1 && int(q.lastTrades.size()) < 10; --j) {
            if (bars[size_t(j - 1)].trades <= 0)
                continue;
            auto t = minuteTicks(inst, today, j, full[size_t(j - 1)], cumBeforeSlot(full, j), false);
            if (j == running)
                t = visibleTicks(std::move(t), cut);
            for (auto it = t.rbegin(); it != t.rend() && q.lastTrades.size() < 10; ++it)
                q.lastTrades.push_back(*it);
        }
        q.time = q.lastTrades.empty() ? 65535 : q.lastTrades.front().time;
    }
    // The trade counts are those of the running session's trade list.
    if (hasEvening(inst) && !inEvening(inst))
        q.trades = q.daySession.trades;
    int32_t ref = q.traded ? q.last : (q.prevClose == kEmpty ? step.open : q.prevClose);
    int32_t tick = tickSize(inst, ref);
    uint64_t hb = mix(inst.seed, uint64_t(today.toJulianDay()), uint64_t(q.time), 33);
    for (int i = 0; i < 5; ++i) {
        q.ask[i] = ref + tick * (i + 1);
        q.bid[i] = std::max(ref - tick * i, 1);
        int lot = std::max(inst.lot, 1);
        q.askQty[i] = inst.isIndex() ? 0 : lot * int32_t(1 + mix(hb, uint64_t(i)) % 50);
        q.bidQty[i] = inst.isIndex() ? 0 : lot * int32_t(1 + mix(hb, uint64_t(i), 1) % 50);
    }
    if (inst.isIndex()) {
        for (int i = 0; i < 5; ++i)
            q.ask[i] = q.bid[i] = kEmpty;
    }
    q.yearBefore = yearBeforeToday(inst);
    q.year = q.yearBefore;
    if (q.traded) {
        q.year.add(q.date, q.high, q.low);
        if (q.yearBefore.high != kEmpty) {
            if (q.high > q.yearBefore.high)
                q.newHighLow |= 1;
            if (q.low < q.yearBefore.low)
                q.newHighLow |= 2;
        }
    }
    {
        const QDateTime now = clock_.now();
        q.halted = today == now.date() && filledSlots(inst, today) < slotsPerDay(inst.marketKind) &&
                   haltedAt(inst, now.time().msecsSinceStartOfDay() / 1000);
    }
    if (q.traded && inst.isStock() && q.prevClose != kEmpty) {
        double base = q.prevClose / q.splitRatio;
        int32_t b = roundTo(base, tickSize(inst, int32_t(base)));
        int32_t lim = priceLimit(b);
        if (q.last == b + lim)
            q.stopFlags |= 1;
        if (q.last == std::max(b - lim, 1))
            q.stopFlags |= 2;
    }
    return q;
}

// ---- instruments ----

namespace {

const char16_t* const kPrefixes[] = {u"日本", u"東京",   u"大阪", u"中部", u"北海道", u"九州", u"新日本",
                                     u"大和", u"富士",   u"三和", u"明治", u"昭和",   u"共栄", u"光",
                                     u"第一", u"太平洋", u"東洋", u"極東", u"ｻﾝﾗｲｽﾞ", u"ｱｵﾊﾞ", u"ﾐﾗｲ",
                                     u"ｴｰｽ",  u"協和",   u"丸高", u"ﾆｭｰ",  u"関西",   u"四国", u"旭"};
const char16_t* const kSuffixes[] = {u"製薬", u"電機",  u"化学",   u"建設",   u"銀行",   u"商事", u"食品",
                                     u"工業", u"物産",  u"不動産", u"鉄道",   u"海運",   u"証券", u"精機",
                                     u"ＨＤ", u"ｼｽﾃﾑ",  u"電子",   u"自動車", u"製作所", u"紡績", u"製紙",
                                     u"鋼業", u"－ﾃｯｸ", u"～ﾈｯﾄ",  u"ﾌｰｽﾞ",   u"ﾒﾃﾞｨｶﾙ"};
const char16_t* const kSectors[] = {
    u"水産・農林", u"鉱業",       u"建設業",     u"食料品",       u"繊維製品",   u"パルプ・紙", u"化学",
    u"医薬品",     u"石油・石炭", u"ゴム製品",   u"ガラス・土石", u"鉄鋼",       u"非鉄金属",   u"金属製品",
    u"機械",       u"電気機器",   u"輸送用機器", u"精密機器",     u"その他製品", u"電気・ガス", u"陸運業",
    u"海運業",     u"空運業",     u"倉庫・運輸", u"情報・通信",   u"卸売業",     u"小売業",     u"銀行業",
    u"証券・商品", u"保険業",     u"その他金融", u"不動産業",     u"サービス業"};
const char kAlphaLetters[] = "ACDFGHJKLMNPRSTUWXY";

} // namespace

void Market::buildInstruments(const MarketOptions& options)
{
    auto add = [this](Instrument i) {
        i.name = fromSjis(sjisFitted(i.name, 12)); // the names of the records' 12-byte fields
        i.seed = mix(seed_, i.number, qHash(i.code));
        instruments_.push_back(std::move(i));
    };
    struct IndexDef {
        const char* code;
        const char16_t* name;
        int32_t start;
    };
    const IndexDef mains[] = {
        {"0000", u"日経平均", 1500000},     {"0010", u"ＴＯＰＩＸ", 120000}, {"0011", u"東証ﾌﾟﾗｲﾑ", 110000},
        {"0012", u"東証ｽﾀﾝﾀﾞｰﾄﾞ", 100000},  {"0030", u"東証ｸﾞﾛｰｽ", 90000},   {"0100", u"東証ｸﾞﾛｰｽ250", 70000},
        {"0120", u"ＪＰＸ４００", 1100000}, {"0130", u"日経３００", 30000},  {"0140", u"東証REIT", 180000}};
    // Indices: no lot, prices with two decimals.
    auto index = [](const QString& code, const char16_t* name, int32_t start, double sigma) {
        Instrument i;
        i.code = code;
        i.number = uint16_t(code.toInt());
        i.name = QString::fromUtf16(name);
        i.market = 0;
        i.section = 0;
        i.marketKind = 4;
        i.decimals = 2;
        i.shownDecimals = 2;
        i.startPrice = start;
        i.sigma = sigma;
        i.lot = 0;
        return i;
    };
    for (const auto& m : mains)
        add(index(QString::fromLatin1(m.code), m.name, m.start, 0.011));
    for (int s = 0; s < 33; ++s) {
        Instrument i =
            index(QStringLiteral("%1").arg(201 + s, 4, 10, QLatin1Char('0')), kSectors[s], 50000 + 7000 * s, 0.013);
        i.sector = s + 1;
        add(i);
    }
    struct DerivDef {
        const char* code;
        const char16_t* name;
        int32_t start;
        int liq;
    };
    const DerivDef derivs[] = {
        {"0850", u"日経225先物", 15000, 120}, {"0851", u"ﾐﾆ日経先物", 15000, 150}, {"0852", u"TOPIX先物", 1200, 40}};
    for (const auto& d : derivs) {
        Instrument i;
        i.code = QString::fromLatin1(d.code);
        i.number = uint16_t(i.code.toInt());
        i.name = QString::fromUtf16(d.name);
        i.market = 7;
        i.section = 0;
        i.flags = 0x40;
        i.marketKind = 3;
        i.startPrice = d.start * 10 / 10;
        i.sigma = 0.011;
        i.liquidity = d.liq;
        i.lot = 1;
        add(i);
    }

    // Stocks: a fixed handful of well-known codes, then a seeded choice of the rest.
    std::vector<int> fixed = {1301, 6758, 7203, 8306, 9984};
    std::vector<std::pair<uint64_t, int>> pool;
    for (int n = 1301; n <= 9999; ++n)
        if (std::find(fixed.begin(), fixed.end(), n) == fixed.end())
            pool.push_back({mix(seed_, uint64_t(n), 3), n});
    std::sort(pool.begin(), pool.end());
    int want = std::clamp(options.stocks, int(fixed.size()), int(pool.size() + fixed.size()));
    std::vector<int> chosen = fixed;
    for (int k = 0; int(chosen.size()) < want; ++k)
        chosen.push_back(pool[size_t(k)].second);
    std::sort(chosen.begin(), chosen.end());
    // Numbers not used by numeric codes stand for the alphabetic codes.
    int alphaCount = std::clamp(want / 30, 2, 20);
    std::vector<int> spare;
    for (size_t k = pool.size(); k-- > 0 && int(spare.size()) < alphaCount;)
        if (std::find(chosen.begin(), chosen.end(), pool[k].second) == chosen.end())
            spare.push_back(pool[k].second);

    const int nPre = int(std::size(kPrefixes)), nSuf = int(std::size(kSuffixes));
    std::vector<Instrument> stocks;
    auto makeStock = [&](const QString& code, int number) {
        uint64_t h = mix(seed_, uint64_t(number), 5);
        Instrument i;
        i.code = code;
        i.number = uint16_t(number);
        i.name = QString::fromUtf16(kPrefixes[h % nPre]) + QString::fromUtf16(kSuffixes[(h >> 8) % nSuf]);
        double u = unitRandom(mix(h, 1));
        i.market = u < 0.88 ? 1 : u < 0.94 ? 3 : u < 0.97 ? 6 : 8;
        double v = unitRandom(mix(h, 2));
        i.section = v < 0.6 ? 11 : v < 0.85 ? 12 : 17;
        i.marketKind = 4;
        i.startPrice = int32_t(std::exp(std::log(150.0) + unitRandom(mix(h, 3)) * std::log(100.0)));
        i.sigma = 0.01 + 0.02 * unitRandom(mix(h, 4));
        i.liquidity = 1 + int(mix(h, 5) % 15);
        i.lot = 100;
        i.sector = 1 + int(mix(h, 6) % 33);
        i.shares = int64_t(10'000'000 + mix(h, 7) % 1'990'000'000);
        i.loanStock = unitRandom(mix(h, 8)) < 0.7;
        return i;
    };
    for (int n : chosen)
        stocks.push_back(makeStock(QStringLiteral("%1").arg(n), n));
    for (size_t a = 0; a < spare.size(); ++a) {
        uint64_t h = mix(seed_, a, 9);
        QString code = QStringLiteral("%1%2").arg(130 + int(h % 70)).arg(QChar(kAlphaLetters[(h >> 8) % 19]));
        bool dup = std::any_of(stocks.begin(), stocks.end(), [&](const Instrument& s) { return s.code == code; });
        if (!dup)
            stocks.push_back(makeStock(code, spare[a]));
    }
    // The 225 members: prime-section Tokyo stocks in hash order; the busiest stocks trade most.
    std::vector<size_t> order(stocks.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return mix(seed_, stocks[a].number, 21) < mix(seed_, stocks[b].number, 21); });
    int members = 0;
    for (size_t k : order) {
        Instrument& s = stocks[k];
        bool fixedCode = s.number == 7203 || s.number == 9984 || s.number == 6758 || s.number == 8306;
        if (fixedCode) {
            s.market = 1;
            s.section = 11;
        }
        if (members < 225 && s.market == 1 && s.code.at(3).isDigit()) {
            s.flags |= 1;
            s.section = 11;
            ++members;
            s.liquidity = 20 + int(mix(seed_, s.number, 22) % 40);
        }
    }
    for (auto& s : stocks) {
        if (s.number == 7203 || s.number == 9984) {
            s.liquidity = 220;
            s.flags |= 1;
        }
        if (s.number == 8306) { // halted from 10:00 until the afternoon session's 13:00
            s.haltFrom = 10 * 3600;
            s.haltTo = 13 * 3600;
        }
        // Every status family of the table views shows on the session day.
        s.specialQuote = s.number == 1301 ? 1 : s.number == 6758 ? 2 : 0;
    }
    for (auto& s : stocks)
        add(s);
    for (size_t k = 0; k < instruments_.size(); ++k) {
        byCode_[instruments_[k].code] = k;
        byNumber_[instruments_[k].number] = k;
    }
}

const Instrument* Market::find(const QString& code) const
{
    auto it = byCode_.find(code);
    return it == byCode_.end() ? nullptr : &instruments_[it->second];
}

const Instrument* Market::findNumber(uint16_t number) const
{
    auto it = byNumber_.find(number);
    return it == byNumber_.end() ? nullptr : &instruments_[it->second];
}

std::vector<const Instrument*> Market::alphaCodes() const
{
    std::vector<const Instrument*> out;
    for (const auto& i : instruments_)
        if (i.isStock() && !i.code.at(3).isDigit())
            out.push_back(&i);
    return out;
}

std::vector<const Instrument*> Market::members225() const
{
    std::vector<const Instrument*> out;
    for (const auto& i : instruments_)
        if (i.isStock() && (i.flags & 1))
            out.push_back(&i);
    std::sort(out.begin(), out.end(), [](auto a, auto b) { return a->code < b->code; });
    if (out.size() > 225)
        out.resize(225);
    return out;
}

} // namespace qv::ts
