// qvchartdump: loads byte fixtures of chart replies 110 (ticks), 112 (minute days) and 186
// (day bars) into a chart engine and prints the prepared bars, counts, price slots and
// the volume scale per mode and interval.
//
//   qvchartdump --write-fixtures DIR        writes tick.bin, minute.bin, day.bin (synthetic)
//   qvchartdump [--tick F] [--minute F] [--day F] [--bars N]
//   qvchartdump --server HOST:PORT --code 72031 [--bars N]   asks a data server (qvtestserver)
#include <cstdio>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "apps/qvchartdump/ServerFetch.h"
#include "apps/qvchartdump/SyntheticMarket.h"
#include "chart/model/RirarDraw.h"
#include "core/vocabulary/ChartMode.h"
#include "platform/files/CheckedWriter.h"

using namespace qv;

namespace {

// Reports a failure itself; out is then left as it was.
bool readFile(const QString& path, QByteArray& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot be read\n", qPrintable(path));
        return false;
    }
    out = f.readAll();
    return true;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    const qv::WriteResult r = qv::writeFileChecked(path, data);
    if (!r)
        std::fprintf(stderr, "%s\n", qPrintable(r.message));
    return r.ok;
}

// Prepares the engine for its current mode and interval and prints the result. The caller must
// have stored the reply and chosen mode and interval kind before; the interval, the slot layout
// and the bars are then worked out in that order, ahead of the price range.
void dump(TRirarDraw& e, const char* title, int showBars)
{
    e.SetBarInterval();
    e.LayoutSlots(1200);
    const bool ok = e.PrepareBars();
    // A daily chart with a view start set takes its range through CalcBarRange, any other through
    // CalcPriceRange. In this program only the last dump, after RangeShown, has set a view.
    if (IsDailyType(e.ChartMode()) && e.ViewStart() > 0)
        e.CalcBarRange();
    else
        e.CalcPriceRange();
    std::printf("== %s: mode %d interval kind %d BarInterval %d -> %s\n", title, e.ChartMode(), e.IntervalKind(),
                e.BarInterval(), ok ? "bars" : "nothing to draw");
    std::printf("   BarCount %d TickCount %d SlotTotal %d MaxBarVolume %d/%d VolumeMax %lld\n", e.BarCount(),
                e.TickCount(), e.SlotTotal(), e.MaxBarVolume()[0], e.MaxBarVolume()[1],
                static_cast<long long>(e.VolumeMax()));
    std::printf("   PriceMin/Max:");
    for (int s = 0; s <= 4; ++s)
        std::printf(" [%d] %d..%d", s, e.PriceMin()[s], e.PriceMax()[s]);
    std::printf("\n");
    const int n = std::min(showBars, e.BarCount());
    // Bar 1 is the newest, so counting down lists the oldest bars first: of 300 bars with 12 to
    // show, 300 to 289 are printed.
    for (int j = e.BarCount(); j > e.BarCount() - n && j >= 1; --j) {
        const TChartBar& b = e.ChartBars()[j];
        std::printf("   [%5d] key %8d O %6d H %6d L %6d C %6d V %8d split %6d x %d/%d/%d\n", j, b.Key, b.Open, b.High,
                    b.Low, b.Close, b.Volume, b.SplitFactor, e.BarLeft()[j], e.BarCentre()[j], e.BarRight()[j]);
    }
    // Some bars were left out, so the newest one is added to show both ends of the series.
    if (e.BarCount() > n)
        std::printf("   ... newest: key %d C %d\n", e.ChartBars()[1].Key, e.ChartBars()[1].Close);
}

} // namespace

// Reads all options first, then turns a server's answers into files, then dumps each file given.
// Returns 0 on success, 1 when a file or request failed and 2 for wrong usage or a fixture
// directory that cannot be made.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString tick, minute, day, server, code;
    int showBars = 12;
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        // An option that stands last without its value matches no branch and ends in the usage
        // text.
        const bool hasValue = i + 1 < args.size();
        // Acts as soon as it is met, so options after it are not read. The sizes and seeds are
        // fixed, which makes a repeated run write the same replies, and the first failed write
        // stops the rest.
        if (a == QLatin1String("--write-fixtures") && hasValue) {
            const QDir dir(args[++i]);
            if (!QDir().mkpath(dir.path()))
                return 2;
            const bool ok =
                writeFile(dir.filePath(QStringLiteral("tick.bin")), chartdump::makeTickReply(0, 3000, 1)) &&
                writeFile(dir.filePath(QStringLiteral("minute.bin")), chartdump::makeMinuteReply(8, 5, 2)) &&
                writeFile(dir.filePath(QStringLiteral("day.bin")), chartdump::makeDayReply(300, 3));
            return ok ? 0 : 1;
        }
        if (a == QLatin1String("--tick") && hasValue)
            tick = args[++i];
        else if (a == QLatin1String("--minute") && hasValue)
            minute = args[++i];
        else if (a == QLatin1String("--day") && hasValue)
            day = args[++i];
        else if (a == QLatin1String("--bars") && hasValue)
            showBars = args[++i].toInt();
        else if (a == QLatin1String("--server") && hasValue)
            server = args[++i];
        else if (a == QLatin1String("--code") && hasValue)
            code = args[++i];
        else {
            std::fprintf(stderr,
                         "usage: qvchartdump --write-fixtures DIR | [--tick F] [--minute F] [--day F] [--bars N]"
                         " | --server HOST:PORT --code CODEMARKET\n");
            return 2;
        }
    }
    QByteArray fetched[3];
    if (!server.isEmpty()) {
        // Splits at the last colon, so the host part may hold colons itself. Without a colon the
        // index is -1, and a port that is no number becomes 0; the test below refuses both, as
        // well as an empty host.
        const int colon = server.lastIndexOf(QLatin1Char(':'));
        const QString host = server.left(colon);
        const quint16 port = static_cast<quint16>(server.mid(colon + 1).toUInt());
        if (colon < 1 || port == 0 || code.size() != 5) {
            std::fprintf(stderr, "--server needs HOST:PORT and --code a code with its market digit (72031)\n");
            return 2;
        }
        const TRecvMode modes[3] = {TRecvMode::QuoteTicks, TRecvMode::MinuteBars, TRecvMode::DayBars};
        // Requested amounts in the order of modes. The 20 days are the same number that
        // StoreMinuteReply is given further down.
        const char* const counts[3] = {"65000", "20", "500"};
        const char* const names[3] = {"tick.bin", "minute.bin", "day.bin"};
        // The process number in the name keeps two runs at the same time from overwriting each
        // other's files. The directory is left in place at the end.
        const QString dir =
            QDir::temp().filePath(QStringLiteral("qvchartdump-%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(dir);
        for (int m = 0; m < 3; ++m) {
            QString error;
            fetched[m] = chartdump::fetchChartReply(host, port, modes[m], code, QString::fromLatin1(counts[m]), error);
            // One missing reply ends the run before anything is dumped.
            if (fetched[m].isEmpty()) {
                std::fprintf(stderr, "reply %d: %s\n", ModeNumber(modes[m]), qPrintable(error));
                return 1;
            }
            // The fetched bytes are saved and the path replaces the one from --tick, --minute or
            // --day, so they take the same way through readFile as given files and can be dumped
            // again later.
            const QString path = QDir(dir).filePath(QString::fromLatin1(names[m]));
            if (!writeFile(path, fetched[m]))
                return 1;
            (m == 0 ? tick : m == 1 ? minute : day) = path;
        }
    }
    // A bad file only sets this code; the other files are still dumped.
    int rc = 0;
    if (!tick.isEmpty()) {
        QByteArray bytes;
        // Each reply gets an engine of its own, so no bars or settings carry over from one kind to
        // the next.
        auto e = std::make_unique<TRirarDraw>();
        // The reply is stored only if the file could be read. An unreadable file therefore gives
        // two messages, one from readFile and the one below.
        if (!readFile(tick, bytes) || !e->StoreTickReply(bytes)) {
            std::fprintf(stderr, "%s: not a tick reply\n", qPrintable(tick));
            rc = 1;
        } else {
            std::printf("tick reply: %d ticks, market kind %d\n", e->TickRecordCount(), e->MarketKind());
            e->SetChartMode(ChartModeNumber(TChartMode::Tick));
            for (int k = 0; k <= 6; ++k) {
                e->SetIntervalKind(k);
                // The tick slots are rebuilt for each interval kind, after it is set and before
                // dump() lays them out; the minute loop below has no such step.
                e->BuildTickSlots();
                dump(*e, "tick", showBars);
            }
        }
    }
    if (!minute.isEmpty()) {
        QByteArray bytes;
        auto e = std::make_unique<TRirarDraw>();
        if (!readFile(minute, bytes) || !e->StoreMinuteReply(bytes, 20)) {
            std::fprintf(stderr, "%s: not a minute reply\n", qPrintable(minute));
            rc = 1;
        } else {
            std::printf("minute reply: %d days, %d slots a day, market kind %d\n", e->MinuteDayCount(), e->BarsPerDay(),
                        e->MarketKind());
            e->SetChartMode(ChartModeNumber(TChartMode::Minute));
            for (int k = 0; k <= 5; ++k) {
                e->SetIntervalKind(k);
                dump(*e, "minute", showBars);
            }
        }
    }
    if (!day.isEmpty()) {
        QByteArray bytes;
        auto e = std::make_unique<TRirarDraw>();
        if (!readFile(day, bytes) || !e->StoreDayReply(bytes)) {
            std::fprintf(stderr, "%s: not a day reply\n", qPrintable(day));
            rc = 1;
        } else {
            std::printf("day reply: %d bars, %d margin records\n", e->DayCount(), e->MarginCount());
            e->SetChartMode(ChartModeNumber(TChartMode::Day));
            dump(*e, "day", showBars);
            // Shows the same bars again through a view of 60 bars from bar 10, so up to 10 + 60 -
            // 1 = 69. This sets the view start and sends dump() through its other range
            // calculation.
            e->Prepare(TChartChange().RangeShown(10, 60));
            dump(*e, "day view 10..69", showBars);
        }
    }
    return rc;
}
