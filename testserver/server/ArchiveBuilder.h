#pragma once
// The screening command's archives, built on a thread of their own: drawing years of days takes
// seconds, and the listeners keep answering logins and data meanwhile. Builds run one at a time,
// in the order asked, on a market of the server's options kept on that thread, so the days one
// build draws serve the next. Each build answers as the server's market stood when it was asked
// (the clock's instant and the splits put on it).
//
// The files a build will deliver are "being made" from the moment it is asked for until each is
// written (or the build ends without it): their paths are listed, one a line, in a file the file
// server reads, so that a download asked for meanwhile waits for the file instead of missing it.

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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

    // beingMadeList: the file listing the paths of the files still being made (none: no list).
    explicit ArchiveBuilder(const MarketOptions& options, const QString& beingMadeList = {}, QObject* parent = nullptr);
    // Waits for the build under way; builds not yet begun, and one held, end without their files.
    ~ArchiveBuilder() override;

    // The names of the files a build delivers, in the order it writes them, with the archive
    // kind of each (0 for the installation files), as the market stands.
    static std::vector<std::pair<QString, int>> deliveries(Market& market, int kind, int hundreds);

    // Queues a build; `done` gets its answer ("OK <names>" or "ERR ...") on this object's thread.
    // The files it will deliver (as the server's market stands at the call) are being made from now.
    void build(const Request& request, const QStringList& names, std::function<void(const QString&)> done);
    // While held, a build that has drawn its archives waits before it writes them and answers: a
    // test sees the server serve while a build is under way, whatever the machine's speed.
    void setHeld(bool held);

private:
    // coming: the paths this build announced; each leaves it as it is written.
    QString run(const Request& request, QStringList& coming);
    // Counts the paths in (+1) or out (-1) of the files being made and rewrites the list; the
    // caller holds mutex_.
    void beingMade(const QStringList& paths, int step);

    // The bytes of one delivered file: kept from an earlier server of the run, or drawn.
    QByteArray drawn(const Request& request, ScreeningArchives& archives, const QString& name, int kind);

    const MarketOptions options_;
    const QString beingMadeList_;
    std::map<QString, int> beingMade_; // path -> builds still to deliver it

    const std::unique_ptr<Market> market_; // used by the builds alone, one at a time
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool stopping_ = false;
    QThreadPool pool_; // one thread; last, so that it is gone before what its builds use
};

} // namespace qv::ts
