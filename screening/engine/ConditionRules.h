#pragma once
// The condition editor's rules without its window: the default values of a pair of indicator and
// criterion, the mode lists, how a row is shown in the grid, the checks of a typed value and the
// row operations of a condition (add, overwrite, delete, move, fuzzy groups, saving).

#include "screening/engine/ConditionFile.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace qv::scr {

// Bar kinds of the editor: 1 day, 2 week, 3 month, 4 five minutes.
inline constexpr int kEditorBarKinds = 4;
inline constexpr int kMaxBarCount = 500;

// Row r (1-64) of the default-code table for the bar kind; 0 outside.
int DefaultCode(int row, int barKind);

// A value code of the criterion table resolved for a bar kind: nothing for 0 and 65535.
struct TValueCode {
    bool decimal = false;
    int whole = 0;
    double value = 0;
};
std::optional<TValueCode> ResolveValueCode(int code, int barKind);

// Bound forms of a bound-range index: 0 none; whole ("%13.0f") or decimal ("%13.2f").
bool BoundIsWhole(int index);              // the grid and the defaults
bool BoundKeyIsWhole(int index);           // key filter and reformatting after Enter
bool BoundMessageIsWhole(int index);       // the range messages
QString FormatBound(double v, bool whole); // "%13.0f" or "%13.2f"

// The 16-character name (12 for the Bollinger sets) of mode item `item` (1-based) of mode field
// `which` (1 or 2); empty when the pair has no such item.
QString ModeName(int indicator, int criterion, int item, int which);
// The Bollinger band's sets: 1 prices, 2 band lines and prices (11), 3 band lines (7).
QStringList BollingerModeSet(int set);
// Whether the band's modes of the pair pick two lines (band lines and prices in both lists).
bool IsBollingerPair(int indicator, int criterion);
// Mode items offered in the two lists for the pair (the second only where the id has it).
QStringList ModeItems(int indicator, int criterion, int which);

// Criteria the indicator offers, in id order.
std::vector<int> OfferedCriteria(int indicator);
// The items of a criterion list, the criterion's position when wanted is among them, else 0.
QStringList CriterionItems(int indicator, int wanted, int* position);
int CriterionIdOfText(const QString& text); // number in the first three characters, else 1
int IdOfItemText(const QString& text);      // the same, 0 when not a number

// Whether the bar-count defaults depend on the selected mode-1 item.
bool IsModeDependent(int indicator, int criterion);
// The bar-count codes of a mode-dependent pair (up to 6; 0 = no value, the field left as it is)
// for the selected mode items (1-based; 0 = none). Empty when the table has no row for them,
// then words 6-11 of the pair apply.
std::vector<uint16_t> CrossBarCodes(int indicator, int criterion, int mode1, int mode2);

// The grid's ten cells of a row.
QStringList FormatConditionRow(int rowNumber, const TConditionRow& row);
QString FuzzyLetter(int group); // "Ａ".."Ｊ" for 1..10, else empty

// A message of a check, as the message window shows it.
struct TCheckMessage {
    QString title, line1, line2;
    int icon = 0;
};
// The result of checking one field: passed with the number (bar counts) or value (bounds);
// failed with a message (or none for an empty text).
struct TFieldCheck {
    bool passed = false;
    int count = 0;
    double value = 0;
    std::optional<TCheckMessage> message;
};
// Field 1-8 bar counts, 9 lower, 10 upper bound; otherBound is the text of the other bound field.
TFieldCheck CheckFieldValue(int field, const QString& text, bool strict, int indicator, int criterion,
                            const QString& otherBound);

// The inputs of a row as the fields hold them.
struct TRowFields {
    int indicator = 1;
    int criterion = 1;
    std::array<int, 3> periods{}; // item index + 1, 0 none
    std::array<QString, 6> barCounts;
    std::array<bool, 6> barCountEnabled{};
    int mode1 = 0, mode2 = 0;
    QString lower, upper;
};
TConditionRow BuildRowFromFields(const TRowFields& f);

// Row operations on the editor's rows (1-based positions; count = rows in use).
struct TEditorRows {
    std::array<TConditionRow, kConditionRows> rows{};
    int count = 0;

    // Inserts at the selection (or appends); returns the row to select next.
    int Add(int selected, const TConditionRow& row);
    // Rebuilds the selected row keeping its group (appends at count + 1); false when not allowed.
    bool Overwrite(int selected, const TConditionRow& row);
    bool Delete(int selected);
    // Exchanges with the neighbour; returns the new selection (unchanged when nothing moved).
    int MoveUp(int selected);
    int MoveDown(int selected);
};

// Whether some fuzzy group has exactly one row (the save asks first).
bool HasLoneFuzzyGroup(const TEditorRows& rows);
// The record to write: title cut and padded to 32 bytes, bar kind, rows, format mark 9, and
// group 255 for every row whose group no other row shares.
TConditionRecord RecordForSave(const TEditorRows& rows, const QString& title, int barKind);
// The turnover notice of a week or month condition with 売買代金 rows; nothing otherwise.
std::optional<TCheckMessage> TurnoverNotice(const TEditorRows& rows, int barKind);

} // namespace qv::scr
