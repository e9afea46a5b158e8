// Feeds arbitrary bytes to QVSmlton's readers: the command-line runner's bar file, the signal
// ranking files SIMRK<nnn>.DAT (with the ranking list and the stocks handed on made of them)
// and the ranking date and index files SMRKDATE.DAT and SMRKGIDX.DAT.
//
// Input: byte 0 picks the file (mod 3) and the ranking's kind and win-rate choice; the rest is
// the file.
#include "fuzz/FuzzFiles.h"
#include "simulation/engine/BarFile.h"
#include "simulation/engine/RankingIndex.h"
#include "simulation/engine/SignalRankingFile.h"

#include <cstddef>
#include <cstdint>

using namespace qv;
using namespace qv::sim;

// Writes one input to the work folder as a bar file, a ranking file or the ranking's date and
// index pair, and reads it back through the simulation's own readers. A ranking goes furthest: its
// records become a display list, the list gives the records to hand on, and those give the stocks,
// with sizes checked along the way and row numbers checked before they are used further.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto in = fuzz::PickedInput::From(data, size);
    if (!in)
        return 0;
    const QByteArray& body = in->body;
    switch (in->pick % 3) {
    case 0: {
        const QString path = fuzz::workFile(QStringLiteral("bars.csv"));
        fuzz::writeBytes(path, body);
        // Being static, the bars still hold what an earlier input left when the next file is read.
        static TSimBars bars;
        QString error;
        if (ReadBarFile(path, bars, error)) {
            fuzz::check(bars.n >= 0 && bars.n <= MaxChartBars, "at most 28,800 bars");
            // The last line may lack its newline, so one is added: two bars with a single newline
            // between them pass.
            fuzz::check(bars.n <= body.count('\n') + 1, "no more bars than lines");
        } else {
            fuzz::check(!error.isEmpty(), "a failure says why");
        }
        break;
    }
    case 1: {
        // Kind and win-rate choice come from separate parts of the byte: 31 gives case 1, kind 1 +
        // 10 % 8 = 3 and, further down, choice 1.
        const int kind = 1 + (in->pick / 3) % 8;
        const QString path = fuzz::workFile(RankingFileName(kind));
        fuzz::writeBytes(path, body);
        SignalRankingHeader head;
        std::vector<SignalRankingRecord> records;
        const TRankingRead read = ReadRankingRecords(path, head, records);
        // The count in the header can be negative, which stands for no records here. After any
        // other result the records need not match the count, yet the list is still built from
        // them.
        fuzz::check(read != TRankingRead::Ok || qsizetype(records.size()) == qsizetype(std::max(0, head.Count)),
                    "a whole file gives its count of records");
        // One record beyond the whole ones is allowed, so a header with two and a half records may
        // give 3.
        fuzz::check(qsizetype(records.size()) <= std::max<qsizetype>(0, (body.size() - SignalRankingHeader::kSize) /
                                                                            SignalRankingHeader::kRecordSize) +
                                                     1,
                    "no more records than the file holds");
        TSortMarks marks{};
        SetRankingSortMarks(head, marks);
        for (int mode = 0; mode <= 1; ++mode) {
            // The header's count is passed as read, even when fewer records were held, so the row
            // numbers checked below must stay within the records themselves.
            const TRankingList list = FillRankingList(records, head.Count, kind, (in->pick / 24) % 4, mode,
                                                      [](int code) { return QString::number(code); });
            fuzz::check(list.Rows.size() == list.RecordOf.size(), "one record a row");
            for (int r : list.RecordOf)
                fuzz::check(r >= 0 && size_t(r) < records.size(), "rows name records held");
            const std::vector<int> which = HandOffRecords(list, {});
            const auto stocks = RankingHandOffStocks(records, which);
            fuzz::check(stocks.size() <= which.size(), "at most one stock a record");
            fuzz::check(RankingBoardStocks(records, which).size() <= 30, "at most 30 board stocks");
        }
        break;
    }
    default: {
        const QString folder = fuzz::workDir() + u'/';
        // Both files get the same bytes, so each reader is tried on every input of this case,
        // whatever the other one returns.
        fuzz::writeBytes(folder + QStringLiteral("SMRKDATE.DAT"), body);
        fuzz::writeBytes(folder + QStringLiteral("SMRKGIDX.DAT"), body);
        RankingDateRecord date;
        if (ReadRankingDate(folder, date))
            (void)RankingUpdateDateText(date.Date);
        TRankingIndex index;
        if (ReadRankingIndex(folder, index))
            fuzz::check(index.Entries.size() <= size_t(kMaxIndexEntries), "at most 100 index entries");
        break;
    }
    }
    return 0;
}
