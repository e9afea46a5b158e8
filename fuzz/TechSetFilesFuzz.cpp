// Feeds arbitrary bytes to the chart view's readers of its local files and settings: an
// indicator set file QVTECH<nn>.<mode> (read, written back and read again), the indicator
// catalogue QVTECH.DAT, and the detail panel's item order ("atInfoView") with its chooser.
//
// Input: byte 0 picks the reader (mod 3) and, above that, the chart mode; the rest is the file's
// bytes or the setting's text (for the order, bytes after the 66th drive the chooser's buttons).
#include "chartscreens/engine/DetailItems.h"
#include "chartscreens/engine/TechSetFile.h"
#include "core/settings/RegInfo.h"
#include "fuzz/FuzzFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace qv;

namespace {

bool sameEntries(const std::vector<TTechEntry>& a, const std::vector<TTechEntry>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].TechCode != b[i].TechCode || a[i].Pane != b[i].Pane || a[i].ScaleFlag != b[i].ScaleFlag ||
            a[i].Params != b[i].Params || a[i].Colors != b[i].Colors)
            return false;
    return true;
}

void checkOrder(const TDetailItemOrder& o)
{
    for (int k = 1; k <= kDetailItemCount; ++k)
        fuzz::check(o[size_t(k)] >= 0 && o[size_t(k)] <= kDetailItemCount, "a position of 0-33");
    fuzz::check(ParseDetailItemOrder(FormatDetailItemOrder(o)) == o, "the order written reads the same");
}

} // namespace

extern "C" const char* __asan_default_options() { return QV_FUZZ_ALLOCATION_HEAVY; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto in = fuzz::PickedInput::From(data, size);
    if (!in)
        return 0;
    const QByteArray& body = in->body;
    const int chartMode = (in->pick >> 2) % 5;
    const QString folder = fuzz::workDir() + u'/';
    switch (in->pick % 3) {
    case 0: {
        fuzz::writeBytes(folder + TechSetFileName(chartMode, 1), body);
        const std::vector<TTechEntry> first = ReadTechSet(folder, chartMode, 1);
        fuzz::check(first.size() <= size_t(kMaxTechSetEntries), "at most 99 entries");
        const QString title = ReadTechSetTitle(folder, chartMode, 1);
        // Written back under another number (as the editor saves), it reads as it was written;
        // a second round changes nothing.
        fuzz::check(WriteTechSet(folder, chartMode, 2, title, first), "a set could not be written");
        const std::vector<TTechEntry> second = ReadTechSet(folder, chartMode, 2);
        fuzz::check(second.size() == first.size(), "a written set reads back whole");
        fuzz::check(ReadTechSetTitle(folder, chartMode, 2) == fuzz::throughSjis(title), "the title reads back");
        fuzz::check(WriteTechSet(folder, chartMode, 3, title, second), "a set could not be written");
        fuzz::check(sameEntries(ReadTechSet(folder, chartMode, 3), second), "a set written twice reads the same");
        TArray1<TTechEntry, kMaxTech> list;
        int32_t count = 0;
        LoadTechSet(folder, 1, chartMode, list, count);
        fuzz::check(count >= 0 && count <= kMaxTech, "an engine's list within its size");
        break;
    }
    case 1: {
        fuzz::writeBytes(folder + QStringLiteral("QVTECH.DAT"), body);
        std::vector<TTechCatalogEntry> catalogue;
        fuzz::check(LoadTechCatalog(folder, chartMode, catalogue), "a catalogue file that is there reads");
        fuzz::check(catalogue.size() <= size_t(kMaxTechSetEntries), "at most 99 catalogue lines");
        for (const TTechCatalogEntry& e : catalogue)
            fuzz::check(e.Scale == 0 || e.Scale == 1, "a scale of 0 or 1");
        break;
    }
    default: {
        // The setting is text in the store: 66 characters, then the chooser's buttons.
        const QString text = QString::fromUtf8(body.left(66));
        const TDetailItemOrder order = ParseDetailItemOrder(text);
        checkOrder(order);
        // The main program reads the same setting into its detail positions, in either version.
        for (int32_t version : {0, 1000000}) {
            int32_t positions[kDetailItemCount];
            BuildDetailItemPositions(text, version, positions);
            for (int32_t p : positions)
                fuzz::check(p >= 0 && p <= kDetailItemCount, "a main-program position of 0-33");
        }
        const std::vector<int> draw = DetailDrawOrder(order);
        fuzz::check(draw.size() <= size_t(kDetailItemCount), "at most 33 items drawn");
        for (int item : draw)
            fuzz::check(item >= 1 && item <= kDetailItemCount && order[size_t(item)] >= 1, "a shown item drawn");
        TDetailChooser chooser(order);
        int shownSel = 0;
        for (qsizetype i = 66; i < body.size(); ++i) {
            const uint8_t b = uint8_t(body[i]);
            switch (b % 4) {
            case 0:
                shownSel = chooser.MoveToHidden(int(b >> 2) % 40 - 1);
                break;
            case 1:
                chooser.MoveToShown(int(b >> 2) % 40 - 1, shownSel);
                break;
            case 2:
                shownSel = chooser.MoveShown(shownSel, (b & 4) != 0);
                break;
            default:
                shownSel = int(b >> 2) % 40 - 1;
                break;
            }
            fuzz::check(chooser.Shown.size() + chooser.Hidden.size() == kDetailItemCount,
                        "every item in one of the lists");
        }
        const int shown = int(chooser.Shown.size());
        const TDetailItemOrder saved = chooser.Save();
        checkOrder(saved);
        int held = 0;
        for (int k = 1; k <= kDetailItemCount; ++k)
            held += saved[size_t(k)] != 0;
        fuzz::check(held <= shown, "no more shown items than the list held");
        break;
    }
    }
    return 0;
}
