#pragma once
// An image control: shows a picture that is drawn through its canvas, repaints after drawing,
// and reports the mouse in picture coordinates.
#include <QImage>
#include <QWidget>

#include "platform/canvas/Canvas.h"

namespace qv {

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    ~TImage() override;

    // The picture's canvas; an empty picture first takes the control's size, white.
    TCanvas& Canvas();
    QImage& Picture() { return picture_; }
    const QImage& Picture() const { return picture_; }
    // Replaces the picture (kept as RGB32) and repaints.
    void SetPicture(const QImage& picture);
    // Stretch: the picture fills the control; Center: it is centred; otherwise it sits at the top left.
    void SetStretch(bool on);
    bool Stretch() const { return stretch_; }
    void SetCenter(bool on);
    bool Center() const { return center_; }

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void mouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void click();
    void dblClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void scheduleRepaint();
    QRect pictureRect() const;

    QImage picture_;
    TCanvas canvas_;
    bool stretch_ = false;
    bool center_ = false;
    bool repaintPending_ = false;
    bool pressedLeft_ = false;
};

} // namespace qv
