// CP932 codec and Format throughput on about 1 MB of mixed Japanese and ASCII text.
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"

#include <benchmark/benchmark.h>

namespace {

// Times the CP932 codec in both directions and the number formatting. Decode and encode share one
// text, built on first use and kept for the whole run; both fetch it before their timed loop, so
// building it is not measured.
const QString& sampleText()
{
    static const QString text = [] {
        const QString line = u"7203 トヨタ自動車 東証プライム 2,345.5 ＋１２．５ ①ｶﾌﾞ～－\r\n"_qs;
        QString t;
        // The length is counted in CP932 bytes, not UTF-16 units, and only whole lines are added,
        // so the text ends less than one line past 1 MB.
        while (qv::sjisLength(t) < 1024 * 1024)
            t += line;
        return t;
    }();
    return text;
}

void Cp932Decode(benchmark::State& state)
{
    const QByteArray bytes = qv::toSjis(sampleText());
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::fromSjis(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(Cp932Decode)->Unit(benchmark::kMillisecond);

void Cp932Encode(benchmark::State& state)
{
    const QString& text = sampleText();
    // Encode counts its output bytes, the same number Decode counts as input, so the two rates
    // compare directly.
    const qsizetype bytes = qv::toSjis(text).size();
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::toSjis(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(Cp932Encode)->Unit(benchmark::kMillisecond);

// One formatted row of a list (name padded in bytes, numbers in fixed widths) per 64 bytes of
// output, about 1 MB per iteration.
void FormatRows(benchmark::State& state)
{
    const QString name = u"トヨタ自動車"_qs;
    const int rows = 1024 * 1024 / 64;
    for (auto _ : state) {
        qsizetype total = 0;
        for (int i = 0; i < rows; ++i) {
            // The numbers stay within their widths: at the last row, i = 16383, %12.0f gets
            // 20225911161, 11 digits.
            const QString row = qv::Format(u"%.4d %-16s%10.2f%8d%12.0f %0.4s",
                                           {7203 + i % 100, name, 2345.5 + i, i, 1234567.0 * i, name});
            total += row.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * rows);
}
BENCHMARK(FormatRows)->Unit(benchmark::kMillisecond);

void FormatFloatGrouped(benchmark::State& state)
{
    double v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv::FormatFloat(u"#,##0.0", v));
        // A new value each time; it gains digits and group separators as the iterations add up.
        v += 1234.56;
    }
}
BENCHMARK(FormatFloatGrouped);

} // namespace
