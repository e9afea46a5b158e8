#pragma once
// A small stock index file (SCGIDX.DAT) for the list editors' tests: every code unlisted except
// the listings given, on the daily file slot.
#include "screening/engine/QVSFio.h"

#include "platform/text/Sjis.h"

#include <QFile>

#include <cstring>
#include <vector>

namespace qv::scr::test {

struct TListing {
    int code;
    int slot;   // 1 Tokyo, 2 Osaka, 3 Nagoya
    int market; // 1, 2, 3, 5, 9
    int section = 11;
    bool margin = false;
    bool nikkei = false;
    const char16_t* name = u"テスト";
};

inline bool WriteStockIndex(const QString& folder, const std::vector<TListing>& listings)
{
    std::vector<TStockIndexRecord> recs(kCodeCount, InitStockIndexRecord());
    for (const TListing& l : listings) {
        TStockIndexRecord& r = recs[size_t(l.code - kFirstCode)];
        TStockIndexEntry& e = r.at(l.slot, 1);
        e.RecordNo = uint16_t(l.code - kFirstCode);
        e.Market = uint8_t(l.market);
        e.Section = uint8_t(l.section);
        e.Loan = l.margin ? 1 : 0;
        e.Group = l.nikkei ? 1 : 0;
        const QByteArray name = toSjis(sjisPadRight(QString::fromUtf16(l.name), 12)).left(12);
        r.setName(name.constData());
    }
    QByteArray bytes(qsizetype(kCodeCount) * kIndexRecordSize, 0);
    for (size_t i = 0; i < recs.size(); ++i)
        recs[i].serialise(bytes.data() + qsizetype(i) * kIndexRecordSize);
    QFile f(folder + QStringLiteral("/SCGIDX.DAT"));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace qv::scr::test
