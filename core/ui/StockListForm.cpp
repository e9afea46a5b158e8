/*
 * Shows the numbered stock lists of a folder in a grid and acts on the one chosen. fill loads the
 * rows, drawCell paints them, and 決定 or a double-click runs decide, which in Register mode writes
 * Entries to the chosen list's file and in Target mode makes that list the target. decide ends the
 * dialog with mrOk, ｷｬﾝｾﾙ ends it with mrCancel and changes nothing. ListTitle and Entries have to
 * be set before the user decides.
 */
#include "core/ui/StockListForm.h"

#include "core/codes/StockLists.h"
#include "core/ui/QVInfo.h"
#include "platform/grid/StringGrid.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr TColor kTargetFrame = 7580436;
const char16_t* const kHeads[4] = {u"No", u"登録名", u"作成日", u"登録数"};

} // namespace

// folder_ ends in a slash unless it is empty, because file names are appended to it directly:
// "lists" becomes "lists/", while an empty folder stays empty and does not turn into the root.
TStockListForm::TStockListForm(const QString& folder, int mode, const TListGridLook& look, QWidget* parent)
    : BorderlessDialog(parent),
      folder_(folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/'),
      mode_(mode),
      look_(look)
{
    setObjectName(QStringLiteral("KekAddForm"));
    SetTitle(QStringLiteral("   銘柄登録"));
    auto* l = new QVBoxLayout(ContentArea());
    l->setContentsMargins(4, 4, 4, 4);
    AddRegListGrid = new TStringGrid;
    AddRegListGrid->setObjectName(QStringLiteral("AddRegListGrid"));
    AddRegListGrid->SetColCount(4);
    AddRegListGrid->SetFixedRows(1);
    AddRegListGrid->SetFixedCols(0);
    AddRegListGrid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect);
    AddRegListGrid->SetFont(look_.Font);
    AddRegListGrid->SetDefaultRowHeight(look_.RowHeight);
    for (int c = 0; c < 4; ++c)
        AddRegListGrid->SetColWidths(c, AddRegListGrid->CharsWidth(look_.Blanks[size_t(c)]));
    AddRegListGrid->setMinimumHeight(look_.RowHeight * 12);
    // With default drawing off, drawCell has to paint the background, the frame and the text of
    // each cell.
    AddRegListGrid->SetDefaultDrawing(false);
    AddRegListGrid->OnDrawCell = [this](int c, int r, const TRect&, TGridDrawState) { drawCell(c, r); };
    AddRegListGrid->OnDblClick = [this] { decide(); };
    l->addWidget(AddRegListGrid, 1);
    auto* bar = new QHBoxLayout;
    SaveBtn = new QPushButton(QStringLiteral("決定"));
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    SaveBtn->setToolTip(QStringLiteral("上記の内容で保存します"));
    CloseBtn = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"));
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setToolTip(QStringLiteral("指標の追加・登録処理を終了します"));
    bar->addStretch(1);
    bar->addWidget(SaveBtn);
    bar->addWidget(CloseBtn);
    l->addLayout(bar);
    connect(SaveBtn, &QPushButton::clicked, this, [this] { decide(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    fill();
    // Every column as wide as its title and its widest cell: the user picks a list by its number.
    AddRegListGrid->FitColumnsToTexts();
    AddRegListGrid->setMinimumWidth(AddRegListGrid->WidthForColumns(4));
    // At least 514 wide: columns of 480 need only 496 and get 514, columns of 600 get 616.
    resize(std::max(514, AddRegListGrid->WidthForColumns(4) + 16), 582);
}

void TStockListForm::fill()
{
    const std::vector<TStockListRow> rows = StockListRows(folder_, mode_ == Register ? 1 : 2);
    AddRegListGrid->BeginUpdate();
    // Row 0 holds the titles, so 30 lists need 31 rows. With no lists the grid gets the titles and
    // 999 blank rows.
    AddRegListGrid->SetRowCount(rows.empty() ? 1000 : int(rows.size()) + 1);
    for (int c = 0; c < 4; ++c)
        AddRegListGrid->SetCell(c, 0, QString::fromUtf16(kHeads[c]));
    for (size_t i = 0; i < rows.size(); ++i)
        for (int c = 0; c < 4; ++c)
            AddRegListGrid->SetCell(c, int(i) + 1, rows[i].cells.value(c));
    AddRegListGrid->EndUpdate();
    AddRegListGrid->SetRow(1);
}

void TStockListForm::SelectNumber(int n)
{
    // Looks for the number in the first column, as the row index need not equal it. When no row
    // has it, the selection stays as it was.
    for (int r = 1; r < AddRegListGrid->RowCount(); ++r)
        if (AddRegListGrid->Cell(0, r).trimmed().toInt() == n) {
            AddRegListGrid->SetRow(r);
            // Puts the row at the top unless that would scroll past the end: with 1000 rows and 20
            // visible, row 995 gives top row 980. When all rows fit, the difference is below 1 and
            // the title row's successor is used.
            AddRegListGrid->SetTopRow(
                std::max(1, std::min(r, AddRegListGrid->RowCount() - AddRegListGrid->VisibleRowCount())));
            return;
        }
}

// A blank or non-numeric cell gives 0, which decide takes as no list.
int TStockListForm::currentNumber() const { return AddRegListGrid->Cell(0, AddRegListGrid->Row()).trimmed().toInt(); }

bool AskRegisterOver(int n)
{
    return ShowInfoQuestion(QStringLiteral("上書"), QString::number(n) + QStringLiteral("番へ登録します。"),
                            QStringLiteral("上書きしてもよろしいですか？"));
}

void TStockListForm::decide()
{
    const int n = currentNumber();
    if (mode_ == Register && n >= 1 && n <= 999) {
        // A row marked as free in the name column is written without asking, since there is
        // nothing to overwrite.
        const bool free = AddRegListGrid->Cell(1, AddRegListGrid->Row()).contains(kFreeListText);
        const bool yes = free || AskRegisterOver(n);
        // A list without entries is never written.
        if (yes && !Entries.empty()) {
            const QString path = folder_ + StockListFileName(n);
            if (!WriteStockListText(path, ListTitle, Entries) && ShowIoError)
                ShowIoError(path + QStringLiteral("の書き込みに失敗しました"));
        }
    } else if (mode_ == Target && !TargetCloseOnly && n >= 1 && QFile::exists(folder_ + StockListFileName(n))) {
        SelectRegCodeNo = n;
        ChosenTarget = n;
    }
    // Reached on every path, also after a declined overwrite, so mrOk alone does not tell that a
    // list was written or a target set.
    AfterMgNo = n;
    SetModalResult(mrOk);
}

void TStockListForm::drawCell(int c, int r)
{
    TCanvas& cv = AddRegListGrid->Canvas();
    TRect rect = AddRegListGrid->CellRect(c, r);
    // The cell drawn before may have left the brush at bsClear, which would not fill the
    // background.
    cv.Brush.Style = bsSolid;
    const QString text = AddRegListGrid->Cell(c, r);
    if (r == 0) {
        cv.Brush.Color = clBtnFace;
        cv.FillRect(rect);
        cv.Font.Color = look_.FixedText;
        cv.Brush.Style = bsClear;
        cv.TextOut(rect.Left + 2, rect.Top + 2, text);
        cv.Pen.Color = clGray;
        cv.MoveTo(rect.Right - 1, rect.Top);
        cv.LineTo(rect.Right - 1, rect.Bottom);
        return;
    }
    const bool selected = r == AddRegListGrid->Row();
    // Row 1, the first list, takes OddBack; the selected row's colours override the striping.
    cv.Brush.Color = selected ? look_.SelectedBack : (r % 2 ? look_.OddBack : look_.EvenBack);
    cv.Font.Color = selected ? look_.SelectedText : look_.Text;
    // The test for a number above 0 keeps blank rows, which read as 0, from being marked when no
    // target is set.
    const bool target =
        HighlightTarget && SelectRegCodeNo > 0 && AddRegListGrid->Cell(0, r).trimmed().toInt() == SelectRegCodeNo;
    if (target)
        cv.Font.Color = look_.LightScheme ? clGray : clYellow;
    cv.FillRect(rect);
    if (target) {
        // FrameRect draws with the brush, so its colour may change only after the background is
        // filled. The second frame lies 2 pixels inside the first.
        cv.Brush.Color = kTargetFrame;
        cv.FrameRect(rect);
        cv.FrameRect(TRect{rect.Left + 2, rect.Top + 2, rect.Right - 2, rect.Bottom - 2});
    }
    if (!text.isEmpty()) {
        // A clear brush keeps the text from painting a box over the background and frames.
        cv.Brush.Style = bsClear;
        cv.TextOut(rect.Left + 2, rect.Top + 2, text);
    }
}

} // namespace qv
