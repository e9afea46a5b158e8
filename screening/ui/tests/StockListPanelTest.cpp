// The screening window's stock-list panel with real clicks: the list of numbered lists in its
// five modes (new, edit, copy, delete, search target), a list's stocks with their market marks,
// row marks by click, drag, Ctrl+click, wheel and "全銘柄選択", and the hand-off of marked rows
// to a main window on the bus (board, list table, chart, company page).
#include "screening/ui/StockListPanel.h"

#include "screening/engine/StockListFile.h"
#include "screening/engine/tests/StockIndexFixture.h"
#include "screening/ui/QVSCodeReg.h"
#include "screening/ui/tests/ScreenWindowFixture.h"

#include "platform/text/Sjis.h"

#include <QDate>
#include <QPushButton>
#include <QRadioButton>

using namespace qv;
using namespace qv::scr;
using namespace qv::scr::test;

namespace {

class StockListPanelCase : public ScreenWindowFixture {
protected:
    // The database with its index rewritten: the first code on Nagoya (メイン), the second a
    // JASDAQ listing, the third a 225 stock with margin trading; the others on Tokyo Prime.
    void SetUp() override
    {
        ScreenWindowFixture::SetUp();
        copyDatabase();
        TScreenData d(folder);
        // The market's stocks from the index, and a code table for them (the communication
        // run leaves one).
        ASSERT_TRUE(d.OpenStockIndexFile());
        for (int code = kFirstCode; code <= 9999 && codes.size() < 40; ++code) {
            TStockIndexRecord rec;
            if (d.ReadStockIndexRecord(rec, code) && rec.at(1, 1).RecordNo != kNoRecord)
                codes.push_back(code);
        }
        d.CloseStockIndexFile();
        ASSERT_EQ(codes.size(), 40u);
        for (int code : codes) {
            TCodeNameRec r;
            r.setCodeNo(uint16_t(code));
            r.setCodeText(QByteArray::number(code));
            r.setName(QByteArray(12, ' '));
            r.setMarket(1);
            d.CodeNames.push_back(r);
        }
        ASSERT_TRUE(d.SaveCodeNameTable());
        std::vector<TListing> listings;
        std::vector<std::pair<QString, char>> entries;
        for (size_t i = 0; i < codes.size(); ++i) {
            TListing l{codes[i], 1, 1, 11};
            if (i == 0)
                l = {codes[i], 3, 3, 12};
            else if (i == 1)
                l = {codes[i], 3, 9, 10};
            else if (i == 2)
                l = {codes[i], 1, 1, 11, true, true};
            listings.push_back(l);
            entries.emplace_back(d.CodeText(codes[i]).left(4), i < 2 ? '3' : '1');
        }
        ASSERT_TRUE(WriteStockIndex(folder, listings));
        ASSERT_TRUE(WriteCodeListFile(d, 2, QStringLiteral("ABC"), entries));
        ASSERT_TRUE(WriteCodeListFile(d, 5, QStringLiteral("DEF"), {entries[3], entries[4], entries[5]}));
        codeTexts.clear();
        for (int c : codes)
            codeTexts << d.CodeText(c).left(4);
    }
    TStockListPanel& panel() { return *frame->StockPanel; }
    // Shows the panel with list `number` chosen.
    void openList(int number)
    {
        testsupport::ClickControl(frame->MainMenuButton[3]);
        ASSERT_EQ(frame->CurrentPanel, 4);
        TStringGrid* l = frame->RegListGrid;
        for (int r = 1; r < l->RowCount(); ++r)
            if (l->Cell(0, r).trimmed().toInt() == number) {
                l->SetTopRow(std::max(1, r - 2));
                testsupport::ClickAt(l->viewport(), cellCentre(l, 1, r));
                break;
            }
        ASSERT_EQ(panel().SelectedListNumber, number);
    }
    void chooseMode(int mode) { testsupport::ClickControl(panel().RadioButton[size_t(mode - 1)]); }
    int rowOf(TStringGrid* g, int number)
    {
        for (int r = 1; r < g->RowCount(); ++r)
            if (g->Cell(0, r).trimmed().toInt() == number)
                return r;
        return -1;
    }
    void clickRow(TStringGrid* g, int number)
    {
        const int r = rowOf(g, number);
        ASSERT_GT(r, 0);
        g->SetTopRow(std::max(1, r - 2));
        testsupport::ClickAt(g->viewport(), cellCentre(g, 1, r));
    }
    void clickCode(int row, Qt::KeyboardModifiers mods = {})
    {
        testsupport::ClickAt(frame->RegCodeGrid->viewport(), cellCentre(frame->RegCodeGrid, 2, row), Qt::LeftButton,
                             mods);
    }
    void popup(int row, const QString& item, const QString& sub = QString())
    {
        ASSERT_TRUE(rightClick(frame->RegCodeGrid, 2, row, panel().CodeListPopup));
        chooseItem(panel().CodeListPopup, item, sub);
    }
    QByteArray entry(int i) const { return codeTexts[i].toLatin1() + (i < 2 ? (i == 0 ? "3" : "1") : "1"); }

    std::vector<int> codes;
    QStringList codeTexts;
    std::shared_ptr<std::vector<BoxSeen>> seen = std::make_shared<std::vector<BoxSeen>>();
};

} // namespace

TEST_F(StockListPanelCase, ListsTheirStocksAndTheFiveModes)
{
    testsupport::JapaneseUiFont font;
    show();
    openList(2);
    TStringGrid* l = frame->RegListGrid;
    TStringGrid* c = frame->RegCodeGrid;
    EXPECT_EQ(l->RowCount(), 1000) << "mode 1: every number";
    EXPECT_EQ(l->Cell(1, 1), QStringLiteral("-- 未登録 --"));
    EXPECT_EQ(l->Cell(1, 2), QStringLiteral("ABC"));
    EXPECT_EQ(l->Cell(3, 2), QStringLiteral("    40"));
    ASSERT_EQ(c->RowCount(), 41);
    EXPECT_EQ(c->Cell(0, 1), QStringLiteral("    1"));
    EXPECT_EQ(c->Cell(1, 1), QStringLiteral("名Ｍ"));
    EXPECT_EQ(c->Cell(1, 2), QStringLiteral("東  "));
    EXPECT_EQ(c->Cell(1, 4), QStringLiteral("東Ｐ"));
    EXPECT_EQ(c->Cell(2, 3), QStringLiteral("**") + codeTexts[2]);
    EXPECT_EQ(c->Cell(2, 4), QStringLiteral("  ") + codeTexts[3]);
    ExpectGoodLayout(frame.get(), {{}, {{QStringLiteral("RegCodeGrid"), 3}, {QStringLiteral("RegListGrid"), 3}}});

    // Edit mode lists only the existing lists; a list without a file shows no stocks.
    chooseMode(2);
    EXPECT_EQ(l->RowCount(), 3);
    EXPECT_EQ(l->Cell(0, 2), QStringLiteral("  5"));

    // Target: "実行" on list 5.
    clickRow(l, 5);
    chooseMode(5);
    clickRow(l, 5);
    testsupport::ClickControl(panel().SpeedButton4);
    EXPECT_EQ(ScreenSettings().Reg.SelectRegCodeNo, 5);

    // Copy list 2 onto 7.
    chooseMode(3);
    ASSERT_TRUE(frame->RegCopyGrid->isVisible());
    EXPECT_FALSE(c->isVisible());
    EXPECT_TRUE(l->Cell(1, 0).endsWith(QStringLiteral(" （複写元）")));
    EXPECT_TRUE(frame->RegCopyGrid->Cell(1, 0).endsWith(QStringLiteral(" （複写先）")));
    ExpectGoodLayout(frame.get(), {{}, {{QStringLiteral("RegCopyGrid"), 2}, {QStringLiteral("RegListGrid"), 3}}});
    clickRow(l, 2);
    clickRow(frame->RegCopyGrid, 7);
    testsupport::ClickControl(panel().SpeedButton4);
    QFile two(folder + StockListFileName(2)), seven(folder + StockListFileName(7));
    ASSERT_TRUE(two.open(QIODevice::ReadOnly) && seven.open(QIODevice::ReadOnly));
    EXPECT_EQ(seven.readAll(), two.readAll());
    EXPECT_EQ(rowOf(l, 7), 3) << "the copy is listed";

    // Delete the target list: asked first, the target choice goes.
    chooseMode(4);
    clickRow(l, 5);
    AnswerNextBox(seen, Answer::Yes);
    testsupport::ClickControl(panel().SpeedButton4);
    WaitBoxesGone();
    ASSERT_EQ(seen->size(), 1u);
    EXPECT_EQ(seen->at(0).line1, QStringLiteral("選択されたファイルは削除されます。"));
    EXPECT_FALSE(QFile::exists(folder + StockListFileName(5)));
    EXPECT_EQ(ScreenSettings().Reg.SelectRegCodeNo, 0);

    // New: the editor opens for the selected free number.
    chooseMode(1);
    clickRow(l, 1);
    QString number;
    onModal<TCodeRegForm>([&number](TCodeRegForm* f) {
        number = f->TourokuNoPanel->text();
        testsupport::ClickControl(f->CloseBtn);
    });
    testsupport::ClickControl(panel().SpeedButton4);
    EXPECT_EQ(number, QStringLiteral("001"));
    EXPECT_FALSE(QApplication::activeModalWidget());
}

TEST_F(StockListPanelCase, AllNumbersUsedWarnsAndOpensNoEditor)
{
    QFile two(folder + StockListFileName(2));
    ASSERT_TRUE(two.open(QIODevice::ReadOnly));
    const QByteArray bytes = two.readAll();
    for (int n = 1; n <= 999; ++n) {
        QFile f(folder + StockListFileName(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    show();
    openList(2);
    AnswerNextBox(seen);
    testsupport::ClickControl(panel().SpeedButton4);
    WaitBoxesGone();
    ASSERT_EQ(seen->size(), 1u);
    EXPECT_EQ(seen->at(0).title, QStringLiteral("警告"));
    EXPECT_EQ(seen->at(0).line1, QStringLiteral("登録ファイルが９９９番まで全て使用済みです。"));
    EXPECT_EQ(seen->at(0).line2, QStringLiteral("使用しない登録ファイルを削除してから"));
}

TEST_F(StockListPanelCase, MarkedRowsReachTheMainProgram)
{
    testsupport::JapaneseUiFont font;
    show();
    openList(2);
    TStringGrid* c = frame->RegCodeGrid;
    // Rows 2-4 by a drag: the board gets three lines, the list table the same with WParam 1.
    testsupport::Drag(c->viewport(), cellCentre(c, 2, 2), cellCentre(c, 2, 4));
    ASSERT_EQ(panel().MarkedRows(), (std::vector<int>{2, 3, 4}));
    popup(3, QStringLiteral("ボード表示"));
    ASSERT_TRUE(received(1));
    EXPECT_EQ(got[0].msg, WM_QV_RELOADBOARD);
    EXPECT_EQ(got[0].wp, 0);
    EXPECT_EQ(got[0].file, entry(1) + "\r\n" + entry(2) + "\r\n" + entry(3) + "\r\n") << "JASDAQ goes as digit 1";
    popup(3, QStringLiteral("一覧表示"));
    ASSERT_TRUE(received(2));
    EXPECT_EQ(got[1].wp, 1);

    // One row (Nagoya): the daily chart, the whole list written first.
    clickCode(1);
    ASSERT_EQ(panel().MarkedRows(), (std::vector<int>{1}));
    popup(1, QStringLiteral("日足"), QStringLiteral("ﾁｬｰﾄ表示"));
    ASSERT_TRUE(received(3));
    EXPECT_EQ(got[2].msg, WM_QV_SHOWCHART);
    EXPECT_EQ(LowHalf(got[2].wp), codes[0]);
    EXPECT_EQ(HighHalf(got[2].wp), 103);
    EXPECT_EQ(LowHalf(got[2].lp), 102);
    EXPECT_EQ(HighHalf(got[2].lp), 2);
    const QByteArray head = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toLatin1() + "ABC\r\n";
    ASSERT_TRUE(got[2].file.startsWith(head)) << got[2].file.left(20).toStdString();
    EXPECT_EQ(got[2].file.size(), head.size() + 40 * 5);
    EXPECT_EQ(got[2].file.mid(head.size(), 10), entry(0) + entry(1));

    // Two rows: a new chart window, only the marked rows in the list; then the company page.
    clickCode(4, Qt::ControlModifier);
    popup(4, QStringLiteral("日足"), QStringLiteral("新しいｳｨﾝﾄﾞｳでﾁｬｰﾄ表示"));
    ASSERT_TRUE(received(4));
    EXPECT_EQ(LowHalf(got[3].lp), 211);
    EXPECT_EQ(got[3].file, head + entry(0) + entry(3));
    popup(4, QStringLiteral("企業情報表示"));
    ASSERT_TRUE(received(5));
    EXPECT_EQ(got[4].msg, WM_QV_SHOWCOMPANY);
    EXPECT_EQ(got[4].wp, MakeParam(uint16_t(codes[0]), 3));
    EXPECT_EQ(HighHalf(got[4].lp), 2);
    EXPECT_TRUE(c->isEnabled()) << "the grid takes clicks again";

    // Every row marked: the board takes the first 30.
    popup(4, QStringLiteral("全銘柄選択"));
    EXPECT_EQ(panel().MarkedRows().size(), 40u);
    popup(4, QStringLiteral("ボード表示"));
    ASSERT_TRUE(received(6));
    EXPECT_EQ(got[5].file.count('\n'), 30);

    // The wheel marks only the row it moves to.
    clickCode(5);
    testsupport::Wheel(c->viewport(), cellCentre(c, 2, 5), -1);
    EXPECT_EQ(panel().MarkedRows(), (std::vector<int>{6}));
    EXPECT_EQ(c->Row(), 6);
    testsupport::Wheel(c->viewport(), cellCentre(c, 2, 5), 1);
    EXPECT_EQ(panel().MarkedRows(), (std::vector<int>{5}));

    // A double click runs the slot's action (the daily chart by default).
    QTest::mouseDClick(c->viewport(), Qt::LeftButton, {}, cellCentre(c, 2, 5));
    ASSERT_TRUE(received(7));
    EXPECT_EQ(got[6].msg, WM_QV_SHOWCHART);
    EXPECT_EQ(LowHalf(got[6].lp), 102);

    // CSV of the list's stocks.
    QTemporaryDir out;
    QString name;
    panel().ChooseCsvFile = [&](const QString&, const QString&, const QString& n) {
        name = n;
        return out.path() + QStringLiteral("/list.csv");
    };
    popup(5, QStringLiteral("ﾃﾞｰﾀをCSVで保存"));
    EXPECT_EQ(name, QStringLiteral("XKKEK002"));
    QFile csv(out.path() + QStringLiteral("/list.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().count('\n'), 41);
}

TEST_F(StockListPanelCase, ListPopupSetsTheTargetAndTheLook)
{
    testsupport::JapaneseUiFont font;
    show();
    openList(2);
    TStringGrid* l = frame->RegListGrid;
    const int r = rowOf(l, 2);
    ASSERT_TRUE(rightClick(l, 1, r, panel().RegListGridPopUp));
    EXPECT_TRUE(panel().RegListEntry->isEnabled());
    chooseItem(panel().RegListGridPopUp, QStringLiteral("対象銘柄設定"));
    EXPECT_EQ(ScreenSettings().Reg.SelectRegCodeNo, 2);
    ASSERT_TRUE(rightClick(l, 1, r, panel().RegListGridPopUp));
    chooseItem(panel().RegListGridPopUp, QStringLiteral("背景を明るくする"), QStringLiteral("背景色変更"));
    ASSERT_TRUE(rightClick(l, 1, r, panel().RegListGridPopUp));
    chooseItem(panel().RegListGridPopUp, QStringLiteral("最大"), QStringLiteral("ﾌｫﾝﾄｻｲｽﾞ変更"));
    EXPECT_EQ(ScreenSettings().Reg.Grid.FontColorNo[6], 1);
    EXPECT_EQ(ScreenSettings().Reg.Grid.FontSizeNo[6], 2);
    EXPECT_EQ(frame->RegCodeGrid->Font().Size(), 13);
    ExpectGoodLayout(frame.get(), {{}, {{QStringLiteral("RegCodeGrid"), 3}, {QStringLiteral("RegListGrid"), 3}}});
    // A free number offers neither item.
    clickRow(l, 1);
    ASSERT_TRUE(rightClick(l, 1, rowOf(l, 1), panel().RegListGridPopUp));
    EXPECT_FALSE(panel().RegListEntry->isEnabled());
    EXPECT_FALSE(panel().RegListDelete->isEnabled());
    panel().RegListGridPopUp->close();
}

TEST_F(StockListPanelCase, AStockWithoutItsMarketIsAStockRowAndSkippedInTheList)
{
    // Fourteen stocks; the eleventh on Osaka, where it is not listed: its market cell is blank.
    std::vector<std::pair<QString, char>> entries;
    for (int i = 3; i < 17; ++i)
        entries.emplace_back(codeTexts[i], i == 13 ? '2' : '1');
    {
        TScreenData d(folder);
        ASSERT_TRUE(WriteCodeListFile(d, 4, QStringLiteral("GHI"), entries));
    }
    testsupport::JapaneseUiFont font;
    show();
    openList(4);
    TStringGrid* c = frame->RegCodeGrid;
    ASSERT_EQ(c->RowCount(), 15);
    ASSERT_TRUE(c->Cell(1, 11).trimmed().isEmpty());
    ASSERT_EQ(c->Cell(1, 12), QStringLiteral("東Ｐ"));

    // Rows after it are marked by a click and handed by a double click, with the whole list but
    // the stock without a market.
    c->SetTopRow(8);
    clickCode(13);
    EXPECT_EQ(panel().MarkedRows(), (std::vector<int>{13}));
    QTest::mouseDClick(c->viewport(), Qt::LeftButton, {}, cellCentre(c, 2, 13));
    ASSERT_TRUE(received(1));
    EXPECT_EQ(got[0].msg, WM_QV_SHOWCHART);
    EXPECT_EQ(LowHalf(got[0].wp), codes[15]);
    EXPECT_EQ(HighHalf(got[0].wp), 101);
    EXPECT_EQ(HighHalf(got[0].lp), 4);
    QByteArray expected = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toLatin1() + "GHI\r\n";
    for (size_t i = 0; i < entries.size(); ++i)
        if (i != 10)
            expected += entries[i].first.toLatin1() + entries[i].second;
    EXPECT_EQ(got[0].file, expected);

    // The blank row itself is a stock row: a click marks it, and "全銘柄選択" marks all fourteen.
    clickCode(11);
    EXPECT_EQ(panel().MarkedRows(), (std::vector<int>{11}));
    popup(12, QStringLiteral("全銘柄選択"));
    EXPECT_EQ(panel().MarkedRows().size(), 14u);
}
