// A 225-board list file (QV225B<nn>.COD) as the 225 editor opens it: the list read into the
// editor's entries, each placed in a cell of the grid of the chosen column count with its market
// mark and name looked up, the cell after the last selected, and an exchange of two cells saved
// and read again.
//
// Input: byte 0 the grid's column count (1-16), byte 1 and 2 the cells exchanged; the rest is the
// file.
#include "FuzzFiles.h"
#include "core/codes/StockCodes.h"
#include "core/numbers/NumberText.h"
#include "core/protocol/QVSockTables.h"
#include "mainwin/engine/CodeListFile.h"
#include "mainwin/engine/ListEditing.h"

#include <cstddef>
#include <cstdint>

using namespace qv;
using qv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TReplyTables* tables = [] {
        auto* t = new TReplyTables;
        ResetReplyTables(*t);
        return t;
    }();
    if (size < 3)
        return 0;
    fuzz::clearWorkDir();
    const QString path = fuzz::workFile(Code225ListFileName(1));
    fuzz::writeBytes(path, QByteArray(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3)));

    T225CodeList list;
    check(Read225CodeList(path, list) == ListFileStatus::Ok, "the list could not be read");
    T225WorkList work;
    work.Columns = 1 + data[0] % 16;
    work.Codes = list.Codes;
    for (size_t i = 0; i < work.Codes.size(); ++i) {
        int row = -1, col = -1;
        work.ShPointGrid(int(i) + 1, row, col);
        check(row >= 0 && row < work.RowCount() && col >= 0 && col < work.Columns, "an entry outside the grid");
        T225Code c = work.Codes[i]; // the lookup may move an option to market 7
        (void)GetSessionKind(StrToIntZero(c.Code), c.Market);
        (void)GetCodeName(*tables, c.Code, c.Market);
    }
    int row = -1, col = -1;
    work.NextFreeCell(row, col);
    check(row >= 0 && row < work.RowCount() && col >= 0 && col < work.Columns, "the free cell outside the grid");

    const int n = int(work.Codes.size());
    if (n == 0)
        return 0;
    const int a = data[1] % n, b = data[2] % n;
    const std::vector<T225Code> before = work.Codes;
    check(work.Swap(a / work.Columns, a % work.Columns, b / work.Columns, b % work.Columns), "cells not exchanged");
    check(work.Codes[size_t(a)] == before[size_t(b)] && work.Codes[size_t(b)] == before[size_t(a)],
          "the exchange moved other entries");
    const QString copy = fuzz::workFile(Code225ListFileName(2));
    check(Write225CodeList(copy, list.Title, work.Codes) == ListWrite::Written, "the list could not be written");
    T225CodeList again;
    check(Read225CodeList(copy, again) == ListFileStatus::Ok && again.Codes == work.Codes,
          "the saved list reads otherwise");
    return 0;
}
