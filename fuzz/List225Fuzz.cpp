// A 225-board list file (QV225B<nn>.COD) as any bytes: at most 225 distinct codes of code
// characters, and the list written back loads to the same title and codes.
#include "FuzzFiles.h"
#include "core/codes/StockCodes.h"
#include "mainwin/engine/CodeListFile.h"

#include <cstddef>
#include <cstdint>

using namespace qv;
using qv::fuzz::check;

// Stores the input as list 1, loads it and checks its codes, then writes title and codes as list 2
// and compares what loads from there. A failed check aborts the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::clearWorkDir();
    const QString path = fuzz::workFile(Code225ListFileName(1));
    const QString copy = fuzz::workFile(Code225ListFileName(2));
    fuzz::writeBytes(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    T225CodeList list;
    // Malformed or empty input must still read as Ok, with whatever codes it yields.
    check(Read225CodeList(path, list) == ListFileStatus::Ok, "the list could not be read");
    check(int(list.Codes.size()) <= k225ListCapacity, "more codes than a list holds");
    for (size_t i = 0; i < list.Codes.size(); ++i) {
        check(IsCodeChars(list.Codes[i].Code), "a code of other characters was taken");
        // Comparing with earlier codes only tests each pair once: 225 codes take at most 25200
        // comparisons.
        for (size_t j = 0; j < i; ++j)
            check(!(list.Codes[j] == list.Codes[i]), "a repeated code was taken");
    }

    const ListWrite w = Write225CodeList(copy, list.Title, list.Codes);
    // Writing no codes must report Deleted, which leaves no copy to load.
    if (list.Codes.empty()) {
        check(w == ListWrite::Deleted, "a list without codes was written");
        return 0;
    }
    check(w == ListWrite::Written, "the list could not be written");
    T225CodeList again;
    check(Read225CodeList(copy, again) == ListFileStatus::Ok, "the written list could not be read");
    // Characters the code page cannot hold change on writing, so the expected title takes the same
    // conversion.
    check(again.Title == fuzz::throughSjis(list.Title), "the title changed");
    check(again.Codes == list.Codes, "the codes changed");
    return 0;
}
