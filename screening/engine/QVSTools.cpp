/*
 * Stateless helpers that turn cell texts, bar positions and dates into the values a search needs.
 * Input they cannot use yields a fixed fallback such as 0, false or entry 1 instead of an error.
 */
#include "screening/engine/QVSTools.h"

#include "core/numbers/NumberText.h"
#include "core/system/SysHelpers.h"
#include "platform/text/Real48.h"

#include <QUrl>

#include <algorithm>

namespace qv::scr {

// The round trip through the 6-byte format drops the digits it cannot hold, so the result compares
// equal to values stored that way. A number outside its range gives 0.
double TextToReal48(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        return 0;
    const auto r = doubleToReal48(v);
    return r ? real48ToDouble(*r) : 0;
}

bool OpenWithShell(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return false;
    return OpenUrl(text, true);
}

int MinuteSlotsPerDay(int fileSlot)
{
    switch (fileSlot) {
    case 6:
        return 29;
    case 7:
        return 20;
    case 8:
        return 11;
    default:
        return 62;
    }
}

// Counts the bars of the newest day at the head of the row, then steps back n - 1 slots, wrapping
// from slot 1 to the day's last. With slot file 5 and 3 bars today, n = 1 is slot 3 (9:10) and n =
// 4 is slot 62 (15:00).
QTime MinuteSlotTime(const TDateTable& dates, int fileSlot, int n)
{
    const int f = fileSlot >= 5 && fileSlot <= 8 ? fileSlot : 5;
    int s = 0;
    while (s < kMaxBars && dates.at(f, s + 1) == dates.at(f, 1))
        ++s;
    const int perDay = MinuteSlotsPerDay(f);
    for (int k = 1; k < n; ++k)
        s = s < 2 ? perDay : s - 1;
    s = std::clamp(s, 1, perDay);
    // Morning slots up to 11:30 (5 minutes) or 11:00, then from 12:30.
    const int step = f == 6 ? 10 : f == 7 ? 15 : f == 8 ? 30 : 5;
    const int morning = f == 5 ? 31 : f == 6 ? 13 : f == 7 ? 9 : 5;
    return s <= morning ? QTime(9, 0).addSecs((s - 1) * step * 60)
                        : QTime(12, 30).addSecs((s - morning - 1) * step * 60);
}

int32_t FindFinancialPeriod(const TDateTable& dates, int barKind, int i, const TSettlementDates& s)
{
    int32_t d = kNoDate;
    if (barKind >= 1 && barKind <= 3) {
        d = i >= 1 && i <= kMaxBars ? dates.at(barKind, i) : kNoDate;
    } else if (barKind >= 4 && barKind <= 7) {
        const int f = barKind + 1;
        // Minute kinds ignore i and take the first date that differs from the newest, the previous
        // day in the row.
        for (int k = 2; k <= kMaxBars; ++k)
            if (dates.at(f, k) != dates.at(f, 1)) {
                d = dates.at(f, k);
                break;
            }
    }
    if (d == kNoDate)
        return kNoValue;
    if (!s.hasSideData)
        return 1;
    const std::span<const uint16_t> t = s.interimCurrent ? s.interim : s.annual;
    for (size_t k = t.size(); k >= 1; --k) {
        if (t[k - 1] == 0xFFFF)
            continue;
        const int32_t date = UnpackDate16(t[k - 1]);
        // An entry more than one calendar year ahead does not apply: for 20200331, an entry of
        // 20210510 is taken but 20220510 gives kNoValue.
        if (date >= d)
            return d / 10000 + 1 < date / 10000 ? kNoValue : int32_t(k);
    }
    return 1;
}

bool LooksLikeStockCode(const QString& text)
{
    if (text.trimmed().isEmpty() || (text.size() != 4 && text.size() != 5))
        return false;
    static const QString letters = QStringLiteral("ACDFGHJKLMNPRSTUWXY");
    auto digitOrStar = [](QChar c) { return c == u'*' || (c >= u'0' && c <= u'9'); };
    return digitOrStar(text[0]) && digitOrStar(text[2]) && (digitOrStar(text[1]) || letters.contains(text[1])) &&
           (digitOrStar(text[3]) || letters.contains(text[3]));
}

} // namespace qv::scr
