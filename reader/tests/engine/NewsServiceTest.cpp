// The client and the lists against the local news service.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <set>

#include "reader/engine/NewsClient.h"
#include "reader/engine/NewsList.h"
#include "testserver/harness/ExchangeShapes.h"
#include "testserver/harness/ServerSuite.h"
#include "platform/testsupport/CoreApp.h"

using namespace qv;
using namespace qv::reader;

namespace {

QCoreApplication* app() { return testsupport::coreApp("qv_reader_engine_tests"); }

class NewsService : public test::ServerSuite<app> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ServerSuite::SetUp());
        ASSERT_EQ(server->control(QStringLiteral("clock 2024-01-10 10:30")), QStringLiteral("OK"));
        ASSERT_EQ(server->control(QStringLiteral("news rep 1")), QStringLiteral("OK"));
        ASSERT_EQ(server->control(QStringLiteral("news max0 off")), QStringLiteral("OK"));
        TNewsServiceConfig c;
        c.NewsServer = QStringLiteral("127.0.0.1:%1").arg(server->httpPort());
        c.ReplaceServers[0] = c.ReplaceServers[1] = c.NewsServer;
        c.TokenPrefix = server->newsTokenPrefix();
        c.DataFolder = dir.path() + QLatin1Char('/');
        client = std::make_unique<TNewsClient>(c);
        client->Pause = [this](int ms) { pauses.push_back(ms); };
        client->ShowCommError = [this](const QString& t) { errors << t; };
        store = std::make_unique<TNewsStore>(*client);
    }
    int listRequests()
    {
        int n = 0;
        for (const QByteArray& r : server->requestLog(QStringLiteral("http")))
            n += r.contains("mode=list");
        return n;
    }

    QTemporaryDir dir;
    std::unique_ptr<TNewsClient> client;
    std::unique_ptr<TNewsStore> store;
    std::vector<int> pauses;
    QStringList errors;
};

} // namespace

TEST_F(NewsService, FullLoadThenUpdates)
{
    auto r = store->GetNewsList(0, 1, QString());
    ASSERT_TRUE(r.fetched);
    EXPECT_TRUE(client->ConfLoaded);
    EXPECT_TRUE(client->CodeListLoaded);
    EXPECT_EQ(client->NewsDate, 20240110);
    EXPECT_GT(client->CodeEntries.size(), 250u);
    EXPECT_EQ(r.heldBefore, 0);
    // Five days of items over several pages, oldest first; a client the conf does not list is dropped.
    ASSERT_GT(store->Items.size(), 60u);
    EXPECT_EQ(store->Items.back().Date, 20240110);
    EXPECT_EQ(store->Items.back().Time, 103000);
    for (size_t i = 1; i < store->Items.size(); ++i)
        EXPECT_LE(qint64(store->Items[i - 1].Date) * 1000000 + store->Items[i - 1].Time,
                  qint64(store->Items[i].Date) * 1000000 + store->Items[i].Time);
    std::set<int> cats;
    for (const TNewsItem& i : store->Items)
        cats.insert(i.Cate);
    EXPECT_GE(cats.size(), 14u) << "news and disclosures of many categories";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();

    // Nothing new: the update changes nothing.
    const size_t held = store->Items.size();
    r = store->GetNewsList(0, 1, QString());
    EXPECT_TRUE(r.fetched);
    EXPECT_FALSE(r.countChanged);
    EXPECT_EQ(store->Items.size(), held);

    // An hour later two items have come: the update appends them, newest last.
    ASSERT_EQ(server->control(QStringLiteral("clock 2024-01-10 11:30")), QStringLiteral("OK"));
    r = store->GetNewsList(0, 1, QString());
    EXPECT_TRUE(r.countChanged);
    EXPECT_EQ(r.heldBefore, int(held));
    EXPECT_GE(store->Items.size(), held + 1);
    EXPECT_EQ(store->Items.back().Time, 113000);
    EXPECT_EQ(store->Titles.size(), qsizetype(store->Items.size()));
}

TEST_F(NewsService, RepChangesReloadLowerRepIsIgnoredMaxZeroReloadsConf)
{
    ASSERT_TRUE(store->GetNewsList(0, 1, QString()).fetched);
    const size_t held = store->Items.size();
    EXPECT_EQ(store->LastRep, 1);
    // A higher Rep: the list is dropped and loaded again.
    ASSERT_EQ(server->control(QStringLiteral("news rep 3")), QStringLiteral("OK"));
    server->control(QStringLiteral("clear log"));
    auto r = store->GetNewsList(0, 1, QString());
    EXPECT_TRUE(r.fetched);
    EXPECT_EQ(store->LastRep, 3);
    EXPECT_EQ(store->Items.size(), held);
    EXPECT_GT(listRequests(), 2) << "the update, then the pages again";
    EXPECT_FALSE(client->ConfLoaded) << "the conf is asked for again before the next request";
    // A lower Rep changes nothing.
    ASSERT_EQ(server->control(QStringLiteral("news rep 2")), QStringLiteral("OK"));
    ASSERT_EQ(server->control(QStringLiteral("clock 2024-01-10 12:30")), QStringLiteral("OK"));
    r = store->GetNewsList(0, 1, QString());
    EXPECT_EQ(store->Items.size(), held);
    EXPECT_EQ(store->LastRep, 3);
    // Max 0: the items stay and the conf is loaded again.
    ASSERT_EQ(server->control(QStringLiteral("news rep 3")), QStringLiteral("OK"));
    ASSERT_EQ(server->control(QStringLiteral("news max0 on")), QStringLiteral("OK"));
    server->control(QStringLiteral("clear log"));
    r = store->GetNewsList(0, 1, QString());
    EXPECT_EQ(store->Items.size(), held);
    int confs = 0;
    for (const QByteArray& q : server->requestLog(QStringLiteral("http")))
        confs += q.contains("mode=conf");
    EXPECT_EQ(confs, 1) << "the conf again after Max 0";
}

TEST_F(NewsService, ViewsAndTheirRequests)
{
    ASSERT_TRUE(store->GetNewsList(0, 1, QString()).fetched);
    // The date view of one day: that day's items only.
    server->control(QStringLiteral("clear log"));
    ASSERT_TRUE(store->GetNewsList(1, 20240109, QString()).fetched);
    ASSERT_FALSE(store->Items.empty());
    for (const TNewsItem& i : store->Items)
        EXPECT_EQ(i.Date, 20240109);
    const QList<QByteArray> log = server->requestLog(QStringLiteral("http"));
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.first().contains("mode=list&date=20240109&page=1&ac=" + client->AccessToken.toLatin1()))
        << log.first().toStdString();
    // The code view: every item carries the requested code.
    const QString code = store->Items.front().Code;
    ASSERT_TRUE(store->GetNewsList(2, 0, code).fetched);
    ASSERT_FALSE(store->Items.empty());
    for (const TNewsItem& i : store->Items)
        EXPECT_EQ(i.Code, code);
}

TEST_F(NewsService, FailedTriesAndTheErrorBox)
{
    client->LoadConf();
    ASSERT_TRUE(client->ConfLoaded);
    // Two failures, then an answer: no error shown, two pauses of 1000 ms.
    ASSERT_TRUE(server->fault(QStringLiteral("http answer=500 times=2")));
    EXPECT_TRUE(client->FetchUrl(client->CodeUrl()));
    EXPECT_EQ(pauses, (std::vector<int>{1000, 1000}));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(client->ListAnswer.isEmpty());
    // Five failures: the error is shown once, the answer is empty.
    pauses.clear();
    ASSERT_TRUE(server->fault(QStringLiteral("http answer=500")));
    server->control(QStringLiteral("clear log"));
    EXPECT_FALSE(client->FetchUrl(client->CodeUrl()));
    EXPECT_EQ(server->requestLog(QStringLiteral("http")).size(), 5);
    EXPECT_EQ(pauses.size(), 4u);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QLatin1String("500"))) << errors[0].toStdString();
    EXPECT_TRUE(client->ListAnswer.isEmpty());
    server->clearFaults();
    // A token the service refuses (one of a day gone by) is made again from the conf, once; one
    // that the conf cannot mend (a wrong prefix) is refused like any failure.
    errors.clear();
    const QString token = client->AccessToken;
    client->AccessToken = QStringLiteral("0123");
    EXPECT_TRUE(client->FetchUrl(client->CodeUrl()));
    EXPECT_EQ(client->AccessToken, token);
    EXPECT_TRUE(errors.isEmpty());
    client->Config.TokenPrefix += u'x';
    client->AccessToken = QStringLiteral("0123");
    EXPECT_FALSE(client->FetchUrl(client->CodeUrl()));
    EXPECT_EQ(errors.size(), 1);
    client->Config.TokenPrefix.chop(1);
    // A refused listener, and stopping ends the tries at once.
    errors.clear();
    pauses.clear();
    ASSERT_TRUE(server->fault(QStringLiteral("http refuse")));
    bool stop = false;
    client->Stopping = [&stop] { return stop; };
    client->Pause = [&](int) { stop = true; };
    EXPECT_FALSE(client->FetchUrl(client->ConfUrl()));
    EXPECT_TRUE(errors.isEmpty()) << "nothing is shown once the reader stops";
    server->clearFaults();
}

// The window's events run while a request waits for its answer: a request they start (the poll,
// a double-click on an item) runs inside the first one, and both end with their own answers.
TEST_F(NewsService, ARequestStartedWhileAnotherWaitsEndsAndSoDoesTheOther)
{
    client->LoadConf();
    ASSERT_TRUE(client->ConfLoaded);
    ASSERT_TRUE(server->fault(QStringLiteral("http match=mode=code delay=500 times=1")));
    bool innerDone = false;
    QString innerAnswer;
    QTimer::singleShot(0, app(), [&] {
        innerDone = client->FetchUrl(client->ConfUrl());
        innerAnswer = client->ListAnswer;
    });
    EXPECT_TRUE(client->FetchUrl(client->CodeUrl()));
    EXPECT_TRUE(innerDone) << "the inner request ran while the outer one waited";
    EXPECT_FALSE(innerAnswer.isEmpty());
    EXPECT_NE(innerAnswer, client->ListAnswer) << "each request keeps its own answer";
    EXPECT_FALSE(client->ListAnswer.isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
}

TEST_F(NewsService, SilentServerEndsTheTryAfterTheTimeOut)
{
    client->TimeoutMs = 300;
    client->Tries = 1;
    ASSERT_TRUE(server->fault(QStringLiteral("http answer=silent times=1")));
    EXPECT_FALSE(client->FetchUrl(client->ConfUrl()));
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(NewsService, ReplacementListAndDocuments)
{
    client->LoginText = QStringLiteral("demo:password");
    client->LoadCodeReplacements();
    EXPECT_TRUE(client->ReplacementsLoaded);
    ASSERT_FALSE(client->Replacements.empty());
    const auto [code, number] = client->Replacements.front();
    EXPECT_EQ(client->ToServiceCode(number.toInt()), code);
    const QList<QByteArray> log = server->requestLog(QStringLiteral("http"));
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().contains("User-Agent: demo:QVNewsReader[Version 1.25]")) << log.last().toStdString();
    EXPECT_FALSE(log.last().contains("password"));

    client->LoadConf();
    ASSERT_FALSE(client->PdfUrl.isEmpty());
    EXPECT_EQ(client->KindOf(client->PdfUrl + QStringLiteral("20240110/2024011000031.pdf")), 2);
    ASSERT_TRUE(client->FetchUrl(client->PdfUrl + QStringLiteral("20240110/2024011000031.pdf")));
    QFile f(dir.filePath(QStringLiteral("dc_2024011000031.pdf")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF"));
}

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// An answer that ends short of what it announced (closed, reset, stalled, chunked without its
// end) is a failed try: the next try brings it whole, and nothing cut is ever kept.
TEST_F(NewsService, CutAnswersAreFailedTriesAndNothingCutIsKept)
{
    client->LoadConf();
    ASSERT_TRUE(client->ConfLoaded);
    // The whole answers to compare with: the code list, a body of some length, a document.
    ASSERT_TRUE(client->FetchUrl(client->CodeUrl()));
    const QString wholeList = client->ListAnswer;
    ASSERT_TRUE(store->GetNewsList(0, 1, QString()).fetched);
    QString bodyUrl, wholeBody;
    for (const TNewsItem& i : store->Items) {
        ASSERT_TRUE(client->FetchUrl(client->BodyUrl(i.Fname)));
        if (client->BodyAnswer.size() > 200) {
            bodyUrl = client->BodyUrl(i.Fname);
            wholeBody = client->BodyAnswer;
            break;
        }
    }
    ASSERT_FALSE(bodyUrl.isEmpty());
    const QString pdfUrl = client->PdfUrl + QStringLiteral("20240110/2024011000031.pdf");
    const QString saved = dir.filePath(QStringLiteral("dc_2024011000031.pdf"));
    ASSERT_TRUE(client->FetchUrl(pdfUrl));
    const QByteArray wholePdf = fileBytes(saved);
    ASSERT_GT(wholePdf.size(), 100);
    ASSERT_TRUE(QFile::remove(saved));
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();

    struct Target {
        const char* name;
        const char* match;
        QString url;
    };
    const Target targets[] = {
        {"list", "match=mode=code", client->CodeUrl()},
        {"body", "match=mode=body", bodyUrl},
        {"document", "match=/pdf/", pdfUrl},
    };
    auto answer = [&](int t) -> QByteArray {
        return t == 0 ? client->ListAnswer.toUtf8() : t == 1 ? client->BodyAnswer.toUtf8() : fileBytes(saved);
    };
    const QByteArray whole[] = {wholeList.toUtf8(), wholeBody.toUtf8(), wholePdf};
    for (const test::HttpCutShape& shape : test::kHttpCutShapes) {
        // A stall ends only with the time-out: a short one, far above what a whole answer takes.
        client->TimeoutMs = shape.stalls ? 1500 : 5000;
        for (int t = 0; t < 3; ++t) {
            const std::string what = std::string(shape.name) + " / " + targets[t].name;
            QFile::remove(saved);
            ASSERT_TRUE(server->clearFaults());
            ASSERT_TRUE(server->fault(QStringLiteral("http ") + QLatin1String(targets[t].match) +
                                      QLatin1String(shape.rule) + QStringLiteral(" times=1")))
                << what;
            server->control(QStringLiteral("clear log"));
            pauses.clear();
            errors.clear();
            EXPECT_TRUE(client->FetchUrl(targets[t].url)) << what;
            EXPECT_EQ(answer(t), whole[t]) << what;
            EXPECT_EQ(server->requestLog(QStringLiteral("http")).size(), 2) << what << ": the cut try, then one more";
            EXPECT_EQ(pauses.size(), 1u) << what;
            EXPECT_TRUE(errors.isEmpty()) << what;
        }
    }

    // Every try cut: the error once, no document saved; an older copy stays as it was.
    ASSERT_TRUE(server->clearFaults());
    client->TimeoutMs = 5000;
    for (const char* rule : {" cut=50%", " cut=50% end=reset", " chunked=nolast", " nolength cut=50% end=reset"}) {
        QFile::remove(saved);
        ASSERT_TRUE(server->fault(QStringLiteral("http match=/pdf/") + QLatin1String(rule)));
        server->control(QStringLiteral("clear log"));
        errors.clear();
        EXPECT_FALSE(client->FetchUrl(pdfUrl)) << rule;
        EXPECT_EQ(server->requestLog(QStringLiteral("http")).size(), 5) << rule;
        EXPECT_EQ(errors.size(), 1) << rule;
        EXPECT_FALSE(QFile::exists(saved)) << rule;
        server->clearFaults();
    }
    QFile old(saved);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(wholePdf);
    old.close();
    ASSERT_TRUE(server->fault(QStringLiteral("http match=/pdf/ cut=0")));
    EXPECT_FALSE(client->FetchUrl(pdfUrl));
    EXPECT_EQ(fileBytes(saved), wholePdf);
    // A whole chunked answer is taken at the first try.
    ASSERT_TRUE(server->clearFaults());
    ASSERT_TRUE(server->fault(QStringLiteral("http match=mode=code chunked")));
    server->control(QStringLiteral("clear log"));
    errors.clear();
    EXPECT_TRUE(client->FetchUrl(client->CodeUrl()));
    EXPECT_EQ(client->ListAnswer, wholeList);
    EXPECT_EQ(server->requestLog(QStringLiteral("http")).size(), 1);
    // So is one without a length that the server closes in order.
    ASSERT_TRUE(server->clearFaults());
    ASSERT_TRUE(server->fault(QStringLiteral("http match=/pdf/ nolength")));
    QFile::remove(saved);
    server->control(QStringLiteral("clear log"));
    EXPECT_TRUE(client->FetchUrl(pdfUrl));
    EXPECT_EQ(fileBytes(saved), wholePdf);
    EXPECT_EQ(server->requestLog(QStringLiteral("http")).size(), 1);
    server->clearFaults();
}
