// The news reader's per-poll work and its body page: an update answer of n lines against a full
// table of held items (the held-item check and the append), and a body of about n KB with links
// coloured and linked. Both should grow linearly with n, whatever is held.
#include <benchmark/benchmark.h>

#include "platform/text/Sjis.h"
#include "reader/engine/NewsBody.h"
#include "reader/engine/NewsClient.h"
#include "reader/engine/NewsList.h"

using namespace qv;
using namespace qv::reader;

namespace {

QString line(int i)
{
    return QStringLiteral("20240110%1\tn\t%2\tk%3\t%4\t銘柄%3、新製品の発売を発表\t\t1\t\t\n")
        .arg(90000 + i % 50000, 6, 10, QLatin1Char('0'))
        .arg(i % 13)
        .arg(i, 12, 10, QLatin1Char('0'))
        .arg(1301 + i % 8000);
}

// A store holding `held` items and an update answer of `n` new lines.
void Update(benchmark::State& state)
{
    const int n = int(state.range(0)), held = 10000 - n;
    TNewsClient client;
    QString full = QStringLiteral("1\t1\t1\t1\t1\n");
    for (int i = 0; i < held; ++i)
        full += line(i);
    QString update = QStringLiteral("1\t1\t1\t1\t1\n");
    for (int i = held; i < held + n; ++i)
        update += line(i);
    for (auto _ : state) {
        state.PauseTiming();
        TNewsStore store(client);
        store.AppendAnswers(0, {full}, QString());
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.HasUnknownItem(update));
        benchmark::DoNotOptimize(store.AppendAnswers(0, {update}, QString()));
    }
    state.SetComplexityN(n);
}
BENCHMARK(Update)->Arg(50)->Arg(200)->Arg(800)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

// A body of n KB with one link-list entry per KB (at most 100) and figures to colour.
void StyleAndLink(benchmark::State& state)
{
    const int kb = int(state.range(0));
    QByteArray body, links;
    for (int i = 0; body.size() < kb * 1024; ++i) {
        body += toSjis(QStringLiteral("本日は +%1.5 円、比率 -%2.1％ 、 <%3> は 買い気配 。資料%4 を参照。\r\n")
                           .arg(i % 90)
                           .arg(i % 7)
                           .arg(1301 + i % 8000)
                           .arg(i % 100));
    }
    for (int i = 0; i < std::min(kb, 100); ++i)
        links += toSjis(QStringLiteral("資料%1<http://127.0.0.1/news/%1>\t").arg(i, 3, 10, QLatin1Char('0')));
    for (auto _ : state) {
        QByteArray t = ColorBody(body, 4).value_or(QByteArray());
        t = LinkBody(t, links, "http://127.0.0.1").value_or(QByteArray());
        t.replace("\r\n", "<br />\r");
        t = PdfAndCodeLinks(t, 20240110, [](const QByteArray& c) { return c.at(0) != '9'; }).value_or(QByteArray());
        benchmark::DoNotOptimize(t);
    }
    state.SetComplexityN(kb);
}
BENCHMARK(StyleAndLink)->Arg(25)->Arg(100)->Arg(400)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

} // namespace
