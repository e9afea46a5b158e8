/*
 * Drives the dialog that edits the numbered stock lists through real widget events and checks what
 * reaches the screen, the host callbacks and the list file. The tests that open the dialog build a
 * Board, which supplies a temporary data folder and recording callbacks, construct the form from
 * its host and the shared reply tables, replace the message hooks, show the form and then send
 * keys and clicks. Results are read from the work list, the grid, Outcome and the bytes on disk.
 * The reply tables, RegInfo and the static EditedListNo outlive a single test, so a test that
 * changes the tables or the board capacity puts them back.
 */
#include "mainwin/ui/CodeForm.h"
#include "mainwin/tests/ui/UiTestApp.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "platform/grid/StringGrid.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/EnterChecks.h"
#include "platform/text/Sjis.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace qv;

namespace {

using qv::uitest::pump;
using testsupport::ClickControl;
using testsupport::PasteInto;
using testsupport::TypeInto;


// Plays the part of the program around the dialog. The callbacks capture this, so a Board must
// stay in place and outlive the form that calls them.
struct Board {
    QTemporaryDir dir;
    TCodeFormHost host;
    QList<int> loaded;
    int cleared = 0;
    bool searchEnabled = true;
    Board()
    {
        // The trailing slash is needed because path() joins the folder and the file name directly.
        host.DataFolder = dir.path() + "/";
        // List numbers count from 1 and SpeedButton from 0, so list 3 goes with SpeedButton[2] and
        // list 5 with SpeedButton[4].
        host.BoardListNo = 3;
        host.CurrentView = 0;
        host.ServerDate = 20261213;
        host.BoardSearchEnabled = [this] { return searchEnabled; };
        // Keeps every number in order, so comparing with {3} also catches a second load or a load
        // of the wrong list.
        host.LoadBoardList = [this](int n) { loaded << n; };
        host.ClearBoard = [this] { ++cleared; };
    }
    QString path(int n) const { return host.DataFolder + CodeListFileName(n); }
};

// Replaces both message hooks: each question gets the same fixed answer and notices are dropped. A
// test that wants to read notices has to set its own Notify after this call, or this one
// overwrites it.
void quiet(TCodeForm& f, bool answer = true)
{
    f.Ask = [answer](const QString&, const QString&, const QString&) { return answer; };
    f.Notify = [](const QString&, const QString&, const QString&, int) {};
}

} // namespace

TEST(CodeFormUi, AddSaveAndCloseLoadsTheListOntoTheBoard)
{
    uitest::ensureApp();
    Board b;
    TCodeForm form(b.host, ReplyTables());
    quiet(form);
    form.show();
    EXPECT_EQ(form.Edittitle->text(), QStringLiteral("登録銘柄3"));
    EXPECT_TRUE(form.SpeedButton[2]->isChecked());

    // With false the code is only typed and SetBtn has to add it; with true, as in the unquoted
    // codes test, the typing itself adds it.
    TypeInto(form.CodeEdit, "7203", false);
    // The market index becomes the last digit of the stored code: 7203 with index 1 is written as
    // 72031, and with index 0 it would be 72030.
    form.ComboBoxMktSel->setCurrentIndex(1);
    ClickControl(form.SetBtn);
    TypeInto(form.CodeEdit, "7203", false);
    form.ComboBoxMktSel->setCurrentIndex(1);
    ClickControl(form.SetBtn); // duplicate: refused, list unchanged
    EXPECT_EQ(form.WorkList().Stocks.size(), 1u);
    // Cell takes the column first, then the row. Stocks start at row 1, so the first stock's code
    // is at (1, 1) and its market name at (3, 1).
    EXPECT_EQ(form.CodeListGrid->Cell(1, 1), "7203");
    EXPECT_EQ(form.CodeListGrid->Cell(3, 1), QStringLiteral("東証"));
    EXPECT_TRUE(form.ListChanged());
    EXPECT_TRUE(form.Button1->isEnabled());

    form.Edittitle->setText(QStringLiteral("テスト"));
    ClickControl(form.OkBtn);
    // Outcome is the number of the saved list after OK, 254 after leaving without saving and 255
    // while the dialog is still undecided.
    EXPECT_EQ(form.Outcome, 3);
    EXPECT_TRUE(form.ListWritten);
    EXPECT_EQ(b.loaded, QList<int>{3});
    QFile f(b.path(3));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file holds the title in Shift_JIS, then one CRLF line per stock. Limits that are not set
    // are written as blanks of fixed width, not as the number that stands for no limit in memory.
    EXPECT_EQ(f.readAll(), toSjis(u"テスト") + "\r\n72031,           ,           , ,        , \r\n");
}

TEST(CodeFormUi, LockedListFileWaitsVisiblyAndCanBeLeft)
{
    uitest::ensureApp();
    Board b;
    {
        // The inner scope closes the file, which flushes it to disk before the lock is taken and
        // the form reads it. A line with the code alone is enough for a stock.
        QFile f(b.path(3));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("t\r\n72031\r\n");
    }
    // flock belongs to the open file, not to the process, so a lock taken here also holds off the
    // form in the same process. A shared lock still lets the list be read, which is why the form
    // shows its one stock while the save has to wait.
    const int fd = ::open(QFile::encodeName(b.path(3)).constData(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);

    TCodeForm form(b.host, ReplyTables());
    quiet(form);
    form.show();
    EXPECT_EQ(form.WorkList().Stocks.size(), 1u);
    // Nothing was edited, yet OK still writes the list, so the lock is met even with an unchanged
    // list.
    ClickControl(form.OkBtn);
    EXPECT_TRUE(form.WaitingToSave());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.WarningLabel->isVisible());
    // Lets the event loop run while the lock is held, so a save that gave up or went through
    // regardless would show here.
    pump(600);
    EXPECT_TRUE(form.WaitingToSave()); // still held
    ::close(fd);
    // The next retry writes; a loaded machine may be late with it.
    EXPECT_TRUE(testsupport::pumpUntil([&] { return !form.WaitingToSave(); }, 15000));
    EXPECT_EQ(form.Outcome, 3);
    EXPECT_EQ(b.loaded, QList<int>{3});

    // Held again: 終了 ends the wait without writing.
    const int fd2 = ::open(QFile::encodeName(b.path(3)).constData(), O_RDONLY);
    ASSERT_EQ(::flock(fd2, LOCK_SH), 0);
    TCodeForm second(b.host, ReplyTables());
    quiet(second);
    // A new form is needed because the first one has already finished with Outcome 3.
    second.show();
    ClickControl(second.OkBtn);
    ASSERT_TRUE(second.WaitingToSave());
    ClickControl(second.CanBtn);
    EXPECT_FALSE(second.WaitingToSave());
    EXPECT_EQ(second.Outcome, 254);
    ::close(fd2);
}

TEST(CodeFormUi, ClosingOtherwiseKeepsTheBoardAndChangedListsAsk)
{
    uitest::ensureApp();
    Board b;
    TCodeForm form(b.host, ReplyTables());
    quiet(form, false);
    form.show();
    TypeInto(form.CodeEdit, "6758", false);
    ClickControl(form.SetBtn);
    ClickControl(form.SpeedButton[4]); // refused to leave the changed list
    EXPECT_TRUE(form.SpeedButton[2]->isChecked());
    // EditedListNo is static and must stay at 3 when the move to list 5 is refused, or it would
    // disagree with the pressed button.
    EXPECT_EQ(TCodeForm::EditedListNo, 3);
    form.reject(); // answer "no": stays open
    EXPECT_EQ(form.Outcome, 255);
    // Only the answer changes; the same reject() that was held back before now closes the dialog
    // and drops the added stock.
    quiet(form, true);
    form.reject();
    EXPECT_EQ(form.Outcome, 254);
    EXPECT_TRUE(b.loaded.isEmpty());
    EXPECT_EQ(b.cleared, 0);
    EXPECT_FALSE(QFile::exists(b.path(3)));
}

TEST(CodeFormUi, ImportTakesEachCodeOnceAndNamesTheList)
{
    uitest::ensureApp();
    Board b;
    const QString file = b.dir.filePath("mylist.csv");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The code with its market digit is in the second column. 72031 comes twice, so three
        // lines give two stocks.
        f.write("A,72031,x\r\nB,67580,y\r\nC,72031,z\r\n");
    }
    TCodeForm form(b.host, ReplyTables());
    quiet(form);
    form.show();
    ASSERT_TRUE(form.ImportFile(file));
    ASSERT_EQ(form.WorkList().Stocks.size(), 2u);
    // The list takes its title from the file name without the extension.
    EXPECT_EQ(form.Edittitle->text(), "mylist");
    EXPECT_TRUE(form.ListChanged());
    const QString out = b.dir.filePath("out.csv");
    ASSERT_TRUE(form.ExportFile(out));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An export has no title line and leaves empty fields unpadded, unlike the list file.
    EXPECT_EQ(f.readAll(), QByteArray("72031,,,,\r\n67580,,,,\r\n"));

    // An export that cannot be written says so.
    QString error;
    // Set only now, so the notice caught belongs to the failed export. Its text carries the bare
    // file name, without the folder.
    form.Notify = [&](const QString& t, const QString& l1, const QString&, int) { error = t + l1; };
    EXPECT_FALSE(form.ExportFile(b.dir.filePath("no/such/out.csv")));
    EXPECT_EQ(error, QStringLiteral("エラーout.csvの保存に失敗しました"));
}

TEST(CodeFormUi, SmallerBoardCapacityShowsTheWarningLine)
{
    uitest::ensureApp();
    Board b;
    {
        QFile f(b.path(3));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("t\r\n");
        for (int i = 0; i < 25; ++i)
            f.write(QByteArray::number(1301 + i) + "1\r\n");
    }
    // Both capacity values are global, so they are kept here and put back after the inner scope
    // has destroyed the form.
    const int32_t keep = RegInfo.MaxDispBoardCount, keepPending = PendingMaxDispBoardCount;
    RegInfo.MaxDispBoardCount = 20;
    PendingMaxDispBoardCount = 20;
    {
        TCodeForm form(b.host, ReplyTables());
        quiet(form);
        form.show();
        EXPECT_TRUE(form.WarningLabel->isVisibleTo(&form));
        EXPECT_EQ(form.WarningLabel->text(),
                  QStringLiteral("現在の表示銘柄数は 20銘柄です。銀色表示の銘柄は表示されません。"));
        // Row 0 is the heading and the 25 stocks fill rows 1 to 25, so the cursor stands on row
        // 26, the first empty one. The stocks beyond the capacity of 20 stay in the list.
        EXPECT_EQ(form.CodeListGrid->Row(), 26);
        // Draws at once instead of waiting for the event loop, so the cell painting runs with
        // stocks past the capacity while the lowered limit is still in force.
        form.CodeListGrid->repaint();
    }
    RegInfo.MaxDispBoardCount = keep;
    PendingMaxDispBoardCount = keepPending;
}

TEST(CodeFormUi, FailedWriteKeepsTheDialogOpenAndTheOldFile)
{
    uitest::ensureApp();
    Board b;
    TCodeForm form(b.host, ReplyTables());
    QStringList notices;
    // Sets the hooks by hand instead of through quiet(), because the notices are what this test
    // checks.
    form.Ask = [](const QString&, const QString&, const QString&) { return true; };
    form.Notify = [&](const QString& t, const QString& l1, const QString&, int) { notices << t + l1; };
    form.show();
    TypeInto(form.CodeEdit, "7203", false);
    ClickControl(form.SetBtn);
    // Made after the form is shown, so that only the save meets the folder and not the reading of
    // the list.
    ASSERT_TRUE(QDir().mkpath(b.path(3))); // a folder where the file should go: the write fails
    ClickControl(form.OkBtn);
    EXPECT_EQ(notices, QStringList{QStringLiteral("エラー3番の保存に失敗しました")});
    EXPECT_EQ(form.Outcome, 255);
    EXPECT_FALSE(form.ListWritten);
    // The list still counts as changed after the failed write, so the edit is kept and can be
    // saved again.
    EXPECT_TRUE(form.ListChanged());
    EXPECT_TRUE(b.loaded.isEmpty());
    EXPECT_TRUE(form.isVisible());
}

TEST(CodeFormUi, LimitBoxesAreEditedTrimmedAndLeftRightAlignedAndEscapeStepsBack)
{
    uitest::ensureApp();
    Board b;
    TCodeForm form(b.host, ReplyTables());
    quiet(form);
    form.show();
    form.activateWindow();
    // A widget gets the keyboard focus only in the active window, and the trimming and padding
    // below hang on focus moving in and out.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(form.isActiveWindow());

    form.MaximumEdit->setText("       1200");
    form.MaximumEdit->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(form.MaximumEdit->hasFocus());
    // Entering the box strips the padding and selects the number, so typing replaces it.
    EXPECT_EQ(form.MaximumEdit->text(), "1200");
    EXPECT_EQ(form.MaximumEdit->selectedText(), "1200");

    form.MaximumEdit->setText("950");
    form.MinimumEdit->setFocus(Qt::TabFocusReason);
    // Leaving the box pads the number on the left to 11 characters: 950 gets 8 blanks. An empty
    // box becomes 11 blanks, as the Escape step below shows.
    EXPECT_EQ(form.MaximumEdit->text(), "        950");
    EXPECT_EQ(form.MinimumEdit->text(), "");

    // Escape steps back one control and leaves the dialog open.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1B)));
    QApplication::sendEvent(form.MinimumEdit, &esc);
    EXPECT_FALSE(form.MinimumEdit->hasFocus());
    EXPECT_EQ(form.MinimumEdit->text(), QString(11, u' '));
    EXPECT_TRUE(form.isVisible());

    // The blanks of a left box do not count as a limit.
    TypeInto(form.CodeEdit, "7203", false);
    ClickControl(form.SetBtn);
    ASSERT_EQ(form.WorkList().Stocks.size(), 1u);
    EXPECT_EQ(form.WorkList().Stocks[0].Upper, 950);
    // 2147483647 stands for no limit. The box holds 11 blanks at this point, and reading them as 0
    // would set a real lower limit.
    EXPECT_EQ(form.WorkList().Stocks[0].Lower, 2147483647);
}

namespace {

// Clicks the middle of a cell. Pending events run first so the layout is settled before CellRect
// is asked, and the click goes to the viewport, which the cell coordinates refer to.
void clickCell(TStringGrid* g, int col, int row)
{
    QApplication::processEvents();
    const TRect r = g->CellRect(col, row);
    const QPoint p((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    testsupport::ClickAt(g->viewport(), p);
}

} // namespace

TEST(CodeFormUi, ClickedRowFillsTheBoxesAsItIs)
{
    uitest::ensureApp();
    Board b;
    std::vector<TRegStockRec> stocks(2);
    stocks[0].Code = "7203";
    stocks[0].CodeNo = 7203;
    stocks[0].Market = 1;
    stocks[0].Upper = 1500;
    stocks[0].Lower = 1000;
    stocks[0].AlarmItem = 1;
    stocks[1].Code = "6758";
    stocks[1].CodeNo = 6758;
    stocks[1].Market = 8; // a stock code read with market 8
    ASSERT_EQ(WriteRegCodeList(b.path(3), "mine", stocks), ListWrite::Written);
    TCodeForm form(b.host, ReplyTables());
    quiet(form);
    form.show();
    // The stocks went through the file, so the clicks below test values as they are read back, not
    // as they were set above.
    ASSERT_EQ(form.WorkList().Stocks.size(), 2u);

    clickCell(form.CodeListGrid, 1, 1);
    EXPECT_EQ(form.WorkList().Selected, 1);
    EXPECT_EQ(form.CodeEdit->text(), "7203");
    EXPECT_EQ(form.ComboBoxMktSel->currentIndex(), 1);
    EXPECT_EQ(form.MaximumEdit->text(), "       1500");
    EXPECT_EQ(form.MinimumEdit->text(), "       1000");
    EXPECT_EQ(form.ComboBoxMethod->currentIndex(), 1);
    EXPECT_FALSE(form.MinimumEdit->isEnabled()) << "a volume alarm has no lower limit";

    // A row without limits empties the limit boxes; the stock code loses market 8.
    clickCell(form.CodeListGrid, 2, 2);
    EXPECT_EQ(form.CodeEdit->text(), "6758");
    // The click itself changes the stored record, not just the box: market 8 becomes 0 in the work
    // list.
    EXPECT_EQ(form.WorkList().Stocks[1].Market, 0);
    EXPECT_EQ(form.ComboBoxMktSel->currentIndex(), 0);
    EXPECT_TRUE(form.MaximumEdit->text().isEmpty());
    EXPECT_TRUE(form.MinimumEdit->text().isEmpty());
    EXPECT_TRUE(form.MinimumEdit->isEnabled());
    // Row 2 is still selected and its limit boxes are empty. Had 1500 and 1000 stayed in them from
    // row 1, this would write them into the wrong stock.
    ClickControl(form.OvWriteBtn);
    EXPECT_EQ(form.WorkList().Stocks[1].Upper, 2147483647) << "上書き does not take the other row's limits";
    EXPECT_EQ(form.WorkList().Stocks[1].Lower, 2147483647);

    // Fills the boxes first, so the click on the empty row has something to clear.
    TypeInto(form.CodeEdit, "9999", false);
    form.ComboBoxMktSel->setCurrentIndex(2);
    clickCell(form.CodeListGrid, 0, 3); // an empty row
    EXPECT_TRUE(form.CodeEdit->text().isEmpty());
    EXPECT_EQ(form.ComboBoxMktSel->currentIndex(), 0);
    EXPECT_TRUE(form.MaximumEdit->text().isEmpty() && form.MinimumEdit->text().isEmpty());
}

TEST(CodeFormUi, TypedKeysInTheChoiceBoxesAndTheGridMoveOn)
{
    uitest::ensureApp();
    Board b;
    TCodeForm form(b.host, ReplyTables());
    quiet(form);
    form.show();
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(form.isActiveWindow());
    const std::vector<QWidget*> widgets{form.ComboBoxMktSel, form.ComboBoxMethod, form.CodeListGrid};
    for (QWidget* w : widgets) {
        w->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(w->hasFocus());
        // A combo box normally jumps to an item that starts with the typed letter. Both choices
        // are kept to show that the key moves the focus and changes neither.
        const int mkt = form.ComboBoxMktSel->currentIndex(), item = form.ComboBoxMethod->currentIndex();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier, QStringLiteral("n")); // 名証 starts no item
        QApplication::sendEvent(w, &key);
        EXPECT_FALSE(w->hasFocus()) << w->metaObject()->className();
        EXPECT_EQ(form.ComboBoxMktSel->currentIndex(), mkt);
        EXPECT_EQ(form.ComboBoxMethod->currentIndex(), item);
    }
    // Arrow keys still work in the grid.
    form.CodeListGrid->setFocus(Qt::TabFocusReason);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(form.CodeListGrid, &down);
    EXPECT_TRUE(form.CodeListGrid->hasFocus());
}

// Every field of the box takes Enter itself (登録名 moves on to the list): with the focus there no
// button is drawn as the default, as Enter presses none.
TEST(CodeFormUi, EnterDoesWhatTheDrawnDefaultSays)
{
    uitest::ensureApp();
    Board b;
    TCodeForm form(b.host, ReplyTables());
    quiet(form);
    form.show();
    ASSERT_TRUE(testsupport::TakeKeyboard(&form));
    // The helper returns its complaints as a list; comparing the joined text with an empty string
    // prints them when the check fails.
    EXPECT_EQ(testsupport::EnterAtEachStop(&form).join(u'\n').toStdString(), "");
    EXPECT_EQ(testsupport::EnterMovesOnWithNoDefaultDrawn(form.Edittitle).join(u'\n').toStdString(), "");
    EXPECT_TRUE(form.SpeedButton[2]->isChecked()) << "the list number stays";
}

TEST(CodeFormUi, ListFileThatCannotBeReadIsReported)
{
    uitest::ensureApp();
    Board b;
    ASSERT_TRUE(QDir().mkpath(b.path(5))); // a folder where the list file should be
    TCodeForm form(b.host, ReplyTables());
    QString error;
    form.Notify = [&](const QString& t, const QString& l1, const QString&, int) { error = t + l1; };
    form.show();
    ClickControl(form.SpeedButton[4]);
    // The dialog moves to list 5 even though its file cannot be read, and shows it empty instead
    // of keeping the stocks of list 3.
    EXPECT_EQ(TCodeForm::EditedListNo, 5);
    EXPECT_EQ(error, QStringLiteral("エラーQVLIST05.CODを読み込めませんでした"));
    EXPECT_TRUE(form.WorkList().Stocks.empty());
}

// Pasted text keeps to the rules of typed text in every filtered box: the box shows what typing
// the same characters shows, and a pasted line of letters is never stored as a code.
TEST(CodeFormUi, PastedTextKeepsToTheKeysRules)
{
    uitest::ensureApp();
    Board b;
    TCodeForm form(b.host, ReplyTables());
    quiet(form);
    form.show();
    const struct {
        // A pointer to member lets the table name a box without a form; it is bound to this form
        // in the loop.
        QLineEdit* TCodeForm::*box;
        const char* text;
    } cases[] = {
        {&TCodeForm::CodeEdit, "ABC\n7203\n"},  {&TCodeForm::CodeEdit, "72O3x1"},
        {&TCodeForm::MaximumEdit, "ABC\n1500"}, {&TCodeForm::MinimumEdit, "12a3456789012345"},
        {&TCodeForm::Edittitle, "List\tNo.12"},
    };
    for (const auto& c : cases) {
        QLineEdit* box = form.*c.box;
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(box->objectName().toStdString() + " " + c.text);
        // Line breaks and tabs are taken out for the typed run, since as keys they would be Enter
        // and Tab and not text. What typing leaves in the box is then the measure for the paste.
        TypeInto(box, QString(text).remove(QRegularExpression(QStringLiteral("[\\n\\t]"))), false);
        const QString typed = box->text();
        PasteInto(box, text);
        EXPECT_EQ(box->text(), typed);
    }
    // "ABC" and more lines pasted into the code box, then Enter: no code "ABC" in the list.
    PasteInto(form.CodeEdit, QStringLiteral("ABC\nDEF\n"));
    QTest::keyClick(form.CodeEdit, Qt::Key_Return);
    for (const TRegStockRec& s : form.WorkList().Stocks)
        EXPECT_FALSE(s.Code.contains(u'B')) << s.Code.toStdString();
}

// With the names at hand, a code the server does not quote (typed, set or pasted, added or written
// over a row) is refused with the settings dialog's words and never reaches the list file.
TEST(CodeFormUi, CodesTheServerDoesNotQuoteAreRefusedAsTheTickerBoxRefusesThem)
{
    uitest::ensureApp();
    ResetReplyTables(ReplyTables());
    // The tables are shared by the whole program. If the single name stayed behind, later tests
    // that add 7203 or 6758 would have them refused.
    const auto names = qScopeGuard([] { ResetReplyTables(ReplyTables()); });
    // One all-names record: its short name and code.
    TCodeNameRec& rec = ReplyTables().CodeNameTable[0];
    // Blanks the whole record first, so the parts not set below hold spaces.
    rec.b.fill(' ');
    rec.setName("KYOKUYO     ");
    rec.setCodeText("1301");
    // The check needs names to compare with. The other tests add codes without filling the table,
    // and there they are accepted.
    ReplyTables().CodeNameCount = 1;
    Board b;
    TCodeForm form(b.host, ReplyTables());
    quiet(form);
    QStringList notices;
    // Has to follow quiet(), which sets a Notify of its own.
    form.Notify = [&](const QString& t, const QString& l1, const QString&, int) { notices << t + u'|' + l1; };
    form.show();
    TypeInto(form.CodeEdit, "1301", true);
    ASSERT_EQ(form.WorkList().Stocks.size(), 1u);
    EXPECT_EQ(form.CodeListGrid->Cell(2, 1), QStringLiteral("KYOKUYO     "));

    // The four ways a code can enter the list: typed with Enter, typed and set with the button,
    // pasted with Enter, and written over a row.
    const std::function<void(const QString&)> ways[] = {
        [&](const QString& code) { TypeInto(form.CodeEdit, code, true); },
        [&](const QString& code) {
            TypeInto(form.CodeEdit, code, false);
            ClickControl(form.SetBtn);
        },
        [&](const QString& code) {
            PasteInto(form.CodeEdit, code);
            QTest::keyClick(form.CodeEdit, Qt::Key_Return);
        },
        [&](const QString& code) {
            // Overwriting acts on the selected row, so the only stock is clicked first. The click
            // also fills the code box, which is then typed over.
            testsupport::ClickAt(form.CodeListGrid->viewport(), [&] {
                const TRect r = form.CodeListGrid->CellRect(1, 1);
                return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
            }());
            TypeInto(form.CodeEdit, code, false);
            ClickControl(form.OvWriteBtn);
        },
    };
    for (const char* code : {"9998", "4502", "ACDF"}) {
        for (size_t way = 0; way < std::size(ways); ++way) {
            SCOPED_TRACE(std::string(code) + " way " + std::to_string(way));
            notices.clear();
            ways[way](QString::fromLatin1(code));
            EXPECT_EQ(notices, QStringList{QStringLiteral("確認|該当する銘柄がありません")});
            // Stops the test here if the list has changed, because the next line reads the first
            // stock.
            ASSERT_EQ(form.WorkList().Stocks.size(), 1u);
            EXPECT_EQ(form.WorkList().Stocks[0].Code, QStringLiteral("1301"));
            EXPECT_EQ(form.CodeEdit->selectedText(), form.CodeEdit->text()) << "left selected to be typed over";
        }
    }
    ClickControl(form.OkBtn);
    QFile f(b.path(3));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Only 1301 is saved after all the refused attempts, with market digit 0 at its end because no
    // market was chosen.
    EXPECT_EQ(f.readAll(), toSjis(u"登録銘柄3") + "\r\n13010,           ,           , ,        , \r\n");
}
