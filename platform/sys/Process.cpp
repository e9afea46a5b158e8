#include "platform/sys/Process.h"

#include <QProcess>
#include <QStandardPaths>

#include <utility>

namespace qv {

bool StartProcess(const QString& program, const QStringList& args, const QString& workDir, qint64* pid,
                  const ProcessVariables& variables)
{
    if (program.isEmpty())
        return false;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    if (!variables.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : variables)
            if (!name.isEmpty())
                env.insert(name, value);
        p.setProcessEnvironment(env);
    }
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    return p.startDetached(pid);
}

bool IsWebUrl(const QUrl& url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

namespace {

UrlOpenFailureHandler& failureHandler()
{
    static UrlOpenFailureHandler h;
    return h;
}

} // namespace

UrlOpenFailureHandler SetUrlOpenFailureHandler(UrlOpenFailureHandler handler)
{
    return std::exchange(failureHandler(), std::move(handler));
}

bool HasWebBrowser()
{
    if (!qEnvironmentVariable("BROWSER").trimmed().isEmpty())
        return true;
    for (const char* name : {"x-www-browser", "www-browser"})
        if (!QStandardPaths::findExecutable(QLatin1String(name)).isEmpty())
            return true;
    // A desktop's own choice of browser.
    return HasDesktopHandler(QStringLiteral("x-scheme-handler/https"));
}

bool HasDesktopHandler(const QString& type)
{
    const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (mime.isEmpty() || type.isEmpty())
        return false;
    QProcess p;
    p.start(mime, {QStringLiteral("query"), QStringLiteral("default"), type});
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitCode() == 0 && !p.readAllStandardOutput().trimmed().isEmpty();
}

bool OpenUrl(const QUrl& url)
{
    if (!IsWebUrl(url))
        return false;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty() && HasWebBrowser() && StartProcess(opener, {url.toString(QUrl::FullyEncoded)}))
        return true;
    if (const UrlOpenFailureHandler h = failureHandler())
        h(url);
    return false;
}

} // namespace qv
