/*
 * Reads and writes the code list files, marks fired alarms in them and imports codes from
 * arbitrary text files. A list file is a title line followed by fixed-column lines, so the
 * formatter, both alarm-aware parsers and the byte-level marker must agree on the columns. Reading
 * drops repeated codes, and writing a list without entries deletes its file. Import instead
 * guesses the separator and the code column by a vote over the first lines, then collects codes
 * from that column.
 */
#include "mainwin/engine/CodeListFile.h"

#include "core/codes/StockCodes.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"
#include "core/vocabulary/MarketDigit.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv {

QString CodeListFileName(int listNo) { return QStringLiteral("QVLIST%1.COD").arg(listNo, 2, 10, QChar(u'0')); }

QString Code225ListFileName(int listNo) { return QStringLiteral("QV225B%1.COD").arg(listNo, 2, 10, QChar(u'0')); }

// Reads through 64 bits so that a number too large for 32 is refused instead of wrapped. The
// output is left unchanged on failure.
bool ParseListInt(const QString& text, int32_t& value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

namespace {

// Columns are 1-based as in the file layout; short lines give short or empty texts.
QString col(const QString& line, int first, int count) { return line.mid(first - 1, count); }

QString codeColumn(const QString& line) { return PadZeroLeft(col(line, 1, 4).trimmed(), 4); }

// Both forms take at least 11 characters, which also fits the longest 32-bit number, -2147483648,
// so the columns behind a limit do not move.
QString limitText(int32_t v) { return v == kEmptyValue ? QString(11, u' ') : QStringLiteral("%1").arg(v, 11); }

ListFileStatus readLines(const QString& path, QStringList& lines)
{
    if (!QFileInfo::exists(path))
        return ListFileStatus::NotFound;
    const TextFileResult r = readSjisLines(path, lines);
    if (r.code == TextFileResult::NotFound)
        return ListFileStatus::NotFound;
    return r.ok() ? ListFileStatus::Ok : ListFileStatus::Failed;
}

// An empty list leaves no file behind, and a file that was already absent still counts as Deleted.
ListWrite writeOrDelete(const QString& path, const QStringList& lines, bool empty)
{
    if (empty) {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            return ListWrite::Failed;
        return ListWrite::Deleted;
    }
    return writeSjisLines(path, lines).ok() ? ListWrite::Written : ListWrite::Failed;
}

} // namespace

// Columns are code 1-4, market 5, upper limit 7-17, lower limit 19-29, alarm item 31, fired date
// 33-40 and fired state 42, with commas between the fields from column 6 on. The first of several
// lines with the same code and market is kept.
std::vector<TRegStockRec> ParseStockLines(const QStringList& lines, int32_t serverDate)
{
    std::vector<TRegStockRec> out;
    for (const QString& line : lines) {
        if (static_cast<int>(out.size()) >= kRegListCapacity)
            break;
        TRegStockRec s;
        QString code = codeColumn(line);
        // An unusable code becomes empty, but the line can still take a row in the list.
        if (!IsPlainField(code))
            code.clear();
        s.Code = code;
        s.CodeNo = static_cast<uint16_t>(StrToIntZero(code));
        const QString mkt = col(line, 5, 1);
        s.Market = IsPlainField(mkt) ? static_cast<uint8_t>(StrToIntZero(mkt)) : 0;
        bool dup = false;
        for (const TRegStockRec& o : out)
            dup = dup || (o.Code == s.Code && o.Market == s.Market);
        if (dup)
            continue;
        const QString item = col(line, 31, 1);
        s.AlarmItem = IsPlainField(item) ? StrToIntZero(item) : 255;
        // Limits and firing are read only when the line names an alarm item.
        if (s.AlarmItem != 255) {
            bool ok = true;
            // A blank field gives the fallback value without an error. A filled field that is not
            // a number clears ok, which discards the limits and the firing together.
            auto field = [&](const QString& t, int32_t none) {
                if (!IsPlainField(t))
                    return none;
                int32_t v = 0;
                if (!ParseListInt(t, v))
                    ok = false;
                return v;
            };
            s.Upper = field(col(line, 7, 11), kEmptyValue);
            s.Lower = field(col(line, 19, 11), kEmptyValue);
            s.FiredDate = field(col(line, 33, 8), kEmptyValue);
            s.FiredState = static_cast<uint8_t>(field(col(line, 42, 1), 255));
            // A date without a state is no firing: kept, it would be written with "255", whose
            // column 42 reads back as 2 (lower limit reached) on that day.
            if (s.FiredState == 255)
                s.FiredDate = kEmptyValue;
            // A firing from another day no longer counts, so its state is cleared while the date
            // stays.
            if (s.FiredDate != serverDate)
                s.FiredState = 255;
            if (!ok) {
                s.Upper = s.Lower = s.FiredDate = kEmptyValue;
                s.FiredState = 255;
            }
        }
        out.push_back(s);
    }
    return out;
}

// Writes the columns ParseStockLines reads. An upper limit of 3000 takes seven spaces and four
// digits, so the lower limit still starts at column 19.
QString FormatStockLine(const TRegStockRec& s)
{
    QString line = PadZeroLeft(s.Code.trimmed(), 4) + QString::number(s.Market) + u',';
    line += limitText(s.Upper) + u',' + limitText(s.Lower) + u',';
    const bool hasLimit = s.Upper != kEmptyValue || s.Lower != kEmptyValue;
    // An item without a limit is written blank and reads back as 255, no alarm.
    line += (hasLimit && s.AlarmItem != 255) ? QString::number(s.AlarmItem) : QStringLiteral(" ");
    line += u',';
    if (s.FiredDate == kEmptyValue) {
        // Eight spaces, a comma and one space keep the date and state columns in place.
        line += QString(8, u' ') + QStringLiteral(", ");
    } else {
        line += QStringLiteral("%1").arg(s.FiredDate, 8) + u',' + QString::number(s.FiredState);
    }
    return line;
}

ListFileStatus ReadRegCodeList(const QString& path, int32_t serverDate, TRegCodeList& list)
{
    // Cleared before reading, so a failed read leaves an empty list and not the previous one.
    list = {};
    QStringList lines;
    const ListFileStatus st = readLines(path, lines);
    if (st != ListFileStatus::Ok)
        return st;
    if (!lines.isEmpty())
        list.Title = lines.takeFirst();
    list.Stocks = ParseStockLines(lines, serverDate);
    return ListFileStatus::Ok;
}

ListWrite WriteRegCodeList(const QString& path, const QString& title, const std::vector<TRegStockRec>& stocks)
{
    QStringList lines{title};
    for (const TRegStockRec& s : stocks)
        if (!s.Code.trimmed().isEmpty())
            lines << FormatStockLine(s);
    // Deletion depends on the stocks passed in, not on the lines made. If all of them have blank
    // codes, a file with just the title is written.
    return writeOrDelete(path, lines, stocks.empty());
}

QString ReadCodeListTitle(const QString& path)
{
    QStringList lines;
    if (readLines(path, lines) != ListFileStatus::Ok || lines.isEmpty())
        return {};
    return lines.first();
}

bool ReadBoardCodeList(const QString& path, int capacity, const QString& serverDate, TBoardListLoad& out)
{
    QStringList lines;
    // On failure the caller's result stays as it was, because clearing happens in
    // ParseBoardCodeList.
    if (readLines(path, lines) != ListFileStatus::Ok)
        return false;
    ParseBoardCodeList(std::move(lines), capacity, serverDate, out);
    return true;
}

// Takes the lines by value because it removes the title from them.
void ParseBoardCodeList(QStringList lines, int capacity, const QString& serverDate, TBoardListLoad& out)
{
    out = {};
    if (!lines.isEmpty())
        out.Title = lines.takeFirst();
    for (int index = 0; index < lines.size(); ++index) {
        const QString& line = lines[index];
        if (static_cast<int>(out.Codes.size()) >= capacity)
            break;
        TBoardListCode c;
        // The index counts from the first line after the title and includes skipped duplicates, so
        // MarkListAlarmBytes can find the file line behind a row.
        c.Line = index;
        const QString code = codeColumn(line);
        const int32_t codeNo = IsPlainField(code) ? StrToIntZero(code) : 0;
        const QString mkt = col(line, 5, 1);
        int market = IsPlainField(mkt) ? StrToIntZero(mkt) : 0;
        if (market == TMarketDigit::JasdaqHandOff)
            market = 0;
        bool dup = false;
        for (const TBoardListCode& o : out.Codes)
            dup = dup || (o.Code == code && o.Market == market);
        if (dup)
            continue;
        c.Code = code;
        const int kind = GetSessionKind(codeNo, market);
        // Session kinds 3 and 8 replace the market digit from the file; other kinds keep it.
        c.Market = static_cast<uint8_t>(kind == 3 || kind == 8 ? kind : market);
        const QString item = col(line, 31, 1);
        c.AlarmItem = IsPlainField(item) ? StrToIntZero(item) : 255;
        if (c.AlarmItem != 255) {
            out.AlarmActive = true;
            bool ok = true;
            auto limit = [&](const QString& t) {
                int32_t v = kEmptyValue;
                if (IsPlainField(t) && !ParseListInt(t, v))
                    ok = false;
                return v;
            };
            c.Upper = limit(col(line, 7, 11));
            c.Lower = limit(col(line, 19, 11));
            const QString date = IsPlainField(col(line, 33, 8)) ? col(line, 33, 8).trimmed() : QString();
            const QString fired = IsPlainField(col(line, 42, 1)) ? col(line, 42, 1) : QString();
            int32_t t = 0;
            if (!fired.isEmpty() && !ParseListInt(fired, t))
                ok = false;
            // One unreadable limit or state turns the alarm off for this row, including its item,
            // which ParseStockLines would keep.
            if (!ok) {
                c.AlarmItem = 255;
                c.Upper = c.Lower = kEmptyValue;
            } else {
                // State 1 means the upper limit fired, 2 the lower and 3 both. The flags are set
                // only if the date equals the server date.
                const bool today = date == serverDate;
                c.UpperFiredToday = (t == 1 || t == 3) && today;
                c.LowerFiredToday = (t == 2 || t == 3) && today;
            }
        }
        out.Codes.push_back(c);
    }
}

// Edits the bytes directly so that the title and the other lines stay exactly as they were, line
// ends included. The row is 1-based and counts parsed codes, not file lines. The file comes back
// unchanged when the row does not exist or its line holds another code.
QByteArray MarkListAlarmBytes(const QByteArray& file, const QString& codeText, int row, int state,
                              const QString& dateText)
{
    // Lines as the list reader splits them: [start, end) without the line end.
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    qsizetype start = 0;
    for (qsizetype i = 0; i < file.size(); ++i) {
        if (file[i] == '\r' || file[i] == '\n') {
            spans.emplace_back(start, i);
            // A CR and LF pair ends one line, so it must not produce an extra empty span that
            // would shift the line index.
            if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < file.size())
        spans.emplace_back(start, file.size());
    QStringList lines;
    for (const auto& [b, e] : spans)
        lines << fromSjis(file.constData() + b, e - b);
    TBoardListLoad load;
    // The date is left empty because only the Line values are used here, not the fired flags.
    ParseBoardCodeList(lines, kRegListCapacity, QString(), load);
    if (row < 1 || row > static_cast<int>(load.Codes.size()))
        return file;
    const int index = load.Codes[size_t(row - 1)].Line + 1; // past the title line
    if (lines[index].left(4) != codeText)
        return file;
    const auto [b, e] = spans[size_t(index)];
    const QByteArray line = file.mid(b, e - b);
    // Byte 41 is column 42, the earlier fired state; a shorter line counts as not fired.
    const char prior = line.size() > 41 ? line[41] : ' ';
    const bool sameDate = QString::fromLatin1(line.mid(32, 8)).trimmed() == dateText.trimmed();
    // A second limit firing on the same date combines with the first: prior 1 and state 2 give 3.
    // On a new date the earlier state is replaced.
    const bool other = prior == '3' || (prior == '1' && state == 2) || (prior == '2' && state == 1);
    // Short lines are filled up to column 32 so that the date lands in column 33. Anything after
    // the state column is dropped.
    QByteArray marked = line.left(32).leftJustified(32, ' ');
    marked += dateText.toLatin1().leftJustified(8, ' ', true) + ',' + QByteArray::number(sameDate && other ? 3 : state);
    return file.left(b) + marked + file.mid(e);
}

// These lines hold just a code and a market digit. Lines whose code fails IsCodeChars are skipped,
// and equal pairs are kept once.
ListFileStatus Read225CodeList(const QString& path, T225CodeList& list)
{
    list = {};
    QStringList lines;
    const ListFileStatus st = readLines(path, lines);
    if (st != ListFileStatus::Ok)
        return st;
    if (!lines.isEmpty())
        list.Title = lines.takeFirst();
    for (const QString& line : lines) {
        if (static_cast<int>(list.Codes.size()) >= k225ListCapacity)
            break;
        T225Code c;
        c.Code = col(line, 1, 4).trimmed();
        if (!IsCodeChars(c.Code))
            continue;
        c.Market = static_cast<uint8_t>(StrToIntZero(col(line, 5, 1)));
        bool dup = false;
        for (const T225Code& o : list.Codes)
            dup = dup || o == c;
        if (!dup)
            list.Codes.push_back(c);
    }
    return ListFileStatus::Ok;
}

// Like the stock lists, an empty list removes the file instead of writing a lone title.
ListWrite Write225CodeList(const QString& path, const QString& title, const std::vector<T225Code>& codes)
{
    QStringList lines{title};
    for (const T225Code& c : codes)
        lines << c.Code.left(4) + QString::number(c.Market);
    return writeOrDelete(path, lines, codes.empty());
}

namespace {

QString stripQuotes(QString line)
{
    line.remove(u'\'');
    line.remove(u'"');
    return line;
}

} // namespace

// Works in two passes: the first 1000 lines at most vote for the column that holds codes, then
// every line is read at that column until the capacity is reached. Headings and other lines that
// do not look like codes drop out by themselves.
TImportResult ImportCodesFromBytes(const QByteArray& bytes)
{
    TImportResult r;
    if (bytes.isEmpty()) {
        r.Status = ImportStatus::EmptyFile;
        return r;
    }
    for (char ch : bytes) {
        // Without the unsigned cast, Shift-JIS bytes from 128 up could be negative and would be
        // refused as control characters.
        const auto b = static_cast<unsigned char>(ch);
        if (b < 32 && b != 9 && b != 10 && b != 13) {
            r.Status = ImportStatus::NotText;
            return r;
        }
    }
    const QStringList lines = splitSjisLines(bytes);
    const int voteLines = std::min<int>(lines.size(), 1000);
    QChar sep;
    // The first line with a comma, tab or space settles the separator, preferring them in that
    // order within the line.
    for (int i = 0; i < voteLines && sep.isNull(); ++i) {
        for (QChar c : {QChar(u','), QChar(u'\t'), QChar(u' ')}) {
            if (lines[i].contains(c)) {
                sep = c;
                break;
            }
        }
    }
    int votes[10] = {};
    for (int i = 0; i < voteLines; ++i) {
        const QString line = stripQuotes(lines[i]);
        if (line.trimmed().isEmpty())
            continue;
        // With no separator found, the whole line is treated as column 0.
        if (sep.isNull()) {
            if (IsCodeEntryText(line))
                ++votes[0];
            continue;
        }
        QString rest = line;
        // Each round cuts off one field and tests the next. In "A,7203,100" the second round tests
        // "7203" and votes for column 1.
        for (int k = 0; k < 10; ++k) {
            if (!rest.contains(sep))
                break;
            if (k > 0)
                rest = rest.mid(rest.indexOf(sep) + 1);
            const int at = rest.indexOf(sep);
            if (at >= 0 && IsCodeEntryText(rest.left(at)))
                ++votes[k];
        }
    }
    int best = 0;
    // The strict comparison gives a tie to the leftmost column.
    for (int k = 1; k < 10; ++k)
        if (votes[k] > votes[best])
            best = k;
    r.Separator = sep;
    r.Column = best;
    if (votes[best] == 0) {
        r.Status = ImportStatus::NoCodes;
        return r;
    }
    for (const QString& raw : lines) {
        if (static_cast<int>(r.Codes.size()) >= kImportCapacity)
            break;
        QString rest = stripQuotes(raw);
        if (rest.trimmed().isEmpty())
            continue;
        bool skip = false;
        if (!sep.isNull()) {
            // Skips one separator for each column before the chosen one; a line with too few
            // fields is left out.
            for (int k = 0; k < best && !skip; ++k) {
                const int at = rest.indexOf(sep);
                if (at < 0)
                    skip = true;
                else
                    rest = rest.mid(at + 1);
            }
            const int at = rest.indexOf(sep);
            // If no separator follows, the rest of the line is the field.
            if (at >= 0)
                rest = rest.left(at);
        }
        if (skip || !IsCodeEntryText(rest))
            continue;
        TImportCode c;
        c.Code = rest.left(4);
        // "72031" gives code 7203 with market 1. A fifth character outside 0 to 5 leaves the
        // default market.
        if (rest.size() > 4 && rest[4] >= u'0' && rest[4] <= u'5')
            c.Market = static_cast<uint8_t>(rest[4].unicode() - u'0');
        r.Codes.push_back(c);
    }
    r.Status = r.Codes.empty() ? ImportStatus::NoCodes : ImportStatus::Ok;
    return r;
}

TImportResult ImportCodesFromText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        TImportResult r;
        r.Status = ImportStatus::CannotOpen;
        return r;
    }
    // The size is checked before reading so that an oversized file is not loaded into memory.
    if (f.size() > kMaxTextFileBytes) {
        TImportResult r;
        r.Status = ImportStatus::Failed;
        return r;
    }
    return ImportCodesFromBytes(f.readAll());
}

// Ok gives an empty message. Failed, and any value without a case of its own, reaches the general
// error at the end.
TImportMessage ImportFailureMessage(ImportStatus status)
{
    const QString stop = QStringLiteral("処理を中止します");
    switch (status) {
    case ImportStatus::CannotOpen:
        return {QStringLiteral("警告"), QStringLiteral("ファイルは存在しないか、共有違反です."), stop, 2};
    case ImportStatus::EmptyFile:
        return {QStringLiteral("警告"), QStringLiteral("ファイルは０バイトです"), stop, 2};
    case ImportStatus::NotText:
        return {QStringLiteral("警告"), QStringLiteral("テキストファイルではありません"), stop, 2};
    case ImportStatus::NoCodes:
        return {QStringLiteral("情報"), QStringLiteral("銘柄コードと思われる数字は存在しませんでした"), QString(), 0};
    case ImportStatus::Ok:
        return {};
    case ImportStatus::Failed:
        break;
    }
    return {QStringLiteral("エラー"), QStringLiteral("例外エラーが発生しました"), stop, 3};
}

// Tests whether an exclusive lock could be had at this moment, without waiting. On Linux flock is
// advisory, so it notices only programs that lock with it, and another one may take the file right
// after the answer.
bool IsFileFree(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    // A missing file counts as free, while one that exists but cannot be opened counts as in use.
    if (fd < 0)
        return !QFileInfo::exists(path);
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd); // closing drops the lock taken for the test
    return free;
}

} // namespace qv
