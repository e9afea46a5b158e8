#pragma once
// The main window's one door to each view screen: an interface per view with the calls the main
// window makes of every view (search, data arrived, shortcut action, key, paint, no-data notice)
// and that view's further calls, including what one screen asks of another (the board's mouse
// handlers and stock commands, the company page's picture, the chart's save dialog). The chart
// screens and the quote views implement them; until a view's screen is attached, the default here
// does nothing, as the view's empty panel shows.
//
// The quote views also implement TBoardServices (core/ui): the board and list-table calls that the
// message window and the status drawing make, and that the board lists share with them.

#include "core/vocabulary/RecvMode.h"
#include "mainwin/engine/CodeHistory.h"
#include "mainwin/engine/KeyAssign.h"

#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QAction;
class QEvent;
class QLineEdit;
class QScrollArea;
class QWidget;

namespace qv {

class TStringGrid;
struct TSettingsSaveState;

// A list table grid with its row selection flags (rows 1-999).
struct TTableGridRef {
    TStringGrid* Grid = nullptr;
    std::array<bool, 1000>* Selected = nullptr;
};

// What the main window asks of every view.
class TViewScreen {
public:
    virtual ~TViewScreen() = default;

    // The view's request (its search button, its refresh timer, a stock handed over).
    virtual void Search() {}
    // A reply of the view's request family arrived: result 0, 107 (no data), 108 (forced end) or a
    // failure the main window has already counted. Called before the view's timer is re-armed.
    virtual void DataArrived(TRecvMode receiveMode, int result)
    {
        (void)receiveMode;
        (void)result;
    }
    // A shortcut action of the view's page, or a common one, that the main window does not carry
    // out itself: true when done (or nothing to do), false to wait for the next tick.
    virtual bool ShortcutAction(const TKeyAction& a)
    {
        (void)a;
        return true;
    }
    // A key that is no function-key shortcut, pressed while the view is shown; true when used.
    virtual bool Key(uint16_t virtualKey, TShiftState shift)
    {
        (void)virtualKey;
        (void)shift;
        return false;
    }
    // Draws the view again.
    virtual void Paint() {}
    // The chart code list's step states changed: the view's next, back and list buttons show them.
    virtual void StepButtonsChanged() {}
    // Shows the no-data notice of the last reply (black text on the light colour schemes).
    virtual void ShowNoDataNotice(const QString& caption, bool blackText)
    {
        (void)caption;
        (void)blackText;
    }
};

// View 0, the board. Its mouse handlers and stock commands also serve the other views' pictures
// and popups.
class TBoardScreen : public TViewScreen {
public:
    // The board's mouse handlers take a picture of another view: tag 2 the list's detail image,
    // 3 the company page, 4 the multi-chart, 5 the chart's information image.
    virtual void AttachPicture(int tag, QWidget* picture, QScrollArea* box)
    {
        (void)tag;
        (void)picture;
        (void)box;
    }
    // Prints the current view's picture; false when nothing was printed.
    virtual bool PrintBoardView() { return false; }
    // The selected stock of the current view: in a chart window of a kind, its news, its home
    // page (item: the popup's item, or none for the view's own choice).
    virtual void GoRirarClick(int kind) { (void)kind; }
    virtual void NNewsClick(QAction* item) { (void)item; }
    virtual void BHomePageClick(QAction* item) { (void)item; }
    // The stock commands of the list table's popup (tag 1): onto the board ("ボード表示", tag 0)
    // or the list ("一覧表示", tag 1), alarm stop, delete, delete all.
    virtual void NJIchiranClick(int tag) { (void)tag; }
    virtual void StopAlarmClick(int tag) { (void)tag; }
    virtual void Delete1Click(int tag) { (void)tag; }
    virtual void NAllClearClick(int tag) { (void)tag; }
};

// The views that show a table: list table, ranking, market status. SetChartCodeList reads their
// rows; the table popup's select-all marks the current grid.
class TTableScreen : public TViewScreen {
public:
    // Rows (1..999) of the current table grid whose selection flag is set, in row order.
    virtual std::vector<int> SelectedRows() const { return {}; }
    // Count of the list of a list kind: 1 the ranking, 2-4 the market-status lists (as held),
    // 5 and 6 the index list chosen in the market view's index selector.
    virtual int ListCount(int listKind) const
    {
        (void)listKind;
        return 0;
    }
    // Row 1.. of the list shown.
    virtual TChartCodeRow ListRow(int row) const
    {
        (void)row;
        return {};
    }
    // The current table grid with its selection flags; no grid when there is none.
    virtual TTableGridRef CurrentTableGrid() { return {}; }
    // The table as a CSV file; false when nothing was written.
    virtual bool SaveTableCsv(const QString& path)
    {
        (void)path;
        return false;
    }
    // The layouts its grids show now, into the state the settings are saved from at exit.
    virtual void PutTableLayouts(TSettingsSaveState& state) const { (void)state; }
};

// View 1, the list table.
class TListTableScreen : public TTableScreen {};

// View 2, the chart panel.
class TChartScreen : public TViewScreen {
public:
    // A code chosen in the stock search opened from the chart view: into the chart's code box.
    virtual void TakeSearchCode(const QString& code) { (void)code; }
    // The deferred Enter of the chart's code box (tag 1) and of its indicator set (tag 10).
    virtual void DeferredKey(int tag) { (void)tag; }
    // The side windows' layout setting (atLayout) changed by the window's item or button of tag.
    virtual void LayoutChartSidePanels(int tag) { (void)tag; }
    // Lays the chart area out again.
    virtual void BasePanelResize() {}
    // The cross-hair cursor: whether it shows; drawn again, or the last mouse position replayed.
    virtual bool CrosshairShown() const { return false; }
    virtual void DrawChartCrosshair() {}
    virtual void RefreshChartCursor() {}
    // Ranges the period slider from the main chart (flag as the data-arrival dispatch passes it).
    virtual void SetSliderRange(int flag) { (void)flag; }
    // The chart picture capture of the menu item "JPEG取り込みモード".
    virtual void SaveChartPicture() {}
    // The current table view as a CSV file, through the chart's save dialog.
    virtual void SaveTableCsvAs() {}
    // A mouse event on the period slider's image.
    virtual void SliderMouse(QEvent* e) { (void)e; }
    // The all-names request ended (arrived: the names are there): the buttons that waited for them.
    virtual void NamesArrived(bool arrived) { (void)arrived; }
    // The chart's code box, which takes the focus when the view shows (none before it is built).
    virtual QLineEdit* CodeBox() const { return nullptr; }
};

// View 3, the ranking.
class TRankingScreen : public TTableScreen {};

// View 4, the market status with its multi-chart (the overview shown as charts).
class TMarketScreen : public TTableScreen {
public:
    // Whether the overview shows as the multi-chart, and the index numbers of the index list it shows.
    virtual bool MarketChartMode() const { return false; }
    virtual std::vector<int32_t> MarketChartIndices() const { return {}; }
};

// View 5, the information page.
class TInfoScreen : public TViewScreen {};

// View 6, the 225 board (its frames are drawn through TBoardServices::Draw225Frames).
class TBoard225Screen : public TViewScreen {
public:
    // Cell size and style of the 225 board.
    virtual void Set225Layout(int size, int style)
    {
        (void)size;
        (void)style;
    }
    // Draws 225-board cell n (1..) from its row.
    virtual void Draw225Cell(int n) { (void)n; }
    // Empties the 225 board as its popup's "全銘柄消去" does; false when there is no board to do it.
    virtual bool ClearAll225() { return false; }
};

// View 7, the company page.
class TCompanyScreen : public TViewScreen {
public:
    // Shows the page for the stock selected in the current view.
    virtual void GoCompanyInfo1Click() {}
    // The scroll box of the page's picture; none before the page is built.
    virtual QScrollArea* PageBox() const { return nullptr; }
    // Whether the page shows a company, and that company's home page.
    virtual bool PageShown() const { return false; }
    virtual QString HomepageUrl() const { return {}; }
    // The page's colours: a scheme, or the light one for a print (white).
    virtual void ApplyCompanyColors(int scheme, bool white)
    {
        (void)scheme;
        (void)white;
    }
    // The page's own popup at a screen point.
    virtual void OpenCompanyPopup(const QPoint& screen) { (void)screen; }
};

// The screens attached to the main window; a view without one answers with its default.
class TViewScreens {
public:
    TViewScreens() = default;
    TViewScreens(const TViewScreens&) = delete;
    TViewScreens& operator=(const TViewScreens&) = delete;

    TBoardScreen& Board() const { return *board_.current; }
    TListTableScreen& ListTable() const { return *listTable_.current; }
    TChartScreen& Chart() const { return *chart_.current; }
    TRankingScreen& Ranking() const { return *ranking_.current; }
    TMarketScreen& Market() const { return *market_.current; }
    TInfoScreen& Info() const { return *info_.current; }
    TBoard225Screen& Board225() const { return *board225_.current; }
    TCompanyScreen& Company() const { return *company_.current; }

    // The screen of view 0-7; a do-nothing one for any other number.
    TViewScreen& OfView(int view) const;
    // The table of the list table, ranking and market views; nullptr for the other views.
    TTableScreen* TableOfView(int view) const;

    // Attaches a view's screen, kept by the caller until it is detached; nullptr puts the
    // default back.
    void Attach(TBoardScreen* s) { board_.set(s); }
    void Attach(TListTableScreen* s) { listTable_.set(s); }
    void Attach(TChartScreen* s) { chart_.set(s); }
    void Attach(TRankingScreen* s) { ranking_.set(s); }
    void Attach(TMarketScreen* s) { market_.set(s); }
    void Attach(TInfoScreen* s) { info_.set(s); }
    void Attach(TBoard225Screen* s) { board225_.set(s); }
    void Attach(TCompanyScreen* s) { company_.set(s); }
    // Every view back to its default.
    void DetachAll()
    {
        board_.set(nullptr), listTable_.set(nullptr), chart_.set(nullptr), ranking_.set(nullptr);
        market_.set(nullptr), info_.set(nullptr), board225_.set(nullptr), company_.set(nullptr);
    }

private:
    template <class T>
    struct Slot {
        T none;
        T* current = &none;
        void set(T* s) { current = s ? s : &none; }
    };
    Slot<TBoardScreen> board_;
    Slot<TListTableScreen> listTable_;
    Slot<TChartScreen> chart_;
    Slot<TRankingScreen> ranking_;
    Slot<TMarketScreen> market_;
    Slot<TInfoScreen> info_;
    Slot<TBoard225Screen> board225_;
    Slot<TCompanyScreen> company_;
    mutable TViewScreen noView_;
};

} // namespace qv
