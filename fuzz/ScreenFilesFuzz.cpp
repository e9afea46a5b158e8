// Feeds arbitrary bytes to the screening program's readers of result and list files and of the
// program-update list: a result file QVRSL<nnn>.RSL (header, hits, targets), a swap file
// QVSSWAPF<n>.SWP, a stock list QVREG<nnn>.COD (targets and text) and the lines of the update
// list QVSUPDATE.TXT.
//
// Input: byte 0 picks the file (mod 4); the rest is its content.
#include "fuzz/FuzzFiles.h"
#include "fuzz/ScreenFuzz.h"
#include "platform/ftp/FtpClient.h"
#include "screening/engine/QVSFio.h"
#include "screening/engine/QVSSockTool.h"
#include "screening/engine/ResultFiles.h"
#include "screening/engine/StockListFile.h"

#include <cstddef>
#include <cstdint>

using namespace qv;
using namespace qv::scr;

// Puts one input through one of four readers and holds what comes back to fixed bounds. For the
// result, swap and stock list files the content is first written into the work folder under the
// name the reader looks for, so the real path from file to record is run; the update list is
// parsed from memory. A reader may refuse its input, and then the checks on that result are left
// out.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto in = fuzz::PickedInput::From(data, size);
    if (!in)
        return 0;
    const QByteArray& body = in->body;
    // The sink comes before the screen data that gets its address, and the store after both, so
    // each object outlives those built on it.
    fuzz::QuietScreenSink sink;
    TScreenData screen(fuzz::workDir() + u'/', &sink);
    TResultStore store(screen);
    switch (in->pick % 4) {
    case 0: {
        fuzz::writeBytes(screen.path(ResultFileName(7)), body);
        TResultFileHeader header;
        if (store.LoadResultFile(7, header)) {
            fuzz::check(store.Hits.size() <= size_t(kMaxHits), "at most 6000 hits");
            // The bound counts whole records only: a header and two and a half records allow 2
            // hits. A body shorter than the header gives a negative difference, which the max
            // turns into 0, so that an empty hit list still passes.
            fuzz::check(qsizetype(store.Hits.size()) <=
                            std::max<qsizetype>(0, (body.size() - kResultHeaderSize) / kResultRecordSize),
                        "no more hits than records");
            for (const THitRecord& h : store.Hits)
                fuzz::check(h.ShownDecimals <= 4, "decimals 0-4");
            if (store.Hits.size() >= 2)
                store.WriteResultCodeList(7, {});
        }
        // This second reader takes the same numbered file even when the first one refused it.
        TTargetList targets;
        if (store.LoadTargetsFromResultFile(7, targets))
            fuzz::check(targets.size() <= size_t(kMaxTargets), "at most 6000 targets");
        break;
    }
    case 1: {
        fuzz::writeBytes(screen.path(SwapFileName(2)), body);
        if (store.LoadResultSwapFile(2)) {
            fuzz::check(store.Hits.size() <= size_t(kMaxHits), "at most 6000 hits");
            fuzz::check(store.Search.HitCount == store.Hits.size(), "the hit count as read");
        }
        break;
    }
    case 2: {
        fuzz::writeBytes(screen.path(StockListFileName(3)), body);
        TTargetList targets;
        if (ReadCodeListFile(screen, 3, 1, targets)) {
            fuzz::check(targets.size() <= size_t(kMaxTargets), "at most 6000 targets");
            // The title is counted in too, so the bound is loose: 23 bytes allow 4 entries.
            fuzz::check(qsizetype(targets.size()) <= body.size() / 5, "no more targets than entries");
        }
        TStockListText text;
        if (ReadCodeListText(screen, 3, text))
            fuzz::check(qsizetype(text.entries.size()) <= body.size() / 5, "no more entries than bytes allow");
        break;
    }
    default: {
        // Splitting an empty body still gives one empty line, so the parser meets that case as
        // well.
        for (QByteArray raw : body.split('\n')) {
            while (raw.endsWith('\r'))
                raw.chop(1);
            TUpdateEntry e;
            if (ParseUpdateLine(fromSjis(raw), e)) {
                fuzz::check(IsPlainFileName(e.FileName) && !e.FileName.contains(u'/'), "a plain file name");
                fuzz::check(e.Size >= 0, "no negative size");
            }
        }
        break;
    }
    }
    return 0;
}
