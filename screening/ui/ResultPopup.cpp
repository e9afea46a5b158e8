/*
 * Builds the pop-up menu for the result grids and carries out its commands. Popup remembers the
 * grid it was opened on, sets the items to match that grid's state and then shows the menu; the
 * handlers work on the remembered grid and on the frame's store. Commands that remove hits change
 * the store first, then reset the marks and let the grid rebuild itself. Look and double-click
 * choices are kept in the shared settings by grid slot, so each handler converts between menu tags
 * and stored numbers.
 */
#include "screening/ui/ResultPopup.h"

#include "screening/engine/ConditionFile.h"
#include "screening/engine/QVSTools.h"
#include "screening/engine/ResultMenus.h"
#include "screening/ui/ColItmSel.h"
#include "screening/ui/ListGridPopups.h"
#include "screening/ui/QVSMain.h"
#include "screening/ui/QVSReg.h"
#include "screening/ui/QVSResultMenus.h"
#include "screening/ui/ResultGrid.h"

#include "core/ui/QVMargin.h"
#include "core/ui/QVPrint.h"
#include "platform/print/Printer.h"
#include "platform/text/Sjis.h"
#include "platform/forms/FileDialogs.h"

#include <QActionGroup>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>

#include <algorithm>

namespace qv::scr {

namespace {


// The copy has the size of Marks but holds a 1 just where MarkedHits reports a hit, so entries
// beyond the hit list come out as 0.
std::vector<uint8_t> marksOf(const TResultGrid& g)
{
    std::vector<uint8_t> marks(g.Marks.size());
    for (int i : g.MarkedHits())
        marks[size_t(i)] = 1;
    return marks;
}


} // namespace

QByteArray ResultListHeader(TMainFrame& frame)
{
    return DatedListHeader(frame.Store().Search.Date, frame.Store().Search.title());
}

// One popup object serves a frame: it is looked up among the frame's direct children and created
// on the first call. The constructor makes the frame its parent, so Qt deletes it with the frame.
TResultPopup& TResultPopup::Of(TMainFrame& frame)
{
    if (auto* p = frame.findChild<TResultPopup*>(QString(), Qt::FindDirectChildrenOnly))
        return *p;
    return *new TResultPopup(frame);
}

TResultPopup::TResultPopup(TMainFrame& frame) : QObject(&frame), frame_(frame)
{
    // Both callbacks are replaceable members, and the handlers test them before use, so an empty
    // one turns its command off.
    OpenAddress = [](const QString& a) { OpenWithShell(a); };
    ChooseCsvFile = [this](const QString& title, const QString& folder, const QString& name) {
        return ChooseFileToSave(&frame_, {.Title = title,
                                          .Filter = QStringLiteral("CSV files (*.csv)|*.csv"),
                                          .Path = FileDialogPath(folder, name),
                                          .DefaultSuffix = QStringLiteral("csv")});
    };

    GridPopup = new QMenu(&frame_);
    GridPopup->setObjectName(QStringLiteral("GridPopup"));
    N4 = GridPopup->addAction(QStringLiteral("ボード表示"));
    N5 = GridPopup->addAction(QStringLiteral("一覧表示"));
    connect(N4, &QAction::triggered, this, [this] { QVBISendGo(0); });
    connect(N5, &QAction::triggered, this, [this] { QVBISendGo(1); });
    AddChartMenus(
        GridPopup, this, [this](int kind) { ChartGo2Click(kind); }, ChartMenu, WindowMenu);
    N8 = GridPopup->addAction(QStringLiteral("企業情報表示"));
    connect(N8, &QAction::triggered, this, [this] { DrawCompGo(); });
    N16 = GridPopup->addAction(QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞ表示"));
    connect(N16, &QAction::triggered, this, [this] { N16Click(); });
    N6 = GridPopup->addAction(QStringLiteral("銘柄登録"));
    connect(N6, &QAction::triggered, this, [this] { N6Click(); });
    GridPopup->addSeparator();
    Delete2 = GridPopup->addAction(QStringLiteral("選択銘柄の消去"));
    connect(Delete2, &QAction::triggered, this, [this] { Delete2Click(); });
    N21 = GridPopup->addAction(QStringLiteral("全銘柄選択"));
    // Stays hidden: GridPopuPopup hides it again each time the menu is opened.
    N21->setVisible(false);
    connect(N21, &QAction::triggered, this, [this] { N21Click(); });
    N25 = GridPopup->addAction(QStringLiteral("全銘柄消去"));
    connect(N25, &QAction::triggered, this, [this] { N25Click(); });
    GridPopup->addSeparator();
    // The index is also the tag handed to ResetColumnLayout: 0 for the initial state, 1 for the
    // order, 2 for the widths. The texts therefore have to keep this sequence.
    static const char16_t* const layouts[3] = {u"初期状態に戻す", u"順番を元に戻す", u"列幅を元に戻す"};
    for (int t = 0; t < 3; ++t) {
        TableMenuItem0s[size_t(t)] = GridPopup->addAction(QString::fromUtf16(layouts[t]));
        connect(TableMenuItem0s[size_t(t)], &QAction::triggered, this, [this, t] { TableMenuItem0sClick(t); });
    }
    MenuItem8 = GridPopup->addAction(QStringLiteral("項目表示設定"));
    connect(MenuItem8, &QAction::triggered, this, [this] { MenuItem8Click(); });
    GridPopup->addSeparator();
    ColourMenu = AddCheckMenu(GridPopup, QStringLiteral("背景色変更"),
                              {{QStringLiteral("背景を暗くする"), 0}, {QStringLiteral("背景を明るくする"), 1}},
                              [this](int t) { N14Click(t); });
    // The tags 5 to 1 run from largest to smallest; MenuItem14Click stores them less 3, as steps 2
    // to -2.
    SizeMenu = AddCheckMenu(GridPopup, QStringLiteral("ﾌｫﾝﾄｻｲｽﾞ変更"),
                            {{QStringLiteral("最大"), 5},
                             {QStringLiteral("大"), 4},
                             {QStringLiteral("中"), 3},
                             {QStringLiteral("小"), 2},
                             {QStringLiteral("最小"), 1}},
                            [this](int t) { MenuItem14Click(t); });
    StyleMenu =
        AddCheckMenu(GridPopup, QStringLiteral("ﾌｫﾝﾄｽﾀｲﾙ変更"),
                     {{QStringLiteral("太字"), 1}, {QStringLiteral("細字"), 0}}, [this](int t) { N24Click(t); });
    HeightMenu = AddCheckMenu(GridPopup, QStringLiteral("行の高さ変更"),
                              {{QStringLiteral("大"), 3}, {QStringLiteral("中"), 2}, {QStringLiteral("小"), 1}},
                              [this](int t) { N33Click(t); });
    ActionMenu = AddCheckMenu(GridPopup, QStringLiteral("ﾀﾞﾌﾞﾙｸﾘｯｸ時の動作設定"), DoubleClickActionItems(),
                              [this](int t) { NGwc9Click(t); });
    GridPopup->addSeparator();
    SaveCSV2 = GridPopup->addAction(QStringLiteral("ﾃﾞｰﾀをCSVで保存"));
    connect(SaveCSV2, &QAction::triggered, this, [this] { SaveCSV2Click(); });
    Print4 = GridPopup->addAction(QStringLiteral("印刷"));
    connect(Print4, &QAction::triggered, this, [this] { Print4Click(); });
    N10 = GridPopup->addAction(QStringLiteral("ﾌﾟﾘﾝﾀｰ設定"));
    connect(N10, &QAction::triggered, this, [this] { N10Click(); });
    N12 = GridPopup->addAction(QStringLiteral("ﾏｰｼﾞﾝ設定"));
    connect(N12, &QAction::triggered, this, [this] { N12Click(); });
}

// The result indexes the per-slot setting arrays, so it is clamped to their range, and it is 0
// before any grid was opened.
int TResultPopup::slot() const { return grid_ ? std::clamp(grid_->Slot(), 0, kGridSlots - 1) : 0; }

// grid_ has to be set first, since GridPopuPopup and the handlers read it; the items are brought
// up to date before the menu appears.
void TResultPopup::Popup(TResultGrid& grid, QPoint global)
{
    grid_ = &grid;
    GridPopuPopup();
    GridPopup->popup(global);
}

// Sets visibility and check marks from the current row, the marks and the slot's settings. Without
// a marked hit just the layout and appearance items stay visible, and the function ends early.
void TResultPopup::GridPopuPopup()
{
    if (!grid_)
        return;
    const TGridRegInfo& g = ScreenSettings().Reg.Grid;
    const size_t s = size_t(slot());
    CheckMenuTag(StyleMenu, g.FontThickness[s] == 2 ? 1 : 0);
    for (QAction* a : TableMenuItem0s)
        a->setVisible(true);
    for (QMenu* m : {ColourMenu, SizeMenu, StyleMenu, HeightMenu, ActionMenu})
        m->menuAction()->setVisible(true);
    const int row = grid_->Row();
    const int hits = int(frame_.Store().Hits.size());
    // Needs the current row on a hit and at least one mark. With 10 hits the valid rows are 4 to
    // 13. This also guards the access to Hits further down.
    const bool onHit = row >= kHeaderRows && row <= hits + kHeaderRows - 1 && !grid_->MarkedHits().empty();
    QAction* const handOn[] = {N4,
                               N5,
                               N8,
                               N16,
                               N6,
                               Delete2,
                               N25,
                               MenuItem8,
                               Print4,
                               SaveCSV2,
                               N10,
                               N12,
                               ChartMenu->menuAction(),
                               WindowMenu->menuAction()};
    for (QAction* a : handOn)
        a->setVisible(onHit);
    // Separators go with the items they divide, so the short menu shows no stray lines.
    for (QAction* a : GridPopup->actions())
        if (a->isSeparator())
            a->setVisible(onHit);
    N21->setVisible(false);
    // Cleared before the early return, so that the address of an earlier hit does not remain for
    // N16Click.
    HomePageUrl.clear();
    if (!onHit)
        return;
    Delete2->setText(QStringLiteral("選択銘柄の消去"));
    const THitRecord& h = frame_.Store().Hits[size_t(row - kHeaderRows)];
    // The home page is looked up by the first four characters of the code text; the item is
    // disabled when there is no address.
    HomePageUrl = frame_.Data().LookupHomePage(frame_.Data().CodeText(h.Code).left(4));
    N16->setEnabled(!HomePageUrl.isEmpty());
    const int action = g.WCAction[s];
    // Stored actions 0 to 5 and 9 to 13 are checked under their own number, and anything else
    // under tag 20, which NGwc9Click turns back into kNoAction.
    CheckMenuTag(ActionMenu, (action >= 0 && action <= 5) || (action >= 9 && action <= 13) ? action : 20);
    const int step = g.FontSizeNo[s];
    // Steps -2 to 2 become tags 1 to 5; a stored step outside that range checks the middle size.
    CheckMenuTag(SizeMenu, step >= -2 && step <= 2 ? step + 3 : 3);
    CheckMenuTag(HeightMenu, g.FontHighNo[s] == 3 ? 3 : g.FontHighNo[s] == 2 ? 2 : 1);
    CheckMenuTag(ColourMenu, g.FontColorNo[s] != 0 ? 1 : 0);
}

void TResultPopup::ChartGo2Click(int kind)
{
    if (!grid_)
        return;
    // A negative current condition is passed on as list 0.
    const int list = frame_.Store().CurrentCondition < 0 ? 0 : frame_.Store().CurrentCondition;
    // The scr:: prefix calls the free function that does the hand-off. In DrawCompGo and
    // QVBISendGo it is essential, as the plain name there would find the member itself.
    scr::DrawChartGo(frame_.Data(), frame_.Store().Hits, marksOf(*grid_), kind, list, ResultListHeader(frame_),
                     ShowHandOffIoError);
}

void TResultPopup::DrawCompGo()
{
    if (!grid_)
        return;
    const int list = frame_.Store().CurrentCondition < 0 ? 0 : frame_.Store().CurrentCondition;
    // The grid takes no input while the hand-off runs, and it has to be enabled again afterwards.
    grid_->setEnabled(false);
    scr::DrawCompGo(frame_.Data(), frame_.Store().Hits, marksOf(*grid_), list, ResultListHeader(frame_),
                    ShowHandOffIoError);
    grid_->setEnabled(true);
}

void TResultPopup::QVBISendGo(int tableKind)
{
    if (grid_ && !frame_.Store().Hits.empty())
        scr::QVBISendGo(frame_.Data(), frame_.Store().Hits, marksOf(*grid_), tableKind, ShowHandOffIoError);
}

void TResultPopup::N16Click()
{
    if (!HomePageUrl.isEmpty() && OpenAddress)
        OpenAddress(HomePageUrl);
}

void TResultPopup::N6Click() { frame_.ShowKekAddForm(1); }

void TResultPopup::Delete2Click()
{
    if (!grid_)
        return;
    // Takes the marks by position, so they have to match the hit list until this call has run.
    // Afterwards the positions have shifted, so the marks are reset to the new count before the
    // grid is rebuilt.
    DeleteMarkedHits(frame_.Store().Hits, grid_->Marks, frame_.Store().Search);
    grid_->Marks.assign(frame_.Store().Hits.size(), 0);
    grid_->BuildResultHeader();
}

void TResultPopup::N21Click()
{
    if (!grid_ || grid_->RowCount() <= kHeaderRows || frame_.Store().Hits.empty())
        return;
    // Writes Marks directly rather than through the grid's setter, so the repaint has to be asked
    // for below.
    grid_->Marks.assign(frame_.Store().Hits.size(), 1);
    grid_->InvalidateGrid();
}

void TResultPopup::N25Click()
{
    if (!grid_)
        return;
    TSearchHeader& h = frame_.Store().Search;
    // The header's HitCount is reset along with the list. BuildResultHeader then finds no hits and
    // shows the empty grid.
    frame_.Store().Hits.clear();
    h.HitCount = 0;
    h.Saved = 1;
    grid_->Marks.clear();
    grid_->BuildResultHeader();
}

void TResultPopup::TableMenuItem0sClick(int tag)
{
    if (!grid_ || frame_.Store().Hits.empty() || grid_->RowCount() <= 5)
        return;
    TSearchHeader& h = frame_.Store().Search;
    // Column borders dragged with the mouse change the grid's widths, not the stored ones. They
    // are read back first, so that resetting the order alone keeps the widths on screen.
    h.Widths = grid_->GridWidths();
    if (tag < 0 || tag > 2)
        return;
    TConditionRecord cond;
    TMessageSink* sink = frame_.Data().sink();
    // With no sink set, a condition file that cannot be read gives no message, as the code below
    // has a fallback for it. The old sink must be put back before going on.
    frame_.Data().setSink(nullptr);
    const bool readable = ReadConditionFile(frame_.Data(), cond, h.Condition);
    frame_.Data().setSink(sink);
    if (!readable) {
        // The condition file is gone: the ids the result holds stay.
        cond = TConditionRecord{};
        cond.RowCount = h.RowCount;
        for (int k = 0; k < kConditionColumns && k < h.RowCount; ++k) {
            cond.Rows[size_t(k)].IndicatorId = h.IndicatorIds[size_t(k)];
            cond.Rows[size_t(k)].CriterionId = h.CriterionIds[size_t(k)];
        }
    }
    // Widths are measured through the grid because they depend on its current font.
    ResetColumnLayout(h, tag, cond, [this](int id) { return grid_->DefaultColumnWidth(id); });
    grid_->ApplyResultColumnLayout();
    grid_->BuildResultHeader();
}

// Offers a list of the columns with those now visible ticked, and turns the answer into stored
// widths. Cancelling changes nothing.
void TResultPopup::MenuItem8Click()
{
    if (!grid_)
        return;
    TSearchHeader& h = frame_.Store().Search;
    const int n = std::min<int>(h.RowCount + kFixedColumns, kResultColumns);
    std::vector<bool> shown;
    for (int id = 1; id <= n; ++id) {
        const int p = ColumnDisplayIndex(h, id);
        // A column counts as shown when it has a display position inside the grid and a width
        // above 0.
        shown.push_back(p != 255 && p - 1 < grid_->ColCount() && grid_->ColWidths(p - 1) > 0);
    }
    TColItmSelF form(ColumnChooserItems(h, h.RowCount, h.DateIndex != 1), shown, &frame_);
    form.setObjectName(QStringLiteral("ColItmSelF"));
    form.CenterOnScreen();
    if (form.ShowModal() != mrOk)
        return;
    const std::vector<bool>& now = form.Shown();
    // Ticked columns get their default width, which replaces a width set by hand, and unticked
    // ones get 0. Condition columns share the default of id 6, the first of them. The loop also
    // stops at the end of the answer if that is shorter than n.
    for (int id = 1; id <= n && size_t(id - 1) < now.size(); ++id)
        h.Widths[size_t(id - 1)] =
            now[size_t(id - 1)] ? uint16_t(grid_->DefaultColumnWidth(id > kFixedColumns ? 6 : id)) : 0;
    // The layout is enough here: order and cell texts are unchanged, so no rebuild is needed.
    grid_->ApplyResultColumnLayout();
}

void TResultPopup::N14Click(int scheme)
{
    if (!grid_)
        return;
    ScreenSettings().Reg.Grid.FontColorNo[size_t(slot())] = scheme;
    grid_->SetScheme(scheme);
}

void TResultPopup::MenuItem14Click(int tag)
{
    if (!grid_)
        return;
    TGridRegInfo& g = ScreenSettings().Reg.Grid;
    const size_t s = size_t(slot());
    // Tags 1 to 5 become steps -2 to 2, so the middle item, tag 3, stores 0.
    g.FontSizeNo[s] = tag - 3;
    // A new size also gives the visible columns their default widths, so that the texts fit; the
    // weight and height commands leave the widths alone.
    grid_->ApplyGridFont(g.FontSizeNo[s], true, g.FontHighNo[s], g.FontThickness[s] == 2);
    if (!frame_.Store().Hits.empty())
        grid_->BuildResultHeader();
}

void TResultPopup::N24Click(int tag)
{
    if (!grid_)
        return;
    TGridRegInfo& g = ScreenSettings().Reg.Grid;
    const size_t s = size_t(slot());
    // Stored as 2 for bold and 1 for normal, which is why the test for bold is == 2.
    g.FontThickness[s] = tag + 1;
    grid_->ApplyGridFont(g.FontSizeNo[s], false, g.FontHighNo[s], g.FontThickness[s] == 2);
    grid_->InvalidateGrid();
}

void TResultPopup::N33Click(int tag)
{
    // With a panel other than 1 or 3 current nothing happens, and the setting is not stored
    // either.
    if (!grid_ || (frame_.CurrentPanel != 1 && frame_.CurrentPanel != 3))
        return;
    TGridRegInfo& g = ScreenSettings().Reg.Grid;
    const size_t s = size_t(slot());
    g.FontHighNo[s] = tag;
    grid_->ApplyGridFont(g.FontSizeNo[s], false, g.FontHighNo[s], g.FontThickness[s] == 2);
}

void TResultPopup::NGwc9Click(int tag)
{
    ScreenSettings().Reg.Grid.WCAction[size_t(slot())] = tag == 20 ? kNoAction : tag;
}

void TResultPopup::SaveCSV2Click()
{
    if (!grid_ || !ChooseCsvFile)
        return;
    TGridRegInfo& g = ScreenSettings().Reg.Grid;
    const QString folder = FileDialogFolder(g.CsvInitialDir);
    // 2147483647 means that there is no condition number and counts as 0, like negative numbers.
    // Number 7 proposes the file name XKKEK007.
    const int number = std::max(0, frame_.CurrentConditionNumber == 2147483647 ? 0 : frame_.CurrentConditionNumber);
    const QString name = QStringLiteral("XKKEK%1").arg(number, 3, 10, QLatin1Char('0'));
    const QString file = ChooseCsvFile(QStringLiteral("検索データの保存"), folder, name);
    if (file.isEmpty())
        return;
    // The code column can be anywhere after a drag, so its place is looked up by id 3 and made
    // 0-based for the grid.
    const int codeColumn = ColumnDisplayIndex(frame_.Store().Search, 3) - 1;
    // The folder is remembered just when the file was written, so a failed save leaves the old
    // starting folder.
    if (SaveResultGridCsv(file, grid_->AllRows(), grid_->AllColWidths(), codeColumn, frame_.Data().sink()))
        g.CsvInitialDir = QFileInfo(file).absolutePath();
}

void TResultPopup::Print4Click()
{
    if (!grid_)
        return;
    TRegInfo& reg = ScreenSettings().Reg;
    // The printer gets the stored orientation before the print dialog is opened.
    Printer().SetOrientation(StoredPrintOrientation(reg.Orientation));
    const TSearchHeader& h = frame_.Store().Search;
    // A working copy: the grid's own colours stay as they are while the print colours are worked
    // out from it.
    std::array<TColor, 26> colours{};
    std::copy_n(grid_->Colours.begin(), colours.size(), colours.begin());
    FillResultPrintColors(
        grid_, frame_.Store().Hits, h, grid_->LimitMarkFormat, [&h](int id) { return ColumnDisplayIndex(h, id) - 1; },
        colours);
    // The title takes its leading text from the label that belongs to the slot; for a slot other
    // than 0 or 1 it stays empty.
    QString title;
    const int number = frame_.CurrentConditionNumber == 2147483647 ? 0 : frame_.CurrentConditionNumber;
    if (grid_->Slot() == 0)
        title = ResultPrintTitle(frame_.SLabel03->text(), number, h.title(), h.Date);
    else if (grid_->Slot() == 1)
        title = ResultPrintTitle(frame_.SLabel04->text(), number, h.title(), h.Date);
    // The dialog is given local copies; the colour mode is written back to the settings after it
    // returns.
    int32_t colourMode = reg.ColorFlag;
    int32_t margins[4] = {reg.MarginLeft, reg.MarginTop, reg.MarginRight, reg.MarginBottom};
    bool pageFlag = reg.PageFlag != 0;
    ShowPrintGridDialog(title, grid_, grid_->RowCount(), 2, colourMode, margins, pageFlag);
    // The cell colours filled above are needed until the dialog has returned, so they are released
    // just here.
    FreePrintCellColors();
    reg.ColorFlag = colourMode;
}

void TResultPopup::N10Click()
{
    TRegInfo& reg = ScreenSettings().Reg;
    Printer().SetOrientation(StoredPrintOrientation(reg.Orientation));
    // The orientation is stored when the dialog is confirmed: 1 for landscape, 0 otherwise.
    if (PrinterSetupDialog(&frame_))
        reg.Orientation = Printer().Orientation() == poLandscape ? 1 : 0;
}

void TResultPopup::N12Click()
{
    TRegInfo& reg = ScreenSettings().Reg;
    TMarginForm form(&frame_);
    form.setObjectName(QStringLiteral("MarginForm"));
    // The order left, top, right, bottom ties each setting to an index of form.Margins, and both
    // loops depend on it. Cancelling returns before the second loop, so the stored margins stay as
    // they were.
    int32_t* const stored[4] = {&reg.MarginLeft, &reg.MarginTop, &reg.MarginRight, &reg.MarginBottom};
    for (int i = 0; i < 4; ++i)
        form.Margins[i] = *stored[i];
    if (form.ShowModal() != mrOk)
        return;
    for (int i = 0; i < 4; ++i)
        *stored[i] = form.Margins[i];
    SetPrintMargins(form.Margins, 0);
}

} // namespace qv::scr
