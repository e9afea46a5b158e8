// Scripted faults arrive at the client as scripted.

#include <memory>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpSocket>

#include "testserver/harness/TestServer.h"
#include "testserver/tests/Clients.h"
#include "testserver/tests/WireReader.h"

namespace {

using qv::test::TestServer;

// The doubled backslash is one byte on the wire. This mode 23 request and the mode 111 request
// below serve as each other's "other mode" when a rule has to pick between requests.
const QByteArray kDate = "-DATA7-mode23\\-END-";
const QByteArray kTicks = "-DATA7-mode111\\code7203/sijyou1*honsuu0+-END-";

// The suite shares one server, so a fault rule outlives the request that set it off. A test that
// leaves a rule standing would change the answers of the next one, hence the clearing after each
// test.
class Faults : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<TestServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    // A fatal failure here skips the test body, so a server that did not start is reported with
    // its own error text instead of as a row of failed connections.
    void SetUp() override { ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString(); }
    // GoogleTest runs this even after an ASSERT has left the test body early, so rules are dropped
    // although the clearFaults() further down in the body was never reached.
    void TearDown() override { server->clearFaults(); }

    static QByteArray i1(const QString& loginText)
    {
        // The QByteArray in the second place makes every + a byte concatenation; two bare literals
        // could not be added. The hex escape ends at "I" because that is no hex digit; a letter
        // from A to F there would be read as part of the escape.
        return "\x02I1" + QByteArray("1") + loginText.toLatin1() + "475" + "000000" + "\x03";
    }
    static std::unique_ptr<TestServer> server;
};

std::unique_ptr<TestServer> Faults::server;

TEST_F(Faults, DataAnswersAsScripted)
{
    struct Case {
        const char* rule;
        // The complete reply, compared byte for byte. The "Ready!" of the handshake is not part of
        // it.
        QByteArray expect;
    };
    // The last rule picks by request text instead of by mode: "mode23" occurs in kDate.
    const Case cases[] = {
        {"data mode=23 answer=NoData", "NoData"},
        {"data mode=23 answer=Error!", "Error!"},
        {"data mode=23 answer=Error!NoData", "Error!NoData"},
        {"data match=mode23 answer=NoData", "NoData"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(server->fault(QString::fromLatin1(c.rule))) << c.rule;
        auto r = tsclient::dataRequest(server->dataPort(), kDate);
        EXPECT_EQ(r.bytes, c.expect) << c.rule;
        EXPECT_TRUE(r.closedByServer) << c.rule;
        // These rules have no times= limit, so each is removed before the next case sets its own.
        server->clearFaults();
    }
    // Garbage: bytes that are neither a frame nor one of the short answers.
    ASSERT_TRUE(server->fault("data mode=23 answer=garbage"));
    QByteArray g = tsclient::dataRequest(server->dataPort(), kDate).bytes;
    // Without this check an empty answer would pass the loop below, since it contains none of the
    // words.
    EXPECT_FALSE(g.isEmpty());
    for (const char* word : {"ANS", "END", "NoData", "Error!", "Ready!"})
        EXPECT_FALSE(g.contains(word)) << word;
}

TEST_F(Faults, RulesPickTheirRequestsAndCountTheirUses)
{
    // Both conditions must hold: kTicks has the mode but another code, kDate has neither. These
    // two misses must not count as uses. If they did, times=2 would be spent before the first
    // matching request, which would then get a normal frame instead of "NoData".
    ASSERT_TRUE(server->fault("data mode=111 match=code9984 answer=NoData times=2"));
    EXPECT_TRUE(wire::parseFrame(tsclient::dataRequest(server->dataPort(), kTicks).bytes).ok) << "other code";
    EXPECT_TRUE(wire::parseFrame(tsclient::dataRequest(server->dataPort(), kDate).bytes).ok) << "other mode";
    QByteArray req = "-DATA7-mode111\\code9984/sijyou1*honsuu0+-END-";
    EXPECT_EQ(tsclient::dataRequest(server->dataPort(), req).bytes, "NoData");
    EXPECT_EQ(tsclient::dataRequest(server->dataPort(), req).bytes, "NoData");
    EXPECT_TRUE(wire::parseFrame(tsclient::dataRequest(server->dataPort(), req).bytes).ok) << "used up";
}

TEST_F(Faults, SilenceDelaySplitDrop)
{
    // Silent: the connection stays open and nothing comes.
    ASSERT_TRUE(server->fault("data mode=23 answer=silent"));
    auto silent = tsclient::dataRequest(server->dataPort(), kDate, 400);
    // The rule covers the data request only, so the handshake still succeeds. A silent handshake,
    // tested further down, leaves ready false.
    EXPECT_TRUE(silent.ready);
    EXPECT_TRUE(silent.bytes.isEmpty());
    EXPECT_FALSE(silent.closedByServer);
    server->clearFaults();

    // Delay: nothing before the scripted time, then the normal frame.
    ASSERT_TRUE(server->fault("data mode=23 delay=300"));
    auto delayed = tsclient::dataRequest(server->dataPort(), kDate);
    // The bound lies 20 ms under the scripted 300, so small timer differences do not fail the
    // case.
    EXPECT_GE(delayed.firstByteMs, 280);
    EXPECT_TRUE(wire::parseFrame(delayed.bytes).ok);
    server->clearFaults();

    // Split: segments of 10 and 20 bytes, then the rest, with pauses between them.
    ASSERT_TRUE(server->fault("data mode=111 split=10,20,rest gap=150"));
    // TCP keeps no segment borders. The 150 ms gap is what lets the client read the pieces one by
    // one; sent back to back, they could arrive as a single chunk.
    auto split = tsclient::dataRequest(server->dataPort(), kTicks);
    // At least three, because the long rest may itself arrive in several reads. It is an ASSERT
    // since the next lines index into the list.
    ASSERT_GE(split.chunks.size(), 3);
    EXPECT_EQ(split.chunks[0].size(), 10);
    EXPECT_EQ(split.chunks[1].size(), 20);
    EXPECT_TRUE(wire::parseFrame(split.bytes).ok) << "the segments add up to the whole frame";
    server->clearFaults();

    // Tail split: the frame up to its "END", then the byte after it on its own; an answer that is
    // no frame goes whole.
    ASSERT_TRUE(server->fault("data mode=23 tailsplit=1 gap=150"));
    auto tailSplit = tsclient::dataRequest(server->dataPort(), kDate);
    ASSERT_EQ(tailSplit.chunks.size(), 2);
    EXPECT_TRUE(tailSplit.chunks[0].endsWith("END"));
    EXPECT_EQ(tailSplit.chunks[1], QByteArray(" "));
    EXPECT_TRUE(wire::parseFrame(tailSplit.bytes).ok);
    // The previous mode 23 rule has not been cleared. The expected answer shows that the newer
    // rule decides when both match the request.
    ASSERT_TRUE(server->fault("data mode=23 answer=Error!NoData tailsplit=1 gap=150"));
    auto notFrame = tsclient::dataRequest(server->dataPort(), kDate);
    // One chunk only: tailsplit and gap have no effect on an answer that is no frame.
    EXPECT_EQ(notFrame.chunks, QList<QByteArray>{"Error!NoData"});
    server->clearFaults();

    // Drop: the connection closes in the middle of the frame.
    ASSERT_TRUE(server->fault("data mode=111 drop=1000"));
    auto dropped = tsclient::dataRequest(server->dataPort(), kTicks);
    // The 1000 bytes are counted from the start of the frame, as the "ANS" check shows, so the
    // handshake answer is not included.
    EXPECT_EQ(dropped.bytes.size(), 1000);
    EXPECT_TRUE(dropped.bytes.startsWith("ANS"));
    EXPECT_TRUE(dropped.closedByServer);

    // Cut: the frame without its last bytes, then the close; an answer that is no frame goes whole.
    const QByteArray date = tsclient::dataRequest(server->dataPort(), kDate).bytes;
    ASSERT_TRUE(date.endsWith("END "));
    // The frame ends in "END ": cut=1 takes the blank and leaves "END", cut=2 leaves "EN". The
    // rule for 1 is still there when the rule for 2 is added, and the newer one has to win.
    for (int cut : {1, 2}) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(server->fault(QStringLiteral("data mode=23 cut=%1").arg(cut)));
        const auto short_ = tsclient::dataRequest(server->dataPort(), kDate);
        EXPECT_EQ(short_.bytes, date.chopped(cut));
        EXPECT_TRUE(short_.closedByServer);
    }
    ASSERT_TRUE(server->fault("data mode=23 answer=Error!NoData cut=1"));
    EXPECT_EQ(tsclient::dataRequest(server->dataPort(), kDate).bytes, QByteArray("Error!NoData"));
    server->clearFaults();
}

// A held answer: nothing comes until the control line lets it go, then the whole frame.
TEST_F(Faults, HoldKeepsTheAnswerBackUntilReleased)
{
    ASSERT_TRUE(server->fault("data mode=23 hold times=1"));
    // The log also holds requests of earlier tests on the shared server, so arrival is seen as
    // growth over this count, not as a log that is no longer empty.
    const qsizetype before = server->requestLog(QStringLiteral("data")).size();
    // A socket of its own, because the test has to act between sending the request and receiving
    // the reply, while the connection stays open.
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), server->dataPort());
    ASSERT_TRUE(s.waitForConnected(3000));
    s.write("Ready?");
    QByteArray hs;
    // Reads no more than the bytes still missing, so whatever follows "Ready!" stays in the
    // socket. After 4 bytes, for example, the next read takes at most 2. A timeout ends the loop
    // and the ASSERT reports the short answer.
    while (hs.size() < 6 && s.waitForReadyRead(qv::test::kPatientSocketTimeOutMs))
        hs += s.read(6 - hs.size());
    ASSERT_EQ(hs, "Ready!");
    s.write(kDate);
    s.flush();
    // The request is at the server (logged as it is answered) before the case looks on.
    QElapsedTimer t;
    t.start();
    // The short wait paces the polling and keeps the socket working without an event loop. Its
    // result is ignored, so bytes arriving here would go unnoticed by the wait below; the
    // bytesAvailable() check catches them.
    while (server->requestLog(QStringLiteral("data")).size() == before && t.elapsed() < 15000)
        s.waitForReadyRead(10);
    ASSERT_GT(server->requestLog(QStringLiteral("data")).size(), before);
    EXPECT_FALSE(s.waitForReadyRead(300)) << "held";
    EXPECT_EQ(s.bytesAvailable(), 0);
    // The result is the number of answers let go: one now, and none on the second call below.
    EXPECT_EQ(server->release(), 1);
    // waitForReadyRead() reports only new data, so bytes already buffered are taken first. The
    // loop ends when the server closes the connection or nothing comes for 15 seconds.
    QByteArray got = s.readAll();
    while (s.waitForReadyRead(15000))
        got += s.readAll();
    EXPECT_TRUE(wire::parseFrame(got).ok) << got.toStdString();
    EXPECT_EQ(server->release(), 0) << "nothing held any more";
    // The rule was for one use: the next request is answered at once.
    EXPECT_TRUE(wire::parseFrame(tsclient::dataRequest(server->dataPort(), kDate).bytes).ok);
}

TEST_F(Faults, HandshakeAnswersAsScripted)
{
    // The three rules of this test have times=1 and are used up by the one request that follows
    // each, so no clearing is needed between them.
    ASSERT_TRUE(server->fault("data stage=handshake answer=silent times=1"));
    auto silent = tsclient::dataRequest(server->dataPort(), kDate, 400, 400);
    EXPECT_FALSE(silent.ready);
    EXPECT_TRUE(silent.bytes.isEmpty());
    EXPECT_FALSE(silent.closedByServer);

    ASSERT_TRUE(server->fault("data stage=handshake answer=Error! times=1"));
    auto refused = tsclient::dataRequest(server->dataPort(), kDate, 400);
    // What came in place of "Ready!" is handed back as the bytes of the reply.
    EXPECT_EQ(refused.bytes, "Error!");

    ASSERT_TRUE(server->fault("data stage=handshake delay=300 times=1"));
    auto late = tsclient::dataRequest(server->dataPort(), kDate, 2000);
    EXPECT_TRUE(late.ready);
    EXPECT_TRUE(wire::parseFrame(late.bytes).ok);
    EXPECT_TRUE(server->requestLog("data").endsWith(kDate)) << "the request after a late Ready! is served";
}

// The shapes of the Ready answer a server may send: what follows "Ready!" in its segment (or, for
// late padding, at the front of the next) comes before the reply, which stays whole.
TEST_F(Faults, ReadyAnswerShapes)
{
    struct Case {
        const char* rule;
        QByteArray behind; // after "Ready!", in the same segment
    };
    const Case cases[] = {
        {"data stage=handshake ready=exact", ""},
        {"data stage=handshake ready=padded", "     "},
        {"data stage=handshake ready=joined", "ANS       "},
        {"data stage=handshake ready=late", "     "},
    };
    // The rules have no use limit, so each round starts by clearing the one before; TearDown
    // clears the last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        server->clearFaults();
        ASSERT_TRUE(server->fault(QString::fromLatin1(c.rule)));
        auto r = tsclient::dataRequest(server->dataPort(), kDate, 2000);
        ASSERT_TRUE(r.ready);
        ASSERT_TRUE(r.bytes.startsWith(c.behind));
        // The frame must begin right behind the extra bytes. For ready=joined the received bytes
        // thus hold "ANS" twice: once in the 10 bytes behind "Ready!", then at the start of the
        // real reply.
        EXPECT_TRUE(wire::parseFrame(r.bytes.mid(c.behind.size())).ok);
    }
}

TEST_F(Faults, OversizeIsOneByteMoreThanTheClientsBuffer)
{
    struct Case {
        const char* rule;
        QByteArray request;
        int buffer;
    };
    // Without a value the server picks the size by the request's mode. A value names the buffer,
    // not the answer: oversize=87520 yields 87521 bytes. For mode 115 the buffer is 999 * 10 + 20
    // = 10010, so 10011 bytes are expected.
    const Case cases[] = {
        {"data mode=23 oversize", kDate, 276},
        {"data mode=89 oversize", "-DATA7-mode89\\code7203/sijyou1*-END-", 6220},
        {"data mode=111 oversize=87520", kTicks, 87520},
        {"data mode=71 oversize", "-DATA7-mode71\\-END-", 204320},
        {"data mode=115 oversize", "-DATA7-mode115\\-END-", 999 * 10 + 20},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(server->fault(QString::fromLatin1(c.rule)));
        auto r = tsclient::dataRequest(server->dataPort(), c.request);
        EXPECT_EQ(r.bytes.size(), c.buffer + 1) << c.rule;
        // The frame stays well formed, so its length is the only unusual thing about it.
        EXPECT_TRUE(wire::parseFrame(r.bytes).ok) << c.rule;
        server->clearFaults();
    }
}

TEST_F(Faults, RefusedListenerComesBackAfterClear)
{
    for (const char* listener : {"data", "login", "balancer"}) {
        SCOPED_TRACE(listener);
        // The port is read before the listener goes away, since the listener has to come back on
        // the same number. Any name other than "data" or "login" falls through to the balancer, so
        // a new listener needs its own branch.
        quint16 port = QByteArray(listener) == "data"    ? server->dataPort()
                       : QByteArray(listener) == "login" ? server->loginPort()
                                                         : server->balancerPort();
        ASSERT_TRUE(server->fault(QString::fromLatin1(listener) + " refuse"));
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_FALSE(s.waitForConnected(2000));
        // Tells a closed port from one that just does not answer, which would also fail to connect
        // but with a timeout.
        EXPECT_EQ(s.error(), QAbstractSocket::ConnectionRefusedError);
        ASSERT_TRUE(server->clearFaults());
        QTcpSocket again;
        again.connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(again.waitForConnected(2000));
    }
}

TEST_F(Faults, LoginAndBalancerAnswersAsScripted)
{
    const QByteArray login = i1(server->demoLoginText());
    struct Case {
        const char* rule;
        QByteArray expect;
    };
    const Case loginCases[] = {
        {"login answer=NG", "\x02NG\x03"},
        {"login answer=MT", "\x02MT\x03"},
        {"login kind=I1 answer=silent", ""},
    };
    for (const auto& c : loginCases) {
        ASSERT_TRUE(server->fault(QString::fromLatin1(c.rule)));
        // A short wait only where silence is expected.
        EXPECT_EQ(tsclient::loginExchange(server->loginPort(), login, c.expect.isEmpty() ? 600 : 15000), c.expect)
            << c.rule;
        server->clearFaults();
    }
    // Garbage: framed, but not printable.
    ASSERT_TRUE(server->fault("login answer=garbage"));
    QByteArray g = tsclient::loginExchange(server->loginPort(), login);
    // One byte cannot be both marks, so passing this means at least two bytes, and the range
    // between the marks below is valid.
    ASSERT_TRUE(g.startsWith('\x02') && g.endsWith('\x03'));
    EXPECT_TRUE(std::any_of(g.begin() + 1, g.end() - 1, [](char ch) { return uchar(ch) < 0x20 || uchar(ch) > 0x7F; }));
    server->clearFaults();
    // No ETX: the OK answer without its end mark, and the connection stays open.
    ASSERT_TRUE(server->fault("login answer=noetx"));
    // The wait for the missing end mark ends after the quiet time.
    QByteArray n = tsclient::loginExchange(server->loginPort(), login, 3000);
    EXPECT_TRUE(n.startsWith("\x02OK"));
    EXPECT_FALSE(n.contains('\x03'));
    server->clearFaults();

    // Unlike the I1 request, this one has no STX and ETX around it, and neither have the
    // balancer's answers.
    const QByteArray b4 = "B4        " + server->demoLoginText().toLatin1() + "000000" + "127.0.0.1";
    for (const char* answer : {"S0E", "S1E"}) {
        ASSERT_TRUE(server->fault(QStringLiteral("balancer answer=") + QLatin1String(answer)));
        EXPECT_EQ(tsclient::loginExchange(server->balancerPort(), b4), QByteArray(answer));
        server->clearFaults();
    }
    ASSERT_TRUE(server->fault("balancer answer=silent"));
    EXPECT_EQ(tsclient::loginExchange(server->balancerPort(), b4, 600), QByteArray());
}

namespace {

// The head includes the blank line that ends it, so the two sizes add up to the whole answer.
struct HttpParts {
    QByteArray head, body;
};
HttpParts splitHttp(const QByteArray& answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    // Without a blank line everything received counts as head and the body is empty.
    if (end < 0)
        return {answer, {}};
    return {answer.left(end + 4), answer.mid(end + 4)};
}

// The data of a chunked body and whether its last (empty) chunk came.
QByteArray unchunk(const QByteArray& body, bool* last)
{
    // For "5\r\nhello\r\n0\r\n\r\n" the first line end is at 1 and the size is 5, so "hello" is
    // taken and at becomes 1 + 2 + 5 + 2 = 10. There the size is 0 and exactly "\r\n" remains, so
    // last becomes true.
    QByteArray out;
    *last = false;
    qsizetype at = 0;
    while (at < body.size()) {
        const qsizetype eol = body.indexOf("\r\n", at);
        if (eol < 0)
            break;
        bool ok = false;
        const qsizetype size = body.mid(at, eol - at).toLongLong(&ok, 16);
        if (!ok)
            break;
        if (size == 0) {
            *last = body.mid(eol + 2) == "\r\n";
            break;
        }
        // mid() returns what is there when the chunk was cut short. The partial data is kept, at
        // then lies past the end, and the loop stops with last still false.
        out += body.mid(eol + 2, size);
        at = eol + 2 + size + 2;
    }
    return out;
}

} // namespace

TEST_F(Faults, HttpAnswersCutAsScripted)
{
    const quint16 port = server->httpPort();
    // Fetched before any rule is set; the cases below are measured against this answer.
    const tsclient::HttpReceived whole = tsclient::httpRequest(port, "/");
    ASSERT_TRUE(whole.closed);
    const HttpParts w = splitHttp(whole.bytes);
    // Keeps the cuts at 100 and 300 bytes well inside the body.
    ASSERT_GT(w.body.size(), 1000);
    // The exact line matters further down, where it is removed by a replace that would silently do
    // nothing if the text differed.
    ASSERT_TRUE(w.head.contains("Content-Length: " + QByteArray::number(w.body.size()) + "\r\n"));
    // Rounds down, as cut=50% must too: a body of 2001 bytes is cut after 1000.
    const qsizetype half = w.body.size() / 2;

    // Cut bodies: the head still announces the whole body.
    struct Cut {
        const char* rule;
        // The number of body bytes that should arrive. With neither reset nor stall the connection
        // ends in an ordinary close.
        qsizetype body;
        bool reset, stall;
    };
    const Cut cuts[] = {
        {"http cut=0", 0, false, false},
        {"http cut=100", 100, false, false},
        {"http cut=50%", half, false, false},
        {"http cut=-1", w.body.size() - 1, false, false},
        {"http cut=100 end=reset", 100, true, false},
        {"http cut=100 end=stall", 100, false, true},
    };
    for (const Cut& c : cuts) {
        ASSERT_TRUE(server->fault(QString::fromLatin1(c.rule))) << c.rule;
        // The last argument is the number of bytes that should arrive: a head of 200 bytes with
        // cut=100 makes 300.
        const tsclient::HttpReceived got = tsclient::httpRequest(port, "/", w.head.size() + c.body);
        const HttpParts g = splitHttp(got.bytes);
        EXPECT_EQ(g.head, w.head) << c.rule;
        EXPECT_EQ(g.body, w.body.left(c.body)) << c.rule;
        EXPECT_EQ(got.reset, c.reset) << c.rule;
        // A reset does not count as closed, and a stalled connection is neither closed nor reset.
        EXPECT_EQ(got.closed, !c.reset && !c.stall) << c.rule;
        server->clearFaults();
    }

    // Without a length: the head without its Content-Length line, the body ended by the close or
    // a reset.
    QByteArray unannounced = w.head;
    unannounced.replace("Content-Length: " + QByteArray::number(w.body.size()) + "\r\n", "");
    const Cut unframed[] = {
        {"http nolength", w.body.size(), false, false},
        {"http nolength cut=100 end=reset", 100, true, false},
    };
    for (const Cut& c : unframed) {
        ASSERT_TRUE(server->fault(QString::fromLatin1(c.rule))) << c.rule;
        // Counts from the shortened head; the original one would ask for more bytes than are sent.
        const tsclient::HttpReceived got = tsclient::httpRequest(port, "/", unannounced.size() + c.body);
        const HttpParts g = splitHttp(got.bytes);
        EXPECT_EQ(g.head, unannounced) << c.rule;
        EXPECT_EQ(g.body, w.body.left(c.body)) << c.rule;
        EXPECT_EQ(got.reset, c.reset) << c.rule;
        EXPECT_EQ(got.closed, !c.reset) << c.rule;
        server->clearFaults();
    }

    // Chunked bodies: whole, without the last chunk, cut inside a chunk.
    struct Chunked {
        const char* rule;
        // Counts body bytes after decoding. The cut at 300 is therefore measured in data, without
        // the chunk size lines.
        qsizetype data;
        bool last;
    };
    const Chunked chunked[] = {
        {"http chunked", w.body.size(), true},
        {"http chunked=nolast", w.body.size(), false},
        {"http chunked cut=300", 300, false},
    };
    for (const Chunked& c : chunked) {
        ASSERT_TRUE(server->fault(QString::fromLatin1(c.rule))) << c.rule;
        // No byte count is given, because the chunk lines add to the length of the body; the
        // exchange has to end with the close.
        const tsclient::HttpReceived got = tsclient::httpRequest(port, "/");
        EXPECT_TRUE(got.closed) << c.rule;
        const HttpParts g = splitHttp(got.bytes);
        EXPECT_TRUE(g.head.startsWith("HTTP/1.1 200 OK\r\n")) << c.rule;
        EXPECT_TRUE(g.head.contains("\r\nTransfer-Encoding: chunked\r\n")) << c.rule;
        EXPECT_FALSE(g.head.contains("Content-Length")) << c.rule;
        bool last = false;
        EXPECT_EQ(unchunk(g.body, &last), w.body.left(c.data)) << c.rule;
        EXPECT_EQ(last, c.last) << c.rule;
        server->clearFaults();
    }
}

TEST_F(Faults, BadRulesAreRejected)
{
    // Several of these are valid elsewhere: cut=0 and cut=-1 for http but not for data, hold
    // without a value, ready=padded only together with stage=handshake. The raw control line is
    // used because the test looks at the server's reply text.
    for (const char* rule : {"nowhere answer=NG",  "data answer=maybe",
                             "data split=",        "data delay=-5",
                             "data mode=x",        "data frobnicate=1",
                             "data hold=1",        "login stage=handshake",
                             "data ready=padded",  "data stage=handshake ready=long",
                             "data cut=0",         "data cut=-1",
                             "login cut=5",        "http cut=x",
                             "http cut=101%",      "data chunked",
                             "http chunked=maybe", "http end=later",
                             "data nolength",      "http nolength=1"})
        EXPECT_TRUE(server->control(QStringLiteral("fault ") + QLatin1String(rule)).startsWith("ERR")) << rule;
}

} // namespace
