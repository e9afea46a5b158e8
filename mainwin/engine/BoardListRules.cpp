/*
 * Turns list numbers into pages and buttons, typed text into a code with a market, and list or
 * typed codes into fresh row state. Both entry parsers cut the code after the fourth character and
 * share one reading of the fifth, but they let the session kind change the market under different
 * conditions. Nothing is kept between calls.
 */
#include "mainwin/engine/BoardListRules.h"

#include "core/codes/StockCodes.h"
#include "core/vocabulary/MarketDigit.h"

#include <algorithm>

namespace qv {

int ListPageOf(int listNo) { return std::clamp((listNo - 1) / 10, 0, kListPages - 1); }

// List 23 on page 2 gives 23 - 20 = 3, while on page 1 it gives 13, which is out of range and
// becomes 0.
int ListButtonOf(int listNo, int page)
{
    const int b = listNo - 10 * page;
    return b >= 1 && b <= 10 ? b : 0;
}

namespace {
// The market digit of a code box's fifth character (a non-digit counts as 0); false for 9,
// which enters nothing. 5 counts as 0, and so do 6 and 8 for a stock code.
bool fifthCharMarket(const QString& text, int& market)
{
    // Callers must pass at least five characters.
    const QChar c = text.at(4);
    market = c.isDigit() ? c.digitValue() : 0;
    if (market == TMarketDigit::Jasdaq)
        return false;
    if (market == TMarketDigit::Hercules ||
        ((market == TMarketDigit::Fukuoka || market == TMarketDigit::Sapporo) && IsStockCode(text.left(4))))
        market = 0;
    return true;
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
        if (!fifthCharMarket(text, market)) {
            e.kind = TBoardCodeEntry::SelectText;
            return e;
        }
        code = text.left(4);
    }
    code = PadZeroLeft(code, 4);
    // Session kinds 3, 7 and 8 replace the digit read from the text; other kinds leave it as it
    // is.
    const int kind = GetSessionKind(CodeTextToNumber(code), market);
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
    // Entering the shown code again keeps its market. The text is compared before padding, so "13"
    // does not match a current "0013".
    int market = text.left(4) != currentCode ? 0 : currentMarket;
    QString code = text;
    if (text.size() > 4) {
        if (!fifthCharMarket(text, market))
            return e;
        code = text.left(4);
        e.boxText = code;
    } else {
        e.boxText = text;
        // Without a fifth character the session kind becomes the market whatever its value, unlike
        // in the board's parser.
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
    // An item of 255 means no alarm, so the fired flags and AlarmRow then keep their defaults.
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
