#pragma once
// What the view screens (chart screens, quote views) see of the main window: the state it shares
// with them, the controls and timers they drive, the view screens, and the commands and questions
// by which they use the main window's parts (board lists and code boxes, view pages) without
// holding them. TQVMainFrame implements it; the screens never include its own header, nor
// MainFrameParts.h, what its own helpers see.

#include "core/vocabulary/RecvMode.h"
#include "core/vocabulary/ViewNo.h"
#include "mainwin/engine/BoardListRules.h"
#include "mainwin/engine/CodeHistory.h"
#include "mainwin/ui/ViewScreens.h"
#include "platform/threads/WindowHandles.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QBoxLayout;
class QImage;
class QLabel;
class QMenu;
class QPoint;
class QObject;
class QWidget;

namespace qv {

class TChartWindowScreen;
class TRirarDraw;
struct TChartColors;
struct TChartPage;
struct TCompanyResults;
class TRirarForm;
struct TReplyTables;
struct TSaveDialogRequest;

// The chart view's popups.
enum class TChartViewPopup { Chart, Tick };

// The auto-update boxes the main window keeps for the views.
enum class TAutoUpdate { Ranking, MarketLists, MarketIndices, Chart };

// The code the chart view shows: number, market digit, kind (0 tick ... 4 month) and text.
struct TChartCode {
    int32_t CodeNo = 0;
    int32_t Market = 0;
    int Kind = 2;
    QString Text;
};

// The chart code list (positions 1-based) with the next, back and list buttons of the chart view
// and of the company page.
struct TChartCodeSteps {
    TChartCodeList List;
    TStepButtons Chart;
    TStepButtons Company;
};

// The main window's timers the views drive.
enum class TFrameTimer { Board, Board225, Company, Chart, Rank };

class TMainFrameLink {
public:
    virtual ~TMainFrameLink() = default;

    // State the main window shares with its screens; the screens change it through the commands
    // below.
    bool Closing() const { return closing_; }
    void SetClosing(bool closing) { closing_ = closing; }
    bool TickerCodesChanged() const { return tickerCodesChanged_; }
    void SetTickerCodesChanged(bool changed) { tickerCodesChanged_ = changed; }
    // Whether the board's alarm keeps it refreshing behind the other views.
    bool BoardAlarmOn() const { return boardAlarmOn_; }
    void SetBoardAlarmOn(bool on) { boardAlarmOn_ = on; }
    QString DataFolderPath() const { return dataFolderPath_; } // ends with '/'
    void SetDataFolderPath(const QString& path) { dataFolderPath_ = path; }
    // The auto-update boxes of the ranking, the market view's lists and indices, and the chart.
    bool AutoUpdate(TAutoUpdate box) const { return autoUpdate_[size_t(box)]; }
    void SetAutoUpdate(TAutoUpdate box, bool on) { autoUpdate_[size_t(box)] = on; }
    // The code the chart view is to show.
    TChartCode ChartCode() const { return chartCode_; }
    void SetChartCode(const TChartCode& code) { chartCode_ = code; }
    // A code of the current kind.
    void SetChartCode(int32_t codeNo, const QString& codeText, int32_t market)
    {
        chartCode_.CodeNo = codeNo;
        chartCode_.Text = codeText;
        chartCode_.Market = market;
    }
    void SetChartKind(int kind) { chartCode_.Kind = kind; }
    void SetChartMarket(int32_t market) { chartCode_.Market = market; }
    // The chart code list handed over by the companions and the views, with the stepping buttons.
    TChartCodeSteps ChartCodeSteps() const { return chartCodeSteps_; }
    // The chart view's and the company page's buttons follow at once, whichever view is shown.
    void SetChartCodeSteps(const TChartCodeSteps& steps)
    {
        chartCodeSteps_ = steps;
        screens_.Chart().StepButtonsChanged();
        screens_.Company().StepButtonsChanged();
    }
    void SetChartCodeListTitle(const QString& title) { chartCodeSteps_.List.Title = title; }
    // The code the company page is to show.
    int32_t CompanyCodeNo() const { return companyCodeNo_; }
    QString CompanyCodeText() const { return companyCodeText_; }
    void TakeCompanyCode(int32_t codeNo, const QString& codeText)
    {
        companyCodeNo_ = codeNo;
        companyCodeText_ = codeText;
    }

    // The view screens; a screen attaches itself while it lives.
    const TViewScreens& Screens() const { return screens_; }
    template <class Screen>
    void AttachScreen(Screen* screen)
    {
        screens_.Attach(screen);
    }
    void DetachScreens() { screens_.DetachAll(); }
    // Lays the ticker panels out after the settings changed.
    virtual void ArrangeTickerPanels() = 0;

    // The main window as a widget (parent of the helpers' dialogs).
    virtual QWidget* Window() = 0;
    virtual WindowHandle Handle() const = 0;
    // The dispatcher's reply tables, which the main window takes once and hands on.
    virtual TReplyTables& Tables() = 0;
    // The current view (0 board ... 7 company page; -1 before the first).
    virtual int CurrentViewNo() const = 0;
    virtual void MainMenuButtonClick(TViewNo view) = 0;
    // The board's and the 225 board's refresh.
    virtual void QVSearch1Click() = 0;
    virtual void QVSearch5Click() = 0;
    virtual void ShowMessage(const QString& title, const QString& line1, const QString& line2, int icon) = 0;
    // A three-line notice; where the reports are recorded (OnReport), lines 2 and 3 come as one,
    // joined by joint.
    virtual void ShowMessage3(const QString& title, const QString& line1, const QString& line2, const QString& line3,
                              int icon, QChar joint) = 0;
    // The views' notices, each in its one wording.
    void TellPrintFailed();
    void TellSaveFailed(const QString& path);
    void TellListFileUnwritten(const QString& why);
    void TellReceiveError(int result, TRecvMode mode);
    void TellReceiveError(int result, TRecvMode mode, int32_t codeNumber);
    void TellNoTechCatalogue();
    void TellSettingsUnwritten(const QString& file);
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
    virtual int32_t FailureCount(TRequestFamily family) const = 0;
    virtual void SetFailureCount(TRequestFamily family, int32_t count) = 0;
    // The chart view's own page, whose items and splitters the main window's handlers serve and
    // whose news and company buttons it answers: the page takes the place of the view's page.
    virtual void InstallChartPage(const TChartPage& page) = 0;
    // A popup menu opened at a screen point, and a file to save asked for (empty when the user
    // cancels), as the main window's chart menus do it (tests replace both there).
    virtual void PopupChartMenu(QMenu* menu, const QPoint& screen) = 0;
    virtual QString AskSaveFile(const TSaveDialogRequest& request) = 0;
    // The chart view's popup of the chart, or of its side panes, opened so.
    virtual void PopupChartViewMenu(TChartViewPopup which, const QPoint& screen) = 0;
    // The chart period slider's cursor (SetSliderCursor's kinds; nothing once the window has shut down).
    virtual void SetPeriodSliderCursor(int kind) = 0;
    // The image under the main chart that carries the period slider, made by the chart screen: the
    // main window's slider takes its mouse events from it, and the window's stand-in goes.
    virtual void AttachPeriodSliderImage(QLabel* image) = 0;
    // The main chart's engine, which the chart view owns and draws: the main window's own handlers
    // and the main chart's replies use it until the view hands in null as it goes.
    virtual void AttachMainChartEngine(TRirarDraw* engine) = 0;
    // What the other views ask of the main chart: its range back to the latest bars (another
    // kind is to be shown), its colours and its stock's home page.
    virtual void ResetMainChartRange() = 0;
    virtual TChartColors MainChartColors() = 0;
    virtual QString MainChartHomePage() = 0;
    // The separate chart windows: their screen attached, whether two windows (by tag) are linked
    // for a kind and action or in one group, and their update timer following the windows' update
    // boxes.
    virtual void AttachChartWindowScreen(TChartWindowScreen* screen) = 0;
    virtual bool ChartWindowsLinked(int kind, int action, int a, int b) const = 0;
    virtual bool ChartWindowsGrouped(int a, int b) const = 0;
    virtual void SyncChartWindowTimer() = 0;
    virtual int ChartWindowCount() const = 0;
    // fn on each open window in slot order, skipping one closed meanwhile.
    virtual void ForEachChartWindow(const std::function<void(TRirarForm&)>& fn) const = 0;
    // Opens a chart window of a kind for a code (nothing when all windows are open).
    virtual void OpenChartWindowFor(int32_t codeNumber, int32_t market, int kind, const QString& codeText) = 0;

    // The main window's timers the views drive.
    virtual void SetTimerEnabled(TFrameTimer timer, bool enabled) = 0;
    virtual bool TimerEnabled(TFrameTimer timer) const = 0;
    virtual void SetTimerInterval(TFrameTimer timer, int ms) = 0;
    // The views' search buttons 1-6 (board, ranking, market view, chart, 225 board, company
    // page), disabled while their view's request runs. The ranking and the market view show
    // theirs in their strips (placed in a row, captioned as given) and watch their clicks.
    virtual bool SearchEnabled(int button) const = 0;
    virtual void SetSearchEnabled(int button, bool enabled) = 0;
    virtual void PlaceSearchButton(int button, const QString& caption, QBoxLayout* row) = 0;
    virtual void WatchSearchButton(int button, QObject* receiver, std::function<void()> clicked) = 0;
    // Whether the news reader's button is hidden (the reader is not there).
    virtual bool NewsButtonHidden() const = 0;

    // The view pages. A screen's own page takes the place of its view's page (the stand-in is
    // deleted); the page shown stays shown.
    virtual void InstallViewPage(int view, QWidget* page) = 0;
    // Whether a page is the one shown; the page shown as a picture (null when there is none).
    virtual bool ViewPageShown(const QWidget* page) const = 0;
    virtual QImage CurrentViewPicture() const = 0;
    // changed(view) runs whenever another page is shown, while receiver lives.
    virtual void WatchViewPages(QObject* receiver, std::function<void(int view)> changed) = 0;

    // The board lists and code boxes of the top strip.
    // A board cell's row state (cells 1-30; an empty state outside them), and its change.
    virtual TBoardRowState BoardRowState(int cell) const = 0;
    virtual void SetBoardRowState(int cell, const TBoardRowState& state) = 0;
    // The list the board shows (1-50, 255 none) and the 225 board's (0 built-in, 1-5, 255 none).
    virtual int BoardListNo() const = 0;
    virtual int Board225ListChoice() const = 0;
    // The board (or the 225 board) lost its list's codes: the list's button turns black, and no
    // list is chosen.
    virtual void ReleaseBoardList(bool board225) = 0;
    // The board took codes of no list: as ReleaseBoardList, and the board shows no list any more.
    virtual void BoardTookOtherCodes() = 0;
    // The company page's market choice; the company the page is to show, its code put in the
    // page's code box.
    virtual int CompanyMarket() const = 0;
    virtual void SetCompanyCode(int32_t codeNo, const QString& codeText, int market) = 0;
    // The company page's own page, with its results panels, which the main window's splitter
    // handler keeps at a title and one row: the page takes the place of the view's page.
    virtual void InstallCompanyPage(QWidget* page, const TCompanyResults& results) = 0;
    // The 225 board's page: the board (the screen's scroll box) put under the page's title, and the
    // title shown.
    virtual void Place225Board(QWidget* board) = 0;
    virtual void Set225Title(const QString& title) = 0;
    // The 225 board's code box with its name and history buttons usable again (the board was emptied).
    virtual void Enable225CodeBox() = 0;
    // The register button of the chart view or the company page.
    virtual void EnableRegister(TViewNo view, bool enabled) = 0;
    // A key repeated once the request running has ended (tag 1 the chart code box's Enter, 10 the
    // chart's set change), and whether one with that tag waits.
    virtual void DeferKey(int tag) = 0;
    virtual bool KeyDeferred(int tag) const = 0;
    // A view's own controls in its part of the top strip: the chart view's code box before the
    // code name button and the rest after it, Tab then going through the strip as it is laid out;
    // the company page's at the strip's end.
    virtual void PlaceChartStrip(const std::vector<QWidget*>& beforeName, const std::vector<QWidget*>& afterName) = 0;
    virtual void AddToCompanyStrip(QWidget* control) = 0;

private:
    bool closing_ = false;
    bool tickerCodesChanged_ = false;
    bool boardAlarmOn_ = false;
    QString dataFolderPath_;
    std::array<bool, 4> autoUpdate_{true, true, true, true};
    TChartCode chartCode_;
    TChartCodeSteps chartCodeSteps_;
    int32_t companyCodeNo_ = 0;
    QString companyCodeText_;
    TViewScreens screens_;
};

} // namespace qv
