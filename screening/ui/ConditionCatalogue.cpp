/*
 * Collects what the condition lists show and turns it into table text. LoadConditionCatalogue goes
 * through the condition numbers, takes title and bar kind from the condition file and date and
 * hits from the result file of the same number, and packs the entries in ascending order. The two
 * row builders read that catalogue without touching the disk and share the texts for dates and bar
 * kinds. The remaining functions stand apart: they word the searched markets and look up which
 * numbered files exist.
 */
#include "screening/ui/ConditionCatalogue.h"

#include "screening/engine/ConditionFile.h"
#include "screening/engine/StockListFile.h"

#include "platform/text/Format.h"
#include "platform/text/Real48.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace qv::scr {

// Searches the first Count entries, since those behind them are blank fillers. The pointer goes
// into Entries and is invalid after the next LoadConditionCatalogue, which assigns the vector
// anew.
const TConditionCatalogueEntry* TConditionCatalogue::find(int number) const
{
    for (int i = 0; i < Count; ++i)
        if (Entries[size_t(i)].Number == number)
            return &Entries[size_t(i)];
    return nullptr;
}

void LoadConditionCatalogue(TScreenData& data, TResultStore& results, TConditionCatalogue& out)
{
    out.Count = 0;
    out.Entries.assign(999, TConditionCatalogueEntry{});
    // The catalogue never speaks: a file that cannot be read just shows without a title.
    TMessageSink* sink = data.sink();
    // Puts the sink aside for the whole loop. It is put back after the loop, so a return added in
    // between would leave data without its messages.
    data.setSink(nullptr);
    for (int n = 1; n <= 999; ++n) {
        if (!QFile::exists(data.path(ConditionFileName(n))))
            continue;
        // Takes the next free entry, so the catalogue has no gaps: with files 2 and 7 alone they
        // become entries 0 and 1. Look up by Number, not by index.
        TConditionCatalogueEntry& e = out.Entries[size_t(out.Count++)];
        e.Number = uint16_t(n);
        TConditionRecord head;
        if (ReadConditionHeader(data, n, head)) {
            e.Title = head.title().trimmed();
            e.BarKind = head.BarKind;
        } else {
            // An unreadable file keeps its place and number in the list and counts as daily bars.
            e.BarKind = 1;
        }
        TResultFileHeader rh;
        // 2147483647 marks a result header without a search date. The entry then keeps its default
        // date and hits, as it does when the header cannot be read.
        if (results.ReadResultHeader(n, rh) && rh.Date != 2147483647) {
            e.Date = rh.Date;
            e.Hits = rh.Count;
            e.BarDateTime = rh.BarDateTime;
        }
    }
    data.setSink(sink);
}

QString BarKindName(int barKind)
{
    static const char16_t* const names[] = {u"日足", u"週足", u"月足", u"05分足", u"10分足", u"15分足", u"30分足"};
    // Kinds outside 1 to 7 read as daily, which also keeps the index inside the table.
    if (barKind < 1 || barKind > 7)
        barKind = 1;
    return QString::fromUtf16(names[barKind - 1]);
}

QString ResultDateText(int32_t date, int barKind, double barDateTime)
{
    if (date == 2147483647)
        return QStringLiteral("----/--/--");
    // The width of 8 keeps the cuts in place: 20240315 is divided into 2024, 03 and 15 and becomes
    // 2024/03/15.
    const QString d = Format("%8d", {date});
    QString text = d.mid(0, 4) + u'/' + d.mid(4, 2) + u'/' + d.mid(6, 2);
    // The time is added for the intraday kinds 4 to 7 and when a bar time above zero is stored.
    // The fraction of barDateTime is the time of day, so .5 gives (12:00).
    if (barKind >= 4 && barKind <= 7 && FloatGE(barDateTime, 0) && !FloatIsZero(barDateTime)) {
        const QDateTime t = fromTDateTime(barDateTime);
        text += u'(' + t.time().toString(QStringLiteral("HH:mm")) + u')';
    }
    return text;
}

// Gives one of two layouts. Modes 2 to 4 list the existing conditions without gaps. Other modes,
// and an empty catalogue, give 1000 rows in which the row number is the condition number. Row 0 is
// the heading in both.
std::vector<QStringList> ConditionListRows(const TConditionCatalogue& cat, int mode)
{
    const bool listed = mode >= 2 && mode <= 4 && cat.Count > 0;
    std::vector<QStringList> rows(listed ? size_t(cat.Count + 1) : 1000);
    rows[0] = {QStringLiteral("No"), QStringLiteral("登録名"), QStringLiteral("検索日(時間)"), QStringLiteral("足種")};
    // Fills all 999 numbers as unregistered first. The loop below then overwrites the rows that
    // have an entry.
    if (!listed)
        for (int r = 1; r <= 999; ++r)
            rows[size_t(r)] = {Format("%3d", {r}), QStringLiteral("-- 未登録 --"), QStringLiteral("----/--/--"),
                               QString()};
    for (int i = 1; i <= cat.Count; ++i) {
        const TConditionCatalogueEntry& e = cat.Entries[size_t(i - 1)];
        // Condition 7 as the second entry goes to row 2 in the short layout and to row 7 in the
        // full one.
        const int row = listed ? i : e.Number;
        if (row < 1 || row >= int(rows.size()))
            continue;
        QString date = ResultDateText(e.Date, e.BarKind, e.BarDateTime);
        if (e.hasResult())
            date = Format("%10s", {date});
        rows[size_t(row)] = {Format("%3d", {int(e.Number)}), e.Title, date, BarKindName(e.BarKind)};
    }
    return rows;
}

std::vector<QStringList> ResultConditionRows(const TConditionCatalogue& cat)
{
    // At least one row follows the heading. An empty catalogue gets a blank one, so the table
    // never consists of the heading alone.
    std::vector<QStringList> rows(size_t(std::max(cat.Count, 1) + 1));
    rows[0] = {QStringLiteral("No"), QStringLiteral("登録名"), QStringLiteral("検索日(時間)"), QStringLiteral("件数"),
               QStringLiteral("足種")};
    if (cat.Count == 0) {
        rows[1] = {QString(), QString(), QString(), QString(), QString()};
        return rows;
    }
    for (int i = 1; i <= cat.Count; ++i) {
        const TConditionCatalogueEntry& e = cat.Entries[size_t(i - 1)];
        QStringList& r = rows[size_t(i)];
        // 65535 stands for no number here and for no hit count further down. Both are shown as
        // dashes and not as figures.
        r << (e.Number == 65535 ? Format("%3s", {QStringLiteral("---")}) : Format("%3d", {int(e.Number)}));
        r << (e.Title.isEmpty() ? QString() : Format("%32s", {e.Title}));
        r << (e.hasResult() ? ResultDateText(e.Date, e.BarKind, e.BarDateTime)
                            : Format("%8s", {QStringLiteral("----/--/--")}));
        r << (e.Hits == 65535 ? Format("%8s", {QStringLiteral("------")}) : Format("%8d", {e.Hits}));
        // An unknown kind stays blank here, so the range is tested before BarKindName, which would
        // answer with daily.
        r << (e.BarKind >= 1 && e.BarKind <= 7 ? BarKindName(e.BarKind) : QString());
    }
    return rows;
}

// Bytes 0 to 8 are the market groups, 9 the previous result and 10 the stock list. The previous
// result goes before the stock list, and both go before the markets. Bytes 0 and 7 alone give
// 東Ｐ+225.
QString DescribeSearchTargets(const std::array<uint8_t, 18>& f)
{
    static const char16_t* const names[] = {u"東Ｐ", u"東Ｓ", u"東Ｇ", u"東貸", u"名Ｐ",
                                            u"名Ｍ", u"名貸", u"225",  u"貸全"};
    QString text;
    if (f[9])
        text = QStringLiteral("前回結果");
    else if (f[10])
        text = QStringLiteral("銘柄登録");
    else {
        QStringList parts;
        for (int i = 0; i < 9; ++i)
            if (f[size_t(i)])
                parts << QString::fromUtf16(names[i]);
        text = parts.join(u'+');
    }
    // When all nine groups are set, one word replaces the joined names. This is decided last and
    // also replaces a text chosen from byte 9 or 10.
    bool all = true;
    for (int i = 0; i < 9; ++i)
        all = all && f[size_t(i)] != 0;
    return all ? QStringLiteral("全市場") : text;
}

// 0 is a valid number here as well as 1 to 999. Other numbers give false without a look at the
// disk.
bool StockListFileExists(const TScreenData& data, int n)
{
    return n >= 0 && n <= 999 && QFile::exists(data.path(StockListFileName(n)));
}

bool ResultFileExists(const TScreenData& data, int n)
{
    return n >= 0 && n <= 999 && QFile::exists(data.path(ResultFileName(n)));
}

// The three characters after the five of QVREG are the number, so QVREG012.COD counts as 12. The
// pattern also lets letters through, and ok sorts those names out. Without a numbered file the
// result is 0.
int FindHighestStockListNumber(const TScreenData& data)
{
    int best = 0;
    const QStringList names = QDir(data.folder()).entryList({QStringLiteral("QVREG???.COD")}, QDir::Files);
    for (const QString& name : names) {
        bool ok = false;
        const int n = name.mid(5, 3).toInt(&ok);
        if (ok && n > best && n <= 999)
            best = n;
    }
    return best;
}

} // namespace qv::scr
