// The ticker file (TICKCODE.DAT) as any bytes: at most ten codes of the allowed markets, and
// the codes saved after loading load to the same list (the entries a save leaves out being the
// empty ones and "0000").
#include "FuzzFiles.h"
#include "mainwin/engine/ResultCodeFiles.h"
#include "mainwin/engine/TickerCodeFile.h"

#include <cstddef>
#include <cstdint>

using namespace qv;
using qv::fuzz::check;

namespace {

// Market 6 is refused although 7 and 8 are taken, so a single upper bound could not replace this
// test.
bool allowedMarket(int m) { return (m >= 0 && m <= 5) || m == 7 || m == 8; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::clearWorkDir();
    const QString path = fuzz::workFile(QStringLiteral("TICKCODE.DAT"));
    const QString copy = fuzz::workFile(QStringLiteral("COPY.DAT"));
    fuzz::writeBytes(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    // The flag is the lowest bit of the file's own first byte, so no selector byte is cut off the
    // content; empty input gives 0.
    const int nikkeiDow = size > 0 ? data[0] & 1 : 0;
    QString error;
    const std::vector<TRequestCode> codes = LoadTickerCodeFile(path, nikkeiDow, &error);
    check(error.isEmpty() || size > size_t(kCodeFileScanMax), "a ticker file within its bound reads as damaged");
    check(int(codes.size()) <= kTickerCodeMax, "more codes than the ticker holds");
    for (const TRequestCode& c : codes)
        check(allowedMarket(c.Market), "a code of another market was taken");

    check(SaveTickerCodeFile(copy, codes), "the codes could not be saved");
    std::vector<TRequestCode> expected;
    // With the flag set, the reload should begin with "0000" of market 0; the loop skips that
    // code, so it is put in once here.
    if (nikkeiDow == 1)
        expected.push_back({QStringLiteral("0000"), 0});
    for (const TRequestCode& c : codes) {
        const QString code = c.Code.trimmed();
        if (code.isEmpty() || code == QLatin1String("0000"))
            continue;
        // Code "12" should come back as "0012". The padding does not cut longer text, hence
        // left(4) at the end.
        expected.push_back({fuzz::throughSjis(code.rightJustified(4, QLatin1Char('0'))).left(4), c.Market});
    }
    const std::vector<TRequestCode> again = LoadTickerCodeFile(copy, nikkeiDow);
    // The added "0000" can make the expected list one longer than the ticker holds, so the count
    // is capped.
    check(again.size() == std::min<size_t>(expected.size(), kTickerCodeMax), "the saved codes load to another count");
    for (size_t i = 0; i < again.size(); ++i)
        check(again[i].Code == expected[i].Code && again[i].Market == expected[i].Market, "a saved code changed");
    return 0;
}
