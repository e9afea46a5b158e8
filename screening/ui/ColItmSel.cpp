/*
 * Shows a check list of column names and hands back one flag per name. Two sets of flags are kept:
 * pending_ follows the boxes while the dialog is open, and shown_ takes it over when OK is
 * pressed, so cancelling needs no undo. Single clicks arrive through the list's change signal and
 * the invert button writes the flags itself, with updating_ keeping the two apart. Names with the
 * disabled mark cannot be checked either way. The list breaks into several columns when its height
 * does not hold all the names.
 */
#include "screening/ui/ColItmSel.h"

#include "platform/canvas/Color.h"
#include "platform/forms/EnterAnswer.h"
#include "platform/fonts/FontTable.h"
#include "screening/ui/ScreenColours.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::scr {

namespace {

const QString kDisabledMark = QStringLiteral("(無効)");

} // namespace

TColItmSelF::TColItmSelF(const QStringList& items, const std::vector<bool>& shown, QWidget* parent)
    : BorderlessDialog(parent), shown_(shown)
{
    setObjectName(QStringLiteral("ColItmSelF"));
    SetTitle(QStringLiteral("表示する項目にチェックをつけてください"));
    // The caller's flags may be fewer or more than the items. Missing ones count as not shown, and
    // from here on an item's row is a valid index into both vectors.
    shown_.resize(size_t(items.size()), false);
    pending_ = shown_;
    // Qt holds back the resize event of a widget that is not yet shown, so this call does not
    // reach fitColumns before the list box exists.
    resize(372, 398);
    auto* l = new QVBoxLayout(ContentArea());
    l->setContentsMargins(4, 4, 4, 4);
    ItemListBox = new QListWidget;
    ItemListBox->setObjectName(QStringLiteral("ItemListBox"));
    ItemListBox->setFont(MakeFont(QStringLiteral("ＭＳ ゴシック"), -15, true));
    ItemListBox->setFlow(QListView::TopToBottom);
    ItemListBox->setResizeMode(QListView::Adjust);
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Passing the list as parent appends the item and makes the list its owner.
        auto* it = new QListWidgetItem(items[i], ItemListBox);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        const bool off = items[i].contains(kDisabledMark);
        it->setCheckState(shown_[size_t(i)] && !off ? Qt::Checked : Qt::Unchecked);
        it->setBackground(toQColor(i % 2 ? kCream : clWhite));
        it->setForeground(toQColor(clBlack));
    }
    // Connected after the loop, because setting check states and colours also raises itemChanged.
    // The filling therefore leaves pending_ as the caller's flags.
    connect(ItemListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) { itemChanged(it); });
    l->addWidget(ItemListBox, 1);
    auto* bar = new QHBoxLayout;
    OrgSdButton3 = new QPushButton(QStringLiteral("反転"));
    OrgSdButton3->setObjectName(QStringLiteral("OrgSdButton3"));
    OrgSdButton2 = new QPushButton(QStringLiteral("OK"));
    OrgSdButton2->setObjectName(QStringLiteral("OrgSdButton2"));
    OrgSdButton1 = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"));
    OrgSdButton1->setObjectName(QStringLiteral("OrgSdButton1"));
    bar->addWidget(OrgSdButton3);
    bar->addStretch(1);
    bar->addWidget(OrgSdButton2);
    bar->addWidget(OrgSdButton1);
    l->addLayout(bar);
    NameAnswer(this, OrgSdButton2);
    connect(OrgSdButton3, &QPushButton::clicked, this, [this] { invert(); });
    // The flags are taken over before the dialog gets its result, so Shown() is up to date when
    // the caller sees mrOk.
    connect(OrgSdButton2, &QPushButton::clicked, this, [this] {
        shown_ = pending_;
        SetModalResult(mrOk);
    });
    connect(OrgSdButton1, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    CenterOnScreen();
}

// Follows a click on a box. Unchecking a disabled item changes the item again and would call this
// method from within itself, so updating_ makes that inner call return. The flag is read
// afterwards and is then false.
void TColItmSelF::itemChanged(QListWidgetItem* it)
{
    if (updating_)
        return;
    const int row = ItemListBox->row(it);
    if (it->text().contains(kDisabledMark) && it->checkState() == Qt::Checked) {
        updating_ = true;
        it->setCheckState(Qt::Unchecked);
        updating_ = false;
    }
    pending_[size_t(row)] = it->checkState() == Qt::Checked;
}

// Turns the boxes over, except that blank and disabled names always end unchecked. updating_ is
// held over the whole loop, so itemChanged stays out and pending_ is written here.
void TColItmSelF::invert()
{
    updating_ = true;
    for (int i = 0; i < ItemListBox->count(); ++i) {
        QListWidgetItem* it = ItemListBox->item(i);
        const bool on =
            it->checkState() != Qt::Checked && !it->text().trimmed().isEmpty() && !it->text().contains(kDisabledMark);
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        pending_[size_t(i)] = on;
    }
    updating_ = false;
}

void TColItmSelF::fitColumns()
{
    // Items that do not fit the list's height flow into further columns.
    const int itemHeight = std::max(15, ItemListBox->sizeHintForRow(0));
    const int rows = std::max(1, ItemListBox->viewport()->height() / itemHeight);
    // With the top-to-bottom flow, wrapping starts a new column. A viewport of 330 with items of
    // 15 holds 22 rows, so 23 items wrap and 22 do not.
    ItemListBox->setWrapping(ItemListBox->count() > rows);
}

// How many rows fit depends on the height, so the choice is made again at each resize, after the
// base class has dealt with the event.
void TColItmSelF::resizeEvent(QResizeEvent* e)
{
    BorderlessDialog::resizeEvent(e);
    fitColumns();
}

} // namespace qv::scr
