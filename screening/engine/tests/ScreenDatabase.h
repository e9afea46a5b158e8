#pragma once
// A local price database built from the test server's archives of a seeded market (day bars,
// margin balances and the financial side files), as the communication run leaves it, with each
// stock's section, loan flag and 225 membership in its index entries as the latest-value update
// writes them.

#include "screening/engine/ArchiveReader.h"
#include "screening/engine/QVSMainte.h"

#include "testserver/market/Market.h"
#include "testserver/screening/ScreeningArchives.h"

#include <QDir>
#include <QFile>

namespace qv::scr {

// Collects what the expansion reports, for the reason of a failure.
struct DatabaseBuildSink : TMainteSink {
    QString text;
    void ShowInfoMessage(const QString& title, const QString& l1, const QString&, const QString&, int, bool) override
    {
        text += title + u'|' + l1 + u'\n';
    }
    void ShowStatus(const QString&) override {}
    void AddProgressLine(const QString&) override {}
    void SetProgressMax(qint64) override {}
    void SetProgressPosition(qint64) override {}
    void SetProgressVisible(bool) override {}
};

// Builds the database into folder (ending with '/'); false with the reason in *why.
inline bool BuildScreenDatabase(ts::Market& market, const QString& folder, int hundreds, QString* why)
{
    DatabaseBuildSink sink;
    TScreenData data(folder, &sink);
    TDataMainte mainte(data, &sink);
    ts::ScreeningArchives archives(market);
    const ts::ScreeningDates dates = ts::screeningDatesOf(market);
    mainte.Dates = {dates.session.toString(QStringLiteral("yyyyMMdd")), dates.stockDataDate(), dates.weekEnd ? 1 : 0,
                    dates.marginDataDate(), dates.weekStart ? 1 : 0};
    mainte.BarHundreds = hundreds;
    for (int kind : {1, 4, 9}) {
        const QString exe = data.path(archives.archiveName(kind, hundreds));
        QFile f(exe);
        if (!f.open(QIODevice::WriteOnly) || f.write(archives.archive(kind, hundreds)) < 0) {
            *why = exe;
            return false;
        }
        f.close();
        const ArchiveResult r = ExtractArchiveFiles(exe, QDir(folder).path(), ArchiveFileList(kind));
        QFile::remove(exe);
        if (!r.ok || (kind != 9 && !mainte.ExpandCompressedData(kind))) {
            *why = QStringLiteral("kind %1: ").arg(kind) + sink.text;
            return false;
        }
    }
    for (const auto& [name, bytes] : {std::pair{QStringLiteral("CMLST.DAT"), archives.cmlst()},
                                      std::pair{QStringLiteral("QVSKRDATE.txt"), archives.krDates()}}) {
        QFile f(data.path(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            *why = name;
            return false;
        }
    }
    // Sections, loan flags and 225 membership as the latest-value update writes them.
    QFile index(data.path(QStringLiteral("SCGIDX.DAT")));
    if (!index.open(QIODevice::ReadWrite)) {
        *why = index.fileName();
        return false;
    }
    QByteArray all = index.readAll();
    for (const auto& inst : market.instruments()) {
        if (!inst.isStock() || inst.number > kLastCode)
            continue;
        char* p = all.data() + qsizetype(inst.number - kFirstCode) * kIndexRecordSize;
        if (p + kIndexRecordSize > all.data() + all.size())
            continue;
        TStockIndexRecord rec = TStockIndexRecord::parse(p);
        for (int slot = 1; slot <= kMarketSlots; ++slot)
            for (int fs = 1; fs <= kFileSlots; ++fs) {
                TStockIndexEntry& e = rec.at(slot, fs);
                if (e.RecordNo == kNoRecord)
                    continue;
                e.Section = inst.section;
                e.Loan = inst.loanStock ? 1 : 0;
                e.Group = (inst.flags & 1) ? 1 : 0;
            }
        rec.serialise(p);
    }
    index.seek(0);
    index.write(all);
    return true;
}

} // namespace qv::scr
