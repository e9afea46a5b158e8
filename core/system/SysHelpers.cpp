/*
 * Wraps the settings store and answers the system questions around it: stored logins, window
 * placement, web addresses and the swap of updated files. Settings code opens a RegKey and hands
 * it to the read and write wrappers, which report a key without a store, a missing value or a
 * failed write as false. Window placement takes a work area of the kind GetWorkArea derives from
 * the task bar's rectangle. The page and host helpers build on the two base addresses that
 * WebBaseSetting reads.
 */
#include "core/system/SysHelpers.h"

#include "platform/settings/Registry.h"
#include "platform/sys/Credentials.h"
#include "platform/sys/Process.h"
#include "platform/text/Format.h"

#include <QDir>
#include <QHostAddress>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace qv {

const QString kMainKey = QStringLiteral("SOFTWARE\\DWL\\QUORVEL2");

const QString kCredentialService = QStringLiteral("Quorvel");

// Converts in one pass and reads back in a second, so the history shows what the store holds after
// the writes. An old number 123 becomes "00123"; 0 or a missing number becomes an empty text. A
// HisCodeEx that already has text is not rewritten.
void MigrateCodeHistory(const RegKey& key, QString history[10])
{
    const auto num = [](const char* prefix, int n) { return QLatin1String(prefix) + QString::number(n); };
    for (int n = 0; n < 10; ++n) {
        QString text;
        if (!RegReadString(key, num("HisCodeEx", n), text)) {
            int32_t old = 0;
            RegReadInteger(key, num("HisCode", n), old);
            RegWriteString(key, num("HisCodeEx", n), old != 0 ? Format(u"%.5d", {old}) : QString());
        }
    }
    for (int n = 0; n < 10; ++n) {
        QString text;
        RegReadString(key, num("HisCodeEx", n), text);
        history[n] = text.left(5);
    }
}

RegKey RegKey::openCurrentUser(const QString& path)
{
    Registry& r = Registry::currentUser();
    r.createKey(path); // a failed creation shows up as failed reads and writes
    return RegKey{&r, path};
}

RegKey OpenRegKey(Registry& reg, const QString& path)
{
    reg.createKey(path); // a failed creation shows up as failed reads and writes
    return RegKey{&reg, path};
}

// Creates nothing, unlike the per-user variant. The RegKey returned for a missing key has no
// store, which makes the read wrappers give false.
RegKey RegKey::openMachine(const QString& path)
{
    Registry& r = Registry::localMachine();
    if (!r.keyExists(path))
        return RegKey{};
    return RegKey{&r, path};
}

bool RegReadString(const RegKey& key, const QString& name, QString& value)
{
    if (!key.reg)
        return false;
    // The type is asked first to tell a missing value, which clears the caller's text, from one of
    // another type, which leaves it. A stored empty text is copied but still gives false.
    const RegType type = key.reg->valueType(key.path, name);
    if (type == RegType::None) {
        value.clear();
        return false;
    }
    if (type != RegType::String)
        return false;
    const std::optional<QString> v = key.reg->readString(key.path, name);
    if (!v)
        return false;
    value = *v;
    return !value.isEmpty();
}

bool RegReadInteger(const RegKey& key, const QString& name, int32_t& value)
{
    if (!key.reg)
        return false;
    const std::optional<uint32_t> v = key.reg->readDword(key.path, name);
    if (!v)
        return false;
    // The store holds unsigned 32-bit numbers; the cast brings negatives back, so 4294967295 reads
    // as -1. RegWriteInteger casts the other way.
    value = static_cast<int32_t>(*v);
    return true;
}

bool RegWriteString(const RegKey& key, const QString& name, const QString& value)
{
    return key.reg && key.reg->writeString(key.path, name, value);
}

bool RegWriteInteger(const RegKey& key, const QString& name, int32_t value)
{
    return key.reg && key.reg->writeDword(key.path, name, static_cast<uint32_t>(value));
}

QString ScrambleCredentials(const QString& text)
{
    QString s = text;
    for (QChar& c : s)
        c = QChar(char16_t(c.unicode() ^ 1));
    return s;
}

// The first character is tested before any trimming. "12345678abc" splits into 12345678 and abc,
// and "ab:c:d" splits at its first colon into ab and c:d. A digit text of up to 8 characters has
// no rest, so its password is empty.
LoginParts SplitLoginText(const QString& loginText)
{
    LoginParts p;
    const QString text = loginText;
    if (text.isEmpty())
        return p;
    const bool alphaId = !(text[0] >= u'0' && text[0] <= u'9');
    if (alphaId) {
        const qsizetype colon = text.indexOf(u':');
        p.id = colon >= 0 ? text.left(colon) : text.trimmed();
        p.password = colon >= 0 ? text.mid(colon + 1).trimmed() : QString();
    } else {
        p.id = text.left(8).trimmed();
        p.password = text.mid(8).trimmed();
    }
    return p;
}

QString MoveOldStoredLogin(const QString& keyPath)
{
    // A key without a stored login is left as it is (not even created).
    if (!Registry::currentUser().readString(keyPath, QStringLiteral("UserId")))
        return {};
    const RegKey key = RegKey::openCurrentUser(keyPath);
    QString stored;
    if (!RegReadString(key, QStringLiteral("UserId"), stored))
        return {};
    const QString login = ScrambleCredentials(stored).left(16);
    const LoginParts parts = SplitLoginText(login);
    // Nothing to move. A later run also ends here, since the rewritten value holds the ID alone.
    if (parts.password.isEmpty())
        return login;
    // A missing PassFlag counts as keeping passwords.
    int32_t passFlag = 1;
    RegReadInteger(key, QStringLiteral("PassFlag"), passFlag);
    if (passFlag != 0 && !parts.id.isEmpty())
        Credentials::store(kCredentialService, parts.id, parts.password);
    RegWriteString(key, QStringLiteral("UserId"), ScrambleCredentials(parts.id));
    return login;
}

int ReadMeridianPath(QString& path)
{
    const RegKey key = RegKey::openMachine(QStringLiteral("SOFTWARE\\DWL\\MERIDIAN\\1.00"));
    if (!key.isOpen())
        return -1;
    // A fresh text is needed because RegReadString leaves its target alone on a mistyped value;
    // path then becomes empty instead of keeping its old content.
    QString value;
    RegReadString(key, QStringLiteral("Path"), value);
    path = value;
    return 0;
}

// ProductName is read just when the first key gives no text. A missing key is harmless to both
// reads: name simply stays empty.
QString ReadWindowsVersionName()
{
    QString name;
    RegReadString(RegKey::openMachine(QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion")),
                  QStringLiteral("Version"), name);
    if (name.isEmpty())
        RegReadString(RegKey::openMachine(QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion")),
                      QStringLiteral("ProductName"), name);
    return name;
}

// Works out the task bar's edge from its rectangle, then cuts that side off the screen. On 1024 x
// 768 a bar at 0,738,1024,768 has a nonzero top, so it is at the bottom and the height becomes
// 738. A bar at 0,0,60,768 falls through to the left edge, giving left 61 and width 963.
WorkArea GetWorkArea(int barLeft, int barTop, int barRight, int barBottom, int screenWidth, int screenHeight)
{
    enum Edge { Left, Top, Right, Bottom } edge;
    if (barTop != 0)
        edge = Bottom;
    else if (barRight == screenWidth && barBottom != screenHeight)
        edge = Top;
    else if (barRight == screenWidth && barBottom == screenHeight)
        edge = Right;
    else
        edge = Left;

    WorkArea a{0, 0, screenWidth, screenHeight};
    if (barRight > screenWidth || barTop < 0 || barTop > screenHeight)
        return a; // no task bar: the whole screen
    switch (edge) {
    case Left:
        a.left = barRight + 1;
        a.width = screenWidth - a.left;
        break;
    case Top:
        a.top = barBottom + 1;
        a.height = screenHeight - a.top;
        break;
    case Right:
        a.width = barLeft;
        break;
    case Bottom:
        a.height = barTop;
        break;
    }
    return a;
}

MainWindowPlacement ComputeMainWindowPlacement(int savedLeft, int savedTop, int savedWidth, int savedHeight,
                                               int savedMaximize, int screenWidth, const WorkArea& workArea,
                                               const QString& windowsVersionName)
{
    MainWindowPlacement p;
    // Both values have to be -1; a left of -1 with a real width is raised to 0 further down. With
    // a screen 1024 wide and a work area of 1024 x 738, the default 975 x 670 lands at left 512 -
    // 487 = 25 and top 369 - 335 = 34.
    if (savedLeft == -1 && savedWidth == -1) {
        p.width = screenWidth > 985 ? 975 : 790;
        p.height = screenWidth > 985 ? 670 : 590;
        // Centred by the work area's size only, as the original did.
        p.top = workArea.height / 2 - p.height / 2;
        p.left = workArea.width / 2 - p.width / 2;
        return p;
    }
    p.top = std::max(savedTop, 0);
    p.left = std::max(savedLeft, 0);
    p.height = savedHeight;
    p.width = savedWidth;
    if (savedMaximize != 0) {
        p.maximized = true;
        p.restoreToSaved = windowsVersionName != QLatin1String("Windows 95");
    }
    return p;
}

QRect RestoredWindowRect(const QRect& window, int screenHeight)
{
    if (window.top() < 0 || window.top() > screenHeight)
        return QRect(2, 2, 790, 590);
    return window;
}

// Strict parsing makes a malformed address an invalid QUrl instead of letting Qt correct it.
bool OpenUrl(const QString& url, bool /*useBrowser*/) { return OpenUrl(QUrl(url, QUrl::StrictMode)); }

// n counts from 0 but the stored names from 1, so n = 0 reads WebBaseAddress1. A blank value
// counts as unset. The closing slash matters because callers append page names directly, as
// LoginHelpUrl does.
QString WebBaseSetting(int n)
{
    const auto v = Registry::currentUser().readString(kMainKey, QStringLiteral("WebBaseAddress%1").arg(n + 1));
    QString base = v && !v->trimmed().isEmpty() ? v->trimmed() : QString::fromLatin1(kDefaultWebBase);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

QString LoginHelpUrl() { return WebBaseSetting(0) + QStringLiteral("support/login.html"); }

bool IsSafeWebUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

namespace {

// The entry of `folder` whose name equals `name` ignoring case (files copied from Windows keep
// any case); empty when there is none.
QString findCaseless(const QDir& folder, const QString& name)
{
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return folder.filePath(e);
    return {};
}

// rename(2) replaces the target in one step: the old file stays whole until the new one is in
// place, and a failed rename leaves both files as they were.
bool replaceWith(const QDir& folder, const QString& newName, const QString& targetName)
{
    const QString source = findCaseless(folder, newName);
    // With no new file waiting there is nothing to replace, which counts as success.
    if (source.isEmpty())
        return true;
    // An existing target is replaced under the spelling it has on disk; otherwise a case-sensitive
    // file system would end up with two files differing in case.
    QString target = findCaseless(folder, targetName);
    if (target.isEmpty())
        target = folder.filePath(targetName);
    if (QFileInfo(target).isDir())
        return false;
    return std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0;
}

} // namespace

QString FileStoreFailureTrace(WriteStep failedStep)
{
    return failedStep == WriteStep::Create ? QStringLiteral("【エラー】ファイルのオープンに失敗しました")
                                           : QStringLiteral("【エラー】ファイルの書き込みに失敗しました");
}

bool SwapUpdatedFiles(const QString& programFolder)
{
    const QDir folder(programFolder);
    bool ok = replaceWith(folder, QStringLiteral("AUTOUPDATE.NEW"), QStringLiteral("AUTOUPDATE.EXE"));
    // The call stands before "&& ok" so that the second swap is tried even when the first one
    // failed.
    ok = replaceWith(folder, QStringLiteral("QVFTP.NEW"), QStringLiteral("QVFTP.DLL")) && ok;
    return ok;
}

QString WebBaseAddress(const QString& userId)
{
    const QString id = userId.trimmed();
    // An empty ID gets the second address; the length test also guards id[0].
    return WebBaseSetting(!id.isEmpty() && id[0].isDigit() ? 0 : 1);
}

// Equal hosts are listed once: with both settings unset the result is the single entry 127.0.0.1.
QStringList ServiceHosts()
{
    QStringList hosts;
    for (int n = 0; n < 2; ++n) {
        const QString h = QUrl(WebBaseSetting(n)).host().toLower();
        if (!h.isEmpty() && !hosts.contains(h))
            hosts << h;
    }
    return hosts;
}

} // namespace qv
