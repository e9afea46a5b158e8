#pragma once
// All-names records built field by field, for the tests of the code searches.
#include "core/protocol/QVSockTables.h"
#include "platform/text/Sjis.h"

#include <QString>

#include <cstdint>
#include <cstring>

namespace qv::test {

// Number, 4-character code text, name (cut to 12 Shift-JIS bytes) and market flags.
inline TCodeNameRec CodeNameRecord(uint16_t no, const char* code, const QString& name, uint8_t flags)
{
    TCodeNameRec r;
    r.setU16(0, no);
    const QByteArray n = toSjis(name).left(12);
    std::memcpy(r.b.data() + 2, n.constData(), static_cast<size_t>(n.size()));
    r.b[14] = flags;
    std::memcpy(r.b.data() + 15, code, 4);
    return r;
}

} // namespace qv::test
