/*
 * Lets the user edit two colour sets in a dialog, one tab each, where a grid row pairs a swatch
 * with the place that uses it. Constant tables turn a row into colour numbers, which index the
 * colour array of that page's working record. A click changes working_ at once and, for the page
 * matching the display state, also fires OnRecolor. stored_ is written only by OK and by the reset
 * button. Leaving another way after a change asks first, then puts back the working colours saved
 * at construction.
 */
#include "viewer/ui/XKVColor.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/ui/QVInfo.h"
#include "platform/canvas/Canvas.h"
#include "platform/forms/Input.h"
#include "platform/forms/EnterAnswer.h"
#include "platform/grid/StringGrid.h"

namespace qv::viewer {

namespace {

struct Item {
    const char16_t* name;
    int color;
};
// Table order is row order on screen, so moving an entry moves its row. A number may occur in both
// tables, such as 7, without clashing, because each page has its own colour record.
constexpr Item kPage0[] = {{u"基本フォント", 7},
                           {u"行背景1", 0},
                           {u"行背景2", 1},
                           {u"選択行フォント", 30},
                           {u"前回選択行フォント", 29},
                           {u"表示種別選択行背景", 2},
                           {u"解説文タイトル", 31},
                           {u"解説文内容", 32},
                           {u"解説文背景", 33}};
constexpr Item kPage1[] = {{u"基本フォント", 7},
                           {u"行背景1", 0},
                           {u"行背景2", 1},
                           {u"選択行背景", 2},
                           {u"コード銘柄名（貸借）", 3},
                           {u"コード銘柄名（非貸借）", 4},
                           {u"新高値", 24},
                           {u"新安値", 25},
                           {u"ストップ高値", 20},
                           {u"ストップ安値", 21}};

// Row 0 is the heading, so row r maps to index r - 1: page 0, row 4 gives the fourth entry, colour
// 30. The heading, rows past the end and unknown pages give null, which callers must check.
const Item* item(int page, int row)
{
    if (page == 0 && row >= 1 && row <= int(std::size(kPage0)))
        return &kPage0[row - 1];
    if (page == 1 && row >= 1 && row <= int(std::size(kPage1)))
        return &kPage1[row - 1];
    return nullptr;
}

} // namespace

// The first number is the one whose colour is shown and offered for editing; a chosen colour is
// written to all of them. An empty result means the row has no colour.
std::vector<int> TColorForm::ColorNumbers(int page, int row)
{
    const Item* i = item(page, row);
    if (!i)
        return {};
    // The base font also sets both selected-font colours.
    if (i->color == clValueSameFont)
        return {clValueSameFont, clSelectBaseFont, clSelectSameFont};
    return {i->color};
}

QString TColorForm::PlaceName(int page, int row)
{
    const Item* i = item(page, row);
    return i ? QString::fromUtf16(i->name) : QString();
}

// One more than the table size to leave room for the heading: 9 entries give 10 rows on page 0, 10
// give 11 on page 1.
int TColorForm::RowCount(int page) { return page == 0 ? int(std::size(kPage0)) + 1 : int(std::size(kPage1)) + 1; }

TColorForm::TColorForm(std::array<TColorRec, 4>& stored, std::array<TColorRec, 4>& working, int displayState,
                       QWidget* parent)
    : QDialog(parent), stored_(stored), working_(working), state_(displayState)
{
    setObjectName(QStringLiteral("ColorForm"));
    setWindowTitle(QStringLiteral("　色調設定"));
    // The backup must be taken before the next two lines overwrite the working colours, or
    // closeEvent would have nothing earlier to restore.
    backup_ = {working_[0], working_[1]};
    working_[0] = stored_[0];
    working_[1] = stored_[1];
    PickColor = [this](uint32_t& color) {
        const QColor c = QColorDialog::getColor(QColor::fromRgb(ToRgb(color)), this);
        // A cancelled colour dialog returns an invalid QColor; color then stays untouched and
        // false tells ChooseColor to stop.
        if (!c.isValid())
            return false;
        color = uint32_t(RGB(c.red(), c.green(), c.blue()));
        return true;
    };
    Ask = [](const QString& t, const QString& l1, const QString& l2) { return ShowInfoQuestion(t, l1, l2); };
    auto* v = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    for (int page = 0; page < 2; ++page) {
        auto* g = new TStringGrid(PageControl);
        g->setObjectName(page == 0 ? QStringLiteral("ColorSetGrid01") : QStringLiteral("ColorSetGrid02"));
        g->SetColCount(2);
        g->SetFixedCols(0);
        g->SetRowCount(RowCount(page));
        g->SetColWidths(0, 55);
        g->SetColWidths(1, 285);
        g->Cells[0][0] = QStringLiteral("設定色");
        g->Cells[1][0] = QStringLiteral("設定箇所");
        for (int r = 1; r < RowCount(page); ++r)
            g->Cells[1][r] = PlaceName(page, r);
        // With default drawing off, draw() has to paint the whole cell, background and lines
        // included.
        g->SetDefaultDrawing(false);
        g->OnDrawCell = [this, page](int c, int r, const TRect&, TGridDrawState) { draw(page, c, r); };
        g->OnMouseUp = [this, page, g](TMouseButton b, TShiftState, int x, int y) {
            int c = 0, r = 0;
            g->MouseToCell(x, y, c, r);
            // The column is not tested, so a click on the place name opens the picker just like
            // one on the swatch.
            if (b == mbLeft && r >= 1)
                ChooseColor(page, r);
        };
        g->setMinimumSize(55 + 285 + 24, g->DefaultRowHeight() * (RowCount(page) + 1));
        PageControl->addTab(g, page == 0 ? QStringLiteral("条件名") : QStringLiteral("結果画面"));
        // draw() and ChooseColor() reach the grid through this slot, so it must be filled before
        // the first paint or click.
        Grids[size_t(page)] = g;
    }
    PageControl->setCurrentIndex(state_ == 1 ? 1 : 0);
    v->addWidget(PageControl, 1);
    auto* h = new QHBoxLayout;
    DefaultButton = new QPushButton(QStringLiteral("初期状態に戻す"), this);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    h->addWidget(DefaultButton);
    h->addStretch(1);
    h->addWidget(OKButton);
    h->addWidget(CancelButton);
    v->addLayout(h);
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { close(); });
    connect(DefaultButton, &QPushButton::clicked, this, [this] { DefaultButtonClick(); });
    NameAnswer(this, OKButton);
}

void TColorForm::draw(int page, int col, int row)
{
    TStringGrid* g = Grids[size_t(page)];
    TCanvas& cv = g->Canvas();
    const TRect rect = g->CellRect(col, row);
    cv.Font = g->Font();
    if (row == 0) {
        cv.Brush.Color = RGB(0xF0, 0xF0, 0xF0);
        cv.FillRect(rect);
        cv.Font.Style = fsBold;
        cv.TextOut(rect.Left + 2, rect.Top + 2, g->Cell(col, row));
    } else {
        cv.Brush.Color = row == g->Row() ? TColor(0xCCCCCC) : clWhite;
        cv.FillRect(rect);
        if (col == 0) {
            const std::vector<int> n = ColorNumbers(page, row);
            cv.Brush.Color = n.empty() ? clWhite : TColor(working_[size_t(page)].c[size_t(n.front())]);
            // Inset by 4 on each side, so the row background filled above stays visible as a frame
            // around the swatch.
            cv.FillRect(TRect{rect.Left + 4, rect.Top + 4, rect.Right - 4, rect.Bottom - 4});
        } else {
            cv.TextOut(rect.Left + 2, rect.Top + 2, g->Cell(col, row));
        }
    }
    // Only the right and bottom edges are drawn, inside the cell; the neighbours above and to the
    // left supply the other two.
    cv.Pen.Color = clBlack;
    cv.MoveTo(rect.Right - 1, rect.Top);
    cv.LineTo(rect.Right - 1, rect.Bottom);
    cv.MoveTo(rect.Left, rect.Bottom - 1);
    cv.LineTo(rect.Right, rect.Bottom - 1);
    g->DrawRowFocusMark(col, row, rect, clBlack);
}

void TColorForm::ChooseColor(int page, int row)
{
    const std::vector<int> n = ColorNumbers(page, row);
    if (n.empty())
        return;
    uint32_t color = working_[size_t(page)].c[size_t(n.front())];
    if (!PickColor || !PickColor(color))
        return;
    // The mask keeps the low 24 bits, so 0x12345678 would be stored as 0x345678.
    for (int k : n)
        working_[size_t(page)].c[size_t(k)] = color & 0xFFFFFFu;
    Changed = true;
    Grids[size_t(page)]->InvalidateGrid();
    // Edits on the other tab repaint only their own grid, since that page is not the one given by
    // the display state.
    if (page == state_ && OnRecolor)
        OnRecolor();
}

void TColorForm::OKButtonClick()
{
    stored_[0] = working_[0];
    stored_[1] = working_[1];
    // Set before accept() so that a close event arriving from here on finds ok_ true and skips the
    // question about unsaved changes.
    ok_ = true;
    accept();
}

void TColorForm::DefaultButtonClick()
{
    if (!Ask(QStringLiteral("確認"), QStringLiteral("初期状態に戻します。"), QStringLiteral("よろしいですか？")))
        return;
    // The reset covers all four stored records, though only the first two can be edited here. It
    // writes stored_ directly and ends the dialog, so Cancel cannot take it back.
    for (int s = 0; s < 4; ++s)
        DefaultColorScheme(s, stored_[size_t(s)]);
    working_[0] = stored_[0];
    working_[1] = stored_[1];
    if (OnRecolor)
        OnRecolor();
    ok_ = true;
    accept();
}

void TColorForm::reject()
{
    // Escape and "ｷｬﾝｾﾙ" go through the close question.
    close();
}

// Ends the dialog through done() and not the base handler, which would call reject(), and that
// calls close() again.
void TColorForm::closeEvent(QCloseEvent* e)
{
    if (ok_ || !Changed) {
        e->accept();
        done(ok_ ? QDialog::Accepted : QDialog::Rejected);
        return;
    }
    if (!Ask(QStringLiteral("確認"), QStringLiteral("変更点があります"),
             QStringLiteral("保存しなくてもよろしいですか？"))) {
        // Answering no keeps the dialog open with the edits and Changed intact, so the next
        // attempt asks again.
        e->ignore();
        return;
    }
    // Restore first, then notify, so that OnRecolor runs with the old colours back in place.
    working_[0] = backup_[0];
    working_[1] = backup_[1];
    if (OnRecolor)
        OnRecolor();
    e->accept();
    done(QDialog::Rejected);
}

} // namespace qv::viewer
