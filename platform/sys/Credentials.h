#pragma once
// Secrets (stored passwords) live only in the desktop keyring. Without a keyring service
// nothing is written anywhere: the call reports NoKeyring and the caller keeps the secret in memory.

#include <QString>

namespace qv {

enum class CredentialStatus {
    Ok,
    NotFound,  // read/remove: no secret under this service and account
    NoKeyring, // no keyring service on this desktop: nothing was stored
    Failed,    // the keyring refused or failed (message says why)
};

struct CredentialResult {
    CredentialStatus status = CredentialStatus::Failed;
    QString secret;  // read: the secret when status is Ok
    QString message; // keyring's own error text, for the trace
    bool ok() const { return status == CredentialStatus::Ok; }
};

// Blocking calls for the main thread (they run a local event loop while the keyring answers).
class Credentials {
public:
    static CredentialResult store(const QString& service, const QString& account, const QString& secret);
    static CredentialResult read(const QString& service, const QString& account);
    static CredentialResult remove(const QString& service, const QString& account);
    // Whether a desktop session bus can be there at all: named in the environment or at its
    // standard place in the runtime folder. Without one there is no keyring to ask.
    static bool sessionBusMayExist();
};

} // namespace qv
