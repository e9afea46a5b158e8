#pragma once
// The ranking view (ランキング, view 3 of the main window): the strip with the market and item
// boxes, the search button, the title, the auto-update box and the time, and TableGrid1 with the
// stocks the server ranks first, refilled in the server's order from each ranking reply.

#include "mainwin/ui/ViewScreens.h"

#include <QObject>
#include <QPoint>

#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QMenu;
class QComboBox;
class QLabel;
class QWidget;

namespace qv {

class TMainFrameLink;
struct TReplyTables;
class TSharedTablePopup;
class TTableGridView;

class TRankingView : public QObject, public TRankingScreen {
    Q_OBJECT
public:
    explicit TRankingView(TMainFrameLink& frame);

    QWidget* RankPanel = nullptr;
    QWidget* RankTopPanel = nullptr;
    QComboBox* MarketBox2 = nullptr;
    QComboBox* ItemBox1 = nullptr;
    QLabel* Label7 = nullptr;
    QCheckBox* RnUpDateBox = nullptr;
    QLabel* TimePanel = nullptr;
    TTableGridView* Table = nullptr;
    int RankRows = 30;

    // The ranking request (the search button, the timer, the view being shown).
    void QVSearch2Click();
    void FillRankTable();
    // The auto-update box clicked: the timer runs exactly while it is checked.
    void RnUpDateBoxClick();
    // The box shows the main window's auto-update state (the dispatcher and shortcuts change it).
    void SyncUpdateBox();

    // The shared table popup as this view shows it, and its items of this view: "自動更新", the
    // ranking size ("ﾗﾝｷﾝｸﾞ銘柄数変更") and the item numbers (digits tag 0, texts tag 1).
    QMenu* RankPopup = nullptr;
    QAction* AutoGet = nullptr;
    std::array<QAction*, 4> N151{};
    std::array<QAction*, 2> ItemNumberItems{};
    void AutoGetClick();

    // TRankingScreen
    void Search() override { QVSearch2Click(); }
    void DataArrived(TRecvMode receiveMode, int result) override;
    // Page 4 action 0: the market and item of the assignment, then the request.
    bool ShortcutAction(const TKeyAction& a) override;
    // The strip again; an auto-update state changed elsewhere (a shortcut) acts as a click.
    void Paint() override;
    std::vector<int> SelectedRows() const override;
    int ListCount(int listKind) const override;
    TChartCodeRow ListRow(int row) const override;
    TTableGridRef CurrentTableGrid() override;
    bool SaveTableCsv(const QString& path) override;
    void PutTableLayouts(TSettingsSaveState& state) const override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void selectStoredLines();
    TMainFrameLink& f_;
    TReplyTables& tables_; // the dispatcher's, handed on by the main window
    TSharedTablePopup* popup_ = nullptr;
};

// Puts the ranking view on the main window's page 3 and attaches it as the ranking screen.
TRankingView* InstallRankingView(TMainFrameLink& frame);

} // namespace qv
