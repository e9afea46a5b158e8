#pragma once
// The adviser's quote ticker: a picture of the ticker texts that moves by a step every pause (a
// timer on the window's thread), with drag scrolling: a press holds it, a drag moves it and sets
// its direction, the release sets step and pause from the drag's speed.

#include <QImage>
#include <QStringList>
#include <QWidget>

class QTimer;

namespace qv::adv {


class TTickerView : public QWidget {
    Q_OBJECT
public:
    explicit TTickerView(QWidget* parent = nullptr);
    void SetTexts(const QStringList& texts, const QList<int>& colors);
    void Start();
    void Stop();
    bool Running() const;
    bool HasCodes() const { return !texts_.isEmpty(); }
    int Step = 1;
    int Pause = 55;
    int Direction = 0; // 0 leftwards, 1 rightwards, 2 held
    int Position() const { return pos_; }
    QSize sizeHint() const override { return {200, 20}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void tick();
    void render();
    QTimer* timer_;
    QStringList texts_;
    QList<int> colors_;
    QImage picture_;
    int pos_ = 0;
    bool down_ = false;
    bool moved_ = false;
    int downX_ = 0, firstX_ = 0, lastX_ = 0;
    qint64 firstMoveMs_ = 0;
};

} // namespace qv::adv
