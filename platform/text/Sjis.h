#pragma once
// Windows Shift-JIS (CP932) codec and byte-width helpers.
//
// Wire, record and file texts are CP932 bytes; in memory they are QString. Every rule that
// counts text widths or positions counts CP932 bytes, so these helpers are the only way to
// measure, pad or cut such text (never QString::size()).

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace qv {

// Decodes CP932 bytes. Invalid or truncated sequences become U+FFFD; never fails.
QString fromSjis(const char* data, qsizetype len);
QString fromSjis(const QByteArray& bytes);
// Decodes up to the first NUL (fixed record fields that may be zero-terminated).
QString fromSjisZ(const char* data, qsizetype maxLen);

// Encodes to CP932. Characters CP932 cannot hold become '?'.
QByteArray toSjis(QStringView text);

// Bytes one character takes in CP932 (1 or 2; an unencodable character counts as its '?').
int sjisCharWidth(char32_t ch);
// CP932 byte length of a text.
int sjisLength(QStringView text);

// Right-aligns text in a field of `width` bytes (leading blanks); longer text is returned whole.
QString sjisPadLeft(const QString& text, int width, QChar fill = u' ');
// Left-aligns text in a field of `width` bytes (trailing blanks); longer text is returned whole.
QString sjisPadRight(const QString& text, int width, QChar fill = u' ');
// Cuts text to at most maxBytes bytes, never splitting a double-byte character.
QString sjisCut(const QString& text, int maxBytes);
// The characters whose bytes lie in [start, start + count) (0-based byte positions, as Copy
// on the byte string would take them). A double-byte character cut by either edge is left out.
QString sjisMid(const QString& text, int start, int count);

// True when b is a CP932 lead byte.
constexpr bool isSjisLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

} // namespace qv
