#pragma once
// What the main window's helpers (board lists and code boxes, the chart code list's stepping, the
// view switch) and the view screens (chart screens, quote views) see of the main window: the state
// it shares with them, the controls and timers they drive, the view screens and the commands they
// run. TQVMainFrame implements it; the helpers and the screens never include its own header.

#include "mainwin/ui/ViewScreens.h"
#include "platform/threads/WindowHandles.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace qv {

class ShortcutDispatcher;
class TBoardLists;
class TChartMenus;
class TChartWindows;
class TQV_Slider;
class TRirarDraw;
class TRirarForm;
class TTimer;

class TMainFrameLink {
public:
    virtual ~TMainFrameLink() = default;

    // State.
    bool Closing = false;
    bool TickerCodesChanged = false;
    bool BoardAlarmActiveFlag = false;
    QString DataFolderPath; // ends with '/'
    // Auto-update boxes of ranking, market status and chart.
    bool RnUpDateBox = true, SpUpDateBox = true, MsUpDateBox = true, UpdateBox = true;
    // The chart code list handed over by the companions and the views.
    QStringList ChartCodeList; // from index 0 here; positions are 1-based
    int ChartCodePos = 0;
    QString ChartCodeListTitle;
    bool CodeNextSB = false, CodeBackSB = false, CodeListSB = false;
    bool CodeNextCI = false, CodeBackCI = false, CodeListCI = false;
    // The chart and company codes the views are to show.
    int ChartCodeNo = 0, ChartMarket = 0, ChartKind = 2;
    QString ChartCodeText;
    int CompanyCodeNo = 0;
    QString CompanyCodeText;

    // Controls and timers.
    std::array<QPushButton*, 8> ViewButtons{};
    // The views' search buttons, kept for their enabled state (disabled while a request runs).
    QPushButton *QVSearch1 = nullptr, *QVSearch2 = nullptr, *QVSearch3 = nullptr, *QVSearch4 = nullptr,
                *QVSearch5 = nullptr, *QVSearch6 = nullptr;
    QPushButton* QVMainteButton = nullptr;
    QPushButton* QVNewsButton = nullptr;
    TTimer *TickTimer = nullptr, *BoardTimer = nullptr, *Bd225Timer = nullptr;
    TTimer *CompanyTimer = nullptr, *ChartTimer = nullptr, *RankTimer = nullptr;
    // The pages of the eight views.
    QStackedWidget* ViewStack = nullptr;
    // The image under the main chart that carries the period slider.
    QLabel* ImageBar1 = nullptr;
    // Board lists, code boxes, registration, search and settings commands.
    TBoardLists* BoardLists = nullptr;
    // The function-key shortcuts.
    ShortcutDispatcher* Shortcuts = nullptr;
    // The view screens.
    TViewScreens Screens;
    // Lays the ticker panels out after the settings changed.
    std::function<void()> OnArrangeTickerPanels;

    // The main window as a widget (parent of the helpers' dialogs).
    virtual QWidget* Window() = 0;
    virtual WindowHandle Handle() const = 0;
    // The current view (0 board ... 7 company page; -1 before the first).
    virtual int CurrentViewNo() const = 0;
    virtual void MainMenuButtonClick(int view) = 0;
    // The board's and the 225 board's refresh.
    virtual void QVSearch1Click() = 0;
    virtual void QVSearch5Click() = 0;
    virtual void ShowMessage(const QString& title, const QString& line1, const QString& line2, int icon) = 0;
    // A three-line notice; where the reports are recorded (OnReport), lines 2 and 3 come as one,
    // joined by joint.
    virtual void ShowMessage3(const QString& title, const QString& line1, const QString& line2, const QString& line3,
                              int icon, QChar joint) = 0;
    virtual void ActivateNewsReader(int kind, int number, int value) = 0;
    virtual void PrinterSetting() = 0;
    virtual void Print3Click() = 0;
    // Whether the current view has no request running (the news reader waits for it).
    virtual bool IsViewIdle() const = 0;
    // The chart view's and the company page's code list buttons, and their next (tag 0) and back
    // (tag 1) buttons.
    virtual void CodeListSBClick() = 0;
    virtual void CodeNextSBClick(int tag) = 0;
    virtual void CodeNextCIClick(int tag) = 0;
    // Consecutive failures of a request family (the main chart counts its own).
    virtual int32_t& FailureCount(TRequestFamily family) = 0;
    // The chart view's menu items and splitters shared with the other views; null before they
    // are made.
    virtual TChartMenus* ChartMenuSet() const = 0;
    // The chart period slider; null once the window has shut down.
    virtual TQV_Slider* PeriodSlider() const = 0;
    // The main chart's engine.
    virtual TRirarDraw& MainChartEngine() = 0;
    // The separate chart windows.
    virtual TChartWindows& ChartWindowTable() const = 0;
    virtual int ChartWindowCount() const = 0;
    virtual void ForEachChartWindow(const std::function<void(TRirarForm&)>& fn) const = 0;
    virtual TRirarForm* OpenChartWindow(int32_t codeNumber, int32_t market, int kind, const QString& codeText) = 0;
    // A chart window for a row of a table view: chart kind 0-11, the table state shown (255 none).
    virtual TRirarForm* OpenTableChartWindow(int kind, int32_t codeNumber, int32_t market, const QString& codeText,
                                             int tableState) = 0;
};

} // namespace qv
