#pragma once
// The main program's settings record RegInfo and the globals loaded and saved with it.
//
// Values live in the per-user settings store under SOFTWARE\DWL\QUORVEL2\ and its subkeys. Each
// field bears the name of its stored value (with the subkey's sub-record where it is not the main
// key). LoadSettings fills everything once at start, SaveSettings writes back the saved values
// once at exit; MessageNo, TickNikkeiDow and EveningSessionMode are also written at once.
// The stored login holds the user ID only: passwords live in the credential store.

#include "core/system/SysHelpers.h" // kMainKey, the key these settings live under

#include <QString>
#include <QStringList>

#include <cstdint>

namespace qv {

class Registry;

inline constexpr int kProgramVersion = 475; // QVVersion written at exit (the version x 100)
inline constexpr int kTableCount = 7;       // list grids with stored layouts
inline constexpr int kTableSlots = 29;      // column slots of every grid's stored layout
// The last slot: a header is never compared there, and an order rebuilt from headers names it
// where no header matches.
inline constexpr int kUnmatchedSlot = 28;
static_assert(kUnmatchedSlot < kTableSlots);
inline constexpr uint8_t kEmptySlot = 127;         // column slot without an item
inline constexpr int32_t kEmptyWidth = 2147483647; // width slot 0 when no width is stored
inline constexpr int kDetailItemCount = 33;
inline constexpr int kServerHistorySize = 9;
inline constexpr int kReceiveServerCount = 25;
inline constexpr int kChartWindowSlots = 4;

// Code histories, in the order of TRegInfo::HisCodeEx.
enum CodeHistory { HistBoard = 0, HistChart = 1, Hist225 = 2, HistRirar = 3, HistCompany = 4, kCodeHistories = 5 };

struct TPrintRegInfo { // subkey PRINT
    int32_t Orientation = 1;
    int32_t MarginLeft = 0;
    int32_t MarginTop = 0;
    int32_t MarginRight = 0;
    int32_t MarginBottom = 0;
    int32_t PageFlag = 0;
    int32_t ColorFlag = 1;

    bool operator==(const TPrintRegInfo&) const = default;
};

struct TRirarRegInfo { // subkey RIRAR: the separate chart windows
    int32_t Top = -1;
    int32_t Left = -1;
    int32_t Width = -1;
    int32_t Height = -1;
    int32_t ColorNo = 0;
    int32_t DrawSpan[5] = {0, 2, 2, 2, 2}; // DrawSpan, DrawSpan1 .. DrawSpan4
    int32_t DrawJknNo[5] = {4, 1, 1, 1, 1};
    int32_t Kenriochi = 1;
    int32_t HiLowLineMode = 0;
    int32_t KehaiDrawMode = 0;
    int32_t BValueMode = 0;
    int32_t VWapLineMode = 0;
    int32_t VWapLineMode2 = 0;
    int32_t RecvDays = 5;
    int32_t AmikakeMode = 1;
    int32_t TrendLineMode = 1;
    int32_t LineDrawMode = 0;
    int32_t LinkUpDate = 1;
    int32_t LinkRirarMode = 0;
    int32_t LinkKikan = 0;
    int32_t LinkKehaiDraw = 0;
    int32_t LinkHiLowLine = 0;
    int32_t LinkBValueLine = 0;
    int32_t LinkVWapLine = 0;
    int32_t LinkKenriOti = 0;
    int32_t LinkTrend = 1;
    int32_t LinkShihyou = 0;
    int32_t LinkHomePage = 0;
    int32_t LinkColor = 1;
    int32_t LinkPrint = 0;
    int32_t LinkAllClose = 0;
    int32_t LinkAllUpDate = 1;
    int32_t LinkAmikake = 1;
    int32_t LinkAllMinimize = 0;
    int32_t LinkKoyamaMode = 1;
    int32_t AutoUpDate = 0;
    int32_t VTotalLineMode = 1;
    int32_t KoyamaMode = 1;

    bool operator==(const TRirarRegInfo&) const = default;
};

// One chart window open at the last exit (RIRAR values with the suffix 1-4).
struct TChartWindowSlot {
    int32_t Indication = 0; // RirarFormIndication<n>: shown flag
    int32_t Top = 0;
    int32_t Left = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Code = 0;
    int32_t Market = 0;
    int32_t Ashi = 0;  // bar kind
    int32_t Kikan = 0; // period
    QString CodeEx;    // code text, at most 4 characters

    bool operator==(const TChartWindowSlot&) const = default;
};

struct TN225RegInfo { // subkey N225: the 225-board window
    int32_t Top = -1;
    int32_t Left = -1;
    int32_t Width = -1;
    int32_t Height = -1;

    bool operator==(const TN225RegInfo&) const = default;
};

struct TChartRegInfo { // subkey CHART: the chart panel of the main window
    int32_t ColorNo = 0;
    int32_t TableColorNo = 0;
    int32_t FontStyle = 0;
    int32_t FontSize = 3;
    int32_t DrawSpan[5] = {0, 2, 2, 2, 2}; // DrawSpan0 .. DrawSpan4
    int32_t DrawJknNo[5] = {4, 1, 1, 1, 1};
    int32_t JknFormTop = -1;
    int32_t JknFormLeft = -1;
    int32_t ListFormTop = -1;
    int32_t ListFormLeft = -1;
    int32_t Kenriochi = 1;
    int32_t HiLowLineMode = 0;
    int32_t KehaiDrawMode = 0;
    int32_t BValueMode = 0;
    int32_t VWapLineMode = 0;
    int32_t VWapLineMode2 = 0;
    int32_t KoyamaMode = 1;
    int32_t ViewValueMode = 1;
    int32_t AmikakeMode = 1;
    int32_t Interval = 4; // read only
    int32_t AshiNo = 0;
    int32_t RecvDays = 5;
    QString CsvInitialDir;
    int32_t atLayout = 3;
    int32_t atColorNo = 0;
    int32_t atFontStyle = 0;
    int32_t atFontSize = 3;
    int32_t atAgreeColor = 1;
    QString atInfoView; // 33 two-digit detail item positions (kept by the chart panel)
    int32_t RecvRirarMode = 1;
    int32_t DispTickCount = 0;
    int32_t TrendLineMode = 0;
    int32_t TrendGridMode = 0;
    int32_t TrendColsCount = 9;
    uint8_t CandleValueDisplay = 0;
    int32_t LineDrawMode = 1;
    int32_t MemoriLineVew = 1;
    int32_t TimeLineVew = 1;
    int32_t MinutePeriodDays[6] = {5, 5, 5, 5, 5, 5}; // MinutePeriodDays0 .. 5
    int32_t BottmPanelHeight = 93;
    int32_t VTotalLineMode = 1;
    int32_t RightMode = 1;
    uint8_t SliderMode = 1;
    int32_t DailyRateNo = 4;
    int32_t PictureImage = 0; // read only

    bool operator==(const TChartRegInfo&) const = default;
};

struct TCompanyRegInfo { // subkey FINANCE: the company page
    int32_t ColorNo = 0;
    int32_t FontStyle = 1;
    int32_t FontSize = 3;
    int32_t WCAction = 3;
    int32_t ScrVis = 1;
    QString CsvInitialDir;
    int32_t HonHigh = 0;
    int32_t RenHigh = 0;

    bool operator==(const TCompanyRegInfo&) const = default;
};

struct TMultiChartRegInfo { // subkey MULTICHART
    int32_t KikanNo = 0;
    int32_t Size = 3;
    int32_t ColorNo = 0;
    int32_t WCAction = 3;
    int32_t ColLine = 4;
    int32_t ScrVis = 1;

    bool operator==(const TMultiChartRegInfo&) const = default;
};

struct TRegInfo {
    // Login and communication (main key).
    QString UserId; // the stored login: the user ID (a password only while an old one is imported)
    uint8_t PassFlag = 1;
    int32_t MessageNo = 0;
    int32_t Interval = 4;
    int32_t RankInterval = 60;
    int32_t QVAccessInterval = 12; // seconds
    int32_t SLAccessInterval = 40; // seconds
    int32_t PSLAccessInterval = 40;
    int32_t SocketTimeOut[3] = {3500, 3500, 3500};

    // Main window.
    int32_t MainFormLeft = -1;
    int32_t MainFormTop = -1;
    int32_t MainFormWidth = -1;
    int32_t MainFormHeight = -1;
    int32_t MainFormMaximize = 0;

    // Boards: board, 225 board, board table.
    int32_t BoardColorNo = 0, Bd225ColorNo = 0, BdTableColorNo = 0;
    int32_t BoardSizeNo = 3, Bd225SizeNo = 3, BdTableSizeNo = 3;
    int32_t BoardStyleNo = 1, Bd225StyleNo = 1;
    int32_t BoardWCAction = 3, Bd225WCAction = 3, BdTableWCAction = 3;
    int32_t BoardColLine = 5, Bd225ColLine = 7, BdTableColLine = 7;
    int32_t BoardScrVis = 1, Bd225ScrVis = 1, BdTableScrVis = 1;
    uint8_t BoardInfoMode = 0;
    int32_t Bd225FontSmallEx = 0;

    TPrintRegInfo Print;
    TRirarRegInfo Rirar;
    TChartWindowSlot ChartWindowSlot[kChartWindowSlots];
    TN225RegInfo N225;
    TChartRegInfo Chart;
    TCompanyRegInfo Company;

    // Main key.
    int32_t DispMenuNo = 0;
    int32_t TickNikkeiDow = 1;
    int32_t AutoAttest = -1;
    int32_t SubMenuFixFlag = 1;
    int32_t LimitShowMode = 1;
    int32_t PlayAlarm = 1;
    int32_t SoundDef = 1;
    QString SoundInfo;

    // List-table layouts (the seven table subkeys).
    int32_t TableSplitH = 374;
    uint8_t DispPointNo[kTableCount][kTableSlots] = {}; // column order: item shown in each slot
    int32_t DispWidths[kTableCount][kTableSlots] = {};  // width of each slot
    int32_t TopMode = 0;
    int32_t ModeBox2 = 0;
    int32_t MarketStatusFlag = 0; // not stored
    int32_t MarketBox2 = 1;
    int32_t ItemBox1 = 0;
    int32_t MarketItemNo = 0;
    int32_t SpecialMarketIndex = 0;
    int32_t HiLowMarketIndex = 0;
    int32_t StopHiLowMarketIndex = 0;
    int32_t hiLowNow = 0;
    int32_t StphiLowNow = 0;
    int32_t GridFontColorNo[kTableCount] = {0, 0, 0, 0, 0, 0, 0};
    int32_t GridFontSizeNo[kTableCount] = {3, 3, 3, 3, 3, 3, 3};
    int32_t GridFontHighNo[kTableCount] = {1, 1, 1, 1, 1, 1, 1};
    int32_t GridWCAction[kTableCount] = {3, 3, 3, 3, 3, 3, 3};

    int32_t QVVersion = 0; // version x 100 that last saved the settings (0 when none)

    // Code histories (code text plus market digit): board and list table, chart panel, 225 board,
    // chart windows, company page.
    QString HisCodeEx[kCodeHistories][10];

    // Main key.
    uint8_t CodeAddFromHead = 1;
    uint8_t DuplicationChange = 1;
    int32_t MaxDispBoardCount = 30;
    int32_t WheelSpeedBorad = 15;
    int32_t WheelSpeed225Borad = 30;
    int32_t WheelSpeedMultiChart = 15;
    int32_t MshiInterval = 15;
    TMultiChartRegInfo MultiChart;
    uint8_t NotStopped = 0;
    int32_t Exportsw = 0;
    uint8_t TickerImageVisible01 = 1;
    uint8_t TickerImageVisible02 = 1;
    uint8_t EveningSessionMode = 1;
    QString INSTALLDATADIR;
    uint8_t LastRirarFormMemory = 1;
    uint8_t HomepageStampChanged = 0; // not stored: home-page files refreshed during the run
    int32_t HomepageUpDate = 0;
    int32_t HomepageUpTime = 0;

    bool operator==(const TRegInfo&) const = default;
};

extern TRegInfo RegInfo;

// Globals loaded and saved with the record.
extern QString LoginServerAddress;                // SL_Address
extern QString BalancerAddresses[4];              // QV_Address0-3
extern QString ServerHistory[kServerHistorySize]; // St_Address0-8, each with "*" appended
extern int32_t ServerHistoryCount;
extern QString ReceiveServerAddresses[kReceiveServerCount]; // from ServerHistory
extern uint8_t TickScrollSwitch[2];                         // first and second ticker ("" and "2")
extern int32_t TickScrollStep[2];
extern int32_t TickScrollSpeed[2];
extern int32_t TableGridFontThickness[kTableCount];
extern int32_t GetRankLineNo;
extern int32_t FlagItemDispMethod;
extern bool LayoutRepaired[kTableCount];
extern bool DebugMode;                                // debugmode = 1
extern int32_t PendingMaxDispBoardCount;              // written as MaxDispBoardCount
extern int32_t DetailItemPositions[kDetailItemCount]; // [k] = position of item k + 1 (0 hidden)

// Defaults of the server addresses (hosts, resolved to dotted addresses when loading).
extern const QString kDefaultLoginHost;
extern const QString kDefaultBalancerHosts[2];

// What the main window hands over at exit besides the record. Before SaveSettings the main window
// puts its bounds into MainFormLeft/Top/Width/Height/MainFormMaximize (the borderless or restored
// bounds), and the views put their current choices into the record (TableSplitH, the
// market-status boxes TopMode, ModeBox2, MarketItemNo, SpecialMarketIndex, HiLowMarketIndex,
// StopHiLowMarketIndex). BoardInfoMode is copied into the board's row states by the board lists.
struct TSettingsSaveState {
    bool Closing = false; // the main window's Closing member: the table layouts are written
    // Header texts of the list-table (0) and ranking (1) grids and each table's 29 column names;
    // the column order is rebuilt from them when both are given.
    QStringList GridHeaders[2];
    QStringList ColumnNames[2];
    // Columns each list grid shows now and their widths (written as DispWidths + item).
    int GridColCount[kTableCount] = {};
    int32_t GridColWidths[kTableCount][kTableSlots] = {};
};

void LoadSettings();
// False when the settings store could not be written (its old file is kept; the store's
// lastError() says why).
bool SaveSettings(const TSettingsSaveState& state = {});
void SaveMessageNo(int32_t number);
void SaveTickNikkeiDow();
void SaveEveningSessionMode();

// What a program tells when the settings it saves at close could not be written: the message
// window's title and line (the store's path followed by the failure) and the trace's line, which
// adds the reason.
struct TSettingsWriteFailure {
    QString Title;
    QString Line;
    QString TraceLine;
};
TSettingsWriteFailure SettingsWriteFailure(const Registry& reg);

// Detail item positions from atInfoView as the given version stored it.
void BuildDetailItemPositions(const QString& atInfoView, int32_t version, int32_t out[kDetailItemCount]);
// Column order of one grid from its header texts: each position takes the index of the first
// equal name, or 28 when none of 0-27 matches.
void RebuildColumnOrder(uint8_t order[kTableSlots], const QStringList& headers, const QStringList& names);

} // namespace qv
