#include "screening/engine/ResultSort.h"

#include "screening/engine/ConditionFile.h"

#include <QByteArray>

#include <cmath>
#include <cstring>
#include <utility>

namespace qv::scr {

namespace {

// The quicksort of the result table: the pivot is the first hit's key, not the middle one.
template <class Less>
void quicksort(std::vector<THitRecord>& h, int first, int last, Less less)
{
    while (first < last) {
        const THitRecord pivot = h[size_t(first - 1)];
        int i = first, j = last;
        do {
            while (less(h[size_t(i - 1)], pivot))
                ++i;
            while (less(pivot, h[size_t(j - 1)]))
                --j;
            if (i <= j) {
                std::swap(h[size_t(i - 1)], h[size_t(j - 1)]);
                ++i;
                --j;
            }
        } while (i <= j);
        // The smaller part recursively, the larger in the loop: sorted input stays shallow.
        if (j - first < last - i) {
            if (first < j)
                quicksort(h, first, j, less);
            first = i;
        } else {
            if (i < last)
                quicksort(h, i, last, less);
            last = j;
        }
    }
}

template <class Key>
void sortBy(std::vector<THitRecord>& h, int first, int last, bool descending, Key key)
{
    first = std::max(first, 1);
    last = std::min(last, int(h.size()));
    if (descending)
        quicksort(h, first, last, [&](const THitRecord& a, const THitRecord& b) { return key(b) < key(a); });
    else
        quicksort(h, first, last, [&](const THitRecord& a, const THitRecord& b) { return key(a) < key(b); });
}

// The 4 code bytes as a big-endian number: compares as the bytes do.
uint32_t codeText(const THitRecord& h)
{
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
