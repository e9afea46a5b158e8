#include "core/ui/DesktopSetup.h"

#include "core/ui/QVInfo.h"
#include "platform/forms/BorderlessDialog.h"
#include "platform/forms/ButtonFocus.h"
#include "platform/forms/EnterAnswer.h"
#include "platform/forms/FileDialogs.h"
#include "platform/forms/Placement.h"
#include "platform/ipc/Bus.h"
#include "platform/sys/Process.h"
#include "platform/sys/Sanitizers.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <optional>

#include <unistd.h>

namespace qv {

namespace {

constexpr const char* kPlacedProperty = "qvPlaced";
// How long after showing a window the window manager's framing and moves are followed.
constexpr int kSettleMs = 2000;
// Where the program put a window that is settling (its client rectangle).
constexpr const char* kAskedPlaceProperty = "qvAskedPlace";

// The frame the window manager has put around a shown window, asked of the window system (the
// widget's own copy follows only its next move); none while it is not framed yet.
std::optional<QMargins> knownFrame(const QWidget* w)
{
    if (!w->testAttribute(Qt::WA_WState_Created) || !w->windowHandle())
        return std::nullopt;
    const QMargins m = w->windowHandle()->frameMargins();
    if (m.isNull())
        return std::nullopt;
    return m;
}

// The frame the window manager puts around a decorated window; known only once a window has
// been shown, so a shown sibling's frame (or a usual title bar) stands in before that.
QMargins frameMargins(const QWidget* w)
{
    if (w->windowFlags() & Qt::FramelessWindowHint)
        return {};
    if (const std::optional<QMargins> m = knownFrame(w))
        return *m;
    for (const QWidget* o : QApplication::topLevelWidgets())
        if (o != w && o->isVisible() && !(o->windowFlags() & Qt::FramelessWindowHint))
            if (const std::optional<QMargins> m = knownFrame(o))
                return *m;
    return {4, 28, 4, 4};
}

// The client areas of the other programs' windows on the screen now.
QList<QRect> otherProgramsWindows()
{
    QList<QRect> rects;
    const qint64 self = ::getpid();
    for (const BusWindow& b : FindWindows(QString()))
        if (b.pid != self)
            if (const std::optional<QRect> r = WindowPlaceOf(b, 300))
                rects << *r;
    return rects;
}

class PlacementFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Every event of the application passes here: the receiver's type is not checked by the
    // sanitizer (a flooded process misreads it), and only widgets' events are looked at, the
    // receiver first.
    QV_NO_VPTR_CHECK bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!o->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(o);
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize) {
            // The program's own move or resize while the window settles: where it is asked to be now.
            if (!busy_ && !e->spontaneous() && w->isWindow() && WindowSettling(w)) {
                QRect asked = w->property(kAskedPlaceProperty).toRect();
                if (e->type() == QEvent::Move || !asked.isValid())
                    asked = w->geometry();
                else
                    asked.setSize(w->size()); // a resize keeps the place asked, whatever the report said
                w->setProperty(kAskedPlaceProperty, asked);
            }
            refitWhileSettling(w);
            return false;
        }
        if (e->type() != QEvent::Show || e->spontaneous())
            return false;
        if (!w->isWindow() || busy_)
            return false;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop ||
            w->testAttribute(Qt::WA_DontShowOnScreen))
            return false;
        // The window's own show handling (its saved place) first, then the rule. The event goes
        // its whole way there, through the other filters of the application and the window's
        // own (the rule taking it here must not keep them from it): a dialog of the toolkit's
        // gets its size for the rows it shows and its answer for Enter as it shows.
        busy_ = true;
        QCoreApplication::sendEvent(w, e);
        const bool first = !w->property(kPlacedProperty).toBool();
        w->setProperty(kPlacedProperty, true);
        PlaceTopLevel(w, first);
        // The window manager frames the window only now, and may take the place asked for the
        // client's as the frame's (the client then lies a title bar lower): while it settles, each
        // move it makes is fitted with the real frame, and once more at the end.
        if (!(w->windowFlags() & Qt::FramelessWindowHint) && !WindowSettling(w)) {
            w->setProperty(kWindowSettlingProperty, true);
            w->setProperty(kAskedPlaceProperty, w->geometry());
            QTimer::singleShot(kSettleMs, w, [this, w] {
                refitWhileSettling(w);
                w->setProperty(kWindowSettlingProperty, QVariant());
                w->setProperty(kAskedPlaceProperty, QVariant());
            });
        }
        busy_ = false;
        return true;
    }

    void refitWhileSettling(QWidget* w)
    {
        if (busy_ || !w->isWindow() || !w->isVisible() || !WindowSettling(w) || !knownFrame(w))
            return;
        busy_ = true;
        // While the window manager frames the window it may report its place relative to the frame
        // (the frame then lies beyond the desktop's top-left corner); fitted as it stands, the
        // window would really go to that corner, on the first monitor. Such a report leaves the
        // window where the program put it.
        const QRect asked = w->property(kAskedPlaceProperty).toRect();
        const QMargins m = *knownFrame(w);
        const auto onAScreen = [&m](const QRect& r) {
            return QGuiApplication::screenAt(r.marginsAdded(m).topLeft()) != nullptr;
        };
        if (asked.isValid() && asked != w->geometry() && !onAScreen(w->geometry()) && onAScreen(asked) &&
            !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
            w->setGeometry(asked);
        PlaceTopLevel(w, false);
        busy_ = false;
    }

private:
    bool busy_ = false;
};

} // namespace

namespace {

QPointer<QWidget>& homeWindow()
{
    static QPointer<QWidget> w;
    return w;
}

QRect& homePlace()
{
    static QRect r;
    return r;
}

// The environment entry that carries the starter's main window place ("x y width height").
constexpr const char* kHomePlaceVariable = "QV_HOME_PLACE";

bool& carriedToStartersMonitor()
{
    static bool carried = false;
    return carried;
}

// The starter's window place from the environment, taken out of it so that the programs this one
// starts do not inherit it.
void takeStartersPlace()
{
    const QByteArray text = qgetenv(kHomePlaceVariable);
    if (text.isNull())
        return;
    qunsetenv(kHomePlaceVariable);
    const std::optional<QRect> r = PlaceFromText(text);
    if (!r || !QGuiApplication::screenAt(r->center()))
        return;
    SetHomePlace(*r);
    carriedToStartersMonitor() = true;
}

} // namespace

std::pair<QString, QString> HomePlaceForStartedProgram()
{
    const QWidget* home = homeWindow();
    if (!home || !home->isVisible() || home->isMinimized())
        return {};
    return {QString::fromLatin1(kHomePlaceVariable), QString::fromLatin1(PlaceText(home->geometry()))};
}

bool OpensOnStartersMonitor() { return carriedToStartersMonitor(); }

void SetHomeWindow(QWidget* w) { homeWindow() = w; }

void SetHomePlace(const QRect& r) { homePlace() = r; }

QScreen* HomeScreen()
{
    const QWidget* home = homeWindow();
    if (home && home->isVisible() && !home->isMinimized()) {
        if (QScreen* s = QGuiApplication::screenAt(OuterRect(home).center()))
            return s;
        if (home->screen())
            return home->screen();
    }
    if (homePlace().isValid())
        if (QScreen* s = QGuiApplication::screenAt(homePlace().center()))
            return s;
    return QGuiApplication::primaryScreen();
}

QRect OntoHomeScreen(const QRect& fromItsCorner)
{
    const QScreen* home = HomeScreen();
    return home ? fromItsCorner.translated(home->geometry().topLeft()) : fromItsCorner;
}

void PlaceTopLevel(QWidget* w, bool firstShow)
{
    if (!w || (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const bool own = !w->parentWidget();
    const bool unplaced = own && firstShow && !w->testAttribute(Qt::WA_Moved);
    // Where it stands; nothing placed it, or it stands where no screen is (one was unplugged):
    // the main window's screen.
    QScreen* screen = unplaced ? nullptr : QGuiApplication::screenAt(w->geometry().center());
    if (!screen && w != homeWindow())
        screen = HomeScreen();
    if (!screen)
        screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QMargins m = frameMargins(w);
    QRect inner = w->geometry();
    // Started from another program's window: a first show on another monitor moves onto the home one.
    if (firstShow && !unplaced && carriedToStartersMonitor() && w != homeWindow())
        if (QScreen* home = HomeScreen(); home && home != screen) {
            inner.translate(home->availableGeometry().topLeft() - screen->availableGeometry().topLeft());
            screen = home;
        }
    const QRect work = screen->availableGeometry();
    if (unplaced)
        inner.moveCenter(work.marginsRemoved(m).center());
    // A program's main window is not put exactly over another program's window (compared by their
    // client areas, which both programs know exactly).
    if (own && firstShow && !qobject_cast<QDialog*>(w))
        inner = ClearOfOthers(inner, otherProgramsWindows(), work.marginsRemoved(m));
    inner = FitInWorkArea(inner.marginsAdded(m), work).marginsRemoved(m);
    if (inner != w->geometry())
        w->setGeometry(inner);
}

void InstallWindowPlacement()
{
    static PlacementFilter* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new PlacementFilter(qApp);
    qApp->installEventFilter(filter);
    SetHomeScreenLookup([] { return HomeScreen(); });
}

void InstallBrowserFailureMessage()
{
    SetUrlOpenFailureHandler([](const QUrl& url) {
        ShowInfoMessage(QStringLiteral("ブラウザ起動エラー"), QStringLiteral("ブラウザを起動できませんでした."),
                        url.toString(), QString(), 3, false);
    });
}

void SetUpDesktop()
{
    LoadQtJapaneseTexts();
    InstallFocusStyle();
    EnterPressesAnswer();
    takeStartersPlace();
    InstallWindowPlacement();
    InstallBrowserFailureMessage();
}

} // namespace qv
