// Feeds arbitrary bytes to the backup library's readers of what the file server gives: the
// catalogue QVback.dat (read, written back and read again), the sample area's QVback2.DAT and
// the server's detailed directory listings, and the catalogue list operations on what they gave.
//
// Input: byte 0 picks the reader (mod 3); the rest is the file or the listing.
#include "backuplib/engine/BackupCatalog.h"
#include "fuzz/FuzzFiles.h"

#include <cstddef>
#include <cstdint>

using namespace qv;
using namespace qv::backup;

namespace {

// Used by all three readers, so catalogue entries, sample files and listed files have to meet the
// same rules for their kind. An empty list skips the loop, but its free numbers are still checked.
void checkList(int kind, const TQVFile& list)
{
    for (const TQVFileRec& e : list) {
        fuzz::check(IsServerFileName(kind, e.Name()), "only names of the kind");
        // The temporary from EntryBytes lives until the end of the full expression, so the pointer
        // stays valid while EntryFromBytes and the comparison run.
        fuzz::check(EntryFromBytes(EntryBytes(e).constData()) == e, "an entry survives its bytes");
        const int n = GetFileNumInt(kind, e.Name());
        fuzz::check(n >= 1 && n <= FileKind(kind).MaxFileNo, "a number in the kind's range");
    }
    const QStringList free = SetFreeNumList(list, kind);
    fuzz::check(free.size() <= FileKind(kind).MaxFileNo, "free numbers within the range");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto in = fuzz::PickedInput::From(data, size);
    if (!in)
        return 0;
    const QByteArray& body = in->body;
    switch (in->pick % 3) {
    case 0: {
        const QString path = fuzz::workFile(QStringLiteral("QVback.dat"));
        fuzz::writeBytes(path, body);
        const TQVFileLists lists = ReadBackFile(path);
        // Summed over the kinds because the bound below is for the whole file, whose records are
        // shared out among them.
        qsizetype entries = 0;
        for (int kind = 0; kind < kKindCount; ++kind) {
            checkList(kind, lists[size_t(kind)]);
            entries += qsizetype(lists[size_t(kind)].size());
        }
        // The first 40 bytes are not counted as records, and the division drops a cut record at
        // the end. A body under 40 bytes makes the difference negative, so the bound is held at 0:
        // an empty body gives -40 and may yield no entry.
        fuzz::check(entries <= std::max<qsizetype>(0, (body.size() - 40) / kEntrySize), "no more entries than records");
        // Written over the input file, so the next read sees the writer's output and not the
        // fuzzed bytes.
        fuzz::check(WriteBackFile(path, lists), "the catalogue written back");
        fuzz::check(ReadBackFile(path) == lists, "the catalogue reads as written");
        break;
    }
    case 1: {
        const QString path = fuzz::workFile(QStringLiteral("QVback2.DAT"));
        fuzz::writeBytes(path, body);
        const TSampleCatalogue c = ReadBackFile2(path);
        for (int kind = 0; kind < kKindCount; ++kind) {
            const auto& groups = c.Groups[size_t(kind)];
            fuzz::check(groups.size() <= size_t(kMaxGroups), "at most 101 groups a kind");
            for (size_t g = 0; g < groups.size(); ++g) {
                const QString name = groups[g].Name();
                // An empty name, "." or ".." would lead to the parent folder itself or the one
                // above, and a slash to another level, instead of one folder directly below.
                fuzz::check(!name.isEmpty() && !name.contains(u'/') && name != QLatin1String("..") &&
                                name != QLatin1String("."),
                            "group names that can name a folder");
                fuzz::check(groups[g].FileCount == int32_t(c.FilesOf(kind, int(g)).size()), "the group's file count");
                checkList(kind, c.FilesOf(kind, int(g)));
            }
        }
        break;
    }
    default: {
        const std::vector<TListedItem> items = ParseListing(body);
        // The 1 is for a last line without a line feed: "a\nb" has one line feed and may give two
        // items.
        fuzz::check(items.size() <= size_t(body.count('\n') + 1), "at most one item a line");
        for (const TListedItem& item : items) {
            fuzz::check(!item.Name.isEmpty() && item.Name != QLatin1String(".") && item.Name != QLatin1String(".."),
                        "a named item");
            fuzz::check(item.Size >= 0, "no negative size");
        }
        TQVFileLists listed = ListedEntries(items);
        for (int kind = 0; kind < kKindCount; ++kind) {
            checkList(kind, listed[size_t(kind)]);
            // Made anew for each kind: the size check below holds the catalogue against this
            // kind's listing alone, starting from an empty one.
            TQVFile catalogue;
            CheckQVData(listed[size_t(kind)], catalogue);
            fuzz::check(catalogue.size() == listed[size_t(kind)].size(), "the catalogue follows the listing");
            // Comes after the size check, which is about CheckQVData's result alone; what this
            // call leaves in the lists is not compared.
            ChangeQVData(listed[size_t(kind)], catalogue);
        }
        break;
    }
    }
    return 0;
}
