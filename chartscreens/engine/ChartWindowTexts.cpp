/*
 * Builds the texts of a chart window from the engine's header, bars and indicator series: its
 * title, the reason shown without data, the trend tables and the quote panel. TrendHeaderCells
 * lays out the columns, and PriceTrendTexts or IndicatorTrendTexts returns one row in that same
 * column order, so a change to one needs the same change in the other. CursorBarLimit gives the
 * last bar number the cursor may ask for. The functions hold no state and read the engine afresh
 * on each call.
 */
#include "chartscreens/engine/ChartWindowTexts.h"

#include "chart/model/RirarDraw.h"
#include "chart/model/SeriesNames.h"
#include "chartscreens/engine/ChartTitle.h"
#include "chartscreens/engine/ValueGrid.h"
#include "core/vocabulary/ChartMode.h"
#include "core/vocabulary/MarketDigit.h"
#include "core/protocol/ChartReplyLayout.h"
#include "core/numbers/NumberText.h"
#include "core/vocabulary/ResultCode.h"
#include "core/codes/StockCodes.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Marks an empty value, in the integer fields and, converted to double, in the indicator series.
constexpr int32_t kNone = 2147483647;
const QString kDash4 = QStringLiteral("----");
// Ten characters wide like the formatted volumes, so a missing value keeps the column aligned.
const QString kDashVolume = QStringLiteral("      ----");
const QString kDashPanel = QStringLiteral(" ------");

int headerCode(const TRirarDraw& e) { return e.HeaderCodeNumber(); }
bool indexCode(const TRirarDraw& e) { return IsIndexCode(headerCode(e), 0, e.MarketFlags() == 1 ? 1 : 0); }
QString headerCodeText(const TRirarDraw& e)
{
    return fromSjisZ(reinterpret_cast<const char*>(e.HeadAt(ChartHeadAt::CodeText)), 4);
}

QString price(const TRirarDraw& e, int64_t v)
{
    if (v == kNone)
        return kDash4;
    return FormatScaledPrice(e.PriceDecimals(), e.DisplayDecimals(), v);
}
QString price10(const TRirarDraw& e, int64_t v) { return Format("%10s", {price(e, v)}); }

// 20240305 becomes 2024.03.05; zero, negative and empty dates give an empty text.
QString dateText(int32_t d)
{
    if (d <= 0 || d == kNone)
        return QString();
    return Format("%.4d.%.2d.%.2d", {d / 10000, d / 100 % 100, d % 100});
}

// Day-of-month and hh:mm of a minute bar's DDHHMM key.
QString minuteKeyText(int32_t key)
{
    // Padding to six digits restores the leading zero of the first nine days: 50930 becomes
    // 050930, day 5 at 09:30. The time then takes the last five characters, which PriceTrendTexts
    // relies on to split the text.
    const QString k = Format("%.6d", {key});
    return Format("%2d", {k.left(2).toInt()}) + QStringLiteral("日") + k.mid(2, 2) + QLatin1Char(':') + k.mid(4, 2);
}

// The day bars lie in two blocks of kDayBarHalf records, the second one used when prices are
// adjusted for rights. The number is clamped, so a caller gets a record even for a bar out of
// range and has to check the limit itself.
const TDayBar& dayRecord(const TRirarDraw& e, int n)
{
    const int block = e.RightsOffAdjusted() ? kDayBarHalf : 0;
    return e.DayBars()[block + std::clamp(n, 1, kDayBarHalf)];
}

QString seriesValue(const TRirarDraw& e, const TInfoSeries& s, double v)
{
    if (v == double(kNone))
        return QString();
    if (s.DecimalFlag) {
        double x = v;
        // Scaled values are held without their decimal point: 123456 with two price decimals
        // becomes 1234.56.
        if (s.PriceScaled)
            for (int k = 0; k < e.PriceDecimals(); ++k)
                x /= 10.0;
        // From ten million on, one decimal is dropped to stay within ten characters.
        return Format(x >= 10000000.0 ? "%10.1f" : "%10.2f", {x});
    }
    return Format("%10.0f", {v});
}

} // namespace

int WindowPeriodBars(int p)
{
    static const int bars[6] = {30, 60, 90, 150, 300, 500};
    // An unknown period counts as the longest one.
    return p >= 0 && p <= 5 ? bars[p] : 500;
}

int ChartWindowSessionKind(const TRirarDraw& e) { return e.CodeSessionKind(); }

TChartWindowTitle ChartWindowTitle(const TRirarDraw& e)
{
    const QString name = sjisPadRight(fromSjisZ(reinterpret_cast<const char*>(e.HeadAt(ChartHeadAt::Name)), 12), 12);
    QString t = Format("%.4s %s [", {PadZeroLeft(headerCodeText(e), 4), name});
    const bool lending = e.HeadByte(ChartHeadAt::LendingMark) == 1;
    if (lending)
        t += QLatin1Char('*');
    const int market = e.HeadByte(ChartHeadAt::MarketDigit);
    t += MarketLabel(market);
    TChartWindowTitle out;
    // The caption is taken here, before the section, session and bar kind are added, so each text
    // closes its own bracket.
    out.Caption = t + QLatin1Char(']');
    t += SectionName(market, e.SessionCode(), QStringLiteral("オプション"));
    t += QLatin1Char(']');
    const int s = ChartWindowSessionKind(e);
    if (s < 2 && (e.MarketByte() & 1))
        t += QStringLiteral("[225]");
    if (s == 2 || s == 7)
        t += QStringLiteral("日中");
    switch (ChartModeOf(e.ChartMode())) {
    case TChartMode::Tick:
        t += Format("%12s", {QStringLiteral("ティック")});
        break;
    case TChartMode::Minute:
        t += Format("%10s", {QStringLiteral("分足")});
        break;
    case TChartMode::Day:
        t += Format("%8s", {QStringLiteral("日足")});
        break;
    case TChartMode::Week:
        t += Format("%8s", {QStringLiteral("週足")});
        break;
    case TChartMode::Month:
        t += Format("%8s", {QStringLiteral("月足")});
        break;
    default:
        break;
    }
    out.Label = t;
    out.Lending = lending;
    return out;
}

// Session kinds 3, 7 and 8 are worded as market 0 whatever digit was asked for. The night wording
// is for tick requests with section 22 or 23 in kind 3, or section 23 in kind 8.
QString ChartWindowNoDataText(const QString& code4, int marketDigit, int s, TRecvMode mode, int sectionByte)
{
    const int m = (s == 3 || s == 7 || s == 8) ? 0 : marketDigit;
    const QString label = u'[' + MarketChoiceName(m) + QStringLiteral("] 指定");
    QString reason;
    switch (mode) {
    case TRecvMode::TradeTicks:
        reason = (s == 3 && (sectionByte == 22 || sectionByte == 23)) || (s == 8 && sectionByte == 23)
                     ? QStringLiteral("夜間のティックデータはありません　")
                     : QStringLiteral("ティックデータはありません　");
        break;
    case TRecvMode::MinuteBars:
        reason = QStringLiteral("分足データはありません　");
        break;
    case TRecvMode::DayBars:
        reason = QStringLiteral("日足データはありません　");
        break;
    case TRecvMode::WeekBars:
        reason = QStringLiteral("週足データはありません　");
        break;
    case TRecvMode::MonthBars:
        reason = QStringLiteral("月足データはありません　");
        break;
    default:
        reason = QStringLiteral("表示データはありません  ");
        break;
    }
    return PadZeroLeft(code4, 4) + label + QStringLiteral("  ") + reason;
}

// Tick replies are judged by their record count and ignore the result code, the other modes by the
// result code alone. A reply from another market than the one asked for also counts as no data,
// except when no market was specified or the session kind is 3, 7 or 8.
bool ChartWindowShowsNoData(TRecvMode mode, int result, int tickCount, int replyMarket, int marketDigit, int s)
{
    const bool tick = IsTickMode(mode);
    return (tick && tickCount < 1) || (!tick && result == TResultCode::NoData) ||
           (replyMarket != marketDigit && marketDigit != TMarketDigit::None && s != 3 && s != 7 && s != 8);
}

bool ChartWindowKeepsAutoUpdate(TRecvMode mode, int countA, int sectionByte)
{
    // Section 15 keeps updating in any mode and even without a count.
    return ((mode == TRecvMode::TradeTicks || mode == TRecvMode::MinuteBars) && countA > 0) || sectionByte == 15;
}

// Returns the heading cells from left to right, each starting where the one before ends. Colour -1
// stands for headings without a series colour.
std::vector<TTrendHeaderCell> TrendHeaderCells(const TRirarDraw& e, int t)
{
    static const char16_t* const tick[] = {u"時間",     u"現在値", u"出来高",   u"出来高累計",
                                           u"売り気配", u"数量",   u"買い気配", u"数量"};
    static const char16_t* const minute[] = {u"日付", u"時間", u"高 値", u"安 値", u"現在値", u"出来高", u"出来高累計"};
    static const char16_t* const day[] = {u"日付", u"始値", u"高 値", u"安 値", u"現在値", u"出来高", u"売買代金"};
    std::vector<TTrendHeaderCell> cells;
    const int mode = std::clamp(e.ChartMode(), 0, 4);
    int x = 0;
    const auto add = [&](int w, const QString& text, int colour) {
        cells.push_back({x, w, text, colour});
        x += w;
    };
    // On minute charts the price table gives the time a column of its own, so the date needs 34;
    // the indicator table puts both in one cell of 74.
    const int first = mode == TChartMode::Tick ? 66 : IsDailyType(mode) ? 82 : (t == tcPriceTrend ? 34 : 74);
    if (t == tcPriceTrend) {
        if (mode == TChartMode::Tick) {
            for (int i = 0; i < 8; ++i)
                add(i == 0 ? first : 80, QString::fromUtf16(tick[i]), -1);
        } else if (mode == TChartMode::Minute) {
            add(first, QStringLiteral("日付"), -1);
            add(44, QStringLiteral("時間"), -1);
            add(80, QStringLiteral("始値"), -1);
            // The date and time were added above with narrower widths, and the open has no entry
            // in the table, so the loop starts at the high.
            for (int i = 2; i < 7; ++i)
                add(80, QString::fromUtf16(minute[i]), -1);
        } else {
            for (int i = 0; i < 7; ++i)
                add(i == 0 ? first : 80, QString::fromUtf16(day[i]), -1);
        }
        return cells;
    }
    add(first, mode == TChartMode::Tick ? QStringLiteral("時間") : QStringLiteral("日付"), -1);
    const int n = std::clamp(e.InfoSeriesCount(), 0, kMaxInfoSeries);
    for (int i = 1; i <= n; ++i)
        add(80, e.InfoSeries()[size_t(i)].Name.trimmed(), e.InfoSeries()[size_t(i)].Color);
    return cells;
}

TLineHeaderTexts LineHeaderTexts(const TRirarDraw& e)
{
    TLineHeaderTexts t;
    const int32_t turnover = e.HeadI32(ChartHeadAt::LatestTurnover);
    t.Turnover = turnover == kNone ? QStringLiteral("    ----") : Format("%8d", {turnover});
    const double vwap = e.HeaderVwap();
    // Compared with a tiny bound instead of zero, so rounding residue also shows as dashes.
    t.Vwap = vwap <= 0.000000001 ? QStringLiteral("          ----") : Format("%14.4f", {vwap});
    const int code = headerCode(e);
    // Added in 64 bits, because each of the two counters can hold the large empty mark. Plain
    // stocks that are not derivatives use the first counter alone.
    int64_t v = int64_t(e.HeadI32(ChartHeadAt::ExecutionsB)) + e.HeadI32(ChartHeadAt::ExecutionsBAdded);
    if (IsStockCode(headerCodeText(e)) &&
        !IsDerivative(code, e.SessionCode(), uint8_t(e.HeadByte(ChartHeadAt::MarketDigit)),
                      e.MarketFlags() == 1 ? 1 : 0))
        v = e.HeadI32(ChartHeadAt::ExecutionsB);
    t.Count = v == 0 || indexCode(e) ? QStringLiteral("  ---") : Format("%5d", {v});
    return t;
}

// The price table of a tick or minute chart follows the received records, while the indicator
// table follows the drawn bars. Daily types use the day count for both.
int CursorBarLimit(const TRirarDraw& e, int t)
{
    switch (ChartModeOf(e.ChartMode())) {
    case TChartMode::Tick:
        return t == tcIndicatorTrend ? e.BarCount() : e.TickRecordCount();
    case TChartMode::Minute:
        return t == tcIndicatorTrend ? e.BarCount() : e.TickCount();
    default:
        return e.DayCount();
    }
}

// An empty list means there is no such bar. Otherwise there are eight texts for tick and minute
// charts and seven for daily types, matching the headings.
QStringList PriceTrendTexts(const TRirarDraw& e, int n)
{
    QStringList s;
    if (n < 1 || n > CursorBarLimit(e, tcPriceTrend))
        return s;
    const int step = e.HeaderVolumeStep();
    const int volExp = e.HeaderVolumeExponent();
    if (e.ChartMode() == TChartMode::Tick) {
        // The limit above comes from the record count, so the array bound needs its own check.
        if (n > kMaxTicks)
            return s;
        const TTickRecord& t = e.TickRecords()[n];
        s << FormatInternalTime(e.TickTime()[n], true);
        s << price10(e, t.Price);
        // The volume of a single tick is shown as missing whenever the cumulative volume is, since
        // it has no empty check of its own.
        s << (t.CumVolume == kNone ? kDashVolume : FormatFixed10(volExp, step, e.TickVolume()[n]));
        s << (t.CumVolume == kNone ? kDashVolume : FormatFixed10(volExp, step, t.CumVolume));
        s << price10(e, t.Quote1) << FormatFixed10(volExp, step, t.AskQty);
        s << price10(e, t.Quote2) << FormatFixed10(volExp, step, t.BidQty);
        return s;
    }
    if (e.ChartMode() == TChartMode::Minute) {
        if (n > std::min(e.BarCount(), kMaxChartBars))
            return s;
        const TChartBar& b = e.ChartBars()[n];
        int barInDay = 0, day = 1;
        // Bars are numbered from the newest, slots from the oldest: of 300 bars, n = 1 is slot 300
        // and n = 300 is slot 1. Just the day is used from the result, to find the record with
        // that day's volume decimals.
        e.SplitSlot(std::max(e.BarCount() - n + 1, 1), std::max(e.MinuteDayCount(), 1), barInDay, day,
                    e.IntervalKind());
        const TMinuteDay& md = e.MinuteDays()[std::clamp(day, 1, kMaxMinuteDays)];
        const QString key = minuteKeyText(b.Key);
        s << key.left(key.size() - 5) << key.right(5);
        const QString hhmm = key.right(5);
        const bool special = IsSpecialIndexCode(headerCode(e), e.MarketFlags() == 1 ? 1 : 0) || e.RangeIndexChart();
        // A bar without volume shows dashes instead of prices, except for the special indices and
        // at 11:00 and 15:00. A 15:00 bar with zero volume therefore prints its prices, while its
        // own volume is still dashed below.
        const bool noTrades =
            b.Volume == 0 && !special && hhmm != QLatin1String("11:00") && hhmm != QLatin1String("15:00");
        for (int32_t v : {b.Open, b.High, b.Low, b.Close})
            s << (noTrades ? Format("%10s", {kDash4}) : price10(e, v));
        // Read as a signed byte, so an exponent of 255 means -1.
        const int dec = int(int8_t(md.Byte28804));
        const bool noVolume = noTrades || special;
        s << (noVolume || b.Volume == kNone || b.Volume == 0 ? kDashVolume : FormatFixed10(dec, step, b.Volume));
        s << (noVolume || b.CumVolume == kNone ? kDashVolume : FormatFixed10(dec, step, b.CumVolume));
        return s;
    }
    const TDayBar& d = dayRecord(e, n);
    s << dateText(d.Date);
    // Index codes show their prices even without a volume.
    const bool shown = d.Volume > 0 || indexCode(e);
    for (int32_t v : {d.Open, d.High, d.Low, d.Close})
        s << (shown ? price10(e, v) : Format("%10s", {kDash4}));
    s << (d.Volume <= 0 ? kDashVolume : FormatFixed10(e.DayReplyBytes()[0], step, d.Volume));
    s << (d.Count == 0 ? kDashVolume : Format("%10d", {d.Count}));
    return s;
}

// Two kinds of names have a fixed shift of 26. The rest depend on the name and on the last shift
// found before it; a negative result means the series is not shifted.
int WindowSeriesShift(const QString& name, int previous)
{
    const TSeriesNameMarks& m = SeriesNameMarks();
    if (name.contains(m.ShinoharaMain) || name.contains(m.ShinoharaSub))
        return 26;
    return ForwardShiftOfSeries(name, previous);
}

// Row n is counted from the furthest shifted position, not from the newest bar, so the first rows
// can lie ahead of the last bar. The result holds the date or time first and then one text per
// series.
QStringList IndicatorTrendTexts(const TRirarDraw& e, int n)
{
    QStringList s;
    if (n < 1)
        return s;
    const int count = std::clamp(e.InfoSeriesCount(), 0, kMaxInfoSeries);
    int S = 1, previous = 0;
    std::vector<int> shifts(size_t(count) + 1, -1);
    for (int i = 1; i <= count; ++i) {
        shifts[size_t(i)] = WindowSeriesShift(e.InfoSeries()[size_t(i)].Name, previous);
        // An unshifted series in between leaves the remembered shift alone, so a later series
        // still sees the last real one.
        if (shifts[size_t(i)] >= 0)
            previous = shifts[size_t(i)];
        // The largest shift, at least 1, must be known before any row position can be worked out,
        // hence the separate first loop.
        S = std::max(S, shifts[size_t(i)]);
    }
    // With a largest shift of 26, row 26 is bar 1, the newest, and row 1 gives -24, which has no
    // bar and so no date.
    int eBar = n - S + 1;
    if (e.ChartMode() == TChartMode::Minute)
        eBar = std::min(eBar, e.TickCount());
    QString first = e.ChartMode() == TChartMode::Tick     ? QString(8, QLatin1Char(' '))
                    : e.ChartMode() == TChartMode::Minute ? QStringLiteral("  　     ")
                                                          : QString();
    if (eBar > 0 && eBar <= kMaxChartBars) {
        const int32_t key = e.ChartBars()[eBar].Key;
        if (e.ChartMode() == TChartMode::Tick)
            first = FormatInternalTime(key, true);
        else if (e.ChartMode() == TChartMode::Minute)
            first = minuteKeyText(key);
        else
            first = dateText(key);
    }
    s << first;
    const int length = std::clamp(e.BarCount(), 0, kMaxChartBars);
    for (int i = 1; i <= count; ++i) {
        const TInfoSeries& series = e.InfoSeries()[size_t(i)];
        const int shift = shifts[size_t(i)];
        QString text;
        if (shift >= 0) {
            int h = n;
            if (shift < S)
                h = n + shift - S + 1;
            // A shifted series runs beyond the bars by its shift, 326 values for 300 bars and a
            // shift of 26, but not past the array.
            const int len = std::min(length + shift, kMaxChartBars);
            if (h > 0 && h <= len) {
                const double v = series.Values[size_t(h)];
                // Zero counts as missing for shifted series, whereas the default branch for
                // unshifted ones prints it.
                if (v != 0 && v != double(kNone))
                    text = seriesValue(e, series, v);
            }
        } else if (eBar > 0 && eBar <= length) {
            const double v = series.Values[size_t(eBar)];
            switch (TrendSeriesKind(series.Name)) {
            case 1:
            case 2:
            case 3:
            case 20:
                text = TrendValueText(e, i, v);
                break;
            default:
                if (v != double(kNone))
                    text = seriesValue(e, series, v);
                break;
            }
        }
        // Ten blanks hold the place of a missing value, so later series stay under their headings.
        s << (text.isEmpty() ? QString(10, QLatin1Char(' ')) : text);
    }
    return s;
}

// Lists the panel's pieces in reading order: date or time, four labelled prices, then the volume.
// Labels carry the number 6 and values 2.
std::vector<TQuotePart> QuotePanelParts(const TRirarDraw& e, int quoteTime)
{
    std::vector<TQuotePart> parts;
    const bool daily = IsDailyType(e.ChartMode());
    const TDayBar& d = dayRecord(e, 1);
    if (daily)
        parts.push_back({dateText(d.Date) + QStringLiteral("   "), 2});
    else
        parts.push_back({e.HeadU16(ChartHeadAt::QuoteTime) == 65535 ? QStringLiteral("--:--")
                                                                    : FormatInternalTime(quoteTime, false),
                         2});
    bool closing = true;
    if (!daily) {
        // Padding to three digits makes the first character the hundreds digit: 120 gives 1 and 45
        // gives 0. A negative status starts with a sign, yields -1 and matches no closing state.
        const QString status = Format("%.3d", {e.HeadI16(ChartHeadAt::QuoteStatus)});
        const int digit = status.isEmpty() ? 0 : status[0].digitValue();
        const int market = e.HeadByte(ChartHeadAt::MarketDigit);
        // Decides between C. and P. for the last price. Indices count as closed for digits 3 to 6,
        // the three listed markets for 1 and 6, and other markets do not get C. here.
        closing = market == TMarketDigit::Index ? (digit >= 3 && digit <= 6)
                                                : ((market == TMarketDigit::Tokyo || market == TMarketDigit::Nagoya ||
                                                    market == TMarketDigit::Jasdaq) &&
                                                   (digit == 1 || digit == 6));
    }
    const char* labels[4] = {"O.", "H.", "L.", closing ? "C." : "P."};
    QStringList values;
    if (daily) {
        const bool shown = d.Volume > 0 || indexCode(e);
        for (int32_t v : {d.Open, d.High, d.Low, d.Close})
            values << (shown ? price(e, v) : kDashPanel);
    } else {
        int width = 0;
        for (int at : {ChartHeadAt::LatestOpen, ChartHeadAt::DayHigh, ChartHeadAt::DayLow, ChartHeadAt::LatestClose}) {
            const int32_t v = e.HeadI32(at);
            values << (v == kNone ? kDashPanel : price(e, v));
            // Dashes do not widen the column. The width is known after all four prices are
            // formatted, so the padding needs a second pass: 998 beside 1002 gets one blank in
            // front.
            if (v != kNone)
                width = std::max<int>(width, int(values.back().size()));
        }
        for (QString& v : values)
            if (v != kDashPanel)
                v = v.rightJustified(width, QLatin1Char(' '));
    }
    for (int i = 0; i < 4; ++i) {
        parts.push_back({QLatin1String(labels[i]), 6});
        parts.push_back({values[i].leftJustified(9, QLatin1Char(' ')), 2});
    }
    parts.push_back({QStringLiteral("V."), 6});
    if (daily) {
        parts.push_back(
            {d.Volume <= 0 ? kDashPanel : FormatFixed10(e.DayReplyBytes()[0], e.HeaderVolumeStep(), d.Volume).trimmed(),
             2});
    } else {
        const int32_t v = e.HeadI32(ChartHeadAt::LatestVolume);
        if (v == kNone) {
            parts.push_back({kDashPanel, 2});
        } else {
            const int exp = e.HeaderVolumeExponent();
            // The header volume is a whole number scaled by a power of ten: 12340 with exponent 1
            // shows as 1234.
            const double scaled = double(v) / std::pow(10.0, exp);
            parts.push_back({Format("%.0f", {scaled}), 2});
        }
    }
    return parts;
}

} // namespace qv
