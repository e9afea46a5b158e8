// The login library's byte collection: answers of the login server and the balancers arriving
// in reads of any size, taken as a call takes them (collection, parse, address block, notice),
// and the caller's 1564-byte record read, written back and read again.
//
// Input: byte 0 picks the answer kind, byte 1 the read size (its top bit repeats the rest until
// it passes the answer's bound); the rest is what arrived. The same bytes, padded to the
// record's size, are also the caller's record.
#include "FuzzFiles.h"
#include "loginlib/engine/QVcomProtocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace qv::qvcom;
using qv::fuzz::check;

namespace {

QByteArray cut(const QByteArray& text, int slot) { return text.left(slot - 1); }

// The address lists of a record after an address block, as a call applies one.
void applyBlock(AttestRecord& r, const QByteArray& block)
{
    const AddressChange ch = ParseAddressChangeBlock(block);
    if (ch.group == AddressGroup::None)
        return;
    check(!ch.rejected, "a rejected block names a group");
    if (ch.group == AddressGroup::Balancers)
        std::copy(ch.items.begin(), ch.items.end(), r.balancers.begin());
    else if (ch.group == AddressGroup::ReceiveServers)
        std::copy(ch.items.begin(), ch.items.end(), r.receiveServers.begin());
}

bool sameRecord(const AttestRecord& a, const AttestRecord& b)
{
    return a.balancers == b.balancers && a.receiveServers == b.receiveServers && a.interval == b.interval &&
           a.messageNo == b.messageNo && a.noticeChanged == b.noticeChanged && a.balancerDown == b.balancerDown &&
           a.balancerDownTick == b.balancerDownTick && a.notice == b.notice && a.receptNo == b.receptNo &&
           a.address == b.address && a.loginText == b.loginText && a.traceOn == b.traceOn;
}

// A record read, written back with its lists and read again keeps every value its slots hold.
void checkRecordRoundTrip(std::vector<uint8_t>& rec)
{
    const AttestRecord r = ReadRecord(rec.data());
    WriteRecordBack(rec.data(), r, true);
    const AttestRecord again = ReadRecord(rec.data());
    for (size_t i = 0; i < r.balancers.size(); ++i)
        check(again.balancers[i] == cut(r.balancers[i], kAddressSlot).trimmed(), "a balancer address changed");
    for (size_t i = 0; i < r.receiveServers.size(); ++i)
        check(again.receiveServers[i] == cut(r.receiveServers[i], kAddressSlot).trimmed(), "a receive server changed");
    check(again.interval == r.interval && again.messageNo == r.messageNo, "a number changed");
    check(again.noticeChanged == r.noticeChanged && again.balancerDown == r.balancerDown &&
              again.balancerDownTick == r.balancerDownTick,
          "a flag or the tick changed");
    check(again.notice == cut(r.notice, kNoticeSize), "the notice changed");
    check(again.receptNo == cut(r.receptNo, kAddressSlot), "the reception number changed");
    check(again.address == cut(r.address.trimmed(), kAddressSlot), "the address changed");
    check(again.loginText == r.loginText && again.traceOn == r.traceOn, "a field the library never writes changed");
    // Written once, the record's values are a fixed point.
    std::vector<uint8_t> copy = rec;
    WriteRecordBack(copy.data(), again, true);
    // (The address is written trimmed: a cut address ending in a blank loses it.)
    AttestRecord expected = again;
    expected.address = expected.address.trimmed();
    check(sameRecord(ReadRecord(copy.data()), expected), "a second write-back changed the record");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int kind = data[0] % 3;
    const size_t step = size_t(data[1] & 0x7F) * 16 + 1;
    QByteArray arrived(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    if ((data[1] & 0x80) && !arrived.isEmpty())
        arrived = arrived.repeated(kMaxAnswer / arrived.size() + 2);
    const char* bytes = arrived.constData();
    const size_t n = size_t(arrived.size());

    std::vector<uint8_t> rec(kRecordSize, 0);
    std::memcpy(rec.data(), bytes, std::min<size_t>(n, rec.size()));
    checkRecordRoundTrip(rec);
    AttestRecord r = ReadRecord(rec.data());

    if (kind < 2) {
        LoginAnswerCollector c;
        size_t pos = 0;
        for (; pos < n && c.state() == LoginAnswerCollector::State::More; pos += step)
            c.add(bytes + pos, qsizetype(std::min(step, n - pos)));
        const QByteArray& text = c.text();
        check(text == QByteArray(bytes, qsizetype(std::min(pos, n))), "the collected text is not what arrived");
        check(text.size() <= kMaxAnswer + qsizetype(step), "the answer grew past its bound");
        const qsizetype etx = text.indexOf(kEtx);
        switch (c.state()) {
        case LoginAnswerCollector::State::Complete:
            check(etx >= text.size() - qsizetype(step), "the answer went on reading past ETX");
            break;
        case LoginAnswerCollector::State::TooLong:
            check(etx < 0 && text.size() > kMaxAnswer, "an answer was given up early");
            break;
        case LoginAnswerCollector::State::More:
            check(etx < 0 && pos >= n, "the collection stopped while it wanted more");
            return 0;
        }
        if (c.state() != LoginAnswerCollector::State::Complete)
            return 0;
        if (kind == 0) {
            const I1Answer a = ParseI1Answer(UnframeAnswer(text));
            if (a.kind == AnswerKind::Ok)
                check(IsReceptNo(a.receptNo), "an accepted login has no reception number");
            r.receptNo = a.receptNo;
        } else {
            const L1Answer a = ParseL1Answer(UnframeAnswer(text));
            if (a.hasBlock && !ParseAddressChangeBlock(a.block).rejected)
                applyBlock(r, a.block);
        }
    } else {
        BalancerAnswerCollector c;
        size_t pos = 0;
        for (; pos < n && c.wantsMore(); pos += step)
            check(c.add(bytes + pos, qsizetype(std::min(step, n - pos))), "a wanted read was refused");
        check(c.text() == QByteArray(bytes, qsizetype(std::min(pos, n))), "the collected text is not what arrived");
        check(c.text().size() <= kMaxAnswer + qsizetype(step), "the answer grew past its bound");
        const B4Answer a = ParseB4Answer(c.text());
        if (a.kind == B4Answer::Kind::Found) {
            check(IsAcceptedAddress(a.address), "a found address is not an address");
            r.address = a.address;
            r.interval = a.interval;
            if (a.hasNotice) {
                r.notice = a.notice.left(kNoticeSize - 1);
                r.noticeChanged = true;
                applyBlock(r, r.notice);
            }
        }
    }
    // What the call gives back: a record whose lists hold accepted addresses or what they held.
    WriteRecordBack(rec.data(), r, true);
    const AttestRecord out = ReadRecord(rec.data());
    check(out.address == cut(r.address.trimmed(), kAddressSlot), "the result address was not kept");
    check(out.notice == cut(r.notice, kNoticeSize), "the notice was not kept");
    return 0;
}
