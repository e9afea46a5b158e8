/*
 * Finds stocks by the start of their code or by any part of their name, and hands picked codes to
 * the owner. Search() reads the box, scans the table behind tables_ and refills ResultGrid;
 * choose() takes the code from the grid's current row and passes it to OnChosen. The grid is the
 * one place where the hits are kept, so the two methods meet only there. Picking leaves the dialog
 * open, so several codes can be taken in one visit.
 */
#include "adviser/ui/QVASearch.h"

#include "core/protocol/QVSockTables.h"
#include "platform/forms/EnterAnswer.h"
#include "platform/grid/StringGrid.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::adv {

TSearchForm::TSearchForm(const TReplyTables& tables, QWidget* parent) : QDialog(parent), tables_(tables)
{
    setObjectName(QStringLiteral("TSearchForm"));
    setWindowTitle(QStringLiteral("銘柄検索"));
    auto* root = new QVBoxLayout(this);
    auto* line = new QHBoxLayout;
    SearchEdit = new QLineEdit(this);
    SearchEdit->setMinimumWidth(160);
    SearchButton = new QPushButton(QStringLiteral("検索"), this);
    line->addWidget(SearchEdit, 1);
    line->addWidget(SearchButton);
    root->addLayout(line);
    ResultGrid = new TStringGrid(this);
    ResultGrid->setObjectName(QStringLiteral("ResultGrid"));
    ResultGrid->SetColCount(2);
    ResultGrid->SetFixedCols(0);
    ResultGrid->SetFixedRows(1);
    ResultGrid->SetRowCount(2);
    ResultGrid->SetColWidths(0, 50);
    ResultGrid->SetColWidths(1, 160);
    ResultGrid->SetOptions(ResultGrid->Options() | goRowSelect);
    ResultGrid->SetCell(0, 0, QStringLiteral("ｺｰﾄﾞ"));
    ResultGrid->SetCell(1, 0, QStringLiteral("銘柄名"));
    ResultGrid->setMinimumSize(240, 200);
    root->addWidget(ResultGrid, 1);
    auto* buttons = new QHBoxLayout;
    SetButton = new QPushButton(QStringLiteral("ｾｯﾄ"), this);
    CloseButton = new QPushButton(QStringLiteral("閉じる"), this);
    buttons->addStretch(1);
    buttons->addWidget(SetButton);
    buttons->addWidget(CloseButton);
    root->addLayout(buttons);
    connect(SearchButton, &QPushButton::clicked, this, [this] { Search(); });
    connect(SetButton, &QPushButton::clicked, this, [this] { choose(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    ResultGrid->OnDblClick = [this] { choose(); };
    // Enter on the hits picks the hit, as ｾｯﾄ does; elsewhere it is 検索's.
    ResultGrid->OnKeyDown = [this](uint16_t& key, TShiftState shift) {
        if (key == VK_RETURN && shift == TShiftState{}) {
            key = 0;
            choose();
        }
    };
    NameAnswer(this, SearchButton, {ResultGrid});
}

int TSearchForm::Search()
{
    const QString text = SearchEdit->text().trimmed();
    QStringList codes, names;
    // An empty box gets an empty span, because each code starts with the empty string and the
    // whole table would match.
    for (const auto& e : text.isEmpty() ? std::span<const TCodeNameRec>() : tables_.CodeNames()) {
        const QString code = QString::fromLatin1(e.CodeTextBytes());
        const QString name = e.Name().trimmed();
        if (code.startsWith(text) || name.contains(text)) {
            codes << code;
            names << name;
        }
    }
    // One row under the titles is kept even without hits: 0 hits give 2 rows, 3 hits give 4.
    // value() returns an empty string past the end of its list, which blanks that spare row.
    ResultGrid->SetRowCount(std::max(int(codes.size()), 1) + 1);
    for (int r = 1; r < ResultGrid->RowCount(); ++r) {
        ResultGrid->SetCell(0, r, codes.value(r - 1));
        ResultGrid->SetCell(1, r, names.value(r - 1));
    }
    ResultGrid->SetRow(1);
    return int(codes.size());
}

void TSearchForm::choose()
{
    const QString code = ResultGrid->Cell(0, ResultGrid->Row()).trimmed();
    // The blank row left by a search without hits has no code, so a double click or Enter on it
    // does nothing.
    if (code.isEmpty() || !OnChosen)
        return;
    OnChosen(code);
}

} // namespace qv::adv
