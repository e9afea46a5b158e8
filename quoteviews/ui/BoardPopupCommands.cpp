// The board popup's commands on the board and the 225 board: display modes, colours, text size
// and weight, cells per row, double-click action, scroll bars, deleting and clearing stocks,
// putting the marked table rows on the board, the night-session switch, alarms and printing.
#include "quoteviews/engine/BoardRules.h"
#include "quoteviews/ui/QuoteViews.h"
#include "quoteviews/ui/MultiChartView.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "core/vocabulary/ViewNo.h"
#include "core/ui/MainStatus.h"
#include "core/ui/QVPrint.h"
#include "mainwin/ui/MainFrameLink.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Image.h"
#include "platform/forms/Timer.h"
#include "platform/grid/StringGrid.h"
#include "platform/print/Printer.h"
#include "platform/sys/Sound.h"
#include "platform/sys/TickCount.h"
#include "quoteviews/engine/BoardPopupRules.h"
#include "quoteviews/ui/ListTable.h"

#include <QActionGroup>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

namespace qv {

namespace {


} // namespace

void TQuoteViews::buildSettingItems()
{
    BoardPopup->addSeparator()->setObjectName(QStringLiteral("NSettingSeparator"));
    auto radioMenu = [this](const QString& caption, const char* name) {
        QMenu* m = BoardPopup->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    auto radio = [this](QMenu* m, QActionGroup* g, const QString& caption, const QString& name, int tag,
                        void (TQuoteViews::*handler)(int)) {
        QAction* a = m->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(true);
        a->setData(tag);
        g->addAction(a);
        connect(a, &QAction::triggered, this, [this, handler, tag] { (this->*handler)(tag); });
        return a;
    };

    QMenu* all = radioMenu(QStringLiteral("全体表示切替"), "NAllSwitchMenu");
    NAllSwitch = all->menuAction();
    NAllSwitch->setObjectName(QStringLiteral("NAllSwitch"));
    auto* allGroup = new QActionGroup(all);
    const QString modes[3] = {QStringLiteral("板表示"), QStringLiteral("詳細表示"), QStringLiteral("約定表示")};
    for (int m = 0; m < 3; ++m)
        NAllInfoMode[size_t(m)] =
            radio(all, allGroup, modes[m], QStringLiteral("N4%1").arg(m + 1), m, &TQuoteViews::N41Click);

    NColorMenu = radioMenu(QStringLiteral("背景色の設定"), "NColorMenu");
    auto* colorGroup = new QActionGroup(NColorMenu);
    const QString colours[2] = {QStringLiteral("背景を暗くする"), QStringLiteral("背景を明るくする")};
    for (int t = 0; t < 2; ++t) {
        QAction* a = NColorMenu->addAction(colours[t]);
        a->setObjectName(QStringLiteral("NColor%1").arg(t));
        a->setCheckable(true);
        a->setData(t);
        colorGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { NColor0Click(a); });
    }

    NSizeMenu = radioMenu(QStringLiteral("文字サイズ"), "NSizeMenu");
    auto* sizeGroup = new QActionGroup(NSizeMenu);
    const QString sizes[5] = {QStringLiteral("最大"), QStringLiteral("大"), QStringLiteral("中"), QStringLiteral("小"),
                              QStringLiteral("最小")};
    for (int i = 0; i < 5; ++i)
        radio(NSizeMenu, sizeGroup, sizes[i], QStringLiteral("NSize%1").arg(5 - i), 5 - i, &TQuoteViews::NSize5Click);

    NStyleMenu = radioMenu(QStringLiteral("文字の太さ"), "NStyleMenu");
    auto* styleGroup = new QActionGroup(NStyleMenu);
    radio(NStyleMenu, styleGroup, QStringLiteral("太字"), QStringLiteral("NStyle1"), 1, &TQuoteViews::NStyle1Click);
    radio(NStyleMenu, styleGroup, QStringLiteral("細字"), QStringLiteral("NStyle0"), 0, &TQuoteViews::NStyle1Click);

    NColMenu = radioMenu(QStringLiteral("表示列数"), "NColMenu");
    auto* colGroup = new QActionGroup(NColMenu);
    for (int n = 3; n <= 12; ++n) {
        const QString caption =
            n < 10 ? QString(QChar(0xFF10 + n)) + QStringLiteral("列") : QStringLiteral("%1列").arg(n);
        radio(NColMenu, colGroup, caption, QStringLiteral("NCol%1").arg(n), n, &TQuoteViews::NCol4Click);
    }

    NWAMenu = radioMenu(QStringLiteral("ﾀﾞﾌﾞﾙｸﾘｯｸ時の動作設定"), "NWAMenu");
    auto* waGroup = new QActionGroup(NWAMenu);
    for (const TActionCaption& it : kDoubleClickActions)
        radio(NWAMenu, waGroup, QString::fromUtf16(it.Caption), QStringLiteral("NWA%1").arg(it.Code), it.Code,
              &TQuoteViews::NWA0Click);

    ScrollVisMenu = radioMenu(QStringLiteral("ｽｸﾛｰﾙﾊﾞｰの設定"), "ScrollVisMenu");
    auto* scrGroup = new QActionGroup(ScrollVisMenu);
    radio(ScrollVisMenu, scrGroup, QStringLiteral("表示する"), QStringLiteral("ScrollVis1"), 1,
          &TQuoteViews::ScrollVisClick);
    radio(ScrollVisMenu, scrGroup, QStringLiteral("表示しない"), QStringLiteral("ScrollVis0"), 0,
          &TQuoteViews::ScrollVisClick);
}

QAction* TQuoteViews::BoardMenuItem(const QString& name) const
{
    for (QMenu* m : {NColorMenu, NSizeMenu, NStyleMenu, NColMenu, NWAMenu, ScrollVisMenu})
        for (QAction* a : m->actions())
            if (a->objectName() == name)
                return a;
    for (QAction* a : NAllInfoMode)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// ---- display choices ----

void TQuoteViews::N1Click(int tag)
{
    const int cell = SelectedBoardCell;
    if (tag < 0 || tag > 2 || cell < 1 || cell > BoardCellCount())
        return;
    NInfoMode[size_t(tag)]->setChecked(true);
    TBoardRowState s = f_.BoardRowState(cell);
    s.InfoMode = tag;
    f_.SetBoardRowState(cell, s);
    DrawBoardLabels(cell);
    DrawBoardCell(cell);
    BoardImage->update();
}

void TQuoteViews::N41Click(int tag)
{
    if (tag < 0 || tag > 2)
        return;
    NAllInfoMode[size_t(tag)]->setChecked(true);
    RegInfo.BoardInfoMode = uint8_t(tag);
    for (int i = 1; i <= BoardCellCount(); ++i) {
        TBoardRowState s = f_.BoardRowState(i);
        s.InfoMode = tag;
        f_.SetBoardRowState(i, s);
        DrawBoardLabels(i);
        DrawBoardCell(i);
    }
    BoardImage->update();
}

// Lays the board or the 225 board out again and draws every filled cell.
void TQuoteViews::redrawBoard(bool board225)
{
    if (board225) {
        Set225Layout(RegInfo.Bd225SizeNo, RegInfo.Bd225StyleNo);
        Draw225Frames(0);
        for (int n = 1; n <= int(tables_.Board225Codes.size()); ++n)
            Draw225Cell(n);
        Bd225Image->update();
    } else {
        SetBoardLayout(RegInfo.BoardSizeNo, RegInfo.BoardStyleNo);
        DrawBoardFrames(0);
        for (int n = 1; n <= BoardCellCount(); ++n) {
            DrawBoardLabels(n);
            DrawBoardCell(n);
        }
        BoardImage->update();
    }
}

void TQuoteViews::NSize5Click(int tag)
{
    if (tag < 1 || tag > 5)
        return;
    const bool board225 = f_.CurrentViewNo() != TViewNo::Board;
    (board225 ? RegInfo.Bd225SizeNo : RegInfo.BoardSizeNo) = tag;
    if (QAction* a = BoardMenuItem(QStringLiteral("NSize%1").arg(tag)))
        a->setChecked(true);
    redrawBoard(board225);
}

void TQuoteViews::NStyle1Click(int tag)
{
    if (tag != 0 && tag != 1)
        return;
    const bool board225 = f_.CurrentViewNo() != TViewNo::Board;
    (board225 ? RegInfo.Bd225StyleNo : RegInfo.BoardStyleNo) = tag;
    if (QAction* a = BoardMenuItem(QStringLiteral("NStyle%1").arg(tag)))
        a->setChecked(true);
    redrawBoard(board225);
}

void TQuoteViews::NCol4Click(int tag)
{
    if (tag < 3 || tag > 12)
        return;
    const bool board225 = f_.CurrentViewNo() != TViewNo::Board;
    (board225 ? RegInfo.Bd225ColLine : RegInfo.BoardColLine) = tag;
    if (QAction* a = BoardMenuItem(QStringLiteral("NCol%1").arg(tag)))
        a->setChecked(true);
    redrawBoard(board225);
}

void TQuoteViews::ApplyBoardColors(bool board225, int colorNo, bool white)
{
    TBoardColorScheme& s = board225 ? Bd225Colors : BoardColors;
    SetBoardColors(s, colorNo);
    if (white)
        s[0] = RGB(255, 255, 255);
    if (board225) {
        Draw225Frames(0);
        for (int n = 1; n <= int(tables_.Board225Codes.size()); ++n)
            Draw225Cell(n);
        Bd225Image->update();
    } else {
        DrawBoardFrames(0);
        for (int n = 1; n <= BoardCellCount(); ++n) {
            DrawBoardLabels(n);
            DrawBoardCell(n);
        }
        BoardImage->update();
    }
}

void TQuoteViews::NColor0Click(QAction* item)
{
    const bool board225 = f_.CurrentViewNo() != TViewNo::Board;
    int32_t& colorNo = board225 ? RegInfo.Bd225ColorNo : RegInfo.BoardColorNo;
    if (item) {
        item->setChecked(true);
        colorNo = item->data().toInt();
    }
    ApplyBoardColors(board225, colorNo, false);
}

void TQuoteViews::NWA0Click(int tag)
{
    if (QAction* a = BoardMenuItem(QStringLiteral("NWA%1").arg(tag)))
        a->setChecked(true);
    const int view = f_.CurrentViewNo();
    if (view == TViewNo::Board)
        RegInfo.BoardWCAction = tag;
    else if (view == TViewNo::Board225)
        RegInfo.Bd225WCAction = tag;
    else if (view == TViewNo::Company)
        RegInfo.Company.WCAction = tag;
    else if (const int state = ListTableState(); state >= 0 && state < kTableCount)
        RegInfo.GridWCAction[state] = tag;
}

void TQuoteViews::ScrollVisClick(int tag)
{
    if (QAction* a = BoardMenuItem(QStringLiteral("ScrollVis%1").arg(tag)))
        a->setChecked(true);
    const int view = f_.CurrentViewNo();
    QScrollArea* box = nullptr;
    if (view == TViewNo::Board) {
        RegInfo.BoardScrVis = tag;
        box = ScrollBox;
    } else if (view == TViewNo::Board225) {
        RegInfo.Bd225ScrVis = tag;
        box = ScrollBox1;
    } else {
        RegInfo.Company.ScrVis = tag;
        box = f_.Screens().Company().PageBox();
    }
    if (!box)
        return;
    const Qt::ScrollBarPolicy p = tag != 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    box->setHorizontalScrollBarPolicy(p);
    box->setVerticalScrollBarPolicy(p);
    box->horizontalScrollBar()->setValue(0);
    box->verticalScrollBar()->setValue(0);
    if (QWidget* panel = box->widget()) {
        panel->move(0, 0);
        panel->update();
    }
}

void TQuoteViews::SyncBoardMenu(int v)
{
    NSwitch->setVisible(v != 1);
    NAlarmStop->setVisible(v != 1);
    const int scr = v == 0 ? RegInfo.BoardScrVis : v == 1 ? RegInfo.Bd225ScrVis : RegInfo.BdTableScrVis;
    if (QAction* a = BoardMenuItem(scr != 0 ? QStringLiteral("ScrollVis1") : QStringLiteral("ScrollVis0")))
        a->setChecked(true);
    const int size = v == 0 ? RegInfo.BoardSizeNo : v == 1 ? RegInfo.Bd225SizeNo : RegInfo.BdTableSizeNo;
    const int color = v == 0 ? RegInfo.BoardColorNo : v == 1 ? RegInfo.Bd225ColorNo : RegInfo.BdTableColorNo;
    const int cols = v == 0 ? RegInfo.BoardColLine : v == 1 ? RegInfo.Bd225ColLine : RegInfo.BdTableColLine;
    const int action = v == 0 ? RegInfo.BoardWCAction : v == 1 ? RegInfo.Bd225WCAction : RegInfo.BdTableWCAction;
    QStringList names{QStringLiteral("NSize%1").arg(size), QStringLiteral("NColor%1").arg(color),
                      QStringLiteral("NCol%1").arg(cols), QStringLiteral("NWA%1").arg(action)};
    if (v == 0 || v == 1)
        names << QStringLiteral("NStyle%1").arg(v == 0 ? RegInfo.BoardStyleNo : RegInfo.Bd225StyleNo);
    for (const QString& n : names)
        if (QAction* a = BoardMenuItem(n))
            a->setChecked(true);
}

void TQuoteViews::BoardPopupPopup()
{
    const int view = f_.CurrentViewNo();
    SyncBoardMenu(view == TViewNo::Board225 ? 1 : view == TViewNo::Board ? 0 : 2);
    NAllSwitch->setVisible(view != TViewNo::Board225);
    const int mode = std::clamp<int>(RegInfo.BoardInfoMode, 0, 2);
    NAllInfoMode[size_t(mode)]->setChecked(true);
}

// ---- deleting and clearing ----

void TQuoteViews::emptyBoardSlot(int slot)
{
    const size_t i = size_t(slot - 1);
    tables_.BoardQuotes[i] = TBoardQuoteRec{};
    tables_.BoardRows[i] = TBoardRow{};
    tables_.BoardRows[i].RawTime = 65535;
    tables_.BoardPrevRows[i] = TBoardPrev{};
    TBoardRowState s;
    s.InfoMode = RegInfo.BoardInfoMode;
    s.AlarmItem = 0;
    f_.SetBoardRowState(slot, s);
    alarms_[i] = TBoardAlarmRow{};
}

void TQuoteViews::DeleteBoardSlot(int view, int n)
{
    if (IsBoardOrList(view)) {
        const int count = BoardCellCount();
        if (n < 1 || n > count)
            return;
        const bool timerOn = f_.TimerEnabled(TFrameTimer::Board);
        f_.SetTimerEnabled(TFrameTimer::Board, false);
        copyAlarmFlagsBack();
        for (int k = n; k < count; ++k) {
            const size_t to = size_t(k - 1), from = size_t(k);
            tables_.BoardQuotes[to] = tables_.BoardQuotes[from];
            tables_.BoardRows[to] = tables_.BoardRows[from];
            tables_.BoardPrevRows[to] = tables_.BoardPrevRows[from];
            tables_.BoardCodes[to] = tables_.BoardCodes[from];
            f_.SetBoardRowState(k, f_.BoardRowState(k + 1));
            alarms_[to] = alarms_[from];
            DrawBoardFrames(k);
            DrawBoardLabels(k);
        }
        emptyBoardSlot(count);
        DrawBoardFrames(count);
        // The last cell's inside goes with its stock.
        if (count <= int(BoardLayoutRects.Cells.size())) {
            const TRect r = BoardLayoutRects.Cells[size_t(count - 1)];
            TCanvas& c = BoardImage->Canvas();
            c.Brush.Color = BoardColors[0];
            c.FillRect(Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2));
        }
        tables_.BoardCodes.erase(tables_.BoardCodes.begin() + (count - 1));
        if (List)
            List->BoardSlotDeleted(n, count);
        ClearTableRow(count);
        tables_.BoardRowCount = std::max(0, tables_.BoardRowCount - 1);
        if (OnListSlotsChanged)
            OnListSlotsChanged();
        SyncListTableWithBoard(tables_);
        if (tables_.BoardCodes.empty())
            f_.ReleaseBoardList(false);
        BoardImage->update();
        f_.SetTimerEnabled(TFrameTimer::Board, timerOn);
        return;
    }
    const int count = int(tables_.Board225Codes.size());
    if (n < 1 || n > count)
        return;
    const bool timerOn = f_.TimerEnabled(TFrameTimer::Board225);
    f_.SetTimerEnabled(TFrameTimer::Board225, false);
    for (int k = n; k < count; ++k) {
        const size_t to = size_t(k - 1), from = size_t(k);
        tables_.Board225Quotes[to] = tables_.Board225Quotes[from];
        tables_.Board225Rows[to] = tables_.Board225Rows[from];
        tables_.Board225PrevRows[to] = tables_.Board225PrevRows[from];
        tables_.Board225Codes[to] = tables_.Board225Codes[from];
        Homepage225[to] = Homepage225[from];
    }
    tables_.Board225Quotes[size_t(count - 1)] = TBasicQuoteRec{};
    tables_.Board225Rows[size_t(count - 1)] = TTickerRow{};
    tables_.Board225PrevRows[size_t(count - 1)] = TTickerPrev{};
    Homepage225[size_t(count - 1)].clear();
    tables_.Board225Codes.erase(tables_.Board225Codes.begin() + (count - 1));
    tables_.Board225RowCount = std::max(0, tables_.Board225RowCount - 1);
    tables_.Board225Count = std::max(0, tables_.Board225Count - 1);
    for (int k = n; k <= count; ++k) {
        if (k <= int(Bd225LayoutRects.Cells.size())) {
            const TRect r = Bd225LayoutRects.Cells[size_t(k - 1)];
            TCanvas& c = Bd225Image->Canvas();
            c.Brush.Color = Bd225Colors[0];
            c.FillRect(Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2));
        }
        Draw225Frames(k);
        Draw225Cell(k);
    }
    if (tables_.Board225Codes.empty()) {
        f_.ReleaseBoardList(true);
        Board225ListNo = 255;
    }
    Bd225Image->update();
    f_.SetTimerEnabled(TFrameTimer::Board225, timerOn);
}

void TQuoteViews::Delete1Click(int tag)
{
    const int view = f_.CurrentViewNo();
    if (view == TViewNo::Board || tag == 1) {
        if (BoardBusy)
            return;
        if (tag == 1) {
            TTableGridRef g = f_.Screens().ListTable().CurrentTableGrid();
            if (List && g.Selected) {
                std::array<bool, 1000>& marks = *g.Selected;
                for (;;) {
                    const auto it = std::find(marks.begin() + 1, marks.end(), true);
                    if (it == marks.end())
                        break;
                    const int row = int(it - marks.begin());
                    const int32_t fill = row <= kTableRowCount ? List->Rows[size_t(row - 1)].FillPosition : 0;
                    if (fill >= 1 && fill <= BoardCellCount()) {
                        DeleteBoardSlot(0, fill);
                        // The rows below moved up by one: their marks go with them.
                        std::move(it + 1, marks.end(), it);
                        marks.back() = false;
                    } else {
                        *it = false;
                    }
                }
            }
        } else if (SelectedBoardCell >= 1 && SelectedBoardCell <= BoardCellCount()) {
            DeleteBoardSlot(0, SelectedBoardCell);
        }
        if (List)
            List->MarkCurrentRow();
        return;
    }
    if (view == TViewNo::Board225 && !Board225Busy)
        DeleteBoardSlot(6, Selected225Cell);
}

void TQuoteViews::NAllClearClick(int tag)
{
    const int view = f_.CurrentViewNo();
    if (IsBoardOrList(view) || tag == 1) {
        if (BoardBusy)
            return;
        f_.SetTimerEnabled(TFrameTimer::Board, false);
        f_.SetBoardAlarmOn(false); // the board no longer refreshes behind other views
        SetBoardTitle(QString());
        const int slotCount = std::clamp(RegInfo.MaxDispBoardCount, 1, kBoardCapacity);
        for (int n = 1; n <= slotCount; ++n) {
            emptyBoardSlot(n);
            DrawBoardFrames(n);
            ClearTableRow(n);
        }
        DrawBoardFrames(0);
        tables_.BoardCodes.clear();
        tables_.BoardRowCount = 0;
        if (OnListSlotsChanged)
            OnListSlotsChanged();
        if (List)
            List->AllStocksCleared();
        f_.ReleaseBoardList(false);
        BoardImage->update();
        return;
    }
    if (view != TViewNo::Board225 || Board225Busy)
        return;
    f_.SetTimerEnabled(TFrameTimer::Board225, false);
    Set225Title(QString(), false);
    f_.Enable225CodeBox();
    for (size_t i = 0; i < tables_.Board225Rows.size(); ++i) {
        tables_.Board225Rows[i] = TTickerRow{};
        tables_.Board225PrevRows[i] = TTickerPrev{};
        Homepage225[i].clear();
    }
    Draw225Frames(0);
    tables_.Board225Codes.clear();
    tables_.Board225RowCount = 0;
    tables_.Board225Count = 0;
    f_.ReleaseBoardList(true);
    Board225ListNo = 255;
    Bd225Image->update();
}

void TQuoteViews::NJIchiranClick(int tag)
{
    if (BoardBusy || !List)
        return;
    // The marked rows' stocks, read before the board is emptied.
    std::vector<TRequestCode> codes;
    // The marked rows of the shown table, through its own screen (each table view keeps its rows).
    TTableScreen* table = f_.Screens().TableOfView(f_.CurrentViewNo());
    const int capacity = std::clamp(RegInfo.MaxDispBoardCount, 1, kBoardCapacity);
    if (table)
        for (int r : table->SelectedRows()) {
            if (int(codes.size()) >= capacity)
                break;
            const TChartCodeRow row = table->ListRow(r);
            if (row.CodeText.trimmed().isEmpty() || row.CodeNo == -1)
                continue;
            codes.push_back({row.CodeText, uint8_t(row.Market)});
        }
    f_.SetTimerEnabled(TFrameTimer::Board, false);
    f_.SetBoardAlarmOn(false);
    SetBoardTitle(QString());
    for (int n = 1; n <= kBoardCapacity; ++n) {
        emptyBoardSlot(n);
        ClearTableRow(n);
    }
    tables_.BoardCodes = codes;
    tables_.BoardRowCount = 0;
    tables_.BoardBasicLoaded = false;
    for (int n = 1; n <= int(codes.size()); ++n) {
        TBoardRowState s = f_.BoardRowState(n);
        s.AlarmItem = 0;
        f_.SetBoardRowState(n, s);
    }
    // The new codes count as just received: the view switch arms the timer, the request below runs.
    tables_.ReceiptTicks[RcBoard].store(GetTickCount());
    f_.MainMenuButtonClick(tag == 0 ? TViewNo::Board : TViewNo::ListTable);
    List->BoardFilledFromRows();
    f_.BoardTookOtherCodes();
    DrawBoardFrames(0);
    BoardImage->update();
    f_.QVSearch1Click();
    if (!BoardFullRedraw)
        List->ChangeHighlight = true;
}

// ---- night session ----

void TQuoteViews::ApplyEveningSessionMode(bool on)
{
    std::vector<TSessionCode> board, b225;
    for (int i = 0; i < BoardCellCount(); ++i)
        board.push_back({tables_.BoardCodes[size_t(i)].Code, int32_t(tables_.BoardRows[size_t(i)].CodeNo),
                         tables_.BoardCodes[size_t(i)].Market});
    for (int i = 0; i < int(tables_.Board225Codes.size()); ++i)
        b225.push_back({tables_.Board225Codes[size_t(i)].Code, int32_t(tables_.Board225Rows[size_t(i)].CodeNo),
                        tables_.Board225Codes[size_t(i)].Market});
    const TEveningPlan pb = PlanEveningSession(board, on);
    for (int slot : pb.ClearPrice)
        tables_.BoardPrevRows[size_t(slot - 1)].Time = kEmptyField;
    // Highest slot first: no emptied slot is visited and none is skipped.
    for (int slot : pb.DeleteSlots)
        DeleteBoardSlot(0, slot);
    const TEveningPlan p2 = PlanEveningSession(b225, on);
    for (int slot : p2.ClearPrice)
        tables_.Board225PrevRows[size_t(slot - 1)].Price = kEmptyField;
    for (int slot : p2.DeleteSlots)
        DeleteBoardSlot(6, slot);
    if (pb.RequestDue && !tables_.BoardCodes.empty() && !BoardBusy) {
        tables_.BoardBasicLoaded = false;
        f_.QVSearch1Click();
    }
    if (p2.RequestDue && !tables_.Board225Codes.empty() && !Board225Busy) {
        tables_.Board225BasicLoaded = false;
        f_.QVSearch5Click();
    }
}

// ---- alarms ----

void TQuoteViews::StopAlarmClick(int tag)
{
    int slot = 0;
    if (tag == 1) {
        if (List) {
            const int row = List->TableGrid0->Row();
            if (row >= 1 && row <= kTableRowCount)
                slot = List->Rows[size_t(row - 1)].FillPosition;
        }
    } else {
        slot = SelectedBoardCell;
    }
    if (slot < 1 || slot > BoardCellCount())
        return;
    if (f_.BoardRowState(slot).LimitAlarmState != 0)
        StopBoardAlarm(slot);
}

void TQuoteViews::PlayAlarmSound()
{
    copyAlarmFlagsBack();
    if (RegInfo.SoundDef == 1 || RegInfo.SoundInfo.trimmed().isEmpty())
        return;
    PlaySoundFile(RegInfo.SoundInfo);
}

// ---- printing ----

QImage TQuoteViews::BoardViewPicture()
{
    const int view = f_.CurrentViewNo();
    QScrollArea* box = nullptr;
    auto capture = [&](QScrollArea* b) {
        QWidget* vp = b->viewport();
        vp->repaint();
        return vp->grab().toImage().convertToFormat(QImage::Format_RGB888);
    };
    QImage pic;
    if (view == TViewNo::Board || view == TViewNo::Board225) {
        const bool board225 = view == TViewNo::Board225;
        box = board225 ? ScrollBox1 : ScrollBox;
        ApplyBoardColors(board225, 1, true);
        pic = capture(box);
        ApplyBoardColors(board225, board225 ? RegInfo.Bd225ColorNo : RegInfo.BoardColorNo, false);
    } else if (view == TViewNo::Company) {
        TCompanyScreen& page = f_.Screens().Company();
        if (!page.PageBox())
            return {};
        page.ApplyCompanyColors(1, true);
        pic = capture(page.PageBox());
        page.ApplyCompanyColors(RegInfo.Company.ColorNo, false);
    } else if (TMultiChartView* mc = multiChart();
               view == TViewNo::Market && mc && f_.Screens().Market().MarketChartMode()) {
        // The multi-chart in its light scheme for the page, then back to dark.
        const bool dark = RegInfo.MultiChart.ColorNo == 0;
        if (dark) {
            RegInfo.MultiChart.ColorNo = 1;
            mc->MultiColor0Click(nullptr);
        }
        pic = capture(mc->ScrollBox4);
        if (dark) {
            RegInfo.MultiChart.ColorNo = 0;
            mc->MultiColor0Click(nullptr);
        }
    } else {
        pic = f_.CurrentViewPicture().convertToFormat(QImage::Format_RGB888);
    }
    if (pic.isNull())
        return pic;
    QPainter p(&pic);
    p.setPen(Qt::black);
    p.drawRect(pic.rect().adjusted(0, 0, -1, -1));
    return pic;
}

bool TQuoteViews::PrintBoardView()
{
    const QImage page = BoardViewPicture();
    if (page.isNull())
        return false;
    const QDeadlineTimer deadline(PrinterWaitMs);
    while (PrinterBusy && PrinterBusy() && !f_.Closing() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if ((PrinterBusy && PrinterBusy()) || f_.Closing())
        return false;
    QPrinter& printer = PrinterOverride ? *PrinterOverride : Printer().qprinter();
    const TPrintResult printed = PrintPicturePage(printer, QStringLiteral("Quorvel"), page, RegInfo.Print, f_.Window());
    if (printed == TPrintResult::Failed) {
        f_.TellPrintFailed();
        return false;
    }
    if (printed == TPrintResult::Cancelled)
        return false;
    LastPage = page;
    return true;
}

} // namespace qv
