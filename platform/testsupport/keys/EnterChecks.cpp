#include "platform/testsupport/keys/EnterChecks.h"

#include "platform/forms/BorderlessDialog.h"
#include "platform/forms/ButtonFocus.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/keys/FocusMarks.h"
#include "platform/testsupport/keys/TabWalk.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

namespace qv::testsupport {
namespace {

// The window's own shown push buttons that can be pressed.
QList<QPushButton*> EnabledButtons(QWidget* window)
{
    QList<QPushButton*> out;
    for (QPushButton* b : OwnPushButtons(window))
        if (b->isEnabled())
            out << b;
    return out;
}

// The window's own shown push buttons drawn as the default one.
QList<QPushButton*> DrawnDefaults(QWidget* window, bool enabledOnly)
{
    QList<QPushButton*> out;
    for (QPushButton* b : OwnPushButtons(window))
        if (b->isDefault() && (!enabledOnly || b->isEnabled()))
            out << b;
    return out;
}

// The focus goes back to `was`, where the check found it.
void FocusBack(const QPointer<QWidget>& was)
{
    if (was && was->isVisible() && was->isEnabled()) {
        was->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
}

// Whether Enter belongs to the control with the focus: a push button, or a box the user types in.
bool TakesEnter(QWidget* w)
{
    if (qobject_cast<QPushButton*>(w) || qobject_cast<QAbstractSpinBox*>(w))
        return true;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return !e->isReadOnly();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->isEditable();
    return false;
}

// A control the user picks with Space or the arrows, which leaves Enter to its box.
bool LeavesEnterToItsBox(QWidget* w)
{
    if (qobject_cast<QAbstractButton*>(w))
        return !qobject_cast<QPushButton*>(w);
    if (auto* c = qobject_cast<QComboBox*>(w))
        return !c->isEditable();
    return qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractSlider*>(w);
}

// Whether the button's caption is one of a box's answer: one that ends the box (OK, 保存, 閉じる,
// 終了 ...; 保存して終了 too), or a search box's 検索, as against a tool of the box (反転, ?,
// 初期状態に戻す, 複写 ...).
bool AnswersItsBox(const QPushButton* b)
{
    QString t = b->text().remove(u'&').trimmed();
    if (const qsizetype open = t.lastIndexOf(u'('); open > 0 && t.endsWith(u')'))
        t = t.left(open).trimmed(); // a mnemonic such as 印刷(P)
    for (const char* end : {"OK", "保存", "閉じる", "終了", "決定", "実行", "はい", "検索"})
        if (t.endsWith(QString::fromUtf8(end)))
            return true;
    return false;
}

// The button Enter is to press where the box leaves it Enter: its default (named true), else any
// shown, enabled push button (named false); none when it has neither.
std::pair<bool, QPushButton*> BoxAnswer(QWidget* window)
{
    if (auto* d = qobject_cast<BorderlessDialog*>(window))
        if (auto* b = qobject_cast<QPushButton*>(d->DefaultButton()))
            return {true, b};
    if (const QList<QPushButton*> drawn = DrawnDefaults(window, false); !drawn.isEmpty())
        return {true, drawn.constFirst()};
    if (const QList<QPushButton*> enabled = EnabledButtons(window); !enabled.isEmpty())
        return {false, enabled.constFirst()};
    return {false, nullptr};
}

// The push button of window that a key typed at the keyboard presses, without running what the
// buttons do: their signals are held and each is checkable for the key, so a press shows as a
// flipped check (put back afterwards). A modal box the control itself opens on the key is closed
// at once and named in `opened`.
QPushButton* ButtonTheKeyPresses(QWidget* window, Qt::Key key, QStringList& opened)
{
    QTimer guard;
    guard.setInterval(20);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || m == window || !m->isVisible())
            return;
        opened << layoutdetail::describe(m);
        if (auto* d = qobject_cast<QDialog*>(m))
            d->reject();
        else
            m->close();
    });
    guard.start();
    struct Held {
        QPointer<QPushButton> button;
        bool checkable, checked, autoExclusive;
        std::unique_ptr<QSignalBlocker> blocked;
    };
    std::vector<Held> held;
    // Buttons of an exclusive choice flip one another: each flips alone meanwhile.
    QList<QPointer<QButtonGroup>> exclusive;
    for (QPushButton* b : OwnPushButtons(window, false)) {
        held.push_back({b, b->isCheckable(), b->isChecked(), b->autoExclusive(), std::make_unique<QSignalBlocker>(b)});
        if (QButtonGroup* g = b->group(); g && g->exclusive() && !exclusive.contains(g)) {
            exclusive << g;
            g->setExclusive(false);
        }
        b->setAutoExclusive(false);
        b->setCheckable(true);
    }
    TypeKey(key);
    QPushButton* pressed = nullptr;
    for (Held& h : held) {
        if (!h.button)
            continue;
        if (h.button->isChecked() != h.checked)
            pressed = h.button;
        h.button->setChecked(h.checked);
        h.button->setCheckable(h.checkable);
        h.button->setAutoExclusive(h.autoExclusive);
    }
    for (const QPointer<QButtonGroup>& g : exclusive)
        if (g)
            g->setExclusive(true);
    QApplication::processEvents();
    return pressed;
}

QString KeyName(Qt::Key key) { return key == Qt::Key_Return ? QStringLiteral("Return") : QStringLiteral("Enter"); }

} // namespace

QStringList EnterProblems(QWidget* box)
{
    return UnmarkedEnterButton(box) + EnterMissesFocusedButton(box) + EnterAtEachStop(box);
}

QStringList UnmarkedEnterButton(QWidget* box)
{
    QWidget* window = box->window();
    const QList<QPushButton*> buttons = EnabledButtons(window);
    if (buttons.isEmpty())
        return {};
    if (!TakeKeyboard(window))
        return {layoutdetail::describe(window) + QStringLiteral(": does not take the keyboard")};
    QWidget* at = QApplication::focusWidget();
    if (at && at != window && at->window() == window && at->isVisible() && TakesEnter(at)) {
        const QImage with = at->grab().toImage();
        at->clearFocus();
        QApplication::processEvents();
        const QImage without = at->grab().toImage();
        at->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        if (with != without)
            return {};
    }
    for (QPushButton* b : buttons)
        if (b->isDefault())
            return {};
    // The box's answer waits for a choice (its default disabled): the focus shown on a choice will do.
    const auto* d = qobject_cast<BorderlessDialog*>(window);
    const QAbstractButton* answer = d ? d->DefaultButton() : nullptr;
    for (QPushButton* b : OwnPushButtons(window, false))
        if (!answer && b->isDefault())
            answer = b;
    if (answer && !answer->isEnabled() && at && at->window() == window && at->isVisible() &&
        FocusMarkProblem(at).isEmpty())
        return {};
    return {QStringLiteral("%1: opens with no button marked for Enter (the focus on %2%3)")
                .arg(layoutdetail::describe(window), at ? layoutdetail::describe(at) : QStringLiteral("nothing"),
                     at && !at->isVisible() ? QStringLiteral(", hidden") : QStringLiteral(", unmarked"))};
}

QStringList EnterMissesFocusedButton(QWidget* box)
{
    QWidget* window = box->window();
    QList<QPushButton*> buttons;
    for (QPushButton* b : EnabledButtons(window))
        if (b->focusPolicy() & Qt::TabFocus)
            buttons << b;
    if (buttons.isEmpty())
        return {};
    if (!TakeKeyboard(window))
        return {layoutdetail::describe(window) + QStringLiteral(": does not take the keyboard")};
    const QPointer<QWidget> was = QApplication::focusWidget();
    QStringList out;
    for (const QPointer<QPushButton> b : buttons) {
        // A stop the Tab round passes by is named by the round's own check.
        if (!b || !b->isVisible() || !b->isEnabled() || !TabTo(b))
            continue;
        if (const QPushButton* other = OtherDefaultButton(window, b))
            out << QStringLiteral("%1: %2 is drawn as the default button while it has the focus")
                       .arg(layoutdetail::describe(b), layoutdetail::describe(other));
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QStringList opened;
            QPushButton* pressed = ButtonTheKeyPresses(window, key, opened);
            if (pressed != b)
                out << QStringLiteral("%1: %2 on it presses %3")
                           .arg(layoutdetail::describe(b), KeyName(key),
                                pressed ? layoutdetail::describe(pressed) : QStringLiteral("nothing"));
        }
    }
    FocusBack(was);
    return out;
}

QStringList EnterAtEachStop(QWidget* box, int limit)
{
    QWidget* window = box->window();
    if (EnabledButtons(window).isEmpty())
        return {};
    if (!TakeKeyboard(window))
        return {layoutdetail::describe(window) + QStringLiteral(": does not take the keyboard")};
    const auto* dialog = qobject_cast<BorderlessDialog*>(window);
    const bool ownKeys = dialog && dialog->OnKeyPress;
    const QPointer<QWidget> was = QApplication::focusWidget();
    QStringList out;
    ForEachTabStop(
        [&](QWidget* at) {
            const QList<QPushButton*> drawn = DrawnDefaults(window, true);
            const bool keeps = KeepsEnterItself(at);
            if (keeps && !drawn.isEmpty())
                out << QStringLiteral("%1: keeps Enter, while %2 is drawn as the default")
                           .arg(layoutdetail::describe(at), layoutdetail::describe(drawn.constFirst()));
            const auto* text = qobject_cast<QPlainTextEdit*>(at);
            const auto* rich = qobject_cast<QTextEdit*>(at);
            const bool newLine = (text && !text->isReadOnly()) || (rich && !rich->isReadOnly());
            // What Enter must press here: the default drawn, never a tool in place of the answer.
            const bool judgeAnswer = !keeps && !qobject_cast<QPushButton*>(at) && !newLine;
            // Whether Enter must do something here: a choice while the box can answer.
            const auto [namedDefault, answer] = BoxAnswer(window);
            const bool judgeDone =
                !ownKeys && LeavesEnterToItsBox(at) && answer && answer->isVisible() && answer->isEnabled();
            if (!judgeAnswer && !judgeDone)
                return;
            QPushButton* named = NamedAnswer(window);
            QStringList opened;
            QPushButton* pressed = ButtonTheKeyPresses(window, Qt::Key_Return, opened);
            QWidget* now = QApplication::focusWidget();
            if (judgeDone && !pressed && opened.isEmpty() && now == at)
                out << QStringLiteral("%1: Enter on it presses nothing, while %2 %3")
                           .arg(layoutdetail::describe(at), layoutdetail::describe(answer),
                                namedDefault ? QStringLiteral("is the enabled default")
                                             : QStringLiteral("is enabled and none is the default"));
            if (judgeAnswer) {
                QString did = pressed ? QStringLiteral("presses ") + layoutdetail::describe(pressed)
                                      : QStringLiteral("presses nothing");
                if (!opened.isEmpty())
                    did += QStringLiteral(" and opens ") + opened.join(QStringLiteral(", "));
                else if (now != at && now)
                    did += QStringLiteral(" and moves the focus to ") + layoutdetail::describe(now);
                if (!drawn.isEmpty() && (pressed != drawn.constFirst() || !opened.isEmpty()))
                    out << QStringLiteral("%1: Enter on it %2, while %3 is drawn as the default")
                               .arg(layoutdetail::describe(at), did, layoutdetail::describe(drawn.constFirst()));
                QList<QPushButton*> answers;
                for (QPushButton* b : EnabledButtons(window))
                    if (AnswersItsBox(b))
                        answers << b;
                if (pressed && pressed != named &&
                    (IsToolButton(pressed) || (!AnswersItsBox(pressed) && !answers.isEmpty())))
                    out << QStringLiteral("%1: Enter on it %2, a tool of the box, not its answer%3")
                               .arg(layoutdetail::describe(at), did,
                                    answers.isEmpty()
                                        ? QString()
                                        : QStringLiteral(" ") + layoutdetail::describe(answers.constFirst()));
            }
            if (window->isVisible() && QApplication::focusWidget() != at && at->isVisible() && at->isEnabled()) {
                at->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
            }
        },
        limit, window);
    FocusBack(was);
    return out;
}

QStringList EnterMovesOnWithNoDefaultDrawn(QWidget* field)
{
    QWidget* window = field->window();
    if (!TakeKeyboard(window) || !TabTo(field))
        return {layoutdetail::describe(field) + QStringLiteral(": Tab never reaches it")};
    QStringList out;
    for (QPushButton* b : DrawnDefaults(window, false))
        out << QStringLiteral("%1 is drawn as the default in %2")
                   .arg(layoutdetail::describe(b), layoutdetail::describe(field));
    TypeKey(Qt::Key_Return);
    if (!window->isVisible())
        out << QStringLiteral("Enter in %1 closes the box").arg(layoutdetail::describe(field));
    else if (field->hasFocus())
        out << QStringLiteral("Enter in %1 does not move on").arg(layoutdetail::describe(field));
    return out;
}

QPushButton* OtherDefaultButton(QWidget* window, const QPushButton* focused)
{
    for (QPushButton* b : DrawnDefaults(window, false))
        if (b != focused)
            return b;
    return nullptr;
}

QPushButton* NamedAnswer(QWidget* window)
{
    if (auto* d = qobject_cast<BorderlessDialog*>(window))
        return qobject_cast<QPushButton*>(d->DefaultButton());
    for (QPushButton* b : OwnPushButtons(window, false))
        if (b->isDefault() && !DefaultPickedByRule(b))
            return b;
    return nullptr;
}

} // namespace qv::testsupport
