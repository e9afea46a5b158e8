/*
 * Lists the day's extraction events as sorted text lines and marks which lines head a group and
 * which are members. BuildTimeLine counts first and builds only when the count is new and within
 * the limit, then sorts and marks; TimeLineRowTexts later splits a stored line into cells. The
 * zero-filled leading fields carry the whole order, so sorting, grouping and display depend on the
 * line format made in BuildTimeLine.
 */
#include "adviser/engine/TimeLine.h"

#include "adviser/engine/AdviserPages.h"

#include <algorithm>

namespace qv::adv {

namespace {

bool qualifies(const THistoryEntry& e, const TTimeLineFilter& f)
{
    // The range test must come first, as it guards the index into the 12 titles.
    if (e.ConditionNo < 1 || e.ConditionNo > 12 || !f.Titles[size_t(e.ConditionNo - 1)])
        return false;
    if ((f.Display1 == 1 && e.Kind != 1) || (f.Display1 == 2 && e.Kind != 2))
        return false;
    const bool buy = IsBuyCondition(e.ConditionNo);
    return !((f.Display2 == 1 && !buy) || (f.Display2 == 2 && buy));
}

// Zero-filling makes text order equal number order: 9 becomes "00009" and sorts before "00010".
QString pad(int64_t v, int width) { return QString::number(v).rightJustified(width, u'0'); }

// Field 1 of a line (its group's sequence number).
QStringView field1(const QString& line) { return QStringView(line).left(5); }

} // namespace

bool IsBuyCondition(int c) { return c == 1 || c == 3 || (c >= 5 && c <= 8); }

QString TimeLineTitle(const QString& name)
{
    // The numbers cut, 7 here and 2 below, are the lengths of the endings in characters and must
    // change with them.
    if (name.endsWith(QStringLiteral("銘柄・抽出条件")))
        return name.left(name.size() - 7);
    if (name.endsWith(QStringLiteral("銘柄")))
        return name.left(name.size() - 2);
    return name;
}

int64_t CountTimeLineLines(const ExtractHistoryTable& history, const TTimeLineFilter& filter)
{
    int64_t total = 0;
    for (int code = kHistoryFirstCode; code <= kHistoryLastCode; ++code) {
        const THistorySlot& s = history.slot(code);
        int64_t q = 0;
        for (int k = 0; k < s.Count; ++k)
            q += qualifies(s.Entries[size_t(k)], filter) ? 1 : 0;
        // Three qualifying events give 3 + 2 + 1 = 6 lines.
        total += q * (q + 1) / 2; // each qualifying event heads a group of the earlier ones
    }
    return total;
}

TTimeLineResult BuildTimeLine(const ExtractHistoryTable& history, const TTimeLineFilter& filter,
                              const std::function<QString(const QString&)>& name,
                              const std::function<QString(int)>& condition, TTimeLine& tl,
                              const std::function<bool()>& cancel)
{
    TTimeLineResult r;
    r.Lines = CountTimeLineLines(history, filter);
    if (r.Lines == 0) {
        r.Outcome = TTimeLineOutcome::NoData;
        r.CountText = QStringLiteral("データ無し");
        // Emptying tl also sets LineCount to 0, so the next history with data is built afresh.
        tl = TTimeLine{};
        return r;
    }
    // Only the counts are compared, not the filter or the texts. A caller that needs new lines at
    // an equal count has to set LineCount to 0 first.
    if (r.Lines == tl.LineCount) {
        r.Outcome = TTimeLineOutcome::Same;
        r.CountText = QStringLiteral("前回と同じ為データセット不要");
        return r;
    }
    if (r.Lines > kTimeLineMaxLines) {
        r.Outcome = TTimeLineOutcome::TooMany;
        r.CountText = QStringLiteral("最大カウント数を超えた [%1] ※最大%2").arg(r.Lines).arg(kTimeLineMaxLines);
        return r;
    }
    std::vector<QString> lines;
    lines.reserve(size_t(r.Lines));
    for (int code = kHistoryFirstCode; code <= kHistoryLastCode; ++code) {
        const THistorySlot& s = history.slot(code);
        if (s.Count == 0)
            continue;
        const QString codeText = QString(s.Code).remove(u' ');
        const QString stockName = name ? name(codeText) : QString();
        // index counts from 1. The head's number comes first and the entry's own index second, so
        // a group sorts together with its oldest member first and its head last.
        auto lineOf = [&](int64_t head, int index) {
            const THistoryEntry& e = s.Entries[size_t(index - 1)];
            QString t = pad(e.Time, 4);
            if (e.Kind == 2)
                t += QStringLiteral(" 削");
            return pad(head, 5) + u',' + pad(index, 5) + u',' + t + u',' + MarketLabel(e.Market, e.Section) + u',' +
                   codeText + u',' + stockName + u',' + (condition ? condition(e.ConditionNo) : QString()) + u',';
        };
        bool earlier = false;
        // For qualifying entries 1, 2 and 3, entry 3 heads 2 and 1, entry 2 heads 1, and entry 1
        // stands alone.
        for (int k = s.Count; k >= 1; --k) {
            const THistoryEntry& e = s.Entries[size_t(k - 1)];
            if (!qualifies(e, filter))
                continue;
            lines.push_back(lineOf(e.Seq, k));
            for (int n = k - 1; n >= 1; --n)
                if (qualifies(s.Entries[size_t(n - 1)], filter)) {
                    lines.push_back(lineOf(e.Seq, n));
                    earlier = true;
                }
        }
        // tl has not been touched yet, so a cancelled build leaves the previous lines and marks in
        // place.
        if (earlier && cancel && cancel()) {
            r.Outcome = TTimeLineOutcome::Cancelled;
            return r;
        }
    }
    std::sort(lines.begin(), lines.end());
    // Marks: the lines that were there before keep theirs (their expand state) when the old lines
    // are still the first ones; a history that shrank or rolled is grouped afresh.
    const int L = int(lines.size());
    int keep = 0;
    // The old lines must be an exact prefix of the new ones, otherwise old marks would land on
    // other lines.
    if (tl.LineCount > 0 && tl.LineCount < L && int(tl.Lines.size()) == tl.LineCount &&
        std::equal(tl.Lines.begin(), tl.Lines.end(), lines.begin()))
        keep = tl.LineCount;
    std::vector<uint8_t> marks(size_t(L), 0);
    std::copy(tl.Marks.begin(), tl.Marks.begin() + keep, marks.begin());
    int head = -1, members = 0;
    // Runs from the end because a head is the last line of its group. A line with the same first
    // field as the one after it is a member; otherwise it is a new head, and the head found before
    // it receives its member count.
    for (int i = L - 1; i >= keep; --i) {
        if (i + 1 < L && field1(lines[size_t(i)]) == field1(lines[size_t(i + 1)])) {
            marks[size_t(i)] = kHiddenMember;
            ++members;
            continue;
        }
        // Capped at 253 because 254 and 255 are the member marks.
        if (head >= 0)
            marks[size_t(head)] = uint8_t(std::min(members, 253));
        head = i;
        members = 0;
    }
    // The loop stores a head's count only on meeting the next head, so the last one is stored
    // here.
    if (head >= 0)
        marks[size_t(head)] = uint8_t(std::min(members, 253));
    tl.Lines = std::move(lines);
    tl.Marks = std::move(marks);
    tl.LineCount = L;
    r.Outcome = TTimeLineOutcome::Built;
    r.CountText = QStringLiteral("GridCount = %1").arg(L);
    return r;
}

std::array<QString, 5> TimeLineRowTexts(const TTimeLine& tl, int row)
{
    std::array<QString, 5> out;
    const int L = int(tl.Lines.size());
    // Row 1 gives i = L - 1, the last line. Row 0 and rows beyond L fall outside the range and
    // give empty texts.
    const int i = L - row; // row r shows line L + 1 - r
    if (i < 0 || i >= L)
        return out;
    const QStringList f = tl.Lines[size_t(i)].split(u',');
    const uint8_t mark = tl.Marks[size_t(i)];
    QString prefix;
    if (mark == kHiddenMember || mark == kShownMember)
        prefix = QStringLiteral("         ");
    else if (mark == 0)
        prefix = QStringLiteral(" # ");
    else
        prefix =
            (i - 1 >= 0 && tl.Marks[size_t(i - 1)] == kShownMember) ? QStringLiteral(" - ") : QStringLiteral(" + ");
    const QString t = f.value(2);
    // "0910 削" becomes "09:10 削", as the removal sign travels in the time field.
    out[0] = prefix + t.left(2) + u':' + t.mid(2);
    out[1] = f.value(3);
    out[2] = f.value(4);
    out[3] = f.value(5);
    out[4] = TimeLineTitle(f.value(6));
    return out;
}

} // namespace qv::adv
