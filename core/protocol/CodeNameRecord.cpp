/*
 * Reads and writes the fields of a code-name record straight in its byte array, at the header's
 * offsets, so parsing and serialising are plain copies of the whole array. Text getters stop at
 * the first zero byte, byte getters return the full field. The sort key lies over part of the code
 * text and the market byte, so SortCodeRecords expects records that carry a key there instead.
 */
#include "core/protocol/CodeNameRecord.h"

#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qv {

namespace {

const char* at(const TCodeNameRec& r, int offset) { return reinterpret_cast<const char*>(r.b.data()) + offset; }

// Clears the whole field before copying, so a shorter value leaves no old bytes behind it. `bytes`
// must not be a view of the same field, which would already be zero when it is copied.
void putBytes(TCodeNameRec& r, int offset, int size, QByteArrayView bytes)
{
    uint8_t* p = r.b.data() + offset;
    std::fill_n(p, size, uint8_t(0));
    std::memcpy(p, bytes.data(), size_t(std::min<qsizetype>(bytes.size(), size)));
}

} // namespace

uint16_t TCodeNameRec::CodeNo() const { return le::u16(b.data(), kNumberAt); }

QByteArrayView TCodeNameRec::NameBytes() const { return QByteArrayView(at(*this, kNameAt), kNameSize); }

QByteArray TCodeNameRec::NameSjis() const
{
    return QByteArray(at(*this, kNameAt), qsizetype(qstrnlen(at(*this, kNameAt), kNameSize)));
}

QString TCodeNameRec::Name() const { return fromSjis(NameSjis()); }

QByteArrayView TCodeNameRec::CodeTextBytes() const { return QByteArrayView(at(*this, kCodeTextAt), kCodeTextSize); }

QString TCodeNameRec::CodeText() const
{
    return QString::fromLatin1(at(*this, kCodeTextAt), qsizetype(qstrnlen(at(*this, kCodeTextAt), kCodeTextSize)));
}

void TCodeNameRec::setCodeNo(uint16_t no) { le::put<uint16_t>(b.data(), kNumberAt, no); }

void TCodeNameRec::setName(QByteArrayView sjis) { putBytes(*this, kNameAt, kNameSize, sjis); }

void TCodeNameRec::setCodeText(QByteArrayView text) { putBytes(*this, kCodeTextAt, kCodeTextSize, text); }

TCodeNameRec TCodeNameRec::parse(const char* p)
{
    TCodeNameRec r;
    std::memcpy(r.b.data(), p, r.b.size());
    return r;
}

void TCodeNameRec::serialise(char* p) const { std::memcpy(p, b.data(), b.size()); }

int32_t TCodeNameRec::SortKey() const { return le::i32(b.data(), kSortKeyAt); }

void TCodeNameRec::setSortKey(int32_t key) { le::put<int32_t>(b.data(), kSortKeyAt, key); }

void SortCodeRecords(int first, int last, std::span<TCodeNameRec> records)
{
    const int count = int(records.size());
    if (first < 1 || last > count || first >= last)
        return;
    auto key = [&](int i) { return records[size_t(i - 1)].SortKey(); };
    // Held by value because the swaps below can move the pivot's record. Records with equal keys
    // may change their order.
    const int32_t pivot = key(first);
    int i = first;
    int j = last;
    do {
        while (key(i) < pivot)
            ++i;
        while (key(j) > pivot)
            --j;
        if (i <= j) {
            std::swap(records[size_t(i - 1)], records[size_t(j - 1)]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (first < j)
        SortCodeRecords(first, j, records);
    if (i < last)
        SortCodeRecords(i, last, records);
}

} // namespace qv
