/*
 * Moves the viewer's persistent state between memory and storage, and holds text, colour and
 * limit-mark rules for its display. Settings and the four colour sets live in the registry, with
 * readInt and the kColors table supplying defaults for missing values; the view history goes to
 * two fixed-size binary files. THistoryList defines its own byte layout in serialise and parse, so
 * those two have to change together. The caller owns the records that are filled or written.
 */
#include "viewer/engine/XKVDef.h"

#include "viewer/engine/DownloadDataFile.h"

#include "core/system/SysHelpers.h"
#include "platform/settings/Registry.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cmath>
#include <cstring>

namespace qv::viewer {

namespace {

const QString kMainProgramKey = QStringLiteral("SOFTWARE\\DWL\\QUORVEL2\\");

struct ColorRow {
    const char* name;
    int64_t def[4]; // -1: no default
};
// The row index is the colour number, so the order must match ColorNo and TColorRec::c: row 20,
// "clValueRevers[1]", is clValueRevers1. The columns are sets 0 to 3 with values as 0x00BBGGRR,
// and the names double as registry value names.
constexpr ColorRow kColors[kColorCount] = {
    {"clBGround1", {0xC0C0C0, 0x060226, 0xA4EBF2, 0x060226}},
    {"clBGround2", {0xA1A1A1, 0x3E2E09, 0xD7F8FB, 0x3E2E09}},
    {"clBGSelect", {0xFFFFD5, 0x808080, 0xFFFFD5, 0x808080}},
    {"clLoanNameFont", {0xFFFF00, 0xFFFF00, 0xDEBC1B, 0xFFFF00}},
    {"clValueBaseFont", {0x00FFFF, 0x00FFFF, 0x000000, 0x00FFFF}},
    {"clValueUpFont", {0x0088FF, 0x0088FF, 0x0088FF, 0x0088FF}},
    {"clValueDownFont", {0xFF8000, 0xFF8000, 0xFF8000, 0xFF8000}},
    {"clValueSameFont", {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF}},
    {"clValueSameFont2", {0x00FFFF, 0x00FFFF, 0x00FFFF, 0x00FFFF}},
    {"clValueUriFont", {0xFFFF00, 0xFFFF00, 0xFFFF00, 0xFFFF00}},
    {"clValueKaiFont", {0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00}},
    {"clSelectBaseFont", {0x000000, 0x00FFFF, 0x000000, 0x00FFFF}},
    {"clSelectSameFont", {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF}},
    {"clSelectSameFont2", {0x000000, 0x00FFFF, 0x000000, 0x00FFFF}},
    {"clSelectUpFont", {0x0088FF, 0x0088FF, 0x0088FF, 0x0088FF}},
    {"clSelectDownFont", {0xCECE00, 0xCECE00, 0xCECE00, 0xCECE00}},
    {"clDragButtonFont", {0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF}},
    {"clFixdButtonFont", {0x000000, 0x000000, 0x000000, 0x000000}},
    {"clLimitUpRevers", {0x3939A8, 0x3939A8, 0x3939A8, 0x3939A8}},
    {"clLimitDnRevers", {0x74570C, 0x74570C, 0x74570C, 0x74570C}},
    {"clValueRevers[1]", {0x0088FF, 0x0088FF, 0x0088FF, 0x0088FF}},
    {"clValueRevers[2]", {0x67F807, 0x67F807, 0x67F807, 0x67F807}},
    {"clSelectRevers[1]", {0x0088FF, 0x0088FF, 0x0088FF, 0x0088FF}},
    {"clSelectRevers[2]", {0x67F807, 0x67F807, 0x67F807, 0x67F807}},
    {"clValueRevers2[1]", {0xFF80FF, 0xFF80FF, 0xFF80FF, 0xFF80FF}},
    {"clValueRevers2[2]", {0xFF8000, 0xFF8000, 0xFF8000, 0xFF8000}},
    {"clSelectRevers2[1]", {0xFF80FF, 0xFF80FF, 0xFF80FF, 0xFF80FF}},
    {"clSelectRevers2[2]", {0xCECE00, 0xCECE00, 0xCECE00, 0xCECE00}},
    {"clRankColor", {-1, -1, -1, -1}},
    {"clMarkUpColor", {0x000080, 0x000080, 0x000080, 0x000080}},
    {"clMoveUpColor", {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}},
    {"clMemoTitle", {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}},
    {"clMemoWord", {0x000000, 0x000000, 0x000000, 0x000000}},
    {"clMemoBack", {0xC0C0C0, 0x3E2E09, 0xA4EBF2, 0x3E2E09}},
};

// The default goes in as the initial value and the read's result is ignored, so this relies on
// RegReadInteger leaving v alone when the value is missing.
int readInt(const RegKey& k, const char* name, int def)
{
    int32_t v = def;
    RegReadInteger(k, QString::fromLatin1(name), v);
    return v;
}

} // namespace

void LoadViewerSettings(TRegInfo& r)
{
    const RegKey main = RegKey::openCurrentUser(kMainProgramKey);
    r.AutoAttest = readInt(main, "AutoAttest", -1);
    const RegKey k = RegKey::openCurrentUser(QString::fromLatin1(kViewerKey));
    r.QVSVersion = readInt(k, "QVSVersion", 0);
    r.Introduction = readInt(k, "Introduction", 1);
    r.MainForm = QRect(readInt(k, "MainFormLeft", -1), readInt(k, "MainFormTop", -1), readInt(k, "MainFormWidth", -1),
                       readInt(k, "MainFormHeight", -1));
    r.MainFormMaximize = readInt(k, "MainFormMaximize", 0) != 0;
    r.Orientation = readInt(k, "Orientation", 1);
    r.Margins = {readInt(k, "MarginLeft", 0), readInt(k, "MarginTop", 0), readInt(k, "MarginRight", 0),
                 readInt(k, "MarginBottom", 0)};
    r.PageFlag = readInt(k, "PageFlag", 0);
    r.ColorFlag = readInt(k, "ColorFlag", 0);
    QString s;
    r.HelpURLPath = RegReadString(k, QStringLiteral("HelpURLPath"), s)
                        ? s
                        : QStringLiteral("http://127.0.0.1:7000/screening/qvshelp/");
    r.AfterShNo = readInt(k, "AfterShNo", 0);
    // The market buttons are 1-6.
    r.LastVlistMark = std::clamp(readInt(k, "LastVlistMark", 1), 1, 6);
    r.HistFx = readInt(k, "HistFx", -1);
    r.HistFy = readInt(k, "HistFy", -1);
    QString dir;
    // Without the value, r.DataFolder keeps what the caller put there. Otherwise C:\Data becomes
    // C:/Data/, so a file name can be appended directly.
    if (RegReadString(main, QStringLiteral("INSTALLDATADIR"), dir)) {
        dir.replace(u'\\', u'/');
        if (!dir.endsWith(u'/'))
            dir += u'/';
        r.DataFolder = dir;
    }
    for (int n = 0; n < 4; ++n) {
        TGridRegInfo& g = r.Grid[size_t(n)];
        if (n == 0) {
            // Each entry's default is the one before it: if entry 3 holds 7 and entry 4 is
            // missing, entry 4 also becomes 7. Slot 0 of the array isn't filled.
            int before = 0;
            for (int i = 1; i <= 18; ++i) {
                before = readInt(k, QStringLiteral("SelectBList%1").arg(i).toLatin1().constData(), before);
                r.SelectBList[size_t(i)] = before;
            }
            RegReadString(k, QStringLiteral("CsvInitialDir"), g.CsvInitialDir);
        }
        g.WCAction = readInt(k, QStringLiteral("GridWCAction%1").arg(n).toLatin1().constData(), 2);
        // Negative stored values are all mapped to the one constant kNoAction, which is then what
        // a save writes back.
        if (g.WCAction < 0)
            g.WCAction = kNoAction;
        g.FontSizeNo = readInt(k, QStringLiteral("GridFontSizeNo%1").arg(n).toLatin1().constData(), 3);
        g.FontHighNo = readInt(k, QStringLiteral("GridFontHighNo%1").arg(n).toLatin1().constData(), 1);
        g.Thickness = readInt(k, QStringLiteral("TableGridFontThickness%1").arg(n).toLatin1().constData(), 2);
    }
}

// HelpURLPath, AfterShNo, SelectBList, AutoAttest and DataFolder are loaded but not written here,
// so changes to them in r are not stored.
bool SaveViewerSettings(const TRegInfo& r)
{
    const RegKey k = RegKey::openCurrentUser(QString::fromLatin1(kViewerKey));
    Registry::Batch batch(*k.reg); // one file write for the whole save
    auto w = [&](const QString& name, int v) { RegWriteInteger(k, name, v); };
    // The version is a constant, not r.QVSVersion, so a save marks the store with 130 whatever was
    // loaded.
    w(QStringLiteral("QVSVersion"), 130);
    w(QStringLiteral("Introduction"), r.Introduction);
    w(QStringLiteral("MainFormMaximize"), r.MainFormMaximize ? 1 : 0);
    w(QStringLiteral("MainFormLeft"), r.MainForm.x());
    w(QStringLiteral("MainFormTop"), r.MainForm.y());
    w(QStringLiteral("MainFormWidth"), r.MainForm.width());
    w(QStringLiteral("MainFormHeight"), r.MainForm.height());
    w(QStringLiteral("Orientation"), r.Orientation);
    w(QStringLiteral("MarginLeft"), r.Margins[0]);
    w(QStringLiteral("MarginTop"), r.Margins[1]);
    w(QStringLiteral("MarginRight"), r.Margins[2]);
    w(QStringLiteral("MarginBottom"), r.Margins[3]);
    w(QStringLiteral("PageFlag"), r.PageFlag);
    w(QStringLiteral("ColorFlag"), r.ColorFlag);
    w(QStringLiteral("LastVlistMark"), r.LastVlistMark);
    w(QStringLiteral("HistFx"), r.HistFx);
    w(QStringLiteral("HistFy"), r.HistFy);
    RegWriteString(k, QStringLiteral("CsvInitialDir"), r.Grid[0].CsvInitialDir);
    for (int n = 0; n < 4; ++n) {
        const TGridRegInfo& g = r.Grid[size_t(n)];
        w(QStringLiteral("GridWCAction%1").arg(n), g.WCAction);
        w(QStringLiteral("GridFontSizeNo%1").arg(n), g.FontSizeNo);
        w(QStringLiteral("GridFontHighNo%1").arg(n), g.FontHighNo);
        w(QStringLiteral("TableGridFontThickness%1").arg(n), g.Thickness);
    }
    return batch.commit();
}

TLimitDigits LimitMarkDigits(int indicator, int mark, int closeAtLimit, bool limitMarkFormat)
{
    TLimitDigits d;
    // Indicator 2 passes this check but belongs to neither the upper nor the lower kind, so it
    // yields 0 and 0 in both formats.
    if (mark == 0 || indicator < 1 || indicator > 4)
        return d;
    if (limitMarkFormat) {
        // Indicators 3 and 4 fix the direction; for 1 closeAtLimit chooses it, so up and down are
        // never both true. A digit of 3 counts for either. Mark 13 with indicator 1 gives Units 1
        // and Tens 1 when closeAtLimit is 1, but Units 2 and Tens 0 when it is 2.
        const bool up = indicator == 3 || (indicator == 1 && closeAtLimit == 1);
        const bool down = indicator == 4 || (indicator == 1 && closeAtLimit == 2);
        const int units = mark % 10, tens = mark / 10 % 10;
        if ((units == 1 || units == 3) && up)
            d.Units = 1;
        if ((units == 2 || units == 3) && down)
            d.Units = 2;
        if ((tens == 1 || tens == 3) && up)
            d.Tens = 1;
        if ((tens == 2 || tens == 3) && down)
            d.Tens = 2;
        return d;
    }
    // The first character feeds Tens even when the mark has one digit: mark 2 with indicator 4
    // gives Tens 2 here, but Units 2 in the other format. Mark 12 with indicator 1 gives Tens 1
    // and Units 2.
    const QString t = QString::number(mark);
    const bool upKind = indicator == 1 || indicator == 3, downKind = indicator == 1 || indicator == 4;
    if (t.size() >= 2) {
        if (t[1] == u'1' && upKind)
            d.Units = 1;
        if (t[1] == u'2' && downKind)
            d.Units = 2;
    }
    if (t[0] == u'1' && upKind)
        d.Tens = 1;
    if (t[0] == u'2' && downKind)
        d.Tens = 2;
    return d;
}

TExplanationParts SplitExplanation(const QString& text)
{
    TExplanationParts parts;
    // The title comes out one byte short when a double-byte character straddles the cut, so its
    // real length sets where the body starts. A 68-byte title leaves up to 430 bytes for the body,
    // a 69-byte one 429.
    parts.Title = sjisCut(text, 69);
    const int first = sjisLength(parts.Title);
    parts.Body = sjisMid(text, first, 498 - first);
    return parts;
}

QString WrapText(const QString& text, int n)
{
    // A width of 1 could not hold a double-byte character: len would drop to 0 below and the loop
    // would not end.
    if (text.isEmpty() || n < 2)
        return text;
    const QByteArray b = toSjis(text);
    QStringList pieces;
    qsizetype at = 0;
    while (at < b.size()) {
        qsizetype len = std::min<qsizetype>(n, b.size() - at);
        if (at + len < b.size()) {
            // Walk the characters so a double-byte character is never cut.
            qsizetype i = at;
            while (i < at + len)
                i += isSjisLeadByte(uint8_t(b[i])) ? 2 : 1;
            // The walk passed the limit, so a lead byte sits in the last place and moves to the
            // next piece. With n = 4 and characters of 1, 2 and 2 bytes, i goes 1, 3, 5 and len
            // becomes 3.
            if (i > at + len)
                len -= 1;
        }
        pieces << fromSjis(b.mid(at, len));
        at += len;
    }
    return pieces.join(QStringLiteral("\r\n"));
}

const char* ColorValueName(int n) { return n >= 0 && n < kColorCount ? kColors[n].name : ""; }

void DefaultColorScheme(int set, TColorRec& rec)
{
    if (set < 0 || set > 3)
        return;
    // clRankColor has -1 in all four sets, so it keeps what the record already holds.
    for (int i = 0; i < kColorCount; ++i)
        if (kColors[i].def[set] >= 0)
            rec.c[size_t(i)] = uint32_t(kColors[i].def[set]);
}

void LoadColorScheme(std::array<TColorRec, 4>& sets)
{
    for (int s = 0; s < 4; ++s) {
        DefaultColorScheme(s, sets[size_t(s)]);
        const RegKey k =
            RegKey::openCurrentUser(QString::fromLatin1(kViewerKey) + QStringLiteral("CUSTOMCOLOR%1").arg(s));
        for (int i = 0; i < kColorCount; ++i) {
            int32_t v = int32_t(sets[size_t(s)].c[size_t(i)]);
            if (RegReadInteger(k, QString::fromLatin1(kColors[i].name), v))
                sets[size_t(s)].c[size_t(i)] = uint32_t(v) & 0xFFFFFFu;
        }
    }
}

void SaveColorScheme(const std::array<TColorRec, 4>& sets)
{
    for (int s = 0; s < 4; ++s) {
        const RegKey k =
            RegKey::openCurrentUser(QString::fromLatin1(kViewerKey) + QStringLiteral("CUSTOMCOLOR%1").arg(s));
        // Colours equal to their defaults are written too, so after a save later changes to
        // kColors no longer show for these sets.
        for (int i = 0; i < kColorCount; ++i)
            RegWriteInteger(k, QString::fromLatin1(kColors[i].name), int32_t(sets[size_t(s)].c[size_t(i)]));
    }
}

// Swaps the lowest and third bytes and leaves the middle one: 0x0088FF becomes 0xFF8800. The top
// byte is dropped.
uint32_t ToRgb(uint32_t bgr) { return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF); }

// ---- history

QString BarKindName(int kind)
{
    switch (kind) {
    case 1:
        return QStringLiteral("日足");
    case 2:
        return QStringLiteral("週足");
    case 3:
        return QStringLiteral("月足");
    case 4:
        return QStringLiteral("分足");
    default:
        return QString();
    }
}

QByteArray THistoryList::serialise() const
{
    // One count byte is followed by ten entries of 51 bytes, 511 in all; entry 2 starts at 1 + 2 *
    // 51 = 103. Within an entry the fields sit at 0, 1, 5, 9, 13, 17 and 50. Slots beyond Count
    // are written as well.
    QByteArray b(kHistoryRecordSize, '\0');
    b[0] = char(Count);
    for (int i = 0; i < kHistoryEntries; ++i) {
        const THistoryEntry& e = Entries[size_t(i)];
        char* p = b.data() + 1 + i * kHistoryEntrySize;
        p[0] = char(e.Group);
        le::put<int32_t>(p, 1, e.Tab);
        le::put<int32_t>(p, 5, e.Category);
        le::put<int32_t>(p, 9, e.Index);
        le::put<int32_t>(p, 13, e.Number);
        const QByteArray n = e.Name.left(33).leftJustified(33, '\0');
        std::memcpy(p + 17, n.constData(), 33);
        p[50] = char(e.BarKind);
    }
    return b;
}

THistoryList THistoryList::parse(const QByteArray& b)
{
    THistoryList l;
    if (b.size() < kHistoryRecordSize)
        return l;
    // The count byte is read unsigned and capped, since Count bounds the loops over Entries: a
    // stored 200 becomes 10.
    l.Count = std::min<int>(uint8_t(b[0]), kHistoryEntries);
    for (int i = 0; i < kHistoryEntries; ++i) {
        THistoryEntry& e = l.Entries[size_t(i)];
        const char* p = b.constData() + 1 + i * kHistoryEntrySize;
        e.Group = uint8_t(p[0]);
        e.Tab = le::i32(p, 1);
        e.Category = le::i32(p, 5);
        e.Index = le::i32(p, 9);
        e.Number = le::i32(p, 13);
        e.Name = QByteArray(p + 17, 33);
        e.BarKind = uint8_t(p[50]);
    }
    return l;
}

void THistoryList::Add(const THistoryEntry& e)
{
    // Only Number is compared, not Group, and a repeated entry keeps its old place in the list.
    for (int i = 0; i < Count; ++i)
        if (Entries[size_t(i)].Number == e.Number)
            return;
    // Runs from the end so that each entry is copied before it is overwritten; with a full list
    // the last one drops out.
    for (int i = kHistoryEntries - 1; i > 0; --i)
        Entries[size_t(i)] = Entries[size_t(i - 1)];
    Entries[0] = e;
    Count = std::min(Count + 1, kHistoryEntries);
}

QStringList THistoryList::Lines(int group) const
{
    QStringList out;
    for (int i = 0; i < Count; ++i) {
        const THistoryEntry& e = Entries[size_t(i)];
        if (e.Group != group)
            continue;
        // Number 12 with bar kind 1 gives "0012", two spaces, 日足, a space, the name and a closing
        // space. The name is bounded at 33 bytes because a full field has no closing zero.
        out << QStringLiteral("%1 ").arg(e.Number, 4, 10, QLatin1Char('0')) + u' ' + BarKindName(e.BarKind) + u' ' +
                   sjisCut(fromSjisZ(e.Name.constData(), 33), 32) + u' ';
    }
    return out;
}

bool LoadViewHistory(const QString& folder, std::array<THistoryList, 2>& lists)
{
    bool ok = true;
    for (int g = 0; g < 2; ++g) {
        QFile f(QDir(folder).filePath(QStringLiteral("HISTLIST%1.DAT").arg(g)));
        if (!f.exists())
            continue;
        if (!f.open(QIODevice::ReadOnly)) {
            ok = false;
            continue;
        }
        const QByteArray b = f.read(kHistoryRecordSize);
        // A short file counts as a failure and its list stays as the caller passed it, but the
        // loop goes on so the other file can still load.
        if (b.size() != kHistoryRecordSize) {
            ok = false;
            continue;
        }
        lists[size_t(g)] = THistoryList::parse(b);
    }
    return ok;
}

bool SaveViewHistory(const QString& folder, const std::array<THistoryList, 2>& lists)
{
    bool ok = true;
    // The write stands to the left of && so that the second file is written even when the first
    // one failed.
    for (int g = 0; g < 2; ++g)
        ok = writeFileAtomic(QDir(folder).filePath(QStringLiteral("HISTLIST%1.DAT").arg(g)),
                             lists[size_t(g)].serialise())
                 .ok() &&
             ok;
    return ok;
}

} // namespace qv::viewer
