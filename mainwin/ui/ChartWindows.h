#pragma once
// The separate chart windows TRirarForm as the main window uses them: the table of up to four
// open windows in slot order, opening, the data request of a window, the restore of the windows
// of the last run and the exit save of their places. Each window owns its chart engine and takes
// its own chart replies; its picture, panels and menus are drawn by the chart screens, so until
// they are attached the chart area stays empty.
#include "chart/model/RirarDraw.h"
#include "core/QVSockChart.h"
#include "platform/threads/WindowHandles.h"

#include <QString>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace qv {

class TChartWindows;

inline constexpr int kMaxChartWindows = 4;
inline constexpr int32_t kNoCodeNumber = 2147483647;

// Set while the chart windows' refresh runs its requests; the main window does not close then.
extern std::atomic<bool> RirarRefreshBusy;

// Item of a chart window's market box ("優先", "東証", "名証", "福証", "札証") for a market digit.
int MarketBoxItem(int market);

class TRirarForm : public QWidget, public MessageTarget {
    Q_OBJECT
public:
    explicit TRirarForm(TChartWindows& table);
    ~TRirarForm() override;

    WindowHandle Handle() const { return handle_; }

    int Tag = 0; // slot in the table, also the window number (1-4)
    int32_t CodeNumber = kNoCodeNumber;
    QString CodeText; // 4 characters
    int32_t MarketDigit = 0;
    uint8_t ClosingRequested = 0; // set by every close attempt; a running request then ends with 108
    uint8_t RequestFailed = 0;    // the dispatcher could not start the window's request
    uint8_t ChartWindowReady = 1; // no request of the window is in flight
    uint8_t CodeTyped = 0;
    int32_t MinuteDays = 5;
    // The last reply's receive mode and result (KeepAlive and -1 before the first reply).
    TRecvMode LastReceiveMode = TRecvMode::KeepAlive;
    int LastResult = -1;

    // The chart engine, the target of the window's chart replies.
    std::unique_ptr<TRirarDraw> Engine;
    ChartReplyTarget* ReplyTarget() { return target_.get(); }
    int ChartMode() const { return Engine->ChartMode; }
    // Chart kind 0 tick, 1 minute, 2 daily, 3 weekly, 4 monthly; into the engine and the kind box.
    void SetChartMode(int kind);

    // Controls.
    QLabel* RirarTitleLabel = nullptr;
    QLabel* Label0 = nullptr; // "×"
    QLineEdit* CodeEdit = nullptr;
    QComboBox* ComboBox1 = nullptr;    // market box
    QComboBox* RirarModeBox = nullptr; // chart kind box
    QComboBox* RecvDaysBox = nullptr;  // minute days box
    QPushButton* QVSearch = nullptr;   // "検索"
    std::array<QRadioButton*, 6> RirarTermBtn{};
    QWidget* BasePanel = nullptr; // the chart area
    QMenu* PopupMenu = nullptr;
    QAction* SpanMenuItem = nullptr; // "指標トレンド"
    QAction* SetMenuItem = nullptr;  // "登録指標", enabled exactly when SpanMenuItem is

    // Enter in the code box: the code (a fifth character is the market digit) is requested.
    void CodeEditKeyPress();
    // The chart screens attach the drawing of a reply here.
    std::function<void(TRecvMode mode, int result)> OnDataReady;

    // MessageTarget: WM_QV_DATAREADY of the window's own requests.
    std::intptr_t handleMessage(uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void setPeriodCaptions();

    TChartWindows& table_;
    WindowHandle handle_ = 0;
    std::unique_ptr<ChartEngineTarget<TRirarDraw>> target_;
    bool placed_ = false;
    QPoint dragFrom_;
};

// What the table needs of the main window.
struct TChartWindowHost {
    std::function<bool()> MainClosing;
    std::function<bool()> MainBorderless;
    std::function<void(const QString& title, const QString& line1, const QString& line2, int icon)> Report;
};

class TChartWindows {
public:
    explicit TChartWindows(TChartWindowHost host);
    ~TChartWindows();
    TChartWindows(const TChartWindows&) = delete;
    TChartWindows& operator=(const TChartWindows&) = delete;

    int Count() const { return count_; }
    // The window of slot 1..Count, else nullptr.
    TRirarForm* Window(int slot) const;
    // Slot (1-4) of the window with this handle, 0 when none.
    int FindChartWindowByHandle(WindowHandle h) const;
    TRirarForm* WindowByHandle(WindowHandle h) const;
    void ForEach(const std::function<void(TRirarForm&)>& fn) const;

    // One per slot: a window occupies it and its first request went out.
    std::array<bool, kMaxChartWindows> ChartWindowOpen{};

    // Opens a window for a code; with four open, tells the user and opens nothing.
    TRirarForm* OpenChartWindow(int32_t codeNumber, int32_t market, int kind, const QString& codeText);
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

    bool MainClosing() const { return host_.MainClosing && host_.MainClosing(); }

private:
    friend class TRirarForm;
    TRirarForm* createWindow();
    void release(TRirarForm* w);

    TChartWindowHost host_;
    std::array<TRirarForm*, kMaxChartWindows> windows_{};
    int count_ = 0;
};

} // namespace qv
