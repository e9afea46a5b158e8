/*
 * Turns the entries of a technical list into text, changes that list row by row, and converts
 * between stored integers and the text typed into parameter boxes. A stored code and chart mode
 * give an id, the id selects a TechRow, and the kinds and list settings of its parameters choose
 * the format. ParamBoxKind is the shared switch for box text, entry, value, keys and length, so
 * these agree on the scale. Rows and parameter slots count from 1, the vector and the catalogue
 * arrays from 0. TechRowTexts may change colours in the entry it shows.
 */
#include "chartscreens/engine/TechSetEditRows.h"

#include "core/vocabulary/ChartMode.h"
#include "core/numbers/NumberText.h"
#include "platform/text/Format.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Marks a parameter or colour slot that holds nothing. It has to be tested before range checks and
// scaling, which would take it for a very large number.
constexpr int32_t kUnset = 2147483647;

// The table's parameter i (1-5) of an id; nullptr outside the table.
const TechParam* paramOf(int id, int i)
{
    const TechRow* row = FindTechRow(id);
    return row && i >= 1 && i <= 5 ? &row->param(i) : nullptr;
}

// Value 4 and everything outside 1-5 share the default text.
QString priceKindText(int32_t v)
{
    switch (v) {
    case 1:
        return QStringLiteral(" 始値");
    case 2:
        return QStringLiteral(" 高値");
    case 3:
        return QStringLiteral(" 安値");
    case 5:
        return QStringLiteral(" 中値");
    default:
        return QStringLiteral(" 現値");
    }
}

// paramText lets an unset value through for listedEmpty parameters, so the test is still needed
// here.
QString num5(int32_t v) { return v == kUnset ? QString() : Format("%5d", {v}); }

// The list shows neither the value nor the colour of such a slot.
bool skippedSlot(const TechRow* row, int s) { return row && row->param(s).list == TechListText::Skipped; }

// How the list shows parameter s of the row; outside the table every value is a number.
TechListText listTextOf(const TechRow* row, int s)
{
    if (!row)
        return TechListText::Number;
    const TechParam& p = row->param(s);
    // An explicit list setting wins over the kind; ByKind passes the choice on to the tests below.
    if (p.list != TechListText::ByKind)
        return p.list;
    // An unused parameter takes the row's common setting, so its kind is not looked at.
    if (!p.used())
        return row->unusedList;
    switch (p.kind) {
    case TechParamKind::Bars:
    case TechParamKind::Signed:
        return TechListText::Number;
    case TechParamKind::PriceKind:
        return TechListText::PriceKind;
    case TechParamKind::Hundredths:
        return TechListText::Hundredths;
    case TechParamKind::Thousandths:
        return TechListText::Thousandths;
    case TechParamKind::Digits:
        return TechListText::Digits;
    default:
        return TechListText::None;
    }
}

bool ticked(const TechParam& p, int32_t v)
{
    // 1 and 3 are the values up to 3 with the lowest bit set, so a stored 2 counts as not ticked.
    if (p.kind == TechParamKind::Bits)
        return v == 1 || v == 3;
    return v == 1;
}

QString optionText(const char* option) { return QString::fromUtf8(option); }

// Two-digit values: tens and units each name an option (1 or 3 the first, 2 the second of
// their pair); with three options only the units choose between the last two.
QString digitsText(const TechParam& p, int32_t v)
{
    // A list text, where the table has one, replaces the option's normal text.
    const auto name = [&p](int k) {
        return optionText(p.listOptions[size_t(k)] ? p.listOptions[size_t(k)] : p.options[size_t(k)]);
    };
    // With three options the tens are ignored: 12 shows options[2], while 11 and 13 show
    // options[1].
    if (!p.options[3])
        return Format("%5s", {name(v % 10 == 2 ? 2 : 1)});
    // 21 shows options[1] and then options[2]. A digit other than 1-3 leaves five blanks, which
    // keeps the second text in its column.
    const int tens = (v / 10) % 10, units = v % 10;
    const QString blank = QStringLiteral("     ");
    QString t = tens == 1 || tens == 3 ? Format("%5s", {name(0)}) : tens == 2 ? Format("%5s", {name(1)}) : blank;
    t += units == 1 || units == 3 ? Format("%5s", {name(2)}) : units == 2 ? Format("%5s", {name(3)}) : blank;
    return t;
}

QString paramText(TTechEntry& e, const TechRow* row, int s)
{
    const int32_t v = e.Params[size_t(s)];
    const TechParam* p = row ? &row->param(s) : nullptr;
    // Returning here also leaves the slot's colour as it is, because the automatic colour is set
    // further down.
    if (v == kUnset && !(p && p->listedEmpty))
        return {};
    // The entry itself is changed, so TechRowTexts must read the colour after this call to show it
    // as automatic.
    if (p && p->listColourAuto && e.Colors[size_t(s)] == kUnset)
        e.Colors[size_t(s)] = 0;
    // Without a row listTextOf answers Number, so the cases that use p or row have both.
    switch (listTextOf(row, s)) {
    case TechListText::Number:
        return num5(v);
    case TechListText::PriceKind:
        return priceKindText(v);
    case TechListText::Hundredths:
        return Format("%7.2f", {v / 100.0});
    case TechListText::Thousandths:
        return Format("%6.3f", {v / 1000.0});
    case TechListText::Ticked:
        return ticked(*p, v) ? optionText(p->listText) : QString();
    case TechListText::Option:
        // The value less the minimum is the option index, with minimum 1 a value of 3 gives
        // options[2], so the range test must come first.
        return p->contains(v) ? u' ' + optionText(p->options[size_t(v - p->min)]) : QString();
    case TechListText::NonZeroOption:
        return u' ' + optionText(p->options[v != 0 ? 1 : 0]);
    case TechListText::ChoiceOrValue: {
        // The next parameter decides: at its minimum its first option stands alone, otherwise its
        // second option is followed by this slot's value. This setting therefore needs a slot
        // after s.
        const TechParam& choice = row->param(s + 1);
        if (e.Params[size_t(s + 1)] == choice.min)
            return Format("%5s", {optionText(choice.options[0])});
        return Format("%5s", {optionText(choice.options[1])}) + Format("%5d", {v});
    }
    case TechListText::Digits:
        return digitsText(*p, v);
    case TechListText::Span:
        // Shows the two following parameters; this slot's own value matters only for the empty
        // test above.
        return Format("%5d", {e.Params[size_t(s + 1)]}) + Format("%5d", {e.Params[size_t(s + 2)]});
    default:
        return {};
    }
}

// A colour the row leaves out while the switch that asks for it is off.
bool gatedColour(const TechRow* row, const TTechEntry& e, int s)
{
    if (!row)
        return false;
    for (int q = 1; q <= 5; ++q) {
        // First and last colour slot that parameter q controls; a first slot of 0 means it
        // controls none. With {2, 3}, colours 2 and 3 are left out unless parameter q is exactly
        // 1.
        const std::array<uint8_t, 2>& g = row->param(q).gatesColours;
        if (g[0] != 0 && s >= g[0] && s <= g[1] && e.Params[size_t(q)] != 1)
            return true;
    }
    return false;
}

} // namespace

QString TechModeName(int chartMode)
{
    static const char16_t* const names[5] = {u"ティック", u"分 足", u"日 足", u"週 足", u"月 足"};
    // Modes below 0 read as the first name and modes above 4 as the last.
    return QString::fromUtf16(names[std::clamp(chartMode, 0, 4)]);
}

QString PeriodUnitText(int chartMode)
{
    const QString unit = ChartModeUnit(chartMode);
    return unit.isEmpty() ? QStringLiteral("本") : unit;
}

int TechIdOfCode(int storedCode, int chartMode) { return IndicatorId(storedCode, chartMode); }

bool HasBarCountEdit(int id)
{
    const TechRow* row = FindTechRow(id);
    return row && row->barCountEdit;
}

QString TechColourName(int number, int colorNo)
{
    static const char16_t* const names[7] = {u"自動", u"緑色", u"水色", u"紫色", u"白色", u"赤色", u"黄色"};
    if (number == 4 && colorNo != 0 && colorNo != 2)
        return QStringLiteral("黒色");
    return number >= 0 && number <= 6 ? QString::fromUtf16(names[number]) : QString();
}

QString TechColourText(int32_t c, int colorNo)
{
    if (c == kUnset)
        return {};
    // Must follow the unset test, since the unset marker is above 26 and would show as colour 1.
    // The change stays in the local copy.
    if ((c >= 7 && c <= 14) || c > 26 || c < 0)
        c = 1;
    if (c == 0)
        return QStringLiteral("自動 ");
    if (c <= 6)
        return TechColourName(c, colorNo) + u' ';
    // Colours 15 to 26 show as Ex01 to Ex12.
    return Format("Ex%.2d ", {c - 14});
}

TTechRowTexts TechRowTexts(TTechEntry& e, int chartMode, int colorNo, const QStringList& names)
{
    TTechRowTexts t;
    // The id is for the table lookup; the name below is found by the stored code.
    const int id = TechIdOfCode(e.TechCode, chartMode);
    // A code outside the catalogue shows no name.
    if (e.TechCode >= 1 && e.TechCode <= names.size())
        t.Name = names[e.TechCode - 1];
    t.Pane = e.Pane == 2 ? QStringLiteral("下段") : QStringLiteral("上段");
    t.Scale = e.ScaleFlag == 0 ? QStringLiteral("必要") : QStringLiteral("不要");
    const TechRow* row = FindTechRow(id);
    for (int s = 1; s <= 5; ++s) {
        if (skippedSlot(row, s))
            continue;
        t.Params += paramText(e, row, s);
        int32_t& c = e.Colors[size_t(s)];
        // Leaves before the correction below, so a colour hidden by its switch keeps its stored
        // number.
        if (c == kUnset || gatedColour(row, e, s))
            continue;
        if ((c >= 7 && c <= 14) || c > 26 || c < 0)
            c = 1;
        t.Colours += TechColourText(c, colorNo);
    }
    return t;
}

int ApplyTechEdit(std::vector<TTechEntry>& list, int r, bool add, const TTechEdit& edit,
                  const TTechCatalogEntry& catalogue, int chartMode)
{
    const int count = int(list.size());
    // A row past the end appends whether or not add is set: with 3 entries, row 5 is written as
    // row 4. With a full list the last entry is overwritten instead.
    r = std::max(r, 1);
    if (r > count) {
        if (count >= kMaxTechSetEntries)
            r = count;
        else {
            list.emplace_back();
            r = int(list.size());
        }
    } else if (add && count < kMaxTechSetEntries) {
        // Inserting in front of row r makes r the number of the new entry, so the code below
        // writes to it.
        list.insert(list.begin() + (r - 1), TTechEntry{});
    }
    if (r < 1)
        return 0;
    TTechEntry& e = list[size_t(r - 1)];
    e.TechCode = edit.Code;
    e.Pane = edit.Pane;
    e.ScaleFlag = edit.Scale;
    const int mode = std::clamp(chartMode, 0, 4);
    for (int s = 1; s <= 5; ++s) {
        // A parameter of 0 takes its catalogue value even when defaults are not asked for, and its
        // colour is replaced with it.
        if (edit.UseCatalogDefaults || e.Params[size_t(s)] == 0) {
            e.Params[size_t(s)] = catalogue.Params[size_t(mode)][size_t(s - 1)];
            e.Colors[size_t(s)] = catalogue.Colors[size_t(s - 1)];
        }
    }
    // Has to follow the loop, which would otherwise put the catalogue's parameter 1 over the typed
    // count.
    if (edit.BarCountEnabled)
        e.Params[1] = StrToIntZero(edit.BarCountText.trimmed());
    return r;
}

bool DeleteTechRow(std::vector<TTechEntry>& list, int r)
{
    if (r < 1 || r > int(list.size()))
        return false;
    list.erase(list.begin() + (r - 1));
    return true;
}

int MoveTechRow(std::vector<TTechEntry>& list, int r, bool down)
{
    const int n = int(list.size());
    if (r < 1 || r > n)
        return r;
    // The first row cannot go up nor the last one down; both return r unchanged. Otherwise the
    // result is the row where the moved entry now stands.
    const int other = down ? r + 1 : r - 1;
    if (other < 1 || other > n)
        return r;
    std::swap(list[size_t(r - 1)], list[size_t(other - 1)]);
    return other;
}

TParamBoxKind ParamBoxKind(int id, int row)
{
    const TechParam* p = paramOf(id, row);
    // Also guards the lookups below, which use the row without testing it.
    if (!p)
        return TParamBoxKind::Integer;
    // A dialog of thousandths reads every box so.
    if (std::any_of(FindTechRow(id)->params.begin(), FindTechRow(id)->params.end(),
                    [](const TechParam& q) { return q.kind == TechParamKind::Thousandths; }))
        return TParamBoxKind::Thousandths;
    return p->kind == TechParamKind::Hundredths ? TParamBoxKind::Hundredths : TParamBoxKind::Integer;
}

QString ParamBoxText(int id, int row, int32_t v)
{
    if (v == kUnset)
        return {};
    switch (ParamBoxKind(id, row)) {
    case TParamBoxKind::Thousandths:
        // A stored 1234 reads 1.234 here and 12.34 in a box of hundredths.
        return Format("%7.3f", {v / 1000.0});
    case TParamBoxKind::Hundredths:
        return Format("%7.2f", {v / 100.0});
    default:
        return Format("%7d", {v});
    }
}

QString ParamBoxEnter(int id, int row, const QString& text, int32_t stored)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return ParamBoxText(id, row, stored);
    switch (ParamBoxKind(id, row)) {
    case TParamBoxKind::Thousandths:
        return Format("%7.3f", {StrToFloatZero(t)});
    case TParamBoxKind::Hundredths: {
        const qsizetype dot = t.indexOf(u'.');
        QString whole = dot < 0 ? t : t.left(dot);
        // Takes the point and two decimals, so further digits are cut, not rounded: "12.345"
        // becomes 12.34.
        const QString frac = dot < 0 ? QString() : t.mid(dot, 3);
        const double w = StrToFloatZero(whole);
        // Limits the whole part and keeps the decimals: "1500.5" becomes 999.50.
        if (std::fabs(w) >= 1000)
            whole = whole.contains(u'-') ? QStringLiteral("-999") : QStringLiteral("999");
        return Format("%7.2f", {StrToFloatZero(whole + frac)});
    }
    default:
        return Format("%7d", {StrToIntZero(t)});
    }
}

int32_t ParamBoxValue(int id, int row, const QString& text)
{
    const QString t = text.trimmed();
    switch (ParamBoxKind(id, row)) {
    case TParamBoxKind::Thousandths:
        return int32_t(DelphiRound(StrToFloatZero(t) * 1000.0));
    case TParamBoxKind::Hundredths:
        // 0.29 * 100.0 lies just below 29 in binary floating point, so a plain cast would give 28.
        return int32_t(DelphiRound(StrToFloatZero(t) * 100.0));
    default:
        return StrToIntZero(t);
    }
}

bool ParamBoxAccepts(int id, int row, QChar c)
{
    // QChar::isDigit also accepts full-width digits; the code limit keeps them out.
    if (c.isDigit() && c.unicode() < 128)
        return true;
    switch (ParamBoxKind(id, row)) {
    case TParamBoxKind::Thousandths:
        return c == u'.';
    case TParamBoxKind::Hundredths:
        return c == u'-' || c == u'.';
    default: {
        const TechParam* p = paramOf(id, row);
        return p && p->kind == TechParamKind::Signed && c == u'-';
    }
    }
}

int ParamBoxMaxLength(int id, int row)
{
    switch (ParamBoxKind(id, row)) {
    case TParamBoxKind::Thousandths:
        return 5;
    case TParamBoxKind::Hundredths:
        // Room for "-999.99", the longest text ParamBoxEnter's limit on the whole part leaves.
        return 7;
    default:
        return 4;
    }
}

bool ParamBoxInRange(int id, int row, const QString& text, int32_t& min, int32_t& max)
{
    const TechParam* p = paramOf(id, row);
    // When the box is not checked, min and max keep whatever the caller had in them.
    if (!p || !p->used() || ParamBoxKind(id, row) != TParamBoxKind::Integer ||
        (p->kind != TechParamKind::Bars && p->kind != TechParamKind::Signed))
        return true;
    min = p->min;
    max = p->max;
    return p->contains(ParamBoxValue(id, row, text));
}

bool IsPriceKindParam(int id, int param)
{
    const TechParam* p = paramOf(id, param);
    return p && p->kind == TechParamKind::PriceKind;
}

int32_t ColourOfButton(bool given, int imageIndex, int colorNo, int32_t entryColour)
{
    if (!given)
        return entryColour;
    if (imageIndex > 14)
        return imageIndex;
    // Undoes ImageIndexOfColour: in scheme 1 colour 2 has image 9, and 9 - 7 gives 2 again.
    return imageIndex - 7 * colorNo;
}

int ImageIndexOfColour(int32_t colour, int colorNo)
{
    if (colour >= 15 && colour <= 26)
        return colour;
    if (colour >= 0 && colour <= 6)
        return 7 * colorNo + colour;
    // Colours 7-14, negative ones and those above 26, an unset colour among them, have no image.
    return -1;
}

} // namespace qv
