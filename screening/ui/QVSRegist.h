#pragma once
// The condition editor: one numbered search condition (title, bar kind, up to 20 rows of an
// indicator, a criterion and its numbers) edited in a grid and an input panel, tied into fuzzy
// groups and saved to QVSEL<nnn>.JKN. The rules live in screening/engine/ConditionRules.

#include "platform/forms/BorderlessDialog.h"
#include "screening/engine/ConditionRules.h"
#include "screening/ui/QVSJHelp.h"

#include <QPointer>

#include <array>
#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {
class TStringGrid;
}

namespace qv::scr {

// Every condition grid (the editor's, and the main window's condition and details grids) shows
// the editor's column titles and writes a condition row the editor's way.
inline constexpr int kConditionGridColumns = 10;
QString ConditionGridTitle(int column);
// Condition row `row` written into grid row r, columns 0-9.
void FillConditionGridRow(TStringGrid* grid, int r, const TConditionRow& row);

class TRegistForm : public BorderlessDialog {
    Q_OBJECT
public:
    // conditionNumber 1-999; infoRow the row of the condition-detail grid to preselect.
    TRegistForm(TScreenData& data, int conditionNumber, int infoRow, QWidget* parent = nullptr);
    ~TRegistForm() override;

    // Base address of the condition help pages (setting HelpJknURLPath).
    QString HelpBaseAddress;
    // After a save (or the deletion of an emptied condition): the condition list reloads.
    std::function<void(int number)> OnSaved;

    // Controls.
    QLabel* TourokuNoPanel = nullptr;
    QLineEdit* EditTitle = nullptr;
    QComboBox* DWMCB = nullptr;
    TStringGrid* JknStringGrid = nullptr;
    QFrame* Panel6 = nullptr;
    QFrame* Panel7 = nullptr;
    QComboBox* ShihyouCB = nullptr;
    QComboBox* KijyunCB = nullptr;
    std::array<QComboBox*, 4> KikanCB{};
    QComboBox* ModeCB1 = nullptr;
    QComboBox* ModeCB2 = nullptr;
    std::array<QLineEdit*, 8> HonEdit{};
    QLineEdit* UpDownEdit1 = nullptr;
    QLineEdit* UpDownEdit2 = nullptr;
    QPushButton* TechAddBtn = nullptr;
    QPushButton* OverwriteBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    QPushButton* MoveUpBtn = nullptr;
    QPushButton* MoveDownBtn = nullptr;
    QPushButton* FuzzSetBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QFrame* FuzzPanel = nullptr;
    std::array<QPushButton*, 11> FuzzBtn{};

    const TEditorRows& Rows() const { return rows_; }
    int BarKindIndex() const { return barKind_; }
    TJHelpForm* HelpForm() const { return help_; }
    bool FuzzyMode() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    // The unsaved-changes question before any close (button, "×", Escape).
    void done(int result) override;

private:
    void buildControls();
    void loadCondition();
    void fillGridRow(int r);
    void refillGrid();
    void drawCell(int c, int r);
    void enableRowButtons();
    int indicator() const;
    int criterion() const;
    int selectedRow() const;
    void selectRow(int r);
    // Choosing an indicator or a criterion; indicatorChanged rebuilds the criterion list.
    void pairChanged(bool indicatorChanged);
    void fillPeriodLists();
    void fillModeLists();
    void applyDefaults(bool withModes);
    void showChoice(QComboBox* cb, int value, bool fromSpec);
    void showBarCount(QLineEdit* e, int value, bool fromSpec, int ind);
    void showBounds(int range, double lower, double upper);
    void showRowInFields(const TConditionRow& row);
    void modeChanged(QComboBox* changed);
    TRowFields fields() const;
    bool checkField(int n, bool strict);
    bool checkAllFields();
    void showMessage(const TCheckMessage& m);
    void focusField(QLineEdit* e);
    void rowButton(int tag);
    void moveButton(bool up);
    void toggleFuzzy();
    void fuzzyButton(int group);
    void save();
    void showHelp();
    bool comboKey(QComboBox* cb, QChar ch);
    void comboEnter(QComboBox* cb);
    bool editKey(QLineEdit* e, QChar ch);
    void focusNextField(int after);
    void setDirty() const;

    TScreenData& data_;
    int number_ = 1;
    int barKind_ = 1;
    TEditorRows rows_;
    bool filling_ = false;
    QPointer<TJHelpForm> help_;
};

} // namespace qv::scr
