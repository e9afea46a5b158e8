// The stock-list editor's rules: the selection list by market groups, the group checks, loading a
// list with damaged entries, sorting, typed codes, the import reader and the export.
#include "screening/engine/StockListRules.h"

#include "screening/engine/tests/StockIndexFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::scr;
using namespace qv::scr::test;

namespace {

// Each test gets a fresh folder holding a small index of five codes. 7203 is listed twice, in
// Tokyo and Nagoya, so a code alone does not name one row. 2222 and 3333 have no Tokyo listing,
// which exercises the fallbacks for codes typed or imported without a market digit.
class StockListRules : public ::testing::Test {
protected:
    // The folder is checked first and the index is written before it is opened, because the open
    // reads the file just made. ASSERT stops the setup at the first failure.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(WriteStockIndex(dir.path(), {
                                                    {1301, 1, 1, 11, true, false, u"海洋水産"},
                                                    {7203, 1, 1, 11, true, true, u"協和建設"},
                                                    {7203, 3, 3, 12, false, false, u"協和建設"},
                                                    {2222, 2, 5, 10, false, false, u"大阪技研"},
                                                    {3333, 3, 9, 10, true, false, u"新興電機"},
                                                    {4444, 1, 1, 17, false, false, u"成長商事"},
                                                }));
        ASSERT_TRUE(data.OpenStockIndexFile());
    }
    // Runs before the fixture's members are destroyed, so the index file is closed before
    // QTemporaryDir removes its folder.
    void TearDown() override { data.CloseStockIndexFile(); }
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.path() + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // Turns the selection rows into short strings that a test can compare at once: code, market
    // number, then a star if registered. The Nagoya row of 7203 becomes "72033", or "72033*" once
    // registered.
    QStringList selection(bool all, std::array<bool, kMarketGroups> g = {})
    {
        QStringList out;
        for (const TSelectionRow& r : SelectionRows(data, 1, all, g, registered))
            out << RowCode(r.text) + QString::number(r.market) + (r.registered ? QStringLiteral("*") : QString());
        return out;
    }

    QTemporaryDir dir;
    // Must stay below dir: members are initialised in the order they are declared, and this
    // initialiser reads dir.path().
    TScreenData data{dir.path()};
    TRegisteredSet registered;
};

} // namespace

TEST_F(StockListRules, SelectionListByMarketGroups)
{
    // The full list holds the Tokyo and Nagoya listings, ordered by code and then market. 2222
    // with market 5 and 3333 with market 9 stay out of it.
    EXPECT_EQ(selection(true), (QStringList{"13011", "44441", "72031", "72033"}));
    // Registration is held per code and market, so registering 7203 in Nagoya must leave the Tokyo
    // row of the same code without a star.
    registered.Rebuild({StockRowText(3, QStringLiteral("7203"), QStringLiteral("協和建設    "))});
    EXPECT_EQ(selection(true), (QStringList{"13011", "44441", "72031", "72033*"}));
    std::array<bool, kMarketGroups> g{};
    g[4] = true; // グロース
    EXPECT_EQ(selection(false, g), QStringList{"44441"});
    g = {};
    g[10] = true; // 日経225
    EXPECT_EQ(selection(false, g), QStringList{"72031"});
    g = {};
    g[11] = true; // 貸借全
    // This group brings in 3333 with market 9, which the full list above leaves out. The match is
    // on the loan flag and not on the exchange.
    EXPECT_EQ(selection(false, g), (QStringList{"13011", "33339", "72031"}));
    g = {};
    g[8] = true; // 名証メイン
    // The star is still there because registered keeps the Nagoya row from the Rebuild above.
    // Choosing another group does not clear it.
    EXPECT_EQ(selection(false, g), QStringList{"72033*"});
    EXPECT_EQ(StockRowText(1, QStringLiteral("1301"), QStringLiteral("海洋水産    ")),
              QStringLiteral("東証 1301 海洋水産    "));
}

TEST_F(StockListRules, GroupChecks)
{
    std::array<bool, kMarketGroups> g{};
    g[0] = true;
    // ApplyGroupClick expects the clicked row's new state to be in g already, and then brings the
    // other rows into line. Setting row 0 therefore checks all the rows.
    ApplyGroupClick(g, 0);
    EXPECT_TRUE(std::all_of(g.begin(), g.end(), [](bool b) { return b; }));
    // Clearing one member must also clear the rows that sum it up: row 3 takes down row 1, and
    // with it row 0.
    g[3] = false;
    ApplyGroupClick(g, 3);
    EXPECT_FALSE(g[1]) << "東証全 follows rows 2-5";
    EXPECT_FALSE(g[0]);
    g = {};
    g[11] = true;
    ApplyGroupClick(g, 11);
    // Row 11 works in both directions. Checking it checks rows 5 and 9, and clearing row 9 below
    // clears row 11 again.
    EXPECT_TRUE(g[5] && g[9] && g[11]);
    g[9] = false;
    ApplyGroupClick(g, 9);
    EXPECT_FALSE(g[11]);
}

TEST_F(StockListRules, LoadingSortingAndSaving)
{
    // 1301 Tokyo, 7203 Nagoya, a JASDAQ stock saved with "3", an unlisted market, a damaged digit.
    write(StockListFileName(4),
          QByteArray("MINE") + QByteArray(28, ' ') + "\r\n" + "72033" + "13011" + "33333" + "44442" + "1301x");
    QString title;
    // The file starts with a title of 32 bytes and a line end, here "MINE" and 28 spaces. Entries
    // of five bytes follow with nothing between them, four for the code and one for the market
    // digit. The title comes back without its padding.
    const auto rows = LoadEditorRows(data, 4, 1, &title);
    ASSERT_TRUE(rows);
    EXPECT_EQ(title, QStringLiteral("MINE"));
    ASSERT_EQ(rows->size(), 5);
    EXPECT_EQ((*rows)[0], QStringLiteral("名証 7203 協和建設    "));
    // Digit 3 covers two exchanges. 3333 has no Nagoya listing but a JASDAQ one in the same slot,
    // so "33333" opens as ＪＱ.
    EXPECT_EQ((*rows)[2], QStringLiteral("ＪＱ 3333 新興電機    "));
    // "44442" asks for Osaka, where 4444 is not listed. The row stays in the editor with blanks in
    // place of the market name, so the positions of the other rows do not shift.
    EXPECT_EQ((*rows)[3], QStringLiteral("     4444 【該当なし】"));
    EXPECT_EQ((*rows)[4], QStringLiteral("     1301 【該当なし】")) << "a damaged entry opens as not listed";
    const auto entries = RowsToEntries(*rows);
    ASSERT_EQ(entries.size(), 3u) << "rows without a listing are dropped on save";
    // ＪＱ goes back to digit 3 in a saved list, the digit it was loaded with. The export below
    // writes 4 for the same row.
    EXPECT_EQ(entries[2], (std::pair<QString, char>{QStringLiteral("3333"), '3'}));
    // Sorting: code, then market digit; the Tokyo row of 7203 before its Nagoya row.
    QStringList two = {StockRowText(3, QStringLiteral("7203"), QStringLiteral("x")),
                       StockRowText(1, QStringLiteral("7203"), QStringLiteral("x"))};
    // Both rows go in with the name "x" and the first comes out as 協和建設, so sorting looks the
    // names up again in the index.
    const QStringList sorted = SortedRows(data, two);
    EXPECT_TRUE(sorted[0].startsWith(QStringLiteral("東証 7203 協和建設"))) << sorted[0].toStdString();
    EXPECT_TRUE(sorted[1].startsWith(QStringLiteral("名証 7203")));
    // Export digits: ＪＱ is "4" here.
    EXPECT_EQ(ExportBytes(*rows),
              toSjis(QStringLiteral("72033,協和建設    \r\n13011,海洋水産    \r\n33334,新興電機    \r\n")));
}

TEST_F(StockListRules, TypedCodes)
{
    int market = 0;
    // Without a fifth digit the Tokyo listing is found. With a fifth digit, as in "72033", that
    // digit picks the market and the market is handed back through the last argument.
    EXPECT_EQ(TypedCodeRow(data, QStringLiteral("7203"), 1, 1, registered, &market),
              QStringLiteral("東証 7203 協和建設    "));
    EXPECT_EQ(TypedCodeRow(data, QStringLiteral("72033"), 1, 1, registered, &market),
              QStringLiteral("名証 7203 協和建設    "));
    EXPECT_EQ(market, 3);
    EXPECT_FALSE(TypedCodeRow(data, QStringLiteral("72032"), 1, 1, registered, &market)) << "not listed in Osaka";
    // 7 is no market digit, so the text is refused although 7203 itself exists.
    EXPECT_FALSE(TypedCodeRow(data, QStringLiteral("72037"), 1, 1, registered, &market));
    // The registered row has an empty name, and 7203 is refused all the same. The match goes by
    // code and market, not by the row's whole text.
    registered.Rebuild({StockRowText(1, QStringLiteral("7203"), QString())});
    EXPECT_FALSE(TypedCodeRow(data, QStringLiteral("7203"), 1, 1, registered, &market)) << "already registered";
    // Typed codes use the export's digits, where 4 means ＪＱ.
    EXPECT_TRUE(TypedCodeRow(data, QStringLiteral("33334"), 1, 1, registered, &market));
}

TEST_F(StockListRules, ImportReaderFindsTheCodeColumn)
{
    // One input file and what the reader must make of it. A digit of 0 means the file gave no
    // market digit, and a null line1 means that the message text is not compared.
    struct C {
        const char* name;
        QByteArray bytes;
        bool ok;
        std::vector<int> codes;
        std::vector<int> digits;
        const char16_t* line1;
    } cases[] = {
        {"names.csv", toSjis(u"協和建設,7203\r\n海洋水産,1301\r\n"), true, {7203, 1301}, {0, 0}, nullptr},
        {"quoted.txt", "'1301'\n\"72033\"\n", true, {1301, 7203}, {0, 3}, nullptr},
        {"tabs.txt", "x\t1301\ty\nx\t*4444\ty\n", true, {1301, 4444}, {0, 0}, nullptr},
        {"binary.dat", QByteArray("1301\x1a\n", 6), false, {}, {}, u"テキストファイルではありません"},
        {"empty.txt", "", false, {}, {}, u"ファイルは０バイトです"},
        {"words.txt", "abc def\nghi\n", false, {}, {}, u"銘柄コードと思われる数字は存在しませんでした"},
        {"small.txt", "0042\n1200\n", false, {}, {}, nullptr},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromLatin1(c.name), c.bytes);
        TImportCodes codes;
        TCheckMessage m;
        // A refused file must also leave both lists empty, which the two comparisons below check
        // against the empty lists of the failing cases.
        EXPECT_EQ(ReadCodesFromUserFile(path, data, codes, &m), c.ok);
        EXPECT_EQ(codes.codes, c.codes);
        EXPECT_EQ(codes.digits, c.digits);
        if (c.line1) {
            EXPECT_EQ(m.line1, QString::fromUtf16(c.line1));
        }
    }
    TImportCodes none;
    TCheckMessage m;
    EXPECT_FALSE(ReadCodesFromUserFile(dir.path() + QStringLiteral("/missing.txt"), data, none, &m));
    EXPECT_EQ(m.line1, QStringLiteral("ファイルは存在しないか、共有違反です."));

    // Rows by listing: 1301 with digit 2 is not listed in Osaka; with 0 it is Tokyo; ＪＱ with 4.
    const QStringList rows = ImportRows(data, {{1301, 1301, 3333, 2222}, {2, 0, 4, 0}}, 1);
    // Four codes give three rows, in the order of the input. 2222 comes with digit 0 and has no
    // Tokyo listing, so its row is taken from the listing it does have, ＨＣ.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("東証 1301 海洋水産    "), QStringLiteral("ＪＱ 3333 新興電機    "),
                                 QStringLiteral("ＨＣ 2222 大阪技研    ")}));
    // The title is the file's name without folder and extension. A name without an extension is
    // kept whole.
    EXPECT_EQ(ImportTitle(QStringLiteral("/home/u/my list.csv")), QStringLiteral("my list"));
    EXPECT_EQ(ImportTitle(QStringLiteral("/home/u/codes")), QStringLiteral("codes"));
}
