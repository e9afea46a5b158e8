#pragma once
// A search condition: its record in memory, its file QVSEL<nnn>.JKN, the two vocabularies, the
// table of which criteria apply to which indicator, the admissible bound ranges and the tolerant
// real comparisons the judge, the kernels and the result grids share.

#include "screening/engine/QVSFio.h"

#include "platform/text/Real48.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace qv::scr {

inline constexpr int kConditionRows = 20;
inline constexpr int kConditionRowSize = 45;
inline constexpr int kConditionHeadSize = 35;
inline constexpr int kConditionBlockSize = 50;
inline constexpr int kConditionFormatMark = 9;
inline constexpr int kNoConditionNumber = 1000;

// Marks of values.
inline constexpr double kNotComputable = 999999999999.0;
inline constexpr double kOverflow = 999999999998.0;
inline constexpr double kNegOverflow = 999999999997.0;
inline constexpr double kFound = -1.0;

// Comparisons with the tolerance 0.00001.
inline bool FloatEq(double a, double b)
{
    const double d = a - b;
    return (d < 0 ? -d : d) < 0.00001;
}
inline bool FloatIsZero(double a) { return FloatEq(a, 0.0); }
inline bool FloatGE(double a, double b) { return a > b || FloatEq(a, b); }
inline bool FloatLE(double a, double b) { return a < b || FloatEq(a, b); }
inline bool IsNotComputable(double v) { return FloatEq(v, kNotComputable); }

// The 6-byte real nearest to v, as a double (the value a condition or result file can hold).
double Real48Nearest(double v);
Real48Bytes ToReal48(double v); // nearest; 0 for values a 6-byte real cannot hold

// 45 bytes.
struct TConditionRow {
    uint8_t IndicatorId = 255;
    uint8_t CriterionId = 255;
    uint16_t Period1 = 0xFFFF, Period2 = 0xFFFF, Period3 = 0xFFFF, Period4 = 0xFFFF;
    uint16_t EvalPeriod = 0xFFFF;
    std::array<uint16_t, 8> BarCount{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    uint16_t Mode1 = 0xFFFF, Mode2 = 0xFFFF;
    Real48Bytes LowerBound{0xA8, 0xFF, 0x0F, 0xA5, 0xD4, 0x68};
    Real48Bytes UpperBound{0xA8, 0xFF, 0x0F, 0xA5, 0xD4, 0x68};
    uint8_t FuzzyGroup = 255;
    bool operator==(const TConditionRow&) const = default;

    bool isEmpty() const { return IndicatorId == 0 || IndicatorId == 255; }
    double lower() const { return real48ToDouble(LowerBound); }
    double upper() const { return real48ToDouble(UpperBound); }
    void setLower(double v) { LowerBound = ToReal48(v); }
    void setUpper(double v) { UpperBound = ToReal48(v); }
    // BarCount1..8 by their 1-based number.
    uint16_t bar(int k) const { return BarCount[size_t(k - 1)]; }

    static TConditionRow parse(const char* p);
    void serialise(char* p) const;
};

struct TConditionRecord {
    uint8_t BarKind = 1;
    std::array<char, 32> Title{};
    uint8_t FormatMark = kConditionFormatMark;
    uint8_t RowCount = 0;
    std::array<TConditionRow, kConditionRows> Rows{};
    bool operator==(const TConditionRecord&) const = default;

    QString title() const;
    void setTitle(const QString& title); // cut at a whole character within 32 bytes, blank padded
};

QString ConditionFileName(int number); // QVSEL<nnn>.JKN

// The condition file over a data folder; messages go to the folder's message sink.
bool ReadConditionHeader(TScreenData& data, int number, TConditionRecord& header);
bool ReadConditionFile(TScreenData& data, TConditionRecord& record, int number);
bool WriteConditionFile(TScreenData& data, const TConditionRecord& record, int number);
// Kind 1 condition, 2 result, 3 stock list.
void DeleteNumberedFile(TScreenData& data, int number, int kind);
void FindFreeConditionNumber(TScreenData& data, int& number);

// Vocabularies: the 16-byte entries as they stand (id, blank, name padded with blanks).
const QStringList& IndicatorNameTable();
const QStringList& CriterionNameTable();
QString IndicatorNameEntry(int id); // empty for an id without an entry
QString CriterionNameEntry(int id);
QString IndicatorName(int id); // the name part of the entry (bytes 5-16)
QString CriterionName(int id);

// 17 words of a pair of indicator and criterion (index 0 = word 1).
struct TCriterionSpec {
    std::array<uint16_t, 17> Word{};
    int evalPeriodField() const { return Word[4]; }
    int boundRange() const { return Word[15]; }
    bool offered() const { return Word[16] == 1; }
};
// The pair's entry; nullptr for a technical indicator with a financial criterion, the reverse,
// or ids outside both blocks.
const TCriterionSpec* CriterionSpec(int indicatorId, int criterionId);

struct TBoundRange {
    double Lowest = -999999999999.0;
    double Highest = 999999999999.0;
};
inline constexpr int kBoundRanges = 30;
// Entry 0-29 as 6-byte reals; entry 0 is the unbounded range.
const TBoundRange& BoundRangeTable(int index);

} // namespace qv::scr
