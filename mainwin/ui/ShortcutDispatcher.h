#pragma once
// The main window's function-key shortcuts: a key press only records the combination in the
// timer's tag; the timer (200 ms) then runs the assigned action outside the key event. An action
// whose gate control is disabled (a request of its view runs) leaves the timer running, so it is
// tried again at the next tick until the gate opens or a newer key replaces the tag.
//
// Actions run "as if the user used the named control": the dispatcher finds the main window's
// controls by object name (buttons, check boxes, combo boxes, menu actions).

#include "mainwin/files/KeyAssign.h"
#include "platform/forms/Timer.h"

#include <QObject>

#include <functional>

class QWidget;

namespace qv {

class ShortcutDispatcher : public QObject {
    Q_OBJECT
public:
    // currentView: the main window's view number (0 board ... 7 company page).
    ShortcutDispatcher(QWidget* mainWindow, std::function<int()> currentView, QObject* parent = nullptr);
    ~ShortcutDispatcher() override;

    // FormShortCut: F1-F12 record the combination and start the timer; true when handled.
    bool FormShortCut(uint16_t virtualKey, TShiftState shift);
    // One tick of the dispatcher.
    void ScutTimerTimer();

    TTimer ScutTimer;
    const TKeyAssignTable* Table = &KeyAssignTable;
    // Actions that need more of the main window than its controls (stock of the view, list and
    // set switching, mode cycles, the market-status presets). Return false to wait for the next tick.
    std::function<bool(const TKeyAction&)> OnOtherAction;
    // Other keys in the chart view (arrows move the pointer or the value grid's row, Shift with
    // PageUp/PageDown/Home/End/arrows drives the period): the chart screens attach them; true
    // when the key was handled.
    std::function<bool(uint16_t virtualKey, TShiftState shift)> OnChartKey;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    enum class Run { Done, Wait };
    Run runEntry(const TKeyAction& a, int view);
    bool exists(const QString& name) const;
    bool enabled(const QString& name) const;
    bool visible(const QString& name) const;
    bool checked(const QString& name) const;
    void click(const QString& name);
    void setIndex(const QString& combo, int index);
    Run other(const TKeyAction& a);

    QWidget* main_;
    std::function<int()> view_;
};

} // namespace qv
