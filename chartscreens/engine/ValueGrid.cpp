/*
 * Turns a chart record into the text cells of two grids: a value table with one row per tick,
 * minute bar or daily-type bar, and a trend table with one column per series. Each fill clamps the
 * chart mode to 0-4, reads the bars and builds strings, then writes the cells whose text differs
 * from the grid. FillValueGrid fills whole lists and may hand rows to the grid to make later,
 * while FillValueGridRange fills the shown range. The range and trend fills can take a memo of
 * earlier inputs, which counts only while the grid's revision still equals the one stored when
 * that fill ended.
 */
#include "chartscreens/engine/ValueGrid.h"

#include "chart/model/RirarDraw.h"
#include "chart/model/SeriesNames.h"
#include "chartscreens/engine/ChartArrival.h"
#include "core/vocabulary/ChartMode.h"
#include "core/numbers/NumberText.h"
#include "core/codes/StockCodes.h"
#include "platform/text/Format.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace qv {

namespace {

using TColumnRow = std::array<TValueGridColumn, 11>;

// Day, week and month bars differ only in the period their change columns name.
constexpr TColumnRow dailyTypeColumns(const char16_t* change)
{
    return {{{u"日付", 10},
             {u"始 値", 9},
             {u"高 値", 9},
             {u"安 値", 9},
             {u"現在値", 9},
             {change, 9},
             {u"出来高", 10},
             {change, 9},
             {u"売買代金", 9},
             {u"株式分割", 9},
             {u"", 0}}};
}

constexpr TColumnRow kColumns[5] = {
    {{{u"時間", 8},
      {u"現在値", 9},
      {u"前日比", 9},
      {u"出来高", 9},
      {u"出来高累計", 10},
      {u"前日比", 10},
      {u"売り気配", 9},
      {u"数量", 8},
      {u"買い気配", 9},
      {u"数量", 8},
      {u"項番", 4}}},
    {{{u"日付", 4},
      {u"時間", 5},
      {u"始 値", 9},
      {u"高 値", 9},
      {u"安 値", 9},
      {u"現在値", 9},
      {u"前日比", 9},
      {u"出来高", 9},
      {u"出来高累計", 10},
      {u"", 0},
      {u"", 0}}},
    dailyTypeColumns(u"前日比"),
    dailyTypeColumns(u"前週比"),
    dailyTypeColumns(u"前月比"),
};
// Runs parallel to kColumns and leaves out its zero-width filler entries, so a column added to or
// dropped from a mode must be changed in both tables.
const int kColumnCounts[5] = {11, 9, 10, 10, 10};

const QString kDash = QStringLiteral("----");

bool empty(int32_t v) { return v == kEmpty; }

QString pad(int width, const QString& text) { return sjisPadLeft(text, width); }

// The chart record's fields the texts use.
struct TRecordFields {
    int32_t code = 0;
    int held = 0, shown = 0;
    int volExp = 0;
    int step = 0;
    // kEmpty means there is no previous value. It is kept apart from 0 so that change() and the
    // volume difference show dashes instead of a difference from zero.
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
    TRecordFields f;
    f.code = e.HeaderCodeNumber();
    f.held = e.PriceDecimals();
    f.shown = e.DisplayDecimals();
    f.volExp = e.HeaderVolumeExponent();
    f.step = e.HeaderVolumeStep();
    f.prevClose = e.HeaderPrevClose();
    f.prevVolume = e.HeaderPrevVolume();
    f.prevVolExp = e.HeaderPrevVolumeExponent();
    // The factor is held in units of 1/100000, so 100000 gives a ratio of 1.0 and 200000 gives
    // 2.0.
    const int32_t factor = HeaderSplitFactor(e);
    f.ratio = factor / 100000.0;
    const int deriv = e.MarketFlags() == 1 ? 1 : 0;
    f.index = IsIndexCode(f.code, e.SessionCode(), deriv);
    f.special = IsSpecialIndexCode(f.code, deriv);
    f.marketKind = e.RawMarketKind();
    return f;
}

QString price(const TRecordFields& f, int32_t v) { return empty(v) ? kDash : FormatScaledPrice(f.held, f.shown, v); }

// Shows p against base with the split ratio applied by CalcChange. Dashes stand for a missing
// price, a missing base or a kEmpty result. The plus sign is added by hand for rises only; zero
// and falls keep the text as formatted.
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

// Moves v by exp decimal places in whole numbers: 15 with exp 2 gives 1500, and 1550 with exp -2
// gives 15, because division drops the remainder. At most 18 steps are made, whatever the
// exponent.
int64_t timesPow10(int64_t v, int exp)
{
    for (int k = 0; k < exp && k < 18; ++k)
        v *= 10;
    for (int k = 0; k > exp && k > -18; --k)
        v /= 10;
    return v;
}

QString volume(int decimals, int step, int64_t v) { return FormatFixed10(decimals, step, v).trimmed(); }

// Padding to eight digits keeps the cut positions fixed: 20240105 becomes 2024.01.05.
QString dottedDate(int32_t d)
{
    const QString s = Format("%.8d", {d});
    return s.left(4) + QLatin1Char('.') + s.mid(4, 2) + QLatin1Char('.') + s.mid(6, 2);
}

// Pads each text to its column's width. The mode and the position in the list index kColumns
// directly, so the mode must be 0 to 4 and the list must follow the column order.
QStringList aligned(int chartMode, QStringList texts)
{
    for (int c = 0; c < texts.size(); ++c)
        if (!(chartMode == TChartMode::Tick && c == 10)) // the sequence number is not padded
            texts[c] = pad(kColumns[chartMode][c].Width, texts[c]);
    return texts;
}

} // namespace

// Grows or shrinks at the bottom, so the rows that remain keep their texts and new ones start with
// empty cells. A negative count is taken as 0. An unchanged count leaves the revision alone, which
// lets a memo survive a refill of the same size.
void TTextTable::SetRowCount(int n)
{
    const size_t want = size_t(std::max(n, 0));
    if (want == rows_.size())
        return;
    rows_.resize(want, std::vector<QString>(size_t(cols_)));
    ++revision_;
}

QString TTextTable::Cell(int col, int row) const
{
    if (row < 0 || row >= int(rows_.size()) || col < 0 || col >= cols_)
        return QString();
    return rows_[size_t(row)][size_t(col)];
}

// Does not compare with the old text: a write of the same text still raises Writes and the
// revision. The row writers below therefore test Cell first. A position outside the table is
// ignored and changes neither counter.
void TTextTable::SetCell(int col, int row, const QString& text)
{
    if (row < 0 || row >= int(rows_.size()) || col < 0 || col >= cols_)
        return;
    rows_[size_t(row)][size_t(col)] = text;
    ++Writes;
    ++revision_;
}

int ValueGridColumnCount(int chartMode) { return kColumnCounts[std::clamp(chartMode, 0, 4)]; }

TValueGridColumn ValueGridColumn(int chartMode, int col)
{
    return kColumns[std::clamp(chartMode, 0, 4)][std::clamp(col, 0, 10)];
}

// Gives the closing time that minuteRow looks for in a bar's time. The match is on text, so labels
// past midnight such as 26:55 fit only bars whose key counts hours the same way. An unknown k
// gives an empty string, which minuteRow tests for before matching.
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

// Kinds below 3 share two decimals, 3 gives three and larger kinds give four, right-aligned in ten
// places.
QString FormatPrice10(int decimalKind, double value)
{
    if (decimalKind < 3)
        return Format("%10.2f", {value});
    return Format(decimalKind == 3 ? "%10.3f" : "%10.4f", {value});
}

namespace {

// Builds the eleven texts of tick r, counted from 1, in the order of the tick columns; aligned()
// relies on that order.
QStringList tickRow(const TRirarDraw& e, const TRecordFields& f, int r, bool indexLike)
{
    const TTickRecord& t = e.TickRecords()[r];
    QStringList s;
    s << FormatInternalTime(e.TickTime()[r], true);
    s << price(f, t.Price);
    s << change(f, t.Price, f.prevClose, f.ratio);
    const bool noVolume = empty(t.CumVolume) || f.special || indexLike;
    s << (noVolume ? kDash : volume(f.volExp, f.step, e.TickVolume()[r]));
    s << (noVolume ? kDash : volume(f.volExp, f.step, t.CumVolume));
    if (empty(t.CumVolume) || empty(f.prevVolume)) {
        s << kDash;
    } else {
        // The two volumes can carry different exponents, so both are brought to single units
        // before subtracting. For example, 123 with exponent 2 less 12 with exponent 3 is 12300 -
        // 12000 = 300, shown with a plus sign.
        const int64_t d = timesPow10(t.CumVolume, f.volExp) - timesPow10(f.prevVolume, f.prevVolExp);
        const QString v = volume(0, f.step, d);
        s << (d > 0 ? QStringLiteral("+") + v : v);
    }
    s << price(f, t.Quote1) << volume(f.volExp, 0, t.AskQty);
    s << price(f, t.Quote2) << volume(f.volExp, 0, t.BidQty);
    s << Format(" %.3d", {int(t.Seq)});
    return aligned(ChartModeNumber(TChartMode::Tick), s);
}

// barDay: the bar's minute day when known (MinuteBarDays), else 0 and the day follows from the
// row's place among the shown days.
QStringList minuteRow(const TRirarDraw& e, const TRecordFields& f, int r, int n, bool indexLike, int barDay = 0)
{
    // Rows count from the oldest bar and the bar array from the newest, so the index is mirrored:
    // with n = 300, row 1 reads bar 300 and row 300 reads bar 1.
    const int g = n - r + 1;
    const TChartBar& b = e.ChartBars()[std::clamp(g, 1, kMaxChartBars)];
    int barInDay = 0, day = barDay;
    if (day < 1)
        e.SplitSlot(r, e.MinuteDayCount(), barInDay, day, e.IntervalKind());
    const TMinuteDay& md = e.MinuteDays()[std::clamp(day, 1, kMaxMinuteDays)];
    // The key holds day, hour and minute in two digits each. Padding restores a lost leading zero:
    // 50930 becomes 050930, that is day 5 at 09:30.
    const QString key = Format("%.6d", {b.Key});
    const QString time = key.mid(2, 2) + QLatin1Char(':') + key.mid(4, 2);
    const QString end = SessionEndLabel(f.marketKind);
    const bool noBars = e.BarCount() <= 0;
    // A bar without volume shows dashes, except for index-like charts and for bars at 11:00 or at
    // the session's end, which keep their prices even with zero volume.
    const bool quiet = noBars || (b.Volume == 0 && !f.special && !indexLike && !time.contains(QLatin1String("11:00")) &&
                                  (end.isEmpty() || !time.contains(end)));
    double ratio = md.splitRatio();
    // Written as a negated test so that a NaN ratio, like zero or a negative one, also falls back
    // to 1.0, meaning no split.
    if (!(ratio > 0))
        ratio = 1.0;
    QStringList s;
    s << Format("%2d", {key.left(2).toInt()}) + QStringLiteral("日");
    s << time;
    for (int32_t v : {b.Open, b.High, b.Low, b.Close})
        s << (quiet ? kDash : price(f, v));
    // The change is taken from the reference price stored in the bar itself, not from the row
    // above, so a row can be made without its neighbours.
    s << (quiet ? kDash : change(f, b.Close, b.RefPrice, ratio));
    const bool noVolume = f.special || indexLike || md.Byte28804 == 127 || quiet;
    // The byte is read as signed, so 255 means -1. The value 127 is tested above as the mark for a
    // day without volume figures.
    const int dec = int(int8_t(md.Byte28804));
    s << (noVolume || empty(b.Volume) ? kDash : volume(dec, f.step, b.Volume));
    s << (noVolume || empty(b.CumVolume) ? kDash : volume(dec, f.step, b.CumVolume));
    return aligned(ChartModeNumber(TChartMode::Minute), s);
}

QStringList dayRow(const TRirarDraw& e, const TRecordFields& f, int r, int n)
{
    // With rights-off adjustment on, the records are read from the second half of the array,
    // kDayBarHalf further on. The same offset has to be used for the older record, or the change
    // would mix the two sets.
    const int block = e.RightsOffAdjusted() ? kDayBarHalf : 0;
    const TDayBar& d = e.DayBars()[block + r];
    const bool noBars = e.BarCount() <= 0;
    const int dec = e.DayReplyBytes()[0];
    QStringList s;
    s << dottedDate(d.Date);
    // Outside indexes, a negative volume marks a day without prices, and zero volume does so only
    // when the chart holds no bars.
    const bool hidePrices = !f.index && (d.Volume < 0 || (d.Volume == 0 && noBars));
    for (int32_t v : {d.Open, d.High, d.Low, d.Close})
        s << (hidePrices ? kDash : price(f, v));
    // Records run from newest to oldest, so the previous day is at r + 1. The last record has
    // none, and its change columns get dashes.
    const TDayBar* older = r < n ? &e.DayBars()[block + r + 1] : nullptr;
    if (!older || (!f.index && (older->Volume < 1 || (d.Volume < 1 && noBars))))
        s << kDash;
    else
        s << change(f, d.Close, older->Close, EffectiveSplitFactor(d.SplitFactor) / 100000.0);
    s << (d.Volume < 1 ? kDash : volume(dec, f.step, d.Volume));
    if (older && d.Volume >= 1 && older->Volume >= 1) {
        // Widened before the subtraction, since the difference of two 32-bit volumes may not fit
        // in 32 bits.
        const int64_t diff = int64_t(d.Volume) - older->Volume;
        QString t = volume(dec, f.step, diff);
        if (diff > 0)
            t = QStringLiteral("+") + t;
        // The text is cut to the nine places of its column, and a decimal point left at the end is
        // dropped: +1234567.8 is cut to +1234567. and ends as +1234567.
        t = t.left(9);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
        s << t;
    } else {
        s << kDash;
    }
    s << (d.Count == 0 ? kDash : QString::number(d.Count));
    // The split column always reads the records as received.
    const int32_t factor = EffectiveSplitFactor(e.DayBars()[r].SplitFactor);
    // No split leaves the cell blank; a factor of 150000 shows as 1:1.50.
    s << (factor == 100000 ? QString() : QStringLiteral("1:") + Format("%6.2f", {factor / 100000.0}).trimmed());
    return aligned(e.ChartMode(), s);
}

} // namespace

QStringList TickRowTexts(const TRirarDraw& e, int r, bool indexLike) { return tickRow(e, fieldsOf(e), r, indexLike); }

// Returns 1 for a tick at the day's high, -1 for one at its low and 0 otherwise. The high is
// tested first, so when both are equal the result is 1. A row outside the ticks or without a price
// gives 0.
int TickPriceMark(const TRirarDraw& e, int row)
{
    const int tick = row + 1; // grid row r shows tick r + 1, oldest first
    if (row < 0 || tick > std::clamp(e.TickRecordCount(), 0, kMaxTicks))
        return 0;
    const int32_t p = e.TickRecords()[tick].Price;
    if (empty(p))
        return 0;
    const int32_t high = e.HeadI32(ChartHeadAt::DayHigh), low = e.HeadI32(ChartHeadAt::DayLow);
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

// Finds the held day of each bar by walking from the newest bar back. The result is indexed by bar
// number from 1, entry 0 is unused, and 0 means that no day was found, in which case callers work
// the day out from the bar's position.
std::vector<int> MinuteBarDays(const TRirarDraw& e)
{
    const int n = std::clamp(e.BarCount(), 0, kMaxChartBars);
    std::vector<int> days(size_t(n) + 1, 0);
    int day = 0, dayOfMonth = -1;
    for (int g = 1; g <= n; ++g) {
        const int32_t key = e.ChartBars()[g].Key;
        if (key == kEmpty || key < 0)
            continue;
        // Only the day of the month can be compared: key 150930 gives 15, which matches a held
        // date of 20240115.
        const int dd = key / 10000;
        if (dd != dayOfMonth) {
            // The search starts after the current day and moves only to older ones, so the same
            // day of the month in an earlier month finds its own entry. Held days that match no
            // bar are stepped over.
            int k = day + 1;
            while (k <= kMaxMinuteDays && (e.MinuteDays()[k].isEmpty() || e.MinuteDays()[k].Date % 100 != dd))
                ++k;
            if (k > kMaxMinuteDays)
                break; // no held day left for the older bars
            day = k;
            dayOfMonth = dd;
        }
        days[size_t(g)] = day;
    }
    return days;
}
QStringList DayRowTexts(const TRirarDraw& e, int r, int n) { return dayRow(e, fieldsOf(e), r, n); }

namespace {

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

// Fills the whole list and returns the number of rows written or handed to the grid. Tick updates
// touch only the end of the list where possible; minute and daily-type fills start from the first
// bar.
int FillValueGrid(const TRirarDraw& e, TGridText& grid, const TValueGridFill& fill)
{
    const int mode = std::clamp(e.ChartMode(), 0, 4);
    const TRecordFields f = fieldsOf(e);
    int n = 0;
    int start = 0;
    // Only a tick update keeps the rows it does not reach; every other fill writes them all.
    if (mode != TChartMode::Tick || fill.FullRefill)
        grid.DropDeferredRows();
    if (mode == TChartMode::Minute) {
        n = e.BarCount();
        // Without bars one blank row is left in the grid. The rows are blanked before the count is
        // cut, so the one that stays holds no old text.
        if (e.BarCount() <= 0 || (n < 1 && grid.RowCount() > 1)) {
            for (int r = 0; r < grid.RowCount(); ++r)
                clearRow(grid, r, 10);
            grid.SetRowCount(1);
            return 0;
        }
        grid.SetRowCount(n);
    } else {
        n = mode == TChartMode::Tick ? std::clamp(e.TickRecordCount(), 0, kMaxTicks)
                                     : std::clamp(e.DayCount(), 0, kDayBarHalf);
        const int rows = grid.RowCount();
        // Tick rows run oldest first, so an update only appends: the rows already written stay.
        if (mode == TChartMode::Tick && !fill.FullRefill && rows < kMaxTicks)
            start = rows;
        if (rows < n) {
            // The update also rewrites as many old rows as were added. With 100 rows and 105
            // ticks, d is 5 and start becomes 95, so ticks 96 to 105 are made. If more rows are
            // added than were there, start stays at the old end.
            const int d = n - rows;
            if (mode == TChartMode::Tick && !fill.FullRefill && rows - d > 0)
                start = rows - d;
            grid.SetRowCount(n);
            // The selection moves down by the number of added rows, which keeps its distance from
            // the newest tick.
            if (mode == TChartMode::Tick)
                grid.SetRow(std::min(grid.Row() + d, n - 1));
        } else {
            grid.SetRowCount(std::max(n, 1));
            if (n == 0)
                clearRow(grid, 0, ValueGridColumnCount(mode));
        }
        if (mode == TChartMode::Tick && rows > n)
            start = 0; // the list was cut: everything moved
    }
    // Rows are made when first needed where the grid can wait: the whole day of ticks is seldom
    // looked at row by row.
    if (start < n) {
        // Daily-type bars are listed newest at the bottom, so bar r sits in grid row n - r. Start
        // stays 0 in those modes and the range covers rows 0 to n - 1.
        const int first = IsDailyType(mode) ? 0 : start, last = IsDailyType(mode) ? n - start - 1 : n - 1;
        const bool indexLike = fill.IndexLike;
        // The writer holds the record by reference and may run long after this call, so the record
        // must outlive the waiting rows. The count n is copied and stays as it was at this fill,
        // which keeps the mapping from row to bar fixed.
        auto writer = [&e, mode, n, indexLike](TGridText& grid, int row) {
            if (std::clamp(e.ChartMode(), 0, 4) != mode)
                return; // another kind of chart now: its own fill follows
            // The fields are read again for each row, because the record may have been updated
            // since the fill asked for it.
            const TRecordFields now = fieldsOf(e);
            if (mode == TChartMode::Tick)
                writeRow(grid, row, tickRow(e, now, row + 1, indexLike));
            else if (mode == TChartMode::Minute)
                writeRow(grid, row, minuteRow(e, now, row + 1, n, indexLike));
            else
                writeRow(grid, row, dayRow(e, now, n - row, n));
        };
        // True means the grid has taken the rows over, and they count as filled although their
        // texts may not exist yet. On false the loop below makes them at once.
        if (grid.DeferRows(first, last, writer)) {
            if ((fill.TrendMode == 1 || fill.OpenAtNewest) && grid.RowCount() > 0)
                grid.SetRow(grid.RowCount() - 1);
            return n - start;
        }
    }
    int written = 0;
    for (int r = start + 1; r <= n; ++r) {
        grid.BeginUpdate();
        if (mode == TChartMode::Tick)
            writeRow(grid, r - 1, tickRow(e, f, r, fill.IndexLike));
        else if (mode == TChartMode::Minute)
            writeRow(grid, r - 1, minuteRow(e, f, r, n, fill.IndexLike));
        else
            writeRow(grid, n - r, dayRow(e, f, r, n));
        grid.EndUpdate();
        ++written;
        // Every 100 rows the caller gets a chance to run, and only then is Closing asked, so a
        // close that arrives during Pump is seen at once. Stopping here leaves the remaining rows
        // unwritten, and the returned count is smaller.
        if (r % 100 == 0) {
            if (fill.Pump)
                fill.Pump();
            if (fill.Closing && fill.Closing())
                break;
        }
    }
    if ((fill.TrendMode == 1 || fill.OpenAtNewest) && grid.RowCount() > 0)
        grid.SetRow(grid.RowCount() - 1);
    return written;
}

namespace {

using TRowKey = TValueGridMemo::TRowKey;

// Everything outside its own bar that a row's texts read.
std::vector<int64_t> rangeFillGlobals(const TRirarDraw& e, const TRecordFields& f, int mode, bool indexLike)
{
    // These values and the row keys together must cover whatever the minute and day rows read. An
    // input added to those builders but not here or in a key would leave old texts standing in
    // rows the memo skips. The ratio is compared by its bit pattern.
    return {mode,
            indexLike,
            e.BarCount() <= 0,
            e.RightsOffAdjusted() != 0,
            e.DayReplyBytes()[0],
            f.code,
            f.held,
            f.shown,
            f.volExp,
            f.step,
            f.prevClose,
            f.prevVolume,
            f.prevVolExp,
            std::bit_cast<int64_t>(f.ratio),
            f.index,
            f.special,
            f.marketKind};
}

// The inputs of a minute row of the range fill: its bar and its day's split and volume bytes
// (not the day's number: rows keep their bars while the newest shown bar moves).
TRowKey minuteRowKey(const TRirarDraw& e, int r, int n, int day)
{
    const int g = n - r + 1;
    const TChartBar& b = e.ChartBars()[std::clamp(g, 1, kMaxChartBars)];
    const TMinuteDay& md = e.MinuteDays()[std::clamp(day, 1, kMaxMinuteDays)];
    TRowKey k{};
    // Keeps the key of a real row different from the default key that stands for a row without a
    // bar.
    k[0] = 1;
    // The bar's nine 32-bit fields are copied as one block just ahead of k[10]. A field added to
    // TChartBar would break that layout, and this check stops the build instead.
    static_assert(sizeof(TChartBar) == 9 * sizeof(int32_t));
    std::memcpy(&k[1], &b, sizeof b);
    k[10] = md.Byte28804;
    std::memcpy(&k[11], md.SplitRatioRaw.data(), md.SplitRatioRaw.size());
    return k;
}

// The inputs of a day row: its record, the older record's close and volume, the raw split factor.
TRowKey dayRowKey(const TRirarDraw& e, int r, int n)
{
    const int block = e.RightsOffAdjusted() ? kDayBarHalf : 0;
    const TDayBar& d = e.DayBars()[block + r];
    TRowKey k{};
    k[0] = 1;
    k[1] = d.Date;
    k[2] = d.Open;
    k[3] = d.High;
    k[4] = d.Low;
    k[5] = d.Close;
    k[6] = d.Volume;
    k[7] = d.Count;
    k[8] = d.SplitFactor;
    if (r < n) {
        const TDayBar& older = e.DayBars()[block + r + 1];
        // Records that an older day exists, so that an older day with zero close and volume is not
        // mistaken for none.
        k[9] = 1;
        k[10] = older.Close;
        k[11] = older.Volume;
    }
    // dayRow takes its split column from the record as received, while k[8] holds the factor of
    // the record in the chosen half, which scales the change. The two can differ, so both belong
    // in the key.
    k[12] = e.DayBars()[r].SplitFactor;
    return k;
}

// Writes a row's texts, emptying the rest of the first ten columns; a row without texts only
// empties them. Only cells whose text differs are written.
void putRow(TGridText& grid, int row, const QStringList* texts)
{
    const int n = texts ? int(texts->size()) : 0;
    for (int c = 0; c < std::max(n, 10); ++c) {
        if (c < n) {
            if (grid.Cell(c, row) != (*texts)[c])
                grid.SetCell(c, row, (*texts)[c]);
        } else if (!grid.Cell(c, row).isEmpty()) {
            grid.SetCell(c, row, QString());
        }
    }
}

} // namespace

// Makes the rows in view at once, skipping those whose memo key is unchanged. The order matters:
// the memo is judged before the grid is resized, and its revision is stored after the last change
// to the grid.
int FillValueGridRange(const TRirarDraw& e, TGridText& grid, const TValueGridFill& fill)
{
    const int mode = std::clamp(e.ChartMode(), 0, 4);
    const TRecordFields f = fieldsOf(e);
    // Grid row -> the bar it shows (0: none). Minute charts list every bar, the other modes the
    // shown range, newest at the bottom.
    int rows = 1, n = 0, s = 1, len = 1;
    if (mode == TChartMode::Minute) {
        n = e.BarCount();
        rows = std::max(n, 1);
    } else {
        s = std::max(e.ViewStart(), 1);
        len = std::max(e.ViewCount(), 1);
        rows = len;
        n = mode == TChartMode::Tick ? e.TickRecordCount() : e.DayCount();
    }
    const int block = e.RightsOffAdjusted() ? kDayBarHalf : 0;
    auto barOfRow = [&](int row) {
        if (mode == TChartMode::Minute)
            return row < n ? row + 1 : 0;
        // Puts the range's lowest bar number on the bottom row: with s = 5 and len = 3, rows 0, 1
        // and 2 show bars 7, 6 and 5. A number past the end, or a daily record without a date,
        // gives a blank row.
        const int idx = s + (len - row - 1);
        if (idx > n || (IsDailyType(mode) && e.DayBars()[block + idx].Date < 1))
            return 0;
        return idx;
    };
    // Every row below is made here: none waits for an earlier fill's writer.
    grid.DropDeferredRows();
    // Tick rows have no memo: they are always made and compared.
    TValueGridMemo* memo = mode == TChartMode::Tick ? nullptr : fill.Memo;
    std::vector<int64_t> globals;
    bool trusted = false;
    if (memo) {
        globals = rangeFillGlobals(e, f, mode, fill.IndexLike);
        // The memo describes the grid only if nothing has changed the grid since the last fill and
        // the shared inputs are equal. Revision 0 is refused because it also marks a memo that is
        // not valid.
        trusted = grid.Revision() != 0 && memo->Revision == grid.Revision() && memo->Global == globals;
        if (!trusted)
            memo->Rows.clear();
        // Invalid until the fill is complete, so one that ends early cannot leave a half-updated
        // memo to be relied on.
        memo->Revision = 0;
    }
    grid.SetRowCount(rows);
    if (memo)
        memo->Rows.resize(size_t(rows));
    // A minute chart's shown bars can reach back over every held day: each bar's day from the bar,
    // or, for a bar without one, counted in whole days from the newest bar.
    const std::vector<int> barDays = mode == TChartMode::Minute ? MinuteBarDays(e) : std::vector<int>();
    auto dayOfBar = [&](int bar) {
        const int g = n - bar + 1;
        if (g >= 1 && size_t(g) < barDays.size() && barDays[size_t(g)] >= 1)
            return barDays[size_t(g)];
        int barInDay = 0, day = 1;
        // SplitSlot's day is turned round because bars are counted here from the newest: a result
        // of kMaxMinuteDays becomes day 1.
        e.SplitSlot(g, kMaxMinuteDays, barInDay, day, e.IntervalKind());
        return kMaxMinuteDays + 1 - day;
    };
    int written = 0;
    for (int row = 0; row < rows; ++row) {
        const int bar = barOfRow(row);
        // Counts rows that have a bar, including those skipped below because their key is
        // unchanged, so the result is no measure of cells written. Tick fills return 0.
        if (bar > 0 && mode != TChartMode::Tick)
            ++written;
        if (memo) {
            const TRowKey key = bar == 0                     ? TRowKey{}
                                : mode == TChartMode::Minute ? minuteRowKey(e, bar, n, dayOfBar(bar))
                                                             : dayRowKey(e, bar, n);
            TRowKey& had = memo->Rows[size_t(row)];
            // An equal key means equal texts, so neither the strings nor the cell comparisons are
            // needed.
            if (trusted && had == key)
                continue;
            had = key;
        }
        if (bar == 0) {
            putRow(grid, row, nullptr);
            continue;
        }
        const QStringList texts = mode == TChartMode::Tick     ? tickRow(e, f, bar, fill.IndexLike)
                                  : mode == TChartMode::Minute ? minuteRow(e, f, bar, n, fill.IndexLike, dayOfBar(bar))
                                                               : dayRow(e, f, bar, n);
        putRow(grid, row, &texts);
    }
    if ((fill.TrendMode == 1 || fill.OpenAtNewest) && grid.RowCount() > 0)
        grid.SetRow(grid.RowCount() - 1);
    if (memo) {
        memo->Global = std::move(globals);
        // Taken after the last grid call, so that this fill's own writes do not make the memo look
        // out of date next time.
        memo->Revision = grid.Revision();
    }
    return written;
}

// Sorts a series by words in its name, and the first match wins, so a name holding both the close
// and the volume word counts as 1. The kind later picks the number format and the empty mark; 255
// means no special format.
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

// Tells how many bars ahead a series is drawn, or -1 if its name calls for no shift. The
// leading-span case can return the shift of the series before it, so calls must follow the series
// order and pass the last shift found.
int ForwardShiftOfSeries(const QString& name, int previous)
{
    const TSeriesNameMarks& m = SeriesNameMarks();
    // Only the first span carries its number in the name, in bytes 8 to 10; other spans take over
    // previous.
    if (name.contains(m.LeadingSpan))
        return std::max(name.contains(m.LeadingSpan1) ? numberAt(name, 8, 3) : previous, 0);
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
        // Reads the number that follows the mark, within three bytes, and cuts it at a percent
        // mark: 5 followed by such a mark gives 5. A negative result becomes 0.
        QString t = name.mid(name.indexOf(QString::fromUtf16(kLaterBarsMark)) + 1);
        t = sjisCut(t, 3);
        for (const char16_t* mark : {kUpPercentMark, kDownPercentMark}) {
            const int at = t.indexOf(QString::fromUtf16(mark));
            if (at >= 0)
                t = t.left(at);
        }
        return std::max(StrToIntZero(t.trimmed()), 0);
    }
    return -1;
}

namespace {

// TrendValueText with the series' kind (TrendSeriesKind of its name) already known.
QString trendValueText(const TRirarDraw& e, const TInfoSeries& s, int kind, double v)
{
    // Kind 20 has an empty mark of its own, so testing it against kEmpty would let an empty value
    // through as a number.
    if (kind == 20 ? v == kEmptyValueUnsigned : v == double(kEmpty))
        return QString();
    const int held = e.PriceDecimals();
    switch (kind) {
    case 1:
        return Format("%10s", {FormatScaledFloat(held, e.DisplayDecimals(), v)});
    case 2:
    case 3:
    case 20: {
        // A volume that is not positive gives ten spaces rather than an empty string, while kind
        // 20 goes on to show zero and negative values.
        if (kind != 20 && !(v > 0))
            return QString(10, QLatin1Char(' '));
        const int decimals = kind == 20 ? e.DayReplyBytes()[2] : e.DayReplyBytes()[0];
        QString t = FormatFixed10(decimals, 0, RoundI64(v)).trimmed();
        if (kind == 3)
            t = Format("%10.2f", {StrToFloatZero(t)});
        return sjisPadLeft(t, 10);
    }
    default:
        if (s.PriceScaled) {
            double x = v;
            // A flagged value is stored as a whole number with the price decimals inside it: 12345
            // with two held decimals becomes 123.45.
            if (s.DecimalFlag)
                for (int k = 0; k < held; ++k)
                    x /= 10.0;
            // From ten million up one decimal is kept, since 12345678.9 already takes all ten
            // places.
            return x >= 10000000.0 ? Format("%10.1f", {x}) : FormatPrice10(held, x);
        }
        return Format("%10.0f", {v});
    }
}

} // namespace

QString TrendValueText(const TRirarDraw& e, int series, double v)
{
    const TInfoSeries& s = e.InfoSeries()[size_t(std::clamp(series, 1, kMaxInfoSeries))];
    return trendValueText(e, s, TrendSeriesKind(s.Name), v);
}

// Gives how many of the base bars a column has values for. Outside intraday charts, an entry with
// TechCode 24 and a negative shift has its own count: shift -5, 100 bars and first 10 give 5 + 100
// - 10 + 1 = 96. The result is held between 0 and base.
int TrendSeriesCount(const TRirarDraw& e, int column, int base)
{
    if (column < 1 || IsIntraday(e.ChartMode()) || column > std::clamp(e.TechCount(), 0, kMaxTech))
        return base;
    const TTechEntry& t = e.TechList()[column];
    const int32_t shift = t.Params[2], first = t.Params[1];
    if (t.TechCode != 24 || shift >= 0 || shift == kEmpty || first == kEmpty)
        return base;
    // Worked out in 64 bits so that negating or adding extreme parameters cannot overflow before
    // the clamp.
    const int64_t count = -int64_t(shift) + e.BarCount() - first + 1;
    return int(std::clamp<int64_t>(count, 0, base));
}

namespace {

QString trendTimeText(int mode, int32_t key)
{
    if (mode == TChartMode::Tick)
        return FormatInternalTime(key, true);
    if (mode == TChartMode::Minute) {
        const QString k = Format("%.6d", {key});
        return Format("%2d", {k.left(2).toInt()}) + QStringLiteral("日") + k.mid(2, 2) + QLatin1Char(':') + k.mid(4, 2);
    }
    // A key of 0 or kEmpty stands for no date and leaves the cell blank.
    if (key != 0 && key != kEmpty)
        return dottedDate(key);
    return QString();
}

} // namespace

// Works in two passes. The first finds where each series ends and so the height of the grid; the
// second fills column 0 with times and the others with values. The height must be known first,
// because one series drawn ahead adds rows to every column.
int FillTrendGrid(const TRirarDraw& e, TGridText& grid, const TTrendGridFill& fill)
{
    const int mode = std::clamp(e.ChartMode(), 0, 4);
    const int n = std::clamp(e.InfoSeriesCount(), 0, kMaxInfoSeries);
    const int base = std::clamp(e.BarCount(), 0, kMaxChartBars);
    const int extra = std::max(fill.ExtraBars, 0);
    const TSeriesNameMarks& m = SeriesNameMarks();
    // Each series column lists its bars newest last; a series drawn ahead of the last bar runs
    // `end` rows, below the bars.
    std::vector<int> shiftOf(size_t(n) + 1, -1), endOf(size_t(n) + 1, 0);
    int rows = base, previous = 0;
    for (int c = 1; c <= n; ++c) {
        const TInfoSeries& sr = e.InfoSeries()[size_t(c)];
        const int u = ForwardShiftOfSeries(sr.Name, previous);
        shiftOf[size_t(c)] = u;
        // Carried forward for a later leading span that has no number of its own; series without a
        // shift leave it as it was.
        if (u >= 0)
            previous = u;
        if (u < 0) {
            endOf[size_t(c)] = TrendSeriesCount(e, c, base);
            continue;
        }
        int end = std::min(base + u, kMaxChartBars);
        if (sr.Name.contains(m.LeadingSpan)) {
            end = base + u - 1;
            for (int i = 1; i <= end; ++i)
                if (sr.Values[size_t(i)] == double(kEmpty)) {
                    // A gap early in a leading span shortens it. With 100 bars and a shift of 26
                    // the end starts at 125; a first empty value at 10 moves it to 10 + 100 - 2 =
                    // 108, while one at 26 or later leaves 125.
                    if (i < u)
                        end = i + base - 2;
                    break;
                }
        }
        // ExtraBars limits how far a series may run below the newest bar; with 0 it stops level
        // with it.
        end = std::clamp(end, 0, std::min(base + extra, kMaxChartBars));
        endOf[size_t(c)] = end;
        rows = std::max(rows, end);
    }
    const int total = std::max(rows, 1);

    TTrendGridMemo* memo = fill.Memo;
    std::vector<int64_t> globals;
    bool trusted = false;
    if (memo) {
        globals = {mode, e.PriceDecimals(), e.DisplayDecimals(), e.DayReplyBytes()[0], e.DayReplyBytes()[2]};
        trusted = grid.Revision() != 0 && memo->Revision == grid.Revision() && memo->Global == globals;
        memo->Revision = 0;
        memo->Columns.resize(size_t(n) + 1);
    }
    grid.SetRowCount(total);

    // Per column: which rows show a value and which; only cells whose inputs changed since the
    // memo's fill are made and compared with the grid.
    std::vector<uint64_t> bits;
    std::vector<uint8_t> shown;
    for (int c = 0; c <= n; ++c) {
        bits.assign(size_t(total), 0);
        shown.assign(size_t(total), 0);
        QString name;
        int flags = 0;
        bool shinohara = false;
        if (c == 0) {
            for (int i = base; i >= 1; --i) {
                shown[size_t(base - i)] = 1;
                // Going through uint32_t keeps the upper half clear, and the cast back to int32_t
                // below restores a negative key unchanged.
                bits[size_t(base - i)] = uint32_t(e.ChartBars()[i].Key);
            }
        } else {
            const TInfoSeries& sr = e.InfoSeries()[size_t(c)];
            name = sr.Name;
            flags = sr.PriceScaled << 8 | sr.DecimalFlag;
            const int u = shiftOf[size_t(c)], end = endOf[size_t(c)];
            if (u < 0) {
                for (int i = end; i >= 1; --i) {
                    // Rows are counted from base, not from end, so value i lies beside bar i and a
                    // series with fewer values leaves the top rows blank.
                    shown[size_t(base - i)] = 1;
                    bits[size_t(base - i)] = std::bit_cast<uint64_t>(sr.Values[size_t(i)]);
                }
            } else {
                shinohara = sr.Name.contains(m.Shinohara);
                for (int i = end; i >= 1; --i) {
                    const double v = sr.Values[size_t(i)];
                    // Series drawn ahead treat zero and negative values as blanks, except those
                    // for which shinohara is set.
                    if (v == double(kEmpty) || !(v > 0 || shinohara))
                        continue;
                    // Counted from the series' own end, which moves the values down. With 100 bars
                    // and an end of 125, value 1 goes to row 124 and value 26 to row 99, beside
                    // the newest bar.
                    shown[size_t(end - i)] = 1;
                    bits[size_t(end - i)] = std::bit_cast<uint64_t>(v);
                }
            }
        }
        const int kind = c == 0 ? 0 : TrendSeriesKind(name);
        TTrendGridMemo::TColumn* had = memo ? &memo->Columns[size_t(c)] : nullptr;
        // A renamed or differently scaled series can hold the same numbers but need other texts,
        // so its whole column is made again.
        const bool columnTrusted = trusted && had->Flags == flags && had->Name == name;
        // A column's text is a function of its value alone, and values repeat (a pivot holds for
        // a day, prices recur): texts made in this fill are kept by value.
        std::array<std::pair<uint64_t, QString>, 256> made;
        std::array<bool, 256> madeSet{};
        for (int row = 0; row < total; ++row) {
            // Two blank cells count as equal whatever their bits. Rows beyond the memo's old
            // length have nothing to compare with and are made.
            if (columnTrusted && size_t(row) < had->Shown.size() && had->Shown[size_t(row)] == shown[size_t(row)] &&
                (!shown[size_t(row)] || had->Bits[size_t(row)] == bits[size_t(row)]))
                continue;
            QString t;
            if (shown[size_t(row)]) {
                const uint64_t b = bits[size_t(row)];
                // The top eight bits of the product pick one of 256 slots. The full value is
                // checked as well, so two values sharing a slot only cost a text made again. The
                // separate madeSet flag is needed because a zero pattern is a real value and would
                // match an unused slot.
                const size_t slot = size_t((b * 0x9E3779B97F4A7C15ull) >> 56);
                if (madeSet[slot] && made[slot].first == b) {
                    t = made[slot].second;
                } else {
                    t = c == 0 ? trendTimeText(mode, int32_t(uint32_t(b)))
                               : trendValueText(e, e.InfoSeries()[size_t(c)], kind, std::bit_cast<double>(b));
                    made[slot] = {b, t};
                    madeSet[slot] = true;
                }
            }
            if (grid.Cell(c, row) != t)
                grid.SetCell(c, row, t);
        }
        if (had) {
            had->Name = name;
            had->Flags = flags;
            // Swapping hands the new data to the memo without copying; the old buffers that come
            // back are reset by assign at the next column.
            std::swap(had->Bits, bits);
            std::swap(had->Shown, shown);
        }
    }
    if (fill.TrendMode == 1 && grid.RowCount() > 0)
        grid.SetRow(grid.RowCount() - 1);
    if (memo) {
        memo->Global = std::move(globals);
        memo->Revision = grid.Revision();
    }
    return grid.RowCount();
}

} // namespace qv
