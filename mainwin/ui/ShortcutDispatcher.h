#pragma once
// The main window's function-key shortcuts: a key press only records the combination in the
// timer's tag; the timer (200 ms) then runs the assigned action outside the key event. An action
// whose gate control is disabled (a request of its view runs) leaves the timer running, so it is
// tried again at the next tick until the gate opens or a newer key replaces the tag.
//
// Actions run "as if the user used the named control": the dispatcher clicks the main window's own
// controls, found by object name (ControlNames lists every name it looks up). What needs more of
// the main window goes to the main window; what the view screens own goes to the current view's
// screen.

#include "mainwin/engine/KeyAssign.h"
#include "platform/forms/Timer.h"

#include <QObject>
#include <QStringList>

#include <optional>

class QWidget;

namespace qv {

class TViewScreen;

// What the dispatcher needs of the main window besides its controls.
class TShortcutHost {
public:
    virtual ~TShortcutHost() = default;
    // The view shown (0 board ... 7 company page).
    virtual int CurrentViewNo() const = 0;
    // Actions the main window carries out itself (the state and lists it keeps, the common page's
    // actions on the view's stock): empty when the action is none of them; else true when done,
    // false to wait for the next tick.
    virtual std::optional<bool> FrameShortcutAction(const TKeyAction& a) = 0;
    // The current view's screen: the remaining actions and the keys that are no shortcut.
    virtual TViewScreen& CurrentScreen() = 0;
};

class ShortcutDispatcher : public QObject {
    Q_OBJECT
public:
    ShortcutDispatcher(QWidget* mainWindow, TShortcutHost& host, QObject* parent = nullptr);
    ~ShortcutDispatcher() override;

    // FormShortCut: F1-F12 record the combination and start the timer; true when handled.
    bool FormShortCut(uint16_t virtualKey, TShiftState shift);
    // One tick of the dispatcher.
    void ScutTimerTimer();

    TTimer ScutTimer;
    const TKeyAssignTable* Table = &KeyAssignTable;

    // Every object name of the main window's controls that the dispatcher looks up.
    static QStringList ControlNames();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    enum class Run { Done, Wait };
    Run runEntry(const TKeyAction& a, int view);
    QObject* control(const QString& name) const;
    bool enabled(const QString& name) const;
    bool visible(const QString& name) const;
    void click(const QString& name);
    Run other(const TKeyAction& a);

    QWidget* main_;
    TShortcutHost& host_;
};

} // namespace qv
