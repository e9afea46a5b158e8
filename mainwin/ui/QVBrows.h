#pragma once
// The information view's browser pane: the service's notice pages, the home page loaded on the
// first visit, and member links (which need the user's login) handed to the desktop's browser.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

namespace qv {

class BrowserView;

// The service's two web base addresses (settings "WebBaseAddress1"/"WebBaseAddress2" of the main
// key, this machine's test server pages unless set); the first serves user IDs that begin with a
// digit, the second the others.
QString WebBaseAddress(const QString& userId);
// The hosts of both base addresses: the only hosts a member link may go to.
QStringList ServiceHosts();

// The address a member link ("...?id=id:...") opens in the desktop's browser: the part before
// "?id=id:" followed by "?id=" and the user ID. The password never goes into an address: the
// member page asks for it itself. Empty for a link that is no member link, and for one that is
// not to one of serviceHosts over https (or http to this machine): such a link is not opened.
QUrl MemberLinkUrl(const QUrl& url, const QString& userId, const QStringList& serviceHosts);

class TBrowserPane {
public:
    explicit TBrowserPane(QWidget* parent);
    BrowserView* WebBrowser = nullptr;
    bool HomePageLoaded = false;
    // Opens an address in the desktop's browser (qv::OpenUrl unless replaced).
    std::function<bool(const QUrl&)> OpenExternal;
    void ShowBrowserHome();
};

} // namespace qv
