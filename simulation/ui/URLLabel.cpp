/*
 * A label that behaves as a link: by mouse it opens its text on press and emits clicked on
 * release, by keyboard it does both at once. Opening depends on Executable, the signal does not.
 * With hot tracking on, the state shows in the palette's text colour, and saved_ keeps the colour
 * to go back to. The functions at the end build help page addresses from a tag.
 */
#include "simulation/ui/URLLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/system/SysHelpers.h"

namespace qv::sim {

namespace {

// TColor keeps red in the low byte: 0x0000FF is red and 0xFF0000 is blue. Bits above the third
// byte are dropped.
QColor toQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TColor fromQColor(const QColor& q) { return TColor(q.red() | (q.green() << 8) | (q.blue() << 16)); }

} // namespace

TURLLabel::TURLLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    saved_ = FontColor();
}

TColor TURLLabel::FontColor() const { return fromQColor(palette().color(QPalette::WindowText)); }

void TURLLabel::SetFontColor(TColor c)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, toQColor(c));
    setPalette(p);
}

void TURLLabel::SetHotTrack(bool on)
{
    if (on != hotTrack_) {
        hotTrack_ = on;
        update();
    }
}

void TURLLabel::SetHotColor(TColor c)
{
    if (c != hotColor_) {
        hotColor_ = c;
        update();
    }
}

void TURLLabel::SetPushedColor(TColor c)
{
    if (c != pushedColor_) {
        pushedColor_ = c;
        update();
    }
}

void TURLLabel::enterEvent(QEnterEvent* e)
{
    if (hotTrack_) {
        saved_ = FontColor();
        SetFontColor(hotColor_);
    }
    QLabel::enterEvent(e);
}

void TURLLabel::leaveEvent(QEvent* e)
{
    if (hotTrack_)
        SetFontColor(saved_);
    QLabel::leaveEvent(e);
}

void TURLLabel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        if (hotTrack_) {
            // A press can come without an enter event. The current colour is saved then, unless it
            // is already the hot one, which would otherwise become the normal colour.
            if (!underMouse() && FontColor() != hotColor_)
                saved_ = FontColor();
            SetFontColor(pushedColor_);
        }
        if (Executable)
            OpenUrl(text(), true);
    }
    QLabel::mousePressEvent(e);
}

void TURLLabel::mouseReleaseEvent(QMouseEvent* e)
{
    // Qt sends the release to the pressed widget even when the pointer has left it, hence the test
    // against rect(): outside, the saved colour returns and clicked is not emitted.
    if (hotTrack_)
        SetFontColor(rect().contains(e->position().toPoint()) ? hotColor_ : saved_);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked(Tag);
    QLabel::mouseReleaseEvent(e);
}

void TURLLabel::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) &&
        e->modifiers() == Qt::NoModifier) {
        e->accept();
        if (Executable)
            OpenUrl(text(), true);
        emit clicked(Tag);
        return;
    }
    QLabel::keyPressEvent(e);
}

void TURLLabel::paintEvent(QPaintEvent* e)
{
    QLabel::paintEvent(e);
    if (!hasFocus())
        return;
    // A dotted frame in the text's colour around the text, as the system's links show it.
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so both
    // shrink by 1 to stay inside.
    p.drawRect(contentsRect().adjusted(0, 0, -1, -1));
}

// Tag 3 gives "#22"; -1 or 10 gives a null string, which leaves the page address without an
// anchor.
QString HelpPageAnchor(int tag)
{
    static const char* anchors[10] = {"#rulelist", "#20", "#21", "#22", "#23", "#24", "#25", "#rule", "#26", "#27"};
    return tag >= 0 && tag < 10 ? QString::fromLatin1(anchors[tag]) : QString();
}

// "base" and "base/" with tag 1 both give "base/qvpara/technical.html#20".
QString TechnicalPageUrl(const QString& serviceBase, int tag)
{
    QString base = serviceBase;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + QStringLiteral("qvpara/technical.html") + HelpPageAnchor(tag);
}

} // namespace qv::sim
