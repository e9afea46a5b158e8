// Feeds arbitrary bytes to the decoder of the screening program's compressed data files: the date
// head and every block until the end, each failure being one of the decoder's typed errors.
//
// Input: byte 0 picks the bar count (1, 3 or 5 hundred) and whether the file is the margin
// kind's; the rest is the compressed file.
#include "screening/engine/QVSMainte.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const int hundreds[] = {1, 3, 5};
    const int h = hundreds[(data[0] & 0x7F) % 3];
    const bool margin = (data[0] & 0x80) != 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    qv::scr::TCompressedReader reader(bytes, margin);
    std::vector<int32_t> dates;
    // A short head is itself a failure; the blocks are still decoded to reach the error paths.
    reader.readDateHead(h, dates);
    qv::scr::TDecodedBlock block;
    try {
        while (reader.next(block)) {
            if (block.bars.size() > 500 || block.margins.size() > 500 || block.splits.size() > 20)
                __builtin_trap();
        }
    } catch (const qv::scr::DecodeFailure&) {
    } catch (const qv::scr::ReservedKindFailure&) {
    } catch (const qv::scr::ExpansionError&) {
    }
    return 0;
}
