/*
 * Translates between CP932 bytes and UTF-16 text, and measures, pads and cuts text by its encoded
 * width. Decoding sorts each byte into ASCII, special single byte, half-width katakana or lead
 * byte, and looks pairs up in a generated table. Encoding tries the single-byte forms first and
 * then a reverse table built on first use. The width helpers consult the same two sources as the
 * encoder, so a change to either affects both the bytes written and the layout.
 */
#include "platform/text/Sjis.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {
#include "platform/text/Cp932Table.inc"

// Trail bytes 0x40 to 0xFC give each lead byte a row of 189 entries; 0x7F lies inside that range
// and keeps its column.
constexpr int kTrailCount = 0xFD - 0x40;

int leadIndex(unsigned char lead)
{
    if (lead >= 0x81 && lead <= 0x9F)
        return lead - 0x81;
    // The second lead range continues directly after the 31 rows of the first: 0x9F gives 30 and
    // 0xE0 gives 31.
    if (lead >= 0xE0 && lead <= 0xFC)
        return lead - 0xE0 + (0xA0 - 0x81);
    return -1;
}

char16_t decodePair(unsigned char lead, unsigned char trail)
{
    int li = leadIndex(lead);
    if (li < 0 || trail < 0x40 || trail > 0xFC)
        return 0;
    // For the pair 88 9F the row is 7 and the column 95, so the entry is 7 * 189 + 95 = 1418. A 0
    // entry tells fromSjis that the pair has no character.
    return kCp932Decode[li * kTrailCount + (trail - 0x40)];
}

// Full BMP lookup for the encoder, built once: 0 = no double-byte form.
const std::array<uint16_t, 0x10000>& encodeTable()
{
    // The static initialiser runs once even when several threads arrive together. The 128 KB array
    // is built on the heap to keep it off the caller's stack, and having a slot for every 16-bit
    // value lets callers index it with any char16_t unchecked.
    static const auto table = [] {
        auto t = std::make_unique<std::array<uint16_t, 0x10000>>();
        t->fill(0);
        for (const auto& p : kCp932Encode)
            (*t)[p[0]] = p[1];
        return t;
    }();
    return *table;
}

// Windows gives the single bytes A0, FD, FE and FF private-use characters of their own, so a
// text holding them is written back byte for byte.
constexpr char16_t kPrivateA0 = 0xF8F0;
constexpr char16_t kPrivateFD = 0xF8F1; // FE and FF follow

// Character of a single byte that is neither ASCII, half-width katakana nor a lead byte, or 0.
char16_t singleByteChar(unsigned char b)
{
    if (b == 0x80)
        return 0x80;
    if (b == 0xA0)
        return kPrivateA0;
    if (b >= 0xFD)
        return char16_t(kPrivateFD + (b - 0xFD));
    return 0;
}

// Single-byte code for a character, or -1.
int singleByte(char32_t ch)
{
    if (ch < 0x80)
        return int(ch);
    if (ch >= 0xFF61 && ch <= 0xFF9F)
        return int(ch - 0xFF61 + 0xA1);
    if (ch == 0x80)
        return 0x80;
    if (ch == kPrivateA0)
        return 0xA0;
    if (ch >= kPrivateFD && ch <= kPrivateFD + 2)
        return int(ch - kPrivateFD + 0xFD);
    return -1;
}
} // namespace

namespace qv {

QString fromSjis(const char* data, qsizetype len)
{
    QString out;
    // No byte yields more than one UTF-16 unit, so len is an upper bound.
    out.reserve(len);
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < len; ++i) {
        unsigned char b = p[i];
        if (b < 0x80) {
            out.append(QChar(char16_t(b)));
        } else if (char16_t single = singleByteChar(b)) {
            out.append(QChar(single));
        } else if (b >= 0xA1 && b <= 0xDF) {
            out.append(QChar(char16_t(0xFF61 + (b - 0xA1))));
        } else if (isSjisLeadByte(b) && i + 1 < len) {
            char16_t u = decodePair(b, p[i + 1]);
            if (u) {
                out.append(QChar(u));
                ++i;
            } else {
                // One U+FFFD stands for the failed pair. After 81 0D only the 81 is consumed, so
                // the CR is decoded on the next pass.
                out.append(QChar(0xFFFD));
                // A trail outside the trail range may start a character of its own.
                if (p[i + 1] >= 0x40 && p[i + 1] <= 0xFC && p[i + 1] != 0x7F)
                    ++i;
            }
        } else {
            // Only a lead byte at the very end of the data gets here, its trail cut off.
            out.append(QChar(0xFFFD));
        }
    }
    return out;
}

QString fromSjis(const QByteArray& bytes) { return fromSjis(bytes.constData(), bytes.size()); }

QString fromSjisZ(const char* data, qsizetype maxLen)
{
    qsizetype n = 0;
    // The length test comes first, so a field filled to maxLen without a NUL is not read past its
    // end.
    while (n < maxLen && data[n] != '\0')
        ++n;
    return fromSjis(data, n);
}

QByteArray toSjis(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    const auto& enc = encodeTable();
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t u = text[i].unicode();
        // A surrogate pair is one character to the reader, so it becomes a single '?' instead of
        // two.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            out.append('?');
            continue;
        }
        int sb = singleByte(u);
        if (sb >= 0) {
            out.append(char(sb));
        } else if (uint16_t d = enc[u]) {
            out.append(char(d >> 8));
            out.append(char(d & 0xFF));
        } else {
            out.append('?');
        }
    }
    return out;
}

int sjisCharWidth(char32_t ch)
{
    if (singleByte(ch) >= 0)
        return 1;
    // The range test also keeps the table index in bounds for characters beyond the BMP.
    if (ch < 0x10000 && encodeTable()[ch])
        return 2;
    return 1;
}

int sjisLength(QStringView text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t u = text[i].unicode();
        // Counts a pair as 1 because toSjis writes one '?' for it; the two loops must stay in
        // step.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            n += 1;
            continue;
        }
        n += sjisCharWidth(u);
    }
    return n;
}

QString sjisPadLeft(const QString& text, int width, QChar fill)
{
    int len = sjisLength(text);
    if (len >= width)
        return text;
    // Each fill character is counted as one byte, so fill must have a single-byte form for the
    // field to come out at width.
    return QString(width - len, fill) + text;
}

QString sjisPadRight(const QString& text, int width, QChar fill)
{
    int len = sjisLength(text);
    if (len >= width)
        return text;
    return text + QString(width - len, fill);
}

QString sjisCut(const QString& text, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        int w = sjisCharWidth(text[i].unicode());
        // With maxBytes 3 and two kanji, the second would make 4 bytes, so the result is the first
        // kanji alone, 2 bytes long.
        if (n + w > maxBytes)
            return text.left(i);
        n += w;
    }
    return text;
}

QString sjisMid(const QString& text, int start, int count)
{
    if (count <= 0)
        return {};
    start = std::max(start, 0);
    const int end = start + count;
    QString out;
    int pos = 0;
    for (qsizetype i = 0; i < text.size() && pos < end; ++i) {
        int w = sjisCharWidth(text[i].unicode());
        // Taking bytes 2 and 3 of "A", a kanji and "B" gives just "B": the kanji occupies bytes 1
        // and 2, so it starts before the range.
        if (pos >= start && pos + w <= end)
            out.append(text[i]);
        pos += w;
    }
    return out;
}

} // namespace qv
