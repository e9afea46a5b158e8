#pragma once
// The viewer's settings (TRegInfo) under SOFTWARE\DWL\QVSCREENINGVIEWER\, the grid settings of
// its four display states, the colour sets (TColorRec) and the view history (HISTLIST0/1.DAT).

#include <QByteArray>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>

namespace qv::viewer {

inline constexpr int32_t kNoAction = 2147483647;

// Grid settings of one display state (0-3).
struct TGridRegInfo {
    int Thickness = 2;  // 2 bold, 1 normal
    int FontSizeNo = 3; // -2..2; other values act as 0
    int FontHighNo = 1; // row-height step 1-3
    int32_t WCAction = 2;
    QString CsvInitialDir; // stored for state 0 only
};

struct TRegInfo {
    int QVSVersion = 0;
    int Introduction = 1;
    QRect MainForm{-1, -1, -1, -1};
    bool MainFormMaximize = false;
    int Orientation = 1;
    std::array<int, 4> Margins{}; // left, top, right, bottom in mm
    int PageFlag = 0;
    int ColorFlag = 0;
    QString HelpURLPath;
    int AfterShNo = 0;
    int LastVlistMark = 1;             // market filter 1-6
    int HistFx = -1, HistFy = -1;      // -1: never placed, opens over the viewer's middle
    std::array<int, 19> SelectBList{}; // 1-18 (read only)
    int AutoAttest = -1;
    QString DataFolder; // INSTALLDATADIR with a trailing separator; empty when not set
    std::array<TGridRegInfo, 4> Grid;
};

void LoadViewerSettings(TRegInfo& r);
// Writes the settings and the grid settings (the receive-server history is the download
// client's, saved by the caller afterwards).
// False when the store could not be written (the old one is kept).
bool SaveViewerSettings(const TRegInfo& r);

// The explanation pane's two parts: bytes 1-69 (the title part) and 70-498 (the body); a
// double-byte character at the cut goes to the body whole.
struct TExplanationParts {
    QString Title, Body;
};
TExplanationParts SplitExplanation(const QString& text);

// Cuts the text into pieces of n Shift-JIS bytes joined by CR LF, never inside a character.
QString WrapText(const QString& text, int n);

// ---- colours

inline constexpr int kColorCount = 34;
struct TColorRec {
    std::array<uint32_t, kColorCount> c{};
};
// Colour numbers used by name.
enum ColorNo {
    clBGround1 = 0,
    clBGround2 = 1,
    clBGSelect = 2,
    clLoanNameFont = 3,
    clValueBaseFont = 4,
    clValueSameFont = 7,
    clSelectBaseFont = 11,
    clSelectSameFont = 12,
    clFixdButtonFont = 17,
    clValueRevers1 = 20,
    clValueRevers2 = 21,
    clValueReversB1 = 24,
    clValueReversB2 = 25,
    clSelectReversB1 = 26,
    clSelectReversB2 = 27,
    clMarkUpColor = 29,
    clMoveUpColor = 30,
    clMemoTitle = 31,
    clMemoWord = 32,
    clMemoBack = 33
};
const char* ColorValueName(int n);
// Writes the defaults of the set into the record (colours without a default stay).
void DefaultColorScheme(int set, TColorRec& rec);
// Defaults for all four sets, then every stored value present.
void LoadColorScheme(std::array<TColorRec, 4>& sets);
void SaveColorScheme(const std::array<TColorRec, 4>& sets);
// The RGB colour of a 0x00BBGGRR value.
uint32_t ToRgb(uint32_t bgr);

// Which limit colours a limit mark gives a condition cell: Units by its units digit, Tens by its
// tens digit (0 none, 1 the upper-limit colour, 2 the lower-limit one; Tens wins over Units).
// With the mark format the mark reads as two digits and the close-at-limit mark decides for
// indicator 1; without it the mark's decimal text is read character by character.
struct TLimitDigits {
    int Units = 0;
    int Tens = 0;
};
TLimitDigits LimitMarkDigits(int indicator, int mark, int closeAtLimit, bool limitMarkFormat);

// ---- view history

inline constexpr int kHistoryEntries = 10;
inline constexpr int kHistoryEntrySize = 51;
inline constexpr int kHistoryRecordSize = 1 + kHistoryEntries * kHistoryEntrySize;

struct THistoryEntry {
    uint8_t Group = 255;
    int32_t Tab = 0, Category = 0, Index = 0, Number = 0;
    QByteArray Name = QByteArray(33, '\0');
    uint8_t BarKind = 255;
};
struct THistoryList {
    int Count = 0;
    std::array<THistoryEntry, kHistoryEntries> Entries;
    QByteArray serialise() const;
    static THistoryList parse(const QByteArray& b);
    // A condition number already listed changes nothing; else the new entry goes first.
    void Add(const THistoryEntry& e);
    // "%0.4d " + " " + bar kind + " " + "%0.32s " of the group's entries.
    QStringList Lines(int group) const;
};
// HISTLIST0.DAT (group 1) and HISTLIST1.DAT (group 2); a missing file leaves the list empty.
bool LoadViewHistory(const QString& folder, std::array<THistoryList, 2>& lists);
bool SaveViewHistory(const QString& folder, const std::array<THistoryList, 2>& lists);
QString BarKindName(int kind); // "日足", "週足", "月足", "分足"

} // namespace qv::viewer
