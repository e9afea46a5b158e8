#pragma once
// The colour dialog "　色調設定": the colours of the condition pages (set 0) and of the result
// view (set 1) of group 1, picked per place; OK keeps them, "初期状態に戻す" resets all four sets.

#include "viewer/engine/XKVDef.h"

#include <QDialog>

#include <array>
#include <functional>

class QPushButton;
class QTabWidget;

namespace qv {
class TStringGrid;
}

namespace qv::viewer {

class TColorForm : public QDialog {
    Q_OBJECT
public:
    // stored: the sets saved at exit; working: the sets the windows draw with.
    TColorForm(std::array<TColorRec, 4>& stored, std::array<TColorRec, 4>& working, int displayState,
               QWidget* parent = nullptr);

    QTabWidget* PageControl = nullptr;
    std::array<TStringGrid*, 2> Grids{};
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* DefaultButton = nullptr;
    bool Changed = false;

    // The colour picker (the system's colour dialog) and the yes/no question (the message box).
    std::function<bool(uint32_t& color)> PickColor;
    std::function<bool(const QString& title, const QString& l1, const QString& l2)> Ask;
    // After a colour changed on the page of the current display state.
    std::function<void()> OnRecolor;

    // The colour numbers a row of a page sets (the first is the one it shows).
    static std::vector<int> ColorNumbers(int page, int row);
    static QString PlaceName(int page, int row);
    static int RowCount(int page);

    void ChooseColor(int page, int row);

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void OKButtonClick();
    void DefaultButtonClick();
    void draw(int page, int col, int row);

    std::array<TColorRec, 4>& stored_;
    std::array<TColorRec, 4>& working_;
    std::array<TColorRec, 2> backup_;
    int state_;
    bool ok_ = false;
};

} // namespace qv::viewer
