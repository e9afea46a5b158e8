#pragma once
// The multi-chart view of the index lists: one small daily candle chart per index of the list
// shown (volumes below for the sector indices), drawn on MultiCImage in MultiCPanel in ScrollBox4,
// with the period buttons. The mouse on MultiCImage is the board views' (tag 4): selection, double
// click, popup and drags.

#include "quoteviews/engine/MultiChartRules.h"

#include <QObject>

#include <array>
#include <QPoint>

#include <functional>

class QAction;
class QMenu;
class QRadioButton;
class QScrollArea;
class QWidget;

namespace qv {

class TImage;
struct TIndexGroup;

class TMultiChartView : public QObject {
    Q_OBJECT
public:
    // group: the store group shown and the store index (1-based) of each cell, by the list's rows.
    struct TSource {
        const TIndexGroup* Group = nullptr;
        bool Sector = false;
        std::vector<int> Indices;
    };
    TMultiChartView(QWidget* parent, std::function<TSource()> source);

    QWidget* Page = nullptr;
    QScrollArea* ScrollBox4 = nullptr;
    QWidget* MultiCPanel = nullptr;
    TImage* MultiCImage = nullptr;
    std::array<QRadioButton*, 5> MCKikanButton{};
    TMultiChartLayout Layout;
    TMultiChartColors Colors{};
    int Selected = -1; // cell, -1 none
    int LaidOutCount = -1;

    // Draws the view from the store; relayout lays the cells out anew (and clears the selection).
    void RedrawMultiChart(bool relayout);
    void SelectMultiChartCell(int cell);
    void MCKikanButton1Click(int tag);
    void SyncMultiChartMenu();

    // The popup: the selected index's chart items and the settings groups (1 colours, 2 size,
    // 3 columns, 4 double-click action, 5 scroll bars).
    QMenu* MultiCPopup = nullptr;
    QAction *NMChart = nullptr, *NMRirar = nullptr, *NMNews = nullptr, *NMPrint = nullptr;
    void MultiColor0Click(QAction* item);
    void SyncMultiChartPopup(bool visible);
    // Opens the popup at a screen point (replaced by tests).
    std::function<void(QMenu* menu, const QPoint& screen)> Popup;
    // Carries out an action code (the double-click action, or a popup chart item) for a cell.
    std::function<void(int cell, int action)> OnCellAction;
    // "印刷": the view printed light on white.
    std::function<void()> OnPrint;

private:
    void buildPopup();
    QAction* settingItem(int group, int tag) const;
    void drawFrames();
    void drawCandles(int cell, const TSource& src, int index);
    void drawVolume(int cell, const TSource& src, int index);

    std::function<TSource()> source_;
    int lineHeight_ = 0;
};

} // namespace qv
