/*
 * Builds the fixed-layout binary records that carry quotes, boards, ticks, bars, rankings, news,
 * company data and indices. Each builder fills a RecordWriter of the record's size at fixed byte
 * offsets from an Instrument and its Quote or from ready-made bars and items, and returns the
 * bytes. Shared helpers supply the common encodings: Shift-JIS fields of fixed width, six-byte
 * reals, clamped 32-bit numbers and dates as yyyymmdd. Invented company figures are derived from
 * the instrument's seed, so equal inputs give equal records. The one state kept between calls is
 * the tally of shortened texts, guarded by a mutex.
 */
#include "testserver/records/Records.h"

#include <algorithm>
#include <cmath>

#include <QMutex>

#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"

namespace qv::ts {

namespace {

// Guards cuts, which every record builder can change through sjisFitted.
QMutex cutsLock;
TextCuts cuts;

} // namespace

// The width counts Shift-JIS bytes, not characters: a kanji takes two, so a 12-byte name holds six
// of them. A text that is too long is shortened by sjisCut and counted, and the first such case is
// kept as a sample for textCuts(). The lock covers only the tally, not the conversions.
QByteArray sjisFitted(const QString& text, int width)
{
    QByteArray b = toSjis(text);
    if (b.size() <= width)
        return b;
    {
        const QMutexLocker hold(&cutsLock);
        if (cuts.count++ == 0)
            cuts.first = QStringLiteral("%1 bytes: %2").arg(width).arg(text);
    }
    return toSjis(sjisCut(text, width));
}

// Gives exactly width bytes, padding behind the text. This relies on sjisFitted never returning
// more than width.
QByteArray sjisField(const QString& text, int width, char pad)
{
    QByteArray b = sjisFitted(text, width);
    b.append(QByteArray(width - b.size(), pad));
    return b;
}

TextCuts textCuts()
{
    const QMutexLocker hold(&cutsLock);
    return cuts;
}

// Replaces width bytes by width bytes. A result of another length would shift every field behind
// it.
void RecordWriter::text(int offset, int width, const QString& s) { bytes_.replace(offset, width, sjisField(s, width)); }

void RecordWriter::real48(int offset, double v) { raw(offset, encodeReal48(v)); }

// Six-byte real: byte 0 is the exponent plus 128, bytes 1 to 5 the 39-bit fraction, lowest byte
// first, with the sign in the top bit of byte 5. For -2.5, frexp gives 0.625 and 2, so the
// exponent byte is 130; 2 * 0.625 - 1 = 0.25 puts 0x20 in byte 5, and the sign makes it 0xA0.
// Zero, infinities, NaN and values outside the exponent range become six zero bytes, which read as
// 0.
QByteArray encodeReal48(double v)
{
    QByteArray out(6, 0);
    if (v == 0 || !std::isfinite(v))
        return out;
    int exp = 0;
    double m = std::frexp(std::fabs(v), &exp); // |v| = m * 2^exp, m in [0.5, 1)
    int e = exp + 128;
    if (e <= 0 || e > 255)
        return out;
    // The leading 1 of the mantissa is implied and not stored: 2m lies in [1, 2), and only the
    // part after the 1 is scaled to 39 bits.
    uint64_t f = uint64_t(std::llround((2 * m - 1) * double(1ull << 39)));
    if (f >> 39) { // rounding reached the next power of two
        f = 0;
        ++e;
    }
    out[0] = char(e);
    for (int i = 0; i < 5; ++i)
        out[1 + i] = char((f >> (8 * i)) & 0xFF);
    // The fraction fills just 7 bits of this byte, so the sign bit is free.
    if (v < 0)
        out[5] = char(uint8_t(out[5]) | 0x80);
    return out;
}

// Saturates instead of wrapping, and yields neither of the two extreme values of int32_t.
int32_t clampI32(int64_t v) { return int32_t(std::clamp<int64_t>(v, -2147483647, 2147483646)); }

// 15 March 2024 becomes 20240315; an invalid date becomes kEmpty.
int32_t ymd(const QDate& d) { return d.isValid() ? d.year() * 10000 + d.month() * 100 + d.day() : kEmpty; }

namespace {

uint8_t kindByte(const Instrument& inst, const Quote& q, bool closed)
{
    if (inst.isDerivative())
        return q.session;
    if (inst.isIndex())
        return closed ? 99 : 0; // 'c' marks the close of an index
    return inst.section;
}

// The order of the tests decides: an instrument without a trade reports 0 even when halted or
// after the close, and the close hides a halt or a special quote. With closed false, 601 cannot
// occur.
int16_t statusOf(const Instrument& inst, const Quote& q, bool closed)
{
    if (!q.traded)
        return 0;
    if (closed)
        return 601;
    if (q.halted)
        return 401;
    // Call auction with a special quote on one side (d2 sell side, d3 buy side).
    if (inst.specialQuote == 1)
        return 231;
    if (inst.specialQuote == 2)
        return 214;
    return 101;
}

uint8_t effectiveMarketByte(const Instrument& inst) { return inst.isDerivative() ? 2 : inst.market; }

// The day takes the low 5 bits, the month and year the bits above. Counting 13 per year leaves
// room for months 1 to 12: 15 March 2024 is (24 * 13 + 3) * 32 + 15 = 10095. Years before 2000
// count from 1900. An invalid date gives -1.
int16_t packDate16(const QDate& d)
{
    if (!d.isValid())
        return -1;
    int off = d.year() >= 2000 ? d.year() - 2000 : d.year() - 1900;
    return int16_t(((off * 13 + d.month()) << 5) | d.day());
}

// Amounts come in units of 10^-decimals yen: 1,234,567,890 with one decimal is 123,456,789 yen and
// gives 123. The result is rounded to the nearest million, so a small turnover can show as 0.
int32_t millions(int64_t v, int decimals)
{
    double yen = double(v) / std::pow(10.0, decimals);
    return clampI32(std::llround(yen / 1'000'000.0));
}

} // namespace

// Derives plausible accounts from a price and the seed. With a price of 1000, a ratio (per) of 20
// and 10,000,000 shares, eps is 5000 hundredths of a yen, sharesK 10000 and profit 500 million;
// with pbr at 100, equity is 10000 million. refPrice must be a real price, which is why callers go
// through figuresPrice. Anything but a stock gets an untouched Figures.
Figures figuresOf(const Instrument& inst, int32_t refPrice)
{
    Figures f;
    if (!inst.isStock())
        return f;
    // One hash serves all ratios, each taking other bits of it, so the figures of an instrument
    // move with its price only.
    uint64_t h = mix(inst.seed, 404);
    int per = 8 + int(h % 30);
    f.eps = clampI32(int64_t(refPrice) * 100 / per);
    f.sharesK = clampI32(inst.shares / 1000);
    f.profit = clampI32(int64_t(f.eps) * f.sharesK / 100 / 1000);
    int pbr = 50 + int((h >> 8) % 300); // hundredths
    f.equity = clampI32(int64_t(refPrice) * f.sharesK / 1000 * 100 / pbr);
    f.dividend = clampI32(int64_t(f.eps) * int((h >> 16) % 40) / 100);
    f.sales = clampI32(int64_t(f.profit) * (5 + int((h >> 24) % 20)));
    return f;
}

// Falls back from the last price to the previous close and then to the instrument's start price,
// so kEmpty is not used as a price when there has been no trade.
int32_t figuresPrice(const Instrument& inst, const Quote& q)
{
    const int32_t ref = q.traded ? q.last : q.prevClose;
    return ref == kEmpty ? inst.startPrice : ref;
}

// Two decimals are always printed first, so stripping zeros stops at the point and cannot eat into
// the whole number: 1250 gives "12.5", 10000 gives "100".
QString yenText(int32_t hundredths)
{
    QString t = QString::number(hundredths / 100.0, 'f', 2);
    while (t.endsWith(u'0'))
        t.chop(1);
    if (t.endsWith(u'.'))
        t.chop(1);
    return t;
}

// The market appears twice: byte 4 holds the instrument's own, byte 121 the effective one, which
// is 2 for a derivative.
QByteArray basicQuoteRecord(const Instrument& inst, const Quote& q, bool closed)
{
    RecordWriter w(rec::kBasicQuote);
    w.i32(0, ymd(q.date));
    w.byte(4, inst.market);
    w.u16(5, inst.number);
    w.u16(8, 10800);
    w.i32(12, q.open);
    w.i32(16, q.high);
    w.i32(20, q.low);
    w.i32(24, q.last);
    w.i32(28, q.prevClose);
    w.i32(32, clampI32(q.volume));
    w.i32(36, millions(q.turnover, inst.decimals));
    w.i32(40, q.trades);
    w.i32(44, kEmpty);
    w.byte(48, q.stopFlags);
    w.i32(49, q.prevClose);
    w.text(57, 12, inst.name);
    w.u16(69, q.time);
    w.byte(71, kindByte(inst, q, closed));
    w.real48(73, q.splitRatio);
    w.byte(80, inst.decimals);
    w.byte(81, inst.shownDecimals);
    w.byte(119, inst.loanStock ? 1 : 0);
    w.byte(120, q.newHighLow);
    w.byte(121, effectiveMarketByte(inst));
    w.text(122, 4, inst.code);
    return w.bytes();
}

// Stands in for a code without an instrument. The name field says "no match", numbers are kEmpty
// and times 65535, and the requested code is kept so the receiver can tell which entry it answers.
QByteArray emptyBasicQuoteRecord(const QString& code)
{
    RecordWriter w(rec::kBasicQuote);
    w.i32(0, kEmpty);
    w.u16(8, 65535);
    for (int o = 12; o < 48; o += 4)
        w.i32(o, kEmpty);
    w.i32(49, kEmpty);
    w.text(57, 12, QStringLiteral("該当無し"));
    w.u16(69, 65535);
    w.text(122, 4, code);
    return w.bytes();
}

// The short form for a running quote: price, flags and time, without the name or the day's range.
QByteArray quoteUpdateRecord(const Instrument& inst, const Quote& q, bool closed)
{
    RecordWriter w(rec::kQuoteUpdate);
    w.byte(0, inst.market);
    w.u16(1, inst.number);
    w.i32(3, q.last);
    w.byte(7, q.stopFlags);
    w.u16(8, q.time);
    w.byte(10, kindByte(inst, q, closed));
    w.byte(11, q.newHighLow);
    w.byte(14, 0);
    w.byte(15, inst.decimals);
    w.byte(16, inst.shownDecimals);
    w.text(17, 4, inst.code);
    return w.bytes();
}

QByteArray emptyQuoteUpdateRecord(const QString& code)
{
    RecordWriter w(rec::kQuoteUpdate);
    w.i32(3, kEmpty);
    w.u16(8, 65535);
    w.text(17, 4, code);
    return w.bytes();
}

// The largest quote record, and the source from which boardUpdateRecord copies. Its parts are the
// quote itself, the accounts, board levels 2 to 5, margin balances, the last ten trades, the
// year's range, the derivative sessions and the trade counts. An offset changed here must be
// changed in that function's table too.
QByteArray boardQuoteRecord(const Instrument& inst, const Quote& q, bool closed)
{
    RecordWriter w(rec::kBoardQuote);
    const bool index = inst.isIndex();
    w.i32(0, ymd(q.date));
    w.byte(5, effectiveMarketByte(inst)); // a derivative names the exchange it trades on
    w.u16(6, inst.number);
    w.byte(8, 0);
    w.u16(13, q.time);
    w.put<int16_t>(15, statusOf(inst, q, closed));
    w.i32(17, q.open);
    w.i32(21, q.high);
    w.i32(25, q.low);
    w.i32(29, q.last);
    w.i32(33, q.ask[0]);
    w.i32(37, q.bid[0]);
    // An index has no volume of its own, so its two volume fields are empty rather than 0.
    w.i32(41, index ? kEmpty : clampI32(q.volume));
    w.i32(45, q.askQty[0]);
    w.i32(49, q.bidQty[0]);
    w.byte(53, q.stopFlags);
    w.i32(54, q.prevClose);
    w.i32(58, index ? kEmpty : clampI32(q.prevVolume));
    w.text(62, 12, inst.name);
    // The time of the first entry in lastTrades, the same one that heads the list at 216; 65535
    // means no trade.
    w.u16(74, q.lastTrades.empty() ? 65535 : q.lastTrades.front().time);
    w.byte(76, kindByte(inst, q, closed));
    w.byte(77, inst.loanStock ? inst.market : 0);
    w.real48(78, q.splitRatio);
    w.byte(84, 0);
    w.i32(89, millions(q.turnover, inst.decimals));
    w.real48(93, q.vwap);
    // Without a trade or a previous close the accounts stay empty, although figuresPrice could
    // still offer the start price.
    if (inst.isStock() && (q.traded || q.prevClose != kEmpty)) {
        Figures f = figuresOf(inst, figuresPrice(inst, q));
        w.i32(99, 1);
        w.i32(103, f.eps);
        w.i32(107, f.profit);
        w.i32(115, f.equity);
        w.i32(119, f.sharesK);
        w.i32(423, f.dividend);
    } else {
        w.i32(99, kEmpty);
        w.i32(103, kEmpty);
        w.i32(107, kEmpty);
        w.i32(115, kEmpty);
        w.i32(119, kEmpty);
        w.i32(423, kEmpty);
        // For number 0 this clears offsets 103 to 110 and so overwrites the two kEmpty values
        // written just above; it has to come after them.
        if (inst.number == 0)
            w.i64(103, 0);
    }
    w.u16(125, uint16_t(inst.lot > 0 ? inst.lot : 65535));
    w.byte(127, 1);
    w.byte(128, inst.loanStock ? 1 : 0);
    // Level 0, the best quote, is already at 33 to 52. The other four take 16 bytes each from 129,
    // so level 2 starts at 145 and the last ends at 192. Here each price is followed by its
    // quantity, unlike at level 0.
    for (int lvl = 1; lvl < 5; ++lvl) {
        int o = 129 + (lvl - 1) * 16;
        w.i32(o, q.ask[lvl]);
        w.i32(o + 4, q.askQty[lvl]);
        w.i32(o + 8, q.bid[lvl]);
        w.i32(o + 12, q.bidQty[lvl]);
    }
    w.byte(193, q.newHighLow);
    w.byte(194, inst.isDerivative() ? 2 : (inst.flags & 1));
    w.byte(199, 0);
    if (inst.isStock()) {
        // The balances of the latest weekly date and of the week before, as the chart has them.
        const std::vector<QDate> weeks = Market::marginDates(q.date, 2);
        // weeks[0] is the latest date and weeks[1] the one before; each side's two balances lie
        // next to each other, latest first.
        const auto [sell, buy] = Market::marginBalance(inst, weeks[0]);
        const auto [sellBefore, buyBefore] = Market::marginBalance(inst, weeks[1]);
        w.i32(195, ymd(weeks[0]));
        w.put<uint32_t>(200, uint32_t(sell));
        w.put<uint32_t>(204, uint32_t(sellBefore));
        w.put<uint32_t>(208, uint32_t(buy));
        w.put<uint32_t>(212, uint32_t(buyBefore));
    } else if (inst.number == 0) {
        w.i32(195, kEmpty);
        w.i64(200, 0);
        w.i64(208, 0);
    } else {
        w.i32(195, kEmpty);
    }
    // Ten entries of 11 bytes fill 216 to 325, the same layout as tickListEntry. Unused entries
    // are marked by the time 65535.
    for (int k = 0; k < 10; ++k) {
        int o = 216 + k * 11;
        if (k < int(q.lastTrades.size())) {
            const Tick& t = q.lastTrades[size_t(k)];
            w.u16(o, t.time);
            w.i32(o + 2, t.price);
            w.i32(o + 6, t.volume);
            w.byte(o + 10, t.flags);
        } else {
            w.u16(o, 65535);
            w.i32(o + 2, kEmpty);
            w.i32(o + 6, kEmpty);
        }
    }
    w.i32(326, ymd(q.year.highDate));
    w.i32(330, q.year.high);
    w.i32(334, ymd(q.year.lowDate));
    w.i32(338, q.year.low);
    w.i32(342, kEmpty);
    w.byte(374, inst.marketKind);
    if (inst.isDerivative()) {
        // The session areas: the first (the evening that opened the running trading day, or the
        // trading day the running evening ended), and the day part (its prices in units of
        // 10^decimals, 16 bits).
        const DayBar& a = q.earlierSession;
        // A session counts as present only with at least one trade; otherwise each of its fields
        // is marked empty, so that zeros are not taken for prices.
        const bool aTraded = a.trades > 0;
        const int32_t aPrices[4] = {a.open, a.high, a.low, a.close};
        for (int k = 0; k < 4; ++k)
            w.i32(346 + 4 * k, aTraded ? aPrices[k] : kEmpty);
        w.i32(362, aTraded ? clampI32(a.volume) : kEmpty);
        w.i32(366, aTraded ? millions(a.turnover, inst.decimals) : kEmpty);
        w.i32(370, aTraded ? ymd(a.date) : kEmpty);
        const DayBar& b = q.daySession;
        const int32_t bPrices[4] = {b.open, b.high, b.low, b.close};
        // 65535 marks a missing price, so real prices are held to 65534 at most: 70000 is sent as
        // 65534, not wrapped to 4464.
        for (int k = 0; k < 4; ++k)
            w.u16(375 + 2 * k, b.trades > 0 ? uint16_t(std::clamp(bPrices[k], 0, 65534)) : uint16_t(65535));
        w.i32(383, b.trades > 0 ? clampI32(b.volume) : kEmpty);
        w.i32(387, b.trades > 0 ? millions(b.turnover, inst.decimals) : kEmpty);
    } else {
        // The seven 32-bit session fields at 346 to 373 and the four 16-bit prices at 375 to 382
        // are marked unused for stocks and indices.
        for (int k = 0; k < 7; ++k)
            w.i32(346 + 4 * k, -1);
        for (int k = 0; k < 4; ++k)
            w.u16(375 + 2 * k, 65535);
    }
    // The first count is the position in the tick stream with quotes, the second in the trades.
    w.i32(391, q.quoteTicks >= 0 ? q.quoteTicks : q.trades);
    w.i32(395, q.trades);
    w.i32(399, 0);
    // Trades and volume are split into two sides by halves. The second side is the remainder, so
    // the sides always add up to the total: 7 trades give 3 and 4.
    w.i32(403, q.trades / 2);
    w.i32(407, clampI32(q.volume / 2));
    w.i32(411, q.trades - q.trades / 2);
    w.i32(415, clampI32(q.volume - q.volume / 2));
    w.byte(419, 0);
    w.byte(420, inst.decimals);
    w.byte(422, inst.isDerivative() ? 1 : 0);
    w.byte(427, inst.shownDecimals);
    w.text(450, 4, inst.code);
    return w.bytes();
}

// The loops mark 17 to 52 and the four further board levels at 129 to 192 empty, as
// boardQuoteRecord would fill them.
QByteArray emptyBoardQuoteRecord(const QString& code)
{
    RecordWriter w(rec::kBoardQuote);
    w.i32(0, kEmpty);
    w.byte(5, 255);
    w.u16(13, 65535);
    for (int o = 17; o < 53; o += 4)
        w.i32(o, kEmpty);
    w.i32(54, kEmpty);
    w.i32(58, kEmpty);
    w.text(62, 12, QStringLiteral("該当無し"));
    w.byte(76, 255);
    w.i32(99, kEmpty);
    w.u16(125, 65535);
    for (int o = 129; o < 193; o += 4)
        w.i32(o, kEmpty);
    w.text(450, 4, code);
    return w.bytes();
}

// Cuts the changing fields out of a board record instead of encoding the quote again, so both
// forms always agree. b must be a complete record from boardQuoteRecord or emptyBoardQuoteRecord.
QByteArray boardUpdateRecord(const QByteArray& b)
{
    RecordWriter w(rec::kBoardUpdate);
    struct Map {
        int upd, recOff, len;
    };
    // Each row is target offset, source offset and length. {8, 17, 36} moves nine 32-bit fields,
    // open to best bid quantity, in one piece; {125, 216, 110} moves the ten trades. Name,
    // previous close and accounts are not part of an update.
    static const Map map[] = {{0, 5, 1},     {1, 6, 2},     {3, 8, 1},     {4, 13, 2},      {6, 15, 2},
                              {8, 17, 36},   {44, 53, 1},   {45, 74, 2},   {47, 76, 1},     {50, 89, 4},
                              {54, 93, 6},   {60, 129, 64}, {124, 193, 1}, {125, 216, 110}, {235, 375, 8},
                              {243, 383, 4}, {247, 387, 4}, {251, 395, 4}, {255, 419, 1}};
    for (const auto& m : map)
        w.raw(m.upd, b.mid(m.recOff, m.len));
    return w.bytes();
}

// The record starts out as blanks, so the gaps between fields stay readable text. The serial is
// padded with zeros: 42 becomes "00000042".
QByteArray newsBlock(const NewsItem& item)
{
    RecordWriter w(rec::kNewsBlock, ' ');
    w.raw(0, QStringLiteral("%1").arg(item.serial, 8, 10, QLatin1Char('0')).toLatin1());
    w.text(10, 1, item.kind);
    w.text(11, 8, item.date);
    w.text(19, 4, item.number);
    w.text(24, 285, item.text);
    return w.bytes();
}

QByteArray codeNameRecord(const Instrument& inst)
{
    RecordWriter w(rec::kCodeName);
    w.u16(0, inst.number);
    w.text(2, 12, inst.name);
    // Bit 0x40 marks a derivative and the low four bits carry the market: a derivative of market 2
    // gives 0x42.
    w.byte(14, uint8_t((inst.isDerivative() ? 0x40 : 0) | (inst.market & 0x0F)));
    w.text(15, 4, inst.code);
    w.byte(19, inst.section);
    return w.bytes();
}

// Ten bytes for a four-character code and a number up to 9999: the code, a blank, the number
// padded to "0123", a blank.
QByteArray alphaCodeEntry(const Instrument& inst)
{
    QByteArray b = toSjis(inst.code).left(4);
    b += ' ';
    b += QByteArray::number(inst.number).rightJustified(4, '0');
    b += ' ';
    return b;
}

// Up to the name at 62 most offsets match boardQuoteRecord, but the instrument's own market is
// written at 5 even for a derivative. The bytes from 129 to 144 change their meaning with the
// mode, so a reader must know which request the record answers. rank is used by mode 26 only and
// sideOrFlags by mode 64 only.
QByteArray rankRecord(const Instrument& inst, const Quote& q, int mode, int rank, int sideOrFlags)
{
    RecordWriter w(rec::kRank);
    w.i32(0, ymd(q.date));
    w.byte(5, inst.market);
    w.u16(6, inst.number);
    w.byte(8, 0);
    w.text(9, 4, inst.code);
    w.u16(13, q.time);
    w.put<int16_t>(15, statusOf(inst, q, false));
    w.i32(17, q.open);
    w.i32(21, q.high);
    w.i32(25, q.low);
    w.i32(29, q.last);
    w.i32(33, q.ask[0]);
    w.i32(37, q.bid[0]);
    w.i32(41, clampI32(q.volume));
    w.i32(45, q.askQty[0]);
    w.i32(49, q.bidQty[0]);
    w.byte(53, q.stopFlags);
    w.i32(54, q.prevClose);
    w.i32(58, clampI32(q.prevVolume));
    w.text(62, 12, inst.name);
    w.byte(76, inst.section);
    w.real48(78, q.splitRatio);
    w.byte(84, 0);
    w.i32(89, millions(q.turnover, inst.decimals));
    w.i32(119, clampI32(inst.shares));
    w.byte(123, inst.decimals);
    w.byte(124, inst.shownDecimals);
    // A missing lot is sent as 1 here, while the board and company records send 65535.
    w.u16(125, uint16_t(std::max(inst.lot, 1)));
    w.byte(128, inst.loanStock ? 1 : 0);
    w.byte(145, q.newHighLow);
    if (mode == 26) {
        w.u16(85, uint16_t(rank));
        w.i32(133, q.trades);
    } else {
        // Only 16 bits are left for the trades in these modes, so the count stops at 65535; mode
        // 26 sends it in full at 133.
        w.u16(87, uint16_t(std::min(q.trades, 65535)));
    }
    if (mode == 64)
        w.i32(129, sideOrFlags);
    if (mode == 62) {
        // The range the new high or low was measured against.
        w.i32(129, ymd(q.yearBefore.highDate));
        w.i32(133, q.yearBefore.high);
        w.i32(137, ymd(q.yearBefore.lowDate));
        w.i32(141, q.yearBefore.low);
    }
    return w.bytes();
}

QByteArray tickRecord(const Tick& t)
{
    RecordWriter w(rec::kTick);
    w.u16(0, t.time);
    w.put<int16_t>(2, 0);
    w.i32(4, t.price);
    w.i32(8, t.ask);
    w.i32(12, t.bid);
    w.i32(16, t.cumVolume);
    // A tick without a price records a change of quotes, not a trade, so its volume is sent as 0;
    // the cumulative volume is kept.
    w.i32(20, t.price == kEmpty ? 0 : t.volume);
    w.i32(24, 0);
    w.byte(28, t.flags);
    return w.bytes();
}

QByteArray tickListEntry(const Tick& t)
{
    RecordWriter w(rec::kTickList);
    w.u16(0, t.time);
    w.i32(2, t.price);
    w.i32(6, t.volume);
    w.byte(10, t.flags);
    return w.bytes();
}

// One day as a date, a slot for each bar and an 18-byte tail. Bars without trades keep their slot,
// since a bar's minute follows from its position alone; the count at the end says how many did
// trade.
QByteArray minuteDayBlock(const QDate& date, const std::vector<MinuteBar>& bars, int32_t refPrice, int32_t carried,
                          double splitRatio)
{
    const int S = int(bars.size());
    RecordWriter w(4 + S * rec::kMinuteBar + 18);
    int filled = 0;
    for (const auto& b : bars)
        if (b.trades > 0)
            ++filled;
    // An invalid date is sent as 0 here, not as the kEmpty that ymd would give.
    w.i32(0, date.isValid() ? ymd(date) : 0);
    for (int j = 0; j < S; ++j) {
        const MinuteBar& b = bars[size_t(j)];
        int o = 4 + j * rec::kMinuteBar;
        w.i32(o, b.open);
        w.i32(o + 4, b.high);
        w.i32(o + 8, b.low);
        w.i32(o + 12, b.close);
        w.i32(o + 16, b.cumVolume);
    }
    // Tail layout from t: a byte, two 32-bit prices, a byte, the six-byte ratio and a 16-bit
    // count, 1 + 4 + 4 + 1 + 6 + 2 = 18 bytes, matching the size given to the writer.
    int t = 4 + S * rec::kMinuteBar;
    w.byte(t, 0);
    w.i32(t + 1, refPrice);
    w.i32(t + 5, carried);
    w.byte(t + 9, 0);
    w.real48(t + 10, splitRatio);
    w.u16(t + 16, uint16_t(filled));
    return w.bytes();
}

QByteArray dayBarRecord(const DayBar& b, int decimals)
{
    RecordWriter w(rec::kDayBar);
    w.i32(0, ymd(b.date));
    w.i32(4, b.open);
    w.i32(8, b.high);
    w.i32(12, b.low);
    w.i32(16, b.close);
    w.i32(20, clampI32(b.volume));
    // Millions of yen as in the head: the counts block's turnover digits (0) ask the chart for no scaling.
    w.i32(24, millions(b.turnover, decimals));
    w.i32(28, splitFactorOf(b.splitRatio));
    w.u16(32, b.splitFlag);
    return w.bytes();
}

QByteArray marginRecord(const QDate& date, int32_t sell, int32_t buy)
{
    RecordWriter w(rec::kMargin);
    w.i32(0, ymd(date));
    w.i32(4, sell);
    w.i32(8, buy);
    return w.bytes();
}

namespace {

constexpr int kCompanyHeadline = 150; // the company record's news field

// A headline that runs on: the item's text, then whole sentences of a follow-up, as many as the
// field holds (the longest last one that still fits), never a sentence cut short.
QString longHeadline(const QString& head, const QString& name, int width)
{
    // Both sentences of this loop may be added, each only if the whole of it still fits; the next
    // loop adds at most one.
    QString t = head;
    for (const QString& s : {QStringLiteral("　―　詳細は開示資料をご覧ください。"),
                             name + QStringLiteral("の続報と関連する各社の動向については別途お知らせします。")})
        if (sjisLength(t + s) <= width)
            t += s;
    // Ordered from long to short, so the first one that fits is the longest possible.
    for (const QString& s : {QStringLiteral("業界各社の対応と今後の見通しも順次掲載します。"),
                             QStringLiteral("今後の見通しも順次掲載します。"), QStringLiteral("ご質問は各社の窓口へ。"),
                             QStringLiteral("詳報は後ほど。")})
        if (sjisLength(t + s) <= width)
            return t + s;
    return t;
}

} // namespace

// Combines the quote, the accounts from figuresOf, up to 30 results, margin balances, two texts
// and 30 news slots. today sets the periods of the results and the dates of the older news, so the
// record changes with the day even when the quote does not.
QByteArray companyInfoRecord(const Instrument& inst, const Quote& q, const QDate& today,
                             const std::vector<NewsItem>& news)
{
    RecordWriter w(rec::kCompanyInfo);
    Figures f = figuresOf(inst, figuresPrice(inst, q));
    uint64_t h = mix(inst.seed, 606);
    w.u16(0, inst.number);
    w.byte(2, inst.market);
    w.byte(3, inst.section);
    w.text(4, 12, inst.name);
    w.byte(16, inst.loanStock ? 1 : 0);
    w.byte(17, uint8_t((inst.flags & 1) | (inst.isDerivative() ? 0x40 : 0)));
    w.put<int16_t>(18, statusOf(inst, q, false));
    w.i32(20, q.last);
    w.put<int16_t>(24, q.traded ? int16_t(q.time) : int16_t(0));
    w.put<int16_t>(26, inst.isStock() ? 1 : -1);
    // 1301 reports single accounts only, 8306 no results at all, the other stocks both.
    const bool singleOnly = inst.number == 1301, noResults = inst.number == 8306;
    // 0 means single accounts only, 1 both kinds, 2 no results; the result slots below are left
    // empty to agree with it.
    w.byte(34, !inst.isStock() || noResults ? 2 : singleOnly ? 0 : 1);
    w.u16(36, uint16_t(inst.lot > 0 ? inst.lot : 65535));
    if (inst.isStock()) {
        // From here to 102 the accounts are fixed fractions or multiples of the seeded figures, or
        // bits of the hash, so they are stable for an instrument at a given price.
        w.i32(38, clampI32(int64_t(f.sharesK) / 20));
        w.i32(42, f.sharesK);
        w.i32(46, clampI32(int64_t(f.equity) * 3));
        w.i32(50, f.equity);
        w.i32(54, clampI32(int64_t(f.equity) * 2));
        w.i32(58, f.profit);
        w.i32(62, -f.profit / 2);
        w.i32(66, -f.profit / 4);
        w.i32(70, 5000 + int32_t(h % 200000));
        for (int k = 0; k < 6; ++k)
            w.i32(74 + 4 * k, int32_t((h >> (k * 6)) % 6000));
        w.i32(94, 100 + int32_t(h % 50000));
        w.i32(102, f.equity / 3);
        // Results, newest first: 20 single (half years), 10 consolidated (years).
        for (int k = 0; k < 30; ++k) {
            // Slots 0 to 19 are the half years from offset 106, slots 20 to 29 the years from 766;
            // n counts from the newest within each group.
            bool consolidated = k >= 20;
            int n = consolidated ? k - 20 : k;
            int o = consolidated ? 766 + n * rec::kResults : 106 + n * rec::kResults;
            // Period ends, newest first: the forecast of the coming period, then the periods that
            // ended (years ending in March; half years ending in March and September).
            QDate latest(today.year(), consolidated ? 3 : 9, 30);
            while (latest > today)
                latest = latest.addMonths(consolidated ? -12 : -6);
            QDate end = latest.addMonths((consolidated ? 12 : 6) * (1 - n));
            // The search works with day 30, which every month it meets has; this moves March to
            // the 31st.
            end = QDate(end.year(), end.month(), end.daysInMonth());
            if (noResults || (singleOnly && consolidated)) {
                // -1 in both dates marks an unused slot, and the figures behind them are not
                // written.
                w.put<int16_t>(o, -1);
                w.put<int16_t>(o + 2, -1);
                continue;
            }
            // The group's figures grow 3 % a year. The parent alone (single accounts) makes a
            // share of them, its own for each period; a company without subsidiaries all of them.
            // A half year ending in September covers half a year, with the interim dividend.
            const double years = consolidated ? n : 0.5 * n;
            // The oldest year (n = 9) gets 0.73 and the oldest half year (n = 19) 0.715, so the
            // factor stays positive over all slots.
            double scale = 1.0 - 0.03 * years;
            int32_t dividend = f.dividend;
            if (!consolidated) {
                const double share = singleOnly ? 1.0 : 0.55 + 0.25 * unitRandom(mix(inst.seed, 707, uint64_t(n)));
                const bool half = end.month() == 9;
                scale *= share * (half ? 0.5 : 1.0);
                if (half)
                    dividend /= 2;
            }
            // Clamped once and reused, so that the earnings per share below agree with the profit
            // shown: 500 million over 10000 thousand shares gives 5000 hundredths, the same as
            // eps.
            const int32_t net = clampI32(std::llround(f.profit * scale));
            // Results are dated 45 days after the period's end, but not after today: a period
            // ending 31 March is announced on 15 May, and the forecast carries today's date.
            w.put<int16_t>(o, packDate16(std::min(end.addDays(45), today)));
            w.put<int16_t>(o + 2, packDate16(end));
            w.byte(o + 4, n == 0 ? 0 : 1);
            w.i32(o + 5, clampI32(std::llround(f.sales * scale)));
            w.i32(o + 9, clampI32(std::llround(f.profit * 1.4 * scale)));
            w.i32(o + 13, clampI32(std::llround(f.profit * 1.3 * scale)));
            w.i32(o + 17, net);
            // Earnings per share: the period's net profit over the shares, in hundredths of a yen.
            w.i32(o + 21, f.sharesK > 0 ? clampI32(int64_t(net) * 100000 / f.sharesK) : 0);
            w.i32(o + 25, dividend);
        }
    } else {
        // Clears the 17 fields from 38 to 102; the loop after it marks all 30 result slots unused
        // by their dates.
        for (int o = 38; o < 106; o += 4)
            w.i32(o, kEmpty);
        for (int k = 0; k < 30; ++k) {
            int o = k < 20 ? 106 + k * rec::kResults : 766 + (k - 20) * rec::kResults;
            w.put<int16_t>(o, -1);
            w.put<int16_t>(o + 2, -1);
        }
    }
    w.i32(1096, ymd(q.year.highDate));
    w.i32(1100, q.year.high);
    w.i32(1104, ymd(q.year.lowDate));
    w.i32(1108, q.year.low);
    if (inst.number == 0) {
        w.i32(1112, kEmpty);
        w.i64(1117, 0);
        w.i64(1125, 0);
    } else if (inst.isStock()) {
        const QDate week = Market::marginDates(today, 1).front();
        const auto [sell, buy] = Market::marginBalance(inst, week);
        w.i32(1112, ymd(week));
        w.i64(1117, sell);
        w.i64(1125, buy);
    } else {
        w.i32(1112, kEmpty);
        // Each balance is written as two 32-bit halves, -1 and 0, so that the 64-bit field differs
        // from both 0 and -1.
        w.i32(1117, -1);
        w.i32(1121, 0);
        w.i32(1125, -1);
        w.i32(1129, 0);
    }
    w.i32(1149, 1);
    w.i32(1155, 1);
    w.text(1159, 150,
           inst.name + QStringLiteral("は合成市場の銘柄です。業種コード%1、単元%2株。")
                           .arg(inst.sector)
                           .arg(std::max(inst.lot, 1)));
    w.i32(1309, 1);
    w.text(1313, 150, QStringLiteral("今期は増収増益の見込み。配当は%1円を予定。").arg(yenText(f.dividend)));
    // The day's news of the stock, then older items of its own: pairs of one day, so the second
    // of a pair may continue the first.
    std::vector<NewsItem> items = news;
    static const char16_t* const older[] = {u"%1、決算説明会を開催",   u"%1、決算説明会の資料を公開",
                                            u"%1、役員人事を発表",     u"%1、組織変更を発表",
                                            u"%1、株主優待制度を拡充", u"%1、優待内容の詳細を公表"};
    for (int j = 0; j < 6; ++j) {
        NewsItem n;
        // j / 2 puts two items on each date: 7, 7, 14, 14, 21 and 21 days before today.
        n.date = today.addDays(-7 * (1 + j / 2)).toString(QStringLiteral("yyyyMMdd"));
        n.text = QString::fromUtf16(older[j]).arg(inst.name);
        n.kind = QStringLiteral("2");
        items.push_back(n);
    }
    for (int k = 0; k < 30; ++k) {
        int o = 1463 + k * rec::kCompanyNews;
        // From here on news names the extended list and hides the parameter of the same name,
        // which holds the day's items only.
        const std::vector<NewsItem>& news = items;
        if (k < int(news.size())) {
            // An item of the same day as the one before may continue it (kind 2); every third
            // headline runs on beyond the news column.
            QString text = news[size_t(k)].text;
            if (k % 3 == 0)
                text = longHeadline(text, inst.name, kCompanyHeadline);
            // The item's date is text such as "20240513" and is read as a number, which gives the
            // same form as ymd.
            w.i32(o, news[size_t(k)].date.toInt());
            w.byte(o + 4, news[size_t(k)].kind == QLatin1String("2") ? 2 : 0);
            w.text(o + 5, kCompanyHeadline, text);
        } else {
            w.i32(o, kEmpty);
        }
    }
    w.i32(6149, f.dividend);
    w.byte(6153, inst.decimals);
    w.byte(6154, inst.shownDecimals);
    w.text(6155, 4, inst.code);
    return w.bytes();
}

// The dates for the 250 day slots of the index records. Those records carry no date per day, so
// the bars passed to mainIndexRecord and sectorIndexRecord must be in the same order as these
// dates. Unused slots are kEmpty, and dates beyond 250 are ignored.
QByteArray indexHead(const std::vector<QDate>& dates)
{
    RecordWriter w(rec::kIndexHead);
    for (int k = 0; k < 250; ++k)
        w.i32(k * 4, k < int(dates.size()) ? ymd(dates[size_t(k)]) : kEmpty);
    return w.bytes();
}

namespace {

// The first 30 bytes, the same in both index records: number, name and the year's high and low
// with their dates.
void indexCommon(RecordWriter& w, const Instrument& inst, const Quote& q)
{
    w.put<int16_t>(0, int16_t(inst.number));
    w.text(2, 12, inst.name);
    w.i32(14, ymd(q.year.highDate));
    w.i32(18, q.year.high);
    w.i32(22, ymd(q.year.lowDate));
    w.i32(26, q.year.low);
}

// A day's open, high, low and close at o; all empty for a day without a bar.
void dayPrices(RecordWriter& w, int o, const DayBar* day)
{
    w.i32(o, day ? day->open : kEmpty);
    w.i32(o + 4, day ? day->high : kEmpty);
    w.i32(o + 8, day ? day->low : kEmpty);
    w.i32(o + 12, day ? day->close : kEmpty);
}

// The index's latest date, time, open, high, low and last price from o on.
void latestPrices(RecordWriter& w, int o, const Quote& q)
{
    w.i32(o, ymd(q.date));
    w.u16(o + 4, q.time);
    w.i32(o + 6, q.open);
    w.i32(o + 10, q.high);
    w.i32(o + 14, q.low);
    w.i32(o + 18, q.last);
}

} // namespace

// 250 days of 16 bytes fill 30 to 4029, so the latest values start at 4030 and, taking 22 bytes,
// end just before the previous close at 4052.
QByteArray mainIndexRecord(const Instrument& inst, const Quote& q, const std::vector<DayBar>& days)
{
    RecordWriter w(rec::kMainIndex);
    indexCommon(w, inst, q);
    for (int k = 0; k < 250; ++k) {
        int o = 30 + k * 16;
        bool has = k < int(days.size());
        dayPrices(w, o, has ? &days[size_t(k)] : nullptr);
    }
    latestPrices(w, 4030, q);
    w.i32(4052, q.prevClose);
    w.byte(4056, inst.decimals);
    w.byte(4057, inst.shownDecimals);
    return w.bytes();
}

// As mainIndexRecord, but each day also has a volume and takes 20 bytes, which moves the latest
// values to 5030.
QByteArray sectorIndexRecord(const Instrument& inst, const Quote& q, const std::vector<DayBar>& days)
{
    RecordWriter w(rec::kSectorIndex);
    indexCommon(w, inst, q);
    for (int k = 0; k < 250; ++k) {
        int o = 30 + k * 20;
        bool has = k < int(days.size());
        dayPrices(w, o, has ? &days[size_t(k)] : nullptr);
        // Sector volumes in thousands of shares, from the members' share of the market.
        w.i32(o + 16, has ? int32_t(100000 + mix(inst.seed, uint64_t(k), 8) % 900000) : kEmpty);
    }
    latestPrices(w, 5030, q);
    // Mixed with the quote's time, so the current volume changes as the quote moves on; without a
    // trade it is 0.
    w.i32(5052, q.traded ? int32_t(100000 + mix(inst.seed, uint64_t(q.time), 9) % 900000) : 0);
    w.byte(5056, 3);
    w.i32(5057, q.prevClose);
    w.byte(5066, inst.decimals);
    w.byte(5067, inst.shownDecimals);
    return w.bytes();
}

} // namespace qv::ts
