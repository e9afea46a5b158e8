// The ranking and market-status rules: title and time texts, cell texts of records with missing
// values, and the records the list filters admit.
#include "quoteviews/engine/RankRules.h"

#include "platform/text/Real48.h"
#include "platform/text/Sjis.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Builds raw ranking records, turns them into cell texts through ReadRankRec, RankRowRecord and
// RankCellTexts, and also checks the title, time and record-selection functions. record() gives a
// record with its main fields filled, and a test overwrites single fields at their byte offsets
// before ReadRankRec decodes them. The same view number must go to all three steps, since it
// decides how a slot is shown. The selection test skips the raw form and fills a few decoded
// fields itself.
TRankRec record(uint16_t code, int32_t open, int32_t current, int32_t prevClose, double split = 1.0)
{
    TRankRec r;
    r.setI32(0, 20240110);
    r.b[5] = 1;
    r.setU16(6, code);
    // The code text takes the four bytes 9 to 12. A fifth digit would land on byte 13, which the
    // time written next overwrites.
    const QByteArray text = QByteArray::number(code).rightJustified(4, '0');
    std::copy(text.begin(), text.end(), r.b.begin() + 9);
    // Times count in seconds from 06:00: 16200 seconds are 4 h 30 min, which gives 10:30.
    r.setU16(13, 16200); // 10:30
    // The filler comes first because offset 17 is in the list too and must end up with the
    // caller's open.
    for (int o : {17, 21, 25, 33, 37, 41, 45, 49, 58, 89, 119})
        r.setI32(o, 100);
    r.setI32(17, open);
    r.setI32(29, current);
    r.setI32(54, prevClose);
    // The split is kept as a six-byte Real48 in bytes 78 to 83. The conversion result is
    // dereferenced directly, so split has to be a number that format can hold.
    const auto real = doubleToReal48(split);
    std::copy(real->begin(), real->end(), r.b.begin() + 78);
    r.b[76] = 11;
    r.setU16(125, 100);
    return r;
}

std::array<int, kFieldSlots> widths()
{
    std::array<int, kFieldSlots> w{};
    w.fill(8);
    return w;
}

TEST(RankTexts, TitleAndTime)
{
    EXPECT_EQ(RankTitle(4, 0, 30), u"東証(全)値上げ率上位30位"_qs);
    EXPECT_EQ(RankTitle(0, 4, 50), u"全市場出来高上位50位"_qs);
    EXPECT_EQ(RankRowsOf(2), 50);
    TRankRec first = record(1301, 100, 100, 100);
    EXPECT_EQ(RankTimeLabel(first, u"0905"_qs, u"x"_qs), u"09:05 現在"_qs);
    EXPECT_EQ(RankTimeLabel(first, u"  05"_qs, u"x"_qs), u"x"_qs) << "blank hour keeps the label";
    // A leading value of 0 or 65535 makes the label show dashes even though the time text 0905 is
    // usable.
    for (int32_t lead : {0, 65535}) {
        first.setI32(0, lead);
        EXPECT_EQ(RankTimeLabel(first, u"0905"_qs, u"x"_qs), u"--:-- 現在"_qs);
    }
}

TEST(RankTexts, CodeListTitlesOfTheTableViews)
{
    // The view 6 case passes market 3 and item 2, and neither shows in the expected title; view 0
    // gives an empty text.
    const struct {
        int view, market, item;
        const char16_t* title;
    } cases[] = {
        {1, 1, 0, u"東証(ﾌﾟﾗｲﾑ)[値上げ率]"},
        {2, 0, 0, u"全市場[特別気配]"},
        {3, 4, 0, u"東証(全)[新高安値]"},
        {4, 8, 0, u"日経２２５[ｽﾄｯﾌﾟ高安]"},
        {5, 0, 0, u"主要株価指数一覧"},
        {6, 3, 2, u"業績指標一覧"},
        {0, 0, 0, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TableCodeListTitle(c.view, c.market, c.item), QString::fromUtf16(c.title)) << c.view;
}

TEST(RankTexts, MissingValuesShowTheirDashes)
{
    // No current price, a split of 2: the quote ratios go against the halved previous close.
    TRankRec r = record(1301, 100, kEmptyField, 200, 2.0);
    // The split of 2 halves the previous close of 200 to 100, so a sell quote of 110 is +10.00 and
    // a buy quote of 90 is -10.00. Against the unadjusted 200 they would be -45.00 and -55.00.
    r.setI32(33, 110); // sell
    r.setI32(37, 90);  // buy
    r.setU16(13, 65535);
    for (int view : {1, 2}) {
        const TRankFields f = ReadRankRec(r, view);
        const TRankCells c = RankCellTexts(f, RankRowRecord(f, view, 1), view, widths(), 2);
        EXPECT_EQ(c.Text[0], u"--:--"_qs);
        EXPECT_EQ(c.Text[5].trimmed(), u"----"_qs);
        EXPECT_EQ(c.Text[6].trimmed(), u"----"_qs);
        // Slot 7 has a placeholder that depends on the view: whole-number dashes in view 1,
        // decimal dashes in view 2.
        EXPECT_EQ(c.Text[7].trimmed(), view == 1 ? u"----"_qs : u"-.--"_qs) << view;
        EXPECT_EQ(c.Text[4], PadText(8, u"----"_qs));
        if (view == 1) {
            EXPECT_EQ(c.Text[32].trimmed(), u"+10.00"_qs);
            EXPECT_EQ(c.Text[33].trimmed(), u"-10.00"_qs);
        }
    }
    // No change: "   0.00" without a sign; a base of 0 shows the ratios as missing.
    TRankRec flat = record(1301, 100, 100, 100);
    TRankFields f = ReadRankRec(flat, 1);
    TRankCells c = RankCellTexts(f, RankRowRecord(f, 1, 1), 1, widths(), 2);
    EXPECT_EQ(c.Text[6], u"    0.00"_qs);
    EXPECT_EQ(c.Text[5].trimmed(), u"0"_qs);
    // The base here is the current price: it is present but 0, while the previous close stays at
    // 100.
    TRankRec zero = record(1301, 100, 0, 100);
    f = ReadRankRec(zero, 1);
    c = RankCellTexts(f, RankRowRecord(f, 1, 1), 1, widths(), 2);
    EXPECT_EQ(c.Text[32].trimmed(), u"----"_qs);
    EXPECT_EQ(c.Text[33].trimmed(), u"----"_qs);
}

TEST(RankTexts, PreviousHighDates)
{
    TRankRec r = record(1301, 100, 100, 100);
    r.setI32(129, 20230105);
    r.setI32(137, kEmptyField);
    r.setI32(119, kEmptyField); // no share count
    const TRankFields f = ReadRankRec(r, 3);
    auto w = widths();
    // A date such as 2023.01.05 needs ten places, two more than widths() gives.
    w[10] = w[12] = 10;
    const TRankCells c = RankCellTexts(f, RankRowRecord(f, 3, 1), 3, w, 2);
    EXPECT_EQ(c.Text[10], u"2023.01.05"_qs);
    EXPECT_EQ(c.Text[12], u"----.--.--"_qs);
    EXPECT_EQ(c.Text[24], QString(8, u' ')) << "no share count: blanks in the high/low list";
}

// One selection case. The listed values are zero-based positions in recs, in the order expected,
// not stock codes.
struct TSelectCase {
    const char* name;
    int view, filter, now;
    std::vector<std::array<int, 5>> recs; // code, market, flag, current, high (low = 50)
    std::vector<int> listed;
};

TEST(ListFilters, AdmitEachRecordOnceInTheListingOrder)
{
    // In view 2 flag 3 is the sell side and 4 the buy side. In views 3 and 4 bit 1 marks a high
    // and bit 2 a low, so 3 is both. For view 3 without a filter, flags 2, 3, 1 give positions 1,
    // 2, 0: the highs in record order, then the remaining low.
    const std::vector<TSelectCase> cases = {
        {"special, all: sell side first", 2, 0, 0, {{1, 1, 4, 0, 0}, {2, 1, 3, 0, 0}, {3, 1, 4, 0, 0}}, {1, 0, 2}},
        {"special, sell side", 2, 1, 0, {{1, 1, 4, 0, 0}, {2, 1, 3, 0, 0}, {3, 1, 4, 0, 0}}, {1}},
        {"special, buy side", 2, 2, 0, {{1, 1, 4, 0, 0}, {2, 1, 3, 0, 0}, {3, 1, 4, 0, 0}}, {0, 2}},
        {"highs, all: both-flagged among the highs",
         3,
         0,
         0,
         {{1, 1, 2, 0, 0}, {2, 1, 3, 0, 0}, {3, 1, 1, 0, 0}},
         {1, 2, 0}},
        {"highs only", 3, 1, 0, {{1, 1, 2, 0, 0}, {2, 1, 3, 0, 0}, {3, 1, 1, 0, 0}}, {1, 2}},
        {"lows only", 3, 2, 0, {{1, 1, 2, 0, 0}, {2, 1, 3, 0, 0}, {3, 1, 1, 0, 0}}, {0, 1}},
        {"now: below the high is left out", 3, 1, 1, {{1, 1, 1, 90, 100}, {2, 1, 1, 100, 100}}, {1}},
        {"another now setting lists nothing", 4, 0, 2, {{1, 1, 1, 100, 100}}, {}},
        {"code above 9999 and market 0 flagged both: once", 4, 0, 0, {{12000, 0, 3, 0, 0}, {12000, 0, 3, 0, 0}}, {0}},
    };
    for (const TSelectCase& t : cases) {
        std::vector<TRankFields> recs;
        for (const auto& a : t.recs) {
            TRankFields f;
            f.CodeNo = uint16_t(a[0]);
            f.Market = uint8_t(a[1]);
            f.Side = a[2];
            // The flag goes into the fields of both high/low views and into Side, so one table of
            // cases serves views 2, 3 and 4.
            f.HighLow = f.StopFlags = uint8_t(a[2]);
            f.Current = a[3];
            f.High = a[4];
            f.Low = 50;
            recs.push_back(f);
        }
        EXPECT_EQ(SelectListRecords(recs, t.view, t.filter, t.now), t.listed) << t.name;
    }
    EXPECT_EQ(ListCountText(0), u"    0 銘柄"_qs);
    // A count of -1 means no count is known and shows dashes, unlike 0, which is a real result.
    EXPECT_EQ(ListCountText(-1), u" ---- 銘柄"_qs);
}

} // namespace
} // namespace qv
