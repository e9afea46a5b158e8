#pragma once
// The main toolbar's layout: the view buttons on the left and the group of companions, help,
// settings and close on the right, in one row when the window is wide enough; otherwise the right
// group moves to a second row, still right-aligned. So the window can be as narrow as the wider
// group, whatever number of companion programs is installed, and no button is ever cut.
#include <QLayout>

namespace qv {

class TToolbarRows : public QLayout {
public:
    // Both groups become children of parent; the layout owns their layout items.
    TToolbarRows(QWidget* parent, QWidget* left, QWidget* right);
    ~TToolbarRows() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& r) override;
    Qt::Orientations expandingDirections() const override { return {}; }

    // True when the given outer width puts both groups on one row.
    bool OneRow(int width) const;

private:
    int rowHeight() const;
    QLayoutItem* left_ = nullptr;
    QLayoutItem* right_ = nullptr;
};

} // namespace qv
