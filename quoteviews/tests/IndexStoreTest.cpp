// The index price store: replies completed (gaps filled, today prepended), bad counts cut to fit,
// and the indicator kernels' edges.
#include "quoteviews/engine/IndexStore.h"

#include "platform/text/Sjis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qv {
namespace {

// Builds raw index replies byte by byte, loads them through ResetIndexPriceStore and checks either
// the resulting group or what the indicator functions compute from it. A TReply begins with a date
// header, add() appends one fixed-size record per index, and store() loads both into a fresh store
// and returns the group of its layout. Days run newest first, in the reply as in the stored group,
// so position 0 is the newest. The two constants are the record sizes in bytes; the reply's sector
// flag picks between them and also sets the day size and the tail fields.
constexpr int kMain = 4066, kSector = 5076;

// Copies the four bytes in the host's byte order and does not grow the buffer, so the vector must
// already reach o + 4.
void put32(std::vector<uint8_t>& b, size_t o, int32_t v) { std::memcpy(b.data() + o, &v, 4); }

// A reply: dates newest first (yyyymmdd) and per record its closes newest first (0 = open 0).
struct TReply {
    std::vector<uint8_t> header = std::vector<uint8_t>(1000, 0);
    std::vector<uint8_t> records;
    bool sector = false;
    int size() const { return sector ? kSector : kMain; }

    explicit TReply(bool s, int days) : sector(s)
    {
        // Writes 250 date slots and marks those past the given days with 2147483647. The
        // subtraction is plain integer arithmetic: with days = 3 the header starts 20240110,
        // 20240109, 20240108, and past ten days the numbers are no calendar dates, so the longer
        // replies check no dates.
        for (int d = 0; d < 250; ++d)
            put32(header, size_t(d) * 4, d < days ? 20240110 - d : 2147483647);
    }
    // closes[i] for day i (newest first); a value of 0 stands for a day with open 0.
    void add(int code, const std::vector<int32_t>& closes, int32_t latest = 2147483647, int32_t current = 2147483647)
    {
        const size_t base = records.size();
        // The zeroed record is added before p is taken, because resize may move the buffer. Days
        // beyond the given closes thereby keep an open of 0.
        records.resize(base + size_t(size()), 0);
        uint8_t* p = records.data() + base;
        const int16_t c = int16_t(code);
        std::memcpy(p, &c, 2);
        const QByteArray name = toSjis(u"指数");
        std::memcpy(p + 2, name.constData(), size_t(name.size()));
        // A sector day carries a fifth four-byte value, the volume, behind its four prices.
        const int dayBytes = sector ? 20 : 16;
        for (size_t d = 0; d < closes.size(); ++d) {
            const int32_t v = closes[d];
            for (int f = 0; f < 4; ++f)
                put32(records, base + 30 + d * size_t(dayBytes) + size_t(f) * 4, v);
            if (sector)
                put32(records, base + 30 + d * 20 + 16, 1000);
        }
        // The tail starts behind 250 day slots however many are filled: at 4030 in a main record
        // and at 5030 in a sector record.
        const size_t tail = base + 30 + 250 * size_t(dayBytes);
        put32(records, tail, latest);
        records[tail + 4] = 0xFF;
        records[tail + 5] = 0xFF;
        for (int f = 0; f < 4; ++f)
            put32(records, tail + 6 + size_t(f) * 4, current);
        // The sector tail holds a volume and its power of ten, 12 and 3 for 12000. The main tail
        // lacks the pair, so its 100 sits at tail + 22 instead of tail + 27.
        if (sector) {
            put32(records, tail + 22, 12);
            records[tail + 26] = 3;
            put32(records, tail + 27, 100);
        } else {
            put32(records, tail + 22, 100);
        }
    }
    TIndexGroup store() { return store(int(records.size()) / size()); }
    TIndexGroup store(int count)
    {
        TIndexPriceStore s;
        ClearIndexPriceStore(s);
        ResetIndexPriceStore(s, sector, header, records, count);
        return s.Groups[sector ? 1 : 0];
    }
};

TEST(IndexStore, GapsAreFilledFromTheOlderCloseAndTodayIsPrepended)
{
    TReply r(true, 5);
    // Newest first: 104, (open 0), 102, 101, (open 0 before any trade).
    r.add(201, {104, 0, 102, 101, 0}, 20240111, 110);
    const TIndexGroup g = r.store();
    ASSERT_EQ(g.Count, 1);
    // Of the five header days four are usable. With today in front they take positions 1 to 4,
    // which makes position 5 the first unused one.
    EXPECT_EQ(g.DayCounts[0], 4) << "the oldest open-0 day does not count";
    EXPECT_EQ(g.Dates[0], 20240111);
    EXPECT_EQ(g.Dates[1], 20240110);
    const auto& days = g.Recs[0].Days;
    EXPECT_EQ(days[0].Close, 110) << "today";
    EXPECT_EQ(days[0].Volume, 12000) << "today's volume x 10^3";
    EXPECT_EQ(days[1].Close, 104);
    EXPECT_EQ(days[2].Open, 102);
    EXPECT_EQ(days[2].Close, 102) << "the gap takes the older close";
    EXPECT_EQ(days[2].Volume, 0);
    EXPECT_EQ(days[5].Close, 0) << "beyond the usable days";
}

TEST(IndexStore, BadCountsAreCutToWhatThePayloadHolds)
{
    TReply r(false, 3);
    r.add(0, {100, 101, 102});
    r.add(10, {200, 201, 202});
    // Zero and negative counts must give an empty group although the payload holds two records.
    for (int count : {-5, 0})
        EXPECT_EQ(r.store(count).Count, 0) << count;
    EXPECT_EQ(r.store(2).Count, 2);
    EXPECT_EQ(r.store(51).Count, 2) << "more than the payload";
    EXPECT_EQ(r.store(1000).Count, 2);
}

TEST(IndexStore, KernelEdges)
{
    // rising(13, 100) yields 112, 111 down to 100: newest first, so prices climb as time passes.
    auto rising = [](int n, int from) {
        std::vector<int32_t> c; // newest first
        for (int k = n - 1; k >= 0; --k)
            c.push_back(from + k);
        return c;
    };
    {
        TReply r(false, 13);
        r.add(0, rising(13, 100));
        const TIndexGroup g = r.store();
        // 13 closes give 12 day-to-day changes, each a rise, so the line is 12 of 12. The newest
        // close, 112, is also the top of the range 100 to 112.
        EXPECT_DOUBLE_EQ(PsychologicalLine(g, 0, 1, 12), 100.0);
        EXPECT_DOUBLE_EQ(RangePosition(g, 0), 100.0);
    }
    {
        TReply r(false, 12);
        r.add(0, rising(12, 100));
        EXPECT_EQ(PsychologicalLine(r.store(), 0, 1, 12), kIndexEmpty) << "13 days needed";
    }
    {
        TReply r(false, 14);
        r.add(0, rising(14, 100));
        EXPECT_EQ(IndexRsi(r.store(), 0, 1, 14), kIndexEmpty) << "15 days needed";
    }
    {
        TReply r(false, 30);
        r.add(0, std::vector<int32_t>(30, 500));
        const TIndexGroup g = r.store();
        // On 30 equal closes the range and the sums of rises and falls are 0, and each kernel has
        // its own answer to that: 0, 50 or kIndexEmpty.
        EXPECT_DOUBLE_EQ(RangePosition(g, 0), 0.0) << "flat range";
        EXPECT_DOUBLE_EQ(IndexRsi(g, 0, 1, 14), 50.0);
        EXPECT_DOUBLE_EQ(SlowStochasticD(g, 0, 1, 25), 50.0);
        EXPECT_EQ(StochasticK(g, 0, 1, 9), kIndexEmpty);
    }
    {
        TReply r(false, 4);
        r.add(0, {103, 102, 101, 100});
        // Starts as true so that the check below proves the function cleared it.
        bool empty = true;
        EXPECT_EQ(LineBreakCount(r.store(), 0, 1, 3, empty), 3);
        EXPECT_FALSE(empty);
        TReply down(false, 5);
        // 99 lies below the three closes before it (103, 102, 101), so the run of 3 rises turns
        // into a first fall, -1.
        down.add(0, {99, 103, 102, 101, 100});
        EXPECT_EQ(LineBreakCount(down.store(), 0, 1, 3, empty), -1);
    }
}

TEST(IndexStore, CellTextsOfANameWithoutData)
{
    TReply r(false, 30);
    r.add(0, std::vector<int32_t>(30, 500), 2147483647, 510);
    TIndexGroup g = r.store();
    std::array<int, kFieldSlots> chars{};
    chars.fill(8);
    TIndexCells c = IndexCellTexts(g, 0, false, chars);
    // The current 510 stands against the 100 that add() puts at tail + 22; difference and
    // percentage both come to 410.
    EXPECT_EQ(c.Text[6].trimmed(), u"+410.00"_qs);
    EXPECT_EQ(c.Text[36].trimmed(), u"0.00"_qs);
    // The name alone turns the record into one without data; its prices are still filled in.
    g.Recs[0].Name = u"該当無し"_qs;
    c = IndexCellTexts(g, 0, false, chars);
    EXPECT_TRUE(c.NoData);
    EXPECT_EQ(c.Text[6].trimmed(), u"-.--"_qs);
    for (int slot : {4, 5, 31, 34, 36, 37, 41, 44})
        EXPECT_EQ(c.Text[size_t(slot)].trimmed(), u"----"_qs) << slot;
}

} // namespace
} // namespace qv
