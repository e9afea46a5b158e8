/*
 * Looks up codes in the all-names table, sorts its derivative entries and keeps the code history
 * with its menu entries and labels. The functions hold no state; the caller passes in the table or
 * history, and RebuildCodeTable and AddCodeHistory change it in place. The market of the chart in
 * hand decides whether lookups are confined to derivative entries. History values are a
 * 4-character code followed by a market digit, which AddCodeHistory takes apart again.
 */
#include "simulation/engine/SimCodes.h"

#include <algorithm>
#include <vector>

#include "core/codes/StockCodes.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"
#include "core/vocabulary/MarketDigit.h"

namespace qv::sim {

bool HasOptionEntry(std::span<const TCodeNameRec> table, int32_t code, int chartMarket)
{
    if (chartMarket != TMarketDigit::DerivativeDay && chartMarket != TMarketDigit::DerivativeEvening)
        return false;
    return std::any_of(table.begin(), table.end(),
                       [code](const TCodeNameRec& r) { return r.CodeNo() == code && r.IsDerivativeEntry(); });
}

int GetSessionKind(std::span<const TCodeNameRec> table, int32_t code, int market, int chartMarket, bool evening)
{
    if (HasOptionEntry(table, code, chartMarket)) {
        if (evening)
            return 8;
        // chartMarket only opens the option lookup; the result comes from market. With the chart
        // on 7 and market 1, a daytime option code gives 0.
        return market == TMarketDigit::DerivativeDay || market == TMarketDigit::DerivativeEvening ? market : 0;
    }
    return SessionIndexKind(code, market, evening);
}

QString GetCodeNameByNumber(std::span<const TCodeNameRec> table, int32_t code, int chartMarket)
{
    const bool optionsOnly =
        chartMarket == TMarketDigit::DerivativeDay || chartMarket == TMarketDigit::DerivativeEvening;
    // The first match in table order wins, so with a chart on a derivative market an ordinary
    // entry of the same number must be passed over.
    for (const TCodeNameRec& r : table)
        if (r.CodeNo() == code && (!optionsOnly || r.IsDerivativeEntry()))
            return r.Name();
    return QString();
}

void RebuildCodeTable(std::span<TCodeNameRec> table)
{
    // Months 1 to 9 are one full-width character and 10 to 12 two half-width digits, so each fills
    // exactly the two Shift-JIS bytes that are cut out below.
    static const char16_t* months[12] = {u"１", u"２", u"３", u"４", u"５", u"６",
                                         u"７", u"８", u"９", u"10", u"11", u"12"};
    // Holds copies of number and name, because the write-back overwrites the slots they were read
    // from.
    struct Entry {
        uint16_t number;
        QByteArray name; // the 12 bytes as stored
        int64_t key;
        int month;
    };
    std::vector<Entry> entries;
    std::vector<int> monthsSeen;
    for (const TCodeNameRec& r : table) {
        if (!r.IsDerivativeEntry())
            continue;
        const QString name = r.Name();
        // Bytes 3-4 of the name (from 1) hold the month, 6-10 the strike price.
        const QString m = sjisMid(name, 2, 2);
        int month = 0;
        for (int k = 0; k < 12; ++k)
            if (m == QString::fromUtf16(months[k]))
                month = k + 1;
        if (month == 0)
            continue;
        if (entries.size() >= 2000)
            break;
        bool ok = false;
        const int strike = sjisMid(name, 5, 5).trimmed().toInt(&ok);
        // The key reads as side, three month digits, five strike digits: a name with Ｃ, month 12
        // and strike 38000 gives 101238000. A strike that is no number counts as 0 and sorts first
        // in its month.
        const QString key = QString(name.contains(u'Ｃ') ? u'1' : u'2') + Format(u"%3.3d", {month}) +
                            Format(u"%5.5d", {ok ? strike : 0});
        Entry e;
        e.number = r.CodeNo();
        e.name = r.NameBytes().toByteArray();
        e.key = key.toLongLong();
        e.month = month;
        entries.push_back(e);
        // Only the first four different months are noted, and the year-end test below looks at
        // these alone.
        if (monthsSeen.size() < 4 && std::find(monthsSeen.begin(), monthsSeen.end(), month) == monthsSeen.end())
            monthsSeen.push_back(month);
    }
    const bool wraps = std::find(monthsSeen.begin(), monthsSeen.end(), 1) != monthsSeen.end() &&
                       std::find(monthsSeen.begin(), monthsSeen.end(), 12) != monthsSeen.end();
    if (wraps)
        for (Entry& e : entries)
            if (e.month < 4)
                e.key += 10000000;
    // Stable, so entries with equal keys keep their table order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    size_t k = 0;
    for (TCodeNameRec& r : table) {
        if (k >= entries.size())
            break;
        if (!r.IsDerivativeEntry())
            continue;
        const Entry& e = entries[k++];
        r.setCodeNo(e.number);
        r.setCodeText(Format(u"%.4d", {int(e.number)}).toLatin1());
        r.setName(e.name);
    }
}

bool IsListedIndexCode(int32_t code)
{
    for (int c : {0, 10, 12, 40, 101, 102, 103, 105, 120, 130, 850})
        if (code == c)
            return true;
    return false;
}

void AddCodeHistory(std::array<QString, 10>& history, const QString& code)
{
    const QString head = code.left(4);
    const int digit = code.size() >= 5 && code[4].isDigit() ? code[4].digitValue() : 0;
    // A missing or non-digit fifth character counts as market 0. A head that is neither a stock
    // code nor a number turns into 0 in toInt, which is a listed index, so it is dropped as well.
    if (!IsStockCode(head) && IsListedIndexCode(head.toInt()) && digit != 7 && digit != 8)
        return;
    // Removing the code first closes the gap and frees a slot at the end: A, B, C with A added
    // again becomes B, C, A. The tail needs clearing because std::remove leaves unspecified
    // strings there.
    auto end = std::remove(history.begin(), history.end(), code);
    std::fill(end, history.end(), QString());
    auto empty = std::find_if(history.begin(), history.end(), [](const QString& h) { return h.isEmpty(); });
    if (empty != history.end()) {
        *empty = code;
        return;
    }
    // Reached only when ten other codes fill the history; the oldest rotates to the back and is
    // overwritten.
    std::rotate(history.begin(), history.begin() + 1, history.end());
    history.back() = code;
}

std::vector<THistoryIndexEntry> HistoryIndexEntries(bool evening)
{
    static const char16_t* kEntries[14][2] = {
        {u"0000 日経平均", u"00000"},    {u"0010 ＴＯＰＩＸ", u"00100"},       {u"0012 マザーズ指数", u"00120"},
        {u"0040 JPX日経400", u"00400"},  {u"0101 東プライム", u"01010"},       {u"0102 東スタンダード", u"01020"},
        {u"0103 東グロース", u"01030"},  {u"0105 REIT総合", u"01050"},         {u"0120 225先中心ﾐﾆ", u"01203"},
        {u"0130 225先物中心", u"01303"}, {u"0120 225先中心ﾐﾆ 日中", u"01200"}, {u"0130 225先物中心 日中", u"01300"},
        {u"0850 米ドル／円", u"08500"},  {u"0851 ユーロ／円", u"08510"}};
    std::vector<THistoryIndexEntry> out;
    // k counts from 0, so 10 and 11 are the two 日中 entries with market digit 0; their counterparts
    // with digit 3 stay in the evening.
    for (int k = 0; k < 14; ++k)
        if (!evening || (k != 10 && k != 11))
            out.push_back({QString::fromUtf16(kEntries[k][0]), QString::fromUtf16(kEntries[k][1])});
    return out;
}

QString HistoryMarketLabel(int digit, int sessionKind)
{
    // Tested before the digit, so digit 3 with session kind 3 reads [優先] and not [名証].
    if (sessionKind == 3)
        return QStringLiteral("[優先]");
    return digit == 1 ? QStringLiteral("[東証]") : digit == 3 ? QStringLiteral("[名証]") : QStringLiteral("[優先]");
}

} // namespace qv::sim
