// The hand-off to the main program: code files, message parameters, the windows that receive
// them, and the rule for a code file that cannot be written.
#include "core/ui/HandOff.h"

#include "core/tests/ui/CoreWinTestApp.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace qv;

namespace {

struct Received {
    uint32_t msg = 0;
    int64_t wp = 0, lp = 0;
    QByteArray fileAtArrival; // the code file as it stood when the message came
};

class HandOff : public ::testing::Test {
protected:
    void SetUp() override
    {
        corewintest::ensureApp();
        ASSERT_TRUE(bus.isValid() && data.isValid());
        qputenv("QV_BUS_DIR", bus.path().toLocal8Bit());
        folder = data.path() + u'/';
    }
    void TearDown() override
    {
        windows.clear();
        qunsetenv("QV_BUS_DIR");
    }
    // A window on the bus that records what it receives and reads the code file it names.
    std::vector<Received>& addWindow(const QString& cls, const QString& caption)
    {
        auto w = std::make_unique<BusEndpoint>(nullptr, cls, caption);
        auto log = std::make_shared<std::vector<Received>>();
        logs.push_back(log);
        const QString f = folder;
        w->OnMessage = [log, f](uint32_t msg, int64_t wp, int64_t lp) {
            Received r{msg, wp, lp, {}};
            QFile file(msg == WM_QV_RELOADBOARD ? f + QStringLiteral("SCQVCODE.DAT")
                                                : f + ResultListFileName(HighHalf(lp)));
            if (file.open(QIODevice::ReadOnly))
                r.fileAtArrival = file.readAll();
            log->push_back(r);
            return int64_t(0);
        };
        EXPECT_TRUE(w->Register());
        windows.push_back(std::move(w));
        return *log;
    }

    QTemporaryDir bus, data;
    QString folder;
    std::vector<std::unique_ptr<BusEndpoint>> windows;
    std::vector<std::shared_ptr<std::vector<Received>>> logs;
};

const std::vector<THandOffStock> kStocks = {
    {QStringLiteral("1301"), 1}, {QStringLiteral("7203"), 3}, {QStringLiteral("9984"), 4}};

} // namespace

TEST_F(HandOff, CodeFileBytes)
{
    EXPECT_EQ(ResultListBytes(DatedListHeader(20240301, QStringLiteral("ABC")), kStocks),
              QByteArray("20240301ABC\r\n130117203399844"));
    // The title is cut at a whole character within 32 bytes.
    EXPECT_EQ(DatedListHeader(20240301, QString(17, QChar(u'あ'))), "20240301" + QByteArray("\x82\xa0").repeated(16));
    EXPECT_EQ(BoardCodeBytes({{QStringLiteral("13"), 1}, {QStringLiteral("7203"), 5}}),
              QByteArray("00131\r\n72035\r\n"));
    std::vector<THandOffStock> many(31, {QStringLiteral("1301"), 1});
    EXPECT_EQ(BoardCodeBytes(many).count("\r\n"), 30);
    EXPECT_EQ(ResultListFileName(7), QStringLiteral("QVRES007.COD"));
}

TEST_F(HandOff, ChartParametersFollowKindMarksAndSource)
{
    std::vector<Received>& main = addWindow(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel Version 4.75"));
    std::vector<Received>& other = addWindow(QStringLiteral("TQVMainFrame"), QStringLiteral("スクリーニング"));
    const QByteArray header = DatedListHeader(20240301, QStringLiteral("ABC"));
    for (int kind : {0, 1, 2, 3, 4, 9, 10, 11, 12, 13})
        for (int marked : {1, 2, 5})
            for (bool registered : {false, true}) {
                SCOPED_TRACE(testing::Message() << kind << " " << marked << " " << registered);
                main.clear();
                TListHandOff h{folder, 12, header, kStocks, 7203, 3, registered, marked};
                bool failed = false;
                EXPECT_EQ(HandOffChart(h, kind, [&](const QString&) { failed = true; }), 1);
                EXPECT_FALSE(failed);
                ASSERT_EQ(main.size(), 1u);
                EXPECT_EQ(main[0].msg, WM_QV_SHOWCHART);
                EXPECT_EQ(LowHalf(main[0].wp), 7203);
                EXPECT_EQ(HighHalf(main[0].wp), registered ? 103 : 3);
                EXPECT_EQ(LowHalf(main[0].lp), kind + (marked > 1 ? 200 : 100));
                EXPECT_EQ(HighHalf(main[0].lp), 12);
                EXPECT_EQ(main[0].fileAtArrival, ResultListBytes(header, kStocks)) << "written before the message";
            }
    // Company page: market digit without the list mark, the list number in the high half.
    main.clear();
    EXPECT_EQ(HandOffCompany({folder, 7, header, kStocks, 9984, 4, false, 1}, {}), 1);
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(main[0].msg, WM_QV_SHOWCOMPANY);
    EXPECT_EQ(main[0].wp, MakeParam(9984, 4));
    EXPECT_EQ(HighHalf(main[0].lp), 7);
    EXPECT_EQ(main[0].fileAtArrival, ResultListBytes(header, kStocks));
    // A kind the main program does not know is not sent.
    EXPECT_EQ(HandOffChart({folder, 7, header, kStocks, 9984, 4, false, 1}, 5, {}), 0);
    EXPECT_TRUE(other.empty()) << "a window without the product name in its caption receives nothing";
}

TEST_F(HandOff, BoardGoesToEveryMainWindow)
{
    std::vector<Received>& a = addWindow(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel Version 4.75"));
    std::vector<Received>& b = addWindow(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel Version 4.75 2"));
    std::vector<Received>& viewer = addWindow(QStringLiteral("TXKMainFrame"), QStringLiteral("Quorvel"));
    for (int table : {0, 1}) {
        a.clear();
        b.clear();
        EXPECT_EQ(HandOffBoard(folder, kStocks, table, false, {}), 2);
        for (auto* log : {&a, &b}) {
            ASSERT_EQ(log->size(), 1u);
            EXPECT_EQ((*log)[0].msg, WM_QV_RELOADBOARD);
            EXPECT_EQ((*log)[0].wp, table);
            EXPECT_EQ((*log)[0].lp, 0);
            EXPECT_EQ((*log)[0].fileAtArrival, QByteArray("13011\r\n72033\r\n99844\r\n"));
        }
    }
    EXPECT_TRUE(viewer.empty());
    // Nothing marked: nothing written, nothing sent.
    EXPECT_EQ(HandOffBoard(folder, {}, 0, false, {}), 0);
    // A companion's own window of the main window's class (QVSmlton's) takes nothing.
    std::vector<Received>& own =
        addWindow(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel シミュレーションVersion 1.21"));
    SetHandOffOwnCaption(QStringLiteral("Quorvel シミュレーションVersion 1.21"));
    a.clear();
    EXPECT_EQ(HandOffBoard(folder, kStocks, 0, false, {}), 2);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_TRUE(own.empty());
    SetHandOffOwnCaption(QString());
}

TEST_F(HandOff, UnwritableCodeFileShowsTheErrorAndNeverPointsAtAnOldList)
{
    std::vector<Received>& main = addWindow(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel Version 4.75"));
    // A data folder that is a file: nothing can be created inside it, whoever runs the test.
    QFile blocker(data.path() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString bad = blocker.fileName() + u'/';
    QStringList reported;
    auto report = [&](const QString& path) { reported << path; };

    EXPECT_EQ(HandOffBoard(bad, kStocks, 0, false, report), 0);
    EXPECT_EQ(reported, QStringList{bad + QStringLiteral("SCQVCODE.DAT")});
    EXPECT_TRUE(main.empty()) << "a board hand-off sends nothing";

    reported.clear();
    EXPECT_EQ(HandOffChart({bad, 12, "x", kStocks, 7203, 3, true, 2}, 11, report), 1);
    EXPECT_EQ(reported, QStringList{bad + QStringLiteral("QVRES012.COD")});
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(main[0].wp, MakeParam(7203, 103));
    EXPECT_EQ(main[0].lp, MakeParam(11, 0)) << "the one stock, the plain kind, list 0";

    main.clear();
    EXPECT_EQ(HandOffCompany({bad, 12, "x", kStocks, 7203, 3, false, 2}, report), 1);
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(main[0].lp, MakeParam(0, 0));
}

TEST_F(HandOff, ChartGoesToTheNamedMainWindowAlone)
{
    std::vector<Received>& a = addWindow(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel Version 4.75"));
    std::vector<Received>& b = addWindow(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel Version 4.75 2"));
    std::vector<Received>& viewer = addWindow(QStringLiteral("TXKMainFrame"), QStringLiteral("Quorvel"));
    const QString named = windows[1]->Id();
    struct Case {
        QString hint;
        size_t toA, toB;
    } cases[] = {
        {named, 0, 1},                      // the named main window only
        {windows[2]->Id(), 1, 1},           // not a main window: every main window
        {QStringLiteral("999999-1"), 1, 1}, // gone: every main window
        {QString(), 1, 1},                  // none
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.hint.toStdString());
        a.clear();
        b.clear();
        SetMainWindowHint(k.hint);
        EXPECT_EQ(SendShowChartToMain(MakeParam(7203, 1), MakeParam(2, 0)), int(k.toA + k.toB));
        EXPECT_EQ(a.size(), k.toA);
        EXPECT_EQ(b.size(), k.toB);
    }
    // Other messages still go to every main window.
    SetMainWindowHint(named);
    a.clear();
    EXPECT_EQ(SendShowCompanyToMain(MakeParam(7203, 1), 0, false), 2);
    EXPECT_EQ(a.size(), 1u);
    SetMainWindowHint(QString());
    EXPECT_TRUE(viewer.empty());
}
