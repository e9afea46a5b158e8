#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QTextDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "platform/browser/BrowserView.h"
#include "platform/forms/Forms.h"
#include "platform/tests/ui/CanvasTestApp.h"
#include "platform/text/Sjis.h"

using namespace qv;

namespace {

// A small HTTP/1.0 server on 127.0.0.1 answering fixed pages, counting requests per path.
class PageServer : public QObject {
public:
    struct Page {
        int status = 200;
        QByteArray headers; // extra header lines, each ending in CR LF
        QByteArray body;
    };
    PageServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray req = s->peek(8192);
                    if (!req.contains("\r\n\r\n"))
                        return;
                    const QByteArray path = req.split(' ').value(1);
                    ++hits[path];
                    if (held.contains(path))
                        return; // never answered
                    const Page p = pages.value(path, Page{404, {}, "missing"});
                    s->write("HTTP/1.0 " + QByteArray::number(p.status) + " X\r\n" + p.headers +
                             "Content-Length: " + QByteArray::number(p.body.size()) + "\r\n\r\n" + p.body);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    QTcpServer server;
    QHash<QByteArray, Page> pages;
    QHash<QByteArray, int> hits;
    QSet<QByteArray> held;
};

bool waitIdle(BrowserView& b)
{
    QElapsedTimer t;
    t.start();
    while (b.Busy() && t.elapsed() < 10000)
        WaitWithMessages(5);
    return !b.Busy();
}

struct BrowserFixture : ::testing::Test {
    void SetUp() override
    {
        canvastest::ensureApp();
        server.pages["/a.html"] = {200, "Content-Type: text/html\r\n",
                                   R"(<html><body>page A <a href="b.html">next</a></body></html>)"};
        server.pages["/b.html"] = {200, "Content-Type: text/html; charset=Shift_JIS\r\n",
                                   "<html><body>" + toSjis(u"ページＢ 銘柄～") + "</body></html>"};
        server.pages["/away"] = {302, "Location: http://elsewhere.example/x\r\n", ""};
        server.pages["/hop"] = {301, "Location: /a.html\r\n", ""};
        b.SetAllowedHosts({"127.0.0.1"});
        b.OpenExternal = [this](const QUrl& u) {
            external << u;
            return true;
        };
        b.OnCommandStateChange = [this](int cmd, bool on) { (cmd == CSC_NAVIGATEBACK ? back : forward) = on; };
        b.OnNavigateError = [this](const QUrl& u, const QString&) { errors << u; };
    }
    void go(const QString& path)
    {
        b.Navigate(server.base() + path);
        ASSERT_TRUE(waitIdle(b));
    }
    struct AppFirst {
        AppFirst() { canvastest::ensureApp(); }
    } appFirst;
    PageServer server;
    BrowserView b;
    QList<QUrl> external, errors;
    bool back = false, forward = false;
};

} // namespace

// Pages load over HTTP (Shift_JIS decoded), links navigate, and back/forward follow the history
// with their command states.
TEST_F(BrowserFixture, NavigatesLinksAndHistory)
{
    go("/a.html");
    EXPECT_TRUE(b.toPlainText().contains("page A"));
    EXPECT_FALSE(back);
    EXPECT_FALSE(forward);

    emit b.anchorClicked(QUrl("b.html")); // a click on the relative link
    ASSERT_TRUE(waitIdle(b));
    EXPECT_EQ(b.LocationURL(), QUrl(server.base() + "/b.html"));
    EXPECT_TRUE(b.toPlainText().contains(QStringLiteral("ページＢ 銘柄～")));
    EXPECT_TRUE(back);
    EXPECT_FALSE(forward);

    b.GoBack();
    ASSERT_TRUE(waitIdle(b));
    EXPECT_TRUE(b.toPlainText().contains("page A"));
    EXPECT_FALSE(back);
    EXPECT_TRUE(forward);
    b.GoForward();
    ASSERT_TRUE(waitIdle(b));
    EXPECT_EQ(b.LocationURL(), QUrl(server.base() + "/b.html"));
    EXPECT_TRUE(back);
    EXPECT_FALSE(forward);

    b.Refresh();
    ASSERT_TRUE(waitIdle(b));
    EXPECT_EQ(server.hits["/b.html"], 3);
    EXPECT_TRUE(back);

    // A missing page shows a notice and reports the error.
    go("/none.html");
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(b.toPlainText().contains("404"));
    EXPECT_TRUE(external.isEmpty());
}

// The before-navigate hook sees every navigation (links, own schemes) and can cancel it;
// other hosts, also when reached by a redirect, go to the desktop's browser; other schemes and
// files outside the allowed folders are refused.
TEST_F(BrowserFixture, HookCancelsAndForeignAddressesLeaveThePane)
{
    QList<QUrl> asked;
    b.OnBeforeNavigate = [&](QUrl& url, bool& cancel) {
        asked << url;
        if (url.scheme() == "qvcode")
            cancel = true;
        if (url.path() == "/b.html")
            url.setPath("/a.html"); // the hook may rewrite the address
    };
    go("/a.html");
    emit b.anchorClicked(QUrl("qvcode:7203"));
    EXPECT_EQ(asked.last(), QUrl("qvcode:7203"));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(b.LocationURL(), QUrl(server.base() + "/a.html"));

    go("/b.html");
    EXPECT_EQ(server.hits["/b.html"], 0);
    EXPECT_EQ(server.hits["/a.html"], 2);

    const struct {
        QString url;
        bool external;
    } cases[] = {
        {"http://elsewhere.example/page", true}, {"https://elsewhere.example/page", true},
        {"javascript:alert(1)", false},          {"ftp://127.0.0.1/file", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& k : cases) {
        external.clear();
        errors.clear();
        b.Navigate(k.url);
        ASSERT_TRUE(waitIdle(b));
        EXPECT_EQ(external.size(), k.external ? 1 : 0) << k.url.toStdString();
        EXPECT_EQ(errors.size(), k.external ? 0 : 1) << k.url.toStdString();
        EXPECT_EQ(b.LocationURL(), QUrl(server.base() + "/a.html"));
    }

    external.clear();
    go("/away");
    ASSERT_TRUE(waitIdle(b));
    EXPECT_EQ(external, QList<QUrl>{QUrl("http://elsewhere.example/x")});
    EXPECT_EQ(b.LocationURL(), QUrl(server.base() + "/a.html"));
    go("/hop");
    ASSERT_TRUE(waitIdle(b));
    EXPECT_EQ(b.LocationURL(), QUrl(server.base() + "/a.html"));
    EXPECT_TRUE(asked.contains(QUrl(server.base() + "/hop")));
}

// Pictures of a page come from the allowed host in the background and land in the page;
// a picture from another host is not fetched.
TEST_F(BrowserFixture, PicturesLoadFromAllowedHostsOnly)
{
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
    }
    server.pages["/pic.png"] = {200, "Content-Type: image/png\r\n", png};
    server.pages["/img.html"] = {
        200, "Content-Type: text/html\r\n",
        R"(<html><body><img src="pic.png"><img src="http://elsewhere.example/x.png"></body></html>)"};
    go("/img.html");
    const QUrl pic(server.base() + "/pic.png");
    QElapsedTimer t;
    t.start();
    while (b.document()->resource(QTextDocument::ImageResource, QUrl("pic.png")).isNull() && t.elapsed() < 5000)
        WaitWithMessages(10);
    const QVariant got = b.document()->resource(QTextDocument::ImageResource, QUrl("pic.png"));
    ASSERT_FALSE(got.isNull());
    EXPECT_EQ(got.value<QImage>().size(), QSize(4, 3));
    EXPECT_EQ(server.hits["/pic.png"], 1);
    EXPECT_TRUE(external.isEmpty());
}

// A Shift_JIS file in an allowed folder shows; the same page beside it, outside, does not.
TEST_F(BrowserFixture, LocalFilesOnlyFromAllowedFolders)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("data");
    const QString inside = dir.path() + "/data/newsbody.html";
    const QString outside = dir.path() + "/other.html";
    const QByteArray page =
        "<html><head><meta http-equiv=\"Content-type\" content=\"text/html; charset=Shift_JIS\">"
        "</head><body>" +
        toSjis(u"決算短信") + "</body></html>";
    for (const QString& p : {inside, outside}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(page);
    }
    b.SetAllowedFolders({dir.path() + "/data"});
    b.Navigate(QUrl::fromLocalFile(inside));
    EXPECT_TRUE(b.toPlainText().contains(QStringLiteral("決算短信")));
    b.Navigate(QUrl::fromLocalFile(dir.path() + "/data/../other.html"));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(b.LocationURL(), QUrl::fromLocalFile(inside));
}

// A view closed while its page or pictures of it still load ends the loads without reporting
// anything: its owner's hooks may reach controls that are already gone.
TEST_F(BrowserFixture, ClosedWhileLoadingReportsNothing)
{
    server.held << "/slow.html"
                << "/slow1.png"
                << "/slow2.png";
    server.pages["/pic.html"] = {200, "Content-Type: text/html\r\n",
                                 R"(<html><body><img src="slow1.png"><img src="slow2.png"></body></html>)"};
    const struct {
        QString page;
        int heldRequests;
    } cases[] = {{"/slow.html", 1}, {"/pic.html", 2}};
    for (const auto& k : cases) {
        auto* v = new BrowserView;
        v->SetAllowedHosts({"127.0.0.1"});
        int reports = 0;
        v->OnCommandStateChange = [&](int, bool) { ++reports; };
        v->OnNavigateComplete = [&](const QUrl&) { ++reports; };
        v->OnNavigateError = [&](const QUrl&, const QString&) { ++reports; };
        server.hits.clear();
        const auto held = [&] {
            return server.hits.value("/slow.html") + server.hits.value("/slow1.png") + server.hits.value("/slow2.png");
        };
        v->resize(300, 200);
        v->QWidget::show(); // a shown page asks for its pictures
        v->Navigate(server.base() + k.page);
        QElapsedTimer t;
        t.start();
        while (held() < k.heldRequests && t.elapsed() < 10000)
            WaitWithMessages(5);
        ASSERT_EQ(held(), k.heldRequests) << k.page.toStdString();
        reports = 0;
        delete v;
        EXPECT_EQ(reports, 0) << k.page.toStdString();
    }
}
