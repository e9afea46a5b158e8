/*
 * Runs the screening program's main window: four panels for searching, conditions, results and
 * stock lists on one stack, switched by the menu bar. Both result grids draw on one result store,
 * so leaving a panel writes its hits to a swap file and entering the search or results panel reads
 * them back. A search fills the store through the driver and reports to the window by the grid's
 * callbacks, during which the menu bar is locked. Closing ends a running search first, then writes
 * the settings and the shown layout, and last clears the store.
 */
#include "screening/ui/QVSMain.h"

#include "screening/engine/ConditionFile.h"
#include "screening/engine/QVSTools.h"
#include "screening/engine/StockListFile.h"
#include "screening/ui/MainPlace.h"
#include "screening/ui/ListGridPopups.h"
#include "screening/ui/QVSIntro.h"
#include "screening/ui/QVSOption.h"
#include "screening/ui/QVSReg.h"
#include "screening/ui/QVSResultMenus.h"
#include "screening/ui/QVSRegist.h"
#include "screening/ui/QVSSelect.h"
#include "screening/ui/QVSSock.h"
#include "screening/ui/ResultGrid.h"
#include "screening/ui/StockListPanel.h"

#include "core/system/SysHelpers.h"
#include "core/ui/QVInfo.h"
#include "core/ui/CompanionStart.h"
#include "core/ui/WindowHelpers.h"
#include "platform/forms/Fitting.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Input.h"
#include "platform/forms/Timer.h"
#include "platform/grid/StringGrid.h"
#include "platform/settings/IniFile.h"
#include "platform/text/Format.h"
#include "core/settings/RegInfo.h"
#include "platform/forms/WidgetColour.h"
#include "platform/settings/Registry.h"

#include <cstdio>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace qv::scr {

namespace {

constexpr TColor kFrameColour = 7580436;
constexpr TColor kBarColour = 4276481;
constexpr TColor kIdleButtonColour = 8454016;
constexpr TColor kLightSurface = 13697023;

void paint(QWidget* w, TColor c)
{
    w->setAutoFillBackground(true);
    FillBackground(w, toQColor(c));
}

QLabel* barLabel(QWidget* parent)
{
    auto* l = new QLabel(parent);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::yellow);
    l->setPalette(p);
    return l;
}

TStringGrid* listGrid(const char* name, QWidget* parent)
{
    auto* g = new TStringGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->SetFixedCols(0);
    g->SetFixedRows(1);
    g->SetDefaultRowHeight(22);
    // The cells are painted by drawListGrid, which styleListGrid attaches, so a grid made here has
    // to be styled as well before it shows its text.
    g->SetDefaultDrawing(false);
    g->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect | goColSizing |
                  goThumbTracking);
    return g;
}

// A splitter filling `panel`; its parts never collapse.
QSplitter* fillingSplitter(QWidget* panel, Qt::Orientation o)
{
    auto* l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    auto* s = new QSplitter(o, panel);
    s->setChildrenCollapsible(false);
    l->addWidget(s);
    return s;
}

// A named part of a splitter whose children line up without margins.
QWidget* splitterPart(const char* name, QSplitter* splitter, QBoxLayout::Direction d, QBoxLayout*& layout)
{
    // A widget created with the splitter as its parent is inserted into it at once, so the order
    // of the calls is the order of the parts.
    auto* w = new QWidget(splitter);
    w->setObjectName(QString::fromLatin1(name));
    layout = new QBoxLayout(d, w);
    layout->setContentsMargins(0, 0, 0, 0);
    return w;
}

// The width the columns take on screen, with one pixel of grid line per column. A negative column
// width counts as 0 but keeps its line: widths of 30 and 100 give 31 + 101 = 132.
int sumWidths(const TStringGrid* g)
{
    int w = 0;
    for (int c = 0; c < g->ColCount(); ++c)
        w += std::max(0, g->ColWidths(c)) + 1;
    return w;
}

// The picture behind the menu bar: a logo block and tiles across the screen's width.
QPixmap menuBackground(int width)
{
    // At least one pixel wide, so that the pixmap is not null and can be painted on. The height of
    // 42 is the fixed height buildMenuBar gives the bar.
    QPixmap pm(std::max(width, 1), 42);
    QPainter p(&pm);
    QLinearGradient tile(0, 0, 0, 42);
    tile.setColorAt(0, QColor(40, 40, 72));
    tile.setColorAt(1, QColor(8, 8, 24));
    p.fillRect(pm.rect(), tile);
    p.setPen(QColor(200, 200, 255));
    p.drawLine(0, 41, pm.width(), 41);
    return pm;
}

// The menu bar: its background picture drawn at its top left, as wide as the screen.
class TMenuBarPanel : public QWidget {
public:
    TMenuBarPanel(const QPixmap& picture, QWidget* parent) : QWidget(parent), picture_(picture) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!picture_.isNull())
            QPainter(this).drawPixmap(0, 0, picture_);
    }

private:
    // Held by reference: when MenuPanelResize assigns a new picture to the window's pixmap, a
    // repaint is enough to show it.
    const QPixmap& picture_;
};

} // namespace

// Fills `bar` with one radio button per caption and a run button, and hands the radio buttons back
// through `radios`. Modes are counted from 1, so the first button calls onMode(1) and is named
// with the suffix 1. At least one radio slot and one caption are required, because the first
// button is checked unconditionally.
QPushButton* BuildModeBar(QWidget* bar, const char* prefix, std::span<QRadioButton*> radios,
                          std::span<const char16_t* const> captions, const char* runName,
                          std::function<void(int mode)> onMode, std::function<void()> onRun)
{
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(4, 2, 4, 2);
    for (size_t i = 0; i < radios.size() && i < captions.size(); ++i) {
        auto* r = new QRadioButton(QString::fromUtf16(captions[i]), bar);
        r->setObjectName(QString::fromLatin1(prefix) + QString::number(i + 1));
        QPalette pal = r->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        r->setPalette(pal);
        h->addWidget(r);
        // The clicked signal comes from the user and not from setChecked, so checking the first
        // button below does not call onMode.
        QObject::connect(r, &QRadioButton::clicked, bar, [onMode, i] { onMode(int(i) + 1); });
        radios[i] = r;
    }
    radios[0]->setChecked(true);
    auto* run = new TCaptionButton(QStringLiteral("実行"), bar);
    run->setObjectName(QString::fromLatin1(runName));
    h->addWidget(run);
    h->addStretch(1);
    QObject::connect(run, &QPushButton::clicked, bar, [onRun] { onRun(); });
    return run;
}

// One table for the whole process, created at the first call with its hooks empty. Code that uses
// a hook tests it first and goes without it when it is not set.
TMainFrameHooks& MainFrameHooks()
{
    static TMainFrameHooks h;
    return h;
}

// ---- gauge ------------------------------------------------------------------------------------

TSearchGauge::TSearchGauge(QWidget* parent) : QWidget(parent) { setFixedHeight(8); }

// Turns a position between `low` and `high` into a filled length in pixels: on a gauge 800 wide,
// position 50 of 0 to 200 fills 200. Position 0 empties the gauge, which is how a new search
// clears it, and a changed width discards the old length because that was measured in other
// pixels. Where `high` is not above `low` the division is skipped.
void TSearchGauge::DrawSearchGauge(int low, int high, int position)
{
    if (position == 0 || preparedWidth_ != width()) {
        filled_ = 0;
        preparedWidth_ = width();
    }
    if (position > 0 && high > low) {
        const int x = int(double(width()) / double(high - low) * double(position - low));
        // A position past either end of the range fills the gauge completely or not at all.
        filled_ = std::clamp(x, 0, width());
    }
    update();
}

void TSearchGauge::resizeEvent(QResizeEvent*) { update(); }

void TSearchGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (filled_ > 0)
        p.fillRect(QRect(0, 0, filled_, height()), toQColor(16711935));
}

// ---- window -----------------------------------------------------------------------------------

TMainFrame::TMainFrame(const QString& dataFolder, const QString& programFolder, QWidget* parent)
    : QWidget(parent), dataFolder_(dataFolder), programFolder_(programFolder)
{
    setObjectName(QStringLiteral("MainFrame"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    paint(this, clBlack);
    // The slash is added before the folder goes to the data object here and to the communication
    // window later.
    if (!dataFolder_.endsWith(u'/'))
        dataFolder_ += u'/';
    // The order matters: the data object takes the sink, the store takes the data object, and the
    // driver takes both the data object and the store.
    sink_ = std::make_unique<TInfoFormSink>();
    data_ = std::make_unique<TScreenData>(dataFolder_, sink_.get());
    store_ = std::make_unique<TResultStore>(*data_);
    driver_ = std::make_unique<TSearchDriver>(*data_, *store_);
    resize(835, 632);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    buildMenuBar();
    v->addWidget(MenuPanel);
    SpcPanel1 = new QWidget(this);
    SpcPanel1->setFixedHeight(2);
    paint(SpcPanel1, kFrameColour);
    v->addWidget(SpcPanel1);
    InfoPanel = new QWidget(this);
    InfoPanel->setObjectName(QStringLiteral("InfoPanel"));
    InfoPanel->setFixedHeight(8);
    auto* il = new QHBoxLayout(InfoPanel);
    il->setContentsMargins(0, 0, 0, 0);
    GaugeImage = new TSearchGauge(InfoPanel);
    il->addWidget(GaugeImage);
    v->addWidget(InfoPanel);
    FramePanel = new QWidget(this);
    FramePanel->setObjectName(QStringLiteral("FramePanel"));
    paint(FramePanel, kFrameColour);
    auto* fl = new QVBoxLayout(FramePanel);
    fl->setContentsMargins(4, 4, 4, 4);
    BasePanel0 = new QWidget(FramePanel);
    BasePanel0->setObjectName(QStringLiteral("BasePanel0"));
    paint(BasePanel0, clBlack);
    fl->addWidget(BasePanel0);
    v->addWidget(FramePanel, 1);
    auto* bl = new QVBoxLayout(BasePanel0);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(0);
    SubMenuStack = new QStackedWidget(BasePanel0);
    SubMenuStack->setFixedHeight(33);
    PanelStack = new QStackedWidget(BasePanel0);
    bl->addWidget(SubMenuStack);
    bl->addWidget(PanelStack, 1);
    // Both stacks get their pages in the same order, so index i in either belongs to menu button i
    // + 1. MainMenuButtonClick relies on this when it switches them.
    for (int i = 0; i < 4; ++i) {
        SubMenuPanel[size_t(i)] = new QWidget(SubMenuStack);
        SubMenuPanel[size_t(i)]->setObjectName(QStringLiteral("SubMenuPanel%1").arg(i + 1));
        paint(SubMenuPanel[size_t(i)], kBarColour);
        SubMenuStack->addWidget(SubMenuPanel[size_t(i)]);
        BasePanel[size_t(i)] = new QWidget(PanelStack);
        BasePanel[size_t(i)]->setObjectName(QStringLiteral("BasePanel%1").arg(i + 1));
        paint(BasePanel[size_t(i)], clBlack);
        PanelStack->addWidget(BasePanel[size_t(i)]);
    }
    buildSearchPanel();
    buildConditionPanel();
    buildResultsPanel();
    buildStockListPanel();
    // Comes last because it styles and fills the grids made by the four build methods.
    formCreate();
}

// A running search works on the data and the store that this window owns. Cancel only asks it to
// stop after its current stock, so the wait is needed before those objects go away.
TMainFrame::~TMainFrame()
{
    if (driver_ && driver_->Busy()) {
        driver_->Cancel();
        driver_->WaitFor();
    }
}

bool TMainFrame::Searching() const { return driver_ && driver_->Busy(); }

void TMainFrame::buildMenuBar()
{
    // The bar draws its picture itself, so no control lies under its buttons.
    MenuPanel = new TMenuBarPanel(BGImage1, this);
    MenuPanel->setObjectName(QStringLiteral("MenuPanel"));
    MenuPanel->setFixedHeight(42);
    paint(MenuPanel, clBlack);
    static const char16_t* const captions[] = {u"銘柄選択", u"条件登録", u"検索結果", u"銘柄登録"};
    int x = 8;
    for (int i = 0; i < 4; ++i) {
        auto* b = new TCaptionButton(QString::fromUtf16(captions[i]), MenuPanel);
        b->setObjectName(QStringLiteral("MainMenuButton%1").arg(i + 1));
        b->setFlat(true);
        QPalette pal = b->palette();
        pal.setColor(QPalette::ButtonText, Qt::white);
        // The button of the current panel is the disabled one, so the disabled text colour is what
        // marks the panel being shown.
        pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(255, 255, 128));
        b->setPalette(pal);
        // As wide as a plain button: the bar keeps its least width.
        b->setFixedSize(std::max(96, b->QPushButton::sizeHint().width()), 30);
        // Like a tab bar's tabs: Tab reaches them, a click leaves the focus where it is.
        b->setFocusPolicy(Qt::TabFocus);
        b->move(x, 6);
        x += b->width() + 4;
        connect(b, &QPushButton::clicked, this, [this, i] { MainMenuButtonClick(i + 1); });
        MainMenuButton[size_t(i)] = b;
    }
    // These buttons get a size here but no position; MenuPanelResize places them.
    auto small = [this](const char* name, const QString& text) {
        auto* b = new TCaptionButton(text, MenuPanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(std::max(56, b->QPushButton::sizeHint().width()), 26);
        return b;
    };
    SCommButton = small("SCommButton", QStringLiteral("通信"));
    SMainteButton = small("SMainteButton", QStringLiteral("設定"));
    SHelpButton = small("SHelpButton", QStringLiteral("ヘルプ"));
    SCloseButton = small("SCloseButton", QStringLiteral("閉じる"));
    connect(SCommButton, &QPushButton::clicked, this, [this] { SCommButtonClick(); });
    connect(SMainteButton, &QPushButton::clicked, this, [this] { SMainteButtonClick(); });
    connect(SHelpButton, &QPushButton::clicked, this, [] { OpenWithShell(ScreenSettings().Reg.HelpURLPath); });
    connect(SCloseButton, &QPushButton::clicked, this, [this] { close(); });
    // Never narrower than the small buttons lined up after the panel buttons.
    int least = MainMenuButton[3]->geometry().right() + 1 + 8;
    for (QPushButton* b : {SCommButton, SMainteButton, SHelpButton, SCloseButton})
        least += b->width() + 1;
    // The loop counted one gap too many, after the last button, so one pixel is taken off before
    // the right margin of 8 is added. With the panel buttons ending at 400 and four small buttons
    // of 56 each, this is 400 + 8 + 4 * 57 - 1 + 8 = 643.
    MenuPanel->setMinimumWidth(least - 1 + 8);
    MenuPanel->installEventFilter(this);
}

// Places the four small buttons in one of two ways: against the right edge while there is room, or
// packed directly after the panel buttons. It runs at every resize of the bar and remembers the
// chosen way in smallRight_.
void TMainFrame::MenuPanelResize()
{
    const int screenWidth = screen() ? screen()->geometry().width() : width();
    // The picture is made anew only for a wider screen than any met so far. The remembered width
    // starts at 0, so the first resize creates it.
    if (screenWidth > lastMenuWidth_) {
        BGImage1 = menuBackground(screenWidth);
        lastMenuWidth_ = screenWidth;
    }
    QPushButton* const order[] = {SCommButton, SMainteButton, SHelpButton, SCloseButton};
    const int y = 8;
    auto lineUpRight = [&] {
        int right = MenuPanel->width() - 14;
        for (int i = 3; i >= 0; --i) {
            order[i]->move(right - order[i]->width(), y);
            right = order[i]->x() - 1;
        }
    };
    auto lineUpLeft = [&] {
        int left = MainMenuButton[3]->geometry().right() + 1 + 8;
        for (QPushButton* b : order) {
            b->move(left, y);
            // right() is the last pixel inside a rectangle, so the first + 1 steps out of the
            // button and the second leaves the gap.
            left = b->geometry().right() + 1 + 1;
        }
    };
    // The buttons are first placed the way chosen last time, because the tests below read their
    // actual positions.
    if (smallRight_)
        lineUpRight();
    else
        lineUpLeft();
    const int menuRight = MainMenuButton[3]->geometry().right() + 1;
    // The two switches meet at one width, so the row does not flip back and forth. With the panel
    // buttons ending at 400 and a row 227 wide, a bar of 649 would start the right-hand row at 649
    // - 14 - 227 = 408, exactly the limit, and packs it to the left; at 650 it starts at 409 and
    // stays on the right.
    if (smallRight_ && menuRight + 8 >= SCommButton->x()) {
        smallRight_ = false;
        lineUpLeft();
    } else if (!smallRight_ && MenuPanel->width() >= SCloseButton->geometry().right() + 1 + 14 &&
               MenuPanel->width() - 14 - (SCloseButton->geometry().right() + 1 - SCommButton->x()) > menuRight + 8) {
        smallRight_ = true;
        lineUpRight();
    }
    MenuPanel->update();
}

bool TMainFrame::eventFilter(QObject* o, QEvent* e)
{
    if (o == MenuPanel && e->type() == QEvent::Resize)
        MenuPanelResize();
    return QWidget::eventFilter(o, e);
}

// Wires the callbacks that both result grids share. The gauge and the end of a search lead back
// into this window, the double click and the popup go on to the hook table.
void TMainFrame::setupResultGrid(TResultGrid* g)
{
    g->OnGauge = [this](int position, int count) { GaugeImage->DrawSearchGauge(0, count, position); };
    g->OnSearchEnded = [this](const TSearchOutcome& o) { searchEnded(o); };
    // The hook is looked up when the click happens, so the hooks may be installed after this
    // window has been built.
    g->OnHitDblClick = [this, g](int hit) {
        if (MainFrameHooks().HitDoubleClick)
            MainFrameHooks().HitDoubleClick(*this, *g, hit);
    };
    g->OnPopup = [this, g](QPoint at) {
        if (MainFrameHooks().ResultMenu)
            MainFrameHooks().ResultMenu(*this, *g, at);
    };
    // A wheel step or an arrow key marks only the row it moves to (the grid then moves its
    // current row).
    const auto markStep = [g](bool down) {
        // Grid rows include the header rows and marks do not, so the target is checked as a grid
        // row and then reduced by kHeaderRows to give the hit index.
        const int target = down ? g->Row() + 1 : g->Row() - 1;
        // At either end of the list, or without hits, the marks stay as they are.
        if (target < kHeaderRows || target >= g->RowCount() || g->Store().Hits.empty())
            return;
        g->MarkOnly(target - kHeaderRows);
    };
    g->OnKeyDown = [this, g, markStep](uint16_t& key, TShiftState shift) {
        // Ctrl+A marks every hit by filling the mark table to the size of the hit list. Setting
        // the key to 0 keeps the grid from handling it as well.
        if (key == 65 && (shift & ssCtrl)) {
            if (g->RowCount() > kHeaderRows && !store_->Hits.empty()) {
                g->Marks.assign(store_->Hits.size(), 1);
                g->InvalidateGrid();
            }
            key = 0;
        } else if ((key == VK_UP || key == VK_DOWN) && shift == 0) {
            markStep(key == VK_DOWN);
        } else if (key == VK_RETURN && shift == 0) {
            // Enter does what a double click on the row does.
            if (g->OnDblClick)
                g->OnDblClick();
            key = 0;
        }
    };
    // A negative delta is a turn of the wheel towards the user, which moves down the list.
    g->OnMouseWheel = [markStep](TShiftState, int delta, QPoint, bool&) { markStep(delta < 0); };
}

void TMainFrame::buildSearchPanel()
{
    QWidget* bar = SubMenuPanel[0];
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(4, 2, 4, 2);
    SearchButtonPanel = new QWidget(bar);
    SearchButtonPanel->setObjectName(QStringLiteral("SearchButtonPanel"));
    paint(SearchButtonPanel, kIdleButtonColour);
    auto* sl = new QHBoxLayout(SearchButtonPanel);
    sl->setContentsMargins(2, 2, 2, 2);
    SpeedButton1 = new TCaptionButton(QStringLiteral("検索"), SearchButtonPanel);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    // The caption becomes 中止 while a search runs, so room for that text is reserved from the
    // start.
    SpeedButton1->setMinimumWidth(SpeedButton1->fontMetrics().horizontalAdvance(QStringLiteral("中止")) + 40);
    sl->addWidget(SpeedButton1);
    h->addWidget(SearchButtonPanel);
    SLabel01 = barLabel(bar);
    SLabel02 = barLabel(bar);
    SLabel03 = barLabel(bar);
    SLabel01->setObjectName(QStringLiteral("SLabel01"));
    SLabel02->setObjectName(QStringLiteral("SLabel02"));
    SLabel03->setObjectName(QStringLiteral("SLabel03"));
    h->addWidget(SLabel01);
    h->addWidget(SLabel02);
    h->addWidget(SLabel03);
    h->addStretch(1);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });

    auto* pl = new QVBoxLayout(BasePanel[0]);
    pl->setContentsMargins(0, 0, 0, 0);
    ResultGrid0 = new TResultGrid(*store_, *data_, 0, BasePanel[0]);
    ResultGrid0->setObjectName(QStringLiteral("ResultGrid0"));
    setupResultGrid(ResultGrid0);
    pl->addWidget(ResultGrid0);
    // Hidden until a first search is started from this panel; from then on ResultShown makes
    // MainMenuButtonClick show it again on each visit.
    ResultGrid0->hide();
    // Not added to the layout, so it floats over the grid's area. setSearchButton raises it above
    // the grid when a search starts.
    brinkPanel = new QWidget(BasePanel[0]);
    brinkPanel->setObjectName(QStringLiteral("brinkPanel"));
    paint(brinkPanel, clBlack);
    auto* bk = new QHBoxLayout(brinkPanel);
    brinkLabel = new QLabel(QStringLiteral("検索中"), brinkPanel);
    QPalette p = brinkLabel->palette();
    p.setColor(QPalette::WindowText, Qt::yellow);
    brinkLabel->setPalette(p);
    bk->addWidget(brinkLabel);
    brinkPanel->adjustSize();
    brinkPanel->hide();
}

void TMainFrame::buildConditionPanel()
{
    static const char16_t* const modes[] = {u"新規登録", u"修正", u"複写", u"削除"};
    SpeedButton2 = BuildModeBar(
        SubMenuPanel[1], "JknRadioBt", JknRadioBt, modes, "SpeedButton2", [this](int mode) { JknRadioBtClick(mode); },
        [this] { SpeedButton2Click(); });

    JknSplitter = fillingSplitter(BasePanel[1], Qt::Vertical);
    QBoxLayout* jl = nullptr;
    JknGrid2Panel = splitterPart("JknGrid2Panel", JknSplitter, QBoxLayout::LeftToRight, jl);
    JknListGrid = listGrid("JknListGrid", JknGrid2Panel);
    // The second list is the target of a copy and is visible in mode 3 alone.
    JknCopyGrid = listGrid("JknCopyGrid", JknGrid2Panel);
    jl->addWidget(JknListGrid);
    jl->addWidget(JknCopyGrid);
    jl->addStretch(1);
    JknCopyGrid->hide();
    QBoxLayout* gl = nullptr;
    GridPanel = splitterPart("GridPanel", JknSplitter, QBoxLayout::TopToBottom, gl);
    JknInfoGrid = listGrid("JknInfoGrid", GridPanel);
    gl->addWidget(JknInfoGrid);
    JknListGrid->OnClick = [this] { JknListGridClick(); };
    JknListGrid->OnDblClick = [this] {
        // The condition editor is opened with the current row of the detail grid, so a double
        // click in the list puts that row to the first condition line. A double click in the
        // detail grid itself keeps the row clicked.
        JknInfoGrid->SetRow(1);
        OpenConditionEditor();
    };
    JknInfoGrid->OnDblClick = [this] {
        if (!JknInfoGrid->Cell(0, JknInfoGrid->Row()).trimmed().isEmpty())
            OpenConditionEditor();
    };
}

void TMainFrame::buildResultsPanel()
{
    QWidget* bar = SubMenuPanel[2];
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(4, 2, 4, 2);
    ResultButtonPanel = new QWidget(bar);
    paint(ResultButtonPanel, kIdleButtonColour);
    auto* rl = new QHBoxLayout(ResultButtonPanel);
    rl->setContentsMargins(2, 2, 2, 2);
    SpeedButton5 = new TCaptionButton(QStringLiteral("検索結果表示"), ResultButtonPanel);
    SpeedButton5->setObjectName(QStringLiteral("SpeedButton5"));
    rl->addWidget(SpeedButton5);
    h->addWidget(ResultButtonPanel);
    SLabel04 = barLabel(bar);
    SLabel04->setObjectName(QStringLiteral("SLabel04"));
    h->addWidget(SLabel04);
    h->addStretch(1);
    // The handler's number differs from the button's: SpeedButton5 is the button that runs
    // SpeedButton3Click and is locked by it meanwhile.
    connect(SpeedButton5, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });

    KekDispSplitter = fillingSplitter(BasePanel[2], Qt::Vertical);
    KekJknGrid = listGrid("KekJknGrid", KekDispSplitter);
    WatchFirstShow(KekJknGrid, [this] {
        // Laid out only now: the stored height applies to the real panel (set before, it was only
        // a proportion of a made-up height).
        const int h = std::max(1, ScreenSettings().Reg.Grid.KTableSplitH);
        // The stored height goes to the upper list and the lower part gets the rest less the
        // handle: 150 in a splitter 500 high with a handle of 5 leaves 345. Neither part is set
        // below 1.
        KekDispSplitter->setSizes({h, std::max(1, KekDispSplitter->height() - KekDispSplitter->handleWidth() - h)});
    });
    QBoxLayout* kl = nullptr;
    KekGridPanel = splitterPart("KekGridPanel", KekDispSplitter, QBoxLayout::TopToBottom, kl);
    // The detail grid and the result grid share this part. SpeedButton3Click hides the first and
    // shows the second, KekJknGridDblClick does the reverse.
    DetailsGrid = listGrid("DetailsGrid", KekGridPanel);
    ResultGrid1 = new TResultGrid(*store_, *data_, 1, KekGridPanel);
    ResultGrid1->setObjectName(QStringLiteral("ResultGrid1"));
    setupResultGrid(ResultGrid1);
    kl->addWidget(DetailsGrid);
    kl->addWidget(ResultGrid1);
    ResultGrid1->hide();
    KekJknGrid->OnDblClick = [this] { KekJknGridDblClick(); };
}

void TMainFrame::buildStockListPanel()
{
    auto* pl = new QHBoxLayout(BasePanel[3]);
    pl->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, BasePanel[3]);
    split->setObjectName(QStringLiteral("RegSplit1"));
    pl->addWidget(split);
    RegListGrid = listGrid("RegListGrid", split);
    RegRightPanel = new QWidget(split);
    RegRightPanel->setObjectName(QStringLiteral("RegRightPanel"));
    auto* rl = new QVBoxLayout(RegRightPanel);
    rl->setContentsMargins(0, 0, 0, 0);
    RegCodeGrid = listGrid("RegCodeGrid", RegRightPanel);
    RegCopyGrid = listGrid("RegCopyGrid", RegRightPanel);
    rl->addWidget(RegCodeGrid);
    rl->addWidget(RegCopyGrid);
    RegCopyGrid->hide();
    // Takes the whole window rather than single grids. formCreate calls its FormCreate once, and
    // each switch to the fourth panel calls its Enter.
    StockPanel = new TStockListPanel(*this);
    ListPopups = new TListGridPopups(*this);
}

// Paints one cell of a list grid, as default drawing is off for these grids. It fills the
// background, draws the text two pixels in from the top left and lets the grid add its focus mark
// in the text colour.
void TMainFrame::drawListGrid(TStringGrid* grid, int slot, int col, int row, const TRect& rect, unsigned state)
{
    // The entries used here are 0 and 1 for even and odd rows, 2 for the selected row, 7 for
    // normal and 12 for selected text, and 3 and 4 for two columns of the stock grid.
    const auto& c = slotColours_[size_t(slot)];
    TCanvas& cv = grid->Canvas();
    QString text = grid->Cell(col, row);
    if (row < grid->FixedRows()) {
        cv.Brush.Color = clBtnFace;
        cv.FillRect(rect);
        cv.Pen.Color = clBlack;
        cv.MoveTo(rect.Right - 1, rect.Top);
        cv.LineTo(rect.Right - 1, rect.Bottom);
        cv.Font.Color = clBlack;
    } else {
        // The current row counts as selected even when the drawing state does not say so, which
        // keeps it highlighted next to a range selection.
        const bool selected = (state & gdSelected) || row == grid->Row();
        cv.Brush.Color = selected ? c[2] : (row % 2 == 0 ? c[0] : c[1]);
        cv.FillRect(rect);
        cv.Font.Color = selected ? c[12] : c[7];
        // Placed after the normal choice so that it also replaces the text colour of the selected
        // row. An asterisk in column 1 of the same row picks colour 3, its absence colour 4.
        if (grid == RegCodeGrid && (col == 2 || col == 3))
            cv.Font.Color = grid->Cell(1, row).contains(u'*') ? c[3] : c[4];
    }
    if (!text.isEmpty()) {
        // A clear brush lets the text be drawn over the row colour. It is set back to solid
        // because the next cell uses the same canvas for its fill.
        cv.Brush.Style = bsClear;
        cv.TextRect(rect, rect.Left + 2, rect.Top + 2, text);
        cv.Brush.Style = bsSolid;
    }
    grid->DrawRowFocusMark(col, row, rect, cv.Font.Color);
}

// Applies the stored colours, font and row height of one settings slot to a grid. It can be
// repeated after a settings change: the draw handler is replaced and the row height is worked out
// from the new font. Column widths are left to the caller.
void TMainFrame::styleListGrid(TStringGrid* grid, int slot)
{
    const TGridRegInfo& g = ScreenSettings().Reg.Grid;
    GridColourScheme(g.FontColorNo[size_t(slot)] == 1 ? 1 : 0, slotColours_[size_t(slot)]);
    // Starting from the search grid's font gives the lists the same typeface; weight and size then
    // come from the slot.
    TFont f = ResultGrid0->Font();
    f.Style = g.FontThickness[size_t(slot)] == 2 ? fsBold : 0;
    f.SetSize(GridFontPoints(g.FontSizeNo[size_t(slot)]));
    grid->SetFont(f);
    // drawListGrid writes through the canvas, so the canvas needs the font as well as the grid.
    grid->Canvas().Font = f;
    grid->SetDefaultRowHeight(GridRowHeight(f.Size(), g.FontHighNo[size_t(slot)]));
    grid->SetColor(slotColours_[size_t(slot)][1]);
    // The handler keeps the slot number and not the colours, so a later change of that slot's
    // colours shows at the next repaint.
    grid->OnDrawCell = [this, grid, slot](int col, int row, const TRect& r, TGridDrawState st) {
        drawListGrid(grid, slot, col, row, r, st);
    };
}

void TMainFrame::applyListGridStyles()
{
    const TGridRegInfo& g = ScreenSettings().Reg.Grid;
    for (int slot = 0; slot < 10; ++slot)
        GridColourScheme(g.FontColorNo[size_t(slot)] == 1 ? 1 : 0, slotColours_[size_t(slot)]);
    // Grids that belong together share a slot: both condition lists use 4 and the three stock-list
    // grids use 6, so one setting changes them together.
    const std::pair<TStringGrid*, int> grids[] = {{JknListGrid, 4}, {JknCopyGrid, 4}, {JknInfoGrid, 5},
                                                  {RegListGrid, 6}, {RegCopyGrid, 6}, {RegCodeGrid, 6},
                                                  {KekJknGrid, 2},  {DetailsGrid, 3}};
    for (const auto& [grid, slot] : grids)
        styleListGrid(grid, slot);
    // The panels behind the grids take the odd-row colour, the same one styleListGrid gives the
    // grids themselves, so uncovered space blends in.
    paint(JknGrid2Panel, slotColours_[4][1]);
    paint(GridPanel, slotColours_[5][1]);
    paint(RegRightPanel, slotColours_[6][1]);
    for (TResultGrid* rg : {ResultGrid0, ResultGrid1}) {
        const int slot = rg->Slot();
        rg->SetScheme(g.FontColorNo[size_t(slot)]);
        rg->ApplyGridFont(g.FontSizeNo[size_t(slot)], false, g.FontHighNo[size_t(slot)],
                          g.FontThickness[size_t(slot)] == 2);
    }
}

void TMainFrame::loadCodeTables()
{
    data_->LoadMarketSectionList();
    data_->LoadCodeNameTable();
}

// Brings the built window into its starting state, called once at the end of the constructor. An
// interrupted update is completed before the data is read, leftover swap files go before a panel
// could load them, and the grids are styled before lists are filled into them, since column widths
// are measured in the grid's font.
void TMainFrame::formCreate()
{
    TScreenSettings& s = ScreenSettings();
    Timer1 = new TTimer(this);
    // Half a second per change, so the label shown during a search blinks once a second.
    // setSearchButton starts and stops the timer.
    Timer1->SetInterval(500);
    Timer1->SetEnabled(false);
    Timer1->OnTimer = [this] { brinkLabel->setVisible(!brinkLabel->isVisible()); };
    // The settings file lies in the program folder and takes the executable's base name: a program
    // called x.exe reads x.ini.
    const QString program = programFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder_;
    const IniFile ini(QDir(program).filePath(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() +
                                             QStringLiteral(".ini")));
    TCommModuleState& comm = CommModuleState();
    comm.LocalCopyFolder = ini.ReadString(QStringLiteral("path"), QStringLiteral("loacalf"), QString());
    CurrentPanel = 0;
    ResultShown = false;
    QApplication::setApplicationDisplayName(QString());
    setWindowTitle(QString::fromUtf8(kScreenWindowCaption));
    lastMenuWidth_ = 0;
    QDir().mkpath(dataFolder_);
    // A communication run killed while it switched the database over is finished here.
    data_->RecoverInterruptedUpdate();
    // Swap files carry results between panels within one run, so those left by an earlier run are
    // removed here.
    store_->DeleteAllSwapFiles();
    if (s.VersionUp) {
        data_->ResetReceivedData();
        // A store that cannot be written now is reported by the close.
        MarkVersionInstalled();
        ShowInfoMessageModal(QStringLiteral("お知らせ"),
                             QStringLiteral("バージョンアップにより株価データ削除が行われました"),
                             QStringLiteral("再度通信を取り直して下さい。"));
    }
    data_->OpenHomePageFile();
    // The sizes given before the window is laid out act as proportions; the results splitter gets
    // its stored height in pixels at its first show.
    JknGrid2Panel->setMinimumHeight(200);
    JknSplitter->setSizes({200, 400});
    KekDispSplitter->setSizes({std::max(1, s.Reg.Grid.KTableSplitH), 400});
    applyListGridStyles();

    // Condition list.
    LoadConditionCatalogue(*data_, *store_, Catalogue);
    // The mode is set before the list is filled because FillConditionListGrid reads it for the
    // number of columns. The click handler then loads the details of the row that is current.
    ConditionListMode = 1;
    FillConditionListGrid(JknListGrid, 1);
    JknListGridClick();

    // Stock lists: headers, mode 1; a target list whose file is gone is dropped.
    StockPanel->FormCreate();

    data_->UpgradeStockIndexFile();
    // The value 2 means there is nothing to do, and a value other than 0 or 2 leads to the reset.
    // The value 0 leads to it only without a version upgrade, as the upgrade branch above has
    // already reset the data and a second reset and message would follow.
    if ((s.Reg.DataUpDateNo == 0 && !s.VersionUp) || (s.Reg.DataUpDateNo != 0 && s.Reg.DataUpDateNo != 2)) {
        data_->ResetReceivedData();
        MarkDataExtended(s);
        ShowInfoMessageModal(QStringLiteral("お知らせ"),
                             QStringLiteral("バージョンアップによりデータ拡張が行われました"),
                             QStringLiteral("再度通信を取り直して下さい。"));
        return;
    }
    loadCodeTables();
}

void TMainFrame::restoreMainWindowPlace()
{
    const TRegInfo& r = ScreenSettings().Reg;
    RestoreMainWindowPlace(this, r.MainFormLeft, r.MainFormTop, r.MainFormWidth, r.MainFormHeight, r.MainFormMaximize);
}

void TMainFrame::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The steps below belong to the first show alone. A later show would otherwise move the window
    // back to its stored place and switch to the first panel.
    if (shown_)
        return;
    shown_ = true;
    restoreMainWindowPlace();
    // CurrentPanel is still 0 here, so the switch has no panel to leave and nothing to save.
    MainMenuButtonClick(1);
    if (ScreenSettings().Reg.Introduction != 0) {
        auto* intro = new TIntroForm(this);
        intro->setObjectName(QStringLiteral("IntroForm"));
        // Shown once this window is up: shown before, the notice stayed behind the activated
        // main window and the keyboard (Escape, Enter) went past it.
        QTimer::singleShot(0, intro, [intro] {
            intro->show();
            intro->raise();
            intro->activateWindow();
        });
    }
}

void TMainFrame::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange)
        return;
    const auto* ev = static_cast<QWindowStateChangeEvent*>(e);
    // A restore, from minimised or from maximised, that leaves the window in its normal place.
    const Qt::WindowStates away = Qt::WindowMinimized | Qt::WindowMaximized;
    // Both halves are needed: a change from minimised to maximised has an old state that matches,
    // but the window is still away from its normal place and is left alone.
    if ((ev->oldState() & away) && !(windowState() & away)) {
        QRect r = geometry();
        QScreen* sc = screen();
        if (sc && SysCommandRestore(r, sc->geometry().height()))
            setGeometry(r);
    }
}

// Can refuse to close at two points: a dialog of this window that stays open, and a search the
// user wants to keep running. Nothing has been stored or deleted by then, so the window simply
// carries on.
void TMainFrame::closeEvent(QCloseEvent* e)
{
    // A close from outside (the main program's update close) while a dialog of this window is
    // open: each is closed first, the innermost first, as its own close mark does; one that stays
    // (an editor whose unsaved edit the user keeps) keeps the window open. Each comes to the front
    // first: the question it may ask is about it, and the user is in another program's window.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        // A dialog belongs to this window when the window is among its parents at some depth. A
        // foreign one ends the loop and does not hold up the close.
        bool ours = false;
        for (QWidget* p = modal->parentWidget(); p && !ours; p = p->parentWidget())
            ours = p == this;
        if (!ours)
            break;
        // Closing may delete the dialog, so the test after it goes through a pointer that becomes
        // null in that case.
        const QPointer<QWidget> held(modal);
        BringToFront(modal);
        modal->close();
        if (held && held->isVisible()) {
            e->ignore();
            return;
        }
    }
    // The search writes into the store that is saved and cleared further down, so it has to be
    // over before the rest runs. A user who has already pressed stop is not asked again.
    if (driver_->Busy()) {
        if (!StopRequested && !AskYesNo(QStringLiteral("終了確認"), QStringLiteral("現在検索中です"),
                                        QStringLiteral("検索を終了してもよろしいですか？"))) {
            e->ignore();
            return;
        }
        StopRequested = true;
        driver_->Cancel();
        driver_->WaitFor();
    }
    TScreenSettings& s = ScreenSettings();
    TWindowPlace place;
    // For a maximised window the normal rectangle is stored with the maximised flag beside it, so
    // that a later restore has a size to return to.
    const QRect normal = (windowState() & Qt::WindowMaximized) ? normalGeometry() : geometry();
    place.Left = normal.x();
    place.Top = normal.y();
    place.Width = normal.width();
    place.Height = normal.height();
    place.Maximized = windowState() & Qt::WindowMaximized;
    // The results panel never shown in this run: its grid's height is no user's, the stored one stays.
    if (!SaveSettingsAtClose(s, place, ShownOnce(KekJknGrid) ? KekJknGrid->height() : -1)) {
        // The old store stays whole; the user learns before the program ends that this
        // session's settings are not in it.
        const TSettingsWriteFailure f = SettingsWriteFailure(Registry::currentUser());
        // The trace pane is the communication window's, gone by now: the line goes to stderr.
        std::fprintf(stderr, "qvscreen: %s\n", f.TraceLine.toLocal8Bit().constData());
        data_->ShowIoError(f.Line);
    }
    // Has to come before the hits are cleared, because the layout is not saved for an empty hit
    // list.
    if ((CurrentPanel == 1 || CurrentPanel == 3) && CurrentConditionNumber != 0)
        SaveShownResultLayout();
    store_->Hits.clear();
    store_->DeleteAllSwapFiles();
    data_->CloseHomePageFile();
    e->accept();
}

// Writes the column widths the user has set back to the result file of the shown condition. It
// does nothing unless the grid, the hits, the current number and the store's own condition agree
// and a result file for it exists. Callers therefore invoke it before they change the current
// number or empty the store.
void TMainFrame::SaveShownResultLayout()
{
    if (!activeGrid_ || store_->Hits.empty() || CurrentConditionNumber < 1 || CurrentConditionNumber > 999 ||
        !ResultFileExists(*data_, CurrentConditionNumber) || store_->Search.Condition != CurrentConditionNumber)
        return;
    TResultFileHeader h;
    // A header that cannot be read, or whose date is 2147483647, leaves the file untouched.
    if (!store_->ReadResultHeader(CurrentConditionNumber, h) || h.Date == 2147483647)
        return;
    // A fresh search's result is written again with its order and sort state; a result shown
    // from its file only gets its layout rewritten.
    store_->Search.Widths = activeGrid_->GridWidths();
    // A result loaded from its file has Saved set to 1 and keeps the target options in that file's
    // header, since the current settings may differ by now. A fresh result takes the current
    // flags.
    store_->SaveSearchResult(CurrentConditionNumber, store_->Search.Widths,
                             store_->Search.Saved == 1 ? h.Options : ScreenSettings().SearchTargetFlags);
}

// Checks the data files and reports the missing ones in a single message. As a side effect it
// refills DataKindAvailable, which the search set-up dialog receives, so it has to run before that
// dialog is made.
bool TMainFrame::CheckRequiredFiles()
{
    static const char* const files[8] = {"SCGDAY.DAT", "SCGWEK.DAT", "SCGMON.DAT", "SCGSIN.DAT",
                                         "SCGM05.DAT", "SCGM10.DAT", "SCGM15.DAT", "SCGM30.DAT"};
    auto has = [this](const QString& name) { return QFile::exists(data_->path(name)); };
    for (int i = 0; i < 8; ++i)
        DataKindAvailable[size_t(i)] = has(QString::fromLatin1(files[i]));
    QString missing;
    if (!has(QStringLiteral("SCGSIN.DAT")))
        missing += QStringLiteral("[SCGSIN.DAT]");
    if (!has(QStringLiteral("SCGDATE.DAT")))
        missing += QStringLiteral("[SCGDATE.DAT]");
    else if (data_->ReadDateTable()) {
        // A price file does not count when the date table holds no date for it. Slots count from 1
        // and the flags from 0: an empty slot 5 clears flag 4, which is SCGM05.DAT.
        for (int slot : {1, 2, 3, 5})
            if (data_->Dates.at(slot, 1) == kNoDate)
                DataKindAvailable[size_t(slot - 1)] = false;
    }
    if (!has(QStringLiteral("SCGIDX.DAT")))
        missing += QStringLiteral("[SCGIDX.DAT]");
    bool anyPrice = false;
    // Index 3, SCGSIN.DAT, is left out because it is reported by name above. One of the other
    // seven is enough to pass.
    for (int i : {0, 1, 2, 4, 5, 6, 7})
        anyPrice = anyPrice || DataKindAvailable[size_t(i)];
    if (!anyPrice)
        missing += QStringLiteral("[株価記述ファイル]\r\n");
    if (!has(QStringLiteral("V01SCGZAIMU.DAT")) || !has(QStringLiteral("V01SCGKESSAN.DAT")) ||
        !has(QStringLiteral("V01SCG_GSIDX.DAT")))
        missing += QStringLiteral("[財務・決算記述ファイル]\r\n");
    if (missing.isEmpty())
        return true;
    ShowInfoMessageModal(QStringLiteral("確認"),
                         QStringLiteral("本プログラムが使用する必要ファイルがありません.メニューより [通信] "
                                        "を実行してください."),
                         missing);
    return false;
}

// Gives -1 for a blank first cell, so that callers testing for a number above 0 ignore an empty
// list.
int TMainFrame::selectedNumber(TStringGrid* grid) const
{
    const QString t = grid->Cell(0, grid->Row()).trimmed();
    return t.isEmpty() ? -1 : StrToIntZero(t);
}

void TMainFrame::setActiveGrid(TResultGrid* g) { activeGrid_ = g; }

// Switches to panel n, from 1 to 4. The old panel's results and selection are stored first, then
// the new panel is loaded, and CurrentPanel changes last because the steps in between compare it
// with n.
void TMainFrame::MainMenuButtonClick(int n)
{
    // The flag turns away a second switch that arrives while one is in progress, when the store
    // may hold the results of neither panel.
    if (switching_ || n < 1 || n > 4)
        return;
    // Checked before anything changes, so a refusal leaves the user on the present panel with its
    // button state intact.
    if ((n == 3 || n == 4) && !CheckRequiredFiles())
        return;
    switching_ = true;
    // The button pressed from the keyboard is disabled: the focus stays on the bar, on the next
    // panel button, where Qt would hand it down the Tab order (past the bar after the last one).
    const bool barHadFocus = focusWidget() == MainMenuButton[size_t(n - 1)];
    for (int i = 0; i < 4; ++i)
        MainMenuButton[size_t(i)]->setEnabled(i + 1 != n);
    // n counts from 1 and the array from 0, so n itself is the index of the following button:
    // after the second button comes index 2, and after the fourth 4 % 4 = 0 returns to the first.
    if (barHadFocus)
        MainMenuButton[size_t(n % 4)]->setFocus(Qt::TabFocusReason);
    SubMenuStack->setCurrentIndex(n - 1);
    if (CurrentPanel == 0)
        DetailsGrid->hide();
    if (CurrentPanel != 0 && CurrentPanel != n) {
        // The largest int stands for no condition chosen; then there is no result to store.
        if (CurrentConditionNumber < 2147483647) {
            if (activeGrid_)
                store_->Search.Widths = activeGrid_->GridWidths();
            store_->CurrentCondition = CurrentConditionNumber;
            // The swap file carries the number of the panel being left. The widths and the
            // condition number are put into the store before it is written, so that they come back
            // with the hits.
            if (!store_->Hits.empty())
                store_->SaveResultSwapFile(CurrentPanel, CurrentConditionNumber);
            // Remembered so that the results panel takes its swap file back only when it belongs
            // to the condition used last.
            if (CurrentConditionNumber > 0)
                rememberedCondition_ = CurrentConditionNumber;
            if (CurrentPanel == 1 || CurrentPanel == 3)
                SaveShownResultLayout();
        }
        if (CurrentPanel == 2) {
            // The selected row's number goes to the settings, from where the condition and results
            // panels pick the row to select and the search set-up gets its starting point.
            const int k = selectedNumber(JknListGrid);
            if (k > 0)
                ScreenSettings().SelectedConditionNumber = k;
        } else if (CurrentPanel == 3) {
            const int k = selectedNumber(KekJknGrid);
            if (k > 0)
                ScreenSettings().SelectedConditionNumber = k;
        }
    }
    const bool fromOther = CurrentPanel != n;
    if (n == 1) {
        PanelStack->setCurrentIndex(0);
        setActiveGrid(ResultGrid0);
        // Colours and font are applied once, at the first visit; later visits keep what the grid
        // has.
        if (firstSearchPanel_) {
            firstSearchPanel_ = false;
            const TGridRegInfo& g = ScreenSettings().Reg.Grid;
            ResultGrid0->SetScheme(g.FontColorNo[0]);
            ResultGrid0->ApplyGridFont(g.FontSizeNo[0], true, g.FontHighNo[0], g.FontThickness[0] == 2);
        }
        // The store may hold another panel's hits at this point. Without a usable swap file it is
        // emptied, so that the search grid does not show those.
        if (fromOther && CurrentPanel != 0) {
            if (!store_->LoadResultSwapFile(1)) {
                store_->DeleteSwapFile(1);
                store_->Hits.clear();
                ResultGrid0->ShowEmpty();
            } else {
                CurrentConditionNumber = store_->Search.Condition;
                ResultGrid0->BuildResultHeader();
            }
        }
        // Visibility follows whether a search has been started, not whether there are hits, so an
        // empty result still shows its grid.
        ResultGrid0->setVisible(ResultShown);
    } else if (n == 2) {
        PanelStack->setCurrentIndex(1);
        LoadConditionCatalogue(*data_, *store_, Catalogue);
        FillConditionListGrid(JknListGrid, ConditionListMode);
        // Refilling the list does not bring the selection back, so the row is looked up by its
        // number. If the number is gone the current row stays.
        for (int r = 1; r < JknListGrid->RowCount(); ++r)
            if (StrToIntZero(JknListGrid->Cell(0, r)) == ScreenSettings().SelectedConditionNumber) {
                JknListGrid->SetRow(r);
                break;
            }
        JknListGridClick();
    } else if (n == 3) {
        setActiveGrid(ResultGrid1);
        PanelStack->setCurrentIndex(2);
        FillResultConditionGrid();
        BuildConditionDetailHeader(DetailsGrid);
        for (int r = 1; r < KekJknGrid->RowCount(); ++r)
            if (StrToIntZero(KekJknGrid->Cell(0, r)) == ScreenSettings().SelectedConditionNumber) {
                KekJknGrid->SetRow(r);
                break;
            }
        if (fromOther) {
            // The swap file is used only for a real condition that matches the one remembered when
            // the last panel was left. Otherwise the list starts empty and the user opens a result
            // by hand.
            if (store_->LoadResultSwapFile(3) && store_->Search.Condition != 0 &&
                store_->Search.Condition == rememberedCondition_) {
                CurrentConditionNumber = store_->Search.Condition;
                ResultGrid1->BuildResultHeader();
            } else {
                store_->Hits.clear();
                ResultGrid1->ShowEmpty();
            }
        }
        ResultGrid1->setVisible(!store_->Hits.empty());
    } else {
        PanelStack->setCurrentIndex(3);
        StockPanel->Enter();
    }
    CurrentPanel = n;
    switching_ = false;
}

// ---- condition panel --------------------------------------------------------------------------

void TMainFrame::FillConditionListGrid(TStringGrid* grid, int mode)
{
    // The first entry of the rows is the header, so the grid has one row more than there are
    // conditions shown.
    const std::vector<QStringList> rows = ConditionListRows(Catalogue, mode);
    grid->BeginUpdate();
    // As the source of a copy the list shows two columns, number and title, to leave room for the
    // target list beside it. This looks at ConditionListMode and not at the parameter, so the
    // member has to be set before the call.
    grid->SetColCount(grid == JknListGrid && ConditionListMode == 3 ? 2 : 4);
    if (grid == JknCopyGrid)
        grid->SetColCount(2);
    grid->SetRowCount(int(rows.size()));
    static const int blanks[] = {4, 34, 18, 7};
    for (int c = 0; c < grid->ColCount(); ++c)
        grid->SetColWidths(c, grid->CharsWidth(blanks[c]));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < grid->ColCount(); ++c)
            grid->Cells[c][r] = rows[size_t(r)].value(c);
    grid->EndUpdate();
    // The fixed width makes the list exactly as wide as its columns plus 17 spare pixels, and the
    // layout's stretch takes up the rest.
    grid->setFixedWidth(sumWidths(grid) + 17);
    // Sets up the detail grid's titles and size but no contents; the callers finish with
    // JknListGridClick, which fills them in.
    BuildConditionDetailHeader(JknInfoGrid);
}

// Applies changed settings to the grids of one slot from 2 to 5 without refilling them; other
// slots are ignored. The column widths are given in characters and therefore have to be worked out
// again once the new font is set.
void TMainFrame::StyleListSlot(int slot)
{
    static const int listBlanks[] = {4, 34, 18, 7};
    static const int resultBlanks[] = {4, 34, 18, 9, 7};
    static const int detailBlanks[kConditionGridColumns] = {4, 13, 13, 25, 14, 14, 3, 13, 13, 13};
    auto widths = [](TStringGrid* g, const int* blanks, int n) {
        // Stops at the grid's actual column count, since the condition lists have two columns
        // instead of four while copying.
        for (int c = 0; c < n && c < g->ColCount(); ++c)
            g->SetColWidths(c, g->CharsWidth(blanks[c]));
    };
    switch (slot) {
    case 2:
        styleListGrid(KekJknGrid, 2);
        widths(KekJknGrid, resultBlanks, 5);
        KekJknGrid->InvalidateGrid();
        break;
    case 3:
        styleListGrid(DetailsGrid, 3);
        widths(DetailsGrid, detailBlanks, kConditionGridColumns);
        DetailsGrid->InvalidateGrid();
        break;
    case 4:
        for (TStringGrid* g : {JknListGrid, JknCopyGrid}) {
            styleListGrid(g, 4);
            widths(g, listBlanks, 4);
            g->setFixedWidth(sumWidths(g) + 17);
            g->InvalidateGrid();
        }
        paint(JknGrid2Panel, slotColours_[4][1]);
        break;
    case 5:
        styleListGrid(JknInfoGrid, 5);
        widths(JknInfoGrid, detailBlanks, kConditionGridColumns);
        JknInfoGrid->InvalidateGrid();
        paint(GridPanel, slotColours_[5][1]);
        break;
    default:
        break;
    }
}

// Shows the conditions behind the selected entry in place of its result list.
void TMainFrame::KekJknGridDblClick()
{
    if (KekJknGrid->Cell(1, 1).isEmpty() && KekJknGrid->Cell(0, 1).trimmed().isEmpty())
        return;
    paint(ResultButtonPanel, clRed);
    SpeedButton5->setEnabled(false);
    // The destructor frees the button again on every way out, including the early return for an
    // unreadable condition.
    struct Restore {
        TMainFrame* f;
        ~Restore()
        {
            paint(f->ResultButtonPanel, kIdleButtonColour);
            f->SpeedButton5->setEnabled(true);
        }
    } restore{this};
    ResultGrid1->hide();
    DetailsGrid->show();
    BuildConditionDetailHeader(DetailsGrid);
    for (int r = 1; r < DetailsGrid->RowCount(); ++r)
        DetailsGrid->ClearRow(r);
    const int n = std::max(1, StrToIntZero(KekJknGrid->Cell(0, KekJknGrid->Row())));
    TConditionRecord cond;
    TMessageSink* s = data_->sink();
    // With the sink taken away the read reports no message of its own. It is put back directly
    // after the read, before the result is looked at, so that no return can leave the data object
    // mute.
    data_->setSink(nullptr);
    const bool readable = n <= 999 && ReadConditionFile(*data_, cond, n);
    data_->setSink(s);
    if (!readable)
        return;
    styleListGrid(DetailsGrid, 3);
    FillConditionDetails(DetailsGrid, cond);
}

void TMainFrame::BuildConditionDetailHeader(TStringGrid* grid)
{
    static const int blanks[kConditionGridColumns] = {4, 13, 13, 25, 14, 14, 3, 13, 13, 13};
    grid->SetColCount(kConditionGridColumns);
    // One title row and twenty condition rows.
    grid->SetRowCount(21);
    for (int c = 0; c < kConditionGridColumns; ++c) {
        grid->Cells[c][0] = ConditionGridTitle(c);
        grid->SetColWidths(c, grid->CharsWidth(blanks[c]));
    }
}

// Shows one condition in the detail grid. The old rows are cleared first, so a shorter condition
// leaves nothing of a longer one behind and an unreadable one leaves the grid blank.
void TMainFrame::fillConditionDetails(int number)
{
    for (int r = 1; r <= 20 && r < JknInfoGrid->RowCount(); ++r)
        JknInfoGrid->ClearRow(r);
    TConditionRecord cond;
    TMessageSink* s = data_->sink();
    data_->setSink(nullptr);
    const bool ok = ReadConditionFile(*data_, cond, number);
    data_->setSink(s);
    if (!ok)
        return;
    // The count comes from the file and is limited to the size of the record's array. Grid row 1
    // shows record entry 0.
    for (int k = 1; k <= cond.RowCount && k <= kConditionRows; ++k)
        FillConditionGridRow(JknInfoGrid, k, cond.Rows[size_t(k - 1)]);
    JknInfoGrid->SetTopRow(1);
}

void TMainFrame::JknListGridClick()
{
    EditConditionNumber = StrToIntZero(JknListGrid->Cell(0, JknListGrid->Row()));
    // An empty or non-numeric first cell gives 0, which is no condition number, so 1 is used.
    if (EditConditionNumber == 0)
        EditConditionNumber = 1;
    fillConditionDetails(EditConditionNumber);
}

// Opens the editor on EditConditionNumber and then reads the catalogue again, as titles and
// numbers may have changed. The caller sets the number and the start row beforehand.
void TMainFrame::OpenConditionEditor()
{
    if (MainFrameHooks().OpenConditionEditor)
        MainFrameHooks().OpenConditionEditor(*this, EditConditionNumber);
    LoadConditionCatalogue(*data_, *store_, Catalogue);
    const int row = JknListGrid->Row();
    FillConditionListGrid(JknListGrid, ConditionListMode);
    // The refilled list can be shorter than before, so the old row is limited to the last one.
    JknListGrid->SetRow(std::min(row, JknListGrid->RowCount() - 1));
    JknListGridClick();
}

// Switches the condition panel between registering, editing, copying and deleting, which are modes
// 1 to 4. It is also called after a copy or a deletion, to rebuild the lists from the files in the
// same mode.
void TMainFrame::JknRadioBtClick(int mode)
{
    JknRadioBt[size_t(mode - 1)]->setChecked(true);
    // Selecting several rows is allowed in delete mode alone, where the delete hook reads the
    // whole selection. It is switched off first so that no other mode inherits it.
    JknListGrid->SetOptions(JknListGrid->Options() & ~goRangeSelect);
    ConditionListMode = mode;
    // Read before the refill, while the grid still shows the list in which the user made the
    // selection.
    const int remembered = selectedNumber(JknListGrid);
    LoadConditionCatalogue(*data_, *store_, Catalogue);
    FillConditionListGrid(JknListGrid, mode);
    JknCopyGrid->setVisible(mode == 3);
    if (mode == 3) {
        FillConditionListGrid(JknCopyGrid, 1);
        // The list was filled afresh above, so the suffix is added to a plain title and does not
        // pile up when the mode is chosen again.
        JknListGrid->Cells[1][0] = JknListGrid->Cell(1, 0) + QStringLiteral(" （複写元）");
        JknCopyGrid->Cells[1][0] = JknCopyGrid->Cell(1, 0) + QStringLiteral(" （複写先）");
        // The first unregistered row is offered as the target. When there is none, the row whose
        // index is the source's number is taken, limited to 1 to 999.
        int target = -1;
        for (int r = 1; r < JknCopyGrid->RowCount(); ++r)
            if (JknCopyGrid->Cell(1, r) == QStringLiteral("-- 未登録 --")) {
                target = r;
                break;
            }
        if (target < 0)
            target = std::clamp(StrToIntZero(JknListGrid->Cell(0, JknListGrid->Row())), 1, 999);
        JknCopyGrid->SetRow(target);
    } else if (mode == 4) {
        JknListGrid->SetOptions(JknListGrid->Options() | goRangeSelect);
    }
    // Registering starts at the first free entry, editing returns to the entry selected before the
    // switch. Without a match the current row stays.
    if (mode == 1) {
        for (int r = 1; r < JknListGrid->RowCount(); ++r)
            if (JknListGrid->Cell(1, r).contains(QStringLiteral("-- 未登録 --"))) {
                JknListGrid->SetRow(r);
                break;
            }
    } else if (mode == 2 && remembered > 0) {
        for (int r = 1; r < JknListGrid->RowCount(); ++r)
            if (StrToIntZero(JknListGrid->Cell(0, r)) == remembered) {
                JknListGrid->SetRow(r);
                break;
            }
    }
    JknListGridClick();
}

// The run button of the condition panel: carries out whatever the chosen mode stands for.
void TMainFrame::SpeedButton2Click()
{
    // The editor starts at the detail grid's current row, so a run from here begins with the first
    // condition line.
    if (ConditionListMode == 1 || ConditionListMode == 2)
        JknInfoGrid->SetRow(1);
    switch (ConditionListMode) {
    case 1: {
        int n = 1;
        FindFreeConditionNumber(*data_, n);
        EditConditionNumber = std::max(n, 1);
        // Numbers end at 999. If the search for a free one gives 1000, the user is told to delete
        // a condition instead.
        if (EditConditionNumber < 1000) {
            if (EditConditionNumber < JknListGrid->RowCount())
                JknListGrid->SetRow(EditConditionNumber);
            OpenConditionEditor();
        } else {
            ShowInfoMessage(QStringLiteral("警告"), QStringLiteral("登録条件が９９９番まで全て使用済みです。"),
                            QStringLiteral("使用しない条件を削除してから"), QStringLiteral("作成してください。"), 2,
                            true);
        }
        break;
    }
    case 2:
        EditConditionNumber = StrToIntZero(JknListGrid->Cell(0, JknListGrid->Row()));
        if (EditConditionNumber >= 1)
            OpenConditionEditor();
        break;
    case 3:
        // Kind 1 marks condition files, the same value the delete hook passes. The hook takes the
        // kind before the target number.
        if (MainFrameHooks().CopyNumberedFile)
            MainFrameHooks().CopyNumberedFile(*this, JknListGrid->Cell(1, JknListGrid->Row()).trimmed(),
                                              StrToIntZero(JknListGrid->Cell(0, JknListGrid->Row())), 1,
                                              StrToIntZero(JknCopyGrid->Cell(0, JknCopyGrid->Row())));
        JknRadioBtClick(3);
        break;
    case 4:
        if (MainFrameHooks().DeleteConditions)
            MainFrameHooks().DeleteConditions(*this);
        JknRadioBtClick(4);
        break;
    default:
        break;
    }
}

// ---- search -----------------------------------------------------------------------------------

void TMainFrame::setSearchButton(bool searching)
{
    // The caption is also read back: SpeedButton1Click compares it with 検索 to tell a start from a
    // stop, so the two texts have to agree.
    SpeedButton1->setText(searching ? QStringLiteral("中止") : QStringLiteral("検索"));
    paint(SearchButtonPanel, searching ? clRed : kIdleButtonColour);
    MenuPanel->setEnabled(!searching);
    brinkPanel->setVisible(searching);
    if (searching)
        brinkPanel->raise();
    Timer1->SetEnabled(searching);
}

// Starts a search or stops the running one, depending on the button's caption. A start goes
// through an optional communication run, the check of the data files and the set-up dialog; a
// refusal at one of these leaves the earlier result in place. The search itself goes on after this
// method returns and ends in searchEnded.
void TMainFrame::SpeedButton1Click()
{
    LoadConditionCatalogue(*data_, *store_, Catalogue);
    if (Catalogue.Count == 0) {
        ShowInfoMessage(QStringLiteral("確認"), QStringLiteral("検索条件がありません。"),
                        QStringLiteral("条件登録から検索条件を作成してください"), QString(), 0, true);
        return;
    }
    // Kept so that a cancelled set-up dialog can put the number of the shown result back.
    const int remembered =
        CurrentConditionNumber >= 1 && CurrentConditionNumber <= 2147483646 ? CurrentConditionNumber : 0;
    const bool idle = SpeedButton1->text() == QStringLiteral("検索") && !StopRequested;
    LastCommAutomatic = false;
    if (idle && ScreenSettings().Reg.AutoRecvData) {
        LastCommAutomatic = true;
        TCommModuleState& comm = CommModuleState();
        comm.CloseTermWindow = true;
        comm.BarHundreds = ScreenSettings().Reg.RecvDataNo;
        // The guarded pointer covers a dialog that is destroyed while it is open; deleting the
        // null pointer then has no effect.
        QPointer<TCommForm> f = new TCommForm(dataFolder_, programFolder_, this);
        f->setObjectName(QStringLiteral("CommForm"));
        f->AutoStart = true;
        f->ShowModal();
        delete f.data();
    }
    if (!idle) {
        // Stop: the running search ends after its current stock.
        MenuPanel->setEnabled(true);
        StopRequested = true;
        // Only a request. The flag stays set until searchEnded clears it, and until then a further
        // click counts as another stop and not as a new start.
        driver_->Cancel();
        SpeedButton1->setText(QStringLiteral("検索"));
        paint(SearchButtonPanel, kIdleButtonColour);
        return;
    }
    if (!CheckRequiredFiles())
        return;
    data_->ReadDateTable();
    // The layout of the result on show is saved now, while its hits and widths are still in the
    // store.
    if (ScreenSettings().SelectedConditionNumber > 0 && !store_->Hits.empty() &&
        ResultFileExists(*data_, ScreenSettings().SelectedConditionNumber))
        SaveShownResultLayout();
    // The largest int means no choice was made. It also remains when the dialog is destroyed
    // before its values can be read.
    int condition = 2147483647;
    int dateIndex = 1;
    {
        QPointer<TSelectForm> f = new TSelectForm(*data_, *store_, DataKindAvailable, this);
        f->setObjectName(QStringLiteral("SelectForm"));
        f->ShowKekAddForm = [this] { return ShowKekAddForm(2); };
        if (BeforeSetupShown)
            BeforeSetupShown(*this);
        f->ShowModal();
        if (f) {
            SearchTimeText = f->SearchTimeText();
            condition = f->CurrentConditionNumber;
            dateIndex = f->DateIndex;
        }
        delete f.data();
    }
    if (condition == 2147483647) {
        if (remembered > 0)
            CurrentConditionNumber = remembered;
        return;
    }
    // The number is set in the window and in the store before the search starts; the window's copy
    // is what searchEnded uses for the title.
    CurrentConditionNumber = condition;
    store_->CurrentCondition = condition;
    ResultShown = true;
    ResultGrid0->show();
    ResultGrid0->LimitMarkFormat = true;
    StopRequested = false;
    setSearchButton(true);
    // Position 0 empties the gauge left over from the last search.
    GaugeImage->DrawSearchGauge(0, 1, 0);
    TSearchRequest req;
    req.Condition = condition;
    req.DateIndex = dateIndex;
    req.Targets.Flags = ScreenSettings().SearchTargetFlags;
    req.Targets.SelectedConditionNumber = condition;
    req.Targets.SelectRegCodeNo = ScreenSettings().Reg.SelectRegCodeNo;
    // Between one and four threads: a machine with 16 cores still uses four.
    req.Threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    SLabel03->setText(DescribeSearchTargets(req.Targets.Flags));
    SLabel03->setToolTip(SLabel03->text());
    const TSearchSink* sink = ResultGrid0;
    (void)sink;
    // When no search gets going, the button, the menu bar and the blinking label are put back
    // here.
    if (!driver_->StartSearch(req, ResultGrid0)) {
        setSearchButton(false);
        StopRequested = false;
    }
}

// Brings the window back to idle after a search, whether it finished, failed or was stopped, and
// shows the result's title and date in the bar.
void TMainFrame::searchEnded(const TSearchOutcome& outcome)
{
    setSearchButton(false);
    StopRequested = false;
    store_->CurrentCondition = CurrentConditionNumber;
    const TSearchHeader& h = store_->Search;
    // If the grid has no title text, one is put together from the number in three digits and the
    // search's title, so condition 7 begins with [007].
    SLabel01->setText(ResultGrid0->Labels.TitleText.isEmpty()
                          ? QStringLiteral("[%1]").arg(CurrentConditionNumber, 3, 10, QLatin1Char('0')) + h.title()
                          : ResultGrid0->Labels.TitleText);
    SLabel02->setText(ResultGrid0->Labels.DateText.trimmed());
    if (outcome.Failed && outcome.Error == QStringLiteral("condition"))
        ResultGrid0->ShowEmpty();
}

// ---- results panel ----------------------------------------------------------------------------

void TMainFrame::FillResultConditionGrid()
{
    const TGridRegInfo& g = ScreenSettings().Reg.Grid;
    paint(KekGridPanel, g.FontColorNo[1] == 1 ? kLightSurface : clBlack);
    LoadConditionCatalogue(*data_, *store_, Catalogue);
    ResultGrid1->SetScheme(g.FontColorNo[1]);
    ResultGrid1->ApplyGridFont(g.FontSizeNo[1], false, g.FontHighNo[1], g.FontThickness[1] == 2);
    // Styled before the widths are set, because a width in characters depends on the font.
    styleListGrid(KekJknGrid, 2);
    styleListGrid(DetailsGrid, 3);
    const std::vector<QStringList> rows = ResultConditionRows(Catalogue);
    KekJknGrid->BeginUpdate();
    KekJknGrid->SetColCount(5);
    KekJknGrid->SetRowCount(int(rows.size()));
    static const int blanks[] = {4, 34, 18, 9, 7};
    for (int c = 0; c < 5; ++c)
        KekJknGrid->SetColWidths(c, KekJknGrid->CharsWidth(blanks[c]));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < 5; ++c)
            KekJknGrid->Cells[c][r] = rows[size_t(r)].value(c);
    KekJknGrid->EndUpdate();
}

// Loads the stored result of the selected condition into the shared store and shows it in place of
// the details. The search header is rebuilt from two sources: layout, sorting and dates come from
// the result file, the title and the condition ids from the condition file.
void TMainFrame::SpeedButton3Click()
{
    if (KekJknGrid->Cell(1, 1).isEmpty() && KekJknGrid->Cell(0, 1).trimmed().isEmpty())
        return;
    paint(ResultButtonPanel, clRed);
    SpeedButton5->setEnabled(false);
    ResultGrid1->setEnabled(false);
    MenuPanel->setEnabled(false);
    // Gives the controls back on every return path, of which the two for an empty result leave
    // early.
    struct Restore {
        TMainFrame* f;
        ~Restore()
        {
            paint(f->ResultButtonPanel, kIdleButtonColour);
            f->SpeedButton5->setEnabled(true);
            f->ResultGrid1->setEnabled(true);
            f->MenuPanel->setEnabled(true);
        }
    } restore{this};
    ResultGrid1->show();
    DetailsGrid->hide();
    const int row = KekJknGrid->Row();
    const int n = StrToIntZero(KekJknGrid->Cell(0, row));
    // Has to happen before the number changes, since the layout is saved under the current number.
    // Loading the same condition again skips it.
    if (CurrentConditionNumber != 0 && CurrentConditionNumber != n)
        SaveShownResultLayout();
    CurrentConditionNumber = n;
    store_->CurrentCondition = n;
    const TConditionCatalogueEntry* e = Catalogue.find(n);
    TConditionRecord cond;
    TMessageSink* s = data_->sink();
    data_->setSink(nullptr);
    const bool readable = n >= 1 && n <= 999 && ReadConditionFile(*data_, cond, n);
    data_->setSink(s);
    // Also removes the panel's swap file, so that coming back to this panel does not bring up the
    // result shown before.
    auto empty = [&] {
        store_->Hits.clear();
        ResultGrid1->ShowEmpty();
        ResultGrid1->hide();
        store_->DeleteSwapFile(3);
    };
    // A hit count of 65535 is treated like no result, as is a count below 1.
    if (!e || !e->hasResult() || e->Hits < 1 || e->Hits == 65535 || !readable) {
        empty();
        return;
    }
    ResultGrid1->ClearMarks();
    data_->ReadDateTable();
    TResultFileHeader h;
    if (!store_->LoadResultFile(n, h) || store_->Hits.empty()) {
        empty();
        return;
    }
    TSearchHeader& st = store_->Search;
    // Cleared first so that nothing of the previous search survives in a field that is not set
    // below.
    st = TSearchHeader{};
    st.Condition = uint16_t(n);
    // Marks the result as loaded from its file, which makes SaveShownResultLayout keep the file's
    // own target options.
    st.Saved = 1;
    st.SortColumn = h.SortColumn;
    st.SortDirection = h.SortDirection;
    st.setTitle(cond.title().trimmed());
    st.Date = h.Date;
    st.DateIndex = h.DateIndex;
    st.HitCount = uint16_t(store_->Hits.size());
    st.Format = h.Format;
    st.ColumnOrder = h.ColumnOrder;
    st.Widths = h.Widths;
    st.Highlight = h.Highlight;
    st.BarDateTime = h.BarDateTime;
    st.BarKind = cond.BarKind;
    st.RowCount = cond.RowCount;
    // Columns past the condition's last row get the id 0.
    for (int k = 0; k < kConditionColumns; ++k) {
        st.IndicatorIds[size_t(k)] = k < cond.RowCount ? cond.Rows[size_t(k)].IndicatorId : 0;
        st.CriterionIds[size_t(k)] = k < cond.RowCount ? cond.Rows[size_t(k)].CriterionId : 0;
    }
    // A damaged layout (an order without every shown id) falls back to the plain order.
    for (int id = 1; id <= cond.RowCount + kFixedColumns; ++id)
        if (ColumnDisplayIndex(st, id) == 255) {
            // The plain order numbers the columns from 1, so position 0 gets id 1.
            for (int p = 0; p < kResultColumns; ++p)
                st.ColumnOrder[size_t(p)] = uint8_t(p + 1);
            break;
        }
    ResultGrid1->LimitMarkFormat = h.Format >= 7;
    // Comes after the header is complete, as the column order and widths are taken from it.
    ResultGrid1->ApplyResultColumnLayout();
    SLabel04->setText(DescribeSearchTargets(h.Options));
    SLabel04->setToolTip(SLabel04->text());
    ResultGrid1->BuildResultHeader();
}

// ---- menu bar buttons -------------------------------------------------------------------------

int TMainFrame::ShowKekAddForm(int mode)
{
    // Without the hook there is no dialog and the result is 0.
    return MainFrameHooks().ShowKekAddForm ? MainFrameHooks().ShowKekAddForm(*this, mode) : 0;
}

void TMainFrame::SCommButtonClick()
{
    TCommModuleState& comm = CommModuleState();
    comm.BarHundreds = ScreenSettings().Reg.RecvDataNo;
    // The dialog works on the shared module state, so the setting is copied in before it and back
    // out after it, which keeps a change the user made there.
    comm.CloseTermWindow = ScreenSettings().Reg.CloseTermWindow != 0;
    {
        QPointer<TCommForm> f = new TCommForm(dataFolder_, programFolder_, this);
        f->setObjectName(QStringLiteral("CommForm"));
        f->ShowModal();
        delete f.data();
    }
    ScreenSettings().Reg.CloseTermWindow = comm.CloseTermWindow ? 1 : 0;
    // The run may have brought new names and codes.
    data_->LoadCodeNameTable();
}

void TMainFrame::SMainteButtonClick()
{
    bool reset = false;
    {
        QPointer<TOptionForm> f = new TOptionForm(*data_, this);
        f->setObjectName(QStringLiteral("OptionForm"));
        f->ShowModal();
        // Read before the dialog is deleted; if it is already gone, no reset is assumed.
        reset = f && f->DataReset;
        delete f.data();
    }
    if (reset) {
        const int keep = CurrentPanel;
        // After a data reset the window returns to the search panel. Coming from that panel the
        // state is set to 0, as at the start, so that no panel is left or reloaded; from another
        // panel the usual leaving steps run.
        CurrentPanel = keep == 1 ? 0 : keep;
        MainMenuButtonClick(1);
    }
}

} // namespace qv::scr
