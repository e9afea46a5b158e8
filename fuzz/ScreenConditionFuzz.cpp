// Feeds arbitrary bytes to the screening engine's readers of user and side files: a condition
// file QVSEL<nnn>.JKN read back through the repairs, and a stock's index entry, price record and
// financial side records turned into a series whose every indicator id is computed.
//
// Input: byte 0 even: the rest is the condition file; odd: the rest is an 816-byte index record,
// a 10000-byte price record, a 206-byte financial record and a 1102-byte settlement record (zero
// filled when short), then the bar kind and the bar index.
#include "screening/engine/ConditionFile.h"
#include "screening/engine/QVSCalc.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace qv::scr;

namespace {

struct NullSink : TMessageSink {
    void ShowInfoMessage(const QString&, const QString&, const QString&, const QString&, int, bool) override {}
};

void condition(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static NullSink sink;
    static TScreenData folder(dir.path() + u'/', &sink);
    QFile f(folder.path(ConditionFileName(1)));
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(reinterpret_cast<const char*>(data), qint64(size));
    f.close();
    TConditionRecord r;
    if (ReadConditionFile(folder, r, 1)) {
        if (r.RowCount > kConditionRows || r.BarKind < 1 || r.BarKind > 7)
            __builtin_trap();
        WriteConditionFile(folder, r, 2);
    }
}

void series(const uint8_t* data, size_t size)
{
    constexpr size_t need = kIndexRecordSize + kBarRecordSize + kZaimuSize + kKessanSize + 2;
    QByteArray b(reinterpret_cast<const char*>(data), qsizetype(std::min(size, need)));
    b.resize(qsizetype(need), '\0');
    const char* p = b.constData();
    const TStockIndexRecord index = TStockIndexRecord::parse(p);
    const std::vector<TStoredBar> bars = ParseBarRecord(p + kIndexRecordSize);
    static TDateTable dates;
    static const std::vector<TKrDate> calendar;
    static TStockSeries s;
    const int kind = 1 + uint8_t(p[need - 2]) % 7;
    const int bar = 1 + uint8_t(p[need - 1]) % 502;
    for (int k = 1; k <= kMaxBars; ++k)
        for (int slot = 1; slot <= kFileSlots; ++slot)
            dates.at(slot, k) = 20240000 + k;
    BuildStockSeries(index, bars, {}, kind, false, s, 1, 1301, dates, calendar, 1);
    s.Zaimu = TFinancialRecord::parse(p + kIndexRecordSize + kBarRecordSize);
    s.Kessan = TSettlementRecord::parse(p + kIndexRecordSize + kBarRecordSize + kZaimuSize);
    SortSettlementEntries(s);
    s.HasSideData = 1;
    for (int id = 1; id <= 239; ++id) {
        TConditionRow row;
        row.IndicatorId = uint8_t(id);
        for (int crit : {1, 10, 12}) {
            row.CriterionId = uint8_t(crit);
            for (int k = 0; k < 8; ++k)
                row.BarCount[size_t(k)] = uint16_t(1 + (uint8_t(p[k]) % 30));
            row.Mode1 = uint8_t(p[8]) % 12;
            row.Mode2 = uint8_t(p[9]) % 3;
            const double v = ComputeIndicator(bar, row, s);
            if (v != v)
                __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] % 2 == 0)
        condition(data + 1, size - 1);
    else
        series(data + 1, size - 1);
    return 0;
}
