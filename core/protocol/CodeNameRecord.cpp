#include "core/protocol/CodeNameRecord.h"

#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

const char* at(const TCodeNameRec& r, int offset) { return reinterpret_cast<const char*>(r.b.data()) + offset; }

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

} // namespace qv
