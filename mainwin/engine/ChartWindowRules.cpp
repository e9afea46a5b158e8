/*
 * Decides how separate chart windows act together and where they are placed, as plain calculations
 * on numbers passed in. Group membership and link settings are answered by separate functions, and
 * the update leader is built on the membership test. The caption button step returns a description
 * of the change for the caller to carry out, and the sizing functions build on one another from
 * frame zone to command to cursor.
 */
#include "mainwin/engine/ChartWindowRules.h"

#include "core/system/SizeCommands.h"

#include <algorithm>

namespace qv {

// Tests the link setting alone and does not look at groups; IsSameGroup answers that question.
// Menu tags and actions without a case are not repeated in other windows.
bool IsGroupActionLinked(const TRirarRegInfo& l, int kind, int action, int a, int b)
{
    if (a == b)
        return true;
    if (kind == gkMenu) {
        switch (action) {
        case 1:
            return l.LinkKehaiDraw != 0;
        case 2:
            return l.LinkHiLowLine != 0;
        case 4:
            return l.LinkBValueLine != 0;
        case 5:
            return l.LinkKenriOti != 0;
        case 6:
            return l.LinkHomePage != 0;
        case 7:
        case 8:
            return l.LinkColor != 0;
        case 9:
            return l.LinkPrint != 0;
        case 10:
            return l.LinkAmikake != 0;
        case 12:
        case 13:
            return l.LinkVWapLine != 0;
        case 15:
            return l.LinkKoyamaMode != 0;
        default:
            return false;
        }
    }
    if (kind == gkAction) {
        switch (action) {
        case gaSearch:
            return true;
        case gaLineDrawing:
        case gaPriceTrend:
        case gaIndicatorTrend:
            return l.LinkTrend != 0;
        case gaTechSet:
            return l.LinkShihyou != 0;
        case gaSearchCarried:
            return l.LinkUpDate != 0;
        case gaKindCarried:
            return l.LinkRirarMode != 0;
        case gaPeriod:
            return l.LinkKikan != 0;
        default:
            return false;
        }
    }
    return false;
}

bool IsSameGroup(const TWindowGroups& g, int a, int b)
{
    if (a == b)
        return true;
    if (a < 1 || b < 1 || a > kChartWindowLimit || b > kChartWindowLimit)
        return false;
    // Group 0 means ungrouped, so two windows that both hold 0 do not belong together.
    return g[size_t(a)] != 0 && g[size_t(a)] == g[size_t(b)];
}

// The start window leads its own group, and any other group is led by its lowest-numbered window.
// With groups 1, 2, 2, 1 and start 4, window 1 follows 4, window 3 follows 2, and window 2 leads
// itself.
int AutoUpdateLeader(const TWindowGroups& g, int start, int i)
{
    if (IsSameGroup(g, start, i))
        return start;
    for (int j = 1; j < i; ++j)
        if (IsSameGroup(g, j, i))
            return j;
    return i;
}

int AutoUpdateStart(int count, int active)
{
    if (active >= 1 && active <= count - 1)
        return active;
    return count;
}

std::vector<TWindowBounds> TileBounds(int count, int a, const TWindowBounds& area)
{
    std::vector<TWindowBounds> out;
    count = std::clamp(count, 0, kChartWindowLimit);
    if (count == 0)
        return out;
    // The cascade ignores the work area: each window is 600 x 400 and sits 36 pixels further right
    // and down than the one before.
    if (a == 0) {
        for (int i = 1; i <= count; ++i)
            out.push_back({(i - 1) * 36 + 1, (i - 1) * 36 + 1, 600, 400});
        return out;
    }
    const int L = area.Left, T = area.Top, W = area.Width, H = area.Height;
    // Four windows form a two by two grid for both tiled arrangements. Window 3 has column 0 and
    // row 1, so it starts at the left edge, half the height down.
    if (count == 4) {
        const int c = W / 2, r = H / 2;
        for (int i = 1; i <= 4; ++i) {
            const int col = (i - 1) % 2, row = (i - 1) / 2;
            out.push_back({L + col * c, T + row * r, c, r});
        }
        return out;
    }
    if (a == 1) {
        // Integer division can leave a strip uncovered at the right: a width of 1000 for three
        // windows gives 333 each and leaves 1 pixel.
        const int c = W / count;
        for (int i = 1; i <= count; ++i)
            out.push_back({L + (i - 1) * c, T, c, H});
    } else {
        const int r = H / count;
        for (int i = 1; i <= count; ++i)
            out.push_back({L, T + (i - 1) * r, W, r});
    }
    return out;
}

// The current bounds are saved only when leaving state 0. Going from normal to maximised to
// minimised saves them once, so the next press of the minimise button still restores the normal
// bounds and not the maximised ones.
TWindowStateStep ChartWindowStateStep(int state, bool maximise)
{
    TWindowStateStep s;
    if (maximise) {
        if (state == 1) {
            s.NewState = 0;
            s.BoundsFrom = 0;
        } else {
            s.NewState = 1;
            s.KeepNormalBounds = state == 0;
            s.Hide = true;
            s.BoundsFrom = 1;
        }
    } else {
        if (state == 2) {
            s.NewState = 0;
            s.Hide = true;
            s.BoundsFrom = 0;
        } else {
            s.NewState = 2;
            s.KeepNormalBounds = state == 0;
            s.Hide = true;
            s.BoundsFrom = 2;
        }
    }
    // Images and hints follow the new state, so the button that led there now offers the way back.
    switch (s.NewState) {
    case 1:
        s.MaximiseImage = 1, s.MaximiseHint = QStringLiteral("元に戻す(縮小)");
        s.MinimiseImage = 2, s.MinimiseHint = QStringLiteral("最小化");
        break;
    case 2:
        s.MaximiseImage = 0, s.MaximiseHint = QStringLiteral("最大化");
        s.MinimiseImage = 1, s.MinimiseHint = QStringLiteral("元のサイズに戻す");
        break;
    default:
        s.MaximiseImage = 0, s.MaximiseHint = QStringLiteral("最大化");
        s.MinimiseImage = 2, s.MinimiseHint = QStringLiteral("最小化");
        break;
    }
    return s;
}

TWindowBounds MinimisedBounds(int window)
{
    // Each window has its own slot, so strips do not overlap: window 3 starts at 2 * 146 = 292.
    return {(window - 1) * kChartWindowMinWidth, 0, kChartWindowMinWidth, kChartWindowMinHeight};
}

int ChartFrameSizeCommand(int x, int y, int w, int h, int b)
{
    // The border and 20 pixels inside it on each side.
    const int zone = b + 20;
    // With the default border of 2 the zone is 22 pixels, so a 600 x 400 window has its inner
    // limits at 22 and 578 across and at 22 and 378 down.
    return SizeCommandAtPoint(x, y, h - zone, zone, w - zone, zone);
}

// ResizeCommandAt converts between the two numberings by one constant offset, which works only
// while both list the edges and corners in the same order.
static_assert(rcRight - rcLeft == kSizeRight - kSizeLeft && rcTop - rcLeft == kSizeTop - kSizeLeft &&
              rcTopLeft - rcLeft == kSizeTopLeft - kSizeLeft && rcTopRight - rcLeft == kSizeTopRight - kSizeLeft &&
              rcBottom - rcLeft == kSizeBottom - kSizeLeft && rcBottomLeft - rcLeft == kSizeBottomLeft - kSizeLeft &&
              rcBottomRight - rcLeft == kSizeBottomRight - kSizeLeft);

int ResizeCommandAt(int x, int y, int w, int h, int b)
{
    const int command = ChartFrameSizeCommand(x, y, w, h, b);
    return command == 0 ? rcNone : command - kSizeLeft + rcLeft;
}

int ResizeCursorAt(int x, int y, int w, int h, int b)
{
    // This strip near the top keeps the normal cursor even though it lies within the depth of the
    // sizing zone.
    if (x >= 5 && x < w - 4 && y >= 5 && y <= 15)
        return crNormal;
    // Indexed by TResizeCommand, so the order must follow that enum. Opposite corners share a
    // cursor: entries 4 and 8 are NWSE, 5 and 7 are NESW.
    static constexpr int kCursorOf[] = {crNormal,   crSizeWE, crSizeWE,   crSizeNS,  crSizeNWSE,
                                        crSizeNESW, crSizeNS, crSizeNESW, crSizeNWSE};
    return kCursorOf[ResizeCommandAt(x, y, w, h, b)];
}

} // namespace qv
