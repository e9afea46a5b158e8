#include "platform/forms/EnterAnswer.h"

#include "platform/sys/Sanitizers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

#include <cstring>

namespace qv {

namespace {

constexpr const char* kKeepsEnter = "qvKeepsEnter";

constexpr const char* kRecordName = "qvEnterAnswer";

// The answer a box named (a child of the box, so it goes with it).
class AnswerRecord : public QObject {
public:
    explicit AnswerRecord(QWidget* box) : QObject(box) { setObjectName(QString::fromLatin1(kRecordName)); }
    QPointer<QAbstractButton> Answer;
};

AnswerRecord* recordOf(const QWidget* box)
{
    if (!box)
        return nullptr;
    // Found by its name: the record is no class of its own to Qt's type lookup.
    QObject* r = box->findChild<QObject*>(QString::fromLatin1(kRecordName), Qt::FindDirectChildrenOnly);
    return dynamic_cast<AnswerRecord*>(r);
}

bool shownAndEnabled(const QWidget* w) { return w && w->isVisible() && w->isEnabled(); }

// A button Enter and Space press while it has the focus: any but a check box or a radio button,
// whose Enter belongs to their box.
QAbstractButton* pressable(QObject* o)
{
    auto* b = qobject_cast<QAbstractButton*>(o);
    if (!b || qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
        return nullptr;
    return shownAndEnabled(b) ? b : nullptr;
}

// The control with the focus, or one of its parents in the window, takes Enter itself (a text of
// many lines always does).
bool focusKeepsEnter(const QWidget* f, const QWidget* window)
{
    if (const auto* t = qobject_cast<const QPlainTextEdit*>(f); t && !t->isReadOnly())
        return true;
    if (const auto* t = qobject_cast<const QTextEdit*>(f); t && !t->isReadOnly())
        return true;
    for (const QWidget* w = f; w && w != window; w = w->parentWidget())
        if (KeepsEnterItself(w))
            return true;
    return false;
}

bool isEnter(const QKeyEvent* e)
{
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier;
}

// The suite's dialogs call PressAnswer from their own key handling, after their key hook.
bool pressesItself(const QWidget* window) { return qobject_cast<const BorderlessDialog*>(window); }

// A window whose Enter the engine answers: a dialog, or a window that named an answer.
bool answersEnter(const QWidget* window) { return qobject_cast<const QDialog*>(window) || recordOf(window); }

QList<QPushButton*> ownPushButtons(QWidget* window)
{
    QList<QPushButton*> out;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->window() == window)
            out << b;
    return out;
}

// A dialog of Qt's own (a message box, the print dialog): its buttons are Qt's, and so is the
// choice of its default.
bool qtsOwnBox(const QWidget* window)
{
    const char* name = window->metaObject()->className();
    return qobject_cast<const QDialog*>(window) && name[0] == 'Q' && !std::strchr(name, ':') &&
           std::strcmp(name, "QDialog") != 0;
}

// Qt makes the first push button of a dialog's Tab order its default as the dialog shows (before
// the dialog's Show), and any push button that takes the focus: the engine's rule alone marks the
// default. A box that named no answer by its first showing has none; a dialog of Qt's own keeps
// the default Qt gave it as its answer.
void showing(QWidget* window)
{
    if (!recordOf(window)) {
        QAbstractButton* qtDefault = nullptr;
        if (qtsOwnBox(window))
            for (QPushButton* b : ownPushButtons(window))
                if (b->isDefault() && !qtDefault)
                    qtDefault = b;
        NameAnswer(window, qtDefault);
    }
    for (QPushButton* b : ownPushButtons(window))
        if (b->autoDefault())
            b->setAutoDefault(false);
}

class EnterEngine : public QObject {
public:
    using QObject::QObject;

    static EnterEngine* Installed()
    {
        static QPointer<EnterEngine> engine;
        if (!engine && qApp) {
            engine = new EnterEngine(qApp);
            qApp->installEventFilter(engine);
            connect(qApp, &QApplication::focusChanged, engine, [](QWidget* old, QWidget* now) {
                if (now)
                    MarkEnterButton(now->window());
                if (old && (!now || old->window() != now->window()))
                    QMetaObject::invokeMethod(
                        qApp,
                        [w = QPointer<QWidget>(old->window())] {
                            if (w)
                                MarkEnterButton(w);
                        },
                        Qt::QueuedConnection);
            });
        }
        return engine;
    }

protected:
    // Every event of the application passes here: as the desktop's other filter, left out of the
    // sanitizer's type check, which misreads receivers in a process out of descriptors.
    QV_NO_VPTR_CHECK bool eventFilter(QObject* o, QEvent* e) override
    {
        // Only widgets' events are looked at, the receiver first: every object's events pass, and
        // the event of a timer firing in a flooded process is one the check misreads.
        if (!o->isWidgetType())
            return false;
        const QEvent::Type t = e->type();
        if (t != QEvent::KeyPress && t != QEvent::Show && t != QEvent::Hide && t != QEvent::EnabledChange &&
            t != QEvent::FocusIn)
            return false;
        auto* w = static_cast<QWidget*>(o);
        switch (t) {
        case QEvent::KeyPress:
            return keyPress(w, static_cast<QKeyEvent*>(e));
        case QEvent::Show:
            if (w->isWindow() && answersEnter(w)) {
                showing(w);
                MarkEnterButton(w);
            } else if (qobject_cast<QAbstractButton*>(w)) {
                buttonChanged(w);
            }
            return false;
        case QEvent::Hide:
        case QEvent::EnabledChange:
            if (qobject_cast<QAbstractButton*>(w))
                buttonChanged(w);
            return false;
        case QEvent::FocusIn:
            // Before the button's own handling, which makes an automatic default of it.
            if (auto* b = qobject_cast<QPushButton*>(w); b && b->autoDefault())
                b->setAutoDefault(false);
            return false;
        default:
            return false;
        }
    }

private:
    static void buttonChanged(QWidget* b)
    {
        QWidget* window = b->window();
        if (window != b && window->isVisible())
            MarkEnterButton(window);
    }

    static bool keyPress(QWidget* w, QKeyEvent* e)
    {
        if (!isEnter(e))
            return false;
        // The focused button first, before its box sees the key.
        if (QAbstractButton* b = pressable(w); b && b->hasFocus()) {
            e->accept();
            b->click();
            return true;
        }
        if (!w->isWindow() || !answersEnter(w) || pressesItself(w))
            return false;
        e->accept();
        PressAnswer(w);
        return true;
    }
};

} // namespace

void NameAnswer(QWidget* box, QAbstractButton* answer, const QList<QWidget*>& keepEnter)
{
    if (!box)
        return;
    AnswerRecord* r = recordOf(box);
    if (!r)
        r = new AnswerRecord(box);
    r->Answer = answer;
    for (QWidget* w : keepEnter)
        KeepsEnter(w);
    if (box->isVisible())
        MarkEnterButton(box);
}

QAbstractButton* NamedAnswer(const QWidget* box)
{
    const AnswerRecord* r = recordOf(box);
    return r ? r->Answer.data() : nullptr;
}

void KeepsEnter(QWidget* w)
{
    if (w)
        w->setProperty(kKeepsEnter, true);
}

bool KeepsEnterItself(const QWidget* w) { return w && w->property(kKeepsEnter).toBool(); }

QAbstractButton* EnterTarget(const QWidget* window)
{
    if (!window)
        return nullptr;
    const QWidget* f = window->focusWidget();
    if (f && f->window() == window) {
        if (QAbstractButton* b = pressable(const_cast<QWidget*>(f)))
            return b;
        if (focusKeepsEnter(f, window))
            return nullptr;
    }
    QAbstractButton* answer = NamedAnswer(window);
    return shownAndEnabled(answer) && answer->window() == window ? answer : nullptr;
}

void PressAnswer(QWidget* box)
{
    if (QAbstractButton* b = EnterTarget(box))
        b->click();
}

void MarkEnterButton(QWidget* window)
{
    // A dialog before it first shows is left as it is (Qt's own boxes name their answer then).
    if (!window || !recordOf(window))
        return;
    // A button with the focus shows it by its focus frame: no default is drawn then.
    const QWidget* f = window->focusWidget();
    QAbstractButton* target =
        f && f->window() == window && pressable(const_cast<QWidget*>(f)) ? nullptr : EnterTarget(window);
    for (QPushButton* b : ownPushButtons(window))
        if (const bool drawn = b == target; b->isDefault() != drawn)
            b->setDefault(drawn);
}

void EnterPressesAnswer() { EnterEngine::Installed(); }

} // namespace qv
