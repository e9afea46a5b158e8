// The ticker's codes, items and the market close seen in its index rows.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "adviser/engine/TickerContent.h"

using namespace qv::adv;

namespace {
// Builds one quote for the tests. Times are seconds counted from 06:00, so 4 * 3600 + 600 reads as
// 10:10, and the default session 15 is not a close.
TTickerQuote quote(int codeNo, const QString& code, int price, int prev, int time, int session = 15)
{
    TTickerQuote q;
    q.CodeNo = uint16_t(codeNo);
    q.Code = code;
    q.Market = codeNo < 1301 ? 0 : 1;
    // The trailing full-width and ASCII spaces are deliberate: the expected item texts prove that
    // both are trimmed.
    q.Name = QStringLiteral("名前　 ");
    q.Price = price;
    q.PrevClose = prev;
    q.Time = uint16_t(time);
    q.Session = uint8_t(session);
    return q;
}
} // namespace

TEST(TickerContent, CodesFromTheFileOrTheDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TICKCODE.DAT"));
    // Nothing has written the file yet, so these calls get the defaults.
    EXPECT_EQ(LoadTickerCodes(path, 1).size(), 7u);
    EXPECT_EQ(LoadTickerCodes(path, 0).size(), 6u);
    EXPECT_EQ(LoadTickerCodes(path, 1)[0].Code, QStringLiteral("0000"));
    EXPECT_EQ(LoadTickerCodes(path, 0)[4].Market, 3); // 0120
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each line is a four-digit code followed by one market digit: 72035 is 7203 on market 5.
    f.write("72035\r\n67586\r\n84017\r\n");
    // Repeats are kept but the list stops at 10: one leading entry not from the file, 7203, 8401
    // and seven of the twelve 9984 lines.
    for (int i = 0; i < 12; ++i)
        f.write("99841\r\n");
    f.close();
    const auto codes = LoadTickerCodes(path, 1);
    ASSERT_EQ(codes.size(), 10u);
    EXPECT_EQ(codes[1].Code, QStringLiteral("7203"));
    EXPECT_EQ(codes[1].Market, 5);
    EXPECT_EQ(codes[2].Code, QStringLiteral("8401")); // 6758 on market 6 is skipped
    EXPECT_EQ(codes[2].Market, 7);
}

TEST(TickerContent, ItemsKeepTheirPriceWidthAndShowMissingValues)
{
    TTickerState st;
    BuildTickerRows(st, {quote(7203, QStringLiteral("7203"), 1234, 1200, 4 * 3600 + 600)}, false, false);
    EXPECT_EQ(FormatTickerItem(st, 0), QStringLiteral("7203 名前  1234  +34 (10:10)    "));
    st.Snapshot();
    BuildTickerRows(st, {quote(7203, QStringLiteral("7203"), 987, 1200, 4 * 3600 + 660)}, false, false);
    // 987 - 1200 = -213; the extra blank before 987 keeps the item as long as with 1234.
    EXPECT_EQ(FormatTickerItem(st, 0), QStringLiteral("7203 名前   987 -213 (10:11)    "));
    EXPECT_EQ(TickerItemColour(st, 0), 0xFFFF00); // fell: aqua
    TTickerState fresh;
    // 2147483647 and 65535 stand for a missing price and time: the previous close is shown
    // instead, without a change.
    BuildTickerRows(fresh, {quote(7203, QStringLiteral("7203"), 2147483647, 1200, 65535)}, false, false);
    EXPECT_EQ(FormatTickerItem(fresh, 0), QStringLiteral("7203 名前  1200  (--:--)    "));
    EXPECT_EQ(TickerItemColour(fresh, 0), 0x00FF00);
}

TEST(TickerContent, AnIndexReportingTheCloseSetsTheMarketClosedMark)
{
    TTickerState st;
    BuildTickerRows(st, {quote(0, QStringLiteral("0000"), 3000000, 2990000, 9 * 3600, 15)}, false, false);
    EXPECT_FALSE(st.MarketClosed);
    // Only the session differs from the first quote, so 99 alone sets the mark.
    BuildTickerRows(st, {quote(0, QStringLiteral("0000"), 3000000, 2990000, 9 * 3600, 99)}, false, false);
    EXPECT_TRUE(st.MarketClosed);
    EXPECT_FALSE(st.TickerSwitch);
    TTickerState keepGoing;
    // The same closing quote with the third argument true leaves the mark unset.
    BuildTickerRows(keepGoing, {quote(0, QStringLiteral("0000"), 3000000, 2990000, 9 * 3600, 99)}, true, false);
    EXPECT_FALSE(keepGoing.MarketClosed);
    // 65000 s is 18:03:20 after 06:00, which wraps past midnight to 00:03.
    EXPECT_EQ(FormatInternalTime(65000), QStringLiteral("00:03"));
    // Session 22 adds 18 hours: 64800 + 3600 = 68400, more than 16 bits hold.
    EXPECT_EQ(SessionTimeToInternal(22, 3600), 68400);
}
