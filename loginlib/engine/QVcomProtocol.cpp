/*
 * Builds the login and balancer messages, takes their answers apart, and moves fields between the
 * record's bytes and AttestRecord. A login answer is collected up to ETX, unframed and then
 * parsed; the block cut from an L1 answer is the input of ParseAddressChangeBlock. A balancer
 * answer has no frame and is parsed as it came. The answer parsers report bad input through a kind
 * and fill the other fields only for a good answer.
 */
#include "loginlib/engine/QVcomProtocol.h"

#include "platform/text/LittleEndian.h"

#include <QList>

#include <algorithm>
#include <cstring>

namespace qv::qvcom {

namespace {

// The login text is cut and then padded, since padding alone leaves longer text as it is. A
// three-digit program number and a six-digit reception number make an I1 message of 30 bytes.
QByteArray framed(const char* kind, char loginKind, const QByteArray& loginText16, const QByteArray& tail)
{
    QByteArray m;
    m.reserve(32);
    m.append(kStx);
    m.append(kind);
    m.append(loginKind);
    m.append(loginText16.left(16).leftJustified(16, ' '));
    m.append(tail);
    m.append(kEtx);
    return m;
}

QByteArray zeroPadded(int value, int width) { return QByteArray::number(value).rightJustified(width, '0'); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

QByteArray BuildI1Message(char loginKind, const QByteArray& loginText16, int programNo, int storedReceptNo)
{
    // Format("%.3d") and Format("%.6d"): at least that many digits.
    return framed("I1", loginKind, loginText16, zeroPadded(programNo, 3) + zeroPadded(storedReceptNo, 6));
}

QByteArray BuildL1Message(char loginKind, const QByteArray& loginText16, const QByteArray& receptNo)
{
    return framed("L1", loginKind, loginText16, receptNo);
}

QByteArray BuildE1Message(char loginKind, const QByteArray& loginText16, const QByteArray& receptNo)
{
    return framed("E1", loginKind, loginText16, receptNo);
}

QByteArray BuildB4Query(const QByteArray& loginText16, const QByteArray& receptNo, const QByteArray& lastAddress)
{
    // Only the login text gets a fixed width; the reception number and address go in as given, so
    // their widths are up to the caller.
    return QByteArray("B4        ") + loginText16.left(16).leftJustified(16, ' ') + receptNo + lastAddress;
}

LoginAnswerCollector::State LoginAnswerCollector::add(const char* data, qsizetype n)
{
    if (state_ != State::More || n <= 0)
        return state_;
    text_.append(data, n);
    // Only the new bytes can bring the first ETX.
    if (std::memchr(data, kEtx, size_t(n)))
        state_ = State::Complete;
    else if (text_.size() > kMaxAnswer)
        state_ = State::TooLong;
    return state_;
}

// A head can be whole before 19 characters: "S1E" is at three, and one control byte settles it at
// once. Empty text must not count, though it is unusable, or the wait would end before the first
// byte.
bool BalancerHeadWhole(const QByteArray& text)
{
    if (text.size() >= kBalancerHead)
        return true;
    if (text.size() >= 3 && text.at(2) == 'E')
        return true;
    return !IsUsableAnswer(text) && !text.isEmpty();
}

bool BalancerAnswerCollector::add(const char* data, qsizetype n)
{
    // The bound is tested before appending, so a text of exactly kMaxAnswer bytes still takes one
    // more read in full.
    if (!wantsMore())
        return false;
    if (n > 0)
        text_.append(data, n);
    return true;
}

QByteArray UnframeAnswer(const QByteArray& collected)
{
    // An answer with bytes after ETX keeps its marks, and those control bytes make it unusable to
    // the parsers.
    if (collected.size() >= 2 && collected.front() == kStx && collected.back() == kEtx)
        return collected.mid(1, collected.size() - 2);
    return collected;
}

bool IsUsableAnswer(const QByteArray& answer)
{
    if (answer.isEmpty())
        return false;
    return std::all_of(answer.begin(), answer.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u <= 0x7F;
    });
}

bool IsAcceptedAddress(const QByteArray& address)
{
    if (address.isEmpty() || address.size() > 15)
        return false;
    const QList<QByteArray> parts = address.split('.');
    if (parts.size() != 4)
        return false;
    for (const QByteArray& p : parts) {
        if (p.isEmpty() || p.size() > 3 || !std::all_of(p.begin(), p.end(), isDigit))
            return false;
        // At most three digits get here, so toInt cannot overflow.
        if (p.toInt() > 255)
            return false;
    }
    return true;
}

bool IsReceptNo(const QByteArray& text) { return text.size() == 6 && std::all_of(text.begin(), text.end(), isDigit); }

int NumberOrZero(const QByteArray& text)
{
    // StrToIntDef: optional sign, then digits only; anything else is not a number.
    if (text.isEmpty() || text.size() > 11)
        return 0;
    int i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    if (i >= text.size())
        return 0;
    // Eleven characters fit in 64 bits, so the range is tested after the sign: 2147483648 gives 0,
    // but with a minus it is valid.
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return 0;
        v = v * 10 + (text[i] - '0');
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        return 0;
    return static_cast<int>(v);
}

static AnswerKind kindOf(const QByteArray& a)
{
    if (!IsUsableAnswer(a))
        return AnswerKind::Unusable;
    const QByteArray head = a.left(2);
    if (head == "MT")
        return AnswerKind::Maintenance;
    if (head == "NG")
        return AnswerKind::Refused;
    if (head == "OK")
        return AnswerKind::Ok;
    return AnswerKind::Other;
}

I1Answer ParseI1Answer(const QByteArray& unframed)
{
    I1Answer r;
    r.kind = kindOf(unframed);
    if (r.kind != AnswerKind::Ok)
        return r;
    r.receptNo = unframed.mid(2, 6);
    // "OK12345630" gives reception number 123456 and interval 30; "OK12" becomes Unusable with the
    // number cleared.
    if (!IsReceptNo(r.receptNo)) {
        r.kind = AnswerKind::Unusable;
        r.receptNo.clear();
        return r;
    }
    r.interval = NumberOrZero(unframed.mid(8, 2));
    return r;
}

std::optional<QByteArray> CutSsSeBlock(const QByteArray& text)
{
    const qsizetype ss = text.indexOf("SS");
    if (ss < 0)
        return std::nullopt;
    // The search for "SE" starts after the opening "SS", so an earlier one does not count:
    // "SESSabcSE" gives "abc".
    const qsizetype from = ss + 2;
    const qsizetype se = text.indexOf("SE", from);
    return se < 0 ? text.mid(from) : text.mid(from, se - from);
}

L1Answer ParseL1Answer(const QByteArray& unframed)
{
    L1Answer r;
    r.kind = kindOf(unframed);
    if (r.kind != AnswerKind::Ok)
        return r;
    r.interval = NumberOrZero(unframed.mid(2, 2));
    // "IPCHANGE" only decides whether to look; the block is cut at the first "SS" of the whole
    // answer. The address tags contain no "SE", so they cannot close it early.
    if (unframed.contains("IPCHANGE")) {
        if (auto b = CutSsSeBlock(unframed)) {
            r.hasBlock = true;
            r.block = *b;
        }
    }
    return r;
}

AddressChange ParseAddressChangeBlock(const QByteArray& block)
{
    struct Group {
        const char* start;
        const char* end;
        AddressGroup group;
        int slotCount;
    };
    // The later group of this order wins when several are present.
    static const Group groups[] = {
        {"[IPCHANGE_SD]", "[IPCHANGE_ED]", AddressGroup::ReceiveServers, kReceiveServerCount},
        {"[IPCHANGE_SS]", "[IPCHANGE_ES]", AddressGroup::Balancers, kBalancerCount},
        {"[IPCHANGE_SL]", "[IPCHANGE_EL]", AddressGroup::LoginServer, 1},
    };
    AddressChange out;
    // The first group in table order with both tags decides the result, even when its list is
    // blank or rejected; groups after it are not looked at.
    for (const Group& g : groups) {
        const qsizetype s = block.indexOf(g.start);
        if (s < 0)
            continue;
        const qsizetype from = s + qsizetype(std::strlen(g.start));
        const qsizetype e = block.indexOf(g.end, from);
        if (e < 0)
            continue;
        const QByteArray inner = block.mid(from, e - from).trimmed();
        if (inner.isEmpty())
            return out;
        QList<QByteArray> items = inner.split(',');
        // Items beyond the slots are dropped before the address check, so they cannot cause a
        // rejection.
        if (items.size() > qsizetype(g.slotCount))
            items = items.mid(0, g.slotCount);
        for (QByteArray& item : items) {
            item = item.trimmed();
            if (!IsAcceptedAddress(item)) {
                out.rejected = true; // a list with anything but addresses changes nothing
                return out;
            }
        }
        // Set only once each item has passed, so a rejected list leaves the group at None and the
        // items empty.
        out.group = g.group;
        out.itemCount = int(items.size());
        out.items = items;
        // Repeats the list over the free slots: with four slots, A,B becomes A,B,A,B and A,B,C
        // becomes A,B,C,A.
        for (int k = out.itemCount; k < g.slotCount; ++k)
            out.items.append(out.items[k - out.itemCount]);
        return out;
    }
    return out;
}

B4Answer ParseB4Answer(const QByteArray& answer)
{
    B4Answer r;
    if (!IsUsableAnswer(answer))
        return r;
    // Only "S1E" counts as refused; "S0E" goes on, and its "E" where the address should start
    // gives BadAddress.
    if (answer.startsWith("S1E")) {
        r.kind = B4Answer::Kind::Refused;
        return r;
    }
    const QByteArray address = answer.mid(2, 15).trimmed();
    if (!IsAcceptedAddress(address)) {
        r.kind = B4Answer::Kind::BadAddress;
        return r;
    }
    r.kind = B4Answer::Kind::Found;
    r.address = address;
    r.interval = NumberOrZero(answer.mid(17, 2));
    // The 19-character head plus "SS" makes 21, so a notice needs more. "SS00012HelloSE" gives
    // message number 12 and notice "Hello".
    if (answer.size() > 21) {
        if (auto block = CutSsSeBlock(answer); block && block->size() >= 5) {
            r.hasNotice = true;
            r.messageNo = NumberOrZero(block->left(5));
            r.notice = block->mid(5);
        }
    }
    return r;
}

// A slot filled to its end without a zero gives all its bytes. The text is a copy, so it outlives
// the record.
QByteArray SlotText(const uint8_t* slot, int size)
{
    int n = 0;
    while (n < size && slot[n] != 0)
        ++n;
    return QByteArray(reinterpret_cast<const char*>(slot), n);
}

// Clearing first removes the rest of a longer old text. A 16-byte slot keeps 15 characters, just
// the longest accepted address; longer text is cut.
void PutSlotText(uint8_t* slot, int size, const QByteArray& text)
{
    std::memset(slot, 0, size_t(size));
    std::memcpy(slot, text.constData(), size_t(std::min<qsizetype>(text.size(), size - 1)));
}

// The caller must supply kRecordSize bytes, since no length is checked here. The login text is
// taken as 16 raw bytes, zeros included, while the slots end at their first zero.
AttestRecord ReadRecord(const uint8_t* p)
{
    AttestRecord r;
    for (int i = 0; i < kBalancerCount; ++i)
        r.balancers[size_t(i)] = SlotText(p + rec::Balancers + i * kAddressSlot, kAddressSlot).trimmed();
    for (int i = 0; i < kReceiveServerCount; ++i)
        r.receiveServers[size_t(i)] = SlotText(p + rec::ReceiveServers + i * kAddressSlot, kAddressSlot).trimmed();
    r.interval = le::i32(p, rec::Interval);
    r.messageNo = le::i32(p, rec::MessageNo);
    r.noticeChanged = p[rec::NoticeChanged] != 0;
    r.balancerDown = p[rec::BalancerDown] != 0;
    r.balancerDownTick = le::u32(p, rec::BalancerDownTick);
    r.notice = SlotText(p + rec::Notice, kNoticeSize);
    r.receptNo = SlotText(p + rec::ReceptNo, kAddressSlot);
    r.address = SlotText(p + rec::Address, kAddressSlot);
    r.loginText = QByteArray(reinterpret_cast<const char*>(p + rec::LoginText), 16);
    r.traceOn = p[rec::TraceFlag] != 0;
    return r;
}

// Without the lists, the record's present addresses stay. traceOn is not written back. The address
// is trimmed here but not in ReadRecord, so blanks around it are lost on a round trip.
void WriteRecordBack(uint8_t* p, const AttestRecord& r, bool withLists)
{
    if (withLists) {
        for (int i = 0; i < kBalancerCount; ++i)
            PutSlotText(p + rec::Balancers + i * kAddressSlot, kAddressSlot, r.balancers[size_t(i)].trimmed());
        for (int i = 0; i < kReceiveServerCount; ++i)
            PutSlotText(p + rec::ReceiveServers + i * kAddressSlot, kAddressSlot,
                        r.receiveServers[size_t(i)].trimmed());
    }
    le::put<int32_t>(p, rec::Interval, r.interval);
    le::put<int32_t>(p, rec::MessageNo, r.messageNo);
    p[rec::NoticeChanged] = r.noticeChanged ? 1 : 0;
    p[rec::BalancerDown] = r.balancerDown ? 1 : 0;
    le::put<uint32_t>(p, rec::BalancerDownTick, r.balancerDownTick);
    PutSlotText(p + rec::Notice, kNoticeSize, r.notice);
    PutSlotText(p + rec::ReceptNo, kAddressSlot, r.receptNo);
    PutSlotText(p + rec::Address, kAddressSlot, r.address.trimmed());
}

} // namespace qv::qvcom
