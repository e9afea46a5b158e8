#pragma once
// The pop-up menus of the screening window's condition grids: the saved-result conditions
// (KekJknGrid), one condition's rows (DetailsGrid), the condition list (JknListGrid) and the
// condition information (JknInfoGrid). Each changes its slot's display settings and prints its
// grid; the condition list's menu also deletes the chosen conditions.

#include <QObject>

#include <QString>

#include <array>
#include <functional>
#include <utility>
#include <vector>

class QAction;
class QMenu;

namespace qv {
class TStringGrid;
}

namespace qv::scr {

class TMainFrame;

// A submenu of exclusive, checkable items, each carrying its tag; choosing one runs act(tag).
QMenu* AddCheckMenu(QMenu* parent, const QString& title, const std::vector<std::pair<QString, int>>& items,
                    const std::function<void(int tag)>& act);
// The items of the "ﾀﾞﾌﾞﾙｸﾘｯｸ時の動作設定" submenu: the chart (0-4), the company page (5), a chart in a
// new window (9-13) and nothing (20).
const std::vector<std::pair<QString, int>>& DoubleClickActionItems();
// Checks the item of the menu whose tag is the given one (and no other).
void CheckMenuTag(QMenu* menu, int tag);
// The "ﾁｬｰﾄ表示" and "新しいｳｨﾝﾄﾞｳでﾁｬｰﾄ表示" submenus with the five bar kinds; a choice runs go with
// the kind (0-4 in the main chart, 9-13 in a new window).
void AddChartMenus(QMenu* popup, QObject* owner, const std::function<void(int kind)>& go, QMenu*& chartMenu,
                   QMenu*& windowMenu);

// The colour, font-size, font-style and row-height submenus of a grid slot's menu.
struct TSlotDisplayMenus {
    QMenu* ColourMenu = nullptr;
    QMenu* SizeMenu = nullptr;
    QMenu* StyleMenu = nullptr;
    QMenu* HeightMenu = nullptr;
    // Adds the four submenus to the menu; a choice stores the slot's setting, then runs applied.
    static TSlotDisplayMenus Add(QMenu* menu, int slot, std::function<void()> applied);
    // Checks the items of the slot's stored settings.
    void Check(int slot) const;
};

class TListGridPopups : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstSlot = 2;
    static constexpr int kSlots = 4; // slots 2-5

    explicit TListGridPopups(TMainFrame& frame);

    // Indexed by slot - 2: KekJknGridPopup, DtlJknGridPopup, JknListGridPopUp, InfListGridPopUp.
    std::array<QMenu*, kSlots> Menus{};
    std::array<TSlotDisplayMenus, kSlots> Display{};
    std::array<QAction*, kSlots> PrintItems{};
    std::array<QAction*, kSlots> PrintSeparators{};
    QAction* LstJknDelete = nullptr; // この条件を削除

    TStringGrid* GridOf(int slot) const;
    QMenu* MenuOf(int slot) const { return Menus[size_t(slot - kFirstSlot)]; }
    // Check marks and visibility before the slot's menu opens.
    void Prepare(int slot);
    void PrintClick(int slot);
    void LstJknDeleteClick();

private:
    void build(int slot);

    TMainFrame& frame_;
};

} // namespace qv::scr
