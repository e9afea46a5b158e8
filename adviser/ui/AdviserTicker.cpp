/*
 * Scrolls a row of coloured texts as one ready-made picture. SetTexts draws the picture, the
 * timer's tick shifts pos_, and paintEvent repeats the picture from pos_ across the widget. During
 * a drag the mouse handlers change the same pos_ and Direction, and the release sets Step and
 * Pause and restarts the timer. SetTexts does not start the timer; that takes a call to Start.
 */
#include "adviser/ui/AdviserTicker.h"

#include "core/numbers/TickerThrow.h"
#include "platform/fonts/FontTable.h"
#include "platform/text/Format.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace qv::adv {

TTickerView::TTickerView(QWidget* parent) : QWidget(parent), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("ScrImage"));
    // Qt no longer clears the background, so paintEvent has to fill the whole widget, even without
    // texts.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(20);
    connect(timer_, &QTimer::timeout, this, &TTickerView::tick);
}

void TTickerView::SetTexts(const QStringList& texts, const QList<int>& colors)
{
    texts_ = texts;
    colors_ = colors;
    render();
    if (texts_.isEmpty())
        Stop();
    update();
}

void TTickerView::render()
{
    const QFont font = MakeFont(QStringLiteral("ＭＳ ゴシック"), -13, true);
    const QFontMetrics fm(font);
    int width = 0;
    for (const QString& t : texts_)
        width += fm.horizontalAdvance(t) + 24;
    // At least one pixel, since a QImage of width 0 is null and cannot be painted on. Texts 50 and
    // 70 wide give 74 + 94 = 168, the second drawn at x 74.
    picture_ = QImage(std::max(width, 1), 20, QImage::Format_RGB32);
    picture_.fill(Qt::black);
    QPainter p(&picture_);
    p.setFont(font);
    int x = 0;
    for (int i = 0; i < texts_.size(); ++i) {
        const int c = colors_.value(i, 0xFFFFFF);
        // The lowest byte is red: 0x0000FF paints red, 0xFF0000 blue.
        p.setPen(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        p.drawText(x, 15, texts_[i]);
        x += fm.horizontalAdvance(texts_[i]) + 24;
    }
}

void TTickerView::Start()
{
    if (!texts_.isEmpty())
        timer_->start(std::max(Pause, 1));
}

void TTickerView::Stop() { timer_->stop(); }
bool TTickerView::Running() const { return timer_->isActive(); }

void TTickerView::tick()
{
    const int w = picture_.width();
    if (w <= 1 || Direction == 2)
        return;
    // With w 168, a step of 1 from -167 reaches -168 and wraps to 0. While pos_ stays below w, the
    // first copy in paintEvent starts left of the edge and leaves no gap.
    pos_ += Direction == 0 ? -Step : Step;
    if (std::abs(pos_) >= w)
        pos_ = pos_ < 0 ? pos_ + w : pos_ - w;
    update();
}

void TTickerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const int w = picture_.width();
    if (texts_.isEmpty() || w <= 1)
        return;
    // The picture at its two positions, so that it wraps around.
    for (int x = pos_ - w; x < width(); x += w)
        p.drawImage(x, 0, picture_);
}

void TTickerView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || texts_.isEmpty())
        return;
    timer_->stop();
    Direction = 2;
    down_ = true;
    moved_ = false;
    downX_ = lastX_ = int(e->position().x());
    firstMoveMs_ = 0;
}

void TTickerView::mouseMoveEvent(QMouseEvent* e)
{
    if (!down_)
        return;
    const int x = int(e->position().x());
    if (!moved_) {
        moved_ = true;
        firstMoveMs_ = QDateTime::currentMSecsSinceEpoch();
        firstX_ = lastX_;
    }
    if (x == lastX_)
        return;
    Direction = x < lastX_ ? 0 : 1;
    pos_ += x - lastX_;
    const int w = picture_.width();
    if (w > 1 && std::abs(pos_) >= w)
        pos_ = pos_ < 0 ? pos_ + w : pos_ - w;
    lastX_ = x;
    update();
}

void TTickerView::mouseReleaseEvent(QMouseEvent* e)
{
    if (!down_ || e->button() != Qt::LeftButton)
        return;
    down_ = false;
    if (Direction == 2) {
        // A click without a move stops the ticker.
        timer_->stop();
        return;
    }
    // Time counts from the first move, not from the press, so holding still before a drag does not
    // slow the throw.
    const qint64 elapsed = moved_ ? QDateTime::currentMSecsSinceEpoch() - firstMoveMs_ : 1;
    const TTickerThrow s = TickerThrow(int(std::min<qint64>(elapsed, 1 << 30)), std::abs(lastX_ - firstX_));
    Step = s.step;
    Pause = s.pause;
    Start();
}

} // namespace qv::adv
