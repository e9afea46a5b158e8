#pragma once
// The adviser's settings dialog TSettingForm ("設定", "アドバイザーの設定"): the focus stocks
// (FocusCode.dat) and their highlight, the change/ratio switch of the four change columns, and the
// resets of fonts and column layouts and of the window's place.

#include <QDialog>

#include <functional>
#include <vector>

#include "adviser/engine/AdviserFiles.h"
#include "adviser/engine/AdviserSettings.h"
#include "core/ui/QVInfo.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

struct TReplyTables;
class TStringGrid;
} // namespace qv

namespace qv::adv {

class TSettingForm : public QDialog {
    Q_OBJECT
public:
    TSettingForm(const TReplyTables& tables, TRegInfo& settings, std::vector<TFocusCode>& focus,
                 const QString& focusPath, QWidget* parent = nullptr);

    QCheckBox* FocusCheckBox = nullptr;
    QLineEdit* CodeEdit = nullptr;
    QLabel* CountLabel = nullptr;
    QPushButton* CodeSearchBtn = nullptr; // "？"
    QPushButton* SetButton = nullptr;
    QPushButton* DelButton = nullptr;
    QPushButton* UpButton = nullptr;
    QPushButton* DownButton = nullptr;
    TStringGrid* CodeListGrid = nullptr;
    std::array<QCheckBox*, 4> RatioChkBox{};
    QCheckBox* InitializeChkBox1 = nullptr;
    QCheckBox* InitializeChkBox2 = nullptr;
    QPushButton* InitializeBtn = nullptr;
    QPushButton* SaveButton = nullptr;   // "保存"
    QPushButton* CancelButton = nullptr; // "ｷｬﾝｾﾙ"

    // The main window's part: the focus marks renewed (refill), the grids rebuilt for new titles,
    // the fonts and columns reset, the window placed again.
    std::function<void()> OnFocusChanged;
    std::function<void()> OnRatioChanged;
    std::function<void()> OnResetFonts;
    std::function<void()> OnResetPlacement;
    // The stock search window (shown modally unless a test answers it).
    std::function<void(QDialog*)> OnSearchDialog;
    // Where the refusal of a code the server does not quote goes.
    TNotify Notify = InfoNotify();

    // Adds the code box's text as Enter does; false when refused.
    bool AddCode();
    bool ApplyFocusList();
    int ListRows() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void fillList();
    void moveRow(int tag);
    void deleteRow();
    void save();
    void initialize();
    bool rowHasCode(int row) const;

    const TReplyTables& tables_;
    TRegInfo& settings_;
    std::vector<TFocusCode>& focus_;
    QString focusPath_;
    bool changed_ = false;
};

} // namespace qv::adv
