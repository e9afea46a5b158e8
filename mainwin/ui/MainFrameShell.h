#pragma once
// Pieces of the main window's frame that need no window: the debug server list of QVdebug.ini,
// the news line of the news block, the alarm sound's file and the window-menu commands. (A
// restored window's place is core's RestoredWindowRect.)
#include "core/protocol/QVSockTables.h"
#include "core/system/SysHelpers.h"

#include <QRect>
#include <QString>

#include <array>

namespace qv {

// One server choice of the debug box.
struct IPAddressInfoRec {
    QString Address;
    QString Label;
};
// Entry 0 is the default ("default", no address: the balancer chooses); 1-20 come from the file.
using TIPAddressInfoTable = std::array<IPAddressInfoRec, 21>;

// Fills the table from the ini file (section IP: Index, IP01..IP20 as "label:address" or
// "address"). Returns the chosen entry (Index, 0 when above 20 or below 0), or -1 when the file
// is missing (the table then holds only the default entry).
int ReadDebugServerList(const QString& iniPath, TIPAddressInfoTable& table);

// The news line of a news block (285 characters from byte 24), trimmed.
QString NewsLineText(const TNewsBlock& block);

// The program's own alarm sound: a short two-tone WAVE written once to a private temporary file.
// Empty when it cannot be written.
QString BuiltInAlarmFile();
// The alarm the board plays: the program's own with SoundDef 1 or no SoundInfo, else SoundInfo.
QString AlarmSoundFile(int soundDef, const QString& soundInfo);

// Window-menu commands as the window receives them.
inline constexpr int kScMinimize = 0xF020;
inline constexpr int kScRestore = 0xF120;

} // namespace qv
