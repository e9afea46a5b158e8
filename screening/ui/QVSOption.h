#pragma once
// The screening options window: how many past bars the communication fetches, whether a search
// start fetches new data first, and the reset of the received data.

#include "platform/forms/BorderlessDialog.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qv::scr {

class TScreenData;

class TOptionForm : public BorderlessDialog {
    Q_OBJECT
public:
    explicit TOptionForm(TScreenData& data, QWidget* parent = nullptr);

    // The received data were deleted here (the main window returns to its search panel).
    bool DataReset = false;

    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RadioButton1 = nullptr; // 100本
    QRadioButton* RadioButton2 = nullptr; // 300本
    QRadioButton* RadioButton3 = nullptr; // 500本
    QGroupBox* GroupBox2 = nullptr;
    QRadioButton* RadioButton6 = nullptr; // 自動的に取得する
    QRadioButton* RadioButton7 = nullptr; // 取得しない
    QGroupBox* GroupBox3 = nullptr;
    QPushButton* SpeedButton3 = nullptr; // 受信データ初期化
    QLabel* Label7 = nullptr;
    QPushButton* SpeedButton1 = nullptr; // 保存
    QPushButton* SpeedButton2 = nullptr; // ｷｬﾝｾﾙ
    QPushButton* CloseBtn = nullptr;     // 閉じる

private:
    void SpeedButton1Click();
    void SpeedButton3Click();
    TScreenData& data_;
};

} // namespace qv::scr
