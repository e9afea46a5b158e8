// The communication run against the real peers: qvtestserver (balancer, data server) and its
// file server (pyftpdlib), from an empty data folder to an updated database, and its faults.

#include "screening/engine/QVSLatest.h"
#include "screening/engine/QVSSockData.h"
#include "screening/engine/QVSSockTool.h"
#include "screening/engine/SearchDriver.h"
#include "screening/engine/tests/ScreenTestSupport.h"

#include "core/system/SysHelpers.h"
#include "platform/files/FileGeneration.h"
#include "platform/settings/Registry.h"
#include "platform/testsupport/WritePointKill.h"
#include "testserver/harness/ExchangeShapes.h"
#include "testserver/harness/TestServer.h"
#include "platform/testsupport/CoreApp.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>

#include <sys/resource.h>

using namespace qv;
using namespace qv::scr;

namespace {

QCoreApplication* app() { return testsupport::coreApp("qv_screen_engine_tests"); }

struct CommSink : RecordingSink {
    QStringList trace;
    std::function<void()> onProcess;
    void AddTraceLine(const QString& t) override { trace << t; }
    void ProcessMessages() override
    {
        if (onProcess)
            onProcess();
    }
};

// The communication of one request on the test server's data server, set up as the run sets it
// (with `loginText`, as a run with that stored login).
struct OneRequest {
    CommSink sink;
    TScreenData data;
    TScreenComm comm;
    explicit OneRequest(const QString& folder, const QString& loginText = {}) : data(folder, &sink), comm(data, &sink)
    {
        comm.Settings = LoadCommSettings();
        if (!loginText.isEmpty())
            comm.Settings.StoredLoginText = loginText;
        comm.ReceiveServerAddress = QStringLiteral("127.0.0.1");
    }
};

// One request of a table: the server's rule, the mode and the result it ends with.
struct RequestCase {
    const char* what;
    const char* rule;
    int mode;
    int result;
};

// Every file of the folder with its bytes (with `hidden`, also the hidden ones a writer may leave).
std::map<QString, QByteArray> snapshot(const QString& folder, bool hidden = false)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, hidden ? QDir::Files | QDir::Hidden | QDir::System : QDir::Files);
    while (it.hasNext()) {
        const QString p = it.next();
        out[QFileInfo(p).fileName()] = readBytes(p);
    }
    return out;
}

class CommRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        savedSettings_ = qgetenv("QV_SETTINGS_DIR");
        qputenv("QV_SETTINGS_DIR", QFile::encodeName(settingsDir_.path()));
        test::TestServer::Options o;
        o.ftp = true;
        o.clock = clock();
        o.stocks = 12; // the archives of a small market build in seconds
        server = std::make_unique<test::TestServer>(o);
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        if (archivesAtStart()) {
            ASSERT_TRUE(server->control(QStringLiteral("screening 5")).startsWith(QLatin1String("OK")));
        }
        ASSERT_TRUE(server->writeDeploymentFile(settingsDir_.path()));
        const RegKey screen = RegKey::openCurrentUser(QStringLiteral("SOFTWARE\\DWL\\QVSCREENING"));
        RegWriteInteger(screen, QStringLiteral("CommBalancerPort"), server->balancerPort());
        RegWriteInteger(screen, QStringLiteral("CommDataPort"), server->dataPort());
        RegWriteInteger(screen, QStringLiteral("CommFtpPort"), server->ftpPort());
        folder = dataDir_.path() + u'/';
    }
    void TearDown() override
    {
        if (savedSettings_.isEmpty())
            qunsetenv("QV_SETTINGS_DIR");
        else
            qputenv("QV_SETTINGS_DIR", savedSettings_);
    }
    virtual QString clock() const { return QStringLiteral("2024-01-10 10:30"); }
    // The server has written the archives of 500 bars before the test begins.
    virtual bool archivesAtStart() const { return true; }

    // One run with every kind ticked, as the window starts it.
    bool run(CommSink& sink, const std::function<void(TScreenComm&)>& prepare = {})
    {
        TScreenData data(folder, &sink);
        TScreenComm comm(data, &sink);
        comm.Settings = LoadCommSettings();
        comm.Settings.StoredLoginText = server->demoLoginText().trimmed();
        comm.BarHundreds = 5;
        comm.RetryWaitMs = 10;
        if (prepare)
            prepare(comm);
        const bool ok = comm.RunCommunication(true, true, true, true);
        lastResult = comm.LastResult;
        received = comm.Received.LatestCount();
        return ok;
    }
    QStringList retrieved() const { return server->ftpLog().filter(QStringLiteral("RETR ")); }
    int dataRequests(const char* mode) const
    {
        int n = 0;
        for (const QByteArray& r : server->requestLog(QStringLiteral("data")))
            n += r.startsWith(QByteArray("-DATA")) && r.mid(7).startsWith(QByteArray("mode") + mode + "\\") ? 1 : 0;
        return n;
    }
    TStockIndexRecord indexOf(int code)
    {
        const QByteArray idx = readBytes(folder + QStringLiteral("SCGIDX.DAT"));
        return TStockIndexRecord::parse(idx.constData() + qsizetype(code - kFirstCode) * kIndexRecordSize);
    }
    std::vector<TStoredBar> barsOf(int fileSlot, int recordNo)
    {
        const QByteArray d = readBytes(folder + DataFileName(fileSlot));
        return ParseBarRecord(d.constData() + qsizetype(recordNo) * kBarRecordSize);
    }
    TDateTable dates() { return TDateTable::parse(readBytes(folder + QStringLiteral("SCGDATE.DAT")).constData()); }
    // The latest-values record of a code as the data server sends it now.
    TLatestRecord latestOf(int code)
    {
        OneRequest one(folder);
        TScreenComm& comm = one.comm;
        EXPECT_EQ(comm.GetSockData(84), 0);
        for (int i = 0; i < comm.Received.LatestCount(); ++i) {
            const TLatestRecord r =
                TLatestRecord::parse(comm.Received.Latest.constData() + qsizetype(i) * kLatestRecordSize);
            if (r.Code == code)
                return r;
        }
        ADD_FAILURE() << "no latest values of " << code;
        return {};
    }

    std::unique_ptr<test::TestServer> server;
    QString folder;
    int lastResult = 0;
    int received = 0;

private:
    QTemporaryDir settingsDir_, dataDir_;
    QByteArray savedSettings_;
};

} // namespace

TEST_F(CommRun, FirstRunDownloadsExpandsAndUpdatesEveryKind)
{
    CommSink sink;
    ASSERT_TRUE(run(sink)) << sink.progress.join(u'\n').toStdString() << sink.text().toStdString();
    EXPECT_EQ(sink.status.last(), QStringLiteral("すべての処理が完了しました"));
    EXPECT_TRUE(sink.boxes.isEmpty()) << sink.text().toStdString();
    // Every needed archive over FTP, named from the date reply; none is left behind.
    const QStringList got = retrieved();
    EXPECT_EQ(got.size(), 6) << got.join(u' ').toStdString();
    for (const char* suffix : {"501.EXE", "502.EXE", "503.EXE", "504.EXE", "505.EXE", "009.EXE"})
        EXPECT_EQ(got.filter(QString::fromLatin1(suffix)).size(), 1) << suffix;
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.EXE"), QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
    for (const char* name : {"V01SCGZAIMU.DAT", "V01SCGKESSAN.DAT", "V01SCG_GSIDX.DAT", "allcodename.dat"})
        EXPECT_TRUE(QFile::exists(folder + QString::fromLatin1(name))) << name;
    EXPECT_GT(received, 0);
    for (const char* line : {"日付受信完了", "最新５分足データ受信完了", "銘柄名受信完了", "最新値データ受信完了",
                             "日足データ受信完了", "最新日足データ更新完了", "最新５分足データ更新完了"})
        EXPECT_TRUE(sink.progress.contains(QString::fromUtf8(line))) << line;

    // SCRVDATE.DAT: the bar-count digit and the data dates; line 5 with the five-minute positions.
    const QStringList lines = TScreenData(folder).ReadReceiveDates();
    EXPECT_EQ(lines[0], QStringLiteral("5202401090"));
    EXPECT_EQ(lines[1], QStringLiteral("5202401090"));
    EXPECT_EQ(lines[8], QStringLiteral("5202401090"));
    EXPECT_TRUE(lines[3].startsWith(u'5'));
    EXPECT_EQ(lines[4].size(), 22);
    EXPECT_EQ(lines[4].left(10), QStringLiteral("5202401090"));

    // The day opened today's bar from the latest values; the archive's day is bar 2.
    const TDateTable d = dates();
    EXPECT_EQ(d.at(1, 1), 20240110);
    EXPECT_EQ(d.at(1, 2), 20240109);
    const TLatestRecord now = latestOf(7203);
    const TStockIndexRecord rec = indexOf(7203);
    const TStockIndexEntry& day = rec.at(1, 1);
    ASSERT_NE(day.RecordNo, kNoRecord);
    EXPECT_EQ(day.Count, 500);
    const std::vector<TStoredBar> bars = barsOf(1, day.RecordNo);
    EXPECT_EQ(bars[0].Open, now.Open);
    EXPECT_EQ(bars[0].High, now.High);
    EXPECT_EQ(bars[0].Low, now.Low);
    EXPECT_EQ(bars[0].Close, now.Close);
    EXPECT_EQ(bars[0].Volume, uint32_t(now.Volume));
    EXPECT_EQ(day.Time, now.Time);

    // Five minutes: at 10:30 the data reach minute 91, the first of slot 19; today's slots are
    // the newest bars and the next run starts again at that slot's first minute.
    const TStockIndexEntry& m5 = rec.at(1, 5);
    ASSERT_NE(m5.RecordNo, kNoRecord);
    EXPECT_EQ(lines[4].mid(10), QStringLiteral("091091091091"));
    for (int i = 1; i <= 19; ++i)
        EXPECT_EQ(d.at(5, i), 20240110) << i;
    EXPECT_EQ(d.at(5, 20), 20240109);
    const std::vector<TStoredBar> five = barsOf(5, m5.RecordNo);
    EXPECT_EQ(five[0].Close, now.Close) << "the last slot closes at the latest price";
    uint64_t volume = 0;
    for (int i = 0; i < 19; ++i)
        volume += five[size_t(i)].Volume;

    EXPECT_EQ(volume, uint64_t(now.Volume)) << "today's slots add up to the day's volume";
}

TEST_F(CommRun, ASearchOverTheReceivedDatabaseFindsHits)
{
    // The installation files the run command puts beside the database.
    for (const char* name : {"CMLST.DAT", "QVSKRDATE.txt"})
        ASSERT_TRUE(QFile::copy(QDir(server->filesDir()).filePath(QString::fromLatin1(name)),
                                folder + QString::fromLatin1(name)));
    CommSink sink;
    ASSERT_TRUE(run(sink));
    struct NoWindow : TSearchSink {
        int TextWidth(const QString& t) override { return 7 * int(t.size()); }
        void HeaderReady(const TSearchHeader&, const TSearchLabels&) override {}
        void HitsAdded(int, int) override {}
        void GaugePosition(int, int) override {}
        void SearchEnded(const TSearchOutcome&) override {}
    } window;
    TScreenData data(folder, &sink);
    data.LoadCodeNameTable();
    TResultStore results(data);
    TSearchDriver driver(data, results);
    for (int kind : {1, 2, 3, 5}) {
        SCOPED_TRACE(kind);
        TConditionRecord c;
        c.BarKind = uint8_t(kind == 5 ? 4 : kind); // search bar kinds: the five-minute kind is 4
        c.setTitle(QStringLiteral("受信後の検索"));
        ASSERT_TRUE(WriteConditionFile(data, c, kind));
        TSearchRequest r;
        r.Condition = kind;
        for (int b : {1, 2, 3, 5, 6})
            r.Targets.Flags[size_t(b - 1)] = 1;
        const TSearchOutcome o = driver.RunSearch(r, &window);
        ASSERT_TRUE(o.Completed) << o.Error.toStdString();
        EXPECT_GT(o.Hits, 0);
        EXPECT_EQ(o.Hits, o.Targets) << "every stock traded today";
    }
}

TEST_F(CommRun, IndexAheadOfTheArchivesFetchesOnlyTheLatestValuesAndOpensNoSecondBar)
{
    CommSink first;
    ASSERT_TRUE(run(first));
    const auto idxBefore = indexOf(7203);
    const TDateTable datesBefore = dates();
    ASSERT_TRUE(server->control(QStringLiteral("clear log")).startsWith(QLatin1String("OK")));
    const int retrievedBefore = retrieved().size();

    CommSink second;
    ASSERT_TRUE(run(second)) << second.progress.join(u'\n').toStdString();
    EXPECT_EQ(retrieved().size(), retrievedBefore) << "no archive the second time";
    EXPECT_EQ(dataRequests("84"), 1);
    EXPECT_GE(dataRequests("86"), 1);
    const TDateTable datesAfter = dates();
    EXPECT_EQ(datesAfter.Row[0], datesBefore.Row[0]) << "no second day bar";
    EXPECT_EQ(indexOf(7203).at(1, 1).Count, idxBefore.at(1, 1).Count);
    EXPECT_EQ(second.status.last(), QStringLiteral("すべての処理が完了しました"));
}

namespace {
class CommRunAfterClose : public CommRun {
    QString clock() const override { return QStringLiteral("2024-01-10 15:30"); }
};
} // namespace

TEST_F(CommRunAfterClose, ASecondRunWithTheArchivesOfTheIndexDateHasNothingToFetch)
{
    CommSink first;
    ASSERT_TRUE(run(first)) << first.progress.join(u'\n').toStdString();
    EXPECT_EQ(TScreenData(folder).ReadReceiveDates()[0], QStringLiteral("5202401100"));
    ASSERT_TRUE(server->control(QStringLiteral("clear log")).startsWith(QLatin1String("OK")));
    const int retrievedBefore = retrieved().size();
    const auto before = snapshot(folder);

    CommSink second;
    ASSERT_TRUE(run(second));
    EXPECT_EQ(second.status.last(), QStringLiteral("更新データはありません"));
    EXPECT_EQ(retrieved().size(), retrievedBefore);
    EXPECT_EQ(dataRequests("84"), 0);
    EXPECT_EQ(dataRequests("86"), 0);
    EXPECT_EQ(dataRequests("83"), 1);
    EXPECT_EQ(snapshot(folder), before);
}

TEST_F(CommRunAfterClose, TheNextDayExtendsTheRunningBarsAndEntersASplitOnce)
{
    CommSink first;
    ASSERT_TRUE(run(first));
    const TStockIndexRecord before = indexOf(7203);
    const TStoredBar weekBefore = barsOf(2, before.at(1, 2).RecordNo)[0];
    const uint32_t weekBase =
        le::u32(readBytes(folder + QStringLiteral("SCVWEK.DAT")).constData(), size_t(before.at(1, 2).RecordNo) * 4);
    const TStoredBar monthBefore = barsOf(3, before.at(1, 3).RecordNo)[0];
    const TDateTable datesBefore = dates();

    // Thursday morning: the archives of Wednesday still hold; a split of 6758 is reported today.
    ASSERT_TRUE(server->control(QStringLiteral("clock 2024-01-11 10:30")).startsWith(QLatin1String("OK")));
    ASSERT_TRUE(server->control(QStringLiteral("split 6758 2")).startsWith(QLatin1String("OK")));
    ASSERT_TRUE(server->control(QStringLiteral("clear log")).startsWith(QLatin1String("OK")));
    const int retrievedBefore = retrieved().size();
    CommSink second;
    ASSERT_TRUE(run(second)) << second.progress.join(u'\n').toStdString();
    EXPECT_EQ(retrieved().size(), retrievedBefore);
    const TLatestRecord now = latestOf(7203);
    const TStockIndexRecord after = indexOf(7203);
    const TDateTable d = dates();

    // Day: a new bar of today on top of Wednesday's.
    EXPECT_EQ(d.at(1, 1), 20240111);
    EXPECT_EQ(d.at(1, 2), 20240110);
    EXPECT_EQ(after.at(1, 1).Count, 500);
    const std::vector<TStoredBar> day = barsOf(1, after.at(1, 1).RecordNo);
    EXPECT_EQ(day[0].Close, now.Close);
    // Week: Wednesday's week runs on; its open stays, the rest grows by today's values.
    EXPECT_EQ(d.at(2, 2), datesBefore.at(2, 2)) << "no second week bar";
    const TStoredBar week = barsOf(2, after.at(1, 2).RecordNo)[0];
    EXPECT_EQ(week.Open, weekBefore.Open);
    EXPECT_EQ(week.High, std::max(weekBefore.High, now.High));
    EXPECT_EQ(week.Low, std::min(weekBefore.Low, now.Low));
    EXPECT_EQ(week.Close, now.Close);
    EXPECT_EQ(week.Volume, weekBase + uint32_t(now.Volume));
    EXPECT_EQ(after.at(1, 2).Count, before.at(1, 2).Count);
    // Month: the same month's bar.
    const TStoredBar month = barsOf(3, after.at(1, 3).RecordNo)[0];
    EXPECT_EQ(month.Open, monthBefore.Open);
    EXPECT_EQ(month.Close, now.Close);
    EXPECT_EQ(d.at(3, 2), datesBefore.at(3, 2));

    // The split of 6758 is entered once, though four kinds saw it.
    const TStockIndexRecord sony = indexOf(6758);
    EXPECT_EQ(sony.Split[0].Date, 20240111);
    EXPECT_EQ(sony.Split[0].Ratio, 200000);
    EXPECT_NE(sony.Split[1].Date, 20240111);

    // A second run the same morning opens no second day bar.
    CommSink third;
    ASSERT_TRUE(run(third));
    EXPECT_EQ(dates().Row[0], d.Row[0]);
    EXPECT_EQ(indexOf(6758).Split[1].Date, sony.Split[1].Date);
}

TEST_F(CommRun, UncheckedKindsChangeNothing)
{
    CommSink sink;
    TScreenData data(folder, &sink);
    TScreenComm comm(data, &sink);
    EXPECT_FALSE(comm.RunCommunication(false, false, false, false));
    EXPECT_EQ(sink.progress, QStringList{QStringLiteral("受信するデータにチェックをしてください")});
    EXPECT_TRUE(snapshot(folder).empty());
    EXPECT_TRUE(server->requestLog(QStringLiteral("data")).isEmpty());
}

TEST_F(CommRun, BalancerFailuresFallBackToAKnownServer)
{
    for (const char* rule : {"balancer refuse", "balancer answer=S0E", "balancer answer=garbage"}) {
        SCOPED_TRACE(rule);
        ASSERT_TRUE(server->clearFaults());
        ASSERT_TRUE(server->fault(QString::fromLatin1(rule)));
        CommSink sink;
        TScreenData data(folder, &sink);
        TScreenComm comm(data, &sink);
        comm.Settings = LoadCommSettings();
        comm.Settings.StoredLoginText = server->demoLoginText().trimmed();
        EXPECT_EQ(comm.RequestReceiverAddress(), 0);
        EXPECT_EQ(comm.ReceiveServerAddress, QStringLiteral("127.0.0.1"));
        // Refused and "S0E" fall back to a random known server; a garbage answer keeps the address.
        EXPECT_TRUE(QString::fromLatin1(rule).contains(QLatin1String("garbage"))
                        ? sink.trace.contains(QStringLiteral("Random Address!"))
                        : sink.trace.contains(QStringLiteral("Receiver Address (127.0.0.1)")))
            << sink.trace.join(u'\n').toStdString();
        EXPECT_EQ(server->requestLog(QStringLiteral("balancer")).isEmpty(),
                  QString::fromLatin1(rule).contains(QLatin1String("refuse")));
        EXPECT_EQ(comm.GetSockData(83), 0);
    }
    ASSERT_TRUE(server->clearFaults());
    // The query carries the fields as they are held, unpadded, and the login stays out of the trace.
    ASSERT_TRUE(server->control(QStringLiteral("clear log")).startsWith(QLatin1String("OK")));
    OneRequest one(folder, server->demoLoginText().trimmed());
    const CommSink& sink = one.sink;
    EXPECT_EQ(one.comm.RequestReceiverAddress(), 0);
    EXPECT_TRUE(sink.trace.contains(QStringLiteral("Receiver Address [127.0.0.1]")))
        << sink.trace.join(u'\n').toStdString();
    EXPECT_EQ(server->requestLog(QStringLiteral("balancer")),
              QList<QByteArray>{"B4        " + server->demoLoginText().trimmed().toLatin1() + "000000127.0.0.1"});
    EXPECT_FALSE(sink.trace.join(u'\n').contains(server->demoPassword()));
}

// However the balancer splits its answer, the address is read once the answer's head is whole; a
// head cut by the balancer's close is not taken.
TEST_F(CommRun, TheBalancersAnswerIsReadOnceItsHeadIsWhole)
{
    ASSERT_TRUE(server->control(QStringLiteral("address 192.168.1.10")).startsWith(QLatin1String("OK")));
    struct Case {
        const char* rule;
        bool taken;
    };
    const Case cases[] = {
        {"balancer split=13,rest gap=300", true},
        {"balancer split=5,rest gap=300", true},
        {"balancer split=1,1,1,1,rest gap=100", true},
        {"balancer drop=14", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        ASSERT_TRUE(server->clearFaults());
        ASSERT_TRUE(server->fault(QString::fromLatin1(c.rule)));
        OneRequest one(folder, server->demoLoginText().trimmed());
        EXPECT_EQ(one.comm.RequestReceiverAddress(), 0);
        EXPECT_EQ(one.comm.ReceiveServerAddress,
                  c.taken ? QStringLiteral("192.168.1.10") : QStringLiteral("127.0.0.1"));
        const CommSink& sink = one.sink;
        EXPECT_EQ(sink.trace.contains(QStringLiteral("Random Address!")), !c.taken)
            << sink.trace.join(u'\n').toStdString();
    }
}

TEST_F(CommRun, DataServerFaultsEndAsTheirCodes)
{
    const RequestCase cases[] = {
        {"no data", "data mode=86 answer=NoData", 86, 13},
        {"server error", "data mode=105 answer=Error!", 105, 9},
        // "Error!" with the connection held open is the server's error, not the time-out;
        // "NoData" behind it within the moment still wins.
        {"server error, connection held open", "data mode=105 answer=Error! end=stall", 105, 9},
        {"error and no data held open", "data mode=86 answer=Error!NoData split=6,rest gap=10 end=stall", 86, 13},
        {"slow steady reply", "data mode=83 split=4,4,4,4,4,4,rest gap=400", 83, 8},
        {"reply cut off", "data mode=84 drop=333", 84, 105},
        {"reply beyond the buffer", "data mode=84 oversize=2430000", 84, 105},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(server->clearFaults());
        ASSERT_TRUE(server->fault(QString::fromLatin1(c.rule)));
        OneRequest one(folder);
        TScreenComm& comm = one.comm;
        CommSink& sink = one.sink;
        // Only the time-out case waits for it; no other may end as one.
        const int timeOut = c.result == 8 ? 1500 : 60000;
        comm.Settings.TimeOut = {timeOut, timeOut, timeOut};
        EXPECT_EQ(comm.GetSockData(c.mode), c.result) << sink.trace.join(u'\n').toStdString();
        EXPECT_EQ(comm.Received.LatestCount(), 0) << "nothing stored";
        EXPECT_TRUE(sink.trace.contains(QStringLiteral("SocketError#1 :%1").arg(c.result)));
    }
    EXPECT_EQ(SocketErrorText(8), QStringLiteral("SocketError [SocketTimeOut]"));
    EXPECT_EQ(SocketErrorText(13), QStringLiteral("[No Demand Data]"));
    EXPECT_EQ(SocketErrorText(105), QStringLiteral("正常に受信できませんでした. [105]"));
    EXPECT_EQ(SocketErrorText(10061), QStringLiteral("接続が拒否されました [10061]"));
    EXPECT_EQ(SocketErrorText(110), QStringLiteral("ClientSocketError [110]"));
    EXPECT_EQ(SocketErrorText(65535), QString());
}

// Over every shape of the exchange a data server may use (test::kExchangeShapes). Whatever comes
// with the Ready answer goes with it, so every shape receives what the plain one does. A frame the
// server closed before its end did not come correctly: nothing is taken, no file touched.
TEST_F(CommRun, EveryShapeOfTheExchangeReceivesTheSameReply)
{
    const RequestCase cases[] = {
        {"dates", "data mode=83", 83, 0},
        {"latest values", "data mode=84", 84, 0},
        {"error and no data", "data mode=105 answer=Error!NoData", 105, 13},
        {"error, connection held open", "data mode=105 answer=Error! end=stall", 105, 9},
    };
    std::map<int, QByteArray> plain; // what each mode received in the plain exchange
    for (const test::ExchangeShape& shape : test::kExchangeShapes) {
        for (const RequestCase& c : cases) {
            SCOPED_TRACE(std::string(shape.name) + ": " + c.what);
            ASSERT_TRUE(test::UseExchangeShape(*server, shape, c.rule));
            const bool broken = shape.cut && c.result == 0;
            const auto files = snapshot(folder, true);
            OneRequest one(folder);
            const TScreenComm& comm = one.comm;
            EXPECT_EQ(one.comm.GetSockData(c.mode), broken ? 105 : c.result)
                << one.sink.trace.join(u'\n').toStdString();
            // The date reply's text as the run traces it, to its last byte (the week-start flag).
            const auto dateText = [&one] {
                const QStringList& t = one.sink.trace;
                for (qsizetype at = 1; at < t.size(); ++at)
                    if (t[at].startsWith(QLatin1String("IndexDateTimeStr>>")))
                        return t[at - 1].toLatin1();
                return QByteArray();
            };
            const QByteArray got =
                c.mode == 83
                    ? (comm.Dates.indexDate + u'|' + comm.Dates.stockDate + u'|' + comm.Dates.marginDate).toLatin1() +
                          '|' + dateText()
                    : comm.Received.Latest;
            if (broken) {
                EXPECT_TRUE(one.sink.trace.contains(QStringLiteral("SocketError#1 :105")));
                EXPECT_EQ(got, c.mode == 83 ? QByteArray("|||") : QByteArray());
                EXPECT_EQ(snapshot(folder, true), files);
                continue;
            }
            if (!plain.count(c.mode))
                plain[c.mode] = got;
            EXPECT_EQ(got, plain[c.mode]);
        }
    }
    EXPECT_TRUE(plain[83].startsWith("20240110|")) << plain[83].constData();
    // The three dates and the reply's 28 characters (the flags follow the two archive dates).
    EXPECT_EQ(plain[83].size(), 28 + 1 + 28) << plain[83].constData();
    EXPECT_GT(plain[84].size(), 0);
}

TEST_F(CommRun, NoFiveMinuteDataContinuesWithoutIt)
{
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=86 answer=NoData")));
    CommSink sink;
    ASSERT_TRUE(run(sink)) << sink.progress.join(u'\n').toStdString();
    EXPECT_TRUE(sink.progress.contains(QStringLiteral("５分足データはありません。")));
    EXPECT_FALSE(sink.progress.contains(QStringLiteral("最新５分足データ更新完了")));
    EXPECT_TRUE(sink.progress.contains(QStringLiteral("最新日足データ更新完了")));
    EXPECT_EQ(sink.status.last(), QStringLiteral("すべての処理が完了しました"));
}

TEST_F(CommRun, ArchiveFaultsEndTheRunAndLeaveTheDatabase)
{
    CommSink good;
    ASSERT_TRUE(run(good));
    // The next day's archives are needed.
    ASSERT_TRUE(server->control(QStringLiteral("clock 2024-01-11 15:30")).startsWith(QLatin1String("OK")));
    ASSERT_TRUE(server->control(QStringLiteral("screening 5")).startsWith(QLatin1String("OK")));
    const auto before = snapshot(folder);
    const QString dayArchive = QStringLiteral("V012401110501.EXE");
    ASSERT_TRUE(QFile::exists(QDir(server->filesDir()).filePath(dayArchive)));

    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void(TScreenComm&)> prepare;
        QString progress; // a progress line the run ends with
        QString box;      // the first line of its message box
    };
    const Case cases[] = {
        {"wrong password",
         [] {},
         [](TScreenComm& c) { c.Settings.FtpPassword = QStringLiteral("abc123def"); },
         QStringLiteral("FTPエラー qvsuser  ログインに失敗しました"),
         {}},
        {"missing archive",
         [&] { QFile::remove(QDir(server->filesDir()).filePath(dayArchive)); },
         {},
         QStringLiteral("FTPエラー ") + dayArchive + QStringLiteral(" ファイルが見つかりません"),
         {}},
        {"truncated archive",
         [&] {
             ASSERT_TRUE(server->control(QStringLiteral("screening 5 1 truncated")).startsWith(QLatin1String("OK")));
         },
         {},
         {},
         folder + QStringLiteral("V01REALDAY.CMPの解凍に失敗しました")},
        {"data connection dropped",
         [&] { server->ftpFault(QStringLiteral("drop=2000")); },
         {},
         QStringLiteral("日足データ受信失敗"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        CommSink sink;
        EXPECT_FALSE(run(sink, c.prepare));
        if (!c.progress.isEmpty()) {
            EXPECT_TRUE(sink.progress.contains(c.progress)) << sink.progress.join(u'\n').toStdString();
        }
        if (!c.box.isEmpty()) {
            ASSERT_FALSE(sink.boxes.isEmpty());
            EXPECT_EQ(sink.boxes.first().line1, c.box);
            EXPECT_EQ(sink.boxes.first().line2, QStringLiteral("再度通信処理を行ってください"));
        }
        // The database and the receive dates are as they were (the archive itself may stay).
        auto after = snapshot(folder);
        for (auto it = after.begin(); it != after.end();)
            it = it->first.endsWith(QLatin1String(".EXE")) ? after.erase(it) : std::next(it);
        for (const auto& [name, bytes] : before)
            EXPECT_EQ(after[name], bytes) << name.toStdString();
        server->ftpFault(QString());
        ASSERT_TRUE(server->control(QStringLiteral("screening 5")).startsWith(QLatin1String("OK")));
    }
}

TEST_F(CommRun, StopDuringAThrottledTransfer)
{
    server->ftpFault(QStringLiteral("throttle=2000"));
    CommSink sink;
    TScreenComm* running = nullptr;
    // The stop button, pressed once the day archive has begun to arrive.
    sink.onProcess = [&] {
        if (running && !sink.status.isEmpty() && sink.status.last() == QStringLiteral("日足データ受信") &&
            sink.progressPos > 0)
            running->Abort = true;
    };
    EXPECT_FALSE(run(sink, [&](TScreenComm& c) { running = &c; }));
    EXPECT_TRUE(sink.progress.contains(QStringLiteral("FTPエラー 中断しました。再度受信が必要です。")))
        << sink.progress.join(u'\n').toStdString() << sink.trace.join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("SCGIDX.DAT")));
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
}

namespace {
class CommRunWhileTheArchivesAreBuilt : public CommRun {
    bool archivesAtStart() const override { return false; }
};
} // namespace

// The run command has the server build the archives as it starts, and a user may start a run
// before they are written: the file server holds the download of an archive still being made
// until the file is there, and the run gets it whole instead of "file not found".
TEST_F(CommRunWhileTheArchivesAreBuilt, ADownloadOfAnArchiveStillBeingMadeWaitsForIt)
{
    // The build waits until the file server holds the download, however fast the machine.
    ASSERT_EQ(server->control(QStringLiteral("screening hold")), QStringLiteral("OK"));
    const auto build = server->openControl("screening 5\n");
    ASSERT_TRUE(build);
    QByteArray answers;
    // Generous: the sanitizer build on a loaded machine draws the archives slowly.
    const int wait = 300000;
    // The token's answer comes as the command is taken.
    ASSERT_TRUE(test::TestServer::readControlAnswers(*build, answers, 1, wait)) << answers.toStdString();
    ASSERT_EQ(answers, QByteArray("OK\n"));

    const QString dayArchive = QStringLiteral("V012401090501.EXE");
    CommSink sink;
    bool released = false;
    sink.onProcess = [&] {
        if (!released && server->ftpLog().filter(QStringLiteral("WAIT ")).join(u' ').contains(dayArchive)) {
            released = true;
            EXPECT_EQ(server->control(QStringLiteral("screening release")), QStringLiteral("OK"));
        }
    };
    EXPECT_TRUE(run(sink)) << sink.progress.join(u'\n').toStdString();
    EXPECT_TRUE(released) << "the download did not wait: " << server->ftpLog().join(u'\n').toStdString();
    EXPECT_TRUE(sink.progress.filter(QStringLiteral("FTPエラー")).isEmpty()) << sink.progress.join(u'\n').toStdString();
    EXPECT_TRUE(sink.progress.contains(QStringLiteral("日足データ受信完了")))
        << sink.progress.join(u'\n').toStdString();
    EXPECT_TRUE(retrieved().contains(QStringLiteral("RETR /") + dayArchive)) << retrieved().join(u' ').toStdString();
    EXPECT_EQ(sink.status.last(), QStringLiteral("すべての処理が完了しました"));
    // The whole archive: every day of 7203 is in the database.
    EXPECT_EQ(indexOf(7203).at(1, 1).Count, 500);
    // The build has answered meanwhile.
    ASSERT_TRUE(test::TestServer::readControlAnswers(*build, answers, 2, wait)) << answers.toStdString();
    EXPECT_TRUE(answers.split('\n').value(1).startsWith("OK " + dayArchive.toLatin1())) << answers.toStdString();
}

TEST(ScreenComm, ArchiveNamesTakeLettersAndDigitsOnly)
{
    TScreenDates d;
    d.stockDate = QStringLiteral("202401090");
    d.marginDate = QStringLiteral("202312290");
    EXPECT_EQ(ArchiveName(1, 5, d), QStringLiteral("V012401090501.EXE"));
    EXPECT_EQ(ArchiveName(4, 3, d), QStringLiteral("V012312290304.EXE"));
    EXPECT_EQ(ArchiveName(9, 1, d), QStringLiteral("V012401090009.EXE"));
    d.stockDate = QStringLiteral("20../../0");
    EXPECT_EQ(ArchiveName(1, 5, d), QString());
    d.stockDate = QStringLiteral("2024");
    EXPECT_EQ(ArchiveName(1, 5, d), QString());
}

// The date reply: an index date of 8 digits, the other dates free of control characters (they
// become lines of the receive-date file, where a line break would shift every later kind's date);
// a damaged reply leaves the dates as they were.
TEST(ScreenComm, DateRepliesAreTakenOnlyWhenTheirDatesCanBeStored)
{
    struct Case {
        const char* what;
        QByteArray reply;
        bool taken;
        const char* stockDate;
        int weekEnd;
    };
    // Index date, stock date (9), week-end flag, margin date (9), week-start flag.
    const Case cases[] = {
        {"whole", "2024121620241213002024121301", true, "202412130", 0},
        {"index date only", "20241216", true, "", 1},
        {"a letter in the index date", "2024121x20241213002024121301", false, "", 0},
        {"a line break in the stock date", "202412162\n241213002024121301", false, "", 0},
        {"a carriage return in the margin date", "2024121620241213002024\r21301", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScreenDates d;
        d.indexDate = QStringLiteral("kept");
        EXPECT_EQ(ParseScreenDates(c.reply, d), c.taken);
        if (!c.taken) {
            EXPECT_EQ(d.indexDate, QStringLiteral("kept"));
            continue;
        }
        EXPECT_EQ(d.indexDate, QStringLiteral("20241216"));
        EXPECT_EQ(d.stockDate, QString::fromLatin1(c.stockDate));
        EXPECT_EQ(d.weekEndFlag, c.weekEnd);
    }
}

TEST(ScreenComm, ServerAddressesAreDottedOrHostNames)
{
    for (const char* good : {"127.0.0.1", "10.0.0.255", "data1.example.jp", "localhost"})
        EXPECT_TRUE(IsServerAddress(QString::fromLatin1(good))) << good;
    for (const char* bad : {"", "1.2.3", "256.1.1.1", "1.2.3.4.5", "a b", "-x.jp", "x..jp", "S1E@#", "../x"})
        EXPECT_FALSE(IsServerAddress(QString::fromLatin1(bad))) << bad;
}

TEST_F(CommRun, ProgramUpdatePlacesADataFileRefusesTheRestAndChecksOncePerDay)
{
    QTemporaryDir programDir;
    const QString remote = QDir(server->filesDir()).filePath(QStringLiteral("autoupdate"));
    QDir().mkpath(remote);
    auto put = [&](const QString& name, const QByteArray& bytes) { writeBytes(remote + u'/' + name, bytes); };
    put(QStringLiteral("NEWDATA.DAT"), "new data");
    put(QStringLiteral("SETUP.EXE"), "MZ......");
    writeBytes(folder + QStringLiteral("NEWDATA.DAT"), "old data");
    const RegKey screen = RegKey::openCurrentUser(QStringLiteral("SOFTWARE\\DWL\\QVSCREENING"));
    auto updateNo = [&] {
        int32_t n = -1;
        RegReadInteger(screen, QStringLiteral("UpDateNo"), n);
        return n;
    };
    auto checked = [&] {
        QString v;
        RegReadString(screen, QStringLiteral("UpDateCheck"), v);
        return v;
    };

    struct Case {
        const char* what;
        QByteArray list;
        int status;
        int updateNo;       // stored afterwards
        QByteArray data;    // NEWDATA.DAT in the data folder afterwards
        const char* traced; // a line of the trace
    };
    const Case cases[] = {
        {"size mismatch", "00002 0 1 x NEWDATA.DAT 5\r\n", 7, -1, "old data", "→→FileSize Comp Error!"},
        {"program folder entry", "00002 0 1 x NEWDATA.DAT 8\r\n00003 0 0 x qvscreen 8\r\n", 7, 2, "new data",
         "■ダウンロード失敗 (qvscreen)"},
        {"entry to be run", "00004 1 1 x SETUP.EXE 8\r\n", 8, 2, "new data", "→→CreateProcessExec Error!"},
        {"path in the name", "00004 0 1 x ../../x 8\r\n", 6, 2, "new data", "→→GetRecvFileInfo Error!"},
        {"all at or below the installed number", "00002 0 1 x NEWDATA.DAT 8\r\n", 1, 2, "new data", "■更新なし"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(QStringLiteral("QVSUPDATE.TXT"), c.list);
        CommSink sink;
        TScreenData data(folder, &sink);
        TScreenComm comm(data, &sink);
        comm.Settings = LoadCommSettings();
        comm.Settings.StoredLoginText = server->demoLoginText().trimmed();
        TFileUpDate update(comm, folder, programDir.path());
        update.PauseMs = 0;
        update.RunProgramUpdate(QStringLiteral("20240110"));
        EXPECT_EQ(update.Status, c.status) << sink.trace.join(u'\n').toStdString();
        EXPECT_EQ(updateNo(), c.updateNo);
        EXPECT_EQ(readBytes(folder + QStringLiteral("NEWDATA.DAT")), c.data);
        EXPECT_TRUE(sink.trace.contains(QString::fromUtf8(c.traced))) << sink.trace.join(u'\n').toStdString();
        EXPECT_EQ(sink.trace.last(), UpdateStatusText(c.status, c.status != 1));
        EXPECT_EQ(checked(), c.status == 1 ? QStringLiteral("20240110") : QString());
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("SETUP.EXE")));
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("QVSUPDATE.TXT")));
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(programDir.path()).isEmpty());
    }

    // Checked today: the next run of the day asks for nothing.
    const int fetched = server->ftpLog().size();
    CommSink sink;
    TScreenData data(folder, &sink);
    TScreenComm comm(data, &sink);
    comm.Settings = LoadCommSettings();
    TFileUpDate again(comm, folder, programDir.path());
    again.RunProgramUpdate(QStringLiteral("20240110"));
    EXPECT_EQ(server->ftpLog().size(), fetched);
    EXPECT_TRUE(sink.trace.isEmpty());
}

TEST(ScreenUpdate, ListLinesAreParsedByPosition)
{
    TUpdateEntry e;
    ASSERT_TRUE(ParseUpdateLine(QStringLiteral("00012 1 1 skip QVSDATA.DAT 1234"), e));
    EXPECT_EQ(e.Number, 12);
    EXPECT_TRUE(e.Run);
    EXPECT_TRUE(e.DataFolder);
    EXPECT_EQ(e.FileName, QStringLiteral("QVSDATA.DAT"));
    EXPECT_EQ(e.Size, 1234);
    for (const char* bad : {"", "00012", "00012 2 1 a B 1", "0001x 0 1 a B 1", "00012 0 1 a B", "00012 0 1 a B -1",
                            "00012 0 1 a /etc/passwd 1", "00012 0 1 a .. 1", "00012 0 1 a B 1 extra"})
        EXPECT_FALSE(ParseUpdateLine(QString::fromLatin1(bad), e)) << bad;
}

namespace {

// Folder contents as hashes, to compare many states cheaply.
using FolderHashes = std::map<QString, QByteArray>;
FolderHashes hashes(const std::map<QString, QByteArray>& files)
{
    FolderHashes out;
    for (const auto& [name, bytes] : files)
        out[name] = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    return out;
}

void restoreFolder(const QString& folder, const std::map<QString, QByteArray>& files)
{
    for (const QString& n : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!files.count(n))
            QFile::remove(folder + n);
    for (const auto& [name, bytes] : files) {
        QFile::remove(folder + name);
        writeBytes(folder + name, bytes);
    }
}

// What the kill test learns along one run: at each of its write points after the first, the
// folder as a kill -9 there leaves it (nothing the process buffers reaches the files), and what
// the next start makes of that. The next start runs on a copy, so the run itself goes on.
struct KillSweep {
    QString folder;
    QString scratch; // the copy the next start recovers
    bool started = false;
    bool recovering = false;
    std::map<QString, QByteArray> before;
    std::vector<std::pair<std::string, FolderHashes>> found; // where the run stood, what the next start saw
    int total = 0;
};
KillSweep* g_sweep = nullptr;

// Every file of `from` (hidden ones too) copied into the emptied folder `to`. Plain writes: the
// copy is read back at once, it need not reach the disk. Copied by the system, and hashed below
// a block at a time: whole files in memory at every one of the hundreds of points were most of
// the sweep's time under the sanitizers.
void copyFolder(const QString& from, const QString& to)
{
    for (const QString& n : QDir(to).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(to + n);
    for (const QString& n : QDir(from).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        std::error_code ec;
        std::filesystem::copy_file((from + n).toStdString(), (to + n).toStdString(), ec);
        ASSERT_FALSE(ec) << n.toStdString() << ": " << ec.message();
    }
}

FolderHashes hashFolder(const QString& folder)
{
    FolderHashes out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString p = it.next();
        QFile f(p);
        QCryptographicHash h(QCryptographicHash::Sha1);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly) && h.addData(&f)) << p.toStdString();
        out[QFileInfo(p).fileName()] = h.result();
    }
    return out;
}

// Before each write point of the run (the file layer's steps, and the checked writer's once the
// first is passed): the first one takes the database as it was; each later one stands for a
// kill there.
void sweepAtWritePoint(const char* what)
{
    KillSweep& s = *g_sweep;
    if (s.recovering)
        return; // the next start's own steps on the copy
    if (!s.started) {
        s.started = true;
        s.before = snapshot(s.folder, true);
        return;
    }
    ++s.total;
    copyFolder(s.folder, s.scratch);
    s.recovering = true;
    TScreenData(s.scratch).RecoverInterruptedUpdate();
    s.recovering = false;
    s.found.emplace_back(what, hashFolder(s.scratch));
}

class CommRunKilled : public CommRun {
protected:
    // One run of the server's present state, standing for a kill at each of its writes after the
    // first; each time the next start must find the database before the run or the clean run's.
    // Names ending with one of `notDatabase` (downloaded files a run deletes) are not compared.
    void sweepKills(const QStringList& notDatabase = {})
    {
        // The next start's copy is made at every point: in memory where the system has a
        // memory file system, so the sweep does not wait on the disk.
        const QString shm = QStringLiteral("/dev/shm");
        QTemporaryDir scratch(QFileInfo(shm).isWritable() ? shm + QStringLiteral("/qvkill-XXXXXX")
                                                          : QDir::tempPath() + QStringLiteral("/qvkill-XXXXXX"));
        ASSERT_TRUE(scratch.isValid());
        KillSweep sweep;
        sweep.folder = folder;
        sweep.scratch = scratch.path() + u'/';
        g_sweep = &sweep;
        files::setWritePointHook(&sweepAtWritePoint);
        setWriteFaultHook([](const QString&, WriteStep) {
            if (g_sweep->started)
                sweepAtWritePoint("checked");
            return true;
        });
        CommSink clean;
        const bool ok = run(clean);
        files::setWritePointHook(nullptr);
        setWriteFaultHook({});
        g_sweep = nullptr;
        // The run that went through every point ends as a clean run does.
        ASSERT_TRUE(ok) << clean.progress.join(u'\n').toStdString() << clean.text().toStdString();
        ASSERT_TRUE(sweep.started);
        before = sweep.before;
        after = snapshot(folder, true);
        ASSERT_NE(after, before);
        auto database = [&](FolderHashes h) {
            for (auto it = h.begin(); it != h.end();)
                it = std::any_of(notDatabase.begin(), notDatabase.end(),
                                 [&](const QString& e) { return it->first.endsWith(e); })
                         ? h.erase(it)
                         : std::next(it);
            return h;
        };
        const FolderHashes oldDb = database(hashes(before)), newDb = database(hashes(after));
        int olds = 0, news = 0, point = 0;
        for (const auto& [at, found] : sweep.found) {
            ++point;
            const FolderHashes db = database(found);
            if (db == oldDb) {
                ++olds;
            } else if (db == newDb) {
                ++news;
            } else {
                QStringList differ;
                for (const auto& [name, hash] : db)
                    if (!oldDb.count(name) || oldDb.at(name) != hash)
                        differ << name;
                ADD_FAILURE() << "a mix after a kill at write " << point << " (" << at
                              << "): " << differ.join(u' ').toStdString();
            }
        }
        EXPECT_EQ(int(sweep.found.size()), sweep.total);
        EXPECT_GT(olds, 0);
        EXPECT_GT(news, 0) << "a kill after the journal is finished by the next start";
        points = sweep.total;
    }
    std::map<QString, QByteArray> before, after;
    int points = 0;
};

} // namespace

// The database filled at 10:30, the clock at 14:00: the run adds today's later five-minute
// slots, the day's running bars and the latest values, record by record. Killed at any write,
// the next start finds the database as it was before the run or as the run leaves it, never a
// mix; and a run after the kill leaves the five-minute bars a clean run leaves.
TEST_F(CommRunKilled, AKillAtAnyWriteOfTheUpdateLeavesTheOldOrTheNewDatabase)
{
    CommSink first;
    ASSERT_TRUE(run(first));
    ASSERT_TRUE(server->control(QStringLiteral("clock 2024-01-10 14:00")).startsWith(QLatin1String("OK")));
    sweepKills();
    EXPECT_GT(points, 100) << "every record write is a point";

    // Killed half way or just before the end, started again, run again: the five-minute bars and
    // the rest of the database equal the clean run's.
    for (int at : {points / 2, points - 1}) {
        SCOPED_TRACE(at);
        restoreFolder(folder, before);
        const test::KilledChild child = test::forkKilledAt(at);
        if (child.inChild) {
            CommSink s;
            ::_exit(run(s) ? 0 : 1);
        }
        ASSERT_EQ(child.end, test::ChildEnd::Killed);
        CommSink again;
        ASSERT_TRUE(run(again)) << again.progress.join(u'\n').toStdString();
        const auto rerun = snapshot(folder);
        for (const char* name : {"SCGM05.DAT", "SCGDATE.DAT", "SCGIDX.DAT", "SCGDAY.DAT", "SCRVDATE.DAT"})
            EXPECT_TRUE(rerun.at(QString::fromLatin1(name)) == after.at(QString::fromLatin1(name))) << name;
    }
}

// The next day after the close: new archives of every kind are expanded, then the latest values
// folded in, all in one switch.
TEST_F(CommRunKilled, AKillAtAnyWriteOfTheExpansionsAndTheUpdateLeavesTheOldOrTheNewDatabase)
{
    ASSERT_TRUE(server->control(QStringLiteral("clock 2024-01-10 15:30")).startsWith(QLatin1String("OK")));
    ASSERT_TRUE(server->control(QStringLiteral("screening 5")).startsWith(QLatin1String("OK")));
    CommSink first;
    ASSERT_TRUE(run(first));
    ASSERT_TRUE(server->control(QStringLiteral("clock 2024-01-11 15:30")).startsWith(QLatin1String("OK")));
    ASSERT_TRUE(server->control(QStringLiteral("screening 5")).startsWith(QLatin1String("OK")));
    // The compressed files of the archives are read and deleted on the way.
    sweepKills({QStringLiteral(".CMP")});
    EXPECT_EQ(TScreenData(folder).ReadReceiveDates()[0], QStringLiteral("5202401110"));
}

// A damaged week archive resets the database after the day's expansion went through: the
// receive dates go with it, so the next run fetches the day again instead of updating a day
// file that no longer exists.
TEST_F(CommRun, AResetDuringTheExpansionsLeavesNoReceiveDateBehind)
{
    ASSERT_TRUE(server->control(QStringLiteral("screening 5 2 kind13")).startsWith(QLatin1String("OK")));
    CommSink damaged;
    EXPECT_FALSE(run(damaged));
    ASSERT_FALSE(damaged.boxes.isEmpty());
    EXPECT_EQ(damaged.boxes.first().line1, QStringLiteral("予備データ構成フラグが使用されています"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("SCGDAY.DAT")));
    for (const QString& line : TScreenData(folder).ReadReceiveDates())
        EXPECT_EQ(line.toStdString(), "0000000000");

    ASSERT_TRUE(server->control(QStringLiteral("screening 5")).startsWith(QLatin1String("OK")));
    CommSink good;
    ASSERT_TRUE(run(good)) << good.progress.join(u'\n').toStdString() << good.text().toStdString();
    EXPECT_TRUE(good.progress.contains(QStringLiteral("最新日足データ更新完了")));
    EXPECT_EQ(TScreenData(folder).ReadReceiveDates()[0], QStringLiteral("5202401090"));
}

// Files the run may not grow beyond 1 MB (the index is 7 MB): its staged copy cannot be written.
// The run ends with the I/O box, and the database is the one before the run, not reset.
TEST_F(CommRun, AFullDiskDuringTheUpdateKeepsTheDatabaseWhole)
{
    CommSink first;
    ASSERT_TRUE(run(first));
    ASSERT_TRUE(server->control(QStringLiteral("clock 2024-01-10 14:00")).startsWith(QLatin1String("OK")));
    const auto before = snapshot(folder);
    const test::KilledChild child = test::forkKilledAt(0);
    if (child.inChild) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{1 << 20, 1 << 20};
        CommSink sink;
        const bool ran = ::setrlimit(RLIMIT_FSIZE, &small) == 0 && run(sink);
        const bool told = !sink.boxes.isEmpty() && sink.boxes.last().title == QStringLiteral("ＩＯエラー") &&
                          sink.boxes.last().line1 == folder + QStringLiteral("SCGIDX.DATの書き込みに失敗しました") &&
                          !sink.boxes.last().line2.isEmpty();
        ::_exit(!ran && told ? 0 : 1);
    }
    EXPECT_EQ(child.end, test::ChildEnd::Finished) << "the run fails and says why";
    EXPECT_EQ(snapshot(folder), before);
    CommSink again;
    EXPECT_TRUE(run(again)) << again.text().toStdString();
    EXPECT_NE(snapshot(folder), before);
}
