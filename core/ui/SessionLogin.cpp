/*
 * Passes the session's login from the program that holds it to one that it starts.
 * StartJoiningProgram asks SessionLoginToHand and starts the program with or without the login; in
 * the started program JoinSessionLogin checks what came and stores it.
 */
#include "core/ui/SessionLogin.h"

#include "core/login/AttestLogin.h"
#include "core/protocol/QVSockRequest.h"
#include "core/settings/RegInfo.h"
#include "core/system/SysHelpers.h"
#include "core/ui/QVTrace.h"

#include <cstring>

namespace qv {

namespace {

bool isReceptionNumber(const QString& s)
{
    // "012345" passes, "12345" is too short, and "000000" does not count as a number.
    if (s.size() != 6 || s == QLatin1String("000000"))
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// A whole login text: at most 16 printable ASCII characters with an ID and a password.
bool isLoginText(const QString& s)
{
    if (s.isEmpty() || s.size() > 16)
        return false;
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    const LoginParts parts = SplitLoginText(s);
    return !parts.id.trimmed().isEmpty() && !parts.password.trimmed().isEmpty();
}

} // namespace

QString SessionLoginToHand(const QString& receptNo)
{
    // ReceptNo is checked first, so two equal but empty numbers do not count as the same session.
    if (!isReceptionNumber(ReceptNo) || receptNo != ReceptNo)
        return {};
    const QString login = CompleteLoginText(RegInfo.UserId);
    return isLoginText(login) ? login : QString();
}

bool StartJoiningProgram(const QString& program, const QStringList& args, const ProcessVariables& variables,
                         qint64* pid)
{
    // With empty args, value(0) gives an empty string, which leads to a start without login.
    const QString login = SessionLoginToHand(args.value(0));
    if (login.isEmpty())
        return StartProcess(program, args, {}, pid, variables);
    // Latin-1 loses nothing here, since isLoginText admits only 0x20 to 0x7E.
    QByteArray bytes = login.toLatin1();
    const bool started = StartProcessHanding(program, args, bytes, pid, variables);
    ::explicit_bzero(bytes.data(), size_t(bytes.size()));
    return started;
}

bool JoinSessionLogin(const QString& receptNo)
{
    // Asked for whatever the arguments say, so that the handing does not outlive the start.
    QByteArray bytes = TakeHandedBytes();
    const QString login = QString::fromLatin1(bytes);
    ::explicit_bzero(bytes.data(), size_t(bytes.size()));
    if (!isReceptionNumber(receptNo) || !isLoginText(login))
        return false;
    SetSessionLogin(login);
    AddTraceSecret(login);
    return true;
}

} // namespace qv
