// Feeds arbitrary bytes to the news reader's start command from the main program (argument 2:
// "CODE:", "NEWS:", "MULT:"), with the code replacement list the service gives, and to the item
// numbers of the main program's and the adviser's messages. The command's code goes into the
// news service's requests: it is one the list gives, or of the code alphabet.
//
// Input: the command as the program's argument (UTF-8); its first 16 bytes are also the two
// numbers of a message.
#include "fuzz/FuzzFiles.h"
#include "reader/engine/NewsClient.h"
#include "reader/engine/ReaderCommand.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace qv;
using namespace qv::reader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TNewsClient* client = [] {
        auto* c = new TNewsClient;
        c->ReadReplacements(QStringLiteral("x,130A,,,1301\nx,25935,,,2593\nx,ABCD\n"));
        return c;
    }();
    const QString command = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const TReaderCommand r = DecodeReaderCommand(command, [](int n) { return client->ToServiceCode(n); });
    const QString word = command.left(5).toUpper();
    const bool known =
        word == QLatin1String("CODE:") || word == QLatin1String("NEWS:") || word == QLatin1String("MULT:");
    fuzz::check(!r.Known || known, "none but the three commands");
    if (!r.Known)
        fuzz::check(r.View == 0 && r.Code.isEmpty() && r.TargetItem.isEmpty(), "another text changes nothing");
    fuzz::check(r.View == 0 || r.View == 2, "the new or the code view");
    fuzz::check(r.TargetItem.size() <= 14, "an item name of at most 14 characters");
    // The code goes into the service's requests: one of the list, or its own alphabet.
    bool listed = false;
    for (const auto& [code, number] : client->Replacements)
        listed = listed || r.Code == code;
    bool plain = r.Code.size() <= 4;
    for (QChar c : r.Code)
        plain = plain && c.unicode() < 256 && CodeAlphabet().test(c.unicode());
    fuzz::check(listed || plain, "a code of at most 4 characters of the code alphabet or one of the list");

    if (size >= 16) {
        int64_t w = 0, l = 0;
        std::memcpy(&w, data, 8);
        std::memcpy(&l, data + 8, 8);
        (void)NewsMessageTarget(w, l);
        (void)MultiMessageTarget(w, l);
    }
    return 0;
}
