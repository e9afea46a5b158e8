// Figures that several records carry, each tied to the records it comes from: year highs and
// lows to the day records, margin balances to the chart's weekly series, the calendar to the
// exchange's holidays, a halt to the trades, a dividend text to its table, the derivatives'
// session areas to the minutes, and split weeks to their days.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QDate>

#include "testserver/harness/TestServer.h"
#include "testserver/tests/Clients.h"
#include "testserver/tests/WireReader.h"

namespace {

using qv::test::TestServer;

class MarketAgrees : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<TestServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override { ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString(); }

    static void clock(const char* text) { ASSERT_EQ(server->control(QStringLiteral("clock ") + text), "OK"); }

    static QByteArray ask(const QByteArray& request)
    {
        auto r = tsclient::dataRequest(server->dataPort(), request);
        wire::Frame f = wire::parseFrame(r.bytes);
        EXPECT_TRUE(f.ok) << request.toStdString() << " -> " << r.bytes.left(20).toStdString();
        return f.payload;
    }
    // The stocks of the name table (numbers from 1301 on), in its order.
    static std::vector<wire::CodeName20> stocks()
    {
        const QByteArray names = ask("-DATA7-mode105\\-END-");
        std::vector<wire::CodeName20> out;
        for (int k = 0; k < names.size() / 20; ++k)
            if (const auto n = wire::codeName20(names.mid(k * 20, 20)); n.number >= 1301)
                out.push_back(n);
        return out;
    }
    static QByteArray board(const QByteArray& code, char market)
    {
        return ask("-DATA7-mode101\\code" + code + market + " /next2+radio=-END-");
    }
    static QByteArray company(const QByteArray& code, char market)
    {
        return ask("-DATA7-mode89\\code" + code + "/sijyou" + market + "*-END-");
    }
    // Day (1), week (2) or month (3) records, newest first; the margin records after them.
    struct Chart {
        QByteArray head;
        std::vector<wire::DayBar34> bars;
        std::vector<std::array<int32_t, 3>> margins; // date, sell, buy
    };
    static Chart chart(const QByteArray& code, char market, int kind)
    {
        const QByteArray p = ask("-DATA7-mode113\\code" + code + "/sijyou" + market + "*ashi" +
                                 QByteArray::number(kind) + "+honsuu00500=-END-");
        Chart c;
        c.head = p.left(500);
        const int bars = wire::u16(p, 500), margins = wire::u16(p, 502);
        for (int k = 0; k < bars; ++k)
            c.bars.push_back(wire::dayBar34(p.mid(510 + 34 * k, 34)));
        for (int k = 0; k < margins; ++k) {
            const int o = 510 + 34 * bars + 12 * k;
            c.margins.push_back({wire::i32(p, o), wire::i32(p, o + 4), wire::i32(p, o + 8)});
        }
        return c;
    }

    static std::unique_ptr<TestServer> server;
};

std::unique_ptr<TestServer> MarketAgrees::server;

QDate dateOf(int32_t ymd) { return QDate(ymd / 10000, ymd / 100 % 100, ymd % 100); }

// The chart's split adjustment of day records, newest first: at each record with a split factor
// other than 100000, every older record's prices times 100000 / factor, toward zero.
std::vector<wire::DayBar34> adjusted(std::vector<wire::DayBar34> bars)
{
    for (size_t k = 0; k < bars.size(); ++k) {
        if (bars[k].split == 100000)
            continue;
        const double r = 100000.0 / bars[k].split;
        for (size_t n = k + 1; n < bars.size(); ++n)
            for (int32_t* p : {&bars[n].open, &bars[n].high, &bars[n].low, &bars[n].close})
                *p = int32_t(double(*p) * r);
    }
    return bars;
}

struct Range {
    int32_t highDate = 0, high = 0, lowDate = 0, low = 0;
    bool operator==(const Range&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Range& r)
{
    return o << r.high << " (" << r.highDate << ") / " << r.low << " (" << r.lowDate << ")";
}
Range rangeAt(const QByteArray& r, int o)
{
    return {wire::i32(r, o), wire::i32(r, o + 4), wire::i32(r, o + 8), wire::i32(r, o + 12)};
}

// The year's range from adjusted day records (newest first): from the first trading day of the
// session year, of the year before in January to March; the latest day of equal extremes.
Range yearRange(const std::vector<wire::DayBar34>& newestFirst, const QDate& session)
{
    const QDate start(session.month() <= 3 ? session.year() - 1 : session.year(), 1, 1);
    Range r;
    bool any = false;
    for (const auto& d : adjusted(newestFirst)) {
        if (dateOf(d.date) < start)
            break;
        if (!any || d.high > r.high)
            r.high = d.high, r.highDate = d.date;
        if (!any || d.low < r.low)
            r.low = d.low, r.lowDate = d.date;
        any = true;
    }
    return r;
}

TEST_F(MarketAgrees, YearHighsAndLowsAreThoseOfTheDayRecords)
{
    struct Case {
        const char* clock;
        QDate session;
    };
    const Case clocks[] = {{"2026-12-16 15:30", QDate(2026, 12, 16)},
                           {"2026-12-16 10:30", QDate(2026, 12, 16)},
                           {"2026-02-16 11:00", QDate(2026, 2, 16)}};
    // 6758 splits 1:3 in June 2026; 0213 and 0228 are sector indices.
    const std::pair<const char*, char> codes[] = {{"7203", '1'}, {"9984", '1'}, {"6758", '1'}, {"1301", '1'},
                                                  {"0000", '0'}, {"0213", '0'}, {"0228", '0'}};
    for (const Case& c : clocks) {
        clock(c.clock);
        const QByteArray mains = ask("-DATA7-mode71\\-END-"), sectors = ask("-DATA7-mode72\\-END-");
        for (const auto& [code, market] : codes) {
            SCOPED_TRACE(std::string(c.clock) + " " + code);
            const Chart days = chart(code, market, 1);
            ASSERT_FALSE(days.bars.empty());
            ASSERT_EQ(days.bars.front().date, c.session.year() * 10000 + c.session.month() * 100 + c.session.day());
            const Range want = yearRange(days.bars, c.session);
            const QByteArray b = board(code, market);
            EXPECT_EQ(rangeAt(b, 326), want) << "board";
            EXPECT_EQ(rangeAt(days.head, 326), want) << "chart head";
            const int32_t low = wire::i32(b, 25), high = wire::i32(b, 21), price = wire::i32(b, 29);
            EXPECT_LE(want.low, low);
            EXPECT_GE(want.high, high);
            EXPECT_TRUE(want.low <= price && price <= want.high) << price;
            if (market == '1') {
                EXPECT_EQ(rangeAt(company(code, market), 1096), want) << "company page";
                continue;
            }
            const int number = QByteArray(code).toInt();
            const QByteArray rec = number >= 201 ? sectors.mid(1000 + (number - 201) * 5076, 5076)
                                                 : mains.mid(1000, 4066); // 0000 leads the main list
            ASSERT_EQ(wire::i16(rec, 0), number);
            EXPECT_EQ(rangeAt(rec, 14), want) << "index list";
            EXPECT_LE(wire::i32(rec, 26), wire::i32(rec, number >= 201 ? 5048 : 4048)) << "current above its low";
        }
    }
}

TEST_F(MarketAgrees, MarginBalancesAreOneWeeklySeries)
{
    clock("2026-12-16 15:30");
    int loanStocks = 0;
    for (const auto& n : stocks()) {
        if (loanStocks >= 4)
            break;
        const QByteArray code = n.code.toLatin1();
        SCOPED_TRACE(code.toStdString());
        const Chart days = chart(code, '1', 1);
        if (days.margins.size() < 2)
            continue;
        ++loanStocks;
        const auto& latest = days.margins[0];
        const auto& before = days.margins[1];
        const QDate d = dateOf(latest[0]);
        EXPECT_LT(d, QDate(2026, 12, 14)) << "before the session week";
        EXPECT_EQ(d.addDays(-7).weekNumber(), dateOf(before[0]).weekNumber()) << "the week before";
        const QByteArray b = board(code, '1');
        EXPECT_EQ(wire::i32(b, 195), latest[0]);
        EXPECT_EQ(uint32_t(wire::i32(b, 200)), uint32_t(latest[1])) << "sell";
        EXPECT_EQ(uint32_t(wire::i32(b, 204)), uint32_t(before[1])) << "sell the week before";
        EXPECT_EQ(uint32_t(wire::i32(b, 208)), uint32_t(latest[2])) << "buy";
        EXPECT_EQ(uint32_t(wire::i32(b, 212)), uint32_t(before[2])) << "buy the week before";
        const QByteArray c = company(code, '1');
        EXPECT_EQ(wire::i32(c, 1112), latest[0]);
        EXPECT_EQ(wire::i32(c, 1117), latest[1]);
        EXPECT_EQ(wire::i32(c, 1125), latest[2]);
    }
    EXPECT_GE(loanStocks, 2);
}

TEST_F(MarketAgrees, NoTradingOnTheExchangesHolidays)
{
    // National holidays (substitute and citizens' holidays among them) and the year-end closure.
    const QDate holidays[] = {{2025, 1, 13},  {2026, 11, 3}, {2024, 2, 12},  {2024, 9, 23}, {2026, 9, 22},
                              {2026, 5, 6},   {2025, 2, 24}, {2019, 4, 30},  {2019, 5, 2},  {2019, 10, 22},
                              {2020, 7, 24},  {2021, 8, 9},  {2024, 3, 20},  {2026, 1, 12}, {2025, 11, 24},
                              {2025, 12, 31}, {2026, 1, 2},  {2018, 12, 24}, {2023, 2, 23}};
    const QDate tradingDays[] = {{2026, 11, 4},  {2025, 1, 14},  {2026, 9, 24}, {2024, 12, 30},
                                 {2020, 10, 12}, {2019, 12, 23}, {2026, 1, 5}};
    auto sessionAt = [](const QDate& d) {
        clock(qPrintable(d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 12:00")));
        return ask("-DATA7-mode23\\-END-").left(8);
    };
    for (const QDate& d : holidays)
        EXPECT_NE(sessionAt(d), d.toString(QStringLiteral("yyyyMMdd")).toLatin1()) << "a holiday is no session day";
    for (const QDate& d : tradingDays)
        EXPECT_EQ(sessionAt(d), d.toString(QStringLiteral("yyyyMMdd")).toLatin1());
    clock("2026-12-16 15:30");
    const Chart days = chart("7203", '1', 1);
    ASSERT_GT(days.bars.size(), 400u);
    for (const auto& b : days.bars) {
        const QDate d = dateOf(b.date);
        EXPECT_EQ(std::count(std::begin(holidays), std::end(holidays), d), 0) << b.date;
        EXPECT_LT(d.dayOfWeek(), 6) << b.date;
    }
}

TEST_F(MarketAgrees, AHaltedStockDoesNotTradeAndATradingOneIsNotHalted)
{
    auto trades = [] {
        const QByteArray p = ask("-DATA7-mode111\\code8306/sijyou1*honsuu0+-END-");
        std::vector<wire::Tick29> t;
        for (int o = 500; o + 29 <= p.size(); o += 29)
            t.push_back(wire::tick29(p.mid(o, 29)));
        return t;
    };
    const uint16_t ten = 10 * 3600 - 21600, one = 13 * 3600 - 21600;
    clock("2024-01-10 09:59");
    EXPECT_EQ(wire::i16(board("8306", '1'), 15), 101);
    clock("2024-01-10 10:30");
    const QByteArray halted = board("8306", '1');
    EXPECT_EQ(wire::i16(halted, 15), 401);
    clock("2024-01-10 12:59");
    const QByteArray later = board("8306", '1');
    EXPECT_EQ(wire::i16(later, 15), 401);
    EXPECT_EQ(wire::i32(later, 41), wire::i32(halted, 41)) << "no volume while halted";
    EXPECT_EQ(wire::i32(later, 29), wire::i32(halted, 29)) << "no price change while halted";
    for (const auto& t : trades())
        EXPECT_LT(t.time, ten) << "a trade while halted";
    clock("2024-01-10 13:30");
    EXPECT_EQ(wire::i16(board("8306", '1'), 15), 101) << "trading again";
    const auto t = trades();
    ASSERT_FALSE(t.empty());
    EXPECT_GE(t.back().time, one);
    // Every other stock trades and none is flagged halted.
    clock("2024-01-10 10:30");
    for (const char* code : {"7203", "9984", "6758", "1301"}) {
        const QByteArray b = board(code, '1');
        EXPECT_NE(wire::i16(b, 15) / 100, 4) << code;
        EXPECT_GT(wire::i32(b, 41), 0) << code;
    }
}

TEST_F(MarketAgrees, TheDividendTextSaysTheTablesDividend)
{
    clock("2026-12-16 10:30");
    int checked = 0, fractional = 0;
    for (const auto& n : stocks()) {
        if (checked >= 60)
            break;
        if (n.code == QLatin1String("8306")) // 8306 reports no results
            continue;
        const QByteArray c = company(n.code.toLatin1(), '1');
        const int32_t dividend = wire::i32(c, 6149);
        EXPECT_EQ(wire::i32(c, 106 + 25), dividend) << "the forecast row";
        const QString text = wire::text(c, 1313, 150);
        EXPECT_TRUE(text.contains(QStringLiteral("配当は%1円").arg(dividend / 100.0)))
            << n.code.toStdString() << " " << dividend << " " << text.toStdString();
        ++checked;
        fractional += dividend % 100 != 0;
    }
    EXPECT_GT(fractional, 0);
}

// The aggregate of a part of a minute day (slots from..to, 1-based): open, high, low, close, volume.
std::array<int64_t, 5> part(const wire::MinuteDay& d, int from, int to)
{
    std::array<int64_t, 5> a{wire::kEmpty, INT32_MIN, INT32_MAX, wire::kEmpty, 0};
    int32_t cumBefore = 0, cum = 0;
    for (int j = 1; j <= to; ++j) {
        const auto& m = d.bars[size_t(j - 1)];
        if (m.open == wire::kEmpty)
            continue;
        if (j < from) {
            cumBefore = m.cumVolume;
            continue;
        }
        if (a[0] == wire::kEmpty)
            a[0] = m.open;
        a[1] = std::max<int64_t>(a[1], m.high);
        a[2] = std::min<int64_t>(a[2], m.low);
        a[3] = m.close;
        cum = m.cumVolume;
    }
    a[4] = cum - cumBefore;
    return a;
}

// A trading day of a derivative: the evening after the day part before it, then its day part.
std::array<int64_t, 5> tradingDay(const std::array<int64_t, 5>& evening, const std::array<int64_t, 5>& dayPart)
{
    if (evening[0] == wire::kEmpty)
        return dayPart;
    if (dayPart[0] == wire::kEmpty)
        return evening;
    return {evening[0], std::max(evening[1], dayPart[1]), std::min(evening[2], dayPart[2]), dayPart[3],
            evening[4] + dayPart[4]};
}

// An area of five values (open, high, low, close, volume) as a record holds them; a session area
// without trades is empty.
void expectArea(const std::array<int64_t, 5>& shown, const std::array<int64_t, 5>& want, const char* what)
{
    if (want[0] == wire::kEmpty) {
        EXPECT_EQ(shown[0], wire::kEmpty) << what;
        return;
    }
    EXPECT_EQ(shown, want) << what;
}

// The evening opens the next trading day. Before, during and after the day part the whole-day area
// and the newest day record are the trading day so far (the evening before and the day part), the
// first session area that evening; while an evening runs (also after midnight, and on a Friday
// before a Monday holiday) the whole-day area is that evening, dated the trading day it opens, the
// first session area the trading day it ended, and the day records stop at the trading day before
// it. Weeks and months are the day records' own; the trade list is the running session's.
TEST_F(MarketAgrees, DerivativeTradingDaysOpenWithTheEveningBefore)
{
    const int S = 787, day = 371, block = 4 + S * 20 + 18;
    const uint16_t halfPastFour = 16 * 3600 + 1800 - 21600;
    struct Case {
        const char* clock;
        bool evening;
        int32_t session, shown; // the session day and the date of the whole-day area
    };
    const Case clocks[] = {{"2024-01-10 08:30", false, 20240110, 20240110},
                           {"2024-01-10 10:30", false, 20240110, 20240110},
                           {"2024-01-10 15:50", false, 20240110, 20240110},
                           {"2024-01-10 20:00", true, 20240110, 20240111},
                           {"2024-01-11 01:00", true, 20240110, 20240111},
                           {"2024-02-09 21:00", true, 20240209, 20240213}, // Monday 2/12 is a holiday
                           {"2024-02-12 10:00", true, 20240209, 20240213}};
    for (const Case& c : clocks) {
        SCOPED_TRACE(c.clock);
        clock(c.clock);
        const QByteArray m = ask("-DATA7-mode112\\code08507/count20+honsuu00000=-END-");
        const auto today = wire::minuteDay(m, 500, S), yesterday = wire::minuteDay(m, 500 + block, S),
                   dayBefore = wire::minuteDay(m, 500 + 2 * block, S);
        ASSERT_EQ(today.date, c.session);
        const auto dayPart = part(today, 1, day), evening = part(today, day + 1, S);
        const auto eveningBefore = part(yesterday, day + 1, S);
        const auto thisDay = tradingDay(eveningBefore, dayPart);
        const auto previousDay = tradingDay(part(dayBefore, day + 1, S), part(yesterday, 1, day));
        ASSERT_NE(thisDay[0], wire::kEmpty);
        EXPECT_EQ(today.refPrice, previousDay[3]) << "the minute day's reference";

        const QByteArray b = board("0850", '7');
        EXPECT_EQ(wire::u8(b, 76), c.evening ? 22 : 15) << "session";
        EXPECT_EQ(wire::i32(b, 0), c.shown);
        expectArea({wire::i32(b, 17), wire::i32(b, 21), wire::i32(b, 25), wire::i32(b, 29), wire::i32(b, 41)},
                   c.evening ? evening : thisDay, "whole-day area");
        const auto first = c.evening ? thisDay : eveningBefore;
        expectArea({wire::i32(b, 346), wire::i32(b, 350), wire::i32(b, 354), wire::i32(b, 358), wire::i32(b, 362)},
                   first, "first session area");
        if (first[0] != wire::kEmpty) {
            EXPECT_EQ(wire::i32(b, 370), c.session);
        }
        std::array<int64_t, 5> second = {wire::u16(b, 375), wire::u16(b, 377), wire::u16(b, 379), wire::u16(b, 381),
                                         wire::i32(b, 383)};
        if (second[0] == 65535)
            second[0] = wire::kEmpty;
        expectArea(second, dayPart, "day part");
        const auto base = c.evening ? thisDay : previousDay;
        EXPECT_EQ(wire::i32(b, 54), base[3]) << "the previous close";
        EXPECT_EQ(wire::i32(b, 58), base[4]) << "the previous volume";

        // The day records, and the weeks and months made of them.
        const Chart days = chart("0850", '7', 1);
        ASSERT_GE(days.bars.size(), 10u);
        const auto& newest = days.bars.front();
        const auto recordDay = c.evening ? previousDay : thisDay;
        EXPECT_EQ(newest.date, c.evening ? yesterday.date : c.session);
        expectArea({newest.open, newest.high, newest.low, newest.close, newest.volume}, recordDay, "newest day");
        EXPECT_EQ(wire::i32(days.head, 0), c.shown);
        // The year's range: the day records', then the head's trading days after them.
        Range year = yearRange(days.bars, dateOf(c.session));
        auto add = [&year](int32_t date, const std::array<int64_t, 5>& d) {
            if (d[0] == wire::kEmpty)
                return;
            if (year.highDate == 0 || d[1] >= year.high)
                year.high = int32_t(d[1]), year.highDate = date;
            if (year.lowDate == 0 || d[2] <= year.low)
                year.low = int32_t(d[2]), year.lowDate = date;
        };
        if (c.evening) {
            add(c.session, thisDay);
            add(c.shown, evening);
        }
        EXPECT_EQ(rangeAt(b, 326), year) << "year's range";
        for (int kind : {2, 3}) {
            const Chart periods = chart("0850", '7', kind);
            ASSERT_FALSE(periods.bars.empty());
            const auto& p = periods.bars.front();
            const QDate last = dateOf(newest.date);
            std::array<int64_t, 5> want = {wire::kEmpty, INT32_MIN, INT32_MAX, newest.close, 0};
            for (auto it = days.bars.rbegin(); it != days.bars.rend(); ++it) {
                const QDate d = dateOf(it->date);
                if (kind == 2 ? d.addDays(1 - d.dayOfWeek()) != last.addDays(1 - last.dayOfWeek())
                              : d.month() != last.month() || d.year() != last.year())
                    continue;
                if (want[0] == wire::kEmpty)
                    want[0] = it->open;
                want[1] = std::max<int64_t>(want[1], it->high);
                want[2] = std::min<int64_t>(want[2], it->low);
                want[4] += it->volume;
            }
            EXPECT_EQ(p.date, newest.date) << kind;
            expectArea({p.open, p.high, p.low, p.close, p.volume}, want, kind == 2 ? "week" : "month");
        }

        // The trade list is the running session's, its volume counted from the session's start,
        // and the head counts its trades.
        const QByteArray t = ask("-DATA7-mode111\\code0850/sijyou7*honsuu0+-END-");
        std::array<int64_t, 5> traded{wire::kEmpty, INT32_MIN, INT32_MAX, wire::kEmpty, 0};
        int trades = 0, otherSession = 0;
        for (int o = 500; o + 29 <= t.size(); o += 29) {
            const auto k = wire::tick29(t.mid(o, 29));
            if (k.price == wire::kEmpty)
                continue;
            otherSession += (k.time >= halfPastFour) != c.evening;
            if (traded[0] == wire::kEmpty)
                traded[0] = k.price;
            traded[1] = std::max<int64_t>(traded[1], k.price);
            traded[2] = std::min<int64_t>(traded[2], k.price);
            traded[3] = k.price;
            traded[4] = k.cumVolume;
            ++trades;
        }
        EXPECT_EQ(otherSession, 0) << "trades of the other session";
        expectArea(traded, c.evening ? evening : dayPart, "the session's trades");
        EXPECT_EQ(wire::i32(t, 395), trades);
    }
}

// The turnover of day, week and month records is the head's: millions of yen, the newest record's
// that of the head when both are the same day, and each record's that of its volume at prices
// within the record's range.
TEST_F(MarketAgrees, RecordTurnoverIsTheHeadsTurnover)
{
    const char* clocks[] = {"2026-12-16 15:30", "2026-12-16 10:30", "2026-12-16 20:00"};
    const std::pair<const char*, char> codes[] = {{"7203", '1'}, {"5029", '1'}, {"6758", '1'}, {"0850", '7'}};
    for (const char* at : clocks) {
        clock(at);
        for (const auto& [code, market] : codes) {
            for (int kind : {1, 2, 3}) {
                SCOPED_TRACE(std::string(at) + " " + code + " kind " + std::to_string(kind));
                const Chart c = chart(code, market, kind);
                ASSERT_FALSE(c.bars.empty());
                const double yen = std::pow(10.0, wire::u8(c.head, 420)) * 1e6;
                const double unit = std::pow(10.0, int8_t(wire::u8(c.head, 8)));
                if (kind == 1 && c.bars.front().date == wire::i32(c.head, 0)) {
                    EXPECT_EQ(c.bars.front().turnover, wire::i32(c.head, 89)) << "the head's turnover";
                }
                int traded = 0, outside = 0;
                for (const auto& b : c.bars) {
                    if (b.volume <= 0 || b.split != 100000)
                        continue;
                    ++traded;
                    const double v = double(b.volume) * unit;
                    if (b.turnover < std::floor(v * b.low / yen) || b.turnover > std::ceil(v * b.high / yen))
                        if (++outside == 1)
                            ADD_FAILURE() << b.date << ": " << b.turnover << " for " << b.volume << " at " << b.low
                                          << " to " << b.high;
                }
                EXPECT_EQ(outside, 0) << "of " << traded;
                EXPECT_GT(traded, 0);
            }
        }
    }
}

// A week or month with a split after its first day: the chart's adjustment of the record gives the
// adjusted days' bar; the open and close are prices that traded, and so is each extreme whenever
// the traded one adjusts to the adjusted days' extreme.
TEST_F(MarketAgrees, SplitPeriodsAdjustToTheirDaysAndShowTradedPrices)
{
    clock("2026-12-16 15:30");
    int periods = 0, tradedExtremes = 0;
    for (const auto& n : stocks()) {
        if (periods >= 12)
            break;
        const QByteArray code = n.code.toLatin1();
        const Chart days = chart(code, '1', 1);
        for (int kind : {2, 3}) {
            const Chart periodsOf = chart(code, '1', kind);
            for (const auto& p : periodsOf.bars) {
                if (p.split == 100000)
                    continue;
                // The period's days, oldest first; only periods the day records hold whole.
                const QDate pd = dateOf(p.date);
                const QDate first = kind == 2 ? pd.addDays(1 - pd.dayOfWeek()) : QDate(pd.year(), pd.month(), 1);
                if (dateOf(days.bars.back().date) >= first)
                    continue;
                std::vector<wire::DayBar34> mine;
                for (const auto& d : days.bars)
                    if (dateOf(d.date) >= first && d.date <= p.date)
                        mine.insert(mine.begin(), d);
                if (mine.size() < 2 || mine.front().split != 100000)
                    continue;
                SCOPED_TRACE(code.toStdString() + " " + std::to_string(p.date));
                ++periods;
                const double r = 100000.0 / p.split;
                const bool lowScaled = int(r) > 1;
                const std::vector<wire::DayBar34> adj = adjusted({mine.rbegin(), mine.rend()});
                int32_t high = INT32_MIN, low = INT32_MAX, tHigh = INT32_MIN, tLow = INT32_MAX;
                for (size_t d = 0; d < adj.size(); ++d) {
                    high = std::max(high, adj[d].high), low = std::min(low, adj[d].low);
                    tHigh = std::max(tHigh, mine[d].high), tLow = std::min(tLow, mine[d].low);
                }
                EXPECT_EQ(p.open, mine.front().open);
                EXPECT_EQ(p.close, mine.back().close);
                const int32_t open = int32_t(p.open * r);
                auto adjHigh = [&](int32_t h) { return std::max({lowScaled ? h : int32_t(h * r), open, p.close}); };
                auto adjLow = [&](int32_t l) { return std::min({lowScaled ? int32_t(l * r) : l, open, p.close}); };
                EXPECT_EQ(adjHigh(p.high), high) << "adjusted high";
                EXPECT_EQ(adjLow(p.low), low) << "adjusted low";
                if (adjHigh(tHigh) == high) {
                    EXPECT_EQ(p.high, tHigh) << "the high that traded";
                    ++tradedExtremes;
                }
                if (adjLow(tLow) == low) {
                    EXPECT_EQ(p.low, tLow) << "the low that traded";
                    ++tradedExtremes;
                }
            }
        }
    }
    EXPECT_GT(periods, 0);
    EXPECT_GT(tradedExtremes, 0);
}

} // namespace
