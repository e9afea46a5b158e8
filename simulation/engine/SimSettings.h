#pragma once
// QVSmlton's settings: its own key SOFTWARE\DWL\SIMULATION\ (login, server addresses, intervals,
// placement, jobs), the two values it reads from the main program's key, and the PRINT,
// SIMULATION and BChart subkeys of the main program's key. Read once at start, written once at
// exit.

#include <array>
#include <cstdint>

#include <QString>

#include "core/vocabulary/RecvMode.h"

namespace qv {
class Registry;
}

namespace qv::sim {

inline constexpr int kSimProgramVersion = 121;

struct TSimSettings {
    // ---- SOFTWARE\DWL\SIMULATION\ ----
    QString LoginServer;                  // SL_Address
    std::array<QString, 4> Balancers;     // QV_Address0-3
    std::array<QString, 9> ServerHistory; // St_Address0-8, each kept with "*" appended
    int32_t ServerHistoryCount = 0;
    std::array<QString, 25> ReceiveServers; // from the history
    QString LoginText;                      // UserId (the ID only), at most 16 characters
    int32_t PassFlag = 1;
    int32_t MessageNo = 0;
    int32_t Interval = 4;
    int32_t QVAccessInterval = 12;
    int32_t SLAccessInterval = 40;
    std::array<int32_t, 3> SocketTimeOut{3500, 3500, 3500};
    int32_t MainFormLeft = -1, MainFormTop = -1, MainFormHeight = -1, MainFormWidth = -1;
    int32_t MainFormMaximize = 0;
    std::array<QString, 10> HisCodeEx; // code history of the rule-simulation screen
    int32_t Introduction = 1;
    int32_t LastJobNo = -1;
    int32_t KekAddFormTop = 2147483647, KekAddFormLeft = 2147483647;
    int32_t GridWCAction = 2;
    std::array<uint8_t, 9> CKikan{4, 4, 4, 4, 4, 4, 4, 4, 4}; // [1..8]
    // ---- read from the main program's key ----
    QString DataFolder; // INSTALLDATADIR; empty: "Data" beside the program
    bool EveningSessionMode = true;
    // ---- \SOFTWARE\DWL\QUORVEL2\PRINT ----
    int32_t Orientation = 1;
    int32_t MarginTop = 0, MarginLeft = 0, MarginBottom = 0, MarginRight = 0;
    int32_t PageFlag = 0, ColorFlag = 1;
    int32_t BBGOrientation = 0;
    int32_t BBGMarginTop = 0, BBGMarginLeft = 0, BBGMarginBottom = 0, BBGMarginRight = 100;
    int32_t BBGPageFlag = 0, BBGColorFlag = 0;
    // ---- \SOFTWARE\DWL\QUORVEL2\SIMULATION ----
    int32_t ColorNo = 0, TableColorNo = 0, FontStyle = 1, FontSize = 3;
    int32_t tlColorNo = 2, tlFontStyle = 1, tlFontSize = 3;
    int32_t atColorNo = 0, atFontStyle = 1, atFontSize = 3;
    int32_t BottmPanelHeight = 92;
    // ---- \SOFTWARE\DWL\QUORVEL2\BChart ----
    int32_t UpDownPos = 10, UpDownPer = 10;
    QString BBCsvInitialDir;
    std::array<int32_t, 31> ColBtn{}; // [1..30]
    std::array<uint8_t, 31> DChart{}; // [1..30]
    int32_t RankVNo = 4, AshiCBN = 6, kikanCBN = 0, ModeCBN = 0;
    std::array<QString, 10> OptimiserHistory; // HisCodeEx0-9 of BChart

    // The move confirmation was switched off during this run (only then Introduction = 0 is written).
    bool IntroductionOff = false;
    // Borderless full-screen mode at exit: the bounds kept when it was entered are saved.
    bool FullScreen = false;
    int32_t KeptLeft = -1, KeptTop = -1, KeptHeight = -1, KeptWidth = -1;
    bool Maximized = false;
    int32_t NormalLeft = -1, NormalTop = -1, NormalRight = -1, NormalBottom = -1;
    int32_t Left = -1, Top = -1, Height = -1, Width = -1;
};

// Key texts as written.
inline constexpr const char* kSimulationKey = "SOFTWARE\\DWL\\SIMULATION\\";
inline constexpr const char* kMainProgramKey = "SOFTWARE\\DWL\\QUORVEL2\\";
inline constexpr const char* kPrintKey = "\\SOFTWARE\\DWL\\QUORVEL2\\PRINT";
inline constexpr const char* kViewKey = "\\SOFTWARE\\DWL\\QUORVEL2\\SIMULATION";
inline constexpr const char* kOptimiserKey = "\\SOFTWARE\\DWL\\QUORVEL2\\BChart";

// Start: the program's own values, the data folder and evening-session values, then the print and
// view settings. Missing or mistyped values keep their defaults.
void LoadSimulationSettings(TSimSettings& s, Registry& reg);
// When the optimiser screen is built.
void LoadOptimiserSettings(TSimSettings& s, Registry& reg);
// Exit: the program's own values, then the server history, print, view and optimiser settings.
// False when the store could not be written (the old one is kept).
bool SaveSimulationSettings(const TSimSettings& s, Registry& reg);

// Receive-error limit of the Interval setting (core's rule, shared with the adviser).
using ::qv::ReceiveErrorLimit;

} // namespace qv::sim
