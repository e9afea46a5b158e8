#include "adviser/engine/AdviserSettings.h"

#include "core/NumberText.h"
#include "core/RegInfo.h"
#include "core/SysHelpers.h"
#include "platform/net/HostLookup.h"
#include "platform/settings/Registry.h"

#include <algorithm>

namespace qv::adv {

namespace {

QString name(const char* prefix, int n) { return QLatin1String(prefix) + QString::number(n); }

RegKey openKey(Registry& reg, const char* path)
{
    const QString p = QString::fromLatin1(path);
    reg.createKey(p);
    return RegKey{&reg, p};
}

void readInt(const RegKey& k, const QString& n, int32_t& v) { RegReadInteger(k, n, v); }
void readInt(const RegKey& k, const char* n, int32_t& v) { RegReadInteger(k, QLatin1String(n), v); }
void writeInt(const RegKey& k, const QString& n, int32_t v) { RegWriteInteger(k, n, v); }
void writeInt(const RegKey& k, const char* n, int32_t v) { RegWriteInteger(k, QLatin1String(n), v); }

// A byte-wide value: the low byte of what is stored (as the record's byte fields hold it).
void readLowByte(const RegKey& k, const char* n, uint8_t& v)
{
    int32_t x = v;
    if (RegReadInteger(k, QLatin1String(n), x))
        v = static_cast<uint8_t>(x & 0xFF);
}

// A value that must fit a byte: anything outside 0-255 keeps the default.
void readByte(const RegKey& k, const QString& n, uint8_t& v)
{
    int32_t x = v;
    if (RegReadInteger(k, n, x) && x >= 0 && x <= 255)
        v = static_cast<uint8_t>(x);
}

// The grid-layout values of a page: suffix "" (page A), "B" or "C".
void loadLayout(const RegKey& k, TPageLayout& page, const QString& suffix)
{
    for (int n = 1; n <= kGridsPerPage; ++n) {
        TGridLayout& g = page[static_cast<size_t>(n - 1)];
        readByte(k, QStringLiteral("DispCount") + suffix + QString::number(n), g.DispCount);
        for (int i = 0; i < kGridColumns; ++i) {
            int32_t p = g.DispPointNo[static_cast<size_t>(i)];
            if (RegReadInteger(k, QStringLiteral("G%1DispPointNo%2%3").arg(n).arg(suffix).arg(i), p) && p >= -128 &&
                p <= 127)
                g.DispPointNo[static_cast<size_t>(i)] = static_cast<int8_t>(p);
            readInt(k, QStringLiteral("G%1DispWidths%2%3").arg(n).arg(suffix).arg(i),
                    g.DispWidths[static_cast<size_t>(i)]);
        }
        QString sort;
        g.SortInfo.fill(0);
        if (RegReadString(k, QStringLiteral("SortInfo") + suffix + QString::number(n), sort) &&
            sort.size() == kGridColumns)
            for (int i = 0; i < kGridColumns; ++i) {
                const QChar c = sort[i];
                g.SortInfo[static_cast<size_t>(i)] = c == u'1' ? 1 : c == u'2' ? 2 : 0;
            }
    }
}

void saveLayout(const RegKey& k, const TPageLayout& page, const QString& suffix)
{
    for (int n = 1; n <= kGridsPerPage; ++n) {
        const TGridLayout& g = page[static_cast<size_t>(n - 1)];
        writeInt(k, QStringLiteral("DispCount") + suffix + QString::number(n), g.DispCount);
        QString sort;
        for (int i = 0; i < kGridColumns; ++i) {
            const int8_t p = g.DispPointNo[static_cast<size_t>(i)];
            writeInt(k, QStringLiteral("G%1DispPointNo%2%3").arg(n).arg(suffix).arg(i), p);
            if (p != 127)
                writeInt(k, QStringLiteral("G%1DispWidths%2%3").arg(n).arg(suffix).arg(i),
                         g.DispWidths[static_cast<size_t>(i)]);
            const uint8_t s = g.SortInfo[static_cast<size_t>(i)];
            sort += QChar(s == 1 || s == 2 ? u'0' + s : u'0');
        }
        RegWriteString(k, QStringLiteral("SortInfo") + suffix + QString::number(n), sort);
    }
}

const QString kPageSuffix[3] = {QString(), QStringLiteral("B"), QStringLiteral("C")};

struct SizeField {
    const char* name;
    int32_t TRegInfo::*field;
};
// In the order they are written.
constexpr SizeField kSizeFields[] = {
    {"BottmPanelSize", &TRegInfo::BottmPanelSize},
    {"RightTopPanelSize", &TRegInfo::RightTopPanelSize},
    {"RightBottmPanelSize", &TRegInfo::RightBottmPanelSize},
    {"BottmPanelBSize", &TRegInfo::BottmPanelBSize},
    {"BottmPanelCSize", &TRegInfo::BottmPanelCSize},
    {"RightTopPanelBSize", &TRegInfo::RightTopPanelBSize},
    {"RightTopPanelCSize", &TRegInfo::RightTopPanelCSize},
    {"RightBottmPanelBSize", &TRegInfo::RightBottmPanelBSize},
    {"RightBottmPanelCSize", &TRegInfo::RightBottmPanelCSize},
};

} // namespace

void LoadAdviserSettings(TRegInfo& r, TAdviserStore& store, Registry& reg)
{
    {
        const RegKey k = openKey(reg, kMainKey);
        if (!RegReadString(k, QStringLiteral("SL_Address"), LoginServerAddress))
            LoginServerAddress = ResolveHostAddress(kDefaultLoginHost);
        for (int i = 0; i < 4; ++i)
            if (!RegReadString(k, name("QV_Address", i), BalancerAddresses[i]))
                BalancerAddresses[i] = ResolveHostAddress(kDefaultBalancerHosts[i % 2]);
        ServerHistoryCount = 0;
        for (auto& h : ServerHistory)
            h.clear();
        for (int i = 0; i < kServerHistorySize; ++i) {
            QString a;
            if (RegReadString(k, name("St_Address", i), a))
                ServerHistory[ServerHistoryCount++] = a + u'*';
        }
        if (ServerHistoryCount == 0) {
            // No history: the two built-in receive servers (the deployment's own addresses).
            ServerHistory[0] = QStringLiteral("127.0.0.1*");
            ServerHistory[1] = QStringLiteral("127.0.0.1*");
            ServerHistoryCount = 2;
        }
        for (int i = 0; i < kReceiveServerCount; ++i) {
            QString a = i < ServerHistoryCount ? ServerHistory[i] : QString();
            if (a.endsWith(u'*'))
                a.chop(1);
            ReceiveServerAddresses[i] = a;
        }
        QString stored;
        if (RegReadString(k, QStringLiteral("UserId"), stored))
            r.UserId = ScrambleCredentials(stored).left(16);
        readLowByte(k, "PassFlag", r.PassFlag);
        readInt(k, "MessageNo", r.MessageNo);
        readInt(k, "Interval", r.Interval);
        readInt(k, "QVAccessInterval", r.QVAccessInterval);
        readInt(k, "SLAccessInterval", r.SLAccessInterval);
        readInt(k, "PSLAccessInterval", r.PSLAccessInterval);
        uint8_t sw = store.TickScrollSwitch;
        readByte(k, QStringLiteral("TickScrollSwitch"), sw);
        store.TickScrollSwitch = sw;
        readInt(k, "TickScrollStep", store.TickScrollStep);
        readInt(k, "TickScrollSpeed", store.TickScrollSpeed);
        readInt(k, "TickNikkeiDow", r.TickNikkeiDow);
        readLowByte(k, "NotStopped", r.NotStopped);
        readInt(k, "AutoAttest", r.AutoAttest);
        readLowByte(k, "EveningSessionMode", r.EveningSessionMode);
    }
    {
        const RegKey k = openKey(reg, kChartKey);
        RegReadString(k, QStringLiteral("CsvInitialDir"), store.CsvInitialDir);
    }
    const RegKey k = openKey(reg, kAdviserKey);
    readInt(k, "FormLeft", r.FormLeft);
    readInt(k, "FormTop", r.FormTop);
    readInt(k, "FormHeight", r.FormHeight);
    readInt(k, "FormWidth", r.FormWidth);
    readInt(k, "FormMaximize", r.FormMaximize);
    for (const SizeField& f : kSizeFields)
        readInt(k, f.name, r.*f.field);
    readInt(k, "ColorNo", r.ColorNo);
    readInt(k, "FontSize", r.FontSize);
    readInt(k, "FontStyle", r.FontStyle);
    readInt(k, "HeightNo", r.HeightNo);
    readLowByte(k, "NewFlag", r.NewFlag);
    readLowByte(k, "TasseiFlag", r.TasseiFlag);
    readLowByte(k, "FocusFlag", r.FocusFlag);
    readInt(k, "GridWCAction", r.GridWCAction);
    readInt(k, "GridWCActionB", r.GridWCActionB);
    readInt(k, "GridWCActionC", r.GridWCActionC);
    for (int n = 1; n <= 4; ++n) {
        int32_t v = 0;
        if (RegReadInteger(k, name("FileNo", n), v) && v > 0 && v != kNoSize)
            r.FileNo[static_cast<size_t>(n - 1)] = v;
    }
    for (int p = 0; p < 3; ++p)
        loadLayout(k, r.Layout[static_cast<size_t>(p)], kPageSuffix[p]);
    for (int i = 1; i <= 4; ++i) {
        int32_t v = 0;
        RegReadInteger(k, name("RatioInfo", i), v);
        r.RatioInfo[static_cast<size_t>(i - 1)] = (v == 0 || v == 1) ? v : 0;
    }
    for (int i = 1; i <= 12; ++i) {
        int32_t v = 1;
        RegReadInteger(k, name("TLTitle", i), v);
        r.TLTitle[static_cast<size_t>(i - 1)] = v == 1 ? 1 : 0;
    }
    readByte(k, QStringLiteral("TLDisplay1"), r.TLDisplay1);
    readByte(k, QStringLiteral("TLDisplay2"), r.TLDisplay2);
    {
        const RegKey d = openKey(reg, kMainDataKey);
        QString dir;
        if (RegReadString(d, QStringLiteral("INSTALLDATADIR"), dir) && !dir.isEmpty())
            store.DataFolder = dir.endsWith(u'/') ? dir : dir + u'/';
    }
    reg.createKey(QString::fromLatin1(kAdviserPrintKey));
}

void SaveAdviserSettings(const TRegInfo& r, const TAdviserStore& store, Registry& reg)
{
    Registry::Batch batch(reg); // one file write for the whole save
    {
        const RegKey k = openKey(reg, kMainKey);
        writeInt(k, "PSLAccessInterval", r.PSLAccessInterval);
        if (ServerHistoryCount > 0)
            for (int i = 0; i < kServerHistorySize; ++i) {
                QString a = i < ServerHistoryCount ? ServerHistory[i] : QString();
                a.remove(u'*');
                RegWriteString(k, name("St_Address", i), a);
            }
    }
    RegWriteString(openKey(reg, kChartKey), QStringLiteral("CsvInitialDir"), store.CsvInitialDir);
    const RegKey k = openKey(reg, kAdviserKey);
    writeInt(k, "FormLeft", r.FormLeft);
    writeInt(k, "FormTop", r.FormTop);
    writeInt(k, "FormHeight", r.FormHeight);
    writeInt(k, "FormWidth", r.FormWidth);
    for (const SizeField& f : kSizeFields)
        writeInt(k, f.name, r.*f.field);
    writeInt(k, "ColorNo", r.ColorNo);
    writeInt(k, "FontSize", r.FontSize);
    writeInt(k, "FontStyle", r.FontStyle);
    writeInt(k, "HeightNo", r.HeightNo);
    writeInt(k, "NewFlag", r.NewFlag);
    writeInt(k, "TasseiFlag", r.TasseiFlag);
    writeInt(k, "GridWCAction", r.GridWCAction);
    writeInt(k, "GridWCActionB", r.GridWCActionB);
    writeInt(k, "GridWCActionC", r.GridWCActionC);
    writeInt(k, "FocusFlag", r.FocusFlag);
    for (int n = 1; n <= 4; ++n)
        writeInt(k, name("FileNo", n), r.FileNo[static_cast<size_t>(n - 1)]);
    for (int p = 0; p < 3; ++p)
        saveLayout(k, r.Layout[static_cast<size_t>(p)], kPageSuffix[p]);
    for (int i = 1; i <= 4; ++i)
        writeInt(k, name("RatioInfo", i), r.RatioInfo[static_cast<size_t>(i - 1)]);
    for (int i = 1; i <= 12; ++i)
        writeInt(k, name("TLTitle", i), r.TLTitle[static_cast<size_t>(i - 1)]);
    writeInt(k, "TLDisplay1", r.TLDisplay1);
    writeInt(k, "TLDisplay2", r.TLDisplay2);
}

bool DeleteAdviserSettings(Registry& reg) { return reg.deleteKey(QString::fromLatin1(kAdviserKey)); }

void ApplyToClient(const TRegInfo& r)
{
    RegInfo.UserId = r.UserId;
    RegInfo.PassFlag = r.PassFlag;
    RegInfo.MessageNo = r.MessageNo;
    RegInfo.Interval = r.Interval;
    RegInfo.QVAccessInterval = r.QVAccessInterval;
    RegInfo.SLAccessInterval = r.SLAccessInterval;
    RegInfo.PSLAccessInterval = r.PSLAccessInterval;
    RegInfo.EveningSessionMode = r.EveningSessionMode ? 1 : 0;
}

TPlacement PlaceMainWindow(const TRegInfo& r, int w, int screenWidth, int screenHeight, int workRight, int workBottom,
                           int workHeight, int workWidth)
{
    TPlacement p;
    if (r.FormLeft == -1 && r.FormWidth == -1) {
        p.Width = w;
        p.Height = 800;
        if (!(w < screenWidth && screenHeight > 800)) {
            if (screenHeight <= 800)
                p.Height = workHeight;
            if (w >= screenWidth)
                p.Width = workWidth;
        }
        p.Top = workBottom / 2 - p.Height / 2;
        p.Left = workRight / 2 - p.Width / 2;
        p.DefaultUsed = true;
        return p;
    }
    p.Top = std::max(r.FormTop, 0);
    p.Left = std::max(r.FormLeft, 0);
    p.Height = r.FormHeight;
    p.Width = r.FormWidth;
    p.Maximize = (r.FormMaximize & 0xFF) != 0;
    return p;
}

QString PadZeroLeft(const QString& text, int width) { return ::qv::PadZeroLeft(text.trimmed(), width); }

} // namespace qv::adv
