#pragma once
// The reader's command (argument 2: "CODE:", "NEWS:", "MULT:") and the item numbers of the main
// program's and the adviser's messages turned into the news service's file names.

#include <QString>

#include <bitset>
#include <cstdint>
#include <functional>

namespace qv::reader {

struct TReaderCommand {
    int View = 0;       // 0 new, 2 code
    QString Code;       // the code view's code (service text)
    QString TargetItem; // file name to open after the next load
    bool Known = false; // one of the three commands
};

// The characters of a code as the service writes them; the code box takes only these.
const std::bitset<256>& CodeAlphabet();

// toServiceCode turns a code number into the service's code text (the replacement list). A code
// that is not a number is taken as written, upper-cased, when it is at most 4 characters of the code
// alphabet; else the command is not one of the three (it goes into the service's requests).
TReaderCommand DecodeReaderCommand(const QString& command, const std::function<QString(int)>& toServiceCode);

// WM_QV_READERNEWS: item number and 4-digit suffix.
QString NewsMessageTarget(int64_t wParam, int64_t lParam);
// WM_QV_READERMULTI: item number, and the code number in the last 4 digits of lParam.
QString MultiMessageTarget(int64_t wParam, int64_t lParam);

} // namespace qv::reader
