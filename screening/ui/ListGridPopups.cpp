/*
 * Builds the right-click menus of the four condition grids, together with the tagged check-menu
 * helpers they rest on. The constructor makes one menu per slot and hooks each grid's OnMouseUp. A
 * right click runs Prepare, which reads the stored settings and the frame's state, and then opens
 * the menu. Choosing a display item writes into ScreenSettings().Reg.Grid at the slot's index and
 * then restyles that slot through the frame, so the settings are the shared state between choosing
 * and checking.
 */
#include "screening/ui/ListGridPopups.h"

#include "screening/ui/QVSMain.h"
#include "screening/ui/QVSReg.h"
#include "screening/ui/QVSResultMenus.h"

#include "core/vocabulary/ChartMode.h"
#include "core/ui/QVPrint.h"
#include "platform/grid/StringGrid.h"
#include "platform/print/Printer.h"

#include <QActionGroup>
#include <QMenu>
#include <QRadioButton>

namespace qv::scr {

// The tags for a new window are the main-window tags plus 9, the same offset AddChartMenus uses:
// 日足 is 2 in the main chart and 2 + 9 = 11 in a new window. The table is built once, so the
// returned reference stays valid.
const std::vector<std::pair<QString, int>>& DoubleClickActionItems()
{
    static const std::vector<std::pair<QString, int>> items{{QStringLiteral("ティック表示"), 0},
                                                            {QStringLiteral("分足表示"), 1},
                                                            {QStringLiteral("日足表示"), 2},
                                                            {QStringLiteral("週足表示"), 3},
                                                            {QStringLiteral("月足表示"), 4},
                                                            {QStringLiteral("企業情報表示"), 5},
                                                            {QStringLiteral("新しいｳｨﾝﾄﾞｳでティックを表示"), 9},
                                                            {QStringLiteral("新しいｳｨﾝﾄﾞｳで分足を表示"), 10},
                                                            {QStringLiteral("新しいｳｨﾝﾄﾞｳで日足を表示"), 11},
                                                            {QStringLiteral("新しいｳｨﾝﾄﾞｳで週足を表示"), 12},
                                                            {QStringLiteral("新しいｳｨﾝﾄﾞｳで月足を表示"), 13},
                                                            {QStringLiteral("何も表示しない"), 20}};
    return items;
}

// The action group is exclusive by default, so checking one item unchecks the others. It is a
// child of the menu and is destroyed with it.
QMenu* AddCheckMenu(QMenu* parent, const QString& title, const std::vector<std::pair<QString, int>>& items,
                    const std::function<void(int tag)>& act)
{
    QMenu* m = parent->addMenu(title);
    auto* group = new QActionGroup(m);
    for (const auto& [text, tag] : items) {
        QAction* a = m->addAction(text);
        a->setCheckable(true);
        a->setData(tag);
        group->addAction(a);
        // Connected to triggered, not toggled: CheckMenuTag changes the marks by setChecked, which
        // does not emit triggered, so showing a setting never runs act.
        QObject::connect(a, &QAction::triggered, m, [act, tag = tag] { act(tag); });
    }
    return m;
}

// Compares the tag kept in each action's data, not its position. A tag that no item carries leaves
// the menu with nothing checked.
void CheckMenuTag(QMenu* m, int tag)
{
    for (QAction* a : m->actions())
        a->setChecked(a->data().toInt() == tag);
}

// The two menus come back through the reference parameters. The connections use owner as their
// context, so they end when owner is destroyed. Each action holds its own copy of go.
void AddChartMenus(QMenu* popup, QObject* owner, const std::function<void(int kind)>& go, QMenu*& chartMenu,
                   QMenu*& windowMenu)
{
    chartMenu = popup->addMenu(QStringLiteral("ﾁｬｰﾄ表示"));
    windowMenu = popup->addMenu(QStringLiteral("新しいｳｨﾝﾄﾞｳでﾁｬｰﾄ表示"));
    for (int k = 0; k < kChartModes; ++k) {
        QObject::connect(chartMenu->addAction(ChartModeName(k)), &QAction::triggered, owner, [go, k] { go(k); });
        QObject::connect(windowMenu->addAction(ChartModeName(k)), &QAction::triggered, owner, [go, k] { go(k + 9); });
    }
}

// The lambdas copy the slot, store and applied, and refer neither to the returned struct nor to
// the locals here, so the struct may be copied or moved freely.
TSlotDisplayMenus TSlotDisplayMenus::Add(QMenu* menu, int slot, std::function<void()> applied)
{
    const size_t s = size_t(slot);
    // Writes the setting before applied runs, so that a restyle there reads the new value. An
    // empty applied is allowed.
    auto store = [applied](const std::function<void(TGridRegInfo&)>& set) {
        set(ScreenSettings().Reg.Grid);
        if (applied)
            applied();
    };
    TSlotDisplayMenus d;
    d.ColourMenu = AddCheckMenu(menu, QStringLiteral("背景色変更"),
                                {{QStringLiteral("背景を暗くする"), 0}, {QStringLiteral("背景を明るくする"), 1}},
                                [store, s](int t) { store([t, s](TGridRegInfo& g) { g.FontColorNo[s] = t; }); });
    // The tags 1 to 5 are stored as -2 to 2: 最大 has tag 5 and stores 2, 中 stores 0. Check adds the
    // 3 again.
    d.SizeMenu = AddCheckMenu(menu, QStringLiteral("ﾌｫﾝﾄｻｲｽﾞ変更"),
                              {{QStringLiteral("最大"), 5},
                               {QStringLiteral("大"), 4},
                               {QStringLiteral("中"), 3},
                               {QStringLiteral("小"), 2},
                               {QStringLiteral("最小"), 1}},
                              [store, s](int t) { store([t, s](TGridRegInfo& g) { g.FontSizeNo[s] = t - 3; }); });
    // Stored as 2 for 太字 (tag 1) and 1 for 細字 (tag 0).
    d.StyleMenu =
        AddCheckMenu(menu, QStringLiteral("ﾌｫﾝﾄｽﾀｲﾙ変更"), {{QStringLiteral("太字"), 1}, {QStringLiteral("細字"), 0}},
                     [store, s](int t) { store([t, s](TGridRegInfo& g) { g.FontThickness[s] = t + 1; }); });
    d.HeightMenu = AddCheckMenu(menu, QStringLiteral("行の高さ変更"),
                                {{QStringLiteral("大"), 3}, {QStringLiteral("中"), 2}, {QStringLiteral("小"), 1}},
                                [store, s](int t) { store([t, s](TGridRegInfo& g) { g.FontHighNo[s] = t; }); });
    return d;
}

// Reverses the mappings of Add, so the two must be changed together. Stored values outside the
// known ones still mark an item.
void TSlotDisplayMenus::Check(int slot) const
{
    const TGridRegInfo& g = ScreenSettings().Reg.Grid;
    const size_t s = size_t(slot);
    // A stored -2 marks tag 1 (最小); a value out of range, such as 7, marks tag 3 (中).
    CheckMenuTag(SizeMenu, g.FontSizeNo[s] >= -2 && g.FontSizeNo[s] <= 2 ? g.FontSizeNo[s] + 3 : 3);
    CheckMenuTag(StyleMenu, g.FontThickness[s] == 2 ? 1 : 0);
    CheckMenuTag(ColourMenu, g.FontColorNo[s] != 0 ? 1 : 0);
    CheckMenuTag(HeightMenu, g.FontHighNo[s] == 3 ? 3 : g.FontHighNo[s] == 2 ? 2 : 1);
}

// The frame's grids must exist before this runs, because build installs a mouse handler on each of
// them.
TListGridPopups::TListGridPopups(TMainFrame& frame) : QObject(&frame), frame_(frame)
{
    for (int slot = kFirstSlot; slot < kFirstSlot + kSlots; ++slot)
        build(slot);
}

TStringGrid* TListGridPopups::GridOf(int slot) const
{
    switch (slot) {
    case 2:
        return frame_.KekJknGrid;
    case 3:
        return frame_.DetailsGrid;
    case 4:
        return frame_.JknListGrid;
    case 5:
        return frame_.JknInfoGrid;
    default:
        return nullptr;
    }
}

void TListGridPopups::build(int slot)
{
    static const char* const names[kSlots] = {"KekJknGridPopup", "DtlJknGridPopup", "JknListGridPopUp",
                                              "InfListGridPopUp"};
    const size_t i = size_t(slot - kFirstSlot);
    auto* menu = new QMenu(&frame_);
    menu->setObjectName(QString::fromLatin1(names[i]));
    Menus[i] = menu;
    // Only the condition list has the delete item. It is added before the display submenus, so it
    // stands at the top with its own separator.
    if (slot == 4) {
        LstJknDelete = menu->addAction(QStringLiteral("この条件を削除"));
        connect(LstJknDelete, &QAction::triggered, this, [this] { LstJknDeleteClick(); });
        menu->addSeparator();
    }
    Display[i] = TSlotDisplayMenus::Add(menu, slot, [this, slot] { frame_.StyleListSlot(slot); });
    PrintSeparators[i] = menu->addSeparator();
    PrintItems[i] = menu->addAction(QStringLiteral("印刷"));
    connect(PrintItems[i], &QAction::triggered, this, [this, slot] { PrintClick(slot); });
    TStringGrid* grid = GridOf(slot);
    grid->OnMouseUp = [this, slot, grid](TMouseButton b, TShiftState, int x, int y) {
        if (b != mbRight)
            return;
        // Must come before popup: it brings the check marks, the delete item and the print item up
        // to date with the present state.
        Prepare(slot);
        MenuOf(slot)->popup(grid->viewport()->mapToGlobal(QPoint(x, y)));
    };
}

void TListGridPopups::Prepare(int slot)
{
    const size_t i = size_t(slot - kFirstSlot);
    Display[i].Check(slot);
    bool printable = true;
    if (slot == 2) {
        TStringGrid* g = frame_.KekJknGrid;
        // With at most one row below the title row and a blank first cell in it, the grid counts
        // as empty and 印刷 is hidden with its separator.
        printable = !(g->RowCount() <= 2 && g->Cell(0, 1).trimmed().isEmpty());
    } else if (slot == 4) {
        const bool any = frame_.Catalogue.Count > 0;
        LstJknDelete->setEnabled(any || frame_.ConditionListMode == 1);
        LstJknDelete->setVisible(frame_.ConditionListMode == 4);
        printable = any;
    }
    PrintItems[i]->setVisible(printable);
    PrintSeparators[i]->setVisible(printable);
}

void TListGridPopups::PrintClick(int slot)
{
    TStringGrid* grid = GridOf(slot);
    if (!grid)
        return;
    TRegInfo& reg = ScreenSettings().Reg;
    // The stored orientation is set on the shared printer object before the grid is printed; the
    // margins and page flag go along as arguments.
    Printer().SetOrientation(StoredPrintOrientation(reg.Orientation));
    int32_t margins[4] = {reg.MarginLeft, reg.MarginTop, reg.MarginRight, reg.MarginBottom};
    QString title;
    if (slot == 5) {
        // The information grid is titled by the condition chosen in the list.
        TStringGrid* list = frame_.JknListGrid;
        // Takes columns 0 and 1 of the list's current row, giving "条件[(" + number + ")" + name +
        // "]". The other slots print with an empty title.
        title = QStringLiteral("条件[(") + list->Cell(0, list->Row()) + u')' + list->Cell(1, list->Row()) + u']';
    }
    PrintListGrid(grid, margins, reg.PageFlag != 0, title);
}

void TListGridPopups::LstJknDeleteClick()
{
    // Deleting is the condition panel's delete mode; the item shows only then.
    if (frame_.ConditionListMode == 4)
        frame_.SpeedButton2Click();
}

} // namespace qv::scr
