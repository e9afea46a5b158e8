#pragma once
// The colour tags of the server's message line: "<Cn>...</C>" around a piece of the text.

#include <QString>

#include <vector>

namespace qv {

inline constexpr int kMaxMessagePieces = 16;

// One piece of the message: its text and its tag digit (0 for untagged text).
struct TMessagePiece {
    QString Text;
    int Tag = 0;
};

// At most 16 pieces. A tag's digit is the character after "<C" (0 when it is no digit or missing);
// its text starts two characters later and runs to "</C>" or the end.
std::vector<TMessagePiece> ParseMessageTags(const QString& text);

} // namespace qv
