// Prints the per-user settings store as text: the whole store, or with a key path argument
// that key's values and those of its subkeys.
#include "platform/settings/Registry.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

// Prints a key's own values before going down into its subkeys, depth first. The full path is
// rebuilt at each level, so every heading can be read alone. A key without values still gets its
// heading and a blank line.
void printKey(qv::Registry& reg, const QString& key, QTextStream& out)
{
    out << '[' << key << "]\n";
    for (const QString& name : reg.valueNames(key)) {
        out << '"' << name << "\"=";
        // The read calls below are dereferenced without a check, so each must match the type
        // reported here.
        switch (reg.valueType(key, name)) {
        case qv::RegType::DWord:
            // Eight hex digits followed by the same 32 bits read as signed: 16 prints as 00000010
            // (16) and 4294967295 as ffffffff (-1).
            out << "dword:" << QString::number(*reg.readDword(key, name), 16).rightJustified(8, u'0') << " ("
                << qint32(*reg.readDword(key, name)) << ")\n";
            break;
        case qv::RegType::String:
            // Backslashes must be doubled before quotes are escaped; in the other order the
            // backslash added for a quote would be doubled as well.
            out << '"'
                << reg.readString(key, name)
                       ->replace(u'\\', QStringLiteral("\\\\"))
                       .replace(u'"', QStringLiteral("\\\""))
                << "\"\n";
            break;
        case qv::RegType::Binary:
            out << "hex:" << reg.readBinary(key, name)->toHex(',') << '\n';
            break;
        case qv::RegType::None:
            out << "(unreadable)\n";
            break;
        }
    }
    out << '\n';
    for (const QString& sub : reg.subKeys(key))
        printKey(reg, key + u'\\' + sub, out);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    qv::Registry& reg = qv::Registry::currentUser();
    if (args.contains(QStringLiteral("-h")) || args.contains(QStringLiteral("--help"))) {
        out << "usage: qvregdump [key path]\n"
               "Prints the settings store ($QV_SETTINGS_DIR/registry.reg or ~/.config/quorvel/registry.reg).\n";
        return 0;
    }
    if (args.isEmpty()) {
        out << reg.dump();
        return 0;
    }
    const QString key = args.first();
    // A missing key is reported on stderr with exit code 1, so the standard output stays empty for
    // a calling script.
    if (!reg.keyExists(key)) {
        QTextStream(stderr) << "qvregdump: no key " << key << '\n';
        return 1;
    }
    printKey(reg, key, out);
    return 0;
}
