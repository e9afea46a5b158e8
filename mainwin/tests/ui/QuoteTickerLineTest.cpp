// The quote ticker's line: repeated codes hidden, items side by side in their colours.
#include "mainwin/tests/ui/MainShellTestEnv.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/ui/MainStatus.h"
#include "mainwin/ui/QuoteTickerLine.h"

#include <gtest/gtest.h>

#include <set>

namespace qv {
namespace {

using namespace mainshelltest;

TTickerRow row(uint16_t code, uint8_t market, const char* name, int32_t price)
{
    TTickerRow r;
    r.Time = 900;
    r.CodeNo = code;
    r.Market = market;
    r.EffectiveMarket = market;
    r.Name = QString::fromUtf8(name);
    r.CodeText = QString::number(code).rightJustified(4, QLatin1Char('0'));
    r.Price = price;
    r.BasePrice = 1000;
    return r;
}

// The colours drawn between x0 and x1 (black left out).
std::set<QRgb> coloursIn(const QImage& img, int x0, int x1)
{
    std::set<QRgb> out;
    for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (const QRgb c = img.pixel(x, y) & 0xFFFFFF; c != 0)
                out.insert(c);
    return out;
}

TEST(QuoteTickerLine, RepeatsHiddenAndItemsInTheirColours)
{
    ensureApp();
    RegInfo = TRegInfo{};
    ResetReplyTables(ReplyTables());
    TMainStatus s;
    EXPECT_TRUE(BuildQuoteTickerLine(ReplyTables(), s, 24).isNull()) << "no ticker row, no line";

    // The second "0010" on market 7 has the same session kind as the first: not shown.
    ReplyTables().TickerCodes = {{QStringLiteral("1301"), 1},
                                 {QStringLiteral("0010"), 7},
                                 {QStringLiteral("0010"), 7},
                                 {QStringLiteral("7203"), 1}};
    ReplyTables().TickerRows[0] = row(1301, 1, "極洋", 1100);
    ReplyTables().TickerRows[1] = row(10, 7, "日経先物", 900);
    ReplyTables().TickerRows[2] = row(7203, 1, "トヨタ", 1000);
    ReplyTables().TickerRows[3] = row(9984, 1, "ソフトバンク", 1000); // a row no shown code takes
    ReplyTables().TickerRowCount = 4;
    for (int i = 0; i < 4; ++i) {
        ReplyTables().TickerPrevRows[size_t(i)].Time = 850;
        ReplyTables().TickerPrevRows[size_t(i)].Price = 1000;
    }

    const QImage line = BuildQuoteTickerLine(ReplyTables(), s, 24);
    ASSERT_FALSE(line.isNull());
    EXPECT_EQ(line.height(), 24);
    EXPECT_EQ(s.QuoteTickerBitmap, line);
    EXPECT_EQ(s.TickerItemX[0], 2);
    EXPECT_GT(s.TickerItemX[1], s.TickerItemX[0]);
    EXPECT_GT(s.TickerItemX[2], s.TickerItemX[1]);
    EXPECT_GT(line.width(), s.TickerItemX[2]);
    EXPECT_EQ(s.TickerItemX[3], 0) << "three codes shown";
    const QRgb red = 0xFF0000, aqua = 0x00FFFF, lime = 0x00FF00;
    EXPECT_EQ(coloursIn(line, s.TickerItemX[0], s.TickerItemX[1]), std::set<QRgb>{red});  // rose
    EXPECT_EQ(coloursIn(line, s.TickerItemX[1], s.TickerItemX[2]), std::set<QRgb>{aqua}); // fell
    EXPECT_EQ(coloursIn(line, s.TickerItemX[2], line.width()), std::set<QRgb>{lime});     // unchanged

    // The same codes once more give the same line.
    EXPECT_EQ(BuildQuoteTickerLine(ReplyTables(), s, 24), line);
}

} // namespace
} // namespace qv
