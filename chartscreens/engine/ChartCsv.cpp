/*
 * Turns a value grid into CSV lines and builds the suggested file names. ChartCsvLines drives the
 * export: it writes the header, reads each row's cells from the grid, finds the row's date for
 * minute prices and lets ChartCsvLine rewrite the first column. WriteCsvFile then stores the
 * finished lines. Nothing is kept between calls; the engine and the grid are only read, and they
 * must describe the same chart for the dates to fit the rows.
 */
#include "chartscreens/engine/ChartCsv.h"

#include "chart/model/RirarDraw.h"
#include "chartscreens/engine/ValueGrid.h"
#include "core/vocabulary/ChartMode.h"
#include "platform/text/Format.h"
#include "platform/text/TextFile.h"
#include "core/vocabulary/MarketDigit.h"

#include <algorithm>

namespace qv {

QString SafeCodePart(const QString& codeText, int codeNumber)
{
    const QString t = codeText.trimmed();
    bool ok = !t.isEmpty() && t.size() <= 4;
    // Compares with plain ASCII ranges, so small letters and full-width digits are refused too: "
    // 7203 " gives "7203", while "72a3" falls back to the code number.
    for (QChar c : t)
        ok = ok && ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'));
    return ok ? t : QString::number(codeNumber);
}

QString ChartCsvName(int marketDigit, const QString& codeText, int codeNumber, int chartMode)
{
    QString letter;
    switch (marketDigit) {
    case MarketNumber(TMarketDigit::Index):
        letter = QStringLiteral("I");
        break;
    case MarketNumber(TMarketDigit::Tokyo):
        letter = QStringLiteral("T");
        break;
    case MarketNumber(TMarketDigit::Osaka):
        letter = QStringLiteral("D");
        break;
    case MarketNumber(TMarketDigit::Nagoya):
        letter = QStringLiteral("M");
        break;
    case MarketNumber(TMarketDigit::Hercules):
        letter = QStringLiteral("H");
        break;
    case MarketNumber(TMarketDigit::Jasdaq):
        letter = QStringLiteral("J");
        break;
    default:
        break;
    }
    // A market digit without a case adds no letter, and the mode is held to 0-4, so a mode of 9
    // ends the name in 4.
    return letter + SafeCodePart(codeText, codeNumber) + QString::number(std::clamp(chartMode, 0, 4));
}

QString ChartPictureName(const QString& codeText, int codeNumber, int chartMode)
{
    static const char* const suffix[5] = {"Tic", "Min", "Day", "Wek", "Mon"};
    return QStringLiteral("QV") + SafeCodePart(codeText, codeNumber) +
           QString::fromLatin1(suffix[std::clamp(chartMode, 0, 4)]);
}

QString TickHistoryCsvName(const QString& codeText, int codeNumber)
{
    return QStringLiteral("約定履歴") + SafeCodePart(codeText, codeNumber) + QStringLiteral("_.csv");
}

QString TableCsvName(int tableState)
{
    static const char16_t* const names[7] = {u"一覧表示",        u"ランキング",   u"特別気配値",    u"新高安値更新銘柄",
                                             u"ｽﾄｯﾌﾟ高安値銘柄", u"主要指数一覧", u"業種別指標一覧"};
    return tableState >= 0 && tableState <= 6 ? QString::fromUtf16(names[tableState]) : QString();
}

QString ChartCsvHeader(int chartMode, bool trendGrid, const QStringList& seriesNames)
{
    const int mode = std::clamp(chartMode, 0, 4);
    if (trendGrid) {
        QString s = QString::fromUtf16(ValueGridColumn(mode, 0).Title).trimmed();
        for (const QString& n : seriesNames)
            s += u',' + n;
        return s;
    }
    QStringList titles;
    for (int c = 0; c < ValueGridColumnCount(mode); ++c)
        titles << QString::fromUtf16(ValueGridColumn(mode, c).Title).trimmed();
    return titles.join(u',');
}

QString ChartCsvLine(int chartMode, bool trendGrid, const QStringList& cells, int32_t rowDate)
{
    QStringList out;
    for (const QString& c : cells)
        out << c.trimmed();
    // The branches below write to the first cell, so an empty row has to leave here.
    if (out.isEmpty())
        return {};
    if (chartMode == TChartMode::Minute && trendGrid) {
        out[0] = cells[0]; // the time column as shown
    } else if (chartMode == TChartMode::Minute) {
        // The row's own minute day, not a search by day-of-month digits.
        const QString d = rowDate > 0 && rowDate != 2147483647 ? Format("%.8d", {rowDate}) : QString();
        out[0] = d.size() == 8 ? d.left(4) + u'/' + d.mid(4, 2) + u'/' + d.mid(6, 2) : QString();
    } else if (IsDailyType(chartMode) && !trendGrid) {
        const QString c = out[0];
        // Characters 4 and 7 are skipped whatever they are, and text after the tenth is dropped.
        // Shorter cells stay as they are.
        if (c.size() >= 10)
            out[0] = c.mid(0, 4) + u'/' + c.mid(5, 2) + u'/' + c.mid(8, 2);
    }
    return out.join(u',');
}

int32_t MinuteRowDate(const TRirarDraw& e, int row)
{
    int barInDay = 0, day = 1;
    // Rows count from 0 and slots from 1. SplitSlot fills barInDay and day, and the day is held to
    // the table's range before it is used as an index.
    e.SplitSlot(row + 1, e.MinuteDayCount(), barInDay, day, e.IntervalKind());
    return e.MinuteDays()[std::clamp(day, 1, kMaxMinuteDays)].Date;
}

int32_t MinuteRowDate(const TRirarDraw& e, int row, int rowCount, const std::vector<int>& barDays)
{
    // Row r lists bar BarCount - r when the rows are the prepared bars.
    const int g = e.BarCount() - row;
    if (rowCount == e.BarCount() && g >= 1 && size_t(g) < barDays.size() && barDays[size_t(g)] >= 1)
        return e.MinuteDays()[std::clamp(barDays[size_t(g)], 1, kMaxMinuteDays)].Date;
    return MinuteRowDate(e, row);
}

QStringList ChartCsvLines(const TRirarDraw& e, const TGridText& grid, int columns, bool trendGrid,
                          const QStringList& seriesNames)
{
    QStringList lines;
    lines << ChartCsvHeader(e.ChartMode(), trendGrid, seriesNames);
    const bool minutePrices = e.ChartMode() == TChartMode::Minute && !trendGrid;
    // Worked out once before the loop, as it covers all bars; other grids get an empty list and a
    // date of 0.
    const std::vector<int> barDays = minutePrices ? MinuteBarDays(e) : std::vector<int>();
    for (int r = 0; r < grid.RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << grid.Cell(c, r);
        const int32_t date = minutePrices ? MinuteRowDate(e, r, grid.RowCount(), barDays) : 0;
        lines << ChartCsvLine(e.ChartMode(), trendGrid, cells, date);
    }
    return lines;
}

bool WriteCsvFile(const QString& path, const QStringList& lines, QString* error)
{
    const TextFileResult r = writeSjisLines(path, lines);
    // The reason is copied only on failure and only if the caller passed a place for it.
    if (!r && error)
        *error = r.message;
    return r.ok();
}

} // namespace qv
