/*
 * Describes the settings form of a chart indicator, chosen by id, and converts the form's switches
 * to and from the stored parameters. TechInfoLayout picks a case and fills a TTechInfoLayout
 * through Builder, whose chained calls label rows, mark colours and append switches. SwitchState
 * reads one switch's state out of a TTechEntry and ApplySwitchStates goes the other way, so both
 * depend on the same Param, Scale and Modulo. States are matched to Switches by position, which
 * makes the order of the switch calls in a case part of the contract.
 */
#include "chartscreens/rules/TechInfoLayout.h"

#include <algorithm>

namespace qv {

namespace {

const QString kPriceQuestion = QStringLiteral("基準となる値を入力してください。");
const QString kFixedScale = QStringLiteral("同じ指標の目盛を固定する");
const QString kUpDownNote = QStringLiteral("上移動(＋値)、下移動(－値)");
const QString kUpDownQuestion = QStringLiteral("上下に移動する値(％)を入力して下さい。");

// Collects a layout in l through chained calls. Row numbers index Rows directly, and the cases
// below use 1 to 5. p and c fill different fields of a row, so one row can carry both a parameter
// and a colour, and their order is free. Switches are appended, so their order counts.
class Builder {
public:
    explicit Builder(const QString& name) : n_(name) {}
    // Replaces label, price flag and note together: a second call on the same row without a note
    // would drop the first one.
    Builder& p(int r, const QString& label, bool priceKind = false, const QString& note = QString())
    {
        l.Rows[size_t(r)].Param = label;
        l.Rows[size_t(r)].PriceKind = priceKind;
        l.Rows[size_t(r)].Note = note;
        return *this;
    }
    Builder& bars(int r = 1) { return p(r, n_ + QStringLiteral("の計算本数")); }
    // Without a label the row is still marked as having a colour; case 10 relies on this for its
    // five lines.
    Builder& c(int r, const QString& label = QString())
    {
        l.Rows[size_t(r)].Colour = true;
        l.Rows[size_t(r)].ColourLabel = label;
        return *this;
    }
    Builder& own() { return c(1, n_ + QStringLiteral("の色")); }
    // With nonZero false, SwitchState shows a tick for a stored 1 and nothing else; with nonZero
    // true, a stored 2 or -1 counts as ticked too.
    Builder& check(int param, const QString& caption, bool nonZero = false)
    {
        TTechInfoSwitch s;
        s.Param = param;
        s.Captions = {caption};
        s.NonZero = nonZero;
        l.Switches.push_back(s);
        return *this;
    }
    // Two captions share one parameter as a number from 0 to 3. Scale and modulo cut out a decimal
    // digit, so 10 and 10 mean the tens digit. With modulo 0, keep scale at 1: SwitchState ignores
    // Scale then, while ApplySwitchStates still multiplies by it.
    Builder& bits(int param, const QString& one, const QString& two, int emptyAs = 0, int scale = 1, int modulo = 0)
    {
        TTechInfoSwitch s;
        s.Type = TTechInfoSwitch::Bits;
        s.Param = param;
        s.Captions = {one, two};
        s.EmptyAs = emptyAs;
        s.Scale = scale;
        s.Modulo = modulo;
        l.Switches.push_back(s);
        return *this;
    }
    // A parameter that was never set reads as state 2 rather than 0, so the default differs from
    // storing 0, which means neither option.
    Builder& fill(int param)
    {
        return bits(param, QStringLiteral("陽線を塗りつぶす"), QStringLiteral("陰線を塗りつぶす"), 2);
    }
    // Captions and values pair up by index: button k stores values[k], so both lists need the same
    // length and order.
    Builder& radio(int param, const QString& title, const QStringList& captions, std::vector<int> values)
    {
        TTechInfoSwitch s;
        s.Type = TTechInfoSwitch::Radio;
        s.Param = param;
        s.Title = title;
        s.Captions = captions;
        s.Values = std::move(values);
        l.Switches.push_back(s);
        return *this;
    }
    // An entry holding neither 1 nor 2 shows 非時系列, because SwitchState falls back to the second
    // button of a pair.
    Builder& timeSeries(int param)
    {
        return radio(param, QStringLiteral("描画方法"), {QStringLiteral("時系列"), QStringLiteral("非時系列")}, {1, 2});
    }
    Builder& note(const QString& t)
    {
        l.Notes << t;
        return *this;
    }
    Builder& candles()
    {
        return c(1, QStringLiteral("陽線の色"))
            .c(2, QStringLiteral("陰線の色"))
            .c(3, QStringLiteral("同値の色"))
            .c(4, QStringLiteral("直近陽線の色"))
            .c(5, QStringLiteral("直近陰線の色"));
    }

    // Public so that a case can adjust the switch it has just added, as case 55 does.
    TTechInfoLayout l;

private:
    QString n_;
};

} // namespace

// Row r and a switch's Param use the same numbering as TTechEntry::Params, so within a case a
// parameter belongs either to a text row or to switches. An id without a case returns the layout
// as it was constructed.
TTechInfoLayout TechInfoLayout(int id, int chartMode, const QString& N)
{
    Builder b(N);
    // Unit word for the labels of cases 25 and 55; modes 0 and 1 count in 本.
    const QString U = chartMode == 2   ? QStringLiteral("日")
                      : chartMode == 3 ? QStringLiteral("週")
                      : chartMode == 4 ? QStringLiteral("月")
                                       : QStringLiteral("本");
    switch (id) {
    case 1:
    case 50:
    case 53:
        b.candles().fill(1);
        break;
    case 48:
    case 49:
        b.candles();
        break;
    case 33:
        b.c(1, QStringLiteral("篠原C主1の色"))
            .c(2, QStringLiteral("篠原C主2の色"))
            .c(3, QStringLiteral("篠原C副1の色"))
            .c(4, QStringLiteral("篠原C副2の色"))
            .c(5, QStringLiteral("篠原C当日の色"));
        break;
    case 2:
        b.own().check(1, QStringLiteral("直近値と最大値を表示する"));
        if (chartMode == 0)
            b.c(2, QStringLiteral("出来高累計の色")).note(QStringLiteral("※前日出来高ラインも表示する"));
        break;
    case 3:
        b.bars().p(2, kPriceQuestion, true).own();
        break;
    case 4:
        // The text rows jump from 2 to 4 because parameter 3 is taken by the fixed-scale check.
        b.bars()
            .p(2, QStringLiteral("株価の種類を入力してください。"), true)
            .p(4, QStringLiteral("移動平均線の基準を入力してください。"), true)
            .own()
            .check(3, kFixedScale);
        break;
    case 7:
        b.bars().p(2, N + QStringLiteral("の合計本数")).own();
        break;
    case 8:
        b.p(1, QStringLiteral("ＳＲＶ％Ｄの計算本数"))
            .p(2, N + QStringLiteral("の平均本数"))
            .p(3, QStringLiteral("ＳＲＶ％Ｄの合計本数"))
            .own();
        break;
    case 9:
        b.p(1, QStringLiteral("中心の移動平均本数"))
            .p(2, QStringLiteral("標準偏差の計算本数"))
            .p(3, QStringLiteral("標準偏差線の描画本数"), false, QStringLiteral("２で上下に２本ずつ描画します"))
            .own()
            .c(2, QStringLiteral("網掛けの色"))
            .radio(4, QStringLiteral("指標トレンドの表示順"),
                   {QStringLiteral("バンド順"), QStringLiteral("価格順↓"), QStringLiteral("価格順↑")}, {1, 2, 3});
        break;
    case 10:
        b.p(1, QStringLiteral("基準線の計算本数"))
            .p(2, QStringLiteral("転換線の計算本数"))
            .p(3, QStringLiteral("先行線１,２の先行本数"))
            .p(4, QStringLiteral("先行線２の計算本数"))
            .p(5, QStringLiteral("終値線の遅行本数"))
            .c(1)
            .c(2)
            .c(3)
            .c(4)
            .c(5)
            .note(QStringLiteral("先行線1=(基準＋転換)÷2"))
            .note(QStringLiteral("先行線2=(高値＋安値)÷2"));
        break;
    case 11:
        // An unset parameter 4 selects 修正平均: it matches no button even though 0 is one of the
        // values, and a pair then takes its second button.
        b.p(1, QStringLiteral("±ＤＩの計算本数"))
            .p(2, QStringLiteral("ＡＤＸの計算本数"))
            .p(3, QStringLiteral("ＡＤＸＲの計算本数 (※当日を１と計算します)"))
            .c(1, QStringLiteral("＋ＤＩの色"))
            .c(2, QStringLiteral("－ＤＩの色"))
            .c(3, QStringLiteral("ＡＤＸの色"))
            .c(4, QStringLiteral("ＡＤＸＲの色"))
            .radio(4, QStringLiteral("計算方法"), {QStringLiteral("単純平均"), QStringLiteral("修正平均")}, {0, 1})
            .check(5, QStringLiteral("ＡＤＸは常に表示する"), true);
        break;
    case 12:
        // Parameters 1 to 3 are numbers and 5 is the cross check, so the histogram and fixed-scale
        // options share parameter 4 as one number from 0 to 3.
        b.p(1, QStringLiteral("ＥＭＡ短期線"))
            .p(2, QStringLiteral("ＥＭＡ長期線"), false, QStringLiteral("ＭＡＣＤ＝ＥＭＡ短期－ＥＭＡ長期"))
            .p(3, QStringLiteral("ＭＡＣＤの平均本数"))
            .c(1, QStringLiteral("ＭＡＣＤの色"))
            .c(2)
            .c(3, QStringLiteral("ＭＡＣＤヒストグラムの色"))
            .c(4, QStringLiteral("Ｇクロス枠の色"))
            .c(5, QStringLiteral("Ｄクロス枠の色"))
            .bits(4, QStringLiteral("ＭＡＣＤヒストグラム表示"), kFixedScale)
            .check(5, QStringLiteral("Ｇクロス、Ｄクロスを囲う"));
        break;
    case 15:
        b.own().check(1, QStringLiteral("累計出来高の表示"));
        break;
    case 16:
        b.bars()
            .p(2, N + QStringLiteral("の平均本数"))
            .c(1)
            .c(2)
            .c(3, QStringLiteral("Ｇクロス枠の色"))
            .c(4, QStringLiteral("Ｄクロス枠の色"))
            .check(3, QStringLiteral("Ｇクロス、Ｄクロスを囲う"));
        break;
    case 17:
        b.p(1, QStringLiteral("ＡＦ(加速因数)の初期値"))
            .p(2, QStringLiteral("ＡＦ(加速因数)の加算値"))
            .c(1, QStringLiteral("上昇線の色"))
            .c(2, QStringLiteral("下降線の色"));
        break;
    case 18:
        b.p(1, QStringLiteral("カギ足の値幅を％で指定"))
            .c(1, QStringLiteral("肩抜きの色"))
            .c(2, QStringLiteral("腰抜きの色"))
            .timeSeries(2)
            .check(3, QStringLiteral("転換値の表示"));
        break;
    case 20:
        b.c(1, QStringLiteral("買い残の色")).c(2, QStringLiteral("売り残の色"));
        break;
    case 21:
        b.bars()
            .c(1, QStringLiteral("陽線の色"))
            .c(2, QStringLiteral("陰線の色"))
            .timeSeries(2)
            .check(3, QStringLiteral("転換値の表示"));
        break;
    case 22:
        b.bars()
            .p(2, N + QStringLiteral("の平均本数"))
            .c(1, QStringLiteral("Ｏレシオの色"))
            .c(2, QStringLiteral("Ｒレシオの色"));
        break;
    case 23:
        b.bars().c(1, QStringLiteral("陽線の色")).c(2, QStringLiteral("陰線の色")).fill(2);
        break;
    case 24:
        // Parameter 2 is negative for a move to the left. TrendSeriesCount reads it together with
        // parameter 1 for TechCode 24, so renumbering these rows would break the value table.
        b.bars()
            .p(2, QStringLiteral("左右に移動する本数を入力してください。"), false,
               QStringLiteral("左移動(－値)、右移動(＋値)"))
            .p(3, kUpDownQuestion, false, kUpDownNote)
            .p(4, kPriceQuestion, true)
            .own();
        break;
    case 25:
        b.bars()
            .p(2, QStringLiteral("何") + U + QStringLiteral("前と比較しますか。（当日=１）"))
            .own()
            .check(3, kFixedScale);
        break;
    case 30:
        b.p(1, N + QStringLiteral("の計算本数 [ 0 = 累計計算 ]")).own().check(2, kFixedScale);
        break;
    case 32:
        b.bars().c(1, QStringLiteral("篠原Ａの色")).c(2, QStringLiteral("篠原Ｂの色"));
        break;
    case 35:
        b.c(1, QStringLiteral("高安値ラインの色（縦棒）")).c(2, QStringLiteral("終値ラインの色（横棒）"));
        break;
    case 36:
        b.bars()
            .c(1, QStringLiteral("逆ウォッチ線の色"))
            .c(2, QStringLiteral("逆ウォッチ点の色"))
            .c(3, QStringLiteral("開始点Ｓの色"))
            .c(4, QStringLiteral("終了点Ｅの色"))
            .c(5, QStringLiteral("直近点Ｏの色"));
        break;
    case 37:
        b.p(1, N + QStringLiteral("の計算価格"))
            .c(1, QStringLiteral("×の色"))
            .c(2, QStringLiteral("○の色"))
            .radio(2, QStringLiteral("ポイント設定"), {QStringLiteral("自動"), QStringLiteral("手動")}, {1, 2});
        break;
    case 39:
        b.p(1, QStringLiteral("短期線の本数"))
            .p(2, QStringLiteral("長期線の本数"))
            .p(3, QStringLiteral("2線ｶｲﾘの平均本数"))
            .own()
            .check(4, kFixedScale);
        break;
    case 41:
        // Same options as case 18 but without a price width in parameter 1, so the switches sit
        // one parameter lower.
        b.c(1, QStringLiteral("肩抜きの色"))
            .c(2, QStringLiteral("腰抜きの色"))
            .timeSeries(1)
            .check(2, QStringLiteral("転換値の表示"));
        break;
    case 42:
        b.bars()
            .p(2, QStringLiteral("標準偏差線の描画本数"), false, QStringLiteral("２で上下に２本ずつ描画します"))
            .own();
        break;
    case 43:
        b.c(1, QStringLiteral("ピボット基本指数の色"))
            .c(2, QStringLiteral("第1次上値抵抗線(S1)/下値支持線(B1)の色"))
            .c(3, QStringLiteral("第2次上値抵抗線(S2)/下値支持線(B2)の色"))
            .c(4, QStringLiteral("HBOP/LBOPの色"))
            .check(1, QStringLiteral("S1/B1線の表示"))
            .check(2, QStringLiteral("S2/B2線の表示"))
            .check(3, QStringLiteral("HBOP/LBOP線の表示"));
        break;
    case 46:
        b.bars()
            .c(1, QStringLiteral("Ｈバンドの色"))
            .c(2, QStringLiteral("Ｌバンドの色"))
            .c(3, QStringLiteral("中間線の色"));
        break;
    case 47:
        b.p(1, N, true).c(1, QStringLiteral("線の色")).c(2, QStringLiteral("星の色"));
        break;
    case 51:
        b.bars().candles().fill(2);
        break;
    case 54:
        b.bars().p(2, kUpDownQuestion, false, kUpDownNote).p(4, kPriceQuestion, true).own();
        break;
    case 55:
        // Parameters 1 and 2 each hold two decimal digits, one per switch. In parameter 1 the tens
        // digit is the 基本 pair and the units digit the 表示 pair: states 3 and 1 are stored as 31.
        b.p(4, QStringLiteral("始点"))
            .p(5, QStringLiteral("から"), false, U + QStringLiteral("間"))
            .c(1, QStringLiteral("基本1/基本2"))
            .c(2, QStringLiteral("表示1/表示2"))
            .note(QStringLiteral("計算期間設定（例：直近＝1、1") + U + QStringLiteral("前＝2）"))
            .bits(1, QStringLiteral("基本1"), QStringLiteral("基本2"), 0, 10, 10)
            .bits(1, QStringLiteral("表示1"), QStringLiteral("表示2"), 0, 1, 10)
            .radio(2, QStringLiteral("線の種類"), {QStringLiteral("実線"), QStringLiteral("破線")}, {1, 2});
        // radio() takes no scale or modulo, so the units digit is set on the switch just added;
        // this has to happen before check() appends the next one. 破線 with the check ticked gives 2
        // + 1 * 10 = 12, which reads back as 12 % 10 = 2 and 12 / 10 = 1.
        b.l.Switches.back().Modulo = 10;
        b.check(2, QStringLiteral("表示有り"));
        b.l.Switches.back().Scale = 10;
        b.l.Switches.back().Modulo = 10;
        b.l.FixedParam3 = 1;
        break;
    case 19:
        b.p(1, N + QStringLiteral("の計算本数（同値は１勝で計算）")).own();
        break;
    case 13:
    case 29:
    case 40:
    case 52:
        b.bars().own().check(2, kFixedScale);
        break;
    case 5:
    case 6:
    case 14:
    case 26:
    case 27:
    case 28:
    case 31:
    case 34:
    case 38:
    case 44:
    case 45:
        b.bars().own();
        break;
    default:
        break;
    }
    return b.l;
}

// Returns 0 or 1 for a check, 0 to 3 for a bit pair and the button's index, not its stored value,
// for a radio group.
int SwitchState(const TTechInfoSwitch& s, const TTechEntry& entry)
{
    const int32_t raw = entry.Params[size_t(std::clamp(s.Param, 1, 5))];
    const bool empty = raw == kEmpty;
    // The empty marker becomes 0 before the digit arithmetic, otherwise its own digits would be
    // taken for settings.
    int32_t v = empty ? 0 : raw;
    if (s.Modulo > 0)
        v = (v / s.Scale) % s.Modulo;
    switch (s.Type) {
    case TTechInfoSwitch::Check:
        return (s.NonZero ? v != 0 : v == 1) ? 1 : 0;
    case TTechInfoSwitch::Bits:
        // EmptyAs applies to switches that own the whole parameter; a digit of an empty parameter
        // reads as 0. A value outside 0 to 3 also becomes 0 and is not clipped to 3.
        return empty && s.Modulo == 0 ? s.EmptyAs : (v >= 0 && v <= 3 ? v : 0);
    case TTechInfoSwitch::Radio: {
        for (size_t k = 0; k < s.Values.size(); ++k)
            if (!empty && s.Values[k] == v)
                return int(k);
        // Not one of the values: a pair picks its second button, a longer group its first.
        return s.Values.size() == 2 ? 1 : 0;
    }
    }
    return 0;
}

// Rebuilds the parameters that have switches and leaves the others, such as the numbers typed into
// text rows, as they were. Pass a state for each switch: if the list ends early, a digit sharing a
// parameter with an earlier switch is lost, because that parameter was already reset.
void ApplySwitchStates(const TTechInfoLayout& layout, const std::vector<int>& states, TTechEntry& entry)
{
    std::array<bool, 6> written{};
    for (size_t k = 0; k < layout.Switches.size() && k < states.size(); ++k) {
        const TTechInfoSwitch& s = layout.Switches[k];
        const size_t p = size_t(std::clamp(s.Param, 1, 5));
        // The first switch on a parameter clears its old value and later ones add their digit.
        // Clearing again would erase the first digit; not clearing would add to the old number.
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
            // Clamping turns a state of -1 into the first button's value.
            value = s.Values.empty() ? 0 : s.Values[size_t(std::clamp(states[k], 0, int(s.Values.size()) - 1))];
            break;
        }
        entry.Params[p] += value * s.Scale;
    }
    // Runs after the switches so that the fixed value wins over whatever parameter 3 held.
    if (layout.FixedParam3)
        entry.Params[3] = layout.FixedParam3;
}

} // namespace qv
