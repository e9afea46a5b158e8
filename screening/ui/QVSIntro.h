#pragma once
// The start-up notice of the screening program: a stay-on-top reminder to update the data
// through the communication button before every search.

#include "platform/forms/BorderlessDialog.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qv::scr {

class TIntroForm : public BorderlessDialog {
    Q_OBJECT
public:
    explicit TIntroForm(QWidget* parent = nullptr);

    QLabel* Heading = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
};

} // namespace qv::scr
