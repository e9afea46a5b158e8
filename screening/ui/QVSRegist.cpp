/*
 * A dialog for editing one numbered screening condition, a list of up to twenty indicator rows.
 * rows_ holds the rows being edited and the grid displays them; the input fields hold a candidate
 * row that reaches rows_ through the add and overwrite buttons. Choosing an indicator rebuilds the
 * criterion list, then the period and mode lists, and then fills in that pair's defaults, an order
 * the later steps rely on. A second mode swaps the fields for buttons that assign rows to fuzzy
 * groups. The enabled state of SaveBtn doubles as the "changed" flag: edits set it, saving clears
 * it, and closing asks while it is set.
 */
#include "screening/ui/QVSRegist.h"

#include "core/ui/QVInfo.h"
#include "platform/canvas/Canvas.h"
#include "platform/forms/EnterAnswer.h"
#include "platform/grid/StringGrid.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"
#include "screening/engine/ScreenIndicators.h"
#include "screening/ui/QVSInfo.h"
#include "screening/ui/QVSJHelp.h"
#include "screening/ui/ScreenColours.h"
#include "platform/forms/WidgetColour.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::scr {

namespace {

// Grid and lower panel add up to the same height in both modes, 191 + 165 = 286 + 70 = 356, so
// switching modes moves the border between them without changing the dialog's height. Change them
// together.
constexpr int kGridHeight = 191, kGridHeightFuzzy = 286;
constexpr int kPanel6Height = 165, kPanel6HeightFuzzy = 70;
constexpr int kColWidths[10] = {32, 108, 108, 224, 124, 124, 21, 115, 108, 108};
const char16_t* const kTitles[10] = {u"No",     u"指 標", u"判断基準", u"計算本数", u"下限値",
                                     u"上限値", u"Ｆ",    u"期間",     u"モード１", u"モード２"};

// Colours the field through its palette, since enabling and disabling alone would not give these
// two colours. Callers pair it with setEnabled.
void setFieldColour(QWidget* w, bool enabled)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, toQColor(enabled ? clWhite : clSilver));
    w->setPalette(p);
}

void setLabelColour(QLabel* l, TColor c)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, toQColor(c));
    l->setPalette(p);
}

QLabel* caption(const char16_t* text) { return new QLabel(QString::fromUtf16(text)); }

TBarInput barInput(int indicator)
{
    const TScreenIndicator* row = FindScreenIndicator(indicator);
    // An indicator without a table entry is treated as taking whole bar counts.
    return row ? row->barInput : TBarInput::Whole;
}

} // namespace

QString ConditionGridTitle(int column)
{
    // The table has ten titles, so kConditionGridColumns must not exceed ten. A column outside the
    // range gives an empty string.
    return column >= 0 && column < kConditionGridColumns ? QString::fromUtf16(kTitles[column]) : QString();
}

void FillConditionGridRow(TStringGrid* grid, int r, const TConditionRow& row)
{
    // r is both the grid row and the number handed to the formatter; row 0 holds the titles, so
    // conditions start at 1. Cells beyond the grid's column count are dropped.
    const QStringList cells = FormatConditionRow(r, row);
    for (int c = 0; c < cells.size() && c < grid->ColCount(); ++c)
        grid->SetCell(c, r, cells[c]);
}

TRegistForm::TRegistForm(TScreenData& data, int conditionNumber, int infoRow, QWidget* parent)
    : BorderlessDialog(parent, false), data_(data), number_(conditionNumber)
{
    setObjectName(QStringLiteral("RegistForm"));
    SetTitle(QStringLiteral("   条件登録"));
    // The controls must exist before anything below runs, since loading writes straight into them.
    buildControls();
    TourokuNoPanel->setText(Format("%4.3d", {number_}));
    loadCondition();
    // loadCondition has already selected row 1, so an infoRow of 0 or one past the last row simply
    // leaves that selection. A row after the eighth is also scrolled to the top of the grid.
    if (rows_.count > 0 && infoRow >= 1 && infoRow <= rows_.count) {
        selectRow(infoRow);
        if (infoRow > 8)
            JknStringGrid->SetTopRow(infoRow);
        showRowInFields(rows_.rows[size_t(infoRow - 1)]);
    }
    enableRowButtons();
    // A new button starts enabled, which would mean "changed" here; switching it off marks the
    // freshly loaded condition as unchanged.
    SaveBtn->setEnabled(false);
}

TRegistForm::~TRegistForm()
{
    if (help_)
        delete help_.data();
}

void TRegistForm::buildControls()
{
    auto* root = new QVBoxLayout(ContentArea());
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);

    auto* top = new QHBoxLayout;
    top->addWidget(caption(u"登録番号"));
    TourokuNoPanel = new QLabel;
    TourokuNoPanel->setObjectName(QStringLiteral("TourokuNoPanel"));
    TourokuNoPanel->setFrameShape(QFrame::Panel);
    TourokuNoPanel->setFrameShadow(QFrame::Sunken);
    top->addWidget(TourokuNoPanel);
    top->addWidget(caption(u"タイトル"));
    EditTitle = new QLineEdit;
    EditTitle->setObjectName(QStringLiteral("EditTitle"));
    EditTitle->setMinimumWidth(260);
    top->addWidget(EditTitle);
    top->addWidget(caption(u"足種"));
    DWMCB = new QComboBox;
    DWMCB->setObjectName(QStringLiteral("DWMCB"));
    DWMCB->addItems({QStringLiteral("日足"), QStringLiteral("週足"), QStringLiteral("月足"), QStringLiteral("５分足")});
    top->addWidget(DWMCB);
    top->addStretch(1);
    root->addLayout(top);

    JknStringGrid = new TStringGrid;
    JknStringGrid->setObjectName(QStringLiteral("JknStringGrid"));
    JknStringGrid->SetColCount(10);
    // One title row and twenty condition rows; the loops over 1 to 20 in this class rely on this
    // size.
    JknStringGrid->SetRowCount(21);
    JknStringGrid->SetFixedRows(1);
    JknStringGrid->SetFixedCols(0);
    JknStringGrid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect);
    // The column widths add up to 1072; with one pixel of line per column this gives 1082, and the
    // 24 added below brings the minimum width to 1106.
    int total = 0;
    for (int c = 0; c < 10; ++c) {
        JknStringGrid->SetColWidths(c, kColWidths[c]);
        JknStringGrid->SetCell(c, 0, ConditionGridTitle(c));
        total += kColWidths[c] + 1;
    }
    JknStringGrid->setFixedHeight(kGridHeight);
    JknStringGrid->setMinimumWidth(total + 24);
    // Default drawing is off, so cell text and the selection bar appear only through drawCell.
    JknStringGrid->SetDefaultDrawing(false);
    JknStringGrid->OnDrawCell = [this](int c, int r, const TRect&, TGridDrawState) { drawCell(c, r); };
    // Selection can go no further than the first empty row: with three conditions row 4 can be
    // chosen, but row 5 is refused because the indicator cell above it is empty. Row 1 can be
    // chosen even in an empty grid.
    JknStringGrid->OnSelectCell = [this](int, int r, bool& can) {
        if (r > 1 && JknStringGrid->Cell(1, r - 1).trimmed().isEmpty())
            can = false;
    };
    JknStringGrid->OnClick = [this] {
        const int r = selectedRow();
        // A click on the empty row after the last condition leaves the fields as they are, so the
        // values shown can serve as the start of a new row.
        if (r >= 1 && r <= rows_.count)
            showRowInFields(rows_.rows[size_t(r - 1)]);
        enableRowButtons();
    };
    root->addWidget(JknStringGrid);

    Panel6 = new QFrame;
    Panel6->setObjectName(QStringLiteral("Panel6"));
    Panel6->setFixedHeight(kPanel6Height);
    auto* p6 = new QHBoxLayout(Panel6);
    p6->setContentsMargins(0, 0, 0, 0);

    // The input panel and, in its place in the fuzzy mode, the group buttons.
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    Panel7 = new QFrame;
    Panel7->setObjectName(QStringLiteral("Panel7"));
    Panel7->setFrameShape(QFrame::StyledPanel);
    auto* g = new QGridLayout(Panel7);
    g->setContentsMargins(4, 2, 4, 2);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(1);
    ShihyouCB = new QComboBox;
    ShihyouCB->setObjectName(QStringLiteral("ShihyouCB"));
    ShihyouCB->addItems(IndicatorNameTable());
    ShihyouCB->setMaxVisibleItems(20);
    KijyunCB = new QComboBox;
    KijyunCB->setObjectName(QStringLiteral("KijyunCB"));
    KijyunCB->setMaxVisibleItems(20);
    g->addWidget(caption(u"指標"), 0, 0, 1, 2);
    g->addWidget(ShihyouCB, 1, 0, 1, 2);
    g->addWidget(caption(u"判断基準"), 0, 2, 1, 2);
    g->addWidget(KijyunCB, 1, 2, 1, 2);
    g->addWidget(caption(u"期間"), 0, 4);
    // A condition row stores three periods. The fourth list is filled like the others but is given
    // the value 0 in both places that set it, which keeps it disabled.
    for (int k = 0; k < 4; ++k) {
        KikanCB[size_t(k)] = new QComboBox;
        KikanCB[size_t(k)]->setObjectName(QStringLiteral("KikanCB%1").arg(k + 1));
        KikanCB[size_t(k)]->setMaxVisibleItems(20);
        g->addWidget(KikanCB[size_t(k)], 1, 4 + k);
    }
    ModeCB1 = new QComboBox;
    ModeCB1->setObjectName(QStringLiteral("ModeCB1"));
    ModeCB2 = new QComboBox;
    ModeCB2->setObjectName(QStringLiteral("ModeCB2"));
    for (QComboBox* cb : {ModeCB1, ModeCB2})
        cb->setMinimumContentsLength(16);
    g->addWidget(caption(u"モード１"), 2, 0);
    g->addWidget(ModeCB1, 3, 0);
    g->addWidget(caption(u"モード２"), 2, 1);
    g->addWidget(ModeCB2, 3, 1);
    UpDownEdit1 = new QLineEdit;
    UpDownEdit1->setObjectName(QStringLiteral("UpDownEdit1"));
    UpDownEdit2 = new QLineEdit;
    UpDownEdit2->setObjectName(QStringLiteral("UpDownEdit2"));
    for (QLineEdit* e : {UpDownEdit1, UpDownEdit2}) {
        e->setAlignment(Qt::AlignRight);
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(15, u'9')));
    }
    g->addWidget(caption(u"下限値"), 2, 2);
    g->addWidget(UpDownEdit1, 3, 2);
    g->addWidget(caption(u"上限値"), 2, 3);
    g->addWidget(UpDownEdit2, 3, 3);
    TechAddBtn = new QPushButton(QStringLiteral("追加"));
    TechAddBtn->setObjectName(QStringLiteral("TechAddBtn"));
    g->addWidget(TechAddBtn, 3, 4, 1, 2);
    g->addWidget(caption(u"計算本数"), 4, 0);
    auto* counts = new QHBoxLayout;
    counts->setSpacing(4);
    for (int k = 0; k < 8; ++k) {
        auto* e = new QLineEdit;
        e->setObjectName(QStringLiteral("HonEdit%1").arg(k + 1));
        e->setAlignment(Qt::AlignRight);
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("99999")) + 10);
        HonEdit[size_t(k)] = e;
        counts->addWidget(e);
    }
    counts->addStretch(1);
    g->addLayout(counts, 5, 0, 1, 8);
    leftLayout->addWidget(Panel7);

    FuzzPanel = new QFrame;
    FuzzPanel->setObjectName(QStringLiteral("FuzzPanel"));
    FuzzPanel->setAutoFillBackground(true);
    {
        FillBackground(FuzzPanel, toQColor(clSilver));
    }
    auto* fz = new QHBoxLayout(FuzzPanel);
    fz->setContentsMargins(4, 2, 4, 2);
    fz->addWidget(caption(u"ファジー設定"));
    // Button 0 takes a row out of its group; buttons 1 to 10 carry the full-width letters Ａ to Ｊ,
    // so k = 3 gives Ａ + 2 = Ｃ. Each handler captures its own k by value.
    for (int k = 0; k <= 10; ++k) {
        auto* b = new QPushButton(k == 0 ? QStringLiteral("無") : QString(QChar(char16_t(u'Ａ' + k - 1))));
        b->setObjectName(QStringLiteral("FuzzBtn%1").arg(k, 2, 10, QLatin1Char('0')));
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 16);
        FuzzBtn[size_t(k)] = b;
        fz->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, k] { fuzzyButton(k); });
    }
    fz->addStretch(1);
    FuzzPanel->hide();
    leftLayout->addWidget(FuzzPanel);
    leftLayout->addStretch(1);
    p6->addWidget(left, 1);

    auto* right = new QGridLayout;
    right->setSpacing(4);
    auto button = [](const char16_t* text, const char* name) {
        auto* b = new QPushButton(QString::fromUtf16(text));
        b->setObjectName(QLatin1String(name));
        return b;
    };
    FuzzSetBtn = button(u"ファジー設定", "FuzzSetBtn");
    // Sized for the longer of the button's two captions, so toggleFuzzy can swap them without the
    // layout shifting.
    FuzzSetBtn->setMinimumWidth(FuzzSetBtn->fontMetrics().horizontalAdvance(QStringLiteral("条件登録に戻る")) + 16);
    HelpBtn = button(u"解説", "HelpBtn");
    SaveBtn = button(u"保存", "SaveBtn");
    CloseBtn = button(u"終了", "CloseBtn");
    OverwriteBtn = button(u"上書き", "OverwriteBtn");
    DeleteBtn = button(u"行削除", "DeleteBtn");
    MoveUpBtn = button(u"▲", "MoveUpBtn");
    MoveDownBtn = button(u"▼", "MoveDownBtn");
    right->addWidget(FuzzSetBtn, 0, 0);
    right->addWidget(HelpBtn, 0, 1);
    right->addWidget(SaveBtn, 0, 2);
    right->addWidget(CloseBtn, 0, 3);
    right->addWidget(OverwriteBtn, 1, 0);
    right->addWidget(DeleteBtn, 1, 1);
    right->addWidget(MoveUpBtn, 1, 2);
    right->addWidget(MoveDownBtn, 1, 3);
    auto* rightBox = new QVBoxLayout;
    rightBox->addLayout(right);
    rightBox->addStretch(1);
    p6->addLayout(rightBox);
    root->addWidget(Panel6);
    root->addStretch(1);

    // Handlers.
    connect(DWMCB, &QComboBox::activated, this, [this](int i) {
        barKind_ = i + 1;
        setDirty();
    });
    connect(ShihyouCB, &QComboBox::activated, this, [this] { pairChanged(true); });
    connect(KijyunCB, &QComboBox::activated, this, [this] { pairChanged(false); });
    connect(ModeCB1, &QComboBox::activated, this, [this] { modeChanged(ModeCB1); });
    connect(ModeCB2, &QComboBox::activated, this, [this] { modeChanged(ModeCB2); });
    connect(EditTitle, &QLineEdit::textEdited, this, [this](const QString& t) {
        // The limit of 32 is measured by sjisLength and not by the number of QChars. setText puts
        // the cursor at the end, so its position is restored, held within the shortened text. It
        // does not emit textEdited, so this handler is not entered again.
        if (sjisLength(t) > 32) {
            const int pos = EditTitle->cursorPosition();
            EditTitle->setText(sjisCut(t, 32));
            EditTitle->setCursorPosition(std::min(pos, int(EditTitle->text().size())));
        }
        setDirty();
    });
    connect(TechAddBtn, &QPushButton::clicked, this, [this] { rowButton(0); });
    connect(OverwriteBtn, &QPushButton::clicked, this, [this] { rowButton(1); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { rowButton(2); });
    connect(MoveUpBtn, &QPushButton::clicked, this, [this] { moveButton(true); });
    connect(MoveDownBtn, &QPushButton::clicked, this, [this] { moveButton(false); });
    connect(FuzzSetBtn, &QPushButton::clicked, this, [this] { toggleFuzzy(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { showHelp(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { save(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // Every field takes Enter itself (moves on). The editor has no answer for Enter elsewhere: 保存
    // writes the condition (or deletes it, emptied), which takes the button itself.
    QList<QWidget*> fields{DWMCB,      ShihyouCB, KijyunCB, KikanCB[0],  KikanCB[1],  KikanCB[2],
                           KikanCB[3], ModeCB1,   ModeCB2,  UpDownEdit1, UpDownEdit2, EditTitle};
    for (QLineEdit* e : HonEdit)
        fields << e;
    for (QWidget* w : fields)
        w->installEventFilter(this);
    NameAnswer(this, nullptr, fields);
    // The last two count fields stay disabled: the code that shows values and the code that reads
    // them handle the first six, and checkAllFields skips disabled fields.
    HonEdit[6]->setEnabled(false);
    HonEdit[7]->setEnabled(false);
    setFieldColour(HonEdit[6], false);
    setFieldColour(HonEdit[7], false);
}

// Asks for the panel's own hidden flag. isVisible would also be false while the dialog is not yet
// on screen, as during the constructor.
bool TRegistForm::FuzzyMode() const { return !FuzzPanel->isHidden(); }

void TRegistForm::loadCondition()
{
    for (int r = 1; r <= 20; ++r)
        JknStringGrid->ClearRow(r);
    TConditionRecord rec;
    rows_ = TEditorRows{};
    // A file that cannot be read opens an empty new condition without a message.
    TMessageSink* sink = data_.sink();
    data_.setSink(nullptr);
    const bool read = ReadConditionFile(data_, rec, number_);
    data_.setSink(sink);
    // A readable file with no rows is treated like a missing one and opens as a new condition.
    if (read && rec.RowCount >= 1) {
        EditTitle->setText(rec.title().trimmed());
        // The stored kind is one-based and the list is zero-based. The clamp keeps a damaged or
        // unknown kind from selecting an item that does not exist.
        barKind_ = std::clamp(int(rec.BarKind), 1, kEditorBarKinds);
        DWMCB->setCurrentIndex(barKind_ - 1);
        rows_.count = std::min<int>(rec.RowCount, kConditionRows);
        for (int r = 0; r < rows_.count; ++r)
            rows_.rows[size_t(r)] = rec.Rows[size_t(r)];
        refillGrid();
        selectRow(1);
        showRowInFields(rows_.rows[0]);
        return;
    }
    EditTitle->clear();
    barKind_ = 1;
    DWMCB->setCurrentIndex(0);
    ShihyouCB->setCurrentIndex(0);
    // With no row to show, the first indicator's criterion list and defaults are filled in just as
    // if the user had picked it.
    pairChanged(true);
    selectRow(1);
}

void TRegistForm::fillGridRow(int r) { FillConditionGridRow(JknStringGrid, r, rows_.rows[size_t(r - 1)]); }

void TRegistForm::refillGrid()
{
    JknStringGrid->BeginUpdate();
    // Rows past the count have to be cleared as well: after a deletion the old last row would
    // otherwise remain, and OnSelectCell and enableRowButtons judge by empty cells whether a row
    // holds a condition.
    for (int r = 1; r <= 20; ++r) {
        if (r <= rows_.count)
            fillGridRow(r);
        else
            JknStringGrid->ClearRow(r);
    }
    JknStringGrid->EndUpdate();
}

void TRegistForm::drawCell(int c, int r)
{
    TCanvas& cv = JknStringGrid->Canvas();
    const TRect rect = JknStringGrid->CellRect(c, r);
    cv.Font.Color = clBlack;
    if (r == 0) {
        // The title row is silver, the selected row navy with white text, and the remaining rows
        // alternate: odd ones white, even ones cream.
        cv.Brush.Color = clSilver;
    } else if (r == JknStringGrid->Row()) {
        cv.Brush.Color = clNavy;
        cv.Font.Color = clWhite;
    } else {
        cv.Brush.Color = r % 2 ? clWhite : kCream;
    }
    cv.Brush.Style = bsSolid;
    cv.FillRect(rect);
    // A clear brush lets the text be drawn over the background just filled, without a box of its
    // own.
    cv.Brush.Style = bsClear;
    cv.TextOut(rect.Left + 2, rect.Top + 2, JknStringGrid->Cell(c, r));
    JknStringGrid->DrawRowFocusMark(c, r, rect, cv.Font.Color);
}

int TRegistForm::selectedRow() const { return JknStringGrid->Row(); }

void TRegistForm::selectRow(int r)
{
    // Requests past either end are held to rows 1 to 20, so callers can pass a computed row. The
    // whole grid is redrawn because the highlight spans all columns of both the old and the new
    // row.
    r = std::clamp(r, 1, 20);
    JknStringGrid->SetRow(r);
    JknStringGrid->InvalidateGrid();
}

void TRegistForm::enableRowButtons()
{
    // A row counts as filled when its number cell is not blank. In fuzzy mode the row buttons are
    // left alone, since toggleFuzzy has switched them off, while the group buttons follow the
    // selected row in both modes.
    const bool has = !JknStringGrid->Cell(0, selectedRow()).trimmed().isEmpty();
    if (!FuzzyMode())
        for (QPushButton* b : {MoveDownBtn, MoveUpBtn, OverwriteBtn, DeleteBtn})
            b->setEnabled(has);
    for (QPushButton* b : FuzzBtn)
        b->setEnabled(has);
}

// The id is taken from the item's text and not from its position, so the list's order does not
// have to match the ids.
int TRegistForm::indicator() const { return IdOfItemText(ShihyouCB->currentText()); }
int TRegistForm::criterion() const { return CriterionIdOfText(KijyunCB->currentText()); }

// Rebuilds everything that depends on the chosen pair. The criterion list comes first because the
// mode lists and the defaults read criterion(). The lists must be filled before applyDefaults,
// because showChoice disables a list whose value lies beyond its item count. With a change of
// criterion alone, the criterion list is kept.
void TRegistForm::pairChanged(bool indicatorChanged)
{
    filling_ = true;
    if (indicatorChanged) {
        const int wanted = ShihyouCB->currentIndex() == 14 ? 8 : 0;
        int pos = 0;
        const QStringList items = CriterionItems(indicator(), wanted, &pos);
        KijyunCB->clear();
        KijyunCB->addItems(items);
        // An empty list gets index -1, meaning no selection, instead of a position that does not
        // exist.
        KijyunCB->setCurrentIndex(items.isEmpty() ? -1 : pos);
    }
    fillPeriodLists();
    fillModeLists();
    applyDefaults(true);
    filling_ = false;
}

void TRegistForm::fillPeriodLists()
{
    const int ind = indicator();
    // A financial value of the settlements counts at most ten periods; values per bar count bars.
    const TScreenIndicator* row = FindScreenIndicator(ind);
    const int n = (ind <= 200 || !row || row->valueAt == TValueAt::Bar) ? kMaxBarCount : 10;
    QStringList items;
    // Item i - 1 holds period i, so index + 1 is the period, which showChoice and fields() rely
    // on.
    for (int i = 1; i <= n; ++i)
        items << QStringLiteral("%1").arg(i, 4);
    for (QComboBox* cb : KikanCB) {
        cb->clear();
        cb->addItems(items);
    }
}

void TRegistForm::fillModeLists()
{
    // Refilling drops the current choice, so callers set both modes again afterwards.
    ModeCB1->clear();
    ModeCB1->addItems(ModeItems(indicator(), criterion(), 1));
    ModeCB2->clear();
    ModeCB2->addItems(ModeItems(indicator(), criterion(), 2));
}

// Shows a one-based value in a list, or disables the list when there is nothing to choose. 0 and
// 65535 both mean "not used", and so does a value past the last item: with five items, 3 selects
// index 2, while 6 switches the list off. A value from the criterion's spec is first resolved for
// the current bar kind; one that cannot be resolved becomes 0.
void TRegistForm::showChoice(QComboBox* cb, int value, bool fromSpec)
{
    int v = value;
    if (fromSpec && value != 0 && value != 65535) {
        const auto r = ResolveValueCode(value, barKind_);
        v = r ? r->whole : 0;
    }
    const bool on = v != 0 && v != 65535 && v - 1 < cb->count();
    cb->setCurrentIndex(on ? v - 1 : -1);
    cb->setEnabled(on);
    setFieldColour(cb, on);
}

void TRegistForm::showBarCount(QLineEdit* e, int value, bool fromSpec, int ind)
{
    // For a cumulative indicator a 0 in an existing row is shown as a number; from the spec it
    // still means that the field is not used.
    if (value == 0 && !fromSpec && barInput(ind) == TBarInput::Cumulative) {
        e->setText(Format("%5d", {0}));
        return;
    }
    // An unused field is emptied and disabled, and both matter later: checkAllFields passes over
    // it and fields() reports it as not enabled.
    if (value == 0 || value == 65535) {
        e->clear();
        e->setEnabled(false);
        setFieldColour(e, false);
        return;
    }
    e->setEnabled(true);
    setFieldColour(e, true);
    if (fromSpec) {
        const auto r = ResolveValueCode(value, barKind_);
        e->setText(r->decimal ? Format("%5.3f", {r->value}) : Format("%5d", {r->whole}));
    } else if (barInput(ind) == TBarInput::Thousandths) {
        // These counts are kept as whole thousandths in the row, so a stored 1500 is shown as
        // 1.500.
        e->setText(Format("%5.3f", {value / 1000.0}));
    } else {
        e->setText(Format("%5d", {value}));
    }
}

void TRegistForm::showBounds(int range, double lower, double upper)
{
    // Range 0 means the criterion takes no bounds, so both fields are emptied and disabled.
    // Otherwise the range decides whether both limits are formatted as whole numbers.
    const bool on = range != 0;
    for (QLineEdit* e : {UpDownEdit1, UpDownEdit2}) {
        e->setEnabled(on);
        setFieldColour(e, on);
    }
    if (!on) {
        UpDownEdit1->clear();
        UpDownEdit2->clear();
        return;
    }
    const bool whole = BoundIsWhole(range);
    UpDownEdit1->setText(FormatBound(lower, whole));
    UpDownEdit2->setText(FormatBound(upper, whole));
}

// Fills the fields from the spec of the current pair. In its Word table, entries 0 to 2 give the
// periods, 5 to 10 the bar counts, and 13 and 14 the modes. modeChanged passes false for withModes
// so that the user's modes are not overwritten.
void TRegistForm::applyDefaults(bool withModes)
{
    const int ind = indicator(), crit = criterion();
    const TCriterionSpec* spec = CriterionSpec(ind, crit);
    // A pair without a spec runs through the same steps with a default-built one, so no step below
    // has to test for null.
    static const TCriterionSpec none{};
    const TCriterionSpec& s = spec ? *spec : none;
    for (int k = 0; k < 4; ++k)
        showChoice(KikanCB[size_t(k)], k < 3 ? s.Word[size_t(k)] : 0, true);
    if (withModes) {
        int m1 = s.Word[13];
        // On a cross the band's first list holds only the prices, after its seven lines elsewhere.
        const TScreenIndicator* row = FindScreenIndicator(ind);
        // Taking 7 off moves the position into the shorter list: 9 becomes 2. A value of 7 or less
        // is left as it is.
        if (row && row->bands && (crit == 6 || crit == 7) && m1 > 7)
            m1 -= 7;
        showChoice(ModeCB1, m1, false);
        showChoice(ModeCB2, ind > 200 ? 0 : s.Word[14], false);
    }
    std::vector<uint16_t> codes;
    // The modes have to be set before this point, because the codes are chosen by what the two
    // lists now show; a list without a selection counts as 0. An empty answer falls back to the
    // spec's own counts.
    if (IsModeDependent(ind, crit))
        codes = CrossBarCodes(ind, crit, ModeCB1->currentIndex() + 1, ModeCB2->currentIndex() + 1);
    if (codes.empty())
        codes.assign(s.Word.begin() + 5, s.Word.begin() + 11);
    // The loop below reads six codes, so a shorter answer is filled up with 0, which disables the
    // remaining fields.
    codes.resize(6, 0);
    for (int k = 0; k < 6; ++k)
        showBarCount(HonEdit[size_t(k)], codes[size_t(k)], true, ind);
    const TBoundRange& r = BoundRangeTable(s.boundRange());
    // The starting bounds are the widest the range allows.
    showBounds(s.boundRange(), r.Lowest, r.Highest);
}

// Shows a stored row. The lists are rebuilt in the same order as in pairChanged, but the choices
// then come from the row and not from the spec, so the user sees what was saved and not the
// defaults.
void TRegistForm::showRowInFields(const TConditionRow& row)
{
    filling_ = true;
    // If no item carries the row's indicator id, the first item is selected.
    int item = 0;
    for (int i = 0; i < ShihyouCB->count(); ++i)
        if (IdOfItemText(ShihyouCB->itemText(i)) == row.IndicatorId) {
            item = i;
            break;
        }
    // Has to be set before the criterion list is built, which asks indicator() for the current
    // choice.
    ShihyouCB->setCurrentIndex(item);
    int pos = 0;
    const QStringList items = CriterionItems(indicator(), row.CriterionId, &pos);
    KijyunCB->clear();
    KijyunCB->addItems(items);
    KijyunCB->setCurrentIndex(items.isEmpty() ? -1 : pos);
    fillPeriodLists();
    fillModeLists();
    showChoice(KikanCB[0], row.Period1, false);
    showChoice(KikanCB[1], row.Period2, false);
    showChoice(KikanCB[2], row.Period3, false);
    showChoice(KikanCB[3], 0, false);
    showChoice(ModeCB1, row.Mode1, false);
    showChoice(ModeCB2, row.Mode2, false);
    for (int k = 1; k <= 6; ++k)
        showBarCount(HonEdit[size_t(k - 1)], row.bar(k), false, row.IndicatorId);
    const TCriterionSpec* spec = CriterionSpec(row.IndicatorId, row.CriterionId);
    // Whether bounds apply is decided by the spec, while their values come from the row. A pair
    // without a spec shows none.
    showBounds(spec ? spec->boundRange() : 0, row.lower(), row.upper());
    filling_ = false;
}

void TRegistForm::modeChanged(QComboBox* changed)
{
    const int ind = indicator(), crit = criterion();
    // For a Bollinger pair the choice in one list decides what the other offers: positions 7 to 10
    // bring in set 3, the rest set 2. The other list keeps its position if the new set is long
    // enough and otherwise has no selection.
    if (IsBollingerPair(ind, crit)) {
        QComboBox* other = changed == ModeCB1 ? ModeCB2 : ModeCB1;
        const int keep = other->currentIndex();
        const int shown = changed->currentIndex();
        const bool price = shown >= 7 && shown <= 10;
        other->clear();
        other->addItems(BollingerModeSet(price ? 3 : 2));
        other->setCurrentIndex(keep < other->count() ? keep : -1);
    }
    // Periods, bar counts and bounds go back to the defaults for the new mode, replacing what was
    // typed; the modes themselves stay.
    applyDefaults(false);
}

// Collects the fields as they stand, for BuildRowFromFields. List positions become one-based, so a
// list without a selection gives 0. Counts and bounds are passed as text, which is why the add and
// overwrite buttons run checkAllFields first.
TRowFields TRegistForm::fields() const
{
    TRowFields f;
    f.indicator = indicator();
    f.criterion = criterion();
    for (int k = 0; k < 3; ++k)
        f.periods[size_t(k)] = KikanCB[size_t(k)]->currentIndex() + 1;
    for (int k = 0; k < 6; ++k) {
        f.barCounts[size_t(k)] = HonEdit[size_t(k)]->text();
        f.barCountEnabled[size_t(k)] = HonEdit[size_t(k)]->isEnabled();
    }
    f.mode1 = ModeCB1->currentIndex() + 1;
    f.mode2 = ModeCB2->currentIndex() + 1;
    f.lower = UpDownEdit1->text();
    f.upper = UpDownEdit2->text();
    return f;
}

void TRegistForm::showMessage(const TCheckMessage& m)
{
    qv::ShowInfoMessage(m.title, m.line1, m.line2, QString(), m.icon, true);
}

void TRegistForm::focusField(QLineEdit* e)
{
    e->setFocus();
    // Removes the padding that eventFilter adds when a field loses focus. The selection comes last
    // because setText would drop it.
    e->setText(e->text().trimmed());
    e->selectAll();
}

// Checks one field by number: 1 to 8 are the bar counts, 9 the lower and 10 the upper bound. A
// bound is checked together with the text of the other one. The strict check runs before a row is
// stored and leaves a passing field's text alone; the other runs on Enter and also rewrites the
// text in its standard format.
bool TRegistForm::checkField(int n, bool strict)
{
    QLineEdit* e = n <= 8 ? HonEdit[size_t(n - 1)] : n == 9 ? UpDownEdit1 : UpDownEdit2;
    const QString other = n == 9 ? UpDownEdit2->text() : n == 10 ? UpDownEdit1->text() : QString();
    const TFieldCheck r = CheckFieldValue(n, e->text(), strict, indicator(), criterion(), other);
    // The message and the result are separate, so a field may pass and still show a notice.
    if (r.message)
        showMessage(*r.message);
    if (!r.passed) {
        focusField(e);
        return false;
    }
    if (!strict) {
        if (n <= 8) {
            e->setText(barInput(indicator()) == TBarInput::Thousandths ? Format("%5.3f", {r.value})
                                                                       : Format("%5d", {r.count}));
        } else {
            const TCriterionSpec* s = CriterionSpec(indicator(), criterion());
            const int range = s ? s->boundRange() : 0;
            // For ranges 26 to 29 the text is kept as typed, apart from outer blanks, instead of
            // being formatted as a number.
            if (range >= 26 && range <= 29)
                e->setText(e->text().trimmed());
            else
                e->setText(FormatBound(r.value, BoundKeyIsWhole(range)));
        }
    }
    return true;
}

bool TRegistForm::checkAllFields()
{
    for (int n = 1; n <= 10; ++n) {
        QLineEdit* e = n <= 8 ? HonEdit[size_t(n - 1)] : n == 9 ? UpDownEdit1 : UpDownEdit2;
        // Stops at the first failing field, so the user gets one message and the focus stays on
        // the field to correct.
        if (e->isEnabled() && !checkField(n, true))
            return false;
    }
    return true;
}

void TRegistForm::setDirty() const { SaveBtn->setEnabled(true); }

void TRegistForm::rowButton(int tag)
{
    const int sel = selectedRow();
    if (tag == 0) {
        // Nothing is stored until every enabled field has passed; on failure checkField has
        // already moved the focus to the field concerned.
        if (!checkAllFields())
            return;
        const int next = rows_.Add(sel, BuildRowFromFields(fields()));
        // Adding may shift the rows below, so the whole grid is refilled, whereas overwriting
        // below redraws a single row.
        refillGrid();
        selectRow(next);
    } else if (tag == 1) {
        if (sel > rows_.count + 1 || !checkAllFields())
            return;
        if (!rows_.Overwrite(sel, BuildRowFromFields(fields())))
            return;
        fillGridRow(sel);
        JknStringGrid->InvalidateGrid();
    } else {
        if (JknStringGrid->Cell(0, sel).trimmed().isEmpty() || !rows_.Delete(sel))
            return;
        refillGrid();
        setDirty();
        // Deleting leaves here, so the focus does not jump to the indicator list as it does after
        // adding or overwriting, where the next entry is expected.
        return;
    }
    ShihyouCB->setFocus();
    setDirty();
}

void TRegistForm::moveButton(bool up)
{
    const int sel = selectedRow();
    if (sel < 1)
        return;
    const int to = up ? rows_.MoveUp(sel) : rows_.MoveDown(sel);
    if (to == sel)
        return;
    // Moving up from the empty row after the last condition changes just the selection: with three
    // rows and row 4 selected, 4 <= 3 fails, so nothing is redrawn and the condition is not marked
    // as changed.
    const bool swapped = (up && sel <= rows_.count) || !up;
    if (swapped) {
        for (int r : {sel, to})
            if (r <= rows_.count)
                fillGridRow(r);
        setDirty();
    }
    selectRow(to);
}

void TRegistForm::toggleFuzzy()
{
    // Read once before the panels change, because FuzzyMode() would give the opposite answer after
    // setVisible.
    const bool entering = FuzzPanel->isHidden();
    // Panel7 also holds the add button, so no row can be added, replaced, moved or deleted while
    // groups are being assigned.
    for (QWidget* w : std::initializer_list<QWidget*>{Panel7, HelpBtn, MoveUpBtn, MoveDownBtn, OverwriteBtn, DeleteBtn})
        w->setEnabled(!entering);
    Panel7->setVisible(!entering);
    FuzzPanel->setVisible(entering);
    FuzzSetBtn->setText(entering ? QStringLiteral("条件登録に戻る") : QStringLiteral("ファジー設定"));
    Panel6->setFixedHeight(entering ? kPanel6HeightFuzzy : kPanel6Height);
    JknStringGrid->setFixedHeight(entering ? kGridHeightFuzzy : kGridHeight);
}

void TRegistForm::fuzzyButton(int group)
{
    const int sel = selectedRow();
    // The selection can stand on the empty row after the last condition, which has no entry in
    // rows_ to change.
    if (sel < 1 || sel > rows_.count)
        return;
    rows_.rows[size_t(sel - 1)].FuzzyGroup = uint8_t(group);
    const QString letter = FuzzyLetter(group);
    JknStringGrid->SetCell(6, sel, letter.isEmpty() ? QString() : sjisPadLeft(letter, 2));
    // Moves on to the next row, so groups can be assigned down the list by repeated presses. With
    // three rows, a press on row 3 moves to row 4, where the check above ignores a further press.
    selectRow(std::min(sel + 1, 20));
    setDirty();
}

void TRegistForm::save()
{
    // Saving a condition with no rows left deletes its file.
    if (rows_.count == 0) {
        DeleteNumberedFile(data_, number_, 1);
    } else {
        // This notice is for information and does not stop the save. The question after it can:
        // declining returns before anything is written, and SaveBtn stays enabled.
        if (const auto notice = TurnoverNotice(rows_, barKind_))
            qv::ShowInfoMessage(notice->title, notice->line1, notice->line2, QString(), notice->icon, true);
        if (HasLoneFuzzyGroup(rows_) &&
            !AskYesNo(QStringLiteral("ファジー設定について"),
                      QStringLiteral("ファジー設定が完了していません、１つのグループに２つ以上の条件を"),
                      QStringLiteral("ファジー設定して下さい、このまま保存しますか？")))
            return;
        const TConditionRecord rec = RecordForSave(rows_, EditTitle->text(), DWMCB->currentIndex() + 1);
        // The groups in the record may differ from those in the editor, so they are copied back
        // and the grid refilled to show what is being saved.
        for (int r = 0; r < rows_.count; ++r)
            rows_.rows[size_t(r)].FuzzyGroup = rec.Rows[size_t(r)].FuzzyGroup;
        refillGrid();
        WriteConditionFile(data_, rec, number_);
    }
    // Runs whether the condition was written or deleted.
    DeleteNumberedFile(data_, number_, 2);
    // Called after the file work, so a listener that reads the condition again finds the new
    // state. It is optional and may be unset.
    if (OnSaved)
        OnSaved(number_);
    SaveBtn->setEnabled(false);
}

void TRegistForm::showHelp()
{
    if (!help_) {
        // Owned by the editor: it stands over the modal editor and takes input while the editor is open.
        help_ = new TJHelpForm(this);
        // Closing must not destroy the window, because the same one is used for the next page.
        help_->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    const int i = indicator(), c = criterion();
    // Open already, it comes over the editor again (the editor may have gone to another monitor).
    BringForwardOver(help_, this);
    // The page is named after the current pair: indicator 12 with criterion 3 opens
    // QVHELP12_3.HTML.
    help_->ShowHelpPage(HelpBaseAddress + QStringLiteral("QVHELP%1_%2.HTML").arg(i).arg(c),
                        IndicatorName(i) + QStringLiteral("  ") + CriterionName(c));
}

void TRegistForm::done(int result)
{
    // Declining the question returns without calling the base class, and that is what keeps the
    // dialog open. The help window is closed only once it is settled that the editor goes.
    if (SaveBtn->isEnabled() && !AskYesNo(QStringLiteral("終了確認"), QStringLiteral("指標内容は更新されています。"),
                                          QStringLiteral("保存せずに終了してもよろしいですか？"))) {
        setLabelColour(CloseMark(), clAqua);
        return;
    }
    if (help_)
        help_->close();
    BorderlessDialog::done(result);
}

bool TRegistForm::comboKey(QComboBox* cb, QChar ch)
{
    const int k = int(std::find(KikanCB.begin(), KikanCB.end(), cb) - KikanCB.begin());
    if (k < 4 && ch.isDigit()) {
        // Typed digits build up a number: with 1 shown, typing 2 gives 12. If the list is shorter
        // than that, the digit starts afresh, so with ten items the result is 2. A result of 0
        // changes nothing. Lists other than the four periods ignore the character.
        int n = (QString::number(cb->currentIndex() + 1) + ch).toInt();
        if (n > cb->count())
            n = ch.digitValue();
        if (n > 0 && n <= cb->count())
            cb->setCurrentIndex(n - 1);
    }
    return true; // every typed character is swallowed
}

void TRegistForm::comboEnter(QComboBox* cb)
{
    // Says where Enter goes when the next list is disabled: the first mode, then the first bar
    // count, then the lower bound, then the add button. fromMode1 leaves the first mode out, so
    // Enter there cannot land on the same list again.
    auto fallback = [this](bool fromMode1) {
        if (!fromMode1 && ModeCB1->isEnabled())
            ModeCB1->setFocus();
        else if (HonEdit[0]->isEnabled())
            HonEdit[0]->setFocus();
        else if (UpDownEdit1->isEnabled())
            UpDownEdit1->setFocus();
        else
            TechAddBtn->setFocus();
    };
    auto next = [&](QWidget* w, bool fromMode1 = false) {
        if (w->isEnabled())
            w->setFocus();
        else
            fallback(fromMode1);
    };
    if (cb == DWMCB)
        ShihyouCB->setFocus();
    else if (cb == ShihyouCB)
        KijyunCB->setFocus();
    else if (cb == KijyunCB)
        next(KikanCB[0]);
    else if (cb == KikanCB[0])
        next(KikanCB[1]);
    else if (cb == KikanCB[1])
        next(KikanCB[2]);
    else if (cb == KikanCB[2])
        next(KikanCB[3]);
    else if (cb == KikanCB[3])
        next(ModeCB1);
    else if (cb == ModeCB1)
        next(ModeCB2, true);
    else
        fallback(false);
}

void TRegistForm::focusNextField(int after)
{
    // Uses the same numbers as checkField, 1 to 8 for counts and 9 and 10 for bounds. Disabled
    // fields are skipped, and after the last one the focus goes to the add button.
    for (int n = after + 1; n <= 10; ++n) {
        QLineEdit* e = n <= 8 ? HonEdit[size_t(n - 1)] : n == 9 ? UpDownEdit1 : UpDownEdit2;
        if (e->isEnabled()) {
            e->setFocus();
            return;
        }
    }
    TechAddBtn->setFocus();
}

// Returns true when the key is to be swallowed. Enter moves on only if the field passes its check;
// otherwise checkField has put the focus back on it.
bool TRegistForm::editKey(QLineEdit* e, QChar ch)
{
    const bool enter = ch == u'\r';
    // The search gives 8 for an edit that is not a bar count, so anything from 8 on is one of the
    // two bounds.
    const int hon = int(std::find(HonEdit.begin(), HonEdit.end(), e) - HonEdit.begin());
    if (hon < 8) {
        if (enter) {
            if (checkField(hon + 1, false))
                focusNextField(hon + 1);
            return true;
        }
        const bool ok = ch == u'\b' || ch.isDigit() || (ch == u'.' && barInput(indicator()) == TBarInput::Thousandths);
        return !ok;
    }
    const bool lower = e == UpDownEdit1;
    if (enter) {
        if (checkField(lower ? 9 : 10, false)) {
            if (lower)
                UpDownEdit2->setFocus();
            else
                TechAddBtn->setFocus();
        }
        return true;
    }
    const TCriterionSpec* s = CriterionSpec(indicator(), criterion());
    const int range = s ? s->boundRange() : 0;
    // A bound may be negative, so the minus sign is let through here but not in the bar counts.
    // The decimal point depends on the criterion's range.
    const bool ok = ch == u'\b' || ch.isDigit() || ch == u'-' || (ch == u'.' && !BoundKeyIsWhole(range));
    return !ok;
}

bool TRegistForm::eventFilter(QObject* o, QEvent* e)
{
    auto* edit = qobject_cast<QLineEdit*>(o);
    auto* combo = qobject_cast<QComboBox*>(o);
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        QChar ch;
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            ch = u'\r';
        else if (k->key() == Qt::Key_Backspace)
            ch = u'\b';
        else if (!k->text().isEmpty() && k->text().at(0).unicode() >= 32)
            ch = k->text().at(0);
        // Keys that give no printable character, such as the arrows and Tab, go on to the base
        // class.
        if (ch.isNull())
            return BorderlessDialog::eventFilter(o, e);
        if (edit == EditTitle) {
            setDirty();
            if (ch == u'\r') {
                // In fuzzy mode the indicator list is hidden with its panel, so Enter leaves the
                // focus on the title.
                if (!FuzzyMode())
                    ShihyouCB->setFocus();
                return true;
            }
            return BorderlessDialog::eventFilter(o, e);
        }
        if (combo) {
            if (ch == u'\r')
                comboEnter(combo);
            else
                comboKey(combo, ch);
            // Swallowing the key also keeps the combo box's own search by typed letter from
            // changing the selection.
            return true;
        }
        if (edit)
            return editKey(edit, ch);
    } else if (e->type() == QEvent::MouseButtonPress && edit && edit != EditTitle && edit->isEnabled()) {
        edit->setFocus(Qt::MouseFocusReason);
        edit->setText(edit->text().trimmed());
        edit->selectAll();
        // The press is not passed on, because the field's own handling would place the cursor and
        // undo the selection. A click therefore selects the whole value for replacement.
        return true;
    } else if (e->type() == QEvent::FocusOut && edit && edit != EditTitle) {
        const int hon = int(std::find(HonEdit.begin(), HonEdit.end(), edit) - HonEdit.begin());
        // Pads the value on leaving, to 5 for counts and 13 for bounds. Trimming first keeps the
        // padding from growing each time, and an empty field stays empty. The event then continues
        // to the base class.
        if (!edit->text().isEmpty())
            edit->setText(sjisPadLeft(edit->text().trimmed(), hon < 8 ? 5 : 13));
    }
    return BorderlessDialog::eventFilter(o, e);
}

} // namespace qv::scr
