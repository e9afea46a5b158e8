/*
 * Builds a dialog with a spin box for each of the four margins and passes their values through the
 * public Margins array. The caller fills Margins before showing the form; showEvent loads the
 * boxes from it, and the OK handler stores them back before closing.
 */
#include "core/ui/QVMargin.h"

#include "platform/forms/EnterAnswer.h"
#include "platform/fonts/FontTable.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace qv {

TMarginForm::TMarginForm(QWidget* parent) : BorderlessDialog(parent, true)
{
    setObjectName(QStringLiteral("MarginForm"));
    setFont(MakeFont(QStringLiteral("ＭＳ Ｐゴシック"), -12));
    SetTitle(QStringLiteral("マージン設定"));
    auto* g = new QGridLayout(ContentArea());
    g->setContentsMargins(12, 12, 12, 12);
    // Shown top, left, bottom, right; kept left, top, right, bottom.
    const struct {
        const char16_t* label;
        // The index is the slot in Margins and box_, while row and col place the label; its box
        // and unit take the next two columns, so the right-hand pair starts at column 3.
        int index;
        int row, col;
    } boxes[] = {{u"上", 1, 0, 0}, {u"左", 0, 1, 0}, {u"下", 3, 0, 3}, {u"右", 2, 1, 3}};
    for (const auto& b : boxes) {
        g->addWidget(new QLabel(QString::fromUtf16(b.label), ContentArea()), b.row, b.col);
        auto* s = new QSpinBox(ContentArea());
        s->setRange(0, 100);
        s->setObjectName(QStringLiteral("Margin%1").arg(b.index));
        g->addWidget(s, b.row, b.col + 1);
        g->addWidget(new QLabel(QStringLiteral("㎜"), ContentArea()), b.row, b.col + 2);
        box_[b.index] = s;
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), ContentArea());
    ok->setObjectName(QStringLiteral("OKButton"));
    auto* cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), ContentArea());
    cancel->setObjectName(QStringLiteral("CancelButton"));
    g->addWidget(ok, 2, 1, 1, 2);
    g->addWidget(cancel, 2, 4, 1, 2);
    connect(ok, &QPushButton::clicked, this, [this] {
        // Margins must be filled before the modal result is set, as the caller reads it
        // afterwards. Cancel skips this copy.
        for (int i = 0; i < 4; ++i)
            Margins[i] = box_[i]->value();
        SetModalResult(mrOk);
    });
    AddModalButton(cancel, mrCancel);
    NameAnswer(this, ok);
    resize(260, 150);
}

void TMarginForm::showEvent(QShowEvent* e)
{
    // The boxes' range cuts what is loaded: a margin of 120 shows as 100, and OK then stores 100.
    for (int i = 0; i < 4; ++i)
        box_[i]->setValue(Margins[i]);
    BorderlessDialog::showEvent(e);
}

} // namespace qv
