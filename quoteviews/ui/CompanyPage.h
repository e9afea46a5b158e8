#pragma once
// The company page (view 7): the summary image, the two headings, the consolidated and single
// results grids, the related news and the results graph, drawn from the company record of
// request 89, in the page's own colours, font size and weight.

#include "mainwin/ui/CompanyResults.h"
#include "mainwin/ui/ViewScreens.h"
#include "platform/canvas/Rect.h"
#include "quoteviews/engine/CompanyRules.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QWidget;

namespace qv {

class TCanvas;
class TImage;
class TMainFrameLink;
struct TReplyTables;
class TStringGrid;

using TCompanyColors = std::array<int32_t, 24>;
// Fills the page's colours for scheme 0 (dark) or 1 (light); other schemes leave them as they are.
void SetCompanyColors(TCompanyColors& colors, int scheme);

// The page's metrics by font size 1-5 and weight.
struct TCompanyLayout {
    int Points, RowHeight, ColWidth, TitleHeight, PanelWidth, PanelHeight, SummaryWidth, SummaryHeight, GraphLeft,
        GraphRight, GraphBottom, PriceShift;
};
TCompanyLayout CompanyLayoutOf(int size, bool bold);

class TCompanyPage : public QObject, public TCompanyScreen {
    Q_OBJECT
public:
    // InitCompanyView: builds the page on the main window's company view.
    explicit TCompanyPage(TMainFrameLink& frame);
    ~TCompanyPage() override;

    // Controls.
    QScrollArea* ScrollBox3 = nullptr;
    QWidget* CompanyPanel = nullptr;
    TImage *CompanyImage = nullptr, *CompNewsImage = nullptr, *KesNewsImage = nullptr;
    QWidget* KesPanel = nullptr;
    TImage* TitleImage3 = nullptr;
    TStringGrid *KesStringGrid1 = nullptr, *KesStringGrid2 = nullptr, *NewsStringGrid = nullptr;
    // The results panels (KesStringGrid1 and 2 are theirs).
    TCompanyResults Results;
    QWidget* CompanyGraphPanel = nullptr;
    TImage *CompanyGraphImage = nullptr, *CompanyGImageL = nullptr, *CompanyGImageR = nullptr,
           *CompanyGImageB = nullptr;
    QPushButton *CodeNextCI = nullptr, *CodeBackCI = nullptr, *CodeListCI = nullptr; // on the page's tool strip
    QMenu* CompanyPopUp = nullptr;
    std::array<QAction*, 6> CompanyFontSize{}; // [1..5]
    QAction *CompanyFontStyleS = nullptr, *CompanyFontStyleL = nullptr;
    QAction *MenuItem30 = nullptr, *MenuItem31 = nullptr;
    QAction *TanKesGraph = nullptr, *RenKesGraph = nullptr, *KesDef = nullptr;
    QAction *CoChart = nullptr, *CoGoRirar = nullptr, *CoHomePage = nullptr, *CoTanKesGraph = nullptr,
            *CoPrint = nullptr, *NNews4 = nullptr, *MenuItem27 = nullptr;
    std::array<QAction*, 12> CoNWA{}; // by action code; there is no 7 (the page itself)
    QAction *CoScrollVis = nullptr, *CoScrollNotVis = nullptr, *CoPrinterSetup = nullptr, *CoMarginSetup = nullptr;

    // State.
    TCompanyColors CompanyColors{};
    TCompanyRecord Record; // the record drawn (a copy of the reply)
    bool CompanyPageDrawn = false;
    QString CompanyHomepageUrl;
    int RequestCount = 0; // company requests sent (tests)

    void RequestCompanyData();
    void FullRedraw();
    void DrawCompanySummary();
    void DrawCompanyTitles();
    void DrawCompanyOverview();
    void DrawResultsGraph();
    void ClearCompanyImages();
    void LayoutCompanyPanel(int size, bool bold);
    void LayoutCompanyGrids(int size, bool bold);
    void ApplyCompanyColors(int scheme, bool white) override;
    void CompanyFontSize5Click(bool weight, int tag);
    void MenuItem30Click(int tag);
    void TanKesGraphClick(int tag);
    void KesDefClick();
    void GoCompanyInfo1Click() override;
    void ShowCompanyPopupItems(bool show);
    void CoNWAClick(int tag);
    void CoScrollVisClick(int tag);
    // Prepares the page's popup and opens it at a screen point while a company is shown.
    void OpenCompanyPopup(const QPoint& screen) override;
    // The stepping buttons follow the main window's code list.
    void SyncStepButtons();

    // Opens a popup menu at a screen point (replaced by tests).
    std::function<void(QMenu* menu, const QPoint& screen)> Popup;

    // TCompanyScreen
    void Search() override { RequestCompanyData(); }
    void DataArrived(TRecvMode receiveMode, int result) override;
    void StepButtonsChanged() override { SyncStepButtons(); }
    QScrollArea* PageBox() const override { return ScrollBox3; }
    bool PageShown() const override { return CompanyPageDrawn; }
    QString HomepageUrl() const override { return CompanyHomepageUrl; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QWidget* panelViewport_ = nullptr; // ScrollBox3's viewport, as filtered
    void buildPage();
    void buildMenu();
    void fitPanel();
    void setupCanvas(TCanvas& c, int pointsLess = 0) const;
    void drawResultsCell(TStringGrid* g, int col, int row, const TRect& rect);
    void gridMouseUp(TStringGrid* g, bool right, QPoint p);
    void gridWheel(TStringGrid* g, int delta);

    TMainFrameLink& f_;
    TReplyTables& tables_; // the dispatcher's, handed on by the main window
    TCompanyLayout layout_{};
    int textHeight_ = 12;
    bool dragging_ = false;
    bool dragRight_ = false;
    QPoint press_;
};

TCompanyPage* InstallCompanyPage(TMainFrameLink& frame);

} // namespace qv
