// Every data-server reply decoded with the independent reader, over real loopback sockets.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>

#include "testserver/harness/TestServer.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Real48.h"
#include "testserver/tests/Clients.h"
#include "testserver/tests/WireReader.h"

namespace {

using qv::test::TestServer;

// The tests of this fixture share one running server, because starting one per test would be
// costly. SetUp puts back just the clock, so a test that changes other server state, such as the
// ranking date or a split, must undo it before it ends.
class DataReplies : public ::testing::Test {
protected:
    // The server is made once before the first test of the suite and destroyed after the last one.
    // It is a static member because googletest builds a new fixture object for each test.
    static void SetUpTestSuite() { server = std::make_unique<TestServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a server that failed to
        // start gives its own error text here instead of a run of socket failures.
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        // Tests may move the clock and leave it there, since this line sets it again before the
        // next one starts.
        ASSERT_EQ(server->control("clock 2024-01-10 15:30"), "OK"); // after the close: a whole day
    }

    // Sends one request on its own connection and returns the parsed frame. It uses EXPECT and not
    // ASSERT because a function that returns a value cannot hold ASSERT, so a failed parse comes
    // back as a frame with ok false. Tests that expect the bare answers "NoData" or "Error!" call
    // tsclient::dataRequest directly.
    static wire::Frame ask(const QByteArray& request)
    {
        auto r = tsclient::dataRequest(server->dataPort(), request);
        EXPECT_TRUE(r.ready);
        // The server has to end the connection itself once the reply is out; a reply that leaves
        // the socket open fails here.
        EXPECT_TRUE(r.closedByServer);
        wire::Frame f = wire::parseFrame(r.bytes);
        // The first 20 bytes of the raw reply go into the message, enough to show a short refusal
        // without printing a large binary payload.
        EXPECT_TRUE(f.ok) << request.toStdString() << " -> " << r.bytes.left(20).toStdString();
        return f;
    }

    static std::unique_ptr<TestServer> server;
};

std::unique_ptr<TestServer> DataReplies::server;

const QDate kSession(2024, 1, 10);
// Dates on the wire are decimal numbers of the form year * 10000 + month * 100 + day, so
// 2024-01-10 is 20240110 and dates compare in calendar order as plain integers.
const int32_t kSessionYmd = 20240110;

// One row per request: the text, the record size and a check of the decoded records.
struct ModeCase {
    const char* name;
    QByteArray request;
    // For the combined modes this also covers the records of the other sizes that come first: mode
    // 107 with class002:001 has a 309-byte head and two 130-byte quotes, so its 266-byte record
    // starts at 569.
    int fixedHead;  // payload bytes before the records
    int recordSize; // 0: the check does its own layout
    // A null check means that the row is tested for its frame and its record size alone.
    std::function<void(const wire::Frame&)> check;
};

// Walks the table below, one request per row. The common loop at the end tests the frame and the
// record size, and each row's lambda then decodes the payload with the reader. A new mode needs
// just a new row.
TEST_F(DataReplies, EveryModeDecodesFromTheRecordTables)
{
    const std::vector<ModeCase> cases = {
        {"server date", "-DATA7-mode23\\-END-", 0, 0,
         [](const wire::Frame& f) {
             QByteArray t = f.payload;
             ASSERT_EQ(t.size(), 17);
             EXPECT_EQ(t.left(8), "20240110");
             EXPECT_EQ(t.at(16), '2'); // after the close
         }},
        {"all names", "-DATA7-mode105\\-END-", 0, 20,
         [](const wire::Frame& f) {
             // The loop has already tested that the payload is a multiple of 20, so this division
             // drops nothing on a good reply.
             int n = int(f.payload.size() / 20);
             ASSERT_GT(n, 300);
             std::set<QString> codes;
             // A null string sorts before any code, so the first record passes the order test
             // without a special case.
             QString prev;
             for (int k = 0; k < n; ++k) {
                 auto r = wire::codeName20(f.payload.mid(k * 20, 20));
                 EXPECT_EQ(r.code.size(), 4);
                 EXPECT_FALSE(r.name.isEmpty());
                 // The comparison is strict, so it finds a code sent twice as well as one out of
                 // order.
                 EXPECT_LT(prev, r.code) << "sorted by code";
                 prev = r.code;
                 codes.insert(r.code);
                 if (r.code == "0850") {
                     EXPECT_TRUE(r.flags & 0x40) << "derivative flag";
                 }
             }
             for (const char* c : {"0000", "0010", "0120", "0130", "0850", "0851", "1301", "7203", "9984"})
                 EXPECT_TRUE(codes.count(QString::fromLatin1(c))) << c;
         }},
        {"alphabetic codes", "-DATA7-mode115\\-END-", 0, 10,
         [](const wire::Frame& f) {
             ASSERT_GT(f.payload.size(), 0);
             for (int k = 0; k < f.payload.size() / 10; ++k) {
                 QByteArray e = f.payload.mid(k * 10, 10);
                 // The fourth character of the code must be a letter. The four bytes from offset 5
                 // hold the number that stands for it, in decimal digits.
                 EXPECT_TRUE(QChar(e.at(3)).isLetter()) << e.toStdString();
                 bool ok = false;
                 int number = e.mid(5, 4).toInt(&ok);
                 EXPECT_TRUE(ok && number >= 1301) << e.toStdString();
             }
         }},
        {"ranking by rise", "-DATA7-mode26\\Rkbn19/Rmode3*Kensu30+-END-", 0, 168,
         [](const wire::Frame& f) {
             // The request asks for 30 rows with Kensu30, so the reply must hold exactly 30
             // records, 5040 bytes.
             ASSERT_EQ(f.payload.size(), 30 * 168);
             EXPECT_EQ(f.tail, QByteArray("  1530END ")) << "ranking time in tail characters 3-6";
             // Starts above any real rate so that rank 1 passes the descending test.
             double prevRate = 1e9;
             for (int k = 0; k < 30; ++k) {
                 auto r = wire::rank168(f.payload.mid(k * 168, 168));
                 EXPECT_EQ(r.rank, k + 1);
                 // Without the division a split would look like a crash: with a previous close of
                 // 3000, a split of 2 and a price of 1530, the base is 1500 and the rate +2 %, not
                 // -49 %.
                 double base = r.prevClose / r.split; // a split day's previous close in today's shares
                 double rate = (r.price - base) / base;
                 // Equal rates may stand next to each other, and the small tolerance absorbs the
                 // rounding of the two divisions.
                 EXPECT_LE(rate, prevRate + 1e-9) << "descending rate at rank " << r.rank;
                 prevRate = rate;
                 EXPECT_GE(r.high, r.price);
                 EXPECT_LE(r.low, r.price);
             }
         }},
        {"new highs and lows", "-DATA7-mode62\\market19-END-", 0, 168, nullptr},
        {"main indices", "-DATA7-mode71\\-END-", 1000, 0,
         [](const wire::Frame& f) {
             ASSERT_EQ(f.headCount, 9);
             // This row has a record size of 0, so the loop skips its own test and the exact size
             // is tested here: 1000 + 9 * 4066 = 37594 bytes.
             ASSERT_EQ(f.payload.size(), 1000 + 9 * 4066);
             EXPECT_EQ(wire::i32(f.payload, 0), kSessionYmd) << "head dates newest first";
             auto first = wire::mainIndex4066(f.payload.mid(1000, 4066));
             EXPECT_EQ(first.number, 0);
             EXPECT_EQ(first.name, QStringLiteral("日経平均"));
             EXPECT_EQ(first.latestDate, kSessionYmd);
             EXPECT_EQ(first.firstClose, first.current) << "today's close is day 0 of the store";
         }},
        {"sector indices", "-DATA7-mode72\\-END-", 1000, 0,
         [](const wire::Frame& f) {
             ASSERT_EQ(f.headCount, 33);
             ASSERT_EQ(f.payload.size(), 1000 + 33 * 5076);
             // Decoding the last record, at 1000 + 32 * 5076 = 163432, tests the record size too:
             // an error of one byte per record would have grown to 32 bytes by here.
             auto last = wire::sectorIndex5076(f.payload.mid(1000 + 32 * 5076, 5076));
             EXPECT_EQ(last.number, 233);
             EXPECT_EQ(last.name, QStringLiteral("サービス業"));
             EXPECT_EQ(last.firstClose, last.current);
         }},
        {"company", "-DATA7-mode89\\code7203/sijyou1*-END-", 0, 6200,
         [](const wire::Frame& f) {
             auto c = wire::company6200(f.payload);
             EXPECT_EQ(c.number, 7203);
             EXPECT_EQ(c.code, "7203");
             EXPECT_TRUE(c.overview.startsWith(c.name));
         }},
        {"ticker quotes", "-DATA7-mode102\\code72031 99841 00000 12340 /next2+radio=-END-", 0, 130,
         [](const wire::Frame& f) {
             // One record comes back for each code asked, in the order asked, the unknown code
             // included. A client can therefore match records to codes by position.
             ASSERT_EQ(f.payload.size(), 4 * 130);
             auto a = wire::quote130(f.payload.left(130));
             EXPECT_EQ(a.code, "7203");
             EXPECT_EQ(a.date, kSessionYmd);
             EXPECT_DOUBLE_EQ(a.split, 1.0);
             // The third record, at 2 * 130 = 260, is the index 0000.
             auto idx = wire::quote130(f.payload.mid(260, 130));
             EXPECT_EQ(idx.decimals, 2);
             EXPECT_EQ(idx.kind, 99) << "an index at the close shows 'c'";
             auto none = wire::quote130(f.payload.mid(390, 130));
             // A code that is not found still takes its record, marked by an empty date and a name
             // that says there is no such stock.
             EXPECT_EQ(none.date, wire::kEmpty) << "unknown code 1234";
             EXPECT_EQ(none.name, QStringLiteral("該当無し"));
         }},
        {"225 board", "-DATA7-mode102\\codeN2251 /next2+radio=-END-", 0, 130,
         [](const wire::Frame& f) { EXPECT_EQ(f.payload.size(), 225 * 130); }},
        {"ticker updates", "-DATA7-mode106\\code72031 99841 /next2+radio=-END-", 309, 25,
         [](const wire::Frame& f) {
             // The update records start after the 309-byte head. The news text read below runs
             // from byte 24 for 285 bytes and so ends exactly where the first record begins.
             auto u = wire::update25(f.payload.mid(309, 25));
             EXPECT_EQ(u.code, "7203");
             EXPECT_NE(u.price, wire::kEmpty);
             QString news = wire::text(f.payload, 24, 285);
             EXPECT_FALSE(news.isEmpty());
         }},
        {"board", "-DATA7-mode101\\code72031 99841 /next2+radio=-END-", 0, 500,
         [](const wire::Frame& f) {
             auto b = wire::board500(f.payload.left(500));
             EXPECT_EQ(b.code, "7203");
             EXPECT_EQ(b.marketKind, 4);
             // Level 0 is the best price on each side. The best buy must be below the best sell,
             // or the two would already have traded; from there sell prices rise and buy prices
             // fall with each level.
             EXPECT_LT(b.buyPrice[0], b.sellPrice[0]);
             for (int l = 1; l < 5; ++l) {
                 EXPECT_GT(b.sellPrice[l], b.sellPrice[l - 1]);
                 EXPECT_LT(b.buyPrice[l], b.buyPrice[l - 1]);
             }
             EXPECT_EQ(b.tradePrice[0], b.price) << "the newest trade is the current price";
             EXPECT_EQ(b.tradeTime[0], b.time);
         }},
        {"board updates", "-DATA7-mode103\\code72031 99841 /next2+radio=-END-", 0, 266, nullptr},
        {"combined 107", "-DATA7-mode107\\code72031 99841 72031 /class002:001*-END-", 309 + 2 * 130, 266, nullptr},
        {"combined 108", "-DATA7-mode108\\code72031 99841 /class001:001*-END-", 309 + 25, 500, nullptr},
        {"combined 109", "-DATA7-mode109\\code72031 /class000:001*-END-", 309, 266, nullptr},
        {"home page info", "-DATA7-mode20\\[ftm]QVFile/Homepage.inf*-END-", 0, 0,
         [](const wire::Frame& f) {
             QByteArray t = f.payload;
             ASSERT_TRUE(t.endsWith("\r\n"));
             EXPECT_EQ(t.left(8), "20240110");
             // The number sits between the 16 leading bytes and the closing CR LF, hence size -
             // 18: a text of 22 bytes leaves four digits to read.
             EXPECT_GT(t.mid(16, t.size() - 18).toInt(), 0);
         }},
        {"home page file", "-DATA7-mode20\\[ftm]QVFile/HOMEPAGE.DAT*-END-", 0, 0,
         [](const wire::Frame& f) {
             // Splitting at the line feed alone leaves the carriage return on each line, which
             // shows that the file uses CR LF ends.
             QList<QByteArray> lines = f.payload.split('\n');
             ASSERT_GT(lines.size(), 300);
             EXPECT_TRUE(lines[0].endsWith('\r'));
             // A line is a four-character code, a comma and then the address, which points back at
             // the loopback host so that a client under test never leaves the machine.
             EXPECT_EQ(lines[0].at(4), ',');
             EXPECT_TRUE(lines[0].mid(5).startsWith("http://127.0.0.1:"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wire::Frame f = ask(c.request);
        // The helper has already recorded the failure. Going on would make the check read records
        // from a payload that was not parsed.
        if (!f.ok)
            continue;
        if (c.recordSize > 0) {
            // Guards the subtraction below: a payload shorter than its head would give a negative
            // size. Being an ASSERT in the test body, it ends the whole table, not just the row.
            ASSERT_GE(f.payload.size(), c.fixedHead);
            EXPECT_EQ((f.payload.size() - c.fixedHead) % c.recordSize, 0) << "payload " << f.payload.size();
        }
        // An ASSERT that fails inside the lambda leaves just the lambda, so the rows after it
        // still run.
        if (c.check)
            c.check(f);
    }
}

// The records the board and the company page exercise: a halted stock while the session runs,
// and company records with both accounts, single accounts only, no results and an index.
TEST_F(DataReplies, HaltedStockAndCompanyRecordVariants)
{
    // The halt and the special quotes are states of a running session; after the close the same
    // field of the same stock reads 601, as tested further down.
    ASSERT_EQ(server->control("clock 2024-01-10 10:30"), "OK");
    auto board = ask("-DATA7-mode101\\code83061 72031 /next2+radio=-END-").payload;
    ASSERT_EQ(board.size(), 1000);
    // The hundreds digit gives the family of the state and the rest its detail, so any value from
    // 400 to 499 counts as a halt here.
    EXPECT_EQ(wire::i16(board, 15) / 100, 4) << "8306 is halted";
    // The second record starts at byte 500, so each field of it is read at 500 plus its own
    // offset. The next request goes on to 1000 and 1500 in the same way.
    EXPECT_EQ(wire::i16(board, 500 + 15), 101);
    // The other families: sell-side and buy-side special quotes, an index of each index table.
    board = ask("-DATA7-mode101\\code13011 67581 00000 00100 /next2+radio=-END-").payload;
    ASSERT_EQ(board.size(), 2000);
    EXPECT_EQ(wire::i16(board, 15), 231) << "1301: sell-side special quote";
    EXPECT_EQ(wire::i16(board, 500 + 15), 214) << "6758: buy-side special quote";
    EXPECT_EQ(wire::i16(board, 1000 + 15), 101) << "index 0: morning report";
    EXPECT_EQ(wire::i16(board, 1500 + 15), 101) << "index 10: provisional value";
    ASSERT_EQ(server->control("clock 2024-01-10 15:30"), "OK");
    board = ask("-DATA7-mode101\\code83061 00000 /next2+radio=-END-").payload;
    EXPECT_EQ(wire::i16(board, 15), 601) << "closed";
    // The value 99 is the letter 'c', the same close mark that an index shows in the ticker
    // quotes.
    EXPECT_EQ(wire::u8(board, 500 + 76), 99) << "the index row carries the close";

    // The expected variant of one company record: the kind byte at 34, whether single and
    // consolidated accounts are present, and the mark at 26.
    struct Case {
        const char* code;
        int kind;
        bool single, consolidated;
        int financeMark;
    };
    const Case cases[] = {{"7203", 1, true, true, 1},
                          {"1301", 0, true, false, 1},
                          {"8306", 2, false, false, 1},
                          {"0000", 2, false, false, -1}};
    for (const Case& c : cases) {
        // Codes that begin with 0 are indices and are asked with market 0, the stocks with market
        // 1.
        const QByteArray r =
            ask("-DATA7-mode89\\code" + QByteArray(c.code) + (c.code[0] == '0' ? "/sijyou0*-END-" : "/sijyou1*-END-"))
                .payload;
        ASSERT_EQ(r.size(), 6200) << c.code;
        EXPECT_EQ(wire::u8(r, 34), c.kind) << c.code;
        EXPECT_EQ(wire::i16(r, 26), c.financeMark) << c.code;
        // A first field of -1 marks a block of accounts as absent, so the test compares "is not
        // -1" with what the table expects: the single accounts at 106, the consolidated ones at
        // 766.
        EXPECT_EQ(wire::i16(r, 106) != -1, c.single) << c.code;
        EXPECT_EQ(wire::i16(r, 766) != -1, c.consolidated) << c.code;
        // News pairs of one day: the second may continue the first; some headlines are long.
        bool continued = false, longHeadline = false;
        // There are up to 30 news slots of 155 bytes from byte 1463: a date of 4 bytes, a mark of
        // 1 and a text of 150. The last slot ends at 6113, inside the 6200-byte record.
        for (int k = 0; k < 30; ++k) {
            const int o = 1463 + k * 155;
            // The used slots come first, so the first empty date ends the list.
            if (wire::i32(r, o) == wire::kEmpty)
                break;
            // A headline continues the one before it when its mark is 2 and both carry the same
            // date. The test of k comes first because slot 0 has no predecessor: o - 155 would
            // read bytes in front of the list.
            continued = continued || (k > 0 && wire::u8(r, o + 4) == 2 && wire::i32(r, o - 155) == wire::i32(r, o));
            // The text is encoded again because the field is measured in Shift-JIS bytes, not
            // characters: 71 kanji are already 142 bytes and count as long.
            longHeadline = longHeadline || qv::toSjis(wire::text(r, o + 5, 150)).size() > 140;
        }
        EXPECT_TRUE(continued) << c.code;
        EXPECT_TRUE(longHeadline) << c.code;
    }
}

// Every text the stand-in writes into a field of fixed size fits it in Shift-JIS bytes, as the
// service's do: the server notes each text it had to cut (at a whole character), and after a
// reply of every kind that carries texts, the company page of every stock among them, it has
// noted none.
TEST_F(DataReplies, EveryTextFitsItsField)
{
    ASSERT_EQ(server->control("clock 2024-01-10 10:35"), "OK"); // the adviser's day runs
    struct Kind {
        const char* what;
        QByteArray request;
    };
    // The requests whose replies carry texts. The all-names request has to stay first, since its
    // reply is used below to add one company page per stock.
    std::vector<Kind> kinds = {
        {"all names", "-DATA7-mode105\\-END-"},
        {"ranking", "-DATA7-mode26\\Rkbn19/Rmode3*Kensu100+-END-"},
        {"new highs and lows", "-DATA7-mode62\\market19-END-"},
        {"main indices", "-DATA7-mode71\\-END-"},
        {"sector indices", "-DATA7-mode72\\-END-"},
        {"ticker quotes, news block", "-DATA7-mode102\\code72031 99841 00000 12340 /next2+radio=-END-"},
        {"board", "-DATA7-mode101\\code72031 99841 12340 /next2+radio=-END-"},
        {"adviser's conditions", "-DATA7-mode20\\[ftm]Result/Index2.dat*-END-"},
        {"adviser's stocks", "-DATA7-mode75\\code72031 99841 12341 /-END-"},
        {"signal ranking index", "-DATA2-mode87\\fnameSMRKGIDX.DAT/-END-"},
        {"viewer's results", "-DATA2-mode87\\fnameXKB0000111100.RSL/-END-"},
    };
    // Adds the numbered files: SIMRK001 to SIMRK008, and for each of those numbers the two
    // condition files, XKVIndex11 and XKVIndex21 up to XKVIndex18 and XKVIndex28.
    for (int k = 1; k <= 8; ++k) {
        kinds.push_back({"signal ranking", "-DATA2-mode87\\fnameSIMRK00" + QByteArray::number(k) + ".DAT/-END-"});
        for (int g = 1; g <= 2; ++g)
            kinds.push_back({"viewer's conditions", "-DATA2-mode87\\fnameXKVIndex" + QByteArray::number(g) +
                                                        QByteArray::number(k) + ".dat/-END-"});
    }
    const QByteArray names = ask(kinds.front().request).payload;
    for (int k = 0; k < names.size() / 20; ++k) {
        const auto n = wire::codeName20(names.mid(k * 20, 20));
        // Indices and derivatives are left out. The low four bits of the flags are the market a
        // stock is listed on, which the company request has to name.
        if (n.code.at(0) != u'0' && !(n.flags & 0x40))
            kinds.push_back({"company", "-DATA7-mode89\\code" + n.code.toLatin1() + "/sijyou" +
                                            QByteArray::number(n.flags & 0x0F) + "*-END-"});
    }
    for (const Kind& kind : kinds) {
        // The content is not looked at: the point of each request is to make the server write its
        // texts. The size test makes sure that it did write something.
        const wire::Frame f = ask(kind.request);
        EXPECT_GT(f.payload.size(), 0) << kind.what << ": " << kind.request.toStdString();
    }
    // Asked after the last reply so that the count takes in the texts of all the requests above.
    EXPECT_EQ(server->control("textcuts").toStdString(), "OK 0");
}

// Lays the 266-byte update over the full 500-byte record of the same stock and expects no byte to
// change. A field written to the wrong place or with another value would show. Both replies must
// describe the same moment, so the clock must not be moved between them.
TEST_F(DataReplies, BoardUpdateCarriesTheBoardRecordsFields)
{
    auto full = ask("-DATA7-mode101\\code72031 /next2+radio=-END-");
    auto upd = ask("-DATA7-mode103\\code72031 /next2+radio=-END-");
    ASSERT_EQ(full.payload.size(), 500);
    ASSERT_EQ(upd.payload.size(), 266);
    EXPECT_EQ(wire::applyBoardUpdate(full.payload, upd.payload), full.payload);
}

// Tests three kinds of screening data at fixed clocks: the date reply, the latest values of all
// stocks, and the five-minute data. The last two are compared with the board and the minute chart,
// which must give the same numbers for the same moment.
TEST_F(DataReplies, ScreeningDatesLatestValuesAndFiveMinuteData)
{
    ASSERT_EQ(server->control("clock 2024-01-10 10:30"), "OK");
    auto dates = ask("-DATA2-mode83\\-END-");
    // The reply is 28 bytes: the day, a 9-digit date with a trailing digit and a flag, then a
    // second such date and flag. The archive tests cut the two dates out at bytes 8 and 18.
    EXPECT_EQ(dates.payload,
              "20240110"
              "202401090"
              "1"
              "202401050"
              "0")
        << "mid-week, archives up to yesterday: today's values extend their week";
    ASSERT_EQ(server->control("clock 2024-01-15 10:30"), "OK");
    EXPECT_EQ(ask("-DATA2-mode83\\-END-").payload,
              "20240115"
              "202401120"
              "0"
              "202401120"
              "1")
        << "Monday: the archives' week is closed, today opens a new one";
    // The values compared below must all be taken at 10:30 of the session day, so the clock goes
    // back from the Monday first.
    ASSERT_EQ(server->control("clock 2024-01-10 10:30"), "OK");

    auto latest = ask("-DATA7-mode84\\-END-");
    ASSERT_EQ(latest.payload.size() % 50, 0);
    auto board = wire::board500(ask("-DATA7-mode101\\code72031 /next2+radio=-END-").payload);
    // Without this flag the loop would pass if the reply held no record of 7203 at all.
    bool seen = false;
    for (int k = 0; k < latest.payload.size() / 50; ++k) {
        QByteArray r = latest.payload.mid(k * 50, 50);
        if (wire::u16(r, 1) != 7203)
            continue;
        seen = true;
        EXPECT_EQ(wire::u8(r, 0), 1);
        // From here the fields are compared with the board, fetched at the same clock, so the test
        // does not depend on what prices the market generator makes.
        EXPECT_EQ(wire::i32(r, 4), board.open);
        EXPECT_EQ(wire::i32(r, 16), board.price);
        EXPECT_EQ(wire::i32(r, 20), board.volume);
        EXPECT_EQ(wire::u16(r, 25), board.time);
        EXPECT_DOUBLE_EQ(wire::real48(r, 28), 1.0);
    }
    EXPECT_TRUE(seen);

    // Five-minute data from minute 81 of every market: minutes 81-91 have happened by 10:30.
    QByteArray raw = tsclient::dataRequest(server->dataPort(), "-DATA4-mode86\\reqno 81 81 81 81/-END-").bytes;
    wire::Frame f = wire::parseFrame(raw);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(wire::u16(f.head, 3), 91);
    EXPECT_EQ(wire::u16(f.head, 7), 91);
    EXPECT_EQ(wire::u16(f.tail, 0), 91) << "market 4's last minute leads the tail";
    // A record is 5 bytes followed by 20 minutes of 20 bytes each, 405 in all.
    ASSERT_EQ(f.payload.size() % 405, 0);
    // The minute chart of the same stock is the reference for the values. Its first day starts
    // after the 500-byte head and has 302 minute slots.
    auto minute = ask("-DATA7-mode82\\code72031/count20+honsuu00000=-END-");
    auto day = wire::minuteDay(minute.payload, 500, 302);
    int records = 0;
    for (int k = 0; k < f.payload.size() / 405; ++k) {
        QByteArray r = f.payload.mid(k * 405, 405);
        if (wire::u16(r, 0) != 7203)
            continue;
        ++records;
        for (int e = 0; e < 20; ++e) {
            // Entry e holds minute 81 + e, while the bars count from 0, hence m - 1. Entry 10 at
            // byte 205 is minute 91, compared with bars[90]; entry 11 is minute 92, which has not
            // come yet and must be empty.
            int o = 5 + e * 20, m = 81 + e;
            SCOPED_TRACE(m);
            if (m <= 91) {
                EXPECT_EQ(wire::i32(r, o), day.bars[m - 1].open);
                EXPECT_EQ(wire::i32(r, o + 12), day.bars[m - 1].close);
                EXPECT_EQ(wire::i32(r, o + 16), day.bars[m - 1].cumVolume);
            } else {
                EXPECT_EQ(wire::i32(r, o), wire::kEmpty);
            }
        }
    }
    // One record reaches to minute 100, past the current minute, so the stock must appear exactly
    // once.
    EXPECT_EQ(records, 1);
    ASSERT_EQ(server->control("clock 2024-01-10 08:30"), "OK");
    EXPECT_EQ(tsclient::dataRequest(server->dataPort(), "-DATA4-mode86\\reqno  1  1  1  1/-END-").bytes, "NoData")
        << "nothing traded yet";
    // The same mode under the other request prefix is a malformed request, answered differently
    // from a good one that has no data yet.
    EXPECT_EQ(tsclient::dataRequest(server->dataPort(), "-DATA7-mode86\\reqno  1  1  1  1/-END-").bytes, "Error!");
}

TEST_F(DataReplies, SignalRankingDateAndIndexFollowTheControlLine)
{
    // Reads the date file and the index file and compares both with one date and sequence number,
    // since a client that sees the date change expects the index to match it.
    const auto check = [&](int32_t date, int seq) {
        const QByteArray d = ask("-DATA2-mode87\\fnameSMRKDATE.DAT/-END-").payload;
        ASSERT_EQ(d.size(), 8);
        EXPECT_EQ(qv::le::i32(d.constData(), 0), date);
        EXPECT_EQ(uint8_t(d[4]), seq);
        const QByteArray x = ask("-DATA2-mode87\\fnameSMRKGIDX.DAT/-END-").payload;
        // Nine blocks of 512 bytes: a head with the count, the date and the sequence number, then
        // eight entries. The last entry therefore starts at 512 * 8 = 4096.
        ASSERT_EQ(x.size(), 512 * 9);
        EXPECT_EQ(qv::le::i32(x.constData(), 0), 8);
        EXPECT_EQ(qv::le::i32(x.constData(), 4), date);
        EXPECT_EQ(uint8_t(x[8]), seq);
        EXPECT_EQ(qv::le::u16(x.constData(), 512 * 8), 8); // the eighth entry's number
    };
    check(kSessionYmd, 1);
    ASSERT_EQ(server->control("ranking 20231229 7"), "OK");
    check(20231229, 7);
    // A date must have all its digits, and the sequence number has one byte in the files, so 256
    // is refused.
    EXPECT_TRUE(server->control("ranking 2023 7").startsWith("ERR"));
    EXPECT_TRUE(server->control("ranking session 256").startsWith("ERR"));
    // Puts the default back, because the later tests use the same server and SetUp does not reset
    // the ranking.
    ASSERT_EQ(server->control("ranking session 1"), "OK");
    check(kSessionYmd, 1);
}

// The signal rankings, made after a close, carry the last closed day while a session runs, and
// its closes: never a close that has not happened yet.
TEST_F(DataReplies, RankingsCarryTheLastClosedDayWhileTheSessionRuns)
{
    // The day turns over with the close: at 14:59 the rankings still carry the 9th, at 15:30 the
    // 10th.
    const struct {
        const char* clock;
        int32_t day;
    } cases[] = {{"clock 2024-01-10 08:30", 20240109},
                 {"clock 2024-01-10 09:07", 20240109},
                 {"clock 2024-01-10 14:59", 20240109},
                 {"clock 2024-01-10 15:30", kSessionYmd}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        ASSERT_EQ(server->control(c.clock), "OK");
        const QByteArray date = ask("-DATA2-mode87\\fnameSMRKDATE.DAT/-END-").payload;
        ASSERT_EQ(date.size(), 8);
        EXPECT_EQ(qv::le::i32(date.constData(), 0), c.day);
        // A ranked stock's price is its close of that day, as its day records give it.
        const QByteArray ranking = ask("-DATA2-mode87\\fnameSIMRK001.DAT/-END-").payload;
        // The file has a head of 256 bytes with the date at 4. The first ranked stock starts at
        // 256, which is why 256 is added to each of the offsets below.
        ASSERT_GT(ranking.size(), 256 + 256);
        EXPECT_EQ(qv::le::i32(ranking.constData(), 4), c.day);
        const QByteArray code = ranking.mid(256 + 128, 4);
        const double price = double(qv::le::get<float>(ranking.constData(), 256 + 100));
        // The chart request takes market 3 for a stock whose record says 3 and market 1 for the
        // others.
        const int market = qv::le::i32(ranking.constData(), 256 + 8) == 3 ? 3 : 1;
        const auto bars =
            ask("-DATA7-mode113\\code" + code + "/sijyou" + QByteArray::number(market) + "*ashi1+honsuu00005=-END-")
                .payload;
        const int count = wire::u16(bars, 500);
        bool met = false;
        // The bar is searched by its date and not taken from the front, because while a session
        // runs the newest day record is the running day and not the ranked one. The flag makes
        // sure that the day was found among the five bars asked.
        for (int k = 0; k < count; ++k) {
            const auto bar = wire::dayBar34(bars.mid(510 + 34 * k, 34));
            if (bar.date == c.day) {
                met = true;
                // The ranking holds the price as a float and the day record as an integer, so they
                // are compared within half a unit.
                EXPECT_NEAR(price, double(bar.close), 0.5) << code.toStdString();
            }
        }
        EXPECT_TRUE(met) << code.toStdString();
    }
}

// The viewer's daily screening follows the day as it trades: from the day's first trade it is
// today's so far, taken at the clock, each hit at the price, change and volume the board shows
// then; before the first trade and on a holiday it is the last closed day's, made at 15:00.
TEST_F(DataReplies, TheDailyScreeningIsTakenAtTheClockOnceTheDayTrades)
{
    const struct {
        const char* clock;
        int32_t day;
        // The time is cut to the minute and stops at the close: 10:30:30 gives 10:30 and 15:30
        // gives 15:00. The last row is a Saturday, which gets the Friday before at 15:00.
        QTime at;
        bool onTheBoard; // the hits are the board's day at the clock
    } cases[] = {{"clock 2024-01-10 08:30", 20240109, QTime(15, 0), false},
                 {"clock 2024-01-10 09:07", kSessionYmd, QTime(9, 7), true},
                 {"clock 2024-01-10 10:30:30", kSessionYmd, QTime(10, 30), true},
                 {"clock 2024-01-10 12:00", kSessionYmd, QTime(12, 0), true},
                 {"clock 2024-01-10 14:59", kSessionYmd, QTime(14, 59), true},
                 {"clock 2024-01-10 15:30", kSessionYmd, QTime(15, 0), true},
                 {"clock 2024-01-13 10:30", 20240112, QTime(15, 0), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        ASSERT_EQ(server->control(c.clock), "OK");
        int hits = 0;
        for (const char* file : {"XKB0000111100.RSL", "XKB0000112100.RSL"}) {
            const QByteArray result = ask(QByteArray("-DATA2-mode87\\fname") + file + "/-END-").payload;
            ASSERT_GT(result.size(), 192) << file;
            EXPECT_EQ(wire::i32(result, 0), c.day) << file;
            // The time of making is a double in the Delphi TDateTime form, days with the time of
            // day as the fraction.
            const QDateTime made = qv::fromTDateTime(qv::le::get<double>(result.constData(), 124));
            EXPECT_EQ(made, QDateTime(QDate::fromString(QString::number(c.day), "yyyyMMdd"), c.at)) << file;
            if (!c.onTheBoard)
                continue;
            // Hits follow the 192-byte head in records of 224 bytes. The count runs on over both
            // files and is tested once per clock.
            for (int at = 192; at + 224 <= result.size(); at += 224, ++hits) {
                const QByteArray code = result.mid(at + 168, 4);
                SCOPED_TRACE(code.toStdString());
                // The ticker for the board request is the code followed by the market digit, and
                // the hit itself carries both: the code at 168, the market at 5.
                const auto b = wire::board500(ask("-DATA7-mode101\\code" + code +
                                                  QByteArray::number(wire::u8(result, at + 5)) + " /next2+radio=-END-")
                                                  .payload);
                ASSERT_EQ(b.code, QString::fromLatin1(code));
                // Times are seconds counted from 06:00, so 09:07 is stored as 11220.
                EXPECT_EQ(QTime(6, 0).addSecs(wire::i32(result, at + 9)), c.at) << "the hit's time";
                // The board holds prices as integers with a number of decimals, the hit as a real.
                // With one decimal, 3000.5 becomes 30005 before the two are compared.
                const double scale = std::pow(10.0, b.decimals);
                EXPECT_DOUBLE_EQ(wire::real48(result, at + 45) * scale, double(b.price));
                EXPECT_DOUBLE_EQ(wire::real48(result, at + 57), double(b.volume));
                const double change = (double(b.price) - b.prevClose) * 100.0 / b.prevClose;
                // A change kept to two decimals can be off by 0.005, so the tolerance is set just
                // above that.
                EXPECT_NEAR(wire::real48(result, at + 51), change, 0.006);
            }
        }
        // The results at each board clock must hold at least one hit, or the comparisons above
        // would never have run.
        EXPECT_TRUE(!c.onTheBoard || hits > 0);
    }
}

TEST_F(DataReplies, NamedFiles)
{
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end. The 12 bytes are the 11 written here and the literal's own closing zero, so the
    // file has zeros at both ends.
    const QByteArray contents("\x00\x01result\r\n\xff", 12);
    // The control line is text, so the bytes travel as base64. The reply must then give back
    // exactly these bytes.
    ASSERT_EQ(server->control("file XKRES001.DAT " + QString::fromLatin1(contents.toBase64())), "OK");
    auto f = ask("-DATA2-mode87\\fnameXKRES001.DAT/-END-");
    EXPECT_EQ(f.payload, contents);
    struct Case {
        QByteArray request;
        QByteArray answer;
    };
    // A well-formed name that does not exist is "NoData". A name that steps out of the folder or
    // starts with a dot, and a mode under the wrong prefix, are "Error!".
    const Case cases[] = {
        {"-DATA2-mode87\\fnameNOSUCH.DAT/-END-", "NoData"},
        {"-DATA2-mode87\\fname../users.txt/-END-", "Error!"},
        {"-DATA2-mode87\\fname.hidden/-END-", "Error!"},
        {"-DATA7-mode87\\fnameXKRES001.DAT/-END-", "Error!"}, // named files come as -DATA2-
        {"-DATA2-mode23\\-END-", "Error!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tsclient::dataRequest(server->dataPort(), c.request).bytes, c.answer) << c.request.toStdString();
    // The control line holds to the same rule for names when a file is put on the server.
    EXPECT_TRUE(server->control("file ../x AAAA").startsWith("ERR"));
}

TEST_F(DataReplies, MalformedAndUnknownRequests)
{
    struct Case {
        QByteArray request;
        QByteArray answer;
    };
    // "Error!" answers a request whose form is wrong or unknown, "NoData" a well-formed one for
    // which there is nothing to send. The answers are bare words without a frame, so the raw bytes
    // are compared.
    const Case cases[] = {
        {"-DATA7-mode110\\code7203/sijyou1*honsuu0=-END-", "Error!"}, // 114's ending on 110
        {"-DATA7-mode26\\Rkbn19/Rmode3-END-", "Error!"},
        {"-DATA7-mode4242\\-END-", "Error!"},
        {"-DATA9-mode23\\-END-", "Error!"},
        {"-DATA7-mode107\\code72031 /class002:001*-END-", "Error!"}, // counts do not add up
        {"-DATA7-mode110\\code5555/sijyou1*honsuu0+-END-", "NoData"},
        {"-DATA7-mode89\\code0999/sijyou1*-END-", "NoData"},
        {"-DATA7-mode63\\market9-END-", "NoData"}, // no options listed
    };
    for (const auto& c : cases) {
        auto r = tsclient::dataRequest(server->dataPort(), c.request);
        EXPECT_EQ(r.bytes, c.answer) << c.request.toStdString();
    }
}

// Asks five modes for the same stock at one clock and takes today's day bar as the reference for
// the other four. The clock must not move between the requests, or the values would differ by the
// trades made meanwhile.
TEST_F(DataReplies, ValuesAgreeAcrossModes)
{
    // Daily close == last tick == board price == last minute close == ranking price, after the
    // close and in the middle of a running minute (only the trades made so far count).
    for (const char* clock : {"2024-01-10 15:30", "2024-01-10 10:30:30"}) {
        SCOPED_TRACE(clock);
        ASSERT_EQ(server->control(QStringLiteral("clock ") + QLatin1String(clock)), "OK");
        auto day = ask("-DATA7-mode113\\code7203/sijyou1*ashi1+honsuu00005=-END-");
        auto tick = ask("-DATA7-mode111\\code7203/sijyou1*honsuu0+-END-");
        auto board = ask("-DATA7-mode101\\code72031 /next2+radio=-END-");
        auto minute = ask("-DATA7-mode82\\code72031/count20+honsuu00000=-END-");
        auto rank = ask("-DATA7-mode26\\Rkbn17/Rmode6*Kensu1000+-END-");

        const QByteArray& dp = day.payload;
        int bars = wire::u16(dp, 500);
        ASSERT_EQ(bars, 5);
        // Day bars start at byte 510 and run newest first, 34 bytes each, so today is at 510 and
        // the day before at 544.
        auto today = wire::dayBar34(dp.mid(510, 34));
        EXPECT_EQ(today.date, kSessionYmd);

        int n = int((tick.payload.size() - 500) / 29);
        ASSERT_GT(n, 0);
        // Ticks run the other way, oldest first, so the last record is the latest trade.
        auto lastTick = wire::tick29(tick.payload.mid(500 + (n - 1) * 29, 29));
        EXPECT_EQ(lastTick.price, today.close);
        EXPECT_EQ(lastTick.cumVolume, today.volume);
        int32_t hi = INT32_MIN, lo = INT32_MAX;
        for (int k = 0; k < n; ++k) {
            auto t = wire::tick29(tick.payload.mid(500 + k * 29, 29));
            hi = std::max(hi, t.price);
            lo = std::min(lo, t.price);
        }
        // The high and low of the day must be reached by real ticks: the extremes over the whole
        // stream equal those of the day bar.
        EXPECT_EQ(hi, today.high);
        EXPECT_EQ(lo, today.low);

        auto b = wire::board500(board.payload);
        EXPECT_EQ(b.price, today.close);
        EXPECT_EQ(b.open, today.open);
        EXPECT_EQ(b.volume, today.volume);
        auto prev = wire::dayBar34(dp.mid(510 + 34, 34));
        EXPECT_EQ(b.prevClose, prev.close);

        // The number of minute slots in a day depends on the market kind. The kind is tested next,
        // before the fixed count is used to read the day.
        const int S = 302; // market kind 4
        ASSERT_EQ(wire::u8(minute.payload, 374), 4);
        auto md = wire::minuteDay(minute.payload, 500, S);
        EXPECT_EQ(md.date, kSessionYmd);
        const bool closed = QByteArray(clock).endsWith("15:30");
        // The running minute counts as filled although it is not over: at 10:30:30 there are 91
        // bars and the last one, bars[90], already holds the newest price.
        EXPECT_EQ(md.filled, closed ? S : 91);
        EXPECT_EQ(md.refPrice, prev.close);
        EXPECT_EQ(md.bars[md.filled - 1].close, today.close);
        EXPECT_EQ(md.bars[md.filled - 1].cumVolume, today.volume);
        // Times are seconds from 06:00. 32400 is 15:00, with the 59 seconds of that minute added;
        // the other bound is 10:30:30, that is 16230.
        EXPECT_LE(lastTick.time, closed ? 32400 + 59 : 4 * 3600 + 30 * 60 + 30) << "no trade after the clock";
        EXPECT_EQ(b.time, lastTick.time);
        EXPECT_EQ(md.bars.front().open, today.open);

        bool found = false;
        for (int k = 0; k < rank.payload.size() / 168; ++k) {
            auto r = wire::rank168(rank.payload.mid(k * 168, 168));
            if (r.code == "7203") {
                found = true;
                EXPECT_EQ(r.price, today.close);
                EXPECT_EQ(r.volume, today.volume);
            }
        }
        EXPECT_TRUE(found) << "7203 is a 225 member";
    }
}

TEST_F(DataReplies, DerivativeEveningSession)
{
    struct Case {
        const char* clock;
        // The session mark expected at byte 76 of both replies: 15 in the day part, still 15 in
        // the pause after it, 22 once the evening part runs.
        uint8_t session;
        // The time that the last tick must stay below, in seconds from 06:00. At 10:30 it is
        // 10:31, that is 16260. At 15:30 it is 15:11, so no trade may fall in the pause.
        int lastTickBefore;
    };
    const Case cases[] = {
        {"2024-01-10 10:30", 15, 10 * 3600 + 31 * 60 - 21600},
        {"2024-01-10 15:30", 15, 15 * 3600 + 11 * 60 - 21600}, // between the parts
        {"2024-01-10 17:00", 22, 17 * 3600 + 1 * 60 - 21600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        ASSERT_EQ(server->control(QStringLiteral("clock ") + QLatin1String(c.clock)), "OK");
        // The ticker is the code 0850 with the market digit 7; the tick request below names the
        // same market in its own field.
        auto board = ask("-DATA7-mode101\\code08507 /next2+radio=-END-");
        EXPECT_EQ(wire::u8(board.payload, 76), c.session);
        EXPECT_EQ(wire::u8(board.payload, 374), 3);
        auto ticks = ask("-DATA7-mode111\\code0850/sijyou7*honsuu0+-END-");
        EXPECT_EQ(wire::u8(ticks.payload, 76), c.session) << "the chart header carries it too";
        auto last = wire::tick29(ticks.payload.right(29));
        EXPECT_LT(last.time, c.lastTickBefore);
        EXPECT_EQ(last.price, wire::board500(board.payload).price);
    }
}

// Reads a full day of the stream with quotes, which is longer than a reply may be, and tests the
// order and the prices of the records that are kept.
TEST_F(DataReplies, SixtyFiveThousandTicks)
{
    auto f = ask("-DATA7-mode110\\code7203/sijyou1*honsuu0+-END-");
    ASSERT_EQ(f.payload.size(), 500 + 65000 * 29) << "capped at 65,000 ticks, filling the client's buffer";
    uint16_t prevTime = 0;
    int32_t prevCum = 0;
    for (int k = 0; k < 65000; ++k) {
        auto t = wire::tick29(f.payload.mid(500 + k * 29, 29));
        // Times and the running volume may stand still from one record to the next but must not go
        // back. These are ASSERTs so that one broken stream does not print 65,000 failures.
        ASSERT_GE(t.time, prevTime) << k;
        ASSERT_GE(t.cumVolume, prevCum) << k;
        // A record with an empty price reports just a change of the quotes. Where there is a
        // trade, its price lies between the bid and the ask of the same record.
        ASSERT_TRUE(t.price == wire::kEmpty || (t.bid <= t.price && t.price <= t.ask)) << k;
        prevTime = t.time;
        prevCum = t.cumVolume;
    }
    // After the loop prevTime is the time of the last tick. The bound is 15:00 plus one minute,
    // 32460 seconds from 06:00.
    EXPECT_LE(prevTime, 15 * 3600 - 21600 + 60) << "ticks end with the session";
}

TEST_F(DataReplies, TicksContinueAfterTheCountHeld)
{
    ASSERT_EQ(server->control("clock 2024-01-10 10:30"), "OK");
    auto all = ask("-DATA7-mode111\\code1301/sijyou1*honsuu0+-END-");
    int n = int((all.payload.size() - 500) / 29);
    ASSERT_GT(n, 10);
    // The number in the request is how many records the client holds. Claiming four fewer than
    // there are must bring just the last four, byte for byte.
    auto rest = ask(QByteArray("-DATA7-mode111\\code1301/sijyou1*honsuu") + QByteArray::number(n - 4) + "+-END-");
    ASSERT_EQ(rest.payload.size(), 500 + 4 * 29);
    EXPECT_EQ(rest.payload.mid(500), all.payload.right(4 * 29));
    // Ten minutes later more trades have happened.
    ASSERT_EQ(server->control("clock 2024-01-10 10:40"), "OK");
    auto later = ask(QByteArray("-DATA7-mode111\\code1301/sijyou1*honsuu") + QByteArray::number(n) + "+-END-");
    // A client that holds all n records gets the head and at least one new one, and not an empty
    // answer.
    EXPECT_GT(later.payload.size(), 500);
}

// A tick chart asks its next records from the count in the head it was sent: the count at byte
// 391 for the stream with quotes (110), at 395 for the trades (111). Each count is the records
// of its own stream, so the update brings exactly the records that came since.
TEST_F(DataReplies, EachTickStreamContinuesFromItsHeadCount)
{
    struct Case {
        const char* mode;
        int countAt;
    } cases[] = {{"110", 391}, {"111", 395}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Builds the request for a client that holds this many records; 0 asks for the stream from
        // the start.
        auto request = [&](int32_t held) {
            return QByteArray("-DATA7-mode") + c.mode + "\\code7203/sijyou1*honsuu" + QByteArray::number(held) +
                   "+-END-";
        };
        ASSERT_EQ(server->control("clock 2024-01-10 10:30"), "OK");
        auto first = ask(request(0));
        const int32_t count = qv::le::i32(first.payload.constData(), size_t(c.countAt));
        // The head counts the whole stream while a reply holds 65,000 records at most. The two are
        // equal here because at 10:30 the stream is still below that limit.
        ASSERT_EQ(count, int32_t((first.payload.size() - 500) / 29));
        ASSERT_EQ(server->control("clock 2024-01-10 10:32"), "OK");
        auto whole = ask(request(0));
        auto update = ask(request(count));
        const int32_t now = qv::le::i32(whole.payload.constData(), size_t(c.countAt));
        // There must be new records in these two minutes, or the comparison of the update below
        // would compare nothing.
        ASSERT_GT(now, count);
        EXPECT_EQ(qv::le::i32(update.payload.constData(), size_t(c.countAt)), now);
        // The update holds the difference of the two counts. Its head already carries the new
        // total, from which the next request starts, and its records are those from index count on
        // in the whole stream.
        ASSERT_EQ(update.payload.size(), 500 + (now - count) * 29);
        EXPECT_EQ(update.payload.mid(500), whole.payload.mid(500 + count * 29));
    }
}

// With the clock running fast, a reply's head still counts exactly the records the same reply
// holds: the head and the records are taken at one instant.
TEST(DataRepliesRunningClock, HeadCountsTheRecordsOfItsOwnReply)
{
    TestServer::Options o;
    o.clock = QStringLiteral("2024-01-10 09:00");
    o.extraArguments = {QStringLiteral("--clock-runs"), QStringLiteral("--clock-rate"), QStringLiteral("3600")};
    // The clock options are given at the start, so this test needs a server of its own. It talks
    // to it directly, because the fixture's helper asks the shared one.
    TestServer running(o);
    ASSERT_TRUE(running.isRunning()) << running.errorText().toStdString();
    for (int k = 0; k < 6; ++k) {
        for (const auto& [mode, at] : {std::pair<const char*, int>{"110", 391}, {"111", 395}}) {
            auto r = tsclient::dataRequest(running.dataPort(),
                                           QByteArray("-DATA7-mode") + mode + "\\code7203/sijyou1*honsuu0+-END-");
            wire::Frame f = wire::parseFrame(r.bytes);
            ASSERT_TRUE(f.ok);
            ASSERT_GE(f.payload.size(), 500);
            // A reply holds the newest 65,000 records at most; the head counts them all.
            const int32_t count = qv::le::i32(f.payload.constData(), size_t(at));
            // With 70,000 records counted in the head the reply would hold 65,000, with 40,000 it
            // would hold all 40,000. A clock read twice within one reply would make the two sides
            // differ.
            EXPECT_EQ(std::min(count, 65000), int32_t((f.payload.size() - 500) / 29)) << mode << " request " << k;
        }
    }
}

TEST_F(DataReplies, TwentyDayMinuteReply)
{
    ASSERT_EQ(server->control("clock 2024-01-10 10:30"), "OK");
    auto f = ask("-DATA7-mode112\\code72031/count20+honsuu00000=-END-");
    // A day block is 4 bytes in front, 302 bars of 20 bytes and 18 bytes behind, 6062 in all. The
    // executions fill what is left after the head and 20 such blocks, at 11 bytes each.
    const int S = 302, block = 4 + S * 20 + 18;
    ASSERT_GE(f.payload.size(), 500 + 20 * block);
    const int execBytes = int(f.payload.size()) - 500 - 20 * block;
    ASSERT_EQ(execBytes % 11, 0);
    // Larger than any date, so the newest day passes the descending test.
    int32_t prevDate = 99999999;
    for (int d = 0; d < 20; ++d) {
        auto md = wire::minuteDay(f.payload, 500 + d * block, S);
        SCOPED_TRACE(d);
        EXPECT_LT(md.date, prevDate) << "day 1 is the newest";
        QDate date = QDate::fromString(QString::number(md.date), QStringLiteral("yyyyMMdd"));
        ASSERT_TRUE(date.isValid());
        // Qt counts Monday as 1, so the blocks must be weekdays.
        EXPECT_LT(date.dayOfWeek(), 6);
        prevDate = md.date;
        int filled = 0;
        for (const auto& b : md.bars) {
            if (b.open == wire::kEmpty)
                continue;
            ++filled;
            EXPECT_GE(b.high, std::max(b.open, b.close));
            EXPECT_LE(b.low, std::min(b.open, b.close));
        }
        // The count that the block states must be the number of bars that are really there.
        EXPECT_EQ(md.filled, filled);
        if (d == 0) {
            EXPECT_EQ(md.date, kSessionYmd);
            EXPECT_EQ(filled, 91) << "09:00-10:30 of the session";
        } else {
            // The earlier days are over, so all 302 of their slots are filled.
            EXPECT_EQ(filled, S);
        }
    }
    // The executions are today's trades; the last one is the day's current price.
    auto day1 = wire::minuteDay(f.payload, 500, S);
    auto lastExec = wire::exec11(f.payload.right(11));
    EXPECT_EQ(lastExec.price, day1.bars[90].close);
}

TEST_F(DataReplies, WeekAndMonthBarsSpanTheirDays)
{
    auto days = ask("-DATA7-mode113\\code0000/sijyou0*ashi1+honsuu00040=-END-");
    auto weeks = ask("-DATA7-mode113\\code0000/sijyou0*ashi2+honsuu00004=-END-");
    auto months = ask("-DATA7-mode113\\code9984/sijyou1*ashi3+honsuu99999=-END-");
    ASSERT_EQ(wire::u16(days.payload, 500), 40);
    ASSERT_EQ(wire::u16(weeks.payload, 500), 4);
    auto week1 = wire::dayBar34(weeks.payload.mid(510, 34));
    EXPECT_EQ(week1.date, kSessionYmd) << "the running week ends today";
    // The newest week (Monday 2024-01-08 up to today) rebuilt from the day bars (newest first).
    int32_t open = 0, high = INT32_MIN, low = INT32_MAX, volume = 0;
    for (int k = 0; k < 40; ++k) {
        auto d = wire::dayBar34(days.payload.mid(510 + k * 34, 34));
        // The bars run newest first, so the first one before Monday ends the week.
        if (d.date < 20240108)
            break;
        // The open is overwritten on each pass and so ends as that of the week's earliest day; the
        // close needs no loop, as it is that of the newest day.
        open = d.open;
        high = std::max(high, d.high);
        low = std::min(low, d.low);
        volume += d.volume;
    }
    EXPECT_EQ(week1.open, open);
    EXPECT_EQ(week1.high, high);
    EXPECT_EQ(week1.low, low);
    EXPECT_EQ(week1.close, wire::dayBar34(days.payload.mid(510, 34)).close);
    EXPECT_EQ(week1.volume, volume);
    int monthBars = wire::u16(months.payload, 500);
    EXPECT_GT(monthBars, 100) << "years of history";
    // The request asks for 99999 bars and the reply stops at 500, so this bound is the limit of a
    // reply.
    EXPECT_LE(monthBars, 500);
    auto oldest = wire::dayBar34(months.payload.mid(510 + (monthBars - 1) * 34, 34));
    auto newest = wire::dayBar34(months.payload.mid(510, 34));
    EXPECT_LT(oldest.date, newest.date);
}

TEST_F(DataReplies, SplitDaysCarryTheirFactorAndPricesFollowIt)
{
    auto names = ask("-DATA7-mode105\\-END-");
    int found = 0;
    // Asks the day bars of one stock after another and stops looking at further stocks once three
    // splits are found, which keeps the number of requests down.
    for (int k = 0; k < names.payload.size() / 20 && found < 3; ++k) {
        auto n = wire::codeName20(names.payload.mid(k * 20, 20));
        // The indices and derivatives have the lower numbers and are passed over.
        if (n.number < 1301)
            continue;
        auto days = ask("-DATA7-mode113\\code" + n.code.toLatin1() + "/sijyou1*ashi1+honsuu00500=-END-");
        int count = wire::u16(days.payload, 500);
        for (int d = 0; d + 1 < count; ++d) { // newest first: d + 1 is the day before
            // The ratio is in units of 1/100000: 100000 is a day without a split, 200000 a split
            // of one share into two.
            auto bar = wire::dayBar34(days.payload.mid(510 + d * 34, 34));
            if (bar.split == 100000)
                continue;
            SCOPED_TRACE(n.code.toStdString() + " " + std::to_string(bar.date));
            ++found;
            EXPECT_TRUE(bar.split == 200000 || bar.split == 300000 || bar.split == 500000) << bar.split;
            auto before = wire::dayBar34(days.payload.mid(510 + (d + 1) * 34, 34));
            // The previous close in new shares: 3000 before a split of 200000 gives 1500, and the
            // open must then lie within 525 of that.
            double base = before.close * 100000.0 / bar.split;
            // The first price after a split is near the previous close in new shares.
            EXPECT_NEAR(bar.open, base, base * 0.35);
            // The open must be nearer to the converted close than to the raw one, which a wide
            // tolerance alone would not show: an open of 1530 is 30 away from 1500 and 1470 away
            // from 3000.
            EXPECT_GT(std::abs(bar.open - before.close), std::abs(bar.open - base));
            // Done for one split only, since it moves the clock of the server to that day.
            if (found == 1) {
                // On that day the board and the minute day carry the ratio as a 6-byte real.
                QString day = QDate::fromString(QString::number(bar.date), "yyyyMMdd").toString("yyyy-MM-dd");
                ASSERT_EQ(server->control("clock " + day + " 15:30"), "OK");
                auto board = ask("-DATA7-mode101\\code" + n.code.toLatin1() + "1 /next2+radio=-END-");
                EXPECT_DOUBLE_EQ(wire::real48(board.payload, 78), bar.split / 100000.0);
                // The board gives the previous close in old shares, as it was traded. Readers have
                // to divide it by the ratio themselves, as the ranking check does.
                EXPECT_EQ(wire::board500(board.payload).prevClose, before.close);
                auto minute = ask("-DATA7-mode82\\code" + n.code.toLatin1() + "1/count20+honsuu00000=-END-");
                EXPECT_DOUBLE_EQ(wire::minuteDay(minute.payload, 500, 302).split, bar.split / 100000.0);
                // The search goes on with further stocks after this, and SetUp does not run again
                // within a test, so the session day is put back here.
                ASSERT_EQ(server->control("clock 2024-01-10 15:30"), "OK");
            }
        }
    }
    EXPECT_GT(found, 0) << "the seeded market has splits in its history";
}

// The viewer's result records place each stock in the market slot of its listing (the all-names
// record's market): a Nagoya stock in slot 3, so that the lists made from them name its market.
TEST_F(DataReplies, ViewerResultHitsCarryTheSlotOfTheirListing)
{
    auto names = ask("-DATA7-mode105\\-END-");
    // The market of each listing by code number, taken from the low four bits of the flags in the
    // all-names reply.
    QHash<int, int> market;
    for (int k = 0; k < names.payload.size() / 20; ++k) {
        auto n = wire::codeName20(names.payload.mid(k * 20, 20));
        market.insert(n.number, n.flags & 0x0F);
    }
    int nagoya = 0, hits = 0;
    for (const char* file : {"XKB0000111100.RSL", "XKB0000112100.RSL"}) {
        const QByteArray body = ask(QByteArray("-DATA2-mode87\\fname") + file + "/-END-").payload;
        ASSERT_GT(body.size(), 192) << file;
        for (qsizetype at = 192; at + 224 <= body.size(); at += 224) {
            // A hit has its code number at 2, its slot at 4 and its listing at 5. The slot is 3
            // for a stock listed on market 3 and 1 for the rest.
            const int code = wire::u16(body, int(at) + 2);
            const int slot = body[at + 4], listed = body[at + 5];
            ASSERT_TRUE(market.contains(code)) << code;
            EXPECT_EQ(listed, market.value(code)) << code;
            EXPECT_EQ(slot, listed == 3 ? 3 : 1) << code;
            nagoya += listed == 3 ? 1 : 0;
            ++hits;
        }
    }
    // The two counts make sure that the loops met enough hits, and among them the case with slot 3
    // that the test is about.
    EXPECT_GT(hits, 20);
    EXPECT_GT(nagoya, 0) << "the results hold a Nagoya stock";
}

TEST_F(DataReplies, SameSeedSameBytesOtherSeedOtherMarket)
{
    TestServer::Options o;
    o.clock = QStringLiteral("2024-01-10 15:30");
    // The twin starts with the default seed, as the fixture's server does; the seed is changed
    // after that, for the second server alone.
    TestServer twin(o);
    o.seed = 2;
    TestServer other(o);
    ASSERT_TRUE(twin.isRunning() && other.isRunning());
    const QByteArray req = "-DATA7-mode105\\-END-";
    auto a = tsclient::dataRequest(server->dataPort(), req).bytes;
    EXPECT_EQ(tsclient::dataRequest(twin.dataPort(), req).bytes, a);
    EXPECT_NE(tsclient::dataRequest(other.dataPort(), req).bytes, a);
}

} // namespace

// Puts a split on the session day by a control command and compares the day bars from before and
// after it. The change stays in the shared server until the last line sets the ratio to 1.
TEST_F(DataReplies, ControlSplitPutsARatioOnTheSessionDay)
{
    // 6758 has no split on the session day of the seeded market.
    auto day = [&] { return ask("-DATA7-mode113\\code6758/sijyou1*ashi1+honsuu00005=-END-"); };
    auto before = day();
    // Two bars are needed because the day before the split is read as well.
    ASSERT_GE(wire::u16(before.payload, 500), 2);
    EXPECT_EQ(wire::dayBar34(before.payload.mid(510, 34)).split, 100000);
    EXPECT_EQ(server->control("split 6758 1.15"), "OK");
    auto after = day();
    auto today = wire::dayBar34(after.payload.mid(510, 34));
    auto prev = wire::dayBar34(after.payload.mid(510 + 34, 34));
    EXPECT_EQ(today.date, kSessionYmd);
    // The ratio 1.15 in units of 1/100000. The head gives the same ratio as a 6-byte real, which
    // cannot hold 1.15 exactly and is compared with a tolerance.
    EXPECT_EQ(today.split, 115000);
    EXPECT_NEAR(wire::real48(after.payload, 78), 1.15, 1e-9); // a 6-byte real holds 1.1499999999996
    // The day before keeps its close; today trades near it in new shares.
    EXPECT_EQ(prev.close, wire::dayBar34(before.payload.mid(510 + 34, 34)).close);
    EXPECT_NEAR(today.open, prev.close / 1.15, prev.close * 0.3);
    // A refused command must name its reason. A ratio of 0 is out of range, and 0001 is not a
    // listed code.
    EXPECT_EQ(server->control("split 6758 0"), "ERR split needs a listed code and a ratio of 0.1-100");
    EXPECT_EQ(server->control("split 0001 2"), "ERR split needs a listed code and a ratio of 0.1-100");
    // A ratio of 1 takes the split away again for the tests that follow.
    EXPECT_EQ(server->control("split 6758 1"), "OK");
}

TEST_F(DataReplies, ChartRequestOfAnotherMarketAnswersWithTheListedMarket)
{
    // 7203 is listed on Tokyo: asked for Nagoya, the reply's record names market 1.
    for (const char* req : {"-DATA7-mode113\\code7203/sijyou3*ashi1+honsuu99999=-END-",
                            "-DATA7-mode110\\code7203/sijyou3*honsuu0+-END-"}) {
        // The wrong market is not refused: the reply is a normal one, and byte 5 of its head tells
        // the client which market it really got.
        auto f = ask(req);
        ASSERT_GE(f.payload.size(), 500);
        EXPECT_EQ(uint8_t(f.payload.at(5)), 1) << req;
    }
}

// The screening archives of the data dates: named from the date reply, a stub in front of a zip
// that holds the kind's files, and the damaged variants on request.
TEST(ScreeningArchivesServer, FollowTheDateReply)
{
    // A small market: the archives hold the whole history of every stock.
    TestServer::Options o;
    o.stocks = 30;
    o.clock = QStringLiteral("2024-01-10 15:30");
    auto server = std::make_unique<TestServer>(o);
    ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
    // The same steps as the fixture's helper, but against the server of this test, which has its
    // own small market.
    auto ask = [&](const QByteArray& request) {
        auto r = tsclient::dataRequest(server->dataPort(), request);
        wire::Frame f = wire::parseFrame(r.bytes);
        EXPECT_TRUE(f.ok) << request.toStdString();
        return f;
    };
    // The archive names are built from the two dates in this reply, so they are read first, each
    // with its trailing digit.
    const QByteArray dates = ask("-DATA2-mode83\\-END-").payload;
    ASSERT_GE(dates.size(), 18);
    const QByteArray stock = dates.mid(8, 9);
    const QByteArray margin = dates.mid(18, 9);
    const QString answer = server->control("screening 1");
    ASSERT_TRUE(answer.startsWith("OK ")) << answer.toStdString();
    const QStringList names = answer.mid(3).split(u' ');
    // The name takes the date without its century: 202401090 would give 2401090 and so
    // V012401090101.EXE. The fourth archive goes by the second date, the others by the first.
    const QStringList want = {"V01" + stock.mid(2, 7) + "101.EXE",
                              "V01" + stock.mid(2, 7) + "102.EXE",
                              "V01" + stock.mid(2, 7) + "103.EXE",
                              "V01" + margin.mid(2, 7) + "104.EXE",
                              "V01" + stock.mid(2, 7) + "105.EXE",
                              "V01" + stock.mid(2, 7) + "009.EXE",
                              "CMLST.DAT",
                              "QVSKRDATE.txt"};
    EXPECT_EQ(names, want);
    // Each archive is served as a named file: an extractor stub, then the zip with the kind's file.
    const QByteArray day = ask("-DATA2-mode87\\fname" + names[0].toLatin1() + "/-END-").payload;
    EXPECT_TRUE(day.startsWith("MZ"));
    EXPECT_TRUE(day.contains("PK\x03\x04V01REALDAY.CMP") || day.contains("V01REALDAY.CMP"));
    // This is the record that closes a zip, so finding it shows that the archive was not cut
    // short.
    EXPECT_TRUE(day.contains(QByteArray("PK\x05\x06", 4)));
    const QByteArray fin = ask("-DATA2-mode87\\fname" + names[5].toLatin1() + "/-END-").payload;
    for (const char* f : {"V01SCGZAIMU.DAT", "V01SCGKESSAN.DAT", "V01SCG_GSIDX.DAT"})
        EXPECT_TRUE(fin.contains(f)) << f;
    const QByteArray cm = ask("-DATA2-mode87\\fnameCMLST.DAT/-END-").payload;
    // The list has entries of 5 bytes. The split test below reads the first 4 of them as a code
    // number.
    EXPECT_EQ(cm.size() % 5, 0);
    EXPECT_GT(cm.size(), 0);
    // A truncated day archive on request; bad arguments are refused.
    const QString t = server->control("screening 1 1 truncated");
    // With a kind and a variant the command builds that one archive and names it alone. It has the
    // same name as the complete one, so it takes its place on the server.
    ASSERT_EQ(t, "OK " + names[0]);
    EXPECT_LT(ask("-DATA2-mode87\\fname" + names[0].toLatin1() + "/-END-").payload.size(), day.size());
    // Refused are a first argument other than 1, a missing one, kind 6, an unknown variant, and a
    // kind without a variant.
    for (const char* bad : {"screening 2", "screening", "screening 1 6 none", "screening 1 1 broken", "screening 1 1"})
        EXPECT_TRUE(server->control(bad).startsWith("ERR")) << bad;
}

// The archives are built apart from the market that serves, on one kept from build to build: a
// split put between two builds reaches the second as it reaches a server that had it from the
// start.
TEST(ScreeningArchivesServer, FollowASplitPutBetweenTwoBuilds)
{
    TestServer::Options o;
    o.stocks = 30;
    o.clock = QStringLiteral("2024-01-10 15:30");
    // The day archive after each command, named in its answer.
    auto dayArchive = [](TestServer& server, const char* command) {
        const QString answer = server.control(QString::fromLatin1(command));
        EXPECT_TRUE(answer.startsWith("OK ")) << command << ": " << answer.toStdString();
        // The answer lists the archives after "OK ", the day archive first. The file is read from
        // the server's folder and not through a request.
        QFile f(QDir(server.filesDir()).filePath(answer.mid(3).section(u' ', 0, 0)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        return f.readAll();
    };
    TestServer kept(o), fresh(o);
    ASSERT_TRUE(kept.isRunning() && fresh.isRunning()) << kept.errorText().toStdString();
    // This first build matters although it comes before the split: it makes the server build its
    // archive market, which the second build then has to bring up to date.
    const QByteArray before = dayArchive(kept, "screening 1");
    // A stock of the archives: the first of the screening program's list.
    QFile list(QDir(kept.filesDir()).filePath("CMLST.DAT"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The code comes from the list, so the split is sure to hit a stock that the archives hold,
    // whatever the small market contains.
    const QString split = QStringLiteral("split %1 2").arg(qv::le::i32(list.readAll().constData(), 0));
    ASSERT_EQ(kept.control(split), "OK");
    const QByteArray after = dayArchive(kept, "screening 1");
    // The fresh server gets the split before it has built anything, so its archive shows what the
    // kept one has to arrive at.
    ASSERT_EQ(fresh.control(split), "OK");
    const QByteArray wanted = dayArchive(fresh, "screening 1");
    EXPECT_NE(after, before) << "the split of the session day is in the archive";
    // The archives are compared inside EXPECT_TRUE because EXPECT_EQ would print both of them in
    // full when they differ.
    EXPECT_TRUE(after == wanted) << "the split reached the kept market as it reached a fresh one";
}
