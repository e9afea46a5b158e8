// The column chooser and the add-to-list dialog with real clicks and keys: checking, inverting,
// the disabled time column, OK and cancel; registering into free and used numbers, choosing a
// search target, and the layout of both.
#include "screening/ui/ColItmSel.h"
#include "screening/ui/QVSADDReg.h"

#include "screening/engine/ResultMenus.h"
#include "screening/ui/QVSInfo.h"
#include "screening/ui/QVSResultMenus.h"
#include "screening/ui/tests/DialogTestSupport.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/BoxProblems.h"

#include <QFile>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>

using namespace qv;
using namespace qv::scr;
using namespace qv::scr::test;
using testsupport::ClickControl;

namespace {

// Tests the column chooser and the add-to-list dialog as a user meets them, each test building its
// own forms over temporary data. The fixture switches message windows to the screening style and
// back, and holds the record of what those windows showed. Where a click opens a modal window, its
// answer is queued first and runs from that window's event loop. Results are then read from the
// form's public fields and from the list files on disk.
class ListDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ensureOffscreenApp("qv_screen_ui_tests");
        UseScreeningInfoForm();
    }
    void TearDown() override
    {
        // The last window must be gone before the style it was shown in is switched back.
        WaitBoxesGone();
        SetInfoFormStyle(InfoFormStyle::Quorvel);
    }
    // Shared, because the queued answering steps keep their own copy and may run after the call
    // that started them has returned.
    std::shared_ptr<std::vector<BoxSeen>> seen = std::make_shared<std::vector<BoxSeen>>();
};

// Toggles an item's check box with a click on the item and the space bar.
void toggle(QListWidget* list, int row)
{
    QListWidgetItem* it = list->item(row);
    // The item's rectangle is in viewport coordinates, so the click goes to the viewport. It lands
    // mid-item and makes the item current; the space bar then does the toggling.
    testsupport::ClickAt(list->viewport(), list->visualItemRect(it).center());
    testsupport::Key(list, Qt::Key_Space);
}

TListGridLook look()
{
    TListGridLook l;
    l.Font.Name = QStringLiteral("ＭＳ ゴシック");
    l.Font.Height = -12;
    return l;
}

} // namespace

TEST_F(ListDialogs, ColumnChooserChecksInvertsAndKeepsTheDisabledTimeColumnOff)
{
    testsupport::JapaneseUiFont font;
    TSearchHeader h;
    for (int r = 0; r < 3; ++r) {
        h.IndicatorIds[size_t(r)] = uint8_t(9 + r);
        h.CriterionIds[size_t(r)] = 1;
    }
    // The chooser takes one flag per item, so these eight items need the eight flags below.
    const QStringList items = ColumnChooserItems(h, 3, true);
    const std::vector<bool> shown = {true, false, true, true, true, true, true, true};
    {
        TColItmSelF f(items, shown);
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        ExpectGoodLayout(&f);
        ASSERT_EQ(f.ItemListBox->count(), 8);
        // Item 6 starts checked and item 1 unchecked. After one toggle each, only flag 6 may
        // differ from the starting flags.
        toggle(f.ItemListBox, 6);
        EXPECT_EQ(f.ItemListBox->item(6)->checkState(), Qt::Unchecked);
        toggle(f.ItemListBox, 1);
        EXPECT_EQ(f.ItemListBox->item(1)->checkState(), Qt::Unchecked) << "the disabled time column stays off";
        ClickControl(f.OrgSdButton2);
        EXPECT_EQ(f.ModalResult(), mrOk);
        EXPECT_EQ(f.Shown(), (std::vector<bool>{true, false, true, true, true, true, false, true}));
    }
    {
        TColItmSelF f(items, shown);
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        // Inverting twice brings item 0 back to checked, while item 1 stays off.
        ClickControl(f.OrgSdButton3);
        EXPECT_EQ(f.ItemListBox->item(1)->checkState(), Qt::Unchecked) << "not through 反転 either";
        EXPECT_EQ(f.ItemListBox->item(0)->checkState(), Qt::Unchecked);
        ClickControl(f.OrgSdButton3);
        EXPECT_EQ(f.ItemListBox->item(0)->checkState(), Qt::Checked);
        // An edit made just before cancelling, so that getting the starting flags back proves it
        // was dropped.
        toggle(f.ItemListBox, 3);
        ClickControl(f.OrgSdButton1);
        EXPECT_EQ(f.ModalResult(), mrCancel);
        EXPECT_EQ(f.Shown(), shown) << "cancel changes nothing";
    }
}

TEST_F(ListDialogs, AddToListWritesTheMarkedHitsIntoFreeAndUsedNumbers)
{
    testsupport::JapaneseUiFont font;
    QTemporaryDir dir;
    TScreenData data(dir.path());
    // Number 2 is taken beforehand and number 1 left free, which gives both cases below.
    ASSERT_TRUE(WriteCodeListFile(data, 2, QStringLiteral("OLD"), {{QStringLiteral("9999"), '1'}}));
    const std::vector<std::pair<QString, char>> entries = {{QStringLiteral("1301"), '1'},
                                                           {QStringLiteral("2222"), '5'}};
    // A list that cannot be opened reads as empty bytes, so a missing file shows up as a failed
    // comparison.
    auto readList = [&](int n) {
        QFile f(data.path(StockListFileName(n)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    {
        TKekAddForm f(data, TKekAddForm::Register, look());
        f.ListTitle = QStringLiteral("MA CROSS");
        f.Entries = entries;
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        ExpectGoodLayout(&f);
        // It opens with the keys on its list, whose row shows them apart from 決定's.
        EXPECT_EQ(testsupport::UnmarkedStopsOf(&f).join(u'\n').toStdString(), "");
        EXPECT_EQ(f.AddRegListGrid->RowCount(), 1000);
        // Row 0 holds no list, so in this mode row n stands for number n.
        ClickCell(f.AddRegListGrid, 1, 1);
        ClickControl(f.SaveBtn);
        EXPECT_EQ(f.ModalResult(), mrOk);
        EXPECT_EQ(f.AfterMgNo, 1);
        EXPECT_TRUE(seen->empty()) << "a free number asks nothing";
        // The title is padded with spaces to 32 bytes and followed by CR LF, so entries start at
        // byte 34. Each is the code and its one-character mark: 1301 with mark 1 gives 13011.
        EXPECT_EQ(readList(1), QByteArray("MA CROSS") + QByteArray(24, ' ') + "\r\n" + "13011" + "22225");
    }
    // No has to come before Yes: declining must leave the old entry 99991 in place, and accepting
    // then replaces it with 72033.
    for (Answer a : {Answer::No, Answer::Yes}) {
        TKekAddForm f(data, TKekAddForm::Register, look());
        f.ListTitle = QStringLiteral("NEW");
        f.Entries = {{QStringLiteral("7203"), '3'}};
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        ClickCell(f.AddRegListGrid, 1, 2);
        // Queued before the click, since the click does not return while the question is up.
        AnswerNextBox(seen, a);
        ClickControl(f.SaveBtn);
        WaitBoxesGone();
        EXPECT_EQ(f.ModalResult(), mrOk) << "closed also when the overwrite was declined";
        EXPECT_EQ(readList(2).mid(34), QByteArray(a == Answer::Yes ? "72033" : "99991"));
    }
    // One question per pass of the loop; the free number above added none.
    ASSERT_EQ(seen->size(), 2u);
    EXPECT_EQ(seen->at(0).line1, QStringLiteral("2番へ登録します。"));
    // Nothing marked: nothing written.
    TKekAddForm empty(data, TKekAddForm::Register, look());
    // Entries is left empty, and number 3 has no file yet, so any write would show as a new file.
    empty.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&empty));
    ClickCell(empty.AddRegListGrid, 1, 3);
    ClickControl(empty.SaveBtn);
    EXPECT_FALSE(QFile::exists(data.path(StockListFileName(3))));
}

TEST_F(ListDialogs, TargetModeChoosesAnExistingList)
{
    testsupport::JapaneseUiFont font;
    QTemporaryDir dir;
    TScreenData data(dir.path());
    // Target mode lists only existing numbers, so row 1 is list 4 and row 2 is list 9, unlike the
    // register mode where row and number agree.
    for (int n : {4, 9})
        ASSERT_TRUE(WriteCodeListFile(data, n, QStringLiteral("L%1").arg(n), {{QStringLiteral("1301"), '1'}}));
    TKekAddForm f(data, TKekAddForm::Target, look());
    f.SelectRegCodeNo = 4;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ExpectGoodLayout(&f);
    EXPECT_EQ(f.AddRegListGrid->RowCount(), 3);
    EXPECT_EQ(f.AddRegListGrid->Cell(0, 2), QStringLiteral("  9"));
    // The list vanished after the grid was filled: nothing is chosen.
    QFile::remove(data.path(StockListFileName(9)));
    ClickCell(f.AddRegListGrid, 1, 2);
    const TRect r = f.AddRegListGrid->CellRect(1, 2);
    // A double click chooses the row and closes the dialog without the button.
    QTest::mouseDClick(f.AddRegListGrid->viewport(), Qt::LeftButton, {}, QPoint(r.Left + 4, r.Top + 4));
    EXPECT_EQ(f.ModalResult(), mrOk);
    // The dialog closes with mrOk even so, hence ChosenTarget has to be looked at: 0 means no list
    // was chosen, and the earlier selection 4 stays.
    EXPECT_EQ(f.ChosenTarget, 0);
    EXPECT_EQ(f.SelectRegCodeNo, 4);

    // Built after list 9 was removed, with list 4 in row 1.
    TKekAddForm g(data, TKekAddForm::Target, look());
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    ClickCell(g.AddRegListGrid, 1, 1);
    ClickControl(g.SaveBtn);
    EXPECT_EQ(g.ChosenTarget, 4);
    EXPECT_EQ(g.SelectRegCodeNo, 4);
    EXPECT_EQ(TargetItemText(QStringLiteral("登録銘柄(000)"), 4), QStringLiteral("登録銘柄(004)"));
}

TEST_F(ListDialogs, AddToListOpensCentredFirstAndAtItsPlaceAfterwards)
{
    QTemporaryDir dir;
    TScreenData data(dir.path());
    // The largest int32_t as top stands for no remembered place, and the form is then centred.
    int32_t top = 2147483647, left = 0;
    // Must be called before the modal ShowKekAddForm. The timer keeps a reference to the form, so
    // the form has to outlive that call.
    auto closeWhenShown = [](TKekAddForm& f) {
        QTimer::singleShot(0, [&f] {
            ASSERT_TRUE(pumpUntil([&] { return f.isVisible(); }, 5000));
            ClickControl(f.CloseBtn);
        });
    };
    {
        TKekAddForm f(data, TKekAddForm::Register, look());
        closeWhenShown(f);
        EXPECT_EQ(ShowKekAddForm(f, top, left), mrCancel);
        const QRect screen = f.screen()->availableGeometry();
        // The place is handed back through top and left even on cancel. Halving whole pixels loses
        // fractions, hence the tolerance of 2.
        EXPECT_NEAR(left + f.width() / 2, screen.center().x(), 2);
        EXPECT_NEAR(top + f.height() / 2, screen.center().y(), 2);
    }
    top = 40;
    left = 60;
    TKekAddForm f(data, TKekAddForm::Register, look());
    closeWhenShown(f);
    ShowKekAddForm(f, top, left);
    // The form was not moved, so the same place comes back.
    EXPECT_EQ(top, 40);
    EXPECT_EQ(left, 60);
}
