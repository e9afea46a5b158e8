/*
 * Runs the information view's embedded browser and its toolbar. The constructor makes the browser
 * and hooks its navigation; BuildPage later puts it under the toolbar and connects the buttons.
 * Clicks and keyboard shortcuts share the same handlers, because a shortcut clicks the button. The
 * home address is worked out from the login's user ID when it is needed, and HomePageLoaded keeps
 * a return to the view from loading it again. A member link is cancelled inside the pane and goes
 * out, rewritten, through OpenExternal.
 */
#include "mainwin/ui/QVBrows.h"

#include "core/settings/RegInfo.h"
#include "core/system/SysHelpers.h"
#include "core/ui/QVInfo.h"
#include "mainwin/engine/KeyAssign.h"
#include "platform/browser/BrowserView.h"
#include "platform/settings/Registry.h"
#include "platform/sys/Process.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

QUrl MemberLinkUrl(const QUrl& url, const QString& userId, const QStringList& serviceHosts)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    const qsizetype at = text.indexOf(QStringLiteral("?id=id:"));
    if (at < 0)
        return {};
    // The host is looked up in lower case, so the entries of serviceHosts have to be lower case to
    // match.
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
        // Cancelled before the address is checked, so a member link that MemberLinkUrl turns down
        // opens nowhere instead of loading in the pane.
        cancel = true;
        const QUrl outside = MemberLinkUrl(url, SplitLoginText(RegInfo.UserId).id, ServiceHosts());
        if (outside.isValid() && !outside.isEmpty() && OpenExternal)
            OpenExternal(outside);
    };
    HomePageLoaded = false;
}

QWidget* TBrowserPane::BuildPage(QWidget* parent)
{
    // A second call returns the page already built and ignores its parent argument.
    if (BrowsPanel)
        return BrowsPanel;
    BrowsPanel = new QWidget(parent);
    BrowsPanel->setObjectName(QStringLiteral("BrowsPanel"));
    auto* v = new QVBoxLayout(BrowsPanel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    BrowsTopPanel = new QWidget(BrowsPanel);
    BrowsTopPanel->setObjectName(QStringLiteral("BrowsTopPanel"));
    auto* bar = new QHBoxLayout(BrowsTopPanel);
    bar->setContentsMargins(4, 1, 4, 1);
    bar->setSpacing(2);
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, BrowsTopPanel);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    BackButton = button("BackButton", QStringLiteral("戻る"));
    FrwrdButton = button("FrwrdButton", QStringLiteral("進む"));
    StopButton = button("StopButton", QStringLiteral("中止"));
    UpDateButton = button("UpDateButton", QStringLiteral("更新"));
    HomeButton = button("HomeButton", QStringLiteral("ﾎｰﾑ"));
    bar->addStretch(1);
    AutoUpdateButton = button("AutoUpdateButton", QStringLiteral("ｵｰﾄｱｯﾌﾟﾃﾞｰﾄ"));
    // The state callback is only set further down, so the two buttons start from what the browser
    // can do now.
    BackButton->setEnabled(WebBrowser->CanGoBack());
    FrwrdButton->setEnabled(WebBrowser->CanGoForward());
    QObject::connect(UpDateButton, &QPushButton::clicked, BrowsPanel, [this] { WebBrowserButtonClick(0); });
    QObject::connect(StopButton, &QPushButton::clicked, BrowsPanel, [this] { WebBrowserButtonClick(1); });
    QObject::connect(BackButton, &QPushButton::clicked, BrowsPanel, [this] { WebBrowserButtonClick(2); });
    QObject::connect(FrwrdButton, &QPushButton::clicked, BrowsPanel, [this] { WebBrowserButtonClick(3); });
    QObject::connect(HomeButton, &QPushButton::clicked, BrowsPanel, [this] { WebBrowserButtonClick(4); });
    QObject::connect(AutoUpdateButton, &QPushButton::clicked, BrowsPanel, [this] { AutoUpdateButtonClick(); });
    v->addWidget(BrowsTopPanel);
    WebBrowser->setParent(BrowsPanel);
    v->addWidget(WebBrowser, 1);
    WebBrowser->OnCommandStateChange = [this](int command, bool enable) {
        WebBrowserCommandStateChange(command, enable);
    };
    return BrowsPanel;
}

void TBrowserPane::WebBrowserButtonClick(int tag)
{
    switch (tag) {
    case 0:
        // The first time the information page itself, marked as opened; then it is loaded again.
        if (!HomePageLoaded)
            ShowBrowserHome();
        else
            WebBrowser->Refresh();
        break;
    case 1:
        WebBrowser->Stop();
        break;
    case 2:
        WebBrowser->GoBack();
        break;
    case 3:
        WebBrowser->GoForward();
        break;
    case 4: {
        // Worked out at each press, so it follows the user ID now in RegInfo.
        const QUrl home(WebBaseAddress(SplitLoginText(RegInfo.UserId).id));
        WebBrowser->SetHome(home);
        WebBrowser->Navigate(home);
        break;
    }
    default:
        break;
    }
}

void TBrowserPane::WebBrowserCommandStateChange(int command, bool enable)
{
    // The buttons are null until BuildPage has run; other command numbers change nothing.
    if (command == 2 && BackButton)
        BackButton->setEnabled(enable);
    else if (command == 1 && FrwrdButton)
        FrwrdButton->setEnabled(enable);
}

void TBrowserPane::AutoUpdateButtonClick()
{
    // Without an Ask hook the question comes from ShowInfoQuestion; without CloseForUpdate a yes
    // has no effect.
    const auto ask =
        Ask ? Ask : [](const QString& t, const QString& a, const QString& b) { return ShowInfoQuestion(t, a, b); };
    if (!ask(QStringLiteral("オートアップデートの実行"),
             QStringLiteral("自動更新を行うにはQuorvel、スクリーニング、ビューア、ニュース、シミュレーション"),
             QStringLiteral("を終了させる必要があります.　　いますぐ終了してもよろしいですか？")))
        return;
    if (CloseForUpdate)
        CloseForUpdate();
}

bool TBrowserPane::ShortcutAction(const TKeyAction& a)
{
    if (a.Page != 7 || !BrowsPanel)
        return true;
    // Ordered by shortcut number, which differs from the tags of WebBrowserButtonClick: action 0
    // clicks BackButton, whose handler passes tag 2.
    QPushButton* const buttons[6] = {BackButton, FrwrdButton, StopButton, UpDateButton, HomeButton, AutoUpdateButton};
    if (a.Action < 6 && buttons[a.Action]->isEnabled())
        buttons[a.Action]->click(); // the shortcut presses the button as a click would
    return true;
}

void TBrowserPane::ShowBrowserHome()
{
    if (HomePageLoaded)
        return;
    const QUrl home(WebBaseAddress(SplitLoginText(RegInfo.UserId).id));
    WebBrowser->SetHome(home);
    WebBrowser->Navigate(home);
    // Set once the navigation is asked for, not when the page has loaded; later visits keep the
    // page the user left, and UpDateButton reloads from now on.
    HomePageLoaded = true;
    SaveMessageNo(RegInfo.MessageNo);
}

} // namespace qv
