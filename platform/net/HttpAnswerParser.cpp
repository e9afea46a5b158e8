/*
 * Cuts an HTTP answer out of a byte stream with a state machine. Bytes gather in a buffer, and
 * each step takes one whole piece off its front: a head, a size line, some body. The head's fields
 * choose the state that reads the body, and parsing stops at Done, Bad or TooLarge.
 */
#include "platform/net/HttpAnswerParser.h"

#include <QList>

#include <algorithm>

namespace qv {

void HttpAnswerParser::feed(const QByteArray& bytes)
{
    buf_ += bytes;
    // One read may hold a head and several chunks, so steps run until one lacks bytes or the
    // answer ends.
    while (!finished() && step()) {}
}

void HttpAnswerParser::closed()
{
    // In other states a close changes nothing, so a cut answer never becomes Done.
    if (state == State::ToClose)
        state = State::Done;
}

// One step on what is there; false when it needs more bytes.
bool HttpAnswerParser::step()
{
    switch (state) {
    case State::Head: {
        QByteArray head;
        if (!take("\r\n\r\n", head))
            return state == State::Bad;
        readHead(head);
        return true;
    }
    case State::Fixed:
    case State::ChunkData: {
        // Takes no more than is owed: with left_ 10 and 4 bytes buffered, 4 move to body and 6
        // stay due.
        const qint64 n = std::min<qint64>(left_, buf_.size());
        body += buf_.left(n);
        buf_.remove(0, n);
        left_ -= n;
        if (left_ > 0)
            return false;
        state = state == State::Fixed ? State::Done : State::ChunkEnd;
        return true;
    }
    case State::ChunkEnd:
        if (buf_.size() < 2)
            return false;
        state = buf_.startsWith("\r\n") ? State::ChunkSize : State::Bad;
        buf_.remove(0, 2);
        return true;
    case State::ChunkSize:
    case State::Trailer: {
        QByteArray line;
        if (!take("\r\n", line))
            return state == State::Bad;
        if (state == State::Trailer) {
            if (line.isEmpty())
                state = State::Done;
            return true;
        }
        bool ok = false;
        // The size is hexadecimal and anything after ';' is dropped: "1A;x=1" gives 26.
        const qint64 size = line.split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            state = State::Bad;
        else if (size == 0)
            state = State::Trailer;
        else if (body.size() + size > max_)
            state = State::TooLarge;
        else {
            left_ = size;
            state = State::ChunkData;
        }
        return true;
    }
    case State::ToClose:
        body += buf_;
        buf_.clear();
        if (body.size() > max_)
            state = State::TooLarge;
        return false;
    default:
        return false;
    }
}

// Takes what stands before `end` (and `end`) off the front; false while `end` has not come
// (state Bad once more bytes than a head may have came without it).
bool HttpAnswerParser::take(QByteArrayView end, QByteArray& taken)
{
    const qsizetype at = buf_.indexOf(end);
    if (at < 0) {
        if (buf_.size() > kMaxHeadBytes)
            state = State::Bad;
        return false;
    }
    taken = buf_.left(at);
    buf_.remove(0, at + end.size());
    return true;
}

void HttpAnswerParser::readHead(const QByteArray& head)
{
    // Splitting at '\n' leaves a '\r' on the lines, which the trimming below removes.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    bool ok = false;
    status = first.size() >= 2 && first[0].startsWith("HTTP/1.") ? first[1].toInt(&ok) : 0;
    if (!ok || status < 100 || status > 999) {
        state = State::Bad;
        return;
    }
    // The state stays Head, so the next step reads the following head; 101 is final and goes on.
    if (status < 200 && status != 101)
        return; // an interim answer (100 Continue): the real one follows
    reason = first.mid(2).join(' ');
    qint64 length = -1;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length") {
            const qint64 n = value.toLongLong(&ok);
            // Two different lengths leave the end unknown.
            if (!ok || n < 0 || (length >= 0 && length != n)) {
                state = State::Bad;
                return;
            }
            length = n;
        } else if (name == "transfer-encoding") {
            // Only the last coding counts: "gzip, chunked" is chunked, and the body stays gzipped.
            chunked = value.toLower().split(',').last().trimmed() == "chunked";
        }
    }
    // The order matters: these statuses end at the head whatever length it gives, and chunked wins
    // over a length. A length still -1 means none was given, so the body runs to the close.
    if (status == 204 || status == 304 || status == 101)
        state = State::Done;
    else if (chunked)
        state = State::ChunkSize;
    else if (length > max_)
        state = State::TooLarge;
    else if (length == 0)
        state = State::Done;
    else if (length > 0) {
        left_ = length;
        state = State::Fixed;
    } else
        state = State::ToClose;
}

} // namespace qv
