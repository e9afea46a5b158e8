// TMainForm: the grid pages, their painting and the input on the grids.
#include "adviser/ui/QVAMainUnit.h"

#include "adviser/ui/AdviserTicker.h"
#include "adviser/ui/QVAGridColours.h"
#include "adviser/ui/QVASetting.h"
#include "adviser/ui/QVTimeLine.h"
#include "core/login/AttestLogin.h"
#include "core/settings/GridFont.h"
#include "core/numbers/NumberText.h"
#include "core/system/SysHelpers.h"
#include "core/protocol/QVSockProtocol.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/codes/StockCodes.h"
#include "core/ui/HandOff.h"
#include "core/ui/QVInfo.h"
#include "platform/browser/BrowserView.h"
#include "platform/canvas/Canvas.h"
#include "platform/fonts/FontTable.h"
#include "platform/forms/Timer.h"
#include "platform/grid/StringGrid.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/settings/Registry.h"
#include "platform/sys/Process.h"
#include "platform/text/Format.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"
#include "platform/forms/FileDialogs.h"
#include "platform/forms/WidgetColour.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::adv {

namespace {

// The arrow pictures of the mark column: 0-4 large (m = -2..2), 5-9 small.
const QImage& arrowImage(int index)
{
    // Built once, on the first call. The position of a picture is small * 5 + m + 2, so the small
    // picture for m = -1 is at 6; drawCell computes its index by the same rule.
    static const std::vector<QImage> images = [] {
        std::vector<QImage> out;
        for (int small = 0; small < 2; ++small)
            for (int m = -2; m <= 2; ++m) {
                QImage img(14, 14, QImage::Format_ARGB32);
                img.fill(Qt::transparent);
                QPainter p(&img);
                const QColor c = m > 0 ? QColor(255, 0, 0) : m < 0 ? QColor(0, 96, 255) : QColor(128, 128, 128);
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                // The image stays 14 x 14 for both sizes; a small arrow fills the upper left 10 x
                // 10 and leaves the rest transparent.
                const int s = small ? 10 : 14;
                if (m == 0) {
                    p.drawRect(1, s / 2 - 1, s - 2, 3);
                } else {
                    const bool up = m > 0;
                    // A mark of 2 or -2 spans the full height and a mark of 1 or -1 is flatter.
                    // With s = 14, m = 1 has its tip at 0 and its base at 9, and m = -1 has its
                    // tip at 13 and its base at 4.
                    const int tip = up ? 0 : s - 1,
                              base = up ? (std::abs(m) == 2 ? s - 1 : s / 2 + 2) : (std::abs(m) == 2 ? 0 : s / 2 - 3);
                    const QPoint pts[3] = {QPoint(s / 2, tip), QPoint(0, base), QPoint(s - 1, base)};
                    p.drawPolygon(pts, 3);
                }
                out.push_back(img);
            }
        return out;
    }();
    // The mark comes from cell text, so the clamp keeps an unexpected number from indexing past
    // the ten pictures.
    return images[size_t(std::clamp(index, 0, 9))];
}

} // namespace

// ---- pages and grids ----

void TMainForm::ShowPageA()
{
    if (IsBusy(TAdvFamily::F186) || IsBusy(TAdvFamily::D188))
        return;
    DayTraSPBtn->setEnabled(false);
    PositionSPBtn->setEnabled(true);
    // Checked after the two buttons are set, so they come out right even when page A is already
    // showing.
    if (pageKind_ == 1)
        return;
    const bool fromWeb = webPageMark_;
    // Entry 0 of a schedule is the page's next update time. 65535 is treated as no time and is
    // kept out of the comparison below.
    const uint16_t marketNext = Page(marketPage_).Schedule[0];
    pageKind_ = 1;
    stack_->setCurrentIndex(0);
    OpePanel->hide();
    bool emptyTitle = false;
    for (int g = 1; g <= 4; ++g)
        emptyTitle = emptyTitle || View(0, g).TitlePanel->text().trimmed().isEmpty();
    // The titles come from the index file, so empty title panels can be filled only once it is
    // loaded.
    if (emptyTitle && indexLoaded_)
        fillTitleBoxes();
    // Page A's files are older than the market page's: fetch them now. The web page stopped
    // automatic update, so page A takes it up again when coming from there.
    if (fromWeb || (marketNext != 65535 && marketNext > Page(0).Schedule[0])) {
        ResumeAutoUpdate();
        FileTimer->SetInterval(1000);
    }
}

void TMainForm::ShowMarketPage(int page)
{
    // Market replies are stored under marketPage_ as it stands when they arrive. Changing the page
    // while one is on its way would put its rows into the wrong page's grids.
    if (IsBusy(TAdvFamily::F186) || IsBusy(TAdvFamily::D188))
        return;
    const bool fromA = pageKind_ == 1;
    // Leaving page A must also wait for its file cycle: lastGrid_ is cleared further down, and a
    // cycle still running would lose its end mark.
    if (fromA && (IsBusy(TAdvFamily::F182) || lastGrid_))
        return;
    page = std::clamp(page, 1, 3);
    if (!fromA && page == MarketPage())
        return; // the page shown (its button is red)
    const bool fromWeb = !fromA && webPageMark_;
    // The next update time of the page being left, compared further down with that of the page
    // being opened. The web page has none, hence 65535.
    const uint16_t shownNext = fromWeb ? 65535 : Page(fromA ? 0 : marketPage_).Schedule[0];
    if (fromWeb)
        webPageMark_ = false;
    // Must run before marketPage_ changes, as that picks both the splitters and the settings. Each
    // page has three splitters in a row: for page 2 they are 6 (upper against lower half), 7
    // (upper half) and 8 (lower half).
    if (!fromA && !fromWeb) {
        // The page left keeps its panel sizes.
        const int b = marketPage_ * 3;
        const QList<int> rows = splitters_[size_t(b)]->sizes(), up = splitters_[size_t(b + 1)]->sizes(),
                         low = splitters_[size_t(b + 2)]->sizes();
        int32_t& bottom = marketPage_ == 1 ? settings_.BottmPanelBSize : settings_.BottmPanelCSize;
        int32_t& right1 = marketPage_ == 1 ? settings_.RightTopPanelBSize : settings_.RightTopPanelCSize;
        int32_t& right2 = marketPage_ == 1 ? settings_.RightBottmPanelBSize : settings_.RightBottmPanelCSize;
        // The second entry is the size of the bottom or right panel. With any other number of
        // panels the old setting stays.
        if (rows.size() == 2)
            bottom = rows[1];
        if (up.size() == 2)
            right1 = up[1];
        if (low.size() == 2)
            right2 = low[1];
    }
    pageKind_ = 2;
    for (int i = 0; i < 3; ++i)
        MarketSpBtn[size_t(i)]->setStyleSheet(i + 1 == page ? QStringLiteral("color: red;")
                                                            : QStringLiteral("color: #00a0a0;"));
    OpePanel->show();
    DayTraSPBtn->setEnabled(true);
    PositionSPBtn->setEnabled(false);
    // RequestMarketFiles refuses to start while lastGrid_ is set, so it is cleared before the
    // request at the end.
    lastGrid_ = 0;
    // This branch returns before marketPage_ is assigned. That value therefore stays 1 or 2, as
    // grids and schedules are looked up with it and the web page has neither.
    if (page == 3) {
        // The web page: no grid traffic, only the ticker keeps running.
        stack_->setCurrentIndex(3);
        StopAutoUpdate();
        webPageMark_ = true;
        tickerSwitch_ = true;
        SetTimerState(3, true);
        showWebPage();
        return;
    }
    marketPage_ = page;
    stack_->setCurrentIndex(marketPage_);
    const uint16_t next = Page(marketPage_).Schedule[0];
    // The files are due when coming from the web page, when this page has no update time yet, or
    // when its time is behind that of the page left: with 1100 shown there and 1030 here, this
    // page missed an update.
    if (fromWeb || next == 0 || (shownNext != 65535 && next < shownNext)) {
        FileTimer->SetInterval(1000);
        ResumeAutoUpdate();
    }
    // File names come from the index, so nothing can be asked before it is loaded. The call
    // handles events while it waits for replies, so other handlers may run before it returns.
    if (indexLoaded_ && tables_.CodeNameCount > 0)
        RequestMarketFiles();
}

void TMainForm::showWebPage()
{
    // Only the service's own pages show here: https, or http on this machine.
    const QUrl url(WebBaseSetting(IsAlphaId ? 1 : 0) + QStringLiteral("advpick/"));
    // A refused address empties the browser, so that no earlier page stays on view.
    if (!IsSafeWebUrl(url)) {
        MenuBrowser->clear();
        return;
    }
    // Set before navigating, so that the limit to this one host already holds for the first load.
    MenuBrowser->SetAllowedHosts({url.host()});
    MenuBrowser->Navigate(url);
}

TCellContext TMainForm::cellContext(int page, int grid) const
{
    TCellContext c;
    c.afternoon = afternoon_;
    c.newFlag = settings_.NewFlag != 0;
    c.tasseiFlag = settings_.TasseiFlag != 0;
    // The target of the grid's place in the index: entries 1-4 page A, 5-8 B, 9-12 C.
    const int item = page * 4 + grid;
    c.item = item <= index_.Count ? &index_.Items[size_t(item)] : nullptr;
    c.variants = variants_;
    return c;
}

void TMainForm::FillGrid(int page, int grid, bool resetSort)
{
    TGridView& v = View(page, grid);
    TAdviserPage& pg = Page(page);
    TGridRows& rows = pg.grid(grid);
    TGridLayout& lay = settings_.Layout[size_t(page)][size_t(grid - 1)];
    const TCellContext ctx = cellContext(page, grid);
    // A remembered sort runs again over the new rows.
    for (int c = 0; c < v.Grid->ColCount() && c < 14; ++c) {
        // With resetSort each column's state becomes 0, so the test below finds nothing to sort
        // and the rows keep the order they arrived in.
        if (resetSort)
            lay.SortInfo[size_t(c)] = 0;
        const int s = lay.SortInfo[size_t(c)];
        if (s == 1 || s == 2) {
            // The column kind is looked up from the title in row 0 and not from the column number,
            // so it holds wherever the column stands.
            const int kind = KindOfTitle(v.Grid->Cell(c, 0), variants_);
            if (kind >= 0)
                SortRows(rows, kind, s, ctx);
            // sortByColumn leaves at most one column with a sort state, so the search ends at the
            // first one found.
            break;
        }
    }
    v.Grid->BeginUpdate();
    // Row 0 holds the titles, and one row is kept below them even for an empty list: 0 records
    // give 2 rows, 40 give 41.
    v.Grid->SetRowCount(std::max(rows.Count + 1, 2));
    for (int c = 0; c < v.Grid->ColCount(); ++c) {
        const int kind = KindOfTitle(v.Grid->Cell(c, 0), variants_);
        if (kind < 0)
            continue;
        // Grid row r shows record r - 1. The mouse, key and paint code rely on the same shift by
        // one.
        for (int r = 1; r <= rows.Count; ++r)
            v.Grid->SetCell(c, r, CellText(rows.Rows[size_t(r - 1)], kind, ctx, r));
        // The row kept for an empty list may still hold text from the previous fill.
        if (rows.Count == 0)
            v.Grid->SetCell(c, 1, QString());
    }
    v.Grid->EndUpdate();
    v.Grid->InvalidateGrid();
}

void TMainForm::refillAll()
{
    for (int p = 0; p < 3; ++p)
        for (int g = 1; g <= 4; ++g)
            FillGrid(p, g);
}

void TMainForm::SelectGrid(int page, int grid, bool focusTitleBox)
{
    for (int g = 1; g <= 4; ++g) {
        TGridView& v = View(page, g);
        // Sets the flag on one grid and clears it on the other three, so a page has one chosen
        // grid at most; SelectedGrid reads these flags back.
        v.active = g == grid;
        FillBackground(v.WakuPanel, v.active ? Qt::red : QColor(colorCss(kActiveCaption)));
    }
    TGridView& v = View(page, grid);
    // When the title box is asked for but the grid has none, the focus goes to the grid.
    if (focusTitleBox && v.TitleBox)
        v.TitleBox->setFocus();
    else
        v.Grid->setFocus();
}

int TMainForm::SelectedGrid(int page) const
{
    for (int g = 1; g <= 4; ++g)
        if (views_[size_t(page)][size_t(g - 1)].active)
            return g;
    // Zero means that no grid of the page has been chosen yet.
    return 0;
}

// ---- painting ----

void TMainForm::drawCell(int page, int grid, int col, int row, const TRect& rect, unsigned state)
{
    if (grid < 1 || grid > 4)
        return;
    TGridView& v = View(page, grid);
    TStringGrid* g = v.Grid;
    TCanvas& cv = g->Canvas();
    const TGridPalette& pal = kPalettes[settings_.ColorNo == 0 ? 0 : 1];
    const QString text = g->Cell(col, row);
    // Colour, alignment and pictures all depend on the kind, which is found through the title of
    // the column.
    const int kind = KindOfTitle(g->Cell(col, 0), variants_);
    const TGridLayout& lay = settings_.Layout[size_t(page)][size_t(grid - 1)];
    if (row == 0) {
        cv.Font = g->Font();
        cv.Font.Color = (dragging_ && draggedCol_ == col) ? pal.draggedHeader : pal.header;
        // Title text in the colour of its own background: the column of mark pictures shows no
        // title.
        if (kind == 4)
            cv.Font.Color = g->FixedColor();
        cv.Brush.Style = bsSolid;
        cv.Brush.Color = g->FixedColor();
        cv.Pen.Color = clBlack;
        cv.FillRect(rect);
        const int tw = cv.TextWidth(text);
        const int th = cv.TextHeight(text);
        cv.Brush.Style = bsClear;
        cv.TextOut(rect.Left + (rect.Right - rect.Left - tw) / 2, rect.Top + (rect.Bottom - rect.Top - th) / 2, text);
        cv.MoveTo(rect.Right - 1, rect.Top);
        cv.LineTo(rect.Right - 1, rect.Bottom);
        const int sort = col < kGridColumns ? lay.SortInfo[size_t(col)] : 0;
        if (sort != 0) {
            const int size = cv.Font.Size();
            const QString arrow = sort == 1 ? QStringLiteral("▲") : QStringLiteral("▼");
            cv.Font.SetSize(9);
            // The sort arrow is left out when the column is too narrow for it. The font size is
            // changed for the arrow and put back afterwards, because the canvas is shared by all
            // cells of the grid.
            if (cv.TextWidth(arrow) < rect.Right - rect.Left) {
                cv.Font.Color = RGB(255, 0, 0);
                cv.TextOut(rect.Right - 17, rect.Bottom - std::abs(g->Font().Height) + 2, arrow);
            }
            cv.Font.SetSize(size);
        }
        cv.Brush.Style = bsSolid;
        return;
    }
    const TGridRows& rows = Page(page).grid(grid);
    // Rows past the last record, such as the blank one of an empty list, have neither record nor
    // trail. They still get a background, so each use of rec and trail below has to check for
    // null.
    const bool inUse = row <= rows.Count;
    const TAdviserStockDataRec* rec = inUse ? &rows.Rows[size_t(row - 1)] : nullptr;
    const TRowQuoteTrailRec* trail = inUse ? &rows.Trail[size_t(row - 1)] : nullptr;
    const bool selected = rec && rec->Selected;
    const bool hit = rec && (rec->SearchHit || (rec->Focus && settings_.FocusFlag));
    const bool highlighted = selected || hit;
    TColor bg, textColour, codeName, positive, negative;
    if (highlighted) {
        // A selected row that is also a search or focus hit is painted as selected.
        bg = selected ? pal.selectedRow : pal.hitRow;
        textColour = pal.hiText;
        codeName = pal.hiCodeName;
        positive = pal.hiPositive;
        negative = pal.hiNegative;
    } else {
        bg = row % 2 == 1 ? pal.oddRow : pal.evenRow;
        textColour = pal.text;
        codeName = pal.codeName;
        positive = pal.positive;
        negative = pal.negative;
    }
    cv.Font = g->Font();
    cv.Brush.Style = bsSolid;
    cv.Brush.Color = bg;
    cv.FillRect(rect);
    TColor fc = textColour;
    // State 1 keeps its emphasis colour in highlighted rows too; other records take the code and
    // name colour chosen above.
    if ((kind == 2 || kind == 3) && rec)
        fc = rec->State == 1 ? pal.emphasis : codeName;
    // The number is written in the background colour and so can't be seen; the arrow picture drawn
    // later stands for it.
    if (kind == 4)
        fc = bg;
    // A price flashes only when both the previous and the latest value exist and the previous one
    // isn't zero. From 500 to 505 the cell is filled with the positive colour; an unchanged price
    // leaves fc as it was and nothing flashes.
    if (kind == 10 && trail && !trail->empty() && trail->Previous[3] != 0 && trail->Previous[3] != kEmpty &&
        trail->Latest[3] != kEmpty) {
        if (trail->Latest[3] > trail->Previous[3])
            fc = positive;
        else if (trail->Latest[3] < trail->Previous[3])
            fc = negative;
        if (fc != textColour) {
            // The flash: the price in the background colour on the coloured cell.
            std::swap(fc, bg);
            cv.Brush.Color = bg;
            // The cell was already filled with the row colour above, so it has to be filled again
            // after the swap.
            cv.FillRect(rect);
        }
    }
    // The sign is read from the displayed text. Text that isn't a number counts as 0 and keeps the
    // normal colour.
    if (kind == 13 || kind == 14 || kind == 6 || kind == 8 || kind == 9 || kind == 7) {
        double x = 0;
        if (!TryStrToFloat(text.trimmed(), x))
            x = 0;
        fc = x > 0 ? positive : x < 0 ? negative : textColour;
    }
    if (kind == 0)
        fc = pal.noColumn;
    cv.Font.Color = fc;
    cv.Brush.Style = bsClear;
    const int width = rect.Right - rect.Left;
    // Kinds 1 and 3 start at the left edge, the others are aligned right.
    if (kind == 3 || kind == 1) {
        cv.TextOut(rect.Left + 2, rect.Top + 2, text);
    } else {
        // The 8 is the margin of both sides together. In a cell 60 wide, a text of 40 gives w = 48
        // and starts at Left + 14, ending 6 before the right edge.
        const int w = cv.TextWidth(text) + 8;
        if (w > width) {
            // Too wide: keep the right end visible.
            cv.SetClipRect(rect);
            cv.TextOut(rect.Left + width - w + 2, rect.Top + 2, text);
            cv.ClearClipRect();
        } else if (w < width) {
            cv.TextOut(rect.Left + 2 + width - w, rect.Top + 2, text);
        } else {
            cv.TextOut(rect.Left + 2, rect.Top + 2, text);
        }
    }
    if (kind == 4 && rec && !rec->Code.isEmpty()) {
        bool ok = false;
        const int m = text.trimmed().toInt(&ok);
        if (ok) {
            // Mark -1 gives picture 6 with the two kinds of small font setting below 3, and
            // picture 1 otherwise.
            const int index = settings_.FontSize < 3 ? m + 7 : m + 2;
            cv.Draw(rect.Left + (settings_.FontSize <= 2 ? 2 : 4), rect.Top + 2, arrowImage(index));
        }
    }
    if (kind == 3) {
        // The whole name was already drawn in its normal colour. The mark is drawn over itself in
        // red, starting after the width of the text up to and including the blank before the
        // bracket. One mark is coloured at most.
        for (const QString& mark : {QStringLiteral(" (New!)"), QStringLiteral(" (達成!)")}) {
            const int at = text.indexOf(mark);
            if (at < 0)
                continue;
            cv.Font.Color = RGB(255, 0, 0);
            cv.TextOut(rect.Left + 2 + cv.TextWidth(text.left(at + 1)), rect.Top + 2, text.mid(at + 1));
            break;
        }
    }
    cv.Brush.Style = bsSolid;
    if (rec && !rec->Code.isEmpty())
        g->DrawRowFocusMark(col, row, rect, pal.text);
    (void)state;
}

// ---- interaction ----

void TMainForm::clearSelection(int page, int grid)
{
    TGridRows& rows = Page(page).grid(grid);
    for (auto& r : rows.Rows)
        r.Selected = 0;
    View(page, grid).Grid->InvalidateGrid();
}

void TMainForm::gridMouseDown(int page, int grid, int button, unsigned shift, int x, int y)
{
    // Any button chooses the grid, also the right one; the rest applies to a left press without
    // Alt.
    SelectGrid(page, grid);
    if (button != mbLeft || (shift & ssAlt))
        return;
    int col = 0, row = 0;
    View(page, grid).Grid->MouseToCell(x, y, col, row);
    // gridDblClick reads this row to tell a double click on the titles from one on a record.
    mouseDownRow_ = row;
    pressPos_ = QPoint(x, y);
    headerPressed_ = row == 0;
    dragging_ = false;
    draggedCol_ = -1;
}

void TMainForm::gridMouseMove(int page, int grid, unsigned, int x, int y)
{
    if (!headerPressed_)
        return;
    // Up to 4 pixels of movement still count as a click. Beyond that the press is a drag, and
    // gridMouseUp won't sort.
    if (std::abs(x - pressPos_.x()) > 4 || std::abs(y - pressPos_.y()) > 4) {
        dragging_ = true;
        // The column is fixed when the drag begins and kept until release; drawCell colours its
        // title.
        if (draggedCol_ < 0) {
            int col = 0, row = 0;
            View(page, grid).Grid->MouseToCell(x, y, col, row);
            draggedCol_ = col;
        }
    }
}

void TMainForm::gridMouseUp(int page, int grid, int button, unsigned shift, int x, int y)
{
    if (button != mbLeft)
        return;
    TGridView& v = View(page, grid);
    TGridRows& rows = Page(page).grid(grid);
    int col = 0, row = 0;
    v.Grid->MouseToCell(x, y, col, row);
    // A press that began on the titles selects nothing, even when released over a record.
    if (row >= 1 && row <= kRowsPerGrid && !headerPressed_) {
        if (shift & ssCtrl) {
            rows.Rows[size_t(row - 1)].Selected = rows.Rows[size_t(row - 1)].Selected ? 0 : 1;
        } else if (shift & ssShift) {
            // The range runs from the row last clicked without Ctrl or Shift, in either direction:
            // anchor 5 and a click on 2 mark rows 2 to 5. The anchor stays, so another Shift click
            // spans from 5 again.
            const int a = std::min(v.anchorRow, row), b = std::max(v.anchorRow, row);
            for (int r = 1; r <= kRowsPerGrid; ++r)
                rows.Rows[size_t(r - 1)].Selected = (r >= a && r <= b) ? 1 : 0;
        } else {
            for (auto& r : rows.Rows)
                r.Selected = 0;
            rows.Rows[size_t(row - 1)].Selected = 1;
            v.anchorRow = row;
            // Rows without a record clear the address, so that the one of an earlier stock doesn't
            // linger.
            HomepageAddress = row <= rows.Count ? GetCompanyHomepage(rows.Rows[size_t(row - 1)].Code) : QString();
        }
        v.Grid->InvalidateGrid();
    }
    if (headerPressed_) {
        headerPressed_ = false;
        // Sorting needs a release on the title row without a drag; dragging_ is reset only after
        // this test.
        if (!dragging_ && row == 0 && col >= 0) {
            if (KindOfTitle(v.Grid->Cell(col, 0), variants_) != 0 && rows.Count > 0)
                sortByColumn(page, grid, col);
        }
        dragging_ = false;
        draggedCol_ = -1;
    }
}

void TMainForm::sortByColumn(int page, int grid, int col)
{
    TGridLayout& lay = settings_.Layout[size_t(page)][size_t(grid - 1)];
    if (col < 0 || col >= kGridColumns)
        return;
    // Each click moves the column through 0, 1, 2 and back to 0. The state is read before the fill
    // below wipes all columns, so a newly clicked column starts at 1.
    const uint8_t next = uint8_t((lay.SortInfo[size_t(col)] + 1) % 3);
    lay.SortInfo.fill(0);
    lay.SortInfo[size_t(col)] = next;
    const int kind = KindOfTitle(View(page, grid).Grid->Cell(col, 0), variants_);
    if (kind < 0)
        return;
    // State 0 is passed on here as well, whereas FillGrid sorts only for 1 and 2.
    SortRows(Page(page).grid(grid), kind, next, cellContext(page, grid));
    // Passing false keeps the state just stored; true would erase it.
    FillGrid(page, grid, false);
}

void TMainForm::gridKeyDown(int page, int grid, uint16_t& key, unsigned shift)
{
    TGridView& v = View(page, grid);
    TGridRows& rows = Page(page).grid(grid);
    // A list reached with Tab becomes the chosen one at its first key, as at a click.
    if (!v.active)
        SelectGrid(page, grid, false);
    if (key == 65 && (shift & ssCtrl)) {
        // Marks the unused rows too, so code that walks the selection has to stop at Count.
        for (auto& r : rows.Rows)
            r.Selected = 1;
        v.Grid->InvalidateGrid();
        return;
    }
    if (key == 13) {
        // Clearing the key marks it as handled, so the grid does nothing further with Enter.
        key = 0;
        // Enter does what a double click on the current row does; with nothing marked, on that row.
        const int row = v.Grid->Row();
        if (row < 1 || row > rows.Count || row > kRowsPerGrid)
            return;
        // Only the rows with a record are searched, since a mark on an unused row gives the action
        // no stock to work on.
        if (std::none_of(rows.Rows.begin(), rows.Rows.begin() + rows.Count, [](const auto& r) { return r.Selected; })) {
            rows.Rows[size_t(row - 1)].Selected = 1;
            v.Grid->InvalidateGrid();
        }
        gridRowAction(page);
        return;
    }
    // The row is the one before the key takes effect, so the selection is put on the row it leads
    // to. Right works as down and left as up; at either end target stays 0 and the selection is
    // unchanged.
    const int row = v.Grid->Row();
    int target = 0;
    if ((key == 39 || key == 40) && row < v.Grid->RowCount() - 1)
        target = row + 1;
    else if ((key == 37 || key == 38) && row > 1)
        target = row - 1;
    if (target >= 1 && target <= kRowsPerGrid) {
        for (auto& r : rows.Rows)
            r.Selected = 0;
        rows.Rows[size_t(target - 1)].Selected = 1;
        v.Grid->InvalidateGrid();
    }
}

void TMainForm::gridDblClick(int page, int grid)
{
    TGridView& v = View(page, grid);
    const int row = v.Grid->Row();
    // The current row stays valid when the titles are double-clicked, so the row of the mouse
    // press is needed to rule that out.
    if (row < 1 || row > Page(page).grid(grid).Count || mouseDownRow_ == 0)
        return;
    gridRowAction(page);
}

void TMainForm::gridRowAction(int page)
{
    const int action = page == 0   ? settings_.GridWCAction
                       : page == 1 ? settings_.GridWCActionB
                                   : settings_.GridWCActionC;
    // Actions 0-4 and 9-13 open a chart and 5 the company page; with any other number nothing
    // happens.
    if ((action >= 0 && action <= 4) || (action >= 9 && action <= 13))
        ShowChartInMain(action);
    else if (action == 5)
        ShowCompanyInMain();
}

} // namespace qv::adv
