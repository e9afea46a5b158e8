/*
 * Builds the adviser's result files and advice records straight from the market and the clock,
 * storing nothing between calls. member() decides by a hash draw whether a stock meets a condition
 * at an update slot; hits(), its new marks and the removals in history() all follow from comparing
 * one slot with the slot before. resultFile() takes the slot from currentSlot() and hands it to
 * conditionFile(), and closeAt() supplies prices as of a given second. Slots count from 0,
 * conditions from 1.
 */
#include "testserver/protocol/AdviserDay.h"

#include "platform/text/Real48.h"
#include "testserver/records/Records.h"

#include <algorithm>

namespace qv::ts {

namespace {

constexpr int kIndexRec = 640;
constexpr int kHitRec = 40;
constexpr int kAdviceRec = 100;
// The history's cap comes out even: (358436 - 20 - 16) / 16 = 22400 records, the 20 being the head
// and tail that frame() adds and the 16 the history's own header.
constexpr int kHistoryRec = 16;
// What the client's history buffer holds: 358436 bytes less the frame and the header.
constexpr int kHistoryMaxRecords = (358436 - 20 - 16) / kHistoryRec;

// Indexed by condition number less one, so the order here must match the numbers that index2() and
// fileName() use.
const char* const kNames[AdviserDay::kConditions] = {
    "寄付き後急騰",  "出来高急増",       "ギャップアップ", "押し目買い",   "ゴールデンクロス", "25日線上抜け",
    "RSI売られ過ぎ", "上昇トレンド継続", "デッドクロス",   "25日線下抜け", "RSI買われ過ぎ",    "下降トレンド継続"};

// 1130 gives 11 * 3600 + 30 * 60 = 41400.
int secondsOf(int hhmm) { return hhmm / 100 * 3600 + hhmm % 100 * 60; }

} // namespace

QString AdviserDay::conditionName(int c) { return QString::fromUtf8(kNames[c - 1]); }

QString AdviserDay::fileName(int c) { return QStringLiteral("ADV%1.RSL").arg(c, 3, 10, QLatin1Char('0')); }

// Holds 32 ascending times: slots 0 to 15 are 0900 to 1130, slots 16 to 31 are 1230 to 1500.
// currentSlot() relies on the order.
const std::vector<int>& AdviserDay::updateTimes()
{
    static const std::vector<int> times = [] {
        std::vector<int> t;
        // Counts in minutes since midnight so that the step crosses the hour: 590 becomes 950 and
        // 600 becomes 1000, where adding 10 to 950 would give 960.
        for (int m = 9 * 60; m <= 11 * 60 + 30; m += 10)
            t.push_back(m / 60 * 100 + m % 60);
        for (int m = 12 * 60 + 30; m <= 15 * 60; m += 10)
            t.push_back(m / 60 * 100 + m % 60);
        return t;
    }();
    return times;
}

int AdviserDay::currentSlot()
{
    const QDateTime now = market_.clock().now();
    const QDate day = market_.sessionDate();
    const auto& times = updateTimes();
    // On a weekend or holiday the session day lies in the past, so its last update stands.
    if (now.date() > day)
        return static_cast<int>(times.size()) - 1;
    const int sec = now.time().msecsSinceStartOfDay() / 1000;
    // The last time not after the clock wins: at 12:10 the slot is still 15, the 11:30 update.
    int slot = -1;
    for (size_t i = 0; i < times.size(); ++i)
        if (secondsOf(times[i]) <= sec)
            slot = static_cast<int>(i);
    return slot;
}

bool AdviserDay::member(int c, const Instrument& inst, int slot) const
{
    if (slot < 0 || !inst.isStock() || (inst.market != 1 && inst.market != 3))
        return false;
    // A stock stays in a condition for two updates; half the stocks are drawn afresh at each one.
    const int window = (slot + inst.number % 2) / 2;
    // With even code numbers slots 0 and 1 share window 0; with odd ones slot 0 stands alone and
    // slots 1 and 2 share window 1. The draw takes about 3.5 % of the Tokyo and Nagoya stocks per
    // condition.
    return unitRandom(mix(0xAD7153u, uint64_t(c), inst.number, uint64_t(window + c))) < 0.035;
}

std::vector<AdviserDay::Hit> AdviserDay::hits(int c, int slot)
{
    std::vector<Hit> out;
    for (const Instrument& inst : market_.instruments()) {
        if (!member(c, inst, slot))
            continue;
        // At slot 0 there is no earlier update to compare with, so each hit is new.
        out.push_back({&inst, slot == 0 || !member(c, inst, slot - 1)});
        // 100 hits fill the client's buffer exactly: 100 * 40 + 16 + 20 = 4036 bytes.
        if (out.size() >= 100)
            break;
    }
    return out;
}

// Gives the close of the last traded minute that had ended by the given second, or kEmpty if there
// is none. At 09:10 the minute starting at 09:09 counts and the one starting at 09:10 doesn't.
int32_t AdviserDay::closeAt(const Instrument& inst, int secondsOfDay)
{
    const QDate day = market_.sessionDate();
    const std::vector<MinuteBar> bars = market_.minuteBars(inst, day);
    int32_t last = kEmpty;
    for (size_t s = 0; s < bars.size(); ++s) {
        if (Market::slotSecond(inst.marketKind, int(s) + 1) + 60 > secondsOfDay)
            break;
        if (bars[s].close != kEmpty)
            last = bars[s].close;
    }
    return last;
}

QByteArray AdviserDay::index2()
{
    QByteArray out(1, char(kConditions));
    for (int c = 1; c <= kConditions; ++c) {
        RecordWriter w(kIndexRec);
        w.u16(1, uint16_t(c));
        w.text(4, 33, conditionName(c));
        w.text(539, 30, fileName(c));
        w.byte(599, c <= 4 ? 0 : 1);
        // Targets: condition 1 +3 %, 2 +5 %, 9 -3 % (falling).
        w.byte(600, c == 1 ? 3 : c == 2 ? 5 : c == 9 ? 3 : 0);
        // The target percentage is stored without a sign, so this byte marks the falling one.
        w.byte(601, c == 9 ? 1 : 0);
        out += w.bytes();
    }
    return out;
}

// The slot must be a valid index into updateTimes(); resultFile() turns away -1 before it calls
// this.
QByteArray AdviserDay::conditionFile(int c, int slot)
{
    const auto& times = updateTimes();
    const int t = times[size_t(slot)];
    // The last update has no successor and names its own time, 1500, as the next.
    const int next = slot + 1 < int(times.size()) ? times[size_t(slot + 1)] : t;
    RecordWriter head(16);
    const QDate day = market_.sessionDate();
    head.put<double>(0, toTDateTime(QDateTime(day, QTime(t / 100, t % 100))));
    head.u16(8, uint16_t(next));
    QByteArray out = head.bytes();
    for (const Hit& h : hits(c, slot)) {
        const Instrument& inst = *h.inst;
        RecordWriter w(kHitRec);
        w.u16(0, inst.number);
        w.text(2, 12, inst.name);
        w.byte(14, inst.market);
        w.byte(15, inst.section);
        w.byte(16, inst.number % 5 == 0 ? 1 : 0);
        // Priced at the update time and not at the clock, so the file stays the same until the
        // next update. A stock without a trade by then shows its previous close.
        int32_t price = closeAt(inst, secondsOf(t));
        if (price == kEmpty)
            price = market_.quote(inst).prevClose;
        w.i32(17, price);
        w.byte(21, h.isNew ? 1 : 0);
        w.text(22, 4, inst.code);
        out += w.bytes();
    }
    return out;
}

// Replays the day slot by slot and records each change of membership: 1 for a stock that enters, 2
// for one that leaves. It isn't bound by the 100-stock cap of hits().
QByteArray AdviserDay::history()
{
    const int now = currentSlot();
    QByteArray records;
    int count = 0;
    bool full = false;
    const auto& times = updateTimes();
    for (int slot = 0; slot <= now && !full; ++slot) {
        for (int c = 1; c <= kConditions && !full; ++c) {
            for (const Instrument& inst : market_.instruments()) {
                const bool in = member(c, inst, slot);
                const bool was = slot > 0 && member(c, inst, slot - 1);
                if (in == was)
                    continue;
                if (count >= kHistoryMaxRecords) {
                    full = true;
                    // Leaves only the instrument loop; the flag `full` ends the two outer ones.
                    break;
                }
                RecordWriter w(kHistoryRec);
                w.u16(0, inst.number);
                w.byte(2, in ? 1 : 2);
                w.u16(3, uint16_t(times[size_t(slot)]));
                w.u16(5, uint16_t(c));
                w.byte(7, inst.market);
                w.byte(8, inst.section);
                w.text(9, 4, inst.code);
                records += w.bytes();
                ++count;
            }
        }
    }
    // The header comes last because only the finished walk knows whether records were cut off.
    RecordWriter head(16);
    head.byte(0, full ? 1 : 0);
    return head.bytes() + records;
}

std::optional<QByteArray> AdviserDay::resultFile(const QString& name)
{
    // The index doesn't depend on the clock, so it is answered even before the first update.
    if (name == QLatin1String("Index2.dat"))
        return index2();
    const int slot = currentSlot();
    if (slot < 0)
        return std::nullopt;
    if (name == QLatin1String("XKB0000000000ADV2.TIM"))
        return history();
    for (int c = 1; c <= kConditions; ++c)
        if (name == fileName(c))
            return conditionFile(c, slot);
    return std::nullopt;
}

QByteArray AdviserDay::adviceRecords(const QStringList& entries)
{
    QByteArray out;
    const QDateTime now = market_.clock().now();
    const bool today = now.date() == market_.sessionDate();
    // Once the session day is past, the time counts as 24:00, so each time test below is passed
    // and closeAt() reaches the day's last close.
    const int sec = today ? now.time().msecsSinceStartOfDay() / 1000 : 24 * 3600;
    for (const QString& e : entries) {
        RecordWriter w(kAdviceRec);
        const QString code = e.left(4);
        const Instrument* inst = market_.find(code);
        w.text(92, 4, code);
        if (!inst) {
            // An unknown code still gets a full record, which keeps records and entries in step.
            for (int o : {0, 32, 52, 56, 60, 64, 68, 72, 76, 80})
                w.i32(o, kEmpty);
            w.byte(6, uint8_t(e.mid(4, 1).toInt()));
            w.text(7, 12, QStringLiteral("該当無し"));
            out += w.bytes();
            continue;
        }
        const Quote q = market_.quote(*inst);
        w.i32(0, q.traded ? int32_t(q.time) : kEmpty);
        w.u16(4, uint16_t(q.trades & 0xFFFF));
        w.byte(6, inst->market);
        w.text(7, 12, inst->name);
        w.byte(21, inst->number % 5 == 0 ? 1 : 0);
        w.real48(24, q.splitRatio);
        w.byte(30, inst->decimals);
        w.byte(31, inst->shownDecimals);
        w.i32(32, q.prevClose);
        w.i32(36, clampI32(q.volume));
        w.u16(41, uint16_t(q.time));
        // The session code: 99 once an index's day has closed.
        w.byte(40, inst->isIndex() && sec >= 15 * 3600 ? 99 : 15);
        w.byte(45, q.traded ? 1 : 0);
        w.i32(52, q.open);
        w.i32(56, q.high);
        w.i32(60, q.low);
        w.i32(64, q.last);
        w.i32(68, q.traded ? clampI32(q.volume) : kEmpty);
        // Cut to the whole minute: at 10:07:42 the two look-backs read the closes as of 10:02 and
        // 09:37.
        const int minute = sec / 60 * 60;
        w.i32(72, q.traded ? closeAt(*inst, minute - 5 * 60) : kEmpty);
        w.i32(76, q.traded ? closeAt(*inst, minute - 30 * 60) : kEmpty);
        w.i32(80, sec >= 11 * 3600 + 1800 ? closeAt(*inst, 11 * 3600 + 1800) : kEmpty);
        out += w.bytes();
    }
    return out;
}

} // namespace qv::ts
