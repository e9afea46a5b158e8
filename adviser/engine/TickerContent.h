#pragma once
// What the adviser's ticker shows: the ticker codes (TICKCODE.DAT or the default indices), the
// quotes merged from the ticker replies and the advice data, the rows made of them with the
// close of the market detected from the index rows, and the text and colour of each item.

#include "core/vocabulary/InternalTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace qv::adv {

inline constexpr int kTickerCodes = 10;
inline constexpr int32_t kNoTime = kNoInternalTime;

struct TTickerCode {
    QString Code;
    uint8_t Market = 255;
};
// The codes of the file (or the defaults when it is missing), at most 10; 0000 first when
// tickNikkeiDow is 1.
std::vector<TTickerCode> LoadTickerCodes(const QString& path, int tickNikkeiDow);

struct TTickerQuote {
    uint16_t CodeNo = 0;
    uint8_t Market = 0;
    uint8_t Market2 = 0; // the effective-market input
    QString Name;
    int32_t Price = 2147483647;
    int32_t PrevClose = 2147483647;
    uint16_t Time = 65535;
    uint16_t EarlierTime = 0;
    uint8_t Session = 0;
    double Ratio = 1.0;
    uint8_t DecimalsHeld = 0, DecimalsShown = 0;
    uint8_t TimeFlags = 255; // 255: no update information
    QString Code;
};
// A 130-byte basic quote record; a 25-byte update merged into a quote.
TTickerQuote QuoteFromBasic(const char* rec);
void MergeUpdate(TTickerQuote& q, const char* update, bool& askFullQuotes);
// A ticker reply into the quotes, one record per quote in order: basic quotes (180) replace them,
// updates (181, after the news block) are merged. Returns the reply's whole record count.
int StoreTickerReply(std::vector<TTickerQuote>& quotes, const QByteArray& payload, bool basic, bool& askFullQuotes);

struct TTickerRow {
    int32_t Time = kNoTime; // seconds since 06:00
    TTickerQuote Quote;
};

struct TTickerState {
    std::vector<TTickerRow> Rows;
    std::array<int32_t, kTickerCodes> PrevTime{};
    std::array<int32_t, kTickerCodes> PrevPrice{};
    std::array<int, kTickerCodes> Width{}; // price field width in characters, 0 = unset
    bool MarketClosed = false;
    bool TickerSwitch = false;
    TTickerState() { Reset(); }
    void Reset();
    // Before a request: each row's time and price become the previous values.
    void Snapshot();
};

// Rows from the quotes: the market-closed mark when an index reports the close (session 99), the
// ticker switch while a night-session code remains; notStopped clears the mark again.
void BuildTickerRows(TTickerState& st, const std::vector<TTickerQuote>& quotes, bool notStopped, bool webPage);

// hh:mm of an internal time (core/vocabulary/InternalTime.h), "--:--" for none.
QString FormatInternalTime(int32_t t);
// The text of item i (fixes its price width the first time).
QString FormatTickerItem(TTickerState& st, int i);
// lime, red when the price rose since the previous request, aqua when it fell (0x00BBGGRR).
int TickerItemColour(const TTickerState& st, int i);
// Whether item i repeats an earlier item of the same code and session kind.
bool IsDuplicateTickerItem(const std::vector<TTickerCode>& codes, int i);

} // namespace qv::adv
