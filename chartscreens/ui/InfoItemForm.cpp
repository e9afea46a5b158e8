/*
 * Lets the user divide detail items between a shown and a hidden list and put the shown ones in
 * order. Chooser holds the state and the two list boxes only mirror it: an edit reads the selected
 * row, changes Chooser, refills both boxes and sets the save button again. That button's enabled
 * state doubles as the mark for unsaved changes, which both ways of ending the dialog check before
 * they ask. Saving hands the order to the callback and does not itself end the dialog.
 */
#include "chartscreens/ui/InfoItemForm.h"

#include "platform/forms/EnterAnswer.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

TInfoItemForm::TInfoItemForm(const TDetailItemOrder& active, std::function<void(const TDetailItemOrder&)> saved,
                             std::function<bool(const QString&, const QString&, const QString&)> ask, QWidget* parent)
    : BorderlessDialog(parent, true), Chooser(active), saved_(std::move(saved)), ask_(std::move(ask))
{
    setObjectName(QStringLiteral("InfoItemForm"));
    SetTitle(QStringLiteral("  詳細表示設定"));
    auto* g = new QGridLayout(ContentArea());
    g->setContentsMargins(8, 8, 8, 8);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);
    auto* shownLabel = new QLabel(QStringLiteral("表示項目"), ContentArea());
    auto* hiddenLabel = new QLabel(QStringLiteral("非表示項目"), ContentArea());
    ListBox1 = new QListWidget(ContentArea());
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox2 = new QListWidget(ContentArea());
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    // The lambda copies the pointer l, so each box passes itself and one handler can serve both.
    for (QListWidget* l : {ListBox1, ListBox2}) {
        l->setMinimumSize(150, 300);
        connect(l, &QListWidget::itemDoubleClicked, this, [this, l] { ListBox1DblClick(l); });
    }
    Button1 = new QPushButton(QStringLiteral("→"), ContentArea());
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("←"), ContentArea());
    Button2->setObjectName(QStringLiteral("Button2"));
    MoveDownBtn = new QPushButton(QStringLiteral("▼移動"), ContentArea());
    MoveDownBtn->setObjectName(QStringLiteral("MoveDownBtn"));
    MoveUpBtn = new QPushButton(QStringLiteral("▲移動"), ContentArea());
    MoveUpBtn->setObjectName(QStringLiteral("MoveUpBtn"));
    InitButton = new QPushButton(QStringLiteral("初期状態"), ContentArea());
    InitButton->setObjectName(QStringLiteral("InitButton"));
    SaveBtn = new QPushButton(QStringLiteral("保存"), ContentArea());
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    CloseBtn = new QPushButton(QStringLiteral("終了"), ContentArea());
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(Button1);
    middle->addWidget(Button2);
    middle->addStretch(1);
    g->addWidget(shownLabel, 0, 0);
    g->addWidget(hiddenLabel, 0, 2);
    g->addWidget(ListBox1, 1, 0);
    g->addLayout(middle, 1, 1);
    g->addWidget(ListBox2, 1, 2);
    auto* moves = new QHBoxLayout;
    moves->addWidget(MoveDownBtn);
    moves->addWidget(MoveUpBtn);
    g->addLayout(moves, 2, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(InitButton);
    buttons->addWidget(SaveBtn);
    buttons->addWidget(CloseBtn);
    g->addLayout(buttons, 3, 0, 1, 3);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(0); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button1Click(1); });
    connect(MoveDownBtn, &QPushButton::clicked, this, [this] { MoveDownBtnClick(0); });
    connect(MoveUpBtn, &QPushButton::clicked, this, [this] { MoveDownBtnClick(1); });
    connect(InitButton, &QPushButton::clicked, this, [this] { InitButtonClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { Label0Click(); });
    FillItemLists();
    SaveBtn->setEnabled(false);
    // The box's answer: Enter ends it (asking first when a change is not saved); it has the focus,
    // framed, when the box opens.
    NameAnswer(this, CloseBtn);
    adjustSize();
}

// Clearing drops the current row of both boxes, so callers read the row they need first and select
// again afterwards.
void TInfoItemForm::FillItemLists()
{
    ListBox1->clear();
    ListBox2->clear();
    ListBox1->addItems(Chooser.Shown);
    ListBox2->addItems(Chooser.Hidden);
}

void TInfoItemForm::syncSave() { SaveBtn->setEnabled(Chooser.Changed); }

// Tag 0 hides the selected shown item, any other tag shows the selected hidden one. With no
// current row (-1) nothing moves and the save button stays as it was.
void TInfoItemForm::Button1Click(int tag)
{
    if (tag == 0) {
        const int sel = ListBox1->currentRow();
        if (sel < 0)
            return;
        // The move itself returns the row to select, since sel was counted while the item was
        // still in the list.
        const int next = Chooser.MoveToHidden(sel);
        FillItemLists();
        ListBox1->setCurrentRow(next);
    } else {
        const int sel = ListBox2->currentRow();
        if (sel < 0)
            return;
        // Read before the refill loses it. With shown row 2 current, row 2 is selected again
        // afterwards, whichever item then stands there; with -1 no row is selected.
        const int at = ListBox1->currentRow();
        Chooser.MoveToShown(sel, at);
        FillItemLists();
        if (at >= 0)
            ListBox1->setCurrentRow(at);
    }
    syncSave();
}

// The press has already made the clicked item current, so the button's handler finds it through
// currentRow().
void TInfoItemForm::ListBox1DblClick(QListWidget* list) { Button1Click(list == ListBox1 ? 0 : 1); }

void TInfoItemForm::MoveDownBtnClick(int tag)
{
    const int sel = ListBox1->currentRow();
    if (sel < 0)
        return;
    // Tag 0 passes true for down, any other tag false for up. The returned row is selected because
    // the refill drops the old selection.
    const int to = Chooser.MoveShown(sel, tag == 0);
    FillItemLists();
    ListBox1->setCurrentRow(to);
    syncSave();
}

// Does not call saved_, so the reset order is passed on only when the user saves.
void TInfoItemForm::InitButtonClick()
{
    Chooser.Reset();
    FillItemLists();
    syncSave();
}

void TInfoItemForm::SaveBtnClick()
{
    const TDetailItemOrder order = Chooser.Save();
    if (saved_)
        saved_(order);
    // Switched off even when saved_ is empty; from here the dialog ends without a question until
    // the next edit.
    SaveBtn->setEnabled(false);
}

// A "no" keeps the dialog open. With nothing unsaved, or with no ask_ given, it ends at once.
void TInfoItemForm::Label0Click()
{
    if (SaveBtn->isEnabled() && ask_ &&
        !ask_(QStringLiteral("終了確認"), QStringLiteral("内容は更新されています"),
              QStringLiteral("保存せずに終了してもよろしいですか？")))
        return;
    SetModalResult(2);
}

void TInfoItemForm::reject()
{
    // "×" and Escape ask like 終了.
    if (SaveBtn->isEnabled() && ask_ &&
        !ask_(QStringLiteral("終了確認"), QStringLiteral("内容は更新されています"),
              QStringLiteral("保存せずに終了してもよろしいですか？")))
        return;
    BorderlessDialog::reject();
}

} // namespace qv
