#pragma once
// The start-up the companion programs share: one copy per user, argument 1 the reception number
// of a session that is logged in (empty: the program's own login), the program's login profile,
// its windows and the message loop. The single-instance step and the login dialog are also used
// on their own (the main program, a login asked for later).

#include "core/login/AttestLogin.h"
#include "platform/threads/WindowHandles.h"

#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qv {

class SingleInstance;

// A run with argument 1 first takes the session's login its starter handed it (SessionLogin.h), so
// that the run's own settings, made next, take it.
//
// One run of a companion program, built once it is the only copy. Its destructor ends the run
// (the trace sink, the bus entries), also when the login was cancelled.
class TCompanionRun {
public:
    virtual ~TCompanionRun() = default;
    // Shown after the login.
    virtual QWidget* MainWindow() = 0;
    // Where the login dialog's first data request reports (0: nowhere).
    virtual WindowHandle LoginOwner() { return 0; }
    // The login dialog asks for the trace window.
    virtual void ShowTrace() {}
    // Just before the login dialog opens.
    virtual void BeforeLogin() {}
    // Where the main window is going to show (its kept bounds; null: nowhere kept): the login
    // before it opens on that monitor.
    virtual QRect KeptPlace() const { return {}; }
    // The dialog closed logged in: ReceptNo and RegInfo.UserId are the session's now.
    virtual void LoggedIn() {}
    // The message loop has ended.
    virtual void LoopEnded() {}
};

struct TCompanionStart {
    const char* Name = ""; // the program's name in error lines
    QString LockName;      // one copy per user
    QString Title;         // the application title a second start brings to the front
    // The program's own settings key: an older version may have kept a login there too.
    QString OwnKey;
    // The program's own login; none when the program's communication logs in by itself.
    std::optional<TLoginProfile> Login = std::nullopt;
    // The login dialog before the main window when argument 1 is empty; false when the program
    // asks for the login later.
    bool LoginAtStart = true;
    bool LoadsLoginLibrary = true;
    // Builds the run from the arguments (argument 1 first) and the program's folder.
    std::function<std::unique_ptr<TCompanionRun>(const QStringList& args, const QString& programFolder)> Create =
        nullptr;
};

struct TCompanionStartOptions {
    QString programFolder; // where QVcom is loaded from (the program's folder when empty)
    bool runLoop = true;
    // Runs once the main window is shown (tests look at it there).
    std::function<void(QWidget*)> OnShown;
};

int RunCompanion(const TCompanionStart& program, const QStringList& args, const TCompanionStartOptions& options);
// The same with the run built as Run(args, programFolder).
template <class Run>
int RunCompanion(TCompanionStart program, const QStringList& args, const TCompanionStartOptions& options)
{
    program.Create = [](const QStringList& a, const QString& folder) -> std::unique_ptr<TCompanionRun> {
        return std::make_unique<Run>(a, folder);
    };
    return RunCompanion(program, args, options);
}

// The single-instance step: empty when this is the only copy (`holder` keeps the lock), else the
// program's exit code (0: the running copy came to the front; 2: the message folder is unusable,
// said on stderr under `name`).
std::optional<int> EndUnlessOnlyCopy(std::unique_ptr<SingleInstance>& holder, const char* name, const QString& lockName,
                                     const QString& caption);

// The login dialog, modal; true when it closed logged in. A dialog that fails counts as cancelled.
bool RunLoginDialog(WindowHandle mainWindow, const std::function<void()>& showTrace);

// The data servers' port from `key` when it is set there (a local server can stand in).
void UseDataServerPortSetting(const QString& key);

// Out of the minimised state, raised and active (a second start asked for this window).
void BringToFront(QWidget* w);

} // namespace qv
