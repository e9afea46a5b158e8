#pragma once
// TURLLabel: the clickable texts of QVSmlton's main window. The font colour follows the mouse
// (HotColor over it, PushedColor while pressed); an Executable label opens its own caption, and
// the explanation links open the service's technical page at their anchor. Tab reaches each
// label, which shows a dotted focus mark; Enter or Space acts as a click.

#include <QLabel>

#include "platform/canvas/Color.h"

namespace qv::sim {

class TURLLabel : public QLabel {
    Q_OBJECT
public:
    explicit TURLLabel(const QString& text, QWidget* parent = nullptr);

    bool HotTrack() const { return hotTrack_; }
    void SetHotTrack(bool on);
    TColor HotColor() const { return hotColor_; }
    void SetHotColor(TColor c);
    TColor PushedColor() const { return pushedColor_; }
    void SetPushedColor(TColor c);
    bool Executable = false;
    int Tag = 0;
    // The font colour shown now.
    TColor FontColor() const;
    void SetFontColor(TColor c);

signals:
    void clicked(int tag);

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool hotTrack_ = true;
    TColor hotColor_ = 0xFFFF00;    // aqua
    TColor pushedColor_ = 0x0000FF; // red
    TColor saved_ = 0;
};

// The anchors of the technical-explanation page by a link's Tag (0-9); empty for other tags.
QString HelpPageAnchor(int tag);
// The technical-explanation page under the service's "quorvel/" address (the login's choice) with
// the anchor of the tag (none for a tag outside 0-9).
QString TechnicalPageUrl(const QString& serviceBase, int tag);

} // namespace qv::sim
