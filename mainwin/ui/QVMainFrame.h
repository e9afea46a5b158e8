#pragma once
// The main window TQVMainFrame: the eight views and their timers, the data-arrival dispatch of
// the main window's requests, the messages of the companion programs, the companion buttons and
// the shutdown. The views' own screens (board, tables, chart panel, company page) are drawn by
// their screens, reached through Screens; here a view with no screen attached shows an empty
// panel. Its helpers see it through TMainFrameParts, its screens through TMainFrameLink.
#include "chart/model/RirarDraw.h"
#include "mainwin/ui/MainFrameParts.h"
#include "mainwin/ui/MainFrameShell.h"
#include "mainwin/ui/ShortcutDispatcher.h"
#include "core/protocol/QVSockChart.h"
#include "core/protocol/QVSockRequest.h"
#include "core/vocabulary/RecvMode.h"
#include "mainwin/engine/MainHandlers.h"
#include "mainwin/ui/ChartWindows.h"
#include "platform/threads/WindowHandles.h"

#include <QString>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace qv {

class BusEndpoint;
class TBrowserPane;
class TChartMenus;
class TImage;
struct TMainStatus;
class TQV_Slider;
class TTickerImage;
class TTimer;

inline constexpr const char* kMainFrameClass = "TQVMainFrame";
inline constexpr const char* kMainFrameCaption = "Quorvel Version 4.75";

// The request family whose failure counter a reply moves: the mode's family (core/vocabulary/RecvMode.h);
// None for 23, 105 and 115, which belong to no family, and for the home-page files, which are
// counted by none.
TRequestFamily CountedFamilyOf(TRecvMode receiveMode);
// Consecutive failures per request family.
struct TFailureCounts {
    std::array<int32_t, kRequestFamilies> Counts{};
    int32_t& operator[](TRequestFamily f) { return Counts[static_cast<size_t>(f)]; }
    int32_t operator[](TRequestFamily f) const { return Counts[static_cast<size_t>(f)]; }
};
// Consecutive failures of a family before it is reported, by the Interval setting: the limit the
// companions count with.
inline int FailureLimit(int interval) { return ReceiveErrorLimit(interval); }

// A companion program beside the main program: the name it had, and its file here.
struct TCompanionProgram {
    const char* windowsName; // "QVSmlton.exe"
    const char* fileName;    // "qvsmlton"
};
extern const TCompanionProgram kCompanionPrograms[6]; // QVSmlton, QVReader, XKViewer, QVScreen, QVAdviser, QVMultiv
inline constexpr const char* kUpdaterFile = "autoupdate";


// The main chart's engine (about 5 MB of tables): the chart view's own once the view is attached,
// before that one of the window's own, made when first used through this one accessor (the chart
// screen and the chart replies come after the login, so the program's start does not wait for it).
class TMainChartEngine {
public:
    // The engine, made now if it is not yet; null once the window has shut it down or the chart
    // view has gone.
    TRirarDraw* get();
    TRirarDraw* operator->() { return get(); }
    TRirarDraw& operator*() { return *get(); }
    explicit operator bool() const { return !shutDown_; }
    bool made() const { return engine_ != nullptr || viewEngine_ != nullptr; }
    void reset();
    // The chart view's engine takes the place of the window's own; null: the view has gone.
    void adopt(TRirarDraw* engine);
    // Called once the engine is made (the window attaches its reply target).
    std::function<void(TRirarDraw&)> OnMade;

private:
    std::unique_ptr<TRirarDraw> engine_;
    TRirarDraw* viewEngine_ = nullptr;
    bool shutDown_ = false;
};

class TQVMainFrame : public QWidget,
                     public MessageTarget,
                     public MarketDataHost,
                     public TMainFrameParts,
                     public TShortcutHost {
    Q_OBJECT
public:
    // programFolder: where the companion programs are looked for (empty: the program's folder).
    explicit TQVMainFrame(const QString& programFolder = QString(), QWidget* parent = nullptr);
    ~TQVMainFrame() override;

    WindowHandle Handle() const override { return handle_; }
    QWidget* Window() override { return this; }
    TReplyTables& Tables() override { return replies_; }
    // Puts the window on the message bus (class TQVMainFrame). False with the reason when it cannot.
    bool RegisterOnBus(QString* error = nullptr);
    BusEndpoint* Bus() const { return bus_; }
    // The companions' hand-offs that come from now until the window's first show are kept and
    // carried out then (the start calls it before the window goes on the bus).
    void HoldHandOffsUntilReady() { holdHandOffs_ = true; }

    // State (besides what TMainFrameLink shares with the helpers).
    bool ServerDateShown = false;
    QString ServerDateDrawn; // the date the date label shows; a new trading day draws it again
    bool UpdateRequested = false;
    TFailureCounts ErrorCount;
    int32_t FailureCount(TRequestFamily family) const override { return ErrorCount[family]; }
    void SetFailureCount(TRequestFamily family, int32_t count) override { ErrorCount[family] = count; }
    QString StartRequest;
    QString ProgramFolderPath;

    // The separate chart windows, slots 1..ChartWindowCount() in order.
    std::unique_ptr<TChartWindows> ChartWindows;
    int ChartWindowCount() const override { return ChartWindows->Count(); }
    void AttachChartWindowScreen(TChartWindowScreen* screen) override { ChartWindows->Attach(screen); }
    bool ChartWindowsLinked(int kind, int action, int a, int b) const override
    {
        return ChartWindows->IsLinked(kind, action, a, b);
    }
    bool ChartWindowsGrouped(int a, int b) const override { return ChartWindows->IsSameGroup(a, b); }
    void SyncChartWindowTimer() override { ChartWindows->SyncRirarTimer(); }
    void ForEachChartWindow(const std::function<void(TRirarForm&)>& fn) const override { ChartWindows->ForEach(fn); }
    void OpenChartWindowFor(int32_t codeNumber, int32_t market, int kind, const QString& codeText) override
    {
        OpenChartWindow(codeNumber, market, kind, codeText);
    }
    // The window opened, for the main window's own use; null when none could open.
    TRirarForm* OpenChartWindow(int32_t codeNumber, int32_t market, int kind, const QString& codeText)
    {
        return ChartWindows->OpenChartWindow(codeNumber, market, kind, codeText);
    }
    // A chart window for a row of a table view: chart kind 0-11, the table state shown (255 none).
    TRirarForm* OpenTableChartWindow(int kind, int32_t codeNumber, int32_t market, const QString& codeText,
                                     int tableState)
    {
        return ChartWindows->OpenTableChartWindow(kind, codeNumber, market, codeText, tableState, CurrentViewNo());
    }
    void RestoreChartWindows() { ChartWindows->RestoreChartWindows(); }
    // The chart period slider, bound to the image under the main chart.
    std::unique_ptr<TQV_Slider> ChartSlider;
    // The image under the main chart that carries the period slider (the chart screen's once it is
    // attached).
    QLabel* ImageBar1 = nullptr;
    void SetPeriodSliderCursor(int kind) override;
    void AttachPeriodSliderImage(QLabel* image) override;

    // Controls (besides the view pages, the view buttons, the search, settings and news buttons,
    // which TMainFrameLink holds).
    QLabel* DateLabel = nullptr;
    QLabel* MessageLine = nullptr;
    QPushButton *QVSimulationButton = nullptr, *QVViewerButton = nullptr, *QVScreenButton = nullptr,
                *QVAdviserButton = nullptr, *QVMultiButton = nullptr, *QVHelpButton = nullptr, *SCloseButton = nullptr;
    TTimer *RirarTimer = nullptr, *LiveMsgTimer = nullptr;

    int CurrentViewNo() const override { return currentView_; }

    // Handlers.
    void MainMenuButtonClick(TViewNo view) override;
    void TickTimerTimer();
    void QVSearch1Click() override;
    void QVSearch5Click() override;
    void CompanyTimerTimer();
    void DataReady(TRecvMode receiveMode, int result);
    void ShowChartRequest(int64_t wParam, int64_t lParam);
    void ReloadBoardRequest(int64_t wParam);
    void ShowCompanyRequest(int64_t wParam, int64_t lParam);
    // Starts a companion (its button) with the reception number as its only argument.
    bool StartCompanion(int index, const QStringList& extraArgs = {});
    // Hands a stock (kind 1: code number, market) or a news item (kind 2: number, suffix) to a
    // running news reader, or starts the reader with the request on its command line.
    void ActivateNewsReader(int kind, int number, int value) override;
    QString ReaderCommand;
    // The list buttons of the chart view and the company page: opens or raises the code-list window.
    void CodeListSBClick() override;
    // The list button (chart view, company page) that asked for the stock names and reopens when
    // they arrive; a list button disabled for want of a list never asked.
    bool CodeListAskedNames = false, CodeListCIAskedNames = false;
    // The next (tag 0) and back (tag 1) buttons of the chart view and of the company page.
    void CodeNextSBClick(int tag) override;
    void CodeNextCIClick(int tag) override;
    // The quote ticker (codes of TICKCODE.DAT) and the message ticker.
    TTickerImage* ScrImage = nullptr;
    TTickerImage* ScrImage2 = nullptr;
    void LoadTickerCodes();
    void BuildQuoteTicker();
    // The information view's browser pane.
    std::unique_ptr<TBrowserPane> BrowserPane;
    void SendCloseNotice();

    // Reports (the modal message window unless replaced, e.g. by a test that records them; a
    // three-line message comes with lines 2 and 3 joined by a line break).
    std::function<void(const QString& title, const QString& line1, const QString& line2, int icon)> OnReport;
    // Runs once the window has closed for good (the program then ends).
    std::function<void()> OnClosed;
    // Runs at the end of the first show.
    std::function<void()> OnFirstShow;

    // MessageTarget
    std::intptr_t handleMessage(uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;
    // MarketDataHost
    bool MainWindowClosing() override { return Closing(); }
    void CloseMainWindow() override;
    void StopDataTimers() override;
    void ShowMessage(const QString& title, const QString& line1, const QString& line2, int icon) override;
    void ShowMessage3(const QString& title, const QString& line1, const QString& line2, const QString& line3, int icon,
                      QChar joint) override;
    // The same notice; seconds > 0 closes it by itself.
    void ShowTimedMessage(const QString& title, const QString& line1, const QString& line2, int icon, int seconds);
    // The debug mode's notices of the start's homepage files: one not fetched, the list saved.
    void TellHomepageFileFailed(const QString& file);
    void TellHomepageFileSaved();
    // The settings store could not be written at the close (told and traced).
    void TellSettingsNotSaved();
    // The company page's code has nothing to show.
    void TellNoCompanyData();
    int CurrentView() override { return currentView_; }
    bool BoardAlarmActive() override { return BoardAlarmOn(); }
    // Chart replies of this window's requests go into its own chart engine.
    ChartReplyTarget* ChartTarget(WindowHandle h) override;
    int ChartWindowSlot(WindowHandle h) override { return ChartWindows->FindChartWindowByHandle(h); }
    bool ChartWindowClosing(WindowHandle h) override;
    void MarkRequestFailed(WindowHandle h) override;

    // The main chart's engine, owned here; the chart view draws it. Made on first use.
    TMainChartEngine MainChart;
    TRirarDraw* MainChartEngine() override { return MainChart.get(); }
    void AttachMainChartEngine(TRirarDraw* engine) override;
    void ResetMainChartRange() override;
    TChartColors MainChartColors() override;
    QString MainChartHomePage() override;
    // The chart view's menu items and splitters, the 225 board's title, the company page's
    // splitters, the list tables' select-all and the tick history CSV.
    std::unique_ptr<TChartMenus> ChartMenus;
    void PopupChartMenu(QMenu* menu, const QPoint& screen) override;
    void Place225Board(QWidget* board) override;
    void InstallChartPage(const TChartPage& page) override;
    void InstallCompanyPage(QWidget* page, const TCompanyResults& results) override;
    void Set225Title(const QString& title) override;
    void PopupChartViewMenu(TChartViewPopup which, const QPoint& screen) override;
    QString AskSaveFile(const TSaveDialogRequest& request) override;

    // The screens' commands and questions on the view pages, the board lists and code boxes
    // (QVMainFrameDoor.cpp).
    void SetTimerEnabled(TFrameTimer timer, bool enabled) override;
    bool TimerEnabled(TFrameTimer timer) const override;
    void SetTimerInterval(TFrameTimer timer, int ms) override;
    bool SearchEnabled(int button) const override;
    void SetSearchEnabled(int button, bool enabled) override;
    void PlaceSearchButton(int button, const QString& caption, QBoxLayout* row) override;
    void WatchSearchButton(int button, QObject* receiver, std::function<void()> clicked) override;
    bool NewsButtonHidden() const override;
    void InstallViewPage(int view, QWidget* page) override;
    bool ViewPageShown(const QWidget* page) const override;
    QImage CurrentViewPicture() const override;
    void WatchViewPages(QObject* receiver, std::function<void(int view)> changed) override;
    TBoardRowState BoardRowState(int cell) const override;
    void SetBoardRowState(int cell, const TBoardRowState& state) override;
    int BoardListNo() const override;
    int Board225ListChoice() const override;
    void ReleaseBoardList(bool board225) override;
    void BoardTookOtherCodes() override;
    int CompanyMarket() const override;
    void SetCompanyCode(int32_t codeNo, const QString& codeText, int market) override;
    void Enable225CodeBox() override;
    void EnableRegister(TViewNo view, bool enabled) override;
    void DeferKey(int tag) override;
    bool KeyDeferred(int tag) const override;
    void PlaceChartStrip(const std::vector<QWidget*>& beforeName, const std::vector<QWidget*>& afterName) override;
    void AddToCompanyStrip(QWidget* control) override;

    // TShortcutHost
    std::optional<bool> FrameShortcutAction(const TKeyAction& a) override;
    TViewScreen& CurrentScreen() override { return Screens().OfView(currentView_); }

    // ---- frame handlers: debug servers, system commands, full screen, banner, printing,
    // keep-alive, sub-menu strip, ticker panels, news line, board alarm (QVMainFrameShell.cpp) ----
    TIPAddressInfoTable IPAddressInfoTable;
    QComboBox* DebugComboBox = nullptr;
    void LoadDebugServerList();
    void DebugComboBoxChange(int item);
    // A system command of the window menu (kScMinimize, kScRestore); others do nothing here.
    void WMSysCommand(int command);
    void BGImage2DblClick();
    void DateImageDblClick();
    void MenuPanelResize();
    void PrinterSetting() override;
    void Print3Click() override;
    void LiveMsgTimerTimer();
    void BGImage1MouseMove(int x, int y);
    void MenuCloseTimerTimer();
    // First show: the sub-menu strip stays in the menu bar only when it is fixed there.
    void PlaceSubMenuStrip();
    void ArrangeTickerPanels() override;
    void InfoPanelResize();
    void NewsButtonClick();
    // The chart view's news button: the chart stock's news in the news reader.
    void NewsReaderSBClick();
    void QVHelpButtonClick();
    // Whether the current view has no request running (the news reader waits for it).
    bool IsViewIdle() const override;
    // The ticker reply's news line into the message ticker (while NewsPending is above 0).
    void ShowNewsLine();
    // The board reply's alarm: the sound (PlayAlarm on) or every alarm marked stopped.
    void BoardAlarmSound();
    void FormDestroy();

    QWidget *Menu2Panel = nullptr, *InfoPanel = nullptr, *InfoPanel2 = nullptr, *SpacesPanel2 = nullptr;
    TImage *BGImage1 = nullptr, *BGImage2 = nullptr, *BGImage3 = nullptr;
    QPushButton* NewsButton = nullptr;
    int NewsButtonImage = 0; // 1: an unread notice
    TTimer* MenuCloseTimer = nullptr;
    uint32_t SubMenuHoverTick = 0;
    std::unique_ptr<TMainStatus> Status;
    bool FullScreenOn = false;
    QRect FullScreenRect;
    int BannerScreenWidth = 0;
    // Full screen switched on or off (the chart panel lays itself out again).
    std::function<void(bool on)> OnFullScreenChanged;
    // Where the printer set-up dialog runs (the system's unless replaced).
    std::function<bool()> RunPrinterSetup;

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    QWidget* BuildTickerPanels();
    void SetUpFrameHandlers();
    // The main window's own handlers on the chart page's news and company buttons and items.
    void wireChartPage();
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void placeCompanionButtons();
    void rearmTimers(TRecvMode mode, bool failed, int result);
    void startChain(TRecvMode mode, bool failed);
    int64_t busMessage(uint32_t msg, int64_t wp, int64_t lp);
    // Carries out a companion's hand-off; the answer its sender reads (platform/ipc/Messages.h).
    int64_t takeHandOff(uint32_t msg, int64_t wp, int64_t lp);
    // The hand-offs kept until the first show, carried out at its end.
    void takeKeptHandOffs();
    void loadResultList(int listNo, const QString& match, bool registered, bool companyTitle);
    void closeCompanionsForUpdate();
    TTimer* frameTimer(TFrameTimer timer) const;
    QPushButton* searchButton(int button) const;

    WindowHandle handle_ = 0;
    // The dispatcher's reply tables, taken once.
    TReplyTables& replies_ = ReplyTables();
    std::unique_ptr<ChartEngineTarget<TRirarDraw>> mainChartTarget_;
    BusEndpoint* bus_ = nullptr;
    int currentView_ = -1;
    bool firstShowDone_ = false;
    bool holdHandOffs_ = false;
    struct TKeptHandOff {
        uint32_t msg;
        int64_t wp, lp;
    };
    std::vector<TKeptHandOff> keptHandOffs_;
    bool viewSwitched_ = false;
    bool closed_ = false;
};

} // namespace qv
