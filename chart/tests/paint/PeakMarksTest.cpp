// The dominance step of the peak labels gives the marks of the bar-by-bar window scan.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chart/paint/PeakMarks.h"

using namespace qv;

namespace {

// The scan as the labels first did it: every marked bar looks at each bar of its window.
void scan(const std::vector<TChartBar>& b, int n, int w, std::vector<char>& hm, std::vector<char>& lm)
{
    auto H = [&](int j) { return b[size_t(j)].High; };
    auto L = [&](int j) { return b[size_t(j)].Low; };
    for (int j = n - 1; j >= 1; --j) {
        if (hm[size_t(j)])
            for (int c = std::min(j + w, n); c >= j + 1; --c) {
                if (hm[size_t(c)] && H(c) < H(j))
                    hm[size_t(c)] = 0;
                if (H(c) >= H(j))
                    hm[size_t(j)] = 0;
            }
        if (lm[size_t(j)])
            for (int c = std::min(j + w, n); c >= j + 1; --c) {
                if (lm[size_t(c)] && L(c) > L(j))
                    lm[size_t(c)] = 0;
                if (L(c) <= L(j))
                    lm[size_t(j)] = 0;
            }
    }
}

TEST(PeakMarks, SameMarksAsTheWindowScan)
{
    uint32_t s = 5;
    auto next = [&s] {
        s = s * 1103515245u + 12345u;
        return s >> 16;
    };
    // Walks with flat stretches and repeated values (ties decide marks), windows short and long.
    for (int trial = 0; trial < 60; ++trial) {
        const int n = 2 + int(next() % 600);
        const int w = trial % 3 == 0 ? 10 : 1 + int(next() % 60);
        const int spread = trial % 4 == 0 ? 2 : 9;
        std::vector<TChartBar> b(size_t(n) + 1);
        int price = 1000;
        for (int j = n; j >= 1; --j) {
            price += int(next() % spread) - spread / 2;
            b[size_t(j)].High = price + int(next() % 3);
            b[size_t(j)].Low = price - int(next() % 3);
        }
        std::vector<char> hm(size_t(n) + 1, 0), lm(size_t(n) + 1, 0);
        for (int j = 1; j < n; ++j) {
            hm[size_t(j)] = next() % 3 != 0;
            lm[size_t(j)] = next() % 3 != 0;
        }
        std::vector<char> wantH = hm, wantL = lm;
        scan(b, n, w, wantH, wantL);
        KeepDominantPeaks(b.data(), n, w, hm, lm);
        EXPECT_EQ(hm, wantH) << "trial " << trial << ", " << n << " bars, window " << w;
        EXPECT_EQ(lm, wantL) << "trial " << trial << ", " << n << " bars, window " << w;
    }
}

} // namespace
