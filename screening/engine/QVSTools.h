#pragma once
// Small routines the screening engine, editors and window share: number parsing, the time of
// day of a minute bar, the financial period of a search date, the shape of a code text and
// opening web addresses. Code lookup is TScreenData::LookupCodeNumber.

#include "core/numbers/NumberText.h"
#include "screening/engine/QVSFio.h"

#include <QString>
#include <QTime>

#include <cstdint>
#include <span>

namespace qv::scr {

// Grid cells hold right-aligned numbers: they are read after their leading blanks.
inline constexpr auto& StrToIntZero = qv::StrToIntZeroAfterBlanks;
// The text read as a real held at 6-byte-real precision; 0 when it is not a number.
double TextToReal48(const QString& text);
// Opens an absolute http or https address in the desktop's browser; anything else is refused.
// Nothing is ever run.
bool OpenWithShell(const QString& text);
// Slots per day of minute file slots 5-8 (62, 29, 20, 11).
int MinuteSlotsPerDay(int fileSlot);
// Time of day of the minute bar n places back from the newest bar of file slot 5-8 (n = 1 newest).
QTime MinuteSlotTime(const TDateTable& dates, int fileSlot, int n);

// The settlement dates a search reads: whether side data was found, which table is current and
// the packed update dates of the 20 annual and 10 interim entries (0xFFFF = missing).
struct TSettlementDates {
    bool hasSideData = false;
    bool interimCurrent = false;
    std::span<const uint16_t> annual;
    std::span<const uint16_t> interim;
};
// The entry that applies on search-date index i of the bar kind (1-7); 1 without data,
// 2147483647 when none applies. Minute kinds use the row of file slot bar kind + 1.
int32_t FindFinancialPeriod(const TDateTable& dates, int barKind, int i, const TSettlementDates& s);

// The shape of a stock code text from a user file: 4 or 5 characters, places 1 and 3 "*" or a
// digit, places 2 and 4 also one of the code letters.
bool LooksLikeStockCode(const QString& text);

} // namespace qv::scr
