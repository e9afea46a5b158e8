#pragma once
// What every program of the suite sets up on the desktop before its first window: Qt's own
// Japanese texts for the standard dialogs, one placement rule for its top-level windows, and a
// message when a web link finds no browser.
class QWidget;

namespace qv {

void SetUpDesktop();

// Each top-level window, when it shows, is fitted into its screen's work area. A window of its
// own (no owner) showing for the first time is centred when nothing placed it; a program's main
// window (not a dialog) is also moved clear of the other programs' windows it would hide.
void InstallWindowPlacement();
// The rule for one window (what the placement does when w shows).
void PlaceTopLevel(QWidget* w, bool firstShow);

// A web link that finds no browser says so in the message window.
void InstallBrowserFailureMessage();

} // namespace qv
