#pragma once
// The value grid under the main chart: its columns per chart mode, the texts of every row and
// the fill that writes them. The fill works on TGridText, so the screen hands it its string grid
// and the tests and benchmarks a plain table.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace qv {

class TRirarDraw;

// Columns of the value grid: title and width in characters per chart mode (0 tick .. 4 monthly).
struct TValueGridColumn {
    const char16_t* Title;
    int Width;
};
int ValueGridColumnCount(int chartMode);
TValueGridColumn ValueGridColumn(int chartMode, int col);

// The cells a fill reads and writes.
class TGridText {
public:
    virtual ~TGridText() = default;
    virtual int RowCount() const = 0;
    virtual void SetRowCount(int n) = 0;
    virtual QString Cell(int col, int row) const = 0;
    virtual void SetCell(int col, int row, const QString& text) = 0;
    virtual int Row() const { return 0; }
    virtual void SetRow(int) {}
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    // Grows whenever a text may have changed; 0: not tracked (a memo of a fill is never trusted).
    virtual uint64_t Revision() const { return 0; }
    // A grid that can write rows first .. last by `writer` (onto the grid it is given) when they
    // are first needed takes them (true); a plain table returns false and gets them written at once.
    using TRowWriter = std::function<void(TGridText& grid, int row)>;
    virtual bool DeferRows(int first, int last, TRowWriter writer)
    {
        (void)first, (void)last, (void)writer;
        return false;
    }
    // Rows still waiting for their writer keep what they hold and wait no more.
    virtual void DropDeferredRows() {}
};

// A plain table of texts (rows of columns), counting the cells written.
class TTextTable : public TGridText {
public:
    explicit TTextTable(int cols = 11) : cols_(cols) {}
    int RowCount() const override { return int(rows_.size()); }
    void SetRowCount(int n) override;
    QString Cell(int col, int row) const override;
    void SetCell(int col, int row, const QString& text) override;
    int Row() const override { return row_; }
    void SetRow(int r) override { row_ = r; }
    uint64_t Revision() const override { return revision_; }
    long long Writes = 0;

private:
    int cols_;
    int row_ = 0;
    uint64_t revision_ = 1;
    std::vector<std::vector<QString>> rows_;
};

// What the last fill wrote into one grid (keep one memo per grid): the inputs of each row. While
// the grid still holds what that fill wrote (its revision), the next fill formats and writes only
// the rows whose inputs changed, so a slider drag over the same bars costs a comparison.
struct TValueGridMemo {
    using TRowKey = std::array<int32_t, 14>;
    uint64_t Revision = 0; // the grid's revision right after the fill; 0 = nothing to trust
    std::vector<int64_t> Global;
    std::vector<TRowKey> Rows;
};

// Flags and calls of one fill.
struct TValueGridFill {
    bool FullRefill = false;        // the engine's new-chart flag: every row is written
    bool IndexLike = false;         // a code of a derivative range that is not a derivative
    int TrendMode = 0;              // 1: the last row is selected at the end
    bool OpenAtNewest = false;      // another chart or interval: the last row (newest bar) is selected
    std::function<bool()> Closing;  // the main window closes: stop
    std::function<void()> Pump;     // window messages, every 100 rows
    TValueGridMemo* Memo = nullptr; // the range fill's memo of this grid (optional)
};

// Session end label of a market kind ("15:00" ...; empty for kinds without one).
QString SessionEndLabel(int marketKind);

// The texts of one row, right-aligned to their column widths. Tick rows count from tick 1,
// minute rows from slot 1, day rows from the newest record (1).
QStringList TickRowTexts(const TRirarDraw& e, int tick, bool indexLike);
// The colour of a tick row's price against the chart record's two reference prices, the day's
// high and low: +1 the rise colour (the high), -1 the fall colour (the low), 0 neither. Rows
// beyond the tick count or with an empty price take neither.
int TickPriceMark(const TRirarDraw& e, int row);
QStringList MinuteRowTexts(const TRirarDraw& e, int slot, int barCount, bool indexLike);
// The minute day (1 = newest) of each prepared bar of a minute chart, indexed like ChartBars
// (1..BarCount; 0: no day found). A bar carries its day of the month, and the bars run newest
// first, so each run of one day of the month is the next older held day of that date. Unlike a
// count of bars per day it holds when the newest day is partly filled and when the shown bars
// reach back over every held day.
std::vector<int> MinuteBarDays(const TRirarDraw& e);
QStringList DayRowTexts(const TRirarDraw& e, int record, int recordCount);

// Fills the grid for every bar of the chart. Returns the number of rows written (or left to the
// grid to write when they are first needed: their texts then come from the engine as it is then,
// so a grid that defers rows is filled again whenever the engine's bars change).
int FillValueGrid(const TRirarDraw& e, TGridText& grid, const TValueGridFill& fill);
// Fills the grid for the shown range of the engine (ViewStart, ViewCount) only.
int FillValueGridRange(const TRirarDraw& e, TGridText& grid, const TValueGridFill& fill);

// ---- the indicator trend grid: a time column and one column per data-window series ----

// Kind of a series by its name: 1 prices ("終値"), 2 volume ("出来高"), 3 volume average
// ("出平均"), 20 margin balance ("売り残", "買い残"), 255 any other.
int TrendSeriesKind(const QString& name);
// Bars a series is drawn ahead of the last bar, read from its name (the cloud's leading spans,
// an average moved to later bars, the Shinohara C lines); -1 for any other series. Only the first
// leading span names its lead (the second names its period): the second takes previous, the
// shift taken for the series before it (0 when none).
int ForwardShiftOfSeries(const QString& name, int previous);
// How many of a series' values the trend grid lists, newest in row base - 1: base, except in the
// daily modes for a column whose indicator is code 24 moved back (negative second parameter t),
// which lists |t| + bar count - first parameter + 1 of them, at most base.
int TrendSeriesCount(const TRirarDraw& e, int column, int base);
// The text of one value of a series (10 characters; empty for an empty value).
QString TrendValueText(const TRirarDraw& e, int series, double value);

// The trend grid's counterpart of TValueGridMemo: per column the inputs of its texts and the
// value (or key) behind every cell.
struct TTrendGridMemo {
    struct TColumn {
        QString Name;
        int Flags = -1;
        std::vector<uint64_t> Bits; // the value's bits where the cell shows one
        std::vector<uint8_t> Shown; // 1 where the cell shows a value, 0 where it is empty
    };
    uint64_t Revision = 0;
    std::vector<int64_t> Global;
    std::vector<TColumn> Columns;
};

struct TTrendGridFill {
    int TrendMode = 0;              // 1: the last row is selected at the end
    int ExtraBars = 0;              // bars reserved right of the last bar (leading spans, moved averages)
    TTrendGridMemo* Memo = nullptr; // this grid's memo (optional)
};
// Fills the trend grid from the engine's bars and data-window series. Returns the row count.
int FillTrendGrid(const TRirarDraw& e, TGridText& grid, const TTrendGridFill& fill);

// "%10.2f", "%10.3f" or "%10.4f" by the decimal kind.
QString FormatPrice10(int decimalKind, double value);

} // namespace qv
