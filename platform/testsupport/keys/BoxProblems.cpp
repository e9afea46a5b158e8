/*
 * Gathers the checks of a shown box or window into lists of problem lines, where an empty list
 * means nothing was found. The keyboard checks run through one shared function, so boxes and plain
 * windows are judged alike apart from Enter. Whether an owner stands behind other windows is read
 * from a window order that an application-wide event filter keeps while a WindowStack lives; the
 * box check finds that stack through a static pointer and leaves the question out without one. The
 * row menu check sends real mouse and key input and waits for the menu's state to change.
 */
#include "platform/testsupport/keys/BoxProblems.h"

#include "platform/grid/StringGrid.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/EnterChecks.h"
#include "platform/testsupport/keys/FocusMarks.h"
#include "platform/testsupport/keys/TabWalk.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace qv::testsupport {
namespace {

enum class KeysOf { Window, Box };

// The one list of the keyboard's checks, in the order they run: what Enter does in a box first (it
// judges the focus the box opens with), then the focus marks, at open and on a Tab round begun as a
// user begins it. A box's only stop keeps the focus (nothing to tell it from): its round is left out.
QStringList KeyboardChecks(QWidget* window, KeysOf of, int limit)
{
    QStringList out;
    if (of == KeysOf::Box)
        out << EnterProblems(window);
    // Must come before the round: taking the keyboard and pressing Tab both move the focus on from
    // where it was at open.
    out << UnmarkedAtOpen(window);
    // A window gets its round even with a single stop. For a box with one stop or none the test
    // ends early, so TakeKeyboard isn't called either.
    if ((of == KeysOf::Window || TabStopsOf(window).size() > 1) && TakeKeyboard(window->window())) {
        TypeKey(Qt::Key_Tab);
        out << UnmarkedTabStops(limit);
        out << LookAlikeStops(limit); // a second round, after the first
    }
    return out + ReadOnlyTabStops(window) + FaintFocusMarks(window) + UnlikeEntryBoxes(window);
}

} // namespace

QStringList KeyboardProblems(QWidget* box) { return KeyboardChecks(box, KeysOf::Box, 80); }

QStringList UnmarkedStopsOf(QWidget* window, int limit) { return KeyboardChecks(window, KeysOf::Window, limit); }

QStringList BoxProblems(QWidget* box, QWidget* owner, const LayoutCheckOptions& opt)
{
    QStringList out = FitAndReadProblems(box, opt) + OffOwnerScreen(box, owner);
    if (WindowStack::current())
        out << OwnerBehind(box, owner);
    // Last, since the Tab round moves the focus; layout and place are judged before it.
    return out + KeyboardProblems(box);
}

WindowStack::WindowStack()
{
    // Windows already shown enter in the order the application lists them, which says nothing of
    // their stacking; only later events sort them.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            order_.append(w);
    qApp->installEventFilter(this);
    current() = this;
}

WindowStack::~WindowStack()
{
    // A stack that a later one has replaced must not clear the later one's entry.
    if (current() == this)
        current() = nullptr;
}

WindowStack*& WindowStack::current()
{
    static WindowStack* stack = nullptr;
    return stack;
}

QList<QWidget*> WindowStack::FrontToBack() const
{
    QList<QWidget*> out;
    // A hidden window keeps its entry and is skipped here; a destroyed one has turned its QPointer
    // null.
    for (const QPointer<QWidget>& w : order_)
        if (w && w->isVisible())
            out << w.data();
    return out;
}

QStringList WindowStack::InFrontOf(QWidget* window, QWidget* box) const
{
    QStringList out;
    for (QWidget* w : FrontToBack()) {
        if (w == window)
            break;
        bool own = w == box->window();
        // The climb crosses window borders, so a dialog opened from a dialog of the window counts
        // as its own too.
        for (QWidget* p = w->parentWidget(); p && !own; p = p->parentWidget())
            own = p->window() == window;
        if (!own && !(w->windowFlags() & Qt::WindowStaysOnTopHint) && w->windowType() != Qt::Popup &&
            w->windowType() != Qt::ToolTip)
            out << layoutdetail::describe(w);
    }
    return out;
}

bool WindowStack::eventFilter(QObject* o, QEvent* e)
{
    if (!o->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(o);
    if (!w->isWindow())
        return false;
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::ZOrderChange:
    case QEvent::WindowActivate:
        // Removing first keeps one entry a window: with A, B, C in order, activating C gives C, A,
        // B.
        order_.removeAll(w);
        order_.prepend(w);
        break;
    default:
        break;
    }
    // The filter only watches: every event goes on to its receiver.
    return false;
}

QStringList OwnerBehind(QWidget* box, QWidget* owner)
{
    const WindowStack* stack = WindowStack::current();
    if (!stack)
        return {QStringLiteral("no stack of windows is watched")};
    const QStringList over = stack->InFrontOf(owner->window(), box);
    if (over.isEmpty())
        return {};
    return {QStringLiteral("%1 asks while its window %2 stays behind %3")
                .arg(layoutdetail::describe(box->window()), layoutdetail::describe(owner->window()),
                     over.join(QStringLiteral(", ")))};
}

bool MoveToSecondMonitor(QWidget* w)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2)
        return false;
    const QRect work = screens[1]->availableGeometry();
    // Bounded to the work area, the size leaves no negative margin below. In a work area 1920
    // wide, a window 800 wide goes in by 40, one 1900 wide by 10.
    const QSize size = w->size().boundedTo(work.size());
    const QPoint in(std::min(40, (work.width() - size.width()) / 2), std::min(40, (work.height() - size.height()) / 2));
    w->setGeometry(QRect(work.topLeft() + in, size));
    // The move may take effect later, so the frame's centre is polled for up to five seconds.
    return QTest::qWaitFor([&] { return QGuiApplication::screenAt(w->frameGeometry().center()) == screens[1]; }, 5000);
}

QStringList RowMenuProblems(TStringGrid* grid, QMenu* menu, QPoint p)
{
    QStringList out;
    const QString what = StopName(grid);
    // Some menus open at the press, some at the release: both come before the menu is looked for.
    SystemMouse(grid->viewport(), p, Qt::RightButton, true);
    SystemMouse(grid->viewport(), p, Qt::RightButton, false);
    if (!QTest::qWaitFor([&] { return menu->isVisible(); }, 5000)) {
        out << what + QStringLiteral(": a right press opens no menu");
    } else {
        out << PopupPlaceProblems(menu, grid->viewport()->mapToGlobal(p));
        const QStringList unreadable = UnreadableMenuItems(menu);
        if (!unreadable.isEmpty())
            out << what + QStringLiteral(": menu items that cannot be read: ") + unreadable.join(u'|');
        SystemKey(menu, Qt::Key_Escape);
        if (!QTest::qWaitFor([&] { return !menu->isVisible(); }, 5000))
            out << what + QStringLiteral(": Escape leaves the menu open");
    }
    // The key checks need the grid's window to hold the keyboard again after the popup; they run
    // even when this fails or no menu opened.
    if (!TakeKeyboard(grid->window()))
        out << what + QStringLiteral(": its window does not take the keyboard back");
    return out + RowMenuKeyProblems(grid, menu);
}

} // namespace qv::testsupport
