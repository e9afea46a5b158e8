/*
 * Shows web pages, local files and pictures in a text browser pane, with its own loading, address
 * rules and history. Each navigation passes through start, which asks the owner's hook, classifies
 * the address and hands pane content to load; web replies come back in finished, and show or fail
 * fills the document. Both end in commit, which alone moves the history and location_ and tells
 * the owner. reply_ names the one page load that still counts, so a late reply of an older load is
 * dropped. Pictures and style sheets come separately through loadResource.
 */
#include "platform/browser/BrowserView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextDocument>

#include "platform/forms/WidgetColour.h"
#include "platform/sys/Process.h"
#include "platform/text/Sjis.h"

#include <utility>

namespace qv {

namespace {

enum Step { kNew = 0, kBack = -1, kForward = 1, kReload = 2 };
constexpr int kMaxRedirects = 5;

// The content type's charset wins over one named in the page. The body is read as Latin-1 for the
// search, which maps every byte to one character and so cannot fail whatever the real encoding is.
QString charsetOf(const QByteArray& body, const QString& contentType)
{
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    auto m = re.match(contentType);
    if (m.hasMatch())
        return m.captured(1).toLower();
    // A meta tag near the top of the page.
    m = re.match(QString::fromLatin1(body.left(4096)));
    if (m.hasMatch())
        return m.captured(1).toLower();
    return {};
}

// A UTF-8 byte order mark outranks any declared charset and is cut off. A missing charset, or one
// no decoder knows, falls back to UTF-8.
QString decode(const QByteArray& body, const QString& contentType)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(body.mid(3));
    const QString cs = charsetOf(body, contentType);
    static const QStringList sjis = {"shift_jis", "shift-jis", "sjis",     "x-sjis",    "windows-31j",
                                     "cp932",     "ms932",     "ms_kanji", "csshiftjis"};
    if (sjis.contains(cs))
        return fromSjis(body);
    if (cs.isEmpty() || cs == "utf-8" || cs == "utf8")
        return QString::fromUtf8(body);
    QStringDecoder dec(cs.toLatin1().constData());
    if (dec.isValid())
        return dec.decode(body);
    return QString::fromUtf8(body);
}

QString mimeOfFile(const QString& path, const QByteArray& head)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "htm" || suffix == "html" || suffix == "xhtml")
        return QStringLiteral("text/html");
    if (suffix == "txt" || suffix == "csv")
        return QStringLiteral("text/plain");
    // Only a file whose suffix is none of the above is judged by its first bytes.
    if (head.contains("<html") || head.contains("<HTML") || head.contains("<!DOCTYPE"))
        return QStringLiteral("text/html");
    return QStringLiteral("text/plain");
}

bool readLimited(const QString& path, QByteArray& out, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return false;
    }
    // The size is tested before reading, so that an oversized file never gets into memory.
    if (f.size() > BrowserView::kMaxBody) {
        error = QStringLiteral("the file is too large");
        return false;
    }
    out = f.readAll();
    return true;
}

} // namespace

void BrowserView::paintEvent(QPaintEvent* e)
{
    QTextBrowser::paintEvent(e);
    if (!hasFocus())
        return;
    QPainter p(viewport());
    p.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
    // A one-pixel pen draws the right and bottom edges just outside the rectangle given, so it is
    // shrunk by one to keep them visible.
    p.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
}

void BrowserView::focusInEvent(QFocusEvent* e)
{
    QTextBrowser::focusInEvent(e);
    viewport()->update();
}

void BrowserView::focusOutEvent(QFocusEvent* e)
{
    QTextBrowser::focusOutEvent(e);
    viewport()->update();
}

void BrowserView::scrollContentsBy(int dx, int dy)
{
    QTextBrowser::scrollContentsBy(dx, dy);
    // The frame stays at the pane's edge, not with the scrolled page.
    if (hasFocus())
        viewport()->update();
}

BrowserView::BrowserView(QWidget* parent) : QTextBrowser(parent), net_(new QNetworkAccessManager(this))
{
    // With its own link handling off, QTextBrowser only reports a click through anchorClicked, and
    // the link then takes the same path and checks as any other navigation.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // A page without colours of its own is drawn as a browser draws it, black on white with blue
    // links, whatever the desktop's colours: on a dark desktop its links would not show.
    FillBackground(this, Qt::white);
    SetRoleColour(this, QPalette::Link, QColor(0, 0, 238));
    SetRoleColour(this, QPalette::LinkVisited, QColor(85, 26, 139));
    connect(this, &QTextBrowser::anchorClicked, this, &BrowserView::onAnchor);
    OpenExternal = [](const QUrl& u) { return OpenUrl(u); };
}

BrowserView::~BrowserView()
{
    // An abort finishes its reply at once; a closing view reports nothing of it, as its owner's
    // hooks may reach controls that are already gone.
    QList<QPointer<QNetworkReply>> loads = std::exchange(pictures_, {}).values();
    // Both members are emptied before any abort, and each reply is disconnected first, because
    // abort() emits finished and would otherwise run the handlers on a view being destroyed.
    loads << std::exchange(reply_, nullptr);
    for (const QPointer<QNetworkReply>& r : std::as_const(loads))
        if (r) {
            r->disconnect(this);
            r->abort();
        }
}

void BrowserView::SetAllowedHosts(const QStringList& hosts)
{
    allowedHosts_.clear();
    for (const QString& h : hosts)
        allowedHosts_ << h.toLower();
}

// Folders are kept in canonical form, with links and ".." resolved, to compare with the canonical
// file paths in fileAllowed. One that does not exist at this moment has no such form and is left
// out.
void BrowserView::SetAllowedFolders(const QStringList& folders)
{
    allowedFolders_.clear();
    for (const QString& f : folders) {
        const QString c = QFileInfo(f).canonicalFilePath();
        if (!c.isEmpty())
            allowedFolders_ << c;
    }
}

bool BrowserView::fileAllowed(const QUrl& url) const
{
    if (!url.isLocalFile())
        return false;
    // The canonical path is empty for a missing file, which is therefore refused here and not at
    // reading.
    const QString c = QFileInfo(url.toLocalFile()).canonicalFilePath();
    if (c.isEmpty())
        return false;
    for (const QString& root : allowedFolders_)
        if (c.startsWith(root + '/'))
            return true;
    return false;
}

// Host names must match in full, so a listed host does not cover its subdomains. An unlisted web
// host goes to the external browser, while a file outside the allowed folders or an unknown scheme
// is refused.
BrowserView::Kind BrowserView::classify(const QUrl& url) const
{
    const QString scheme = url.scheme().toLower();
    if (scheme == "about" && url.path() == "blank")
        return Kind::Pane;
    if (scheme == "http" || scheme == "https") {
        if (url.host().isEmpty())
            return Kind::Refused;
        return allowedHosts_.contains(url.host().toLower()) ? Kind::Pane : Kind::External;
    }
    if (scheme == "file")
        return fileAllowed(url) ? Kind::Pane : Kind::Refused;
    return Kind::Refused;
}

void BrowserView::Navigate(const QUrl& url) { start(url, kNew, 0); }

void BrowserView::Refresh()
{
    if (location_.isValid())
        start(location_, kReload, 0);
}

// reply_ is cleared before the abort, because abort() emits finished at once: finished then sees a
// reply that is no longer current and shows no error page for it.
void BrowserView::Stop()
{
    if (QNetworkReply* r = reply_) {
        reply_ = nullptr;
        r->abort();
    }
}

// pos_ stays as it is until commit, so a step that the hook cancels leaves the history untouched.
void BrowserView::GoBack()
{
    if (CanGoBack())
        start(history_[size_t(pos_ - 1)], kBack, 0);
}

void BrowserView::GoForward()
{
    if (CanGoForward())
        start(history_[size_t(pos_ + 1)], kForward, 0);
}

void BrowserView::onAnchor(const QUrl& link)
{
    const QUrl target = location_.isValid() ? location_.resolved(link) : link;
    // A jump inside the page shown.
    if (target.hasFragment() && target.adjusted(QUrl::RemoveFragment) == location_.adjusted(QUrl::RemoveFragment)) {
        // A jump within the page only scrolls: it loads nothing, asks no hook and adds no history
        // entry.
        scrollToAnchor(target.fragment());
        return;
    }
    Navigate(target);
}

// Stop is called only for an address that opens in the pane, so a cancelled, external or refused
// one leaves the current load running. step travels along unchanged to commit, and redirects
// counts the hops so far.
void BrowserView::start(QUrl url, int step, int redirects)
{
    bool cancel = false;
    if (OnBeforeNavigate)
        OnBeforeNavigate(url, cancel);
    if (cancel)
        return;
    switch (classify(url)) {
    case Kind::Pane:
        Stop();
        load(url, step, redirects);
        break;
    case Kind::External:
        if (OpenExternal)
            OpenExternal(url);
        break;
    case Kind::Refused:
        if (OnNavigateError)
            OnNavigateError(url, QStringLiteral("this address cannot be opened here"));
        break;
    }
}

void BrowserView::load(const QUrl& url, int step, int redirects)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == "about") {
        clear();
        commit(url, step);
        return;
    }
    // Local files are read and shown before this returns; only web pages finish later.
    if (scheme == "file") {
        QByteArray body;
        QString error;
        if (!readLimited(url.toLocalFile(), body, error)) {
            fail(url, error, step);
            return;
        }
        show(url, body, mimeOfFile(url.toLocalFile(), body.left(512)), step);
        return;
    }
    QNetworkRequest req(url);
    // Every hop of a redirect goes through the hook and the host check again.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(30000);
    QNetworkReply* r = net_->get(req);
    reply_ = r;
    connect(r, &QNetworkReply::downloadProgress, r, [r](qint64 got, qint64 total) {
        // total is -1 while the server has not told the length, so the bytes received are checked
        // too. The property marks the abort, which would otherwise look like any other cancelled
        // request.
        if (got > kMaxBody || total > kMaxBody) {
            r->setProperty("qvTooLarge", true);
            r->abort();
        }
    });
    connect(r, &QNetworkReply::finished, this, [this, r, step, redirects] { finished(r, step, redirects); });
}

void BrowserView::finished(QNetworkReply* r, int step, int redirects)
{
    r->deleteLater();
    if (r != reply_)
        return; // stopped or replaced by a newer navigation
    reply_ = nullptr;
    const QUrl url = r->url();
    // Tested before the general error, since the abort also sets one and its text would hide the
    // real reason.
    if (r->property("qvTooLarge").toBool()) {
        fail(url, QStringLiteral("the page is too large"), step);
        return;
    }
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl location = r->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (status >= 300 && status < 400 && location.isValid()) {
        if (redirects >= kMaxRedirects) {
            fail(url, QStringLiteral("too many redirections"), step);
            return;
        }
        // The step is passed on, so a redirected Back still moves back in the history instead of
        // adding an entry. The count lets five redirects through and fails on the sixth.
        start(url.resolved(location), step, redirects + 1);
        return;
    }
    // Qt reports an error for status 400 and above as well; those are left to the next test, which
    // shows the status number. What remains here is trouble such as a timeout or a lost
    // connection.
    if (r->error() != QNetworkReply::NoError && status < 400) {
        fail(url, r->errorString(), step);
        return;
    }
    if (status >= 400) {
        fail(url, QStringLiteral("HTTP %1").arg(status), step);
        return;
    }
    show(url, r->readAll(), r->header(QNetworkRequest::ContentTypeHeader).toString(), step);
}

void BrowserView::show(const QUrl& url, const QByteArray& body, const QString& contentType, int step)
{
    // "Text/HTML; charset=x" becomes "text/html" for the choice below, while decode still gets the
    // whole header for its charset. An absent type is taken as HTML.
    const QString type = contentType.section(';', 0, 0).trimmed().toLower();
    document()->setBaseUrl(url);
    if (type.isEmpty() || type == "text/html" || type == "application/xhtml+xml")
        setHtml(decode(body, contentType));
    else if (type.startsWith("text/"))
        setPlainText(decode(body, contentType));
    else if (type.startsWith("image/")) {
        QImage img;
        // Decoded before the document is changed, so data that is no picture ends in the error
        // page.
        if (!img.loadFromData(body)) {
            fail(url, QStringLiteral("the picture cannot be read"), step);
            return;
        }
        document()->addResource(QTextDocument::ImageResource, url, img);
        setHtml(QStringLiteral("<img src=\"%1\">").arg(url.toString().toHtmlEscaped()));
    } else {
        fail(url, QStringLiteral("this kind of content (%1) cannot be shown").arg(type), step);
        return;
    }
    document()->setBaseUrl(url);
    commit(url, step);
}

// A failed load is committed like a good one: the address enters the history and Refresh tries it
// again. The owner therefore hears OnNavigateComplete first and OnNavigateError after it. An
// address refused in start never gets here and leaves the page as it was.
void BrowserView::fail(const QUrl& url, const QString& error, int step)
{
    document()->setBaseUrl(url);
    setHtml(QStringLiteral("<p>ページを表示できません。</p><p>%1<br>%2</p>")
                .arg(url.toDisplayString().toHtmlEscaped(), error.toHtmlEscaped()));
    commit(url, step);
    if (OnNavigateError)
        OnNavigateError(url, error);
}

void BrowserView::commit(const QUrl& url, int step)
{
    switch (step) {
    case kBack:
    case kForward:
        pos_ = std::clamp(pos_ + step, 0, int(history_.size()) - 1);
        // The entry is overwritten because a redirect may have led to another address than the one
        // stored.
        history_[size_t(pos_)] = url;
        break;
    case kReload:
        if (pos_ >= 0)
            history_[size_t(pos_)] = url;
        else {
            history_.push_back(url);
            pos_ = 0;
        }
        break;
    default:
        // A new page drops everything ahead of the current one: with A, B, C and pos_ at B (1),
        // going to D cuts the list to A, B and leaves A, B, D with pos_ 2.
        history_.resize(size_t(pos_ + 1));
        history_.push_back(url);
        pos_ = int(history_.size()) - 1;
        break;
    }
    location_ = url;
    // Both values are read before the hooks run, so a hook that navigates cannot change what the
    // second report says.
    const bool back = CanGoBack(), forward = CanGoForward();
    for (auto [cmd, on] : {std::pair{CSC_NAVIGATEFORWARD, forward}, std::pair{CSC_NAVIGATEBACK, back}}) {
        if (OnCommandStateChange)
            OnCommandStateChange(cmd, on);
        emit commandStateChange(cmd, on);
    }
    if (OnNavigateComplete)
        OnNavigateComplete(url);
    emit navigateComplete(url);
}

// Called by the document for what its page refers to. A permitted file is returned at once; a web
// resource returns empty now and is added to the document when its reply arrives. Hosts that would
// open externally are not fetched.
QVariant BrowserView::loadResource(int type, const QUrl& name)
{
    const QUrl url = location_.isValid() ? location_.resolved(name) : name;
    const QString scheme = url.scheme().toLower();
    if (scheme == "file") {
        QByteArray data;
        QString error;
        if (fileAllowed(url) && readLimited(url.toLocalFile(), data, error))
            return data;
        return {};
    }
    if ((scheme != "http" && scheme != "https") || classify(url) != Kind::Pane)
        return {};
    // The document may ask for the same address again while it is loading; one request is enough.
    if (pictures_.contains(url))
        return {};
    // Fetched in the background; the page is laid out again when it arrives.
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(30000);
    QNetworkReply* r = net_->get(req);
    pictures_.insert(url, r);
    connect(r, &QNetworkReply::downloadProgress, r, [r](qint64 got, qint64 total) {
        if (got > kMaxBody || total > kMaxBody)
            r->abort();
    });
    connect(r, &QNetworkReply::finished, this, [this, r, type, name, url] {
        r->deleteLater();
        pictures_.remove(url);
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Redirects are not followed here, and a failed, redirected or oversized resource is
        // dropped without a message, leaving the page as it is.
        if (r->error() != QNetworkReply::NoError || status >= 300)
            return;
        const QByteArray data = r->readAll();
        if (type == QTextDocument::ImageResource) {
            QImage img;
            if (!img.loadFromData(data))
                return;
            // Stored under the name the document asked for, not the resolved address, so that its
            // next lookup finds it.
            document()->addResource(type, name, img);
        } else {
            document()->addResource(type, name, decode(data, r->header(QNetworkRequest::ContentTypeHeader).toString()));
        }
        // The layout was made without this resource, so the whole text is marked for a new one; a
        // repaint alone would keep the old sizes.
        document()->markContentsDirty(0, document()->characterCount());
        viewport()->update();
    });
    return {};
}

} // namespace qv
