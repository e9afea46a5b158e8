// Messages, answers, address-change blocks and the record layout, byte for byte.

#include "loginlib/engine/QVcomProtocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace qv::qvcom;

// The fields add up to 30 bytes: STX at 0, I1 at 1, the first argument at 3, the login text padded
// with spaces to 16 at 4, the program number in three digits at 20, the reception number in six at
// 23 and ETX at 29. So mid(20, 9) below cuts out just the two numbers, and 106 with 0 gives
// 106000000.
TEST(QVcomMessages, LoginMessageIsThirtyBytes)
{
    const QByteArray m = BuildI1Message('1', "abcdefg:pass", 475, 123);
    EXPECT_EQ(m, QByteArray("\x02I11abcdefg:pass    475000123\x03"));
    EXPECT_EQ(m.size(), 30);
    // Program numbers and reception numbers are zero padded.
    EXPECT_EQ(BuildI1Message('2', "12345678pw", 106, 0).mid(20, 9), "106000000");
}

TEST(QVcomMessages, KeepAliveLogoutAndBalancerQuery)
{
    EXPECT_EQ(BuildL1Message('1', "abcdefg:pass", "123456"), QByteArray("\x02L11abcdefg:pass    123456\x03"));
    // The literal is split after \x02 because a hex escape takes in every hex digit that follows
    // it, and E is one.
    EXPECT_EQ(BuildE1Message('2', "abcdefg:pass", "123456"), QByteArray("\x02"
                                                                        "E12abcdefg:pass    123456\x03"));
    // The balancer query carries no STX or ETX, so its fields are found by position alone: B4
    // padded to 10 bytes, 16 of login text, 6 of reception number, then the address up to the end.
    // The login text is handed over already padded here, unlike in the two calls above.
    EXPECT_EQ(BuildB4Query("abcdefg:pass    ", "123456", "10.1.2.3"),
              QByteArray("B4        abcdefg:pass    12345610.1.2.3"));
}

TEST(QVcomAnswers, LoginAnswers)
{
    // After OK come six digits of reception number and then, optionally, two digits of interval:
    // OK12345640 gives 123456 and 40, OK123456 gives 123456 and 0. In the rows that are not Ok the
    // number stays empty and the interval 0, so part of a damaged answer is never passed on.
    struct Case {
        QByteArray collected;
        AnswerKind kind;
        QByteArray recept;
        int interval;
    } cases[] = {
        {"\x02OK12345640\x03", AnswerKind::Ok, "123456", 40},
        {"\x02OK12345600\x03", AnswerKind::Ok, "123456", 0}, // "00": keep the interval
        {"\x02OK123456\x03", AnswerKind::Ok, "123456", 0},
        {"\x02OK1234x640\x03", AnswerKind::Unusable, "", 0}, // reception number must be 6 digits
        {"\x02OK12\x03", AnswerKind::Unusable, "", 0},
        {"\x02NG\x03", AnswerKind::Refused, "", 0},
        {"\x02MT\x03", AnswerKind::Maintenance, "", 0},
        {"\x02XY\x03", AnswerKind::Other, "", 0},
        {"\x02OK1234\x01"
         "640\x03",
         AnswerKind::Unusable, "", 0}, // control character
        {"\x02\x03", AnswerKind::Unusable, "", 0},
        {"\x02OK12345640\x03junk", AnswerKind::Unusable, "", 0}, // not ending in ETX keeps STX
        {"\x02OK123456\x90\x03", AnswerKind::Unusable, "", 0},
    };
    for (const Case& c : cases) {
        // Percent encoding keeps the control bytes readable when a row fails.
        SCOPED_TRACE(c.collected.toPercentEncoding().toStdString());
        // The two steps are tested as a pair because the parser depends on the framing being gone.
        // When text follows ETX, the STX stays in front, so the answer no longer begins with OK
        // and comes out as Unusable.
        const I1Answer a = ParseI1Answer(UnframeAnswer(c.collected));
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.receptNo, c.recept);
        EXPECT_EQ(a.interval, c.interval);
    }
}

TEST(QVcomAnswers, KeepAliveAnswers)
{
    // Unlike a login answer, this one carries no reception number: the interval follows OK
    // directly.
    L1Answer a = ParseL1Answer("OK40");
    EXPECT_EQ(a.kind, AnswerKind::Ok);
    EXPECT_EQ(a.interval, 40);
    EXPECT_FALSE(a.hasBlock);

    // The block is what stands between the SS and SE marks. The marks themselves are cut off,
    // while the IPCHANGE tags inside stay, since ParseAddressChangeBlock needs them to tell the
    // group.
    a = ParseL1Answer("OK30IPCHANGE SS[IPCHANGE_SD]10.0.0.1,10.0.0.2[IPCHANGE_ED]SE");
    EXPECT_EQ(a.interval, 30);
    ASSERT_TRUE(a.hasBlock);
    EXPECT_EQ(a.block, "[IPCHANGE_SD]10.0.0.1,10.0.0.2[IPCHANGE_ED]");

    EXPECT_EQ(ParseL1Answer("NG").kind, AnswerKind::Refused);
    EXPECT_EQ(ParseL1Answer("OKxx").interval, 0);
}

TEST(QVcomAnswers, AddressChangeBlocks)
{
    // Group None has two meanings, told apart by rejected. It is false when there is nothing to
    // apply, as with blank content, a missing end tag or no tags, and true when an item is not a
    // dotted address with parts up to 255. One bad item discards the whole block, even if the
    // others are good.
    struct Case {
        QByteArray block;
        AddressGroup group;
        QList<QByteArray> first; // the leading entries expected
        bool rejected;
    } cases[] = {
        {"[IPCHANGE_SS]1.1.1.1,2.2.2.2[IPCHANGE_ES]",
         AddressGroup::Balancers,
         {"1.1.1.1", "2.2.2.2", "1.1.1.1", "2.2.2.2"},
         false},
        {"[IPCHANGE_SL] 9.9.9.9 [IPCHANGE_EL]", AddressGroup::LoginServer, {"9.9.9.9"}, false},
        // Login server and data servers: only the data servers change.
        {"[IPCHANGE_SL]9.9.9.9[IPCHANGE_EL][IPCHANGE_SD]3.3.3.3,4.4.4.4,5.5.5.5[IPCHANGE_ED]",
         AddressGroup::ReceiveServers,
         {"3.3.3.3", "4.4.4.4", "5.5.5.5", "3.3.3.3", "4.4.4.4", "5.5.5.5", "3.3.3.3"},
         false},
        // More items than slots: the first four.
        {"[IPCHANGE_SS]1.0.0.1,1.0.0.2,1.0.0.3,1.0.0.4,1.0.0.5[IPCHANGE_ES]",
         AddressGroup::Balancers,
         {"1.0.0.1", "1.0.0.2", "1.0.0.3", "1.0.0.4"},
         false},
        {"[IPCHANGE_SS]   [IPCHANGE_ES]", AddressGroup::None, {}, false},
        {"[IPCHANGE_SS]1.1.1.1[IPCHANGE_ES", AddressGroup::None, {}, false},
        {"no tags at all", AddressGroup::None, {}, false},
        {"[IPCHANGE_SS]1.1.1.1,evil.example.com[IPCHANGE_ES]", AddressGroup::None, {}, true},
        {"[IPCHANGE_SD]1.1.1.1,,2.2.2.2[IPCHANGE_ED]", AddressGroup::None, {}, true},
        {"[IPCHANGE_SL]1111.1.1.1[IPCHANGE_EL]", AddressGroup::None, {}, true},
        {"[IPCHANGE_SL]100.100.100.1000[IPCHANGE_EL]", AddressGroup::None, {}, true},
        {"[IPCHANGE_SL]256.1.1.1[IPCHANGE_EL]", AddressGroup::None, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block.toStdString());
        const AddressChange ch = ParseAddressChangeBlock(c.block);
        EXPECT_EQ(ch.group, c.group);
        EXPECT_EQ(ch.rejected, c.rejected);
        if (c.group == AddressGroup::None)
            continue;
        // A list shorter than its group is repeated until the slots are full. Three data servers
        // over 25 slots put item i % 3 in slot i, so slot 6 holds the first one again.
        const int n = c.group == AddressGroup::LoginServer ? 1 : c.group == AddressGroup::Balancers ? 4 : 25;
        // This has to be fatal, because the loop below indexes items without a check of its own.
        ASSERT_EQ(ch.items.size(), n);
        for (int i = 0; i < int(c.first.size()); ++i)
            EXPECT_EQ(ch.items[i], c.first[i]) << i;
    }
}

TEST(QVcomAnswers, BalancerAnswers)
{
    // The head is 19 bytes: S0, the address padded with spaces to 15, then two digits of interval.
    // Here 12 characters of address and 3 spaces lead up to 12.
    B4Answer a = ParseB4Answer("S0192.168.1.10   12");
    EXPECT_EQ(a.kind, B4Answer::Kind::Found);
    EXPECT_EQ(a.address, "192.168.1.10");
    EXPECT_EQ(a.interval, 12);
    EXPECT_FALSE(a.hasNotice);

    // What lies between the head and SS is skipped. Inside the block the first five characters are
    // the message number, 00012 giving 12, and the rest up to SE is the notice.
    a = ParseB4Answer("S010.0.0.7       04xxSS00012Market closes earlySE");
    EXPECT_EQ(a.address, "10.0.0.7");
    EXPECT_EQ(a.interval, 4);
    ASSERT_TRUE(a.hasNotice);
    EXPECT_EQ(a.messageNo, 12);
    EXPECT_EQ(a.notice, "Market closes early");

    // Refused needs only the leading S1E. An address that cannot be read is BadAddress, but a
    // control character or an empty answer makes the whole text Unusable.
    struct Case {
        QByteArray answer;
        B4Answer::Kind kind;
    } cases[] = {
        {"S1E", B4Answer::Kind::Refused},
        {"S1Ewhatever", B4Answer::Kind::Refused},
        {"S0host.example    12", B4Answer::Kind::BadAddress},
        {"S0", B4Answer::Kind::BadAddress},
        {"S01.2.3.4.5      12", B4Answer::Kind::BadAddress},
        {"S0192.168.1.10\x01  12", B4Answer::Kind::Unusable},
        {"", B4Answer::Kind::Unusable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseB4Answer(c.answer).kind, c.kind) << c.answer.toStdString();
    // A short notice block (under five characters) is no notice.
    EXPECT_FALSE(ParseB4Answer("S010.0.0.7       04xxSS0001SE").hasNotice);
}

TEST(QVcomAnswers, CollectedFromReadsOfAnySize)
{
    // A login answer ends with the read that brings ETX; what came with it stays.
    LoginAnswerCollector login;
    EXPECT_EQ(login.add("\x02OK1234", 7), LoginAnswerCollector::State::More);
    EXPECT_EQ(login.add("5640\x03\r\n", 7), LoginAnswerCollector::State::Complete);
    // Once complete, the collector ignores further bytes and keeps reporting Complete, which the
    // text check below confirms.
    EXPECT_EQ(login.add("more", 4), LoginAnswerCollector::State::Complete);
    EXPECT_EQ(login.text(), QByteArray("\x02OK12345640\x03\r\n"));

    // Without ETX the text is given up once it passes the bound, and takes nothing after.
    LoginAnswerCollector endless;
    const QByteArray chunk(2048, 'x');
    int reads = 0;
    // The read that passes the bound ends the loop uncounted, yet its bytes are kept. That is why
    // the size is (reads + 1) * 2048 and may exceed kMaxAnswer by at most one chunk.
    while (endless.add(chunk.constData(), chunk.size()) == LoginAnswerCollector::State::More)
        ++reads;
    EXPECT_EQ(endless.state(), LoginAnswerCollector::State::TooLong);
    EXPECT_EQ(endless.text().size(), (reads + 1) * 2048);
    EXPECT_GT(endless.text().size(), kMaxAnswer);
    EXPECT_LE(endless.text().size(), kMaxAnswer + 2048);
    // TooLong is final: even an ETX arriving now does not turn the text into an answer.
    EXPECT_EQ(endless.add("\x03", 1), LoginAnswerCollector::State::TooLong);

    // A balancer answer takes reads while it holds at most the bound.
    BalancerAnswerCollector balancer;
    EXPECT_TRUE(balancer.add("S0192.168.1.10", 14));
    EXPECT_TRUE(balancer.add("   12", 5));
    EXPECT_EQ(ParseB4Answer(balancer.text()).address, "192.168.1.10");
    while (balancer.wantsMore())
        EXPECT_TRUE(balancer.add(chunk.constData(), chunk.size()));
    EXPECT_FALSE(balancer.add("x", 1));
    EXPECT_LE(balancer.text().size(), kMaxAnswer + 2048);
}

TEST(QVcomRecord, FieldsSitAtTheirOffsets)
{
    // The filler 0xEE makes untouched bytes visible: a field that WriteRecordBack must leave alone
    // still shows it afterwards.
    std::vector<uint8_t> rec(kRecordSize, 0xEE);
    AttestRecord r;
    for (int i = 0; i < 4; ++i)
        r.balancers[size_t(i)] = "10.0.0." + QByteArray::number(i);
    for (int i = 0; i < 25; ++i)
        r.receiveServers[size_t(i)] = "10.1.0." + QByteArray::number(i);
    // Four different bytes, so a wrong byte order or a shifted offset cannot go unnoticed. The
    // tick below is chosen the same way.
    r.interval = 0x11223344;
    r.messageNo = 7;
    r.noticeChanged = true;
    r.balancerDown = true;
    r.balancerDownTick = 0xA1B2C3D4;
    r.notice = "hello";
    r.receptNo = "123456";
    r.address = "10.9.9.9";
    WriteRecordBack(rec.data(), r, true);

    // Comparing the full 16 bytes also proves that the rest of the slot is zeroed and keeps none
    // of the old filler.
    EXPECT_EQ(0, std::memcmp(&rec[16], "10.0.0.1\0\0\0\0\0\0\0\0", 16));
    // The receive servers start at 64, after four balancer slots of 16. Slot 24 is at 448 and ends
    // at 463, just before the interval fields.
    EXPECT_EQ(0, std::memcmp(&rec[64 + 24 * 16], "10.1.0.24\0", 10));
    EXPECT_EQ(rec[464], 0xEE) << "the caller's QVAccessInterval is left alone";
    EXPECT_EQ(0, std::memcmp(&rec[468], "\x44\x33\x22\x11", 4));
    EXPECT_EQ(rec[472], 0xEE);
    EXPECT_EQ(rec[476], 7);
    EXPECT_EQ(rec[480], 1);
    EXPECT_EQ(rec[481], 1);
    EXPECT_EQ(0, std::memcmp(&rec[484], "\xD4\xC3\xB2\xA1", 4));
    EXPECT_EQ(0, std::memcmp(&rec[488], "hello\0", 6));
    // The notice field spans 1024 bytes from 488, so this is its last byte, directly before the
    // reception number at 1512.
    EXPECT_EQ(rec[488 + 1023], 0);
    EXPECT_EQ(0, std::memcmp(&rec[1512], "123456\0", 7));
    EXPECT_EQ(0, std::memcmp(&rec[1528], "10.9.9.9\0", 9));
    EXPECT_EQ(rec[1544], 0xEE) << "the login text is input only";
    EXPECT_EQ(rec[1560], 0xEE);

    // The trace flag and the login text are input fields that the write above skipped, so they are
    // set by hand before reading back.
    rec[1560] = 1;
    std::memcpy(&rec[1544], "abcdefg:pass    ", 16);
    const AttestRecord back = ReadRecord(rec.data());
    EXPECT_EQ(back.balancers[3], "10.0.0.3");
    EXPECT_EQ(back.receiveServers[24], "10.1.0.24");
    EXPECT_EQ(back.balancerDownTick, 0xA1B2C3D4u);
    EXPECT_EQ(back.loginText, "abcdefg:pass    ");
    EXPECT_TRUE(back.traceOn);

    // A slot filled to its end without a zero is read to the slot's end, never beyond.
    std::memset(&rec[1528], 'x', 16);
    // The next byte, at 1544, is the a of the login text and not zero, so a read that ran past the
    // slot would return more than 16 characters.
    EXPECT_EQ(ReadRecord(rec.data()).address.size(), 16);
}
