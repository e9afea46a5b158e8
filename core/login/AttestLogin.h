#pragma once
// The login of the main program through the login library: the login call, the keep-alive
// interval it returns, the stored login and the logout. The stored login keeps the user ID and
// PassFlag in the settings; the password lives only in the credential store, and only when the
// user asked to keep it. Companion programs read the stored login through ReadStoredLogin.

#include "core/system/SysHelpers.h"

#include <QString>

#include <cstdint>

namespace qv {

// The user ID begins with a character that is not a digit (the browser pane reads it too).
extern bool IsAlphaId;

// Who logs in: the login kind and program number sent to the login server, the settings key that
// keeps UserId and PassFlag, and the version line of the login dialog. The main program's by
// default; a companion sets its own before its login.
struct TLoginProfile {
    char LoginKind = '1';
    int ProgramNo = 475;
    QString SettingsKey = QStringLiteral("SOFTWARE\\DWL\\QUORVEL2\\");
    QString VersionText = QStringLiteral("Quorvel Version 4.75");
    // After the login the dialog asks the data server for its date (the news reader does not).
    bool AskServerDate = true;
    // The product's name on the login dialog's title line, before the version (empty: none).
    QString ProductLabel = {};
    // Each login first resolves the login server's host name to a dotted address, which then
    // becomes the login-server address (otherwise the stored address is used as it stands).
    bool ResolveLoginHost = false;
};
TLoginProfile& LoginProfile();

// ID + ":" + password when the ID does not begin with a digit, else ID followed by password.
QString MakeLoginText(const QString& id, const QString& password);
// Trimmed, then blank padded (or cut at a whole character) to 16 Shift-JIS bytes.
QByteArray LoginText16(const QString& loginText);

// Logs in with CheckLoginID (the profile's LoginKind and ProgramNo); sets ReceptNo, ReceiveServerAddress
// and the keep-alive interval. Returns the library's result code.
int LoginToServer(const QString& loginText);
// Keeps the interval the login returned; after a login while the server was down
// (ReceptNo "000000") the previous interval is kept instead.
void KeepLoginInterval(int32_t interval, const QString& receptNo);

// Keeps the login: the whole text in memory (RegInfo.UserId), the ID and PassFlag in the
// settings, the password in the credential store when passFlag is set (else it is removed).
void StoreLogin(const QString& loginText, bool passFlag);
// The stored login: the ID from the settings and, while PassFlag is set, the password from the
// credential store (empty when none is kept there).
LoginParts ReadStoredLogin();
// A login text without a password is completed from the credential store when the stored ID
// is the same; any other text comes back unchanged. A companion holding the login of the session
// it was handed gets that login for every text: the reception number is that login's.
QString CompleteLoginText(const QString& loginText);

// The login of the session a companion joined with a reception number, as the main program
// handed it over (memory only; empty: none). A login of the program's own replaces it.
void SetSessionLogin(const QString& loginText);
QString SessionLogin();

// The logout message of the session (no answer is read; errors are swallowed).
void SendLogoutMessage();

// The first 16 characters of the first line of the other product's USER_ID.DAT (ID 1-8,
// password 9-16); empty when it cannot be found or read. opened: the file could be opened.
QString ReadOtherProductLogin(bool* opened = nullptr);

} // namespace qv
