/*
 * Supplies a clickable label and the painting for chart icons and the menu banner. The label emits
 * its Tag on a click, so one handler can serve several links. The icon painter builds on the
 * raised-face painter, while one banner function makes a tile that the other can repeat over a
 * width.
 */
#include "simulation/ui/SimControls.h"

#include <algorithm>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "platform/fonts/FontTable.h"
#include "simulation/engine/RuleResult.h"

namespace qv::sim {

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    // Qt sends the release to the widget that took the press even when the pointer has left it, so
    // the rect test lets the user drag off the link to cancel.
    if (e->button() == Qt::LeftButton && isEnabled() && rect().contains(e->position().toPoint()))
        emit clicked(Tag);
}

void ReserveCountWidth(QLabel* l)
{
    // Five places are the minimum, to match the padded count; with a widest digit of 8 pixels that
    // gives 40 pixels before the margins.
    const int digits = int(QString::number(kResultSlots).size());
    int text = 0;
    for (const QFont& f : {l->font(), DialogFont()}) {
        const QFontMetrics fm(f);
        int digit = 0;
        for (char16_t d = u'0'; d <= u'9'; ++d)
            digit = std::max(digit, fm.horizontalAdvance(QChar(d)));
        text = std::max(text, digit * std::max(digits, 5));
    }
    const QMargins m = l->contentsMargins();
    l->setMinimumWidth(text + m.left() + m.right() + 2 * l->margin());
}

void DrawRaisedFace(TCanvas& c, const TRect& r)
{
    c.Pen.Style = psSolid;
    c.Pen.Width = 1;
    c.Pen.Mode = pmCopy;
    c.Pen.Color = clWhite;
    c.MoveTo(r.Left, r.Bottom - 1);
    c.LineTo(r.Left, r.Top);
    c.LineTo(r.Right - 1, r.Top);
    // Grey comes after white, so the top right and bottom left corners, where the two meet, end up
    // grey.
    c.Pen.Color = clGray;
    c.MoveTo(r.Right - 1, r.Top);
    c.LineTo(r.Right - 1, r.Bottom - 1);
    c.LineTo(r.Left - 1, r.Bottom - 1);
}

void DrawChartIcon(TCanvas& c, TRect r, TColor background, bool narrowOffset, bool imageMode)
{
    c.Pen.Style = psSolid;
    c.Pen.Mode = pmCopy;
    c.Pen.Width = 1;
    c.Brush.Style = bsSolid;
    int x = 0, y = 0;
    if (imageMode) {
        c.Pen.Color = clBlack;
        c.Brush.Color = clGray;
        c.Rectangle(r);
        x = r.Left + 6;
        y = r.Bottom - 6;
        r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    } else {
        c.Brush.Color = background;
        c.FillRect(r);
        x = r.Left + (narrowOffset ? 5 : 10);
        y = r.Bottom - 5;
        r = TRect{r.Left + 4, r.Top + 2, r.Right - 4, r.Bottom - 2};
    }
    c.Brush.Color = 0x12BED1;
    c.FillRect(r);
    DrawRaisedFace(c, r);
    // Red up, aqua down: a small zigzag of outlined 2 x 2 squares.
    static constexpr int kSteps[10] = {0, -2, -2, 2, 2, -2, -2, -2, 2, 2};
    static constexpr bool kRed[10] = {true, true, true, false, false, true, true, true, false, false};
    c.Brush.Style = bsClear;
    for (int k = 0; k < 10; ++k) {
        // The steps add up: from the start, y runs through 0, -2, -4, -2, 0, -2, -4, -6, -4, -2,
        // which makes two peaks, the second 2 pixels higher.
        y += kSteps[k];
        c.Pen.Color = kRed[k] ? clRed : clAqua;
        c.Rectangle(x, y, x + 2, y + 2);
        x += 2;
    }
    c.Brush.Style = bsSolid;
}

QImage DrawBannerTiles(const QImage& tile, int width)
{
    // A null tile has width 0, which would keep the loop below from ever advancing. With a 64
    // pixel tile and a width of 150, copies start at 0, 64 and 128, and the image edge clips the
    // last.
    if (tile.isNull() || width <= 0)
        return {};
    QImage out(width, tile.height(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    for (int x = 0; x < width; x += tile.width())
        p.drawImage(x, 0, tile);
    return out;
}

QImage BannerTile()
{
    QImage tile(64, 52, QImage::Format_RGB32);
    QPainter p(&tile);
    QLinearGradient g(0, 0, 0, 52);
    g.setColorAt(0, QColor(0x20, 0x30, 0x60));
    g.setColorAt(1, QColor(0x05, 0x08, 0x18));
    p.fillRect(tile.rect(), g);
    p.setPen(QColor(0x40, 0x60, 0xA0));
    p.drawLine(0, 0, 63, 0);
    p.setPen(QColor(0x10, 0x18, 0x30));
    p.drawLine(63, 0, 63, 51);
    return tile;
}

} // namespace qv::sim
