#pragma once
// Band hatching as the chart set it before its dots were batched: one pixel at a time.
#include <algorithm>

#include "chart/model/RirarDraw.h"
#include "platform/canvas/Canvas.h"

namespace qv::test {

// In each band column from the one holding x on, every fourth row strictly between the traced
// edges, the rows moving by two from one column to the next; colour b where the mode picks it
// (1: edge B above edge A, 2: edge B not above it), else colour a.
inline void hatchDotByDot(TRirarDraw& e, int x, TColor a, int mode, TColor b)
{
    const auto &A = e.BandEdgeA(), &B = e.BandEdgeB();
    int phase = 0;
    for (size_t i = 0; i < A.size() && i < B.size(); ++i) {
        if (i + 1 < A.size() && A[i + 1].x <= x)
            continue; // left of the column holding x
        const int ya = A[i].y, yb = B[i].y;
        if (ya == kEmpty || yb == kEmpty)
            continue;
        const bool pickB = (mode == 1 && yb < ya) || (mode == 2 && yb >= ya);
        for (int y = std::min(ya, yb) + 1; y < std::max(ya, yb); ++y)
            if (y % 4 == phase)
                e.ChartImage()->SetPixel(A[i].x, y, pickB ? b : a);
        phase = 2 - phase;
    }
}

} // namespace qv::test
