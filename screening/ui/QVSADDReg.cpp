/*
 * Ties the shared stock-list form to a screening data folder and rewrites a target item's list
 * number.
 */
#include "screening/ui/QVSADDReg.h"

namespace qv::scr {

TKekAddForm::TKekAddForm(TScreenData& data, int mode, const TListGridLook& look, QWidget* parent)
    : TStockListForm(data.folder(), mode, look, parent)
{
    // Holds data by reference, so data must outlive the form.
    ShowIoError = [&data](const QString& text) { data.ShowIoError(text); };
}

QString TargetItemText(const QString& item, int number)
{
    // "ABC(001)" with number 12 becomes "ABC(012)".
    const qsizetype p = item.indexOf(u'(');
    return (p < 0 ? item : item.left(p)) + QStringLiteral("(%1)").arg(number, 3, 10, QLatin1Char('0'));
}

} // namespace qv::scr
