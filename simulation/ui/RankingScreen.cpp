/*
 * Runs the ranking jobs: four job buttons switch a stack of pages, the links on three of them
 * choose one of eight ranking kinds, and that kind's file is fetched, read into records_, filtered
 * into list_ and written to the grid. A grid row leads back to its record through list_.RecordOf,
 * because filtering and sorting make the two orders differ. Row marks, sort marks and range
 * anchors are held per kind and indexed by kind_, so kind_ has to be set before they are touched.
 * The popup menu, double click and Enter pass the marked or current stocks on to the main program,
 * and HandOffsEnabled blocks this while the file is incomplete.
 */
#include "simulation/ui/RankingScreen.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "core/vocabulary/ChartMode.h"
#include "core/vocabulary/MarketDigit.h"
#include "core/protocol/QVSockTables.h"
#include "core/system/SysHelpers.h"
#include "core/ui/HandOff.h"
#include "core/ui/QVPrint.h"
#include "core/ui/StockListForm.h"
#include "platform/canvas/Canvas.h"
#include "platform/forms/Input.h"
#include "platform/grid/StringGrid.h"
#include "platform/forms/Forms.h"
#include "platform/ipc/Bus.h"
#include "platform/print/Printer.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"
#include "simulation/ui/MoveConfirm.h"
#include "simulation/ui/SimControls.h"
#include "simulation/ui/SimGridPrint.h"
#include "simulation/ui/URLLabel.h"
#include "platform/forms/FileDialogs.h"
#include "platform/forms/WidgetColour.h"

namespace qv::sim {

namespace {

// The texts of one ranking kind: label is the link on the group page, heading goes above the grid,
// and title names the trading rule beside it.
struct KindText {
    const char16_t* label;
    const char16_t* heading;
    const char16_t* title;
};

// Indexed directly by the kind number 1 to 8, which is why entry 0 is blank. The order must agree
// with sellKind and groupOfKind.
const KindText kKinds[9] = {
    {u"", u"", u""},
    {u"①勝率の高い買いサイン銘柄", u"勝率の高い買いサイン銘柄", u"売買10レシオ1越"},
    {u"②スイングトレード（短期売買）向き買いサイン銘柄", u"スイングトレード（短期売買）向き買いサイン銘柄",
     u"売買40レシオ1越"},
    {u"①勝率の高い売りサイン銘柄", u"勝率の高い売りサイン銘柄", u"売買10レシオ1越"},
    {u"②スイングトレード（短期売買）向き売りサイン銘柄", u"スイングトレード（短期売買）向き売りサイン銘柄",
     u"売買40レシオ1越"},
    {u"①勝率の高い買いサイン待ち銘柄", u"勝率の高い買いサイン待ち銘柄", u"売買10レシオ1越(待)"},
    {u"②勝率の高い売りサイン待ち銘柄", u"勝率の高い売りサイン待ち銘柄", u"売買10レシオ1越(待)"},
    {u"③スイングトレード（短期売買）向き買いサイン待ち銘柄", u"スイングトレード（短期売買）向き買いサイン待ち銘柄",
     u"売買40レシオ1越(待)"},
    {u"④スイングトレード（短期売買）向き売りサイン待ち銘柄", u"スイングトレード（短期売買）向き売りサイン待ち銘柄",
     u"売買40レシオ1越(待)"},
};

// From index 1 on, entry k stands for a limit of 100 - 5k percent: index 5 is 75, index 18 is 10.
// The combo box index goes to FillRankingList as it is, so the order carries meaning.
const char16_t* kWinRates[19] = {u"勝率全",         u"勝率９５％以上", u"勝率９０％以上", u"勝率８５％以上",
                                 u"勝率８０％以上", u"勝率７５％以上", u"勝率７０％以上", u"勝率６５％以上",
                                 u"勝率６０％以上", u"勝率５５％以上", u"勝率５０％以上", u"勝率４５％以上",
                                 u"勝率４０％以上", u"勝率３５％以上", u"勝率３０％以上", u"勝率２５％以上",
                                 u"勝率２０％以上", u"勝率１５％以上", u"勝率１０％以上"};

// Kinds 3 and 4 are the sell signals; among the waiting kinds 5 to 8, buy and sell alternate.
bool sellKind(int k) { return k == 3 || k == 4 || k == 6 || k == 8; }
// Maps kinds 1-2 to page 1, 3-4 to page 2 and 5-8 to page 3. Kind 0 would also give 1, so callers
// check for a chosen kind first.
int groupOfKind(int k) { return k <= 2 ? 1 : k <= 4 ? 2 : 3; }

int marketOfText(const QString& t) { return ScreeningMarketOf(t); }

// The two-line headers of the grid.
bool splitHeader(const QString& h, QString& a, QString& b)
{
    // Both headers have six characters and break in the middle, giving 平均最 above 上昇率 or 下降率.
    if (h == QStringLiteral("平均最上昇率") || h == QStringLiteral("平均最下降率")) {
        a = h.left(3), b = h.mid(3);
        return true;
    }
    if (h == QStringLiteral("平均騰落率")) {
        a = QStringLiteral("平均"), b = QStringLiteral("騰落");
        return true;
    }
    if (h == QStringLiteral("指標現在値")) {
        a = QStringLiteral("指標"), b = QStringLiteral("現在値");
        return true;
    }
    // Keeps the first two characters and puts 回数 below them; whatever stands between the two in a
    // longer header is dropped.
    if (h.contains(QStringLiteral("回数"))) {
        a = h.left(2), b = QStringLiteral("回数");
        return true;
    }
    if (h == QStringLiteral("損益ﾚｼｵ")) {
        a = QStringLiteral("損益"), b = QStringLiteral("ﾚｼｵ");
        return true;
    }
    // a and b stay untouched here, and drawCell writes the header on one line.
    return false;
}

} // namespace

TRankingScreen::TRankingScreen(TSimSettings& settings, const QString& dataFolder, QWidget* parent)
    : QWidget(parent), settings_(settings), dataFolder_(dataFolder)
{
    // Home pages open only as http(s) addresses in the browser.
    OpenUrl = [](const QString& url) { return qv::OpenUrl(url, true); };
    // Marks are indexed by grid row, and row 0 is the header, hence the one extra element.
    for (auto& s : selection_)
        s.assign(kSelectionRows + 1, 0);
    buildControls();
}

TRankingScreen::~TRankingScreen() = default;

// Creates the job buttons, one page per job and the shared ranking page. Callbacks such as
// OpenHelp are tested when a link is clicked, so the owner can set them after construction.
void TRankingScreen::buildControls()
{
    setObjectName(QStringLiteral("RankingScreen"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* bar = new QHBoxLayout;
    static const char16_t* jobCaptions[4] = {u"売買最適診断", u"本日の買いサイン", u"本日の売りサイン",
                                             u"サイン待ち銘柄"};
    // The number t is at once the button's index, the page's index and the argument of JobClick;
    // the object names count from 1, so t = 0 becomes Job01BBtn.
    for (int t = 0; t < 4; ++t) {
        auto* b = new QPushButton(QString::fromUtf16(jobCaptions[t]), this);
        b->setObjectName(QStringLiteral("Job%1BBtn").arg(t + 1, 2, 10, QLatin1Char('0')));
        b->setCheckable(true);
        // JobClick sets the check state of the four buttons itself, including the case where the
        // user refuses to leave a result.
        b->setAutoExclusive(false);
        SetButtonColours(b, QColor(203, 31, 182));
        connect(b, &QPushButton::clicked, this, [this, t] { JobClick(t); });
        JobButtons[static_cast<size_t>(t)] = b;
        bar->addWidget(b);
    }
    bar->addStretch();
    v->addLayout(bar);

    Groups = new QStackedWidget(this);
    Groups->setObjectName(QStringLiteral("JobTopPanel"));
    v->addWidget(Groups, 1);
    for (int g = 0; g < 4; ++g) {
        auto* panel = new QWidget(Groups);
        panel->setObjectName(QStringLiteral("Job%1Pnl").arg(g + 1, 2, 10, QLatin1Char('0')));
        auto* pv = new QVBoxLayout(panel);
        // Page 0 belongs to the optimiser job and gets neither an update label nor ranking links,
        // so HikeLabels is shifted by one against the pages.
        if (g > 0) {
            auto* hike = new QLabel(panel);
            hike->setObjectName(QStringLiteral("HikeLbl%1").arg(g, 2, 10, QLatin1Char('0')));
            HikeLabels[static_cast<size_t>(g - 1)] = hike;
            pv->addWidget(hike);
        }
        for (int k = 1; k <= 8; ++k) {
            if (g == 0 || groupOfKind(k) != g)
                continue;
            auto* l = new TURLLabel(QString::fromUtf16(kKinds[k].label), panel);
            l->setObjectName(QStringLiteral("JobLabel%1").arg(k, 2, 10, QLatin1Char('0')));
            // The tag carries the kind number to ShowRankingKind, whatever the link's position on
            // its page.
            l->Tag = k;
            connect(l, &TURLLabel::clicked, this, [this](int tag) { ShowRankingKind(tag); });
            JobLabels[static_cast<size_t>(k)] = l;
            pv->addWidget(l);
        }
        pv->addStretch();
        JobPanels[static_cast<size_t>(g)] = panel;
        Groups->addWidget(panel);
    }

    SMClientPanel = new QWidget(Groups);
    SMClientPanel->setObjectName(QStringLiteral("SMClientPanel"));
    auto* cv = new QVBoxLayout(SMClientPanel);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(2);
    auto* title = new QHBoxLayout;
    HyoudaiLBL = new QLabel(SMClientPanel);
    HyoudaiLBL->setObjectName(QStringLiteral("HyoudaiLBL"));
    HyoudaiLBL->setAutoFillBackground(true);
    SMRIdxtitlelbl2 = new QLabel(SMClientPanel);
    SMRIdxtitlelbl2->setObjectName(QStringLiteral("SMRIdxtitlelbl2"));
    SMRcountLbl = new QLabel(SMClientPanel);
    SMRcountLbl->setObjectName(QStringLiteral("SMRcountLbl"));
    HaniCBB = new QComboBox(SMClientPanel);
    HaniCBB->setObjectName(QStringLiteral("HaniCBB"));
    Button1 = new QPushButton(QStringLiteral("戻る"), SMClientPanel);
    Button1->setObjectName(QStringLiteral("Button1"));
    title->addWidget(HyoudaiLBL);
    title->addWidget(SMRIdxtitlelbl2);
    title->addWidget(SMRcountLbl);
    title->addStretch();
    URLLabel20 = new TURLLabel(QStringLiteral("サイン対象銘柄リスト"), SMClientPanel);
    URLLabel20->setObjectName(QStringLiteral("URLLabel20"));
    URLLabel20->Tag = 10;
    connect(URLLabel20, &TURLLabel::clicked, this, [this](int tag) {
        if (OpenHelp)
            OpenHelp(tag);
    });
    title->addWidget(URLLabel20);
    title->addWidget(HaniCBB);
    title->addWidget(Button1);
    cv->addLayout(title);
    SMRankingGrid = new TStringGrid(SMClientPanel);
    SMRankingGrid->setObjectName(QStringLiteral("SMRankingGrid"));
    cv->addWidget(SMRankingGrid, 1);
    // A child of the grid, so that it can cover it. Its geometry is set anew each time it is
    // shown, since the grid may have been resized in between.
    PrintingPanel5 = new QLabel(QStringLiteral("-データ取得中-"), SMRankingGrid);
    PrintingPanel5->setObjectName(QStringLiteral("PrintingPanel5"));
    PrintingPanel5->setAlignment(Qt::AlignCenter);
    PrintingPanel5->setAutoFillBackground(true);
    PrintingPanel5->hide();
    Groups->addWidget(SMClientPanel);

    // The activated signal comes from a user's choice and not from setCurrentIndex, so filling the
    // box in fillWinRateChoice does not start a second read of the file.
    connect(HaniCBB, &QComboBox::activated, this, [this](int) {
        SMRankingGrid->setEnabled(true);
        if (kind_ >= 1 && kind_ <= 8)
            dispRankingKek(kind_);
    });
    // Returns to the link page that the shown kind belongs to; kind 7, for instance, leads back to
    // page 3.
    connect(Button1, &QPushButton::clicked, this, [this] {
        if (kind_ >= 1)
            Groups->setCurrentWidget(JobPanels[static_cast<size_t>(groupOfKind(kind_))]);
    });
    setupGrid();
}

// Sets up the grid, its handlers and the popup menu. Default drawing is switched off, so whatever
// a cell shows has to be painted by drawCell.
void TRankingScreen::setupGrid()
{
    TStringGrid* g = SMRankingGrid;
    g->SetColCount(kRankingColumns);
    // The header and one blank row, the same shape fillGrid leaves for an empty list.
    g->SetRowCount(2);
    g->SetFixedCols(7);
    g->SetFixedRows(1);
    g->SetRowHeights(0, 30);
    g->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect);
    g->SetColor(clBlack);
    TFont f = g->Font();
    f.Name = QStringLiteral("ＭＳ ゴシック");
    f.SetSize(9);
    g->SetFont(f);
    g->SetDefaultDrawing(false);
    for (int c = 0; c < kRankingColumns; ++c) {
        g->SetCell(c, 0, RankingHeaders()[c]);
        // Widths of kind 1 as a start; ShowRankingKind replaces them with those of the chosen
        // kind.
        g->SetColWidths(c, RankingColumnWidths(1)[static_cast<size_t>(c)]);
    }
    g->OnDrawCell = [this](int col, int row, const TRect& r, TGridDrawState) { drawCell(col, row, r); };
    g->OnMouseDown = [this](TMouseButton b, TShiftState s, int x, int y) { pressCell(b, s, x, y); };
    g->OnMouseUp = [this](TMouseButton b, TShiftState s, int x, int y) { releaseCell(b, s, x, y); };
    g->OnClick = [this] { clickCell(); };
    g->OnDblClick = [this] { doubleClick(); };
    g->OnMouseWheel = [this](TShiftState, int delta, QPoint, bool& handled) { wheel(delta, handled); };
    // Opening the menu by keyboard uses the same marking step as a right click, so the menu
    // entries find a marked row either way.
    OpenRowPopupFromKeys(
        *g, [this](int row) { markForPopup(row); }, [this](QPoint at) { OpenMenuAt(at); });
    g->OnKeyDown = [this](uint16_t& key, TShiftState shift) {
        // Cleared on each key press and set again below for a plain navigation key. clickCell
        // reads it to tell a keyboard move, which takes the mark along, from a mouse click.
        keyMove_ = false;
        if ((shift & ssCtrl) && (key == 'A' || key == 'a')) {
            SelectAll(true);
            key = 0;
        } else if (shift == 0 && (key == VK_RETURN || key == VK_SPACE)) {
            // Space marks the current row as a click does, Enter does what a double click does.
            const int row = SMRankingGrid->Row();
            if (kind_ >= 1 && !records_.empty() && row >= 1 && row < SMRankingGrid->RowCount()) {
                // Space marks just this row. Enter keeps an existing marking and marks the row
                // only when there is none, because the hand-offs refuse to run without a mark.
                if (key == VK_SPACE || SelectedCount() == 0)
                    selectOnly(row);
                if (key == VK_RETURN)
                    rowAction();
            }
            key = 0;
        } else {
            // Shift or Ctrl together with a navigation key leaves the flag off, so the row moves
            // without changing the marks.
            keyMove_ = shift == 0 && (key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT ||
                                      key == VK_HOME || key == VK_END);
        }
    };

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    BoardItems[0] = PopupMenu2->addAction(QStringLiteral("ボード表示"), this, [this] { QVBISendGo(0); });
    BoardItems[1] = PopupMenu2->addAction(QStringLiteral("一覧表示"), this, [this] { QVBISendGo(1); });
    RegisterItem = PopupMenu2->addAction(QStringLiteral("ｽｸﾘｰﾆﾝｸﾞ銘柄登録へ"), this, [this] { ShowKekAddForm(); });
    QMenu* chart = PopupMenu2->addMenu(QStringLiteral("チャート表示"));
    QMenu* fresh = PopupMenu2->addMenu(QStringLiteral("新しいｳｨﾝﾄﾞｳでﾁｬｰﾄ表示"));
    // Entry k shows the chart in the existing window and entry k + 9 in a new one; DrawChartGo
    // tells them apart by k > 8.
    for (int k = 0; k < kChartModes; ++k) {
        ChartItems[static_cast<size_t>(k)] = chart->addAction(ChartModeName(k), this, [this, k] { DrawChartGo(k); });
        ChartItems[static_cast<size_t>(k + 9)] =
            fresh->addAction(ChartModeName(k), this, [this, k] { DrawChartGo(k + 9); });
    }
    CompanyItem = PopupMenu2->addAction(QStringLiteral("企業情報表示"), this, [this] { DrawCompGo(); });
    // homePage_ is looked up in menuAboutToShow each time the menu opens.
    HomePageItem = PopupMenu2->addAction(QStringLiteral("ホームページ表示"), this, [this] {
        if (!homePage_.isEmpty() && OpenUrl)
            OpenUrl(homePage_);
    });
    PopupMenu2->addSeparator();
    SelectAllItem = PopupMenu2->addAction(QStringLiteral("全銘柄選択"), this, [this] { SelectAll(true); });
    ClearAllItem = PopupMenu2->addAction(QStringLiteral("選択解除"), this, [this] { SelectAll(false); });
    QMenu* action = PopupMenu2->addMenu(QStringLiteral("ﾀﾞﾌﾞﾙｸﾘｯｸ時の動作設定"));
    auto* group = new QActionGroup(action);
    struct Item {
        const char16_t* text;
        int tag;
    };
    // Tags 0-4 and 9-13 are the numbers DrawChartGo takes, 5 is the company information and 20
    // stands for no action.
    static const Item items[] = {{u"新しいｳｨﾝﾄﾞｳでティックを表示", 9},
                                 {u"新しいｳｨﾝﾄﾞｳで分足を表示", 10},
                                 {u"新しいｳｨﾝﾄﾞｳで日足を表示", 11},
                                 {u"新しいｳｨﾝﾄﾞｳで週足を表示", 12},
                                 {u"新しいｳｨﾝﾄﾞｳで月足を表示", 13},
                                 {u"ティック表示", 0},
                                 {u"分足表示", 1},
                                 {u"日足表示", 2},
                                 {u"週足表示", 3},
                                 {u"月足表示", 4},
                                 {u"企業情報", 5},
                                 {u"何もしない", 20}};
    for (const Item& i : items) {
        QAction* a = action->addAction(QString::fromUtf16(i.text));
        a->setCheckable(true);
        a->setData(i.tag);
        group->addAction(a);
        // Doing nothing is stored as 2147483647 instead of 20. menuAboutToShow turns a value it
        // does not know back into 20 to tick the right entry.
        connect(a, &QAction::triggered, this,
                [this, tag = i.tag] { settings_.GridWCAction = tag == 20 ? 2147483647 : tag; });
        ActionItems.push_back(a);
    }
    PopupMenu2->addSeparator();
    CsvItem = PopupMenu2->addAction(QStringLiteral("CSVに保存"), this, [this] { SaveRankingGridCsv(); });
    PrintItem = PopupMenu2->addAction(QStringLiteral("印刷"), this, [this] { PrintRankingGrid(); });
    connect(PopupMenu2, &QMenu::aboutToShow, this, [this] { menuAboutToShow(); });
}

// With OnMessage set, no modal box opens and the caller goes on at once; otherwise the call
// returns when the user closes the box.
void TRankingScreen::message(const QString& title, const QStringList& lines)
{
    if (OnMessage)
        OnMessage(title, lines);
    else
        QMessageBox::information(this, title, lines.join(QLatin1Char('\n')));
}

void TRankingScreen::showGroup(int job) { Groups->setCurrentWidget(JobPanels[static_cast<size_t>(job)]); }

// Switches to a job page. If a result is on screen, the user may be asked first, and LeaveResult
// runs before the page changes.
void TRankingScreen::JobClick(int tag)
{
    if (ResultOnScreen && ResultOnScreen()) {
        if (settings_.Introduction != 0) {
            // ConfirmMove works on a copy. When it comes back as 0 the question is switched off in
            // the settings, and this is kept even if the user then declines the move.
            int32_t again = settings_.Introduction;
            const bool yes = ConfirmMove(this, again);
            if (again == 0) {
                settings_.Introduction = 0;
                settings_.IntroductionOff = true;
            }
            // The job on screen is the one whose button is disabled, so the check state is rebuilt
            // from that; the click had already toggled the pressed button.
            if (!yes) {
                // The pressed button keeps the state of the job on screen.
                for (int t = 0; t < 4; ++t)
                    JobButtons[static_cast<size_t>(t)]->setChecked(!JobButtons[static_cast<size_t>(t)]->isEnabled());
                return;
            }
        }
        if (LeaveResult)
            LeaveResult();
    }
    // A detail request may have left the grid disabled.
    SMRankingGrid->setEnabled(true);
    // The current job's button is checked and disabled, so it cannot be pressed again while its
    // job is shown.
    for (int t = 0; t < 4; ++t) {
        JobButtons[static_cast<size_t>(t)]->setEnabled(t != tag);
        JobButtons[static_cast<size_t>(t)]->setChecked(t == tag);
    }
    showGroup(tag);
    // Each ranking job starts with the first kind of its group, so job 2 sets kind 3. Job 0 has no
    // ranking, and kind 0 turns off marking and sorting.
    static const int kinds[4] = {0, 1, 3, 5};
    kind_ = kinds[std::clamp(tag, 0, 3)];
    // What is stored is the kind, not the job: job 3 is saved as 5, and ShowRankingKind later
    // overwrites it with the kind chosen.
    settings_.LastJobNo = kind_;
    if (OnJob)
        OnJob(tag);
    emit jobChanged(tag);
}

// Kinds 1, 3, 5 and 6 offer limits down to 75 percent (index 5), the others down to 60 percent
// (index 8). The lowest limit offered is preselected, while index 0 stands for no limit.
void TRankingScreen::fillWinRateChoice(int kind)
{
    HaniCBB->clear();
    const int last = (kind == 1 || kind == 3 || kind == 5 || kind == 6) ? 5 : 8;
    for (int k = 0; k <= last; ++k)
        HaniCBB->addItem(QString::fromUtf16(kWinRates[k]));
    HaniCBB->setCurrentIndex(last);
}

// Fetches and shows one kind. The steps depend on each other: kind_, the names, the win rate
// choice and the index date must be in place before dispRankingKek fills the grid from them.
void TRankingScreen::ShowRankingKind(int k)
{
    if (kindBusy_ || k < 1 || k > 8)
        return;
    // Holds off a second choice while this one runs, since a message box inside it keeps
    // processing clicks.
    kindBusy_ = true;
    // Covers the grid during the fetch; fillGrid takes the cover away once there are records.
    PrintingPanel5->setText(QStringLiteral("-データ取得中-"));
    PrintingPanel5->setGeometry(SMRankingGrid->rect());
    PrintingPanel5->show();
    PrintingPanel5->raise();
    QDir dir(dataFolder_);
    if (Download)
        Download(QStringLiteral("SMRKDATE.DAT"));
    SMRankingGrid->setEnabled(true);
    const auto& widths = RankingColumnWidths(k);
    // The widths depend on the kind, so they are set again on each choice.
    for (int c = 0; c < kRankingColumns; ++c)
        SMRankingGrid->SetColWidths(c, widths[static_cast<size_t>(c)]);
    // Always fetched again when a kind is chosen.
    QFile::remove(dir.filePath(RankingFileName(k)));
    // Set before clearSelection and the fill, which work on the arrays of the current kind.
    kind_ = k;
    // FillRankingList takes NameOf, so the names are requested before the list is built.
    if (RequestNames)
        RequestNames();
    fillWinRateChoice(k);
    TRankingIndex index;
    RankingDateRecord date;
    // Without a Download callback the answer is 13, and since 0 alone means success, that counts
    // as a failed fetch.
    const auto download = [this](const QString& name) { return Download ? Download(name) : 13; };
    GetIndexFile(dataFolder_, download, index);
    // If the date record cannot be read, the ranking file is not fetched here, and dispRankingKek
    // reports it as missing if it was deleted above.
    if (ReadRankingDate(dataFolder_, date)) {
        if (EnsureRankingFile(dataFolder_, k, date, download) == TRankingFetch::RefetchFailed)
            message(QStringLiteral("通信エラー"), {QStringLiteral("ファイル") + dataFolder_ + RankingFileName(k) +
                                                       QStringLiteral("が取得出来ませんでした"),
                                                   QStringLiteral("再度受信して下さい")});
    }
    // fillGrid prints this date beside the row count, so it is stored before the grid is filled.
    indexDate_ = index.Head.Date;
    clearSelection();
    dispRankingKek(k);
    const QString update = RankingUpdateDateText(index.Head.Date);
    // One index date serves the three ranking groups, so their labels are updated together.
    for (QLabel* l : HikeLabels)
        l->setText(update);
    Groups->setCurrentWidget(SMClientPanel);
    HyoudaiLBL->setText(QString::fromUtf16(kKinds[k].heading));
    // Pale blue for sell kinds and pale pink for buy kinds, in line with the blue and red dots
    // drawCell paints.
    SetColours(HyoudaiLBL, sellKind(k) ? QColor(211, 225, 250) : QColor(253, 219, 225), Qt::black, false);
    shownKind_ = k;
    settings_.LastJobNo = k;
    kindBusy_ = false;
    SMRankingGrid->setFocus();
}

// Reads the kind's file again and applies the chosen win rate limit. True is returned only for a
// file read whole. As the records and sort marks come fresh from the file, an order chosen by a
// header click is given up here.
bool TRankingScreen::dispRankingKek(int k)
{
    const QString name = RankingFileName(k);
    const QString path = QDir(dataFolder_).filePath(name);
    const TRankingRead read = ReadRankingRecords(path, head_, records_);
    if (read == TRankingRead::Missing) {
        message(QStringLiteral("ファイルリードエラー"), {QStringLiteral("ファイルが見つかりません"), path});
        message(QStringLiteral("情報"), {QStringLiteral("指定のランキング情報が存在しませんでした")});
        // An empty list makes fillGrid leave a single blank row, so rows of the previous kind do
        // not stay on screen.
        list_ = TRankingList{};
        fillGrid();
        return false;
    }
    if (read == TRankingRead::Damaged) {
        message(QStringLiteral("ファイルリードエラー"), {QStringLiteral("の読み込みに失敗しました"), path});
        const QStringList q{
            QStringLiteral("ファイル") + dataFolder_ + name +
                QStringLiteral("は壊れている可能性があります、再度取得する場合は削除する必要があります"),
            QStringLiteral("削除しますか？")};
        const bool yes = OnQuestion
                             ? OnQuestion(QStringLiteral("確認"), q)
                             : QMessageBox::question(this, QStringLiteral("確認"), q.join(u'\n')) == QMessageBox::Yes;
        // Deleting affects the file alone; the records already read remain in memory and are still
        // shown below.
        if (yes)
            QFile::remove(path);
        message(QStringLiteral("情報"), {QStringLiteral("指定のランキング情報が存在しませんでした")});
        // The grid shows the whole records read; the hand-offs stay off while the count differs.
        list_ = FillRankingList(records_, static_cast<int>(records_.size()), k, HaniCBB->currentIndex(),
                                head_.TradingMode, NameOf);
        fillGrid();
        return false;
    }
    SetRankingSortMarks(head_, sortMarks_[static_cast<size_t>(k)]);
    SMRIdxtitlelbl2->setText(QString::fromUtf16(kKinds[k].title));
    list_ = FillRankingList(records_, head_.Count, k, HaniCBB->currentIndex(), head_.TradingMode, NameOf);
    fillGrid();
    return true;
}

// Writes list_ to the grid, updates the count label and puts the mark on the first row.
void TRankingScreen::fillGrid()
{
    TStringGrid* g = SMRankingGrid;
    const int rows = static_cast<int>(list_.Rows.size());
    if (!records_.empty())
        PrintingPanel5->hide();
    g->BeginUpdate();
    // One row more than needed while filling, cut back below: 30 stocks give 32 rows, then 31. An
    // empty list ends with 2 rows, so a row count above 1 does not prove that there is a stock;
    // list_.Rows has to be asked.
    g->SetRowCount(rows + 2);
    for (int c = 0; c < kRankingColumns; ++c)
        g->SetCell(c, 0, RankingHeaders()[c]);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kRankingColumns; ++c)
            g->SetCell(c, r + 1, list_.Rows[static_cast<size_t>(r)][c]);
    // Padding to eight characters fixes the positions: 20240105 yields 01 for the month and 05 for
    // the day.
    const QString date = Format(u"%8d", {indexDate_});
    SMRcountLbl->setText(date.mid(4, 2) + QStringLiteral("月") + date.mid(6, 2) + QStringLiteral("日大引") +
                         Format(u"%4d", {rows}) + QStringLiteral("件"));
    if (rows == 0) {
        g->SetRowCount(2);
        for (int c = 0; c < kRankingColumns; ++c)
            g->SetCell(c, 1, QString());
    } else {
        g->SetRowCount(rows + 1);
        g->SetRow(1);
        // Written straight into the array without setMark, because the whole grid is repainted at
        // the end anyway.
        if (kind_ >= 1)
            selection_[static_cast<size_t>(kind_)][1] = 1;
    }
    g->EndUpdate();
    g->InvalidateGrid();
}

// False for the header, for rows beyond kSelectionRows and while no kind is chosen, so callers may
// pass any row number.
bool TRankingScreen::Selected(int row) const
{
    return kind_ >= 1 && row >= 1 && row <= kSelectionRows &&
           selection_[static_cast<size_t>(kind_)][static_cast<size_t>(row)];
}

int TRankingScreen::SelectedCount() const
{
    if (kind_ < 1)
        return 0;
    // Counts elements equal to 1, so marks have to be stored as exactly 0 or 1, as setMark does.
    return static_cast<int>(std::count(selection_[static_cast<size_t>(kind_)].begin() + 1,
                                       selection_[static_cast<size_t>(kind_)].end(), 1));
}

// Ignores rows outside 1 to kSelectionRows and repaints a row only when its mark changes, which
// keeps loops over the whole array cheap on the screen.
void TRankingScreen::setMark(int row, bool on)
{
    if (kind_ < 1 || row < 1 || row > kSelectionRows)
        return;
    uint8_t& m = selection_[static_cast<size_t>(kind_)][static_cast<size_t>(row)];
    if (m != (on ? 1 : 0)) {
        m = on ? 1 : 0;
        SMRankingGrid->InvalidateRow(row);
    }
}

// Clears the marks of the current kind; those of the other kinds stay.
void TRankingScreen::clearSelection()
{
    for (int r = 1; r <= kSelectionRows; ++r)
        setMark(r, false);
}

void TRankingScreen::SelectAll(bool on)
{
    // The blank row of an empty list must not be marked, since no record stands behind it.
    if (list_.Rows.empty())
        return;
    for (int r = 1; r < SMRankingGrid->RowCount(); ++r)
        setMark(r, on);
}

// Row 1 maps to RecordOf[0]. The header, the blank row and anything past the list give -1, which
// callers must test before indexing records_.
int TRankingScreen::recordOfRow(int row) const
{
    if (row < 1 || row > static_cast<int>(list_.RecordOf.size()))
        return -1;
    return list_.RecordOf[static_cast<size_t>(row - 1)];
}

// Paints one cell completely: background, text or icon, the frame of the sorted column and the
// focus mark. Pen, brush and font are set at the start because the canvas is shared between cells.
void TRankingScreen::drawCell(int col, int row, const TRect& rect)
{
    TStringGrid* g = SMRankingGrid;
    TCanvas& c = g->Canvas();
    TRect r = rect;
    // Column 6 is painted 5 pixels short of its right edge. The focus mark at the end uses the
    // full rect instead.
    if (col == 6)
        r.Right -= 5;
    c.Pen.Style = psSolid;
    c.Pen.Mode = pmCopy;
    c.Pen.Width = 1;
    c.Brush.Style = bsSolid;
    c.Font.Name = QStringLiteral("ＭＳ ゴシック");
    c.Font.SetSize(9);
    c.Font.Style = 0;
    // Columns from kSortMarkColumns on have no entry in the array, so they count as unsorted.
    const int mark =
        kind_ >= 1 && col < kSortMarkColumns ? sortMarks_[static_cast<size_t>(kind_)][static_cast<size_t>(col)] : 0;
    const QString text = g->Cell(col, row);
    if (row == 0) {
        c.Brush.Color = clBtnFace;
        c.FillRect(r);
        DrawRaisedFace(c, r);
        c.Font.Color = clBlack;
        c.Brush.Style = bsClear;
        QString a, b;
        if (splitHeader(text, a, b)) {
            c.TextOut(r.Left + 2, r.Top + 2, a);
            c.TextOut(r.Left + 2, r.Top + 14, b);
        } else {
            c.TextOut(r.Left + 2, r.Top + 2, text);
        }
        c.Brush.Style = bsSolid;
    } else {
        // Rows alternate between two shades, the sorted column apart from column 0 gets a tinted
        // pair, and a marked row turns grey over both.
        const bool even = row % 2 == 0;
        TColor back = even ? 0x393939 : 0x000000;
        if (mark != 0 && col != 0)
            back = even ? 0x864948 : 0x3A2321;
        if (Selected(row))
            back = 0x808080;
        c.Brush.Color = back;
        c.FillRect(r);
        c.Brush.Style = bsClear;
        c.Font.Color = clWhite;
        if (col <= 2) {
            const int rec = recordOfRow(row);
            // The first three columns are aqua when the record's highlight key is flagged in the
            // list, otherwise yellow. A key of -1 means no record or no key and must not be used
            // as an index.
            const int key = rec >= 0 ? RankingHighlightKey(records_[static_cast<size_t>(rec)]) : -1;
            c.Font.Color = key >= 0 && list_.Highlight[static_cast<size_t>(key)] ? clAqua : clYellow;
            c.TextOut(r.Left + 2, r.Top + 2, text);
        } else if (col == 5) {
            // The icon appears where column 1 has text, the same test pressCell uses before it
            // starts a detail run, so an icon is shown exactly where a press works.
            if (!g->Cell(1, row).trimmed().isEmpty())
                DrawChartIcon(c, r, back, true, false);
        } else if (col == 6) {
            // The dot is redrawn with fixed spacing, blue for sell kinds and red for buy kinds.
            if (text.contains(QStringLiteral("●"))) {
                c.Font.Color = sellKind(kind_) ? clBlue : clRed;
                c.TextOut(r.Left + 2, r.Top + 2, QStringLiteral("  ● "));
            } else {
                c.TextOut(r.Left + 2, r.Top + 2, text);
            }
        } else {
            c.TextOut(r.Left + 2, r.Top + 2, text);
        }
        c.Brush.Style = bsSolid;
        if (col > 7) {
            c.Pen.Color = clBlack;
            c.MoveTo(r.Right - 1, r.Top);
            c.LineTo(r.Right - 1, r.Bottom);
        }
    }
    // The cells of the sorted column together form one box: sides on each row, the top edge in the
    // header and the bottom edge in the last row.
    if (mark != 0) {
        c.Pen.Color = clAqua;
        c.MoveTo(r.Left, r.Top);
        c.LineTo(r.Left, r.Bottom);
        c.MoveTo(r.Right - 1, r.Top);
        c.LineTo(r.Right - 1, r.Bottom);
        if (row == 0) {
            c.MoveTo(r.Left, r.Top);
            c.LineTo(r.Right, r.Top);
            c.Brush.Style = bsClear;
            c.Font.Color = 6316287;
            const QString arrow = mark == 1 ? QStringLiteral("▲") : QStringLiteral("▼");
            // The arrow is left out when the column is not wider than the arrow itself.
            if (c.TextWidth(arrow) < r.Right - r.Left)
                c.TextOut(r.Right - 17, r.Bottom - c.TextHeight(arrow) - 2, arrow);
            c.Brush.Style = bsSolid;
        }
        if (row == g->RowCount() - 1) {
            c.MoveTo(r.Left, r.Bottom - 1);
            c.LineTo(r.Right, r.Bottom - 1);
        }
    }
    if (row >= 1 && !list_.Rows.empty())
        g->DrawRowFocusMark(col, row, rect, clWhite);
}

// Notes where the press began. Marks for a left click are set on release, but a detail run starts
// here already.
void TRankingScreen::pressCell(TMouseButton b, TShiftState shift, int x, int y)
{
    keyMove_ = false;
    TStringGrid* g = SMRankingGrid;
    int col = -1, row = -1;
    g->MouseToCell(x, y, col, row);
    // The row is marked on the press, while the menu opens on the release and then finds a marked
    // row.
    if (b == mbRight)
        markForPopup(row);
    pressCol_ = col;
    pressRow_ = row;
    if ((shift & ssAlt) || b == mbRight || kind_ < 1)
        return;
    // Start of the range releaseCell will mark: with Shift the grid's current row, otherwise the
    // pressed row. Column 5 sets 0, which releaseCell raises to 1.
    int& anchor = anchor_[static_cast<size_t>(kind_)];
    if (shift & ssShift)
        anchor = g->Row();
    else if (col == 5)
        anchor = 0;
    else
        anchor = row;
    if (col == 5 && row >= 1 && !g->Cell(1, row).trimmed().isEmpty())
        requestDetail(row);
    // A header press is sorted on its release.
    pressedHeader_ = row == 0 && col >= 0 && col <= 21 && col != 5 ? col : -1;
}

// Sorts by a header when press and release hit the same column. The records themselves are
// reordered, then the list and the grid are built again from them.
void TRankingScreen::sortByHeader(int col)
{
    TStringGrid* g = SMRankingGrid;
    // Columns 4, 5 and 19 do not sort.
    const bool sorts = (col >= 0 && col <= 3) || (col >= 6 && col <= 18) || col == 20 || col == 21;
    if (sortGuard_ || col != pressedHeader_ || !sorts || kind_ < 1 || records_.empty())
        return;
    // A column whose texts are all the same keeps its order.
    bool differ = false;
    // Compares each row with row 1. A list of a single row finds no difference and is left alone
    // as well.
    for (int r = 2; r <= g->RowCount() - 1 && !differ; ++r)
        differ = g->Cell(col, r) != g->Cell(col, 1);
    if (!differ)
        return;
    TSortMarks& marks = sortMarks_[static_cast<size_t>(kind_)];
    // A newly chosen column starts with state 2, and further sorts of it alternate 1, 2, 1.
    const uint8_t state = marks[static_cast<size_t>(col)] == 2 ? 1 : 2;
    // One column at a time carries a sort mark.
    marks.fill(0);
    marks[static_cast<size_t>(col)] = state;
    SortRankingByColumn(records_, col, state == 2);
    // Marks belong to row numbers, so after reordering they would point at other stocks.
    clearSelection();
    list_ = FillRankingList(records_, head_.Count, kind_, HaniCBB->currentIndex(), head_.TradingMode, NameOf);
    fillGrid();
    // The next header sort waits for the guard's tick.
    sortGuard_ = true;
    // Tied to this object, so the timer does not fire into a destroyed screen.
    QTimer::singleShot(1000, this, [this] { sortGuard_ = false; });
}

// Finishes a click: the right button opens the menu, the header sorts, and a stock row is marked
// alone, toggled with Ctrl, or marked as a range from the anchor.
void TRankingScreen::releaseCell(TMouseButton b, TShiftState shift, int x, int y)
{
    TStringGrid* g = SMRankingGrid;
    int col = -1, row = -1;
    g->MouseToCell(x, y, col, row);
    if (b == mbRight) {
        OpenMenuAt(QPoint(x, y));
        return;
    }
    if (row == 0) {
        sortByHeader(col);
        return;
    }
    if (row < 1 || row >= g->RowCount() || kind_ < 1)
        return;
    // These columns are among the grid's fixed ones, so the current row is set by hand.
    if (col >= 0 && col <= 5)
        g->SetRow(row);
    // Ctrl flips this one row and keeps the other marks.
    if (shift & ssCtrl) {
        setMark(row, !Selected(row));
        return;
    }
    // The press has already marked this row and asked for its detail run.
    if (col == 5)
        return;
    int& anchor = anchor_[static_cast<size_t>(kind_)];
    // Works in both directions: anchor 7 and a release on row 3 mark rows 3 to 7. An anchor of 0
    // counts as 1.
    const int from = std::min(std::max(anchor, 1), row), to = std::max(std::max(anchor, 1), row);
    // Runs over the whole array, so marks outside the range are removed in the same pass.
    for (int r = 1; r <= kSelectionRows; ++r)
        setMark(r, r >= from && r <= to);
    anchor = row;
}

void TRankingScreen::clickCell()
{
    TStringGrid* g = SMRankingGrid;
    // Repaints the leading columns of the new and the previous current row, so that the focus mark
    // disappears from the old one.
    for (int c = 0; c <= 6; ++c) {
        g->InvalidateCell(c, g->Row());
        g->InvalidateCell(c, previousRow_);
    }
    previousRow_ = g->Row();
    // Mouse clicks are left to releaseCell; only a move by keyboard takes the mark along here.
    if (keyMove_ && kind_ >= 1 && g->Row() >= 1)
        selectOnly(g->Row());
    keyMove_ = false;
}

// Callers make sure that kind_ is at least 1, since the anchor is indexed with it unchecked.
void TRankingScreen::selectOnly(int row)
{
    clearSelection();
    setMark(row, true);
    anchor_[static_cast<size_t>(kind_)] = row;
}

void TRankingScreen::wheel(int delta, bool& handled)
{
    TStringGrid* g = SMRankingGrid;
    if (kind_ < 1 || list_.Rows.empty())
        return;
    // A negative delta goes down one row. At the first and last stock the mark stays where it is.
    const int next = delta < 0 ? g->Row() + 1 : g->Row() - 1;
    if (next < 1 || next >= g->RowCount())
        return;
    selectOnly(next);
    (void)handled; // the grid moves its current row itself
}

void TRankingScreen::doubleClick()
{
    TStringGrid* g = SMRankingGrid;
    // pressRow_ catches a double click on the header, when the grid's current row still points at
    // a stock.
    if (records_.empty() || g->Row() < 1 || pressRow_ < 1)
        return;
    rowAction();
}

// Carries out the configured double-click action: 0-4 and 9-13 are charts, 5 is the company
// information, and any other value, including the stored 2147483647, does nothing.
void TRankingScreen::rowAction()
{
    const int a = settings_.GridWCAction;
    if ((a >= 0 && a <= 4) || (a >= 9 && a <= 13))
        DrawChartGo(a);
    else if (a == 5)
        DrawCompGo();
}

// Marks just this row and asks the owner for a detail run of its stock. The grid stays disabled
// meanwhile, so no second request can start from it.
void TRankingScreen::requestDetail(int row)
{
    TStringGrid* g = SMRankingGrid;
    g->SetRow(row);
    clearSelection();
    setMark(row, true);
    g->InvalidateGrid();
    const int rec = recordOfRow(row);
    if (rec < 0)
        return;
    const SignalRankingRecord& r = records_[static_cast<size_t>(rec)];
    // Enabled again by whoever ends the detail request.
    g->setEnabled(false);
    // The code goes out twice, as the record's number and as the first four characters of column
    // 1; the market comes from the text of column 0.
    if (OnDetailRun)
        OnDetailRun(r.CodeNumber(), marketOfText(g->Cell(0, row)), g->Cell(1, row).trimmed().left(4));
    else
        g->setEnabled(true);
}

// Counterpart of the disabling in requestDetail. It is needed after a failed request too, or the
// grid would take no input until a job, kind or win rate is chosen.
void TRankingScreen::DetailRequestEnded() { SMRankingGrid->setEnabled(true); }

// The menu acts on the row it opens at when nothing is marked.
void TRankingScreen::markForPopup(int row)
{
    // Existing marks are kept, even when the menu opens on an unmarked row.
    if (SelectedCount() == 0 && row >= 1 && row < SMRankingGrid->RowCount())
        setMark(row, true);
}

void TRankingScreen::OpenMenuAt(QPoint gridPos) { PopupMenu2->popup(SMRankingGrid->viewport()->mapToGlobal(gridPos)); }

// Brings the menu up to date at each opening: the home page of the current row, which entries can
// be used and which double-click action is ticked.
void TRankingScreen::menuAboutToShow()
{
    homePage_.clear();
    TStringGrid* g = SMRankingGrid;
    const int rec = recordOfRow(g->Row());
    if (!records_.empty() && SelectedCount() > 0 && rec >= 0)
        homePage_ = GetCompanyHomepage(records_[static_cast<size_t>(rec)].CodeText());
    HomePageItem->setEnabled(!homePage_.isEmpty());
    const bool handOff = HandOffsEnabled();
    RegisterItem->setEnabled(handOff);
    for (QAction* a : BoardItems)
        a->setEnabled(handOff);
    // Some places of the array may hold no action, because the second block starts at index 9
    // whatever kChartModes is.
    for (QAction* a : ChartItems)
        if (a)
            a->setEnabled(handOff);
    CompanyItem->setEnabled(handOff);
    const int action = settings_.GridWCAction;
    const bool known = (action >= 0 && action <= 5) || (action >= 9 && action <= 13);
    for (QAction* a : ActionItems)
        a->setChecked(a->data().toInt() == (known ? action : 20));
}

// The count in the file's header must equal the number of records read: with 50 announced and 48
// read, the hand-offs stay off while the grid still shows the rows.
bool TRankingScreen::HandOffsEnabled() const
{
    return !records_.empty() && head_.Count == static_cast<int>(records_.size()) && !list_.Rows.empty();
}

// Converts the 1-based marks to a 0-based vector parallel to list_.Rows; rows beyond
// kSelectionRows come out as unmarked.
std::vector<uint8_t> TRankingScreen::checkedRows() const
{
    std::vector<uint8_t> out(list_.Rows.size(), 0);
    for (size_t r = 0; r < out.size() && r + 1 <= kSelectionRows; ++r)
        out[r] = Selected(static_cast<int>(r + 1)) ? 1 : 0;
    return out;
}

// Packs what the main program needs: the stock r to show first and the list of marked stocks to
// walk through. Without a ServerDate callback the list header gets date 0.
TListHandOff TRankingScreen::listHandOff(const SignalRankingRecord& r) const
{
    TListHandOff h;
    h.dataFolder = QDir(dataFolder_).absolutePath() + u'/';
    h.listNo = kind_;
    h.header = RankingListHeader(kind_, ServerDate ? ServerDate() : 0);
    h.list = RankingHandOffStocks(records_, HandOffRecords(list_, checkedRows()));
    h.codeNumber = r.CodeNumber();
    h.digit = HandOffMarketDigit(r.MarketDigit());
    h.markedCount = SelectedCount();
    return h;
}

// The returned function holds this screen's pointer, so it must not outlive the screen.
THandOffError TRankingScreen::ioError()
{
    return [this](const QString& path) {
        message(QStringLiteral("ＩＯエラー"), {QStringLiteral("書き込みモードオープンに失敗しました"), path});
    };
}

void TRankingScreen::DrawChartGo(int k)
{
    if (!HandOffsEnabled() || SelectedCount() == 0 || !IsChartKind(k))
        return;
    // The topmost marked row supplies the chart's stock; the others travel along in the list.
    int first = -1;
    for (int r = 1; r <= static_cast<int>(list_.Rows.size()) && first < 0; ++r)
        if (Selected(r))
            first = r;
    const int rec = recordOfRow(first);
    if (rec < 0)
        return;
    const TListHandOff h = listHandOff(records_[static_cast<size_t>(rec)]);
    // An unwritable list is not named, so the main program walks no stale list. A minimised main
    // window is restored to show the chart.
    const int reached = HandOffChart(h, k, ioError(), true);
    frontedChart_.clear();
    // Kinds above 8 open a new window, and waiting for it makes sense only if the hand-off reached
    // someone.
    if (k > 8 && reached > 0)
        waitForChartWindow(h.codeNumber);
}

void TRankingScreen::waitForChartWindow(int codeNumber)
{
    // The main program has answered, so its new chart window is there or comes shortly.
    frontedChart_.clear();
    const QString number = QString::number(codeNumber);
    QElapsedTimer clock;
    clock.start();
    // Looks about every 20 ms and gives up without a message after 3 seconds. The sleep blocks
    // this thread, so the screen does not react during that time.
    while (clock.elapsed() < 3000) {
        const QList<BusWindow> found = FindWindows(QStringLiteral("TRirarForm"), number);
        if (!found.isEmpty()) {
            // The window gets 200 ms before it is brought to the front. If several windows match
            // the code, the last one found is taken.
            WaitWithMessages(200);
            BringWindowToFront(found.last(), false);
            frontedChart_ = found.last().id;
            return;
        }
        QThread::msleep(20);
    }
}

void TRankingScreen::DrawCompGo()
{
    if (!HandOffsEnabled() || SelectedCount() == 0)
        return;
    // Takes the current row and not the first marked one, although at least one mark is required.
    const int rec = recordOfRow(SMRankingGrid->Row());
    if (rec < 0)
        return;
    HandOffCompany(listHandOff(records_[static_cast<size_t>(rec)]), ioError());
}

// Opens the registration form with the marked stocks, in the order of the grid.
void TRankingScreen::ShowKekAddForm()
{
    if (!HandOffsEnabled() || SelectedCount() == 0)
        return;
    std::vector<int> which;
    for (int r = 1; r <= static_cast<int>(list_.Rows.size()); ++r)
        if (Selected(r))
            which.push_back(recordOfRow(r));
    TStockListForm form(dataFolder_, TStockListForm::Register, TListGridLook{}, this);
    form.ListTitle = RankingRegisterTitle(kind_);
    for (const THandOffStock& s : RankingHandOffStocks(records_, which))
        form.Entries.push_back({s.code, char('0' + std::clamp(s.digit, 0, 9))});
    // 2147483647 in the top setting means that no position is stored yet, so the form is centred.
    // After closing, its position is saved for the next time.
    if (settings_.KekAddFormTop == 2147483647)
        form.CenterOnScreen();
    else
        form.move(settings_.KekAddFormLeft, settings_.KekAddFormTop);
    form.ShowModal();
    settings_.KekAddFormTop = form.y();
    settings_.KekAddFormLeft = form.x();
}

void TRankingScreen::QVBISendGo(int view)
{
    if (SelectedCount() == 0 || head_.Count < 1 || boardWriting_ || !HandOffsEnabled())
        return;
    // Blocks a second start while the first is still running, for example while the write error's
    // message box is open.
    boardWriting_ = true;
    std::vector<uint8_t> checked = checkedRows();
    std::vector<int> candidates;
    // One mark alone sends the whole filtered list, two or more send just the marked stocks. As
    // fillGrid marks row 1, an untouched list therefore goes out complete.
    if (SelectedCount() == 1) {
        candidates = list_.RecordOf;
    } else {
        for (size_t r = 0; r < checked.size(); ++r)
            if (checked[r])
                candidates.push_back(list_.RecordOf[r]);
    }
    // Without the file nothing is sent: the main program would show an old board.
    HandOffBoard(QDir(dataFolder_).absolutePath() + u'/', RankingBoardStocks(records_, candidates), view, true,
                 ioError());
    boardWriting_ = false;
}

// Writes the grid as shown, header row included. False means cancelled or not written.
bool TRankingScreen::SaveRankingGridCsv()
{
    const QString proposed = QStringLiteral("シミュレーションランキング ");
    QString path;
    if (ChooseCsvFile)
        path = ChooseCsvFile(QStringLiteral("分析結果の保存"), proposed, settings_.BBCsvInitialDir);
    else
        path = ChooseFileToSave(this, {.Title = QStringLiteral("分析結果の保存"),
                                       .Filter = QStringLiteral("CSV files (*.csv)|*.csv"),
                                       .Path = FileDialogPath(settings_.BBCsvInitialDir, proposed),
                                       .DefaultSuffix = QStringLiteral("csv")});
    if (path.isEmpty())
        return false;
    // A name without a suffix gets .csv, while one such as result.txt is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    std::vector<QStringList> rows;
    TStringGrid* g = SMRankingGrid;
    for (int r = 0; r < g->RowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < g->ColCount(); ++c)
            row << g->Cell(c, r);
        rows.push_back(row);
    }
    if (!WriteGridCsv(rows, {}, path)) {
        message(QStringLiteral("ＩＯエラー"), {QStringLiteral("書き込みモードオープンに失敗しました"), path});
        return false;
    }
    // The folder is remembered only after a successful write, and the next save starts there.
    settings_.BBCsvInitialDir = QFileInfo(path).absolutePath();
    return true;
}

// Prints the grid with temporary column widths, hidden behind the notice panel, and puts the old
// widths back whatever the result. Only a result of 1 counts as printed.
bool TRankingScreen::PrintRankingGrid(const QString& pdfPath)
{
    TStringGrid* g = SMRankingGrid;
    std::vector<int> saved;
    for (int c = 0; c < g->ColCount(); ++c)
        saved.push_back(g->ColWidths(c));
    PrintingPanel5->setText(QStringLiteral("-印刷データ取得中-"));
    PrintingPanel5->setGeometry(g->rect());
    PrintingPanel5->show();
    // With no kind chosen, the widths of kind 1 are used.
    const auto& widths = RankingColumnWidths(std::max(kind_, 1));
    // The print dialog scales the columns to the page itself.
    for (int c = 0; c < kRankingColumns; ++c) {
        // A hidden column stays at 0 and others gain 40, so 50 becomes 90. Column 5, which holds
        // an icon instead of text, is not printed.
        const int w = widths[static_cast<size_t>(c)] < 1 ? 0 : widths[static_cast<size_t>(c)] + 40;
        g->SetColWidths(c, c == 5 ? 0 : w);
    }
    const int result = PrintSimGrid(settings_, g, HyoudaiLBL->text() + u'[' + SMRcountLbl->text() + u']', pdfPath);
    for (int c = 0; c < g->ColCount(); ++c)
        g->SetColWidths(c, saved[static_cast<size_t>(c)]);
    g->InvalidateGrid();
    PrintingPanel5->hide();
    return result == 1;
}

} // namespace qv::sim
