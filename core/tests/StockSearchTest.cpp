/*
 * Checks the stock search by running one small fixed table through combinations of code pattern,
 * name text and market filters and comparing the codes found, in table order. It also checks the
 * way back from a hit's display cell to a code, and the removal of wide blanks that lets names
 * match however they were typed.
 */
#include "core/protocol/StockSearch.h"
#include "core/tests/CodeNameRecords.h"


#include <QStringList>

#include <gtest/gtest.h>


using namespace qv;
using test::CodeNameRecord;

namespace {

QStringList codes(const std::vector<TSearchHit>& hits)
{
    QStringList out;
    for (const TSearchHit& h : hits)
        out << h.CodeCell.trimmed();
    return out;
}

// Built once and shared by the searches. Row order matters, since the wanted lists follow it, and
// so do the flags: 7310 alone has both 0x02 and 0x20 for the margin filter. Index 101 must never
// be listed.
const std::vector<TCodeNameRec>& table()
{
    static const std::vector<TCodeNameRec> t = {
        CodeNameRecord(7203, "7203", QStringLiteral("トヨタ自動車"), 0x03),
        CodeNameRecord(7201, "7201", QStringLiteral("日産自動車"), 0x02),
        CodeNameRecord(7302, "7302", QStringLiteral("東海　理化"), 0x08),
        CodeNameRecord(7310, "7310", QStringLiteral("トヨタ紡織"), 0x22),
        CodeNameRecord(101, "0101", QStringLiteral("日経平均"), 0x00),
    };
    return t;
}

} // namespace

TEST(StockSearch, PatternNameAndFilters)
{
    const TSearchFilters all;
    struct Case {
        const char* name;
        QString pattern, text;
        TSearchFilters filters;
        QStringList want;
    };
    TSearchFilters none{false, false, false, false, false};
    TSearchFilters meisho = none;
    meisho.Meisho = true;
    TSearchFilters toshoMargin = none;
    toshoMargin.ToshoMargin = true;
    // "7*0" fixes places one and three: 7302 fits, 7310 has a 1 in the third place and does not.
    const Case cases[] = {
        {"star pattern", "7*0", "", all, {"7203", "7201", "7302"}},
        {"short pattern tests its own places", "73", "", all, {"7302", "7310"}},
        {"empty lists every stock", "", "", all, {"7203", "7201", "7302", "7310"}},
        {"no filter finds nothing", "", "", none, {}},
        {"market filter", "", "", meisho, {"7302"}},
        {"margin filter needs both bits", "", "", toshoMargin, {"7310"}},
        {"name part", "", QStringLiteral("自動車"), all, {"7203", "7201"}},
        {"typed without wide blank", "", QStringLiteral("東海理化"), all, {"7302"}},
        {"typed with wide blank", "", QStringLiteral("トヨタ　紡織"), all, {"7310"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codes(SearchCodeNames(table(), 0, c.pattern, c.text, c.filters)), c.want);
    }
    const auto hits = SearchCodeNames(table(), 0, "7203", "", all);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].CodeCell, "  7203");
    EXPECT_EQ(hits[0].NameCell, QStringLiteral("  トヨタ自動車"));
}

TEST(StockSearch, HitCellToCodeAndWideSpaces)
{
    EXPECT_EQ(HitCellToCode("  7203"), "7203");
    EXPECT_EQ(HitCellToCode("  1234     1"), "12347");
    EXPECT_EQ(HitCellToCode("  101"), "0101");
    EXPECT_EQ(RemoveWideSpaces(QStringLiteral("東海　理化")), QStringLiteral("東海理化"));
    // 0x81 0x40 only as a whole character: the trail byte 0x81 of a pair is not a blank's start.
    const QByteArray bytes("\x88\x81\x40\x81\x40", 5);
    // Read from the start, the bytes are the pair 88 81, a single 40 and the wide blank 81 40. A
    // plain byte search would hit 81 40 at offset 1 and split the first pair.
    EXPECT_EQ(RemoveWideSpaces(bytes), QByteArray("\x88\x81\x40", 3));
}
