#pragma once
// Number and text helpers shared by the views, the chart engine and the list dialogs.
// Pure functions of their arguments. Scaled prices are whole numbers with a count of implied
// decimals; 2147483647 is the empty value and passes through CalcChange unchanged.

#include <QString>

#include <cstdint>

namespace qv {

inline constexpr int32_t kEmptyValue = 2147483647;

// Whether a field holds a value (anything but the empty value).
inline constexpr bool HasValue(int32_t v) { return v != kEmptyValue; }

// Text -> number. The whole text must be the number: no blanks around it, no trailing
// characters; a leading '+' or '-' is allowed. Out-of-range integers are not valid.
int32_t StrToIntZero(const QString& text);
// As StrToIntZero, after the text's leading blanks (numbers right-aligned in grid cells).
int32_t StrToIntZeroAfterBlanks(const QString& text);
double StrToFloatZero(const QString& text);
// Invalid text gives 2147483647 (flag 1) or -2147483647 (any other flag).
int32_t StrToIntMark(const QString& text, int flag);
double StrToFloatMark(const QString& text, int flag);

// Number -> text.
QString IntToStrWidth(int width, int64_t value);
QString IntToStrZeroWidth(int width, int64_t value);
QString PadZeroLeft(const QString& text, int width);
QString MakeSpaces(int count);
QString RemoveSpaces(const QString& text);
QString AddThousandSeparators(const QString& text);
// value x 10^shift thousandths shown in 10 characters; step picks the decimals (0 or -1: by the
// trailing zeros of the value).
QString FormatFixed10(int shift, int step, int64_t value);
// A value holding `held` implied decimals shown with `shown` decimals (truncated toward zero).
QString FormatScaledPrice(int held, int shown, int64_t value);
QString FormatScaledFloat(int held, int shown, double value);
// grouping: 0 "#0", 1 "#,##0", 2 and 3 fixed quoted commas.
QString FormatScaledNumber(int held, int shown, int grouping, double value);

// Reals compared with a tolerance of 1e-9.
bool FloatEq(double a, double b);
bool FloatIsZero(double x);
bool FloatLE(double a, double b);

// 16-bit packed date -> yyyymmdd: day in the low 5 bits, then month + 13 x year offset.
int32_t UnpackDate16(uint16_t packed);
// True when no trading day of the same month follows the date (yyyymmdd). An invalid date
// gives false.
bool IsLastTradingDayOfMonth(int32_t date);

// Change of price against base, with the base adjusted by a split ratio (1 = none). When price
// or base is empty the change is empty and percent is left as it was.
void CalcChange(int64_t price, int64_t base, double ratio, int64_t& change, double& percent);

// A title or name field of a code-list file: not blank, no ',' and no '\''.
bool IsPlainField(const QString& text);

} // namespace qv
