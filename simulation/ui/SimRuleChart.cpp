// The rule chart of one optimiser result in TQVMainFrame: the chart engine's simulation build
// (the profit curve of code 999 and the trade marks drawn after the indicators), the title and
// explanation lines, the period buttons, the value grid with its trade signs and crosshair, the
// result grid, the trade summary and history, the colour and font menus, the splitter and the
// two prints.
#include <QApplication>
#include <QEvent>
#include <QActionGroup>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QRadioButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "chart/model/RirarDraw.h"
#include "chart/paint/UserObjects.h"
#include "core/protocol/ChartReplyLayout.h"
#include "core/numbers/NumberText.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/codes/StockCodes.h"
#include "core/ui/QVMargin.h"
#include "core/ui/QVPrint.h"
#include "platform/canvas/Color.h"
#include "platform/canvas/Image.h"
#include "platform/fonts/FontTable.h"
#include "platform/grid/StringGrid.h"
#include "platform/print/Printer.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"
#include "simulation/engine/SimCodes.h"
#include "simulation/ui/QVMainFrame.h"
#include "simulation/ui/RankingScreen.h"
#include "simulation/ui/SimControls.h"
#include "platform/forms/WidgetColour.h"

namespace qv::sim {

namespace {

// The chart's value panel: its least and its default height.
constexpr int kMinValuePanel = 38;
// Height for a stored value that is out of range, and for the menu entry that resets the panel.
constexpr int kDefaultValuePanel = 92;
// The tallest a kept panel can have been: the height of the whole desktop.
int maxValuePanel()
{
    // The limit is not allowed below the default height, so the default itself passes the range
    // test. Without a screen a fixed 4096 is used.
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? std::max(s->virtualGeometry().height(), kDefaultValuePanel) : 4096;
}

// Background, then label and value colours of the summary picture by its scheme.
struct TTotalColours {
    TColor Back, Label, Value;
};
// Schemes other than 1 and 2 fall back to the black picture. PrintChartPicture uses scheme 2 for
// paper.
TTotalColours totalColours(int scheme)
{
    switch (scheme) {
    case 1:
        return {clWhite, clGreen, clOlive};
    case 2:
        return {clSilver, clGreen, clBlack};
    default:
        return {clBlack, clGreen, clYellow};
    }
}

// Turns a size step of 1 to 5 into points. Entry 0 of the table is filler, and a zero elsewhere
// means the fallback: with {0, 9, 0, 11, 12, 13} and 10, step 3 gives 11, while step 2 and any
// step out of range give 10.
int pointsOf(int size, const std::array<int, 6>& table, int otherwise)
{
    return size >= 1 && size <= 5 && table[static_cast<size_t>(size)] != 0 ? table[static_cast<size_t>(size)]
                                                                           : otherwise;
}

// The face is fixed-pitch, which is what lines up the values that Format pads with blanks.
TFont gothic(int points, bool bold)
{
    TFont f;
    f.Name = QStringLiteral("ＭＳ ゴシック");
    f.SetSize(points);
    f.Style = bold ? fsBold : 0;
    return f;
}

// The result grids' colours: background, header text, body text.
struct TGridColours {
    TColor Back, Head, Text, Alt;
};
TGridColours gridColours(int scheme)
{
    return scheme == 1 ? TGridColours{clWhite, clNavy, clBlack, clMaroon}
                       : TGridColours{clBlack, clAqua, clWhite, clYellow};
}

} // namespace

TRirarDraw& TQVMainFrame::chartEngine() { return chartData_.engine(); }

// Gathers the facts about the newest bar for both drawTradeMarks and fillValueGrid, so the
// triangles on the chart and the signs in the grid follow one rule. The market digit comes from
// the chart's header, while market_ is passed beside it.
TNewestMarkRule TQVMainFrame::newestMarkRule() const
{
    const std::span<const TCodeNameRec> table = replies_.CodeNames();
    const int chartMarket = chartData_.engine().ChartHeader()[static_cast<size_t>(ChartHeadAt::MarketDigit)];
    TNewestMarkRule rule;
    rule.Evening = GetSessionKind(table, codeNumber_, market_, chartMarket, settings_.EveningSessionMode) == 3;
    const TradeList& trades = optimiser_.trades(shownResult_.Technical, shownResult_.Parameter);
    rule.EntryFlag = trades.EntryOnNewest;
    rule.ExitFlag = trades.ExitOnNewest;
    return rule;
}

// Builds the title from the header of the loaded chart data and the session kind from the code
// table. RepaintSimChart calls it after the painting, so the title follows each new chart.
void TQVMainFrame::showChartTitle()
{
    TRirarDraw& e = chartEngine();
    const int mark = e.HeadByte(ChartHeadAt::LendingMark);
    // The name is read as at most 12 bytes and padded to 12, which keeps the text behind it in the
    // same place for short names.
    const QString name = sjisPadRight(fromSjisZ(reinterpret_cast<const char*>(e.HeadAt(ChartHeadAt::Name)), 12), 12);
    SimTableLabel1->setText(
        SimChartTitleText(codeText_, name, mark, e.HeadByte(ChartHeadAt::MarketDigit), e.SessionCode()));
    QPalette pal = SimTableLabel1->palette();
    pal.setColor(QPalette::WindowText, toQColor(mark == 1 ? clAqua : 0x00EAEA));
    SimTableLabel1->setPalette(pal);
    const std::span<const TCodeNameRec> table = replies_.CodeNames();
    const int kind =
        GetSessionKind(table, codeNumber_, market_, e.HeadByte(ChartHeadAt::MarketDigit), settings_.EveningSessionMode);
    SimTableLabel1_s->setVisible(kind != 3 && kind != 8 && !IsStockCode(codeText_));
    // Indexed by the numeric value of runKind_, so the order has to match that enumeration: six
    // minute kinds, then day, week and month.
    static const char16_t* kKinds[9] = {u"分足 (１分) ", u"分足 (３分) ", u"分足 (５分) ",
                                        u"分足 (10分) ", u"分足 (15分) ", u"分足 (30分) ",
                                        u"日足",         u"週足",         u"月足"};
    // A ranking's detail run is always on daily bars.
    SimTableLabel1_s2->setText(rankingDetail_ ? QStringLiteral("日足")
                                              : QString::fromUtf16(kKinds[static_cast<int>(runKind_)]));
    // The labels sit side by side at their new widths before anything is drawn over them.
    if (QLayout* l = SimTableLabel1->parentWidget()->layout())
        l->activate();
}

// Takes the name from the code table, where showChartTitle takes it from the chart header; it
// serves the title of the print job.
QString TQVMainFrame::stockName() const
{
    const std::span<const TCodeNameRec> table = replies_.CodeNames();
    return GetCodeNameByNumber(table, codeNumber_, market_).trimmed();
}

// Builds the chart page: the title bar and explanation lines on top, and below them the period
// buttons, the splitter with the chart over the value grid, and the result grids. The parent needs
// a QVBoxLayout. The menus and grid setups come last because they use the widgets created before
// them.
void TQVMainFrame::buildRuleChart(QWidget* parent)
{
    auto* lay = static_cast<QVBoxLayout*>(parent->layout());
    SimChartBasePanel = new QWidget(parent);
    SimChartBasePanel->setObjectName(QStringLiteral("SimChartBasePanel"));
    SimChartBasePanel->setAutoFillBackground(true);
    auto* base = new QVBoxLayout(SimChartBasePanel);
    base->setContentsMargins(0, 0, 0, 0);
    base->setSpacing(2);

    // Title bar: code, name and market, the bar kind, the four run labels.
    auto* title = new QWidget(SimChartBasePanel);
    title->setObjectName(QStringLiteral("SimSelectBasePanel"));
    title->setFixedHeight(40); // the title bar keeps its height when the window is short
    auto* tl = new QHBoxLayout(title);
    tl->setContentsMargins(2, 0, 2, 0);
    tl->setSpacing(2);
    SimTableLabel1 = new QLabel(title);
    SimTableLabel1->setObjectName(QStringLiteral("SimTableLabel1"));
    SimTableLabel1_s = new QLabel(QStringLiteral("日中"), title);
    SimTableLabel1_s2 = new QLabel(title);
    SimTableLabel1_s2->setObjectName(QStringLiteral("SimTableLabel1_s2"));
    // These are starting colours; showChartTitle sets the first label's again for each chart.
    for (QLabel* l : {SimTableLabel1, SimTableLabel1_s, SimTableLabel1_s2}) {
        l->setFont(MakeFont(QStringLiteral("ＭＳ ゴシック"), -15, true));
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, toQColor(l == SimTableLabel1 ? 0x00EAEA : clAqua));
        l->setPalette(pal);
        tl->addWidget(l);
    }
    tl->addStretch(1);
    const char16_t* chmk[4] = {u"モード", u"検証数", u"期間", u""};
    for (int k = 0; k < 4; ++k) {
        ChmkLabels[static_cast<size_t>(k)] = new QLabel(QString::fromUtf16(chmk[k]), title);
        ChmkValues[static_cast<size_t>(k)] = new QLabel(title);
        ChmkValues[static_cast<size_t>(k)]->setObjectName(QStringLiteral("ChmkLabel%1_v").arg(k + 1));
        ChmkValues[static_cast<size_t>(k)]->setAutoFillBackground(true);
        if (k == 1)
            ReserveCountWidth(ChmkValues[1]);
        QPalette pal = title->palette();
        pal.setColor(QPalette::WindowText, toQColor(clAqua));
        ChmkLabels[static_cast<size_t>(k)]->setPalette(pal);
        pal.setColor(QPalette::WindowText, Qt::white);
        pal.setColor(QPalette::Window, Qt::black);
        ChmkValues[static_cast<size_t>(k)]->setPalette(pal);
        tl->addWidget(ChmkLabels[static_cast<size_t>(k)]);
        tl->addWidget(ChmkValues[static_cast<size_t>(k)]);
    }
    // Stays hidden until showChartTitle has checked the session kind and the code.
    SimTableLabel1_s->hide();
    base->addWidget(title);

    auto* memo = new QHBoxLayout;
    auto* memoLines = new QVBoxLayout;
    Labelmemo01 = new QLabel(SimChartBasePanel);
    Labelmemo01->setObjectName(QStringLiteral("Labelmemo01"));
    Labelmemo02 = new QLabel(SimChartBasePanel);
    Labelmemo02->setObjectName(QStringLiteral("Labelmemo02"));
    for (QLabel* l : {Labelmemo01, Labelmemo02}) {
        l->setAutoFillBackground(true);
        memoLines->addWidget(l);
    }
    memo->addLayout(memoLines);
    parabolabel = new QLabel(SimChartBasePanel);
    parabolabel->setObjectName(QStringLiteral("parabolabel"));
    {
        QPalette pal = parabolabel->palette();
        pal.setColor(QPalette::WindowText, toQColor(clFuchsia));
        parabolabel->setPalette(pal);
    }
    parabolabel->hide();
    memo->addWidget(parabolabel, 0, Qt::AlignBottom);
    memo->addStretch(1);
    base->addLayout(memo);

    auto* body = new QHBoxLayout;
    body->setSpacing(2);
    // Period buttons, smallest first.
    auto* kikan = new QWidget(SimChartBasePanel);
    kikan->setObjectName(QStringLiteral("SimkikanPanel"));
    auto* kl = new QVBoxLayout(kikan);
    kl->setContentsMargins(0, 0, 0, 0);
    for (int k = 0; k < 5; ++k) {
        auto* b = new QRadioButton(kikan);
        b->setObjectName(QStringLiteral("RdkikanButton%1").arg(k + 1));
        RdkikanButtons[static_cast<size_t>(k)] = b;
        kl->addWidget(b);
        // Runs on the user's click, not when ShowRuleResultChart checks a button. The five
        // captions are recoloured even if the chart page is hidden, and then nothing more happens.
        connect(b, &QRadioButton::clicked, this, [this, k] {
            for (QRadioButton* r : RdkikanButtons) {
                QPalette pal = r->palette();
                pal.setColor(QPalette::WindowText,
                             toQColor(r == RdkikanButtons[static_cast<size_t>(k)] ? clRed : 0xFF8000));
                r->setPalette(pal);
            }
            if (!SimChartBasePanel->isVisible())
                return;
            // The period is the caption without its last character. For day kinds a result of 0
            // makes ShowRuleResultChart show the whole held range.
            chartPeriod_ = StrToIntZero(RdkikanButtons[static_cast<size_t>(k)]->text().chopped(1));
            // A ranking kind remembers the period chosen last.
            if (const int kind = Ranking->CurrentKind(); rankingDetail_ && kind >= 1 && kind <= 8)
                settings_.CKikan[static_cast<size_t>(kind)] = static_cast<uint8_t>(k);
            // takeValues is false, so the result on show stays and just its range changes. The
            // remembered row and grid are passed back in and therefore remain as they were.
            ShowRuleResultChart(rememberedRow_, rememberedGrid_, false, k, false, false);
        });
    }
    kl->addStretch(1);
    body->addWidget(kikan);

    SimChartSplitter = new QSplitter(Qt::Vertical, SimChartBasePanel);
    SimChartSplitter->setObjectName(QStringLiteral("SimChartSplitter"));
    auto* chartArea = new QWidget(SimChartSplitter);
    chartArea->setObjectName(QStringLiteral("SimChartPanel"));
    auto* cg = new QGridLayout(chartArea);
    cg->setContentsMargins(0, 0, 0, 0);
    cg->setSpacing(0);
    SimImage1 = new TImage(chartArea);
    SimImage1->setObjectName(QStringLiteral("SimImage1"));
    SimImage1->setMinimumSize(320, 200);
    SimImage3 = new TImage(chartArea);
    SimImage3->setObjectName(QStringLiteral("SimImage3"));
    SimImage3->setFixedWidth(80);
    SimImage2 = new TImage(chartArea);
    SimImage2->setObjectName(QStringLiteral("SimImage2"));
    SimImage2->setFixedHeight(18);
    cg->addWidget(SimImage1, 0, 0);
    cg->addWidget(SimImage3, 0, 1);
    cg->addWidget(SimImage2, 1, 0);
    SimChartGridPanel = new QWidget(SimChartSplitter);
    SimChartGridPanel->setObjectName(QStringLiteral("SimChartGridPanel"));
    auto* gl = new QVBoxLayout(SimChartGridPanel);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(0);
    SimChartGridImage = new TImage(SimChartGridPanel);
    SimChartGridImage->setObjectName(QStringLiteral("SimChartGridImage"));
    SimChartGridImage->setFixedHeight(20);
    SimChartGrid = new TStringGrid(SimChartGridPanel);
    SimChartGrid->setObjectName(QStringLiteral("SimChartGrid"));
    // The grid has no title row: row 0 is already data, and the titles are drawn into
    // SimChartGridImage above it.
    SimChartGrid->SetFixedRows(0);
    SimChartGrid->SetFixedCols(0);
    SimChartGrid->SetDefaultDrawing(false);
    SimChartGrid->SetOptions(SimChartGrid->Options() | goRowSelect);
    SimChartGrid->setMinimumHeight(38);
    gl->addWidget(SimChartGridImage);
    gl->addWidget(SimChartGrid, 1);
    // Adding the two in this order fixes the chart as index 0 and the value panel as index 1,
    // which the stretch factor and the pairs given to setSizes rely on.
    SimChartSplitter->addWidget(chartArea);
    SimChartSplitter->addWidget(SimChartGridPanel);
    SimChartSplitter->setStretchFactor(0, 1);
    // The value panel comes back as high as it was left; the chart takes the rest. A height no
    // panel can have (a damaged store) keeps the default.
    const int kept = settings_.BottmPanelHeight;
    settings_.BottmPanelHeight = kept >= kMinValuePanel && kept <= maxValuePanel() ? kept : kDefaultValuePanel;
    SimChartSplitter->setSizes({1, settings_.BottmPanelHeight});
    body->addWidget(SimChartSplitter, 1);

    auto* right = new QWidget(SimChartBasePanel);
    right->setObjectName(QStringLiteral("SimResultBasePanel"));
    auto* rl = new QHBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(2);
    SimResultGrid = new TStringGrid(right);
    SimResultGrid->setObjectName(QStringLiteral("SimResultGrid"));
    SimResultGrid->SetDefaultDrawing(false);
    rl->addWidget(SimResultGrid);
    auto* para = new QVBoxLayout;
    para->setSpacing(0);
    ParaTotalImage = new TImage(right);
    ParaTotalImage->setObjectName(QStringLiteral("ParaTotalImage"));
    ParaGrid = new TStringGrid(right);
    ParaGrid->setObjectName(QStringLiteral("ParaGrid"));
    ParaGrid->SetDefaultDrawing(false);
    para->addWidget(ParaTotalImage);
    para->addWidget(ParaGrid, 1);
    rl->addLayout(para);
    body->addWidget(right);
    base->addLayout(body, 1);
    SimChartBasePanel->hide();
    lay->addWidget(SimChartBasePanel, 1);

    // The filter catches the chart's resize events, which lead to a repaint at the new size.
    SimImage1->installEventFilter(this);
    connect(SimImage1, &TImage::mouseMove, this,
            [this](Qt::KeyboardModifiers, int x, int y) { moveChartCursor(x, y); });
    connect(SimImage1, &TImage::click, this, [this] { toggleChartCursorLock(); });
    SimChartGrid->OnDrawCell = [this](int col, int row, const TRect& r, TGridDrawState) { drawValueCell(col, row, r); };
    // The titles are a picture of their own: they follow the columns as the grid scrolls.
    SimChartGrid->OnTopLeftChanged = [this] { drawValueTitles(); };
    SimChartGridImage->installEventFilter(this);
    // Rows set by code run under fillingValues_. Without the guard, moving the mouse over the
    // chart would select a row, and that row would move the cursor again and drop its horizontal
    // line.
    SimChartGrid->OnSelectCell = [this](int, int row, bool&) {
        if (!fillingValues_)
            moveCursorToRow(row);
    };
    SimResultGrid->OnDrawCell = [this](int col, int row, const TRect& r, TGridDrawState) {
        const TGridColours gc = gridColours(settings_.atColorNo);
        TCanvas& c = SimResultGrid->Canvas();
        c.Brush.Color = gc.Back;
        c.Brush.Style = bsSolid;
        c.FillRect(r);
        c.Font = gothic(resultGridPoints(), settings_.atFontStyle == 0);
        // Labels stand in the odd rows with their values in the even rows below, so the parity of
        // the row picks the colour.
        c.Font.Color = row == 0 ? gc.Head : row % 2 == 1 ? gc.Head : gc.Text;
        c.Brush.Style = bsClear;
        c.TextOut(r.Left, r.Top, SimResultGrid->Cell(col, row));
    };
    ParaGrid->OnDrawCell = [this](int col, int row, const TRect& r, TGridDrawState) {
        const TGridColours gc = gridColours(settings_.atColorNo);
        TCanvas& c = ParaGrid->Canvas();
        TColor back = gc.Back;
        // Column 0 carries a band number that is not drawn as text; a value other than zero gives
        // the whole row the band colour.
        if (row >= 2 && ParaGrid->Cell(0, row).trimmed().toInt() != 0)
            back = settings_.atColorNo != 0 ? 0xD0FFFF : 3552822;
        c.Brush.Color = back;
        c.Brush.Style = bsSolid;
        c.FillRect(r);
        c.Font = gothic(resultGridPoints(), settings_.atFontStyle == 0);
        TColor text = row <= 1 ? gc.Head : gc.Text;
        // In a row marked 差額 the date and amount columns are coloured by sign: blue when the text
        // holds a minus, red otherwise.
        if (row >= 2 && (col == 4 || col == 5) && ParaGrid->Cell(3, row).contains(QStringLiteral("差額")))
            text = ParaGrid->Cell(col, row).contains(u'-') ? clBlue : clRed;
        c.Font.Color = text;
        c.Brush.Style = bsClear;
        if (col > 0)
            c.TextOut(r.Left, r.Top, ParaGrid->Cell(col, row));
    };
    // Stores the height while the user drags, but not below the least height, so that the stored
    // value passes the test at the next start.
    connect(SimChartSplitter, &QSplitter::splitterMoved, this,
            [this] { settings_.BottmPanelHeight = std::max(kMinValuePanel, SimChartGridPanel->height()); });
    // The grid setups have to follow the creation of the right-hand panel: setupTradeHistoryGrid
    // looks that panel up by its object name.
    buildChartMenus();
    buildGridExportMenus();
    setupResultStatisticsGrid();
    setupTradeHistoryGrid();
}

// Builds the four context menus. Each checkable entry passes its menu number and tag to
// chooseViewSetting, which alone knows what setting they stand for, so a number changed here must
// be changed there too.
void TQVMainFrame::buildChartMenus()
{
    const auto radioGroup = [this](QMenu* m, int menu, std::initializer_list<std::pair<const char16_t*, int>> items) {
        auto* group = new QActionGroup(m);
        for (auto [text, tag] : items) {
            QAction* a = m->addAction(QString::fromUtf16(text));
            a->setCheckable(true);
            a->setData(tag);
            group->addAction(a);
            connect(a, &QAction::triggered, this, [this, menu, tag] { chooseViewSetting(menu, tag); });
        }
    };
    // The tags are the size steps 5 to 1 that pointsOf and the width tables of the grids work
    // with.
    const auto sizes = {std::pair{u"最大", 5}, {u"大", 4}, {u"中", 3}, {u"小", 2}, {u"最小", 1}};
    SimChartPopup = new QMenu(this);
    SimChartPopup->setObjectName(QStringLiteral("SimChartPopup"));
    radioGroup(SimChartPopup->addMenu(QStringLiteral("色調変更")), 0,
               {{u"背景を暗くする", 0}, {u"背景を明るくする", 1}});
    SimChartPopup->addAction(QStringLiteral("ﾄﾚﾝﾄﾞ領域を初期状態に戻す"), this, [this] {
        // setSizes does not raise splitterMoved, so the setting is written here as well.
        settings_.BottmPanelHeight = kDefaultValuePanel;
        SimChartSplitter->setSizes({1, kDefaultValuePanel});
    });
    SimChartPopup->addAction(QStringLiteral("印刷"), this, [this] { PrintChartPicture(); });
    SimChartPopup->addAction(QStringLiteral("ﾌﾟﾘﾝﾀｰ設定"), this, [this] { PrinterSetting(false); });
    SimChartPopup->addAction(QStringLiteral("ﾏｰｼﾞﾝ設定"), this, [this] { MarginSetting(false); });
    SimChartGridPopup = new QMenu(this);
    SimChartGridPopup->setObjectName(QStringLiteral("SimChartGridPopup"));
    // Menu number 0 is shared with the chart's own colour entries. Tags 2 and 3 mean the value
    // grid's schemes 0 and 1.
    radioGroup(SimChartGridPopup->addMenu(QStringLiteral("色調変更")), 0,
               {{u"背景を暗くする", 2}, {u"背景を明るくする", 3}});
    radioGroup(SimChartGridPopup->addMenu(QStringLiteral("ﾌｫﾝﾄｻｲｽﾞ変更")), 1, sizes);
    radioGroup(SimChartGridPopup->addMenu(QStringLiteral("ﾌｫﾝﾄｽﾀｲﾙ変更")), 2, {{u"太字", 0}, {u"細字", 1}});
    SimChartGridPopup->addAction(QStringLiteral("印刷"), this, [this] { PrintChartPicture(); });
    SimChartGridPopup->addAction(QStringLiteral("ﾌﾟﾘﾝﾀｰ設定"), this, [this] { PrinterSetting(false); });
    SimChartGridPopup->addAction(QStringLiteral("ﾏｰｼﾞﾝ設定"), this, [this] { MarginSetting(false); });
    SimChartImagePopup = new QMenu(this);
    SimChartImagePopup->setObjectName(QStringLiteral("SimChartImagePopup"));
    radioGroup(SimChartImagePopup->addMenu(QStringLiteral("色調変更")), 3,
               {{u"背景を暗くする", 0}, {u"背景を明るくする", 1}});
    radioGroup(SimChartImagePopup->addMenu(QStringLiteral("ﾌｫﾝﾄｻｲｽﾞ変更")), 4, sizes);
    radioGroup(SimChartImagePopup->addMenu(QStringLiteral("ﾌｫﾝﾄｽﾀｲﾙ変更")), 5, {{u"太字", 0}, {u"細字", 1}});
    // These four entries are kept because the menu serves two grids, and they are shown just over
    // the trade history.
    gridPrintSeparator_ = SimChartImagePopup->addSeparator();
    gridPrintAction_ =
        SimChartImagePopup->addAction(QStringLiteral("検証Grid印刷"), this, [this] { PrintTradeHistory(); });
    gridPrinterAction_ =
        SimChartImagePopup->addAction(QStringLiteral("ﾌﾟﾘﾝﾀｰ設定"), this, [this] { PrinterSetting(true); });
    gridMarginAction_ =
        SimChartImagePopup->addAction(QStringLiteral("ﾏｰｼﾞﾝ設定"), this, [this] { MarginSetting(true); });
    ParaTotalImagePopup = new QMenu(this);
    ParaTotalImagePopup->setObjectName(QStringLiteral("ParaTotalImagePopup"));
    radioGroup(ParaTotalImagePopup->addMenu(QStringLiteral("色調変更")), 6,
               {{u"背景を暗くする", 0}, {u"背景を明るくする", 1}, {u"背景をグレーにする", 2}});
    radioGroup(ParaTotalImagePopup->addMenu(QStringLiteral("ﾌｫﾝﾄｻｲｽﾞ変更")), 7, sizes);
    // Style tags are 10 and 11, so they cannot be confused with the size tags 1 to 5 under the
    // same menu number 7.
    radioGroup(ParaTotalImagePopup->addMenu(QStringLiteral("ﾌｫﾝﾄｽﾀｲﾙ変更")), 7, {{u"太字", 10}, {u"細字", 11}});

    // Menus open on the right button's release, where it was released.
    const auto show = [this](QWidget* w, QMenu* m, bool gridItems, int x, int y) {
        // Visibility is set on each opening, since the last opening may have been over the other
        // grid.
        if (m == SimChartImagePopup)
            for (QAction* a : {gridPrintSeparator_, gridPrintAction_, gridPrinterAction_, gridMarginAction_})
                a->setVisible(gridItems);
        m->popup(w->mapToGlobal(QPoint(x, y)));
    };
    for (TImage* img : {SimImage1, ParaTotalImage}) {
        QMenu* m = img == SimImage1 ? SimChartPopup : ParaTotalImagePopup;
        // show is captured by value, as the local lambda is gone by the time a button is released.
        connect(img, &TImage::mouseUp, this, [show, img, m](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
            if (b == Qt::RightButton)
                show(img, m, false, x, y);
        });
    }
    for (TStringGrid* g : {SimChartGrid, SimResultGrid, ParaGrid}) {
        QMenu* m = g == SimChartGrid ? SimChartGridPopup : SimChartImagePopup;
        const bool gridItems = g == ParaGrid;
        g->OnMouseUp = [show, g, m, gridItems](TMouseButton b, TShiftState, int x, int y) {
            if (b == mbRight)
                show(g->viewport(), m, gridItems, x, y);
        };
    }
}

// Steps 1 to 5 give 9, 10, 11, 12 and 13 points, and any other value gives 10. Both result grids
// use this, for measuring and for painting.
int TQVMainFrame::resultGridPoints() const { return pointsOf(settings_.atFontSize, {0, 9, 0, 11, 12, 13}, 10); }

// Lays out sixteen label and value pairs below a spacer row. Pair k has its label in row 2k + 1
// and its value in row 2k + 2, so the last pair takes rows 31 and 32 of the 33.
// showResultStatistics and the painter depend on this arrangement.
void TQVMainFrame::setupResultStatisticsGrid()
{
    TStringGrid* g = SimResultGrid;
    const TFont f = gothic(resultGridPoints(), settings_.atFontStyle == 0);
    g->SetFont(f);
    // The canvas needs the font as well, because TextHeight below measures with the canvas.
    g->Canvas().Font = f;
    const int height = g->Canvas().TextHeight(QStringLiteral(" "));
    g->SetColCount(2);
    g->SetRowCount(33);
    g->SetFixedCols(0);
    g->SetFixedRows(0);
    g->SetDefaultRowHeight(height);
    g->SetRowHeights(0, 5);
    g->SetColWidths(0, 5);
    g->SetColWidths(1, g->CharsWidth(14) + 4);
    const QStringList labels = ResultStatisticsLabels();
    for (int k = 0; k < 16; ++k)
        g->SetCell(1, 2 * k + 1, labels[k]);
    // The width includes the scroll bar and a small allowance, so the bar does not cover the
    // values.
    g->setFixedWidth(g->WidthForColumns(2) + 4 + g->verticalScrollBar()->sizeHint().width());
}

// Sizes the trade history and the summary picture above it. The history follows the font settings
// with the at prefix, the picture's height those with the tl prefix. Styles become 0 or 1 and
// sizes 0 to 4, so that stored values out of range still index the tables.
void TQVMainFrame::setupTradeHistoryGrid()
{
    static constexpr int kA[2][5] = {{130, 145, 160, 160, 175}, {120, 135, 150, 150, 165}};
    static constexpr int kB[2][5] = {{240, 270, 300, 300, 330}, {210, 245, 275, 275, 305}};
    const int s1 = settings_.tlFontStyle == 0 ? 0 : 1, z1 = std::clamp(settings_.tlFontSize, 1, 5) - 1;
    const int s2 = settings_.atFontStyle == 0 ? 0 : 1, z2 = std::clamp(settings_.atFontSize, 1, 5) - 1;
    TStringGrid* g = ParaGrid;
    const TFont f = gothic(resultGridPoints(), s2 == 0);
    g->SetFont(f);
    g->Canvas().Font = f;
    g->SetColCount(6);
    // Two fixed rows, the spacer and the titles, plus one body row. The setup drops the filled
    // rows, so a shown chart has to be repainted after it.
    g->SetRowCount(3);
    g->SetFixedRows(2);
    g->SetFixedCols(0);
    g->SetDefaultRowHeight(g->Canvas().TextHeight(QStringLiteral(" ")));
    g->SetRowHeights(0, 5);
    g->SetColWidths(0, 5);
    g->SetColWidths(1, g->CharsWidth(3));
    g->SetColWidths(2, g->CharsWidth(5));
    g->SetColWidths(3, g->CharsWidth(5));
    g->SetColWidths(4, g->CharsWidth(s2 == 1 ? 10 : 9));
    g->SetColWidths(5, g->CharsWidth(9));
    g->SetCell(1, 1, Format(u"%2s", {QStringLiteral("星")}));
    g->SetCell(2, 1, Format(u"%4s", {QStringLiteral("回数")}));
    g->SetCell(3, 1, Format(u"%4s", {QStringLiteral("売買")}));
    g->SetCell(4, 1, Format(u"%10s", {QStringLiteral("売買執行日")}));
    g->SetCell(5, 1, Format(u"%8s", {QStringLiteral("金額")}));
    // The tabled width is a minimum; columns that measure wider in the font at hand win.
    const int width = std::max(kB[s2][z2], g->WidthForColumns(6) + 4 + g->verticalScrollBar()->sizeHint().width());
    g->setFixedWidth(width);
    ParaTotalImage->setFixedWidth(width);
    static constexpr int kHeights[5] = {68, 72, 81, 85, 90};
    ParaTotalImage->setFixedHeight(kHeights[z1]);
    // The panel is found by the object name given in buildRuleChart, so renaming it there would
    // silently drop this minimum width.
    if (auto* panel = findChild<QWidget*>(QStringLiteral("SimResultBasePanel")))
        panel->setMinimumWidth(std::max(kA[s1][z1] + kB[s1][z1], kA[s2][z2] + kB[s2][z2]));
}

// Passes the colour settings to the chart engine and the grids without drawing the chart;
// RepaintSimChart has to follow. The page background is read from the engine's colours and so is
// set after them.
void TQVMainFrame::applyViewColours()
{
    TRirarDraw& e = chartEngine();
    e.SetChartColors(static_cast<uint8_t>(settings_.ColorNo == 1 ? 1 : 0));
    e.SetLineColors(settings_.TableColorNo == 1 ? 1 : 0);
    e.SetSubPaneColors(settings_.atColorNo == 1 ? 1 : 0);
    FillBackground(SimChartBasePanel, toQColor(e.ChartColors()[0]));
    for (TStringGrid* g : {SimResultGrid, ParaGrid})
        g->SetColor(gridColours(settings_.atColorNo).Back);
    SimChartGrid->SetColor(settings_.TableColorNo == 1 ? clWhite : clBlack);
}

// Stores one menu choice, rebuilds the grids whose font it changes, and repaints. An unchanged
// size or style returns at once, which saves that work.
void TQVMainFrame::chooseViewSetting(int menu, int tag)
{
    int* target = nullptr;
    switch (menu) {
    case 0:
        // Tags 0 and 1 belong to the chart, 2 and 3 to the value grid: tag 3 sets TableColorNo to
        // 1.
        target = tag <= 1 ? &settings_.ColorNo : &settings_.TableColorNo;
        *target = tag <= 1 ? tag : tag - 2;
        break;
    case 1:
        if (settings_.FontSize == tag)
            return;
        settings_.FontSize = tag;
        break;
    case 2:
        if (settings_.FontStyle == tag)
            return;
        settings_.FontStyle = tag;
        break;
    case 3:
        settings_.atColorNo = tag;
        break;
    case 4:
    case 5: {
        int& v = menu == 4 ? settings_.atFontSize : settings_.atFontStyle;
        if (v == tag)
            return;
        v = tag;
        // The statistics and the history share one font setting, so both are laid out again.
        setupResultStatisticsGrid();
        setupTradeHistoryGrid();
        break;
    }
    case 6:
        settings_.tlColorNo = tag;
        break;
    case 7: {
        // Tag 11, for example, sets the style to 1, and tag 4 sets the size to 4.
        int& v = tag >= 10 ? settings_.tlFontStyle : settings_.tlFontSize;
        const int value = tag >= 10 ? tag - 10 : tag;
        if (v == value)
            return;
        v = value;
        setupTradeHistoryGrid();
        break;
    }
    default:
        return;
    }
    applyViewColours();
    // With no chart open the setting is just stored and takes effect with the next one.
    if (chartShown_)
        RepaintSimChart();
}

// Number of bars that the grid, the curve and the marks work with. A daily chart with 300 bars
// held and a tick count of 60 gives 60. A minute chart whose view start is below 1 keeps its full
// bar count, and a tick count of 0 is ignored.
int TQVMainFrame::shownBarCount() const
{
    const auto& e = chartData_.engine();
    int n = std::clamp(e.BarCount(), 0, kMaxChartBars);
    // Day kinds show the period's bars, a minute view the bars of its span.
    if ((!IsIntraday(runKind_) || e.ViewStart() >= 1) && e.TickCount() > 0)
        n = std::min(n, e.TickCount());
    return n;
}

// Copies the keys and closes of the shown bars for the trade functions.
TShownBars TQVMainFrame::shownBars() const
{
    const auto& e = chartData_.engine();
    TShownBars b;
    const int n = shownBarCount();
    // One element more than there are bars: index 0 stays unused and a bar's number is its index.
    // With no bars the vectors have just that one element.
    b.Keys.resize(static_cast<size_t>(n + 1));
    b.Closes.resize(static_cast<size_t>(n + 1));
    for (int k = 1; k <= n; ++k) {
        b.Keys[static_cast<size_t>(k)] = e.ChartBars()[k].Key;
        b.Closes[static_cast<size_t>(k)] = e.ChartBars()[k].Close;
    }
    return b;
}

void TQVMainFrame::openChartAtRow(TStringGrid* g, bool all, int row)
{
    (void)g;
    // The period has to be set before the call, because ShowRuleResultChart reads the combo box's
    // period itself only for the best result.
    chartPeriod_ = StrToIntZero(ComboBox1->currentText().chopped(1));
    ShowRuleResultChart(row, all ? 1 : 2, true, ComboBox1->currentIndex(), true, false);
}

// Opens the chart of one result, or redraws it with another period. With takeValues it first picks
// the record: the single ranking result, the best one, or a row of grid 1 or 2. It then shows the
// page, prepares range and indicators, sets the texts and repaints. A row out of range returns
// before the shown result changes.
void TQVMainFrame::ShowRuleResultChart(int row, int grid, bool takeValues, int periodIndex, bool selectPeriod,
                                       bool best)
{
    BBSelectBasePanel->show();
    if (best)
        chartPeriod_ = StrToIntZero(ComboBox1->currentText().chopped(1));
    const auto& list = optimiser_.resultList();
    if (takeValues) {
        // The values are collected in a local and stored as the last step, so an early return
        // leaves the chart on show with its own figures.
        TShownResult s;
        const RuleResult* rec = nullptr;
        if (rankingDetail_) {
            // The one backtest of the ranking row: no ranks, its investment figures worked out here.
            RuleResult& r = optimiser_.resultListMutable()[1];
            s.Technical = r.Technical;
            s.Parameter = r.Parameter;
            // In a ranking detail no list was filled by a click, so the technical's results are
            // selected here.
            SelectTechnicalResults(optimiser_.workingMutable(), s.Technical, views_.TechnicalList);
            const TInvestment inv = AverageInvestment(optimiser_.trades(s.Technical, s.Parameter), r.RealisedProfit);
            r.AvgInvestment = static_cast<float>(inv.Average);
            r.ProfitRate = static_cast<float>(inv.Rate);
            // The same figures go into the working list's entry, so that both lists agree about
            // this result.
            optimiser_.workingMutable()[1].AvgInvestment = r.AvgInvestment;
            optimiser_.workingMutable()[1].ProfitRate = r.ProfitRate;
            rec = &r;
        } else if (best) {
            s.Technical = views_.BestTechnical;
            s.Parameter = views_.BestParameter;
            s.Rank = 1;
            s.RankCount = views_.ResultRows;
            // The user may have sorted the list, so the best result need not be in slot 1. It is
            // searched for by technical, parameter and rank.
            for (int k = 1; k <= views_.ResultRows; ++k) {
                const RuleResult& r = list[static_cast<size_t>(k)];
                if (r.Technical == s.Technical && r.Parameter == s.Parameter && r.Rank == 1) {
                    rec = &r;
                    break;
                }
            }
            if (!rec)
                return; // the previous values stay
            s.TechRank = 1;
            s.TechRankCount = views_.TechnicalResultCounts[static_cast<size_t>(std::clamp(s.Technical, 0, 16))];
        } else if (grid == 1) {
            if (row < 1 || row > views_.ResultRows)
                return;
            rec = &list[static_cast<size_t>(row)];
            s.Technical = rec->Technical;
            s.Parameter = rec->Parameter;
            s.Rank = rec->Rank;
            s.RankCount = views_.ResultRows;
            // Selecting the technical's results also gives their count, and the place of this
            // parameter among them is its rank within the technical.
            const int n = SelectTechnicalResults(optimiser_.workingMutable(), s.Technical, views_.TechnicalList);
            s.TechRankCount = n;
            for (int k = 1; k <= n; ++k)
                if (views_.TechnicalList[static_cast<size_t>(k)].Parameter == s.Parameter)
                    s.TechRank = k;
        } else {
            if (row < 1 || row > views_.TechnicalRows)
                return;
            rec = &views_.TechnicalList[static_cast<size_t>(row)];
            s.Technical = rec->Technical;
            s.Parameter = rec->Parameter;
            s.TechRank = rec->Rank;
            s.TechRankCount = views_.TechnicalRows;
            s.RankCount = views_.ResultRows;
            for (int k = 1; k <= views_.ResultRows; ++k)
                if (list[static_cast<size_t>(k)].Technical == s.Technical &&
                    list[static_cast<size_t>(k)].Parameter == s.Parameter)
                    s.Rank = k;
        }
        s.Values = *rec;
        const TInvestment inv = AverageInvestment(optimiser_.trades(s.Technical, s.Parameter), rec->RealisedProfit);
        s.AvgInvestment = inv.Average;
        s.ProfitRate = inv.Rate;
        // A ranking detail is a single backtest, so no rank is shown for it.
        if (rankingDetail_)
            s.Rank = s.RankCount = s.TechRank = s.TechRankCount = 0;
        s.Grid = best ? 1 : grid;
        s.Row = best ? 1 : row;
        shownResult_ = s;
    }
    const TradeList& trades = optimiser_.trades(shownResult_.Technical, shownResult_.Parameter);
    // The technical and parameter index the trades and start from 1, so a zero means that no
    // result has been chosen.
    if (trades.count() < 1 || shownResult_.Technical == 0 || shownResult_.Parameter == 0)
        return; // the values change, no chart opens
    // The period buttons reopen the chart with these two values. The best result is remembered as
    // row 1 of grid 1.
    rememberedGrid_ = best ? 1 : grid;
    rememberedRow_ = best ? 1 : row;
    // The page title is saved on the first opening only. Once the chart is open the label carries
    // the chart's own title, which would otherwise replace the saved one.
    if (!chartShown_)
        savedTitle_ = SimSTLabel->text();
    JobTopPanel->hide();
    JobBotPanel->setVisible(false);
    // The flag and the visible panel are both conditions of RepaintSimChart, which returns without
    // drawing if either is missing.
    chartShown_ = true;
    SimChartBasePanel->show();
    for (int k = 0; k < 4; ++k)
        ChmkValues[static_cast<size_t>(k)]->show();
    ChmkValues[0]->setText(SListLabel1_v->text());
    ChmkValues[0]->setPalette(SListLabel1_v->palette());
    // A ranking detail has no list to count, so dashes stand in for the number of results.
    ChmkValues[1]->setText(rankingDetail_
                               ? QStringLiteral("-----")
                               : Format(u"%5d", {rememberedGrid_ == 2 ? views_.TechnicalRows : views_.ResultRows}));
    ChmkValues[2]->setText(SListLabel3_v->text());
    ChmkValues[3]->setText(SListLabel4->text());

    TRirarDraw& e = chartEngine();
    // Display range: the diagnosis period, or the days of a minute kind.
    TChartChange change;
    change.RangeShown(0, 0);
    if (IsIntraday(runKind_)) {
        // The newest D days of the twenty held.
        const int index = selectPeriod ? 4 - ComboBox1->currentIndex() : periodIndex;
        // The combo box and the buttons count in opposite directions: index 0 of the box
        // corresponds to button 4. The index worked out above is a button index in either case.
        const int days = MinuteChartDays(runKind_, index);
        const int perDay = std::max(e.BarsPerDay(), 1);
        change.MinuteDays = heldMinuteDays_;
        // The number of bars is days times bars per day, up to the most days allowed: 3 days of 60
        // bars ask for 180. perDay is at least 1, so the range does not shrink to nothing when the
        // day length is unknown.
        change.RangeShown(1, std::min(days * perDay, perDay * kMaxMinuteDays));
    } else {
        change.DayRecords = heldDays_;
        // A period of 0 stands for the whole held range, and a longer period is cut to it. The
        // inner maximum keeps the upper limit from falling below the lower one, which std::clamp
        // requires.
        change.ShownBars = std::clamp(chartPeriod_ > 0 ? chartPeriod_ : heldDays_, 1, std::max(heldDays_, 1));
    }
    change.PriceRange = TChartChange::TRange::Always;
    // The catalogue is read when first needed and then kept. If it stays empty, the next chart
    // tries again.
    if (catalogue_.empty())
        ReadIndicatorCatalogue(dataFolder_, false, catalogue_);
    {
        // For technical 8 the indicators are set up with a fixed 5 and the average flag, while
        // shownResult_ keeps the real parameter for the trades and the title.
        const bool average = shownResult_.Technical == 8;
        auto entries = SetupRuleChartIndicators(shownResult_.Technical, average ? 5 : shownResult_.Parameter, average,
                                                e.ChartMode(), rankingDetail_, catalogue_);
        // Without the catalogue the price and the profit curve still show; only the technical's
        // indicator needs the catalogue's pane and defaults.
        if (catalogue_.empty())
            entries.resize(std::min<size_t>(entries.size(), 2));
        // The engine's list starts at index 1, so the count is raised before each store. The
        // lambda holds entries by reference, which is sound because Prepare is called inside the
        // same block.
        change.IndicatorSet([&entries](TArray1<TTechEntry, kMaxTech>& list, int32_t& count) {
            count = 0;
            for (const TTechEntry& t : entries)
                list[++count] = t;
        });
        e.Prepare(change);
    }
    if (selectPeriod) {
        // The combo box runs against the buttons, so its index 1 marks button 3. In a ranking
        // detail periodIndex is already a button number, and the two subtractions from 4 cancel
        // out. A box without a selection gives -1, which is clamped to 0.
        const int index = std::clamp(rankingDetail_ ? 4 - periodIndex : ComboBox1->currentIndex(), 0, 4);
        for (QRadioButton* r : RdkikanButtons) {
            const QSignalBlocker block(r);
            QPalette pal = r->palette();
            pal.setColor(QPalette::WindowText, toQColor(0xFF8000));
            r->setPalette(pal);
        }
        QRadioButton* chosen = RdkikanButtons[static_cast<size_t>(4 - index)];
        const QSignalBlocker block(chosen);
        chosen->setChecked(true);
        QPalette pal = chosen->palette();
        pal.setColor(QPalette::WindowText, toQColor(clRed));
        chosen->setPalette(pal);
    }
    SimSTLabel->setText(RuleChartTitle(shownResult_.Technical, shownResult_.Parameter, runMode_, runKind_));
    parabolabel->setVisible(shownResult_.Technical == 12);
    parabolabel->setText(shownResult_.Technical == 12 ? QStringLiteral("※初期値は0.020です") : QString());
    const auto [entry, exit] =
        BuildSignExplanation(runMode_, shownResult_.Technical, runKind_, rankingDetail_, runMode_);
    Labelmemo01->setText(entry);
    Labelmemo02->setText(exit);
    const auto colour = [](QLabel* l, TColor c) { SetColours(l, toQColor(c), Qt::black, false); };
    // Yellow and silver are also the dark scheme's colours for the buy and sell triangles. In mode
    // 1 the two explanation lines swap them.
    colour(Labelmemo01, runMode_ == 1 ? clSilver : clYellow);
    colour(Labelmemo02, runMode_ == 1 ? clYellow : clSilver);
    Button2->show();
    // Fills simResult_, which showResultStatistics reads during the repaint below, so it has to
    // come first.
    ExportShownResult(shownResult_, simResult_);
    // The page may have been shown just now. Settling the layouts gives the images their final
    // sizes before the repaint takes its measurements from them.
    for (QWidget* w :
         {JobSecPanel, SimChartBasePanel, SimChartBasePanel->findChild<QWidget*>(QStringLiteral("SimSelectBasePanel"))})
        w->layout()->activate();
    RepaintSimChart();
}

// Paints the whole chart page anew. The engine draws the indicators and calls back for the profit
// curve and the trade results; afterwards the extra series, the title and the value grid are made
// from what the engine registered. It does nothing unless the chart is open and visible.
void TQVMainFrame::RepaintSimChart()
{
    TRirarDraw& e = chartEngine();
    if (!chartShown_ || !SimChartBasePanel->isVisible())
        return;
    const QSize c = SimImage1->size(), s = SimImage3->size(), t = SimImage2->size();
    // Before the first layout the image can be too small for a usable picture.
    if (c.width() < 10 || c.height() < 10)
        return;
    SimImage1->Canvas().SetSize(c.width(), c.height());
    // The scale takes the chart's height and not its own, so that its labels line up with the
    // chart's lines.
    SimImage3->Canvas().SetSize(s.width(), c.height());
    SimImage2->Canvas().SetSize(t.width(), t.height());
    e.SetImages(&SimImage1->Canvas(), &SimImage3->Canvas(), &SimImage2->Canvas());
    // Takes over the profit curve alone; false reports the other indicators as not drawn here.
    e.SetExtraDrawer([this](const TTechCall& call) {
        if (call.StoredCode != kProfitCurveCode)
            return false;
        drawProfitCurve(call);
        return true;
    });
    // Runs after the indicators, which puts the trade marks on top of them. The statistics are
    // blanked first and filled last, and the history comes before the summary because the summary
    // reads history_.
    e.SetPostPass([this] {
        showResultStatistics(false);
        if (chartShown_) {
            showTradeHistory();
            showTradeSummary();
            drawTradeMarks();
            showResultStatistics(true);
        }
    });
    e.SetRepaintRequest([this] {
        SimImage1->update();
        SimImage2->update();
        SimImage3->update();
    });
    // A kept cursor is drawn again over the new picture, on the same grid row.
    const QPoint kept(cursorX_, cursorY_);
    const int keptRow = SimChartGrid->Row();
    cursorX_ = cursorY_ = -1;
    cursorDrawn_ = false; // the new picture has no cursor
    e.PaintChart(settings_.ColorNo == 1 ? 1 : 0);
    // Both hooks belong to this one paint and are removed at once, so another paint of the engine
    // does not call into this window.
    e.SetExtraDrawer(nullptr);
    e.SetPostPass(nullptr);
    // The price series have to be in place before fillValueGrid, which makes one column for each
    // series.
    addPriceSeries();
    showChartTitle();
    fillValueGrid();
    if (kept.x() >= 0 && e.ChartImage()) {
        drawChartCursor(kept.x(), kept.y());
        cursorX_ = kept.x();
        cursorY_ = kept.y();
        fillingValues_ = true;
        // The grid may now have fewer rows than before, hence the clamp. The guard keeps the row
        // change from moving the cursor that has just been drawn.
        SimChartGrid->SetRow(std::clamp(keptRow, 0, SimChartGrid->RowCount() - 1));
        fillingValues_ = false;
    }
}

// Inserts open, high and low in front of the close for the value grid. With the close at 1 and
// five series, entries 1 to 5 move to 4 to 8, starting from the last so that none is overwritten,
// and the new ones take 1 to 3. If 始値 is already there, nothing is added twice.
void TQVMainFrame::addPriceSeries()
{
    TRirarDraw& e = chartEngine();
    const int n = std::clamp(e.InfoSeriesCount(), 0, kMaxInfoSeries);
    int close = 0;
    for (int k = 1; k <= n; ++k) {
        const QString name = e.InfoSeries()[static_cast<size_t>(k)].Name.trimmed();
        if (name == u"始値")
            return;
        if (name == u"終値" && close == 0)
            close = k;
    }
    // Without a close there is no place to insert at, and a list with no room for three more is
    // left as it is.
    if (close == 0 || n + 3 > kMaxInfoSeries)
        return;
    // The value grid shows the bar's four prices: the open, high and low go before the close.
    for (int k = n; k >= close; --k)
        e.SwapInfoSeries(k + 3, k);
    e.SetInfoSeriesCount(n + 3);
    const TInfoSeries& c = e.InfoSeries()[static_cast<size_t>(close + 3)];
    const int bars = shownBarCount();
    static const char16_t* const kNames[3] = {u"始値", u"高値", u"安値"};
    // The new series borrow the close's colour, scaling and decimal flag, so the grid formats all
    // four prices alike.
    for (int i = 0; i < 3; ++i) {
        e.WriteInfoSeries(close + i, sjisPadLeft(QString::fromUtf16(kNames[i]), 10), c.Color, c.PriceScaled,
                          c.DecimalFlag, bars, [&e, i](int k) {
                              const TChartBar& b = e.ChartBars()[k];
                              const int32_t v = i == 0 ? b.Open : i == 1 ? b.High : b.Low;
                              // Bars mark a missing price with an integer, series with a
                              // floating-point value; without the translation the marker would
                              // appear as a price.
                              return v == kEmpty ? kEmptyValue : static_cast<double>(v);
                          });
    }
}

// Draws the running realised profit in its own pane and registers it as a series, which gives the
// value grid its 実現損益 column. The engine calls it during PaintChart through the hook set by
// RepaintSimChart.
void TQVMainFrame::drawProfitCurve(const TTechCall& call)
{
    TRirarDraw& e = chartEngine();
    const int n = shownBarCount();
    const TShownBars bars = shownBars();
    const std::vector<double> v = ProfitCurve(optimiser_.trades(shownResult_.Technical, shownResult_.Parameter),
                                              bars.Keys, n, runMode_, IsIntraday(runKind_));
    // The buffer is a member because its address is handed to RegisterInfoSeries and has to stay
    // valid after this method returns.
    profitSeries_.assign(kMaxChartBars + 1, kEmptyValue);
    std::copy(v.begin(), v.end(), profitSeries_.begin());
    double max = -1e300, min = 1e300;
    int first = 0;
    for (int k = 1; k <= n; ++k) {
        const double x = v[static_cast<size_t>(k)];
        if (x == kEmptyValue)
            continue;
        max = std::max(max, x);
        min = std::min(min, x);
        // first ends as the highest bar number that has a value, since each later hit replaces it.
        // The line is then plotted from bar 1 to this one.
        first = k;
    }
    // Without a single value nothing is drawn and no series is registered, so the value grid gets
    // no profit column.
    if (first == 0)
        return;
    // A tenth of the span is added at either end: a curve between -100 and 200 is drawn on a scale
    // from -130 to 230, clear of the pane's edges.
    const double widen = (max - min) * 0.1;
    max += widen;
    min -= widen;
    if (max == min) {
        // A single trade gives a flat line: a range of one either side keeps it in the pane.
        max += 1;
        min -= 1;
    }
    e.SelectScale(call.Pane, max, min);
    e.SelectChartPane(call.Pane);
    e.SetPaneScale();
    const int colour = call.C[1];
    if (call.ScaleFlag % 2 == 0)
        e.DrawAxisLabels(e.LineColor(colour), true);
    e.PlotLineSeries(profitSeries_.data(), false, true, colour, call.ScaleFlag, 1, first, max, min);
    e.DrawValueLegend(0, 0, true, true, colour, 0, 0, static_cast<int32_t>(v[1]));
    e.SetCurrentTechCode(kProfitCurveCode);
    e.RegisterInfoSeries(n, 1, colour, profitSeries_.data());
    // The label goes to the series registered on the line before, which is the last one in the
    // list.
    e.SetInfoSeriesLabel(std::clamp(e.InfoSeriesCount(), 1, kMaxInfoSeries),
                         sjisPadLeft(QStringLiteral("実現損益"), 10), 1);
}

// Marks the trades on the price pane with small triangles. Without a picture, or in tick mode,
// there are no bars to attach them to.
void TQVMainFrame::drawTradeMarks()
{
    TRirarDraw& e = chartEngine();
    if (!e.ChartImage() || e.ChartMode() == TChartMode::Tick)
        return;
    const TShownBars bars = shownBars();
    const int n = bars.count();
    drawnMarks_ = TradeMarks(optimiser_.trades(shownResult_.Technical, shownResult_.Parameter), bars.Keys, n, runMode_,
                             shownResult_.Values.EndState, newestMarkRule());
    // The indicators drawn before may have left another pane and scale selected. Pane 1 is chosen
    // again, or ValueToY would place the marks by the wrong scale.
    e.SelectScale(1, e.CurrentMax(), e.CurrentMin());
    e.SelectChartPane(1);
    e.SelectScale(1, e.PaneMax()[1], e.PaneMin()[1]);
    TCanvas& c = *e.ChartImage();
    const bool light = settings_.ColorNo == 1;
    const TColor buy = light ? 0x008080 : 0x00FFFF, sell = light ? 0x808080 : 0xC0C0C0;
    for (const TTradeMark& m : drawnMarks_) {
        const TChartBar& b = e.ChartBars()[m.Bar];
        const int x = e.BarCentre()[m.Bar];
        const TColor colour = m.Buy ? buy : sell;
        c.Pen = TPen{colour, 1, psSolid, pmCopy};
        c.Brush.Color = colour;
        c.Brush.Style = bsSolid;
        if (m.Buy) {
            // Pixel rows grow downwards, so a buy mark lies below the bar's low and points up at
            // it: with the low at 200 its tip is at 220 and its base at 225. A sell mark mirrors
            // this above the high.
            const int y = e.ValueToY(b.Low, e.PaneMax()[1]);
            c.Polygon({QPoint(x - 5, y + 25), QPoint(x + 5, y + 25), QPoint(x, y + 20)});
        } else {
            const int y = e.ValueToY(b.High, e.PaneMax()[1]);
            c.Polygon({QPoint(x - 5, y - 25), QPoint(x + 5, y - 25), QPoint(x, y - 20)});
        }
    }
    // Lifts the pane's clipping, so that later drawing reaches the whole picture.
    c.ClearClipRect();
}

// Clears the sixteen value cells and, with data, fills them again. The repaint calls it once each
// way, so no value of the former result stays if the chart closes in between.
void TQVMainFrame::showResultStatistics(bool withData)
{
    for (int k = 0; k < 16; ++k)
        SimResultGrid->SetCell(1, 2 * k + 2, QString());
    if (!withData)
        return;
    TRirarDraw& e = chartEngine();
    const QStringList texts = ResultStatisticsTexts(simResult_, shownResult_.AvgInvestment, shownResult_.ProfitRate,
                                                    e.PriceDecimals(), e.DisplayDecimals());
    for (int k = 0; k < 16; ++k)
        SimResultGrid->SetCell(1, 2 * k + 2, texts[k]);
    fitGridWidth(SimResultGrid, 2, {});
}

void TQVMainFrame::fitGridWidth(TStringGrid* g, int columns, QWidget* alongside)
{
    // Every value whole: the columns widen to the longest, the list with them.
    g->FitColumnsToTexts();
    // The grid just grows here, and a result with shorter texts does not narrow it again. The
    // setup methods set the base width anew when the font changes.
    const int need = g->WidthForColumns(columns) + 4 + g->verticalScrollBar()->sizeHint().width();
    if (need <= g->width())
        return;
    g->setFixedWidth(need);
    if (alongside)
        alongside->setFixedWidth(std::max(alongside->width(), need));
}

// Makes the list of trades for the shown result and keeps it in history_, from which
// showTradeSummary takes its figures. It therefore has to run first.
void TQVMainFrame::showTradeHistory()
{
    TRirarDraw& e = chartEngine();
    const TShownBars bars = shownBars();
    THistoryInput in;
    in.Trades = &optimiser_.trades(shownResult_.Technical, shownResult_.Parameter);
    in.Bars = &bars;
    in.Mode = runMode_;
    in.Kind = runKind_;
    in.EndState = shownResult_.Values.EndState;
    in.Unit = runUnit_;
    in.Held = e.PriceDecimals();
    in.Shown = e.DisplayDecimals();
    history_ = ShowTradeHistory(in);
    ParaGrid->BeginUpdate();
    // Three rows are the least, so one body row remains under the two fixed ones even without
    // trades.
    ParaGrid->SetRowCount(std::max(3, static_cast<int>(history_.Rows.size())));
    for (int r = 2; r < ParaGrid->RowCount(); ++r)
        ParaGrid->ClearRow(r);
    // Rows 0 and 1 of the history stand for the spacer and the titles, which setupTradeHistoryGrid
    // has already written.
    for (size_t r = 2; r < history_.Rows.size(); ++r)
        for (int c = 0; c < 6; ++c)
            ParaGrid->SetCell(c, static_cast<int>(r), history_.Rows[r][static_cast<size_t>(c)]);
    ParaGrid->EndUpdate();
    fitGridWidth(ParaGrid, 6, ParaTotalImage);
    // Scrolls to the end of the list: with 50 rows and 10 visible the top row is 40. The minimum
    // of 2 keeps it off the fixed rows.
    ParaGrid->SetTopRow(std::max(2, ParaGrid->RowCount() - ParaGrid->VisibleRowCount()));
}

// Draws the four summary lines into the picture above the history. The texts are measured first,
// the picture is enlarged if they need more room, and then they are drawn at the same places. Both
// passes use the lambda placed, so measuring and drawing cannot disagree.
void TQVMainFrame::showTradeSummary()
{
    TRirarDraw& e = chartEngine();
    // Horizontal places by style, size step and text. The five numbers are not in reading order:
    // from the second text to the sixth they are used as 3, 0, 1, 4 and 2.
    static constexpr int kPos[2][5][5] = {{{160, 185, 315, 58, 230},
                                           {185, 215, 360, 70, 265},
                                           {195, 230, 400, 80, 300},
                                           {205, 240, 410, 80, 305},
                                           {228, 260, 455, 90, 340}},
                                          {{143, 165, 279, 55, 205},
                                           {165, 190, 325, 65, 240},
                                           {170, 205, 350, 70, 265},
                                           {185, 215, 365, 70, 270},
                                           {205, 240, 405, 80, 300}}};
    const int style = settings_.tlFontStyle == 0 ? 0 : 1, size = std::clamp(settings_.tlFontSize, 1, 5) - 1;
    const int* p = kPos[style][size];
    TCanvas& c = ParaTotalImage->Canvas();
    const TFont font = gothic(pointsOf(settings_.tlFontSize, {0, 9, 10, 11, 12, 13}, 10), style == 0);
    c.Font = font;
    const int h = c.TextHeight(QStringLiteral(" "));
    const auto lines = TradeSummaryLines(shownResult_, history_, runMode_, rankingDetail_, runMode_,
                                         &optimiser_.trades(shownResult_.Technical, shownResult_.Parameter),
                                         e.PriceDecimals(), e.DisplayDecimals());
    // Each text's place on its line: (x, text, is value).
    const auto placed = [&](int k) {
        const auto& l = lines[static_cast<size_t>(k)];
        // On the third line the fifth text stands 6 pixels further right than on the others, or 2
        // pixels if it holds a bracket.
        const int d = k == 2 ? (l[4].contains(u'(') ? 10 : 14) : 8;
        return std::array<std::pair<int, QString>, 6>{
            {{8, l[0]}, {p[3] + 8, l[1]}, {p[0] + 8, l[2]}, {p[1] + 8, l[3]}, {p[4] + d, l[4]}, {p[2] + 8, l[5]}}};
    };
    // The picture grows to hold its texts in the font at hand, inside the three-pixel frame.
    summaryTextRect_ = QRect();
    for (int k = 0; k < 4; ++k)
        for (const auto& [x, t] : placed(k))
            if (!t.isEmpty())
                summaryTextRect_ |= QRect(x, 10 + k * h, c.TextWidth(t), h);
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to get a size; the 6 is
    // the margin. A text at 8 that is 100 wide ends at 107 and needs 114.
    const int needWidth = summaryTextRect_.right() + 1 + 6, needHeight = summaryTextRect_.bottom() + 1 + 6;
    // A fixed size sets the minimum at once, while width() may still be the old one until the
    // layout has run. The comparison therefore uses the minimum.
    if (needWidth > ParaTotalImage->minimumWidth() || needHeight > ParaTotalImage->minimumHeight()) {
        ParaTotalImage->setFixedSize(std::max(needWidth, ParaTotalImage->minimumWidth()),
                                     std::max(needHeight, ParaTotalImage->minimumHeight()));
        if (QWidget* panel = ParaTotalImage->parentWidget(); panel && panel->layout()) {
            // The panel's own least width would otherwise hold it at the grid's width.
            panel->layout()->invalidate();
            panel->setMinimumWidth(std::max(panel->minimumWidth(), panel->layout()->minimumSize().width()));
        }
        // Each layout up to the window is settled, because a wider picture can push the panels
        // that contain it.
        for (QWidget* w = ParaTotalImage->parentWidget(); w; w = w->parentWidget())
            if (w->layout())
                w->layout()->activate(); // place the grown picture now, not on the next event round
    }
    // Setting the canvas size comes before the drawing and again uses the fixed size, not the
    // possibly older widget size.
    c.SetSize(std::max(ParaTotalImage->minimumWidth(), 10), std::max(ParaTotalImage->minimumHeight(), 10));
    const TTotalColours colours = totalColours(settings_.tlColorNo);
    c.Brush.Color = colours.Back;
    c.Brush.Style = bsSolid;
    c.FillRect(TRect{0, 0, c.Width(), c.Height()});
    c.Font = font;
    c.Brush.Style = bsClear;
    summaryText_.clear();
    for (int k = 0; k < 4; ++k) {
        const auto texts = placed(k);
        for (size_t i = 0; i < texts.size(); ++i) {
            // The second and fifth texts are figures and take the value colour; the other four
            // take the label colour.
            c.Font.Color = i == 1 || i == 4 ? colours.Value : colours.Label;
            c.TextOut(texts[i].first, 10 + k * h, texts[i].second);
        }
        const auto& l = lines[static_cast<size_t>(k)];
        summaryText_ << (l[0] + l[1] + l[2] + u' ' + l[3] + l[4] + l[5]);
    }
    c.Brush.Style = bsClear;
    c.Pen = TPen{e.ChartColors()[2], 2, psSolid, pmCopy};
    for (int inset : {2, 1, 0})
        c.Rectangle(inset, inset, c.Width() - inset, c.Height() - inset);
}

// Fills the value grid with a date column and one column for each registered series. Row r shows
// bar n - r, so with 60 bars row 0 is bar 60 and row 59 is bar 1, with later bars further down.
// Trade signs are then added to the close, and the columns are fitted to the texts and titles.
void TQVMainFrame::fillValueGrid()
{
    TRirarDraw& e = chartEngine();
    TStringGrid* g = SimChartGrid;
    const TFont f = gothic(pointsOf(settings_.FontSize, {0, 9, 10, 0, 12, 13}, 11), settings_.FontStyle == 0);
    g->SetFont(f);
    g->Canvas().Font = f;
    const int colWidth = g->CharsWidth(10) + (settings_.FontStyle == 0 ? 4 : 6);
    g->SetDefaultRowHeight(g->Canvas().TextHeight(QStringLiteral(" ")) + 4);
    const int n = shownBarCount();
    const int series = std::clamp(e.InfoSeriesCount(), 0, kMaxInfoSeries);
    // Changing the row count can move the selection. The flag keeps OnSelectCell from moving the
    // chart cursor while the grid is half filled.
    fillingValues_ = true;
    g->BeginUpdate();
    g->SetColCount(std::max(1, series + 1));
    g->SetDefaultColWidth(colWidth);
    g->SetRowCount(std::max(1, n));
    for (int r = 0; r < g->RowCount(); ++r)
        g->ClearRow(r);
    const bool minute = IsIntraday(runKind_);
    std::vector<int32_t> keys(static_cast<size_t>(n));
    std::vector<bool> hasValue(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) {
        const int bar = n - r;
        keys[static_cast<size_t>(r)] = e.ChartBars()[bar].Key;
        hasValue[static_cast<size_t>(r)] = e.ChartBars()[bar].Close != kEmpty;
        g->SetCell(0, r, ValueGridDateText(minute, e.ChartBars()[bar].Key));
        for (int s = 1; s <= series; ++s) {
            const TInfoSeries& is = e.InfoSeries()[static_cast<size_t>(s)];
            const double v = is.Values ? is.Values[static_cast<size_t>(bar)] : kEmptyValue;
            QString text;
            // Two different markers mean an empty value. Either gives ten blanks, so the cell
            // keeps the width of a number.
            if (v == kEmptyValue || v >= kEmptyValueUnsigned)
                text = Format(u"%10s", {QString()});
            else if (is.PriceScaled)
                text = Format(u"%10s", {FormatScaledFloat(e.PriceDecimals(), e.DisplayDecimals(), v)});
            else if (is.DecimalFlag)
                text = Format(u"%10.2f", {v});
            else
                text = Format(u"%10.0f", {v});
            g->SetCell(s, r, text);
        }
    }
    // The close column: the price entry's close series.
    int closeColumn = 0;
    for (int s = 1; s <= series && closeColumn == 0; ++s)
        if (e.InfoSeries()[static_cast<size_t>(s)].Name.trimmed() == u"終値")
            closeColumn = s;
    // If no series has that name, column 4 is taken, the place the close gets when addPriceSeries
    // puts three prices in front of it.
    if (closeColumn == 0 && series >= 4)
        closeColumn = 4;
    closeColumn_ = closeColumn;
    if (closeColumn > 0 && n > 0) {
        // The keys were collected in row order, so the signs come back in row order too and are
        // joined by the same r.
        const TValueSigns signs = TradeSignSuffixes(optimiser_.trades(shownResult_.Technical, shownResult_.Parameter),
                                                    keys, runMode_, hasValue, newestMarkRule());
        // The close texts with their signs are built aside and written at the end, since
        // MarkHeldPositionRows needs them together with column 6.
        std::vector<QString> close(static_cast<size_t>(n)), column6(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r)
            close[static_cast<size_t>(r)] = g->Cell(closeColumn, r) + signs.Close[static_cast<size_t>(r)];
        // The held position is marked just in the usual layout, where the close is column 4 and a
        // column 6 exists. drawValueCell tests the same two conditions.
        if (g->ColCount() > 6 && closeColumn == 4) {
            for (int r = 0; r < n; ++r)
                column6[static_cast<size_t>(r)] = g->Cell(6, r);
            MarkHeldPositionRows(close, column6, runMode_);
            for (int r = 0; r < n; ++r)
                g->SetCell(6, r, column6[static_cast<size_t>(r)]);
        }
        for (int r = 0; r < n; ++r)
            g->SetCell(closeColumn, r, close[static_cast<size_t>(r)]);
    }
    g->EndUpdate();
    fillingValues_ = false;
    // Every column as wide as its values and its title (drawn 2 pixels in, the date's 6).
    g->FitColumnsToTexts();
    for (int s = 0; s <= series && s < g->ColCount(); ++s) {
        const QString title = s == 0 ? QStringLiteral("日付") : e.InfoSeries()[static_cast<size_t>(s)].Name;
        const int need = g->Canvas().TextWidth(title) + (s == 0 ? 6 : 2) + TStringGrid::kTextMargin;
        if (g->ColWidths(s) < need)
            g->SetColWidths(s, need);
    }
    drawValueTitles();
    // Starts at the bottom, where bar 1 is, with as many rows above it as fit.
    if (n > 0) {
        g->SetRow(n - 1);
        g->SetTopRow(std::max(0, n - g->VisibleRowCount()));
    }
}

// Draws the titles as a picture over the grid. It is called after a fill, when the grid scrolls
// and when the picture is resized, and takes the widths and the left column from the grid each
// time.
void TQVMainFrame::drawValueTitles()
{
    TRirarDraw& e = chartEngine();
    TStringGrid* g = SimChartGrid;
    const int series = std::clamp(e.InfoSeriesCount(), 0, kMaxInfoSeries);
    // Header picture: "日付" and the series labels in their line colours, each over its column as
    // the grid shows it now, none past the grid's view (over its scroll bar).
    TCanvas& c = SimChartGridImage->Canvas();
    c.SetSize(std::max(SimChartGridImage->width(), 10), SimChartGridImage->height());
    c.ClearClipRect();
    c.Brush.Color = settings_.TableColorNo == 1 ? clSilver : 0x404040;
    c.Brush.Style = bsSolid;
    c.FillRect(TRect{0, 0, c.Width(), c.Height()});
    const TFont f = g->Font();
    c.Font = f;
    c.Pen = TPen{clGray, 1, psSolid, pmCopy};
    c.Brush.Style = bsClear;
    const int top = f.Size() >= 12 ? 2 : 4;
    // Left edge of the grid's viewport in the picture's coordinates. It allows for the grid's
    // frame, so that titles and columns start at the same pixel.
    const int x0 = g->viewport()->mapTo(SimChartGridImage->parentWidget(), QPoint()).x() - SimChartGridImage->x();
    const int line = (g->Options() & goVertLine) ? g->GridLineWidth() : 0;
    c.SetClipRect(TRect{0, 0, std::min(c.Width(), x0 + g->viewport()->width()), c.Height()});
    valueTitlePlaces_.clear();
    int x = x0;
    // Starts at the first column in view, so a scrolled grid keeps each title above its own
    // column. A column of no width is passed over.
    for (int s = g->LeftCol(); s <= series && s < g->ColCount(); ++s) {
        const int w = g->ColWidths(s);
        if (w <= 0)
            continue;
        const QString title = s == 0 ? QStringLiteral("日付") : e.InfoSeries()[static_cast<size_t>(s)].Name;
        int32_t colour = settings_.TableColorNo == 1 ? clBlack : clWhite;
        if (s > 0) {
            // White remains if the colour lookup throws for a number it does not know; the title
            // is still drawn.
            colour = clWhite;
            try {
                colour = GetLineColor(static_cast<uint8_t>(settings_.TableColorNo == 1 ? 1 : 0),
                                      e.InfoSeries()[static_cast<size_t>(s)].Color);
            } catch (...) {
            }
        }
        c.Rectangle(x, 0, x + w + line, c.Height());
        c.Font.Color = colour;
        const int left = x + (s == 0 ? 6 : 2);
        c.TextOut(left, top - 2, title);
        // The stored places are relative to the grid's viewport and not to the picture, hence the
        // subtraction of x0.
        valueTitlePlaces_.push_back({title, QRect(left - x0, top - 2, c.TextWidth(title), c.TextHeight(title))});
        x += w + line;
    }
    c.ClearClipRect();
    SimChartGridImage->update();
}

// Paints one value cell and turns trade signs into colour: red for △, blue for ▽. A cell may take
// its sign from another column, so changing one cell's text can alter how a neighbour has to look.
void TQVMainFrame::drawValueCell(int col, int row, const TRect& r)
{
    TCanvas& c = SimChartGrid->Canvas();
    const bool light = settings_.TableColorNo == 1;
    const bool current = row == SimChartGrid->Row();
    TColor back = current ? (light ? 0xFFE0C0 : 0x606060) : (light ? clWhite : clBlack);
    TColor text = light ? clBlack : clWhite;
    const QString cell = SimChartGrid->Cell(col, row);
    const auto colourOf = [](const QString& sign) { return sign == u"△" ? clRed : sign == u"▽" ? clBlue : clNone; };
    // True in the layout that fillValueGrid marks: the close in column 4 and an indicator column
    // at 6.
    const bool six = SimChartGrid->ColCount() > 6 && closeColumn_ == 4;
    const bool optimiser = !rankingDetail_;
    // Trades are executed at the next bar's open (day kinds) or at the minute bar's close: those
    // cells take the sign of the indicator column's trade.
    QString sign = ValueCellSign(cell);
    // The row above holds the bar before, so a signal there colours this bar's open. The first row
    // has no earlier bar and stays plain.
    if (optimiser && six && col == 1 && !IsIntraday(runKind_))
        sign = row > 0 ? ValueCellSign(SimChartGrid->Cell(6, row - 1)) : QString();
    else if (optimiser && six && col == 4 && IsIntraday(runKind_))
        sign = ValueCellSign(SimChartGrid->Cell(6, row));
    // The indicator column shows the sign of the close in the same row by its text colour alone.
    if (six && col == 6) {
        const TColor own = colourOf(ValueCellSign(SimChartGrid->Cell(4, row)));
        if (own != clNone)
            text = own;
    } else if (const TColor s = colourOf(sign); s != clNone) {
        // In the current row the sign colours the text, so the row's highlight stays visible. In
        // other rows it fills the cell, with black text on top.
        if (current)
            text = s;
        else {
            back = s;
            text = clBlack;
        }
    }
    c.Brush.Color = back;
    c.Brush.Style = bsSolid;
    c.FillRect(r);
    c.Font.Color = text;
    c.Brush.Style = bsClear;
    c.TextOut(r.Left + 2, r.Top + 2, cell);
}

// Handles events of the watched images. Returning true ends an event here; the resize branches do
// not return, so those events go on to the base class.
bool TQVMainFrame::eventFilter(QObject* o, QEvent* ev)
{
    if (o == BGImage2 && ev->type() == QEvent::MouseButtonDblClick) {
        ToggleFullScreen();
        return true;
    }
    if (o == DateImage && ev->type() == QEvent::MouseButtonDblClick) {
        ShowTraceWindow();
        return true;
    }
    if (o == BGImage2 && ev->type() == QEvent::Resize)
        drawBanner();
    // Painting is done here in full and the event is consumed, so the image's own painting does
    // not cover the banner.
    if (o == BGImage2 && ev->type() == QEvent::Paint) {
        QPainter p(BGImage2);
        p.fillRect(BGImage2->rect(), Qt::black);
        p.drawImage(0, 0, banner_);
        return true;
    }
    if (o == SimChartGridImage && ev->type() == QEvent::Resize && chartShown_)
        drawValueTitles();
    // The repaint waits for the next turn of the event loop, when the layout has also sized the
    // scale and the date strip. RepaintSimChart checks again by then whether the chart is still
    // open.
    if (o == SimImage1 && ev->type() == QEvent::Resize && chartShown_)
        QTimer::singleShot(0, this, [this] { RepaintSimChart(); });
    return QWidget::eventFilter(o, ev);
}

// Removes the cursor by drawing it a second time: with an XOR pen the same line drawn twice
// restores the pixels below. This works as long as the picture has not changed in between, which
// is why a new picture resets cursorDrawn_.
void TQVMainFrame::eraseChartCursor()
{
    TRirarDraw& e = chartEngine();
    if (!cursorDrawn_ || !e.ChartImage())
        return;
    cursorDrawn_ = false;
    TCanvas& c = *e.ChartImage();
    c.ClearClipRect();
    c.Pen = TPen{clWhite, 1, psSolid, pmXor};
    c.MoveTo(drawnX_, 0);
    c.LineTo(drawnX_, c.Height());
    // A negative y means that the cursor was drawn as a vertical line alone.
    if (drawnY_ >= 0) {
        c.MoveTo(0, drawnY_);
        c.LineTo(c.Width(), drawnY_);
        // A copy is passed because the call may move y to a grid value, and the remembered
        // position must not change.
        int y = drawnY_;
        cursorValue_.DrawCursorValue(e, y, false);
    }
    SimImage3->update();
}

// Draws the crosshair with an XOR pen and remembers where. Any earlier cursor must be erased
// first, or its lines stay in the picture. A negative y leaves out the horizontal line and the
// value label.
void TQVMainFrame::drawChartCursor(int x, int y)
{
    TRirarDraw& e = chartEngine();
    if (!e.ChartImage())
        return;
    TCanvas& c = *e.ChartImage();
    c.ClearClipRect();
    c.Pen = TPen{clWhite, 1, psSolid, pmXor};
    c.MoveTo(x, 0);
    c.LineTo(x, c.Height());
    // The value label sits on the scale at the grid value nearest y; the line follows it.
    if (y >= 0) {
        cursorValue_.DrawCursorValue(e, y, true);
        // The pen is set again in case drawing the label changed it.
        c.Pen = TPen{clWhite, 1, psSolid, pmXor};
        c.MoveTo(0, y);
        c.LineTo(c.Width(), y);
    }
    // y is stored after its adjustment, so eraseChartCursor hits exactly the line that was drawn.
    drawnX_ = x;
    drawnY_ = y;
    cursorDrawn_ = true;
    SimImage3->update();
}

void TQVMainFrame::ShowTraceWindow()
{
    // Works when the current trace sink is itself a window. For another kind of sink, or none, the
    // cast gives null and nothing happens.
    if (auto* w = dynamic_cast<QWidget*>(CurrentTraceSink())) {
        w->show();
        w->raise();
    }
}

// Rebuilds the banner when the needed width has changed and otherwise just asks for a repaint,
// which eventFilter answers by drawing banner_.
void TQVMainFrame::drawBanner()
{
    // As wide as the screen, so a wider window never shows an edge.
    const int width = screen() ? screen()->geometry().width() : BGImage2->width();
    if (banner_.width() != width)
        banner_ = DrawBannerTiles(BannerTile(), width);
    BGImage2->update();
}

// Follows the mouse over the chart: the old cursor is erased, the bar's row is selected in the
// value grid, and the new cursor is drawn. It does nothing while the cursor is locked or fewer
// than two bars are shown.
void TQVMainFrame::moveChartCursor(int x, int y)
{
    TRirarDraw& e = chartEngine();
    if (shownBarCount() < 2 || cursorFrozen_ || !e.ChartImage())
        return;
    SimImage1->setCursor(Qt::BlankCursor);
    eraseChartCursor();
    // The row is the count less the bar number: with 60 rows, bar 1 selects row 59. The clamp
    // keeps a position beside the bars on the nearest one.
    const int bar = std::clamp(BarIndexAt(e, x, 0), 1, std::max(SimChartGrid->RowCount(), 1));
    fillingValues_ = true;
    SimChartGrid->SetRow(SimChartGrid->RowCount() - bar);
    // Keeps the selected row near the middle of the view, but does not scroll above row 0.
    SimChartGrid->SetTopRow(std::max(0, SimChartGrid->Row() - SimChartGrid->VisibleRowCount() / 2));
    fillingValues_ = false;
    drawChartCursor(x, y);
    cursorX_ = x;
    cursorY_ = y;
}

// Locks or frees the crosshair on a click. While it is locked, neither the mouse nor a row chosen
// in the grid moves it.
void TQVMainFrame::toggleChartCursorLock()
{
    if (shownBarCount() < 2)
        return;
    cursorFrozen_ = !cursorFrozen_;
    SimImage1->setCursor(cursorFrozen_ ? Qt::ArrowCursor : Qt::BlankCursor);
}

// The way back from the grid to the chart: choosing a row puts the vertical line on its bar.
void TQVMainFrame::moveCursorToRow(int row)
{
    TRirarDraw& e = chartEngine();
    if (shownBarCount() < 2 || cursorFrozen_ || !e.ChartImage())
        return;
    // Inverse of the step in moveChartCursor: row 59 of 60 is bar 1.
    const int bar = std::clamp(SimChartGrid->RowCount() - row, 1, shownBarCount());
    eraseChartCursor();
    cursorX_ = e.BarCentre()[bar];
    // A row says nothing about a height, so -1 leaves out the horizontal line.
    drawChartCursor(cursorX_, -1);
}

// Photographs the chart page in light colours and prints it scaled into the page's margins. It
// returns false without an open chart, while the printer is busy, or when the job cannot be
// started.
bool TQVMainFrame::PrintChartPicture(const QString& pdfPath)
{
    if (!chartShown_)
        return false;
    // The picture is taken in the light colours; the screen keeps its own.
    const std::array<int, 4> kept{settings_.ColorNo, settings_.TableColorNo, settings_.atColorNo, settings_.tlColorNo};
    // The settings are changed just for the picture. Applying them and repainting happen at once,
    // so the grab below already sees the light page.
    settings_.ColorNo = 1, settings_.TableColorNo = 1, settings_.atColorNo = 1, settings_.tlColorNo = 2;
    applyViewColours();
    RepaintSimChart();
    const QImage picture = SimChartBasePanel->grab().toImage().convertToFormat(QImage::Format_RGB888);
    // The user's colours come back before the first printing step that can return early, so a
    // failed print does not leave the screen light.
    settings_.ColorNo = kept[0], settings_.TableColorNo = kept[1], settings_.atColorNo = kept[2],
    settings_.tlColorNo = kept[3];
    applyViewColours();
    RepaintSimChart();
    // Kept even if printing fails further down, and without the frame, which is drawn on a copy.
    lastPrintPicture_ = picture;
    TPrinter& p = Printer();
    if (p.Printing())
        return false;
    if (!pdfPath.isEmpty())
        p.SetOutputFileName(pdfPath);
    p.SetOrientation(StoredPrintOrientation(settings_.Orientation));
    TRirarDraw& e = chartEngine();
    p.Title = QStringLiteral("Quorvel [") + Format(u"%.4d ", {e.HeaderCodeNumber()}) + stockName() + u']';
    if (!p.BeginDoc())
        return false;
    QImage framed = picture.convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&framed);
        painter.setPen(Qt::black);
        // drawRect with a one-pixel pen covers one pixel more than the width and height it is
        // given, hence the subtraction.
        painter.drawRect(0, 0, framed.width() - 1, framed.height() - 1);
    }
    const int dpi = p.PixelsPerInchX();
    const auto mm = [dpi](int millimetres) { return PrintMarginPixels(millimetres, dpi); };
    // Margins are stored in millimetres and become pixels at the printer's resolution. The picture
    // is stretched to fill what remains between them.
    const TRect target{mm(settings_.MarginLeft), mm(settings_.MarginTop), p.PageWidth() - mm(settings_.MarginRight),
                       p.PageHeight() - mm(settings_.MarginBottom)};
    p.Canvas().StretchDraw(target, framed);
    return p.EndDoc();
}

// Prints the trade history through the grid print dialog and returns true when the dialog reports
// 1. The dialog works on a copy of the grid, which exists until this method ends.
bool TQVMainFrame::PrintTradeHistory(const QString& pdfPath)
{
    // Two rows are just the spacer and the titles.
    if (ParaGrid->RowCount() <= 2)
        return false;
    if (!pdfPath.isEmpty())
        Printer().SetOutputFileName(pdfPath);
    Printer().SetOrientation(StoredPrintOrientation(settings_.BBGOrientation));
    // A copy of the grid without the spacer row and the band column is what goes to paper.
    TStringGrid copy;
    copy.SetColCount(6);
    copy.SetRowCount(ParaGrid->RowCount() - 1);
    copy.SetFixedRows(1);
    copy.SetFixedCols(0);
    copy.SetFont(ParaGrid->Font());
    // Row 1, the titles, becomes row 0 of the copy and so its one fixed row.
    for (int r = 1; r < ParaGrid->RowCount(); ++r)
        for (int c = 0; c < 6; ++c)
            copy.SetCell(c, r - 1, ParaGrid->Cell(c, r));
    for (int c = 0; c < 6; ++c)
        copy.SetColWidths(c, ParaGrid->ColWidths(c));
    // The band number is copied with the other cells but gets no width. This must follow the loop
    // that copies the widths.
    copy.SetColWidths(0, 0);
    copy.SetColWidths(4, ParaGrid->ColWidths(4) + 10);
    int32_t colour = 2;
    int32_t margins[4] = {settings_.BBGMarginLeft, settings_.BBGMarginTop, settings_.BBGMarginRight,
                          settings_.BBGMarginBottom};
    bool pageFlag = settings_.BBGPageFlag != 0;
    const int result =
        ShowPrintGridDialog(QStringLiteral("売買履歴"), &copy, copy.RowCount(), 2, colour, margins, pageFlag);
    // The margins are written back whatever the dialog's result is; they come from the array that
    // was handed to it.
    settings_.BBGMarginLeft = margins[0], settings_.BBGMarginTop = margins[1], settings_.BBGMarginRight = margins[2],
    settings_.BBGMarginBottom = margins[3];
    return result == 1;
}

// Opens the printer setup for the chart print or, with grid, for the history print; each has its
// own stored orientation.
void TQVMainFrame::PrinterSetting(bool grid)
{
    int32_t& orientation = grid ? settings_.BBGOrientation : settings_.Orientation;
    // The printer is given the stored orientation first, so the dialog starts from it. A dismissed
    // dialog leaves the setting alone.
    Printer().SetOrientation(StoredPrintOrientation(orientation));
    if (PrinterSetupDialog(this))
        orientation = Printer().Orientation() == poLandscape ? 1 : 0;
}

// Edits the four margins of the chart print or of the history print. The pointers choose the set
// once, so reading and writing back use the same fields.
void TQVMainFrame::MarginSetting(bool grid)
{
    // The order left, top, right, bottom is also that of the form's margins, as both are walked by
    // the same index.
    int32_t* m[4] = {grid ? &settings_.BBGMarginLeft : &settings_.MarginLeft,
                     grid ? &settings_.BBGMarginTop : &settings_.MarginTop,
                     grid ? &settings_.BBGMarginRight : &settings_.MarginRight,
                     grid ? &settings_.BBGMarginBottom : &settings_.MarginBottom};
    TMarginForm form(this);
    for (int k = 0; k < 4; ++k)
        form.Margins[k] = *m[k];
    // Any result but 1 leaves the stored margins untouched.
    if (form.ShowModal() != 1)
        return;
    for (int k = 0; k < 4; ++k)
        *m[k] = form.Margins[k];
    SetPrintMargins(form.Margins, 0);
}

} // namespace qv::sim
