// HOMEPAGE.DAT as any bytes: the company-page lookup of any code ends, gives at most the
// 252-byte address field, and finds nothing for a code the file does not hold.
#include "FuzzFiles.h"
#include "core/protocol/QVSockTables.h"
#include "core/codes/StockCodes.h"

#include <cstddef>
#include <cstdint>

using namespace qv;
using qv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::clearWorkDir();
    SetHomepageFolder(fuzz::workDir());
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::writeBytes(fuzz::workFile(QStringLiteral("HOMEPAGE.DAT")), bytes);
    OpenHomepageFile();

    QStringList codes{QStringLiteral("7203"), QStringLiteral("1301"), QStringLiteral("9999")};
    if (size >= 4)
        codes << fromSjis(bytes.left(4));
    const qsizetype lf = bytes.indexOf('\n');
    if (lf >= 0 && lf + 5 <= bytes.size())
        codes << fromSjis(bytes.mid(lf + 1, 4));
    for (const QString& code : codes) {
        const QString url = GetCompanyHomepage(code);
        check(sjisLength(url) <= 252, "the address is longer than its field");
        if (!url.isEmpty())
            check(IsStockCode(code) && bytes.contains(toSjis(code)), "an address was found for a code the file lacks");
    }
    CloseHomepageFile();
    return 0;
}
