#pragma once
// Shift-JIS (CP932) text files as the suite writes them: lines ended by CR LF.
//
// Reading accepts CR LF, LF or a lone CR as line ends; a final line end does not add an empty
// line. Writing goes through the checked writer (platform/files), so a crash or full disk leaves
// the old file whole.

#include <QString>
#include <QStringList>

namespace qv {

struct TextFileResult {
    enum Code { Ok, NotFound, ReadFailed, WriteFailed, TooLarge };
    Code code = Ok;
    QString message; // system reason, for logs and debug messages
    bool ok() const { return code == Ok; }
    explicit operator bool() const { return ok(); }
};

// Files above this size are refused rather than read into memory.
constexpr qint64 kMaxTextFileBytes = 256LL * 1024 * 1024;

TextFileResult readSjisLines(const QString& path, QStringList& lines);
// Splits CP932 bytes into decoded lines with the same line-end rules.
QStringList splitSjisLines(const QByteArray& bytes);

// Writes every line followed by CR LF.
TextFileResult writeSjisLines(const QString& path, const QStringList& lines);
// Writes raw bytes atomically (the same temporary-file-and-rename scheme).
TextFileResult writeFileAtomic(const QString& path, const QByteArray& bytes);

} // namespace qv
