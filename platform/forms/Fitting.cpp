/*
 * Measures button captions and digit runs with the control's current font and turns them into
 * sizes, and paints a focus frame over the style's own button drawing.
 */
#include "platform/forms/Fitting.h"

#include "platform/forms/ButtonFocus.h"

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
    // TextShowMnemonic leaves the shortcut ampersand out, so "&OK" measures as "OK". A caption 30
    // pixels wide gives 44; an empty one falls back to 24.
    const int captionWidth = fontMetrics().size(Qt::TextShowMnemonic, text()).width();
    return {std::max(kMinimumWidth, captionWidth + kCaptionMargin), QPushButton::sizeHint().height()};
}

void TFocusFramedButton::paintEvent(QPaintEvent* e)
{
    // The frame goes on after the base painting, which would otherwise cover it.
    QPushButton::paintEvent(e);
    if (!hasFocus())
        return;
    QStyleOptionButton button;
    initStyleOption(&button);
    QPainter p(this);
    DrawButtonFocusFrame(p, button, this);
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
    // The minimum only ever grows, so a wider one set before survives and fitting to fewer digits
    // later does not shrink it.
    edit->setMinimumWidth(std::max(edit->minimumWidth(), need.width()));
}

} // namespace qv
