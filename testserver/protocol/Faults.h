#pragma once
// Scripted faults: how the server misbehaves for requests that match a rule.
//
// Rule text (command line --fault, control line "fault ..."):
//   <listener> [mode=N] [kind=I1|L1|E1|B4] [match=TEXT] [answer=A] [delay=MS] [hold] [split=N,N,rest]
//              [gap=MS] [drop=N] [cut=N] [oversize[=BYTES]] [truncate=BYTES] [tailsplit=N,N,...] [times=N]
//              [stage=handshake] [ready=exact|padded|joined|late] [chunked[=nolast]]
//              [nolength] [end=close|reset|stall]
//   <listener> refuse
// hold keeps the answer back until the control line "release" (then delay= counts from there):
// a test holds a reply for exactly as long as it looks at what the running request leaves.
// truncate=BYTES sends a whole frame whose payload is cut to that many bytes.
// cut=N (data) closes the connection N bytes before a data frame's end: its last N bytes never come.
// tailsplit=N,... sends a data frame's last bytes in segments of these sizes (after the segments
// of split=), gap ms apart: tailsplit=1 sends the byte after the tail's "END" on its own.
// stage=handshake (data only) applies the rule to the answer to "Ready?" instead of the request.
// ready= (with stage=handshake) shapes that answer: padded "Ready!" and five blanks (11 bytes);
// joined "Ready!" with a reply head ("ANS" and seven blanks) behind it in the same segment; late
// "Ready!" alone and its five blanks at the front of the answer to the request.
// cut= (http) ends the answer after N bytes (N%: percent, -N: all but N bytes) of its body while
// its head announces the whole; chunked (http) sends the body in chunks, chunked=nolast without the last (empty) one.
// nolength (http) sends the head without its Content-Length: the answer's end is the close.
// end= says how the connection ends after the answer: closed as usual, reset (RST), or left open
// and silent (stall).
// listener: data, login, balancer, http. answer: normal, NoData, Error!, Error!NoData, silent,
// garbage, NG, MT, noetx, S0E, S1E, noend (data: the frame without its END tail, the connection
// left open).

#include <optional>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>

namespace qv::ts {

struct Fault {
    enum class Answer { Normal, NoData, Error, ErrorNoData, Silent, Garbage, NG, MT, NoEtx, S0E, S1E, NoEnd, Http500 };
    QString listener;
    int mode = -1;    // server mode of a data request (-1 any)
    QString kind;     // I1, L1, E1 or B4 (empty any)
    QByteArray match; // substring of the request bytes (empty any)
    Answer answer = Answer::Normal;
    int delayMs = 0;        // before the first byte
    bool hold = false;      // the answer waits for the control line "release"
    QList<int> split;       // segment sizes; -1 = the rest
    QList<int> tailSplit;   // sizes of a frame's last segments, in order
    int gapMs = 0;          // between segments
    int dropAfter = -1;     // close the connection after this many bytes of the answer
    int cutEnd = 0;         // close the connection this many bytes before a frame's end
    int oversize = -1;      // pad the frame to this client buffer + 1 (0 = the mode's own buffer)
    int truncate = -1;      // cut the frame's payload to this many bytes
    int times = -1;         // uses left (-1 unlimited)
    bool refuse = false;    // the listener refuses connections
    bool handshake = false; // applies to the "Ready!" answer of the data server
    enum class Ready { Exact, Padded, Joined, Late };
    Ready ready = Ready::Exact; // the shape of that answer
    int cut = -1;               // http: body bytes sent (-1 all)
    enum class CutUnit { Bytes, Percent, ShortBy };
    CutUnit cutUnit = CutUnit::Bytes; // cut counts bytes, percent of the body, or bytes left out
    enum class Chunked { No, Whole, NoLast };
    Chunked chunked = Chunked::No;
    bool noLength = false; // http: no Content-Length in the head, the close ends the answer
    enum class End { Usual, Reset, Stall };
    End end = End::Usual; // how the connection ends after the answer
};

// Parses one rule; on failure returns nullopt and sets *error.
std::optional<Fault> parseFault(const QString& text, QString* error);

class FaultTable {
public:
    void add(const Fault& f) { faults_.push_back(f); }
    void clear() { faults_.clear(); }
    // The newest matching rule (its use counted), or nullopt.
    std::optional<Fault> take(const QString& listener, int mode, const QString& kind, const QByteArray& request,
                              bool handshake = false);
    bool refuses(const QString& listener) const;
    void clearRefusals();

private:
    std::vector<Fault> faults_;
};

} // namespace qv::ts
