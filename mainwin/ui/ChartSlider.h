#pragma once
// The chart period slider TQV_Slider as the main window holds it: created with the window and
// bound to the image ImageBar1 under the main chart, whose mouse events it receives. Its drawing
// and positioning belong to the chart screens, which attach them through OnMouse.
#include <QObject>

#include <functional>

class QEvent;
class QWidget;

namespace qv {

class TQV_Slider : public QObject {
    Q_OBJECT
public:
    QWidget* Image = nullptr;
    int CursorKind = 0; // 0: the default cursor
    // Mouse events of the bound image (press, release, move, double click, leave).
    std::function<void(QEvent*)> OnMouse;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
};

// Binds the slider to the image and routes the image's mouse events to it.
void AttachSliderImage(TQV_Slider& slider, QWidget* image);
// Sets the slider's cursor on its image; 0 restores the default cursor.
void SetSliderCursor(TQV_Slider& slider, int kind);

} // namespace qv
