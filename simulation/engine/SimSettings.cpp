/*
 * Moves the simulation's settings between one TSimSettings record and the registry store. The two
 * load functions overwrite the record's defaults only where a value is stored, apart from a few
 * fields that are cleared, corrected or filled by a fallback on the way. LoadSimulationSettings
 * takes the start values with print and view, and LoadOptimiserSettings the BChart key.
 * SaveSimulationSettings writes all these groups in one batch, so its value names and index ranges
 * have to match those of the loads.
 */
#include "simulation/engine/SimSettings.h"

#include "core/settings/RegInfo.h"
#include "core/system/SysHelpers.h"
#include "platform/net/HostLookup.h"
#include "platform/settings/Registry.h"

namespace qv::sim {

namespace {

void loadPrint(TSimSettings& s, Registry& reg)
{
    const RegKey k = OpenRegKey(reg, kPrintKey);
    RegReadRanged(k, "Orientation", s.Orientation);
    RegReadRanged(k, "MarginTop", s.MarginTop);
    RegReadRanged(k, "MarginLeft", s.MarginLeft);
    RegReadRanged(k, "MarginBottom", s.MarginBottom);
    RegReadRanged(k, "MarginRight", s.MarginRight);
    RegReadRanged(k, "PageFlag", s.PageFlag);
    RegReadRanged(k, "ColorFlag", s.ColorFlag);
    RegReadRanged(k, "BBGOrientation", s.BBGOrientation);
    RegReadRanged(k, "BBGMarginTop", s.BBGMarginTop);
    RegReadRanged(k, "BBGMarginLeft", s.BBGMarginLeft);
    RegReadRanged(k, "BBGMarginBottom", s.BBGMarginBottom);
    RegReadRanged(k, "BBGMarginRight", s.BBGMarginRight);
    RegReadRanged(k, "BBGPageFlag", s.BBGPageFlag);
    RegReadRanged(k, "BBGColorFlag", s.BBGColorFlag);
}

void savePrint(const TSimSettings& s, Registry& reg)
{
    const RegKey k = OpenRegKey(reg, kPrintKey);
    RegWriteInteger(k, "Orientation", s.Orientation);
    RegWriteInteger(k, "MarginTop", s.MarginTop);
    RegWriteInteger(k, "MarginLeft", s.MarginLeft);
    RegWriteInteger(k, "MarginBottom", s.MarginBottom);
    RegWriteInteger(k, "MarginRight", s.MarginRight);
    RegWriteInteger(k, "PageFlag", s.PageFlag);
    RegWriteInteger(k, "ColorFlag", s.ColorFlag);
    RegWriteInteger(k, "BBGOrientation", s.BBGOrientation);
    RegWriteInteger(k, "BBGMarginTop", s.BBGMarginTop);
    RegWriteInteger(k, "BBGMarginLeft", s.BBGMarginLeft);
    RegWriteInteger(k, "BBGMarginBottom", s.BBGMarginBottom);
    RegWriteInteger(k, "BBGMarginRight", s.BBGMarginRight);
    RegWriteInteger(k, "BBGPageFlag", s.BBGPageFlag);
    RegWriteInteger(k, "BBGColorFlag", s.BBGColorFlag);
}

// Ties a value name to the record field it fills, so that load and save walk the same table and a
// new row is enough to have a view value both read and written.
struct ViewField {
    const char* name;
    int32_t TSimSettings::*field;
};
constexpr ViewField kViewFields[] = {
    {"ColorNo", &TSimSettings::ColorNo},
    {"TableColorNo", &TSimSettings::TableColorNo},
    {"FontStyle", &TSimSettings::FontStyle},
    {"FontSize", &TSimSettings::FontSize},
    {"tlColorNo", &TSimSettings::tlColorNo},
    {"tlFontStyle", &TSimSettings::tlFontStyle},
    {"tlFontSize", &TSimSettings::tlFontSize},
    {"atColorNo", &TSimSettings::atColorNo},
    {"atFontStyle", &TSimSettings::atFontStyle},
    {"atFontSize", &TSimSettings::atFontSize},
    {"BottmPanelHeight", &TSimSettings::BottmPanelHeight},
};

} // namespace

void LoadSimulationSettings(TSimSettings& s, Registry& reg)
{
    const RegKey k = OpenRegKey(reg, kSimulationKey);
    // A stored address is taken as it stands. Only a missing one costs a host lookup of the
    // default name, made here during loading.
    if (!RegReadString(k, QStringLiteral("SL_Address"), s.LoginServer))
        s.LoginServer = ResolveHostAddress(kDefaultLoginHost);
    // The default hosts alternate by i % 2: balancers 0 and 2 fall back to the first name, 1 and 3
    // to the second.
    for (int i = 0; i < 4; ++i)
        if (!RegReadString(k, RegName("QV_Address", i), s.Balancers[static_cast<size_t>(i)]))
            s.Balancers[static_cast<size_t>(i)] = ResolveHostAddress(kDefaultBalancerHosts[i % 2]);
    // The count grows only for values that are present, so gaps close up: with only St_Address0
    // and St_Address3 stored, they land in slots 0 and 1. The appended mark is taken off again
    // below and on saving.
    s.ServerHistoryCount = 0;
    for (int i = 0; i < 9; ++i) {
        QString a;
        if (RegReadString(k, RegName("St_Address", i), a))
            s.ServerHistory[static_cast<size_t>(s.ServerHistoryCount++)] = a + u'*';
    }
    // The blank is a placeholder that does not count: with the count still 0 it is neither copied
    // to the receive servers nor saved.
    if (s.ServerHistoryCount == 0)
        s.ServerHistory[0] = QStringLiteral(" ");
    // At most 9 of the 25 slots can be filled from the history; the rest are set empty, which also
    // clears what an earlier load left there.
    for (int i = 0; i < 25; ++i) {
        QString a;
        if (i < s.ServerHistoryCount) {
            a = s.ServerHistory[static_cast<size_t>(i)];
            if (a.endsWith(u'*'))
                a.chop(1);
        }
        s.ReceiveServers[static_cast<size_t>(i)] = a;
    }
    QString stored;
    // The stored text is converted first and then cut, so the limit of 16 applies to the converted
    // text.
    if (RegReadString(k, QStringLiteral("UserId"), stored))
        s.LoginText = ScrambleCredentials(stored).left(16);
    RegReadRanged(k, "PassFlag", s.PassFlag);
    RegReadRanged(k, "MessageNo", s.MessageNo);
    RegReadRanged(k, "Interval", s.Interval);
    RegReadRanged(k, "QVAccessInterval", s.QVAccessInterval);
    RegReadRanged(k, "SLAccessInterval", s.SLAccessInterval);
    for (int i = 0; i < 3; ++i)
        RegReadInteger(k, RegName("SocketTimeOut", i), s.SocketTimeOut[static_cast<size_t>(i)]);
    // These are start values only. The save does not write them back but takes the window's bounds
    // from the Kept, Normal or plain fields.
    RegReadRanged(k, "MainFormLeft", s.MainFormLeft);
    RegReadRanged(k, "MainFormTop", s.MainFormTop);
    RegReadRanged(k, "MainFormHeight", s.MainFormHeight);
    RegReadRanged(k, "MainFormWidth", s.MainFormWidth);
    RegReadRanged(k, "MainFormMaximize", s.MainFormMaximize);
    QString history[10];
    MigrateCodeHistory(k, history);
    for (int i = 0; i < 10; ++i)
        s.HisCodeEx[static_cast<size_t>(i)] = history[i];
    {
        // The main program's key: only the evening-session mode and the data folder.
        const RegKey main = OpenRegKey(reg, kMainProgramKey);
        // The current setting goes in as the integer's start value, so a missing entry leaves it
        // as it was; any stored value other than 0 turns it on.
        int32_t evening = s.EveningSessionMode ? 1 : 0;
        RegReadInteger(main, QStringLiteral("EveningSessionMode"), evening);
        s.EveningSessionMode = evening != 0;
    }
    RegReadRanged(k, "Introduction", s.Introduction);
    RegReadRanged(k, "LastJobNo", s.LastJobNo);
    {
        const RegKey main = OpenRegKey(reg, kMainProgramKey);
        // Cleared first, so that a missing value ends as empty, which has its own meaning, and not
        // as a folder from an earlier load.
        s.DataFolder.clear();
        RegReadString(main, QStringLiteral("INSTALLDATADIR"), s.DataFolder);
    }
    RegReadRanged(k, "KekAddFormTop", s.KekAddFormTop);
    RegReadRanged(k, "KekAddFormLeft", s.KekAddFormLeft);
    RegReadRanged(k, "GridWCAction", s.GridWCAction);
    // A negative stored action is replaced by the largest 32-bit value, so no negative one stays
    // in the record.
    if (s.GridWCAction < 0)
        s.GridWCAction = 2147483647;
    // Slot 0 is unused. The value is read through a 32-bit variable because the slots are bytes;
    // the cast keeps the low eight bits, so 260 would become 4.
    for (int i = 1; i <= 8; ++i) {
        int32_t v = s.CKikan[static_cast<size_t>(i)];
        RegReadInteger(k, RegName("CKikan", i), v);
        s.CKikan[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
    loadPrint(s, reg);
    const RegKey view = OpenRegKey(reg, kViewKey);
    for (const ViewField& f : kViewFields)
        RegReadRanged(view, f.name, s.*f.field);
}

void LoadOptimiserSettings(TSimSettings& s, Registry& reg)
{
    const RegKey k = OpenRegKey(reg, kOptimiserKey);
    RegReadRanged(k, "UpDownPos", s.UpDownPos);
    // A stored 0 counts as not set and becomes 10, the same value a missing entry leaves; the next
    // field follows the same rule.
    if (s.UpDownPos == 0)
        s.UpDownPos = 10;
    RegReadRanged(k, "UpDownPer", s.UpDownPer);
    if (s.UpDownPer == 0)
        s.UpDownPer = 10;
    RegReadString(k, QStringLiteral("BBCsvInitialDir"), s.BBCsvInitialDir);
    // The defaults must be laid down before the stored values are read, as each read only replaces
    // a value that exists. Slots in none of the groups, such as 1, 2 and 25, stay 0 unless the
    // store has a value.
    s.ColBtn.fill(0);
    for (int i : {3, 8, 11, 17, 20, 23, 28})
        s.ColBtn[static_cast<size_t>(i)] = 1;
    for (int i : {7, 12, 29})
        s.ColBtn[static_cast<size_t>(i)] = 6;
    for (int i : {10, 15, 21})
        s.ColBtn[static_cast<size_t>(i)] = 3;
    for (int i : {13, 22, 27})
        s.ColBtn[static_cast<size_t>(i)] = 2;
    for (int i : {16, 18, 24, 30})
        s.ColBtn[static_cast<size_t>(i)] = 4;
    s.ColBtn[26] = 5;
    for (int i = 1; i <= 30; ++i)
        RegReadInteger(k, RegName("ColBtn", i), s.ColBtn[static_cast<size_t>(i)]);
    // Without stored values only entry 1 is on.
    s.DChart.fill(0);
    s.DChart[1] = 1;
    for (int i = 1; i <= 30; ++i) {
        int32_t v = s.DChart[static_cast<size_t>(i)];
        RegReadInteger(k, RegName("DChart", i), v);
        s.DChart[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
    RegReadRanged(k, "RankVNo", s.RankVNo);
    RegReadRanged(k, "AshiCBN", s.AshiCBN);
    RegReadRanged(k, "kikanCBN", s.kikanCBN);
    RegReadRanged(k, "ModeCBN", s.ModeCBN);
    QString history[10];
    MigrateCodeHistory(k, history);
    for (int i = 0; i < 10; ++i)
        s.OptimiserHistory[static_cast<size_t>(i)] = history[i];
}

bool SaveSimulationSettings(const TSimSettings& s, Registry& reg)
{
    Registry::Batch batch(reg); // one file write for the whole save
    const RegKey k = OpenRegKey(reg, kSimulationKey);
    RegWriteInteger(k, "QVSMVersion", kSimProgramVersion);
    // Full screen is tested before maximized, so it wins when both are set, and the window is then
    // stored as not maximized with the bounds kept on entering that mode.
    if (s.FullScreen) {
        RegWriteInteger(k, "MainFormMaximize", 0);
        RegWriteInteger(k, "MainFormLeft", s.KeptLeft);
        RegWriteInteger(k, "MainFormTop", s.KeptTop);
        RegWriteInteger(k, "MainFormHeight", s.KeptHeight);
        RegWriteInteger(k, "MainFormWidth", s.KeptWidth);
    } else if (s.Maximized) {
        RegWriteInteger(k, "MainFormMaximize", 1);
        RegWriteInteger(k, "MainFormLeft", s.NormalLeft);
        RegWriteInteger(k, "MainFormTop", s.NormalTop);
        // The normal placement is held as edges but stored as a size: top 100 and bottom 700 give
        // height 600.
        RegWriteInteger(k, "MainFormHeight", s.NormalBottom - s.NormalTop);
        RegWriteInteger(k, "MainFormWidth", s.NormalRight - s.NormalLeft);
    } else {
        RegWriteInteger(k, "MainFormMaximize", 0);
        RegWriteInteger(k, "MainFormLeft", s.Left);
        RegWriteInteger(k, "MainFormTop", s.Top);
        RegWriteInteger(k, "MainFormHeight", s.Height);
        RegWriteInteger(k, "MainFormWidth", s.Width);
    }
    // An empty slot is skipped, so a text stored earlier under that name stays.
    for (int i = 0; i < 10; ++i)
        if (!s.HisCodeEx[static_cast<size_t>(i)].isEmpty())
            RegWriteString(k, RegName("HisCodeEx", i), s.HisCodeEx[static_cast<size_t>(i)]);
    if (s.IntroductionOff)
        RegWriteInteger(k, "Introduction", 0);
    RegWriteInteger(k, "GridWCAction", s.GridWCAction);
    RegWriteInteger(k, "KekAddFormTop", s.KekAddFormTop);
    RegWriteInteger(k, "KekAddFormLeft", s.KekAddFormLeft);
    RegWriteInteger(k, "LastJobNo", s.LastJobNo);
    for (int i = 1; i <= 8; ++i)
        RegWriteInteger(k, RegName("CKikan", i), s.CKikan[static_cast<size_t>(i)]);
    // The server history, without the marks of the entries loaded at start.
    if (s.ServerHistoryCount > 0)
        for (int i = 0; i < 9; ++i) {
            // Once there is any history all nine names are written, those past the count as empty
            // texts, so entries of a longer older list are replaced.
            QString a = i < s.ServerHistoryCount ? s.ServerHistory[static_cast<size_t>(i)] : QString();
            a.remove(u'*');
            RegWriteString(k, RegName("St_Address", i), a);
        }
    savePrint(s, reg);
    const RegKey view = OpenRegKey(reg, kViewKey);
    for (const ViewField& f : kViewFields)
        RegWriteInteger(view, f.name, s.*f.field);
    const RegKey opt = OpenRegKey(reg, kOptimiserKey);
    RegWriteInteger(opt, "UpDownPos", s.UpDownPos);
    RegWriteInteger(opt, "UpDownPer", s.UpDownPer);
    RegWriteString(opt, QStringLiteral("BBCsvInitialDir"), s.BBCsvInitialDir);
    for (int i = 1; i <= 30; ++i) {
        RegWriteInteger(opt, RegName("ColBtn", i), s.ColBtn[static_cast<size_t>(i)]);
        RegWriteInteger(opt, RegName("DChart", i), s.DChart[static_cast<size_t>(i)]);
    }
    RegWriteInteger(opt, "RankVNo", s.RankVNo);
    // A negative index is not written, and the choice already stored stays; the two indexes below
    // follow the same rule.
    if (s.AshiCBN >= 0)
        RegWriteInteger(opt, "AshiCBN", s.AshiCBN);
    if (s.kikanCBN >= 0)
        RegWriteInteger(opt, "kikanCBN", s.kikanCBN);
    if (s.ModeCBN >= 0)
        RegWriteInteger(opt, "ModeCBN", s.ModeCBN);
    for (int i = 0; i < 10; ++i)
        if (!s.OptimiserHistory[static_cast<size_t>(i)].isEmpty())
            RegWriteString(opt, RegName("HisCodeEx", i), s.OptimiserHistory[static_cast<size_t>(i)]);
    return batch.commit();
}

} // namespace qv::sim
