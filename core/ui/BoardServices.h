#pragma once
// What the message window and the status drawing need of the board and the list table. The
// quote views own these; they attach their implementation once the main window exists. Without
// one, the routines that need them do nothing.

#include <QString>

#include <cstdint>

namespace qv {

// The alarm part of a board cell's row state.
struct TBoardAlarmRow {
    uint16_t CodeNo = 0;
    int32_t LineNo = 0;    // line of the stock in the board's list file (1-based)
    int32_t AlarmItem = 0; // 1 rose above the upper limit, 2 fell below the lower limit
    uint8_t Stopped[2] = {};
};

// The fields of a list-table row that the board keeps in step.
struct TListRowLink {
    uint8_t Market = 255;
    int16_t CodeNo = -1;
    int32_t BoardIndex = 2147483647;
    uint8_t Kind = 0;
    uint8_t TakeOver = 0;
    QString CodeText;
};

class TBoardServices {
public:
    virtual ~TBoardServices() = default;

    // The list number the board shows (1-50, 255 none) and how many cells it uses.
    virtual int BoardListNo() const = 0;
    virtual int BoardCellCount() const = 0;
    // Row state of board cell 1..; nullptr outside the cells.
    virtual TBoardAlarmRow* BoardAlarm(int cell) = 0;
    // Records an alarm in the list file; state 1 or 2.
    virtual void MarkListAlarm(uint16_t codeNo, int listNo, uint8_t lineNo, uint8_t state) = 0;
    virtual void PlayAlarmSound() = 0;

    virtual void DrawBoardLabels(int cell) { (void)cell; }
    virtual void DrawBoardCell(int cell) { (void)cell; }

    // The list view: table state (0 list ... 255 none), the main window's current view, the rows.
    virtual int ListTableState() const { return 255; }
    virtual void SetListTableState(int state) { (void)state; }
    virtual int CurrentView() const { return 0; }
    virtual TListRowLink* ListRow(int row)
    {
        (void)row;
        return nullptr;
    }
    virtual void FillListRow(int row) { (void)row; }
    // TableGrid0: repaint, its current row, and the detail block of that row.
    virtual void RefreshTableGrid() {}
    virtual int TableGridRow() const { return 0; }
    virtual void GridInfoSelect() {}

    // The board's screens as the list buttons and code boxes drive them.
    // Layout for the capacity in force (cell size, columns) and the list table's row count.
    virtual void SetBoardLayout(int capacity) { (void)capacity; }
    // n = 0: the whole board image and the frames of cells 1..capacity; n > 0: cell n.
    virtual void DrawBoardFrames(int n) { (void)n; }
    virtual void ClearTableRow(int row) { (void)row; }
    // A new list: the list table's row marks cleared, its header re-set, row 1 selected at the top.
    virtual void ResetListTable() {}
    // Checks "板表示" of the board popup (the whole board in one display mode).
    virtual void CheckWholeBoardItem() {}
    virtual void ScrollBoardIntoView() {}
    virtual void SetBoardTitle(const QString& title) { (void)title; }
    // The 225 board: frames (0 all cells), the title label, silver panels for the built-in list.
    virtual void Draw225Frames(int n) { (void)n; }
    virtual void Set225Title(const QString& title, bool builtIn)
    {
        (void)title;
        (void)builtIn;
    }
    virtual void Scroll225IntoView() {}
    // The night-session switch of the derivative codes of both boards (they are requested again).
    virtual void ApplyEveningSessionMode(bool evening) { (void)evening; }
    // The stock selected in the current view: false when none is selected.
    virtual bool SelectedViewStock(int& codeNo, int& market, QString& codeText, QString& title)
    {
        (void)codeNo;
        (void)market;
        (void)codeText;
        (void)title;
        return false;
    }
};

// Raised by the board's cell drawing when a price alarm fires during a board refresh; the main
// window clears it before the refresh and sounds the alarm after it.
inline bool BoardAlarmFired = false;

// The services stay owned by the caller; nullptr detaches them.
void SetBoardServices(TBoardServices* services);
TBoardServices* BoardServices();

} // namespace qv
