// The run command's settings: every address at this machine's test server, in a new store and
// in one kept from an earlier run, and the information view, help and login help load from the
// server's pages.
#include "mainwin/tests/ui/MainShellTestEnv.h"

#include "core/system/SysHelpers.h"
#include "mainwin/ui/Companions.h"
#include "mainwin/ui/QVBrows.h"
#include "platform/browser/BrowserView.h"

#include <QHostAddress>
#include <QProcess>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace mainshelltest;

// Runs scripts/run-settings.sh as scripts/run-suite.sh does; empty on success, else its output.
QString runSettings(const QString& store, const QString& ports)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {QStringLiteral(QV_SOURCE_DIR "/scripts/run-settings.sh"), store, ports});
    if (!p.waitForFinished(30000))
        return QStringLiteral("did not end");
    const QString out = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? QString() : QStringLiteral("failed: ") + out;
}

// Loads a page into a pane that shows the server's pages; its text, or the error.
QString load(BrowserView& view, const QUrl& url)
{
    QString error;
    bool done = false;
    view.OnNavigateComplete = [&](const QUrl&) { done = true; };
    view.OnNavigateError = [&](const QUrl&, const QString& e) {
        error = e;
        done = true;
    };
    view.Navigate(url);
    if (!pumpUntil([&] { return done; }, 15000))
        return QStringLiteral("no answer");
    return error.isEmpty() ? view.toPlainText() : QStringLiteral("error: ") + error;
}

TEST(RunAddresses, EveryAddressIsThisMachineAndThePagesComeFromTheTestServer)
{
    ensureApp();
    test::TestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    QTemporaryDir dir;
    const QString ports = dir.path() + QStringLiteral("/ports");
    {
        QFile f(ports);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("READY login=%1 balancer=%2 data=%3 http=%4 control=1\n")
                    .arg(server.loginPort())
                    .arg(server.balancerPort())
                    .arg(server.dataPort())
                    .arg(server.httpPort())
                    .toLatin1());
    }
    // A new store, and one kept from an earlier run that still names outside hosts.
    const QString fresh = dir.path() + QStringLiteral("/fresh.reg");
    const QString kept = dir.path() + QStringLiteral("/kept.reg");
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "; Quorvel settings store\n\n[SOFTWARE\\DWL\\QUORVEL2]\n\"UserId\"=\"demo\"\n"
            "\"WebBaseAddress1\"=\"https://www.quorvel.jp/quorvel/\"\n\"qvcomechohost\"=\"www.quorvel.jp\"\n"
            "\"SL_Address\"=\"10.0.0.5\"\n\n[SOFTWARE\\DWL\\QUORVEL2\\CHART]\n\"Interval\"=dword:00000007\n");
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1/quorvel/").arg(server.httpPort());
    for (const QString& store : {fresh, kept}) {
        SCOPED_TRACE(store.toStdString());
        ASSERT_EQ(runSettings(store, ports), QString());
        ASSERT_EQ(runSettings(store, ports), QString()) << "a second run changes nothing";
        Registry reg(store, true);
        EXPECT_FALSE(reg.loadedDamaged());
        for (const char* name : {"SL_Address", "QV_Address0", "QV_Address1", "QV_Address2", "QV_Address3",
                                 "XK_Address0", "QVcomEchoHost"}) {
            const QString v = reg.readString(kMainKey, QLatin1String(name)).value_or(QString());
            EXPECT_TRUE(QHostAddress(v).isLoopback()) << name << " = " << v.toStdString();
        }
        for (const char* name : {"WebBaseAddress1", "WebBaseAddress2"})
            EXPECT_EQ(reg.readString(kMainKey, QLatin1String(name)).value_or(QString()), base) << name;
        EXPECT_EQ(reg.readDword(kMainKey, QStringLiteral("QVDataPort")).value_or(0), server.dataPort());
        EXPECT_EQ(reg.readDword(kMainKey, QStringLiteral("QVcomLoginPort")).value_or(0), server.loginPort());
        EXPECT_EQ(reg.readDword(kMainKey, QStringLiteral("QVcomEchoPort")).value_or(0), server.httpPort());
        if (store == kept) {
            EXPECT_EQ(reg.readString(kMainKey, QStringLiteral("UserId")).value_or(QString()), QStringLiteral("demo"));
            EXPECT_EQ(reg.readDword(kMainKey + QStringLiteral("\\CHART"), QStringLiteral("Interval")).value_or(0), 7u);
        }
        QFile f(store);
        EXPECT_EQ(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }

    // The programs with these settings: the information view's home page, the help page and the
    // login help are the test server's pages.
    Registry own(fresh, true);
    for (const char* name : {"WebBaseAddress1", "WebBaseAddress2"})
        Registry::currentUser().writeString(kMainKey, QLatin1String(name),
                                            *own.readString(kMainKey, QLatin1String(name)));
    TBrowserPane pane(nullptr);
    EXPECT_EQ(pane.WebBrowser->AllowedHosts(), QStringList{QStringLiteral("127.0.0.1")});
    bool home = false;
    pane.WebBrowser->OnNavigateComplete = [&](const QUrl& u) { home = u == QUrl(base); };
    pane.ShowBrowserHome();
    ASSERT_TRUE(pumpUntil([&] { return home; }, 15000)) << pane.WebBrowser->toPlainText().toStdString();
    EXPECT_TRUE(pane.WebBrowser->toPlainText().contains(QStringLiteral("お知らせ")))
        << pane.WebBrowser->toPlainText().toStdString();
    const QUrl help = HelpPageUrl(QStringLiteral("demo"));
    EXPECT_EQ(help, QUrl(base + QStringLiteral("qvhelp/help.html")));
    EXPECT_TRUE(load(*pane.WebBrowser, help).contains(QStringLiteral("ヘルプ")));
    EXPECT_EQ(QUrl(LoginHelpUrl()), QUrl(base + QStringLiteral("support/login.html")));
    EXPECT_TRUE(load(*pane.WebBrowser, QUrl(LoginHelpUrl())).contains(QStringLiteral("認証に失敗する場合")));
    // A member link of the local pages goes to the desktop's browser with the user ID only.
    EXPECT_EQ(MemberLinkUrl(QUrl(base + QStringLiteral("member.html?id=id:x")), QStringLiteral("demo"), ServiceHosts()),
              QUrl(base + QStringLiteral("member.html?id=demo")));
}

} // namespace
} // namespace qv
