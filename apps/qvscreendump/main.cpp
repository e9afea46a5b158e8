// Prints the screening program's files of a data folder as text:
//
//   qvscreendump <data folder> stock <code> [file slot 1-8]   index entries, splits, dates, bars
//   qvscreendump <data folder> dates                           the date table's newest dates
//   qvscreendump <data folder> result <n>                      QVRSL<nnn>.RSL
//   qvscreendump <data folder> swap <n>                        QVSSWAPF<n>.SWP
//   qvscreendump <data folder> list <n>                        QVREG<nnn>.COD as targets and text
//   qvscreendump <data folder> indicator <code> <id> [kind=1] [slot=1] [bar=1|all] [date=1]
//                [p=5,25,...] [m1=4] [m2=4] [crit=1]               an indicator's value at a bar
//
// Exit code 0, or 1 for bad arguments or a file that cannot be read.
#include "screening/engine/QVSCalc.h"
#include "screening/engine/QVSFio.h"
#include "screening/engine/ResultFiles.h"
#include "screening/engine/StockListFile.h"

#include "platform/text/LittleEndian.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

namespace {

using namespace qv::scr;

// Both streams are shared by the functions below and buffer separately, so messages and data may
// appear in a different order on a terminal than they were written. The buffers are flushed when
// the streams are destroyed at program exit.
QTextStream out(stdout);
QTextStream err(stderr);

// Receives the messages of the data classes and sends them to stderr, apart from the dump itself.
// Empty second and third lines are left out.
struct PrintSink : TMessageSink {
    void ShowInfoMessage(const QString& title, const QString& l1, const QString& l2, const QString& l3, int,
                         bool) override
    {
        err << title << ": " << l1 << (l2.isEmpty() ? QString() : u' ' + l2) << (l3.isEmpty() ? QString() : u' ' + l3)
            << '\n';
    }
};

QString value48(const qv::Real48Bytes& v)
{
    // The marker is compared as raw bytes before conversion, so it never shows up as an ordinary
    // number. Twelve digits are about what the 40-bit mantissa of a Real48 can hold.
    if (v == kNotComputable48)
        return QStringLiteral("--------");
    return QString::number(qv::real48ToDouble(v), 'g', 12);
}

// Writes one hit as one line, for both the result and the swap command. The code text is taken
// with an explicit length of 4, so it needs no terminating null. The name is streamed between two
// arg chains, not passed through arg, so a percent sign followed by a digit in it can't be taken
// for a placeholder.
void printHit(const THitRecord& h)
{
    out << QStringLiteral("%1 %2 %3 slot%4 m%5 sec%6 kind%7 ")
               .arg(h.HitNo, 4)
               .arg(QString::fromLatin1(h.CodeText.data(), 4))
               .arg(h.Code)
               .arg(h.MarketSlot)
               .arg(h.Market)
               .arg(h.Section)
               .arg(h.Kind)
        << h.name()
        << QStringLiteral(" time=%1 loan=%2 group=%3 limit=%4/%5 dec=%6 values=")
               .arg(h.Time)
               .arg(h.Loan)
               .arg(h.Group)
               .arg(h.LimitMark)
               .arg(h.CloseAtLimit)
               .arg(h.ShownDecimals);
    for (int i = 0; i < kConditionColumns; ++i)
        out << (i ? "," : "") << value48(h.Values[size_t(i)]);
    out << '\n';
}

// An onlySlot of 0 means every file slot. Only a missing index file or index record makes this
// return 1; a data file that can't be read is reported on stderr and its slot skipped, and the
// rest is still printed.
int dumpStock(TScreenData& data, int code, int onlySlot)
{
    if (!data.OpenStockIndexFile())
        return 1;
    TStockIndexRecord r;
    if (!data.ReadStockIndexRecord(r, code)) {
        err << "no index record for " << code << '\n';
        return 1;
    }
    // Must come before the bar loops, which take their dates from data.Dates and not from the
    // records.
    data.ReadDateTable();
    out << "code " << code << " name \"" << r.name() << "\"\n";
    for (int s = 0; s < kMaxSplits; ++s)
        if (r.Split[s].Date != kNoValue)
            out << QStringLiteral("split %1: %2 ratio %3 weekend %4\n")
                       .arg(s + 1)
                       .arg(r.Split[s].Date)
                       .arg(r.Split[s].Ratio)
                       .arg(r.Split[s].WeekEnd);
    for (int m = 1; m <= kMarketSlots; ++m)
        for (int k = 1; k <= kFileSlots; ++k) {
            const TStockIndexEntry& e = r.at(m, k);
            if (e.RecordNo == kNoRecord || (onlySlot && k != onlySlot))
                continue;
            out << QStringLiteral(
                       "market slot %1 %2: record %3 count %4 volexp %5 market %6 section %7 time %8 loan %9")
                       .arg(m)
                       .arg(KindName(k))
                       .arg(e.RecordNo)
                       .arg(e.Count)
                       .arg(e.VolumeExp)
                       .arg(e.Market)
                       .arg(e.Section)
                       .arg(e.Time)
                       .arg(e.Loan)
                << QStringLiteral(" dividend %1 decimals %2/%3\n").arg(e.Dividend).arg(e.Decimals).arg(e.ShownDecimals);
            QFile f(data.path(DataFileName(k)));
            // Records have a fixed size per file, so the position is the record number times that
            // size, counted from 0: record 3 starts after three whole records. The number is
            // widened to qint64 first so that the product can't overflow an int in a large file.
            const int size = k == kMarginSlot ? kMarginRecordSize : kBarRecordSize;
            if (!f.open(QIODevice::ReadOnly) || !f.seek(qint64(e.RecordNo) * size)) {
                err << "cannot read " << f.fileName() << '\n';
                continue;
            }
            const QByteArray rec = f.read(size);
            // The parse functions get a bare pointer without a length, so a record cut short at
            // the end of the file must not reach them.
            if (rec.size() != size)
                continue;
            if (k == kMarginSlot) {
                const auto pts = ParseMarginRecord(rec.constData());
                // The count comes from the index file, so it is also limited to kMaxBars, the
                // bound used for the parsed record. The points are indexed from 0 but the date
                // table from 1, hence i + 1.
                for (int i = 0; i < e.Count && i < kMaxBars; ++i)
                    out << QStringLiteral("  %1 %2 sell %3 buy %4\n")
                               .arg(i + 1, 3)
                               .arg(data.Dates.at(k, i + 1))
                               .arg(pts[size_t(i)].Sell)
                               .arg(pts[size_t(i)].Buy);
            } else {
                const auto bars = ParseBarRecord(rec.constData());
                for (int i = 0; i < e.Count && i < kMaxBars; ++i) {
                    const TStoredBar& b = bars[size_t(i)];
                    out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7\n")
                               .arg(i + 1, 3)
                               .arg(data.Dates.at(k, i + 1))
                               .arg(b.Open)
                               .arg(b.High)
                               .arg(b.Low)
                               .arg(b.Close)
                               .arg(b.Volume);
                }
            }
        }
    for (const char* name : {"SCVWEK.DAT", "SCVMON.DAT"}) {
        // The fourth letter tells the files apart: W in SCVWEK.DAT selects file slot 2, M in
        // SCVMON.DAT slot 3. The entry of that slot supplies the record number, here with 4 bytes
        // per record. This part ignores onlySlot.
        const int k = name[3] == 'W' ? 2 : 3;
        for (int m = 1; m <= kMarketSlots; ++m) {
            const TStockIndexEntry& e = r.at(m, k);
            QFile f(data.path(QString::fromLatin1(name)));
            if (e.RecordNo == kNoRecord || !f.open(QIODevice::ReadOnly) || !f.seek(qint64(e.RecordNo) * 4))
                continue;
            const QByteArray v = f.read(4);
            if (v.size() == 4)
                out << name << " market slot " << m << ": " << qv::le::u32(v.constData(), 0) << '\n';
        }
    }
    return 0;
}

// kind: bar kind 1-7; date: search-date index; bar: the bar index or "all" (every bar of the series).
int dumpIndicator(TScreenData& data, const QStringList& a)
{
    // Counts the program name, the folder, the command word, the code and the indicator id; the
    // options start at index 5.
    if (a.size() < 5)
        return 1;
    const int code = a[3].toInt();
    TConditionRow row;
    row.IndicatorId = uint8_t(a[4].toInt());
    row.CriterionId = 1;
    int kind = 1, slot = 1, dateIndex = 1, bar = 1;
    bool all = false;
    for (qsizetype k = 5; k < a.size(); ++k) {
        // Splits at the first equals sign, so p=5,25 gives the key p and the value 5,25. The test
        // for bar=all has to stand before the numeric bar branch, where "all" would convert to 0.
        // An unknown key ends the command with 1.
        const QString key = a[k].section(u'=', 0, 0), value = a[k].section(u'=', 1);
        if (key == u"kind")
            kind = value.toInt();
        else if (key == u"slot")
            slot = value.toInt();
        else if (key == u"date")
            dateIndex = value.toInt();
        else if (key == u"bar" && value == u"all")
            all = true;
        else if (key == u"bar")
            bar = value.toInt();
        else if (key == u"p") {
            // Takes at most eight numbers and ignores the rest; positions not given keep the
            // default of the condition row.
            const QStringList ps = value.split(u',');
            for (qsizetype i = 0; i < ps.size() && i < 8; ++i)
                row.BarCount[size_t(i)] = uint16_t(ps[i].toInt());
        } else if (key == u"m1")
            row.Mode1 = uint16_t(value.toInt());
        else if (key == u"m2")
            row.Mode2 = uint16_t(value.toInt());
        else if (key == u"crit")
            row.CriterionId = uint8_t(value.toInt());
        else
            return 1;
    }
    // The order matters: the range test stops a kind outside 1 to 7 before it is turned into a
    // file slot, and the files are opened only after that.
    if (kind < 1 || kind > 7 || !data.OpenStockIndexFile() || !data.OpenBarFiles(BarKindToFileSlot(kind)) ||
        !data.ReadDateTable())
        return 1;
    data.ReadKrDateFile();
    TSideData side(data);
    side.OpenSideDataFiles();
    TStockSeries series;
    // Only indicator ids 32, 33 and 34 ask ReadStockSeries for margin data.
    const bool margin = row.IndicatorId >= 32 && row.IndicatorId <= 34;
    if (!ReadStockSeries(data, &side, code, slot, kind, dateIndex, margin, true, true, series)) {
        err << "no series for " << code << " in market slot " << slot << '\n';
        return 1;
    }
    // Prints one bar, numbered from 1. A number beyond the end of the series shows 0 as its date,
    // since there is no bar to take one from. The two marker values are recognised with FloatEq
    // and shown as dashes or an infinity sign instead of as numbers.
    auto show = [&](int i) {
        const double v = ComputeIndicator(i, row, series);
        out << QStringLiteral("%1 %2 ").arg(i, 3).arg(i <= series.Count ? series.bar(i).Date : 0)
            << (FloatEq(v, kNotComputable) ? QStringLiteral("--------")
                : FloatEq(v, kOverflow)    ? QStringLiteral("  ∞  ")
                                           : QString::number(v, 'g', 15))
            << '\n';
    };
    // An empty series prints nothing here, and the command still succeeds.
    if (all)
        for (int i = 1; i <= series.Count; ++i)
            show(i);
    else
        show(bar);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 3) {
        err << "usage: qvscreendump <data folder> stock <code> [slot] | dates | result <n> | swap <n> | list <n> | "
               "indicator <code> <id> [...]\n";
        return 1;
    }
    // Declared before the data object, which receives its address, so that it is destroyed after
    // it.
    PrintSink sink;
    TScreenData data(a[1], &sink);
    data.LoadCodeNameTable();
    const QString what = a[2];
    // A missing number becomes -1, which lies below the ranges of result, swap and list, so those
    // commands fall through to the "bad arguments" message at the end.
    const int n = a.size() > 3 ? a[3].toInt() : -1;
    if (what == u"stock" && n >= kFirstCode && n <= kLastCode)
        return dumpStock(data, n, a.size() > 4 ? a[4].toInt() : 0);
    if (what == u"dates") {
        if (!data.ReadDateTable())
            return 1;
        for (int k = 1; k <= kFileSlots; ++k) {
            out << KindName(k) << ':';
            for (int i = 1; i <= 5; ++i)
                out << ' ' << data.Dates.at(k, i);
            out << '\n';
        }
        return 0;
    }
    // The comma expression prints the message and then yields 1 as the exit code.
    if (what == u"indicator")
        return dumpIndicator(data, a) == 0 ? 0 : (err << "bad arguments\n", 1);
    // The load calls below fill this store, and the printing code then reads Hits and Search from
    // it.
    TResultStore store(data);
    if (what == u"result" && n >= 0 && n <= 999) {
        data.ReadDateTable();
        TResultFileHeader h;
        if (!store.LoadResultFile(n, h))
            return 1;
        out << QStringLiteral("date %1 count %2 format %3 sort %4/%5 date index %6 rewritten %7\n")
                   .arg(h.Date)
                   .arg(h.Count)
                   .arg(h.Format)
                   .arg(h.SortColumn)
                   .arg(h.SortDirection)
                   .arg(h.DateIndex)
                   .arg(h.Rewritten ? 1 : 0);
        for (const auto& hit : store.Hits)
            printHit(hit);
        return 0;
    }
    if (what == u"swap" && n >= 1 && n <= 9) {
        if (!store.LoadResultSwapFile(n)) {
            err << "no swap file " << n << '\n';
            return 1;
        }
        // A reference into the store, not a copy, so it describes the swap file loaded last.
        const TSearchHeader& s = store.Search;
        out << QStringLiteral("condition %1 saved %2 date %3 index %4 hits %5 rows %6 bar kind %7 title \"")
                   .arg(s.Condition)
                   .arg(s.Saved)
                   .arg(s.Date)
                   .arg(s.DateIndex)
                   .arg(s.HitCount)
                   .arg(s.RowCount)
                   .arg(s.BarKind)
            << s.title() << "\"\n";
        for (const auto& hit : store.Hits)
            printHit(hit);
        return 0;
    }
    // The list is read twice: first as title and entries, then as search targets. Without the text
    // the command fails, but when the targets can't be read they are just left out and the exit
    // code stays 0.
    if (what == u"list" && n >= 1 && n <= 999) {
        TStockListText text;
        if (!ReadCodeListText(data, n, text)) {
            err << "no list " << n << '\n';
            return 1;
        }
        out << "title \"" << text.title << "\"\n";
        for (const auto& [code, digit] : text.entries)
            out << code << ' ' << digit << '\n';
        // Opened before ReadCodeListFile is called on the same data object; the result isn't
        // checked here, as the text part has already been printed.
        data.OpenStockIndexFile();
        TTargetList targets;
        if (ReadCodeListFile(data, n, 1, targets))
            for (const auto& t : targets)
                out << QStringLiteral("target %1 slot %2 market %3\n").arg(t.Code).arg(t.MarketSlot).arg(t.Market);
        return 0;
    }
    // Reached by an unknown command word and by a number outside its command's range.
    err << "bad arguments\n";
    return 1;
}
