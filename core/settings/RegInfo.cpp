/*
 * Loads the settings from the store into the RegInfo record and some loose globals, and saves them
 * back. LoadSettings first resets the defaults, then reads the main key, because the version and
 * LastRirarFormMemory found there steer how the chart parts are read, and then the sub-keys.
 * SaveSettings writes the parts in one batch and returns the result of its commit. Tables of store
 * names and member pointers serve the fields that load and save alike; values with a rule of their
 * own are handled one by one.
 */
#include "core/settings/RegInfo.h"

#include "core/numbers/NumberText.h"
#include "core/system/SysHelpers.h"
#include "core/settings/TableLayouts.h"
#include "core/vocabulary/ViewNo.h"
#include "platform/net/HostLookup.h"
#include "platform/settings/Registry.h"
#include "platform/text/Format.h"

#include <algorithm>
#include <variant>

namespace qv {

const QString kDefaultLoginHost = QStringLiteral("127.0.0.1");
const QString kDefaultBalancerHosts[2] = {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")};

TRegInfo RegInfo;

QString LoginServerAddress;
// Slots 0 and 2 fall back to the first default host, 1 and 3 to the second.
QString BalancerAddresses[4];
// Loaded entries carry a trailing '*'. With nothing usable stored, slot 0 holds a single blank.
QString ServerHistory[kServerHistorySize];
// Stays 0 when slot 0 holds only the blank, which is how saveServerHistory tells the blank from a
// real address.
int32_t ServerHistoryCount = 0;
QString ReceiveServerAddresses[kReceiveServerCount];
uint8_t TickScrollSwitch[2] = {0, 0};
// The starting values of the scroll settings are repeated in LoadSettings, so a changed default
// has to be changed in both places.
int32_t TickScrollStep[2] = {1, 1};
int32_t TickScrollSpeed[2] = {55, 55};
int32_t TableGridFontThickness[kTableCount] = {2, 2, 2, 2, 2, 2, 2};
int32_t GetRankLineNo = 1;
int32_t FlagItemDispMethod = 2;
bool LayoutRepaired[kTableCount] = {};
bool DebugMode = false;
// The number SaveSettings stores as MaxDispBoardCount, in place of the record's own field.
// LoadSettings makes the two equal.
int32_t PendingMaxDispBoardCount = 30;
// Indexed by item number less one; the value is the item's position, counted from 1, and 0 means
// the item has none.
int32_t DetailItemPositions[kDetailItemCount] = {};

namespace {

constexpr int kVersionDetail33 = 310; // from this version on atInfoView holds 33 items

QString sub(const char* name) { return kMainKey + u'\\' + QLatin1String(name); }
// num("DrawSpan", 3) gives "DrawSpan3".
QString num(const char* prefix, int n) { return QLatin1String(prefix) + QString::number(n); }

// Readers that apply the registry wrappers to the record's fields.
struct Reader {
    RegKey key;
    void i(const char* name, int32_t& v) const { RegReadInteger(key, QLatin1String(name), v); }
    void i(const QString& name, int32_t& v) const { RegReadInteger(key, name, v); }
    // Byte-wide values keep the low 8 bits of the stored number.
    void b(const char* name, uint8_t& v) const
    {
        // Read into a wider number first, so that a failed read leaves the field alone. A stored
        // 257 becomes 1, and -1 becomes 255.
        int32_t x = v;
        if (RegReadInteger(key, QLatin1String(name), x))
            v = uint8_t(x & 0xFF);
    }
    // Byte-wide values with a range check: a number outside 0-255 keeps the default.
    void bRange(const char* name, uint8_t& v) const
    {
        // Unlike b(), a stored 256 is dropped here instead of wrapping to 0.
        int32_t x = v;
        if (RegReadInteger(key, QLatin1String(name), x) && x >= 0 && x <= 255)
            v = uint8_t(x);
    }
    void s(const char* name, QString& v) const { RegReadString(key, QLatin1String(name), v); }
};

struct Writer {
    RegKey key;
    void i(const char* name, int32_t v) const { RegWriteInteger(key, QLatin1String(name), v); }
    void i(const QString& name, int32_t v) const { RegWriteInteger(key, name, v); }
    void s(const char* name, const QString& v) const { RegWriteString(key, QLatin1String(name), v); }
};

// Integer fields that load and save alike, in their stored order.
template <class T>
struct IntField {
    // The name in the store. A changed spelling, however odd the present one looks, would leave
    // values stored under the old name unread.
    const char* name;
    // A pointer to the member, not to a value, so one constant table serves both the writable
    // record of a load and the const record of a save.
    int32_t T::*field;
};

// n >= 0 numbers the names (RirarFormTop1 ...).
QString fieldName(const char* name, int n) { return n < 0 ? QString(QLatin1String(name)) : num(name, n); }

// The array is taken by reference so that its length N comes from the table itself. With n left at
// -1 the names are used bare; with n = 2 "RirarFormTop" becomes "RirarFormTop2".
template <class T, size_t N>
void readInts(const Reader& r, T& rec, const IntField<T> (&fields)[N], int n = -1)
{
    for (const IntField<T>& f : fields)
        r.i(fieldName(f.name, n), rec.*f.field);
}

template <class T, size_t N>
void writeInts(const Writer& w, const T& rec, const IntField<T> (&fields)[N], int n = -1)
{
    for (const IntField<T>& f : fields)
        w.i(fieldName(f.name, n), rec.*f.field);
}

constexpr IntField<TPrintRegInfo> kPrintFields[] = {
    {"Orientation", &TPrintRegInfo::Orientation}, {"MarginTop", &TPrintRegInfo::MarginTop},
    {"MarginLeft", &TPrintRegInfo::MarginLeft},   {"MarginBottom", &TPrintRegInfo::MarginBottom},
    {"MarginRight", &TPrintRegInfo::MarginRight}, {"PageFlag", &TPrintRegInfo::PageFlag},
    {"ColorFlag", &TPrintRegInfo::ColorFlag},
};

constexpr IntField<TMultiChartRegInfo> kMultiChartFields[] = {
    {"KikanNo", &TMultiChartRegInfo::KikanNo}, {"ColorNo", &TMultiChartRegInfo::ColorNo},
    {"Size", &TMultiChartRegInfo::Size},       {"WCAction", &TMultiChartRegInfo::WCAction},
    {"ScrVis", &TMultiChartRegInfo::ScrVis},   {"ColLine", &TMultiChartRegInfo::ColLine},
};

constexpr IntField<TCompanyRegInfo> kFinanceViewFields[] = {
    {"ColorNo", &TCompanyRegInfo::ColorNo},   {"FontStyle", &TCompanyRegInfo::FontStyle},
    {"FontSize", &TCompanyRegInfo::FontSize}, {"WCAction", &TCompanyRegInfo::WCAction},
    {"ScrVis", &TCompanyRegInfo::ScrVis},
};

using Rirar = TRirarRegInfo;
constexpr IntField<Rirar> kRirarDrawFields[] = {
    {"RecvDays", &Rirar::RecvDays},           {"Kenriochi", &Rirar::Kenriochi},
    {"HiLowLineMode", &Rirar::HiLowLineMode}, {"KehaiDrawMode", &Rirar::KehaiDrawMode},
    {"BValueMode", &Rirar::BValueMode},       {"VWapLineMode", &Rirar::VWapLineMode},
    {"VWapLineMode2", &Rirar::VWapLineMode2}, {"VTotalLineMode", &Rirar::VTotalLineMode},
    {"TrendLineMode", &Rirar::TrendLineMode}, {"LineDrawMode", &Rirar::LineDrawMode},
    {"AmikakeMode", &Rirar::AmikakeMode},     {"KoyamaMode", &Rirar::KoyamaMode},
};

constexpr IntField<Rirar> kRirarLinkFields[] = {
    {"LinkUpDate", &Rirar::LinkUpDate},
    {"LinkRirarMode", &Rirar::LinkRirarMode},
    {"LinkKikan", &Rirar::LinkKikan},
    {"LinkKehaiDraw", &Rirar::LinkKehaiDraw},
    {"LinkHiLowLine", &Rirar::LinkHiLowLine},
    {"LinkBValueLine", &Rirar::LinkBValueLine},
    {"LinkVWapLine", &Rirar::LinkVWapLine},
    {"LinkKenriOti", &Rirar::LinkKenriOti},
    {"LinkTrend", &Rirar::LinkTrend},
    {"LinkShihyou", &Rirar::LinkShihyou},
    {"LinkHomePage", &Rirar::LinkHomePage},
    {"LinkColor", &Rirar::LinkColor},
    {"LinkPrint", &Rirar::LinkPrint},
    {"LinkAllClose", &Rirar::LinkAllClose},
    {"LinkAllUpDate", &Rirar::LinkAllUpDate},
    {"LinkAmikake", &Rirar::LinkAmikake},
    {"LinkAllMinimize", &Rirar::LinkAllMinimize},
    {"AutoUpDate", &Rirar::AutoUpDate},
    {"LinkKoyamaMode", &Rirar::LinkKoyamaMode},
};

// A slot's place and contents after its RirarFormIndication<n>.
constexpr IntField<TChartWindowSlot> kSlotFields[] = {
    {"RirarFormTop", &TChartWindowSlot::Top},     {"RirarFormLeft", &TChartWindowSlot::Left},
    {"RirarFormWidth", &TChartWindowSlot::Width}, {"RirarFormHeight", &TChartWindowSlot::Height},
    {"RirarFormCode", &TChartWindowSlot::Code},   {"RirarFormMarket", &TChartWindowSlot::Market},
    {"RirarFormAshi", &TChartWindowSlot::Ashi},   {"RirarFormKikan", &TChartWindowSlot::Kikan},
};

using Chart = TChartRegInfo;
constexpr IntField<Chart> kChartViewFields[] = {
    {"RecvRirarMode", &Chart::RecvRirarMode}, {"DispTickCount", &Chart::DispTickCount},
    {"Kenriochi", &Chart::Kenriochi},         {"ColorNo", &Chart::ColorNo},
    {"TableColorNo", &Chart::TableColorNo},   {"FontStyle", &Chart::FontStyle},
    {"FontSize", &Chart::FontSize},           {"AshiNo", &Chart::AshiNo},
    {"RecvDays", &Chart::RecvDays},
};

// Chart values that load and save alike, in their stored order: integers, bytes (the low 8 bits
// of the stored number), texts, and five numbered integers (DrawJknNo0 ...).
template <class T>
struct Field {
    const char* name;
    // The type of the member selects the kind of read and write. The last branch of readFields and
    // writeFields takes the five-number array for granted, so a further type needs a branch of its
    // own before it; otherwise std::get throws.
    std::variant<int32_t T::*, uint8_t T::*, QString T::*, int32_t (T::*)[5]> field;
};

template <class T, size_t N>
void readFields(const Reader& r, T& rec, const Field<T> (&fields)[N])
{
    for (const Field<T>& f : fields) {
        // get_if gives a pointer to the stored member pointer, hence the two stars: one reaches
        // the member pointer, the other applies it to the record.
        if (const auto* v = std::get_if<int32_t T::*>(&f.field))
            r.i(f.name, rec.**v);
        else if (const auto* b = std::get_if<uint8_t T::*>(&f.field))
            r.b(f.name, rec.**b);
        else if (const auto* t = std::get_if<QString T::*>(&f.field))
            r.s(f.name, rec.**t);
        else
            for (int n = 0; n < 5; ++n)
                r.i(num(f.name, n), (rec.*std::get<int32_t(T::*)[5]>(f.field))[n]);
    }
}

template <class T, size_t N>
void writeFields(const Writer& w, const T& rec, const Field<T> (&fields)[N])
{
    // Bytes are widened and stored as integers, so both numeric kinds go through w.i. The branches
    // must mirror those of readFields, or a value would be saved in a form the load does not read.
    for (const Field<T>& f : fields) {
        if (const auto* v = std::get_if<int32_t T::*>(&f.field))
            w.i(f.name, rec.**v);
        else if (const auto* b = std::get_if<uint8_t T::*>(&f.field))
            w.i(f.name, rec.**b);
        else if (const auto* t = std::get_if<QString T::*>(&f.field))
            w.s(f.name, rec.**t);
        else
            for (int n = 0; n < 5; ++n)
                w.i(num(f.name, n), (rec.*std::get<int32_t(T::*)[5]>(f.field))[n]);
    }
}

// After the minute periods, up to the code history.
constexpr Field<Chart> kChartDrawFields[] = {
    {"BottmPanelHeight", &Chart::BottmPanelHeight},
    {"DrawJknNo", &Chart::DrawJknNo},
    {"JknFormLeft", &Chart::JknFormLeft},
    {"JknFormTop", &Chart::JknFormTop},
    {"ListFormLeft", &Chart::ListFormLeft},
    {"ListFormTop", &Chart::ListFormTop},
    {"HiLowLineMode", &Chart::HiLowLineMode},
    {"KehaiDrawMode", &Chart::KehaiDrawMode},
    {"BValueMode", &Chart::BValueMode},
    {"VWapLineMode", &Chart::VWapLineMode},
    {"VWapLineMode2", &Chart::VWapLineMode2},
    {"VTotalLineMode", &Chart::VTotalLineMode},
    {"KoyamaMode", &Chart::KoyamaMode},
    {"ViewValueMode", &Chart::ViewValueMode},
    {"AmikakeMode", &Chart::AmikakeMode},
    {"RightMode", &Chart::RightMode},
    {"TrendLineMode", &Chart::TrendLineMode},
    {"TrendGridMode", &Chart::TrendGridMode},
    {"TrendColsCount", &Chart::TrendColsCount},
    {"CandleValueDisplay", &Chart::CandleValueDisplay},
    {"LineDrawMode", &Chart::LineDrawMode},
};

// After the code history.
constexpr Field<Chart> kChartDetailFields[] = {
    {"CsvInitialDir", &Chart::CsvInitialDir}, {"MemoriLineVew", &Chart::MemoriLineVew},
    {"TimeLineVew", &Chart::TimeLineVew},     {"SliderMode", &Chart::SliderMode},
    {"DailyRateNo", &Chart::DailyRateNo},     {"atLayout", &Chart::atLayout},
    {"atColorNo", &Chart::atColorNo},         {"atFontStyle", &Chart::atFontStyle},
    {"atFontSize", &Chart::atFontSize},       {"atAgreeColor", &Chart::atAgreeColor},
    {"atInfoView", &Chart::atInfoView},
};

void SaveCodeHistory(const RegKey& key, const QString history[10])
{
    // An empty slot writes nothing, so whatever is stored under its number stays.
    for (int n = 0; n < 10; ++n)
        if (!history[n].isEmpty())
            RegWriteString(key, num("HisCodeEx", n), history[n]);
}

// Board style when the value is missing: sizes 1 and 2 are regular text (2 grows to 3).
void deriveStyle(const RegKey& key, const char* styleName, int32_t& size, int32_t& style)
{
    // A stored style wins and leaves the size as it is. Once a save has written the style, the
    // size is no longer changed here.
    if (RegReadInteger(key, QLatin1String(styleName), style))
        return;
    // Without a stored style, size 1 stays 1 with style 0, size 2 becomes 3 with style 0, and size
    // 3 stays 3 with style 1.
    if (size == 1 || size == 2) {
        style = 0;
        if (size == 2)
            size = 3;
    } else {
        style = 1;
    }
}

// A stored address that is not a plain host text (blanks, control or non-ASCII characters, or
// longer than a host name can be) is treated as missing.
bool plausibleAddress(const QString& text)
{
    if (text.size() > 253)
        return false;
    for (QChar c : text)
        if (c.unicode() <= 32 || c.unicode() >= 127)
            return false;
    return true;
}

void loadServerAddresses(const RegKey& key)
{
    // The resolved default is set first and stands unless the store holds an address.
    LoginServerAddress = ResolveHostAddress(kDefaultLoginHost);
    QString v;
    if (RegReadString(key, QStringLiteral("SL_Address"), v))
        LoginServerAddress = v;
    for (int n = 0; n < 4; ++n) {
        BalancerAddresses[n] = ResolveHostAddress(kDefaultBalancerHosts[n % 2]);
        QString a;
        if (RegReadString(key, num("QV_Address", n), a))
            BalancerAddresses[n] = a;
    }

    // Cleared by hand because LoadSettings resets only the record and the scroll and debug
    // globals; a second load would otherwise keep old entries.
    ServerHistoryCount = 0;
    for (int n = 0; n < kServerHistorySize; ++n)
        ServerHistory[n].clear();
    for (int n = 0; n < kServerHistorySize; ++n) {
        QString a;
        // A skipped entry leaves no gap: with numbers 0 and 2 usable and 1 not, the history fills
        // slots 0 and 1. Each pass adds at most one entry, so the count cannot run past the array.
        if (!RegReadString(key, num("St_Address", n), a) || !plausibleAddress(a))
            continue;
        // The mark is the load's own: a damaged store's marks are dropped here, as the save
        // drops them, so what is saved loads to the same history.
        a.remove(u'*');
        // A text that held nothing but marks is empty by now and is dropped.
        if (!a.isEmpty())
            ServerHistory[ServerHistoryCount++] = a + u'*';
    }
    if (ServerHistoryCount == 0)
        ServerHistory[0] = QStringLiteral(" ");
    for (int i = 0; i < kReceiveServerCount; ++i) {
        // The test on the count covers a receive list longer than the history and keeps the blank
        // of slot 0 out of it. The mark is removed from a copy, so the history entry keeps its
        // own.
        QString a = i < ServerHistoryCount ? ServerHistory[i] : QString();
        ReceiveServerAddresses[i] = a.remove(u'*'); // the load mark, and any a damaged store held
    }
}

// An old version's password in the stored login leaves the store; this run still has it.
void loadLogin(const RegKey& key)
{
    RegInfo.UserId = MoveOldStoredLogin(key.path);
    // A login without a stored flag counts as 1.
    int32_t passFlag = 1;
    RegReadInteger(key, QStringLiteral("PassFlag"), passFlag);
    RegInfo.PassFlag = uint8_t(passFlag & 0xFF);
}

void loadMainKey(const RegKey& key)
{
    const Reader r{key};
    TRegInfo& g = RegInfo;
    loadServerAddresses(key);

    r.i("MessageNo", g.MessageNo);
    r.i("Interval", g.Interval);
    r.i("RankInterval", g.RankInterval);
    // A lower limit only: a stored 10 becomes 30, while 300 stays.
    if (g.RankInterval < 30)
        g.RankInterval = 30;
    r.i("MshiInterval", g.MshiInterval);
    r.i("QVAccessInterval", g.QVAccessInterval);
    r.i("SLAccessInterval", g.SLAccessInterval);
    r.i("PSLAccessInterval", g.PSLAccessInterval);
    for (int n = 0; n < 3; ++n)
        r.i(num("SocketTimeOut", n), g.SocketTimeOut[n]);
    r.i("MainFormLeft", g.MainFormLeft);
    r.i("MainFormTop", g.MainFormTop);
    r.i("MainFormHeight", g.MainFormHeight);
    r.i("MainFormWidth", g.MainFormWidth);
    r.i("MainFormMaximize", g.MainFormMaximize);

    r.i("BoardColorNo", g.BoardColorNo);
    r.i("BoardSizeNo", g.BoardSizeNo);
    r.bRange("BoardInfoMode", g.BoardInfoMode);
    // Has to come after BoardSizeNo is read, since it judges that size and may change it from 2 to
    // 3.
    deriveStyle(key, "BoardStyleNo", g.BoardSizeNo, g.BoardStyleNo);
    r.i("BoardWCAction", g.BoardWCAction);
    // Any negative number is replaced by 4; there is no upper check.
    if (g.BoardWCAction < 0)
        g.BoardWCAction = 4;
    r.i("BoardColLine", g.BoardColLine);
    r.i("BoardScrVis", g.BoardScrVis);
    r.i("Bd225ColorNo", g.Bd225ColorNo);
    r.i("Bd225SizeNo", g.Bd225SizeNo);
    deriveStyle(key, "Bd225StyleNo", g.Bd225SizeNo, g.Bd225StyleNo);
    r.i("Bd225FontSmallEx", g.Bd225FontSmallEx);
    r.i("Bd225WCAction", g.Bd225WCAction);
    r.i("Bd225ColLine", g.Bd225ColLine);
    r.i("Bd225ScrVis", g.Bd225ScrVis);
    r.i("BdTableColorNo", g.BdTableColorNo);
    r.i("BdTableSizeNo", g.BdTableSizeNo);
    r.i("BdTableWCAction", g.BdTableWCAction);
    r.i("BdTableColLine", g.BdTableColLine);
    r.i("BdTableScrVis", g.BdTableScrVis);

    MigrateCodeHistory(key, g.HisCodeEx[HistBoard]);

    r.b("CodeAddFromHead", g.CodeAddFromHead);
    r.b("DuplicationChange", g.DuplicationChange);
    r.i("MaxDispBoardCount", g.MaxDispBoardCount);
    if (g.MaxDispBoardCount > 30)
        g.MaxDispBoardCount = 30;
    r.i("WheelSpeedBorad", g.WheelSpeedBorad);
    r.i("WheelSpeed225Borad", g.WheelSpeed225Borad);
    r.i("WheelSpeedMultiChart", g.WheelSpeedMultiChart);
    r.i("DispMenuNo", g.DispMenuNo);
    // A number that no view has, as a damaged store may hold, falls back to 0.
    if (!FindView(g.DispMenuNo))
        g.DispMenuNo = 0;
    for (int t = 0; t < 2; ++t) {
        // The first scroll set uses the bare names and the second adds "2", as in TickScrollStep
        // and TickScrollStep2. saveMainKey spells out the same six names, so the two places must
        // agree.
        const char* suffix = t == 0 ? "" : "2";
        // The joined names are kept in locals because the readers get only their character
        // pointers, which must stay valid through the three reads.
        const QByteArray sw = QByteArray("TickScrollSwitch") + suffix;
        const QByteArray step = QByteArray("TickScrollStep") + suffix;
        const QByteArray speed = QByteArray("TickScrollSpeed") + suffix;
        r.bRange(sw.constData(), TickScrollSwitch[t]);
        r.i(step.constData(), TickScrollStep[t]);
        r.i(speed.constData(), TickScrollSpeed[t]);
    }
    r.i("TickNikkeiDow", g.TickNikkeiDow);
    r.b("TickerImageVisible01", g.TickerImageVisible01);
    r.b("TickerImageVisible02", g.TickerImageVisible02);
    r.i("AutoAttest", g.AutoAttest);
    r.i("SubMenuFixFlag", g.SubMenuFixFlag);
    r.i("LimitShowMode", g.LimitShowMode);
    r.i("PlayAlarm", g.PlayAlarm);
    r.b("NotStopped", g.NotStopped);
    r.i("SoundDef", g.SoundDef);
    r.s("SoundInfo", g.SoundInfo);
    r.b("EveningSessionMode", g.EveningSessionMode);
    // Takes the stored version, which LoadSettings therefore reads before it calls this function.
    LoadTableLayouts(g.QVVersion);
    r.i("Exportsw", g.Exportsw);
    r.s("INSTALLDATADIR", g.INSTALLDATADIR);
    r.b("LastRirarFormMemory", g.LastRirarFormMemory);
    r.i("HomepageUpDate", g.HomepageUpDate);
    r.i("HomepageUpTime", g.HomepageUpTime);
    // Cleared after the stamp is loaded, so a save writes the stamp only if something has set the
    // flag since.
    g.HomepageStampChanged = 0;
    int32_t debug = 0;
    r.i("debugmode", debug);
    // Exactly 1 switches it on; 2 or -1 leaves it off.
    DebugMode = debug == 1;
}

// Draw spans stored before version 310 counted differently; only stored values move.
void readDrawSpans(const Reader& r, const char* first, const char* prefix, int32_t spans[5])
{
    for (int n = 0; n < 5; ++n) {
        // The first name is passed in because the two keys differ: RIRAR stores it as "DrawSpan",
        // CHART as "DrawSpan0". The other four are numbered alike.
        const QString name = n == 0 ? QLatin1String(first) : num(prefix, n);
        const bool stored = RegReadInteger(r.key, name, spans[n]);
        // In an older store a 5 under number 1 becomes 7, and a 5 under 2, 3 or 4 becomes 6;
        // number 0 is not moved. The sum is made in 64 bits and capped, because adding to a number
        // near INT32_MAX would overflow.
        if (stored && RegInfo.QVVersion < kVersionDetail33 && n > 0)
            spans[n] = int32_t(std::min<int64_t>(int64_t(spans[n]) + (n == 1 ? 2 : 1), INT32_MAX));
    }
}

void loadPrint()
{
    const Reader r{RegKey::openCurrentUser(sub("PRINT"))};
    readInts(r, RegInfo.Print, kPrintFields);
}

void loadRirar()
{
    const Reader r{RegKey::openCurrentUser(sub("RIRAR"))};
    TRirarRegInfo& w = RegInfo.Rirar;
    r.i("Top", w.Top);
    r.i("Left", w.Left);
    r.i("Width", w.Width);
    r.i("Height", w.Height);
    // With the window memory off, Top is -1 whatever the store holds; the other three keep what
    // was read. The switch comes from the main key, so loadMainKey has to run first.
    if (RegInfo.LastRirarFormMemory == 0)
        w.Top = -1;
    r.i("ColorNo", w.ColorNo);
    readDrawSpans(r, "DrawSpan", "DrawSpan", w.DrawSpan);
    for (int n = 0; n < 5; ++n)
        r.i(num("DrawJknNo", n), w.DrawJknNo[n]);
    readInts(r, w, kRirarDrawFields);
    MigrateCodeHistory(r.key, RegInfo.HisCodeEx[HistRirar]);
    readInts(r, w, kRirarLinkFields);
    for (int n = 1; n <= kChartWindowSlots; ++n) {
        // Stored numbers start at 1 and the array at 0, so "RirarFormTop1" belongs to element 0.
        TChartWindowSlot& slot = RegInfo.ChartWindowSlot[n - 1];
        // Reset before either skip below, so that a slot not read holds defaults and nothing from
        // an earlier load.
        slot = TChartWindowSlot{};
        if (RegInfo.LastRirarFormMemory == 0)
            continue;
        r.i(num("RirarFormIndication", n), slot.Indication);
        // An indication of 0 marks an unused slot; its place and contents are left unread.
        if (slot.Indication == 0)
            continue;
        readInts(r, slot, kSlotFields, n);
        QString code;
        RegReadString(r.key, num("RirarFormCodeEx", n), code);
        // Cut to four characters, however long the stored text is.
        slot.CodeEx = code.left(4);
    }
}

void loadN225()
{
    const Reader r{RegKey::openCurrentUser(sub("N225"))};
    r.i("Top", RegInfo.N225.Top);
    r.i("Left", RegInfo.N225.Left);
    r.i("Width", RegInfo.N225.Width);
    r.i("Height", RegInfo.N225.Height);
    MigrateCodeHistory(r.key, RegInfo.HisCodeEx[Hist225]);
}

void loadChart()
{
    const Reader r{RegKey::openCurrentUser(sub("CHART"))};
    TChartRegInfo& c = RegInfo.Chart;
    r.i("Interval", c.Interval);
    readInts(r, c, kChartViewFields);
    readDrawSpans(r, "DrawSpan0", "DrawSpan", c.DrawSpan);
    for (int n = 0; n < 6; ++n) {
        // A period without a number of its own takes the common RecvDays, which the view fields
        // above have already read. With RecvDays 20 and only number 2 stored as 5, the six become
        // 20, 20, 5, 20, 20, 20.
        c.MinutePeriodDays[n] = c.RecvDays;
        r.i(num("MinutePeriodDays", n), c.MinutePeriodDays[n]);
    }
    readFields(r, c, kChartDrawFields);
    MigrateCodeHistory(r.key, RegInfo.HisCodeEx[HistChart]);
    readFields(r, c, kChartDetailFields);
    // Needs atInfoView, so it follows the detail fields. The positions are built from the text as
    // stored, before the block below rewrites it.
    BuildDetailItemPositions(c.atInfoView, RegInfo.QVVersion, DetailItemPositions);
    // An older version's 16 pairs would be read as 33 once this version's number is saved:
    // the text takes the positions as read, in the chooser's "%2d" form.
    if (RegInfo.QVVersion < kVersionDetail33 && !c.atInfoView.isEmpty()) {
        c.atInfoView.clear();
        // Position 7 is written as " 7" and 17 as "17", so each item takes two characters and can
        // be found by its number alone.
        for (int32_t p : DetailItemPositions)
            c.atInfoView += QStringLiteral("%1").arg(p, 2);
    }
    r.i("PictureImage", c.PictureImage);
}

void loadFinance()
{
    const Reader r{RegKey::openCurrentUser(sub("FINANCE"))};
    TCompanyRegInfo& f = RegInfo.Company;
    readInts(r, f, kFinanceViewFields);
    MigrateCodeHistory(r.key, RegInfo.HisCodeEx[HistCompany]);
    r.s("CsvInitialDir", f.CsvInitialDir);
    r.i("HonHigh", f.HonHigh);
    r.i("RenHigh", f.RenHigh);
}

void loadMultiChart()
{
    const Reader r{RegKey::openCurrentUser(sub("MULTICHART"))};
    readInts(r, RegInfo.MultiChart, kMultiChartFields);
}

void saveMainKey(const RegKey& key, const TSettingsSaveState& state)
{
    const Writer w{key};
    const TRegInfo& g = RegInfo;
    // The next load goes by this number when it decides whether to move the draw spans and how to
    // read atInfoView. It therefore belongs in the same batch as the chart values, which are saved
    // in their present form.
    w.i("QVVersion", kProgramVersion);
    // Skipped when either list is empty, since no header could then be matched and the order in
    // the record would be lost. It changes the record itself, ahead of SaveTableLayouts below.
    for (int t = 0; t < 2; ++t)
        if (!state.GridHeaders[t].isEmpty() && !state.ColumnNames[t].isEmpty())
            RebuildColumnOrder(RegInfo.DispPointNo[t], state.GridHeaders[t], state.ColumnNames[t]);

    w.i("MainFormMaximize", g.MainFormMaximize);
    w.i("MainFormLeft", g.MainFormLeft);
    w.i("MainFormTop", g.MainFormTop);
    w.i("MainFormHeight", g.MainFormHeight);
    w.i("MainFormWidth", g.MainFormWidth);

    w.i("BoardColorNo", g.BoardColorNo);
    w.i("BoardInfoMode", g.BoardInfoMode);
    w.i("BoardSizeNo", g.BoardSizeNo);
    w.i("BoardStyleNo", g.BoardStyleNo);
    w.i("BoardWCAction", g.BoardWCAction);
    w.i("BoardColLine", g.BoardColLine);
    w.i("BoardScrVis", g.BoardScrVis);
    w.i("Bd225ColorNo", g.Bd225ColorNo);
    w.i("Bd225SizeNo", g.Bd225SizeNo);
    w.i("Bd225StyleNo", g.Bd225StyleNo);
    w.i("Bd225FontSmallEx", g.Bd225FontSmallEx);
    w.i("Bd225WCAction", g.Bd225WCAction);
    w.i("Bd225ColLine", g.Bd225ColLine);
    w.i("Bd225ScrVis", g.Bd225ScrVis);
    w.i("BdTableColorNo", g.BdTableColorNo);
    w.i("BdTableSizeNo", g.BdTableSizeNo);
    w.i("BdTableWCAction", g.BdTableWCAction);
    w.i("BdTableColLine", g.BdTableColLine);
    w.i("BdTableScrVis", g.BdTableScrVis);

    SaveCodeHistory(key, g.HisCodeEx[HistBoard]);

    w.i("CodeAddFromHead", g.CodeAddFromHead);
    w.i("DuplicationChange", g.DuplicationChange);
    // The pending number is stored, not the one in the record, so the two may differ until the
    // next load.
    w.i("MaxDispBoardCount", PendingMaxDispBoardCount);
    w.i("WheelSpeedBorad", g.WheelSpeedBorad);
    w.i("WheelSpeed225Borad", g.WheelSpeed225Borad);
    w.i("WheelSpeedMultiChart", g.WheelSpeedMultiChart);
    w.i("DispMenuNo", g.DispMenuNo);
    w.i("TickScrollSwitch", TickScrollSwitch[0]);
    w.i("TickScrollStep", TickScrollStep[0]);
    w.i("TickScrollSpeed", TickScrollSpeed[0]);
    w.i("TickScrollSwitch2", TickScrollSwitch[1]);
    w.i("TickScrollStep2", TickScrollStep[1]);
    w.i("TickScrollSpeed2", TickScrollSpeed[1]);
    w.i("TickNikkeiDow", g.TickNikkeiDow);
    w.i("TickerImageVisible01", g.TickerImageVisible01);
    w.i("TickerImageVisible02", g.TickerImageVisible02);
    w.i("AutoAttest", g.AutoAttest);
    w.i("SubMenuFixFlag", g.SubMenuFixFlag);
    w.i("LimitShowMode", g.LimitShowMode);
    w.i("PlayAlarm", g.PlayAlarm);
    w.i("SoundDef", g.SoundDef);
    w.s("SoundInfo", g.SoundInfo);
    w.i("EveningSessionMode", g.EveningSessionMode);
    w.i("LastRirarFormMemory", g.LastRirarFormMemory);

    // The table layouts are written only by the save made on closing; other saves leave the stored
    // ones alone.
    if (state.Closing)
        SaveTableLayouts(state);

    // Of the intervals read by loadMainKey only this one is written back. RankInterval,
    // SocketTimeOut and the others keep their stored numbers.
    w.i("PSLAccessInterval", g.PSLAccessInterval);
    if (g.HomepageStampChanged) {
        w.i("HomepageUpDate", g.HomepageUpDate);
        w.i("HomepageUpTime", g.HomepageUpTime);
    }
}

void saveServerHistory()
{
    // With no usable address loaded, the stored ones are left alone instead of being overwritten
    // with empty texts.
    if (ServerHistoryCount == 0)
        return;
    const Writer w{RegKey::openCurrentUser(kMainKey)};
    for (int n = 0; n < kServerHistorySize; ++n) {
        // Numbers past the count are written as empty texts. This clears leftovers: if entries 0
        // and 2 were loaded into slots 0 and 1, the old number 2 would otherwise come back as a
        // duplicate.
        QString a = n < ServerHistoryCount ? ServerHistory[n] : QString();
        a.remove(u'*');
        RegWriteString(w.key, num("St_Address", n), a);
    }
}

void savePrint()
{
    const Writer w{RegKey::openCurrentUser(sub("PRINT"))};
    writeInts(w, RegInfo.Print, kPrintFields);
}

void saveRirar()
{
    const Writer w{RegKey::openCurrentUser(sub("RIRAR"))};
    const TRirarRegInfo& r = RegInfo.Rirar;
    w.i("Top", r.Top);
    w.i("Left", r.Left);
    w.i("Width", r.Width);
    w.i("Height", r.Height);
    w.i("ColorNo", r.ColorNo);
    // Element 0 goes under the bare name, the one loadRirar passes to readDrawSpans; saveChart
    // numbers all five from 0.
    w.i("DrawSpan", r.DrawSpan[0]);
    for (int n = 1; n < 5; ++n)
        w.i(num("DrawSpan", n), r.DrawSpan[n]);
    for (int n = 0; n < 5; ++n)
        w.i(num("DrawJknNo", n), r.DrawJknNo[n]);
    writeInts(w, r, kRirarDrawFields);
    SaveCodeHistory(w.key, RegInfo.HisCodeEx[HistRirar]);
    writeInts(w, r, kRirarLinkFields);
    for (int n = 1; n <= kChartWindowSlots; ++n) {
        const TChartWindowSlot& s = RegInfo.ChartWindowSlot[n - 1];
        // Each slot is written in full, used or not. The load looks at the indication first, so
        // the rest of an unused slot has no effect there.
        w.i(num("RirarFormIndication", n), s.Indication);
        writeInts(w, s, kSlotFields, n);
        RegWriteString(w.key, num("RirarFormCodeEx", n), s.CodeEx);
    }
}

void saveN225()
{
    const Writer w{RegKey::openCurrentUser(sub("N225"))};
    w.i("Top", RegInfo.N225.Top);
    w.i("Left", RegInfo.N225.Left);
    w.i("Width", RegInfo.N225.Width);
    w.i("Height", RegInfo.N225.Height);
    SaveCodeHistory(w.key, RegInfo.HisCodeEx[Hist225]);
}

void saveChart()
{
    const Writer w{RegKey::openCurrentUser(sub("CHART"))};
    const TChartRegInfo& c = RegInfo.Chart;
    writeInts(w, c, kChartViewFields);
    for (int n = 0; n < 5; ++n)
        w.i(num("DrawSpan", n), c.DrawSpan[n]);
    for (int n = 0; n < 6; ++n)
        w.i(num("MinutePeriodDays", n), c.MinutePeriodDays[n]);
    writeFields(w, c, kChartDrawFields);
    SaveCodeHistory(w.key, RegInfo.HisCodeEx[HistChart]);
    writeFields(w, c, kChartDetailFields);
}

void saveFinance()
{
    const Writer w{RegKey::openCurrentUser(sub("FINANCE"))};
    const TCompanyRegInfo& f = RegInfo.Company;
    writeInts(w, f, kFinanceViewFields);
    SaveCodeHistory(w.key, RegInfo.HisCodeEx[HistCompany]);
    w.s("CsvInitialDir", f.CsvInitialDir);
    w.i("HonHigh", f.HonHigh);
    w.i("RenHigh", f.RenHigh);
}

void saveMultiChart()
{
    const Writer w{RegKey::openCurrentUser(sub("MULTICHART"))};
    writeInts(w, RegInfo.MultiChart, kMultiChartFields);
}

// Each part runs on its own so that a failure in one still loads or saves the others.
template <typename F>
void guarded(F&& f)
{
    // An exception ends only the part it came from and is not reported. In a load, the fields
    // already read keep their new values and the later ones their defaults.
    try {
        f();
    } catch (...) {
    }
}

} // namespace

void BuildDetailItemPositions(const QString& atInfoView, int32_t version, int32_t out[kDetailItemCount])
{
    // Items that get no position below stay at 0.
    std::fill(out, out + kDetailItemCount, 0);
    auto pair = [&](int k) {
        // The chart panel writes the positions as "%2d": a leading blank belongs to the number.
        const QString p = atInfoView.mid(2 * k, 2);
        // A text that ends early gives an empty or one-character piece, so the items past its end
        // get 0.
        if (p.size() < 2)
            return 0;
        int v = 0;
        if (!TryStrToInt(p.startsWith(u' ') ? p.mid(1) : p, v))
            return 0;
        // A position that no item can take would index past the panel's rows.
        return (v >= 0 && v <= kDetailItemCount) ? v : 0;
    };
    // The default order puts items 22, 1, 13 and 2 first. Items 3 to 20 without 13 then take
    // positions 5 to 21, and the rest stay at 0.
    if (atInfoView.isEmpty()) {
        out[22 - 1] = 1;
        out[1 - 1] = 2;
        out[13 - 1] = 3;
        out[2 - 1] = 4;
        int pos = 5;
        for (int item = 3; item <= 20; ++item)
            if (item != 13)
                out[item - 1] = pos++;
        return;
    }
    if (version >= kVersionDetail33) {
        // The pair's place is the item and its number the position: " 2 4" puts item 1 at position
        // 2 and item 2 at position 4.
        for (int k = 0; k < kDetailItemCount; ++k)
            out[k] = pair(k);
        return;
    }
    // The four items that the older text does not hold get fixed positions after its 16.
    out[5 - 1] = 17;
    out[6 - 1] = 18;
    out[19 - 1] = 19;
    out[20 - 1] = 20;
    // The item each older pair belongs to, in stored order. Items 5 and 6 are left out, so the
    // fifth pair is for item 7.
    static const int oldItems[16] = {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    for (int k = 0; k < 16; ++k)
        out[oldItems[k] - 1] = pair(k);
}

void RebuildColumnOrder(uint8_t order[kTableSlots], const QStringList& headers, const QStringList& names)
{
    for (int n = 0; n < kTableSlots; ++n) {
        // value() gives an empty text past the end of a list, so a list shorter than the table is
        // not read out of bounds.
        const QString header = headers.value(n);
        uint8_t item = kUnmatchedSlot;
        // kUnmatchedSlot is both the number of names tried and the mark for a header that fits
        // none, so it can never be mistaken for a real item. With equal names the first one wins.
        for (int k = 0; k < kUnmatchedSlot; ++k) {
            if (names.value(k) == header) {
                item = uint8_t(k);
                break;
            }
        }
        order[n] = item;
    }
}

void LoadSettings()
{
    // Starts from defaults, so that a second load does not keep values whose entries have left the
    // store. The scroll and debug globals are not part of the record and are reset separately.
    RegInfo = TRegInfo{};
    TickScrollSwitch[0] = TickScrollSwitch[1] = 0;
    TickScrollStep[0] = TickScrollStep[1] = 1;
    TickScrollSpeed[0] = TickScrollSpeed[1] = 55;
    DebugMode = false;

    // One batch, so that what the reads fill in on a first run is written to the store once.
    guarded([] {
        // The outer guard catches a failure of the batch itself, the inner ones that of a single
        // part, so a damaged main key does not stop the others from being read.
        Registry::Batch batch(Registry::currentUser());
        guarded([] {
            const RegKey key = RegKey::openCurrentUser(kMainKey);
            // Read ahead of everything else, because the table layouts, the draw spans and the
            // detail items are read according to it.
            RegReadInteger(key, QStringLiteral("QVVersion"), RegInfo.QVVersion);
            loadMainKey(key);
        });
        guarded(loadPrint);
        guarded(loadRirar);
        guarded(loadN225);
        guarded(loadChart);
        guarded(loadFinance);
        guarded(loadMultiChart);
    });
    // Outside the batch: the credential store may take a moment to answer.
    guarded([] { loadLogin(RegKey::openCurrentUser(kMainKey)); });
    // Taken after loadMainKey has cut the number to 30, so the next save does not store a larger
    // one again.
    PendingMaxDispBoardCount = RegInfo.MaxDispBoardCount;
}

bool SaveSettings(const TSettingsSaveState& state)
{
    // Opened before the first part, so that their writes are gathered and go out with the one
    // commit at the end.
    Registry::Batch batch(Registry::currentUser());
    guarded([&] { saveMainKey(RegKey::openCurrentUser(kMainKey), state); });
    guarded(saveServerHistory);
    guarded(savePrint);
    guarded(saveRirar);
    guarded(saveN225);
    guarded(saveChart);
    guarded(saveFinance);
    guarded(saveMultiChart);
    // Tells only whether the commit succeeded; an exception held back by guarded does not show in
    // it.
    return batch.commit();
}

TSettingsWriteFailure SettingsWriteFailure(const Registry& reg)
{
    TSettingsWriteFailure f;
    f.Title = QStringLiteral("ＩＯエラー");
    f.Line = reg.filePath() + QStringLiteral("の書き込みに失敗しました");
    f.TraceLine = QStringLiteral("【エラー】") + f.Line;
    // The registry's own error text is added to the trace line alone; the line for the message
    // stays short.
    if (!reg.lastError().isEmpty())
        f.TraceLine += QStringLiteral(" (") + reg.lastError() + u')';
    return f;
}

void SaveMessageNo(int32_t number)
{
    // The record and the store change together here, because SaveSettings does not write
    // MessageNo.
    RegInfo.MessageNo = number;
    RegWriteInteger(RegKey::openCurrentUser(kMainKey), QStringLiteral("MessageNo"), number);
}

void SaveTickNikkeiDow()
{
    // Stores the record's present value at once; the caller sets the field beforehand.
    // SaveSettings writes the same name again later.
    RegWriteInteger(RegKey::openCurrentUser(kMainKey), QStringLiteral("TickNikkeiDow"), RegInfo.TickNikkeiDow);
}

void SaveEveningSessionMode()
{
    RegWriteInteger(RegKey::openCurrentUser(kMainKey), QStringLiteral("EveningSessionMode"),
                    RegInfo.EveningSessionMode);
}

} // namespace qv
