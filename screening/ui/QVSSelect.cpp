/*
 * Runs the dialog in which the user picks a condition, the target stocks and a search date before
 * a search. Choosing a condition loads the dates of its bar kind into a list and a month calendar,
 * and a choice in either of these is carried to the other. Target checks are turned into flag
 * bytes in ScreenSettings(), which also keeps the last condition, the date index of each file slot
 * and the window's place for the next opening. Starting the search leaves the condition number and
 * date index in members for the caller; cancelling unsets the condition number.
 */
#include "screening/ui/QVSSelect.h"

#include "screening/engine/ConditionFile.h"
#include "screening/engine/StockListFile.h"
#include "screening/ui/QVSReg.h"

#include "core/ui/EdgeSizing.h"
#include "core/ui/QVInfo.h"
#include "platform/grid/StringGrid.h"
#include "platform/text/Format.h"
#include "screening/ui/ScreenColours.h"
#include "platform/forms/WidgetColour.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::scr {

namespace {

// Background of the chosen day in the calendar.
constexpr TColor kLightBlue = 16768185;

// Makes the white-on-navy strip above each part. The background fill has to be switched on, as a
// label does not paint its own otherwise.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setAutoFillBackground(true);
    SetColours(l, QColor(0, 0, 128), Qt::white, false);
    l->setMinimumHeight(l->sizeHint().height() + 4);
    return l;
}

} // namespace

// Builds the widgets, then fills them from settings and the condition catalogue, and connects the
// handlers last. In that order the initial checks and row selection do not run the click code,
// which writes settings. The first condition is applied in showEvent instead.
TSelectForm::TSelectForm(TScreenData& data, TResultStore& results, const std::array<bool, 8>& dataKinds,
                         QWidget* parent)
    : BorderlessDialog(parent), data_(data), results_(results), kinds_(dataKinds)
{
    SetTitle(QStringLiteral("　銘柄選択 設定"));
    Panel3 = TitlePanel();
    setMinimumSize(640, 480);
    new TEdgeSizer(this, {OuterFrame(), InnerFrame()}, kEdgeZone);
    TScreenSettings& s = ScreenSettings();
    QWidget* c = ContentArea();
    auto* v = new QVBoxLayout(c);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);

    MainSplitter = new QSplitter(Qt::Vertical, c);
    MainSplitter->setObjectName(QStringLiteral("MainSplitter"));
    // Neither part can be dragged shut, so a list cannot vanish from the window.
    MainSplitter->setChildrenCollapsible(false);
    UpperSplitter = new QSplitter(Qt::Horizontal, MainSplitter);
    UpperSplitter->setObjectName(QStringLiteral("UpperSplitter"));
    UpperSplitter->setChildrenCollapsible(false);

    JknPanel = new QWidget(UpperSplitter);
    auto* jl = new QVBoxLayout(JknPanel);
    jl->setContentsMargins(0, 0, 0, 0);
    jl->setSpacing(0);
    jl->addWidget(caption(QStringLiteral("　使用条件"), JknPanel));
    JknListGrid = new TStringGrid(JknPanel);
    JknListGrid->setObjectName(QStringLiteral("JknListGrid"));
    JknListGrid->SetFixedCols(0);
    JknListGrid->SetFixedRows(1);
    JknListGrid->SetColCount(5);
    JknListGrid->SetDefaultRowHeight(20);
    JknListGrid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect | goColSizing |
                            goThumbTracking);
    // The OnDrawCell handler below paints every cell, including titles and the selected row.
    JknListGrid->SetDefaultDrawing(false);
    // Column widths are counted in blanks: a fixed-pitch font, as the result table's.
    TFont fixed = JknListGrid->Font();
    fixed.Name = QStringLiteral("ＭＳ ゴシック");
    JknListGrid->SetFont(fixed);
    JknListGrid->Canvas().Font = fixed;
    jl->addWidget(JknListGrid, 1);

    TaishoPanel = new QWidget(UpperSplitter);
    TaishoPanel->setObjectName(QStringLiteral("TaishoPanel"));
    auto* tl = new QVBoxLayout(TaishoPanel);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(2);
    tl->addWidget(caption(QStringLiteral("　対象銘柄"), TaishoPanel));
    BranchListBox = new QListWidget(TaishoPanel);
    BranchListBox->setObjectName(QStringLiteral("BranchListBox"));
    BranchListBox->setFlow(QListView::TopToBottom);
    BranchListBox->setWrapping(true);
    BranchListBox->setResizeMode(QListView::Adjust);
    BranchListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    tl->addWidget(BranchListBox, 1);
    Button1 = new QPushButton(QStringLiteral("対象銘柄設定"), TaishoPanel);
    tl->addWidget(Button1, 0, Qt::AlignLeft);

    Panel4 = new QWidget(MainSplitter);
    auto* dl = new QHBoxLayout(Panel4);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->setSpacing(4);
    auto* dateSide = new QWidget(Panel4);
    auto* dsl = new QVBoxLayout(dateSide);
    dsl->setContentsMargins(0, 0, 0, 0);
    dsl->setSpacing(0);
    dsl->addWidget(caption(QStringLiteral("　検索日"), dateSide));
    DateListBox = new QListWidget(dateSide);
    DateListBox->setObjectName(QStringLiteral("DateListBox"));
    dsl->addWidget(DateListBox, 1);
    dl->addWidget(dateSide, 1);

    auto* calSide = new QWidget(Panel4);
    calSide->setObjectName(QStringLiteral("CalenderPanel"));
    auto* cl = new QVBoxLayout(calSide);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(2);
    auto* monthBar = new QHBoxLayout;
    Image2 = new QToolButton(calSide);
    Image2->setArrowType(Qt::LeftArrow);
    Label1 = new QLabel(calSide);
    Label1->setAlignment(Qt::AlignCenter);
    // The width is fixed for the longest text so that the arrows stay put when the month changes.
    Label1->setMinimumWidth(Label1->fontMetrics().horizontalAdvance(QStringLiteral("0000.00")) + 8);
    Image1 = new QToolButton(calSide);
    Image1->setArrowType(Qt::RightArrow);
    monthBar->addWidget(Image2);
    monthBar->addWidget(Label1, 1);
    monthBar->addWidget(Image1);
    cl->addLayout(monthBar);
    StringGrid6 = new TStringGrid(calSide);
    StringGrid6->setObjectName(QStringLiteral("StringGrid6"));
    StringGrid6->SetFixedCols(0);
    StringGrid6->SetFixedRows(1);
    StringGrid6->SetColCount(7);
    // One weekday row and six weeks are the most a month can need: 31 days starting on a Saturday
    // fill cells 6 to 36, and cell 36 falls in grid row 6.
    StringGrid6->SetRowCount(7);
    StringGrid6->SetDefaultRowHeight(20);
    StringGrid6->SetDefaultColWidth(StringGrid6->Canvas().TextWidth(QStringLiteral("000")) + 16);
    StringGrid6->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine);
    StringGrid6->SetDefaultDrawing(false);
    StringGrid6->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid6->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bars are off, so the minimum size has to show all seven rows and columns; each
    // row takes 20 pixels and a line.
    StringGrid6->setMinimumSize(StringGrid6->WidthForColumns(7), 7 * 21 + 4);
    cl->addWidget(StringGrid6, 1);
    dl->addWidget(calSide, 0);

    // The kept sizes are the upper part's height and the target panel's width: those two keep
    // their size, the condition list and the date part take what the window gives or takes.
    UpperSplitter->setStretchFactor(0, 1);
    UpperSplitter->setStretchFactor(1, 0);
    MainSplitter->setStretchFactor(0, 0);
    MainSplitter->setStretchFactor(1, 1);
    v->addWidget(MainSplitter, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OrgSdButton2 = new QPushButton(QStringLiteral("検索実行"), c);
    OrgSdButton1 = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), c);
    // Enter starts the search from wherever the keyboard is in the window (but on "ｷｬﾝｾﾙ").
    SetDefaultButton(OrgSdButton2);
    buttons->addWidget(OrgSdButton2);
    buttons->addWidget(OrgSdButton1);
    buttons->addWidget(new QSizeGrip(c), 0, Qt::AlignBottom | Qt::AlignRight);
    v->addLayout(buttons);

    // Creation: the items and their checks.
    shownBarKind_ = 255;
    // The bar kind shown is set to 255 above, a value outside 1-7, so the first condition chosen
    // always fills the date list.
    for (int i = 0; i < kTargetItems; ++i) {
        auto* item = new QListWidgetItem(TargetItemText(i), BranchListBox);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    // These target bytes are cleared before the checks are derived from the flags, so a choice
    // made in them does not survive reopening the dialog.
    for (int b = 14; b <= 18; ++b)
        s.target(b) = 0;
    // A reference, so the fallback number found below is stored in the settings too.
    int& list = s.Reg.SelectRegCodeNo;
    if (list < 1 || list > 999)
        list = FindHighestStockListNumber(data_);
    // The number is tested again because the search for the highest list may itself find nothing
    // usable.
    const bool listExists = list >= 1 && list <= 999 && StockListFileExists(data_, list);
    if (listExists)
        BranchListBox->item(13)->setText(TargetItemText(13) +
                                         QStringLiteral("(%1)").arg(list, 3, 10, QLatin1Char('0')));
    // Items 12 and 13 depend on files, the result numbered 0 and the selected stock list. A
    // remembered check is dropped when its file is gone, before the boxes are set.
    TTargetItems it = ItemsFromTargetFlags(s.SearchTargetFlags);
    if (it[12] && !ResultFileExists(data_, 0))
        it[12] = false;
    if (it[13] && !listExists)
        it[13] = false;
    setItems(it);

    // The conditions.
    LoadConditionCatalogue(data_, results_, catalogue_);
    const QStringList titles = {QStringLiteral("No"), QStringLiteral("登録名"), QStringLiteral("検索日(時間)"),
                                QStringLiteral("件数"), QStringLiteral("足種")};
    // Widths in characters, in column order. The title column has 33 for a title padded to 32.
    static const int blanks[] = {4, 33, 18, 7, 7};
    for (int col = 0; col < 5; ++col) {
        JknListGrid->SetColWidths(col, JknListGrid->CharsWidth(blanks[col]));
        JknListGrid->Cells[col][0] = titles[col];
    }
    // Indexed by grid row, so entry 0 stands for the title row and stays false. There are at least
    // two entries, matching the blank row of an empty catalogue.
    usable_.assign(size_t(std::max(catalogue_.Count, 1) + 1), false);
    // Without conditions the grid keeps one blank row and is disabled together with the search
    // button.
    if (catalogue_.Count == 0) {
        JknListGrid->SetRowCount(2);
        JknListGrid->setEnabled(false);
        OrgSdButton2->setEnabled(false);
    } else {
        JknListGrid->SetRowCount(catalogue_.Count + 1);
        for (int i = 1; i <= catalogue_.Count; ++i) {
            const TConditionCatalogueEntry& e = catalogue_.Entries[size_t(i - 1)];
            JknListGrid->Cells[0][i] = Format("%3d", {int(e.Number)});
            JknListGrid->Cells[1][i] = e.Title.isEmpty() ? QString() : Format("%32s", {e.Title});
            JknListGrid->Cells[2][i] = e.hasResult() ? ResultDateText(e.Date, e.BarKind, e.BarDateTime)
                                                     : Format("%8s", {QStringLiteral("----/--/--")});
            // A hit count of 65535 marks a condition without a count and is shown as dashes.
            JknListGrid->Cells[3][i] =
                e.Hits == 65535 ? Format("%6s", {QStringLiteral("------")}) : Format("%6d", {e.Hits});
            JknListGrid->Cells[4][i] = BarKindName(e.BarKind);
            // The kind is clamped to 1-7 before the slot lookup, and slots count from 1 while
            // kinds_ counts from 0. A condition is usable when data of its slot is present.
            const int slot = BarKindToFileSlot(std::clamp<int>(e.BarKind, 1, 7));
            usable_[size_t(i)] = kinds_[size_t(slot - 1)];
        }
        // Row 1 is the fallback; the loop then moves to the condition used last, if it is still in
        // the catalogue.
        JknListGrid->SetRow(1);
        for (int i = 1; i <= catalogue_.Count; ++i)
            if (s.SelectedConditionNumber > 0 && catalogue_.Entries[size_t(i - 1)].Number == s.SelectedConditionNumber)
                JknListGrid->SetRow(i);
    }
    // The condition list shows all its columns; the window is never narrower than its parts.
    JknListGrid->setMinimumWidth(JknListGrid->WidthForColumns(5));

    // Handlers.
    JknListGrid->OnClick = [this] { JknListGridClick(); };
    JknListGrid->OnDrawCell = [this](int col, int row, const TRect& r, TGridDrawState st) {
        TCanvas& cv = JknListGrid->Canvas();
        TColor back, fore = clBlack;
        // The first matching case wins: the selected row is navy even when its condition is not
        // usable, and a disabled grid shows no selection. Usable rows alternate, row 1 white and
        // row 2 cream.
        if (row == 0)
            back = clSilver;
        else if (row == JknListGrid->Row() && JknListGrid->isEnabled()) {
            back = clNavy;
            fore = clWhite;
        } else if (!usable(row))
            back = clGray;
        else
            back = row % 2 == 1 ? clWhite : kCream;
        (void)st;
        // The cell is filled first and the text drawn with a clear brush, so the text does not
        // paint over the fill. The brush is set back to solid for the next cell.
        cv.Brush.Color = back;
        cv.FillRect(r);
        cv.Font.Color = fore;
        cv.Brush.Style = bsClear;
        cv.TextRect(r, r.Left + 2, r.Top + 2, JknListGrid->Cell(col, row));
        cv.Brush.Style = bsSolid;
        JknListGrid->DrawRowFocusMark(col, row, r, fore);
    };
    connect(DateListBox, &QListWidget::currentRowChanged, this, [this] { DateListBoxClick(); });
    connect(BranchListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* i) { BranchListBoxClickCheck(i); });
    connect(BranchListBox, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* i) {
        // A double click that lands on the check box also toggles the check. Within 350 ms of such
        // a toggle it is ignored, so quick clicking on the box does not open the list dialog: a
        // toggle 200 ms earlier blocks it, one 400 ms earlier does not.
        if (BranchListBox->row(i) == 13 && QDateTime::currentMSecsSinceEpoch() - lastCheckClick_ >= 350)
            chooseStockList(true);
    });
    connect(Button1, &QPushButton::clicked, this, [this] { chooseStockList(false); });
    StringGrid6->OnClick = [this] { StringGrid6Click(); };
    StringGrid6->OnDrawCell = [this](int col, int row, const TRect& r, TGridDrawState) {
        TCanvas& cv = StringGrid6->Canvas();
        TColor back = kCream, fore = clBlack;
        if (row == 0) {
            back = col == 0 ? clRed : col == 6 ? clGreen : clBlue;
            fore = clWhite;
        } else {
            // A blank cell converts to 0 and is drawn grey like a day without data. The month and
            // day are tested before the lookup, so neither is used as an index out of range.
            const int day = StringGrid6->Cell(col, row).toInt();
            const bool has =
                shownMonth_ >= 0 && day >= 1 && calendar_.Months[size_t(shownMonth_)].HasData[size_t(day - 1)];
            if (day < 1 || !has) {
                back = clGray;
                fore = clSilver;
            } else if (day - 1 == selectedDay_) {
                back = kLightBlue;
                fore = clBlue;
            } else if (col == 0)
                fore = clRed;
            else if (col == 6)
                fore = clGreen;
        }
        cv.Brush.Color = back;
        cv.FillRect(r);
        cv.Font.Color = fore;
        cv.Brush.Style = bsClear;
        cv.TextRect(r, r.Left + 8, r.Top + 2, StringGrid6->Cell(col, row));
        cv.Brush.Style = bsSolid;
    };
    static const char16_t* const weekdays[] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};
    for (int col = 0; col < 7; ++col)
        StringGrid6->Cells[col][0] = QString::fromUtf16(weekdays[col]);
    // The right arrow lowers the month index and the left arrow raises it, so the calendar's
    // months are taken to run from the newest backwards.
    connect(Image1, &QToolButton::clicked, this, [this] { monthArrow(-1); });
    connect(Image2, &QToolButton::clicked, this, [this] { monthArrow(1); });
    connect(OrgSdButton2, &QPushButton::clicked, this, [this] { OrgSdButton2Click(); });
    connect(OrgSdButton1, &QPushButton::clicked, this, [this] { cancel(); });
    // Escape goes through cancel(), so the place is stored and the condition number unset as with
    // the button. The key is cleared to mark it as handled.
    OnKeyPress = [this](QChar& key) {
        if (key == QChar(0x1B)) {
            key = QChar(0);
            cancel();
        }
    };
    // The limit grows beyond 640 by 480 when the layout needs more. It is set before the stored
    // size is applied.
    setMinimumSize(QSize(640, 480).expandedTo(minimumSizeHint()));
    placeFromSettings();
}

// Time part of the chosen date line, or an empty string when no line is chosen.
QString TSelectForm::SearchTimeText() const
{
    const QListWidgetItem* item = DateListBox->currentItem();
    return item ? DateItemTime(item->text()) : QString();
}

// Applies the stored size, place and splitter positions, replacing each unset or too small value
// with a default.
void TSelectForm::placeFromSettings()
{
    const TGridRegInfo& g = ScreenSettings().Reg.Grid;
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    const int w = g.STableWidth != kUnset && g.STableWidth >= 640 ? g.STableWidth : 922;
    const int h = g.STableHeight != kUnset && g.STableHeight >= 480 ? g.STableHeight : 564;
    // The size is capped to the screen but not below 640 by 480: a stored width of 1200 becomes
    // 1024 on a screen that wide. Without a primary screen the size falls to the minimum.
    resize(std::min(w, std::max(640, screen.width())), std::min(h, std::max(480, screen.height())));
    // The top alone decides: an unset or non-positive one centres the window and the stored left
    // is not used.
    if (g.STableTop == kUnset || g.STableTop < 1)
        CenterOnScreen();
    else
        move(g.STableLeft, g.STableTop);
    const int target = g.TableSplitH[0] != kUnset && g.TableSplitH[0] > 0 ? g.TableSplitH[0] : 254;
    const int upper = g.TableSplitH[1] != kUnset && g.TableSplitH[1] > 0 ? g.TableSplitH[1] : 250;
    // Only the kept part's size counts: the other one stretches to whatever the splitter gets.
    UpperSplitter->setSizes({1, target});
    MainSplitter->setSizes({upper, 1});
}

void TSelectForm::showEvent(QShowEvent* e)
{
    BorderlessDialog::showEvent(e);
    // Runs on the first showing only, so showing the window again does not reset the date the user
    // picked. Choosing the row here fills the date list and calendar for the first time.
    if (!placed_) {
        placed_ = true;
        JknListGridClick();
        fitTargetColumns();
        if (OrgSdButton2->isEnabled())
            OrgSdButton2->setFocus(Qt::OtherFocusReason);
    }
}

void TSelectForm::resizeEvent(QResizeEvent* e)
{
    BorderlessDialog::resizeEvent(e);
    fitTargetColumns();
}

void TSelectForm::fitTargetColumns()
{
    // The list wraps into as many columns as the panel's height needs.
    BranchListBox->doItemsLayout();
}

// False for the title row and for rows beyond the catalogue, so callers can pass the grid's row
// unchecked.
bool TSelectForm::usable(int row) const { return row >= 1 && size_t(row) < usable_.size() && usable_[size_t(row)]; }

TTargetItems TSelectForm::items() const
{
    TTargetItems it{};
    for (int i = 0; i < kTargetItems; ++i)
        it[size_t(i)] = BranchListBox->item(i)->checkState() == Qt::Checked;
    return it;
}

void TSelectForm::setItems(const TTargetItems& it)
{
    // Setting a check emits itemChanged, which would run BranchListBoxClickCheck and treat the
    // update as a user click. The former value is restored, not false, so a call made inside
    // another update does not end the protection early.
    const bool was = updatingChecks_;
    updatingChecks_ = true;
    for (int i = 0; i < kTargetItems; ++i)
        BranchListBox->item(i)->setCheckState(it[size_t(i)] ? Qt::Checked : Qt::Unchecked);
    updatingChecks_ = was;
}

// Enables the date, target and search controls for a usable condition and brings up its dates. For
// an unusable one they are disabled and keep their old contents.
void TSelectForm::JknListGridClick()
{
    const int row = JknListGrid->Row();
    const bool ok = catalogue_.Count > 0 && usable(row);
    DateListBox->setEnabled(ok);
    BranchListBox->setEnabled(ok);
    StringGrid6->setEnabled(ok);
    OrgSdButton2->setEnabled(ok);
    JknListGrid->InvalidateGrid();
    if (!ok)
        return;
    CalenderListBox(row);
    const int slot = BarKindToFileSlot(std::clamp<int>(catalogue_.Entries[size_t(row - 1)].BarKind, 1, 7));
    // The date index is remembered per file slot and counts from 1, so a stored 3 selects list row
    // 2. One beyond the current list is ignored.
    const int remembered = ScreenSettings().Reg.ShHon[size_t(slot - 1)];
    if (remembered != kUnset && remembered >= 1 && remembered <= DateListBox->count())
        DateListBox->setCurrentRow(remembered - 1);
    // Called directly because setting a row that is already current emits no signal, and the
    // calendar would then not be refreshed.
    DateListBoxClick();
}

// Refills the date list and the calendar when the bar kind changes; conditions of the same kind
// share the contents already there.
void TSelectForm::CalenderListBox(int row)
{
    if (row < 1 || row > catalogue_.Count)
        return;
    const int kind = std::clamp<int>(catalogue_.Entries[size_t(row - 1)].BarKind, 1, 7);
    if (kind == shownBarKind_)
        return;
    fileSlot_ = BarKindToFileSlot(kind);
    DateListBox->hide();
    DateListBox->clear();
    DateListBox->addItems(DateListItems(data_.Dates, kind));
    DateListBox->show();
    if (DateListBox->count() > 0)
        DateListBox->setCurrentRow(0);
    // Selecting row 0 above has already run DateListBoxClick with the previous calendar, so it has
    // to run again below once the new one is built.
    calendar_ = BuildCalendarModel(data_.Dates, fileSlot_, QDate::currentDate());
    shownBarKind_ = kind;
    DateListBoxClick();
}

// List row 0 is bar 1 of the slot. Returns 0 when no row is chosen or the row lies beyond the
// stored bars.
int32_t TSelectForm::selectedDate() const
{
    const int i = DateListBox->currentRow();
    return i >= 0 && i < kMaxBars ? data_.Dates.at(fileSlot_, i + 1) : 0;
}

// Shows the month that contains the date, given as yyyymmdd. It drops the chosen day, so callers
// set selectedDay_ afterwards. A date outside the calendar leaves an empty grid and the month
// index as it was.
void TSelectForm::SetCalender(int32_t date)
{
    const int m = calendar_.monthOf(date);
    for (int r = 1; r <= 6; ++r)
        StringGrid6->ClearRow(r);
    selectedDay_ = -1;
    if (m < 0) {
        StringGrid6->InvalidateGrid();
        return;
    }
    shownMonth_ = m;
    const TCalendarMonth& month = calendar_.Months[size_t(m)];
    Label1->setText(QStringLiteral("%1.%2").arg(month.Year).arg(month.Month, 2, 10, QLatin1Char('0')));
    const int daysInMonth = QDate(month.Year, month.Month, 1).daysInMonth();
    // Cells count from 0 along the weeks, with FirstWeekday 1 in the first column. For
    // FirstWeekday 4, day 1 is cell 3, in column 3 of row 1, and day 5 is cell 7, in column 0 of
    // row 2.
    int cell = month.FirstWeekday - 1;
    for (int d = 1; d <= daysInMonth; ++d, ++cell)
        StringGrid6->Cells[cell % 7][1 + cell / 7] = QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0'));
    StringGrid6->InvalidateGrid();
}

// Brings the calendar to the month of the chosen list line. If the list has no current line the
// first is taken.
void TSelectForm::DateListBoxClick()
{
    if (DateListBox->count() == 0)
        return;
    if (DateListBox->currentRow() < 0)
        DateListBox->setCurrentRow(0);
    const int32_t d = selectedDate();
    SetCalender(d);
    // The day index counts from 0: 20240315 gives 14. It is set only when the shown month really
    // holds the date.
    if (shownMonth_ >= 0 && calendar_.monthOf(d) == shownMonth_)
        selectedDay_ = d % 100 - 1;
    markChosenDay();
    StringGrid6->InvalidateGrid();
}

void TSelectForm::markChosenDay()
{
    // The keyboard starts from the chosen day (else the month's first day with data), never from a
    // blank cell: the first arrow key then moves from what the user sees chosen.
    if (shownMonth_ < 0)
        return;
    const TCalendarMonth& month = calendar_.Months[size_t(shownMonth_)];
    int day = selectedDay_;
    // Without a chosen day that has data, the first day with data is used; a month with none
    // leaves the mark where it is.
    if (day < 0 || day > 30 || !month.HasData[size_t(day)]) {
        const auto first = std::find(month.HasData.begin(), month.HasData.end(), true);
        if (first == month.HasData.end())
            return;
        day = int(first - month.HasData.begin());
    }
    // The same cell arithmetic as in SetCalender, with a day that already counts from 0.
    const int cell = month.FirstWeekday - 1 + day;
    const int col = cell % 7, row = 1 + cell / 7;
    StringGrid6->SetSelection({col, row, col, row}); // moves the mark without a click
}

// Carries a calendar click to the date list. The search takes its date from that list, so a click
// counts through the line it selects. Blank cells and days without data are ignored.
void TSelectForm::StringGrid6Click()
{
    if (shownMonth_ < 0)
        return;
    const int day = StringGrid6->Cell(StringGrid6->Col(), StringGrid6->Row()).toInt();
    const TCalendarMonth& month = calendar_.Months[size_t(shownMonth_)];
    if (day < 1 || !month.HasData[size_t(day - 1)])
        return;
    selectedDay_ = day - 1;
    const int32_t date = month.Year * 10000 + month.Month * 100 + day;
    // The first bar with the date is taken when several share it.
    for (int i = 1; i <= kMaxBars && i <= DateListBox->count(); ++i)
        if (data_.Dates.at(fileSlot_, i) == date) {
            // Signals are blocked because the list's handler would redraw the month and move the
            // mark while the click is still being handled.
            const QSignalBlocker block(DateListBox);
            DateListBox->setCurrentRow(i - 1);
            break;
        }
    StringGrid6->InvalidateGrid();
}

// Pages the calendar without touching the date list, so the search date stays as chosen.
void TSelectForm::monthArrow(int step)
{
    const int m = shownMonth_ + step;
    if (shownMonth_ < 0 || m < 0 || m >= int(calendar_.Months.size()))
        return;
    const TCalendarMonth& month = calendar_.Months[size_t(m)];
    // A month with no data is not entered, and the view stays on the current one.
    if (std::none_of(month.HasData.begin(), month.HasData.end(), [](bool b) { return b; }))
        return;
    // The date serves just to find the month, so the first of the month does when no stored date
    // is there.
    SetCalender(month.Date[0] != 0 ? month.Date[0] : month.Year * 10000 + month.Month * 100 + 1);
    // Paging back to the month of the chosen date marks its day again, since SetCalender has
    // dropped it.
    const int32_t d = selectedDate();
    if (calendar_.monthOf(d) == shownMonth_)
        selectedDay_ = d % 100 - 1;
    markChosenDay();
    StringGrid6->InvalidateGrid();
}

void TSelectForm::stockListMissingMessage()
{
    ShowInfoMessage(QStringLiteral("確認"), QStringLiteral("銘柄登録が１件も存在しません"),
                    QStringLiteral("銘柄登録を作成してください"),
                    QStringLiteral("銘柄登録の作成はメインメニューの銘柄登録で行います"), 1, true);
}

// Applies a user's check: ApplyTargetClick settles how it affects the other items, the flags are
// rewritten, and items whose file is missing are taken back. Item 12 goes with target byte 10 and
// item 13 with byte 11; both sides must be cleared together.
void TSelectForm::BranchListBoxClickCheck(QListWidgetItem* item)
{
    if (updatingChecks_ || !item)
        return;
    lastCheckClick_ = QDateTime::currentMSecsSinceEpoch();
    const int clicked = BranchListBox->row(item);
    TScreenSettings& s = ScreenSettings();
    TTargetItems it = items();
    ApplyTargetClick(it, clicked);
    TargetFlagsFromItems(it, s.SearchTargetFlags);
    const int list = s.Reg.SelectRegCodeNo;
    if (list < 1 || list > 9999 || !StockListFileExists(data_, list)) {
        it[13] = false;
        s.target(11) = 0;
        bool any = false;
        for (int b = 1; b <= 18; ++b)
            any = any || s.target(b);
        // The message appears only when the stock list was clicked and no other target remains.
        // The boxes are updated first, so the check is already gone while the message is open.
        if (!any && clicked == 13) {
            setItems(it);
            stockListMissingMessage();
        }
    }
    if (it[12] && !ResultFileExists(data_, 0)) {
        it[12] = false;
        s.target(10) = 0;
    }
    // Every box is written back, not just the clicked one, as the rules above may have changed
    // others.
    setItems(it);
}

// Lets the user choose a stock list and makes it the checked target. It needs an existing list to
// start from.
void TSelectForm::chooseStockList(bool fromDoubleClick)
{
    TScreenSettings& s = ScreenSettings();
    if (!StockListFileExists(data_, s.Reg.SelectRegCodeNo) || s.Reg.SelectRegCodeNo < 1) {
        stockListMissingMessage();
        return;
    }
    // An unset callback counts as a refusal, as does any result other than 1; checks and flags
    // then stay unchanged.
    if (!ShowKekAddForm || ShowKekAddForm() != 1)
        return;
    TTargetItems it{};
    it[13] = true;
    if (fromDoubleClick)
        for (int b = 1; b <= 14; ++b)
            s.target(b) = 0;
    s.target(11) = 1;
    // The label is built after the dialog, from the number now in the settings.
    BranchListBox->item(13)->setText(TargetItemText(13) +
                                     QStringLiteral("(%1)").arg(s.Reg.SelectRegCodeNo, 3, 10, QLatin1Char('0')));
    setItems(it);
}

// Ends the dialog with a search request, or stays open with a message when no target is chosen.
// Both the stored flags and the visible checks must hold a target.
void TSelectForm::OrgSdButton2Click()
{
    TScreenSettings& s = ScreenSettings();
    bool anyByte = false;
    for (int b = 1; b <= 18; ++b)
        anyByte = anyByte || s.target(b);
    const TTargetItems it = items();
    const bool anyItem = std::any_of(it.begin(), it.end(), [](bool b) { return b; });
    if (!anyByte || !anyItem) {
        ShowInfoMessage(QStringLiteral("確認"), QStringLiteral("対象銘柄が選択されていません"),
                        QStringLiteral("対象銘柄を選択して下さい"),
                        QStringLiteral("対象銘柄の選択は右上のチェックボックスで行います"), 1, true);
        return;
    }
    const int row = JknListGrid->Row();
    // The row is tested again here because Enter can start the search from anywhere in the window.
    if (row < 1 || row > catalogue_.Count || !usable(row))
        return;
    CurrentConditionNumber = catalogue_.Entries[size_t(row - 1)].Number;
    // Counts from 1, like the bars of a slot; with no line chosen it is 1. The next line keeps it
    // for the file slot, where JknListGridClick finds it again.
    DateIndex = std::max(DateListBox->currentRow(), 0) + 1;
    s.Reg.ShHon[size_t(fileSlot_ - 1)] = DateIndex;
    s.SelectedConditionNumber = CurrentConditionNumber;
    storePlace();
    SetModalResult(mrOk);
}

void TSelectForm::cancel()
{
    // An unset number tells the caller that no search was requested.
    CurrentConditionNumber = kUnset;
    storePlace();
    SetModalResult(mrCancel);
}

// Saves the window's place, its splitter sizes and the current condition. It runs on cancel and
// close too, so the next opening starts on the row last selected even without a search.
void TSelectForm::storePlace()
{
    TScreenSettings& s = ScreenSettings();
    TGridRegInfo& g = s.Reg.Grid;
    // Entry 0 is the width of the target panel and entry 1 the height of the upper part, the two
    // sizes placeFromSettings restores.
    g.TableSplitH[0] = TaishoPanel->width();
    g.TableSplitH[1] = UpperSplitter->height();
    g.STableTop = y();
    g.STableLeft = x();
    g.STableHeight = height();
    g.STableWidth = width();
    const int row = JknListGrid->Row();
    if (row >= 1 && row <= catalogue_.Count)
        s.SelectedConditionNumber = catalogue_.Entries[size_t(row - 1)].Number;
}

void TSelectForm::closeEvent(QCloseEvent* e)
{
    // Covers closing by other ways than the two buttons; the place is read before the base class
    // handles the event.
    storePlace();
    BorderlessDialog::closeEvent(e);
}

} // namespace qv::scr
