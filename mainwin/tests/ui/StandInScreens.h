/*
 * Implements the view screen interfaces by forwarding each virtual call to a std::function that a
 * test may fill in. Attached registers itself on construction, through either a frame link or a
 * screen set, and holds the calls common to the views; Chart and Board225 add their own, and the
 * other three screens are plain aliases. Hooks start empty and can be set or replaced at any time
 * after construction.
 */
#pragma once
// Stand-in view screens for the main window's tests: each call runs what the test set (nothing
// when unset). A stand-in attaches itself to the main window (or the screens) it is given and
// detaches when it goes, so it is declared after the main window it serves.
#include "mainwin/ui/MainFrameLink.h"
#include "mainwin/ui/ViewScreens.h"

#include <functional>

namespace qv::standin {

template <class Screen>
class Attached : public Screen {
public:
    // The lambda keeps a reference to the frame for the destructor's use. Its Screen* parameter
    // gives the call its static type, which still names the kind of screen when the pointer is
    // null.
    explicit Attached(TMainFrameLink& frame) : attach_([&frame](Screen* s) { frame.AttachScreen(s); })
    {
        attach_(this);
    }
    explicit Attached(TViewScreens& screens) : attach_([&screens](Screen* s) { screens.Attach(s); }) { attach_(this); }
    ~Attached() override { attach_(nullptr); }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

    // The calls every view takes.
    std::function<void()> search;
    std::function<void(TRecvMode mode, int result)> dataArrived;
    std::function<void(const QString& caption, bool blackText)> noDataNotice;
    std::function<void()> paint;
    std::function<bool(uint16_t virtualKey, TShiftState shift)> key;
    std::function<bool(const TKeyAction& a)> action;

    void Search() override
    {
        if (search)
            search();
    }
    void DataArrived(TRecvMode mode, int result) override
    {
        if (dataArrived)
            dataArrived(mode, result);
    }
    void ShowNoDataNotice(const QString& caption, bool blackText) override
    {
        if (noDataNotice)
            noDataNotice(caption, blackText);
    }
    void Paint() override
    {
        if (paint)
            paint();
    }
    bool Key(uint16_t virtualKey, TShiftState shift) override { return key && key(virtualKey, shift); }
    // Unset, this answers true, whereas Key above answers false: a test that needs an action
    // refused must set the hook.
    bool ShortcutAction(const TKeyAction& a) override { return !action || action(a); }

private:
    std::function<void(Screen*)> attach_;
};

// The inherited constructors attach before this struct's own hooks exist, and the detach comes
// after they are gone.
struct Chart : Attached<TChartScreen> {
    using Attached::Attached;
    std::function<void(int tag)> layoutSidePanels;
    std::function<void()> basePanelResize;
    std::function<bool()> crosshairShown;
    std::function<void()> drawCrosshair;
    std::function<void()> refreshCursor;
    std::function<void(int flag)> setSliderRange;

    void LayoutChartSidePanels(int tag) override
    {
        if (layoutSidePanels)
            layoutSidePanels(tag);
    }
    void BasePanelResize() override
    {
        if (basePanelResize)
            basePanelResize();
    }
    // With no hook the crosshair counts as not shown.
    bool CrosshairShown() const override { return crosshairShown && crosshairShown(); }
    void DrawChartCrosshair() override
    {
        if (drawCrosshair)
            drawCrosshair();
    }
    void RefreshChartCursor() override
    {
        if (refreshCursor)
            refreshCursor();
    }
    void SetSliderRange(int flag) override
    {
        if (setSliderRange)
            setSliderRange(flag);
    }
};

// Size, style and cell number reach the hooks unchanged and unchecked.
struct Board225 : Attached<TBoard225Screen> {
    using Attached::Attached;
    std::function<void(int size, int style)> set225Layout;
    std::function<void(int n)> draw225Cell;

    void Set225Layout(int size, int style) override
    {
        if (set225Layout)
            set225Layout(size, style);
    }
    void Draw225Cell(int n) override
    {
        if (draw225Cell)
            draw225Cell(n);
    }
};

using Company = Attached<TCompanyScreen>;
using Ranking = Attached<TRankingScreen>;
using Market = Attached<TMarketScreen>;

} // namespace qv::standin
