// The screening program's and the viewer's message window: colours, the OK box, the question,
// heights, the data layer's sink, and the layout check.
#include "screening/ui/QVSInfo.h"

#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/KeyAnswers.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/Mouse.h"
#include "platform/testsupport/OffscreenApp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace qv;
using namespace qv::scr;
using testsupport::pumpUntil;

namespace {

// Drives the shared message window through its public calls and checks answers, sizes and colours
// on the live form. A modal call returns only once its box has closed, so those tests queue the
// click or key first and then compare the returned answer. A call that is not modal returns with
// the box still up, and the test works on it directly. The tests share CurrentInfoForm and the
// form style: SetUp selects the screening style, and TearDown restores the Quorvel one and waits
// for the box to go.
class ScreenInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ensureOffscreenApp("qv_screen_ui_tests");
        UseScreeningInfoForm();
    }
    void TearDown() override
    {
        SetInfoFormStyle(InfoFormStyle::Quorvel);
        // The wait's result is ignored, so a box still up after two seconds does not fail the test
        // here. Without the wait, the next test could find this test's box in CurrentInfoForm.
        pumpUntil([] { return CurrentInfoForm.isNull() || !CurrentInfoForm->isVisible(); }, 2000);
    }
};

// Runs `act` on the shown box once a modal call has put it up.
void whenShown(std::function<void(TInfoForm*)> act)
{
    // Call this before the modal call: the zero timer fires only when an event loop runs, here the
    // box's own. `act` is captured by value because this function has returned by then.
    QTimer::singleShot(0, [act] {
        pumpUntil([] { return CurrentInfoForm && CurrentInfoForm->isVisible(); }, 3000);
        TInfoForm* f = CurrentInfoForm;
        // A failed assertion only leaves the timer's lambda: `act` is skipped, but the test body
        // goes on.
        ASSERT_TRUE(f);
        act(f);
    });
}

void pressEnter(TInfoForm* f)
{
    // The event goes straight to the form, whichever child has the focus, so the form has to
    // choose the button itself. sendEvent returns after delivery, which lets the event live on the
    // stack.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(f, &press);
}

} // namespace

// OK answers true, by a click or by Enter on it (it has the focus when the box opens); the close
// mark false.
TEST_F(ScreenInfo, OkBoxAnswersTrueOnlyThroughOk)
{
    testsupport::JapaneseUiFont font;
    const struct {
        const char* how;
        bool expected;
    } cases[] = {{"ok", true}, {"close", false}, {"enter", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string how = c.how;
        whenShown([how](TInfoForm* f) {
            // The second line makes this box 200 high, while a notice with the same two lines is
            // 170; with one line both are 140.
            EXPECT_EQ(f->height(), 200);
            EXPECT_TRUE(f->Button3()->isVisible());
            EXPECT_FALSE(f->Button1()->isVisible());
            EXPECT_FALSE(f->Label3()->isVisible());
            const QStringList problems = testsupport::LayoutProblems(f);
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
            if (how == "ok")
                testsupport::Click(f->Button3());
            else if (how == "close")
                QTest::mouseClick(f->CloseMark(), Qt::LeftButton, {}, f->CloseMark()->rect().center());
            else
                pressEnter(f);
        });
        EXPECT_EQ(ShowInfoMessageModal(QStringLiteral("確認"), QStringLiteral("条件を保存しました"),
                                       QStringLiteral("次へ進みます")),
                  c.expected);
    }
    // The empty second line brings the OK box down from 200 to 140.
    whenShown([](TInfoForm* f) {
        EXPECT_EQ(f->height(), 140);
        testsupport::Click(f->Button3());
    });
    EXPECT_TRUE(ShowInfoMessageModal(QStringLiteral("確認"), QStringLiteral("一行だけ"), QString()));
}

// Every kind of the message window closes on Enter and on Escape typed at the keyboard (the
// window that has it), neither answering yes; Enter presses the OK box's OK, which it opens with.
TEST_F(ScreenInfo, EveryBoxClosesOnEnterAndEscapeAtTheKeyboard)
{
    // Looks the window up at each call, since the box does not exist yet when the key is queued.
    const std::function<QWidget*()> box = [] { return CurrentInfoForm.data(); };
    const struct {
        const char* kind;
        // Kinds without an answer return a fixed false, so for them the comparison below always
        // holds and the wait for closing is the real check.
        std::function<bool()> show; // true: the box answered yes or OK
        bool okOnEnter = false;
    } boxes[] = {
        {"notice",
         [] {
             qv::ShowInfoMessage(QStringLiteral("お知らせ"), QStringLiteral("通知"), QString(), QString(), 0, true);
             return false;
         }},
        {"error",
         [] {
             qv::ShowInfoMessage(QStringLiteral("エラー"), QStringLiteral("失敗"), QStringLiteral("二行目"), QString(),
                                 3, true);
             return false;
         }},
        {"ok box",
         [] { return ShowInfoMessageModal(QStringLiteral("お知らせ"), QStringLiteral("再度通信"), QString()); }, true},
        {"question", [] { return AskYesNo(QStringLiteral("確認"), QStringLiteral("削除しますか"), QString()); }},
        {"not modal",
         [] {
             qv::ShowInfoMessage(QStringLiteral("お知らせ"), QStringLiteral("通知"), QString(), QString(), 0, false);
             return false;
         }},
    };
    for (const auto& b : boxes)
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            SCOPED_TRACE(std::string(b.kind) + (key == Qt::Key_Return ? " enter" : " escape"));
            testsupport::KeyWhenShown(box, key);
            // True is expected for one pair only, the OK box with Return. The question gives false
            // even for Return, because it opens on "いいえ".
            EXPECT_EQ(b.show(), b.okOnEnter && key == Qt::Key_Return);
            // The box that is not modal is still up when show() returns, so its key is handled
            // during this wait. It also keeps the next pass from meeting the old box.
            ASSERT_TRUE(pumpUntil([] { return CurrentInfoForm.isNull() || !CurrentInfoForm->isVisible(); }, 5000));
        }
}

TEST_F(ScreenInfo, QuestionThroughItsButtons)
{
    const struct {
        const char* how;
        bool expected;
    } cases[] = {{"yes", true}, {"no", false}, {"close", false}, {"enter", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string how = c.how;
        whenShown([how](TInfoForm* f) {
            EXPECT_FALSE(f->Button3()->isVisible());
            if (how == "yes")
                testsupport::Click(f->Button1());
            else if (how == "no")
                testsupport::Click(f->Button2());
            else if (how == "close")
                QTest::mouseClick(f->CloseMark(), Qt::LeftButton, {}, f->CloseMark()->rect().center());
            else
                pressEnter(f);
        });
        EXPECT_EQ(AskYesNo(QStringLiteral("確認"), QStringLiteral("削除しますか"), QString()), c.expected);
    }
}

// The question the program's 終了確認 and the other questions ask, answered at the keyboard: it
// opens with "いいえ" framed; Shift+Tab or Tab to "はい" and Return or the keypad's Enter say yes.
TEST_F(ScreenInfo, EnterAnswersTheQuestionWithTheButtonThatShowsTheFocus)
{
    testsupport::JapaneseUiFont font;
    // The bool becomes an int to match the table's answers, 1 for yes and 0 for no.
    const auto ask = [] {
        return int(AskYesNo(QStringLiteral("終了確認"), QStringLiteral("登録リストは更新されています。"),
                            QStringLiteral("保存せずに終了しますか？")));
    };
    const QString yes = QStringLiteral("はい"), no = QStringLiteral("いいえ");
    // The first row presses Return without moving the focus and gets 0, which shows that the
    // question opens on "いいえ".
    testsupport::ExpectKeyAnswers("終了確認", ask,
                                  {{{}, false, Qt::Key_Return, 0},
                                   {yes, true, Qt::Key_Return, 1},
                                   {yes, false, Qt::Key_Enter, 1},
                                   {no, false, Qt::Key_Return, 0}});
}

TEST_F(ScreenInfo, NoticeHeightsIconsAndActivationColours)
{
    testsupport::JapaneseUiFont font;
    // The height follows the last line in use, not the number of lines: a third line alone gives
    // 200, the same as both. Of these icons only 3 turns the frame red.
    const struct {
        QString l2, l3;
        int icon;
        int height;
        TColor frame;
    } cases[] = {
        {QString(), QString(), 0, 140, 7580436},
        {QStringLiteral("二行目"), QString(), 1, 170, 7580436},
        {QString(), QStringLiteral("三行目"), 3, 200, clRed},
        {QStringLiteral("x"), QStringLiteral("y"), 4, 200, 7580436},
    };
    for (const auto& c : cases) {
        TInfoFormSink sink;
        sink.ShowInfoMessage(QStringLiteral("エラー"), QStringLiteral("データが壊れている可能性があります"), c.l2, c.l3,
                             c.icon, false);
        // The form is deleted some time after it closes; the QPointer then turns null, which the
        // end of the pass waits for.
        QPointer<TInfoForm> f = CurrentInfoForm;
        ASSERT_TRUE(f);
        ASSERT_TRUE(pumpUntil([&] { return f->isVisible(); }, 2000));
        EXPECT_EQ(f->height(), c.height);
        EXPECT_EQ(f->FrameColor(), c.frame);
        EXPECT_FALSE(f->Button1()->isVisible() || f->Button2()->isVisible() || f->Button3()->isVisible());
        const QStringList problems = testsupport::LayoutProblems(f);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        // Active: the remembered frame and the title bar 4276481; inactive: 10268933 and 8816130.
        f->activateWindow();
        ASSERT_TRUE(pumpUntil([&] { return f->isActiveWindow(); }, 2000));
        // FrameColor is the remembered colour; ShownFrameColor is the one in use now, which
        // changes with activation.
        EXPECT_EQ(f->ShownFrameColor(), c.frame);
        EXPECT_EQ(f->ShownTitleColor(), 4276481);
        // A second window has to take the activation before the box can show its inactive colours.
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(pumpUntil([&] { return !f->isActiveWindow(); }, 2000));
        EXPECT_EQ(f->ShownFrameColor(), 10268933);
        EXPECT_EQ(f->ShownTitleColor(), 8816130);
        f->done(mrCancel);
        pumpUntil([&] { return f.isNull(); }, 2000);
    }
}

TEST_F(ScreenInfo, ViewerBoxIsBlackAndKeepsItsColours)
{
    // Replaces the style chosen in SetUp, and has to come before the box is shown.
    UseViewerInfoForm();
    ShowInfoMessage(QStringLiteral("通知"), QStringLiteral("結果がありません"), QString(), QString(), 0, false);
    QPointer<TInfoForm> f = CurrentInfoForm;
    ASSERT_TRUE(f);
    ASSERT_TRUE(pumpUntil([&] { return f->isVisible(); }, 2000));
    EXPECT_EQ(f->ShownFrameColor(), clBlack);
    EXPECT_EQ(f->ShownTitleColor(), clBlack);
    QWidget other;
    other.show();
    other.activateWindow();
    // Black is expected before and after, so without this wait the checks below could pass on a
    // box that is still active.
    ASSERT_TRUE(pumpUntil([&] { return !f->isActiveWindow(); }, 2000));
    EXPECT_EQ(f->ShownFrameColor(), clBlack);
    EXPECT_EQ(f->ShownTitleColor(), clBlack);
    f->done(mrCancel);
    pumpUntil([&] { return f.isNull(); }, 2000);
}
