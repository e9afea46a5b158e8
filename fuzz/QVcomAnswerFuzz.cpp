// Arbitrary login-server and balancer answers into the login library's answer parsers. The
// first byte picks the parser; every parse must hold its promises (accepted addresses only,
// six-digit reception numbers, full address lists).
#include "loginlib/engine/QVcomProtocol.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace qv::qvcom;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkChange(const AddressChange& ch)
{
    if (ch.group == AddressGroup::None) {
        check(ch.items.isEmpty());
        return;
    }
    const int n = ch.group == AddressGroup::LoginServer ? 1 : ch.group == AddressGroup::Balancers ? 4 : 25;
    check(ch.items.size() == n && ch.itemCount >= 1 && ch.itemCount <= n);
    for (const QByteArray& a : ch.items)
        check(IsAcceptedAddress(a));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 5) {
    case 0: {
        const I1Answer a = ParseI1Answer(UnframeAnswer(input));
        if (a.kind == AnswerKind::Ok)
            check(IsReceptNo(a.receptNo));
        break;
    }
    case 1: {
        const L1Answer a = ParseL1Answer(UnframeAnswer(input));
        if (a.hasBlock)
            checkChange(ParseAddressChangeBlock(a.block));
        break;
    }
    case 2: {
        const B4Answer a = ParseB4Answer(input);
        if (a.kind == B4Answer::Kind::Found) {
            check(IsAcceptedAddress(a.address));
            if (a.hasNotice)
                checkChange(ParseAddressChangeBlock(a.notice));
        }
        break;
    }
    case 3:
        checkChange(ParseAddressChangeBlock(input));
        break;
    default: {
        // A record of whatever bytes came, read and written back within its 1564 bytes.
        std::vector<uint8_t> rec(kRecordSize, 0);
        std::memcpy(rec.data(), input.constData(), std::min<size_t>(size_t(input.size()), rec.size()));
        AttestRecord r = ReadRecord(rec.data());
        r.notice = input;
        r.address = input.left(40);
        WriteRecordBack(rec.data(), r, true);
        check(ReadRecord(rec.data()).address.size() <= 15);
        break;
    }
    }
    return 0;
}
