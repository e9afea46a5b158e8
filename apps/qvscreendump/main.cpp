// Prints the screening program's files of a data folder as text:
//
//   qvscreendump <data folder> stock <code> [file slot 1-8]   index entries, splits, dates, bars
//   qvscreendump <data folder> dates                           the date table's newest dates
//   qvscreendump <data folder> result <n>                      QVRSL<nnn>.RSL
//   qvscreendump <data folder> swap <n>                        QVSSWAPF<n>.SWP
//   qvscreendump <data folder> list <n>                        QVREG<nnn>.COD as targets and text
//
// Exit code 0, or 1 for bad arguments or a file that cannot be read.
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

QTextStream out(stdout);
QTextStream err(stderr);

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
    if (v == kNotComputable48)
        return QStringLiteral("--------");
    return QString::number(qv::real48ToDouble(v), 'g', 12);
}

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

int dumpStock(TScreenData& data, int code, int onlySlot)
{
    if (!data.OpenStockIndexFile())
        return 1;
    TStockIndexRecord r;
    if (!data.ReadStockIndexRecord(r, code)) {
        err << "no index record for " << code << '\n';
        return 1;
    }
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
            const int size = k == kMarginSlot ? kMarginRecordSize : kBarRecordSize;
            if (!f.open(QIODevice::ReadOnly) || !f.seek(qint64(e.RecordNo) * size)) {
                err << "cannot read " << f.fileName() << '\n';
                continue;
            }
            const QByteArray rec = f.read(size);
            if (rec.size() != size)
                continue;
            if (k == kMarginSlot) {
                const auto pts = ParseMarginRecord(rec.constData());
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 3) {
        err << "usage: qvscreendump <data folder> stock <code> [slot] | dates | result <n> | swap <n> | list <n>\n";
        return 1;
    }
    PrintSink sink;
    TScreenData data(a[1], &sink);
    data.LoadCodeNameTable();
    const QString what = a[2];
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
    if (what == u"list" && n >= 1 && n <= 999) {
        TStockListText text;
        if (!ReadCodeListText(data, n, text)) {
            err << "no list " << n << '\n';
            return 1;
        }
        out << "title \"" << text.title << "\"\n";
        for (const auto& [code, digit] : text.entries)
            out << code << ' ' << digit << '\n';
        data.OpenStockIndexFile();
        TTargetList targets;
        if (ReadCodeListFile(data, n, 1, targets))
            for (const auto& t : targets)
                out << QStringLiteral("target %1 slot %2 market %3\n").arg(t.Code).arg(t.MarketSlot).arg(t.Market);
        return 0;
    }
    err << "bad arguments\n";
    return 1;
}
