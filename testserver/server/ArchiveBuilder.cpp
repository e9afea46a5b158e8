#include "testserver/server/ArchiveBuilder.h"

#include "platform/files/CheckedWriter.h"

#include <utility>
#include <vector>

#include <QDir>
#include <QMetaObject>

namespace qv::ts {

ArchiveBuilder::ArchiveBuilder(const MarketOptions& options, QObject* parent)
    : QObject(parent), market_(std::make_unique<Market>(options))
{
    pool_.setMaxThreadCount(1);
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
}

void ArchiveBuilder::setHeld(bool held)
{
    {
        const std::lock_guard lock(mutex_);
        held_ = held;
    }
    changed_.notify_all();
}

void ArchiveBuilder::build(const Request& request, std::function<void(const QString&)> done)
{
    pool_.start([this, request, done = std::move(done)] {
        const QString answer = run(request);
        // Dropped with this object when the server ends first.
        QMetaObject::invokeMethod(
            this, [done, answer] { done(answer); }, Qt::QueuedConnection);
    });
}

QString ArchiveBuilder::run(const Request& r)
{
    const QString stopped = QStringLiteral("ERR the server is stopping");
    {
        const std::lock_guard lock(mutex_);
        if (stopping_)
            return stopped;
    }
    market_->restore(r.at);
    ScreeningArchives archives(*market_);
    std::vector<std::pair<QString, QByteArray>> out;
    if (r.kind != 0) {
        out.push_back({archives.archiveName(r.kind, r.hundreds), archives.archive(r.kind, r.hundreds, r.damage)});
    } else {
        for (int k : {1, 2, 3, 4, 5, 9})
            out.push_back({archives.archiveName(k, r.hundreds), archives.archive(k, r.hundreds)});
        out.push_back({QStringLiteral("CMLST.DAT"), archives.cmlst()});
        out.push_back({QStringLiteral("QVSKRDATE.txt"), archives.krDates()});
    }
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !held_ || stopping_; });
        if (stopping_)
            return stopped;
    }
    // Each file is written under a temporary name and then takes its own, so a download never
    // sees half an archive.
    const QDir files(r.filesDir);
    QDir().mkpath(files.path());
    QString names;
    for (const auto& [name, bytes] : out) {
        if (!writeFileChecked(files.filePath(name), bytes))
            return QStringLiteral("ERR cannot write ") + name;
        names += QLatin1Char(' ') + name;
    }
    return QStringLiteral("OK") + names;
}

} // namespace qv::ts
