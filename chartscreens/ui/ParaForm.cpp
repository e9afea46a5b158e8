/*
 * A small tool with two buttons that shifts the parallel line of a chart's drawn object up or
 * down. Each click steps Offset, fetches the engine through the callback, and swaps the old line
 * for the new one directly on the chart image before asking for a repaint. Closing is reported
 * once through OnClosed.
 */
#include "chartscreens/ui/ParaForm.h"

#include "chart/paint/UserObjects.h"
#include "chartscreens/engine/ChartTools.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

namespace qv {

TParaForm::TParaForm(int ownerKind, int windowNo, std::function<TRirarDraw*()> engineOf, std::function<void()> repaint,
                     QWidget* parent)
    : BorderlessDialog(parent, true),
      OwnerKind(ownerKind),
      WindowNo(windowNo),
      engineOf_(std::move(engineOf)),
      repaint_(std::move(repaint))
{
    setObjectName(QStringLiteral("ParaForm"));
    SetTitle(QStringLiteral("  平行線の調整"));
    auto* row = new QHBoxLayout(ContentArea());
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    UpButton = new QPushButton(QStringLiteral("↑"), ContentArea());
    UpButton->setObjectName(QStringLiteral("UpButton"));
    UpButton->setToolTip(QStringLiteral("平行線を上に移動します"));
    DownButton = new QPushButton(QStringLiteral("↓"), ContentArea());
    DownButton->setObjectName(QStringLiteral("DownButton"));
    DownButton->setToolTip(QStringLiteral("平行線を下に移動します"));
    for (QPushButton* b : {UpButton, DownButton}) {
        // Keeps Enter from pressing the focused button.
        b->setAutoDefault(false);
        b->setMinimumWidth(48);
        b->installEventFilter(this);
        row->addWidget(b);
    }
    connect(UpButton, &QPushButton::clicked, this, [this] { ButtonClick(0); });
    connect(DownButton, &QPushButton::clicked, this, [this] { ButtonClick(1); });
    adjustSize();
}

void TParaForm::ButtonClick(int tag)
{
    // Stepped before the checks below, so Offset changes even when there is nothing to redraw.
    Offset = StepParallelOffset(Offset, tag == 0);
    if (OwnerKind != 0 && OwnerKind != 1)
        return;
    TRirarDraw* e = engineOf_ ? engineOf_() : nullptr;
    if (!e || e->DrawObjectCount() <= 0 || !e->ChartImage())
        return;
    // The count itself is the index: with 3 objects, entry 3 is changed.
    const size_t k = size_t(e->DrawObjectCount());
    const auto& o = e->DrawObjects();
    const int x1 = e->ConvertRelativeX(o.X1[k], true), y1 = e->ConvertRelativeY(o.Y1[k], true);
    // An object without a second point uses the first: x1 = 120 gives x2 = 120.
    const int x2 = o.X2[k] == kEmpty ? x1 : e->ConvertRelativeX(o.X2[k], true);
    const int y2 = o.Y2[k] == kEmpty ? y1 : e->ConvertRelativeY(o.Y2[k], true);
    // Drawing the same shape twice in XOR restores the pixels, so this call, still with the old
    // offset, erases the line. The offset must change only after it. Note that y2 comes before x2
    // in the arguments.
    DrawUserObject(*e, x1, y1, o.OffsetPercent[k], o.ObjectType[k], pmXor, y2, x2);
    e->SetDrawObjectOffset(int(k), Offset);
    DrawUserObject(*e, x1, y1, o.OffsetPercent[k], o.ObjectType[k], pmXor, y2, x2);
    if (repaint_)
        repaint_();
}

bool TParaForm::eventFilter(QObject* o, QEvent* e)
{
    if ((o == UpButton || o == DownButton) && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            ButtonClick(key == Qt::Key_PageUp ? 0 : 1);
            // Consumes the key so that it is not handled a second time.
            return true;
        }
    }
    return BorderlessDialog::eventFilter(o, e);
}

// One closing can pass through both closeEvent and done. The flag is set before the callback, so a
// nested call returns at once.
void TParaForm::closed()
{
    if (closedOnce_)
        return;
    closedOnce_ = true;
    if (OnClosed)
        OnClosed();
}

void TParaForm::closeEvent(QCloseEvent* e)
{
    closed();
    BorderlessDialog::closeEvent(e);
}

void TParaForm::done(int r)
{
    closed();
    BorderlessDialog::done(r);
}

} // namespace qv
