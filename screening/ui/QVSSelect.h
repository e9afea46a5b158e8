#pragma once
// The search set-up window: the condition to use, the target markets or lists with their
// cascading checks, and the searched bar chosen from the date list or the month calendar.
// It reads and writes the program's settings and leaves its choice in its result fields.

#include "screening/ui/ConditionCatalogue.h"
#include "screening/ui/SearchSetup.h"

#include "platform/forms/BorderlessDialog.h"

#include <functional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSplitter;
class QToolButton;

namespace qv {
class TStringGrid;
}

namespace qv::scr {

class TSelectForm : public BorderlessDialog {
    Q_OBJECT
public:
    // dataKinds: the DataKindAvailable flags (day, week, month, margin, 5, 10, 15, 30 minutes).
    TSelectForm(TScreenData& data, TResultStore& results, const std::array<bool, 8>& dataKinds,
                QWidget* parent = nullptr);

    // The result: the condition to search (2147483647 = none), its date index (1 = newest) and
    // the time text of the chosen item.
    int CurrentConditionNumber = 2147483647;
    int DateIndex = 1;
    QString SearchTimeText() const;

    // Opens the list chooser in its target mode; 1 when a list was chosen (set by the window).
    std::function<int()> ShowKekAddForm;

    QWidget* Panel3 = nullptr; // the title panel
    QSplitter* UpperSplitter = nullptr;
    QSplitter* MainSplitter = nullptr;
    QWidget* JknPanel = nullptr;
    QWidget* TaishoPanel = nullptr;
    QWidget* Panel4 = nullptr;
    TStringGrid* JknListGrid = nullptr;
    QListWidget* BranchListBox = nullptr;
    QPushButton* Button1 = nullptr;
    QListWidget* DateListBox = nullptr;
    TStringGrid* StringGrid6 = nullptr;
    QLabel* Label1 = nullptr;
    QToolButton* Image1 = nullptr;       // next month
    QToolButton* Image2 = nullptr;       // previous month
    QPushButton* OrgSdButton2 = nullptr; // 検索実行
    QPushButton* OrgSdButton1 = nullptr; // ｷｬﾝｾﾙ

    const TConditionCatalogue& Catalogue() const { return catalogue_; }
    const TCalendarModel& Calendar() const { return calendar_; }
    int ShownMonth() const { return shownMonth_; }
    // Builds the date list for the condition row (1-based) of the list.
    void CalenderListBox(int row);
    // Shows the month holding the date (yyyymmdd).
    void SetCalender(int32_t date);

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void placeFromSettings();
    void JknListGridClick();
    void DateListBoxClick();
    void StringGrid6Click();
    void markChosenDay();
    void monthArrow(int step);
    void BranchListBoxClickCheck(QListWidgetItem* item);
    void chooseStockList(bool fromDoubleClick);
    void OrgSdButton2Click();
    void cancel();
    void storePlace();
    void fitTargetColumns();
    TTargetItems items() const;
    void setItems(const TTargetItems& it);
    int32_t selectedDate() const;
    bool usable(int row) const;
    void stockListMissingMessage();

    TScreenData& data_;
    TResultStore& results_;
    std::array<bool, 8> kinds_;
    TConditionCatalogue catalogue_;
    std::vector<bool> usable_;
    int shownBarKind_ = 255;
    int fileSlot_ = 1;
    TCalendarModel calendar_;
    int shownMonth_ = -1;
    int selectedDay_ = -1; // 0-based day slot of the shown month
    bool updatingChecks_ = false;
    qint64 lastCheckClick_ = 0;
    bool placed_ = false;
};

} // namespace qv::scr
