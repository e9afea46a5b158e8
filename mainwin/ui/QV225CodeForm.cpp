/*
 * Edits the five numbered code lists of the 225 board in one window. A list is read from its file
 * into work_, where each edit is made, and SetDefaultColRow then redraws N225Grid from work_.
 * WriteQV225NCodeFile puts the edited list back into its file. Codes come in by typing, from the
 * hits that Search lists, from the host's board or from a text file. ListChanged records unsaved
 * edits and makes SwitchList and reject ask first. ResultListNo, set together with mrOk, hands the
 * caller the number of the list to use.
 */
#include "mainwin/ui/QV225CodeForm.h"

#include "core/protocol/QVSockRequest.h"
#include "core/vocabulary/MarketDigit.h"
#include "core/numbers/NumberText.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/codes/StockCodes.h"
#include "core/ui/EdgeSizing.h"
#include "core/ui/EditKeyFilters.h"
#include "core/ui/QVInfo.h"
#include "mainwin/ui/CodeFormParts.h"
#include "platform/forms/Fitting.h"
#include "platform/forms/EnterAnswer.h"
#include "platform/grid/StringGrid.h"
#include "platform/text/Sjis.h"

#include <QComboBox>
#include <QFileInfo>
#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <QGuiApplication>
#include <QPushButton>

namespace qv {

namespace {

constexpr int kShownColumns = 3; // list grid columns shown at a time

// Every branch returns exactly two characters, because the grid's OnClick finds the code at offset
// 2 of the cell. The session kind is tested before the market, so kinds 3, 7 and 8 stay blank
// whatever their market is.
QString marketMark(const T225Code& c)
{
    const int k = GetSessionKind(StrToIntZero(c.Code), c.Market);
    if (k == 3 || k == 7 || k == 8)
        return QStringLiteral("  ");
    switch (c.Market) {
    case MarketNumber(TMarketDigit::Tokyo):
        return QStringLiteral("T ");
    case MarketNumber(TMarketDigit::Osaka):
        return QStringLiteral("D ");
    case MarketNumber(TMarketDigit::Nagoya):
        return QStringLiteral("M ");
    case MarketNumber(TMarketDigit::JasdaqHandOff):
        return QStringLiteral("J ");
    case MarketNumber(TMarketDigit::Hercules):
        return QStringLiteral("H ");
    default:
        return QStringLiteral("  ");
    }
}

} // namespace

// The order matters: the controls come first, then their connections, and the first list last,
// since loading it writes to the title, the buttons and the grid. work_.Columns must also be set
// before the first SetDefaultColRow, which sizes the grid by it.
TQV225CodeForm::TQV225CodeForm(TQV225Host& host, const TReplyTables& tables, QWidget* parent)
    : BorderlessDialog(parent), host_(host), tables_(tables)
{
    SetTitle(QStringLiteral("   ２２５ボード　 コード登録"));
    UseInfoPrompts(Ask, Notify);
    Table = tables.CodeNames();
    auto* g = new QVBoxLayout(ContentArea());
    auto* top = new QHBoxLayout;
    // List numbers run from 1 to 5 but QvCode is indexed from 0, so the button of list n is
    // QvCode[n - 1].
    for (int i = 0; i < 5; ++i) {
        auto* b = new QPushButton(QString::number(i + 1));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        QvCode[static_cast<size_t>(i)] = b;
        top->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] { SwitchList(i + 1); });
    }
    top->addWidget(new QLabel(QStringLiteral("登録名")));
    Edittitle = new QLineEdit;
    top->addWidget(Edittitle);
    g->addLayout(top);
    auto* body = new QHBoxLayout;
    g->addLayout(body, 1);
    N225Grid = new TStringGrid;
    N225Grid->setObjectName(QStringLiteral("N225Grid"));
    N225Grid->SetFixedCols(0);
    N225Grid->SetFixedRows(0);
    N225Grid->SetDefaultColWidth(152);
    N225Grid->SetDefaultRowHeight(16);
    body->addWidget(N225Grid, 1);
    N225Grid->OnClick = [this] {
        work_.SelRow = N225Grid->Row();
        work_.SelCol = N225Grid->Col();
        // A cell reads mark, code, space, name, so for "T 1234 ABC" mid(2, 4) gives "1234".
        Edit1->setText(N225Grid->Cell(work_.SelCol, work_.SelRow).mid(2, 4));
        // Marks the text as picked rather than typed, so that the next Search does not take it for
        // a pattern.
        hitInBox_ = true;
    };
    N225Grid->OnMouseDown = [this](TMouseButton b, TShiftState, int x, int y) {
        DragCol = DragRow = kNoCell;
        int col = -1, row = -1;
        N225Grid->MouseToCell(x, y, col, row);
        // A drag starts only on a cell that holds a code. ShGridPoint counts positions from 1,
        // hence the + 1 on both arguments and the <= against the size: with 7 codes, position 7
        // can be dragged and position 8 cannot.
        if (b == mbLeft && col >= 0 && row >= 0 && work_.ShGridPoint(row + 1, col + 1) <= int(work_.Codes.size())) {
            DragCol = col;
            DragRow = row;
        }
    };
    N225Grid->OnMouseUp = [this](TMouseButton, TShiftState, int x, int y) {
        const int fromCol = DragCol, fromRow = DragRow;
        // The drag is forgotten before anything else happens, so a release outside the cells
        // leaves nothing behind for the next one.
        DragCol = DragRow = kNoCell;
        if (fromCol == kNoCell)
            return;
        int col = -1, row = -1;
        N225Grid->MouseToCell(x, y, col, row);
        // Releasing on the starting cell is a plain click and moves nothing.
        if (col >= 0 && row >= 0 && (col != fromCol || row != fromRow))
            ChangeCell(fromCol, fromRow, col, row);
    };

    // Three grid columns show at a time (scrolling goes by three), so the buttons beside keep to
    // their captions' widths.
    N225Grid->setMinimumWidth(N225Grid->WidthForColumns(kShownColumns));
    auto* side = new QGridLayout;
    side->setHorizontalSpacing(4);
    auto mk = [](const char* text, const char* hint = "") {
        auto* b = new TCaptionButton(QString::fromUtf8(text));
        b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        b->setToolTip(QString::fromUtf8(hint));
        return b;
    };
    MoveUpBtn = mk("↑", "選択コードを上に移動します");
    MoveDownBtn = mk("↓", "選択コードを下に移動します");
    Button2 = mk("←", "選択コードを左に移動します");
    Button3 = mk("→", "選択コードを右に移動します");
    Edit1 = new QLineEdit;
    Edit1->setMaxLength(5);
    FitEditToDigits(Edit1, 5);
    Edit1->setFixedWidth(Edit1->minimumWidth());
    ComboBoxMktSel = new QComboBox;
    ComboBoxMktSel->addItems(MarketBoxNames().first(3));
    NameEdit = new QLineEdit;
    SetBtn = mk("セット");
    Button5 = mk("上書き", "左の選択行に上書きします");
    QVSearch1 = mk("検索", "銘柄検索を行います");
    Button6 = mk("指数");
    Button7 = mk("先物");
    Button8 = mk("225ｵﾌﾟｼｮﾝ");
    DeleteBtn = mk("削除", "選択行を削除します");
    Button4 = mk("全削除", "すべてを削除します");
    CodeListGrid = new TStringGrid;
    CodeListGrid->setObjectName(QStringLiteral("CodeListGrid"));
    CodeListGrid->SetColCount(2);
    CodeListGrid->SetFixedCols(0);
    CodeListGrid->SetFixedRows(0);
    CodeListGrid->SetColWidths(0, 60);
    // A clicked hit goes into the code box; a double-click enters it at once.
    CodeListGrid->OnClick = [this] { takeHit(); };
    CodeListGrid->OnDblClick = [this] {
        if (takeHit())
            codeEnter();
    };
    GetListBtn = mk("取り込み", "現在表示中のリストを取り込みます");
    Button1 = mk("保存", "現在の登録内容を保存します");
    InportBT = mk("インポート", "任意のテキストファイルより銘柄コードを取り込みます");
    ExportBT = mk("エクスポート", "現在の登録内容をテキストファイル(CSV形式)に書き出します");
    OkBtn = mk("保存して終了", "現在登録中のリストを保存し前のウィンドウに復帰します");
    CanBtn = mk("終了", "前のウィンドウに復帰します");
    int r = 0;
    side->addWidget(MoveUpBtn, r, 0);
    side->addWidget(MoveDownBtn, r, 1);
    side->addWidget(Button2, r, 2);
    side->addWidget(Button3, r++, 3);
    side->addWidget(new QLabel(QStringLiteral("コード")), r, 0);
    side->addWidget(Edit1, r, 1);
    side->addWidget(new QLabel(QStringLiteral("市場")), r, 2);
    side->addWidget(ComboBoxMktSel, r++, 3);
    side->addWidget(new QLabel(QStringLiteral("銘柄名")), r, 0);
    side->addWidget(NameEdit, r++, 1, 1, 3);
    side->addWidget(SetBtn, r, 0);
    side->addWidget(Button5, r++, 1);
    side->addWidget(QVSearch1, r, 0);
    side->addWidget(Button6, r, 1);
    side->addWidget(Button7, r, 2);
    side->addWidget(Button8, r++, 3);
    side->addWidget(DeleteBtn, r, 0);
    side->addWidget(Button4, r++, 1);
    side->addWidget(CodeListGrid, r++, 0, 1, 4);
    int c = 0;
    // The buttons fill two to a row: c = 3 (ExportBT) gives row r + 1 and column 2.
    for (QPushButton* b : {GetListBtn, Button1, InportBT, ExportBT, OkBtn, CanBtn})
        side->addWidget(b, r + c / 2, (c % 2) * 2, 1, 2), ++c; // two to a row, each over two columns
    body->addLayout(side);

    connect(MoveUpBtn, &QPushButton::clicked, this, [this] { move(-1, 0); });
    connect(MoveDownBtn, &QPushButton::clicked, this, [this] { move(1, 0); });
    connect(Button2, &QPushButton::clicked, this, [this] { move(0, -1); });
    connect(Button3, &QPushButton::clicked, this, [this] { move(0, 1); });
    const std::array<QPushButton*, 4> modes{QVSearch1, Button6, Button7, Button8};
    for (int i = 0; i < 4; ++i)
        connect(modes[static_cast<size_t>(i)], &QPushButton::clicked, this, [this, i] { Search(i); });
    // After codeEnter the selected hit, if there is one, goes into the box. With a pattern such as
    // "12*" codeEnter searches and selects the first row, so one press brings the first hit into
    // the box and the next press can enter it.
    connect(SetBtn, &QPushButton::clicked, this, [this] {
        codeEnter();
        const QString hit = CodeListGrid->Cell(0, CodeListGrid->Row());
        if (!hit.trimmed().isEmpty())
            Edit1->setText(HitCellToCode(hit));
    });
    connect(Button5, &QPushButton::clicked, this, [this] {
        const QString t = Edit1->text();
        // Only a text of exactly 4 characters without '*' overwrites the selected cell; a
        // 5-character code goes to Search like a pattern, unlike in codeEnter.
        if (!t.contains(u'*') && t.size() == 4) {
            if (SetCode225(t, true) != CodeEntryResult::Unknown)
                work_.ListChanged = true;
            Edit1->selectAll();
        } else {
            Search(0);
        }
    });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] {
        work_.DeleteSelected();
        SetDefaultColRow();
    });
    connect(Button4, &QPushButton::clicked, this, [this] {
        work_.Codes.clear();
        work_.ListChanged = true;
        SetDefaultColRow();
    });
    connect(GetListBtn, &QPushButton::clicked, this, [this] {
        if (!host_.BoardCodes)
            return;
        // The board's codes replace the edited list, and those beyond k225ListCapacity are dropped
        // from the end. The title stays as it is.
        work_.Codes = host_.BoardCodes();
        if (work_.Codes.size() > static_cast<size_t>(k225ListCapacity))
            work_.Codes.resize(k225ListCapacity);
        changed(true);
        SetDefaultColRow();
    });
    connect(Button1, &QPushButton::clicked, this, &TQV225CodeForm::SaveClick);
    connect(OkBtn, &QPushButton::clicked, this, &TQV225CodeForm::SaveAndCloseClick);
    connect(CanBtn, &QPushButton::clicked, this, &TQV225CodeForm::CloseClick);
    ConnectImportExport(
        this, InportBT, ExportBT, Edittitle, [this] { return EditedListNo; },
        [this](const QString& f) { ImportFile(f); }, [this](const QString& f) { ExportFile(f); });
    // textEdited comes from the user's typing and not from setText. A new title counts as a change
    // only from Columns + 2 codes on: with 4 columns, from the sixth code.
    connect(Edittitle, &QLineEdit::textEdited, this, [this] {
        if (!loading_ && !work_.Codes.empty() && static_cast<int>(work_.Codes.size()) >= work_.Columns + 2)
            changed(true);
    });
    Edit1->installEventFilter(this);
    NameEdit->installEventFilter(this);
    Edittitle->installEventFilter(this);
    // The title, code and name boxes take Enter themselves; elsewhere it is 終了's, the box's end.
    NameAnswer(this, CanBtn, {Edittitle, Edit1, NameEdit});
    // These filters cover pasted text, while eventFilter checks typed keys with the same limits of
    // 5, 12 and 40. Change a limit in both places.
    FilterPastedText(Edit1, [](const QLineEdit* e, char16_t k) { return FilterCodeKey(e, k, 5, true); });
    FilterPastedText(NameEdit, [](const QLineEdit* e, char16_t k) { return LimitEditLength(e, k, 12); });
    FilterPastedText(Edittitle, [](const QLineEdit* e, char16_t k) { return LimitEditLength(e, k, 40); });
    OuterFrame()->installEventFilter(this);
    OuterFrame()->setMouseTracking(true);
    // At least 800 x 600, or what the controls need with the fonts at hand.
    const QSize least = QSize(800, 600).expandedTo(minimumSizeHint());
    setMinimumSize(least);
    // The maximum is widened to the minimum, so a screen smaller than the controls need cannot put
    // the maximum below the minimum.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setMaximumSize(screen->size().expandedTo(least));
    // While Timer1 runs, it calls SaveAndCloseClick again until the host lets the save go on.
    SetUpSaveRetry(Timer1, [this] { SaveAndCloseClick(); });

    work_.Columns = std::max(1, host_.Columns);
    // A choice outside 1 to 5 falls back to list 1. The index into QvCode just below relies on
    // this range.
    EditedListNo = host_.Board225ListChoice >= 1 && host_.Board225ListChoice <= 5 ? host_.Board225ListChoice : 1;
    // Kept apart from EditedListNo, which SwitchList changes, because CloseClick asks whether the
    // list the dialog opened with has been saved.
    openingListNo_ = EditedListNo;
    // setChecked does not emit clicked, so this does not run SwitchList.
    QvCode[static_cast<size_t>(EditedListNo - 1)]->setChecked(true);
    if (QFileInfo::exists(path(EditedListNo))) {
        ReadQV225NCodeFile(EditedListNo);
    } else {
        Edittitle->setText(QStringLiteral("登録銘柄%1").arg(EditedListNo));
        SetDefaultColRow();
    }
    int row = 0, col = 0;
    // NextFreeCell fills row before column, while Set225SGRC takes column before row; both are
    // plain ints, so the compiler would not notice a swap.
    work_.NextFreeCell(row, col);
    Set225SGRC(col, row);
    // Decided once, at opening: without a BoardCodes callback, or with an empty board, there is
    // nothing to take in.
    GetListBtn->setEnabled(host_.BoardCodes && !host_.BoardCodes().empty());
}

// The folder and the file name are joined with no separator put between them.
QString TQV225CodeForm::path(int n) const { return host_.DataFolder + Code225ListFileName(n); }

void TQV225CodeForm::changed(bool enableSave)
{
    // Being unsaved and being able to save are two separate states: ListChanged drives the
    // questions on leaving, while Button1 is what SaveClick switches off and this switches on
    // again.
    work_.ListChanged = true;
    if (enableSave)
        Button1->setEnabled(true);
}

// Loads list n into the controls and work_ but leaves EditedListNo and ListChanged alone; the
// caller sets them. After a failed read the user is told, and whatever Read225CodeList left in the
// list is shown.
void TQV225CodeForm::ReadQV225NCodeFile(int n)
{
    T225CodeList list;
    if (Read225CodeList(path(n), list) == ListFileStatus::Failed)
        TellListUnread(Notify, Code225ListFileName(n));
    loading_ = true;
    Edittitle->setText(list.Title);
    loading_ = false;
    work_.Codes = list.Codes;
    MarkListButton(QvCode, n);
    SetDefaultColRow();
}

// Returns false only when the write failed; the list then counts as changed, so leaving still
// asks. On success the caller clears ListChanged.
bool TQV225CodeForm::WriteQV225NCodeFile()
{
    const ListWrite w = Write225CodeList(path(EditedListNo), Edittitle->text(), work_.Codes);
    if (w == ListWrite::Failed) {
        work_.ListChanged = true;
        TellListUnsaved(Notify, EditedListNo);
        return false;
    }
    // When the write ended in deleting the file, the title is cleared first, so that SetListHint
    // below passes on an empty one.
    if (w == ListWrite::Deleted)
        Edittitle->clear();
    if (host_.SetListHint)
        host_.SetListHint(EditedListNo, Edittitle->text());
    return true;
}

// Rebuilds the whole grid from work_.Codes and does not set the selection, so callers that need a
// certain cell selected call Set225SGRC afterwards. Rows are cleared first because cells past the
// last code would otherwise keep their old text.
void TQV225CodeForm::SetDefaultColRow()
{
    N225Grid->BeginUpdate();
    N225Grid->SetColCount(work_.Columns);
    N225Grid->SetRowCount(work_.RowCount());
    for (int r = 0; r < work_.RowCount(); ++r)
        N225Grid->ClearRow(r);
    for (size_t i = 0; i < work_.Codes.size(); ++i) {
        // A reference, not a copy, because GetCodeName may correct the market of the stored code.
        // The name is therefore looked up before marketMark reads that market.
        T225Code& c = work_.Codes[i];
        const QString name = sjisCut(GetCodeName(tables_, c.Code, c.Market), 12); // an option found under 0 takes 7
        int row = 0, col = 0;
        work_.ShPointGrid(static_cast<int>(i) + 1, row, col);
        N225Grid->SetCell(col, row, marketMark(c) + c.Code.left(4) + u' ' + name);
    }
    N225Grid->EndUpdate();
}

// Moves the grid's selection and the one in work_ together, since move, DeleteSelected and the
// like go by work_. A cell outside the grid leaves both where they were.
void TQV225CodeForm::Set225SGRC(int col, int row)
{
    if (row >= 0 && row < N225Grid->RowCount() && col >= 0 && col < N225Grid->ColCount()) {
        N225Grid->SetRow(row);
        N225Grid->SetCol(col);
        work_.SelRow = row;
        work_.SelCol = col;
    }
}

// Enters text at the market chosen in the box and returns the outcome. Only Added and Overwritten
// redraw the grid; otherwise the text stays selected in Edit1 for the next try.
CodeEntryResult TQV225CodeForm::SetCode225(const QString& text, bool overwrite)
{
    int pos = ComboBoxMktSel->currentIndex();
    const CodeEntryResult r = work_.EnterCode(text, pos, overwrite, KnownCodeCheck(tables_));
    if (r == CodeEntryResult::Unknown)
        TellUnknownCode(Notify);
    if (r != CodeEntryResult::Added && r != CodeEntryResult::Overwritten) {
        Edit1->selectAll();
        return r;
    }
    // EnterCode can change pos to a market for which the box, with its three entries, has no line;
    // such a value is held to the last entry.
    ComboBoxMktSel->setCurrentIndex(std::min(pos, ComboBoxMktSel->count() - 1));
    SetDefaultColRow();
    Set225SGRC(work_.SelCol, work_.SelRow);
    return r;
}

// Splits on the shape of the text: 4 or 5 characters without '*' are entered as a code, and
// anything else, an empty box included, becomes a search.
void TQV225CodeForm::codeEnter()
{
    const QString t = Edit1->text();
    if (!t.contains(u'*') && (t.size() == 4 || t.size() == 5)) {
        // A code the server does not quote stays in the box, selected, for the user to correct.
        if (SetCode225(t, false) == CodeEntryResult::Unknown)
            return;
        work_.ListChanged = true;
        Edit1->clear();
    } else {
        Search(0);
    }
}

// Swaps the selected code with its neighbour and lets the selection follow it. When Swap refuses
// the target, nothing is redrawn or marked as changed.
void TQV225CodeForm::move(int dRow, int dCol)
{
    const int row = work_.SelRow, col = work_.SelCol;
    if (work_.Swap(row, col, row + dRow, col + dCol)) {
        changed(true);
        SetDefaultColRow();
        Set225SGRC(col + dCol, row + dRow);
    }
}

// Ends a drag by swapping the two cells. The parameters come column first, but Swap takes the row
// first.
void TQV225CodeForm::ChangeCell(int col1, int row1, int col2, int row2)
{
    if (!work_.Swap(row1, col1, row2, col2))
        return;
    changed(true);
    SetDefaultColRow();
    Set225SGRC(N225Grid->Col(), N225Grid->Row());
}

int TQV225CodeForm::SizeCommandAtPoint(int x, int y) const
{
    // The corner zones reach 20 pixels past the border, which makes them easier to hit than the
    // border's own width.
    const int zone = kBorderWidth + 20;
    // The qv:: is needed: inside the class the plain name finds this member, which hides the free
    // function.
    return qv::SizeCommandAtPoint(x, y, height() - zone, zone, width() - zone, zone);
}

Qt::CursorShape TQV225CodeForm::SizeCursorAtPoint(int x, int y) const
{
    return qv::SizeCursorAtPoint(x, y, width(), SizeCommandAtPoint(x, y));
}

bool TQV225CodeForm::edgeMouse(QEvent* e)
{
    auto* m = static_cast<QMouseEvent*>(e);
    // The event belongs to the outer frame, so its position is mapped into this window's
    // coordinates, which the size zones use.
    const QPoint p = mapFromGlobal(m->globalPosition().toPoint());
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        const int cmd = m->button() == Qt::LeftButton ? SizeCommandAtPoint(p.x(), p.y()) : 0;
        if (cmd == 0)
            return true;
        // The window system is asked to do the resizing first. Only if it declines is the start
        // recorded and the drag followed by hand in MouseMove.
        if (windowHandle() && windowHandle()->startSystemResize(SizeEdgesForCommand(cmd)))
            return true;
        sizeCommand_ = cmd;
        sizeStart_ = geometry();
        sizeMouse_ = m->globalPosition().toPoint();
        return true;
    }
    case QEvent::MouseMove: {
        if (sizeCommand_ == 0 || !(m->buttons() & Qt::LeftButton)) {
            OuterFrame()->setCursor(SizeCursorAtPoint(p.x(), p.y()));
            return true;
        }
        const QScreen* s = screen();
        // Each step is worked out from the geometry and mouse position at the press, not from the
        // previous step, so stopping at a size limit does not make the edge drift from the mouse.
        setGeometry(FollowedGeometry(sizeStart_, SizeEdgesForCommand(sizeCommand_),
                                     m->globalPosition().toPoint() - sizeMouse_, minimumSize(), maximumSize(),
                                     s ? s->availableGeometry() : QRect()));
        return true;
    }
    case QEvent::MouseButtonRelease:
        sizeCommand_ = 0;
        return true;
    default:
        return false;
    }
}

bool TQV225CodeForm::takeHit()
{
    const QString hit = CodeListGrid->Cell(0, CodeListGrid->Row());
    // Search leaves one blank row when nothing is found, and that row must not empty the code box.
    if (hit.trimmed().isEmpty())
        return false;
    Edit1->setText(HitCellToCode(hit));
    hitInBox_ = true;
    return true;
}

// Mode 0 is the search by the text in the boxes, and 1 to 3 come from Button6, Button7 and
// Button8.
void TQV225CodeForm::Search(int mode)
{
    // A code put into the box by a click is not a pattern to search for.
    if (hitInBox_ && Edit1->text().size() >= 4 && !Edit1->text().contains(u'*'))
        Edit1->clear();
    hitInBox_ = false;
    QVSearch1->setEnabled(false);
    SetBtn->setEnabled(false);
    const auto hits = Search225CodeNames(Table, mode, Edit1->text(), NameEdit->text());
    // The names take the rest of the grid's width.
    CodeListGrid->SetColWidths(
        1, std::max(CodeListGrid->ColWidths(0), CodeListGrid->viewport()->width() - CodeListGrid->ColWidths(0) -
                                                    2 * CodeListGrid->GridLineWidth()));
    // The grid keeps at least one row, cleared below, so an empty result does not show the old
    // first hit.
    CodeListGrid->SetRowCount(std::max<int>(1, static_cast<int>(hits.size())));
    CodeListGrid->ClearRow(0);
    for (size_t i = 0; i < hits.size(); ++i) {
        CodeListGrid->SetCell(0, static_cast<int>(i), hits[i].CodeCell);
        CodeListGrid->SetCell(1, static_cast<int>(i), hits[i].NameCell);
    }
    CodeListGrid->SetRow(0);
    // With no hits セット is off, but Enter in Edit1 still reaches codeEnter.
    SetBtn->setEnabled(!hits.empty());
    QVSearch1->setEnabled(true);
}

void TQV225CodeForm::SwitchList(int n)
{
    if (work_.ListChanged && !AskLeaveChangedList(Ask, EditedListNo, false)) {
        // The click has already moved the check to the new button, so staying means checking the
        // old one again.
        QvCode[static_cast<size_t>(EditedListNo - 1)]->setChecked(true);
        return;
    }
    if (QFileInfo::exists(path(n))) {
        ReadQV225NCodeFile(n);
        int row = 0, col = 0;
        work_.NextFreeCell(row, col);
        Set225SGRC(col, row);
    } else {
        loading_ = true;
        Edittitle->setText(QStringLiteral("登録銘柄%1").arg(n));
        loading_ = false;
        work_.Codes.clear();
        SetDefaultColRow();
        Set225SGRC(0, 0);
    }
    // Set only now because the question above must name the list being left. Clearing ListChanged
    // comes last, as the new content counts as unedited.
    EditedListNo = n;
    work_.ListChanged = false;
}

void TQV225CodeForm::SaveClick()
{
    if (!WriteQV225NCodeFile())
        return; // the old file stays whole and the list stays changed
    work_.ListChanged = false;
    // listSaved_ is indexed by the list number itself, unlike QvCode, which takes the number less
    // 1.
    listSaved_[static_cast<size_t>(EditedListNo)] = true;
    Button1->setEnabled(false);
}

void TQV225CodeForm::SaveAndCloseClick()
{
    // While the host reports that it is not ready, the save is put off and Timer1 brings control
    // back here. A host without the callback counts as ready.
    if (host_.SearchEnabled && !host_.SearchEnabled()) {
        OkBtn->setEnabled(false);
        Timer1.SetEnabled(true); // 終了 or × ends the wait
        return;
    }
    OkBtn->setEnabled(true);
    if (!WriteQV225NCodeFile())
        return; // stays open with the error shown, nothing lost
    work_.ListChanged = false;
    ResultListNo = EditedListNo;
    closing_ = true;
    SetModalResult(mrOk);
}

// Has three ways out. During a pending save it drops the wait and cancels. If the list opened with
// was saved here, it ends with mrOk, so that the caller learns ResultListNo. Otherwise reject asks
// about unsaved edits.
void TQV225CodeForm::CloseClick()
{
    if (Timer1.Enabled()) {
        Timer1.SetEnabled(false);
        OkBtn->setEnabled(true);
        closing_ = true;
        SetModalResult(mrCancel);
        return;
    }
    if (listSaved_[static_cast<size_t>(openingListNo_)]) {
        if (host_.SearchEnabled && !host_.SearchEnabled())
            return;
        ResultListNo = EditedListNo;
        closing_ = true;
        SetModalResult(mrOk);
        return;
    }
    reject();
}

void TQV225CodeForm::showEvent(QShowEvent* e)
{
    BorderlessDialog::showEvent(e);
    // The place is restored only at the first show; showing the window again must not undo a move
    // or resize by the user.
    if (placed_)
        return;
    placed_ = true;
    const TN225RegInfo& r = RegInfo.N225;
    // A Top of -1 stands for no stored place.
    if (r.Top == -1)
        resize(800, 600);
    else
        setGeometry(r.Left, r.Top, r.Width, r.Height);
}

void TQV225CodeForm::done(int r)
{
    // The geometry is taken before the base class closes the window, and showEvent of the next
    // dialog reads it back.
    RegInfo.N225.Top = y();
    RegInfo.N225.Left = x();
    RegInfo.N225.Width = width();
    RegInfo.N225.Height = height();
    BorderlessDialog::done(r);
}

void TQV225CodeForm::reject()
{
    // closing_ is set once leaving has been decided, so the question is not asked a second time.
    if (!closing_ && work_.ListChanged && !AskLeaveChangedList(Ask, EditedListNo, true))
        return;
    // Stops a pending retry, which would otherwise still save after the user chose to leave.
    Timer1.SetEnabled(false);
    closing_ = true;
    BorderlessDialog::reject();
}

bool TQV225CodeForm::ImportFile(const QString& file)
{
    // Cell takes column then row, so the question appears only when the first cell of the second
    // row has text.
    if (!N225Grid->Cell(0, 1).isEmpty() && !AskOverwriteEditedList(Ask))
        return false;
    const TImportResult r = ImportCodesFromText(file);
    if (!ImportRead(r, Notify))
        return false;
    // The old codes go only after the file has been read, so a failed import leaves the list as it
    // was.
    work_.Codes.clear();
    for (const TImportCode& c : r.Codes) {
        const T225Code e{c.Code, c.Market};
        // Code and market are compared together: 1234 twice under market 1 is kept once, while
        // 1234 under markets 1 and 2 gives two entries. The first occurrence sets the order.
        if (std::find(work_.Codes.begin(), work_.Codes.end(), e) == work_.Codes.end())
            work_.Codes.push_back(e);
    }
    changed(true);
    SetDefaultColRow();
    return true;
}

bool TQV225CodeForm::ExportFile(const QString& file)
{
    QStringList lines;
    for (T225Code c : work_.Codes) {
        // GetCodeName gets a copy of the market, so a correction made during the lookup does not
        // reach the line. Code 1234 under market 1 gives "12341,name", or "1234,name" when
        // Exportsw is 1.
        uint8_t m = c.Market;
        QString line = c.Code;
        if (RegInfo.Exportsw != 1)
            line += QString::number(c.Market);
        lines << line + u',' + sjisCut(GetCodeName(tables_, c.Code, m), 12);
    }
    return WriteExportLines(file, lines, Notify);
}

bool TQV225CodeForm::eventFilter(QObject* o, QEvent* e)
{
    // The outer frame resizes the window from its edges; it does not move it.
    if (o == OuterFrame() && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove ||
                              e->type() == QEvent::MouseButtonRelease))
        return edgeMouse(e);
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const char16_t typed = TypedChar(k);
        if (o == Edittitle) {
            // The title keeps to 40 bytes; Enter moves on and Escape does not leave the dialog.
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                focusNextChild();
                return true;
            }
            if (k->key() == Qt::Key_Escape)
                return true;
            // An accepted key falls through to the line edit, which inserts it itself; a refused
            // one is swallowed here.
            if (typed && LimitEditLength(Edittitle, typed, 40) == 0)
                return true;
        }
        // Enter in the code and name boxes acts there; elsewhere it is the dialog's (a push button
        // with the focus takes it).
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && (o == Edit1 || o == NameEdit)) {
            if (o == Edit1)
                codeEnter();
            else
                Search(0);
            return true;
        }
        if ((o == Edit1 || o == NameEdit) && typed) {
            auto* edit = static_cast<QLineEdit*>(o);
            // The filter's answer, which may differ from the typed key, is inserted by hand,
            // replacing any selected text, and the key itself is swallowed so it does not arrive
            // twice. Keys without a character, such as the arrows, pass on to the base class.
            const char16_t ch = o == Edit1 ? FilterCodeKey(edit, typed, 5, true) : LimitEditLength(edit, typed, 12);
            if (ch != 0)
                edit->insert(QString(QChar(ch)));
            return true;
        }
    }
    return BorderlessDialog::eventFilter(o, e);
}

} // namespace qv
