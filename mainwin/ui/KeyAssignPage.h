#pragma once
// The key-assignment page of the settings dialog: edits a working copy of the function-key table,
// lists all 96 combinations and exports them as a text file.

#include "mainwin/engine/KeyAssign.h"

#include <QStringList>
#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QKeyEvent;

namespace qv {

class TStringGrid;

class KeyAssignPage : public QWidget {
    Q_OBJECT
public:
    explicit KeyAssignPage(QWidget* parent = nullptr);

    // Entries of the main window's selectors the preset choices show (ranking market and item,
    // market-status lists and their markets); empty lists leave the choice boxes empty.
    struct Selectors {
        QStringList RankMarkets, RankItems, TopModes, ModeBox1, ModeBox2, MarketBox3, MarketBox1, MarketBox4;
    };
    void SetSelectors(const Selectors& s);

    const TKeyAssignTable& Work() const { return work_; }
    bool Changed() const { return changed_; }

    // The selected combination.
    int FunctionKey() const;
    int ModifierSet() const;
    // Page and action texts shown for one entry of the working copy.
    void DescribeAssignment(int f, int m, QString& pageText, QString& actionText) const;
    // Writes the list page's 96 lines to a file; false when it could not be written.
    bool ExportList(const QString& path);
    // "ファイルに保存" once the file is chosen: a file that cannot be written is reported.
    bool SaveListTo(const QString& path);
    // A function key pressed while this page is shown selects it; true when taken.
    bool TakeFunctionKey(uint16_t virtualKey, TShiftState shift);

    // Controls, by the names the dialog gives them.
    std::array<QPushButton*, 12> FuncButton{};
    std::array<QPushButton*, 3> ScaButton{};
    QComboBox* KeySelectBox = nullptr;
    QLabel* AssignPanel1 = nullptr;
    QLabel* AssignPanel2 = nullptr;
    QComboBox* ActionSelectBox = nullptr;
    QListWidget* ActionListBox = nullptr;
    QWidget* MarketPanel = nullptr;
    QComboBox* MarketCbBox = nullptr;
    QComboBox* ItemCbBox = nullptr;
    QLabel* MarketLabel = nullptr;
    QLabel* ItemLabel = nullptr;
    QWidget* NumberPanel = nullptr;
    QSpinBox* NumberEdit = nullptr;
    QPushButton* SetButton = nullptr;   // "セット"
    QPushButton* ClearButton = nullptr; // "解除"
    QPushButton* ListButton = nullptr;  // "割り当て一覧"
    TStringGrid* TableGrid = nullptr;
    QPushButton* ListClearButton = nullptr; // "解除" on the list page
    QPushButton* ClearAllButton = nullptr;  // "すべて解除"
    QPushButton* SaveListButton = nullptr;  // "ファイルに保存"
    QPushButton* BackButton = nullptr;      // "戻る"
    QStackedWidget* Pages = nullptr;

private:
    void funcButtonClick(int index);
    void scaButtonClick(int index);
    void keySelectChange(int index);
    void actionSelectChange(int page);
    void actionListClick();
    void marketCbChange(int index);
    void setClick();
    void clearClick();
    void listClick();
    void listClearClick();
    void clearAllClick();
    void saveListClick();
    void showAssignment();
    void paintCaption(QPushButton* b, bool red);

    TKeyAssignTable work_ = KeyAssignTable;
    bool changed_ = false;
    Selectors sel_;
};

} // namespace qv
