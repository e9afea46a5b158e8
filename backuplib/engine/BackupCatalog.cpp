/*
 * Turns the backup documents found in the data folder, in stored catalogue files and in a server's
 * directory listing into one fixed record type, and compares and updates lists of these records.
 * Folder and listing results are built with MakeEntry, stored ones with EntryFromBytes. The kind
 * number ties the parts together: it picks the row of the name table, the position in a catalogue
 * file and the slot in the result arrays. Entries read from a server or a catalogue must pass
 * IsServerFileName to be kept. No list is held between calls; the list operations change the
 * caller's own.
 */
#include "backuplib/engine/BackupCatalog.h"

#include "platform/files/CheckedWriter.h"
#include "platform/text/Sjis.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace qv::backup {

namespace {

// The row index is the kind number that the catalogue files rely on, and kind 7 is tested by
// number, so rows must not be reordered. The five chart kinds share a prefix and differ by
// extension alone.
const TFileKind kKinds[kKindCount] = {
    {"ボード・一覧表示", "QVLIST", ".COD", 50, 2},
    {"チャートティック", "QVTECH", ".TIC", 10, 2},
    {"チャート分足", "QVTECH", ".TFC", 10, 2},
    {"チャート日足", "QVTECH", ".DAY", 10, 2},
    {"チャート週足", "QVTECH", ".WEK", 10, 2},
    {"チャート月足", "QVTECH", ".MON", 10, 2},
    {"225ボード", "QV225B", ".COD", 5, 2},
    {"スクリーニング条件登録", "QVSEL", ".JKN", 999, 3},
    {"スクリーニング銘柄登録", "QVREG", ".COD", 999, 3},
};

template <size_t N>
QString fieldText(const std::array<char, N>& f)
{
    // The array size is passed because a full field carries no terminating NUL.
    return fromSjisZ(f.data(), qsizetype(N));
}

bool validKind(int kind) { return kind >= 0 && kind < kKindCount; }

// The kind indexes the table unchecked, so callers test it with validKind first.
bool matchesPattern(int kind, const QString& name, Qt::CaseSensitivity cs)
{
    const TFileKind& k = kKinds[kind];
    const QString prefix = QString::fromLatin1(k.Prefix);
    const QString ext = QString::fromLatin1(k.Extension);
    // The length test fixes the number of digits. For kind 0 a name has 6 + 2 + 4 = 12 characters,
    // so "QVLIST05.COD" goes on and "QVLIST5.COD" fails.
    if (name.size() != prefix.size() + k.Digits + ext.size() || !name.startsWith(prefix, cs) || !name.endsWith(ext, cs))
        return false;
    const QString digits = name.mid(prefix.size(), k.Digits);
    // Checked character by character because toInt would also take a sign, as in "+5".
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return false;
    const int n = digits.toInt();
    return n >= 1 && n <= k.MaxFileNo;
}

// Copied with memcpy because the value may sit at any offset: entries are 85 bytes long, so their
// numbers are not aligned. The byte order is the machine's own, as in appendInt.
int32_t readInt(const char* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void appendInt(QByteArray& out, int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

// A file that cannot be opened gives an empty array, which the catalogue readers treat like any
// file shorter than its 40-byte header.
QByteArray readWhole(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

// A kind out of range falls back to row 0 instead of failing, so a caller that must tell the
// difference has to check the kind itself.
const TFileKind& FileKind(int kind) { return kKinds[validKind(kind) ? kind : 0]; }
QString KindCaption(int kind) { return QString::fromUtf8(FileKind(kind).Caption); }

QString TQVFileRec::Name() const { return fieldText(FileName).trimmed(); }
QString TQVFileRec::TitleText() const { return fieldText(Title).trimmed(); }
QString TQVFileRec::Time() const { return fieldText(UpdateTime); }
QString TQVCDRec::Name() const { return fieldText(GroupName).trimmed(); }

void setCharBytes(const QString& text, char* field, int n)
{
    const QByteArray b = toSjis(text);
    // n is the last index written, not a length: 31 fills all 32 bytes of a name. The field must
    // have room for n + 1 bytes, and no NUL is added.
    for (int i = 0; i <= n; ++i)
        field[i] = i < b.size() ? b[i] : ' ';
}

TQVFileRec MakeEntry(int kind, const QString& name, const QString& title, const QString& time, int32_t size)
{
    TQVFileRec e;
    e.Kind = uint8_t(kind);
    SetChar(name, e.FileName, 31);
    SetChar(title, e.Title, 31);
    SetChar(time, e.UpdateTime, 15);
    e.FileSize = size;
    return e;
}

// Layout: kind at 0, name at 1, title at 33, time at 65, size at 81, which makes 1 + 32 + 32 + 16
// + 4 = 85 bytes. The caller must make sure that many can be read.
TQVFileRec EntryFromBytes(const char* p)
{
    TQVFileRec e;
    e.Kind = uint8_t(p[0]);
    std::memcpy(e.FileName.data(), p + 1, 32);
    std::memcpy(e.Title.data(), p + 33, 32);
    std::memcpy(e.UpdateTime.data(), p + 65, 16);
    e.FileSize = readInt(p + 81);
    return e;
}

// Written field by field, not as a copy of the struct, because alignment usually pads the struct
// before FileSize and the stored entry has no such gap. The order must match EntryFromBytes.
QByteArray EntryBytes(const TQVFileRec& e)
{
    QByteArray b;
    b.reserve(kEntrySize);
    b.append(char(e.Kind));
    b.append(e.FileName.data(), 32);
    b.append(e.Title.data(), 32);
    b.append(e.UpdateTime.data(), 16);
    appendInt(b, e.FileSize);
    return b;
}

// The prefix is dropped by length and not compared, so the name should already be known to be of
// this kind. "QVLIST05.COD" gives "05".
QString GetFileNum(int kind, const QString& name)
{
    const QString prefix = QString::fromLatin1(FileKind(kind).Prefix);
    const QString rest = name.mid(prefix.size());
    const int dot = rest.indexOf(u'.');
    return dot < 0 ? rest : rest.left(dot);
}

// 0 stands for "no number"; it cannot clash with a real one, as registration numbers start at 1.
int GetFileNumInt(int kind, const QString& name)
{
    bool ok = false;
    const int n = GetFileNum(kind, name).toInt(&ok);
    return ok ? n : 0;
}

QString GetFileNumStr(int kind, const QString& name)
{
    QString n = GetFileNum(kind, name);
    while (n.size() < 3)
        n.prepend(u'0');
    return u'[' + n + u']';
}

// The number is not range-checked. One with too many digits is not cut, so 100 for kind 0 gives a
// longer name that IsServerFileName refuses.
QString FileNameOf(int kind, int number)
{
    const TFileKind& k = FileKind(kind);
    return QString::fromLatin1(k.Prefix) + QStringLiteral("%1").arg(number, k.Digits, 10, QChar(u'0')) +
           QString::fromLatin1(k.Extension);
}

bool IsLocalFileName(int kind, const QString& name)
{
    return validKind(kind) && matchesPattern(kind, name, Qt::CaseInsensitive);
}

bool IsServerFileName(int kind, const QString& name)
{
    return validKind(kind) && matchesPattern(kind, name, Qt::CaseSensitive);
}

// Year first and zero-padded, so comparing two of these texts also compares the times; UpDownData
// relies on that.
QString FormatFileTime(const QDateTime& t) { return t.toString(QStringLiteral("yyyy/MM/dd hh:mm")); }

QString ReadQVJknHead(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The title takes bytes 1 to 32, after one leading byte, hence the minimum of 33 below.
    const QByteArray head = f.read(50);
    // A file too short for its title has none.
    if (head.size() < 33)
        return {};
    return fromSjis(head.mid(1, 32));
}

TQVFile GetFileInfo(int kind, const QString& dataDir, const std::function<void()>& idle)
{
    TQVFile list;
    if (!validKind(kind))
        return list;
    // The masks match letters of any case.
    const QFileInfoList all = QDir(dataDir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo& fi : all) {
        const QString name = fi.fileName();
        // Empty files are left out, so they never appear as documents to copy.
        if (!IsLocalFileName(kind, name) || fi.size() == 0)
            continue;
        QString title;
        // Kind 7 has its title at a fixed place in its head; the other kinds use their first text
        // line.
        if (kind == 7) {
            title = ReadQVJknHead(fi.filePath());
        } else {
            QFile f(fi.filePath());
            if (f.open(QIODevice::ReadOnly)) {
                // The limit keeps a file without line breaks from being read whole just for a
                // title, of which MakeEntry keeps 32 bytes.
                QByteArray line = f.readLine(4096);
                while (line.endsWith('\n') || line.endsWith('\r'))
                    line.chop(1);
                title = fromSjis(line);
            }
        }
        list.push_back(MakeEntry(kind, name, title, FormatFileTime(fi.lastModified()),
                                 int32_t(std::min<qint64>(fi.size(), INT32_MAX))));
        if (idle)
            idle();
    }
    return list;
}

TQVFileLists ReadBackFile(const QString& path)
{
    TQVFileLists lists;
    const QByteArray data = readWhole(path);
    // The header is the version and nine counts, 4 + 9 * 4 = 40 bytes. The count of kind k is at 4
    // + 4 * k, so that of kind 7 is at 32.
    if (data.size() < 40)
        return lists;
    qsizetype pos = 40;
    for (int kind = 0; kind < kKindCount; ++kind) {
        const int32_t count = std::max(0, readInt(data.constData() + 4 + 4 * kind));
        // The entries of all kinds follow each other without a mark between them, so pos runs on
        // from kind to kind. The size test stops at a cut-off entry: a file of 200 bytes yields
        // one, since 40 + 85 fits and 40 + 170 does not.
        for (int32_t i = 0; i < count && pos + kEntrySize <= data.size(); ++i, pos += kEntrySize) {
            TQVFileRec e = EntryFromBytes(data.constData() + pos);
            // The place in the file decides the kind, whatever the stored byte says.
            e.Kind = uint8_t(kind);
            if (IsServerFileName(kind, e.Name()))
                lists[size_t(kind)].push_back(e);
        }
    }
    return lists;
}

bool WriteBackFile(const QString& path, const TQVFileLists& lists)
{
    QByteArray out;
    appendInt(out, kCatalogueVersion);
    // All nine counts come before the first entry, because the reader finds the entries by them.
    // Nine empty lists still give a valid file of 40 bytes.
    for (const TQVFile& l : lists)
        appendInt(out, int32_t(l.size()));
    for (const TQVFile& l : lists)
        for (const TQVFileRec& e : l)
            out += EntryBytes(e);
    // A failed write keeps the old catalogue: an empty one must never be taken for it.
    return writeFileChecked(path, out).ok;
}

// The header has the same shape as in ReadBackFile but counts groups. Each group is a 37-byte
// record (kind, 32 bytes of name, file count at 33) followed directly by its own file entries.
TSampleCatalogue ReadBackFile2(const QString& path)
{
    TSampleCatalogue c;
    const QByteArray data = readWhole(path);
    if (data.size() < 40)
        return c;
    qsizetype pos = 40;
    for (int kind = 0; kind < kKindCount; ++kind) {
        const int32_t groups = std::max(0, readInt(data.constData() + 4 + 4 * kind));
        for (int32_t g = 0; g < groups && pos + kGroupEntrySize <= data.size(); ++g) {
            TQVCDRec group;
            group.Kind = uint8_t(kind);
            std::memcpy(group.GroupName.data(), data.constData() + pos + 1, 32);
            const int32_t files = std::max(0, readInt(data.constData() + pos + 33));
            pos += kGroupEntrySize;
            TQVFile list;
            // This runs for groups that are later left out too, because pos must pass their files
            // to reach the next group.
            for (int32_t i = 0; i < files && pos + kEntrySize <= data.size(); ++i, pos += kEntrySize) {
                TQVFileRec e = EntryFromBytes(data.constData() + pos);
                e.Kind = uint8_t(kind);
                if (IsServerFileName(kind, e.Name()))
                    list.push_back(e);
            }
            // Groups beyond the kept number are read past and left out; so are groups whose
            // name could not serve as a folder name.
            const QString name = group.Name();
            if (g >= kMaxGroups || name.isEmpty() || name.contains(u'/') || name == QLatin1String("..") ||
                name == QLatin1String("."))
                continue;
            // Counts the entries kept, not the number stored in the file, and has to be taken
            // before the list is moved away.
            group.FileCount = int32_t(list.size());
            // The slot comes from the groups kept so far, not from g, so that Files and Groups
            // stay in step when a group is left out. The first kept group of kind 2 goes to 2 *
            // 101 + 0 = 202. It must be filled before push_back, which changes that size.
            c.Files[size_t(kind * kMaxGroups + int(c.Groups[size_t(kind)].size()))] = std::move(list);
            c.Groups[size_t(kind)].push_back(group);
        }
    }
    return c;
}

// The first entry with exactly this name wins; entry is left untouched when there is none.
bool GetQVFileInfo(const QString& name, const TQVFile& list, TQVFileRec& entry)
{
    for (const TQVFileRec& e : list)
        if (e.Name() == name) {
            entry = e;
            return true;
        }
    return false;
}

void ChangeQVData2(const TQVFileRec& entry, TQVFile& list)
{
    // Names are compared as raw bytes, so both must be padded the same way to match. A match is
    // replaced in place and keeps its position; otherwise the entry goes to the end.
    for (TQVFileRec& e : list)
        if (e.FileName == entry.FileName) {
            e = entry;
            return;
        }
    list.push_back(entry);
}

void ChangeQVData(const TQVFile& entries, TQVFile& list)
{
    for (const TQVFileRec& e : entries)
        ChangeQVData2(e, list);
}

// Example: listed A (100 bytes) and B (200), catalogue A (100), B (150) and C (50). A keeps its
// catalogue entry, B is taken from the listing and C goes. The same entries in another order count
// as no change and leave the catalogue as it is.
bool CheckQVData(const TQVFile& listed, TQVFile& catalogue)
{
    TQVFile rebuilt;
    bool changed = false;
    size_t matches = 0;
    for (const TQVFileRec& l : listed) {
        auto it = std::find_if(catalogue.begin(), catalogue.end(), [&](const TQVFileRec& c) {
            return c.FileName == l.FileName && c.FileSize == l.FileSize;
        });
        if (it != catalogue.end()) {
            rebuilt.push_back(*it);
            ++matches;
        } else {
            rebuilt.push_back(l);
            changed = true;
        }
    }
    // Catalogue entries without a listed partner show up here, as the loop above looks at the
    // listed ones alone.
    if (catalogue.size() != matches)
        changed = true;
    if (changed)
        catalogue = std::move(rebuilt);
    return changed;
}

QStringList SetFreeNumList(const TQVFile& list, int kind)
{
    const int max = FileKind(kind).MaxFileNo;
    // One slot more than the highest number lets the number itself be the index; slot 0 stays
    // unused.
    std::vector<bool> used(size_t(max + 1), false);
    for (const TQVFileRec& e : list) {
        const int n = GetFileNumInt(kind, e.Name());
        if (n >= 1 && n <= max)
            used[size_t(n)] = true;
    }
    QStringList out;
    for (int n = 1; n <= max; ++n)
        if (!used[size_t(n)])
            out << QString::number(n);
    return out;
}

std::vector<TListedItem> ParseListing(const QByteArray& listing)
{
    // Captures type, size, month, day, year or time, and name. A single blank is taken before the
    // name, so further leading blanks stay part of it.
    static const QRegularExpression unixLine(
        QStringLiteral("^([dl-])[rwxsStT-]{9}\\S*\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+"
                       "([A-Z][a-z]{2})\\s+(\\d{1,2})\\s+(\\d{4}|\\d{1,2}:\\d{2})\\s(.+)$"));
    static const QRegularExpression dosLine(
        QStringLiteral("^(\\d{2})-(\\d{2})-(\\d{2,4})\\s+(\\d{1,2}):(\\d{2})(AM|PM)\\s+(<DIR>|\\d+)\\s+(.+)$"));
    static const QStringList months{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::vector<TListedItem> items;
    const QDate today = QDate::currentDate();
    for (QByteArray raw : listing.split('\n')) {
        while (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = fromSjis(raw);
        TListedItem item;
        if (const auto m = unixLine.match(line); m.hasMatch()) {
            item.IsFolder = m.captured(1) == QLatin1String("d");
            item.Size = m.captured(2).toLongLong();
            const int month = int(months.indexOf(m.captured(3))) + 1;
            const int day = m.captured(4).toInt();
            const QString yt = m.captured(5);
            QDate date;
            QTime time(0, 0);
            if (yt.contains(u':')) {
                // Recent files show the time; the year is the one that keeps the date not ahead.
                date = QDate(today.year(), month, day);
                // On 10 January a line with "Dec 28 09:15" would first land in the coming December
                // and is moved back a year. The one day of slack allows for a server whose clock
                // or time zone is ahead.
                if (date > today.addDays(1))
                    date = date.addYears(-1);
                time = QTime::fromString(yt.size() == 4 ? u'0' + yt : yt, QStringLiteral("hh:mm"));
            } else {
                date = QDate(yt.toInt(), month, day);
            }
            // An unknown month name gives index -1 and so month 0; such lines are skipped.
            if (month == 0 || !date.isValid())
                continue;
            item.Time = QDateTime(date, time);
            item.Name = m.captured(6);
            if (m.captured(1) == QLatin1String("l"))
                continue; // a link is not a stored document
        } else if (const auto d = dosLine.match(line); d.hasMatch()) {
            int year = d.captured(3).toInt();
            // 69 becomes 2069 and 70 becomes 1970.
            if (year < 100)
                year += year < 70 ? 2000 : 1900;
            // The remainder turns 12 into 0, so 12 AM is hour 0 and 12 PM is 0 + 12 = 12.
            int hour = d.captured(4).toInt() % 12;
            if (d.captured(6) == QLatin1String("PM"))
                hour += 12;
            item.Time = QDateTime(QDate(year, d.captured(1).toInt(), d.captured(2).toInt()),
                                  QTime(hour, d.captured(5).toInt()));
            item.IsFolder = d.captured(7) == QLatin1String("<DIR>");
            item.Size = item.IsFolder ? 0 : d.captured(7).toLongLong();
            item.Name = d.captured(8);
        } else {
            continue;
        }
        if (item.Name == QLatin1String(".") || item.Name == QLatin1String(".."))
            continue;
        items.push_back(item);
    }
    return items;
}

TQVFileLists ListedEntries(const std::vector<TListedItem>& items)
{
    TQVFileLists lists;
    for (const TListedItem& item : items) {
        if (item.IsFolder)
            continue;
        // The prefix and extension pairs all differ, so a name fits one kind at most and the
        // search can stop there.
        for (int kind = 0; kind < kKindCount; ++kind)
            if (IsServerFileName(kind, item.Name)) {
                TQVFileRec e = MakeEntry(kind, item.Name, QString(), FormatFileTime(item.Time),
                                         int32_t(uint32_t(quint64(item.Size) & 0xFFFFFFFFu)));
                // MakeEntry would leave blanks for the empty title; an unknown title is stored as
                // NUL bytes instead.
                e.Title.fill(0);
                lists[size_t(kind)].push_back(e);
                break;
            }
    }
    return lists;
}

} // namespace qv::backup
