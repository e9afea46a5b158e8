#pragma once
// CSV export of the chart screen (the value grids and the tick list) and the suggested names of
// the chart's CSV and picture files. Names take only stock-code characters of the reply's code
// text, so no reply byte can make a path.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace qv {

class TRirarDraw;
class TGridText;

// The code part of a suggested name: the code text when it is 1-4 stock-code characters (digits
// and capital letters), else the code number in decimal.
QString SafeCodePart(const QString& codeText, int codeNumber);
// "T72032": market letter of the header's market digit (0 I, 1 T, 2 D, 3 M, 5 H, 9 J), code, mode.
QString ChartCsvName(int marketDigit, const QString& codeText, int codeNumber, int chartMode);
// "QV7203Day".
QString ChartPictureName(const QString& codeText, int codeNumber, int chartMode);
// "約定履歴7203_.csv".
QString TickHistoryCsvName(const QString& codeText, int codeNumber);
// The table view's CSV name by TableState 0-6 ("一覧表示" ...); empty otherwise.
QString TableCsvName(int tableState);

// Header line: the price grid's column titles of the chart mode, or (trend grid) the first
// title followed by the series names.
QString ChartCsvHeader(int chartMode, bool trendGrid, const QStringList& seriesNames);
// One line of a grid row's cells. Daily-type price rows turn "2006.11.01" into "2006/11/01";
// minute price rows start with the row's date (yyyymmdd, from its minute day) as yyyy/mm/dd.
QString ChartCsvLine(int chartMode, bool trendGrid, const QStringList& cells, int32_t rowDate);
// The date of minute grid row `row` (0-based): the date of the minute day of its slot.
int32_t MinuteRowDate(const TRirarDraw& e, int row);
// The same from the bars' own days (MinuteBarDays) when the rows list the prepared bars, oldest
// first; rows beyond them, or bars without a day, as MinuteRowDate.
int32_t MinuteRowDate(const TRirarDraw& e, int row, int rowCount, const std::vector<int>& barDays);
// All lines of a grid (header first); minute price rows dated from the engine.
QStringList ChartCsvLines(const TRirarDraw& e, const TGridText& grid, int columns, bool trendGrid,
                          const QStringList& seriesNames);

// Writes the lines (Shift-JIS, CR LF) replacing the file whole. False with the system's reason;
// nothing is written then.
bool WriteCsvFile(const QString& path, const QStringList& lines, QString* error = nullptr);

} // namespace qv
