/*
 * Turns reply bytes into plain structs that tests can compare. parseFrame takes ten bytes off each
 * end of a reply and leaves the payload; the record functions then read fixed offsets counted from
 * the start of the bytes they are given, while minuteDay takes an offset to its block. They all
 * decode through the small field readers at the top and keep no state between calls. None of the
 * record functions checks the length, so the caller must pass a whole record. applyBoardUpdate
 * stays on raw bytes, and board500 can read its result.
 */
#pragma once
// An independent byte-level reader of the data server's replies, written from the record
// layouts (offsets, sizes, little-endian integers, Shift-JIS texts). It shares nothing with the
// server's writers, so a wrong offset on either side shows up as a test failure.

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"

namespace wire {

// The largest int32_t. The readers do not translate it, so compare a field with it before doing
// arithmetic: adding one would overflow.
constexpr int32_t kEmpty = 2147483647;

// The helper gets a pointer and an offset but no size, so the four bytes from o must lie inside b.
inline int32_t i32(const QByteArray& b, int o) { return qv::le::i32(b.constData(), size_t(o)); }
inline uint16_t u16(const QByteArray& b, int o) { return qv::le::u16(b.constData(), size_t(o)); }
inline int16_t i16(const QByteArray& b, int o) { return qv::le::i16(b.constData(), size_t(o)); }
inline uint8_t u8(const QByteArray& b, int o) { return uint8_t(b.at(o)); }
// n counts bytes, not characters: a 12-byte field holds at most six double-byte ones. Trimming
// drops the padding spaces.
inline QString text(const QByteArray& b, int o, int n) { return qv::fromSjis(b.constData() + o, n).trimmed(); }

// 6-byte real: exponent byte biased by 129 (0 = zero), 39-bit fraction, sign in the top bit.
inline double real48(const QByteArray& b, int o)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + o);
    if (p[0] == 0)
        return 0.0;
    uint64_t f = 0;
    for (int i = 0; i < 5; ++i)
        f |= uint64_t(p[1 + i]) << (8 * i);
    // The sign shares the top byte with the fraction, so it is read before the mask clears it.
    bool negative = (f >> 39) & 1;
    f &= (1ull << 39) - 1;
    // The leading 1 is not stored. Exponent byte 130 with a last byte of 0x40 gives a fraction of
    // 0.5, so 1.5 x 2 = 3.0; a last byte of 0xC0 gives -3.0.
    double v = (1.0 + double(f) / double(1ull << 39)) * std::ldexp(1.0, int(p[0]) - 129);
    return negative ? -v : v;
}

struct Frame {
    bool ok = false;       // "ANS" head and "END" tail present
    QByteArray head, tail; // 10 bytes each
    QByteArray payload;
    int32_t headCount = 0; // bytes 3-6 of the head
};

inline Frame parseFrame(const QByteArray& reply)
{
    Frame f;
    // Under 20 bytes the head and tail would overlap. Exactly 20 is accepted and gives an empty
    // payload.
    if (reply.size() < 20 || !reply.startsWith("ANS"))
        return f;
    f.head = reply.left(10);
    f.tail = reply.right(10);
    if (!f.tail.contains("END"))
        return f;
    f.payload = reply.mid(10, reply.size() - 20);
    // Passed on as read; it is not compared with the payload's size.
    f.headCount = i32(f.head, 3);
    f.ok = true;
    return f;
}

struct Quote130 { // server mode 102
    int32_t date, high, low, price, base;
    uint8_t market, kind, decimals;
    uint16_t number, time;
    QString name, code;
    double split;
};
inline Quote130 quote130(const QByteArray& r)
{
    // Values follow the order of the struct's members, not of the offsets. Swapping two members of
    // the same type would still compile and silently mix up the fields.
    return {i32(r, 0), i32(r, 16), i32(r, 20), i32(r, 24),      i32(r, 49),      u8(r, 4),     u8(r, 71),
            u8(r, 80), u16(r, 5),  u16(r, 69), text(r, 57, 12), text(r, 122, 4), real48(r, 73)};
}

struct Update25 { // server mode 106
    uint8_t market;
    uint16_t number;
    int32_t price;
    uint16_t time;
    QString code;
};
inline Update25 update25(const QByteArray& r) { return {u8(r, 0), u16(r, 1), i32(r, 3), u16(r, 8), text(r, 17, 4)}; }

struct Board500 { // server mode 101 and the chart header
    int32_t date, open, high, low, price, volume, prevClose, ask1, bid1;
    uint8_t market, marketKind, decimals;
    uint16_t number, time;
    QString name, code;
    int32_t sellPrice[5], buyPrice[5];
    uint16_t tradeTime[10];
    int32_t tradePrice[10];
};
inline Board500 board500(const QByteArray& r)
{
    Board500 b{i32(r, 0),       i32(r, 17),      i32(r, 21), i32(r, 25), i32(r, 29), i32(r, 41), i32(r, 54),
               i32(r, 33),      i32(r, 37),      u8(r, 5),   u8(r, 374), u8(r, 420), u16(r, 6),  u16(r, 13),
               text(r, 62, 12), text(r, 450, 4), {},         {},         {},         {}};
    // The first price level stands apart at 33 and 37, the same bytes as ask1 and bid1. The other
    // four follow from 129 in steps of 16, sell price first and buy price 8 bytes on: the last
    // pair is at 177 and 185.
    b.sellPrice[0] = i32(r, 33);
    b.buyPrice[0] = i32(r, 37);
    for (int l = 1; l < 5; ++l) {
        b.sellPrice[l] = i32(r, 129 + (l - 1) * 16);
        b.buyPrice[l] = i32(r, 129 + (l - 1) * 16 + 8);
    }
    for (int k = 0; k < 10; ++k) {
        b.tradeTime[k] = u16(r, 216 + 11 * k);
        b.tradePrice[k] = i32(r, 216 + 11 * k + 2);
    }
    return b;
}

// The board update applied onto a board record, field by field (update offset -> record offset).
inline QByteArray applyBoardUpdate(QByteArray rec, const QByteArray& u)
{
    // Each row is update offset, record offset, length. The 64 bytes at 129 are the four deeper
    // price levels, the 110 at 216 the ten trades of 11 bytes. Date, previous close, name and code
    // are in no row and keep their old values.
    const int map[][3] = {{0, 5, 1},     {1, 6, 2},     {3, 8, 1},     {4, 13, 2},      {6, 15, 2},
                          {8, 17, 36},   {44, 53, 1},   {45, 74, 2},   {47, 76, 1},     {50, 89, 4},
                          {54, 93, 6},   {60, 129, 64}, {124, 193, 1}, {125, 216, 110}, {235, 375, 8},
                          {243, 383, 4}, {247, 387, 4}, {251, 395, 4}, {255, 419, 1}};
    // The update must hold at least 256 bytes. From a shorter one mid() returns fewer bytes than
    // are replaced, which would shrink the record and shift every later field.
    for (const auto& m : map)
        rec.replace(m[1], m[2], u.mid(m[0], m[2]));
    return rec;
}

struct CodeName20 {
    uint16_t number;
    QString name;
    uint8_t flags;
    QString code;
};
inline CodeName20 codeName20(const QByteArray& r) { return {u16(r, 0), text(r, 2, 12), u8(r, 14), text(r, 15, 4)}; }

struct Rank168 {
    uint8_t market;
    uint16_t number;
    QString code, name;
    int32_t open, high, low, price, volume, prevClose;
    uint16_t rank;
    int32_t trades;
    double split;
};
inline Rank168 rank168(const QByteArray& r)
{
    // Market, number, prices, volume and name sit at the same offsets as in board500, but the code
    // is at 9, not 450.
    return {u8(r, 5),   u16(r, 6),  text(r, 9, 4), text(r, 62, 12), i32(r, 17),  i32(r, 21),   i32(r, 25),
            i32(r, 29), i32(r, 41), i32(r, 54),    u16(r, 85),      i32(r, 133), real48(r, 78)};
}

struct Tick29 {
    uint16_t time;
    int32_t price, ask, bid, cumVolume;
};
inline Tick29 tick29(const QByteArray& r) { return {u16(r, 0), i32(r, 4), i32(r, 8), i32(r, 12), i32(r, 16)}; }

struct Exec11 {
    uint16_t time;
    int32_t price, volume;
};
inline Exec11 exec11(const QByteArray& r) { return {u16(r, 0), i32(r, 2), i32(r, 6)}; }

struct MinuteBar20 {
    int32_t open, high, low, close, cumVolume;
};
struct MinuteDay {
    int32_t date = 0;
    std::vector<MinuteBar20> bars;
    int32_t refPrice = 0;
    double split = 0;
    uint16_t filled = 0;
};
// One day block of S slots starting at offset o: 4 + S x 20 + 9 + 9 bytes.
inline MinuteDay minuteDay(const QByteArray& p, int o, int slotCount)
{
    MinuteDay d;
    d.date = i32(p, o);
    for (int j = 0; j < slotCount; ++j) {
        int b = o + 4 + j * 20;
        d.bars.push_back({i32(p, b), i32(p, b + 4), i32(p, b + 8), i32(p, b + 12), i32(p, b + 16)});
    }
    // The trailer starts after the last slot, so a wrong slotCount misreads everything from here
    // on. With o = 0 and two slots, t is 44, the fields are at 45, 54 and 60, and the block ends
    // at 62.
    int t = o + 4 + slotCount * 20;
    d.refPrice = i32(p, t + 1);
    d.split = real48(p, t + 10);
    d.filled = u16(p, t + 16);
    return d;
}

struct DayBar34 {
    int32_t date, open, high, low, close, volume, turnover, split;
};
inline DayBar34 dayBar34(const QByteArray& r)
{
    // The split is a 32-bit integer here, not the 6-byte real of the other records.
    return {i32(r, 0), i32(r, 4), i32(r, 8), i32(r, 12), i32(r, 16), i32(r, 20), i32(r, 24), i32(r, 28)};
}

struct Company6200 {
    uint16_t number;
    uint8_t market;
    QString name, code, overview;
    int32_t price;
};
inline Company6200 company6200(const QByteArray& r)
{
    return {u16(r, 0), u8(r, 2), text(r, 4, 12), text(r, 6155, 4), text(r, 1159, 150), i32(r, 20)};
}

struct MainIndex4066 {
    int16_t number;
    QString name;
    int32_t firstClose, latestDate, current, prevClose;
};
inline MainIndex4066 mainIndex4066(const QByteArray& r)
{
    // The first close is at offset 12 of the series that starts at 30.
    return {i16(r, 0), text(r, 2, 12), i32(r, 30 + 12), i32(r, 4030), i32(r, 4048), i32(r, 4052)};
}

struct SectorIndex5076 {
    int16_t number;
    QString name;
    int32_t firstClose, latestDate, current, prevClose;
};
inline SectorIndex5076 sectorIndex5076(const QByteArray& r)
{
    // Starts like mainIndex4066, but the fields after the series lie 1000 bytes further on, and
    // prevClose 1005.
    return {i16(r, 0), text(r, 2, 12), i32(r, 30 + 12), i32(r, 5030), i32(r, 5048), i32(r, 5057)};
}

} // namespace wire
