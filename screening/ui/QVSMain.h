#pragma once
// The screening program's main window: the menu bar with the four panel buttons and the small
// communication, options, help and close buttons, the search progress bar, and the four work
// panels (search, conditions, results, stock lists) with their button bars.

#include "screening/engine/ResultFiles.h"
#include "screening/engine/SearchDriver.h"
#include "screening/ui/ConditionCatalogue.h"
#include "screening/ui/QVSInfo.h"

#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <span>

class QLabel;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;

namespace qv {
class TStringGrid;
class TTimer;
struct TRect;
} // namespace qv

namespace qv::scr {

class TMainFrame;
class TResultGrid;
class TStockListPanel;
class TListGridPopups;

inline constexpr const char* kScreenApplicationTitle = "Quorvel スクリーニング [Version 2.40]";
inline constexpr const char* kScreenWindowCaption = "Quorvel スクリーニング Version 2.40";

// The windows other parts of the program open from this one (the condition editor, the copy and
// delete of numbered files, the add-to-list dialog, the result menus and the hand-off). Unset
// hooks leave their control without effect.
struct TMainFrameHooks {
    // The condition editor for the condition number; returns when it has closed.
    std::function<void(TMainFrame&, int condition)> OpenConditionEditor;
    // Copies condition `from` to `to` (kind 1 conditions) under its title.
    std::function<void(TMainFrame&, const QString& title, int from, int kind, int to)> CopyNumberedFile;
    // Deletes the conditions chosen in the condition list (delete mode).
    std::function<void(TMainFrame&)> DeleteConditions;
    // The add-to-list dialog in the mode (1 register the marked hits, 2 choose the target list);
    // returns its modal result.
    std::function<int(TMainFrame&, int mode)> ShowKekAddForm;
    // The result grid's pop-up menu at the global point.
    std::function<void(TMainFrame&, TResultGrid&, QPoint)> ResultMenu;
    // A double click on hit `hit` (0-based) of the grid.
    std::function<void(TMainFrame&, TResultGrid&, int hit)> HitDoubleClick;
};
TMainFrameHooks& MainFrameHooks();

// A panel's button bar: the mode radio buttons in white text (named prefix + 1..n, the first
// chosen; a click hands its mode 1..n to onMode), then the "実行" button named runName.
QPushButton* BuildModeBar(QWidget* bar, const char* prefix, std::span<QRadioButton*> radios,
                          std::span<const char16_t* const> captions, const char* runName,
                          std::function<void(int mode)> onMode, std::function<void()> onRun);

// The search progress bar: black, filled in fuchsia from the left.
class TSearchGauge : public QWidget {
public:
    explicit TSearchGauge(QWidget* parent = nullptr);
    void DrawSearchGauge(int low, int high, int position);
    int FilledLength() const { return filled_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    int filled_ = 0;
    int preparedWidth_ = -1;
};

class TMainFrame : public QWidget {
    Q_OBJECT
public:
    // programFolder: where the login library is loaded from and the ini file lies.
    TMainFrame(const QString& dataFolder, const QString& programFolder, QWidget* parent = nullptr);
    ~TMainFrame() override;

    TScreenData& Data() { return *data_; }
    TResultStore& Store() { return *store_; }
    const QString& DataFolder() const { return dataFolder_; }

    // ---- menu bar
    QWidget* MenuPanel = nullptr;
    QPixmap BGImage1; // the menu bar's background, drawn by the bar
    std::array<QPushButton*, 4> MainMenuButton{};
    QPushButton* SCommButton = nullptr;
    QPushButton* SMainteButton = nullptr;
    QPushButton* SHelpButton = nullptr;
    QPushButton* SCloseButton = nullptr;
    bool SmallButtonsRight() const { return smallRight_; }
    QWidget* SpcPanel1 = nullptr;
    QWidget* InfoPanel = nullptr;
    TSearchGauge* GaugeImage = nullptr;
    QWidget* FramePanel = nullptr;
    QWidget* BasePanel0 = nullptr;
    QStackedWidget* SubMenuStack = nullptr;
    QStackedWidget* PanelStack = nullptr;
    std::array<QWidget*, 4> SubMenuPanel{};
    std::array<QWidget*, 4> BasePanel{};

    // ---- search panel
    QWidget* SearchButtonPanel = nullptr;
    QPushButton* SpeedButton1 = nullptr; // 検索 / 中止
    QLabel* SLabel01 = nullptr;          // condition title
    QLabel* SLabel02 = nullptr;          // searched date
    QLabel* SLabel03 = nullptr;          // targets
    TResultGrid* ResultGrid0 = nullptr;
    QWidget* brinkPanel = nullptr;
    QLabel* brinkLabel = nullptr;

    // ---- condition panel
    std::array<QRadioButton*, 4> JknRadioBt{};
    QPushButton* SpeedButton2 = nullptr; // 実行
    QSplitter* JknSplitter = nullptr;
    QWidget* JknGrid2Panel = nullptr;
    TStringGrid* JknListGrid = nullptr;
    TStringGrid* JknCopyGrid = nullptr;
    QWidget* GridPanel = nullptr;
    TStringGrid* JknInfoGrid = nullptr;

    // ---- results panel
    QWidget* ResultButtonPanel = nullptr;
    QPushButton* SpeedButton5 = nullptr; // 検索結果表示
    QLabel* SLabel04 = nullptr;          // targets of the shown result
    QSplitter* KekDispSplitter = nullptr;
    TStringGrid* KekJknGrid = nullptr;
    QWidget* KekGridPanel = nullptr;
    TStringGrid* DetailsGrid = nullptr;
    TResultGrid* ResultGrid1 = nullptr;

    // ---- stock-list panel
    TStringGrid* RegListGrid = nullptr;
    QWidget* RegRightPanel = nullptr;
    TStringGrid* RegCodeGrid = nullptr;
    TStringGrid* RegCopyGrid = nullptr;
    TStockListPanel* StockPanel = nullptr;
    // Pop-up menus of the condition and detail grids (slots 2-5).
    TListGridPopups* ListPopups = nullptr;

    TTimer* Timer1 = nullptr;

    // ---- state
    int CurrentPanel = 0;
    int CurrentConditionNumber = 2147483647;
    int ConditionListMode = 1;
    int EditConditionNumber = 1;
    bool ResultShown = false;
    bool StopRequested = false;
    QString SearchTimeText;
    std::array<bool, 8> DataKindAvailable{};
    TConditionCatalogue Catalogue;
    TResultGrid* ActiveGrid() const { return activeGrid_; }
    TSearchDriver& Driver() { return *driver_; }
    bool Searching() const;
    // The communication window was opened in automatic mode by the last search start.
    bool LastCommAutomatic = false;

    // ---- operations
    bool CheckRequiredFiles();
    void MainMenuButtonClick(int n);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void JknRadioBtClick(int mode);
    void JknListGridClick();
    void OpenConditionEditor();
    void FillConditionListGrid(TStringGrid* grid, int mode);
    void FillResultConditionGrid();
    // Titles and widths of a grid showing a condition's rows (21 rows, 10 columns).
    void BuildConditionDetailHeader(TStringGrid* grid);
    // Re-applies the stored display settings of list slot 2-5 to its grids and their panel.
    void StyleListSlot(int slot);
    // Shows the rows of the condition in KekJknGrid's current row in DetailsGrid.
    void KekJknGridDblClick();
    // The add-to-list dialog; 1 when a target list was chosen (mode 2).
    int ShowKekAddForm(int mode);
    void SCommButtonClick();
    void SMainteButtonClick();
    // Positions the small buttons for the menu bar's width.
    void MenuPanelResize();
    // The saved result of the shown condition: its layout rewritten into its result file.
    void SaveShownResultLayout();
    // Runs the set-up and search synchronously for tests and the program (the set-up is modal).
    std::function<void(TMainFrame&)> BeforeSetupShown;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildMenuBar();
    void buildSearchPanel();
    void buildConditionPanel();
    void buildResultsPanel();
    void buildStockListPanel();
    void formCreate();
    void applyListGridStyles();
    // Colours, font and row height of a list grid from its slot's settings.
    void styleListGrid(TStringGrid* grid, int slot);
    void loadCodeTables();
    void setSearchButton(bool searching);
    void searchEnded(const TSearchOutcome& outcome);
    void setActiveGrid(TResultGrid* g);
    void restoreMainWindowPlace();
    void drawListGrid(TStringGrid* grid, int slot, int col, int row, const qv::TRect& rect, unsigned state);
    void fillConditionDetails(int number);
    int selectedNumber(TStringGrid* grid) const;
    void setupResultGrid(TResultGrid* g);

    QString dataFolder_;
    QString programFolder_;
    std::unique_ptr<TInfoFormSink> sink_;
    std::unique_ptr<TScreenData> data_;
    std::unique_ptr<TResultStore> store_;
    std::unique_ptr<TSearchDriver> driver_;
    TResultGrid* activeGrid_ = nullptr;
    bool firstSearchPanel_ = true;
    bool shown_ = false;
    bool smallRight_ = true;
    bool switching_ = false;
    int lastMenuWidth_ = 0;
    int rememberedCondition_ = 0;
    std::array<std::array<TColor, 29>, 10> slotColours_{};
};

} // namespace qv::scr
