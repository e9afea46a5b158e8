#include "mainwin/ui/ShortcutDispatcher.h"

#include "core/ui/QVInfo.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QWidget>

namespace qv {

ShortcutDispatcher::ShortcutDispatcher(QWidget* mainWindow, std::function<int()> currentView, QObject* parent)
    : QObject(parent), main_(mainWindow), view_(std::move(currentView))
{
    ScutTimer.SetInterval(200);
    ScutTimer.SetEnabled(false);
    ScutTimer.Tag = 255;
    ScutTimer.OnTimer = [this] { ScutTimerTimer(); };
    // The message window stops this timer so that no action runs behind it.
    qv::ScutTimer = &ScutTimer;
    qApp->installEventFilter(this);
}

ShortcutDispatcher::~ShortcutDispatcher()
{
    qApp->removeEventFilter(this);
}

bool ShortcutDispatcher::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && (w == main_ || main_->isAncestorOf(w))) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (FormShortCut(toVirtualKey(k->key(), k->modifiers()), shiftStateOf(k)))
                return true;
        }
    }
    return QObject::eventFilter(o, e);
}

bool ShortcutDispatcher::FormShortCut(uint16_t virtualKey, TShiftState shift)
{
    const int tag = ShortcutTag(virtualKey, shift);
    if (tag == 255)
        return view_ && view_() == 2 && OnChartKey && OnChartKey(virtualKey, shift);
    ScutTimer.Tag = tag;
    ScutTimer.SetEnabled(true);
    return true;
}

void ShortcutDispatcher::ScutTimerTimer()
{
    if (ScutTimer.Tag == 255) {
        ScutTimer.SetEnabled(false);
        return;
    }
    const int f = static_cast<int>(ScutTimer.Tag / 16), m = static_cast<int>(ScutTimer.Tag % 16);
    if (f < 1 || f > 12 || m > 7) {
        ScutTimer.SetEnabled(false);
        return;
    }
    const TKeyAction a = GetKeyAction(*Table, f, m);
    const int view = view_ ? view_() : -1;
    Run r = Run::Done;
    try {
        if (KeyPageRunsInView(a.Page, view))
            r = runEntry(a, view);
    } catch (...) {
        // A failed action only ends the pending key; nothing is reported.
        r = Run::Done;
    }
    if (r == Run::Done)
        ScutTimer.SetEnabled(false);
}

bool ShortcutDispatcher::exists(const QString& name) const
{
    return main_->findChild<QWidget*>(name) || main_->findChild<QAction*>(name);
}

bool ShortcutDispatcher::enabled(const QString& name) const
{
    if (auto* w = main_->findChild<QWidget*>(name))
        return w->isEnabled();
    if (auto* a = main_->findChild<QAction*>(name))
        return a->isEnabled();
    return false;
}

bool ShortcutDispatcher::visible(const QString& name) const
{
    if (auto* w = main_->findChild<QWidget*>(name))
        return w->isVisibleTo(main_);
    if (auto* a = main_->findChild<QAction*>(name))
        return a->isVisible();
    return false;
}

bool ShortcutDispatcher::checked(const QString& name) const
{
    if (auto* b = main_->findChild<QAbstractButton*>(name))
        return b->isChecked();
    if (auto* a = main_->findChild<QAction*>(name))
        return a->isChecked();
    return false;
}

void ShortcutDispatcher::click(const QString& name)
{
    if (auto* b = main_->findChild<QAbstractButton*>(name)) {
        if (b->isEnabled())
            b->click();
    } else if (auto* a = main_->findChild<QAction*>(name)) {
        if (a->isEnabled())
            a->trigger();
    }
}

void ShortcutDispatcher::setIndex(const QString& combo, int index)
{
    if (auto* c = main_->findChild<QComboBox*>(combo))
        c->setCurrentIndex(index);
}

ShortcutDispatcher::Run ShortcutDispatcher::other(const TKeyAction& a)
{
    return (!OnOtherAction || OnOtherAction(a)) ? Run::Done : Run::Wait;
}

ShortcutDispatcher::Run ShortcutDispatcher::runEntry(const TKeyAction& a, int view)
{
    const auto gate = [this](const char* name) { return enabled(QString::fromLatin1(name)); };
    switch (a.Page) {
    case 0: {
        static const char* const targets[14] = {"SBoardButton", "STableButton", "SChartButton", "SCompanyButton",
                                                "SRankButton", "SMarketButton", "SBd225Button", "SInfoButton",
                                                "QVScreenButton", "QVMainteButton", "SCloseButton", "QVViewerButton",
                                                "QVNewsButton", "QVSimulationButton"};
        if (a.Action > 13)
            return Run::Done;
        if (a.Action <= 7 && a.Action == MapKeyAssignPage(view, 1))
            return Run::Done;
        if (a.Action == 4 && !gate("QVSearch3"))
            return Run::Wait;
        if (a.Action == 5 && !gate("QVSearch2"))
            return Run::Wait;
        if (a.Action == 9)
            ScutTimer.Tag = 255;
        click(QString::fromLatin1(targets[a.Action]));
        return Run::Done;
    }
    case 1:
        if (!gate("QVSearch1"))
            return Run::Wait;
        if (a.Action == 2) {
            click("NAllClear");
        } else if (a.Action == 5) {
            ScutTimer.SetEnabled(false);
            click("QVRegist");
        } else {
            return other(a);
        }
        return Run::Done;
    case 2: {
        if (!gate("QVSearch4"))
            return Run::Wait;
        static const char* const plain[28] = {nullptr, nullptr, nullptr, nullptr, nullptr, "UpdateBox", "RightBox",
                                              "ViewHiLow", "ViewValueMode", nullptr, nullptr, nullptr, nullptr,
                                              "CodeNextSB", "CodeBackSB", "TickItem", "InfoItem", "TickUpDown",
                                              "Amikake", nullptr, nullptr, "MemoriLine", "TimeLine", nullptr,
                                              nullptr, nullptr, nullptr, nullptr};
        if (a.Action >= 28)
            return Run::Done;
        if (plain[a.Action]) {
            // Controls the main window still keeps as state go to it.
            const QString name = QString::fromLatin1(plain[a.Action]);
            if (!exists(name))
                return other(a);
            click(name);
        } else if (a.Action >= 1 && a.Action <= 4) {
            if (!exists(QStringLiteral("ChartMarketBox")))
                return other(a);
            setIndex("ChartMarketBox", a.Action == 4 ? 2 : a.Action - 1);
            click("QVSearch4");
        } else if (a.Action >= 9 && a.Action <= 12) {
            static const char* const tick[4] = {"Rirar1", "Rirar2", "Rirar4", "VWap1"};
            const QString n = QString::fromLatin1(tick[a.Action - 9]);
            if (enabled(n) && visible(n))
                click(n);
            else
                ScutTimer.Tag = 255;
        } else if (a.Action == 24) {
            if (visible("SliderMenu"))
                click("SliderMenu");
        } else if (a.Action == 27) {
            if (enabled("QVRegistChart")) {
                ScutTimer.SetEnabled(false);
                click("QVRegistChart");
            }
        } else {
            return other(a);
        }
        return Run::Done;
    }
    case 3:
        if (a.Action == 0) {
            click(checked("RenKesGraph") ? "TanKesGraph" : "RenKesGraph");
        } else if (a.Action == 1 && enabled("QVRegistCompany")) {
            ScutTimer.SetEnabled(false);
            click("QVRegistCompany");
        }
        return Run::Done;
    case 4:
        if (a.Action == 0) {
            if (!gate("QVSearch2"))
                return Run::Wait;
            setIndex("MarketBox2", a.Choice1);
            setIndex("ItemBox1", a.Choice2);
            click("QVSearch2");
        } else if (a.Action == 1) {
            if (!exists(QStringLiteral("RnUpDateBox")))
                return other(a);
            click("RnUpDateBox");
        }
        return Run::Done;
    case 5:
        if (a.Action <= 1 && !gate("QVSearch3"))
            return Run::Wait;
        return other(a);
    case 6:
        if (!gate("QVSearch5"))
            return Run::Wait;
        if (a.Action == 0) {
            click(QStringLiteral("Qv225Code%1").arg(a.Number));
        } else if (a.Action == 1) {
            click("Qv225Code0");
        } else if (a.Action == 2 && enabled("QV225Regist")) {
            ScutTimer.SetEnabled(false);
            click("QV225Regist");
        }
        return Run::Done;
    case 7: {
        static const char* const b[6] = {"BackButton", "FrwrdButton", "StopButton", "UpDateButton", "HomeButton",
                                         "AutoUpdateButton"};
        if (a.Action < 6 && enabled(QString::fromLatin1(b[a.Action])))
            click(QString::fromLatin1(b[a.Action]));
        return Run::Done;
    }
    case 8:
        return other(a);
    default:
        return Run::Done;
    }
}

} // namespace qv
