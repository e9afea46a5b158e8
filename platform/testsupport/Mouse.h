#pragma once
// Real mouse clicks where a user would click a control: the middle of a button, the indicator
// of a check box or radio button (a click beside its caption does nothing).
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

namespace qv::testsupport {

inline QPoint ClickPoint(QWidget* w)
{
    QStyle::SubElement indicator;
    if (qobject_cast<QCheckBox*>(w))
        indicator = QStyle::SE_CheckBoxIndicator;
    else if (qobject_cast<QRadioButton*>(w))
        indicator = QStyle::SE_RadioButtonIndicator;
    else
        return w->rect().center();
    QStyleOptionButton opt;
    opt.initFrom(w);
    opt.text = static_cast<QAbstractButton*>(w)->text();
    return w->style()->subElementRect(indicator, &opt, w).center();
}

inline void Click(QWidget* w, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseClick(w, Qt::LeftButton, mods, ClickPoint(w));
}

} // namespace qv::testsupport
