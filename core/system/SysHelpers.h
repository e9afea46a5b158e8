#pragma once
// Small routines through which the programs touch the system: the guarded settings-store
// wrappers, the old login scrambling, the other product's install folder, the work area, URL
// opening and the start-up swap of updated files. Window-bound helpers are in core/ui.

#include "platform/files/CheckedWriter.h"
#include "platform/threads/WindowHandles.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <limits>
#include <span>

namespace qv {

class Registry;

// The main program's key of the per-user store: its settings, and the values the companions share.
extern const QString kMainKey; // SOFTWARE\DWL\QUORVEL2

// An open key of a settings store: every settings access goes through the wrappers below.
struct RegKey {
    Registry* reg = nullptr;
    QString path;

    // Opens `path` of the per-user store, creating it when missing.
    static RegKey openCurrentUser(const QString& path);
    // Opens `path` of the read-only machine store; reg is null when the key does not exist.
    static RegKey openMachine(const QString& path);
    bool isOpen() const { return reg != nullptr; }
};

// A missing text reads as empty; a value of another type leaves `value` as it was. True only for
// a non-empty text.
bool RegReadString(const RegKey& key, const QString& name, QString& value);
// A missing or mistyped value leaves `value` (the caller's default) as it was.
bool RegReadInteger(const RegKey& key, const QString& name, int32_t& value);
// Opens `path` of the store a settings load or save is handed, creating it when missing.
RegKey OpenRegKey(Registry& reg, const QString& path);
// An integer setting read into a field of its own type: a missing or mistyped value, or one
// outside [lo, hi] (by default the field type's range), keeps the field's default. True when the
// stored value was taken.
template <typename T>
bool RegReadRanged(const RegKey& key, const QString& name, T& field, int64_t lo = std::numeric_limits<T>::min(),
                   int64_t hi = std::numeric_limits<T>::max())
{
    int32_t v = 0;
    if (!RegReadInteger(key, name, v) || v < lo || v > hi)
        return false;
    field = static_cast<T>(v);
    return true;
}
// "<prefix><n>": the numbered names of a store ("St_Address0", "FileNo1" ...).
inline QString RegName(const char* prefix, int n) { return QLatin1String(prefix) + QString::number(n); }
// A failed write gives false and nothing else.
bool RegWriteString(const RegKey& key, const QString& name, const QString& value);
bool RegWriteInteger(const RegKey& key, const QString& name, int32_t value);

// Old versions kept a code history as numbers (HisCode<n>): empty texts HisCodeEx<n> (n 0-9) take
// them as "%.5d" text; then the ten slots are read, each cut to 5 characters.
void MigrateCodeHistory(const RegKey& key, QString history[10]);

// Flips the lowest bit of every character (applying it twice gives the text back). Kept only to
// read the login stored by older versions.
QString ScrambleCredentials(const QString& text);

// The stored login text split into the user ID and the password: "ID:password" for an ID that
// does not begin with a digit (no ":" means the ID alone), else the first 8 characters and the rest.
struct LoginParts {
    QString id;
    QString password;
};
LoginParts SplitLoginText(const QString& loginText);

// Credential-store names under which the password of a user ID is kept.
extern const QString kCredentialService;

// An older version kept the password in the stored login of a key (UserId, scrambled, readable by
// anyone who reads the store). It moves to the credential store when the key's PassFlag keeps
// passwords and is dropped otherwise; the stored value keeps the ID alone. Returns the login as it
// was stored (empty when the key holds none), for the run that reads it now. Every program does
// this for each key it reads a login from.
QString MoveOldStoredLogin(const QString& keyPath);

// Folder of the other product's install (machine store SOFTWARE\DWL\MERIDIAN\1.00\ value Path):
// 0 when the key exists (path empty when the value is missing), -1 otherwise (path unchanged).
int ReadMeridianPath(QString& path);
// Windows version name from the machine store (may be empty).
QString ReadWindowsVersionName();

struct WorkArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WorkArea&) const = default;
};
// The screen W x H without the task bar whose rectangle is (left, top, right, bottom).
WorkArea GetWorkArea(int barLeft, int barTop, int barRight, int barBottom, int screenWidth, int screenHeight);

// Where the main window goes at its first show, from the saved bounds (MainFormLeft, MainFormTop,
// MainFormWidth, MainFormHeight, MainFormMaximize; left and width -1 = never saved: a default
// size centred in the work area).
struct MainWindowPlacement {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
    bool restoreToSaved = false; // the normal placement (restore target) is the saved rectangle
    bool operator==(const MainWindowPlacement&) const = default;
};
MainWindowPlacement ComputeMainWindowPlacement(int savedLeft, int savedTop, int savedWidth, int savedHeight,
                                               int savedMaximize, int screenWidth, const WorkArea& workArea,
                                               const QString& windowsVersionName);

// Where a restored window goes when its top lies above the screen or below the screen's height:
// 2,2 at 790 x 590. Otherwise the rectangle unchanged.
QRect RestoredWindowRect(const QRect& window, int screenHeight);

// Opens an http or https address in the user's browser (never through a shell string); other
// schemes are refused. Both ways of the flag go to the desktop's browser. True when started.
bool OpenUrl(const QString& url, bool useBrowser);

// The service's web pages. Unset (settings "WebBaseAddress1" and "WebBaseAddress2" of the main
// key), both base addresses are the local test server's pages on this machine, as the data
// servers default to it: a fresh machine never reaches an outside host.
inline constexpr const char* kDefaultWebBase = "http://127.0.0.1:7000/quorvel/";
// Base address n (0: user IDs that begin with a digit, 1: the others), ending in "/".
QString WebBaseSetting(int n);
// The base address that serves a user ID: the first for IDs that begin with a digit, else the second.
QString WebBaseAddress(const QString& userId);
// The hosts of both base addresses: the only hosts the programs' own web views follow.
QStringList ServiceHosts();
// The login dialog's help page: the first base address followed by "support/login.html".
QString LoginHelpUrl();
// An address that may leave for the desktop's browser: https, or http to this machine (where
// nothing travels over a network).
bool IsSafeWebUrl(const QUrl& url);

// The trace's error line for a received file that could not be stored: its creation failed
// ("ファイルのオープンに失敗しました") or, once created, its writing ("ファイルの書き込みに失敗しました").
QString FileStoreFailureTrace(WriteStep failedStep);

// In the program folder: AUTOUPDATE.NEW replaces AUTOUPDATE.EXE and QVFTP.NEW replaces QVFTP.DLL.
// A replacement that fails leaves the old file in place. Returns false when a swap failed.
bool SwapUpdatedFiles(const QString& programFolder);

// 1-based position of the first open chart window with that handle in the table of chart
// windows (empty entries are null); 0 when none has it.
template <typename W>
int FindChartWindowByHandle(std::span<W* const> windows, WindowHandle handle)
{
    const QObject* target = handle != 0 ? WindowHandles::resolve(handle) : nullptr;
    if (!target)
        return 0;
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i] && static_cast<const QObject*>(windows[i]) == target)
            return int(i) + 1;
    return 0;
}

} // namespace qv
