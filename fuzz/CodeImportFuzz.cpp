// The code import of the registration dialog and the 225 editor, fed any text file: the status
// agrees with the bytes, at most 225 codes of code-entry form come out, and the codes exported
// the way the registration dialog writes its lists ("code+market,name,upper,lower,item") import
// again to the same codes.
#include "FuzzFiles.h"
#include "core/codes/StockCodes.h"
#include "mainwin/engine/CodeListFile.h"
#include "platform/text/TextFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace qv;
using qv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::clearWorkDir();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = fuzz::workFile(QStringLiteral("Key.txt"));
    fuzz::writeBytes(path, bytes);

    const TImportResult r = ImportCodesFromText(path);
    const bool control = std::any_of(bytes.begin(), bytes.end(), [](char ch) {
        const auto b = static_cast<unsigned char>(ch);
        return b < 32 && b != 9 && b != 10 && b != 13;
    });
    if (bytes.isEmpty()) {
        check(r.Status == ImportStatus::EmptyFile, "an empty file is not reported as empty");
        return 0;
    }
    if (control) {
        check(r.Status == ImportStatus::NotText, "a file with control bytes is taken as text");
        return 0;
    }
    check(r.Status == ImportStatus::Ok || r.Status == ImportStatus::NoCodes, "a text file gave another status");
    check((r.Status == ImportStatus::Ok) == !r.Codes.empty(), "the status disagrees with the codes");
    check(int(r.Codes.size()) <= kImportCapacity, "more codes than an import holds");
    check(r.Column >= 0 && r.Column < 10, "the voted column is out of range");
    for (const TImportCode& c : r.Codes) {
        check(c.Code.size() == 4 && IsCodeEntryText(c.Code), "an imported code is not of code form");
        check(c.Market <= 5, "an imported market is out of range");
    }
    if (r.Codes.empty())
        return 0;

    // The first distinct codes as a list of the registration dialog holds them, exported.
    std::vector<TImportCode> listed;
    for (const TImportCode& c : r.Codes) {
        if (int(listed.size()) >= kRegListCapacity)
            break;
        if (std::none_of(listed.begin(), listed.end(),
                         [&](const TImportCode& o) { return o.Code == c.Code && o.Market == c.Market; }))
            listed.push_back(c);
    }
    QStringList lines;
    for (const TImportCode& c : listed)
        lines << c.Code + QString::number(c.Market) + QStringLiteral(",,,,");
    const QString exported = fuzz::workFile(QStringLiteral("export.txt"));
    check(writeSjisLines(exported, lines).ok(), "the export could not be written");
    const TImportResult again = ImportCodesFromText(exported);
    check(again.Status == ImportStatus::Ok && again.Codes.size() == listed.size(),
          "the export imports to another count");
    for (size_t i = 0; i < listed.size(); ++i)
        check(again.Codes[i].Code == listed[i].Code && again.Codes[i].Market == listed[i].Market,
              "an exported code imports differently");
    return 0;
}
