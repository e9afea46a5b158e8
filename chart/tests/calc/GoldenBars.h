#pragma once
// The fixed 500-bar series the golden indicator values were computed on: one row a bar of
// number, date, open, high, low, close and volume.
#include <array>
#include <cstddef>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "chart/calc/QVCalc.h"

namespace qv::test {

using GoldenBarRow = std::array<int, 7>;

inline std::vector<GoldenBarRow> goldenBarRows(std::size_t count = std::numeric_limits<std::size_t>::max())
{
    std::ifstream in(QV_SOURCE_DIR "/scripts/gen/ttr_bars.csv");
    std::vector<GoldenBarRow> rows;
    std::string line;
    std::getline(in, line); // column names
    while (rows.size() < count && std::getline(in, line)) {
        std::stringstream ss(line);
        GoldenBarRow r{};
        for (int& x : r) {
            std::string f;
            std::getline(ss, f, ',');
            x = std::stoi(f);
        }
        rows.push_back(r);
    }
    return rows;
}

// The golden rows as calculation bars, bar 1 first.
inline std::vector<TCalcBar> goldenCalcBars(std::size_t count = std::numeric_limits<std::size_t>::max())
{
    std::vector<TCalcBar> bars;
    for (const GoldenBarRow& r : goldenBarRows(count)) {
        TCalcBar b;
        b.Key = r[1];
        b.Open = r[2];
        b.High = r[3];
        b.Low = r[4];
        b.Close = r[5];
        b.Volume = r[6];
        bars.push_back(b);
    }
    return bars;
}

} // namespace qv::test
