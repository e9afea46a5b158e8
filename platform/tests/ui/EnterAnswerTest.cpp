// What Enter presses, typed at the control with the focus, in a plain dialog and in the suite's
// own: the box's named answer where the focus leaves Enter to the box, the framed button of any
// kind itself, nothing besides; and the answer back after a tool that disables or hides itself.
#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/forms/BorderlessDialog.h"
#include "platform/forms/EnterAnswer.h"
#include "platform/tests/ui/CanvasTestApp.h"
#include "platform/tests/ui/TestBoxes.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/LayoutCheck.h"

using namespace qv;

namespace {

// A box with an edit, a list that picks its row on Enter, a check box, a number, a push button
// that turns itself off when pressed (実行 of 初期化), a second edit, a tool button that hides
// itself (a swatch whose page goes), and OK and キャンセル; every press counted.
struct EnterBox {
    std::unique_ptr<QDialog> dialog;
    QLineEdit* edit = nullptr;
    QLineEdit* memo = nullptr;
    QListWidget* list = nullptr;
    QCheckBox* check = nullptr;
    QPushButton* run = nullptr;
    QToolButton* hide = nullptr;
    QToolButton* number = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QMap<QString, int> pressed;
    int picked = 0;

    EnterBox(bool borderless, bool named)
    {
        QVBoxLayout* v = nullptr;
        dialog = testboxes::NewBox(borderless, v);
        edit = new QLineEdit;
        memo = new QLineEdit;
        list = new QListWidget;
        list->addItems({QStringLiteral("7203"), QStringLiteral("6758")});
        list->setCurrentRow(0);
        check = new QCheckBox(QStringLiteral("確認しない"));
        run = new QPushButton(QStringLiteral("実行"));
        hide = new QToolButton;
        hide->setText(QStringLiteral("色"));
        number = new QToolButton;
        number->setText(QStringLiteral("2"));
        number->setCheckable(true);
        ok = new QPushButton(QStringLiteral("OK"));
        cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"));
        for (QWidget* w : std::initializer_list<QWidget*>{edit, list, check, number, run, memo, hide, ok, cancel})
            v->addWidget(w);
        for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{run, hide, number, ok, cancel})
            QObject::connect(b, &QAbstractButton::clicked, [this, b] { ++pressed[b->text()]; });
        QObject::connect(run, &QPushButton::clicked, [this] { run->setEnabled(false); });
        QObject::connect(hide, &QToolButton::clicked, [this] { hide->hide(); });
        QObject::connect(list, &QListWidget::activated, [this] { ++picked; });
        // The list picks its row on Enter itself: its own Enter is that.
        if (named)
            NameAnswer(dialog.get(), ok, {list});
        else
            NameAnswer(dialog.get(), nullptr, {list});
        dialog->resize(240, 360);
        dialog->show();
    }

    // Enter typed at the control with the focus; the presses it made.
    QMap<QString, int> enter(Qt::Key key = Qt::Key_Return)
    {
        const QMap<QString, int> before = pressed;
        QWidget* at = QApplication::focusWidget();
        EXPECT_TRUE(at && at->window() == dialog.get());
        if (at)
            QTest::keyClick(at, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QMap<QString, int> made;
        for (auto it = pressed.cbegin(); it != pressed.cend(); ++it)
            if (it.value() != before.value(it.key()))
                made[it.key()] = it.value() - before.value(it.key());
        return made;
    }
    bool drawnDefault(const QPushButton* b) const { return b->isDefault(); }
};

QMap<QString, int> onePress(const char* caption) { return {{QString::fromUtf8(caption), 1}}; }

} // namespace

struct EnterAnswer : ::testing::Test {
    void SetUp() override { canvastest::ensureApp(); }
};

// The box names OK: Enter in the edit and on the check box presses OK, drawn as the default there;
// on a framed button of any kind (push, tool, toggle) Enter, the keypad's Enter and Space press that
// one, with no default drawn; the list keeps its Enter (picks its row, no button). After 実行 turns
// itself off and 色 hides itself, each pressed by Enter with the focus, Enter at the next stops
// presses OK again. Plain dialogs and the suite's, light and dark desktops.
TEST_F(EnterAnswer, TheNamedAnswerAndTheFramedButtonAreWhatEnterPresses)
{
    testsupport::onEachDesktop([&](bool) {
        for (const bool borderless : {false, true}) {
            SCOPED_TRACE(borderless ? "the suite's dialog" : "a plain dialog");
            EnterBox b(borderless, true);
            ASSERT_TRUE(testsupport::TakeKeyboard(b.dialog.get()));
            ASSERT_TRUE(testsupport::TabTo(b.edit));
            QTRY_VERIFY(b.ok->isDefault());
            EXPECT_EQ(b.enter(), onePress("OK"));
            EXPECT_EQ(b.enter(Qt::Key_Enter), onePress("OK"));
            ASSERT_TRUE(testsupport::TabTo(b.check));
            QTRY_VERIFY(b.ok->isDefault());
            EXPECT_EQ(b.enter(), onePress("OK"));
            EXPECT_FALSE(b.check->isChecked());
            // The list's own Enter: it picks its row, no button is drawn or pressed.
            ASSERT_TRUE(testsupport::TabTo(b.list));
            QTRY_VERIFY(!b.ok->isDefault());
            EXPECT_EQ(b.enter(), (QMap<QString, int>{}));
            EXPECT_EQ(b.picked, 1);
            // Framed buttons: pressed themselves, by Return, the keypad's Enter and Space.
            for (QAbstractButton* framed : std::initializer_list<QAbstractButton*>{b.number, b.cancel}) {
                ASSERT_TRUE(testsupport::TabTo(framed));
                QTRY_VERIFY(!b.ok->isDefault());
                EXPECT_EQ(b.enter(), (QMap<QString, int>{{framed->text(), 1}}));
                EXPECT_EQ(b.enter(Qt::Key_Enter), (QMap<QString, int>{{framed->text(), 1}}));
                const int before = b.pressed.value(framed->text());
                QTest::keyClick(framed, Qt::Key_Space);
                EXPECT_EQ(b.pressed.value(framed->text()), before + 1);
            }
            // 実行 turns itself off when pressed: Enter at the stop the focus goes on to (the next
            // edit, or OK in the suite's dialog), and at the first edit, presses OK, drawn as the
            // default where the focus is on no button.
            ASSERT_TRUE(testsupport::TabTo(b.run));
            EXPECT_EQ(b.enter(), onePress("実行"));
            EXPECT_FALSE(b.run->isEnabled());
            EXPECT_EQ(b.enter(), onePress("OK"));
            ASSERT_TRUE(testsupport::TabTo(b.edit));
            QTRY_VERIFY(b.ok->isDefault());
            EXPECT_EQ(b.enter(), onePress("OK"));
            // 色 hides itself when pressed: the same.
            ASSERT_TRUE(testsupport::TabTo(b.hide));
            EXPECT_EQ(b.enter(), onePress("色"));
            EXPECT_TRUE(b.hide->isHidden());
            EXPECT_EQ(b.enter(), onePress("OK"));
            ASSERT_TRUE(testsupport::TabTo(b.check));
            QTRY_VERIFY(b.ok->isDefault());
            EXPECT_EQ(b.enter(), onePress("OK"));
            EXPECT_TRUE(b.dialog->isVisible());
        }
    });
}

// A box that names no answer: Enter where the focus leaves it to the box presses nothing and no
// button is drawn as the default, whatever comes first in the Tab order; a framed button is pressed.
TEST_F(EnterAnswer, ABoxWithNoAnswerPressesOnlyTheFramedButton)
{
    for (const bool borderless : {false, true}) {
        SCOPED_TRACE(borderless ? "the suite's dialog" : "a plain dialog");
        EnterBox b(borderless, false);
        ASSERT_TRUE(testsupport::TakeKeyboard(b.dialog.get()));
        for (QWidget* at : std::initializer_list<QWidget*>{b.edit, b.check}) {
            ASSERT_TRUE(testsupport::TabTo(at));
            EXPECT_EQ(b.enter(), (QMap<QString, int>{}));
            for (QPushButton* p : {b.run, b.ok, b.cancel})
                EXPECT_FALSE(p->isDefault()) << p->text().toStdString();
        }
        ASSERT_TRUE(testsupport::TabTo(b.run));
        EXPECT_EQ(b.enter(), onePress("実行"));
        ASSERT_TRUE(testsupport::TabTo(b.ok));
        EXPECT_EQ(b.enter(), onePress("OK"));
        EXPECT_TRUE(b.dialog->isVisible());
    }
}
