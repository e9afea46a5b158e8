#pragma once
// What the screening window's result and list menus do, apart from the window itself: hand the
// marked hits to the main program, copy and delete numbered condition and stock-list files, fill
// the print colours of a result grid and print it, and show a condition's rows in a grid.

#include "core/ui/HandOff.h"
#include "screening/engine/ConditionFile.h"
#include "screening/engine/ResultMenus.h"

#include "platform/canvas/Color.h"

#include <array>
#include <functional>

namespace qv {
class TStringGrid;
}

namespace qv::scr {

class TKekAddForm;

// The marked hits (marks[i] nonzero for hit i) to the main program. Chart kinds 0-4 and 9-13; the
// list QVRES<listNo>.COD (the marked hits when two or more are marked, else all) is written first.
// Nothing happens without a marked hit. Returns the windows reached.
int DrawChartGo(const TScreenData& data, const std::vector<THitRecord>& hits, const std::vector<uint8_t>& marks,
                int kind, int listNo, const QByteArray& listHeader, const THandOffError& onError);
int DrawCompGo(const TScreenData& data, const std::vector<THitRecord>& hits, const std::vector<uint8_t>& marks,
               int listNo, const QByteArray& listHeader, const THandOffError& onError);
// Board (0) or list table (1) from the marked hits (at most 30).
int QVBISendGo(const TScreenData& data, const std::vector<THitRecord>& hits, const std::vector<uint8_t>& marks,
               int tableKind, const THandOffError& onError);

// Copies QVSEL<s>.JKN (kind 1, deleting the destination's result) or QVREG<s>.COD (else) onto
// number d, with the warning for s = d and the question when d exists. True when copied.
bool CopyNumberedFile(TScreenData& data, const QString& sourceTitle, int s, int d, int kind);
// Deletes the files of the numbers (kind 1: conditions with their results; 2: stock lists) after
// the question, asked only when one of them exists. True when deleted.
bool DeleteNumberedFiles(TScreenData& data, const std::vector<int>& numbers, int kind);

// The print colours of a result grid: the code cells black, starred codes and their names blue,
// and the limit colours of the condition columns. columnOfId maps a column id (1-25) to its grid
// column; colours are the slot's colour record.
void FillResultPrintColors(TStringGrid* grid, const std::vector<THitRecord>& hits, const TSearchHeader& header,
                           bool limitFormat, const std::function<int(int id)>& columnOfId,
                           const std::array<TColor, 26>& colours);
// "対象[" target "]条件[(" "%3s" number ")" title "]検索日[" "%8d" date "]".
QString ResultPrintTitle(const QString& target, int conditionNumber, const QString& title, int date);

// Shows the add-to-list dialog modally at the stored place (centred when top is 2147483647) and
// stores its place back; returns the modal result.
int ShowKekAddForm(TKekAddForm& form, int32_t& top, int32_t& left);
// Prints a list grid with the title "条件[" + column 1 of its current row + "]", no cell colours
// and no colour choice (or the given title); the dialog's page flag is not kept.
int PrintListGrid(TStringGrid* grid, int32_t margins[4], bool pageFlag, const QString& title = QString());

// The rows of a condition in a grid of the condition editor's columns (row 0 the titles).
void FillConditionDetails(TStringGrid* grid, const TConditionRecord& record);

} // namespace qv::scr
