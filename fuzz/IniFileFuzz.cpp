// Ini files (QVdebug.ini and the programs' own) as any bytes: the reader's answers agree with
// each other (listed sections and keys exist, the first of repeated ones wins), and the values
// written out again as an ini file read back the same.
#include "FuzzFiles.h"
#include "platform/settings/IniFile.h"
#include "platform/text/Format.h"
#include "platform/text/TextFile.h"

#include <cstddef>
#include <cstdint>

using namespace qv;
using qv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::clearWorkDir();
    const QString path = fuzz::workFile(QStringLiteral("QVdebug.ini"));
    fuzz::writeBytes(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    const IniFile ini(path);
    check(ini.exists(), "an existing ini file reads as missing");
    // The debug server list: IP Index and IP01 .. IP20.
    (void)ini.ReadInteger(QStringLiteral("IP"), QStringLiteral("Index"), 0);
    for (int n = 1; n <= 20; ++n)
        (void)ini.ReadString(QStringLiteral("IP"), QStringLiteral("IP%1").arg(n, 2, 10, QLatin1Char('0')), QString());

    QStringList lines;
    bool codable = true; // every name and value survives the code page of a written copy
    auto note = [&codable](const QString& t) { codable = codable && fuzz::throughSjis(t) == t; };
    const QStringList sections = ini.ReadSections();
    for (const QString& s : sections) {
        check(ini.SectionExists(s), "a listed section does not exist");
        note(s);
        lines << u'[' + s + u']';
        for (const QString& k : ini.ReadSection(s)) {
            check(ini.ValueExists(s, k), "a listed key does not exist");
            const QString v = ini.ReadString(s, k, QString());
            check(ini.ReadInteger(s, k, 7) == StrToIntDef(v, 7), "the integer reading disagrees with the text");
            note(k);
            note(v);
            // Quotes keep the value's own blanks and quotes.
            lines << k + QStringLiteral("=\"") + v + u'"';
        }
    }
    if (!codable)
        return 0;
    const QString copy = fuzz::workFile(QStringLiteral("copy.ini"));
    check(writeSjisLines(copy, lines).ok(), "the copy could not be written");
    const IniFile again(copy);
    check(again.ReadSections() == sections, "the copy has other sections");
    for (const QString& s : sections) {
        const QStringList keys = ini.ReadSection(s);
        check(again.ReadSection(s) == keys, "a section of the copy has other keys");
        for (const QString& k : keys)
            check(again.ReadString(s, k, QString()) == ini.ReadString(s, k, QString()),
                  "a value of the copy reads differently");
    }
    return 0;
}
