#pragma once
// QVSmlton's main window TQVMainFrame: the server date, the optimiser's input panel, the progress
// panel with its stop button, the results of a sweep, the two timers and the WM_QV_DATAREADY
// dispatcher every data reply of the program passes through.

#include <QImage>
#include <QWidget>

#include <functional>

#include "chart/model/RirarDraw.h"
#include "chart/paint/UserObjects.h"
#include "core/protocol/QVSockRequest.h"
#include "platform/canvas/Rect.h"
#include "platform/threads/WindowHandles.h"
#include "simulation/engine/Optimiser.h"
#include "simulation/engine/RankingIndex.h"
#include "simulation/engine/ResultLists.h"
#include "simulation/engine/RuleChartTexts.h"
#include "simulation/engine/SimChartData.h"
#include "simulation/engine/SimSettings.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;

namespace qv {
class TImage;
class TStringGrid;
class TTimer;
} // namespace qv

namespace qv::sim {

class TLinkLabel;
class TRankingScreen;
class TURLLabel;

inline constexpr const char* kSimCaption = "Quorvel シミュレーションVersion 1.21";
inline constexpr const char* kSimApplicationTitle = "Quorvel シミュレーション[Version 1.21]";

// Proposed names of the CSV files: the result grids (technical 0: all technicals) and the rule
// chart's value grid of a technical and parameter.
QString OptimiserCsvName(int technical);
QString RuleChartCsvName(int technical, int parameter);

// The period table's five bar counts of a bar kind, smallest first, and their unit.
std::array<int, 5> PeriodChoices(TBarKind kind);
QString PeriodUnit(TBarKind kind);
// The session index codes whose bars are asked without a limit.
bool IsUnlimitedCode(int32_t code);
// Shares per trading unit: the reply's unit, replaced for the index codes.
int32_t GetTradeUnit(int32_t code, int32_t replyUnit);

class TQVMainFrame : public QWidget, public MessageTarget, public MarketDataHost {
    Q_OBJECT
public:
    // dataFolder: where the ranking files go; download: the named-file download (0 = success).
    TQVMainFrame(TSimSettings& settings, const QString& dataFolder, QWidget* parent = nullptr);
    ~TQVMainFrame() override;

    WindowHandle Handle() const { return handle_; }
    std::intptr_t handleMessage(uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;
    ChartReplyTarget* ChartTarget(WindowHandle) override { return &chartData_; }
    void ShowMessage(const QString& title, const QString& line1, const QString& line2, int icon) override;

    // The message window; tests record instead.
    std::function<void(const QString& title, const QStringList& lines, int icon)> OnMessage;
    // The named-file download (set by the program start); without it no file is fetched.
    std::function<int(const QString&)> Download;

    // Menu bar
    QLabel* DateImage = nullptr;
    // The job buttons, the ranking groups and the ranking grid
    TRankingScreen* Ranking = nullptr;
    // The back panel of a ranking's detail run
    QWidget* SMRCBackPanel = nullptr;
    QPushButton* SmTopbackButton = nullptr;
    // The links to the service's technical-explanation page
    TURLLabel* HelpURLLabel = nullptr;    // ヘルプ (menu bar)
    QPushButton* JobHlpBBtn = nullptr;    // menu bar
    TURLLabel* URLLabel19 = nullptr;      // 売買ルールはこちら (rule chart)
    TURLLabel* URLLabel18 = nullptr;      // 上記表の解説はこちら (all results)
    TURLLabel* URLLabel17 = nullptr;      // 売買ルールの解説はこちら (all results)
    TURLLabel* goteckroolurlbl = nullptr; // 売買サインの解説 (input page)
    // Opens an http(s) address in the browser; tests record instead.
    std::function<bool(const QString& url)> OpenUrl;
    QLabel* HikeLbl01 = nullptr;
    QWidget* BGImage2 = nullptr; // the banner
    QPushButton* JobEndBBtn = nullptr;
    // Optimiser input panel
    QWidget* Job01Pnl = nullptr;
    QLineEdit* ParaCodeEdit = nullptr;
    QComboBox* ParaMarketBox = nullptr;
    QComboBox* AshiCB = nullptr;
    QComboBox* ComboBox1 = nullptr; // period
    QComboBox* ComboBox2 = nullptr; // trade mode
    QPushButton* CanBtn = nullptr;
    QPushButton* QVCodeName6 = nullptr; // "？": the stock search
    QPushButton* HisButton6 = nullptr;  // "↓": the code history
    QMenu* HisMenu = nullptr;
    // Progress panel
    QFrame* MsgPanel = nullptr;
    QLabel* MsjLabel = nullptr;
    QPushButton* Button4 = nullptr;
    // Results
    QWidget* JobSecPanel = nullptr;
    QLabel* SimSTLabel = nullptr;
    QLabel* SListLabel1_v = nullptr;
    QLabel* SListLabel2_v = nullptr;
    QLabel* SListLabel3_v = nullptr;
    QLabel* SListLabel4 = nullptr;
    QLabel* Ashi2 = nullptr;
    QLabel* NowLabel = nullptr;
    QPushButton* Button2 = nullptr; // back
    // Sign explanations of the input page
    QLabel* Label17 = nullptr;
    QLabel* Label18 = nullptr;
    QLabel* Panel28 = nullptr;
    QListWidget* TKListBoxK = nullptr;
    QListWidget* TKListBoxU = nullptr;
    // The all-results page: best result, row count, technical links, IdxListGrid
    QWidget* JobTopPanel = nullptr;
    QWidget* BBSelectBasePanel = nullptr;
    QLabel* SNameLabel = nullptr;
    QLabel* ParamLabel = nullptr;
    QLabel* SprofitLabel = nullptr;
    QLabel* SprofitundLabel = nullptr;
    QLabel* Pfper = nullptr;
    QLabel* bscountLabel = nullptr;
    QLabel* wincountLabel = nullptr;
    QLabel* loscountLabel = nullptr;
    QLabel* winperLabe = nullptr;
    TImage* Image4 = nullptr;
    TLinkLabel* candlLabel = nullptr;
    std::array<QRadioButton*, 5> RadioButtons{}; // "上位10" ... "すべて"
    std::array<TLinkLabel*, kTechnicals + 1> URLLabels{};
    QLabel* KName3 = nullptr;
    QLabel* KName4 = nullptr;
    TStringGrid* IdxListGrid = nullptr;
    // The by-technical page
    QWidget* JobBotPanel = nullptr;
    QLabel* Label43 = nullptr;
    QLabel* NowLabel2 = nullptr;
    TStringGrid* IdxOneGrid = nullptr;
    // The rule chart
    QWidget* SimChartBasePanel = nullptr;
    QLabel* SimTableLabel1 = nullptr;
    QLabel* SimTableLabel1_s = nullptr;
    QLabel* SimTableLabel1_s2 = nullptr;
    std::array<QLabel*, 4> ChmkLabels{}; // "モード", "検証数", "期間", dates
    std::array<QLabel*, 4> ChmkValues{};
    QLabel* Labelmemo01 = nullptr;
    QLabel* Labelmemo02 = nullptr;
    QLabel* parabolabel = nullptr;
    std::array<QRadioButton*, 5> RdkikanButtons{};
    TImage* SimImage1 = nullptr; // chart
    TImage* SimImage2 = nullptr; // time axis
    TImage* SimImage3 = nullptr; // value scale
    QSplitter* SimChartSplitter = nullptr;
    QWidget* SimChartGridPanel = nullptr;
    TImage* SimChartGridImage = nullptr;
    TStringGrid* SimChartGrid = nullptr;
    TStringGrid* SimResultGrid = nullptr;
    TImage* ParaTotalImage = nullptr;
    TStringGrid* ParaGrid = nullptr;
    QMenu* PopupMenu1 = nullptr; // the result grids
    QMenu* SimChartPopup = nullptr;
    QMenu* SimChartGridPopup = nullptr;
    QMenu* SimChartImagePopup = nullptr;
    QMenu* ParaTotalImagePopup = nullptr;
    TTimer* Timer1 = nullptr;
    TTimer* SMuTimer = nullptr;

    bool ClosingRequested = false;
    const TOptimiser& optimiser() const { return optimiser_; }
    // The bars the last optimiser run swept.
    const TSimBars& sweptBars() const { return bars_; }
    const TReceiveErrorCounter& errorCounter() const { return errors_; }
    const TRankingIndex& rankingIndex() const { return ranking_; }

    void FormShow();
    void StartOptimalDiagnosis();
    void RunOptimalDiagnosis();
    void ShowJobPanel();
    void WMDataReady(int mode, int code);
    void DrawServerDate(int32_t date);
    bool GetIndexFile();
    // Ranking jobs: the job shown (0 optimiser, 1-3 ranking groups), the detail run of a ranking
    // row (its daily bars asked for, then one backtest of the row's technical and parameter
    // shown on the rule chart) and the back button of that run.
    void ShowJob(int job);
    void RequestRankingStockChart(int32_t code, int market, const QString& codeText);
    void RunRankingDetailDiagnosis();
    void SmTopbackClick();
    bool ResultOnScreen() const;
    void LeaveResult();
    bool RankingDetailShown() const { return rankingDetail_; }

    // Result lists and grids
    void ShowOptimiserResults();
    void FillResultList();
    void FillTechnicalList();
    void SetResultListRows(int tag);
    void ShowTechnicalResults(int t);
    void RestoreInitialOrder();
    void ShowCodeHistoryMenu();
    // A history menu item chosen: its caption and tag.
    void ChooseHistoryItem(const QString& caption, int tag);
    void ChangeOptimiserBarKind();
    void FillSignExplanationLists(int mode);
    const TResultViewState& views() const { return views_; }
    // Sort state of a grid column (grid 1 IdxListGrid, 3 IdxOneGrid): 0 none, 1 ascending, 2 descending.
    int ColumnSortState(int grid, int column) const;
    bool SortGuardSet() const { return sorting_ || sorted_; }
    int HoverRow() const { return hoverRow_; }
    // Rule chart
    void ShowRuleResultChart(int row, int grid, bool takeValues, int periodIndex, bool selectPeriod, bool best);
    void RepaintSimChart();
    bool PrintChartPicture(const QString& pdfPath = QString());
    bool PrintTradeHistory(const QString& pdfPath = QString());
    // The printer set-up and the margin dialog of the chart picture (grid false) or the grid print.
    void PrinterSetting(bool grid);
    void MarginSetting(bool grid);
    // Double-click on the banner: the borderless whole-screen window and back.
    void ToggleFullScreen();
    const TShownResult& shownResult() const { return shownResult_; }
    const TSimulationResult& simulationResult() const { return simResult_; }
    TRirarDraw& chartEngine();
    // CSV files and prints of the result grids ("CSVに保存", "印刷") and of the rule chart's value
    // grid ("ﾃﾞｰﾀをCSVで保存"); the save dialog can be replaced (the chosen path, empty on cancel).
    std::function<QString(const QString& title, const QString& proposedName, const QString& folder)> ChooseCsvFile;
    QAction* CSV1 = nullptr;
    QAction* PrintEffp = nullptr;
    QAction* CSV2 = nullptr;
    QLabel* PrintingPanel = nullptr;
    QLabel* PrintingPanel2 = nullptr;
    bool SaveOptimiserGridCsv();
    bool SaveRuleChartDataCsv();
    bool PrintResultGrid(const QString& pdfPath = QString());
    const QString& lastPrintTitle() const { return lastPrintTitle_; }
    // Argument 2: the main program's window as the bus names it; empty when not given.
    QString MainProgramWindow;
    // Double-click on the date: the trace window.
    void ShowTraceWindow();
    // The menu bar's banner as last drawn (the screen's width).
    const QImage& bannerPicture() const { return banner_; }
    // Trade marks drawn by the last paint (bar, buy).
    const std::vector<TTradeMark>& drawnMarks() const { return drawnMarks_; }
    // The four lines of the last trade summary picture, and the last chart picture printed.
    const QStringList& summaryText() const { return summaryText_; }
    // Where the summary's texts were drawn in its picture.
    QRect summaryTextRect() const { return summaryTextRect_; }
    const QImage& lastPrintPicture() const { return lastPrintPicture_; }
    bool CursorFrozen() const { return cursorFrozen_; }
    // The value grid's close column (where the trade signs go); 0 when it has none.
    int CloseColumn() const { return closeColumn_; }
    // The value grid's titles as last drawn over it: each title and its text's box, in the
    // grid's viewport coordinates.
    const QList<QPair<QString, QRect>>& valueTitlePlaces() const { return valueTitlePlaces_; }
    QPoint CursorPosition() const { return {cursorX_, cursorY_}; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // The reply tables of this program's dispatcher, taken once and handed to what the window builds.
    TReplyTables& replies_ = ReplyTables();
    void buildControls();
    void buildRanking(QWidget* menuBar);
    void showRankingGroups(bool on);
    void buildHelpLinks();
    // The technical-explanation page at the anchor of a link's tag (no anchor for -1).
    void openHelpPage(int tag);
    void fillPeriodBox();
    void message(const QString& title, const QStringList& lines, int icon = 2);
    void searchError(const QStringList& lines);
    void enableInput(bool on);
    void focusCode();
    void saveSettings();
    TBarKind barKind() const;
    int periodBars() const;
    TListTextContext listContext() const;
    void buildResultPages(QWidget* parent);
    void buildRuleChart(QWidget* parent);
    void buildChartMenus();
    void setupResultGrid(TStringGrid* g, bool all);
    void writeGridHeaders();
    void drawResultCell(TStringGrid* g, bool all, int col, int row, const TRect& rect);
    void pressResultCell(TStringGrid* g, bool all, int x, int y);
    void releaseResultCell(TStringGrid* g, bool all, int x, int y);
    void trackHover(TStringGrid* g, bool all, int x, int y);
    void fillBestResult();
    // A result row as filled: its record and profit rate.
    struct TFilledRow {
        RuleResult Record;
        double Rate = 0;
    };
    // Rows 1.. of the grid take their texts from `rows` when first read or drawn: a sweep fills
    // thousands of rows and few are looked at. The writer it returns serves rows shown again.
    std::function<void(int)> deferResultRows(TStringGrid* g, bool all, std::vector<TFilledRow> rows);
    void setSummaryLabels(int rows);
    void openChartAtRow(TStringGrid* g, bool all, int row);
    void paintRuleChart();
    void drawProfitCurve(const TTechCall& call);
    void drawTradeMarks();
    void fillValueGrid();
    void drawValueTitles();
    void fitGridWidth(TStringGrid* g, int columns, QWidget* alongside);
    void showTradeHistory();
    void showTradeSummary();
    void showResultStatistics(bool withData);
    void setupResultStatisticsGrid();
    void setupTradeHistoryGrid();
    void applyViewColours();
    void chooseViewSetting(int menu, int tag);
    TShownBars shownBars() const;
    int shownBarCount() const;
    QString stockName() const;
    int resultGridPoints() const;
    void moveChartCursor(int x, int y);
    void moveCursorToRow(int row);
    void drawValueCell(int col, int row, const TRect& r);

    TSimSettings& settings_;
    QString dataFolder_;
    WindowHandle handle_ = 0;
    bool shown_ = false;
    TSimChartData chartData_;
    TOptimiser optimiser_;
    TSimBars bars_;
    TReceiveErrorCounter errors_;
    TRankingIndex ranking_;
    bool running_ = false;
    // The last optimiser request: code number, market choice, 4-character code text.
    int32_t codeNumber_ = 0;
    int market_ = 0;
    QString codeText_;
    // The coming chart data are for a ranking row's detail run; the rule chart shows one.
    bool detailRequested_ = false;
    bool rankingDetail_ = false;
    TBarKind runKind_ = TBarKind::Day;
    int runMode_ = 0;
    int32_t runUnit_ = 1;
    // Result views
    TResultViewState views_;
    std::array<std::array<uint8_t, 28>, 9> sortState_{};
    std::function<void(int)> listRowWriter_; // IdxListGrid's, for rows a larger row count shows again
    int pressedCol_ = -1, pressedRow_ = -1;
    bool sorting_ = false, sorted_ = false;
    int hoverRow_ = -1;
    TStringGrid* hoverGrid_ = nullptr;
    int previousRow_ = 1;
    int rowTag_ = 4;
    // Rule chart
    TShownResult shownResult_;
    TSimulationResult simResult_;
    int rememberedGrid_ = 1, rememberedRow_ = 1;
    QString savedTitle_;
    bool chartShown_ = false;
    std::vector<TCatalogueRecord> catalogue_;
    std::vector<TTradeMark> drawnMarks_;
    TTradeHistory history_;
    QWidget* inputSigns_ = nullptr;
    int chartPeriod_ = 0;
    int heldDays_ = 0;
    int heldMinuteDays_ = 0;
    std::vector<double> profitSeries_;
    int cursorX_ = -1, cursorY_ = -1;
    bool cursorFrozen_ = false;
    bool fillingValues_ = false;
    int closeColumn_ = 0;
    QList<QPair<QString, QRect>> valueTitlePlaces_;
    QStringList summaryText_;
    QRect summaryTextRect_;
    QImage lastPrintPicture_;
    QAction* gridPrintSeparator_ = nullptr;
    QAction* gridPrintAction_ = nullptr;
    QAction* gridPrinterAction_ = nullptr;
    QAction* gridMarginAction_ = nullptr;

    // CSV files and prints of the result grids and the value grid.
    bool writeCsv(const QString& title, const QString& proposed, const TStringGrid* grid,
                  const std::vector<int>& skipped);
    void buildGridExportMenus();
    QString lastPrintTitle_;
    QImage banner_;
    void drawBanner();

    // Rule chart: the title, the evening rule of the last trade's marks, the crosshair as drawn.
    void showChartTitle();
    void addPriceSeries();
    TNewestMarkRule newestMarkRule() const;
    void eraseChartCursor();
    void drawChartCursor(int x, int y);
    void toggleChartCursorLock();
    TCursorValue cursorValue_;
    bool cursorDrawn_ = false;
    int drawnX_ = -1, drawnY_ = -1;
};

} // namespace qv::sim
