/*
 * Applies a typed code, its market and its limits to one of two in-memory lists, and moves,
 * deletes or swaps entries there. Both EnterCode methods take the same path: marketOf splits the
 * text into code and market digit, GetSessionKind and the code tests correct the digit, and the
 * market box is set to match. The known-code check and the duplicate search then come before any
 * change to the list, but the boxes passed in may already have been changed when an entry is
 * turned down. List positions count from 1, while the vectors behind them count from 0.
 */
#include "mainwin/engine/ListEditing.h"

#include "core/numbers/NumberText.h"
#include "core/codes/StockCodes.h"
#include "core/vocabulary/MarketDigit.h"

namespace qv {

int BoxPosOfMarket(int market)
{
    // The three named markets have fixed box positions; another market is returned as it is, so 0
    // stays 0.
    switch (market) {
    case MarketNumber(TMarketDigit::Nagoya):
        return 2;
    case MarketNumber(TMarketDigit::Fukuoka):
        return 3;
    case MarketNumber(TMarketDigit::Sapporo):
        return 4;
    default:
        return market;
    }
}

namespace {

// Steps shared by both dialogs: market digit from a fifth character or the market box.
bool marketOf(const QString& text, int marketPos, QString& code, int& m, bool reg)
{
    const QString t = text.trimmed();
    if (t.size() >= 5) {
        m = StrToIntZero(t.mid(4, 1));
        // The registration list (reg) refuses only digit 9, the 225 list refuses 6 as well.
        const bool ok = reg ? !(m > 5 && m != 6 && m != 7 && m != 8) : !(m > 5 && m != 7 && m != 8);
        if (!ok)
            return false;
        code = t.left(4);
    } else {
        code = PadZeroLeft(t, 4);
        // Short text carries no digit, so the market box decides, except for codes of session kind
        // 3, which start from market 0 whatever the box shows.
        m = GetSessionKind(StrToIntZero(code), 0) == 3 ? 0 : MarketOfBoxItem(marketPos);
    }
    return true;
}

// Markets 3 and 4 count as one market here; other digits must be equal.
bool sameMarket(int a, int b) { return a == b || ((a == 3 || a == 4) && (b == 3 || b == 4)); }

int32_t limitOf(const QString& text)
{
    const QString t = text.trimmed();
    // A blank box becomes kEmptyValue rather than going through the number conversion, so "no
    // limit" has its own value.
    return t.isEmpty() ? kEmptyValue : StrToIntZero(t);
}

} // namespace

CodeEntryResult TRegWorkList::EnterCode(TCodeEntryInput& in, bool overwrite)
{
    if (in.CodeText.trimmed().isEmpty())
        return CodeEntryResult::Nothing;
    QString code;
    int m = 0;
    if (!marketOf(in.CodeText, in.MarketPos, code, m, true))
        return CodeEntryResult::Refused;
    if (in.CodeText.trimmed().size() >= 5)
        in.CodeText = code;
    const int32_t codeNo = StrToIntZero(code);
    const int k = GetSessionKind(codeNo, m);
    // For these kinds the stored market is the session kind itself, whatever digit was typed or
    // chosen.
    if (k == 3 || k == 7 || k == 8)
        m = k;
    if (k == 3 || k == 8) {
        in.MarketPos = 0;
    } else {
        if (IsIndexCodeText(code) && k != 7)
            m = 0;
        if (k == 7) {
            in.MarketPos = 0;
        } else {
            // Market 4 is stored as 0 in this list, so past this point m can no longer be 4.
            if (m == 4)
                m = 0;
            if ((m == 6 || m == 8) && IsStockCode(code))
                m = 0;
            in.MarketPos = BoxPosOfMarket(m);
        }
    }
    // Swaps only when both limits are filled in: upper "100" with lower "200" becomes upper "200",
    // lower "100". The texts themselves change, so the caller's boxes follow.
    if (!in.UpperText.trimmed().isEmpty() && !in.LowerText.trimmed().isEmpty() &&
        StrToIntZero(in.UpperText.trimmed()) < StrToIntZero(in.LowerText.trimmed()))
        std::swap(in.UpperText, in.LowerText);

    const int count = static_cast<int>(Stocks.size());
    const int r = Selected;
    // The test of r against count must come first, since the selection may stand on an empty row
    // past the last stock. A row that keeps its own code and market skips both the known-code
    // check and the duplicate search.
    const bool sameSlot = overwrite && r <= count && Stocks[r - 1].Code == code && Stocks[r - 1].Market == m;
    if (!sameSlot && in.Known && !in.Known(code, m))
        return CodeEntryResult::Unknown;
    auto fill = [&](TRegStockRec& s) {
        s.CodeNo = static_cast<uint16_t>(codeNo);
        s.Market = static_cast<uint8_t>(m);
        s.Code = code;
    };
    if (!overwrite) {
        // A new code on market 3 also collides with a stored row on market 4, though not the other
        // way round, as m is never 4 here.
        for (const TRegStockRec& s : Stocks)
            if (s.Code == code && (s.Market == m || (sameMarket(m, s.Market) && (m == 3 || m == 4))))
                return CodeEntryResult::Duplicate;
        SaveEnabled = true;
        TRegStockRec s;
        fill(s);
        // Past the end the stock is appended, so the selection is pulled back to the first free
        // row: with 4 stocks and row 9 selected it becomes row 5. TakeLimits is switched on here
        // and stays on for later entries.
        if (r > count) {
            TakeLimits = true;
            Stocks.push_back(s);
            Selected = count + 1;
        } else {
            s.FiredDate = kEmptyValue;
            s.FiredState = 255;
            // Inserting pushes the selected row and those below it down by one; in a full list the
            // last stock drops out.
            Stocks.insert(Stocks.begin() + (r - 1), s);
            if (static_cast<int>(Stocks.size()) > kRegListCapacity)
                Stocks.pop_back();
        }
        // Selected is used instead of r because appending may have moved it.
        TRegStockRec& slot = Stocks[static_cast<size_t>(Selected - 1)];
        if (TakeLimits) {
            slot.Upper = limitOf(in.UpperText);
            slot.Lower = limitOf(in.LowerText);
            slot.AlarmItem = in.ItemPos;
        }
        // Steps to the next row so that codes can be entered one after another, stopping at the
        // last slot.
        Selected = std::min(Selected + 1, kRegListCapacity);
        ListChanged = true;
        return CodeEntryResult::Added;
    }
    // Overwriting compares markets exactly, without treating 3 and 4 as one. When sameSlot holds,
    // r is already known to lie inside the list, so the index below is valid on both paths.
    if (!sameSlot) {
        for (const TRegStockRec& s : Stocks)
            if (s.Code == code && s.Market == m)
                return CodeEntryResult::Duplicate;
        if (r > count)
            return CodeEntryResult::Nothing;
    }
    TRegStockRec& s = Stocks[static_cast<size_t>(r - 1)];
    const int32_t upper = limitOf(in.UpperText), lower = limitOf(in.LowerText);
    // A filled limit box counts as a change even if its number equals the stored one; the same
    // code with blank boxes on a row without limits does not.
    const bool changed = !sameSlot || upper != s.Upper || lower != s.Lower || !in.UpperText.trimmed().isEmpty() ||
                         !in.LowerText.trimmed().isEmpty();
    fill(s);
    s.Upper = upper;
    s.Lower = lower;
    s.AlarmItem = in.ItemPos;
    s.FiredState = 0;
    if (changed) {
        SaveEnabled = true;
        ListChanged = true;
    }
    return CodeEntryResult::Overwritten;
}

// A row whose code cell shows a code (a slot read from a line without a plain code shows none).
bool TRegWorkList::hasCode(int row) const
{
    return row >= 1 && row <= static_cast<int>(Stocks.size()) &&
           !Stocks[static_cast<size_t>(row - 1)].Code.trimmed().isEmpty();
}

void TRegWorkList::MoveUp()
{
    if (Selected <= 1)
        return;
    ListChanged = true;
    // The selection moves up even when the row is empty; only a row with a code takes its contents
    // along.
    if (hasCode(Selected))
        std::swap(Stocks[Selected - 1], Stocks[Selected - 2]);
    --Selected;
    SaveEnabled = true;
}

void TRegWorkList::MoveDown()
{
    if (Selected >= kRegListCapacity)
        return;
    ListChanged = true;
    // Both rows need a code, which also keeps the index of the lower row inside the vector.
    if (hasCode(Selected) && hasCode(Selected + 1))
        std::swap(Stocks[Selected - 1], Stocks[Selected]);
    ++Selected;
    SaveEnabled = true;
}

void TRegWorkList::DeleteSelected()
{
    if (Selected > static_cast<int>(Stocks.size()))
        return;
    ListChanged = true;
    // Selected stays put, so the following stock moves under it; after deleting the last one it
    // stands on the first empty row.
    Stocks.erase(Stocks.begin() + (Selected - 1));
    SaveEnabled = true;
}

void T225WorkList::ShPointGrid(int pos, int& row0, int& col0) const
{
    // Inverse of ShGridPoint: with 5 columns position 7 gives row 1, column 1, and ShGridPoint(2,
    // 2) gives 7 again.
    row0 = (pos - 1) / Columns;
    col0 = (pos - 1) % Columns;
}

CodeEntryResult T225WorkList::EnterCode(const QString& text, int& marketPos, bool overwrite, const TCodeKnown& known)
{
    // The grid has more cells than the list has places (46 rows of 5 make 230), so a cell beyond
    // the capacity is treated as the last position.
    const int c = std::min(ShGridPoint(SelRow + 1, SelCol + 1), k225ListCapacity);
    QString code;
    int m = 0;
    if (!marketOf(text, marketPos, code, m, false))
        return CodeEntryResult::Refused;
    const int32_t codeNo = StrToIntZero(code);
    const int k = GetSessionKind(codeNo, m);
    if (k == 3 || k == 8) {
        marketPos = 0;
        m = k;
    } else {
        if (IsIndexCodeText(code))
            m = 0;
        if ((m == 6 || m == 8) && IsStockCode(code))
            m = 0;
        // The box is set before kind 7 replaces the market, so it shows the chosen market while
        // the entry stores 7.
        marketPos = BoxPosOfMarket(m);
        if (k == 7)
            m = 7;
    }
    if (known && !known(code, m))
        return CodeEntryResult::Unknown;
    // The search covers the selected cell too, so overwriting a cell with its own code and market
    // returns Duplicate.
    for (const T225Code& e : Codes)
        if (e.Code == code && (e.Market == m || ((m == 3 || m == 4) && sameMarket(m, e.Market))))
            return CodeEntryResult::Duplicate;
    const T225Code entry{code, static_cast<uint8_t>(m)};
    const int count = static_cast<int>(Codes.size());
    auto selectNext = [&] {
        if (SelCol + 1 < Columns) {
            ++SelCol;
        } else if (SelRow + 1 < RowCount()) {
            ++SelRow;
            SelCol = 0;
        }
    };
    // A cell past the last code never leaves a gap: with 7 codes the new one becomes position 8,
    // and the selection goes to that cell and then one further.
    if (count < c && count < k225ListCapacity) {
        Codes.push_back(entry);
        ShPointGrid(static_cast<int>(Codes.size()), SelRow, SelCol);
        selectNext();
    } else if (overwrite) {
        // Not having appended means c is at most count, so the cell exists.
        Codes[static_cast<size_t>(c - 1)] = entry;
        return CodeEntryResult::Overwritten;
    } else {
        Codes.insert(Codes.begin() + (c - 1), entry);
        if (static_cast<int>(Codes.size()) > k225ListCapacity)
            Codes.pop_back();
        // Inserting normally leaves the selection on the new code. The size equals c only when a
        // full list took the code at its last position; then the selection steps on.
        if (static_cast<int>(Codes.size()) == c)
            selectNext();
    }
    return CodeEntryResult::Added;
}

void T225WorkList::DeleteSelected()
{
    const int c = ShGridPoint(SelRow + 1, SelCol + 1);
    if (c >= 1 && c <= static_cast<int>(Codes.size())) {
        Codes.erase(Codes.begin() + (c - 1));
        ListChanged = true;
    }
}

bool T225WorkList::Swap(int row1, int col1, int row2, int col2)
{
    const int a = ShGridPoint(row1 + 1, col1 + 1), b = ShGridPoint(row2 + 1, col2 + 1);
    const int n = static_cast<int>(Codes.size());
    // The column needs its own check, because one past the edge still gives a valid position: row
    // 0, column 5 of 5 columns would be position 6, the first cell of the next row.
    if (col2 < 0 || col2 >= Columns || row2 < 0 || a < 1 || b < 1 || a > n || b > n)
        return false;
    std::swap(Codes[static_cast<size_t>(a - 1)], Codes[static_cast<size_t>(b - 1)]);
    ListChanged = true;
    return true;
}

} // namespace qv
