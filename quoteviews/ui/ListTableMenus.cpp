// The list table's popup and what the user reaches through it and the mouse: column menus and
// resets, view settings, the double-click action, charts, company page, home page and news of
// the marked stocks, the board commands on the marked rows, printing and the CSV file.
#include "quoteviews/ui/ListTable.h"

#include "quoteviews/engine/BoardRules.h"
#include "quoteviews/engine/TableRowsList.h"
#include "quoteviews/ui/BackgroundSheet.h"

#include "chartscreens/ui/ChartScreenMenus.h"
#include "core/vocabulary/ChartMode.h"
#include "core/settings/GridFont.h"
#include "core/numbers/NumberText.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "core/codes/StockCodes.h"
#include "core/ui/QVPrint.h"
#include "mainwin/ui/ChartCodeSteps.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/MainFrameLink.h"
#include "chart/model/RirarDraw.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Image.h"
#include "platform/forms/Forms.h"
#include "platform/grid/StringGrid.h"
#include "platform/print/Printer.h"
#include "platform/sys/Process.h"
#include "platform/text/Format.h"
#include "quoteviews/ui/TableGridView.h"
#include "core/vocabulary/MarketDigit.h"

#include <vector>

#include <QActionGroup>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QUrl>

namespace qv {

namespace {

// Height in pixels of the upper splitter pane after "初期状態に戻す"; the same value is stored in
// RegInfo.TableSplitH.
constexpr int kDefaultListHeight = 374;

struct TNamedItem {
    int Tag;
    const char16_t* Caption;
};

// The double-click actions of the shared table, as this menu's items.
std::vector<TNamedItem> gwcItems()
{
    std::vector<TNamedItem> out;
    // The action code becomes the item's tag, so it ends up in the object name ("NGwc7" for code
    // 7) and is what NGwcClick stores.
    for (const TActionCaption& a : kDoubleClickActions)
        out.push_back({a.Code, a.Caption});
    return out;
}

QString listTitle(int listNo)
{
    // Numbers 1 to 254 are shown padded to two places, so list 7 gives "[ 7番]"; any other number
    // gives the plain title.
    return listNo >= 1 && listNo <= 254 ? QStringLiteral("一覧表示 ") + Format("[%2d番]", {listNo})
                                        : QStringLiteral("一覧表示");
}

} // namespace

// Creates the items and their connections; what is visible, enabled or checked is decided anew by
// GridPopupPopup at each opening. The object names set here are keys: GridMenuItem finds the
// settings items by them, so renaming one breaks its lookup.
void TListTable::buildGridPopup()
{
    GridPopup = new QMenu(TablePanel);
    GridPopup->setObjectName(QStringLiteral("GridPopup"));
    auto item = [this](QMenu* m, const QString& caption, const char* name) {
        QAction* a = m->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    auto sub = [this](const QString& caption, const char* name) {
        QMenu* m = GridPopup->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name));
        return m;
    };
    // Makes one exclusive group of checkable items named prefix plus tag. The handlers hang on
    // triggered, which setChecked does not emit, so GridPopupPopup can set the checks without
    // running a setting's handler.
    auto radios = [this](QMenu* m, const QString& prefix, const std::vector<TNamedItem>& items,
                         void (TListTable::*handler)(int)) {
        auto* g = new QActionGroup(m);
        for (const TNamedItem& it : items) {
            QAction* a = m->addAction(QString::fromUtf16(it.Caption));
            a->setObjectName(prefix + QString::number(it.Tag));
            a->setCheckable(true);
            a->setData(it.Tag);
            g->addAction(a);
            // The tag is copied because the lambda outlives the loop variable and the item list.
            const int tag = it.Tag;
            connect(a, &QAction::triggered, this, [this, handler, tag] { (this->*handler)(tag); });
        }
    };

    N46 = item(GridPopup, QStringLiteral("全銘柄選択"), "N46");
    connect(N46, &QAction::triggered, this, [this] {
        // The current table is looked up at click time, since one menu serves the grids of several
        // views.
        SelectAllTableRows({CurrentTable()->Grid, &CurrentTable()->Marks});
    });
    AutoUpdateItem = item(GridPopup, QStringLiteral("自動更新"), "AutoGet");
    AutoUpdateItem->setCheckable(true);
    connect(AutoUpdateItem, &QAction::triggered, this, [this] {
        // A checkable action has already flipped when triggered arrives, so isChecked() is the
        // state the user has just chosen.
        if (link().AutoUpdate)
            link().AutoUpdate(AutoUpdateItem->isChecked());
    });
    QMenu* chart = sub(QStringLiteral("ﾁｬｰﾄ表示"), "NChartMenu");
    // The submenu's own action is kept so that GridPopupPopup can hide or disable the whole
    // submenu through it.
    NChart = chart->menuAction();
    QMenu* rirar = sub(QStringLiteral("新しいｳｨﾝﾄﾞｳでﾁｬｰﾄ表示"), "NGoRirarMenu");
    NGoRirar = rirar->menuAction();
    // One pass fills both chart submenus, so the same mode number k reaches N11Click for the main
    // window and GoTablRirar0Click for a new window.
    for (int k = 0; k < kChartModes; ++k) {
        QAction* a = chart->addAction(ChartModeName(k));
        a->setObjectName(QStringLiteral("N11_%1").arg(k));
        connect(a, &QAction::triggered, this, [this, k] { N11Click(k); });
        QAction* b = rirar->addAction(ChartModeName(k));
        b->setObjectName(QStringLiteral("GoTablRirar%1").arg(k));
        connect(b, &QAction::triggered, this, [this, k] { GoTablRirar0Click(k); });
    }
    GoCompanyInfo2 = item(GridPopup, QStringLiteral("企業情報表示"), "GoCompanyInfo2");
    connect(GoCompanyInfo2, &QAction::triggered, this, [this] { GoCompanyInfoClick(); });
    GHomePage = item(GridPopup, QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞ表示"), "GHomePage");
    connect(GHomePage, &QAction::triggered, this, [this] { GHomePageClick(); });
    NNews2 = item(GridPopup, QStringLiteral("関連ﾆｭｰｽ表示"), "NNews2");
    connect(NNews2, &QAction::triggered, this, [this] { NNews2Click(); });
    NBoardShow = item(GridPopup, QStringLiteral("ボード表示"), "NBoardShow");
    NListShow = item(GridPopup, QStringLiteral("一覧表示"), "NListShow");
    NAlarmStop2 = item(GridPopup, QStringLiteral("ｱﾗｰﾑ停止"), "NAlarmStop2");
    NDelete2 = item(GridPopup, QStringLiteral("消去"), "NDelete2");
    NAllClear2 = item(GridPopup, QStringLiteral("全銘柄消去"), "NAllClear2");
    connect(NBoardShow, &QAction::triggered, this, [this] { f_.Screens().Board().NJIchiranClick(0); });
    connect(NListShow, &QAction::triggered, this, [this] { f_.Screens().Board().NJIchiranClick(1); });
    connect(NAlarmStop2, &QAction::triggered, this, [this] { f_.Screens().Board().StopAlarmClick(1); });
    connect(NDelete2, &QAction::triggered, this, [this] { f_.Screens().Board().Delete1Click(1); });
    connect(NAllClear2, &QAction::triggered, this, [this] { f_.Screens().Board().NAllClearClick(1); });
    // Kept as a member because GridPopupPopup hides it when none of the items it tests above it
    // are visible.
    SelectionSeparator = GridPopup->addSeparator();

    // Both column submenus start empty; BuildColumnMenu fills them from the columns of the current
    // grid.
    ColumnDeleteMenu = sub(QStringLiteral("列を削除"), "ColumnDeleteMenu");
    ColumnShowMenu = sub(QStringLiteral("列を表示"), "ColumnShowMenu");
    TableMenuItem0s = item(GridPopup, QStringLiteral("初期状態に戻す"), "TableMenuItem0s");
    TableMenuItem1s = item(GridPopup, QStringLiteral("順番を元に戻す"), "TableMenuItem1s");
    TableMenuItem2s = item(GridPopup, QStringLiteral("列幅を元に戻す"), "TableMenuItem2s");
    connect(TableMenuItem0s, &QAction::triggered, this, [this] { TableMenuItem0sClick(); });
    connect(TableMenuItem1s, &QAction::triggered, this, [this] { TableMenuItem1sClick(); });
    connect(TableMenuItem2s, &QAction::triggered, this, [this] { TableMenuItem2sClick(); });
    GridPopup->addSeparator();

    N5Menu = sub(QStringLiteral("文字サイズ"), "N5Menu");
    // Tags 1 to 5 stand for the stored size numbers -2 to 2: N5Click saves tag - 3, and
    // GridPopupPopup adds 3 to find the item again.
    radios(N5Menu, QStringLiteral("N5_"), {{5, u"最大"}, {4, u"大"}, {3, u"中"}, {2, u"小"}, {1, u"最小"}},
           &TListTable::N5Click);
    N23Menu = sub(QStringLiteral("文字の太さ"), "N23Menu");
    radios(N23Menu, QStringLiteral("N23_"), {{1, u"太字"}, {0, u"細字"}}, &TListTable::N23Click);
    N33Menu = sub(QStringLiteral("行の高さ"), "N33Menu");
    radios(N33Menu, QStringLiteral("N33_"), {{3, u"大"}, {2, u"中"}, {1, u"小"}}, &TListTable::N33Click);
    N14Menu = sub(QStringLiteral("背景色の設定"), "N14Menu");
    radios(N14Menu, QStringLiteral("N14_"), {{0, u"背景を暗くする"}, {1, u"背景を明るくする"}}, &TListTable::N14Click);

    ItemNumberMenu = sub(QStringLiteral("項番説明方法変更"), "ItemNumberMenu");
    // This group is built without radios because its two actions also go into ItemNumberItems,
    // which ItemNumberActions hands to the other views.
    auto* group = new QActionGroup(ItemNumberMenu);
    const char16_t* captions[2] = {u"数字で表示", u"文章で表示"};
    for (int tag = 0; tag < 2; ++tag) {
        QAction* a = ItemNumberMenu->addAction(QString::fromUtf16(captions[tag]));
        a->setObjectName(QStringLiteral("N20_%1").arg(tag));
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, tag] { N20Click(tag); });
        ItemNumberItems[size_t(tag)] = a;
    }

    NGwcMenu = sub(QStringLiteral("ﾀﾞﾌﾞﾙｸﾘｯｸ時の動作設定"), "NGwcMenu");
    radios(NGwcMenu, QStringLiteral("NGwc"), gwcItems(), &TListTable::NGwcClick);
    N151Menu = sub(QStringLiteral("ﾗﾝｷﾝｸﾞ銘柄数変更"), "N151Menu");
    // The tag is an index, not the number of stocks: choosing 50 passes 2 to N151Click.
    radios(N151Menu, QStringLiteral("N151_"), {{0, u" 15"}, {1, u" 30"}, {2, u" 50"}, {3, u"100"}},
           &TListTable::N151Click);
    N38 = item(GridPopup, QStringLiteral("今現在の新高安値で表示"), "N38");
    N38->setCheckable(true);
    connect(N38, &QAction::triggered, this, [this] {
        if (link().CurrentPrice)
            link().CurrentPrice();
    });
    GridPopup->addSeparator();
    Print4 = item(GridPopup, QStringLiteral("印刷"), "Print4");
    connect(Print4, &QAction::triggered, this, [this] { Print4Click(); });
    SaveCSV2 = item(GridPopup, QStringLiteral("ﾃﾞｰﾀをCSVで保存"), "SaveCSV2");
    connect(SaveCSV2, &QAction::triggered, this, [this] { SaveCSV2Click(); });
}

// Searches the seven settings submenus by object name and returns null when nothing matches.
// Several callers use the result without a test, so they must have checked the tag's range first.
// The column and chart submenus are not searched.
QAction* TListTable::GridMenuItem(const QString& name) const
{
    for (QMenu* m : {N5Menu, N23Menu, N33Menu, N14Menu, NGwcMenu, N151Menu, ItemNumberMenu})
        for (QAction* a : m->actions())
            if (a->objectName() == name)
                return a;
    return nullptr;
}

// ---- the grids that share the popup ----

int TListTable::viewNo() const { return CurrentTable()->View; }

QString TListTable::codeListTitle() const
{
    // The other views supply their title through their link, and an empty string results when the
    // link has no such function. View 0 builds it from the current board list number.
    if (viewNo() != 0)
        return link().CodeListTitle ? link().CodeListTitle() : QString();
    return listTitle(f_.BoardListNo());
}

// The index comes from the View of the current table and not from TableState, so with TableState
// 255 the link is that of the list's own table.
const TTableViewLink& TListTable::link() const { return Views[size_t(viewNo())]; }

// Resolves the grid the shared popup and handlers act on. With TableState 255, or for a view that
// has attached no table, the result is the list's own Table, so callers need no null test.
TTableGridView* TListTable::CurrentTable() const
{
    if (TableState >= 0 && TableState < int(Views.size()) && Views[size_t(TableState)].Table)
        return Views[size_t(TableState)].Table;
    return Table;
}

void TListTable::AttachTableView(int view, TTableViewLink l)
{
    // View 0 belongs to the list itself and cannot be attached here; a link without a table is
    // ignored as well.
    if (view < 1 || view >= int(Views.size()) || !l.Table)
        return;
    // The flag is read at each call, so a change of the item-number setting reaches an attached
    // table without attaching it again.
    l.Table->ItemNumbersAsText = [] { return FlagItemDispMethod == 2; };
    // A link without a Sorted function leaves the table's present OnSorted in place.
    if (l.Sorted)
        l.Table->OnSorted = l.Sorted;
    // The link is moved from here on, so the next line must take the table from Views and not from
    // l.
    Views[size_t(view)] = std::move(l);
    attachHandlers(Views[size_t(view)].Table);
}

// The handlers capture their own table, but the actions they start work on CurrentTable(). Each
// handler therefore returns without effect when its table is not the current one; otherwise a
// click in one grid would change another.
void TListTable::attachHandlers(TTableGridView* t)
{
    t->OnPopup = [this, t](int x, int y) {
        if (CurrentTable() != t)
            return;
        // The items must be prepared before the menu opens, because the popup is shared and still
        // carries the state of the view it was last opened for.
        GridPopupPopup();
        Popup(GridPopup, t->Grid->viewport()->mapToGlobal(QPoint(x, y)));
    };
    t->OnHideColumn = [this, t](int col) {
        if (CurrentTable() != t)
            return;
        // As the column's item of "列を削除": hidden, and listed under "列を表示".
        BuildColumnMenu();
        // MenuItemClick needs the menu item and not just a column number, so the item is found by
        // the header text of the clicked column.
        for (QAction* a : ColumnDeleteMenu->actions())
            if (a->text() == t->Grid->Cell(col, 0)) {
                // The call takes the item out of this submenu and schedules its deletion, so the
                // loop ends right after it.
                MenuItemClick(a);
                break;
            }
    };
    t->OnDoubleClick = [this, t] {
        if (CurrentTable() == t)
            TableGrid0DblClick();
    };
}

// ---- the popup ----

int TListTable::FirstMarkedStockRow() const
{
    // Rows and marks are offset by one: grid row r has its mark in Marks[r] and its data in Rows[r
    // - 1], because row 0 is the header. The loop stops at the shortest of the three bounds.
    TTableGridView* const t = CurrentTable();
    TStringGrid* const g = t->Grid;
    for (int r = 1; r < g->RowCount() && r < int(t->Marks.size()) && r <= kTableRowCount; ++r) {
        if (!t->Marks[size_t(r)])
            continue;
        const TTableRow& rec = t->Rows[size_t(r - 1)];
        // A marked row counts only if it holds a stock: both 65535 and kNoFillPosition denote an
        // unfilled row, and a blank code is skipped too.
        if (rec.FillPosition == kNoFillPosition || rec.FillPosition == 65535 || rec.CodeText.trimmed().isEmpty())
            continue;
        // In the list view the position must also be that of a registered stock. With 10 stocks
        // registered, a row with position 11 is passed over.
        if (t->View == 0 && (rec.FillPosition < 1 || rec.FillPosition > RegisteredCount()))
            continue;
        return r;
    }
    return 0;
}

void TListTable::GridPopupPopup()
{
    // The steps below build on one another: later ones override visibility set earlier, and the
    // separator is decided from the final state of the items. Keep the order when adding an item.
    TTableGridView* const t = CurrentTable();
    TStringGrid* const g = t->Grid;
    const int v = viewNo();
    // For the list view data means at least one registered stock; for the other views, at least
    // one row that is not empty.
    const bool data =
        v == 0 ? RegisteredCount() > 0
               : std::any_of(t->Rows.begin(), t->Rows.end(), [](const TTableRow& r) { return !r.IsEmpty(); });
    // 1-2: view items and the checks of the view's settings.
    N46->setVisible(false);
    AutoUpdateItem->setVisible(v >= 1 && v <= 6);
    const int size = RegInfo.GridFontSizeNo[v];
    // Maps the stored size -2 to 2 onto tags 1 to 5; a stored value outside that range, such as 7,
    // checks the middle size 3.
    const int sizeTag = size >= -2 && size <= 2 ? size + 3 : 3;
    const int high = RegInfo.GridFontHighNo[v] == 3 ? 3 : RegInfo.GridFontHighNo[v] == 2 ? 2 : 1;
    // Checking one item clears the others of its exclusive group, so one name per setting is
    // enough.
    for (const QString& n :
         {QStringLiteral("N23_%1").arg(TableGridFontThickness[v] == 2 ? 1 : 0), QStringLiteral("N5_%1").arg(sizeTag),
          QStringLiteral("N33_%1").arg(high), QStringLiteral("N14_%1").arg(RegInfo.GridFontColorNo[v] != 0 ? 1 : 0),
          QStringLiteral("N20_%1").arg(FlagItemDispMethod == 1 ? 0 : 1),
          QStringLiteral("NGwc%1").arg(EffectiveAction(RegInfo.GridWCAction[v]))})
        if (QAction* a = GridMenuItem(n))
            a->setChecked(true);
    // 3: the home page of the first marked stock, cached.
    const int first = FirstMarkedStockRow();
    QString home, code;
    if (first > 0) {
        // Not const, because the address found below is kept in the row.
        TTableRow& rec = t->Rows[size_t(first - 1)];
        code = rec.CodeText;
        if (v == 0) {
            // The list view keeps the address with the board row, found through FillPosition, so
            // it does not depend on where sorting has put the row. The other views keep it in the
            // table row itself.
            TBoardRowState s = f_.BoardRowState(rec.FillPosition);
            // An empty address doubles as "not looked up yet", so a stock without a home page is
            // looked up again at each opening.
            if (s.Homepage.isEmpty()) {
                s.Homepage = GetCompanyHomepage(code).left(128);
                f_.SetBoardRowState(rec.FillPosition, s);
            }
            home = s.Homepage;
        } else {
            if (rec.HomePage.isEmpty())
                rec.HomePage = GetCompanyHomepage(code).left(255);
            home = rec.HomePage;
        }
    }
    GHomePage->setVisible(first > 0 && data);
    // The item stays visible but disabled when the first marked stock has no address.
    GHomePage->setEnabled(!home.trimmed().isEmpty());
    // 4: the items of a marked stock.
    NDelete2->setVisible(false);
    const bool marked = first > 0;
    GoCompanyInfo2->setVisible(marked);
    GoCompanyInfo2->setEnabled(IsStockCode(code));
    NListShow->setVisible(marked);
    NBoardShow->setVisible(marked);
    // Replaces the visibility set above: views 5 and 6 do not offer the home page even with a
    // marked row.
    GHomePage->setVisible(marked && data && v != 5 && v != 6);
    N46->setVisible(marked);
    NNews2->setVisible(marked && !f_.NewsButtonHidden());
    NNews2->setEnabled(IsStockCode(code));
    // 5: charts.
    NChart->setVisible(data && marked);
    NGoRirar->setVisible(data && marked);
    // Four chart windows are the limit; GoTablRirar0Click tests the same number again before each
    // window it opens.
    NGoRirar->setEnabled(f_.ChartWindowCount() < 4);
    // Deleting marked stocks is offered in the list view alone, so the item hidden above is shown
    // again just here.
    if (data && marked && v == 0) {
        NDelete2->setVisible(true);
        NDelete2->setText(QStringLiteral("選択銘柄の消去"));
    }
    // 6-7.
    if (v == 5 || v == 6) {
        // Must follow the general rule for marked stocks above, which has just made this item
        // visible.
        GoCompanyInfo2->setVisible(false);
        if (QAction* a = GridMenuItem(QStringLiteral("NGwc7")))
            a->setVisible(false);
    } else if (QAction* a = GridMenuItem(QStringLiteral("NGwc7"))) {
        // Shown again explicitly, since the shared item may still be hidden from an opening in
        // view 5 or 6.
        a->setVisible(true);
    }
    Print4->setVisible(data);
    SaveCSV2->setVisible(data);
    NAllClear2->setVisible(v == 0 && RegisteredCount() > 0);
    // 8: the alarm of the current row's stock.
    const int row = g->Row();
    // Row 0 is the header and has no record; outside 1 to kTableRowCount the position counts as
    // none, so the item is hidden.
    const int32_t fill = row >= 1 && row <= kTableRowCount ? t->Rows[size_t(row - 1)].FillPosition : kNoFillPosition;
    const bool registered = v == 0 && fill >= 1 && fill <= RegisteredCount();
    NAlarmStop2->setVisible(registered);
    if (registered) {
        const TBoardRowState s = f_.BoardRowState(fill);
        // There is something to stop when alarm sound is on and the side named by LimitAlarmState
        // has not set its fired copy: state 1 goes with the upper flag, state 2 with the lower.
        NAlarmStop2->setEnabled(RegInfo.PlayAlarm != 0 && ((s.LimitAlarmState == 1 && !s.UpperFiredCopy) ||
                                                           (s.LimitAlarmState == 2 && !s.LowerFiredCopy)));
    }
    // 9.
    N151Menu->menuAction()->setVisible(v == 1);
    if (v == 1) {
        // Brings an out-of-range setting back to 1 so that the item name built below exists; the
        // result of GridMenuItem is used there without a null test.
        if (GetRankLineNo < 0 || GetRankLineNo > 3)
            GetRankLineNo = 1;
        GridMenuItem(QStringLiteral("N151_%1").arg(GetRankLineNo))->setChecked(true);
    }
    ItemNumberMenu->menuAction()->setVisible(v != 5 && v != 6);
    // 10-11.
    SelectionSeparator->setVisible(NChart->isVisible() || NGoRirar->isVisible() || GHomePage->isVisible() ||
                                   NDelete2->isVisible() || NAlarmStop2->isVisible());
    N38->setVisible(v != 0 && v != 1);
    // The check shows one of two settings, chosen by MarketItemNo: StphiLowNow for 2, hiLowNow
    // otherwise.
    N38->setChecked((RegInfo.MarketItemNo == 2 ? RegInfo.StphiLowNow : RegInfo.hiLowNow) == 1);
    // The view's own preparation comes after the shared rules, so it can override what they set.
    if (link().PreparePopup)
        link().PreparePopup();
    BuildColumnMenu();
}

// ---- column menus and resets ----

void TListTable::BuildColumnMenu()
{
    TStringGrid* const g = CurrentTable()->Grid;
    const int v = viewNo();
    ColumnDeleteMenu->clear();
    ColumnShowMenu->clear();
    // Going through the ids in ascending order leaves both submenus sorted by id, an order
    // MenuItemClick relies on when it inserts a moved item.
    for (int id = 0; id < kTableColumns; ++id) {
        const QString title = TableColumnTitle(v, id);
        if (title.isEmpty())
            continue;
        int col = -1;
        // Columns can be rearranged, so the position of an id is found by its header text; the
        // loop ends at the first match.
        for (int c = 0; c < g->ColCount() && col < 0; ++c)
            if (g->Cell(c, 0) == title)
                col = c;
        if (col < 0)
            continue;
        // A column is hidden by giving it width 0, so the width alone decides which submenu lists
        // it.
        QMenu* into = g->ColWidths(col) <= 0 ? ColumnShowMenu : ColumnDeleteMenu;
        QAction* a = into->addAction(title);
        // The id travels with the item, since the column's position may differ from it.
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, a] { MenuItemClick(a); });
    }
}

void TListTable::MenuItemClick(QAction* item)
{
    TStringGrid* const g = CurrentTable()->Grid;
    const int v = viewNo();
    // The item's text is the key to the column, so captions in these submenus must equal the
    // header cells exactly.
    const QString title = item->text();
    int col = -1;
    for (int c = 0; c < g->ColCount() && col < 0; ++c)
        if (g->Cell(c, 0) == title)
            col = c;
    if (col < 0)
        return;
    // One handler serves both directions: a visible column gets width 0, a hidden one gets a
    // measured width.
    if (g->ColWidths(col) > 0) {
        g->SetColWidths(col, 0);
    } else {
        TCanvas& cv = g->Canvas();
        // The width is measured with the canvas font, so the grid's font has to be set first.
        cv.Font = g->Font();
        int chars = TableColumnChars(v, col);
        if (title == QStringLiteral("売気配率") || title == QStringLiteral("買気配率"))
            chars = 8;
        const int w = TableColumnTitle(v, col).isEmpty() ? 0 : TableColumnWidth(cv, title, chars);
        g->SetColWidths(col, w);
        // The cache is indexed by column id and holds bytes, so a width of 300 is kept as 255
        // while the grid itself gets 300.
        ColumnWidthCache[size_t(item->data().toInt())] = uint8_t(std::min(w, 255));
    }
    // The item moves to the other submenu, before the first item with a larger tag.
    QMenu* from = qobject_cast<QMenu*>(item->parent());
    QMenu* to = from == ColumnDeleteMenu ? ColumnShowMenu : ColumnDeleteMenu;
    if (!from)
        return;
    from->removeAction(item);
    QAction* before = nullptr;
    // With ids 2, 5 and 9 present, id 6 goes before 9. If no id is larger, before stays null and
    // insertAction appends the item.
    for (QAction* a : to->actions())
        if (a->data().toInt() > item->data().toInt()) {
            before = a;
            break;
        }
    auto* moved = new QAction(title, to);
    moved->setData(item->data());
    // The replacement is a new action, so it needs its own connection to stay clickable.
    connect(moved, &QAction::triggered, this, [this, moved] { MenuItemClick(moved); });
    to->insertAction(before, moved);
    // The item may be the sender of the signal being handled, so it is deleted later and not at
    // once.
    item->deleteLater();
}

void TListTable::TableMenuItem0sClick()
{
    TTableGridView* const t = CurrentTable();
    TStringGrid* const g = t->Grid;
    const int v = viewNo();
    // 2 means bold here, as in ApplyTableFont and the popup checks; the font is made bold to match
    // before any width is measured.
    TableGridFontThickness[v] = 2;
    TFont font = g->Font();
    font.Style = fsBold;
    g->SetFont(font);
    TCanvas& cv = g->Canvas();
    cv.Font = font;
    const auto order = DefaultColumnOrder(v);
    g->BeginUpdate();
    for (int p = 0; p < kTableColumns; ++p) {
        RegInfo.DispPointNo[v][p] = order[size_t(p)];
        // The sort marks belong to the old arrangement, so they are cleared together with it.
        t->SortDirections[size_t(p)] = 0;
        // Positions from DefaultVisibleColumns onward get width 0, which hides them and lists them
        // under "列を表示".
        const int w =
            p < DefaultVisibleColumns(v) ? TableColumnWidth(cv, TableColumnTitle(v, p), TableColumnChars(v, p)) : 0;
        g->SetColWidths(p, w);
        g->SetCell(p, 0, order[size_t(p)] == kNoColumn ? QString() : TableColumnTitle(v, order[size_t(p)]));
    }
    g->EndUpdate();
    // Only the headers have been rewritten so far; the data cells still follow the old order until
    // the rows are filled again.
    if (v == 0) {
        for (int r = 1; r <= RegisteredCount(); ++r)
            FillListRow(r);
        RegInfo.TableSplitH = kDefaultListHeight;
        // The lower pane keeps at least 1 pixel: a splitter of 600 gives 374 and 226, one of 300
        // gives 374 and 1.
        TableSplit->setSizes({kDefaultListHeight, std::max(1, TableSplit->height() - kDefaultListHeight)});
        GridInfoSelect();
    } else {
        refillView();
    }
    g->InvalidateGrid();
    // Visibility and headers have changed, so the column submenus are built again.
    BuildColumnMenu();
}

void TListTable::TableMenuItem1sClick()
{
    TTableGridView* const t = CurrentTable();
    TStringGrid* const g = t->Grid;
    const int v = viewNo();
    // The last column position to put in order, indexed by view number.
    static constexpr int kLast[kTableViewCount] = {26, 21, 14, 16, 12, 20, 21};
    g->BeginUpdate();
    // Puts one column in place per step by swapping, so positions before p are already right.
    // Titles C, A, B with A, B, C as the target become A, C, B at p = 0 and A, B, C at p = 1.
    for (int p = 0; p <= kLast[v]; ++p) {
        const QString title = TableColumnTitle(v, p);
        if (g->Cell(p, 0) == title)
            continue;
        const int q = TableColumnOf(t->Headers(), v, p);
        // Without a column really titled so there is nothing to swap, and the position is left as
        // it is.
        if (q < 0 || q == p || q >= kTableColumns || g->Cell(q, 0) != title)
            continue;
        // Columns p and q change places with everything they carry.
        const int wp = g->ColWidths(p), wq = g->ColWidths(q);
        g->SetColWidths(p, wq);
        g->SetColWidths(q, wp);
        // The stored order, stored widths and sort marks must move with the column, or they would
        // describe the wrong one afterwards.
        std::swap(RegInfo.DispPointNo[v][p], RegInfo.DispPointNo[v][q]);
        std::swap(RegInfo.DispWidths[v][p], RegInfo.DispWidths[v][q]);
        std::swap(t->SortDirections[size_t(p)], t->SortDirections[size_t(q)]);
        // Starts at row 0 so the header moves along with its data. Since the cells themselves are
        // exchanged, no refill is needed.
        for (int r = 0; r < g->RowCount(); ++r) {
            const QString a = g->Cell(p, r);
            g->SetCell(p, r, g->Cell(q, r));
            g->SetCell(q, r, a);
        }
    }
    g->EndUpdate();
    g->InvalidateGrid();
}

void TListTable::TableMenuItem2sClick()
{
    TStringGrid* const g = CurrentTable()->Grid;
    const int v = viewNo();
    TCanvas& cv = g->Canvas();
    cv.Font = g->Font();
    for (int c = 0; c < g->ColCount(); ++c) {
        // Hidden columns keep width 0; this reset does not bring them back.
        if (g->ColWidths(c) <= 0)
            continue;
        // The id is recovered from the header text, because the title, character count and cache
        // entry belong to the id and not to the position.
        for (int id = 0; id < kTableColumns; ++id)
            if (!TableColumnTitle(v, id).isEmpty() && TableColumnTitle(v, id) == g->Cell(c, 0)) {
                const int w = TableColumnWidth(cv, TableColumnTitle(v, id), TableColumnChars(v, id));
                g->SetColWidths(c, w);
                ColumnWidthCache[size_t(id)] = uint8_t(std::min(w, 255));
                break;
            }
    }
    g->InvalidateGrid();
}

// View 0 fills its registered rows here; the other views do it through their link, and nothing
// happens if the link has no Refill.
void TListTable::refillView()
{
    if (viewNo() == 0)
        for (int r = 1; r <= RegisteredCount(); ++r)
            FillListRow(r);
    else if (link().Refill)
        link().Refill();
}

// ---- view settings ----

void TListTable::ApplyTableFont(int sizeNo, bool recalculate, bool fit, int heightNo)
{
    TStringGrid* const g = CurrentTable()->Grid;
    const int v = viewNo();
    const int points = GridFontPoints(sizeNo);
    TFont font = g->Font();
    // Compared before the new size is set; afterwards the two would be equal and the widths would
    // not be recalculated.
    const bool changed = font.Size() != points;
    font.SetSize(points);
    font.Style = TableGridFontThickness[v] == 2 ? fsBold : 0;
    g->BeginUpdate();
    g->SetFont(font);
    g->SetDefaultRowHeight(GridRowHeight(points, heightNo));
    if (changed && recalculate) {
        TCanvas& cv = g->Canvas();
        cv.Font = font;
        // Widths are measured in bold even if the grid is shown in normal weight, so N23Click can
        // switch the weight without touching them.
        cv.Font.Style = fsBold;
        for (int p = 0; p < kTableColumns; ++p) {
            // Position p may show any column, so the id comes from the stored order; unused
            // positions are skipped.
            const uint8_t id = RegInfo.DispPointNo[v][p];
            if (id == kNoColumn || id >= kTableColumns)
                continue;
            const int w = TableColumnWidth(cv, TableColumnTitle(v, id), TableColumnChars(v, id));
            // The cache is updated for hidden columns too, while the grid width below changes only
            // where the column is visible.
            ColumnWidthCache[id] = uint8_t(std::min(w, 255));
            if (g->ColWidths(p) > 0)
                g->SetColWidths(p, w);
        }
        cv.Font = font;
    }
    g->EndUpdate();
    // Leaves room for one row more than the grid has: 31 rows with a header height of 20 give 20 *
    // 32 = 640.
    if (fit && v == 0)
        g->setFixedHeight(g->RowHeights(0) * (g->RowCount() + 1));
    g->InvalidateGrid();
}

void TListTable::N5Click(int tag)
{
    TStringGrid* const g = CurrentTable()->Grid;
    // TableState is 255 when no table view is shown, so the test against 6 rejects the command
    // then; the setting would otherwise land on the list's table.
    if (tag < 1 || tag > 5 || TableState > 6)
        return;
    const int v = viewNo();
    GridMenuItem(QStringLiteral("N5_%1").arg(tag))->setChecked(true);
    // Tag 5 is stored as 2 and tag 1 as -2; the list view also keeps the unshifted tag in
    // BdTableSizeNo below.
    RegInfo.GridFontSizeNo[v] = tag - 3;
    ApplyTableFont(tag - 3, true, false, RegInfo.GridFontHighNo[v]);
    if (v == 0) {
        RegInfo.BdTableSizeNo = tag;
        // The stock shown is remembered across the new layout and the clearing of the image, then
        // put back before the detail block is drawn.
        const int32_t shown = DetailStock;
        LayoutListDetail();
        ClearTableImage();
        const int row = g->Row();
        if (shown != kNoFillPosition && row >= 1 && row <= RegisteredCount()) {
            DetailStock = shown;
            DrawDetailLabels();
            DrawDetailValues(true);
        }
    }
}

void TListTable::N33Click(int tag)
{
    if (TableState > 6 || tag < 1 || tag > 3)
        return;
    GridMenuItem(QStringLiteral("N33_%1").arg(tag))->setChecked(true);
    RegInfo.GridFontHighNo[viewNo()] = tag;
    // No recalculation of widths: a new row height leaves the font size, and so the text widths,
    // as they were.
    ApplyTableFont(RegInfo.GridFontSizeNo[viewNo()], false, false, tag);
}

void TListTable::N23Click(int tag)
{
    TStringGrid* const g = CurrentTable()->Grid;
    if (TableState > 6 || (tag != 0 && tag != 1))
        return;
    GridMenuItem(QStringLiteral("N23_%1").arg(tag))->setChecked(true);
    // Stored as 1 for normal and 2 for bold, one more than the tag.
    TableGridFontThickness[viewNo()] = tag + 1;
    TFont font = g->Font();
    font.Style = tag == 1 ? fsBold : 0;
    g->SetFont(font);
    g->InvalidateGrid();
    if (TableState == 0) {
        const int32_t shown = DetailStock;
        LayoutListDetail();
        ClearTableImage();
        // Without a stock in the detail block it stays cleared.
        if (shown != kNoFillPosition) {
            DetailStock = shown;
            DrawDetailLabels();
            DrawDetailValues(true);
        }
    }
}

void TListTable::N14Click(int tag)
{
    if (TableState > 6 || (tag != 0 && tag != 1))
        return;
    GridMenuItem(QStringLiteral("N14_%1").arg(tag))->setChecked(true);
    RegInfo.GridFontColorNo[viewNo()] = tag;
    SetTableColors(tag);
    if (viewNo() != 0)
        return;
    // As with the font settings, the stock is held over the clearing so that the block is redrawn
    // in the new colours for the same stock.
    const int32_t shown = DetailStock;
    ClearTableImage();
    if (shown != kNoFillPosition) {
        DetailStock = shown;
        DrawDetailLabels();
        DrawDetailValues(true);
    }
}

void TListTable::NGwcClick(int action)
{
    if (TableState > 6)
        return;
    if (QAction* a = GridMenuItem(QStringLiteral("NGwc%1").arg(action)))
        a->setChecked(true);
    // The action is stored per view as chosen; EffectiveAction is applied when it is read, for the
    // popup check and for the double click.
    RegInfo.GridWCAction[viewNo()] = action;
}

void TListTable::N151Click(int tag)
{
    if (QAction* a = GridMenuItem(QStringLiteral("N151_%1").arg(tag)))
        a->setChecked(true);
    // Stores the choice alone; this handler does not fill the ranking again.
    GetRankLineNo = tag;
}

void TListTable::SetTableColors(int scheme)
{
    TTableGridView* const t = CurrentTable();
    TStringGrid* const g = t->Grid;
    const int v = viewNo();
    // The row and cell colours come from the scheme of this view; entry 0 is then used as the
    // grid's own background.
    FillTableColors(t->Colors, v, scheme);
    g->SetColor(t->Colors[0]);
    if (v == 0) {
        // The detail block has its own colour set, which exists for the list view alone.
        SetBoardColors(DetailColors, scheme);
        ScrollBox2->setStyleSheet(BackgroundSheet(DetailColors[0]));
    }
    g->InvalidateGrid();
}

// ---- the marked stocks elsewhere ----

namespace {
// Reduces a market to one the chart and company screens are called with here: Jasdaq and markets
// numbered above Nagoya become 0, except the two derivative sessions. For stock codes Fukuoka and
// Sapporo become 0 as well.
int normalMarket(int market, const QString& code)
{
    if (market == TMarketDigit::Jasdaq || (market > TMarketDigit::Nagoya && market != TMarketDigit::DerivativeDay &&
                                           market != TMarketDigit::DerivativeEvening))
        market = 0;
    if (IsStockCode(code) && (market == TMarketDigit::Fukuoka || market == TMarketDigit::Sapporo))
        market = 0;
    return market;
}
} // namespace

void TListTable::N11Click(int tag, bool fromDoubleClick)
{
    TTableGridView* const t = CurrentTable();
    TStringGrid* const g = t->Grid;
    // A double click means the row under it, the current one; the menu means the first marked
    // stock, which can be another row.
    const int row = fromDoubleClick ? g->Row() : FirstMarkedStockRow();
    if (row < 1 || row > kTableRowCount || !f_.SearchEnabled(4))
        return;
    const TTableRow& rec = t->Rows[size_t(row - 1)];
    if (rec.CodeText.trimmed().isEmpty())
        return;
    int kind = tag;
    if (fromDoubleClick) {
        const int action = EffectiveAction(RegInfo.GridWCAction[viewNo()]);
        // The tag is ignored on a double click and the kind comes from the view's setting: actions
        // 1, 2, 3 give kinds 0, 1, 2, and actions 5, 6 give 3, 4. Action 4 lies between them and
        // opens no chart, hence the different offsets.
        kind = (action == 5 || action == 6) ? action - 2 : action - 1;
    }
    // Kinds other than 0 to 4 fall back to 2.
    if (kind < 0 || kind > 4)
        kind = 2;
    ShowInChartView(f_, rec.CodeNo, rec.CodeText, normalMarket(rec.Market, rec.CodeText), kind, viewNo(),
                    codeListTitle());
}

void TListTable::GoTablRirar0Click(int tag)
{
    TTableGridView* const t = CurrentTable();
    TStringGrid* const g = t->Grid;
    if (g->Row() < 1)
        return;
    for (int r = 1; r < g->RowCount() && r < int(t->Marks.size()) && r <= kTableRowCount; ++r) {
        if (!t->Marks[size_t(r)])
            continue;
        // Counted anew for each marked row, since each window opened uses up the limit: with 2
        // windows open and 5 rows marked, 2 more open and the rest are left out.
        if (f_.ChartWindowCount() >= 4)
            break;
        const TTableRow& rec = t->Rows[size_t(r - 1)];
        // Marked rows without a stock are skipped and do not count towards the limit.
        if (rec.CodeText.trimmed().isEmpty() || rec.FillPosition == kNoFillPosition)
            continue;
        f_.OpenChartWindowFor(rec.CodeNo, normalMarket(rec.Market, rec.CodeText), tag, rec.CodeText);
        WaitWithMessages(unsigned(ChartWindowPauseMs));
    }
}

void TListTable::GoCompanyInfoClick()
{
    TTableGridView* const t = CurrentTable();
    const int row = FirstMarkedStockRow();
    if (row < 1)
        return;
    const TTableRow& rec = t->Rows[size_t(row - 1)];
    if (!IsStockCode(rec.CodeText))
        return;
    const int market = normalMarket(rec.Market, rec.CodeText);
    // The code and the chart code list with its title are handed over before the view is switched,
    // and the search comes last, once the company view has been selected.
    f_.SetCompanyCode(rec.CodeNo, rec.CodeText, market);
    SetChartCodeList(f_, rec.CodeNo, market, rec.CodeText, viewNo());
    f_.SetChartCodeListTitle(codeListTitle());
    f_.MainMenuButtonClick(TViewNo::Company);
    f_.Screens().Company().Search();
}

void TListTable::GHomePageClick()
{
    TTableGridView* const t = CurrentTable();
    const int row = FirstMarkedStockRow();
    if (row < 1)
        return;
    const TTableRow& rec = t->Rows[size_t(row - 1)];
    // Reads just the address that GridPopupPopup stored when the menu opened; there is no lookup
    // here, so an empty address ends the command.
    const QString address = viewNo() == 0 ? f_.BoardRowState(rec.FillPosition).Homepage : rec.HomePage;
    if (address.trimmed().isEmpty())
        return;
    // Strict parsing makes a malformed address invalid instead of having it corrected, and one
    // that is no web address is logged and not opened.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!IsWebUrl(url)) {
        TraceLog(QStringLiteral("ホームページのアドレスが正しくありません: ") + address);
        return;
    }
    OpenUrl(url);
}

void TListTable::NNews2Click()
{
    TTableGridView* const t = CurrentTable();
    const int row = FirstMarkedStockRow();
    // Besides a marked stock this needs an idle view; otherwise the command does nothing.
    if (row < 1 || !f_.IsViewIdle())
        return;
    const TTableRow& rec = t->Rows[size_t(row - 1)];
    f_.ActivateNewsReader(1, CodeTextToNumber(rec.CodeText), rec.Market);
}

void TListTable::TableGrid0DblClick()
{
    TTableGridView* const t = CurrentTable();
    TStringGrid* const g = t->Grid;
    const int v = viewNo();
    // While the board is busy, double clicks in the list view are dropped; the other views are not
    // held back by it.
    if (v == 0 && BoardBusy)
        return;
    const int row = g->Row();
    // The current row can be a data row even when the press was on the header, so the last
    // mouse-down row is tested as well.
    if (row < 1 || row >= g->RowCount() || row > kTableRowCount || t->LastMouseDownRow < 1)
        return;
    const TTableRow& rec = t->Rows[size_t(row - 1)];
    if (v == 0 && (rec.FillPosition < 1 || rec.FillPosition > RegisteredCount()))
        return;
    const int action = EffectiveAction(RegInfo.GridWCAction[v]);
    // Actions that open a window are handled first and leave the marks unchanged, unlike the chart
    // and company actions below.
    if (ActionOpensWindow(action)) {
        if (!rec.CodeText.trimmed().isEmpty())
            f_.OpenChartWindowFor(rec.CodeNo, normalMarket(rec.Market, rec.CodeText), ChartKindOfCode(action),
                                  rec.CodeText);
    } else if (action == 1 || action == 2 || action == 3 || action == 5 || action == 6) {
        // The row is marked alone so that the marks agree with the stock shown; N11Click itself
        // goes by the current row and ignores the 0.
        t->MarkOnly(row);
        N11Click(0, true);
    } else if (action == 7) {
        // Needed before the call, because GoCompanyInfoClick takes the first marked row and would
        // otherwise show a stock marked earlier.
        t->MarkOnly(row);
        GoCompanyInfoClick();
    } else if (action == 4 && v == 0) {
        GridInfoSelect();
    }
}

// ---- output ----

void TListTable::Print4Click()
{
    TTableGridView* const t = CurrentTable();
    TStringGrid* const g = t->Grid;
    Printer().SetOrientation(StoredPrintOrientation(RegInfo.Print.Orientation));
    const int cols = g->ColCount(), rows = g->RowCount();
    // The colour table covers the whole grid including the header row, and has to exist until
    // printing is over; it is released at the end of this method.
    AllocPrintCellColors(cols, rows);
    // Black is the ground colour, so the colour passes below need to touch only the cells that
    // differ.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (TPrintCellColor* p = PrintCellColors(c, r))
                p->FontColor = clBlack;
    if (viewNo() == 0)
        listPrintColors(t);
    if (viewNo() >= 1 && viewNo() <= 4)
        rankPrintColors(t);
    // A view without a Title function falls back to the list title with the board list number.
    const QString title = viewNo() != 0 && link().Title ? link().Title() : listTitle(f_.BoardListNo());
    int32_t colorMode = RegInfo.Print.ColorFlag;
    if (PrintGrid) {
        PrintGrid(title, g, colorMode);
    } else {
        // The dialog may change the margins, so they go in as a copy and are stored back
        // afterwards.
        int32_t margins[4] = {RegInfo.Print.MarginLeft, RegInfo.Print.MarginTop, RegInfo.Print.MarginRight,
                              RegInfo.Print.MarginBottom};
        bool pageFlag = RegInfo.Print.PageFlag != 0;
        ShowPrintGridDialog(title, g, rows, 2, colorMode, margins, pageFlag);
        RegInfo.Print.MarginLeft = margins[0];
        RegInfo.Print.MarginTop = margins[1];
        RegInfo.Print.MarginRight = margins[2];
        RegInfo.Print.MarginBottom = margins[3];
    }
    // The colour mode is passed in and out in both branches, so the last choice is the default for
    // the next print.
    RegInfo.Print.ColorFlag = colorMode;
    FreePrintCellColors();
}

namespace {

void setPrintColour(int col, int row, std::optional<TColor> colour)
{
    // No colour means the cell keeps the black set before; a cell without an entry in the colour
    // table is skipped.
    if (TPrintCellColor* p = colour ? PrintCellColors(col, row) : nullptr)
        p->FontColor = *colour;
}

} // namespace

void TListTable::listPrintColors(TTableGridView* t)
{
    // The list table's colours on white paper, by the rule of the screen.
    TStringGrid* const g = t->Grid;
    for (int col = 0; col < g->ColCount(); ++col) {
        // The column is identified by its header, so rearranged columns get their own colours;
        // untitled or unknown ones stay black.
        const int id = ListColumnTitled(g->Cell(col, 0));
        if (id < 0)
            continue;
        for (int r = 1; r < g->RowCount() && r <= RegisteredCount(); ++r) {
            // After sorting, the grid row no longer equals the board slot. If row 1 holds
            // FillPosition 5, its colours come from BoardRows[4].
            const int slot = t->Rows[size_t(r - 1)].FillPosition - 1;
            if (slot < 0 || slot >= RegisteredCount())
                continue;
            const TCellTone tone = ListCellTone(TListColumn(id), tables_.BoardRows[size_t(slot)]).Final();
            setPrintColour(col, r, t->PrintToneColour(tone, g->Cell(col, r)));
        }
    }
}

void TListTable::rankPrintColors(TTableGridView* t)
{
    // Views 1-4: the colours of the screen on white paper.
    TStringGrid* const g = t->Grid;
    // A negative result means the view has no such column, and the loop below then does nothing.
    const int red = t->RedColumn();
    for (int r = 0; r < g->RowCount() && red >= 0; ++r)
        setPrintColour(red, r, clRed);
    // Limits the pass to rows that exist in both the data and the grid; the header row is not
    // counted, hence the - 1.
    const int n = std::min(t->DataRowCount(), g->RowCount() - 1);
    for (int col = 0; col < g->ColCount(); ++col) {
        const QString h = g->Cell(col, 0);
        for (int r = 1; r <= n; ++r) {
            const TTableRow& rec = t->Rows[size_t(r - 1)];
            // Runs after the red column was set, so a tone with a colour of its own replaces the
            // red there.
            if (!rec.IsEmpty())
                setPrintColour(col, r, t->PrintToneColour(t->RankCellTone(rec, h), g->Cell(col, r)));
        }
    }
}

void TListTable::SaveCSV2Click() { f_.Screens().Chart().SaveTableCsvAs(); }

TChartCodeRow TListTable::ListRow(int row) const
{
    TTableGridView* const t = CurrentTable();
    TChartCodeRow out;
    // Out of range gives a default row, not an error; otherwise the row is read from the current
    // table, so callers get the stocks of the view on screen.
    if (row < 1 || row > kTableRowCount)
        return out;
    const TTableRow& rec = t->Rows[size_t(row - 1)];
    out.CodeNo = rec.CodeNo;
    out.Market = rec.Market;
    out.CodeText = rec.CodeText;
    return out;
}

} // namespace qv
