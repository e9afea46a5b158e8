#pragma once
// The key filters of the code and edit boxes, applied to a line edit from its key-press
// handler. Lengths count Shift-JIS bytes, as the boxes' maximum lengths do.

#include <QChar>

#include <bitset>

class QKeyEvent;
class QLineEdit;

namespace qv {

// Each returns the key to insert (a code letter in upper case) or 0 when it is refused.
char16_t FilterCodeKey(const QLineEdit* edit, char16_t key, int maxLength, bool starAllowed);
char16_t FilterEditKey(const QLineEdit* edit, char16_t key, int maxLength, const std::bitset<256>& allowed);
char16_t LimitEditLength(const QLineEdit* edit, char16_t key, int maxLength);

// The printable character a key press types; 0 for none (Enter, Escape, control keys ...).
char16_t TypedChar(const QKeyEvent* k);

} // namespace qv
