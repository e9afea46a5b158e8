/*
 * Produces the text of two chart tables and writes it into a grid: the price list, made of ticks,
 * minute bars or day, week and month bars depending on ChartMode, and the table of indicator
 * values beside their times. The row builders combine a TRirarDraw with the TRecordFields taken
 * once from its header and return padded strings. The fill functions then size the grid, map
 * record numbers to grid rows and write the cells. Records count from 1 and grid rows from 0, so
 * the index arithmetic has to be kept in step with the order in which records are stored.
 */
#include "chartscreens/rules/ValueGrid.h"

#include "chart/model/RirarDraw.h"
#include "chart/model/SeriesNames.h"
#include "chartscreens/rules/ChartArrival.h"
#include "core/NumberText.h"
#include "core/StockCodes.h"
#include "platform/text/Format.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"

#include <algorithm>

namespace qv {

namespace {

// Indexed by ChartMode, then column. The order must match the order in which tickRow, minuteRow
// and dayRow append their texts, since aligned() pads text c to the Width of column c. Modes with
// fewer columns are filled up with blank entries of width 0.
const TValueGridColumn kColumns[5][11] = {
    {{u"時間", 8},
     {u"現在値", 9},
     {u"前日比", 9},
     {u"出来高", 9},
     {u"出来高累計", 10},
     {u"前日比", 10},
     {u"売り気配", 9},
     {u"数量", 8},
     {u"買い気配", 9},
     {u"数量", 8},
     {u"項番", 4}},
    {{u"日付", 4},
     {u"時間", 5},
     {u"始 値", 9},
     {u"高 値", 9},
     {u"安 値", 9},
     {u"現在値", 9},
     {u"前日比", 9},
     {u"出来高", 9},
     {u"出来高累計", 10},
     {u"", 0},
     {u"", 0}},
    {{u"日付", 10},
     {u"始 値", 9},
     {u"高 値", 9},
     {u"安 値", 9},
     {u"現在値", 9},
     {u"前日比", 9},
     {u"出来高", 10},
     {u"前日比", 9},
     {u"売買代金", 9},
     {u"株式分割", 9},
     {u"", 0}},
    {{u"日付", 10},
     {u"始 値", 9},
     {u"高 値", 9},
     {u"安 値", 9},
     {u"現在値", 9},
     {u"前週比", 9},
     {u"出来高", 10},
     {u"前週比", 9},
     {u"売買代金", 9},
     {u"株式分割", 9},
     {u"", 0}},
    {{u"日付", 10},
     {u"始 値", 9},
     {u"高 値", 9},
     {u"安 値", 9},
     {u"現在値", 9},
     {u"前月比", 9},
     {u"出来高", 10},
     {u"前月比", 9},
     {u"売買代金", 9},
     {u"株式分割", 9},
     {u"", 0}},
};
// Must equal the number of titled columns in the matching block of kColumns.
const int kColumnCounts[5] = {11, 9, 10, 10, 10};

const QString kDash = QStringLiteral("----");

bool empty(int32_t v) { return v == kEmpty; }

QString pad(int width, const QString& text) { return sjisPadLeft(text, width); }

// The chart record's fields the texts use.
struct TRecordFields {
    int32_t code = 0;
    // held is the number of decimals contained in the stored integer prices, shown the number to
    // display.
    int held = 0, shown = 0;
    int volExp = 0;
    int step = 0;
    int32_t prevClose = kEmpty;
    int32_t prevVolume = kEmpty;
    int prevVolExp = 0;
    double ratio = 1.0;
    bool index = false;
    bool special = false;
    int marketKind = 0;
};

TRecordFields fieldsOf(const TRirarDraw& e)
{
    const uint8_t* h = e.ChartHeader.data();
    TRecordFields f;
    f.code = e.HeaderCodeNumber();
    f.held = e.PriceDecimals();
    f.shown = e.DisplayDecimals();
    f.volExp = e.HeaderVolumeExponent();
    f.step = e.HeaderVolumeStep();
    f.prevClose = e.HeaderPrevClose();
    f.prevVolume = e.HeaderPrevVolume();
    f.prevVolExp = e.HeaderPrevVolumeExponent();
    // Split factors are fixed point with 100000 standing for 1, so 200000 gives a ratio of 2.0.
    const int32_t factor = HeaderSplitFactor(e);
    f.ratio = factor / 100000.0;
    const int deriv = h[422] == 1 ? 1 : 0;
    f.index = IsIndexCode(f.code, h[76], deriv);
    f.special = IsSpecialIndexCode(f.code, deriv);
    f.marketKind = e.RawMarketKind();
    return f;
}

QString price(const TRecordFields& f, int32_t v) { return empty(v) ? kDash : FormatScaledPrice(f.held, f.shown, v); }

// Gives dashes when either price is empty or CalcChange reports no result. A plus sign is added
// for a rise; a fall already carries its minus and zero stays bare. The percentage is computed but
// not used here.
QString change(const TRecordFields& f, int32_t p, int32_t base, double ratio)
{
    if (empty(p) || empty(base))
        return kDash;
    int64_t c = 0;
    double pct = 0;
    CalcChange(p, base, ratio, c, pct);
    if (c == kEmpty)
        return kDash;
    const QString t = FormatScaledPrice(f.held, f.shown, c);
    return c > 0 ? QStringLiteral("+") + t : t;
}

// Brings a volume with a decimal exponent to plain units: 12 with exponent 2 gives 1200, and 1234
// with exponent -2 gives 12, the remainder being dropped. At most 18 steps are taken, whatever the
// exponent.
int64_t timesPow10(int64_t v, int exp)
{
    for (int k = 0; k < exp && k < 18; ++k)
        v *= 10;
    for (int k = 0; k > exp && k > -18; --k)
        v /= 10;
    return v;
}

// Trimmed because a sign may be put in front before aligned() pads to the column width.
QString volume(int decimals, int step, int64_t v) { return FormatFixed10(decimals, step, v).trimmed(); }

// Splits eight digits into year, month and day joined by dots, ten characters in all, which is the
// width of the date column in modes 2 to 4.
QString dateText(int32_t d)
{
    const QString s = Format("%.8d", {d});
    return s.left(4) + QLatin1Char('.') + s.mid(4, 2) + QLatin1Char('.') + s.mid(6, 2);
}

QStringList aligned(int chartMode, QStringList texts)
{
    for (int c = 0; c < texts.size(); ++c)
        if (!(chartMode == 0 && c == 10)) // the sequence number is not padded
            texts[c] = pad(kColumns[chartMode][c].Width, texts[c]);
    return texts;
}

} // namespace

// Existing rows keep their text and added rows start with blank cells; a negative count gives an
// empty table.
void TTextTable::SetRowCount(int n) { rows_.resize(size_t(std::max(n, 0)), std::vector<QString>(size_t(cols_))); }

QString TTextTable::Cell(int col, int row) const
{
    if (row < 0 || row >= int(rows_.size()) || col < 0 || col >= cols_)
        return QString();
    return rows_[size_t(row)][size_t(col)];
}

// Positions outside the table are ignored and not counted. Writes goes up even when the text is
// unchanged, so callers compare first if they want to avoid needless writes.
void TTextTable::SetCell(int col, int row, const QString& text)
{
    if (row < 0 || row >= int(rows_.size()) || col < 0 || col >= cols_)
        return;
    rows_[size_t(row)][size_t(col)] = text;
    ++Writes;
}

int ValueGridColumnCount(int chartMode) { return kColumnCounts[std::clamp(chartMode, 0, 4)]; }

// Column 9 or 10 of a mode that has fewer columns yields the blank filler entry, not an error.
TValueGridColumn ValueGridColumn(int chartMode, int col)
{
    return kColumns[std::clamp(chartMode, 0, 4)][std::clamp(col, 0, 10)];
}

// Hours run past 24 for sessions that end after midnight, so 26:55 is 2:55 the next morning.
// minuteRow looks for this text in the bar's time, so it must stay in the HH:MM form; an unlisted
// kind gives an empty string, which minuteRow tests for.
QString SessionEndLabel(int k)
{
    switch (k) {
    case 0:
    case 4:
        return QStringLiteral("15:00");
    case 1:
    case 2:
    case 5:
    case 6:
    case 11:
        return QStringLiteral("15:10");
    case 3:
        return QStringLiteral("23:25");
    case 7:
        return QStringLiteral("26:55");
    case 8:
    case 9:
        return QStringLiteral("29:25");
    case 10:
        return QStringLiteral("18:55");
    case 12:
        return QStringLiteral("29:55");
    default:
        return QString();
    }
}

// Kinds below 3 use two decimals, 3 uses three and higher ones four, right-aligned to ten
// characters.
QString FormatPrice10(int decimalKind, double value)
{
    if (decimalKind < 3)
        return Format("%10.2f", {value});
    return Format(decimalKind == 3 ? "%10.3f" : "%10.4f", {value});
}

namespace {

QStringList tickRow(const TRirarDraw& e, const TRecordFields& f, int r, bool indexLike)
{
    const TTickRecord& t = e.TickRecords[r];
    QStringList s;
    s << FormatInternalTime(e.TickTime[r], true);
    s << price(f, t.Price);
    s << change(f, t.Price, f.prevClose, f.ratio);
    // Affects the two volume columns; the comparison with the previous day below tests just for
    // empty volumes.
    const bool noVolume = empty(t.CumVolume) || f.special || indexLike;
    s << (noVolume ? kDash : volume(f.volExp, f.step, e.TickVolume[r]));
    s << (noVolume ? kDash : volume(f.volExp, f.step, t.CumVolume));
    if (empty(t.CumVolume) || empty(f.prevVolume)) {
        s << kDash;
    } else {
        // The two volumes can have different exponents, so both are brought to plain units before
        // subtracting: 15 with exponent 2 against 1200 with exponent 0 is 1500 - 1200 = +300.
        const int64_t d = timesPow10(t.CumVolume, f.volExp) - timesPow10(f.prevVolume, f.prevVolExp);
        const QString v = volume(0, f.step, d);
        s << (d > 0 ? QStringLiteral("+") + v : v);
    }
    s << price(f, t.Quote1) << volume(f.volExp, 0, t.AskQty);
    s << price(f, t.Quote2) << volume(f.volExp, 0, t.BidQty);
    s << Format(" %.3d", {int(t.Seq)});
    return aligned(0, s);
}

QStringList minuteRow(const TRirarDraw& e, const TRecordFields& f, int r, int n, bool indexLike, bool rangeFill = false)
{
    // Grid order is the reverse of storage order: row 1 reads ChartBars[n] and row n reads
    // ChartBars[1].
    const int g = n - r + 1;
    const TChartBar& b = e.ChartBars[std::clamp(g, 1, kMaxChartBars)];
    int barInDay = 0, day = 1;
    if (rangeFill) {
        // The range fill counts the day from the bar itself, over the full 20 days.
        e.SplitSlot(g, 20, barInDay, day, e.IntervalKind);
        day = 21 - day;
    } else {
        e.SplitSlot(r, e.MinuteDayCount, barInDay, day, e.IntervalKind);
    }
    const TMinuteDay& md = e.MinuteDays[std::clamp(day, 1, kMaxMinuteDays)];
    // The key packs day, hour and minute as DDHHMM. Zero padding keeps the cuts in place: 51030
    // becomes 051030, which is day 5 at 10:30.
    const QString key = Format("%.6d", {b.Key});
    const QString time = key.mid(2, 2) + QLatin1Char(':') + key.mid(4, 2);
    const QString end = SessionEndLabel(f.marketKind);
    const bool noBars = e.BarCount <= 0;
    // A bar without volume shows dashes, except for index-like and special codes and for the bars
    // at 11:00 and at the session end, which keep their prices. The isEmpty test is needed because
    // contains() is true for an empty string and would otherwise exempt all bars of a market kind
    // without a label.
    const bool quiet = noBars || (b.Volume == 0 && !f.special && !indexLike && !time.contains(QLatin1String("11:00")) &&
                                  (end.isEmpty() || !time.contains(end)));
    double ratio = md.splitRatio();
    // Written as a negated comparison so that a NaN also falls back to 1.0, along with zero and
    // negative ratios.
    if (!(ratio > 0))
        ratio = 1.0;
    QStringList s;
    s << Format("%2d", {key.left(2).toInt()}) + QStringLiteral("日");
    s << time;
    for (int32_t v : {b.Open, b.High, b.Low, b.Close})
        s << (quiet ? kDash : price(f, v));
    s << (quiet ? kDash : change(f, b.Close, b.RefPrice, ratio));
    // A Byte28804 of 127 stands for no volume; other values are used as the signed scale for that
    // day's volumes.
    const bool noVolume = f.special || indexLike || md.Byte28804 == 127 || quiet;
    const int dec = int(int8_t(md.Byte28804));
    s << (noVolume || empty(b.Volume) ? kDash : volume(dec, f.step, b.Volume));
    s << (noVolume || empty(b.CumVolume) ? kDash : volume(dec, f.step, b.CumVolume));
    return aligned(1, s);
}

QStringList dayRow(const TRirarDraw& e, const TRecordFields& f, int r, int n)
{
    // DayBars holds two sets of records: the first half as received and, from kDayBarHalf on, the
    // set used when RightsOffAdjusted is on.
    const int block = e.RightsOffAdjusted ? kDayBarHalf : 0;
    const TDayBar& d = e.DayBars[block + r];
    const bool noBars = e.BarCount <= 0;
    const int dec = e.DayReplyBytes[0];
    QStringList s;
    s << dateText(d.Date);
    const bool hidePrices = !f.index && (d.Volume < 0 || (d.Volume == 0 && noBars));
    for (int32_t v : {d.Open, d.High, d.Low, d.Close})
        s << (hidePrices ? kDash : price(f, v));
    // Record r + 1 is the day before record r. The oldest record has no predecessor, so its change
    // and volume difference are dashes.
    const TDayBar* older = r < n ? &e.DayBars[block + r + 1] : nullptr;
    if (!older || (!f.index && (older->Volume < 1 || (d.Volume < 1 && noBars))))
        s << kDash;
    else
        s << change(f, d.Close, older->Close, EffectiveSplitFactor(d.SplitFactor) / 100000.0);
    s << (d.Volume < 1 ? kDash : volume(dec, f.step, d.Volume));
    if (older && d.Volume >= 1 && older->Volume >= 1) {
        const int64_t diff = int64_t(d.Volume) - older->Volume;
        QString t = volume(dec, f.step, diff);
        if (diff > 0)
            t = QStringLiteral("+") + t;
        // Cut to the nine characters of the column, and a decimal point left at the end is
        // dropped: +1234567.89 becomes +1234567. and then +1234567.
        t = t.left(9);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
        s << t;
    } else {
        s << kDash;
    }
    s << (d.Count == 0 ? kDash : QString::number(d.Count));
    // The split column always reads the records as received.
    const int32_t factor = EffectiveSplitFactor(e.DayBars[r].SplitFactor);
    // No split, a factor of 100000, leaves the cell blank; 150000 shows as 1:1.50.
    s << (factor == 100000 ? QString() : QStringLiteral("1:") + Format("%6.2f", {factor / 100000.0}).trimmed());
    return aligned(e.ChartMode, s);
}

} // namespace

QStringList TickRowTexts(const TRirarDraw& e, int r, bool indexLike) { return tickRow(e, fieldsOf(e), r, indexLike); }

// Returns 1 for a tick at the day's high, -1 at the low and 0 otherwise. The high is tested first,
// so when high and low are equal the result is 1.
int TickPriceMark(const TRirarDraw& e, int row)
{
    const int tick = row + 1; // grid row r shows tick r + 1, oldest first
    if (row < 0 || tick > std::clamp(e.TickRecordCount, 0, kMaxTicks))
        return 0;
    const int32_t p = e.TickRecords[tick].Price;
    if (empty(p))
        return 0;
    // Assembles four little-endian bytes: 10 27 00 00 in hex is 10000.
    auto headerPrice = [&](int offset) {
        const uint8_t* h = e.ChartHeader.data() + offset;
        return int32_t(uint32_t(h[0]) | uint32_t(h[1]) << 8 | uint32_t(h[2]) << 16 | uint32_t(h[3]) << 24);
    };
    const int32_t high = headerPrice(ChartHeadAt::DayHigh), low = headerPrice(ChartHeadAt::DayLow);
    if (!empty(high) && p == high)
        return 1;
    if (!empty(low) && p == low)
        return -1;
    return 0;
}
QStringList MinuteRowTexts(const TRirarDraw& e, int r, int n, bool indexLike)
{
    return minuteRow(e, fieldsOf(e), r, n, indexLike);
}
QStringList DayRowTexts(const TRirarDraw& e, int r, int n) { return dayRow(e, fieldsOf(e), r, n); }

namespace {

// Compares before writing, so refilling a grid with unchanged data causes no cell writes.
void writeRow(TGridText& grid, int row, const QStringList& texts)
{
    for (int c = 0; c < texts.size(); ++c)
        if (grid.Cell(c, row) != texts[c])
            grid.SetCell(c, row, texts[c]);
}

void clearRow(TGridText& grid, int row, int cols)
{
    for (int c = 0; c < cols; ++c)
        if (!grid.Cell(c, row).isEmpty())
            grid.SetCell(c, row, QString());
}

} // namespace

// Refreshes the price list in place and returns the number of rows visited, whether or not their
// text changed. Minute and day rows are revisited from the start on each call; tick rows can
// resume near the end of the previous fill. Closing can stop the loop early, leaving the remaining
// rows as they were.
int FillValueGrid(const TRirarDraw& e, TGridText& grid, const TValueGridFill& fill)
{
    const int mode = std::clamp(e.ChartMode, 0, 4);
    const TRecordFields f = fieldsOf(e);
    int n = 0;
    int start = 0;
    if (mode == 1) {
        n = e.BarCount;
        if (e.BarCount <= 0 || (n < 1 && grid.RowCount() > 1)) {
            for (int r = 0; r < grid.RowCount(); ++r)
                clearRow(grid, r, 10);
            grid.SetRowCount(1);
            return 0;
        }
        grid.SetRowCount(n);
    } else {
        n = mode == 0 ? std::clamp(e.TickRecordCount, 0, kMaxTicks) : std::clamp(e.DayCount, 0, kDayBarHalf);
        const int rows = grid.RowCount();
        // Tick rows run oldest first, so an update only appends: the rows already written stay.
        if (mode == 0 && !fill.FullRefill && rows < kMaxTicks)
            start = rows;
        if (rows < n) {
            const int d = n - rows;
            // Steps back over as many old rows as there are new ones: with 100 rows shown and 103
            // ticks, start is 97, so rows 98 to 103 are visited.
            if (mode == 0 && !fill.FullRefill && rows - d > 0)
                start = rows - d;
            grid.SetRowCount(n);
            if (mode == 0)
                grid.SetRow(std::min(grid.Row() + d, n - 1));
        } else {
            grid.SetRowCount(std::max(n, 1));
            if (n == 0)
                clearRow(grid, 0, ValueGridColumnCount(mode));
        }
        if (mode == 0 && rows > n)
            start = 0; // the list was cut: everything moved
    }
    int written = 0;
    for (int r = start + 1; r <= n; ++r) {
        grid.BeginUpdate();
        if (mode == 0)
            writeRow(grid, r - 1, tickRow(e, f, r, fill.IndexLike));
        else if (mode == 1)
            writeRow(grid, r - 1, minuteRow(e, f, r, n, fill.IndexLike));
        else
            writeRow(grid, n - r, dayRow(e, f, r, n));
        grid.EndUpdate();
        ++written;
        // Every hundredth row gives the caller's callbacks a turn, Pump before Closing, so that a
        // close request handled by Pump is noticed straight away.
        if (r % 100 == 0) {
            if (fill.Pump)
                fill.Pump();
            if (fill.Closing && fill.Closing())
                break;
        }
    }
    if (fill.TrendMode == 1 && grid.RowCount() > 0)
        grid.SetRow(grid.RowCount() - 1);
    return written;
}

// Clears the grid and fills it with the visible range. Minute mode ignores the range and writes
// all bars; the other modes show ViewCount records from ViewStart, highest number on top: start 5
// and count 3 put records 7, 6 and 5 in rows 0, 1 and 2. Positions beyond the data stay blank.
int FillValueGridRange(const TRirarDraw& e, TGridText& grid, const TValueGridFill& fill)
{
    const int mode = std::clamp(e.ChartMode, 0, 4);
    const TRecordFields f = fieldsOf(e);
    for (int r = 0; r < grid.RowCount(); ++r)
        clearRow(grid, r, 10);
    int written = 0;
    if (mode == 1) {
        const int n = e.BarCount;
        grid.SetRowCount(std::max(n, 1));
        for (int r = 1; r <= n; ++r, ++written)
            writeRow(grid, r - 1, minuteRow(e, f, r, n, fill.IndexLike, true));
        return written;
    }
    const int s = std::max(e.ViewStart, 1);
    const int len = std::max(e.ViewCount, 1);
    grid.SetRowCount(len);
    const int n = mode == 0 ? e.TickRecordCount : e.DayCount;
    for (int k = 0; k < len; ++k) {
        const int idx = s + k;
        const int row = len - k - 1;
        if (mode == 0) {
            if (idx <= n)
                writeRow(grid, row, tickRow(e, f, idx, fill.IndexLike));
        } else if (idx <= n && e.DayBars[(e.RightsOffAdjusted ? kDayBarHalf : 0) + idx].Date >= 1) {
            writeRow(grid, row, dayRow(e, f, idx, n));
            ++written;
        }
    }
    if (fill.TrendMode == 1 && grid.RowCount() > 0)
        grid.SetRow(grid.RowCount() - 1);
    return written;
}

// Classifies by the first matching word, so a name containing both 終値 and 出来高 counts as kind 1.
// TrendValueText picks its format from the result.
int TrendSeriesKind(const QString& name)
{
    if (name.contains(QStringLiteral("終値")))
        return 1;
    if (name.contains(QStringLiteral("出来高")))
        return 2;
    if (name.contains(QStringLiteral("出平均")))
        return 3;
    if (name.contains(QStringLiteral("売り残")) || name.contains(QStringLiteral("買い残")))
        return 20;
    return 255;
}

namespace {

// The number in `count` bytes from byte position `from` (1-based) of the Shift-JIS name.
int numberAt(const QString& name, int from, int count)
{
    return StrToIntZero(sjisMid(name, from - 1, count).trimmed());
}

bool movedLater(const QString& name)
{
    return name.contains(QString::fromUtf16(kMovedAverageMark)) && name.contains(QString::fromUtf16(kLaterBarsMark));
}

} // namespace

// Returns how many bars ahead a series is drawn, or -1 if it is not shifted. Zero is not the same
// as -1: FillTrendGrid sends it through the branch for shifted series, which skips values that are
// not positive.
int ForwardShiftOfSeries(const QString& name)
{
    const TSeriesNameMarks& m = SeriesNameMarks();
    if (name.contains(m.LeadingSpan))
        return std::max(numberAt(name, 8, 3), 0);
    if (name.contains(m.Shinohara) && (name.contains(m.ShinoharaMain) || name.contains(m.ShinoharaSub))) {
        switch (numberAt(name, 8, 3)) {
        case 40:
            return 17;
        case 62:
            return 26;
        case 10:
            return 5;
        case 20:
            return 9;
        default:
            return 26;
        }
    }
    if (movedLater(name)) {
        QString t = name.mid(name.indexOf(QString::fromUtf16(kLaterBarsMark)) + 1);
        t = sjisCut(t, 3);
        // Cuts off a vertical shift that follows the bar count, which would otherwise spoil the
        // number.
        for (const char16_t* mark : {kUpPercentMark, kDownPercentMark}) {
            const int at = t.indexOf(QString::fromUtf16(mark));
            if (at >= 0)
                t = t.left(at);
        }
        return std::max(StrToIntZero(t.trimmed()), 0);
    }
    return -1;
}

QString TrendValueText(const TRirarDraw& e, int series, double v)
{
    const TInfoSeries& s = e.InfoSeries[size_t(std::clamp(series, 1, kMaxInfoSeries))];
    const int kind = TrendSeriesKind(s.Name);
    // Margin balances, kind 20, have their own empty marker, so the test depends on the kind.
    if (kind == 20 ? v == kEmptyValueUnsigned : v == double(kEmpty))
        return QString();
    const int held = e.PriceDecimals();
    switch (kind) {
    case 1:
        return Format("%10s", {FormatScaledFloat(held, e.DisplayDecimals(), v)});
    case 2:
    case 3:
    case 20: {
        if (kind != 20 && !(v > 0))
            return QString(10, QLatin1Char(' '));
        const int decimals = kind == 20 ? e.DayReplyBytes[2] : e.DayReplyBytes[0];
        QString t = FormatFixed10(decimals, 0, RoundI64(v)).trimmed();
        if (kind == 3)
            t = Format("%10.2f", {StrToFloatZero(t)});
        return sjisPadLeft(t, 10);
    }
    default:
        if (s.PriceScaled) {
            double x = v;
            // With held at 2, a stored 12345 becomes 123.45.
            if (s.DecimalFlag)
                for (int k = 0; k < held; ++k)
                    x /= 10.0;
            // 10000000.0 fills the ten characters exactly; a second decimal would overflow the
            // column.
            return x >= 10000000.0 ? Format("%10.1f", {x}) : FormatPrice10(held, x);
        }
        return Format("%10.0f", {v});
    }
}

// Returns how many values of a column to show. Just an indicator with TechCode 24 moved to the
// left is shortened: with shift -5, 100 bars and a 25-bar period, 5 + 100 - 25 + 1 = 81 remain.
// The 64-bit sum is clamped to 0 up to base.
int TrendSeriesCount(const TRirarDraw& e, int column, int base)
{
    if (column < 1 || e.ChartMode < 2 || column > std::clamp(e.TechCount, 0, kMaxTech))
        return base;
    const TTechEntry& t = e.TechList[column];
    const int32_t shift = t.Params[2], first = t.Params[1];
    if (t.TechCode != 24 || shift >= 0 || shift == kEmpty || first == kEmpty)
        return base;
    const int64_t count = -int64_t(shift) + e.BarCount - first + 1;
    return int(std::clamp<int64_t>(count, 0, base));
}

// Starts with room for the bars plus ExtraBars, clears it, writes times and series, then trims to
// the longest column. Value i of an unshifted series goes to row base - i, beside the time of bar
// i; shifted series extend below the bars, where the time column is blank.
int FillTrendGrid(const TRirarDraw& e, TGridText& grid, const TTrendGridFill& fill)
{
    const int mode = std::clamp(e.ChartMode, 0, 4);
    const int n = std::clamp(e.InfoSeriesCount, 0, kMaxInfoSeries);
    const int base = std::clamp(e.BarCount, 0, kMaxChartBars);
    const int extra = std::max(fill.ExtraBars, 0);
    grid.SetRowCount(std::max(base + extra + 1, 1));
    for (int r = 0; r < grid.RowCount(); ++r)
        clearRow(grid, r, n + 1);
    // The time column.
    for (int i = base; i >= 1; --i) {
        const int32_t key = e.ChartBars[i].Key;
        QString t;
        if (mode == 0) {
            t = FormatInternalTime(key, true);
        } else if (mode == 1) {
            const QString k = Format("%.6d", {key});
            t = Format("%2d", {k.left(2).toInt()}) + QStringLiteral("日") + k.mid(2, 2) + QLatin1Char(':') +
                k.mid(4, 2);
        } else if (key != 0 && key != kEmpty) {
            t = dateText(key);
        }
        grid.SetCell(0, base - i, t);
    }
    int rows = base;
    for (int c = 1; c <= n; ++c) {
        const TInfoSeries& s = e.InfoSeries[size_t(c)];
        const int u = ForwardShiftOfSeries(s.Name);
        if (u < 0) {
            for (int i = TrendSeriesCount(e, c, base); i >= 1; --i) {
                const QString t = TrendValueText(e, c, s.Values[size_t(i)]);
                if (!t.isEmpty())
                    grid.SetCell(c, base - i, t);
            }
            continue;
        }
        // Drawn ahead of the last bar: rows below the bars.
        const TSeriesNameMarks& m = SeriesNameMarks();
        const bool shinohara = s.Name.contains(m.Shinohara);
        int end = std::min(base + u, kMaxChartBars);
        if (s.Name.contains(m.LeadingSpan)) {
            // The shift counts the current bar as 1, hence the minus one. With 100 bars and a
            // shift of 26, end is 125: value 26 falls in row 99, the last bar's row, and value 1
            // in row 124. If value 10 is the first empty one, end becomes 108 and value 9 takes
            // row 99.
            end = base + u - 1;
            for (int i = 1; i <= end; ++i)
                if (s.Values[size_t(i)] == double(kEmpty)) {
                    if (i < u)
                        end = i + base - 2;
                    break;
                }
        }
        // Keeps the rows inside the space reserved above; ExtraBars therefore limits how far a
        // series can reach past the bars.
        end = std::clamp(end, 0, std::min(base + extra, kMaxChartBars));
        for (int i = end; i >= 1; --i) {
            const double v = s.Values[size_t(i)];
            // Zero and negative values count as no value here, except for series whose name
            // carries the Shinohara mark.
            if (v == double(kEmpty) || !(v > 0 || shinohara))
                continue;
            grid.SetCell(c, end - i, TrendValueText(e, c, v));
        }
        rows = std::max(rows, end);
    }
    grid.SetRowCount(std::max(rows, 1));
    if (fill.TrendMode == 1 && grid.RowCount() > 0)
        grid.SetRow(grid.RowCount() - 1);
    return grid.RowCount();
}

} // namespace qv
