/*
 * Turns key presses in the main window into actions in two stages that meet in the timer's tag.
 * The event filter hands a press to FormShortCut, which either stores a tag and starts the timer
 * or passes the key to the current screen at once. A tick decodes the tag, looks the action up in
 * Table and lets runEntry click a control, ask the host or the screen, or report that it must
 * wait. Done stops the timer; Wait leaves tag and timer as they are, so the next tick repeats the
 * whole decision.
 */
#include "mainwin/ui/ShortcutDispatcher.h"

#include "core/ui/QVInfo.h"
#include "mainwin/ui/ViewScreens.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace qv {

namespace {

// The main window's own controls the actions click or test. The view screens' controls are not
// looked up: those actions go to the screens.
const char* const kViewButtons[14] = {"SBoardButton",   "STableButton",      "SChartButton", "SCompanyButton",
                                      "SRankButton",    "SMarketButton",     "SBd225Button", "SInfoButton",
                                      "QVScreenButton", "QVMainteButton",    "SCloseButton", "QVViewerButton",
                                      "QVNewsButton",   "QVSimulationButton"};
// A name used in runEntry must be in this list, in kViewButtons or among the list225Button names:
// control() returns null for others, so a gate on one would never open.
const char* const kOtherControls[] = {"QVSearch1", "QVSearch2", "QVSearch3",     "QVSearch4",       "QVSearch5",
                                      "QVSearch6", "QVRegist",  "QVRegistChart", "QVRegistCompany", "QV225Regist",
                                      "TickItem",  "InfoItem",  "MemoriLine",    "TimeLine",        "SliderMenu"};
constexpr int k225ListButtons = 6; // Qv225Code0 (the Nikkei 225 members) .. Qv225Code5

QString list225Button(int n) { return QStringLiteral("Qv225Code%1").arg(n); }

} // namespace

QStringList ShortcutDispatcher::ControlNames()
{
    QStringList names;
    for (const char* n : kViewButtons)
        names << QString::fromLatin1(n);
    for (const char* n : kOtherControls)
        names << QString::fromLatin1(n);
    for (int n = 0; n < k225ListButtons; ++n)
        names << list225Button(n);
    return names;
}

ShortcutDispatcher::ShortcutDispatcher(QWidget* mainWindow, TShortcutHost& host, QObject* parent)
    : QObject(parent), main_(mainWindow), host_(host)
{
    ScutTimer.SetInterval(200);
    ScutTimer.SetEnabled(false);
    // 255 stands for no pending key; a tick that reads it only stops the timer.
    ScutTimer.Tag = 255;
    ScutTimer.OnTimer = [this] { ScutTimerTimer(); };
    // The message window stops this timer so that no action runs behind it.
    qv::ScutTimer = &ScutTimer;
    qApp->installEventFilter(this);
}

ShortcutDispatcher::~ShortcutDispatcher() { qApp->removeEventFilter(this); }

bool ShortcutDispatcher::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(o);
        // The filter sits on the application and so sees other windows' keys too. isAncestorOf
        // holds only within one window, so keys typed in a separate dialog pass untouched even
        // when the main window is its parent.
        if (w && (w == main_ || main_->isAncestorOf(w))) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (FormShortCut(toVirtualKey(k->key(), k->modifiers()), shiftStateOf(k)))
                return true;
        }
    }
    return QObject::eventFilter(o, e);
}

bool ShortcutDispatcher::FormShortCut(uint16_t virtualKey, TShiftState shift)
{
    const int tag = ShortcutTag(virtualKey, shift);
    // For a key that is no shortcut the screen's answer decides whether the press is swallowed; a
    // shortcut is swallowed even if its action is later dropped.
    if (tag == 255)
        return host_.CurrentScreen().Key(virtualKey, shift);
    ScutTimer.Tag = tag;
    ScutTimer.SetEnabled(true);
    return true;
}

void ShortcutDispatcher::ScutTimerTimer()
{
    if (ScutTimer.Tag == 255) {
        ScutTimer.SetEnabled(false);
        return;
    }
    // The tag is read as f * 16 + m: 81 gives f = 5 and m = 1. Values outside f 1 to 12 and m 0 to
    // 7 end the key before the table lookup.
    const int f = static_cast<int>(ScutTimer.Tag / 16), m = static_cast<int>(ScutTimer.Tag % 16);
    if (f < 1 || f > 12 || m > 7) {
        ScutTimer.SetEnabled(false);
        return;
    }
    const TKeyAction a = GetKeyAction(*Table, f, m);
    // Read at each tick, not at the key press: an action that waited is judged by the view shown
    // now, and is dropped if its page no longer runs there.
    const int view = host_.CurrentViewNo();
    Run r = Run::Done;
    try {
        if (KeyPageRunsInView(a.Page, view))
            r = runEntry(a, view);
    } catch (...) {
        // A failed action only ends the pending key; nothing is reported.
        r = Run::Done;
    }
    if (r == Run::Done)
        ScutTimer.SetEnabled(false);
}

QObject* ShortcutDispatcher::control(const QString& name) const
{
    static const QStringList known = ControlNames();
    if (!known.contains(name)) {
        // A name outside the list escapes the test that checks them on the real main window.
        qWarning("ShortcutDispatcher: %s is not among its control names", qPrintable(name));
        return nullptr;
    }
    if (auto* w = main_->findChild<QWidget*>(name))
        return w;
    return main_->findChild<QAction*>(name);
}

bool ShortcutDispatcher::enabled(const QString& name) const
{
    QObject* c = control(name);
    if (auto* w = qobject_cast<QWidget*>(c))
        return w->isEnabled();
    if (auto* a = qobject_cast<QAction*>(c))
        return a->isEnabled();
    return false;
}

bool ShortcutDispatcher::visible(const QString& name) const
{
    QObject* c = control(name);
    // Asks whether the widget would show once the main window does, so a hidden main window does
    // not make it count as hidden.
    if (auto* w = qobject_cast<QWidget*>(c))
        return w->isVisibleTo(main_);
    if (auto* a = qobject_cast<QAction*>(c))
        return a->isVisible();
    return false;
}

// A disabled control is left alone without a report, so the callers still count the action as
// done.
void ShortcutDispatcher::click(const QString& name)
{
    QObject* c = control(name);
    if (auto* b = qobject_cast<QAbstractButton*>(c)) {
        if (b->isEnabled())
            b->click();
    } else if (auto* a = qobject_cast<QAction*>(c)) {
        if (a->isEnabled())
            a->trigger();
    }
}

// The host is asked first; only its empty answer passes the action on to the screen. A false from
// either becomes Wait.
ShortcutDispatcher::Run ShortcutDispatcher::other(const TKeyAction& a)
{
    std::optional<bool> done = host_.FrameShortcutAction(a);
    if (!done)
        done = host_.CurrentScreen().ShortcutAction(a);
    return *done ? Run::Done : Run::Wait;
}

ShortcutDispatcher::Run ShortcutDispatcher::runEntry(const TKeyAction& a, int view)
{
    const auto gate = [this](const char* name) { return enabled(QString::fromLatin1(name)); };
    switch (a.Page) {
    case 0:
        if (a.Action > 13)
            return Run::Done;
        if (a.Action <= 7 && a.Action == MapKeyAssignPage(view, 1))
            return Run::Done;
        if (a.Action == 4 && !gate("QVSearch3"))
            return Run::Wait;
        if (a.Action == 5 && !gate("QVSearch2"))
            return Run::Wait;
        // Cleared before the click: a tick that comes while the click still runs then finds no
        // pending key and cannot start the action again.
        if (a.Action == 9)
            ScutTimer.Tag = 255;
        click(QString::fromLatin1(kViewButtons[a.Action]));
        return Run::Done;
    case 1:
        if (!gate("QVSearch1"))
            return Run::Wait;
        if (a.Action != 5)
            return other(a);
        // Stopped before the click, so that no tick during it runs the same action a second time.
        ScutTimer.SetEnabled(false);
        click("QVRegist");
        return Run::Done;
    case 2: {
        if (!gate("QVSearch4"))
            return Run::Wait;
        if (a.Action >= 28)
            return Run::Done;
        // The chart view's menu items the main window keeps; the rest is the main window's
        // state (market choice, auto-update, stepping) or the chart screen's.
        switch (a.Action) {
        case 15:
            click("TickItem");
            break;
        case 16:
            click("InfoItem");
            break;
        case 21:
            click("MemoriLine");
            break;
        case 22:
            click("TimeLine");
            break;
        case 24:
            if (visible("SliderMenu"))
                click("SliderMenu");
            break;
        case 27:
            // Unlike a gate, a disabled button here does not make the action wait: the key is used
            // up without effect.
            if (enabled("QVRegistChart")) {
                ScutTimer.SetEnabled(false);
                click("QVRegistChart");
            }
            break;
        default:
            return other(a);
        }
        return Run::Done;
    }
    case 3:
        if (a.Action == 0)
            return other(a); // the company page's results graphs
        if (a.Action == 1 && enabled("QVRegistCompany")) {
            ScutTimer.SetEnabled(false);
            click("QVRegistCompany");
        }
        return Run::Done;
    case 4:
        if (a.Action == 0 && !gate("QVSearch2"))
            return Run::Wait;
        if (a.Action <= 1)
            return other(a); // the ranking's preset search; its auto-update box
        return Run::Done;
    case 5:
        if (a.Action <= 1 && !gate("QVSearch3"))
            return Run::Wait;
        return other(a);
    case 6:
        if (!gate("QVSearch5"))
            return Run::Wait;
        if (a.Action == 0) {
            // Number 3 clicks Qv225Code3; 6 or more has no button and ends the key.
            if (a.Number < k225ListButtons)
                click(list225Button(a.Number));
        } else if (a.Action == 1) {
            click(list225Button(0));
        } else if (a.Action == 2 && enabled("QV225Regist")) {
            ScutTimer.SetEnabled(false);
            click("QV225Regist");
        }
        return Run::Done;
    case 7: // the information page's browser buttons
    case 8:
        return other(a);
    default:
        return Run::Done;
    }
}

} // namespace qv
