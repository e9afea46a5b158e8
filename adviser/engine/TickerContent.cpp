/*
 * Turns the configured codes and the server's replies into the scrolling ticker items. Codes are
 * loaded first and quotes kept in the same order; StoreTickerReply fills those quotes by position,
 * BuildTickerRows copies them into TTickerState with their times, and the text and colour
 * functions read the rows. The state carries the previous prices, price widths and closed mark
 * from one request to the next, so Snapshot has to run before BuildTickerRows replaces the rows.
 */
#include "adviser/engine/TickerContent.h"

#include "core/numbers/NumberText.h"
#include "core/protocol/QVSockProtocol.h"
#include "core/codes/StockCodes.h"
#include "platform/text/Format.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Real48.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"
#include "core/vocabulary/InternalTime.h"
#include "core/vocabulary/MarketDigit.h"

#include <algorithm>

namespace qv::adv {

std::vector<TTickerCode> LoadTickerCodes(const QString& path, int tickNikkeiDow)
{
    std::vector<TTickerCode> out;
    QStringList lines;
    const bool present = static_cast<bool>(readSjisLines(path, lines));
    // 0000 goes in ahead of both sources and uses one of the ten places, so a file then adds nine
    // codes at most.
    if (tickNikkeiDow == 1)
        out.push_back({QStringLiteral("0000"), 0});
    if (!present) {
        for (const char* c : {"0010", "0011", "0012", "0100", "0120", "0130"}) {
            const QString code = QString::fromLatin1(c);
            out.push_back({code, uint8_t(code == QLatin1String("0120") || code == QLatin1String("0130") ? 3 : 0)});
        }
        return out;
    }
    for (const QString& l : lines) {
        if (int(out.size()) >= kTickerCodes)
            break;
        // Blanks are removed before the fill: a line " 13 1" gives the code "0013" and market 1.
        const QString code = PadZeroLeft(l.left(4).remove(u' '), 4);
        const int market = StrToIntZero(l.mid(4, 1));
        // A line with a market outside the accepted digits is passed over and uses up none of the
        // ten places.
        if (market > TMarketDigit::Hercules && market != TMarketDigit::DerivativeDay &&
            market != TMarketDigit::DerivativeEvening)
            continue;
        out.push_back({code, uint8_t(market)});
    }
    return out;
}

TTickerQuote QuoteFromBasic(const char* r)
{
    // TimeFlags keeps its default 255 here, which makes BuildTickerRows take the time from the
    // session until an update has been merged. The caller must supply the whole record, as no
    // length is checked.
    TTickerQuote q;
    q.Market = uint8_t(r[4]);
    q.CodeNo = le::u16(r, 5);
    q.EarlierTime = le::u16(r, 8);
    q.Price = le::i32(r, 24);
    q.PrevClose = le::i32(r, 49);
    q.Name = fromSjis(QByteArray(r + 57, 12));
    q.Time = le::u16(r, 69);
    q.Session = uint8_t(r[71]);
    q.Ratio = real48ToDouble(r + 73);
    q.DecimalsHeld = uint8_t(r[80]);
    q.DecimalsShown = uint8_t(r[81]);
    q.Market2 = uint8_t(r[121]);
    q.Code = fromSjis(QByteArray(r + 122, 4));
    return q;
}

void MergeUpdate(TTickerQuote& q, const char* u, bool& askFullQuotes)
{
    // The kind comes from the quote as it was before the merge; the update has no Market2, so the
    // one from the basic quote is used.
    const int kind = GetSessionKind(q.CodeNo, GetEffectiveMarket(q.CodeNo, q.Market2, 0, 0));
    int32_t price = le::i32(u, 3);
    const uint8_t session = uint8_t(u[10]);
    // When such a code moves from session 15 or 16 to 22 or 23, the old price is kept and full
    // quotes are asked for, because an update leaves PrevClose, Ratio and Name as they were. The
    // test needs the old q.Session, so it must stay above the assignments. The flag is only set
    // here; clearing it is up to the caller.
    if ((kind == 3 || kind == 8) && (q.Session == 15 || q.Session == 16) && (session == 22 || session == 23)) {
        price = q.Price;
        askFullQuotes = true;
    }
    q.Market = uint8_t(u[0]);
    q.CodeNo = le::u16(u, 1);
    q.Price = price;
    q.Time = le::u16(u, 8);
    q.Session = session;
    q.TimeFlags = uint8_t(u[14]);
    q.DecimalsHeld = uint8_t(u[15]);
    q.DecimalsShown = uint8_t(u[16]);
}

int StoreTickerReply(std::vector<TTickerQuote>& quotes, const QByteArray& payload, bool basic, bool& askFullQuotes)
{
    const int skip = basic ? 0 : kNewsBlockSize;
    const int size = basic ? kBasicQuoteRecSize : kQuoteUpdateRecSize;
    // A payload shorter than the news block counts as no records, and the division drops a partial
    // record at the end: 60 bytes of 25-byte updates give 2.
    const int count = payload.size() < skip ? 0 : int((payload.size() - skip) / size);
    const int n = std::min({count, kTickerCodes, int(quotes.size())});
    for (int i = 0; i < n; ++i) {
        const char* r = payload.constData() + skip + qsizetype(i) * size;
        if (basic)
            quotes[size_t(i)] = QuoteFromBasic(r);
        else
            MergeUpdate(quotes[size_t(i)], r, askFullQuotes);
    }
    // This is the count the reply held, which may be more than the n records stored.
    return count;
}

void TTickerState::Reset()
{
    // MarketClosed and TickerSwitch are left as they are. A width of 0 makes FormatTickerItem
    // measure the price field again.
    Rows.clear();
    PrevTime.fill(kNoTime);
    PrevPrice.fill(kNoTime);
    Width.fill(0);
}

void TTickerState::Snapshot()
{
    for (size_t i = 0; i < Rows.size() && i < size_t(kTickerCodes); ++i) {
        PrevTime[i] = Rows[i].Time;
        PrevPrice[i] = Rows[i].Quote.Price;
    }
}

QString FormatInternalTime(int32_t t)
{
    if (t == kNoTime)
        return QStringLiteral("--:--");
    return Format("%.2d:%.2d", {HourOfInternalTime(t), (t % 3600) / 60});
}

void BuildTickerRows(TTickerState& st, const std::vector<TTickerQuote>& quotes, bool notStopped, bool webPage)
{
    st.Rows.resize(std::min<size_t>(quotes.size(), kTickerCodes));
    for (size_t i = 0; i < st.Rows.size(); ++i) {
        TTickerRow& row = st.Rows[i];
        row.Quote = quotes[i];
        const TTickerQuote& q = row.Quote;
        const int t = q.Time;
        // 255 marks a quote without update information, whose time is worked out from its session
        // instead.
        if (q.TimeFlags != 255)
            row.Time = WrappedTimeToInternal(q.Time, q.TimeFlags, 2);
        else
            row.Time = SessionTimeToInternal(q.Session, q.Time);
        const int code = q.CodeNo;
        // The mark outlives the call, and the next test reads it: a night-session row sets the
        // switch only if the close was seen in an earlier row or an earlier call.
        if (!st.MarketClosed && (code == 0 || code == 10 || code == 11 || code == 12 || code == 30) && q.Session == 99)
            st.MarketClosed = true;
        if (st.MarketClosed && (IsRangeIndexCode(code, 0, 0) || GetSessionKind(code, q.Market) == 3 ||
                                GetSessionKind(code, q.Market) == 8))
            st.TickerSwitch = true;
        // Clearing inside the loop keeps the mark from reaching the next row.
        if (notStopped)
            st.MarketClosed = false;
    }
    if (!st.MarketClosed)
        st.TickerSwitch = false;
    // Comes last so that a web page turns the switch on whatever the rows said.
    if (webPage)
        st.TickerSwitch = true;
}

QString FormatTickerItem(TTickerState& st, int i)
{
    const TTickerRow& row = st.Rows[size_t(i)];
    const TTickerQuote& q = row.Quote;
    QString name = q.Name;
    while (name.endsWith(u' ') || name.endsWith(u'　'))
        name.chop(1);
    if (GetSessionKind(q.CodeNo, q.Market) == 2 || GetSessionKind(q.CodeNo, q.Market) == 7)
        name += QStringLiteral(" 日中");
    if (!IsIndexCode(q.CodeNo, 0, 0))
        name = PadZeroLeft(q.Code.trimmed(), 4) + u' ' + name;
    // A reference, so the width measured below is stored in the state for the next call.
    int& w = st.Width[size_t(i)];
    QString price;
    if (q.Price != 2147483647) {
        const QString p = FormatScaledPrice(q.DecimalsHeld, q.DecimalsShown, q.Price);
        // The first price gets one leading blank and its length becomes the width: "15000" fixes
        // 6, and a later "9800" is filled to 6 with two blanks.
        price = w == 0 ? u' ' + p : p.rightJustified(w, u' ');
    } else if (w == 0) {
        // With no price yet, the previous close stands in and reserves a field of realistic width.
        price = q.PrevClose != 2147483647 ? u' ' + FormatScaledPrice(q.DecimalsHeld, q.DecimalsShown, q.PrevClose)
                                          : QStringLiteral("       --");
    } else {
        price = QString(std::max(w - 2, 0), u' ') + QStringLiteral("--");
    }
    if (w == 0)
        w = int(price.size());
    QString change;
    if (q.Price != 2147483647 && q.PrevClose != 2147483647) {
        int64_t c = 0;
        double pct = 0;
        CalcChange(q.Price, q.PrevClose, q.Ratio, c, pct);
        change = FormatScaledPrice(q.DecimalsHeld, q.DecimalsShown, c);
        if (c > 0)
            change.prepend(u'+');
        // One less than the price width, since the price field includes its leading blank.
        change = change.rightJustified(std::max(w - 1, 0), u' ');
    }
    const QString time = q.Price == 2147483647 || row.Time == kNoTime ? QStringLiteral("(--:--)")
                                                                      : u'(' + FormatInternalTime(row.Time) + u')';
    return name + u' ' + price + u' ' + change + u' ' + time + QStringLiteral("    ");
}

int TickerItemColour(const TTickerState& st, int i)
{
    const TTickerRow& row = st.Rows[size_t(i)];
    const int lime = 0x00FF00, red = 0x0000FF, aqua = 0xFFFF00;
    // Without both times there is nothing to compare, which covers the first request after Reset.
    if (row.Time == kNoTime || st.PrevTime[size_t(i)] == kNoTime)
        return lime;
    if (row.Quote.Price != 2147483647 && st.PrevPrice[size_t(i)] != 2147483647) {
        if (row.Quote.Price > st.PrevPrice[size_t(i)])
            return red;
        if (row.Quote.Price < st.PrevPrice[size_t(i)])
            return aqua;
    }
    return lime;
}

bool IsDuplicateTickerItem(const std::vector<TTickerCode>& codes, int i)
{
    const TTickerCode& e = codes[size_t(i)];
    const int kind = GetSessionKind(StrToIntMark(e.Code, 1), e.Market);
    if (kind == 0)
        return false;
    // Only earlier items are searched, so the first of several equal ones is not reported as a
    // duplicate.
    for (int j = 0; j < i; ++j)
        if (codes[size_t(j)].Code == e.Code &&
            GetSessionKind(StrToIntMark(codes[size_t(j)].Code, 1), codes[size_t(j)].Market) == kind)
            return true;
    return false;
}

} // namespace qv::adv
