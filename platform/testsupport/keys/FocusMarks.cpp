#include "platform/testsupport/keys/FocusMarks.h"

#include "platform/forms/WidgetColour.h"
#include "platform/grid/StringGrid.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/keys/TabWalk.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QHashFunctions>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv::testsupport {
namespace {

// Where focus given to w lands: w, or the end of its chain of focus proxies.
QWidget* FocusLandsOn(QWidget* w)
{
    while (w->focusProxy())
        w = w->focusProxy();
    return w;
}

// The current row of a list or grid that has rows, across the view, in w's coordinates: null when
// no row is current or it is scrolled away. Nothing (false) when w is no such view or has no row.
bool CurrentRowArea(QWidget* w, QRect& area)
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

// The next stop of w's window that the focus can move on to, away from w and its own parts;
// null when there is none.
QWidget* OtherStop(QWidget* w)
{
    QWidget* other = w->nextInFocusChain();
    while (other != w && !(other->window() == w->window() && other->isVisible() && other->isEnabled() &&
                           (other->focusPolicy() & Qt::TabFocus) && FocusLandsOn(other) != w))
        other = other->nextInFocusChain();
    return other == w ? nullptr : other;
}

// The pictures `grab` takes of the focused w with the focus and once it has moved on to other;
// the focus goes back to w.
std::pair<QImage, QImage> WithAndWithoutFocus(QWidget* w, QWidget* other, const std::function<QImage()>& grab)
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

// Where a stop shows its focus, in its window's coordinates: a list's or grid's current row (null
// when none shows), else the whole control.
QRect FocusShowingArea(QWidget* w)
{
    QRect area;
    if (!CurrentRowArea(w, area))
        area = w->rect();
    return area.isNull() ? QRect() : QRect(w->mapTo(w->window(), area.topLeft()), area.size());
}

// A digest of the pixels of a window's picture within area (in the window's coordinates).
size_t PictureDigest(const QImage& picture, const QRect& area)
{
    const qreal dpr = picture.devicePixelRatio();
    const QRect r = QRect((QPointF(area.topLeft()) * dpr).toPoint(), (QSizeF(area.size()) * dpr).toSize())
                        .intersected(picture.rect());
    size_t h = qHashMulti(0, r.x(), r.y(), r.width(), r.height());
    for (int y = r.top(); y <= r.bottom() && !r.isEmpty(); ++y)
        h = qHashBits(picture.constScanLine(y) + r.left() * 4, size_t(r.width()) * 4, h);
    return h;
}

// How clearly a focus mark stands out from what it covers: a pixel of the mark counts when its
// colour and the colour the control shows there without the focus are at least kFocusMarkContrast
// apart, and a mark needs kFocusMarkPixels such pixels (all of them when it has fewer). A mark in
// a colour close to the box's own (a dark desktop's light highlight on our silver boxes, a blue
// frame on a navy band) changes pixels without showing the user anything.
constexpr double kFocusMarkContrast = 1.45;
constexpr int kFocusMarkPixels = 8;

// Why the focused control's mark hardly shows (its pictures with and without the focus compared,
// as FocusMarkProblem does, but taken from its window: a control with a style sheet of its own
// draws its background alone in the desktop's colours, and the user sees it over its box's; a
// list or grid with rows is judged on its current row, where the style's own faint frame changes a
// few pixels the user hardly sees); empty when it shows clearly, when it shows nothing at all (that
// check's finding), when its window has no other stop to tell it from or no current row shows,
// and for a push button drawn as the default with or without the focus.
QString FaintFocusMarkProblem(QWidget* w)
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

} // namespace

QRect ChangedArea(const QImage& a, const QImage& b)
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

QString FocusMarkProblem(QWidget* w)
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

bool ShowsFocusMark(QWidget* w) { return w && w->hasFocus() && OtherStop(w) && FocusMarkProblem(w).isEmpty(); }

QString UnmarkedStop(QWidget* w, const QString& why)
{
    return why.startsWith(QLatin1String("looks the same")) ? layoutdetail::describe(w)
                                                           : layoutdetail::describe(w) + QStringLiteral(": ") + why;
}

QStringList UnmarkedTabStops(int limit)
{
    QStringList out;
    const bool kept = ForEachTabStop(
        [&](QWidget* at) {
            if (!OtherStop(at))
                out << layoutdetail::describe(at);
            else if (const QString why = FocusMarkProblem(at); !why.isEmpty())
                out << UnmarkedStop(at, why);
        },
        limit);
    if (!kept)
        out << QStringLiteral("the focus is lost");
    return out;
}

QStringList UnmarkedAtOpen(QWidget* window)
{
    window = window->window();
    if (!TakeKeyboard(window))
        return {StopName(window) + QStringLiteral(": does not take the keyboard")};
    QWidget* at = QApplication::focusWidget();
    if (!at || at->window() != window || at == window) {
        if (TabStopsOf(window).isEmpty())
            return {};
        return {layoutdetail::describe(window) +
                (at ? QStringLiteral(": takes the keyboard with the focus on %1, none of its controls")
                          .arg(layoutdetail::describe(at))
                    : QStringLiteral(": takes the keyboard with the focus on nothing"))};
    }
    if (!OtherStop(at))
        return {};
    if (const QString why = FocusMarkProblem(at); !why.isEmpty())
        return {QStringLiteral("%1: has the focus as the window takes the keyboard, but %2")
                    .arg(layoutdetail::describe(at), why)};
    return {};
}

QStringList LookAlikeStops(int limit)
{
    // Digests of the places are kept, not the pictures: a large window has many stops.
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

QStringList ReadOnlyTabStops(QWidget* window)
{
    QStringList out;
    for (QWidget* c : TabStopsOf(window)) {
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

QStringList FaintFocusMarks(QWidget* window)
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

QStringList UnlikeEntryBoxes(QWidget* window)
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

void ExpectTabReaches(QWidget* target, const char* what, bool back)
{
    ASSERT_TRUE(target) << what;
    const bool reached = TabTo(target, back);
    const std::string there = StopName(QApplication::focusWidget()).toStdString();
    ASSERT_TRUE(reached) << what << ": Tab never reaches it (the focus ends on " << there << ")";
    EXPECT_TRUE(ShowsFocusMark(target)) << what << ": no focus mark shows";
}

} // namespace qv::testsupport
