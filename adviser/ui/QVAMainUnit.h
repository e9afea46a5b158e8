#pragma once
// QVAdviser's main window TMainForm: three pages of four result grids (page A the day-trading
// conditions, pages B "買い候補株" and C "売り候補株" the market conditions), the four timers that
// drive every request (DataTimer, FileTimer, TickTimer, TimeLineTimer) with their lamps, the
// handling of each arrival (OnReceiveDone), automatic update stop and resume, the ticker, the
// grids' painting and interaction, and the hand-offs to the main program.

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "adviser/engine/AdviserFiles.h"
#include "adviser/engine/AdviserPages.h"
#include "adviser/engine/AdviserSchedule.h"
#include "adviser/engine/AdviserSettings.h"
#include "adviser/engine/QVASock.h"
#include "adviser/engine/TickerContent.h"
#include "platform/canvas/Rect.h"
#include "platform/threads/WindowHandles.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QAction;
class QDialog;

namespace qv {

struct TReplyTables;
class BrowserView;
class TStringGrid;
class TTimer;
} // namespace qv

namespace qv::adv {

class TTickerView;
class TTLForm;

// A panel that shows one line of caption, cut at its right edge when the panel is narrower (the
// title bars' condition names).
class TCaptionPanel : public QWidget {
    Q_OBJECT
public:
    explicit TCaptionPanel(QWidget* parent = nullptr);
    QString text() const { return text_; }
    void setText(const QString& t);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {20, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString text_;
};

// The controls of one grid and its title bar.
struct TGridView {
    QWidget* WakuPanel = nullptr; // the grid's frame (red while it is the active grid)
    QWidget* TitleBasePanel = nullptr;
    QComboBox* TitleBox = nullptr; // page A: the condition chooser
    TCaptionPanel* TitlePanel = nullptr;
    QLabel* TimePanel = nullptr;
    QCheckBox* AutoCheckBox = nullptr; // "自動更新"
    TStringGrid* Grid = nullptr;
    int anchorRow = 1;
    bool active = false;
};

class TMainForm : public QWidget, public MessageTarget, public AdviserHost {
    Q_OBJECT
public:
    TMainForm(TRegInfo& settings, TAdviserStore& store, const QString& dataFolder, QWidget* parent = nullptr);
    ~TMainForm() override;

    WindowHandle Handle() const { return handle_; }

    // MessageTarget
    std::intptr_t handleMessage(uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;
    // AdviserHost
    bool MainWindowClosing() override { return closing_; }
    void CloseMainWindow() override;
    void StopAutoUpdate() override;
    bool DebugMode() override { return debugMode_; }
    void ShowMessage(const QString& title, const QStringList& lines) override;
    // modal: returns once the user closed it (a message at the program's end).
    void ShowMessage(const QString& title, const QStringList& lines, bool modal);
    int StoreReply(int mode, int value, const QByteArray& payload, QString& successTrace) override;

    void OnReceiveDone(int mode, int result);
    void ResumeAutoUpdate();
    void SetTimerState(int timer, bool on);

    // Request starters; each returns whether a request was started.
    bool RequestIndexFile();
    bool RequestConditionFiles(int grid);
    bool RequestMarketFiles();
    bool RequestHistoryFile();
    bool RequestAdviceData();
    bool RequestMarketData();

    void DataTimerTimer();
    void FileTimerTimer();
    void TickTimerTimer();

    // Pages: 1 page A, 2 the market pages (market page 1 B, 2 C).
    void ShowPageA();
    void ShowMarketPage(int page);
    int PageKind() const { return pageKind_; }
    // 1 = page B, 2 = page C, 3 = the web page "厳選銘柄".
    int MarketPage() const { return webPageMark_ ? 3 : marketPage_; }
    bool WebPageShown() const { return pageKind_ == 2 && webPageMark_; }

    // Grids: page 0 A, 1 B, 2 C; grid 1-4.
    TGridView& View(int page, int grid) { return views_[size_t(page)][size_t(grid - 1)]; }
    TAdviserPage& Page(int page) { return pages_[size_t(page)]; }
    void FillGrid(int page, int grid, bool resetSort = false);
    void SelectGrid(int page, int grid, bool focusTitleBox = false);
    int SelectedGrid(int page) const;
    void ApplyColorScheme(int scheme);
    // The condition entry of a page-A grid (from its title), 0 for none.
    int ItemOfGridA(int grid) const;
    const TIndex2& Index() const { return index_; }
    const ExtractHistoryTable& History() const { return *history_; }
    bool IndexLoaded() const { return indexLoaded_; }
    bool UpdatesOver() const { return updatesOver_; }
    bool FirstFileArrived() const { return firstFile_; }
    const TErrorCount& AdviceErrors() const { return adviceErrors_; }

    // The timers.
    TTimer* DataTimer = nullptr;
    TTimer* FileTimer = nullptr;
    TTimer* TickTimer = nullptr;
    TTimer* TimeLineTimer = nullptr;

    // Top bar.
    QPushButton* QVSettingButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QPushButton* QVAHelpButton = nullptr;
    // The home-page address of the stock clicked last ("ﾎｰﾑﾍﾟｰｼﾞ表示").
    QString HomepageAddress;
    // Where addresses are opened (the desktop's browser; tests watch it).
    std::function<void(const QString&)> OpenAddress;
    QPushButton* DayTraSPBtn = nullptr;
    QPushButton* PositionSPBtn = nullptr;
    QLabel* SearchLabel = nullptr;
    QLabel* LogoImage = nullptr;
    // The trace window (LogoImage's double click).
    std::function<void()> OnShowTrace;
    QLineEdit* SearchEdit = nullptr;
    QPushButton* SearchBtn = nullptr;
    QPushButton* ClearBtn = nullptr;
    QPushButton* TimeLineBtn = nullptr;
    QLabel* SearchInfoLabel = nullptr;
    QWidget* OpePanel = nullptr;
    std::array<QPushButton*, 3> MarketSpBtn{};
    // The market pages' web page "厳選銘柄" (white, a pane of the service's pages).
    QWidget* MenuPanel = nullptr;
    BrowserView* MenuBrowser = nullptr;
    TTickerView* ScrImage = nullptr;
    // Debug panel and its lamps.
    QWidget* DebugPanel = nullptr;
    std::array<QLabel*, 4> Lamp{}; // Panel1-4
    QPushButton* TimerButton = nullptr;
    QPushButton* IndexBtn = nullptr;
    QPushButton* GetFileBtn = nullptr;
    QPushButton* ReceiveBtn = nullptr;
    QPushButton* Button1 = nullptr; // "ﾚｼﾞｽﾄﾘ初期"
    QLabel* DebugMsgPanel = nullptr;
    // Grid menus.
    QMenu* GridPopup = nullptr;
    // The time-line window.
    TTLForm* TimeLineForm() const { return timeLine_; }
    void TimeLineBtnClick();
    void QVSettingButtonClick();
    // The stock search of the page shown; refill: redraw the grids whose marks changed.
    int RunSearch(bool refill);
    void MarkFocusStocks(bool refill);
    // New titles of the change columns (RatioInfo), and the columns and fonts from the defaults.
    void ApplyRatioInfo();
    void ResetGridLayouts();
    void SetFontSetting(int tag);
    void EqualizePanels();
    std::vector<TFocusCode>& FocusCodes() { return focusCodes_; }
    const TTickerState& Ticker() const { return ticker_; }
    // Opens the settings dialog; tests answer it (modal otherwise).
    std::function<void(QDialog*)> OnDialog;

    // Hand-offs (the main program and the news reader).
    void ShowChartInMain(int kind);
    void ShowCompanyInMain();
    void SendBoardToMain(int selector);
    void ShowInNewsReader(int kind, int value1, int value2);
    bool WriteResultCodeList(int listNo, int page, int grid);
    bool WriteBoardCodeFile(int page, int grid);
    // Where the news reader is started from (the program's folder by default).
    QString ReaderProgram;
    // The message window; tests collect the messages instead.
    std::function<void(const QString&, const QStringList&)> OnMessage;
    bool SaveCsv(int page, int grid, const QString& path);

    const QString& DataFolder() const { return dataFolder_; }
    int TitleVariant(int kind) const { return variants_[size_t(kind)]; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildWindow();
    QWidget* buildPage(int page);
    // The record's nine panel sizes in splitter order (per page: lower row, upper right, lower right).
    std::array<int32_t*, 9> panelSizeFields();
    // A page's stored panel sizes onto its splitters, once, when the page has its size.
    void applyPanelSizes(int page);
    void buildGrid(int page, int grid);
    void setupGridColumns(int page, int grid);
    void setGridFont(TStringGrid* g);
    void refillAll();
    // The quote request of a page's rows and the ticker codes (advice or market data).
    bool requestQuotes(int pageIndex, int mode);
    int currentPageIndex() const { return pageKind_ == 1 ? 0 : marketPage_; }
    QString titleOf(int item) const;
    void fillTitleBoxes();
    void autoCheckClick(int page, int grid);
    void titleBoxChosen(int grid, int index);
    void prepareTickerCodes();
    void askServerDate();
    void rebuildTicker();
    QString gridFileName(int page, int grid) const;
    bool waitWhileBusy(TAdvFamily family);
    void replayPendingHandOff();
    bool receiveRunningFor(bool newsOnly) const;
    // The box for a code file that could not be written.
    void tellNotWritten(const QString& path);
    // The start of a chart or company hand-off: the selected grid's current row, after its list
    // was written. Empty when nothing is selected, or when a receive runs (the hand-off is then
    // held in pending_[slot] with `value`).
    struct TListPick {
        int CodeNo = 0;
        int Market = 0; // as the main program reads it (9 goes as 4)
        int ListNo = 0; // 0 when the list could not be written
        int Marked = 0;
        bool Written = false;
    };
    std::optional<TListPick> pickForListHandOff(int slot, int value);
    void traceLine(const QString& s);
    void buildMenus();
    void exportCsv();

    // Grid painting and interaction.
    void drawCell(int page, int grid, int col, int row, const TRect& rect, unsigned state);
    void gridMouseDown(int page, int grid, int button, unsigned shift, int x, int y);
    void gridMouseMove(int page, int grid, unsigned shift, int x, int y);
    void gridMouseUp(int page, int grid, int button, unsigned shift, int x, int y);
    void gridKeyDown(int page, int grid, uint16_t& key, unsigned shift);
    void gridDblClick(int page, int grid);
    // What a double click on a row does (the chosen chart or company hand-off).
    void gridRowAction(int page);
    void clearSelection(int page, int grid);
    void sortByColumn(int page, int grid, int col);
    void showWebPage();
    TCellContext cellContext(int page, int grid) const;
    int gridItem(int page, int grid) const;

    TRegInfo& settings_;
    TAdviserStore& store_;
    TReplyTables& tables_; // the code names (and the other reply tables) of the data server
    QString dataFolder_;
    WindowHandle handle_ = 0;
    bool closing_ = false;
    bool shownOnce_ = false;
    bool debugMode_ = false;
    bool logoutSent_ = false;
    int pageKind_ = 1;
    int marketPage_ = 1;
    // Set while the market pages show the web page; the grid pages stay 1 (B) or 2 (C).
    bool webPageMark_ = false;
    std::array<TAdviserPage, 3> pages_{};
    std::array<std::array<TGridView, 4>, 3> views_{};
    QStackedWidget* stack_ = nullptr;
    std::array<QSplitter*, 9> splitters_{}; // per page: rows, upper, lower
    // Per page: the stored panel sizes wait for the page's first layout at its size; halves when
    // the window took its default place.
    std::array<bool, 3> panelSizesPending_{};
    bool halfPanels_ = false;
    TIndex2 index_;
    std::unique_ptr<ExtractHistoryTable> history_;
    std::vector<TFocusCode> focusCodes_;
    std::array<int, kColumnKinds> variants_{};
    bool indexLoaded_ = false;
    bool firstFile_ = false;
    // The file cycle (amConditionFile or amMarketFile) whose last file, or the data that follows
    // it, is still due; 0 when none. Other cycles wait for it.
    int lastGrid_ = 0;
    // The data (amAdviceData or amMarketData) whose next good reply renews the rows' marks after
    // a cycle brought new rows; 0 when none.
    int marksDue_ = 0;
    bool updatesOver_ = false;
    bool marketClosed_ = false;
    bool tickerBasicLoaded_ = false;
    // The server date is asked from the ticker's refresh and again every while after: a new
    // trading day makes the ticker ask for full quotes, with that day's previous close.
    bool dateAsked_ = false;
    uint32_t dateAskTick_ = 0;
    bool tickerSwitch_ = false;
    bool tickerReload_ = true;
    bool afternoon_ = false;
    TErrorCount tickerErrors_, adviceErrors_, marketErrors_, fileErrors_;
    std::vector<TRequestEntry> tickerCodes_;
    std::vector<QString> tickerTexts_;
    std::vector<TTickerCode> tickerCodeTable_;
    std::vector<TTickerQuote> tickerQuotes_;
    TTickerState ticker_;
    TTLForm* timeLine_ = nullptr;
    uint16_t historyNote_ = 0;
    QAction* newItem_ = nullptr;
    QAction* tasseiItem_ = nullptr;
    std::array<int, 4> pending_ = {255, 255, 255, 255}; // chart, board, company, news
    QString readerCommand_;
    // Interaction state.
    int mouseDownRow_ = -1;
    bool headerPressed_ = false;
    bool dragging_ = false;
    int draggedCol_ = -1;
    QPoint pressPos_;
};

} // namespace qv::adv
