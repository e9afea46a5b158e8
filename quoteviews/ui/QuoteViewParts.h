#pragma once
// What one quote view lends another: the table popup and double-click action that the list table
// holds for every table grid, and the market view's multi-chart, whose picture takes the board's
// mouse. Each is handed to the quote views of its main window as its view installs, and the other
// views reach it here through a narrow interface, never by casting another view's screen.

#include <QString>

#include <array>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace qv {

class TMainFrameLink;
class TMarketScreen;
class TMultiChartView;
class TTableGridView;

// What a table view other than the list table gives the shared popup.
struct TTableViewLink {
    TTableGridView* Table = nullptr;
    // The view's own checks and captions when the popup opens.
    std::function<void()> PreparePopup;
    // "自動更新": the item's new state is passed.
    std::function<void(bool on)> AutoUpdate;
    // "今現在の新高安値で表示".
    std::function<void()> CurrentPrice;
    // The item numbers changed (FlagItemDispMethod is set).
    std::function<void()> ItemNumbersChanged;
    // The view filled again after its layout was reset.
    std::function<void()> Refill;
    // After a header sort.
    std::function<void()> Sorted;
    // The print title and the title of the chart's code list built from the view.
    std::function<QString()> Title;
    std::function<QString()> CodeListTitle;
};

// The shared table popup as the ranking and market views use it.
class TSharedTablePopup {
public:
    virtual ~TSharedTablePopup() = default;
    // The popup and the items a view shows as its own: "自動更新", the current-price switch of the
    // new-high and stop lists, the item numbers (digits tag 0, texts tag 1).
    virtual QMenu* PopupMenu() const = 0;
    virtual QAction* AutoUpdateAction() const = 0;
    virtual QAction* CurrentPriceAction() const = 0;
    virtual std::array<QAction*, 2> ItemNumberActions() const = 0;
    // An item of the settings submenus by name (N151_2 ...).
    virtual QAction* GridMenuItem(const QString& name) const = 0;
    // Puts table view 1-6's grid under the popup and the double-click action.
    virtual void AttachTableView(int view, TTableViewLink link) = 0;
    // A table view's grid as CSV; false (with the list's message) when it cannot be written.
    virtual bool SaveGridCsv(const TTableGridView* t, const QString& fileName) = 0;
};

// The shared table popup on a main window: nullptr until both the quote views and the list table
// are installed.
TSharedTablePopup* SharedTablePopup(const TMainFrameLink& frame);

// Hands the multi-chart of a market screen to the board's mouse handlers (its picture is tag 4); a
// press on the picture gives the keyboard to keyTarget. It serves while that screen is the main
// window's market screen; nothing happens without the quote views.
void ShareMultiChart(const TMainFrameLink& frame, const TMarketScreen& screen, TMultiChartView& chart,
                     QWidget* keyTarget);

} // namespace qv
