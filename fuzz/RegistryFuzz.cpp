// The settings store file (registry.reg) as any bytes: it loads as far as its lines are valid,
// every key and value read agrees with the store's text, and the store written back after a
// change loads to the same keys and values (and is read as undamaged).
#include "FuzzFiles.h"
#include "platform/settings/Registry.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace qv;
using qv::fuzz::check;

namespace {

// Every key below `key` with its values read through the typed calls.
void walk(Registry& reg, const QString& key, int depth, int& budget)
{
    if (depth > 64 || --budget < 0)
        return;
    for (const QString& name : reg.valueNames(key)) {
        const RegType t = reg.valueType(key, name);
        check(t != RegType::None, "a listed value has no type");
        check(reg.readDword(key, name).has_value() == (t == RegType::DWord), "dword read disagrees with the type");
        check(reg.readString(key, name).has_value() == (t == RegType::String), "string read disagrees with the type");
        check(reg.readBinary(key, name).has_value() == (t == RegType::Binary), "binary read disagrees with the type");
    }
    for (const QString& sub : reg.subKeys(key)) {
        const QString path = key.isEmpty() ? sub : key + u'\\' + sub;
        check(reg.keyExists(path), "a listed subkey does not exist");
        walk(reg, path, depth + 1, budget);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::clearWorkDir();
    const QString path = fuzz::workFile(QStringLiteral("registry.reg"));
    fuzz::writeBytes(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    QString loaded;
    {
        Registry reg(path);
        loaded = reg.dump();
        int budget = 2000;
        walk(reg, QString(), 0, budget);
        // A change writes the whole store back (keeping a copy of a damaged file beside it).
        const QString probe = QStringLiteral("QvFuzzProbe");
        if (!reg.keyExists(probe)) {
            check(reg.writeDword(probe, QStringLiteral("Probe"), 1), "the store could not be written back");
            check(reg.deleteKey(probe), "the probe key could not be deleted");
            check(reg.dump() == loaded, "a change and its undoing altered other values");
        } else {
            check(reg.writeDword(probe, QString(), 1), "the store could not be written back");
            loaded = reg.dump();
        }
    }
    Registry again(path);
    check(!again.loadedDamaged(), "the store as written back reads as damaged");
    check(again.dump() == loaded, "the store written back loads to other values");
    return 0;
}
