/*
 * Turns a view number into the screen attached for it, so that callers need not know the concrete
 * view; a number without a view gets the do-nothing noView_, and OfView therefore has a valid
 * reference to return for every input.
 */
#include "mainwin/ui/ViewScreens.h"
#include "core/vocabulary/ViewNo.h"


namespace qv {

TViewScreen& TViewScreens::OfView(int view) const
{
    switch (ViewNoOf(view)) {
    case TViewNo::Board:
        return Board();
    case TViewNo::ListTable:
        return ListTable();
    case TViewNo::Chart:
        return Chart();
    case TViewNo::Ranking:
        return Ranking();
    case TViewNo::Market:
        return Market();
    case TViewNo::Info:
        return Info();
    case TViewNo::Board225:
        return Board225();
    case TViewNo::Company:
        return Company();
    default:
        return noView_;
    }
}

// Unlike OfView this can return nullptr, so callers must test the result.
TTableScreen* TViewScreens::TableOfView(int view) const
{
    switch (ViewNoOf(view)) {
    case TViewNo::ListTable:
        return &ListTable();
    case TViewNo::Ranking:
        return &Ranking();
    case TViewNo::Market:
        return &Market();
    default:
        return nullptr;
    }
}

} // namespace qv
