// The dump tool against the local test server: replies 110, 112 and 186 of a busy stock go
// through the data-server protocol into an engine and come out as bars of every interval.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include "testserver/harness/TestServer.h"

namespace {

QString toolPath()
{
    const QByteArray dir = qgetenv("QV_BIN_DIR");
    return QDir(dir.isEmpty() ? QStringLiteral(QV_BINARY_DIR "/bin") : QString::fromLocal8Bit(dir))
        .filePath(QStringLiteral("qvchartdump"));
}

} // namespace

TEST(ChartServerReplies, DumpToolLoadsTicksMinutesAndDays)
{
    int argc = 1;
    char name[] = "qv_chart_model_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    qv::test::TestServer::Options o;
    o.clock = QStringLiteral("2024-01-10 15:30");
    qv::test::TestServer server(o);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();

    QProcess p;
    p.start(toolPath(),
            {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(server.dataPort()),
             QStringLiteral("--code"), QStringLiteral("72031"), QStringLiteral("--bars"), QStringLiteral("2")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("tick reply: [1-9][0-9]* ticks, market kind 4")).match(out).hasMatch())
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("minute reply: 20 days, 302 slots a day, market kind 4")));
    EXPECT_TRUE(out.contains(QStringLiteral("day reply: 500 bars")));
    // The newest minute bar is the trading day's 15:00 bar; the newest day bar is the day itself.
    EXPECT_TRUE(out.contains(QStringLiteral("newest: key 101500")));
    EXPECT_TRUE(out.contains(QStringLiteral("newest: key 20240110")));
    // 5-minute bars: 302 slots a day make 62 bars (kind 4).
    EXPECT_TRUE(out.contains(QStringLiteral("BarCount 1240 TickCount 1240")));
    EXPECT_FALSE(out.contains(QStringLiteral("nothing to draw")));
}
