#pragma once
// The pop-up menu of the screening window's two result grids: hand the marked hits to the main
// program, open a stock's home page, register hits into a stock list, delete and mark hits, reset
// the column layout, choose columns, change the grid's display settings and double-click action,
// save CSV, print, and set up the printer and margins. One menu per window; it acts on the grid
// it was opened on (the shown panel's grid).

#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <functional>

class QAction;
class QMenu;

namespace qv::scr {

class TMainFrame;
class TResultGrid;

class TResultPopup : public QObject {
    Q_OBJECT
public:
    explicit TResultPopup(TMainFrame& frame);
    // The window's menu, made on first use.
    static TResultPopup& Of(TMainFrame& frame);

    QMenu* GridPopup = nullptr;
    QAction* N4 = nullptr; // ボード表示
    QAction* N5 = nullptr; // 一覧表示
    QMenu* ChartMenu = nullptr;
    QMenu* WindowMenu = nullptr;
    QAction* N8 = nullptr;  // 企業情報表示
    QAction* N16 = nullptr; // ﾎｰﾑﾍﾟｰｼﾞ表示
    QAction* N6 = nullptr;  // 銘柄登録
    QAction* Delete2 = nullptr;
    QAction* N21 = nullptr; // 全銘柄選択 (hidden; Ctrl+A)
    QAction* N25 = nullptr; // 全銘柄消去
    std::array<QAction*, 3> TableMenuItem0s{};
    QAction* MenuItem8 = nullptr; // 項目表示設定
    QMenu* ColourMenu = nullptr;
    QMenu* SizeMenu = nullptr;
    QMenu* StyleMenu = nullptr;
    QMenu* HeightMenu = nullptr;
    QMenu* ActionMenu = nullptr;
    QAction* SaveCSV2 = nullptr;
    QAction* Print4 = nullptr;
    QAction* N10 = nullptr; // ﾌﾟﾘﾝﾀｰ設定
    QAction* N12 = nullptr; // ﾏｰｼﾞﾝ設定

    // The home page of the hit under the menu, looked up when it opens.
    QString HomePageUrl;
    // Replaceable for tests: opening an address, the CSV save dialog (title, folder, proposed
    // name; empty when cancelled).
    std::function<void(const QString& address)> OpenAddress;
    std::function<QString(const QString& title, const QString& folder, const QString& name)> ChooseCsvFile;

    // Opens the menu for the grid at the global point.
    void Popup(TResultGrid& grid, QPoint global);

    void GridPopuPopup();
    void ChartGo2Click(int kind);
    void DrawCompGo();
    void QVBISendGo(int tableKind);
    void N16Click();
    void N6Click();
    void Delete2Click();
    void N21Click();
    void N25Click();
    void TableMenuItem0sClick(int tag);
    void MenuItem8Click();
    void N14Click(int scheme);
    void MenuItem14Click(int tag);
    void N24Click(int tag);
    void N33Click(int tag);
    void NGwc9Click(int tag);
    void SaveCSV2Click();
    void Print4Click();
    void N10Click();
    void N12Click();

private:
    int slot() const;

    TMainFrame& frame_;
    TResultGrid* grid_ = nullptr;
};

// The header line of the code list written for a hand-off of hits: the search date, then the
// condition's title.
QByteArray ResultListHeader(TMainFrame& frame);

} // namespace qv::scr
