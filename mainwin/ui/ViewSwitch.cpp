/*
 * Decides the side effects of changing views: the table state to take, whether a running fetch
 * blocks the change, and which code box gets the focus. The two deciding functions are pure and
 * work on the values passed in.
 */
#include "mainwin/ui/ViewSwitch.h"

#include "core/settings/RegInfo.h"
#include "core/vocabulary/ViewNo.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/MainFrameParts.h"

#include <QLineEdit>

namespace qv {

int TableStateForView(int view, const TRegInfo& reg)
{
    switch (ViewNoOf(view)) {
    case TViewNo::Board:
    case TViewNo::ListTable:
        return 0;
    case TViewNo::Ranking:
        return 1;
    case TViewNo::Market:
        // TopMode 0 with ModeBox2 0 gives 5, with any other ModeBox2 gives 6.
        if (reg.TopMode == 0)
            return reg.ModeBox2 == 0 ? 5 : 6;
        return 255;
    default:
        return 255;
    }
}

bool ViewSwitchRefused(int tableState, bool rankBusy, bool indexBusy)
{
    if (tableState >= 1 && tableState <= 4)
        return rankBusy;
    if (tableState == 5 || tableState == 6)
        return indexBusy;
    // States 0 and 255 have no fetch to wait for, so both busy flags are ignored.
    return false;
}

void FocusCodeEdit(TMainFrameParts& frame)
{
    if (!frame.BoardLists)
        return;
    QLineEdit* box = nullptr;
    switch (ViewNoOf(frame.CurrentViewNo())) {
    case TViewNo::Board:
    case TViewNo::ListTable:
        box = frame.BoardLists->CodeEdit;
        break;
    case TViewNo::Board225:
        box = frame.BoardLists->CodeEdit3;
        break;
    case TViewNo::Company:
        box = frame.BoardLists->CodeEdit4;
        break;
    case TViewNo::Chart:
        box = frame.Screens().Chart().CodeBox();
        break;
    default:
        break;
    }
    // A view without a code box, or a chart whose box is not built yet, leaves box null and the
    // focus where it was.
    if (box && box->isEnabled()) {
        // The code shown is selected, so that a code typed replaces it instead of running on
        // after it.
        box->setFocus();
        box->selectAll();
    }
}

} // namespace qv
