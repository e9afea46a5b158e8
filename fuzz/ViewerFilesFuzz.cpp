// Feeds arbitrary bytes to the result viewer's readers of downloaded and kept files: the
// condition index XKVIndex<nn>.dat, the server result file XKB0000<nnnn><tt>.RSL (through every
// market filter), the history records HISTLIST0/1.DAT, the calendar and the business state.
//
// Input: byte 0 picks the file (mod 4); the rest is its content.
#include "fuzz/FuzzFiles.h"
#include "viewer/engine/XKVDef.h"
#include "viewer/engine/XKVFio.h"

#include <cstddef>
#include <cstdint>

using namespace qv;
using namespace qv::viewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto in = fuzz::PickedInput::From(data, size);
    if (!in)
        return 0;
    const QString dir = fuzz::workDir();
    const QByteArray& body = in->body;
    switch (in->pick % 4) {
    case 0: {
        fuzz::writeBytes(fuzz::workFile(IndexFileName(11)), body);
        TConditionIndex index;
        // A refused index is a proper outcome for arbitrary bytes; the limits are checked only on
        // one that loaded.
        if (LoadConditionIndex(dir, 11, index, {})) {
            fuzz::check(index.Groups.size() <= size_t(kMaxGroups), "at most 29 groups");
            for (const TConditionGroup& g : index.Groups)
                fuzz::check(g.Conditions.size() <= size_t(kMaxConditionsPerGroup), "at most 999 conditions");
            fuzz::check(index.GroupNames.size() == qsizetype(index.Groups.size()), "one name per group");
        }
        break;
    }
    case 1: {
        fuzz::writeBytes(fuzz::workFile(ServerResultFileName(56, 0)), body);
        // The same bytes go through filters 1 to 6, each with a new result, so hits of one pass
        // cannot count in the next.
        for (int filter = 1; filter <= 6; ++filter) {
            TViewerResult result;
            ReadResultFile(dir, 56, 0, true, filter, 20240110, result, {});
            // Integer division drops a record cut short at the end: two and a half records count
            // as two. A body shorter than the header can give a negative number, which is raised
            // to 0.
            const qsizetype present = std::max<qsizetype>(0, (body.size() - kServerHeaderSize) / kServerRecordSize);
            fuzz::check(result.Hits.size() <= size_t(scr::kMaxHits), "at most 6000 hits");
            fuzz::check(qsizetype(result.Hits.size()) <= present, "no more hits than records");
            fuzz::check(result.Header.RowCount() <= 20, "at most 20 condition rows");
            for (const scr::THitRecord& h : result.Hits)
                fuzz::check(h.ShownDecimals <= 4, "decimals 0-4");
        }
        break;
    }
    case 2: {
        fuzz::writeBytes(fuzz::workFile(QStringLiteral("HISTLIST0.DAT")), body);
        std::array<THistoryList, 2> lists;
        LoadViewHistory(dir, lists);
        // Only lists[0] is checked, since this case writes HISTLIST0.DAT and not its companion.
        fuzz::check(lists[0].Count >= 0 && lists[0].Count <= kHistoryEntries, "history count 0-10");
        for (int g = 1; g <= 2; ++g)
            fuzz::check(lists[0].Lines(g).size() <= kHistoryEntries, "at most ten lines");
        // Writing back must give the fixed size whatever the file held, be it empty, short or too
        // long.
        fuzz::check(lists[0].serialise().size() == kHistoryRecordSize, "one 511-byte record");
        break;
    }
    default: {
        // One body serves as both files, so a single input runs both readers.
        fuzz::writeBytes(fuzz::workFile(QStringLiteral("XKVCalendar.dat")), body);
        fuzz::writeBytes(fuzz::workFile(QStringLiteral("CPSTATE.DAT")), body);
        std::vector<int32_t> calendar;
        // A date takes four bytes, so 11 bytes allow two at most.
        if (ReadCalendar(dir, calendar))
            fuzz::check(qsizetype(calendar.size()) <= body.size() / 4, "whole dates only");
        // The state has no refusal to test for: even an empty file must give a value of 0 to 255.
        const int state = ReadBusinessState(dir);
        fuzz::check(state >= 0 && state <= 255, "a state byte");
        break;
    }
    }
    return 0;
}
