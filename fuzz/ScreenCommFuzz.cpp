// Feeds arbitrary bytes to the screening communication run's readers of the data server's
// replies: the date text (mode 83) with the archive names made of it, the latest-values records
// (mode 84), read and written back, and the five-minute records (mode 86) folded into the slot
// tables and merged into a stock's bars.
//
// Input: byte 0 picks the reply (mod 3); for mode 86 bytes 1-4 are the next minutes of the four
// markets and byte 5 the bar kind of the merge. The rest is the reply's payload.
#include "fuzz/FuzzFiles.h"
#include "screening/engine/QVSLatest.h"
#include "screening/engine/QVSMainte.h"
#include "screening/engine/QVSSockData.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>

using namespace qv;
using namespace qv::scr;

namespace {

bool printable(const QString& t)
{
    for (QChar c : t)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

bool sameRecord(const TLatestRecord& a, const TLatestRecord& b)
{
    char x[kLatestRecordSize], y[kLatestRecordSize];
    a.serialise(x);
    b.serialise(y);
    return std::memcmp(x, y, sizeof x) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t pick = data[0];
    switch (pick % 3) {
    case 0: {
        const QByteArray payload(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
        TScreenDates d;
        if (!ParseScreenDates(payload, d))
            break;
        fuzz::check(d.indexDate.size() == 8 && d.indexDate.toInt() >= 0, "an index date of 8 digits");
        fuzz::check(d.stockDate.size() <= 9 && d.marginDate.size() <= 9, "dates of at most 9 characters");
        // They go into the receive-date lines and the archive names.
        fuzz::check(printable(d.stockDate) && printable(d.marginDate), "dates without control characters");
        fuzz::check(d.weekEndFlag >= 0 && d.weekEndFlag <= 9 && d.weekStartFlag >= 0 && d.weekStartFlag <= 9,
                    "flags of one digit");
        for (int kind = 1; kind <= 12; ++kind) {
            const QString name = ArchiveName(kind, 5, d);
            if (name.isEmpty())
                continue;
            fuzz::check(name.size() == 17 && name.startsWith(QLatin1String("V01")), "an archive name of 17 characters");
            for (QChar c : name)
                fuzz::check(c.isLetterOrNumber() || c == u'.', "an archive name of letters and digits");
        }
        break;
    }
    case 1: {
        const QByteArray payload(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
        TReceivedData received;
        received.Latest = payload.left(payload.size() / kLatestRecordSize * kLatestRecordSize);
        for (int i = 0; i < received.LatestCount(); ++i) {
            const TLatestRecord r =
                TLatestRecord::parse(received.Latest.constData() + qsizetype(i) * kLatestRecordSize);
            char back[kLatestRecordSize];
            r.serialise(back);
            fuzz::check(sameRecord(TLatestRecord::parse(back), r), "a record written back reads the same");
            (void)r.traded();
        }
        break;
    }
    default: {
        if (size < 6)
            return 0;
        static TFiveMinuteState five;
        five.Clear();
        for (int m = 0; m < kFiveMinuteMarkets; ++m) {
            const int next = 1 + data[1 + m] % kDayMinutes;
            five.FromMinute[size_t(m)] = five.NextMinute[size_t(m)] = next;
        }
        const uint8_t merge = data[5];
        const QByteArray payload(reinterpret_cast<const char*>(data + 6), qsizetype(size - 6));
        const qsizetype records = payload.size() / kFiveMinuteRecordSize;
        for (qsizetype i = 0; i < records; ++i)
            (void)five.StoreReplyRecord(payload.constData() + i * kFiveMinuteRecordSize);
        fuzz::check(five.Minutes.size() <= size_t(std::min<qsizetype>(records, kMaxMinuteTables)),
                    "at most one minute table a record");
        five.LastSlot = 1 + merge % kDaySlots;
        five.BuildFiveMinuteTables();
        fuzz::check(five.Slots.size() == five.Minutes.size(), "one slot table a minute table");
        std::vector<TStoredBar> bars;
        for (const TFiveMinuteTable& t : five.Slots) {
            fuzz::check(five.FindSlots(t.Code, t.MarketIndex) != nullptr, "every slot table found again");
            const int market = t.MarketIndex == 4 ? 9 : t.MarketIndex;
            five.MergeFiveMinuteBars(t.Code, market, (merge & 0x80) != 0, bars);
        }
        fuzz::check(five.Slots.empty() || bars.size() == size_t(kMaxBars), "the bar buffer keeps its size");
        break;
    }
    }
    return 0;
}
