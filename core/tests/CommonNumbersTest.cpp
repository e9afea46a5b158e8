// The named numbers shared by the programs: chart modes, view numbers, result codes, market
// digits. Each table holds a number once, in order, and the names read as the screens show them.
#include "core/vocabulary/ChartMode.h"
#include "core/vocabulary/MarketDigit.h"
#include "core/protocol/QVSockTrace.h"
#include "core/vocabulary/ResultCode.h"
#include "core/vocabulary/ViewNo.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Walks the shared lookup tables and compares each entry's address with what the matching Find
// function returns, so a number held twice or a lookup into another entry fails. Chart modes and
// views must be numbered from 0 without gaps, because their position is their number. Result codes
// and market digits need only rise strictly, which leaves room for gaps. The later tests check the
// names and classifications derived from these tables, including the fallbacks for numbers outside
// them.
TEST(CommonNumbers, TablesHoldEachNumberOnceInOrder)
{
    int i = 0;
    for (const TChartModeInfo& m : ChartModes()) {
        EXPECT_EQ(ChartModeNumber(m.Mode), i);
        EXPECT_EQ(FindChartMode(i), &m);
        ++i;
    }
    EXPECT_EQ(FindChartMode(-1), nullptr);
    EXPECT_EQ(FindChartMode(kChartModes), nullptr);
    i = 0;
    for (const TViewInfo& v : Views()) {
        EXPECT_EQ(ViewNumber(v.View), i);
        EXPECT_EQ(FindView(i), &v);
        ++i;
    }
    EXPECT_EQ(FindView(kViewCount), nullptr);
    int previous = -1;
    for (const TResultInfo& r : ResultTexts()) {
        EXPECT_GT(r.Code, previous);
        previous = r.Code;
        EXPECT_EQ(FindResultText(r.Code), &r);
    }
    previous = -1;
    for (const TMarketInfo& m : Markets()) {
        EXPECT_GT(MarketNumber(m.Digit), previous);
        previous = MarketNumber(m.Digit);
        EXPECT_EQ(FindMarket(previous), &m);
    }
}

TEST(CommonNumbers, ChartModesSplitIntoIntradayAndDailyType)
{
    // The box text differs from the name in mode 0 alone, and the intraday modes 0 and 1 have an
    // empty unit.
    struct Case {
        int mode;
        bool daily;
        const char* name;
        const char* box;
        const char* unit;
    };
    const Case cases[] = {
        {0, false, "ティック", "テｨｯク", ""}, {1, false, "分足", "分足", ""},  {2, true, "日足", "日足", "日"},
        {3, true, "週足", "週足", "週"},      {4, true, "月足", "月足", "月"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsDailyType(c.mode), c.daily) << c.mode;
        EXPECT_EQ(IsIntraday(c.mode), !c.daily) << c.mode;
        EXPECT_STREQ(FindChartMode(c.mode)->Name, c.name);
        EXPECT_STREQ(FindChartMode(c.mode)->BoxName, c.box);
        EXPECT_EQ(ChartModeUnit(c.mode), QString::fromUtf8(c.unit)) << c.mode;
    }
    // kChartModes is one past the last mode: the unit is empty there, while FindChartMode gives
    // null and must not be dereferenced.
    EXPECT_EQ(ChartModeUnit(kChartModes), QString());
    EXPECT_FALSE(IsChartModeNumber(-1));
    EXPECT_TRUE(IsChartModeNumber(0));
    EXPECT_TRUE(IsChartModeNumber(4));
    EXPECT_FALSE(IsChartModeNumber(kChartModes));
    // A plain int can stand on the left of a TChartMode in comparisons; Day is 2, so 3 differs
    // from it and 1 is below it.
    EXPECT_TRUE(0 == TChartMode::Tick);
    EXPECT_TRUE(3 != TChartMode::Day);
    EXPECT_TRUE(1 < TChartMode::Day);
}

TEST(CommonNumbers, ViewsAndResults)
{
    EXPECT_TRUE(IsBoardOrList(0));
    EXPECT_TRUE(IsBoardOrList(1));
    EXPECT_FALSE(IsBoardOrList(6));
    EXPECT_STREQ(FindView(7)->Name, "企業情報");
    EXPECT_STREQ(FindView(6)->ButtonName, "SBd225Button");

    struct Case {
        int code;
        bool counted;
        const char* text;
    };
    // A code without its own text falls back to "ClientSocketError [n]". Being counted as a
    // failure is a separate matter: 11001 has no text but counts, while 0, 107 and 108 do not.
    // Codes 103 and 109 show their text without the number.
    const Case cases[] = {
        {0, false, "ClientSocketError [0]"},
        {2, true, "ClientSocketError [2]"},
        {100, true, "サーバーとの接続に失敗しました. [100]"},
        {103, true, "多重ログイン、もしくは認証に失敗した為データの取得ができません."},
        {107, false, "ClientSocketError [107]"},
        {108, false, "ClientSocketError [108]"},
        {109, true, "ただいまメンテナンス中です.しばらくお待ちください."},
        {110, true, "受信バッファオーバーフロー [110]"},
        {255, true, "例外エラーが発生しました. [255]"},
        {10060, true, "接続が時間切れになりました [10060]"},
        {10065, true, "ホストへの到達経路が存在しません. [10065]"},
        {11001, true, "ClientSocketError [11001]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsCountedFailure(c.code), c.counted) << c.code;
        EXPECT_EQ(GetCommErrorText(c.code), QString::fromUtf8(c.text)) << c.code;
    }
}

TEST(CommonNumbers, MarketNamesLabelsAndChoices)
{
    struct Case {
        int digit;
        const char* name;
        const char* label;
        const char* choice;
        const char* screening;
    };
    // Each place has its own set of names and its own fallback: empty for name and screening,
    // "----" for the label, "優先" for the choice. Digit 5 shows all of them: "ＨＣ", "----", "優先",
    // "ＨＣ".
    const Case cases[] = {
        {0, "指数", "指数", "優先", ""},     {1, "東証", "東証", "東証", "東証"}, {2, "大証", "大証", "優先", "大証"},
        {3, "名証", "名証", "名証", "名証"}, {4, "", "----", "優先", ""},         {5, "ＨＣ", "----", "優先", "ＨＣ"},
        {6, "福証", "福証", "福証", ""},     {7, "", "----", "優先", ""},         {8, "札証", "札証", "札証", ""},
        {9, "ＪＱ", "----", "優先", "ＪＱ"}, {-1, "", "----", "優先", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MarketName(c.digit), QString::fromUtf8(c.name)) << c.digit;
        EXPECT_EQ(MarketLabel(c.digit), QString::fromUtf8(c.label)) << c.digit;
        EXPECT_EQ(MarketChoiceName(c.digit), QString::fromUtf8(c.choice)) << c.digit;
        EXPECT_EQ(ScreeningMarketName(c.digit), QString::fromUtf8(c.screening)) << c.digit;
        // Only digits with a screening name can be found again from the text; the added spaces
        // show that the lookup ignores them.
        if (*c.screening) {
            EXPECT_EQ(ScreeningMarketOf(u' ' + QString::fromUtf8(c.screening) + u' '), c.digit);
        }
    }
    // "福証" is a market name but not a screening name, so it gives 0. In the same way "大証" below is
    // no choice name, while "福証" is found inside its brackets.
    EXPECT_EQ(ScreeningMarketOf(QStringLiteral("福証")), 0);
    EXPECT_EQ(ChoiceMarketIn(QStringLiteral("[福証]")), 6);
    EXPECT_EQ(ChoiceMarketIn(QStringLiteral("[大証]")), 0);
    // A market box's items, "優先" first, and positions no box has.
    const int boxMarkets[] = {0, 1, 3, 6, 8};
    // An item is a position in the box, not a market digit: item 3 stands for market 6. Positions
    // outside the box give 0, the same as "優先".
    for (int item = 0; item < MarketBoxNames().size(); ++item) {
        EXPECT_EQ(MarketOfBoxItem(item), boxMarkets[item]) << item;
        EXPECT_EQ(MarketChoiceName(MarketOfBoxItem(item)), MarketBoxNames()[item]) << item;
    }
    EXPECT_EQ(MarketBoxNames().size(), std::ssize(boxMarkets));
    for (int item : {-1, 5, 9})
        EXPECT_EQ(MarketOfBoxItem(item), 0) << item;
}

TEST(CommonNumbers, SectionNamesInTitlesAndBoards)
{
    struct Case {
        int market, section;
        const char* title;
        const char* board;
    };
    // A section number means something only together with its market: 16 is the option text for
    // market 2 and empty for markets 1 and 3. Title and board differ in one row, market 3 section
    // 18, which is named on the board alone.
    const Case cases[] = {
        {1, 11, "ﾌﾟﾗｲﾑ", "ﾌﾟﾗｲﾑ"}, {1, 12, "ｽﾀﾝﾀﾞｰﾄﾞ", "ｽﾀﾝﾀﾞｰﾄﾞ"},
        {1, 17, "ｸﾞﾛｰｽ", "ｸﾞﾛｰｽ"}, {1, 18, "その他", "その他"},
        {1, 16, "", ""},           {2, 16, "opt", "opt"},
        {2, 23, "opt", "opt"},     {2, 11, "", ""},
        {3, 11, "ﾌﾟﾚﾐｱ", "ﾌﾟﾚﾐｱ"}, {3, 12, "ﾒｲﾝ", "ﾒｲﾝ"},
        {3, 17, "ﾈｸｽﾄ", "ﾈｸｽﾄ"},   {3, 18, "", "その他"},
        {3, 16, "", ""},           {6, 11, "", ""},
        {0, 18, "", ""},
    };
    // The caller supplies the option text, and it comes back unchanged for sections 16 and 23 of
    // market 2.
    const QString option = QStringLiteral("opt");
    for (const Case& c : cases) {
        EXPECT_EQ(SectionName(c.market, c.section, option), QString::fromUtf8(c.title)) << c.market << ' ' << c.section;
        EXPECT_EQ(SectionName(c.market, c.section, option, TSectionPlace::Board), QString::fromUtf8(c.board))
            << c.market << ' ' << c.section;
    }
}

} // namespace
} // namespace qv
