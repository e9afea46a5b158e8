#pragma once
// What the main window's own helpers (board lists and code boxes, the chart code list's stepping,
// the view switch) see of it besides the screens' door: the parts it owns. The view screens see
// only TMainFrameLink, and never include this header.

#include "mainwin/ui/MainFrameLink.h"

#include <array>

class QPushButton;
class QStackedWidget;

namespace qv {

class ShortcutDispatcher;
class TBoardLists;
class TRirarDraw;
class TTimer;

class TMainFrameParts : public TMainFrameLink {
public:
    // Board lists, code boxes, registration, search and settings commands.
    TBoardLists* BoardLists = nullptr;
    // Controls and timers.
    std::array<QPushButton*, 8> ViewButtons{};
    // The views' search buttons, kept for their enabled state (disabled while a request runs).
    QPushButton *QVSearch1 = nullptr, *QVSearch2 = nullptr, *QVSearch3 = nullptr, *QVSearch4 = nullptr,
                *QVSearch5 = nullptr, *QVSearch6 = nullptr;
    QPushButton* QVMainteButton = nullptr;
    QPushButton* QVNewsButton = nullptr;
    TTimer *TickTimer = nullptr, *BoardTimer = nullptr, *Bd225Timer = nullptr;
    TTimer *CompanyTimer = nullptr, *ChartTimer = nullptr, *RankTimer = nullptr;
    // The function-key shortcuts.
    ShortcutDispatcher* Shortcuts = nullptr;
    // The pages of the eight views.
    QStackedWidget* ViewStack = nullptr;
    // The main chart's engine (the chart view's once it is attached); null once it has gone.
    virtual TRirarDraw* MainChartEngine() = 0;
};

} // namespace qv
