#pragma once
// A user's walk through a window with the keyboard alone: Tab from control to control as the
// window system hands the keys over (to the window that has the keyboard), and whether the
// control reached shows that it has the focus.
#include "platform/forms/BorderlessDialog.h"
#include "platform/forms/ButtonFocus.h"
#include "platform/forms/EnterAnswer.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/LayoutCheck.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTextEdit>
#include <QGuiApplication>
#include <QHashFunctions>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace qv::testsupport {

// The window is brought up and takes the keyboard, as a user's click on its title bar does.
inline bool TakeKeyboard(QWidget* window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// A key as the user types it at the window that has the keyboard, then the events it caused run.
inline void TypeKey(Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    QWindow* w = QGuiApplication::focusWindow();
    if (!w) {
        ADD_FAILURE() << "no window has the keyboard";
        return;
    }
    QTest::keyClick(w, key, mods);
    QApplication::processEvents();
}

// Tab (Shift+Tab when back) until target has the focus; false when it never comes within limit
// presses (the round of the window's controls passes it by).
inline bool TabTo(QWidget* target, bool back = false, int limit = 80)
{
    for (int i = 0; i < limit; ++i) {
        if (QApplication::focusWidget() == target)
            return true;
        TypeKey(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return QApplication::focusWidget() == target;
}

// Where focus given to w lands: w, or the end of its chain of focus proxies.
inline QWidget* FocusLandsOn(QWidget* w)
{
    while (w->focusProxy())
        w = w->focusProxy();
    return w;
}

// Whether the window of w has another control Tab stops at.
inline bool TabStopsBesides(QWidget* w)
{
    for (QWidget* c : w->window()->findChildren<QWidget*>())
        if (c != w && c->isVisible() && c->isEnabled() && !c->focusProxy() && (c->focusPolicy() & Qt::TabFocus))
            return true;
    return false;
}

// The smallest rectangle holding every pixel where two pictures of one size differ (null when
// they are alike).
inline QRect ChangedArea(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.rect().united(b.rect());
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    QRect out;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c)
            if (x.pixel(c, r) != y.pixel(c, r))
                out |= QRect(c, r, 1, 1);
    return out;
}

// The current row of a list or grid that has rows, across the view, in w's coordinates: null when
// no row is current or it is scrolled away. Nothing (false) when w is no such view or has no row.
inline bool CurrentRowArea(QWidget* w, QRect& area)
{
    area = QRect();
    if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        if (!v->model() || v->model()->rowCount(v->rootIndex()) == 0)
            return false;
        const QModelIndex at = v->currentIndex();
        const QRect r = at.isValid() ? v->visualRect(at).intersected(v->viewport()->rect()) : QRect();
        if (!r.isEmpty())
            area = QRect(v->viewport()->mapTo(w, QPoint(0, r.top())), QSize(v->viewport()->width(), r.height()));
        return true;
    }
    if (auto* g = qobject_cast<TStringGrid*>(w)) {
        if (g->RowCount() <= g->FixedRows())
            return false;
        const int row = g->Row();
        QRect r;
        for (int c = 0; c < g->ColCount() && row >= g->FixedRows(); ++c)
            r |= g->CellRect(c, row).toQRect();
        r = r.intersected(g->viewport()->rect());
        if (!r.isEmpty())
            area = QRect(g->viewport()->mapTo(w, QPoint(0, r.top())), QSize(g->viewport()->width(), r.height()));
        return true;
    }
    return false;
}

// Why the focused control does not show that it has the focus, judged by its pixels: its picture
// with the focus is the same as its picture once the focus has moved on to the next control of its
// window (not to a part of its own, such as a spin box's edit, whose focus it takes itself); a list
// or grid with rows must show the change on its current row. Empty when it shows it, or when its
// window has no other stop to tell it from. The focus comes back to it as Tab brings it.
inline QWidget* OtherStop(QWidget* w)
{
    QWidget* other = w->nextInFocusChain();
    while (other != w && !(other->window() == w->window() && other->isVisible() && other->isEnabled() &&
                           (other->focusPolicy() & Qt::TabFocus) && FocusLandsOn(other) != w))
        other = other->nextInFocusChain();
    return other == w ? nullptr : other;
}

// The pictures `grab` takes of the focused w with the focus and once it has moved on to other;
// the focus goes back to w.
inline std::pair<QImage, QImage> WithAndWithoutFocus(QWidget* w, QWidget* other, const std::function<QImage()>& grab)
{
    QApplication::processEvents();
    QImage with = grab();
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QImage without = grab();
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    return {std::move(with), std::move(without)};
}

inline QString FocusMarkProblem(QWidget* w)
{
    if (!w || !w->hasFocus())
        return QStringLiteral("has not the focus");
    QWidget* other = OtherStop(w);
    if (!other)
        return {};
    const auto [with, without] = WithAndWithoutFocus(w, other, [w] { return w->grab().toImage(); });
    const QRect changed = ChangedArea(with, without);
    QRect row;
    if (CurrentRowArea(w, row)) {
        if (row.isNull())
            return QStringLiteral("no current row shows");
        if (!changed.intersects(row))
            return QStringLiteral("its current row looks the same with and without the focus");
        return {};
    }
    return changed.isNull() ? QStringLiteral("looks the same with and without the focus") : QString();
}

// Whether the focused control shows it (FocusMarkProblem finds nothing; a window's only stop
// cannot be told apart and does not count as shown).
inline bool ShowsFocusMark(QWidget* w) { return w && w->hasFocus() && OtherStop(w) && FocusMarkProblem(w).isEmpty(); }

// The name of a stop in a Tab round's report: the control, and why unless it simply looks the
// same with and without the focus.
inline QString UnmarkedStop(QWidget* w, const QString& why)
{
    return why.startsWith(QLatin1String("looks the same")) ? layoutdetail::describe(w)
                                                           : layoutdetail::describe(w) + QStringLiteral(": ") + why;
}

inline QString StopName(const QWidget* w)
{
    return !w                          ? QStringLiteral("nothing")
           : w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                       : QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
}

// One round of Tab through the window that has the keyboard, from the control with the focus
// until it comes back (at most limit presses): every stop that shows no focus mark, by class, name
// and caption.
inline QStringList UnmarkedTabStops(int limit = 80)
{
    QStringList out;
    QList<QWidget*> seen;
    for (int i = 0; i < limit; ++i) {
        QWidget* at = QApplication::focusWidget();
        if (!at) {
            out << QStringLiteral("the focus is lost");
            break;
        }
        if (!seen.isEmpty() && at == seen.constFirst())
            break;
        if (!seen.contains(at)) {
            seen << at;
            if (!OtherStop(at))
                out << layoutdetail::describe(at);
            else if (const QString why = FocusMarkProblem(at); !why.isEmpty())
                out << UnmarkedStop(at, why);
        }
        TypeKey(Qt::Key_Tab);
    }
    return out;
}

// The control with the focus when the window takes the keyboard, before any key: it must show
// that it has the focus (judged by its pixels, FocusMarkProblem). One line when it does not, or
// when the window has Tab stops and the focus is on none of them.
inline QStringList UnmarkedAtOpen(QWidget* window)
{
    window = window->window();
    if (!TakeKeyboard(window))
        return {StopName(window) + QStringLiteral(": does not take the keyboard")};
    QWidget* at = QApplication::focusWidget();
    if (!at || at->window() != window || at == window) {
        for (QWidget* c : window->findChildren<QWidget*>())
            if (c->window() == window && c->isVisible() && c->isEnabled() && !c->focusProxy() &&
                (c->focusPolicy() & Qt::TabFocus))
                return {layoutdetail::describe(window) +
                        (at ? QStringLiteral(": takes the keyboard with the focus on %1, none of its controls")
                                  .arg(layoutdetail::describe(at))
                            : QStringLiteral(": takes the keyboard with the focus on nothing"))};
        return {};
    }
    if (!OtherStop(at))
        return {};
    if (const QString why = FocusMarkProblem(at); !why.isEmpty())
        return {QStringLiteral("%1: has the focus as the window takes the keyboard, but %2")
                    .arg(layoutdetail::describe(at), why)};
    return {};
}

// Where a stop shows its focus, in its window's coordinates: a list's or grid's current row (null
// when none shows), else the whole control.
inline QRect FocusShowingArea(QWidget* w)
{
    QRect area;
    if (!CurrentRowArea(w, area))
        area = w->rect();
    return area.isNull() ? QRect() : QRect(w->mapTo(w->window(), area.topLeft()), area.size());
}

// A digest of the pixels of a window's picture within area (in the window's coordinates).
inline size_t PictureDigest(const QImage& picture, const QRect& area)
{
    const qreal dpr = picture.devicePixelRatio();
    const QRect r = QRect((QPointF(area.topLeft()) * dpr).toPoint(), (QSizeF(area.size()) * dpr).toSize())
                        .intersected(picture.rect());
    size_t h = qHashMulti(0, r.x(), r.y(), r.width(), r.height());
    for (int y = r.top(); y <= r.bottom() && !r.isEmpty(); ++y)
        h = qHashBits(picture.constScanLine(y) + r.left() * 4, size_t(r.width()) * 4, h);
    return h;
}

// One round of Tab through the window that has the keyboard, from the control with the focus until
// it comes back (at most limit presses): each stop once, with the focus, given to at.
inline void ForEachTabStop(const std::function<void(QWidget*)>& at, int limit)
{
    QWidget* first = QApplication::focusWidget();
    QList<QWidget*> seen;
    for (int i = 0; i < limit && first; ++i) {
        QWidget* w = QApplication::focusWidget();
        if (!w || w->window() != first->window() || (i > 0 && w == first))
            break;
        if (!seen.contains(w)) {
            seen << w;
            at(w);
        }
        TypeKey(Qt::Key_Tab);
    }
}

// Two rounds of Tab through the window that has the keyboard (at most limit presses each): the
// first finds where each stop shows its focus; the second grabs the whole window at each stop, and
// each stop must look different there with the keys from how it looks while any other stop has
// them. A control judged by its own pixels against the next stop only (FocusMarkProblem) passes
// when something else changes its look there, so a list whose current row is filled alike with
// and without the keys, or a default button that shows nothing more with the focus, would go
// unseen. One line a stop that looks the same, naming where the focus was. (Digests of the
// places are kept, not the pictures: a large window has many stops.)
inline QStringList LookAlikeStops(int limit = 80)
{
    std::vector<std::pair<QPointer<QWidget>, QRect>> places;
    ForEachTabStop([&](QWidget* w) { places.emplace_back(w, FocusShowingArea(w)); }, limit);
    std::vector<std::pair<QPointer<QWidget>, std::vector<size_t>>> looks;
    ForEachTabStop(
        [&](QWidget* w) {
            const QImage picture = w->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            std::vector<size_t> digests;
            for (const auto& place : places)
                digests.push_back(PictureDigest(picture, place.second));
            looks.emplace_back(w, std::move(digests));
        },
        limit);
    QStringList out;
    for (size_t i = 0; i < places.size(); ++i) {
        const QPointer<QWidget>& stop = places[i].first;
        // No current row shows: the round's own check names it.
        if (!stop || places[i].second.isEmpty())
            continue;
        const auto with = std::find_if(looks.begin(), looks.end(), [&](const auto& l) { return l.first == stop; });
        if (with == looks.end())
            continue;
        for (const auto& other : looks) {
            if (other.first && other.first != stop && other.second[i] == with->second[i]) {
                out << QStringLiteral("%1: looks the same with the focus as with it on %2")
                           .arg(layoutdetail::describe(stop), layoutdetail::describe(other.first));
                break;
            }
        }
    }
    return out;
}

// The shown text boxes of the window that only show text (read-only) yet are Tab stops: the focus
// lands there with nothing to do and nothing to see; a status line or a log is read, not entered.
// A text longer than its box is a page to read, whose keys scroll it: it may be a stop.
inline QStringList ReadOnlyTabStops(QWidget* window)
{
    QStringList out;
    window = window->window();
    for (QWidget* c : window->findChildren<QWidget*>()) {
        if (c->window() != window || !c->isVisible() || !c->isEnabled() || c->focusProxy() ||
            !(c->focusPolicy() & Qt::TabFocus))
            continue;
        auto* e = qobject_cast<QLineEdit*>(c);
        auto* p = qobject_cast<QPlainTextEdit*>(c);
        auto* t = qobject_cast<QTextEdit*>(c);
        auto* area = qobject_cast<QAbstractScrollArea*>(c);
        const bool page =
            area && (area->verticalScrollBar()->maximum() > 0 || area->horizontalScrollBar()->maximum() > 0);
        if ((e && e->isReadOnly()) ||
            (!page && ((p && p->isReadOnly()) || (t && t->isReadOnly() && !qobject_cast<QTextBrowser*>(c)))))
            out << layoutdetail::describe(c) + QStringLiteral(": read-only, yet a Tab stop");
    }
    return out;
}

// How clearly a focus mark stands out from what it covers: a pixel of the mark counts when its
// colour and the colour the control shows there without the focus are at least kFocusMarkContrast
// apart, and a mark needs kFocusMarkPixels such pixels (all of them when it has fewer). A mark in
// a colour close to the box's own (a dark desktop's light highlight on our silver boxes, a blue
// frame on a navy band) changes pixels without showing the user anything.
inline constexpr double kFocusMarkContrast = 1.45;
inline constexpr int kFocusMarkPixels = 8;

// Why the focused control's mark hardly shows (its pictures with and without the focus compared,
// as FocusMarkProblem does, but taken from its window: a control with a style sheet of its own
// draws its background alone in the desktop's colours, and the user sees it over its box's; a
// list or grid with rows is judged on its current row, where the style's own faint frame changes a
// few pixels the user hardly sees); empty when it shows clearly, when it shows nothing at all (that
// check's finding), when its window has no other stop to tell it from or no current row shows,
// and for a push button drawn as the default with or without the focus.
inline QString FaintFocusMarkProblem(QWidget* w)
{
    if (!w || !w->hasFocus())
        return QStringLiteral("has not the focus");
    QWidget* other = OtherStop(w);
    if (!other)
        return {};
    QWidget* window = w->window();
    const QRect place = FocusShowingArea(w);
    if (place.isEmpty())
        return {};
    auto* button = qobject_cast<QPushButton*>(w);
    bool drawnDefault = false;
    const auto [with, without] = WithAndWithoutFocus(w, other, [&] {
        drawnDefault = drawnDefault || (button && button->isDefault());
        return window->grab(place).toImage().convertToFormat(QImage::Format_RGB32);
    });
    // A default button taking the focus (the outline of its default look is the style's focus
    // outline) is judged by the default buttons' own check.
    if (with.size() != without.size() || drawnDefault)
        return {};
    int changed = 0, clear = 0;
    double best = 1.0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
            if (a == b)
                continue;
            ++changed;
            const double ratio = ContrastRatio(QColor(a), QColor(b));
            best = std::max(best, ratio);
            clear += ratio >= kFocusMarkContrast;
        }
    if (changed == 0 || clear >= std::min(kFocusMarkPixels, changed))
        return {};
    return QStringLiteral(
               "its focus mark hardly shows (%1 pixels change, %2 of them clearly; contrast at most %3, "
               "needs %4)")
        .arg(changed)
        .arg(clear)
        .arg(best, 0, 'f', 2)
        .arg(kFocusMarkContrast);
}

// The Tab stops of the window, in the Tab order: shown, enabled controls that take the focus from
// Tab themselves (not through a proxy).
inline QList<QWidget*> TabStopsOf(QWidget* window)
{
    window = window->window();
    QList<QWidget*> out;
    for (QWidget* c = window->nextInFocusChain(); c && c != window; c = c->nextInFocusChain())
        if (c->window() == window && c->isVisible() && c->isEnabled() && !c->focusProxy() &&
            (c->focusPolicy() & Qt::TabFocus) && !out.contains(c))
            out << c;
    return out;
}

// Every Tab stop of the window whose focus mark hardly shows against the control's own colours
// (FaintFocusMarkProblem), each given the focus as Tab gives it. The focus goes back where it was.
inline QStringList FaintFocusMarks(QWidget* window)
{
    window = window->window();
    const QList<QWidget*> stops = TabStopsOf(window);
    if (stops.size() < 2)
        return {};
    if (!TakeKeyboard(window))
        return {StopName(window) + QStringLiteral(": does not take the keyboard")};
    const QPointer<QWidget> was = QApplication::focusWidget();
    QStringList out;
    for (const QPointer<QWidget> c : stops) {
        if (!c || !c->isVisible() || !c->isEnabled())
            continue;
        c->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        if (!c->hasFocus())
            continue;
        if (const QString why = FaintFocusMarkProblem(c); !why.isEmpty())
            out << layoutdetail::describe(c) + QStringLiteral(": ") + why;
    }
    if (was && was->isVisible() && was->isEnabled()) {
        was->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    return out;
}

// The shown entry boxes of the window that the user types in (edit lines, those of number and
// choice boxes too): the entry boxes of one box look alike, so that each reads as a place to type.
// A box's face is the commonest colour inside its frame; one line for each box whose face differs
// clearly from the first one's (a box with a style sheet of its own keeps the desktop's colours,
// not its box's).
inline QStringList UnlikeEntryBoxes(QWidget* window)
{
    window = window->window();
    const auto face = [window](QLineEdit* e) {
        // Judged without a chosen text, which fills a short box in the highlight.
        const int start = e->selectionStart(), length = int(e->selectedText().size());
        e->deselect();
        QApplication::processEvents();
        const QImage shot =
            window->grab(QRect(e->mapTo(window, QPoint()), e->size())).toImage().convertToFormat(QImage::Format_RGB32);
        if (start >= 0)
            e->setSelection(start, length);
        const QRect inside = shot.rect().adjusted(3, 3, -3, -3);
        QHash<QRgb, int> counts;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                ++counts[shot.pixel(x, y)];
        QRgb most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(most))
                most = it.key();
        return most;
    };
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24 &&
               std::abs(qBlue(a) - qBlue(b)) <= 24;
    };
    QStringList out;
    QWidget* first = nullptr;
    QRgb firstFace = 0;
    for (QLineEdit* e : window->findChildren<QLineEdit*>()) {
        if (e->window() != window || !e->isVisible() || !e->isEnabled() || e->isReadOnly() || e->width() < 8 ||
            e->height() < 8)
            continue;
        // An edit line inside a number or choice box is named by its box.
        QWidget* box = e;
        if (qobject_cast<QAbstractSpinBox*>(e->parentWidget()) || qobject_cast<QComboBox*>(e->parentWidget()))
            box = e->parentWidget();
        const QRgb f = face(e);
        if (!first) {
            first = box;
            firstFace = f;
        } else if (!near(f, firstFace)) {
            out << QStringLiteral("%1: an entry box with the face %2, beside %3 with %4")
                       .arg(layoutdetail::describe(box), QColor(f).name(), layoutdetail::describe(first),
                            QColor(firstFace).name());
        }
    }
    return out;
}

// A Tab round as a user begins it: the window takes the keyboard, where the focus must show at
// once (UnmarkedAtOpen), and Tab is pressed once; then every stop of the round that shows no focus
// mark, by name, and every read-only text box that is a stop.
inline QStringList UnmarkedStopsOf(QWidget* window, int limit = 80)
{
    QStringList out = UnmarkedAtOpen(window);
    if (!TakeKeyboard(window))
        return out;
    TypeKey(Qt::Key_Tab);
    out += UnmarkedTabStops(limit) + ReadOnlyTabStops(window) + FaintFocusMarks(window) + UnlikeEntryBoxes(window);
    return out + LookAlikeStops(limit); // a second round, after the first
}

// The window moved onto the second monitor, as a user drags it there: near the corner of that
// monitor's work area and inside it. False when there is no second monitor or it never gets there.
inline bool MoveToSecondMonitor(QWidget* w)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2)
        return false;
    const QRect work = screens[1]->availableGeometry();
    const QSize size = w->size().boundedTo(work.size());
    const QPoint in(std::min(40, (work.width() - size.width()) / 2), std::min(40, (work.height() - size.height()) / 2));
    w->setGeometry(QRect(work.topLeft() + in, size));
    return QTest::qWaitFor([&] { return QGuiApplication::screenAt(w->frameGeometry().center()) == screens[1]; }, 5000);
}

// Whether Enter belongs to the control with the focus: a push button, or a box the user types in.
inline bool TakesEnter(QWidget* w)
{
    if (qobject_cast<QPushButton*>(w) || qobject_cast<QAbstractSpinBox*>(w))
        return true;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return !e->isReadOnly();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->isEditable();
    return false;
}

// The button Enter presses when a box with buttons opens: the focus must be on a push button (or
// a box the user types in) that shows that it has it, or a button must be drawn as the default
// one. One line when neither shows (the focus on nothing, on a hidden control or one Enter does
// nothing in, or on a button without its frame).
inline QStringList UnmarkedEnterButton(QWidget* box)
{
    QWidget* window = box->window();
    QList<QPushButton*> buttons;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->isVisible() && b->isEnabled())
            buttons << b;
    if (buttons.isEmpty())
        return {};
    if (!TakeKeyboard(window))
        return {layoutdetail::describe(window) + QStringLiteral(": does not take the keyboard")};
    QWidget* at = QApplication::focusWidget();
    if (at && at != window && at->window() == window && at->isVisible() && TakesEnter(at)) {
        const QImage with = at->grab().toImage();
        at->clearFocus();
        QApplication::processEvents();
        const QImage without = at->grab().toImage();
        at->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        if (with != without)
            return {};
    }
    for (QPushButton* b : buttons)
        if (b->isDefault())
            return {};
    // The box's answer waits for a choice (its default disabled): the focus shown on a choice will do.
    const QAbstractButton* answer = qv::NamedAnswer(window);
    if (answer && !answer->isEnabled() && at && at->window() == window && at->isVisible() &&
        FocusMarkProblem(at).isEmpty())
        return {};
    return {QStringLiteral("%1: opens with no button marked for Enter (the focus on %2%3)")
                .arg(layoutdetail::describe(window), at ? layoutdetail::describe(at) : QStringLiteral("nothing"),
                     at && !at->isVisible() ? QStringLiteral(", hidden") : QStringLiteral(", unmarked"))};
}

// The push button of window that a key typed at the keyboard presses, without running what the
// buttons do: their signals are held and each is checkable for the key, so a press shows as a
// flipped check (put back afterwards).
inline QPushButton* ButtonTheKeyPresses(QWidget* window, Qt::Key key)
{
    struct Held {
        QPointer<QPushButton> button;
        bool checkable, checked, autoExclusive;
        std::unique_ptr<QSignalBlocker> blocked;
    };
    std::vector<Held> held;
    // Buttons of an exclusive choice flip one another: each flips alone meanwhile.
    QList<QPointer<QButtonGroup>> exclusive;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->window() == window) {
            held.push_back(
                {b, b->isCheckable(), b->isChecked(), b->autoExclusive(), std::make_unique<QSignalBlocker>(b)});
            if (QButtonGroup* g = b->group(); g && g->exclusive() && !exclusive.contains(g)) {
                exclusive << g;
                g->setExclusive(false);
            }
            b->setAutoExclusive(false);
            b->setCheckable(true);
        }
    TypeKey(key);
    QPushButton* pressed = nullptr;
    for (Held& h : held) {
        if (!h.button)
            continue;
        if (h.button->isChecked() != h.checked)
            pressed = h.button;
        h.button->setChecked(h.checked);
        h.button->setCheckable(h.checkable);
        h.button->setAutoExclusive(h.autoExclusive);
    }
    for (const QPointer<QButtonGroup>& g : exclusive)
        if (g)
            g->setExclusive(true);
    return pressed;
}

// A push button of the window other than `focused` drawn as the default one: while a push button
// has the focus, no other may look like the button Enter presses.
inline QPushButton* OtherDefaultButton(QWidget* window, const QPushButton* focused)
{
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b != focused && b->window() == window && b->isVisible() && b->isDefault())
            return b;
    return nullptr;
}

// Enter (Return and the keypad's Enter) on each push button of the box that Tab reaches, as the
// desktop has it: the key presses the button with the focus, and no other button is drawn as the
// default meanwhile. One line a button that fails; the focus goes back where it was.
inline QStringList EnterMissesFocusedButton(QWidget* box)
{
    QWidget* window = box->window();
    QList<QPushButton*> buttons;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->window() == window && b->isVisible() && b->isEnabled() && (b->focusPolicy() & Qt::TabFocus))
            buttons << b;
    if (buttons.isEmpty())
        return {};
    if (!TakeKeyboard(window))
        return {layoutdetail::describe(window) + QStringLiteral(": does not take the keyboard")};
    const QPointer<QWidget> was = QApplication::focusWidget();
    QStringList out;
    for (const QPointer<QPushButton> b : buttons) {
        // A stop the Tab round passes by is named by the round's own check.
        if (!b || !b->isVisible() || !b->isEnabled() || !TabTo(b))
            continue;
        if (const QPushButton* other = OtherDefaultButton(window, b))
            out << QStringLiteral("%1: %2 is drawn as the default button while it has the focus")
                       .arg(layoutdetail::describe(b), layoutdetail::describe(other));
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QPushButton* pressed = ButtonTheKeyPresses(window, key);
            if (pressed != b)
                out << QStringLiteral("%1: %2 on it presses %3")
                           .arg(layoutdetail::describe(b),
                                key == Qt::Key_Return ? QStringLiteral("Return") : QStringLiteral("Enter"),
                                pressed ? layoutdetail::describe(pressed) : QStringLiteral("nothing"));
        }
    }
    if (was && was->isVisible() && was->isEnabled()) {
        was->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    return out;
}

// A control the user picks with Space or the arrows, which leaves Enter to its box.
inline bool LeavesEnterToItsBox(QWidget* w)
{
    if (qobject_cast<QAbstractButton*>(w))
        return qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w);
    if (auto* c = qobject_cast<QComboBox*>(w))
        return !c->isEditable();
    return qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractSlider*>(w);
}

// Enter on a box's controls that leave it to the box (a choice, a number, a check box), at the
// focus the box opens with and at each such stop of a Tab round: while the box has an enabled
// answer (its default button; any shown, enabled push button when it names none), Enter must press
// a button. One line a stop where it presses nothing. A box that takes its keys itself first
// (BorderlessDialog::OnKeyPress) is left out. The focus goes back where it was.
inline QStringList EnterPressesNothing(QWidget* box, int limit = 80)
{
    QWidget* window = box->window();
    if (auto* d = qobject_cast<BorderlessDialog*>(window); d && d->OnKeyPress)
        return {};
    // A box that names no answer has none for Enter to press.
    const auto answer = [window]() -> std::pair<bool, QPushButton*> {
        auto* b = qobject_cast<QPushButton*>(qv::NamedAnswer(window));
        return {b != nullptr, b};
    };
    if (!answer().second)
        return {};
    if (!TakeKeyboard(window))
        return {layoutdetail::describe(window) + QStringLiteral(": does not take the keyboard")};
    const QPointer<QWidget> was = QApplication::focusWidget();
    QStringList out;
    QList<QWidget*> seen;
    for (int i = 0; i < limit; ++i) {
        QWidget* at = QApplication::focusWidget();
        if (!at || at->window() != window || (!seen.isEmpty() && at == seen.constFirst()))
            break;
        if (!seen.contains(at)) {
            seen << at;
            const auto [named, button] = answer();
            const bool ready = button && button->isVisible() && button->isEnabled();
            // Enter that moves the focus on (a form filled in order) does something too.
            if (LeavesEnterToItsBox(at) && ready && !ButtonTheKeyPresses(window, Qt::Key_Return) &&
                QApplication::focusWidget() == at)
                out << QStringLiteral("%1: Enter on it presses nothing, while %2 %3")
                           .arg(layoutdetail::describe(at), layoutdetail::describe(button),
                                named ? QStringLiteral("is the enabled default")
                                      : QStringLiteral("is enabled and none is the default"));
            if (QApplication::focusWidget() != at && at->isVisible() && at->isEnabled()) {
                at->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
            }
        }
        TypeKey(Qt::Key_Tab);
    }
    if (was && was->isVisible() && was->isEnabled()) {
        was->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    return out;
}

// Whether the button's caption is one of a box's answer: one that ends the box (OK, 保存, 閉じる,
// 終了 ...; 保存して終了 too), or a search box's 検索, as against a tool of the box (反転, ?,
// 初期状態に戻す, 複写 ...).
inline bool AnswersItsBox(const QPushButton* b)
{
    QString t = b->text().remove(u'&').trimmed();
    if (const qsizetype open = t.lastIndexOf(u'('); open > 0 && t.endsWith(u')'))
        t = t.left(open).trimmed(); // a mnemonic such as 印刷(P)
    for (const char* end : {"OK", "保存", "閉じる", "終了", "決定", "実行", "はい", "検索"})
        if (t.endsWith(QString::fromUtf8(end)))
            return true;
    return false;
}

// The answer the box names itself: the suite's dialog's default, or a dialog's default set before
// it showed (not the one the application's rule picked for it).
inline QPushButton* NamedAnswer(QWidget* window) { return qobject_cast<QPushButton*>(qv::NamedAnswer(window)); }

// The key typed as ButtonTheKeyPresses does; a modal box the control itself opens on the key is
// closed at once and named in `opened`.
inline QPushButton* ButtonTheKeyPressesClosingBoxes(QWidget* window, Qt::Key key, QStringList& opened)
{
    QTimer guard;
    guard.setInterval(20);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || m == window || !m->isVisible())
            return;
        opened << layoutdetail::describe(m);
        if (auto* d = qobject_cast<QDialog*>(m))
            d->reject();
        else
            m->close();
    });
    guard.start();
    QPushButton* pressed = ButtonTheKeyPresses(window, key);
    QApplication::processEvents();
    return pressed;
}

// Enter where the focus leaves it to the box (every stop but a push button, a text of many lines and
// a control that keeps Enter), at the focus the box opens with and at each stop of a Tab round: it
// must press the button drawn as the default, if one is (not move the focus on, open something or
// press another), and never a tool button in place of the box's answer (the first push button of
// the Tab order, taken for a box that names no answer). A control that keeps Enter has no button
// drawn as the default. One line a stop that fails. The focus goes back where it was.
inline QStringList EnterBesidesTheAnswer(QWidget* box, int limit = 80)
{
    QWidget* window = box->window();
    const auto own = [window](auto keep) {
        QList<QPushButton*> out;
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->window() == window && b->isVisible() && b->isEnabled() && keep(b))
                out << b;
        return out;
    };
    if (own([](QPushButton*) { return true; }).isEmpty())
        return {};
    if (!TakeKeyboard(window))
        return {layoutdetail::describe(window) + QStringLiteral(": does not take the keyboard")};
    const QPointer<QWidget> was = QApplication::focusWidget();
    QStringList out;
    QList<QWidget*> seen;
    for (int i = 0; i < limit && window->isVisible(); ++i) {
        QWidget* at = QApplication::focusWidget();
        if (!at || at->window() != window || (!seen.isEmpty() && at == seen.constFirst()))
            break;
        const auto* text = qobject_cast<QPlainTextEdit*>(at);
        const auto* rich = qobject_cast<QTextEdit*>(at);
        const bool newLine = (text && !text->isReadOnly()) || (rich && !rich->isReadOnly());
        const QList<QPushButton*> drawn = own([](QPushButton* b) { return b->isDefault(); });
        if (!seen.contains(at) && KeepsEnterItself(at)) {
            // Its own Enter is left untried (it acts: sets, searches): no default may be drawn.
            seen << at;
            if (!drawn.isEmpty())
                out << QStringLiteral("%1: keeps Enter, while %2 is drawn as the default")
                           .arg(layoutdetail::describe(at), layoutdetail::describe(drawn.constFirst()));
        } else if (!seen.contains(at) && !qobject_cast<QPushButton*>(at) && !newLine) {
            seen << at;
            QPushButton* named = NamedAnswer(window);
            QStringList opened;
            QPushButton* pressed = ButtonTheKeyPressesClosingBoxes(window, Qt::Key_Return, opened);
            QWidget* now = QApplication::focusWidget();
            QString did = pressed ? QStringLiteral("presses ") + layoutdetail::describe(pressed)
                                  : QStringLiteral("presses nothing");
            if (!opened.isEmpty())
                did += QStringLiteral(" and opens ") + opened.join(QStringLiteral(", "));
            else if (now != at && now)
                did += QStringLiteral(" and moves the focus to ") + layoutdetail::describe(now);
            if (!drawn.isEmpty() && (pressed != drawn.constFirst() || !opened.isEmpty()))
                out << QStringLiteral("%1: Enter on it %2, while %3 is drawn as the default")
                           .arg(layoutdetail::describe(at), did, layoutdetail::describe(drawn.constFirst()));
            const QList<QPushButton*> answers = own([](QPushButton* b) { return AnswersItsBox(b); });
            if (pressed && pressed != named)
                out << QStringLiteral("%1: Enter on it %2, a tool of the box, not its answer%3")
                           .arg(layoutdetail::describe(at), did,
                                answers.isEmpty() ? QString()
                                                  : QStringLiteral(" ") + layoutdetail::describe(answers.constFirst()));
            if (window->isVisible() && QApplication::focusWidget() != at && at->isVisible() && at->isEnabled()) {
                at->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
            }
        } else if (!seen.contains(at)) {
            seen << at;
        }
        TypeKey(Qt::Key_Tab);
    }
    if (was && was->isVisible() && was->isEnabled()) {
        was->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    return out;
}

// Enter in a box's field that takes it itself to move on (a form filled in order), reached by Tab:
// while the field has the focus no button is drawn as the default, and Enter moves the focus off it
// with the box still open. One line a fault.
inline QStringList EnterMovesOnWithNoDefaultDrawn(QWidget* field)
{
    QWidget* window = field->window();
    if (!TakeKeyboard(window) || !TabTo(field))
        return {layoutdetail::describe(field) + QStringLiteral(": Tab never reaches it")};
    QStringList out;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->window() == window && b->isVisible() && b->isDefault())
            out << QStringLiteral("%1 is drawn as the default in %2")
                       .arg(layoutdetail::describe(b), layoutdetail::describe(field));
    TypeKey(Qt::Key_Return);
    if (!window->isVisible())
        out << QStringLiteral("Enter in %1 closes the box").arg(layoutdetail::describe(field));
    else if (field->hasFocus())
        out << QStringLiteral("Enter in %1 does not move on").arg(layoutdetail::describe(field));
    return out;
}

// A modal box answered at the keyboard as a user does: once `ask` has put it up and it has the
// keyboard, Tab (Shift+Tab when back) moves the focus to the push button captioned `to` or the
// control of that name (empty: the focus stays where the box put it); a push button there must
// show its focus, with no other button drawn as the default. Then `key` is typed. Returns what `ask` returned; a
// box the key leaves open fails and is closed.
inline int AnswerAtKeyboard(const std::function<int()>& ask, const QString& to, bool back, Qt::Key key)
{
    QTimer::singleShot(0, [to, back, key] {
        QPointer<QWidget> w;
        pumpUntil(
            [&] {
                w = QApplication::activeModalWidget();
                return w && w->isVisible() && w->isActiveWindow();
            },
            5000);
        if (!w || !w->isActiveWindow()) {
            ADD_FAILURE() << "no box has the keyboard";
            if (w)
                w->close();
            return;
        }
        QPointer<QWidget> focused = QApplication::focusWidget();
        if (!to.isEmpty()) {
            focused = nullptr;
            for (QWidget* c : w->findChildren<QWidget*>()) {
                auto* b = qobject_cast<QPushButton*>(c);
                if (c->isVisible() && (c->objectName() == to || (b && b->text().remove(u'&') == to)))
                    focused = c;
            }
            if (!focused)
                ADD_FAILURE() << "no control " << to.toStdString();
            else if (!TabTo(focused, back))
                ADD_FAILURE() << (back ? "Shift+Tab" : "Tab") << " never reaches " << to.toStdString();
        }
        if (auto* b = qobject_cast<QPushButton*>(focused.data()); b && b->hasFocus()) {
            // (A box's only stop keeps the focus: nothing to tell it from.)
            EXPECT_TRUE(!TabStopsBesides(b) || ShowsFocusMark(b)) << b->text().toStdString() << ": no focus mark";
            const QPushButton* other = OtherDefaultButton(w, b);
            EXPECT_FALSE(other) << b->text().toStdString() << ": " << other->text().toStdString()
                                << " is drawn as the default button";
        }
        KeyClosingBox(w, key);
    });
    return ask();
}

// One way of answering a box at the keyboard (AnswerAtKeyboard) and the answer it must give.
struct KeyAnswer {
    QString to;
    bool back;
    Qt::Key key;
    int answer;
};

// The box `ask` shows, answered each way in turn.
inline void ExpectKeyAnswers(const char* box, const std::function<int()>& ask, std::initializer_list<KeyAnswer> ways)
{
    for (const KeyAnswer& w : ways) {
        SCOPED_TRACE(std::string(box) + ": to \"" + w.to.toStdString() + (w.back ? "\" by Shift+Tab, " : "\", ") +
                     (w.key == Qt::Key_Enter ? "Enter" : "Return"));
        EXPECT_EQ(AnswerAtKeyboard(ask, w.to, w.back, w.key), w.answer);
    }
}

// The front-to-back order of the shown top-level windows as a window manager keeps it (the
// offscreen platform keeps none): a window comes to the front when it shows, when it is raised and
// when it takes the keyboard. While one is alive, BoxProblems also checks that the window a box
// belongs to stands in front of every other window, as the user must see what is asked about.
class WindowStack : public QObject {
public:
    WindowStack()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                order_.append(w);
        qApp->installEventFilter(this);
        current() = this;
    }
    ~WindowStack() override
    {
        if (current() == this)
            current() = nullptr;
    }
    WindowStack(const WindowStack&) = delete;
    WindowStack& operator=(const WindowStack&) = delete;

    static WindowStack*& current()
    {
        static WindowStack* stack = nullptr;
        return stack;
    }

    // The shown windows, the front one first.
    QList<QWidget*> FrontToBack() const
    {
        QList<QWidget*> out;
        for (const QPointer<QWidget>& w : order_)
            if (w && w->isVisible())
                out << w.data();
        return out;
    }

    // The shown windows in front of `window` that the user sees over it: neither the box asking
    // nor a window of `window`'s own (a window manager keeps those with it) nor one that stays on
    // top of every window anyway.
    QStringList InFrontOf(QWidget* window, QWidget* box) const
    {
        QStringList out;
        for (QWidget* w : FrontToBack()) {
            if (w == window)
                break;
            bool own = w == box->window();
            for (QWidget* p = w->parentWidget(); p && !own; p = p->parentWidget())
                own = p->window() == window;
            if (!own && !(w->windowFlags() & Qt::WindowStaysOnTopHint) && w->windowType() != Qt::Popup &&
                w->windowType() != Qt::ToolTip)
                out << layoutdetail::describe(w);
        }
        return out;
    }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!o->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(o);
        if (!w->isWindow())
            return false;
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::ZOrderChange:
        case QEvent::WindowActivate:
            order_.removeAll(w);
            order_.prepend(w);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QList<QPointer<QWidget>> order_;
};

// A box shown while the window it belongs to stays behind another window (under the stack of
// windows watched).
inline QStringList OwnerBehind(QWidget* box, QWidget* owner)
{
    const WindowStack* stack = WindowStack::current();
    if (!stack)
        return {QStringLiteral("no stack of windows is watched")};
    const QStringList over = stack->InFrontOf(owner->window(), box);
    if (over.isEmpty())
        return {};
    return {QStringLiteral("%1 asks while its window %2 stays behind %3")
                .arg(layoutdetail::describe(box->window()), layoutdetail::describe(owner->window()),
                     over.join(QStringLiteral(", ")))};
}

// The keyboard's problems of a shown box: the mark of the button Enter presses and of the focus it
// opens with, Enter on each push button with the focus and on each choice while an answer is
// enabled, the focus mark of each Tab stop where it has more than one, and read-only text as a Tab
// stop.
inline QStringList KeyboardProblems(QWidget* box)
{
    QStringList out =
        UnmarkedEnterButton(box) + UnmarkedAtOpen(box) + EnterMissesFocusedButton(box) + EnterPressesNothing(box);
    out << EnterBesidesTheAnswer(box);
    int stops = 0;
    for (QWidget* c : box->findChildren<QWidget*>())
        if (c->isVisible() && c->isEnabled() && !c->focusProxy() && (c->focusPolicy() & Qt::TabFocus))
            ++stops;
    if (stops > 1 && TakeKeyboard(box->window())) {
        TypeKey(Qt::Key_Tab);
        out << UnmarkedTabStops();
        out << LookAlikeStops();
    }
    return out + ReadOnlyTabStops(box) + FaintFocusMarks(box) + UnlikeEntryBoxes(box);
}

// Every problem of a shown box (a message, a question or a dialog) that the user of owner opened:
// its layout, texts and marks, the mark of the button Enter presses and of the focus it opens
// with, Enter on each push button with the focus and on each choice with an answer enabled, the
// focus mark of each Tab stop where it has more than one, read-only text as a Tab stop, its place: on the
// owner's monitor and inside that monitor's work area, and, while a stack of windows is watched,
// its owner in front of every other window.
inline QStringList BoxProblems(QWidget* box, QWidget* owner, const LayoutCheckOptions& opt = {})
{
    QStringList out = FitAndReadProblems(box, opt) + OffOwnerScreen(box, owner);
    if (WindowStack::current())
        out << OwnerBehind(box, owner);
    return out + KeyboardProblems(box);
}

// Tab to the control, which must then show its focus mark.
inline void ExpectTabReaches(QWidget* target, const char* what, bool back = false)
{
    ASSERT_TRUE(target) << what;
    const bool reached = TabTo(target, back);
    const std::string there = StopName(QApplication::focusWidget()).toStdString();
    ASSERT_TRUE(reached) << what << ": Tab never reaches it (the focus ends on " << there << ")";
    EXPECT_TRUE(ShowsFocusMark(target)) << what << ": no focus mark shows";
}

// A grid's row menu as users open it: a right press on the row at p (in the grid's viewport) opens
// the menu there with every item readable; then, the grid keeping the focus on that row, the menu
// key and Shift+F10 open it by the current cell. One line a problem; the menu is closed again.
inline QStringList RowMenuProblems(TStringGrid* grid, QMenu* menu, QPoint p)
{
    QStringList out;
    const QString what = StopName(grid);
    // Some menus open at the press, some at the release: both come before the menu is looked for.
    SystemMouse(grid->viewport(), p, Qt::RightButton, true);
    SystemMouse(grid->viewport(), p, Qt::RightButton, false);
    if (!QTest::qWaitFor([&] { return menu->isVisible(); }, 5000)) {
        out << what + QStringLiteral(": a right press opens no menu");
    } else {
        out << PopupPlaceProblems(menu, grid->viewport()->mapToGlobal(p));
        const QStringList unreadable = UnreadableMenuItems(menu);
        if (!unreadable.isEmpty())
            out << what + QStringLiteral(": menu items that cannot be read: ") + unreadable.join(u'|');
        SystemKey(menu, Qt::Key_Escape);
        if (!QTest::qWaitFor([&] { return !menu->isVisible(); }, 5000))
            out << what + QStringLiteral(": Escape leaves the menu open");
    }
    if (!TakeKeyboard(grid->window()))
        out << what + QStringLiteral(": its window does not take the keyboard back");
    return out + RowMenuKeyProblems(grid, menu);
}

} // namespace qv::testsupport
