#pragma once
// Messages and answers of the login server ("I1", "L1", "E1", framed STX ... ETX) and of the
// balancers ("B4", plain text), the address-change block and the 1564-byte AttestAddressRecord.
// Pure functions over bytes: no sockets, no settings, so every parser can be fed anything.

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace qv::qvcom {

inline constexpr char kStx = 0x02;
inline constexpr char kEtx = 0x03;
inline constexpr int kBalancerCount = 4;
inline constexpr int kReceiveServerCount = 25;
inline constexpr int kAddressSlot = 16;
inline constexpr int kNoticeSize = 1024;
inline constexpr const char* kNoReceptNo = "000000";

// ---- messages ----
QByteArray BuildI1Message(char loginKind, const QByteArray& loginText16, int programNo, int storedReceptNo);
QByteArray BuildL1Message(char loginKind, const QByteArray& loginText16, const QByteArray& receptNo);
QByteArray BuildE1Message(char loginKind, const QByteArray& loginText16, const QByteArray& receptNo);
QByteArray BuildB4Query(const QByteArray& loginText16, const QByteArray& receptNo, const QByteArray& lastAddress);

// ---- collecting answers from reads of any size ----
// Bytes an answer may take; an answer of this service is far shorter.
inline constexpr qsizetype kMaxAnswer = 64 * 1024;

// A login-server answer ("I1", "L1"): every read is appended until the text holds ETX (bytes
// after it in the same read stay). Past kMaxAnswer bytes without ETX no answer can come.
class LoginAnswerCollector {
public:
    enum class State { More, Complete, TooLong };
    State add(const char* data, qsizetype n);
    State state() const { return state_; }
    const QByteArray& text() const { return text_; }

private:
    QByteArray text_;
    State state_ = State::More;
};

// The fixed head of a balancer answer: status (2), data-server address (15), interval (2).
inline constexpr qsizetype kBalancerHead = 19;
// Whether a balancer answer's head can be read: its 19 characters have come, or an error answer
// ("S1E", "S0E": no address follows), or a byte no answer may hold (unusable whatever follows).
bool BalancerHeadWhole(const QByteArray& text);

// A balancer answer ("B4"): the reads until its head is whole and those that follow within the
// short wait, while the text holds at most kMaxAnswer bytes.
class BalancerAnswerCollector {
public:
    // False when the read was not taken: the text has reached its bound.
    bool add(const char* data, qsizetype n);
    bool wantsMore() const { return text_.size() <= kMaxAnswer; }
    bool headWhole() const { return BalancerHeadWhole(text_); }
    const QByteArray& text() const { return text_; }

private:
    QByteArray text_;
};

// ---- answers of the login server ----
// STX and ETX are removed when the text begins with STX and ends with ETX.
QByteArray UnframeAnswer(const QByteArray& collected);
// Not empty and every byte within 0x20-0x7F.
bool IsUsableAnswer(const QByteArray& answer);
// A dotted IPv4 text of at most 15 characters.
bool IsAcceptedAddress(const QByteArray& address);
// Six decimal digits.
bool IsReceptNo(const QByteArray& text);
// The class library's StrToIntDef(text, 0) over ASCII bytes.
int NumberOrZero(const QByteArray& text);

enum class AnswerKind { Unusable, Maintenance, Refused, Ok, Other };

struct I1Answer {
    AnswerKind kind = AnswerKind::Unusable;
    QByteArray receptNo; // Ok: characters 3-8
    int interval = 0;    // Ok: characters 9-10, 0 when not a number
};
// An "OK" whose reception number is not six digits counts as unusable.
I1Answer ParseI1Answer(const QByteArray& unframed);

struct L1Answer {
    AnswerKind kind = AnswerKind::Unusable;
    int interval = 0;      // Ok: characters 3-4
    bool hasBlock = false; // Ok with "IPCHANGE"
    QByteArray block;      // after the first "SS" up to the next "SE"
};
L1Answer ParseL1Answer(const QByteArray& unframed);

// The text after the first "SS" of `text` up to (not including) the next "SE"; nullopt when
// there is no "SS". Without a closing "SE" the rest of the text is taken.
std::optional<QByteArray> CutSsSeBlock(const QByteArray& text);

// ---- address-change block ----
enum class AddressGroup { None, LoginServer, Balancers, ReceiveServers };
struct AddressChange {
    AddressGroup group = AddressGroup::None;
    QList<QByteArray> items; // 1, 4 or 25 entries with the repeats filled in
    int itemCount = 0;       // items the block listed (at most the slot count)
    bool rejected = false;   // an item is not an accepted address: nothing may change
};
// None when no tag pair is present, the text between the tags is blank, or an item is not an
// accepted address (then rejected is set).
AddressChange ParseAddressChangeBlock(const QByteArray& block);

// ---- answer of a balancer ----
struct B4Answer {
    enum class Kind { Unusable, Refused, BadAddress, Found } kind = Kind::Unusable;
    QByteArray address;     // Found: trimmed characters 3-17
    int interval = 0;       // Found: characters 18-19
    bool hasNotice = false; // Found, longer than 21 characters with "SS" and a block of 5+
    int messageNo = 0;      // the block's characters 1-5
    QByteArray notice;      // the block from its character 6 on
};
B4Answer ParseB4Answer(const QByteArray& answer);

// ---- AttestAddressRecord ----
inline constexpr int kRecordSize = 1564;
namespace rec {
inline constexpr int Balancers = 0;
inline constexpr int ReceiveServers = 64;
inline constexpr int QVAccessInterval = 464;
inline constexpr int Interval = 468;
inline constexpr int ChartInterval = 472;
inline constexpr int MessageNo = 476;
inline constexpr int NoticeChanged = 480;
inline constexpr int BalancerDown = 481;
inline constexpr int BalancerDownTick = 484;
inline constexpr int Notice = 488;
inline constexpr int ReceptNo = 1512;
inline constexpr int Address = 1528;
inline constexpr int LoginText = 1544;
inline constexpr int TraceFlag = 1560;
} // namespace rec

// A text slot: bytes up to the first zero or the slot's end.
QByteArray SlotText(const uint8_t* slot, int size);
// Zero-fills the slot and copies text into it, leaving room for one zero byte.
void PutSlotText(uint8_t* slot, int size, const QByteArray& text);

// The record's fields in memory.
struct AttestRecord {
    std::array<QByteArray, kBalancerCount> balancers;
    std::array<QByteArray, kReceiveServerCount> receiveServers;
    int32_t interval = 0;
    int32_t messageNo = 0;
    bool noticeChanged = false;
    bool balancerDown = false;
    uint32_t balancerDownTick = 0;
    QByteArray notice;
    QByteArray receptNo;
    QByteArray address;
    QByteArray loginText; // 16 bytes as given
    bool traceOn = false;
};
AttestRecord ReadRecord(const uint8_t* record);
// Writes what the library gives back: the address lists only when withLists, then the flags,
// the tick, the notice, the reception number and the address. The integers at 464 and 472 and
// the login text are never touched.
void WriteRecordBack(uint8_t* record, const AttestRecord& r, bool withLists);

} // namespace qv::qvcom
