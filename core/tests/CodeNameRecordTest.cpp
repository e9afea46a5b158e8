/*
 * Checks the 20-byte code and name record in both directions: bytes parsed into fields, and fields
 * set one by one and serialised back to the same bytes. A second test covers embedded zeros and
 * texts longer than their field.
 */
#include "core/protocol/CodeNameRecord.h"

#include "platform/text/Sjis.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(CodeNameRecord, FieldsSitWhereTheReplyPutsThem)
{
    // u16 7203, name "トヨタ" + zeros, flags 0x43, code text "7203", market byte 9.
    QByteArray bytes = QByteArray::fromHex("231c");
    // Three characters take six Shift-JIS bytes, so six zeros fill the field to 12.
    bytes += toSjis(QStringLiteral("トヨタ")).leftJustified(12, '\0');
    bytes += QByteArray(
        "\x43"
        "7203"
        "\x09",
        6);
    ASSERT_EQ(bytes.size(), kCodeNameRecSize);

    const TCodeNameRec r = TCodeNameRec::parse(bytes.constData());
    EXPECT_EQ(r.CodeNo(), 7203);
    EXPECT_EQ(r.Name(), QStringLiteral("トヨタ"));
    EXPECT_EQ(r.NameSjis(), toSjis(QStringLiteral("トヨタ")));
    EXPECT_EQ(r.NameBytes().size(), 12);
    EXPECT_EQ(r.Flags(), 0x43);
    EXPECT_TRUE(r.IsDerivativeEntry());
    EXPECT_EQ(r.CodeText(), QStringLiteral("7203"));
    EXPECT_EQ(r.Market(), 9);

    // Written field by field, the record gives the same bytes back.
    TCodeNameRec w;
    w.setCodeNo(7203);
    w.setName(toSjis(QStringLiteral("トヨタ")));
    w.setFlags(0x43);
    w.setCodeText("7203");
    w.setMarket(9);
    // Filling with 0xff exposes any byte that serialise leaves unwritten, the zero padding
    // included.
    QByteArray out(kCodeNameRecSize, '\xff');
    w.serialise(out.data());
    EXPECT_EQ(out, bytes);
}

TEST(CodeNameRecord, TextsStopAtAZeroWhileTheStoredBytesKeepIt)
{
    TCodeNameRec r;
    // The explicit length carries the text past its embedded zero.
    r.setName(QByteArrayView("AB\0CD", 5));
    r.setCodeText(QByteArrayView("13\0", 3));
    EXPECT_EQ(r.NameSjis(), QByteArray("AB"));
    EXPECT_EQ(r.NameBytes(), QByteArrayView("AB\0CD\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(r.CodeText(), QStringLiteral("13"));
    EXPECT_EQ(r.CodeTextBytes(), QByteArrayView("13\0\0", 4));
    EXPECT_FALSE(r.IsDerivativeEntry());

    // A longer text is cut to the field; nothing spills into the next one.
    r.setName(QByteArray(20, 'N'));
    r.setCodeText("123456");
    EXPECT_EQ(r.NameBytes(), QByteArray(12, 'N'));
    // Flags directly follow the name and the market byte follows the code text, so an overrun
    // would show there.
    EXPECT_EQ(r.Flags(), 0);
    EXPECT_EQ(r.CodeText(), QStringLiteral("1234"));
    EXPECT_EQ(r.Market(), 0);
}
