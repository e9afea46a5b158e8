// Feeds arbitrary bytes to the adviser's readers: the condition index Index2.dat, the focus
// stocks FocusCode.dat, the ticker codes TICKCODE.DAT and the service's extraction history
// payload, and writes back what was read.
//
// Input: byte 0 picks the file (mod 4); the rest is its content.
#include "adviser/engine/AdviserFiles.h"
#include "adviser/engine/TickerContent.h"
#include "fuzz/FuzzFiles.h"

#include <cstddef>
#include <cstdint>

using namespace qv;
using namespace qv::adv;

// Each input exercises one reader. A reader may refuse the bytes, which ends the case quietly;
// only a broken promise about accepted data fails a check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto in = fuzz::PickedInput::From(data, size);
    if (!in)
        return 0;
    const QByteArray& body = in->body;
    // The remainder picks the case: a pick of 6 gives 2, the ticker codes, while 3 and 7 both
    // reach the extraction history.
    switch (in->pick % 4) {
    case 0: {
        TIndex2 index;
        ParseIndex2(body, index);
        fuzz::check(index.Count >= 0 && index.Count <= kIndexCapacity, "at most 100 entries");
        fuzz::check(index.Count <= body.size() / kIndexRecSize, "no more entries than records");
        // Entries are numbered from 1. The check asks for some entry with the same ConditionNo,
        // not for entry i itself, so two entries sharing a number still pass.
        for (int i = 1; i <= index.Count; ++i)
            if (!index.Items[size_t(i)].empty())
                fuzz::check(index.FindIndexItem(index.Items[size_t(i)].ConditionNo) >= 1, "an entry found again");
        for (int page = 0; page <= 3; ++page)
            for (int grid = 0; grid <= 5; ++grid) {
                // An item of 0 is accepted too; anything else must be a number within Count,
                // usable as an index into Items.
                const int item = index.ItemOfMarketGrid(page, grid);
                fuzz::check(item >= 0 && item <= index.Count, "a market grid's entry held");
            }
        const QString path = fuzz::workFile(QStringLiteral("Index2.dat"));
        // The same bytes now go through the file, and loading them must give the count that
        // parsing them in memory gave.
        if (SaveIndex2Reply(path, body)) {
            TIndex2 again;
            fuzz::check(LoadIndex2(path, again) && again.Count == index.Count, "the file reads as its bytes");
        }
        break;
    }
    case 1: {
        const QString path = fuzz::workFile(QStringLiteral("FocusCode.dat"));
        fuzz::writeBytes(path, body);
        std::vector<TFocusCode> codes;
        if (LoadFocusCodes(path, codes)) {
            fuzz::check(codes.size() <= size_t(kFocusCapacity), "at most 6000 focus codes");
            for (const TFocusCode& c : codes)
                fuzz::check(!c.Code.isEmpty() && c.Code.size() <= 4 && c.Market <= 9, "a code and a market digit");
            // Overwrites the input file, which is no longer needed once the codes are in memory.
            // Only the number of codes is compared after the second load, not their contents.
            if (SaveFocusCodes(path, codes)) {
                std::vector<TFocusCode> again;
                fuzz::check(LoadFocusCodes(path, again) && again.size() == codes.size(), "written codes read back");
            }
        }
        break;
    }
    case 2: {
        const QString path = fuzz::workFile(QStringLiteral("TICKCODE.DAT"));
        fuzz::writeBytes(path, body);
        // One file is read with both values of dow, and the limit must hold for each.
        for (int dow = 0; dow <= 1; ++dow) {
            const std::vector<TTickerCode> codes = LoadTickerCodes(path, dow);
            fuzz::check(codes.size() <= size_t(kTickerCodes), "at most 10 ticker codes");
        }
        break;
    }
    default: {
        static ExtractHistoryTable table;
        // The table is static and outlives the call, so counts left by an earlier input must go
        // first, or a result would depend on the inputs before it.
        table.ClearCounts();
        // The last argument follows the body's length, so both values get tried: 7 bytes pass
        // true, 8 pass false.
        StoreExtractHistory(body, table, (body.size() & 1) != 0);
        for (int code = kHistoryFirstCode; code <= kHistoryLastCode; ++code)
            fuzz::check(table.slot(code).Count <= kHistorySlotEntries, "at most 100 entries a stock");
        break;
    }
    }
    return 0;
}
