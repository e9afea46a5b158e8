#pragma once
// The signal-ranking screen of QVSmlton: the four job buttons, the three groups of ranking kinds,
// the ranking grid SMRankingGrid with its painting, selection, menu and chart column, the win-rate
// choice, and the hand-offs of the listed stocks to the main program.

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

#include "core/ui/HandOff.h"
#include "platform/canvas/Rect.h"
#include "platform/forms/Input.h"
#include "simulation/engine/SignalRankingFile.h"
#include "simulation/engine/SimSettings.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace qv {
class TStringGrid;
}

namespace qv::sim {

class TURLLabel;

inline constexpr int kSelectionRows = 9999;

class TRankingScreen : public QWidget {
    Q_OBJECT
public:
    TRankingScreen(TSimSettings& settings, const QString& dataFolder, QWidget* parent = nullptr);
    ~TRankingScreen() override;

    // The named-file download (0 = success).
    std::function<int(const QString&)> Download;
    // The message window and its question form (true on yes).
    std::function<void(const QString& title, const QStringList& lines)> OnMessage;
    std::function<bool(const QString& title, const QStringList& lines)> OnQuestion;
    // The code table's name of a code number (empty when unknown), and the request of the whole
    // table when it is still empty (the answer comes later; the ranking goes on).
    std::function<QString(int)> NameOf;
    std::function<void()> RequestNames;
    // Whether an optimiser result or a rule chart is on screen, and the main window's step back
    // from it; the job shown (0 optimiser, 1-3 ranking groups).
    std::function<bool()> ResultOnScreen;
    std::function<void()> LeaveResult;
    std::function<void(int job)> OnJob;
    // The chart column: the detail run of a ranking row's stock (code number, market, code text).
    std::function<void(int32_t code, int market, const QString& codeText)> OnDetailRun;
    // The server date (yyyymmdd) written into the result list files.
    std::function<int32_t()> ServerDate;
    // The save dialog of the CSV export: the chosen path, empty on cancel.
    std::function<QString(const QString& title, const QString& proposedName, const QString& folder)> ChooseCsvFile;
    // Opens an http(s) address in the browser.
    std::function<bool(const QString& url)> OpenUrl;
    // The explanation page at the anchor of a link's tag.
    std::function<void(int tag)> OpenHelp;

    // Menu bar job buttons (Tag 0-3)
    std::array<QPushButton*, 4> JobButtons{};
    // Group panels Job02Pnl-Job04Pnl with the kind labels JobLabel01-08
    QStackedWidget* Groups = nullptr;
    std::array<QWidget*, 4> JobPanels{}; // [0] the optimiser's place holder
    std::array<TURLLabel*, 9> JobLabels{};
    std::array<QLabel*, 3> HikeLabels{};
    // The ranking list panel
    QWidget* SMClientPanel = nullptr;
    QLabel* HyoudaiLBL = nullptr;
    QLabel* SMRIdxtitlelbl2 = nullptr;
    QLabel* SMRcountLbl = nullptr;
    QComboBox* HaniCBB = nullptr;
    TURLLabel* URLLabel20 = nullptr; // サイン対象銘柄リスト
    QPushButton* Button1 = nullptr;  // 戻る
    TStringGrid* SMRankingGrid = nullptr;
    QLabel* PrintingPanel5 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* HomePageItem = nullptr;
    std::array<QAction*, 2> BoardItems{};
    QAction* RegisterItem = nullptr;
    std::array<QAction*, 14> ChartItems{}; // by chart kind 0-4, 9-13
    QAction* CompanyItem = nullptr;
    QAction* SelectAllItem = nullptr;
    QAction* ClearAllItem = nullptr;
    std::vector<QAction*> ActionItems; // the double-click action's radio items
    QAction* CsvItem = nullptr;
    QAction* PrintItem = nullptr;

    void JobClick(int tag);
    void ShowRankingKind(int kind);
    int CurrentKind() const { return kind_; }
    int ShownKind() const { return shownKind_; }
    bool Selected(int row) const;
    int SelectedCount() const;
    const std::vector<SignalRankingRecord>& Records() const { return records_; }
    const SignalRankingHeader& Head() const { return head_; }
    const TRankingList& List() const { return list_; }
    const TSortMarks& SortMarks(int kind) const { return sortMarks_[static_cast<size_t>(kind)]; }
    int DoubleClickAction() const { return settings_.GridWCAction; }
    // Set for a second after a header sort, which blocks the next one.
    bool SortGuardSet() const { return sortGuard_; }
    // Whether the hand-offs work: records loaded and the head's count equals the records read.
    bool HandOffsEnabled() const;
    QString HomePage() const { return homePage_; }
    // The bus id of the new chart window last brought to the front (empty: none showed).
    QString FrontedChartWindow() const { return frontedChart_; }

    void DrawChartGo(int chartKind);
    void DrawCompGo();
    void QVBISendGo(int view);
    // Registers the selected rows' stocks into a numbered stock list (QVREG<nnn>.COD).
    void ShowKekAddForm();
    bool SaveRankingGridCsv();
    // Prints through the grid printing dialog; a path sends the pages to that PDF file.
    bool PrintRankingGrid(const QString& pdfPath = QString());
    void SelectAll(bool on);
    // Every end of a detail request (data, error, refusal) enables the grid again.
    void DetailRequestEnded();
    void OpenMenuAt(QPoint gridPos);

signals:
    void jobChanged(int job);

private:
    void buildControls();
    void setupGrid();
    void fillWinRateChoice(int kind);
    bool dispRankingKek(int kind);
    void fillGrid();
    void clearSelection();
    void setMark(int row, bool on);
    void drawCell(int col, int row, const TRect& rect);
    void markForPopup(int row);
    void pressCell(TMouseButton b, TShiftState shift, int x, int y);
    void releaseCell(TMouseButton b, TShiftState shift, int x, int y);
    void clickCell();
    void doubleClick();
    // What a double click on a row does (the chosen chart or company hand-off).
    void rowAction();
    // Only the row marked, and the anchor of Shift's range on it.
    void selectOnly(int row);
    void wheel(int delta, bool& handled);
    void requestDetail(int row);
    void sortByHeader(int col);
    void menuAboutToShow();
    TListHandOff listHandOff(const SignalRankingRecord& r) const;
    THandOffError ioError();
    // A new chart window of the stock: brought to the front once it shows, for at most 3 s.
    void waitForChartWindow(int codeNumber);
    std::vector<uint8_t> checkedRows() const;
    int recordOfRow(int row) const;
    void showGroup(int job);
    void message(const QString& title, const QStringList& lines);

    TSimSettings& settings_;
    QString dataFolder_;
    int kind_ = 0;
    int shownKind_ = 0;
    SignalRankingHeader head_;
    std::vector<SignalRankingRecord> records_;
    TRankingList list_;
    std::array<TSortMarks, 9> sortMarks_{};
    std::array<std::vector<uint8_t>, 9> selection_;
    std::array<int, 9> anchor_{};
    int pressCol_ = -1, pressRow_ = -1;
    int pressedHeader_ = -1;
    // An arrow key moves the current row: the marks follow it.
    bool keyMove_ = false;
    bool sortGuard_ = false;
    int previousRow_ = 1;
    int32_t indexDate_ = 0;
    bool kindBusy_ = false;
    bool boardWriting_ = false;
    QString homePage_;
    QString frontedChart_;
};

} // namespace qv::sim
