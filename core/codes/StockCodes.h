#pragma once
// Stock codes and markets: classification of indices, derivatives and sessions, code text <->
// code number, the key filters of the code boxes and the sort of code records.
//
// Inputs read besides the arguments: RegInfo.EveningSessionMode and the alphabetic-code table
// bound with BindAlphaCodeTable (the reply tables own it).

#include <QString>

#include <bitset>
#include <cstdint>
#include <span>

namespace qv {

// One entry of the alphabetic-code table: a 4-character code text and its code number.
struct TAlphaCodeRec {
    char Code[4];
    uint16_t CodeNo;
    bool operator==(const TAlphaCodeRec&) const = default;
};

// Size of one all-names record: u16 code number, 12-byte name, market byte, 4-byte code text, 1.
inline constexpr int kCodeNameRecSize = 20;

inline constexpr int kFirstStockCode = 1301;

// The alphabetic-code table the one-argument conversions consult; count is read at each call.
void BindAlphaCodeTable(const TAlphaCodeRec* table, const int* count);

bool IsIndexCode(int32_t code, int kind, int derivFlag);
bool IsSpecialIndexCode(int32_t code, int derivFlag);
bool IsSessionIndexCode(int32_t code, int flag);
bool IsDerivative(int32_t code, int kind, uint8_t market, int derivFlag);
int GetEffectiveMarket(int32_t code, uint8_t market, int kind, int derivFlag);
bool IsDerivCodeRangeA(int32_t code);
bool IsDerivCodeRangeB(int32_t code);
bool IsRangeIndexCode(int32_t code, int kind, int derivFlag);
// 0, or the day/night variant: 2/3 for a session index, 7/8 for a derivative.
int GetSessionKind(int32_t code, int market);
// A session index's variant: 3 in the evening session, else 2 on markets 0-2 and 3 on market 3;
// 0 for any other code or market.
int SessionIndexKind(int32_t code, int market, bool evening);

bool IsCodeLetter(QChar c);
bool IsCodeChar(QChar c);
bool IsStockCode(const QString& text);
bool IsCodeChars(const QString& text);
bool IsIndexCodeText(const QString& text);
bool IsCodeEntryText(const QString& text);

QString NumberToCodeText(int32_t number);
QString NumberToCodeText(int32_t number, std::span<const TAlphaCodeRec> table);
int32_t CodeTextToNumber(const QString& text);
int32_t CodeTextToNumber(const QString& text, std::span<const TAlphaCodeRec> table);

// Key filters of edit boxes, on the box's text length and selection length. Return the key to
// insert (possibly changed) or 0 when refused; keys below 32 always pass.
char16_t FilterCodeKey(int textLength, int selLength, char16_t key, int maxLength, bool starAllowed);
char16_t FilterEditKey(int textLength, int selLength, char16_t key, int maxLength, const std::bitset<256>& allowed);
char16_t LimitEditLength(int textLength, int selLength, char16_t key, int maxLength);

} // namespace qv
