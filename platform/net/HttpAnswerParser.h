#pragma once
// Reads one HTTP/1.x answer as its bytes arrive and knows when it is whole: at the end its head
// announced (Content-Length), at the last chunk and the trailer of a chunked body, or, for an
// answer framed by neither, at the peer's close. A close anywhere else leaves it cut. The HTTP
// client (HttpClient.h) feeds it what its socket reads.
#include <QByteArray>
#include <QByteArrayView>

namespace qv {

class HttpAnswerParser {
public:
    enum class State { Head, Fixed, ChunkSize, ChunkData, ChunkEnd, Trailer, ToClose, Done, Bad, TooLarge };

    // A head, or a chunk's size line, longer than this is bad.
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;

    explicit HttpAnswerParser(qint64 maxBytes) : max_(maxBytes) {}

    State state = State::Head;
    int status = 0;
    QByteArray reason;
    QByteArray body;

    bool finished() const { return state == State::Done || state == State::Bad || state == State::TooLarge; }

    void feed(const QByteArray& bytes);

    // The peer closed the connection: the end of an answer framed by the close.
    void closed();

private:
    bool step();
    bool take(QByteArrayView end, QByteArray& taken);
    void readHead(const QByteArray& head);

    qint64 max_;
    qint64 left_ = 0;
    QByteArray buf_;
};

} // namespace qv
