/*
 * Edits numbered stock lists, each kept in a file of its own, and tells the caller through Outcome
 * what became of the board's list. A list button goes through SetReadCodelist and CodeReadandSet,
 * which fill work_ from the file, and DrawCodeListGrid then shows work_ in the grid and the entry
 * boxes. Edits change work_ first and are redrawn from it, so the grid is never the source of a
 * stock. Saving runs through WriteCodeListSet, whose writeFailed_ must be looked at before the
 * dialog may close. The ways out meet in finish.
 */
#include "mainwin/ui/CodeForm.h"

#include "core/protocol/QVSockRequest.h"
#include "core/vocabulary/MarketDigit.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/codes/StockCodes.h"
#include "core/vocabulary/ViewNo.h"
#include "core/ui/EditKeyFilters.h"
#include "core/ui/QVInfo.h"
#include "mainwin/ui/CodeFormParts.h"
#include "platform/canvas/Canvas.h"
#include "platform/forms/Fitting.h"
#include "platform/forms/ButtonFocus.h"
#include "platform/grid/StringGrid.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qv {

// Static, so a dialog opened from a chart or company view comes up with the list edited last in
// this run. From other views the constructor replaces it with the board's list.
int TCodeForm::EditedListNo = 1;
// Handed to work_ before an entry and copied back after it. Being static, it also carries over to
// the next dialog.
bool TCodeForm::TakeLimits = false;

namespace {

// Indexed by AlarmItem 0-2, in the same order as the entries of ComboBoxMethod. Other values mean
// no item, so check the range before indexing.
const char* const kItemNames[3] = {"現在値", "出来高", "前日比"};

// Session kinds 3, 7 and 8 read 優先 whatever their market digit is. The digit then shows only in
// the code box, as the fifth character.
QString marketName(const TRegStockRec& s)
{
    const int k = GetSessionKind(s.CodeNo, s.Market);
    if (k == 3 || k == 7 || k == 8)
        return QStringLiteral("優先");
    return MarketChoiceName(s.Market);
}

} // namespace

// The controls are all built and connected before the first list is loaded at the end, because the
// load redraws the grid and sets the boxes, labels and buttons. The host and the tables are kept
// by reference and must outlive the dialog.
TCodeForm::TCodeForm(TCodeFormHost& host, const TReplyTables& tables, QWidget* parent)
    : BorderlessDialog(parent), host_(host), tables_(tables)
{
    SetTitle(QStringLiteral("   ボード ・ 一覧表示　 コード登録"));
    UseInfoPrompts(Ask, Notify);
    auto* g = new QGridLayout(ContentArea());
    auto* buttons = new QGridLayout;
    // Two rows of 25: i = 25 lands in row 1, column 0 and opens list 26. The buttons exclude each
    // other, so a click has already moved the check mark when SetReadCodelist runs.
    for (int i = 0; i < 50; ++i) {
        auto* b = new QPushButton(QString::number(i + 1));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setFixedWidth(26);
        SpeedButton[static_cast<size_t>(i)] = b;
        buttons->addWidget(b, i / 25, i % 25);
        connect(b, &QPushButton::clicked, this, [this, i] { SetReadCodelist(i + 1); });
    }
    g->addLayout(buttons, 0, 0, 1, 6);
    Edittitle = new QLineEdit;
    g->addWidget(new QLabel(QStringLiteral("登録名")), 1, 0);
    g->addWidget(Edittitle, 1, 1, 1, 3);
    CodeListGrid = new TStringGrid;
    CodeListGrid->setObjectName(QStringLiteral("CodeListGrid"));
    CodeListGrid->SetColCount(7);
    CodeListGrid->SetRowCount(31);
    CodeListGrid->SetFixedRows(1);
    CodeListGrid->SetFixedCols(0);
    const char* heads[7] = {"NO", "ｺｰﾄﾞ", "銘柄名", "市場", "上限値", "下限値", "対象"};
    const int widths[7] = {20, 36, 100, 36, 84, 84, 47};
    for (int c = 0; c < 7; ++c) {
        CodeListGrid->SetCell(c, 0, QString::fromUtf8(heads[c]));
        CodeListGrid->SetColWidths(c, widths[c]);
    }
    CodeListGrid->FitColumnsToTexts(); // each title whole
    CodeListGrid->OnClick = [this] { gridClick(); };
    CodeListGrid->SetDefaultDrawing(false);
    CodeListGrid->OnDrawCell = [this](int c, int r, const TRect& rect, TGridDrawState state) {
        TCanvas& cv = CodeListGrid->Canvas();
        cv.Font.Color = clBlack;
        if (r == 0) {
            cv.Brush.Color = clBtnFace;
        } else {
            // Odd rows are white and even rows tinted. The tests below override this in order: the
            // selected row is navy, otherwise a limit cell that has fired is grey, and column 0 is
            // navy in all stock rows, which is why its text is silver or white.
            cv.Brush.Color = r % 2 ? clWhite : clInfoBk;
            if (c == 0 || r > PendingMaxDispBoardCount)
                cv.Font.Color = clSilver; // beyond the board's capacity: not shown on the board
            if (r == work_.Selected) {
                cv.Brush.Color = clNavy;
                cv.Font.Color = clWhite;
            } else if (r <= static_cast<int>(work_.Stocks.size())) {
                // FiredState 1 marks the upper limit (column 4), 2 the lower one (column 5) and 3
                // both. Other values, such as the 255 set by GetListClick, mark neither.
                const uint8_t fired = work_.Stocks[static_cast<size_t>(r - 1)].FiredState;
                if ((c == 4 && (fired == 1 || fired == 3)) || (c == 5 && (fired == 2 || fired == 3)))
                    cv.Brush.Color = clGray;
            }
            if (c == 0)
                cv.Brush.Color = clNavy;
        }
        (void)state;
        cv.FillRect(rect);
        cv.Brush.Style = bsClear;
        cv.TextOut(rect.Left + 2, rect.Top + 2, CodeListGrid->Cell(c, r));
        CodeListGrid->DrawRowFocusMark(c, r, rect, r == work_.Selected ? clWhite : clBlack);
    };
    g->addWidget(CodeListGrid, 2, 0, 8, 4);
    WarningLabel = new QLabel(QStringLiteral("現在の表示銘柄数は30銘柄です。銀色表示の銘柄は表示されません。"));
    WarningLabel->hide();
    g->addWidget(WarningLabel, 10, 0, 1, 6);

    ComboBoxMktSel = new QComboBox;
    // The box holds only the first three market names, so code that sets its index has to bring
    // higher positions back into range.
    ComboBoxMktSel->addItems(MarketBoxNames().first(3));
    CodeEdit = new QLineEdit;
    Button2 = new QPushButton(QStringLiteral("?"));
    SetBtn = new QPushButton(QStringLiteral("セット"));
    ComboBoxMethod = new QComboBox;
    ComboBoxMethod->addItems({QStringLiteral("現在値"), QStringLiteral("出来高"), QStringLiteral("前日比")});
    MaximumEdit = new QLineEdit;
    MinimumEdit = new QLineEdit;
    // 11 is also the width the values are padded to when a box loses the focus, so a padded value
    // fits exactly.
    MaximumEdit->setMaxLength(11);
    MinimumEdit->setMaxLength(11);
    FitEditToDigits(MaximumEdit, 11);
    FitEditToDigits(MinimumEdit, 11);
    auto* side = new QGridLayout;
    side->addWidget(new QLabel(QStringLiteral("市場")), 0, 0);
    side->addWidget(ComboBoxMktSel, 0, 1);
    side->addWidget(new QLabel(QStringLiteral("銘柄コード")), 1, 0);
    side->addWidget(CodeEdit, 1, 1);
    side->addWidget(Button2, 1, 2);
    side->addWidget(SetBtn, 1, 3);
    side->addWidget(new QLabel(QStringLiteral("上下限値の対象")), 2, 0);
    side->addWidget(ComboBoxMethod, 2, 1);
    side->addWidget(new QLabel(QStringLiteral("上限値")), 3, 0);
    side->addWidget(MaximumEdit, 3, 1);
    side->addWidget(new QLabel(QStringLiteral("下限値")), 4, 0);
    side->addWidget(MinimumEdit, 4, 1);
    auto mk = [](const char* text, const char* hint) {
        auto* b = new QPushButton(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(hint));
        return b;
    };
    MoveUpBtn = mk("▲移動", "選択行を上に移動します");
    MoveDownBtn = mk("▼移動", "選択行を下に移動します");
    OvWriteBtn = mk("上書き", "入力銘柄を左の選択行に上書きします");
    DeleteBtn = mk("削除", "選択行を削除します");
    GetListBtn = mk("取り込み", "現在表示中のリストを取り込みます");
    Button1 = mk("保存", "現在の登録内容を保存します");
    InportBT = mk("インポート", "任意のテキストファイルより銘柄コードを取り込みます");
    ExportBT = mk("エクスポート", "現在の登録内容をテキストファイル(CSV形式)に書き出します");
    OkBtn = mk("保存して終了", "現在登録中のリストを保存して前のウィンドウに復帰します");
    CanBtn = mk("終了", "前のウィンドウに復帰します");
    int row = 5;
    for (QPushButton* b :
         {MoveUpBtn, MoveDownBtn, OvWriteBtn, DeleteBtn, GetListBtn, Button1, InportBT, ExportBT, OkBtn, CanBtn})
        side->addWidget(b, row++, 0, 1, 2);
    // Adding the side layout to the dialog's layout makes its buttons children of the dialog. It
    // has to come before the findChildren loop, which would otherwise miss them.
    g->addLayout(side, 1, 4, 9, 2);
    // Every field takes Enter itself (moves on or sets the code), so no button answers it from
    // elsewhere: 終了, the box's end, is the only one that could, and none is drawn as the default.
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b != CanBtn)
            MarkToolButton(b);
    for (QWidget* w : std::initializer_list<QWidget*>{Edittitle, CodeListGrid, ComboBoxMktSel, CodeEdit, ComboBoxMethod,
                                                      MaximumEdit, MinimumEdit})
        KeepsEnter(w);

    connect(SetBtn, &QPushButton::clicked, this, [this] {
        // Set before the call because SetCodeOne passes the flag on to work_. 上書き and Enter in the
        // code box use the flag as the entry before left it.
        TakeLimits = true;
        SetCodeOne(false);
    });
    connect(OvWriteBtn, &QPushButton::clicked, this, [this] { SetCodeOne(true); });
    connect(MoveUpBtn, &QPushButton::clicked, this, [this] {
        work_.MoveUp();
        Button1->setEnabled(true);
        DrawCodeListGrid();
    });
    connect(MoveDownBtn, &QPushButton::clicked, this, [this] {
        work_.MoveDown();
        Button1->setEnabled(true);
        DrawCodeListGrid();
    });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] {
        // The selection may stand on the empty row after the last stock: with 5 stocks and row 6
        // selected nothing is deleted and the save button stays as it is.
        if (work_.Selected <= static_cast<int>(work_.Stocks.size())) {
            work_.DeleteSelected();
            Button1->setEnabled(true);
        }
        DrawCodeListGrid();
    });
    connect(GetListBtn, &QPushButton::clicked, this, &TCodeForm::GetListClick);
    connect(Button1, &QPushButton::clicked, this, &TCodeForm::SaveClick);
    connect(OkBtn, &QPushButton::clicked, this, &TCodeForm::SaveAndCloseClick);
    connect(CanBtn, &QPushButton::clicked, this, &TCodeForm::CloseClick);
    connect(Button2, &QPushButton::clicked, this, [this] {
        if (host_.OpenSearch)
            host_.OpenSearch(host_);
    });
    // The list number is passed as a function because the user can change lists while the dialog
    // is open.
    ConnectImportExport(
        this, InportBT, ExportBT, Edittitle, [this] { return EditedListNo; },
        [this](const QString& f) { ImportFile(f); }, [this](const QString& f) { ExportFile(f); });
    // A new title counts as a change only when the first row holds a stock, so retitling an empty
    // list brings up no question on leaving. loading_ keeps titles set during a load out of this.
    connect(Edittitle, &QLineEdit::textEdited, this, [this] {
        if (!loading_ && !CodeListGrid->Cell(1, 1).isEmpty()) {
            Button1->setEnabled(true);
            work_.ListChanged = true;
        }
    });
    // activated comes only from the user's choice, not from setCurrentIndex, so redrawing a row
    // does not wipe its limits here. Old limits make no sense for another item, and item 1 (出来高)
    // takes no lower limit.
    connect(ComboBoxMethod, &QComboBox::activated, this, [this](int i) {
        MaximumEdit->clear();
        MinimumEdit->clear();
        MinimumEdit->setEnabled(i != 1);
    });
    CodeEdit->installEventFilter(this);
    ComboBoxMktSel->installEventFilter(this);
    ComboBoxMethod->installEventFilter(this);
    CodeListGrid->installEventFilter(this);
    MaximumEdit->installEventFilter(this);
    MinimumEdit->installEventFilter(this);
    Edittitle->installEventFilter(this);
    // Pasted text keeps to what the keys may type.
    FilterPastedText(CodeEdit, [](const QLineEdit* e, char16_t k) { return FilterCodeKey(e, k, 5, false); });
    for (QLineEdit* limit : {MaximumEdit, MinimumEdit})
        FilterPastedText(limit, [this](const QLineEdit* e, char16_t k) { return LimitKey(e, k); });
    FilterPastedText(Edittitle, [](const QLineEdit* e, char16_t k) { return LimitEditLength(e, k, 40); });
    // The designed size, or more when the controls need it with the fonts at hand.
    ContentArea()->setMinimumSize(QSize(693, 480).expandedTo(ContentArea()->minimumSizeHint()));

    // The timer repeats the save that SaveAndCloseClick had to put off because the board was
    // updating or the file was in use.
    SetUpSaveRetry(Timer1, [this] { SaveAndCloseClick(); });

    // Creation.
    Outcome = 255;
    // 255 means that the board has no list, as SaveAndCloseClick leaves it after clearing the
    // board. Editing then begins with list 1.
    if (host_.BoardListNo == 255)
        host_.BoardListNo = 1;
    // From a chart or company view there is no board list to take over, so 取り込み is disabled and
    // the list edited last is kept.
    const bool chartLike = host_.CurrentView == TViewNo::Chart || host_.CurrentView == TViewNo::Company;
    if (chartLike)
        GetListBtn->setEnabled(false);
    else
        EditedListNo = host_.BoardListNo;
    // The number indexes SpeedButton on the next line, so it must be in range first.
    EditedListNo = std::clamp(EditedListNo, 1, kRegListCount);
    SpeedButton[static_cast<size_t>(EditedListNo - 1)]->setChecked(true);
    SetReadCodelist(EditedListNo);
    // Remembered because the user may go on to other lists: the closing paths need to know whether
    // the list on the board was saved meanwhile.
    openingBoardListNo_ = std::clamp<uint8_t>(host_.BoardListNo, 1, kRegListCount);
    Button1->setEnabled(false);
    SetBtnHint();
    if (chartLike && !host_.HandedCode.isEmpty()) {
        // Only the code is compared, not the market. The search does not stop at a match, so of
        // several rows with the same code the last is selected.
        int found = 0;
        for (size_t i = 0; i < work_.Stocks.size(); ++i)
            if (PadZeroLeft(work_.Stocks[i].Code, 4) == host_.HandedCode.left(4))
                found = static_cast<int>(i) + 1;
        if (found > 0) {
            // Brings the found row into view: row 12 leaves the top at 1, row 18 scrolls to 13,
            // and rows after 20 use 16.
            CodeListGrid->SetTopRow(found > 20 ? 16 : found >= 16 ? found - 5 : 1);
            selectRow(found);
        } else {
            // The code is only offered in the box; it joins the list when the user enters it.
            CodeEdit->setText(host_.HandedCode);
        }
    }
}

// The two parts are joined as they are, with no separator put between them.
QString TCodeForm::listPath(int n) const { return host_.DataFolder + CodeListFileName(n); }

// Replaces work_ by list n without asking about unsaved changes; SetReadCodelist does that first.
// Any status but Ok leaves an empty list with a default title, and only Failed is reported to the
// user.
void TCodeForm::CodeReadandSet(int n)
{
    MarkListButton(SpeedButton, n);
    work_.Stocks.clear();
    TRegCodeList list;
    // Keeps the title handler from taking the loaded title for an edit by the user.
    loading_ = true;
    const ListFileStatus st = ReadRegCodeList(listPath(n), host_.ServerDate, list);
    if (st == ListFileStatus::Ok) {
        Edittitle->setText(list.Title);
        work_.Stocks = list.Stocks;
    } else {
        Edittitle->setText(QStringLiteral("登録銘柄%1").arg(n));
    }
    if (st == ListFileStatus::Failed)
        TellListUnread(Notify, CodeListFileName(n));
    loading_ = false;
    Button1->setEnabled(false);
    const int count = static_cast<int>(work_.Stocks.size());
    // Selects the first empty row, ready for the next entry: 5 stocks select row 6. A full list
    // selects its last row.
    work_.Selected = std::min(count + 1, kRegListCapacity);
    work_.ListChanged = false;
    DrawCodeListGrid();
    // Keeps the end of the list in view: 14 stocks stay at the top, 20 scroll to row 7. 30 stocks
    // use row 16, the same as 29, since no empty row follows them.
    CodeListGrid->SetTopRow(count <= 14 ? 1 : count == 30 ? 16 : count - 13);
}

// The return value only tells whether the list holds stocks: true even after a failed write, false
// for an empty list. Callers have to test writeFailed_ for success.
bool TCodeForm::WriteCodeListSet(int n)
{
    if (work_.Stocks.empty()) {
        // An empty list is written too, so that emptying it reaches the file. ListWritten stays
        // untouched in this case.
        writeFailed_ = WriteRegCodeList(listPath(n), Edittitle->text(), {}) == ListWrite::Failed;
        if (writeFailed_) {
            work_.ListChanged = true;
            TellListUnsaved(Notify, n);
        }
        return false;
    }
    const ListWrite w = WriteRegCodeList(listPath(n), Edittitle->text(), work_.Stocks);
    writeFailed_ = w == ListWrite::Failed;
    if (writeFailed_) {
        // The old file stays whole; the list stays changed so that it can be saved again.
        work_.ListChanged = true;
        TellListUnsaved(Notify, n);
        return true;
    }
    ListWritten = true;
    return true;
}

// Changes to list n, or reloads it when it is already the edited one. Unsaved changes are dropped
// only after the user agrees.
void TCodeForm::SetReadCodelist(int n)
{
    if (work_.ListChanged && !AskLeaveChangedList(Ask, EditedListNo, false)) {
        // The click has already checked the other button, so the mark goes back to the list that
        // stays open.
        SpeedButton[static_cast<size_t>(EditedListNo - 1)]->setChecked(true);
        return;
    }
    EditedListNo = n;
    SpeedButton[static_cast<size_t>(n - 1)]->setChecked(true);
    CodeReadandSet(n);
}

// The clamp lets the arrow keys pass row - 1 or row + 1 without a test: Up in row 1 stays in row
// 1.
void TCodeForm::selectRow(int row)
{
    work_.Selected = std::clamp(row, 1, kRegListCapacity);
    DrawCodeListGrid();
}

// Shows work_ in the grid, then puts the selected row into the entry boxes. Call it after each
// change to work_.Stocks or work_.Selected; text typed into the code box but not yet entered is
// lost.
void TCodeForm::DrawCodeListGrid()
{
    int counted = 0;
    CodeListGrid->BeginUpdate();
    for (int r = 1; r <= kRegListCapacity; ++r) {
        CodeListGrid->SetCell(0, r, QStringLiteral("%1").arg(r, 2, 10, QChar(u'0')));
        TRegStockRec* s =
            r <= static_cast<int>(work_.Stocks.size()) ? &work_.Stocks[static_cast<size_t>(r - 1)] : nullptr;
        // A stock with a blank code looks like an empty row and is not counted, though it keeps
        // its place in work_.Stocks.
        if (!s || s->Code.trimmed().isEmpty()) {
            for (int c = 1; c <= 6; ++c)
                CodeListGrid->SetCell(c, r, QString());
            continue;
        }
        ++counted;
        CodeListGrid->SetCell(1, r, PadZeroLeft(s->Code, 4));
        CodeListGrid->SetCell(2, r, GetCodeName(tables_, s->Code, s->Market));
        CodeListGrid->SetCell(3, r, marketName(*s));
        CodeListGrid->SetCell(4, r, s->Upper == kEmptyValue ? QString() : QStringLiteral("%1").arg(s->Upper, 10));
        CodeListGrid->SetCell(5, r, s->Lower == kEmptyValue ? QString() : QStringLiteral("%1").arg(s->Lower, 10));
        // The item belongs to the limits, so its name shows only when at least one limit is set.
        const bool limits = s->Upper != kEmptyValue || s->Lower != kEmptyValue;
        CodeListGrid->SetCell(
            6, r,
            limits && s->AlarmItem >= 0 && s->AlarmItem <= 2 ? QString::fromUtf8(kItemNames[s->AlarmItem]) : QString());
    }
    CodeListGrid->EndUpdate();
    CodeListGrid->SetRow(work_.Selected);
    const int r = work_.Selected;
    // Column 1 is filled only from an existing stock, so a text there also proves that index r - 1
    // is valid below.
    const bool filled = !CodeListGrid->Cell(1, r).isEmpty();
    if (filled) {
        const TRegStockRec& s = work_.Stocks[static_cast<size_t>(r - 1)];
        const int k = GetSessionKind(s.CodeNo, s.Market);
        // For kinds 3, 7 and 8 the market digit follows the code: code 1234 with market 6 reads
        // 12346. This is why the box accepts five characters.
        CodeEdit->setText(CodeListGrid->Cell(1, r) +
                          (k == 3 || k == 7 || k == 8 ? QString::number(s.Market) : QString()));
        const QStringList names = MarketBoxNames();
        // Positions beyond the box's three entries are brought back to the last one: index 4
        // becomes 2.
        ComboBoxMktSel->setCurrentIndex(std::min<int>(static_cast<int>(names.indexOf(CodeListGrid->Cell(3, r))), 2));
        // A filled row without a limit leaves the text of this box alone; gridClick sets both
        // limit boxes itself after the redraw.
        if (!CodeListGrid->Cell(4, r).isEmpty())
            MaximumEdit->setText(CodeListGrid->Cell(4, r));
        if (!CodeListGrid->Cell(5, r).isEmpty())
            MinimumEdit->setText(CodeListGrid->Cell(5, r));
        ComboBoxMethod->setCurrentIndex(s.AlarmItem >= 0 && s.AlarmItem <= 2 ? s.AlarmItem : 0);
    } else {
        CodeEdit->clear();
        MaximumEdit->clear();
        MinimumEdit->clear();
        ComboBoxMethod->setCurrentIndex(0);
    }
    const int capacity = RegInfo.MaxDispBoardCount;
    // With room for 20 stocks, 21 show the warning and 20 hide it. A capacity of 30 hides it in
    // any case.
    WarningLabel->setVisible(!(capacity == 30 || capacity >= counted));
    WarningLabel->setText(QStringLiteral("現在の表示銘柄数は %1銘柄です。銀色表示の銘柄は表示されません。")
                              .arg(PendingMaxDispBoardCount));
    ExportBT->setEnabled(counted > 0);
}

// Takes the clicked row as the selection and fills the boxes from it. The market is corrected
// before the redraw so that the grid already shows the corrected one.
void TCodeForm::gridClick()
{
    work_.Selected = std::clamp(CodeListGrid->Row(), 1, kRegListCapacity);
    const int r = work_.Selected;
    // Points into work_.Stocks, so a correction reaches the list itself. It stays valid across the
    // redraw, which adds and removes no stocks.
    TRegStockRec* s =
        r <= static_cast<int>(work_.Stocks.size()) && !work_.Stocks[static_cast<size_t>(r - 1)].Code.trimmed().isEmpty()
            ? &work_.Stocks[static_cast<size_t>(r - 1)]
            : nullptr;
    int kind = 0;
    if (s) {
        kind = GetSessionKind(s->CodeNo, s->Market);
        // A stock code does not keep market 6 or 8.
        if (kind != 3 && kind != 7 && kind != 8 &&
            (s->Market == TMarketDigit::Fukuoka || s->Market == TMarketDigit::Sapporo) &&
            IsStockCode(PadZeroLeft(s->Code, 4)))
            s->Market = 0;
    }
    DrawCodeListGrid();
    // The boxes show the clicked row as it is: a row without a limit empties its box, so that
    // 上書き does not carry the limits of the row shown before.
    if (!s) {
        CodeEdit->clear();
        MaximumEdit->clear();
        MinimumEdit->clear();
        ComboBoxMktSel->setCurrentIndex(0);
        ComboBoxMethod->setCurrentIndex(0);
    } else {
        QString code = PadZeroLeft(s->Code, 4);
        int pos = 0;
        // The digit in the code text already names the market for these kinds, so the market box
        // stays on its first entry.
        if (kind == 3 || kind == 7 || kind == 8) {
            code += QString::number(s->Market);
        } else {
            // A market without an entry in the box falls back to the first one.
            pos = BoxPosOfMarket(s->Market);
            if (pos < 0 || pos >= ComboBoxMktSel->count())
                pos = 0;
        }
        CodeEdit->setText(code);
        ComboBoxMktSel->setCurrentIndex(pos);
        ComboBoxMethod->setCurrentIndex(s->AlarmItem >= 0 && s->AlarmItem <= 2 ? s->AlarmItem : 0);
        MaximumEdit->setText(s->Upper == kEmptyValue ? QString() : IntToStrWidth(11, s->Upper));
        MinimumEdit->setText(s->Lower == kEmptyValue ? QString() : IntToStrWidth(11, s->Lower));
    }
    // Setting the index from code does not run the activated handler, so the lower limit box is
    // enabled or disabled here.
    MinimumEdit->setEnabled(ComboBoxMethod->currentIndex() != 1);
}

// Passes the boxes to work_.EnterCode and shows its outcome. Refused and unknown codes stay
// selected for retyping, Nothing leaves the form alone, and a duplicate updates the boxes but
// leaves the grid as it is.
void TCodeForm::SetCodeOne(bool overwrite)
{
    TCodeEntryInput in;
    in.CodeText = CodeEdit->text();
    in.MarketPos = ComboBoxMktSel->currentIndex();
    in.UpperText = MaximumEdit->text();
    in.LowerText = MinimumEdit->text();
    in.ItemPos = ComboBoxMethod->currentIndex();
    in.Known = KnownCodeCheck(tables_);
    work_.TakeLimits = TakeLimits;
    // Cleared first, so that afterwards it speaks for this entry alone. It only ever enables the
    // save button, because earlier changes may still be unsaved.
    work_.SaveEnabled = false;
    const CodeEntryResult r = work_.EnterCode(in, overwrite);
    TakeLimits = work_.TakeLimits;
    if (r == CodeEntryResult::Unknown)
        TellUnknownCode(Notify);
    if (r == CodeEntryResult::Refused || r == CodeEntryResult::Unknown) {
        CodeEdit->selectAll();
        return;
    }
    if (r == CodeEntryResult::Nothing)
        return;
    // EnterCode may have changed the market and the limit texts in the input record, so the boxes
    // are set from it again.
    ComboBoxMktSel->setCurrentIndex(std::min(in.MarketPos, ComboBoxMktSel->count() - 1));
    MaximumEdit->setText(in.UpperText);
    MinimumEdit->setText(in.LowerText);
    if (r == CodeEntryResult::Duplicate) {
        TellCodeListedTwice(Notify);
        return;
    }
    if (work_.SaveEnabled)
        Button1->setEnabled(true);
    DrawCodeListGrid();
}

// Enters a code from the stock search at once, as セット does, but with TakeLimits off.
void TCodeForm::TakeSearchCode(const QString& code)
{
    CodeEdit->setText(code);
    TakeLimits = false;
    SetCodeOne(false);
}

// Reads the titles from the list files, so a new title reaches the hints only after it has been
// saved.
void TCodeForm::SetBtnHint()
{
    for (int n = 1; n <= kRegListCount; ++n)
        SpeedButton[static_cast<size_t>(n - 1)]->setToolTip(ReadCodeListTitle(listPath(n)));
}

// Does nothing while the board's search is disabled; a host without that callback counts as ready.
void TCodeForm::SaveClick()
{
    if (host_.BoardSearchEnabled && !host_.BoardSearchEnabled())
        return;
    // Must be cleared before the write, because WriteCodeListSet sets it again when the write
    // fails.
    work_.ListChanged = false;
    WriteCodeListSet(EditedListNo);
    if (writeFailed_)
        return;
    // Indexed by the list number itself, not by number - 1. CloseClick reads it to decide whether
    // the board has to load its list again.
    listSaved_[static_cast<size_t>(EditedListNo)] = true;
    Button1->setEnabled(false);
    SetBtnHint();
}

// Saves the edited list, brings the board up to date and closes. Timer1 calls it again while the
// save has to wait, so the steps before the write must stand repeating.
void TCodeForm::SaveAndCloseClick()
{
    const int n = EditedListNo;
    const bool busy = host_.BoardSearchEnabled && !host_.BoardSearchEnabled();
    const QString path = listPath(n);
    // Only an existing file can be in use; a list that was never saved goes straight to the write.
    if (busy || (QFileInfo::exists(path) && !IsFileFree(path))) {
        // Wait visibly; 終了 and × stay usable as the way out.
        WarningLabel->setText(busy
                                  ? QStringLiteral("ボードの更新中です。保存を待っています。（終了で中止）")
                                  : QStringLiteral("リストのファイルが使用中です。保存を待っています。（終了で中止）"));
        WarningLabel->show();
        OkBtn->setEnabled(false);
        Timer1.SetEnabled(true);
        return;
    }
    // Undoes the disabling of a wait, so that the button works again if the write fails and the
    // dialog stays open.
    OkBtn->setEnabled(true);
    work_.ListChanged = false;
    const bool wrote = WriteCodeListSet(n);
    if (writeFailed_)
        return; // stays open with the error shown
    Outcome = wrote ? static_cast<uint8_t>(n) : 255;
    // An emptied list other than the board's must not clear the board. With list 3 on the board
    // and list 7 emptied, the outcome is 3 with a reload if list 3 was saved in this dialog, else
    // 254.
    if (n != openingBoardListNo_ && work_.Stocks.empty()) {
        // Ends as 終了 would, without going round again.
        if (listSaved_[openingBoardListNo_] && host_.LoadBoardList) {
            Outcome = openingBoardListNo_;
            host_.LoadBoardList(openingBoardListNo_);
        } else {
            Outcome = 254;
        }
        finish(mrCancel);
        return;
    }
    if (Outcome != 255) {
        if (ListWritten && host_.LoadBoardList)
            host_.LoadBoardList(n);
    } else if (host_.ClearBoard) {
        // Reached when the board's own list was saved empty. The 255 makes the next dialog begin
        // with list 1.
        host_.ClearBoard();
        host_.BoardListNo = 255;
    }
    finish(mrOk);
}

// 終了 has three ways out: it gives up a waiting save, saves and closes without a question when the
// board's list was saved earlier in this dialog so that the board reloads, or leaves after asking
// about unsaved changes.
void TCodeForm::CloseClick()
{
    if (Timer1.Enabled()) {
        Timer1.SetEnabled(false);
        Outcome = 254;
        finish(mrCancel);
        return;
    }
    if (listSaved_[openingBoardListNo_]) {
        SaveAndCloseClick();
        return;
    }
    if (!confirmLeave())
        return;
    Outcome = 254;
    finish(mrCancel);
}

// Unlike 終了 this never saves: the outcome is 254 even if the board's list was saved before. When
// the user chooses to stay, a waiting save goes on.
void TCodeForm::CrossClick()
{
    if (!confirmLeave())
        return;
    Timer1.SetEnabled(false);
    Outcome = 254;
    finish(mrCancel);
}

void TCodeForm::reject()
{
    // Escape or the window system's close: the board keeps what it showed.
    if (closing_) {
        BorderlessDialog::reject();
        return;
    }
    CrossClick();
}

// The question comes only with unsaved changes; otherwise leaving is allowed at once.
bool TCodeForm::confirmLeave() { return !work_.ListChanged || AskLeaveChangedList(Ask, EditedListNo, true); }

void TCodeForm::finish(int mr)
{
    // Set before the modal result, so that a reject arriving during the close goes to the base
    // class instead of asking the user again.
    closing_ = true;
    Timer1.SetEnabled(false);
    SetModalResult(mr);
    // A dialog that is not on the screen gets its result directly.
    if (!isVisible())
        setResult(mr);
}

// Replaces the whole edited list by the stocks on the board, cut to the capacity. The file stays
// as it is until the user saves.
void TCodeForm::GetListClick()
{
    if (!host_.BoardCodes)
        return;
    std::vector<TRegStockRec> codes = host_.BoardCodes();
    if (codes.size() > static_cast<size_t>(kRegListCapacity))
        codes.resize(kRegListCapacity);
    for (TRegStockRec& s : codes) {
        s.CodeNo = static_cast<uint16_t>(StrToIntZero(s.Code));
        // The board's 0 stands for no limit, while the list marks that with kEmptyValue. Left at
        // 0, it would show as a limit of 0.
        if (s.Lower == 0)
            s.Lower = kEmptyValue;
        if (s.Upper == 0)
            s.Upper = kEmptyValue;
        if (s.AlarmItem == kEmptyValue)
            s.AlarmItem = 255;
        // Fired alarms are not taken over, so no limit cell of the new list is grey.
        s.FiredDate = kEmptyValue;
        s.FiredState = 255;
    }
    work_.Stocks = codes;
    work_.ListChanged = true;
    DrawCodeListGrid();
    Button1->setEnabled(true);
}

// The list is cleared only after the user has agreed and the file has been read, so a refusal or a
// failed read returns false with the list untouched.
bool TCodeForm::ImportFile(const QString& path)
{
    if (!AskOverwriteEditedList(Ask))
        return false;
    const TImportResult r = ImportCodesFromText(path);
    if (!ImportRead(r, Notify))
        return false;
    work_.Stocks.clear();
    // Only the first kRegListCapacity codes read are looked at; a duplicate among them is not made
    // up for by a later code.
    for (size_t j = 0; j < r.Codes.size() && j < static_cast<size_t>(kRegListCapacity); ++j) {
        const TImportCode& c = r.Codes[j];
        bool dup = false;
        // The same code in another market is a different stock and stays.
        for (const TRegStockRec& s : work_.Stocks)
            dup = dup || (s.Code == c.Code && s.Market == c.Market);
        if (dup)
            continue;
        TRegStockRec s;
        s.Code = c.Code;
        s.CodeNo = static_cast<uint16_t>(StrToIntZero(c.Code));
        s.Market = c.Market;
        work_.Stocks.push_back(s);
    }
    Edittitle->setText(QFileInfo(path).completeBaseName());
    const int count = static_cast<int>(work_.Stocks.size());
    work_.Selected = std::min(count + 1, kRegListCapacity);
    work_.ListChanged = true;
    DrawCodeListGrid();
    CodeListGrid->SetTopRow(count <= 14 ? 1 : count == 30 ? 16 : count - 13);
    Button1->setEnabled(true);
    return true;
}

// Writes one line for each stock. Code 1301 in market 1 with upper limit 500, no lower limit and
// item 0 gives 13011, the name, 500, an empty field and 現在値. With Exportsw 1 the first field is
// 1301.
bool TCodeForm::ExportFile(const QString& path)
{
    QStringList lines;
    for (TRegStockRec s : work_.Stocks) {
        QString line = s.Code.left(4);
        if (RegInfo.Exportsw != 1)
            line += QString::number(s.Market);
        const bool limits = s.Upper != kEmptyValue || s.Lower != kEmptyValue;
        line += u',' + GetCodeName(tables_, s.Code, s.Market) + u',';
        line += (s.Upper == kEmptyValue ? QString() : QString::number(s.Upper)) + u',';
        line += (s.Lower == kEmptyValue ? QString() : QString::number(s.Lower)) + u',';
        if (limits && s.AlarmItem >= 0 && s.AlarmItem <= 2)
            line += QString::fromUtf8(kItemNames[s.AlarmItem]);
        lines << line;
    }
    return WriteExportLines(path, lines, Notify);
}

// Returns the key when it may be typed, else 0. A minus is accepted only for 前日比. Selected text
// counts as already replaced: a full box of 11 characters with 4 selected has room again.
char16_t TCodeForm::LimitKey(const QLineEdit* edit, char16_t key) const
{
    const QChar c(key);
    const bool allowed = c.isDigit() || (c == u'-' && ComboBoxMethod->currentIndex() == 2);
    return allowed && edit->text().size() - edit->selectedText().size() < 11 ? key : 0;
}

// Returning true swallows the key, so the field and the dialog do not see it. Keys that are let
// through reach the field through the base class call at the end.
bool TCodeForm::eventFilter(QObject* o, QEvent* e)
{
    // A limit box is edited trimmed and shown right-aligned in 11 characters.
    if ((o == MaximumEdit || o == MinimumEdit) && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
        auto* edit = static_cast<QLineEdit*>(o);
        const QString t = edit->text().trimmed();
        if (e->type() == QEvent::FocusIn) {
            edit->setText(t);
            edit->selectAll();
        } else {
            // 500 gets eight spaces in front. Readers of the box therefore trim the text before
            // converting it.
            edit->setText(QStringLiteral("%1").arg(t, 11));
        }
        return false;
    }
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        // A typed key in the choice boxes or the grid only moves on: it changes no choice.
        const char16_t typed = TypedChar(k);
        if ((o == ComboBoxMktSel || o == ComboBoxMethod || o == CodeListGrid) && (enter || typed)) {
            focusNextChild();
            return true;
        }
        if (o == CodeEdit) {
            if (enter) {
                SetCodeOne(false);
                CodeEdit->selectAll();
                return true;
            }
            if (typed) {
                // The filter may return another character than the one typed, so its result is
                // inserted here and the key itself is always swallowed.
                const char16_t ch = FilterCodeKey(CodeEdit, typed, 5, false);
                if (ch)
                    CodeEdit->insert(QString(QChar(ch)));
                return true;
            }
        }
        // The arrows move the grid's selection while the focus stays in the box.
        if ((o == CodeEdit || o == MaximumEdit || o == MinimumEdit) &&
            (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down)) {
            selectRow(work_.Selected + (k->key() == Qt::Key_Up ? -1 : 1));
            return true;
        }
        if (o == MaximumEdit || o == MinimumEdit) {
            auto* edit = static_cast<QLineEdit*>(o);
            // Escape steps back one field here instead of closing the dialog.
            if (k->key() == Qt::Key_Escape) {
                focusPreviousChild();
                return true;
            }
            if (enter) {
                const QString t = edit->text().trimmed();
                if (t.isEmpty())
                    return true;
                bool ok = false;
                const qlonglong v = t.toLongLong(&ok);
                // 2147483646 is the largest value accepted. Text that is no number, such as a lone
                // minus, becomes 0 below.
                if (ok && v >= 2147483647LL) {
                    TellNumberTooLarge(Notify);
                    edit->selectAll();
                } else {
                    edit->setText(QStringLiteral("%1").arg(ok ? v : 0, 11));
                    focusNextChild();
                }
                return true;
            }
            if (typed && LimitKey(edit, typed) == 0)
                return true;
        }
        if (o == Edittitle) {
            if (enter) {
                focusNextChild();
                return true;
            }
            // Swallowed so that Escape in the title does not close the dialog.
            if (k->key() == Qt::Key_Escape)
                return true;
            if (typed && LimitEditLength(Edittitle, typed, 40) == 0)
                return true;
        }
    }
    return BorderlessDialog::eventFilter(o, e);
}

} // namespace qv
