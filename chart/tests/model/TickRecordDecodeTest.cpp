// The block decode of tick records must give, bit for bit, what decoding each record and taking
// its time and volume in order gives, on hostile fields, and must read no byte past the last record.
#include <gtest/gtest.h>

#include "chart/model/RirarDraw.h"
#include "core/protocol/ChartReplyLayout.h"

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace qv;

namespace {

void put32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

struct Decoded {
    std::vector<TTickRecord> records;
    std::vector<int32_t> time, volume;
    int64_t base = 0;
    explicit Decoded(int ticks) : records(static_cast<size_t>(ticks) + 1), time(records.size()), volume(records.size())
    {
    }
};

// The definition: each record on its own, its time and volume taken in order.
Decoded oneByOne(const uint8_t* rec, int first, int last, TTickColumnFill fill)
{
    Decoded d(last);
    for (int i = first; i <= last; ++i) {
        d.records[static_cast<size_t>(i)] = TTickRecord::fromBytes(rec + static_cast<size_t>(i - first) * kTickRecSize);
        fill.Take(d.records[static_cast<size_t>(i)], d.time[static_cast<size_t>(i)], d.volume[static_cast<size_t>(i)]);
    }
    d.base = fill.Base;
    return d;
}

} // namespace

TEST(TickRecordDecode, GivesWhatEachRecordTakenInOrderGives)
{
    // Cumulative volumes where a 32-bit difference wraps, hits either end of the range or meets an
    // empty field; times on the wrap's edge and empty.
    const int32_t volumes[] = {kEmpty, INT32_MIN, INT32_MIN + 1, INT32_MIN + 2, -1, 0, 1, 1000, INT32_MAX - 1, -1000};
    const uint16_t times[] = {65535, 35999, 36000, 0, 64799, 40000};
    std::mt19937 random(20261216);
    for (int trial = 0; trial < 3000; ++trial) {
        const int count = static_cast<int>(random() % 23);
        const int first = 1 + static_cast<int>(random() % 5);
        const int last = first + count - 1;
        // The records end where the allocation ends: a read past them is caught by the sanitizer.
        std::vector<uint8_t> wire(static_cast<size_t>(count) * kTickRecSize);
        for (auto& b : wire)
            b = static_cast<uint8_t>(random());
        int32_t cum = static_cast<int32_t>(random() % 100000);
        for (int k = 0; k < count; ++k) {
            uint8_t* p = wire.data() + static_cast<size_t>(k) * kTickRecSize;
            put16(p, random() % 3 == 0 ? times[random() % 6] : static_cast<uint16_t>(random() % 64800));
            cum += static_cast<int32_t>(random() % 500);
            put32(p + 16, random() % 4 == 0 ? volumes[random() % 10] : cum);
        }
        TTickColumnFill fill;
        fill.Flags = static_cast<uint8_t>(random() % 4);
        fill.RangeIndex = random() % 8 == 0;
        const int64_t bases[] = {0, 12345, INT32_MIN, INT32_MAX, int64_t{INT32_MAX} + 5, int64_t{INT32_MIN} - 5};
        fill.Base = bases[random() % 6];
        const std::string what = "trial " + std::to_string(trial);

        const Decoded want = oneByOne(wire.data(), first, last, fill);
        Decoded got(last);
        DecodeTickRecords(wire.data(), first, last, got.records.data(), got.time.data(), got.volume.data(), fill);
        for (int i = first; i <= last; ++i) {
            const TTickRecord& a = want.records[static_cast<size_t>(i)];
            const TTickRecord& b = got.records[static_cast<size_t>(i)];
            ASSERT_TRUE(a.Time == b.Time && a.Seq == b.Seq && a.Price == b.Price && a.Quote1 == b.Quote1 &&
                        a.Quote2 == b.Quote2 && a.CumVolume == b.CumVolume && a.AskQty == b.AskQty &&
                        a.BidQty == b.BidQty && a.Flags == b.Flags)
                << what << " tick " << i;
            ASSERT_EQ(got.time[static_cast<size_t>(i)], want.time[static_cast<size_t>(i)]) << what << " time " << i;
            ASSERT_EQ(got.volume[static_cast<size_t>(i)], want.volume[static_cast<size_t>(i)])
                << what << " volume " << i;
        }
        ASSERT_EQ(fill.Base, want.base) << what; // the next piece goes on from the same volume
    }
}
