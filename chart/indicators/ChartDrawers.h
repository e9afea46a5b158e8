/*
 * Declares free functions with one shared signature, so that a single table of TTechDrawer entries
 * can hold them all. InstallChartDrawers registers them by position, which ties the number behind
 * each declaration to the place of that function in the table. A drawer gets the engine as a
 * mutable reference and its settings as a read-only call. The helpers in ChartDrawerSupport.h
 * write the current pane, and for price panes the current range too, into that engine without
 * restoring them, so a drawer should select its own pane and range before it converts values to
 * pixels.
 */
#pragma once
// Drawers of technical codes 20-55: each computes its series through QVCalc2 (pure functions),
// draws in its pane, writes legends and registers its data-window series.
#include "chart/model/RirarDraw.h"

namespace qv {

// First of the run: code 20 sits at table index 20 - 20 = 0.
void DrawMarginBalance(TRirarDraw& e, const TTechCall& call);    // 20
void DrawLineBreak(TRirarDraw& e, const TTechCall& call);        // 21
void DrawRatioLines(TRirarDraw& e, const TTechCall& call);       // 22
void DrawAverageBoxes(TRirarDraw& e, const TTechCall& call);     // 23
void DrawShiftedAverage(TRirarDraw& e, const TTechCall& call);   // 24
void DrawMomentum(TRirarDraw& e, const TTechCall& call);         // 25
void DrawSlowStochasticK(TRirarDraw& e, const TTechCall& call);  // 26
void DrawSlowStochasticD(TRirarDraw& e, const TTechCall& call);  // 27
void DrawVolumeAverage(TRirarDraw& e, const TTechCall& call);    // 28
void DrawVolumeDeviation(TRirarDraw& e, const TTechCall& call);  // 29
void DrawWindowedObv(TRirarDraw& e, const TTechCall& call);      // 30
void DrawPricePsychology(TRirarDraw& e, const TTechCall& call);  // 31
void DrawShinoharaAB(TRirarDraw& e, const TTechCall& call);      // 32
void DrawShinoharaC(TRirarDraw& e, const TTechCall& call);       // 33
void DrawVolumeRsi(TRirarDraw& e, const TTechCall& call);        // 34
void DrawHlcBars(TRirarDraw& e, const TTechCall& call);          // 35
void DrawReverseWatch(TRirarDraw& e, const TTechCall& call);     // 36
// Code 37 sits at index 17. Because the signatures are equal, two swapped table entries would
// still compile and each code would draw the other's chart.
void DrawPointAndFigure(TRirarDraw& e, const TTechCall& call);   // 37
void DrawWakoVolumeRatio(TRirarDraw& e, const TTechCall& call);  // 38
void DrawTwoLineDeviation(TRirarDraw& e, const TTechCall& call); // 39
void DrawCoppock(TRirarDraw& e, const TTechCall& call);          // 40
void DrawKagi(TRirarDraw& e, const TTechCall& call);             // 41
void DrawRegression(TRirarDraw& e, const TTechCall& call);       // 42
void DrawPivots(TRirarDraw& e, const TTechCall& call);           // 43
void DrawEma(TRirarDraw& e, const TTechCall& call);              // 44
void DrawVwma(TRirarDraw& e, const TTechCall& call);             // 45
void DrawHighLowBand(TRirarDraw& e, const TTechCall& call);      // 46
void DrawPriceMarks(TRirarDraw& e, const TTechCall& call);       // 47
void DrawArrowBars(TRirarDraw& e, const TTechCall& call);        // 48
void DrawOhlcBars(TRirarDraw& e, const TTechCall& call);         // 49
void DrawHeikinAshi(TRirarDraw& e, const TTechCall& call);       // 50
void DrawAverageCandles(TRirarDraw& e, const TTechCall& call);   // 51
void DrawRoc(TRirarDraw& e, const TTechCall& call);              // 52
void DrawInvertedCandles(TRirarDraw& e, const TTechCall& call);  // 53
void DrawScaledAverage(TRirarDraw& e, const TTechCall& call);    // 54
// Last of the run, at index 55 - 20 = 35. A further code needs a table entry, a higher asserted
// size and a higher loop bound.
void DrawFibonacciLevels(TRirarDraw& e, const TTechCall& call);  // 55

} // namespace qv
