/*
 * Builds a frameless dialog out of nested frames and does by hand what a window frame would do:
 * title, close mark, dragging and activation colours. Mouse events of the close mark and the drag
 * handles arrive through eventFilter, and keys go from a focused button to the OnKeyPress hook and
 * then to the named answer. The close mark, Escape and modal buttons all end in done(), whose
 * finished signal also triggers the optional self-deletion. A placement asked for before the
 * window shows is applied at once and repeated in showEvent, when the size is final.
 */
#include "platform/forms/BorderlessDialog.h"
#include "platform/forms/ButtonFocus.h"
#include "platform/forms/EnterAnswer.h"
#include "platform/forms/Placement.h"
#include "platform/forms/WidgetColour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace qv {

namespace {

void paintBackground(QWidget* w, TColor c) { FillBackground(w, toQColor(c)); }

// Changes only the WindowText role, which QLabel draws its text with; the rest of the palette
// stays as it was.
void setTextColor(QWidget* w, TColor c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, toQColor(c));
    w->setPalette(p);
}

// The close mark's colour while the pointer is away: grey, or white or black where grey would not
// read on the title's colour.
TColor idleCloseColour(TColor title)
{
    const QColor back = toQColor(title);
    if (ContrastRatio(toQColor(clGray), back) >= 3.0)
        return clGray;
    return IsLightColour(back) ? clBlack : clWhite;
}

// Accepts null, so the result of a lookup can be passed straight in.
bool usable(const QWidget* w) { return w && w->isVisible() && w->isEnabled(); }

} // namespace

BorderlessDialog::BorderlessDialog(QWidget* parent, bool stayOnTop) : QDialog(parent)
{
    Qt::WindowFlags f = Qt::Dialog | Qt::FramelessWindowHint;
    if (stayOnTop)
        f |= Qt::WindowStaysOnTopHint;
    setWindowFlags(f);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    outer_ = new QFrame(this);
    outer_->setObjectName(QStringLiteral("Panel1"));
    top->addWidget(outer_);

    auto* ol = new QVBoxLayout(outer_);
    ol->setContentsMargins(4, 4, 4, 4);
    inner_ = new QFrame(outer_);
    inner_->setObjectName(QStringLiteral("Panel2"));
    ol->addWidget(inner_);
    paintBackground(inner_, clGray);

    auto* il = new QVBoxLayout(inner_);
    il->setContentsMargins(4, 4, 4, 4);
    il->setSpacing(0);
    titlePanel_ = new QFrame(inner_);
    titlePanel_->setObjectName(QStringLiteral("Panel3"));
    titlePanel_->setFixedHeight(40);
    il->addWidget(titlePanel_);
    content_ = new QWidget(inner_);
    content_->setObjectName(QStringLiteral("Panel4"));
    paintBackground(content_, clSilver);
    il->addWidget(content_, 1);

    auto* tl = new QHBoxLayout(titlePanel_);
    tl->setContentsMargins(8, 0, 6, 0);
    titleLabel_ = new QLabel(titlePanel_);
    titleLabel_->setObjectName(QStringLiteral("TitleLabel"));
    QFont tf = titleLabel_->font();
    tf.setBold(true);
    tf.setPixelSize(16);
    titleLabel_->setFont(tf);
    setTextColor(titleLabel_, clAqua);
    tl->addWidget(titleLabel_, 1);
    closeMark_ = new QLabel(QStringLiteral("×"), titlePanel_);
    closeMark_->setObjectName(QStringLiteral("CloseMark"));
    closeMark_->setToolTip(QStringLiteral("閉じる"));
    closeMark_->setCursor(Qt::PointingHandCursor);
    closeMark_->setFont(tf);
    closeMark_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    setTextColor(closeMark_, idleCloseColour(shownTitle_));
    tl->addWidget(closeMark_, 0, Qt::AlignTop);

    // The label takes up most of the panel, so both have to be handles. The close mark is filtered
    // too but is no handle, so pressing it does not start a drag.
    AddDragHandle(titlePanel_);
    AddDragHandle(titleLabel_);
    closeMark_->installEventFilter(this);
    applyColors(true);
    // The flag is read at closing time, so it can be set at any moment before. The deletion is
    // deferred because finished is emitted from inside done(), while this object is still in use.
    connect(this, &QDialog::finished, this, [this] {
        if (freeOnClose_)
            deleteLater();
    });
    // Enter's rule holds for the suite's dialogs in every program: the box has no answer until it
    // names one.
    EnterPressesAnswer();
    NameAnswer(this, nullptr);
    // The answer is looked up at each call because it can be named or changed after construction;
    // one that is not a push button counts as none.
    keeper_ = new ButtonFocusKeeper(this, [this] { return qobject_cast<QPushButton*>(NamedAnswer(this)); });
    keeper_->OnChange = [this] { MarkEnterButton(this); };
}

// The focus and the buttons still change while the widgets below tear down.
BorderlessDialog::~BorderlessDialog() { delete keeper_; }

void BorderlessDialog::SetTitle(const QString& title)
{
    titleLabel_->setText(title);
    setWindowTitle(title);
}

QString BorderlessDialog::Title() const { return titleLabel_->text(); }

void BorderlessDialog::SetFrameColor(TColor c)
{
    frameColor_ = c;
    // A window not shown yet counts as active, so that it does not start out in its inactive
    // colours.
    applyColors(isActiveWindow() || !isVisible());
}

void BorderlessDialog::SetActivationColors(TColor activeTitle, TColor inactiveFrame, TColor inactiveTitle)
{
    activeTitle_ = activeTitle;
    inactiveFrame_ = inactiveFrame;
    inactiveTitle_ = inactiveTitle;
    // Undoes an earlier SetNoDeactivationColors; without this the new inactive colours would never
    // show.
    keepWhenInactive_ = false;
    applyColors(isActiveWindow() || !isVisible());
}

void BorderlessDialog::SetNoDeactivationColors(TColor activeTitle)
{
    activeTitle_ = activeTitle;
    keepWhenInactive_ = true;
    applyColors(true);
}

// The single place that picks the frame and title colours. It records them as well as painting
// them, because the close mark derives its idle colour from the title colour shown.
void BorderlessDialog::applyColors(bool active)
{
    active = active || keepWhenInactive_;
    shownFrame_ = active ? frameColor_ : inactiveFrame_;
    shownTitle_ = active ? activeTitle_ : inactiveTitle_;
    paintBackground(outer_, shownFrame_);
    paintBackground(titlePanel_, shownTitle_);
}

int BorderlessDialog::ShowModal() { return exec(); }

// mrNone means "no result yet" and leaves the dialog open, so a button added with it does not
// close anything.
void BorderlessDialog::SetModalResult(int mr)
{
    if (mr == mrNone)
        return;
    done(mr);
}

void BorderlessDialog::AddModalButton(QAbstractButton* b, int mr)
{
    connect(b, &QAbstractButton::clicked, this, [this, mr] { SetModalResult(mr); });
}

void BorderlessDialog::AddDragHandle(QWidget* w)
{
    if (!w || IsDragHandle(w))
        return;
    dragHandles_.append(w);
    w->installEventFilter(this);
}

// The list holds guarded pointers: a handle that has been destroyed reads as null and is skipped,
// so widgets need not be removed from it.
bool BorderlessDialog::IsDragHandle(const QObject* o) const
{
    for (const QPointer<QWidget>& h : dragHandles_)
        if (h && h == o)
            return true;
    return false;
}

void BorderlessDialog::SetFreeOnClose(bool on) { freeOnClose_ = on; }

// Goes to done() directly so that every cancelling route reports mrCancel as its result.
void BorderlessDialog::reject() { done(mrCancel); }

void BorderlessDialog::keyPressEvent(QKeyEvent* e)
{
    // Enter on the numeric keypad carries KeypadModifier and still counts. With Shift, Ctrl or Alt
    // it does not press the answer, though the hook below still receives it as '\r'.
    const bool enter =
        (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & ~Qt::KeypadModifier);
    // A button with the focus takes Enter, before any hook (the key sent to the dialog itself).
    if (QAbstractButton* b = EnterTarget(this); enter && b && b == focusWidget()) {
        e->accept();
        // The click may close the dialog or run any handler, so nothing is touched after it.
        b->click();
        return;
    }
    if (OnKeyPress) {
        QChar k;
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            k = QChar('\r');
        else if (e->key() == Qt::Key_Escape)
            k = QChar(0x1B);
        else if (!e->text().isEmpty())
            k = e->text().at(0);
        // Keys without text, such as the arrows, skip the hook: a null character going in could
        // not be told from one the hook has swallowed.
        if (!k.isNull()) {
            // The hook may delete the dialog; the guard is checked before any member or the event
            // is used again. Of what the hook writes to k only null has an effect, another
            // character is not passed on.
            QPointer<BorderlessDialog> self(this);
            OnKeyPress(k);
            if (!self)
                return;
            if (k.isNull()) {
                e->accept();
                return;
            }
        }
    }
    if (enter) {
        // Accepted before the press, which may close the dialog, and returned from even if no
        // answer is named, so QDialog's own default-button handling never sees a plain Enter.
        e->accept();
        PressAnswer(this);
        return;
    }
    QDialog::keyPressEvent(e);
}

QSize BorderlessDialog::shownSize() const
{
    // Before it first shows, a window not sized by hand takes its size hint.
    if (isVisible() || testAttribute(Qt::WA_Resized))
        return size();
    return sizeHint().expandedTo(minimumSize()).boundedTo(maximumSize());
}

// Moves the window to p, shifted as needed to lie within the available area of the screen that
// holds its centre.
void BorderlessDialog::place(QPoint p)
{
    const QSize size = shownSize();
    const QScreen* s = QGuiApplication::screenAt(QRect(p, size).center());
    if (!s)
        s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) {
        move(p);
        return;
    }
    const QRect area = s->availableGeometry();
    // On an area from 0 to 1919, a window 400 wide asked for at x = 1800 goes to 1920 - 400 =
    // 1520. One 2000 wide would come to -80, and the outer max brings it back to 0, so an
    // oversized window keeps its top-left corner visible.
    move(std::max(area.left(), std::min(p.x(), area.right() + 1 - size.width())),
         std::max(area.top(), std::min(p.y(), area.bottom() + 1 - size.height())));
    // Read back after the move; showEvent compares it with the position then to see whether
    // something else has moved the window.
    placedAt_ = pos();
}

namespace {

// Handed out by reference so that the setter and CenterOnScreen share one function object, created
// on first use.
std::function<QScreen*()>& homeScreenLookup()
{
    static std::function<QScreen*()> lookup;
    return lookup;
}

} // namespace

void SetHomeScreenLookup(std::function<QScreen*()> lookup) { homeScreenLookup() = std::move(lookup); }

void BorderlessDialog::CenterOnScreen()
{
    const auto centre = [this] {
        const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        // The owner's screen is taken only if the owner is visible; otherwise the lookup is asked,
        // if one is set. Either may yield null, which the next step replaces with the dialog's own
        // or the primary screen.
        const QScreen* s = owner && owner->isVisible() ? QGuiApplication::screenAt(OuterRect(owner).center())
                           : homeScreenLookup()        ? homeScreenLookup()()
                                                       : nullptr;
        if (!s)
            s = screen() ? screen() : QGuiApplication::primaryScreen();
        if (!s)
            return;
        const QSize size = shownSize();
        place(s->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    };
    centre();
    // Kept only while hidden, as a visible window already has its size. Assigning null also drops
    // an older request, so the last placement wins.
    placement_ = isVisible() ? nullptr : std::function<void()>(centre);
}

void BorderlessDialog::CenterOver(const QWidget* owner)
{
    if (!owner || !owner->isVisible() || owner->isMinimized()) {
        CenterOnScreen();
        return;
    }
    // The owner may be destroyed between this call and the first show; the repeat then does
    // nothing and the first position stands.
    const auto centre = [this, o = QPointer<const QWidget>(owner)] {
        if (!o)
            return;
        const QSize size = shownSize();
        place(OuterRect(o).center() - QPoint(size.width() / 2, size.height() / 2));
    };
    centre();
    placement_ = isVisible() ? nullptr : std::function<void()>(centre);
}

void BorderlessDialog::PlaceOnScreen(QPoint p)
{
    place(p);
    // Captures the point asked for and not the clamped one, so that the repeat works from the
    // original wish with the final size.
    placement_ = isVisible() ? nullptr : std::function<void()>([this, p] { place(p); });
}

void BorderlessDialog::closeMarkClicked()
{
    setTextColor(closeMark_, clRed);
    // Paints at once instead of through the event loop, so the red is visible while reject() runs.
    closeMark_->repaint();
    // As Escape: a dialog's own leave handling (its question, its outcome) runs for the mark too.
    reject();
}

bool BorderlessDialog::eventFilter(QObject* o, QEvent* e)
{
    if (o == closeMark_) {
        switch (e->type()) {
        case QEvent::Enter:
            setTextColor(closeMark_, clRed);
            break;
        case QEvent::Leave:
            setTextColor(closeMark_, idleCloseColour(shownTitle_));
            break;
        case QEvent::MouseButtonRelease:
            // Fires on release inside the mark, as a button does: sliding off it before letting go
            // cancels the click.
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton &&
                closeMark_->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint())) {
                closeMarkClicked();
                return true;
            }
            break;
        default:
            break;
        }
        return QDialog::eventFilter(o, e);
    }
    const QEvent::Type t = e->type();
    if (t == QEvent::MouseButtonPress) {
        // Only a left press on a drag handle itself starts a drag; presses on any other control
        // (also when an application-wide filter passes them here) belong to that control.
        auto* me = static_cast<QMouseEvent*>(e);
        auto* w = qobject_cast<QWidget*>(o);
        if (me->button() != Qt::LeftButton || !w || !IsDragHandle(w) || !w->rect().contains(me->position().toPoint()))
            return QDialog::eventFilter(o, e);
        return drag_.Press(this, w, me->position().toPoint());
    }
    // Whatever is not a press is offered to the drag first; if it takes the event, the widget does
    // not get it.
    if (drag_.Follow(this, o, e))
        return true;
    return QDialog::eventFilter(o, e);
}

void BorderlessDialog::changeEvent(QEvent* e)
{
    // applyColors still honours keepWhenInactive_, so a dialog set to keep its colours does not
    // change here.
    if (e->type() == QEvent::ActivationChange)
        applyColors(isActiveWindow());
    QDialog::changeEvent(e);
}

void BorderlessDialog::showEvent(QShowEvent* e)
{
    // Placed again with the final size, unless it was moved elsewhere meanwhile.
    if (const std::function<void()> again = std::exchange(placement_, nullptr); again && pos() == placedAt_)
        again();
    // The window may not be active yet at this point; painting it as active avoids a flash of the
    // inactive colours.
    applyColors(true);
    setTextColor(closeMark_, idleCloseColour(shownTitle_));
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, for instance on restoring a minimised
    // window, and must not hold the place again.
    if (!e->spontaneous())
        HoldPlaceUntilShown(this);
    // The answer shows its focus frame from the start, as it would after a Tab: the style frames a
    // focused control only once the keyboard has moved the focus.
    keeper_->WatchButtons();
    // An answer that is hidden or disabled is passed over, and the focus stays where Qt puts it.
    if (QAbstractButton* answer = NamedAnswer(this); usable(answer)) {
        setAttribute(Qt::WA_KeyboardFocusChange);
        answer->setFocus(Qt::ActiveWindowFocusReason);
    }
    MarkEnterButton(this);
}

} // namespace qv
