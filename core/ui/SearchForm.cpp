/*
 * Runs the stock search dialog. A button click calls Search with its mode, which matches the code,
 * the name part and the check boxes against Table and lists the hits in the grid. Enter on the
 * grid, a double-click or ｾｯﾄ then calls HandOver, which passes the selected row's code to the
 * target filled in by the opener. The opener has to set CallerKind and the matching Targets entry
 * first, otherwise a choice does nothing. HandOver does not itself close the dialog.
 */
#include "core/ui/SearchForm.h"

#include "core/ui/EditKeyFilters.h"
#include "platform/grid/StringGrid.h"
#include "platform/forms/EnterAnswer.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qv {

TSearchForm::TSearchForm(const TReplyTables& tables, QWidget* parent) : BorderlessDialog(parent)
{
    SetTitle(QStringLiteral("    銘柄検索"));
    // A span owns nothing, so the records behind it have to outlive the searches of this form.
    Table = tables.CodeNames();
    auto* g = new QGridLayout(ContentArea());
    CodeEdit = new QLineEdit;
    CodeEdit->setMaxLength(4);
    NameEdit = new QLineEdit;
    g->addWidget(new QLabel(QStringLiteral("ｺｰﾄﾞ")), 0, 0);
    g->addWidget(CodeEdit, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("銘柄名")), 0, 2);
    g->addWidget(NameEdit, 0, 3);
    QVSearch1 = new QPushButton(QStringLiteral("検索"));
    QVSearch1->setToolTip(QStringLiteral("銘柄検索を行います"));
    SpeedButton4 = new QPushButton(QStringLiteral("指数"));
    SpeedButton5 = new QPushButton(QStringLiteral("先物"));
    SpeedButton3 = new QPushButton(QStringLiteral("225ｵﾌﾟｼｮﾝ"));
    // The index is both the mode given to Search and the button's grid column, so the order
    // matters. The lambda takes i by value, since the loop variable is gone by the time of a
    // click.
    const std::array<QPushButton*, 4> modes{QVSearch1, SpeedButton4, SpeedButton5, SpeedButton3};
    for (int i = 0; i < 4; ++i) {
        g->addWidget(modes[static_cast<size_t>(i)], 1, i);
        connect(modes[static_cast<size_t>(i)], &QPushButton::clicked, this, [this, i] { Search(i); });
    }
    JknBox1 = new QCheckBox(QStringLiteral("東証"));
    JknBox3 = new QCheckBox(QStringLiteral("名証"));
    JknBox5 = new QCheckBox(QStringLiteral("東証貸借"));
    JknBox0 = new QCheckBox(QStringLiteral("225採用"));
    JknBox7 = new QCheckBox(QStringLiteral("名証貸借"));
    auto* boxes = new QHBoxLayout;
    for (QCheckBox* b : {JknBox1, JknBox3, JknBox5, JknBox0, JknBox7}) {
        b->setChecked(true);
        boxes->addWidget(b);
    }
    g->addLayout(boxes, 2, 0, 1, 4);
    StringGrid1 = new TStringGrid;
    StringGrid1->SetColCount(2);
    StringGrid1->SetRowCount(12);
    StringGrid1->SetFixedCols(0);
    StringGrid1->SetFixedRows(0);
    // A hit is chosen whole: its row stays marked while the list has the focus too.
    StringGrid1->SetOptions(StringGrid1->Options() | goRowSelect);
    StringGrid1->SetColWidths(0, 60);
    // The name column gets 485 - 60 - 8 = 417 pixels, taken from the designed width after the code
    // column.
    StringGrid1->SetColWidths(1, 485 - 60 - 8);
    StringGrid1->setMinimumWidth(StringGrid1->WidthForColumns(2));
    g->addWidget(StringGrid1, 3, 0, 1, 4);
    Panel6 = new QLabel;
    g->addWidget(Panel6, 4, 0, 1, 2);
    SpeedButton1 = new QPushButton(QStringLiteral("ｾｯﾄ"));
    SpeedButton1->setEnabled(false);
    SpeedButton2 = new QPushButton(QStringLiteral("閉じる"));
    g->addWidget(SpeedButton1, 4, 2);
    g->addWidget(SpeedButton2, 4, 3);
    connect(SpeedButton1, &QPushButton::clicked, this, &TSearchForm::HandOver);
    AddModalButton(SpeedButton2, mrCancel);
    CodeEdit->installEventFilter(this);
    NameEdit->installEventFilter(this);
    // The same limits that eventFilter sets for typed keys, since pasted text does not arrive as
    // single key presses.
    FilterPastedText(CodeEdit, [](const QLineEdit* e, char16_t k) { return FilterCodeKey(e, k, 4, true); });
    FilterPastedText(NameEdit, [](const QLineEdit* e, char16_t k) { return LimitEditLength(e, k, 12); });
    StringGrid1->installEventFilter(this);
    // Enter is 検索's; on the hits it hands the chosen one over (as ｾｯﾄ does).
    NameAnswer(this, QVSearch1, {StringGrid1});
    // Mouse events of a scroll area go to its viewport while keys go to the grid, so both need the
    // filter.
    StringGrid1->viewport()->installEventFilter(this);
    // The designed size, or more when the controls need it with the fonts at hand.
    ContentArea()->setMinimumSize(QSize(485, 290).expandedTo(ContentArea()->minimumSizeHint()));
}

bool TSearchForm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (enter && o == StringGrid1) {
            HandOver();
            return true;
        }
        const char16_t typed = TypedChar(k);
        if (o == CodeEdit && typed) {
            // What goes into the box is the character the filter returns, not the one typed, and 0
            // refuses it. The key is used up either way, or the line edit would insert the
            // original as well.
            const char16_t ch = FilterCodeKey(CodeEdit, typed, 4, true);
            if (ch != 0)
                CodeEdit->insert(QString(QChar(ch)));
            return true;
        }
        // A name part of at most 12 bytes, the length of the names searched.
        if (o == NameEdit && typed && LimitEditLength(NameEdit, typed, 12) == 0)
            return true;
    } else if (e->type() == QEvent::MouseButtonDblClick && o == StringGrid1->viewport()) {
        HandOver();
        // Returning false lets the grid handle the double-click too.
        return false;
    }
    return BorderlessDialog::eventFilter(o, e);
}

void TSearchForm::Search(int mode)
{
    SpeedButton1->setEnabled(false);
    QVSearch1->setEnabled(false);
    // Back to 12 blank rows first, so that nothing of a longer earlier list stays behind. With 5
    // hits, rows 0 to 4 are filled and 5 to 11 stay blank; with 40 hits the grid grows to 40 rows.
    StringGrid1->SetRowCount(12);
    for (int r = 0; r < 12; ++r)
        StringGrid1->ClearRow(r);
    // The first hit is thereby selected and can be handed over at once.
    StringGrid1->SetRow(0);
    TSearchFilters f;
    f.Tosho = JknBox1->isChecked();
    f.Meisho = JknBox3->isChecked();
    f.ToshoMargin = JknBox5->isChecked();
    f.Nikkei225 = JknBox0->isChecked();
    f.MeishoMargin = JknBox7->isChecked();
    const auto hits = SearchCodeNames(Table, mode, CodeEdit->text(), NameEdit->text(), f);
    hits_ = static_cast<int>(hits.size());
    if (hits_ > 12)
        StringGrid1->SetRowCount(hits_);
    StringGrid1->BeginUpdate();
    for (int i = 0; i < hits_; ++i) {
        StringGrid1->SetCell(0, i, hits[static_cast<size_t>(i)].CodeCell);
        StringGrid1->SetCell(1, i, hits[static_cast<size_t>(i)].NameCell);
    }
    StringGrid1->EndUpdate();
    Panel6->setText(QStringLiteral(" 該当銘柄数 %1銘柄").arg(hits_));
    SpeedButton1->setEnabled(hits_ > 0);
    QVSearch1->setEnabled(true);
}

void TSearchForm::HandOver()
{
    const QString cell = StringGrid1->Cell(0, StringGrid1->Row()).trimmed();
    // A blank row has no code to give. Kinds 0 and 8 have no receiver, and the range check also
    // keeps the index inside the ten Targets.
    if (cell.isEmpty() || CallerKind < 1 || CallerKind > 9 || CallerKind == 8)
        return;
    const TSearchTarget& t = Targets[static_cast<size_t>(CallerKind)];
    if (t.Busy && t.Busy())
        return;
    // A target without Take gets nothing, and one without Busy counts as free.
    if (t.Take)
        t.Take(HitCellToCode(cell));
}

} // namespace qv
