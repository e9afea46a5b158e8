#pragma once
// The intake of daily, weekly and monthly records after a reply: gaps, the current period's record
// from the head's live values, and the split-adjusted copy. The chart screens and the simulation
// take their records by the same steps under slightly different rules; TDayIntakeRules names each
// point where they part.

#include "core/vocabulary/RecvMode.h"

#include <cstdint>

namespace qv {

struct TDayIntakeRules {
    // Session kind 8 has an evening session as kind 3 has.
    bool EveningKind8 = true;
    // Market state 3 also turns the week (besides 0) and closes its evening (besides 2).
    bool WeekTurnsAtState3 = true;
    // Months compare as YYYYMM; else by the month number alone.
    bool MonthWithYear = true;
    // A latest date equal to the newest record's opens its period again; else only a later one.
    bool SameDateReopens = true;
    // The newest date never gets a second record: no room, no count and no day-session record
    // for it.
    bool OneRecordADay = true;
    // Records without a date or an open (and unpriced ones before any close) drop out wherever
    // they lie; else the records end at the first undated or unopened one.
    bool DropGaps = true;
    // Records emptied past the count lose their date and tail, and a record made for a new
    // period starts unpriced; else they keep date and tail and new records start at zero.
    bool ResetEmptied = true;
    // A split factor below 0 means no split (0 and empty always do).
    bool NegativeSplitIsNone = true;
    // The head's split ratio is rounded to nearest as a factor; else toward zero.
    bool RoundSplitRatio = true;
    // The head's split factor of a new period goes to its record; else the carry keeps it.
    bool NewRecordTakesSplit = true;
    // The split mark is a 16-bit word in a record's tail; else its first byte.
    bool SplitMarkWord = true;
    // A split's price ratio is 1 / (factor / 100000); else 100000 / factor.
    bool RatioOfFactor = true;
    // Where highs and lows are folded or adjusted, zero counts as no price; else plain max/min.
    bool ZeroIsNoPrice = true;
    // Live values are worked in 32 bits (folded sums held to the range at once) and stored as they
    // are; else in 64 bits and held to the 32-bit range when stored.
    bool Int32LiveValues = true;
    // A negative volume exponent divides the live volume; else the exponent only multiplies.
    bool NegativeExponentDivides = true;
    // A new record's turnover needs the latest turnover itself; else the folded one does.
    bool TurnoverNeedsLatest = false;
    // The live share of the current record is carried and an update (114) replaces it; else an
    // update adds volume and turnover only when both are there and the carry just records them.
    bool LiveShareReplaced = true;
    // An evening close adds a record while the count is below the bars to show.
    bool EveningCloseAddsRecord = false;
    // The split day before its first trade: brought to the new shares only after an adjustment,
    // and only the prices go to the adjusted copy; else always, the whole record.
    bool SplitDayAfterAdjustment = false;

    static TDayIntakeRules ChartScreens() { return {}; }
    static TDayIntakeRules Simulation()
    {
        TDayIntakeRules r;
        r.EveningKind8 = false;
        r.WeekTurnsAtState3 = false;
        r.MonthWithYear = false;
        r.SameDateReopens = false;
        r.OneRecordADay = false;
        r.DropGaps = false;
        r.ResetEmptied = false;
        r.NegativeSplitIsNone = false;
        r.RoundSplitRatio = false;
        r.NewRecordTakesSplit = false;
        r.SplitMarkWord = false;
        r.RatioOfFactor = false;
        r.ZeroIsNoPrice = false;
        r.Int32LiveValues = false;
        r.NegativeExponentDivides = false;
        r.TurnoverNeedsLatest = true;
        r.LiveShareReplaced = false;
        r.EveningCloseAddsRecord = true;
        r.SplitDayAfterAdjustment = true;
        return r;
    }
};

// One reply's facts besides the engine.
struct TDayIntake {
    TRecvMode Mode = TRecvMode::DayBars; // 114 or 186-188
    int Kind = 2;                        // 2 daily, 3 weekly, 4 monthly
    int32_t ServerDate = 2147483647;     // YYYYMMDD of the server date reply; 2147483647: the head's date
    int MarketState = 1;                 // 0-3, from the server date reply
    int SessionKind = 0;                 // session kind of the head's code
    int BarsToShow = 500;                // bars shown before this reply
};

// What the owner keeps beside its engine from one reply to the next.
struct TDayIntakeCarry {
    int64_t AddedVolume = 0; // live volume and turnover the last composition added
    int64_t AddedTurnover = 0;
    int32_t KeptSplitFactor = 100000; // x 100000
};

// Split factor of a record as the chart uses it: 0, below 0 or empty mean no split (100000).
int32_t EffectiveSplitFactor(int32_t factor);

} // namespace qv
