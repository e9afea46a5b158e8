/*
 * Looks up stock markets by their digit in one constant table and turns the digit into texts for
 * display and choice. An unknown digit yields no row, which the text functions answer with an
 * empty name, "----" or "優先".
 */
#include "core/MarketDigit.h"

#include <algorithm>

namespace qv {

namespace {

using D = TMarketDigit;

constexpr TMarketInfo kMarkets[] = {
    // digit         name     label  choice
    {D::Index, "指数", true, false},  {D::Tokyo, "東証", true, true},      {D::Osaka, "大証", true, false},
    {D::Nagoya, "名証", true, true},  {D::Hercules, "ＨＣ", false, false}, {D::Fukuoka, "福証", true, true},
    {D::Sapporo, "札証", true, true}, {D::Jasdaq, "ＪＱ", false, false},
};

} // namespace

std::span<const TMarketInfo> Markets() { return kMarkets; }

const TMarketInfo* FindMarket(int digit)
{
    const auto it = std::find_if(std::begin(kMarkets), std::end(kMarkets),
                                 [digit](const TMarketInfo& m) { return digit == m.Digit; });
    return it == std::end(kMarkets) ? nullptr : &*it;
}

QString MarketName(int digit)
{
    const TMarketInfo* m = FindMarket(digit);
    return m ? QString::fromUtf8(m->Name) : QString();
}

QString MarketLabel(int digit)
{
    const TMarketInfo* m = FindMarket(digit);
    // A known market can still lack a label: Jasdaq has a name, but its row is not labelled, so it
    // shows "----" like an unknown digit.
    return m && m->Labelled ? QString::fromUtf8(m->Name) : QStringLiteral("----");
}

bool IsChoiceMarket(int digit)
{
    const TMarketInfo* m = FindMarket(digit);
    return m && m->Choice;
}

QString MarketChoiceName(int digit) { return IsChoiceMarket(digit) ? MarketName(digit) : QStringLiteral("優先"); }

} // namespace qv
