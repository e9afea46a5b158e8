// What the screening program reads of a user's codes: a text or CSV file the user picks for the
// stock-list editor's import (the column voted the codes', at most 6000 codes of the program's
// range with market digits 0-5, or a message), and a stock list's text QVREG<nnn>.COD (title and
// 5-byte entries) as the editor loads it, written back and read again to the same entries.
//
// Input: byte 0 picks the file (even: the user's file, odd: a stock list) and the listing kind;
// the rest is its content.
#include "core/codes/StockLists.h"
#include "fuzz/FuzzFiles.h"
#include "fuzz/ScreenFuzz.h"
#include "screening/engine/QVSFio.h"
#include "screening/engine/StockListRules.h"

#include <cstddef>
#include <cstdint>

using namespace qv;
using namespace qv::scr;
using qv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto in = fuzz::PickedInput::From(data, size);
    if (!in)
        return 0;
    fuzz::QuietScreenSink sink;
    TScreenData screen(fuzz::workDir() + u'/', &sink);
    const int listingKind = (in->pick >> 1) % 3;
    if (in->pick % 2 == 0) {
        const QString path = fuzz::workFile(QStringLiteral("codes.csv"));
        fuzz::writeBytes(path, in->body);
        TImportCodes codes;
        TCheckMessage message;
        const bool ok = ReadCodesFromUserFile(path, screen, codes, &message);
        check(ok == !codes.codes.empty(), "the result disagrees with the codes");
        check(codes.codes.size() == codes.digits.size(), "a code without its digit");
        check(int(codes.codes.size()) <= kImportCodes, "more codes than an import takes");
        for (size_t i = 0; i < codes.codes.size(); ++i) {
            check(codes.codes[i] >= kFirstCode && codes.codes[i] <= kLastCode, "a code outside the range");
            check(codes.digits[i] >= 0 && codes.digits[i] <= 5, "a market digit outside 0-5");
        }
        (void)ImportRows(screen, codes, listingKind);
        return 0;
    }
    const QString path = screen.path(StockListFileName(12));
    fuzz::writeBytes(path, in->body);
    TStockListText text;
    check(ReadStockListText(path, text), "the list could not be read");
    const qsizetype nl = in->body.indexOf('\n');
    const qsizetype run = nl < 0 ? 0 : in->body.size() - nl - 1;
    check(qsizetype(text.entries.size()) == run / 5, "an entry for each 5 bytes after the title");
    QString title;
    if (const auto rows = LoadEditorRows(screen, 12, listingKind, &title))
        check(title == text.title, "the editor's title differs");
    const QString copy = screen.path(StockListFileName(13));
    check(WriteStockListText(copy, text.title, text.entries), "the list could not be written");
    TStockListText again;
    check(ReadStockListText(copy, again) && again.entries == text.entries, "the entries written read otherwise");
    return 0;
}
