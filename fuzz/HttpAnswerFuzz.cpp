// Feeds arbitrary bytes, as a server's answer, to the HTTP client's answer reader: read whole at
// once and in pieces of one size, it ends the same and a whole answer reads the same (a socket
// splits an answer anywhere); a whole answer keeps to the size limit and has a status of three
// digits.
//
// Input: byte 0 picks the size limit, byte 1 the piece size; the rest is what the server sent,
// then closed.
#include "fuzz/FuzzFiles.h"
#include "platform/net/HttpAnswerParser.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const qint64 limit = qint64(16) << (data[0] % 16);
    const qsizetype piece = data[1] % 64 + 1;
    const QByteArray answer(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    HttpAnswerParser whole(limit);
    whole.feed(answer);
    whole.closed();
    HttpAnswerParser pieces(limit);
    for (qsizetype at = 0; at < answer.size() && !pieces.finished(); at += piece)
        pieces.feed(answer.mid(at, piece));
    pieces.closed();

    // Past the longest head, pieces that have not yet brought a head's end are bad where the whole
    // answer may hold it. The body and the reason count only for a whole answer (the client drops
    // them otherwise).
    if (answer.size() <= HttpAnswerParser::kMaxHeadBytes) {
        fuzz::check(whole.state == pieces.state && whole.status == pieces.status,
                    "an answer ends the same in pieces as whole");
        fuzz::check(whole.state != HttpAnswerParser::State::Done ||
                        (whole.body == pieces.body && whole.reason == pieces.reason),
                    "an answer reads the same in pieces as whole");
    }
    for (const HttpAnswerParser* p : {&whole, &pieces}) {
        if (p->state != HttpAnswerParser::State::Done)
            continue;
        fuzz::check(p->body.size() <= limit, "a whole answer within the size limit");
        fuzz::check(p->body.size() <= answer.size(), "a body only of the bytes sent");
        fuzz::check(p->status >= 100 && p->status <= 999, "a status of three digits");
    }
    return 0;
}
