// The stock-list editor with real clicks and keys: a list built by market group, typed codes and
// a CSV import, sorted, moved, exported and saved, read back as search targets; a damaged list,
// a binary import, and the questions on closing.
#include "screening/ui/QVSCodeReg.h"

#include "screening/engine/tests/StockIndexFixture.h"
#include "screening/ui/QVSInfo.h"
#include "screening/ui/tests/DialogTestSupport.h"

#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/Modal.h"
#include "platform/text/Sjis.h"

#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace qv;
using namespace qv::scr;
using namespace qv::scr::test;
using testsupport::ClickControl;
using testsupport::TypeInto;

namespace {

class CodeRegFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ensureOffscreenApp("qv_screen_ui_tests");
        UseScreeningInfoForm();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(WriteStockIndex(dir.path(), {
                                                    {1301, 1, 1, 11, true, false, u"海洋水産"},
                                                    {7203, 1, 1, 11, true, true, u"協和建設"},
                                                    {7203, 3, 3, 12, false, false, u"協和建設"},
                                                    {3333, 3, 9, 10, true, false, u"新興電機"},
                                                    {4444, 1, 1, 17, false, false, u"成長商事"},
                                                }));
    }
    void TearDown() override
    {
        WaitBoxesGone();
        SetInfoFormStyle(InfoFormStyle::Quorvel);
    }
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.path() + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    TScreenData data{dir.path()};
    std::shared_ptr<std::vector<BoxSeen>> seen = std::make_shared<std::vector<BoxSeen>>();
};

// Ticks a list item: a click on it and the space bar.
void tick(QListWidget* list, int row)
{
    testsupport::ClickAt(list->viewport(), list->visualItemRect(list->item(row)).center());
    testsupport::Key(list, Qt::Key_Space);
}

} // namespace

TEST_F(CodeRegFormTest, ListBuiltByGroupTypedCodesAndImportIsSortedExportedAndSaved)
{
    testsupport::JapaneseUiFont font;
    TCodeRegForm f(data, 5, TCodeRegForm::NewList, 1);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ExpectGoodLayout(&f);
    EXPECT_EQ(f.TourokuNoPanel->text(), QStringLiteral("005"));
    EXPECT_EQ(f.SelListBox->count(), 4);
    EXPECT_FALSE(f.MarketListBox->isEnabled());
    EXPECT_EQ(f.CountLabel->text(), QStringLiteral("    0銘柄"));

    // Nothing ticked: the hint.
    AnswerNextBox(seen);
    ClickControl(f.RegisterBtn);
    WaitBoxesGone();
    ASSERT_EQ(seen->size(), 1u);
    EXPECT_EQ(seen->back().line1, QStringLiteral("左のリストにチェックを入れてください。"));

    // By market: 東証グロース leaves the growth stock.
    ClickControl(f.MarketRadio);
    EXPECT_TRUE(f.MarketListBox->isEnabled());
    tick(f.MarketListBox, 4);
    ASSERT_EQ(f.SelListBox->count(), 1);
    tick(f.SelListBox, 0);
    ClickControl(f.RegisterBtn);
    EXPECT_EQ(f.RegisteredRows(), QStringList{QStringLiteral("東証 4444 成長商事    ")});
    EXPECT_FALSE(f.SelListBox->item(0)->flags() & Qt::ItemIsEnabled) << "a stock is registered once per market";
    EXPECT_TRUE(f.SaveBtn->isEnabled());

    // Typed codes: Tokyo by the market box, Nagoya by the fifth character; a second time refused.
    TypeInto(f.CodeEdit, QStringLiteral("7203"));
    EXPECT_TRUE(f.CodeEdit->text().isEmpty());
    TypeInto(f.CodeEdit, QStringLiteral("7203"));
    EXPECT_EQ(f.CodeEdit->selectedText(), QStringLiteral("7203")) << "refused: the text is selected";
    TypeInto(f.CodeEdit, QStringLiteral("72033x"));
    EXPECT_EQ(f.MarketBox->currentText(), QStringLiteral("名証"));
    EXPECT_EQ(f.RegisteredRows().size(), 3);
    EXPECT_EQ(f.CountLabel->text(), QStringLiteral("    3銘柄"));

    // Import a CSV of names and codes over the list (after the question).
    const QString csv =
        write(QStringLiteral("my stocks.csv"), toSjis(u"協和建設,7203\r\n新興電機,3333\r\n海洋水産,1301\r\n"));
    f.ChooseImportFile = [&] { return csv; };
    AnswerNextBox(seen, Answer::Yes);
    ClickControl(f.ImportBtn);
    WaitBoxesGone();
    EXPECT_EQ(f.RegisteredRows(),
              (QStringList{QStringLiteral("東証 7203 協和建設    "), QStringLiteral("ＪＱ 3333 新興電機    "),
                           QStringLiteral("東証 1301 海洋水産    ")}));
    EXPECT_EQ(f.EditTitle->text(), QStringLiteral("my stocks"));

    // Sort, then move the last row up.
    ClickControl(f.SortBtn);
    EXPECT_EQ(f.RegisteredRows()[0], QStringLiteral("東証 1301 海洋水産    "));
    EXPECT_EQ(f.RegisteredRows()[1], QStringLiteral("ＪＱ 3333 新興電機    "));
    testsupport::ClickAt(f.RegListBox->viewport(), f.RegListBox->visualItemRect(f.RegListBox->item(2)).center());
    ClickControl(f.UpBtn);
    EXPECT_EQ(f.RegisteredRows()[1], QStringLiteral("東証 7203 協和建設    "));
    EXPECT_EQ(f.RegListBox->currentRow(), 2) << "the selection stays at its index";

    // Export: ＪＱ as "4", the name after the comma.
    const QString out = dir.path() + QStringLiteral("/out.csv");
    f.ChooseExportFile = [&](const QString& proposal) {
        EXPECT_EQ(proposal, QStringLiteral("my stocks"));
        return out;
    };
    ClickControl(f.ExportBtn);
    EXPECT_EQ(read(out), toSjis(u"13011,海洋水産    \r\n72031,協和建設    \r\n33334,新興電機    \r\n"));

    ClickControl(f.SaveBtn);
    EXPECT_FALSE(f.SaveBtn->isEnabled());
    EXPECT_EQ(read(data.path(StockListFileName(5))),
              QByteArray("my stocks") + QByteArray(23, ' ') + "\r\n" + "13011" + "72031" + "33333");
    // The saved list as search targets: the JASDAQ stock reads back with market code 9.
    TTargetList targets;
    ASSERT_TRUE(data.OpenStockIndexFile());
    ASSERT_TRUE(ReadCodeListFile(data, 5, 1, targets));
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[2].Code, 3333);
    EXPECT_EQ(targets[2].Market, 9);
    ClickControl(f.CloseBtn);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(seen->size(), 2u) << "saved: no question on closing";
}

// Enter typed at each stop of a fresh editor that leaves it to the box (登録名, 選択リスト with a
// stock ticked, 挿入, the market box, 登録リスト, the empty コード box) registers nothing and puts up
// no message: 登録 >> is never the default, nor drawn as one; the box stays open.
TEST_F(CodeRegFormTest, EnterAtTheEditorsStopsPressesNoTool)
{
    TCodeRegForm f(data, 5, TCodeRegForm::NewList, 1);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ASSERT_TRUE(testsupport::TakeKeyboard(&f));
    tick(f.SelListBox, 0);
    auto boxes = std::make_unique<BoxesPutUp>();
    for (QWidget* at : std::initializer_list<QWidget*>{f.EditTitle, f.SelListBox, f.InsertRadio, f.MarketBox,
                                                       f.RegListBox, f.CodeEdit}) {
        SCOPED_TRACE(at->objectName().toStdString());
        ASSERT_TRUE(testsupport::TabTo(at));
        EXPECT_FALSE(f.RegisterBtn->isDefault()) << "登録 >> drawn as the default";
        QTest::keyClick(at, Qt::Key_Return);
        EXPECT_TRUE(f.RegisteredRows().isEmpty()) << "Enter registered the ticked stock";
        EXPECT_TRUE(f.isVisible());
    }
    EXPECT_EQ(boxes->Seen.join(u'\n').toStdString(), "");
    boxes.reset();
    // A framed 登録 >> is pressed by Enter.
    ASSERT_TRUE(testsupport::TabTo(f.RegisterBtn));
    QTest::keyClick(f.RegisterBtn, Qt::Key_Return);
    EXPECT_EQ(f.RegisteredRows().size(), 1);
    AnswerNextBox(seen, Answer::Yes);
    ClickControl(f.CloseBtn);
}

// Where the stocks come from (全銘柄, 市場指定) and how they go in (挿入, 上書) are two choices: a
// click on one leaves the other as it was, and Tab reaches both.
TEST_F(CodeRegFormTest, TheSourceAndThePlaceAreTwoChoicesTabReaches)
{
    TCodeRegForm f(data, 5, TCodeRegForm::NewList, 1);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ASSERT_TRUE(testsupport::TakeKeyboard(&f));
    ClickControl(f.MarketRadio);
    ClickControl(f.OverwriteRadio);
    EXPECT_TRUE(f.MarketRadio->isChecked()) << "上書 cleared 市場指定";
    EXPECT_TRUE(f.MarketListBox->isEnabled());
    EXPECT_TRUE(f.OverwriteRadio->isChecked());
    ClickControl(f.AllStocksRadio);
    EXPECT_TRUE(f.OverwriteRadio->isChecked()) << "全銘柄 cleared 上書";
    EXPECT_TRUE(testsupport::TabTo(f.AllStocksRadio)) << "Tab never reaches where the stocks come from";
    EXPECT_TRUE(testsupport::TabTo(f.OverwriteRadio)) << "Tab never reaches how they go in";
}

TEST_F(CodeRegFormTest, DamagedListBinaryImportAndClosingQuestions)
{
    testsupport::JapaneseUiFont font;
    write(StockListFileName(8), QByteArray("OLD") + QByteArray(29, ' ') + "\r\n" + "13011" + "7203x" + "44443");
    TCodeRegForm f(data, 8, TCodeRegForm::EditList, 1);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_EQ(f.EditTitle->text(), QStringLiteral("OLD"));
    EXPECT_EQ(f.RegisteredRows(),
              (QStringList{QStringLiteral("東証 1301 海洋水産    "), QStringLiteral("     7203 【該当なし】"),
                           QStringLiteral("     4444 【該当なし】")}));
    EXPECT_FALSE(f.SaveBtn->isEnabled());

    // A binary file is refused and the list stays.
    const QString bin = write(QStringLiteral("codes.bin"), QByteArray("1301\x00\x01", 6));
    f.ChooseImportFile = [&] { return bin; };
    AnswerBoxes(seen, {Answer::Yes, Answer::Enter, Answer::Enter});
    ClickControl(f.ImportBtn);
    WaitBoxesGone();
    ASSERT_EQ(seen->size(), 3u);
    EXPECT_EQ(seen->at(1).line1, QStringLiteral("テキストファイルではありません"));
    EXPECT_EQ(seen->at(2).line1, QStringLiteral("ファイルから読み込みに失敗しました"));
    EXPECT_EQ(f.RegisteredRows().size(), 3);

    // A change, then "終了": No keeps the editor; saving drops the unlisted rows.
    TypeInto(f.EditTitle, QStringLiteral("NEW"), false);
    AnswerNextBox(seen, Answer::No);
    ClickControl(f.CloseBtn);
    WaitBoxesGone();
    EXPECT_TRUE(f.isVisible());
    ClickControl(f.SaveBtn);
    EXPECT_EQ(read(data.path(StockListFileName(8))), QByteArray("NEW") + QByteArray(29, ' ') + "\r\n" + "13011");

    // "全削除" then "終了" closes without a question.
    AnswerNextBox(seen, Answer::Yes);
    ClickControl(f.AllDeleteBtn);
    WaitBoxesGone();
    EXPECT_TRUE(f.RegisteredRows().isEmpty());
    EXPECT_FALSE(f.SaveBtn->isEnabled());
    const size_t asked = seen->size();
    ClickControl(f.CloseBtn);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(seen->size(), asked);
}

// "インポート" opens the file dialog over the editor, wherever the editor stands, with its file
// types in Japanese; cancelled, the list stays.
TEST_F(CodeRegFormTest, TheImportDialogStandsOverTheEditorInJapanese)
{
    testsupport::JapaneseUiFont font;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // In the middle of the screen (room on every side: centred on the editor), then half off it.
    for (const bool centred : {true, false}) {
        TCodeRegForm f(data, 6, TCodeRegForm::NewList, 1);
        f.QWidget::move(centred ? screen.center() - QPoint(f.width() / 2, f.height() / 2)
                                : screen.bottomRight() - QPoint(screen.width() / 3, screen.height() / 3));
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        TypeInto(f.CodeEdit, QStringLiteral("7203"));
        const QStringList rows = f.RegisteredRows();
        QRect shown, inner;
        QStringList types;
        testsupport::onModal<QFileDialog>([&](QFileDialog* d) {
            shown = d->frameGeometry();
            inner = d->geometry();
            types = d->nameFilters();
            QTest::keyClick(d->focusWidget(), Qt::Key_Escape);
        });
        ClickControl(f.ImportBtn);
        ASSERT_TRUE(testsupport::pumpUntil([] { return !QApplication::activeModalWidget(); }, 20000));
        EXPECT_EQ(types, QStringList{QStringLiteral("すべてのファイル (*)")});
        EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.y();
        EXPECT_TRUE(shown.intersects(f.frameGeometry()))
            << shown.x() << "," << shown.y() << " " << f.x() << "," << f.y();
        if (centred) {
            EXPECT_LE((inner.center() - f.geometry().center()).manhattanLength(), 2)
                << inner.x() << "," << inner.y() << " over " << f.x() << "," << f.y();
        }
        EXPECT_EQ(f.RegisteredRows(), rows);
        f.hide();
    }
}
