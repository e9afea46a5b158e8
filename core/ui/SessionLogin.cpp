#include "core/ui/SessionLogin.h"

#include "core/login/AttestLogin.h"
#include "core/protocol/QVSockRequest.h"
#include "core/settings/RegInfo.h"
#include "core/system/SysHelpers.h"
#include "core/ui/QVTrace.h"

namespace qv {

namespace {

bool isReceptionNumber(const QString& s)
{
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
    if (!isReceptionNumber(ReceptNo) || receptNo != ReceptNo)
        return {};
    const QString login = CompleteLoginText(RegInfo.UserId);
    return isLoginText(login) ? login : QString();
}

bool StartJoiningProgram(const QString& program, const QStringList& args, const ProcessVariables& variables,
                         qint64* pid)
{
    const QString login = SessionLoginToHand(args.value(0));
    if (login.isEmpty())
        return StartProcess(program, args, {}, pid, variables);
    return StartProcessHanding(program, args, login.toLatin1(), pid, variables);
}

bool JoinSessionLogin(const QString& receptNo)
{
    // Taken whatever the arguments say, so that the pipe does not outlive the start.
    const QString login = QString::fromLatin1(TakeHandedBytes());
    if (!isReceptionNumber(receptNo) || !isLoginText(login))
        return false;
    SetSessionLogin(login);
    AddTraceSecret(login);
    return true;
}

} // namespace qv
