#include "mainwin/ui/OptionForm.h"

#include "mainwin/ui/KeyAssignPage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qv {

TOptionForm::TOptionForm(const QString& keyFilePath, QWidget* parent)
    : BorderlessDialog(parent), keyFile_(keyFilePath)
{
    SetTitle(QStringLiteral("   設定"));
    auto* v = new QVBoxLayout(ContentArea());
    Tabs = new QTabWidget;
    KeyPage = new KeyAssignPage;
    Tabs->addTab(KeyPage, QStringLiteral("キー割り当て"));
    v->addWidget(Tabs);
    auto* h = new QHBoxLayout;
    SaveButton = new QPushButton(QStringLiteral("保存"));
    CancelButton = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"));
    h->addStretch();
    h->addWidget(SaveButton);
    h->addWidget(CancelButton);
    v->addLayout(h);
    connect(SaveButton, &QPushButton::clicked, this, &TOptionForm::saveClick);
    AddModalButton(CancelButton, mrCancel);
    qApp->installEventFilter(this);
}

TOptionForm::~TOptionForm()
{
    qApp->removeEventFilter(this);
}

void TOptionForm::saveClick()
{
    if (KeyPage->Changed()) {
        KeyAssignTable = KeyPage->Work();
        keyFileWritten_ = SaveKeyAssign(keyFile_, KeyAssignTable);
    }
    SetModalResult(mrOk);
}

bool TOptionForm::eventFilter(QObject* o, QEvent* e)
{
    // Function keys pressed anywhere in this dialog pick the combination while the key tab shows.
    if (e->type() == QEvent::KeyPress && Tabs->currentWidget() == KeyPage) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && (w == this || isAncestorOf(w))) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (KeyPage->TakeFunctionKey(toVirtualKey(k->key(), k->modifiers()), shiftStateOf(k)))
                return true;
        }
    }
    return BorderlessDialog::eventFilter(o, e);
}

} // namespace qv
