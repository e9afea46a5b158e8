/*
 * Answers questions about markets and listing sections from two constant tables. The lookups by
 * digit go through FindMarket, and its nullptr for an unknown digit becomes an empty string, a
 * dash label or the preferred market's name. The box and text functions walk the market table
 * instead, so its row order sets the item positions and which name wins.
 */
#include "core/vocabulary/MarketDigit.h"

#include <algorithm>

namespace qv {

namespace {

using D = TMarketDigit;

constexpr TMarketInfo kMarkets[] = {
    // digit           name    label  choice screening
    {D::Index, "指数", true, false, false},    {D::Tokyo, "東証", true, true, true},
    {D::Osaka, "大証", true, false, true},     {D::Nagoya, "名証", true, true, true},
    {D::Hercules, "ＨＣ", false, false, true}, {D::Fukuoka, "福証", true, true, false},
    {D::Sapporo, "札証", true, true, false},   {D::Jasdaq, "ＪＱ", false, false, true},
};

struct TSectionRow {
    D Market;
    int Section;
    const char* Name; // nullptr: the caller's option text
    bool BoardOnly;
};

// Rows are matched on market and section together, since Tokyo and Nagoya share the numbers 11,
// 12, 17 and 18.
constexpr TSectionRow kSections[] = {
    {D::Tokyo, 11, "ﾌﾟﾗｲﾑ", false},  {D::Tokyo, 12, "ｽﾀﾝﾀﾞｰﾄﾞ", false}, {D::Tokyo, 17, "ｸﾞﾛｰｽ", false},
    {D::Tokyo, 18, "その他", false}, {D::Osaka, 16, nullptr, false},    {D::Osaka, 23, nullptr, false},
    {D::Nagoya, 11, "ﾌﾟﾚﾐｱ", false}, {D::Nagoya, 12, "ﾒｲﾝ", false},     {D::Nagoya, 17, "ﾈｸｽﾄ", false},
    {D::Nagoya, 18, "その他", true},
};

} // namespace

std::span<const TMarketInfo> Markets() { return kMarkets; }

const TMarketInfo* FindMarket(int digit)
{
    // Searched rather than indexed, because the digits have gaps: 4 and 7 have no row, and Jasdaq,
    // digit 9, is the eighth.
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
    return m && m->Labelled ? QString::fromUtf8(m->Name) : QStringLiteral("----");
}

bool IsChoiceMarket(int digit)
{
    const TMarketInfo* m = FindMarket(digit);
    return m && m->Choice;
}

QString MarketChoiceName(int digit) { return IsChoiceMarket(digit) ? MarketName(digit) : QStringLiteral("優先"); }

QStringList MarketBoxNames()
{
    QStringList names{MarketChoiceName(MarketNumber(D::Index))};
    for (const TMarketInfo& m : kMarkets)
        if (m.Choice)
            names << QString::fromUtf8(m.Name);
    return names;
}

int MarketOfBoxItem(int item)
{
    // Counts choice rows from 1, matching MarketBoxNames, where item 0 is the preferred market.
    // Item 3 passes Tokyo and Nagoya and gives Fukuoka, digit 6; item 0, a negative item or 5
    // matches nothing and gives 0.
    int n = 0;
    for (const TMarketInfo& m : kMarkets)
        if (m.Choice && ++n == item)
            return MarketNumber(m.Digit);
    return MarketNumber(D::Index);
}

int ChoiceMarketIn(const QString& text)
{
    // Table order decides, not the position in the text: a text naming both Nagoya and Tokyo gives
    // 1.
    for (const TMarketInfo& m : kMarkets)
        if (m.Choice && text.contains(QString::fromUtf8(m.Name)))
            return MarketNumber(m.Digit);
    return 0;
}

QString ScreeningMarketName(int digit)
{
    const TMarketInfo* m = FindMarket(digit);
    return m && m->Screening ? QString::fromUtf8(m->Name) : QString();
}

int ScreeningMarketOf(const QString& name)
{
    const QString s = name.trimmed();
    for (const TMarketInfo& m : kMarkets)
        if (m.Screening && s == QString::fromUtf8(m.Name))
            return MarketNumber(m.Digit);
    // Unambiguous as "none", since the row with digit 0 is not a screening market.
    return 0;
}

QString SectionName(int market, int section, const QString& option, TSectionPlace place)
{
    for (const TSectionRow& r : kSections) {
        if (market != r.Market || section != r.Section)
            continue;
        // Nagoya's section 18 ends here with an empty name in a title; Tokyo's 18 is named in both
        // places.
        if (r.BoardOnly && place != TSectionPlace::Board)
            return {};
        return r.Name ? QString::fromUtf8(r.Name) : option;
    }
    return {};
}

} // namespace qv
