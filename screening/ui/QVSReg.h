#pragma once
// The screening program's settings: TRegInfo with its grid part under SOFTWARE\DWL\QVSCREENING,
// the search targets and selections kept beside it, and the data folder read from the main
// program's key. Read once before the main window exists, written when it closes.

#include <QSize>
#include <QString>

#include <array>
#include <cstdint>

namespace qv::scr {

inline constexpr int32_t kUnset = 2147483647;
inline constexpr int kGridSlots = 10;
inline constexpr int32_t kNoAction = kUnset; // WCAction: a double-click does nothing
extern const QString kScreeningKey;          // SOFTWARE\DWL\QVSCREENING

struct TGridRegInfo {
    std::array<int32_t, kGridSlots> FontThickness{};    // 2 bold
    std::array<int32_t, 2> TableSplitH{kUnset, kUnset}; // set-up window: target panel width, lower panel height
    int32_t KTableSplitH = 200;
    int32_t STableWidth = kUnset, STableHeight = kUnset, STableTop = kUnset, STableLeft = kUnset;
    std::array<int32_t, kGridSlots> FontColorNo{}; // 0 dark, 1 light
    std::array<int32_t, kGridSlots> FontSizeNo{};  // -2..2
    std::array<int32_t, kGridSlots> FontHighNo{};  // 1..3
    std::array<int32_t, kGridSlots> WCAction{};    // double-click action
    QString CsvInitialDir;
    TGridRegInfo()
    {
        FontThickness.fill(2);
        FontHighNo.fill(1);
        WCAction.fill(2);
    }
};

struct TRegInfo {
    int32_t StoredVersion = 0;
    uint8_t Introduction = 1;
    int32_t MainFormLeft = -1, MainFormTop = -1, MainFormWidth = -1, MainFormHeight = -1;
    int32_t MainFormMaximize = 0;
    TGridRegInfo Grid;
    int32_t Orientation = 1;
    int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
    int32_t PageFlag = 0;
    int32_t ColorFlag = 1;
    QString HelpURLPath, HelpJknURLPath;
    int32_t RecvDataNo = 5;
    uint8_t AutoRecvData = 0;
    uint8_t CloseTermWindow = 0;
    int32_t SelectRegCodeNo = 0;
    int32_t KekAddFormTop = kUnset, KekAddFormLeft = kUnset;
    std::array<int32_t, 9> ShHon{kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
    int32_t DataUpDateNo = 0;
    int32_t TargetsReset = 0; // not stored
};

// Everything the program keeps in settings, with the program-wide values beside TRegInfo.
struct TScreenSettings {
    TRegInfo Reg;
    std::array<uint8_t, 18> SearchTargetFlags{}; // byte n (1-18) at index n - 1
    int32_t SelectedConditionNumber = 0;         // AfterShNo
    int32_t SelectedListNumber = 0;              // AfterMgNo
    bool VersionUp = false;                      // "boot239" was missing at start
    QString DataFolder;                          // from INSTALLDATADIR, ending in '/'; empty when unset
    uint8_t& target(int n) { return SearchTargetFlags[size_t(n - 1)]; }
    uint8_t target(int n) const { return SearchTargetFlags[size_t(n - 1)]; }
};

// The program's one instance.
TScreenSettings& ScreenSettings();

// The default help addresses (the service's pages with the two paths).
QString DefaultHelpUrl();
QString DefaultJknHelpUrl();

// Reads everything; `screen` is the screen size for the first-run place of the set-up window,
// which is written at once.
void LoadStartupSettings(TScreenSettings& s, QSize screen);
void LoadGridSettings(TScreenSettings& s, QSize screen);

// The main window's place at close: its normal rectangle and whether it was maximised.
struct TWindowPlace {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Maximized = false;
};
// Writes the values, the receive-server history, the grid part and the data-layout mark.
// `resultConditionsHeight` is the current height of the results panel's condition list; negative
// keeps the height held (the panel never laid out).
bool SaveSettingsAtClose(TScreenSettings& s, const TWindowPlace& place, int resultConditionsHeight);
bool SaveGridSettings(TScreenSettings& s, int resultConditionsHeight);
bool MarkDataExtended(TScreenSettings& s);
// Once the start's version-up reset is done: "boot239" and the data-layout mark as a clean close
// leaves them, so that a run ending without one (killed) does not reset again at the next start
// what was downloaded meanwhile. The values in memory stay as read.
bool MarkVersionInstalled();

} // namespace qv::scr
