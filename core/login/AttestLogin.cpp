#include "core/login/AttestLogin.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTrace.h"
#include "core/login/QVcomLink.h"
#include "core/settings/RegInfo.h"
#include "core/vocabulary/ResultCode.h"
#include "platform/net/HostLookup.h"
#include "platform/sys/Credentials.h"
#include "platform/text/Sjis.h"

#include <QDir>
#include <QFile>

#include <cstring>

namespace qv {

bool IsAlphaId = false;

namespace {
QString g_sessionLogin;
} // namespace

void SetSessionLogin(const QString& loginText) { g_sessionLogin = loginText; }
QString SessionLogin() { return g_sessionLogin; }

TLoginProfile& LoginProfile()
{
    static TLoginProfile profile;
    return profile;
}

namespace {

bool beginsWithDigit(const QString& s) { return !s.isEmpty() && s[0] >= u'0' && s[0] <= u'9'; }

// A zero-filled 16-byte buffer holding text (cut to 16 bytes).
struct Buf16 {
    char b[17] = {};
    explicit Buf16(const QByteArray& text)
    {
        std::memcpy(b, text.constData(), size_t(std::min<qsizetype>(text.size(), 16)));
    }
    QString text() const { return fromSjisZ(b, 16); }
};

} // namespace

QString MakeLoginText(const QString& id, const QString& password)
{
    return beginsWithDigit(id) ? id + password : id + u':' + password;
}

QByteArray LoginText16(const QString& loginText) { return toSjis(sjisPadRight(sjisCut(loginText.trimmed(), 16), 16)); }

void KeepLoginInterval(int32_t interval, const QString& receptNo)
{
    if (receptNo == QLatin1String("000000"))
        interval = RegInfo.PSLAccessInterval;
    RegInfo.SLAccessInterval = interval;
    RegInfo.PSLAccessInterval = interval;
}

int LoginToServer(const QString& loginText)
{
    LoginDownTick = 0;
    if (!TQVcomLibrary::instance().IsLoaded())
        TQVcomLibrary::instance().Load();
    if (LoginProfile().ResolveLoginHost) {
        // A name that does not resolve stays as it is, so the library reports the failure.
        const QString resolved = ResolveHostAddress(LoginServerAddress);
        if (!resolved.isEmpty())
            LoginServerAddress = resolved;
    }
    Buf16 server(toSjis(LoginServerAddress.trimmed()));
    Buf16 login(LoginText16(loginText));
    Buf16 recept{QByteArray()};
    int32_t interval = RegInfo.SLAccessInterval;
    // The keep-alive may already hold the flag: give back what was there.
    const bool wasActive = SessionCallActive;
    SessionCallActive = true;
    int result = ResultNumber(TResultCode::Unexpected);
    try {
        result = TQVcomLibrary::instance().CheckLoginID(ProgramCommCallback(), LoginProfile().LoginKind,
                                                        LoginProfile().ProgramNo, server.b, login.b, recept.b,
                                                        &interval, &LoginDownTick);
    } catch (...) {
        SessionCallActive = wasActive;
        throw;
    }
    SessionCallActive = wasActive;
    ReceptNo = recept.text();
    if (ReceptNo.isEmpty())
        ReceptNo = QStringLiteral("000000");
    ReceiveServerAddress = LoginServerAddress.trimmed();
    KeepLoginInterval(interval, ReceptNo);
    return result;
}

void StoreLogin(const QString& loginText, bool passFlag)
{
    const RegKey key = RegKey::openCurrentUser(LoginProfile().SettingsKey);
    g_sessionLogin.clear();
    RegInfo.UserId = loginText.left(16);
    const LoginParts parts = SplitLoginText(RegInfo.UserId);
    RegWriteString(key, QStringLiteral("UserId"), ScrambleCredentials(parts.id));
    RegInfo.PassFlag = passFlag ? 1 : 0;
    RegWriteInteger(key, QStringLiteral("PassFlag"), RegInfo.PassFlag);
    if (parts.id.isEmpty())
        return;
    if (passFlag && !parts.password.isEmpty())
        Credentials::store(kCredentialService, parts.id, parts.password); // no keyring: kept in memory only
    else
        Credentials::remove(kCredentialService, parts.id);
}

LoginParts ReadStoredLogin()
{
    LoginParts out;
    RegKey key = RegKey::openCurrentUser(LoginProfile().SettingsKey);
    QString stored;
    if (!RegReadString(key, QStringLiteral("UserId"), stored)) {
        // A program that has not logged in by itself yet offers the ID the main program keeps.
        const QString main = TLoginProfile{}.SettingsKey;
        if (LoginProfile().SettingsKey.compare(main, Qt::CaseInsensitive) == 0)
            return out;
        key = RegKey::openCurrentUser(main);
        if (!RegReadString(key, QStringLiteral("UserId"), stored))
            return out;
    }
    out.id = SplitLoginText(ScrambleCredentials(stored).left(16)).id;
    int32_t passFlag = 1;
    RegReadInteger(key, QStringLiteral("PassFlag"), passFlag);
    if (passFlag != 0 && !out.id.isEmpty()) {
        const CredentialResult r = Credentials::read(kCredentialService, out.id);
        if (r.ok())
            out.password = r.secret;
    }
    return out;
}

QString CompleteLoginText(const QString& loginText)
{
    if (!g_sessionLogin.isEmpty())
        return g_sessionLogin;
    const LoginParts given = SplitLoginText(loginText);
    if (given.id.isEmpty() || !given.password.isEmpty())
        return loginText;
    const LoginParts stored = ReadStoredLogin();
    if (stored.id != given.id || stored.password.isEmpty())
        return loginText;
    return MakeLoginText(stored.id, stored.password);
}

void SendLogoutMessage()
{
    if (!TQVcomLibrary::instance().IsLoaded() && !TQVcomLibrary::instance().Load())
        return;
    if (LoginProfile().ResolveLoginHost) {
        // A name that does not resolve stays as it is, so the library reports the failure.
        const QString resolved = ResolveHostAddress(LoginServerAddress);
        if (!resolved.isEmpty())
            LoginServerAddress = resolved;
    }
    Buf16 server(toSjis(LoginServerAddress.trimmed()));
    Buf16 login(LoginText16(CompleteLoginText(RegInfo.UserId)));
    Buf16 recept(toSjis(ReceptNo));
    TQVcomLibrary::instance().SendCloseMessage(LoginProfile().LoginKind, server.b, login.b, recept.b);
}

QString ReadOtherProductLogin(bool* openedOut)
{
    bool scratch = false;
    bool& opened = openedOut ? *openedOut : scratch;
    opened = false;
    QString folder;
    if (ReadMeridianPath(folder) != 0 || folder.isEmpty())
        return QString();
    QFile f(QDir(folder).filePath(QStringLiteral("DATA/USER_ID.DAT")));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    opened = true;
    QByteArray line = f.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return fromSjis(line.left(16));
}

} // namespace qv
