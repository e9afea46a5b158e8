#pragma once
// The screening program's update from the service's file area: once per business day the
// communication run fetches "/autoupdate/QVSUPDATE.TXT", takes the entries above the update
// number installed last and fetches their files. Nothing fetched is ever run or placed in the
// program's folder: a data file (run flag 0) replaces its target in the data folder after its
// size was checked, by one atomic rename; an entry to be run or for the program's folder ends
// the update with its failure status. Progress goes to the communication window's trace pane.

#include <QString>
#include <QStringList>

namespace qv::scr {

class TScreenComm;

struct TUpdateEntry {
    int Number = 0;
    bool Run = false;        // run flag 1
    bool DataFolder = false; // folder flag 1
    QString FileName;
    qint64 Size = 0;
};

// One list line: update number (characters 1-5), run flag (7), folder flag (9), then three words
// separated by single blanks from character 11: a word that is skipped, the file name, the size.
// False for anything else, and for a file name that is not a plain base name.
bool ParseUpdateLine(const QString& line, TUpdateEntry& entry);
QString UpdateStatusText(int status, bool entriesFound);

class TFileUpDate {
public:
    // dataFolder: the configured data folder, or the program folder + "DATA/" when empty.
    TFileUpDate(TScreenComm& comm, const QString& dataFolder, const QString& programFolder);

    QString DataFolder;
    QString ProgramFolder;
    int UpDateNo = 0;
    int Status = 1;
    // The pauses around the replacement (1 s each in the program).
    int PauseMs = 1000;

    void RunProgramUpdate(const QString& indexDate);
    // write: stores the date as the last check; else whether the date differs from it.
    bool UpdateCheckDate(const QString& date, bool write);
    // Entries above the installed number, as list lines; false when the list cannot be read.
    bool ReadUpdateList(QStringList& lines);
    static bool FileSizeMatches(const QString& path, qint64 size);
    // Stand-in of starting a fetched program: nothing fetched is started.
    bool RunHidden(const QString& path);
    void StoreUpdateNo(int number);

private:
    void trace(const QString& text);
    bool update(const QString& indexDate, bool& entriesFound);

    TScreenComm& comm_;
};

} // namespace qv::scr
