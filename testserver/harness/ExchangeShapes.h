#pragma once
// The shapes of an exchange that a data server may use, for the clients' tests to run over:
// "Ready!" alone, padded with blanks, with a reply head behind it in the same segment, the reply in
// segments, "Ready!" whose blanks come at the front of the next segment, the reply's tail cut
// right after its "END" or sent a byte at a time, and the connection closed one or two bytes
// before the frame's end (cut: no client may take such a reply). Header only.
#include <QString>

#include "testserver/harness/TestServer.h"

namespace qv::test {

struct ExchangeShape {
    const char* name;
    const char* handshake; // the rule of the Ready answer (none: "Ready!" alone)
    const char* reply;     // added to the rule of the reply
    bool cut = false;      // a frame never comes whole: its client reports the failure, stores nothing
};
inline constexpr ExchangeShape kExchangeShapes[] = {
    {"exact", nullptr, ""},
    {"padded", "data stage=handshake ready=padded", ""},
    {"segmented", "data stage=handshake ready=padded", " split=12,9,rest gap=5"},
    {"joined", "data stage=handshake ready=joined", ""},
    {"padding late", "data stage=handshake ready=late", ""},
    {"padding late in segments", "data stage=handshake ready=late", " split=3,9,rest gap=5"},
    {"tail split after END", nullptr, " tailsplit=1 gap=20"},
    {"tail a byte at a time", nullptr, " tailsplit=1,1,1,1,1,1,1,1,1,1 gap=5"},
    {"closed one byte before the end", nullptr, " cut=1", true},
    {"closed two bytes before the end", nullptr, " cut=2", true},
};

// Replaces the server's rules by the shape and the reply's rule ("data mode=N ..."). False when
// the server refused one.
inline bool UseExchangeShape(TestServer& server, const ExchangeShape& shape, const char* replyRule)
{
    if (!server.clearFaults())
        return false;
    if (shape.handshake && !server.fault(QString::fromLatin1(shape.handshake)))
        return false;
    return server.fault(QString::fromLatin1(replyRule) + QLatin1String(shape.reply));
}

// The ways an HTTP answer may end short of what its head announced, for the HTTP clients' tests:
// the connection closed or reset in the middle of the body, the body stalled (the connection left
// open and silent), a chunked body closed without its last chunk or inside a chunk, an answer
// without a length (ended by the close) reset instead of closed. Each rule is
// added to "http ..." with what picks the request.
struct HttpCutShape {
    const char* name;
    const char* rule;
    bool stalls; // the client sees the end only through its time-out
};
inline constexpr HttpCutShape kHttpCutShapes[] = {
    {"closed before the body", " cut=0", false},
    {"closed mid-body", " cut=50%", false},
    {"closed a byte short", " cut=-1", false},
    {"reset mid-body", " cut=50% end=reset", false},
    // Without a length the close ends the answer, but a reset never does.
    {"no length, reset mid-body", " nolength cut=50% end=reset", false},
    {"no length, reset after the body", " nolength end=reset", false},
    {"stalled past the time-out", " cut=50% end=stall", true},
    {"chunked without last chunk", " chunked=nolast", false},
    {"chunked, closed inside a chunk", " chunked cut=50%", false},
};

} // namespace qv::test
