// The pop-up menus of the condition grids, opened with a real right click: each slot's display
// settings, printing to PDF, deleting conditions from the list, and the condition rows shown by a
// double click on the results panel's condition list.
#include "screening/ui/ListGridPopups.h"

#include "screening/ui/ResultCells.h"
#include "screening/ui/ResultGrid.h"
#include "screening/ui/tests/ScreenWindowFixture.h"

#include "core/ui/QVInfo.h"
#include "core/ui/QVPrint.h"
#include "platform/grid/StringGrid.h"
#include "platform/print/Printer.h"

#include <QRadioButton>

using namespace qv;
using namespace qv::scr;
using namespace qv::scr::test;

namespace {

// Drives the grid pop-up menus for slots 2 to 5 through the real window. Its helper builds the
// data, shows the panel holding a slot's grid and hands that grid back; the tests then right-click
// a cell, choose an item and compare the grid with the stored settings or the files on disk. A
// window must be shown before a menu is asked for, since the menus hang off its frame. Grid
// pointers last only as long as that window, so loops over slots fetch a new one each round.
class ListGridPopupsCase : public ScreenWindowFixture {
protected:
    // Two saved conditions, shown on the panel that holds the slot's grid.
    TStringGrid* shown(int slot)
    {
        copyDatabase();
        // Condition 2 has two rows and condition 5 has one, so a details grid's row count tells
        // which was opened.
        condition(2, {closeRow(0, 100), closeRow(10, 20)}, QStringLiteral("二行"));
        condition(5, {closeRow(0, 999999999)}, QStringLiteral("一行"));
        TMainFrame* f = show();
        // Slots 2 and 3 sit on the results panel (button index 2), slots 4 and 5 on the conditions
        // panel (index 1).
        testsupport::ClickControl(f->MainMenuButton[slot <= 3 ? 2 : 1]);
        if (slot == 3) {
            // The details grid fills from a double click on a condition.
            testsupport::ClickAt(f->KekJknGrid->viewport(), cellCentre(f->KekJknGrid, 1, 1));
            QTest::mouseDClick(f->KekJknGrid->viewport(), Qt::LeftButton, {}, cellCentre(f->KekJknGrid, 1, 1));
            pumpUntil([f] { return f->DetailsGrid->isVisible(); }, 3000);
        }
        return f->ListPopups->GridOf(slot);
    }
    QMenu* menu(int slot) { return frame->ListPopups->MenuOf(slot); }
};

} // namespace

TEST_F(ListGridPopupsCase, DisplayItemsChangeTheSlotsSettingsAndItsGrids)
{
    testsupport::JapaneseUiFont font;
    for (int slot = 2; slot <= 5; ++slot) {
        SCOPED_TRACE(slot);
        TStringGrid* g = shown(slot);
        ASSERT_TRUE(g->isVisible());
        const TGridRegInfo& reg = ScreenSettings().Reg.Grid;
        const size_t s = size_t(slot);
        ASSERT_TRUE(rightClick(g, 1, 1, menu(slot)));
        chooseItem(menu(slot), QStringLiteral("最大"), QStringLiteral("ﾌｫﾝﾄｻｲｽﾞ変更"));
        EXPECT_EQ(reg.FontSizeNo[s], 2);
        EXPECT_EQ(g->Font().Size(), GridFontPoints(2));
        EXPECT_GT(g->ColWidths(1), 0);
        // The two condition lists, slots 2 and 4, have a 34-character column 1; the two
        // condition-row grids have 13.
        EXPECT_EQ(g->ColWidths(1), g->CharsWidth(slot == 2 || slot == 4 ? 34 : 13)) << "widths follow the new font";
        ASSERT_TRUE(rightClick(g, 1, 1, menu(slot)));
        chooseItem(menu(slot), QStringLiteral("太字"), QStringLiteral("ﾌｫﾝﾄｽﾀｲﾙ変更"));
        EXPECT_EQ(reg.FontThickness[s], 2);
        EXPECT_TRUE(g->Font().Style & fsBold);
        ASSERT_TRUE(rightClick(g, 1, 1, menu(slot)));
        chooseItem(menu(slot), QStringLiteral("大"), QStringLiteral("行の高さ変更"));
        EXPECT_EQ(reg.FontHighNo[s], 3);
        EXPECT_EQ(g->DefaultRowHeight(), GridRowHeight(g->Font().Size(), 3));
        // Read just before the change, because only a difference from the old colour is checked,
        // not a particular shade.
        const TColor dark = g->Color();
        ASSERT_TRUE(rightClick(g, 1, 1, menu(slot)));
        chooseItem(menu(slot), QStringLiteral("背景を明るくする"), QStringLiteral("背景色変更"));
        EXPECT_EQ(reg.FontColorNo[s], 1);
        EXPECT_NE(g->Color(), dark);
        // The menu shows what is stored.
        ASSERT_TRUE(rightClick(g, 1, 1, menu(slot)));
        // Display starts at slot 2, so slot 2 is entry 0 and slot 5 is entry 3.
        const TSlotDisplayMenus& d = frame->ListPopups->Display[s - 2];
        auto checked = [](QMenu* m) {
            for (QAction* a : m->actions())
                if (a->isChecked())
                    return a->text();
            // With nothing ticked the result is empty and matches none of the expected item texts.
            return QString();
        };
        EXPECT_EQ(checked(d.SizeMenu), QStringLiteral("最大"));
        EXPECT_EQ(checked(d.StyleMenu), QStringLiteral("太字"));
        EXPECT_EQ(checked(d.HeightMenu), QStringLiteral("大"));
        EXPECT_EQ(checked(d.ColourMenu), QStringLiteral("背景を明るくする"));
        menu(slot)->close();
        // Other slots keep theirs.
        EXPECT_EQ(reg.FontSizeNo[slot == 2 ? 3 : 2], 0);
        frame.reset();
        // Without this reset the round for slot 3 would still find slot 2's size at 2 and fail the
        // check that other slots stay at 0.
        ScreenSettings().Reg.Grid = TGridRegInfo{};
    }
}

TEST_F(ListGridPopupsCase, PrintItemsPrintTheirGridToPdf)
{
    testsupport::JapaneseUiFont font;
    for (int slot = 2; slot <= 5; ++slot) {
        SCOPED_TRACE(slot);
        TStringGrid* g = shown(slot);
        QTemporaryDir out;
        const QString pdf = out.path() + QStringLiteral("/list.pdf");
        Printer().SetOutputFileName(pdf);
        // Even slots store 0 and expect portrait, odd slots store 1 and expect landscape, so both
        // orientations are covered.
        ScreenSettings().Reg.Orientation = slot % 2;
        TPrinterOrientation during = poPortrait;
        // Starts false so that the check below fails if the print dialog never appears.
        bool colourHidden = false;
        // Set up before the menu item is chosen, because the dialog has to be answered while it is
        // open. The orientation is read here, during the dialog.
        onModal<TPrnGridForm>([&](TPrnGridForm* d) {
            during = Printer().Orientation();
            colourHidden = !d->ColorBox()->isVisible();
            ExpectGoodLayout(d);
            testsupport::ClickControl(d->PrintButton());
        });
        ASSERT_TRUE(rightClick(g, 1, 1, menu(slot)));
        chooseItem(menu(slot), QStringLiteral("印刷"));
        ASSERT_TRUE(pumpUntil([] { return !QApplication::activeModalWidget(); }, 20000));
        EXPECT_EQ(during, slot % 2 ? poLandscape : poPortrait);
        EXPECT_TRUE(colourHidden) << "no colour choice";
        EXPECT_TRUE(QFile::exists(pdf));
        EXPECT_GT(QFileInfo(pdf).size(), 0);
        frame.reset();
    }
}

TEST_F(ListGridPopupsCase, DeleteItemShowsInDeleteModeAndDeletesTheChosenCondition)
{
    testsupport::JapaneseUiFont font;
    TStringGrid* g = shown(4);
    // Finds a condition by its number, as its row depends on what the list shows. Row 0 holds the
    // titles, and the padded number is trimmed before conversion. Returns -1 when the number is
    // not listed.
    auto rowOf = [g](int n) {
        for (int r = 1; r < g->RowCount(); ++r)
            if (g->Cell(0, r).trimmed().toInt() == n)
                return r;
        return -1;
    };
    ASSERT_TRUE(rightClick(g, 1, rowOf(2), menu(4)));
    EXPECT_FALSE(frame->ListPopups->LstJknDelete->isVisible()) << "only in delete mode";
    menu(4)->close();
    // Radio button index 3 gives list mode 4; the modes count from 1.
    testsupport::ClickControl(frame->JknRadioBt[3]);
    ASSERT_EQ(frame->ConditionListMode, 4);
    // The row is looked up again after the mode change, and condition 5 is selected before its
    // menu opens.
    testsupport::ClickAt(g->viewport(), cellCentre(g, 1, rowOf(5)));
    ASSERT_TRUE(rightClick(g, 1, rowOf(5), menu(4)));
    EXPECT_TRUE(frame->ListPopups->LstJknDelete->isVisible());
    EXPECT_TRUE(frame->ListPopups->LstJknDelete->isEnabled());
    QString question;
    onModal<TInfoForm>([&question](TInfoForm* ask) {
        question = ask->Label1()->text();
        testsupport::ClickControl(ask->Button1());
    });
    chooseItem(menu(4), QStringLiteral("この条件を削除"));
    ASSERT_TRUE(pumpUntil([] { return !QApplication::activeModalWidget(); }, 10000));
    EXPECT_EQ(question, QStringLiteral("選択されたファイルは削除されます。"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("QVSEL005.JKN")));
    // The other condition's file must survive, which shows that only the chosen one was deleted.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("QVSEL002.JKN")));
    EXPECT_EQ(rowOf(5), -1) << "the list is refilled";
}

TEST_F(ListGridPopupsCase, DoubleClickOnASavedConditionShowsItsRows)
{
    testsupport::JapaneseUiFont font;
    TStringGrid* d = shown(3);
    ASSERT_TRUE(d->isVisible());
    EXPECT_FALSE(frame->ResultGrid1->isVisible());
    // The helper opened list row 1, condition 2: two condition rows plus the title row make 3.
    EXPECT_EQ(d->RowCount(), 3) << "one row per condition row";
    EXPECT_FALSE(d->Cell(1, 1).trimmed().isEmpty());
    EXPECT_FALSE(d->Cell(1, 2).trimmed().isEmpty());
    EXPECT_TRUE(frame->SpeedButton5->isEnabled());
    // The second condition has one row.
    TStringGrid* k = frame->KekJknGrid;
    testsupport::ClickAt(k->viewport(), cellCentre(k, 1, 2));
    QTest::mouseDClick(k->viewport(), Qt::LeftButton, {}, cellCentre(k, 1, 2));
    // List row 2 is condition 5, so the count falls from 3 to 2 (title plus one row). Waiting for
    // that change keeps the cell check below from reading the previous condition's rows.
    ASSERT_TRUE(pumpUntil([d] { return d->RowCount() == 2; }, 3000));
    EXPECT_FALSE(d->Cell(1, 1).trimmed().isEmpty());
    EXPECT_TRUE(d->parentWidget()->rect().contains(d->geometry())) << "the details fill their panel";
    EXPECT_GT(d->height(), 0);
}
