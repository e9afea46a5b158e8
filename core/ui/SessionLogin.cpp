#include "core/ui/SessionLogin.h"

#include "core/login/AttestLogin.h"
#include "core/protocol/QVSockRequest.h"
#include "core/settings/RegInfo.h"
#include "core/system/SysHelpers.h"
#include "core/ui/QVTrace.h"
#include "platform/ipc/Bus.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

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

QString SessionLoginFor(const QString& askerProgram, const QString& askedReceptNo, const QString& programFolder,
                        const QStringList& programNames)
{
    if (askerProgram.isEmpty() || programFolder.isEmpty())
        return {};
    const QFileInfo asker(askerProgram);
    const QString folder = QFileInfo(programFolder).canonicalFilePath();
    if (folder.isEmpty() || asker.absolutePath() != folder || !programNames.contains(asker.fileName()))
        return {};
    if (!isReceptionNumber(ReceptNo) || askedReceptNo != ReceptNo)
        return {};
    const QString login = CompleteLoginText(RegInfo.UserId);
    return isLoginText(login) ? login : QString();
}

void ServeSessionLogin(BusEndpoint& mainWindow, const QString& programFolder, const QStringList& programNames)
{
    mainWindow.OnQuery = [programFolder, programNames](uint32_t what, const QByteArray& argument,
                                                       const BusPeer& asker) -> std::optional<QByteArray> {
        if (what != kSessionLoginQuestion || asker.uid != long(::getuid()))
            return std::nullopt;
        // The bus gives the program the asker ran when it asked and confirmed over its own connection.
        const QString login =
            SessionLoginFor(asker.program, QString::fromLatin1(argument), programFolder, programNames);
        if (login.isEmpty())
            return std::nullopt;
        return login.toUtf8();
    };
}

QString AskSessionLogin(const QString& receptNo, int timeoutMs)
{
    if (!isReceptionNumber(receptNo))
        return {};
    const QDeadlineTimer deadline(timeoutMs);
    // The main program's window; QVSmlton's bears the same class and refuses the question.
    for (const BusWindow& w : FindWindows(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"))) {
        const int left = int(deadline.remainingTime());
        if (left <= 0)
            break;
        const std::optional<QByteArray> answer = QueryBusWindow(w, kSessionLoginQuestion, receptNo.toLatin1(), left);
        if (!answer)
            continue;
        const QString login = QString::fromUtf8(*answer);
        if (isLoginText(login))
            return login;
    }
    return {};
}

bool JoinSessionLogin(const QString& receptNo)
{
    const QString login = AskSessionLogin(receptNo);
    if (login.isEmpty())
        return false;
    SetSessionLogin(login);
    AddTraceSecret(login);
    return true;
}

} // namespace qv
