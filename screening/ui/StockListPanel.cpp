/*
 * Runs the stock list screen: a grid of numbered lists on the left and, on the right, either the
 * stocks of the current list or a second list grid as copy destination. Choosing a list sets
 * SelectedListNumber and loads its file into the code grid; the mouse, wheel and Ctrl+A then set
 * RegCodeMarks, which the menu and double click hand to the main program. Mode (1 to 5) decides
 * which lists are shown and what the action button does. Display settings, the double-click action
 * and the search target list live in ScreenSettings and are read again at each use.
 */
#include "screening/ui/StockListPanel.h"

#include "screening/engine/QVSTools.h"
#include "screening/engine/ResultMenus.h"
#include "screening/engine/StockListFile.h"
#include "screening/ui/ListGridPopups.h"
#include "screening/ui/MainPlace.h"
#include "screening/ui/QVSCodeReg.h"
#include "screening/ui/QVSMain.h"
#include "screening/ui/QVSReg.h"
#include "screening/ui/QVSResultMenus.h"
#include "screening/ui/ResultCells.h"

#include "core/codes/CodeFiles.h"
#include "core/ui/HandOff.h"
#include "core/ui/QVInfo.h"
#include "platform/forms/Input.h"
#include "platform/grid/StringGrid.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"
#include "platform/forms/FileDialogs.h"

#include <QActionGroup>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace qv::scr {

namespace {

// This panel's index into the per-slot grid settings: colours, font, row height and double-click
// action.
constexpr int kSlot = 6;
constexpr TColor kTargetFrame = 7580436;


int widthOf(TStringGrid* g, int blanks) { return g->CharsWidth(blanks); }

} // namespace

// The frame is the Qt parent, so the panel is deleted with it; the handlers below capture this and
// use the frame's grids.
TStockListPanel::TStockListPanel(TMainFrame& frame) : QObject(&frame), frame_(frame)
{
    OpenAddress = [](const QString& a) { OpenWithShell(a); };
    ChooseCsvFile = [this](const QString& title, const QString& folder, const QString& name) {
        return ChooseFileToSave(&frame_, {.Title = title,
                                          .Filter = QStringLiteral("CSV files (*.csv)|*.csv"),
                                          .Path = FileDialogPath(folder, name),
                                          .DefaultSuffix = QStringLiteral("csv")});
    };
    buildButtons();
    buildMenus();
    TStringGrid* list = frame_.RegListGrid;
    TStringGrid* codes = frame_.RegCodeGrid;
    list->OnClick = [this] { RegListGridClick(); };
    // The list number is read from column 0, not taken from the row, because the rows shown depend
    // on the mode. Double click opens the form in edit mode whatever Mode is.
    list->OnDblClick = [this] {
        const int n = StrToIntZero(frame_.RegListGrid->Cell(0, frame_.RegListGrid->Row()));
        if (n >= 1 && n <= 999)
            OpenCodeRegForm(n, 2);
    };
    // The menu's checks and enabled states are brought up to date before it is shown.
    list->OnMouseUp = [this](TMouseButton b, TShiftState, int x, int y) {
        if (b == mbRight) {
            RegListGridPopUpPopup();
            RegListGridPopUp->popup(frame_.RegListGrid->viewport()->mapToGlobal(QPoint(x, y)));
        }
    };
    codes->OnMouseDown = [this](TMouseButton b, TShiftState s, int x, int y) { mouseDown(int(b), s, x, y); };
    codes->OnMouseUp = [this](TMouseButton b, TShiftState s, int x, int y) { mouseUp(int(b), s, x, y); };
    codes->OnMouseWheel = [this](TShiftState, int delta, QPoint, bool&) { wheel(delta); };
    codes->OnDblClick = [this] { dblClick(); };
    codes->OnKeyDown = [this](uint16_t& key, TShiftState shift) {
        // Clearing key marks Ctrl+A as handled, so it is not processed further as an ordinary key.
        if (key == 'A' && (shift & ssCtrl)) {
            CMI9Click();
            key = 0;
        }
    };
}

void TStockListPanel::buildButtons()
{
    // The order of the labels is the order of the modes in SpeedButton4Click: new, edit, copy,
    // delete, set as search target.
    static const char16_t* const modes[5] = {u"新規登録", u"修正", u"複写", u"削除", u"対象銘柄設定"};
    SpeedButton4 = BuildModeBar(
        frame_.SubMenuPanel[3], "RadioButton", RadioButton, modes, "SpeedButton4",
        [this](int mode) { RadioButton1Click(mode); }, [this] { SpeedButton4Click(); });
}

void TStockListPanel::buildMenus()
{
    CodeListPopup = new QMenu(&frame_);
    CodeListPopup->setObjectName(QStringLiteral("CodeListPopup"));
    CMI1 = CodeListPopup->addAction(QStringLiteral("ボード表示"));
    CMI2 = CodeListPopup->addAction(QStringLiteral("一覧表示"));
    connect(CMI1, &QAction::triggered, this, [this] { CMI1Click(0); });
    connect(CMI2, &QAction::triggered, this, [this] { CMI1Click(1); });
    AddChartMenus(
        CodeListPopup, this, [this](int kind) { CDrawChartGo(kind); }, ChartMenu, WindowMenu);
    CMI6 = CodeListPopup->addAction(QStringLiteral("企業情報表示"));
    connect(CMI6, &QAction::triggered, this, [this] { CMI6Click(); });
    CMI7 = CodeListPopup->addAction(QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞ表示"));
    // The address was looked up when the menu opened, for the row that was current then.
    connect(CMI7, &QAction::triggered, this, [this] {
        if (!HomePageUrl.isEmpty() && OpenAddress)
            OpenAddress(HomePageUrl);
    });
    CodeListPopup->addSeparator();
    CMI9 = CodeListPopup->addAction(QStringLiteral("全銘柄選択"));
    connect(CMI9, &QAction::triggered, this, [this] { CMI9Click(); });
    // The menu's "none" entry has tag 20 but is stored as kNoAction; CodeListPopupPopup maps it
    // back to 20 when it ticks the entry.
    ActionMenu = AddCheckMenu(CodeListPopup, QStringLiteral("ﾀﾞﾌﾞﾙｸﾘｯｸ時の動作設定"), DoubleClickActionItems(),
                              [](int tag) { ScreenSettings().Reg.Grid.WCAction[kSlot] = tag == 20 ? kNoAction : tag; });
    CodeListPopup->addSeparator();
    CMI16 = CodeListPopup->addAction(QStringLiteral("ﾃﾞｰﾀをCSVで保存"));
    connect(CMI16, &QAction::triggered, this, [this] { SaveCsv(); });

    RegListGridPopUp = new QMenu(&frame_);
    RegListGridPopUp->setObjectName(QStringLiteral("RegListGridPopUp"));
    RegListEntry = RegListGridPopUp->addAction(QStringLiteral("対象銘柄設定"));
    connect(RegListEntry, &QAction::triggered, this, [this] { RegListEntryClick(); });
    RegListDelete = RegListGridPopUp->addAction(QStringLiteral("削除"));
    connect(RegListDelete, &QAction::triggered, this, [this] { DeleteSelectedLists(); });
    RegListGridPopUp->addSeparator();
    // Each choice in these menus calls applySlotLook, so a new setting shows on all three grids at
    // once.
    const TSlotDisplayMenus d = TSlotDisplayMenus::Add(RegListGridPopUp, kSlot, [this] { applySlotLook(); });
    ColourMenu = d.ColourMenu;
    SizeMenu = d.SizeMenu;
    StyleMenu = d.StyleMenu;
    HeightMenu = d.HeightMenu;
}

// ---- look ---------------------------------------------------------------------------------------

void TStockListPanel::applySlotLook()
{
    const TGridRegInfo& g = ScreenSettings().Reg.Grid;
    std::array<TColor, kGridColours> colours{};
    // Only colour number 1 selects scheme 1; every other stored value falls back to scheme 0.
    GridColourScheme(g.FontColorNo[kSlot] == 1 ? 1 : 0, colours);
    for (TStringGrid* grid : {frame_.RegListGrid, frame_.RegCopyGrid, frame_.RegCodeGrid}) {
        TFont f = grid->Font();
        f.Style = g.FontThickness[kSlot] == 2 ? fsBold : 0;
        f.SetSize(GridFontPoints(g.FontSizeNo[kSlot]));
        grid->SetFont(f);
        // The draw handlers paint through the canvas, so it needs the same font as the grid.
        grid->Canvas().Font = f;
        // Row height depends on the font size just set as well as on the height setting, so it
        // comes after the font.
        grid->SetDefaultRowHeight(GridRowHeight(f.Size(), g.FontHighNo[kSlot]));
        grid->SetColor(colours[1]);
        grid->InvalidateGrid();
    }
    // The panel behind the right-hand grids takes the grids' own background colour.
    QPalette p = frame_.RegRightPanel->palette();
    p.setColor(QPalette::Window, toQColor(colours[1]));
    frame_.RegRightPanel->setAutoFillBackground(true);
    frame_.RegRightPanel->setPalette(p);
    // Comes last because the column widths are measured in characters and must follow the new
    // font.
    BuildStockListHeaders();
}

void TStockListPanel::BuildStockListHeaders()
{
    static const char16_t* const listTitles[4] = {u"No", u"登録名", u"作成日", u"登録数"};
    static const int listBlanks[4] = {4, 34, 11, 7};
    for (TStringGrid* g : {frame_.RegListGrid, frame_.RegCopyGrid}) {
        g->SetColCount(4);
        for (int c = 0; c < 4; ++c) {
            g->Cells[c][0] = QString::fromUtf16(listTitles[c]);
            g->SetColWidths(c, widthOf(g, listBlanks[c]));
        }
    }
    // The list grid is as wide as its columns; the copy grid fills the right side.
    int w = 0;
    // One extra pixel is counted for each column: widths 40, 300, 100 and 70 give 510 + 4, and 17
    // more below makes a fixed width of 531.
    for (int c = 0; c < 4; ++c)
        w += frame_.RegListGrid->ColWidths(c) + 1;
    frame_.RegListGrid->setFixedWidth(w + 17);
    // Beside it the copy grid shows at least the destination's number and title.
    TStringGrid* copy = frame_.RegCopyGrid;
    copy->setMinimumWidth(copy->ColWidths(0) + copy->ColWidths(1) + 2 + 17);
    static const char16_t* const codeTitles[4] = {u"No", u"市場", u"ｺｰﾄﾞ", u"銘柄名"};
    static const int codeBlanks[4] = {6, 5, 7, 13};
    TStringGrid* g = frame_.RegCodeGrid;
    g->SetColCount(4);
    for (int c = 0; c < 4; ++c) {
        g->Cells[c][0] = QString::fromUtf16(codeTitles[c]);
        g->SetColWidths(c, widthOf(g, codeBlanks[c]));
    }
    // The titles were rewritten above, so the source and destination notes are added once however
    // often this runs, and vanish when it runs in another mode.
    if (Mode == 3) {
        frame_.RegListGrid->Cells[1][0] = frame_.RegListGrid->Cell(1, 0) + QStringLiteral(" （複写元）");
        frame_.RegCopyGrid->Cells[1][0] = frame_.RegCopyGrid->Cell(1, 0) + QStringLiteral(" （複写先）");
    }
}

void TStockListPanel::drawList(TStringGrid* grid, int col, int row, const TRect& rect, unsigned state)
{
    std::array<TColor, kGridColours> c{};
    GridColourScheme(ScreenSettings().Reg.Grid.FontColorNo[kSlot] == 1 ? 1 : 0, c);
    TCanvas& cv = grid->Canvas();
    const QString text = grid->Cell(col, row);
    // Only the left grid shows the search target. Zero means no target, and the test for it keeps
    // rows without a number from matching.
    const bool target = grid == frame_.RegListGrid && row > 0 &&
                        StrToIntZero(grid->Cell(0, row)) == ScreenSettings().Reg.SelectRegCodeNo &&
                        ScreenSettings().Reg.SelectRegCodeNo > 0;
    if (row < grid->FixedRows()) {
        cv.Brush.Color = clBtnFace;
        cv.FillRect(rect);
        cv.Font.Color = clBlack;
    } else {
        // The current row is painted as selected even when the grid does not pass the selected
        // state for it.
        const bool selected = (state & gdSelected) || row == grid->Row();
        cv.Brush.Color = selected ? c[2] : (row % 2 == 0 ? c[0] : c[1]);
        cv.FillRect(rect);
        cv.Font.Color = selected ? c[12] : c[7];
        if (target) {
            // The search target list: yellow text (grey on the light scheme) in a double frame.
            cv.Font.Color = ScreenSettings().Reg.Grid.FontColorNo[kSlot] == 1 ? clGray : clYellow;
            // The frames are drawn in the brush colour, so it changes only after the background
            // has been filled.
            cv.Brush.Color = kTargetFrame;
            TRect outer = rect;
            cv.FrameRect(outer);
            // The second frame sits two pixels inside the first: a cell 0,0 to 100,20 gets one
            // from 2,2 to 98,18.
            TRect inner{rect.Left + 2, rect.Top + 2, rect.Right - 2, rect.Bottom - 2};
            cv.FrameRect(inner);
        }
    }
    if (!text.isEmpty()) {
        // A clear brush lets the text leave the fill and the frames visible; solid is put back for
        // the next cell.
        cv.Brush.Style = bsClear;
        cv.TextRect(rect, rect.Left + 2, rect.Top + 2, text);
        cv.Brush.Style = bsSolid;
    }
}

void TStockListPanel::drawCode(int col, int row, const TRect& rect, unsigned)
{
    TStringGrid* g = frame_.RegCodeGrid;
    std::array<TColor, kGridColours> c{};
    GridColourScheme(ScreenSettings().Reg.Grid.FontColorNo[kSlot] == 1 ? 1 : 0, c);
    TCanvas& cv = g->Canvas();
    if (row == 0) {
        cv.Brush.Color = clBtnFace;
        cv.FillRect(rect);
        cv.Font.Color = clBlack;
    } else {
        // Highlighting follows RegCodeMarks, not the grid's current row. Marks count from 0 and
        // grid rows from 1, so row 1 uses mark 0.
        const bool marked = size_t(row - 1) < RegCodeMarks.size() && RegCodeMarks[size_t(row - 1)];
        cv.Brush.Color = marked ? c[2] : (row % 2 == 0 ? c[0] : c[1]);
        cv.FillRect(rect);
        cv.Font.Color = marked ? c[12] : c[7];
        // Code and name take their colour from whether the code cell holds an asterisk, and this
        // overrides the marked text colour too.
        if (col == 2 || col == 3)
            cv.Font.Color = g->Cell(2, row).contains(u'*') ? c[3] : c[4];
    }
    const QString text = g->Cell(col, row);
    if (!text.isEmpty()) {
        cv.Brush.Style = bsClear;
        cv.TextRect(rect, rect.Left + 2, rect.Top + 2, text);
        cv.Brush.Style = bsSolid;
    }
}

// ---- lists --------------------------------------------------------------------------------------

QString TStockListPanel::listPath(int number) const { return frame_.Data().path(StockListFileName(number)); }

bool TStockListPanel::hasList(int number) const
{
    // The range test also turns away 0, which is what a cell without a number yields.
    return number >= 1 && number <= 999 && QFile::exists(listPath(number));
}

int TStockListPanel::listingKind() const
{
    // The result selects which data kind's field of a stock's index record supplies the market
    // shown by RegListGridClick.
    const auto& k = frame_.DataKindAvailable;
    return ListingDataKind(k[0], k[1], k[2], k[4]);
}

void TStockListPanel::FormCreate()
{
    for (TStringGrid* g : {frame_.RegListGrid, frame_.RegCopyGrid})
        g->OnDrawCell = [this, g](int c, int r, const TRect& rect, TGridDrawState s) { drawList(g, c, r, rect, s); };
    frame_.RegCodeGrid->OnDrawCell = [this](int c, int r, const TRect& rect, TGridDrawState s) {
        drawCode(c, r, rect, s);
    };
    applySlotLook();
    Mode = 1;
    // The click handler is set aside during this first fill, since the fill may move the current
    // row, which should not load a list yet.
    auto click = std::move(frame_.RegListGrid->OnClick);
    FillStockListGrid(frame_.RegListGrid, 1);
    frame_.RegListGrid->OnClick = std::move(click);
    // One title row and 100 blank rows, the same size RegListGridClick uses for a list without
    // stocks.
    frame_.RegCodeGrid->SetRowCount(101);
    // A saved target whose file no longer exists is dropped, so the settings do not point the
    // search at a missing list.
    if (!hasList(ScreenSettings().Reg.SelectRegCodeNo))
        ScreenSettings().Reg.SelectRegCodeNo = 0;
}

void TStockListPanel::Enter()
{
    // The fill comes first because it puts the cursor back on SelectedListNumber; RegListGridClick
    // then takes its number from the current row.
    FillStockListGrid(frame_.RegListGrid, Mode);
    RegListGridClick();
    RadioButton1Click(Mode);
}

void TStockListPanel::FillStockListGrid(TStringGrid* grid, int mode)
{
    const std::vector<TStockListRow> rows = StockListRows(frame_.Data(), mode);
    grid->BeginUpdate();
    // With no rows to show, the grid becomes a title row plus 999 free entries; otherwise it has
    // one row for each entry and the else branch below is not reached.
    grid->SetRowCount(rows.empty() ? 1000 : int(rows.size()) + 1);
    for (int r = 1; r < grid->RowCount(); ++r) {
        if (size_t(r - 1) < rows.size()) {
            const QStringList& cells = rows[size_t(r - 1)].cells;
            for (int c = 0; c < 4; ++c)
                grid->Cells[c][r] = cells.value(c);
        } else {
            grid->Cells[0][r] = Format("%3d", {r});
            grid->Cells[1][r] = kFreeListText;
            grid->Cells[2][r] = QStringLiteral("----/--/--");
            grid->Cells[3][r] = QString();
        }
    }
    grid->EndUpdate();
    // The last chosen list is found again by number, as its row can differ between modes. If it is
    // not among the rows, the cursor is left alone.
    if (SelectedListNumber > 0)
        for (int r = 1; r < grid->RowCount(); ++r)
            if (StrToIntZero(grid->Cell(0, r)) == SelectedListNumber) {
                grid->SetRow(r);
                // Scrolls the row to the top but not past the last full page: of 1000 rows with 20
                // visible, row 50 becomes the top row, while row 995 gives 980.
                grid->SetTopRow(std::min(r, std::max(1, grid->RowCount() - grid->VisibleRowCount())));
                break;
            }
}

void TStockListPanel::RadioButton1Click(int mode)
{
    // Mode is set before anything else because the header titles, the visible grid and the rows
    // below all depend on it.
    Mode = std::clamp(mode, 1, 5);
    RadioButton[size_t(Mode - 1)]->setChecked(true);
    TStringGrid* list = frame_.RegListGrid;
    // Several lists can be selected at once only for deleting; the other modes work on the current
    // row.
    list->SetOptions(Mode == 4 ? (list->Options() | goRangeSelect) : (list->Options() & ~goRangeSelect));
    BuildStockListHeaders();
    frame_.RegCopyGrid->setVisible(Mode == 3);
    frame_.RegCodeGrid->setVisible(Mode != 3);
    FillStockListGrid(list, Mode);
    if (Mode == 3) {
        FillStockListGrid(frame_.RegCopyGrid, 1);
        // The destination cursor starts on the row equal to the source's number, so source 12
        // proposes row 12, held within the grid.
        const int n = std::clamp(StrToIntZero(list->Cell(0, list->Row())), 1, 999);
        frame_.RegCopyGrid->SetRow(std::min(n, frame_.RegCopyGrid->RowCount() - 1));
    }
}

void TStockListPanel::SpeedButton4Click()
{
    TStringGrid* list = frame_.RegListGrid;
    const int selected = StrToIntZero(list->Cell(0, list->Row()));
    switch (Mode) {
    case 1: {
        // A free number under the cursor is used as it is; otherwise the lowest free one is taken.
        // With 1 to 3 and 5 in use and the cursor on 5, the new list gets 4.
        int n = selected;
        if (n < 1 || hasList(n)) {
            n = 0;
            for (int k = 1; k <= 999 && n == 0; ++k)
                if (!hasList(k))
                    n = k;
        }
        // All 999 numbers are taken, so the user is told to delete a list first and no form opens.
        if (n == 0) {
            ShowInfoMessage(QStringLiteral("警告"), QStringLiteral("登録ファイルが９９９番まで全て使用済みです。"),
                            QStringLiteral("使用しない登録ファイルを削除してから"),
                            QStringLiteral("作成してください。"), 2, true);
            return;
        }
        OpenCodeRegForm(n, 1);
        break;
    }
    case 2:
        if (selected >= 1)
            OpenCodeRegForm(selected, 2);
        break;
    case 3:
        CopyNumberedFile(frame_.Data(), list->Cell(1, list->Row()).trimmed(), selected,
                         StrToIntZero(frame_.RegCopyGrid->Cell(0, frame_.RegCopyGrid->Row())), 2);
        // Both grids are read again, since the copied list can appear in either of them.
        FillStockListGrid(list, Mode);
        FillStockListGrid(frame_.RegCopyGrid, 1);
        BuildStockListHeaders();
        break;
    case 4:
        DeleteSelectedLists();
        break;
    case 5:
        RegListEntryClick();
        break;
    default:
        break;
    }
}

void TStockListPanel::OpenCodeRegForm(int number, int mode)
{
    TScreenData& data = frame_.Data();
    // Remembers whether this call opened the index file, so that a file already open for someone
    // else is not closed below.
    const bool opened = data.OpenStockIndexFile();
    {
        // The inner block destroys the form before the index file can be closed.
        TCodeRegForm form(data, number, mode, listingKind(), &frame_);
        form.setObjectName(QStringLiteral("CodeRegForm"));
        form.ShowModal();
    }
    // The grids are refilled however the form was closed, and the code grid is reloaded last
    // because the shown list may have been edited.
    FillStockListGrid(frame_.RegListGrid, Mode);
    FillStockListGrid(frame_.RegCopyGrid, 1);
    if (opened)
        data.CloseStockIndexFile();
    RegListGridClick();
}

void TStockListPanel::RegListGridClick()
{
    TStringGrid* list = frame_.RegListGrid;
    TStringGrid* codes = frame_.RegCodeGrid;
    // FillStockListGrid uses this number to find the list again after a refill.
    SelectedListNumber = StrToIntZero(list->Cell(0, list->Row()));
    // Marks belong to rows, not stocks, so they must not carry over to another list.
    std::fill(RegCodeMarks.begin(), RegCodeMarks.end(), uint8_t(0));
    anchorRow_ = 1;
    auto empty = [codes] {
        codes->BeginUpdate();
        for (int r = 1; r < codes->RowCount(); ++r)
            codes->ClearRow(r);
        codes->SetRowCount(101);
        codes->EndUpdate();
        codes->SetRow(1);
    };
    if (!hasList(SelectedListNumber)) {
        empty();
        return;
    }
    TScreenData& data = frame_.Data();
    const bool opened = data.OpenStockIndexFile();
    TTargetList targets;
    ReadCodeListFile(data, SelectedListNumber, listingKind(), targets);
    const int kind = listingKind();
    codes->BeginUpdate();
    // Old rows are cleared before the row count changes, so a shorter list leaves no text from the
    // previous one.
    for (int r = 1; r < codes->RowCount(); ++r)
        codes->ClearRow(r);
    codes->SetRowCount(targets.empty() ? 101 : int(targets.size()) + 1);
    for (size_t i = 0; i < targets.size(); ++i) {
        const TSearchTarget& t = targets[i];
        // Slots 1 to 3 are used as they are, 5 is read as 2, and every other value falls back to
        // 1.
        const int slot = t.MarketSlot >= 1 && t.MarketSlot <= 3 ? t.MarketSlot : t.MarketSlot == 5 ? 2 : 1;
        // A fresh record for each stock keeps values of the previous one from showing in this row.
        TStockIndexRecord rec = InitStockIndexRecord();
        data.ReadStockIndexRecord(rec, t.Code);
        const QStringList cells =
            StockListCodeRow(int(i) + 1, rec.at(slot, kind), data.CodeText(t.Code).left(4), rec.name());
        for (int c = 0; c < 4; ++c)
            codes->Cells[c][int(i) + 1] = cells[c];
    }
    codes->EndUpdate();
    codes->SetRow(1);
    codes->SetTopRow(1);
    if (opened)
        data.CloseStockIndexFile();
}

void TStockListPanel::RegListEntryClick()
{
    const int n = StrToIntZero(frame_.RegListGrid->Cell(0, frame_.RegListGrid->Row()));
    // A free number cannot become the search target; the former target then stays.
    if (!hasList(n))
        return;
    ScreenSettings().Reg.SelectRegCodeNo = n;
    // The whole grid is redrawn, because the frame leaves one row and appears on another.
    frame_.RegListGrid->InvalidateGrid();
}

void TStockListPanel::DeleteSelectedLists()
{
    TStringGrid* list = frame_.RegListGrid;
    const TGridRect s = list->Selection();
    // The selection may have been dragged upwards, so its ends are sorted, and the title row is
    // left out.
    int top = std::max(1, std::min(s.Top, s.Bottom)), bottom = std::max(s.Top, s.Bottom);
    // Without range selection, or with only the title row selected, the current row alone is
    // deleted.
    if (!(list->Options() & goRangeSelect) || bottom < top)
        top = bottom = list->Row();
    // Numbers are collected before anything is deleted, as the refill changes the rows. Rows 3 to
    // 5 showing lists 4, 9 and 12 give exactly those three.
    std::vector<int> numbers;
    for (int r = top; r <= bottom && r < list->RowCount(); ++r)
        if (const int n = StrToIntZero(list->Cell(0, r)); n >= 1 && n <= 999)
            numbers.push_back(n);
    // When nothing is deleted, the target, the grids and the selection stay as they are.
    if (!DeleteNumberedFiles(frame_.Data(), numbers, 2))
        return;
    int32_t& target = ScreenSettings().Reg.SelectRegCodeNo;
    // Deleting the search target list leaves the search without a target.
    if (std::find(numbers.begin(), numbers.end(), target) != numbers.end())
        target = 0;
    FillStockListGrid(list, Mode);
    FillStockListGrid(frame_.RegCopyGrid, 1);
    // The range is reduced to the current row, so a second delete does not take the old range
    // again.
    list->SetSelection({0, list->Row(), list->ColCount() - 1, list->Row()});
    list->InvalidateGrid();
    RegListGridClick();
}

// ---- marks --------------------------------------------------------------------------------------

int TStockListPanel::StockRows() const
{
    // Every row of the list carries its number; its market cell is blank for a stock not listed
    // on the entry's market, which is a stock row all the same.
    TStringGrid* g = frame_.RegCodeGrid;
    // Counting stops at the first row without a number, so an empty list gives 0 and the blank
    // filler rows are never treated as stocks.
    int n = 0;
    for (int r = 1; r < g->RowCount() && !g->Cell(0, r).trimmed().isEmpty(); ++r)
        n = r;
    return n;
}

std::vector<int> TStockListPanel::MarkedRows() const
{
    // The rows come out in ascending order, so the first element is the topmost marked row, which
    // the hand-offs rely on.
    std::vector<int> out;
    const int n = StockRows();
    for (int r = 1; r <= n && size_t(r - 1) < RegCodeMarks.size(); ++r)
        if (RegCodeMarks[size_t(r - 1)])
            out.push_back(r);
    return out;
}

void TStockListPanel::setMark(int row, bool on)
{
    // Rows outside the mark array are ignored, and an unchanged mark causes no redraw, so callers
    // can run this over the whole list.
    if (row < 1 || size_t(row - 1) >= RegCodeMarks.size() || bool(RegCodeMarks[size_t(row - 1)]) == on)
        return;
    RegCodeMarks[size_t(row - 1)] = on ? 1 : 0;
    frame_.RegCodeGrid->InvalidateRow(row);
}

void TStockListPanel::mouseDown(int button, unsigned shift, int x, int y)
{
    TStringGrid* g = frame_.RegCodeGrid;
    int c = -1, r = -1;
    g->MouseToCell(x, y, c, r);
    // Kept for dblClick, which has no position of its own.
    downCol_ = c;
    downRow_ = r;
    const bool stockRow = r >= 1 && r <= StockRows();
    // A right press with nothing marked marks the row under it, so the menu has a stock to act on;
    // existing marks are kept.
    if (button == mbRight && MarkedRows().empty() && stockRow)
        setMark(r, true);
    if (shift & ssAlt)
        return;
    // The left press fixes one end of the range that mouseUp marks.
    if (button == mbLeft)
        anchorRow_ = g->Row();
}

void TStockListPanel::mouseUp(int button, unsigned shift, int x, int y)
{
    TStringGrid* g = frame_.RegCodeGrid;
    int c = -1, r = -1;
    g->MouseToCell(x, y, c, r);
    const bool stockRow = r >= 1 && r <= StockRows();
    if (button == mbRight) {
        // Checked again on release, which may be on another row than the press.
        if (stockRow && MarkedRows().empty())
            setMark(r, true);
        CodeListPopupPopup();
        CodeListPopup->popup(g->viewport()->mapToGlobal(QPoint(x, y)));
        return;
    }
    if (!stockRow)
        return;
    // Ctrl switches the one row and leaves all other marks alone.
    if (shift & ssCtrl) {
        setMark(r, !RegCodeMarks[size_t(r - 1)]);
        return;
    }
    // Marks exactly the rows between the anchor and the release: an anchor at 7 and a release on 3
    // mark 3 to 7 and clear the rest.
    const int a = std::min(anchorRow_, r), b = std::max(anchorRow_, r);
    const int n = StockRows();
    for (int i = 1; i <= n; ++i)
        setMark(i, i >= a && i <= b);
    anchorRow_ = r;
}

void TStockListPanel::wheel(int delta)
{
    TStringGrid* g = frame_.RegCodeGrid;
    const int n = StockRows();
    // A negative delta goes one row down, any other one row up. Beyond the first or last stock the
    // marks stay as they are.
    const int target = delta < 0 ? g->Row() + 1 : g->Row() - 1;
    if (n == 0 || target < 1 || target > n)
        return;
    // Only the mark moves here; moving the current row is left to the grid.
    for (int i = 1; i <= n; ++i)
        setMark(i, i == target);
    anchorRow_ = target;
}

void TStockListPanel::CMI9Click()
{
    const int n = StockRows();
    for (int i = 1; i <= n; ++i)
        setMark(i, true);
}

void TStockListPanel::dblClick()
{
    // A double click on the title row or outside the rows does nothing.
    if (StockRows() == 0 || downRow_ < 1)
        return;
    const int action = ScreenSettings().Reg.Grid.WCAction[kSlot];
    // Actions 0 to 4 and 9 to 13 are passed on as chart kinds, 5 opens the company information,
    // and any other stored value does nothing.
    if ((action >= 0 && action <= 4) || (action >= 9 && action <= 13))
        CDrawChartGo(action);
    else if (action == 5)
        CMI6Click();
}

// ---- hand-off -----------------------------------------------------------------------------------

namespace {

THandOffStock rowStock(TStringGrid* g, int row)
{
    // Taking the last four characters drops a leading asterisk, so "*1234" gives 1234; a shorter
    // code is filled with zeros, "123" becoming 0123.
    QString code = g->Cell(2, row).trimmed().right(4);
    code = code.rightJustified(4, u'0');
    return {code, MarketNumberFromText(g->Cell(1, row))};
}

} // namespace

void TStockListPanel::CMI1Click(int tableKind)
{
    TStringGrid* g = frame_.RegCodeGrid;
    const std::vector<int> marked = MarkedRows();
    if (StockRows() == 0 || marked.empty())
        return;
    std::vector<THandOffStock> stocks;
    // Marked rows past kBoardCodeMax are left out, so the topmost ones are sent.
    for (int r : marked)
        if (stocks.size() < size_t(kBoardCodeMax))
            stocks.push_back(rowStock(g, r));
    HandOffBoard(frame_.Data().path(QString()), stocks, tableKind, false, ShowHandOffIoError);
}

// The list's stocks (only the marked ones when more than one is marked) under today's dated
// title, led by the first marked row.
TListHandOff TStockListPanel::listHandOff(const std::vector<int>& marked)
{
    TStringGrid* g = frame_.RegCodeGrid;
    TStringGrid* list = frame_.RegListGrid;
    TListHandOff h;
    h.dataFolder = frame_.Data().path(QString());
    h.listNo = std::clamp(StrToIntZero(list->Cell(0, list->Row())), 0, 999);
    h.header =
        DatedListHeader(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toInt(), list->Cell(1, list->Row()));
    const int n = StockRows();
    // One mark sends the whole list and two or more send only the marked rows. Rows with a blank
    // market cell are skipped in both cases.
    for (int r = 1; r <= n; ++r)
        if ((marked.size() < 2 || RegCodeMarks[size_t(r - 1)]) && !g->Cell(1, r).trimmed().isEmpty())
            h.list.push_back(rowStock(g, r));
    // Needs at least one marked row; both callers return early when there is none.
    const THandOffStock first = rowStock(g, marked.front());
    h.codeNumber = frame_.Data().LookupCodeNumber(first.code);
    h.digit = first.digit;
    h.markedCount = int(marked.size());
    return h;
}

void TStockListPanel::CDrawChartGo(int kind)
{
    const std::vector<int> marked = MarkedRows();
    // The kind is checked here because it may come from the stored double-click action as well as
    // from a menu.
    if (StockRows() == 0 || marked.empty() || !IsChartKind(kind))
        return;
    TListHandOff h = listHandOff(marked);
    h.registered = true;
    HandOffChart(h, kind, ShowHandOffIoError);
}

void TStockListPanel::CMI6Click()
{
    TStringGrid* g = frame_.RegCodeGrid;
    const std::vector<int> marked = MarkedRows();
    if (StockRows() == 0 || marked.empty())
        return;
    TListHandOff h = listHandOff(marked);
    // The grid takes no input until the hand-off has returned.
    g->setEnabled(false);
    HandOffCompany(h, ShowHandOffIoError);
    g->setEnabled(true);
}

void TStockListPanel::CodeListPopupPopup()
{
    TStringGrid* g = frame_.RegCodeGrid;
    const bool any = StockRows() > 0;
    // An empty list disables every entry that needs stocks; the double-click setting stays
    // available.
    for (QAction* a : {CMI1, CMI2, ChartMenu->menuAction(), WindowMenu->menuAction(), CMI6, CMI7, CMI9, CMI16})
        a->setEnabled(any);
    for (QAction* a : CodeListPopup->actions())
        if (a->isSeparator())
            a->setVisible(any);
    const int action = ScreenSettings().Reg.Grid.WCAction[kSlot];
    // Stored values outside 0 to 5 and 9 to 13 tick the "none" entry, tag 20.
    CheckMenuTag(ActionMenu, (action >= 0 && action <= 5) || (action >= 9 && action <= 13) ? action : 20);
    // Cleared first, so an address from an earlier opening cannot be used for this row.
    HomePageUrl.clear();
    if (any) {
        // The home page belongs to the current row, not to the marked ones; the row is held within
        // the stocks.
        const int row = std::clamp(g->Row(), 1, StockRows());
        HomePageUrl = frame_.Data().LookupHomePage(g->Cell(2, row).trimmed().right(4));
    }
    CMI7->setEnabled(any && !HomePageUrl.isEmpty());
}

void TStockListPanel::RegListGridPopUpPopup()
{
    TSlotDisplayMenus{ColourMenu, SizeMenu, StyleMenu, HeightMenu}.Check(kSlot);
    RegListEntry->setEnabled(true);
    RegListDelete->setEnabled(true);
    const int n = StrToIntZero(frame_.RegListGrid->Cell(0, frame_.RegListGrid->Row()));
    // Outside delete mode a free number disables both entries. In delete mode they stay enabled,
    // and RegListEntryClick still checks for the file itself.
    if (!hasList(n) && Mode != 4) {
        RegListEntry->setEnabled(false);
        RegListDelete->setEnabled(false);
    }
}

void TStockListPanel::SaveCsv()
{
    TStringGrid* g = frame_.RegCodeGrid;
    if (!ChooseCsvFile || StockRows() == 0)
        return;
    TGridRegInfo& reg = ScreenSettings().Reg.Grid;
    const QString folder = FileDialogFolder(reg.CsvInitialDir);
    // The number fills the proposed name to three digits, so list 7 gives XKKEK007.
    const int n = std::max(0, StrToIntZero(frame_.RegListGrid->Cell(0, frame_.RegListGrid->Row())));
    const QString file = ChooseCsvFile(QStringLiteral("検索データの保存"), folder,
                                       QStringLiteral("XKKEK%1").arg(n, 3, 10, QLatin1Char('0')));
    if (file.isEmpty())
        return;
    // The grid is saved whole, whatever is marked, and the folder is remembered for the next time
    // only when the save succeeds.
    if (SaveResultGridCsv(file, g->AllRows(), g->AllColWidths(), 2, frame_.Data().sink()))
        reg.CsvInitialDir = QFileInfo(file).absolutePath();
}

} // namespace qv::scr
