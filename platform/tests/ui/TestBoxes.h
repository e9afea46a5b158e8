#pragma once
// The boxes the keyboard and Enter cases build: the suite's own kind or a plain one.
#include "platform/forms/BorderlessDialog.h"

#include <QDialog>
#include <QVBoxLayout>

#include <memory>

namespace qv::testboxes {

// A box of the suite's own kind (its controls in the content area under its title) or a plain
// QDialog; `column` is the layout its controls go in.
inline std::unique_ptr<QDialog> NewBox(bool borderless, QVBoxLayout*& column)
{
    std::unique_ptr<QDialog> box(borderless ? new BorderlessDialog : new QDialog);
    auto* d = qobject_cast<BorderlessDialog*>(box.get());
    column = new QVBoxLayout(d ? d->ContentArea() : box.get());
    return box;
}

} // namespace qv::testboxes
