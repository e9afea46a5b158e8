/*
 * Shows a list of stock codes in a small frameless window and reports the chosen position to its
 * owner. Fill turns entries into lines through CodeListLine, pads the list and selects through
 * SelectPos; Enter and a double click both go through ListBox1KeyPress to OnChoose. A global
 * pointer names the open window from its constructor until it closes, so callers can find it
 * instead of making a second one. The event filter does the work of a title bar and frame:
 * closing, dragging and resizing. The window's place is taken from RegInfo on opening and put back
 * there on closing.
 */
#include "mainwin/ui/QVCodeList.h"

#include "core/protocol/QVSockRequest.h"
#include "core/vocabulary/MarketDigit.h"
#include "core/numbers/NumberText.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/codes/StockCodes.h"
#include "platform/canvas/Color.h"
#include "platform/fonts/FontTable.h"
#include "platform/forms/Placement.h"
#include "platform/forms/WidgetColour.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace qv {

// Does not own the window, which deletes itself on closing; closeEvent or the destructor clears
// the pointer.
TCodeListForm* g_codeListForm = nullptr;

namespace {

// The sizes belong together: 317 less two form borders of 2, two panel borders of 4 and the
// title's 24 leaves 281 pixels, enough for 15 lines of 18 (270). Changing one of them can cost a
// line, and SelectPos counts on 15 visible lines.
constexpr int kLineHeight = 18;
constexpr int kCodeListWidth = 256;
constexpr int kCodeListHeight = 317;
constexpr int kFormBorder = 2;
constexpr int kPanelBorder = 4;
// A TColor holds blue in its high byte, so this is red 0, green 64, blue 128.
constexpr TColor kInactiveFrame = 0x804000;

void fillColor(QWidget* w, TColor c) { FillBackground(w, toQColor(c)); }

// The short name of the first all-names record with this code.
QString shortName(const TReplyTables& tables, const QString& code)
{
    // Codes are compared as bytes from the start of the table. Without a match the name is empty
    // and the line ends after the code.
    const QByteArray key = code.toLatin1();
    for (const auto& e : tables.CodeNames()) {
        if (e.CodeTextBytes() == key)
            return e.Name();
    }
    return QString();
}

// Even lines on the tool-tip colour, odd ones white, the selected line white on navy.
class CodeListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        QColor back = index.row() % 2 == 0 ? QApplication::palette().color(QPalette::ToolTipBase) : QColor(Qt::white);
        QColor fore = Qt::black;
        if (selected) {
            back = toQColor(clNavy);
            fore = Qt::white;
        }
        p->save();
        p->fillRect(option.rect, back);
        p->setPen(fore);
        p->setFont(option.font);
        const QFontMetrics fm(option.font);
        // Drawing at a point places the baseline there, so the ascent is added to put the top of
        // the text 2 pixels below the top of the line.
        p->drawText(option.rect.left() + 6, option.rect.top() + 2 + fm.ascent(), index.data().toString());
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The same height for all lines is what setUniformItemSizes on the list relies on.
        return {kCodeListWidth, kLineHeight};
    }
};

} // namespace

static QString CodeListMarketTag(QChar marketDigit)
{
    // A character outside 0 to 9 is passed to MarketChoiceName as -1.
    return u'[' + MarketChoiceName(marketDigit >= u'0' && marketDigit <= u'9' ? marketDigit.unicode() - u'0' : -1) +
           QStringLiteral("] ");
}

QString CodeListLine(const TReplyTables& tables, const QString& entry)
{
    // Position 4 is read without a check, so the padding has to give at least five characters.
    // "13011" splits into code 1301 and market digit 1.
    const QString e = PadZeroLeft(entry, 5);
    const QString code = e.left(4);
    QChar digit = e.at(4);
    const int market = digit.isDigit() ? digit.digitValue() : 0;
    const int kind = GetSessionKind(CodeTextToNumber(code), market);
    // Kind 3 is tagged as market 0, though market keeps the digit it came with.
    if (kind == 3)
        digit = QLatin1Char('0');
    QString name;
    // Kinds 7 and 8 are named from code and market together; the others need only the code, looked
    // up in the all-names table.
    if (kind == 7 || kind == 8) {
        uint8_t m = uint8_t(market);
        name = GetCodeName(tables, code, m);
    } else {
        name = shortName(tables, code);
    }
    return CodeListMarketTag(digit) + code + QLatin1Char(' ') + name;
}


TCodeListForm* CodeListForm() { return g_codeListForm; }

TCodeListForm::TCodeListForm(const TReplyTables& tables, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), tables_(tables)
{
    setObjectName(QStringLiteral("CodeListForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    g_codeListForm = this;
    fillColor(this, clGray);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kFormBorder, kFormBorder, kFormBorder, kFormBorder);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("CodeListPanel"));
    fillColor(panel, clNavy);
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over the frame.
    panel->setMouseTracking(true);
    panel->installEventFilter(this);
    panel_ = panel;
    outer->addWidget(panel);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(kPanelBorder, kPanelBorder, kPanelBorder, kPanelBorder);
    panelLayout->setSpacing(0);

    auto* title = new QFrame(panel);
    title->setObjectName(QStringLiteral("TitlePanel"));
    title->setFixedHeight(24);
    fillColor(title, clNavy);
    auto* titleLayout = new QHBoxLayout(title);
    titleLayout->setContentsMargins(2, 0, 2, 0);
    Panel3 = new QLabel(title);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFont(MakeFont(QStringLiteral("ＭＳ Ｐゴシック"), -16, true));
    Panel3->setStyleSheet(QStringLiteral("color: #00ffff"));
    Panel3->installEventFilter(this);
    titleLayout->addWidget(Panel3, 1);
    Label0 = new QLabel(QStringLiteral("×"), title);
    Label0->setObjectName(QStringLiteral("Label0"));
    Label0->setToolTip(QStringLiteral("閉じる"));
    Label0->setFont(MakeFont(QStringLiteral("ＭＳ Ｐゴシック"), -16, true));
    Label0->setStyleSheet(QStringLiteral("color: #ffffff"));
    Label0->installEventFilter(this);
    titleLayout->addWidget(Label0);
    panelLayout->addWidget(title);

    ListBox1 = new QListWidget(panel);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setFrameShape(QFrame::NoFrame);
    ListBox1->setFont(MakeFont(QStringLiteral("ＭＳ ゴシック"), -15, true));
    ListBox1->setItemDelegate(new CodeListDelegate(ListBox1));
    ListBox1->setUniformItemSizes(true);
    ListBox1->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // A horizontal bar would cost the fifteenth line.
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->installEventFilter(this);
    // Goes the way of the Enter key, so a double click on a padding line is turned down by the
    // same checks.
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1KeyPress(Qt::Key_Return); });
    panelLayout->addWidget(ListBox1, 1);

    const QScreen* screen = QGuiApplication::primaryScreen();
    setFixedWidth(kCodeListWidth);
    setMinimumHeight(kCodeListHeight);
    // The larger of the two values keeps the maximum from falling below the minimum on a low
    // screen.
    setMaximumHeight(std::max(kCodeListHeight, screen ? screen->availableGeometry().height() : kCodeListHeight));
    resize(kCodeListWidth, kCodeListHeight);
    const int top = RegInfo.Chart.ListFormTop, left = RegInfo.Chart.ListFormLeft;
    // Both values at -1 mean that no place was stored, and the window is centred. A single -1 is a
    // real coordinate and is used.
    if (top != -1 || left != -1) {
        move(left, top);
    } else if (screen) {
        const QRect g = screen->availableGeometry();
        move(g.center().x() - width() / 2, g.center().y() - height() / 2);
    }
}

TCodeListForm::~TCodeListForm()
{
    // A newer window may have registered itself between this one's close and its deletion; its
    // pointer must stay.
    if (g_codeListForm == this)
        g_codeListForm = nullptr;
}

void TCodeListForm::Fill(const QString& title, const QStringList& entries, int pos)
{
    Panel3->setText(QStringLiteral("   ") + title);
    // Counts the real entries only. ListBox1KeyPress and SelectPos use it to tell them from the
    // blank lines added below: 3 entries get 12 blanks.
    count_ = int(entries.size());
    QStringList lines;
    for (const QString& e : entries)
        lines << CodeListLine(tables_, e);
    while (lines.size() < kCodeListLines)
        lines << QString();
    ListBox1->clear();
    ListBox1->addItems(lines);
    SelectPos(pos);
}

void TCodeListForm::SelectPos(int pos)
{
    const int row = pos - 1;
    if (row < 0 || row >= ListBox1->count())
        return;
    ListBox1->setCurrentRow(row);
    // Keep one line of context at the visible edges.
    QScrollBar* bar = ListBox1->verticalScrollBar();
    // The list scrolls by item, so the bar's value is the row number of the top line. With 40
    // entries and top row 0, position 15 is row 14, the last visible one, and the bar moves to 1
    // so that position 16 shows. With top row 10, position 11 moves the bar to 9.
    const int topRow = bar->value();
    if (pos < count_ && row == topRow + kCodeListLines - 1)
        bar->setValue(topRow + 1);
    else if (pos > 1 && row == topRow)
        bar->setValue(topRow - 1);
}

void TCodeListForm::ListBox1KeyPress(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    const int row = ListBox1->currentRow();
    if (row < 0 || row >= count_ || ListBox1->item(row)->text().isEmpty())
        return;
    // Rows count from 0, positions from 1.
    if (OnChoose)
        OnChoose(row + 1);
}

void TCodeListForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A spontaneous show comes from the window system, for instance after a minimise; only a show
    // by the program holds the place.
    if (!e->spontaneous())
        HoldPlaceUntilShown(this);
}

void TCodeListForm::closeEvent(QCloseEvent* e)
{
    RegInfo.Chart.ListFormTop = y();
    RegInfo.Chart.ListFormLeft = x();
    // WA_DeleteOnClose deletes the object later, so the pointer is cleared here; otherwise
    // CodeListForm() would still return a window that has closed.
    if (g_codeListForm == this)
        g_codeListForm = nullptr;
    QWidget::closeEvent(e);
}

void TCodeListForm::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::ActivationChange) {
        // Navy while active, dark blue otherwise.
        const TColor c = isActiveWindow() ? clNavy : kInactiveFrame;
        fillColor(panel_, c);
        if (QWidget* title = findChild<QWidget*>(QStringLiteral("TitlePanel")))
            fillColor(title, c);
    }
    QWidget::changeEvent(e);
}

Qt::Edges CodeListSizeEdges(int x, int y, int width, int height, int border)
{
    // The corner and edge zones reach 20 pixels inside the border. For 256 by 317 with border 2
    // the limits are 22 and 234 across, 22 and 295 down: (240, 10) is the top right corner, (240,
    // 100) the right edge and (100, 100) nothing.
    const int left = border + 20, right = width - border - 20;
    const int top = border + 20, bottom = height - border - 20;
    if (x > left) {
        if (x >= right) {
            if (y <= top)
                return Qt::TopEdge | Qt::RightEdge;
            if (y >= bottom)
                return Qt::BottomEdge | Qt::RightEdge;
            return Qt::RightEdge;
        }
        if (y <= top)
            return Qt::TopEdge;
        if (y >= bottom)
            return Qt::BottomEdge;
        return {};
    }
    if (y <= top)
        return Qt::TopEdge | Qt::LeftEdge;
    if (y >= bottom)
        return Qt::BottomEdge | Qt::LeftEdge;
    return Qt::LeftEdge;
}

Qt::CursorShape CodeListCursor(int x, int y, int width, int height, int border)
{
    // This strip shows the arrow and is tested first, as it overlaps the top edge's zone.
    if (x >= 5 && x <= width - 5 && y >= 5 && y <= 15)
        return Qt::ArrowCursor;
    const Qt::Edges e = CodeListSizeEdges(x, y, width, height, border);
    if (e == (Qt::TopEdge | Qt::RightEdge) || e == (Qt::BottomEdge | Qt::LeftEdge))
        return Qt::SizeBDiagCursor;
    if (e == (Qt::BottomEdge | Qt::RightEdge) || e == (Qt::TopEdge | Qt::LeftEdge))
        return Qt::SizeFDiagCursor;
    if (e == Qt::LeftEdge || e == Qt::RightEdge)
        return Qt::SizeHorCursor;
    if (e == Qt::TopEdge || e == Qt::BottomEdge)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

bool TCodeListForm::eventFilter(QObject* o, QEvent* e)
{
    if (o == ListBox1 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ListBox1KeyPress(key);
            // Swallowed, so that the list box does not act on the same key as well.
            return true;
        }
    } else if (o == Label0 && e->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            Label0->setStyleSheet(QStringLiteral("color: #ff0000"));
            // Painted at once, since the close follows before an ordinary paint event could show
            // the red.
            Label0->repaint();
            close();
            return true;
        }
    } else if (o == Panel3 && e->type() == QEvent::MouseButtonPress) {
        // Dragging the title moves the window: it follows the mouse, unless only the window
        // system can move it.
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton)
            drag_.Press(this, Panel3, me->position().toPoint());
    } else if (drag_.Follow(this, o, e)) {
        return true;
    } else if (o == panel_ && (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonPress)) {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint p = me->position().toPoint();
        if (e->type() == QEvent::MouseMove) {
            // Events of the panel itself come from its border of 4 pixels, because title and list
            // cover the rest.
            panel_->setCursor(CodeListCursor(p.x(), p.y(), width(), height(), kFormBorder));
        } else if (me->button() == Qt::LeftButton && windowHandle()) {
            if (const Qt::Edges edges = CodeListSizeEdges(p.x(), p.y(), width(), height(), kFormBorder))
                windowHandle()->startSystemResize(edges);
        }
    }
    return QWidget::eventFilter(o, e);
}

} // namespace qv
