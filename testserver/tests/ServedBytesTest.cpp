// What the server serves for a fixed seed and clock, byte for byte: the screening archives and a
// reply of each kind the market's minute paths feed. The market's shortcuts must not change one
// byte of them; the sums were taken from the server before those shortcuts (the company page's
// since its single accounts got figures of their own and its headlines fit their field).

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "testserver/harness/TestServer.h"
#include "testserver/tests/Clients.h"

namespace {

using qv::test::TestServer;

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32);
}

struct ServedCase {
    const char* what; // a data request, or "screening <n>" for the files that command writes
    const char* sum;  // first 32 hex digits of the SHA-256 of the reply or of the files in order
};

// The sums at two clocks: while the session runs (a partial day, its running minute cut at the
// clock) and after the close (the day archived).
void expectServed(const QString& clock, const std::vector<ServedCase>& cases)
{
    TestServer::Options o;
    o.clock = clock;
    TestServer server(o);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    for (const ServedCase& c : cases) {
        const QByteArray what(c.what);
        QByteArray bytes;
        if (what.startsWith("screening")) {
            const QString answer = server.control(QString::fromLatin1(what));
            ASSERT_TRUE(answer.startsWith(QLatin1String("OK "))) << c.what << ": " << answer.toStdString();
            for (const QString& name : answer.mid(3).split(u' ')) {
                QFile f(QDir(server.filesDir()).filePath(name));
                ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
                bytes += name.toLatin1() + '\n' + f.readAll();
            }
        } else {
            const auto r = tsclient::dataRequest(server.dataPort(), what);
            ASSERT_TRUE(r.ready && r.closedByServer) << c.what;
            bytes = r.bytes;
        }
        // A refused request would pass unnoticed as well as it is served.
        EXPECT_GT(bytes.size(), 200) << c.what;
        EXPECT_EQ(sha256(bytes).toStdString(), std::string(c.sum)) << clock.toStdString() << ": " << c.what;
    }
}

TEST(ServedBytes, AFixedSeedAndClockServeTheSameBytes)
{
    // Ticks, minutes, days, weeks and months of a stock, an index and a derivative with its
    // evening, the quotes' board and a ranking, then the archives of 100 bars.
    const std::vector<const char*> requests = {
        "-DATA7-mode110\\code7203/sijyou1*honsuu0+-END-",
        "-DATA7-mode112\\code72031/count20+honsuu00000=-END-",
        "-DATA7-mode112\\code08507/count5+honsuu00000=-END-",
        "-DATA7-mode113\\code7203/sijyou1*ashi1+honsuu00300=-END-",
        "-DATA7-mode113\\code7203/sijyou1*ashi2+honsuu00300=-END-",
        "-DATA7-mode113\\code8306/sijyou1*ashi3+honsuu00120=-END-",
        "-DATA7-mode113\\code0000/sijyou0*ashi1+honsuu00040=-END-",
        "-DATA7-mode113\\code0850/sijyou7*ashi1+honsuu00040=-END-",
        "-DATA7-mode89\\code7203/sijyou1*-END-",
        "-DATA7-mode71\\-END-",
        "-DATA7-mode26\\Rkbn19/Rmode3*Kensu100+-END-",
        "screening 1",
    };
    const std::vector<std::pair<const char*, std::vector<const char*>>> clocks = {
        {"2024-01-10 10:30:20",
         {"44bb298535b2f89c6e9ca1ac8d3651a5", "1c3a6f0ff9ff9db7016019784f6bdc6f", "317cc506c1441b8594b3bc022992879a",
          "213f5a1acbbbd1dc22411506efb8eaa7", "bb2a03da4b7505e471cc496576e51bac", "0c29030b1f530ec75a92c0941c751fb5",
          "fa741396729934f4afc2cff8a44e5a7a", "2884530b5d5fe15af1280832049f2671", "3b661ee221966086abc72497b88bedf5",
          "fddd0284f177aaeab8a4b11e42ff27cb", "6a8e39cfc095c46ee16673d81920dce4", "c3fbdfe43aabb81a3be4b4bb2c29a948"}},
        {"2024-01-10 15:30",
         {"d439739d5f1d68fa9ab0804cf3df83d4", "dcd8a01365e0860d15cf10c13d9b52da", "9d8bcf8b9cc9a5635678c1285a64dab4",
          "438685d7f3bacce0d2b22234ba4e4f79", "83c8d43a77579b9f081ce9fc0d3e647f", "fa65820b8e932ad06a8b5e9f822ff652",
          "1dbfdfbc1f7790f51aeb3c10ffe5f44e", "d28290a933c242731b6893e09c7d2010", "2b9c39b3d6964fbbf5947b9a0cf3fdaa",
          "f1e4b52fac7b86bf60cca49aeb1da870", "d1dd4e1784c02ca753998785660a656e", "047f0e19ece1958297a8addb8807ba9e"}},
    };
    for (const auto& [clock, sums] : clocks) {
        std::vector<ServedCase> cases;
        for (size_t k = 0; k < requests.size(); ++k)
            cases.push_back({requests[k], sums[k]});
        expectServed(QString::fromLatin1(clock), cases);
    }
}

// The archives a server draws are kept for the next servers of the run: a kept file serves the
// bytes it was drawn with, and one damaged on the disk is drawn again, not served.
TEST(ServedBytes, KeptArchivesServeTheirBytesAndADamagedOneIsDrawnAgain)
{
    QTemporaryDir kept;
    ASSERT_TRUE(kept.isValid());
    const bool wasSet = qEnvironmentVariableIsSet("QV_TESTSERVER_CACHE");
    const QByteArray before = qgetenv("QV_TESTSERVER_CACHE");
    qputenv("QV_TESTSERVER_CACHE", kept.path().toLocal8Bit());
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("QV_TESTSERVER_CACHE", before);
        else
            qunsetenv("QV_TESTSERVER_CACHE");
    });
    const auto served = [] {
        TestServer::Options o;
        o.clock = QStringLiteral("2024-01-10 15:30");
        TestServer server(o);
        EXPECT_TRUE(server.isRunning()) << server.errorText().toStdString();
        const QString answer = server.control(QStringLiteral("screening 1"));
        EXPECT_TRUE(answer.startsWith(QLatin1String("OK "))) << answer.toStdString();
        QByteArray bytes;
        for (const QString& name : answer.mid(3).split(u' ')) {
            QFile f(QDir(server.filesDir()).filePath(name));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
            bytes += name.toLatin1() + '\n' + f.readAll();
        }
        return bytes;
    };
    const QByteArray drawn = served();
    ASSERT_GT(drawn.size(), 200);
    const QStringList files = QDir(kept.path()).entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    EXPECT_EQ(served(), drawn);
    // Every kept file damaged: its last byte changed.
    for (const QString& name : files) {
        QFile f(QDir(kept.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray all = f.readAll();
        ASSERT_FALSE(all.isEmpty());
        all.back() = char(all.back() ^ 0x5A);
        ASSERT_TRUE(f.seek(0));
        ASSERT_EQ(f.write(all), all.size());
    }
    EXPECT_EQ(served(), drawn);
}

} // namespace
