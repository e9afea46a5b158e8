#pragma once
// QVAdviser's settings record TRegInfo, its load and save (the adviser's own key for the window,
// grid layouts, colours, fonts, marks and time-line filters; the main program's key for the
// session and server values every program shares), the placement arithmetic of the main window
// and the small tool routines of the adviser.

#include <QString>

#include "core/vocabulary/RecvMode.h"

#include <array>
#include <cstdint>

namespace qv {
class Registry;
}

namespace qv::adv {

inline constexpr int kGridsPerPage = 4;
inline constexpr int kGridColumns = 15;
inline constexpr int kNoSize = 2147483647;

// Column layout and sort state of one grid.
struct TGridLayout {
    uint8_t DispCount = 255;                                  // 255 = the page's default
    std::array<int8_t, kGridColumns> DispPointNo = filled8(); // column kind per position; 127 = none
    std::array<int32_t, kGridColumns> DispWidths = filledWidths();
    std::array<uint8_t, kGridColumns> SortInfo{}; // 0 none, 1 ascending, 2 descending

    static constexpr std::array<int8_t, kGridColumns> filled8()
    {
        std::array<int8_t, kGridColumns> a{};
        for (auto& v : a)
            v = 127;
        return a;
    }
    static constexpr std::array<int32_t, kGridColumns> filledWidths()
    {
        std::array<int32_t, kGridColumns> a{};
        for (auto& v : a)
            v = kNoSize;
        return a;
    }
};
using TPageLayout = std::array<TGridLayout, kGridsPerPage>;

struct TRegInfo {
    QString UserId; // stored login text, unscrambled (at most 16 characters)
    uint8_t PassFlag = 1;
    int32_t MessageNo = 0;
    int32_t Interval = 4;
    int32_t QVAccessInterval = 12;
    int32_t SLAccessInterval = 40;
    int32_t PSLAccessInterval = 40;
    int32_t FormLeft = -1, FormTop = -1, FormWidth = -1, FormHeight = -1;
    int32_t FormMaximize = 0; // read only
    int32_t BottmPanelSize = kNoSize, RightTopPanelSize = kNoSize, RightBottmPanelSize = kNoSize;
    int32_t ColorNo = 1;
    int32_t FontSize = 2;
    int32_t FontStyle = 1;
    int32_t HeightNo = 1;
    int32_t GridWCAction = 2;
    int32_t BottmPanelBSize = kNoSize, BottmPanelCSize = kNoSize;
    int32_t RightTopPanelBSize = kNoSize, RightTopPanelCSize = kNoSize;
    int32_t RightBottmPanelBSize = kNoSize, RightBottmPanelCSize = kNoSize;
    int32_t GridWCActionB = 2, GridWCActionC = 2;
    std::array<uint8_t, 12> TLTitle = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t TLDisplay1 = 0, TLDisplay2 = 0;
    uint8_t NewFlag = 1, TasseiFlag = 1;
    int32_t TickNikkeiDow = 1;
    int32_t AutoAttest = -1;
    std::array<TPageLayout, 3> Layout{}; // pages A, B, C
    std::array<int32_t, 4> FileNo = {1, 2, 3, 4};
    uint8_t NotStopped = 0;
    uint8_t EveningSessionMode = 1;
    uint8_t FocusFlag = 0;
    std::array<int32_t, 4> RatioInfo{}; // kinds 6, 7, 9, 8: 0 change, 1 ratio
};

// The values kept beside the record.
struct TAdviserStore {
    uint8_t TickScrollSwitch = 0;
    int32_t TickScrollStep = 1;
    int32_t TickScrollSpeed = 55;
    QString CsvInitialDir;
    QString DataFolder; // INSTALLDATADIR with "/" appended; empty when not set
};

inline constexpr const char* kAdviserKey = "\\SOFTWARE\\DWL\\QVADVISER";
inline constexpr const char* kAdviserPrintKey = "\\SOFTWARE\\DWL\\QVADVISER\\PRINT";
inline constexpr const char* kMainKey = "\\SOFTWARE\\DWL\\QUORVEL2";
inline constexpr const char* kMainDataKey = "SOFTWARE\\DWL\\QUORVEL2\\";
inline constexpr const char* kChartKey = "\\SOFTWARE\\DWL\\QUORVEL2\\CHART";

// Reads the main program's key into the record and core's session globals (login server,
// balancers, server history and table), then the adviser's own values.
void LoadAdviserSettings(TRegInfo& r, TAdviserStore& store, Registry& reg);
// False when the store could not be written (the old one is kept).
bool SaveAdviserSettings(const TRegInfo& r, const TAdviserStore& store, Registry& reg);
// False when the key could not be deleted.
bool DeleteAdviserSettings(Registry& reg);
// The session values of the record into core's settings record (what the receive client reads).
void ApplyToClient(const TRegInfo& r);

// Main-window placement: nothing saved -> width w, 800 high (or the work area), centred.
struct TPlacement {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Maximize = false;
    bool DefaultUsed = false;
};
TPlacement PlaceMainWindow(const TRegInfo& r, int defaultWidth, int screenWidth, int screenHeight, int workRight,
                           int workBottom, int workHeight, int workWidth);

// Tool routines.
QString PadZeroLeft(const QString& text, int width);
// The error limit of the Interval setting (core's rule).
using ::qv::ReceiveErrorLimit;

} // namespace qv::adv
