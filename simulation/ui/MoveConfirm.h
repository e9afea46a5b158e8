#pragma once
// TIntroForm: the move confirmation asked before a job switch throws away the optimiser's result
// on screen, with "次回もこの画面を表示する" deciding whether it is asked again.

#include "platform/forms/BorderlessDialog.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace qv::sim {

class TIntroForm : public BorderlessDialog {
    Q_OBJECT
public:
    explicit TIntroForm(QWidget* parent = nullptr);

    QLabel* Icon = nullptr; // on the title panel, before the title
    QLabel* Picture = nullptr;
    QLabel* Memo = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* YesButton = nullptr;
    QPushButton* NoButton = nullptr;
};

// Shows the window modally; true on "はい". `introduction` takes the check box's state on either
// answer.
bool ConfirmMove(QWidget* parent, int32_t& introduction);

} // namespace qv::sim
