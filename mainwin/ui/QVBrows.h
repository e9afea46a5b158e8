#pragma once
// The information view's browser pane: the service's notice pages, the home page loaded on the
// first visit, and member links (which need the user's login) handed to the desktop's browser.
#include "core/system/SysHelpers.h"
#include "mainwin/ui/ViewScreens.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QPushButton;
class QWidget;

namespace qv {

class BrowserView;

// The address a member link ("...?id=id:...") opens in the desktop's browser: the part before
// "?id=id:" followed by "?id=" and the user ID. The password never goes into an address: the
// member page asks for it itself. Empty for a link that is no member link, and for one that is
// not to one of serviceHosts over https (or http to this machine): such a link is not opened.
QUrl MemberLinkUrl(const QUrl& url, const QString& userId, const QStringList& serviceHosts);

// The information view (view 5): the browser pane with its toolbar "戻る", "進む", "中止", "更新",
// "ﾎｰﾑ" and "ｵｰﾄｱｯﾌﾟﾃﾞｰﾄ", reached by the shortcut dispatcher too (the toolbar's page).
class TBrowserPane : public TInfoScreen {
public:
    explicit TBrowserPane(QWidget* parent);
    BrowserView* WebBrowser = nullptr;
    bool HomePageLoaded = false;
    // Opens an address in the desktop's browser (qv::OpenUrl unless replaced).
    std::function<bool(const QUrl&)> OpenExternal;
    void ShowBrowserHome();

    // The view's page: the toolbar above the browser (built once, for the main window's stack).
    QWidget* BuildPage(QWidget* parent);
    QWidget* BrowsPanel = nullptr;
    QWidget* BrowsTopPanel = nullptr;
    QPushButton *BackButton = nullptr, *FrwrdButton = nullptr, *StopButton = nullptr, *UpDateButton = nullptr,
                *HomeButton = nullptr, *AutoUpdateButton = nullptr;
    // 0 更新, 1 中止, 2 戻る, 3 進む, 4 ﾎｰﾑ; the browser's errors are its own.
    void WebBrowserButtonClick(int tag);
    // Command 2: going back is possible; command 1: going forward.
    void WebBrowserCommandStateChange(int command, bool enable);
    // "ｵｰﾄｱｯﾌﾟﾃﾞｰﾄ": asks, then the main window closes for the updater.
    void AutoUpdateButtonClick();
    // The question (yes = true) and the main window's close for the update (set by the main window).
    std::function<bool(const QString& title, const QString& line1, const QString& line2)> Ask;
    std::function<void()> CloseForUpdate;

    // TInfoScreen: the toolbar's shortcuts (0 戻る, 1 進む, 2 中止, 3 更新, 4 ホーム, 5 オートアップデート)
    // press their button when it is enabled.
    bool ShortcutAction(const TKeyAction& a) override;
};

} // namespace qv
