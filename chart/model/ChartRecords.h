#pragma once
// Records of the chart engine: the unified bar, the received wire records (copied
// byte for byte from the chart replies) and the registered indicator entry.
// Wire records are parsed from and written to their exact byte layout here, once; the
// replies' layout around them (head, counts, sizes, slots per day) is core/protocol/ChartReplyLayout.h.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <cassert>

#include <QString>

#include "core/protocol/ChartReplyLayout.h"
#include "core/numbers/NumberText.h" // kEmptyValue (2147483647): also the empty element of a value series
#include "platform/text/LittleEndian.h"

namespace qv {

constexpr int32_t kEmpty = 2147483647; // empty integer field
constexpr double kEmptyValueUnsigned = 4294967295.0;

// Capacities of the engine's arrays.
constexpr int kMaxChartBars = 28800;
constexpr int kMaxTicks = kTickCapacity;
constexpr int kMaxTickList = kExecutionCapacity;
constexpr int kMaxMinuteDays = kMinuteReplyDays;
constexpr int kMinutesPerDayMax = kMaxMinuteSlotsPerDay;
constexpr int kDayBarHalf = kDayBarReplyCapacity; // as received; the other half adjusted for rights-offs
constexpr int kMaxDayBars = 2 * kDayBarHalf;
constexpr int kMaxMargins = kMarginReplyCapacity;
constexpr int kMaxTech = 99;
constexpr int kMaxInfoSeries = 27;
constexpr int kMaxDrawObjects = 100;
constexpr int kMaxTickSlots = 5220;
constexpr int kPaneKinds = 8;
constexpr int kLegendSlots = 10;
constexpr int kBandColumnsMax = 5000;

// A minute day with all its slots.
constexpr int kMinuteDaySize = static_cast<int>(MinuteDayBytes(kMinutesPerDayMax));

// A fixed-capacity array indexed from 1 (element 0 exists but is never used).
// Storage lives on the heap so that an engine object stays small on the stack.
template <typename T, int N>
class TArray1 {
public:
    TArray1() : d_(new T[N + 1]()) {}
    T& operator[](int i)
    {
        assert(i >= 0 && i <= N);
        return d_[i];
    }
    const T& operator[](int i) const
    {
        assert(i >= 0 && i <= N);
        return d_[i];
    }
    static constexpr int capacity() { return N; }
    // Exchanges the storage of two arrays (no element is copied).
    void swap(TArray1& other) noexcept { d_.swap(other.d_); }
    T* data() { return d_.get(); }
    const T* data() const { return d_.get(); }
    void fill(const T& v)
    {
        for (int i = 0; i <= N; ++i)
            d_[i] = v;
    }

private:
    std::unique_ptr<T[]> d_;
};

// The engine's unified bar (nine 32-bit words).
struct TChartBar {
    int32_t Key = kEmpty; // tick: internal time; minute: DDHHMM; day modes: YYYYMMDD
    int32_t Open = kEmpty;
    int32_t High = kEmpty;
    int32_t Low = kEmpty;
    int32_t Close = kEmpty;
    int32_t Volume = 0;
    int32_t SplitFactor = 100000;
    int32_t RefPrice = kEmpty;
    int32_t CumVolume = kEmpty;
};
static_assert(sizeof(TChartBar) == 36);

// Received tick (29 bytes on the wire).
struct TTickRecord {
    uint16_t Time = 65535; // seconds since 06:00 as sent (restarts after midnight)
    int16_t Seq = 0;
    int32_t Price = kEmpty;     // trade price
    int32_t Quote1 = kEmpty;    // first quote price (ask)
    int32_t Quote2 = kEmpty;    // second quote price (bid)
    int32_t CumVolume = kEmpty; // cumulative volume of the day
    int32_t AskQty = 0;
    int32_t BidQty = 0;
    uint8_t Flags = 0;

    // Inline: a reply's tens of thousands of ticks are decoded field by field straight into
    // their place in the engine.
    static TTickRecord fromBytes(const uint8_t* p)
    {
        TTickRecord r;
        r.Time = le::u16(p, 0);
        r.Seq = le::i16(p, 2);
        r.Price = le::i32(p, 4);
        r.Quote1 = le::i32(p, 8);
        r.Quote2 = le::i32(p, 12);
        r.CumVolume = le::i32(p, 16);
        r.AskQty = le::i32(p, 20);
        r.BidQty = le::i32(p, 24);
        r.Flags = p[28];
        return r;
    }
    void toBytes(uint8_t* p) const;
};

// One execution of the tick list (11 bytes).
struct TTickListEntry {
    uint16_t Time = 65535;
    int32_t Price = kEmpty;
    int32_t Volume = 0;
    uint8_t Flags = 0;

    static TTickListEntry fromBytes(const uint8_t* p)
    {
        TTickListEntry e;
        e.Time = le::u16(p, 0);
        e.Price = le::i32(p, 2);
        e.Volume = le::i32(p, 6);
        e.Flags = p[10];
        return e;
    }
    void toBytes(uint8_t* p) const;
};

// One minute of a minute day (20 bytes).
struct TMinuteBar {
    int32_t Open = kEmpty;
    int32_t High = kEmpty;
    int32_t Low = kEmpty;
    int32_t Close = kEmpty;
    int32_t CumVolume = kEmpty;
};

// One day of 1-minute bars: a date, one bar a minute slot of the day, the trailer (28,822
// bytes with all 1440 slots; a reply's days hold the slots of their market kind).
struct TMinuteDay {
    int32_t Date = 0;                                     // YYYYMMDD; 0 (or 2147483647) = no data
    std::array<TMinuteBar, kMinutesPerDayMax + 1> Bars{}; // [1..1440]
    uint8_t Byte28804 = 0;
    int32_t RefPrice = kEmpty;      // previous close
    int32_t EveningVolume = kEmpty; // volume carried into the evening part
    uint8_t Byte28813 = 0;
    std::array<uint8_t, 6> SplitRatioRaw{}; // 6-byte real
    uint16_t FilledCount = 0;               // minute slots filled that day

    bool isEmpty() const { return Date == 0 || Date == kEmpty; }
    double splitRatio() const;
    // A block of `slotCount` bars (MinuteDayBytes(slotCount) bytes); bars above `slotCount` are left as they are.
    static void fromBytes(const uint8_t* p, TMinuteDay& out, int slotCount = kMinutesPerDayMax);
    void toBytes(uint8_t* p, int slotCount = kMinutesPerDayMax) const;
};

// Day, week or month bar (34 bytes).
struct TDayBar {
    int32_t Date = 0;
    int32_t Open = kEmpty;
    int32_t High = kEmpty;
    int32_t Low = kEmpty; // 0 = none
    int32_t Close = kEmpty;
    int32_t Volume = 0;
    int32_t Count = 0;
    int32_t SplitFactor = 100000;
    std::array<uint8_t, 2> Tail{};

    static TDayBar fromBytes(const uint8_t* p);
    void toBytes(uint8_t* p) const;
};

// Weekly margin balance (12 bytes).
struct TMarginBalance {
    int32_t Date = 0;
    int32_t SellBalance = 0;
    int32_t BuyBalance = 0;

    static TMarginBalance fromBytes(const uint8_t* p);
    void toBytes(uint8_t* p) const;
};

// One registered indicator of a set (thirteen int32).
struct TTechEntry {
    int32_t TechCode = 0;
    int32_t Pane = 1;                // TPaneKind 1..8
    int32_t ScaleFlag = 0;           // even: draws the pane's scale
    std::array<int32_t, 6> Params{}; // [1..5]
    std::array<int32_t, 6> Colors{}; // [1..5] line numbers, 0 = automatic
};

// One data-window series.
struct TInfoSeries {
    QString Name;                     // label right-aligned in 10 Shift-JIS bytes
    std::unique_ptr<double[]> Values; // [1..28800]
    int32_t Color = 0;
    uint8_t DecimalFlag = 1;
    uint8_t PriceScaled = 0;
    // Values past Written hold EmptyAfter (as the last store left them); all may differ at first.
    int32_t Written = kMaxChartBars;
    double EmptyAfter = 0;
    // Where Values were last stored from: a kept series (immutable while its owner lives); a
    // writer of Values other than the store clears Source.
    std::weak_ptr<const void> Owner;
    const double* Source = nullptr;
    TInfoSeries() : Values(new double[kMaxChartBars + 1]) {}
};

// 6-byte real (exponent biased by 129, 39-bit fraction, sign in the top bit of the last byte).
double real48ToDouble(const uint8_t* p);
void doubleToReal48(double v, uint8_t* p);

} // namespace qv
