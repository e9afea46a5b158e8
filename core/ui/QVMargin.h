#pragma once
// The print-margin dialog: four margins in millimetres (0-100).

#include "platform/forms/BorderlessDialog.h"

#include <cstdint>

class QSpinBox;

namespace qv {

class TMarginForm : public BorderlessDialog {
    Q_OBJECT
public:
    explicit TMarginForm(QWidget* parent = nullptr);

    // Left, top, right, bottom. Taken by the boxes when shown; written back on OK.
    int32_t Margins[4] = {0, 0, 0, 0};

    QSpinBox* TopBox() const { return box_[1]; }
    QSpinBox* LeftBox() const { return box_[0]; }
    QSpinBox* BottomBox() const { return box_[3]; }
    QSpinBox* RightBox() const { return box_[2]; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    QSpinBox* box_[4] = {}; // left, top, right, bottom
};

} // namespace qv
