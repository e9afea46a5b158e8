#pragma once
// The stock-list editor: one numbered list QVREG<nnn>.COD composed from the database's stocks
// (narrowed by market groups), typed codes or a user's text or CSV file; ordered, thinned out,
// exported as CSV and saved. The rules live in screening/engine/StockListRules.

#include "platform/forms/BorderlessDialog.h"
#include "screening/engine/StockListRules.h"

#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

namespace qv::scr {

class TCodeRegForm : public BorderlessDialog {
    Q_OBJECT
public:
    enum Mode { NewList = 1, EditList = 2 };
    // listingKind: the file slot whose index entries tell the listings (ListingDataKind).
    TCodeRegForm(TScreenData& data, int number, int mode, int listingKind, QWidget* parent = nullptr);
    ~TCodeRegForm() override;

    // The file dialogs (replaceable, e.g. by tests): the file to import, the file to export to.
    std::function<QString()> ChooseImportFile;
    std::function<QString(const QString& proposal)> ChooseExportFile;

    QLabel* TourokuNoPanel = nullptr;
    QLineEdit* EditTitle = nullptr;
    QRadioButton* AllStocksRadio = nullptr;
    QRadioButton* MarketRadio = nullptr;
    QListWidget* MarketListBox = nullptr;
    QListWidget* SelListBox = nullptr;
    QListWidget* RegListBox = nullptr;
    QLabel* CountLabel = nullptr;
    QRadioButton* InsertRadio = nullptr;
    QRadioButton* OverwriteRadio = nullptr;
    QLineEdit* CodeEdit = nullptr;
    QComboBox* MarketBox = nullptr;
    QPushButton* RegisterBtn = nullptr;  // 登録 >>
    QPushButton* AllRegBtn = nullptr;    // 全登録
    QPushButton* DeleteBtn = nullptr;    // 削除
    QPushButton* AllDeleteBtn = nullptr; // 全削除
    QPushButton* UpBtn = nullptr;
    QPushButton* DownBtn = nullptr;
    QPushButton* SortBtn = nullptr;
    QPushButton* ImportBtn = nullptr;
    QPushButton* ExportBtn = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

    // The registered rows without the trailing empty row.
    QStringList RegisteredRows() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void done(int result) override;

private:
    void buildControls();
    void fillSelectionList();
    void marketChoice(int clickedRow);
    void setRows(const QStringList& rows, int select);
    int stockCount() const;
    void showCount();
    void afterChange(bool dirty);
    void regClick();
    void registerChecked(bool all);
    void placeRow(const QString& row, bool freeReplaced);
    void releaseStock(const QString& row);
    void tickSelection(const QString& code, int market, bool on);
    void deleteRow();
    void deleteAll();
    void move(bool up);
    void sort();
    void typedCode();
    void import();
    void exportList();
    void save();
    void colourRows(QListWidget* list);

    TScreenData& data_;
    int number_;
    int mode_;
    int listingKind_;
    bool closeIndex_ = false;
    bool filling_ = false;
    TRegisteredSet registered_;
    std::array<bool, kMarketGroups> groups_{};
};

} // namespace qv::scr
