#pragma once
// One machine-readable line of a side-by-side program, for scripts/bench.sh to read instead of the
// display text: "RESULT", then tab-separated key=value fields (a value may hold blanks, never a tab).
#include <cstdio>
#include <string>

namespace qvbench {

class ResultLine {
public:
    explicit ResultLine(const std::string& figure) { add("figure", figure); }
    ResultLine& add(const char* key, const std::string& value)
    {
        line_ += '\t';
        line_ += key;
        line_ += '=';
        line_ += value;
        return *this;
    }
    ResultLine& add(const char* key, double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", value);
        return add(key, std::string(text));
    }
    ResultLine& add(const char* key, int value) { return add(key, std::to_string(value)); }
    void print() const { std::printf("%s\n", line_.c_str()); }

private:
    std::string line_ = "RESULT";
};

} // namespace qvbench
