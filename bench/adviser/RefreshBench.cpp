// The adviser's heaviest refresh: all three pages with their four grids full (100 rows each), each
// grid taking a new condition file, then the advice quotes of its 400 rows, then every cell text
// of the fourteen columns. Reports the rows refreshed and the peak resident memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "adviser/engine/AdviserPages.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Real48.h"
#include "platform/text/Sjis.h"

using namespace qv;
using namespace qv::adv;

namespace {

QByteArray hitRecord(int codeNo, const QString& code, int price, bool isNew)
{
    QByteArray r(kConditionHitSize, '\0');
    le::put<uint16_t>(r.data(), 0, uint16_t(codeNo));
    r.replace(2, 12, toSjis(QStringLiteral("銘柄%1").arg(code)).leftJustified(12, ' '));
    r[14] = 1;
    r[15] = 11;
    le::put<int32_t>(r.data(), 17, price);
    r[21] = isNew ? 1 : 0;
    r.replace(22, 4, code.toLatin1());
    return r;
}

QByteArray adviceRecord(const QString& code, int prev, int current)
{
    QByteArray r(kAdviceQuoteSize, '\0');
    le::put<int32_t>(r.data(), 0, 1);
    le::put<uint16_t>(r.data(), 4, 7);
    r[6] = 1;
    r.replace(7, 12, toSjis(QStringLiteral("名") + code).leftJustified(12, ' '));
    const auto real = doubleToReal48(1.0);
    r.replace(24, 6, QByteArray(reinterpret_cast<const char*>(real->data()), 6));
    le::put<int32_t>(r.data(), 32, prev);
    for (int i = 0; i < 5; ++i)
        le::put<int32_t>(r.data(), 52 + 4 * size_t(i), i == 3 ? current : prev + 10 * i);
    for (int at : {72, 76, 80})
        le::put<int32_t>(r.data(), size_t(at), prev - 5);
    r.replace(92, 4, code.toLatin1());
    return r;
}

struct TPageFiles {
    std::array<QByteArray, 4> conditions;
    QByteArray advice;
    std::vector<TRequestEntry> requests;
};

// Page p's four condition files of 100 distinct stocks each and the advice reply for all 400.
TPageFiles pageFiles(int p)
{
    TPageFiles f;
    for (int g = 0; g < 4; ++g) {
        QByteArray head(kConditionHeadSize, '\0');
        le::put<double>(head.data(), 0, 45296.4375 + p * 0.001);
        le::put<uint16_t>(head.data(), 8, 1040);
        for (int r = 0; r < kRowsPerGrid; ++r) {
            const int no = 1301 + (p * 4 + g) * kRowsPerGrid + r;
            const QString code = QString::number(no);
            head += hitRecord(no, code, 1000 + r * 7, r % 5 == 0);
            f.requests.push_back({code, 1, g + 1});
            f.advice += adviceRecord(code, 1000 + r * 7, 1003 + r * 7 + (r % 3) * 11);
        }
        f.conditions[size_t(g)] = head;
    }
    return f;
}

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_RefreshAllPagesFull(benchmark::State& state)
{
    std::array<TPageFiles, 3> files{pageFiles(0), pageFiles(1), pageFiles(2)};
    auto pages = std::make_unique<std::array<TAdviserPage, 3>>();
    std::vector<QString> cells(3 * 4 * kRowsPerGrid * kDefaultColumnsBC.size());
    const TCellContext ctx;
    int64_t rows = 0;
    for (auto _ : state) {
        rows = 0;
        size_t c = 0;
        for (int p = 0; p < 3; ++p) {
            TAdviserPage& page = (*pages)[size_t(p)];
            for (int g = 1; g <= 4; ++g)
                StoreConditionHits(page, g, files[size_t(p)].conditions[size_t(g - 1)]);
            page.RequestList = files[size_t(p)].requests;
            ApplyAdviceQuotes(page, files[size_t(p)].advice, {}, nullptr);
            for (int g = 1; g <= 4; ++g) {
                const TGridRows& grid = page.grid(g);
                for (int r = 0; r < grid.Count; ++r, ++rows)
                    for (int kind : kDefaultColumnsBC)
                        cells[c++] = CellText(grid.Rows[size_t(r)], kind, ctx, r + 1);
            }
        }
        benchmark::DoNotOptimize(cells.data());
    }
    state.counters["rows"] = double(rows);
    state.counters["peak_kb"] = double(peakKb());
}
BENCHMARK(BM_RefreshAllPagesFull)->Unit(benchmark::kMillisecond);

} // namespace
