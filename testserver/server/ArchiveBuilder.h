#pragma once
// The screening command's archives, built on a thread of their own: drawing years of days takes
// seconds, and the listeners keep answering logins and data meanwhile. Builds run one at a time,
// in the order asked, on a market of the server's options kept on that thread, so the days one
// build draws serve the next. Each build answers as the server's market stood when it was asked
// (the clock's instant and the splits put on it).

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <QObject>
#include <QString>
#include <QThreadPool>

#include "testserver/market/Market.h"
#include "testserver/screening/ScreeningArchives.h"

namespace qv::ts {

class ArchiveBuilder : public QObject {
public:
    struct Request {
        int hundreds = 1;
        int kind = 0; // 1-5: that kind's archive alone, damaged as asked; 0: every file of the bar count
        ArchiveDamage damage = ArchiveDamage::None;
        QString filesDir;
        Market::Snapshot at;
    };

    explicit ArchiveBuilder(const MarketOptions& options, QObject* parent = nullptr);
    // Waits for the build under way; builds not yet begun, and one held, end without their files.
    ~ArchiveBuilder() override;

    // Queues a build; `done` gets its answer ("OK <names>" or "ERR ...") on this object's thread.
    void build(const Request& request, std::function<void(const QString&)> done);
    // While held, a build that has drawn its archives waits before it writes them and answers: a
    // test sees the server serve while a build is under way, whatever the machine's speed.
    void setHeld(bool held);

private:
    QString run(const Request& request);

    const std::unique_ptr<Market> market_; // used by the builds alone, one at a time
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool stopping_ = false;
    QThreadPool pool_; // one thread; last, so that it is gone before what its builds use
};

} // namespace qv::ts
