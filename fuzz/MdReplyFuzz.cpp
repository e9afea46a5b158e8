// Feeds arbitrary bytes to the data-server reply handling of every receive mode: the collection
// of the frame in reads of any size, the per-mode check, and the store: into a chart engine for
// the chart modes, else into the tables with the merges and the display rows.
//
// Input: byte 0 picks the mode, bytes 1-2 the requested ticker and board part counts, byte 3 the
// read size; the rest is what the server sent.
#include "chart/model/RirarDraw.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockChart.h"
#include "core/protocol/QVSockProtocol.h"
#include "core/protocol/QVSockTables.h"

#include <QByteArray>

#include <algorithm>
#include <vector>

#include <cstddef>
#include <cstdint>

namespace {

// The modes the program asks for.
std::vector<qv::TRecvMode> servedModes()
{
    std::vector<qv::TRecvMode> modes;
    for (const qv::TRecvModeInfo& m : qv::RecvModes())
        if (qv::FindServedRecvMode(m.Mode))
            modes.push_back(m.Mode);
    return modes;
}

bool initialised = false;
qv::TRirarDraw* engine = nullptr;
qv::ChartEngineTarget<qv::TRirarDraw>* target = nullptr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qv;
    if (!initialised) {
        ResetReplyTables(ReplyTables());
        ReplyTables().TickerCodes = {{"7203", 1}, {"0950", 7}, {"0000", 0}};
        ReplyTables().BoardCodes = {{"7203", 1}, {"9984", 4}, {"0950", 7}, {"1000", 0}};
        ReplyTables().Board225Codes = {{"7203", 1}, {"0101", 3}};
        engine = new TRirarDraw;
        target = new ChartEngineTarget<TRirarDraw>(*engine);
        initialised = true;
    }
    if (size < 4)
        return 0;
    static const std::vector<TRecvMode> modes = servedModes();
    const TRecvMode mode = modes[data[0] % modes.size()];
    const bool mainChart = (data[0] & 0x80) == 0;
    TReplyContext ctx;
    ctx.TickerPartCount = data[1] % 12;
    ctx.BoardPartCount = data[2] % 32;
    ctx.RequestedCount = (data[1] & 0x80) ? -1 : data[2];
    const size_t step = static_cast<size_t>(data[3]) * 16 + 1;
    data += 4;
    size -= 4;

    // Small buffers for the big modes keep runs fast and still reach the overflow path.
    const int64_t buffer = std::min<int64_t>(RecvBufferSizeOf(mode, false), 200000);
    ReplyCollector collector(buffer);
    bool complete = false;
    for (size_t pos = 0; pos < size && !complete && collector.phase() != ReplyCollector::ErrorAnswer; pos += step) {
        complete =
            collector.feed(reinterpret_cast<const char*>(data) + pos, static_cast<int64_t>(std::min(step, size - pos)));
        if (collector.phase() == ReplyCollector::ReadyReceived)
            collector.setPhase(ReplyCollector::RequestSent);
    }
    // The parse must also hold for any frame, complete or not.
    const QByteArray frame =
        complete ? collector.frame() : QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TParsedReply reply;
    if (ParseReply(mode, frame, ctx, reply) != StOk)
        return 0;
    if (FamilyOf(mode) == TRequestFamily::Chart) {
        target->StoreChartReply(reply, mainChart);
        return 0;
    }
    if (mode == TRecvMode::HomepageFile)
        return 0; // the file write is not fuzzed
    StoreReplyTables(ReplyTables(), reply, {});
    MergeTickerUpdates(ReplyTables(), mode);
    Merge225Updates(ReplyTables(), mode);
    MergeBoardUpdates(ReplyTables(), ReplyTables().BoardBasicLoaded);
    BuildTickerRows(ReplyTables());
    Build225Rows(ReplyTables());
    BuildBoardRows(ReplyTables());
    SnapshotTickerRows(ReplyTables());
    Snapshot225Rows(ReplyTables());
    SnapshotBoardRows(ReplyTables());
    uint8_t market = 0;
    (void)GetCodeName(ReplyTables(), QStringLiteral("0950"), market);
    return 0;
}
