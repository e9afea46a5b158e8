/*
 * Loads the screening program's settings from the registry into one shared TScreenSettings object
 * and writes them back when the main window closes. LoadStartupSettings reads the general values
 * first and then calls LoadGridSettings, which depends on the stored version already read.
 * SaveSettingsAtClose takes the window place into memory, writes the general values as one batch,
 * lets SaveGridSettings write the rest as another, and finally records the data-layout mark. The
 * marks boot235 and boot239 count by their presence alone. Save results are gathered into one
 * flag, so one failed write does not stop the writes after it.
 */
#include "screening/ui/QVSReg.h"

#include "core/settings/RegInfo.h"
#include "core/system/SysHelpers.h"
#include "platform/settings/Registry.h"

namespace qv::scr {

const QString kScreeningKey = QStringLiteral("SOFTWARE\\DWL\\QVSCREENING");

namespace {

QString slotName(const char* base, int n) { return QString::fromLatin1(base) + QString::number(n); }

// Reads an integer; a value outside [lo, hi] keeps the default.
void readRange(const RegKey& k, const QString& name, int32_t& v, int32_t lo, int32_t hi)
{
    // The default itself may lie outside the range: ShHon starts at kUnset while its range is 1 to
    // 500, so it stays at kUnset until a stored value fits.
    int32_t r = v;
    RegReadInteger(k, name, r);
    if (r >= lo && r <= hi)
        v = r;
}

void readByte(const RegKey& k, const QString& name, uint8_t& v)
{
    int32_t r = v;
    RegReadInteger(k, name, r);
    // Any non-zero number becomes 1, so a stored 5 is loaded, and later saved, as 1.
    v = uint8_t(r != 0 ? 1 : 0);
}

// Tests the value's type and not its content, so a mark stored as 0 still counts as present.
// Without a registry object the answer is false, the same as for a missing value.
bool exists(const RegKey& k, const QString& name) { return k.reg && k.reg->valueType(k.path, name) != RegType::None; }

} // namespace

TScreenSettings& ScreenSettings()
{
    // Built with its defaults on the first call; later calls return the same object, so a change
    // made through the reference is seen by all callers.
    static TScreenSettings s;
    return s;
}

QString DefaultHelpUrl() { return WebBaseSetting(0) + QStringLiteral("screening/qvshelp/"); }
QString DefaultJknHelpUrl() { return WebBaseSetting(0) + QStringLiteral("screening/jknhelp/"); }

void LoadStartupSettings(TScreenSettings& s, QSize screen)
{
    const RegKey k = RegKey::openCurrentUser(kScreeningKey);
    TRegInfo& r = s.Reg;
    RegReadInteger(k, QStringLiteral("QVSVersion"), r.StoredVersion);
    // Must be read before any save in this run, because SaveGridSettings and MarkVersionInstalled
    // both write boot239.
    s.VersionUp = !exists(k, QStringLiteral("boot239"));
    readByte(k, QStringLiteral("Introduction"), r.Introduction);
    // Left and top are taken unchecked because a window on a monitor left of or above the primary
    // one has negative coordinates. Width and height go no lower than -1, their default.
    RegReadInteger(k, QStringLiteral("MainFormLeft"), r.MainFormLeft);
    RegReadInteger(k, QStringLiteral("MainFormTop"), r.MainFormTop);
    readRange(k, QStringLiteral("MainFormWidth"), r.MainFormWidth, -1, 100000);
    readRange(k, QStringLiteral("MainFormHeight"), r.MainFormHeight, -1, 100000);
    RegReadInteger(k, QStringLiteral("MainFormMaximize"), r.MainFormMaximize);
    RegReadInteger(k, QStringLiteral("Orientation"), r.Orientation); // 0 portrait, else landscape
    RegReadInteger(k, QStringLiteral("MarginLeft"), r.MarginLeft);
    RegReadInteger(k, QStringLiteral("MarginTop"), r.MarginTop);
    RegReadInteger(k, QStringLiteral("MarginRight"), r.MarginRight);
    RegReadInteger(k, QStringLiteral("MarginBottom"), r.MarginBottom);
    RegReadInteger(k, QStringLiteral("PageFlag"), r.PageFlag);
    RegReadInteger(k, QStringLiteral("ColorFlag"), r.ColorFlag);
    // The defaults go in first, so a stored address replaces them and a failed read leaves them
    // standing.
    r.HelpURLPath = DefaultHelpUrl();
    r.HelpJknURLPath = DefaultJknHelpUrl();
    QString text;
    if (RegReadString(k, QStringLiteral("HelpURLPath"), text))
        r.HelpURLPath = text;
    // The buffer is shared by both reads; clearing it keeps the first address out of the second.
    text.clear();
    if (RegReadString(k, QStringLiteral("HelpJknURLPath"), text))
        r.HelpJknURLPath = text;
    readRange(k, QStringLiteral("RecvDataNo"), r.RecvDataNo, 1, 5);
    readByte(k, QStringLiteral("AutoRecvData"), r.AutoRecvData);
    readByte(k, QStringLiteral("CloseTermWindow"), r.CloseTermWindow);
    readRange(k, QStringLiteral("SelectRegCodeNo"), r.SelectRegCodeNo, 0, 999);
    RegReadInteger(k, QStringLiteral("KekAddFormTop"), r.KekAddFormTop);
    RegReadInteger(k, QStringLiteral("KekAddFormLeft"), r.KekAddFormLeft);
    // The names are padded to three digits, ShHon001 to ShHon009, and lie at indexes 0 to 8.
    // SaveSettingsAtClose builds the same names.
    for (int n = 1; n <= 9; ++n)
        readRange(k, QStringLiteral("ShHon%1").arg(n, 3, 10, QLatin1Char('0')), r.ShHon[size_t(n - 1)], 1, 500);
    RegReadInteger(k, QStringLiteral("DataUpDateNo"), r.DataUpDateNo);
    // Has to follow the QVSVersion read above, since the grid part compares StoredVersion with
    // 150.
    LoadGridSettings(s, screen);
}

void LoadGridSettings(TScreenSettings& s, QSize screen)
{
    const RegKey k = RegKey::openCurrentUser(kScreeningKey);
    TGridRegInfo& g = s.Reg.Grid;
    int32_t previous = 0;
    for (int n = 1; n <= 18; ++n) {
        // Starts from the raw number of the target before, so a read that leaves v alone repeats
        // that target's state. For the first target the starting point is 0, which is off.
        int32_t v = previous;
        RegReadInteger(k, QStringLiteral("SelectBList%1").arg(n), v);
        s.target(n) = uint8_t(v != 0 ? 1 : 0);
        previous = v;
    }
    // Settings stored below version 150 move target 5 to target 4 and switch 5 off: with 4 off and
    // 5 on, the result is 4 on and 5 off. The value read for 4 is dropped.
    if (s.Reg.StoredVersion < 150) {
        s.target(4) = s.target(5) != 0 ? 1 : 0;
        s.target(5) = 0;
    }
    s.Reg.TargetsReset = 0;
    // Without this mark the flags just read are replaced, including the result of the step above:
    // targets 1 to 9 on, 10 to 18 off. TargetsReset records that this happened.
    if (!exists(k, QStringLiteral("boot235"))) {
        s.Reg.TargetsReset = 1;
        for (int n = 1; n <= 18; ++n)
            s.target(n) = n <= 9 ? 1 : 0;
    }
    readRange(k, QStringLiteral("KTableSplitH"), g.KTableSplitH, 0, 10000);
    readRange(k, QStringLiteral("AfterShNo"), s.SelectedConditionNumber, 0, 999);
    readRange(k, QStringLiteral("AfterMgNo"), s.SelectedListNumber, 0, 999);
    RegReadInteger(k, QStringLiteral("STableTop"), g.STableTop);
    RegReadInteger(k, QStringLiteral("STableLeft"), g.STableLeft);
    // kUnset is the largest int32_t, so a range of 0 to kUnset turns away just the negative
    // numbers and still accepts the "not set" value.
    readRange(k, QStringLiteral("STableHeight"), g.STableHeight, 0, kUnset);
    readRange(k, QStringLiteral("STableWidth"), g.STableWidth, 0, kUnset);
    QString dir;
    if (RegReadString(k, QStringLiteral("CsvInitialDir"), dir))
        g.CsvInitialDir = dir;
    readRange(k, QStringLiteral("TableSplitH0"), g.TableSplitH[0], 0, kUnset);
    readRange(k, QStringLiteral("TableSplitH1"), g.TableSplitH[1], 0, kUnset);
    for (int n = 0; n < kGridSlots; ++n) {
        const size_t i = size_t(n);
        // Slots 0, 1 and 6 are the ones SaveGridSettings writes; the others keep the constructor's
        // 2. A negative stored action becomes kUnset, which is kNoAction.
        if (n == 0 || n == 1 || n == 6) {
            int32_t v = 2;
            RegReadInteger(k, slotName("GridWCAction", n), v);
            g.WCAction[i] = v < 0 ? kUnset : v;
        }
        readRange(k, slotName("GridFontSizeNo", n), g.FontSizeNo[i], -2, 2);
        readRange(k, slotName("GridFontHighNo", n), g.FontHighNo[i], 1, 3);
        readRange(k, slotName("GridFontColorNo", n), g.FontColorNo[i], 0, 1);
        RegReadInteger(k, slotName("TableGridFontThickness", n), g.FontThickness[i]);
    }
    // Cleared first so that loading again without INSTALLDATADIR does not keep an earlier folder.
    s.DataFolder.clear();
    QString folder;
    if (RegReadString(RegKey::openCurrentUser(kMainKey), QStringLiteral("INSTALLDATADIR"), folder)) {
        // Turns C:\QV\DATA into C:/QV/DATA/, so callers can append a file name directly.
        folder.replace(u'\\', u'/');
        if (!folder.endsWith(u'/'))
            folder += u'/';
        s.DataFolder = folder;
    }
    // Gives the set-up window its first place, roughly centred: on a 1920 x 1080 screen top is 540
    // - 282 = 258 and left is 960 - 460 = 500, for a window of 922 x 564. On a screen 1000 pixels
    // wide or less the values stay unset.
    if (g.STableTop == kUnset && screen.width() > 1000) {
        g.STableTop = screen.height() / 2 - 282;
        g.STableLeft = screen.width() / 2 - 460;
        g.TableSplitH[0] = 254;
        g.TableSplitH[1] = 250;
        g.STableWidth = 922;
        g.STableHeight = 564;
        Registry::Batch batch(*k.reg);
        RegWriteInteger(k, QStringLiteral("STableTop"), g.STableTop);
        RegWriteInteger(k, QStringLiteral("STableLeft"), g.STableLeft);
        RegWriteInteger(k, QStringLiteral("TableSplitH0"), g.TableSplitH[0]);
        RegWriteInteger(k, QStringLiteral("TableSplitH1"), g.TableSplitH[1]);
        RegWriteInteger(k, QStringLiteral("STableWidth"), g.STableWidth);
        RegWriteInteger(k, QStringLiteral("STableHeight"), g.STableHeight);
    }
}

bool SaveSettingsAtClose(TScreenSettings& s, const TWindowPlace& place, int resultConditionsHeight)
{
    const RegKey k = RegKey::openCurrentUser(kScreeningKey);
    TRegInfo& r = s.Reg;
    bool ok = true;
    {
        // The inner block ends this batch before SaveGridSettings opens its own.
        Registry::Batch batch(*k.reg);
        // The write stands left of && so that it still runs after an earlier one has failed.
        auto w = [&](const QString& name, int32_t v) { ok = RegWriteInteger(k, name, v) && ok; };
        // With 240 stored, the step for versions below 150 in LoadGridSettings is passed over at
        // the next start.
        w(QStringLiteral("QVSVersion"), 240);
        w(QStringLiteral("Introduction"), r.Introduction);
        r.MainFormMaximize = place.Maximized ? 1 : 0;
        r.MainFormLeft = place.Left;
        r.MainFormTop = place.Top;
        r.MainFormHeight = place.Height;
        r.MainFormWidth = place.Width;
        w(QStringLiteral("MainFormMaximize"), r.MainFormMaximize);
        w(QStringLiteral("MainFormLeft"), r.MainFormLeft);
        w(QStringLiteral("MainFormTop"), r.MainFormTop);
        w(QStringLiteral("MainFormHeight"), r.MainFormHeight);
        w(QStringLiteral("MainFormWidth"), r.MainFormWidth);
        w(QStringLiteral("Orientation"), r.Orientation);
        w(QStringLiteral("MarginTop"), r.MarginTop);
        w(QStringLiteral("MarginLeft"), r.MarginLeft);
        w(QStringLiteral("MarginBottom"), r.MarginBottom);
        w(QStringLiteral("MarginRight"), r.MarginRight);
        w(QStringLiteral("PageFlag"), r.PageFlag);
        w(QStringLiteral("ColorFlag"), r.ColorFlag);
        w(QStringLiteral("RecvDataNo"), r.RecvDataNo);
        w(QStringLiteral("AutoRecvData"), r.AutoRecvData);
        w(QStringLiteral("CloseTermWindow"), r.CloseTermWindow);
        w(QStringLiteral("SelectRegCodeNo"), r.SelectRegCodeNo);
        w(QStringLiteral("KekAddFormTop"), r.KekAddFormTop);
        w(QStringLiteral("KekAddFormLeft"), r.KekAddFormLeft);
        for (int n = 1; n <= 9; ++n)
            w(QStringLiteral("ShHon%1").arg(n, 3, 10, QLatin1Char('0')), r.ShHon[size_t(n - 1)]);
        ok = batch.commit() && ok;
    }
    // The receive-server history is written to the main key by the communication run itself.
    ok = SaveGridSettings(s, resultConditionsHeight) && ok;
    ok = MarkDataExtended(s) && ok;
    return ok;
}

bool SaveGridSettings(TScreenSettings& s, int resultConditionsHeight)
{
    const RegKey k = RegKey::openCurrentUser(kScreeningKey);
    TGridRegInfo& g = s.Reg.Grid;
    bool ok = true;
    Registry::Batch batch(*k.reg);
    auto w = [&](const QString& name, int32_t v) { ok = RegWriteInteger(k, name, v) && ok; };
    for (int n = 0; n <= 1; ++n) {
        // A panel size of 0 is raised to 1, in memory as well as in the registry, so 0 is not
        // stored for either splitter.
        if (g.TableSplitH[size_t(n)] == 0)
            g.TableSplitH[size_t(n)] = 1;
        w(slotName("TableSplitH", n), g.TableSplitH[size_t(n)]);
        // The values that do not belong to a slot are written once, in the pass for slot 0.
        if (n == 0) {
            for (int t = 1; t <= 18; ++t)
                w(QStringLiteral("SelectBList%1").arg(t), s.target(t));
            w(QStringLiteral("AfterShNo"), s.SelectedConditionNumber);
            w(QStringLiteral("AfterMgNo"), s.SelectedListNumber);
            if (resultConditionsHeight >= 0)
                g.KTableSplitH = resultConditionsHeight;
            w(QStringLiteral("KTableSplitH"), g.KTableSplitH);
            w(QStringLiteral("STableTop"), g.STableTop);
            w(QStringLiteral("STableLeft"), g.STableLeft);
            w(QStringLiteral("STableHeight"), g.STableHeight);
            w(QStringLiteral("STableWidth"), g.STableWidth);
            ok = RegWriteString(k, QStringLiteral("CsvInitialDir"), g.CsvInitialDir) && ok;
        }
        w(slotName("GridWCAction", n), g.WCAction[size_t(n)]);
    }
    w(slotName("GridWCAction", 6), g.WCAction[6]);
    for (int n = 0; n < kGridSlots; ++n) {
        w(slotName("GridFontSizeNo", n), g.FontSizeNo[size_t(n)]);
        w(slotName("GridFontHighNo", n), g.FontHighNo[size_t(n)]);
        w(slotName("GridFontColorNo", n), g.FontColorNo[size_t(n)]);
        w(slotName("TableGridFontThickness", n), g.FontThickness[size_t(n)]);
    }
    // Once this is stored, the next start finds VersionUp false.
    w(QStringLiteral("boot239"), 1);
    ok = batch.commit() && ok;
    return ok;
}

bool MarkVersionInstalled()
{
    const RegKey k = RegKey::openCurrentUser(kScreeningKey);
    Registry::Batch batch(*k.reg);
    bool ok = RegWriteInteger(k, QStringLiteral("boot239"), 1);
    ok = RegWriteInteger(k, QStringLiteral("DataUpDateNo"), 2) && ok;
    // The commit stands first so that it runs even when one of the two writes failed.
    return batch.commit() && ok;
}

bool MarkDataExtended(TScreenSettings& s)
{
    // Memory is set before the write, so this run goes on with 2 even if the registry refuses it.
    s.Reg.DataUpDateNo = 2;
    return RegWriteInteger(RegKey::openCurrentUser(kScreeningKey), QStringLiteral("DataUpDateNo"), 2);
}

} // namespace qv::scr
