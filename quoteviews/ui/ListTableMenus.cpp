// The list table's popup and what the user reaches through it and the mouse: column menus and
// resets, view settings, the double-click action, charts, company page, home page and news of
// the marked stocks, the board commands on the marked rows, printing and the CSV file.
#include "quoteviews/ui/ListTable.h"

#include "quoteviews/rules/BoardRules.h"

#include "chartscreens/ui/ChartScreenMenus.h"
#include "chartscreens/ui/ChartView.h"
#include "core/NumberText.h"
#include "core/QVSockRequest.h"
#include "core/QVSockTables.h"
#include "core/QVSockTrace.h"
#include "core/RegInfo.h"
#include "core/StockCodes.h"
#include "core/ui/QVPrint.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/ChartCodeSteps.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Image.h"
#include "platform/forms/Forms.h"
#include "platform/grid/StringGrid.h"
#include "platform/print/Printer.h"
#include "platform/sys/Process.h"
#include "platform/text/Format.h"
#include "quoteviews/ui/QuoteViews.h"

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

constexpr int kDefaultListHeight = 374;

struct TNamedItem {
    int Tag;
    const char16_t* Caption;
};

// The double-click actions of the shared table, as this menu's items.
std::vector<TNamedItem> gwcItems()
{
    std::vector<TNamedItem> out;
    for (const TActionCaption& a : kDoubleClickActions)
        out.push_back({a.Code, a.Caption});
    return out;
}

QString listTitle(int listNo)
{
    return listNo >= 1 && listNo <= 254 ? QStringLiteral("一覧表示 ") + Format("[%2d番]", {listNo})
                                        : QStringLiteral("一覧表示");
}

} // namespace

void TListTable::buildGridPopup()
{
    GridPopup = new QMenu(TableGrid0);
    GridPopup->setObjectName(QStringLiteral("GridPopup"));
    auto item = [this](QMenu* m, const QString& caption, const char* name) {
        QAction* a = m->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    auto sub = [this](const QString& caption, const char* name) {
        QMenu* m = GridPopup->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name) + QStringLiteral("Item"));
        return m;
    };
    auto radios = [this](QMenu* m, const QString& prefix, const std::vector<TNamedItem>& items,
                         void (TListTable::*handler)(int)) {
        auto* g = new QActionGroup(m);
        for (const TNamedItem& it : items) {
            QAction* a = m->addAction(QString::fromUtf16(it.Caption));
            a->setObjectName(prefix + QString::number(it.Tag));
            a->setCheckable(true);
            a->setData(it.Tag);
            g->addAction(a);
            const int tag = it.Tag;
            connect(a, &QAction::triggered, this, [this, handler, tag] { (this->*handler)(tag); });
        }
    };

    N46 = item(GridPopup, QStringLiteral("全銘柄選択"), "N46");
    connect(N46, &QAction::triggered, this, [this] { SelectAllTableRows(CurrentTableGrid()); });
    AutoUpdateItem = item(GridPopup, QStringLiteral("自動更新"), "AutoUpdateItem");
    AutoUpdateItem->setCheckable(true);
    QMenu* chart = sub(QStringLiteral("ﾁｬｰﾄ表示"), "NChartMenu");
    NChart = chart->menuAction();
    QMenu* rirar = sub(QStringLiteral("新しいｳｨﾝﾄﾞｳでﾁｬｰﾄ表示"), "NGoRirarMenu");
    NGoRirar = rirar->menuAction();
    const QString kinds[5] = {QStringLiteral("ティック"), QStringLiteral("分足"), QStringLiteral("日足"),
                              QStringLiteral("週足"), QStringLiteral("月足")};
    for (int k = 0; k < 5; ++k) {
        QAction* a = chart->addAction(kinds[k]);
        a->setObjectName(QStringLiteral("N11_%1").arg(k));
        connect(a, &QAction::triggered, this, [this, k] { N11Click(k); });
        QAction* b = rirar->addAction(kinds[k]);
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
    auto views = [this] { return dynamic_cast<TQuoteViews*>(BoardServices()); };
    connect(NBoardShow, &QAction::triggered, this, [views] {
        if (auto* v = views())
            v->NJIchiranClick(0);
    });
    connect(NListShow, &QAction::triggered, this, [views] {
        if (auto* v = views())
            v->NJIchiranClick(1);
    });
    connect(NAlarmStop2, &QAction::triggered, this, [views] {
        if (auto* v = views())
            v->StopAlarmClick(1);
    });
    connect(NDelete2, &QAction::triggered, this, [views] {
        if (auto* v = views())
            v->Delete1Click(1);
    });
    connect(NAllClear2, &QAction::triggered, this, [views] {
        if (auto* v = views())
            v->NAllClearClick(1);
    });
    SelectionSeparator = GridPopup->addSeparator();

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
    radios(N5Menu, QStringLiteral("N5_"), {{5, u"最大"}, {4, u"大"}, {3, u"中"}, {2, u"小"}, {1, u"最小"}},
           &TListTable::N5Click);
    N23Menu = sub(QStringLiteral("文字の太さ"), "N23Menu");
    radios(N23Menu, QStringLiteral("N23_"), {{1, u"太字"}, {0, u"細字"}}, &TListTable::N23Click);
    N33Menu = sub(QStringLiteral("行の高さ"), "N33Menu");
    radios(N33Menu, QStringLiteral("N33_"), {{3, u"大"}, {2, u"中"}, {1, u"小"}}, &TListTable::N33Click);
    N14Menu = sub(QStringLiteral("背景色の設定"), "N14Menu");
    radios(N14Menu, QStringLiteral("N14_"), {{0, u"背景を暗くする"}, {1, u"背景を明るくする"}}, &TListTable::N14Click);

    ItemNumberMenu = sub(QStringLiteral("項番説明方法変更"), "ItemNumberMenu");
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
    radios(N151Menu, QStringLiteral("N151_"), {{0, u" 15"}, {1, u" 30"}, {2, u" 50"}, {3, u"100"}},
           &TListTable::N151Click);
    N38 = item(GridPopup, QStringLiteral("今現在の新高安値で表示"), "N38");
    N38->setCheckable(true);
    GridPopup->addSeparator();
    Print4 = item(GridPopup, QStringLiteral("印刷"), "Print4");
    connect(Print4, &QAction::triggered, this, [this] { Print4Click(); });
    SaveCSV2 = item(GridPopup, QStringLiteral("ﾃﾞｰﾀをCSVで保存"), "SaveCSV2");
    connect(SaveCSV2, &QAction::triggered, this, [this] { SaveCSV2Click(); });
}

QAction* TListTable::GridMenuItem(const QString& name) const
{
    for (QMenu* m : {N5Menu, N23Menu, N33Menu, N14Menu, NGwcMenu, N151Menu, ItemNumberMenu})
        for (QAction* a : m->actions())
            if (a->objectName() == name)
                return a;
    return nullptr;
}

// ---- the popup ----

int TListTable::FirstMarkedStockRow() const
{
    for (int r = 1; r < TableGrid0->RowCount() && r < int(RowMarks.size()) && r <= kTableRowCount; ++r) {
        if (!RowMarks[size_t(r)])
            continue;
        const TTableRow& rec = Rows[size_t(r - 1)];
        if (rec.FillPosition == kNoFillPosition || rec.FillPosition == 65535 || rec.CodeText.trimmed().isEmpty())
            continue;
        if (TableState == 0 && (rec.FillPosition < 1 || rec.FillPosition > RegisteredCount()))
            continue;
        return r;
    }
    return 0;
}

void TListTable::GridPopupPopup()
{
    const int v = TableState < kTableViewCount ? TableState : 0;
    const bool data = v == 0 ? RegisteredCount() > 0
                             : std::any_of(Rows.begin(), Rows.end(), [](const TTableRow& r) { return !r.IsEmpty(); });
    // 1-2: view items and the checks of the view's settings.
    N46->setVisible(false);
    AutoUpdateItem->setVisible(v >= 1 && v <= 6);
    const int size = RegInfo.GridFontSizeNo[v];
    const int sizeTag = size >= -2 && size <= 2 ? size + 3 : 3;
    const int high = RegInfo.GridFontHighNo[v] == 3 ? 3 : RegInfo.GridFontHighNo[v] == 2 ? 2 : 1;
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
        TTableRow& rec = Rows[size_t(first - 1)];
        code = rec.CodeText;
        if (v == 0 && f_.BoardLists) {
            QString& h = f_.BoardLists->RowStates[size_t(rec.FillPosition - 1)].Homepage;
            if (h.isEmpty())
                h = GetCompanyHomepage(code).left(128);
            home = h;
        } else {
            if (rec.HomePage.isEmpty())
                rec.HomePage = GetCompanyHomepage(code).left(255);
            home = rec.HomePage;
        }
    }
    GHomePage->setVisible(first > 0 && data);
    GHomePage->setEnabled(!home.trimmed().isEmpty());
    // 4: the items of a marked stock.
    NDelete2->setVisible(false);
    const bool marked = first > 0;
    GoCompanyInfo2->setVisible(marked);
    GoCompanyInfo2->setEnabled(IsStockCode(code));
    NListShow->setVisible(marked);
    NBoardShow->setVisible(marked);
    GHomePage->setVisible(marked && data && v != 5 && v != 6);
    N46->setVisible(marked);
    NNews2->setVisible(marked && !f_.QVNewsButton->isHidden());
    NNews2->setEnabled(IsStockCode(code));
    // 5: charts.
    NChart->setVisible(data && marked);
    NGoRirar->setVisible(data && marked);
    NGoRirar->setEnabled(f_.ChartWindowCount() < 4);
    if (data && marked && v == 0) {
        NDelete2->setVisible(true);
        NDelete2->setText(QStringLiteral("選択銘柄の消去"));
    }
    // 6-7.
    if (v == 5 || v == 6) {
        GoCompanyInfo2->setVisible(false);
        if (QAction* a = GridMenuItem(QStringLiteral("NGwc7")))
            a->setVisible(false);
    } else if (QAction* a = GridMenuItem(QStringLiteral("NGwc7"))) {
        a->setVisible(true);
    }
    Print4->setVisible(data);
    SaveCSV2->setVisible(data);
    NAllClear2->setVisible(v == 0 && RegisteredCount() > 0);
    // 8: the alarm of the current row's stock.
    const int row = TableGrid0->Row();
    const int32_t fill = row >= 1 && row <= kTableRowCount ? Rows[size_t(row - 1)].FillPosition : kNoFillPosition;
    const bool registered = v == 0 && fill >= 1 && fill <= RegisteredCount() && f_.BoardLists;
    NAlarmStop2->setVisible(registered);
    if (registered) {
        const TBoardRowState& s = f_.BoardLists->RowStates[size_t(fill - 1)];
        NAlarmStop2->setEnabled(RegInfo.PlayAlarm != 0 && ((s.LimitAlarmState == 1 && !s.UpperFiredCopy) ||
                                                           (s.LimitAlarmState == 2 && !s.LowerFiredCopy)));
    }
    // 9.
    N151Menu->menuAction()->setVisible(v == 1);
    if (v == 1) {
        if (GetRankLineNo < 0 || GetRankLineNo > 3)
            GetRankLineNo = 1;
        GridMenuItem(QStringLiteral("N151_%1").arg(GetRankLineNo))->setChecked(true);
    }
    ItemNumberMenu->menuAction()->setVisible(v != 5 && v != 6);
    // 10-11.
    SelectionSeparator->setVisible(NChart->isVisible() || NGoRirar->isVisible() || GHomePage->isVisible() ||
                                   NDelete2->isVisible() || NAlarmStop2->isVisible());
    N38->setVisible(v != 0 && v != 1);
    BuildColumnMenu();
}

// ---- column menus and resets ----

void TListTable::BuildColumnMenu()
{
    const int v = TableState < kTableViewCount ? TableState : 0;
    ColumnDeleteMenu->clear();
    ColumnShowMenu->clear();
    for (int id = 0; id < kTableColumns; ++id) {
        const QString title = TableColumnTitle(v, id);
        if (title.isEmpty())
            continue;
        int col = -1;
        for (int c = 0; c < TableGrid0->ColCount() && col < 0; ++c)
            if (TableGrid0->Cell(c, 0) == title)
                col = c;
        if (col < 0)
            continue;
        QMenu* into = TableGrid0->ColWidths(col) <= 0 ? ColumnShowMenu : ColumnDeleteMenu;
        QAction* a = into->addAction(title);
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, a] { MenuItemClick(a); });
    }
}

void TListTable::MenuItemClick(QAction* item)
{
    const int v = TableState < kTableViewCount ? TableState : 0;
    const QString title = item->text();
    int col = -1;
    for (int c = 0; c < TableGrid0->ColCount() && col < 0; ++c)
        if (TableGrid0->Cell(c, 0) == title)
            col = c;
    if (col < 0)
        return;
    if (TableGrid0->ColWidths(col) > 0) {
        TableGrid0->SetColWidths(col, 0);
    } else {
        TCanvas& cv = TableGrid0->Canvas();
        cv.Font = TableGrid0->Font();
        int chars = TableColumnChars(v, col);
        if (title == QStringLiteral("売気配率") || title == QStringLiteral("買気配率"))
            chars = 8;
        const int w = TableColumnTitle(v, col).isEmpty() ? 0 : cv.TextWidth(QString(chars, u' ')) + 8;
        TableGrid0->SetColWidths(col, w);
        ColumnWidthCache[size_t(item->data().toInt())] = uint8_t(std::min(w, 255));
    }
    // The item moves to the other submenu, before the first item with a larger tag.
    QMenu* from = qobject_cast<QMenu*>(item->parent());
    QMenu* to = from == ColumnDeleteMenu ? ColumnShowMenu : ColumnDeleteMenu;
    if (!from)
        return;
    from->removeAction(item);
    QAction* before = nullptr;
    for (QAction* a : to->actions())
        if (a->data().toInt() > item->data().toInt()) {
            before = a;
            break;
        }
    auto* moved = new QAction(title, to);
    moved->setData(item->data());
    connect(moved, &QAction::triggered, this, [this, moved] { MenuItemClick(moved); });
    to->insertAction(before, moved);
    item->deleteLater();
}

void TListTable::TableMenuItem0sClick()
{
    const int v = TableState < kTableViewCount ? TableState : 0;
    TableGridFontThickness[v] = 2;
    TFont font = TableGrid0->Font();
    font.Style = fsBold;
    TableGrid0->SetFont(font);
    TCanvas& cv = TableGrid0->Canvas();
    cv.Font = font;
    const auto order = DefaultColumnOrder(v);
    TableGrid0->BeginUpdate();
    for (int p = 0; p < kTableColumns; ++p) {
        RegInfo.DispPointNo[v][p] = order[size_t(p)];
        SortDirections[size_t(p)] = 0;
        const int chars = TableColumnChars(v, p);
        const int w = p < DefaultVisibleColumns(v) && chars > 0 && !TableColumnTitle(v, p).isEmpty()
                          ? cv.TextWidth(QString(chars, u' ')) + 8
                          : 0;
        TableGrid0->SetColWidths(p, w);
        TableGrid0->SetCell(p, 0, order[size_t(p)] == kNoColumn ? QString() : TableColumnTitle(v, order[size_t(p)]));
    }
    TableGrid0->EndUpdate();
    if (v == 0) {
        for (int r = 1; r <= RegisteredCount(); ++r)
            FillListRow(r);
        RegInfo.TableSplitH = kDefaultListHeight;
        TableSplit->setSizes({kDefaultListHeight, std::max(1, TableSplit->height() - kDefaultListHeight)});
        GridInfoSelect();
    } else {
        refillView();
    }
    TableGrid0->InvalidateGrid();
    BuildColumnMenu();
}

void TListTable::TableMenuItem1sClick()
{
    const int v = TableState < kTableViewCount ? TableState : 0;
    static constexpr int kLast[kTableViewCount] = {26, 21, 14, 16, 12, 20, 21};
    TableGrid0->BeginUpdate();
    for (int p = 0; p <= kLast[v]; ++p) {
        const QString title = TableColumnTitle(v, p);
        if (TableGrid0->Cell(p, 0) == title)
            continue;
        const int q = TableColumnOf(headers(), v, p);
        if (q < 0 || q == p || q >= kTableColumns || TableGrid0->Cell(q, 0) != title)
            continue;
        // Columns p and q change places with everything they carry.
        const int wp = TableGrid0->ColWidths(p), wq = TableGrid0->ColWidths(q);
        TableGrid0->SetColWidths(p, wq);
        TableGrid0->SetColWidths(q, wp);
        std::swap(RegInfo.DispPointNo[v][p], RegInfo.DispPointNo[v][q]);
        std::swap(RegInfo.DispWidths[v][p], RegInfo.DispWidths[v][q]);
        std::swap(SortDirections[size_t(p)], SortDirections[size_t(q)]);
        for (int r = 0; r < TableGrid0->RowCount(); ++r) {
            const QString a = TableGrid0->Cell(p, r);
            TableGrid0->SetCell(p, r, TableGrid0->Cell(q, r));
            TableGrid0->SetCell(q, r, a);
        }
    }
    TableGrid0->EndUpdate();
    TableGrid0->InvalidateGrid();
}

void TListTable::TableMenuItem2sClick()
{
    const int v = TableState < kTableViewCount ? TableState : 0;
    TCanvas& cv = TableGrid0->Canvas();
    cv.Font = TableGrid0->Font();
    for (int c = 0; c < TableGrid0->ColCount(); ++c) {
        if (TableGrid0->ColWidths(c) <= 0)
            continue;
        for (int id = 0; id < kTableColumns; ++id)
            if (!TableColumnTitle(v, id).isEmpty() && TableColumnTitle(v, id) == TableGrid0->Cell(c, 0)) {
                const int w = cv.TextWidth(QString(TableColumnChars(v, id), u' ')) + 8;
                TableGrid0->SetColWidths(c, w);
                ColumnWidthCache[size_t(id)] = uint8_t(std::min(w, 255));
                break;
            }
    }
    TableGrid0->InvalidateGrid();
}

void TListTable::refillView()
{
    if (TableState == 0)
        for (int r = 1; r <= RegisteredCount(); ++r)
            FillListRow(r);
    else if (OnRefillView)
        OnRefillView(TableState);
}

// ---- view settings ----

void TListTable::ApplyTableFont(int sizeNo, bool recalculate, bool fit, int heightNo)
{
    const int v = TableState < kTableViewCount ? TableState : 0;
    const int points = TableFontPoints(sizeNo);
    TFont font = TableGrid0->Font();
    const bool changed = font.Size() != points;
    font.SetSize(points);
    font.Style = TableGridFontThickness[v] == 2 ? fsBold : 0;
    TableGrid0->BeginUpdate();
    TableGrid0->SetFont(font);
    TableGrid0->SetDefaultRowHeight(TableRowHeight(points, heightNo));
    if (changed && recalculate) {
        TCanvas& cv = TableGrid0->Canvas();
        cv.Font = font;
        cv.Font.Style = fsBold;
        for (int p = 0; p < kTableColumns; ++p) {
            const uint8_t id = RegInfo.DispPointNo[v][p];
            if (id == kNoColumn || id >= kTableColumns)
                continue;
            const int w = cv.TextWidth(QString(TableColumnChars(v, id), u' ')) + 8;
            ColumnWidthCache[id] = uint8_t(std::min(w, 255));
            if (TableGrid0->ColWidths(p) > 0)
                TableGrid0->SetColWidths(p, w);
        }
        cv.Font = font;
    }
    TableGrid0->EndUpdate();
    if (fit && v == 0)
        TableGrid0->setFixedHeight(TableGrid0->RowHeights(0) * (TableGrid0->RowCount() + 1));
    TableGrid0->InvalidateGrid();
}

void TListTable::N5Click(int tag)
{
    if (tag < 1 || tag > 5 || TableState > 6)
        return;
    const int v = TableState;
    GridMenuItem(QStringLiteral("N5_%1").arg(tag))->setChecked(true);
    RegInfo.GridFontSizeNo[v] = tag - 3;
    ApplyTableFont(tag - 3, true, false, RegInfo.GridFontHighNo[v]);
    if (v == 0) {
        RegInfo.BdTableSizeNo = tag;
        const int32_t shown = DetailStock;
        LayoutListDetail();
        ClearTableImage();
        const int row = TableGrid0->Row();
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
    RegInfo.GridFontHighNo[TableState] = tag;
    ApplyTableFont(RegInfo.GridFontSizeNo[TableState], false, false, tag);
}

void TListTable::N23Click(int tag)
{
    if (TableState > 6 || (tag != 0 && tag != 1))
        return;
    GridMenuItem(QStringLiteral("N23_%1").arg(tag))->setChecked(true);
    TableGridFontThickness[TableState] = tag + 1;
    TFont font = TableGrid0->Font();
    font.Style = tag == 1 ? fsBold : 0;
    TableGrid0->SetFont(font);
    TableGrid0->InvalidateGrid();
    if (TableState == 0) {
        const int32_t shown = DetailStock;
        LayoutListDetail();
        ClearTableImage();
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
    RegInfo.GridFontColorNo[TableState] = tag;
    SetTableColors(tag);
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
    RegInfo.GridWCAction[TableState] = action;
}

void TListTable::N151Click(int tag)
{
    if (QAction* a = GridMenuItem(QStringLiteral("N151_%1").arg(tag)))
        a->setChecked(true);
    GetRankLineNo = tag;
}

void TListTable::SetTableColors(int scheme)
{
    const int v = TableState < kTableViewCount ? TableState : 0;
    FillTableColors(Colors, v, scheme);
    TableGrid0->SetColor(Colors[0]);
    if (v == 0) {
        SetBoardColors(DetailColors, scheme);
        const TColor c = ColorToRGB(DetailColors[0]);
        const QString css = QStringLiteral("background-color: #%1%2%3;")
                                .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
                                .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                                .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
        ScrollBox2->setStyleSheet(css);
    }
    TableGrid0->InvalidateGrid();
}

// ---- the marked stocks elsewhere ----

namespace {
int normalMarket(int market, const QString& code)
{
    if (market == 9 || (market > 3 && market != 7 && market != 8))
        market = 0;
    if (IsStockCode(code) && (market == 6 || market == 8))
        market = 0;
    return market;
}
} // namespace

void TListTable::N11Click(int tag, bool fromDoubleClick)
{
    const int row = fromDoubleClick ? TableGrid0->Row() : FirstMarkedStockRow();
    if (row < 1 || row > kTableRowCount || !f_.QVSearch4->isEnabled())
        return;
    const TTableRow& rec = Rows[size_t(row - 1)];
    if (rec.CodeText.trimmed().isEmpty())
        return;
    int kind = tag;
    if (fromDoubleClick) {
        const int action = EffectiveAction(RegInfo.GridWCAction[TableState < 7 ? TableState : 0]);
        kind = (action == 5 || action == 6) ? action - 2 : action - 1;
    }
    if (kind < 0 || kind > 4)
        kind = 2;
    const int market = normalMarket(rec.Market, rec.CodeText);
    if (f_.ChartKind != kind)
        f_.MainChart->ViewStart = f_.MainChart->ViewCount = 0;
    f_.ChartCodeNo = rec.CodeNo;
    f_.ChartCodeText = rec.CodeText;
    f_.ChartMarket = market;
    f_.ChartKind = kind;
    SetChartCodeList(f_, rec.CodeNo, market, rec.CodeText, TableState == 0 ? 0 : TableState);
    f_.ChartCodeListTitle = listTitle(f_.BoardLists ? f_.BoardLists->BoardListNo : 255);
    f_.MainMenuButtonClick(2);
    f_.Screens.Chart().Search();
}

void TListTable::GoTablRirar0Click(int tag)
{
    if (TableGrid0->Row() < 1)
        return;
    for (int r = 1; r < TableGrid0->RowCount() && r < int(RowMarks.size()) && r <= kTableRowCount; ++r) {
        if (!RowMarks[size_t(r)])
            continue;
        if (f_.ChartWindowCount() >= 4)
            break;
        const TTableRow& rec = Rows[size_t(r - 1)];
        if (rec.CodeText.trimmed().isEmpty() || rec.FillPosition == kNoFillPosition)
            continue;
        f_.OpenChartWindow(rec.CodeNo, normalMarket(rec.Market, rec.CodeText), tag, rec.CodeText);
        WaitWithMessages(unsigned(ChartWindowPauseMs));
    }
}

void TListTable::GoCompanyInfoClick()
{
    const int row = FirstMarkedStockRow();
    if (row < 1 || !f_.BoardLists)
        return;
    const TTableRow& rec = Rows[size_t(row - 1)];
    if (!IsStockCode(rec.CodeText))
        return;
    const int market = normalMarket(rec.Market, rec.CodeText);
    f_.BoardLists->CompanyMarket = market;
    f_.CompanyCodeNo = rec.CodeNo;
    f_.CompanyCodeText = rec.CodeText;
    f_.BoardLists->CodeEdit4->setText(PadZeroLeft(rec.CodeText, 4) + QString::number(market));
    SetChartCodeList(f_, rec.CodeNo, market, rec.CodeText, TableState == 0 ? 0 : TableState);
    f_.ChartCodeListTitle = listTitle(f_.BoardLists->BoardListNo);
    f_.MainMenuButtonClick(7);
    f_.Screens.Company().Search();
}

void TListTable::GHomePageClick()
{
    const int row = FirstMarkedStockRow();
    if (row < 1)
        return;
    const TTableRow& rec = Rows[size_t(row - 1)];
    const QString address = TableState == 0 && f_.BoardLists
                                ? f_.BoardLists->RowStates[size_t(rec.FillPosition - 1)].Homepage
                                : rec.HomePage;
    if (address.trimmed().isEmpty())
        return;
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!IsWebUrl(url)) {
        TraceLog(QStringLiteral("ホームページのアドレスが正しくありません: ") + address);
        return;
    }
    OpenUrl(url);
}

void TListTable::NNews2Click()
{
    const int row = FirstMarkedStockRow();
    if (row < 1 || !f_.IsViewIdle())
        return;
    const TTableRow& rec = Rows[size_t(row - 1)];
    f_.ActivateNewsReader(1, CodeTextToNumber(rec.CodeText), rec.Market);
}

void TListTable::TableGrid0DblClick()
{
    const int v = TableState < kTableViewCount ? TableState : 0;
    if (v == 0 && BoardBusy)
        return;
    const int row = TableGrid0->Row();
    if (row < 1 || row >= TableGrid0->RowCount() || row > kTableRowCount || LastMouseDownRow < 1)
        return;
    const TTableRow& rec = Rows[size_t(row - 1)];
    if (v == 0 && (rec.FillPosition < 1 || rec.FillPosition > RegisteredCount()))
        return;
    const int action = EffectiveAction(RegInfo.GridWCAction[v]);
    if (ActionOpensWindow(action)) {
        if (!rec.CodeText.trimmed().isEmpty())
            f_.OpenChartWindow(rec.CodeNo, normalMarket(rec.Market, rec.CodeText), ChartKindOfCode(action),
                               rec.CodeText);
    } else if (action == 1 || action == 2 || action == 3 || action == 5 || action == 6) {
        markOnly(row);
        N11Click(0, true);
    } else if (action == 7) {
        markOnly(row);
        GoCompanyInfoClick();
    } else if (action == 4 && v == 0) {
        GridInfoSelect();
    }
}

// ---- output ----

void TListTable::Print4Click()
{
    Printer().SetOrientation(RegInfo.Print.Orientation != 0 ? poLandscape : poPortrait);
    const int cols = TableGrid0->ColCount(), rows = TableGrid0->RowCount();
    AllocPrintCellColors(cols, rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (TPrintCellColor* p = PrintCellColors(c, r))
                p->FontColor = clBlack;
    if (TableState == 0) {
        const QStringList h = headers();
        auto colOf = [&](int slot) { return TableColumnOf(h, 0, Slots[size_t(slot)]); };
        auto set = [&](int col, int row, TColor colour) {
            if (TPrintCellColor* p = PrintCellColors(col, row))
                p->FontColor = colour;
        };
        for (int r = 1; r < rows && r <= RegisteredCount(); ++r) {
            const TTableRow& rec = Rows[size_t(r - 1)];
            const int slot = rec.FillPosition - 1;
            if (slot < 0 || slot >= RegisteredCount())
                continue;
            const TBoardRow& b = BoardRows[size_t(slot)];
            if (b.Bytes[1] == 1) {
                set(colOf(1), r, clBlue);
                set(colOf(2), r, clBlue);
            }
            for (int s : {5, 6, 9, 7}) {
                const int c = colOf(s);
                const double v = StrToFloatDef(TrimText(TableGrid0->Cell(c, r)).remove(u'+'), 0);
                if (v > 0)
                    set(c, r, Colors[5]);
                else if (v < 0)
                    set(c, r, Colors[6]);
            }
            for (int s : {10, 11})
                set(colOf(s), r, Colors[9]);
            for (int s : {12, 13})
                set(colOf(s), r, Colors[10]);
            if (rec.HighLow1 == 1 || rec.HighLow1 == 3) {
                set(colOf(15), r, Colors[26]);
                if (rec.Current == rec.High)
                    set(colOf(4), r, Colors[26]);
            }
            if (rec.HighLow1 == 2 || rec.HighLow1 == 3) {
                set(colOf(16), r, Colors[27]);
                if (rec.Current == rec.Low)
                    set(colOf(4), r, Colors[27]);
            }
            if (b.Flags & 1)
                set(colOf(15), r, Colors[20]);
            if (b.Flags & 2)
                set(colOf(16), r, Colors[21]);
            if (b.HighLowMark == 1 || b.HighLowMark == 3)
                set(colOf(4), r, Colors[20]);
            if (b.HighLowMark == 2 || b.HighLowMark == 3)
                set(colOf(4), r, Colors[21]);
        }
    }
    const QString title = listTitle(f_.BoardLists ? f_.BoardLists->BoardListNo : 255);
    int32_t colorMode = RegInfo.Print.ColorFlag;
    if (PrintGrid) {
        PrintGrid(title, TableGrid0, colorMode);
    } else {
        int32_t margins[4] = {RegInfo.Print.MarginLeft, RegInfo.Print.MarginTop, RegInfo.Print.MarginRight,
                              RegInfo.Print.MarginBottom};
        bool pageFlag = RegInfo.Print.PageFlag != 0;
        ShowPrintGridDialog(title, TableGrid0, rows, 2, colorMode, margins, pageFlag);
        RegInfo.Print.MarginLeft = margins[0];
        RegInfo.Print.MarginTop = margins[1];
        RegInfo.Print.MarginRight = margins[2];
        RegInfo.Print.MarginBottom = margins[3];
    }
    RegInfo.Print.ColorFlag = colorMode;
    FreePrintCellColors();
}

void TListTable::SaveCSV2Click()
{
    if (auto* chart = dynamic_cast<TChartView*>(&f_.Screens.Chart()); chart && chart->Menus)
        chart->Menus->SaveCSVClick(1);
}

TChartCodeRow TListTable::ListRow(int row) const
{
    TChartCodeRow out;
    if (row < 1 || row > kTableRowCount)
        return out;
    const TTableRow& rec = Rows[size_t(row - 1)];
    out.CodeNo = rec.CodeNo;
    out.Market = rec.Market;
    out.CodeText = rec.CodeText;
    return out;
}

} // namespace qv
