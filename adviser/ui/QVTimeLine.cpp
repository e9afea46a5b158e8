/*
 * Shows the extraction history as a coloured list with foldable groups, and holds the dialog that
 * chooses which titles it includes. BuildTimeLine() takes the filter from settings_ and has the
 * free function of the same name fill tl_; fillGrid() turns that into rows, and toggleGroup()
 * later changes row heights and tl_.Marks together. Rows run opposite to the marks: with L lines,
 * row r belongs to mark L - r. A build handles events while it runs, so building_ and cancel_ make
 * a close wait until the build has stopped.
 */
#include "adviser/ui/QVTimeLine.h"

#include "core/settings/GridFont.h"
#include "platform/forms/Input.h"
#include "platform/canvas/Canvas.h"
#include "platform/forms/EnterAnswer.h"
#include "platform/forms/Placement.h"
#include "platform/fonts/FontTable.h"
#include "platform/grid/StringGrid.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QActionGroup>
#include <QComboBox>
#include <QMenu>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::adv {

namespace {
const char* const kTitles[5] = {"時刻", "市場", "ｺｰﾄﾞ", "銘柄名", "タイトル"};
// Lengths to which SetTimeLineFont pads the titles before measuring them. The padded title sets
// the column width; cell contents play no part.
const int kMinChars[5] = {25, 4, 5, 25, 50};
} // namespace

TTLForm::TTLForm(TRegInfo& settings, const ExtractHistoryTable& history, const TIndex2& index, bool debugMode,
                 QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(settings), history_(history), index_(index), debug_(debugMode)
{
    setObjectName(QStringLiteral("TTLForm"));
    setWindowTitle(QStringLiteral("抽出履歴"));
    setMinimumSize(260, 300);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("TopPanel"));
    auto* tl = new QHBoxLayout(top);
    tl->setContentsMargins(4, 4, 4, 4);
    DisplayBox1 = new QComboBox(top);
    DisplayBox1->addItems({QStringLiteral("全て"), QStringLiteral("追加のみ"), QStringLiteral("削除のみ")});
    DisplayBox2 = new QComboBox(top);
    DisplayBox2->addItems({QStringLiteral("全て"), QStringLiteral("買い銘柄"), QStringLiteral("売り銘柄")});
    tl->addWidget(DisplayBox1);
    tl->addWidget(DisplayBox2);
    tl->addStretch(1);
    root->addWidget(top);
    TimeLineGrid = new TStringGrid(this);
    TimeLineGrid->setObjectName(QStringLiteral("TimeLineGrid"));
    TimeLineGrid->SetColCount(5);
    TimeLineGrid->SetRowCount(2);
    TimeLineGrid->SetFixedCols(0);
    TimeLineGrid->SetFixedRows(1);
    TimeLineGrid->SetDefaultDrawing(false);
    TimeLineGrid->SetColor(clWhite);
    for (int c = 0; c < 5; ++c)
        TimeLineGrid->SetCell(c, 0, QString::fromUtf8(kTitles[c]));
    root->addWidget(TimeLineGrid, 1);
    DebugPanel = new QWidget(this);
    DebugPanel->setObjectName(QStringLiteral("DebugPanel"));
    auto* dl = new QHBoxLayout(DebugPanel);
    dl->setContentsMargins(4, 2, 4, 2);
    CountPanel = new QLabel(DebugPanel);
    dl->addWidget(CountPanel, 1);
    for (int i = 0; i < 3; ++i) {
        Lamps[i] = new QLabel(DebugPanel);
        Lamps[i]->setObjectName(QStringLiteral("Lamp%1").arg(i + 1));
        Lamps[i]->setFixedSize(16, 16);
        Lamps[i]->setAutoFillBackground(true);
        Lamps[i]->setFrameShape(QFrame::Panel);
        Lamps[i]->setFrameShadow(QFrame::Sunken);
        dl->addWidget(Lamps[i]);
        // setLamp counts from 1 and reads Lamps[n - 1], so the label has to be stored first.
        setLamp(i + 1, false);
    }
    DebugPanel->setVisible(debug_);
    root->addWidget(DebugPanel);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("TLControlPanel"));
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(4, 4, 4, 4);
    TLSettingBtn = new QPushButton(QStringLiteral("表示設定"), bottom);
    TLBtn = new QPushButton(QStringLiteral("受信"), bottom);
    TLBtn->setVisible(debug_);
    CloseButton = new QPushButton(QStringLiteral("Close"), bottom);
    bl->addWidget(TLSettingBtn);
    bl->addWidget(TLBtn);
    bl->addStretch(1);
    bl->addWidget(CloseButton);
    root->addWidget(bottom);
    // Each box has three entries, so a stored value of 3 or more leaves it on the first. This is
    // done before the signals are connected, so restoring a choice does not start a build.
    if (settings_.TLDisplay1 < 3)
        DisplayBox1->setCurrentIndex(settings_.TLDisplay1);
    if (settings_.TLDisplay2 < 3)
        DisplayBox2->setCurrentIndex(settings_.TLDisplay2);
    TLPopupMenu = new QMenu(this);
    // An item only reports its tag to OnFontMenu: 1 to 5 for the size, 10 and 11 for the style, 21
    // to 23 for the row height. SetTimeLineFont sets the ticks from settings_.
    auto fontItem = [this](QMenu* m, QActionGroup* group, const QString& text, int tag) {
        QAction* a = m->addAction(text);
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, tag] {
            if (OnFontMenu)
                OnFontMenu(tag);
        });
        return a;
    };
    QMenu* sizes = TLPopupMenu->addMenu(QStringLiteral("ﾌｫﾝﾄｻｲｽﾞ変更"));
    auto* sizeGroup = new QActionGroup(this);
    const char* sizeNames[5] = {"最大", "大", "中", "小", "最小"};
    // The names run from largest to smallest while the tags count down: item 0 has tag 5 and item
    // 4 has tag 1.
    for (int k = 0; k < 5; ++k)
        sizeItems_[k] = fontItem(sizes, sizeGroup, QString::fromUtf8(sizeNames[k]), 5 - k);
    QMenu* styles = TLPopupMenu->addMenu(QStringLiteral("ﾌｫﾝﾄｽﾀｲﾙ変更"));
    auto* styleGroup = new QActionGroup(this);
    styleItems_[0] = fontItem(styles, styleGroup, QStringLiteral("太字"), 11);
    styleItems_[1] = fontItem(styles, styleGroup, QStringLiteral("細字"), 10);
    QMenu* heights = TLPopupMenu->addMenu(QStringLiteral("行の高さ変更"));
    auto* heightGroup = new QActionGroup(this);
    heightItems_[0] = fontItem(heights, heightGroup, QStringLiteral("大"), 23);
    heightItems_[1] = fontItem(heights, heightGroup, QStringLiteral("中"), 22);
    heightItems_[2] = fontItem(heights, heightGroup, QStringLiteral("小"), 21);
    // At the pointer, or under the current row for the menu key and Shift+F10.
    OpenRowPopupFromKeys(
        *TimeLineGrid, {}, [this](QPoint at) { TLPopupMenu->popup(TimeLineGrid->viewport()->mapToGlobal(at)); }, true);
    // Comes after the menu is built, because it ticks the size, style and height items.
    SetTimeLineFont(true);

    auto filterChanged = [this](int tag, int i) {
        uint8_t& field = tag == 1 ? settings_.TLDisplay1 : settings_.TLDisplay2;
        if (i == field)
            return;
        field = uint8_t(i);
        tl_.LineCount = 0;
        // False means the build was cancelled, as happens when closeEvent has held back a close.
        // building_ is false by now, so this close() goes through.
        if (!BuildTimeLine())
            close();
    };
    connect(DisplayBox1, &QComboBox::currentIndexChanged, this, [filterChanged](int i) { filterChanged(1, i); });
    connect(DisplayBox2, &QComboBox::currentIndexChanged, this, [filterChanged](int i) { filterChanged(2, i); });
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(TLBtn, &QPushButton::clicked, this, [this] {
        if (OnRequestHistory)
            OnRequestHistory();
    });
    connect(TLSettingBtn, &QPushButton::clicked, this, [this] {
        // The dialog's OnChanged starts a build, which must not begin while another is still
        // filling tl_.
        if (building_)
            return;
        TQVTLSettingForm dialog(settings_, index_, this);
        dialog.OnChanged = [this] {
            tl_.LineCount = 0;
            BuildTimeLine();
        };
        dialog.exec();
    });
    TimeLineGrid->OnDrawCell = [this](int col, int row, const TRect& r, TGridDrawState s) { drawCell(col, row, r, s); };
    // Pressing highlights a row in whatever column it is hit; folding waits for the release and
    // needs the first column.
    TimeLineGrid->OnMouseDown = [this](TMouseButton b, TShiftState, int x, int y) {
        if (b != mbLeft)
            return;
        int col = 0, row = 0;
        TimeLineGrid->MouseToCell(x, y, col, row);
        if (row >= 1) {
            HighlightedRow = row;
            TimeLineGrid->InvalidateGrid();
        }
    };
    TimeLineGrid->OnMouseUp = [this](TMouseButton b, TShiftState, int x, int y) {
        if (b != mbLeft)
            return;
        int col = 0, row = 0;
        TimeLineGrid->MouseToCell(x, y, col, row);
        if (col == 0 && row >= 1)
            toggleGroup(row);
    };
    TimeLineGrid->OnKeyDown = [this](uint16_t& key, TShiftState) {
        if (key != 38 && key != 40)
            return;
        int r = HighlightedRow;
        const int last = TimeLineGrid->RowCount() - 1;
        // Folded members have height 0 and are stepped over: with rows 4 and 5 folded, moving down
        // from 3 lands on 6. If no visible row is left, r ends outside 1 to last and the highlight
        // stays.
        do
            r += key == 40 ? 1 : -1;
        while (r >= 1 && r <= last && TimeLineGrid->RowHeights(r) == 0);
        if (r >= 1 && r <= last && r != HighlightedRow) {
            HighlightedRow = r;
            TimeLineGrid->SetRow(r);
            TimeLineGrid->InvalidateGrid();
        }
        key = 0;
    };
}

QString TTLForm::conditionName(int no) const
{
    // Items are counted from 1, so a result of 0 or less means not found and gives an empty name.
    const int item = index_.FindIndexItem(no);
    return item > 0 ? index_.Items[size_t(item)].Name : QString();
}

// n must be 1 to 3; it is not checked before it is used as an index.
void TTLForm::setLamp(int n, bool on)
{
    QPalette p = Lamps[n - 1]->palette();
    p.setColor(QPalette::Window, on ? QColor(0, 0, 255) : palette().color(QPalette::Button));
    Lamps[n - 1]->setPalette(p);
}

// Applies the font settings to the menu ticks, the grid font, the row heights and the column
// widths, in that order, since the widths are measured in the new font.
void TTLForm::SetTimeLineFont(bool setDefaultHeight)
{
    // Mirrors the order of the menu: FontSize 5 is item 0 and 1 is item 4. A value outside 1 to 5
    // changes no tick.
    if (settings_.FontSize >= 1 && settings_.FontSize <= 5)
        sizeItems_[5 - settings_.FontSize]->setChecked(true);
    styleItems_[settings_.FontStyle == 1 ? 0 : 1]->setChecked(true);
    heightItems_[settings_.HeightNo == 3 ? 0 : settings_.HeightNo == 2 ? 1 : 2]->setChecked(true);
    // FontSize 1 to 5 gives sizes 9 to 13; any other value gives 10.
    const int size = settings_.FontSize >= 1 && settings_.FontSize <= 5 ? 8 + settings_.FontSize : 10;
    TFont f;
    f.Name = QStringLiteral("ＭＳ Ｐゴシック");
    f.SetSize(size);
    f.Style = settings_.FontStyle == 1 ? fsBold : 0;
    TimeLineGrid->SetFont(f);
    rowHeight_ = GridRowHeight(size, settings_.HeightNo);
    if (setDefaultHeight) {
        TimeLineGrid->SetDefaultRowHeight(rowHeight_);
    } else {
        // A height of 0 marks a folded member. It has to stay 0, or a font change would open the
        // row while its mark still says hidden.
        for (int r = 0; r < TimeLineGrid->RowCount(); ++r)
            if (TimeLineGrid->RowHeights(r) != 0)
                TimeLineGrid->SetRowHeights(r, rowHeight_);
    }
    const QFontMetrics fm(MakeFont(f.Name, f.Height, f.Style & fsBold));
    int total = 0;
    for (int c = 0; c < 5; ++c) {
        const int w = fm.horizontalAdvance(sjisPadLeft(QString::fromUtf8(kTitles[c]), kMinChars[c])) + 8;
        TimeLineGrid->SetColWidths(c, w);
        total += w;
    }
    // The width follows the columns, while the height the user chose is kept.
    resize(total + 33, height());
}

// Returns false only for a cancelled build, which tells filterChanged to close the window; having
// no data still counts as true.
bool TTLForm::BuildTimeLine()
{
    building_ = true;
    // Clears an earlier close request, which would otherwise stop this build at its first
    // callback.
    cancel_ = false;
    if (debug_) {
        CountPanel->clear();
        for (int n = 1; n <= 3; ++n)
            setLamp(n, false);
    }
    TTimeLineFilter f;
    f.Titles = settings_.TLTitle;
    f.Display1 = settings_.TLDisplay1;
    f.Display2 = settings_.TLDisplay2;
    // The adv:: is needed: inside the class the plain name finds this member and hides the free
    // function.
    const TTimeLineResult r = adv::BuildTimeLine(
        history_, f, StockName, [this](int no) { return conditionName(no); }, tl_,
        [this] {
            // Handling events here lets a close reach closeEvent in the middle of a build. cancel_
            // is read afterwards, so the request takes effect in the same call.
            QCoreApplication::processEvents();
            return cancel_;
        });
    // Cleared before the outcome is looked at, so that a close following a cancel is not held back
    // again.
    building_ = false;
    CountPanel->setText(r.CountText);
    if (r.Outcome == TTimeLineOutcome::Cancelled)
        return false;
    if (debug_)
        setLamp(1, true);
    if (r.Outcome == TTimeLineOutcome::NoData) {
        // Leaves the titles and one blank row, so that no lines of an earlier build stay on show.
        TimeLineGrid->SetRowCount(2);
        for (int c = 0; c < 5; ++c)
            TimeLineGrid->SetCell(c, 1, QString());
        return true;
    }
    // The grid is refilled only for a new result; other outcomes leave it as it is. In debug mode
    // lamp 1 means the build ran to its end, lamp 2 that it gave new lines and lamp 3 that the
    // grid is filled.
    if (r.Outcome == TTimeLineOutcome::Built) {
        if (debug_)
            setLamp(2, true);
        fillGrid();
        if (debug_)
            setLamp(3, true);
    }
    return true;
}

void TTLForm::fillGrid()
{
    const int L = int(tl_.Lines.size());
    TimeLineGrid->BeginUpdate();
    TimeLineGrid->SetRowCount(L + 1);
    // Set before the loop, so that the height 0 given to hidden members below comes on top of it.
    TimeLineGrid->SetDefaultRowHeight(rowHeight_);
    for (int r = 1; r <= L; ++r) {
        const auto texts = TimeLineRowTexts(tl_, r);
        for (int c = 0; c < 5; ++c)
            TimeLineGrid->SetCell(c, r, texts[size_t(c)]);
        // The marks run from the bottom row up: with 10 lines, row 1 reads Marks[9] and row 10
        // reads Marks[0].
        if (tl_.Marks[size_t(L - r)] == kHiddenMember)
            TimeLineGrid->SetRowHeights(r, 0);
    }
    TimeLineGrid->EndUpdate();
    TimeLineGrid->InvalidateGrid();
}

void TTLForm::toggleGroup(int row)
{
    const int L = int(tl_.Lines.size());
    const int i = L - row;
    if (i < 0 || i >= L)
        return;
    const uint8_t members = tl_.Marks[size_t(i)];
    // On a head the mark is the number of its members. 0 is a head without members, and values
    // from kShownMember up are not counts, so neither can be folded.
    if (members == 0 || members >= kShownMember)
        return;
    // The second character of the first cell holds the state: " +" means folded, and anything else
    // is treated as open.
    const bool expand = TimeLineGrid->Cell(0, row).startsWith(QStringLiteral(" +"));
    // Members sit directly below their head, so at lower indexes in Marks. With 10 lines and a
    // head in row 3, i is 7; two members are rows 4 and 5 with Marks[6] and Marks[5]. The bound on
    // row + k keeps the index from falling below 0.
    for (int k = 1; k <= members && row + k <= L; ++k) {
        tl_.Marks[size_t(i - k)] = expand ? kShownMember : kHiddenMember;
        TimeLineGrid->SetRowHeights(
            row + k, expand ? TimeLineGrid->RowHeights(1) > 0 ? TimeLineGrid->RowHeights(1) : rowHeight_ : 0);
    }
    QString t = TimeLineGrid->Cell(0, row);
    // Swaps the sign that the next click reads, so the text has to change together with the
    // heights and the marks.
    t.replace(1, 1, expand ? QStringLiteral("-") : QStringLiteral("+"));
    TimeLineGrid->SetCell(0, row, t);
    TimeLineGrid->InvalidateGrid();
}

void TTLForm::drawCell(int col, int row, const TRect& rect, unsigned state)
{
    TCanvas& cv = TimeLineGrid->Canvas();
    cv.Font = TimeLineGrid->Font();
    const QString text = TimeLineGrid->Cell(col, row);
    if (row == 0) {
        cv.Brush.Color = clBtnFace;
        cv.FillRect(rect);
        cv.Font.Color = clBlack;
        // A clear brush draws the text without painting a box behind it; it is set back to solid
        // before leaving.
        cv.Brush.Style = bsClear;
        cv.TextOut(rect.Left + (rect.Right - rect.Left - cv.TextWidth(text)) / 2, rect.Top + 2, text);
        cv.Pen.Color = clBlack;
        cv.MoveTo(rect.Right - 1, rect.Top);
        cv.LineTo(rect.Right - 1, rect.Bottom);
        cv.Brush.Style = bsSolid;
        return;
    }
    TColor bg = clWhite;
    const QString title = TimeLineGrid->Cell(4, row);
    // The first item whose name occurs in the row's title decides the colour, so the order of
    // index_ matters when one name contains another. An empty name is skipped, because it would
    // match each title.
    for (int i = 1; i <= index_.Count; ++i) {
        const QString n = TimeLineTitle(QString(index_.Items[size_t(i)].Name).remove(u' '));
        if (!n.isEmpty() && title.contains(n)) {
            const int c = index_.Items[size_t(i)].ConditionNo;
            bg = IsBuyCondition(c) ? RGB(255, 213, 234) : RGB(183, 255, 255);
            break;
        }
    }
    // Comes after the search, so grey for a removal wins over the buy and sell colours.
    if (TimeLineGrid->Cell(0, row).contains(QStringLiteral(" 削")))
        bg = RGB(192, 192, 192);
    TColor fc = clBlack;
    if (row == HighlightedRow) {
        // The row's own colour becomes the text colour, which keeps buy, sell and removal apart on
        // the highlight. It must be read before bg is replaced.
        fc = bg;
        bg = RGB(0, 128, 192);
    }
    cv.Brush.Style = bsSolid;
    cv.Brush.Color = bg;
    cv.FillRect(rect);
    cv.Font.Color = fc;
    cv.Brush.Style = bsClear;
    // A head without members shows no mark.
    cv.TextOut(rect.Left + 2, rect.Top + 2,
               col == 0 && text.startsWith(QStringLiteral(" # ")) ? QStringLiteral("   ") + text.mid(3) : text);
    cv.Brush.Style = bsSolid;
    (void)state;
}

void TTLForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    open_ = true;
    // Has to run before the placing below, since it changes the width from which the centred
    // position is worked out. Passing false keeps folded rows folded.
    SetTimeLineFont(false);
    // Opened over the adviser on its screen, unless the user has moved it since.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!placed_ && owner && owner->isVisible()) {
        QRect r(QPoint(), OuterRect(this).size());
        r.moveCenter(OuterRect(owner).center());
        const QScreen* s = QGuiApplication::screenAt(r.center());
        // The centre may fall on no screen, for instance when the owner is partly outside; the
        // owner's screen is used then.
        if (!s)
            s = owner->screen();
        if (s)
            r = FitInWorkArea(r, s->availableGeometry());
        move(r.topLeft());
    }
    // Set at the first showing even if there was no visible owner, so later showings keep the
    // window where it is.
    placed_ = true;
}

void TTLForm::keyPressEvent(QKeyEvent* e)
{
    // A plain QWidget does not close on Escape as a QDialog does. Escape with a modifier is passed
    // on.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TTLForm::closeEvent(QCloseEvent* e)
{
    cancel_ = true;
    // During a build a close is only a request: cancel_ stays set, the event is refused, and the
    // build stops at its next callback. The window must stay open until then, as the build is
    // still using its members.
    if (building_) {
        e->ignore();
        return;
    }
    open_ = false;
    // No build is running, so the request set above is withdrawn and OnClosed is told before the
    // event is accepted.
    cancel_ = false;
    if (OnClosed)
        OnClosed();
    e->accept();
}

// ---- display settings ----

void TQVTLSettingForm::toggleItem(int row)
{
    // The current row can be passed straight in; a row outside the grid is ignored.
    if (row < 0 || row >= ItemsGrid->RowCount())
        return;
    ItemsGrid->SetCell(0, row,
                       ItemsGrid->Cell(0, row) == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1"));
    ItemsGrid->InvalidateGrid();
}

// Fills one row per index item with its tick as "1" or "0" in column 0, which the drawing turns
// into a box. The ticks live in the grid alone until 更新 copies them to settings_.
TQVTLSettingForm::TQVTLSettingForm(TRegInfo& settings, const TIndex2& index, QWidget* parent)
    : QDialog(parent), settings_(settings)
{
    setWindowTitle(QStringLiteral("抽出履歴 表示設定"));
    resize(345, 335);
    auto* root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("表示項目"), this));
    ItemsGrid = new TStringGrid(this);
    ItemsGrid->setObjectName(QStringLiteral("ItemsGrid"));
    ItemsGrid->SetColCount(2);
    ItemsGrid->SetFixedCols(0);
    ItemsGrid->SetFixedRows(0);
    // An empty index still gets one row; its name cell stays blank, and the save loop skips it for
    // that reason.
    ItemsGrid->SetRowCount(std::max(index.Count, 1));
    ItemsGrid->SetColWidths(0, 38);
    ItemsGrid->SetColWidths(1, 257);
    ItemsGrid->setMinimumSize(38 + 257 + 24, 220);
    for (int i = 0; i < index.Count; ++i) {
        // Rows count from 0 but index items from 1, hence i + 1 for the item and i for the tick.
        // TLTitle is read for the first 12 rows only; later ones start as "0".
        ItemsGrid->SetCell(0, i, i < 12 && settings_.TLTitle[size_t(i)] ? QStringLiteral("1") : QStringLiteral("0"));
        // The number is padded with zeros to three digits, so 7 is shown as "007 " before the
        // name.
        ItemsGrid->SetCell(
            1, i, Format("%3.3d ", {int(index.Items[size_t(i + 1)].ConditionNo)}) + index.Items[size_t(i + 1)].Name);
    }
    root->addWidget(ItemsGrid, 1);
    auto* buttons = new QHBoxLayout;
    AllButton = new QPushButton(QStringLiteral("全て表示"), this);
    SaveBtn = new QPushButton(QStringLiteral("更新"), this);
    CloseBtn = new QPushButton(QStringLiteral("閉じる"), this);
    buttons->addWidget(AllButton);
    buttons->addStretch(1);
    buttons->addWidget(SaveBtn);
    buttons->addWidget(CloseBtn);
    root->addLayout(buttons);
    ItemsGrid->OnDrawCell = [this](int col, int row, const TRect& rect, TGridDrawState) {
        TCanvas& cv = ItemsGrid->Canvas();
        cv.Font = ItemsGrid->Font();
        cv.Font.SetSize(10);
        cv.Font.Style = fsBold;
        const bool selected = row == ItemsGrid->Row();
        cv.Brush.Style = bsSolid;
        cv.Brush.Color = selected ? clHighlight : clInfoBk;
        cv.FillRect(rect);
        cv.Font.Color = selected ? clWhite : clBlack;
        const QString text = ItemsGrid->Cell(col, row);
        if (col == 0) {
            // The check picture stands for the "1" or "0".
            QImage box(14, 14, QImage::Format_RGB32);
            box.fill(Qt::white);
            QPainter p(&box);
            p.setPen(Qt::black);
            p.drawRect(0, 0, 13, 13);
            if (text.trimmed() == QLatin1String("1")) {
                p.drawLine(3, 7, 6, 10);
                p.drawLine(6, 10, 11, 3);
            }
            p.end();
            cv.Draw(rect.Left + 4, rect.Top + 2, box);
        } else {
            cv.Brush.Style = bsClear;
            cv.TextOut(rect.Left + 2, rect.Top + 2, text);
            cv.Brush.Style = bsSolid;
        }
    };
    ItemsGrid->OnMouseUp = [this](TMouseButton b, TShiftState, int x, int y) {
        int col = 0, row = 0;
        ItemsGrid->MouseToCell(x, y, col, row);
        // Only a left click in the box column changes a tick; a click on the name leaves it alone.
        if (b != mbLeft || col != 0 || row < 0 || row >= ItemsGrid->RowCount())
            return;
        toggleItem(row);
    };
    // Space ticks or unticks the current row, as a click on its box does: the keys reach every tick.
    ItemsGrid->OnKeyDown = [this](uint16_t& key, TShiftState) {
        if (key != VK_SPACE)
            return;
        toggleItem(ItemsGrid->Row());
        key = 0;
    };
    connect(AllButton, &QPushButton::clicked, this, [this] {
        // Stops at 12 rows, the same limit as the reading above and the saving below.
        for (int r = 0; r < 12 && r < ItemsGrid->RowCount(); ++r)
            ItemsGrid->SetCell(0, r, QStringLiteral("1"));
        ItemsGrid->InvalidateGrid();
    });
    connect(SaveBtn, &QPushButton::clicked, this, [this] {
        bool changed = false;
        for (int r = 0; r < 12 && r < ItemsGrid->RowCount(); ++r) {
            if (ItemsGrid->Cell(1, r).isEmpty())
                continue;
            const uint8_t v = ItemsGrid->Cell(0, r) == QLatin1String("1") ? 1 : 0;
            // Each value is compared before it is overwritten, so changed tells whether at least
            // one tick differs from the settings.
            changed = changed || settings_.TLTitle[size_t(r)] != v;
            settings_.TLTitle[size_t(r)] = v;
        }
        // The dialog stays open after saving. Without a difference the history is not rebuilt.
        if (changed && OnChanged)
            OnChanged();
    });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Enter takes the ticks (更新); 全て表示 only ticks every row.
    NameAnswer(this, SaveBtn);
}

} // namespace qv::adv
