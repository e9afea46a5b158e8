#pragma once
// Controls sized by what they show: a push button as wide as its caption, an edit as wide as
// its longest input; and a push button that always shows its focus.
#include <QPushButton>

class QLineEdit;

namespace qv {

// A push button that frames its focus whenever it has it, also flat or under a style sheet of its
// own (where the style frames none), so Space never acts on a button the user cannot see focused.
// The style leaves such a button's frame to it.
class TFocusFramedButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// A push button as wide as its caption plus a small margin, instead of the style's wider default
// width of text buttons: toolbar buttons and the small buttons of dialogs keep this width.
class TCaptionButton : public TFocusFramedButton {
public:
    explicit TCaptionButton(const QString& caption, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// The edit is at least wide enough to show chars digits whole.
void FitEditToDigits(QLineEdit* edit, int chars);

} // namespace qv
