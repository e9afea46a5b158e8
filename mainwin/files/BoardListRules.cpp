/*
 * Works out where a list number sits among the paged buttons, reads typed code boxes into a code
 * and a market, and builds row states. Both parsers cut text longer than four characters into a
 * code and a market digit, then let the kind of code correct that market. Only
 * MarkLimitAlarmsForRedraw changes its argument; the rest return new values.
 */
#include "mainwin/files/BoardListRules.h"

#include "core/StockCodes.h"

#include <algorithm>

namespace qv {

int ListPageOf(int listNo)
{
    // Subtracting 1 first keeps list 10 on page 0 and puts 11 on page 1. The clamp sends 255,
    // which divides to 25, to the last page.
    return std::clamp((listNo - 1) / 10, 0, kListPages - 1);
}

int ListButtonOf(int listNo, int page)
{
    const int b = listNo - 10 * page;
    return b >= 1 && b <= 10 ? b : 0;
}

namespace {
// Character 5 of a code box as a market digit; a non-digit counts as 0.
int marketDigit(const QString& text)
{
    // Needs at least five characters; both callers test size() > 4 first.
    const QChar c = text.at(4);
    return c.isDigit() ? c.digitValue() : 0;
}
} // namespace

TBoardCodeEntry ParseBoardCodeEntry(const QString& text)
{
    TBoardCodeEntry e;
    if (text.isEmpty())
        return e;
    QString code = text;
    int market = 0;
    if (text.size() > 4) {
        market = marketDigit(text);
        if (market == 9) {
            e.kind = TBoardCodeEntry::SelectText;
            return e;
        }
        if (market == 5)
            market = 0;
        code = text.left(4);
        if ((market == 6 || market == 8) && IsStockCode(code))
            market = 0;
    }
    code = PadZeroLeft(code, 4);
    const int kind = GetSessionKind(CodeTextToNumber(code), market);
    // These kinds override even a typed digit; another kind, such as 2, leaves the market alone.
    if (kind == 3 || kind == 7 || kind == 8)
        market = kind;
    e.kind = TBoardCodeEntry::Add;
    e.code = code;
    e.market = static_cast<uint8_t>(market);
    return e;
}

TCompanyCodeEntry ParseCompanyCodeEntry(const QString& text, const QString& currentCode, int currentMarket)
{
    TCompanyCodeEntry e;
    if (text.isEmpty())
        return e;
    int market = text.left(4) != currentCode ? 0 : currentMarket;
    QString code = text;
    if (text.size() > 4) {
        market = marketDigit(text);
        if (market == 9)
            return e;
        if (market == 5)
            market = 0;
        code = text.left(4);
        e.boxText = code;
        if ((market == 6 || market == 8) && IsStockCode(code))
            market = 0;
    } else {
        e.boxText = text;
        // Unlike the board parser, this takes whatever kind comes back, so a stock's current
        // market 3 becomes 0.
        market = GetSessionKind(CodeTextToNumber(PadZeroLeft(code, 4)), market);
    }
    e.run = true;
    e.code = PadZeroLeft(code, 4);
    e.market = market;
    return e;
}

TBoardRowState RowStateFromList(const TBoardListCode& c, int row, int infoMode)
{
    TBoardRowState s;
    s.AlarmItem = c.AlarmItem;
    s.Upper = c.Upper;
    s.Lower = c.Lower;
    // 255 means no alarm item, so the fired flags and AlarmRow keep their defaults.
    if (c.AlarmItem < 255) {
        s.UpperFiredToday = s.UpperFiredCopy = c.UpperFiredToday;
        s.LowerFiredToday = s.LowerFiredCopy = c.LowerFiredToday;
        s.AlarmRow = row;
    }
    s.InfoMode = infoMode;
    return s;
}

TBoardRowState RowStateForTypedCode(int infoMode)
{
    TBoardRowState s;
    s.AlarmItem = kEmptyValue;
    s.InfoMode = infoMode;
    return s;
}

void MarkLimitAlarmsForRedraw(TBoardRowStates& rows)
{
    for (TBoardRowState& r : rows)
        if (r.LimitAlarmState != 0)
            r.LimitAlarmState = 3;
}

} // namespace qv
