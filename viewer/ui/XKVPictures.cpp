/*
 * Draws the small chart pictures for condition numbers 1 to 100. ConditionPicture looks the number
 * up in a fixed table of shape, direction and variant, picks inks that read on the background, and
 * passes a Plot to the drawing function of that shape. Most of these functions describe just the
 * upward form in unit coordinates; Plot turns the coordinates into pixels and flips them for the
 * downward form. The two bar shapes are not flipped and choose their own heights for each
 * direction. No state is kept between calls.
 */
#include "viewer/ui/XKVPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace qv::viewer {

namespace {

using S = TPictureShape;

constexpr TPictureKind up(S s, uint8_t variant = 0) { return {s, true, variant}; }
// The direction says which way the picture points, not whether the signal is good. Number 64,
// among the buying signals, is a downward oscillator: its line falls into the zone at the bottom.
constexpr TPictureKind dn(S s, uint8_t variant = 0) { return {s, false, variant}; }

// Picture numbers 1-100, ten to a line.
constexpr std::array<TPictureKind, kPictureCount> kPictures = {
    // 1-10: price moves
    up(S::Trend), dn(S::Trend), up(S::Trend, 1), dn(S::Trend, 1), up(S::NewExtreme), dn(S::NewExtreme), //
    up(S::Gap), dn(S::Gap), up(S::LongCandle), dn(S::LongCandle),                                       //
    // 11-20: volume and ranges
    up(S::Volume), dn(S::Volume), up(S::Volume, 1), dn(S::Volume, 1), up(S::Breakout), dn(S::Breakout), //
    up(S::DoubleTurn), dn(S::DoubleTurn), up(S::Deviation), dn(S::Deviation),                           //
    // 21-30: technical indicators
    up(S::Cross), dn(S::Cross), up(S::Cross, 1), dn(S::Cross, 1), up(S::BandTurn), dn(S::BandTurn), //
    up(S::Oscillator), dn(S::Oscillator), up(S::Oscillator, 1), dn(S::Oscillator, 1),               //
    // 31-40: candles
    up(S::LongCandle), dn(S::LongCandle), up(S::Shadow), dn(S::Shadow), up(S::Gap), dn(S::Gap), //
    up(S::NewExtreme), dn(S::NewExtreme), up(S::Trend), dn(S::Trend),                           //
    // 41-50: chart patterns
    up(S::Breakout), dn(S::Breakout), up(S::DoubleTurn), dn(S::DoubleTurn), up(S::BandTurn), dn(S::BandTurn), //
    up(S::Trend, 1), dn(S::Trend, 1), up(S::Deviation), dn(S::Deviation),                                     //
    // 51-60: earnings
    up(S::Earnings), dn(S::Earnings), up(S::Earnings), dn(S::Earnings), up(S::NewExtreme), dn(S::NewExtreme), //
    up(S::Trend), dn(S::Trend), up(S::Volume), dn(S::Volume),                                                 //
    // 61-70: buying signals
    up(S::Cross), up(S::Cross, 1), up(S::BandTurn), dn(S::Oscillator), dn(S::Oscillator, 1), up(S::Shadow), //
    up(S::DoubleTurn), up(S::Breakout), up(S::Gap), dn(S::Deviation),                                       //
    // 71-80: selling signals
    dn(S::Cross), dn(S::Cross, 1), dn(S::BandTurn), up(S::Oscillator), up(S::Oscillator, 1), dn(S::Shadow), //
    dn(S::DoubleTurn), dn(S::Breakout), dn(S::Gap), up(S::Deviation),                                       //
    // 81-90: weekly bars
    up(S::Trend), dn(S::Trend), up(S::Cross), dn(S::Cross), up(S::NewExtreme), dn(S::NewExtreme), //
    up(S::Volume, 1), dn(S::Volume, 1), up(S::Breakout), dn(S::Breakout),                         //
    // 91-100: monthly bars
    up(S::Trend, 1), dn(S::Trend, 1), up(S::Cross), dn(S::Cross), up(S::LongCandle), dn(S::LongCandle), //
    up(S::DoubleTurn), dn(S::DoubleTurn), up(S::Earnings), dn(S::Earnings),                             //
};

// The colours one picture uses: up and down for the main line or bar, accent for reference lines,
// faint for what stays in the background, ink for outlines and markers.
struct Inks {
    QColor back, ink, faint, up, down, accent;
};

Inks inksFor(QColor back)
{
    // The weights add up to 1, with green counting most. Pure blue gives 0.114 and gets the light
    // inks; pure yellow gives 0.886 and gets the dark ones, as does a value of exactly 0.5.
    const double luma = 0.299 * back.redF() + 0.587 * back.greenF() + 0.114 * back.blueF();
    if (luma < 0.5)
        return {back,
                QColor(0xee, 0xee, 0xee),
                QColor(0x80, 0x80, 0x80),
                QColor(0xff, 0x6b, 0x6b),
                QColor(0x6c, 0xaa, 0xff),
                QColor(0xf0, 0xc0, 0x40)};
    return {back,
            QColor(0x20, 0x20, 0x20),
            QColor(0x98, 0x98, 0x98),
            QColor(0xd0, 0x10, 0x1a),
            QColor(0x10, 0x48, 0xc8),
            QColor(0xa0, 0x64, 0x00)};
}

using Points = std::vector<QPointF>;

// The value of a polyline (in unit coordinates, x rising) at x.
double valueAt(const Points& line, double x)
{
    // Takes the first segment that ends at or after x and interpolates within it: between (0, .4)
    // and (.5, .6), x = .25 gives .5. Past the last point the last height holds. The line needs at
    // least one point, and its x values must not fall.
    for (size_t i = 1; i < line.size(); ++i)
        if (x <= line[i].x()) {
            const QPointF a = line[i - 1], b = line[i];
            // A vertical segment would divide by zero, so it yields the height of its first point.
            const double t = b.x() == a.x() ? 0 : (x - a.x()) / (b.x() - a.x());
            return a.y() + t * (b.y() - a.y());
        }
    return line.back().y();
}

// The first point after fromX where line a passes line b.
std::optional<QPointF> crossing(const Points& a, const Points& b, double fromX = 0)
{
    // The stretch from fromX to 1 is sampled in 400 steps, and the first change of sign in the
    // difference counts as the crossing, so its x is exact to one step. Lines that start out equal
    // do not count until they part and meet again. Callers raise fromX to skip earlier meetings.
    constexpr int kSteps = 400;
    double prev = 0;
    for (int i = 0; i <= kSteps; ++i) {
        const double x = fromX + (1 - fromX) * i / kSteps;
        const double d = valueAt(a, x) - valueAt(b, x);
        if (i > 0 && ((prev < 0 && d >= 0) || (prev > 0 && d <= 0)))
            return QPointF(x, valueAt(b, x));
        prev = d;
    }
    return std::nullopt;
}

// Draws in unit coordinates (x 0..1 left to right, y 0..1 bottom to top) inside the picture's
// margin; the downward form of a shape is its upward form mirrored top to bottom.
class Plot {
public:
    // The mirror argument says whether the shape may be flipped at all; an upward picture is never
    // flipped. The painter is held by reference and must outlive the Plot.
    Plot(QPainter& p, const QRectF& area, const Inks& inks, bool up, bool mirror)
        : p_(p), area_(area), inks_(inks), up_(up), mirror_(mirror && !up)
    {
        // Pen widths grow with the picture but never drop below one pixel: an area 72 pixels high
        // gives 2.
        width_ = std::max(1.0, area.height() / 36.0);
    }
    QPointF at(QPointF u) const { return at(u.x(), u.y()); }
    QPointF at(double x, double y) const
    {
        // Qt's y grows downwards, so heights are measured up from the bottom edge. In an area 100
        // pixels high, y = .25 lies 75 pixels below the top, or 25 when mirrored.
        const double v = mirror_ ? 1 - y : y;
        return {area_.left() + x * area_.width(), area_.bottom() - v * area_.height()};
    }
    QColor dir() const { return up_ ? inks_.up : inks_.down; }
    const Inks& inks() const { return inks_; }
    double width() const { return width_; }

    // This and the other drawing helpers set the pen and brush they need, so the order of calls
    // affects only what covers what.
    void line(const Points& pts, const QColor& c, double widthFactor = 1, Qt::PenStyle style = Qt::SolidLine)
    {
        QPolygonF poly;
        for (const QPointF& u : pts)
            poly << at(u);
        p_.setPen(QPen(c, width_ * widthFactor, style, Qt::RoundCap, Qt::RoundJoin));
        p_.setBrush(Qt::NoBrush);
        p_.drawPolyline(poly);
    }
    void level(double y, double x0, double x1, const QColor& c) { line({{x0, y}, {x1, y}}, c, 0.8, Qt::DashLine); }
    void marker(QPointF u, const QColor& c)
    {
        // The radius is in pixels rather than unit coordinates, so the marker stays round when the
        // picture is wider than high.
        const double r = std::max(2.0, area_.height() * 0.06);
        p_.setPen(QPen(c, width_ * 0.8));
        p_.setBrush(Qt::NoBrush);
        p_.drawEllipse(at(u), r, r);
    }
    // A filled band between two unit heights over a stretch of x.
    void band(double x0, double x1, double y0, double y1, QColor c, int alpha)
    {
        c.setAlpha(alpha);
        p_.setPen(Qt::NoPen);
        p_.setBrush(c);
        // Unit heights rise while pixel rows fall, and y1 may also lie below y0, so the corners
        // can come in either order; normalized() makes width and height positive.
        p_.drawRect(QRectF(at(x0, y0), at(x1, y1)).normalized());
    }
    // A bar from the bottom to height h, centred on x.
    void bar(double x, double halfWidth, double h, const QColor& c)
    {
        p_.setPen(QPen(inks_.ink, std::max(1.0, width_ * 0.5)));
        p_.setBrush(c);
        // The bar stands on unit height 0. In a mirrored plot it would hang from the top, which is
        // why ConditionPicture turns mirroring off for the bar shapes.
        p_.drawRect(QRectF(at(x - halfWidth, h), at(x + halfWidth, 0)).normalized());
    }
    // A candle; its body is coloured by the way it moves as drawn (after any mirroring).
    void candle(double x, double open, double close, double high, double low, double halfWidth = 0.06)
    {
        p_.setPen(QPen(inks_.ink, std::max(1.0, width_ * 0.6)));
        p_.drawLine(at(x, high), at(x, low));
        const QPointF o = at(x, open), c = at(x, close);
        // The comparison is in pixels, where a smaller y is higher. A candle from .22 to .36 gets
        // the up colour; mirrored it runs from .78 to .64 and gets the down colour.
        p_.setBrush(c.y() < o.y() ? inks_.up : inks_.down);
        p_.drawRect(QRectF(at(x - halfWidth, open), at(x + halfWidth, close)).normalized());
    }
    // A vertical double arrow between two unit heights at x.
    void span(double x, double y0, double y1, const QColor& c)
    {
        line({{x, y0}, {x, y1}}, c, 0.8);
        const double head = std::max(2.0, area_.height() * 0.05);
        for (const double y : {y0, y1}) {
            const QPointF tip = at(x, y);
            // The base of each arrowhead lies towards the other end of the line. Working this out
            // from pixel positions keeps the heads right in mirrored plots too. The two heights
            // must differ.
            const double toward = (y == y0 ? at(x, y1) : at(x, y0)).y() > tip.y() ? head : -head;
            p_.setPen(Qt::NoPen);
            p_.setBrush(c);
            p_.drawPolygon(
                QPolygonF{tip, QPointF(tip.x() - head, tip.y() + toward), QPointF(tip.x() + head, tip.y() + toward)});
        }
    }

private:
    QPainter& p_;
    QRectF area_;
    Inks inks_;
    bool up_;
    bool mirror_;
    double width_ = 1;
};

// Variant 1 is the steeper move, from .04 up to 1 instead of .25 to .75. In variant 0 the dashed
// line runs along the lows of the price: at x = .26 it stands at about .297 against a low of .3.
// Changing one set of points means adjusting the other.
void drawTrend(Plot& g, int variant)
{
    const Points price =
        variant == 0 ? Points{{0, .25}, {.14, .38}, {.26, .3}, {.42, .5}, {.54, .42}, {.7, .62}, {.82, .55}, {1, .75}}
                     : Points{{0, .04}, {.18, .25}, {.28, .18}, {.48, .5}, {.58, .42}, {.8, .8}, {.88, .72}, {1, 1}};
    const Points trend = variant == 0 ? Points{{0, .18}, {1, .63}} : Points{{.1, .02}, {1, .83}};
    g.line(trend, g.inks().accent, 0.9, Qt::DashLine);
    g.line(price, g.dir(), 1.3);
}

void drawCross(Plot& g, int variant)
{
    // The fast line starts under the slow one and passes it at about x = .65, where the marker
    // goes.
    if (variant == 0) {
        const Points slow{{0, .72}, {.25, .6}, {.5, .5}, {.75, .45}, {1, .45}};
        const Points fast{{0, .55}, {.2, .32}, {.4, .28}, {.6, .42}, {.8, .62}, {1, .82}};
        g.line(slow, g.inks().accent, 1.1);
        g.line(fast, g.dir(), 1.3);
        if (auto c = crossing(fast, slow, 0.3))
            g.marker(*c, g.inks().ink);
        return;
    }
    const Points macd{{0, .42}, {.25, .18}, {.5, .22}, {.75, .42}, {1, .66}};
    const Points signal{{0, .5}, {.3, .3}, {.6, .28}, {1, .46}};
    g.level(.5, 0, 1, g.inks().faint);
    // Ten bars show the gap between the two lines, drawn from the level at .5. At x = .05 the gap
    // is about -.095, so that bar hangs down to .405; after the lines cross near x = .58 the bars
    // point up.
    for (double x = .05; x < 1; x += .1) {
        const double d = valueAt(macd, x) - valueAt(signal, x);
        g.band(x - .03, x + .03, .5, .5 + d, g.inks().faint, 200);
    }
    g.line(signal, g.inks().accent, 1.1);
    g.line(macd, g.dir(), 1.3);
    if (auto c = crossing(macd, signal, 0.3))
        g.marker(*c, g.inks().ink);
}

void drawGap(Plot& g)
{
    // The band fills the empty space between the third candle's high, .46, and the fourth one's
    // low, .6. Its edges repeat those numbers and have to change with them.
    g.band(.48, .86, .46, .6, g.dir(), 70);
    g.candle(.12, .22, .36, .4, .18);
    g.candle(.3, .36, .3, .44, .26);
    g.candle(.48, .3, .42, .46, .27);
    g.candle(.68, .64, .8, .84, .6);
    g.candle(.86, .78, .9, .95, .72);
}

void drawVolume(Plot& g, bool up, int variant)
{
    static constexpr double kSurge[7] = {.2, .26, .16, .22, .18, .24, .9};
    static constexpr double kDrying[7] = {.9, .75, .62, .5, .38, .26, .16};
    // Variant 1 uses the surge in both directions, and there the price line alone shows which way
    // it went. Without the variant, down means volume drying up.
    const double* heights = up || variant == 1 ? kSurge : kDrying;
    // The bars are shrunk to make room for the price line above: the tallest reaches .9 * .42 =
    // .378, while the line never goes below .56.
    const double scale = variant == 1 ? .42 : 1;
    for (int i = 0; i < 7; ++i)
        g.bar((i + .5) / 7, .045, heights[i] * scale, i == 6 ? g.dir() : g.inks().faint);
    if (variant == 1)
        g.line(up ? Points{{0, .62}, {.2, .6}, {.4, .64}, {.6, .61}, {.8, .63}, {1, .96}}
                  : Points{{0, .92}, {.2, .94}, {.4, .9}, {.6, .93}, {.8, .91}, {1, .56}},
               g.dir(), 1.3);
}

void drawBreakout(Plot& g)
{
    g.band(0, .74, .3, .58, g.inks().faint, 60);
    g.level(.3, 0, .84, g.inks().accent);
    g.level(.58, 0, .84, g.inks().accent);
    const Points price{{0, .4},    {.1, .55}, {.2, .33}, {.32, .54}, {.44, .34},
                       {.56, .55}, {.66, .4}, {.8, .7},  {1, .92}};
    g.line(price, g.dir(), 1.3);
    // The price stays under the top of the range until about x = .744, close to where the shaded
    // box ends. The level given to crossing() has to match the .58 drawn above.
    if (auto c = crossing(price, Points{{0, .58}, {1, .58}}, 0.6))
        g.marker(*c, g.inks().ink);
}

void drawBandTurn(Plot& g)
{
    constexpr double kPi = 3.14159265358979;
    Points upper, middle, lower;
    for (int i = 0; i <= 20; ++i) {
        // The middle line falls from .55 to .45 while the half width swells from .2 at the ends to
        // .28 at the centre.
        const double x = i / 20.0, mid = .55 - .1 * x, half = .2 + .08 * std::sin(kPi * x);
        middle.push_back({x, mid});
        upper.push_back({x, mid + half});
        lower.push_back({x, mid - half});
    }
    g.line(upper, g.inks().accent, 0.9);
    g.line(lower, g.inks().accent, 0.9);
    g.line(middle, g.inks().faint, 0.8, Qt::DashLine);
    // The turning point is read off the lower band, at a height of about .216, so the price still
    // touches the band if its formula is changed.
    const QPointF touch(.55, valueAt(lower, .55));
    g.line({{0, .62}, {.15, .5}, {.3, .42}, {.45, .33}, touch, {.7, .38}, {.85, .47}, {1, .58}}, g.dir(), 1.3);
    g.marker(touch, g.inks().ink);
}

void drawOscillator(Plot& g, int variant)
{
    // The shaded zone is where the main line ends up, entering it at about x = .84. Mirroring
    // moves the zone to the bottom, giving the downward form.
    g.band(0, 1, .78, 1, g.dir(), 50);
    g.level(.78, 0, 1, g.inks().faint);
    g.level(.22, 0, 1, g.inks().faint);
    if (variant == 1)
        g.line({{0, .5}, {.14, .42}, {.28, .45}, {.42, .47}, {.56, .54}, {.7, .58}, {.84, .66}, {1, .8}},
               g.inks().accent, 1.1);
    g.line({{0, .45}, {.12, .35}, {.25, .5}, {.38, .42}, {.52, .6}, {.66, .55}, {.8, .72}, {.9, .86}, {1, .9}}, g.dir(),
           1.3);
}

void drawEarnings(Plot& g, bool up)
{
    static constexpr double kGrowing[5] = {.28, .38, .5, .66, .86};
    static constexpr double kShrinking[5] = {.86, .7, .55, .42, .28};
    const double* heights = up ? kGrowing : kShrinking;
    Points tops;
    for (int i = 0; i < 5; ++i) {
        const double x = (i + .5) / 5;
        g.bar(x, .07, heights[i], i == 4 ? g.dir() : g.inks().faint);
        // The line runs .1 above the bars. The cap keeps it inside the picture should a bar be
        // made taller than .9.
        tops.push_back({x, std::min(1.0, heights[i] + .1)});
    }
    g.line(tops, g.inks().accent, 1.1);
    g.line({{0, 0}, {1, 0}}, g.inks().ink, 0.8);
}

void drawNewExtreme(Plot& g)
{
    g.level(.68, .15, 1, g.inks().accent);
    const Points price{{0, .3}, {.14, .5}, {.28, .68}, {.45, .38}, {.6, .5}, {.72, .42}, {.86, .7}, {1, .9}};
    g.line(price, g.dir(), 1.3);
    // The search starts at .75 because the earlier peak at x = .28 already reaches the level of
    // .68 and could be taken for the break, which comes at about x = .85.
    if (auto c = crossing(price, Points{{0, .68}, {1, .68}}, 0.75))
        g.marker(*c, g.inks().ink);
}

void drawLongCandle(Plot& g)
{
    g.candle(.12, .45, .5, .53, .42);
    g.candle(.28, .5, .46, .54, .43);
    g.candle(.44, .46, .5, .52, .41);
    // The last body spans .54 against .05 or less for the three before it, and it is also drawn
    // wider.
    g.candle(.7, .38, .92, .96, .34, .09);
}

void drawShadow(Plot& g)
{
    g.candle(.12, .85, .72, .9, .68);
    g.candle(.3, .72, .58, .76, .54);
    g.candle(.48, .58, .45, .6, .42);
    // A body of .06 sits on a lower shadow of .34, after three falling candles. Mirrored, it
    // becomes a long upper shadow after a rise.
    g.candle(.72, .4, .46, .48, .06, .07);
}

void drawDoubleTurn(Plot& g)
{
    g.level(.58, .3, 1, g.inks().accent);
    const Points price{{0, .85}, {.18, .2}, {.38, .58}, {.58, .2}, {.78, .5}, {1, .9}};
    g.line(price, g.dir(), 1.3);
    g.marker({.18, .2}, g.inks().faint);
    g.marker({.58, .2}, g.inks().faint);
    // The level is the height of the peak between the two lows. The price also falls through it at
    // the start, so the search begins at .6, past the second low, and finds the break at about x =
    // .82.
    if (auto c = crossing(price, Points{{0, .58}, {1, .58}}, 0.6))
        g.marker(*c, g.inks().ink);
}

void drawDeviation(Plot& g)
{
    const Points average{{0, .38}, {.25, .4}, {.5, .44}, {.75, .5}, {1, .56}};
    const Points price{{0, .36}, {.2, .44}, {.4, .42}, {.6, .62}, {.8, .8}, {1, .92}};
    g.line(average, g.inks().accent, 1.1);
    g.line(price, g.dir(), 1.3);
    // The arrow measures the distance at x = .9, where the lines stand at about .536 and .86.
    // Taking .04 off each end keeps the heads clear of both lines.
    g.span(.9, valueAt(average, .9) + .04, valueAt(price, .9) - .04, g.inks().ink);
}

} // namespace

// Returns an entry of the static table, which the caller must not delete, or nullptr for a number
// outside 1 to 100.
const TPictureKind* PictureKind(int number)
{
    if (number < 1 || number > kPictureCount)
        return nullptr;
    return &kPictures[size_t(number - 1)];
}

QImage ConditionPicture(int number, QSize size, QColor background)
{
    const TPictureKind* kind = PictureKind(number);
    // An unknown number or an empty size gives a null image, so callers can test isNull() before
    // using it.
    if (!kind || size.isEmpty())
        return {};
    // The format has no transparency, so the background is painted in and should match the pane
    // the picture is shown on.
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The margin is 8% of the shorter side but at least 3 pixels: a picture of 100 by 60 gets 4.8.
    const double margin = std::max(3.0, std::min(size.width(), size.height()) * 0.08);
    const QRectF area = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(margin, margin, -margin, -margin);
    // Bars stand on the bottom whichever way they go; the other shapes mirror.
    const bool mirror = kind->Shape != S::Volume && kind->Shape != S::Earnings;
    Plot g(p, area, inksFor(background), kind->Up, mirror);
    // A new shape needs a case here; without one the picture would show nothing but its
    // background.
    switch (kind->Shape) {
    case S::Trend:
        drawTrend(g, kind->Variant);
        break;
    case S::Cross:
        drawCross(g, kind->Variant);
        break;
    case S::Gap:
        drawGap(g);
        break;
    case S::Volume:
        drawVolume(g, kind->Up, kind->Variant);
        break;
    case S::Breakout:
        drawBreakout(g);
        break;
    case S::BandTurn:
        drawBandTurn(g);
        break;
    case S::Oscillator:
        drawOscillator(g, kind->Variant);
        break;
    case S::Earnings:
        drawEarnings(g, kind->Up);
        break;
    case S::NewExtreme:
        drawNewExtreme(g);
        break;
    case S::LongCandle:
        drawLongCandle(g);
        break;
    case S::Shadow:
        drawShadow(g);
        break;
    case S::DoubleTurn:
        drawDoubleTurn(g);
        break;
    case S::Deviation:
        drawDeviation(g);
        break;
    }
    return image;
}

} // namespace qv::viewer
