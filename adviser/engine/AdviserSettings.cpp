/*
 * Moves the adviser's settings between the registry and the TRegInfo and TAdviserStore records,
 * and turns saved window values into a placement. Loading also fills core's global server
 * addresses and history, which saving partly writes back. ApplyToClient then copies the session
 * values into core's own record, so the order at start is load, apply, then the first request.
 * Load and save build the same value names, so a name changed on one side must change on the
 * other.
 */
#include "adviser/engine/AdviserSettings.h"

#include "core/numbers/NumberText.h"
#include "core/settings/RegInfo.h"
#include "core/system/SysHelpers.h"
#include "platform/net/HostLookup.h"
#include "platform/settings/Registry.h"

#include <algorithm>

namespace qv::adv {

namespace {

// A byte-wide value: the low byte of what is stored (as the record's byte fields hold it).
void readLowByte(const RegKey& k, const char* n, uint8_t& v)
{
    // Starts from the present value, and v is assigned only when the read succeeds, so a missing
    // entry keeps the record's default. A stored 257 becomes 1.
    int32_t x = v;
    if (RegReadInteger(k, QLatin1String(n), x))
        v = static_cast<uint8_t>(x & 0xFF);
}

// The grid-layout values of a page: suffix "" (page A), "B" or "C".
void loadLayout(const RegKey& k, TPageLayout& page, const QString& suffix)
{
    // Grids count from 1 in the value names but from 0 in the array, while columns count from 0 in
    // both. Grid 2, column 3 is "G2DispPointNo3" on page A and "G2DispPointNoB3" on page B.
    for (int n = 1; n <= kGridsPerPage; ++n) {
        TGridLayout& g = page[static_cast<size_t>(n - 1)];
        RegReadRanged(k, QStringLiteral("DispCount") + suffix + QString::number(n), g.DispCount);
        for (int i = 0; i < kGridColumns; ++i) {
            RegReadRanged(k, QStringLiteral("G%1DispPointNo%2%3").arg(n).arg(suffix).arg(i),
                          g.DispPointNo[static_cast<size_t>(i)]);
            RegReadRanged(k, QStringLiteral("G%1DispWidths%2%3").arg(n).arg(suffix).arg(i),
                          g.DispWidths[static_cast<size_t>(i)]);
        }
        QString sort;
        // Cleared first, so a missing string or one that is not exactly 15 characters long leaves
        // the grid unsorted instead of keeping an earlier state.
        g.SortInfo.fill(0);
        if (RegReadString(k, QStringLiteral("SortInfo") + suffix + QString::number(n), sort) &&
            sort.size() == kGridColumns)
            for (int i = 0; i < kGridColumns; ++i) {
                const QChar c = sort[i];
                // One character per column; anything but 1 or 2 counts as no sort.
                g.SortInfo[static_cast<size_t>(i)] = c == u'1' ? 1 : c == u'2' ? 2 : 0;
            }
    }
}

void saveLayout(const RegKey& k, const TPageLayout& page, const QString& suffix)
{
    for (int n = 1; n <= kGridsPerPage; ++n) {
        const TGridLayout& g = page[static_cast<size_t>(n - 1)];
        RegWriteInteger(k, QStringLiteral("DispCount") + suffix + QString::number(n), g.DispCount);
        QString sort;
        for (int i = 0; i < kGridColumns; ++i) {
            const int8_t p = g.DispPointNo[static_cast<size_t>(i)];
            RegWriteInteger(k, QStringLiteral("G%1DispPointNo%2%3").arg(n).arg(suffix).arg(i), p);
            // An unused position (127) writes no width, so a width stored earlier under that name
            // stays in the registry.
            if (p != 127)
                RegWriteInteger(k, QStringLiteral("G%1DispWidths%2%3").arg(n).arg(suffix).arg(i),
                                g.DispWidths[static_cast<size_t>(i)]);
            const uint8_t s = g.SortInfo[static_cast<size_t>(i)];
            // Values outside 1 and 2 are written as 0, so the string always has one digit per
            // column and passes the length test in loadLayout.
            sort += QChar(s == 1 || s == 2 ? u'0' + s : u'0');
        }
        RegWriteString(k, QStringLiteral("SortInfo") + suffix + QString::number(n), sort);
    }
}

const QString kPageSuffix[3] = {QString(), QStringLiteral("B"), QStringLiteral("C")};

// Ties a value name to a record member, so that load and save walk one table and a new panel size
// needs just one new row.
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

// Most values keep what the record already holds when nothing is stored, so pass a freshly built
// record to get the defaults. The globals for servers and history are overwritten on each call.
void LoadAdviserSettings(TRegInfo& r, TAdviserStore& store, Registry& reg)
{
    {
        const RegKey k = OpenRegKey(reg, kMainKey);
        if (!RegReadString(k, QStringLiteral("SL_Address"), LoginServerAddress))
            LoginServerAddress = ResolveHostAddress(kDefaultLoginHost);
        // The two default hosts alternate over the four slots: 0 and 2 take the first, 1 and 3 the
        // second. A host is resolved only for a slot with no stored address.
        for (int i = 0; i < 4; ++i)
            if (!RegReadString(k, RegName("QV_Address", i), BalancerAddresses[i]))
                BalancerAddresses[i] = ResolveHostAddress(kDefaultBalancerHosts[i % 2]);
        // Emptied before reading, so a second load does not append to the first one's entries.
        ServerHistoryCount = 0;
        for (auto& h : ServerHistory)
            h.clear();
        for (int i = 0; i < kServerHistorySize; ++i) {
            QString a;
            // Gaps close up: if only St_Address entries 0 and 2 can be read, they land in slots 0
            // and 1. The appended asterisk exists in memory only; it is cut off for the address
            // table below and removed again on save.
            if (RegReadString(k, RegName("St_Address", i), a))
                ServerHistory[ServerHistoryCount++] = a + u'*';
        }
        if (ServerHistoryCount == 0) {
            // No history: the two built-in receive servers (the deployment's own addresses).
            ServerHistory[0] = QStringLiteral("127.0.0.1*");
            ServerHistory[1] = QStringLiteral("127.0.0.1*");
            ServerHistoryCount = 2;
        }
        // Slots beyond the history are set to an empty address, so none keeps a value from an
        // earlier load.
        for (int i = 0; i < kReceiveServerCount; ++i) {
            QString a = i < ServerHistoryCount ? ServerHistory[i] : QString();
            if (a.endsWith(u'*'))
                a.chop(1);
            ReceiveServerAddresses[i] = a;
        }
        QString stored;
        // The registry holds the scrambled text; it is unscrambled first and cut to 16 characters
        // afterwards.
        if (RegReadString(k, QStringLiteral("UserId"), stored))
            r.UserId = ScrambleCredentials(stored).left(16);
        readLowByte(k, "PassFlag", r.PassFlag);
        RegReadRanged(k, "MessageNo", r.MessageNo);
        RegReadRanged(k, "Interval", r.Interval);
        RegReadRanged(k, "QVAccessInterval", r.QVAccessInterval);
        RegReadRanged(k, "SLAccessInterval", r.SLAccessInterval);
        RegReadRanged(k, "PSLAccessInterval", r.PSLAccessInterval);
        RegReadRanged(k, QStringLiteral("TickScrollSwitch"), store.TickScrollSwitch);
        RegReadRanged(k, "TickScrollStep", store.TickScrollStep);
        RegReadRanged(k, "TickScrollSpeed", store.TickScrollSpeed);
        RegReadRanged(k, "TickNikkeiDow", r.TickNikkeiDow);
        readLowByte(k, "NotStopped", r.NotStopped);
        RegReadRanged(k, "AutoAttest", r.AutoAttest);
        readLowByte(k, "EveningSessionMode", r.EveningSessionMode);
    }
    {
        const RegKey k = OpenRegKey(reg, kChartKey);
        RegReadString(k, QStringLiteral("CsvInitialDir"), store.CsvInitialDir);
    }
    const RegKey k = OpenRegKey(reg, kAdviserKey);
    RegReadRanged(k, "FormLeft", r.FormLeft);
    RegReadRanged(k, "FormTop", r.FormTop);
    RegReadRanged(k, "FormHeight", r.FormHeight);
    RegReadRanged(k, "FormWidth", r.FormWidth);
    RegReadRanged(k, "FormMaximize", r.FormMaximize);
    for (const SizeField& f : kSizeFields)
        RegReadRanged(k, f.name, r.*f.field);
    RegReadRanged(k, "ColorNo", r.ColorNo);
    RegReadRanged(k, "FontSize", r.FontSize);
    RegReadRanged(k, "FontStyle", r.FontStyle);
    RegReadRanged(k, "HeightNo", r.HeightNo);
    readLowByte(k, "NewFlag", r.NewFlag);
    readLowByte(k, "TasseiFlag", r.TasseiFlag);
    readLowByte(k, "FocusFlag", r.FocusFlag);
    RegReadRanged(k, "GridWCAction", r.GridWCAction);
    RegReadRanged(k, "GridWCActionB", r.GridWCActionB);
    RegReadRanged(k, "GridWCActionC", r.GridWCActionC);
    for (int n = 1; n <= 4; ++n) {
        // Zero, negative and kNoSize values are refused, so the default file numbers 1 to 4 stay
        // in place.
        int32_t v = 0;
        if (RegReadInteger(k, RegName("FileNo", n), v) && v > 0 && v != kNoSize)
            r.FileNo[static_cast<size_t>(n - 1)] = v;
    }
    for (int p = 0; p < 3; ++p)
        loadLayout(k, r.Layout[static_cast<size_t>(p)], kPageSuffix[p]);
    for (int i = 1; i <= 4; ++i) {
        // Set to 0 before the read, so an entry that is missing falls back to 0 whatever the
        // record held before.
        r.RatioInfo[static_cast<size_t>(i - 1)] = 0;
        RegReadRanged(k, RegName("RatioInfo", i), r.RatioInfo[static_cast<size_t>(i - 1)], 0, 1);
    }
    for (int i = 1; i <= 12; ++i) {
        // A missing entry counts as 1. Any stored number other than 1 becomes 0, so 2 switches the
        // title off.
        int32_t v = 1;
        RegReadInteger(k, RegName("TLTitle", i), v);
        r.TLTitle[static_cast<size_t>(i - 1)] = v == 1 ? 1 : 0;
    }
    RegReadRanged(k, QStringLiteral("TLDisplay1"), r.TLDisplay1);
    RegReadRanged(k, QStringLiteral("TLDisplay2"), r.TLDisplay2);
    {
        const RegKey d = OpenRegKey(reg, kMainDataKey);
        QString dir;
        // A missing or empty folder leaves DataFolder unchanged. The slash is added only when
        // absent, so file names can be appended directly.
        if (RegReadString(d, QStringLiteral("INSTALLDATADIR"), dir) && !dir.isEmpty())
            store.DataFolder = dir.endsWith(u'/') ? dir : dir + u'/';
    }
    // Only creates the print key; no value is read from it here.
    reg.createKey(QString::fromLatin1(kAdviserPrintKey));
}

// Writes less than the load reads: of the session values only PSLAccessInterval goes back to the
// main key, and FormMaximize is not written at all. The result comes from the commit alone, as the
// single writes are not checked.
bool SaveAdviserSettings(const TRegInfo& r, const TAdviserStore& store, Registry& reg)
{
    Registry::Batch batch(reg); // one file write for the whole save
    {
        const RegKey k = OpenRegKey(reg, kMainKey);
        RegWriteInteger(k, "PSLAccessInterval", r.PSLAccessInterval);
        // With no history in memory, as before any load, the stored addresses are left untouched.
        // Otherwise every slot is written, and those past the count become empty text, which
        // overwrites older entries.
        if (ServerHistoryCount > 0)
            for (int i = 0; i < kServerHistorySize; ++i) {
                QString a = i < ServerHistoryCount ? ServerHistory[i] : QString();
                a.remove(u'*');
                RegWriteString(k, RegName("St_Address", i), a);
            }
    }
    RegWriteString(OpenRegKey(reg, kChartKey), QStringLiteral("CsvInitialDir"), store.CsvInitialDir);
    const RegKey k = OpenRegKey(reg, kAdviserKey);
    RegWriteInteger(k, "FormLeft", r.FormLeft);
    RegWriteInteger(k, "FormTop", r.FormTop);
    RegWriteInteger(k, "FormHeight", r.FormHeight);
    RegWriteInteger(k, "FormWidth", r.FormWidth);
    for (const SizeField& f : kSizeFields)
        RegWriteInteger(k, f.name, r.*f.field);
    RegWriteInteger(k, "ColorNo", r.ColorNo);
    RegWriteInteger(k, "FontSize", r.FontSize);
    RegWriteInteger(k, "FontStyle", r.FontStyle);
    RegWriteInteger(k, "HeightNo", r.HeightNo);
    RegWriteInteger(k, "NewFlag", r.NewFlag);
    RegWriteInteger(k, "TasseiFlag", r.TasseiFlag);
    RegWriteInteger(k, "GridWCAction", r.GridWCAction);
    RegWriteInteger(k, "GridWCActionB", r.GridWCActionB);
    RegWriteInteger(k, "GridWCActionC", r.GridWCActionC);
    RegWriteInteger(k, "FocusFlag", r.FocusFlag);
    for (int n = 1; n <= 4; ++n)
        RegWriteInteger(k, RegName("FileNo", n), r.FileNo[static_cast<size_t>(n - 1)]);
    for (int p = 0; p < 3; ++p)
        saveLayout(k, r.Layout[static_cast<size_t>(p)], kPageSuffix[p]);
    for (int i = 1; i <= 4; ++i)
        RegWriteInteger(k, RegName("RatioInfo", i), r.RatioInfo[static_cast<size_t>(i - 1)]);
    for (int i = 1; i <= 12; ++i)
        RegWriteInteger(k, RegName("TLTitle", i), r.TLTitle[static_cast<size_t>(i - 1)]);
    RegWriteInteger(k, "TLDisplay1", r.TLDisplay1);
    RegWriteInteger(k, "TLDisplay2", r.TLDisplay2);
    return batch.commit();
}

// Acts on the adviser's own key; the session and server values live under the main program's key
// and are not addressed here.
bool DeleteAdviserSettings(Registry& reg) { return reg.deleteKey(QString::fromLatin1(kAdviserKey)); }

// RequestAdviserData takes the login text and the login retry interval from this global record,
// not from r, so changes to r reach it only through this call.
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
    // Both left and width must be -1 to count as never saved; a window saved with its left edge at
    // -1 still has a real width and takes the path below.
    if (r.FormLeft == -1 && r.FormWidth == -1) {
        p.Width = w;
        p.Height = 800;
        // Example: w 1000 on a 1280 by 768 screen with a work area of 1280 by 728 gives height
        // 728, width 1000, top 364 - 364 = 0 and left 640 - 500 = 140.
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
    // Negative positions are pulled to 0, so a window saved to the left of or above the origin
    // reopens at the edge. Width and height are taken as stored.
    p.Top = std::max(r.FormTop, 0);
    p.Left = std::max(r.FormLeft, 0);
    p.Height = r.FormHeight;
    p.Width = r.FormWidth;
    // Only the low byte decides, so 256 counts as not maximized.
    p.Maximize = (r.FormMaximize & 0xFF) != 0;
    return p;
}

// The qualified name is needed: without it the call would find this function and recurse without
// end.
QString PadZeroLeft(const QString& text, int width) { return ::qv::PadZeroLeft(text.trimmed(), width); }

} // namespace qv::adv
