/*
 * Places two groups of toolbar widgets side by side, or the right one below the left when the
 * width cannot hold both. All measures start from need(), and OneRow settles the row count for
 * both heightForWidth and setGeometry, so the height asked for and the rows placed agree at the
 * same width.
 */
#include "mainwin/ui/ToolbarRows.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

namespace qv {

TToolbarRows::TToolbarRows(QWidget* parent, QWidget* left, QWidget* right) : QLayout(parent)
{
    addChildWidget(left);
    addChildWidget(right);
    left_ = new QWidgetItemV2(left);
    right_ = new QWidgetItemV2(right);
}

TToolbarRows::~TToolbarRows()
{
    delete left_;
    delete right_;
}

void TToolbarRows::addItem(QLayoutItem* item)
{
    // Only the two groups are laid out; anything else is not ours to place.
    delete item;
}

QLayoutItem* TToolbarRows::itemAt(int index) const { return index == 0 ? left_ : index == 1 ? right_ : nullptr; }

// The caller takes over the item and must delete it; the cleared pointer keeps the destructor from
// deleting it again.
QLayoutItem* TToolbarRows::takeAt(int index)
{
    QLayoutItem* item = itemAt(index);
    if (index == 0)
        left_ = nullptr;
    else if (index == 1)
        right_ = nullptr;
    return item;
}

int TToolbarRows::count() const { return (left_ ? 1 : 0) + (right_ ? 1 : 0); }

static QSize need(const QLayoutItem* item)
{
    return item && !item->isEmpty() ? item->minimumSize().expandedTo(item->sizeHint()) : QSize();
}

int TToolbarRows::rowHeight() const { return std::max(need(left_).height(), need(right_).height()); }

// Groups 300 and 200 wide with spacing 6 and no margins need 506: at 506 they share a row, at 505
// they do not.
bool TToolbarRows::OneRow(int width) const
{
    const QMargins m = contentsMargins();
    return need(left_).width() + spacing() + need(right_).width() + m.left() + m.right() <= width;
}

QSize TToolbarRows::sizeHint() const
{
    const QMargins m = contentsMargins();
    return QSize(need(left_).width() + spacing() + need(right_).width() + m.left() + m.right(),
                 rowHeight() + m.top() + m.bottom());
}

QSize TToolbarRows::minimumSize() const
{
    const QMargins m = contentsMargins();
    return QSize(std::max(need(left_).width(), need(right_).width()) + m.left() + m.right(),
                 rowHeight() + m.top() + m.bottom());
}

int TToolbarRows::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int rows = OneRow(width) ? 1 : 2;
    return rows * rowHeight() + (rows - 1) * spacing() + m.top() + m.bottom();
}

void TToolbarRows::setGeometry(const QRect& r)
{
    QLayout::setGeometry(r);
    const QRect inner = r.marginsRemoved(contentsMargins());
    const int h = rowHeight();
    const QSize l = need(left_), rt = need(right_);
    if (left_)
        left_->setGeometry(QRect(inner.left(), inner.top(), l.width(), h));
    if (right_) {
        const int top = OneRow(r.width()) ? inner.top() : inner.top() + h + spacing();
        // QRect::right() is the last pixel inside, hence the + 1: with inner spanning 0 to 499, a
        // group 200 wide starts at 300 and ends at 499.
        right_->setGeometry(QRect(inner.right() + 1 - rt.width(), top, rt.width(), h));
    }
}

} // namespace qv
