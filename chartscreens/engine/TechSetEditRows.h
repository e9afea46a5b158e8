#pragma once
// Texts and conversions of the indicator set editor and its detail dialog: the list grid's row
// texts, the colour names, which ids take a bar count, the list operations (add, insert,
// overwrite, delete, move) on a technical list, and the parameter boxes' texts and values.

#include "chartscreens/engine/TechSetFile.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace qv {

// "ティック", "分 足", "日 足", "週 足", "月 足".
QString TechModeName(int chartMode);
// "日", "週", "月", "本".
QString PeriodUnitText(int chartMode);
// Indicator id of a stored code in a chart mode (tick and minute codes from 20 on are id - 1).
int TechIdOfCode(int storedCode, int chartMode);
bool HasBarCountEdit(int id);
// Name of colour number 1-6 in a chart colour scheme ("白色" is "黒色" unless the scheme is 0 or 2).
QString TechColourName(int number, int colorNo);
// A colour as the list grid shows it; 7-14 and above 26 read as 1. Empty: nothing.
QString TechColourText(int32_t colour, int colorNo);

// Columns 1-5 of a list grid row: indicator, pane, scale, parameters, colours. `names` is the
// choice list (index = stored code - 1). A colour 7-14 or above 26 is rewritten to 1 in the
// entry, and id 12's empty colour 3 becomes 0, as showing the row does.
struct TTechRowTexts {
    QString Name, Pane, Scale, Params, Colours;
};
TTechRowTexts TechRowTexts(TTechEntry& entry, int chartMode, int colorNo, const QStringList& names);

// Add (insert before a filled row, append below the list, overwrite with a full list) and
// Overwrite. r is the selected row (1-based). Returns the row written.
struct TTechEdit {
    int Code = 1;  // choice position + 1
    int Pane = 1;  // pane list position + 1
    int Scale = 0; // scale list position
    bool UseCatalogDefaults = true;
    bool BarCountEnabled = false;
    QString BarCountText;
};
int ApplyTechEdit(std::vector<TTechEntry>& list, int r, bool add, const TTechEdit& edit,
                  const TTechCatalogEntry& catalogue, int chartMode);
// Delete row r; false for an empty row.
bool DeleteTechRow(std::vector<TTechEntry>& list, int r);
// Move row r down (▼) or up (▲); returns the new row, or r when nothing moved.
int MoveTechRow(std::vector<TTechEntry>& list, int r, bool down);

// ---- the detail dialog's parameter boxes ----
enum class TParamBoxKind { Integer, Hundredths, Thousandths };
TParamBoxKind ParamBoxKind(int id, int row);
// The box text of a stored value ("%7.3f", "%7.2f" or "%7d"); empty when not set.
QString ParamBoxText(int id, int row, int32_t value);
// Enter in a box: the rewritten text; an empty box shows the stored value.
QString ParamBoxEnter(int id, int row, const QString& text, int32_t stored);
// OK: the value of a box text. Fixed-point boxes round to the nearest integer ("0.29" -> 29).
int32_t ParamBoxValue(int id, int row, const QString& text);
// Keys a box takes and its length limit.
bool ParamBoxAccepts(int id, int row, QChar c);
int ParamBoxMaxLength(int id, int row);
// Whether the count typed into a box (bars or a signed shift) lies in the range the indicator can
// be drawn with; min and max receive that range. Boxes of other kinds always pass.
bool ParamBoxInRange(int id, int row, const QString& text, int32_t& min, int32_t& max);
// Price-kind parameters outside 1-5 become 4.
bool IsPriceKindParam(int id, int param);
// Colour number of a colour button: its image index above 14, else index - 7 x ColorNo; a button
// never given a colour keeps the entry's colour.
int32_t ColourOfButton(bool given, int imageIndex, int colorNo, int32_t entryColour);
// Image index of a colour number for the colour popup (0-6 the first seven, 15-26 extended).
int ImageIndexOfColour(int32_t colour, int colorNo);

} // namespace qv
