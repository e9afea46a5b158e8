#include "mainwin/ui/ViewScreens.h"

namespace qv {

TViewScreen& TViewScreens::OfView(int view) const
{
    switch (view) {
    case 0:
        return Board();
    case 1:
        return ListTable();
    case 2:
        return Chart();
    case 3:
        return Ranking();
    case 4:
        return Market();
    case 5:
        return Info();
    case 6:
        return Board225();
    case 7:
        return Company();
    default:
        return noView_;
    }
}

TTableScreen* TViewScreens::TableOfView(int view) const
{
    switch (view) {
    case 1:
        return &ListTable();
    case 3:
        return &Ranking();
    case 4:
        return &Market();
    default:
        return nullptr;
    }
}

} // namespace qv
