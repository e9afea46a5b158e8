#pragma once
// The code files the companion programs hand to the main program (QVRES<nnn>.COD for a chart or
// company list, SCQVCODE.DAT for its board) and the message parameters that go with them. The
// sending side is core/ui/HandOff.h.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace qv {

// The main window on the bus: its class, and a part of its caption.
inline constexpr const char* kMainWindowClass = "TQVMainFrame";
inline constexpr const char* kMainWindowCaptionPart = "Quorvel";

inline constexpr int kBoardCodeMax = 30;

// Writes a code file through a temporary file renamed over the old one, so a reader never sees
// it half written. False (and the reason) on any error; the old file then stays.
bool WriteCodeFileAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// The same for a file handed to the running main program, which reads it as soon as it is told
// to: not waited for onto the disk, since nothing reads it after a restart and the next hand-off
// writes it again (the wait costs the user's click tens of milliseconds on a busy disk).
bool WriteHandOffFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// "QVRES005.COD" for 5 (at least three digits).
QString ResultListFileName(int listNo);
inline constexpr const char* kBoardCodeFileName = "SCQVCODE.DAT";

// One stock handed on: its 4-character code text and the market digit the main program reads.
struct THandOffStock {
    QString code;
    int digit = 1;
    bool operator==(const THandOffStock&) const = default;
};

// QVRES<nnn>.COD: the header line (CR LF added), then the 5-byte entries without separators.
QByteArray ResultListBytes(const QByteArray& header, const std::vector<THandOffStock>& stocks);
// SCQVCODE.DAT: one line per stock (code padded on the left with "0" to 4, digit, CR LF), at most 30.
QByteArray BoardCodeBytes(const std::vector<THandOffStock>& stocks);
// The header the screening programs write: the date as yyyymmdd followed by the title.
QByteArray DatedListHeader(int yyyymmdd, const QString& title);

// Message parameters. Chart kinds 0-4 show the main chart (tick, minute, day, week, month);
// 9-13 open new chart windows of the same kinds.
inline bool IsChartKind(int kind) { return (kind >= 0 && kind <= 4) || (kind >= 9 && kind <= 13); }
// WParam: code number, market digit (+100 when the stocks come from a registered list).
int64_t ChartWParam(int codeNumber, int digit, bool registered);
// LParam: kind + 200 for several marked stocks, + 100 for one, the list number in the high half.
int64_t ChartLParam(int kind, int markedCount, int listNo);
int64_t CompanyWParam(int codeNumber, int digit);
int64_t CompanyLParam(int listNo);

} // namespace qv
