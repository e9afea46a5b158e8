#include "platform/testsupport/keys/EnterChecks.h"

#include "platform/forms/EnterAnswer.h"
#include "platform/grid/StringGrid.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/keys/FocusMarks.h"
#include "platform/testsupport/keys/TabWalk.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace qv::testsupport {
namespace {

// The window's own shown push buttons drawn as the default one.
QList<QPushButton*> DrawnDefaults(QWidget* window)
{
    QList<QPushButton*> out;
    for (QPushButton* b : OwnPushButtons(window))
        if (b->isDefault())
            out << b;
    return out;
}

// The window's own buttons of every kind (push, tool, toggle, check box, choice), shown or not.
QList<QAbstractButton*> OwnButtons(QWidget* window)
{
    QList<QAbstractButton*> out;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->window() == window)
            out << b;
    return out;
}

// A button Enter presses while it has the focus: any kind but a check box or a choice, which
// leave Enter to their box.
QAbstractButton* FramedButton(QWidget* w)
{
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b || qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b) || !b->isVisible() || !b->isEnabled())
        return nullptr;
    return b;
}

// A control that takes Enter itself: one its box says keeps it, or a text of many lines.
bool KeepsEnterAt(QWidget* w)
{
    const auto* text = qobject_cast<QPlainTextEdit*>(w);
    const auto* rich = qobject_cast<QTextEdit*>(w);
    return KeepsEnterItself(w) || (text && !text->isReadOnly()) || (rich && !rich->isReadOnly());
}

QAbstractButton* ReadyAnswer(QWidget* window)
{
    QAbstractButton* a = qv::NamedAnswer(window);
    return a && a->isVisible() && a->isEnabled() ? a : nullptr;
}

// The focus goes back to `was`, where the check found it.
void FocusBack(const QPointer<QWidget>& was)
{
    if (was && was->isVisible() && was->isEnabled()) {
        was->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
}

// What the user sees of a box's controls, one line each: checks, texts, choices, list rows and
// grid cells (not the focus, which Enter may move on).
QStringList BoxState(QWidget* window)
{
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisible())
            continue;
        const QString name = layoutdetail::describe(w);
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable())
            out << name + (b->isChecked() ? QStringLiteral(" ticked") : QStringLiteral(" unticked"));
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            out << name + QStringLiteral(" reads \"") + e->text() + u'"';
        else if (auto* c = qobject_cast<QComboBox*>(w))
            out << name + QStringLiteral(" shows \"%1\" of %2").arg(c->currentText()).arg(c->count());
        else if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
            out << name + QStringLiteral(" reads \"") + s->text() + u'"';
        else if (auto* l = qobject_cast<QListWidget*>(w)) {
            QString rows;
            for (int i = 0; i < l->count(); ++i)
                rows += l->item(i)->text() +
                        (l->item(i)->checkState() == Qt::Checked ? QStringLiteral("[x]|") : QStringLiteral("|"));
            out << name + QStringLiteral(" lists ") + rows;
        } else if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model())
            out << name + QStringLiteral(" has %1 rows").arg(v->model()->rowCount(v->rootIndex()));
        else if (auto* g = qobject_cast<TStringGrid*>(w)) {
            QString cells;
            for (int r = 0; r < g->RowCount(); ++r)
                for (int c = 0; c < g->ColCount(); ++c)
                    cells += g->Cell(c, r) + u'|';
            out << name + QStringLiteral(" holds ") + cells;
        }
    }
    return out;
}

// The first line of `after` that `before` does not hold: what changed.
QString Changed(const QStringList& before, const QStringList& after)
{
    for (const QString& line : after)
        if (!before.contains(line))
            return line.size() > 120 ? line.left(120) + QStringLiteral("...") : line;
    return before == after ? QString() : QStringLiteral("a control went");
}

// The button of window that a key typed at the keyboard presses, without running what the buttons
// do: their signals are held and each is checkable for the key, so a press shows as a flipped
// check (put back afterwards). A modal box put up meanwhile is closed at once and named in `opened`.
QAbstractButton* ButtonTheKeyPresses(QWidget* window, Qt::Key key, Qt::KeyboardModifiers mods, QStringList& opened)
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
        QPointer<QAbstractButton> button;
        bool checkable, checked, autoExclusive;
        std::unique_ptr<QSignalBlocker> blocked;
    };
    std::vector<Held> held;
    // Buttons of an exclusive choice flip one another: each flips alone meanwhile.
    QList<QPointer<QButtonGroup>> exclusive;
    for (QAbstractButton* b : OwnButtons(window)) {
        held.push_back({b, b->isCheckable(), b->isChecked(), b->autoExclusive(), std::make_unique<QSignalBlocker>(b)});
        if (QButtonGroup* g = b->group(); g && g->exclusive() && !exclusive.contains(g)) {
            exclusive << g;
            g->setExclusive(false);
        }
        b->setAutoExclusive(false);
        b->setCheckable(true);
    }
    TypeKey(key, mods);
    QAbstractButton* pressed = nullptr;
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

// What Enter (Return, and the keypad's Enter on a button) does at the stop with the focus, one
// line a fault.
QStringList EnterAt(QWidget* window, QWidget* at)
{
    QStringList out;
    QAbstractButton* framed = FramedButton(at);
    const bool keeps = !framed && KeepsEnterAt(at);
    QAbstractButton* named = qv::NamedAnswer(window);
    QAbstractButton* answer = ReadyAnswer(window);
    const QList<QPushButton*> drawn = DrawnDefaults(window);
    const bool box = qobject_cast<QDialog*>(window);
    // A control that keeps Enter acts on it itself (sets, searches, picks): left untried, no button
    // may be drawn as the default there.
    if (keeps) {
        if (!drawn.isEmpty())
            out << QStringLiteral("%1: keeps Enter, while %2 is drawn as the default")
                       .arg(layoutdetail::describe(at), layoutdetail::describe(drawn.constFirst()));
        return out;
    }
    const QStringList before = BoxState(window);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // The keypad's Enter is tried on buttons only: elsewhere it goes the way Return goes.
        if (key == Qt::Key_Enter && !framed)
            break;
        const QString keyName = key == Qt::Key_Return ? QStringLiteral("Enter") : QStringLiteral("The keypad's Enter");
        QStringList opened;
        QAbstractButton* pressed =
            ButtonTheKeyPresses(window, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier, opened);
        // The box a control put up went: its box takes the keyboard back, as a user's click does.
        if (!opened.isEmpty() && window->isVisible() && !window->isActiveWindow())
            TakeKeyboard(window);
        QWidget* now = QApplication::focusWidget();
        const bool open = window->isVisible();
        const QString changed = open ? Changed(before, BoxState(window)) : QString();
        QString did =
            pressed ? QStringLiteral("presses ") + layoutdetail::describe(pressed) : QStringLiteral("presses nothing");
        if (!opened.isEmpty())
            did += QStringLiteral(" and puts up ") + opened.join(QStringLiteral(", "));
        else if (now != at && now && open)
            did += QStringLiteral(" and moves the focus to ") + layoutdetail::describe(now);
        const QString here = layoutdetail::describe(at);
        if (framed && pressed != framed)
            out << QStringLiteral("%1: %2 on it %3, not the framed button").arg(here, keyName, did);
        else if (pressed && pressed != framed && pressed != named)
            out << QStringLiteral("%1: %2 on it %3, which has no focus and is no named answer").arg(here, keyName, did);
        if (!pressed && !keeps && !opened.isEmpty())
            out << QStringLiteral("%1: %2 on it %3").arg(here, keyName, did);
        if (!pressed && !keeps && box && !changed.isEmpty())
            out << QStringLiteral("%1: %2 on it %3 and changes the box while it stays open (%4)")
                       .arg(here, keyName, did, changed);
        if (!drawn.isEmpty() && pressed != drawn.constFirst())
            out << QStringLiteral("%1: %2 on it %3, while %4 is drawn as the default")
                       .arg(here, keyName, did, layoutdetail::describe(drawn.constFirst()));
        // Enter left to the box must answer it, or move on (a form filled in order).
        if (!framed && !keeps && answer && !pressed && open && now == at && opened.isEmpty() && changed.isEmpty())
            out << QStringLiteral("%1: %2 on it presses nothing, while %3 is the box's answer")
                       .arg(here, keyName, layoutdetail::describe(answer));
        if (window->isVisible() && QApplication::focusWidget() != at && at->isVisible() && at->isEnabled()) {
            at->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
        }
    }
    return out;
}

// A window Enter can be tried on: one with a shown, enabled button of its own (with none, Enter has
// nothing to press) that takes the keyboard; false, with the problem in `refused` if any, otherwise.
bool ReadyForEnter(QWidget* window, QStringList& refused)
{
    bool buttons = false;
    for (QAbstractButton* b : OwnButtons(window))
        buttons = buttons || (b->isVisible() && b->isEnabled());
    if (!buttons)
        return false;
    if (!TakeKeyboard(window)) {
        refused << layoutdetail::describe(window) + QStringLiteral(": does not take the keyboard");
        return false;
    }
    return true;
}

} // namespace

QStringList EnterProblems(QWidget* box) { return UnmarkedEnterButton(box) + EnterAtEachStop(box); }

QStringList UnmarkedEnterButton(QWidget* box)
{
    QWidget* window = box->window();
    QStringList refused;
    if (!ReadyForEnter(window, refused))
        return refused;
    QWidget* at = QApplication::focusWidget();
    if (!at || at == window || at->window() != window || !at->isVisible())
        return {QStringLiteral("%1: opens with the focus on %2")
                    .arg(layoutdetail::describe(window), at && at != window
                                                             ? layoutdetail::describe(at) + QStringLiteral(", hidden")
                                                             : QStringLiteral("nothing"))};
    // What Enter presses at the opening focus must show: the framed button its frame, the answer
    // drawn as the default.
    if (QAbstractButton* framed = FramedButton(at)) {
        if (TabStopsBesides(framed) && !ShowsFocusMark(framed))
            return {QStringLiteral("%1: opens with the focus on %2, unmarked")
                        .arg(layoutdetail::describe(window), layoutdetail::describe(framed))};
        return {};
    }
    auto* answer = qobject_cast<QPushButton*>(ReadyAnswer(window));
    if (answer && !KeepsEnterAt(at) && !answer->isDefault())
        return {QStringLiteral("%1: opens with the focus on %2, where Enter presses %3, not drawn as the default")
                    .arg(layoutdetail::describe(window), layoutdetail::describe(at), layoutdetail::describe(answer))};
    return {};
}

QStringList EnterMissesFocusedButton(QWidget* box)
{
    QWidget* window = box->window();
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* b : OwnButtons(window))
        if (FramedButton(b) && (b->focusPolicy() & Qt::TabFocus))
            buttons << b;
    if (buttons.isEmpty())
        return {};
    if (!TakeKeyboard(window))
        return {layoutdetail::describe(window) + QStringLiteral(": does not take the keyboard")};
    const QPointer<QWidget> was = QApplication::focusWidget();
    QStringList out;
    for (const QPointer<QAbstractButton> b : buttons) {
        // A stop the Tab round passes by is named by the round's own check.
        if (!b || !FramedButton(b) || !TabTo(b))
            continue;
        out << EnterAt(window, b);
    }
    FocusBack(was);
    return out;
}

QStringList EnterAtEachStop(QWidget* box, int limit)
{
    QWidget* window = box->window();
    QStringList refused;
    if (!ReadyForEnter(window, refused))
        return refused;
    const QPointer<QWidget> was = QApplication::focusWidget();
    QStringList out;
    ForEachTabStop([&](QWidget* at) { out << EnterAt(window, at); }, limit, window);
    FocusBack(was);
    return out;
}

QStringList EnterMovesOnWithNoDefaultDrawn(QWidget* field)
{
    QWidget* window = field->window();
    if (!TakeKeyboard(window) || !TabTo(field))
        return {layoutdetail::describe(field) + QStringLiteral(": Tab never reaches it")};
    QStringList out;
    for (QPushButton* b : DrawnDefaults(window))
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
    for (QPushButton* b : DrawnDefaults(window))
        if (b != focused)
            return b;
    return nullptr;
}

} // namespace qv::testsupport
