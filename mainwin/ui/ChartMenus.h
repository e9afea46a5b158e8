#pragma once
// The smaller handlers of the main window: chart-view menu items and splitters, the company
// page's splitters, the 225 board's title switch, selecting all rows of a list table and saving
// the tick history as CSV. The settings and check states are kept here; the drawing they cause
// (side panels, chart paint, slider, 225 cells) goes to the chart and board screens through the
// main window's view screens, which do nothing until those screens attach.

#include "mainwin/ui/CompanyResults.h"
#include "mainwin/ui/ViewScreens.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QWidget;

namespace qv {

class TRirarDraw;
struct TReplyTables;
class TStringGrid;

// Width of the separator at the left of each side pane of the chart view.
constexpr int kSidePaneSplit = 2;

// atLayout of the chart's side windows: 3 both, 2 tick window only, 1 detail window only, 0 none.
int ChartSideLayout(bool tickShown, bool infoShown);

// Marks every row 1 .. last of the grid selected and redraws them.
void SelectAllTableRows(const TTableGridRef& table);

// What a save-file dialog is asked with.
struct TSaveDialogRequest {
    QString Title;
    QString InitialDir;
    QString Filter;     // "CSV files (*.csv)|*.csv"
    QString DefaultExt; // "csv"
    QString FileName;
};

// The tick history lines of a tick list grid: columns 1 and 2 trimmed and the first 9 bytes of
// column 3 trimmed, joined by ",". A row without any text is an empty grid row, not a tick.
QStringList TickHistoryLines(const TStringGrid& grid);

// The chart view's page: the top strip with the company, news and trend buttons, the chart image
// with the side panes (tick grid, detail pane) and the slider panel, the bottom panel and the popups
// with the main window's own items, between which the chart screens put theirs (the display
// toggles before MemoriLine, the data, colour, trend and margin items before LineToolsSep, the line
// tools before DayLineSep, the day-line items before PrintSep and the print items before JPEGLine,
// hidden with JPEGMode). The chart view makes its own; the main window makes a stand-in until then.
struct TChartPage {
    QWidget* ChartView = nullptr;
    QWidget* TopPanel = nullptr;
    QWidget* ChartSubMenuPanel = nullptr;
    QToolButton *TrendListSB = nullptr, *FinanceSB = nullptr, *NewsReaderSB = nullptr;
    QMenu* TrendPopup = nullptr;
    QSplitter* Splitter = nullptr;
    QWidget *ChartImage = nullptr, *SliderPanel = nullptr, *BottomPanel = nullptr;
    QWidget *ValuePanel = nullptr, *TickPanel = nullptr, *InfoPanel = nullptr;
    QToolButton *ChartCloseSB1 = nullptr, *ChartCloseSB2 = nullptr;
    TStringGrid* TickGrid = nullptr;
    QMenu* TickPopup = nullptr;
    QAction* N52 = nullptr;
    QMenu* ChartPopup = nullptr;
    QAction *GoCompanyInfo3 = nullptr, *NewsReaderItem = nullptr, *CHomePage = nullptr;
    QAction *TickItem = nullptr, *InfoItem = nullptr, *MemoriLine = nullptr, *TimeLine = nullptr, *SliderMenu = nullptr,
            *JPEGMode = nullptr;
    QAction *LineToolsSep = nullptr, *DayLineSep = nullptr, *PrintSep = nullptr, *JPEGLine = nullptr;
};

// Makes the page, its items checked and its panes shown from the chart settings.
TChartPage MakeChartPage();

// What the handlers need of the main window.
struct TChartMenuHost {
    std::function<TRirarDraw*()> Engine; // the main chart's engine (made on first use)
    QWidget* MainWindow = nullptr;       // client coordinates of the trend popup
    std::function<QString()> ChartCode;  // the chart's 4-character code
    std::function<void(const QString& title, const QString& line1, const QString& line2, int icon)> ShowMessage;
    // The view screens the drawing goes to (none: the defaults), and the view shown.
    const TViewScreens* Screens = nullptr;
    std::function<int()> CurrentView;
};

class TChartMenus : public QObject {
    Q_OBJECT
public:
    // tables: the reply tables whose 225 board codes the board redraw walks.
    TChartMenus(TChartMenuHost host, const TReplyTables& tables, QObject* parent = nullptr);
    ~TChartMenus() override;

    // Puts the chart view, the 225 board's title and the company page's results panels into the
    // view stack (pages 2, 6 and 7).
    void InstallViews(QStackedWidget* stack);
    // The chart view's own page takes the place of the stand-in here (the page then takes the
    // stand-in page's place in the stack).
    void AdoptChartPage(const TChartPage& page);
    // The company page's own page and results panels take the place of the stand-ins here (the
    // page then takes the stand-in page's place in the stack).
    void AdoptCompanyView(QWidget* page, const TCompanyResults& results);

    // The 225 board put under the title of its page.
    void Place225Board(QWidget* board);

    // Opens a popup menu at a screen point (replaced by tests).
    std::function<void(QMenu* menu, const QPoint& screen)> Popup;
    // Asks for the file to save; empty when the user cancels (replaced by tests).
    std::function<QString(const TSaveDialogRequest&)> SaveDialog;
    // A popup menu opened, and a file to save asked for, the ways above.
    void PopupMenu(QMenu* menu, const QPoint& screen);
    QString AskSaveFile(const TSaveDialogRequest& request);

    // Chart view.
    QWidget* ChartView = nullptr;
    QWidget* TopPanel = nullptr;
    QWidget* ChartSubMenuPanel = nullptr;
    QToolButton* TrendListSB = nullptr;
    QToolButton* FinanceSB = nullptr;    // the chart stock's company page
    QToolButton* NewsReaderSB = nullptr; // the chart stock's news in the news reader
    QAction* GoCompanyInfo3 = nullptr;   // 企業情報表示
    QAction* NewsReaderItem = nullptr;   // 関連ﾆｭｰｽ表示
    QAction* CHomePage = nullptr;        // ﾎｰﾑﾍﾟｰｼﾞ表示
    QMenu* TrendPopup = nullptr;
    QSplitter* Splitter = nullptr; // above the bottom panel
    QWidget* ChartImage = nullptr;
    QWidget* SliderPanel = nullptr;
    QWidget* BottomPanel = nullptr;
    QWidget* ValuePanel = nullptr; // the side panes beside the chart
    QWidget* TickPanel = nullptr;
    QWidget* InfoPanel = nullptr;
    QToolButton* ChartCloseSB1 = nullptr;
    QToolButton* ChartCloseSB2 = nullptr;
    TStringGrid* TickGrid = nullptr;
    QMenu* TickPopup = nullptr;
    QAction* N52 = nullptr; // 約定履歴csvに保存
    QMenu* ChartPopup = nullptr;
    QAction *TickItem = nullptr, *InfoItem = nullptr, *MemoriLine = nullptr, *TimeLine = nullptr, *SliderMenu = nullptr,
            *JPEGMode = nullptr;
    // Where the chart screens' items go: the display toggles before MemoriLine, the data, colour,
    // trend and margin items before LineToolsSep, the line tools before DayLineSep, the day-line
    // items before PrintSep and the print items before JPEGLine (hidden, with JPEGMode).
    QAction *LineToolsSep = nullptr, *DayLineSep = nullptr, *PrintSep = nullptr, *JPEGLine = nullptr;
    // 225 board.
    QWidget* Board225View = nullptr;
    QLabel* Label10 = nullptr;
    // Company page.
    QWidget* CompanyView = nullptr;
    QSplitter* CompanySplitter = nullptr; // handle 1 is Splitter1, handle 2 Splitter2
    QWidget *KesPanelSub1 = nullptr, *KesPanelSub2 = nullptr;
    QLabel *TitleImage1 = nullptr, *TitleImage2 = nullptr;
    TStringGrid *KesStringGrid1 = nullptr, *KesStringGrid2 = nullptr;
    // List tables.
    QMenu* TablePopup = nullptr;
    QAction* N46 = nullptr; // 全銘柄選択

    // Handlers.
    void TickItemClick(QAction* sender);
    void ChartCloseSB1Click(int tag);
    void MemoriLineClick(QAction* sender);
    void SliderMenuClick();
    void TrendListSBClick();
    void JPEGModeClick();
    void SplitterMoved();
    void Splitter1Moved(int tag);
    void Label10MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void N46Click();
    void N52Click();

    // Where TrendListSBClick opens the trend popup (screen coordinates).
    QPoint TrendPopupPoint() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void adoptChartPage(const TChartPage& page);
    void build225View();
    void buildCompanyView();
    void adoptCompanyResults(const TCompanyResults& results);
    void showSidePanels();
    const TViewScreens& screens() const;
    TRirarDraw* engine() const { return host_.Engine ? host_.Engine() : nullptr; }

    TChartMenuHost host_;
    const TReplyTables& tables_;
};

} // namespace qv
