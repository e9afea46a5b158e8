// A registered list file (QVLIST<nn>.COD) as any bytes: the registration dialog's and the quote
// board's readings hold their limits, and the list written back loads to the same title and
// stocks (the stocks without a code are the ones a write leaves out, and a stock without limits
// keeps no alarm item).
#include "FuzzFiles.h"
#include "mainwin/engine/CodeListFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace qv;
using qv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::clearWorkDir();
    const QString path = fuzz::workFile(CodeListFileName(1));
    const QString copy = fuzz::workFile(CodeListFileName(2));
    fuzz::writeBytes(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    constexpr int32_t kServerDate = 20240105;

    TBoardListLoad board;
    check(ReadBoardCodeList(path, kRegListCapacity, QStringLiteral("20240105"), board),
          "board could not read the list");
    check(int(board.Codes.size()) <= kRegListCapacity, "board took more codes than it holds");
    for (const TBoardListCode& c : board.Codes)
        check(c.Market != 4, "market 4 reached the board");

    TRegCodeList list;
    check(ReadRegCodeList(path, kServerDate, list) == ListFileStatus::Ok, "the list could not be read");
    check(int(list.Stocks.size()) <= kRegListCapacity, "more stocks than a list holds");
    check(ReadCodeListTitle(path) == list.Title, "the title reading disagrees");

    // A code text keeps what the code page holds of it; codes that become equal so are one.
    std::vector<TRegStockRec> kept;
    for (TRegStockRec s : list.Stocks) {
        if (s.Code.trimmed().isEmpty())
            continue;
        s.Code = fuzz::throughSjis(s.Code);
        // The alarm item and a firing only mean something with a limit: without one the line
        // has a blank item, which reads as no alarm.
        if (s.Upper == kEmptyValue && s.Lower == kEmptyValue) {
            s.AlarmItem = 255;
            s.FiredDate = kEmptyValue;
            s.FiredState = 255;
        }
        if (std::none_of(kept.begin(), kept.end(),
                         [&](const TRegStockRec& o) { return o.Code == s.Code && o.Market == s.Market; }))
            kept.push_back(s);
    }
    const ListWrite w = WriteRegCodeList(copy, list.Title, list.Stocks);
    if (list.Stocks.empty()) {
        check(w == ListWrite::Deleted, "a list without stocks was written");
        return 0;
    }
    check(w == ListWrite::Written, "the list could not be written");
    TRegCodeList again;
    check(ReadRegCodeList(copy, kServerDate, again) == ListFileStatus::Ok, "the written list could not be read");
    check(again.Title == fuzz::throughSjis(list.Title), "the title changed");
    check(again.Stocks == kept, "the stocks changed");
    return 0;
}
