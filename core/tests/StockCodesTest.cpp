/*
 * Checks how stock, index and derivative codes are classified, turned into text and back, filtered
 * key by key for an edit box, sorted, and laid out as an option list. Most cases are tables of
 * inputs and wanted results run through free functions. The option list tests build raw 20-byte
 * records, parse them into a table, let it be reordered in place and read the code numbers back.
 * Two pieces of shared state, the evening mode in RegInfo and the bound table of alphabetic codes,
 * are changed on the way and have to be put back before the next test.
 */
#include "core/settings/RegInfo.h"
#include "core/codes/StockCodes.h"
#include "core/protocol/CodeNameRecord.h"
#include "core/protocol/OptionList.h"

#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace qv;

namespace {

// Sets the evening mode for one scope. The old value is saved in the initialiser list, before the
// body overwrites the global, and the destructor puts it back. It must be a named variable: an
// unnamed temporary would restore the mode at the end of its own statement.
struct EveningMode {
    explicit EveningMode(uint8_t on) : saved(RegInfo.EveningSessionMode) { RegInfo.EveningSessionMode = on; }
    ~EveningMode() { RegInfo.EveningSessionMode = saved; }
    uint8_t saved;
};

// A 20-byte all-names record: code number, 12-byte CP932 name (blank padded), flags byte (0x40 a derivative),
// code text. Option names: bytes 3-4 the month mark, bytes 6-10 the strike.
std::vector<uint8_t> nameRecord(uint16_t code, const QString& name, uint8_t flags)
{
    // Zero filling leaves byte 19, behind the code text in bytes 15-18, at 0.
    std::vector<uint8_t> r(kCodeNameRecSize, 0);
    le::put<uint16_t>(r.data(), 0, code);
    QByteArray n = toSjis(name);
    // Padded or cut to exactly 12 bytes, so the copy below stays inside the name. "Ｃ12 13500"
    // takes 10 bytes and gets two blanks; a full-width "１" fills both month bytes just as "12"
    // does.
    n = n.leftJustified(12, ' ', true);
    std::memcpy(r.data() + 2, n.constData(), 12);
    r[14] = flags;
    // Padded to at least four digits so the four-byte copy has enough to read: 204 becomes "0204".
    const QByteArray text = QByteArray::number(code).rightJustified(4, '0');
    std::memcpy(r.data() + 15, text.constData(), 4);
    return r;
}

QString recordName(const TCodeNameRec& r) { return fromSjis(r.NameBytes().data(), 12).trimmed(); }

// parse is handed a bare pointer without a length, so each record must be a full one, as
// nameRecord makes it.
std::vector<TCodeNameRec> nameTable(const std::vector<std::vector<uint8_t>>& recs)
{
    std::vector<TCodeNameRec> table;
    for (const auto& r : recs)
        table.push_back(TCodeNameRec::parse(reinterpret_cast<const char*>(r.data())));
    return table;
}

} // namespace

TEST(StockCodes, Classification)
{
    EXPECT_FALSE(IsIndexCode(1301, 0, 0));
    EXPECT_TRUE(IsIndexCode(101, 0, 0));
    // The same code stops being an index as soon as either of the other two arguments is set.
    EXPECT_FALSE(IsIndexCode(101, 16, 0));
    EXPECT_FALSE(IsIndexCode(101, 0, 1));
    EXPECT_TRUE(IsIndexCode(960, 0, 0)); // range code that is no derivative
    EXPECT_FALSE(IsIndexCode(960, 23, 0));
    EXPECT_TRUE(IsIndexCode(93, 0, 0));
    EXPECT_TRUE(IsIndexCode(283, 0, 0));
    EXPECT_TRUE(IsIndexCode(210, 0, 0)); // special index
    EXPECT_FALSE(IsIndexCode(109, 0, 0));
    EXPECT_FALSE(IsIndexCode(900, 0, 0));

    EXPECT_TRUE(IsSpecialIndexCode(217, 0));
    EXPECT_FALSE(IsSpecialIndexCode(217, 1));
    EXPECT_TRUE(IsSessionIndexCode(160, 0));
    EXPECT_FALSE(IsSessionIndexCode(160, 1));
    // 794 still counts as a session index with a second argument of 1, where 160 does not.
    EXPECT_TRUE(IsSessionIndexCode(794, 1));

    // The edges checked are the top of range A (972 in, 973 out) and the bottom of range B (850
    // in, 849 out).
    EXPECT_TRUE(IsDerivCodeRangeA(950) && IsDerivCodeRangeA(972) && !IsDerivCodeRangeA(973));
    EXPECT_TRUE(IsDerivCodeRangeB(850) && IsDerivCodeRangeB(872) && !IsDerivCodeRangeB(849));

    // Code 900 gets market 7 or 8 depending on the other arguments, while stock 7203 keeps the 1
    // it came with.
    EXPECT_EQ(GetEffectiveMarket(900, 2, 16, 0), 7);
    EXPECT_EQ(GetEffectiveMarket(900, 0x41, 0, 0), 8);
    EXPECT_EQ(GetEffectiveMarket(7203, 1, 0, 0), 1);
}

// The kind depends on code, market and evening mode together. 101 on market 7 gives 7 by day and 8
// in evening mode, 121 on market 1 gives 2 and 3, and stocks give 0 in both modes.
TEST(StockCodes, SessionKinds)
{
    struct Case {
        int32_t code;
        int market;
        int day;
        int evening;
    };
    const Case cases[] = {
        {101, 8, 8, 8}, {101, 7, 7, 8},  {121, 1, 2, 3},  {121, 3, 3, 3},
        {121, 5, 0, 3}, {1301, 7, 0, 0}, {7203, 1, 0, 0},
    };
    for (const Case& c : cases) {
        {
            // This guard's block ends before the next one starts, so each guard saves and restores
            // the value from before the test.
            EveningMode m(0);
            EXPECT_EQ(GetSessionKind(c.code, c.market), c.day) << c.code << "/" << c.market;
        }
        {
            EveningMode m(1);
            EXPECT_EQ(GetSessionKind(c.code, c.market), c.evening) << c.code << "/" << c.market;
        }
    }
}

// The four checks answer different questions about one text. 1300 and 1301 mark the border between
// index and stock. The index check alone does not prove a well-formed code: it accepts "abcd" and
// "123", which the character check refuses. "13015" is neither stock nor index, yet it is a valid
// entry.
TEST(StockCodes, CodeTexts)
{
    struct Case {
        const char* text;
        bool stock;
        bool chars;
        bool index;
        bool entry;
    };
    const Case cases[] =
        {
            {"1301", true, true, false, true},
            {"7203", true, true, false, true},
            {"130A", true, true, false, true},
            {"1300", false, true, true, true},
            {"1299", false, true, true, true},
            {"0101", false, true, true, true},
            {"123", false, false, true, false},
            {" 1301", false, false, true, false}, // trimmed length 4, but a blank comes first
            {"130B", false, false, true, false},  // B is no code letter; no number reads as 0
            {"13015", false, true, false, true},  // fifth character: the market digit
            {"abcd", false, false, true, false},  // no number reads as 0
        };
    for (const Case& c : cases) {
        const QString t = QString::fromLatin1(c.text);
        EXPECT_EQ(IsStockCode(t), c.stock) << c.text;
        EXPECT_EQ(IsCodeChars(t), c.chars) << c.text;
        EXPECT_EQ(IsIndexCodeText(t), c.index) << c.text;
        EXPECT_EQ(IsCodeEntryText(t), c.entry) << c.text;
    }
}

TEST(StockCodes, NumbersAndAlphabeticCodes)
{
    // Number 5 stands in the table twice, so a lookup by number has to choose between "130A" and
    // "999X".
    const TAlphaCodeRec table[] = {{{'1', '3', '0', 'A'}, 5}, {{'2', '5', '0', 'C'}, 9001}, {{'9', '9', '9', 'X'}, 5}};
    // An explicit empty table leaves just the digits, padded to four.
    EXPECT_EQ(NumberToCodeText(5, {}), "0005");
    EXPECT_EQ(NumberToCodeText(5, table), "130A"); // first match
    EXPECT_EQ(NumberToCodeText(9001, table), "250C");
    EXPECT_EQ(NumberToCodeText(7203, table), "7203");
    EXPECT_EQ(CodeTextToNumber(QStringLiteral("250C"), table), 9001);
    EXPECT_EQ(CodeTextToNumber(QStringLiteral("7203"), table), 7203);
    EXPECT_EQ(CodeTextToNumber(QStringLiteral("zz"), table), 0);

    int count = 2;
    // Binding keeps the address of count, not its value, so count must live as long as the
    // binding.
    BindAlphaCodeTable(table, &count);
    EXPECT_EQ(NumberToCodeText(9001), "250C");
    count = 1; // the count is read at each call
    // With one record in reach, "250C" at index 1 is no longer found and 9001 falls back to its
    // digits.
    EXPECT_EQ(NumberToCodeText(9001), "9001");
    // count is a local of this test, so the binding has to end before the function does; a later
    // lookup would otherwise read a dead variable.
    BindAlphaCodeTable(nullptr, nullptr);
    EXPECT_EQ(CodeTextToNumber(QStringLiteral("130A")), 0);
}

TEST(StockCodes, KeyFilters)
{
    // text length, selection length, key, max, star -> result
    struct Case {
        int len;
        int sel;
        char16_t key;
        int max;
        bool star;
        char16_t out;
    };
    // A character fits when length - selection + 1 is at most the maximum: 5 - 0 + 1 = 6 is
    // refused with 0, while 5 - 2 + 1 = 4 passes. The length rule comes on top of the character
    // rule, so a key must meet both.
    const Case cases[] = {
        {5, 0, u'1', 5, false, 0},    // a sixth character into a 5-character box
        {5, 2, u'1', 5, false, u'1'}, // typing replaces the selection
        {5, 5, u'1', 5, false, u'1'}, // all selected
        {5, 0, 8, 5, false, 8},       // control keys always pass
        {0, 0, u'a', 5, false, u'A'}, // code letters become upper case
        {0, 0, u'b', 5, false, 0},    // not a code letter
        {0, 0, u'B', 5, false, 0},    {0, 0, u'*', 5, false, 0},
        {0, 0, u'*', 5, true, u'*'},  {0, 0, u'ア', 5, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterCodeKey(c.len, c.sel, c.key, c.max, c.star), c.out) << int(c.key) << " len " << c.len;

    std::bitset<256> digits;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        digits.set(d);
    EXPECT_EQ(FilterEditKey(0, 0, u'7', 3, digits), u'7');
    EXPECT_EQ(FilterEditKey(0, 0, u'x', 3, digits), 0);
    EXPECT_EQ(FilterEditKey(3, 0, u'7', 3, digits), 0);
    // The set has 256 places but a key has 16 bits, so "あ" (U+3042) has to be refused without
    // being used as an index.
    EXPECT_EQ(FilterEditKey(0, 0, u'あ', 3, digits), 0);
    // Here just the length counts: any character may be the third of three, a fourth is refused,
    // and Enter (13) passes even in a full box.
    EXPECT_EQ(LimitEditLength(2, 0, u'x', 3), u'x');
    EXPECT_EQ(LimitEditLength(3, 0, u'x', 3), 0);
    EXPECT_EQ(LimitEditLength(3, 0, 13, 3), 13);
}

TEST(StockCodes, SortOnKeyAtOffset16)
{
    // A negative key shows that the comparison is signed, and the repeated 10 that equal keys both
    // survive.
    const int32_t keys[] = {50, 10, 40, 10, 30, -5, 20};
    std::vector<TCodeNameRec> recs(std::size(keys));
    for (size_t i = 0; i < std::size(keys); ++i) {
        recs[i].setCodeNo(uint16_t(i));
        recs[i].setSortKey(keys[i]);
    }
    // The key is the int32 at byte 16.
    EXPECT_EQ(le::i32(reinterpret_cast<const char*>(recs[4].b.data()), 16), 30);
    // The bounds are 1-based and inclusive: 1 to 7 covers all seven records.
    SortCodeRecords(1, int(std::size(keys)), recs);
    std::vector<int32_t> sorted;
    for (const TCodeNameRec& r : recs)
        sorted.push_back(r.SortKey());
    EXPECT_EQ(sorted, (std::vector<int32_t>{-5, 10, 10, 20, 30, 40, 50}));
    // Records move whole: the code number stays with its key.
    EXPECT_EQ(recs[0].CodeNo(), 5);
    EXPECT_EQ(recs[6].CodeNo(), 0);

    // A sub-range leaves the rest alone; bad bounds do nothing.
    SortCodeRecords(0, 99, recs);
    EXPECT_EQ(recs[0].SortKey(), -5);
}

TEST(StockCodes, OptionListOrder)
{
    // Stocks keep their slots; options of December, January and February (next year's after
    // December), calls before puts, strikes ascending.
    std::vector<std::vector<uint8_t>> recs = {
        nameRecord(7203, QStringLiteral("トヨタ"), 1),       nameRecord(201, QStringLiteral("Ｐ２ 13500"), 0x40),
        nameRecord(202, QStringLiteral("Ｃ１ 13000"), 0x40), nameRecord(8306, QStringLiteral("三菱UFJ"), 1),
        nameRecord(203, QStringLiteral("Ｃ12 14000"), 0x40), nameRecord(204, QStringLiteral("Ｃ12 13500"), 0x40),
        nameRecord(205, QStringLiteral("Ｐ12 13000"), 0x40), nameRecord(206, QStringLiteral("Ｃ２ 12500"), 0x40),
        nameRecord(207, QStringLiteral("Ｃ12 13500"), 0x01), // no derivative mark: left alone
    };
    std::vector<TCodeNameRec> table = nameTable(recs);
    BuildOptionList(table, false);

    std::vector<int> codes;
    for (const TCodeNameRec& r : table)
        codes.push_back(r.CodeNo());
    // The options occupy slots 1, 2, 4, 5, 6 and 7, and their sorted order is dealt out to those
    // slots. Calls come first: 204 and 203 (December, 13500 then 14000), 202 (January), 206
    // (February, although its strike is the lowest); then the puts 205 and 201. 7203, 8306 and 207
    // stay in slots 0, 3 and 8.
    EXPECT_EQ(codes, (std::vector<int>{7203, 204, 203, 8306, 202, 206, 205, 201, 207}));
    EXPECT_EQ(recordName(table[1]), QStringLiteral("Ｃ12 13500"));
    // Slot 1 held 201 before, so the code text has moved together with the number and the name.
    EXPECT_EQ(table[1].CodeTextBytes(), "0204");
    EXPECT_EQ(table[1].Flags(), 0x40); // the flags byte stays with the slot
}

TEST(StockCodes, OptionListWithinOneYear)
{
    std::vector<std::vector<uint8_t>> recs = {
        nameRecord(301, QStringLiteral("Ｃ３ 00100"), 0x40),
        nameRecord(302, QStringLiteral("Ｃ１ 00200"), 0x40),
        nameRecord(303, QStringLiteral("Ｃ２ 00100"), 0x40),
    };
    std::vector<TCodeNameRec> table = nameTable(recs);
    BuildOptionList(table, false);
    // Without a December option the months run in plain order. January comes first even with the
    // highest strike, 200, so the month outranks the strike.
    EXPECT_EQ(table[0].CodeNo(), 302);
    EXPECT_EQ(table[1].CodeNo(), 303);
    EXPECT_EQ(table[2].CodeNo(), 301);
}

TEST(StockCodes, OptionListCapsAt2000)
{
    std::vector<std::vector<uint8_t>> recs;
    // Strikes fall as codes rise: code 0 has 03000, code 1999 has 01001 and code 2000 has 01000.
    // Were the last record sorted too, it would land in slot 0, which is what the checks below
    // tell apart.
    for (int i = 0; i < 2001; ++i)
        recs.push_back(nameRecord(uint16_t(i), QStringLiteral("Ｐ１ %1").arg(3000 - i, 5, 10, QChar(u'0')), 0x40));
    std::vector<TCodeNameRec> table = nameTable(recs);
    QStringList lines;
    BuildOptionList(table, true, [&](const QString& l) { lines << l; });
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QStringLiteral("【デバッグモ―ド】OPが最大数を越えた(2000)"));
    EXPECT_EQ(table[0].CodeNo(), 1999);    // lowest strike of the 2000
    EXPECT_EQ(table[2000].CodeNo(), 2000); // the 2001st is left alone

    lines.clear();
    // The table still holds 2001 options, so the limit is passed again; with the second argument
    // false nothing is reported.
    BuildOptionList(table, false, [&](const QString& l) { lines << l; });
    EXPECT_TRUE(lines.isEmpty());
}
