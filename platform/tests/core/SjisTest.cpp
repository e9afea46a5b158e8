/*
 * Checks the conversion between QString and Shift-JIS bytes as Windows code page 932 does it, and
 * the helpers that measure, pad and cut text by its width in those bytes. Fixed pairs are
 * converted in both directions, while characters with two byte forms and malformed input are
 * checked one way, since they do not come back unchanged.
 */
#include "platform/text/Sjis.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {
// Takes ints so that values above 0x7F can stand in a braced list without a narrowing error; each
// is then cut to one byte.
QByteArray bytes(std::initializer_list<int> v)
{
    QByteArray b;
    for (int c : v)
        b.append(char(c));
    return b;
}
} // namespace

TEST(Sjis, WindowsSpecificCharactersRoundTrip)
{
    struct Case {
        const char16_t* text;
        QByteArray sjis;
    };
    const Case cases[] = {
        {u"～", bytes({0x81, 0x60})},
        {u"－", bytes({0x81, 0x7C})},
        {u"∥", bytes({0x81, 0x61})},
        {u"①", bytes({0x87, 0x40})},
        {u"ｱｲｳﾞ", bytes({0xB1, 0xB2, 0xB3, 0xDE})},
        {u"株価A1", bytes({0x8A, 0x94, 0x89, 0xBF, 'A', '1'})},
        {u"\\~", bytes({0x5C, 0x7E})},
    };
    for (const auto& c : cases) {
        QString s = QString::fromUtf16(c.text);
        EXPECT_EQ(toSjis(s), c.sjis) << s.toStdString();
        EXPECT_EQ(fromSjis(c.sjis), s) << s.toStdString();
    }
}

TEST(Sjis, IbmExtensionsEncodeAsWindowsDoes)
{
    // U+7E8A has an NEC-selected (0xED) and an IBM (0xFA) form; Windows writes the IBM one.
    EXPECT_EQ(toSjis(u"\u7E8A"), bytes({0xFA, 0x5C}));
    EXPECT_EQ(toSjis(u"∵Ⅰ"), bytes({0x81, 0xE6, 0x87, 0x54}));
    // This form does not round trip: ED 40 decodes to the character that is written as FA 5C.
    EXPECT_EQ(fromSjis(bytes({0xED, 0x40})), QString::fromUtf16(u"\u7E8A"));
}

TEST(Sjis, MalformedBytesBecomeReplacementCharacters)
{
    EXPECT_EQ(fromSjis(bytes({'A', 0x81})), QString::fromUtf16(u"A\uFFFD"));             // truncated pair
    EXPECT_EQ(fromSjis(bytes({0x81, 0x20, 'B'})), QString::fromUtf16(u"\uFFFD B"));      // bad trail kept
    EXPECT_EQ(fromSjis(bytes({0x81, 0x7F, 'C'})), QString::fromUtf16(u"\uFFFD\u007FC")); // hole in the table
    EXPECT_EQ(fromSjis(bytes({0x81, 0xFD})), QString::fromUtf16(u"\uFFFD\uF8F1"));       // FD is no trail
    EXPECT_EQ(toSjis(u"😀"), QByteArray("?"));
}

TEST(Sjis, SingleBytesOutsideTheTablesDecodeAsWindowsDoes)
{
    struct Case {
        int byte;
        char16_t ch;
    };
    const Case cases[] = {{0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        // The letters on both sides show that the byte neither swallows its neighbour as a lead
        // byte nor joins the one before.
        const QByteArray b = bytes({'a', c.byte, 'z'});
        const QString text = fromSjis(b);
        EXPECT_EQ(text, QString(u'a') + QChar(c.ch) + u'z');
        EXPECT_EQ(toSjis(text), b);
        EXPECT_EQ(sjisCharWidth(c.ch), 1);
        EXPECT_EQ(sjisLength(text), 3);
        EXPECT_EQ(sjisPadLeft(text, 5), "  " + text);
        EXPECT_EQ(sjisCut(text, 2), text.left(2));
        EXPECT_EQ(sjisMid(text, 1, 1), QString(QChar(c.ch)));
    }
    // No other character writes those bytes: U+00A0 has no CP932 form.
    EXPECT_EQ(toSjis(u"\u00A0"), QByteArray("?"));
}

TEST(Sjis, EveryByteThatStartsNoPairRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        if (!isSjisLeadByte(static_cast<unsigned char>(b)))
            all.append(char(b));
    // The lead bytes are 81 to 9F (31) and E0 to FC (29), 60 together, which leaves 196 single
    // bytes.
    ASSERT_EQ(all.size(), 256 - 60);
    const QString text = fromSjis(all);
    EXPECT_FALSE(text.contains(QChar(0xFFFD)));
    EXPECT_EQ(sjisLength(text), all.size());
    EXPECT_EQ(toSjis(text), all);
}

TEST(Sjis, ByteWidthHelpers)
{
    const QString name = u"日本水産"_qs; // 4 kanji = 8 bytes
    EXPECT_EQ(sjisLength(name), 8);
    EXPECT_EQ(sjisLength(u"ｶﾌﾞ"), 3);
    EXPECT_EQ(sjisPadLeft(name, 12), u"    日本水産"_qs);
    EXPECT_EQ(sjisPadRight(u"ab"_qs, 4), u"ab  "_qs);
    // Padding never shortens: the name is already 8 bytes wide, so a width of 4 returns it as it
    // is.
    EXPECT_EQ(sjisPadLeft(name, 4), name);
    // The widths are 1, 2, 2 and 2. Four bytes hold "a" and one kana; the next would end at byte
    // 5, so it is left out whole.
    EXPECT_EQ(sjisCut(u"aあいう"_qs, 4), u"aあ"_qs);
    EXPECT_EQ(sjisCut(u"aあいう"_qs, 5), u"aあい"_qs);
    EXPECT_EQ(sjisCut(u"abc"_qs, 0), QString());
    EXPECT_EQ(sjisMid(u"aあいう"_qs, 1, 4), u"あい"_qs);
    // Offsets count bytes from zero. Bytes 2 to 5 hold the second half of one kana, a whole one,
    // and the first half of the next.
    EXPECT_EQ(sjisMid(u"aあいう"_qs, 2, 4), u"い"_qs); // half characters at both edges dropped
}

TEST(Sjis, ZeroTerminatedField)
{
    // The text ends at the zero byte, so the "x" after it is not read even though the length
    // covers it.
    const char field[6] = {'7', '2', '0', '3', '\0', 'x'};
    EXPECT_EQ(fromSjisZ(field, 6), u"7203"_qs);
}
