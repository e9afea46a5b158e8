#pragma once
// The news service's HTTP client: the fetch with its five tries on a worker thread while the
// caller's events keep being served, every request address, the conf answer, the code list,
// the access token and the code replacement list of the suite's own servers.

#include "platform/net/HttpClient.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace qv::reader {

// One stock of the code list.
struct TCodeEntry {
    QString Code;    // at most 4 characters
    int Market = 0;  // 0-6, see MarketName
    int Section = 0; // 0-14, see SectionMark
    QString Name;    // at most 12 characters
};

// Where the service and the replacement list are ("host:port"), the token prefix and the data
// folder (with a trailing slash).
struct TNewsServiceConfig {
    QString NewsServer = QStringLiteral("127.0.0.1:7000");
    QString ReplaceServers[2] = {QStringLiteral("127.0.0.1:7000"), QStringLiteral("127.0.0.1:7000")};
    QString TokenPrefix;
    QString DataFolder;
    bool DebugMode = false;
};

// Bounds of what is kept from the service's answers; the surplus is ignored and traced once.
inline constexpr int kMaxCodeEntries = 5000;
inline constexpr int kMaxReplacements = 999;

class TNewsClient {
public:
    explicit TNewsClient(TNewsServiceConfig config = {});
    ~TNewsClient();
    TNewsClient(const TNewsClient&) = delete;
    TNewsClient& operator=(const TNewsClient&) = delete;

    TNewsServiceConfig Config;

    // Hooks. Pause waits between tries (default: events served); Stopping ends the tries and a
    // running fetch; ShowCommError shows a fetch whose tries all failed; Trace writes a trace line;
    // OnNewsDate runs when the conf answer brought the news date.
    std::function<void(int ms)> Pause;
    std::function<bool()> Stopping;
    std::function<void(const QString& text)> ShowCommError;
    std::function<void(const QString& line)> Trace;
    std::function<void(int newsDate)> OnNewsDate;

    int Tries = 5;
    int RetryPauseMs = 1000;
    int TimeoutMs = 5000;

    // Answer buffers and the last error text.
    QString ListAnswer;
    QString BodyAnswer;
    QString ErrorText;
    QString LastSavedFile; // the path of the last file fetch

    // Configuration from the conf answer.
    QString AccessToken;
    QString PdfUrl;
    int NewsDate = 0;
    int OldestDate = 0;
    std::array<int, 11> ClientNos{};
    bool ConfLoaded = false;

    std::vector<TCodeEntry> CodeEntries;
    bool CodeListLoaded = false;

    std::vector<std::pair<QString, QString>> Replacements; // (code text, number text)
    bool ReplacementsLoaded = false;
    QString LoginText; // the stored login (only its first 7 characters are ever sent)
    QString ReceptNo;

    // 0 list, 1 body, 2 file.
    int KindOf(const QString& url) const;
    bool FetchUrl(const QString& url);
    // Ends a running fetch and waits for its worker (at exit).
    void Abort();
    bool Busy() const { return worker_ != nullptr; }

    QString ServiceBase() const; // "http://host:port/newsget/"
    QString SiteAddress() const; // "http://host:port"
    QString ConfUrl() const;
    QString CodeUrl() const;
    // view 0 new, 1 date (value: YYYYMMDD), 2 code; a full load asks for `page`, an update (a
    // newest file given) for the items after that file.
    QString ListUrl(int view, int value, const QString& code, int page, const QString& newestFile = {}) const;
    QString BodyUrl(const QString& file) const;
    QString ReplaceUrl(int server) const;
    QString UserAgent() const;

    // Thrown through a conf answer whose date is not a number.
    struct ConfError {
        QString text;
    };
    void LoadConf();
    void ReadConf(const QString& answer);
    void LoadCodeList();
    void ReadCodeList(const QString& answer);
    void LoadCodeReplacements();
    void ReadReplacements(const QString& answer);

    // The position (from 1) of the code in the code list; 0 when none.
    int FindCodeEntry(const QString& code) const;
    const TCodeEntry* CodeEntry(const QString& code) const;
    QString ToServiceCode(int codeNumber);

    static QString MakeAccessToken(const QString& prefix, const QString& dateText);

private:
    void traceOnce(bool& flag, const QString& line);
    QString withToken(const QString& query) const; // the service base + query + the access token
    // Reads the conf again and puts its token in place of the one that ends the url; false when the
    // conf cannot be read or brings the same token.
    bool resign(QString& url);
    HttpGetResult getOnWorker(const QUrl& url, HttpGetOptions o);
    struct Job;
    std::shared_ptr<Job> job_;
    std::unique_ptr<std::thread> worker_;
    QHash<QString, int> codeIndex_;
    bool codeSurplusTraced_ = false;
    bool replaceSurplusTraced_ = false;
};

} // namespace qv::reader
