// The main window's board lists and code boxes against the local test server: list buttons and
// their pages, the board capacity, typed codes with their market digit, the deferred Enter while
// a board request runs, the search that waits for the names, the 225 lists and the settings
// command's board count.
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/tests/ui/StandInScreens.h"

#include "core/ui/BoardServices.h"

#include "mainwin/engine/CodeListFile.h"
#include "mainwin/engine/KeyAssign.h"
#include "mainwin/engine/ResultCodeFiles.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/CodeForm.h"
#include "mainwin/ui/OptionForm.h"
#include "mainwin/ui/QV225CodeForm.h"
#include "mainwin/ui/QVMainFrame.h"
#include "core/ui/SearchForm.h"
#include "mainwin/ui/ShortcutDispatcher.h"
#include "platform/forms/Input.h"
#include "platform/grid/StringGrid.h"
#include "platform/forms/Timer.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/threads/ReceiveThread.h"

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace mainshelltest;

// The path ends in a slash, so callers append the bare file name.
QString dataFolder() { return home().path() + QStringLiteral("/data/"); }

// A board list of `count` stocks from 7203 on.
void writeBoardList(int listNo, const QString& title, int count)
{
    // Code and CodeNo come from the same number, because the cases compare a list by either one. A
    // count of 3 gives 7203, 7204 and 7205, all on market 1.
    std::vector<TRegStockRec> stocks;
    for (int i = 0; i < count; ++i) {
        TRegStockRec s;
        s.Code = QString::number(7203 + i);
        s.CodeNo = uint16_t(7203 + i);
        s.Market = 1;
        stocks.push_back(s);
    }
    // A failed ASSERT in a helper leaves only the helper. The calling case runs on and then fails
    // on what the missing file should have supplied.
    ASSERT_EQ(WriteRegCodeList(dataFolder() + CodeListFileName(listNo), title, stocks), ListWrite::Written);
}

void write225List(int listNo, const QStringList& codes)
{
    // The codes carry no market digit here; each is stored with market 1.
    std::vector<T225Code> list;
    for (const QString& c : codes)
        list.push_back({c, 1});
    ASSERT_EQ(Write225CodeList(dataFolder() + Code225ListFileName(listNo), QStringLiteral("225リスト"), list),
              ListWrite::Written);
}

// Real key presses into a box: characters, then Enter.
void typeInto(QLineEdit* box, const QString& text, bool enter = true)
{
    // The key code is 0 and only the event's text carries the character, so a box that filtered by
    // key code would not see these presses. sendEvent returns after the box has handled the event,
    // so a case can look at the result at once.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
    }
    // With an empty text only this Enter is sent, which is how a case submits what it put into the
    // box with setText.
    if (enter) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(box, &press);
    }
}

// The main window shown as a user has it.
void showFrame(TQVMainFrame& f)
{
    // A case may call this more than once. A window already shown keeps its size and is not waited
    // for again.
    if (f.isVisible())
        return;
    f.resize(1100, 700);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
}

// The main window shown with `view` chosen by its button, whose controls the case presses then.
void showView(TQVMainFrame& f, TViewNo view)
{
    showFrame(f);
    testsupport::ClickControl(f.ViewButtons[size_t(view)]);
    // The click has to have turned the page, otherwise the controls pressed next would belong to
    // another view.
    ASSERT_EQ(f.CurrentViewNo(), int(view));
}

// A click on a button; the case looks at what it left before the replies it asked for arrive.
void press(QPushButton* b) { testsupport::ClickEventsOnly(b); }

// Red button text marks the button of the list now on the board.
bool isRed(const QPushButton* b) { return b->palette().color(QPalette::ButtonText) == QColor(Qt::red); }

// QVcode[1] to QVcode[10] are the list buttons. QVcode[11] turns a page forward and QVcode[12] a
// page back, so they are left out.
QStringList captions(const TBoardLists& bl)
{
    QStringList out;
    for (int b = 1; b <= 10; ++b)
        out << bl.QVcode[size_t(b)]->text();
    return out;
}

// Runs `act` on the next modal dialog of type T that opens, then closes it (unless act did).
template <class T>
struct ModalWatch {
    // An open modal dialog runs its own event loop, so the line after the click that opened it is
    // not reached until it closes. This timer still fires inside that loop, which lets the case
    // work the dialog from within.
    QTimer timer;
    bool seen = false;
    explicit ModalWatch(std::function<void(T&)> act)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this, act] {
            if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
                // A watch keeps polling until it is destroyed but serves one dialog only. A case
                // can therefore start a second watch for the same type while the first still
                // lives, and the first leaves the later dialog alone.
                if (seen)
                    return;
                // Set before act runs: if act lets events through, the next tick 20 ms later must
                // not run it on the same dialog again.
                seen = true;
                act(*d);
                // A dialog that act has already closed, for example by its save button, must keep
                // its result. One still open is rejected so that the click which opened it can
                // return.
                if (d->isVisible())
                    d->reject();
            }
        });
        timer.start();
    }
};

// Every case starts with an emptied data folder, a fixed server date and no ticker codes. A case
// writes its list files first and creates the main window after them.
class BoardListsServer : public ServerCase {
protected:
    void SetUp() override
    {
        startServer(2);
        // List files of an earlier case would otherwise still be found. The folder has to be made
        // again before anything is written, since opening a file does not create its folder.
        QDir(dataFolder()).removeRecursively();
        QDir().mkpath(dataFolder());
        ReplyTables().ServerDate = QStringLiteral("20240110");
        // No ticker codes: board requests go alone.
        RegInfo.TickNikkeiDow = 0;
        // Opening for writing leaves an empty ticker code file, which goes with the zero set
        // above.
        QFile ticker(dataFolder() + QStringLiteral("TICKCODE.DAT"));
        ASSERT_TRUE(ticker.open(QIODevice::WriteOnly));
        // The pending capacity starts equal to the one in force, so no change of capacity is
        // waiting when a case begins, even if an earlier case left one.
        PendingMaxDispBoardCount = RegInfo.MaxDispBoardCount;
    }

    bool boardIdle(TQVMainFrame& f)
    {
        // Both signs are needed: the flag says that no board request runs, the enabled search
        // button that the window has finished with it.
        return pumpUntil([&] { return !BoardBusy && f.QVSearch1->isEnabled(); }, 15000);
    }
};

// List number = page * 10 + button. List 23 is button 3 of page 2, and list 30 is button 10 of
// page 2, not a button of page 3.
TEST_F(BoardListsServer, ListButtonsTurnPagesOpenListsAndApplyTheCapacity)
{
    writeBoardList(23, QStringLiteral("自動車"), 3);
    writeBoardList(30, QStringLiteral("三十番"), 14);
    TQVMainFrame f;
    TBoardLists& bl = *f.BoardLists;
    // 255 is the number for no list on the board.
    EXPECT_EQ(bl.BoardListNo, 255);
    EXPECT_EQ(captions(bl).join(u','), QStringLiteral("1,2,3,4,5,6,7,8,9,10"));
    showView(f, TViewNo::Board);
    ASSERT_TRUE(boardIdle(f));

    // The very first back click (tag 1) shows page 0; back from page 0 shows page 4.
    press(bl.QVcode[12]);
    EXPECT_EQ(bl.QVcode[1]->text(), QStringLiteral("1"));
    press(bl.QVcode[12]);
    // Page 4 is the last one: 4 * 10 + 1 = 41 up to 4 * 10 + 10 = 50.
    EXPECT_EQ(captions(bl).join(u','), QStringLiteral("41,42,43,44,45,46,47,48,49,50"));
    press(bl.QVcode[11]); // 4 -> 0
    press(bl.QVcode[11]); // -> 1
    press(bl.QVcode[11]); // -> 2
    // After a turn both paging buttons hold the page now shown, so the next click on either counts
    // from the same page.
    EXPECT_EQ(bl.ForwardPageTag, 2);
    EXPECT_EQ(bl.BackPageTag, 2);
    EXPECT_EQ(bl.QVcode[3]->text(), QStringLiteral("23"));
    EXPECT_EQ(bl.QVcode[3]->toolTip(), QStringLiteral("自動車")) << "hint = the list's title";

    // List 23 is button 3 of page 2.
    press(bl.QVcode[3]);
    EXPECT_EQ(bl.BoardListNo, 23);
    EXPECT_TRUE(isRed(bl.QVcode[3]));
    EXPECT_FALSE(f.QVSearch1->isEnabled()) << "the board request runs";
    // The codes are in the table as soon as the click returns, while the request still runs. Their
    // quotes can be checked only after the wait below.
    ASSERT_EQ(ReplyTables().BoardCodes.size(), 3u);
    EXPECT_EQ(ReplyTables().BoardCodes[0].Code, QStringLiteral("7203"));
    ASSERT_TRUE(boardIdle(f));
    EXPECT_EQ(ReplyTables().BoardRows[0].CodeNo, 7203) << "the quotes of the list arrived";

    // A smaller capacity in force: ApplyBoardCapacity(30) turns to page 2 and clicks button 10.
    RegInfo.MaxDispBoardCount = 10;
    PendingMaxDispBoardCount = 30;
    press(bl.QVcode[12]); // page 0 shown first, so the turn is visible
    press(bl.QVcode[12]);
    ASSERT_EQ(bl.QVcode[1]->text(), QStringLiteral("1"));
    bl.ApplyBoardCapacity(30);
    EXPECT_EQ(RegInfo.MaxDispBoardCount, 30);
    EXPECT_EQ(bl.QVcode[1]->text(), QStringLiteral("21"));
    EXPECT_EQ(bl.BoardListNo, 30);
    EXPECT_TRUE(isRed(bl.QVcode[10]));
    EXPECT_FALSE(isRed(bl.QVcode[3])) << "the old list's button turns black";
    // All 14 stocks are loaded although the capacity was 10 before the call. The new capacity
    // therefore has to be in force before the button is clicked, or the list would be cut to 10.
    EXPECT_EQ(ReplyTables().BoardCodes.size(), 14u);
    ASSERT_TRUE(boardIdle(f));

    // A missing list file changes nothing.
    press(bl.QVcode[5]); // list 25
    // There is no file for list 25. The click must leave the list number alone and start no
    // request, which the enabled search button shows.
    EXPECT_EQ(bl.BoardListNo, 30);
    EXPECT_TRUE(f.QVSearch1->isEnabled());

    // The shortcut "登録番号切り替え" to list 23 from page 4.
    press(bl.QVcode[12]);
    press(bl.QVcode[12]);
    press(bl.QVcode[12]); // page 4
    f.MainMenuButtonClick(TViewNo::Board);
    ASSERT_TRUE(boardIdle(f));
    TKeyAssignTable table = EmptyKeyTable();
    // Key 5 of the table is F5, that is VK_F1 + 4, and the third value of the action is the list
    // number, 23.
    SetKeyAction(table, 5, 0, TKeyAction{1, 0, 23, 255, 255});
    // The dispatcher is given a pointer to the local table, so the table has to live as long as
    // keys are pressed.
    f.Shortcuts->Table = &table;
    ASSERT_TRUE(f.Shortcuts->FormShortCut(VK_F1 + 4, TShiftState{}));
    // The timer's handler is called directly, so the command runs now and the case need not wait
    // for the timer.
    f.Shortcuts->ScutTimerTimer();
    EXPECT_EQ(bl.BoardListNo, 23);
    EXPECT_EQ(bl.QVcode[3]->text(), QStringLiteral("23"));
    EXPECT_TRUE(isRed(bl.QVcode[3]));
    EXPECT_FALSE(f.Shortcuts->ScutTimer.Enabled());
    ASSERT_TRUE(boardIdle(f));

    // A companion's code file replaces the list: no list is shown any more.
    ASSERT_TRUE(WriteCodeFileAtomic(f.DataFolderPath() + QStringLiteral("SCQVCODE.DAT"), "99841\r\n"));
    f.ReloadBoardRequest(0);
    // Codes that did not come from a list file leave no list number behind, and the button of list
    // 23 loses its red.
    EXPECT_EQ(bl.BoardListNo, 255);
    EXPECT_FALSE(isRed(bl.QVcode[3]));
    ASSERT_EQ(ReplyTables().BoardCodes.size(), 1u);
    ASSERT_TRUE(boardIdle(f));
}

// A typed code is four characters and an optional fifth, the market digit. The case follows the
// digits 5 and 9, the filter on single keys, and an Enter that comes while a request runs.
TEST_F(BoardListsServer, TypedCodesWithMarketDigitAndTheDeferredEnter)
{
    TQVMainFrame f;
    TBoardLists& bl = *f.BoardLists;
    f.MainMenuButtonClick(TViewNo::Board);

    typeInto(bl.CodeEdit, QStringLiteral("72035"));
    ASSERT_EQ(ReplyTables().BoardCodes.size(), 1u);
    EXPECT_EQ(ReplyTables().BoardCodes[0].Code, QStringLiteral("7203"));
    EXPECT_EQ(ReplyTables().BoardCodes[0].Market, 0) << "5 counts as 0";
    EXPECT_TRUE(bl.CodeEdit->text().isEmpty());
    // The history keeps the market that was used, not the one typed: 72035 is stored as 72030.
    EXPECT_EQ(RegInfo.HisCodeEx[HistBoard][0], QStringLiteral("72030"));
    EXPECT_FALSE(f.QVSearch1->isEnabled()) << "the board refreshes at once";
    ASSERT_TRUE(boardIdle(f));

    typeInto(bl.CodeEdit, QStringLiteral("72039"));
    EXPECT_EQ(bl.CodeEdit->text(), QStringLiteral("72039"));
    EXPECT_EQ(bl.CodeEdit->selectedText(), QStringLiteral("72039")) << "9 selects the text";
    EXPECT_EQ(ReplyTables().BoardCodes.size(), 1u);
    bl.CodeEdit->clear();
    // Traced: 7, then a as A, then 0 and 3; the exclamation mark and b are refused; 1 becomes the
    // fifth character. The result is 7A031.
    typeInto(bl.CodeEdit, QStringLiteral("7a03!b1"), false);
    EXPECT_EQ(bl.CodeEdit->text(), QStringLiteral("7A031")) << "code letters upper case, other keys refused, 5 at most";
    bl.CodeEdit->clear();

    // Enter while the board request runs: the box waits and Enter is replayed until it ended.
    // The server holds the reply until the case has seen a replay, however slow the machine.
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=101 hold times=1")));
    ReplyTables().BoardBasicLoaded = false;
    newRequests();
    f.QVSearch1Click();
    ASSERT_TRUE(BoardBusy);
    typeInto(bl.CodeEdit, QStringLiteral("6758"));
    EXPECT_FALSE(bl.CodeEdit->isEnabled());
    EXPECT_TRUE(bl.InKeyTimer.Enabled());
    // One timer serves the code boxes, and Tag tells whose Enter is waiting: 0 is the board's box,
    // 3 the company box.
    EXPECT_EQ(bl.InKeyTimer.Tag, 0);
    EXPECT_EQ(bl.InKeyTimer.Interval(), 500);
    int replays = 0;
    // The original handler is copied before it is replaced, so the counting one can still call it
    // and the box behaves as before.
    const std::function<void()> replay = bl.InKeyTimer.OnTimer;
    bl.InKeyTimer.OnTimer = [&] {
        ++replays;
        replay();
    };
    // At least one replay has to have run into the held request, and the request has to have
    // reached the server. Otherwise the checks below would show nothing about a replay that came
    // too early.
    ASSERT_TRUE(pumpUntil([&] { return replays >= 1 && !newRequests("mode101").isEmpty(); }, 15000));
    // The counting handler refers to locals of this case, so it is taken out again while they
    // still exist.
    bl.InKeyTimer.OnTimer = replay;
    EXPECT_TRUE(BoardBusy) << "still held";
    EXPECT_FALSE(bl.CodeEdit->isEnabled());
    EXPECT_TRUE(bl.InKeyTimer.Enabled()) << "replayed and armed again";
    EXPECT_EQ(ReplyTables().BoardCodes.size(), 1u);

    // One reply was held, so one is released. After it the next replay finds the board free and
    // the Enter takes effect.
    ASSERT_EQ(server->release(), 1);
    ASSERT_TRUE(pumpUntil([] { return ReplyTables().BoardCodes.size() == 2; }, 15000));
    // The new code goes to the head, and 7203 moves down to the second row.
    EXPECT_EQ(ReplyTables().BoardCodes[0].Code, QStringLiteral("6758"));
    EXPECT_TRUE(bl.CodeEdit->isEnabled());
    EXPECT_FALSE(bl.InKeyTimer.Enabled());
    ASSERT_TRUE(boardIdle(f));
    // Requests of the whole case are searched for 67580, the code 6758 with market 0. Exactly one
    // match shows that the repeated replays did not lead to a second request.
    int withNewCode = 0;
    for (const QByteArray& r : server->requestLog(QStringLiteral("data")))
        if (r.contains("mode101") && r.contains("67580"))
            ++withNewCode;
    EXPECT_EQ(withNewCode, 1) << "the board was asked for again with the new code";
}

TEST_F(BoardListsServer, SearchWithoutNamesAsksForThemAndOpensOnTheirArrival)
{
    // The case depends on this: with names present the search would not have to ask for them.
    ASSERT_EQ(ReplyTables().CodeNameCount, 0);
    TQVMainFrame f;
    TBoardLists& bl = *f.BoardLists;
    showView(f, TViewNo::Board);
    // -1 is no caller, so the check below fails if the dialog did not open.
    int caller = -1;
    ModalWatch<TSearchForm> watch([&](TSearchForm& s) { caller = s.CallerKind; });
    press(bl.QVCodeName);
    EXPECT_FALSE(bl.QVCodeName->isEnabled()) << "waits for the names";
    ASSERT_TRUE(pumpUntil([&] { return watch.seen; }, 15000));
    EXPECT_GT(ReplyTables().CodeNameCount, 0);
    EXPECT_EQ(caller, 1) << "the board's search";
    EXPECT_TRUE(bl.QVCodeName->isEnabled());
    EXPECT_TRUE(bl.QVRegist->isEnabled()) << "buttons that did not ask stay as they were";
}

TEST_F(BoardListsServer, FailedNamesRequestEnablesTheWaitingButtonsWithoutOpening)
{
    // The names request, mode 105, is answered with an error. Set before the clicks, since they
    // send it.
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=105 answer=Error!")));
    TQVMainFrame f;
    TBoardLists& bl = *f.BoardLists;
    QStringList reports;
    f.OnReport = [&](const QString& t, const QString&, const QString&, int) { reports << t; };
    // Nothing to do in the dialog; only whether it was seen counts.
    ModalWatch<TOptionForm> watch([](TOptionForm&) {});
    showView(f, TViewNo::Company);
    // Two buttons wait for the names at the same time, and the failure has to enable both of them.
    press(f.QVMainteButton);
    press(bl.QVCodeName4);
    EXPECT_FALSE(f.QVMainteButton->isEnabled());
    EXPECT_FALSE(bl.QVCodeName4->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return f.QVMainteButton->isEnabled() && bl.QVCodeName4->isEnabled(); }, 15000));
    // The condition is never true, so this just lets events run for 200 ms. That is ten ticks of
    // the watch, enough to notice a dialog that opens after the buttons came back.
    pumpUntil([] { return false; }, 200);
    EXPECT_FALSE(watch.seen) << "nothing opens without the names";
    EXPECT_EQ(ReplyTables().CodeNameCount, 0);
    EXPECT_TRUE(reports.contains(QStringLiteral("受信エラー")));
}

TEST_F(BoardListsServer, Missing225ListKeepsTheShownList)
{
    write225List(2, {QStringLiteral("7203"), QStringLiteral("6758")});
    write225List(3, {QStringLiteral("9984")});
    TQVMainFrame f;
    TBoardLists& bl = *f.BoardLists;
    showView(f, TViewNo::Board225);
    ASSERT_TRUE(pumpUntil([&] { return !Board225Busy && f.QVSearch5->isEnabled(); }, 15000));
    press(bl.Qv225Code[2]);
    // The list number of the board and the choice kept by the list buttons have to agree, both
    // here and after the failed click further down.
    EXPECT_EQ(Board225ListNo, 2);
    EXPECT_EQ(bl.Board225ListChoice, 2);
    EXPECT_TRUE(isRed(bl.Qv225Code[2]));
    ASSERT_EQ(ReplyTables().Board225Codes.size(), 2u);
    ASSERT_TRUE(pumpUntil([&] { return !Board225Busy && f.QVSearch5->isEnabled(); }, 15000));

    // A typed code goes to the head of the 225 board, which is asked for again.
    f.MainMenuButtonClick(TViewNo::Board225);
    ASSERT_TRUE(pumpUntil([&] { return !Board225Busy && f.QVSearch5->isEnabled(); }, 15000));
    typeInto(bl.CodeEdit3, QStringLiteral("99841"));
    // The list's two codes and the typed one.
    ASSERT_EQ(ReplyTables().Board225Codes.size(), 3u);
    EXPECT_EQ(ReplyTables().Board225Codes[0].Code, QStringLiteral("9984"));
    // The fifth digit of 99841 is the market, here 1.
    EXPECT_EQ(ReplyTables().Board225Codes[0].Market, 1);
    EXPECT_EQ(RegInfo.HisCodeEx[Hist225][0], QStringLiteral("99841"));
    EXPECT_FALSE(f.QVSearch5->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return !Board225Busy && f.QVSearch5->isEnabled(); }, 15000));

    // List 3 had a file when the window was created. It goes now, so the click has to notice that
    // when it reads.
    ASSERT_TRUE(QFile::remove(dataFolder() + Code225ListFileName(3)));
    EXPECT_FALSE(bl.GetBd225CodeList(3));
    press(bl.Qv225Code[3]);
    EXPECT_EQ(Board225ListNo, 2);
    EXPECT_EQ(bl.Board225ListChoice, 2);
    // Still three codes, the typed one among them. Had list 2 been loaded again, there would be
    // two.
    EXPECT_EQ(ReplyTables().Board225Codes.size(), 3u);
    EXPECT_TRUE(f.QVSearch5->isEnabled()) << "no request was started";

    // The built-in list: 225 codes named by the server.
    EXPECT_TRUE(bl.GetBd225CodeList(0));
    EXPECT_EQ(Board225ListNo, 0);
    EXPECT_EQ(ReplyTables().Board225Codes.size(), 225u);
    EXPECT_FALSE(isRed(bl.Qv225Code[2]));
    EXPECT_TRUE(isRed(bl.Qv225Code[0]));
    ASSERT_TRUE(pumpUntil([&] { return !Board225Busy && f.QVSearch5->isEnabled(); }, 15000));
}

TEST_F(BoardListsServer, SettingsCommandWithAChangedBoardCountAppliesItOnTheNextRefresh)
{
    writeBoardList(4, QStringLiteral("四番"), 14);
    // Any count above 0 passes for loaded names, so the settings dialog opens inside the click and
    // no names request comes first.
    ReplyTables().CodeNameCount = 1; // the names are there
    TQVMainFrame f;
    TBoardLists& bl = *f.BoardLists;
    showView(f, TViewNo::Board);
    press(bl.QVcode[4]);
    ASSERT_TRUE(boardIdle(f));
    ASSERT_EQ(ReplyTables().BoardCodes.size(), 14u);
    // An impossible height as a marker: any other value afterwards shows that the strip was laid
    // out again.
    f.Menu2Panel->setFixedHeight(1); // no height of the laid-out strip

    ModalWatch<TOptionForm> watch([](TOptionForm& d) {
        d.UpDown1->setValue(10);
        testsupport::ClickEventsOnly(d.SaveButton);
    });
    press(f.QVMainteButton);
    // The dialog runs and closes within the press, so no waiting is needed before this check.
    ASSERT_TRUE(watch.seen);
    // Saving changes only the pending capacity and arms the board timer with 10 ms. The refresh
    // that the timer starts puts the value in force.
    EXPECT_EQ(PendingMaxDispBoardCount, 10);
    EXPECT_EQ(RegInfo.MaxDispBoardCount, 30) << "in force only with the next refresh";
    EXPECT_TRUE(f.BoardTimer->Enabled());
    EXPECT_EQ(f.BoardTimer->Interval(), 10);
    EXPECT_NE(f.Menu2Panel->height(), 1) << "the ticker panels were laid out again";

    ASSERT_TRUE(pumpUntil([&] { return RegInfo.MaxDispBoardCount == 10; }, 5000));
    // List 4 has 14 stocks. With the capacity at 10 the first 10 are loaded, and the list number
    // stays 4.
    EXPECT_EQ(ReplyTables().BoardCodes.size(), 10u) << "the list was loaded again for the new capacity";
    EXPECT_EQ(bl.BoardListNo, 4);
    ASSERT_TRUE(boardIdle(f));
}

TEST_F(BoardListsServer, RegisterWaitsForTheNamesThenItsListGoesOntoTheBoard)
{
    ASSERT_EQ(ReplyTables().CodeNameCount, 0);
    TQVMainFrame f;
    TBoardLists& bl = *f.BoardLists;
    showView(f, TViewNo::Board);
    int outcome = -1;
    ModalWatch<TCodeForm> save([&](TCodeForm& d) {
        // Both callbacks are replaced, so that no question or message box opens on top of the
        // dialog and stops the case. Questions are answered with yes.
        d.Ask = [](const QString&, const QString&, const QString&) { return true; };
        d.Notify = [](const QString&, const QString&, const QString&, int) {};
        EXPECT_FALSE(bl.QVRegist->isEnabled()) << "the register buttons are off while the dialog shows";
        d.CodeEdit->setText(QStringLiteral("7203"));
        d.ComboBoxMktSel->setCurrentIndex(1);
        // The order matters: the code and its market are put into the list by SetBtn before OkBtn
        // saves the list with its title.
        testsupport::ClickEventsOnly(d.SetBtn);
        d.Edittitle->setText(QStringLiteral("新リスト"));
        testsupport::ClickEventsOnly(d.OkBtn);
        // Read here, because the dialog is not to be touched once it has closed.
        outcome = d.Outcome;
    });
    press(bl.QVRegist);
    EXPECT_FALSE(bl.QVRegist->isEnabled());
    EXPECT_FALSE(bl.QVRegistChart->isEnabled());
    EXPECT_FALSE(bl.QVRegistCompany->isEnabled());
    // The register button is off while the dialog shows, so its return means that the dialog has
    // ended and its result has been dealt with.
    ASSERT_TRUE(pumpUntil([&] { return save.seen && bl.QVRegist->isEnabled(); }, 15000));
    EXPECT_EQ(outcome, 1) << "list 1 is edited when the board shows none";
    EXPECT_EQ(bl.BoardListNo, 1);
    EXPECT_TRUE(isRed(bl.QVcode[1]));
    EXPECT_EQ(bl.QVcode[1]->toolTip(), QStringLiteral("新リスト"));
    ASSERT_EQ(ReplyTables().BoardCodes.size(), 1u);
    EXPECT_EQ(ReplyTables().BoardCodes[0].Code, QStringLiteral("7203"));
    EXPECT_TRUE(bl.QVRegistChart->isEnabled() && bl.QVRegistCompany->isEnabled());
    ASSERT_TRUE(boardIdle(f));

    // Left with the cross: the board keeps its list.
    ModalWatch<TCodeForm> leave([](TCodeForm& d) {
        d.Ask = [](const QString&, const QString&, const QString&) { return true; };
        testsupport::ClickEventsOnly(d.CloseMark());
    });
    press(bl.QVRegist);
    // The names have arrived by now, so the dialog opens and closes within the press.
    ASSERT_TRUE(leave.seen);
    EXPECT_EQ(bl.BoardListNo, 1);
    EXPECT_EQ(ReplyTables().BoardCodes.size(), 1u);
    EXPECT_TRUE(bl.QVRegist->isEnabled());

    // The board's list emptied and saved: its file goes and the board keeps no quote of it.
    ASSERT_EQ(ReplyTables().BoardRowCount, 1) << "the list's quotes arrived";
    ASSERT_NE(ReplyTables().BoardRows[0].RawTime, 65535);
    ModalWatch<TCodeForm> empty([](TCodeForm& d) {
        d.Ask = [](const QString&, const QString&, const QString&) { return true; };
        d.Notify = [](const QString&, const QString&, const QString&, int) {};
        // The click goes to the middle of the cell that shows the only stock, so that DeleteBtn
        // has a selected one to delete.
        const TRect r = d.CodeListGrid->CellRect(1, 1);
        testsupport::ClickAt(d.CodeListGrid->viewport(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
        testsupport::ClickEventsOnly(d.DeleteBtn);
        testsupport::ClickEventsOnly(d.OkBtn);
    });
    press(bl.QVRegist);
    ASSERT_TRUE(empty.seen);
    EXPECT_FALSE(QFile::exists(dataFolder() + CodeListFileName(1)));
    EXPECT_TRUE(ReplyTables().BoardCodes.empty());
    // Clearing the codes is not enough: the quote rows have to be reset as well. A raw time of
    // 65535 and kEmptyField mark a row without a quote.
    EXPECT_EQ(ReplyTables().BoardRowCount, 0);
    EXPECT_EQ(ReplyTables().BoardRows[0].RawTime, 65535);
    EXPECT_EQ(ReplyTables().BoardRows[0].Time, kEmptyField);
    EXPECT_EQ(bl.BoardListNo, 255);
    EXPECT_FALSE(isRed(bl.QVcode[1]));
    EXPECT_TRUE(bl.QVcode[1]->toolTip().isEmpty());
}

TEST_F(BoardListsServer, CompanyCodeBoxChoosesTheMarketAndWaitsForItsRequest)
{
    TQVMainFrame f;
    TBoardLists& bl = *f.BoardLists;
    int requests = 0;
    standin::Company company(f);
    // The page's search only counts, so each step can tell exactly whether a request would have
    // gone out.
    company.search = [&] { ++requests; };

    typeInto(bl.CodeEdit4, QStringLiteral("72033"));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(f.CompanyCodeText(), QStringLiteral("7203"));
    EXPECT_EQ(f.CompanyCodeNo(), 7203);
    EXPECT_EQ(bl.CompanyMarket, 3);
    EXPECT_EQ(bl.CodeEdit4->text(), QStringLiteral("7203")) << "only the code stays in the box";
    EXPECT_EQ(RegInfo.HisCodeEx[HistCompany][0], QStringLiteral("72033"));

    // setText goes past the key filter and replaces the whole text. The empty typeInto then sends
    // the Enter alone.
    bl.CodeEdit4->setText(QStringLiteral("72039"));
    typeInto(bl.CodeEdit4, QString());
    EXPECT_EQ(requests, 1) << "9 stops without effect";

    // The company request runs: the Enter waits for it.
    bl.CodeEdit4->setText(QStringLiteral("6758"));
    // A disabled search button is the sign of a running company request.
    f.QVSearch6->setEnabled(false);
    typeInto(bl.CodeEdit4, QString());
    EXPECT_FALSE(bl.CodeEdit4->isEnabled());
    EXPECT_EQ(bl.InKeyTimer.Tag, 3);
    // 600 ms is longer than the timer's 500 ms, so a replay falls into this time and has to find
    // the button still disabled.
    pumpUntil([] { return false; }, 600);
    EXPECT_EQ(requests, 1);
    f.QVSearch6->setEnabled(true);
    ASSERT_TRUE(pumpUntil([&] { return requests == 2; }, 2000));
    EXPECT_TRUE(bl.CodeEdit4->isEnabled());
    EXPECT_EQ(f.CompanyCodeText(), QStringLiteral("6758"));
    // Market 3 of the code before must not carry over: 6758 was entered without a digit and gets
    // 0.
    EXPECT_EQ(bl.CompanyMarket, 0) << "another code starts on the preferred market";
    // The history grows at its end: 72033 stays in entry 0 and the new code takes entry 1.
    EXPECT_EQ(RegInfo.HisCodeEx[HistCompany][1], QStringLiteral("67580"));

    // From the stepping buttons: no history entry.
    bl.CodeEdit4->setText(QStringLiteral("9984"));
    // Stepping through codes asks for the page like an Enter does but leaves the history alone, so
    // entry 2 stays empty.
    bl.CodeEdit4KeyPress(u'\r', TBoardLists::EnterSource::Stepping);
    EXPECT_EQ(requests, 3);
    EXPECT_TRUE(RegInfo.HisCodeEx[HistCompany][2].isEmpty());

    // The shortcut "企業情報表示" shows the chart's stock on the company page.
    f.SetChartCode(6501, QStringLiteral("6501"), 1);
    f.MainMenuButtonClick(TViewNo::Chart);
    TKeyAssignTable table = EmptyKeyTable();
    // Key 2 of the table is F2, that is VK_F1 + 1.
    SetKeyAction(table, 2, 0, TKeyAction{8, 10, 255, 255, 255});
    f.Shortcuts->Table = &table;
    ASSERT_TRUE(f.Shortcuts->FormShortCut(VK_F1 + 1, TShiftState{}));
    f.Shortcuts->ScutTimerTimer();
    EXPECT_EQ(f.CurrentViewNo(), 7);
    EXPECT_EQ(f.CompanyCodeText(), QStringLiteral("6501"));
    // The market comes along with the chart's stock, 1 as set above, and replaces the 0 of the
    // code before.
    EXPECT_EQ(bl.CompanyMarket, 1);
    EXPECT_EQ(bl.CodeEdit4->text(), QStringLiteral("6501"));
    EXPECT_EQ(requests, 4);
}

// The board view's side as far as these commands drive it: what it was asked to do.
struct RecordingBoard : TBoardServices {
    QStringList calls;
    // The object registers itself for as long as it lives. Declared ahead of the main window, it
    // is destroyed after it, so the window does not outlive the services it calls.
    RecordingBoard() { SetBoardServices(this); }
    ~RecordingBoard() override { SetBoardServices(nullptr); }
    int BoardListNo() const override { return 255; }
    int BoardCellCount() const override { return 0; }
    TBoardAlarmRow* BoardAlarm(int) override { return nullptr; }
    void MarkListAlarm(uint16_t, int, uint8_t, uint8_t) override {}
    void PlayAlarmSound() override {}
    // Layout calls are recorded too, so that comparing the whole list shows that a change of
    // session did not lay the board out again.
    void SetBoardLayout(int capacity) override { calls << QStringLiteral("layout %1").arg(capacity); }
    void ApplyEveningSessionMode(bool evening) override { calls << QStringLiteral("evening %1").arg(evening); }
};

TEST_F(BoardListsServer, SettingsChangesTheMainWindowCarriesOut)
{
    ReplyTables().CodeNameCount = 1;
    RecordingBoard board;
    TQVMainFrame f;
    TBoardLists& bl = *f.BoardLists;
    showFrame(f);
    // The first show's requests answered and the data timers stopped: only the settings arm one then.
    ASSERT_TRUE(pumpUntil(
        [&] {
            // Replies that still arrive can arm the timers again, so they are stopped on each pass
            // until no receive thread is left.
            f.StopDataTimers();
            return ReceiveThread::ActiveCount() == 0;
        },
        15000));
    // Finished threads may have left events in the queue. They are handled first and the timers
    // stopped once more, or a late one could pass for a timer armed by the settings.
    QApplication::processEvents();
    f.StopDataTimers();
    ASSERT_EQ(ReceiveThread::ActiveCount(), 0);
    // The codes are put straight into the table, so there are rows to carry an alarm state and no
    // request runs.
    ReplyTables().BoardCodes = {{QStringLiteral("7203"), 1}, {QStringLiteral("6758"), 1}};
    // Row 0 has a shown alarm and row 1 none: the change of limit mode has to turn the 1 into 3
    // and leave the 0 as it is.
    bl.RowStates[0].LimitAlarmState = 1;
    const uint8_t evening = RegInfo.EveningSessionMode;
    const int32_t limitMode = RegInfo.LimitShowMode;
    ModalWatch<TOptionForm> watch([](TOptionForm& d) {
        // The box is flipped, not set, so the setting changes whatever value it had.
        d.EveningSessionCheckBox->setChecked(!d.EveningSessionCheckBox->isChecked());
        (d.RdButton3->isChecked() ? d.RdButton4 : d.RdButton3)->setChecked(true);
        testsupport::ClickEventsOnly(d.SaveButton);
    });
    press(f.QVMainteButton);
    ASSERT_TRUE(watch.seen);
    EXPECT_NE(RegInfo.EveningSessionMode, evening);
    EXPECT_NE(RegInfo.LimitShowMode, limitMode);
    EXPECT_EQ(board.calls, QStringList{QStringLiteral("evening %1").arg(RegInfo.EveningSessionMode != 0)});
    EXPECT_EQ(bl.RowStates[0].LimitAlarmState, 3) << "a shown limit alarm is drawn anew";
    EXPECT_EQ(bl.RowStates[1].LimitAlarmState, 0);
    EXPECT_TRUE(f.TickerCodesChanged()) << "the derivative ticker codes follow the session";
    EXPECT_TRUE(f.TickTimer->Enabled());
    EXPECT_EQ(f.TickTimer->Interval(), 10);

    // Cancelled: nothing is carried out.
    f.SetTickerCodesChanged(false);
    f.TickTimer->SetEnabled(false);
    ModalWatch<TOptionForm> cancel([](TOptionForm& d) {
        // A real change is made before cancelling, so there is something that must not be carried
        // out.
        d.EveningSessionCheckBox->setChecked(!d.EveningSessionCheckBox->isChecked());
        testsupport::ClickEventsOnly(d.CancelButton);
    });
    press(f.QVMainteButton);
    ASSERT_TRUE(cancel.seen);
    // Still the one call from the save.
    EXPECT_EQ(board.calls.size(), 1);
    EXPECT_FALSE(f.TickerCodesChanged());
    EXPECT_FALSE(f.TickTimer->Enabled());
    // The reply tables are shared, so the codes put in by hand are taken out again.
    ReplyTables().BoardCodes.clear();
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(BoardListsServer, RowsTheBoardsGrowIntoHaveNoEarlierQuote)
{
    TQVMainFrame f;
    TBoardLists& bl = *f.BoardLists;
    // New codes go to the head, and a code already on the board is moved there.
    RegInfo.CodeAddFromHead = 1;
    RegInfo.DuplicationChange = 1;
    ReplyTables().BoardCodes.clear();
    ReplyTables().Board225Codes.clear();
    // Writes 5 into the time of every earlier quote, on both boards. A row that was reset then
    // shows kEmptyField, and one left alone still shows 5.
    auto stamp = [] {
        for (TBoardPrev& p : ReplyTables().BoardPrevRows)
            p.Time = 5;
        for (TTickerPrev& p : ReplyTables().Board225PrevRows)
            p.Time = 5;
    };
    stamp();
    bl.AddBoardCode(QStringLiteral("7203"), 1);
    bl.Add225BoardCode(QStringLiteral("7203"), 1);
    // Stamped again, so that the resets made by the first code do not count for the second.
    stamp();
    // At the head: the new code takes row 1 and the board grows into row 2.
    bl.AddBoardCode(QStringLiteral("6758"), 1);
    bl.Add225BoardCode(QStringLiteral("6758"), 1);
    EXPECT_EQ(ReplyTables().BoardPrevRows[0].Time, kEmptyField);
    EXPECT_EQ(ReplyTables().BoardPrevRows[1].Time, kEmptyField);
    // The board has two codes now, so the third row lies beyond it and keeps its stamp.
    EXPECT_EQ(ReplyTables().BoardPrevRows[2].Time, 5);
    EXPECT_EQ(ReplyTables().Board225PrevRows[1].Time, kEmptyField);
    EXPECT_EQ(ReplyTables().Board225PrevRows[2].Time, 5);
    // A code already on the board moves to the head: the count stays, its last row is new again.
    stamp();
    // 7203 stands in the second row by now. Moving it to the head leaves two codes and not three.
    bl.AddBoardCode(QStringLiteral("7203"), 1);
    ASSERT_EQ(ReplyTables().BoardCodes.size(), 2u);
    EXPECT_EQ(ReplyTables().BoardCodes[0].Code, QStringLiteral("7203"));
    EXPECT_EQ(ReplyTables().BoardPrevRows[1].Time, kEmptyField);
}

} // namespace
TEST_F(BoardListsServer, The225RegistrationLoadsTheListItHandsBackOrEmptiesTheBoard)
{
    write225List(2, {QStringLiteral("7203"), QStringLiteral("6758")});
    TQVMainFrame f;
    TBoardLists& bl = *f.BoardLists;
    showView(f, TViewNo::Board225);
    ASSERT_TRUE(pumpUntil([&] { return !Board225Busy && f.QVSearch5->isEnabled(); }, 15000));
    press(bl.Qv225Code[2]);
    ASSERT_TRUE(pumpUntil([&] { return !Board225Busy && f.QVSearch5->isEnabled(); }, 15000));

    // A code added in the dialog and saved: the list goes onto the 225 board again.
    newRequests();
    {
        ModalWatch<TQV225CodeForm> watch([](TQV225CodeForm& d) {
            // The dialog opens on the list that the 225 board shows.
            EXPECT_EQ(d.EditedListNo, 2);
            d.Edit1->setText(QStringLiteral("99841"));
            // Enter in the box adds the code to the dialog's list; OkBtn then saves it.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(d.Edit1, &enter);
            testsupport::ClickEventsOnly(d.OkBtn);
        });
        press(bl.QV225Regist);
        // The first time the names are asked for first; their arrival opens the dialog.
        EXPECT_TRUE(pumpUntil([&] { return watch.seen && !QApplication::activeModalWidget(); }, 15000));
    }
    EXPECT_EQ(Board225ListNo, 2);
    ASSERT_EQ(ReplyTables().Board225Codes.size(), 3u);
    // The dialog appends: the new code is third, unlike a code typed on the board, which goes to
    // the head.
    EXPECT_EQ(ReplyTables().Board225Codes[2].Code, QStringLiteral("9984"));
    // The request itself, not the busy buttons: its answer may already have enabled them again.
    EXPECT_TRUE(pumpUntil([&] { return !newRequests("9984").isEmpty(); }, 15000)) << "the list is asked for";
    ASSERT_TRUE(pumpUntil([&] { return !Board225Busy && f.QVSearch5->isEnabled(); }, 15000));
    EXPECT_TRUE(bl.QV225Regist->isEnabled());

    // Every code deleted: the file goes, and the 225 board that showed it is emptied.
    {
        ModalWatch<TQV225CodeForm> watch([](TQV225CodeForm& d) {
            // Three codes need three passes. The limit of 10 ends the loop if a delete has no
            // effect, since the dialog would otherwise stay open for good.
            for (int left = 10; left > 0 && !d.WorkList().Codes.empty(); --left) {
                // The cell is chosen anew on each pass, so it is the first code that goes each
                // time.
                d.N225Grid->SetRow(0);
                d.N225Grid->SetCol(0);
                testsupport::ClickEventsOnly(d.DeleteBtn);
            }
            testsupport::ClickEventsOnly(d.OkBtn);
        });
        press(bl.QV225Regist);
        // The first time the names are asked for first; their arrival opens the dialog.
        EXPECT_TRUE(pumpUntil([&] { return watch.seen && !QApplication::activeModalWidget(); }, 15000));
    }
    EXPECT_FALSE(QFile::exists(dataFolder() + Code225ListFileName(2)));
    // With its file gone, list 2 cannot stay the shown one: the number goes to 255, the codes are
    // cleared and the button turns black.
    EXPECT_EQ(Board225ListNo, 255);
    EXPECT_TRUE(ReplyTables().Board225Codes.empty());
    EXPECT_FALSE(isRed(bl.Qv225Code[2]));
    EXPECT_TRUE(f.QVSearch5->isEnabled()) << "nothing to ask for";
}

} // namespace qv
