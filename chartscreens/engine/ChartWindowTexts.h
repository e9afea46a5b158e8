#pragma once
// Texts of a separate chart window: its title and caption, the no-data notice, the trend header's
// cells, the value strip under a cursor bar (price or indicator trend) and the quote panel of the
// line-drawing mode. Bars are counted as the engine's cursor lookup counts them: 1 is the newest
// bar (ticks: the tick number).

#include "core/vocabulary/RecvMode.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace qv {

class TRirarDraw;

// Trend choice of a chart window.
enum TTrendChoice { tcLineDrawing = 0, tcPriceTrend = 1, tcIndicatorTrend = 2 };

// Bars shown for a daily-type period choice 0-5 (500 for any other).
int WindowPeriodBars(int periodChoice);

// The window's title from its engine's chart record: the caption (code, name, "*", market name
// and "]") and the label text (with the section, "[225]", "日中" and the chart kind).
struct TChartWindowTitle {
    QString Caption;
    QString Label;
    bool Lending = false; // aqua label; yellow otherwise
};
TChartWindowTitle ChartWindowTitle(const TRirarDraw& e);

// The session kind the window's reply rules use for the charted code.
int ChartWindowSessionKind(const TRirarDraw& e);

// The notice that replaces the chart when a reply brings nothing for the window's market:
// code + market label + two blanks + the reason.
QString ChartWindowNoDataText(const QString& code4, int marketDigit, int sessionKind, TRecvMode mode, int sectionByte);
// Whether a reply shows the notice (tick modes without ticks, 107, or another market's data).
bool ChartWindowShowsNoData(TRecvMode mode, int result, int tickCount, int replyMarket, int marketDigit,
                            int sessionKind);
// Whether 自動更新 stays on after a no-data reply.
bool ChartWindowKeepsAutoUpdate(TRecvMode mode, int countA, int sectionByte);

// One cell of the trend header: rectangle from x, w pixels wide, its text and (indicator trend)
// the line colour number of its series (-1: the label colour).
struct TTrendHeaderCell {
    int X = 0;
    int W = 0;
    QString Text;
    int LineColor = -1;
};
// Cells of the price and indicator trend headers.
std::vector<TTrendHeaderCell> TrendHeaderCells(const TRirarDraw& e, int trendChoice);

// The line-drawing header's values: turnover ("    ----" when none), VWAP, execution count.
struct TLineHeaderTexts {
    QString Turnover, Vwap, Count;
};
TLineHeaderTexts LineHeaderTexts(const TRirarDraw& e);

// The cursor bar's count limit for a chart mode: ticks, shown minute rows or day records.
int CursorBarLimit(const TRirarDraw& e, int trendChoice);

// Value strip texts of the price trend at bar n (empty when n is outside 1..limit).
QStringList PriceTrendTexts(const TRirarDraw& e, int n);

// The shift of a data-window series drawn ahead of the last bar (leading spans, averages moved to
// later bars, Shinohara C at 26 whatever its period); -1 for any other series. previous: the
// shift taken for the series before it (ForwardShiftOfSeries).
int WindowSeriesShift(const QString& name, int previous);
// Value strip texts of the indicator trend at bar n: the time cell, then one per series.
QStringList IndicatorTrendTexts(const TRirarDraw& e, int n);

// The quote panel of the line-drawing mode: text parts drawn one after another, each with its
// line colour number (2 values, 6 labels).
struct TQuotePart {
    QString Text;
    int LineColor = 2;
};
std::vector<TQuotePart> QuotePanelParts(const TRirarDraw& e, int quoteTime);

} // namespace qv
