#pragma once
// Little-endian field access for fixed-layout records (wire and file bytes).
// Offsets are byte offsets from the record start; callers check the record size once.

#include <cstdint>
#include <cstring>

#include <QByteArray>

namespace qv::le {

template <typename T>
inline T get(const void* base, std::size_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const char*>(base) + offset, sizeof(T));
    return v; // x86-64 and aarch64 Linux are little-endian
}

template <typename T>
inline void put(void* base, std::size_t offset, T v)
{
    std::memcpy(static_cast<char*>(base) + offset, &v, sizeof(T));
}

inline int16_t i16(const void* b, std::size_t o) { return get<int16_t>(b, o); }
inline uint16_t u16(const void* b, std::size_t o) { return get<uint16_t>(b, o); }
inline int32_t i32(const void* b, std::size_t o) { return get<int32_t>(b, o); }
inline uint32_t u32(const void* b, std::size_t o) { return get<uint32_t>(b, o); }
inline int64_t i64(const void* b, std::size_t o) { return get<int64_t>(b, o); }
inline double f64(const void* b, std::size_t o) { return get<double>(b, o); }

// Appends a value's bytes to a growing record.
template <typename T>
inline void append(QByteArray& out, T v)
{
    out.append(reinterpret_cast<const char*>(&v), sizeof(T));
}

} // namespace qv::le
