#include "mainwin/ui/QVBrows.h"

#include "core/RegInfo.h"
#include "core/SysHelpers.h"
#include "platform/browser/BrowserView.h"
#include "platform/settings/Registry.h"
#include "platform/sys/Process.h"

namespace qv {

QString WebBaseAddress(const QString& userId)
{
    const QString id = userId.trimmed();
    return WebBaseSetting(!id.isEmpty() && id[0].isDigit() ? 0 : 1);
}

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

QUrl MemberLinkUrl(const QUrl& url, const QString& userId, const QStringList& serviceHosts)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    const qsizetype at = text.indexOf(QStringLiteral("?id=id:"));
    if (at < 0)
        return {};
    if (!IsSafeWebUrl(url) || !serviceHosts.contains(url.host().toLower()))
        return {};
    QUrl out(text.left(at));
    out.setQuery(QStringLiteral("id=") + QString::fromLatin1(QUrl::toPercentEncoding(userId.trimmed())),
                 QUrl::StrictMode);
    return out;
}

TBrowserPane::TBrowserPane(QWidget* parent)
{
    WebBrowser = new BrowserView(parent);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    WebBrowser->SetAllowedHosts(ServiceHosts());
    OpenExternal = [](const QUrl& u) { return OpenUrl(u); };
    WebBrowser->OnBeforeNavigate = [this](QUrl& url, bool& cancel) {
        if (!url.toString(QUrl::FullyEncoded).contains(QStringLiteral("?id=id:")))
            return;
        cancel = true;
        const QUrl outside = MemberLinkUrl(url, SplitLoginText(RegInfo.UserId).id, ServiceHosts());
        if (outside.isValid() && !outside.isEmpty() && OpenExternal)
            OpenExternal(outside);
    };
    HomePageLoaded = false;
}

void TBrowserPane::ShowBrowserHome()
{
    if (HomePageLoaded)
        return;
    const QUrl home(WebBaseAddress(SplitLoginText(RegInfo.UserId).id));
    WebBrowser->SetHome(home);
    WebBrowser->Navigate(home);
    HomePageLoaded = true;
    SaveMessageNo(RegInfo.MessageNo);
}

} // namespace qv
