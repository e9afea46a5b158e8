#pragma once
// One offscreen application per test program, with its own settings store and message folder;
// the grid menu driven as a user does.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "adviser/ui/QVAMainUnit.h"
#include "platform/grid/StringGrid.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/OffscreenApp.h"

namespace qv::adv {

// The middle of a grid cell's rectangle, where a user clicks it.
inline QPoint centre(const TRect& r) { return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); }

inline void adviserTestApp()
{
    testsupport::ensureOffscreenApp("qv_adv_ui_tests", [] {
        static QTemporaryDir settings;
        static QTemporaryDir bus;
        qputenv("QV_SETTINGS_DIR", settings.path().toLocal8Bit());
        qputenv("QV_BUS_DIR", (bus.path() + QStringLiteral("/bus")).toLocal8Bit());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // never the user's keyring
    });
}

// Opens the grid menu with a right click on row 1 of the column and follows the path of items
// ("ﾁｬｰﾄ表示/日足") with real clicks.
inline void ChooseFromGridMenu(TMainForm& frame, int page, int grid, int col, const QString& path)
{
    TStringGrid* g = frame.View(page, grid).Grid;
    const TRect r = g->CellRect(col, 1);
    const QPoint at((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    QTest::mouseClick(g->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent ev(QContextMenuEvent::Mouse, at, g->viewport()->mapToGlobal(at));
    QApplication::sendEvent(g->viewport(), &ev);
    QMenu* menu = frame.GridPopup;
    EXPECT_TRUE(testsupport::pumpUntil([menu] { return menu->isVisible(); }, 3000));
    for (const QString& part : path.split(u'/')) {
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == part)
                item = a;
        EXPECT_NE(item, nullptr) << part.toStdString();
        if (!item)
            return;
        QMenu* sub = item->menu();
        testsupport::ClickMenuItem(menu, item);
        if (sub) {
            testsupport::pumpUntil([sub] { return sub->isVisible(); }, 3000);
            menu = sub;
        }
    }
    QApplication::processEvents();
}

} // namespace qv::adv
