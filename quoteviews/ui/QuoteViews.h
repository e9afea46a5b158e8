#pragma once
// The quote board and the 225 board of the main window: their pictures (fixed-pitch text on an
// image in a panel in a scroll box), the cell drawing with flashing and the limit alarms, and the
// one set of mouse handlers of the board-type pictures (drag, select, double click, right drag,
// popup, wheel), with the operations that take the selected stock elsewhere. The views are the
// board services of the message window and the main window's board lists.

#include "core/ui/BoardServices.h"
#include "mainwin/ui/ViewScreens.h"
#include "quoteviews/engine/BoardRules.h"

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QImage>
#include <QString>

#include <array>
#include <functional>

class QAction;
class QPrinter;
class QLabel;
class QMenu;
class QScrollArea;
class QWidget;

namespace qv {

class TCanvas;
class TImage;
class TListTable;
class TMultiChartView;
class TMainFrameLink;
struct TReplyTables;

class TQuoteViews : public QObject, public TBoardServices, public TBoardScreen, public TBoard225Screen {
    Q_OBJECT
public:
    // Builds the board and the 225 board on the main window's pages and lays both out (ShowBoard,
    // Show225Board).
    explicit TQuoteViews(TMainFrameLink& frame);
    ~TQuoteViews() override;

    // Controls (the tag of each picture is its view: 0 board, 1 225 board).
    QScrollArea* ScrollBox = nullptr;
    QWidget* BoardPanel = nullptr;
    TImage* BoardImage = nullptr;
    QLabel* BoardTitle = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* Bd225Panel = nullptr;
    TImage* Bd225Image = nullptr;
    QMenu* BoardPopup = nullptr;
    QAction *GoChart0 = nullptr, *GoRirar = nullptr, *BHomePage = nullptr, *NNews = nullptr, *NCompany = nullptr,
            *NDelete = nullptr, *NAllClear = nullptr, *NPrint = nullptr, *NAlarmStop = nullptr, *NSwitch = nullptr;
    std::array<QAction*, 3> NInfoMode{}; // 板表示, 詳細表示, 約定表示 of the selected cell
    // The settings items of both boards: "全体表示切替" with its three modes and the submenus of
    // colours, text size, weight, cells per row, double-click action and scroll bars. Every
    // setting item is named after its handler group and tag (NColor1, NSize5, NCol12, NWA7 ...).
    QAction* NAllSwitch = nullptr;
    std::array<QAction*, 3> NAllInfoMode{};
    QMenu *NColorMenu = nullptr, *NSizeMenu = nullptr, *NStyleMenu = nullptr, *NColMenu = nullptr, *NWAMenu = nullptr,
          *ScrollVisMenu = nullptr;
    // The setting item of a name (nullptr when there is none).
    QAction* BoardMenuItem(const QString& name) const;

    // Board state.
    TBoardColorScheme BoardColors{};
    TBoardLayout BoardLayoutRects;
    TCellMetrics BoardCellMetrics;
    int BoardLineHeight = 0;
    int SelectedBoardCell = 255;
    bool BoardFullRedraw = true;
    // 225 board state.
    TBoardColorScheme Bd225Colors{};
    TBoardLayout Bd225LayoutRects;
    TCellMetrics Bd225CellMetrics;
    int Bd225LineHeight = 0;
    int Bd225CharWidth = 0;
    int Selected225Cell = 255;
    bool Bd225FullRedraw = true;
    std::array<QString, 225> Homepage225;

    // Board (6.102).
    void ShowBoard();
    void SetBoardLayout(int sizeNo, int style);
    // Cell n's colours of one value (also the list detail block's).
    void SetValueColor(TCanvas& c, const TBoardColorScheme& s, int slot, bool noFlash, int kind);
    // 225 board.
    void Show225Board();
    void Set225CellColor(TCanvas& c, int cell, bool noFlash);

    // Interaction.
    int BoardCellAt(bool board225, int x, int y) const;
    void SelectBoardCell(bool board225, int cell);
    void SetBoardPopupItems(bool visible);
    // kind: 2147483647 to derive it from the view's action; false when no stock is selected.
    bool GetSelectedViewStock(int& kind, int& codeNo, QString& codeText, int& market, QString& title);
    void GoChart0Click(QAction* item);
    void GoRirarClick(int kind) override;
    void OpenChartFromView(int code);
    void NNewsClick(QAction* item) override;
    void BHomePageClick(QAction* item) override;
    // The company page of the selected stock (action 7).
    void ShowCompanyOfView();
    void ScrollBoxResize(int tag);
    // The shared handlers also serve the pictures of other views: tag 3 the company page's panel
    // and images (in ScrollBox3), tag 5 the chart screen's information image (in ScrollBox7).
    void AttachPicture(int tag, QWidget* w, QScrollArea* box) override;

    // Opens a popup menu at a screen point (replaced by tests).
    std::function<void(QMenu* menu, const QPoint& screen)> Popup;

    // Board popup commands and board maintenance (BoardPopupCommands.cpp).
    void N1Click(int tag);  // display mode of the selected cell
    void N41Click(int tag); // display mode of every cell
    void NColor0Click(QAction* item);
    void NSize5Click(int tag);
    void NStyle1Click(int tag);
    void NCol4Click(int tag);
    void NWA0Click(int tag);
    void ScrollVisClick(int tag);
    // "消去", "全銘柄消去", "ｱﾗｰﾑ停止": tag 0 the board's, tag 1 the list view's.
    void Delete1Click(int tag) override;
    void NAllClearClick(int tag) override;
    void StopAlarmClick(int tag) override;
    // The marked rows of the current table onto the board: tag 0 "ボード表示", 1 "一覧表示".
    void NJIchiranClick(int tag) override;
    void BoardPopupPopup();
    // v: 0 board, 1 225 board, 2 list view.
    void SyncBoardMenu(int v);
    void ApplyBoardColors(bool board225, int colorNo, bool white);
    // view 0 or 1: the board, any other the 225 board; slot 1-based.
    void DeleteBoardSlot(int view, int slot);
    void ApplyEveningSessionMode(bool on) override;
    // Prints the view's picture; false when the printer could not be used.
    bool PrintBoardView() override;
    // The view's picture as printed (light scheme on white), cut to the scroll box's client area.
    QImage BoardViewPicture();
    // Printing: the printer used instead of the program's (tests), how long a busy printer is
    // waited for, whether it is busy, and the page last printed.
    QPrinter* PrinterOverride = nullptr;
    int PrinterWaitMs = 30000;
    std::function<bool()> PrinterBusy;
    QImage LastPage;
    // The detail picture of the list view is cleared when a slot goes (set by the list table).
    std::function<void()> OnListSlotsChanged;

    // TBoardServices
    int BoardListNo() const override;
    int BoardCellCount() const override;
    TBoardAlarmRow* BoardAlarm(int cell) override;
    void MarkListAlarm(uint16_t codeNo, int listNo, uint8_t lineNo, uint8_t state) override;
    void PlayAlarmSound() override;
    void DrawBoardLabels(int cell) override;
    void DrawBoardCell(int cell) override;
    int CurrentView() const override;
    void SetBoardLayout(int capacity) override;
    void DrawBoardFrames(int n) override;
    void ScrollBoardIntoView() override;
    void SetBoardTitle(const QString& title) override;
    void Draw225Frames(int n) override;
    void Set225Title(const QString& title, bool builtIn) override;
    void Scroll225IntoView() override;
    bool SelectedViewStock(int& codeNo, int& market, QString& codeText, QString& title) override;
    // The list-table part, handed to the list table once it is installed.
    TListTable* List = nullptr;
    // The market view's multi-chart, handed over as it installs: its picture takes these mouse
    // handlers (tag 4) and a press gives the keyboard to keyTarget. It serves while screen is the
    // main window's market screen.
    void AttachMultiChart(const TMarketScreen& screen, TMultiChartView& chart, QWidget* keyTarget);
    int ListTableState() const override;
    void SetListTableState(int state) override;
    TListRowLink* ListRow(int row) override;
    void FillListRow(int row) override;
    void RefreshTableGrid() override;
    int TableGridRow() const override;
    void ClearTableRow(int row) override;
    void ResetListTable() override;
    void GridInfoSelect() override;

    // TBoard225Screen (and the view screens' common calls)
    void Set225Layout(int size, int style) override;
    void Draw225Cell(int n) override;
    bool ClearAll225() override
    {
        NAllClearClick(0);
        return true;
    }
    void DataArrived(TRecvMode receiveMode, int result) override;
    void Search() override {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QWidget* boardViewport_ = nullptr; // the scroll areas' viewports, as filtered
    QWidget* bd225Viewport_ = nullptr;
    QObject* boardBox_ = nullptr; // the scroll areas, which take the keyboard
    QObject* bd225Box_ = nullptr;
    std::array<QPointer<QWidget>, 2> cellMarks_; // on the pictures of tags 0 and 1
    void buildBoard();
    void build225();
    void buildPopup();
    void buildSettingItems();
    void redrawBoard(bool board225);
    void emptyBoardSlot(int slot);
    void mouseDown(int tag, Qt::MouseButton button, QPoint p);
    void mouseMove(int tag, QPoint p);
    void mouseUp(int tag, Qt::MouseButton button, QPoint p);
    void wheel(int tag, int notches);
    void doubleClickAction(int tag);
    void preparePopup(int tag, int cell, QPoint screen);
    // The keyboard on a board (tags 0 and 1): the arrows choose a cell, Enter acts as a double
    // click, the menu key opens the cell's popup under it; true when the key was the board's.
    bool boardKey(int tag, int key, Qt::KeyboardModifiers mods);
    // The chosen cell's dotted focus frame, shown while its board has the keyboard.
    void placeCellMark(int tag);
    QScrollArea* boxOf(int tag) const;
    void copyAlarmFlagsBack();
    int tagOf(const QObject* o) const;
    int selectionOf(int tag) const;
    // The market view's multi-chart (tag 4) while the screen that handed it over is attached.
    TMultiChartView* multiChart() const;

    TMainFrameLink& f_;
    TReplyTables& tables_; // the dispatcher's, handed on by the main window
    // Drag state.
    int pressedButton_ = 0; // 0 left, 1 right
    bool buttonDown_ = false;
    QPoint press_;
    QWidget* pressed_ = nullptr; // the picture that has the grab cursor
    uint32_t lastClick_ = 0;
    std::array<QScrollArea*, 6> boxes_{}; // scroll boxes of the attached pictures by tag
    QHash<const QObject*, int> pictureTags_;
    std::array<TBoardAlarmRow, 30> alarms_{};
    const TMarketScreen* multiChartScreen_ = nullptr;
    QPointer<TMultiChartView> multiChart_;
    QPointer<QWidget> multiChartKeys_;
};

// Sets the font of the board and 225-board cells: fixed pitch, of the layout's height and weight
// (0 regular, else bold).
void SetCellFont(TCanvas& c, int height, int style);

// Draws one 225 cell (the three lines) on a canvas set up with the board's font.
void Paint225Cell(TCanvas& c, const TBoardColorScheme& s, const TRect& r, int lineHeight, int charWidth,
                  const TTickerRow& row, const TTickerPrev& prev, bool noFlash);

// Puts the quote views on the main window and attaches them as its board and 225 screens and
// as the board services.
TQuoteViews* InstallQuoteViews(TMainFrameLink& frame);
// The quote views installed on a main window; nullptr before (and after they are gone).
TQuoteViews* QuoteViewsOf(const TMainFrameLink& frame);

} // namespace qv
