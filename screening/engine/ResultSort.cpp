/*
 * Reorders hit records in place, with positions counted from 1 and both ends included. The three
 * sorts differ only in the key they pass to sortBy, which limits the range to the hits that exist,
 * so too wide a range does no harm. SortEqualRunsByCode compares neighbours only and therefore
 * belongs after a sort that has brought equal values together.
 */
#include "screening/engine/ResultSort.h"

#include "screening/engine/ConditionFile.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace qv::scr {

namespace {

// The hits first..last ordered by key through a table of pointers, O(n log n) also on hits
// that are already in order (the normal case). Hits the key leaves equal keep target order.
template <class Key>
void sortBy(std::vector<THitRecord>& h, int first, int last, bool descending, Key key)
{
    first = std::max(first, 1);
    last = std::min(last, int(h.size()));
    if (last - first < 1)
        return;
    std::vector<const THitRecord*> order;
    order.reserve(size_t(last - first + 1));
    for (int i = first; i <= last; ++i)
        order.push_back(&h[size_t(i - 1)]);
    // Descending turns round only the key comparison. Ties go by rising HitNo both ways, which
    // std::sort, not being stable, would not keep by itself.
    std::sort(order.begin(), order.end(), [&](const THitRecord* a, const THitRecord* b) {
        const auto ka = key(*a);
        const auto kb = key(*b);
        if (ka < kb)
            return !descending;
        if (kb < ka)
            return descending;
        return a->HitNo < b->HitNo;
    });
    // The pointers refer into h, so the records are copied out in full before any is overwritten.
    std::vector<THitRecord> sorted;
    sorted.reserve(order.size());
    for (const THitRecord* p : order)
        sorted.push_back(*p);
    std::move(sorted.begin(), sorted.end(), h.begin() + (first - 1));
}

// The 4 code bytes as a big-endian number: compares as the bytes do.
uint32_t codeText(const THitRecord& h)
{
    // Unsigned bytes keep values from 0x80 up above ASCII; "1301" gives 0x31333031.
    const auto* b = reinterpret_cast<const unsigned char*>(h.CodeText.data());
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

double valueOf(const THitRecord& h, int k) { return real48ToDouble(h.Values[size_t(k - 1)]); }

} // namespace

void SortHitsByKey(std::vector<THitRecord>& hits, int first, int last, int key, bool descending)
{
    switch (key) {
    case 1:
        sortBy(hits, first, last, descending, [](const THitRecord& h) { return int(h.HitNo); });
        break;
    case 2:
        sortBy(hits, first, last, descending, [](const THitRecord& h) { return int32_t(h.Time); });
        break;
    case 3:
        sortBy(hits, first, last, descending, codeText);
        break;
    default:
        sortBy(hits, first, last, descending, [](const THitRecord& h) { return int(h.Kind); });
        break;
    }
}

void SortHitsByValue(std::vector<THitRecord>& hits, int first, int last, int k, bool descending)
{
    // Any other k would index outside Values, so the hits stay as they are.
    if (k < 1 || k > kConditionColumns)
        return;
    sortBy(hits, first, last, descending, [k](const THitRecord& h) { return valueOf(h, k); });
}

void SortHitsByName(std::vector<THitRecord>& hits, int first, int last, bool descending)
{
    sortBy(hits, first, last, descending, [](const THitRecord& h) { return h.name(); });
}

void ExchangeHitRange(std::vector<THitRecord>& hits, int first, int last)
{
    first = std::max(first, 1);
    last = std::min(last, int(hits.size()));
    while (first < last)
        std::swap(hits[size_t(first++ - 1)], hits[size_t(last-- - 1)]);
}

// Two passes over all hits, first the computable and then the rest, keep the order within both
// groups.
void MoveUncomputableLast(std::vector<THitRecord>& hits, int k)
{
    if (k < 1 || k > kConditionColumns)
        return;
    std::vector<THitRecord> out;
    out.reserve(hits.size());
    for (const THitRecord& h : hits)
        if (!FloatEq(valueOf(h, k), kNotComputable))
            out.push_back(h);
    for (const THitRecord& h : hits)
        if (FloatEq(valueOf(h, k), kNotComputable))
            out.push_back(h);
    hits.swap(out);
}

void SortEqualRunsByCode(std::vector<THitRecord>& hits, int first, int last, int kind)
{
    auto kindValue = [kind](const THitRecord& h) -> double {
        if (kind == 1)
            return int32_t(h.Time);
        if (kind == 3)
            return h.Code;
        if (kind == 5)
            return h.Kind;
        if (kind >= 6 && kind <= 25) {
            const double v = valueOf(h, kind - 5);
            // Values are compared as rounded to two decimals, so 1.229 and 1.234 both count as
            // 1.23 and fall into one run, which then goes by code whatever the third decimal.
            return QByteArray::number(v, 'f', 2).toDouble();
        }
        return h.HitNo;
    };
    first = std::max(first, 1);
    last = std::min(last, int(hits.size()));
    int a = first;
    while (a < last) {
        const double v = kindValue(hits[size_t(a - 1)]);
        int b = a;
        // hits[b] is the hit at position b + 1. With values 5, 5, 7 from position 1, b stops at 2,
        // positions 1-2 are sorted and the scan goes on at 3.
        while (b < last && FloatEq(kindValue(hits[size_t(b)]), v))
            ++b;
        if (b > a) {
            SortHitsByKey(hits, a, b, 3, false);
            a = b + 1;
        } else {
            ++a;
        }
    }
}

} // namespace qv::scr
