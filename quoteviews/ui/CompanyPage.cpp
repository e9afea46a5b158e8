/*
 * Builds and paints the page about one stock: a summary of figures, two heading lines, two results
 * grids, a news list and a results graph. RequestCompanyData asks the server for the stock the
 * frame holds, DataArrived copies the reply into Record, and FullRedraw paints the parts from it.
 * Sizes come from layout_, colours from CompanyColors and the user's choices from RegInfo.Company.
 * A change of font or colour clears the images and paints again from the same Record.
 * CompanyPageDrawn says whether Record holds something to show, and it guards both the redraws and
 * the popup menu. The panel must be laid out before the grids, which read positions it has set.
 */
#include "quoteviews/ui/CompanyPage.h"

#include "chart/model/RirarDraw.h"
#include "core/vocabulary/ChartMode.h"
#include "core/numbers/NumberText.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/vocabulary/ResultCode.h"
#include "core/codes/StockCodes.h"
#include "core/vocabulary/ViewNo.h"
#include "core/ui/BoardServices.h"
#include "core/ui/MainStatus.h"
#include "mainwin/ui/ChartCodeSteps.h"
#include "mainwin/ui/MainFrameLink.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Image.h"
#include "platform/fonts/FontTable.h"
#include "platform/grid/StringGrid.h"
#include "platform/text/Format.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "quoteviews/engine/BoardRules.h"
#include "quoteviews/ui/BackgroundSheet.h"
#include "core/vocabulary/MarketDigit.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

// The largest 32-bit integer stands for "no value" in the record's fields and for "no stock" as a
// code number. Test for it before any arithmetic or drawing, or it shows up as a huge figure.
constexpr int32_t kM = 2147483647;


// Gives the image a fresh picture of its present size, which also wipes what was drawn on it. Set
// the geometry first, and call setupCanvas afterwards, as the callers here do. A null image or one
// without area is left alone.
void fill(TImage* img, TColor c)
{
    if (!img || img->width() <= 0 || img->height() <= 0)
        return;
    QImage pic(img->width(), img->height(), QImage::Format_RGB32);
    pic.fill(toQColor(c));
    img->SetPicture(pic);
}

} // namespace

// Copies one of two tables of 24 colours into c; a scheme other than 0 or 1 leaves c as it was.
// The drawing code picks colours by index: 0 is the background, 4 the labels, 5 plain values. In
// this byte order 0x00FFFF has no blue and full green and red, so it is yellow, and 0xFF0000 is
// blue.
void SetCompanyColors(TCompanyColors& c, int scheme)
{
    // $00BBGGRR values as the page lists them.
    static constexpr TCompanyColors dark = {0x000000, 0x00FFFF, 0xFFFF00, 0x00FFFF, 0xEAF50A, 0xFFFFFF,
                                            0xFF80FF, 0xFF8000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0xEAF50A,
                                            0xFFFFFF, 0xFF00FF, 0xFF8000, 0xFF0000, 0xFFFFFF, 0x00FFFF,
                                            0xFFFF00, 0xFF00FF, 0x00FF00, 0xFFFF00, 0x00FFFF, 0xFFFFFF};
    static constexpr TCompanyColors light = {int32_t(clInfoBk), 0x000000, 0xFF0000, 0x000000, 0x008000, 0x000000,
                                             0xFF80FF,          0xFF8000, 0x000000, 0x800000, 0x008000, 0x000000,
                                             0x000000,          0x0000FF, 0xFF0000, 0x800000, 0x000000, 0x008080,
                                             0xFF0000,          0x800080, 0x008000, 0xFF0000, 0x008080, 0x000000};
    if (scheme == 0)
        c = dark;
    else if (scheme == 1)
        c = light;
}

// Looks up the page's measures for a font size, which is clamped to 1 to 5, so 0 gives the
// smallest and 9 the largest. Size 3 in regular weight gives 11 points, rows of 18 and columns of
// 72 pixels.
TCompanyLayout CompanyLayoutOf(int size, bool bold)
{
    const int i = std::clamp(size, 1, 5) - 1;
    static constexpr int points[5] = {9, 10, 11, 12, 13};
    static constexpr int rowN[5] = {15, 16, 18, 20, 21}, rowB[5] = {16, 17, 19, 20, 21};
    static constexpr int colN[5] = {55, 63, 72, 75, 82}, colB[5] = {63, 72, 80, 82, 89};
    static constexpr int title[5] = {18, 20, 22, 23, 24};
    // Each panel width is twelve column widths plus 9. With the 8 added in LayoutCompanyPanel this
    // equals the 12 * ColWidth + 17 used for the results panel: at size 3 regular 873 + 8 = 864 +
    // 17 = 881. Change a column width and its panel width together.
    static constexpr int pwN[5] = {669, 765, 873, 909, 993}, pwB[5] = {765, 873, 969, 993, 1077};
    static constexpr int phN[5] = {480, 515, 586, 634, 668}, phB[5] = {489, 524, 598, 636, 668};
    static constexpr int swN[5] = {345, 395, 450, 450, 500}, swB[5] = {380, 430, 485, 485, 535};
    static constexpr int shN[5] = {274, 292, 335, 360, 380}, shB[5] = {274, 292, 338, 362, 380};
    static constexpr int glN[5] = {65, 75, 85, 85, 95}, glB[5] = {75, 85, 95, 95, 105};
    static constexpr int grN[5] = {48, 57, 65, 65, 73}, grB[5] = {58, 65, 75, 75, 80};
    static constexpr int gb[5] = {11, 12, 14, 15, 16};
    // The values fill the struct in the order of its fields, so a new field needs its place in
    // this list and in the one below.
    if (bold)
        return {points[i], rowB[i], colB[i], title[i], pwB[i], phB[i], swB[i], shB[i], glB[i], grB[i], gb[i], 12};
    return {points[i], rowN[i], colN[i], title[i], pwN[i], phN[i], swN[i], shN[i], glN[i], grN[i], gb[i], 24};
}

// ---- set-up ----

TCompanyPage::TCompanyPage(TMainFrameLink& frame) : QObject(frame.Window()), f_(frame), tables_(frame.Tables())
{
    // The menu is opened through this function object, so a caller can replace how it is shown;
    // OpenCompanyPopup skips the call when it is empty.
    Popup = [](QMenu* m, const QPoint& p) { m->popup(p); };
    // The page starts without a stock: with this code number RequestCompanyData returns before it
    // sends anything.
    f_.TakeCompanyCode(kM, QString());
    f_.SetTimerEnabled(TFrameTimer::Company, false);
    f_.SetTimerInterval(TFrameTimer::Company, 2000);
    // The page comes before the menu, because buildMenu takes the scroll box's parent as the
    // menu's parent, and the pictures attached below must exist too.
    buildPage();
    buildMenu();
    // The page's panel and images take the board-type mouse handlers (tag 3); the grids have their own.
    {
        const TCompanyResults& m = Results;
        for (QWidget* w : std::initializer_list<QWidget*>{
                 CompanyPanel, CompanyImage, CompNewsImage, KesNewsImage, KesPanel, TitleImage3, m.Title1, m.Title2,
                 m.Sub1, m.Sub2, CompanyGraphPanel, CompanyGraphImage, CompanyGImageL, CompanyGImageR, CompanyGImageB})
            f_.Screens().Board().AttachPicture(3, w, ScrollBox3);
    }
    // The stepping buttons on the page's tool strip: next, back and the code-list window.
    {
        auto step = [&](const char* name, const QString& caption, const QString& hint) {
            auto* b = new QPushButton(caption, f_.Window());
            b->setObjectName(QLatin1String(name));
            b->setToolTip(hint);
            // The button is as wide as its caption plus 12 pixels, but at least 24, so that a
            // single arrow still gives a target to click.
            b->setFixedWidth(std::max(24, b->fontMetrics().horizontalAdvance(caption) + 12));
            f_.AddToCompanyStrip(b);
            return b;
        };
        CodeBackCI = step("CodeBackCI", QStringLiteral("◀"), QStringLiteral("前の銘柄"));
        CodeNextCI = step("CodeNextCI", QStringLiteral("▶"), QStringLiteral("次の銘柄"));
        CodeListCI = step("CodeListCI", QStringLiteral("一覧"), QStringLiteral("銘柄一覧"));
        // Both stepping buttons call the same frame method, with 0 for the next stock and 1 for
        // the one before. The buttons are synced after the step, since the position in the list
        // may have changed.
        connect(CodeNextCI, &QPushButton::clicked, this, [this] {
            f_.CodeNextCIClick(0);
            SyncStepButtons();
        });
        connect(CodeBackCI, &QPushButton::clicked, this, [this] {
            f_.CodeNextCIClick(1);
            SyncStepButtons();
        });
        connect(CodeListCI, &QPushButton::clicked, this, [this] { f_.CodeListSBClick(); });
    }
    // The list of codes can change while another view is in front, so the buttons are brought up
    // to date when the company view is shown.
    f_.WatchViewPages(this, [this](int view) {
        if (view == TViewNo::Company)
            SyncStepButtons();
    });
    SyncStepButtons();
    SetCompanyColors(CompanyColors, RegInfo.Company.ColorNo);
    ScrollBox3->setStyleSheet(BackgroundSheet(CompanyColors[0]));
    // The panel goes first: LayoutCompanyGrids takes the height of KesPanel and the lower edge of
    // CompNewsImage, which this call sets. ClearCompanyImages follows both, as it makes pictures
    // of the final sizes.
    LayoutCompanyPanel(RegInfo.Company.FontSize, RegInfo.Company.FontStyle != 0);
    LayoutCompanyGrids(RegInfo.Company.FontSize, RegInfo.Company.FontStyle != 0);
    ClearCompanyImages();
    CompanyHomepageUrl.clear();
    CompanyPageDrawn = false;
}

TCompanyPage::~TCompanyPage() = default;

// Creates the widgets and joins them by parent, so the page owns the tree and the members are
// plain pointers into it. Sizes are not set here; that is left to the two layout methods. The
// finished page is handed to the frame, and then the three grids get their handlers.
void TCompanyPage::buildPage()
{
    // The page and its results panels are the page's own; they go to the main window once built.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("CompanyBasePanel"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    Results = MakeCompanyResults(page);
    ScrollBox3 = new QScrollArea(page);
    ScrollBox3->setObjectName(QStringLiteral("ScrollBox3"));
    ScrollBox3->setFrameShape(QFrame::NoFrame);
    // The scroll area must not resize the panel. Its size is set by LayoutCompanyPanel and
    // fitPanel, and scroll bars appear when it is larger than the viewport.
    ScrollBox3->setWidgetResizable(false);
    // The page scrolls by the mouse and follows the focus of its lists; it is no stop of its own.
    ScrollBox3->setFocusPolicy(Qt::NoFocus);
    CompanyPanel = new QWidget;
    CompanyPanel->setObjectName(QStringLiteral("CompanyPanel"));
    auto image = [](QWidget* parent, const char* name) {
        auto* i = new TImage(parent);
        i->setObjectName(QLatin1String(name));
        return i;
    };
    CompanyImage = image(CompanyPanel, "CompanyImage");
    CompNewsImage = image(CompanyPanel, "CompNewsImage");
    KesNewsImage = image(CompanyPanel, "KesNewsImage");
    CompanyGraphPanel = new QWidget(CompanyPanel);
    CompanyGraphPanel->setObjectName(QStringLiteral("CompanyGraphPanel"));
    CompanyGraphImage = image(CompanyGraphPanel, "CompanyGraphImage");
    CompanyGImageL = image(CompanyGraphPanel, "CompanyGImageL");
    CompanyGImageR = image(CompanyGraphPanel, "CompanyGImageR");
    CompanyGImageB = image(CompanyGraphPanel, "CompanyGImageB");
    KesPanel = new QWidget(CompanyPanel);
    KesPanel->setObjectName(QStringLiteral("KesPanel"));
    auto* kl = new QVBoxLayout(KesPanel);
    kl->setContentsMargins(0, 0, 0, 0);
    kl->setSpacing(0);
    // The results panels go into the scrolled panel.
    Results.Splitter->setParent(KesPanel);
    kl->addWidget(Results.Splitter);
    KesStringGrid1 = Results.Grid1;
    KesStringGrid2 = Results.Grid2;
    QWidget* rest = Results.Rest;
    auto* rl = new QVBoxLayout(rest);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    TitleImage3 = image(rest, "TitleImage3");
    NewsStringGrid = new TStringGrid(rest);
    NewsStringGrid->setObjectName(QStringLiteral("NewsStringGrid"));
    rl->addWidget(TitleImage3);
    rl->addWidget(NewsStringGrid, 1);
    ScrollBox3->setWidget(CompanyPanel);
    v->addWidget(ScrollBox3, 1);
    // The viewport's address is kept so that eventFilter can recognise its resize events without
    // calling the scroll area.
    panelViewport_ = ScrollBox3->viewport();
    panelViewport_->installEventFilter(this);
    f_.InstallCompanyPage(page, Results);
    int tag = 0;
    for (TStringGrid* g : {KesStringGrid1, KesStringGrid2, NewsStringGrid}) {
        g->SetFixedRows(0);
        g->SetFixedCols(0);
        g->SetOptions(g->Options() | goRowSelect);
        // The grids paint nothing of their own in the cells; drawResultsCell fills the background,
        // writes the text and adds the focus mark.
        g->SetDefaultDrawing(false);
        g->setProperty("tag", tag++);
        g->OnDrawCell = [this, g](int col, int row, const TRect& rect, TGridDrawState) {
            drawResultsCell(g, col, row, rect);
        };
        // A press starts a possible drag. The position is in the grid's own coordinates, and the
        // button is remembered because the left one drags the page while the right one acts on
        // release.
        g->OnMouseDown = [this, g](TMouseButton b, TShiftState, int x, int y) {
            dragRight_ = b == mbRight;
            dragging_ = true;
            press_ = QPoint(x, y);
            g->setCursor(ScreenCursor(6));
        };
        g->OnMouseUp = [this, g](TMouseButton b, TShiftState, int x, int y) {
            gridMouseUp(g, b == mbRight, QPoint(x, y));
        };
        g->OnMouseWheel = [this, g](TShiftState, int delta, QPoint, bool& handled) {
            gridWheel(g, delta);
            handled = true;
        };
        // Moves the page with the pointer, against the scroll direction. press_ stays as it is
        // during the drag, because the grid moves along with the page: 10 pixels to the left raise
        // the scroll value by 10, the grid shifts 10 to the left, and the pointer is back at
        // press_ in grid coordinates.
        g->OnMouseMove = [this, g](TShiftState, int x, int y) {
            if (!dragging_ || dragRight_)
                return;
            QScrollBar* h = ScrollBox3->horizontalScrollBar();
            QScrollBar* vb = ScrollBox3->verticalScrollBar();
            h->setValue(h->value() - (x - press_.x()));
            vb->setValue(vb->value() - (y - press_.y()));
            (void)g;
        };
    }
}

// Builds the popup menu and connects its actions, then sets the check marks from the stored
// settings. Those marks are set with setChecked, which does not send triggered, so no click
// handler runs during the set-up.
void TCompanyPage::buildMenu()
{
    // On the page, not on the scroll box, which carries the page's background rule (see the board's).
    CompanyPopUp = new QMenu(ScrollBox3->parentWidget());
    CompanyPopUp->setObjectName(QStringLiteral("CompanyPopUp"));
    auto item = [this](QMenu* menu, const QString& caption, const char* name, bool checkable = false) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(checkable);
        return a;
    };
    CoChart = item(CompanyPopUp, QStringLiteral("ﾁｬｰﾄ表示"), "CoChart");
    CoGoRirar = item(CompanyPopUp, QStringLiteral("新しいｳｨﾝﾄﾞｳでﾁｬｰﾄ表示"), "CoGoRirar");
    QMenu* kinds = new QMenu(CompanyPopUp);
    for (int k = 0; k < kChartModes; ++k) {
        QAction* a = kinds->addAction(ChartModeName(k));
        a->setObjectName(QStringLiteral("CoGoRirar%1").arg(k));
        // k is captured by value, since the handler runs long after the loop has ended.
        connect(a, &QAction::triggered, this, [this, k] { f_.Screens().Board().GoRirarClick(k); });
    }
    CoGoRirar->setMenu(kinds);
    NNews4 = item(CompanyPopUp, QStringLiteral("関連ﾆｭｰｽ表示"), "NNews4");
    connect(NNews4, &QAction::triggered, this, [this] { f_.Screens().Board().NNewsClick(nullptr); });
    CoHomePage = item(CompanyPopUp, QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞ表示"), "CoHomePage");
    connect(CoHomePage, &QAction::triggered, this, [this] { f_.Screens().Board().BHomePageClick(nullptr); });
    QMenu* graph = CompanyPopUp->addMenu(QStringLiteral("決算グラフ"));
    CoTanKesGraph = graph->menuAction();
    CoTanKesGraph->setObjectName(QStringLiteral("CoTanKesGraph"));
    TanKesGraph = item(graph, QStringLiteral("単独決算グラフ"), "TanKesGraph", true);
    RenKesGraph = item(graph, QStringLiteral("連結決算グラフ"), "RenKesGraph", true);
    // This is just the starting state; OpenCompanyPopup sets both graph marks from the record each
    // time the menu opens with data.
    RenKesGraph->setChecked(true);
    QMenu* size = CompanyPopUp->addMenu(QStringLiteral("文字サイズ"));
    const QString sizes[5] = {QStringLiteral("最小"), QStringLiteral("小"), QStringLiteral("中"), QStringLiteral("大"),
                              QStringLiteral("最大")};
    // The sizes are numbered 1 to 5, so the actions sit at the same indexes and slot 0 is not
    // filled. The captions in sizes count from 0, hence s - 1.
    for (int s = 1; s <= 5; ++s) {
        CompanyFontSize[size_t(s)] =
            item(size, sizes[s - 1], qPrintable(QStringLiteral("CompanyFontSize%1").arg(s)), true);
        connect(CompanyFontSize[size_t(s)], &QAction::triggered, this, [this, s] { CompanyFontSize5Click(false, s); });
    }
    size->addSeparator();
    CompanyFontStyleS = item(size, QStringLiteral("細字"), "CompanyFontStyleS", true);
    CompanyFontStyleL = item(size, QStringLiteral("太字"), "CompanyFontStyleL", true);
    // The first argument tells the shared handler what changes: true for the weight, with 0
    // regular and 1 bold, and false for the size, with 1 to 5.
    connect(CompanyFontStyleS, &QAction::triggered, this, [this] { CompanyFontSize5Click(true, 0); });
    connect(CompanyFontStyleL, &QAction::triggered, this, [this] { CompanyFontSize5Click(true, 1); });
    MenuItem30 = item(CompanyPopUp, QStringLiteral("背景を暗くする"), "MenuItem30", true);
    MenuItem31 = item(CompanyPopUp, QStringLiteral("背景を明るくする"), "MenuItem31", true);
    connect(MenuItem30, &QAction::triggered, this, [this] { MenuItem30Click(0); });
    connect(MenuItem31, &QAction::triggered, this, [this] { MenuItem30Click(1); });
    KesDef = item(CompanyPopUp, QStringLiteral("初期状態に戻す"), "KesDef");
    connect(KesDef, &QAction::triggered, this, [this] { KesDefClick(); });
    // Double-click action and scroll bars of the page.
    QMenu* actions = CompanyPopUp->addMenu(QStringLiteral("ﾀﾞﾌﾞﾙｸﾘｯｸ時の動作設定"));
    actions->menuAction()->setObjectName(QStringLiteral("CoNWAMenu"));
    // The actions are stored by their code, not by their place in the menu. The code skipped here
    // gets no action, so code that walks through CoNWA must allow for empty slots.
    for (const TActionCaption& a : kDoubleClickActions) {
        if (a.Code == 7)
            continue; // the page itself
        QAction* x =
            item(actions, QString::fromUtf16(a.Caption), qPrintable(QStringLiteral("CoNWA%1").arg(a.Code)), true);
        CoNWA[size_t(a.Code)] = x;
        connect(x, &QAction::triggered, this, [this, code = a.Code] { CoNWAClick(code); });
    }
    QMenu* bars = CompanyPopUp->addMenu(QStringLiteral("ｽｸﾛｰﾙﾊﾞｰの設定"));
    bars->menuAction()->setObjectName(QStringLiteral("CoScrollMenu"));
    CoScrollVis = item(bars, QStringLiteral("表示する"), "CoScrollVis", true);
    CoScrollNotVis = item(bars, QStringLiteral("表示しない"), "CoScrollNotVis", true);
    connect(CoScrollVis, &QAction::triggered, this, [this] { CoScrollVisClick(1); });
    connect(CoScrollNotVis, &QAction::triggered, this, [this] { CoScrollVisClick(0); });
    MenuItem27 = CompanyPopUp->addSeparator();
    MenuItem27->setObjectName(QStringLiteral("MenuItem27"));
    CoPrint = item(CompanyPopUp, QStringLiteral("印刷"), "CoPrint");
    CoPrinterSetup = item(CompanyPopUp, QStringLiteral("ﾌﾟﾘﾝﾀｰ設定"), "CoPrinterSetup");
    CoMarginSetup = item(CompanyPopUp, QStringLiteral("余白設定"), "CoMarginSetup");
    connect(CoPrint, &QAction::triggered, this, [this] { f_.Screens().Board().PrintBoardView(); });
    connect(CoPrinterSetup, &QAction::triggered, this, [this] { f_.PrinterSetting(); });
    connect(CoMarginSetup, &QAction::triggered, this, [this] { f_.Print3Click(); });
    connect(TanKesGraph, &QAction::triggered, this, [this] { TanKesGraphClick(0); });
    connect(RenKesGraph, &QAction::triggered, this, [this] { TanKesGraphClick(1); });
    connect(CoChart, &QAction::triggered, this,
            [this] { ShowInChartView(f_, f_.CompanyCodeNo(), f_.CompanyCodeText(), f_.CompanyMarket()); });
    const TCompanyRegInfo& r = RegInfo.Company;
    (r.ColorNo == 0 ? MenuItem30 : MenuItem31)->setChecked(true);
    const int s = r.FontSize >= 1 && r.FontSize <= 5 ? r.FontSize : 3;
    CompanyFontSize[size_t(s)]->setChecked(true);
    (r.FontStyle == 0 ? CompanyFontStyleS : CompanyFontStyleL)->setChecked(true);
    // A stored action counts if it lies in 0 to 11 and has a menu entry. Anything else, such as
    // the skipped code 7, falls back to 4, so the table of actions must keep an entry with code 4.
    const bool known = r.WCAction >= 0 && r.WCAction <= 11 && CoNWA[size_t(r.WCAction)];
    CoNWA[size_t(known ? r.WCAction : 4)]->setChecked(true);
    (r.ScrVis == 0 ? CoScrollNotVis : CoScrollVis)->setChecked(true);
}

// Shows or hides the entries that need a stock's data; the settings entries, such as font size and
// background, are not touched. The news entry must also pass the frame's own switch for the news
// button.
void TCompanyPage::ShowCompanyPopupItems(bool show)
{
    for (QAction* a : {CoChart, CoGoRirar, CoHomePage, CoTanKesGraph, MenuItem27, CoPrint})
        a->setVisible(show);
    NNews4->setVisible(show && !f_.NewsButtonHidden());
}

// Makes the actions behave as one choice. Qt has already flipped the clicked action before this
// runs, so a click on the checked entry would clear it if it were not set again here.
void TCompanyPage::CoNWAClick(int tag)
{
    for (QAction* a : CoNWA)
        if (a)
            a->setChecked(a == CoNWA[size_t(tag)]);
    RegInfo.Company.WCAction = tag;
}

void TCompanyPage::CoScrollVisClick(int tag)
{
    CoScrollVis->setChecked(tag != 0);
    CoScrollNotVis->setChecked(tag == 0);
    RegInfo.Company.ScrVis = tag;
    // With the bars switched on they appear as needed. With them off the page can still be moved
    // by dragging in the grids, as that sets the values of the hidden bars.
    const Qt::ScrollBarPolicy p = tag != 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    ScrollBox3->setHorizontalScrollBarPolicy(p);
    ScrollBox3->setVerticalScrollBarPolicy(p);
    // Both positions go back to the start, so the top left corner of the page shows after the
    // switch.
    ScrollBox3->horizontalScrollBar()->setValue(0);
    ScrollBox3->verticalScrollBar()->setValue(0);
    CompanyPanel->update();
}

// Prepares and opens the menu at a screen position. The enabled states and graph marks are worked
// out on each opening, because they depend on the current record and on the number of open chart
// windows.
void TCompanyPage::OpenCompanyPopup(const QPoint& screen)
{
    if (!CompanyPageDrawn) {
        ShowCompanyPopupItems(false);
        return; // no popup without data
    }
    ShowCompanyPopupItems(true);
    // A new chart window can be asked for while fewer than four are open; at four the entry is
    // greyed.
    CoGoRirar->setEnabled(f_.ChartWindowCount() < 4);
    CoHomePage->setEnabled(!CompanyHomepageUrl.isEmpty());
    CoTanKesGraph->setEnabled(Record.FinanceMark() != -1);
    // Kind 1 ticks the consolidated graph and any other value the single-company graph, so exactly
    // one of the two is ticked.
    RenKesGraph->setChecked(Record.ResultsKind() == 1);
    TanKesGraph->setChecked(Record.ResultsKind() != 1);
    if (Popup)
        Popup(CompanyPopUp, screen);
}

// Puts a canvas into the page's standard state: font, solid brush, solid pen. The size comes from
// layout_, less pointsLess, and the weight straight from RegInfo.Company, so both must be up to
// date first. Colours are left to the caller.
void TCompanyPage::setupCanvas(TCanvas& c, int pointsLess) const
{
    c.Font.Name = QStringLiteral("ＭＳ ゴシック");
    c.Font.Height = FontHeightFromSize(layout_.Points - pointsLess);
    c.Font.Style = RegInfo.Company.FontStyle != 0 ? TFontStyles(fsBold) : TFontStyles(0);
    c.Brush.Style = bsSolid;
    c.Pen.Style = psSolid;
    c.Pen.Mode = pmCopy;
}

// Places the summary, the two headings and the results panel. The summary is filled and its font
// set before anything below is placed, because the height of a text line, measured on that canvas,
// decides the height of the headings and where the results panel begins.
void TCompanyPage::LayoutCompanyPanel(int size, bool bold)
{
    layout_ = CompanyLayoutOf(size, bold);
    const TCompanyLayout& L = layout_;
    const int pw = L.PanelWidth + 8, ph = L.PanelHeight + 8;
    CompanyPanel->setFixedSize(pw, ph);
    const Qt::ScrollBarPolicy p = RegInfo.Company.ScrVis != 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    ScrollBox3->setHorizontalScrollBarPolicy(p);
    ScrollBox3->setVerticalScrollBarPolicy(p);
    CompanyImage->setGeometry(0, 0, L.SummaryWidth, L.SummaryHeight);
    fill(CompanyImage, CompanyColors[0]);
    setupCanvas(CompanyImage->Canvas());
    // Both headings are two of these lines high, and the results panel starts two lines under the
    // summary.
    textHeight_ = CompanyImage->Canvas().TextHeight(QStringLiteral("0"));
    CompanyImage->setCursor(ScreenCursor(crHand01));
    // The company heading right of the summary, the results heading under it.
    CompNewsImage->setGeometry(L.SummaryWidth, 12, pw - L.SummaryWidth, 2 * textHeight_);
    KesNewsImage->setGeometry(0, L.SummaryHeight, pw, 2 * textHeight_);
    const int kesTop = L.SummaryHeight + 2 * textHeight_;
    // The width holds the twelve grid columns and 17 pixels more. The height fills the panel down
    // to its end, and fitPanel below may stretch both to the height of the scroll box.
    KesPanel->setGeometry(0, kesTop, 12 * L.ColWidth + 17, ph - kesTop);
    fitPanel();
}

// Sizes the grids, the splitter panes and the graph. It needs LayoutCompanyPanel to have run for
// the same size, since the room for news and the top of the graph are taken from widgets placed
// there.
void TCompanyPage::LayoutCompanyGrids(int size, bool bold)
{
    layout_ = CompanyLayoutOf(size, bold);
    const TCompanyLayout& L = layout_;
    for (QLabel* t : {Results.Title1, Results.Title2})
        t->setFixedHeight(L.TitleHeight);
    TitleImage3->setFixedHeight(L.TitleHeight);
    TFont font;
    font.Name = QStringLiteral("ＭＳ ゴシック");
    font.Height = FontHeightFromSize(L.Points);
    font.Style = bold ? TFontStyles(fsBold) : TFontStyles(0);
    // Row counts in the order of the loop: 10 consolidated results, 20 single-company results and
    // 30 news entries, the same numbers DrawCompanyOverview reads from the record.
    const int rows[3] = {10, 20, 30};
    int i = 0;
    for (TStringGrid* g : {KesStringGrid1, KesStringGrid2, NewsStringGrid}) {
        g->SetFont(font);
        g->SetColCount(g == NewsStringGrid ? 2 : 12);
        g->SetRowCount(rows[i++]);
        g->SetDefaultRowHeight(L.RowHeight);
        g->SetDefaultColWidth(L.ColWidth);
        g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    const int width = 12 * L.ColWidth + 17;
    NewsStringGrid->SetColWidths(0, L.ColWidth);
    // The headline column gets what the date column leaves, less the 17 extra pixels. At size 3
    // regular that is 881 - 72 - 17 = 792, just the other eleven column widths.
    NewsStringGrid->SetColWidths(1, width - L.ColWidth - 17);
    // A stored height of 0, or the "no value" mark with either sign, means the default: a title
    // and three rows. At size 3 regular this is 3 * 18 + 22 + 3 = 79 pixels plus the grid's frame
    // on both sides.
    auto height = [&](int stored) {
        return stored != 0 && stored != kM && stored != -kM
                   ? stored
                   : 3 * L.RowHeight + L.TitleHeight + 2 * KesStringGrid1->frameWidth() + 3;
    };
    // The two results panels keep their heights; the news takes what is left of the panel.
    const int h1 = height(RegInfo.Company.RenHigh), h2 = height(RegInfo.Company.HonHigh);
    // The news pane keeps at least the height of its title, even when the two stored heights
    // already use up the panel.
    const int rest = std::max(KesPanel->height() - h1 - h2 - 2 * Results.Splitter->handleWidth(), L.TitleHeight);
    NewsStringGrid->setMinimumHeight(1);
    Results.Splitter->setSizes({h1, h2, rest});
    // The graph right of the summary, under the company heading.
    const int top = CompNewsImage->geometry().bottom() + 1;
    // The graph takes the width right of the summary, but at least its two axis strips plus 60
    // pixels. At size 3 regular 881 - 450 = 431 is above 85 + 65 + 60 = 210, which leaves 431 - 85
    // - 65 = 281 for the plot.
    const int gw = std::max(width - L.SummaryWidth, L.GraphLeft + L.GraphRight + 60);
    const int gh = std::max(L.SummaryHeight - top, L.GraphBottom + 40);
    CompanyGraphPanel->setGeometry(L.SummaryWidth, top, gw, gh);
    // Three strips surround the plot: amounts on the left, profits and margins on the right, years
    // along the bottom. The bottom strip runs the full width, so a plot position needs the left
    // strip's width added there.
    CompanyGImageL->setGeometry(0, 0, L.GraphLeft, gh - L.GraphBottom);
    CompanyGImageR->setGeometry(gw - L.GraphRight, 0, L.GraphRight, gh - L.GraphBottom);
    CompanyGImageB->setGeometry(0, gh - L.GraphBottom, gw, L.GraphBottom);
    CompanyGraphImage->setGeometry(L.GraphLeft, 0, gw - L.GraphLeft - L.GraphRight, gh - L.GraphBottom);
    for (QWidget* w :
         {static_cast<QWidget*>(CompanyPanel), KesPanel, CompanyGraphPanel, static_cast<QWidget*>(KesStringGrid1),
          static_cast<QWidget*>(KesStringGrid2), static_cast<QWidget*>(NewsStringGrid)})
        w->setCursor(ScreenCursor(crHand01));
}

// Wipes the page to the background colour and sets the canvases up again, since fill gives each
// image a new picture. Record and CompanyPageDrawn are not touched, so a caller that has data to
// show must call FullRedraw afterwards.
void TCompanyPage::ClearCompanyImages()
{
    for (TImage* i : {CompanyImage, CompNewsImage, KesNewsImage, TitleImage3, CompanyGraphImage, CompanyGImageL,
                      CompanyGImageR, CompanyGImageB})
        fill(i, CompanyColors[0]);
    for (TImage* i : {CompanyImage, CompNewsImage, KesNewsImage, TitleImage3, CompanyGraphImage, CompanyGImageL,
                      CompanyGImageR, CompanyGImageB})
        setupCanvas(i->Canvas());
    for (QLabel* t : {Results.Title1, Results.Title2})
        t->setPixmap(QPixmap());
    for (QWidget* w : {Results.Sub1, Results.Sub2, static_cast<QWidget*>(Results.Splitter), KesPanel, CompanyPanel})
        w->setStyleSheet(BackgroundSheet(CompanyColors[0]));
    for (TStringGrid* g : {KesStringGrid1, KesStringGrid2, NewsStringGrid})
        g->SetColor(CompanyColors[0]);
}

// Changes the colours in use without storing the scheme; MenuItem30Click stores it. With white
// set, the background alone is replaced and the text colours of the scheme stay.
void TCompanyPage::ApplyCompanyColors(int scheme, bool white)
{
    SetCompanyColors(CompanyColors, scheme);
    if (white)
        CompanyColors[0] = clWhite;
    ScrollBox3->setStyleSheet(BackgroundSheet(CompanyColors[0]));
    ClearCompanyImages();
    if (CompanyPageDrawn)
        FullRedraw();
}

// ---- request and reply ----

void TCompanyPage::SyncStepButtons()
{
    // There is nothing to set until the constructor has made the buttons.
    if (!CodeNextCI)
        return;
    ApplyStepButtons(f_.ChartCodeSteps().Company, CodeNextCI, CodeBackCI, CodeListCI);
}

// Sends the request for the frame's current stock; the answer comes back through DataArrived. The
// step buttons are synced first, so they follow the chosen stock even when no request goes out.
void TCompanyPage::RequestCompanyData()
{
    SyncStepButtons();
    if (CompanyBusy || f_.CompanyCodeNo() == kM)
        return;
    // Switches the search off while the request is on its way. GoCompanyInfo1Click tests the same
    // number, 6, and does nothing while it is off.
    f_.SetSearchEnabled(6, false);
    if (tables_.ServerDate.isEmpty())
        RequestServerDate(f_.Handle()); // one start-up chain at a time
    // Two markets are asked for under another number: the Jasdaq hand-off value as 0, and Hercules
    // as Osaka. The frame keeps its own value, as just the local copy changes.
    int market = f_.CompanyMarket();
    if (market == TMarketDigit::JasdaqHandOff)
        market = 0;
    else if (market == TMarketDigit::Hercules)
        market = MarketNumber(TMarketDigit::Osaka);
    ++RequestCount;
    RequestServerData(TRecvMode::CompanyInfo, f_.CompanyCodeNo(), market, 0, f_.CompanyCodeText(), f_.Handle());
}

// Takes the server's reply; answers for other modes are ignored.
void TCompanyPage::DataArrived(TRecvMode receiveMode, int result)
{
    if (receiveMode != TRecvMode::CompanyInfo)
        return;
    // The flag is cleared before the result is checked. After a failed request the menu therefore
    // stays closed and a change of colour or font paints no old figures; DrawCompanySummary sets
    // the flag again on success.
    CompanyPageDrawn = false;
    if (result != TResultCode::Success)
        return;
    // The copy takes as many bytes as Record holds, so the received table must be at least that
    // long.
    std::memcpy(Record.b.data(), tables_.CompanyInfo.data(), Record.b.size());
    // A derivative's record carries the page's code number.
    const int e = GetEffectiveMarket(f_.CompanyCodeNo(), Record.MarketFlags(), Record.Section(), 0);
    // The code number is written over the first two bytes in little-endian order. The field has 16
    // bits, so higher bits of the page's number are dropped.
    if (e == TMarketDigit::DerivativeDay || e == TMarketDigit::DerivativeEvening)
        le::put<uint16_t>(Record.b.data(), 0, uint16_t(f_.CompanyCodeNo()));
    FullRedraw();
}

// Paints the whole page from Record. The summary comes first: it runs CompanyMarketCheck on the
// record and sets CompanyPageDrawn, while the other three read the record as it then stands.
void TCompanyPage::FullRedraw()
{
    DrawCompanySummary();
    DrawCompanyTitles();
    DrawCompanyOverview();
    DrawResultsGraph();
}

// ---- summary ----

void TCompanyPage::DrawCompanySummary()
{
    TCompanyRecord& r = Record;
    const int page = f_.CompanyMarket();
    CompanyMarketCheck(r, page);
    // A record without a market takes the page's. This value is used for the session kind below,
    // while the label shows the record's own market.
    int m = r.Market();
    if (m == TMarketDigit::None)
        m = page;
    CompanyPageDrawn = true;
    f_.EnableRegister(TViewNo::Company, true);
    CompanyHomepageUrl = GetCompanyHomepage(PadZeroLeft(r.CodeText(), 4));

    fill(CompanyImage, CompanyColors[0]);
    TCanvas& c = CompanyImage->Canvas();
    setupCanvas(c);
    const TCompanyColors& k = CompanyColors;
    const int h = c.TextHeight(QStringLiteral("0")), w = c.TextWidth(QStringLiteral("0"));
    auto y = [h](double row) { return 12 + int(row) * h + (row - int(row) > 0.1 ? h / 2 : 0); };
    // Text is written on a solid background, so a later text at the same place covers the label
    // under it. Several steps below depend on this to replace a label.
    auto out = [&c, &k](int x, int yy, int colour, const QString& t) {
        c.Font.Color = k[size_t(colour)];
        c.Brush.Color = k[0];
        c.TextOut(x, yy, t);
    };
    // Labels.
    const int R = c.TextWidth(QStringLiteral("外国比率      ％ 浮動株      ％")) + 17;
    // R and V are the left edges of the right column's labels and values. They are measured from
    // sample texts, so they follow the font size and weight.
    const int V = c.TextWidth(QStringLiteral("株主資本比 ")) + R - 8;
    // The blanks inside the labels leave room for the values, which are drawn later at measured
    // positions. In this fixed-width font a change in the number of blanks would put the units
    // under the figures.
    const std::pair<double, const char16_t*> left[] = {{1.5, u"現在値                    "},
                                                       {3, u"年初来高値                "},
                                                       {4, u"年初来安値                "},
                                                       {5.5, u"[財務  　　]"},
                                                       {7, u"資本金            百万円"},
                                                       {8, u"発行株式          千株　"},
                                                       {9, u"総資産　          百万円"},
                                                       {10, u"株主資本          百万円"},
                                                       {11, u"有利負債          百万円"},
                                                       {12, u"剰余金            百万円"},
                                                       {13, u"時価総額          万円　"},
                                                       {14.5, u"営業ＣＦ          百万円"},
                                                       {15.5, u"投資ＣＦ          百万円"},
                                                       {16.5, u"財務ＣＦ          百万円"},
                                                       {18, u"外国比率      ％ 浮動株      ％"},
                                                       {19, u"投信比率      ％ 特定株      ％"},
                                                       {20, u"輸出比率      ％"}};
    for (const auto& [row, t] : left)
        out(12, y(row), 4, QString::fromUtf16(t));
    const std::pair<double, const char16_t*> right[] = {
        {1.5, u"貸借銘柄              "},  {2.5, u"売り残高              "},  {3.5, u"買い残高              "},
        {4.5, u"取組比率              "},  {7, u"単位株数            株"},    {8, u"株主数　            人"},
        {9, u"株主資本比          ％"},    {10, u"１株資本　          円"},   {11, u"配当利回り          ％"},
        {12, u"配当性向　          ％"},   {13.5, u"　ＰＥＲ　          倍"}, {14.5, u"　ＰＢＲ　          倍"},
        {15.5, u"　ＲＯＥ　          ％"}, {17, u"営業利益率          ％"},   {18, u"経常利益率          ％"},
        {19, u"税引利益率          ％"},   {20.5, u"従業員　　          人"}};
    for (const auto& [row, t] : right)
        out(R, y(row), 4, QString::fromUtf16(t));

    // Title line.
    const QString code = PadZeroLeft(r.CodeText(), 4);
    // The code and name are padded to 18 columns. The colour tells whether the loan flag is 1,
    // which also puts a star into the market label below.
    out(12, y(0), r.LoanFlag() == 1 ? 4 : 1, sjisPadRight(code + u' ' + r.Name(), 18));
    QString label = u'[' + QString(r.LoanFlag() == 1 ? QStringLiteral("*") : QString()) + MarketLabel(r.Market()) +
                    SectionLabel(r.Market(), r.Section(), true) + u']';
    const int sk = GetSessionKind(r.CodeNo(), m);
    if ((sk == 0 || sk == 1) && (r.MarketFlags() & 1))
        label += QStringLiteral("[225]");
    else if (sk == 2 || sk == 7)
        label += QStringLiteral("日中");
    // The label starts after the code, two half-width blanks and six full-width ones. With a
    // four-digit code that is 4 + 2 + 12 = 18 columns, the width the title was padded to, so the
    // two do not overlap. Its own padding to 54 clears the rest of the line.
    out(12 + c.TextWidth(code + QStringLiteral("  ") + QString(6, QChar(0x3000))), y(0), 2, sjisPadRight(label, 54));

    // Price row.
    const int16_t pt = r.PriceTime();
    // A price time of 0 means that the price is the previous close, so the label for the current
    // price is overwritten.
    if (pt == 0)
        out(12, y(1.5), 4, QStringLiteral("前日終値"));
    const int px = 12 + 8 * w + layout_.PriceShift;
    if (r.Price() != kM) {
        QString mark;
        if (pt != 0 && pt != -1) {
            // The mark depends on the first digit of the status written with at least three
            // digits: 612 gives 6, while 45 becomes 045 and gives 0.
            const QString st = Format("%.3d", {int(r.QuoteStatus())});
            const int d = st.isEmpty() ? -1 : st[0].digitValue();
            const int mk = r.Market();
            const bool listed = mk == TMarketDigit::Tokyo || mk == TMarketDigit::Nagoya || mk == TMarketDigit::Jasdaq;
            // The closing mark goes to an index with first digit 3 to 6 and to a Tokyo, Nagoya or
            // Jasdaq stock with 6; such a stock with 1 gets the other mark. In the remaining cases
            // two blanks are drawn.
            mark = (mk == TMarketDigit::Index && d >= 3 && d <= 6) || (listed && d == 6) ? QStringLiteral("Ｃ")
                   : listed && d == 1                                                    ? QStringLiteral("ザ")
                                                                                         : QStringLiteral("  ");
        }
        // The mark is written three points smaller to fit between label and price. The font is put
        // back afterwards, as the rest of the summary uses the same canvas.
        const TFont saved = c.Font;
        c.Font.Height = FontHeightFromSize(layout_.Points - 3);
        out(12 + 6 * w, y(1.5), 3, mark);
        c.Font = saved;
    }
    const QString priceText = r.Price() != kM
                                  ? sjisPadLeft(FormatScaledPrice(r.PriceDecimals(), r.ShowDecimals(), r.Price()), 8)
                                  : MakeSpaces(8);
    // Times 0 and -1 both mean that there is no time to show, and dashes take its place. Other
    // values are session times and are converted using the record's section.
    const QString timeText =
        pt == 0 || pt == -1
            ? QStringLiteral(" (--:--)")
            : QStringLiteral(" (") + FormatInternalTime(SessionTimeToInternal(r.Section(), uint16_t(pt)), false) + u')';
    out(px, y(1.5), 3, priceText + timeText);

    // Year high and low.
    const int32_t today = StrToIntZero(tables_.ServerDate);
    // Formats a price and its date for both year rows. A missing price becomes dashes of the same
    // eight columns, so the date stays in line.
    auto yearValue = [&](int32_t v, int32_t date) {
        const QString p = v == kM ? FormatIntOrDash(kM, 8)
                                  : Format("%8s", {FormatScaledPrice(r.PriceDecimals(), r.ShowDecimals(), v)});
        return p + QStringLiteral(" (") + CompanyDateText(date) + u')';
    };
    // A high reached today gets its own colour, and so does a low in the next line. The test
    // against 0 keeps an empty date from matching when the server date is not known yet.
    out(px, y(3), r.YearHighDate() == today && today != 0 ? 6 : 5, yearValue(r.YearHigh(), r.YearHighDate()));
    out(px, y(4), r.YearLowDate() == today && today != 0 ? 7 : 5, yearValue(r.YearLow(), r.YearLowDate()));
    // Takes the month out of a date written as year, month, day: 20240215 / 100 = 202402, and the
    // remainder by 100 is 2. From January to March the two labels are overwritten to say that the
    // range reaches back into last year. An unknown date gives month 0 and changes nothing.
    const int month = (today / 100) % 100;
    if (month >= 1 && month <= 3) {
        out(12, y(3), 4, QStringLiteral("昨年来高値"));
        out(12, y(4), 4, QStringLiteral("昨年来安値"));
    }

    // Company figures are shown when the record has them and the code number is above 1300.
    // Otherwise the labels stay and their values are left blank.
    const bool finance = r.FinanceMark() != -1 && r.CodeNo() > 1300;
    if (finance) {
        out(12, y(5.5), 9,
            r.ResultsKind() == 0   ? QStringLiteral("[財務  単独]")
            : r.ResultsKind() == 1 ? QStringLiteral("[財務  連結]")
                                   : QStringLiteral("[財務  ----]"));
        const int ax = c.TextWidth(QStringLiteral("株主資本 ")) + 12;
        // The order must match the labels on rows 7 to 12, since the loop places each amount by
        // its index alone.
        const int32_t amounts[6] = {r.Capital(), r.SharesIssued(), r.TotalAssets(), r.Equity(), r.Debt(), r.Surplus()};
        for (int i = 0; i < 6; ++i)
            out(ax, y(7 + i), 5, FormatIntOrDash(amounts[i], 8));
        // Market value is worked out from shares and price and brings its own unit. When there is
        // one, it is drawn over the unit in the label.
        const TMarketValue mv = MarketValueText(r.SharesIssued(), r.Price(), r.PriceDecimals());
        out(ax, y(13), 3, mv.Number);
        if (!mv.Unit.isEmpty())
            out(12 + c.TextWidth(QStringLiteral("外国比率          ")), y(13), 4, sjisPadRight(mv.Unit, 4));
        out(ax, y(14.5), 5, FormatIntOrDash(r.OperatingCF(), 8));
        out(ax, y(15.5), 5, FormatIntOrDash(r.InvestingCF(), 8));
        out(ax, y(16.5), 5, FormatIntOrDash(r.FinancingCF(), 8));
        // The ratios are stored in hundredths of a percent, so 1234 shows as 12.34. A missing
        // value is passed on as kMissingReal and not divided.
        auto pct = [](int32_t v) { return FormatRealOrDash(6, 2, v == kM ? kMissingReal : v / 100.0); };
        const int x1 = c.TextWidth(QStringLiteral("外国比率")) + 11,
                  x2 = c.TextWidth(QStringLiteral("外国比率      ％ 浮動株")) + 11;
        out(x1, y(18), 5, pct(r.ForeignRatio()));
        out(x2, y(18), 5, pct(r.FloatRatio()));
        out(x1, y(19), 5, pct(r.TrustRatio()));
        out(x2, y(19), 5, pct(r.FixedRatio()));
        out(x1, y(20), 5, pct(r.ExportRatio()));
    }

    // Right column: margin trading.
    if (r.LoanFlag() != 1)
        out(R, y(1.5), 4, QStringLiteral("信用銘柄"));
    // Margin balances are 11 columns wide and the other values in this column 9, so they start two
    // columns further left and end at the same edge.
    const int mx = V - 2 * c.TextWidth(QStringLiteral(" "));
    const bool marginDate = r.MarginDate() != kM;
    out(mx, y(1.5), 5, QStringLiteral("   ") + CompanyDateText(marginDate ? r.MarginDate() : 0));
    // Without a margin date, or with a balance of -1, dashes are shown, padded to the same 11
    // columns.
    auto balance = [&](int64_t v) {
        return !marginDate || v == -1 ? QStringLiteral("     ------") : IntToStrWidth(11, v);
    };
    out(mx, y(2.5), 5, balance(r.MarginSell()));
    out(mx, y(3.5), 5, balance(r.MarginBuy()));
    out(V, y(4.5), 5, FormatRealOrDash(9, 2, LongShortRatio(r)));

    if (finance) {
        const TPerShare p = PerShareValues(r);
        // 65535, the largest 16-bit number, marks a missing share unit. It is turned into the
        // common "no value" mark so that dashes appear.
        out(V, y(7), 5, FormatIntOrDash(r.UnitShares() == 65535 ? kM : r.UnitShares(), 9));
        out(V, y(8), 5, FormatIntOrDash(r.Shareholders(), 9));
        out(V, y(9), 5, SummaryValueText(p.EquityRatio));
        out(V, y(10), 5, SummaryValueText(p.EquityPerShare));
        out(V, y(11), 3, SummaryValueText(p.Yield));
        out(V, y(12), 5, SummaryValueText(p.Payout));
        // The mark lands on the full-width blank that begins the PER and ROE labels, so it covers
        // no letters.
        if (p.ConsolidatedMark) {
            out(R, y(13.5), 4, QStringLiteral("連"));
            out(R, y(15.5), 4, QStringLiteral("連"));
        }
        out(V, y(13.5), 3, SummaryValueText(p.PER));
        out(V, y(14.5), 3, SummaryValueText(p.PBR));
        out(V, y(15.5), 5, SummaryValueText(p.ROE));
        out(V, y(17), 5, SummaryValueText(p.OperatingMargin));
        out(V, y(18), 5, SummaryValueText(p.OrdinaryMargin));
        out(V, y(19), 5, SummaryValueText(p.NetMargin));
        out(V, y(20.5), 5, FormatIntOrDash(r.Employees(), 9));
    }
}

// Draws the headings for the company overview and the results, each followed by its text from the
// record. A text is left out when its own mark or the common text mark says that it is missing.
void TCompanyPage::DrawCompanyTitles()
{
    const TCompanyRecord& r = Record;
    fill(CompNewsImage, CompanyColors[0]);
    fill(KesNewsImage, CompanyColors[0]);
    TCanvas& a = CompNewsImage->Canvas();
    TCanvas& b = KesNewsImage->Canvas();
    setupCanvas(a);
    setupCanvas(b);
    for (TCanvas* c : {&a, &b}) {
        c->Font.Color = CompanyColors[4];
        c->Brush.Color = CompanyColors[0];
    }
    const QString head1 = QStringLiteral("会社概要 "), head2 = QStringLiteral("決算概要 ");
    // The hundred blanks after each heading paint the rest of the line in the background colour
    // before the text is added.
    a.TextOut(0, 0, head1 + MakeSpaces(100));
    b.TextOut(12, 2, head2 + MakeSpaces(100));
    for (TCanvas* c : {&a, &b})
        c->Font.Color = CompanyColors[5];
    if (r.TextMark() != kM && r.OverviewMark() != kM)
        a.TextOut(a.TextWidth(head1), 0, r.OverviewText().trimmed());
    // The heading is four full-width characters and a blank, which makes nine half-width columns;
    // the text starts right after them.
    if (r.TextMark() != kM && r.ResultsMark() != kM)
        b.TextOut(9 * b.TextWidth(QStringLiteral("0")) + 12, 2, r.ResultsText().trimmed());
}

// ---- grids ----

void TCompanyPage::DrawCompanyOverview()
{
    const TCompanyRecord& r = Record;
    const int W = layout_.ColWidth;
    // The empty entries are filled in while drawing: column 0 gets the name of the table, and
    // columns 3, 5, 7 and 9 get a percent sign.
    static const QString titles[12] = {QString(),
                                       QStringLiteral("更新日付"),
                                       QStringLiteral("売上高"),
                                       QString(),
                                       QStringLiteral("営業利益"),
                                       QString(),
                                       QStringLiteral("経常利益"),
                                       QString(),
                                       QStringLiteral("税引利益"),
                                       QString(),
                                       QStringLiteral("１株利益"),
                                       QStringLiteral("配当")};
    // Paints a whole title row into one picture for a label. It is as wide as the results panel,
    // and its columns have the grid's width, so the titles stand above their cells.
    auto titleImage = [&](QLabel* label, const QString& first) {
        QImage pic(12 * W + 17, layout_.TitleHeight, QImage::Format_RGB32);
        pic.fill(toQColor(CompanyColors[0]));
        TCanvas c(&pic);
        setupCanvas(c);
        c.Font.Color = CompanyColors[8];
        c.Brush.Style = bsClear;
        c.Pen.Color = CompanyColors[9];
        for (int i = 0; i < 12; ++i) {
            const int x = i * W;
            c.Brush.Style = bsClear;
            // Each box reaches one pixel into the next, so neighbours share a border and no double
            // lines appear.
            c.Rectangle(x, 0, x + W + 1, pic.height());
            const QString t = i == 0                             ? first
                              : (i % 2 == 1 && i >= 3 && i <= 9) ? Format("%4s", {QStringLiteral("％")})
                                                                 : titles[i];
            c.TextRect(Rect(x + 1, 1, x + W, pic.height() - 1), x + 6, 4, t);
        }
        label->setPixmap(QPixmap::fromImage(pic));
    };
    titleImage(Results.Title1, QStringLiteral("連結決算"));
    titleImage(Results.Title2, QStringLiteral("単独決算"));
    fill(TitleImage3, CompanyColors[0]);
    {
        TCanvas& c = TitleImage3->Canvas();
        setupCanvas(c);
        c.Font.Color = CompanyColors[8];
        c.Pen.Color = CompanyColors[9];
        c.Brush.Style = bsClear;
        c.Rectangle(0, 0, W + 1, TitleImage3->height());
        c.TextOut(6, 4, QStringLiteral("日　　付"));
        c.Rectangle(W, 0, NewsStringGrid->width() - 1, TitleImage3->height());
        c.TextOut(W + 6, 4, QStringLiteral("ニュース"));
        c.Brush.Style = bsSolid;
    }

    // Sets the row count from the data and copies the cells. Each row must have at least 12 texts,
    // one for each column.
    auto fillGrid = [](TStringGrid* g, const std::vector<QStringList>& rows) {
        g->SetRowCount(int(rows.size()));
        for (int row = 0; row < int(rows.size()); ++row)
            for (int col = 0; col < 12; ++col)
                g->SetCell(col, row, rows[size_t(row)][col]);
    };
    std::vector<TResults> cons, single;
    for (int i = 0; i < 10; ++i)
        cons.push_back(r.Consolidated(i));
    for (int i = 0; i < 20; ++i)
        single.push_back(r.Single(i));
    fillGrid(KesStringGrid1, ResultsGridRows(cons));
    fillGrid(KesStringGrid2, ResultsGridRows(single));
    // Selects the last of the 10 and of the 20 rows; these numbers go with the record counts read
    // above.
    KesStringGrid1->SetRow(9);
    KesStringGrid2->SetRow(19);
    // A stored height of 0 means the default pane with room for three rows. Starting at row 7, and
    // at row 17 in the other grid, then shows the last three.
    if (RegInfo.Company.RenHigh == 0)
        KesStringGrid1->SetTopRow(7);
    if (RegInfo.Company.HonHigh == 0)
        KesStringGrid2->SetTopRow(17);

    std::vector<TCompanyNews> news;
    for (int i = 0; i < 30; ++i)
        news.push_back(r.News(i));
    TCanvas& gc = NewsStringGrid->Canvas();
    // The canvas needs the grid's font before headlines are measured on it, or NewsRows would work
    // with the wrong text widths.
    gc.Font = NewsStringGrid->Font();
    const auto rows = NewsRows(
        news, r.TextMark() != kM, [&gc](const QString& t) { return gc.TextWidth(t); },
        std::max(NewsStringGrid->ColWidths(1), 1));
    // The list has at least 30 rows and more if NewsRows returns more. Rows beyond the news get
    // empty texts, so nothing from the stock shown before remains.
    NewsStringGrid->SetRowCount(std::max<int>(30, int(rows.size())));
    for (int row = 0; row < NewsStringGrid->RowCount(); ++row) {
        NewsStringGrid->SetCell(0, row, row < int(rows.size()) ? rows[size_t(row)].Date : QString());
        NewsStringGrid->SetCell(1, row, row < int(rows.size()) ? rows[size_t(row)].Headline : QString());
    }
    NewsStringGrid->SetRow(0);
    NewsStringGrid->SetTopRow(0);
}

// Paints one cell of any of the three grids. News uses the plain text colour; in the results grids
// the column, the text and the first cell of the row decide.
void TCompanyPage::drawResultsCell(TStringGrid* g, int col, int row, const TRect& rect)
{
    TCanvas& c = g->Canvas();
    const TCompanyColors& k = CompanyColors;
    const QString t = g->Cell(col, row);
    c.Brush.Color = k[0];
    c.FillRect(rect);
    int colour = 5;
    if (g != NewsStringGrid) {
        // These are the columns under a percent sign. Their number is coloured by its sign: 13
        // above zero, 12 at zero and 14 below.
        if (col == 3 || col == 5 || col == 7 || col == 9) {
            const double v = StrToFloatZero(t.trimmed());
            colour = v > 0 ? 13 : v == 0 ? 12 : 14;
        } else if (t.trimmed() == QStringLiteral("－")) {
            colour = 12;
        } else {
            // A row whose first cell contains the character for "forecast" gets a colour of its
            // own, so expected results stand apart from reported ones.
            colour = g->Cell(0, row).contains(QStringLiteral("予")) ? 10 : 11;
        }
    }
    c.Font.Color = k[size_t(colour)];
    c.TextRect(rect, rect.Left + 2, rect.Top + 2, t);
    g->DrawRowFocusMark(col, row, rect, k[5]);
}

// ---- graph ----

void TCompanyPage::DrawResultsGraph()
{
    // The four images are cleared before the record is looked at, so the early returns below leave
    // an empty graph and not the last stock's.
    for (TImage* i : {CompanyGraphImage, CompanyGImageL, CompanyGImageR, CompanyGImageB}) {
        fill(i, CompanyColors[0]);
        setupCanvas(i->Canvas());
    }
    const TCompanyRecord& r = Record;
    const int accounts = GraphAccounts(r);
    if (accounts < 0)
        return;
    // Consolidated accounts have up to 10 records and single-company accounts up to 20, as in the
    // grids.
    const int n = accounts == 1 ? 10 : 20;
    const std::vector<TResults> recs = GraphRecords(r, accounts);
    if (recs[0].Empty() || !recs[0].HasPeriod())
        return;
    const std::vector<int32_t> months = GraphMonthList(recs, n);
    const std::vector<int> graphed = GraphedRecords(recs, n, months);
    const TCompanyColors& k = CompanyColors;
    TCanvas& g = CompanyGraphImage->Canvas();
    const int W = CompanyGraphImage->width(), H = CompanyGraphImage->height();
    // The plot is divided into 60 slots counted from the right edge. With a width of 281, a slot
    // is 280 / 60 = 4.67 pixels wide; slot 0 then has its left edge at 275 and its middle at 277.
    const double sw = (W - 1) / 60.0;
    auto slotO = [&](int s) { return W - 1 - s * sw; };
    auto slotLeft = [&](int s) { return int(std::lround(slotO(s) - sw)); };
    auto slotMid = [&](int s) { return int(std::lround((slotO(s) - 1) - (sw - 1) / 2)); };
    // Amounts take the upper three fifths and margins the lower two. For a height of 200 the upper
    // part is 119 high, the dividing line lies at 120, and the lower part starts at 121 with a
    // height of 78. Pixels left over by the division by 5 go to the lower part.
    const int U = (H / 5) * 3 - 1;
    const int lowerTop = U + 2, lowerH = (H / 5) * 2 - 2 + H % 5;
    // Slots past the end of the list give 0, so the loop below can look at slot s + 1 without a
    // check of its own.
    auto monthOf = [&](int s) { return s < int(months.size()) ? months[size_t(s)] : 0; };

    // Year separators.
    TCanvas& b = CompanyGImageB->Canvas();
    // Draws a line on the left side of a slot when the slot beyond it belongs to another year, and
    // writes the last two digits of the year beside it in the bottom strip.
    for (int s = 0; s < 60; ++s) {
        const int32_t key = monthOf(s);
        if (key == 0 || MonthKeyYear(key) == MonthKeyYear(monthOf(s + 1)))
            continue;
        const int x = slotLeft(s);
        g.Pen.Color = k[15];
        g.MoveTo(x, 0);
        g.LineTo(x, H);
        const int bx = x + CompanyGImageL->width();
        b.Pen.Color = k[15];
        b.MoveTo(bx, 0);
        b.LineTo(bx, CompanyGImageB->height());
        b.Font.Color = k[23];
        b.Brush.Style = bsClear;
        b.TextOut(bx + 2, 0, QString::number(MonthKeyYear(key) % 100).rightJustified(2, u'0'));
        b.Brush.Style = bsSolid;
    }
    // Finds the slot of a record by its month. The day is set to zero to match the keys in the
    // list, so 20070331 becomes 20070300. A month that is not listed gives -1, and callers skip
    // the record.
    auto slotOf = [&](int recIndex) {
        const int32_t key = (UnpackDate16(uint16_t(recs[size_t(recIndex)].Period)) / 100) * 100;
        for (int s = 0; s < 60 && s < int(months.size()); ++s)
            if (months[size_t(s)] == key)
                return s;
        return -1;
    };

    // Amount axes.
    double sMax = -1e300, sMin = 1e300, pMax = -1e300, pMin = 1e300;
    // The limits start out crossed, with the maximum far below the minimum. If they are still
    // crossed after the loop, no value was found and both become 0.
    for (int i : graphed) {
        const TResults& x = recs[size_t(i)];
        if (x.Sales != kM) {
            sMax = std::max(sMax, double(x.Sales));
            sMin = std::min(sMin, double(x.Sales));
        }
        // The three profits share one axis, apart from sales, which would otherwise press them
        // flat.
        for (int32_t p : {x.Operating, x.Ordinary, x.Net})
            if (p != kM) {
                pMax = std::max(pMax, double(p));
                pMin = std::min(pMin, double(p));
            }
    }
    if (sMax < sMin)
        sMax = sMin = 0;
    if (pMax < pMin)
        pMax = pMin = 0;
    TAxis sales = WidenRange(sMax, sMin, 5), profits = WidenRange(pMax, pMin, 5);
    AlignZeroLines(sales, profits);
    // Maps a value to a pixel row, growing downwards: the axis top lands at top - 1 and the axis
    // bottom at top + height - 1. The axis must have Top above Bottom, as their difference is the
    // divisor.
    auto yOf = [](const TAxis& a, int top, int height, double v) {
        const double ppu = height / (a.Top - a.Bottom);
        return int(std::lround(top + (a.Top - v) * ppu - 1));
    };
    // Works in two passes: the first collects the ticks inside the band and the longest text, the
    // second draws a dotted line across the plot and the label beside it. The right axis needs the
    // longest text to align its numbers, so it cannot draw during the first pass.
    auto labels = [&](TImage* img, const TAxis& a, int top, int height, int colour, bool margins, bool leftAxis) {
        TCanvas& c = img->Canvas();
        int longest = 0;
        QStringList texts;
        std::vector<int> ys;
        for (int64_t t = FirstTick(a.Bottom, a.Step); t <= a.Top; t += a.Step) {
            const int yy = yOf(a, top, height, double(t));
            if (!(top < yy && yy < top + height - 1))
                continue;
            // Margin ticks count tenths of a percent, so 125 is written as 12.5; amounts are
            // written as they are.
            const QString s = margins ? Format("%.1f", {t / 10.0}) : QString::number(t);
            texts << s;
            ys.push_back(yy);
            longest = std::max(longest, sjisLength(s));
        }
        for (int i = 0; i < int(ys.size()); ++i) {
            g.Pen.Color = k[15];
            g.Pen.Style = psDot;
            g.MoveTo(0, ys[size_t(i)]);
            g.LineTo(W, ys[size_t(i)]);
            g.Pen.Style = psSolid;
            c.Font.Color = k[size_t(colour)];
            c.Brush.Color = k[0];
            c.TextOut(2, ys[size_t(i)] - 6, sjisPadLeft(texts[i], leftAxis ? 10 : longest));
        }
    };
    // The scale lines are drawn before the bars, so the bars lie on top of them.
    labels(CompanyGImageL, sales, 0, U, 22, false, true);
    labels(CompanyGImageR, profits, 0, U, 21, false, false);

    // Bars.
    for (int i : graphed) {
        const int s = slotOf(i);
        if (s < 0)
            continue;
        g.Pen.Color = k[16];
        g.Pen.Style = psDot;
        g.MoveTo(slotMid(s), 0);
        g.LineTo(slotMid(s), H);
        g.Pen.Style = psSolid;
        const TResults& x = recs[size_t(i)];
        // The bars run from right to left: net, ordinary and operating profit, then sales. Colours
        // and axis are chosen by the same index, and index 3 alone uses the sales axis.
        const int32_t values[4] = {x.Net, x.Ordinary, x.Operating, x.Sales};
        const int colours[4] = {20, 19, 18, 17};
        for (int j = 0; j < 4; ++j) {
            if (values[j] == kM)
                continue;
            const TAxis& a = j == 3 ? sales : profits;
            const int y0 = yOf(a, 0, U, 0), y1 = yOf(a, 0, U, values[j]);
            // Each further bar moves two slots to the left and is about one and a half slots wide.
            // In a plot of 281 pixels the net profit bar of slot 0 runs from 271 to 277.
            const int l = slotLeft(std::min(s + 2 * j + 1, 499)), rr = slotMid(std::min(s + 2 * j, 499));
            g.Brush.Color = k[size_t(colours[j])];
            // The edges are sorted because a loss puts its end below the zero line. The extra
            // pixel keeps a bar visible when the value is 0 and both ends meet.
            g.FillRect(Rect(std::min(l, rr), std::min(y0, y1), std::max(l, rr), std::max(y0, y1) + 1));
        }
    }

    // Margins.
    double mMax = -1e300, mMin = 1e300;
    for (int i : graphed)
        for (double v : MarginRatios(recs[size_t(i)])) {
            mMax = std::max(mMax, v);
            mMin = std::min(mMin, v);
        }
    if (mMax < mMin)
        mMax = mMin = 0;
    const TAxis margins = WidenRange(mMax, mMin, 0.5);
    labels(CompanyGImageR, margins, lowerTop, lowerH, 21, true, false);
    // Draws the three margin lines. The colours 18, 19 and 20 are those of the operating, ordinary
    // and net profit bars, and the legend uses the same indexes.
    for (int series = 0; series < 3; ++series) {
        g.Pen.Color = k[size_t(18 + series)];
        bool first = true;
        // Walks through the records backwards, so each line starts at the last entry of the list.
        for (auto it = graphed.rbegin(); it != graphed.rend(); ++it) {
            const int s = slotOf(*it);
            if (s < 0)
                continue;
            const TResults& x = recs[size_t(*it)];
            // A record without operating profit adds no point to the first line, which then runs
            // straight on to the next record that has one.
            if (series == 0 && x.Operating == kM)
                continue;
            const int yy = yOf(margins, lowerTop, lowerH, MarginRatios(x)[size_t(series)]);
            // The first point that is really drawn sets the start. Counting by the loop would fail
            // when the first records are skipped.
            if (first)
                g.MoveTo(slotMid(s), yy);
            else
                g.LineTo(slotMid(s), yy);
            first = false;
        }
    }
    // Legend and frame.
    TCanvas& l = CompanyGImageL->Canvas();
    const std::pair<int, const char16_t*> legend[] = {{18, u"営業利益率"}, {19, u"経常利益率"}, {20, u"税引利益率"}};
    l.Font.Color = k[17];
    l.Brush.Color = k[0];
    l.TextOut(2, lowerTop, QStringLiteral("　　売上高"));
    for (int i = 0; i < 3; ++i) {
        l.Font.Color = k[size_t(legend[i].first)];
        l.TextOut(2, lowerTop + 16 + 16 * i, QString::fromUtf16(legend[i].second));
    }
    l.Font.Color = k[5];
    const QString kind = accounts == 1 ? QStringLiteral("連結決算") : QStringLiteral("単独決算");
    l.TextOut(2, CompanyGImageL->height() - l.TextHeight(kind), kind);
    // The dividing line is drawn in three pieces, here and on both side strips, each at U + 1 so
    // that they meet as one.
    g.Pen.Color = k[15];
    g.MoveTo(0, U + 1);
    g.LineTo(W, U + 1);
    b.Pen.Color = k[15];
    b.MoveTo(0, 0);
    b.LineTo(CompanyGImageB->width(), 0);
    l.Pen.Color = k[15];
    l.MoveTo(CompanyGImageL->width() - 1, 0);
    l.LineTo(CompanyGImageL->width() - 1, CompanyGImageL->height());
    l.MoveTo(0, U + 1);
    l.LineTo(CompanyGImageL->width(), U + 1);
    TCanvas& rc = CompanyGImageR->Canvas();
    rc.Pen.Color = k[15];
    rc.MoveTo(0, 0);
    rc.LineTo(0, CompanyGImageR->height());
    rc.MoveTo(0, U + 1);
    rc.LineTo(CompanyGImageR->width(), U + 1);
}

// ---- menus and mouse ----

void TCompanyPage::CompanyFontSize5Click(bool weight, int tag)
{
    // A reference to the setting being changed, so that one handler serves both size and weight.
    int& stored = weight ? RegInfo.Company.FontStyle : RegInfo.Company.FontSize;
    if (stored == tag)
        return;
    stored = tag;
    if (weight)
        (tag == 0 ? CompanyFontStyleS : CompanyFontStyleL)->setChecked(true),
            (tag == 0 ? CompanyFontStyleL : CompanyFontStyleS)->setChecked(false);
    else
        for (int s = 1; s <= 5; ++s)
            CompanyFontSize[size_t(s)]->setChecked(s == tag);
    // The new layout has to be complete before the images are cleared, because fill takes each
    // picture's size from its widget. After that the page is painted again if it has data.
    LayoutCompanyPanel(RegInfo.Company.FontSize, RegInfo.Company.FontStyle != 0);
    LayoutCompanyGrids(RegInfo.Company.FontSize, RegInfo.Company.FontStyle != 0);
    ClearCompanyImages();
    if (CompanyPageDrawn)
        FullRedraw();
}

// Stores the chosen background, 0 for dark and 1 for light, and applies it at once.
void TCompanyPage::MenuItem30Click(int tag)
{
    MenuItem30->setChecked(tag == 0);
    MenuItem31->setChecked(tag == 1);
    RegInfo.Company.ColorNo = tag;
    ApplyCompanyColors(tag, false);
}

void TCompanyPage::TanKesGraphClick(int tag)
{
    TanKesGraph->setChecked(tag == 0);
    RenKesGraph->setChecked(tag == 1);
    // The choice is written into the record and into the received table alike, so a later copy
    // from the table would not undo it. Just the graph is painted again, since the grids show both
    // kinds of accounts anyway.
    Record.b[34] = uint8_t(tag);
    tables_.CompanyInfo[34] = uint8_t(tag);
    if (CompanyPageDrawn)
        DrawResultsGraph();
}

// Sets both stored pane heights to 0. LayoutCompanyGrids then uses the default of three rows, and
// DrawCompanyOverview scrolls the grids to their last three.
void TCompanyPage::KesDefClick()
{
    RegInfo.Company.HonHigh = RegInfo.Company.RenHigh = 0;
    LayoutCompanyGrids(RegInfo.Company.FontSize, RegInfo.Company.FontStyle != 0);
    ClearCompanyImages();
    if (CompanyPageDrawn)
        FullRedraw();
}

// Opens this page for the stock selected in the current view. It does nothing while the search is
// switched off, which RequestCompanyData does for each request it sends, or when no stock is
// selected.
void TCompanyPage::GoCompanyInfo1Click()
{
    if (!f_.SearchEnabled(6))
        return;
    int codeNo = 0, market = 0;
    QString code, title;
    TBoardServices* s = BoardServices();
    if (!s || !s->SelectedViewStock(codeNo, market, code, title))
        return;
    // Stocks of the Fukuoka and Sapporo markets are shown with market 0 instead; other kinds of
    // codes keep theirs.
    if (IsStockCode(code) && (market == TMarketDigit::Fukuoka || market == TMarketDigit::Sapporo))
        market = 0;
    // The frame must know the stock before the request at the end, because RequestCompanyData
    // reads code and market from there.
    f_.SetCompanyCode(codeNo, code, market);
    // Read before the switch to the company view below, as it decides which list the step buttons
    // will walk through: 0 from the two board views, otherwise the frame's current list number.
    const int view = f_.CurrentViewNo();
    SetChartCodeList(f_, codeNo, market, code,
                     view == TViewNo::Board || view == TViewNo::Board225 ? 0 : f_.BoardListNo());
    f_.MainMenuButtonClick(TViewNo::Company);
    RequestCompanyData();
}

// Ends a press in a grid. With the left button the drag is simply over; with the right one a
// movement of more than 3 pixels scrolls the page to one end, and a smaller one opens the menu.
void TCompanyPage::gridMouseUp(TStringGrid* g, bool right, QPoint p)
{
    const int dx = p.x() - press_.x(), dy = p.y() - press_.y();
    dragging_ = false;
    g->setCursor(ScreenCursor(crHand01));
    if (!right)
        return; // a plain click only selects a row
    if (std::abs(dx) > 3 || std::abs(dy) > 3) {
        QScrollBar* bar =
            std::abs(dx) >= std::abs(dy) ? ScrollBox3->horizontalScrollBar() : ScrollBox3->verticalScrollBar();
        // The longer direction of the movement picks the bar, and a tie goes to the horizontal
        // one. Moving left or up runs to the far end, moving right or down back to the start.
        const bool towardsEnd = std::abs(dx) >= std::abs(dy) ? dx < 0 : dy < 0;
        const int target = towardsEnd ? bar->maximum() : bar->minimum();
        // Moves in steps of at most 24 until the end is reached exactly: a distance of 100 takes
        // four steps of 24 and one of 4.
        while (bar->value() != target)
            bar->setValue(bar->value() + std::clamp(target - bar->value(), -24, 24));
        return;
    }
    OpenCompanyPopup(g->mapToGlobal(p));
}

// Scrolls by whole rows. A delta of 240 makes two steps, and anything below 120 still makes one.
// The limits are tested at each step, so a fast turn stops at the first or last row.
void TCompanyPage::gridWheel(TStringGrid* g, int delta)
{
    // One row per notch, within the grid's rows.
    for (int n = std::max(1, std::abs(delta) / 120); n > 0; --n) {
        if (delta < 0 && g->TopRow() + g->VisibleRowCount() < g->RowCount())
            g->SetTopRow(g->TopRow() + 1);
        else if (delta > 0 && g->TopRow() > 0)
            g->SetTopRow(g->TopRow() - 1);
    }
}

// The panel is at least as high as the page needs and as its scroll box; the results panel
// below the headings takes the height left.
void TCompanyPage::fitPanel()
{
    const int need = layout_.PanelHeight + 8;
    // A tall window stretches the panel to the viewport; in a low one the panel keeps the height
    // it needs and the page scrolls.
    const int h = std::max(need, ScrollBox3->viewport()->height());
    CompanyPanel->setFixedSize(layout_.PanelWidth + 8, h);
    const int top = KesPanel->geometry().top();
    // Position and width stay, and the extra height goes to the results panel alone.
    KesPanel->setGeometry(0, top, KesPanel->width(), h - top);
}

bool TCompanyPage::eventFilter(QObject* o, QEvent* e)
{
    // Compared by address only: the viewport's events also come while the scroll area is being
    // destroyed, when none of its members may be called.
    if (o == panelViewport_ && e->type() == QEvent::Resize)
        fitPanel();
    // The event is passed on, so the scroll area still handles the resize itself.
    return QObject::eventFilter(o, e);
}

// Creates the page and attaches it to the frame as its company screen. The frame's window is its
// parent and deletes it, so the caller must not delete the returned pointer while that window
// lives.
TCompanyPage* InstallCompanyPage(TMainFrameLink& frame)
{
    auto* p = new TCompanyPage(frame);
    frame.AttachScreen(static_cast<TCompanyScreen*>(p));
    return p;
}

} // namespace qv
