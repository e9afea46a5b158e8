#pragma once
// Code histories of the code boxes and the chart code list stepped by the chart and company views.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace qv {

inline constexpr int kHistoryEntries = 10;

// Index numbers never recorded in a history.
bool IsFixedIndexCode(int32_t codeNumber);
// Records a code (4 characters + market digit) as the newest entry of one history (entry 9 newest).
void AddCodeHistory(QString (&history)[kHistoryEntries], const QString& codeText);

// Enabled state of the next / back / list buttons.
struct TStepButtons {
    bool Next = false;
    bool Back = false;
    bool List = false;
};

// The chart code list: entries 1..Count (5-character texts) and the shown position.
struct TChartCodeList {
    static constexpr int kCapacity = 6000;
    QStringList Codes; // Codes[0] is entry 1
    int32_t Pos = 0;
    QString Title;

    int32_t count() const { return static_cast<int32_t>(Codes.size()); }
    // Replaces the entries with a whole list and moves to the last entry equal to the target
    // (code text padded to 4 + market digit); the position stays when none equals it.
    void SetWholeList(const QStringList& entries, const QString& codeText, int32_t codeNumber, int32_t market);
    // Replaces the entries with selected rows; the position is 1.
    void SetSelectedRows(const QStringList& entries);
    TStepButtons Buttons();
    // One step (direction 0 forward, else back) without wrapping; returns the entry padded to 5.
    QString Step(int direction, TStepButtons& buttons);
};

// Entry text of a source row: code padded with "0" to 4, then the market digit (0-5, 7, 8) or "0".
QString ChartCodeEntry(const QString& codeText, int32_t market);

// One row of a list view (list table, ranking, market-status list) as the chart code list reads it.
struct TChartCodeRow {
    int32_t CodeNo = 0;
    int32_t Market = 0;
    QString CodeText;
    int DerivFlag = 0; // the row's derivative flag
};
// Entry of a row of a whole list: a derivative takes its code number and the market handed over
// ("%4d%1d"), any other row its code text and own market digit.
QString ChartCodeRowEntry(const TChartCodeRow& row, int32_t market);

} // namespace qv
