// The start request on the main program's command line (argument 2): a view digit at character
// 6 and, for the chart view, the code, market, kind and list number after it. What it decodes to
// is a view number or the saved one, and numbers of their fields' widths.
//
// Input: the argument as UTF-8.
#include "core/vocabulary/ViewNo.h"
#include "fuzz/FuzzFiles.h"
#include "mainwin/engine/MainHandlers.h"

#include <cstddef>
#include <cstdint>

using namespace qv;
using qv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const TStartRequest r = DecodeStartRequest(s);
    check(r.view == -1 || (r.view >= 0 && r.view <= 9), "the saved view or one digit");
    check((r.view == -1) == (s.size() < 6), "a view exactly when the request reaches character 6");
    if (r.view != TViewNo::Chart) {
        check(r.code == 0 && r.market == 0 && r.kind == 0 && r.listNo == 0, "only the chart view takes a code");
        return 0;
    }
    check(r.code >= -999 && r.code <= 9999, "a code of four characters");
    check(r.market >= 0 && r.market <= 9, "a market of one digit");
    check(r.kind >= 0 && r.kind <= 9, "a kind of one digit");
    check(r.listNo >= -999 && r.listNo <= 9999, "a list number of four characters");
    return 0;
}
