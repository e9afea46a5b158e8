// The condition editor with real keys and clicks: defaults per bar kind and indicator, the checks'
// messages, adding, overwriting, moving, deleting, a fuzzy group, saving byte-exact, the
// unsaved-changes question and the help page from the test server.
#include "screening/ui/QVSRegist.h"

#include "screening/engine/ResultFiles.h"
#include "screening/ui/QVSInfo.h"
#include "screening/ui/QVSJHelp.h"
#include "screening/ui/tests/DialogTestSupport.h"
#include "testserver/harness/TestServer.h"

#include "platform/browser/BrowserView.h"
#include "platform/testsupport/keys/TabWalk.h"

#include <QFile>
#include <QScreen>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

using namespace qv;
using namespace qv::scr;
using namespace qv::scr::test;
using testsupport::ClickControl;
using testsupport::TypeInto;

namespace {

class RegistFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ensureOffscreenApp("qv_screen_ui_tests");
        UseScreeningInfoForm();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        WaitBoxesGone();
        SetInfoFormStyle(InfoFormStyle::Quorvel);
    }
    QString file(const QString& name) const { return dir.path() + u'/' + name; }

    QTemporaryDir dir;
    TScreenData data{dir.path()};
    std::shared_ptr<std::vector<BoxSeen>> seen = std::make_shared<std::vector<BoxSeen>>();
};

QString text(QLineEdit* e) { return e->text().trimmed(); }

} // namespace

TEST_F(RegistFormTest, NewConditionShowsTheDefaultsOfEachPairAndBarKind)
{
    testsupport::JapaneseUiFont font;
    TRegistForm f(data, 7, 0);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ExpectGoodLayout(&f);
    EXPECT_EQ(f.TourokuNoPanel->text(), QStringLiteral(" 007"));
    EXPECT_EQ(f.ShihyouCB->currentIndex(), 0);
    EXPECT_EQ(f.KijyunCB->currentText().trimmed(), QStringLiteral("01 実数値"));
    EXPECT_EQ(f.KikanCB[0]->currentText().trimmed(), QStringLiteral("1"));
    EXPECT_FALSE(f.KikanCB[1]->isEnabled());
    EXPECT_FALSE(f.HonEdit[0]->isEnabled());
    EXPECT_FALSE(f.ModeCB1->isEnabled());
    EXPECT_EQ(f.UpDownEdit1->text(), QStringLiteral("         0.00"));
    EXPECT_EQ(f.UpDownEdit2->text(), QStringLiteral(" 999999999.99"));
    EXPECT_FALSE(f.SaveBtn->isEnabled());

    // Moving average with Ｇクロス on day bars, then on week bars (the defaults are taken when
    // the pair is chosen again).
    ChooseItem(f.ShihyouCB, 8);
    ChooseItem(f.KijyunCB, 5);
    EXPECT_EQ(CriterionIdOfText(f.KijyunCB->currentText()), 6);
    EXPECT_EQ(text(f.HonEdit[0]), QStringLiteral("25"));
    EXPECT_EQ(text(f.HonEdit[1]), QStringLiteral("75"));
    EXPECT_FALSE(f.HonEdit[2]->isEnabled());
    EXPECT_EQ(f.ModeCB1->currentIndex(), 3);
    EXPECT_EQ(f.ModeCB2->currentIndex(), 3);
    EXPECT_TRUE(f.ModeCB2->isEnabled());
    EXPECT_FALSE(f.UpDownEdit1->isEnabled());
    for (int kind : {1, 3}) {
        ChooseItem(f.DWMCB, kind);
        EXPECT_EQ(text(f.HonEdit[0]), QStringLiteral("25")) << "not recomputed at once";
        ChooseItem(f.KijyunCB, 4);
        ChooseItem(f.KijyunCB, 5);
        EXPECT_EQ(text(f.HonEdit[0]), QStringLiteral("13"));
        EXPECT_EQ(text(f.HonEdit[1]), QStringLiteral("26"));
        ChooseItem(f.DWMCB, 0);
        ChooseItem(f.KijyunCB, 4);
        ChooseItem(f.KijyunCB, 5);
    }
    EXPECT_TRUE(f.SaveBtn->isEnabled()) << "the bar kind is a change";

    // The Bollinger band starts on ２線カイリ; a price in mode 1 leaves band lines in mode 2.
    ChooseItem(f.ShihyouCB, 14);
    EXPECT_EQ(CriterionIdOfText(f.KijyunCB->currentText()), 8);
    EXPECT_EQ(f.ModeCB2->count(), 11);
    ChooseItem(f.ModeCB1, 8);
    EXPECT_EQ(f.ModeCB2->count(), 7);
    // Parabolic: decimal counts.
    ChooseItem(f.ShihyouCB, 28);
    EXPECT_EQ(text(f.HonEdit[0]), QStringLiteral("0.020"));
    // Typing digits into a period combo selects by number: 1 -> "2" -> 12 -> "5" -> 125.
    ChooseItem(f.ShihyouCB, 0);
    f.KikanCB[0]->setFocus();
    QTest::keyClicks(f.KikanCB[0], QStringLiteral("25"));
    EXPECT_EQ(f.KikanCB[0]->currentIndex(), 124);
    // A financial indicator has no modes.
    ChooseItem(f.ShihyouCB, 47);
    EXPECT_FALSE(f.ModeCB1->isEnabled());
    EXPECT_EQ(f.KikanCB[0]->count(), 10);
    ExpectGoodLayout(&f);

    AnswerNextBox(seen, Answer::Yes);
    ClickControl(f.CloseBtn);
    EXPECT_FALSE(f.isVisible());
    ASSERT_EQ(seen->size(), 1u);
    EXPECT_EQ(seen->at(0).line1, QStringLiteral("指標内容は更新されています。"));
}

TEST_F(RegistFormTest, ConditionBuiltFromScratchIsSavedExactly)
{
    testsupport::JapaneseUiFont font;
    QFile old(file(ResultFileName(7)));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old result");
    old.close();
    int savedAs = 0;
    TRegistForm f(data, 7, 0);
    f.OnSaved = [&](int n) { savedAs = n; };
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));

    TypeInto(f.EditTitle, QStringLiteral("SCREEN TEST"), false);
    // Row 1: close price between 100 and 5000.
    TypeInto(f.UpDownEdit1, QStringLiteral("100"));
    TypeInto(f.UpDownEdit2, QStringLiteral("5000"));
    EXPECT_EQ(f.UpDownEdit2->text(), QStringLiteral("      5000.00"));
    ClickControl(f.TechAddBtn);
    EXPECT_EQ(f.Rows().count, 1);
    EXPECT_EQ(f.JknStringGrid->Cell(1, 1), QStringLiteral("株価（終値）"));

    // Row 2: moving-average cross; 600 bars is refused on add and limited after Enter.
    ChooseItem(f.ShihyouCB, 8);
    ChooseItem(f.KijyunCB, 5);
    TypeInto(f.HonEdit[0], QStringLiteral("600"), false);
    AnswerNextBox(seen);
    ClickControl(f.TechAddBtn);
    WaitBoxesGone();
    ASSERT_EQ(seen->size(), 1u);
    EXPECT_EQ(seen->back().line1, QStringLiteral("最大本数の値は 500 です。"));
    EXPECT_EQ(f.Rows().count, 1);
    EXPECT_EQ(f.focusWidget(), f.HonEdit[0]) << "the failing field keeps the focus";
    EXPECT_EQ(f.HonEdit[0]->selectedText(), QStringLiteral("600"));
    TypeInto(f.HonEdit[0], QStringLiteral("600"));
    EXPECT_EQ(f.HonEdit[0]->text(), QStringLiteral("  500"));
    TypeInto(f.HonEdit[0], QStringLiteral("25"));
    ClickControl(f.TechAddBtn);
    EXPECT_EQ(f.Rows().count, 2);

    // Row 3: RSI; a lower bound above the upper is refused, then 0..30 is added.
    ChooseItem(f.ShihyouCB, 26);
    TypeInto(f.UpDownEdit1, QStringLiteral("150"), false);
    AnswerNextBox(seen);
    ClickControl(f.TechAddBtn);
    WaitBoxesGone();
    EXPECT_EQ(seen->back().line1, QStringLiteral("最大下限値の値は        100.00 です。"));
    TypeInto(f.UpDownEdit1, QStringLiteral("60"), false);
    TypeInto(f.UpDownEdit2, QStringLiteral("50"), false);
    AnswerNextBox(seen);
    ClickControl(f.TechAddBtn);
    WaitBoxesGone();
    EXPECT_EQ(seen->back().line1, QStringLiteral("上限値より下限値の値が大きいです。"));
    TypeInto(f.UpDownEdit1, QStringLiteral("0"), false);
    TypeInto(f.UpDownEdit2, QStringLiteral("30"), false);
    ClickControl(f.TechAddBtn);
    EXPECT_EQ(f.Rows().count, 3);
    EXPECT_EQ(seen->size(), 3u);

    // Overwrite row 1 with a new upper bound (the row is shown in the fields by the click).
    ClickCell(f.JknStringGrid, 1, 1);
    EXPECT_EQ(IdOfItemText(f.ShihyouCB->currentText()), 1);
    EXPECT_EQ(text(f.UpDownEdit2), QStringLiteral("5000.00"));
    TypeInto(f.UpDownEdit2, QStringLiteral("6000"), false);
    ClickControl(f.OverwriteBtn);
    EXPECT_DOUBLE_EQ(f.Rows().rows[0].upper(), 6000);
    // Move row 3 up, add a fourth row and delete it.
    ClickCell(f.JknStringGrid, 1, 3);
    ClickControl(f.MoveUpBtn);
    EXPECT_EQ(f.Rows().rows[1].IndicatorId, 27);
    EXPECT_EQ(f.JknStringGrid->Row(), 2);
    EXPECT_EQ(f.JknStringGrid->Cell(0, 2), QStringLiteral("  2"));
    ChooseItem(f.ShihyouCB, 4);
    ClickCell(f.JknStringGrid, 1, 3);
    ChooseItem(f.ShihyouCB, 4);
    ClickControl(f.TechAddBtn);
    EXPECT_EQ(f.Rows().count, 4);
    EXPECT_EQ(f.Rows().rows[2].IndicatorId, 5);
    ClickCell(f.JknStringGrid, 1, 3);
    ClickControl(f.DeleteBtn);
    EXPECT_EQ(f.Rows().count, 3);
    EXPECT_TRUE(f.JknStringGrid->Cell(0, 4).isEmpty());
    // A click below the first empty row is refused.
    ClickCell(f.JknStringGrid, 1, 6);
    EXPECT_EQ(f.JknStringGrid->Row(), 3);
    ClickCell(f.JknStringGrid, 1, 4);
    EXPECT_EQ(f.JknStringGrid->Row(), 4);
    EXPECT_FALSE(f.DeleteBtn->isEnabled()) << "no row buttons on an empty row";

    // Fuzzy group Ａ over rows 2 and 3.
    ClickCell(f.JknStringGrid, 1, 2);
    ClickControl(f.FuzzSetBtn);
    EXPECT_EQ(f.JknStringGrid->height(), 286);
    EXPECT_FALSE(f.Panel7->isEnabled());
    EXPECT_EQ(f.FuzzSetBtn->text(), QStringLiteral("条件登録に戻る"));
    ExpectGoodLayout(&f);
    ClickControl(f.FuzzBtn[1]);
    EXPECT_EQ(f.JknStringGrid->Row(), 3);
    ClickControl(f.FuzzBtn[1]);
    EXPECT_EQ(f.JknStringGrid->Cell(6, 2), QStringLiteral("Ａ"));
    ClickControl(f.FuzzSetBtn);
    EXPECT_EQ(f.JknStringGrid->height(), 191);
    EXPECT_TRUE(f.Panel7->isEnabled());

    ClickControl(f.SaveBtn);
    EXPECT_FALSE(f.SaveBtn->isEnabled());
    EXPECT_EQ(savedAs, 7);
    EXPECT_FALSE(QFile::exists(file(ResultFileName(7)))) << "the old result is gone";

    // The file against a record built from the Parts' fields.
    TConditionRecord want;
    want.BarKind = 1;
    want.setTitle(QStringLiteral("SCREEN TEST"));
    want.RowCount = 3;
    TConditionRow& r1 = want.Rows[0];
    r1.IndicatorId = 1;
    r1.CriterionId = 1;
    r1.Period1 = 1;
    r1.Period2 = r1.Period3 = 0;
    r1.EvalPeriod = 1;
    r1.Mode1 = r1.Mode2 = 0;
    r1.setLower(100);
    r1.setUpper(6000);
    TConditionRow& r2 = want.Rows[1];
    r2 = r1;
    r2.IndicatorId = 27;
    r2.BarCount[0] = 14;
    r2.setLower(0);
    r2.setUpper(30);
    r2.FuzzyGroup = 1;
    TConditionRow& r3 = want.Rows[2];
    r3 = r1;
    r3.IndicatorId = 9;
    r3.CriterionId = 6;
    r3.BarCount[0] = 25;
    r3.BarCount[1] = 75;
    r3.Mode1 = r3.Mode2 = 4;
    r3.setLower(0);
    r3.setUpper(0);
    r3.FuzzyGroup = 1;
    r1.FuzzyGroup = 255;
    QTemporaryDir other;
    TScreenData fixture(other.path());
    ASSERT_TRUE(WriteConditionFile(fixture, want, 7));
    QFile a(file(ConditionFileName(7))), b(other.path() + u'/' + ConditionFileName(7));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll().toHex(' '), b.readAll().toHex(' '));

    // Saved: closing asks nothing.
    ClickControl(f.CloseBtn);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(seen->size(), 3u);

    // Opened again on row 2 of the detail grid: the row shows in the fields.
    TRegistForm again(data, 7, 2);
    EXPECT_EQ(again.EditTitle->text(), QStringLiteral("SCREEN TEST"));
    EXPECT_EQ(again.JknStringGrid->Row(), 2);
    EXPECT_EQ(IdOfItemText(again.ShihyouCB->currentText()), 27);
    EXPECT_EQ(text(again.HonEdit[0]), QStringLiteral("14"));
}

// Enter by keys in a new condition: タイトル and the choices move on with no button drawn as the
// default (追加 least of all); on the condition grid Enter appends no row and puts up no question.
TEST_F(RegistFormTest, EnterMovesOnInTheFieldsAndAppendsNothingOnTheGrid)
{
    TRegistForm f(data, 7, 0);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ASSERT_TRUE(testsupport::TakeKeyboard(&f));
    auto boxes = std::make_unique<BoxesPutUp>();
    const auto drawn = [&f] {
        QStringList out;
        for (QPushButton* b : f.findChildren<QPushButton*>())
            if (b->isVisible() && b->isDefault())
                out << b->text();
        return out.join(u' ').toStdString();
    };
    for (QWidget* at : std::initializer_list<QWidget*>{f.EditTitle, f.ShihyouCB, f.KijyunCB}) {
        SCOPED_TRACE(at->objectName().toStdString());
        ASSERT_TRUE(testsupport::TabTo(at));
        EXPECT_EQ(drawn(), "");
        QTest::keyClick(at, Qt::Key_Return);
        EXPECT_NE(QApplication::focusWidget(), at) << "Enter did not move on";
    }
    ASSERT_TRUE(testsupport::TabTo(f.JknStringGrid));
    EXPECT_EQ(drawn(), "");
    QTest::keyClick(f.JknStringGrid, Qt::Key_Return);
    EXPECT_TRUE(f.JknStringGrid->Cell(1, 1).trimmed().isEmpty()) << "Enter on the grid appended a condition";
    EXPECT_EQ(boxes->Seen.join(u'\n').toStdString(), "");
    boxes.reset();
    EXPECT_TRUE(f.isVisible());
    AnswerNextBox(seen, Answer::Yes);
    ClickControl(f.CloseBtn);
}

TEST_F(RegistFormTest, UnsavedQuestionAndTheHelpPage)
{
    testsupport::JapaneseUiFont font;
    qv::test::TestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    TRegistForm f(data, 3, 0);
    f.HelpBaseAddress = QStringLiteral("http://127.0.0.1:%1/quorvel/screening/jknhelp/").arg(server.httpPort());
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ChooseItem(f.ShihyouCB, 8);
    ChooseItem(f.KijyunCB, 5);
    ClickControl(f.HelpBtn);
    ASSERT_TRUE(f.HelpForm());
    TJHelpForm* help = f.HelpForm();
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->Title(), QStringLiteral("株価移動平均  Ｇクロス    "));
    ASSERT_TRUE(pumpUntil(
        [&] { return help->JHelpBrowser->toPlainText().contains(QStringLiteral("指標 9 と判断基準 6")); }, 15000))
        << help->JHelpBrowser->toPlainText().toStdString();
    ExpectGoodLayout(help);
    // A second press with another criterion reuses the window.
    ChooseItem(f.KijyunCB, 0);
    ClickControl(f.HelpBtn);
    EXPECT_EQ(f.HelpForm(), help);
    EXPECT_TRUE(
        pumpUntil([&] { return help->JHelpBrowser->toPlainText().contains(QStringLiteral("判断基準 1 の")); }, 15000));
    // "×" hides the window; the next press shows it again.
    testsupport::ClickControl(help->CloseMark());
    EXPECT_FALSE(help->isVisible());
    ClickControl(f.HelpBtn);
    EXPECT_TRUE(help->isVisible());

    TypeInto(f.EditTitle, QStringLiteral("x"), false);
    AnswerNextBox(seen, Answer::No);
    ClickControl(f.CloseBtn);
    WaitBoxesGone();
    EXPECT_TRUE(f.isVisible()) << "No keeps the editor open";
    AnswerNextBox(seen, Answer::Yes);
    ClickControl(f.CloseMark());
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(help->isVisible()) << "the editor closes its help window";
    ASSERT_EQ(seen->size(), 2u);
    EXPECT_EQ(seen->at(0).title, QStringLiteral("終了確認"));
    EXPECT_FALSE(QFile::exists(file(ConditionFileName(3))));
}

TEST_F(RegistFormTest, HelpWindowOverTheModalEditorTakesInput)
{
    testsupport::JapaneseUiFont font;
    QWidget owner; // the screening window behind the editor
    owner.resize(800, 600);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    TRegistForm f(data, 3, 0, &owner);
    f.HelpBaseAddress = QStringLiteral("http://127.0.0.1:1/jknhelp/");
    bool checked = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(pumpUntil([&] { return QApplication::activeModalWidget() == &f && f.isVisible(); }, 5000));
        ClickControl(f.HelpBtn);
        TJHelpForm* help = f.HelpForm();
        ASSERT_TRUE(help);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
        // It stands over the editor (its window belongs to the editor's) and is not blocked by it.
        ASSERT_TRUE(help->windowHandle());
        EXPECT_EQ(help->windowHandle()->transientParent(), f.windowHandle());
        // Its "×" answers while the editor stays open.
        testsupport::ClickControl(help->CloseMark());
        EXPECT_FALSE(help->isVisible());
        EXPECT_TRUE(f.isVisible());
        ClickControl(f.HelpBtn);
        EXPECT_TRUE(help->isVisible());
        checked = true;
        ClickControl(f.CloseBtn);
    });
    f.ShowModal();
    EXPECT_TRUE(checked);
    ASSERT_TRUE(f.HelpForm());
    EXPECT_FALSE(f.HelpForm()->isVisible()) << "the editor closes its help window";
}

TEST(HelpWindow, SizesFromItsFrameWithinItsLimits)
{
    testsupport::ensureOffscreenApp("qv_screen_ui_tests");
    testsupport::JapaneseUiFont font;
    TJHelpForm help;
    help.ShowHelpPage(QString(), QStringLiteral("株価移動平均  Ｇクロス    "));
    help.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    QWidget* frame = help.OuterFrame();
    const QRect start(60, 20, 640, 500);
    const QSize screen = help.screen()->geometry().size();
    // Never narrower than its title needs, nor than 150 x 150.
    for (int level = 0; level < 10; ++level)
        testsupport::SettleLayouts();
    const QSize least = help.minimumSize();
    EXPECT_EQ(least.height(), 150);
    EXPECT_GT(least.width(), 150);
    // Pressed on the frame near an edge or corner and dragged: the opposite edges stay.
    const struct {
        const char* name;
        QPoint at; // from the window's top left; negative counts from the right or bottom
        QPoint by;
        QRect want;
        Qt::CursorShape cursor;
    } cases[] = {
        {"right", {-2, 250}, {60, 0}, {60, 20, 700, 500}, Qt::SizeHorCursor},
        {"left", {1, 250}, {-40, 0}, {20, 20, 680, 500}, Qt::SizeHorCursor},
        {"top", {320, 1}, {0, 10}, {60, 30, 640, 490}, Qt::SizeVerCursor},
        {"bottom right", {-2, -2}, {30, 40}, {60, 20, 670, 540}, Qt::SizeFDiagCursor},
        {"top right", {-2, 1}, {20, -10}, {60, 10, 660, 510}, Qt::SizeBDiagCursor},
        {"least", {-2, -2}, {-1000, -1000}, {60, 20, least.width(), 150}, Qt::SizeFDiagCursor},
        // Past the screen's corner the dragged edges stop at the screen's.
        {"screen", {-2, -2}, {2000, 2000}, {60, 20, screen.width() - 60, screen.height() - 20}, Qt::SizeFDiagCursor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        help.setGeometry(start);
        testsupport::SettleLayouts();
        const QPoint p((c.at.x() < 0 ? help.width() : 0) + c.at.x(), (c.at.y() < 0 ? help.height() : 0) + c.at.y());
        ASSERT_EQ(help.childAt(p), frame) << "the point lies on the frame";
        testsupport::MoveTo(frame, p);
        EXPECT_EQ(frame->cursor().shape(), c.cursor);
        testsupport::Drag(frame, p, p + c.by);
        EXPECT_EQ(help.geometry(), c.want);
        ExpectGoodLayout(&help);
    }
    // Inside the zone the content takes the press: the window keeps its size.
    help.setGeometry(start);
    QWidget* content = help.ContentArea();
    const QPoint inside = content->mapFrom(&help, QPoint(help.width() - 15, 250));
    ASSERT_EQ(content->childAt(inside), help.JHelpBrowser->viewport());
    testsupport::Drag(help.JHelpBrowser->viewport(), help.JHelpBrowser->viewport()->mapFrom(content, inside),
                      help.JHelpBrowser->viewport()->mapFrom(content, inside) + QPoint(50, 0));
    EXPECT_EQ(help.geometry(), start);
}
