// Sessions of the backup library against the test service's real file server: the three areas'
// accounts, the two addresses, refused logins, a server without greeting, a masqueraded PASV
// answer, a stalled transfer, and the protocol log's masking.

#include "BackupServerFixture.h"
#include "backuplib/engine/BackupCatalog.h"

#include <QElapsedTimer>

using namespace qv;
using namespace qv::backup;
using namespace qv::backup::test;

namespace {

// Collects the protocol lines and the error records of the session, so that tests can search and
// count them. Both lists grow across reconnects; a test that counts records from a certain point
// must clear them there.
class BackupSessionTest : public BackupServerFixture {
protected:
    void SetUp() override
    {
        BackupServerFixture::SetUp();
        session.OnLog = [this](const QString& l) { log << l; };
        session.OnErrorRecord = [this](const QString& l) { errors << l; };
    }
    TBackupSession session;
    QStringList log, errors;
};

} // namespace

TEST(BackupLogin, UserNameAndPassword)
{
    // The second argument of UserNameFromLogin is the highest index of the buffer, 15 for 16
    // bytes. In these cases a buffer filled with 16 characters and no colon is taken whole;
    // otherwise the name ends at the NUL or colon and is cut to seven characters, so "abcdefghij"
    // gives "abcdefg".
    struct Case {
        QByteArray buffer;
        const char* user;
    } cases[] = {
        {QByteArray("abcdefghij\0\0\0\0\0\0", 16), "abcdefg"},
        {QByteArray("1234567890123456", 16), "1234567890123456"}, // no NUL: all 16
        {QByteArray("12345\0\0\0\0\0\0\0\0\0\0\0", 16), "12345"},
        {QByteArray(16, '\0'), ""},
        {QByteArray("demo:Secr3tPw\0\0\0", 16), "demo"}, // never a password character
        {QByteArray("abcdefgh:pw12345", 16), "abcdefg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserNameFromLogin(c.buffer.constData(), 15), QString::fromLatin1(c.user));
    const QString pass = GetPass(QStringLiteral("1234567890123456"));
    ASSERT_EQ(pass.size(), 16);
    // Each character differs from the one in the name by its lowest bit only: "1" becomes "0" and
    // "2" becomes "3".
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pass[i].unicode() ^ QStringLiteral("1234567890123456")[i].unicode(), 1);
}

TEST(BackupLogin, ProtocolLogLines)
{
    // The password is replaced by eight stars whatever its length, here six, so the log doesn't
    // show the length either. A user name keeps its first three characters and gets one star for
    // each of the others.
    EXPECT_EQ(DebugLogLines("-> ", "PASS secret\r\n"), QStringList{"-> PASS ********"});
    EXPECT_EQ(DebugLogLines("-> ", "USER user01abcdef\r\n"), QStringList{"-> USER use*********"});
    EXPECT_EQ(DebugLogLines("<- ", "230 ok\r\n200 fine\r\n"), (QStringList{"<- 230 ok", "<- 200 fine"}));
    // A last line without a line end is logged like the others.
    EXPECT_EQ(DebugLogLines("<- ", "150 open\r\n226 done"), (QStringList{"<- 150 open", "<- 226 done"}));
}

TEST_F(BackupSessionTest, EachAreaLogsInWithItsAccountAndTheSecretsStayOutOfTheLogs)
{
    // Each round must end with a disconnect: with the connection still open, UserConnect would
    // return StillConnected and the next area's account would not be tried.
    for (uint8_t area : {1, 2, 3}) {
        user.IDNum = area;
        ASSERT_EQ(session.UserConnect(user), TBackupSession::Connect::Ok)
            << int(area) << errors.join('\n').toStdString();
        EXPECT_EQ(session.UserConnect(user), TBackupSession::Connect::StillConnected);
        QByteArray listing;
        ASSERT_TRUE(session.List("/", listing));
        const auto items = ParseListing(listing);
        QStringList names;
        for (const auto& i : items)
            names << i.Name;
        // Only area 2 is expected to have a catalogue in its root from the start.
        if (area == 2) {
            EXPECT_TRUE(names.contains("QVback.dat")) << names.join(',').toStdString();
        }
        // The Japanese folder name also checks that the listing is decoded properly.
        if (area == 3) {
            EXPECT_TRUE(names.contains(QStringLiteral("ボード・一覧表示"))) << names.join(',').toStdString();
        }
        session.UserDisConnect();
        EXPECT_FALSE(session.IsConnected());
    }
    EXPECT_TRUE(log.contains("-> PASS ********"));
    EXPECT_TRUE(log.contains("-> USER use***"));
    // Searches everything logged in the three sessions at once, the error records too, since a
    // password could slip into either.
    const QString all = log.join('\n') + errors.join('\n');
    EXPECT_FALSE(all.contains(user.Password));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(BackupSessionTest, TheSecondAddressServesWhenTheFirstIsDownAndBothDownGiveOneFailure)
{
    // 127.0.0.2 has no file server (it listens on 127.0.0.1 only); the start address is random.
    user.Address1 = QStringLiteral("127.0.0.2");
    // A start at the dead address leaves one error record and a start at the live one none, so the
    // sum counts the rounds that began at the dead one. If both starts are equally likely, all 16
    // rounds go the same way about once in 32768 runs.
    int viaFailure = 0;
    for (int i = 0; i < 16; ++i) {
        // Cleared in each round, so that only this round's records are added to the sum.
        errors.clear();
        ASSERT_EQ(session.UserConnect(user), TBackupSession::Connect::Ok);
        EXPECT_EQ(session.Host(), QStringLiteral("127.0.0.1"));
        session.UserDisConnect();
        viaFailure += errors.size();
    }
    EXPECT_GT(viaFailure, 0);  // started at the dead address at times
    EXPECT_LT(viaFailure, 16); // and at the live one at others

    user.Address2 = QStringLiteral("127.0.0.3");
    errors.clear();
    EXPECT_EQ(session.UserConnect(user), TBackupSession::Connect::NoServer);
    // One record for each address tried, but a single result for the caller.
    EXPECT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith("#Connect#"));
}

TEST_F(BackupSessionTest, RefusedLoginsGiveTheServersCode)
{
    user.UserName = QStringLiteral("nobody1");
    user.Password = GetPass(user.UserName);
    EXPECT_EQ(session.UserConnect(user), TBackupSession::Connect::LoginFailed);
    EXPECT_EQ(session.LoginCode(), 530);
    EXPECT_FALSE(session.IsConnected());

    // The refusal now comes from the fault set on the server, and for another area. LoginCode must
    // hand on the reply code in this case too.
    ASSERT_TRUE(server->ftpFault("login530"));
    user.IDNum = 3;
    EXPECT_EQ(session.UserConnect(user), TBackupSession::Connect::LoginFailed);
    EXPECT_EQ(session.LoginCode(), 530);
}

TEST_F(BackupSessionTest, AServerWithoutGreetingCountsAsNotReached)
{
    ASSERT_TRUE(server->ftpFault("nogreeting"));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(session.UserConnect(user), TBackupSession::Connect::NoServer);
    // Both addresses name the same silent server, so it is tried twice and leaves two records.
    // With the fixture's read time-out of 60 seconds, waiting for that would break the limit
    // below.
    EXPECT_EQ(errors.size(), 2);
    EXPECT_LT(t.elapsed(), 20000); // two short connect waits, not the read time-out
}

TEST_F(BackupSessionTest, TransfersUseTheControlHostWhateverPasvNames)
{
    ASSERT_TRUE(server->ftpFault("pasvbad"));
    writeFile(dataDir + "QVLIST05.COD", "title\r\n");
    ASSERT_EQ(session.UserConnect(user), TBackupSession::Connect::Ok);
    ASSERT_TRUE(session.Store(dataDir + "QVLIST05.COD", "/QVLIST05.COD")) << errors.join('\n').toStdString();
    EXPECT_EQ(readFile(userArea() + "QVLIST05.COD"), QByteArray("title\r\n"));
    ASSERT_EQ(session.Fetch("/QVLIST05.COD", dataDir + "copy"), TBackupSession::Result::Ok);
    EXPECT_EQ(readFile(dataDir + "copy"), QByteArray("title\r\n"));
    // Proves that the fault was really in force; without this check the test would also pass with
    // a normal PASV answer.
    EXPECT_TRUE(log.join('\n').contains("10,255,255,1")) << "the PASV answer named the unreachable address";
}

TEST_F(BackupSessionTest, MissingFilesRefusedDeletesAndStalledTransfers)
{
    ASSERT_EQ(session.UserConnect(user), TBackupSession::Connect::Ok);
    // The target exists beforehand, to show that a failed fetch neither empties nor replaces it.
    writeFile(dataDir + "keep", "old");
    EXPECT_EQ(session.Fetch("/QVback.dat", dataDir + "keep"), TBackupSession::Result::NotFound);
    EXPECT_EQ(readFile(dataDir + "keep"), QByteArray("old"));
    EXPECT_TRUE(errors.last().startsWith("#Get#"));

    // Large enough that the transfer is still under way when the stall below sets in.
    writeFile(userArea() + "QVLIST01.COD", QByteArray(200000, 'x'));
    ASSERT_TRUE(server->ftpFault("dele550"));
    EXPECT_FALSE(session.Delete("/QVLIST01.COD"));
    EXPECT_TRUE(errors.last().startsWith("#Delete#"));
    ASSERT_TRUE(server->ftpFault(""));
    // The read time-out is passed in user on connecting, so the shorter one needs a new
    // connection.
    session.UserDisConnect();

    // A transfer that stops moving ends at the read time-out; the old local file stays.
    ASSERT_TRUE(server->ftpFault("stall=1000"));
    user.ReadTimeoutSec = 2;
    ASSERT_EQ(session.UserConnect(user), TBackupSession::Connect::Ok);
    EXPECT_EQ(session.Fetch("/QVLIST01.COD", dataDir + "keep"), TBackupSession::Result::Failed);
    EXPECT_EQ(readFile(dataDir + "keep"), QByteArray("old"));
    // The data received so far goes to a ".part" file beside the target, which must not stay
    // behind after the failure.
    EXPECT_FALSE(QFile::exists(dataDir + "keep.part"));
    session.UserDisConnect();
    // The fault has to be lifted before the last part, which shows that the same delete works once
    // the server allows it.
    ASSERT_TRUE(server->ftpFault(""));

    ASSERT_EQ(session.UserConnect(user), TBackupSession::Connect::Ok);
    EXPECT_TRUE(session.Delete("/QVLIST01.COD"));
    EXPECT_FALSE(QFile::exists(userArea() + "QVLIST01.COD"));
}
