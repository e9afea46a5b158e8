// The key file (QVKEYACT.DAT) as any bytes: every layout loads to a defined table, an older one
// is converted and rewritten, and the table saved after loading loads to the same table.
#include "FuzzFiles.h"
#include "mainwin/engine/KeyAssign.h"

#include <cstddef>
#include <cstdint>

using namespace qv;
using qv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::clearWorkDir();
    const QString path = fuzz::workFile(QString::fromLatin1(kKeyFileName));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::writeBytes(path, bytes);

    TKeyAssignTable table;
    const KeyFileLoad r = LoadKeyAssign(path, table);
    check(r != KeyFileLoad::Missing, "an existing file read as missing");
    if (r == KeyFileLoad::Damaged) {
        check(table == EmptyKeyTable(), "a damaged file left assignments");
        check(fuzz::readBytes(path) == bytes, "a damaged file was changed");
        return 0;
    }
    if (r == KeyFileLoad::Oldest || r == KeyFileLoad::Current)
        check(fuzz::readBytes(path) == bytes, "a file that needs no rewrite was changed");
    if (r == KeyFileLoad::Migrated) {
        // The rewritten file is the current layout of the converted table.
        TKeyAssignTable migrated;
        check(LoadKeyAssign(path, migrated) == KeyFileLoad::Current && migrated == table, "the migrated file differs");
    }
    for (int f = 1; f <= kFunctionKeys; ++f)
        for (int m = 0; m < kModifierSets; ++m) {
            const TKeyAction a = GetKeyAction(table, f, m);
            (void)KeyActionName(a.Page, KeySlotOfAction(a.Page, a.Action));
        }

    const QString copy = fuzz::workFile(QStringLiteral("copy.dat"));
    check(SaveKeyAssign(copy, table), "the table could not be saved");
    check(fuzz::readBytes(copy).size() == kKeyFileBytes, "the saved file has another size");
    TKeyAssignTable again;
    check(LoadKeyAssign(copy, again) == KeyFileLoad::Current, "the saved file is not of the current layout");
    check(again == table, "the saved table loads to other assignments");
    return 0;
}
