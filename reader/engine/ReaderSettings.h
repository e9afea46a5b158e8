#pragma once
// The news reader's settings under SOFTWARE\DWL\QVREADER\ of the per-user store: window place,
// layouts with their panes, fonts, categories, column order and widths and My-settings flags,
// chart kind of code links, alert sounds, fetch mode, debug mode, the service's addresses, and
// the data folder from the main program's key.

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace qv {
class Registry;
}

namespace qv::reader {

inline constexpr const char* kReaderKey = "SOFTWARE\\DWL\\QVREADER\\";
inline constexpr const char* kQuorvelKey = "SOFTWARE\\DWL\\QUORVEL2\\";

struct TGridSettings {
    int Category = 0;
    int ShownRows = 0;
    std::array<int, 6> ColsIndex{0, 1, 2, 3, 4, 5};
    std::array<int, 6> ColsWidth{-1, -1, -1, -1, -1, -1};
    std::vector<uint16_t> RowMap; // item number of row r at entry r - 1
    QString SelectedItem;         // Fname of the last clicked item
};

struct TLayoutSettings {
    int PaneSize1 = -1;
    int PaneSize2 = -1;
    std::array<int, 3> FontSize{2, 2, 2}; // news, disclosures, body: 1 large, 2 medium, 3 small
    TGridSettings Grid[2];                // news, disclosures
    std::array<bool, 11> NewsFilter{};    // categories 1-11
    std::array<bool, 7> DiscFilter{};     // categories 21-27
    bool DirectPdf = true;
    TLayoutSettings();
};

struct TReaderSettings {
    int Top = -1, Left = -1, Width = 975, Height = 800;
    int LayoutNo = 1;
    int DrawChartMode = 2;
    int NewsCatePoint = 0, DiscCatePoint = 0, DiscViewPoint = 0;
    bool NonThreadMode = false;
    bool DebugMode = false;
    std::array<bool, 2> PlaySoundMode{true, true};
    std::array<QString, 2> PlaySoundFile;
    std::array<TLayoutSettings, 5> Layouts;
    // The data folder (with a trailing slash) from the main program's INSTALLDATADIR; empty when unset.
    QString DataFolder;
    // The service's addresses ("host:port").
    QString NewsServer = QStringLiteral("127.0.0.1:7000");
    QString ReplaceServer1 = QStringLiteral("127.0.0.1:7000");
    QString ReplaceServer2 = QStringLiteral("127.0.0.1:7000");

    TLayoutSettings& Layout() { return Layouts[size_t(std::clamp(LayoutNo, 1, 5) - 1)]; }
    const TLayoutSettings& Layout() const { return Layouts[size_t(std::clamp(LayoutNo, 1, 5) - 1)]; }
};

// A list of decimal numbers joined by TAB (trailing TABs dropped), and back; a missing or
// non-numeric field keeps the default at its place.
QString JoinList(const int* values, int n);
void SplitList(const QString& text, int* values, int n);

// The My-settings dialog's choices into the layouts: the current layout takes the flags; every
// layout takes them too when its group says "apply to all layouts".
struct TMySettingsChoice {
    std::array<bool, 11> NewsFilter{};
    std::array<bool, 7> DiscFilter{};
    bool NewsCurrentOnly = false;
    bool DiscCurrentOnly = false;
    bool ViewCurrentOnly = false;
};
void ApplyMySettings(TReaderSettings& s, const TMySettingsChoice& c);

// The data folder beside the programs when the main program names none: "Data", the suite's
// one folder (with a trailing slash), created when missing. Files an earlier reader kept in "data"
// move over; one whose name is taken there stays where it is.
QString DefaultReaderDataFolder(const QString& programFolder);

void LoadReaderSettings(TReaderSettings& s, Registry& store);
bool SaveReaderSettings(const TReaderSettings& s, Registry& store);

} // namespace qv::reader
