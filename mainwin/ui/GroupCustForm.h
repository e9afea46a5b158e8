#pragma once
// TGroupCustForm "グループ動作設定": the eighteen link settings of the chart window groups as check
// boxes; 保存 copies them into the settings and is enabled only after a change.
#include "platform/forms/BorderlessDialog.h"

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;

namespace qv {

class TGroupCustForm : public BorderlessDialog {
    Q_OBJECT
public:
    explicit TGroupCustForm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    std::array<QCheckBox*, 18> CheckBoxes{};
    QPushButton* SaveButton = nullptr;  // "保存"
    QPushButton* CloseButton = nullptr; // "閉じる"

    // 保存: the check marks into the settings.
    void SaveButtonClick();
};

} // namespace qv
