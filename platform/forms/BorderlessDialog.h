#pragma once
// The suite's dialogs: borderless windows with a blue outer frame, a grey inner frame, a navy
// title panel (aqua title text) with a "×" close mark, moved by dragging the title panel.
// While inactive the outer frame and the title panel turn dark blue (8404992).
#include "platform/forms/Placement.h"

#include <functional>

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QPointer>

#include "platform/canvas/Color.h"
#include "platform/forms/Input.h"

class QAbstractButton;
class QLabel;
class QFrame;
class QPushButton;

namespace qv {

class ButtonFocusKeeper;

constexpr TColor clInactiveFrame = 8404992; // dark blue of an inactive dialog

class BorderlessDialog : public QDialog {
    Q_OBJECT
public:
    explicit BorderlessDialog(QWidget* parent = nullptr, bool stayOnTop = true);
    ~BorderlessDialog() override;

    void SetTitle(const QString& title);
    QString Title() const;

    // Children: the outer frame, the inner frame, the title panel with its label and close mark,
    // and the content area (silver) where the dialog puts its controls.
    QFrame* OuterFrame() const { return outer_; }
    QFrame* InnerFrame() const { return inner_; }
    QFrame* TitlePanel() const { return titlePanel_; }
    QLabel* TitleLabel() const { return titleLabel_; }
    QLabel* CloseMark() const { return closeMark_; }
    QWidget* ContentArea() const { return content_; }

    // Colour of the outer frame while active (blue unless set, e.g. red for errors).
    void SetFrameColor(TColor c);
    TColor FrameColor() const { return frameColor_; }
    // Title panel colour while active, and the frame and title colours while inactive (the
    // suite's dialogs: navy, then dark blue for both). A program's own message window sets its own.
    void SetActivationColors(TColor activeTitle, TColor inactiveFrame, TColor inactiveTitle);
    // Keeps the active colours while inactive.
    void SetNoDeactivationColors(TColor activeTitle);
    // The colour the outer frame and the title panel show now.
    TColor ShownFrameColor() const { return shownFrame_; }
    TColor ShownTitleColor() const { return shownTitle_; }

    // Shows modally and returns the modal result (mrOk, mrCancel, mrYes, mrNo ...).
    int ShowModal();
    // Closes the dialog with a result (as assigning ModalResult does).
    void SetModalResult(int mr);
    int ModalResult() const { return result(); }
    // The button closes the dialog with the result when clicked.
    void AddModalButton(QAbstractButton* b, int mr);
    // Enter and the focus: the answer the box names (NameAnswer) has the focus, framed, when the
    // dialog shows; Enter presses what the application's Enter rule says (EnterAnswer.h), after
    // OnKeyPress. When a step disables or hides the push button with the focus, the focus goes on
    // to a shown, enabled push button (once one is there), framed. Escape always closes the dialog
    // as cancelled.
    // Dragging this widget (e.g. an icon on the title panel) moves the window too. Only the title
    // panel, its title and the widgets given here move the window; a press anywhere else is left
    // to its control, whoever routes it through this dialog's event filter.
    void AddDragHandle(QWidget* w);
    bool IsDragHandle(const QObject* o) const;

    // Keys reach this before the dialog's own handling (Enter arrives as '\r', Escape as 0x1B);
    // setting key to 0 swallows it. Enter on a button with the focus never comes here.
    std::function<void(QChar& key)> OnKeyPress;

    // Puts the window in the middle of its screen: its shown owner's, else the program's home
    // screen (SetHomeScreenLookup), else its own.
    void CenterOnScreen();
    // Puts the window in the middle of its owner window (of the screen when the owner is not
    // shown), kept on the screen.
    void CenterOver(const QWidget* owner);
    // Puts the window's top-left corner at p, moved as far as it takes to keep the window on
    // the screen.
    void PlaceOnScreen(QPoint p);

    // The window deletes itself (deferred) once it has closed.
    void SetFreeOnClose(bool on);
    bool FreeOnClose() const { return freeOnClose_; }

    // Escape and the window system's close give mrCancel.
    void reject() override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void applyColors(bool active);
    QSize shownSize() const;
    void place(QPoint p);
    void closeMarkClicked();

    QFrame* outer_ = nullptr;
    QFrame* inner_ = nullptr;
    QFrame* titlePanel_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* closeMark_ = nullptr;
    QWidget* content_ = nullptr;
    TColor frameColor_ = clBlue;
    TColor shownFrame_ = clBlue;
    TColor shownTitle_ = clNavy;
    TColor activeTitle_ = clNavy;
    TColor inactiveFrame_ = clInactiveFrame;
    TColor inactiveTitle_ = clInactiveFrame;
    bool keepWhenInactive_ = false;
    bool freeOnClose_ = false;
    QList<QPointer<QWidget>> dragHandles_;
    ButtonFocusKeeper* keeper_ = nullptr;
    TitleDrag drag_;
    // The last placement asked for before the window first shows, done again once its size is
    // final (content may still change its size until then).
    std::function<void()> placement_;
    QPoint placedAt_;
};

// The screen a window without a shown owner opens on (the program's main window's), asked when a
// window is centred on its screen.
void SetHomeScreenLookup(std::function<QScreen*()> lookup);

} // namespace qv
