/*
 * Runs the ranking page as a loop of request and reply. A search stores the lines of the two boxes
 * in RegInfo and sends one request; the answer comes back through DataArrived, which refills the
 * grid from the reply tables shared with the main window. The title and the red column header are
 * built from the stored lines, so they match the data and not a box changed since. The auto-update
 * state belongs to the main window: the check box and the menu item mirror it, and
 * RnUpDateBoxClick passes a change on to the timer.
 */
#include "quoteviews/ui/RankingView.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/vocabulary/ResultCode.h"
#include "core/vocabulary/ViewNo.h"
#include "mainwin/ui/MainFrameLink.h"
#include "chart/model/RirarDraw.h"
#include "platform/canvas/Color.h"
#include "platform/forms/Timer.h"
#include "platform/grid/StringGrid.h"
#include "quoteviews/engine/RankRules.h"
#include "quoteviews/ui/QuoteViewParts.h"
#include "quoteviews/ui/ViewStrip.h"
#include "quoteviews/ui/TableGridView.h"
#include "platform/forms/WidgetColour.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr int kRankingView = ViewNumber(TViewNo::Ranking);

} // namespace

TRankingView::TRankingView(TMainFrameLink& frame) : QObject(frame.Window()), f_(frame), tables_(frame.Tables())
{
    const TViewPage page = NewViewPage("RankPanel", "RankTopPanel");
    RankPanel = page.Panel;
    RankTopPanel = page.Strip;
    QVBoxLayout* v = page.Column;
    QHBoxLayout* row = page.Row;
    auto* marketLabel = new QLabel(QStringLiteral("市場"), RankTopPanel);
    marketLabel->setObjectName(QStringLiteral("Label6"));
    SetRoleColour(marketLabel, QPalette::WindowText, Qt::white);
    MarketBox2 = new QComboBox(RankTopPanel);
    MarketBox2->setObjectName(QStringLiteral("MarketBox2"));
    for (int l = 0; l < kRankMarketLines; ++l)
        MarketBox2->addItem(RankMarketText(l));
    ItemBox1 = new QComboBox(RankTopPanel);
    ItemBox1->setObjectName(QStringLiteral("ItemBox1"));
    for (int l = 0; l < kRankItemLines; ++l)
        ItemBox1->addItem(RankItemText(l));
    // The main window's search button of the ranking, shown on this strip.
    QWidget* searchPanel = NewSearchPanel(f_, 2, RankTopPanel, "SearchPanel2");
    f_.WatchSearchButton(2, this, [this] { QVSearch2Click(); });
    Label7 = new QLabel(RankTopPanel);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setAlignment(Qt::AlignCenter);
    SetColours(Label7, Qt::black, Qt::yellow);
    Label7->setMinimumWidth(Label7->fontMetrics().horizontalAdvance(RankTitle(8, 13, 100)) + 16);
    RnUpDateBox = new QCheckBox(QStringLiteral("自動更新"), RankTopPanel);
    RnUpDateBox->setObjectName(QStringLiteral("RnUpDateBox"));
    RnUpDateBox->setProperty("tag", 0);
    connect(RnUpDateBox, &QCheckBox::clicked, this, [this] { RnUpDateBoxClick(); });
    TimePanel = new QLabel(QStringLiteral("--:-- 現在"), RankTopPanel);
    TimePanel->setObjectName(QStringLiteral("TimePanel"));
    SetRoleColour(TimePanel, QPalette::WindowText, Qt::white);
    // Room for any time, so a new time never waits for the strip's next layout.
    TimePanel->setMinimumWidth(TimePanel->fontMetrics().horizontalAdvance(QStringLiteral("00:00 現在")) + 4);
    row->addWidget(marketLabel);
    row->addWidget(MarketBox2);
    row->addWidget(ItemBox1);
    row->addWidget(searchPanel);
    row->addWidget(Label7, 1);
    row->addWidget(RnUpDateBox);
    row->addStretch(0);
    row->addWidget(TimePanel);
    v->addWidget(RankTopPanel);

    Table = new TTableGridView(RankPanel, 1, RankFieldSlots(1));
    // The flag is read at each call and not captured here, so a later change counts without
    // setting the callback again.
    Table->ItemNumbersAsText = [] { return FlagItemDispMethod == 2; };
    // The shared table popup and double-click action, with this view's own items.
    if (TSharedTablePopup* popup = popup_ = SharedTablePopup(f_)) {
        TTableViewLink l;
        l.Table = Table;
        l.PreparePopup = [this] { AutoGet->setChecked(f_.AutoUpdate(TAutoUpdate::Ranking)); };
        // The new state passed in is ignored because AutoGetClick reads it from the action itself.
        l.AutoUpdate = [this](bool) { AutoGetClick(); };
        l.ItemNumbersChanged = [this] {
            // The ranking's held records show the new texts at once; another list's leave it as it is.
            if (RankListState.TableKind == 1)
                FillRankTable();
        };
        // A refill is the same work, so it too does nothing until DataArrived has set TableKind to
        // 1.
        l.Refill = l.ItemNumbersChanged;
        l.Title = [this] { return Label7->text(); };
        // The stored lines are used here, since the boxes may have been changed after the request
        // that filled the grid.
        l.CodeListTitle = [] { return TableCodeListTitle(1, RegInfo.MarketBox2, RegInfo.ItemBox1); };
        popup->AttachTableView(1, std::move(l));
        RankPopup = popup->PopupMenu();
        AutoGet = popup->AutoUpdateAction();
        for (int t = 0; t < 4; ++t)
            N151[size_t(t)] = popup->GridMenuItem(QStringLiteral("N151_%1").arg(t));
        ItemNumberItems = popup->ItemNumberActions();
    }
    v->addWidget(Table->Grid, 1);

    // Page 3 of the view stack is the ranking.
    f_.InstallViewPage(kRankingView, RankPanel);
    // Installed after the page is in the stack, so a show event sent during installation does not
    // pass through this filter.
    RankPanel->installEventFilter(this);

    // Set-up once (ShowRankTable).
    RegInfo.RankInterval = std::max(RegInfo.RankInterval, 30);
    // The interval has just been raised to at least 30: a stored 10 becomes 30 in RegInfo and
    // gives the timer 30000, while 60 stays and gives 60000.
    f_.SetTimerInterval(TFrameTimer::Rank, RegInfo.RankInterval * 1000);
    Table->Setup();
    MarketBox2->setCurrentIndex(0);
    ItemBox1->setCurrentIndex(0);
    RankListState = TRankListState{};
    SyncUpdateBox();
}

bool TRankingView::eventFilter(QObject* o, QEvent* e)
{
    if (o == RankPanel && e->type() == QEvent::Show) {
        // Boxes and auto-update state may both have gone stale while the page was hidden, so they
        // are read again. The event is then passed on, not consumed.
        selectStoredLines();
        SyncUpdateBox();
    }
    return QObject::eventFilter(o, e);
}

void TRankingView::selectStoredLines()
{
    // The lines of the last request, line 0 when outside the boxes.
    const int m = RegInfo.MarketBox2, i = RegInfo.ItemBox1;
    MarketBox2->setCurrentIndex(m >= 0 && m < kRankMarketLines ? m : 0);
    ItemBox1->setCurrentIndex(i >= 0 && i < kRankItemLines ? i : 0);
}

void TRankingView::SyncUpdateBox()
{
    // setChecked does not emit clicked, so this cannot lead back into RnUpDateBoxClick.
    RnUpDateBox->setChecked(f_.AutoUpdate(TAutoUpdate::Ranking));
    const TChartColors c = f_.MainChartColors();
    SetRoleColour(RnUpDateBox, QPalette::WindowText, toQColor(f_.AutoUpdate(TAutoUpdate::Ranking) ? c[35] : c[34]));
}

void TRankingView::RnUpDateBoxClick()
{
    // The new state goes to the main window first and is then read back for the menu item, the box
    // and the timer, so all three follow what the window really holds.
    f_.SetAutoUpdate(TAutoUpdate::Ranking, RnUpDateBox->isChecked());
    if (AutoGet)
        AutoGet->setChecked(f_.AutoUpdate(TAutoUpdate::Ranking));
    SyncUpdateBox();
    f_.SetTimerEnabled(TFrameTimer::Rank, f_.AutoUpdate(TAutoUpdate::Ranking));
}

void TRankingView::AutoGetClick()
{
    // The item's new state goes to the box, which then acts as clicked.
    RnUpDateBox->setChecked(AutoGet->isChecked());
    RnUpDateBoxClick();
}

void TRankingView::QVSearch2Click()
{
    // One ranking or list request at a time; the running one keeps the controls as they are.
    if (RankBusy)
        return;
    // Asked for while the view is being shown: the boxes show the stored lines first.
    if (!RankPanel->isVisible())
        selectStoredLines();
    // With the timer stopped, no tick asks again while this request is out. The disabled search
    // button is also what ShortcutAction tests to see whether a request is running.
    f_.SetTimerEnabled(TFrameTimer::Rank, false);
    f_.SetSearchEnabled(2, false);
    // Kept in a member because DataArrived needs the requested row count for the title.
    RankRows = RankRowsOf(GetRankLineNo);
    RegInfo.MarketBox2 = std::max(MarketBox2->currentIndex(), 0);
    RegInfo.ItemBox1 = std::max(ItemBox1->currentIndex(), 0);
    RequestServerData(TRecvMode::Ranking, RankMarketCode(RegInfo.MarketBox2), RankItemCode(RegInfo.ItemBox1), RankRows,
                      QString(), f_.Handle());
}

void TRankingView::DataArrived(TRecvMode receiveMode, int result)
{
    if (receiveMode != TRecvMode::Ranking)
        return;
    // A failed or forced-off reply leaves count, title, grid and rows as they were.
    if (result == TResultCode::Success || result == TResultCode::NoData) {
        RankListState.RecordCounts[0] = tables_.RankCount;
        if (tables_.RankCount > 0 && result == TResultCode::Success) {
            Label7->setText(RankTitle(RegInfo.MarketBox2, RegInfo.ItemBox1, RankRows));
            Table->RedItemLine = RegInfo.ItemBox1;
            // While the rows are rewritten the kind is not 1, so a refill asked for by the popup
            // does nothing; the kind becomes 1 again below.
            RankListState.TableKind = 255;
            FillRankTable();
        } else {
            RankListState.RecordCounts[0] = 0;
            // The grid keeps its header and one blank row. The record of row 1 is emptied too, so
            // that DataRowCount gives 0 and no stock is found there.
            Table->Grid->SetRowCount(2);
            Table->Grid->ClearRow(1);
            Table->Filled = true;
            Table->Rows[0] = TTableRow{};
            Table->Grid->InvalidateGrid();
        }
        RankListState.TableKind = 1;
    }
    // Outside the result check, so the boxes are usable again after a failed ranking reply as
    // well.
    MarketBox2->setEnabled(true);
    ItemBox1->setEnabled(true);
    // The fast-refresh state switches the automatic refresh off.
    if (tables_.RefreshStopped)
        f_.SetAutoUpdate(TAutoUpdate::Ranking, false);
    // Comes last so that the box also shows an auto-update state switched off just above.
    SyncUpdateBox();
}

void TRankingView::FillRankTable()
{
    TStringGrid* g = Table->Grid;
    // Grid rows 1-999 carry marks.
    const int n = std::clamp<int>(RankListState.RecordCounts[0], 0, kTableRowCount - 1);
    Table->SortDirections.fill(0); // always the server's order
    g->BeginUpdate();
    // At least two rows: 30 records give 31 rows, and none still gives the header and one blank
    // row.
    g->SetRowCount(std::max(n + 1, 2));
    Table->Filled = true;
    TimePanel->setText(RankTimeLabel(tables_.RankTable[0], tables_.RankTime, TimePanel->text()));
    // The user can move columns, so the place and the character count of each slot are looked up
    // at every fill, but once before the loop because each lookup builds the header list anew.
    const std::array<int, kFieldSlots> chars = Table->CharsBySlot();
    std::array<int, kFieldSlots> cols{};
    for (int s = 0; s < kFieldSlots; ++s)
        cols[size_t(s)] = Table->ColumnOfSlot(s);
    for (int i = 1; i <= n; ++i) {
        const TRankFields f = ReadRankRec(tables_.RankTable[size_t(i - 1)], 1);
        TTableRow& rec = Table->Rows[size_t(i - 1)];
        // The record must be written before the texts are made, since RankCellTexts reads it.
        rec = RankRowRecord(f, 1, i);
        const TRankCells cells = RankCellTexts(f, rec, 1, chars, FlagItemDispMethod);
        // A slot without a text leaves its cell alone, and PutCell ignores the column -1 of a slot
        // that has no column.
        for (int s = 0; s < kFieldSlots; ++s)
            if (cells.Has[size_t(s)])
                Table->PutCell(cols[size_t(s)], i, cells.Text[size_t(s)], cells.Always[size_t(s)]);
    }
    if (n == 0)
        g->ClearRow(1);
    // A shorter reply must not leave records of the longer one before it: after 30 rows, the
    // records from row 31 on are emptied.
    Table->EmptyRowsFrom(n + 1);
    g->EndUpdate();
    g->SetTopRow(1);
    g->InvalidateGrid();
}

bool TRankingView::ShortcutAction(const TKeyAction& a)
{
    // An assignment meant for another page or action returns true as well; false is kept for a
    // request still running.
    if (a.Page != 4 || a.Action != 0)
        return true;
    if (!f_.SearchEnabled(2))
        return false; // once the running request is answered
    if (a.Choice1 < kRankMarketLines)
        MarketBox2->setCurrentIndex(a.Choice1);
    if (a.Choice2 < kRankItemLines)
        ItemBox1->setCurrentIndex(a.Choice2);
    QVSearch2Click();
    return true;
}

void TRankingView::Paint()
{
    // setChecked alone would not run the click handler, so it is called here to bring the timer
    // and the menu item into line.
    if (RnUpDateBox->isChecked() != f_.AutoUpdate(TAutoUpdate::Ranking)) {
        RnUpDateBox->setChecked(f_.AutoUpdate(TAutoUpdate::Ranking));
        RnUpDateBoxClick();
    }
    Table->Grid->InvalidateGrid();
}

std::vector<int> TRankingView::SelectedRows() const { return Table->SelectedRows(); }

int TRankingView::ListCount(int listKind) const { return listKind == 1 ? RankListState.RecordCounts[0] : 0; }

TChartCodeRow TRankingView::ListRow(int row) const
{
    // Rows count from 1 as in the grid, so row 1 is Rows[0]. A row out of range or without a stock
    // gives an empty result.
    if (row < 1 || row > kTableRowCount)
        return {};
    const TTableRow& r = Table->Rows[size_t(row - 1)];
    if (r.IsEmpty())
        return {};
    return {r.CodeNo, r.Market, r.CodeText, r.Field26};
}

TTableGridRef TRankingView::CurrentTableGrid() { return {Table->Grid, &Table->Marks}; }

void TRankingView::PutTableLayouts(TSettingsSaveState& state) const { Table->PutLayout(state); }

bool TRankingView::SaveTableCsv(const QString& path)
{
    return popup_ ? popup_->SaveGridCsv(Table, path) : Table->SaveCsv(path);
}

TRankingView* InstallRankingView(TMainFrameLink& frame)
{
    // The main window becomes the QObject parent and deletes the view, so the returned pointer
    // does not own it.
    auto* v = new TRankingView(frame);
    frame.AttachScreen(static_cast<TRankingScreen*>(v));
    return v;
}

} // namespace qv
