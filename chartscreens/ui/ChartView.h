#pragma once
// The main window's chart view: the code strip, the kind and interval radios, the title line,
// the chart images, the order book and tick list, both value grids and the set buttons, on the
// main chart engine. Requests go out through the market-data client; replies come back through
// the main window's data-arrival dispatch to ChartDataArrived.

#include "chartscreens/engine/ChartArrival.h"
#include "chartscreens/engine/ChartTitle.h"
#include "chartscreens/engine/ValueGrid.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/ViewScreens.h"

#include <functional>

#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;

class QSplitter;

namespace qv {

class TChartMouse;
class TChartSliderView;
class TChartScreenMenus;
class TChartDetailPanel;
class TImage;
class TMainFrameLink;
class TRirarDraw;
struct TChartChange;
class TStringGrid;
struct TFont;
struct TRect;
enum class TChartEntrySender;

class TChartView : public QObject, public TChartScreen {
    Q_OBJECT
public:
    // InitChartScreen: builds the controls on the main window's chart page and code strip and
    // sets them up from the chart settings.
    explicit TChartView(TMainFrameLink& frame);
    ~TChartView() override;

    // The main chart's engine, which the view's tools and forms draw.
    TRirarDraw& Engine() { return e_; }
    // The view's page (the main window's handlers serve its items and splitters).
    TChartPage Page;

    // Controls.
    QLineEdit* CodeEdit2 = nullptr;
    QToolButton* HisButton2 = nullptr;
    QComboBox *ChartMarketBox = nullptr, *ChartModeBox = nullptr, *RecvDaysBox = nullptr;
    std::array<QToolButton*, 11> ChartBt{}; // [1..10]
    QToolButton* TechAddBt = nullptr;
    QWidget* ChartAshiPanel = nullptr;
    std::array<QRadioButton*, 5> PeriodRadios{}; // RadioButton6-10, index = chart kind
    QWidget* ChartSpanPanel = nullptr;
    std::array<QRadioButton*, 6> IntervalRadios{}; // RdButton1-6
    QWidget* ChartNamePanel = nullptr;
    TImage* TopImage = nullptr;
    QToolButton *CodeNextSB = nullptr, *CodeBackSB = nullptr, *CodeListSB = nullptr;
    QLabel* CListLabel = nullptr;
    QCheckBox *RightBox = nullptr, *UpdateBox = nullptr;
    QWidget* DrawPanel = nullptr;
    QLabel* NoDataLabel = nullptr; // the base panel's caption
    TImage *Image1 = nullptr, *Image2 = nullptr, *Image3 = nullptr;
    TImage* ItaImage = nullptr;
    QSplitter* TickBoardSplit = nullptr;
    QWidget *TrendPanel1 = nullptr, *TrendPanel2 = nullptr;
    TImage *TitleImg1 = nullptr, *TitleImg2 = nullptr;
    TStringGrid *ValueGrid1 = nullptr, *ValueGrid2 = nullptr;
    QMenu* HisPopup = nullptr;

    // State of the chart screen.
    bool ChartCodeEdited = false;
    int CurrentTechSet = 0;
    int TrendPaneMode = 0;
    bool ChartRelayoutPending = false;
    TRecvMode PendingZoomMode = TRecvMode::KeepAlive; // KeepAlive: no zoom waits
    int PendingZoomMarketKind = 0;
    bool NewChartFlag = false;
    int TickListRefresh = 0;
    TCurrentBarCarry Carry;
    bool FillInProgress = false;
    // What the range and trend fills last wrote, so a range change rewrites only what changed.
    TValueGridMemo ValueGridMemo;
    // The code, chart kind and interval the value grid listed last: another one opens at its newest bar.
    std::array<int, 3> ValueGridShows{-1, -1, -1};
    TTrendGridMemo TrendGridMemo;
    // The executions the tick list rows hold since its last whole write (newest first), with the
    // grid's revision and the price decimals then: an update moves them down and writes only
    // the new ones, in place of writing up to 15,000 rows at every update.
    struct TTickListMemo {
        std::vector<TListedTick> Shown, Now;
        uint64_t Revision = 0; // 0 = nothing to trust
        int Held = -1, DisplayDecimals = -1;
        bool IndexLike = false;
        // Where the rows still waiting for their texts get them (the grid's row writer's).
        std::shared_ptr<const TTickListSource> Waiting;
    } TickListMemo;
    int MarkerX = 2147483647; // x of the marked bar's line on the chart; 2147483647 none
    QString ChartNoticeText;  // the no-data caption of the last reply; empty when it showed data

    // Handlers.
    // Key of the code box: the key to insert (0 when consumed; Enter always is).
    char16_t CodeEdit2KeyPress(TChartEntrySender sender, char16_t key);
    void QVSearch4Click();

    // TChartScreen: the automatic update and a stock handed over by the main window (the chart of
    // the main window's code, market and kind), the reply, the deferred keys, the layout.
    void Search() override;
    void StepButtonsChanged() override { syncStepButtons(); }
    void DataArrived(TRecvMode receiveMode, int result) override { ChartDataArrived(receiveMode, result); }
    void ShowNoDataNotice(const QString& caption, bool blackText) override;
    void DeferredKey(int tag) override;
    void TakeSearchCode(const QString& code) override;
    void BasePanelResize() override;
    void Paint() override { BasePanelResize(); }

    void RequestMainChart();
    bool CheckChartKey();
    void ChartDataArrived(TRecvMode mode, int result);
    void RadioButton6Click(int kind);
    void RdButton1Click();
    void ChartModeBoxChange();
    void RecvDaysBoxChange();
    void UpdateBoxClick(bool moveFocus);
    void RightBoxClick();
    void ChartBt1Click(int tag);
    void HisButton2Click();
    void N00001Click(const QString& caption, int tag);
    // The radios and boxes of an interval; prepare: the engine takes the interval too.
    void SyncChartModeControls(int periodChoice, bool prepare = true);
    // What the engine takes for an interval: its kind and the days or bars it shows.
    TChartChange PeriodChange(int periodChoice) const;
    // The indicator set of this number (0: the price only) into the engine.
    void LoadIndicatorSet(int set);
    void SelectChartSetButton(int oldSet, int newSet);
    void EnableRightsOffBox();
    void DrawChartTitle(bool highlight);
    void DrawInfoPanel();
    void LayoutValueGrids();
    // Fonts and widths of the order book, tick list and detail panes from the pane settings.
    void LayoutTickAndInfoPanes();
    // One pane again after its menu item changed: 0 order book and tick list, 1 detail panel.
    void LayoutChartSidePanels(int which) override;
    // The detail panel's first height: the lines of the shown items.
    int InfoPanelHeight() const;
    // Full widths of the tick pane and the detail pane, set by LayoutTickAndInfoPanes.
    int TickPaneWidth = 0, InfoPaneWidth = 0;
    // Background of the side panes from the pane colour scheme.
    void ApplySidePaneColours();
    void ApplyChartBackground();
    // The auto-update box's caption: the "on" colour while the chart updates itself.
    void ColourUpdateBox();
    void DrawValueGridTitles(int which);
    void FillValueGrid();
    void FillTrendGrid();
    void ValueGrid1DrawCell(TStringGrid& grid, int col, int row, const TRect& rect, unsigned state);
    void TechAddBtClick();
    void TickGridDrawCell(TStringGrid& grid, int col, int row, const TRect& rect);
    void TickGridMouseWheel(bool down);
    void TickGridTopLeftChanged();
    // A row chosen in either grid marks its bar on the chart with a dotted line.
    void ValueGrid1SelectCell(TStringGrid& grid, int row);
    void PaintChart();

    // The chart tools (mouse tools, slider, menus), attached by InstallChartView; their
    // TChartScreen calls are defined with them (ChartViewTools.cpp).
    TChartMouse* Mouse = nullptr;
    TChartSliderView* Slider = nullptr;
    TChartScreenMenus* Menus = nullptr;
    TChartDetailPanel* Detail = nullptr;
    // Called at the end of DrawInfoPanel (the detail panel's stage).
    std::function<void()> InfoPanelDrawn;
    void SaveChartPicture() override;
    void SaveTableCsvAs() override;
    void SliderMouse(QEvent* e) override;
    void NamesArrived(bool arrived) override;
    QLineEdit* CodeBox() const override { return CodeEdit2; }
    int ChartEngineMode() const;
    bool CrosshairShown() const override;
    void SetSliderRange(int flag) override;
    bool Key(uint16_t virtualKey, TShiftState shift) override;
    bool sliderKey(uint16_t virtualKey);
    void DrawChartCrosshair() override;
    void RefreshChartCursor() override;
    // Called after each repaint of the chart image (the marks on it are gone).
    std::function<void()> ChartPainted;

    // The chart's indicator-set files and settings live in this folder (ends with '/').
    QString DataFolder() const;
    // Opens a popup menu at a screen point (replaced by tests).
    std::function<void(QMenu* menu, const QPoint& screen)> Popup;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TFont sidePaneFont() const;
    void buildCodeStrip();
    void buildChartPage();
    void setPeriodRadio(int kind);
    void showChartParts(bool shown);
    void sizeImages();
    // The stepping buttons as the main window's chart code list allows them.
    void syncStepButtons();
    // 自動更新 with the main window's flag, its handler left out.
    void setUpdateBox(bool on);
    // The no-data caption when the reply shows nothing of the chart asked for; true when shown.
    bool showNoDataCaption(TRecvMode mode, int result);
    // Whether a reply of this mode and result shows the no-data caption (what showNoDataCaption asks).
    bool replyShowsNoData(TRecvMode mode, int result) const;
    // The reply's records, no-data check and drawing, up to the final part of the arrival.
    void drawArrival(TRecvMode mode, int result);

    // The main chart's engine, which the view owns.
    std::unique_ptr<TRirarDraw> engine_;
    TMainFrameLink& f_;
    TRirarDraw& e_;
    bool attached_ = false;     // chart mouse and radio handlers attached
    bool syncing_ = false;      // radios checked from code
    bool nothingFound_ = false; // the last reply said the server has no data for the code
    int shownKind_ = -1;        // kind of the chart on screen; -1 none
    QString shownCode_;         // code and market digit of the chart on screen
    // The request running changes only the kind of the chart on screen, as the user asked in the
    // view: when it fails, the view shows that chart's kind again. A chart asked for otherwise (a
    // hand-off, another code) keeps its kind, and the retry asks for it.
    bool kindBack_ = false;
};

// Puts a chart view on the main window (which owns it) as its chart screen.
TChartView* InstallChartView(TMainFrameLink& frame);

} // namespace qv
