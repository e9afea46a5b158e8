#pragma once
// The indicator table: one row per technical code 1..55 with what is known of an indicator
// without drawing it: its name, the pane a new entry goes to, whether its values are prices,
// its parameters (captions, defaults, ranges), the labels of the series it registers for the
// data window, whether the intraday catalogue offers it, and how many bars it needs before its
// first value. The chart engine, the drawers, the indicator editors, screening and simulation
// all read these rows; nothing else lists facts per code.
//
// Plain C++ (no Qt): texts are UTF-8; label limits count Shift-JIS bytes, as the data window does.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <span>

namespace qv {

inline constexpr int TechCodeCount = 55;
inline constexpr int32_t TechParamEmpty = 2147483647; // a parameter that is not set
// The day records a chart holds (the reply's capacity; chart/model checks the two agree).
inline constexpr int32_t TechDayBarsHeld = 500;

// Parameters as an entry of the technical list holds them: [1..5], element 0 unused.
using TechParams = std::array<int32_t, 6>;

// Where a new entry of the indicator goes: over the prices ("上段") or in a pane below ("下段").
enum class TechPane : uint8_t { Price = 1, Sub = 2 };

enum class TechParamKind : uint8_t {
    Bars,        // a number of bars
    Signed,      // a number that may be negative (a shift in bars or in percent)
    PriceKind,   // 1 open, 2 high, 3 low, 4 current (close), 5 mid
    Switch,      // one check box: 1 ticked, 0 not
    Choice,      // a radio group: options[i] writes min + i
    Bits,        // two check boxes: options[0] adds 1, options[1] adds 2
    Hundredths,  // a value with two decimals, times 100
    Thousandths, // a value with three decimals, times 1000
    Digits,      // two decimal digits, each set by its own controls (options name them): four
                 // options are two check-box pairs (tens, units); three are a check box on the
                 // tens (options[0]) and a radio group on the units (options[1] 1, options[2] 2)
};

// How a set-file entry's parameter is put right after reading (older files and hand edits).
enum class TechFileRule : uint8_t {
    Keep,
    EmptyIsDefault, // an empty field takes the default
    OneIfNonZero,   // any value but 0 reads as 1
    OutOfRangeIs2,  // a value outside min..max reads as 2
    OldScaleTicks,  // the older layout's scale field 2 meant this box ticked
};

// How the set editor's list grid shows a parameter (nothing when it is not set, unless listedEmpty).
enum class TechListText : uint8_t {
    ByKind,        // bars and signed numbers "%5d", price kinds, fixed-point values; switches,
                   // check boxes and radio groups nothing
    Number,        // "%5d"
    None,          // nothing
    Skipped,       // neither the value nor the colour of its slot
    PriceKind,     // " 始値", " 高値", " 安値", " 中値", else " 現値"
    Hundredths,    // "%7.2f" of value / 100
    Thousandths,   // "%6.3f" of value / 1000
    Ticked,        // listText while ticked (a switch at 1, the first of two check boxes)
    Option,        // " " and the option the value picks; nothing outside them
    NonZeroOption, // " " and the second option for any value but 0, else the first
    ChoiceOrValue, // "%5s" of the next parameter's option (its min picks the first) and, for any
                   // other option, the value as "%5d"
    Digits,        // each digit as "%5s" of its option (listOptions where given)
    Span,          // the next two parameters, "%5d" each
};

struct TechParam {
    // Caption in the detail dialog: "{N}" stands for the indicator's name without blanks, "{U}"
    // for the period unit ("日", "週", "月", "本"). nullptr: the indicator has no such parameter.
    const char* name = nullptr;
    TechParamKind kind = TechParamKind::Bars;
    int32_t def = TechParamEmpty;
    int32_t min = 0;
    int32_t max = 0;
    std::array<const char*, 4> options{}; // captions of the radio buttons or check boxes
    bool shown = true;                    // false: the dialog has no control; the default stands
    const char* note = nullptr;           // a note under the box ("{N}", "{U}" as in the name)
    int8_t emptyAs = 0;                   // Bits: what an empty parameter reads as
    bool onWhenNonZero = false;           // Switch: ticked for any value but 0 (else only for 1)
    const char* group = nullptr;          // Digits: the radio group's caption
    TechFileRule fileRule = TechFileRule::Keep;
    TechListText list = TechListText::ByKind;
    bool listedEmpty = false;                 // the list shows it even when not set
    const char* listText = nullptr;           // Ticked: the text
    std::array<const char*, 4> listOptions{}; // Digits: the list's short option names
    bool listColourAuto = false;              // listing it turns the slot's empty colour to 0
    // While this is not 1 the list leaves out colours gatesColours[0]..[1] (0: none).
    std::array<uint8_t, 2> gatesColours{};
    bool catalogueWhole = false; // the editor's catalogue (QVTECH.DAT) gives it in whole units

    constexpr bool used() const { return name != nullptr; }
    constexpr bool contains(int32_t v) const { return v >= min && v <= max; }
};

// ---- data-window labels ----------------------------------------------------------------------
// A label is a stem followed by parts; "within m" means the part is appended only while the label
// stays within m Shift-JIS bytes. A parameter's text is "%3d" of it (empty when not set).

enum class TechLabelPartKind : uint8_t {
    None,
    Param,       // the parameter's text, within limit (0: always)
    Trimmed,     // the parameter's text without blanks, always
    PaddedParam, // the parameter's text, a blank more below 100 and another below 10, within limit
    Text,        // text, within limit (0: always)
    Kind,        // the price-kind letter of the parameter: 1 O, 2 H, 3 L, 5 M, else C
    Switch,      // text when the parameter is not 0, else text2, always
    Thousandths, // " " and the parameter / 1000 as "%4.3f", when the parameter is set
};

struct TechLabelPart {
    TechLabelPartKind kind = TechLabelPartKind::None;
    uint8_t param = 0;
    uint8_t limit = 0;
    const char* text = nullptr;
    const char* text2 = nullptr;
};

enum class TechLabelForm : uint8_t {
    Plain,          // stem and parts
    FitTwo,         // t = the parts; below 5 bytes alternatives[0] + t, 5 [1] + t, 6 [2] + t, longer
                    // [2] + t without blanks
    SignedStep,     // t = the series number with its sign, then the parts; t of 5..9 bytes gets
                    // alternatives[length - 5] in front
    ShiftedAverage, // an average moved in time (p2) and in percent (p3): period p1, price kind p4;
                    // unmoved: stem, kind letter and p1
    PercentAverage, // an average moved by p2 hundredths of a percent: period p1, price kind p4;
                    // unmoved: stem, kind letter and p1
};

struct TechSeriesLabel {
    int first = INT_MIN; // the series numbers (as the drawer registers them) this label is for
    int last = INT_MAX;
    const char* stem = "";
    std::array<TechLabelPart, 4> parts{};
    TechLabelForm form = TechLabelForm::Plain;
    std::array<const char*, 5> alternatives{};
    uint8_t cut = 0;            // the label is cut to this many bytes (0: not cut)
    bool whole = false;         // volume-like values, shown without decimals
    bool unsignedEmpty = false; // its empty elements read 4294967295 (margin balances)
    // The values are stored lagParam-th parameter x lagSign + lagOffset bars towards older bars
    // (nothing when that is not positive). With lagFallback set, a parameter of 0 or less or
    // above the bars held stands for a lag of lagFallback bars instead.
    uint8_t lagParam = 0;
    int8_t lagSign = 0;
    int8_t lagOffset = 0;
    uint8_t lagFallback = 0;

    constexpr bool covers(int seriesNo) const { return seriesNo >= first && seriesNo <= last; }
    // Bars the values are moved towards older bars with barsHeld bars on the chart, bounded by
    // limit. The drawer that moves the line asks here too, so the line and its stored values agree.
    constexpr int lag(const TechParams& p, int barsHeld, int limit) const
    {
        if (lagParam == 0)
            return 0;
        const int32_t given = p[lagParam];
        const int64_t v = lagFallback != 0 && (given <= 0 || given > barsHeld) ? int64_t(lagFallback)
                                                                               : int64_t(given) * lagSign + lagOffset;
        return static_cast<int>(std::clamp<int64_t>(v, 0, std::max(limit, 0)));
    }
};

inline constexpr int TechMaxSeries = 7;

// The cloud chart's lagging line: its default lag parameter, which also stands, used whole as the
// lag, for a lag parameter that does not fit the bars held.
inline constexpr int kCloudDefaultLag = 26;

struct TechLabels {
    std::array<TechSeriesLabel, TechMaxSeries> items{};
    int count = 0;
};

// Entries of one code that share one value range: the parameter that asks for it, the values
// that mean yes and the common-scale pair of the paint.
struct TechCommonScale {
    uint8_t param = 0; // 0: the code has no common scale
    uint8_t pair = 0;
    std::array<int32_t, 2> values{};
};

struct TechRow {
    int code = 0;
    const char* name = ""; // catalogue name, at most 10 Shift-JIS bytes
    TechPane pane = TechPane::Sub;
    bool priceScale = false; // values are prices: the cursor label formats the pane's values as prices
    bool intraday = true;    // false: tick and minute charts do not offer it
    std::array<TechParam, 5> params{};
    TechLabels labels{};
    TechCommonScale commonScale{};
    bool secondSeries = false; // reads the second series and widens the price range in the pre-pass
    // The detail dialog: the texts beside the colour buttons 1-5 ("{N}", "{U}" as in the parameter
    // names; nullptr: no button, "": a button without text), what tick charts add to them, and the
    // notes under the boxes.
    std::array<const char*, 5> colours{};
    std::array<const char*, 5> tickColours{};
    std::array<const char*, 2> notes{};
    const char* tickNote = nullptr;
    bool barCountEdit = false; // the set editor offers p1 as a bar count beside the choice
    // The colour a set-file entry takes where its field is empty (-1: stays empty).
    std::array<int8_t, 5> fileColours{-1, -1, -1, -1, -1};
    // The colours a new catalogue entry takes (0: the next automatic colour).
    std::array<uint8_t, 5> newColours{};
    // How the list grid shows the parameters the indicator does not have.
    TechListText unusedList = TechListText::Number;

    constexpr const TechParam& param(int i) const { return params[static_cast<size_t>(i - 1)]; }
    constexpr TechParams defaults() const
    {
        TechParams p{};
        for (int i = 1; i <= 5; ++i)
            p[static_cast<size_t>(i)] = param(i).def;
        return p;
    }
    constexpr std::span<const TechSeriesLabel> seriesLabels() const
    {
        return std::span<const TechSeriesLabel>(labels.items.data(), static_cast<size_t>(labels.count));
    }
    // The label of a registered series number; nullptr when the indicator registers none.
    constexpr const TechSeriesLabel* labelOf(int seriesNo) const
    {
        for (const TechSeriesLabel& l : seriesLabels())
            if (l.covers(seriesNo))
                return &l;
        return nullptr;
    }
    constexpr bool sharesScale(const TechParams& p) const
    {
        if (commonScale.param == 0)
            return false;
        const int32_t v = p[commonScale.param];
        return v == commonScale.values[0] || v == commonScale.values[1];
    }
};

// ---- building blocks of the rows -------------------------------------------------------------
namespace techrow {

using K = TechParamKind;
using L = TechLabelPartKind;

constexpr TechParam bars(const char* name, int32_t def, int32_t min = 1, int32_t max = 9999)
{
    return {name, K::Bars, def, min, max};
}
// A bar count whose empty set-file field takes the default.
// A bar count over a window that needs one bar more: at most what a chart of days holds, less
// that bar, so the line always has bars to be drawn on.
constexpr TechParam barsWithPrevious(const char* name, int32_t def) { return bars(name, def, 1, TechDayBarsHeld - 1); }
constexpr TechParam barsOrDefault(const char* name, int32_t def)
{
    TechParam p = bars(name, def);
    p.fileRule = TechFileRule::EmptyIsDefault;
    return p;
}
constexpr TechParam noted(TechParam p, const char* note)
{
    p.note = note;
    return p;
}
constexpr TechParam ruled(TechParam p, TechFileRule rule)
{
    p.fileRule = rule;
    return p;
}
constexpr TechParam listed(TechParam p, TechListText list, bool whenEmpty = false)
{
    p.list = list;
    p.listedEmpty = whenEmpty;
    return p;
}
// A slot the list grid leaves empty.
constexpr TechParam unlisted() { return listed({}, TechListText::None); }
// Listing it turns the slot's empty colour to auto.
constexpr TechParam autoColour(TechParam p)
{
    p.listColourAuto = true;
    return p;
}
constexpr TechParam shortOptions(TechParam p, std::array<const char*, 4> names)
{
    p.listOptions = names;
    return p;
}
// A fixed-point value the catalogue gives in whole units.
constexpr TechParam inWholeUnits(TechParam p)
{
    p.catalogueWhole = true;
    return p;
}
constexpr TechParam fixedBars(const char* name, int32_t def)
{
    TechParam p = bars(name, def);
    p.shown = false;
    return p;
}
constexpr TechParam signedValue(const char* name, int32_t def, int32_t min, int32_t max)
{
    return {name, K::Signed, def, min, max};
}
constexpr TechParam priceKind(const char* name) { return {name, K::PriceKind, 4, 1, 5}; }
// A price kind the list grid shows as current even when not set.
constexpr TechParam priceKindListed(const char* name) { return listed(priceKind(name), TechListText::PriceKind, true); }
constexpr TechParam check(const char* name, int32_t def = 0) { return {name, K::Switch, def, 0, 1}; }
constexpr TechParam choice(const char* name, int32_t def, int32_t min, std::array<const char*, 4> options)
{
    int32_t n = 0;
    for (const char* o : options)
        n += o ? 1 : 0;
    return {name, K::Choice, def, min, min + n - 1, options};
}
constexpr TechParam bitPair(const char* name, const char* first, const char* second, int32_t def, int emptyAs = 0)
{
    TechParam p{name, K::Bits, def, 0, 3, {first, second}};
    p.emptyAs = int8_t(emptyAs);
    return p;
}
// Fill of rising and falling bodies; empty counts as 2 (falling filled).
constexpr TechParam fill()
{
    return listed(bitPair("塗りつぶし", "陽線を塗りつぶす", "陰線を塗りつぶす", 2, 2), TechListText::Skipped);
}
constexpr TechParam commonScaleSwitch() { return listed(check("同じ指標の目盛を固定する"), TechListText::Skipped); }
constexpr TechParam layout() { return listed(choice("描画方法", 1, 1, {"時系列", "非時系列"}), TechListText::Option); }
constexpr TechParam tickedText(TechParam p, const char* text)
{
    p.list = TechListText::Ticked;
    p.listText = text;
    return p;
}
// Frames around golden and dead crosses, in colours first and first + 1.
constexpr TechParam crossFrames(int first)
{
    TechParam p = tickedText(ruled(check("Ｇクロス、Ｄクロスを囲う"), TechFileRule::OneIfNonZero), " GDｸﾛｽ");
    p.gatesColours = {uint8_t(first), uint8_t(first + 1)};
    return p;
}
// A display switch the older set-file layout stored as scale field 2.
constexpr TechParam oldScaleCheck(const char* name) { return ruled(check(name), TechFileRule::OldScaleTicks); }

constexpr TechParam alwaysAdx()
{
    TechParam p = ruled(check("ＡＤＸは常に表示する"), TechFileRule::EmptyIsDefault);
    p.onWhenNonZero = true;
    return p;
}
constexpr TechParam lineDigits()
{
    TechParam p{"値表示／線の種類", K::Digits, 11, 1, 12, {"表示有り", "実線", "破線"}};
    p.group = "線の種類";
    return p;
}

inline constexpr const char* upDownNote = "上移動(＋値)、下移動(－値)";

constexpr std::array<const char*, 5> ownColour() { return {"{N}の色"}; }
constexpr std::array<const char*, 5> candleColours()
{
    return {"陽線の色", "陰線の色", "同値の色", "直近陽線の色", "直近陰線の色"};
}
// A new candle-like entry takes the price chart's five colours.
constexpr std::array<uint8_t, 5> priceChartColours() { return {5, 2, 1, 5, 2}; }

constexpr TechLabelPart par(int param, int limit = 0) { return {L::Param, uint8_t(param), uint8_t(limit)}; }
constexpr TechLabelPart trimmed(int param) { return {L::Trimmed, uint8_t(param)}; }
constexpr TechLabelPart padded(int param, int limit) { return {L::PaddedParam, uint8_t(param), uint8_t(limit)}; }
constexpr TechLabelPart text(const char* t, int limit = 0) { return {L::Text, 0, uint8_t(limit), t}; }
constexpr TechLabelPart kindLetter(int param) { return {L::Kind, uint8_t(param)}; }
constexpr TechLabelPart onOff(int param, const char* on, const char* off)
{
    return {L::Switch, uint8_t(param), 0, on, off};
}
constexpr TechLabelPart thousandths(int param) { return {L::Thousandths, uint8_t(param)}; }

constexpr TechSeriesLabel label(int first, int last, const char* stem, std::array<TechLabelPart, 4> parts = {})
{
    TechSeriesLabel l;
    l.first = first;
    l.last = last;
    l.stem = stem;
    l.parts = parts;
    return l;
}
// Series no only; every series number; up to no; from no on.
constexpr TechSeriesLabel only(int no, const char* stem, std::array<TechLabelPart, 4> parts = {})
{
    return label(no, no, stem, parts);
}
constexpr TechSeriesLabel any(const char* stem, std::array<TechLabelPart, 4> parts = {})
{
    return label(INT_MIN, INT_MAX, stem, parts);
}
constexpr TechSeriesLabel upTo(int no, const char* stem, std::array<TechLabelPart, 4> parts = {})
{
    return label(INT_MIN, no, stem, parts);
}
constexpr TechSeriesLabel from(int no, const char* stem, std::array<TechLabelPart, 4> parts = {})
{
    return label(no, INT_MAX, stem, parts);
}
constexpr TechSeriesLabel whole(TechSeriesLabel l)
{
    l.whole = true;
    return l;
}
constexpr TechSeriesLabel balance(TechSeriesLabel l)
{
    l.whole = l.unsignedEmpty = true;
    return l;
}
constexpr TechSeriesLabel lagged(TechSeriesLabel l, int param, int sign, int offset, int fallback = 0)
{
    l.lagParam = uint8_t(param);
    l.lagSign = int8_t(sign);
    l.lagOffset = int8_t(offset);
    l.lagFallback = uint8_t(fallback);
    return l;
}
constexpr TechSeriesLabel cutTo(TechSeriesLabel l, int bytes)
{
    l.cut = uint8_t(bytes);
    return l;
}
constexpr TechSeriesLabel formed(TechSeriesLabel l, TechLabelForm form, std::array<const char*, 5> alternatives = {})
{
    l.form = form;
    l.alternatives = alternatives;
    return l;
}

template <class... S>
constexpr TechLabels labels(S... s)
{
    static_assert(sizeof...(S) <= TechMaxSeries);
    return {{s...}, int(sizeof...(S))};
}
// The four prices of a bar: open, high, low, and close for every other series number.
constexpr TechLabels barPrices() { return labels(only(1, "始値"), only(2, "高値"), only(3, "安値"), any("終値")); }
// One line: stem and the period (p1) within limit.
constexpr TechLabels line(const char* stem, int limit) { return labels(any(stem, {par(1, limit)})); }

constexpr TechCommonScale common(int param, int pair, int32_t a = 1, int32_t b = 1)
{
    return {uint8_t(param), uint8_t(pair), {a, b}};
}

constexpr std::array<TechParam, 5> params(TechParam p1 = {}, TechParam p2 = {}, TechParam p3 = {}, TechParam p4 = {},
                                          TechParam p5 = {})
{
    return {p1, p2, p3, p4, p5};
}

} // namespace techrow

// ---- the rows --------------------------------------------------------------------------------
inline constexpr std::array<TechRow, TechCodeCount> TechTable = [] {
    using namespace techrow;
    using F = TechLabelForm;
    using P = TechPane;
    return std::array<TechRow, TechCodeCount>{{
        {.code = 1,
         .name = "ローソク足",
         .pane = P::Price,
         .priceScale = true,
         .params = params(fill()),
         .labels = barPrices(),
         .colours = candleColours(),
         .fileColours = {5, 2, 1, 5, 2},
         .newColours = priceChartColours(),
         .unusedList = TechListText::None},
        {.code = 2,
         .name = "出来高",
         .pane = P::Sub,
         .params = params(oldScaleCheck("直近値と最大値を表示する")),
         .labels = labels(whole(any("出来高"))),
         .colours = ownColour(),
         .tickColours = {nullptr, "出来高累計の色"},
         .tickNote = "※前日出来高ラインも表示する",
         .newColours = {1},
         .unusedList = TechListText::None},
        {.code = 3,
         .name = "移動平均",
         .pane = P::Price,
         .priceScale = true,
         .params = params(bars("{N}の計算本数", 25), priceKindListed("基準となる値を入力してください。")),
         .labels = labels(any("株平均", {kindLetter(2), par(1, 11)})),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 4,
         .name = "株価ｶｲﾘ率",
         .pane = P::Sub,
         .params = params(bars("{N}の計算本数", 25), priceKindListed("株価の種類を入力してください。"),
                          commonScaleSwitch(), priceKindListed("移動平均線の基準を入力してください。")),
         .labels = labels(any("株ｶｲﾘ", {kindLetter(2), par(1, 10)})),
         .commonScale = common(3, 0),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 5,
         .name = "ＲＣＩ",
         .params = params(bars("{N}の計算本数", 9)),
         .labels = line("ＲＣＩ", 10),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 6,
         .name = "ＳＲＶ％Ｋ",
         .params = params(bars("{N}の計算本数", 9)),
         .labels = line("SRV%Ｋ", 10),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 7,
         .name = "ＳＲＶ％Ｄ",
         .params = params(bars("{N}の計算本数", 9), barsOrDefault("{N}の合計本数", 3)),
         .labels = line("SRV%Ｄ", 10),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 8,
         .name = "ＳＲＶ%SD",
         .params = params(bars("ＳＲＶ％Ｄの計算本数", 9), bars("{N}の平均本数", 3),
                          barsOrDefault("ＳＲＶ％Ｄの合計本数", 3)),
         .labels = labels(
             formed(any("", {text(" "), trimmed(1), text(" "), trimmed(2)}), F::FitTwo, {"SRV%sD", "SRVsD", "SRsD"})),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 9,
         .name = "ﾎﾞﾘﾝｼﾞｬｰ",
         .pane = P::Price,
         .priceScale = true,
         .params = params(bars("中心の移動平均本数", 25), bars("標準偏差の計算本数", 25, 2),
                          noted(bars("標準偏差線の描画本数", 2, 0, 100), "２で上下に２本ずつ描画します"),
                          choice("指標トレンドの表示順", 1, 1, {"バンド順", "価格順↓", "価格順↑"})),
         .labels = labels(only(0, "ボﾘﾝ平", {par(1, 10)}),
                          formed(any("", {text("σ"), par(2)}), F::SignedStep, {" ボﾘﾝ", "ボﾘﾝ", "ボﾘ", "ボ", "ﾎ"})),
         .colours = {"{N}の色", "網掛けの色"},
         .unusedList = TechListText::None},
        {.code = 10,
         .name = "一目均衡表",
         .pane = P::Price,
         .priceScale = true,
         .params =
             params(bars("基準線の計算本数", 26), bars("転換線の計算本数", 9), bars("先行線１,２の先行本数", 26, 0),
                    bars("先行線２の計算本数", 52), bars("終値線の遅行本数", kCloudDefaultLag)),
         .labels = labels(upTo(1, "-目基準", {par(1, 11)}), only(2, "-目転換", {par(2, 11)}),
                          only(3, "-目先１", {par(3, 11)}), only(4, "-目先２", {par(4, 11)}),
                          lagged(from(5, "-目遅行", {par(5, 11)}), 5, 1, -1, kCloudDefaultLag)),
         .colours = {"", "", "", "", ""},
         .notes = {"先行線1=(基準＋転換)÷2", "先行線2=(高値＋安値)÷2"}},
        {.code = 11,
         .name = "ＤＭＩ",
         .params = params(bars("±ＤＩの計算本数", 14), bars("ＡＤＸの計算本数", 9),
                          bars("ＡＤＸＲの計算本数 (※当日を１と計算します)", 9),
                          listed(choice("計算方法", 1, 0, {"単純平均", "修正平均"}), TechListText::NonZeroOption, true),
                          alwaysAdx()),
         .labels = labels(only(1, "＋ＤＩ", {par(1, 10), onOff(4, "  S", "  T")}),
                          only(2, "－ＤＩ", {par(1, 10), onOff(4, "  S", "  T")}),
                          only(3, "ＡＤＸ", {par(2, 10), onOff(4, "  S", "  T")}),
                          any("ADXR", {par(2, 8), par(3, 12), onOff(4, "  S", "  T")})),
         .colours = {"＋ＤＩの色", "－ＤＩの色", "ＡＤＸの色", "ＡＤＸＲの色"},
         .fileColours = {-1, -1, -1, 2, -1}},
        {.code = 12,
         .name = "ＭＡＣＤ",
         .priceScale = true,
         .params = params(bars("ＥＭＡ短期線", 12), noted(bars("ＥＭＡ長期線", 26), "ＭＡＣＤ＝ＥＭＡ短期－ＥＭＡ長期"),
                          autoColour(bars("ＭＡＣＤの平均本数", 9)),
                          tickedText(ruled(bitPair("表示", "ＭＡＣＤヒストグラム表示", "同じ指標の目盛を固定する", 1),
                                           TechFileRule::OutOfRangeIs2),
                                     " MACDHis"),
                          crossFrames(4)),
         .labels = labels(only(1, "MACD", {par(1, 8), par(2, 12)}),
                          cutTo(only(2, " MACD平", {par(3, 11), text("   "), trimmed(1), trimmed(2)}), 16),
                          cutTo(any("MACDHis   ", {trimmed(1), trimmed(2), trimmed(3)}), 16)),
         .commonScale = common(4, 8, 2, 3),
         .colours = {"ＭＡＣＤの色", "", "ＭＡＣＤヒストグラムの色", "Ｇクロス枠の色", "Ｄクロス枠の色"},
         .fileColours = {-1, -1, -1, 5, 2}},
        {.code = 13,
         .name = "Ｖ－Ｒ",
         .params = params(barsWithPrevious("{N}の計算本数", 25), commonScaleSwitch()),
         .labels = line("Ｖ－Ｒ", 10),
         .commonScale = common(2, 1),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 14,
         .name = "ＲＳＩ",
         .params = params(bars("{N}の計算本数", 14)),
         .labels = line("ＲＳＩ", 10),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 15,
         .name = "価格帯別",
         .pane = P::Price,
         .priceScale = true,
         .params = params(oldScaleCheck("累計出来高の表示")),
         .colours = ownColour(),
         .unusedList = TechListText::None},
        {.code = 16,
         .name = "ベクトル",
         .priceScale = true,
         .params = params(bars("{N}の計算本数", 10, 2), bars("{N}の平均本数", 5, 0), crossFrames(3)),
         .labels = labels(only(1, "ﾍﾞｸﾄﾙ", {par(1, 9)}), any("ﾍﾞ", {par(1, 6), text("平", 8), padded(2, 12)})),
         // The signal line (an average of m slopes) only with m above 1.
         .colours = {"", "", "Ｇクロス枠の色", "Ｄクロス枠の色"}},
        {.code = 17,
         .name = "ﾊﾟﾗﾎﾞﾘｯｸ",
         .pane = P::Price,
         .priceScale = true,
         .params = params(TechParam{"ＡＦ(加速因数)の初期値", K::Thousandths, 20, 1, 1000},
                          TechParam{"ＡＦ(加速因数)の加算値", K::Thousandths, 20, 1, 1000}),
         .labels = labels(any("パﾗﾎ", {thousandths(2)})),
         .colours = {"上昇線の色", "下降線の色"},
         .unusedList = TechListText::Thousandths},
        {.code = 18,
         .name = "カギ足％",
         .pane = P::Price,
         .priceScale = true,
         .params = params(inWholeUnits(TechParam{"カギ足の値幅を％で指定", K::Hundredths, 300, 1, 99999}), layout(),
                          oldScaleCheck("転換値の表示")),
         .colours = {"肩抜きの色", "腰抜きの色"},
         .unusedList = TechListText::None},
        {.code = 19,
         .name = "サイコロ",
         .params = params(bars("{N}の計算本数（同値は１勝で計算）", 12)),
         .labels = line("ｻｲｺﾛ", 8),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 20,
         .name = "信  用  残",
         .intraday = false,
         .labels = labels(balance(only(1, "売り残")), balance(only(2, "買い残")), any("取組比率")),
         .colours = {"買い残の色", "売り残の色"}},
        {.code = 21,
         .name = "新値足",
         .pane = P::Price,
         .priceScale = true,
         .params = params(bars("{N}の計算本数", 3), layout(), oldScaleCheck("転換値の表示")),
         .colours = {"陽線の色", "陰線の色"},
         .barCountEdit = true,
         .unusedList = TechListText::None},
        {.code = 22,
         .name = "ＯＲレシオ",
         .params = params(bars("{N}の計算本数", 14), bars("{N}の平均本数", 3)),
         .labels = labels(only(1, "ORＯ", {par(1, 8), par(2, 12)}), any("ORＲ", {par(1, 8), par(2, 12)})),
         .colours = {"Ｏレシオの色", "Ｒレシオの色"}},
        {.code = 23,
         .name = "平均陰陽足",
         .pane = P::Price,
         .priceScale = true,
         .params = params(bars("{N}の計算本数", 3), fill()),
         .labels = labels(only(1, "陰陽足H", {par(1, 11)}), any("陰陽足L", {par(1, 11)})),
         // A box spans the averages of a bar and of the bar before.
         .colours = {"陽線の色", "陰線の色"},
         .barCountEdit = true},
        {.code = 24,
         .name = "ｼﾌﾄ平均線",
         .pane = P::Price,
         .priceScale = true,
         .params = params(
             bars("{N}の計算本数", 25),
             noted(signedValue("左右に移動する本数を入力してください。", 0, -999, 999), "左移動(－値)、右移動(＋値)"),
             noted(signedValue("上下に移動する値(％)を入力して下さい。", 0, -999, 999), upDownNote),
             priceKindListed("基準となる値を入力してください。")),
         .labels = labels(lagged(formed(any("株平均"), F::ShiftedAverage), 2, -1, 0)),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 25,
         .name = "モメンタム",
         .params =
             params(bars("{N}の計算本数", 10), bars("何{U}前と比較しますか。（当日=１）", 5), commonScaleSwitch()),
         .labels = labels(any("ﾓﾒﾝﾀ", {par(1, 8), par(2, 12)})),
         .commonScale = common(3, 2),
         .colours = ownColour()},
        {.code = 26,
         .name = "ＳＲＶ－Ｋ",
         .params = params(bars("{N}の計算本数", 9)),
         .labels = line("SRV-Ｋ", 10),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 27,
         .name = "ＳＲＶ－Ｄ",
         .params = params(bars("{N}の計算本数", 9)),
         .labels = line("SRV-Ｄ", 10),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 28,
         .name = "出来高平均",
         .params = params(bars("{N}の計算本数", 25)),
         .labels = line("出平均", 10),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 29,
         .name = "出来高ｶｲﾘ",
         .params = params(bars("{N}の計算本数", 25), commonScaleSwitch()),
         .labels = line("出ｶｲﾘ ", 10),
         .commonScale = common(2, 3),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 30,
         .name = "ＯＢＶ",
         .params = params(bars("{N}の計算本数 [ 0 = 累計計算 ]", 0, 0), commonScaleSwitch()),
         .labels = labels(whole(any("ＯＢＶ", {par(1, 10)}))),
         .commonScale = common(2, 4),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 31,
         .name = "価格ｻｲｺﾛ",
         .params = params(bars("{N}の計算本数", 12)),
         .labels = line("値ｻｲｺﾛ", 10),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 32,
         .name = "篠原レシオ",
         .params = params(bars("{N}の計算本数", 26)),
         .labels = labels(only(1, "篠原Ａ", {par(1, 10)}), any("篠原Ｂ", {par(1, 10)})),
         .colours = {"篠原Ａの色", "篠原Ｂの色"},
         .barCountEdit = true},
        // Five lines of their own periods; the dialog sets colours only.
        {.code = 33,
         .name = "篠原Ｃ",
         .params = params(fixedBars("篠原C主1の計算本数", 52), fixedBars("篠原C主2の計算本数", 26),
                          fixedBars("篠原C副1の計算本数", 26), fixedBars("篠原C副2の計算本数", 13),
                          fixedBars("篠原C当日の計算本数", 1)),
         .labels = labels(only(1, "篠原C主", {par(1, 11)}), only(2, "篠原C主", {par(2, 11)}),
                          only(3, "篠原C副", {par(3, 11)}), only(4, "篠原C副", {par(4, 11)}), any("篠原C当日")),
         .colours = {"篠原C主1の色", "篠原C主2の色", "篠原C副1の色", "篠原C副2の色", "篠原C当日の色"}},
        {.code = 34,
         .name = "Ｖ－ＲＳＩ",
         .params = params(bars("{N}の計算本数", 14)),
         .labels = line("Ｖ-RSI", 10),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 35,
         .name = "高安終値足",
         .pane = P::Price,
         .priceScale = true,
         .labels = barPrices(),
         .colours = {"高安値ラインの色（縦棒）", "終値ラインの色（横棒）"}},
        {.code = 36,
         .name = "逆ウォッチ",
         .pane = P::Price,
         .priceScale = true,
         .params = params(bars("{N}の計算本数", 25)),
         .colours = {"逆ウォッチ線の色", "逆ウォッチ点の色", "開始点Ｓの色", "終了点Ｅの色", "直近点Ｏの色"},
         .barCountEdit = true},
        {.code = 37,
         .name = "Ｐ＆Ｆ",
         .pane = P::Price,
         .priceScale = true,
         .params = params(listed(bars("{N}の計算価格", 10), TechListText::ChoiceOrValue, true),
                          choice("ポイント設定", 1, 1, {"自動", "手動"})),
         .colours = {"×の色", "○の色"},
         .unusedList = TechListText::None},
        {.code = 38,
         .name = "和光Ｖ－Ｒ",
         .params = params(barsWithPrevious("{N}の計算本数", 10)),
         .labels = line("和光V-R", 11),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 39,
         .name = "２線カイリ",
         .params = params(bars("短期線の本数", 5), bars("長期線の本数", 25), bars("2線ｶｲﾘの平均本数", 1),
                          commonScaleSwitch()),
         .labels = labels(any(" 2線", {par(1, 8), par(2, 12), par(3, 16)})),
         .commonScale = common(4, 5),
         .colours = ownColour()},
        {.code = 40,
         .name = "コポック",
         .params = params(bars("{N}の計算本数", 10), commonScaleSwitch()),
         .labels = line("ｺﾎﾟｯｸ", 9),
         .commonScale = common(2, 6),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 41,
         .name = "カギ足",
         .pane = P::Price,
         .priceScale = true,
         .params = params(layout(), oldScaleCheck("転換値の表示")),
         .colours = {"肩抜きの色", "腰抜きの色"},
         .unusedList = TechListText::None},
        // One regression over the newest p1 bars.
        {.code = 42,
         .name = "回帰線",
         .pane = P::Price,
         .priceScale = true,
         .params = params(bars("{N}の計算本数", 60, 2),
                          ruled(noted(bars("標準偏差線の描画本数", 1, 0, 3), "２で上下に２本ずつ描画します"),
                                TechFileRule::EmptyIsDefault)),
         .labels = labels(only(0, "回帰線", {par(1, 10)}), formed(any("", {text("偏差"), par(1)}), F::SignedStep)),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 43,
         .name = "ピボット",
         .pane = P::Price,
         .priceScale = true,
         .params = params(check("S1/B1線の表示", 1), check("S2/B2線の表示", 1), check("HBOP/LBOP線の表示", 1)),
         .labels = labels(upTo(1, "PIVOT P"), only(2, "PIVOT S1"), only(3, "PIVOT B1"), only(4, "PIVOT S2"),
                          only(5, "PIVOT B2"), only(6, "PIVOT HBOP"), from(7, "PIVOT LBOP")),
         .colours = {"ピボット基本指数の色", "第1次上値抵抗線(S1)/下値支持線(B1)の色",
                     "第2次上値抵抗線(S2)/下値支持線(B2)の色", "HBOP/LBOPの色"},
         .unusedList = TechListText::None},
        {.code = 44,
         .name = "ＥＭＡ",
         .pane = P::Price,
         .priceScale = true,
         .params = params(bars("{N}の計算本数", 20)),
         .labels = line("ＥＭＡ", 10),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 45,
         .name = "出来高加重",
         .pane = P::Price,
         .priceScale = true,
         .params = params(bars("{N}の計算本数", 20)),
         .labels = line("出 加重", 11),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 46,
         .name = "ＨＬバンド",
         .pane = P::Price,
         .priceScale = true,
         .params = params(bars("{N}の計算本数", 20)),
         .labels = labels(only(1, "Hﾊﾞﾝﾄﾞ", {par(1, 10)}), only(2, "Lﾊﾞﾝﾄﾞ", {par(1, 10)}), any("中間線")),
         .colours = {"Ｈバンドの色", "Ｌバンドの色", "中間線の色"},
         .barCountEdit = true},
        {.code = 47,
         .name = "星足",
         .pane = P::Price,
         .priceScale = true,
         .params = params(priceKind("{N}")),
         .labels = labels(any("星足 ", {kindLetter(1)})),
         .colours = {"線の色", "星の色"}},
        {.code = 48,
         .name = "矢印足",
         .pane = P::Price,
         .priceScale = true,
         .labels = barPrices(),
         .colours = candleColours(),
         .newColours = priceChartColours()},
        {.code = 49,
         .name = "ＯＨＬＣ足",
         .pane = P::Price,
         .priceScale = true,
         .labels = barPrices(),
         .colours = candleColours(),
         .newColours = priceChartColours()},
        {.code = 50,
         .name = "平均足",
         .pane = P::Price,
         .priceScale = true,
         .params = params(fill()),
         .labels = labels(upTo(1, "平均足 O"), only(2, "平均足 H"), only(3, "平均足 L"), from(4, "平均足 C")),
         .colours = candleColours(),
         .newColours = priceChartColours()},
        {.code = 51,
         .name = "移動平均足",
         .pane = P::Price,
         .priceScale = true,
         .params = params(bars("{N}の計算本数", 3), fill()),
         .labels = labels(upTo(1, "３日平O", {par(1, 11)}), only(2, "３日平H", {par(1, 11)}),
                          only(3, "３日平L", {par(1, 11)}), from(4, "３日平C", {par(1, 11)})),
         .colours = candleColours(),
         .barCountEdit = true,
         .newColours = priceChartColours()},
        {.code = 52,
         .name = "ＲＯＣ",
         .params = params(bars("{N}の計算本数", 12), commonScaleSwitch()),
         .labels = line("ＲＯＣ", 10),
         .commonScale = common(2, 7),
         .colours = ownColour(),
         .barCountEdit = true},
        {.code = 53,
         .name = "逆ローソク",
         .pane = P::Price,
         .priceScale = true,
         .params = params(fill()),
         .labels = barPrices(),
         .colours = candleColours(),
         .newColours = priceChartColours()},
        {.code = 54,
         .name = "％移動平均",
         .pane = P::Price,
         .priceScale = true,
         .params = params(
             bars("{N}の計算本数", 25),
             noted(TechParam{"上下に移動する値(％)を入力して下さい。", K::Hundredths, 0, -99999, 99999}, upDownNote),
             unlisted(), priceKind("基準となる値を入力してください。")),
         .labels = labels(formed(any("平移"), F::PercentAverage)),
         .colours = ownColour()},
        {.code = 55,
         .name = "ﾌｨﾎﾞﾅｯﾁ",
         .pane = P::Price,
         .priceScale = true,
         .params = params(
             shortOptions(TechParam{"ﾌｨﾎﾞﾅｯﾁ／ｴｸｽﾊﾟﾝｼｮﾝ", K::Digits, 11, 0, 33, {"基本1", "基本2", "表示1", "表示2"}},
                          {"基本1", "基本2", "Ex1", "Ex2"}),
             lineDigits(), listed(TechParam{"計算期間設定", K::Switch, 1, 1, 1, {}, false}, TechListText::Span),
             listed(bars("始点", 1), TechListText::None),
             listed(noted(bars("から", 100), "{U}間"), TechListText::None)),
         .secondSeries = true,
         .colours = {"基本1/基本2", "表示1/表示2"},
         .notes = {"計算期間設定（例：直近＝1、1{U}前＝2）"}},
    }};
}();

static_assert(
    [] {
        for (size_t i = 0; i < TechTable.size(); ++i)
            if (TechTable[i].code != static_cast<int>(i) + 1)
                return false;
        return true;
    }(),
    "row k of the indicator table is technical code k");

// ---- looking rows up -------------------------------------------------------------------------

// The row of a technical code; nullptr outside 1..55.
constexpr const TechRow* FindTechRow(int code)
{
    return code >= 1 && code <= TechCodeCount ? &TechTable[static_cast<size_t>(code - 1)] : nullptr;
}

// Tick (0) and minute (1) charts have their own, shorter catalogue.
constexpr bool IntradayChartMode(int chartMode) { return chartMode == 0 || chartMode == 1; }

// The indicator id (the code of the row to draw) of a code as a technical list stores it: daily
// charts store the id; tick and minute charts store the position among the rows they offer. A
// stored code outside the catalogue names no row (it stays outside 1..55).
constexpr int IndicatorId(int storedCode, int chartMode)
{
    if (!IntradayChartMode(chartMode) || storedCode < 1)
        return storedCode;
    int position = 0;
    for (const TechRow& r : TechTable) {
        if (!r.intraday)
            continue;
        if (++position == storedCode)
            return r.code;
    }
    return storedCode + (TechCodeCount - position);
}

// The code a technical list of the chart mode stores for an indicator id; 0 when the mode does
// not offer it.
constexpr int StoredTechCode(int id, int chartMode)
{
    const TechRow* row = FindTechRow(id);
    if (!row)
        return 0;
    if (!IntradayChartMode(chartMode))
        return id;
    if (!row->intraday)
        return 0;
    int position = 0;
    for (const TechRow& r : TechTable) {
        if (r.intraday)
            ++position;
        if (r.code == id)
            break;
    }
    return position;
}

} // namespace qv
