// The optimiser's result pages of TQVMainFrame: the best-result panel, the row-count choice, the
// sixteen technical links, the all-results grid IdxListGrid and the by-technical grid IdxOneGrid
// with their painters, header sorts, hover and chart-cell presses.
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

#include "chart/model/RirarDraw.h"
#include "core/protocol/QVSockTables.h"
#include "core/codes/StockCodes.h"
#include "platform/canvas/Color.h"
#include "platform/canvas/Image.h"
#include "platform/fonts/FontTable.h"
#include "platform/grid/StringGrid.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"
#include "simulation/engine/SimCodes.h"
#include "simulation/ui/QVMainFrame.h"
#include "simulation/ui/SimControls.h"
#include "platform/forms/WidgetColour.h"

namespace qv::sim {

namespace {

// Column titles of the all-results grid in column order; the by-technical grid takes the same
// table without index 1. drawResultCell chooses its two-line header layouts by comparing the
// cell's text, so rewording 個別順位, 目の平均騰落率 or an entry with 間の平均最 also changes how that header is
// drawn.
const char16_t* kListHeads[25] = {u"順位",
                                  u"ﾃｸﾆｶﾙ",
                                  u"ﾊﾟﾗﾒｰﾀ",
                                  u"ﾁｬｰﾄ",
                                  u"平均投資額",
                                  u"実現利益",
                                  u"利益額",
                                  u"損失額",
                                  u"利益率",
                                  u"損失←→利益",
                                  u"売買回数",
                                  u"勝ち数",
                                  u"負け数",
                                  u"勝率",
                                  u"個別順位",
                                  u"間の平均最上昇率",
                                  u"間の平均最下降率",
                                  u"目の平均騰落率",
                                  u"最大利益",
                                  u"最大損失",
                                  u"利益平均",
                                  u"損失平均",
                                  u"損益ﾚｼｵ",
                                  u"利益平均期間",
                                  u"損失平均期間"};
// Pixel widths parallel to kListHeads. The by-technical grid skips index 1, so its first three
// columns are 30, 69 and 55 wide.
constexpr int kListWidths[25] = {30, 100, 69, 55, 100, 100, 100, 100, 55,  83, 55, 55, 50,
                                 50, 30,  95, 95, 95,  100, 100, 100, 100, 65, 75, 75};

// The sorted pair replaces the plain pair in a column whose sort state is not zero, and
// kCurrentRow overrides both. The even and odd members of each pair make the row bands.
constexpr TColor kRowEven = 0x393939, kRowOdd = 0x000000, kSortedEven = 0x864948, kSortedOdd = 0x3A2321,
                 kCurrentRow = 0x808080, kMarkColour = 0x6060FF;

// The list grid's column of a by-technical column (the technical column is missing there).
int listColumn(bool all, int col) { return all || col < 1 ? col : col + 1; }

// Row of sortState_ that belongs to a grid. ShowOptimiserResults and ShowTechnicalResults write
// rows 1 and 3 directly, so these numbers must stay in step with them.
int sortRow(bool all) { return all ? 1 : 3; }

} // namespace

// Reports 0 for unsorted, 1 for ascending (▲) and 2 for descending (▼). A grid or column out of
// range also gives 0, because the bounds are tested before the array is indexed.
int TQVMainFrame::ColumnSortState(int grid, int column) const
{
    if (grid < 0 || grid > 8 || column < 0 || column >= 28)
        return 0;
    return sortState_[static_cast<size_t>(grid)][static_cast<size_t>(column)];
}

// Takes a snapshot of the decimals, mode and kind that the row texts depend on. deferResultRows
// keeps it by value, so rows written later still use the decimals that held when the list was
// filled.
TListTextContext TQVMainFrame::listContext() const
{
    const auto& e = chartData_.engine();
    return TListTextContext{e.PriceDecimals(), e.DisplayDecimals(), runMode_, runKind_};
}

// Builds two sibling pages: the all-results page and the by-technical page, which
// ShowTechnicalResults swaps in. The parent must already have a QVBoxLayout, since its layout is
// cast without a test. Both grids have to exist before writeGridHeaders runs, because it writes to
// both.
void TQVMainFrame::buildResultPages(QWidget* parent)
{
    auto* lay = static_cast<QVBoxLayout*>(parent->layout());
    JobTopPanel = new QWidget(parent);
    JobTopPanel->setObjectName(QStringLiteral("JobTopPanel"));
    auto* top = new QVBoxLayout(JobTopPanel);
    top->setContentsMargins(0, 0, 0, 0);

    // The best result with its chart icon.
    BBSelectBasePanel = new QWidget(JobTopPanel);
    BBSelectBasePanel->setObjectName(QStringLiteral("BBSelectBasePanel"));
    auto* best = new QGridLayout(BBSelectBasePanel);
    best->setContentsMargins(2, 2, 2, 2);
    KName3 = new QLabel(BBSelectBasePanel);
    KName4 = new QLabel(BBSelectBasePanel);
    const auto value = [this](const char* name) {
        auto* l = new QLabel(BBSelectBasePanel);
        l->setObjectName(QString::fromLatin1(name));
        // Room for the widest amount, so a new result never squeezes the panel.
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("▲9,999,999,999円")) + 4);
        return l;
    };
    SNameLabel = value("SNameLabel");
    ParamLabel = value("ParamLabel");
    SprofitLabel = value("SprofitLabel");
    SprofitundLabel = value("SprofitundLabel");
    Pfper = value("Pfper");
    bscountLabel = value("bscountLabel");
    wincountLabel = value("wincountLabel");
    loscountLabel = value("loscountLabel");
    winperLabe = value("winperLabe");
    Image4 = new TImage(BBSelectBasePanel);
    Image4->setObjectName(QStringLiteral("Image4"));
    Image4->setFixedSize(40, 24);
    candlLabel = new TLinkLabel(QStringLiteral("チャート"), BBSelectBasePanel);
    candlLabel->setObjectName(QStringLiteral("candlLabel"));
    const QString captions[] = {
        QStringLiteral("最適テクニカル"), QStringLiteral("パラメータ"), QStringLiteral("実現利益"),
        QStringLiteral("平均投資額"),     QStringLiteral("利益率"),     QStringLiteral("売買回数"),
        QStringLiteral("勝ち数"),         QStringLiteral("負け数"),     QStringLiteral("勝率")};
    // Entry k belongs to caption k above; the two arrays must be changed together.
    QLabel* values[] = {SNameLabel,   ParamLabel,    SprofitLabel,  SprofitundLabel, Pfper,
                        bscountLabel, wincountLabel, loscountLabel, winperLabe};
    best->addWidget(KName3, 0, 0);
    best->addWidget(KName4, 0, 1, 1, 3);
    // Fills three pairs of columns downwards, below the name line in row 0. For k = 4 the row is 1
    // + 4 % 3 = 2, the caption column (4 / 3) * 2 = 2 and the value column 3.
    for (int k = 0; k < 9; ++k) {
        best->addWidget(new QLabel(captions[k], BBSelectBasePanel), 1 + k % 3, (k / 3) * 2);
        best->addWidget(values[k], 1 + k % 3, (k / 3) * 2 + 1);
    }
    best->addWidget(Image4, 1, 6);
    best->addWidget(candlLabel, 2, 6);
    best->setColumnStretch(7, 1);
    BBSelectBasePanel->hide();
    top->addWidget(BBSelectBasePanel);
    // The link and the icon open the same chart. With the last argument true the result is looked
    // up from the stored best technical and parameter, not from the row; the period index 4 counts
    // only during a ranking detail, otherwise ComboBox1 decides.
    connect(candlLabel, &TLinkLabel::clicked, this, [this] { ShowRuleResultChart(1, 1, true, 4, true, true); });
    connect(Image4, &TImage::click, this, [this] { ShowRuleResultChart(1, 1, true, 4, true, true); });

    // Row count and the sixteen technical links with their counts.
    auto* choice = new QHBoxLayout;
    const char16_t* radios[5] = {u"上位10", u"上位30", u"上位50", u"上位100", u"すべて"};
    for (int k = 0; k < 5; ++k) {
        auto* b = new QRadioButton(QString::fromUtf16(radios[k]), JobTopPanel);
        b->setObjectName(QStringLiteral("RadioButton%1").arg(k + 1));
        RadioButtons[static_cast<size_t>(k)] = b;
        choice->addWidget(b);
        // clicked comes from the user's press and not from setChecked, so code can mark a button
        // without changing the grid's row count.
        connect(b, &QRadioButton::clicked, this, [this, k] { SetResultListRows(k); });
    }
    choice->addStretch(1);
    top->addLayout(choice);
    auto* links = new QGridLayout;
    // Technicals are numbered from 1 and URLLabels is indexed by that number. Eight links fill a
    // row, so t = 9 goes to row 1, column 0. Each link starts disabled with a count of 0 until
    // FillResultList finds results for it.
    for (int t = 1; t <= kTechnicals; ++t) {
        auto* l = new TLinkLabel(TechnicalName(t).trimmed() + QStringLiteral("(0)"), JobTopPanel);
        l->setObjectName(QStringLiteral("URLLabel%1").arg(t));
        l->Tag = t;
        l->setEnabled(false);
        URLLabels[static_cast<size_t>(t)] = l;
        links->addWidget(l, (t - 1) / 8, (t - 1) % 8);
        connect(l, &TLinkLabel::clicked, this, [this](int tag) { ShowTechnicalResults(tag); });
    }
    top->addLayout(links);
    auto* caption = new QLabel(QStringLiteral("■診断結果一覧／全テクニカル"), JobTopPanel);
    top->addWidget(caption);
    IdxListGrid = new TStringGrid(JobTopPanel);
    IdxListGrid->setObjectName(QStringLiteral("IdxListGrid"));
    setupResultGrid(IdxListGrid, true);
    top->addWidget(IdxListGrid, 1);
    lay->addWidget(JobTopPanel, 1);

    JobBotPanel = new QWidget(parent);
    JobBotPanel->setObjectName(QStringLiteral("JobBotPanel"));
    auto* bot = new QVBoxLayout(JobBotPanel);
    bot->setContentsMargins(0, 0, 0, 0);
    auto* botHead = new QHBoxLayout;
    Label43 = new QLabel(JobBotPanel);
    Label43->setObjectName(QStringLiteral("Label43"));
    NowLabel2 = new QLabel(JobBotPanel);
    botHead->addWidget(Label43);
    botHead->addStretch(1);
    botHead->addWidget(NowLabel2);
    bot->addLayout(botHead);
    IdxOneGrid = new TStringGrid(JobBotPanel);
    IdxOneGrid->setObjectName(QStringLiteral("IdxOneGrid"));
    setupResultGrid(IdxOneGrid, false);
    bot->addWidget(IdxOneGrid, 1);
    // Both pages have stretch 1 in the parent's layout, so the hidden one leaves its whole room to
    // the other.
    JobBotPanel->hide();
    lay->addWidget(JobBotPanel, 1);
    writeGridHeaders();

    // One menu serves both grids; RestoreInitialOrder tells from the visible page which list to
    // put back.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(QStringLiteral("初期表示に戻す"), this, [this] { RestoreInitialOrder(); });
}

// Sets up either grid. The handlers capture the all flag, so the shared painter and mouse code
// know which column layout, list and row count apply.
void TQVMainFrame::setupResultGrid(TStringGrid* g, bool all)
{
    g->SetColCount(all ? 25 : 24);
    // A header and one blank body row are the least the grid holds; the fill methods keep the same
    // floor with max(rows, 1) + 1.
    g->SetRowCount(2);
    g->SetFixedRows(1);
    // The fixed columns end with the chart icon: 0 to 3 in the full grid, 0 to 2 without the
    // technical column. RestoreInitialOrder scrolls to columns 4 and 3 on the strength of these
    // counts.
    g->SetFixedCols(all ? 4 : 3);
    g->SetDefaultRowHeight(all ? 16 : 18);
    g->SetRowHeights(0, 30);
    g->SetColor(clBlack);
    // With default drawing off, drawResultCell has to paint the whole cell, its background
    // included.
    g->SetDefaultDrawing(false);
    g->SetOptions(g->Options() | goRowSelect | goThumbTracking | goVertLine);
    TFont f;
    f.Name = QStringLiteral("ＭＳ ゴシック");
    f.SetSize(8);
    g->SetFont(f);
    // c walks the width table and k the grid's columns. After the skip k lags by one, so width 2
    // goes to column 1 of the by-technical grid.
    for (int c = 0, k = 0; c < 25; ++c) {
        if (!all && c == 1)
            continue;
        g->SetColWidths(k++, kListWidths[c]);
    }
    g->setMinimumSize(600, 160);
    g->OnDrawCell = [this, g, all](int col, int row, const TRect& r, TGridDrawState) {
        drawResultCell(g, all, col, row, r);
    };
    g->OnMouseDown = [this, g, all](TMouseButton b, TShiftState, int x, int y) {
        if (b == mbLeft)
            pressResultCell(g, all, x, y);
    };
    // Sorting waits for the release, so that a press which slides off the header can be told from
    // a click. The right button's menu opens at the release point, which is in viewport
    // coordinates.
    g->OnMouseUp = [this, g, all](TMouseButton b, TShiftState, int x, int y) {
        if (b == mbLeft)
            releaseResultCell(g, all, x, y);
        else if (b == mbRight)
            PopupMenu1->popup(g->viewport()->mapToGlobal(QPoint(x, y)));
    };
    g->OnMouseMove = [this, g, all](TShiftState, int x, int y) { trackHover(g, all, x, y); };
}

void TQVMainFrame::writeGridHeaders()
{
    for (int c = 0, k = 0; c < 25; ++c) {
        IdxListGrid->SetCell(c, 0, QString::fromUtf16(kListHeads[c]));
        if (c == 1)
            continue;
        // The grids show opposite ranks at table index 14: the full list has 個別順位, the
        // by-technical list 総合順位. Because of the skipped entry it lands in column 13 here.
        IdxOneGrid->SetCell(k++, 0, c == 14 ? QStringLiteral("総合順位") : QString::fromUtf16(kListHeads[c]));
    }
}

// Paints one cell in layers: background, then icon, bars or text, then the edge lines, where later
// lines cover earlier ones. Header cells are finished first and return, since the rest uses the
// row number as an index into the result list.
void TQVMainFrame::drawResultCell(TStringGrid* g, bool all, int col, int row, const TRect& r)
{
    TCanvas& c = g->Canvas();
    // The canvas is shared by the cells, so the settings left by the cell painted before are reset
    // first.
    c.Pen.Style = psSolid;
    c.Pen.Mode = pmCopy;
    c.Pen.Width = 1;
    c.Brush.Style = bsSolid;
    c.Font.Name = QStringLiteral("ＭＳ ゴシック");
    c.Font.SetSize(9);
    c.Font.Style = 0;
    // The clamp keeps the lookup inside the 28 columns of the state table.
    const int state = sortState_[static_cast<size_t>(sortRow(all))][static_cast<size_t>(std::clamp(col, 0, 27))];
    const int lc = listColumn(all, col);
    if (row == 0) {
        c.Brush.Color = clBtnFace;
        c.FillRect(r);
        DrawRaisedFace(c, r);
        c.Font.Color = clBlack;
        c.Brush.Style = bsClear;
        const QString head = g->Cell(col, 0);
        // The unit word is added while painting and is not part of the stored header, so a repaint
        // after a change of bar kind shows the new unit.
        const QString unit = BarUnitWord(barKind());
        // At two Shift JIS bytes for a full-width character, the 4 and 12 cut 間の平均最上昇率 into 間の and
        // 平均最上昇率. The first part ends the upper line, behind the bar count and unit; the second is
        // the lower line.
        if (head.contains(QStringLiteral("間の平均最"))) {
            c.TextOut(r.Left + 2, r.Top + 2, QStringLiteral("ｻｲﾝ後10") + unit + sjisMid(head, 0, 4));
            c.TextOut(r.Left + 2, r.Top + 14, sjisMid(head, 4, 12));
        } else if (head.contains(QStringLiteral("目の平均騰落率"))) {
            c.TextOut(r.Left + 2, r.Top + 2, QStringLiteral("ｻｲﾝ後10") + unit + sjisMid(head, 0, 2));
            c.TextOut(r.Left + 2, r.Top + 14, sjisMid(head, 2, 12));
        } else if (head == QStringLiteral("総合順位") || head == QStringLiteral("個別順位")) {
            c.TextOut(r.Left + 2, r.Top + 2, sjisMid(head, 0, 4));
            c.TextOut(r.Left + 2, r.Top + 14, sjisMid(head, 4, 4));
        } else {
            c.TextOut(r.Left + 2, r.Top + 2, head);
        }
        c.Brush.Style = bsSolid;
        c.Pen.Color = clOlive;
        c.MoveTo(r.Left, r.Top);
        c.LineTo(r.Right, r.Top);
        // The sorted column gets an aqua frame that is open at the bottom of the header. The body
        // cells carry on its sides and the grid's last row closes it.
        if (state != 0) {
            c.Pen.Color = clAqua;
            c.MoveTo(r.Left, r.Bottom);
            c.LineTo(r.Left, r.Top);
            c.LineTo(r.Right - 1, r.Top);
            c.LineTo(r.Right - 1, r.Bottom);
            const QString mark = state == 1 ? QStringLiteral("▲") : QStringLiteral("▼");
            // The mark starts 17 pixels from the right edge. A column narrower than the mark's
            // width plus 17 goes without it and shows its order by the frame alone.
            if (c.TextWidth(mark) + 17 <= r.Width()) {
                c.Font.Color = kMarkColour;
                c.Brush.Style = bsClear;
                c.TextOut(r.Right - 17, r.Bottom - std::abs(c.Font.Height) - 1, mark);
                c.Brush.Style = bsSolid;
            }
        }
        // Olive lines at the left of column 0 and at the right of the chart column enclose the
        // fixed block.
        if (col == 0 || lc == 3) {
            c.Pen.Color = clOlive;
            const int x = col == 0 ? r.Left : r.Right - 1;
            c.MoveTo(x, r.Top);
            c.LineTo(x, r.Bottom);
        }
        return;
    }
    // The background is settled in rising priority: row band, sorted column, current row.
    TColor bg = row % 2 == 0 ? kRowEven : kRowOdd;
    if (state != 0)
        bg = row % 2 == 0 ? kSortedEven : kSortedOdd;
    if (row == g->Row())
        bg = kCurrentRow;
    // Rows past the list's count are painted as plain text cells, so a blank row shows neither an
    // icon nor bars.
    const bool filled = row <= (all ? views_.ResultRows : views_.TechnicalRows);
    if (lc == 3 && filled) {
        // The icon keeps clear of the cell's right 15 pixels.
        c.Brush.Color = bg;
        c.FillRect(r);
        DrawChartIcon(c, TRect{r.Left, r.Top, r.Right - 15, r.Bottom}, bg, true, false);
    } else if (lc == 9 && filled) {
        c.Brush.Color = bg;
        c.FillRect(r);
        const auto& list = all ? optimiser_.resultList() : views_.TechnicalList;
        // The lists are used from index 1, which lets the grid row serve as the index. The size
        // test covers a repaint that comes while the list is shorter than the row count.
        if (static_cast<size_t>(row) < list.size()) {
            const RuleResult& rec = list[static_cast<size_t>(row)];
            const double maxProfit = all ? views_.ListMaxProfit : views_.OneMaxProfit;
            const double maxLoss = all ? views_.ListMaxLoss : views_.OneMaxLoss;
            const int inset = all ? 4 : 6;
            const int w = r.Width(), centre = r.Left + w / 2;
            // Length of a bar against half the cell, by way of a rounded percentage. With a width
            // of 83, a maximum of 200 and a value of 50, the ratio is 400 and the bar 41.5 * 100 /
            // 400, rounded to 10 pixels. The value equal to the maximum gives 42, which the caller
            // cuts off at the cell's edge.
            const auto length = [&](double max, double v) {
                const double ratio = max * 100 / std::abs(v);
                return ratio == 0 ? 0 : static_cast<int>(std::nearbyint((w / 2.0) * 100 / std::nearbyint(ratio)));
            };
            // An amount of practically zero is left without a bar; the test also keeps length from
            // dividing by zero. The loss bar below has the same guard.
            if (std::abs(rec.GrossProfit) > 1e-9 && maxProfit > 0) {
                c.Brush.Color = clRed;
                c.FillRect(TRect{centre + 1, r.Top + inset,
                                 std::min(r.Right, centre + 1 + length(maxProfit, rec.GrossProfit)), r.Bottom - inset});
            }
            if (std::abs(rec.GrossLoss) > 1e-9 && maxLoss > 0) {
                c.Brush.Color = clAqua;
                c.FillRect(TRect{std::max(r.Left, centre - length(maxLoss, rec.GrossLoss)), r.Top + inset, centre,
                                 r.Bottom - inset});
            }
        }
    } else {
        c.Brush.Color = bg;
        c.FillRect(r);
        // The red row is found by the text in column 0, not by its position in the grid. The text
        // is padded, hence the trim.
        const bool red = all && filled && g->Cell(0, row).trimmed() == u"1";
        c.Font.Color = red ? clRed : clWhite;
        c.Brush.Style = bsClear;
        c.TextOut(r.Left + 2, r.Top + 2, g->Cell(col, row));
        c.Brush.Style = bsSolid;
    }
    // The order of these lines counts: aqua covers the black divider in a sorted column, olive
    // covers both, and the green rule under rows 5, 10, 15 and so on goes on top.
    c.Pen.Color = clBlack;
    c.MoveTo(r.Right - 1, r.Top);
    c.LineTo(r.Right - 1, r.Bottom);
    if (state != 0) {
        c.Pen.Color = clAqua;
        c.MoveTo(r.Left, r.Top);
        c.LineTo(r.Left, r.Bottom);
        c.MoveTo(r.Right - 1, r.Top);
        c.LineTo(r.Right - 1, r.Bottom);
        if (row == g->RowCount() - 1) {
            c.MoveTo(r.Left, r.Bottom - 1);
            c.LineTo(r.Right, r.Bottom - 1);
        }
    }
    if (col == 0 || lc == 3) {
        c.Pen.Color = clOlive;
        const int x = col == 0 ? r.Left : r.Right - 1;
        c.MoveTo(x, r.Top);
        c.LineTo(x, r.Bottom);
    }
    if (row % 5 == 0) {
        c.Pen.Color = clGreen;
        c.MoveTo(r.Left, r.Bottom - 1);
        c.LineTo(r.Right, r.Bottom - 1);
    }
}

// Handles the left press. On the header it just remembers the column for releaseResultCell, on the
// icon it opens the chart without moving the selection, and elsewhere it selects the row.
void TQVMainFrame::pressResultCell(TStringGrid* g, bool all, int x, int y)
{
    int col = -1, row = -1;
    g->MouseToCell(x, y, col, row);
    if (row == 0) {
        pressedCol_ = col;
        // Row 0 is remembered just for a sortable column of the full grid. releaseResultCell asks
        // for it there, but not in the by-technical grid.
        pressedRow_ = all && ResultListColumnSorts(col) ? 0 : -1;
        return;
    }
    const int rows = all ? views_.ResultRows : views_.TechnicalRows;
    if (row < 1 || row > rows)
        return;
    if (listColumn(all, col) == 3) {
        const TRect r = g->CellRect(col, row);
        // The same 15 pixels are left out by the painter and by trackHover; the three must agree,
        // or the hand cursor, the icon and the click area drift apart.
        if (x < r.Right - 15) {
            openChartAtRow(g, all, row);
            return;
        }
    }
    // The highlight is chosen while painting, so the row that loses it and the row that gains it
    // both need a repaint.
    const int previous = previousRow_;
    g->SetRow(row);
    previousRow_ = row;
    g->InvalidateRow(previous);
    g->InvalidateRow(row);
}

// Sorts by the header that was clicked. The new order is stored first, then the list is sorted,
// and then the grid is filled from it, since the fill takes the rows in the order of the list.
void TQVMainFrame::releaseResultCell(TStringGrid* g, bool all, int x, int y)
{
    int col = -1, row = -1;
    g->MouseToCell(x, y, col, row);
    if (row != 0)
        return;
    auto& states = sortState_[static_cast<size_t>(sortRow(all))];
    int count = 0;
    if (all) {
        // The full grid sorts when the button comes up over the column it went down on, and when
        // that press was on a sortable header.
        if (sorted_ || col != pressedCol_ || pressedRow_ != 0 || !ResultListColumnSorts(col))
            return;
        count = views_.ResultRows;
    } else {
        if (!TechnicalListColumnSorts(col))
            return;
        count = views_.TechnicalRows;
    }
    pressedRow_ = pressedCol_ = -1;
    sorting_ = true;
    // The old state has to be read before the row of states is wiped. A new column starts
    // descending (0 to 2), and further clicks alternate between 1 and 2.
    const uint8_t was = states[static_cast<size_t>(col)];
    states.fill(0);
    states[static_cast<size_t>(col)] = was == 2 ? 1 : 2;
    const bool descending = states[static_cast<size_t>(col)] == 2;
    if (all) {
        SortResultListByColumn(optimiser_.resultListMutable(), count, col, descending);
        g->SetRow(1);
        FillResultList();
    } else {
        SortTechnicalListByColumn(views_.TechnicalList, count, col, descending);
        g->SetRow(1);
        FillTechnicalList();
    }
    previousRow_ = 1;
    g->InvalidateGrid();
    sorted_ = true;
}

// Shows the hand cursor over a chart icon and remembers its row. The hover state is shared by both
// grids, so the grid is remembered with the row.
void TQVMainFrame::trackHover(TStringGrid* g, bool all, int x, int y)
{
    if (sorting_ && !sorted_)
        return;
    int col = -1, row = -1;
    g->MouseToCell(x, y, col, row);
    const int rows = all ? views_.ResultRows : views_.TechnicalRows;
    bool over = false;
    if (row >= 1 && row <= rows && listColumn(all, col) == 3)
        over = x < g->CellRect(col, row).Right - 15;
    const int old = hoverRow_;
    TStringGrid* oldGrid = hoverGrid_;
    if (over) {
        g->viewport()->setCursor(Qt::PointingHandCursor);
        hoverRow_ = row;
        hoverGrid_ = g;
        g->InvalidateRow(row);
    } else {
        g->viewport()->setCursor(Qt::ArrowCursor);
        hoverRow_ = -1;
        hoverGrid_ = nullptr;
    }
    // The row left behind is repainted when the row or the grid has changed; old is -1 when no
    // icon was under the mouse.
    if (oldGrid && old >= 0 && (old != hoverRow_ || oldGrid != hoverGrid_))
        oldGrid->InvalidateRow(old);
}

// Registers a writer for the grid's rows instead of making all the texts here. The writer is also
// returned, so that SetResultListRows can register it again for rows that reappear.
std::function<void(int)> TQVMainFrame::deferResultRows(TStringGrid* g, bool all, std::vector<TFilledRow> rows)
{
    // Copies of a std::function copy its captures. The shared pointer lets the grid's copy and the
    // caller's copy use one vector of rows and keeps it alive for as long as either exists.
    auto shown = std::make_shared<const std::vector<TFilledRow>>(std::move(rows));
    std::function<void(int)> writer = [this, g, all, shown, ctx = listContext()](int row) {
        // Grid row 1 belongs to element 0. A request outside the stored rows leaves the cells
        // alone.
        if (row < 1 || row > int(shown->size()))
            return;
        const TFilledRow& r = (*shown)[size_t(row - 1)];
        const QStringList texts = ResultRowTexts(r.Record, all, r.Rate, ctx);
        for (int c = 0; c < texts.size(); ++c)
            g->SetCell(c, row, texts[c]);
    };
    g->DeferRows(1, int(shown->size()), writer);
    return writer;
}

// Shows a finished run: it empties the grid, compacts the results, works out the ranks within each
// technical, and then fills the best-result panel and the list. With no result in slot 1 it stops
// after the ranks, leaving ResultRows at 0.
void TQVMainFrame::ShowOptimiserResults()
{
    IdxListGrid->show();
    for (int r = 1; r < IdxListGrid->RowCount(); ++r)
        IdxListGrid->ClearRow(r);
    IdxListGrid->SetRowCount(kResultSlots);
    const std::span<const TCodeNameRec> table = replies_.CodeNames();
    KName3->setText(GetCodeNameByNumber(table, codeNumber_, market_));
    const int kind = GetSessionKind(table, codeNumber_, market_, market_, settings_.EveningSessionMode);
    KName4->setText(QStringLiteral(" ： ") + codeText_ +
                    (kind == 2 || kind == 7 ? QStringLiteral("[日中]") : QString()));
    views_.ResultRows = 0;
    auto& list = optimiser_.resultListMutable();
    CompactResults(list);
    MsjLabel->setText(QStringLiteral("個別順位計算中・・・"));
    // repaint draws the message at once. The ranking runs within this same call, so an ordinary
    // update would show the message after the work was done.
    MsjLabel->repaint();
    previousRow_ = 1;
    views_.TechRanks = {};
    ComputeTechnicalRanks(optimiser_.workingMutable(), views_.TechRanks);
    if (list[1].Technical == 0)
        return;
    fillBestResult();
    BBSelectBasePanel->show();
    sortState_[1].fill(0);
    // The first order is by realised profit, largest first, and column 5 is marked to match.
    sortState_[1][5] = 2;
    FillResultList();
    IdxListGrid->SetRow(1);
}

// Fills the panel from slot 1, so it has to run while the best result still stands there. The
// technical and parameter are kept, which lets the chart link find this result again after the
// user has sorted the list.
void TQVMainFrame::fillBestResult()
{
    const RuleResult& b = optimiser_.resultList()[1];
    views_.BestTechnical = b.Technical;
    views_.BestParameter = b.Parameter;
    const TListTextContext ctx = listContext();
    const auto money = [&](double v) {
        return Format(u"%14s", {FormatYenAmount(ctx.Held, ctx.Shown, v) + QStringLiteral("円")});
    };
    const TInvestment inv = AverageInvestment(optimiser_.trades(b.Technical, b.Parameter), b.RealisedProfit);
    SNameLabel->setText(TechnicalName(b.Technical));
    ParamLabel->setText(BestParameterText(b.Technical, b.Parameter, runMode_));
    SprofitLabel->setText(money(b.RealisedProfit));
    // The average is rounded to a whole number by way of its text before it is formatted as an
    // amount: 1234.6 goes in as 1235.
    SprofitundLabel->setText(money(StrToIntZero(Format(u"%.0f", {inv.Average}))));
    Pfper->setText(Format(u"%5.1f", {inv.Rate}) + u'%');
    bscountLabel->setText(Format(u"%6d", {b.TradeCount}));
    wincountLabel->setText(Format(u"%6d", {b.WinCount}));
    loscountLabel->setText(Format(u"%6d", {b.LossCount}));
    winperLabe->setText(BestWinPercentText(b.WinCount, b.LossCount));
    TCanvas& c = Image4->Canvas();
    c.SetSize(Image4->width(), Image4->height());
    DrawChartIcon(c, TRect{0, 0, Image4->width(), Image4->height()}, clBtnFace, true, true);
}

// Rebuilds the grid in the list's present order. PrepareResultList comes first because ResultRows
// and the counts for the links are read from views_ afterwards.
void TQVMainFrame::FillResultList()
{
    auto& list = optimiser_.resultListMutable();
    const TTradeLookup trades = [this](int t, int p) -> const TradeList& { return optimiser_.trades(t, p); };
    PrepareResultList(list, optimiser_.workingMutable(), trades, views_);
    IdxListGrid->BeginUpdate();
    // The grid is first made large enough for the whole list, so the deferred rows exist when they
    // are registered, and is cut to the chosen row count at the end.
    IdxListGrid->SetRowCount(std::max(views_.ResultRows, 1) + 1);
    std::vector<TFilledRow> rows;
    rows.reserve(size_t(views_.ResultRows));
    // Slot 0 is not a result. The painter reads the list by grid row, so texts and bars belong
    // together as long as no empty slot stands between filled ones.
    for (size_t k = 1; k < list.size(); ++k)
        if (!list[k].empty())
            rows.push_back({list[k], list[k].ProfitRate});
    const int row = int(rows.size());
    listRowWriter_ = deferResultRows(IdxListGrid, true, std::move(rows));
    if (row == 0)
        IdxListGrid->ClearRow(1);
    IdxListGrid->SetRowCount(ResultListRowCount(rowTag_, row));
    IdxListGrid->EndUpdate();
    for (int t = 1; t <= kTechnicals; ++t) {
        const int n = views_.TechnicalResultCounts[static_cast<size_t>(t)];
        URLLabels[static_cast<size_t>(t)]->setText(TechnicalName(t).trimmed() + u'(' + QString::number(n) + u')');
        URLLabels[static_cast<size_t>(t)]->setEnabled(n > 0);
    }
}

void TQVMainFrame::SetResultListRows(int tag)
{
    rowTag_ = std::clamp(tag, 0, 4);
    const int before = IdxListGrid->RowCount();
    IdxListGrid->SetRowCount(ResultListRowCount(rowTag_, views_.ResultRows));
    // A smaller count dropped the texts of the rows it hid; those shown again get them back.
    if (listRowWriter_ && IdxListGrid->RowCount() > before)
        IdxListGrid->DeferRows(before, IdxListGrid->RowCount() - 1, listRowWriter_);
}

// Counterpart of FillResultList for one technical. The profit rate is worked out from the trades
// here, where the full list takes it from the record.
void TQVMainFrame::FillTechnicalList()
{
    const TTradeLookup trades = [this](int t, int p) -> const TradeList& { return optimiser_.trades(t, p); };
    PrepareTechnicalList(optimiser_.resultList(), trades, views_);
    IdxOneGrid->BeginUpdate();
    IdxOneGrid->SetRowCount(std::max(views_.TechnicalRows, 1) + 1);
    const auto& list = views_.TechnicalList;
    std::vector<TFilledRow> rows;
    rows.reserve(size_t(views_.TechnicalRows));
    for (int r = 1; r <= views_.TechnicalRows; ++r) {
        const RuleResult& rec = list[static_cast<size_t>(r)];
        rows.push_back(
            {rec, AverageInvestment(optimiser_.trades(rec.Technical, rec.Parameter), rec.RealisedProfit).Rate});
    }
    // The returned writer is dropped, since this grid has no choice of row count that could bring
    // rows back.
    deferResultRows(IdxOneGrid, false, std::move(rows));
    if (views_.TechnicalRows == 0)
        IdxOneGrid->ClearRow(1);
    IdxOneGrid->EndUpdate();
    setSummaryLabels(views_.TechnicalRows);
}

// Switches to the page of one technical; a number outside 1 to kTechnicals is ignored. The results
// are selected, then ordered, then filled in, each step working on what the one before left in
// views_.
void TQVMainFrame::ShowTechnicalResults(int t)
{
    if (t < 1 || t > kTechnicals)
        return;
    Label43->setText(QStringLiteral("■診断結果一覧／") + TechnicalName(t));
    SimSTLabel->setText(TechnicalName(t).trimmed() + QStringLiteral("の診断結果"));
    NowLabel2->setText(NowLabel->text());
    JobTopPanel->hide();
    JobBotPanel->show();
    SelectTechnicalResults(optimiser_.workingMutable(), t, views_.TechnicalList);
    sortState_[3].fill(0);
    // FillTechnicalResults
    for (int r = 1; r < IdxOneGrid->RowCount(); ++r)
        IdxOneGrid->ClearRow(r);
    IdxOneGrid->SetRowCount(kResultSlots);
    OrderTechnicalResults(t, views_);
    // Column 4 is the realised profit here, the same figure as column 5 of the full grid.
    sortState_[3][4] = 2;
    FillTechnicalList();
    IdxOneGrid->SetRow(1);
    IdxOneGrid->InvalidateGrid();
}

// Puts the visible list back to its first order. As after a header sort, the list is ordered
// before the grid is filled, and the sort mark moves back to the profit column.
void TQVMainFrame::RestoreInitialOrder()
{
    const bool one = JobBotPanel->isVisible();
    auto& states = sortState_[static_cast<size_t>(sortRow(!one))];
    states.fill(0);
    states[one ? 4 : 5] = 2;
    if (one) {
        OrderLeadingGroup(views_.TechnicalList, views_.TechnicalRows, true);
        IdxOneGrid->SetRow(1);
        // Scrolls back to the first column that is not fixed.
        IdxOneGrid->SetLeftCol(3);
        FillTechnicalList();
        IdxOneGrid->InvalidateGrid();
    } else {
        OrderLeadingGroup(optimiser_.resultListMutable(), views_.ResultRows, false);
        IdxListGrid->SetRow(1);
        IdxListGrid->SetLeftCol(4);
        FillResultList();
        IdxListGrid->InvalidateGrid();
    }
}

void TQVMainFrame::ChangeOptimiserBarKind()
{
    fillPeriodBox();
    FillSignExplanationLists(ComboBox2->currentIndex());
    // Every result of the former bar kind goes.
    optimiser_.ClearResults();
    // The fresh state sets both row counts to 0, so presses and hovering find no rows from the old
    // results.
    views_ = TResultViewState{};
    // The null tests here and below allow the bar kind to change before the result pages have been
    // built.
    for (TStringGrid* g : {IdxListGrid, IdxOneGrid}) {
        if (!g)
            continue;
        for (int r = 1; r < g->RowCount(); ++r)
            g->ClearRow(r);
        g->SetRowCount(2);
    }
    if (IdxListGrid)
        writeGridHeaders();
    if (JobSecPanel && JobSecPanel->isVisible()) {
        // The input page comes back, but the keyboard stays with the box the user steps through.
        QWidget* const keep = QApplication::focusWidget();
        if (SimChartBasePanel->isVisible())
            ShowJobPanel();
        if (JobBotPanel->isVisible())
            ShowJobPanel();
        ShowJobPanel();
        // A widget that went out of sight with its page, or was disabled, does not get the focus
        // back.
        if (keep && keep->isVisible() && keep->isEnabled())
            keep->setFocus(Qt::OtherFocusReason);
    }
}

void TQVMainFrame::FillSignExplanationLists(int mode)
{
    if (!TKListBoxK)
        return;
    // A mode other than 1 counts as 0, including the -1 that a combo box without a selection
    // reports.
    const TSignLists s = SignExplanationLists(mode == 1 ? 1 : 0, barKind());
    Label17->setText(s.BuyCaption);
    Label18->setText(s.SellCaption);
    TKListBoxK->clear();
    TKListBoxK->addItems(s.K);
    TKListBoxU->clear();
    TKListBoxU->addItems(s.U);
    Panel28->setText(s.Side);
    SetColours(Panel28, toQColor(mode == 1 ? clBlue : clRed), Qt::white, false);
}

} // namespace qv::sim
