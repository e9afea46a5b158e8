// The engine object: construction, header fields, storing received replies.
#include "chart/model/RirarDraw.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "chart/calc/IndicatorTable.h"
#include "core/StockCodes.h"
#include "platform/text/LittleEndian.h"

namespace qv {

namespace {
TTechDrawer g_drawers[TechCodeCount + 1] = {};
}

void SetTechDrawer(int code, TTechDrawer drawer)
{
    if (FindTechRow(code))
        g_drawers[code] = drawer;
}

TTechDrawer GetTechDrawer(int code)
{
    return FindTechRow(code) ? g_drawers[code] : nullptr;
}

TRirarDraw::TRirarDraw()
    : SlotX(kMaxMinuteDays + 1), MinuteVolume(kMaxMinuteDays + 1)
{
    for (auto& row : SlotX)
        row.fill(0);
    for (auto& row : MinuteVolume)
        row.fill(kEmpty);
    ChartBars.fill(TChartBar{});
    RightsOffAdjusted = 0;
    HomePageUrl.clear();
    Busy = true;
    DrawObjectCount = 0;
    TickRecordCount = 0;
    TickCount = 0;
    TechCount = 0;
    PaneMax.fill(kEmptyValue);
    SetChartColorScheme(0, ChartColors);
    SetLineColorScheme(0, ChartColors);
    SetSubPaneColorScheme(0, ChartColors);
    BuildTickSlots();
}

TRirarDraw::~TRirarDraw() = default;

// ---- header ----
int TRirarDraw::HeaderCodeNumber() const { return le::u16(ChartHeader.data(), 6); }
int TRirarDraw::HeaderVolumeExponent() const { return static_cast<int8_t>(ChartHeader[8]); }
int TRirarDraw::HeaderPrevClose() const { return le::i32(ChartHeader.data(), 54); }
int TRirarDraw::HeaderPrevVolume() const { return le::i32(ChartHeader.data(), 58); }
int TRirarDraw::HeaderPrevVolumeExponent() const { return static_cast<int8_t>(ChartHeader[84]); }
int TRirarDraw::SessionCode() const { return ChartHeader[76]; }
double TRirarDraw::HeaderVwap() const
{
    const double v = real48ToDouble(ChartHeader.data() + 93);
    return std::isfinite(v) ? v : 0.0;
}
int TRirarDraw::HeaderVolumeStep() const { return le::u16(ChartHeader.data(), 125); }
int TRirarDraw::MarketByte() const { return ChartHeader[194]; }
int TRirarDraw::RawMarketKind() const { return ChartHeader[374]; }
int TRirarDraw::MarketKind() const { return ClampMarketKind(ChartHeader[374]); }
int TRirarDraw::WrapBits() const { return ChartHeader[419]; }
int TRirarDraw::PriceDecimals() const { return std::min<int>(ChartHeader[420], 4); }
int TRirarDraw::MarketFlags() const { return ChartHeader[422]; }
int TRirarDraw::DisplayDecimals() const { return std::min<int>(ChartHeader[427], 4); }

int TRirarDraw::CodeSessionKind() const
{
    const int code = HeaderCodeNumber();
    return GetSessionKind(code, GetEffectiveMarket(code, static_cast<uint8_t>(MarketByte()), 0, MarketFlags()));
}

void TRirarDraw::SetHeader(const uint8_t* p500)
{
    std::copy(p500, p500 + kChartHeaderSize, ChartHeader.begin());
}

// ---- received replies ----
bool TRirarDraw::StoreTickReply(const QByteArray& payload)
{
    if (payload.size() < kChartHeaderSize)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(payload.constData());
    int old = 0;
    if (!SkipSessionTest) {
        const int sk = CodeSessionKind();
        if (sk == 3 || sk == 8)
            old = SessionCode();
    }
    SetHeader(p);
    if (old != 0 && SessionCode() != old) {
        // The session changed between requests: the held ticks belong to the other one.
        ChartKey.clear();
        return true;
    }
    const int n = static_cast<int>((payload.size() - kChartHeaderSize) / kTickRecordSize);
    const uint8_t* rec = p + kChartHeaderSize;
    int c = std::clamp(TickRecordCount, 0, kMaxTicks);
    int first = 0; // index of the first new record to keep
    if (n >= kMaxTicks) {
        c = 0;
        first = n - kMaxTicks;
    } else if (c + n > kMaxTicks) {
        const int drop = c + n - kMaxTicks;
        std::move(TickRecords.data() + 1 + drop, TickRecords.data() + 1 + c, TickRecords.data() + 1);
        c -= drop;
    }
    for (int i = first; i < n; ++i)
        TickRecords[++c] = TTickRecord::fromBytes(rec + static_cast<size_t>(i) * kTickRecordSize);
    TickRecordCount = c;
    TickCount = c;
    FillTimeColumns(false, static_cast<uint8_t>(WrapBits()), c);
    CalcTickVolumes();
    return true;
}

bool TRirarDraw::StoreMinuteReply(const QByteArray& payload, int days)
{
    if (payload.size() < kChartHeaderSize || days < 1)
        return false;
    days = std::min(days, kMaxMinuteDays);
    const auto* p = reinterpret_cast<const uint8_t*>(payload.constData());
    std::array<uint8_t, kChartHeaderSize> header;
    std::copy(p, p + kChartHeaderSize, header.begin());
    const int k = ClampMarketKind(header[374]);
    const int S = OneMinuteBarsPerDay[k];
    const qsizetype dayBytes = static_cast<qsizetype>(S) * kMinuteBarSize + 22;
    if (payload.size() < kChartHeaderSize + days * dayBytes)
        return false;
    ChartHeader = header;
    const uint8_t* q = p + kChartHeaderSize;
    int held = 0;
    for (int d = 1; d <= days; ++d, q += dayBytes) {
        TMinuteDay& day = MinuteDays[d];
        day = TMinuteDay{};
        day.Date = le::i32(q, 0);
        for (int m = 1; m <= S; ++m) {
            const uint8_t* b = q + 4 + (m - 1) * kMinuteBarSize;
            day.Bars[static_cast<size_t>(m)] = {le::i32(b, 0), le::i32(b, 4), le::i32(b, 8), le::i32(b, 12), le::i32(b, 16)};
        }
        const uint8_t* t = q + 4 + S * kMinuteBarSize;
        day.Byte28804 = t[0];
        day.RefPrice = le::i32(t, 1);
        day.EveningVolume = le::i32(t, 5);
        day.Byte28813 = t[9];
        std::copy(t + 10, t + 16, day.SplitRatioRaw.begin());
        day.FilledCount = std::min<uint16_t>(le::u16(t, 16), static_cast<uint16_t>(S));
        if (day.Date == kEmpty || day.Date == 0) {
            // An empty day is emptied once here, not by every paint.
            day.Date = 0;
            for (auto& b : day.Bars)
                b = TMinuteBar{};
            day.RefPrice = kEmpty;
        }
        if (!day.isEmpty())
            held = d;
    }
    for (int d = days + 1; d <= kMaxMinuteDays; ++d)
        MinuteDays[d] = TMinuteDay{};
    BarsPerDay = S;
    SlotTotal = S * kMaxMinuteDays;
    MinuteDayCount = std::max(held, days == 1 ? 1 : 0);
    MakeMinuteTimeTable(MinuteSlotLabels, S, k);
    const int filled = MinuteDays[1].FilledCount;
    MinuteLastSlot = (kMaxMinuteDays - 1) * S + filled;
    TickCount = MinuteDayCount >= 1 ? (MinuteDayCount - 1) * S + filled : 0;
    CalcTickVolumes();
    const qsizetype used = kChartHeaderSize + days * dayBytes;
    const int m = static_cast<int>((payload.size() - used) / kTickListEntrySize);
    StoreExecutions(p + used, m);
    return true;
}

bool TRirarDraw::StoreDayReply(const QByteArray& payload, bool withBars)
{
    if (payload.size() < kChartHeaderSize + 10)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(payload.constData());
    const uint8_t* c = p + kChartHeaderSize;
    const int dayN = le::u16(c, 0);
    const int marginN = le::u16(c, 2);
    const int execN = le::u16(c, 4);
    const qsizetype need = kChartHeaderSize + 10 + static_cast<qsizetype>(dayN) * kDayBarSize +
                           static_cast<qsizetype>(marginN) * kMarginBalanceSize +
                           static_cast<qsizetype>(execN) * kTickListEntrySize;
    if (payload.size() < need)
        return false;
    SetHeader(p);
    DayReplyBytes = {c[6], c[7], c[8]};
    const uint8_t* q = c + 10;
    if (withBars) {
        // The records are the raw half followed by the rights-off adjusted half.
        const int stored = std::min(dayN, kMaxDayBars);
        for (int j = 1; j <= stored; ++j)
            DayBars[j] = TDayBar::fromBytes(q + static_cast<size_t>(j - 1) * kDayBarSize);
        for (int j = stored + 1; j <= kMaxDayBars; ++j)
            DayBars[j] = TDayBar{};
        if (dayN <= kDayBarHalf)
            for (int j = 1; j <= kDayBarHalf; ++j)
                DayBars[kDayBarHalf + j] = DayBars[j];
        int n = 0;
        while (n < std::min(stored, kDayBarHalf) && DayBars[n + 1].Date != 0 && DayBars[n + 1].Date != kEmpty)
            ++n;
        DayCount = n;
        TickCount = n;
    }
    q += static_cast<size_t>(dayN) * kDayBarSize;
    if (withBars) {
        MarginCount = std::min(marginN, kMaxMargins);
        for (int j = 1; j <= MarginCount; ++j)
            MarginBalances[j] = TMarginBalance::fromBytes(q + static_cast<size_t>(j - 1) * kMarginBalanceSize);
    }
    q += static_cast<size_t>(marginN) * kMarginBalanceSize;
    StoreExecutions(q, execN);
    return true;
}

void TRirarDraw::StoreExecutions(const uint8_t* p, int m)
{
    // Engines of the separate chart windows keep no tick list.
    if (m <= 0 || !HasTickList)
        return;
    int c = std::clamp(TickListCount, 0, kMaxTickList);
    int first = 0;
    if (m >= kMaxTickList) {
        c = 0;
        first = m - kMaxTickList; // keep the newest
    } else if (c + m > kMaxTickList) {
        const int drop = c + m - kMaxTickList;
        std::move(TickList.data() + 1 + drop, TickList.data() + 1 + c, TickList.data() + 1);
        c -= drop;
    }
    for (int i = first; i < m; ++i)
        TickList[++c] = TTickListEntry::fromBytes(p + static_cast<size_t>(i) * kTickListEntrySize);
    TickListCount = c;
    FillTimeColumns(true, static_cast<uint8_t>(WrapBits()), c);
}

// ---- volumes per tick and per minute ----
void TRirarDraw::CalcTickVolumes()
{
    if (ChartMode == 0 || TickRecordCount > 0) {
        const int n = std::clamp(TickRecordCount, 0, kMaxTicks);
        int64_t base = 0;
        if (n >= kMaxTicks) {
            const int32_t v = TickRecords[1].CumVolume;
            base = v == kEmpty ? 0 : v;
        }
        for (int i = 1; i <= n; ++i) {
            const int32_t cum = TickRecords[i].CumVolume;
            if (cum == kEmpty) {
                TickVolume[i] = kEmpty;
                continue;
            }
            const int64_t diff = static_cast<int64_t>(cum) - base;
            TickVolume[i] = static_cast<int32_t>(std::clamp<int64_t>(diff, INT32_MIN + 1, INT32_MAX - 1));
            base = cum;
        }
    }
    const int k = MarketKind();
    const int reset = (k == 3 || k == 7 || k == 9 || k == 10) ? OneMinuteBarsPerDay[2] : OneMinuteBarsPerDay[11];
    const int bpd = std::clamp(BarsPerDay, 0, kMinutesPerDayMax);
    for (int d = kMaxMinuteDays; d >= 1; --d) {
        int64_t base = 0;
        auto& vol = MinuteVolume[static_cast<size_t>(d)];
        const TMinuteDay& day = MinuteDays[d];
        for (int m = 1; m <= bpd; ++m) {
            const int32_t cum = day.Bars[static_cast<size_t>(m)].CumVolume;
            if (cum == kEmpty) {
                vol[static_cast<size_t>(m)] = kEmpty;
                continue;
            }
            const int64_t diff = static_cast<int64_t>(cum) - base;
            vol[static_cast<size_t>(m)] = static_cast<int32_t>(std::clamp<int64_t>(diff, INT32_MIN + 1, INT32_MAX - 1));
            base = (m == reset) ? 0 : cum;
        }
    }
}

// ---- colours ----
int TRirarDraw::NextAutoColor()
{
    AutoColorIndex = AutoColorIndex + 1;
    if (AutoColorIndex >= 7 || AutoColorIndex < 1)
        AutoColorIndex = 1;
    return AutoColorIndex;
}

int TRirarDraw::PrevAutoColor()
{
    AutoColorIndex = AutoColorIndex - 1;
    if (AutoColorIndex <= 0 || AutoColorIndex > 6)
        AutoColorIndex = 6;
    return AutoColorIndex;
}

int TRirarDraw::PriceRangeSlot(int chartMode) const
{
    if (HasSecondSeries)
        return 4;
    if (chartMode == 0)
        return (ShowQuotes != 0 ? 1 : 0) + (ShowPrevCloseLine ? 2 : 0);
    return 0;
}

// ---- pane scale ----
void PaneRect(int paneKind, int clientHeight, int& top, int& bottom, int& height)
{
    const int L = clientHeight - 1;
    const int T = L / 3, F = L / 2, R = L % 2, M = T + (L % 3);
    switch (paneKind) {
    case 1: top = 1; bottom = 2 * T; height = 2 * T; break;
    case 2: top = 2 * T + 1; bottom = L; height = M; break;
    case 3: top = 1; bottom = F; height = F; break;
    case 4: top = F + 1; bottom = L; height = F + R; break;
    case 5: top = 1; bottom = T; height = T; break;
    case 6: top = T + 1; bottom = 2 * T; height = T; break;
    case 7: top = T + 1; bottom = L; height = T + M; break;
    default: top = 1; bottom = 2 * F + R; height = 2 * F + R; break;
    }
}

void TRirarDraw::PaneGeometry(int paneKind, int clientHeight, int& top, int& bottom, int& height) const
{
    PaneRect(paneKind, clientHeight, top, bottom, height);
}

static int paneIndex(int p) { return (p >= 1 && p <= kPaneKinds) ? p : 8; }

void TRirarDraw::SetPaneScale()
{
    const int p = paneIndex(CurrentPane);
    PanePixelsPerUnit[p] = 1.0;
    if (CurrentMax == CurrentMin || !std::isfinite(CurrentMax) || !std::isfinite(CurrentMin))
        return;
    if (PaneHeight[p] < 1)
        PaneHeight[p] = 1;
    PanePixelsPerUnit[p] = PaneHeight[p] / (CurrentMax - CurrentMin);
    PaneMax[p] = CurrentMax;
    PaneMin[p] = CurrentMin;
    const int grid = GridStep(CurrentMin, CurrentMax);
    int s = std::max(1, RoundI((CurrentMax - CurrentMin) / PaneHeight[p]));
    if (s < grid)
        while (grid % s != 0)
            ++s;
    PaneLabelStep[p] = s;
}

int TRirarDraw::ValueToY(double value, double max) const
{
    const int p = paneIndex(CurrentPane);
    const double c = (max - value) * PanePixelsPerUnit[p];
    const double y = PaneReverse[p] ? PaneBottom[p] - c + 1 : PaneTop[p] + c - 1;
    // Coordinates stay within what the canvas can take, whatever the value.
    return std::clamp(RoundI(y), -1000000, 1000000);
}

int GridStep(double min, double max)
{
    static const double thresholds[][2] = {
        {2e9, 500000000}, {1e9, 200000000}, {5e8, 100000000}, {2e8, 50000000}, {1e8, 20000000},
        {5e7, 10000000},  {2e7, 5000000},   {1e7, 2000000},   {5e6, 1000000},   {2e6, 500000},
        {1e6, 200000},    {5e5, 100000},    {2e5, 50000},     {1e5, 20000},     {5e4, 10000},
        {2e4, 5000},      {1e4, 2000},      {5e3, 1000},      {2e3, 500},       {1e3, 200},
        {500, 100},       {200, 50},        {100, 20},        {50, 10},         {20, 5},
        {10, 2},
    };
    const double r = max - min;
    for (const auto& t : thresholds)
        if (r > t[0])
            return static_cast<int>(t[1]);
    return 1;
}

void WidenZeroRange(double& max, double& min, double percent)
{
    const double a = (max - min) * percent / 100.0;
    max += a;
    min -= a;
    if (max < 1)
        max = 1.1;
    if (min > -1)
        min = -1.1;
}

void SymmetricRange(double& max, double& min)
{
    const double m = std::max(std::fabs(max), std::fabs(min));
    max = m;
    min = -m;
}

void SortDoubles(int first, int last, double* values)
{
    for (int i = first + 1; i <= last; ++i) {
        const double v = values[i];
        int j = i - 1;
        while (j >= first && values[j] > v) {
            values[j + 1] = values[j];
            --j;
        }
        values[j + 1] = v;
    }
}

int TRirarDraw::ConvertRelativeX(int value, bool toPixels) const
{
    if (value == kEmpty)
        return value;
    const double w = ChartImageWidth;
    if (toPixels)
        return RoundI(w * value / 100000.0);
    return w > 0 ? RoundI(value / w * 100000.0) : 0;
}

int TRirarDraw::ConvertRelativeY(int value, bool toPixels) const
{
    if (value == kEmpty)
        return value;
    const double h = ChartImageHeight;
    if (toPixels)
        return RoundI(h * value / 100000.0);
    return h > 0 ? RoundI(value / h * 100000.0) : 0;
}

} // namespace qv
