// The result grids' pop-up menu, opened with a real right click: hand-off of the marked hits to
// a main window on the bus, deleting hits, the column layout reset, the column chooser, the
// display settings, CSV, printing to PDF, printer set-up and margins.
#include "platform/forms/FileDialogs.h"
#include "screening/ui/ResultPopup.h"

#include "screening/engine/StockListFile.h"
#include "screening/ui/ColItmSel.h"
#include "screening/ui/QVSADDReg.h"
#include "screening/ui/ResultGrid.h"
#include "screening/ui/tests/ScreenWindowFixture.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/EnterChecks.h"

#include "core/ui/QVMargin.h"
#include "core/ui/QVPrint.h"
#include "platform/print/Printer.h"
#include "platform/text/Sjis.h"

#include <QListWidget>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>

using namespace qv;
using namespace qv::scr;
using namespace qv::scr::test;

namespace {

// Builds on the screen window fixture and adds the steps these tests share: run a search, reach
// the grid's menu and read the hits left in the store. Grid row r shows hit r - 4, because four
// title rows come first.
class ResultPopupCase : public ScreenWindowFixture {
protected:
    // A search of condition 3 (every stock, two close columns) on the search panel.
    TResultGrid* searched(const std::function<void()>& beforeShow = {})
    {
        // The database copy comes first, then the caller's extra files, and the window last, so
        // that it starts with everything in place.
        copyDatabase();
        if (beforeShow)
            beforeShow();
        // Bounds of 0 to 999999999 on the close let every stock with a normal price through. The
        // two identical rows exist to give the grid two condition columns, at indices 5 and 6.
        condition(3, {closeRow(0, 999999999), closeRow(0, 999999999)}, QStringLiteral("全銘柄"));
        TMainFrame* f = show();
        searchThroughSetup(3);
        // A fatal assertion cannot be used here, since the function returns a value. The tests
        // click as far down as row 10, which is hit 6, so a handful of hits would not be enough.
        EXPECT_GT(f->Store().Hits.size(), 10u);
        return f->ResultGrid0;
    }
    // Looked up from the current frame at each call, so it is valid only after searched() has
    // shown the window.
    QMenu* menu() { return TResultPopup::Of(*frame).GridPopup; }
    // A copy of the codes in store order, which a test can keep and compare after hits have been
    // deleted.
    std::vector<int> codes() const
    {
        std::vector<int> out;
        for (const THitRecord& h : frame->Store().Hits)
            out.push_back(h.Code);
        return out;
    }
    // The first four characters of the code as the program writes it, for comparison with list
    // files and CSV lines. The index must be below the number of hits.
    QString codeText(int hit) { return frame->Data().CodeText(frame->Store().Hits[size_t(hit)].Code).left(4); }
};

} // namespace

// A keyboard user opens the menu with the menu key or Shift+F10 on the focused, marked row; it
// opens under that row and offers the row's items.
TEST_F(ResultPopupCase, MenuKeysOpenTheMenuUnderTheCurrentRow)
{
    testsupport::JapaneseUiFont font;
    TResultGrid* g = searched();
    ASSERT_NE(g, nullptr);
    // Key presses go to the focused widget of the active window, so the window must be active
    // before the menu keys are tried.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    testsupport::ClickAt(g->viewport(), cellCentre(g, 3, 5));
    ASSERT_EQ(QApplication::focusWidget(), g);
    // The click on row 5 marks hit 1, because 5 - 4 = 1.
    ASSERT_EQ(g->MarkedHits(), (std::vector<int>{1}));
    // The helper returns its findings as text lines, so an empty list is the pass and a failure
    // prints all of them.
    const QStringList problems = testsupport::RowMenuKeyProblems(g, menu());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    // Opening the menu by key must leave the marks alone, as its items act on the marked hits.
    EXPECT_EQ(g->MarkedHits(), (std::vector<int>{1}));
    // The last opening showed the row's items.
    EXPECT_TRUE(TResultPopup::Of(*frame).N4->isVisible());
}

TEST_F(ResultPopupCase, RightClickOpensTheMenuAndHandsTheMarkedHitsOn)
{
    testsupport::JapaneseUiFont font;
    TResultGrid* g = searched();
    ASSERT_NE(g, nullptr);
    // On a title row the hand-off items stay hidden; the layout and display items show.
    ASSERT_TRUE(rightClick(g, 3, 1, menu()));
    TResultPopup& p = TResultPopup::Of(*frame);
    EXPECT_FALSE(p.N4->isVisible());
    EXPECT_FALSE(p.ChartMenu->menuAction()->isVisible());
    EXPECT_TRUE(p.TableMenuItem0s[0]->isVisible());
    EXPECT_TRUE(p.SizeMenu->menuAction()->isVisible());
    // The menu is closed again before the next right click opens it with another set of items.
    menu()->close();

    // A right click on an unmarked data row marks it and offers every item.
    ASSERT_TRUE(rightClick(g, 3, 5, menu()));
    // Nothing was marked before, so the right click itself has to mark the row; otherwise the
    // items would have no hit to act on.
    EXPECT_EQ(g->MarkedHits(), (std::vector<int>{1}));
    for (QAction* a : {p.N4, p.N5, p.N8, p.N6, p.Delete2, p.N25, p.SaveCSV2, p.Print4, p.N10, p.N12})
        EXPECT_TRUE(a->isVisible()) << a->text().toStdString();
    EXPECT_FALSE(p.N21->isVisible());
    EXPECT_EQ(p.Delete2->text(), QStringLiteral("選択銘柄の消去"));
    EXPECT_FALSE(p.N16->isEnabled()) << "no home page file";
    chooseItem(menu(), QStringLiteral("日足"), QStringLiteral("ﾁｬｰﾄ表示"));
    // Checked fatally, because the lines below index into got and would read past its end if the
    // message had not come.
    ASSERT_TRUE(received(1));
    EXPECT_EQ(got[0].msg, WM_QV_SHOWCHART);
    EXPECT_EQ(LowHalf(got[0].wp), frame->Store().Hits[1].Code);
    // One marked hit and chart kind 2 give 1 * 100 + 2 = 102.
    EXPECT_EQ(LowHalf(got[0].lp), 102);
    // The high half carries the number of the searched condition, which also names the list file
    // to read.
    EXPECT_EQ(HighHalf(got[0].lp), 3);
    // The list's first line is the search date followed by the target caption in Shift-JIS; the
    // entries begin after its line end.
    EXPECT_TRUE(got[0].file.startsWith("20240110" + toSjis(QStringLiteral("全銘柄")) + "\r\n"))
        << got[0].file.left(40).toStdString();

    // Two marked rows: the new-window chart, the board with both codes, the company page.
    testsupport::ClickAt(g->viewport(), cellCentre(g, 3, 7), Qt::LeftButton, Qt::ControlModifier);
    ASSERT_EQ(g->MarkedHits(), (std::vector<int>{1, 3}));
    // A right click on a row that is already marked keeps the other marks, so both hits are still
    // handed on.
    ASSERT_TRUE(rightClick(g, 3, 7, menu()));
    chooseItem(menu(), QStringLiteral("週足"), QStringLiteral("新しいｳｨﾝﾄﾞｳでﾁｬｰﾄ表示"));
    ASSERT_TRUE(received(2));
    // Two marks and kind 12 make 2 * 100 + 12 = 212.
    EXPECT_EQ(LowHalf(got[1].lp), 212);
    // The header line has the same length as in the first list. After its two line-end bytes come
    // two entries of five bytes each, four for the code and one for the market digit, which makes
    // the 10.
    EXPECT_EQ(got[1].file.size(), got[0].file.indexOf("\r\n") + 2 + 10) << "the two marked hits only";
    ASSERT_TRUE(rightClick(g, 3, 7, menu()));
    chooseItem(menu(), QStringLiteral("ボード表示"));
    ASSERT_TRUE(received(3));
    EXPECT_EQ(got[2].msg, WM_QV_RELOADBOARD);
    // The board and the list table share one message; wp 0 asks for the board and 1 for the list
    // table.
    EXPECT_EQ(got[2].wp, 0);
    // One line per marked hit and no header, so two line ends mean two stocks.
    EXPECT_EQ(got[2].file.count('\n'), 2);
    EXPECT_TRUE(got[2].file.startsWith(codeText(1).toLatin1()));
    ASSERT_TRUE(rightClick(g, 3, 7, menu()));
    chooseItem(menu(), QStringLiteral("企業情報表示"));
    ASSERT_TRUE(received(4));
    EXPECT_EQ(got[3].msg, WM_QV_SHOWCOMPANY);
    // With several rows marked, the company page is asked for the first marked hit, not for the
    // row that was clicked.
    EXPECT_EQ(LowHalf(got[3].wp), frame->Store().Hits[1].Code);
    EXPECT_TRUE(g->isEnabled());
    // Ctrl+A, then "全銘柄消去" empties the table.
    QTest::keyClick(g, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(g->MarkedHits().size(), frame->Store().Hits.size());
    ASSERT_TRUE(rightClick(g, 3, 4, menu()));
    chooseItem(menu(), QStringLiteral("全銘柄消去"));
    EXPECT_TRUE(frame->Store().Hits.empty());
    // Removing hits sets Saved to 1 in the search header; the test on deleting single hits expects
    // the same.
    EXPECT_EQ(frame->Store().Search.Saved, 1);
    // An empty table keeps one blank row below its four title rows, so the count is 5 and not 4.
    EXPECT_EQ(g->RowCount(), 5);
}

TEST_F(ResultPopupCase, DeletingKeepsTheOrderAndTheLayoutResetsAsChosen)
{
    testsupport::JapaneseUiFont font;
    TResultGrid* g = searched();
    const std::vector<int> before = codes();
    // Hits 3 and 7 marked with Ctrl+clicks, then deleted.
    testsupport::ClickAt(g->viewport(), cellCentre(g, 3, 6), Qt::LeftButton, Qt::ControlModifier);
    testsupport::ClickAt(g->viewport(), cellCentre(g, 3, 10), Qt::LeftButton, Qt::ControlModifier);
    ASSERT_EQ(g->MarkedHits(), (std::vector<int>{2, 6}));
    ASSERT_TRUE(rightClick(g, 3, 10, menu()));
    chooseItem(menu(), QStringLiteral("選択銘柄の消去"));
    std::vector<int> expected = before;
    // The higher index goes first. Erasing index 2 first would move the hit at 6 down to 5, and
    // the second erase would take the wrong one.
    expected.erase(expected.begin() + 6);
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(codes(), expected);
    EXPECT_EQ(g->RowCount(), int(expected.size()) + 4);
    // Marks must not carry over to the hits that moved up into the deleted rows.
    EXPECT_TRUE(g->MarkedHits().empty());
    EXPECT_EQ(frame->Store().Search.Saved, 1);

    // Column 7 (second condition) hidden with Alt+click, column 6 dragged to the front.
    testsupport::ClickAt(g->viewport(), cellCentre(g, 6, 0), Qt::LeftButton, Qt::AltModifier);
    // A hidden column keeps its place in the grid with width 0, so hiding does not shift the
    // indices of the others.
    ASSERT_EQ(g->ColWidths(6), 0);
    // Dropping column index 5 on index 0 puts id 6 first, so the order becomes 6, 1, 2, 3, 4, 5,
    // 7. The hidden column 7 stays last.
    testsupport::Drag(g->viewport(), cellCentre(g, 5, 0), cellCentre(g, 0, 0));
    ASSERT_EQ(frame->Store().Search.ColumnOrder[0], 6);
    // A width that is clearly not the default, so that the reset has something to undo.
    g->SetColWidths(2, 200);
    const int codeDefault = g->DefaultColumnWidth(1);
    // "列幅を元に戻す": default widths, the hidden column stays hidden, the order stays.
    ASSERT_TRUE(rightClick(g, 3, 4, menu()));
    chooseItem(menu(), QStringLiteral("列幅を元に戻す"));
    EXPECT_EQ(frame->Store().Search.ColumnOrder[0], 6);
    // Width 0 means hidden. Resetting this one to its default as well would bring the column back.
    EXPECT_EQ(frame->Store().Search.Widths[6], 0);
    EXPECT_EQ(frame->Store().Search.Widths[0], codeDefault);
    // "順番を元に戻す": the plain order, widths kept with their columns.
    ASSERT_TRUE(rightClick(g, 3, 4, menu()));
    chooseItem(menu(), QStringLiteral("順番を元に戻す"));
    EXPECT_EQ(frame->Store().Search.ColumnOrder[0], 1);
    // The second condition's column is still hidden after the order is reset, since its width
    // travels with it.
    EXPECT_EQ(g->ColWidths(6), 0);
    // The first condition's column is back at index 5, which its title confirms.
    EXPECT_TRUE(g->Cell(5, 0).contains(QStringLiteral("終値"))) << g->Cell(5, 0).toStdString();
    // "初期状態に戻す": every condition column back at its default width.
    ASSERT_TRUE(rightClick(g, 3, 4, menu()));
    chooseItem(menu(), QStringLiteral("初期状態に戻す"));
    // Of the three resets this is the one that shows a hidden column again.
    EXPECT_EQ(g->ColWidths(6), g->DefaultColumnWidth(6));
    EXPECT_EQ(g->ColWidths(1), g->DefaultColumnWidth(1)) << "the time column of a search on the newest bar";
}

// Enter at the column chooser's opening is OK's: the box closes with the checks as they were, not
// inverted by 反転, the first button of its Tab order.
TEST_F(ResultPopupCase, EnterOnTheColumnChooserAnswersOk)
{
    testsupport::JapaneseUiFont font;
    TResultGrid* g = searched();
    const int shown = g->ColWidths(6);
    // The column has to be visible at the start, or the last check could not tell an inverted
    // choice from an untouched one.
    ASSERT_GT(shown, 0);
    // Starting with a failure text makes the test fail if the chooser never appears and the hook
    // never runs.
    std::string problems = "never opened";
    bool stayed = false;
    // The hook must be in place before the menu item is chosen, because the dialog runs modally
    // and the test cannot continue below until it closes.
    onModal<TColItmSelF>([&](TColItmSelF* c) {
        problems = testsupport::EnterAtEachStop(c).join(u'\n').toStdString();
        ASSERT_TRUE(testsupport::TakeKeyboard(c));
        testsupport::TypeKey(Qt::Key_Return);
        stayed = c->isVisible();
        // If Enter did not close the box, it is closed here, so the test reports a failure instead
        // of hanging in the modal dialog.
        if (stayed)
            c->reject();
    });
    ASSERT_TRUE(rightClick(g, 3, 4, menu()));
    chooseItem(menu(), QStringLiteral("項目表示設定"));
    EXPECT_EQ(problems, "");
    EXPECT_FALSE(stayed) << "Enter left the box open";
    EXPECT_EQ(g->ColWidths(6), shown) << "反転 hid the shown column";
}

TEST_F(ResultPopupCase, ColumnChooserDisplaySettingsAndCsv)
{
    testsupport::JapaneseUiFont font;
    TResultGrid* g = searched();
    // The column chooser: unchecking the second condition hides its column.
    onModal<TColItmSelF>([](TColItmSelF* c) {
        ExpectGoodLayout(c);
        // One entry per grid column: five fixed columns and the two conditions. Item 6 is
        // therefore the second condition.
        ASSERT_EQ(c->ItemListBox->count(), 7);
        QListWidgetItem* item = c->ItemListBox->item(6);
        testsupport::ClickAt(c->ItemListBox->viewport(), c->ItemListBox->visualItemRect(item).center());
        // The click moves to the item and Space toggles its check mark, as a user would do it.
        testsupport::Key(c->ItemListBox, Qt::Key_Space);
        EXPECT_EQ(item->checkState(), Qt::Unchecked);
        testsupport::ClickControl(c->OrgSdButton2);
    });
    ASSERT_TRUE(rightClick(g, 3, 4, menu()));
    chooseItem(menu(), QStringLiteral("項目表示設定"));
    EXPECT_EQ(g->ColWidths(6), 0);
    // The neighbouring condition column keeps its default width, so just the unchecked one has
    // gone.
    EXPECT_EQ(g->ColWidths(5), g->DefaultColumnWidth(6));

    // Display settings of slot 0, shown checked when the menu opens again.
    struct Step {
        QString sub, item;
    };
    // Each step names a submenu and the item chosen in it. The same pairs are used again below to
    // check which items carry the mark.
    const Step steps[] = {{QStringLiteral("背景色変更"), QStringLiteral("背景を明るくする")},
                          {QStringLiteral("ﾌｫﾝﾄｻｲｽﾞ変更"), QStringLiteral("最大")},
                          {QStringLiteral("ﾌｫﾝﾄｽﾀｲﾙ変更"), QStringLiteral("細字")},
                          {QStringLiteral("行の高さ変更"), QStringLiteral("大")},
                          {QStringLiteral("ﾀﾞﾌﾞﾙｸﾘｯｸ時の動作設定"), QStringLiteral("何も表示しない")}};
    for (const Step& s : steps) {
        ASSERT_TRUE(rightClick(g, 3, 4, menu()));
        chooseItem(menu(), s.item, s.sub);
    }
    const TGridRegInfo& reg = ScreenSettings().Reg.Grid;
    EXPECT_EQ(reg.FontColorNo[0], 1);
    // The same value that colour scheme 1 gives for its entry 1 in the rules test.
    EXPECT_EQ(g->Color(), TColor(13697023));
    EXPECT_EQ(reg.FontSizeNo[0], 2);
    // Size setting 2 leads to a font size of 13, which the row height check below builds on.
    EXPECT_EQ(g->Font().Size(), 13);
    EXPECT_EQ(reg.FontThickness[0], 1);
    EXPECT_EQ(reg.FontHighNo[0], 3);
    // The row height depends on both the font size and the height setting, so the size chosen two
    // steps earlier has to be included.
    EXPECT_EQ(g->DefaultRowHeight(), GridRowHeight(13, 3));
    // The largest 32-bit integer is the stored value for a double click that shows nothing.
    EXPECT_EQ(reg.WCAction[0], 2147483647);
    ASSERT_TRUE(rightClick(g, 3, 4, menu()));
    TResultPopup& p = TResultPopup::Of(*frame);
    for (const Step& s : steps)
        for (QMenu* m : {p.ColourMenu, p.SizeMenu, p.StyleMenu, p.HeightMenu, p.ActionMenu}) {
            if (m->title() != s.sub)
                continue;
            // Going through all actions of the submenu checks both sides: the chosen item is
            // ticked and the others are not.
            for (QAction* a : m->actions())
                EXPECT_EQ(a->isChecked(), a->text() == s.item) << a->text().toStdString();
        }
    menu()->close();
    // The double click now does nothing.
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cellCentre(g, 3, 4));
    // Pending events are processed first, so that a message caused by the double click would have
    // arrived before the check.
    QApplication::processEvents();
    EXPECT_TRUE(got.empty());

    // CSV: the proposal, the hidden column left out, the folder kept.
    QTemporaryDir out;
    QString title, proposedFolder, name;
    // Stands in for the file dialog and records what was proposed. It captures the locals by
    // reference, so it may run only while this test's variables exist; the second export below
    // uses it again.
    p.ChooseCsvFile = [&](const QString& t, const QString& f, const QString& n) {
        title = t, proposedFolder = f, name = n;
        return out.path() + QStringLiteral("/result.csv");
    };
    ASSERT_TRUE(rightClick(g, 3, 4, menu()));
    chooseItem(menu(), QStringLiteral("ﾃﾞｰﾀをCSVで保存"));
    EXPECT_EQ(title, QStringLiteral("検索データの保存"));
    // No folder kept yet: the user's documents, not the program's data folder.
    EXPECT_EQ(proposedFolder, FileDialogFolder());
    // The proposed name ends in the condition number padded to three digits, here 003.
    EXPECT_EQ(name, QStringLiteral("XKKEK003"));
    // Just the folder part is kept, without the file name.
    EXPECT_EQ(reg.CsvInitialDir, out.path());
    QFile csv(out.path() + QStringLiteral("/result.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    const QByteArray first = codeText(0).toLatin1();
    // The row is found by the first hit's code, because title lines come before the data.
    const auto row =
        std::find_if(lines.begin(), lines.end(), [&first](const QByteArray& l) { return l.contains(first); });
    ASSERT_NE(row, lines.end()) << lines.join('|').left(400).toStdString();
    // A comma follows each written cell, the last one included, so six shown columns make six
    // commas.
    EXPECT_EQ(row->count(','), 6) << "six shown columns, the hidden last one left out: " << row->toStdString();
    // Splitting at the line feed leaves the carriage return of the line end on the row.
    EXPECT_TRUE(row->endsWith(",\r")) << row->toStdString();
    ASSERT_TRUE(rightClick(g, 3, 4, menu()));
    chooseItem(menu(), QStringLiteral("ﾃﾞｰﾀをCSVで保存"));
    EXPECT_EQ(proposedFolder, out.path()) << "the next dialog starts in the last folder";
}

TEST_F(ResultPopupCase, PrintsToPdfAndKeepsPrinterAndMarginSettings)
{
    testsupport::JapaneseUiFont font;
    TResultGrid* g = searched();
    QTemporaryDir out;
    const QString pdf = out.path() + QStringLiteral("/result.pdf");
    // With an output file set, the print goes to this PDF and needs no real printer.
    Printer().SetOutputFileName(pdf);
    ScreenSettings().Reg.Orientation = 1;
    // Colour is off at the start, so the click on the colour box in the dialog turns it on.
    ScreenSettings().Reg.ColorFlag = 0;
    int starred = 0;
    // Column 2 holds the codes and its first two characters the stars. Without a starred code, the
    // search for blue on the page would prove nothing.
    for (int r = 4; r < g->RowCount(); ++r)
        starred += g->Cell(2, r).left(2).contains(u'*');
    ASSERT_GT(starred, 0) << "some codes print in blue";
    // Starts as the opposite of what is expected, so a dialog that never opened fails the
    // comparison.
    TPrinterOrientation during = poPortrait;
    onModal<TPrnGridForm>([&during](TPrnGridForm* d) {
        during = Printer().Orientation();
        ExpectGoodLayout(d);
        testsupport::ClickControl(d->ColorBox());
        testsupport::ClickControl(d->PrintButton());
    });
    ASSERT_TRUE(rightClick(g, 3, 4, menu()));
    chooseItem(menu(), QStringLiteral("印刷"));
    // Printing may take a while after the button is pressed, so the test waits up to 20 seconds
    // for the dialog to close before it looks at the file.
    ASSERT_TRUE(pumpUntil([] { return !QApplication::activeModalWidget(); }, 20000));
    EXPECT_EQ(during, poLandscape);
    EXPECT_EQ(ScreenSettings().Reg.ColorFlag, 1) << "the dialog's colour choice is kept";
    ASSERT_TRUE(QFile::exists(pdf));
    // The page is looked at only where the pdftoppm tool is installed; elsewhere the file's
    // existence is the whole check.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-f"),
                           QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf,
                           out.path() + QStringLiteral("/page")});
        QImage page;
        // The number part of the image name is not fixed, so the page is found by pattern; only
        // page 1 was asked for.
        for (const QString& n : QDir(out.path()).entryList({QStringLiteral("page*.png")}))
            page.load(out.path() + u'/' + n);
        ASSERT_FALSE(page.isNull());
        EXPECT_GT(page.width(), page.height()) << "landscape";
        int dark = 0, blue = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                dark += qGray(c.rgb()) < 128;
                // The bounds are loose because at 30 dots per inch thin characters blend with the
                // background.
                blue += c.blue() > 150 && c.red() < 100 && c.green() < 100;
            }
        EXPECT_GT(dark, 100) << "the page holds the table";
        EXPECT_GT(blue, 0) << "starred codes in blue";
    }
    // Printer set-up: the stored orientation goes into the dialog and comes back on OK. Without a
    // print queue here, the set-up's printer is the PDF file.
    Printer().SetOutputFileName(out.path() + QStringLiteral("/setup.pdf"));
    for (int orientation : {0, 1}) {
        ScreenSettings().Reg.Orientation = orientation;
        // Preset to the wrong answer for each round, so the comparison below passes only if the
        // dialog hook really ran.
        TPrinterOrientation shown = orientation ? poPortrait : poLandscape;
        onModal<QPrintDialog>([&shown](QPrintDialog* d) {
            shown = Printer().Orientation();
            // Its default button ("OK") accepts the set-up.
            QPushButton* ok = nullptr;
            // The dialog's buttons belong to Qt, with no member to reach them by, so the visible
            // default button is searched for.
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->isDefault() && b->isVisible())
                    ok = b;
            ASSERT_NE(ok, nullptr);
            testsupport::ClickControl(ok);
        });
        ASSERT_TRUE(rightClick(g, 3, 4, menu()));
        chooseItem(menu(), QStringLiteral("ﾌﾟﾘﾝﾀｰ設定"));
        ASSERT_TRUE(pumpUntil([] { return !QApplication::activeModalWidget(); }, 10000));
        EXPECT_EQ(shown, orientation ? poLandscape : poPortrait);
        EXPECT_EQ(ScreenSettings().Reg.Orientation, orientation);
    }
    // Printer() is shared, so the output file is cleared before the following steps and tests.
    Printer().SetOutputFileName(QString());

    // Margins: typed into the dialog and stored on OK.
    onModal<TMarginForm>([](TMarginForm* m) {
        ExpectGoodLayout(m);
        // Selecting the old number first makes the typed digits replace it instead of being added
        // to it.
        m->LeftBox()->selectAll();
        QTest::keyClicks(m->LeftBox(), QStringLiteral("12"));
        testsupport::ClickControl(m->findChild<QPushButton*>(QStringLiteral("OKButton")));
    });
    ASSERT_TRUE(rightClick(g, 3, 4, menu()));
    chooseItem(menu(), QStringLiteral("ﾏｰｼﾞﾝ設定"));
    ASSERT_TRUE(pumpUntil([] { return !QApplication::activeModalWidget(); }, 10000));
    EXPECT_EQ(ScreenSettings().Reg.MarginLeft, 12);
}

TEST_F(ResultPopupCase, ListTableRegistrationHomePageBoldAndRowHeight)
{
    testsupport::JapaneseUiFont font;
    // The address file must exist before the window is shown. It has a line for every number from
    // 1301 to 9999, so the stocks clicked below have an address whichever codes the search
    // returns.
    TResultGrid* g = searched([this] {
        QFile hp(folder + QStringLiteral("HOMEPAGE.DAT"));
        ASSERT_TRUE(hp.open(QIODevice::WriteOnly));
        for (int code = 1301; code <= 9999; ++code)
            hp.write(QByteArray::number(code) + " http://127.0.0.1:9/company/" + QByteArray::number(code) + "\r\n");
    });
    TResultPopup& p = TResultPopup::Of(*frame);
    QStringList opened;
    // Replaces the opening of a page with a record of the address, so no browser starts.
    p.OpenAddress = [&opened](const QString& a) { opened << a; };
    testsupport::ClickAt(g->viewport(), cellCentre(g, 3, 4));
    testsupport::ClickAt(g->viewport(), cellCentre(g, 3, 6), Qt::LeftButton, Qt::ControlModifier);
    // Rows 4 and 6 are hits 0 and 2; the unmarked hit between them must not turn up in the lists
    // below.
    ASSERT_EQ(g->MarkedHits(), (std::vector<int>{0, 2}));

    // The list table gets both marked stocks.
    ASSERT_TRUE(rightClick(g, 3, 6, menu()));
    chooseItem(menu(), QStringLiteral("一覧表示"));
    ASSERT_TRUE(received(1));
    EXPECT_EQ(got[0].msg, WM_QV_RELOADBOARD);
    // The same message as for the board, with wp 1 to select the list table.
    EXPECT_EQ(got[0].wp, 1);
    EXPECT_EQ(got[0].file.count('\n'), 2);
    EXPECT_TRUE(got[0].file.startsWith(codeText(0).toLatin1()));

    // The home page of the stock under the pointer.
    ASSERT_TRUE(rightClick(g, 3, 6, menu()));
    ASSERT_TRUE(p.N16->isEnabled());
    chooseItem(menu(), QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞ表示"));
    // Hit 0 is marked too and comes first, but the address opened belongs to row 6, the one under
    // the pointer.
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://127.0.0.1:9/company/") + codeText(2)});

    // Registration writes the marked stocks into the list chosen in the add-to-list dialog.
    onModal<TKekAddForm>([](TKekAddForm* d) {
        // Chooses the first row of the dialog's grid, which leads to stock list 1, the file read
        // below.
        ClickCell(d->AddRegListGrid, 1, 1);
        testsupport::ClickControl(d->SaveBtn);
    });
    ASSERT_TRUE(rightClick(g, 3, 6, menu()));
    chooseItem(menu(), QStringLiteral("銘柄登録"));
    ASSERT_TRUE(pumpUntil([] { return !QApplication::activeModalWidget(); }, 10000));
    QFile list(folder + StockListFileName(1));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The entries begin after 34 bytes of header. Each takes five bytes, so two stocks give 10 and
    // the second code starts at offset 5.
    const QByteArray entries = list.readAll().mid(34);
    ASSERT_EQ(entries.size(), 10);
    EXPECT_EQ(entries.mid(0, 4), codeText(0).toLatin1());
    EXPECT_EQ(entries.mid(5, 4), codeText(2).toLatin1());

    // Font style and row height.
    struct Step {
        QString sub, item;
        int thickness, height;
    };
    // The steps build on each other: a font style step leaves the height as it was and a height
    // step leaves the style, so each row states both values expected at that point.
    const Step steps[] = {{QStringLiteral("ﾌｫﾝﾄｽﾀｲﾙ変更"), QStringLiteral("細字"), 1, 1},
                          {QStringLiteral("ﾌｫﾝﾄｽﾀｲﾙ変更"), QStringLiteral("太字"), 2, 1},
                          {QStringLiteral("行の高さ変更"), QStringLiteral("大"), 2, 3},
                          {QStringLiteral("行の高さ変更"), QStringLiteral("中"), 2, 2},
                          {QStringLiteral("行の高さ変更"), QStringLiteral("小"), 2, 1}};
    const TGridRegInfo& reg = ScreenSettings().Reg.Grid;
    for (const Step& s : steps) {
        ASSERT_TRUE(rightClick(g, 3, 4, menu()));
        chooseItem(menu(), s.item, s.sub);
        SCOPED_TRACE(s.item.toStdString());
        EXPECT_EQ(reg.FontThickness[0], s.thickness);
        // Only thickness 2 sets the bold bit; thickness 1 must clear it.
        EXPECT_EQ(g->Font().Style & fsBold, s.thickness == 2 ? fsBold : 0);
        EXPECT_EQ(reg.FontHighNo[0], s.height);
        // The expected height is worked out from the font size in use, as the steps do not set
        // one.
        EXPECT_EQ(g->DefaultRowHeight(), GridRowHeight(g->Font().Size(), s.height));
    }
}
