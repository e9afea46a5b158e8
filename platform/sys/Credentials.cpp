#include "platform/sys/Credentials.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <functional>
#include <memory>

#include <qt6keychain/keychain.h>

namespace qv {

namespace {

// A keyring that does not answer at all counts as no keyring.
constexpr int kKeyringTimeoutMs = 15000;

// Runs a job to its end (or the time-out). The job deletes itself after finishing, so one that
// outlives a time-out is not destroyed under the keyring's pending reply.
CredentialResult runJob(QKeychain::Job* job, const std::function<void(CredentialResult&)>& onOk = {})
{
    CredentialResult result;
    // The desktop keyrings answer on the session bus; without one there is no keyring to ask. Qt
    // is not asked for a bus that cannot exist: that starts its bus thread and a try to launch a
    // bus, and a bus launched for us holds no keyring.
    if (!QCoreApplication::instance() || !Credentials::sessionBusMayExist() ||
        !QDBusConnection::sessionBus().isConnected()) {
        delete job;
        result.status = CredentialStatus::NoKeyring;
        return result;
    }
    job->setAutoDelete(true);
    // Never fall back to a plain settings file: a secret is kept in the keyring or not at all.
    job->setInsecureFallback(false);
    QEventLoop loop;
    auto finished = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&, finished](QKeychain::Job* j) {
        *finished = true;
        result.message = j->errorString();
        switch (j->error()) {
        case QKeychain::NoError:
            result.status = CredentialStatus::Ok;
            break;
        case QKeychain::EntryNotFound:
            result.status = CredentialStatus::NotFound;
            break;
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
            result.status = CredentialStatus::NoKeyring;
            break;
        default:
            result.status = CredentialStatus::Failed;
            break;
        }
        if (result.ok() && onOk)
            onOk(result);
        loop.quit();
    });
    QTimer::singleShot(kKeyringTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!*finished)
        loop.exec();
    if (!*finished) {
        result.status = CredentialStatus::NoKeyring;
        result.message = QStringLiteral("keyring did not answer");
    }
    return result;
}

} // namespace

bool Credentials::sessionBusMayExist()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

CredentialResult Credentials::store(const QString& service, const QString& account, const QString& secret)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setTextData(secret);
    return runJob(job);
}

CredentialResult Credentials::read(const QString& service, const QString& account)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    return runJob(job, [job](CredentialResult& r) { r.secret = job->textData(); });
}

CredentialResult Credentials::remove(const QString& service, const QString& account)
{
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    return runJob(job);
}

} // namespace qv
