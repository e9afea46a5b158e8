#pragma once
// The add-to-list dialog (core's stock-list form) on a screening data folder: lists the data's
// folder, a list that cannot be written goes to the data's message window.

#include "core/ui/StockListForm.h"
#include "screening/engine/QVSFio.h"

namespace qv::scr {

using qv::TListGridLook;

class TKekAddForm : public TStockListForm {
    Q_OBJECT
public:
    TKekAddForm(TScreenData& data, int mode, const TListGridLook& look, QWidget* parent = nullptr);
};

// The search set-up's target item after a list was chosen: its text up to "(" followed by
// "(" + the number as three digits + ")".
QString TargetItemText(const QString& item, int number);

} // namespace qv::scr
