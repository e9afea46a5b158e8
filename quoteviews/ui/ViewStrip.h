#pragma once
// The page of a table view: a panel in the views' background colour, and the strip of choices
// along its top that holds the main window's search button of the view.

#include "mainwin/ui/MainFrameLink.h"
#include "platform/canvas/Color.h"
#include "platform/forms/WidgetColour.h"

#include <QBoxLayout>
#include <QColor>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace qv {

struct TViewPage {
    QWidget* Panel;
    QVBoxLayout* Column; // the panel's parts, top to bottom, without margins
    QWidget* Strip;
    QHBoxLayout* Row; // the strip's choices
};

// The panel and its strip, named as given; the strip is not yet in the column.
inline TViewPage NewViewPage(const char* panel, const char* strip)
{
    TViewPage page;
    page.Panel = new QWidget;
    page.Panel->setObjectName(QLatin1String(panel));
    FillBackground(page.Panel, toQColor(0x060226));
    page.Column = new QVBoxLayout(page.Panel);
    page.Column->setContentsMargins(0, 0, 0, 0);
    page.Column->setSpacing(0);
    page.Strip = new QWidget(page.Panel);
    page.Strip->setObjectName(QLatin1String(strip));
    page.Row = new QHBoxLayout(page.Strip);
    page.Row->setContentsMargins(4, 2, 4, 2);
    page.Row->setSpacing(10);
    return page;
}

// Puts the main window's search button of a view on a cyan panel (named as given) of the strip,
// captioned "検索"; the panel is returned for the strip's row.
inline QWidget* NewSearchPanel(TMainFrameLink& frame, int button, QWidget* strip, const char* name)
{
    auto* panel = new QWidget(strip);
    panel->setObjectName(QLatin1String(name));
    FillBackground(panel, Qt::cyan);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 2, 2, 2);
    frame.PlaceSearchButton(button, QStringLiteral("検索"), row);
    return panel;
}

} // namespace qv
