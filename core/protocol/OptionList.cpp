/*
 * Reorders the option entries inside the name table without moving other records. A first pass
 * copies the entries it recognises by their month mark into a work list with a numeric key, the
 * list is sorted, and a second pass writes numbers and names back into the same slots. Both passes
 * pick slots with the same month test and have to agree on them.
 */
#include "core/protocol/OptionList.h"

#include "core/codes/StockCodes.h"
#include "core/numbers/NumberText.h"
#include "core/protocol/CodeNameRecord.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

namespace qv {

namespace {

constexpr int kMaxOptionEntries = 2000;

} // namespace

void BuildOptionList(std::span<TCodeNameRec> records, bool debugMode, const std::function<void(const QString&)>& trace)
{
    const int count = int(records.size());
    if (count <= 0)
        return;
    // Month marks at name bytes 3-4: full-width digits for January to September.
    static const std::array<QByteArray, 12> marks = [] {
        std::array<QByteArray, 12> m;
        // Each mark is two bytes long, a full-width digit in Shift-JIS or two ASCII digits, to
        // match the two name bytes compared below.
        for (int i = 0; i < 9; ++i)
            m[i] = toSjis(QString(QChar(char16_t(0xFF11 + i))));
        m[9] = "10";
        m[10] = "11";
        m[11] = "12";
        return m;
    }();
    static const QString callMark = QString(QChar(char16_t(0xFF23))); // full-width C

    auto monthOf = [&](const TCodeNameRec& r) {
        if (!r.IsDerivativeEntry())
            return 0;
        const QByteArrayView mark = r.NameBytes().sliced(2, 2);
        for (int m = 0; m < 12; ++m)
            if (marks[m] == mark)
                return m + 1;
        return 0;
    };

    // The entries in their new order: number and name, with the sort key.
    std::vector<TCodeNameRec> work;
    std::vector<int> months;
    std::vector<int> distinct;
    for (int i = 0; i < count; ++i) {
        const TCodeNameRec& r = records[size_t(i)];
        const int month = monthOf(r);
        if (month == 0)
            continue;
        if (int(months.size()) == kMaxOptionEntries) {
            if (debugMode && trace)
                trace(QStringLiteral("【デバッグモ―ド】OPが最大数を越えた(") + QString::number(kMaxOptionEntries) +
                      u')');
            break;
        }
        const QString name = fromSjis(r.NameBytes().data(), TCodeNameRec::kNameSize);
        const QString strike = QString::fromLatin1(r.NameBytes().sliced(5, 5));
        // Call or put, month and strike become one number: a March call at 12500 gives "1", "003"
        // and "12500", so 100312500, and the same put gives 200312500.
        const QString keyText = QString(name.contains(callMark) ? u'1' : u'2') + Format(u"%3.3d", {month}) +
                                Format(u"%5.5d", {StrToIntZero(strike)});
        TCodeNameRec w;
        w.setCodeNo(r.CodeNo());
        w.setName(r.NameBytes());
        w.setSortKey(StrToIntZero(keyText));
        work.push_back(w);
        months.push_back(month);
        if (distinct.size() < 4 && std::find(distinct.begin(), distinct.end(), month) == distinct.end())
            distinct.push_back(month);
    }
    const int n = int(months.size());
    if (n == 0)
        return;
    const bool spansYearEnd = std::find(distinct.begin(), distinct.end(), 1) != distinct.end() &&
                              std::find(distinct.begin(), distinct.end(), 12) != distinct.end();
    if (spansYearEnd) {
        for (int k = 0; k < n; ++k) {
            // Adds 100 to the key's month field: January becomes 101 and sorts behind December's
            // 12, with calls still below puts. This has to come before the sort, which reorders
            // work but not months.
            if (months[k] <= 3) {
                TCodeNameRec& w = work[size_t(k)];
                w.setSortKey(int32_t(std::min<int64_t>(int64_t(w.SortKey()) + 10000000, INT32_MAX)));
            }
        }
    }
    SortCodeRecords(1, n, work);

    int next = 0;
    // Stops after n slots, so entries beyond the limit of 2000 keep their places.
    for (int i = 0; i < count && next < n; ++i) {
        TCodeNameRec& r = records[size_t(i)];
        if (monthOf(r) == 0)
            continue;
        // The slot keeps its flags and market; number, name and code text follow the order.
        const TCodeNameRec& w = work[size_t(next)];
        r.setCodeNo(w.CodeNo());
        r.setName(w.NameBytes());
        // Rebuilt from the number, 512 giving "0512", because the key overwrote the code text in
        // the work record.
        r.setCodeText(Format(u"%.4d", {int(w.CodeNo())}).toLatin1());
        ++next;
    }
}

} // namespace qv
