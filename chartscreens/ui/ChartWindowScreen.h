#pragma once
// The chart screens' part of the separate chart windows: each window's chart, time axis and value
// scale images, the trend header and value strip under the chart, the cross-hair of the trend
// modes, the reply handling with its title and no-data notice, the popup menu with the drawing
// tools, and the group actions that repeat a window's choice in the windows of its group.

#include "chartscreens/engine/ChartArrival.h"
#include "chart/paint/UserObjects.h"
#include "mainwin/ui/ChartWindows.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPrinter;

namespace qv {

class TImage;
class TParaForm;
class TMainFrameLink;

// One window's panels and drawing state, which the chart windows' screens keep from the window's
// opening until it goes.
struct TChartWindowPanels {
    explicit TChartWindowPanels(TRirarForm& w) : Form(w) {}
    TChartWindowPanels(const TChartWindowPanels&) = delete;
    TChartWindowPanels& operator=(const TChartWindowPanels&) = delete;

    TRirarForm& Form;
    QWidget* ChartPanel = nullptr;
    QWidget* ScalePanel = nullptr;
    QWidget* TrendPanel = nullptr;
    TImage* Image1 = nullptr;     // chart
    TImage* Image2 = nullptr;     // time axis
    TImage* Image3 = nullptr;     // value scale
    TImage* Image4 = nullptr;     // trend header
    TImage* RirarImage = nullptr; // value strip
    QLabel* NoDataLabel = nullptr;
    TCurrentBarCarry Carry;
    TCursorValue CursorValue;
    bool LinesShown = false;
    int DrawnX = 0, DrawnY = 0;
    bool Drawing = false;
    QPointer<TParaForm> ParaForm;

    // Menu items.
    QAction *NNews = nullptr, *ACHomePage = nullptr, *Amikake = nullptr, *Rirar1 = nullptr, *Rirar2 = nullptr,
            *Rirar4 = nullptr, *RirarVWap1 = nullptr, *RirarVWap2 = nullptr, *Rirar5 = nullptr, *ViewHiLow = nullptr,
            *RightsMenu = nullptr;
    std::array<QAction*, 3> Trend{};
    QMenu* NShihyou = nullptr;
    std::array<QAction*, 2> ColourItems{}; // 背景を暗くする, 背景を明るくする
    std::array<QAction*, 3> RightOpen{};
    QMenu* Line1 = nullptr;
    std::array<QAction*, 4> LinePen{};
    QAction *Line2 = nullptr, *Line3 = nullptr, *Print1 = nullptr;
    QMenu *RirarTerm = nullptr, *GroupSub = nullptr;
    // The last printed page (for tests and the print path).
    QImage LastPage;
};

class TChartWindowScreens : public QObject, public TChartWindowScreen {
    Q_OBJECT
public:
    explicit TChartWindowScreens(TMainFrameLink& frame);
    ~TChartWindowScreens() override;

    // TChartWindowScreen.
    void Created(TRirarForm& w) override;
    void DataArrived(TRirarForm& w, TRecvMode mode, int result) override;
    void NewChart(TRirarForm& w) override;
    void Resized(TRirarForm& w) override;
    void Releasing(TRirarForm& w) override;
    void PeriodClicked(TRirarForm& w, int tag) override;
    void SearchDone(TRirarForm& w) override;
    void GroupChanged(TRirarForm& w) override { SyncGroupCursorFreeze(w); }
    void MenuToggle(TRirarForm& w, int tag, bool v) override { ApplyLinkedMenuToggle(w, tag, v); }

    // What the screens keep for a window; null for a window that has gone.
    TChartWindowPanels* PanelsOf(const TRirarForm& w) const;

    // The window's drawing.
    void LoadWindowTechSet(TRirarForm& w, int set);
    // setTaken: the engine has already taken the window's set with the change it prepared.
    void RedrawChartWindow(TRirarForm& w, int set, bool replay, bool setTaken = false);
    // What the engine takes for the window's interval: the minute days held or the period's bars.
    static TChartChange WindowPeriodChange(const TRirarForm& w);
    // The window's indicator set n (none on 1-tick charts) as part of a change.
    void AddWindowSet(TChartChange& change, const TRirarForm& w, int n) const;
    // What the engine takes where the window shows a reply: the interval's bars, the volumes, the
    // price range and the set shown (n).
    TChartChange arrivalChange(const TRirarForm& w, int n) const;
    void ApplyPeriodChange(TRirarForm& w);
    void DrawTrendHeader(TRirarForm& w, int trendChoice);
    void DrawQuotePanel(TRirarForm& w);
    void DrawChartCursor(TRirarForm& w, int x, int y);
    void ReplayChartCursor(TRirarForm& w);
    void ResetCursorState(TRirarForm& w);
    void DrawTitle(TRirarForm& w);

    // Group actions.
    void ApplyLinkedMenuToggle(TRirarForm& w, int tag, bool v);
    void ApplyLinkedTrendChoice(TRirarForm& w, int action, int kind);
    void MoveLinkedCursors(TRirarForm& w, int x, int y);
    void ToggleLinkedCursorFreeze(TRirarForm& w);
    void ApplyLinkedPeriod(TRirarForm& w, int tag);
    void SyncGroupCursorFreeze(TRirarForm& w);
    void ApplyLinkedRightMargin(TRirarForm& w);

    // Menu and tools.
    void PopupMenuPopup(TRirarForm& w);
    void SetJknData(TRirarForm& w);
    void SetDrawTool(TRirarForm& w, int choice);
    void SetRightsAdjust(TRirarForm& w);
    void RecolorChartWindow(TRirarForm& w);
    void PrintChartWindow(TRirarForm& w);
    void Line2Click(TRirarForm& w);
    void Line3Click(TRirarForm& w);

    // Printing: a printer busy with another job (replaced by tests), the longest wait for it, and
    // the printer pages go to (the program's printer unless set).
    std::function<bool()> PrinterBusy;
    int PrinterWaitMs = 30000;
    QPrinter* PrinterOverride = nullptr;
    // The group dialog (replaced by tests).
    std::function<void(TRirarForm& w)> OpenGroupDialog;
    // Home pages of the linked windows (platform OpenUrl unless replaced); several is true when
    // more than one opens at once.
    std::function<bool(const QString& url, bool several)> OpenHomePage;

private:
    void buildPanels(TRirarForm& w, TChartWindowPanels& p);
    void buildMenu(TRirarForm& w, TChartWindowPanels& p);
    void sizeImages(TRirarForm& w);
    void showChart(TChartWindowPanels& p, bool shown);
    void eraseCursorLines(TRirarForm& w);
    void drawObject(TRirarForm& w, int k);
    void mouseDown(TRirarForm& w, Qt::MouseButton b, int x, int y);
    void mouseMove(TRirarForm& w, int x, int y);
    void mouseUp(TRirarForm& w, Qt::MouseButton b, int x, int y);
    void trendClick(TRirarForm& w, int action, int tag);
    void reportError(TRirarForm& w, TRecvMode mode, int result);
    QString dataFolder() const;

    TMainFrameLink& f_;
    // Per open window, in the order they opened.
    std::vector<std::unique_ptr<TChartWindowPanels>> panels_;
};

// Attaches the chart windows' screens to the main window's table (the main window owns them).
TChartWindowScreens* InstallChartWindowScreens(TMainFrameLink& frame);

// The value strip under a window's chart: cleared, then the texts one after another.
void DrawTrendValueStrip(TCanvas& c, const TChartColors& colours, const QStringList& texts);

} // namespace qv
