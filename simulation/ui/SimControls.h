#pragma once
// Small controls and painters of QVSmlton's screens: the link label of the technical links and
// the chart icon of the result grids and the best-result panel.

#include <QImage>
#include <QLabel>

#include "platform/canvas/Canvas.h"

namespace qv::sim {

// A label that reports a left click (the technical links, "チャート").
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);
    int Tag = 0;

signals:
    void clicked(int tag);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// Keeps the label wide enough for every result count it can show ("%5d" of up to all result
// slots) in its own font and in the Japanese dialog font the windows are laid out for, so a count
// with more digits than the last one never clips.
void ReserveCountWidth(QLabel* l);

// A raised button face over the rectangle (light top and left edges, dark bottom and right).
void DrawRaisedFace(TCanvas& c, const TRect& r);
// The chart icon into a grid cell (background colour, narrow offset) or over a whole image.
void DrawChartIcon(TCanvas& c, TRect r, TColor background, bool narrowOffset, bool imageMode);

// The menu bar's banner: the tile drawn side by side from x = 0 over the width (a partial last
// copy included), as high as the tile.
QImage DrawBannerTiles(const QImage& tile, int width);
// The program's own banner tile, 52 pixels high.
QImage BannerTile();

} // namespace qv::sim
