#pragma once
// Rules of the separate chart windows that need no window: which group actions the link settings
// repeat in the other windows of a group, the leader of an automatic update, the tiling of the
// windows over the work area, the caption buttons' state machine and the frame's sizing zones.

#include "core/settings/RegInfo.h"

#include <array>
#include <vector>

namespace qv {

inline constexpr int kChartWindowLimit = 4;

// Kinds of group actions: 1 the popup menu's toggles (by item tag), 2 the other actions below.
enum TGroupActionKind { gkMenu = 1, gkAction = 2 };
enum TGroupAction {
    gaSearch = 1,      // 検索
    gaLineDrawing = 2, // trend choices and the cursor's movement and freezing (2, 3, 4)
    gaPriceTrend = 3,
    gaIndicatorTrend = 4,
    gaTechSet = 5,       // registered indicator set
    gaSearchCarried = 6, // search carried to the other windows
    gaKindCarried = 7,   // chart kind and period carried with the search
    gaPeriod = 8         // period buttons
};

// True when window a's action of this kind is repeated in window b (always when a = b).
bool IsGroupActionLinked(const TRirarRegInfo& link, int kind, int action, int a, int b);

// Group letters of windows 1..count (0 = no group, 1-4 = A-D), index 0 unused.
using TWindowGroups = std::array<int, kChartWindowLimit + 1>;
bool IsSameGroup(const TWindowGroups& groups, int a, int b);

// The leader of window i in an automatic update pass that starts at window `start`.
int AutoUpdateLeader(const TWindowGroups& groups, int start, int i);
// The pass's start: the first of windows 1..count-1 that is active, else window count.
int AutoUpdateStart(int count, int activeWindow);

struct TWindowBounds {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TWindowBounds&) const = default;
};

// Bounds of windows 1..count for an arrangement: 0 cascade, 1 side by side, 2 one above the other.
std::vector<TWindowBounds> TileBounds(int count, int arrangement, const TWindowBounds& workArea);

// Caption buttons: window state 0 normal, 1 maximised, 2 minimised.
struct TWindowStateStep {
    int NewState = 0;
    bool KeepNormalBounds = false; // the current bounds go to NormalBounds first
    bool Hide = false;             // hidden while the bounds change
    int BoundsFrom = 0;            // 0 NormalBounds, 1 the work area, 2 the minimised strip
    int MaximiseImage = 0;         // image-list image and hint of the maximise button
    QString MaximiseHint;
    int MinimiseImage = 2;
    QString MinimiseHint;
};
TWindowStateStep ChartWindowStateStep(int state, bool maximiseButton);
// The minimised strip of window n along the top of the screen.
TWindowBounds MinimisedBounds(int window);
inline constexpr int kChartWindowMinWidth = 146;
inline constexpr int kChartWindowMinHeight = 44;

// Sizing by the frame of a window width x height with the border width b.
enum TResizeCommand {
    rcNone = 0,
    rcLeft = 1,
    rcRight = 2,
    rcTop = 3,
    rcTopLeft = 4,
    rcTopRight = 5,
    rcBottom = 6,
    rcBottomLeft = 7,
    rcBottomRight = 8
};
enum TResizeCursor { crNormal = 0, crSizeWE, crSizeNS, crSizeNWSE, crSizeNESW };
int ResizeCommandAt(int x, int y, int width, int height, int border = 2);
// The same as the window system's sizing command (core/system/SizeCommands.h), 0 inside.
int ChartFrameSizeCommand(int x, int y, int width, int height, int border = 2);
int ResizeCursorAt(int x, int y, int width, int height, int border = 2);

} // namespace qv
