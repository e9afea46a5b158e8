// The detail block under the list table: everything the board data holds about one registered
// stock, drawn on TableImage.
#include "quoteviews/ui/ListTable.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Image.h"
#include "platform/grid/StringGrid.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"
#include "chart/model/RirarDraw.h"
#include "core/numbers/NumberText.h"
#include "core/codes/StockCodes.h"
#include "core/ui/MainStatus.h"
#include "core/vocabulary/MarketDigit.h"
#include "quoteviews/engine/TableRows.h"

#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace qv {

// Forgets the shown stock and paints the whole picture in DetailColors[0]. DetailStock is reset
// before the null test, so the stock is dropped even when no picture has been laid out yet.
void TListTable::ClearTableImage()
{
    DetailStock = kNoFillPosition;
    if (TableImage->Picture().isNull())
        return;
    TCanvas& c = TableImage->Canvas();
    c.Font = TableGrid0->Font();
    c.Brush.Style = bsSolid;
    c.Brush.Color = DetailColors[0];
    c.FillRect(Rect(0, 0, c.Width(), c.Height()));
    TableImage->update();
}

// Brings the block in line with the grid's selected row: it clears the picture, finds the row's
// place in the board data, then draws labels and values for it. While BoardBusy is set it returns
// before the clearing, so the block already on screen stays as it was.
void TListTable::GridInfoSelect()
{
    if (TableGrid0->RowCount() < 2 || TableState != 0)
        return;
    if (TableGrid0->Row() < 1)
        TableGrid0->SetRow(1);
    if (BoardBusy)
        return;
    ClearTableImage();
    const int row = TableGrid0->Row();
    // Grid row 0 has no entry in Rows, so grid row 3 reads Rows[2]. A row past kTableRowCount has
    // no entry either and takes kNoFillPosition instead of reading beyond the array.
    const int32_t fill = row <= kTableRowCount ? Rows[size_t(row - 1)].FillPosition : kNoFillPosition;
    // The fill position is one-based and must lie within 1 to 1000, the registered count and the
    // rows received. A failure here leaves the block cleared, with no stock set.
    if (fill < 1 || fill > 1000 || fill > RegisteredCount() || fill > int(tables_.BoardRows.size()))
        return;
    if (tables_.BoardRows[size_t(fill - 1)].CodeText.trimmed().isEmpty())
        return;
    // Both drawing methods take their stock from DetailStock, so it is set first. Labels must come
    // before values: the left captions are padded with blanks to 36 cells and painted with a solid
    // background, and would wipe out numbers drawn earlier.
    DetailStock = fill;
    DrawDetailLabels();
    DrawDetailValues(true);
    TableImage->update();
}

namespace {


// A margin balance is missing when its low word is -1 and its high word 0 or 2147483647.
bool balancePresent(int64_t v)
{
    // The value is tested as two 32-bit halves. 4294967295 (low word all ones, high word 0) is
    // missing, while a true 64-bit -1 has a high word of 0xFFFFFFFF and counts as present.
    const uint32_t low = uint32_t(uint64_t(v) & 0xFFFFFFFFu), high = uint32_t(uint64_t(v) >> 32);
    return !(low == 0xFFFFFFFFu && (high == 0 || high == 0x7FFFFFFFu));
}

// Builds a little-endian 32-bit integer byte by byte, so the pointer needs no alignment and the
// host's byte order does not matter. The shifts are done unsigned to keep the top byte out of the
// sign bit. Four readable bytes are required.
int32_t i32At(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

// Splits a yyyymmdd number by division: 20240305 gives 2024, 3 and 5, written as 24.03.05 with a
// two-digit year and a dot, or 2024/03/05 with a full year and a slash. Zero, negative and empty
// dates give an empty string; month and day are not range-checked.
QString ymd(int32_t date, QChar sep, bool twoDigitYear)
{
    if (date <= 0 || date == kEmptyField)
        return QString();
    const int y = date / 10000, m = date / 100 % 100, d = date % 100;
    return (twoDigitYear ? QStringLiteral("%1").arg(y % 100, 2, 10, QLatin1Char('0')) : QString::number(y)) + sep +
           QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')) + sep +
           QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0'));
}

} // namespace

// Sizes the detail picture from the grid's font and sets up its scroll box. The new picture is
// left black and the stock is not redrawn here, so a drawing call has to follow before anything
// shows.
void TListTable::LayoutListDetail()
{
    TCanvas& c = TableImage->Canvas();
    c.Font = TableGrid0->Font();
    // The cell size is measured on a separate one-pixel image, so it does not depend on the
    // picture that is about to be replaced. The lower limit of 1 keeps the new picture from having
    // no size.
    QImage probe(1, 1, QImage::Format_RGB32);
    TCanvas measure(&probe);
    measure.Font = TableGrid0->Font();
    const int w = std::max(1, measure.TextWidth(QStringLiteral("0"))),
              h = std::max(1, measure.TextHeight(QStringLiteral("0")));
    // The block is a grid of 140 by 17 character cells; a cell of 8 by 16 pixels gives 1120 by
    // 272. The drawing methods add a 12-pixel margin, and their lowest line, the year's low,
    // starts at 15 * h + 12. A new line or column must fit within these limits.
    QImage pic(140 * w, 17 * h, QImage::Format_RGB32);
    pic.fill(QColor(0, 0, 0));
    TableImage->SetPicture(pic);
    TableImage->setFixedSize(pic.size());
    TableImage->Canvas().Font = TableGrid0->Font();
    // Switching the bars off only hides them; the scroll range remains, so the steps below are set
    // in both cases.
    const Qt::ScrollBarPolicy p = RegInfo.BdTableScrVis != 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    ScrollBox2->setHorizontalScrollBarPolicy(p);
    ScrollBox2->setVerticalScrollBarPolicy(p);
    ScrollBox2->horizontalScrollBar()->setSingleStep(10);
    ScrollBox2->verticalScrollBar()->setSingleStep(10);
    TableImage->setCursor(ScreenCursor(crHand01));
}

// Draws the fixed captions for DetailStock. Positions are counted in cells of the digit 0 plus a
// 12-pixel margin, and DrawDetailValues repeats the same arithmetic, so a caption moved here must
// be moved there too.
void TListTable::DrawDetailLabels()
{
    TCanvas& c = TableImage->Canvas();
    c.Font = TableGrid0->Font();
    c.Brush.Style = bsSolid;
    const int w = c.TextWidth(QStringLiteral("0")), h = c.TextHeight(QStringLiteral("0"));
    const TColor bg = DetailColors[0], lab = DetailColors[7];
    auto text = [&](double x, double y, const QString& t) {
        c.Font.Color = lab;
        c.Brush.Color = bg;
        c.TextOut(int(x), int(y), t);
    };
    text(12, 12, QStringLiteral("(  :  )            "));
    // A code the server does not know has no values: its block keeps the header and code lines.
    if (DetailStock >= 1 && DetailStock <= int(tables_.BoardRows.size()) &&
        NoDataName(tables_.BoardRows[size_t(DetailStock - 1)].Name))
        return;
    // Full-width characters take two cells. The units start at cell 19, leaving room for the
    // eight-character numbers drawn at cells 8 to 15. The empty seventh entry keeps a row free for
    // the rights line, which DrawDetailValues captions itself when it applies.
    const QString left[] = {QStringLiteral("現在値"),
                            QStringLiteral("前日比"),
                            QStringLiteral("出来高"),
                            QStringLiteral("売買代金           百万円"),
                            QStringLiteral("ＶＷＡＰ"),
                            QStringLiteral("約定回数           回"),
                            QString(),
                            QStringLiteral("ＰＥＲ             倍"),
                            QStringLiteral("ＰＢＲ             倍"),
                            QStringLiteral("ＲＯＥ             ％"),
                            QStringLiteral("配当利回           ％")};
    for (int i = 0; i < 11; ++i)
        if (!left[i].isEmpty())
            text(12, 2 * h + 12 + i * h, sjisPadRight(left[i], 36));
    text(28.5 * w + 12, h + 12, QStringLiteral("売り数量     値段  買い数量"));
    text(57 * w + 12, h + 12, QStringLiteral("約定時刻     値段    出来高"));
    if (DetailStock < 1 || DetailStock > int(tables_.BoardRows.size()))
        return;
    const TBoardRow& b = tables_.BoardRows[size_t(DetailStock - 1)];
    // The session kind picks the layout of the right block. DrawDetailValues works it out from the
    // same arguments, so the two calls must stay alike.
    const int k = GetSessionKind(b.CodeNo, GetEffectiveMarket(b.CodeNo, b.Bytes[2], 0, b.MarketFlags));
    const double x = 86 * w + 12;
    if (k == 2 || k == 3 || k == 7 || k == 8) {
        const QString four[4] = {QStringLiteral("始値"), QStringLiteral("高値"), QStringLiteral("安値"),
                                 QStringLiteral("終値")};
        for (int i = 0; i < 4; ++i)
            text(x, 2 * h + 12 + i * h, four[i]);
        text(x, 6 * h + 12, QStringLiteral("出来高"));
        text(x, 7 * h + 12, QStringLiteral("売買代金"));
        // The units are 14 cells apart, the same step as the session columns. The first turnover
        // figure fills cells 95 to 102, and its unit follows at 86 + 17 = 103.
        text(x + 17 * w, 7 * h + 12, QStringLiteral("百万円"));
        text(x + 31 * w, 7 * h + 12, QStringLiteral("百万円"));
        if (k == 3 || k == 8)
            text(x + 45 * w, 7 * h + 12, QStringLiteral("百万円"));
        text(x, 8.5 * h + 12, QStringLiteral("前日終値"));
        text(x, 9.5 * h + 12, QStringLiteral("前日出来高"));
        return;
    }
    text(x, h + 12, QStringLiteral("始値"));
    text(x, 2 * h + 12, QStringLiteral("高値"));
    text(x, 3 * h + 12, QStringLiteral("安値"));
    text(x, 4.5 * h + 12, QStringLiteral("前日終値"));
    text(x, 5.5 * h + 12, QStringLiteral("前日出来高"));
    text(x, 7 * h + 12, QStringLiteral("単位株数"));
    const double x2 = 108 * w + 12;
    text(x2, 12, QStringLiteral("日証金"));
    // The line numbers, with their half-line gaps between groups, must match the lines array in
    // DrawDetailValues, which places the seven figures beside these captions.
    const std::pair<double, const char16_t*> lending[] = {{1, u"融資新規"},    {2, u"融資返済"},   {3, u"融資残高"},
                                                          {4.5, u"貸株新規"},  {5.5, u"貸株返済"}, {6.5, u"貸株残高"},
                                                          {8, u"当日品貸料率"}};
    for (const auto& [line, caption] : lending)
        text(x2, line * h + 12, QString::fromUtf16(caption));
}

// Draws the values of DetailStock over the labels. The picture is not cleared first, and most
// missing values are simply skipped, so when the stock changes the caller has to clear and relabel
// as GridInfoSelect does. The full flag only goes to BoardValueColor, which chooses the colours of
// the highlighted values.
void TListTable::DrawDetailValues(bool full)
{
    if (DetailStock < 1 || DetailStock > int(tables_.BoardRows.size()) || DetailStock == 65535)
        return;
    // BoardRows, BoardPrevRows and BoardQuotes run in parallel: one slot is the same stock in all
    // three. Only the length of BoardRows is tested above, so the others must be at least as long.
    const size_t slot = size_t(DetailStock - 1);
    const TBoardRow& b = tables_.BoardRows[slot];
    const TBoardPrev& prev = tables_.BoardPrevRows[slot];
    const TBoardQuoteRec& R = tables_.BoardQuotes[slot];
    TCanvas& c = TableImage->Canvas();
    c.Font = TableGrid0->Font();
    c.Brush.Style = bsSolid;
    const int w = c.TextWidth(QStringLiteral("0")), h = c.TextHeight(QStringLiteral("0"));
    const TBoardColorScheme& K = DetailColors;
    auto text = [&](double x, double y, TColor font, const QString& t, TColor brush) {
        c.Font.Color = font;
        c.Brush.Color = brush;
        c.TextOut(int(x), int(y), t);
    };
    auto plain = [&](double x, double y, int entry, const QString& t) { text(x, y, K[size_t(entry)], t, K[0]); };
    // Uses the colour pair BoardValueColor returns for this kind of value; when none is set, it
    // falls back to entry 1 on the background entry 0.
    auto valued = [&](double x, double y, int kind, const QString& t) {
        const TValueColor v = BoardValueColor(b, prev, full, kind);
        text(x, y, K[size_t(v.Set ? v.Font : 1)], t, K[size_t(v.Set ? v.Brush : 0)]);
    };
    auto price = [&](int64_t v) { return FormatScaledPrice(b.DecimalsHeld, b.DecimalsShown, v); };

    // 1-2: the quote line and the code line.
    const TBoardHeader head = BoardHeaderTexts(b);
    // The red form is drawn twice: the whole line in the normal colour, then the part after the
    // opening bracket again in red. The start is found by measuring the prefix, so a
    // five-character time gives 1 + 5 + 3 = 9 columns before the red text.
    if (head.Red) {
        plain(12, 12, 1, head.Text);
        const QString before = sjisMid(head.Text, 0, sjisLength(u'(' + BoardTimeText(b.Time) + QStringLiteral(") [")));
        text(12 + c.TextWidth(before), 12, RGB(255, 0, 0),
             sjisMid(head.Text, sjisLength(before), sjisLength(head.Text) - sjisLength(before)).trimmed(), K[0]);
    } else {
        // The label runs from LabelStart up to column 27 and gets its own colour. A label starting
        // at column 9 is therefore cut to 18 columns.
        const QString before = sjisMid(head.Text, 0, head.LabelStart);
        plain(12, 12, 1, before);
        plain(12 + c.TextWidth(before), 12, 5, sjisMid(head.Text, head.LabelStart, 27 - head.LabelStart));
    }
    plain(12, h + 12, b.Bytes[1] == 1 ? 5 : 6, head.CodeLine);
    if (b.CodeText.trimmed().isEmpty() || NoDataName(b.Name))
        return;

    // 3: the left column.
    double y = 2 * h + 12;
    if (HasValue(b.Prices[3])) {
        // The price mark is drawn three points smaller. The font height must be put back, because
        // the font is not set again in this method and the later values would come out small.
        const int keep = c.Font.Height;
        c.Font.SetSize(std::max(1, c.Font.Size() - 3));
        plain(12 + 6 * w, y + 4, 1, BoardPriceMark(b));
        c.Font.Height = keep;
        valued(12 + 8 * w, y, 1, BoardPriceText(b, 8));
    }
    y += h;
    if (HasValue(b.PrevClose) && HasValue(b.Prices[3])) {
        int64_t change = 0;
        double percent = 0;
        CalcChange(b.Prices[3], b.PrevClose, b.FirstReal, change, percent);
        // The plus sign is added before padding, so the number stays right-aligned in 10 cells. A
        // rise of 1.5 percent is written (+1.50%); a fall carries its own minus. Padding the line
        // to 20 cells covers a longer text left from an earlier draw.
        QString t = price(change);
        if (change >= 1)
            t.prepend(u'+');
        t = sjisPadLeft(t, 10) + (percent > 0 ? Format("(+%4.2f", {percent}) : Format("(%4.2f", {percent})) +
            QStringLiteral("%)");
        plain(12 + 6 * w, y, change > 0 ? 15 : change < 0 ? 16 : 1, sjisPadRight(t, 20));
    }
    y += h;
    // 4294967295 is an unsigned 32-bit field with all bits set, held in a 64-bit number; like a
    // negative volume, it means there is no value.
    if (b.Volume >= 0 && b.Volume != 4294967295LL)
        valued(12 + 6 * w, y, 2, IntToStrWidth(10, b.Volume));
    y += h;
    if (HasValue(b.Value89))
        plain(12 + 8 * w, y, 1, Format("%8d", {b.Value89}));
    y += h;
    // The value is rounded before the test, so 0.5 or less counts as none while 0.6 is shown.
    if (std::nearbyint(b.SecondReal) > 0)
        plain(12 + 8 * w, y, 1, Format("%13.4f", {b.SecondReal}));
    y += h;
    if (b.Amount != 0 && b.ReplyMarket != TMarketDigit::Index)
        plain(12 + 8 * w, y, 1, Format("%8d", {b.Amount}));
    y += h;
    // A ratio of 0 or 1 means there is nothing to show; the small tolerance absorbs floating-point
    // error. A ratio of 1.5 is written 1:1.50.
    if (b.FirstReal != 0 && std::fabs(b.FirstReal - 1.0) > 1e-9) {
        text(12, y, RGB(255, 0, 0), QStringLiteral("権利落ち"), K[0]);
        plain(12 + 8 * w, y, 1, sjisPadRight(Format("1:%3.2f", {b.FirstReal}), 8));
    }
    // The ratios are stored in hundredths, so 1234 shows as 12.34. Zero has a special text for the
    // first two and for the dividend yield, but ROE shows a plain 0.00. The row advances before
    // the missing test, so each ratio stays beside its caption.
    const int32_t ratios[4] = {b.PER, b.PBR, b.ROE, b.DividendYield};
    for (int i = 0; i < 4; ++i) {
        y += h;
        if (!HasValue(ratios[i]))
            continue;
        QString t = Format("%8.2f", {ratios[i] / 100.0});
        if (ratios[i] == 0 && i < 2)
            t = QStringLiteral("      ∞");
        else if (ratios[i] == 0 && i == 3)
            t = QStringLiteral("    無配");
        plain(12 + 8 * w, y, 19, t);
    }
    y += 2 * h;
    // From January to March the captions speak of the high and low since last year, otherwise
    // since the start of this year. The month is taken from characters 5 and 6: 20240215 gives 2.
    // A server date that is too short gives 0 and the current-year captions.
    const int month = tables_.ServerDate.size() >= 6 ? tables_.ServerDate.mid(4, 2).toInt() : 0;
    const bool lastYear = month >= 1 && month <= 3;
    const int32_t today = tables_.ServerDate.toInt();
    for (int i = 0; i < 2; ++i) {
        // Block holds two eight-byte pairs of date and price: the high at bytes 0 to 7, the low at
        // 8 to 15. A date equal to today's server date takes colour 22 for the high or 23 for the
        // low.
        const int32_t date = i32At(b.Block.data() + 8 * i), value = i32At(b.Block.data() + 8 * i + 4);
        plain(12, y, 7,
              i == 0 ? (lastYear ? QStringLiteral("昨年来高値") : QStringLiteral("年初来高値"))
                     : (lastYear ? QStringLiteral("昨年来安値") : QStringLiteral("年初来安値")));
        if (date == 0 || date == kEmptyField)
            plain(12 + 10 * w, y, 19, QStringLiteral(" ------- --.--.--"));
        else
            plain(12 + 10 * w, y, date == today ? 22 + i : 19,
                  Format("%8s (%s)", {price(value), ymd(date, u'.', true)}));
        y += h;
    }

    // 4: the order book.
    const double x0 = 12 + 28 * w;
    for (int level = 1; level <= 5; ++level) {
        const double ys = 2 * h + 12 + (5 - level) * h, yb = 2 * h + 12 + (4 + level) * h;
        for (bool sell : {true, false}) {
            // Each level takes four consecutive kinds: sell price, sell quantity, buy price, buy
            // quantity. Level 1 uses 3 to 6 and level 5 uses 19 to 22. The same number goes to
            // both BookValue and the colour lookup.
            const int priceKind = sell ? 4 * level - 1 : 4 * level + 1, qtyKind = sell ? 4 * level : 4 * level + 2;
            const int32_t p = BookValue(b.FourValues, b.QuoteValues, priceKind);
            const int32_t q = BookValue(b.FourValues, b.QuoteValues, qtyKind);
            const double yy = sell ? ys : yb, qx = sell ? x0 - 8 : x0 + 17 * w;
            // Levels without a price are overwritten with blanks rather than skipped, so a level
            // that disappears between two draws does not leave its old figures behind.
            if (b.ReplyMarket == TMarketDigit::Index || !HasValue(p)) {
                plain(qx, yy, 1, MakeSpaces(9));
                plain(x0 + 8 * w, yy, 1, MakeSpaces(9));
                continue;
            }
            valued(qx, yy, qtyKind, HasValue(q) ? Format("%9d", {q}) : MakeSpaces(8));
            valued(x0 + 8 * w, yy, priceKind, Format("%9s", {price(p)}));
        }
    }

    // 5: the last ten trades.
    const bool index = IsRangeIndexCode(b.CodeNo, 0, b.MarketFlags);
    for (int i = 0; i < 10; ++i) {
        // Each trade takes 11 bytes: a leading word whose value -1 marks an unused slot, the price
        // at byte 2, the volume at 6 and the flags at 10. Trade index 3 starts at byte 33. When
        // both flag bits are set, bit 4 decides the colour.
        const uint8_t* t = b.LastTrades.data() + 11 * i;
        if (int16_t(uint16_t(t[0] | (t[1] << 8))) == -1)
            continue;
        const uint8_t flags = t[10];
        const int entry = (flags & 4) ? 17 : (flags & 8) ? 18 : 1;
        const QString vol = index ? Format("%9s", {QStringLiteral("-")}) : Format("%9d", {i32At(t + 6)});
        plain(12 + 57 * w, 2 * h + 12 + i * h, entry,
              FormatInternalTime(b.TradeTimes[i], true) + Format("%9s", {price(i32At(t + 2))}) + vol);
    }

    // 6-7: the right block.
    const int k = GetSessionKind(b.CodeNo, GetEffectiveMarket(b.CodeNo, b.Bytes[2], 0, b.MarketFlags));
    const double x1 = 12 + 86 * w;
    if (k < 2) {
        const double vx = x1 + 10 * w;
        if (HasValue(b.Prices[0]))
            plain(vx, h + 12, 19, sjisPadLeft(price(b.Prices[0]), 10));
        if (HasValue(b.Prices[1])) {
            // In both bytes 1 stands for the high, 2 for the low and 3 for both. The first byte
            // adds the asterisk and its colour, the second the arrow. The mark takes one cell and
            // the price nine, which keeps the prices aligned with the ten-cell open.
            const bool stop = b.Flags == 1 || b.Flags == 3, fresh = b.ExtraByte == 1 || b.ExtraByte == 3;
            const QString p = sjisPadLeft(price(b.Prices[1]), 9);
            plain(vx, 2 * h + 12, stop ? 12 : 19, (stop ? QStringLiteral("*") : QStringLiteral(" ")) + p);
            if (fresh)
                plain(vx + 10 * w, 2 * h + 12, 12, QStringLiteral("↑"));
        }
        if (HasValue(b.Prices[2])) {
            const bool stop = b.Flags == 2 || b.Flags == 3, fresh = b.ExtraByte == 2 || b.ExtraByte == 3;
            const QString p = sjisPadLeft(price(b.Prices[2]), 9);
            plain(vx, 3 * h + 12, stop ? 13 : 19, (stop ? QStringLiteral("*") : QStringLiteral(" ")) + p);
            if (fresh)
                plain(vx + 10 * w, 3 * h + 12, 13, QStringLiteral("↓"));
        }
        if (HasValue(b.PrevClose))
            plain(vx, 4.5 * h + 12, 19, Format("%10s", {price(b.PrevClose)}));
        if (b.PrevVolume >= 0 && b.PrevVolume != 4294967295LL)
            plain(vx, 5.5 * h + 12, 19, IntToStrWidth(10, b.PrevVolume));
        if (b.Value125 != 65535 && b.Value125 != 0)
            plain(vx, 7 * h + 12, 19, Format("%10d", {int(b.Value125)}));
        if (HasValue(b.Value195) && b.Value195 > 0) {
            plain(x1, 9 * h + 12, 7, b.Bytes[1] == 1 ? QStringLiteral("貸借銘柄") : QStringLiteral("信用銘柄"));
            plain(vx, 9 * h + 12, 19, ymd(b.Value195, u'.', false));
            const std::pair<int, const char16_t*> sides[2] = {{0, u"売り残高"}, {2, u"買い残高"}};
            double yy = 10 * h + 12;
            for (const auto& [i, caption] : sides) {
                plain(x1, yy, 7, QString::fromUtf16(caption));
                const int64_t now = b.Amounts[i], before = b.Amounts[i + 1];
                if (balancePresent(now)) {
                    plain(vx, yy, 19, Format("%10d", {now}));
                    if (balancePresent(before)) {
                        const int64_t d = now - before;
                        plain(vx, yy + h, 19,
                              Format("%10s", {(d > 0 ? QStringLiteral("+") : QString()) + QString::number(d)}));
                    }
                }
                yy += 2 * h;
            }
            plain(x1, 14 * h + 12, 7, QStringLiteral("取組比率"));
            // The ratio is buys divided by sells: 3000 against 1500 gives 2.00. Requiring a
            // non-zero sell balance also avoids a division by zero.
            if (balancePresent(b.Amounts[0]) && balancePresent(b.Amounts[2]) && b.Amounts[0] != 0 && b.Amounts[2] != 0)
                plain(vx, 14 * h + 12, 19, Format("%10.2f", {double(b.Amounts[2]) / double(b.Amounts[0])}));
        }
        // Lending data of the securities-finance company.
        const double x2 = 12 + 110 * w, lx = x2 + 10 * w;
        const int32_t date = R.i32(342);
        // The lending figures count only when byte 77 agrees with byte 5, is 1 or 9, and the date
        // is usable. Otherwise the date and all seven figures are drawn as dashes.
        const bool valid = R.b[77] == R.b[5] && (R.b[77] == 1 || R.b[77] == 9) && date != kEmptyField && date > 0;
        plain(lx, 12, 19, valid ? ymd(date, u'/', false) : QStringLiteral("----/--/--"));
        const double lines[7] = {1, 2, 3, 4.5, 5.5, 6.5, 8};
        for (int i = 0; i < 7; ++i) {
            // The seven figures are read from offset 346 in steps of 4; the last, at 370, is in
            // hundredths. The session branch below reads these same bytes as prices, volume,
            // turnover and date, so their meaning depends on the session kind.
            const int32_t v = R.i32(346 + 4 * i);
            QString t = !valid || v == -1 ? Format("%10s", {QStringLiteral("---")})
                        : i == 6          ? Format("%10f", {v / 100.0})
                                          : Format("%10d", {v});
            plain(lx, lines[i] * h + 12, 19, t);
        }
        return;
    }
    const int state = (k == 3 || k == 8) ? (R.b[76] == 15 || R.b[76] == 16 ? 1 : 2) : 3;
    // Sources: 1 first session area, 2 second, 3 whole day; 0 none.
    static constexpr int kSource[3][3] = {{1, 2, 3}, {3, 2, 1}, {1, 0, 3}};
    const QString titles[3] = {QStringLiteral(" [夜間]"), QStringLiteral(" [日中]"),
                               state == 3 ? QStringLiteral(" [日中]") : QStringLiteral(" [日通]")};
    double tx = 12 + 57 * w, vx = 12 + 57 * w;
    for (int session = 1; session <= 3; ++session) {
        // Both positions advance before the empty source is skipped, so the third column keeps its
        // place. The titles start at cells 95, 109 and 123, the value bases at 82, 96 and 110.
        tx += session == 1 ? 38 * w : 14 * w;
        vx += session == 1 ? 25 * w : 14 * w;
        const int src = kSource[state - 1][session - 1];
        if (src == 0)
            continue;
        int64_t o[4] = {kEmptyField, kEmptyField, kEmptyField, kEmptyField};
        int32_t volume = kEmptyField, turnover = kEmptyField, date = 0;
        if (src == 1) {
            for (int i = 0; i < 4; ++i)
                o[i] = R.i32(346 + 4 * i);
            volume = R.i32(362);
            turnover = R.i32(366);
            date = R.i32(370);
        } else if (src == 2) {
            // The second session's prices are 16-bit numbers without decimals, so they are
            // multiplied by ten for each decimal held, to match the scaled 32-bit prices of the
            // other sources. With two decimals 1500 becomes 150000. 65535 marks a missing price
            // and must be tested before scaling. This source sets no date, so its title shows
            // none.
            int64_t scale = 1;
            for (int i = 0; i < std::min<int>(R.b[420], 9); ++i)
                scale *= 10;
            for (int i = 0; i < 4; ++i) {
                const uint16_t v = R.u16(375 + 2 * i);
                o[i] = v == 65535 ? int64_t(kEmptyField) : int64_t(v) * scale;
            }
            volume = R.i32(383);
            turnover = R.i32(387);
        } else {
            for (int i = 0; i < 4; ++i)
                o[i] = R.i32(17 + 4 * i);
            volume = R.i32(41);
            turnover = R.i32(89);
            date = R.i32(0);
        }
        const bool current =
            (state == 1 && session >= 2) || (state == 2 && session == 1) || (state == 3 && session == 3);
        QString title = titles[session - 1];
        // The date is cut to month and day without leading zeros: 20240305 adds (3/5).
        if (date > 0 && date != kEmptyField)
            title += QStringLiteral("(%1/%2)").arg(date / 100 % 100).arg(date % 100);
        plain(tx, h + 12, current ? 5 : 7, title);
        for (int i = 0; i < 4; ++i)
            if (o[i] != kEmptyField)
                plain(vx + 10 * w, 2 * h + 12 + i * h, 1, sjisPadLeft(price(o[i]), 10));
        if (HasValue(volume))
            plain(vx + 10 * w, 6 * h + 12, 1, Format("%10d", {volume}));
        if (HasValue(turnover))
            plain(vx + 13 * w, 7 * h + 12, 1, Format("%7d", {turnover}));
        // The previous close and volume belong to the stock, not to a session, so they are drawn
        // once. This relies on the first entry of each kSource row being non-zero, since a skipped
        // column never gets here.
        if (session == 1) {
            if (HasValue(R.i32(54)))
                plain(vx + 14 * w, 8.5 * h + 12, 1, Format("%10s", {FormatScaledPrice(R.b[420], R.b[427], R.i32(54))}));
            if (HasValue(R.i32(58)))
                plain(vx + 14 * w, 9.5 * h + 12, 1, Format("%10d", {R.i32(58)}));
        }
    }
}

} // namespace qv
