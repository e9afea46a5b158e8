/*
 * Runs the market view: three lists of individual stocks and two index lists, the latter shown as
 * a table or as a grid of charts. A search, shortcut or catch-up request goes to the server; the
 * reply comes back through DataArrived, which fills the grid of the list it belongs to, shown or
 * not. State holds the view number of the list on screen, 2 to 4 for stocks and 5 or 6 for
 * indices, and Tables is indexed by that number less 2. The stock lists share one record table, so
 * RankListState.TableKind has to be checked before refilling from it.
 */
#include "quoteviews/ui/MarketView.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/ui/BoardServices.h"
#include "mainwin/engine/ViewRefresh.h"
#include "mainwin/ui/ChartCodeSteps.h"
#include "mainwin/ui/MainFrameLink.h"
#include "chart/model/RirarDraw.h"
#include "platform/canvas/Color.h"
#include "platform/canvas/Image.h"
#include "platform/forms/Timer.h"
#include "platform/grid/StringGrid.h"
#include "platform/sys/TickCount.h"
#include "core/vocabulary/ResultCode.h"
#include "core/codes/StockCodes.h"
#include "core/numbers/NumberText.h"
#include "core/vocabulary/ViewNo.h"
#include "quoteviews/engine/BoardRules.h"
#include "quoteviews/engine/IndexStore.h"
#include "quoteviews/engine/RankRules.h"
#include "quoteviews/ui/QuoteViewParts.h"
#include "quoteviews/ui/ViewStrip.h"
#include "quoteviews/ui/MultiChartView.h"
#include "quoteviews/ui/TableGridView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv {

namespace {

// The auto-update box of the market lists (top mode 1) or of the indices.
TAutoUpdate updateBoxOf(bool lists) { return lists ? TAutoUpdate::MarketLists : TAutoUpdate::MarketIndices; }

constexpr int kMarketView = ViewNumber(TViewNo::Market);

// Per list (0 special quotes, 1 new highs and lows, 2 stop high and low).
constexpr TRecvMode kListModes[3] = {TRecvMode::SpecialQuotes, TRecvMode::NewHighLow, TRecvMode::StopHighLow};
// One row per stock list: the first caption goes to MktRadio[1], the second to MktRadio[2].
// MktRadio[0] keeps its own caption for all three.
const char16_t* const kRadioCaptions[3][2] = {
    {u"売り気配", u"買い気配"}, {u"新高値", u"新安値"}, {u"ｽﾄｯﾌﾟ高", u"ｽﾄｯﾌﾟ安"}};

// Inverse of kListModes. A mode that is no stock list gives -1, on which DataArrived drops the
// reply.
int listOfMode(TRecvMode m)
{
    for (int k = 0; k < 3; ++k)
        if (kListModes[k] == m)
            return k;
    return -1;
}

} // namespace

// Builds all controls, tables and charts before any stored setting is applied, because
// applyStoredMode reaches into every one of them.
TMarketView::TMarketView(TMainFrameLink& frame)
    : QObject(frame.Window()), IndexStore(std::make_unique<TIndexPriceStore>()), f_(frame), tables_(frame.Tables())
{
    ClearIndexPriceStore(*IndexStore);
    const TViewPage page = NewViewPage("MarketPanel", "MarketTopPanel");
    MarketPanel = page.Panel;
    MarketTopPanel = page.Strip;
    QVBoxLayout* v = page.Column;
    QHBoxLayout* row = page.Row;
    auto* kind = new QLabel(QStringLiteral("種別"), MarketTopPanel);
    kind->setObjectName(QStringLiteral("Label8"));
    SetRoleColour(kind, QPalette::WindowText, Qt::white);
    // The order of the items matters: the rest of the class works with their indices, for example
    // TopMode 1 for the stock lists and ModeBox2 1 for the sector indices.
    auto combo = [&](const char* name, std::initializer_list<QString> items) {
        auto* b = new QComboBox(MarketTopPanel);
        b->setObjectName(QLatin1String(name));
        for (const QString& s : items)
            b->addItem(s);
        return b;
    };
    TopMode = combo("TopMode", {u"マーケット市況一覧"_qs, u"個別銘柄市況一覧"_qs});
    ModeBox1 = combo("ModeBox1", {u"特別気配値銘柄"_qs, u"新高安更新銘柄"_qs, u"ｽﾄｯﾌﾟ高安銘柄"_qs});
    ModeBox2 = combo("ModeBox2", {u"主要指標一覧"_qs, u"業種別指標一覧"_qs});
    MarketBox3 = combo("MarketBox3", {});
    MarketBox1 = combo("MarketBox1", {});
    MarketBox4 = combo("MarketBox4", {});
    // All three boxes carry the same market lines, so one line index means the same market in each
    // of them.
    for (QComboBox* b : {MarketBox3, MarketBox1, MarketBox4})
        for (int l = 0; l < kListMarketLines; ++l)
            b->addItem(ListMarketText(l));
    // The main window's search button of the market view, shown on this strip.
    QWidget* searchPanel = NewSearchPanel(f_, 3, MarketTopPanel, "SearchPanel3");
    f_.WatchSearchButton(3, this, [this] { QVSearch3Click(); });
    const char16_t* radioCaptions[3] = {u"すべて", u"売り気配", u"買い気配"};
    for (int k = 0; k < 3; ++k) {
        MktRadio[size_t(k)] = new QRadioButton(QString::fromUtf16(radioCaptions[k]), MarketTopPanel);
        MktRadio[size_t(k)]->setObjectName(QStringLiteral("MktRadio%1").arg(k));
        // Connected to clicked, which setChecked does not emit, so SelectMarketFilter can move the
        // selection without starting a refill or a request.
        connect(MktRadio[size_t(k)], &QRadioButton::clicked, this, [this, k] { MktRadio1Click(k); });
    }
    SpUpDateBox = new QCheckBox(QStringLiteral("自動更新"), MarketTopPanel);
    SpUpDateBox->setObjectName(QStringLiteral("SpUpDateBox"));
    MsUpDateBox = new QCheckBox(QStringLiteral("自動更新"), MarketTopPanel);
    MsUpDateBox->setObjectName(QStringLiteral("MsUpDateBox"));
    for (QWidget* b : std::initializer_list<QWidget*>{MktRadio[0], MktRadio[1], MktRadio[2], SpUpDateBox, MsUpDateBox})
        LightIndicator(b);
    // Both boxes drive the one Rank timer. The state itself is kept by the frame; SyncUpdateBoxes
    // reads it back to set tick and colour.
    for (QCheckBox* b : {SpUpDateBox, MsUpDateBox})
        connect(b, &QCheckBox::clicked, this, [this, b] {
            f_.SetAutoUpdate(updateBoxOf(b == SpUpDateBox), b->isChecked());
            SyncUpdateBoxes();
            f_.SetTimerEnabled(TFrameTimer::Rank, b->isChecked());
        });
    Panel7 = new QLabel(QStringLiteral(" ---- 現在"), MarketTopPanel);
    Panel7->setObjectName(QStringLiteral("Panel7"));
    SetRoleColour(Panel7, QPalette::WindowText, Qt::white);
    // Reserves room for a five-digit count, so the label is not squeezed below that width when its
    // text changes.
    Panel7->setMinimumWidth(Panel7->fontMetrics().horizontalAdvance(QStringLiteral("99999 銘柄")) + 8);
    row->addWidget(kind);
    for (QWidget* w :
         std::initializer_list<QWidget*>{TopMode, ModeBox1, ModeBox2, MarketBox3, MarketBox1, MarketBox4, searchPanel,
                                         MktRadio[0], MktRadio[1], MktRadio[2], SpUpDateBox, MsUpDateBox})
        row->addWidget(w);
    row->addStretch(1);
    row->addWidget(Panel7);
    v->addWidget(MarketTopPanel);

    Body = new QStackedWidget(MarketPanel);
    Body->setObjectName(QStringLiteral("MarketBody"));
    ListStack = new QStackedWidget(Body);
    ListStack->setObjectName(QStringLiteral("ListPanel"));
    IndexStack = new QStackedWidget(Body);
    IndexStack->setObjectName(QStringLiteral("IndexPanel"));
    // k runs over Tables and view is the matching number: k 0 to 2 give stock views 2 to 4, k 3
    // gives the main indices as view 5, k 4 the sector indices as view 6.
    for (int k = 0; k < 5; ++k) {
        const int view = k + 2;
        QStackedWidget* stack = k < 3 ? ListStack : IndexStack;
        Tables[size_t(k)] = new TTableGridView(stack, view, k < 3 ? RankFieldSlots(view) : IndexFieldSlots(view == 6));
        // Reads the global setting at each call, so a later change of it needs no new set-up of
        // the tables.
        Tables[size_t(k)]->ItemNumbersAsText = [] { return FlagItemDispMethod == 2; };
        stack->addWidget(Tables[size_t(k)]->Grid);
    }
    Body->addWidget(ListStack);
    Body->addWidget(IndexStack);
    // Supplies the charts with the index group chosen in ModeBox2 and the store position behind
    // each table row. After a sort that puts the seventh index on top, row 1 has FillPosition 7
    // and the first cell charts that index.
    MultiChart = new TMultiChartView(Body, [this] {
        // The cells follow the rows of the index list shown.
        TMultiChartView::TSource src;
        const int line = ModeBox2->currentIndex() == 1 ? 1 : 0;
        src.Group = &IndexStore->Groups[size_t(line)];
        src.Sector = line == 1;
        const TTableGridView* t = Tables[size_t(3 + line)];
        for (int r = 1; r <= src.Group->Count; ++r)
            src.Indices.push_back(t->Rows[size_t(r - 1)].FillPosition);
        return src;
    });
    Body->addWidget(MultiChart->Page);
    MultiChart->OnCellAction = [this](int cell, int action) { multiChartAction(cell, action); };
    // The board views' mouse handlers take the multi-chart picture (tag 4); a press there hands the
    // keyboard to the list/chart selector.
    ShareMultiChart(f_, *this, *MultiChart, MktRadio[2]);
    MultiChart->OnPrint = [this] { f_.Screens().Board().PrintBoardView(); };
    v->addWidget(Body, 1);
    // Has to follow the creation of Tables, since each popup link takes a table pointer from it.
    attachToSharedPopup();

    // activated fires for a user's choice only, not for setCurrentIndex. Code that sets a box
    // therefore has to call the matching change method itself, as applyStoredMode and
    // ShortcutAction do.
    connect(TopMode, &QComboBox::activated, this, [this] { TopModeChange(true); });
    connect(ModeBox1, &QComboBox::activated, this, [this] { ModeBox1Change(); });
    connect(ModeBox2, &QComboBox::activated, this, [this] { ModeBox2Change(true); });
    // Choosing a market only stores the line; the list is not asked for here. The next search
    // reads the box.
    for (int k = 0; k < 3; ++k)
        connect(MarketBoxOf(k), &QComboBox::activated, this, [k](int line) {
            int* stored[3] = {&RegInfo.SpecialMarketIndex, &RegInfo.HiLowMarketIndex, &RegInfo.StopHiLowMarketIndex};
            *stored[k] = line;
        });

    // Page 4 of the view stack is the market view.
    f_.InstallViewPage(kMarketView, MarketPanel);
    // Lets eventFilter see the page being shown, at which point the stored mode is applied again.
    MarketPanel->installEventFilter(this);

    // Set-up once (ShowMarketPanel).
    for (TTableGridView* t : Tables)
        t->Setup();
    // A stored line outside 0 to kListMarketLines - 1 falls back to the first line.
    for (int k = 0; k < 3; ++k) {
        const int stored[3] = {RegInfo.SpecialMarketIndex, RegInfo.HiLowMarketIndex, RegInfo.StopHiLowMarketIndex};
        MarketBoxOf(k)->setCurrentIndex(stored[k] >= 0 && stored[k] < kListMarketLines ? stored[k] : 0);
    }
    MktRadio[0]->setChecked(true);
    // Comes after Setup because the mode change sets row counts on the grids and reads their
    // cells.
    applyStoredMode();
    SyncUpdateBoxes();
}

TMarketView::~TMarketView() = default;

// Registers the five tables with the popup shared between views, each with callbacks bound to its
// own index. Without a popup the method leaves early with popup_ null, and SaveTableCsv then
// writes through the table itself.
void TMarketView::attachToSharedPopup()
{
    TSharedTablePopup* popup = popup_ = SharedTablePopup(f_);
    if (!popup)
        return;
    MarketPopup = popup->PopupMenu();
    AutoGet = popup->AutoUpdateAction();
    N38 = popup->CurrentPriceAction();
    ItemNumberItems = popup->ItemNumberActions();
    for (int k = 0; k < 5; ++k) {
        TTableViewLink l;
        l.Table = Tables[size_t(k)];
        // The menu items are shared, so their ticks, texts and visibility are set afresh from this
        // view's state. The current-price item applies to the new high/low and stop high/low lists
        // only and is hidden for the others.
        l.PreparePopup = [this] {
            const int item = ModeBox1->currentIndex();
            const bool lists = TopMode->currentIndex() == 1;
            AutoGet->setChecked(f_.AutoUpdate(updateBoxOf(lists)));
            N38->setVisible(lists && (item == 1 || item == 2));
            N38->setText(item == 1 ? QStringLiteral("現在値が新高安のみ表示")
                                   : QStringLiteral("現在値がｽﾄｯﾌﾟ高安のみ表示"));
            N38->setChecked((item == 1 ? RegInfo.hiLowNow : RegInfo.StphiLowNow) == 1);
        };
        l.AutoUpdate = [this](bool) { AutoGetClick(); };
        l.CurrentPrice = [this] { N38Click(); };
        l.Title = [this, k] { return k < 3 ? ModeBox1->itemText(k) : ModeBox2->itemText(k - 3); };
        l.CodeListTitle = [this, k] {
            return TableCodeListTitle(k + 2, k < 3 ? std::max(MarketBoxOf(k)->currentIndex(), 0) : 0, 0);
        };
        if (k < 3) {
            // Unlike Refill below, a change of item numbers does not go to the server when the
            // held records belong to another list.
            l.ItemNumbersChanged = [this, k] {
                // The list is refilled when the held records are its own.
                if (RankListState.TableKind == k + 2)
                    FillMarketList(k);
            };
            // The shared record table holds one list at a time. If TableKind names another one,
            // its records cannot be used for this table and a search is started instead.
            l.Refill = [this, k] {
                if (RankListState.TableKind == k + 2)
                    FillMarketList(k);
                else
                    QVSearch3Click();
            };
        } else {
            l.Refill = [this, k] { FillIndexTable(k - 3); };
            // The chart cells follow the row order, so a sort has to reach them too while the
            // charts are on display.
            l.Sorted = [this] {
                if (IndexDisplayMode == 1)
                    MultiChart->RedrawMultiChart(false);
            };
        }
        popup->AttachTableView(k + 2, std::move(l));
    }
}

// Called by ModeBox1Change and ModeBox2Change once State has its new value; 255 and other values
// outside 2 to 6 are not passed on.
void TMarketView::syncTableState()
{
    // The shared popup acts on the list shown while this view is the main window's.
    if (f_.ViewPageShown(MarketPanel) && State >= 2 && State <= 6)
        if (TBoardServices* b = BoardServices())
            b->SetListTableState(State);
}

// The box names do not follow the list numbers: list 0 uses MarketBox3, list 1 MarketBox1 and list
// 2 MarketBox4. Going through this method keeps that mapping in one place.
QComboBox* TMarketView::MarketBoxOf(int k) const { return k == 0 ? MarketBox3 : k == 1 ? MarketBox1 : MarketBox4; }

// Null when State names no list, as after ModeBox1Change found no selection, so callers have to
// test the result. State 2 gives Tables[0] and State 6 gives Tables[4].
TTableGridView* TMarketView::shownTable() const
{
    return State >= 2 && State <= 6 ? Tables[size_t(State - 2)] : nullptr;
}

// Brings the controls back in line with the settings whenever the page appears. The event is still
// passed to the base class, so the panel handles it as usual.
bool TMarketView::eventFilter(QObject* o, QEvent* e)
{
    if (o == MarketPanel && e->type() == QEvent::Show) {
        applyStoredMode();
        SyncUpdateBoxes();
    }
    return QObject::eventFilter(o, e);
}

// Sets the three mode boxes first, since TopModeChange reads them to pick the list. Stored values
// out of range become 0, and passing false keeps this from starting a request, so it can run on
// every show.
void TMarketView::applyStoredMode()
{
    const int mode = RegInfo.TopMode == 1 ? 1 : 0;
    TopMode->setCurrentIndex(mode);
    const int item = RegInfo.MarketItemNo;
    ModeBox1->setCurrentIndex(item >= 0 && item < 3 ? item : 0);
    ModeBox2->setCurrentIndex(RegInfo.ModeBox2 == 1 ? 1 : 0);
    TopModeChange(false);
}

// Copies the frame's two auto-update states into the boxes. setChecked does not emit clicked, so
// this cannot loop back into the handlers that call it.
void TMarketView::SyncUpdateBoxes()
{
    const TChartColors c = f_.MainChartColors();
    for (auto [box, on] : {std::pair{SpUpDateBox, f_.AutoUpdate(TAutoUpdate::MarketLists)},
                           std::pair{MsUpDateBox, f_.AutoUpdate(TAutoUpdate::MarketIndices)}}) {
        box->setChecked(on);
        SetRoleColour(box, QPalette::WindowText, toQColor(on ? c[35] : c[34]));
    }
}

// Marks one radio without acting on it; the caller decides whether anything is refilled. Choices
// outside 0 to 2 leave the radios untouched.
void TMarketView::SelectMarketFilter(int choice)
{
    if (choice < 0 || choice > 2)
        return;
    MktRadio[size_t(choice)]->setChecked(true);
    for (int k = 0; k < 3; ++k)
        SetRoleColour(MktRadio[size_t(k)], QPalette::WindowText, k == choice ? Qt::red : Qt::cyan);
}

// Switches the strip and the body between indices and stock lists. catchUp is true only for the
// user's own choice in the box; ShortcutAction passes false because it ends with a search of its
// own.
void TMarketView::TopModeChange(bool catchUp)
{
    const int mode = TopMode->currentIndex() == 1 ? 1 : 0;
    RegInfo.TopMode = mode;
    if (mode == 0) {
        // The setting is in seconds, the timer in milliseconds, with a floor of one second: a
        // stored 0 gives 1000.
        f_.SetTimerInterval(TFrameTimer::Rank, std::max(RegInfo.MshiInterval, 1) * 1000);
        showIndexPage();
        for (QWidget* w : std::initializer_list<QWidget*>{Panel7, ModeBox1, MarketBox3, MarketBox1, MarketBox4,
                                                          MktRadio[0], SpUpDateBox})
            w->hide();
        ModeBox2->show();
        MsUpDateBox->show();
        // showIndexPage has already redrawn the charts if they are on display, and their source
        // reads ModeBox2 itself, so false avoids drawing them twice.
        ModeBox2Change(false);
        // In index mode radios 1 and 2 serve as the table/chart switch instead of a filter, which
        // is why their captions change and radio 0 is hidden.
        MktRadio[1]->setText(QStringLiteral("一覧表示"));
        MktRadio[2]->setText(QStringLiteral("チャート"));
        MktRadio[1]->show();
        MktRadio[2]->show();
        SelectMarketFilter(IndexDisplayMode == 1 ? 2 : 1);
    } else {
        // Stock lists are held to at least 30 seconds between requests: a stored 10 gives 30000
        // ms.
        f_.SetTimerInterval(TFrameTimer::Rank, std::max(RegInfo.RankInterval, 30) * 1000);
        Body->setCurrentWidget(ListStack);
        ModeBox2->hide();
        MsUpDateBox->hide();
        Panel7->show();
        ModeBox1->show();
        // Also restores the radio captions that index mode replaced and shows the one market box
        // belonging to the list.
        ModeBox1Change();
        for (QRadioButton* r : MktRadio)
            r->show();
        SpUpDateBox->show();
    }
    SyncUpdateBoxes();
    if (!catchUp)
        return;
    // The list shown is asked for now when its interval is up, else when it will be.
    const bool box = f_.AutoUpdate(updateBoxOf(mode != 0));
    if (!box)
        return;
    const ReceiptGroup group = mode == 0 ? RcIndices : RcMarketLists;
    const int seconds = mode == 0 ? RegInfo.MshiInterval : RegInfo.RankInterval;
    // A non-zero result is the remaining wait in milliseconds and becomes the timer's interval for
    // the next tick. Zero means the data is due, so the search runs at once.
    if (const uint32_t due = RefreshDueIn(tables_.ReceiptTicks[size_t(group)].load(), seconds, GetTickCount())) {
        f_.SetTimerInterval(TFrameTimer::Rank, int(due));
        f_.SetTimerEnabled(TFrameTimer::Rank, true);
    } else {
        QVSearch3Click();
    }
}

// Puts the chosen stock list on screen from what is already held, without a request. Row count,
// filter and market box are kept per list, so switching back and forth loses none of them.
void TMarketView::ModeBox1Change()
{
    const int k = ModeBox1->currentIndex();
    // currentIndex is -1 without a selection. State 255 then makes shownTable return null, so no
    // table is acted on.
    if (k < 0 || k > 2) {
        State = 255;
        return;
    }
    RegInfo.MarketItemNo = k;
    TTableGridView* t = Tables[size_t(k)];
    ListStack->setCurrentWidget(t->Grid);
    TStringGrid* g = t->Grid;
    // ListRowCounts includes the heading row. Two rows, the heading and one data row, are the
    // least the grid is given.
    g->SetRowCount(ListRowCounts[size_t(k)] > 1 ? ListRowCounts[size_t(k)] : 2);
    // A list with no records received and only the minimum rows shows the text for -1 rather than
    // a count. Otherwise the heading is taken off: 41 rows are shown as 40.
    if (RankListState.RecordCounts[size_t(k + 1)] == 0 && g->RowCount() == 2)
        Panel7->setText(ListCountText(-1));
    else
        Panel7->setText(ListCountText(g->RowCount() - 1));
    // A table that was never filled is given 30 rows, so it appears as an empty form instead of a
    // single line.
    if (ListRowCounts[size_t(k)] > 1 && g->RowCount() == 2 && !t->Filled)
        g->SetRowCount(30);
    MktRadio[1]->setText(QString::fromUtf16(kRadioCaptions[k][0]));
    MktRadio[2]->setText(QString::fromUtf16(kRadioCaptions[k][1]));
    for (int m = 0; m < 3; ++m)
        MarketBoxOf(m)->setVisible(m == k);
    SelectMarketFilter(MarketFilter[size_t(k)]);
    // With nothing in the first data row there is no list to name, so the title stays empty.
    MarketListTitle = g->Cell(0, 1).isEmpty() ? QString() : ModeBox1->currentText();
    // Set before syncTableState, which passes this value on to the board services.
    State = k + 2;
    syncTableState();
    g->InvalidateGrid();
}

// Selects the main or sector index table. The grid in IndexStack is switched even while the charts
// cover it, so the right table is there when the user returns to it. fromBox asks for the charts
// to be redrawn with the new group.
void TMarketView::ModeBox2Change(bool fromBox)
{
    const int line = ModeBox2->currentIndex() == 1 ? 1 : 0;
    RegInfo.ModeBox2 = line;
    TTableGridView* t = Tables[size_t(3 + line)];
    IndexStack->setCurrentWidget(t->Grid);
    if (t->Grid->RowCount() == 2)
        t->Grid->SetRowCount(30);
    for (int m = 0; m < 3; ++m)
        MarketBoxOf(m)->hide();
    State = 5 + line;
    syncTableState();
    if (fromBox && IndexDisplayMode == 1)
        MultiChart->RedrawMultiChart(true);
}

void TMarketView::showIndexPage()
{
    if (IndexDisplayMode == 1) {
        Body->setCurrentWidget(MultiChart->Page);
        MultiChart->RedrawMultiChart(MultiChart->LaidOutCount < 0);
    } else {
        Body->setCurrentWidget(IndexStack);
    }
}

// Sends the request for the list chosen by the boxes and returns; the grid is filled later by
// DataArrived.
void TMarketView::QVSearch3Click()
{
    // Asked for while the view is being shown: the stored mode and lists first.
    if (!MarketPanel->isVisible())
        applyStoredMode();
    const int mode = TopMode->currentIndex() == 1 ? 1 : 0;
    // One request of a data group at a time; the running one keeps the controls as they are.
    if ((mode == 1 && RankBusy) || (mode == 0 && IndexBusy))
        return;
    // Timer and button are switched off together so that neither starts another search while this
    // one is under way. They are not switched on again here.
    f_.SetTimerEnabled(TFrameTimer::Rank, false);
    f_.SetSearchEnabled(3, false);
    if (mode == 1) {
        const int k = std::clamp(ModeBox1->currentIndex(), 0, 2);
        // Remembers the selected row before the refill; DataArrived goes back to it if the new
        // list is long enough.
        Tables[size_t(k)]->RowMemory = Tables[size_t(k)]->Grid->Row();
        RequestServerData(kListModes[k], ListMarketCode(std::max(MarketBoxOf(k)->currentIndex(), 0)), 0, 0, QString(),
                          f_.Handle());
    } else {
        // The server date is asked for ahead of the index data as long as none is held.
        if (tables_.ServerDate.isEmpty())
            RequestServerDate(f_.Handle());
        RequestServerData(ModeBox2->currentIndex() == 1 ? TRecvMode::SectorIndices : TRecvMode::MainIndices, 0, 0, 0,
                          QString(), f_.Handle());
    }
}

// Handles a click in both roles of the radios: table/chart switch for the indices, filter for the
// stock lists.
void TMarketView::MktRadio1Click(int radio)
{
    for (QRadioButton* r : MktRadio)
        SetRoleColour(r, QPalette::WindowText, Qt::cyan);
    if (MktRadio[size_t(radio)]->isChecked())
        SetRoleColour(MktRadio[size_t(radio)], QPalette::WindowText, Qt::red);
    if (TopMode->currentIndex() != 1) {
        // The index lists as a table or as the multi-chart.
        IndexDisplayMode = radio == 2 ? 1 : 0;
        showIndexPage();
        return;
    }
    const int k = std::clamp(ModeBox1->currentIndex(), 0, 2);
    // The filter is applied to held records on this side, so no request is needed as long as those
    // records belong to the list shown.
    MarketFilter[size_t(k)] = radio;
    if (RankListState.TableKind == State)
        FillMarketList(k);
    else
        QVSearch3Click();
}

void TMarketView::AutoGetClick()
{
    // The box of the top mode shown takes the item's state and acts as clicked.
    const bool lists = TopMode->currentIndex() == 1;
    f_.SetAutoUpdate(updateBoxOf(lists), AutoGet->isChecked());
    SyncUpdateBoxes();
    f_.SetTimerEnabled(TFrameTimer::Rank, AutoGet->isChecked());
}

// Flips the current-price setting of list 1 or 2 and rebuilds the list with it. Special quotes
// have no such setting and leave early.
void TMarketView::N38Click()
{
    const int k = ModeBox1->currentIndex();
    if (k == 1)
        RegInfo.hiLowNow = RegInfo.hiLowNow == 1 ? 0 : 1;
    else if (k == 2)
        RegInfo.StphiLowNow = RegInfo.StphiLowNow == 1 ? 0 : 1;
    else
        return;
    if (RankListState.TableKind == State)
        FillMarketList(k);
    else
        QVSearch3Click();
    // The setting changes which records are listed, so marks made on the former rows are dropped.
    Tables[size_t(k)]->Marks.fill(false);
}

// Decodes the records, picks those passing filter and now, writes them as rows and returns how
// many were listed. Everything it needs comes in as arguments, so it does not depend on a
// TMarketView. BeginUpdate and EndUpdate enclose the sort as well, so a return added between them
// would leave the grid in update state.
int FillMarketListGrid(TTableGridView& t, int view, std::span<const TRankRec> records, int filter, int now,
                       int itemMethod)
{
    TStringGrid* g = t.Grid;
    std::vector<TRankFields> recs;
    recs.reserve(records.size());
    for (const TRankRec& r : records)
        recs.push_back(ReadRankRec(r, view));
    // The result holds positions in recs, not records: row r shows recs[listed[r - 1]].
    const std::vector<int> listed = SelectListRecords(recs, view, filter, now);
    // Row 0 is the heading, which leaves kTableRowCount - 1 rows for records; further ones are cut
    // off.
    const int n = std::min<int>(int(listed.size()), kTableRowCount - 1);
    const std::array<int, kFieldSlots> chars = t.CharsBySlot();
    std::array<int, kFieldSlots> cols{};
    // Cells are addressed by column while the texts come by slot, so the column of each slot is
    // looked up once, before the row loop.
    for (int s = 0; s < kFieldSlots; ++s)
        cols[size_t(s)] = t.ColumnOfSlot(s);
    g->BeginUpdate();
    // 40 records need 41 rows; with none, two rows remain and row 1 is blanked below.
    g->SetRowCount(std::max(n + 1, 2));
    for (int r = 1; r <= n; ++r) {
        const TRankFields& f = recs[size_t(listed[size_t(r - 1)])];
        TTableRow& rec = t.Rows[size_t(r - 1)];
        rec = RankRowRecord(f, view, r);
        const TRankCells cells = RankCellTexts(f, rec, view, chars, itemMethod);
        for (int s = 0; s < kFieldSlots; ++s)
            if (cells.Has[size_t(s)])
                t.PutCell(cols[size_t(s)], r, cells.Text[size_t(s)], cells.Always[size_t(s)]);
    }
    // Clears what an earlier, longer fill left in the row records behind the last one written.
    t.EmptyRowsFrom(n + 1);
    if (n == 0)
        g->ClearRow(1);
    t.Filled = true;
    // The user's sort survives every refresh.
    t.ApplySort();
    g->EndUpdate();
    return n;
}

// Refills one stock list from the shared record table. The caller has to make sure that the table
// holds this list's records, by TableKind or because they have just arrived.
void TMarketView::FillMarketList(int k)
{
    if (k < 0 || k > 2)
        return;
    const int view = k + 2;
    TTableGridView* t = Tables[size_t(k)];
    // Bounds the span over RankTable: a negative count becomes 0 and one above kRankCapacity is
    // cut. Slot k + 1 belongs to list k.
    const int count = std::clamp<int>(RankListState.RecordCounts[size_t(k + 1)], 0, kRankCapacity);
    const int now = view == 3 ? RegInfo.hiLowNow : view == 4 ? RegInfo.StphiLowNow : 0;
    const int n = FillMarketListGrid(*t, view, {tables_.RankTable.data(), size_t(count)}, MarketFilter[size_t(k)], now,
                                     FlagItemDispMethod);
    // Saved with the heading included, for ModeBox1Change to restore when the list is chosen
    // again.
    ListRowCounts[size_t(k)] = t->Grid->RowCount();
    // The count label belongs to the list on screen, so a fill in the background leaves it alone.
    if (State == view)
        Panel7->setText(ListCountText(n));
    t->Grid->InvalidateGrid();
}

// Entry for server replies. Index modes go to indexArrived, stock lists are handled here, and any
// other mode is ignored.
void TMarketView::DataArrived(TRecvMode mode, int result)
{
    if (mode == TRecvMode::MainIndices || mode == TRecvMode::SectorIndices) {
        indexArrived(mode, result);
        return;
    }
    const int k = listOfMode(mode);
    if (k < 0)
        return;
    if (result == TResultCode::Success) {
        RankListState.RecordCounts[size_t(k + 1)] = tables_.RankCount;
        TTableGridView* t = Tables[size_t(k)];
        if (tables_.RankCount > 0)
            FillMarketList(k);
        else
            t->EmptyRowsFrom(1);
        // Row 0 is the heading and a shorter list may have lost the row: a remembered 12 is not
        // restored in a grid of 8 rows.
        if (t->RowMemory >= 1 && t->RowMemory < t->Grid->RowCount())
            t->Grid->SetRow(t->RowMemory);
        // From here on the held records count as this list's, which lets filter clicks and refills
        // work without a request.
        RankListState.TableKind = k + 2;
        // A late reply fills its own list; the list shown, its box and radios stay as they are.
        if (State == k + 2)
            MarketListTitle = ModeBox1->currentText();
    }
    // Done for failed replies too, so an error does not leave the controls locked.
    for (QWidget* w : std::initializer_list<QWidget*>{ModeBox1, MktRadio[0], MktRadio[1], MktRadio[2], TopMode,
                                                      ModeBox2, MarketBox1, MarketBox3, MarketBox4})
        w->setEnabled(true);
    // Switched off in the frame before SyncUpdateBoxes runs, so the box shows the change straight
    // away.
    if (tables_.RefreshStopped)
        f_.SetAutoUpdate(TAutoUpdate::MarketLists, false);
    SyncUpdateBoxes();
}

void TMarketView::indexArrived(TRecvMode mode, int result)
{
    if (result == TResultCode::Success) {
        const bool sector = mode == TRecvMode::SectorIndices;
        const auto* header = sector ? tables_.SectorIndexHeader.data() : tables_.MainIndexHeader.data();
        const auto* recs = sector ? tables_.SectorIndexTable[0].b.data() : tables_.MainIndexTable[0].b.data();
        const size_t size = sector ? sizeof(tables_.SectorIndexTable) : sizeof(tables_.MainIndexTable);
        // recs starts at the bytes of the first record and size spans the whole table. The store
        // must be renewed first, because FillIndexTable reads from it and not from the received
        // tables.
        ResetIndexPriceStore(*IndexStore, sector, {header, size_t(kIndexHeadSize)}, {recs, size},
                             sector ? tables_.SectorIndexCount : tables_.MainIndexCount);
        // Each reply fills its own list, whichever is shown.
        FillIndexTable(sector ? 1 : 0);
        // Follows the fill because the charts take their order from the FillPosition values set
        // there.
        MultiChart->RedrawMultiChart(false);
        for (QWidget* w : std::initializer_list<QWidget*>{ModeBox1, MktRadio[0], MktRadio[1], MktRadio[2], TopMode,
                                                          ModeBox2, MarketBox1, MarketBox3, MarketBox4})
            w->setEnabled(true);
    }
    SyncUpdateBoxes();
}

// Writes new values into the index rows while keeping the user's sort order: each row looks up its
// own record through FillPosition instead of being filled in store order and sorted again.
void TMarketView::FillIndexTable(int group)
{
    const TIndexGroup& g = IndexStore->Groups[size_t(group)];
    TTableGridView* t = Tables[size_t(3 + group)];
    TStringGrid* grid = t->Grid;
    const int count = std::clamp(g.Count, 0, kIndexRecords);
    const std::array<int, kFieldSlots> chars = t->CharsBySlot();
    std::array<int, kFieldSlots> cols{};
    for (int s = 0; s < kFieldSlots; ++s)
        cols[size_t(s)] = t->ColumnOfSlot(s);
    grid->BeginUpdate();
    grid->SetRowCount(std::max(count + 1, 2));
    for (int r = 1; r <= count; ++r) {
        TTableRow& rec = t->Rows[size_t(r - 1)];
        // A row with FillPosition 7 goes on showing record 7 as long as the code there still
        // matches. With 5 indices in the store, 7 is out of range, and the row is set up anew for
        // the record of its own number r.
        int k = rec.FillPosition;
        // A row follows its index through sorting; set up again when the store holds another one there.
        if (k < 1 || k > count || g.Recs[size_t(k - 1)].CodeNo != rec.CodeNo) {
            k = r;
            const TIndexStoreRec& s = g.Recs[size_t(k - 1)];
            rec = TTableRow{};
            rec.Market = 0;
            rec.CodeNo = s.CodeNo;
            rec.FillPosition = k;
            rec.Name = s.Name;
            rec.CodeText = NumberToCodeText(s.CodeNo);
        }
        // Texts come from record k but go into grid row r; the two differ once the table has been
        // sorted.
        const TIndexCells cells = IndexCellTexts(g, k - 1, group == 1, chars);
        rec.NoData = cells.NoData ? 1 : 0;
        for (int s = 0; s < kFieldSlots; ++s)
            if (cells.Has[size_t(s)])
                t->PutCell(cols[size_t(s)], r, cells.Text[size_t(s)]);
    }
    if (count == 0)
        grid->ClearRow(1);
    t->EmptyRowsFrom(count + 1);
    t->Filled = true;
    grid->EndUpdate();
    grid->InvalidateGrid();
}

// Carries out a keyboard action for page 5: 0 selects an index list, 1 a stock list, 2 toggles
// auto-update. True means there is nothing left to do, also for actions of other pages; false is
// returned only while a search is still running.
bool TMarketView::ShortcutAction(const TKeyAction& a)
{
    if (a.Page != 5 || a.Action > 2)
        return true;
    // Handled ahead of the search check, so auto-update can be toggled during a request.
    if (a.Action == 2) {
        QCheckBox* box = TopMode->currentIndex() == 1 ? SpUpDateBox : MsUpDateBox;
        const TAutoUpdate which = updateBoxOf(box == SpUpDateBox);
        const bool on = !f_.AutoUpdate(which);
        f_.SetAutoUpdate(which, on);
        SyncUpdateBoxes();
        f_.SetTimerEnabled(TFrameTimer::Rank, on);
        return true;
    }
    if (!f_.SearchEnabled(3))
        return false; // once the running request is answered
    if (a.Action == 0) {
        TopMode->setCurrentIndex(0);
        TopModeChange(false);
        if (a.Choice1 <= 1) {
            ModeBox2->setCurrentIndex(a.Choice1);
            ModeBox2Change(true);
        }
    } else {
        TopMode->setCurrentIndex(1);
        TopModeChange(false);
        // A Choice1 above 2 keeps the list already selected, and a Choice2 beyond the market lines
        // keeps its market.
        if (a.Choice1 <= 2) {
            ModeBox1->setCurrentIndex(a.Choice1);
            ModeBox1Change();
            if (a.Choice2 < kListMarketLines)
                MarketBoxOf(a.Choice1)->setCurrentIndex(a.Choice2);
        }
    }
    // The change methods above have stored the choice in RegInfo, so the applyStoredMode that runs
    // here for a hidden panel brings back the same list.
    QVSearch3Click();
    return true;
}

// Maps a chart cell to its index code and opens news, a separate window or the chart screen for
// it. Cells beyond the last index are ignored.
void TMarketView::multiChartAction(int cell, int action)
{
    const std::vector<int32_t> codes = MarketChartIndices();
    if (cell < 0 || cell >= int(codes.size()))
        return;
    const int32_t code = codes[size_t(cell)];
    const QString text = PadZeroLeft(QString::number(code), 4);
    if (action == -1) {
        f_.ActivateNewsReader(1, code, 0);
    } else if (ActionOpensWindow(action)) {
        f_.OpenChartWindowFor(code, 0, ChartKindOfCode(action), text);
    } else if (const int kind = ActionChartKind(action); kind >= 0 && action != 7) {
        // The index in the chart screen, stepping through the indices of this list.
        if (!f_.SearchEnabled(4))
            return;
        ShowInChartView(f_, code, text, 0, kind, State, TableCodeListTitle(State, 0, 0));
    }
}

std::vector<int> TMarketView::SelectedRows() const
{
    const TTableGridView* t = shownTable();
    return t ? t->SelectedRows() : std::vector<int>{};
}

// listKind uses the numbering of State. Kinds 2 to 4 give the saved grid row count, heading
// included; 5 and 6 give the number of records in the store.
int TMarketView::ListCount(int listKind) const
{
    if (listKind >= 2 && listKind <= 4)
        return ListRowCounts[size_t(listKind - 2)];
    if (listKind == 5 || listKind == 6)
        return IndexStore->Groups[size_t(listKind - 5)].Count;
    return 0;
}

// Rows count from 1 because 0 is the heading. A row out of range, an empty row or no list shown
// gives a default result.
TChartCodeRow TMarketView::ListRow(int row) const
{
    const TTableGridView* t = shownTable();
    if (!t || row < 1 || row > kTableRowCount)
        return {};
    const TTableRow& r = t->Rows[size_t(row - 1)];
    if (r.IsEmpty())
        return {};
    return {r.CodeNo, r.Market, r.CodeText, r.Field26};
}

// Hands out pointers into the table itself, so a change made through them acts directly on the
// list shown.
TTableGridRef TMarketView::CurrentTableGrid()
{
    TTableGridView* t = shownTable();
    return t ? TTableGridRef{t->Grid, &t->Marks} : TTableGridRef{};
}

// Covers all five tables, not just the one shown, so the layouts of hidden lists are saved as
// well.
void TMarketView::PutTableLayouts(TSettingsSaveState& state) const
{
    for (const TTableGridView* t : Tables)
        t->PutLayout(state);
}

bool TMarketView::SaveTableCsv(const QString& path)
{
    const TTableGridView* t = shownTable();
    if (!t)
        return false;
    return popup_ ? popup_->SaveGridCsv(t, path) : t->SaveCsv(path);
}

// Both conditions are needed: IndexDisplayMode keeps its value while the stock lists are on
// screen.
bool TMarketView::MarketChartMode() const { return TopMode->currentIndex() == 0 && IndexDisplayMode == 1; }

// Codes in the order of the chart cells. It walks the rows just as the source given to MultiChart
// does, and the two have to stay in step for multiChartAction to pick the index that was clicked.
std::vector<int32_t> TMarketView::MarketChartIndices() const
{
    std::vector<int32_t> codes;
    const TMultiChartView::TSource src = [&] {
        const int line = ModeBox2->currentIndex() == 1 ? 1 : 0;
        TMultiChartView::TSource s;
        s.Group = &IndexStore->Groups[size_t(line)];
        for (int r = 1; r <= s.Group->Count; ++r)
            s.Indices.push_back(Tables[size_t(3 + line)]->Rows[size_t(r - 1)].FillPosition);
        return s;
    }();
    // Positions count from 1, so 3 reads Recs[2]; rows without a valid position are skipped.
    for (int k : src.Indices)
        if (k >= 1 && k <= src.Group->Count)
            codes.push_back(src.Group->Recs[size_t(k - 1)].CodeNo);
    return codes;
}

// The constructor makes the frame's window the QObject parent, so Qt deletes the view along with
// the window and the returned pointer must not be deleted while that parent owns it.
TMarketView* InstallMarketView(TMainFrameLink& frame)
{
    auto* v = new TMarketView(frame);
    frame.AttachScreen(static_cast<TMarketScreen*>(v));
    return v;
}

} // namespace qv
