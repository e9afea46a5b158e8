/*
 * Paints the main window's frame from the reply tables into the controls and bitmaps that
 * TMainStatus holds, and carries board changes to the object BoardServices returns. A quote item
 * passes from its ticker row through text and colour into the quote bitmap, which is then copied
 * to the screen image or left to the scrolling ticker. A message is split at its colour tags,
 * measured, and drawn into a bitmap of its own. Two things are learnt at first use and kept: the
 * cursor table and the price width of a ticker item. Null controls and a null board service are
 * skipped, so the routines can run while the window is still being built.
 */
#include "core/ui/MainStatus.h"

#include "core/numbers/NumberText.h"
#include "core/protocol/MessageTags.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/codes/StockCodes.h"
#include "core/ui/BoardServices.h"
#include "core/vocabulary/InternalTime.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Image.h"
#include "platform/forms/Forms.h"
#include "platform/text/Sjis.h"
#include "platform/forms/WidgetColour.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qv {

namespace {


QCursor g_cursors[10];
bool g_cursorsLoaded = false;

void setBack(QWidget* w, TColor c)
{
    if (w)
        FillBackground(w, toQColor(c));
}

// A missing widget gives the button-face colour, so SetPanelColors still has a colour to hand on
// when MenuPanel is null.
TColor backOf(const QWidget* w) { return w ? fromQColor(w->palette().color(QPalette::Window)) : clBtnFace; }

int screenWidth()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 1024;
}

// Internal time as hh:mm.
QString internalTimeText(int t)
{
    const int h = HourOfInternalTime(t);
    // The minutes are what is left of the hour in seconds: for t = 34260, t % 3600 is 1860, which
    // gives 31.
    return QString::asprintf("%.2d:%.2d", h, (t % 3600) / 60);
}

TColor tagColor(int tag)
{
    switch (tag) {
    case 1:
        return clLime;
    case 2:
        return clAqua;
    case 3:
        return clFuchsia;
    case 4:
        return clWhite;
    case 5:
        return clRed;
    default:
        return clYellow;
    }
}

void setupTickerFont(TCanvas& c)
{
    c.Font.Name = QStringLiteral("ＭＳ ゴシック");
    c.Font.Height = -12;
    c.Font.Style = 0;
}

// The clear brush leaves the background untouched, so the caller must have blackened the bitmap
// first or the old text would show through. X must already be filled in; ParseMessageLine leaves
// it 0.
void drawSegments(TCanvas& c, const std::vector<TMessageSegment>& segs)
{
    c.Brush.Style = bsClear;
    for (const TMessageSegment& s : segs) {
        c.Font.Color = s.Color;
        c.TextOut(s.X, 6, s.Text);
    }
}

} // namespace

// Marks the ten widths as not learnt yet. The zeros of the array's own initialiser would pass for
// a learnt width of 0 in TickerItemText.
TMainStatus::TMainStatus() { PriceWidth.fill(kEmptyField); }

QCursor ScreenCursor(int index)
{
    if (!g_cursorsLoaded)
        LoadCustomCursors();
    // Cursor numbers 5 to 14 map to slots 0 to 9; a number outside that range gets the plain
    // arrow.
    if (index >= 5 && index <= 14)
        return g_cursors[index - 5];
    return QCursor(Qt::ArrowCursor);
}

void SetPanelColors(TMainStatus& s)
{
    setBack(s.InfoPanel, clBlack);
    setBack(s.TableTopPanel, clNavy);
    // ScrollBox and Menu2Panel copy the colour MenuPanel has now, so a later change of MenuPanel
    // needs another call.
    const TColor menu = backOf(s.MenuPanel);
    setBack(s.ScrollBox, menu);
    setBack(s.Menu2Panel, menu);
}

void LoadCustomCursors()
{
    // Hand01, Hand02, then the cut marks pointing top, left, bottom and right (plain and pressed).
    const Qt::CursorShape shapes[10] = {
        Qt::PointingHandCursor, Qt::ClosedHandCursor, Qt::SizeVerCursor, Qt::SplitVCursor,  Qt::SizeHorCursor,
        Qt::SplitHCursor,       Qt::SizeVerCursor,    Qt::SplitVCursor,  Qt::SizeHorCursor, Qt::SplitHCursor};
    for (int i = 0; i < 10; ++i)
        g_cursors[i] = QCursor(shapes[i]);
    g_cursorsLoaded = true;
}

// Layout 1 fills BGImage1 and puts the right-hand picture in BGImage2; other layouts fill BGImage3
// across the whole screen width. The banner is as high as the left picture, even when the logo
// itself is not drawn.
void DrawBannerImages(TMainStatus& s, int layout, QImage left, const QImage& tile, const QImage& right)
{
    TImage* target = layout == 1 ? s.BGImage1 : s.BGImage3;
    if (!target)
        return;
    if (layout == 1 && s.BGImage2) {
        // The right-hand line's image takes the line's size first: the banner beside it is as
        // wide as the rest of the screen.
        const QSize size = right.size().isEmpty() ? QSize(1, 1) : right.size();
        s.BGImage2->SetPicture(QImage(size, QImage::Format_RGB32));
        s.BGImage2->Canvas().Draw(0, 0, right);
        s.BGImage2->resize(size);
    }
    int width = screenWidth();
    // Reads the width set by the resize above, so BGImage2 must be done first.
    if (layout == 1 && s.BGImage2)
        width -= s.BGImage2->width();
    const int height = left.height();
    // The width goes below zero when the right-hand picture is wider than the screen. The widget
    // is then 0 wide, while the picture keeps at least one pixel because a QImage with an empty
    // size is null and cannot be drawn on.
    target->setGeometry(0, 0, std::max(0, width), height);
    QImage pic(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    pic.fill(Qt::white);
    target->SetPicture(pic);
    TCanvas& c = target->Canvas();
    int leftWidth = 0;
    if (s.ShowBannerLogo) {
        c.Draw(0, 0, left);
        leftWidth = left.width();
    }
    const int rest = width - leftWidth;
    if (tile.width() > 0 && rest > 0) {
        // Rounds up so that the tiles reach the right edge. With a screen of 1920, a right picture
        // of 400 and a logo of 300, rest is 1220; tiles of 100 then need 12 + 1 = 13, and the last
        // one runs past the edge and is cut.
        const int n = rest / tile.width() + (rest % tile.width() ? 1 : 0);
        for (int i = 0; i < n; ++i)
            c.Draw(leftWidth + i * tile.width(), 0, tile);
    }
    target->update();
}

// Expects eight digits, yyyymmdd. Going through toInt drops a leading zero and %2d puts a blank in
// its place, so the text keeps its width from day to day.
QString ServerDateText(int32_t date)
{
    const QString t = QString::number(date);
    return t.left(4) + QString::asprintf(".%2d.%2d", t.mid(4, 2).toInt(), t.mid(6, 2).toInt());
}

// The image has two homes, Menu2Panel and InfoPanel, and DateInMenuBar chooses between them.
// Moving it happens here, so a change of the flag takes effect at the next call.
void DrawServerDate(TMainStatus& s, int32_t date)
{
    TImage* img = s.DateImage;
    if (!img)
        return;
    QSize size;
    if (s.DateInMenuBar) {
        // Qt hides a widget when its parent changes, hence the show() after setParent. An image
        // already in its place is left alone.
        if (s.Menu2Panel && img->parentWidget() != s.Menu2Panel) {
            img->setParent(s.Menu2Panel);
            img->show();
        }
        img->setGeometry(0, 0, 125, 18);
        size = QSize(125, 18);
    } else {
        if (s.InfoPanel && img->parentWidget() != s.InfoPanel) {
            img->setParent(s.InfoPanel);
            img->show();
        }
        const int h = s.InfoPanel ? s.InfoPanel->height() : 22;
        img->setGeometry(0, 0, 127, 22);
        size = QSize(127, 22);
        // The two ticker images share the rest of the panel.
        if (s.InfoPanel) {
            // The lower ticker image takes the odd pixel: a panel 45 high splits into 22 and 23.
            const int w = std::max(0, s.InfoPanel->width() - 127);
            if (s.ScrImage)
                s.ScrImage->setGeometry(127, 0, w, h / 2);
            if (s.ScrImage2)
                s.ScrImage2->setGeometry(127, h / 2, w, h - h / 2);
        }
    }
    // A fresh black picture replaces the old one because the text is drawn with a clear brush and
    // would otherwise lie over the previous date.
    QImage pic(size, QImage::Format_RGB32);
    pic.fill(Qt::black);
    img->SetPicture(pic);
    TCanvas& c = img->Canvas();
    c.Font.Name = QStringLiteral("ＭＳ ゴシック");
    c.Font.Height = 15;
    c.Font.Style = fsBold;
    c.Font.Color = clRed;
    c.Brush.Style = bsClear;
    c.TextOut(12, 2, ServerDateText(date));
    img->update();
}

void ToggleDateImage(const TReplyTables& tables, TMainStatus& s)
{
    s.DateInMenuBar = !s.DateInMenuBar;
    if (s.Menu2Panel) {
        int h = s.DateInMenuBar ? 22 : 0;
        // The date strip counts 22 and visible panels add their own height: with the date in the
        // menu bar and one visible panel 40 high, h is 62. Hidden panels add nothing.
        for (QWidget* w : {s.InfoPanel, s.InfoPanel2, s.SpacesPanel2})
            if (w && w->isVisible())
                h += w->height();
        s.Menu2Panel->setFixedHeight(h);
    }
    // With no server date yet the flag and the height change, but the image stays where it is
    // until DrawServerDate runs.
    if (!tables.ServerDate.isEmpty())
        DrawServerDate(s, tables.ServerDate.toInt());
}

// Builds name, price, change and time as one string and, on the first call for an item, stores the
// price's width in PriceWidth. Later prices are padded to that width so that the parts after them
// stay in place.
QString TickerItemText(const TReplyTables& tables, TMainStatus& s, int item)
{
    if (item < 1 || item > 10)
        return QString();
    const TTickerRow& r = tables.TickerRows[size_t(item - 1)];
    int32_t& width = s.PriceWidth[size_t(item - 1)];

    QString name = r.Name;
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    while (name.endsWith(QChar(0x3000)))
        name.chop(1);
    if (GetSessionKind(r.CodeNo, GetEffectiveMarket(r.CodeNo, r.Market, r.Kind, 0)) == 2 ||
        GetSessionKind(r.CodeNo, GetEffectiveMarket(r.CodeNo, r.Market, r.Kind, 0)) == 7)
        name += QStringLiteral(" 日中");
    // Codes that are not indices are put before the name, filled with zeros to four places: "1"
    // becomes "0001".
    if (!IsIndexCode(r.CodeNo, r.Kind, 0))
        name = sjisPadLeft(r.CodeText, 4, QLatin1Char('0')) + name;

    const bool hasPrice = r.Price != kEmptyField;
    const bool hasBase = r.BasePrice != kEmptyField;
    QString price;
    if (hasPrice) {
        price = FormatScaledPrice(r.DecimalsHeld, r.DecimalsShown, r.Price);
        if (width != kEmptyField)
            price = sjisPadLeft(price, width);
    } else if (width == kEmptyField) {
        // The first drawing without a price shows the base price in its place, which also gives
        // the column a realistic width. Without a base price the dashes with their leading blanks
        // set it.
        price = hasBase ? sjisPadLeft(FormatScaledPrice(r.DecimalsHeld, r.DecimalsShown, r.BasePrice), 3)
                        : QStringLiteral("       --");
    } else {
        // Right-aligns the dashes in the learnt width: a width of 6 gives four blanks and "--".
        price = QString(std::max(0, width - 2), QLatin1Char(' ')) + QStringLiteral("--");
    }
    if (width == kEmptyField)
        width = sjisLength(price);

    QString change;
    if (hasPrice && hasBase) {
        int64_t ch = 0;
        double pct = 0;
        CalcChange(r.Price, r.BasePrice, r.SplitRatio, ch, pct);
        change = FormatScaledPrice(r.DecimalsHeld, r.DecimalsShown, ch);
        if (ch > 0)
            change = QLatin1Char('+') + change;
        // The change is padded to one place less than the price: at width 6, "+12" becomes "
        // +12". By now width has been learnt, so it no longer holds the empty mark.
        change = sjisPadLeft(change, width - 1);
    }
    const QString time = hasPrice && r.Time != kEmptyField
                             ? QLatin1Char('(') + internalTimeText(r.Time) + QLatin1Char(')')
                             : QStringLiteral("(--:--)");
    return name + QLatin1Char(' ') + price + QLatin1Char(' ') + change + QLatin1Char(' ') + time +
           QStringLiteral("    ");
}

TColor TickerItemColor(const TReplyTables& tables, int item)
{
    if (item < 1 || item > 10)
        return clLime;
    const TTickerRow& r = tables.TickerRows[size_t(item - 1)];
    const TTickerPrev& p = tables.TickerPrevRows[size_t(item - 1)];
    // The empty mark is 2147483647, a very large number. Without this test a missing previous
    // price would look like a fall and a missing current price like a rise.
    if (r.Time == kEmptyField || p.Price == kEmptyField || r.Price == kEmptyField)
        return clLime;
    if (p.Price < r.Price)
        return clRed;
    if (p.Price > r.Price)
        return clAqua;
    return clLime;
}

// Redraws one item at its fixed x in the shared bitmap, using a solid black brush so that the new
// text covers the old. The padding done by TickerItemText helps the two cover the same stretch.
void DrawTickerItem(const TReplyTables& tables, TMainStatus& s, int item)
{
    if (item < 1 || item > 10 || s.QuoteTickerBitmap.isNull())
        return;
    const QString text = TickerItemText(tables, s, item);
    {
        TCanvas c(&s.QuoteTickerBitmap);
        setupTickerFont(c);
        c.Brush.Color = clBlack;
        c.Brush.Style = bsSolid;
        c.Font.Color = TickerItemColor(tables, item);
        c.TextOut(s.TickerItemX[size_t(item - 1)], 6, text);
    }
    // In state 2 the picture is copied here, at both scroll positions. In other states the ticker
    // does the showing and is started if it is not running; QuoteTickerRunning is read here and
    // set elsewhere.
    if (TickScrollSwitch[0] == 2) {
        if (s.ScrImage) {
            TCanvas& c = s.ScrImage->Canvas();
            c.Draw(s.QuoteScrollPos[0], 0, s.QuoteTickerBitmap);
            c.Draw(s.QuoteScrollPos[1], 0, s.QuoteTickerBitmap);
        }
    } else if (!s.QuoteTickerRunning && s.StartTicker) {
        s.StartTicker();
    }
}

std::vector<TMessageSegment> ParseMessageLine(const QString& text)
{
    std::vector<TMessageSegment> out;
    for (const TMessagePiece& piece : ParseMessageTags(text)) {
        TMessageSegment seg;
        seg.Text = piece.Text;
        seg.Color = tagColor(piece.Tag);
        out.push_back(seg);
    }
    return out;
}

bool NewNoticePresent(const TReplyTables& tables)
{
    return !tables.NewsBlock.text(11, 8).trimmed().isEmpty() && !tables.NewsBlock.text(19, 4).trimmed().isEmpty();
}

// Replaces the message bitmap, its text and its segments together. A blank message returns early
// and leaves the previous one in place.
void DrawMessageLine(const TReplyTables& tables, TMainStatus& s, const QString& message)
{
    const QString text = message.trimmed();
    if (text.isEmpty())
        return;
    std::vector<TMessageSegment> segs = ParseMessageLine(text);
    QImage& bmp = s.MessageTickerBitmap;
    const int height = bmp.isNull() ? 24 : bmp.height();
    TCanvas measure(1, 1);
    setupTickerFont(measure);
    int x = 0;
    QString joined;
    for (TMessageSegment& seg : segs) {
        // Pieces are placed end to end: widths of 40 and 60 give x 0 and 40. The measuring canvas
        // must have the font used for drawing, or the colours would overlap or leave gaps.
        seg.X = x;
        x += measure.TextWidth(seg.Text);
        joined += seg.Text;
    }
    s.MessageTickerText = joined;
    s.MessageSegments = segs;
    // A message made of tags alone may join to an empty text, so the width is held at 1 or more to
    // keep the bitmap from being null.
    bmp = QImage(std::max(1, measure.TextWidth(joined)), height, QImage::Format_RGB32);
    bmp.fill(Qt::black);

    auto wait = [&s](unsigned ms) {
        if (s.Wait)
            s.Wait(ms);
        else
            WaitWithMessages(ms);
    };
    auto paint = [&s] {
        if (s.PaintMessageTicker)
            s.PaintMessageTicker();
    };
    if (NewNoticePresent(tables)) {
        s.MessageScrollPos = 0;
        s.MessageWrapPos = -1;
        if (s.SetNewsButtonImage)
            s.SetNewsButtonImage(1);
        // Three red rounds of 200 ms with two normal ones of 100 ms between them make 800 ms, and
        // this function does not return before they are over.
        for (int flash = 0; flash < 3; ++flash) {
            {
                TCanvas c(&bmp);
                setupTickerFont(c);
                c.Brush.Color = clRed;
                c.FillRect(Rect(0, 0, bmp.width(), bmp.height()));
                c.Brush.Style = bsClear;
                c.Font.Color = clYellow;
                c.TextOut(1, 6, joined);
            }
            paint();
            wait(200);
            {
                TCanvas c(&bmp);
                c.Brush.Color = clBlack;
                c.FillRect(Rect(0, 0, bmp.width(), bmp.height()));
                // The third round just blackens the bitmap. The drawing after the loop puts the
                // text on it, so it is not drawn twice.
                if (flash < 2) {
                    setupTickerFont(c);
                    drawSegments(c, segs);
                }
            }
            if (flash < 2) {
                paint();
                wait(100);
            }
        }
    } else if (s.SetNewsButtonImage) {
        s.SetNewsButtonImage(0);
    }
    // Both branches arrive here with a black bitmap, from the fill above or from the last flash,
    // as the clear brush needs.
    TCanvas c(&bmp);
    setupTickerFont(c);
    drawSegments(c, segs);
}

void SyncListTableWithBoard(const TReplyTables& tables)
{
    TBoardServices* b = BoardServices();
    if (!b)
        return;
    // State 255 is turned into 0 before follows is worked out, so such a table counts as following
    // the board.
    if (b->ListTableState() == 255)
        b->SetListTableState(0);
    const bool follows = b->ListTableState() == 0 || b->CurrentView() == 0;
    const int count = b->BoardCellCount();
    for (int row = 1; row <= 30; ++row) {
        // Rows past the board's cells lose their link when the table follows: with 12 cells, rows
        // 13 to 30 are freed, CodeNo -1 being the mark of a free row.
        if (row > count) {
            if (follows)
                if (TListRowLink* lr = b->ListRow(row)) {
                    lr->CodeNo = -1;
                    lr->BoardIndex = kEmptyField;
                    lr->CodeText.clear();
                }
            continue;
        }
        if (row <= RegInfo.MaxDispBoardCount) {
            b->DrawBoardLabels(row);
            b->DrawBoardCell(row);
        }
        if (!follows)
            continue;
        if (TListRowLink* lr = b->ListRow(row)) {
            // Copies the board row into a free link that has no TakeOver set. A row that already
            // has a code keeps it and is just refilled below. BoardIndex counts from 0, so row 5
            // stores 4.
            if (lr->CodeNo == -1 && lr->TakeOver == 0 && row <= int(tables.BoardRows.size())) {
                const TBoardRow& br = tables.BoardRows[size_t(row - 1)];
                lr->Market = br.ListMarket;
                lr->CodeNo = int16_t(br.CodeNo);
                lr->CodeText = br.CodeText;
                lr->Kind = br.Kind;
                lr->BoardIndex = row - 1;
            }
        }
        b->FillListRow(row);
    }
    b->RefreshTableGrid();
    const int cur = b->TableGridRow();
    // Selects again only if the grid's current row is one the board fills.
    if (cur >= 1 && cur <= count)
        b->GridInfoSelect();
}

// Sets the stop flag, then records the alarm in the list under the row's own code, line and alarm
// item. The sound call comes once, after the last flag is set, and also when no row matched.
void StopBoardAlarm(int n)
{
    TBoardServices* b = BoardServices();
    if (!b)
        return;
    const int count = b->BoardCellCount();
    for (int k = 1; k <= count; ++k) {
        if (k != n && n != 255)
            continue;
        TBoardAlarmRow* row = b->BoardAlarm(k);
        if (!row)
            continue;
        // Stopped has two slots: 0 for alarm item 1, and 1 for other items. TInfoForm::formClose
        // uses the same mapping, so the two must change together.
        row->Stopped[row->AlarmItem == 1 ? 0 : 1] = 1;
        b->MarkListAlarm(row->CodeNo, b->BoardListNo(), uint8_t(row->LineNo), uint8_t(row->AlarmItem));
    }
    b->PlayAlarmSound();
}

} // namespace qv
