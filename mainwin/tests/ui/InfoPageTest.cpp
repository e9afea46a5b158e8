// The information view's toolbar against the local test server's notice pages, with real clicks.
#include "mainwin/tests/ui/MainShellTestEnv.h"

#include "core/system/SysHelpers.h"
#include "mainwin/engine/KeyAssign.h"
#include "mainwin/ui/QVBrows.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/browser/BrowserView.h"
#include "platform/testsupport/LayoutCheck.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>

namespace qv {
namespace {

using namespace mainshelltest;

// The web base addresses point at the server's pages; the settings start afresh. Gives the base.
QString ServeInfoPages(const test::TestServer& server)
{
    const QString base = QStringLiteral("http://127.0.0.1:%1/quorvel/").arg(server.httpPort());
    for (const char* key : {"WebBaseAddress1", "WebBaseAddress2"})
        EXPECT_TRUE(Registry::currentUser().writeString(kMainKey, QString::fromLatin1(key), base));
    RegInfo = TRegInfo{};
    return base;
}

// The server's information page, opened by 更新 under a dark desktop, reads: its text and its
// links stay dark on the white page a browser gives a page without colours of its own.
TEST(InfoPage, TheInformationPageReadsUnderADarkDesktop)
{
    ensureApp();
    testsupport::DarkDesktopPalette dark;
    test::TestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    ServeInfoPages(server);
    TBrowserPane pane(nullptr);
    std::unique_ptr<QWidget> page(pane.BuildPage(nullptr));
    page->resize(700, 400);
    page->show();
    bool shown = false;
    pane.WebBrowser->OnNavigateComplete = [&](const QUrl&) { shown = true; };
    clickButton(pane.UpDateButton);
    ASSERT_TRUE(pumpUntil([&] { return shown; }, 15000));
    ASSERT_TRUE(pane.WebBrowser->toPlainText().contains(QStringLiteral("お知らせ")));
    const QStringList problems = testsupport::UnreadableTexts(page.get(), true);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

TEST(InfoPage, ToolbarGoesBackForwardHomeAndReloads)
{
    ensureApp();
    test::TestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    const QString base = ServeInfoPages(server);
    RegInfo.MessageNo = 7;
    TBrowserPane pane(nullptr);
    std::unique_ptr<QWidget> page(pane.BuildPage(nullptr));
    page->resize(700, 400);
    page->show();
    {
        testsupport::JapaneseUiFont font;
        QApplication::processEvents();
        const QStringList problems = testsupport::LayoutProblems(pane.BrowsTopPanel);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
    QList<QUrl> shown;
    pane.WebBrowser->OnNavigateComplete = [&](const QUrl& u) { shown << u; };
    auto loaded = [&](int n) { return pumpUntil([&] { return shown.size() >= n; }, 15000); };
    EXPECT_FALSE(pane.BackButton->isEnabled());
    EXPECT_FALSE(pane.FrwrdButton->isEnabled());
    // 更新 the first time opens the information page and keeps the notice number as seen.
    Registry::currentUser().writeDword(kMainKey, QStringLiteral("MessageNo"), 0);
    clickButton(pane.UpDateButton);
    ASSERT_TRUE(loaded(1));
    EXPECT_EQ(shown.last(), QUrl(base));
    EXPECT_TRUE(pane.HomePageLoaded);
    EXPECT_EQ(Registry::currentUser().readDword(kMainKey, QStringLiteral("MessageNo")).value_or(0), 7u);
    EXPECT_TRUE(pane.WebBrowser->toPlainText().contains(QStringLiteral("お知らせ")));
    // The help page, then 戻る and 進む.
    pane.WebBrowser->Navigate(QUrl(base + QStringLiteral("qvhelp/help.html")));
    ASSERT_TRUE(loaded(2));
    ASSERT_TRUE(pane.BackButton->isEnabled());
    clickButton(pane.BackButton);
    ASSERT_TRUE(loaded(3));
    EXPECT_EQ(shown.last(), QUrl(base));
    EXPECT_TRUE(pane.FrwrdButton->isEnabled());
    clickButton(pane.FrwrdButton);
    ASSERT_TRUE(loaded(4));
    EXPECT_EQ(shown.last(), QUrl(base + QStringLiteral("qvhelp/help.html")));
    EXPECT_FALSE(pane.FrwrdButton->isEnabled());
    // ﾎｰﾑ: the information page; 更新 again reloads it.
    clickButton(pane.HomeButton);
    ASSERT_TRUE(loaded(5));
    EXPECT_EQ(shown.last(), QUrl(base));
    const qsizetype asked = server.requestLog(QStringLiteral("http")).size();
    clickButton(pane.UpDateButton);
    ASSERT_TRUE(loaded(6));
    EXPECT_EQ(server.requestLog(QStringLiteral("http")).size(), asked + 1);
    clickButton(pane.StopButton); // nothing loading: nothing happens
    // The shortcut of 戻る presses the button.
    TKeyAction back;
    back.Page = 7;
    back.Action = 0;
    EXPECT_TRUE(pane.ShortcutAction(back));
    ASSERT_TRUE(loaded(7));
    EXPECT_EQ(shown.last(), QUrl(base + QStringLiteral("qvhelp/help.html")));
}

TEST(InfoPage, AutoUpdateAsksThenClosesTheMainWindowForTheUpdater)
{
    defaultFrameSettings();
    RegInfo.TickerImageVisible01 = RegInfo.TickerImageVisible02 = 0;
    TQVMainFrame f;
    f.OnReport = [](const QString&, const QString&, const QString&, int) {};
    f.show();
    TBrowserPane& pane = *f.BrowserPane;
    ASSERT_EQ(f.ViewStack->widget(5), pane.BrowsPanel) << "the toolbar above the browser";
    EXPECT_EQ(&f.Screens().Info(), static_cast<TInfoScreen*>(&pane));
    QStringList asked;
    bool answer = false;
    pane.Ask = [&](const QString& title, const QString&, const QString& line2) {
        asked << title << line2;
        return answer;
    };
    f.MainMenuButtonClick(TViewNo::Info);
    ASSERT_TRUE(pane.AutoUpdateButton->isVisible());
    clickButton(pane.AutoUpdateButton);
    EXPECT_EQ(asked,
              (QStringList{QStringLiteral("オートアップデートの実行"),
                           QStringLiteral("を終了させる必要があります.　　いますぐ終了してもよろしいですか？")}));
    EXPECT_FALSE(f.UpdateRequested);
    EXPECT_TRUE(f.isVisible());
    answer = true;
    clickButton(pane.AutoUpdateButton);
    EXPECT_TRUE(f.UpdateRequested);
    EXPECT_TRUE(f.Closing());
    ASSERT_TRUE(pumpUntil([&] { return !f.isVisible(); }, 15000));
}

} // namespace
} // namespace qv
