/*
 * Generates the files a stock viewer asks for by name, and an HTML page that links to its
 * screening conditions. file() is the entry: it matches the name and passes the digits in it to
 * cpstate(), calendar(), index() or result(). The condition number ties the parts together, as
 * index() and listPage() write it and result() takes it apart again. Results are worked out from
 * the market on request, with the market's clock and last closed day deciding which day counts as
 * the latest.
 */
#include "testserver/screening/ViewerFiles.h"

#include "testserver/market/Market.h"
#include "testserver/records/Records.h"

#include "platform/text/LittleEndian.h"
#include "platform/text/Real48.h"
#include "platform/text/Sjis.h"

#include <QRegularExpression>

#include <cmath>
#include <optional>
#include <cstring>

namespace qv::ts {

namespace {

constexpr int kTabs = 8, kCategories = 3, kConditions = 4;

const char16_t* const kTabNames[2][kTabs] = {
    {u"値動きで検索", u"テクニカルで検索", u"ローソク足で検索", u"チャートの形で検索", u"業績指標で検索",
     u"投資タイプ別で検索", u"買いで検索", u"売りで検索"},
    {u"株価・値動きで検索", u"テクニカルで検索", u"足型で検索", u"株価パターンで検索", u"株価基調で検索", u"週足で検索",
     u"月足で検索", u"業績・テーマで検索"}};
const char16_t* const kCategoryNames[kCategories] = {u"上昇の勢い", u"下落の勢い", u"出来高の変化"};

// The pictures of a tab's conditions, as their categories read: [0] for the rising category,
// [1] for the falling one; the volume category shows a volume surge with the price rising or
// falling. The fourth condition of each category has none.
constexpr uint8_t kTabPictures[2][kTabs][2] = {
    {{1, 2}, {21, 22}, {9, 10}, {15, 16}, {51, 52}, {5, 6}, {61, 64}, {74, 71}},
    {{7, 8}, {27, 28}, {33, 34}, {17, 18}, {3, 4}, {81, 82}, {91, 92}, {53, 54}}};
constexpr uint8_t kVolumePictures[2] = {13, 14};

// The arguments count from 1. Group 2, tab 3, category 2, condition 1 reads row [1][2][1] and
// gives 34. In the volume category odd conditions take the rising picture and even ones the
// falling one, matching the direction that result() tests.
int picture(int group, int tab, int category, int k)
{
    if (k == 4)
        return 0;
    if (category == 3)
        return kVolumePictures[k % 2 == 0 ? 1 : 0];
    return kTabPictures[group - 1][tab - 1][category == 1 ? 0 : 1];
}

QByteArray fixed(const QString& text, int size) { return sjisField(text, size, '\0'); }

// If the value cannot be converted the field is left as it was, which is zero in the records built
// here.
void putReal(char* p, double v)
{
    const auto r = doubleToReal48(v);
    if (r)
        std::memcpy(p, r->data(), 6);
}

} // namespace

// Places the four parts in decimal digits: group 2, tab 3, category 1, condition 4 gives 2314.
// result() recovers them by division, so each of the last three must stay below 10.
int ViewerFiles::conditionNumber(int group, int tab, int category, int k)
{
    return group * 1000 + tab * 100 + category * 10 + k;
}

// Gives 0 before 11:30, 1 from 11:30 and 2 from 15:30, each limit belonging to the later state. A
// clock on another date than the session's counts as closed.
int ViewerFiles::businessState()
{
    const QDateTime now = market_.clock().now();
    if (now.date() != market_.sessionDate())
        return 2;
    const int minute = now.time().hour() * 60 + now.time().minute();
    return minute < 11 * 60 + 30 ? 0 : minute < 15 * 60 + 30 ? 1 : 2;
}

QByteArray ViewerFiles::cpstate()
{
    QByteArray b;
    le::append<int32_t>(b, ymd(market_.sessionDate()));
    const QTime t = market_.clock().now().time();
    // The time is packed into decimal digits, so 09:05:07 becomes 90507.
    le::append<int32_t>(b, t.hour() * 10000 + t.minute() * 100 + t.second());
    b.append(char(businessState()));
    return b;
}

QByteArray ViewerFiles::calendar()
{
    const std::vector<QDate> days = market_.tradingDays();
    QByteArray b;
    // Runs from the newest day backwards and stops early if the market has fewer than 30 days.
    for (size_t i = 0; i < days.size() && i < 30; ++i)
        le::append<int32_t>(b, ymd(days[days.size() - 1 - i]));
    return b;
}

// n carries the group in its tens and the tab in its units, both used as array positions without a
// check. The name pattern in file() limits them to 1-2 and 1-8.
QByteArray ViewerFiles::index(int n)
{
    const int group = n / 10, tab = n % 10;
    QByteArray b = fixed(QString::fromUtf16(kTabNames[group - 1][tab - 1]), 33);
    le::append<int32_t>(b, kCategories);
    for (int c = 1; c <= kCategories; ++c) {
        b += fixed(QString::fromUtf16(kCategoryNames[c - 1]), 33);
        le::append<int32_t>(b, kConditions);
        for (int k = 1; k <= kConditions; ++k) {
            QByteArray r(543, '\0');
            const int number = conditionNumber(group, tab, c, k);
            le::put<uint16_t>(r.data(), 0, uint16_t(number));
            // In group 2 the weekly-bar tab 6 is marked 2 and the monthly-bar tab 7 is marked 3;
            // the other tabs get 1.
            r[2] = char(tab == 6 && group == 2 ? 2 : tab == 7 && group == 2 ? 3 : 1);
            const QString name = QString::fromUtf16(kCategoryNames[c - 1]) + QStringLiteral("・条件%1").arg(k);
            std::memcpy(r.data() + 3, fixed(name, 33).constData(), 33);
            r[36] = char(picture(group, tab, c, k));
            // The viewer shows the first 69 bytes as the title and the rest as the body, so
            // the title is laid out in its own blank-padded field.
            const QString rate = QString::number(c * 0.5 + (tab % 3) * 0.3);
            // The rate shown here follows the same formula as the threshold in result(), so a
            // change to one has to be made in the other or the text will misstate the filter.
            const QString text = sjisPadRight(QStringLiteral("【%1】変化率%2%以上").arg(name, rate), 69) +
                                 QStringLiteral(
                                     "前日終値からの変化率が%1%以上の銘柄を抽出します。"
                                     "値動きの勢いが続くかどうかを出来高とあわせて確かめてください。"
                                     "この条件は当日の終値と前日の終値を比べ、貸借銘柄にも注目します。")
                                     .arg(rate);
            std::memcpy(r.data() + 37, fixed(text, 500).constData(), 500);
            b += r;
        }
    }
    return b;
}

// Screens the stocks for one condition and returns a 192-byte header followed by 224 bytes per
// hit. Group 1 goes with type 0, group 2 with type 11 or 12; another pairing, or a number out of
// range, gives nullopt.
std::optional<QByteArray> ViewerFiles::result(int number, int type)
{
    const int group = number / 1000, tab = number / 100 % 10, cat = number / 10 % 10, k = number % 10;
    if (group < 1 || group > 2 || tab < 1 || tab > kTabs || cat < 1 || cat > kCategories || k < 1 || k > kConditions ||
        (group == 1) != (type == 0) || (group == 2 && type != 11 && type != 12))
        return std::nullopt;
    const std::vector<QDate> days = market_.tradingDays();
    // Three days are needed because a result that is not out yet falls back to the day before,
    // which is itself compared with its predecessor.
    if (days.size() < 3)
        return std::nullopt;
    const int state = businessState();
    // The latest result of its kind: today's once its session part has ended. The daily screening
    // follows the day as it trades: today's so far from the day's first trade, taken at the clock.
    const bool closedToday = market_.lastClosedDay() == days.back();
    // The first instrument stands for the whole market in telling whether trading has begun.
    const bool soFar = type == 0 && !closedToday && !market_.instruments().empty() &&
                       market_.filledSlots(market_.instruments().front(), days.back()) > 0;
    const bool today = type == 0 ? closedToday || soFar : (type == 11 && state >= 1) || (type == 12 && state == 2);
    // Before 11:30 on a Friday, the type 11 result is still Thursday's against Wednesday's; from
    // 11:30 it is Friday's against Thursday's.
    const QDate date = today ? days.back() : days[days.size() - 2];
    const QDate prev = today ? days[days.size() - 2] : days[days.size() - 3];
    // Category 2 on tab 4 asks for 2 x 0.5 + 1 x 0.3 = 1.3 percent.
    const double threshold = cat * 0.5 + (tab % 3) * 0.3;
    const QTime clock = market_.clock().now().time();
    const QTime at = type == 11   ? QTime(11, 30)
                     : type == 12 ? QTime(15, 15)
                     : soFar      ? QTime(clock.hour(), clock.minute())
                                  : QTime(15, 0);
    // A hit's time, in seconds after 06:00: the result's own time (the closing result's hits 15:00).
    const uint32_t hitTime = uint32_t(QTime(6, 0).secsTo(type == 12 ? QTime(15, 0) : at));
    QByteArray body;
    int hits = 0;
    for (const Instrument& inst : market_.instruments()) {
        // Reaching 6000 hits skips the remaining stocks, so the result is the first 6000 in the
        // market's order.
        if (!inst.isStock() || hits >= 6000)
            continue;
        // Conditions 3 and 4 repeat the tests of 1 and 2 for loan stocks alone.
        if (k >= 3 && !inst.loanStock)
            continue;
        // The day bar so far holds the minutes up to the clock, so its close is the price now;
        // a finished day's close is read without building its bar, which only a hit needs.
        std::optional<DayBar> day;
        const auto dayBar = [&]() -> const DayBar& {
            if (!day) {
                // Starting from an empty bar also remembers that nothing was found. The callers
                // compare its date with the wanted one, and take a mismatch as no price or a
                // volume of 0.
                day = DayBar{};
                for (const DayBar& d : market_.dayBars(inst, 2))
                    if (d.date == date)
                        day = d;
            }
            return *day;
        };
        const int32_t c0 = market_.closeOn(inst, prev);
        const int32_t c1 = soFar ? (dayBar().date == date ? dayBar().close : kEmpty) : market_.closeOn(inst, date);
        // A previous close of zero would be a divisor below, so such stocks are left out together
        // with those that lack a price.
        if (c0 == kEmpty || c1 == kEmpty || c0 <= 0)
            continue;
        // The morning result sees half the day's move.
        const double close = type == 11 ? (c0 + c1) / 2.0 : c1;
        // For type 11 a move from 1000 to 1020 is judged at 1010, a change of 1 percent.
        const double change = (close - c0) * 100.0 / c0;
        // Odd conditions keep rises of at least the threshold and even ones falls of at least that
        // size: with 0.8, condition 2 keeps -1.0 and drops -0.5.
        if (k % 2 == 1 ? change < threshold : change > -threshold)
            continue;
        // Closes are integers in the instrument's smallest decimal, so 10235 with one decimal is
        // written as 1023.5.
        const double scale = std::pow(10.0, inst.decimals);
        QByteArray r(224, '\0');
        char* p = r.data();
        le::put<uint16_t>(p, 0, uint16_t(++hits));
        le::put<uint16_t>(p, 2, inst.number);
        // The market slot of the screening data: Nagoya stocks in slot 3, the others in Tokyo's.
        p[4] = char(inst.market == 3 ? 3 : 1);
        p[5] = char(inst.market);
        p[6] = char(inst.section);
        p[7] = inst.loanStock ? 1 : 0;
        le::put<uint32_t>(p, 9, hitTime);
        const QByteArray name = sjisFitted(inst.name, 12);
        // The name is a length byte followed by its text; the zero-filled record leaves the unused
        // part blank.
        p[13] = char(name.size());
        std::memcpy(p + 14, name.constData(), size_t(name.size()));
        putReal(p + 45, close / scale);
        putReal(p + 51, std::nearbyint(change * 100) / 100);
        putReal(p + 57, double(dayBar().date == date ? dayBar().volume : 0));
        // Limit marks: a move of 15 % or more counts as at the limit.
        p[165] = char(std::fabs(change) >= 15 ? (change > 0 ? 1 : 2) : 0);
        p[166] = p[165];
        p[167] = char(std::min<int>(inst.shownDecimals, 2));
        // Padding and cutting to exactly four bytes keeps the fixed-length copy within the text.
        std::memcpy(p + 168, inst.code.toLatin1().leftJustified(4, ' ', true).constData(), 4);
        body += r;
    }
    // The header comes after the loop because it holds the number of hits.
    QByteArray h(192, '\0');
    char* p = h.data();
    le::put<int32_t>(p, 0, ymd(date));
    p[6] = 9;
    for (int c = 0; c < 25; ++c)
        p[7 + c] = char(c + 1);
    p[82] = 0;
    p[83] = 0;
    le::put<int16_t>(p, 84, 1);
    for (int r = 0; r < 3; ++r)
        p[104 + r] = 1;
    le::put<double>(p, 124, toTDateTime(QDateTime(date, at)));
    // The 40 bytes are two rows of 20, at 132 and 152. Each pair puts its first number in the
    // upper row and its second in the lower one at the same column, and unused columns stay 255.
    std::memset(p + 132, 255, 40);
    const uint8_t ids[3][2] = {{1, 1}, {1, 2}, {5, 1}};
    for (int r = 0; r < 3; ++r) {
        p[132 + r] = char(ids[r][0]);
        p[152 + r] = char(ids[r][1]);
    }
    le::put<uint16_t>(p, 172, uint16_t(hits));
    return h + body;
}

// Names must match exactly, including case. XKB0000231412.RSL asks for condition 2314 of type 12.
// Unknown names give nullopt, the same answer as a result that does not exist.
std::optional<QByteArray> ViewerFiles::file(const QString& name)
{
    if (name == QLatin1String("CPSTATE.DAT"))
        return cpstate();
    if (name == QLatin1String("XKVCalendar.dat"))
        return calendar();
    static const QRegularExpression indexName(QStringLiteral("^XKVIndex([12])([1-8])\\.dat$"));
    if (auto m = indexName.match(name); m.hasMatch())
        return index(m.captured(1).toInt() * 10 + m.captured(2).toInt());
    static const QRegularExpression resultName(QStringLiteral("^XKB0000([0-9]{4})(00|11|12)\\.RSL$"));
    if (auto m = resultName.match(name); m.hasMatch())
        return result(m.captured(1).toInt(), m.captured(2).toInt());
    return std::nullopt;
}

// Lists the tabs of both groups with two links per category, one for the category and one for its
// first condition.
QByteArray ViewerFiles::listPage()
{
    QString html = QStringLiteral(
        "<html><head><meta charset=\"utf-8\"><title>スクリーニング条件一覧</title></head>"
        "<body><h2>スクリーニング条件一覧</h2>");
    for (int g = 1; g <= 2; ++g) {
        html +=
            QStringLiteral("<h3>%1</h3>")
                .arg(g == 1 ? QStringLiteral("日足スクリーニング") : QStringLiteral("前引け・大引けスクリーニング"));
        for (int t = 1; t <= kTabs; ++t) {
            html += QStringLiteral("<p><b>%1</b>: ").arg(QString::fromUtf16(kTabNames[g - 1][t - 1]));
            for (int c = 1; c <= kCategories; ++c) {
                // page: + group digit + tab digit + category row (3) + condition number (4).
                html += QStringLiteral("<a href=\"page:%1%2%3    \">%4</a> ")
                            .arg(g - 1)
                            .arg(t)
                            .arg(c, 3)
                            .arg(QString::fromUtf16(kCategoryNames[c - 1]));
                // The link writes the group from 0, while the condition number inside it counts
                // from 1. Group 2, tab 3, category 1 gives the digits 13, the category padded to
                // width 3, then 2311. The category link has four blanks in place of the number, so
                // both have the same length.
                const int n = conditionNumber(g, t, c, 1);
                html += QStringLiteral("<a href=\"page:%1%2%3%4\">%5</a> ")
                            .arg(g - 1)
                            .arg(t)
                            .arg(c, 3)
                            .arg(n, 4)
                            .arg(QStringLiteral("%1・条件1").arg(QString::fromUtf16(kCategoryNames[c - 1])));
            }
            html += QStringLiteral("</p>");
        }
    }
    html += QStringLiteral("</body></html>");
    return html.toUtf8();
}

} // namespace qv::ts
