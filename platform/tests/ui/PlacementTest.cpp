// Where top-level windows may open: inside the work area, clear of other programs' windows.
#include <gtest/gtest.h>

#include "platform/forms/Placement.h"
#include "platform/tests/ui/CanvasTestApp.h"

#include <QGuiApplication>
#include <QScreen>

using namespace qv;

TEST(Placement, WindowsFitInsideTheWorkArea)
{
    const QRect work(0, 0, 1920, 1080);
    const struct {
        const char* name;
        QRect frame, want;
    } cases[] = {
        {"inside stays", {100, 100, 800, 600}, {100, 100, 800, 600}},
        {"15 px below the bottom", {370, 335, 1180, 760}, {370, 320, 1180, 760}},
        {"past the right", {1500, 10, 600, 400}, {1320, 10, 600, 400}},
        {"left of the screen", {-50, -20, 600, 400}, {0, 0, 600, 400}},
        {"exactly on the edge", {1120, 280, 800, 800}, {1120, 280, 800, 800}},
        {"taller than the screen", {0, 200, 800, 1200}, {0, 0, 800, 1080}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitInWorkArea(c.frame, work), c.want) << c.name;
    // A work area below a top panel.
    EXPECT_EQ(FitInWorkArea({0, 0, 400, 300}, {0, 30, 1920, 1050}), QRect(0, 30, 400, 300));
}

TEST(Placement, ACompanionDoesNotHideAnother)
{
    const QRect work(0, 0, 1920, 1080);
    const QRect screen(510, 205, 900, 670); // the screening window, centred
    // Over it exactly: one step down and right.
    EXPECT_EQ(ClearOfOthers(screen, {screen}, work), screen.translated(32, 32));
    // Two windows there already: past both.
    EXPECT_EQ(ClearOfOthers(screen, {screen, screen.translated(32, 32)}, work), screen.translated(64, 64));
    // Off by more than half a step: it stays.
    EXPECT_EQ(ClearOfOthers(screen.translated(17, 0), {screen}, work), screen.translated(17, 0));
    // No room to step at the bottom right: back to the work area's top left.
    const QRect corner(1020, 410, 900, 670);
    const QRect moved = ClearOfOthers(corner, {corner}, work);
    EXPECT_TRUE(work.contains(moved));
    EXPECT_GT(std::abs(moved.left() - corner.left()) + std::abs(moved.top() - corner.top()), 16);
    // Nothing else open: only the fitting.
    EXPECT_EQ(ClearOfOthers({0, 900, 400, 300}, {}, work), QRect(0, 780, 400, 300));
}

// A box over its owner's window: kept where it lies wholly over the owner, else in the owner's
// middle (its owner moved away from it, perhaps onto another monitor), inside the owner's screen.
TEST(Placement, ABoxComesOverItsOwner)
{
    canvastest::ensureApp();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect owner(work.topLeft() + QPoint(100, 80), QSize(500, 400));
    const QSize box(200, 150);
    const auto centred = [&](QSize size) {
        QRect r(QPoint(), size);
        r.moveCenter(owner.center());
        return r;
    };
    const QRect middle = centred(box);
    struct Case {
        const char* name;
        QRect box;
        QRect want;
    } cases[] = {
        {"over the owner", QRect(owner.topLeft() + QPoint(10, 20), box), QRect(owner.topLeft() + QPoint(10, 20), box)},
        {"half off the owner", QRect(owner.topLeft() + QPoint(400, 20), box), middle},
        {"where the owner no longer is", QRect(QPoint(5000, 3000), box), middle},
        {"larger than the owner", QRect(owner.topLeft(), QSize(600, 300)),
         FitInWorkArea(centred(QSize(600, 300)), work)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceOverOwner(c.box, owner), c.want) << c.name;
}
