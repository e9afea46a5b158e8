#pragma once
// The stock-list panel of the screening window: the numbered stock lists on the left, the stocks
// of the chosen list on the right, the five modes of "実行" (new, edit, copy, delete, search
// target), row marks, and the hand-off of marked rows to the main program (board, list table,
// chart, company page) through the suite's one hand-off service.

#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QPushButton;
class QRadioButton;

namespace qv {
class TStringGrid;
struct TRect;
struct TListHandOff;
} // namespace qv

namespace qv::scr {

class TMainFrame;

class TStockListPanel : public QObject {
    Q_OBJECT
public:
    explicit TStockListPanel(TMainFrame& frame);

    std::array<QRadioButton*, 5> RadioButton{};
    QPushButton* SpeedButton4 = nullptr; // 実行
    QMenu* CodeListPopup = nullptr;
    QAction* CMI1 = nullptr; // ボード表示
    QAction* CMI2 = nullptr; // 一覧表示
    QMenu* ChartMenu = nullptr;
    QMenu* WindowMenu = nullptr;
    QAction* CMI6 = nullptr; // 企業情報表示
    QAction* CMI7 = nullptr; // ﾎｰﾑﾍﾟｰｼﾞ表示
    QAction* CMI9 = nullptr; // 全銘柄選択
    QMenu* ActionMenu = nullptr;
    QAction* CMI16 = nullptr; // ﾃﾞｰﾀをCSVで保存
    QMenu* RegListGridPopUp = nullptr;
    QAction* RegListEntry = nullptr;
    QAction* RegListDelete = nullptr;
    QMenu* ColourMenu = nullptr;
    QMenu* SizeMenu = nullptr;
    QMenu* StyleMenu = nullptr;
    QMenu* HeightMenu = nullptr;

    int Mode = 1;
    int SelectedListNumber = 0;
    // One mark per row of the code grid (entry i for row i + 1).
    std::vector<uint8_t> RegCodeMarks = std::vector<uint8_t>(6000, 0);
    QString HomePageUrl;
    // Replaceable for tests: opening an address, the CSV save dialog.
    std::function<void(const QString& address)> OpenAddress;
    std::function<QString(const QString& title, const QString& folder, const QString& name)> ChooseCsvFile;

    // At the window's creation: titles, widths, mode 1.
    void FormCreate();
    // The panel is shown: refill the list and re-apply the chosen mode.
    void Enter();

    void FillStockListGrid(TStringGrid* grid, int mode);
    void BuildStockListHeaders();
    void RadioButton1Click(int mode);
    void SpeedButton4Click();
    void RegListGridClick();
    void RegListEntryClick();
    void OpenCodeRegForm(int number, int mode);
    void DeleteSelectedLists();
    // Stock rows of the code grid (0 when the list is empty).
    int StockRows() const;
    std::vector<int> MarkedRows() const;
    void CMI1Click(int tableKind);
    void CDrawChartGo(int kind);
    void CMI6Click();
    void CMI9Click();
    void CodeListPopupPopup();
    void RegListGridPopUpPopup();
    void SaveCsv();

private:
    TListHandOff listHandOff(const std::vector<int>& marked);
    void buildButtons();
    void buildMenus();
    void drawCode(int col, int row, const TRect& rect, unsigned state);
    void drawList(TStringGrid* grid, int col, int row, const TRect& rect, unsigned state);
    void mouseDown(int button, unsigned shift, int x, int y);
    void mouseUp(int button, unsigned shift, int x, int y);
    void wheel(int delta);
    void setMark(int row, bool on);
    void dblClick();
    void applySlotLook();
    int listingKind() const;
    bool hasList(int number) const;
    QString listPath(int number) const;

    TMainFrame& frame_;
    int anchorRow_ = 1;
    int downRow_ = -1, downCol_ = -1;
    bool dataFolderIndexOpen_ = false;
};

} // namespace qv::scr
