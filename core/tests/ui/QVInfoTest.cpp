/*
 * Shows message windows through the calls the program uses, inspects the live TInfoForm and closes
 * it again. The global CurrentInfoForm leads to the window just shown and turns null once that
 * window is deleted, which is what the waits look for. Non-modal messages return at once and are
 * closed by closeAndWait; modal ones block, so their checks and the closing action are queued on a
 * timer that fires inside the modal loop. RegInfo, the board services and ScutTimer are shared
 * globals, so they are reset around the tests.
 */
#include "core/ui/QVInfo.h"

#include "core/settings/RegInfo.h"
#include "core/tests/ui/CoreWinTestApp.h"
#include "core/ui/BoardServices.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Image.h"
#include "platform/forms/Timer.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/keys/KeyAnswers.h"
#include "platform/testsupport/OffscreenApp.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace qv;
using qv::corewintest::pumpUntil;

namespace {

// Measures the text with the bold font the size test expects of the labels. If the window's label
// font changes, this one must change with it, or the width checks fail.
int labelWidth(const QString& text)
{
    // One pixel is enough, since the canvas is used for its font metrics and nothing is drawn.
    TCanvas c(1, 1);
    c.Font.Name = QStringLiteral("ＭＳ Ｐゴシック");
    c.Font.Height = -16;
    c.Font.Style = fsBold;
    return c.TextWidth(text);
}

// Takes a plain pointer but guards it at once: a form that is already gone skips done() and the
// wait ends immediately. Otherwise events are pumped until the form is deleted, for at most two
// seconds.
void closeAndWait(TInfoForm* f)
{
    QPointer<TInfoForm> p(f);
    if (p)
        p->done(mrCancel);
    pumpUntil([&] { return p.isNull(); }, 2000);
}

// A board of a few cells in memory, recording what the message window asks of it.
class AlarmBoard : public TBoardServices {
public:
    int listNo = 3;
    std::vector<TBoardAlarmRow> cells;
    struct Mark {
        // The line and state arrive as uint8_t and are kept as int, so a failed check prints them
        // as numbers and not as characters.
        uint16_t code;
        int list;
        int line, state;
    };
    std::vector<Mark> marks;
    int sounds = 0;
    int BoardListNo() const override { return listNo; }
    int BoardCellCount() const override { return int(cells.size()); }
    // Cells count from 1: cell 1 is cells[0], while 0 or a number past the end gives null. The
    // pointer holds until `cells` is resized or replaced.
    TBoardAlarmRow* BoardAlarm(int cell) override
    {
        return cell >= 1 && cell <= int(cells.size()) ? &cells[size_t(cell - 1)] : nullptr;
    }
    void MarkListAlarm(uint16_t code, int list, uint8_t line, uint8_t state) override
    {
        marks.push_back({code, list, line, state});
    }
    void PlayAlarmSound() override { ++sounds; }
};

class InfoForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        corewintest::ensureApp();
        // Settings are global, so a limit such as MaxDispBoardCount set by one test would
        // otherwise carry over into the next.
        RegInfo = TRegInfo{};
    }
    // Boards live on a test's stack. Clearing the pointer here covers a test that a failed ASSERT
    // leaves before its own reset.
    void TearDown() override { SetBoardServices(nullptr); }
};

TEST_F(InfoForm, SizeFollowsTheLongestLineAndTheLineCount)
{
    const QString shortL = QStringLiteral("短い");
    const QString longL = QStringLiteral("これは三行目で一番長い行です。ABC");
    // The height is 110 plus 30 for each line that has text: one line gives 140, two give 170 and
    // three give 200.
    struct Case {
        QString l1, l2, l3;
        QString widest;
        int height;
    } cases[] = {
        {shortL, QStringLiteral("二行目"), longL, longL, 200},
        {QStringLiteral("一行目だけ"), QString(), QString(), QStringLiteral("一行目だけ"), 140},
        {shortL, longL, QString(), longL, 170},
        // Equal byte lengths: the first line decides, unless another draws wider.
        {QStringLiteral("WWWW"), QStringLiteral("iiii"), QString(), QStringLiteral("WWWW"), 170},
        // A line of fewer bytes that draws wider (a path against wide letters) is not cut off.
        {QStringLiteral("プログラムが見つかりません."), QStringLiteral("[/tmp/WWWWWWWWWWWWWW]"), QString(),
         QStringLiteral("[/tmp/WWWWWWWWWWWWWW]"), 170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.l1.toStdString() + "/" + c.l2.toStdString());
        ShowInfoMessage(QStringLiteral("情報"), c.l1, c.l2, c.l3, 0, false, 0);
        TInfoForm* f = CurrentInfoForm;
        ASSERT_TRUE(f);
        // The window is the widest line plus a fixed 68 pixels, whichever of the three lines that
        // is.
        EXPECT_EQ(f->width(), labelWidth(c.widest) + 68);
        EXPECT_EQ(f->height(), c.height);
        EXPECT_EQ(f->Title(), QStringLiteral("情報"));
        EXPECT_EQ(f->Label2()->text(), c.l2);
        EXPECT_EQ(f->Label3()->text(), c.l3);
        EXPECT_FALSE(f->Button1()->isVisible());
        // The third label keeps its place even when it is empty; the window is just cut shorter
        // above it.
        EXPECT_EQ(f->Label3()->y(), 88);
        closeAndWait(f);
    }
}

TEST_F(InfoForm, ErrorIconFrameIsRedWhileActiveAndDarkBlueWhileInactive)
{
    ShowInfoMessage(QStringLiteral("エラー"), QStringLiteral("失敗しました"), QString(), QString(), 3, false, 0);
    // A QPointer, because events are pumped below and the form could be deleted meanwhile.
    QPointer<TInfoForm> f = CurrentInfoForm;
    ASSERT_TRUE(f);
    f->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return f->isActiveWindow(); }, 2000));
    EXPECT_EQ(f->ShownFrameColor(), clRed);
    // The reported colour and the painted pixel are checked separately; (1, 1) lies within the
    // frame at the top left corner.
    EXPECT_EQ(fromQColor(f->grab().toImage().pixelColor(1, 1)), clRed);
    // The icon is drawn from (0, 1) on silver: the top row stays silver, the red error mark shows.
    const QImage icon = f->Image1()->grab().toImage();
    EXPECT_EQ(fromQColor(icon.pixelColor(16, 0)), clSilver);
    EXPECT_EQ(fromQColor(icon.pixelColor(6, 16)), clRed);

    // A second top-level window takes the activation away. It stays alive to the end of the test,
    // so reactivating the form is a real switch between two windows.
    QWidget other;
    other.resize(50, 50);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return !f->isActiveWindow(); }, 2000));
    // The inactive colour covers both the frame and the title, and the pixel below confirms that
    // the frame was repainted with it.
    EXPECT_EQ(f->ShownFrameColor(), 8404992);
    EXPECT_EQ(f->ShownTitleColor(), 8404992);
    EXPECT_EQ(fromQColor(f->grab().toImage().pixelColor(1, 1)), 8404992);

    f->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return f->isActiveWindow(); }, 2000));
    EXPECT_EQ(f->ShownFrameColor(), clRed);
    closeAndWait(f);

    // Other kinds keep the blue frame; a kind above 3 shows no icon at all.
    ShowInfoMessage(QStringLiteral("情報"), QStringLiteral("x"), QString(), QString(), 7, false, 0);
    f = CurrentInfoForm;
    // The shown colour depends on activation, which is not waited for here, so the frame's own
    // colour is compared.
    EXPECT_EQ(f->FrameColor(), clBlue);
    EXPECT_TRUE(f->Image1()->Picture().isNull());
    closeAndWait(f);
}

TEST_F(InfoForm, TimedMessageClosesItselfAndLeavesOthersOpen)
{
    ShowInfoMessage(QStringLiteral("お知らせ"), QStringLiteral("自動で閉じます"), QString(), QString(), 0, false, 5);
    // Taken before the second message is shown, because CurrentInfoForm then moves on to that one.
    QPointer<TInfoForm> timed = CurrentInfoForm;
    ASSERT_TRUE(timed);
    // The last argument is in seconds and the timer runs in milliseconds: 5 becomes 5000.
    EXPECT_EQ(timed->DisplayTimer()->Interval(), 5000);
    ShowInfoMessage(QStringLiteral("お知らせ"), QStringLiteral("残ります"), QString(), QString(), 0, false, 0);
    QPointer<TInfoForm> stays = CurrentInfoForm;
    // The first wait has to run out with the window still open, the second has to see it go.
    // Together they place the closing between about 4.5 and 6.5 seconds after showing, with slack
    // for a slow machine.
    EXPECT_FALSE(pumpUntil([&] { return timed.isNull(); }, 4500));
    EXPECT_TRUE(pumpUntil([&] { return timed.isNull(); }, 2000));
    EXPECT_TRUE(stays);
    closeAndWait(stays);
}

TEST_F(InfoForm, QuestionIsYesOnlyThroughItsYesButton)
{
    struct Case {
        const char* how;
        bool expected;
    } cases[] = {{"enter", false}, {"yes", true}, {"no", false}, {"close", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string how = c.how;
        // Queued first because ShowInfoQuestion does not return until it is answered; the timer
        // fires while the question is waiting.
        QTimer::singleShot(50, [how] {
            TInfoForm* f = CurrentInfoForm;
            ASSERT_TRUE(f);
            ASSERT_TRUE(f->isVisible());
            // Two lines alone would give 170; the question is 200 high, with its buttons in view
            // and the third label hidden.
            EXPECT_EQ(f->height(), 200);
            EXPECT_FALSE(f->Label3()->isVisible());
            if (how == "enter") {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                // Sent to the form itself and not to a button, so this covers the form's own
                // handling of Return, which answers no.
                QApplication::sendEvent(f, &press);
            } else if (how == "yes") {
                testsupport::ClickEventsOnly(f->Button1());
            } else if (how == "no") {
                testsupport::ClickEventsOnly(f->Button2());
            } else {
                f->reject();
            }
        });
        EXPECT_EQ(
            ShowInfoQuestion(QStringLiteral("確認"), QStringLiteral("削除しますか"), QStringLiteral("元に戻せません")),
            c.expected);
        // The next case reads CurrentInfoForm again, so the old window has to be gone first.
        pumpUntil([] { return CurrentInfoForm.isNull(); }, 2000);
    }
}

// Enter answers with the button that shows the focus, as the desktop has it: the question opens
// with "いいえ" framed, and Shift+Tab or Tab to "はい" then Return or the keypad's Enter answers yes
// (the update close's "オートアップデートの実行" among them); the OK notice opens with OK framed.
TEST_F(InfoForm, EnterAnswersWithTheButtonThatShowsTheFocus)
{
    testsupport::JapaneseUiFont font;
    // Both boxes are reduced to an int so that one helper can compare them: yes is 1 and no is 0
    // here, and the notice's OK is 1.
    const std::function<int()> question = [] {
        return int(ShowInfoQuestion(QStringLiteral("オートアップデートの実行"),
                                    QStringLiteral("自動更新を行うにはQuorvelを終了させる必要があります."),
                                    QStringLiteral("いますぐ終了してもよろしいですか？")));
    };
    const std::function<int()> notice = [] {
        return int(ShowInfoMessageModal(QStringLiteral("確認"), QStringLiteral("条件を保存しました"), QString()));
    };
    const QString yes = QStringLiteral("はい"), no = QStringLiteral("いいえ");
    // A row with no button name presses the key where the box opened, which gives 0 on "いいえ". Rows
    // naming "はい" give 1 with either Enter key, and the one naming "いいえ" gives 0.
    testsupport::ExpectKeyAnswers("question", question,
                                  {{{}, false, Qt::Key_Return, 0},
                                   {yes, true, Qt::Key_Return, 1},
                                   {yes, true, Qt::Key_Enter, 1},
                                   {yes, false, Qt::Key_Return, 1},
                                   {no, false, Qt::Key_Enter, 0}});
    testsupport::ExpectKeyAnswers("notice", notice, {{{}, false, Qt::Key_Return, 1}, {{}, false, Qt::Key_Enter, 1}});
}

// A modal error box closes as a user closes it: a click on its close mark, Enter, or Escape.
TEST_F(InfoForm, ModalErrorClosesByItsCloseMarkEnterAndEscape)
{
    const struct {
        const char* how;
        std::function<void(TInfoForm*)> close;
    } cases[] = {
        {"close mark",
         [](TInfoForm* f) { QTest::mouseClick(f->CloseMark(), Qt::LeftButton, {}, f->CloseMark()->rect().center()); }},
        {"enter", [](TInfoForm* f) { QTest::keyClick(f, Qt::Key_Return); }},
        {"escape", [](TInfoForm* f) { QTest::keyClick(f, Qt::Key_Escape); }},
    };
    for (const auto& c : cases) {
        bool closed = false;
        // Capturing `closed` and `c` by reference works because the modal call below blocks until
        // the box is closed, so both outlive the callback.
        QTimer::singleShot(0, [&] {
            // Found through Qt's modal state and not CurrentInfoForm, so the case also fails if
            // the box was not opened as modal.
            QPointer<TInfoForm> f = qobject_cast<TInfoForm*>(QApplication::activeModalWidget());
            ASSERT_TRUE(f) << c.how;
            c.close(f);
            // Deleted or merely hidden both count as closed, as the deletion may follow later.
            closed = !f || !f->isVisible();
            if (!closed)
                f->done(mrCancel); // so the case ends
        });
        ShowInfoMessage(QStringLiteral("認証エラー"),
                        QStringLiteral("多重ログイン、もしくは認証に失敗した為データの取得ができません."), QString(),
                        QString(), 3, true);
        EXPECT_TRUE(closed) << c.how;
        pumpUntil([] { return CurrentInfoForm.isNull(); }, 2000);
    }
}

TEST_F(InfoForm, ModalMessageStopsTheShortcutTimer)
{
    TTimer scut;
    scut.SetInterval(200);
    scut.SetEnabled(true);
    ScutTimer = &scut;
    QTimer::singleShot(50, [] { CurrentInfoForm->done(mrCancel); });
    ShowInfoMessage(QStringLiteral("警告"), QStringLiteral("x"), QString(), QString(), 2, true, 0);
    // Checked after the box has closed, so the timer must have been stopped and not started again
    // on closing.
    EXPECT_FALSE(scut.Enabled());
    // The timer is a local, so the global must let go of it before the test returns.
    ScutTimer = nullptr;
    pumpUntil([] { return CurrentInfoForm.isNull(); }, 2000);
}

TEST_F(InfoForm, ClosingAnAlarmNoticeStopsTheBoardRowsOfItsListAndRecordsIt)
{
    // The notice is for list 3 in every case. A board showing list 3 has its rows stopped; one
    // showing list 5 is left alone, yet the alarm is still recorded.
    struct Case {
        int boardList;
        int item;
        bool touchesBoard;
    } cases[] = {{3, 1, true}, {3, 2, true}, {5, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boardList * 10 + c.item);
        // A new board for each case, so the marks and sounds counted below belong to this notice
        // alone.
        AlarmBoard board;
        board.listNo = c.boardList;
        // Lines 4, 7, 4: two cells show line 4; the third lies past MaxDispBoardCount.
        board.cells = {{1301, 4, 0, {}}, {7203, 7, 0, {}}, {1301, 4, 0, {}}};
        RegInfo.MaxDispBoardCount = 2;
        SetBoardServices(&board);
        ShowSettingNotice(1301, 3, 4, c.item, QStringLiteral("1301 極洋"),
                          QStringLiteral("現在値が設定値[500]を上回りました"));
        QPointer<TInfoForm> f = CurrentInfoForm;
        ASSERT_TRUE(f);
        EXPECT_EQ(f->Title(), QStringLiteral("設定値更新のお知らせ"));
        EXPECT_EQ(f->height(), 170);
        EXPECT_EQ(f->InfoKind(), TInfoForm::KindAlarmNotice);
        closeAndWait(f);
        // Item 1 uses Stopped[0] and item 2 uses Stopped[1]; the other slot of the same cell must
        // stay 0.
        const int slot = c.item == 1 ? 0 : 1;
        EXPECT_EQ(board.cells[0].Stopped[slot], c.touchesBoard ? 1 : 0);
        EXPECT_EQ(board.cells[0].Stopped[1 - slot], 0);
        EXPECT_EQ(board.cells[1].Stopped[slot], 0);
        EXPECT_EQ(board.cells[2].Stopped[slot], 0);
        EXPECT_EQ(board.sounds, c.touchesBoard ? 1 : 0);
        // Exactly one record per notice, with the item number passed on as the state.
        ASSERT_EQ(board.marks.size(), 1u);
        EXPECT_EQ(board.marks[0].code, 1301);
        EXPECT_EQ(board.marks[0].list, 3);
        EXPECT_EQ(board.marks[0].line, 4);
        EXPECT_EQ(board.marks[0].state, c.item);
        // The board goes out of scope at the end of this pass, so it is unregistered first.
        SetBoardServices(nullptr);
    }
}

} // namespace
