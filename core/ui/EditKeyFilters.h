#pragma once
// The key filters of the code and edit boxes, applied to a line edit from its key-press
// handler. Lengths count Shift-JIS bytes, as the boxes' maximum lengths do.

#include <QChar>

#include <bitset>
#include <functional>

class QKeyEvent;
class QLineEdit;

namespace qv {

// Each returns the key to insert (a code letter in upper case) or 0 when it is refused.
char16_t FilterCodeKey(const QLineEdit* edit, char16_t key, int maxLength, bool starAllowed);
char16_t FilterEditKey(const QLineEdit* edit, char16_t key, int maxLength, const std::bitset<256>& allowed);
char16_t LimitEditLength(const QLineEdit* edit, char16_t key, int maxLength);

// The printable character a key press types; 0 for none (Enter, Escape, control keys ...).
char16_t TypedChar(const QKeyEvent* k);

// What a box does with one typed character: the character to insert (it may differ from the
// one typed) or 0 when the box refuses it.
using TKeyRule = std::function<char16_t(const QLineEdit* edit, char16_t key)>;

// Text pasted into the box (Ctrl+V, Shift+Insert, the context menu, the middle button) goes
// through the box's key rule one character at a time, as if typed; line breaks and other control
// characters are dropped, and nothing can be dropped into it.
void FilterPastedText(QLineEdit* edit, TKeyRule rule);

} // namespace qv
