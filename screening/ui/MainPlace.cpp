/*
 * Computes and applies the main window's place, and holds a small lookup from market text to
 * number. RestoreMainWindowPlace gathers the screen's sizes, leaves the arithmetic to
 * ComputeMainWindowPlace, which touches no widget, and applies the result.
 */
#include "screening/ui/MainPlace.h"

#include "core/ui/DesktopSetup.h"
#include "core/ui/WindowHelpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qv::scr {

TMainPlace ComputeMainWindowPlace(int left, int top, int width, int height, int maximize, int screenWidth,
                                  const WorkArea& workArea)
{
    TMainPlace p;
    if (left == -1 && width == -1) {
        const int w = screenWidth > 810 ? 900 : 790;
        const int h = screenWidth > 810 ? 670 : 590;
        // On a 1920 wide screen with a 1920 x 1040 work area this gives left 960 - 450 = 510 and
        // top 520 - 335 = 185, counted from (0, 0).
        p.Rect = QRect(workArea.width / 2 - w / 2, workArea.height / 2 - h / 2, w, h);
        return p;
    }
    p.Rect = QRect(std::max(left, 0), std::max(top, 0), width, height);
    p.Maximize = maximize != 0;
    return p;
}

void RestoreMainWindowPlace(QWidget* w, int left, int top, int width, int height, int maximize)
{
    // Never placed: the default size centred on the screen the login opened on.
    const QScreen* sc = HomeScreen();
    const QRect screenRect = sc ? sc->geometry() : QRect(0, 0, 1024, 768);
    const QRect work = sc ? sc->availableGeometry() : screenRect;
    const TMainPlace p = ComputeMainWindowPlace(left, top, width, height, maximize, screenRect.width(),
                                                WorkArea{work.left(), work.top(), work.width(), work.height()});
    // Only the default place goes through OntoHomeScreen; a stored rectangle is used as it is.
    w->setGeometry(left == -1 && width == -1 ? OntoHomeScreen(p.Rect) : p.Rect);
    if (p.Maximize)
        w->setWindowState(w->windowState() | Qt::WindowMaximized);
}

// Only the top is tested, and a top equal to screenHeight still counts as on the screen.
bool SysCommandRestore(QRect& rect, int screenHeight)
{
    if (rect.top() >= 0 && rect.top() <= screenHeight)
        return false;
    rect = QRect(2, 2, 790, 590);
    return true;
}

// The order decides when several characters occur: a text with both 東 and 名 gives 1.
int MarketNumberFromText(const QString& text)
{
    if (text.contains(u'東'))
        return 1;
    if (text.contains(u'大'))
        return 2;
    if (text.contains(u'Ｈ'))
        return 5;
    if (text.contains(u'名'))
        return 3;
    if (text.contains(u'Ｊ'))
        return 4;
    return 1;
}

} // namespace qv::scr
