#pragma once
// TInfoItemForm "  詳細表示設定": chooses which detail items the chart screen's detail panel
// shows and in which order. Saving writes the setting "atInfoView" and redraws the panel.
#include "chartscreens/engine/DetailItems.h"
#include "platform/forms/BorderlessDialog.h"

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

namespace qv {

class TInfoItemForm : public BorderlessDialog {
    Q_OBJECT
public:
    // active: the panel's order; saved(order) stores it and redraws the panel; ask(title, a, b)
    // is the yes/no question (true = yes).
    TInfoItemForm(const TDetailItemOrder& active, std::function<void(const TDetailItemOrder&)> saved,
                  std::function<bool(const QString&, const QString&, const QString&)> ask, QWidget* parent = nullptr);

    TDetailChooser Chooser;
    QListWidget *ListBox1 = nullptr, *ListBox2 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *MoveDownBtn = nullptr, *MoveUpBtn = nullptr,
                *SaveBtn = nullptr, *InitButton = nullptr, *CloseBtn = nullptr;

    void FillItemLists();
    void Button1Click(int tag);
    void ListBox1DblClick(QListWidget* list);
    void MoveDownBtnClick(int tag);
    void SaveBtnClick();
    void InitButtonClick();
    void Label0Click();

protected:
    void reject() override;

private:
    void syncSave();
    std::function<void(const TDetailItemOrder&)> saved_;
    std::function<bool(const QString&, const QString&, const QString&)> ask_;
};

} // namespace qv
