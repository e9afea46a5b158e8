/*
 * Talks to the news service over HTTP and turns its answers into settings, a code list and a
 * replacement list. FetchUrl is the common path: it sorts the address by kind, runs the request on
 * a worker through getOnWorker, tries again on failure, and leaves the answer in ListAnswer,
 * BodyAnswer or a saved file. The conf answer has to be read first, since it brings the token that
 * ends the list, body and code addresses. Conf, code list and news list share ListAnswer, so a
 * caller must use or copy it before the next such fetch. The replacement list bypasses FetchUrl
 * and is loaded on first need.
 */
#include "reader/engine/NewsClient.h"

#include "platform/files/CheckedWriter.h"
#include "platform/net/HttpClient.h"
#include "platform/text/Sjis.h"
#include "reader/engine/QVRComn.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <utility>

namespace qv::reader {

// Shared between the caller and one worker thread. url is set before the thread starts, abort is
// raised by the caller, and result may be read only after the join. The thread's own shared
// pointer keeps the job alive even when job_ is replaced meanwhile.
struct TNewsClient::Job {
    QUrl url;
    std::atomic<bool> abort{false};
    std::atomic<bool> done{false};
    HttpGetResult result;
};

TNewsClient::TNewsClient(TNewsServiceConfig config) : Config(std::move(config))
{
    // Stopping is looked up at each call, so a hook set after construction is the one used. The
    // lambda holds this, so a copied client would wait on the hooks of another object.
    Pause = [this](int ms) { WaitPumping(ms, Stopping); };
}

TNewsClient::~TNewsClient() { Abort(); }

void TNewsClient::Abort()
{
    // The flag goes up before the join; otherwise the join would last until the request ended by
    // itself.
    if (job_)
        job_->abort = true;
    if (worker_) {
        worker_->join();
        worker_.reset();
    }
    job_.reset();
}

int TNewsClient::KindOf(const QString& url) const
{
    // contains is true for an empty string, so without the isEmpty test every address would count
    // as a file until the conf answer has named PdfUrl.
    if (!PdfUrl.isEmpty() && url.contains(PdfUrl))
        return 2;
    if (url.contains(QLatin1String("?mode=body")))
        return 1;
    return 0;
}

HttpGetResult TNewsClient::getOnWorker(const QUrl& url, HttpGetOptions o)
{
    // The caller's events are served while the worker runs, so a request of the window (the poll,
    // a double-click) may start and end inside this one: the outer request's worker is set aside
    // meanwhile, never dropped while it runs. When the reader stops, the request is aborted and
    // its worker joined before anything goes away.
    auto job = std::make_shared<Job>();
    job->url = url;
    std::shared_ptr<Job> outerJob = std::exchange(job_, job);
    std::unique_ptr<std::thread> outerWorker = std::move(worker_);
    // Mutable because the lambda points its own copy of the options at this job's abort flag. done
    // is set after result, so the pump cannot meet a finished job whose result is still being
    // written.
    worker_ = std::make_unique<std::thread>([job, o]() mutable {
        o.abort = &job->abort;
        job->result = HttpGet(job->url, o);
        job->done = true;
    });
    PumpUntil([job] { return job->done.load(); }, Stopping, -1);
    if (!job->done)
        job->abort = true;
    // Joined whether or not the request was aborted: result belongs to the worker until it ends,
    // and replacing a thread object that is still joinable would terminate the program.
    worker_->join();
    worker_ = std::move(outerWorker);
    job_ = std::move(outerJob);
    return job->result;
}

// An empty ErrorText after a try is the sign of success, which is why each try clears it first.
// Stopping ends the fetch with false and without ShowCommError; when the tries run out, only the
// last error is shown.
bool TNewsClient::FetchUrl(const QString& url)
{
    auto stopping = [this] { return Stopping && Stopping(); };
    const int kind = KindOf(url);
    // Only the buffer this kind fills is cleared: a body fetch leaves the last list answer in
    // place, and a file fetch leaves both.
    if (kind == 0)
        ListAnswer.clear();
    else if (kind == 1)
        BodyAnswer.clear();
    ErrorText.clear();
    QString target = url;
    bool resigned = false;
    for (int attempt = 0; attempt < Tries && !stopping(); ++attempt) {
        ErrorText.clear();
        HttpGetOptions o;
        o.timeoutMs = TimeoutMs;
        const HttpGetResult r = getOnWorker(QUrl(target), o);
        if (stopping())
            return false;
        if (r.status == 403 && !resigned && kind != 2) {
            // The service's day moved on and with it the token it takes: sign again once with the
            // token of its new news date.
            resigned = true;
            if (resign(target)) {
                // The signed-again request does not use up a try: the decrement cancels the loop's
                // increment, so a 403 on attempt 0 is followed by attempt 0 again. The resigned
                // flag allows this once per call, or a service that kept refusing while its token
                // changed could hold the loop for good.
                --attempt;
                continue;
            }
        }
        if (!r.ok) {
            ErrorText = r.error.isEmpty() ? QStringLiteral("通信エラー") : r.error;
        } else if (kind == 0) {
            ListAnswer = QString::fromUtf8(r.body);
        } else if (kind == 1) {
            BodyAnswer = QString::fromUtf8(r.body);
        } else {
            // A document: saved once as dc_<name> in the data folder, the name plain.
            const QString name = QUrl(url).path().section(QLatin1Char('/'), -1);
            if (!IsPlainFileName(name) || Config.DataFolder.isEmpty()) {
                ErrorText = QStringLiteral("ファイル名が不正です: ") + name;
            } else {
                const QString path = QDir(Config.DataFolder).filePath(QStringLiteral("dc_") + name);
                LastSavedFile = path;
                // A file already there is kept and the bytes just fetched are dropped;
                // LastSavedFile names it either way.
                if (!QFile::exists(path)) {
                    if (!writeFileChecked(path, r.body))
                        ErrorText = QStringLiteral("ファイルを保存できません: ") + path;
                }
            }
        }
        if (ErrorText.isEmpty())
            break;
        if (attempt + 1 < Tries && Pause)
            Pause(RetryPauseMs);
    }
    if (stopping())
        return false;
    if (!ErrorText.isEmpty()) {
        if (ShowCommError)
            ShowCommError(
                ErrorText == QLatin1String("Socket Error # 11004\r\n")
                    ? QStringLiteral("サーバーへの接続に失敗しました。インターネットへの接続を確認してください。")
                    : ErrorText);
        return false;
    }
    if (Config.DebugMode && kind == 1 && Trace) {
        // Traces from the marker to the end of the body; a body without the marker gives no trace
        // line.
        const qsizetype at = BodyAnswer.indexOf(QLatin1String("<-DEZConversion->\r\n"));
        if (at >= 0)
            Trace(BodyAnswer.mid(at));
    }
    return true;
}

QString TNewsClient::SiteAddress() const { return QStringLiteral("http://") + Config.NewsServer; }
QString TNewsClient::ServiceBase() const { return SiteAddress() + QStringLiteral("/newsget/"); }
QString TNewsClient::withToken(const QString& query) const
{
    // The token has to stay the last parameter: resign finds and replaces it only at the end of
    // the address.
    return ServiceBase() + query + QStringLiteral("&ac=") + AccessToken;
}

QString TNewsClient::ConfUrl() const { return ServiceBase() + QStringLiteral("?mode=conf"); }
QString TNewsClient::CodeUrl() const { return withToken(QStringLiteral("?mode=code")); }

QString TNewsClient::ListUrl(int view, int value, const QString& code, int page, const QString& newestFile) const
{
    const bool update = !newestFile.isEmpty();
    // Code view, code 1234, page 2 gives "?mode=list&code=1234&page=2"; the new view's page 3
    // gives "?mode=list&new=3". An update puts the file in place of the page.
    QString query = QStringLiteral("?mode=list");
    if (view == 1)
        query += QStringLiteral("&date=%1").arg(value);
    else if (view == 2)
        query += QStringLiteral("&code=") + code;
    else
        query += QStringLiteral("&new=%1").arg(update ? 1 : page); // the new view's page is its key
    if (update)
        query += QStringLiteral("&file=") + newestFile;
    else if (view != 0)
        query += QStringLiteral("&page=%1").arg(page);
    return withToken(query);
}

QString TNewsClient::BodyUrl(const QString& file) const { return withToken(QStringLiteral("?mode=body&file=") + file); }

QString TNewsClient::ReplaceUrl(int server) const
{
    // The mask keeps the index within the two servers whatever number is passed.
    return QStringLiteral("http://") + Config.ReplaceServers[server & 1] + QStringLiteral("/?replist");
}

QString TNewsClient::UserAgent() const
{
    // Only the ID part of the login text: a password never leaves in the agent.
    QString who;
    if (!LoginText.isEmpty()) {
        QString id = LoginText;
        const qsizetype colon = id.indexOf(QLatin1Char(':'));
        // "abcdefghi:xyz" is cut at the colon and then to 7 characters, giving "abcdefg"; "ab:xyz"
        // gives "ab".
        if (colon >= 0)
            id = id.left(colon);
        else if (!id.isEmpty() && id[0].isDigit())
            id = id.left(8);
        who = id.left(7);
    } else {
        who = QStringLiteral("R") + ReceptNo;
    }
    return who + QStringLiteral(":QVNewsReader[Version 1.25]");
}

bool TNewsClient::resign(QString& url)
{
    const QString tail = QStringLiteral("&ac=") + AccessToken;
    // The conf address carries no token and fails this test, so a refused conf request does not
    // ask for the conf again.
    if (!url.endsWith(tail) || (Stopping && Stopping()))
        return false;
    HttpGetOptions o;
    o.timeoutMs = TimeoutMs;
    // Asked for directly, because FetchUrl would clear ListAnswer and ErrorText and run its own
    // tries inside those of the caller.
    const HttpGetResult r = getOnWorker(QUrl(ConfUrl()), o);
    if (!r.ok)
        return false;
    // Kept because ReadConf overwrites AccessToken; the old length tells how much to cut from the
    // end of the address.
    const QString old = AccessToken;
    try {
        ReadConf(QString::fromUtf8(r.body));
    } catch (const ConfError&) {
        return false;
    }
    // The same token would only give the same address again, so the 403 is left to count as an
    // ordinary failed try.
    if (AccessToken == old)
        return false;
    url.chop(old.size());
    url += AccessToken;
    return true;
}

// The token is the MD5 digest of the Shift-JIS bytes of prefix and date text, written as 32
// lower-case hex digits. Blank input gives an empty token.
QString TNewsClient::MakeAccessToken(const QString& prefix, const QString& dateText)
{
    const QString text = prefix + dateText;
    if (text.trimmed().isEmpty())
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(toSjis(text), QCryptographicHash::Md5).toHex());
}

void TNewsClient::LoadConf()
{
    if (!FetchUrl(ConfUrl()))
        return;
    // A ConfError thrown here passes on to the caller. A failed fetch returns earlier and leaves
    // the settings and ConfLoaded as they were.
    ReadConf(ListAnswer);
}

void TNewsClient::ReadConf(const QString& answer)
{
    const QStringList lines = answer.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString key = TabField(line, 0);
        if (key == QLatin1String("pdf_url")) {
            PdfUrl = TabField(line, 1);
        } else if (key == QLatin1String("news_date")) {
            int news = 0, oldest = 0;
            // Both dates must read as numbers before either is stored. The throw skips setting
            // ConfLoaded, but lines read earlier, such as pdf_url, have already taken effect.
            if (!ReadInt(TabField(line, 1), news) || !ReadInt(TabField(line, 2), oldest))
                throw ConfError{QStringLiteral("'%1' is not a valid integer value").arg(TabField(line, 1))};
            NewsDate = news;
            OldestDate = oldest;
            // The hook runs before AccessToken is renewed, so an address built inside it still
            // carries the earlier token.
            if (OnNewsDate)
                OnNewsDate(news);
            AccessToken = MakeAccessToken(Config.TokenPrefix, TabField(line, 1));
        } else if (key == QLatin1String("client_no")) {
            // Slot 0 stays 0, so a news line whose client number is 0 or unreadable passes the
            // client check of ParseListLine.
            ClientNos[0] = 0;
            for (int i = 1; i <= 10; ++i) {
                int v = 0;
                ClientNos[size_t(i)] = ReadInt(TabField(line, i), v) ? v : 0;
            }
        }
    }
    ConfLoaded = true;
    if (Config.DebugMode && !Config.DataFolder.isEmpty()) {
        // A debugging aid: a failed write keeps the old copy.
        writeFileChecked(QDir(Config.DataFolder).filePath(QStringLiteral("ConfList.txt")), toSjis(answer));
    }
}

void TNewsClient::LoadCodeList()
{
    if (!FetchUrl(CodeUrl()))
        return;
    if (Config.DebugMode && !Config.DataFolder.isEmpty()) {
        writeFileChecked(QDir(Config.DataFolder).filePath(QStringLiteral("CodeList.txt")), toSjis(ListAnswer));
    }
    ReadCodeList(ListAnswer);
}

void TNewsClient::traceOnce(bool& flag, const QString& line)
{
    if (!flag && Trace)
        Trace(line);
    flag = true;
}

void TNewsClient::ReadCodeList(const QString& answer)
{
    CodeEntries.clear();
    codeIndex_.clear();
    qsizetype start = 0;
    // Only lines closed by a line feed are read; a tail without one is dropped.
    for (qsizetype lf; (lf = answer.indexOf(QLatin1Char('\n'), start)) >= 0; start = lf + 1) {
        if (int(CodeEntries.size()) >= kMaxCodeEntries) {
            traceOnce(codeSurplusTraced_,
                      QStringLiteral("code list: more than %1 lines, the rest ignored").arg(kMaxCodeEntries));
            break;
        }
        const QString line = answer.mid(start, lf - start);
        TCodeEntry e;
        e.Code = TabField(line, 0).left(4);
        const QString m = TabField(line, 1).left(1);
        e.Market = m == QLatin1String("t")   ? 1
                   : m == QLatin1String("o") ? 2
                   : m == QLatin1String("n") ? 3
                   : m == QLatin1String("j") ? 4
                   : m == QLatin1String("s") ? 5
                   : m == QLatin1String("f") ? 6
                                             : 0;
        QString sf = TabField(line, 2);
        // Makes sure sf[0] exists. The "0" matches no letter below and so gives section 0.
        if (sf.isEmpty())
            sf = QStringLiteral("0");
        const QChar s = sf[0];
        // Section letters (and the digits of the first two) to the positions of their marks; "m"
        // and "n" differ on the Nagoya market.
        static constexpr std::pair<char16_t, int> kSections[] = {
            {u'1', 1}, {u'p', 1}, {u'2', 2}, {u's', 2},  {u'e', 4},  {u'r', 5},  {u'f', 6},
            {u'v', 7}, {u'g', 8}, {u'c', 9}, {u'a', 10}, {u'q', 11}, {u'i', 13},
        };
        e.Section = 0;
        for (const auto& [letter, section] : kSections)
            if (s == letter)
                e.Section = section;
        // Market "n" with section "m" gives Market 3 and Section 12, while "m" on another market
        // gives 3.
        if (s == u'm')
            e.Section = e.Market == 3 ? 12 : 3;
        else if (s == u'n')
            e.Section = e.Market == 3 ? 9 : 14;
        e.Name = TabField(line, 3).trimmed().left(12);
        // The first entry of a repeated code wins. Positions count from 1 because the lookup
        // returns 0 for a code it does not hold.
        if (!codeIndex_.contains(e.Code))
            codeIndex_.insert(e.Code, int(CodeEntries.size()) + 1);
        CodeEntries.push_back(e);
    }
    CodeListLoaded = true;
}

int TNewsClient::FindCodeEntry(const QString& code) const { return codeIndex_.value(code, 0); }

const TCodeEntry* TNewsClient::CodeEntry(const QString& code) const
{
    const int at = FindCodeEntry(code);
    // The pointer leads into CodeEntries and is valid only until the code list is read again.
    return at > 0 ? &CodeEntries[size_t(at - 1)] : nullptr;
}

void TNewsClient::LoadCodeReplacements()
{
    int failures = 0;
    QString answer;
    HttpGetOptions o;
    o.timeoutMs = TimeoutMs;
    o.userAgent = UserAgent().toUtf8();
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (Stopping && Stopping())
            break;
        // The server changes only after a failure: four failed tries ask 0, 1, 0, 1. An answer
        // that came but was empty asks the same server again.
        const HttpGetResult r = getOnWorker(QUrl(ReplaceUrl(failures % 2)), o);
        if (!r.ok)
            ++failures;
        else
            answer = QString::fromUtf8(r.body);
        if (!answer.isEmpty())
            break;
        if (attempt < 3)
            WaitPumping(100, Stopping);
    }
    // Set even when every try failed, so that ToServiceCode does not go to the network for each
    // code it is given.
    ReplacementsLoaded = true;
    ReadReplacements(answer);
}

void TNewsClient::ReadReplacements(const QString& answer)
{
    ReplacementsLoaded = true;
    // An answer without replacements leaves the pairs already held in place.
    if (answer.isEmpty() || answer.contains(QLatin1String("not replace code")))
        return;
    Replacements.clear();
    qsizetype start = 0;
    for (qsizetype lf; (lf = answer.indexOf(QLatin1Char('\n'), start)) >= 0; start = lf + 1) {
        QString line = answer.mid(start, lf - start);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (int(Replacements.size()) >= kMaxReplacements) {
            traceOnce(replaceSurplusTraced_,
                      QStringLiteral("replacement list: more than %1 lines, the rest ignored").arg(kMaxReplacements));
            break;
        }
        const QStringList f = line.split(QLatin1Char(','));
        // A line with fewer fields repeats its last one for the missing ones.
        auto field = [&f](int i) { return i < f.size() ? f[i] : f.last(); };
        // Field 1 is the code text, and the last non-empty one of fields 2 to 4 the number:
        // "x,12A4,9001,," gives (12A4, 9001). split returns at least one part, so f.last() exists
        // even for an empty line.
        std::pair<QString, QString> pair{field(1), QString()};
        for (int i = 2; i <= 4; ++i)
            if (!field(i).isEmpty())
                pair.second = field(i);
        Replacements.push_back(pair);
    }
}

QString TNewsClient::ToServiceCode(int codeNumber)
{
    if (!ReplacementsLoaded)
        LoadCodeReplacements();
    for (const auto& [code, number] : Replacements) {
        int v = 0;
        if (!number.isEmpty() && ReadInt(number, v) && v == codeNumber)
            return code;
    }
    // Without a matching pair the number itself is the code, padded to four digits: 45 gives
    // "0045".
    return QStringLiteral("%1").arg(codeNumber, 4, 10, QLatin1Char('0'));
}

} // namespace qv::reader
