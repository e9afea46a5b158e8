#pragma once
// Writers of the data server's wire records (little-endian integers, CP932 texts).
// Each writer returns exactly one record of its fixed size.

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QDate>
#include <QString>

#include "platform/text/LittleEndian.h"
#include "testserver/market/Market.h"

namespace qv::ts {

namespace rec {
constexpr int kBasicQuote = 130;
constexpr int kQuoteUpdate = 25;
constexpr int kBoardQuote = 500; // also the chart header
constexpr int kBoardUpdate = 266;
constexpr int kNewsBlock = 309;
constexpr int kCodeName = 20;
constexpr int kAlphaCode = 10;
constexpr int kRank = 168;
constexpr int kTick = 29;
constexpr int kTickList = 11;
constexpr int kMinuteBar = 20;
constexpr int kDayBar = 34;
constexpr int kMargin = 12;
constexpr int kCompanyInfo = 6200;
constexpr int kResults = 33;
constexpr int kCompanyNews = 155;
constexpr int kIndexHead = 1000;
constexpr int kMainIndex = 4066;
constexpr int kSectorIndex = 5076;
} // namespace rec

// The CP932 bytes of a text for a field of `width` bytes: sjisFitted gives them as they are,
// sjisField padded with `pad` to the width. A text longer than its field is a fault of the
// stand-in (the service writes texts that fit): it is cut at a whole character and noted, for
// the control line `textcuts`.
QByteArray sjisFitted(const QString& text, int width);
QByteArray sjisField(const QString& text, int width, char pad = ' ');
// The texts cut so far: how many, and the first of them with its field's width.
struct TextCuts {
    int count = 0;
    QString first;
};
TextCuts textCuts();

// A fixed-size record being filled by offset.
class RecordWriter {
public:
    explicit RecordWriter(int size, char fill = 0) : bytes_(size, fill) {}
    template <typename T>
    void put(int offset, T v)
    {
        qv::le::put<T>(bytes_.data(), size_t(offset), v);
    }
    void i32(int offset, int32_t v) { put<int32_t>(offset, v); }
    void u16(int offset, uint16_t v) { put<uint16_t>(offset, v); }
    void i64(int offset, int64_t v) { put<int64_t>(offset, v); }
    void byte(int offset, uint8_t v) { bytes_[offset] = char(v); }
    // CP932 text, cut at a whole character and padded with blanks to `width` bytes.
    void text(int offset, int width, const QString& s);
    void raw(int offset, const QByteArray& b) { bytes_.replace(offset, b.size(), b); }
    void real48(int offset, double v);
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// The 6-byte real: exponent byte (bias 129, 0 = zero), 39-bit fraction, sign in the top bit.
QByteArray encodeReal48(double v);
int32_t clampI32(int64_t v);
int32_t ymd(const QDate& d); // YYYYMMDD, kEmpty when invalid

struct NewsItem {
    int serial = 0; // numbers the item; its change is what clients notice
    QString kind;   // one character
    QString date;   // 8 characters yyyymmdd
    QString number; // 4 characters
    QString text;   // the headline
    QString time;   // hhmmss
    QString code;   // the stock it is about
    bool disclosure = false;
};

QByteArray basicQuoteRecord(const Instrument& inst, const Quote& q, bool sessionClosed);
QByteArray quoteUpdateRecord(const Instrument& inst, const Quote& q, bool sessionClosed);
QByteArray boardQuoteRecord(const Instrument& inst, const Quote& q, bool sessionClosed);
QByteArray boardUpdateRecord(const QByteArray& boardQuote);
QByteArray emptyBasicQuoteRecord(const QString& code);
QByteArray emptyBoardQuoteRecord(const QString& code);
QByteArray emptyQuoteUpdateRecord(const QString& code);
QByteArray newsBlock(const NewsItem& item);
QByteArray codeNameRecord(const Instrument& inst);
QByteArray alphaCodeEntry(const Instrument& inst);
// kind: ranking item code for mode 26; for 62-64 the list's side value.
QByteArray rankRecord(const Instrument& inst, const Quote& q, int mode, int rank, int sideOrFlags);
QByteArray tickRecord(const Tick& t);
QByteArray tickListEntry(const Tick& t);
// A day block of a minute reply: date, S minute bars, 9 + 9 trailer bytes.
QByteArray minuteDayBlock(const QDate& date, const std::vector<MinuteBar>& bars, int32_t refPrice, int32_t carried,
                          double splitRatio);
// The turnover in millions of yen, as the head carries it; decimals are the instrument's prices'.
QByteArray dayBarRecord(const DayBar& b, int decimals);
QByteArray marginRecord(const QDate& date, int32_t sell, int32_t buy);
QByteArray companyInfoRecord(const Instrument& inst, const Quote& q, const QDate& today,
                             const std::vector<NewsItem>& news);
// Index stores: the 1000-byte head (250 dates) and one record of 4066 / 5076 bytes.
QByteArray indexHead(const std::vector<QDate>& datesNewestFirst);
QByteArray mainIndexRecord(const Instrument& inst, const Quote& q, const std::vector<DayBar>& daysNewestFirst);
QByteArray sectorIndexRecord(const Instrument& inst, const Quote& q, const std::vector<DayBar>& daysNewestFirst);

// Company figures derived from the seed (millions of yen unless said).
struct Figures {
    int32_t eps = 0; // earnings per share, hundredths of a yen
    int32_t profit = 0;
    int32_t equity = 0;
    int32_t sharesK = 0;  // thousands of shares
    int32_t dividend = 0; // hundredths of a yen
    int32_t sales = 0;
};
Figures figuresOf(const Instrument& inst, int32_t refPrice);
// The price the figures of a quote are taken at: the last trade, else the previous close.
int32_t figuresPrice(const Instrument& inst, const Quote& q);
// Hundredths of a yen as the yen amount: "12", "0.9", "1.25".
QString yenText(int32_t hundredths);

} // namespace qv::ts
