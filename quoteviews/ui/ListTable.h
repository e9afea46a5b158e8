#pragma once
// The list table (一覧表示) of the registered stocks: TableGrid0 (the table machinery of view 0)
// above the splitter TableSplit, one row per board slot filled from the board rows after each board
// reply, the list cell colours and the detail block. It also holds the popup GridPopup and the
// double-click action that all seven table grids share: they act on the grid of TableState.

#include "core/ui/BoardServices.h"
#include "mainwin/ui/ViewScreens.h"
#include "platform/canvas/Color.h"
#include "platform/canvas/Rect.h"
#include "quoteviews/engine/BoardRules.h"
#include "quoteviews/engine/TableColumns.h"
#include "quoteviews/engine/TableRows.h"
#include "quoteviews/ui/QuoteViewParts.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <QString>

#include <array>

class QAction;
class QMenu;
class QScrollArea;
class QSplitter;
class QWidget;

namespace qv {

class TImage;
class TMainFrameLink;
struct TReplyTables;
class TStringGrid;
class TTableGridView;

class TListTable : public QObject, public TListTableScreen, public TSharedTablePopup {
    Q_OBJECT
public:
    explicit TListTable(TMainFrameLink& frame);
    ~TListTable() override;

    QWidget* TablePanel = nullptr;
    QSplitter* TableSplit = nullptr;
    // The table machinery of view 0 and its state under the list's names.
    TTableGridView* Table;
    TStringGrid* TableGrid0;
    TTableRows& Rows;
    std::array<bool, 1000>& RowMarks; // index r = data row r
    int& MarkAnchor;
    std::array<uint8_t, kTableColumns>& SortDirections;
    std::array<uint8_t, kFieldSlots>& Slots;
    TTableColors& Colors;
    int& LastClickedTableRow;
    int& LastMouseDownRow;
    bool& HeaderDragged;
    int& DragColumn;
    QScrollArea* ScrollBox2 = nullptr;
    TImage* TableImage = nullptr;
    std::array<TListRowLink, 31> Links; // index r = data row r
    bool ChangeHighlight = false;
    int TableState = 255; // TableState: 0 list table ... 6 sector indices, 255 none

    // The view switch: the old view's rows to its swap file, the new view's rows from its own.
    void SetTableState(int state);
    void ShowListTable();
    // The table popup (so far its item-number submenu) and how it opens (replaced by tests).
    QMenu* GridPopup = nullptr;
    QMenu* ItemNumberMenu = nullptr;           // "項番説明方法変更"
    std::array<QAction*, 2> ItemNumberItems{}; // "数字で表示" (tag 0), "文章で表示" (tag 1)
    std::function<void(QMenu* menu, const QPoint& screen)> Popup;
    // The rest of the popup (names as the handlers' groups and tags).
    QAction *N46 = nullptr, *AutoUpdateItem = nullptr, *NChart = nullptr, *NGoRirar = nullptr,
            *GoCompanyInfo2 = nullptr, *GHomePage = nullptr, *NNews2 = nullptr, *NBoardShow = nullptr,
            *NListShow = nullptr, *NDelete2 = nullptr, *NAllClear2 = nullptr, *NAlarmStop2 = nullptr,
            *SelectionSeparator = nullptr, *TableMenuItem0s = nullptr, *TableMenuItem1s = nullptr,
            *TableMenuItem2s = nullptr, *Print4 = nullptr, *SaveCSV2 = nullptr, *N38 = nullptr;
    QMenu *ColumnDeleteMenu = nullptr, *ColumnShowMenu = nullptr, *N5Menu = nullptr, *N23Menu = nullptr,
          *N33Menu = nullptr, *N14Menu = nullptr, *NGwcMenu = nullptr, *N151Menu = nullptr;
    // An item of the settings submenus by name (N5_1.., N23_0, N33_3, N14_1, NGwc7, N151_2).
    QAction* GridMenuItem(const QString& name) const override;
    // Prepares the popup's items for the current view and its marked rows.
    void GridPopupPopup();
    // Column menus and resets.
    void BuildColumnMenu();
    void MenuItemClick(QAction* item);
    void TableMenuItem0sClick(); // "初期状態に戻す"
    void TableMenuItem1sClick(); // "順番を元に戻す"
    void TableMenuItem2sClick(); // "列幅を元に戻す"
    // View settings.
    void N5Click(int tag);
    void N23Click(int tag);
    void N33Click(int tag);
    void N14Click(int tag);
    void NGwcClick(int action);
    void N151Click(int tag);
    // Charts, company page, home page and news of the marked stocks.
    void N11Click(int tag, bool fromDoubleClick = false);
    void GoTablRirar0Click(int tag);
    void GoCompanyInfoClick();
    void GHomePageClick();
    void NNews2Click();
    void Print4Click();
    void SaveCSV2Click();
    // The double-click action of the view.
    void TableGrid0DblClick();
    // ApplyTableFont: size number, widths recalculated, list height fitted, row-height number.
    void ApplyTableFont(int sizeNo, bool recalculate, bool fit, int heightNo);
    // SetTableColors for the list view (the detail block follows).
    void SetTableColors(int scheme);
    // The first marked row holding a stock (0 none).
    int FirstMarkedStockRow() const;
    // Table views 1-6 put their grids under the shared popup and double-click action.
    void AttachTableView(int view, TTableViewLink link) override;
    // The grid of TableState (the list's own when none is attached for it).
    TTableGridView* CurrentTable() const;
    std::array<TTableViewLink, 7> Views{};
    std::array<uint8_t, kTableColumns> ColumnWidthCache{};
    // The pause between opening chart windows of the marked rows (ms).
    int ChartWindowPauseMs = 500;
    // The grid printer (replaced by tests): title, grid, colour mode in/out.
    std::function<int(const QString& title, TStringGrid* grid, int32_t& colorMode)> PrintGrid;

    // Item numbers as digits (tag 0) or texts (tag 1): the registered rows are filled again.
    void N20Click(int tag);
    void FillListRow(int row);
    void ClearTableRow(int row);
    void ResetListTable();
    // Header click on a grid column: 0 -> ascending -> descending -> fill order.
    void SortByHeader(int col);
    // The table as CSV; false (with the "ＩＯエラー" message) when the file cannot be written.
    bool SaveTableCsv(const QString& fileName) override;
    void PutTableLayouts(TSettingsSaveState& state) const override;
    // A table view's grid as CSV, with the same message when it cannot be written.
    bool SaveGridCsv(const TTableGridView* t, const QString& fileName) override;
    // Rows 1.. of the registered stocks.
    int RegisteredCount() const;

    // Board maintenance as the list follows it: slot n of count went (rows renumbered and
    // packed), every stock went, or the board was filled from the marked rows.
    void BoardSlotDeleted(int slot, int count);
    void AllStocksCleared();
    void BoardFilledFromRows();
    // Marks the current row alone and shows it in the detail block.
    void MarkCurrentRow();
    // The current row's stock into the detail block (view 0).
    void GridInfoSelect();
    void ClearTableImage();
    void LayoutListDetail();
    void DrawDetailLabels();
    // full: every value; otherwise changed values are marked against the previous refresh.
    void DrawDetailValues(bool full);
    TBoardColorScheme DetailColors{};
    // The registered-list position of the stock the detail block shows (2147483647 none).
    int32_t DetailStock = 2147483647;

    // TListTableScreen
    std::vector<int> SelectedRows() const override;
    TTableGridRef CurrentTableGrid() override { return {TableGrid0, &RowMarks}; }
    TChartCodeRow ListRow(int row) const override;
    // A board reply: the change highlight is on from the second reply after the view was shown.
    void DataArrived(TRecvMode receiveMode, int result) override;

    // TSharedTablePopup
    QMenu* PopupMenu() const override { return GridPopup; }
    QAction* AutoUpdateAction() const override { return AutoUpdateItem; }
    QAction* CurrentPriceAction() const override { return N38; }
    std::array<QAction*, 2> ItemNumberActions() const override { return ItemNumberItems; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void listPrintColors(TTableGridView* t);
    void rankPrintColors(TTableGridView* t);
    bool listCellColors(int col, int row, const QString& header, bool marked, TColor& fg, TColor& bg) const;
    // The shared handlers of a grid: popup, Alt+click hide, double click.
    void attachHandlers(TTableGridView* t);
    void buildGridPopup();
    void refillView();
    void markOnly(int row);
    void writeHeaders();
    QStringList headers() const;
    int viewNo() const;
    QString codeListTitle() const;
    const TTableViewLink& link() const;

    TMainFrameLink& f_;
    TReplyTables& tables_; // the dispatcher's, handed on by the main window
};

// Puts the list table on the main window and attaches it as the list screen; the quote views
// forward their list-table calls to it and lend its popup to the other table views.
TListTable* InstallListTable(TMainFrameLink& frame);

} // namespace qv
