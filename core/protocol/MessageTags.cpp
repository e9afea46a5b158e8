/*
 * Cuts a message from left to right into tagged and plain pieces: "a<C2>b</C>d" gives "a" with 0,
 * "b" with 2 and "d" with 0. Once 16 pieces exist, the rest of the text is dropped.
 */
#include "core/protocol/MessageTags.h"

#include <algorithm>

namespace qv {

std::vector<TMessagePiece> ParseMessageTags(const QString& text)
{
    std::vector<TMessagePiece> out;
    const QString open = QStringLiteral("<C");
    const QString close = QStringLiteral("</C>");
    qsizetype i = 0;
    while (i < text.size() && int(out.size()) < kMaxMessagePieces) {
        TMessagePiece piece;
        if (text.mid(i, 2) == open) {
            const QChar digit = i + 2 < text.size() ? text.at(i + 2) : QChar();
            piece.Tag = digit >= u'0' && digit <= u'9' ? digit.digitValue() : 0;
            // A text that ends inside the tag gives an empty piece instead of a position past its
            // end.
            const qsizetype body = std::min(i + 4, text.size());
            const qsizetype end = text.indexOf(close, body);
            if (end < 0) {
                piece.Text = text.mid(body);
                i = text.size();
            } else {
                piece.Text = text.mid(body, end - body);
                i = end + close.size();
            }
        } else {
            qsizetype end = text.indexOf(open, i + 1);
            if (end < 0)
                end = text.size();
            piece.Text = text.mid(i, end - i);
            i = end;
        }
        out.push_back(piece);
    }
    return out;
}

} // namespace qv
