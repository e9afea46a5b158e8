/*
 * Runs the main chart's screen: it builds the widgets, turns a typed or chosen code into a server
 * request and shows the reply. A request goes from CodeEdit2KeyPress or Search through
 * RequestMainChart to the server; ChartDataArrived takes the reply, handles failures and lets
 * drawArrival change the engine and redraw. Search slot 4 closes when a request leaves and opens
 * on arrival; an Enter or set change made meanwhile is repeated by DeferredKey. The engine e_
 * holds the chart, RegInfo.Chart the user's settings, and the controls follow both. Engine changes
 * come before drawing, because titles, panes and grids read from the engine.
 */
#include "chartscreens/ui/ChartView.h"

#include "chart/model/RirarDraw.h"
#include "chart/model/TickDecodeAhead.h"
#include "chartscreens/engine/ChartRequest.h"
#include "chartscreens/engine/ChartSwitches.h"
#include "chartscreens/engine/ChartTitle.h"
#include "chartscreens/engine/DetailItems.h"
#include "chartscreens/ui/ChartDetailPanel.h"
#include "chartscreens/ui/ChartSliderView.h"
#include "chartscreens/ui/TechForms.h"
#include "mainwin/engine/CodeHistoryMenu.h"
#include "mainwin/ui/CodeHistoryPopup.h"
#include "chartscreens/engine/TechSetFile.h"
#include "chartscreens/engine/ValueGrid.h"
#include "core/vocabulary/ChartMode.h"
#include "core/numbers/NumberText.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "core/vocabulary/ResultCode.h"
#include "core/codes/StockCodes.h"
#include "chart/paint/UserObjects.h"
#include "core/vocabulary/ViewNo.h"
#include "core/ui/EditKeyFilters.h"
#include "mainwin/engine/CodeHistory.h"
#include "mainwin/engine/NoDataNotice.h"
#include "mainwin/ui/ChartCodeSteps.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/MainFrameLink.h"
#include "platform/canvas/Image.h"
#include "platform/forms/Timer.h"
#include "platform/forms/WidgetColour.h"
#include "platform/grid/StringGrid.h"
#include "platform/forms/WidgetColour.h"
#include "platform/net/WinsockError.h"
#include "platform/threads/WorkerPool.h"
#include "core/vocabulary/MarketDigit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <vector>

namespace qv {

namespace {

// The value CodeEdit2KeyPress treats as Enter; eventFilter turns both Return and the keypad's
// Enter into it.
constexpr char16_t kEnter = u'\r';
constexpr TColor kRadioBlue = 0xFF8000; // BGR: blue 255, green 128
constexpr TColor kRed = 0x0000FF;

// TColor has red in its low byte, so the bytes are written from low to high to give #rrggbb:
// kRadioBlue 0xFF8000 yields 00, 80, ff and becomes #0080ff. The zero fill keeps a channel below
// 16 at two digits, which the colour text needs.
QString qcolor(TColor c)
{
    return QStringLiteral("#%1%2%3")
        .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

void setTextColour(QWidget* w, TColor c) { SetCaptionColour(w, QColor(qcolor(c))); }

// The code and market digit part of the main chart's request key.
QString codeKey(const QString& codeText, int32_t market)
{
    // The kind and the last argument are fillers, since the text is cut to five characters before
    // they could show. A tick chart and a day chart of one code therefore compare as equal.
    return MainChartKey(codeText, market, ChartModeNumber(TChartMode::Tick), 0).left(5);
}

// Turns the stored size codes 1 to 5 into 9 to 13 points. A code outside that range gives 11
// points, the same as code 3, so a bad setting still yields a usable font.
int fontPoints(int code)
{
    switch (code) {
    case 1:
        return 9;
    case 2:
        return 10;
    case 3:
        return 11;
    case 4:
        return 12;
    case 5:
        return 13;
    default:
        return 11;
    }
}

// The value grids' string grid as the fill sees it.
class TStringGridText : public TGridText {
public:
    explicit TStringGridText(TStringGrid& g) : g_(g) {}
    int RowCount() const override { return g_.RowCount(); }
    // A fill that asks for 0 rows still leaves one row standing, because the count never goes
    // below 1 here.
    void SetRowCount(int n) override { g_.SetRowCount(std::max(n, 1)); }
    QString Cell(int col, int row) const override { return g_.Cell(col, row); }
    void SetCell(int col, int row, const QString& text) override { g_.SetCell(col, row, text); }
    int Row() const override { return g_.Row(); }
    void SetRow(int r) override
    {
        // A row among the fixed ones or past the end is ignored, so a fill may pass a row
        // remembered from a longer list without checking it first.
        if (r < g_.FixedRows() || r >= g_.RowCount())
            return;
        g_.SetRow(r);
        // In view, also when it was the chosen row already.
        const int shown = std::max(g_.VisibleRowCount(), 1);
        // A row out of view is brought to the bottom of the view: with 10 rows visible, no fixed
        // rows and top row 0, choosing row 15 sets the top row to 15 - 10 + 1 = 6. A row above the
        // view is placed in the same way, as far as the fixed rows allow.
        if (r < g_.TopRow() || r >= g_.TopRow() + shown)
            g_.SetTopRow(std::max(g_.FixedRows(), r - shown + 1));
    }
    void BeginUpdate() override { g_.BeginUpdate(); }
    void EndUpdate() override { g_.EndUpdate(); }
    uint64_t Revision() const override { return g_.TextRevision(); }
    bool DeferRows(int first, int last, TRowWriter writer) override
    {
        // The writer is kept by the grid and may run after this adapter is gone. The closure
        // therefore refers to the grid itself, not to this object, and makes a new adapter for the
        // row it writes.
        g_.DeferRows(first, last, [&g = g_, writer = std::move(writer)](int row) {
            TStringGridText text(g);
            writer(text, row);
        });
        return true;
    }
    void DropDeferredRows() override { g_.DropDeferredRows(); }

private:
    // Borrowed, not owned. FillValueGrid and FillTrendGrid make an adapter on the stack for one
    // fill, and the grid has to outlive it.
    TStringGrid& g_;
};

} // namespace

// e_ is a reference to the engine that engine_ owns, so engine_ has to be declared before e_ in
// the class for the reference to bind to a finished object. The view becomes a child of the main
// window here, which decides who deletes it.
TChartView::TChartView(TMainFrameLink& frame)
    : QObject(frame.Window()), engine_(std::make_unique<TRirarDraw>()), f_(frame), e_(*engine_)
{
    // The main window's handlers and the main chart's replies use this engine while the view lives.
    f_.AttachMainChartEngine(&e_);
    // The page has to exist before buildChartPage runs, which hangs its widgets on the page's
    // panels. The settings are read into widgets and engine only after both builders, as the lines
    // below use what they made.
    Page = MakeChartPage();
    f_.InstallChartPage(Page);
    TChartRegInfo& c = RegInfo.Chart;
    buildCodeStrip();
    buildChartPage();
    // Step 1: no chart yet.
    TChartCode none = f_.ChartCode();
    // A negative code number means that no chart was chosen yet; RdButton1Click tests for it and
    // does nothing then.
    none.CodeNo = -1;
    f_.SetChartCode(none);
    e_.ForgetKey();
    CurrentTechSet = 0;
    ChartRelayoutPending = false;
    // Step 2: the set buttons wait for a chart; their hints are the sets' titles.
    for (int n = 1; n <= 10; ++n) {
        // The buttons are indexed by set number, 1 to 10. Number 0 is kept for "no set", as in
        // CurrentTechSet.
        ChartBt[size_t(n)]->setEnabled(false);
        ChartBt[size_t(n)]->setToolTip(ReadTechSetTitle(DataFolder(), c.AshiNo, n));
    }
    TechAddBt->setEnabled(false);
    // Step 4: the automatic update.
    f_.SetTimerInterval(TFrameTimer::Chart, std::max(c.Interval, 1) * 1000);
    // Step 5: colours.
    e_.SetChartColors(uint8_t(c.ColorNo));
    e_.SetLineColors(c.TableColorNo);
    e_.SetSubPaneColors(c.atColorNo);
    // Reads the palette back from the engine, so it has to come after SetChartColors. It also
    // colours the check boxes and value grids, which buildChartPage has made by now.
    ApplyChartBackground();
    // Step 7: the side panes.
    ApplySidePaneColours();
    LayoutTickAndInfoPanes();
    // Steps 9-10: the boxes and radios.
    for (int d = 1; d <= 20; ++d)
        RecvDaysBox->addItem(QStringLiteral("%1日").arg(d, 2));
    ChartMarketBox->setCurrentIndex(0);
    ChartModeBox->setCurrentIndex(std::clamp(c.AshiNo, 0, 4));
    // The setting counts days from 1 and the box counts entries from 0: 5 days select entry 4,
    // which the loop above filled with the text for 5 days.
    RecvDaysBox->setCurrentIndex(std::clamp(c.RecvDays, 1, 20) - 1);
    // Setting the box from code does not raise the signal it is connected to, so the handler is
    // called by hand to bring the days box into the right state.
    ChartModeBoxChange();
    for (QRadioButton* r : PeriodRadios)
        setTextColour(r, kRadioBlue);
    for (QRadioButton* r : IntervalRadios)
        setTextColour(r, kRadioBlue);
    // Step 11: the engine's images and switches.
    ApplyDisplaySwitches(e_, c);
    e_.SetSwitch(TRirarDraw::TSwitch::LatestValues, c.ViewValueMode != 0);
    e_.SetTimeLineVew(c.TimeLineVew);
    e_.SetMemoriLineVew(c.MemoriLineVew);
    // ChartModeBoxChange above has replaced AshiNo by the index of the kind box, which was set
    // from the clamped value, so a bad stored kind does not reach the engine here.
    e_.SetChartMode(c.AshiNo);
    e_.SetRightMarginKind(std::clamp(c.RightMode, 0, 2));
    // The callback draws nothing itself: update() queues a paint event, so several requests in a
    // row merge into one repaint of an image.
    e_.SetRepaintRequest([this] {
        Image1->update();
        Image2->update();
        Image3->update();
    });
    // Steps 12-16.
    RightBox->setChecked(c.Kenriochi != 0);
    // Mode 2 is the one that showChartParts looks for when it hides the first grid. Mode 1 becomes
    // 0 here because the fills handle it themselves through their TrendMode.
    TrendPaneMode = c.TrendLineMode == 2 ? 2 : 0;
    TrendPanel2->setVisible(c.TrendGridMode != 0);
    TrendPanel1->setVisible(c.TrendGridMode == 0);
    // Has to follow SetChartMode: the captions, the checked radio and the DrawSpan entry that is
    // written all depend on the engine's kind.
    SyncChartModeControls(c.DrawSpan[std::clamp(c.AshiNo, 0, 4)]);
    // Step 17: the bottom panel's height is the splitter's (the chart menus keep it).
    LayoutValueGrids();
    TickListRefresh = 0;
    showChartParts(false);
    UpdateBox->setChecked(f_.AutoUpdate(TAutoUpdate::Chart));
    syncStepButtons();
}

// The main window owns the view (a child object) and outlives its use of it.
TChartView::~TChartView()
{
    // Detached before anything is destroyed, so that the main window does not keep a pointer to an
    // engine that is about to go.
    f_.AttachMainChartEngine(nullptr);
    // The view's tools and forms use the engine to their end: they go before it.
    std::vector<QPointer<QObject>> children;
    // The list is copied because a deletion changes children() while it is being walked. QPointer
    // turns null when its object dies, so a child that was deleted along with another one is
    // skipped instead of being deleted twice.
    for (QObject* o : this->children())
        children.emplace_back(o);
    for (const QPointer<QObject>& o : children)
        delete o.data();
}

QString TChartView::DataFolder() const { return TechSetFolder(RegInfo.INSTALLDATADIR, f_.DataFolderPath()); }

void TChartView::buildCodeStrip()
{
    // Made on the window, then placed in the chart view's part of its top strip.
    QWidget* group = f_.Window();
    // The widgets are collected in the order they are made, the code box alone in the first list
    // and the others in the second. PlaceChartStrip gets both lists, so a new widget of the strip
    // has to be added to one of them.
    std::vector<QWidget*> beforeName, afterName;
    CodeEdit2 = new QLineEdit(group);
    CodeEdit2->setObjectName(QStringLiteral("CodeEdit2"));
    CodeEdit2->setMaxLength(5);
    CodeEdit2->setFixedWidth(60);
    // Text from an input method is committed without the key presses that eventFilter checks, so
    // it is switched off for this box.
    CodeEdit2->setAttribute(Qt::WA_InputMethodEnabled, false);
    CodeEdit2->installEventFilter(this);
    // Pasted text arrives without key presses too. It goes through the same character filter, with
    // the same limit of 5, that CodeEdit2KeyPress applies to typed keys.
    FilterPastedText(CodeEdit2, [](const QLineEdit* e, char16_t k) { return FilterCodeKey(e, k, 5, false); });
    beforeName.push_back(CodeEdit2);
    auto add = [&](QWidget* w) { afterName.push_back(w); };
    HisButton2 = new QToolButton(group);
    HisButton2->setObjectName(QStringLiteral("HisButton2"));
    HisButton2->setText(QStringLiteral("↓"));
    HisButton2->setProperty("tag", 1);
    add(HisButton2);
    ChartMarketBox = new QComboBox(group);
    ChartMarketBox->setObjectName(QStringLiteral("ChartMarketBox"));
    // Three markets can be chosen, which is why CodeEdit2KeyPress clamps the index to 0 to 2
    // before it sets this box.
    ChartMarketBox->addItems(MarketBoxNames().first(3));
    add(ChartMarketBox);
    ChartModeBox = new QComboBox(group);
    ChartModeBox->setObjectName(QStringLiteral("ChartModeBox"));
    for (int k = 0; k < kChartModes; ++k)
        ChartModeBox->addItem(ChartModeBoxName(k));
    add(ChartModeBox);
    RecvDaysBox = new QComboBox(group);
    RecvDaysBox->setObjectName(QStringLiteral("RecvDaysBox"));
    // Stays empty here; the constructor adds the entries for 1 to 20 days and selects the stored
    // number.
    add(RecvDaysBox);
    for (int n = 1; n <= 10; ++n) {
        auto* b = new QToolButton(group);
        b->setObjectName(QStringLiteral("ChartBt%1").arg(n));
        b->setText(QString::number(n));
        b->setCheckable(true);
        b->setProperty("tag", n);
        add(b);
        ChartBt[size_t(n)] = b;
        connect(b, &QToolButton::clicked, this, [this, n] { ChartBt1Click(n); });
    }
    TechAddBt = new QToolButton(group);
    TechAddBt->setObjectName(QStringLiteral("TechAddBt"));
    TechAddBt->setText(QStringLiteral("指標"));
    add(TechAddBt);

    f_.PlaceChartStrip(beforeName, afterName);

    HisPopup = new QMenu(group);
    HisPopup->setObjectName(QStringLiteral("HisPopup"));
    connect(HisButton2, &QToolButton::clicked, this, [this] { HisButton2Click(); });
    // The signal fires for a choice by the user and not for setCurrentIndex. Code that sets the
    // box has to call ChartModeBoxChange itself where the days box and AshiNo must follow.
    connect(ChartModeBox, &QComboBox::activated, this, [this] { ChartModeBoxChange(); });
    connect(RecvDaysBox, &QComboBox::activated, this, [this] { RecvDaysBoxChange(); });
}

// Ends the wait that HisButton2Click began. That method disables the button when it asks for the
// names, so a disabled button means a press is still waiting; with an enabled one there is nothing
// to repeat.
void TChartView::NamesArrived(bool arrived)
{
    // The history button that asked for the names is pressed again once they are there.
    syncStepButtons();
    if (HisButton2->isEnabled())
        return;
    // Enabled also when the names did not come, so that the user can press again. The press is
    // repeated on success alone: without names HisButton2Click would send the same request again,
    // and so on in a loop.
    HisButton2->setEnabled(true);
    if (arrived)
        QTimer::singleShot(0, this, [this] { HisButton2Click(); });
}

// Builds the page from the top down into the panels that MakeChartPage supplied, and connects the
// handlers. Fonts and column widths are set later by LayoutTickAndInfoPanes and LayoutValueGrids,
// because they depend on the settings and on the kind of chart.
void TChartView::buildChartPage()
{
    TChartPage& m = Page;
    // Kind and interval radios at the left of the top panel.
    ChartAshiPanel = new QWidget(m.TopPanel);
    ChartAshiPanel->setObjectName(QStringLiteral("ChartAshiPanel"));
    auto* ashi = new QHBoxLayout(ChartAshiPanel);
    ashi->setContentsMargins(0, 0, 0, 0);
    ashi->setSpacing(2);
    for (int k = 0; k < kChartModes; ++k) {
        auto* r = new QRadioButton(ChartModeName(k), ChartAshiPanel);
        r->setObjectName(QStringLiteral("RadioButton%1").arg(k + 6));
        // Without automatic exclusion a click on the radio already chosen would uncheck it.
        // RadioButton6Click therefore calls setPeriodRadio, which sets the checks of the whole row
        // from the kind.
        r->setAutoExclusive(false);
        ashi->addWidget(r);
        PeriodRadios[size_t(k)] = r;
        connect(r, &QRadioButton::clicked, this, [this, k] { RadioButton6Click(k); });
    }
    ChartSpanPanel = new QWidget(ChartAshiPanel);
    ChartSpanPanel->setObjectName(QStringLiteral("ChartSpanPanel"));
    auto* span = new QHBoxLayout(ChartSpanPanel);
    span->setContentsMargins(8, 0, 0, 0);
    span->setSpacing(2);
    for (int k = 0; k < 6; ++k) {
        auto* r = new QRadioButton(IntervalCaption(ChartModeNumber(TChartMode::Day), k), ChartSpanPanel);
        r->setObjectName(QStringLiteral("RdButton%1").arg(k + 1));
        span->addWidget(r);
        IntervalRadios[size_t(k)] = r;
        // This signal also fires when code changes the radio, and for the radio that goes off. The
        // test lets through the one that goes on, and neither changes made under syncing_ nor
        // those made while attached_ is off, as during the redraw in drawArrival.
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on && !syncing_ && attached_)
                RdButton1Click();
        });
    }
    ashi->addWidget(ChartSpanPanel);
    if (auto* top = qobject_cast<QBoxLayout*>(m.TopPanel->layout()))
        top->insertWidget(0, ChartAshiPanel);
    m.TopPanel->setMinimumHeight(m.TopPanel->minimumHeight());
    m.TopPanel->setMaximumHeight(QWIDGETSIZE_MAX);
    // At least 26 pixels, or the radios' own height plus 2 where a larger desktop font needs more,
    // so that the captions are not cut.
    m.TopPanel->setFixedHeight(std::max(26, ChartAshiPanel->sizeHint().height() + 2));
    // The radios' blue and red are made for a light strip, also under a dark desktop.
    SetColours(m.TopPanel, LightPanelColour(), Qt::black);

    // The title line with the stepping buttons and the two check boxes.
    ChartNamePanel = new QWidget(m.ChartView);
    ChartNamePanel->setObjectName(QStringLiteral("ChartNamePanel"));
    auto* name = new QHBoxLayout(ChartNamePanel);
    name->setContentsMargins(0, 0, 2, 0);
    name->setSpacing(2);
    TopImage = new TImage(ChartNamePanel);
    TopImage->setObjectName(QStringLiteral("TopImage"));
    TopImage->setMinimumHeight(22);
    name->addWidget(TopImage, 1);
    auto tool = [&](const char* objName, const QString& text, const QString& hint) {
        auto* b = new QToolButton(ChartNamePanel);
        b->setObjectName(QLatin1String(objName));
        b->setText(text);
        b->setToolTip(hint);
        name->addWidget(b);
        return b;
    };
    CodeBackSB = tool("CodeBackSB", QStringLiteral("◀"), QStringLiteral("前の銘柄を表示します"));
    CodeNextSB = tool("CodeNextSB", QStringLiteral("▶"), QStringLiteral("次の銘柄を表示します"));
    CodeListSB = tool("CodeListSB", QStringLiteral("≡"), QStringLiteral("コードリストを表示します"));
    // The tags repeat the arguments given to CodeNextSBClick below: 1 steps back and 0 steps
    // forward.
    CodeBackSB->setProperty("tag", 1);
    CodeNextSB->setProperty("tag", 0);
    CListLabel = new QLabel(QStringLiteral("銘柄変更"), ChartNamePanel);
    CListLabel->setObjectName(QStringLiteral("CListLabel"));
    name->addWidget(CListLabel);
    RightBox = new QCheckBox(QStringLiteral("権利落ち"), ChartNamePanel);
    RightBox->setObjectName(QStringLiteral("RightBox"));
    RightBox->setToolTip(QStringLiteral("権利落ち修正をします"));
    name->addWidget(RightBox);
    UpdateBox = new QCheckBox(QStringLiteral("自動更新"), ChartNamePanel);
    UpdateBox->setObjectName(QStringLiteral("UpdateBox"));
    name->addWidget(UpdateBox);
    if (auto* v = qobject_cast<QBoxLayout*>(m.ChartView->layout()))
        v->insertWidget(1, ChartNamePanel);
    connect(CodeNextSB, &QToolButton::clicked, this, [this] { f_.CodeNextSBClick(0); });
    connect(CodeBackSB, &QToolButton::clicked, this, [this] { f_.CodeNextSBClick(1); });
    connect(CodeListSB, &QToolButton::clicked, this, [this] { f_.CodeListSBClick(); });
    // Connected to clicked, which setChecked does not raise. The constructor and setUpdateBox can
    // thus set the boxes without starting a redraw or changing the update setting through the
    // handlers.
    connect(RightBox, &QCheckBox::clicked, this, [this] { RightBoxClick(); });
    connect(UpdateBox, &QCheckBox::clicked, this, [this] { UpdateBoxClick(true); });

    // The chart, its value scale on the right and its time axis below; the no-data caption
    // takes their place when a reply brought nothing.
    auto* grid = new QGridLayout(m.ChartImage);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    DrawPanel = new QWidget(m.ChartImage);
    DrawPanel->setObjectName(QStringLiteral("DrawPanel"));
    auto* dg = new QGridLayout(DrawPanel);
    dg->setContentsMargins(0, 0, 0, 0);
    dg->setSpacing(0);
    Image1 = new TImage(DrawPanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image2 = new TImage(DrawPanel);
    Image2->setObjectName(QStringLiteral("Image2"));
    // The time axis keeps a height of 18 pixels and the value scale below a width of 72, so
    // neither stretches in that direction when the window is resized.
    Image2->setFixedHeight(18);
    Image3 = new TImage(DrawPanel);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setFixedWidth(72);
    dg->addWidget(Image1, 0, 0);
    dg->addWidget(Image3, 0, 1);
    dg->addWidget(Image2, 1, 0, 1, 2);
    // The period slider has its own room under the time axis.
    dg->addWidget(m.SliderPanel, 2, 0, 1, 2);
    grid->addWidget(DrawPanel, 0, 0);
    NoDataLabel = new QLabel(m.ChartImage);
    NoDataLabel->setObjectName(QStringLiteral("BasePanelCaption"));
    NoDataLabel->setAlignment(Qt::AlignCenter);
    // The caption shares its cell with the drawing panel. The two would lie on top of each other
    // if both were visible; showChartParts shows one and hides the other.
    grid->addWidget(NoDataLabel, 0, 0);
    // Watched for size changes: eventFilter answers them with BasePanelResize, which fits the
    // canvases to the new size.
    Image1->installEventFilter(this);

    // The order book above the tick list, the splitter between them; moving it redraws the panes.
    TickBoardSplit = new QSplitter(Qt::Vertical, m.TickPanel);
    TickBoardSplit->setObjectName(QStringLiteral("TickBoardSplit"));
    TickBoardSplit->setChildrenCollapsible(false);
    TickBoardSplit->setHandleWidth(4);
    auto* itaPanel = new QWidget(TickBoardSplit);
    itaPanel->setObjectName(QStringLiteral("ItaImagePanel"));
    // With a minimum of 1 the splitter can be dragged over nearly the whole order book. The image
    // in it has a fixed size and no layout, so it is cut off and not scaled.
    itaPanel->setMinimumHeight(1);
    ItaImage = new TImage(itaPanel);
    ItaImage->setObjectName(QStringLiteral("ItaImage"));
    TickBoardSplit->addWidget(itaPanel);
    TickBoardSplit->addWidget(m.TickGrid); // taken out of the pane's layout
    // Index 1 is the tick list. Extra height goes to it and shows more rows, while the order book
    // keeps its height.
    TickBoardSplit->setStretchFactor(1, 1);
    if (auto* tp = qobject_cast<QBoxLayout*>(m.TickPanel->layout()))
        tp->insertWidget(1, TickBoardSplit, 1);
    connect(TickBoardSplit, &QSplitter::splitterMoved, this, [this] { DrawInfoPanel(); });

    // The value grids with their title images, one in front.
    auto* bottom = new QVBoxLayout(m.BottomPanel);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    auto trendPanel = [&](int n, TImage*& title, TStringGrid*& g) {
        auto* p = new QWidget(m.BottomPanel);
        p->setObjectName(QStringLiteral("TrendPanel%1").arg(n));
        auto* l = new QVBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        title = new TImage(p);
        title->setObjectName(QStringLiteral("TitleImg%1").arg(n));
        title->setFixedHeight(20);
        g = new TStringGrid(p);
        g->setObjectName(QStringLiteral("ValueGrid%1").arg(n));
        // The headings are drawn in the title image above, so the grid has no fixed row and row 0
        // is already data. The row arithmetic in ValueGrid1SelectCell relies on this.
        g->SetFixedRows(0);
        g->SetFixedCols(0);
        g->SetRowCount(1);
        g->SetOptions(goRowSelect | goVertLine | goHorzLine);
        l->addWidget(title);
        l->addWidget(g, 1);
        bottom->addWidget(p);
        return p;
    };
    TrendPanel1 = trendPanel(1, TitleImg1, ValueGrid1);
    TrendPanel2 = trendPanel(2, TitleImg2, ValueGrid2);
    for (TStringGrid* g : {ValueGrid1, ValueGrid2}) {
        // Both grids share the handlers, which tell them apart by address. The pointer is captured
        // by value, because the loop variable is gone when the handler runs.
        g->OnSelectCell = [this, g](int, int row, bool&) { ValueGrid1SelectCell(*g, row); };
        g->SetDefaultDrawing(false);
        g->OnDrawCell = [this, g](int col, int row, const TRect& rect, TGridDrawState state) {
            ValueGrid1DrawCell(*g, col, row, rect, state);
        };
    }
    connect(TechAddBt, &QToolButton::clicked, this, [this] { TechAddBtClick(); });
    TStringGrid* ticks = m.TickGrid;
    ticks->SetDefaultDrawing(false);
    ticks->OnDrawCell = [this, ticks](int col, int row, const TRect& rect, TGridDrawState) {
        TickGridDrawCell(*ticks, col, row, rect);
    };
    // The wheel scrolls the list by one row; the selection follows the top row.
    ticks->OnMouseWheel = [this](TShiftState, int delta, QPoint, bool& handled) {
        handled = true;
        TickGridMouseWheel(delta < 0);
    };
    ticks->OnTopLeftChanged = [this] { TickGridTopLeftChanged(); };
}

// ---- layout ----

void TChartView::showChartParts(bool shown)
{
    ChartSpanPanel->setVisible(shown);
    DrawPanel->setVisible(shown);
    NoDataLabel->setVisible(!shown);
    // Pane mode 2 and a nonzero TrendGridMode both take the first grid away and leave the place to
    // the second. Without a chart both panels are hidden.
    TrendPanel1->setVisible(shown && TrendPaneMode != 2 && RegInfo.Chart.TrendGridMode == 0);
    TrendPanel2->setVisible(shown && !TrendPanel1->isVisible());
}

void TChartView::sizeImages()
{
    const QSize c = Image1->size(), s = Image3->size(), t = Image2->size();
    // Below 10 pixels on a side nothing is resized and the engine keeps the images it had.
    // PaintChart checks ChartImage() afterwards to learn whether there is anything to paint on.
    if (c.width() < 10 || c.height() < 10)
        return;
    Image1->Canvas().SetSize(c.width(), c.height());
    // The value scale takes the chart's height and not its own, so that its values stand level
    // with the bars. The time axis uses its own width, since it also runs below the scale.
    Image3->Canvas().SetSize(std::max(s.width(), 1), c.height());
    Image2->Canvas().SetSize(std::max(t.width(), 1), std::max(t.height(), 1));
    e_.SetImages(&Image1->Canvas(), &Image3->Canvas(), &Image2->Canvas());
}

void TChartView::PaintChart()
{
    sizeImages();
    if (!e_.ChartImage())
        return;
    e_.PaintChart(RegInfo.Chart.ColorNo);
    // ValueGrid1SelectCell erases the old line by drawing it a second time with XOR. If the old
    // position stayed here after a repaint, that step would draw a stray line instead of removing
    // one.
    MarkerX = kEmpty; // the repaint removed the marked bar's line
    // The hook runs after the engine has drawn and before the images are told to refresh, so that
    // anything it adds to the canvases appears in the same paint.
    if (ChartPainted)
        ChartPainted();
    Image1->update();
    Image2->update();
    Image3->update();
}

void TChartView::BasePanelResize()
{
    ChartRelayoutPending = false;
    // With another view in front nothing is drawn; the flag records that the chart still has to be
    // laid out.
    if (f_.CurrentViewNo() != TViewNo::Chart) {
        ChartRelayoutPending = true;
        return;
    }
    if (!DrawPanel->isVisible() || e_.ChartKey().isEmpty())
        return;
    DrawChartTitle(false);
    DrawInfoPanel();
    PaintChart();
    DrawValueGridTitles(0);
    DrawValueGridTitles(1);
}

bool TChartView::eventFilter(QObject* o, QEvent* e)
{
    if (o == CodeEdit2 && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // One press becomes one character. Keys without text, such as the arrows, and control
        // characters below 32, such as Backspace, take the way to the box unchanged, so that
        // editing works as usual.
        char16_t key = 0;
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            key = kEnter;
        else if (k->text().size() == 1 && k->text().at(0).unicode() >= 32)
            key = k->text().at(0).unicode();
        else
            return QObject::eventFilter(o, e);
        // The answer steers the event: 0 swallows the key, the same character lets the box insert
        // it as typed, and a different one is inserted here in its place. If a typed "a" came back
        // as "A", the box would get "A".
        const char16_t out = CodeEdit2KeyPress(TChartEntrySender::CodeEdit, key);
        if (out == 0)
            return true;
        if (out != key) {
            CodeEdit2->insert(QString(QChar(out)));
            return true;
        }
    }
    // A zero timer puts the redraw behind the current layout pass. At this moment the time axis
    // and the value scale may still have their old sizes, and sizeImages reads the sizes of all
    // three images.
    if (o == Image1 && e->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { BasePanelResize(); });
    return QObject::eventFilter(o, e);
}

// ---- requests ----

char16_t TChartView::CodeEdit2KeyPress(TChartEntrySender sender, char16_t key)
{
    // Any key but Enter is just filtered here, and an accepted one marks the code as edited. Enter
    // builds a request and returns 0 on each way out, so the box does not receive it.
    if (key != kEnter) {
        const char16_t out = FilterCodeKey(CodeEdit2, key, 5, false);
        if (out != 0)
            ChartCodeEdited = true;
        return out;
    }
    if (!f_.SearchEnabled(4)) {
        // A chart request runs: Enter is pressed again once it has ended.
        CodeEdit2->setEnabled(false);
        // Number 1 stands for Enter: DeferredKey calls this method again with it. The box stays
        // disabled until then, so that the text cannot change while the Enter waits.
        f_.DeferKey(1);
        return 0;
    }
    // The repeated Enter finds the box still disabled from its wait. The focus returns to it only
    // if the chart is in front, so that input in another view is not interrupted.
    if (!CodeEdit2->isEnabled()) {
        CodeEdit2->setEnabled(true);
        if (f_.CurrentViewNo() == TViewNo::Chart)
            CodeEdit2->setFocus();
    }
    // ApplyChartCodeEntry works on this copy and changes it in place. The results go back to the
    // widgets and to the frame only when it asks for a request, so a refused entry leaves the
    // shown code, kind and market as they were.
    TChartEntryState s;
    s.BoxText = CodeEdit2->text();
    s.CodeEdited = ChartCodeEdited;
    s.MarketBoxIndex = ChartMarketBox->currentIndex();
    s.ChartModeBoxIndex = ChartModeBox->currentIndex();
    const TChartCode shown = f_.ChartCode();
    s.CodeNumber = shown.CodeNo;
    s.CodeText = shown.Text;
    s.Market = shown.Market;
    s.Kind = shown.Kind;
    const TChartEntryResult r = ApplyChartCodeEntry(s, sender);
    if (!r.Request)
        return 0;
    ChartCodeEdited = s.CodeEdited;
    CodeEdit2->setText(s.BoxText);
    ChartMarketBox->setCurrentIndex(std::clamp(s.MarketBoxIndex, 0, 2));
    f_.SetChartCode({s.CodeNumber, s.Market, s.Kind, s.CodeText});
    if (r.AddHistory)
        AddCodeHistory(RegInfo.HisCodeEx[HistChart], r.HistoryEntry);
    // True when a chart is on screen and the entry asks for the same code and market, so that the
    // kind is what can differ. Should the request fail, ChartDataArrived returns to the kind
    // shown; for another code there would be no such kind to return to.
    kindBack_ = shownKind_ >= 0 && codeKey(s.CodeText, s.Market) == shownCode_;
    RequestMainChart();
    if (f_.CurrentViewNo() == TViewNo::Chart && CodeEdit2->isEnabled()) {
        CodeEdit2->setFocus();
        // A text of four or more characters is selected as a whole, so that the next character
        // typed replaces it. A shorter one stays open for more input.
        if (CodeEdit2->text().size() > 3)
            CodeEdit2->selectAll();
    }
    return 0;
}

// Acts like Enter in the code box, so a click on a kind radio goes through the same checks, the
// same wait for a running request and the same history entry.
void TChartView::QVSearch4Click() { CodeEdit2KeyPress(TChartEntrySender::CodeEdit, kEnter); }

void TChartView::syncStepButtons() { ApplyStepButtons(f_.ChartCodeSteps().Chart, CodeNextSB, CodeBackSB, CodeListSB); }

// Asks for the chart of the code the frame already holds, as for a refresh or a code chosen
// outside the box. Unlike Enter, a call made while a request runs is dropped and not repeated
// later.
void TChartView::Search()
{
    syncStepButtons();
    if (!f_.SearchEnabled(4))
        return;
    if (f_.ChartCode().Text.isEmpty())
        return;
    TChartEntryState s;
    // Brought to four characters, because the comparisons with left(4) further down would
    // otherwise fail for a shorter code.
    s.CodeText = PadZeroLeft(f_.ChartCode().Text, 4);
    s.Market = f_.ChartCode().Market;
    // Called for what it fills into s: the code number, which was not set before, and the text and
    // market that go back to the frame on the next line.
    ApplyChartCodeEntry(s, TChartEntrySender::ChartTimer);
    f_.SetChartCode(s.CodeNumber, s.CodeText, s.Market);
    // Another chart than the one on screen (handed over, stepped to, chosen in a view): the kind
    // box shows its kind, which the next code typed takes. A refresh leaves a kind being chosen.
    if (const TChartCode next = f_.ChartCode();
        MainChartKey(next.Text, next.Market, next.Kind, RegInfo.Chart.RecvRirarMode) != e_.ChartKey() &&
        ChartModeBox->currentIndex() != std::clamp(next.Kind, 0, 4)) {
        ChartModeBox->setCurrentIndex(std::clamp(next.Kind, 0, 4));
        ChartModeBoxChange();
    }
    // A refresh of the chart on screen leaves a code being typed in the box alone (its Enter asks
    // for it next); another code stepped to or chosen replaces it.
    const bool refresh = e_.ChartKey().left(4) == s.CodeText;
    // With chart 1111 on screen and "22" being typed, a refresh of 1111 leaves "22" in the box,
    // while a step to 3333 writes 3333 over it.
    if (CodeEdit2->text().left(4) != s.CodeText && !(refresh && ChartCodeEdited))
        CodeEdit2->setText(s.CodeText);
    // Set by Enter alone. If a refresh or a step inherited it, a failure here could switch the
    // kind of a chart for which no other kind was asked.
    kindBack_ = false;
    RequestMainChart();
}

// Returns true when the engine already holds this chart, so that an update is enough, and false
// after restarting the engine for another one. RequestMainChart chooses the receive mode and the
// number of records by this answer.
bool TChartView::CheckChartKey()
{
    const TChartRegInfo& c = RegInfo.Chart;
    TChartCode code = f_.ChartCode();
    code.Text = PadZeroLeft(code.Text, 4);
    f_.SetChartCode(code);
    const QString k = MainChartKey(code.Text, code.Market, code.Kind, c.RecvRirarMode);
    // Five characters are the code and the market. A change of kind alone skips this block, so the
    // previous quote values, which belong to the code, stay valid for comparison.
    if (e_.ChartKey().left(5) != k.left(5)) {
        e_.ClearTickList();
        f_.Tables().ChartPrevRow.Time = kEmptyField; // no previous values of the quote any more
        if (Page.TickGrid->RowCount() > 1)
            Page.TickGrid->SetRow(1);
    }
    // The server's date is passed along with the key, so an equal key alone does not decide
    // whether the data held can be kept.
    if (e_.HoldsChart(k, f_.Tables().ServerDate))
        return true;
    e_.StartChart(k);
    RecvDaysBox->setEnabled(e_.ChartMode() == TChartMode::Minute);
    e_.SetSwitch(TRirarDraw::TSwitch::HighLowValues, c.KoyamaMode != 0);
    e_.SetSwitch(TRirarDraw::TSwitch::LatestValues, c.ViewValueMode != 0);
    e_.SetSwitch(TRirarDraw::TSwitch::Hatching, c.AmikakeMode != 0);
    e_.SetHomePageUrl(GetCompanyHomepage(f_.ChartCode().Text).left(128));
    for (int n = 1; n <= 10; ++n)
        ChartBt[size_t(n)]->setToolTip(ReadTechSetTitle(DataFolder(), e_.ChartMode(), n));
    return false;
}

// Sends one request for the frame's chart code. The timer and search slot 4 are switched off
// first, and ChartDataArrived opens the slot again; an early return in between would leave the
// screen waiting for a reply nobody asked for.
void TChartView::RequestMainChart()
{
    TChartRegInfo& c = RegInfo.Chart;
    f_.SetTimerEnabled(TFrameTimer::Chart, false);
    f_.SetSearchEnabled(4, false);
    const TChartCode chart = f_.ChartCode();
    const int code = chart.CodeNo;
    // 1 when the code lies in one of the two derivative ranges and the market is the day or
    // evening derivative session. Either condition alone gives 0. The index tests further down
    // take it as their third argument.
    const int fl =
        (IsDerivCodeRangeA(code) || IsDerivCodeRangeB(code)) &&
                (chart.Market == TMarketDigit::DerivativeDay || chart.Market == TMarketDigit::DerivativeEvening)
            ? 1
            : 0;
    // The engine takes the kind first, because CheckChartKey and the interval handling below read
    // the chart mode from it. A number of days goes along for minute charts; the other kinds pass
    // none.
    e_.Prepare(TChartChange().KindChange(
        chart.Kind, chart.Kind == TChartMode::Minute ? std::optional<int>(c.RecvDays) : std::nullopt));
    // Comes before CheckChartKey, which empties the time of the previous quote row when the code
    // changes. A snapshot taken afterwards could fill in values of the former code again.
    SnapshotChartHeader(f_.Tables());
    const bool same = CheckChartKey();
    const TRecvMode mode = MainChartMode(chart.Kind, c.RecvRirarMode, IsIndexCode(code, 0, fl), same);
    // A zoomed minute chart notes its market kind here. If the engine reports another kind when
    // the reply comes, ChartDataArrived gives up the zoom. KeepAlive stands for "nothing to
    // compare".
    if (mode == TRecvMode::MinuteBars && e_.ViewStart() > 0) {
        PendingZoomMode = TRecvMode::MinuteBars;
        PendingZoomMarketKind = e_.MarketKind();
    } else {
        PendingZoomMode = TRecvMode::KeepAlive;
    }
    if (IsTickMode(mode) && e_.ViewStart() > 0)
        e_.ShowWholePeriod();
    // True when the reply brings a whole chart: ticks with none held yet, minute bars of a chart
    // not held, or a mode that loads bars. Minute bars for a chart already held are an update and
    // leave it false. The list and grid fills read it until drawArrival clears it at its end.
    NewChartFlag =
        (IsTickMode(mode) && e_.TickRecordCount() == 0) || (mode == TRecvMode::MinuteBars && !same) || IsBarsMode(mode);
    if (NewChartFlag)
        e_.ResetNightCounter();
    if (NewChartFlag || e_.HeaderCodeNumber() != code) {
        e_.SetRangeIndexChart(IsRangeIndexCode(code, 0, fl));
        // Codes counted as indices have no 1-minute bars: the minute chart starts at 3 minutes.
        const bool noOneMinute = mode == TRecvMode::MinuteBars && e_.RangeIndexChart();
        // The radio, the engine and DrawSpan all have to take index 2, or they would disagree
        // about the interval. syncing_ keeps the radio's signal from running RdButton1Click, which
        // would redraw the chart that is just being replaced.
        if (noOneMinute && (IntervalRadios[0]->isChecked() || IntervalRadios[1]->isChecked())) {
            syncing_ = true;
            IntervalRadios[2]->setChecked(true);
            syncing_ = false;
            e_.SetIntervalKind(2);
            c.DrawSpan[std::clamp(e_.ChartMode(), 0, 4)] = 2;
        }
        IntervalRadios[0]->setEnabled(!noOneMinute);
        IntervalRadios[1]->setEnabled(!noOneMinute);
    }
    // 1 means that the coming update may renew just the visible rows of the tick list. The first
    // scroll afterwards finds this value in TickGridTopLeftChanged and has the whole list written.
    if (IsTickMode(mode) || mode == TRecvMode::LatestBars || (mode == TRecvMode::MinuteBars && same))
        TickListRefresh = 1;
    // The count is worked out from what the engine holds, so it is taken before the tick list is
    // cleared.
    const int32_t count = MainChartRequestCount(mode, same, e_);
    if (!same)
        e_.ClearTickList();
    // Locked until ChartDataArrived, so that the kind and the market cannot be changed in the
    // boxes while their request is under way.
    ChartModeBox->setEnabled(false);
    ChartMarketBox->setEnabled(false);
    RequestServerData(mode, code, RequestMarketDigit(f_.ChartCode().Market), count, f_.ChartCode().Text, f_.Handle());
}

// ---- arrival ----

void TChartView::ShowNoDataNotice(const QString& caption, bool blackText)
{
    // Without a key the next request counts as a new chart and loads it whole. With shownKind_ at
    // -1 no earlier kind is put back after a failure.
    e_.ForgetKey();
    shownKind_ = -1;
    showChartParts(false);
    NoDataLabel->setText(caption);
    SetStyleSheetIfChanged(NoDataLabel, blackText ? QStringLiteral("color: black;") : QStringLiteral("color: white;"));
    // The state of TrendListSB doubles as a flag: DrawInfoPanel returns at once while that button
    // is disabled. TechAddBt is the sign by which SelectChartSetButton knows that the set buttons
    // have to be enabled again.
    for (QWidget* w : std::initializer_list<QWidget*>{UpdateBox, RightBox, Page.TrendListSB, Page.FinanceSB,
                                                      Page.NewsReaderSB, TechAddBt})
        w->setEnabled(false);
    for (int n = 1; n <= 10; ++n)
        ChartBt[size_t(n)]->setEnabled(false);
    // The title of the chart shown before goes (its text left the brush clear).
    TopImage->Canvas().Brush.Color = TColor(e_.ChartColors()[0]);
    TopImage->Canvas().Brush.Style = bsSolid;
    TopImage->Canvas().FillRect({0, 0, TopImage->Canvas().Width(), TopImage->Canvas().Height()});
    TopImage->update();
    Page.TickPanel->setVisible(false);
    Page.InfoPanel->setVisible(false);
    setPeriodRadio(e_.ChartMode());
}

void TChartView::setUpdateBox(bool on)
{
    // The setting has to be stored first, because ColourUpdateBox takes its colour from the
    // setting and not from the check mark.
    f_.SetAutoUpdate(TAutoUpdate::Chart, on);
    UpdateBox->setChecked(on); // clicked only: the focus stays where it is
    ColourUpdateBox();
}

// Judges the reply without changing anything. drawArrival can therefore ask before the engine
// takes the reply, and showNoDataCaption asks again with the final result.
bool TChartView::replyShowsNoData(TRecvMode mode, int result) const
{
    const int sk = GetSessionKind(f_.ChartCode().CodeNo, f_.ChartCode().Market);
    // The market digit of the reply's record; a chart asked for "優先" (0) takes any market, and
    // digit 9 counts as 0.
    int replyMarket = e_.HeadByte(ChartHeadAt::MarketDigit);
    // A chart asked for as an index gets 0 as well, whatever market the record names, so a
    // difference between the two is not taken for a missing chart.
    if (replyMarket == TMarketDigit::Jasdaq || f_.ChartCode().Market == TMarketDigit::Index)
        replyMarket = 0;
    return ChartReplyShowsNoData(mode, result, e_.TickRecordCount(), replyMarket, f_.ChartCode().Market, sk);
}

// Returns true when the notice has taken the chart's place; drawArrival then stops and draws
// nothing more. The text and nothingFound_ are reset first, so that a good reply does not keep
// those of the one before.
bool TChartView::showNoDataCaption(TRecvMode mode, int result)
{
    const int sk = GetSessionKind(f_.ChartCode().CodeNo, f_.ChartCode().Market);
    ChartNoticeText.clear();
    nothingFound_ = false;
    if (!replyShowsNoData(mode, result))
        return false;
    // A reply without records leaves the header of the chart shown before: the code asked for is
    // the one without data.
    const int replyCode = e_.HeaderCodeNumber();
    // The number in the header is compared in 16 bits, so the number asked for is cut to 16 bits
    // first: 70000 would be compared as 4464. A header number of 0 does not count as a reply for
    // the code.
    const bool replyOfCode = replyCode > 0 && replyCode == (f_.ChartCode().CodeNo & 0xFFFF);
    const QString code =
        (replyOfCode ? NumberToCodeText(replyCode) : f_.ChartCode().Text).rightJustified(4, QLatin1Char('0'));
    ChartNoticeText = ChartNoDataCaption(code, IsStockCode(code), f_.ChartCode().Market, mode, sk, e_.SessionCode());
    // Only the plain no-data result makes ChartDataArrived switch the automatic update off for
    // this code. A caption shown for another reason does not do so by itself.
    nothingFound_ = result == TResultCode::NoData;
    ShowNoDataNotice(ChartNoticeText, RegInfo.Chart.ColorNo != 0);
    return true;
}

// Takes the end of a request. A failure restores the controls, is counted and arranges another
// try; a success is drawn and then decides about the automatic update. Search slot 4 is opened on
// both ways, except when the program is closing after the drawing.
void TChartView::ChartDataArrived(TRecvMode mode, int result)
{
    const bool failed = IsCountedFailure(result);
    constexpr TRequestFamily family = TRequestFamily::Chart;
    // The kind asked for did not come: the radios and the box show the chart on screen again.
    if (failed && kindBack_ && shownKind_ >= 0 && f_.ChartCode().Kind != shownKind_) {
        // The kind is kept in the frame, the engine, the settings and the widgets. They all go
        // back together, or the next request would ask again for the kind that has just failed.
        f_.SetChartKind(shownKind_);
        e_.SetChartMode(shownKind_);
        RegInfo.Chart.AshiNo = shownKind_;
        ChartModeBox->setCurrentIndex(shownKind_);
        ChartModeBoxChange();
        SyncChartModeControls(RegInfo.Chart.DrawSpan[size_t(shownKind_)]);
    }
    // Failures count up to the balancer's limit; at the limit the error shows once and the
    // automatic update stops.
    if (failed) {
        const int limit = ReceiveErrorLimit(RegInfo.Interval);
        // A server that refuses the connection is said at once: asking again changes nothing.
        const bool refused = result == TResultCode::ConnectFailed || result == WSAECONNREFUSED;
        // With a limit of 3, the first three failures raise the count to 1, 2 and 3 and lead to
        // another try. The fourth finds 3, tells the error, stops the update and sets -1, which
        // the step below brings to 0. A refused connection takes this way at once from a count of
        // 0.
        if (const int errors = f_.FailureCount(family); errors >= limit || (refused && errors >= 0)) {
            f_.SetFailureCount(family, -1);
            setUpdateBox(false);
            f_.TellReceiveError(result, mode);
        }
        if (const int errors = f_.FailureCount(family); errors < limit)
            f_.SetFailureCount(family, errors + 1);
    }
    syncStepButtons();
    ChartModeBox->setEnabled(true);
    ChartMarketBox->setEnabled(true);
    if (failed) {
        // After a failed load the engine does not have the bars its key stands for, so the key
        // goes and the next request loads them again. A failed update keeps the chart and its key.
        if (IsBarsMode(mode) || (mode == TRecvMode::MinuteBars && NewChartFlag))
            e_.ForgetKey();
        if (f_.FailureCount(family) > 0) {
            f_.SetTimerInterval(TFrameTimer::Chart, 2000); // asks again
            f_.SetTimerEnabled(TFrameTimer::Chart, true);
        } else {
            // Reached after the error was told, when the count is back at 0. No quick retry
            // follows; the timer depends on the update setting, which setUpdateBox has just
            // switched off, and the count leaves here as 1.
            f_.SetTimerEnabled(TFrameTimer::Chart, f_.AutoUpdate(TAutoUpdate::Chart));
            f_.SetFailureCount(family, f_.FailureCount(family) + 1);
        }
        f_.SetSearchEnabled(4, true);
        return;
    }
    // The zoom noted at the request belongs to another market kind than the chart now has. It is
    // dropped before drawArrival, so that the first paint already shows the whole period.
    if (PendingZoomMode == TRecvMode::MinuteBars && e_.ViewStart() > 0 && e_.MarketKind() != PendingZoomMarketKind)
        e_.ShowWholePeriod();
    f_.SetFailureCount(family, 0);
    drawArrival(mode, result);
    // Drawing lets application events run, in the tick reply and in the value grid's fill, so the
    // program may have started to close meanwhile. Nothing more is set on the frame then.
    if (f_.Closing())
        return;
    // Every load switches the automatic update on during the session and off after the close.
    const int sk = GetSessionKind(f_.ChartCode().CodeNo, f_.ChartCode().Market);
    if (e_.RangeIndexChart() || f_.Tables().TickerVisible || sk == 3 || sk == 8)
        f_.Tables().RefreshStopped = false;
    // A code the server has nothing for is not asked for again until the user asks.
    setUpdateBox(!f_.Tables().RefreshStopped && !nothingFound_);
    f_.SetSearchEnabled(4, true);
    f_.EnableRegister(TViewNo::Chart, !DrawPanel->isHidden());
    // Puts the user's interval back after a failure may have shortened it to 2 seconds. The
    // setting is in seconds and counts as at least 1.
    f_.SetTimerInterval(TFrameTimer::Chart, std::max(RegInfo.Chart.Interval, 1) * 1000);
    f_.SetTimerEnabled(TFrameTimer::Chart, f_.CurrentViewNo() == TViewNo::Chart && f_.AutoUpdate(TAutoUpdate::Chart));
}

// Works in a fixed order: the engine takes the reply, a missing chart ends in the notice, the
// controls are brought into line, and then the chart and the grids are drawn. Each later step
// reads what the earlier ones stored.
void TChartView::drawArrival(TRecvMode mode, int result)
{
    // The engine takes the reply in one change: the day records (none left counts as no data, and
    // the engine then stops there), then, where the reply shows a chart, the tick list, the
    // interval, the volumes, the price range and the indicator set. Whether it shows one does not
    // depend on the day records taken.
    const bool records = (mode == TRecvMode::LatestBars || IsBarsMode(mode)) && result != TResultCode::NoData;
    const bool tick = IsTickMode(mode);
    const bool rest = result != TResultCode::NoData && !replyShowsNoData(mode, result);
    const int kind = std::clamp(e_.ChartMode(), 0, 4);
    const int span = RegInfo.Chart.DrawSpan[size_t(kind)];
    const int set = RegInfo.Chart.DrawJknNo[size_t(kind)];
    TChartChange change;
    if (rest) {
        // This assigns a complete new change, so it has to come before the tick reply, the
        // indicator set and the records are added. Placed later it would throw them away.
        change = PeriodChange(span);
        if (tick)
            change.TickReply([] { QApplication::processEvents(); });
        // On a tick chart, interval 0 gets no indicator set. With set 3 stored, 0 goes to the
        // engine here, while DrawJknNo and CurrentTechSet keep 3 for the other intervals.
        const int shownSet = e_.ChartMode() == TChartMode::Tick && *change.Interval == 0 ? 0 : set;
        change.ReplyShown(TechSetFill(DataFolder(), shownSet, e_.ChartMode()));
    }
    if (records) {
        AddChartRecords(change, e_, mode, ChartRecordContext(e_, f_.Tables()), Carry);
        change.ShowAllRecords = true;
    } else if (rest) {
        NoDataLabel->clear(); // before the tick list lets paints through
    }
    // Prepare has to run for either part of the reply, but its 0 has a meaning only for day
    // records: none were left. The result then becomes no data, and the checks below treat the
    // reply like an empty one.
    if ((records || rest) && e_.Prepare(change) == 0 && records)
        result = ResultNumber(TResultCode::NoData);
    if (showNoDataCaption(mode, result))
        return;
    // A tick update without anything new keeps the chart as it stands. The controls and the side
    // panes are brought up to date, and the chart is not painted again.
    if ((!ChartRelayoutPending && tick && result == TResultCode::NoData)) {
        SyncChartModeControls(RegInfo.Chart.DrawSpan[std::clamp(e_.ChartMode(), 0, 4)]);
        DrawInfoPanel();
        return;
    }
    if (result == TResultCode::NoData)
        return;
    if (records)
        NoDataLabel->clear();
    if (f_.Closing())
        return;
    // The chart's quote row, from the record of the code on screen only.
    if (e_.HeaderCodeNumber() == (f_.ChartCode().CodeNo & 0xFFFF)) {
        // The chart's header is read as a board quote record, so the record's buffer has to be at
        // least as long as the header. The conversion then fills the row from which DrawInfoPanel
        // tells new trades.
        TBoardQuoteRec rec;
        std::copy(e_.ChartHeader().begin(), e_.ChartHeader().end(), rec.b.begin());
        BoardRecordToRow(f_.Tables().ChartBoardRow, rec, uint8_t(f_.ChartCode().Market));
    }
    showChartParts(true);
    // From here on this counts as the chart on screen: a failed change of kind returns to
    // shownKind_, and CodeEdit2KeyPress compares a new entry with shownCode_.
    shownKind_ = std::clamp(e_.ChartMode(), 0, 4);
    shownCode_ = codeKey(f_.ChartCode().Text, f_.ChartCode().Market);
    LayoutChartSidePanels(0);
    LayoutChartSidePanels(1);
    RightBox->setEnabled(true);
    UpdateBox->setEnabled(true);
    // Has to come before DrawInfoPanel below, which does nothing while this button is disabled.
    Page.TrendListSB->setEnabled(true);
    const bool stock = IsStockCode(f_.ChartCode().Text);
    Page.FinanceSB->setEnabled(stock);
    Page.NewsReaderSB->setEnabled(stock);
    // Keeps the handler of the interval radios quiet until the grids are filled. If the program
    // closes during the fill, it stays off.
    attached_ = false;
    EnableRightsOffBox();
    // The interval reached the engine together with the reply, so the controls are set without a
    // second Prepare.
    SyncChartModeControls(span, false);
    DrawChartTitle(false);
    DrawInfoPanel();
    // Needs the old set to release its button, so CurrentTechSet takes the new number only after
    // the call.
    SelectChartSetButton(CurrentTechSet, set);
    CurrentTechSet = set;
    // The period slider under the chart: none on tick charts; an update of the bars keeps it as it is.
    if (RegInfo.Chart.SliderMode && mode != TRecvMode::LatestBars)
        Page.SliderPanel->setVisible(!tick);
    PaintChart();
    LayoutValueGrids();
    FillValueGrid();
    // FillValueGrid lets events run, so the program may be closing by now. The second grid is not
    // filled then.
    if (!f_.Closing()) {
        FillTrendGrid();
        attached_ = true;
    }
    // TickListRefresh stays as the request left it: after an update only the visible rows are
    // new, and the first scroll of the list redraws the rest.
    NewChartFlag = false;
}

// ---- user changes ----

void TChartView::setPeriodRadio(int kind)
{
    syncing_ = true;
    // Checks the radio of the given kind, shows it in red and clears the others. A kind outside 0
    // to 4 leaves none of them checked.
    for (int k = 0; k < 5; ++k) {
        PeriodRadios[size_t(k)]->setChecked(k == kind);
        setTextColour(PeriodRadios[size_t(k)], k == kind ? kRed : kRadioBlue);
    }
    syncing_ = false;
}

// The kind box and the frame's chart kind are set before QVSearch4Click, because the Enter it
// stands for reads both. Any zoom goes first, so the new kind starts with its whole period.
void TChartView::RadioButton6Click(int kind)
{
    e_.ShowWholePeriod();
    ChartModeBox->setCurrentIndex(kind);
    f_.SetChartKind(kind);
    RegInfo.Chart.AshiNo = kind;
    setPeriodRadio(kind);
    QVSearch4Click();
}

// Sends no request: the kind in the box counts from the next Enter on. Index 1 is the minute
// chart, the one kind that has a choice of days.
void TChartView::ChartModeBoxChange()
{
    RegInfo.Chart.AshiNo = ChartModeBox->currentIndex();
    RecvDaysBox->setEnabled(ChartModeBox->currentIndex() == 1);
}

void TChartView::RecvDaysBoxChange()
{
    const int days = RecvDaysBox->currentIndex() + 1;
    // A zoomed range was chosen among the bars of the old number of days. It is dropped when that
    // number really changes; choosing the same number again keeps the zoom.
    if (days != RegInfo.Chart.RecvDays && e_.ViewStart() > 0) {
        TChartChange range;
        range.ViewStart = 0;
        e_.Prepare(range);
    }
    RegInfo.Chart.RecvDays = days;
    // The days are remembered for the interval in use. SyncChartModeControls brings them back when
    // that interval is chosen again.
    RegInfo.Chart.MinutePeriodDays[std::clamp(e_.IntervalKind(), 0, 5)] = days;
}

// Describes what an interval means for the engine without applying it, so that callers can add
// further changes and hand over everything in one Prepare. An index outside 0 to 5 counts as 0.
TChartChange TChartView::PeriodChange(int p) const
{
    if (p < 0 || p > 5)
        p = 0;
    TChartChange c;
    c.Interval = p;
    const int kind = std::clamp(e_.ChartMode(), 0, 4);
    if (kind == 1) {
        c.MinutePeriod(std::clamp(RegInfo.Chart.MinutePeriodDays[size_t(p)], 1, 20), false);
    } else if (kind >= 2) {
        // The period for the kinds from day upwards, by interval index: index 2 gives 90. The
        // index was brought into 0 to 5 above, so it stays inside the table.
        static const int bars[6] = {30, 60, 90, 150, 300, 500};
        c.DayPeriod(bars[p], true);
    }
    return c;
}

// Brings the radios, the captions, DrawSpan and the days into line with one interval of the
// engine's current kind. Callers that have already given the interval to the engine pass false for
// prepare.
void TChartView::SyncChartModeControls(int p, bool prepare)
{
    TChartRegInfo& c = RegInfo.Chart;
    if (prepare)
        e_.Prepare(PeriodChange(p));
    if (p < 0 || p > 5)
        p = 0;
    const int kind = std::clamp(e_.ChartMode(), 0, 4);
    c.DrawSpan[kind] = p;
    setPeriodRadio(kind);
    // Checking a radio raises its signal. Without the flag that would start RdButton1Click, which
    // calls this method again.
    syncing_ = true;
    for (int k = 0; k < 6; ++k) {
        QRadioButton* r = IntervalRadios[size_t(k)];
        r->setVisible(true);
        r->setText(IntervalCaption(kind, k));
        r->setChecked(k == p);
        setTextColour(r, k == p ? kRed : kRadioBlue);
    }
    syncing_ = false;
    if (kind == 1) {
        // The number of days follows the interval of a minute chart. It also goes into RecvDays,
        // from which the next request takes it.
        const int days = std::clamp(c.MinutePeriodDays[size_t(p)], 1, 20);
        RecvDaysBox->setCurrentIndex(days - 1);
        c.RecvDays = days;
    }
}

// Redraws the loaded chart with the chosen interval, without asking the server. RightBoxClick uses
// it as well, with the interval unchanged.
void TChartView::RdButton1Click()
{
    if (f_.ChartCode().CodeNo < 0 || e_.ChartKey().isEmpty())
        return;
    // The value that stands if no radio is checked.
    int p = 2;
    for (int k = 0; k < 6; ++k)
        if (IntervalRadios[size_t(k)]->isChecked())
            p = k;
    // The engine takes the new interval at once: the measures go, a zoomed range shows the whole
    // period again, a tick chart takes its indicator set and a day chart its price range.
    TChartChange change = PeriodChange(p);
    change.ClearMeasures = true;
    if (e_.ViewStart() > 0)
        change.RangeShown(0, 0);
    if (e_.ChartMode() == TChartMode::Tick)
        change.IndicatorSet(TechSetFill(DataFolder(), p == 0 ? 0 : CurrentTechSet, e_.ChartMode()));
    change.PriceRange = TChartChange::TRange::DailyOnly;
    e_.Prepare(change);
    SyncChartModeControls(p, false);
    // Moving to or from interval 0 of a tick chart switches the set buttons off or on. The old set
    // is given as 0, so the button of the current set is marked again without clearing another.
    if (e_.ChartMode() == TChartMode::Tick)
        SelectChartSetButton(0, CurrentTechSet);
    DrawChartTitle(false);
    PaintChart();
    if (e_.ChartMode() > TChartMode::Tick)
        FillValueGrid();
    FillTrendGrid();
    if (CodeEdit2->isEnabled())
        CodeEdit2->setFocus();
}

void TChartView::UpdateBoxClick(bool moveFocus)
{
    f_.SetAutoUpdate(TAutoUpdate::Chart, UpdateBox->isChecked());
    // The timer runs only with the setting on, no request under way and the chart in front. If a
    // request is running, ChartDataArrived sets the timer when it ends.
    f_.SetTimerEnabled(TFrameTimer::Chart, f_.AutoUpdate(TAutoUpdate::Chart) && f_.SearchEnabled(4) &&
                                               f_.CurrentViewNo() == TViewNo::Chart);
    ColourUpdateBox();
    if (moveFocus && CodeEdit2->isEnabled())
        CodeEdit2->setFocus();
}

void TChartView::RightBoxClick()
{
    const bool on = RightBox->isChecked();
    e_.SetRightsOffAdjusted(on ? 1 : 0);
    RegInfo.Chart.Kenriochi = on ? 1 : 0;
    setTextColour(RightBox, TColor(e_.ChartColors()[on ? 35 : 34]));
    // Uses the interval handler for the redraw, so the measures and a zoomed range go here too.
    RdButton1Click();
}

// Moves the mark from one set button to another, where 0 stands for no set. On a tick chart at
// interval 0 the sets do not apply, and the whole row of buttons is cleared and disabled.
void TChartView::SelectChartSetButton(int oldSet, int newSet)
{
    const bool apply = !(e_.ChartMode() == TChartMode::Tick && e_.IntervalKind() == 0);
    // TechAddBt is enabled and disabled together with the set buttons, so its state speaks for the
    // whole row and spares the loop on later calls.
    if (apply && !TechAddBt->isEnabled()) {
        for (int n = 1; n <= 10; ++n)
            ChartBt[size_t(n)]->setEnabled(true);
        TechAddBt->setEnabled(true);
    }
    // From 2 to 5, button 2 is cleared and 5 marked; from 0 to 5, only 5 is marked. With equal
    // numbers the button is marked once more, which is needed after the row was cleared.
    if (oldSet != newSet) {
        if (oldSet >= 1 && oldSet <= 10) {
            ChartBt[size_t(oldSet)]->setChecked(false);
            setTextColour(ChartBt[size_t(oldSet)], clBlack);
        }
        if (newSet >= 1 && newSet <= 10) {
            ChartBt[size_t(newSet)]->setChecked(true);
            setTextColour(ChartBt[size_t(newSet)], kRed);
        }
    } else if (newSet >= 1 && newSet <= 10) {
        ChartBt[size_t(newSet)]->setChecked(true);
        setTextColour(ChartBt[size_t(newSet)], kRed);
    }
    if (!apply) {
        for (int n = 1; n <= 10; ++n) {
            setTextColour(ChartBt[size_t(n)], clBlack);
            ChartBt[size_t(n)]->setChecked(false);
            ChartBt[size_t(n)]->setEnabled(false);
        }
        TechAddBt->setEnabled(false);
    }
}

// Chooses an indicator set or, on a second press of the same button, none. While a request runs
// the choice is stored and shown at once, and the loading is left for later.
void TChartView::ChartBt1Click(int tag)
{
    const bool busy = !f_.SearchEnabled(4) || ChartBusy.load();
    QToolButton* b = ChartBt[size_t(tag)];
    if (CurrentTechSet >= 1 && CurrentTechSet <= 10 && CurrentTechSet != tag) {
        ChartBt[size_t(CurrentTechSet)]->setChecked(false);
        setTextColour(ChartBt[size_t(CurrentTechSet)], clBlack);
    }
    // The button can be checked, so its state has already changed when the click arrives: checked
    // means this set was chosen, unchecked that it was given up.
    if (b->isChecked()) {
        setTextColour(b, kRed);
        CurrentTechSet = tag;
    } else {
        setTextColour(b, clBlack);
        CurrentTechSet = 0;
    }
    // Stored for the current kind before the busy test, because drawArrival reads the set from
    // here when the running request ends.
    RegInfo.Chart.DrawJknNo[std::clamp(e_.ChartMode(), 0, 4)] = CurrentTechSet;
    if (busy) {
        // One timer repeats one thing: a waiting Enter stays (the chart it asks for loads the
        // set chosen now); otherwise the set change is repeated.
        if (!f_.KeyDeferred(1))
            f_.DeferKey(10);
        return;
    }
    LoadIndicatorSet(CurrentTechSet);
    PaintChart();
    FillTrendGrid();
}

// Repeats what had to wait for the running request. The tags are the numbers given to DeferKey: 1
// for Enter, 10 for a change of the indicator set.
void TChartView::DeferredKey(int tag)
{
    if (f_.Closing())
        return;
    if (tag == 1) {
        CodeEdit2KeyPress(TChartEntrySender::CodeEdit, kEnter);
    } else if (tag == 10) {
        if (!CodeEdit2->isEnabled())
            CodeEdit2->setEnabled(true); // never left waiting for an Enter that is not repeated
        // The repeated call does not toggle anything: ChartBt1Click reads the button's state, and
        // the button of the current set is checked. Set 0 has no button, so it is loaded directly,
        // provided nothing is busy.
        if (CurrentTechSet >= 1 && CurrentTechSet <= 10)
            ChartBt1Click(CurrentTechSet);
        else if (!(!f_.SearchEnabled(4) || ChartBusy.load())) {
            LoadIndicatorSet(0);
            PaintChart();
        }
    }
}

// Hands the set, read for the current kind, to the engine. It does not repaint; the callers follow
// it with PaintChart.
void TChartView::LoadIndicatorSet(int set)
{
    e_.Prepare(TChartChange().IndicatorSet(TechSetFill(DataFolder(), set, e_.ChartMode())));
}

void TChartView::EnableRightsOffBox()
{
    RightBox->setEnabled(e_.ChartMode() > TChartMode::Tick);
    Page.ChartSubMenuPanel->setVisible(true);
}

// ---- the code history ----

void TChartView::HisButton2Click()
{
    // Without the code names the menu is not built. The names are requested and the button stays
    // disabled, which NamesArrived takes as the sign to press it again.
    if (f_.Tables().CodeNameCount <= 0) {
        HisButton2->setEnabled(false);
        RequestServerData(TRecvMode::CodeNames, 0, 0, 0, QString(), f_.Handle());
        return;
    }
    BuildCodeHistoryMenu(HisPopup, f_.Tables(), HistChart,
                         [this](const QString& caption, int tag) { N00001Click(caption, tag); });
    const QPoint at = HisButton2->mapToGlobal(QPoint(HisButton2->width() - 4, HisButton2->height()));
    if (Popup)
        Popup(HisPopup, at);
    else
        HisPopup->popup(at);
}

void TChartView::N00001Click(const QString& caption, int tag)
{
    CodeEdit2->setText(CodeHistoryChoice(caption, tag));
    // Text set by code does not pass the key filter that marks an edit, so the mark is set here,
    // before Enter reads it.
    ChartCodeEdited = true;
    CodeEdit2KeyPress(TChartEntrySender::HisPopup, kEnter);
}

// ---- texts and grids ----

void TChartView::DrawChartTitle(bool highlight)
{
    // The canvas is fitted to the widget and cleared, then the parts are written from left to
    // right, x moving on by the measured width of each text.
    TCanvas& cv = TopImage->Canvas();
    const QSize sz = TopImage->size();
    cv.SetSize(std::max(sz.width(), 1), std::max(sz.height(), 1));
    // The printed title is white: on navy, as the print date, since the page's chart is light.
    cv.Brush.Color = highlight ? TColor(0x800000) : TColor(e_.ChartColors()[0]);
    cv.Brush.Style = bsSolid;
    cv.FillRect({0, 0, cv.Width(), cv.Height()});
    cv.Font.Name = QStringLiteral("ＭＳ ゴシック");
    cv.Font.Style = fsBold;
    cv.Font.Height = -15;
    cv.Brush.Style = bsClear;
    const TChartTitle t = ChartTitleOf(e_);
    // These colours are in BGR too: the first is cyan, for a title with Lending set, and the
    // second yellow.
    cv.Font.Color = highlight ? clWhite : (t.Lending ? TColor(0xFFFF00) : TColor(0x00EAEA));
    cv.TextOut(8, 3, t.Text);
    int x = 8 + cv.TextWidth(t.Text);
    if (t.DaySession) {
        const TColor keep = cv.Font.Color;
        cv.Font.Color = kRed;
        cv.TextOut(x, 3, QStringLiteral("日中"));
        x += cv.TextWidth(QStringLiteral("日中"));
        cv.Font.Color = keep;
    }
    const int gap = cv.TextWidth(QStringLiteral("   "));
    x += gap;
    cv.TextOut(x, 3, t.Kind);
    x += cv.TextWidth(t.Kind) + gap;
    cv.TextOut(x, 3, t.Interval);
    TopImage->update();
}

void TChartView::DrawInfoPanel()
{
    // The button is disabled while the no-data notice is up, so neither the order book nor the
    // tick list is drawn from a chart that is not shown.
    if (!Page.TrendListSB->isEnabled())
        return;
    TChartRegInfo& c = RegInfo.Chart;
    TCanvas& cv = ItaImage->Canvas();
    TFont font;
    font.Name = QStringLiteral("ＭＳ ゴシック");
    font.SetSize(fontPoints(c.atFontSize));
    font.Style = c.atFontStyle ? 0 : fsBold;
    cv.Font = font;
    const int h = std::max(cv.TextHeight(QStringLiteral(" ")), 1);
    const int b = std::max(cv.CharsWidth(1), 1);
    // 28 characters by 11 lines: the heading, five sell levels and five buy levels, with 8 pixels
    // to spare. LayoutTickAndInfoPanes gives the widget the same size, so the two have to change
    // together.
    cv.SetSize(28 * b + 8, 11 * h + 8);
    cv.Brush.Color = TColor(e_.ChartColors()[36]);
    cv.Brush.Style = bsSolid;
    cv.FillRect({0, 0, cv.Width(), cv.Height()});
    cv.Font.Color = TColor(e_.ChartColors()[44]);
    cv.TextOut(h / 2, 4, QString::fromUtf16(kOrderBookHeading));
    const auto levels = OrderBookLevels(e_);
    const bool index = e_.HeadByte(ChartHeadAt::MarketDigit) == TMarketDigit::Index;
    const int held = e_.PriceDecimals(), shown = e_.DisplayDecimals();
    // New trades since the previous refresh: changed values stand out.
    const TBoardPrev& prev = f_.Tables().ChartPrevRow;
    const TBoardRow& row = f_.Tables().ChartBoardRow;
    // False without a previous quote. The casts compare the amounts as unsigned, so that one above
    // 2147483647 is not taken for a negative number.
    const bool newTrades = prev.Time != kEmptyField && uint32_t(row.Amount) > uint32_t(row.SecondAmount);
    // Level 1 has its own four values, and levels 2 to 5 follow in QuoteValues, four to a level.
    // For level 3 and the buy quantity, k = 3, the index is (3 - 2) * 4 + 3 = 7.
    auto previous = [&prev](int level, int k) {
        // Each level: sell price, sell quantity, buy price, buy quantity.
        return level == 1 ? prev.FourValues[k] : prev.QuoteValues[(level - 2) * 4 + k];
    };
    auto cellText = [&](int x, int y, const QString& text, int level, bool sell, bool changed) {
        const TOrderBookColours k = OrderBookCellColours(level, sell, changed, newTrades);
        if (k.Box >= 0) {
            cv.Brush.Style = bsSolid;
            cv.Brush.Color = TColor(e_.ChartColors()[k.Box]);
            cv.FillRect({x, y, x + cv.TextWidth(text), y + h});
        }
        cv.Brush.Style = bsClear;
        cv.Font.Color = TColor(e_.ChartColors()[k.Text]);
        cv.TextOut(x, y, text);
    };
    // n counts the lines under the heading from 1. Sell quantities start at character 0, prices at
    // 9 and buy quantities at 18. The offset k picks the sell pair or the buy pair of the previous
    // values.
    auto line = [&](int n, int32_t price, int32_t qty, bool sell, int level) {
        const TOrderBookCell cell = OrderBookCell(index, price, qty, held, shown);
        const int y = 4 + h + (n - 1) * h;
        const int k = sell ? 0 : 2;
        cellText(sell ? 0 : 18 * b, y, cell.Qty, level, sell, qty != previous(level, k + 1));
        cellText(9 * b, y, cell.Price, level, sell, price != previous(level, k));
    };
    for (int j = 1; j <= 5; ++j) {
        const TOrderBookLevel& l = levels[size_t(j - 1)];
        line(6 - j, l.Sell, l.SellQty, true, j);
        line(j + 5, l.Buy, l.BuyQty, false, j);
    }
    ItaImage->update();

    // The tick list, newest first.
    TStringGrid& g = *Page.TickGrid;
    // A font setting changed since the last layout shows up here as a difference from the grid's
    // font. The pane is laid out again before the visible rows are counted.
    if (g.Font().Size() != font.Size() || g.Font().Style != font.Style)
        LayoutTickAndInfoPanes();
    // The plan settles beforehand how many rows there are to be, where the listing starts and
    // whether anything is written, from the counts, the scroll position and the refresh state. The
    // code below carries it out.
    const TTickListPlan plan =
        PlanTickList(e_.TickListCount(), c.DispTickCount, g.RowCount(), g.VisibleRowCount(), g.TopRow() <= 1,
                     NewChartFlag, TickListRefresh, e_.ChartMode() == TChartMode::Tick);
    TTickListMemo& memo = TickListMemo;
    // Rows written since the last write by anything else are not the memo's any more.
    const uint64_t revision = g.TextRevision();
    // Rows may be moved instead of written only if the grid still holds what the memo wrote and
    // prices are still formatted in the same way. Another number of decimals, for instance, makes
    // each old text unfit.
    const bool kept = memo.Revision != 0 && memo.Revision == revision && memo.Held == e_.PriceDecimals() &&
                      memo.DisplayDecimals == e_.DisplayDecimals() && memo.IndexLike == e_.RangeIndexChart();
    g.BeginUpdate();
    if (plan.RowCount > 0)
        g.SetRowCount(plan.RowCount);
    if (plan.ClearRow1)
        g.ClearRow(1);
    if (plan.Write) {
        std::vector<TListedTick>& now = memo.Now;
        ListedTicks(e_, plan.MaxRows, plan.FirstEntry, now);
        // A row is a function of its execution alone: the rows still listed move down below the
        // new ones, and only the rows nothing moved into are formatted.
        const int shift = kept ? ListedTicksShift(memo.Shown, now) : -1;
        // Rows still waiting for their texts (a new chart's list is made as it is shown) get them
        // from the list last written over them: this one for its rows, the ones before for the
        // rows below, which this write leaves as they were. No write formats rows nobody reads.
        const TTickRowFormat format{e_.PriceDecimals(), e_.DisplayDecimals(), e_.RangeIndexChart()};
        // The listing is copied into a shared source because the grid may ask for waiting rows
        // after this method has returned, while memo.Now is swapped below and filled afresh at the
        // next refresh.
        auto source = std::make_shared<const TTickListSource>(
            TTickListSource::Over(g.DeferredRowCount() > 0 && memo.Waiting ? *memo.Waiting : TTickListSource{},
                                  std::make_shared<const std::vector<TListedTick>>(now), format));
        memo.Waiting = source;
        // Kept by the grid for rows that wait, so the grid pointer and the source are captured by
        // value. A row for which the source has no entry is left as it is.
        auto writeRow = [grid = &g, source](int r) {
            const std::optional<TTickListRow> row = source->Row(r);
            if (!row)
                return;
            grid->SetCell(1, r, row->Time);
            grid->SetCell(2, r, row->Price);
            grid->SetCell(3, r, row->Volume);
        };
        // The range from 1 to 0 names no row. The call passes on the new writer, whose source also
        // knows the older lists and can therefore serve the rows still waiting from them.
        g.DeferRows(1, 0, writeRow);
        const bool defer = NewChartFlag;
        // Takes entries from first up to, but not including, end. Entry k belongs in row k + 1,
        // below the heading, so first = 0 and end = 3 mean rows 1 to 3.
        auto write = [&](size_t first, size_t end) {
            if (defer) {
                g.DeferRows(int(first) + 1, int(end), writeRow);
                return;
            }
            for (size_t k = first; k < end; ++k)
                if (!g.RowDeferred(int(k) + 1)) // a waiting row gets the same texts when it is read
                    writeRow(int(k) + 1);
        };
        size_t from = 0;
        if (shift >= 0) {
            // With 100 rows listed before and now, and 3 new executions, shift is 3 and moved is
            // min(100, 97) = 97. Rows 1 to 100 move down by 3, rows 1 to 3 are written, and from
            // becomes 100, so nothing is left for the last write. Without a usable shift, from
            // stays 0 and the whole listing is written.
            const size_t moved = std::min(memo.Shown.size(), now.size() - size_t(shift));
            g.ShiftRowsDown(1, int(moved) + shift, shift);
            write(0, size_t(shift));
            from = size_t(shift) + moved;
        }
        write(from, now.size());
        // One row for the heading and one for each entry, but at least 2, so that a row remains
        // below the fixed one even for an empty list.
        if (plan.Shrink)
            g.SetRowCount(std::max(int(now.size()) + 1, 2));
        std::swap(memo.Shown, now);
        memo.Held = e_.PriceDecimals();
        memo.DisplayDecimals = e_.DisplayDecimals();
        memo.IndexLike = e_.RangeIndexChart();
        // Read after the writes above. If the next refresh finds another number, something else
        // has changed the texts in between.
        memo.Revision = g.TextRevision();
    } else if (g.TextRevision() != revision) {
        // The row count or the cleared row changed the texts although no listing was written.
        // Revision 0 marks the memo as out of date, so the next write does not move rows.
        memo.Revision = 0;
    }
    g.EndUpdate();
    if (InfoPanelDrawn)
        InfoPanelDrawn();
}

TFont TChartView::sidePaneFont() const
{
    const TChartRegInfo& c = RegInfo.Chart;
    TFont font;
    font.Name = QStringLiteral("ＭＳ ゴシック");
    font.SetSize(fontPoints(c.atFontSize));
    // A nonzero setting means the plain face; 0 means bold.
    font.Style = c.atFontStyle ? 0 : fsBold;
    return font;
}

int TChartView::InfoPanelHeight() const
{
    // Measured on a canvas of its own over a one-pixel image, so that no visible canvas has its
    // font changed by a mere question about the height.
    TCanvas cv;
    QImage probe(1, 1, QImage::Format_RGB32);
    cv.setImage(&probe);
    cv.Font = sidePaneFont();
    // The qualified name reaches the free function; the plain name would find this method. Without
    // a detail pane the default item order gives the height.
    return qv::InfoPanelHeight(cv.TextHeight(QStringLiteral(" ")), Detail ? Detail->Order : DefaultDetailItemOrder());
}

void TChartView::LayoutTickAndInfoPanes()
{
    TChartPage& m = Page;
    const TFont font = sidePaneFont();
    TCanvas& cv = ItaImage->Canvas();
    cv.Font = font;
    const int w = std::max(cv.CharsWidth(1), 1);
    const int h = std::max(cv.TextHeight(QStringLiteral(" ")), 1);
    TStringGrid& g = *m.TickGrid;
    g.SetFont(font);
    g.SetColCount(4);
    g.SetFixedRows(1);
    // One fixed heading row needs at least one more row below it.
    if (g.RowCount() < 2)
        g.SetRowCount(2);
    g.SetDefaultRowHeight(h + 2);
    g.SetColWidths(0, 8);
    // The widths count characters of the fixed-pitch font, 8 for the time and 9 each for price and
    // volume, plus 6 pixels. Column 0 is a narrow margin without text.
    g.SetColWidths(1, 8 * w + 6);
    g.SetColWidths(2, 9 * w + 6);
    g.SetColWidths(3, 9 * w + 6);
    g.SetCell(1, 0, QStringLiteral("約定時刻"));
    g.SetCell(2, 0, QStringLiteral("    値段"));
    g.SetCell(3, 0, QStringLiteral("   出来高"));
    // The order book's 28 characters set the tick pane; the list's four columns fit beside its
    // scroll bar whatever the font.
    TickPaneWidth = std::max(28 * w + kSidePaneSplit + 16, g.WidthForColumns(4) + kSidePaneSplit);
    InfoPaneWidth = 15 * w + kSidePaneSplit;
    ItaImage->setFixedSize(28 * w + 8, 11 * h + 8);
    // The order book's panel starts at the book's height; the tick list takes the rest.
    TickBoardSplit->setSizes({ItaImage->height(), std::max(1, TickBoardSplit->height() - ItaImage->height())});
    m.TickPanel->setFixedWidth(TickPaneWidth);
    m.InfoPanel->setFixedWidth(InfoPaneWidth);
    if (Detail)
        Detail->LayoutPane(font, InfoPanelHeight());
    LayoutChartSidePanels(0);
    LayoutChartSidePanels(1);
}

void TChartView::LayoutChartSidePanels(int which)
{
    // A pane hidden by its menu item takes no room; the other keeps its own width.
    TChartPage& m = Page;
    // isVisible() is false while the whole page is hidden behind another view, so a loaded chart
    // is recognised by its key as well.
    const bool shown = DrawPanel->isVisible() || !e_.ChartKey().isEmpty();
    if (which == 0)
        m.TickPanel->setVisible(m.TickItem->isChecked() && shown);
    else
        m.InfoPanel->setVisible(m.InfoItem->isChecked() && shown);
}

// The chart's area and its code line take the chart's own background from the first paint, also
// before any chart is shown, so that the labels in the chart's text colour stay readable.
void TChartView::ApplyChartBackground()
{
    const QColor back = QColor(qcolor(TColor(e_.ChartColors()[0])));
    for (QWidget* w : {Page.ChartImage, ChartNamePanel})
        FillBackground(w, back);
    // The value grids' band too, also while no chart shows and the grids are hidden.
    const TColor grid = TColor(e_.ChartColors()[22]);
    FillBackground(Page.BottomPanel, QColor(qcolor(grid)));
    for (TStringGrid* g : {ValueGrid1, ValueGrid2})
        g->SetColor(grid);
    for (QWidget* w : {static_cast<QWidget*>(RightBox), static_cast<QWidget*>(CListLabel)})
        setTextColour(w, TColor(e_.ChartColors()[34]));
    ColourUpdateBox();
}

void TChartView::ColourUpdateBox()
{
    // Palette entry 35 is the colour of a box that is switched on and 34 of one that is off, as
    // RightBoxClick uses them too.
    setTextColour(UpdateBox, TColor(e_.ChartColors()[f_.AutoUpdate(TAutoUpdate::Chart) ? 35 : 34]));
}

void TChartView::ApplySidePaneColours()
{
    const QColor back = QColor(qcolor(TColor(e_.ChartColors()[36])));
    for (QWidget* w : {Page.TickPanel, Page.InfoPanel, Page.ValuePanel})
        FillBackground(w, w == Page.ValuePanel ? QColor(qcolor(TColor(e_.ChartColors()[1]))) : back);
}

void TChartView::LayoutValueGrids()
{
    TChartRegInfo& c = RegInfo.Chart;
    TFont font;
    font.Name = QStringLiteral("ＭＳ ゴシック");
    font.SetSize(fontPoints(c.FontSize));
    font.Style = c.FontStyle ? 0 : fsBold;
    ValueGrid1->SetFont(font);
    ValueGrid2->SetFont(font);
    TCanvas& cv = ValueGrid1->Canvas();
    cv.Font = font;
    const int blank = std::max(cv.CharsWidth(1), 1);
    const int pad = font.Style ? 4 : 6;
    const int mode = std::clamp(e_.ChartMode(), 0, 4);
    // The columns depend on the kind of chart, so this layout has to run again after a change of
    // kind. FillValueGrid checks the column count for that reason.
    ValueGrid1->SetColCount(ValueGridColumnCount(mode));
    for (int col = 0; col < ValueGridColumnCount(mode); ++col)
        ValueGrid1->SetColWidths(col, pad + ValueGridColumn(mode, col).Width * blank);
    ValueGrid1->SetDefaultRowHeight(std::max(cv.TextHeight(QStringLiteral(" ")), 1) + 3);
    ValueGrid2->SetDefaultColWidth(pad + 10 * blank);
    // Drawn last, because the titles take their font and column positions from the grids just set
    // up.
    DrawValueGridTitles(0);
    DrawValueGridTitles(1);
}

void TChartView::DrawValueGridTitles(int which)
{
    TImage* img = which == 0 ? TitleImg1 : TitleImg2;
    TStringGrid* g = which == 0 ? ValueGrid1 : ValueGrid2;
    TCanvas& cv = img->Canvas();
    cv.SetSize(std::max(img->width(), 1), std::max(img->height(), 1));
    cv.Brush.Color = TColor(e_.ChartColors()[22]);
    cv.Brush.Style = bsSolid;
    cv.FillRect({0, 0, cv.Width(), cv.Height()});
    cv.Pen.Color = TColor(e_.ChartColors()[23]);
    cv.Font = g->Font();
    cv.Font.Color = TColor(e_.ChartColors()[29]);
    const int mode = std::clamp(e_.ChartMode(), 0, 4);
    const int y = g->Font().Size() < 12 ? 4 : 2;
    if (which == 0) {
        int x = 0;
        for (int col = 0; col < ValueGridColumnCount(mode); ++col) {
            // Moves on by the column's width plus one pixel, which matches the grid line between
            // columns, so that the headings stay above their columns to the right end.
            const int w = g->ColWidths(col);
            cv.Brush.Style = bsClear;
            cv.Rectangle(x, 0, x + w + 1, cv.Height());
            cv.TextOut(x + 6, y, QString::fromUtf16(ValueGridColumn(mode, col).Title));
            x += w + 1;
        }
    } else {
        // The time column, then one column per data-window series in its line colour.
        cv.Brush.Style = bsClear;
        int x = 0;
        int w = g->ColWidths(0);
        cv.Rectangle(x, 0, x + w + 1, cv.Height());
        cv.TextOut(x + 6, y, QString::fromUtf16(ValueGridColumn(mode, 0).Title));
        x += w + 1;
        // Series are counted from 1 and stand in the grid column of the same number, since column
        // 0 is the time. The count is limited to kMaxInfoSeries, the same limit FillTrendGrid uses
        // for the columns.
        for (int c = 1; c <= std::clamp(e_.InfoSeriesCount(), 0, kMaxInfoSeries); ++c) {
            const TInfoSeries& s = e_.InfoSeries()[size_t(c)];
            w = g->DefaultColWidth();
            cv.Rectangle(x, 0, x + w + 1, cv.Height());
            try {
                // If the colour lookup throws, this heading takes the normal text colour and the
                // remaining ones are still drawn.
                cv.Font.Color = TColor(GetLineColor(uint8_t(RegInfo.Chart.TableColorNo), s.Color));
            } catch (const std::exception&) {
                cv.Font.Color = TColor(e_.ChartColors()[29]);
            }
            cv.TextOut(x + 2, y, s.Name);
            x += w + 1;
        }
    }
    img->update();
}

void TChartView::FillValueGrid()
{
    TStringGridText grid(*ValueGrid1);
    TValueGridFill fill;
    fill.FullRefill = NewChartFlag;
    fill.IndexLike = e_.RangeIndexChart();
    fill.TrendMode = RegInfo.Chart.TrendLineMode == 1 ? 1 : 0;
    // Code, kind and interval together say what the grid lists. When one of them differs from the
    // last fill, the grid opens at its newest row; a plain refresh of the same chart does not ask
    // for that.
    const std::array<int, 3> shows{e_.HeaderCodeNumber(), e_.ChartMode(), e_.IntervalKind()};
    fill.OpenAtNewest = NewChartFlag || shows != ValueGridShows;
    ValueGridShows = shows;
    fill.Closing = [this] { return f_.Closing(); };
    fill.Pump = [] { QApplication::processEvents(); };
    fill.Memo = &ValueGridMemo;
    // The kind has changed since the columns were laid out, so they are set up before the rows are
    // written.
    if (ValueGrid1->ColCount() != ValueGridColumnCount(e_.ChartMode()))
        LayoutValueGrids();
    // The fill chooses rows and lets events run. The flag makes ValueGrid1SelectCell ignore
    // selections meanwhile, so no marker is drawn from half-filled rows.
    FillInProgress = true;
    if (e_.ViewStart() != 0)
        FillValueGridRange(e_, grid, fill);
    else
        qv::FillValueGrid(e_, grid, fill);
    FillInProgress = false;
    // The slider's date box reads its first and last date from these rows.
    if (Slider)
        Slider->DrawSlider();
}

void TChartView::ValueGrid1DrawCell(TStringGrid& g, int col, int row, const TRect& rect, unsigned state)
{
    const TChartColors& c = e_.ChartColors();
    // The current row counts as selected even where the grid does not report it, so the choice
    // shows in each of its cells.
    const bool selected = (state & gdSelected) != 0 || row == g.Row();
    TColor back = TColor(c[selected ? 25 : 22]), text = TColor(c[selected ? 26 : 29]);
    const TColor rise = TColor(c[selected ? 27 : 30]), fall = TColor(c[selected ? 28 : 31]);
    const QString t = g.Cell(col, row);
    // Rise and fall colours only in the price trend.
    if (&g == ValueGrid1 && RegInfo.Chart.TrendLineMode == 0) {
        const int mode = std::clamp(e_.ChartMode(), 0, 4);
        const QString title = QString::fromUtf16(ValueGridColumn(mode, col).Title);
        const bool change = title.endsWith(QStringLiteral("比"));
        if (mode == TChartMode::Tick && col == 1) {
            const int mark = TickPriceMark(e_, row);
            if (mark != 0)
                text = mark > 0 ? rise : fall;
        }
        // Cells containing "--" are left out before the signs are looked at; the minus signs in
        // them would otherwise give the colour of a fall.
        if (change && !t.contains(QStringLiteral("--"))) {
            if (t.contains(QLatin1Char('+')))
                text = rise;
            else if (t.contains(QLatin1Char('-')))
                text = fall;
        }
        if (mode == TChartMode::Tick && (col == 6 || col == 7))
            text = TColor(c[32]);
        if (mode == TChartMode::Tick && (col == 8 || col == 9))
            text = TColor(c[33]);
    }
    TCanvas& cv = g.Canvas();
    cv.Brush.Style = bsSolid;
    cv.Brush.Color = back;
    cv.FillRect(rect);
    cv.Brush.Style = bsClear;
    cv.Font.Color = text;
    cv.TextOut(rect.Left + 2, rect.Top + 2, t);
    g.DrawRowFocusMark(col, row, rect, text);
}

void TChartView::ValueGrid1SelectCell(TStringGrid& g, int row)
{
    // Marks the bar of the chosen row with a line on the chart. Nothing happens with one bar or
    // none, during a fill, without series for the second grid, or before the chart has an image.
    if (row < 0 || e_.BarCount() <= 1 || FillInProgress || (&g == ValueGrid2 && e_.InfoSeriesCount() <= 0) ||
        !e_.ChartImage())
        return;
    const TChartRegInfo& c = RegInfo.Chart;
    if (c.TrendLineMode == 1) {
        Image1->unsetCursor();
        return;
    }
    int x = MarkerX;
    auto slotX = [&](int line, int i) {
        // An index outside the tables gives the present marker position. The line is then erased
        // and drawn again at the same place, so the marker stays where it was.
        return (i >= 0 && i <= kMaxTickSlots && line >= 1 && line < int(e_.SlotX().size()))
                   ? int(e_.SlotX()[size_t(line)][size_t(i)])
                   : MarkerX;
    };
    auto barX = [&](int i) { return (i >= 1 && i <= kMaxChartBars) ? int(e_.BarCentre()[i]) : MarkerX; };
    if (&g == ValueGrid1) {
        // Rows and bars are counted from opposite ends: with 100 rows, row 0 is bar 100 and row 99
        // is bar 1.
        const int index = ValueGrid1->RowCount() - row;
        if (e_.ChartMode() == TChartMode::Tick) {
            // The tick entries are counted from 1, so row 0 reads entry 1. The clamp keeps a row
            // beyond the table at its last entry.
            const int tick = std::clamp(row + 1, 1, kMaxTicks);
            x = slotX(1, e_.FindTimeSlot(e_.TickTime()[tick] + 21600));
        } else if (e_.ChartMode() == TChartMode::Minute) {
            x = barX(index);
        } else {
            x = slotX(2, index);
        }
    } else {
        int index = ValueGrid2->RowCount() - row;
        const int margin = RightMarginBars(e_);
        // This grid also has rows for the bars of the right margin, which have to be taken off.
        // With 50 rows and a margin of 3, row 0 gives 50 - 2 = 48. An index below 1 leaves the
        // marker in place.
        if (margin > 0)
            index -= margin - 1;
        if (index >= 1)
            x = barX(index);
    }
    // The dotted line of the marked bar: the old one erased, the new one drawn (XOR).
    const int h = e_.ChartImage()->Height();
    // Drawing the same XOR line twice restores the pixels, so the old line has to be drawn at the
    // exact x it was given, which MarkerX remembers. If this step were skipped, the old line would
    // stay on the chart.
    if (MarkerX != kEmpty)
        DrawUserObject(e_, MarkerX, 0, 0, doDottedLine, pmXor, h, MarkerX);
    if (x != kEmpty)
        DrawUserObject(e_, x, 0, 0, doDottedLine, pmXor, h, x);
    MarkerX = x;
    Image1->update();
}

void TChartView::TickGridDrawCell(TStringGrid& g, int col, int row, const TRect& rect)
{
    const TChartColors& c = e_.ChartColors();
    TColor text = TColor(c[row == 0 ? 44 : 46]);
    // The side of an execution: every row with "売買識別表示", else the newest only.
    if (row > 0 && (RegInfo.Chart.atAgreeColor != 0 || row == 1)) {
        // The last character of the volume text carries the mark, 1 or 2. It is read from column 3
        // whichever column is being drawn, so the whole row gets one colour.
        const QString mark = g.Cell(3, row).trimmed();
        if (mark.endsWith(QLatin1Char('1')))
            text = TColor(c[48]);
        else if (mark.endsWith(QLatin1Char('2')))
            text = TColor(c[47]);
    }
    TCanvas& cv = g.Canvas();
    cv.Brush.Style = bsSolid;
    cv.Brush.Color = TColor(c[36]);
    cv.FillRect(rect);
    cv.Brush.Style = bsClear;
    cv.Font.Color = text;
    // The side mark stands beyond the column's visible width.
    cv.SetClipRect(rect);
    cv.TextOut(rect.Left, rect.Top, g.Cell(col, row));
    cv.ClearClipRect();
    g.DrawRowFocusMark(col, row, rect, TColor(c[46]));
}

void TChartView::TickGridMouseWheel(bool down)
{
    TStringGrid& g = *Page.TickGrid;
    if (down) {
        // Stops when the last row is in view: with 100 rows and 20 visible, the top row goes no
        // further than 80. Upwards it stops at 1, because row 0 is the heading.
        if (g.TopRow() + g.VisibleRowCount() < g.RowCount())
            g.SetTopRow(g.TopRow() + 1);
    } else if (g.TopRow() > 1) {
        g.SetTopRow(g.TopRow() - 1);
    }
}

void TChartView::TickGridTopLeftChanged()
{
    TStringGrid& g = *Page.TickGrid;
    if (g.TopRow() >= g.FixedRows() && g.TopRow() < g.RowCount())
        g.SetRow(g.TopRow());
    // The first scroll after an update shows rows that only the visible part had: all of them
    // are written again.
    if (TickListRefresh == 1) {
        // Raised before the redraw: if that moves the top row, this handler is entered again,
        // finds no 1 and does not start another redraw. The 0 afterwards ends the refresh.
        TickListRefresh = 2;
        DrawInfoPanel();
        TickListRefresh = 0;
    }
}

void TChartView::TechAddBtClick()
{
    // The set editor needs the catalogue; without it nothing can be added.
    std::vector<TTechCatalogEntry> catalogue;
    if (!LoadTechCatalog(DataFolder(), e_.ChartMode(), catalogue)) {
        f_.TellNoTechCatalogue();
        return;
    }
    // No automatic update while the editor is open.
    TChartRegInfo& c = RegInfo.Chart;
    // Remembered so that closing the editor does not start a timer that was not running before.
    const bool updating = f_.TimerEnabled(TFrameTimer::Chart);
    f_.SetTimerEnabled(TFrameTimer::Chart, false);
    // The editor lives on the stack and ends with this method. Events run while it is open, so the
    // program may be closing when ShowModal returns; the timer is left alone then.
    TTechForm form(*this, f_, std::move(catalogue), f_.Window());
    // Where it was last, else over the main window; on the screen either way.
    if (c.JknFormLeft >= 0 && c.JknFormTop >= 0)
        form.PlaceOnScreen(QPoint(c.JknFormLeft, c.JknFormTop));
    else
        form.CenterOver(f_.Window());
    form.ShowModal();
    c.JknFormLeft = form.x();
    c.JknFormTop = form.y();
    if (form.Saved || form.Copied)
        for (int n = 1; n <= 10; ++n)
            ChartBt[size_t(n)]->setToolTip(ReadTechSetTitle(DataFolder(), e_.ChartMode(), n));
    if (f_.Closing())
        return;
    f_.SetTimerEnabled(TFrameTimer::Chart, updating && f_.AutoUpdate(TAutoUpdate::Chart) && f_.SearchEnabled(4));
}

void TChartView::FillTrendGrid()
{
    TStringGridText grid(*ValueGrid2);
    TTrendGridFill fill;
    fill.TrendMode = RegInfo.Chart.TrendLineMode == 1 ? 1 : 0;
    // The margin bars to the right of the last bar get rows as well. ValueGrid1SelectCell takes
    // them off again when it looks for the bar of a row.
    fill.ExtraBars = RightMarginBars(e_);
    fill.Memo = &TrendGridMemo;
    FillInProgress = true;
    // One column per series plus the time column. It has to stand before the fill writes its
    // cells.
    ValueGrid2->SetColCount(std::clamp(e_.InfoSeriesCount(), 0, kMaxInfoSeries) + 1);
    qv::FillTrendGrid(e_, grid, fill);
    FillInProgress = false;
    // The number, names and colours of the series can change with the indicator set, so the
    // headings are drawn again after each fill.
    DrawValueGridTitles(1);
}

// Treats a code found elsewhere like one typed into the box and confirmed with Enter, so it goes
// through the same checks and, while a request runs, the same wait.
void TChartView::TakeSearchCode(const QString& code)
{
    CodeEdit2->setText(code);
    ChartCodeEdited = true;
    CodeEdit2KeyPress(TChartEntrySender::Other, kEnter);
}

// The chart tools of ChartViewTools.cpp.
void AttachChartTools(TChartView& view, TMainFrameLink& frame);

// Makes the chart view and connects it to the main window. The view is a child of that window,
// which deletes it, so the returned pointer must not be deleted by the caller while the window
// lives.
TChartView* InstallChartView(TMainFrameLink& frame)
{
    auto* v = new TChartView(frame);
    // The tools are attached before the frame learns of the screen, so a call from the frame
    // already finds a view that has them.
    AttachChartTools(*v, frame);
    frame.AttachScreen(static_cast<TChartScreen*>(v));
    // Once the window's events run, a pool thread readies the tick decode's arrays: the first
    // tick chart would otherwise wait for their allocation and clearing.
    QTimer::singleShot(0, v, [] { WorkerPool::Run([] { TTickDecodeAhead::PrepareArrays(); }); });
    return v;
}

} // namespace qv
