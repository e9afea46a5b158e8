#pragma once
// The layout check of the widget tests: walks a shown window and reports every visible control
// that is smaller than it needs to show its content, sticks out of its parent or overlaps a
// sibling. Tests run it with the Japanese dialog font at 96 DPI (JapaneseUiFont below).
#include "platform/fonts/FontTable.h"
#include "platform/forms/WidgetColour.h"
#include "platform/grid/StringGrid.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTreeView>
#include <QAbstractTextDocumentLayout>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

namespace qv::testsupport {

// While alive, the application's font is the programs' dialog font (the stand-in of
// "ＭＳ Ｐゴシック" 9 points, 12 pixels at 96 DPI), as the programs set it at their start.
class JapaneseUiFont {
public:
    JapaneseUiFont() : old_(QApplication::font()) { QApplication::setFont(DialogFont()); }
    ~JapaneseUiFont() { QApplication::setFont(old_); }
    JapaneseUiFont(const JapaneseUiFont&) = delete;
    JapaneseUiFont& operator=(const JapaneseUiFont&) = delete;

private:
    QFont old_;
};

struct LayoutCheckOptions {
    // Widgets left out with everything inside them (matched by object name), e.g. a drawn panel
    // whose children are placed by hand over a picture.
    QStringList skip;
    // How many columns (from the left, counting those with a width) a string grid is meant to
    // show whole, by object name; every other string grid must show all of its columns.
    QHash<QString, int> gridColumns;
    // String grids, by object name, whose fixed rows hold titles drawn in the grid's font 2 pixels
    // in from the column's left with a line at its right edge: every title must show whole.
    QStringList titledGrids = {};
    // Grid columns meant to show less than some of their texts (a narrow column the user widens),
    // as "object name" (every column of that grid) or "object name:column": the column check
    // leaves their titles and cells alone.
    QStringList narrowColumns = {};
};

// The size a push or tool button needs for its text and icon (the style's extra minimum width
// of text buttons is a preference, not a need).
inline QSize ButtonNeed(const QAbstractButton* b)
{
    const QFontMetrics fm = b->fontMetrics();
    QSize content = fm.size(Qt::TextShowMnemonic, b->text());
    if (!b->icon().isNull()) {
        content.rwidth() += b->iconSize().width() + (b->text().isEmpty() ? 0 : 4);
        content.setHeight(std::max(content.height(), b->iconSize().height()));
    }
    const QStyle* st = b->style();
    const int margin = st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
    const int frame = 2 * st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    return {content.width() + margin + frame, b->sizeHint().height()};
}

namespace layoutdetail {

inline QString describe(const QWidget* w)
{
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    else if (auto* g = qobject_cast<const QGroupBox*>(w))
        text = g->title();
    else if (auto* e = qobject_cast<const QLineEdit*>(w))
        text = e->echoMode() == QLineEdit::Normal ? e->text() : QString(); // a password stays out of reports
    else if (auto* c = qobject_cast<const QComboBox*>(w))
        text = c->currentText();
    QString out = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        out += QLatin1Char(' ') + w->objectName();
    if (!text.isEmpty())
        out += QStringLiteral(" \"") + text.left(40) + QLatin1Char('"');
    return out;
}

inline QString sizeText(QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

// Controls whose inside is their own business: the walk does not go into them.
inline bool isLeafControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QTabBar*>(w);
}

inline bool narrowColumn(const LayoutCheckOptions& opt, const QWidget* w, int column)
{
    return opt.narrowColumns.contains(w->objectName()) ||
           opt.narrowColumns.contains(w->objectName() + QLatin1Char(':') + QString::number(column));
}

// The columns of a string grid that do not show their texts whole: every title and shown cell as
// drawn (the grid is painted once with its canvas watching for a text that leaves its cell), and a
// column that ends past the view where the grid cannot scroll to it or is wider than the room
// the scrolled columns have.
inline QStringList gridColumnProblems(TStringGrid* g, const LayoutCheckOptions& opt)
{
    QStringList out;
    const QString what = describe(g);
    const auto title = [g](int c) { return g->FixedRows() > 0 ? g->Cell(c, 0).trimmed() : QString(); };
    std::vector<TCutText> cuts;
    g->Canvas().WatchCutTexts(&cuts);
    g->viewport()->repaint();
    g->Canvas().WatchCutTexts(nullptr);
    // One line a column for its titles and one for its cells.
    std::map<std::pair<int, bool>, QString> cutColumns;
    for (const TCutText& cut : cuts) {
        int col = -1, row = -1;
        g->MouseToCell(cut.clip.center().x(), cut.clip.center().y(), col, row);
        const std::pair<int, bool> key{col, row >= g->FixedRows()};
        if (col < 0 || narrowColumn(opt, g, col) || cutColumns.count(key))
            continue;
        cutColumns[key] = QStringLiteral("%1: column %2 \"%3\" cuts \"%4\" of row %5 (needs %6 pixels from %7, has %8)")
                              .arg(what)
                              .arg(col)
                              .arg(title(col), cut.text.trimmed().left(30))
                              .arg(row)
                              .arg(cut.box.right() + 1 - cut.clip.left())
                              .arg(cut.box.left() - cut.clip.left())
                              .arg(cut.clip.width());
    }
    for (const auto& [key, line] : cutColumns)
        out << line;
    const int line = (g->Options() & goVertLine) ? g->GridLineWidth() : 0;
    const int view = g->viewport()->width();
    int fixed = 0;
    for (int c = 0; c < g->FixedCols() && c < g->ColCount(); ++c)
        fixed += g->ColWidths(c) > 0 ? g->ColWidths(c) + line : 0;
    const bool scrolls = g->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    int x = fixed;
    for (int c = 0; c < g->ColCount(); ++c) {
        const int w = g->ColWidths(c);
        if (w <= 0 || narrowColumn(opt, g, c))
            continue;
        const bool isFixed = c < g->FixedCols();
        const int right = isFixed ? 0 : (c >= g->LeftCol() ? x + w : 0);
        if (!isFixed && c >= g->LeftCol())
            x += w + line;
        if (!isFixed && scrolls && w > view - fixed)
            out << QStringLiteral("%1: column %2 \"%3\" is %4 pixels wide, the scrolled columns have %5")
                       .arg(what)
                       .arg(c)
                       .arg(title(c))
                       .arg(w)
                       .arg(view - fixed);
        else if (!isFixed && !scrolls && right > view)
            out << QStringLiteral("%1: column %2 \"%3\" ends at %4, past the view's %5, and the grid cannot scroll")
                       .arg(what)
                       .arg(c)
                       .arg(title(c))
                       .arg(right)
                       .arg(view);
    }
    return out;
}

// The columns of a table or tree view that do not show their texts whole: each shown title
// against the style's size of its header section, each shown cell against its delegate's size,
// and a column that ends past the view where the view cannot scroll to it.
inline QStringList itemViewColumnProblems(QAbstractItemView* v, const LayoutCheckOptions& opt)
{
    QStringList out;
    QHeaderView* header = nullptr;
    if (auto* t = qobject_cast<QTableView*>(v))
        header = t->horizontalHeader();
    else if (auto* t = qobject_cast<QTreeView*>(v))
        header = t->header();
    QAbstractItemModel* model = v->model();
    if (!header || !model)
        return out;
    const QString what = describe(v);
    const QRect view = v->viewport()->rect();
    const QScrollBar* bar = v->horizontalScrollBar();
    const bool scrolls = v->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && bar->maximum() > bar->minimum();
    for (int s = 0; s < header->count(); ++s) {
        if (header->isSectionHidden(s) || header->sectionSize(s) <= 0 || narrowColumn(opt, v, s))
            continue;
        const QString title = model->headerData(s, Qt::Horizontal, Qt::DisplayRole).toString();
        const int size = header->sectionSize(s);
        const bool stretched = header->stretchLastSection() && header->visualIndex(s) == header->count() - 1;
        if (header->isVisible() && !title.trimmed().isEmpty()) {
            QStyleOptionHeader o;
            o.initFrom(header);
            o.text = title;
            o.section = s;
            o.textAlignment = Qt::Alignment(model->headerData(s, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
            o.sortIndicator = header->isSortIndicatorShown() && header->sortIndicatorSection() == s
                                  ? QStyleOptionHeader::SortDown
                                  : QStyleOptionHeader::None;
            const int need = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &o, QSize(), header).width();
            if (size < need)
                out << QStringLiteral("%1: title \"%2\" needs %3 pixels, its column has %4")
                           .arg(what, title)
                           .arg(need)
                           .arg(size);
        }
        const int right = header->sectionViewportPosition(s) + size;
        if (!scrolls && !stretched && right > view.width())
            out << QStringLiteral("%1: column %2 \"%3\" ends at %4, past the view's %5, and the view cannot scroll")
                       .arg(what)
                       .arg(s)
                       .arg(title)
                       .arg(right)
                       .arg(view.width());
        // The shown cells of the column, top-level rows and the open branches of a tree.
        std::vector<QModelIndex> parents{QModelIndex()};
        bool reported = false;
        for (size_t p = 0; p < parents.size() && !reported && parents.size() < 2000; ++p) {
            for (int r = 0; r < model->rowCount(parents[p]) && !reported; ++r) {
                const QModelIndex index = model->index(r, s, parents[p]);
                if (auto* tree = qobject_cast<QTreeView*>(v); tree &&
                                                              model->hasChildren(model->index(r, 0, parents[p])) &&
                                                              tree->isExpanded(model->index(r, 0, parents[p])))
                    parents.push_back(model->index(r, 0, parents[p]));
                const QRect rect = v->visualRect(index);
                const QString text = index.data(Qt::DisplayRole).toString();
                if (rect.isEmpty() || !view.intersects(rect) || text.trimmed().isEmpty())
                    continue;
                QStyleOptionViewItem o;
                o.initFrom(v);
                o.font = v->font();
                o.fontMetrics = v->fontMetrics();
                o.decorationSize = v->iconSize().isValid() ? v->iconSize()
                                                           : QSize(v->style()->pixelMetric(QStyle::PM_SmallIconSize),
                                                                   v->style()->pixelMetric(QStyle::PM_SmallIconSize));
                o.rect = rect;
                const int need = v->itemDelegateForIndex(index)->sizeHint(o, index).width();
                if (rect.width() < need) {
                    out << QStringLiteral("%1: column %2 \"%3\" cuts \"%4\" of row %5 (needs %6 pixels, has %7)")
                               .arg(what)
                               .arg(s)
                               .arg(title, text.trimmed().left(30))
                               .arg(r)
                               .arg(need)
                               .arg(rect.width());
                    reported = true;
                }
            }
        }
    }
    return out;
}

// Problems of one control's own size.
inline QStringList sizeProblems(QWidget* w, const LayoutCheckOptions& opt)
{
    QStringList out;
    const QSize have = w->size();
    auto need = [&](QSize n, const char* what) {
        if (have.width() < n.width() || have.height() < n.height())
            out << QStringLiteral("%1: %2 smaller than its %3 %4")
                       .arg(describe(w), sizeText(have), QLatin1String(what), sizeText(n));
    };
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        need(w->sizeHint(), "size hint");
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        need(ButtonNeed(b), "text");
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->wordWrap() && !l->text().isEmpty()) {
            const int h = l->heightForWidth(l->width());
            need(QSize(l->minimumSizeHint().width(), h > 0 ? h : l->sizeHint().height()), "wrapped text");
        } else if (!l->hasScaledContents()) {
            need(l->sizeHint(), "size hint");
        }
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // An edit needs room for its text, or for its longest input when that is short.
        const QFontMetrics fm = e->fontMetrics();
        int textWidth = fm.horizontalAdvance(e->text());
        if (e->maxLength() <= 12)
            textWidth = std::max(textWidth, fm.horizontalAdvance(QString(e->maxLength(), QLatin1Char('0'))));
        const QMargins tm = e->textMargins();
        const int frame = e->hasFrame() ? 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) : 0;
        need(QSize(textWidth + tm.left() + tm.right() + frame + 4, e->minimumSizeHint().height()), "text");
    } else if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) {
        need(w->sizeHint(), "size hint");
    } else if (auto* g = qobject_cast<TStringGrid*>(w)) {
        need(g->minimumSizeHint(), "minimum size hint");
        const int line = (g->Options() & goVertLine) ? g->GridLineWidth() : 0;
        const int meant = opt.gridColumns.value(g->objectName(), g->ColCount());
        int total = 0, shown = 0;
        for (int c = 0; c < g->ColCount() && shown < meant; ++c)
            if (g->ColWidths(c) > 0) {
                total += (shown > 0 ? line : 0) + g->ColWidths(c);
                ++shown;
            }
        if (total > g->viewport()->width())
            out << QStringLiteral("%1: its %2 columns need %3 pixels, it shows %4")
                       .arg(describe(w))
                       .arg(shown)
                       .arg(total)
                       .arg(g->viewport()->width());
        if (g->RowCount() > g->FixedRows() && g->VisibleRowCount() < 1)
            out << describe(w) + QStringLiteral(": no row below the fixed rows shows");
        if (opt.titledGrids.contains(g->objectName())) {
            TCanvas& cv = g->Canvas();
            const TFont keep = cv.Font;
            cv.Font = g->Font();
            for (int r = 0; r < g->FixedRows(); ++r)
                for (int c = 0; c < g->ColCount(); ++c) {
                    const QString title = g->Cell(c, r).trimmed();
                    const int needed = cv.TextWidth(title) + 3;
                    if (g->ColWidths(c) > 0 && !title.isEmpty() && g->ColWidths(c) < needed)
                        out << QStringLiteral("%1: title \"%2\" needs %3 pixels, its column has %4")
                                   .arg(describe(w), title)
                                   .arg(needed)
                                   .arg(g->ColWidths(c));
                }
            cv.Font = keep;
        }
        out << gridColumnProblems(g, opt);
    } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        need(w->minimumSizeHint(), "minimum size hint");
        out << itemViewColumnProblems(v, opt);
    } else if (qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QAbstractSlider*>(w)) {
        need(w->minimumSizeHint(), "minimum size hint");
    } else if (qobject_cast<QGroupBox*>(w) || qobject_cast<QTabBar*>(w)) {
        need(w->minimumSizeHint(), "minimum size hint");
    }
    return out;
}

inline void walk(QWidget* parent, const LayoutCheckOptions& opt, QStringList& out)
{
    QList<QWidget*> shown;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || !w->isVisible() || opt.skip.contains(w->objectName()))
            continue;
        if (w->width() <= 0 && w->height() <= 0 && !isLeafControl(w) && w->children().isEmpty())
            continue; // an empty spacer widget
        if (auto* l = qobject_cast<QLabel*>(w);
            l && l->text().isEmpty() && l->pixmap().isNull() && !l->autoFillBackground())
            continue; // a label with nothing to show
        shown << w;
    }
    for (QWidget* w : shown) {
        if (!parent->rect().contains(w->geometry()))
            out << QStringLiteral("%1: at %2,%3 %4 outside its parent %5 (%6)")
                       .arg(describe(w))
                       .arg(w->x())
                       .arg(w->y())
                       .arg(sizeText(w->size()), describe(parent), sizeText(parent->size()));
        out << sizeProblems(w, opt);
    }
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                out << QStringLiteral("%1 and %2 overlap").arg(describe(shown[i]), describe(shown[j]));
    for (QWidget* w : shown)
        if (!isLeafControl(w))
            walk(w, opt, out);
}

} // namespace layoutdetail

// Every problem of the shown window w, one line each; empty when its layout holds.
inline QStringList LayoutProblems(QWidget* w, const LayoutCheckOptions& opt = {})
{
    QStringList out;
    if (!w->isVisible())
        return {layoutdetail::describe(w) + QStringLiteral(": not shown")};
    layoutdetail::walk(w, opt, out);
    return out;
}

// The shown window w when its frame leaves the available area of its screen (one line), else empty.
inline QStringList OutsideScreen(QWidget* w)
{
    const QScreen* screen = w->screen();
    const QRect frame = w->window()->frameGeometry(), area = screen ? screen->availableGeometry() : frame;
    if (area.contains(frame))
        return {};
    return {QStringLiteral("%1: at %2,%3 %4 outside the screen's %5,%6 %7")
                .arg(layoutdetail::describe(w->window()))
                .arg(frame.x())
                .arg(frame.y())
                .arg(layoutdetail::sizeText(frame.size()))
                .arg(area.x())
                .arg(area.y())
                .arg(layoutdetail::sizeText(area.size()))};
}

// The shown menu's items whose text cannot be seen: the item's picture is one colour (its text in
// the colour of its background). Separators are left out.
inline QStringList UnreadableMenuItems(QMenu* menu)
{
    QStringList out;
    const QImage shot = menu->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    for (QAction* a : menu->actions()) {
        if (!a->isVisible() || a->isSeparator() || a->text().isEmpty())
            continue;
        const QRect r = menu->actionGeometry(a);
        const QRgb first = shot.pixel(int(r.left() * ratio), int(r.top() * ratio));
        bool plain = true;
        for (int y = int(r.top() * ratio); plain && y < int((r.bottom() + 1) * ratio) && y < shot.height(); ++y)
            for (int x = int(r.left() * ratio); x < int((r.right() + 1) * ratio) && x < shot.width(); ++x)
                if (shot.pixel(x, y) != first) {
                    plain = false;
                    break;
                }
        if (plain)
            out << a->text();
    }
    return out;
}

// Where the shown pop-up menu opened against the point (global) it was asked for: a menu opens
// with a corner at the point, moved only as far as the screen's edge needs. One line when it is
// elsewhere, empty when it is there.
inline QStringList PopupPlaceProblems(const QMenu* menu, QPoint global)
{
    if (!menu || !menu->isVisible())
        return {QStringLiteral("no menu shows")};
    if (menu->geometry().adjusted(-2, -2, 2, 2).contains(global))
        return {};
    return {QStringLiteral("menu \"%1\": opened at %2,%3, asked for at %4,%5")
                .arg(menu->actions().isEmpty() ? QString() : menu->actions().constFirst()->text())
                .arg(menu->x())
                .arg(menu->y())
                .arg(global.x())
                .arg(global.y())};
}

// The menu key and Shift+F10, typed at the grid that has the focus: each must open the grid's row
// menu under its current cell. One line a key that fails; the menu is closed again.
inline QStringList RowMenuKeyProblems(TStringGrid* grid, QMenu* menu)
{
    QStringList out;
    const QString what = layoutdetail::describe(grid);
    for (const auto& [key, mods, name] :
         {std::tuple{Qt::Key_Menu, Qt::KeyboardModifiers(), "the menu key"},
          std::tuple{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier), "Shift+F10"}}) {
        if (QApplication::focusWidget() != grid) {
            out << what + QStringLiteral(": has not the focus");
            break;
        }
        QTest::keyClick(grid, key, mods);
        QApplication::processEvents();
        if (!QTest::qWaitFor([&] { return menu->isVisible(); }, 2000)) {
            out << QStringLiteral("%1: %2 opens no menu").arg(what, QLatin1String(name));
            continue;
        }
        const QRect cell = grid->CellRect(std::max(grid->Col(), 0), std::max(grid->Row(), 0)).toQRect();
        const QRect global(grid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
        if (!menu->geometry().adjusted(-2, -2, 2, 2).intersects(global))
            out << QStringLiteral("%1: %2 opens the menu at %3,%4, away from the current cell at %5,%6")
                       .arg(what, QLatin1String(name))
                       .arg(menu->x())
                       .arg(menu->y())
                       .arg(global.x())
                       .arg(global.y());
        menu->close();
        if (!QTest::qWaitFor([&] { return !menu->isVisible(); }, 2000))
            out << what + QStringLiteral(": the menu stays open");
        // The window manager gives the keyboard back to the window.
        grid->window()->activateWindow();
        if (!QTest::qWaitForWindowActive(grid->window()))
            out << what + QStringLiteral(": its window does not take the keyboard back");
        QApplication::processEvents();
    }
    return out;
}

// The shown scroll bars under root whose end buttons are plain boxes (one colour in the middle):
// no arrow shows.
inline QStringList ArrowlessScrollBars(QWidget* root)
{
    QStringList out;
    for (QScrollBar* bar : root->findChildren<QScrollBar*>()) {
        if (!bar->isVisible() || bar->width() <= 0 || bar->height() <= 0)
            continue;
        const QImage shot = bar->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        const bool vertical = bar->orientation() == Qt::Vertical;
        const int breadth = vertical ? bar->width() : bar->height();
        const int length = vertical ? bar->height() : bar->width();
        // The buttons are squares at both ends.
        for (const int start : {0, length - breadth}) {
            // The middle of the button, inside any frame it has: an arrow shows there.
            const int in = breadth / 4;
            const QRect end = (vertical ? QRect(0, start, breadth, breadth) : QRect(start, 0, breadth, breadth))
                                  .adjusted(in, in, -in, -in);
            QSet<QRgb> colours;
            for (int y = int(end.top() * ratio); y < int((end.bottom() + 1) * ratio) && y < shot.height(); ++y)
                for (int x = int(end.left() * ratio); x < int((end.right() + 1) * ratio) && x < shot.width(); ++x)
                    colours.insert(shot.pixel(x, y));
            if (colours.size() < 2)
                out << QStringLiteral("%1 %2 scroll bar of %3: a plain end")
                           .arg(
                               vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal"),
                               start == 0 ? QStringLiteral("first") : QStringLiteral("last"),
                               layoutdetail::describe(bar->parentWidget() ? bar->parentWidget()->parentWidget() : bar));
        }
    }
    return out;
}

// While alive, the application's palette is a dark desktop's (light text on dark panels and
// boxes), as a user's dark theme gives it to the programs.
class DarkDesktopPalette {
public:
    DarkDesktopPalette() : old_(QApplication::palette())
    {
        QPalette p;
        const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230), dim(127, 127, 127);
        for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const bool off = g == QPalette::Disabled;
            p.setColor(g, QPalette::Window, window);
            p.setColor(g, QPalette::WindowText, off ? dim : text);
            p.setColor(g, QPalette::Base, base);
            p.setColor(g, QPalette::AlternateBase, window);
            p.setColor(g, QPalette::Text, off ? dim : text);
            p.setColor(g, QPalette::Button, window);
            p.setColor(g, QPalette::ButtonText, off ? dim : text);
            p.setColor(g, QPalette::BrightText, Qt::red);
            p.setColor(g, QPalette::Light, window.lighter(150));
            p.setColor(g, QPalette::Midlight, window.lighter(125));
            p.setColor(g, QPalette::Mid, window.darker(120));
            p.setColor(g, QPalette::Dark, window.darker(150));
            p.setColor(g, QPalette::Shadow, Qt::black);
            p.setColor(g, QPalette::Highlight, QColor(42, 130, 218));
            p.setColor(g, QPalette::HighlightedText, Qt::white);
            p.setColor(g, QPalette::ToolTipBase, window);
            p.setColor(g, QPalette::ToolTipText, text);
            p.setColor(g, QPalette::PlaceholderText, dim);
        }
        QApplication::setPalette(p);
    }
    ~DarkDesktopPalette() { QApplication::setPalette(old_); }
    DarkDesktopPalette(const DarkDesktopPalette&) = delete;
    DarkDesktopPalette& operator=(const DarkDesktopPalette&) = delete;

private:
    QPalette old_;
};

// Runs `run` under a light and then a dark desktop, the desktop named in the trace.
inline void onEachDesktop(const std::function<void(bool darkDesktop)>& run)
{
    for (const bool darkDesktop : {false, true}) {
        SCOPED_TRACE(darkDesktop ? "dark desktop" : "light desktop");
        std::optional<DarkDesktopPalette> dark;
        if (darkDesktop)
            dark.emplace();
        run(darkDesktop);
    }
}

// Each case of a table (named by its `name`) under a light and then a dark desktop.
template <typename Case, size_t N>
void onEachDesktop(const Case (&cases)[N], const std::function<void(const Case&, bool darkDesktop)>& run)
{
    onEachDesktop([&](bool darkDesktop) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            run(c, darkDesktop);
        }
    });
}

namespace layoutdetail {

// Where a control's own text shows, in its coordinates; empty when it shows none.
inline QRect textArea(QWidget* w)
{
    QStyle* st = w->style();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->text().trimmed().isEmpty())
            return {};
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        if (qobject_cast<QCheckBox*>(w))
            return st->subElementRect(QStyle::SE_CheckBoxContents, &opt, w);
        if (qobject_cast<QRadioButton*>(w))
            return st->subElementRect(QStyle::SE_RadioButtonContents, &opt, w);
        return w->rect();
    }
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text().trimmed().isEmpty() || !l->pixmap().isNull() ? QRect() : l->contentsRect();
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        if (g->title().trimmed().isEmpty())
            return {};
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.subControls = QStyle::SC_GroupBoxLabel;
        opt.lineWidth = 1;
        opt.textAlignment = g->alignment();
        return st->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, w);
    }
    if (auto* t = qobject_cast<QPlainTextEdit*>(w))
        return t->toPlainText().trimmed().isEmpty() ? QRect() : t->viewport()->geometry();
    if (auto* t = qobject_cast<QTextEdit*>(w))
        return t->toPlainText().trimmed().isEmpty() ? QRect() : t->viewport()->geometry();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text().trimmed().isEmpty() || e->echoMode() != QLineEdit::Normal ? QRect()
                                                                                   : e->rect().adjusted(3, 3, -3, -3);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->currentText().trimmed().isEmpty())
            return {};
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        return st->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, w);
    }
    return {};
}

struct TextArea {
    QRect rect; // in the checked window's coordinates
    QString what;
};

// Where the texts of a control show, in w's coordinates: its own text; with contents also each
// shown cell of a string grid that holds a text, each tab of a tab bar and each run of one format
// of a text box's shown lines.
inline QList<TextArea> textAreas(QWidget* c, QWidget* w, bool contents)
{
    QList<TextArea> out;
    const auto add = [&](QWidget* from, const QRect& r, const QString& what) {
        if (!r.isEmpty())
            out.push_back({QRect(from->mapTo(w, r.topLeft()), r.size()), what});
    };
    // A cell, tab or run counts where it shows whole (one cut at the edge is the scrolling's business).
    const auto addWhole = [&](QWidget* from, const QRect& r, const QString& what) {
        if (from->rect().contains(r))
            add(from, r, what);
    };
    if (!contents) {
        add(c, textArea(c), describe(c));
        return out;
    }
    if (auto* g = qobject_cast<TStringGrid*>(c)) {
        for (int row = 0; row < g->RowCount(); ++row)
            for (int col = 0; col < g->ColCount(); ++col) {
                const QString text = g->Cell(col, row).trimmed();
                if (!text.isEmpty())
                    addWhole(
                        g->viewport(), g->CellRect(col, row).toQRect(),
                        QStringLiteral("%1 cell %2,%3 \"%4\"").arg(describe(c)).arg(col).arg(row).arg(text.left(20)));
            }
        return out;
    }
    if (auto* t = qobject_cast<QTabBar*>(c)) {
        for (int i = 0; i < t->count(); ++i) {
            // Not under the scroll buttons.
            bool covered = false;
            for (QWidget* b : t->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                covered = covered || (b->isVisible() && b->geometry().intersects(t->tabRect(i)));
            if (t->isTabVisible(i) && !covered && !t->tabText(i).trimmed().isEmpty())
                addWhole(t, t->tabRect(i), QStringLiteral("%1 tab \"%2\"").arg(describe(c), t->tabText(i)));
        }
        return out;
    }
    if (auto* e = qobject_cast<QTextEdit*>(c)) {
        const QTextDocument* doc = e->document();
        const QPoint scroll(e->horizontalScrollBar()->value(), e->verticalScrollBar()->value());
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            const QTextLayout* layout = b.layout();
            if (!layout)
                continue;
            // The layout's origin (its lines' coordinates start there), in the viewport.
            const QPointF at =
                doc->documentLayout()->blockBoundingRect(b).topLeft() - layout->boundingRect().topLeft() - scroll;
            for (auto f = b.begin(); !f.atEnd(); ++f) {
                const QTextFragment frag = f.fragment();
                if (!frag.isValid() || frag.text().trimmed().isEmpty())
                    continue;
                const int start = frag.position() - b.position(), end = start + frag.length();
                for (int i = 0; i < layout->lineCount(); ++i) {
                    const QTextLine line = layout->lineAt(i);
                    const int s = std::max(start, line.textStart());
                    const int t = std::min(end, line.textStart() + line.textLength());
                    // The part of the run on this line, when it shows more than blanks.
                    if (s >= t || frag.text().mid(s - start, t - s).trimmed().isEmpty())
                        continue;
                    const QRectF r(at.x() + line.cursorToX(s), at.y() + line.y(), line.cursorToX(t) - line.cursorToX(s),
                                   line.height());
                    addWhole(e->viewport(), r.toAlignedRect(),
                             QStringLiteral("%1 text \"%2\"").arg(describe(c), frag.text().trimmed().left(20)));
                }
            }
        }
        return out;
    }
    add(c, textArea(c), describe(c));
    return out;
}

} // namespace layoutdetail

// The colour of area on shot that differs most from back, and their contrast ratio.
inline std::pair<QRgb, double> FarthestColour(const QImage& shot, const QRect& area, QRgb back)
{
    std::pair<QRgb, double> best{back, 1.0};
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (const double r = ContrastRatio(QColor(shot.pixel(x, y)), QColor(back)); r > best.second)
                best = {shot.pixel(x, y), r};
    return best;
}

// The shown check boxes and radio buttons of the shown window w whose indicator cannot be told
// from the background around it: the commonest colour of the two-pixel ring round the indicator
// is the background, and some colour of the indicator must differ from it by a contrast ratio of
// at least 1.5 (1.2 for a disabled one; the styles draw an empty box or circle with a soft outline).
inline QStringList UnreadableIndicators(QWidget* w)
{
    QStringList out;
    if (!w->isVisible())
        return {layoutdetail::describe(w) + QStringLiteral(": not shown")};
    // Judged without a focus frame, which may lie over an indicator and would make it read.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    if (focused && focused->window() == w->window()) {
        focused->clearFocus();
        QApplication::processEvents();
    }
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (focused) {
        focused->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        const bool check = qobject_cast<QCheckBox*>(b);
        if ((!check && !qobject_cast<QRadioButton*>(b)) || !b->isVisible() || b->window() != w->window())
            continue;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        const QRect own =
            b->style()->subElementRect(check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &opt, b);
        const QRect mark = QRect(b->mapTo(w, own.topLeft()), own.size()).intersected(shot.rect());
        const QRect around =
            mark.adjusted(-2, -2, 2, 2).intersected(QRect(b->mapTo(w, QPoint()), b->size())).intersected(shot.rect());
        if (mark.width() < 2 || mark.height() < 2)
            continue;
        QHash<QRgb, int> counts;
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x)
                if (!mark.contains(x, y))
                    ++counts[shot.pixel(x, y)];
        if (counts.isEmpty())
            continue;
        QRgb back = counts.cbegin().key();
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(back))
                back = it.key();
        const auto [ink, ratio] = FarthestColour(shot, mark, back);
        const double need = b->isEnabled() ? 1.5 : 1.2;
        if (ratio < need)
            out << QStringLiteral("%1: indicator %2 on %3 (contrast %4, needs %5)")
                       .arg(layoutdetail::describe(b), QColor(ink).name(), QColor(back).name())
                       .arg(ratio, 0, 'f', 2)
                       .arg(need);
    }
    return out;
}

// The shown controls of the shown window w whose text does not stand out from its background on
// the window's picture: the background is the commonest colour where the text shows, and the
// colour farthest from it (the ink) must differ from it by a contrast ratio of at least 3 (1.5
// for a disabled control, which is meant to look dim). With contents, a string grid's cells, a tab
// bar's tabs and a text box's runs of one format count too, one by one.
inline QStringList UnreadableTexts(QWidget* w, bool contents = false)
{
    QStringList out;
    if (!w->isVisible())
        return {layoutdetail::describe(w) + QStringLiteral(": not shown")};
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (QWidget* c : w->findChildren<QWidget*>()) {
        if (!c->isVisible() || c->window() != w->window())
            continue;
        for (const layoutdetail::TextArea& text : layoutdetail::textAreas(c, w, contents)) {
            const QRect area = text.rect.intersected(shot.rect());
            if (area.width() < 2 || area.height() < 2)
                continue;
            QHash<QRgb, int> counts;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    ++counts[shot.pixel(x, y)];
            QRgb back = 0;
            int most = -1;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > most) {
                    most = it.value();
                    back = it.key();
                }
            const auto [ink, best] = FarthestColour(shot, area, back);
            const double need = c->isEnabled() ? 3.0 : 1.5;
            if (best < need)
                out << QStringLiteral("%1: text %2 on %3 (contrast %4, needs %5)")
                           .arg(text.what, QColor(ink).name(), QColor(back).name())
                           .arg(best, 0, 'f', 2)
                           .arg(need);
        }
    }
    return out;
}

// Every problem of w, shown and laid out: the layout check, every text with the contents of grids,
// tabs and text boxes, every check and radio mark, and for a window its place on the screen.
inline QStringList FitAndReadProblems(QWidget* w, const LayoutCheckOptions& opt = {})
{
    if (!w->isVisible())
        w->show();
    if (!QTest::qWaitForWindowExposed(w->window()))
        return {layoutdetail::describe(w) + QStringLiteral(": not exposed")};
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
    return LayoutProblems(w, opt) + UnreadableTexts(w, true) + UnreadableIndicators(w) +
           (w->isWindow() ? OutsideScreen(w) : QStringList());
}

// Every problem of a shown top-level window under the checks above: its controls' layout, their
// texts' and marks' contrast, and the window itself sticking out of its screen where it would fit (the test
// screen is smaller than the users' smallest).
inline QStringList WindowProblems(QWidget* w, const LayoutCheckOptions& opt = {})
{
    QStringList out = LayoutProblems(w, opt) + UnreadableTexts(w) + UnreadableIndicators(w);
    const QScreen* s = w->screen();
    const QSize room = s ? s->availableGeometry().size() : QSize(), frame = w->frameGeometry().size();
    if (w->isVisible() && s && frame.width() <= room.width() && frame.height() <= room.height())
        out += OutsideScreen(w);
    return out;
}

// The page buttons of a paged window, `current` the index of the page it shows: the current page's
// button must look unlike every other one, so that exactly one page is marked as current (never
// none, never two). A button's look is its face (the commonest colour inside its bevel) with its ink
// (the colour there farthest from the face); two looks are alike when both colours nearly match. One
// line a problem.
inline QStringList PageMarkProblems(const QList<QAbstractButton*>& pages, int current)
{
    if (current < 0 || current >= pages.size())
        return {QStringLiteral("no page is current")};
    using Look = std::pair<QRgb, QRgb>;
    const auto look = [](QAbstractButton* b) {
        const QImage shot = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Inside the button's bevel: its face and caption, not what shows round its corners.
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        const QRect inside =
            b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).intersected(shot.rect());
        QHash<QRgb, int> counts;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                ++counts[shot.pixel(x, y)];
        QRgb face = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(face))
                face = it.key();
        return Look{face, FarthestColour(shot, inside, face).first};
    };
    // Alike within what smoothing the captions' edges leaves of their colour.
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24 &&
               std::abs(qBlue(a) - qBlue(b)) <= 24;
    };
    const auto alike = [&near](const Look& a, const Look& b) {
        return near(a.first, b.first) && near(a.second, b.second);
    };
    QStringList out;
    const Look mark = look(pages[current]);
    for (qsizetype k = 0; k < pages.size(); ++k)
        if (k != current && alike(look(pages[k]), mark))
            out << QStringLiteral("%1 looks as the current page's %2 (%3 on %4)")
                       .arg(layoutdetail::describe(pages[k]), layoutdetail::describe(pages[current]),
                            QColor(mark.second).name(), QColor(mark.first).name());
    return out;
}

// The shown box (a program's message or question) when it does not open on its owner's monitor:
// the middle of its frame must lie on the screen that holds the middle of the owner window's.
inline QStringList OffOwnerScreen(QWidget* box, QWidget* owner)
{
    if (!box->isVisible())
        return {layoutdetail::describe(box) + QStringLiteral(": not shown")};
    const QScreen* want = QGuiApplication::screenAt(owner->window()->frameGeometry().center());
    const QRect frame = box->window()->frameGeometry();
    const QScreen* at = QGuiApplication::screenAt(frame.center());
    if (!want || at == want)
        return {};
    return {
        QStringLiteral("%1: at %2,%3 on %4, its owner %5 on %6")
            .arg(layoutdetail::describe(box->window()))
            .arg(frame.x())
            .arg(frame.y())
            .arg(at ? at->name() : QStringLiteral("no screen"), layoutdetail::describe(owner->window()), want->name())};
}

// A window that belongs over its owner (a tool window or a box the owner opened) opened away from
// it: on another monitor, or with its middle outside the middle half of the owner's frame (a box
// kept inside its screen may stand off the owner's middle, never that far).
inline QStringList OffOwnerCentre(QWidget* box, QWidget* owner)
{
    QStringList out = OffOwnerScreen(box, owner);
    if (!out.isEmpty())
        return out;
    const QRect of = owner->window()->frameGeometry();
    const QRect middle = of.adjusted(of.width() / 4, of.height() / 4, -of.width() / 4, -of.height() / 4);
    const QRect frame = box->window()->frameGeometry();
    if (!middle.contains(frame.center()))
        out << QStringLiteral("%1: at %2,%3 (%4), away from the middle of its owner %5 at %6,%7 (%8)")
                   .arg(layoutdetail::describe(box->window()))
                   .arg(frame.x())
                   .arg(frame.y())
                   .arg(layoutdetail::sizeText(frame.size()), layoutdetail::describe(owner->window()))
                   .arg(of.x())
                   .arg(of.y())
                   .arg(layoutdetail::sizeText(of.size()));
    return out;
}

// A window a program shows before its main window (its login) on another monitor than the one the
// main window then opens on: the middles of the two frames on different screens.
inline QStringList OffWindowScreen(const QString& what, const QRect& before, const QRect& window)
{
    const QScreen* at = QGuiApplication::screenAt(before.center());
    const QScreen* want = QGuiApplication::screenAt(window.center());
    if (!before.isValid() || !window.isValid())
        return {what + QStringLiteral(": not shown")};
    if (at == want)
        return {};
    return {QStringLiteral("%1: at %2,%3 on %4, the window then at %5,%6 on %7")
                .arg(what)
                .arg(before.x())
                .arg(before.y())
                .arg(at ? at->name() : QStringLiteral("no screen"))
                .arg(window.x())
                .arg(window.y())
                .arg(want ? want->name() : QStringLiteral("no screen"))};
}

} // namespace qv::testsupport
