#pragma once
// The multi-chart view of the index lists: one small daily candle chart per index of the list
// shown (volumes below for the sector indices), drawn on MultiCImage in MultiCPanel in ScrollBox4,
// with the period buttons and cell selection by click.

#include "quoteviews/rules/MultiChartRules.h"

#include <QObject>

#include <array>
#include <functional>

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

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void drawFrames();
    void drawCandles(int cell, const TSource& src, int index);
    void drawVolume(int cell, const TSource& src, int index);

    std::function<TSource()> source_;
    int lineHeight_ = 0;
};

} // namespace qv
