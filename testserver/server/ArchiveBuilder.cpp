#include "testserver/server/ArchiveBuilder.h"

#include "platform/files/CheckedWriter.h"

#include <optional>
#include <utility>
#include <vector>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

namespace qv::ts {

namespace {

// Where a file of the files folder lies, as the file server resolves the path it is asked for.
QString deliveredPath(const QString& filesDir, const QString& name)
{
    QDir().mkpath(filesDir);
    const QString dir = QDir(filesDir).canonicalPath();
    return QDir(dir.isEmpty() ? QDir(filesDir).absolutePath() : dir).filePath(name);
}

// This server program as built: a kept archive serves only the program that drew it.
const QString& programIdentity()
{
    static const QString identity = [] {
        const QFileInfo exe(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
        return exe.absoluteFilePath() + u'|' + QString::number(exe.size()) + u'|' +
               QString::number(exe.lastModified().toMSecsSinceEpoch());
    }();
    return identity;
}

// Archives drawn by the servers of a test run, kept in the folder QV_TESTSERVER_CACHE names (none
// outside the tests): every test starts a server of its own, and drawing years of days for each
// was most of a screening test's time. A file is kept under the hash of everything it follows
// from, with that text and the hash of its bytes at its head; one that does not match them is
// drawn again.
QString keptPath(const QString& key)
{
    const QString folder = qEnvironmentVariable("QV_TESTSERVER_CACHE");
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(
        QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex()) +
        QStringLiteral(".archive"));
}

std::optional<QByteArray> readKept(const QString& path, const QString& key)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray all = f.readAll();
    const qsizetype keyEnd = all.indexOf('\n');
    const qsizetype sumEnd = keyEnd < 0 ? -1 : all.indexOf('\n', keyEnd + 1);
    if (sumEnd < 0 || all.left(keyEnd) != key.toUtf8())
        return std::nullopt;
    QByteArray bytes = all.mid(sumEnd + 1);
    if (all.mid(keyEnd + 1, sumEnd - keyEnd - 1) != QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
        return std::nullopt;
    return bytes;
}

void keep(const QString& path, const QString& key, const QByteArray& bytes)
{
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    // Through the checked writer: a server reading it meanwhile sees the old file or none.
    writeFileChecked(
        path, key.toUtf8() + '\n' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + '\n' + bytes);
}

} // namespace

QByteArray ArchiveBuilder::drawn(const Request& r, ScreeningArchives& archives, const QString& name, int kind)
{
    QString splits;
    for (const auto& [at, ratio] : r.at.splits)
        splits += QStringLiteral("%1:%2:%3,").arg(at.first).arg(at.second).arg(ratio, 0, 'g', 17);
    const QString key = QStringLiteral("%1|seed %2|stocks %3|at %4|splits %5|%6 kind %7 hundreds %8 damage %9")
                            .arg(programIdentity())
                            .arg(options_.seed)
                            .arg(options_.stocks)
                            .arg(r.at.instant.toMSecsSinceEpoch())
                            .arg(splits, name)
                            .arg(kind)
                            .arg(r.hundreds)
                            .arg(int(r.damage));
    const QString path = keptPath(key);
    if (auto kept = readKept(path, key))
        return *kept;
    const QByteArray bytes = kind != 0                            ? archives.archive(kind, r.hundreds, r.damage)
                             : name == QLatin1String("CMLST.DAT") ? archives.cmlst()
                                                                  : archives.krDates();
    // A build given up part way returns what it has: that is never kept.
    if (!market_->abandoned())
        keep(path, key, bytes);
    return bytes;
}

ArchiveBuilder::ArchiveBuilder(const MarketOptions& options, const QString& beingMadeList, QObject* parent)
    : QObject(parent), options_(options), beingMadeList_(beingMadeList), market_(std::make_unique<Market>(options))
{
    pool_.setMaxThreadCount(1);
    // A list left by a server that ended without clearing it names nothing still coming.
    if (!beingMadeList_.isEmpty())
        QFile::remove(beingMadeList_);
}

ArchiveBuilder::~ArchiveBuilder()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // A build under way ends at its next stock, so that the server stops at once.
    market_->abandon();
    pool_.clear();
    pool_.waitForDone();
    // The builds not begun never deliver: nothing is being made any more.
    if (!beingMadeList_.isEmpty())
        QFile::remove(beingMadeList_);
}

void ArchiveBuilder::setHeld(bool held)
{
    {
        const std::lock_guard lock(mutex_);
        held_ = held;
    }
    changed_.notify_all();
}

std::vector<std::pair<QString, int>> ArchiveBuilder::deliveries(Market& market, int kind, int hundreds)
{
    ScreeningArchives archives(market);
    std::vector<std::pair<QString, int>> out;
    if (kind != 0)
        return {{archives.archiveName(kind, hundreds), kind}};
    for (int k : {1, 2, 3, 4, 5, 9})
        out.push_back({archives.archiveName(k, hundreds), k});
    out.push_back({QStringLiteral("CMLST.DAT"), 0});
    out.push_back({QStringLiteral("QVSKRDATE.txt"), 0});
    return out;
}

void ArchiveBuilder::beingMade(const QStringList& paths, int step)
{
    if (beingMadeList_.isEmpty())
        return;
    for (const QString& p : paths) {
        int& n = beingMade_[p];
        n += step;
        if (n <= 0)
            beingMade_.erase(p);
    }
    QByteArray text;
    for (const auto& [path, count] : beingMade_)
        text += path.toUtf8() + '\n';
    // Replaced whole, so that the file server never reads half a list.
    writeFileChecked(beingMadeList_, text, WriteOptions{.sync = false});
}

void ArchiveBuilder::build(const Request& request, const QStringList& names, std::function<void(const QString&)> done)
{
    QStringList paths;
    for (const QString& name : names)
        paths << deliveredPath(request.filesDir, name);
    {
        const std::lock_guard lock(mutex_);
        beingMade(paths, +1);
    }
    pool_.start([this, request, paths, done = std::move(done)] {
        QStringList coming = paths;
        const QString answer = run(request, coming);
        {
            // What it did not deliver is not coming either.
            const std::lock_guard lock(mutex_);
            beingMade(coming, -1);
        }
        // Dropped with this object when the server ends first.
        QMetaObject::invokeMethod(
            this, [done, answer] { done(answer); }, Qt::QueuedConnection);
    });
}

QString ArchiveBuilder::run(const Request& r, QStringList& coming)
{
    const QString stopped = QStringLiteral("ERR the server is stopping");
    {
        const std::lock_guard lock(mutex_);
        if (stopping_)
            return stopped;
    }
    market_->restore(r.at);
    ScreeningArchives archives(*market_);
    QString names;
    // Each file is written as soon as it is drawn, under a temporary name that it then exchanges
    // for its own, so a download never sees half an archive and the first archives come early.
    for (const auto& [name, kind] : deliveries(*market_, r.kind, r.hundreds)) {
        const QByteArray bytes = drawn(r, archives, name, kind);
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !held_ || stopping_; });
            if (stopping_)
                return stopped;
        }
        const QString path = deliveredPath(r.filesDir, name);
        if (!writeFileChecked(path, bytes))
            return QStringLiteral("ERR cannot write ") + name;
        if (coming.removeOne(path)) {
            const std::lock_guard lock(mutex_);
            beingMade({path}, -1);
        }
        names += QLatin1Char(' ') + name;
    }
    return QStringLiteral("OK") + names;
}

} // namespace qv::ts
