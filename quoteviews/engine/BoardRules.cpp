/*
 * Turns quote rows into what a price board shows: cell sizes and positions, header, price and
 * change texts, colours, and limit alarms. The functions draw nothing and keep no state of their
 * own; what carries over between updates is the caller's previous snapshot or, for the alarm, the
 * row state that EvaluateBoardAlarm writes back. Metrics come first, since the layouts are
 * computed from them, and BoardCellAt then searches the resulting rectangles.
 */
#include "quoteviews/engine/BoardRules.h"

#include "chart/model/RirarDraw.h"
#include "core/numbers/NumberText.h"
#include "core/codes/StockCodes.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"
#include "core/vocabulary/MarketDigit.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// SetBoardColors copies this or kLight whole into the same scheme, so both tables must list their
// colours in the same order.
constexpr TBoardColorScheme kDark = {
    BoardRGB(0, 0, 0),       BoardRGB(255, 255, 0), BoardRGB(0, 255, 0),     BoardRGB(0, 0, 255),
    BoardRGB(255, 0, 0),     BoardRGB(0, 255, 255), BoardRGB(255, 255, 0),   BoardRGB(51, 154, 16),
    BoardRGB(192, 192, 192), BoardRGB(255, 0, 255), BoardRGB(0, 255, 255),   BoardRGB(255, 255, 0),
    BoardRGB(255, 136, 0),   BoardRGB(0, 136, 238), BoardRGB(242, 235, 164), BoardRGB(255, 0, 0),
    BoardRGB(0, 255, 255),   BoardRGB(0, 255, 255), BoardRGB(255, 136, 0),   BoardRGB(255, 255, 255),
    BoardRGB(168, 57, 57),   BoardRGB(12, 87, 116), BoardRGB(255, 128, 255), BoardRGB(0, 128, 255)};
constexpr TBoardColorScheme kLight = {
    kLightBackground,        BoardRGB(0, 0, 0),       BoardRGB(0, 128, 0),     BoardRGB(0, 0, 128),
    BoardRGB(255, 0, 0),     BoardRGB(0, 0, 255),     BoardRGB(0, 0, 0),       BoardRGB(51, 154, 16),
    BoardRGB(0, 0, 128),     BoardRGB(255, 0, 0),     BoardRGB(0, 0, 255),     BoardRGB(0, 0, 0),
    BoardRGB(255, 136, 0),   BoardRGB(0, 136, 238),   BoardRGB(128, 128, 0),   BoardRGB(255, 0, 0),
    BoardRGB(0, 0, 255),     BoardRGB(0, 136, 238),   BoardRGB(255, 136, 0),   BoardRGB(0, 0, 0),
    BoardRGB(255, 193, 255), BoardRGB(208, 232, 255), BoardRGB(255, 128, 255), BoardRGB(0, 128, 255)};


// Sizes run 1 to 5; anything outside takes the nearest end, so 9 reads entry 4 of the tables.
int sizeIndex(int sizeNo) { return std::clamp(sizeNo, 1, 5) - 1; }

// First digit of a status printed as "%.3d".
int statusDigit(int status)
{
    // The padding matters: 45 becomes 045 and gives 0, while 412 gives 4. A negative status starts
    // with its sign and gives -1.
    const QString s = Format("%.3d", {status});
    return s.isEmpty() || !s[0].isDigit() ? -1 : s[0].digitValue();
}

QString pad(const QString& s, int width) { return sjisPadRight(s, width); }

} // namespace

void SetBoardColors(TBoardColorScheme& scheme, int colorNo) { scheme = colorNo == 0 ? kDark : kLight; }

// Actions 1 to 3 give kinds 0 to 2, 5 and 6 give 3 and 4, and 8 to 11 give 1 to 4, so one kind can
// come from several actions. -1 means the action, 4 or 7 for example, selects no kind.
int ActionChartKind(int action)
{
    switch (action) {
    case 0:
        return 0;
    case 1:
    case 2:
    case 3:
        return action - 1;
    case 5:
    case 6:
        return action - 2;
    case 8:
    case 9:
    case 10:
    case 11:
        return action - 7;
    default:
        return -1;
    }
}

bool ActionOpensWindow(int action) { return action == 0 || (action >= 8 && action <= 11); }

int ChartKindOfCode(int c)
{
    switch (c) {
    case 1:
    case 8:
        return 1;
    case 2:
    case 9:
        return 2;
    case 3:
    case 10:
        return 3;
    case 4:
    case 11:
        return 4;
    default:
        return 0;
    }
}

// Any style other than 0 uses the bold columns. Size 3 in bold, for example, gives font 12, width
// 200 and height 231.
TCellMetrics BoardMetrics(int sizeNo, int style)
{
    static constexpr int font[5] = {10, 11, 12, 14, 16};
    static constexpr int wRegular[5] = {150, 176, 191, 216, 242};
    static constexpr int wBold[5] = {176, 200, 200, 225, 250};
    static constexpr int height[5] = {198, 213, 231, 265, 299};
    static constexpr int cwRegular[5] = {6, 7, 8, 9, 10};
    static constexpr int cwBold[5] = {7, 8, 8, 9, 10};
    static constexpr int mark[5] = {1, 3, 3, 2, 2};
    const int i = sizeIndex(sizeNo);
    const bool bold = style != 0;
    return TCellMetrics{font[i], bold ? wBold[i] : wRegular[i], height[i], bold ? cwBold[i] : cwRegular[i], mark[i]};
}

TCellMetrics Board225Metrics(int sizeNo, int style, bool small)
{
    static constexpr int font[5] = {10, 11, 12, 14, 16};
    static constexpr int wRegular[5] = {106, 125, 134, 153, 170};
    static constexpr int wBold[5] = {122, 140, 150, 168, 188};
    static constexpr int height[5] = {44, 46, 49, 56, 62};
    static constexpr int sFont[5] = {8, 9, 10, 11, 12};
    static constexpr int sRegular[5] = {78, 98, 106, 125, 134};
    static constexpr int sBold[5] = {96, 116, 122, 140, 150};
    static constexpr int sHeight[5] = {40, 42, 44, 46, 49};
    const int i = sizeIndex(sizeNo);
    const bool bold = style != 0;
    if (small)
        return TCellMetrics{sFont[i], bold ? sBold[i] : sRegular[i], sHeight[i], 0, 0};
    return TCellMetrics{font[i], bold ? wBold[i] : wRegular[i], height[i], 0, 0};
}

namespace {

// Neighbouring cells stand 2 apart across and rowGap apart down, with a margin of 4 at the left,
// top and right. With 3 columns of width 150 the cells start at 4, 156 and 308, and the panel is
// 450 + 6 + 6 = 462 wide.
TBoardLayout layout(const TCellMetrics& m, int cols, int count, int rowGap)
{
    cols = std::max(cols, 1);
    count = std::max(count, 0);
    // Rounds up, so 7 cells in 3 columns take (7 + 2) / 3 = 3 rows. cols is at least 1 by now,
    // which keeps the division valid.
    const int rows = (count + cols - 1) / cols;
    TBoardLayout l;
    l.PanelWidth = m.Width * cols + 2 * cols + 6;
    l.PanelHeight = m.Height * rows + rowGap * rows + 6;
    l.Cells.reserve(size_t(count));
    int r = 0;
    for (int i = 1; i <= count; ++i) {
        const int k = i % cols == 0 ? cols : i % cols;
        const int left = m.Width * (k - 1) + 2 * k + 2;
        const int top = m.Height * r + rowGap * r + 4;
        l.Cells.push_back(Rect(left, top, left + m.Width, top + m.Height));
        if (k == cols)
            ++r;
    }
    return l;
}

} // namespace

TBoardLayout LayoutBoard(const TCellMetrics& m, int cols, int count) { return layout(m, cols, count, 2); }

TBoardLayout Layout225(const TCellMetrics& m, int cols) { return layout(m, cols, 225, 8); }

// All four edges count as inside. 255 stands for no cell and lies above the 225 slots Layout225
// makes.
int BoardCellAt(const std::vector<TRect>& cells, int count, int x, int y)
{
    const int n = std::min<int>(count, int(cells.size()));
    for (int i = 0; i < n; ++i) {
        const TRect& r = cells[size_t(i)];
        if (r.Left <= x && x <= r.Right && r.Top <= y && y <= r.Bottom)
            return i + 1;
    }
    return 255;
}

QString SectionLabel(int market, int section, bool halfWidthOption)
{
    return halfWidthOption ? SectionName(market, section, QStringLiteral("ｵﾌﾟｼｮﾝ"))
                           : SectionName(market, section, QStringLiteral("オプション"), TSectionPlace::Board);
}

QString BoardTimeText(int32_t t)
{
    if (!HasValue(t) || t < 0)
        return QStringLiteral("--:--");
    return FormatInternalTime(t, false);
}

TBoardHeader BoardHeaderTexts(const TBoardRow& row)
{
    TBoardHeader h;
    QString head = u'(' + BoardTimeText(row.Time) + QStringLiteral(") [");
    const int market = row.ReplyMarket;
    // SecondTime carries the status here, cut to its low 16 bits. On Tokyo and Nagoya a first
    // digit of 4 or 5 replaces the market and section label with the halt or system-failure text.
    const int digit = statusDigit(int16_t(row.SecondTime));
    if ((market == TMarketDigit::Tokyo || market == TMarketDigit::Nagoya) && (digit == 4 || digit == 5)) {
        head += digit == 4 ? QStringLiteral("一時停止") : QStringLiteral("システム障害");
        h.Red = true;
        h.LabelStart = -1;
    } else {
        // Measured before the star is added, so the star counts as part of the label: with no time
        // the head is (--:--) [ and the label starts at 9.
        h.LabelStart = sjisLength(head);
        if (row.Bytes[1] == 1)
            head += u'*';
        head += MarketLabel(market) + SectionLabel(market, row.Kind);
    }
    head += u']';
    const QString beforeSession = head;
    const int effective = GetEffectiveMarket(row.CodeNo, row.Bytes[2], 0, row.MarketFlags);
    const int sk = GetSessionKind(row.CodeNo, effective);
    if (sk < 2 && (row.Bytes[2] & 1))
        head += QStringLiteral("[225]");
    else if (sk == 2 || sk == 7)
        head += QStringLiteral("日中");
    h.Text = pad(head, 27);
    h.CodeLine = pad(row.CodeText + u' ' + row.Name, 27);
    h.NoticeTitle = beforeSession + u' ' + h.CodeLine.trimmed();
    return h;
}

QString BoardPriceMark(const TBoardRow& row)
{
    const int market = row.ReplyMarket;
    const int digit = statusDigit(int16_t(row.SecondTime));
    const bool listed =
        market == TMarketDigit::Tokyo || market == TMarketDigit::Nagoya || market == TMarketDigit::Jasdaq;
    // The same digit reads differently by market: status 412 marks an index but leaves a Tokyo row
    // blank, since there digit 6 is needed for this mark.
    if ((market == TMarketDigit::Index && digit >= 3 && digit <= 6) || (listed && digit == 6))
        return QStringLiteral("Ｃ");
    if (listed && digit == 1)
        return QStringLiteral("ザ");
    return QStringLiteral("　");
}

QString BoardPriceText(const TBoardRow& row, int width)
{
    QString p = FormatScaledPrice(row.DecimalsHeld, row.DecimalsShown, row.Prices[3]);
    if (row.HighLowMark != 0)
        p = u'*' + p;
    return sjisPadLeft(p, width);
}

namespace {

// The change value with "+" from 1 on, formatted like the price.
QString changeValue(int64_t change, int held, int shown)
{
    QString c = FormatScaledPrice(held, shown, change);
    if (change >= 1)
        c = u'+' + c;
    return c;
}

int changeEntry(int64_t change) { return change > 0 ? 15 : change < 0 ? 16 : 1; }

} // namespace

TChangeText BoardChangeText(const TBoardRow& row)
{
    TChangeText t;
    if (!HasValue(row.Prices[3]) || !HasValue(row.PrevClose))
        return t;
    int64_t change = 0;
    double percent = 0;
    CalcChange(row.Prices[3], row.PrevClose, row.FirstReal, change, percent);
    QString s = sjisPadLeft(changeValue(change, row.DecimalsHeld, row.DecimalsShown), 10);
    // The number is padded to 10 of the 19 places, leaving 9 for the percentage. At 150 percent,
    // (+150.00%) would need 10, so one decimal is dropped and (+150.0%) fits.
    if (percent > 99)
        s += Format("(+%4.1f", {percent});
    else if (percent > 0)
        s += Format("(+%4.2f", {percent});
    else
        s += Format("(%4.2f", {percent});
    s += QStringLiteral("%)");
    t.Text = pad(s, 19);
    t.Entry = changeEntry(change);
    return t;
}

TChangeText Board225ChangeText(const TTickerRow& row)
{
    TChangeText t;
    if (!HasValue(row.Price) || !HasValue(row.BasePrice)) {
        t.Text = MakeSpaces(18);
        return t;
    }
    int64_t change = 0;
    double percent = 0;
    CalcChange(row.Price, row.BasePrice, row.SplitRatio, change, percent);
    QString s = Format("%9s", {changeValue(change, row.DecimalsHeld, row.DecimalsShown)});
    s += percent > 0 ? Format("(+%4.2f", {percent}) : Format("(%4.2f", {percent});
    s += QStringLiteral("%)");
    // Cut as well as padded, so the line stays 18 wide even when the percentage needs more than
    // its 9 places.
    t.Text = sjisCut(pad(s, 18), 18);
    t.Entry = changeEntry(change);
    return t;
}

QString Board225NameLine(const TTickerRow& row) { return pad(row.CodeText + u' ' + row.Name, 18); }

QString Board225PriceText(const TTickerRow& row)
{
    if (!HasValue(row.Price))
        return MakeSpaces(9);
    QString p = FormatScaledPrice(row.DecimalsHeld, row.DecimalsShown, row.Price);
    if (row.HighLowMark != 0)
        p = u'*' + p;
    return sjisPadLeft(p, 9);
}

// Kinds 3 to 6 are the best level, 7 to 10 the second, and so on up to 19 to 22 for the fifth.
// Kind 12 gives level 3 and part 12 - 11 = 1, so it reads rest[5]; kind 22 reads rest[15], the
// last element.
int32_t BookValue(const int32_t (&four)[4], const int32_t (&rest)[16], int kind)
{
    if (kind < 3 || kind > 22)
        return kEmptyField;
    const int level = (kind + 1) / 4;        // 1..5
    const int part = kind - (4 * level - 1); // 0 sell price, 1 sell qty, 2 buy price, 3 buy qty
    if (level == 1) {
        // The best level keeps sell price, sell quantity, buy price, buy quantity.
        static constexpr int idx[4] = {0, 1, 2, 3};
        return four[idx[part]];
    }
    return rest[(level - 2) * 4 + part];
}

TValueColor BoardValueColor(const TBoardRow& row, const TBoardPrev& prev, bool noFlash, int kind)
{
    TValueColor c;
    const bool canFlash = HasValue(prev.Time) && !noFlash;
    switch (kind) {
    case 1: {
        const int32_t p = row.Prices[3], q = prev.Prices[3];
        if (canFlash && p != q) {
            c.Font = 0;
            c.Brush = p > q ? 9 : 10;
        } else {
            c.Font = row.HighLowMark == 1 ? 12 : row.HighLowMark == 2 ? 13 : 11;
        }
        return c;
    }
    case 2:
        if (canFlash && row.Volume != prev.Volume) {
            c.Font = 0;
            c.Brush = 14;
        }
        return c;
    default:
        break;
    }
    if (kind < 3 || kind > 22) {
        c.Set = false;
        return c;
    }
    const bool changed = canFlash && BookValue(row.FourValues, row.QuoteValues, kind) !=
                                         BookValue(prev.FourValues, prev.QuoteValues, kind);
    // A change at the best level sets a brush; the deeper levels below change just their font
    // colour.
    if (kind <= 6) {
        const int side = kind <= 4 ? 17 : 18;
        if (changed) {
            c.Font = 0;
            c.Brush = side;
        } else {
            c.Font = side;
        }
        return c;
    }
    // From kind 7 on the four parts repeat with remainders 3, 0, 1, 2, so 3 and 0 are the sell
    // side: kind 8 uses 17, kind 9 uses 18.
    const int m = kind % 4;
    const int side = (m == 3 || m == 0) ? 17 : 18;
    c.Font = changed ? side : 1;
    return c;
}

// Follows kind 1 of BoardValueColor, but an earlier price, not an earlier time, decides whether a
// flash is possible.
TValueColor Board225PriceColor(const TTickerRow& row, const TTickerPrev& prev, bool noFlash)
{
    TValueColor c;
    if (HasValue(prev.Price) && !noFlash && row.Price != prev.Price) {
        c.Font = 0;
        c.Brush = row.Price > prev.Price ? 9 : 10;
    } else {
        c.Font = row.HighLowMark == 1 ? 12 : row.HighLowMark == 2 ? 13 : 11;
    }
    return c;
}

// A row without a price, or with an amount not above the base, is redrawn in full on each update.
// For a plain stock the base is 0, so the first positive amount ends that; other codes must pass
// SecondAmount.
bool BoardFullRedraw(const TBoardRow& row, const TBoardPrev& prev)
{
    const bool plainStock = IsStockCode(row.CodeText) && !IsDerivative(row.CodeNo, 0, 0, row.MarketFlags);
    const int32_t base = plainStock ? 0 : row.SecondAmount;
    return !HasValue(prev.Time) || prev.CodeNo != row.CodeNo || prev.ReplyMarket != row.ReplyMarket ||
           !HasValue(row.Prices[3]) || row.Amount <= base;
}

TAlarmOutcome EvaluateBoardAlarm(const TBoardRow& row, TBoardRowState& s, bool showNotices)
{
    TAlarmOutcome out;
    // The old state is saved before the reset, so an early return below leaves LimitAlarmState at
    // 0 with the previous side still in AlarmValues[0].
    s.AlarmValues[0] = s.LimitAlarmState;
    s.LimitAlarmState = 0;
    const int item = s.AlarmItem;
    if (item != 0 && item != 1 && item != 2)
        return out;
    // Limits are stored in whole yen (shares for volume); prices are held scaled.
    int64_t upper = s.Upper, lower = s.Lower;
    const bool scale = !IsRangeIndexCode(row.CodeNo, 0, row.MarketFlags) && item != 1;
    if (scale) {
        // With 2 decimals held a limit of 1500 becomes 150000, on the scale of the prices. Capping
        // the exponent at 9 keeps a 32-bit limit times the factor within int64_t.
        const int64_t f = int64_t(std::llround(std::pow(10.0, std::min<int>(row.DecimalsHeld, 9))));
        if (HasValue(s.Upper))
            upper *= f;
        if (HasValue(s.Lower))
            lower *= f;
    }
    int64_t value = 0;
    QString what;
    if (item == 0) {
        if (!HasValue(row.Prices[3]))
            return out;
        value = row.Prices[3];
        what = QStringLiteral("現在値が設定値[");
    } else if (item == 2) {
        if (!HasValue(row.Prices[3]) || !HasValue(row.PrevClose))
            return out;
        double percent = 0;
        // The change itself goes into value and is what the limits are held against; the
        // percentage is discarded.
        CalcChange(row.Prices[3], row.PrevClose, row.FirstReal, value, percent);
        what = QStringLiteral("前日比が設定値[");
    } else {
        if (row.Volume < 0)
            return out;
        value = row.Volume;
        what = QStringLiteral("出来高が設定値[");
    }
    // A notice appears once per side while its shown flag stays set, and the flag is set just when
    // a notice was made, so with showNotices off it stays pending. The sound is asked for again on
    // each evaluation that fires until the side's copy flag is set. The notice quotes the unscaled
    // limit.
    auto fire = [&](int side) {
        bool& shown = side == 1 ? s.UpperFiredToday : s.LowerFiredToday;
        const bool acknowledged = side == 1 ? s.UpperFiredCopy : s.LowerFiredCopy;
        if (!shown && showNotices) {
            const int32_t limit = side == 1 ? s.Upper : s.Lower;
            out.Notices.push_back(
                {side, what + QString::number(limit) +
                           (side == 1 ? QStringLiteral("]を上回りました") : QStringLiteral("]を下回りました"))});
            shown = true;
        }
        if (!acknowledged)
            out.SoundRequest = true;
        s.LimitAlarmState = side;
    };
    // Reaching a limit exactly is enough. Volume is tested against the upper limit alone. If both
    // sides fire, the later call leaves LimitAlarmState at 2.
    if (HasValue(s.Upper) && value >= upper)
        fire(1);
    if (item != 1 && HasValue(s.Lower) && value <= lower)
        fire(2);
    return out;
}

} // namespace qv
