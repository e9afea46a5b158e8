#pragma once
// What the main window's own helpers (board lists and code boxes, the chart code list's stepping,
// the view switch) see of it besides the screens' door: the parts it owns. The view screens see
// only TMainFrameLink, and never include this header.

#include "mainwin/ui/MainFrameLink.h"

class QStackedWidget;

namespace qv {

class TBoardLists;

class TMainFrameParts : public TMainFrameLink {
public:
    // Board lists, code boxes, registration, search and settings commands.
    TBoardLists* BoardLists = nullptr;
    // The pages of the eight views.
    QStackedWidget* ViewStack = nullptr;
};

} // namespace qv
