#pragma once
// A small web pane for the service's own pages: navigate, back, forward, stop, refresh, and a
// before-navigate hook that can cancel (or rewrite) every navigation, links included.
// Pages come over http/https from the allowed hosts, or from files under the allowed folders;
// http/https links to any other host go to the desktop's browser; other schemes are refused
// unless the hook takes them (e.g. "qvcode:" links).
#include <functional>
#include <vector>

#include <QHash>
#include <QNetworkReply>
#include <QPointer>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>

class QNetworkAccessManager;

namespace qv {

// Command numbers of the command-state change: forward and back possible.
constexpr int CSC_NAVIGATEFORWARD = 1;
constexpr int CSC_NAVIGATEBACK = 2;

class BrowserView : public QTextBrowser {
    Q_OBJECT
public:
    explicit BrowserView(QWidget* parent = nullptr);
    ~BrowserView() override;

    // Hosts (exact names, case-insensitive) whose http/https pages show in the pane.
    void SetAllowedHosts(const QStringList& hosts);
    QStringList AllowedHosts() const { return allowedHosts_; }
    // Folders whose files (and sub-folders' files) may show in the pane.
    void SetAllowedFolders(const QStringList& folders);

    void Navigate(const QUrl& url);
    void Navigate(const QString& url) { Navigate(QUrl(url)); }
    void Refresh();
    void Stop();
    void GoBack();
    void GoForward();
    void GoHome() { Navigate(home_); }
    void SetHome(const QUrl& url) { home_ = url; }

    bool CanGoBack() const { return pos_ > 0; }
    bool CanGoForward() const { return pos_ >= 0 && pos_ + 1 < int(history_.size()); }
    QUrl LocationURL() const { return location_; }
    bool Busy() const { return reply_ != nullptr; }

    int Tag = 0;

    // Before every navigation (Navigate, links, back/forward, refresh, redirects). Setting cancel
    // stops it; the url may be replaced.
    std::function<void(QUrl& url, bool& cancel)> OnBeforeNavigate;
    // After a page has been loaded and shown.
    std::function<void(const QUrl& url)> OnNavigateComplete;
    // A page could not be loaded (the pane shows a short notice).
    std::function<void(const QUrl& url, const QString& error)> OnNavigateError;
    // CSC_NAVIGATEBACK / CSC_NAVIGATEFORWARD became possible or impossible.
    std::function<void(int command, bool enable)> OnCommandStateChange;
    // Opens a link that leaves the allowed hosts; the default hands http/https to the desktop's
    // browser and refuses everything else.
    std::function<bool(const QUrl& url)> OpenExternal;

    // Largest page or picture taken (bytes).
    static constexpr qint64 kMaxBody = 16 * 1024 * 1024;

public slots:
    // The text browser's own commands (Alt+Left and the like) follow this pane's history.
    void backward() override { GoBack(); }
    void forward() override { GoForward(); }
    void reload() override { Refresh(); }
    void home() override { GoHome(); }

signals:
    void commandStateChange(int command, bool enable);
    void navigateComplete(const QUrl& url);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    // A dotted frame round the page while the pane has the keyboard, as the lists show theirs.
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class Kind { Pane, External, Refused };
    Kind classify(const QUrl& url) const;
    bool fileAllowed(const QUrl& url) const;
    void start(QUrl url, int historyStep, int redirects);
    void load(const QUrl& url, int historyStep, int redirects);
    void finished(QNetworkReply* r, int historyStep, int redirects);
    void show(const QUrl& url, const QByteArray& body, const QString& contentType, int historyStep);
    void fail(const QUrl& url, const QString& error, int historyStep);
    void commit(const QUrl& url, int historyStep);
    void onAnchor(const QUrl& link);

    QNetworkAccessManager* net_;
    QPointer<QNetworkReply> reply_;
    QStringList allowedHosts_;
    QStringList allowedFolders_;
    std::vector<QUrl> history_;
    int pos_ = -1;
    QUrl location_;
    QUrl home_;
    QHash<QUrl, QPointer<QNetworkReply>> pictures_;
};

} // namespace qv
