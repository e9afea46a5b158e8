/*
 * Holds the news items of one view and keeps them in step with the service's list. GetNewsList
 * loads the conf and code list if needed, then either asks for what follows the newest item held
 * or loads all pages, and hands the answers to AppendAnswers, which parses them line by line.
 * Items are kept oldest first and addressed by positions from 1; Titles runs parallel to them and
 * the set of file names answers whether an item is held. The Rep number of the answer's header
 * decides whether the held list can be extended or must be replaced.
 */
#include "reader/engine/NewsList.h"

#include "reader/engine/NewsClient.h"
#include "reader/engine/QVRComn.h"

namespace qv::reader {

// An unreadable field counts as 0. GetNewsList relies on this: an End of 0 stops the paging, and a
// Max of 0 means an empty list.
TListHeader ReadListHeader(const QString& line)
{
    auto field = [&line](int n) {
        int v = 0;
        return ReadInt(TabField(line, n), v) ? v : 0;
    };
    return {field(0), field(1), field(2), field(3), field(4)};
}

// Choices 0 and 20 take a whole range, 12 and 28 the same ranges narrowed by the layout's filters,
// and other choices just their own category. The range test comes first because it guards the
// filter index: choice 28 with category 23 reads DiscFilter[2].
bool CategoryMatches(int c, int k, const TLayoutSettings& layout)
{
    if (c == 0)
        return k >= 1 && k <= 11;
    if (c == 20)
        return k >= 21 && k <= 27;
    if (c == 12)
        return k >= 1 && k <= 11 && layout.NewsFilter[size_t(k - 1)];
    if (c == 28)
        return k >= 21 && k <= 27 && layout.DiscFilter[size_t(k - 21)];
    return k == c;
}

// Class 1 lands in 1 to 11 and the rest in 21 to 27, the ranges CategoryMatches tests. Unlisted
// numbers, including the -1 of an unreadable field, fall to 11 or 27.
int MapCategory(int clas, int raw)
{
    if (clas == 1)
        return raw >= 1 && raw <= 10 ? raw : 11;
    if ((raw >= 1 && raw <= 4) || (raw >= 16 && raw <= 21))
        return 21;
    switch (raw) {
    case 5:
        return 22;
    case 6:
        return 23;
    case 8:
        return 24;
    case 9:
        return 25;
    case 13:
        return 26;
    default:
        return 27;
    }
}

void TNewsStore::Clear()
{
    Items.clear();
    fnames_.clear();
    LastRep = 0;
    // Called last, so the hook finds the store already empty. Titles still has its old lines until
    // the next item is added.
    if (OnClear)
        OnClear();
}

int TNewsStore::FindItem(const QString& fname) const
{
    // Searched from the end, so the latest of several items with the same name is found.
    for (size_t i = Items.size(); i-- > 0;)
        if (Items[i].Fname == fname)
            return int(i) + 1;
    return 0;
}

bool TNewsStore::ParseListLine(int view, const QString& line, const QString& requestedCode)
{
    auto number = [](const QString& t, int def) {
        int v = 0;
        return ReadInt(t, v) ? v : def;
    };
    const QString f0 = TabField(line, 0);
    TNewsItem item;
    // The first field is date and time run together, 8 and then 6 characters. An unreadable part
    // becomes -1, which the check below refuses.
    item.Date = number(f0.mid(0, 8), -1);
    item.Time = number(f0.mid(8, 6), -1);
    const QString c = TabField(line, 1).trimmed();
    item.Clas = c == QLatin1String("n") || c == QLatin1String("k") ? 1 : c == QLatin1String("d") ? 2 : -1;
    item.Cate = MapCategory(item.Clas, number(TabField(line, 2), -1));
    const int client = number(TabField(line, 9), 0);
    bool clientKnown = false;
    for (int n : client_.ClientNos)
        clientKnown |= n == client;
    // Everything that can refuse the line comes before the first change to the store, so a refused
    // line leaves Items, Titles and the names untouched.
    if (item.Date <= 19991231 || item.Time < 0 || item.Time > 235959 || (item.Clas != 1 && item.Clas != 2) ||
        item.Cate >= 100 || !clientKnown)
        return false;
    if (int(Items.size()) >= kMaxNewsItems) {
        if (!surplusTraced_ && Trace)
            Trace(QStringLiteral("news list: more than %1 items, the rest ignored").arg(kMaxNewsItems));
        surplusTraced_ = true;
        return false;
    }
    if (Items.empty())
        Titles.clear();
    // In the code view the item takes the code asked for, which GetNewsList later compares to see
    // whether another code is wanted. Short codes are padded: "45" becomes "0045".
    QString code = view == 2 ? requestedCode : TabField(line, 4).left(4);
    while (code.size() < 4)
        code.prepend(QLatin1Char('0'));
    item.Code = code;
    // HasUnknownItem cuts names to the same 14 characters; the two must agree, or held items would
    // look new.
    item.Fname = TabField(line, 3).left(14);
    item.Pdf = TabField(line, 6).left(18);
    item.Import = number(TabField(line, 7), kNoValue);
    item.Point = number(TabField(line, 8), kNoValue);
    Items.push_back(item);
    fnames_.insert(item.Fname);
    Titles << TabField(line, 5);
    return true;
}

namespace {

// The text after the first line, and whether it is only blanks.
bool restIsBlank(const QString& answer)
{
    const qsizetype lf = answer.indexOf(QLatin1Char('\n'));
    if (lf < 0)
        return true;
    for (qsizetype i = lf + 1; i < answer.size(); ++i)
        if (!answer[i].isSpace())
            return false;
    return true;
}

} // namespace

TNewsStore::Result TNewsStore::GetNewsList(int view, int value, const QString& code)
{
    Result out;
    if (EnsureLogin && !EnsureLogin())
        return out;
    if (!client_.ConfLoaded)
        client_.LoadConf();
    if (!client_.ConfLoaded)
        return out;
    if (!client_.CodeListLoaded)
        client_.LoadCodeList();

    // Another list replaces the one held only once it came: a refused connection keeps what is shown.
    bool replace = !Items.empty() && (view != View || (view == 1 && value != Items.front().Date) ||
                                      (view == 2 && code != Items.front().Code));
    // The lowest Rep accepted for page 1. A replacement starts from 0, since the held number
    // belongs to another list.
    int floorRep = replace ? 0 : LastRep;

    std::vector<QString> pages;
    TListHeader head;
    bool full = Items.empty() || replace;
    if (!full) {
        if (!client_.FetchUrl(client_.ListUrl(view, value, code, 1, Items.back().Fname)))
            return out;
        const QString answer = client_.ListAnswer;
        head = ReadListHeader(answer.section(QLatin1Char('\n'), 0, 0));
        // With LastRep 5, an answer of Rep 4 is ignored, and so is one of Rep 5 that brings only
        // items already held. Rep 5 with a new item is appended, and Rep 6 leads to a full load.
        if (head.Rep < LastRep || !(head.Rep != LastRep || restIsBlank(answer) || HasUnknownItem(answer))) {
            out.fetched = true;
            return out;
        }
        if (head.Rep == LastRep) {
            pages.push_back(answer);
        } else {
            // The service rebuilt its list: load it again from page 1.
            replace = true;
            floorRep = head.Rep;
            // Makes the next call read the conf again before it asks for a list.
            client_.ConfLoaded = false;
            full = true;
        }
    }
    if (full) {
        for (int page = 1;; ++page) {
            if (page > kMaxPages) {
                if (Trace)
                    Trace(QStringLiteral("news list: more than %1 pages, the rest not asked for").arg(kMaxPages));
                break;
            }
            // Pages are only collected here, so a failure halfway leaves the held items as they
            // were.
            if (!client_.FetchUrl(client_.ListUrl(view, value, code, page)))
                return out;
            const QString answer = client_.ListAnswer;
            head = ReadListHeader(answer.section(QLatin1Char('\n'), 0, 0));
            if (page == 1 && head.Rep < floorRep)
                return out;
            pages.push_back(answer);
            // With Max 120 and pages ending at 50, 100 and 120, the loop stops after the third.
            if (head.End <= 0 || head.End >= head.Max)
                break;
        }
        if (replace)
            Clear();
        // Has to follow Clear, which sets LastRep to 0.
        LastRep = head.Rep;
    }
    View = view;
    requestedCode_ = code;
    out.fetched = true;
    if (TraceHeader)
        TraceHeader(head, int(pages.size()));
    if (head.Max == 0) {
        // An empty list has nothing to append; the conf is read again at once for a possibly new
        // news date and token.
        client_.ConfLoaded = false;
        client_.LoadConf();
        return out;
    }
    // Counted after a possible Clear, so it is 0 for a replaced list, and items added now get the
    // positions above it.
    out.heldBefore = int(Items.size());
    AppendAnswers(view, pages, code);
    out.countChanged = int(Items.size()) != out.heldBefore;
    return out;
}

bool TNewsStore::HasUnknownItem(const QString& answer) const
{
    // One hash lookup per line: linear in the answer, whatever is held.
    qsizetype start = answer.indexOf(QLatin1Char('\n'));
    for (qsizetype lf; start >= 0 && (lf = answer.indexOf(QLatin1Char('\n'), start + 1)) >= 0; start = lf)
        if (!Holds(TabField(answer.mid(start + 1, lf - start - 1), 3).left(14)))
            return true;
    return false;
}

int TNewsStore::AppendAnswers(int view, const std::vector<QString>& answers, const QString& code)
{
    std::vector<QString> lines;
    for (const QString& answer : answers) {
        qsizetype start = answer.indexOf(QLatin1Char('\n'));
        for (qsizetype lf; start >= 0 && int(lines.size()) < kMaxNewsItems &&
                           (lf = answer.indexOf(QLatin1Char('\n'), start + 1)) >= 0;
             start = lf)
            lines.push_back(answer.mid(start + 1, lf - start - 1));
    }
    int n = 0;
    // Parsed from the last line to the first, so that the newest item ends up in Items.back(),
    // whose name the next update sends. Lines A, B on page 1 and C on page 2 are stored as C, B,
    // A.
    for (size_t i = lines.size(); i-- > 0;)
        n += ParseListLine(view, lines[i], code) ? 1 : 0;
    return n;
}

std::vector<uint16_t> TNewsStore::Rows(int clas, int choice, const TLayoutSettings& layout) const
{
    std::vector<uint16_t> rows;
    // Walks from newest to oldest. The rows are positions from 1 and fit their 16 bits only while
    // the store holds at most 65535 items.
    for (size_t i = Items.size(); i-- > 0;)
        if (Items[i].Clas == clas && CategoryMatches(choice, Items[i].Cate, layout))
            rows.push_back(uint16_t(i + 1));
    return rows;
}

} // namespace qv::reader
