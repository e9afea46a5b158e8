/*
 * Covers the chart screen's smaller tools: the measuring span and its lines, the detail panel's
 * items, file names and CSV rows, and the indicator lists with their catalogue file. The cases
 * work on plain values, such as bars built by Bars, a board row with a 500-byte chart record, or
 * indicator entries, and compare finished texts with their padding, since the widths are part of
 * what is drawn. Several tests change one object step by step, so a later expectation rests on the
 * edits before it. Files go to a temporary folder.
 */
#include "chartscreens/engine/ChartCsv.h"
#include "chartscreens/engine/ChartTools.h"
#include "chartscreens/engine/DetailItems.h"
#include "chartscreens/engine/TechCatalogText.h"
#include "chartscreens/engine/TechSetEditRows.h"
#include "chartscreens/engine/ValueGrid.h"
#include "core/protocol/QVSockTables.h"
#include "chart/model/EngineState.h"

#include "ChartRulesFixture.h"
#include "chart/calc/IndicatorTable.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qv {
namespace {

// Bars [1..n] (element 0 unused): open 100 + i, high 110 + i, low 90 + i, close 105 + i, volume 1000 x i.
std::vector<TChartBar> Bars(int n)
{
    // One element more than bars, since MeasureSpan counts from 1. Volume grows with the index, so
    // a wrong end of a span shows in the sum.
    std::vector<TChartBar> b(size_t(n + 1));
    for (int i = 1; i <= n; ++i)
        b[size_t(i)] = TChartBar{20240100 + i, 100 + i, 110 + i, 90 + i, 105 + i, 1000 * i, 100000, kEmpty, kEmpty};
    return b;
}

TEST(ChartMeasure, SumsCountsAndRates)
{
    std::vector<TChartBar> b = Bars(20);
    // From bar 10 to bar 3: 8 bars, 8 volumes.
    TMeasureSums m = MeasureSpan(b.data(), 20, 10, 3, 4);
    // Both ends belong to the span: 10 - 3 + 1 = 8 bars, with volumes from 3000 to 10000 that make
    // 52000. The close goes from 115 to 108, which is -6.09 percent.
    EXPECT_EQ(m.BarCount, 8);
    EXPECT_EQ(m.Volume, 1000LL * (3 + 4 + 5 + 6 + 7 + 8 + 9 + 10));
    // Pair 4: close of the start bar to close of the end bar.
    EXPECT_NEAR(m.Rate, (108.0 - 115.0) / 115.0 * 100.0, 1e-9);
    // Pair 1: close to open; 16: low to close.
    EXPECT_NEAR(MeasureSpan(b.data(), 20, 10, 3, 1).Rate, (103.0 - 115.0) / 115.0 * 100.0, 1e-9);
    EXPECT_NEAR(MeasureSpan(b.data(), 20, 10, 3, 16).Rate, (108.0 - 100.0) / 100.0 * 100.0, 1e-9);
    // Empty volumes are skipped; a bar index of 0 or less gives no rate.
    b[5].Volume = kEmpty;
    EXPECT_EQ(MeasureSpan(b.data(), 20, 5, 5, 4).Volume, 0);
    // Index 0 lies before the first bar. The rate has no start price and stays 0, yet bars 1 to 3
    // are still summed.
    EXPECT_EQ(MeasureSpan(b.data(), 20, 0, 3, 4).Rate, 0.0);
    EXPECT_EQ(MeasureSpan(b.data(), 20, 0, 3, 4).Volume, 1000 + 2000 + 3000);
    // A start price of 0 shows 0.00.
    b[7].Close = 0;
    // The rate divides by the start price, so a close of 0 needs an answer of its own.
    const TMeasureSums zero = MeasureSpan(b.data(), 20, 7, 2, 4);
    EXPECT_EQ(zero.Rate, 0.0);
    EXPECT_EQ(MeasureBoxTexts(zero).Rate, QStringLiteral("         0.00"));
    // Volumes beyond 32 bits add up in 64.
    std::vector<TChartBar> big = Bars(3);
    // 2000000000 still fits the 32-bit volume of one bar; the sum of three does not.
    for (int i = 1; i <= 3; ++i)
        big[size_t(i)].Volume = 2000000000;
    EXPECT_EQ(MeasureSpan(big.data(), 3, 1, 3, 4).Volume, 6000000000LL);

    const TMeasureBoxTexts t = MeasureBoxTexts(m);
    EXPECT_EQ(t.Volume, QStringLiteral("       52,000"));
    EXPECT_EQ(t.Bars, QStringLiteral("            8"));
    EXPECT_EQ(t.Rate, QStringLiteral("        -6.09"));
    // The sign of the rate picks the colour, and for a fall the second argument picks the scheme.
    // A rate of 0 passes the third argument through.
    EXPECT_EQ(MeasureRateColour(1, 0, 7), 0xFF00FF);
    EXPECT_EQ(MeasureRateColour(-1, 1, 7), 0x008000);
    EXPECT_EQ(MeasureRateColour(-1, 0, 7), 0xFFFF00);
    EXPECT_EQ(MeasureRateColour(0, 0, 7), 7);
}

TEST(ChartMeasure, LinesDropTheOldestAndLabel)
{
    TMeasureLines lines;
    int32_t count = 0;
    for (int i = 1; i <= 101; ++i) {
        const int k = lines.Open(count);
        TMeasureSums s;
        s.BarCount = i;
        lines.Set(k, i, i + 1, i, s);
    }
    EXPECT_EQ(count, 100);
    EXPECT_EQ(lines.Lines[1].StartBar, 2);
    EXPECT_EQ(lines.Lines[100].StartBar, 101);
    TMeasureLine l;
    l.Volume = 1234567;
    l.BarCount = 8;
    TMeasureSums s;
    s.Rate = -6.0869565;
    s.Volume = 1234567;
    s.BarCount = 8;
    // The rate is kept as a whole number of hundredths: -6.0869565 becomes -609, which the label
    // shows as -6.09%.
    lines.Set(1, 10, 3, 50, s);
    EXPECT_EQ(lines.Lines[1].Rate100, -609);
    EXPECT_EQ(MeasureLineUpperText(lines.Lines[1]), QStringLiteral("1,234,567"));
    EXPECT_EQ(MeasureLineLowerText(lines.Lines[1]), QStringLiteral("8(-6.09%)"));
    // Rate x 100 rounds half to even.
    s.Rate = 0.125;
    // 0.125 x 100 is exactly 12.5 and goes to the even 12. The -608.69565 above is no tie, so it
    // could not show which rule is used.
    lines.Set(2, 1, 2, 3, s);
    EXPECT_EQ(lines.Lines[2].Rate100, 12);
}

TEST(ChartMeasure, RateCaptionsAndParallelOffset)
{
    // The captions use the pair numbers of MeasureSpan, 1 from close to open and 16 from low to
    // close, so the two must change together.
    EXPECT_EQ(DailyRateCaption(1), QStringLiteral("始点：終値    終点：始値"));
    EXPECT_EQ(DailyRateCaption(2), QStringLiteral("         終値             高値"));
    EXPECT_EQ(DailyRateCaption(16), QStringLiteral("         安値             終値"));
    // Twenty steps of 1 lead from 5 to -15. At 100 and -100 a further step outward changes
    // nothing.
    int offset = 5;
    for (int i = 0; i < 20; ++i)
        offset = StepParallelOffset(offset, false);
    EXPECT_EQ(offset, -15);
    EXPECT_EQ(StepParallelOffset(100, true), 100);
    EXPECT_EQ(StepParallelOffset(-100, false), -100);
}

TEST(DetailItems, OrderSettingAndDrawOrder)
{
    const TDetailItemOrder def = DefaultDetailItemOrder();
    const QString text = FormatDetailItemOrder(def);
    // The 33 items take two characters each, starting with item 1, so item 1 is at position 2 and
    // item 2 at 4. Item 22 holds position 1 and is therefore drawn first.
    EXPECT_EQ(text.size(), 66);
    EXPECT_EQ(text.left(8), QStringLiteral(" 2 4 5 6"));
    EXPECT_EQ(ParseDetailItemOrder(text), def);
    // The default column: name, the four prices, the unit of shares.
    const std::vector<int> order = DetailDrawOrder(def);
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], 22);
    EXPECT_EQ(order[1], 1);
    EXPECT_EQ(order[2], 13);
    EXPECT_EQ(order.size(), 21u);
    // Two items on one position: the higher item number is drawn.
    TDetailItemOrder two = def;
    two[33] = 1;
    EXPECT_EQ(DetailDrawOrder(two)[0], 33);
    // Damaged text: positions outside 0-33 are hidden, a short text keeps the rest default.
    TDetailItemOrder bad = ParseDetailItemOrder(QStringLiteral("99xx 7"));
    // The text is read two characters at a time: 99 is out of range, xx is no number, and 7 is the
    // position of item 3. It ends there, so item 4 keeps its default.
    EXPECT_EQ(bad[1], 0);
    EXPECT_EQ(bad[2], 0);
    EXPECT_EQ(bad[3], 7);
    EXPECT_EQ(bad[4], def[4]);
}

TEST(DetailItems, ChooserMovesResetsAndSaves)
{
    // The 33 items split into 21 shown and 12 hidden names. The chooser's rows count from 0,
    // unlike the positions in the saved order.
    TDetailChooser c(DefaultDetailItemOrder());
    EXPECT_EQ(c.Shown.size(), 21);
    EXPECT_EQ(c.Shown[0], QStringLiteral("銘柄名"));
    EXPECT_EQ(c.Hidden.size(), 12);
    EXPECT_EQ(c.Hidden[0], QStringLiteral("買出来－売出来"));
    EXPECT_FALSE(c.Changed);
    // "→" of the last item keeps the selection on the new last item.
    EXPECT_EQ(c.MoveToHidden(20), 19);
    EXPECT_EQ(c.Hidden.last(), QStringLiteral("買い出来高"));
    EXPECT_TRUE(c.Changed);
    // "←" inserts before the selected shown item.
    c.MoveToShown(int(c.Hidden.indexOf(QStringLiteral("時価総額"))), 0);
    EXPECT_EQ(c.Shown[0], QStringLiteral("時価総額"));
    // "▼"/"▲": nothing at the ends.
    EXPECT_EQ(c.MoveShown(0, false), 0);
    EXPECT_EQ(c.MoveShown(0, true), 1);
    EXPECT_EQ(c.Shown[1], QStringLiteral("時価総額"));
    EXPECT_EQ(c.MoveShown(int(c.Shown.size()) - 1, true), int(c.Shown.size()) - 1);
    // Save turns the shown names back into positions from 1: item 22 is first again and item 33,
    // moved in and then down, is second. Item 20, hidden at the start, gets 0.
    const TDetailItemOrder saved = c.Save();
    EXPECT_FALSE(c.Changed);
    EXPECT_EQ(saved[22], 1);
    EXPECT_EQ(saved[33], 2);
    EXPECT_EQ(saved[20], 0);
    c.Reset();
    EXPECT_TRUE(c.Changed);
    EXPECT_EQ(c.Save(), DefaultDetailItemOrder());
}

TEST(DetailItems, ValueTexts)
{
    // The first argument is the item, which decides what 0 means: infinity for 9, no dividend for
    // 12, a plain 0.00 for 11. Other values are hundredths, 1234 being 12.34, and 2147483647 is
    // the empty marker.
    EXPECT_EQ(DetailRatioText(9, 0), QStringLiteral("         ∞"));
    EXPECT_EQ(DetailRatioText(12, 0), QStringLiteral("      無配 "));
    EXPECT_EQ(DetailRatioText(11, 0), QStringLiteral("       0.00"));
    EXPECT_EQ(DetailRatioText(10, 2147483647), QStringLiteral("      ---- "));
    EXPECT_EQ(DetailRatioText(9, 1234), QStringLiteral("      12.34"));
    // 100% drops its decimal and keeps the text as wide as 30 of 80, which is 37.5%. Zero trades
    // give dashes, not 0%.
    EXPECT_EQ(DetailTradeShareText(80, 80), QStringLiteral("    80(100%)"));
    EXPECT_EQ(DetailTradeShareText(30, 80), QStringLiteral("   30(37.5%)"));
    EXPECT_EQ(DetailTradeShareText(0, 80), QStringLiteral(" ----(--.--)"));
    // The second argument is the month: in March the range still reaches back into last year, in
    // April it is this year's.
    EXPECT_EQ(DetailYearLabel(true, 3), QStringLiteral("[昨年来高値]"));
    EXPECT_EQ(DetailYearLabel(true, 4), QStringLiteral("[年初来高値]"));
    EXPECT_EQ(DetailYearLabel(false, 1), QStringLiteral("[昨年来安値]"));
    EXPECT_EQ(DetailUnitText(100), QStringLiteral("        100"));
    EXPECT_EQ(DetailUnitText(65535), QStringLiteral("      ---- "));
    EXPECT_EQ(DetailPercentText(110, 100, false, false), QStringLiteral("      10.00"));
    EXPECT_EQ(DetailPercentText(110, 0, false, false), QStringLiteral("      -----"));

    struct Case {
        int64_t price;
        int held;
        int64_t shares;
        const char16_t* value;
        const char16_t* unit;
    };
    // The value is price x shares x 1000, as shares are in thousands: 5 x 2 x 1000 = 10000 yen is
    // 1.00 in units of ten thousand. Held decimals scale the price down, so 12345670 with one
    // gives the same as 1234567 with none. The last product, 8 x 10^21, does not fit an int64_t,
    // so it cannot be formed in one.
    const Case cases[] = {
        // 123,456,789,000 yen: 12 digits.
        {123456789, 0, 1, u"  1234.57", u"億円"},
        {1, 0, 1, u"     1000", u"円"},
        {5, 0, 2, u"     1.00", u"万円"},
        {1234567, 0, 10000, u" 123456.7", u"億円"},           // 14 digits
        {12345670, 1, 10000, u" 123456.7", u"億円"},          // held decimals
        {1234567, 0, 3000000, u" 37037010", u"億円"},         // 16 digits: leading 8
        {2000000000, 0, 4000000000LL, u"   800000", u"京円"}, // 22 digits: leading 6
    };
    for (const Case& c : cases) {
        const TCapitalText t = MarketCapitalText(c.price, c.held, c.shares);
        EXPECT_EQ(t.Value, QString::fromUtf16(c.value)) << c.price << " " << c.shares;
        EXPECT_EQ(t.Unit, QString::fromUtf16(c.unit)) << c.price << " " << c.shares;
    }
    EXPECT_EQ(MarketCapitalText(0, 0, 100).Value, QStringLiteral("       -- "));
    // A share count with all 32 bits set means no figure and shows dashes like a price of 0,
    // although it is an ordinary number in 64 bits.
    EXPECT_EQ(MarketCapitalText(100, 0, 4294967295LL).Value, QStringLiteral("       -- "));
}

// The detail panel's lines of an item as "text@colour" pieces joined by "+", lines by "|".
QString linesOf(int item, const TDetailSource& src)
{
    QStringList lines;
    for (const TDetailLine& line : DetailItemLines(item, src)) {
        QStringList pieces;
        for (const TDetailPiece& p : line)
            pieces << p.Text + u'@' + QString::number(p.Colour);
        lines << pieces.join(u'+');
    }
    return lines.join(u'|');
}

TEST(DetailItems, LinesFromTheQuoteRowAndTheChartRecord)
{
    std::array<uint8_t, 500> rec{};
    // Many fields lie at odd offsets, so the value is copied in and not stored through an int32_t
    // pointer.
    auto put = [&](int o, int32_t v) { std::memcpy(rec.data() + o, &v, 4); };
    TBoardRow row;
    row.Value89 = 1234;
    row.SecondReal = 123.4567;
    row.Amount = 500;
    row.Value125 = 100;
    row.Volume = 1000;
    row.PrevVolume = 800;
    row.Prices[0] = 100;
    row.Prices[3] = 110;
    row.Shares = 12345;
    put(403, 200);      // sell trades
    put(411, 500);      // buy trades
    put(407, 300);      // sell volume
    put(415, 500);      // buy volume
    put(195, 20240105); // margin date
    rec[199] = 1;       // lending
    put(200, 5000);
    put(204, 4900);
    put(208, 7000);
    put(212, int32_t(4294967295u));
    put(326, 20240110);
    put(330, 150);
    put(334, 20230301);
    put(338, 90);
    put(342, 20240109);
    // Seven figures from offset 346 serve items 23 to 29: 1234 for the first, and 1240 for the
    // last, which reads as hundredths, 12.40.
    for (int k = 0; k < 7; ++k)
        put(346 + 4 * k, 1234 + k);
    TDetailSource src;
    src.Row = &row;
    src.Record = rec.data();
    src.ServerDate = 20240110;
    // Figures from the row and the record are combined: 200 of 500 trades is 40.0%, and 300 of
    // 1000 in volume is 30.0%. Item 14 adds the change 5000 - 4900 = +100, item 16 is 7000 / 5000
    // = 1.40, and item 31 sets 1000 against 800, +25%. Colour 37 goes to labels and units, 38 to
    // plain values and 40 to the rises.
    const struct {
        int item;
        const char* lines;
    } cases[] = {
        {2, "[売買代金]@37|     1234@38+百万@37"},
        {3, "[VWAP]@37|     123.457@38"},
        {4, "[約定回数]@37|         500@38"},
        {5, "[売り約定回数]@37|  200(40.0%)@38"},
        {6, "[買い約定回数]@37|   500(100%)@38"},
        {13, "[単位株数]@37|        100@38+株@37"},
        {14, "[貸借売残 1/05]@37|        5000@38|        +100@40"},
        {15, "[貸借買残 1/05]@37|        7000@38|       ---- @38"},
        {16, "[取組比率]@37|        1.40@38"},
        {17, "[昨年来高値]@37|  2024.01.10@49|         150@49"},
        {18, "[昨年来安値]@37|  2023.03.01@38|          90@38"},
        {19, "[売り出来高]@37|         300@38|       30.0%@38"},
        {20, "[買い出来高]@37|         500@38|       50.0%@38"},
        {21, "[買出来－売出来]@37|         200@40"},
        {23, "[融資新規]@37|         ---@38"},
        {30, "[始値比率]@37|      10.00@40+%@38"},
        {31, "[出来高比率]@37|      25.00@40+%@38"},
        {32, "[発行株数]@37|    12345@38+千株@37"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linesOf(c.item, src), QString::fromUtf8(c.lines)) << c.item;
    // Securities-finance figures only for a reply of market 1 or 9 with the same byte 77.
    rec[5] = rec[77] = 1;
    EXPECT_EQ(linesOf(23, src), QStringLiteral("[融資新規]@37|        1234@38"));
    EXPECT_EQ(linesOf(29, src), QStringLiteral("[当日品貸料率]@37|       12.40@38"));
    EXPECT_EQ(DetailFinanceHeading(src), QStringLiteral("[日証金  1/09]"));
    // Dashes: no margin date, an empty balance with its date (nothing this pass), an index.
    put(200, int32_t(4294967295u));
    EXPECT_EQ(linesOf(14, src), QString());
    // The balance is still empty from the step above. Emptying the date as well turns no lines at
    // all into a label with dashes.
    put(195, 2147483647);
    EXPECT_EQ(linesOf(14, src), QStringLiteral("[----売残--/--]@37|       ---- @38|       ---- @38"));
    EXPECT_EQ(linesOf(16, src), QStringLiteral("[取組比率]@37|       ---- @38"));
    src.IndexCode = true;
    EXPECT_EQ(linesOf(4, src), QStringLiteral("[約定回数]@37|       ---- @38"));
    row.Value89 = 2147483647;
    row.SecondReal = 0;
    EXPECT_EQ(linesOf(2, src), QStringLiteral("[売買代金]@37|    ---- @38+百万@37"));
    EXPECT_EQ(linesOf(3, src), QStringLiteral("[VWAP]@37|       ---- @38"));
    // In April the year's high.
    src.ServerDate = 20240410;
    EXPECT_TRUE(linesOf(17, src).startsWith(QStringLiteral("[年初来高値]")));
}

TEST(ChartCsv, SuggestedNames)
{
    // The name is a letter for the market, none for 4, then the code and the chart kind: T, 7203
    // and 2.
    EXPECT_EQ(ChartCsvName(1, QStringLiteral("7203"), 7203, 2), QStringLiteral("T72032"));
    EXPECT_EQ(ChartCsvName(0, QStringLiteral("0010"), 10, 4), QStringLiteral("I00104"));
    EXPECT_EQ(ChartCsvName(4, QStringLiteral("7203"), 7203, 1), QStringLiteral("72031"));
    EXPECT_EQ(ChartCsvName(9, QStringLiteral("130A"), 1300, 3), QStringLiteral("J130A3"));
    // Reply bytes that could make a path give the code number.
    EXPECT_EQ(ChartCsvName(1, QStringLiteral("../x"), 7203, 2), QStringLiteral("T72032"));
    // The number is used without padding, so 42 and kind 2 give T422.
    EXPECT_EQ(ChartCsvName(1, QStringLiteral("a/b"), 42, 2), QStringLiteral("T422"));
    EXPECT_EQ(ChartPictureName(QStringLiteral("7203"), 7203, 3), QStringLiteral("QV7203Wek"));
    EXPECT_EQ(ChartPictureName(QStringLiteral("/etc"), 7203, 0), QStringLiteral("QV7203Tic"));
    EXPECT_EQ(TickHistoryCsvName(QStringLiteral("7203"), 7203), QStringLiteral("約定履歴7203_.csv"));
    EXPECT_EQ(TableCsvName(0), QStringLiteral("一覧表示"));
    EXPECT_EQ(TableCsvName(6), QStringLiteral("業種別指標一覧"));
    EXPECT_TRUE(TableCsvName(255).isEmpty());
}

// The last argument supplies the date of a minute price row, whose cell 0 has just the day of the
// month. Daily rows carry a full date and pass 0.
TEST(ChartCsv, LinesOfTheGrids)
{
    // Daily rows turn the date into yyyy/mm/dd; every cell trimmed.
    EXPECT_EQ(
        ChartCsvLine(2, false, {QStringLiteral("2006.11.01"), QStringLiteral("  1,000"), QStringLiteral(" 5 ")}, 0),
        QStringLiteral("2006/11/01,1,000,5"));
    // Minute price rows start with their own day's date.
    EXPECT_EQ(
        ChartCsvLine(1, false, {QStringLiteral(" 1日"), QStringLiteral("09:00"), QStringLiteral(" 100")}, 20240201),
        QStringLiteral("2024/02/01,09:00,100"));
    // Minute trend rows keep cell 0 as shown.
    EXPECT_EQ(ChartCsvLine(1, true, {QStringLiteral(" 1日"), QStringLiteral(" 09:00 "), QStringLiteral(" 1.5")}, 0),
              QStringLiteral(" 1日,09:00,1.5"));
    EXPECT_EQ(ChartCsvHeader(2, true, {QStringLiteral("MA5"), QStringLiteral("MA25")}).section(u',', 1),
              QStringLiteral("MA5,MA25"));
    EXPECT_EQ(ChartCsvHeader(2, false, {}).count(u','), ValueGridColumnCount(2) - 1);
}

TEST(ChartCsv, MinuteRowsTakeTheirDayAcrossMonths)
{
    // Twenty days spanning January and February: day-of-month digits repeat, the slot's own day
    // does not.
    auto e = test::StockEngine(1);
    EngineState(*e).MinuteDayCount() = 20;
    const int perDay = IntervalBarsPerDay(e->MarketKind(), 0);
    // MinuteDays runs newest first while slots run oldest first, so slot 0 belongs to day 20 and
    // slot perDay to day 19. Days 1 and 10 both get 20240220, so a lookup by day of month would be
    // ambiguous where the slot number is not.
    for (int d = 1; d <= 20; ++d)
        EngineState(*e).MinuteDays()[d].Date = d <= 10 ? 20240220 + (d - 1) % 9 : 20240115 + (d - 11);
    // Slot 1 lies in the oldest day (day 20); the last slot in day 1.
    EXPECT_EQ(MinuteRowDate(*e, 0), EngineState(*e).MinuteDays()[20].Date);
    EXPECT_EQ(MinuteRowDate(*e, 20 * perDay - 1), EngineState(*e).MinuteDays()[1].Date);
    EXPECT_EQ(MinuteRowDate(*e, perDay), e->MinuteDays()[19].Date);
}

TEST(ChartCsv, UnwritablePathWritesNothing)
{
    QTemporaryDir dir;
    const QString ok = dir.path() + QStringLiteral("/a.csv");
    ASSERT_TRUE(WriteCsvFile(ok, {QStringLiteral("日付,終値"), QStringLiteral("2006/11/01,100")}));
    QFile f(ok);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The text goes out as Shift-JIS, with CR LF after the last line as well.
    EXPECT_EQ(f.readAll(), toSjis(u"日付,終値") + "\r\n2006/11/01,100\r\n");
    QString why;
    // The missing folders are not created, so the write fails and leaves no file behind.
    const QString bad = dir.path() + QStringLiteral("/missing/folder/b.csv");
    EXPECT_FALSE(WriteCsvFile(bad, {QStringLiteral("x")}, &why));
    EXPECT_FALSE(QFile::exists(bad));
}

TEST(TechEditRows, RowTextsByIndicator)
{
    const QStringList names = [] {
        QStringList n;
        for (int id = 1; id <= 55; ++id)
            n << QString::fromUtf8(FindTechRow(id)->name);
        return n;
    }();
    // Element 0 of the parameters and colours is a filler; the real ones are 1 to 5, and E marks a
    // slot not in use.
    auto row = [&](int code, std::array<int32_t, 6> p, std::array<int32_t, 6> c, int mode = 2, int colorNo = 0) {
        TTechEntry e;
        e.TechCode = code;
        e.Pane = 2;
        e.ScaleFlag = 1;
        e.Params = p;
        e.Colors = c;
        return TechRowTexts(e, mode, colorNo, names);
    };
    constexpr int32_t E = 2147483647;
    TTechRowTexts t = row(3, {0, 25, 1, E, E, E}, {0, 5, E, E, E, E});
    EXPECT_EQ(t.Name, names[2]);
    EXPECT_EQ(t.Pane, QStringLiteral("下段"));
    EXPECT_EQ(t.Scale, QStringLiteral("不要"));
    EXPECT_EQ(t.Params, QStringLiteral("   25 始値"));
    EXPECT_EQ(t.Colours, QStringLiteral("赤色 "));
    // Stored numbers are whole and get their decimals from the indicator: 250 is 2.50 for 18, and
    // 20 is 0.020 for 17.
    EXPECT_EQ(row(18, {0, 250, 1, 1, E, E}, {0, 1, 2, E, E, E}).Params, QStringLiteral("   2.50 時系列"));
    EXPECT_EQ(row(17, {0, 20, 200, E, E, E}, {}).Params, QStringLiteral(" 0.020 0.200"));
    // For 37 the second parameter decides: automatic hides the stored 30, manual shows it.
    EXPECT_EQ(row(37, {0, 30, 1, E, E, E}, {}).Params, QStringLiteral(" 自動"));
    EXPECT_EQ(row(37, {0, 30, 2, E, E, E}, {}).Params, QStringLiteral(" 手動   30"));
    EXPECT_EQ(row(11, {0, 14, 14, 9, 0, 1}, {}).Params, QStringLiteral("   14   14    9 単純平均"));
    EXPECT_EQ(row(12, {0, 12, 26, 9, 3, 1}, {0, 1, 2, E, 4, 5}).Params,
              QStringLiteral("   12   26    9 MACDHis GDｸﾛｽ"));
    EXPECT_EQ(row(55, {0, 32, 12, 1, 5, 20}, {}).Params, QStringLiteral("基本1  Ex2 破線    5   20"));
    // Colours: 7-14 and above 26 read as 1; extended colours; the light scheme's black.
    EXPECT_EQ(row(5, {0, 9, E, E, E, E}, {0, 9, E, E, E, E}).Colours, QStringLiteral("緑色 "));
    EXPECT_EQ(row(5, {0, 9, E, E, E, E}, {0, 16, E, E, E, E}).Colours, QStringLiteral("Ex02 "));
    EXPECT_EQ(row(5, {0, 9, E, E, E, E}, {0, 4, E, E, E, E}, 2, 1).Colours, QStringLiteral("黒色 "));
    EXPECT_EQ(row(5, {0, 9, E, E, E, E}, {0, 0, E, E, E, E}).Colours, QStringLiteral("自動 "));
    // Id 12's cross colours only while its frames are on; id 16's likewise.
    EXPECT_EQ(row(12, {0, 12, 26, 9, 1, 0}, {0, 1, 2, 3, 4, 5}).Colours, QStringLiteral("緑色 水色 紫色 "));
    // Four colours are stored, but parameter 3 is 0, so two are listed. For 12 above, parameter 5
    // does the same and leaves three of five.
    EXPECT_EQ(row(16, {0, 9, 3, 0, E, E}, {0, 1, 2, 3, 4, E}).Colours, QStringLiteral("緑色 水色 "));
    // A stored code outside the catalogue shows no name.
    EXPECT_TRUE(row(80, {}, {}).Name.isEmpty());
    // Tick charts: stored code 20 is id 21.
    EXPECT_EQ(TechIdOfCode(20, 0), 21);
    // Tick charts leave out indicator 20, so a stored code depends on the chart kind; a daily
    // chart reads the same 20 as it stands.
    EXPECT_EQ(TechIdOfCode(20, 2), 20);
    EXPECT_EQ(TechIdOfCode(18, 1), 18);
    EXPECT_TRUE(HasBarCountEdit(21));
    EXPECT_FALSE(HasBarCountEdit(20));
    EXPECT_FALSE(HasBarCountEdit(TechCodeCount + 1));
}

TEST(TechEditRows, AddInsertOverwriteDeleteMove)
{
    TTechCatalogEntry cat;
    // The same defaults go into each chart kind's group, so the kind passed below makes no
    // difference. Catalogue arrays start at 0 and entry arrays at 1, so 25 ends up in Params[1].
    for (auto& g : cat.Params)
        g = {25, 4, 0, 0, 0};
    cat.Colors = {5, 0, 0, 0, 0};
    std::vector<TTechEntry> list;
    // ApplyTechEdit returns the row to select, counted from 1: asking for row 5 of an empty list
    // gives row 1.
    TTechEdit add;
    add.Code = 3;
    // Below the list: appended.
    EXPECT_EQ(ApplyTechEdit(list, 5, true, add, cat, 2), 1);
    add.Code = 5;
    // On a filled row: inserted before it.
    EXPECT_EQ(ApplyTechEdit(list, 1, true, add, cat, 2), 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].TechCode, 5);
    EXPECT_EQ(list[1].TechCode, 3);
    EXPECT_EQ(list[1].Params[1], 25);
    EXPECT_EQ(list[1].Colors[1], 5);
    // Overwrite keeping the row's parameters unless 0; the bar count box wins.
    list[1].Params = {0, 13, 2, 0, 0, 0};
    list[1].Colors = {0, 3, 0, 0, 0, 0};
    TTechEdit over;
    over.Code = 3;
    over.UseCatalogDefaults = false;
    over.BarCountEnabled = true;
    over.BarCountText = QStringLiteral("   75");
    // 13 gives way to the bar count box, 2 and colour 3 are kept, and the zeros take the
    // catalogue's values, which is 0 for parameter 3.
    EXPECT_EQ(ApplyTechEdit(list, 2, false, over, cat, 2), 2);
    EXPECT_EQ(list[1].Params[1], 75);
    EXPECT_EQ(list[1].Params[2], 2);
    EXPECT_EQ(list[1].Colors[1], 3);
    EXPECT_EQ(list[1].Params[3], 0); // 0 took the catalogue default
    // A full list: Add overwrites the selected row.
    std::vector<TTechEntry> full(99);
    EXPECT_EQ(ApplyTechEdit(full, 10, true, add, cat, 2), 10);
    EXPECT_EQ(full.size(), 99u);
    EXPECT_EQ(full[9].TechCode, 5);
    // Delete and move.
    EXPECT_FALSE(DeleteTechRow(list, 3));
    // Moves past either end return the row they were given. The last move swaps 5 and 3, which is
    // why deleting row 1 leaves 5.
    EXPECT_EQ(MoveTechRow(list, 2, true), 2);
    EXPECT_EQ(MoveTechRow(list, 1, false), 1);
    EXPECT_EQ(MoveTechRow(list, 2, false), 1);
    EXPECT_EQ(list[0].TechCode, 3);
    EXPECT_TRUE(DeleteTechRow(list, 1));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].TechCode, 5);
}

TEST(TechEditRows, DetailBoxesTextsAndValues)
{
    struct Case {
        int id;
        int row;
        const char* typed;
        int32_t stored;
        const char* shown;
        int32_t value;
    };
    // A box shows text while the entry keeps a whole number, and both must agree: 0.29 has to come
    // back as 29, although 0.29 x 100 in binary falls just short and would be cut to 28. The whole
    // part is held to 999 and the fraction kept, so 1234.5 becomes 999.50. Nothing typed brings
    // back the stored value.
    const Case cases[] = {
        {18, 1, "12.345", 0, "  12.34", 1234},  {18, 1, "1234.5", 0, " 999.50", 99950},
        {18, 1, "-1500", 0, "-999.00", -99900}, {18, 1, "0.29", 0, "   0.29", 29},
        {18, 1, "", 250, "   2.50", 250},       {54, 2, "", -1250, " -12.50", -1250},
        {17, 1, "0.02", 0, "  0.020", 20},      {17, 1, "", 200, "  0.200", 200},
        {5, 1, "25", 0, "     25", 25},         {5, 1, "", 9, "      9", 9},
    };
    for (const Case& c : cases) {
        const QString shown = ParamBoxEnter(c.id, c.row, QString::fromLatin1(c.typed), c.stored);
        EXPECT_EQ(shown, QString::fromLatin1(c.shown)) << c.id << " " << c.typed;
        EXPECT_EQ(ParamBoxValue(c.id, c.row, shown), c.value) << c.id << " " << c.typed;
    }
    EXPECT_EQ(ParamBoxValue(5, 1, QStringLiteral("abc")), 0);
    EXPECT_TRUE(ParamBoxAccepts(17, 1, u'.'));
    EXPECT_FALSE(ParamBoxAccepts(17, 1, u'-'));
    EXPECT_TRUE(ParamBoxAccepts(24, 2, u'-'));
    EXPECT_FALSE(ParamBoxAccepts(24, 1, u'-'));
    EXPECT_TRUE(ParamBoxAccepts(54, 2, u'.'));
    EXPECT_EQ(ParamBoxMaxLength(17, 1), 5);
    EXPECT_EQ(ParamBoxMaxLength(18, 1), 7);
    EXPECT_EQ(ParamBoxMaxLength(3, 1), 4);
    // Colour buttons: extended index as is, scheme offset off the first seven, untouched keeps.
    EXPECT_EQ(ColourOfButton(true, 16, 1, 0), 16);
    // Scheme 1 puts the first seven colours 7 pictures further on: picture 12 is colour 5, and
    // ImageIndexOfColour leads from 5 back to 12. An untouched button returns the stored colour,
    // be it 0 or the empty marker.
    EXPECT_EQ(ColourOfButton(true, 12, 1, 0), 5);
    EXPECT_EQ(ColourOfButton(false, 0, 1, 2147483647), 2147483647);
    EXPECT_EQ(ColourOfButton(false, 0, 1, 0), 0);
    EXPECT_EQ(ImageIndexOfColour(5, 1), 12);
    EXPECT_EQ(ImageIndexOfColour(20, 1), 20);
    EXPECT_EQ(TechModeName(1), QStringLiteral("分 足"));
    EXPECT_EQ(PeriodUnitText(3), QStringLiteral("週"));
    EXPECT_EQ(PeriodUnitText(0), QStringLiteral("本"));
}

TEST(TechCatalogFile, WrittenFromTheIndicatorTable)
{
    const QStringList lines = TechCatalogLines();
    ASSERT_EQ(lines.size(), TechCodeCount);
    // The width is fixed in Shift-JIS bytes, not characters, as kanji take two bytes each.
    for (const QString& l : lines)
        EXPECT_EQ(sjisLength(l), 124) << l.toStdString();
    // The loader reads back the table's names, panes and defaults; tick charts drop line 20.
    QTemporaryDir dir;
    ASSERT_TRUE(writeSjisLines(dir.path() + QStringLiteral("/QVTECH.DAT"), lines));
    std::vector<TTechCatalogEntry> daily, tick;
    ASSERT_TRUE(LoadTechCatalog(dir.path() + u'/', 2, daily));
    ASSERT_TRUE(LoadTechCatalog(dir.path() + u'/', 0, tick));
    ASSERT_EQ(daily.size(), size_t(TechCodeCount));
    ASSERT_EQ(tick.size(), size_t(TechCodeCount - 1));
    for (int id = 1; id <= TechCodeCount; ++id) {
        const TechRow& row = *FindTechRow(id);
        const TTechCatalogEntry& e = daily[size_t(id - 1)];
        EXPECT_EQ(e.Name.trimmed(), QString::fromUtf8(row.name).trimmed()) << id;
        EXPECT_EQ(e.Pane, int(row.pane)) << id;
        // The table counts parameters from 1 and the catalogue from 0. Group 2 holds the defaults
        // of the daily chart.
        for (int k = 1; k <= 5; ++k) {
            const int32_t want = row.param(k).used() ? row.param(k).def : TechParamEmpty;
            EXPECT_EQ(e.Params[2][size_t(k - 1)], want) << id << " " << k;
        }
        // With 20 missing, the indicators after it sit one place earlier, 21 at index 19. For 20
        // itself index 18 points at indicator 19, so the names are not compared.
        const TTechCatalogEntry& t = tick[size_t(id < 20 ? id - 1 : id - 2)];
        if (id != 20) {
            EXPECT_EQ(t.Name, e.Name) << id;
        }
        EXPECT_TRUE(row.intraday || id == 20) << id;
    }
    EXPECT_EQ(daily[19].Name, QStringLiteral("信  用  残"));
}

} // namespace
} // namespace qv
