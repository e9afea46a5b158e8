// The list table's cell texts of one registered stock.
#include "quoteviews/engine/TableColumns.h"
#include "quoteviews/engine/TableRowsList.h"

#include "core/numbers/NumberText.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Turns one board row into list cell texts, a market capitalisation and cell tones, and compares
// them with expected values. SampleBoardRow gives a stock with nearly every value present, Input
// wraps it with the column widths, and ListCellTexts returns the texts indexed by column id. Tests
// change a few fields of a fresh sample and look at the cells that depend on them. Market
// capitalisation and tones take the board row directly, without the wrapper.
TBoardRow SampleBoardRow()
{
    TBoardRow b;
    // Here RawTime just has to differ from 0xFFFF, the value that blanks the time cell; the text
    // shown comes from Time.
    b.RawTime = 1;
    // Seconds count from 06:00, so 4 h 5 min is 10:05.
    b.Time = 4 * 3600 + 5 * 60; // 10:05
    b.SecondTime = 123;
    b.CodeNo = 7203;
    b.ReplyMarket = 1;
    b.Kind = 11;
    b.Name = u"トヨタ自動車"_qs;
    // The four prices are open, high, low and current, in that order.
    b.Prices[0] = 2450;
    b.Prices[1] = 2520;
    b.Prices[2] = 2440;
    b.Prices[3] = 2500;
    b.Volume = 1234500;
    b.PrevVolume = 1000000;
    b.Value125 = 100; // volume step: the trade unit
    b.Value89 = 3080;
    b.PrevClose = 2400;
    b.FirstReal = 1.0;
    b.SecondReal = 2488.1234;
    b.Amount = 4321;
    // The values come in pairs, a price and its size: the first pair fills columns 11 and 13, the
    // second 12 and 14.
    b.FourValues[0] = 2505;
    b.FourValues[1] = 1200;
    b.FourValues[2] = 2500;
    b.FourValues[3] = kEmptyValue;
    // The ratios are in hundredths: 1234 shows as 12.34 and 250 as 2.50. A PBR of 0 counts as
    // missing, just like the empty ROE, and shows -.--.
    b.PER = 1234;
    b.PBR = 0;
    b.ROE = kEmptyValue;
    b.DividendYield = 250;
    b.Shares = 16314987; // x 10^3
    b.VolumePower = 3;
    b.CodeText = u"7203"_qs;
    return b;
}

TListCellInput Input(const TBoardRow& b)
{
    TListCellInput in;
    // Keeps the row's address, not a copy, so the row passed in must outlive the returned input. A
    // temporary would leave it dangling.
    in.Board = &b;
    in.HasStock = true;
    in.UpperAlarm = 2600;
    for (int id = 0; id < 29; ++id)
        in.Chars[size_t(id)] = TableColumnChars(0, id);
    return in;
}

TEST(ListCellTexts, StockWithData)
{
    const TBoardRow b = SampleBoardRow();
    const TListCellTexts t = ListCellTexts(Input(b));
    EXPECT_FALSE(t.NoData);
    // Worked values: change 2500 - 2400 = 100, or 4.17 %; against the open, 2500 / 2450 gives
    // +2.04 %; volume change 234500 shares is 234.5 thousand. The market capitalisation is 2500 x
    // 16314987000 / 100000 = 407874675. Its text has 12 characters in a column of 10, so a text
    // that is too long is kept whole. Column 16 stays blank because no lower alarm is set.
    const std::pair<int, const char16_t*> cases[] = {
        {0, u"7203"},
        {1, u"トヨタ自動車"},
        {2, u"東Ｐ"},
        {3, u"10:05"},
        {4, u"    2450"},
        {7, u"    2500"},
        {8, u"    +100"},
        {18, u"  +4.17"},
        {9, u"  1234.5"},
        {10, u"   234.5"},
        {11, u"    2505"},
        {13, u"  1200"},
        {12, u"    2500"},
        {14, u"  ----"},
        {15, u"      2600"},
        {16, u"          "},
        {17, u"ザラ場引け成行気配売り特別気配"},
        {19, u"    3080"},
        {20, u" 4321"},
        {21, u" 2488.12"},
        {22, u"12.34"},
        {23, u"  -.--"},
        {24, u"  -.--"},
        {25, u" 2.50"},
        {26, u"  +2.04"},
        {27, u"2400"},
        {28, u"407874675.00"},
    };
    for (const auto& [id, text] : cases)
        EXPECT_EQ(t.Text[size_t(id)], QString::fromUtf16(text)) << id;

    // ItemMethod 1 shows the status as its digits instead of the decoded text; without a stock the
    // cell is empty in that mode.
    TListCellInput digits = Input(b);
    digits.ItemMethod = 1;
    EXPECT_EQ(ListCellTexts(digits).Text[17], u"123"_qs);
    digits.HasStock = false;
    EXPECT_EQ(ListCellTexts(digits).Text[17], QString());
}

// Volumes show in thousands of shares with the decimals of the stock's volume step.
TEST(ListCellTexts, VolumesFollowTheVolumeStep)
{
    // Step 1000 shows no decimals, 100 one, 10 two and 1 three. A step of 65535 shows one decimal
    // like 100, and a step of 0 shows 2000 shares as a plain 2.
    const struct {
        uint16_t Step;
        int64_t Volume;
        const char16_t* Text;
    } cases[] = {
        {1000, 1234000, u"    1234"}, {100, 1234500, u"  1234.5"},   {10, 1234560, u" 1234.56"},
        {1, 1234567, u"1234.567"},    {65535, 1234500, u"  1234.5"}, {0, 2000, u"       2"},
    };
    for (const auto& c : cases) {
        TBoardRow b = SampleBoardRow();
        b.Value125 = c.Step;
        b.Volume = c.Volume;
        // Without a previous volume the change equals the whole volume, and it carries no plus
        // sign.
        b.PrevVolume = 0;
        const TListCellTexts t = ListCellTexts(Input(b));
        EXPECT_EQ(t.Text[9], QString::fromUtf16(c.Text)) << c.Step;
        EXPECT_EQ(t.Text[10], QString::fromUtf16(c.Text)) << "the change against no volume yesterday " << c.Step;
    }
}

TEST(ListCellTexts, MissingValuesAndNoData)
{
    TBoardRow b = SampleBoardRow();
    // The current price alone is missing: the cells derived from it turn to dashes, but the market
    // capitalisation falls back to 2400 x 16314987000 / 100000 = 391559688.
    b.Prices[3] = kEmptyValue;
    b.SecondTime = 1000;
    TListCellTexts t = ListCellTexts(Input(b));
    EXPECT_EQ(t.Text[8], u"    ----"_qs);
    EXPECT_EQ(t.Text[18], u"   -.--"_qs);
    EXPECT_EQ(t.Text[26], u"   -.--"_qs);
    EXPECT_EQ(t.Text[17], QString()) << "four-digit status: empty cell";
    EXPECT_EQ(t.Text[28], u"391559688.00"_qs) << "the previous close stands in for the price";

    b = SampleBoardRow();
    // The name marks the row as without data, so the price and volume cells show dashes although
    // the fields still hold numbers.
    b.Name = u"該当無し"_qs;
    b.RawTime = 0xFFFF;
    t = ListCellTexts(Input(b));
    EXPECT_TRUE(t.NoData);
    EXPECT_EQ(t.Text[3], u"--:--"_qs);
    EXPECT_EQ(t.Text[7], u"    ----"_qs);
    EXPECT_EQ(t.Text[9], u"    ----"_qs);
    EXPECT_EQ(t.Text[22], u"  -.--"_qs) << "placeholders keep the full width";
    EXPECT_EQ(t.Text[27], u"    ----"_qs);

    b = SampleBoardRow();
    b.ReplyMarket = 0;
    EXPECT_EQ(ListCellTexts(Input(b)).Text[20], u"  ----"_qs.right(5)) << "no trade count for indices";
}

TEST(ListCellTexts, MarketCapIn64Bits)
{
    TBoardRow b = SampleBoardRow();
    // 2000000000 x 10^3 shares exceed 32 bits by far, and times the price of 1000000 the product
    // is 2 x 10^18, still within a signed 64-bit integer.
    b.Shares = 2000000000;
    b.VolumePower = 3;     // 2e12 shares
    b.Prices[3] = 1000000; // with 2 decimals: 10000.00
    b.DecimalsHeld = 2;
    double cap = 0;
    ASSERT_TRUE(ListMarketCap(b, cap));
    EXPECT_DOUBLE_EQ(cap, 1e6 * 2e12 / 100 / 100000);
    // The exponent is a signed value kept in an unsigned byte: -2 is stored as 254 and must be
    // read back as -2, giving 2000000000 / 100 shares.
    b.VolumePower = uint8_t(int8_t(-2)); // a negative exponent divides: 2e7 shares
    ASSERT_TRUE(ListMarketCap(b, cap));
    EXPECT_DOUBLE_EQ(cap, 1e6 * 2e7 / 100 / 100000);
    b.Shares = kEmptyValue;
    EXPECT_FALSE(ListMarketCap(b, cap));
}

// The one colour rule of a list cell that the screen and the print read: the column's own tone,
// then the new-price and stop marks laid on in order, the later winning.
TEST(ListCellTone, ColumnToneThenMarksInOrder)
{
    using C = TListColumn;
    using T = TCellTone;
    // In the flag bytes bit 1 means high and bit 2 low. The High column reacts to the high bits
    // and the Low column to the low bits, so a High cell with newFlags 3 and stopFlags 2 stays
    // NewHigh. Current takes a new-price mark when it equals the day's high or low, and its stop
    // mark comes from stopAtCurrent, not from stopFlags.
    struct Case {
        C column;
        uint8_t lending, newFlags, stopFlags, stopAtCurrent;
        int32_t current;
        T tone;
    };
    // High 2520, low 2440.
    const Case cases[] = {
        {C::Code, 0, 0, 0, 0, 2500, T::CodeName},
        {C::Name, 1, 0, 0, 0, 2500, T::Lending},
        {C::OpenRate, 0, 0, 0, 0, 2500, T::Sign},
        {C::VolumeChange, 0, 0, 0, 0, 2500, T::Sign},
        {C::AskSize, 0, 0, 0, 0, 2500, T::AskSide},
        {C::Bid, 0, 0, 0, 0, 2500, T::BidSide},
        {C::Volume, 1, 3, 3, 3, 2500, T::Plain},
        {C::High, 0, 1, 0, 0, 2500, T::NewHigh},
        {C::Current, 0, 1, 0, 0, 2520, T::NewHigh},
        {C::Current, 0, 1, 0, 0, 2500, T::Plain},
        {C::Current, 0, 3, 0, 0, 2440, T::NewLow},
        {C::Low, 0, 2, 2, 0, 2500, T::StopLow},
        {C::High, 0, 3, 2, 0, 2500, T::NewHigh},
        {C::High, 0, 1, 3, 0, 2500, T::StopHigh},
        {C::Current, 0, 0, 3, 0, 2520, T::Plain},
        {C::Current, 0, 1, 0, 1, 2520, T::StopHigh},
        {C::Current, 0, 0, 0, 2, 2500, T::StopLow},
        // Both sides at stop on the current price: stop low is laid on last.
        {C::Current, 0, 0, 0, 3, 2500, T::StopLow},
    };
    for (const Case& c : cases) {
        TBoardRow b = SampleBoardRow();
        // The marks sit in loosely named fields: ExtraByte has the new high and low, Flags the
        // stops reached during the day, HighLowMark the stop at the current price.
        b.Bytes[1] = c.lending;
        b.ExtraByte = c.newFlags;
        b.Flags = c.stopFlags;
        b.HighLowMark = c.stopAtCurrent;
        b.Prices[3] = c.current;
        EXPECT_EQ(ListCellTone(c.column, b).Final(), c.tone)
            << QString::fromUtf16(ListColumns()[size_t(ColumnId(c.column))].Title).toStdString() << " "
            << int(c.newFlags) << int(c.stopFlags) << int(c.stopAtCurrent);
    }
    TBoardRow b = SampleBoardRow();
    b.ExtraByte = 3;
    b.HighLowMark = 3;
    // With high, low and current equal, the current price meets both new-price conditions at once.
    b.Prices[1] = b.Prices[2] = b.Prices[3];
    const TListCellTone both = ListCellTone(C::Current, b);
    EXPECT_TRUE(both.NewHigh && both.NewLow && both.StopHigh && both.StopLow) << "every mark, for the screen's layers";
    EXPECT_EQ(ListColumnTitled(u"売数量"_qs), ColumnId(C::AskSize));
    // An empty title must not match a column, and neither may a title that belongs to another
    // view.
    EXPECT_EQ(ListColumnTitled(QString()), -1);
    EXPECT_EQ(ListColumnTitled(u"順"_qs), -1);
}

} // namespace
} // namespace qv
