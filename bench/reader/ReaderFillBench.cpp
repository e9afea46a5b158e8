// The news reader's list fill at its largest: 10,000 items into the news and disclosure grids.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <QApplication>

#include "reader/engine/NewsClient.h"
#include "reader/engine/NewsList.h"
#include "reader/ui/NewsGrid.h"

using namespace qv::reader;

namespace {

// Times filling two list grids from one shared store, both fills counted in a single iteration.
// Widgets need a live QApplication, so the benchmark obtains one before it makes the grids; an
// instance that already exists is reused.
QApplication* app()
{
    if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return a;
    // The last argument 0 keeps a platform already set in the environment. This must precede the
    // constructor, which picks the platform plugin.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Static because QApplication holds on to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "qv_bench_reader_fill";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

void Fill(benchmark::State& state)
{
    app();
    TNewsClient client;
    TNewsStore store(client);
    QString answer = QStringLiteral("1\t1\t1\t1\t1\n");
    for (int i = 0; i < 10000; ++i)
        answer += QStringLiteral("20240110%1\t%2\t%3\tk%4\t%5\t銘柄%4、新製品の発売を発表\t\t1\t\t\n")
                      .arg(90000 + i % 50000, 6, 10, QLatin1Char('0'))
                      .arg(i % 3 ? QStringLiteral("n") : QStringLiteral("d"))
                      .arg(i % 13)
                      .arg(i, 12, 10, QLatin1Char('0'))
                      .arg(1301 + i % 8000);
    store.AppendAnswers(0, {answer}, QString());
    TLayoutSettings layout;
    TNewsListGrid news(1), disc(2);
    for (TNewsListGrid* g : {&news, &disc}) {
        const int index = g->Tag - 1;
        // The index is captured by value, since it ends with each loop pass; layout is captured by
        // reference and is declared before the grids, so it outlives them.
        g->Settings = [&layout, index]() -> TGridSettings& { return layout.Grid[index]; };
        g->Store = &store;
        g->Client = &client;
        g->resize(480, 400);
        g->show();
        g->MapColumns();
        g->WriteHeaders();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(news.Fill(layout));
        benchmark::DoNotOptimize(disc.Fill(layout));
    }
}
BENCHMARK(Fill)->Unit(benchmark::kMillisecond);

} // namespace
