/*
 * Moves the column order, widths and view settings of the grids between the per-user store and
 * shared globals such as RegInfo and LayoutRepaired. UseStoredGrids has to run before a load,
 * which takes default items, pinned slots and default widths from the grids handed over. Loading
 * goes grid by grid: read the slots, renumber or repair what an older stored version left, then
 * blank repeated items. Saving takes the order from RegInfo but the widths from the caller's
 * state. In the store a width belongs to an item, in memory to a slot.
 */
#include "core/settings/TableLayouts.h"

#include "core/system/SysHelpers.h"

#include <algorithm>

namespace qv {

// Indexed by TableIndex, so the order has to match that enum; a renamed entry would leave the
// settings stored under its old name unread.
const char* const kTableSubkeys[kTableCount] = {"TABLE", "RANKING", "SPECIAL", "NEWHL", "STOPHL", "MSHIDX1", "CLIIDX1"};

namespace {

TStoredGrids storedGrids{};

// By default slot n shows item n: with 20 columns slot 19 gives item 19, and slot 20 is empty. The
// caller has to pass a valid table index.
uint8_t defaultItem(int table, int slot)
{
    return slot < storedGrids[size_t(table)].Columns ? uint8_t(slot) : kEmptySlot;
}

QString subkeyPath(int table) { return kMainKey + u'\\' + QLatin1String(kTableSubkeys[table]); }

QString indexed(const char* prefix, int n) { return QLatin1String(prefix) + QString::number(n); }

void readColumns(const RegKey& key, int t)
{
    uint8_t* order = RegInfo.DispPointNo[t];
    int32_t* widths = RegInfo.DispWidths[t];
    // Clearing the row first keeps items of an earlier load out of the search for repeats below,
    // which scans the whole row and not just the slots read so far.
    std::fill(order, order + kTableSlots, kEmptySlot);
    const auto& pinned = storedGrids[size_t(t)].Pinned;
    for (int n = 0; n < kTableSlots; ++n) {
        int32_t v = 0;
        uint8_t item;
        // A value that names no item (only 0-28 and the empty slot exist) counts as missing.
        if (RegReadInteger(key, indexed("DispPointNo", n), v) && ((v >= 0 && v < kTableSlots) || v == kEmptySlot)) {
            if (v == kEmptySlot)
                item = pinned[size_t(n)] ? uint8_t(n) : kEmptySlot;
            else if (std::find(order, order + kTableSlots, uint8_t(v)) != order + kTableSlots)
                item = kEmptySlot;
            else
                item = uint8_t(v);
        } else {
            item = defaultItem(t, n);
        }
        order[n] = item;
        // Widths are stored under the item, not the slot: if slot 3 holds item 7, widths[3] comes
        // from DispWidths7. Without a stored width the slot keeps the value it had.
        if (item != kEmptySlot)
            RegReadInteger(key, indexed("DispWidths", item), widths[n]);
    }
}

// Works on slots that readColumns has filled. The loop changes item numbers and not widths, so a
// moved item below slot 22 keeps the width read under its old number. Item 15, for example,
// becomes kMoved[2], which is 17.
void renumberRanking()
{
    uint8_t* order = RegInfo.DispPointNo[TblRanking];
    int32_t* widths = RegInfo.DispWidths[TblRanking];
    // Items 13-21 of the older ranking moved on to these; 13 and 16 then take slots 22 and 23.
    constexpr uint8_t kMoved[] = {14, 15, 17, 18, 19, 20, 21, 22, 23};
    for (int n = 0; n < kTableSlots; ++n)
        if (order[n] >= 13 && order[n] <= 21)
            order[n] = kMoved[order[n] - 13];
    // Has to come after the loop, which would turn these two into 14 and 18. Whatever slots 22 and
    // 23 held is overwritten.
    order[22] = 13;
    order[23] = 16;
    widths[22] = 0;
    widths[23] = 0;
    for (int n = 24; n < kTableSlots; ++n)
        widths[n] = 0;
}

// An item stands in one slot only. A default or fixed item, or a renumbered one, can meet the
// same item in another slot (a stored repeat is already dropped when read); the later slot then
// gives way, so the layout saved at exit loads back as it was.
void dropRepeatedItems(uint8_t order[kTableSlots], int32_t widths[kTableSlots])
{
    for (int n = 1; n < kTableSlots; ++n) {
        if (order[n] != kEmptySlot && std::find(order, order + n, order[n]) != order + n) {
            order[n] = kEmptySlot;
            widths[n] = 0;
        }
    }
}

} // namespace

void UseStoredGrids(const TStoredGrids& grids) { storedGrids = grids; }

int DefaultColumnWidth(int table, int item)
{
    if (table < 0 || table >= kTableCount || item < 0 || item >= storedGrids[size_t(table)].Columns)
        return 0;
    return storedGrids[size_t(table)].Widths[size_t(item)];
}

// Goes through the grid's default items and settles the slots that repeat one. The first copy
// becomes the lowest missing item: with three columns 1,1,2 turns into 0,1,2. When nothing is
// missing the last copy is blanked instead, so 0,1,2,1 turns into 0,1,2,empty. Blanking alone
// leaves the result false.
bool RepairDuplicateColumns(int table, uint8_t order[kTableSlots], int32_t widths[kTableSlots])
{
    constexpr int kChecked = 27; // slots 0-26
    bool repaired = false;
    for (int p = 0; p < kChecked; ++p) {
        const uint8_t d = defaultItem(table, p);
        if (d == kEmptySlot)
            continue;
        // Every pass that finds a repeat changes one copy of d, so the loop ends. With three
        // columns 2,2,2 takes two passes: 0,2,2 and then 0,1,2.
        for (;;) {
            int count = 0;
            int first = -1;
            int last = -1;
            for (int s = 0; s < kChecked; ++s) {
                if (order[s] == d) {
                    ++count;
                    if (first < 0)
                        first = s;
                    last = s;
                }
            }
            if (count <= 1)
                break;
            int missing = -1;
            for (int q = 0; q < kChecked && missing < 0; ++q) {
                const uint8_t m = defaultItem(table, q);
                if (m != kEmptySlot && std::find(order, order + kChecked, m) == order + kChecked)
                    missing = m;
            }
            if (missing >= 0) {
                order[first] = uint8_t(missing);
                // The width in this slot belonged to the repeated item, so the replacement starts
                // with its own default width.
                widths[first] = DefaultColumnWidth(table, missing);
                repaired = true;
            } else {
                order[last] = kEmptySlot;
                widths[last] = 0;
            }
            if (count < 3)
                break; // a pair is settled by one change
        }
    }
    return repaired;
}

// Defaults are set ahead of their reads because RegReadInteger leaves the variable alone when the
// value is missing or mistyped. Moving a default below its read would wipe out the stored setting.
void LoadTableLayouts(int32_t storedVersion)
{
    GetRankLineNo = 1;
    FlagItemDispMethod = 2;
    for (int t = 0; t < kTableCount; ++t) {
        const RegKey key = RegKey::openCurrentUser(subkeyPath(t));
        RegInfo.DispWidths[t][0] = kEmptyWidth;
        if (t == TblTable) {
            RegInfo.TableSplitH = 374;
            RegReadInteger(key, QStringLiteral("TableSplitH"), RegInfo.TableSplitH);
            if (RegInfo.TableSplitH == 0)
                RegInfo.TableSplitH = 1;
        }
        readColumns(key, t);
        // Has to follow readColumns, since the stored widths still lie under the old item numbers.
        // A version of 0 or below is left out here, while the duplicate repair further down
        // includes it.
        if (t == TblRanking && storedVersion >= 1 && storedVersion <= 333)
            renumberRanking();

        RegInfo.GridFontSizeNo[t] = 3;
        RegInfo.GridFontHighNo[t] = 1;
        RegInfo.GridFontColorNo[t] = 0;
        TableGridFontThickness[t] = 2;
        RegInfo.GridWCAction[t] = 3;
        RegReadInteger(key, QStringLiteral("GridFontSizeNo"), RegInfo.GridFontSizeNo[t]);
        RegReadInteger(key, QStringLiteral("GridFontHighNo"), RegInfo.GridFontHighNo[t]);
        RegReadInteger(key, QStringLiteral("GridFontColorNo"), RegInfo.GridFontColorNo[t]);
        RegReadInteger(key, QStringLiteral("TableGridFontThickness"), TableGridFontThickness[t]);
        RegReadInteger(key, QStringLiteral("GridWCAction"), RegInfo.GridWCAction[t]);
        // A negative stored value becomes 4, whereas a missing one stays at the default 3.
        if (RegInfo.GridWCAction[t] < 0)
            RegInfo.GridWCAction[t] = 4;

        if (t == TblRanking) {
            RegInfo.MarketBox2 = 1;
            RegInfo.ItemBox1 = 0;
            RegReadInteger(key, QStringLiteral("GetRankLineNo"), GetRankLineNo);
            RegReadInteger(key, QStringLiteral("FlagItemDispMethod"), FlagItemDispMethod);
            RegReadInteger(key, QStringLiteral("MarketBox2"), RegInfo.MarketBox2);
            RegReadInteger(key, QStringLiteral("ItemBox1"), RegInfo.ItemBox1);
        }
        if (t == TblNewHL) {
            RegInfo.TopMode = 0;
            RegInfo.MarketItemNo = 0;
            RegInfo.ModeBox2 = 0;
            RegInfo.SpecialMarketIndex = 0;
            RegInfo.HiLowMarketIndex = 0;
            RegInfo.StopHiLowMarketIndex = 0;
            RegInfo.hiLowNow = 0;
            RegInfo.StphiLowNow = 0;
            RegReadInteger(key, QStringLiteral("TopMode"), RegInfo.TopMode);
            RegReadInteger(key, QStringLiteral("MarketItemNo"), RegInfo.MarketItemNo);
            if (RegInfo.MarketItemNo < 0)
                RegInfo.MarketItemNo = 0;
            RegReadInteger(key, QStringLiteral("ModeBox2"), RegInfo.ModeBox2);
            if (RegInfo.ModeBox2 < 0)
                RegInfo.ModeBox2 = 0;
            RegInfo.MarketStatusFlag = 0;
            RegReadInteger(key, QStringLiteral("SpecialMarketIndex"), RegInfo.SpecialMarketIndex);
            RegReadInteger(key, QStringLiteral("HiLowMarketIndex"), RegInfo.HiLowMarketIndex);
            RegReadInteger(key, QStringLiteral("StopHiLowMarketIndex"), RegInfo.StopHiLowMarketIndex);
            RegReadInteger(key, QStringLiteral("hiLowNow"), RegInfo.hiLowNow);
            RegReadInteger(key, QStringLiteral("StphiLowNow"), RegInfo.StphiLowNow);
        }

        // Cleared first so that a grid outside the condition below does not keep the flag of an
        // earlier load.
        LayoutRepaired[t] = false;
        if (storedVersion <= 210 && (t == TblTable || t == TblSpecial || t == TblNewHL))
            LayoutRepaired[t] = RepairDuplicateColumns(t, RegInfo.DispPointNo[t], RegInfo.DispWidths[t]);
        // Comes last because the steps above can still leave repeats. It also covers slots 27 and
        // 28, which RepairDuplicateColumns does not look at.
        dropRepeatedItems(RegInfo.DispPointNo[t], RegInfo.DispWidths[t]);
    }
}

void SaveTableLayouts(const TSettingsSaveState& state)
{
    for (int t = 0; t < kTableCount; ++t) {
        const RegKey key = RegKey::openCurrentUser(subkeyPath(t));
        if (t == TblTable)
            RegWriteInteger(key, QStringLiteral("TableSplitH"), RegInfo.TableSplitH);
        const uint8_t* order = RegInfo.DispPointNo[t];
        // Empty slots are written too: a value left out would load back as the slot's default
        // item.
        for (int n = 0; n < kTableSlots; ++n)
            RegWriteInteger(key, indexed("DispPointNo", n), order[n]);
        // Keeps the loop below inside the order array; a count of 0 or less writes no widths.
        const int shown = std::clamp(state.GridColCount[t], 0, kTableSlots);
        // Uses the item number in the name, as readColumns expects. An item in a slot past the
        // shown count, or in no slot, keeps the width already in the store.
        for (int n = 0; n < shown; ++n)
            if (order[n] != kEmptySlot)
                RegWriteInteger(key, indexed("DispWidths", order[n]), state.GridColWidths[t][n]);
        RegWriteInteger(key, QStringLiteral("GridFontSizeNo"), RegInfo.GridFontSizeNo[t]);
        RegWriteInteger(key, QStringLiteral("GridFontHighNo"), RegInfo.GridFontHighNo[t]);
        RegWriteInteger(key, QStringLiteral("GridFontColorNo"), RegInfo.GridFontColorNo[t]);
        RegWriteInteger(key, QStringLiteral("TableGridFontThickness"), TableGridFontThickness[t]);
        RegWriteInteger(key, QStringLiteral("GridWCAction"), RegInfo.GridWCAction[t]);
        if (t == TblRanking) {
            RegWriteInteger(key, QStringLiteral("GetRankLineNo"), GetRankLineNo);
            RegWriteInteger(key, QStringLiteral("FlagItemDispMethod"), FlagItemDispMethod);
            RegWriteInteger(key, QStringLiteral("MarketBox2"), RegInfo.MarketBox2);
            RegWriteInteger(key, QStringLiteral("ItemBox1"), RegInfo.ItemBox1);
        }
        if (t == TblNewHL) {
            RegWriteInteger(key, QStringLiteral("TopMode"), RegInfo.TopMode);
            RegWriteInteger(key, QStringLiteral("ModeBox2"), RegInfo.ModeBox2);
            RegWriteInteger(key, QStringLiteral("MarketItemNo"), RegInfo.MarketItemNo);
            RegWriteInteger(key, QStringLiteral("SpecialMarketIndex"), RegInfo.SpecialMarketIndex);
            RegWriteInteger(key, QStringLiteral("HiLowMarketIndex"), RegInfo.HiLowMarketIndex);
            RegWriteInteger(key, QStringLiteral("StopHiLowMarketIndex"), RegInfo.StopHiLowMarketIndex);
            RegWriteInteger(key, QStringLiteral("hiLowNow"), RegInfo.hiLowNow);
            RegWriteInteger(key, QStringLiteral("StphiLowNow"), RegInfo.StphiLowNow);
        }
    }
}

} // namespace qv
