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

constexpr int kMinBottomPanel = 38;
constexpr int kTitleImageHeight = 20;

// Trim as the list files and grids always had it: control characters and blanks only.
QString trimBlanks(const QString& s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && s[a].unicode() <= u' ')
        ++a;
    while (b > a && s[b - 1].unicode() <= u' ')
        --b;
    return s.mid(a, b - a);
}

QString askSaveFile(QWidget* parent, const TSaveDialogRequest& r)
{
    return ChooseFileToSave(parent, {.Title = r.Title,
                                     .Filter = r.Filter,
                                     .Path = FileDialogPath(r.InitialDir, r.FileName),
                                     .DefaultSuffix = r.DefaultExt});
}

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

void SelectAllTableRows(const TTableGridRef& t)
{
    if (!t.Grid || !t.Selected)
        return;
    const int last = std::min(t.Grid->RowCount() - 1, int(t.Selected->size()) - 1);
    t.Grid->BeginUpdate();
    for (int r = 1; r <= last; ++r) {
        (*t.Selected)[size_t(r)] = true;
        for (int c = 0; c < t.Grid->ColCount(); ++c)
            t.Grid->SetCell(c, r, t.Grid->Cell(c, r));
        t.Grid->InvalidateRow(r);
    }
    t.Grid->EndUpdate();
}

QStringList TickHistoryLines(const TStringGrid& grid)
{
    QStringList lines;
    for (int r = 0; r < grid.RowCount(); ++r) {
        const QString time = trimBlanks(grid.Cell(1, r));
        const QString price = trimBlanks(grid.Cell(2, r));
        const QString volume = trimBlanks(sjisCut(grid.Cell(3, r), 9));
        if (time.isEmpty() && price.isEmpty() && volume.isEmpty())
            continue;
        lines << time + u',' + price + u',' + volume;
    }
    return lines;
}

TChartMenus::TChartMenus(TChartMenuHost host, const TReplyTables& tables, QObject* parent)
    : QObject(parent), host_(std::move(host)), tables_(tables)
{
    buildChartView();
    build225View();
    buildCompanyView();

    TablePopup = new QMenu(ChartView);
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
}

void TChartMenus::buildChartView()
{
    const TChartRegInfo& c = RegInfo.Chart;
    ChartView = new QWidget;
    ChartView->setObjectName(QStringLiteral("ChartBasePanel"));
    auto* v = new QVBoxLayout(ChartView);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    TopPanel = new QWidget(ChartView);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setFixedHeight(26);
    auto* top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(2, 1, 2, 1);
    ChartSubMenuPanel = new QWidget(TopPanel);
    ChartSubMenuPanel->setObjectName(QStringLiteral("ChartSubMenuPanel"));
    auto* sub = new QHBoxLayout(ChartSubMenuPanel);
    sub->setContentsMargins(0, 0, 0, 0);
    // The company page and the news, then the trend choice (it closes up when the news is hidden).
    FinanceSB = new QToolButton(ChartSubMenuPanel);
    FinanceSB->setObjectName(QStringLiteral("FinanceSB"));
    FinanceSB->setText(QStringLiteral("企業情報"));
    FinanceSB->setToolTip(QStringLiteral("企業情報を表示します"));
    sub->addWidget(FinanceSB);
    NewsReaderSB = new QToolButton(ChartSubMenuPanel);
    NewsReaderSB->setObjectName(QStringLiteral("NewsReaderSB"));
    NewsReaderSB->setText(QStringLiteral("ニュース"));
    NewsReaderSB->setToolTip(QStringLiteral("関連ニュースを表示します"));
    sub->addWidget(NewsReaderSB);
    TrendListSB = new QToolButton(ChartSubMenuPanel);
    TrendListSB->setObjectName(QStringLiteral("TrendListSB"));
    TrendListSB->setText(QStringLiteral("▼"));
    TrendListSB->setToolTip(QStringLiteral("トレンドを選択します"));
    sub->addWidget(TrendListSB);
    top->addWidget(ChartSubMenuPanel);
    top->addStretch(1);
    v->addWidget(TopPanel);
    TrendPopup = new QMenu(ChartView);
    TrendPopup->setObjectName(QStringLiteral("TrendPopup"));
    connect(TrendListSB, &QToolButton::clicked, this, [this] { TrendListSBClick(); });

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    Splitter = new QSplitter(Qt::Vertical, ChartView);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    // The chart with the side panes at its right; the value grids below both.
    auto* chartBase = new QWidget;
    chartBase->setObjectName(QStringLiteral("BasePanel"));
    auto* cb = new QHBoxLayout(chartBase);
    cb->setContentsMargins(0, 0, 0, 0);
    cb->setSpacing(0);
    ChartImage = new QWidget(chartBase);
    ChartImage->setObjectName(QStringLiteral("ChartImage"));
    cb->addWidget(ChartImage, 1);
    ValuePanel = new QWidget(chartBase);
    ValuePanel->setObjectName(QStringLiteral("ValuePanel"));
    cb->addWidget(ValuePanel);
    SliderPanel = new QWidget(chartBase); // the chart view gives it its room under the time axis
    SliderPanel->setObjectName(QStringLiteral("SliderPanel"));
    SliderPanel->setGeometry(0, 1, 400, 40);
    SliderPanel->setVisible(c.SliderMode != 0 && c.AshiNo != 0);
    BottomPanel = new QWidget;
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    BottomPanel->setMinimumHeight(1);
    Splitter->addWidget(chartBase);
    Splitter->addWidget(BottomPanel);
    Splitter->setStretchFactor(0, 1);
    Splitter->setSizes({400, std::max(c.BottmPanelHeight, kMinBottomPanel)});
    connect(Splitter, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });
    body->addWidget(Splitter, 1);

    auto* side = new QHBoxLayout(ValuePanel);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    auto closeButton = [](QWidget* parent, const char* name, const QString& hint) {
        auto* b = new QToolButton(parent);
        b->setObjectName(QLatin1String(name));
        b->setText(QStringLiteral("×"));
        b->setToolTip(hint);
        return b;
    };
    TickPanel = new QWidget(ValuePanel);
    TickPanel->setObjectName(QStringLiteral("TickPanel"));
    TickPanel->setFixedWidth(220);
    auto* tp = new QVBoxLayout(TickPanel);
    tp->setContentsMargins(kSidePaneSplit, 0, 0, 0); // the 2-pixel separator on the left
    ChartCloseSB1 = closeButton(TickPanel, "ChartCloseSB1", QStringLiteral("板・約定ウィンドウを閉じます"));
    tp->addWidget(ChartCloseSB1, 0, Qt::AlignRight);
    TickGrid = new TStringGrid(TickPanel);
    TickGrid->setObjectName(QStringLiteral("TickGrid"));
    TickGrid->SetFixedRows(0);
    TickGrid->SetFixedCols(0);
    TickGrid->SetColCount(4);
    TickGrid->SetRowCount(1);
    // Bold fixed-pitch gothic; columns 8 pixels, then 8, 9 and 9 blanks wide, all of them shown.
    TFont tickFont = TickGrid->Font();
    tickFont.Name = QStringLiteral("ＭＳ ゴシック");
    tickFont.Style = fsBold;
    TickGrid->SetFont(tickFont);
    const int blank = TickGrid->Canvas().TextWidth(QStringLiteral(" "));
    const int tickWidths[4] = {8, 8 * blank, 9 * blank, 9 * blank};
    for (int c = 0; c < 4; ++c)
        TickGrid->SetColWidths(c, tickWidths[c]);
    TickPanel->setFixedWidth(std::max(TickPanel->width(), TickGrid->WidthForColumns(4)));
    tp->addWidget(TickGrid, 1);
    InfoPanel = new QWidget(ValuePanel);
    InfoPanel->setObjectName(QStringLiteral("InfoPanel"));
    InfoPanel->setFixedWidth(220);
    auto* ip = new QVBoxLayout(InfoPanel);
    ip->setContentsMargins(kSidePaneSplit, 0, 0, 0);
    ChartCloseSB2 = closeButton(InfoPanel, "ChartCloseSB2", QStringLiteral("詳細ウィンドウを閉じます"));
    ip->addWidget(ChartCloseSB2, 0, Qt::AlignRight);
    ip->addStretch(1);
    side->addWidget(TickPanel);
    side->addWidget(InfoPanel);
    v->addLayout(body, 1);
    connect(ChartCloseSB1, &QToolButton::clicked, this, [this] { ChartCloseSB1Click(0); });
    connect(ChartCloseSB2, &QToolButton::clicked, this, [this] { ChartCloseSB1Click(1); });

    TickPopup = new QMenu(ChartView);
    N52 = TickPopup->addAction(QStringLiteral("約定履歴csvに保存"));
    N52->setObjectName(QStringLiteral("N52"));
    connect(N52, &QAction::triggered, this, [this] { N52Click(); });

    // The chart popup's own items; the chart screens put theirs between them (before the
    // separators and items named below), so the menu keeps one order whoever builds a part.
    ChartPopup = new QMenu(ChartView);
    ChartPopup->setObjectName(QStringLiteral("ChartPopup"));
    GoCompanyInfo3 = ChartPopup->addAction(QStringLiteral("企業情報表示"));
    GoCompanyInfo3->setObjectName(QStringLiteral("GoCompanyInfo3"));
    NewsReaderItem = ChartPopup->addAction(QStringLiteral("関連ﾆｭｰｽ表示"));
    NewsReaderItem->setObjectName(QStringLiteral("NNews3"));
    CHomePage = ChartPopup->addAction(QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞ表示"));
    CHomePage->setObjectName(QStringLiteral("CHomePage"));
    ChartPopup->addSeparator();
    SliderMenu = checkItem(ChartPopup, QStringLiteral("スライダー表示"), "SliderMenu", 0, c.SliderMode != 0);
    ChartPopup->addSeparator();
    TickItem = checkItem(ChartPopup, QStringLiteral("板・約定情報表示"), "TickItem", 0, (c.atLayout & 2) != 0);
    InfoItem = checkItem(ChartPopup, QStringLiteral("詳細情報表示"), "InfoItem", 1, (c.atLayout & 1) != 0);
    ChartPopup->addSeparator();
    MemoriLine = checkItem(ChartPopup, QStringLiteral("目盛ﾗｲﾝ表示"), "MemoriLine", 0, c.MemoriLineVew != 0);
    TimeLine = checkItem(ChartPopup, QStringLiteral("期間ﾗｲﾝ表示"), "TimeLine", 1, c.TimeLineVew != 0);
    LineToolsSep = ChartPopup->addSeparator();
    DayLineSep = ChartPopup->addSeparator();
    PrintSep = ChartPopup->addSeparator();
    // Picture capture stays in the menu but is not offered.
    JPEGLine = ChartPopup->addSeparator();
    JPEGLine->setObjectName(QStringLiteral("JPEGLine"));
    JPEGLine->setVisible(false);
    JPEGMode = ChartPopup->addAction(QStringLiteral("JPEG取り込みモード"));
    JPEGMode->setObjectName(QStringLiteral("JPEGMode"));
    JPEGMode->setVisible(false);
    // The menu inverts a checkable item before "triggered"; the handlers invert it themselves,
    // as a click on the item does, so the menu's own inversion is undone first.
    auto wire = [this](QAction* a, std::function<void()> fn) {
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
    showSidePanels();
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
    Label10->installEventFilter(this);
}

void TChartMenus::buildCompanyView()
{
    CompanyView = new QWidget;
    CompanyView->setObjectName(QStringLiteral("CompanyBasePanel"));
    auto* v = new QVBoxLayout(CompanyView);
    v->setContentsMargins(0, 0, 0, 0);
    CompanySplitter = new QSplitter(Qt::Vertical, CompanyView);
    CompanySplitter->setChildrenCollapsible(false);
    auto results = [](const char* panel, const char* title, const char* grid, QLabel*& image, TStringGrid*& g) {
        auto* p = new QWidget;
        p->setObjectName(QLatin1String(panel));
        p->setMinimumHeight(1);
        auto* l = new QVBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        image = new QLabel(p);
        image->setObjectName(QLatin1String(title));
        image->setFixedHeight(kTitleImageHeight);
        g = new TStringGrid(p);
        g->setObjectName(QLatin1String(grid));
        g->setMinimumHeight(0);
        l->addWidget(image);
        l->addWidget(g, 1);
        return p;
    };
    KesPanelSub1 = results("KesPanelSub1", "TitleImage1", "KesStringGrid1", TitleImage1, KesStringGrid1);
    KesPanelSub2 = results("KesPanelSub2", "TitleImage2", "KesStringGrid2", TitleImage2, KesStringGrid2);
    auto* rest = new QWidget;
    rest->setObjectName(QStringLiteral("CompanyArea"));
    CompanySplitter->addWidget(KesPanelSub1);
    CompanySplitter->addWidget(KesPanelSub2);
    CompanySplitter->addWidget(rest);
    CompanySplitter->setStretchFactor(2, 1);
    const TCompanyRegInfo& f = RegInfo.Company;
    CompanySplitter->setSizes({f.RenHigh > 0 ? f.RenHigh : 120, f.HonHigh > 0 ? f.HonHigh : 120, 200});
    v->addWidget(CompanySplitter);
    connect(CompanySplitter, &QSplitter::splitterMoved, this, [this](int, int index) { Splitter1Moved(index); });
}

void TChartMenus::InstallViews(QStackedWidget* stack)
{
    if (!stack || stack->count() < 8)
        return;
    const std::pair<int, QWidget*> pages[] = {{2, ChartView}, {6, Board225View}, {7, CompanyView}};
    for (const auto& [index, view] : pages) {
        QWidget* old = stack->widget(index);
        stack->insertWidget(index, view);
        stack->removeWidget(old);
        delete old;
    }
}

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

void TChartMenus::ChartCloseSB1Click(int tag) { TickItemClick(tag == 0 ? TickItem : InfoItem); }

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
    const int kind = shown && !shown->ChartKey().isEmpty() ? shown->ChartMode() : RegInfo.Chart.AshiNo;
    if (kind != 0) {
        SliderPanel->setVisible(on);
        if (on)
            screens().Chart().SetSliderRange(0);
    }
    if (TRirarDraw* e = engine(); e && e->ViewStart() > 0) {
        // The whole period again; its price range where there are bars to range.
        TChartChange change;
        change.ViewStart = 0;
        change.ViewCount = 0;
        change.PriceRange = TChartChange::TRange::TwoBars;
        e->Prepare(change);
    }
    screens().Chart().BasePanelResize();
}

QPoint TChartMenus::TrendPopupPoint() const
{
    const int x = ChartSubMenuPanel->x() + TrendListSB->x() + TrendListSB->width() - 20;
    const int y = TopPanel->y() + TopPanel->height() + TrendListSB->height() + 74;
    QWidget* client = host_.MainWindow ? host_.MainWindow : ChartView;
    return client->mapToGlobal(QPoint(x, y));
}

void TChartMenus::TrendListSBClick()
{
    const QPoint p = TrendPopupPoint();
    if (Popup)
        Popup(TrendPopup, p);
    else
        TrendPopup->popup(p);
}

void TChartMenus::JPEGModeClick() { screens().Chart().SaveChartPicture(); }

void TChartMenus::SplitterMoved() { RegInfo.Chart.BottmPanelHeight = std::max(BottomPanel->height(), kMinBottomPanel); }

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
        sizes[i + 1] = std::max(0, sizes[i + 1] - (least - sizes[i]));
        sizes[i] = least;
        CompanySplitter->setSizes(sizes);
        h = least;
    }
    (tag == 1 ? RegInfo.Company.RenHigh : RegInfo.Company.HonHigh) = h;
}

void TChartMenus::Label10MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    if (button != Qt::LeftButton || !(mods & Qt::ControlModifier))
        return;
    RegInfo.Bd225FontSmallEx = ~RegInfo.Bd225FontSmallEx;
    TBoard225Screen& board = screens().Board225();
    board.Set225Layout(RegInfo.Bd225SizeNo, RegInfo.Bd225StyleNo);
    if (TBoardServices* views = BoardServices())
        views->Draw225Frames(0);
    const int n = std::min<int>(int(tables_.Board225Codes.size()), 225);
    for (int i = 1; i <= n; ++i)
        board.Draw225Cell(i);
}

void TChartMenus::N46Click()
{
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
    r.FileName =
        QStringLiteral("約定履歴") + (host_.ChartCode ? host_.ChartCode() : QString()) + QStringLiteral("_.csv");
    QString path = SaveDialog ? SaveDialog(r) : askSaveFile(host_.MainWindow ? host_.MainWindow : ChartView, r);
    if (path.isEmpty())
        return;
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
    return QObject::eventFilter(o, e);
}

} // namespace qv
