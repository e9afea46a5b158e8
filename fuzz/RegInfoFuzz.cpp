// The main program's settings as any store file. Every input is loaded (LoadSettings) and what
// the loaders promise of the record is checked. One input in eight (chosen by its bytes, so that a
// finding repeats) then goes round: SaveSettings as the closing main window calls it (its grids
// showing the loaded widths), then LoadSettings again must give the same settings. Only what a
// save changes on purpose may differ: the stored version, a login carrying an old password (the
// store keeps the user ID alone), and an empty fixed column slot (it loads with its own item).
// A second save and load must then change nothing at all.
#include "FuzzFiles.h"
#include "core/settings/RegInfo.h"
#include "core/settings/TableLayouts.h"
#include "core/system/SysHelpers.h"
#include "platform/settings/Registry.h"
#include "quoteviews/engine/TableColumns.h"

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace qv;
using qv::fuzz::check;

namespace {

struct Loaded {
    TRegInfo reg;
    QString login, balancers[4], history[kServerHistorySize], receive[kReceiveServerCount];
    int32_t historyCount = 0;
    uint8_t scrollSwitch[2] = {};
    int32_t scrollStep[2] = {}, scrollSpeed[2] = {}, thickness[kTableCount] = {};
    int32_t rankLineNo = 0, flagItem = 0, pendingBoards = 0, detail[kDetailItemCount] = {};
    bool debug = false;
};

Loaded snapshot()
{
    Loaded s;
    s.reg = RegInfo;
    s.reg.QVVersion = 0;
    s.login = LoginServerAddress;
    std::copy(std::begin(BalancerAddresses), std::end(BalancerAddresses), s.balancers);
    std::copy(std::begin(ServerHistory), std::end(ServerHistory), s.history);
    std::copy(std::begin(ReceiveServerAddresses), std::end(ReceiveServerAddresses), s.receive);
    s.historyCount = ServerHistoryCount;
    std::copy(std::begin(TickScrollSwitch), std::end(TickScrollSwitch), s.scrollSwitch);
    std::copy(std::begin(TickScrollStep), std::end(TickScrollStep), s.scrollStep);
    std::copy(std::begin(TickScrollSpeed), std::end(TickScrollSpeed), s.scrollSpeed);
    std::copy(std::begin(TableGridFontThickness), std::end(TableGridFontThickness), s.thickness);
    s.rankLineNo = GetRankLineNo;
    s.flagItem = FlagItemDispMethod;
    s.pendingBoards = PendingMaxDispBoardCount;
    std::copy(std::begin(DetailItemPositions), std::end(DetailItemPositions), s.detail);
    s.debug = DebugMode;
    return s;
}

template <typename T, size_t N>
bool same(const T (&a)[N], const T (&b)[N])
{
    return std::equal(std::begin(a), std::end(a), std::begin(b));
}

void saveAsClosing()
{
    TSettingsSaveState state;
    state.Closing = true;
    for (int t = 0; t < kTableCount; ++t) {
        state.GridColCount[t] = kTableSlots;
        std::memcpy(state.GridColWidths[t], RegInfo.DispWidths[t], sizeof state.GridColWidths[t]);
    }
    SaveSettings(state);
}

void compare(const Loaded& first, const Loaded& second)
{
    check(second.reg.Print == first.reg.Print, "print settings changed");
    check(second.reg.Rirar == first.reg.Rirar, "chart window settings changed");
    check(same(second.reg.ChartWindowSlot, first.reg.ChartWindowSlot), "chart window slots changed");
    check(second.reg.N225 == first.reg.N225, "225 board settings changed");
    check(second.reg.Chart == first.reg.Chart, "chart settings changed");
    check(second.reg.Company == first.reg.Company, "company page settings changed");
    check(second.reg.MultiChart == first.reg.MultiChart, "multi-chart settings changed");
    for (int t = 0; t < kTableCount; ++t)
        for (int n = 0; n < kTableSlots; ++n)
            if (second.reg.DispPointNo[t][n] != first.reg.DispPointNo[t][n] ||
                second.reg.DispWidths[t][n] != first.reg.DispWidths[t][n]) {
                std::fprintf(stderr, "table %d slot %d: item %d width %d, then item %d width %d\n", t, n,
                             first.reg.DispPointNo[t][n], first.reg.DispWidths[t][n], second.reg.DispPointNo[t][n],
                             second.reg.DispWidths[t][n]);
                check(false, "a table's column order or widths changed");
            }
    for (int h = 0; h < kCodeHistories; ++h)
        check(same(second.reg.HisCodeEx[h], first.reg.HisCodeEx[h]), "a code history changed");
    check(second.reg == first.reg, "a main-key setting changed");
    check(second.login == first.login && same(second.balancers, first.balancers), "server addresses changed");
    check(second.historyCount == first.historyCount && same(second.history, first.history), "server history changed");
    check(same(second.receive, first.receive), "receive servers changed");
    check(same(second.scrollSwitch, first.scrollSwitch) && same(second.scrollStep, first.scrollStep) &&
              same(second.scrollSpeed, first.scrollSpeed),
          "ticker settings changed");
    check(same(second.thickness, first.thickness), "grid font thickness changed");
    check(second.rankLineNo == first.rankLineNo && second.flagItem == first.flagItem, "ranking settings changed");
    check(second.pendingBoards == first.pendingBoards, "board count changed");
    check(same(second.detail, first.detail), "detail item positions changed");
    check(second.debug == first.debug, "debug mode changed");
}

} // namespace

// A load and save make thousands of small allocations; recording where each came from, filling
// each and cycling through a large quarantine would take most of the run. Set
// ASAN_OPTIONS=malloc_context_size=30 to see them for a crash found.
extern "C" const char* __asan_default_options() { return "malloc_context_size=0:" QV_FUZZ_ALLOCATION_HEAVY; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        qputenv("QV_SETTINGS_DIR", fuzz::workDir().toUtf8());
        qunsetenv("QV_MACHINE_REGISTRY");
        UseStoredGrids(StoredTableGrids());
        return true;
    }();
    (void)once;
    fuzz::clearWorkDir();
    fuzz::writeBytes(fuzz::workFile(QStringLiteral("registry.reg")),
                     QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    LoadSettings();
    Loaded first = snapshot();
    check(first.reg.RankInterval >= 30, "a ranking interval of at least 30");
    check(first.historyCount >= 0 && first.historyCount <= kServerHistorySize, "at most 9 history entries");
    for (int32_t p : first.detail)
        check(p >= 0 && p <= kDetailItemCount, "a detail position of 0-33");
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    if ((hash & 7) != 0)
        return 0;
    saveAsClosing();
    LoadSettings();
    const Loaded second = snapshot();

    // An old login with a password keeps the user ID alone in the store.
    const LoginParts parts = SplitLoginText(first.reg.UserId);
    if (!parts.password.isEmpty())
        first.reg.UserId = parts.id;
    // An empty slot that has a fixed item of its own (its slot number) takes it when read back,
    // and a later slot holding that item gives way: that table is compared in the second round.
    for (int t = 0; t < kTableCount; ++t)
        for (int n = 0; n < kTableSlots; ++n)
            if (first.reg.DispPointNo[t][n] == kEmptySlot && second.reg.DispPointNo[t][n] == n) {
                std::memcpy(first.reg.DispPointNo[t], second.reg.DispPointNo[t], sizeof first.reg.DispPointNo[t]);
                std::memcpy(first.reg.DispWidths[t], second.reg.DispWidths[t], sizeof first.reg.DispWidths[t]);
                break;
            }
    compare(first, second);

    saveAsClosing();
    LoadSettings();
    compare(second, snapshot());
    return 0;
}
