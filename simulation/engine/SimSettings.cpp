#include "simulation/engine/SimSettings.h"

#include "core/RegInfo.h"
#include "core/SysHelpers.h"
#include "platform/net/HostLookup.h"
#include "platform/settings/Registry.h"

namespace qv::sim {

namespace {

QString num(const char* prefix, int n) { return QLatin1String(prefix) + QString::number(n); }

RegKey openKey(Registry& reg, const char* path)
{
    const QString p = QString::fromLatin1(path);
    reg.createKey(p);
    return RegKey{&reg, p};
}

void readInt(const RegKey& k, const char* name, int32_t& v) { RegReadInteger(k, QLatin1String(name), v); }

void writeInt(const RegKey& k, const char* name, int32_t v) { RegWriteInteger(k, QLatin1String(name), v); }

void loadPrint(TSimSettings& s, Registry& reg)
{
    const RegKey k = openKey(reg, kPrintKey);
    readInt(k, "Orientation", s.Orientation);
    readInt(k, "MarginTop", s.MarginTop);
    readInt(k, "MarginLeft", s.MarginLeft);
    readInt(k, "MarginBottom", s.MarginBottom);
    readInt(k, "MarginRight", s.MarginRight);
    readInt(k, "PageFlag", s.PageFlag);
    readInt(k, "ColorFlag", s.ColorFlag);
    readInt(k, "BBGOrientation", s.BBGOrientation);
    readInt(k, "BBGMarginTop", s.BBGMarginTop);
    readInt(k, "BBGMarginLeft", s.BBGMarginLeft);
    readInt(k, "BBGMarginBottom", s.BBGMarginBottom);
    readInt(k, "BBGMarginRight", s.BBGMarginRight);
    readInt(k, "BBGPageFlag", s.BBGPageFlag);
    readInt(k, "BBGColorFlag", s.BBGColorFlag);
}

void savePrint(const TSimSettings& s, Registry& reg)
{
    const RegKey k = openKey(reg, kPrintKey);
    writeInt(k, "Orientation", s.Orientation);
    writeInt(k, "MarginTop", s.MarginTop);
    writeInt(k, "MarginLeft", s.MarginLeft);
    writeInt(k, "MarginBottom", s.MarginBottom);
    writeInt(k, "MarginRight", s.MarginRight);
    writeInt(k, "PageFlag", s.PageFlag);
    writeInt(k, "ColorFlag", s.ColorFlag);
    writeInt(k, "BBGOrientation", s.BBGOrientation);
    writeInt(k, "BBGMarginTop", s.BBGMarginTop);
    writeInt(k, "BBGMarginLeft", s.BBGMarginLeft);
    writeInt(k, "BBGMarginBottom", s.BBGMarginBottom);
    writeInt(k, "BBGMarginRight", s.BBGMarginRight);
    writeInt(k, "BBGPageFlag", s.BBGPageFlag);
    writeInt(k, "BBGColorFlag", s.BBGColorFlag);
}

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
    const RegKey k = openKey(reg, kSimulationKey);
    if (!RegReadString(k, QStringLiteral("SL_Address"), s.LoginServer))
        s.LoginServer = ResolveHostAddress(kDefaultLoginHost);
    for (int i = 0; i < 4; ++i)
        if (!RegReadString(k, num("QV_Address", i), s.Balancers[static_cast<size_t>(i)]))
            s.Balancers[static_cast<size_t>(i)] = ResolveHostAddress(kDefaultBalancerHosts[i % 2]);
    s.ServerHistoryCount = 0;
    for (int i = 0; i < 9; ++i) {
        QString a;
        if (RegReadString(k, num("St_Address", i), a))
            s.ServerHistory[static_cast<size_t>(s.ServerHistoryCount++)] = a + u'*';
    }
    if (s.ServerHistoryCount == 0)
        s.ServerHistory[0] = QStringLiteral(" ");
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
    if (RegReadString(k, QStringLiteral("UserId"), stored))
        s.LoginText = ScrambleCredentials(stored).left(16);
    readInt(k, "PassFlag", s.PassFlag);
    readInt(k, "MessageNo", s.MessageNo);
    readInt(k, "Interval", s.Interval);
    readInt(k, "QVAccessInterval", s.QVAccessInterval);
    readInt(k, "SLAccessInterval", s.SLAccessInterval);
    for (int i = 0; i < 3; ++i)
        RegReadInteger(k, num("SocketTimeOut", i), s.SocketTimeOut[static_cast<size_t>(i)]);
    readInt(k, "MainFormLeft", s.MainFormLeft);
    readInt(k, "MainFormTop", s.MainFormTop);
    readInt(k, "MainFormHeight", s.MainFormHeight);
    readInt(k, "MainFormWidth", s.MainFormWidth);
    readInt(k, "MainFormMaximize", s.MainFormMaximize);
    QString history[10];
    MigrateCodeHistory(k, history);
    for (int i = 0; i < 10; ++i)
        s.HisCodeEx[static_cast<size_t>(i)] = history[i];
    {
        // The main program's key: only the evening-session mode and the data folder.
        const RegKey main = openKey(reg, kMainProgramKey);
        int32_t evening = s.EveningSessionMode ? 1 : 0;
        RegReadInteger(main, QStringLiteral("EveningSessionMode"), evening);
        s.EveningSessionMode = evening != 0;
    }
    readInt(k, "Introduction", s.Introduction);
    readInt(k, "LastJobNo", s.LastJobNo);
    {
        const RegKey main = openKey(reg, kMainProgramKey);
        s.DataFolder.clear();
        RegReadString(main, QStringLiteral("INSTALLDATADIR"), s.DataFolder);
    }
    readInt(k, "KekAddFormTop", s.KekAddFormTop);
    readInt(k, "KekAddFormLeft", s.KekAddFormLeft);
    readInt(k, "GridWCAction", s.GridWCAction);
    if (s.GridWCAction < 0)
        s.GridWCAction = 2147483647;
    for (int i = 1; i <= 8; ++i) {
        int32_t v = s.CKikan[static_cast<size_t>(i)];
        RegReadInteger(k, num("CKikan", i), v);
        s.CKikan[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
    loadPrint(s, reg);
    const RegKey view = openKey(reg, kViewKey);
    for (const ViewField& f : kViewFields)
        readInt(view, f.name, s.*f.field);
}

void LoadOptimiserSettings(TSimSettings& s, Registry& reg)
{
    const RegKey k = openKey(reg, kOptimiserKey);
    readInt(k, "UpDownPos", s.UpDownPos);
    if (s.UpDownPos == 0)
        s.UpDownPos = 10;
    readInt(k, "UpDownPer", s.UpDownPer);
    if (s.UpDownPer == 0)
        s.UpDownPer = 10;
    RegReadString(k, QStringLiteral("BBCsvInitialDir"), s.BBCsvInitialDir);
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
        RegReadInteger(k, num("ColBtn", i), s.ColBtn[static_cast<size_t>(i)]);
    s.DChart.fill(0);
    s.DChart[1] = 1;
    for (int i = 1; i <= 30; ++i) {
        int32_t v = s.DChart[static_cast<size_t>(i)];
        RegReadInteger(k, num("DChart", i), v);
        s.DChart[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
    readInt(k, "RankVNo", s.RankVNo);
    readInt(k, "AshiCBN", s.AshiCBN);
    readInt(k, "kikanCBN", s.kikanCBN);
    readInt(k, "ModeCBN", s.ModeCBN);
    QString history[10];
    MigrateCodeHistory(k, history);
    for (int i = 0; i < 10; ++i)
        s.OptimiserHistory[static_cast<size_t>(i)] = history[i];
}

void SaveSimulationSettings(const TSimSettings& s, Registry& reg)
{
    Registry::Batch batch(reg); // one file write for the whole save
    const RegKey k = openKey(reg, kSimulationKey);
    writeInt(k, "QVSMVersion", kSimProgramVersion);
    if (s.FullScreen) {
        writeInt(k, "MainFormMaximize", 0);
        writeInt(k, "MainFormLeft", s.KeptLeft);
        writeInt(k, "MainFormTop", s.KeptTop);
        writeInt(k, "MainFormHeight", s.KeptHeight);
        writeInt(k, "MainFormWidth", s.KeptWidth);
    } else if (s.Maximized) {
        writeInt(k, "MainFormMaximize", 1);
        writeInt(k, "MainFormLeft", s.NormalLeft);
        writeInt(k, "MainFormTop", s.NormalTop);
        writeInt(k, "MainFormHeight", s.NormalBottom - s.NormalTop);
        writeInt(k, "MainFormWidth", s.NormalRight - s.NormalLeft);
    } else {
        writeInt(k, "MainFormMaximize", 0);
        writeInt(k, "MainFormLeft", s.Left);
        writeInt(k, "MainFormTop", s.Top);
        writeInt(k, "MainFormHeight", s.Height);
        writeInt(k, "MainFormWidth", s.Width);
    }
    for (int i = 0; i < 10; ++i)
        if (!s.HisCodeEx[static_cast<size_t>(i)].isEmpty())
            RegWriteString(k, num("HisCodeEx", i), s.HisCodeEx[static_cast<size_t>(i)]);
    if (s.IntroductionOff)
        writeInt(k, "Introduction", 0);
    writeInt(k, "GridWCAction", s.GridWCAction);
    writeInt(k, "KekAddFormTop", s.KekAddFormTop);
    writeInt(k, "KekAddFormLeft", s.KekAddFormLeft);
    writeInt(k, "LastJobNo", s.LastJobNo);
    for (int i = 1; i <= 8; ++i)
        RegWriteInteger(k, num("CKikan", i), s.CKikan[static_cast<size_t>(i)]);
    // The server history, without the marks of the entries loaded at start.
    if (s.ServerHistoryCount > 0)
        for (int i = 0; i < 9; ++i) {
            QString a = i < s.ServerHistoryCount ? s.ServerHistory[static_cast<size_t>(i)] : QString();
            a.remove(u'*');
            RegWriteString(k, num("St_Address", i), a);
        }
    savePrint(s, reg);
    const RegKey view = openKey(reg, kViewKey);
    for (const ViewField& f : kViewFields)
        writeInt(view, f.name, s.*f.field);
    const RegKey opt = openKey(reg, kOptimiserKey);
    writeInt(opt, "UpDownPos", s.UpDownPos);
    writeInt(opt, "UpDownPer", s.UpDownPer);
    RegWriteString(opt, QStringLiteral("BBCsvInitialDir"), s.BBCsvInitialDir);
    for (int i = 1; i <= 30; ++i) {
        RegWriteInteger(opt, num("ColBtn", i), s.ColBtn[static_cast<size_t>(i)]);
        RegWriteInteger(opt, num("DChart", i), s.DChart[static_cast<size_t>(i)]);
    }
    writeInt(opt, "RankVNo", s.RankVNo);
    if (s.AshiCBN >= 0)
        writeInt(opt, "AshiCBN", s.AshiCBN);
    if (s.kikanCBN >= 0)
        writeInt(opt, "kikanCBN", s.kikanCBN);
    if (s.ModeCBN >= 0)
        writeInt(opt, "ModeCBN", s.ModeCBN);
    for (int i = 0; i < 10; ++i)
        if (!s.OptimiserHistory[static_cast<size_t>(i)].isEmpty())
            RegWriteString(opt, num("HisCodeEx", i), s.OptimiserHistory[static_cast<size_t>(i)]);
}

} // namespace qv::sim
