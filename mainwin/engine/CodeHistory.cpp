/*
 * Keeps the short history of entered codes and the longer list that the chart steps through. Both
 * store a code and its market digit as one text, so entries are compared as whole strings and must
 * be built with the same padding and market rules. The chart list is filled first, then its
 * position is moved by steps, and asking for the button state can also set that position.
 */
#include "mainwin/engine/CodeHistory.h"

#include "core/numbers/NumberText.h"
#include "core/codes/StockCodes.h"
#include "core/vocabulary/MarketDigit.h"

namespace qv {

bool IsFixedIndexCode(int32_t codeNumber)
{
    switch (codeNumber) {
    case 0:
    case 10:
    case 12:
    case 40:
    case 101:
    case 102:
    case 103:
    case 105:
    case 120:
    case 130:
    case 850:
    case 851:
        return true;
    default:
        return false;
    }
}

void AddCodeHistory(QString (&h)[kHistoryEntries], const QString& codeText)
{
    const QString head = codeText.left(4);
    if (!IsStockCode(head) && IsFixedIndexCode(StrToIntZero(head)))
        return;
    // After a removal the index stays put, because the next entry has moved into this place.
    // Adding B to A, B, C leaves A, C and then appends B.
    for (int i = 0; i < kHistoryEntries;) {
        if (h[i] == codeText) {
            for (int j = i; j < kHistoryEntries - 1; ++j)
                h[j] = h[j + 1];
            h[kHistoryEntries - 1].clear();
        } else {
            ++i;
        }
    }
    const QString text = codeText.left(5);
    for (QString& e : h) {
        if (e.isEmpty()) {
            e = text;
            return;
        }
    }
    // With all ten places used, the oldest entry at 0 drops out.
    for (int j = 0; j < kHistoryEntries - 1; ++j)
        h[j] = h[j + 1];
    h[kHistoryEntries - 1] = text;
}

QString ChartCodeEntry(const QString& codeText, int32_t market)
{
    const bool keep = (market >= TMarketDigit::Index && market <= TMarketDigit::Hercules) ||
                      market == TMarketDigit::DerivativeDay || market == TMarketDigit::DerivativeEvening;
    return PadZeroLeft(codeText, 4) + QString::number(keep ? market : 0);
}

QString ChartCodeRowEntry(const TChartCodeRow& row, int32_t market)
{
    // Derivatives are padded with spaces, not zeros: number 120 with market 3 gives " 1203".
    if (IsDerivative(row.CodeNo, 0, 0, row.DerivFlag))
        return QString::number(row.CodeNo).rightJustified(4, QLatin1Char(' ')) + QString::number(market);
    return ChartCodeEntry(row.CodeText, row.Market);
}

void TChartCodeList::SetWholeList(const QStringList& entries, const QString& codeText, int32_t codeNumber,
                                  int32_t market)
{
    // Mirrors the market rule of ChartCodeEntry, so the target can equal entries built there.
    if (market > TMarketDigit::Hercules && market != TMarketDigit::DerivativeDay &&
        market != TMarketDigit::DerivativeEvening)
        market = 0;
    const QString code = codeText.trimmed().isEmpty() ? QString::number(codeNumber) : codeText;
    const QString target = PadZeroLeft(code, 4) + QString::number(market);
    Codes = entries.mid(0, kCapacity);
    // The loop does not stop at a match, so the last equal entry wins.
    for (int i = 0; i < Codes.size(); ++i)
        if (Codes[i] == target)
            Pos = i + 1;
}

void TChartCodeList::SetSelectedRows(const QStringList& entries)
{
    Codes = entries.mid(0, kCapacity);
    Pos = 1;
}

TStepButtons TChartCodeList::Buttons()
{
    if (count() < 2)
        return {};
    // Writes the position back, so a list that had none starts at entry 1.
    if (Pos <= 0)
        Pos = 1;
    return {Pos != count(), Pos != 1, true};
}

QString TChartCodeList::Step(int direction, TStepButtons& b)
{
    if (direction != 0) {
        if (Pos > 1)
            --Pos;
    } else if (Pos < count()) {
        ++Pos;
    }
    // The caller's List flag is left untouched.
    b.Next = Pos < count();
    b.Back = Pos > 1;
    // Stepping back from position 0 still shows entry 1. An empty list, or a position beyond a
    // shortened list, gives an empty text.
    const int p = Pos <= 0 ? 1 : Pos;
    return p <= count() ? PadZeroLeft(Codes[p - 1], 5) : QString();
}

} // namespace qv
