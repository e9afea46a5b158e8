/*
 * Keeps a tree of keys with typed values in one UTF-8 text file that several programs may share.
 * Reads call Impl::refresh, which parses the file again when its stamp has changed. Changes go
 * through changeStore, which takes a lock file, refreshes, edits the map in memory and writes the
 * whole store anew. Registry::Batch holds that lock over several changes and writes them together
 * on commit. A mutex in each Registry guards its map and state, and Impl's methods expect the
 * caller to hold it.
 */
#include "platform/settings/Registry.h"

#include "platform/files/CheckedWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringDecoder>

#include <map>

#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr qint64 kMaxStoreBytes = 64LL * 1024 * 1024; // far above any real store
// The wait happens with the Registry's mutex held, so other threads reading the same object can be
// held up this long too.
constexpr int kLockWaitMs = 10000;
// Limit for one part of a key path, in UTF-16 units; writeValue has a separate limit for value
// names.
constexpr int kMaxNameLength = 255;

// `type` tells which of dword, text and bin counts; the others stay at their defaults, which
// writeValue relies on when it compares values. An empty name is the key's unnamed value, written
// as "@".
struct RegValue {
    QString name;
    RegType type = RegType::None;
    uint32_t dword = 0;
    QString text;
    QByteArray bin;
};

struct RegKey {
    QString path; // as first written
    QList<RegValue> values;

    // The result points into `values`, so it must not be kept across an append or a removal.
    RegValue* find(const QString& name)
    {
        for (RegValue& v : values)
            if (v.name.compare(name, Qt::CaseInsensitive) == 0)
                return &v;
        return nullptr;
    }
};

// Keyed by the case-folded path; the root ("") is never stored.
using KeyMap = std::map<QString, RegKey>;

// Tells whether the file changed since it was loaded. A new file renamed into place shows by its
// inode, an edit in place by size or times. The default state stands for "no file", so two absent
// files compare equal.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const struct stat& st)
{
    FileStamp s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    // Seconds and nanoseconds are joined into one number: 2 s and 5 ns become 2000000005. Whole
    // seconds would miss two quick writes of the same size.
    s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

FileStamp statPath(const QString& path)
{
    struct stat st;
    // A stat that fails for whatever reason counts as no file.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return stampOf(st);
}

// Splits a key path into its parts; false for an invalid path. The root gives no parts.
bool splitKey(const QString& key, QStringList& parts)
{
    // Backslashes at either end are dropped, doubled ones inside are refused: "\A\B\" gives A and
    // B, "A\\B" is invalid. On failure `parts` may hold the parts read so far, so callers must not
    // use it.
    parts.clear();
    QStringView v(key);
    while (v.startsWith(u'\\'))
        v = v.mid(1);
    while (v.endsWith(u'\\'))
        v.chop(1);
    if (v.isEmpty())
        return true;
    for (QStringView part : v.split(u'\\')) {
        if (part.isEmpty() || part.size() > kMaxNameLength)
            return false;
        // Key paths are written to the file without escapes, so a line feed in one would break its
        // "[...]" header in two.
        for (QChar c : part)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                return false;
        parts.append(part.toString());
    }
    return true;
}

// The form under which KeyMap stores keys; folding makes "Soft\App" and "SOFT\APP" the same key.
// Expects parts that splitKey has accepted.
QString foldedPath(const QStringList& parts) { return parts.join(u'\\').toCaseFolded(); }

// Writes `s` in quotes so that it fits on one line and parseQuoted gives back the same text.
void appendQuoted(QString& out, const QString& s)
{
    out.append(u'"');
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const char16_t u = c.unicode();
        const bool pairedHigh = c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate();
        const bool pairedLow = c.isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate();
        if (u == u'\\')
            out.append(u"\\\\");
        else if (u == u'"')
            out.append(u"\\\"");
        else if (u == u'\n')
            out.append(u"\\n");
        else if (u == u'\r')
            out.append(u"\\r");
        else if (u == u'\t')
            out.append(u"\\t");
        else if (u < 0x20 || u == 0x7F || (c.isSurrogate() && !pairedHigh && !pairedLow))
            out.append(QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0')));
        else
            out.append(c);
    }
    out.append(u'"');
}

// Reads a quoted text starting at line[i] == '"'; i ends just past the closing quote.
bool parseQuoted(QStringView line, qsizetype& i, QString& out)
{
    // On false, `out` may hold the text read up to the error.
    out.clear();
    if (i >= line.size() || line[i] != u'"')
        return false;
    ++i;
    while (i < line.size()) {
        const QChar c = line[i++];
        if (c == u'"')
            return true;
        if (c != u'\\') {
            out.append(c);
            continue;
        }
        if (i >= line.size())
            return false;
        const QChar e = line[i++];
        switch (e.unicode()) {
        case u'\\':
            out.append(u'\\');
            break;
        case u'"':
            out.append(u'"');
            break;
        case u'n':
            out.append(u'\n');
            break;
        case u'r':
            out.append(u'\r');
            break;
        case u't':
            out.append(u'\t');
            break;
        case u'u': {
            // Takes four characters after the "u", the count appendQuoted writes. The code is one
            // UTF-16 unit, so a lone surrogate comes back as it was.
            if (i + 4 > line.size())
                return false;
            bool ok = false;
            const uint code = line.mid(i, 4).toUInt(&ok, 16);
            if (!ok)
                return false;
            out.append(QChar(char16_t(code)));
            i += 4;
            break;
        }
        default:
            return false;
        }
    }
    return false; // no closing quote
}

// Accepts both letter cases, since a file edited by hand may hold either; -1 marks a character
// that is not a hex digit.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads what follows the "=": a quoted text, "dword:" with eight hex digits, or "hex:" with byte
// pairs. False means the line is damaged, and `v` may then be partly filled.
bool parseData(QStringView data, RegValue& v)
{
    if (data.startsWith(u'"')) {
        qsizetype i = 0;
        // The closing quote must be the last character; trailing text makes the line invalid and
        // is not silently dropped.
        if (!parseQuoted(data, i, v.text) || i != data.size())
            return false;
        v.type = RegType::String;
        return true;
    }
    if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
        const QStringView h = data.mid(6);
        // Exactly eight digits, as serializeStore writes them, so the shifts below fill the 32
        // bits without overflow.
        if (h.size() != 8)
            return false;
        uint32_t x = 0;
        for (QChar c : h) {
            const int d = hexDigit(c);
            if (d < 0)
                return false;
            x = (x << 4) | uint32_t(d);
        }
        v.type = RegType::DWord;
        v.dword = x;
        return true;
    }
    if (data.startsWith(u"hex:", Qt::CaseInsensitive)) {
        const QStringView h = data.mid(4);
        v.bin.clear();
        if (!h.isEmpty()) {
            // "HH,HH,...,HH": 3 characters per byte except the last.
            if ((h.size() + 1) % 3 != 0)
                return false;
            v.bin.reserve((h.size() + 1) / 3);
            for (qsizetype i = 0; i < h.size(); i += 3) {
                const int hi = hexDigit(h[i]);
                const int lo = hexDigit(h[i + 1]);
                if (hi < 0 || lo < 0 || (i + 2 < h.size() && h[i + 2] != u','))
                    return false;
                v.bin.append(char(hi * 16 + lo));
            }
        }
        v.type = RegType::Binary;
        return true;
    }
    return false;
}

// Finds the key or creates it together with its missing parents; subKeys needs the parents, as it
// lists stored keys. `parts` must not be empty, or there is no key to return. The reference
// survives later insertions, because std::map does not move its nodes.
RegKey& ensureKey(KeyMap& keys, const QStringList& parts)
{
    QString display;
    RegKey* key = nullptr;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString folded = foldedPath(parts.mid(0, i + 1));
        auto it = keys.find(folded);
        if (it == keys.end()) {
            RegKey k;
            // A new key takes over its parent's stored spelling: with "Soft" present, adding
            // "SOFT\App" stores the path "Soft\App".
            k.path = display.isEmpty() ? parts[i] : display + u'\\' + parts[i];
            it = keys.emplace(folded, std::move(k)).first;
        }
        display = it->second.path;
        key = &it->second;
    }
    return *key;
}

// Parses the store text; lines that cannot be read are skipped (values after a bad key header
// are skipped up to the next good header) and reported through `damaged`.
KeyMap parseStore(const QByteArray& bytes, bool& damaged)
{
    KeyMap keys;
    damaged = false;
    RegKey* current = nullptr;
    bool inBadKey = false;
    qsizetype start = 0;
    // Skips the UTF-8 byte order mark an editor may have put in front; it would otherwise become
    // part of the first line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        start = 3;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        const bool terminated = end >= 0;
        if (!terminated) {
            end = bytes.size();
            // The cut line is still parsed below, so its value is kept if it is complete.
            damaged = true; // every line we write ends with a line feed: the file was cut short
        }
        // Decoding line by line confines the error check to one line, so the lines after an
        // invalid one can still be read.
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = dec(QByteArrayView(bytes.constData() + start, end - start));
        start = end + 1;
        if (dec.hasError()) {
            damaged = true;
            continue;
        }
        // Trimming also removes the carriage return of a file saved with CR LF line ends.
        QStringView line = QStringView(text).trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            QStringList parts;
            // "[]" names the root, which holds no values here, so it counts as damage like a
            // malformed path.
            if (!line.endsWith(u']') || !splitKey(line.mid(1, line.size() - 2).toString(), parts) || parts.isEmpty()) {
                damaged = true;
                current = nullptr;
                inBadKey = true;
                continue;
            }
            current = &ensureKey(keys, parts);
            inBadKey = false;
            continue;
        }
        if (!current) {
            // A value ahead of the first header is damage in itself; after a bad header the damage
            // has been reported already.
            if (!inBadKey)
                damaged = true;
            continue;
        }
        RegValue v;
        qsizetype i = 0;
        if (line.startsWith(u'@')) {
            i = 1;
        } else if (!parseQuoted(line, i, v.name)) {
            damaged = true;
            continue;
        }
        if (i >= line.size() || line[i] != u'=' || !parseData(line.mid(i + 1), v)) {
            damaged = true;
            continue;
        }
        // The last of several values with one name wins, but the first spelling of the name stays.
        if (RegValue* old = current->find(v.name)) {
            v.name = old->name;
            *old = v;
        } else {
            current->values.append(v);
        }
    }
    return keys;
}

// Writes the text parseStore reads. Keys come in the order of their folded paths, values in the
// order they were added, so the same content gives the same bytes. A key without values still gets
// its header and so survives a reload.
QString serializeStore(const KeyMap& keys)
{
    QString out = QStringLiteral("; Quorvel settings store\n");
    for (const auto& [folded, key] : keys) {
        out += QStringLiteral("\n[") + key.path + QStringLiteral("]\n");
        for (const RegValue& v : key.values) {
            if (v.name.isEmpty())
                out += u'@';
            else
                appendQuoted(out, v.name);
            out += u'=';
            switch (v.type) {
            case RegType::DWord:
                // Padded to the eight digits parseData insists on: 26 becomes dword:0000001a.
                out += QStringLiteral("dword:%1").arg(v.dword, 8, 16, QLatin1Char('0'));
                break;
            case RegType::String:
                appendQuoted(out, v.text);
                break;
            case RegType::Binary:
            case RegType::None: {
                out += u"hex:";
                out += QString::fromLatin1(v.bin.toHex(','));
                break;
            }
            }
            out += u'\n';
        }
    }
    return out;
}

QString userStorePath() { return QDir(UserSettingsFolder()).filePath(QStringLiteral("registry.reg")); }

// What an edit did to the map. Failed and Unchanged promise that the map still matches the file,
// so changeStore writes nothing for them.
enum class Change { Failed, Unchanged, Changed };

// An exclusive advisory lock on a lock file beside the store. The system drops it when the
// holder dies, so a writer killed mid-write never blocks the others.
class StoreLock {
public:
    ~StoreLock() { release(); }

    // Empty on success, else why the lock could not be taken.
    QString acquire(const QString& path, int timeoutMs)
    {
        release();
        // The lock sits on a file of its own because the store is replaced by renaming: a lock on
        // the old store file would not stop a program that opens the new one. O_CLOEXEC keeps
        // programs started meanwhile from inheriting the descriptor and holding the lock on.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(::strerror(errno)));
        QElapsedTimer timer;
        timer.start();
        // Tries at once, then pauses 1, 2, 4, 8, 16 and from there on 20 ms between attempts. The
        // time is checked after a failed attempt, so even a zero timeout tries once. Two Registry
        // objects on one path in the same process shut each other out as well, since each opens
        // its own descriptor.
        for (int pause = 1;; pause = std::min(pause * 2, 20)) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
                return {};
            if ((errno != EWOULDBLOCK && errno != EINTR) || timer.elapsed() >= timeoutMs)
                break;
            QThread::msleep(pause);
        }
        release();
        return QStringLiteral("the settings store is locked by another program");
    }

    void release()
    {
        if (fd_ >= 0)
            ::close(fd_); // closing drops the lock
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

} // namespace

struct Registry::Impl {
    QString path;
    QMutex mutex;
    KeyMap keys;
    bool loaded = false;
    // State of the file that `keys` was read from or last written to.
    FileStamp stamp;
    bool damaged = false;    // the loaded content came from a damaged file
    bool unreadable = false; // the file exists but could not be read: never write over it
    // Why the last failed change failed; a successful write clears it, a successful read does not.
    QString lastError;
    // Number of open Batch objects on this store, whichever thread opened them.
    int batchDepth = 0;
    // False when the batch could not lock or read the store, or a commit failed; changes are then
    // refused until the outermost batch ends.
    bool batchOk = false;
    // The open batch has changes in memory that are not in the file yet.
    bool dirty = false;
    StoreLock lock;

    void load()
    {
        keys.clear();
        damaged = false;
        unreadable = false;
        // Set even if reading fails below, so an unreadable file is not tried again on each access
        // but when its stamp changes.
        loaded = true;
        QFile f(path);
        // A missing file or an empty path is an empty store, not an error.
        if (path.isEmpty() || !f.exists()) {
            stamp = statPath(path);
            return;
        }
        if (!f.open(QIODevice::ReadOnly)) {
            unreadable = true;
            stamp = statPath(path);
            return;
        }
        struct stat st;
        // The stamp comes from the open file and before reading it. Should another program replace
        // or change the store meanwhile, the next refresh sees a different stamp and loads again.
        stamp = ::fstat(f.handle(), &st) == 0 ? stampOf(st) : statPath(path);
        if (stamp.size > kMaxStoreBytes) {
            unreadable = true;
            return;
        }
        const QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError) {
            keys.clear();
            unreadable = true;
            return;
        }
        keys = parseStore(bytes, damaged);
    }

    // Brings `keys` up to date before a read or a change; while the file is unchanged this costs
    // one stat.
    void refresh()
    {
        if (batchDepth > 0 && loaded)
            return; // we hold the lock: nobody else changes the file
        if (loaded && statPath(path) == stamp)
            return;
        load();
    }

    bool acquireLock()
    {
        // The folder must exist before the lock file can be created in it, which matters on a new
        // user's first write.
        const QFileInfo fi(path);
        if (!QDir().mkpath(fi.absolutePath())) {
            lastError = QStringLiteral("cannot create the folder %1").arg(fi.absolutePath());
            return false;
        }
        const QString why = lock.acquire(path + QStringLiteral(".lock"), kLockWaitMs);
        if (!why.isEmpty()) {
            lastError = why;
            return false;
        }
        return true;
    }

    void releaseLock() { lock.release(); }

    bool keepDamagedCopy()
    {
        // With nothing damaged, or the file gone by now, there is nothing to keep.
        if (!damaged || !QFile::exists(path))
            return true;
        const QString base = path + QStringLiteral(".damaged-") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString target = base;
        // A second copy within the same second gets "-1", then "-2", because QFile::copy refuses
        // to overwrite a file.
        for (int n = 1; QFile::exists(target); ++n)
            target = base + u'-' + QString::number(n);
        if (!QFile::copy(path, target)) {
            lastError = QStringLiteral("cannot keep a copy of the damaged store at %1").arg(target);
            return false;
        }
        // The coming write replaces the damaged file, so later writes need no further copy.
        damaged = false;
        return true;
    }

    // Under the store's lock: writes a new file beside the store and renames it into place.
    bool writeStore(const QByteArray& bytes, bool sync)
    {
        // Earlier versions wrote beside the store as "<store>.new"; one a crash left goes now.
        ::unlink(QFile::encodeName(path + QStringLiteral(".new")).constData());
        WriteOptions options;
        options.sync = sync;
        // Readable and writable for the owner alone, like the lock file.
        options.mode = 0600;
        const WriteResult r = writeFileChecked(path, bytes, options);
        if (!r) {
            lastError = r.message;
            // Makes the next access read the file again, so a change that did not reach the disk
            // does not linger in memory.
            loaded = false;
            return false;
        }
        // Adopting the new file's stamp spares the next refresh from parsing what was just
        // written. The lock must still be held, or this could be the stamp of another program's
        // file.
        stamp = statPath(path);
        lastError.clear();
        return true;
    }

    // Writes the in-memory store; on failure the memory is dropped so the next access re-reads
    // the file as it is.
    bool flush()
    {
        // `keys` is empty after a failed read, so writing it would wipe settings that may still be
        // intact.
        if (unreadable) {
            lastError = QStringLiteral("the settings store %1 could not be read; not overwriting it").arg(path);
            loaded = false;
            return false;
        }
        if (!keepDamagedCopy()) {
            loaded = false;
            return false;
        }
        const QByteArray bytes = serializeStore(keys).toUtf8();
        // A store that does not exist yet holds nothing to lose: its first write (a new user's
        // first start) is not flushed to the disk. A file left damaged by a crash right after it
        // is kept aside and started afresh, as any damaged store is.
        return writeStore(bytes, stamp.exists || statPath(path).exists);
    }
};

// Does not touch the file; the first access loads it.
Registry::Registry(const QString& filePath, bool readOnly) : d(std::make_unique<Impl>()), readOnly_(readOnly)
{
    d->path = filePath;
}

// QV_SETTINGS_DIR comes first and names the folder itself. Otherwise it is "quorvel" below
// XDG_CONFIG_HOME, or below ~/.config when that is unset or relative: XDG_CONFIG_HOME=/x gives
// /x/quorvel.
QString UserSettingsFolder()
{
    const QString dir = qEnvironmentVariable("QV_SETTINGS_DIR");
    if (!dir.isEmpty())
        return QDir(dir).absolutePath();
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir(config).filePath(QStringLiteral("quorvel"));
}

Registry::~Registry() = default;

Registry& Registry::currentUser()
{
    // Never destroyed: threads still running at exit may read settings.
    static Registry* reg = new Registry(userStorePath());
    // The path is worked out on each call, so a change of the environment moves the same object to
    // the other store.
    const QString path = userStorePath();
    if (path != reg->filePath())
        reg->repoint(path);
    return *reg;
}

Registry& Registry::localMachine()
{
    // Without the variable the path is empty, and the store reads as empty.
    static Registry* reg = new Registry(qEnvironmentVariable("QV_MACHINE_REGISTRY"), true);
    const QString path = qEnvironmentVariable("QV_MACHINE_REGISTRY");
    if (path != reg->filePath())
        reg->repoint(path);
    return *reg;
}

void Registry::repoint(const QString& filePath)
{
    QMutexLocker l(&d->mutex);
    // The batch holds the lock of the old path and may have changes meant for it, so the move is
    // skipped; a later currentUser() or localMachine() call tries again.
    if (d->batchDepth > 0)
        return;
    d->path = filePath;
    d->loaded = false;
    d->keys.clear();
}

QString Registry::filePath() const
{
    QMutexLocker l(&d->mutex);
    return d->path;
}

QString Registry::lastError() const
{
    QMutexLocker l(&d->mutex);
    return d->lastError;
}

bool Registry::loadedDamaged()
{
    QMutexLocker l(&d->mutex);
    d->refresh();
    return d->damaged;
}

namespace {

// The common path of changes. `apply` edits the map and says what it did; it must leave the map
// alone unless it returns Changed, as otherwise memory and file would differ unnoticed.
template <typename Impl, typename F>
bool changeStore(Impl& d, bool readOnly, F&& apply)
{
    if (readOnly) {
        QMutexLocker l(&d.mutex);
        d.lastError = QStringLiteral("the store is read-only");
        return false;
    }
    QMutexLocker l(&d.mutex);
    // The batch already holds the file lock, so the edit stays in memory until commit. This goes
    // for other threads too: their changes join the open batch, and true then does not yet mean
    // written.
    if (d.batchDepth > 0) {
        if (!d.batchOk)
            return false;
        const Change c = apply(d.keys);
        if (c == Change::Changed)
            d.dirty = true;
        return c != Change::Failed;
    }
    if (!d.acquireLock())
        return false;
    // Must follow the lock: only now can no other writer replace the file, so changes they saved
    // before are taken in and not overwritten.
    d.refresh();
    bool ok;
    if (d.unreadable) {
        ok = d.flush(); // reports why and refuses
    } else {
        const Change c = apply(d.keys);
        ok = c == Change::Changed ? d.flush() : c == Change::Unchanged;
    }
    d.releaseLock();
    return ok;
}

// Needs the store's mutex, and the result is good only while it is held, since it points into the
// map. Null for an invalid key, the root, or a missing key or value.
const RegValue* findValue(KeyMap& keys, const QString& key, const QString& name)
{
    // Settings are read key by key, hundreds of values in a row: the last key's folded path is
    // kept instead of splitting and folding it again for every value.
    thread_local QString lastKey, lastFolded;
    if (key.isEmpty() || key != lastKey) {
        QStringList parts;
        if (!splitKey(key, parts) || parts.isEmpty())
            return nullptr;
        // Both cached texts change together and only for a valid key. They depend on nothing but
        // the key text, so all stores of a thread can share them.
        lastFolded = foldedPath(parts);
        lastKey = key;
    }
    auto it = keys.find(lastFolded);
    if (it == keys.end())
        return nullptr;
    return it->second.find(name);
}

} // namespace

bool Registry::keyExists(const QString& key)
{
    QStringList parts;
    if (!splitKey(key, parts))
        return false;
    // The root exists without being stored, so no file access is needed.
    if (parts.isEmpty())
        return true;
    QMutexLocker l(&d->mutex);
    d->refresh();
    return d->keys.count(foldedPath(parts)) != 0;
}

bool Registry::createKey(const QString& key)
{
    QStringList parts;
    if (!splitKey(key, parts)) {
        // The mutex is taken just for the error text and freed on return; changeStore below locks
        // it itself, and a QMutex cannot be locked twice by one thread.
        QMutexLocker l(&d->mutex);
        d->lastError = QStringLiteral("invalid key %1").arg(key);
        return false;
    }
    if (parts.isEmpty())
        return true;
    return changeStore(*d, readOnly_, [&](KeyMap& keys) {
        if (keys.count(foldedPath(parts)))
            return Change::Unchanged;
        ensureKey(keys, parts);
        return Change::Changed;
    });
}

// Gives nothing when the value has another type; the typed readers do not convert, so a caller's
// default applies then too.
std::optional<uint32_t> Registry::readDword(const QString& key, const QString& name)
{
    QMutexLocker l(&d->mutex);
    d->refresh();
    const RegValue* v = findValue(d->keys, key, name);
    if (!v || v->type != RegType::DWord)
        return std::nullopt;
    return v->dword;
}

std::optional<QString> Registry::readString(const QString& key, const QString& name)
{
    QMutexLocker l(&d->mutex);
    d->refresh();
    const RegValue* v = findValue(d->keys, key, name);
    if (!v || v->type != RegType::String)
        return std::nullopt;
    return v->text;
}

std::optional<QByteArray> Registry::readBinary(const QString& key, const QString& name)
{
    QMutexLocker l(&d->mutex);
    d->refresh();
    const RegValue* v = findValue(d->keys, key, name);
    if (!v || v->type != RegType::Binary)
        return std::nullopt;
    return v->bin;
}

RegType Registry::valueType(const QString& key, const QString& name)
{
    QMutexLocker l(&d->mutex);
    d->refresh();
    const RegValue* v = findValue(d->keys, key, name);
    return v ? v->type : RegType::None;
}

namespace {

template <typename Impl>
bool writeValue(Impl& d, bool readOnly, const QString& key, const RegValue& value)
{
    QStringList parts;
    // Values need a real key, as the root cannot hold them.
    if (!splitKey(key, parts) || parts.isEmpty() || value.name.size() > 16383) {
        QMutexLocker l(&d.mutex);
        d.lastError = QStringLiteral("invalid key or value name");
        return false;
    }
    return changeStore(d, readOnly, [&](KeyMap& keys) {
        // Creating the key ahead of the comparison is harmless: a value can only be found if its
        // key was there before, so Unchanged still means an untouched map.
        RegKey& k = ensureKey(keys, parts);
        if (RegValue* old = k.find(value.name)) {
            if (old->type == value.type && old->dword == value.dword && old->text == value.text &&
                old->bin == value.bin)
                return Change::Unchanged; // nothing to write: other programs need not re-read
            // Replaces type and data but keeps the name as first written: writing "WIDTH" over
            // "Width" leaves "Width".
            const QString name = old->name;
            *old = value;
            old->name = name;
        } else {
            k.values.append(value);
        }
        return Change::Changed;
    });
}

} // namespace

bool Registry::writeDword(const QString& key, const QString& name, uint32_t value)
{
    RegValue v;
    v.name = name;
    v.type = RegType::DWord;
    v.dword = value;
    return writeValue(*d, readOnly_, key, v);
}

bool Registry::writeString(const QString& key, const QString& name, const QString& value)
{
    RegValue v;
    v.name = name;
    v.type = RegType::String;
    v.text = value;
    return writeValue(*d, readOnly_, key, v);
}

bool Registry::writeBinary(const QString& key, const QString& name, const QByteArray& value)
{
    RegValue v;
    v.name = name;
    v.type = RegType::Binary;
    v.bin = value;
    return writeValue(*d, readOnly_, key, v);
}

// False also when the key or the value does not exist, in which case nothing is written.
bool Registry::deleteValue(const QString& key, const QString& name)
{
    QStringList parts;
    if (!splitKey(key, parts) || parts.isEmpty())
        return false;
    return changeStore(*d, readOnly_, [&](KeyMap& keys) {
        auto it = keys.find(foldedPath(parts));
        if (it == keys.end())
            return Change::Failed;
        auto& values = it->second.values;
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (values[i].name.compare(name, Qt::CaseInsensitive) == 0) {
                values.removeAt(i);
                return Change::Changed;
            }
        }
        return Change::Failed;
    });
}

bool Registry::deleteKey(const QString& key)
{
    QStringList parts;
    if (!splitKey(key, parts) || parts.isEmpty())
        return false;
    const QString folded = foldedPath(parts);
    // The backslash keeps "app2" from passing for a child of "app".
    const QString prefix = folded + u'\\';
    return changeStore(*d, readOnly_, [&](KeyMap& keys) {
        auto it = keys.find(folded);
        if (it == keys.end())
            return Change::Failed;
        it = keys.erase(it);
        while (it != keys.end() && it->first.startsWith(prefix))
            it = keys.erase(it);
        return Change::Changed;
    });
}

QStringList Registry::valueNames(const QString& key)
{
    QStringList names;
    QStringList parts;
    if (!splitKey(key, parts) || parts.isEmpty())
        return names;
    QMutexLocker l(&d->mutex);
    d->refresh();
    auto it = d->keys.find(foldedPath(parts));
    if (it != d->keys.end())
        for (const RegValue& v : it->second.values)
            names.append(v.name);
    return names;
}

// Direct children in the order of their folded paths, spelled as first written. With A, A\B and
// A\B\C stored, "a" gives B, and the root gives A.
QStringList Registry::subKeys(const QString& key)
{
    QStringList names;
    QStringList parts;
    if (!splitKey(key, parts))
        return names;
    const QString prefix = parts.isEmpty() ? QString() : foldedPath(parts) + u'\\';
    QMutexLocker l(&d->mutex);
    d->refresh();
    // Paths that share a prefix lie side by side in the map, so the scan starts at the first one
    // and stops at the first that differs. The root's empty prefix covers the whole map.
    for (auto it = d->keys.lower_bound(prefix); it != d->keys.end() && it->first.startsWith(prefix); ++it) {
        if (it->first.indexOf(u'\\', prefix.size()) >= 0)
            continue; // deeper descendant
        const QString& path = it->second.path;
        names.append(path.mid(path.lastIndexOf(u'\\') + 1));
    }
    return names;
}

// The store as its file would read, including changes of an open batch that are not written yet.
QString Registry::dump()
{
    QMutexLocker l(&d->mutex);
    d->refresh();
    return serializeStore(d->keys);
}

// Only the outermost batch takes the lock and loads; nested ones just raise the count. The count
// rises even if that fails, so that the destructors balance, and changes are then refused. On a
// read-only store the batch stays closed and commit() returns false.
Registry::Batch::Batch(Registry& reg) : reg_(reg), open_(false)
{
    if (reg.readOnly_)
        return;
    QMutexLocker l(&reg.d->mutex);
    if (reg.d->batchDepth++ == 0) {
        reg.d->dirty = false;
        reg.d->batchOk = reg.d->acquireLock();
        if (reg.d->batchOk) {
            // refresh() would not do here: the count is already 1, so it would trust the loaded
            // map without looking at the file, which may have changed before the lock was taken.
            reg.d->loaded = reg.d->loaded && statPath(reg.d->path) == reg.d->stamp;
            if (!reg.d->loaded)
                reg.d->load();
            if (reg.d->unreadable) {
                reg.d->lastError =
                    QStringLiteral("the settings store %1 could not be read; not overwriting it").arg(reg.d->path);
                reg.d->batchOk = false;
            }
        }
    }
    open_ = true;
}

// Writes the changes gathered so far and keeps the lock, so the batch can go on. In a nested batch
// this also writes what the outer one has changed. With nothing changed it succeeds without
// touching the file.
bool Registry::Batch::commit()
{
    if (!open_)
        return false;
    QMutexLocker l(&reg_.d->mutex);
    if (!reg_.d->batchOk)
        return false;
    if (!reg_.d->dirty)
        return true;
    reg_.d->dirty = false;
    if (!reg_.d->flush()) {
        // flush has dropped the memory, so further changes in this batch would build on an
        // incomplete state; they are refused.
        reg_.d->batchOk = false;
        return false;
    }
    return true;
}

Registry::Batch::~Batch()
{
    if (!open_)
        return;
    // Must come before the mutex is taken here, because commit() locks it as well. A failure shows
    // only in lastError(), so code that needs the outcome calls commit() itself.
    commit();
    QMutexLocker l(&reg_.d->mutex);
    if (--reg_.d->batchDepth == 0) {
        reg_.d->releaseLock();
        // Drops what a failed batch left in memory; the next access reads the file again.
        if (!reg_.d->batchOk)
            reg_.d->loaded = false;
    }
}

} // namespace qv
