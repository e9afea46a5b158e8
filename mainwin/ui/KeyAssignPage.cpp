/*
 * Gives actions to the function keys with Shift, Ctrl and Alt on two stacked pages, one editing a
 * single combination, the other listing them all. The button states hold the chosen combination,
 * read through FunctionKey and ModifierSet; the selector box and the two text panels follow them.
 * Choosing an action page refills the action list, whose row decides the market and number panels,
 * and setClick turns these controls into one entry of work_. The selector box and the list rows
 * share the flat index set * 12 + key - 1.
 */
#include "mainwin/ui/KeyAssignPage.h"

#include "core/ui/QVInfo.h"
#include "platform/canvas/Canvas.h"
#include "platform/grid/StringGrid.h"
#include "platform/text/TextFile.h"
#include "platform/forms/FileDialogs.h"
#include "platform/forms/WidgetColour.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv {

namespace {

// An index outside the list, such as the 255 setClick stores for no choice, gives an empty text as
// long as the list is shorter than that.
QString entryOr(const QStringList& list, int i) { return i >= 0 && i < list.size() ? list[i] : QString(); }

} // namespace

KeyAssignPage::KeyAssignPage(QWidget* parent) : QWidget(parent)
{
    Pages = new QStackedWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Pages);

    auto* keyPage = new QWidget;
    auto* grid = new QGridLayout(keyPage);
    KeySelectBox = new QComboBox;
    KeySelectBox->setObjectName("KeySelectBox");
    for (int i = 0; i < kFunctionKeys * kModifierSets; ++i)
        KeySelectBox->addItem(KeySelectorText(i));
    grid->addWidget(KeySelectBox, 0, 0, 1, 6);
    for (int i = 0; i < 12; ++i) {
        auto* b = new QPushButton(QStringLiteral("F%1").arg(i + 1));
        b->setObjectName(QStringLiteral("FuncButton%1").arg(i + 1));
        b->setCheckable(true);
        // Exclusive among the function buttons, so checking one unchecks the last; the Shift, Ctrl
        // and Alt buttons below are left independent because they combine.
        b->setAutoExclusive(true);
        FuncButton[static_cast<size_t>(i)] = b;
        grid->addWidget(b, 1 + i / 6, i % 6);
        connect(b, &QPushButton::clicked, this, [this, i] { funcButtonClick(i); });
    }
    const char* mods[3] = {"Shift", "Ctrl", "Alt"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(mods[i]));
        b->setObjectName(QStringLiteral("ScaButton%1").arg(i + 1));
        b->setCheckable(true);
        ScaButton[static_cast<size_t>(i)] = b;
        grid->addWidget(b, 3, i * 2, 1, 2);
        connect(b, &QPushButton::clicked, this, [this, i] { scaButtonClick(i); });
    }
    grid->addWidget(new QLabel(QStringLiteral("現在割り当てられている動作")), 4, 0, 1, 6);
    AssignPanel1 = new QLabel;
    AssignPanel2 = new QLabel;
    grid->addWidget(AssignPanel1, 5, 0, 1, 2);
    grid->addWidget(AssignPanel2, 5, 2, 1, 4);
    ActionSelectBox = new QComboBox;
    ActionSelectBox->setObjectName("ActionSelectBox");
    // Filled before currentIndexChanged is connected, so the first entry does not yet run
    // actionSelectChange; the end of the constructor calls it by hand.
    for (int p = 0; p < kKeyPages; ++p)
        ActionSelectBox->addItem(KeyPageName(p));
    grid->addWidget(ActionSelectBox, 6, 0, 1, 6);
    ActionListBox = new QListWidget;
    ActionListBox->setObjectName("ActionListBox");
    grid->addWidget(ActionListBox, 7, 0, 1, 6);

    MarketPanel = new QWidget;
    auto* mp = new QHBoxLayout(MarketPanel);
    MarketLabel = new QLabel(QStringLiteral("市場"));
    MarketCbBox = new QComboBox;
    ItemLabel = new QLabel(QStringLiteral("項目"));
    ItemCbBox = new QComboBox;
    mp->addWidget(MarketLabel);
    mp->addWidget(MarketCbBox);
    mp->addWidget(ItemLabel);
    mp->addWidget(ItemCbBox);
    MarketPanel->hide();
    grid->addWidget(MarketPanel, 8, 0, 1, 6);
    NumberPanel = new QWidget;
    auto* np = new QHBoxLayout(NumberPanel);
    np->addWidget(new QLabel(QStringLiteral("登録番号")));
    NumberEdit = new QSpinBox;
    NumberEdit->setMinimum(1);
    np->addWidget(NumberEdit);
    NumberPanel->hide();
    grid->addWidget(NumberPanel, 9, 0, 1, 6);

    SetButton = new QPushButton(QStringLiteral("セット"));
    ClearButton = new QPushButton(QStringLiteral("解除"));
    ListButton = new QPushButton(QStringLiteral("割り当て一覧"));
    grid->addWidget(SetButton, 10, 0, 1, 2);
    grid->addWidget(ClearButton, 10, 2, 1, 2);
    grid->addWidget(ListButton, 10, 4, 1, 2);
    Pages->addWidget(keyPage);

    auto* listPage = new QWidget;
    auto* lv = new QVBoxLayout(listPage);
    TableGrid = new TStringGrid;
    TableGrid->SetColCount(4);
    TableGrid->SetRowCount(96);
    TableGrid->SetFixedCols(0);
    TableGrid->SetFixedRows(0);
    TableGrid->SetColWidths(0, 140);
    TableGrid->SetColWidths(1, 382);
    TableGrid->SetColWidths(2, -1);
    TableGrid->SetColWidths(3, -1);
    for (int m = 0; m < kModifierSets; ++m) {
        for (int f = 1; f <= kFunctionKeys; ++f) {
            // Set 2 with F2 goes to row 2 * 12 + 2 - 1 = 25; listClick and listClearClick undo
            // this with row % 12 + 1 and row / 12.
            const int row = m * 12 + f - 1;
            TableGrid->SetCell(0, row, KeyAssignPrefix(m) + QStringLiteral("[F%1]").arg(f));
            TableGrid->SetCell(2, row, QString::number(f));
            TableGrid->SetCell(3, row, QString::number(m));
        }
    }
    TableGrid->SetRow(1);
    TableGrid->SetOptions(TableGrid->Options() | goRowSelect);
    TableGrid->SetDefaultDrawing(false);
    TableGrid->OnDrawCell = [this](int c, int r, const TRect& rect, TGridDrawState state) {
        TCanvas& cv = TableGrid->Canvas();
        cv.Font.Color = clBlack;
        cv.Brush.Color = r % 2 ? clWhite : clInfoBk;
        if (state & gdSelected) {
            cv.Brush.Color = clNavy;
            cv.Font.Color = clWhite;
        }
        cv.FillRect(rect);
        // Cleared after the row's background is filled, so that the text is drawn without a box of
        // its own behind it.
        cv.Brush.Style = bsClear;
        // The clip is narrowed to the cell to keep a long action text out of its neighbour, then
        // put back as it was, including the case of no clip at all.
        const bool clipped = cv.HasClipRect();
        const TRect outer = cv.ClipRect();
        cv.SetClipRect(rect);
        cv.TextOut(rect.Left + 2, rect.Top + 2, TableGrid->Cell(c, r));
        if (clipped)
            cv.SetClipRect(outer);
        else
            cv.ClearClipRect();
    };
    lv->addWidget(TableGrid);
    auto* lb = new QHBoxLayout;
    ListClearButton = new QPushButton(QStringLiteral("解除"));
    ClearAllButton = new QPushButton(QStringLiteral("すべて解除"));
    SaveListButton = new QPushButton(QStringLiteral("ファイルに保存"));
    BackButton = new QPushButton(QStringLiteral("戻る"));
    for (QPushButton* b : {ListClearButton, ClearAllButton, SaveListButton, BackButton})
        lb->addWidget(b);
    lv->addLayout(lb);
    Pages->addWidget(listPage);

    // activated comes only from the user's choice, so the setCurrentIndex calls in funcButtonClick
    // and scaButtonClick do not come back through keySelectChange.
    connect(KeySelectBox, &QComboBox::activated, this, &KeyAssignPage::keySelectChange);
    connect(ActionSelectBox, &QComboBox::currentIndexChanged, this, &KeyAssignPage::actionSelectChange);
    connect(ActionListBox, &QListWidget::currentRowChanged, this, [this] { actionListClick(); });
    connect(MarketCbBox, &QComboBox::activated, this, &KeyAssignPage::marketCbChange);
    connect(SetButton, &QPushButton::clicked, this, &KeyAssignPage::setClick);
    connect(ClearButton, &QPushButton::clicked, this, &KeyAssignPage::clearClick);
    connect(ListButton, &QPushButton::clicked, this, &KeyAssignPage::listClick);
    connect(ListClearButton, &QPushButton::clicked, this, &KeyAssignPage::listClearClick);
    connect(ClearAllButton, &QPushButton::clicked, this, &KeyAssignPage::clearAllClick);
    connect(SaveListButton, &QPushButton::clicked, this, &KeyAssignPage::saveListClick);
    // Entries may have been cleared on the list page, so the panels are read afresh from work_.
    connect(BackButton, &QPushButton::clicked, this, [this] {
        Pages->setCurrentIndex(0);
        showAssignment();
    });

    // Fills the action list and sets the panels' visibility before the first key is shown.
    actionSelectChange(0);
    FuncButton[0]->setChecked(true);
    funcButtonClick(0);
}

void KeyAssignPage::SetSelectors(const Selectors& s)
{
    sel_ = s;
    // Refills the choice boxes from the new lists, which also puts their selection back to the
    // first entry.
    actionListClick();
}

// Gives 1 to 12, or 0 when no function button is checked; callers test for 0 before they touch the
// table.
int KeyAssignPage::FunctionKey() const
{
    for (int i = 0; i < 12; ++i)
        if (FuncButton[static_cast<size_t>(i)]->isChecked())
            return i + 1;
    return 0;
}

int KeyAssignPage::ModifierSet() const
{
    TShiftState s = 0;
    if (ScaButton[0]->isChecked())
        s |= ssShift;
    if (ScaButton[1]->isChecked())
        s |= ssCtrl;
    if (ScaButton[2]->isChecked())
        s |= ssAlt;
    // The modifier bits become the set number that picks a block of twelve in the selector box and
    // the list.
    return KeyModifierSet(s);
}

void KeyAssignPage::paintCaption(QPushButton* b, bool red) { SetButtonColours(b, red ? Qt::red : Qt::black); }

void KeyAssignPage::funcButtonClick(int index)
{
    // The button that lost its check through exclusivity sends no click, so all twelve are
    // repainted to take the red off the former one.
    for (int i = 0; i < 12; ++i)
        paintCaption(FuncButton[static_cast<size_t>(i)], i == index);
    FuncButton[static_cast<size_t>(index)]->setChecked(true);
    // F3 with set 2 selects entry 2 * 12 + 2 = 26.
    KeySelectBox->setCurrentIndex(ModifierSet() * 12 + index);
    showAssignment();
}

void KeyAssignPage::scaButtonClick(int index)
{
    QPushButton* b = ScaButton[static_cast<size_t>(index)];
    // The click has already toggled the button, so isChecked is the new state.
    paintCaption(b, b->isChecked());
    const int f = FunctionKey();
    // With no function key checked the box falls back to the first key of the set, while
    // showAssignment leaves the panels blank.
    KeySelectBox->setCurrentIndex(ModifierSet() * 12 + (f > 0 ? f - 1 : 0));
    showAssignment();
}

void KeyAssignPage::keySelectChange(int index)
{
    const QString text = KeySelectBox->itemText(index);
    // The entry's own key and modifiers decide; the text marks are what the entry shows.
    const int f = index % 12;
    for (int i = 0; i < 12; ++i) {
        // Checking the chosen button is enough, as exclusivity unchecks the others. setChecked
        // sends no clicked signal, so the colours are set here and not by funcButtonClick.
        if (i == f)
            FuncButton[static_cast<size_t>(i)]->setChecked(true);
        paintCaption(FuncButton[static_cast<size_t>(i)], i == f);
    }
    // The modifiers are found by these marks in the entry's text, case included, so the marks and
    // the texts of KeySelectorText must change together.
    const char* marks[3] = {"Sh", "Ct", "Al"};
    for (int i = 0; i < 3; ++i) {
        const bool on = text.contains(QString::fromLatin1(marks[i]));
        ScaButton[static_cast<size_t>(i)]->setChecked(on);
        paintCaption(ScaButton[static_cast<size_t>(i)], on);
    }
    showAssignment();
}

void KeyAssignPage::actionSelectChange(int page)
{
    // Clearing and refilling would otherwise run actionListClick on half-filled lists; it is
    // called once at the end instead.
    ActionListBox->blockSignals(true);
    ActionListBox->clear();
    for (int s = 0; s < kKeyActionSlots; ++s) {
        const QString n = KeyActionName(page, s);
        // setClick takes the list row as the slot number, so a page's unnamed slots have to come
        // after its named ones.
        if (!n.isEmpty())
            ActionListBox->addItem(n);
    }
    ActionListBox->setCurrentRow(0);
    ActionListBox->blockSignals(false);
    actionListClick();
}

// Shows the extra inputs the chosen action needs: two choices for page 4 row 0 and page 5 row 1,
// one for page 5 row 0, a number for row 0 of pages 1, 2 and 6. It refills the choice boxes each
// time, so an earlier choice there is lost.
void KeyAssignPage::actionListClick()
{
    const int page = ActionSelectBox->currentIndex();
    const int action = ActionListBox->currentRow();
    const bool market = (page == 4 && action == 0) || (page == 5 && (action == 0 || action == 1));
    MarketPanel->setVisible(market);
    if (market) {
        MarketCbBox->clear();
        ItemCbBox->clear();
        ItemCbBox->show();
        ItemLabel->show();
        if (page == 4) {
            MarketCbBox->addItems(sel_.RankMarkets);
            ItemCbBox->addItems(sel_.RankItems);
            MarketLabel->setText(QStringLiteral("市場"));
            ItemLabel->setText(QStringLiteral("項目"));
        } else if (action == 1) {
            // The first mode is preselected below, so the markets start with MarketBox3, the list
            // marketCbChange gives for index 0.
            MarketCbBox->addItems(sel_.ModeBox1);
            ItemCbBox->addItems(sel_.MarketBox3);
            MarketLabel->setText(QStringLiteral("市況"));
            ItemLabel->setText(QStringLiteral("市場"));
        } else {
            MarketCbBox->addItems(sel_.ModeBox2);
            MarketLabel->setText(QStringLiteral("項目"));
            ItemCbBox->hide();
            ItemLabel->hide();
        }
        MarketCbBox->setCurrentIndex(MarketCbBox->count() > 0 ? 0 : -1);
        ItemCbBox->setCurrentIndex(ItemCbBox->count() > 0 ? 0 : -1);
    }
    int maxNumber = 0;
    if (action == 0)
        maxNumber = page == 1 ? 50 : page == 2 ? 10 : page == 6 ? 5 : 0;
    // A maximum of 0 means the action takes no number. Lowering the maximum also pulls the value
    // down: 30 entered for page 1 becomes 10 on page 2.
    NumberPanel->setVisible(maxNumber > 0);
    if (maxNumber > 0)
        NumberEdit->setMaximum(maxNumber);
}

void KeyAssignPage::marketCbChange(int index)
{
    // Just page 5 row 1 has a second list that depends on the first; elsewhere the item box stays
    // as actionListClick filled it.
    if (ActionSelectBox->currentIndex() != 5 || ActionListBox->currentRow() != 1)
        return;
    ItemCbBox->clear();
    // DescribeAssignment picks the list by the same mapping, so a change here must be made there
    // too, or stored choices would show another market's name.
    ItemCbBox->addItems(index == 0 ? sel_.MarketBox3 : index == 1 ? sel_.MarketBox1 : sel_.MarketBox4);
    ItemCbBox->setCurrentIndex(ItemCbBox->count() > 0 ? 0 : -1);
}

void KeyAssignPage::setClick()
{
    const int f = FunctionKey();
    if (f == 0 || ActionListBox->currentRow() < 0)
        return;
    changed_ = true;
    const int m = ModifierSet();
    const int page = ActionSelectBox->currentIndex();
    const int slot = ActionListBox->currentRow();
    // Starts from the present entry, so a number or choice the new action does not use keeps its
    // former value.
    TKeyAction a = GetKeyAction(work_, f, m);
    a.Page = static_cast<uint8_t>(page);
    // The table keeps the action number, not the list row; DescribeAssignment turns it back with
    // KeySlotOfAction.
    a.Action = static_cast<uint8_t>(KeyActionOfSlot(page, slot));
    // isVisibleTo leaves out whether this page itself is on screen, where isVisible would be false
    // for a hidden page and drop the number.
    if (NumberPanel->isVisibleTo(this))
        a.Number = static_cast<uint8_t>(NumberEdit->value());
    // No selection, -1 in the box, is stored as 255.
    auto index = [](QComboBox* b) { return static_cast<uint8_t>(b->currentIndex() < 0 ? 255 : b->currentIndex()); };
    if (page == 5 && slot == 0) {
        a.Choice1 = index(MarketCbBox);
    } else if ((page == 5 && slot == 1) || (page == 4 && slot == 0)) {
        a.Choice1 = index(MarketCbBox);
        a.Choice2 = index(ItemCbBox);
    }
    SetKeyAction(work_, f, m, a);
    showAssignment();
}

void KeyAssignPage::clearClick()
{
    const int f = FunctionKey();
    if (f == 0)
        return;
    // A default entry replaces the whole action, number and choices included.
    SetKeyAction(work_, f, ModifierSet(), TKeyAction{});
    changed_ = true;
    showAssignment();
}

// Both texts stay empty for page 255 or one past the last page. Otherwise the general action name
// is built first, then extended by the number or replaced by the stored choices. The tests use
// stored action numbers where actionListClick uses rows, so KeyActionOfSlot must leave those slots
// unchanged.
void KeyAssignPage::DescribeAssignment(int f, int m, QString& pageText, QString& actionText) const
{
    pageText.clear();
    actionText.clear();
    const TKeyAction a = GetKeyAction(work_, f, m);
    if (a.Page == 255 || a.Page >= kKeyPages)
        return;
    pageText = u' ' + KeyPageName(a.Page);
    QString name = KeyActionName(a.Page, KeySlotOfAction(a.Page, a.Action));
    // The number is padded to two places, so 5 and 12 line up.
    if ((a.Page == 1 || a.Page == 2 || a.Page == 6) && a.Action == 0)
        name += QStringLiteral(" %1番").arg(a.Number, 2);
    if (a.Page == 4 && a.Action == 0)
        name = entryOr(sel_.RankMarkets, a.Choice1) + QStringLiteral(" ＋ ") + entryOr(sel_.RankItems, a.Choice2);
    if (a.Page == 5 && a.Action == 0)
        name = QStringLiteral("マーケット市況一覧 ＋ ") + entryOr(sel_.ModeBox2, a.Choice1);
    if (a.Page == 5 && a.Action == 1) {
        name = entryOr(sel_.ModeBox1, a.Choice1);
        // Choice1 of 1 takes Choice2 from MarketBox1; above 2 no market is added to the name.
        const QStringList* markets = a.Choice1 == 0   ? &sel_.MarketBox3
                                     : a.Choice1 == 1 ? &sel_.MarketBox1
                                     : a.Choice1 == 2 ? &sel_.MarketBox4
                                                      : nullptr;
        if (markets)
            name += QStringLiteral(" ＋ ") + entryOr(*markets, a.Choice2);
    }
    actionText = u' ' + name;
}

void KeyAssignPage::showAssignment()
{
    QString p, a;
    if (FunctionKey() > 0)
        DescribeAssignment(FunctionKey(), ModifierSet(), p, a);
    AssignPanel1->setText(p);
    AssignPanel2->setText(a);
}

// The texts are a snapshot taken from work_ on each opening, since the key page may have changed
// entries in between.
void KeyAssignPage::listClick()
{
    Pages->setCurrentIndex(1);
    for (int row = 0; row < 96; ++row) {
        QString p, a;
        DescribeAssignment(row % 12 + 1, row / 12, p, a);
        TableGrid->SetCell(1, row, p.isEmpty() ? QString() : p.trimmed() + u':' + a.trimmed());
    }
}

void KeyAssignPage::listClearClick()
{
    const int row = TableGrid->Row();
    if (row < 0 || row >= 96)
        return;
    SetKeyAction(work_, row % 12 + 1, row / 12, TKeyAction{});
    // The cell is blanked by hand because only listClick rebuilds the column.
    TableGrid->SetCell(1, row, QString());
    changed_ = true;
}

void KeyAssignPage::clearAllClick()
{
    changed_ = true;
    work_ = EmptyKeyTable();
    for (int row = 0; row < 96; ++row)
        TableGrid->SetCell(1, row, QString());
}

// Writes the grid's cells rather than work_, so listClick must have filled column 1 first; before
// that the lines hold the key names alone.
bool KeyAssignPage::ExportList(const QString& path)
{
    QStringList lines;
    for (int row = 0; row < 96; ++row)
        lines << TableGrid->Cell(0, row) + u' ' + TableGrid->Cell(1, row);
    return writeSjisLines(path, lines).ok();
}

void KeyAssignPage::saveListClick()
{
    const QString path = ChooseFileToSave(this, {.Title = QStringLiteral("キー割り当てリストの保存"),
                                                 .Filter = QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ (*.txt)|*.txt"),
                                                 .Path = FileDialogPath(QString(), QStringLiteral("Key.txt")),
                                                 .DefaultSuffix = QStringLiteral("txt")});
    // An empty path means the user cancelled, which is no error and shows nothing.
    if (!path.isEmpty())
        SaveListTo(path);
}

bool KeyAssignPage::SaveListTo(const QString& path)
{
    if (ExportList(path))
        return true;
    // Modal: the list is saved from the modal settings dialog, which would block a modeless box
    // from every click and key until it closed.
    ShowInfoMessage(QStringLiteral("ファイル書き込みエラー"),
                    QStringLiteral("キー割り当てリストを保存できませんでした"), path, QString(), 3, true, 0);
    return false;
}

bool KeyAssignPage::TakeFunctionKey(uint16_t vk, TShiftState shift)
{
    // On the list page, or for a key outside F1 to F12, the key is left to the caller.
    if (Pages->currentIndex() != 0 || vk < VK_F1 || vk > VK_F1 + 11)
        return false;
    // The modifier clicks below toggle, so all three must start unchecked; a Shift left on would
    // be switched off by Shift+F3. setChecked runs no handler, hence the repaint.
    for (QPushButton* b : ScaButton) {
        b->setChecked(false);
        paintCaption(b, false);
    }
    // Real clicks run the handlers, which bring the selector box and the panels along. Ctrl+F3
    // clicks button 2 here and then ScaButton[1].
    FuncButton[static_cast<size_t>(vk - VK_F1)]->click();
    const TShiftState mods[3] = {ssShift, ssCtrl, ssAlt};
    for (int i = 0; i < 3; ++i)
        if (shift & mods[i])
            ScaButton[static_cast<size_t>(i)]->click();
    return true;
}

} // namespace qv
