#pragma once
// The detail panel of the chart screen (the last stage of the side panes' drawing): the items
// the user chose, in their order, on an image in a scroll area of the detail window.
#include "chartscreens/engine/DetailItems.h"
#include "platform/canvas/Canvas.h"

#include <QObject>

class QScrollArea;

namespace qv {

class TChartView;
class TImage;
class TMainFrameLink;
class TRirarDraw;

class TChartDetailPanel : public QObject {
    Q_OBJECT
public:
    TChartDetailPanel(TChartView& view, TMainFrameLink& frame);

    TDetailItemOrder Order{}; // the active DetailItemOrder
    QScrollArea* ScrollBox7 = nullptr;
    TImage* InfoImage = nullptr;

    // The panel font (the tick list's) and the first height of the image.
    void LayoutPane(const TFont& font, int height);
    void Draw();
    // "詳細表示設定": the chooser, modal; a saved order becomes "atInfoView" and is drawn.
    void InfoCustomClick();

private:
    TFont font_;
    TChartView& view_;
    TMainFrameLink& frame_;
    TRirarDraw& e_;
};

} // namespace qv
