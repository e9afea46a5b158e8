/*
 * Turns backtest results into what the views show: sign explanations, statistics, the trade
 * history, grid signs, titles, and the indicators, profit curve and marks of the chart. The
 * functions keep no state, so the order lies in what is passed on: TradeSummaryLines reads the
 * rows of ShowTradeHistory, MarkHeldPositionRows works on cells that already carry trade signs,
 * and SetupRuleChartIndicators looks up records in the form ReadIndicatorCatalogue delivers. Mode
 * 1 means sell first, which swaps the opening and closing sides. Bars are counted from 1, the
 * newest, and 2147483647 stands for "no value".
 */
#include "simulation/engine/RuleChartTexts.h"

#include <algorithm>
#include <cmath>

#include "chart/calc/IndicatorTable.h"
#include "core/vocabulary/MarketDigit.h"
#include "core/numbers/NumberText.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"
#include "simulation/engine/SimMath.h"

namespace qv::sim {

namespace {

// Indexed by technical - 1. The text of technical 8 is empty because it names the bar unit, so the
// callers build it. The texts of 7 and 14 fit the buy-first mode; both callers replace them when
// selling comes first.
const char16_t* kBuyTexts[16] = {u"株価が移動平均線をゴールデンクロス",
                                 u"ＲＳＩの数値３０％以下",
                                 u"株価が一目均衡基準線をゴールデンクロス",
                                 u"ＳＲＶ％Ｋの数値が２０％以下",
                                 u"ＳＲＶ％Ｄの数値が２０％以下",
                                 u"ＲＣＩの数値が－８０％以下",
                                 u"株価がボリンジャーバンドの＋２σを超える",
                                 u"",
                                 u"＋ＤＩが－ＤＩをゴールデンクロス",
                                 u"ボリュームレシオの数値が５０％以下",
                                 u"新値足が陽転",
                                 u"パラボリックが陽転",
                                 u"株価が指数平滑平均線(EMA)をゴールデンクロス",
                                 u"株価がHバンドを超える",
                                 u"％カギ足の陽転",
                                 u"サイコロの指数が２５％以下"};
const char16_t* kSellTexts[16] = {u"株価が平均線をデッドクロス",
                                  u"ＲＳＩの数値８０％以上",
                                  u"株価が一目均衡基準線をデッドクロス",
                                  u"ＳＲＶ％Ｋの数値が８０％以上",
                                  u"ＳＲＶ％Ｄの数値が８０％以上",
                                  u"ＲＣＩの数値が＋８０％以上",
                                  u"株価がボリンジャーバンドの中心線を割り込む",
                                  u"",
                                  u"＋ＤＩが－ＤＩをデッドクロス",
                                  u"ボリュームレシオの数値が２００％以上",
                                  u"新値足が陰転",
                                  u"パラボリックが陰転",
                                  u"株価が指数平滑平均線(EMA)をデッドクロス",
                                  u"株価が中間線を割り込む",
                                  u"％カギ足の陰転",
                                  u"サイコロの数値が７５％以上"};

QString s(const char16_t* t) { return QString::fromUtf16(t); }

// Takes an eight-digit key apart by position and drops the first two digits of the year.
QString ymd(int32_t key)
{
    const QString k = Format(u"%8d", {key});
    return k.mid(2, 2) + u'/' + k.mid(4, 2) + u'/' + k.mid(6, 2);
}

// Padding to six digits keeps the positions fixed for days below 10: 50930 becomes 050930 and
// reads " 5日09:30".
QString minuteText(int32_t key)
{
    const QString k = Format(u"%.6d", {key});
    return Format(u"%2d", {k.left(2).toInt()}) + QStringLiteral("日") + k.mid(2, 2) + u':' + k.mid(4, 2);
}

} // namespace

// Gives an empty text outside 1 to 16, and also for technical 8.
QString SignExplanationText(int t, bool buy)
{
    if (t < 1 || t > 16)
        return {};
    return s(buy ? kBuyTexts[t - 1] : kSellTexts[t - 1]);
}

// The first text of the pair belongs to the side that opens the trade, so sell-first returns the
// sell text first.
std::pair<QString, QString> BuildSignExplanation(int mode, int t, TBarKind kind, bool rankingDetail, int rankingSide)
{
    const QString unit = BarUnitWord(kind);
    QString buy = SignExplanationText(t, true), sell = SignExplanationText(t, false);
    // A ranking detail takes its side from the ranking, not from the trade mode.
    const bool sellFirst = (rankingDetail ? rankingSide : mode) == 1;
    if (t == 8) {
        buy = QStringLiteral("株価が５") + unit + QStringLiteral("移動平均線を割り込んだところ");
        // For technical 8 the buy and sell conditions are the same in both modes; just their order
        // in the pair changes.
        sell = QStringLiteral("株価が５") + unit + QStringLiteral("移動平均線からプラスカイリ");
    } else if (sellFirst && t == 7) {
        // When selling comes first the trade opens at the lower band and closes at the middle
        // line, the mirror image of the buy-first rule. Technical 14 is treated likewise.
        sell = QStringLiteral("株価がボリンジャーバンドの-２σを割り込む");
        buy = QStringLiteral("株価がボリンジャーバンドの中心線を超える");
    } else if (sellFirst && t == 14) {
        sell = QStringLiteral("株価がＬバンドを割り込む");
        buy = QStringLiteral("株価が中間線を超える");
    }
    buy = QStringLiteral("△買い：") + buy;
    sell = QStringLiteral("▽売り：") + sell;
    // The added note follows the execution rule of TRuleBacktest: the next open for daily and
    // longer bars and for detail runs, the signal bar's close for other intraday runs, which
    // therefore get no note.
    if (rankingDetail) {
        buy += QStringLiteral("（買いは翌日始値）");
        sell += QStringLiteral("（売りは翌日始値）");
    } else if (!IsIntraday(kind)) {
        buy += QStringLiteral("（買いは翌") + unit + QStringLiteral("始値）");
        sell += QStringLiteral("（売りは翌") + unit + QStringLiteral("始値）");
    }
    if (sellFirst)
        return {sell, buy};
    return {buy, sell};
}

TSignLists SignExplanationLists(int mode, TBarKind kind)
{
    TSignLists out;
    const QString unit = BarUnitWord(kind);
    if (IsIntraday(kind)) {
        out.BuyCaption = QStringLiteral("買いサイン");
        out.SellCaption = QStringLiteral("売りサイン");
    } else {
        out.BuyCaption = QStringLiteral("買いサイン（買いの実行は翌") + unit + QStringLiteral("始値）");
        out.SellCaption = QStringLiteral("売りサイン（売りの実行は翌") + unit + QStringLiteral("始値）");
    }
    const bool sellFirst = mode == 1;
    // After the swap BuyCaption holds the caption of the opening side, which in sell-first mode is
    // the sell caption. It thus matches list K, as SellCaption matches U.
    if (sellFirst)
        std::swap(out.BuyCaption, out.SellCaption);
    for (int t = 1; t <= 16; ++t) {
        // k is the opening condition and u the closing one, whatever the mode, so the flag is
        // passed inverted for k and plain for u.
        QString k = SignExplanationText(t, !sellFirst) + u'。', u = SignExplanationText(t, sellFirst) + u'。';
        const QString below = QStringLiteral("株価が５") + unit + QStringLiteral("移動平均線を割り込んだところ。");
        const QString above = QStringLiteral("株価が５") + unit + QStringLiteral("移動平均線からプラスカイリ。");
        if (t == 8) {
            // Here the two texts must change places with the mode, because k and u stand for
            // opening and closing and not for buying and selling.
            k = sellFirst ? above : below;
            u = sellFirst ? below : above;
        } else if (sellFirst && t == 7) {
            k = QStringLiteral("株価がボリンジャーバンドの-２σを割り込む。");
            u = QStringLiteral("株価がボリンジャーバンドの中心線を超える。");
        } else if (sellFirst && t == 14) {
            k = QStringLiteral("株価がＬバンドを割り込む。");
            u = QStringLiteral("株価が中間線を超える。");
        }
        out.K << k;
        out.U << u;
    }
    out.Side = sellFirst ? QStringLiteral("売り") : QStringLiteral("買い");
    return out;
}

// Copies the record's figures unchanged. The average investment and the profit rate are not among
// them; ResultStatisticsTexts takes those as arguments of its own.
void ExportShownResult(const TShownResult& sr, TSimulationResult& o)
{
    const RuleResult& v = sr.Values;
    o.Realised = v.RealisedProfit;
    o.Profit = v.GrossProfit;
    o.Loss = v.GrossLoss;
    o.Trades = v.TradeCount;
    o.Wins = v.WinCount;
    o.Losses = v.LossCount;
    o.WinRate = v.WinRate;
    o.LargestGain = v.LargestGain;
    o.LargestLoss = v.LargestLoss;
    o.AvgGain = v.AvgGain;
    o.AvgLoss = v.AvgLoss;
    o.Ratio = v.PayoffRatio;
    o.HoldWins = v.AvgHoldWins;
    o.HoldLosses = v.AvgHoldLosses;
}

QStringList ResultStatisticsLabels()
{
    // The order must stay that of ResultStatisticsTexts, which returns its 16 values in the same
    // sequence with nothing else to tie value and label together.
    static const char16_t* kLabels[16] = {u"[実現利益]",     u"[利益]",     u"[損益]",         u"[平均投資額]",
                                          u"[利益率]",       u"[売買回数]", u"[勝ち数]",       u"[敗け数]",
                                          u"[勝率]",         u"[最大利益]", u"[最大損失]",     u"[利益の平均値]",
                                          u"[損失の平均値]", u"[損益ﾚｼｵ]",  u"[利益平均日数]", u"[損失平均日数]"};
    QStringList out;
    for (const char16_t* l : kLabels)
        out << sjisPadRight(s(l), 14);
    return out;
}

QStringList ResultStatisticsTexts(const TSimulationResult& r, double avgInvestment, double profitRate, int held,
                                  int shown)
{
    const auto price = [&](double v) { return Format(u"%14s", {FormatScaledFloat(held, shown, v)}); };
    // The two averages are shown with two decimals whatever the shown price decimals are, since a
    // mean rarely falls on a whole price step.
    const auto price2 = [&](double v) { return Format(u"%14s", {FormatScaledFloat(held, 2, v)}); };
    QStringList out;
    out << price(r.Realised) << price(r.Profit) << price(r.Loss);
    // The average is rounded to a whole number first, through its text, and scaled afterwards.
    out << price(StrToIntZero(Format(u"%.0f", {avgInvestment})));
    out << Format(u"%14.2f", {profitRate});
    out << Format(u"%14d", {r.Trades}) << Format(u"%14d", {r.Wins}) << Format(u"%14d", {r.Losses});
    out << Format(u"%14.2f", {r.WinRate});
    out << price(r.LargestGain) << price(r.LargestLoss);
    out << price2(r.AvgGain) << price2(r.AvgLoss);
    // The test is >= because a float cannot hold 2147483647 exactly and rounds it up to
    // 2147483648; an equality test would let the huge number through to the grid.
    out << (r.Ratio >= 2147483647.0 ? Format(u"%14s", {QStringLiteral("----")}) : Format(u"%14.2f", {r.Ratio}));
    out << Format(u"%14.2f", {r.HoldWins}) << Format(u"%14.2f", {r.HoldLosses});
    return out;
}

TTradeHistory ShowTradeHistory(const THistoryInput& in)
{
    TTradeHistory h;
    const TradeList empty;
    const TradeList& tl = in.Trades ? *in.Trades : empty;
    const TShownBars noBars;
    const TShownBars& bars = in.Bars ? *in.Bars : noBars;
    const int n = tl.count();
    const bool minute = IsIntraday(in.Kind);
    // Row 0 stays empty, row 1 is the heading, and trade i takes rows 3i - 1 to 3i + 1: entry,
    // exit and difference. Two trades need 8 rows, the second one using 5 to 7.
    h.Rows.resize(static_cast<size_t>(3 * n + 2));
    h.Rows[1] = {QString(),
                 Format(u"%2s", {QStringLiteral("星")}),
                 Format(u"%4s", {QStringLiteral("回数")}),
                 Format(u"%4s", {QStringLiteral("売買")}),
                 Format(u"%10s", {QStringLiteral("売買執行日")}),
                 Format(u"%8s", {QStringLiteral("金額")})};
    const QString entrySide = in.Mode == 1 ? QStringLiteral("売り") : QStringLiteral("買い");
    const QString exitSide = in.Mode == 1 ? QStringLiteral("買い") : QStringLiteral("売り");
    const int nb = bars.count();
    const int32_t newestKey = nb >= 1 ? bars.Keys[1] : 0;
    // The execution date of a signal bar: the next newer bar's.
    const auto dateOf = [&](int32_t key) -> QString {
        if (minute)
            return minuteText(key);
        // A signal on bar 5 gets the date of bar 4. The newest bar has no follower and an unknown
        // key has no place, so both show their own date.
        int k = 1;
        while (k <= nb && bars.Keys[static_cast<size_t>(k)] != key)
            ++k;
        if (k <= nb && k > 1)
            return ymd(bars.Keys[static_cast<size_t>(k - 1)]);
        return ymd(k <= nb ? bars.Keys[static_cast<size_t>(k)] : key);
    };
    const auto amount = [&](int64_t v) { return Format(u"%8s", {FormatScaledPrice(in.Held, in.Shown, v)}); };
    for (int i = 1; i <= n; ++i) {
        const TradeEntry& t = tl.Trades[static_cast<size_t>(i - 1)];
        // Such an entry would be dealt on a bar that does not exist yet. Its three rows are cut
        // off again, which also keeps TradeSummaryLines from finding a held position.
        if (!minute && i == n && t.EntryKey == newestKey && nb >= 1) {
            h.Rows.resize(h.Rows.size() - 3); // a sign on the newest bar is not listed
            break;
        }
        auto& a = h.Rows[static_cast<size_t>(3 * i - 1)];
        auto& b = h.Rows[static_cast<size_t>(3 * i)];
        auto& c = h.Rows[static_cast<size_t>(3 * i + 1)];
        a[2] = Format(u"%4d", {i});
        a[3] = Format(u"%4s", {entrySide});
        a[4] = Format(u"%8s", {dateOf(t.EntryKey)});
        a[5] = amount(t.EntryAmount);
        // An end state of 0 is a position without an exit signal, 1 an exit signal on the newest
        // bar that is not yet dealt. Either way the last trade is shown at the current price.
        const bool open = i == n && in.EndState < 2;
        int64_t exitAmount = t.ExitAmount;
        if (open) {
            h.OpenLast = true;
            // The amount is worked out again from the newest shown close instead of taking the
            // stored exit amount; without bars it is 0.
            exitAmount = nb >= 1 ? int64_t{bars.Closes[1]} * in.Unit : 0;
            b[3] = Format(u"%4s", {QStringLiteral("現値")});
            b[4] = Format(u"%8s",
                          {minute ? minuteText(t.ExitKey) : (t.ExitKey != 0 ? dateOf(t.ExitKey) : ymd(newestKey))});
        } else {
            b[3] = Format(u"%4s", {exitSide});
            b[4] = Format(u"%8s", {dateOf(t.ExitKey)});
        }
        b[5] = amount(exitAmount);
        // The subtraction runs in 64 bits, so two amounts near the 32-bit limits cannot overflow.
        const int64_t g = in.Mode == 1 ? int64_t{t.EntryAmount} - exitAmount : exitAmount - t.EntryAmount;
        c[3] = Format(u"%4s", {QStringLiteral("差額")});
        // Percentage of the entry amount: bought for 500000 and sold for 520000 gives 20000 and
        // 4.00. A zero entry amount shows 0.00 instead of dividing.
        c[4] = Format(u"%8.2f%1s", {t.EntryAmount != 0 ? double(g) / t.EntryAmount * 100 : 0.0, QStringLiteral("%")});
        c[5] = amount(g);
        // An open trade gets a wide blank, since its result is not settled; × is a loss, ○ a gain
        // and － an even trade.
        a[1] = Format(u"%2s", {open    ? QStringLiteral("　")
                               : g < 0 ? QStringLiteral("×")
                               : g > 0 ? QStringLiteral("○")
                                       : QStringLiteral("－")});
        // The band number alternates 0, 1, 0 from trade to trade and is the same in all three
        // rows, so that a trade can be told from its neighbours as a block.
        const QString band = Format(u"%10d", {(i - 1) % 2});
        a[0] = b[0] = c[0] = band;
    }
    return h;
}

// Each line holds two groups of three cells: label, value and unit.
std::array<std::array<QString, 6>, 4> TradeSummaryLines(const TShownResult& sr, const TTradeHistory& history, int mode,
                                                        bool rankingDetail, int rankingSide, const TradeList* trades,
                                                        int held, int shown)
{
    std::array<std::array<QString, 6>, 4> l;
    const RuleResult& v = sr.Values;
    const double realised = v.RealisedProfit;
    const QString profit = realised == 0 || realised == 2147483647.0
                               ? Format(u"%12.0f", {realised})
                               : Format(u"%12s", {FormatScaledFloat(held, shown, realised)});
    l[0] = {QStringLiteral("実現利益"),
            profit,
            QStringLiteral("円"),
            QStringLiteral("利益率"),
            Format(u"%10.2f", {sr.ProfitRate}),
            QStringLiteral("％")};
    l[1] = {QStringLiteral("売買回数"), Format(u"%12d", {v.TradeCount}),        QStringLiteral("回"),
            QStringLiteral("勝率"),     Format(u"%10.2f", {double(v.WinRate)}), QStringLiteral("％")};
    bool current = false;
    // Whether a position is held is read from the history texts, so the history must come from the
    // same trades. The search runs from the end because just the last trade can carry the
    // current-price label; changing that label in ShowTradeHistory breaks this test.
    for (auto it = history.Rows.rbegin(); it != history.Rows.rend() && !current; ++it)
        current = (*it)[3].contains(QStringLiteral("現値"));
    QString position;
    if (!current) {
        position = Format(u"%9s", {QStringLiteral("なし")});
    } else if (rankingDetail) {
        // For a trade that is still open the backtest stores the newest bar's key as exit key, so
        // this is the date of the newest bar.
        const int32_t key = trades && trades->count() > 0 ? trades->Trades.back().ExitKey : 0;
        position = Format(u"%2s", {rankingSide == 1 ? QStringLiteral("売") : QStringLiteral("買")}) + u'(' + ymd(key) +
                   QStringLiteral("始値)");
    } else {
        position = Format(u"%9s", {mode == 1 ? QStringLiteral("売り") : QStringLiteral("買い")});
    }
    l[2] = {QStringLiteral("勝敗"),
            Format(u"%12s", {QString::number(v.WinCount) + QStringLiteral("勝") + QString::number(v.LossCount) +
                             QStringLiteral("敗")}),
            QString(),
            QStringLiteral("ﾎﾟｼﾞｼｮﾝ"),
            position,
            QString()};
    // Without an overall rank the fourth line stays six empty cells. A missing rank within the
    // technical empties its value alone; the labels and units remain.
    if (sr.Rank >= 1 && sr.RankCount >= 1) {
        const QString tech =
            sr.TechRank >= 1 && sr.TechRankCount >= 1
                ? Format(u"%10s", {QString::number(sr.TechRank) + u'/' + QString::number(sr.TechRankCount)})
                : QString();
        l[3] = {QStringLiteral("総合"),
                Format(u"%12s", {QString::number(sr.Rank) + u'/' + QString::number(sr.RankCount)}),
                QStringLiteral("位"),
                QStringLiteral("指標中"),
                tech,
                QStringLiteral("位")};
    }
    return l;
}

QString ValueGridDateText(bool minuteBars, int32_t key)
{
    // Zero, negative and "no value" keys give an empty cell instead of a garbled date.
    if (key == 2147483647 || key <= 0)
        return {};
    if (minuteBars)
        return minuteText(key);
    const QString k = Format(u"%8d", {key});
    return k.left(4) + u'.' + k.mid(4, 2) + u'.' + k.mid(6, 2);
}

bool TNewestMarkRule::allows(bool entry, int bar) const
{
    if (!Evening)
        return true;
    const uint8_t flag = entry ? EntryFlag : ExitFlag;
    // With Evening set, flag 1 moves the mark to bar 1 and forbids it on bar 2; any other flag
    // does the reverse. Bars from 3 on are not affected.
    return !((bar == 1 && flag != 1) || (bar == 2 && flag == 1));
}

TValueSigns TradeSignSuffixes(const TradeList& trades, const std::vector<int32_t>& keys, int mode,
                              const std::vector<bool>& hasValue, const TNewestMarkRule& newest)
{
    TValueSigns out;
    out.Close.resize(keys.size());
    const QString entry = mode == 1 ? QStringLiteral("▽") : QStringLiteral("△");
    const QString exit = mode == 1 ? QStringLiteral("△") : QStringLiteral("▽");
    const int rows = static_cast<int>(keys.size());
    const int last = trades.count() - 1;
    // The topmost rows that received an entry and an exit sign. An exit above the first entry, say
    // rows 4 and 9, means the position was opened before the grid begins; rows 0 to 3 then get the
    // entry sign with a ○ where they hold a value.
    int firstEntryRow = -1, firstExitRow = -1;
    for (int i = 0; i <= last; ++i) {
        const TradeEntry& t = trades.Trades[static_cast<size_t>(i)];
        bool entryUsed = false, exitUsed = false;
        for (int r = 0; r < rows; ++r) {
            // Rows run from old to new, bar numbers the other way: of 60 rows, row 0 is bar 60 and
            // row 59 is bar 1.
            const int bar = rows - r;
            // The entry is tested first, so where entry and exit share one key, as with an entry
            // on the newest bar, the row takes the entry sign and not both.
            if (!entryUsed && keys[static_cast<size_t>(r)] == t.EntryKey) {
                // Set before the rule is asked: a refused sign is used up and does not slip to a
                // later row with the same key.
                entryUsed = true;
                if (i == last && !newest.allows(true, bar))
                    continue;
                out.Close[static_cast<size_t>(r)] += u' ' + entry;
                if (firstEntryRow < 0 || r < firstEntryRow)
                    firstEntryRow = r;
            } else if (!exitUsed && keys[static_cast<size_t>(r)] == t.ExitKey) {
                exitUsed = true;
                if (i == last && !newest.allows(false, bar))
                    continue;
                out.Close[static_cast<size_t>(r)] += u' ' + exit;
                if (firstExitRow < 0 || r < firstExitRow)
                    firstExitRow = r;
            }
        }
    }
    // A held position entered before the first shown bar.
    if (firstExitRow >= 0 && (firstEntryRow < 0 || firstExitRow < firstEntryRow))
        for (int r = 0; r < firstExitRow; ++r)
            if (static_cast<size_t>(r) < hasValue.size() && hasValue[static_cast<size_t>(r)])
                out.Close[static_cast<size_t>(r)] += u' ' + entry + QStringLiteral("○");
    return out;
}

QString ValueCellSign(const QString& cell)
{
    // Searched from the end, because signs are appended: a cell with an exit followed by a new
    // entry counts as an entry.
    for (qsizetype i = cell.size() - 1; i >= 0; --i)
        if (cell[i] == u'△' || cell[i] == u'▽')
            return QString(cell[i]);
    return {};
}

// Expects rows from old to new whose close cells already carry the signs of TradeSignSuffixes. The
// two loops must keep their order: the first copies the trade signs to column6, the second fills
// the rows between entry and exit. Run the other way round, the filled signs would be copied as
// well.
void MarkHeldPositionRows(std::vector<QString>& close, std::vector<QString>& column6, int mode)
{
    const QString entry = mode == 1 ? QStringLiteral("▽") : QStringLiteral("△");
    const size_t rows = std::min(close.size(), column6.size());
    for (size_t r = 0; r < rows; ++r) {
        const QString sign = ValueCellSign(close[r]);
        // A ○ marks a position carried in from before the grid, not a trade on this row, so it is
        // not copied.
        if (!sign.isEmpty() && !close[r].contains(u'○')) {
            // The sign takes the place of two leading blanks, so the value keeps its width.
            QString& v = column6[r];
            v = sign + (v.startsWith(QStringLiteral("  ")) ? v.mid(2) : v);
        }
    }
    // Each row looks at the one above, which this loop may just have filled, so an entry sign runs
    // down until a row with a sign of its own. The signs with ○ are carried on in the same way.
    for (size_t r = 1; r < close.size(); ++r)
        if (ValueCellSign(close[r]).isEmpty() && ValueCellSign(close[r - 1]) == entry)
            close[r] += u' ' + entry;
}

QString SimChartTitleText(const QString& code, const QString& name, int mark, int market, int section)
{
    QString t = code + u' ' + name + QStringLiteral(" [");
    if (mark == 1)
        t += u'*';
    // The range test relies on the market digits from Index to Nagoya being consecutive; other
    // values show dashes.
    t += market >= TMarketDigit::Index && market <= TMarketDigit::Nagoya ? MarketName(market) : QStringLiteral("----");
    // Only section 16 names 大証's options here.
    t += market == TMarketDigit::Osaka ? (section == 16 ? QStringLiteral("ｵﾌﾟｼｮﾝ") : QString())
                                       : SectionName(market, section, QString());
    return t + u']';
}

bool ReadIndicatorCatalogue(const QString& folder, bool minuteMode, std::vector<TCatalogueRecord>& out)
{
    // Read into a local list first, so a failed read leaves the caller's catalogue as it was.
    QStringList lines;
    if (!readSjisLines(folder + QStringLiteral("/QVTECH.DAT"), lines))
        return false;
    out.clear();
    const auto number = [](const QString& field) -> int32_t {
        const QString t = field.trimmed();
        // A dash is an unused field and must stay distinct from a real 0.
        return t == u"-" ? 2147483647 : StrToIntZero(t);
    };
    int code = 0;
    for (const QString& line : lines) {
        // A record's code is its position among the kept lines, so each line skipped here lowers
        // the codes of those after it by one.
        if (minuteMode && line.contains(QStringLiteral("信  用  残")))
            continue;
        TCatalogueRecord r;
        r.Code = ++code;
        const QString rest = sjisMid(line, 10, 1000);         // the name's 10 bytes dropped
        r.Pane = StrToIntZero(sjisMid(rest, 0, 4).trimmed()); // the default pane: 1 upper, 2 lower
        const int32_t scale = StrToIntZero(sjisMid(rest, 4, 4).trimmed());
        r.Params.fill(2147483647);
        // 25 fields of four bytes from byte 8 on: five parameters for each of five chart modes, in
        // the layout SetupRuleChartIndicators reads. The five one-byte colours start at byte 109.
        for (int k = 0; k < 25; ++k)
            r.Params[static_cast<size_t>(k)] = number(sjisMid(rest, 8 + 4 * k, 4));
        for (int k = 0; k < 5; ++k)
            r.Colors[static_cast<size_t>(k)] = number(sjisMid(rest, 109 + k, 1));
        // The scale field: 0 and 2 draw the pane's own scale.
        r.Scale = scale == 0 || scale == 2 ? 0 : 1;
        out.push_back(r);
    }
    return true;
}

int RuleChartIndicatorCode(int t)
{
    // Indexed by technical - 1. Technicals 1 and 8 share code 3; a technical outside 1 to 16 gives
    // 0.
    static constexpr int kCodes[16] = {3, 14, 10, 6, 7, 5, 9, 3, 11, 13, 21, 17, 44, 46, 18, 19};
    return t >= 1 && t <= 16 ? kCodes[t - 1] : 0;
}

// Builds the list in fixed places that later steps rely on: 0 the price, 1 the profit curve, 2 the
// indicator. With addAverage the average takes place 2 and the indicator moves to 3. With p = 0
// the list ends after the profit curve.
std::vector<TTechEntry> SetupRuleChartIndicators(int t, int p, bool addAverage, int chartMode, bool rankingDetail,
                                                 const std::vector<TCatalogueRecord>& catalogue)
{
    std::vector<TTechEntry> list;
    const auto find = [&](int id) -> const TCatalogueRecord* {
        for (const TCatalogueRecord& r : catalogue)
            if (r.Code == id)
                return &r;
        return nullptr;
    };
    const int mode = std::clamp(chartMode, 0, 4);
    const auto defaults = [&](const TCatalogueRecord* r, TTechEntry& e) {
        for (int k = 1; k <= 5; ++k) {
            // The mode picks a block of five: mode 2 reads fields 10 to 14 into parameters 1 to 5.
            // A missing record or an unused field gives 0.
            const int32_t v = r ? r->Params[static_cast<size_t>(mode * 5 + k - 1)] : 2147483647;
            e.Params[static_cast<size_t>(k)] = v == 2147483647 ? 0 : v;
        }
    };
    TTechEntry price;
    price.TechCode = 1;
    price.Pane = 1;
    defaults(find(1), price);
    price.Colors = {0, 5, 2, 1, 6, 4};
    list.push_back(price);
    TTechEntry profit;
    profit.TechCode = kProfitCurveCode;
    profit.Pane = 2;
    profit.Colors = {0, 1, 0, 0, 0, 0};
    list.push_back(profit);
    if (p != 0) {
        const int code = RuleChartIndicatorCode(t);
        const TCatalogueRecord* r = find(code);
        TTechEntry e;
        // Minute charts store an indicator by its place in their own, shorter catalogue.
        e.TechCode = code;
        // If no stored number maps to the code, the entry keeps the plain code. Ranking details
        // keep it in any case.
        if (IntradayChartMode(chartMode) && !rankingDetail)
            for (int stored = 1; stored <= TechCodeCount; ++stored)
                if (IndicatorId(stored, chartMode) == code) {
                    e.TechCode = stored;
                    break;
                }
        e.Pane = r && r->Pane == 2 ? 2 : 1;
        e.ScaleFlag = r ? r->Scale : 0;
        defaults(r, e);
        // The tested parameter replaces the catalogue's first default, so the chart shows the line
        // that was backtested. The switch below settles the codes that need more than that.
        e.Params[1] = p;
        for (int k = 1; k <= 5; ++k) {
            const int32_t c = r ? r->Colors[static_cast<size_t>(k - 1)] : 2147483647;
            e.Colors[static_cast<size_t>(k)] = c == 2147483647 ? 0 : c;
        }
        switch (code) {
        case 9:
            e.Params[2] = p, e.Params[3] = 2, e.Params[4] = 2;
            break;
        case 10:
            for (int k = 2; k <= 5; ++k)
                e.Colors[static_cast<size_t>(k)] = 0;
            break;
        case 17:
            e.Params[1] = 20;
            // The same step as in RuleChartTitle, in thousandths: p = 12 gives 0.2 and is stored
            // as 200. Rounding guards against a product that lands just below the whole number and
            // would lose one when cut off.
            e.Params[2] = static_cast<int32_t>(std::nearbyint((p - 2) * 0.02 * 1000));
            break;
        case 18:
            e.Params[2] = 1, e.Params[3] = 1;
            break;
        case 11:
            e.Params[2] = p, e.Params[3] = 1, e.Params[4] = 0;
            break;
        default:
            break;
        }
        list.push_back(e);
        if (addAverage) {
            // The indicator is appended a second time and the first copy is then turned into the
            // average. The reference is taken after the append, since growing the vector could
            // leave an earlier one dangling.
            list.push_back(e);
            TTechEntry& third = list[2];
            third.TechCode = 4;
            third.Pane = 2;
            third.ScaleFlag = 0;
            third.Params[1] = 5;
        }
    }
    // Runs last, when the panes of all entries are settled. An added average always triggers it,
    // as it lies in pane 2.
    for (size_t k = 2; k < list.size(); ++k)
        if (list[k].Pane == 2)
            list[1].ScaleFlag = 1; // the profit curve shares the pane without its own scale
    return list;
}

int MinuteChartDays(TBarKind kind, int index)
{
    // One row per minute kind in the enum's order, one column per choice: Min5 with index 3 gives
    // 16. An index outside 0 to 4 takes the nearest column, while a daily or longer kind gives 0.
    static constexpr int kDays[6][5] = {{3, 4, 5, 7, 9},    {2, 4, 7, 12, 20},  {3, 5, 11, 16, 20},
                                        {5, 8, 12, 15, 20}, {4, 6, 11, 14, 20}, {4, 6, 11, 15, 20}};
    const int k = static_cast<int>(kind);
    if (k < 0 || k > 5)
        return 0;
    return kDays[k][std::clamp(index, 0, 4)];
}

// Shows the parameter in the unit the rule works with: p = 12 reads 0.200 for technical 12 and
// 2.40 percent for technical 8, there with a minus when buying first and a plus when selling
// first.
QString RuleChartTitle(int t, int p, int mode, TBarKind kind)
{
    QString title = sjisPadRight(TechnicalName(t), 14) + QStringLiteral("／");
    switch (t) {
    case 12:
        return title + QStringLiteral("加算値 ") + Format(u"%5.3f", {(p - 2) * 0.02});
    case 8:
        return title + u' ' + (mode == 1 ? u'+' : u'-') + Format(u"%4.2f", {p / 5.0}) + QStringLiteral("％");
    case 15:
        return title + u' ' + Format(u"%4d", {p}) + QStringLiteral("％");
    default:
        return title + u' ' + Format(u"%4d", {p}) + BarUnitWord(kind);
    }
}

std::vector<double> ProfitCurve(const TradeList& trades, const std::vector<int32_t>& keys, int count, int mode,
                                bool minuteBars)
{
    // Slot b belongs to bar b and slot 0 is unused. Bars before the first exit in view keep "no
    // value", and so does the whole curve when keys has fewer than count + 1 slots.
    std::vector<double> v(static_cast<size_t>(std::max(count, 0) + 1), 2147483647.0);
    if (count < 1 || keys.size() < static_cast<size_t>(count + 1))
        return v;
    const int32_t oldest = keys[static_cast<size_t>(count)];
    size_t t = 0;
    const auto inView = [&](const TradeEntry& e) {
        // Daily keys grow with time, so comparing with the oldest bar is enough. Minute keys hold
        // just day, hour and minute and start again with each month, so there the exit bar itself
        // has to be found.
        if (!minuteBars)
            return e.ExitKey >= oldest;
        for (int b = 1; b <= count; ++b)
            if (keys[static_cast<size_t>(b)] == e.ExitKey)
                return true;
        return false;
    };
    // Trades closed before the view are passed over and their profit is not carried in: the curve
    // starts with the first exit shown.
    while (t < trades.Trades.size() && !inView(trades.Trades[t]))
        ++t;
    bool started = false;
    for (int b = count; b >= 1; --b) {
        const int32_t key = keys[static_cast<size_t>(b)];
        // The trade at t waits until its exit bar comes up, so the list must run from old to new
        // with one exit per bar, as the backtest books it.
        if (t < trades.Trades.size() && trades.Trades[t].ExitKey == key) {
            const TradeEntry& e = trades.Trades[t];
            const double profit =
                mode == 1 ? double(e.EntryAmount) - e.ExitAmount : double(e.ExitAmount) - e.EntryAmount;
            // Bar b + 1 is the older neighbour and holds the running total: profits of 300 and
            // -100 give 300, then 200. The first exit must not add it, since that slot still holds
            // "no value".
            v[static_cast<size_t>(b)] = started ? profit + v[static_cast<size_t>(b + 1)] : profit;
            started = true;
            ++t;
        } else if (started) {
            v[static_cast<size_t>(b)] = v[static_cast<size_t>(b + 1)];
        }
    }
    return v;
}

// Walks from the oldest bar to the newest and sets at most one entry and one exit mark per bar.
// The second member of a mark is true for a buy, so sell-first gives false at the entry and true
// at the exit. Keys must reach up to slot count; this is not checked here.
std::vector<TTradeMark> TradeMarks(const TradeList& trades, const std::vector<int32_t>& keys, int count, int mode,
                                   int endState, const TNewestMarkRule& newest)
{
    std::vector<TTradeMark> marks;
    const int n = trades.count();
    std::vector<bool> entryMarked(static_cast<size_t>(n), false), exitMarked(static_cast<size_t>(n), false);
    for (int b = count; b >= 1; --b) {
        const int32_t key = keys[static_cast<size_t>(b)];
        for (int i = 0; i < n; ++i) {
            const TradeEntry& e = trades.Trades[static_cast<size_t>(i)];
            if (!entryMarked[static_cast<size_t>(i)] && e.EntryKey == key) {
                // Flagged even when the rule then refuses the mark, so that a further bar with the
                // same key does not get it instead.
                entryMarked[static_cast<size_t>(i)] = true;
                if (i == n - 1 && !newest.allows(true, b))
                    break;
                marks.push_back({b, mode != 1});
                break;
            }
        }
        for (int i = 0; i < n; ++i) {
            const TradeEntry& e = trades.Trades[static_cast<size_t>(i)];
            if (!exitMarked[static_cast<size_t>(i)] && e.ExitKey == key) {
                exitMarked[static_cast<size_t>(i)] = true;
                // An open trade carries the newest bar's key as its exit key, so without the end
                // state test the chart would show an exit that has not taken place.
                if (i == n - 1 && (endState == 0 || !newest.allows(false, b)))
                    break; // the last trade is still open, or its exit is not marked there
                marks.push_back({b, mode == 1});
                break;
            }
        }
    }
    return marks;
}

} // namespace qv::sim
