#include "platform/forms/Fitting.h"

#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include <algorithm>

namespace qv {

namespace {
constexpr int kCaptionMargin = 14; // room for the frame and a few pixels either side
constexpr int kMinimumWidth = 24;
} // namespace

TCaptionButton::TCaptionButton(const QString& caption, QWidget* parent) : TFocusFramedButton(caption, parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TCaptionButton::sizeHint() const
{
    const int captionWidth = fontMetrics().size(Qt::TextShowMnemonic, text()).width();
    return {std::max(kMinimumWidth, captionWidth + kCaptionMargin), QPushButton::sizeHint().height()};
}

void TFocusFramedButton::paintEvent(QPaintEvent* e)
{
    QPushButton::paintEvent(e);
    if (!hasFocus())
        return;
    // A dotted frame in the caption's colour inside the bevel, as the system's buttons show it.
    QStyleOptionButton button;
    initStyleOption(&button);
    const QRect r = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &button, this).adjusted(1, 1, -1, -1);
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::ButtonText), 1, Qt::DotLine));
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

void FitEditToDigits(QLineEdit* edit, int chars)
{
    const QFontMetrics fm = edit->fontMetrics();
    const QMargins tm = edit->textMargins();
    // The edit keeps 2 pixels either side of its text inside the frame.
    const QSize text(fm.horizontalAdvance(QString(chars, QLatin1Char('0'))) + 4 + tm.left() + tm.right(), fm.height());
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    const QSize need = edit->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, text, edit);
    edit->setMinimumWidth(std::max(edit->minimumWidth(), need.width()));
}

} // namespace qv
