#pragma once
// Indicator set files QVTECH<nn>.TIC/.TFC/.DAY/.WEK/.MON and the indicator catalogue QVTECH.DAT.
//
// A set file is Shift-JIS text: the title, then one 52-character line per entry (thirteen
// four-character fields). Tick and minute charts store indicator ids from 21 on as id - 1,
// because their catalogue has no margin-balance line; every rule here works on the id.
// Two fixed-point parameters (id 18 parameter 1, id 54 parameter 2) are split over two fields.

#include "chart/calc/IndicatorTable.h"
#include "chart/model/ChartRecords.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

namespace qv {

inline constexpr int kMaxTechSetEntries = 99;
inline constexpr int kTechSetLineLength = 52;

// "QVTECH" + set number as two digits + the chart mode's extension (".TIC" ... ".MON").
QString TechSetFileName(int chartMode, int setNumber);

// The folder of the set files and the catalogue, ending with '/': the stored data folder, else the
// program's own (never the working folder).
QString TechSetFolder(const QString& installDataDir, const QString& programDataFolder);

// One parameter field (1-5) of an entry with indicator id `id`, four characters.
QString FormatTechParamField(int id, int field, const std::array<int32_t, 6>& params);

// The lines of a set file: the title, then one line per entry.
QStringList TechSetLines(int chartMode, const QString& title, const std::vector<TTechEntry>& entries);

// The entries of a set file's lines (line 1 is the title). False when an entry line is not the
// fixed layout (wrong length or a field that is neither a number, "-" nor blank): the caller
// then takes the default set. Lines beyond 99 entries are ignored.
bool ParseTechSetLines(int chartMode, const QStringList& lines, std::vector<TTechEntry>& entries);

// The default set: price chart (id 1) and volume (id 2).
std::vector<TTechEntry> DefaultTechSet(int chartMode);

// Reads a set file of a folder (ending with '/'): the entries, or the default set when the file
// cannot be read or is damaged. A title-only file gives an empty list.
std::vector<TTechEntry> ReadTechSet(const QString& folder, int chartMode, int setNumber);
// The title line of a set file; empty when it cannot be read.
QString ReadTechSetTitle(const QString& folder, int chartMode, int setNumber);
// Writes (creates or replaces) a set file. False with the reason when it cannot be written.
bool WriteTechSet(const QString& folder, int chartMode, int setNumber, const QString& title,
                  const std::vector<TTechEntry>& entries, QString* error = nullptr);

// "複写": the set file of one number copied over another's (same chart mode); a source without
// a file deletes the target. False with the target's path when the copy or delete fails.
bool CopyTechSetFile(const QString& folder, int chartMode, int source, int target, QString* failedPath = nullptr);

// Replaces an engine's technical list (entries 1..count) from the file of a set number of the
// engine's chart mode; set 0 gives the default set.
void LoadTechSet(const QString& folder, int setNumber, int chartMode, TArray1<TTechEntry, kMaxTech>& list,
                 int32_t& count);
// The same as the indicator set of a chart change.
std::function<void(TArray1<TTechEntry, kMaxTech>&, int32_t&)> TechSetFill(const QString& folder, int setNumber,
                                                                          int chartMode);

// One catalogue line: name, default pane and scale, five default parameters per chart mode,
// five default colours.
struct TTechCatalogEntry {
    QString Name;
    int32_t Pane = 1;
    int32_t Scale = 0;
    std::array<std::array<int32_t, 5>, 5> Params{}; // [chart mode][parameter 1-5 as 0-4]
    std::array<int32_t, 5> Colors{};
};
// QVTECH.DAT of the folder for a chart mode (the margin-balance line left out for tick and
// minute charts). False when the file cannot be read; at most 99 lines are kept.
bool LoadTechCatalog(const QString& folder, int chartMode, std::vector<TTechCatalogEntry>& catalogue);
TTechCatalogEntry ParseTechCatalogLine(const QString& line);

} // namespace qv
