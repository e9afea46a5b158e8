#pragma once
// Condition rows built field by field, for the tests and benchmarks of the searches.
#include "screening/engine/ConditionFile.h"

#include <cstdint>
#include <vector>

namespace qv::scr {

// Indicator and criterion, bounds, bar counts, periods, modes and fuzzy group; the evaluation
// period follows the criterion's period field.
inline TConditionRow ConditionRow(int ind, int crit, double lo, double hi, std::vector<int> bars = {}, int p1 = 1,
                                  int p2 = 2, int p3 = 1, int m1 = 4, int m2 = 4, int group = 255)
{
    TConditionRow r;
    r.IndicatorId = uint8_t(ind);
    r.CriterionId = uint8_t(crit);
    r.Period1 = uint16_t(p1);
    r.Period2 = uint16_t(p2);
    r.Period3 = uint16_t(p3);
    const TCriterionSpec* s = CriterionSpec(ind, crit);
    const int f = s ? s->evalPeriodField() : 0;
    r.EvalPeriod = f == 1 ? r.Period1 : f == 2 ? r.Period2 : f == 3 ? r.Period3 : 0xFFFF;
    for (size_t k = 0; k < bars.size(); ++k)
        r.BarCount[k] = uint16_t(bars[k]);
    r.Mode1 = uint16_t(m1);
    r.Mode2 = uint16_t(m2);
    r.setLower(lo);
    r.setUpper(hi);
    r.FuzzyGroup = uint8_t(group);
    return r;
}

} // namespace qv::scr
