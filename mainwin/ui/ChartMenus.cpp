/*
 * Builds the chart view with its side panes and popup menus, the page around the 225 board and the
 * company results page, and carries out the clicks on them. MakeChartPage only creates widgets and
 * sets their first state from RegInfo; adoptChartPage takes the pointers over into the members and
 * connects the handlers, so a page built elsewhere can replace the first one. Pages should be
 * adopted before InstallViews, which puts whatever the members point to at that moment into the
 * main stack. The toggle handlers store the new state in RegInfo first, then tell the drawing
 * engine or the screens reached through screens(). Popups and the save dialog pass through
 * replaceable callbacks.
 */
#include "mainwin/ui/ChartMenus.h"

#include "chart/model/RirarDraw.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/ui/BoardServices.h"
#include "platform/grid/StringGrid.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"
#include "platform/forms/FileDialogs.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

// Least height in pixels of the pane below the chart, applied both when the page is built and when
// a dragged height is stored.
constexpr int kMinBottomPanel = 38;

// Trim as the list files and grids always had it: control characters and blanks only.
QString trimBlanks(const QString& s)
{
    qsizetype a = 0, b = s.size();
    // Unlike QString::trimmed this keeps the full-width space U+3000, which lies above u' '. "
    // \t12 " gives a = 2 and b = 4, so "12" is left.
    while (a < b && s[a].unicode() <= u' ')
        ++a;
    // The bound is a, not 0: for a text of blanks only, the first loop already ended at b, this
    // one does not run and the result is empty.
    while (b > a && s[b - 1].unicode() <= u' ')
        --b;
    return s.mid(a, b - a);
}

// The real dialog, used by AskSaveFile when no SaveDialog callback is set.
QString askSaveFile(QWidget* parent, const TSaveDialogRequest& r)
{
    return ChooseFileToSave(parent, {.Title = r.Title,
                                     .Filter = r.Filter,
                                     .Path = FileDialogPath(r.InitialDir, r.FileName),
                                     .DefaultSuffix = r.DefaultExt});
}

// Adds a checkable item whose tag travels in the action's data; the handlers read it back to tell
// two items sharing one handler apart. Setting the check here runs no handler, since setChecked
// does not raise triggered.
QAction* checkItem(QMenu* menu, const QString& text, const char* name, int tag, bool checked)
{
    auto* a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    a->setCheckable(true);
    a->setChecked(checked);
    a->setData(tag);
    return a;
}

} // namespace

// Marks every data row of a table as selected and repaints it. Does nothing without a grid or its
// selection flags.
void SelectAllTableRows(const TTableGridRef& t)
{
    if (!t.Grid || !t.Selected)
        return;
    // The flags are indexed by grid row and row 0 is left out. The shorter of the two bounds the
    // loop: 10 grid rows with 8 flags give last = 7, so rows 1 to 7 are marked; with no flags last
    // is -1 and nothing is.
    const int last = std::min(t.Grid->RowCount() - 1, int(t.Selected->size()) - 1);
    // Has to be paired with EndUpdate below; keep early returns out of the loop.
    t.Grid->BeginUpdate();
    for (int r = 1; r <= last; ++r) {
        (*t.Selected)[size_t(r)] = true;
        // Each cell is set to the text it already has, so the contents stay as they were.
        for (int c = 0; c < t.Grid->ColCount(); ++c)
            t.Grid->SetCell(c, r, t.Grid->Cell(c, r));
        t.Grid->InvalidateRow(r);
    }
    t.Grid->EndUpdate();
}

// One "time,price,volume" line per grid row, read from columns 1 to 3; column 0 is not part of the
// output. Row 0 counts as data because the tick grid has no fixed rows.
QStringList TickHistoryLines(const TStringGrid& grid)
{
    QStringList lines;
    for (int r = 0; r < grid.RowCount(); ++r) {
        const QString time = trimBlanks(grid.Cell(1, r));
        const QString price = trimBlanks(grid.Cell(2, r));
        // Cut first, trimmed second, so leading blanks use up part of the 9.
        const QString volume = trimBlanks(sjisCut(grid.Cell(3, r), 9));
        // Only fully empty rows are dropped. A row with just a time still gives a line with both
        // commas, such as "09:00,,".
        if (time.isEmpty() && price.isEmpty() && volume.isEmpty())
            continue;
        lines << time + u',' + price + u',' + volume;
    }
    return lines;
}

// Creates the whole page without connecting anything. ChartView has no parent, so the caller owns
// it; the other widgets and the menus end up below it and are freed with it.
TChartPage MakeChartPage()
{
    TChartPage p;
    const TChartRegInfo& c = RegInfo.Chart;
    p.ChartView = new QWidget;
    p.ChartView->setObjectName(QStringLiteral("ChartBasePanel"));
    auto* v = new QVBoxLayout(p.ChartView);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // The bar has a fixed height, and TrendPopupPoint adds that height when it places the trend
    // menu.
    p.TopPanel = new QWidget(p.ChartView);
    p.TopPanel->setObjectName(QStringLiteral("TopPanel"));
    p.TopPanel->setFixedHeight(26);
    auto* top = new QHBoxLayout(p.TopPanel);
    top->setContentsMargins(2, 1, 2, 1);
    p.ChartSubMenuPanel = new QWidget(p.TopPanel);
    p.ChartSubMenuPanel->setObjectName(QStringLiteral("ChartSubMenuPanel"));
    auto* sub = new QHBoxLayout(p.ChartSubMenuPanel);
    sub->setContentsMargins(0, 0, 0, 0);
    // The company page and the news, then the trend choice (it closes up when the news is hidden).
    p.FinanceSB = new QToolButton(p.ChartSubMenuPanel);
    p.FinanceSB->setObjectName(QStringLiteral("FinanceSB"));
    p.FinanceSB->setText(QStringLiteral("企業情報"));
    p.FinanceSB->setToolTip(QStringLiteral("企業情報を表示します"));
    sub->addWidget(p.FinanceSB);
    p.NewsReaderSB = new QToolButton(p.ChartSubMenuPanel);
    p.NewsReaderSB->setObjectName(QStringLiteral("NewsReaderSB"));
    p.NewsReaderSB->setText(QStringLiteral("ニュース"));
    p.NewsReaderSB->setToolTip(QStringLiteral("関連ニュースを表示します"));
    sub->addWidget(p.NewsReaderSB);
    p.TrendListSB = new QToolButton(p.ChartSubMenuPanel);
    p.TrendListSB->setObjectName(QStringLiteral("TrendListSB"));
    p.TrendListSB->setText(QStringLiteral("▼"));
    p.TrendListSB->setToolTip(QStringLiteral("トレンドを選択します"));
    sub->addWidget(p.TrendListSB);
    top->addWidget(p.ChartSubMenuPanel);
    top->addStretch(1);
    v->addWidget(p.TopPanel);
    p.TrendPopup = new QMenu(p.ChartView);
    p.TrendPopup->setObjectName(QStringLiteral("TrendPopup"));

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    p.Splitter = new QSplitter(Qt::Vertical, p.ChartView);
    p.Splitter->setObjectName(QStringLiteral("Splitter"));
    // Keeps a drag from squeezing the chart or the bottom pane to nothing.
    p.Splitter->setChildrenCollapsible(false);
    // The chart with the side panes at its right; the value grids below both.
    auto* chartBase = new QWidget;
    chartBase->setObjectName(QStringLiteral("BasePanel"));
    auto* cb = new QHBoxLayout(chartBase);
    cb->setContentsMargins(0, 0, 0, 0);
    cb->setSpacing(0);
    p.ChartImage = new QWidget(chartBase);
    p.ChartImage->setObjectName(QStringLiteral("ChartImage"));
    cb->addWidget(p.ChartImage, 1);
    p.ValuePanel = new QWidget(chartBase);
    p.ValuePanel->setObjectName(QStringLiteral("ValuePanel"));
    cb->addWidget(p.ValuePanel);
    p.SliderPanel = new QWidget(chartBase); // the chart view gives it its room under the time axis
    p.SliderPanel->setObjectName(QStringLiteral("SliderPanel"));
    // The slider is a child of the chart's base panel but not part of its layout, so it needs a
    // geometry of its own until the chart view places it.
    p.SliderPanel->setGeometry(0, 1, 400, 40);
    // Chart kind 0 is the tick chart, which has no slider; the stored mode alone is not enough to
    // show it.
    p.SliderPanel->setVisible(c.SliderMode != 0 && c.AshiNo != 0);
    p.BottomPanel = new QWidget;
    p.BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    // Lower than kMinBottomPanel on purpose of the layout only: the stored height is what gets the
    // 38 pixel floor.
    p.BottomPanel->setMinimumHeight(1);
    p.Splitter->addWidget(chartBase);
    p.Splitter->addWidget(p.BottomPanel);
    // When the window grows, the chart takes the extra height and the bottom pane keeps its own.
    p.Splitter->setStretchFactor(0, 1);
    // A stored height of 0 becomes 38, a stored 120 stays 120. The splitter scales both sizes to
    // the height it really has.
    p.Splitter->setSizes({400, std::max(c.BottmPanelHeight, kMinBottomPanel)});
    body->addWidget(p.Splitter, 1);

    auto* side = new QHBoxLayout(p.ValuePanel);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    auto closeButton = [](QWidget* parent, const char* name, const QString& hint) {
        auto* b = new QToolButton(parent);
        b->setObjectName(QLatin1String(name));
        b->setText(QStringLiteral("×"));
        b->setToolTip(hint);
        return b;
    };
    p.TickPanel = new QWidget(p.ValuePanel);
    p.TickPanel->setObjectName(QStringLiteral("TickPanel"));
    p.TickPanel->setFixedWidth(220);
    auto* tp = new QVBoxLayout(p.TickPanel);
    tp->setContentsMargins(kSidePaneSplit, 0, 0, 0); // the 2-pixel separator on the left
    p.ChartCloseSB1 = closeButton(p.TickPanel, "ChartCloseSB1", QStringLiteral("板・約定ウィンドウを閉じます"));
    tp->addWidget(p.ChartCloseSB1, 0, Qt::AlignRight);
    p.TickGrid = new TStringGrid(p.TickPanel);
    p.TickGrid->setObjectName(QStringLiteral("TickGrid"));
    // No header row or column, so ticks start at row 0, where TickHistoryLines starts reading.
    p.TickGrid->SetFixedRows(0);
    p.TickGrid->SetFixedCols(0);
    p.TickGrid->SetColCount(4);
    p.TickGrid->SetRowCount(1);
    // Bold fixed-pitch gothic; columns 8 pixels, then 8, 9 and 9 characters wide, all of them shown.
    TFont tickFont = p.TickGrid->Font();
    tickFont.Name = QStringLiteral("ＭＳ ゴシック");
    tickFont.Style = fsBold;
    // The font has to be set before the widths below, as CharsWidth measures characters in the
    // grid's font.
    p.TickGrid->SetFont(tickFont);
    const int tickWidths[4] = {8, p.TickGrid->CharsWidth(8), p.TickGrid->CharsWidth(9), p.TickGrid->CharsWidth(9)};
    for (int c = 0; c < 4; ++c)
        p.TickGrid->SetColWidths(c, tickWidths[c]);
    // 220 is only the least width. If the four columns need 260 pixels, the pane is fixed at 260,
    // so no column is cut off.
    p.TickPanel->setFixedWidth(std::max(p.TickPanel->width(), p.TickGrid->WidthForColumns(4)));
    tp->addWidget(p.TickGrid, 1);
    p.InfoPanel = new QWidget(p.ValuePanel);
    p.InfoPanel->setObjectName(QStringLiteral("InfoPanel"));
    p.InfoPanel->setFixedWidth(220);
    auto* ip = new QVBoxLayout(p.InfoPanel);
    ip->setContentsMargins(kSidePaneSplit, 0, 0, 0);
    p.ChartCloseSB2 = closeButton(p.InfoPanel, "ChartCloseSB2", QStringLiteral("詳細ウィンドウを閉じます"));
    ip->addWidget(p.ChartCloseSB2, 0, Qt::AlignRight);
    ip->addStretch(1);
    side->addWidget(p.TickPanel);
    side->addWidget(p.InfoPanel);
    v->addLayout(body, 1);

    p.TickPopup = new QMenu(p.ChartView);
    p.N52 = p.TickPopup->addAction(QStringLiteral("約定履歴csvに保存"));
    p.N52->setObjectName(QStringLiteral("N52"));

    // The chart popup's own items; the chart screens put theirs between them (before the
    // separators and items named below), so the menu keeps one order whoever builds a part.
    p.ChartPopup = new QMenu(p.ChartView);
    p.ChartPopup->setObjectName(QStringLiteral("ChartPopup"));
    p.GoCompanyInfo3 = p.ChartPopup->addAction(QStringLiteral("企業情報表示"));
    p.GoCompanyInfo3->setObjectName(QStringLiteral("GoCompanyInfo3"));
    p.NewsReaderItem = p.ChartPopup->addAction(QStringLiteral("関連ﾆｭｰｽ表示"));
    // The object name differs from the member name; a lookup by name has to use NNews3.
    p.NewsReaderItem->setObjectName(QStringLiteral("NNews3"));
    p.CHomePage = p.ChartPopup->addAction(QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞ表示"));
    p.CHomePage->setObjectName(QStringLiteral("CHomePage"));
    p.ChartPopup->addSeparator();
    p.SliderMenu = checkItem(p.ChartPopup, QStringLiteral("スライダー表示"), "SliderMenu", 0, c.SliderMode != 0);
    p.ChartPopup->addSeparator();
    // atLayout holds the side panes as bits: 2 for the board and tick pane, 1 for the detail pane.
    // 3 shows both, 0 neither. The tags 0 and 1 are what TickItemClick hands on to the chart
    // screen.
    p.TickItem = checkItem(p.ChartPopup, QStringLiteral("板・約定情報表示"), "TickItem", 0, (c.atLayout & 2) != 0);
    p.InfoItem = checkItem(p.ChartPopup, QStringLiteral("詳細情報表示"), "InfoItem", 1, (c.atLayout & 1) != 0);
    p.ChartPopup->addSeparator();
    // Tag 0 is the scale lines and tag 1 the period lines; MemoriLineClick picks the setting by
    // it.
    p.MemoriLine = checkItem(p.ChartPopup, QStringLiteral("目盛ﾗｲﾝ表示"), "MemoriLine", 0, c.MemoriLineVew != 0);
    p.TimeLine = checkItem(p.ChartPopup, QStringLiteral("期間ﾗｲﾝ表示"), "TimeLine", 1, c.TimeLineVew != 0);
    // Three separators in a row serve as insertion marks. QMenu collapses neighbouring separators
    // by default, so unused ones leave no gap.
    p.LineToolsSep = p.ChartPopup->addSeparator();
    p.DayLineSep = p.ChartPopup->addSeparator();
    p.PrintSep = p.ChartPopup->addSeparator();
    // Picture capture stays in the menu but is not offered.
    p.JPEGLine = p.ChartPopup->addSeparator();
    p.JPEGLine->setObjectName(QStringLiteral("JPEGLine"));
    p.JPEGLine->setVisible(false);
    p.JPEGMode = p.ChartPopup->addAction(QStringLiteral("JPEG取り込みモード"));
    p.JPEGMode->setObjectName(QStringLiteral("JPEGMode"));
    p.JPEGMode->setVisible(false);
    return p;
}

// Every view is complete after construction, still without a parent until InstallViews puts it
// into the stack.
TChartMenus::TChartMenus(TChartMenuHost host, const TReplyTables& tables, QObject* parent)
    : QObject(parent), host_(std::move(host)), tables_(tables)
{
    adoptChartPage(MakeChartPage());
    build225View();
    buildCompanyView();

    // Ours, not the chart page's: the chart view brings its own page.
    TablePopup = new QMenu;
    N46 = TablePopup->addAction(QStringLiteral("全銘柄選択"));
    N46->setObjectName(QStringLiteral("N46"));
    connect(N46, &QAction::triggered, this, [this] { N46Click(); });
}

TChartMenus::~TChartMenus()
{
    // Views not handed to a stack are ours to free.
    for (QWidget* w : {ChartView, Board225View, CompanyView})
        if (w && !w->parent())
            delete w;
    // The table popup was created without a parent, so no view frees it. The chart's own menus
    // belong to ChartView and go with it.
    delete TablePopup;
}

// Points all members at the page and connects its controls. Each call connects anew, so a page
// must be handed over only once, or its handlers would run twice per click.
void TChartMenus::adoptChartPage(const TChartPage& p)
{
    ChartView = p.ChartView;
    TopPanel = p.TopPanel;
    ChartSubMenuPanel = p.ChartSubMenuPanel;
    TrendListSB = p.TrendListSB;
    FinanceSB = p.FinanceSB;
    NewsReaderSB = p.NewsReaderSB;
    GoCompanyInfo3 = p.GoCompanyInfo3;
    NewsReaderItem = p.NewsReaderItem;
    CHomePage = p.CHomePage;
    TrendPopup = p.TrendPopup;
    Splitter = p.Splitter;
    ChartImage = p.ChartImage;
    SliderPanel = p.SliderPanel;
    BottomPanel = p.BottomPanel;
    ValuePanel = p.ValuePanel;
    TickPanel = p.TickPanel;
    InfoPanel = p.InfoPanel;
    ChartCloseSB1 = p.ChartCloseSB1;
    ChartCloseSB2 = p.ChartCloseSB2;
    TickGrid = p.TickGrid;
    TickPopup = p.TickPopup;
    N52 = p.N52;
    ChartPopup = p.ChartPopup;
    TickItem = p.TickItem;
    InfoItem = p.InfoItem;
    MemoriLine = p.MemoriLine;
    TimeLine = p.TimeLine;
    SliderMenu = p.SliderMenu;
    JPEGMode = p.JPEGMode;
    LineToolsSep = p.LineToolsSep;
    DayLineSep = p.DayLineSep;
    PrintSep = p.PrintSep;
    JPEGLine = p.JPEGLine;
    connect(TrendListSB, &QToolButton::clicked, this, [this] { TrendListSBClick(); });
    connect(Splitter, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });
    connect(ChartCloseSB1, &QToolButton::clicked, this, [this] { ChartCloseSB1Click(0); });
    connect(ChartCloseSB2, &QToolButton::clicked, this, [this] { ChartCloseSB1Click(1); });
    connect(N52, &QAction::triggered, this, [this] { N52Click(); });
    // The menu inverts a checkable item before "triggered"; the handlers invert it themselves,
    // as a click on the item does, so the menu's own inversion is undone first.
    auto wire = [this](QAction* a, std::function<void()> fn) {
        // Example: a checked item is unchecked by the menu, checked again here, then unchecked by
        // the handler, which ends in the state the user expects. JPEGMode is not checkable and
        // goes straight to its handler.
        connect(a, &QAction::triggered, this, [a, fn = std::move(fn)] {
            if (a->isCheckable())
                a->setChecked(!a->isChecked());
            fn();
        });
    };
    wire(TickItem, [this] { TickItemClick(TickItem); });
    wire(InfoItem, [this] { TickItemClick(InfoItem); });
    wire(MemoriLine, [this] { MemoriLineClick(MemoriLine); });
    wire(TimeLine, [this] { MemoriLineClick(TimeLine); });
    wire(SliderMenu, [this] { SliderMenuClick(); });
    wire(JPEGMode, [this] { JPEGModeClick(); });
    // The panes take their visibility from the check marks of the page just adopted, not from
    // those of the page before.
    showSidePanels();
}

// Only ChartView is tested. The other pointers have to be filled in too, because adoptChartPage
// connects and uses them directly.
void TChartMenus::AdoptChartPage(const TChartPage& page)
{
    if (page.ChartView)
        adoptChartPage(page);
}

void TChartMenus::build225View()
{
    Board225View = new QWidget;
    Board225View->setObjectName(QStringLiteral("Bd225BasePanel"));
    auto* v = new QVBoxLayout(Board225View);
    v->setContentsMargins(0, 0, 0, 0);
    Label10 = new QLabel(Board225View);
    Label10->setObjectName(QStringLiteral("Label10"));
    Label10->setFixedHeight(22);
    v->addWidget(Label10);
    v->addStretch(1);
    // QLabel has no click signal, so the mouse press reaches Label10MouseDown through eventFilter.
    Label10->installEventFilter(this);
}

// Puts the board below the title. A null board leaves the page as it is.
void TChartMenus::Place225Board(QWidget* board)
{
    auto* v = qobject_cast<QVBoxLayout*>(Board225View->layout());
    if (!board || !v)
        return;
    // The page's stretch below the title gives way to the board.
    for (int i = v->count() - 1; i >= 0; --i)
        if (v->itemAt(i)->spacerItem())
            delete v->takeAt(i);
    v->addWidget(board, 1);
}

void TChartMenus::buildCompanyView()
{
    CompanyView = new QWidget;
    CompanyView->setObjectName(QStringLiteral("CompanyBasePanel"));
    auto* v = new QVBoxLayout(CompanyView);
    v->setContentsMargins(0, 0, 0, 0);
    adoptCompanyResults(MakeCompanyResults(CompanyView));
    v->addWidget(CompanySplitter);
}

void TChartMenus::adoptCompanyResults(const TCompanyResults& r)
{
    CompanySplitter = r.Splitter;
    KesPanelSub1 = r.Sub1;
    KesPanelSub2 = r.Sub2;
    TitleImage1 = r.Title1;
    TitleImage2 = r.Title2;
    KesStringGrid1 = r.Grid1;
    KesStringGrid2 = r.Grid2;
    // The splitter reports the number of the moved handle, counted from 1; handle 1 lies below the
    // first pane. That number is the tag of Splitter1Moved.
    connect(CompanySplitter, &QSplitter::splitterMoved, this, [this](int, int index) { Splitter1Moved(index); });
}

// Takes over a company page built elsewhere. Without the page or its splitter the current view
// stays in use.
void TChartMenus::AdoptCompanyView(QWidget* page, const TCompanyResults& results)
{
    if (!page || !results.Splitter)
        return;
    CompanyView = page;
    adoptCompanyResults(results);
}

// Replaces the pages at 2, 6 and 7 of the main stack, which is why it needs at least 8 pages and
// otherwise changes nothing.
void TChartMenus::InstallViews(QStackedWidget* stack)
{
    if (!stack || stack->count() < 8)
        return;
    const std::pair<int, QWidget*> pages[] = {{2, ChartView}, {6, Board225View}, {7, CompanyView}};
    for (const auto& [index, view] : pages) {
        QWidget* old = stack->widget(index);
        // The new view pushes the old page to index + 1, and removing that page restores the
        // count, so the later indexes still fit. The stack becomes the view's parent, and the
        // destructor then leaves the view alone.
        stack->insertWidget(index, view);
        stack->removeWidget(old);
        // removeWidget only takes the page out of the stack; it does not free it.
        delete old;
    }
}

// Never null: without screens from the host it returns one shared empty set. That set is static
// because a reference to it is returned.
const TViewScreens& TChartMenus::screens() const
{
    static const TViewScreens none;
    return host_.Screens ? *host_.Screens : none;
}

void TChartMenus::showSidePanels()
{
    TickPanel->setVisible(TickItem->isChecked());
    InfoPanel->setVisible(InfoItem->isChecked());
}

// Flips one side pane. The mark changes first, since the stored layout and the visibility are both
// derived from the two marks; the chart is laid out last, when the panes already have their new
// state.
void TChartMenus::TickItemClick(QAction* sender)
{
    if (!sender)
        return;
    sender->setChecked(!sender->isChecked());
    RegInfo.Chart.atLayout = ChartSideLayout(TickItem->isChecked(), InfoItem->isChecked());
    showSidePanels();
    screens().Chart().LayoutChartSidePanels(sender->data().toInt());
    screens().Chart().BasePanelResize();
}

// The close buttons toggle as well. This closes, because a button can only be clicked while its
// pane is shown, which means its item is checked.
void TChartMenus::ChartCloseSB1Click(int tag) { TickItemClick(tag == 0 ? TickItem : InfoItem); }

// Shared by the scale and period line items. The setting is stored even when there is no engine.
void TChartMenus::MemoriLineClick(QAction* sender)
{
    if (!sender)
        return;
    sender->setChecked(!sender->isChecked());
    const int32_t v = sender->isChecked() ? 1 : 0;
    const bool scale = sender->data().toInt() == 0;
    (scale ? RegInfo.Chart.MemoriLineVew : RegInfo.Chart.TimeLineVew) = v;
    TRirarDraw* e = engine();
    if (e && scale)
        e->SetMemoriLineVew(v);
    else if (e)
        e->SetTimeLineVew(v);
    TChartScreen& chart = screens().Chart();
    // Painting comes before the cursor, so the crosshair or cursor is put on the new picture. With
    // no cursor bar (kEmpty) that step is left out.
    chart.Paint();
    if (e && e->CursorBar() != kEmpty) {
        if (chart.CrosshairShown())
            chart.DrawChartCrosshair();
        else
            chart.RefreshChartCursor();
    }
}

void TChartMenus::SliderMenuClick()
{
    SliderMenu->setChecked(!SliderMenu->isChecked());
    const bool on = SliderMenu->isChecked();
    RegInfo.Chart.SliderMode = on ? 1 : 0;
    // The slider keeps its room under the time axis; a tick chart on screen has none.
    const TRirarDraw* shown = engine();
    // The chart on screen decides once it has a key; before that the stored kind does. So a tick
    // chart on screen keeps the slider hidden even if the stored kind is another one.
    const int kind = shown && !shown->ChartKey().isEmpty() ? shown->ChartMode() : RegInfo.Chart.AshiNo;
    if (kind != 0) {
        SliderPanel->setVisible(on);
        if (on)
            screens().Chart().SetSliderRange(0);
    }
    // A view start of 0 needs no reset; only a view scrolled or zoomed away from the first bar is
    // set back.
    if (TRirarDraw* e = engine(); e && e->ViewStart() > 0) {
        // The whole period again; its price range where there are bars to range.
        TChartChange change;
        change.RangeShown(0, 0);
        change.PriceRange = TChartChange::TRange::TwoBars;
        e->Prepare(change);
    }
    // Runs for tick charts too and comes last, after visibility and range have settled.
    screens().Chart().BasePanelResize();
}

QPoint TChartMenus::TrendPopupPoint() const
{
    // The positions are added up by hand and then mapped from the main window. With the panel at x
    // = 2 and a button at 100 that is 24 wide, x is 2 + 100 + 24 - 20 = 106.
    const int x = ChartSubMenuPanel->x() + TrendListSB->x() + TrendListSB->width() - 20;
    const int y = TopPanel->y() + TopPanel->height() + TrendListSB->height() + 74;
    QWidget* client = host_.MainWindow ? host_.MainWindow : ChartView;
    return client->mapToGlobal(QPoint(x, y));
}

// A set Popup callback replaces the menu display entirely. Otherwise popup() returns at once,
// without waiting for a choice.
void TChartMenus::PopupMenu(QMenu* menu, const QPoint& screen)
{
    if (Popup)
        Popup(menu, screen);
    else
        menu->popup(screen);
}

QString TChartMenus::AskSaveFile(const TSaveDialogRequest& r)
{
    return SaveDialog ? SaveDialog(r) : askSaveFile(host_.MainWindow ? host_.MainWindow : ChartView, r);
}

void TChartMenus::TrendListSBClick() { PopupMenu(TrendPopup, TrendPopupPoint()); }

void TChartMenus::JPEGModeClick() { screens().Chart().SaveChartPicture(); }

// A pane dragged down to 10 pixels is stored as 38, the same floor MakeChartPage uses.
void TChartMenus::SplitterMoved() { RegInfo.Chart.BottmPanelHeight = std::max(BottomPanel->height(), kMinBottomPanel); }

// Keeps the pane above the moved handle tall enough for its title and one grid row, then stores
// its height. Handles other than 1 and 2 are ignored.
void TChartMenus::Splitter1Moved(int tag)
{
    if (tag != 1 && tag != 2)
        return;
    QWidget* panel = tag == 1 ? KesPanelSub1 : KesPanelSub2;
    const int least = (tag == 1 ? TitleImage1 : TitleImage2)->height() +
                      (tag == 1 ? KesStringGrid1 : KesStringGrid2)->DefaultRowHeight();
    int h = panel->height();
    if (h < least) {
        QList<int> sizes = CompanySplitter->sizes();
        const int i = tag - 1;
        // The missing height comes from the pane below. With least = 38 and sizes 10, 200, 150,
        // the second becomes 200 - 28 = 172 and the first 38, so the total stays the same. This
        // line must precede the next, as it needs the old size.
        sizes[i + 1] = std::max(0, sizes[i + 1] - (least - sizes[i]));
        sizes[i] = least;
        // setSizes does not raise splitterMoved, so this does not call the handler again.
        CompanySplitter->setSizes(sizes);
        h = least;
    }
    (tag == 1 ? RegInfo.Company.RenHigh : RegInfo.Company.HonHigh) = h;
}

void TChartMenus::Label10MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    if (button != Qt::LeftButton || !(mods & Qt::ControlModifier))
        return;
    // On an integer, ~ turns 0 into -1 and -1 back into 0, so a second click restores the first
    // state.
    RegInfo.Bd225FontSmallEx = ~RegInfo.Bd225FontSmallEx;
    TBoard225Screen& board = screens().Board225();
    // The layout is set anew before frames and cells are drawn, as both are drawn for the changed
    // font setting.
    board.Set225Layout(RegInfo.Bd225SizeNo, RegInfo.Bd225StyleNo);
    if (TBoardServices* views = BoardServices())
        views->Draw225Frames(0);
    // Cells count from 1 and stop at 225: 300 codes draw 225 cells, an empty code list draws none.
    const int n = std::min<int>(int(tables_.Board225Codes.size()), 225);
    for (int i = 1; i <= n; ++i)
        board.Draw225Cell(i);
}

void TChartMenus::N46Click()
{
    // Without a CurrentView callback the view is -1. A view that has no table screen is skipped.
    if (TTableScreen* table = screens().TableOfView(host_.CurrentView ? host_.CurrentView() : -1))
        SelectAllTableRows(table->CurrentTableGrid());
}

void TChartMenus::N52Click()
{
    TSaveDialogRequest r;
    r.Title = QStringLiteral("約定履歴データの保存");
    r.InitialDir = RegInfo.Chart.CsvInitialDir;
    r.Filter = QStringLiteral("CSV files (*.csv)|*.csv");
    r.DefaultExt = QStringLiteral("csv");
    // For chart code 1234 the proposed name ends in "1234_.csv"; without a ChartCode callback the
    // code part is left out.
    r.FileName =
        QStringLiteral("約定履歴") + (host_.ChartCode ? host_.ChartCode() : QString()) + QStringLiteral("_.csv");
    QString path = AskSaveFile(r);
    // An empty path means no file was chosen, so nothing is written and no message appears.
    if (path.isEmpty())
        return;
    // Only a name without any extension gets one: "ticks" becomes "ticks.csv", "ticks.txt" stays.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + r.DefaultExt;
    // Written to a temporary file and renamed, so a failure never leaves half a file.
    if (!writeSjisLines(path, TickHistoryLines(*TickGrid)).ok() && host_.ShowMessage)
        host_.ShowMessage(QStringLiteral("ＩＯエラー"), path + QStringLiteral("の保存に失敗しました"), QString(), 3);
}

bool TChartMenus::eventFilter(QObject* o, QEvent* e)
{
    if (o == Label10 && e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        Label10MouseDown(m->button(), m->modifiers());
    }
    // The press is not swallowed: the base class returns false, so the label still receives the
    // event.
    return QObject::eventFilter(o, e);
}

} // namespace qv
