/*
 * Checks the table of code names and the recent-code history against fixed expectations. Small
 * tables of records go through the sort, or straight into the lookups of session kind and name.
 * The history check feeds strings of a four-digit code plus a market digit into one ten-slot array
 * that is changed in place, so its steps depend on the order of the additions.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/text/Sjis.h"
#include "simulation/engine/SimCodes.h"

using namespace qv;
using namespace qv::sim;

namespace {

TCodeNameRec entry(uint16_t number, const QString& name, bool option)
{
    TCodeNameRec r;
    r.setCodeNo(number);
    // The sort reads month and strike at fixed byte positions, so the name is padded before it is
    // stored; nameOf trims that padding off again.
    r.setName(toSjis(sjisPadRight(name, 12)));
    r.setFlags(option ? TCodeNameRec::kDerivativeFlag : 0);
    return r;
}

QString nameOf(const TCodeNameRec& r) { return r.Name().trimmed(); }

} // namespace

TEST(SimCodes, OptionEntriesSortByKindMonthAndStrike)
{
    // Names: two bytes, then the month in bytes 3-4, then the strike in bytes 6-10.
    std::vector<TCodeNameRec> t = {
        entry(1301, QStringLiteral("極洋"), false),     entry(901, QStringLiteral("Ｐ２ 15000"), true),
        entry(902, QStringLiteral("Ｃ12 16000"), true), entry(903, QStringLiteral("Ｃ１ 15500"), true),
        entry(904, QStringLiteral("Ｃ11 15000"), true), entry(905, QStringLiteral("Ｃ12 15000"), true),
    };
    // A full-width １ fills both month bytes just as the half-width 12 does, so the strike starts
    // at byte 6 in either form.
    RebuildCodeTable(t);
    EXPECT_EQ(nameOf(t[0]), QStringLiteral("極洋"));
    // Calls 11, 12, 12, 1 (January after December), then the put.
    const char16_t* order[] = {u"Ｃ11 15000", u"Ｃ12 15000", u"Ｃ12 16000", u"Ｃ１ 15500", u"Ｐ２ 15000"};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(nameOf(t[static_cast<size_t>(k + 1)]), QString::fromUtf16(order[k])) << k;
    // The whole record moves with its name: 904 goes in at index 4 and comes out at index 1.
    EXPECT_EQ(t[1].CodeNo(), 904);
    EXPECT_EQ(t[1].CodeText(), QStringLiteral("0904"));

    // Months 1-4 only keep their order.
    std::vector<TCodeNameRec> plain = {entry(1, QStringLiteral("Ｃ４ 100"), true),
                                       entry(2, QStringLiteral("Ｃ１ 100"), true)};
    // With no month such as 11 or 12 in the table, January is not moved behind: 1 sorts before 4,
    // so number 2 comes first.
    RebuildCodeTable(plain);
    EXPECT_EQ(plain[0].CodeNo(), 2);
}

TEST(SimCodes, SessionKinds)
{
    std::vector<TCodeNameRec> t = {entry(901, QStringLiteral("Ｃ１ 15500"), true)};
    struct Case {
        int code, market, chartMarket;
        bool evening;
        int kind;
    };
    // For 901 the chart market counts as well as the market: 7 with 7 gives a session, 7 with 1
    // gives 0.
    const Case cases[] = {
        {901, 7, 7, false, 7}, {901, 2, 8, false, 0}, {901, 7, 7, true, 8}, {901, 7, 1, false, 0},
        {120, 1, 0, false, 2}, {120, 3, 0, false, 3}, {120, 1, 0, true, 3}, {7203, 1, 0, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSessionKind(t, c.code, c.market, c.chartMarket, c.evening), c.kind) << c.code << " " << c.market;
    EXPECT_EQ(GetCodeNameByNumber(t, 901, 7).trimmed(), QStringLiteral("Ｃ１ 15500"));
    EXPECT_TRUE(GetCodeNameByNumber(t, 902, 7).isEmpty());
}

TEST(SimCodeHistory, NewestLastIndexCodesLeftOutAndTheMenuEntries)
{
    std::array<QString, 10> h{};
    for (int k = 0; k < 10; ++k)
        AddCodeHistory(h, QString::number(1000 + k) + u'1');
    EXPECT_EQ(h[0], QStringLiteral("10001"));
    AddCodeHistory(h, QStringLiteral("72031")); // an eleventh drops the oldest
    EXPECT_EQ(h[0], QStringLiteral("10011"));
    EXPECT_EQ(h[9], QStringLiteral("72031"));
    // After the drop 10051 stands at index 4; taking it out shifts 72031 from index 9 to 8.
    AddCodeHistory(h, QStringLiteral("10051")); // present: moves to the newest place
    EXPECT_EQ(h[9], QStringLiteral("10051"));
    EXPECT_EQ(h[8], QStringLiteral("72031"));
    EXPECT_EQ(std::count(h.begin(), h.end(), QStringLiteral("10051")), 1);
    std::array<QString, 10> idx{};
    AddCodeHistory(idx, QStringLiteral("00100")); // TOPIX on market 0 is not kept
    EXPECT_TRUE(idx[0].isEmpty());
    // A list that is not yet full fills from index 0, so this first kept code lands there and not
    // in the last slot.
    AddCodeHistory(idx, QStringLiteral("01307")); // the futures on market 7 are
    EXPECT_EQ(idx[0], QStringLiteral("01307"));
    EXPECT_EQ(HistoryIndexEntries(false).size(), 14u);
    const auto evening = HistoryIndexEntries(true);
    EXPECT_EQ(evening.size(), 12u);
    EXPECT_EQ(evening[10].Caption, QStringLiteral("0850 米ドル／円"));
    EXPECT_EQ(HistoryMarketLabel(3, 0), QStringLiteral("[名証]"));
    EXPECT_EQ(HistoryMarketLabel(1, 3), QStringLiteral("[優先]"));
}
