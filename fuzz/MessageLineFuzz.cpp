// The server's message line with its colour tags ("<Cn>...</C>"), as the status line draws it:
// at most 16 pieces, no more text than the message holds, a message without tags one piece, and
// the pieces written back with their tags read as the same pieces.
//
// Input: the message as UTF-8.
#include "core/protocol/MessageTags.h"
#include "fuzz/FuzzFiles.h"

#include <cstddef>
#include <cstdint>

using namespace qv;
using qv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::vector<TMessagePiece> pieces = ParseMessageTags(text);
    check(int(pieces.size()) <= kMaxMessagePieces, "at most 16 pieces");
    check(text.isEmpty() == pieces.empty(), "a text gives a piece, an empty one none");
    if (!text.isEmpty() && !text.contains(QStringLiteral("<C")))
        check(pieces.size() == 1 && pieces[0].Text == text && pieces[0].Tag == 0, "a text without tags is one piece");
    qsizetype length = 0;
    bool plain = true;
    QString tagged;
    for (const TMessagePiece& p : pieces) {
        check(p.Tag >= 0 && p.Tag <= 9, "a tag is one digit");
        length += p.Text.size();
        plain = plain && !p.Text.contains(QStringLiteral("</C>"));
        tagged += QStringLiteral("<C%1>").arg(p.Tag) + p.Text + QStringLiteral("</C>");
    }
    check(length <= text.size(), "no more text than the message");
    if (!plain)
        return 0;
    const std::vector<TMessagePiece> again = ParseMessageTags(tagged);
    check(again.size() == pieces.size(), "the tagged pieces read as many pieces");
    for (size_t i = 0; i < again.size(); ++i)
        check(again[i].Text == pieces[i].Text && again[i].Tag == pieces[i].Tag, "a tagged piece reads the same");
    return 0;
}
