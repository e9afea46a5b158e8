#pragma once
// XKViewer's main window TForm1: the condition-list page (a web page of the service whose
// "page:" links open a group, tab, category and condition), the condition pages (two groups of
// eight tabs, the category and condition lists, the explanation pane), the result view (the hits
// of one server result with its market buttons) and the history window.

#include "viewer/engine/DownloadDataFile.h"
#include "viewer/engine/XKVDef.h"
#include "viewer/engine/XKVFio.h"

#include "screening/engine/QVSFio.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <functional>

class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace qv {
class BrowserView;
class TStringGrid;
struct TRect;
} // namespace qv

namespace qv::viewer {

class TTraceForm;
class TColorForm;
class TForm1;

inline constexpr const char* kViewerTitle = "スクリーニングビューア [Version 1.31]";

// The history window "　履歴" of one group; a double click reopens an entry.
class THistoryF : public QWidget {
    Q_OBJECT
public:
    THistoryF(TForm1* main, int group);
    QListWidget* ListBox1 = nullptr;
    QLabel* Label5 = nullptr; // "×"
    int Group;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void ListBox1DblClick();
    TForm1* main_;
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1(TRegInfo& settings, TDownloadConnection& connection, const QString& dataFolder, QWidget* parent = nullptr);
    ~TForm1() override;

    // ---- controls
    QWidget* MainTopPanel = nullptr;
    QLabel* Image2 = nullptr; // group-1 logo (double click: trace window)
    QLabel* Image3 = nullptr; // group-2 logo
    QWidget* OTimePanel = nullptr;
    QWidget* ButtonPanel = nullptr;
    QPushButton* SpeedButton2 = nullptr;  // 戻る
    QPushButton* SpeedButton1 = nullptr;  // 履歴
    QPushButton* QVGuideButton = nullptr; // ﾎｰﾑ
    QWidget* BasePanel1 = nullptr;        // condition pages
    QWidget* BasePanel2 = nullptr;        // result view
    QWidget* BasePanel3 = nullptr;        // condition-list page
    BrowserView* WebBrowser1 = nullptr;
    QTabBar* PageControl1 = nullptr;
    QTabBar* PageControl2 = nullptr;
    TStringGrid* StringGrid1 = nullptr; // categories
    TStringGrid* KekJknGrid = nullptr;  // conditions
    QWidget* Panel20 = nullptr;         // explanation pane
    QLabel* Panel26 = nullptr;          // "解説"
    QPlainTextEdit* Memo2 = nullptr;    // title part
    QPlainTextEdit* Memo1 = nullptr;    // body part
    QLabel* Image1 = nullptr;           // picture
    TStringGrid* ResultGrid = nullptr;
    std::array<QRadioButton*, 6> MarketButtons{}; // tags 1-6
    QLabel* TitleLabel = nullptr;
    QLabel* DateLabel = nullptr;
    QPushButton* Panel_1 = nullptr;      // 前引結果
    QPushButton* Panel_2 = nullptr;      // 大引結果
    QPushButton* Panel_4 = nullptr;      // 更  新
    QPushButton* SpeedButton3 = nullptr; // 条件一覧表へ戻る
    QWidget* Panel23 = nullptr;          // cover while a result opens
    QMenu* GridPopup = nullptr;          // result view
    QMenu* GridPopup1 = nullptr;         // condition lists
    QAction* N1 = nullptr;               // 色調設定 of the condition lists
    QAction* N7 = nullptr;               // 色調設定 of the result view
    QAction* Delete2 = nullptr;
    TTraceForm* Trace = nullptr;
    QPointer<THistoryF> History;

    // ---- state
    int CurrentGroup = 1; // 3 while the condition-list page is current
    int CurrentFace = 3;
    int DisplayState = 0;
    int LoadedIndex = kNoAction;
    std::array<int, 3> CurrentCategory{kNoAction, kNoAction, kNoAction}; // per group 1, 2
    std::array<int, 3> MarkedCondition{kNoAction, kNoAction, kNoAction};
    int ShownIndex = -1;
    QString ShownFile;
    int ShownCondition = 0;
    int KekTopRow = 1;
    int OpenedFrom = 0; // 1 page link, 2 click in the condition list
    int32_t BusinessDate = 0;
    int BusinessState = 0;
    bool Busy = false;
    bool NavigateFlag = true;
    bool FirstTabChange = true;
    bool HoverOn = false;
    int HoverRow = -1;
    bool BuildingTable = false;
    std::vector<int32_t> Calendar;
    TConditionIndex Index;
    TViewerResult Result;
    // Limit marks read as two digits (results of format 6 and later).
    bool LimitMarkFormat = true;
    std::vector<uint8_t> Marks; // per grid row
    int AnchorRow = 4;          // the row a Shift-click marks from
    bool HeaderPressed = false;
    bool Dragging = false;
    int PressX = 0;
    std::array<TColorRec, 4> StoredColors, WorkColors;
    std::array<THistoryList, 2> Histories;
    // HOMEPAGE.DAT, open from start to close; the home page of the hit under the popup.
    std::unique_ptr<scr::TScreenData> HomePages;
    QString HomePageUrl;
    QAction* VHPItem = nullptr;  // ﾎｰﾑﾍﾟｰｼﾞ表示
    QAction* MTouItem = nullptr; // スクリーニング銘柄登録
    // The add-to-list dialog with the marked hits (register mode); its modal result.
    int ShowKekAddForm();
    // "項目表示設定": the column chooser; unticked columns get width 0, ticked hidden ones their
    // default width.
    void MenuItem8Click();

    TRegInfo& Settings;
    TDownloadConnection& Connection;
    QString DataFolder;

    // The message box (title, three lines, icon); the test replaces it.
    std::function<void(const QString&, const QString&, const QString&, const QString&, int)> Message;
    // The page's address (the web base chosen by the user ID + "xkviewer/").
    QUrl ConditionListUrl() const;

    // ---- operations
    void ShowFacePanel(int p);
    void ShowFace(int f, bool flag);
    void ShowGroup(int g);
    void TabChange(QTabBar* sender);
    void FillCategoryList();
    void FillConditionList(int c);
    void ChangeInfo(int r);
    // A "page:" link: true when it was taken (G 0/1, T 0-8, R and N digits or blank).
    bool PageLink(const QString& address);
    void LoadState(); // WM_XK_LOADSTATE
    bool CheckHistry(int g, int t, int c, int i, int n, const QByteArray& name, int barKind, bool fromHistory);
    bool ViewRSL(const QString& name, bool resetWidths);
    void ViewItem(const QString& name, bool resetWidths);
    void BuildResultHeader();
    // Column count and widths by display position from the width table.
    void ApplyResultColumnLayout();
    // Hides grid column c, in the grid and in the width table.
    void DispwidthZero(int c);
    void OtherResult(int tag);
    void Reload();
    void SpeedButton2Click();
    void SpeedButton1Click();
    void SpeedButton3Click();
    void QVGuideButtonClick();
    void MarketClick(int tag);
    void ShowTrace();
    // The working colours of group 1's states follow the stored ones (the colour dialog edits those).
    void ApplyCustomColors();
    // Font of the display state's step, row height of its row-height step; with widen the shown
    // columns of the result grid get their default widths in the new font.
    void ApplyGridFont(int step, bool widen, TStringGrid* grid, int heightStep);
    // "色調設定": the colour dialog, then every list and grid recoloured.
    void N1Click();
    void Delete2Click();
    void DelItemClick();
    void TableMenuItem0sClick(int tag);
    // "印刷": the result without its hidden header row, rows 0-1 as the printed header, the row
    // height of the display state's settings, the code, name and limit-mark colours.
    void Print4Click();
    // "ﾌﾟﾘﾝﾀｰ設定": the printer set-up dialog with the stored orientation; OK keeps the printer's.
    void PSetupItemClick();
    // The set-up dialog (the system's by default); true on OK.
    std::function<bool()> RunPrinterSetup;
    // A click on a column title: sort state 0 -> 1 (ascending) -> 2 (reversed) -> 0 (code order).
    void SortByColumn(int id);
    void ClearSelectionArray();
    // The printed title line.
    QString PrintTitle(const QDateTime& now) const;
    int Download(const QString& name);
    int DataRow(int hit) const { return hit + 4; }
    // Hand-off of the marked hits to the main program: the code file first, then the message.
    void QVBISendGo(int kind);
    void DrawChartGo(int kind);
    void DrawCompGo();
    std::vector<int> MarkedHits() const;
    bool SaveCsv(const QString& file);
    void CloseHistoryWindow();
    // Key hook: Ctrl+Shift+F1 anywhere shows the trace window.
    bool eventFilter(QObject* o, QEvent* e) override;

signals:
    void resultShown();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildTop();
    void buildConditionPages();
    void buildResultView();
    void drawList(TStringGrid* g, int col, int row, const TRect& rect, unsigned state);
    void drawResult(int col, int row, const TRect& rect, unsigned state);
    // The result grid's double click and Enter: the double-click action of the display state.
    void markForPopup(int r);
    void resultDoubleClick();
    void kekMouseUp(int x, int y);
    // Opens the result of the condition list's row (a click on its name, Enter or Space).
    void openCondition(int row);
    void kekMouseMove(int x, int y);
    void categoryClick(int row);
    void applyListColors();
    void buildConditionPopup();
    void buildResultPopup();
    void resetColumnWidths(bool widths, bool order);
    void setResultButtonsEnabled(bool on);
    // Grid column of a column id (-1 when not shown) and the id shown in a grid column.
    int colOf(int id) const;
    int idOf(int col) const;
    void setCellIfChanged(int col, int row, const QString& text);
    // The grid's widths back into the width table by column id.
    void keepGridWidths();
    int defaultColumnWidth(int id) const;
    // The shown condition's bar kind (date cells of minute bars), 0 when none is shown.
    int barKind() const;
    const TColorRec& colors() const { return WorkColors[size_t(DisplayState)]; }
    const TConditionEntry* shownEntry(int category, int index) const;
    bool shown_ = false;
};

} // namespace qv::viewer
