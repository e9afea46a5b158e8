#pragma once
// The layout check of a dialog or view: every visible control is at least its size hint and lies
// inside its parent. Controls are the widgets a user reads or works (buttons, check and radio
// boxes, labels with text, edit and combo boxes); every visible widget is checked for its place.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace qv::testsupport {

inline QString widgetName(const QWidget* w)
{
    const QString n = w->objectName();
    return n.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : n;
}

inline bool isControl(const QWidget* w)
{
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w))
        return true;
    const auto* l = qobject_cast<const QLabel*>(w);
    return l && !l->text().isEmpty();
}

// The faults of a shown window's subtree, one line each; empty when the layout holds.
inline QStringList LayoutFaults(const QWidget* root)
{
    QStringList faults;
    const auto children = root->findChildren<QWidget*>();
    for (const QWidget* w : children) {
        if (!w->isVisible() || w->isWindow())
            continue;
        const QWidget* p = w->parentWidget();
        if (p && !p->rect().contains(w->geometry()))
            faults << QStringLiteral("%1 (%2,%3 %4x%5) outside %6 (%7x%8)")
                          .arg(widgetName(w))
                          .arg(w->x())
                          .arg(w->y())
                          .arg(w->width())
                          .arg(w->height())
                          .arg(widgetName(p))
                          .arg(p->width())
                          .arg(p->height());
        if (!isControl(w))
            continue;
        const QSize hint = w->sizeHint();
        if (hint.isValid() && (w->width() < hint.width() || w->height() < hint.height())) {
            // A fixed width chosen for the control is its size.
            const bool fixedW = w->minimumWidth() == w->maximumWidth();
            const bool fixedH = w->minimumHeight() == w->maximumHeight();
            if ((w->width() < hint.width() && !fixedW) || (w->height() < hint.height() && !fixedH))
                faults << QStringLiteral("%1 %2x%3 below its size hint %4x%5")
                              .arg(widgetName(w))
                              .arg(w->width())
                              .arg(w->height())
                              .arg(hint.width())
                              .arg(hint.height());
        }
    }
    return faults;
}

} // namespace qv::testsupport
