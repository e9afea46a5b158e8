#pragma once
// The detail dialog's panel for one indicator: which parameter boxes, colour buttons, check
// boxes and radio groups an indicator id uses, with their texts (all read from the indicator
// table's row), and how the switches read and write the entry's parameters.

#include "chart/model/ChartRecords.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace qv {

struct TTechInfoRow {
    QString Param;          // label of the parameter box; empty: no box
    bool PriceKind = false; // the box takes a price kind 1-5
    bool Colour = false;    // the row's colour button shows
    QString ColourLabel;    // text beside the colour button
    QString Note;           // a note under the box
};

// A switch writes Value x Scale into its parameter (the parameters a switch writes start from 0).
// Check: one box, value 1 when ticked. Bits: two boxes, bit 1 and bit 2 (an empty parameter
// reads as EmptyAs). Radio: the buttons' values.
struct TTechInfoSwitch {
    enum Kind { Check, Bits, Radio } Type = Check;
    int Param = 1;
    QStringList Captions;
    std::vector<int> Values; // Radio only
    QString Title;           // Radio: the group's caption
    int Scale = 1;           // 1 or 10 (the two-digit parameters of id 55)
    int Modulo = 0;          // read the digit (p / Scale) % Modulo; 0 reads p whole
    bool NonZero = false;    // Check: ticked when the value is not 0 (else when it is 1)
    int EmptyAs = 0;         // Bits: an empty parameter reads as this
};

struct TTechInfoLayout {
    std::array<TTechInfoRow, 6> Rows{}; // [1..5]
    std::vector<TTechInfoSwitch> Switches;
    QStringList Notes;
    int FixedParam3 = 0; // id 55: p3 is always 1
};

// The panel of an id in a chart mode; `name` is the indicator name without blanks. Ids above
// 55 show nothing.
TTechInfoLayout TechInfoLayout(int id, int chartMode, const QString& name);

// The switches' states of an entry: per switch the ticked boxes (bit 1, bit 2) or the chosen
// radio index.
int SwitchState(const TTechInfoSwitch& s, const TTechEntry& entry);
// Writes the switches' states into the entry (states as SwitchState gives them).
void ApplySwitchStates(const TTechInfoLayout& layout, const std::vector<int>& states, TTechEntry& entry);

} // namespace qv
