/*
 * Builds the bytes of the code files and packs the numbers that travel with them in a message.
 * Callers make the bytes with ResultListBytes or BoardCodeBytes and write them with one of the two
 * writers, which differ only in the sync option. The parameter functions touch no file.
 */
#include "core/codes/CodeFiles.h"

#include "platform/files/CheckedWriter.h"
#include "platform/ipc/Messages.h"
#include "platform/text/Sjis.h"

namespace qv {

bool WriteCodeFileAtomic(const QString& path, const QByteArray& bytes, QString* error)
{
    const WriteResult r = writeFileChecked(path, bytes);
    // The reason is stored only on failure; after a success the caller's string keeps its old
    // content.
    if (!r && error)
        *error = r.message;
    return r.ok;
}

bool WriteHandOffFile(const QString& path, const QByteArray& bytes, QString* error)
{
    WriteOptions options;
    options.sync = false;
    const WriteResult r = writeFileChecked(path, bytes, options);
    if (!r && error)
        *error = r.message;
    return r.ok;
}

QString ResultListFileName(int listNo) { return QStringLiteral("QVRES%1.COD").arg(listNo, 3, 10, QLatin1Char('0')); }

namespace {

// Exactly four bytes of code text: a shorter text padded on the left with "0", a longer one cut.
QByteArray codeBytes(const QString& code)
{
    // Length is counted in Shift-JIS bytes after trimming: "72" becomes "0072", "72035" becomes
    // "7203" and an empty code "0000". The fixed width matters because result-list entries have no
    // separators.
    QByteArray b = toSjis(code.trimmed());
    if (b.size() < 4)
        b.prepend(QByteArray(4 - b.size(), '0'));
    return b.left(4);
}

// A digit outside 0-9 is written as "0", so an entry stays one byte wide here.
QByteArray digitByte(int digit) { return QByteArray(1, char('0' + (digit >= 0 && digit <= 9 ? digit : 0))); }

} // namespace

QByteArray ResultListBytes(const QByteArray& header, const std::vector<THandOffStock>& stocks)
{
    QByteArray out = header + "\r\n";
    for (const THandOffStock& s : stocks)
        out += codeBytes(s.code) + digitByte(s.digit);
    return out;
}

QByteArray BoardCodeBytes(const std::vector<THandOffStock>& stocks)
{
    QByteArray out;
    int n = 0;
    for (const THandOffStock& s : stocks) {
        if (n++ >= kBoardCodeMax)
            break;
        out += codeBytes(s.code) + digitByte(s.digit) + "\r\n";
    }
    return out;
}

QByteArray DatedListHeader(int yyyymmdd, const QString& title)
{
    // The 32-byte cut covers the title alone; the date digits come on top of it.
    return QByteArray::number(yyyymmdd) + toSjis(sjisCut(title, 32));
}

int64_t ChartWParam(int codeNumber, int digit, bool registered)
{
    return MakeParam(uint16_t(codeNumber), uint16_t(digit + (registered ? 100 : 0)));
}

int64_t ChartLParam(int kind, int markedCount, int listNo)
{
    // Three marked stocks with kind 1 and list 5 give 201 in the low half and 5 in the high half;
    // with nothing marked the kind stays 1.
    const int k = kind + (markedCount > 1 ? 200 : markedCount == 1 ? 100 : 0);
    return MakeParam(uint16_t(k), uint16_t(listNo));
}

int64_t CompanyWParam(int codeNumber, int digit) { return MakeParam(uint16_t(codeNumber), uint16_t(digit)); }
int64_t CompanyLParam(int listNo) { return MakeParam(0, uint16_t(listNo)); }

} // namespace qv
