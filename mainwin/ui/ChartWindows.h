#pragma once
// The separate chart windows TRirarForm as the main window uses them: the table of up to four
// open windows in slot order, opening, the data request of a window, the restore of the windows
// of the last run and the exit save of their places. Each window owns its chart engine and takes
// its own chart replies; its picture, panels and menus are drawn by the chart screens, so until
// they are attached the chart area stays empty.
#include "chart/model/RirarDraw.h"
#include "core/protocol/QVSockChart.h"
#include "platform/threads/WindowHandles.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

namespace qv {

class TChartWindows;
class TRirarForm;
class TTimer;
struct TReplyTables;

inline constexpr int kMaxChartWindows = 4;
inline constexpr int32_t kNoCodeNumber = 2147483647;

// Set while the chart windows' refresh runs its requests; the main window does not close then.
extern std::atomic<bool> RirarRefreshBusy;

// Item of a chart window's market box ("優先", "東証", "名証", "福証", "札証") for a market digit.
int MarketBoxItem(int market);

// Who pressed Enter in a chart window's code box.
enum class TRirarSender { CodeEdit, SearchButton, RirarTimer, HisPopup, None, InKeyTimer };

// What the chart screens do for the chart windows: the table holds one and calls it for every
// window. The default does nothing, so until the screens attach the chart area stays empty.
class TChartWindowScreen {
public:
    virtual ~TChartWindowScreen() = default;
    // A new window: its chart images, panels and popup menu go onto the form.
    virtual void Created(TRirarForm& w) { (void)w; }
    // The window's reply arrived (result 0, 107, 108 or a failure); the window is made ready after.
    virtual void DataArrived(TRirarForm& w, TRecvMode mode, int result) { (void)w, (void)mode, (void)result; }
    // The window's request key changed: a new chart replaces the old one.
    virtual void NewChart(TRirarForm& w) { (void)w; }
    // The window was laid out again.
    virtual void Resized(TRirarForm& w) { (void)w; }
    // The window is released: its display switches go back into the settings.
    virtual void Releasing(TRirarForm& w) { (void)w; }
    // A period button was clicked (tag 1-6) in window w.
    virtual void PeriodClicked(TRirarForm& w, int tag) { (void)w, (void)tag; }
    // After a group search: the tick window's plain display has no indicator trend.
    virtual void SearchDone(TRirarForm& w) { (void)w; }
    // The window's group changed.
    virtual void GroupChanged(TRirarForm& w) { (void)w; }
    // Window w's popup menu toggle of this tag got the state v (also in the linked windows).
    virtual void MenuToggle(TRirarForm& w, int tag, bool v) { (void)w, (void)tag, (void)v; }
};

class TRirarForm : public QWidget, public MessageTarget {
    Q_OBJECT
public:
    explicit TRirarForm(TChartWindows& table);
    ~TRirarForm() override;

    WindowHandle Handle() const { return handle_; }
    TChartWindows& Table() const { return table_; }

    int Tag = 0; // slot in the table, also the window number (1-4)
    int32_t CodeNumber = kNoCodeNumber;
    QString CodeText; // 4 characters
    int32_t MarketDigit = 0;
    int32_t QuoteTime = 2147483647;
    // Read by the receive thread's cancel check: set by every close attempt; a running request
    // then ends with 108.
    std::atomic<uint8_t> ClosingRequested{0};
    uint8_t RequestFailed = 0;                // the dispatcher could not start the window's request
    std::atomic<uint8_t> ChartWindowReady{1}; // no request of the window is in flight
    int32_t ErrorCount = 0;
    // The tick window was following the market (自動更新 on) when the trading day changed: until
    // the new day's first trade a reply without ticks shows an empty chart and the window goes on
    // asking, where a window opened on a stock without trades shows the notice and stops.
    bool AwaitsDayTicks = false;
    uint8_t WindowActive = 0;
    uint8_t CodeTyped = 0;
    uint8_t ParaDialogOpen = 0;
    uint8_t PeriodClicked = 0;
    int32_t MinuteDays = 5;
    int32_t TrendChoice = 1; // 0 line drawing, 1 price trend, 2 indicator trend
    std::array<int32_t, 5> ShownTechSet{};
    // The cross-hair of the trend modes: last position on the chart image (2147483647 none).
    int32_t CursorX = 2147483647;
    int32_t CursorY = 2147483647;
    bool CursorFrozen = false;
    int GroupLetter = 1; // 1-4 = A-D, 0 none
    int WinState = 0;    // 0 normal, 1 maximised, 2 minimised
    QRect NormalBounds;  // null until the first show
    QRect PlaceAt;       // where the first show puts it (a restored window); null: the default place
    // The last reply's receive mode and result (KeepAlive and -1 before the first reply).
    TRecvMode LastReceiveMode = TRecvMode::KeepAlive;
    int LastResult = -1;

    // The chart engine, the target of the window's chart replies.
    std::unique_ptr<TRirarDraw> Engine;
    ChartReplyTarget* ReplyTarget() { return target_.get(); }
    int ChartMode() const { return Engine->ChartMode(); }
    int PeriodChoice() const { return Engine->IntervalKind(); }
    // Chart kind 0 tick, 1 minute, 2 daily, 3 weekly, 4 monthly; into the engine and the kind box.
    void SetChartMode(int kind);

    // Controls.
    QWidget* WinStatus = nullptr;
    QWidget* TitlePanel = nullptr;
    QLabel* RirarTitleLabel = nullptr;
    // The caption as far as it fits, shown in place of the title while the window is minimised.
    QLabel* MinimisedCaption = nullptr;
    QCheckBox* RirarUpDateBox = nullptr; // "自動更新"
    QWidget* SysCrlPanel = nullptr;
    QLabel* SysImage3 = nullptr; // minimise
    QLabel* SysImage2 = nullptr; // maximise
    QLabel* Label0 = nullptr;    // "×"
    QWidget* Panel5 = nullptr;
    QLineEdit* CodeEdit = nullptr;
    QToolButton* HisButton4 = nullptr; // "↓"
    QToolButton* QVCodeName = nullptr; // "？"
    QComboBox* ComboBox1 = nullptr;    // market box
    QComboBox* RirarModeBox = nullptr; // chart kind box
    QComboBox* RecvDaysBox = nullptr;  // minute days box
    QPushButton* QVSearch = nullptr;   // "検索"
    std::array<QToolButton*, 4> LinkButton{};
    QWidget* TopPanel = nullptr;
    QWidget* RirarSpanPanel = nullptr;
    std::array<QRadioButton*, 6> RirarTermBtn{};
    QWidget* MultCrlPanel = nullptr;
    std::array<QLabel*, 4> TileImage{}; // SysImage6 (tag 1), SysImage4 (2), SysImage5 (0), SysImage7 (3)
    QLabel* PrintDatePanel = nullptr;
    QWidget* BasePanel = nullptr; // the chart area
    QMenu* PopupMenu = nullptr;
    QMenu* HisPopup = nullptr;
    QAction* SpanMenuItem = nullptr; // "指標トレンド"
    QAction* SetMenuItem = nullptr;  // "登録指標", enabled exactly when SpanMenuItem is
    QAction* AutoUpDateMenu = nullptr;
    std::array<QAction*, 6> RirarTermMenu{};
    std::array<QAction*, 4> GroupMenu{};
    TTimer* InKeyTimer = nullptr;
    // Opens a popup menu at a screen point (replaced by tests).
    std::function<void(QMenu* menu, const QPoint& screen)> Popup;

    // Enter in the code box (or pressed for it by sender).
    void CodeEditKeyPress(TRirarSender sender);
    // 銘柄検索 and 銘柄履歴; without stock names both ask for them first (the reply presses again).
    void QVCodeNameClick();
    void HisButton4Click();
    // A history item: its code (and market) into the box, then Enter.
    void N00001Click(const QString& caption, int tag);
    // The group change to group k (1-4).
    void SetGroup(int k);
    // 自動更新 set from code: box, menu item and caption colour, without its click handling.
    void SetAutoUpdate(bool on);
    bool AutoUpdate() const;
    // The period buttons and menu items for period p of the chart mode, without their handlers.
    void SetPeriodButtons(int p);
    // Caption button l shows image-list image 0 maximise, 1 restore, 2 minimise.
    void paintCaptionButton(QLabel* l, int image);
    // The tiling buttons show only with more than one window open.
    void ShowTilingButtons(bool shown);
    // The controls of the window state: a minimised strip keeps only the caption and the
    // caption buttons.
    void ApplyWindowState();

    // MessageTarget: WM_QV_DATAREADY of the window's own requests.
    std::intptr_t handleMessage(uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildForm();
    void periodButtonClicked(int tag);
    void frameMouse(QObject* o, QEvent* e);

    TChartWindows& table_;
    WindowHandle handle_ = 0;
    std::unique_ptr<ChartEngineTarget<TRirarDraw>> target_;
    bool released_ = false;
    void fitMinimisedCaption();

    bool dragging_ = false;
    bool pressedOnTitle_ = false; // the move starts once the mouse moves, so a double click gets through
    QPoint dragFrom_;
    QPoint pressedAt_;
};

// What the table needs of the main window.
struct TChartWindowHost {
    std::function<bool()> MainClosing;
    std::function<bool()> MainBorderless;
    // A notice; seconds > 0 closes it by itself.
    std::function<void(const QString& title, const QString& line1, const QString& line2, int icon, int seconds)> Report;
    // 画面切り替え: the main window restored or shown.
    std::function<void()> ShowMain;
    // The work area the tilings and maximised windows fill (the screen's available area unless set).
    std::function<QRect()> WorkArea;
    // The stock search dialog in mode 3 for a window; returns the chosen code text (empty: none).
    std::function<QString(int window)> SearchStock;
    // A new window, before its first request (the main window puts it on the message bus).
    std::function<void(TRirarForm&)> WindowCreated;
    // The main window's toolbar on the screen (null while it is not shown): minimised strips keep
    // clear of it.
    std::function<QRect()> ToolbarArea;
};

class TChartWindows {
public:
    // tables: the dispatcher's reply tables the windows read (the all-names table).
    TChartWindows(TChartWindowHost host, TReplyTables& tables);
    ~TChartWindows();
    TChartWindows(const TChartWindows&) = delete;
    TChartWindows& operator=(const TChartWindows&) = delete;

    int Count() const { return count_; }
    // No more windows may open; from a table the notice goes by itself after 5 s, so that the
    // table stays usable.
    void TellLimit(bool fromTable) const;
    // The window of slot 1..Count, else nullptr.
    TRirarForm* Window(int slot) const;
    // Slot (1-4) of the window with this handle, 0 when none.
    int FindChartWindowByHandle(WindowHandle h) const;
    TRirarForm* WindowByHandle(WindowHandle h) const;
    void ForEach(const std::function<void(TRirarForm&)>& fn) const;
    // The open windows as guarded pointers, in slot order (a pump may free or move any of them).
    std::vector<QPointer<TRirarForm>> Snapshot() const;

    // The chart screens' part of every window; nullptr puts the do-nothing default back.
    void Attach(TChartWindowScreen* screen) { screen_ = screen ? screen : &none_; }
    TChartWindowScreen& Screen() const { return *screen_; }
    const TChartWindowHost& Host() const { return host_; }
    TReplyTables& Tables() const { return tables_; }

    // One per slot: a window occupies it and its first request went out.
    std::array<std::atomic<bool>, kMaxChartWindows> ChartWindowOpen{};
    // A group search or automatic update pass runs.
    std::atomic<bool> GroupBusy{false};
    // The chart windows' automatic update timer (the main window's RirarTimer).
    TTimer* RirarTimer = nullptr;

    // Opens a window for a code; with four open, tells the user and opens nothing.
    TRirarForm* OpenChartWindow(int32_t codeNumber, int32_t market, int kind, const QString& codeText);
    // Opens a window for a row of a table view (tableState 255: none shown).
    TRirarForm* OpenTableChartWindow(int kind, int32_t codeNumber, int32_t market, const QString& codeText,
                                     int tableState, int currentView);
    // Requests the window's chart data for its code and kind.
    void RequestRirarData(TRirarForm& w);
    // Reopens the windows saved at the last exit (when the setting keeps them).
    void RestoreChartWindows();
    // Every open window gets its closing flag.
    void SetClosingFlags();
    // Exit: the open windows' places into the saved slots (slot order, first record first).
    void SaveChartWindowSlots();
    // Exit: closes the open windows, slot 4 first.
    void CloseChartWindows();

    // Groups.
    bool IsSameGroup(int a, int b) const;
    bool IsLinked(int kind, int action, int a, int b) const;
    void SearchChartGroup(TRirarForm& w);
    void SearchLinkedWindow(TRirarForm& s, TRirarForm& t, bool fromTimer);
    void RirarTimerTimer();
    bool AutoUpdateChartWindows(int start);
    void ApplyLinkedAutoUpdate(TRirarForm& w);
    void CloseLinkedChartWindows(TRirarForm& w, int action);
    void TileChartWindows(TRirarForm& front, int arrangement);
    // Where window `slot` lies minimised: its strip along the top of the screen, below the main
    // window's toolbar where that lies at the top.
    QRect MinimisedStrip(int slot) const;
    void SetChartWindowState(TRirarForm& w, bool maximiseButton);
    // Runs or stops RirarTimer by the windows' 自動更新 boxes.
    void SyncRirarTimer();
    // Milliseconds a group pass waits after each window (tests and benches may shorten it).
    int GroupPassPumpMs = 200;

    bool MainClosing() const { return host_.MainClosing && host_.MainClosing(); }
    QRect WorkArea() const;

private:
    friend class TRirarForm;
    TRirarForm* createWindow();
    // A new window for the stock, shown and asked for its data; none past the window limit or
    // when the window went while asking. One opened from a table does not stay on top with a
    // borderless main window, and its limit notice goes by itself.
    TRirarForm* openWindow(int32_t codeNumber, int32_t market, const QString& codeText, bool fromTable, int kind);
    void release(TRirarForm* w);
    void prepareNewWindow(TRirarForm& w, int market, bool tableRule, int kind);

    TChartWindowHost host_;
    TReplyTables& tables_;
    std::array<TRirarForm*, kMaxChartWindows> windows_{};
    int count_ = 0;
    TChartWindowScreen none_;
    TChartWindowScreen* screen_ = &none_;
};

} // namespace qv
