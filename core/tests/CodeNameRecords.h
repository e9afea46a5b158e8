#pragma once
// All-names records built field by field, for the tests of the code searches.
#include "core/protocol/QVSockTables.h"
#include "platform/text/Sjis.h"

#include <QString>

#include <cstdint>

namespace qv::test {

// Number, 4-character code text, name (cut to 12 Shift-JIS bytes) and market flags.
inline TCodeNameRec CodeNameRecord(uint16_t no, const char* code, const QString& name, uint8_t flags)
{
    TCodeNameRec r;
    r.setCodeNo(no);
    r.setName(toSjis(name));
    r.setFlags(flags);
    r.setCodeText(QByteArray(code, 4));
    return r;
}

} // namespace qv::test
