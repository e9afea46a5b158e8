/*
 * Turns the search's date table and stored target flags into what the set-up shows, and the user's
 * checks back into flags. All of it works on values passed in and keeps no state between calls.
 * DateListItems builds a fixed text layout that DateItemTime later cuts by byte position, so the
 * two must change together. For the targets, ItemsFromTargetFlags fills the checks,
 * ApplyTargetClick spreads each click through the groups, and TargetFlagsFromItems writes the
 * result back.
 */
#include "screening/ui/SearchSetup.h"

#include "screening/engine/QVSTools.h"
#include "screening/engine/StockListRules.h"

#include "platform/text/Sjis.h"

#include <algorithm>

namespace qv::scr {

namespace {

// Item of each of the target bytes 1-11.
constexpr int kByteItem[11] = {2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13};

QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

} // namespace

QString TargetItemText(int item)
{
    // The market groups, then the previous result and the registered stocks.
    const QStringList& groups = MarketGroupNames();
    if (item >= 0 && item < groups.size())
        return groups[item];
    static const char16_t* const others[] = {u"前回結果", u"銘柄登録"};
    // Index past the market groups: 0 is the previous result, 1 the registered stocks; anything
    // else gives an empty text.
    const qsizetype k = item - groups.size();
    return item < kTargetItems && k >= 0 && k < qsizetype(std::size(others)) ? QString::fromUtf16(others[k])
                                                                             : QString();
}

QStringList DateListItems(const TDateTable& dates, int barKind)
{
    QStringList out;
    const int fileSlot = BarKindToFileSlot(std::clamp(barKind, 1, 7));
    const bool minutes = fileSlot >= 5;
    for (int i = 1; i <= kMaxBars; ++i) {
        const int32_t d = dates.at(fileSlot, i);
        if (d == kNoDate || d <= 0)
            continue;
        const QString time = minutes ? MinuteSlotTime(dates, fileSlot, i).toString(QStringLiteral("HH:mm")) : QString();
        // Table slot 1 is the newest bar, so its item ends in 0本前 and slot 4 in 3本前.
        out << QString::number(d / 10000) + u'年' + two((d / 100) % 100) + u'月' + two(d % 100) + u'日' + u' ' + time +
                   u' ' + QString::number(i - 1) + QStringLiteral("本前");
    }
    return out;
}

// In Shift-JIS the date takes 4+2+2+2+2+2 = 14 bytes and the blank is byte 15, so the time starts
// at offset 15.
QString DateItemTime(const QString& item) { return sjisMid(item, 15, 5); } // bytes 16-20, counted from 1

int TCalendarModel::monthOf(int32_t date) const
{
    const int y = date / 10000, m = (date / 100) % 100;
    for (size_t i = 0; i < Months.size(); ++i)
        if (Months[i].Year == y && Months[i].Month == m)
            return int(i);
    return -1;
}

TCalendarModel BuildCalendarModel(const TDateTable& dates, int fileSlot, QDate from)
{
    TCalendarModel model;
    for (int i = 1; i <= kMaxBars; ++i) {
        const int32_t d = dates.at(fileSlot, i);
        const QDate q(d / 10000, (d / 100) % 100, d % 100);
        if (d >= 10000000 && d <= 99999999 && q.isValid() && q > from)
            from = q;
    }
    int years = 0;
    int lastYear = -1;
    // Walks back one day at a time until 10043 days are done or a 29th calendar year begins; a
    // part year counts as one.
    for (int back = 0; back < 10043; ++back) {
        const QDate day = from.addDays(-back);
        if (day.year() != lastYear) {
            if (++years > 28)
                break;
            lastYear = day.year();
        }
        if (model.Months.empty() || model.Months.back().Month != day.month() ||
            model.Months.back().Year != day.year()) {
            TCalendarMonth m;
            m.Year = day.year();
            m.Month = day.month();
            // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 1 and Saturday into
            // 7.
            m.FirstWeekday = QDate(day.year(), day.month(), 1).dayOfWeek() % 7 + 1;
            model.Months.push_back(m);
        }
        model.Months.back().Date[size_t(day.day() - 1)] = day.year() * 10000 + day.month() * 100 + day.day();
    }
    for (int i = 1; i <= kMaxBars; ++i) {
        const int32_t d = dates.at(fileSlot, i);
        if (d < 10000000 || d > 99999999)
            continue;
        const int m = model.monthOf(d);
        const int day = d % 100;
        // Only a day the walk has filled in can match, so dates older than the calendar get no
        // flag.
        if (m >= 0 && day >= 1 && day <= 31 && model.Months[size_t(m)].Date[size_t(day - 1)] == d)
            model.Months[size_t(m)].HasData[size_t(day - 1)] = true;
    }
    return model;
}

void ApplyTargetClick(TTargetItems& it, int clicked)
{
    auto setRange = [&](int a, int b, bool v) {
        for (int i = a; i <= b; ++i)
            it[size_t(i)] = v;
    };
    // Items without a case of their own, such as 3 or 8, change nothing here and only affect the
    // group checks below.
    switch (clicked) {
    case 0:
        setRange(1, 11, it[0]);
        if (it[0])
            it[12] = it[13] = false;
        break;
    case 1:
        if (!it[1])
            it[0] = false;
        setRange(2, 5, it[1]);
        break;
    case 6:
        if (!it[6])
            it[0] = false;
        setRange(7, 9, it[6]);
        break;
    case 10:
        if (!it[10])
            it[0] = false;
        break;
    case 11:
        if (!it[11])
            it[0] = false;
        it[5] = it[9] = it[11];
        break;
    case 12:
        if (it[12]) {
            setRange(0, 11, false);
            it[13] = false;
        }
        break;
    case 13:
        if (it[13])
            setRange(0, 12, false);
        break;
    default:
        break;
    }
    // Group checks follow their members: clearing item 3 clears 1, and through it 0.
    it[1] = it[2] && it[3] && it[4] && it[5];
    it[6] = it[7] && it[8] && it[9];
    it[0] = it[1] && it[6] && it[10] && it[11];
    it[11] = it[5] && it[9];
}

void TargetFlagsFromItems(const TTargetItems& items, std::array<uint8_t, 18>& flags)
{
    // Items 0, 1 and 6 have no byte because they are derived; byte 5, for example, takes item 7.
    for (int b = 1; b <= 11; ++b)
        flags[size_t(b - 1)] = items[size_t(kByteItem[b - 1])] ? 1 : 0;
}

TTargetItems ItemsFromTargetFlags(const std::array<uint8_t, 18>& f)
{
    TTargetItems it{};
    // Byte 10 excludes the rest: with it set, only item 12 is shown, even if byte 11 is set too.
    if (f[9]) {
        it[12] = true;
        return it;
    }
    if (f[10]) {
        it[13] = true;
        return it;
    }
    for (int b = 1; b <= 9; ++b)
        it[size_t(kByteItem[b - 1])] = f[size_t(b - 1)] != 0;
    it[1] = f[0] && f[1] && f[2] && f[3];
    it[6] = f[4] && f[5] && f[6];
    bool all = true;
    for (int b = 0; b < 9; ++b)
        all = all && f[size_t(b)];
    it[0] = all;
    return it;
}

} // namespace qv::scr
