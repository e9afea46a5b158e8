#pragma once
// The market view (市況, view 4 of the main window): top mode 0 the main and sector index lists
// (TableGrid5, TableGrid6) with their multi-chart, top mode 1 the three market-status lists
// (special quotes TableGrid2, new highs and lows TableGrid3, stop high and low TableGrid4), the
// strip with the mode, list and market boxes, the search button, the filter radios, the
// auto-update boxes and the count label. Each list keeps its own grid, rows and filter; a reply
// fills only its own list, whichever list is shown.

#include "core/protocol/QVSockTables.h"
#include "mainwin/ui/ViewScreens.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

#include <array>
#include <memory>
#include <span>

class QAction;
class QCheckBox;
class QMenu;
class QComboBox;
class QLabel;
class QRadioButton;
class QStackedWidget;
class QWidget;

namespace qv {

class TMultiChartView;
struct TIndexPriceStore;
class TMainFrameLink;
struct TReplyTables;
class TSharedTablePopup;
class TTableGridView;

class TMarketView : public QObject, public TMarketScreen {
    Q_OBJECT
public:
    explicit TMarketView(TMainFrameLink& frame);
    ~TMarketView() override;

    QWidget* MarketPanel = nullptr;
    QWidget* MarketTopPanel = nullptr;
    QComboBox *TopMode = nullptr, *ModeBox1 = nullptr, *ModeBox2 = nullptr;
    // Market boxes of the lists: MarketBox3 special quotes, MarketBox1 new highs and lows,
    // MarketBox4 stop high and low.
    QComboBox *MarketBox3 = nullptr, *MarketBox1 = nullptr, *MarketBox4 = nullptr;
    std::array<QRadioButton*, 3> MktRadio{};
    QCheckBox *SpUpDateBox = nullptr, *MsUpDateBox = nullptr;
    QLabel* Panel7 = nullptr;
    QStackedWidget* Body = nullptr;       // the list grids, the index grids, the multi-chart
    QStackedWidget* ListStack = nullptr;  // TableGrid2-4
    QStackedWidget* IndexStack = nullptr; // TableGrid5, 6
    // Table views 2-6 by list: [0] special quotes ... [2] stop high and low, [3] main, [4] sector.
    std::array<TTableGridView*, 5> Tables{};
    TMultiChartView* MultiChart = nullptr;
    // The daily index data of both index lists (cleared at start).
    std::unique_ptr<TIndexPriceStore> IndexStore;

    // Per market-status list (0-2): the filter radio (0 all, 1, 2), the grid's row count after its
    // last fill, and whether it was ever filled.
    std::array<int, 3> MarketFilter{};
    std::array<int, 3> ListRowCounts{2, 2, 2};
    QString MarketListTitle;
    int State = 255;          // the table state shown: 2-4 lists, 5-6 index lists
    int IndexDisplayMode = 0; // 0 table, 1 multi-chart

    void TopModeChange(bool catchUp);
    void ModeBox1Change();
    void ModeBox2Change(bool fromBox);
    void QVSearch3Click();
    void MktRadio1Click(int radio);
    // The current-price switch of the new-high and stop lists.
    void N38Click();
    void SelectMarketFilter(int choice);
    // The shared table popup as this view shows it, and its items of this view: "自動更新", the
    // current-price switch of the new-high and stop lists and the item numbers (digits tag 0,
    // texts tag 1).
    QMenu* MarketPopup = nullptr;
    QAction *AutoGet = nullptr, *N38 = nullptr;
    std::array<QAction*, 2> ItemNumberItems{};
    void AutoGetClick();
    // Fills list k (0-2) from the held records.
    void FillMarketList(int k);
    // Fills the index grid of group 0 (main) or 1 (sector) from the store.
    void FillIndexTable(int group);
    void SyncUpdateBoxes();
    // The market box of list k.
    QComboBox* MarketBoxOf(int k) const;

    // TMarketScreen
    void Search() override { QVSearch3Click(); }
    void DataArrived(TRecvMode receiveMode, int result) override;
    // Page 5: 0 an index list, 1 a market-status list with its market, 2 the auto update.
    bool ShortcutAction(const TKeyAction& a) override;
    std::vector<int> SelectedRows() const override;
    int ListCount(int listKind) const override;
    TChartCodeRow ListRow(int row) const override;
    TTableGridRef CurrentTableGrid() override;
    bool SaveTableCsv(const QString& path) override;
    void PutTableLayouts(TSettingsSaveState& state) const override;
    bool MarketChartMode() const override;
    std::vector<int32_t> MarketChartIndices() const override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TTableGridView* shownTable() const;
    void attachToSharedPopup();
    void syncTableState();
    void applyStoredMode();
    void showIndexPage();
    void placeStrip();
    void indexArrived(TRecvMode mode, int result);
    // A multi-chart cell's index: action -1 its news, else a double-click action code.
    void multiChartAction(int cell, int action);

    TMainFrameLink& f_;
    TReplyTables& tables_; // the dispatcher's, handed on by the main window
    TSharedTablePopup* popup_ = nullptr;
};

// Fills a market-status grid (view 2-4) from list records: the records the filter admits in
// listing order, the row records and cells, the rows after them emptied, the user's sort applied.
// Returns the number of listed stocks.
int FillMarketListGrid(TTableGridView& t, int view, std::span<const TRankRec> records, int filter, int now,
                       int itemMethod);

// Puts the market view on the main window's page 4 and attaches it as the market screen.
TMarketView* InstallMarketView(TMainFrameLink& frame);

} // namespace qv
