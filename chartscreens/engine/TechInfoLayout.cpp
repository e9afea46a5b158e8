/*
 * Builds the description of an indicator's panel from its table row and translates between
 * parameter numbers and control states. TechInfoLayout gives each switch a Param, Scale and
 * Modulo; SwitchState reads a parameter through them, and ApplySwitchStates writes it back. States
 * are matched to switches by position, so they must come in the order of the same layout's
 * Switches. Two switches may share one parameter, each holding one decimal digit.
 */
#include "chartscreens/engine/TechInfoLayout.h"

#include "chart/calc/IndicatorTable.h"
#include "chartscreens/engine/TechSetEditRows.h"
#include "core/vocabulary/ChartMode.h"

#include <algorithm>

namespace qv {

namespace {

TTechInfoSwitch makeSwitch(TTechInfoSwitch::Kind type, int param, QStringList captions, int scale = 1, int modulo = 0)
{
    TTechInfoSwitch s;
    s.Type = type;
    s.Param = param;
    s.Captions = std::move(captions);
    s.Scale = scale;
    s.Modulo = modulo;
    return s;
}

} // namespace

TTechInfoLayout TechInfoLayout(int id, int chartMode, const QString& N)
{
    TTechInfoLayout l;
    const TechRow* row = FindTechRow(id);
    if (!row)
        return l;
    const QString U = PeriodUnitText(chartMode);
    // Fills the placeholders in the table's texts with the indicator name and the chart mode's
    // period unit.
    auto text = [&](const char* t) {
        QString s = QString::fromUtf8(t);
        s.replace(QLatin1String("{N}"), N);
        s.replace(QLatin1String("{U}"), U);
        return s;
    };
    for (int i = 1; i <= 5; ++i) {
        const TechParam& p = row->param(i);
        if (!p.used())
            continue;
        if (!p.shown) {
            // A parameter the dialog has no control for but always writes (one value only).
            if (i == 3 && p.min == p.max)
                l.FixedParam3 = p.def;
            continue;
        }
        switch (p.kind) {
        case TechParamKind::Bars:
        case TechParamKind::Signed:
        case TechParamKind::PriceKind:
        case TechParamKind::Hundredths:
        case TechParamKind::Thousandths: {
            TTechInfoRow& r = l.Rows[size_t(i)];
            r.Param = text(p.name);
            r.PriceKind = p.kind == TechParamKind::PriceKind;
            if (p.note)
                r.Note = text(p.note);
            break;
        }
        case TechParamKind::Switch: {
            TTechInfoSwitch s = makeSwitch(TTechInfoSwitch::Check, i, {text(p.name)});
            s.NonZero = p.onWhenNonZero;
            l.Switches.push_back(s);
            break;
        }
        case TechParamKind::Bits: {
            TTechInfoSwitch s = makeSwitch(TTechInfoSwitch::Bits, i, {text(p.options[0]), text(p.options[1])});
            s.EmptyAs = p.emptyAs;
            l.Switches.push_back(s);
            break;
        }
        case TechParamKind::Choice: {
            TTechInfoSwitch s = makeSwitch(TTechInfoSwitch::Radio, i, {});
            s.Title = text(p.name);
            for (const char* o : p.options)
                if (o) {
                    // The value must be pushed before the caption, because the caption count
                    // serves as the offset from p.min: a minimum of 1 with three options gives 1,
                    // 2, 3.
                    s.Values.push_back(p.min + int(s.Captions.size()));
                    s.Captions << text(o);
                }
            l.Switches.push_back(s);
            break;
        }
        case TechParamKind::Digits:
            // A fourth option means two pairs of boxes, for the tens and the units digit: 31 ticks
            // both boxes of the first pair and the first box of the second. Otherwise the tens
            // digit is one box and the units digit a choice of 1 or 2, so 12 is ticked with the
            // second button.
            if (p.options[3]) {
                l.Switches.push_back(
                    makeSwitch(TTechInfoSwitch::Bits, i, {text(p.options[0]), text(p.options[1])}, 10, 10));
                l.Switches.push_back(
                    makeSwitch(TTechInfoSwitch::Bits, i, {text(p.options[2]), text(p.options[3])}, 1, 10));
            } else {
                TTechInfoSwitch radio =
                    makeSwitch(TTechInfoSwitch::Radio, i, {text(p.options[1]), text(p.options[2])}, 1, 10);
                radio.Title = text(p.group);
                radio.Values = {1, 2};
                l.Switches.push_back(radio);
                l.Switches.push_back(makeSwitch(TTechInfoSwitch::Check, i, {text(p.options[0])}, 10, 10));
            }
            break;
        }
    }
    const bool tick = chartMode == TChartMode::Tick;
    for (size_t k = 0; k < 5; ++k) {
        // A tick chart uses its own colour label where the row has one and the common label
        // elsewhere.
        const char* c = tick && row->tickColours[k] ? row->tickColours[k] : row->colours[k];
        if (c) {
            l.Rows[k + 1].Colour = true;
            l.Rows[k + 1].ColourLabel = text(c);
        }
    }
    for (const char* n : row->notes)
        if (n)
            l.Notes << text(n);
    if (tick && row->tickNote)
        l.Notes << text(row->tickNote);
    return l;
}

int SwitchState(const TTechInfoSwitch& s, const TTechEntry& entry)
{
    const int32_t raw = entry.Params[size_t(std::clamp(s.Param, 1, 5))];
    const bool empty = raw == kEmpty;
    int32_t v = empty ? 0 : raw;
    // Picks one digit: from 31, scale 10 reads 3 and scale 1 reads 1.
    if (s.Modulo > 0)
        v = (v / s.Scale) % s.Modulo;
    switch (s.Type) {
    case TTechInfoSwitch::Check:
        return (s.NonZero ? v != 0 : v == 1) ? 1 : 0;
    case TTechInfoSwitch::Bits:
        // EmptyAs applies only to a whole parameter; an empty digit pair reads as no boxes ticked,
        // as does a value outside 0 to 3.
        return empty && s.Modulo == 0 ? s.EmptyAs : (v >= 0 && v <= 3 ? v : 0);
    case TTechInfoSwitch::Radio: {
        // An empty parameter was turned into 0 above, so it is kept from matching a button whose
        // value really is 0.
        for (size_t k = 0; k < s.Values.size(); ++k)
            if (!empty && s.Values[k] == v)
                return int(k);
        // Not one of the values: a pair picks its second button, a longer group its first.
        return s.Values.size() == 2 ? 1 : 0;
    }
    }
    return 0;
}

void ApplySwitchStates(const TTechInfoLayout& layout, const std::vector<int>& states, TTechEntry& entry)
{
    std::array<bool, 6> written{};
    for (size_t k = 0; k < layout.Switches.size() && k < states.size(); ++k) {
        const TTechInfoSwitch& s = layout.Switches[k];
        const size_t p = size_t(std::clamp(s.Param, 1, 5));
        // Only the first switch of a parameter clears it; later ones add their digit, so 3 x 10 +
        // 1 gives 31. Clearing each time would lose the tens. Parameters without a switch keep
        // their value.
        if (!written[p]) {
            entry.Params[p] = 0;
            written[p] = true;
        }
        int value = 0;
        switch (s.Type) {
        case TTechInfoSwitch::Check:
        case TTechInfoSwitch::Bits:
            value = states[k];
            break;
        case TTechInfoSwitch::Radio:
            // The state is a button index, limited to the existing buttons before it is turned
            // into that button's value.
            value = s.Values.empty() ? 0 : s.Values[size_t(std::clamp(states[k], 0, int(s.Values.size()) - 1))];
            break;
        }
        entry.Params[p] += value * s.Scale;
    }
    // Comes last so that it overrides whatever a switch wrote; 0 means the layout has no fixed
    // value.
    if (layout.FixedParam3)
        entry.Params[3] = layout.FixedParam3;
}

} // namespace qv
