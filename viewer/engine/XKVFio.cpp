/*
 * Turns the viewer's fixed-layout little-endian files into structs and back, and writes the lists
 * that other programs pick up. Every input path is a folder plus a built name, and sizes are
 * checked before bytes are decoded, because the parse functions take a bare pointer and check
 * nothing themselves. Result files run from header to records to market filter and end in a
 * TViewerResult, which the code list writer later takes as input. Errors reach the user through
 * the caller's TMessageFn, while the plain readers of state, calendar and header report only by
 * return value.
 */
#include "viewer/engine/XKVFio.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstring>

#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"
#include "core/vocabulary/MarketDigit.h"

namespace qv::viewer {

namespace {

QString pathOf(const QString& folder, const QString& name) { return QDir(folder).filePath(name); }

// Calling an empty std::function throws, so a caller without a message box may pass one and the
// message is dropped here.
void show(const TMessageFn& m, const QString& title, const QString& l1, const QString& l2, const QString& l3, int icon)
{
    if (m)
        m(title, l1, l2, l3, icon);
}

// A code file for the main program; one that cannot be written is told.
bool writeHandOffFile(const QString& path, const QByteArray& text, const TMessageFn& message)
{
    if (writeFileAtomic(path, text).ok())
        return true;
    show(message, QStringLiteral("ＩＯエラー"), path + QStringLiteral("の書き込みモードオープンに失敗しました"),
         QString(), QString(), 3);
    return false;
}

// The result has exactly the asked size, cut or zero padded, so callers may memcpy that many bytes
// from it even when the field was never filled.
QByteArray fixed(const QByteArray& bytes, int size)
{
    QByteArray b = bytes.left(size);
    b.append(QByteArray(size - b.size(), '\0'));
    return b;
}

QString textOf(const QByteArray& bytes) { return fromSjisZ(bytes.constData(), bytes.size()).trimmed(); }

// Lets the screening code report through a TMessageFn. It keeps a reference, so the function must
// outlive the adapter; the last flag of the sink call is dropped.
class SinkAdapter : public scr::TMessageSink {
public:
    explicit SinkAdapter(const TMessageFn& m) : m_(m) {}
    void ShowInfoMessage(const QString& title, const QString& l1, const QString& l2, const QString& l3, int icon,
                         bool) override
    {
        show(m_, title, l1, l2, l3, icon);
    }

private:
    const TMessageFn& m_;
};

} // namespace

int32_t ReadBusinessDate(const QString& folder, bool* ok)
{
    QFile f(pathOf(folder, QStringLiteral("CPSTATE.DAT")));
    QByteArray b;
    if (f.open(QIODevice::ReadOnly))
        b = f.read(4);
    // The flag tells a stored date of 0 from a file that is missing or too short, since both
    // return 0.
    if (ok)
        *ok = b.size() == 4;
    return b.size() == 4 ? le::i32(b.constData(), 0) : 0;
}

int ReadBusinessState(const QString& folder, int32_t* businessDate)
{
    QFile f(pathOf(folder, QStringLiteral("CPSTATE.DAT")));
    if (businessDate)
        *businessDate = 0;
    if (!f.open(QIODevice::ReadOnly))
        return 255;
    const QByteArray b = f.read(9);
    // The date needs only the first 4 bytes, so a file of 4 to 8 bytes still yields its date while
    // the state comes back as 255.
    if (businessDate && b.size() >= 4)
        *businessDate = le::i32(b.constData(), 0);
    // The cast keeps state bytes from 128 up positive where char is signed.
    return b.size() == 9 ? uint8_t(b[8]) : 255;
}

bool ReadCalendar(const QString& folder, std::vector<int32_t>& calendar)
{
    QFile f(pathOf(folder, QStringLiteral("XKVCalendar.dat")));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The table takes as many dates as the file holds whole (a calendar is a few hundred days).
    const QByteArray b = f.read(4 * 4096);
    // Cleared only once the file is open, so a failed open leaves the caller's old dates. An empty
    // file counts as success with no dates.
    calendar.clear();
    // Bytes after the last whole date are ignored: a 10-byte file gives two dates.
    for (qsizetype i = 0; i + 4 <= b.size(); i += 4)
        calendar.push_back(le::i32(b.constData(), size_t(i)));
    return true;
}

void PurgeCachedFiles(const QString& folder)
{
    QDir d(folder);
    // Each ? stands for exactly one character, so XKVIndex05.dat matches and XKVIndex5.dat does
    // not. The name list is complete before the first removal, so deleting does not disturb the
    // loop.
    for (const QString& pattern : {QStringLiteral("XKB*.RSL"), QStringLiteral("XKVIndex??.dat")})
        for (const QString& name : d.entryList({pattern}, QDir::Files))
            d.remove(name);
    d.remove(QStringLiteral("XKVCalendar.dat"));
    d.remove(QStringLiteral("CPSTATE.DAT"));
}

QString TConditionEntry::name() const { return textOf(Name); }
QString TConditionEntry::explanation() const { return textOf(Explanation); }
QString TConditionGroup::name() const { return textOf(Name); }

// The caller must guarantee 543 readable bytes at p. The fields lie end to end: number 0-1, bar
// kind 2, name 3-35, picture 36, explanation 37-536, tail 537-542. The byte arrays are copies, so
// the entry does not depend on the buffer afterwards.
TConditionEntry TConditionEntry::parse(const char* p)
{
    TConditionEntry e;
    e.Number = le::u16(p, 0);
    e.BarKind = uint8_t(p[2]);
    // The name trimmed and zero filled to 33 bytes.
    e.Name = fixed(toSjis(fromSjisZ(p + 3, 33).trimmed()), 33);
    e.Picture = uint8_t(p[36]);
    e.Explanation = QByteArray(p + 37, 500);
    e.Tail = QByteArray(p + 537, 6);
    return e;
}

void TConditionEntry::serialise(char* p) const
{
    std::memset(p, 0, kConditionRecordSize);
    le::put<uint16_t>(p, 0, Number);
    p[2] = char(BarKind);
    // A default entry has empty arrays; without the padding the copies below would read past their
    // ends.
    const QByteArray n = fixed(Name, 33), x = fixed(Explanation, 500), t = fixed(Tail, 6);
    std::memcpy(p + 3, n.constData(), 33);
    p[36] = char(Picture);
    std::memcpy(p + 37, x.constData(), 500);
    std::memcpy(p + 537, t.constData(), 6);
}

QString IndexFileName(int n) { return QStringLiteral("XKVIndex%1.dat").arg(n, 2, 10, QLatin1Char('0')); }

// Number 12 with type 3 gives XKB0000001203.RSL.
QString ServerResultFileName(int number, int type)
{
    return QStringLiteral("XKB0000%1%2.RSL").arg(number, 4, 10, QLatin1Char('0')).arg(type, 2, 10, QLatin1Char('0'));
}

// Mirrors LoadConditionIndex: a 37-byte head (title and group count), then for each group a
// 37-byte head (name and condition count) and its 543-byte records. One group with two conditions
// takes 37 + 37 + 1086 = 1160 bytes. GroupNames is not written, as loading derives it from the
// groups.
QByteArray SerialiseConditionIndex(const TConditionIndex& index)
{
    QByteArray out = fixed(index.Title, 33);
    le::append<int32_t>(out, int32_t(index.Groups.size()));
    for (const TConditionGroup& g : index.Groups) {
        out += fixed(g.Name, 33);
        le::append<int32_t>(out, int32_t(g.Conditions.size()));
        for (const TConditionEntry& e : g.Conditions) {
            QByteArray r(kConditionRecordSize, '\0');
            e.serialise(r.data());
            out += r;
        }
    }
    return out;
}

bool LoadConditionIndex(const QString& folder, int n, TConditionIndex& index, const TMessageFn& message)
{
    auto fail = [&] {
        show(message, QStringLiteral("警告"), QStringLiteral("ファイル読み込みに失敗しました"),
             QStringLiteral("処理を中止します"), QString(), 2);
        return false;
    };
    QFile f(pathOf(folder, IndexFileName(n)));
    if (!f.open(QIODevice::ReadOnly))
        return fail();
    const QByteArray b = f.readAll();
    // 33 title bytes and the 4-byte group count.
    if (b.size() < 37)
        return fail();
    // Everything is built in a local and moved to the caller at the very end, which is what keeps
    // the old index intact on each failing return.
    TConditionIndex read;
    read.Title = b.left(33);
    const int32_t groups = le::i32(b.constData(), 33);
    if (groups < 0)
        return fail();
    qsizetype at = 37;
    // Groups past the limit are left unread rather than treated as an error.
    for (int32_t g = 0; g < std::min(groups, kMaxGroups); ++g) {
        if (at + 37 > b.size())
            return fail();
        TConditionGroup group;
        group.Name = b.mid(at, 33);
        const int32_t count = le::i32(b.constData(), size_t(at + 33));
        at += 37;
        // The product is taken in qsizetype because a damaged count could overflow 32 bits:
        // 4,000,000 records would be 2,172,000,000 bytes. Passing this test makes each record
        // parsed below lie wholly inside the buffer.
        if (count < 0 || qsizetype(count) * kConditionRecordSize > b.size() - at)
            return fail();
        // The offset moves on for records beyond the limit too, otherwise the next group's head
        // would be read from the middle of a skipped record.
        for (int32_t c = 0; c < count; ++c, at += kConditionRecordSize)
            if (c < kMaxConditionsPerGroup)
                group.Conditions.push_back(TConditionEntry::parse(b.constData() + at));
        read.Groups.push_back(std::move(group));
    }
    // Built from the finished groups, so position i in GroupNames belongs to Groups[i].
    for (const TConditionGroup& g : read.Groups)
        read.GroupNames << fromSjisZ(g.Name.constData(), 33);
    index = std::move(read);
    return true;
}

// The caller must supply a whole 192-byte header. The offsets leave room for 25 columns: order
// bytes at 7-31 and widths at 32-81. Bytes 86-103 and those from 174 on are not kept.
TServerResultHeader TServerResultHeader::parse(const char* p)
{
    TServerResultHeader h;
    h.Date = le::i32(p, 0);
    h.Byte4 = le::i16(p, 4);
    h.Format = uint8_t(p[6]);
    for (int c = 0; c < scr::kResultColumns; ++c) {
        h.ColumnOrder[size_t(c)] = uint8_t(p[7 + c]);
        h.Widths[size_t(c)] = le::u16(p, size_t(32 + 2 * c));
    }
    h.SortColumn = uint8_t(p[82]);
    h.SortDirection = uint8_t(p[83]);
    h.DateIndex = le::i16(p, 84);
    std::memcpy(h.Display.data(), p + 104, 20);
    h.BarDateTime = le::f64(p, 124);
    // NaN compares false with everything, so the test for negative values alone would let it
    // through.
    if (std::isnan(h.BarDateTime) || h.BarDateTime < 0)
        h.BarDateTime = 0;
    std::memcpy(h.IndicatorIds.data(), p + 132, 20);
    std::memcpy(h.CriterionIds.data(), p + 152, 20);
    h.Count = le::u16(p, 172);
    return h;
}

void TServerResultHeader::serialise(char* p) const
{
    // Bytes that belong to no field go out as zero, so a header parsed and written again need not
    // equal its source byte for byte.
    std::memset(p, 0, kServerHeaderSize);
    le::put<int32_t>(p, 0, Date);
    le::put<int16_t>(p, 4, Byte4);
    p[6] = char(Format);
    for (int c = 0; c < scr::kResultColumns; ++c) {
        p[7 + c] = char(ColumnOrder[size_t(c)]);
        le::put<uint16_t>(p, size_t(32 + 2 * c), Widths[size_t(c)]);
    }
    p[82] = char(SortColumn);
    p[83] = char(SortDirection);
    le::put<int16_t>(p, 84, DateIndex);
    std::memcpy(p + 104, Display.data(), 20);
    le::put<double>(p, 124, BarDateTime);
    std::memcpy(p + 132, IndicatorIds.data(), 20);
    std::memcpy(p + 152, CriterionIds.data(), 20);
    le::put<uint16_t>(p, 172, Count);
}

int TServerResultHeader::RowCount() const
{
    int n = 0;
    // The bound is tested first so a full table stops at 20 without reading past the array. Ids 5,
    // 9, 0, 7 give 2: rows after a gap are not counted.
    while (n < 20 && IndicatorIds[size_t(n)] != 0 && IndicatorIds[size_t(n)] != 255)
        ++n;
    return n;
}

TServerResultHeader ReadServerResultHeader(const QString& folder, int number, int type)
{
    TServerResultHeader h;
    QFile f(pathOf(folder, ServerResultFileName(number, type)));
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray b = f.read(kServerHeaderSize);
        if (b.size() == kServerHeaderSize)
            h = TServerResultHeader::parse(b.constData());
    }
    return h;
}

bool PassesMarketFilter(int filter, int m, int s, int indexEntry)
{
    // Filters 3 to 5 each pick one section of market 1. Filter 6 restricts market 1 alone: a
    // record of market 2 passes whatever its index entry.
    switch (filter) {
    case 1:
        return m >= 1 && m <= 3;
    case 3:
        return m == 1 && s == 11;
    case 4:
        return m == 1 && s == 12;
    case 5:
        return m == 1 && s == 17;
    case 6:
        return m != 1 || indexEntry == 1;
    default:
        return true;
    }
}

bool ReadResultFile(const QString& folder, int number, int type, bool takeLayout, int marketFilter, int32_t businessDay,
                    TViewerResult& result, const TMessageFn& message)
{
    // Emptied before anything can fail, so a false return leaves no hits, though the previous
    // header and condition number remain.
    result.Hits.clear();
    const QString name = ServerResultFileName(number, type);
    QFile f(pathOf(folder, name));
    if (!f.open(QIODevice::ReadOnly)) {
        show(message, QStringLiteral("ＩＯエラー"), name + QStringLiteral("の読み込みモードオープンに失敗しました"),
             QString(), QString(), 3);
        return false;
    }
    const QByteArray head = f.read(kServerHeaderSize);
    if (head.size() != kServerHeaderSize) {
        show(message, QStringLiteral("ＩＯエラー"), name + QStringLiteral("の読み込みに失敗しました(Header)"),
             QString(), QString(), 3);
        return false;
    }
    const TServerResultHeader h = TServerResultHeader::parse(head.constData());
    // Fields are copied one by one because assigning the whole header would overwrite the layout
    // that must survive when takeLayout is false.
    TServerResultHeader& kept = result.Header;
    result.Condition = number;
    kept.Date = h.Date;
    kept.Byte4 = h.Byte4;
    kept.Format = h.Format;
    kept.SortColumn = h.SortColumn;
    kept.SortDirection = h.SortDirection;
    kept.DateIndex = h.DateIndex;
    kept.Count = h.Count;
    kept.BarDateTime = h.BarDateTime;
    if (takeLayout) {
        kept.ColumnOrder = h.ColumnOrder;
        kept.Widths = h.Widths;
        kept.Display = h.Display;
        kept.IndicatorIds = h.IndicatorIds;
        kept.CriterionIds = h.CriterionIds;
    }
    // Integer division drops a partial last record.
    const qint64 present = (f.size() - kServerHeaderSize) / kServerRecordSize;
    // With a header count of 500 and a file of 27072 bytes, (27072 - 192) / 224 = 120 records are
    // read and the body message follows. This limit applies before the market filter, so fewer
    // hits may be kept.
    const qint64 n = std::min<qint64>({h.Count, present, scr::kMaxHits});
    const QByteArray body = f.read(n * kServerRecordSize);
    const bool today = h.Date == businessDay;
    for (qint64 i = 0; i < n; ++i) {
        const char* p = body.constData() + i * kServerRecordSize;
        scr::THitRecord hit = scr::ParseResultRecord(p);
        if (!PassesMarketFilter(marketFilter, hit.Market, hit.Section, hit.Loan))
            continue;
        // Derived from market and section on each read, replacing whatever the parser left there.
        hit.Kind = uint8_t(scr::DisplayKind(hit.Market, hit.Section));
        std::memcpy(hit.CodeText.data(), p + 168, 4);
        if (hit.ShownDecimals > 4)
            hit.ShownDecimals = 0;
        if (!today)
            hit.LimitMark = 0;
        result.Hits.push_back(hit);
    }
    // A short body: the message, and the hits read so far are shown.
    if (n < std::min<qint64>(h.Count, scr::kMaxHits))
        show(message, QStringLiteral("ＩＯエラー"), name + QStringLiteral("の読み込みに失敗しました(Body)"), QString(),
             QString(), 3);
    return true;
}

QByteArray SerialiseServerRecord(const scr::THitRecord& hit)
{
    QByteArray r(kServerRecordSize, '\0');
    // The code text is copied in after this call, so bytes 168-171 hold it whatever the record
    // writer put there.
    scr::SerialiseResultRecord(hit, r.data());
    std::memcpy(r.data() + 168, hit.CodeText.data(), 4);
    return r;
}

// 1234 gives 234 and 5 gives 5. WriteResultCodeList cuts its file number the same way; the two
// must stay in step, or the number told would not match the file name.
int CodeListNumber(int condition)
{
    return QStringLiteral("%1").arg(condition, 4, 10, QLatin1Char('0')).mid(1, 3).toInt();
}

QByteArray CodeListEntry(const scr::THitRecord& hit)
{
    // Market 9 carries its code text too (its code number is not a listing code).
    QByteArray code(hit.CodeText.data(), 4);
    const int zero = code.indexOf('\0');
    if (zero >= 0)
        code.truncate(zero);
    // Short codes are padded on the left: "130" becomes "0130". With the market digit that makes 5
    // characters, which matters because the result list puts no separator between entries.
    code = code.rightJustified(4, '0');
    return code + (hit.Market == TMarketDigit::Jasdaq     ? '4'
                   : hit.Market == TMarketDigit::Hercules ? '5'
                                                          : char('0' + hit.MarketSlot % 10));
}

bool WriteResultCodeList(const QString& folder, int condition, const TViewerResult& result,
                         const std::vector<int>& markedHits, int gridRows, const TMessageFn& message)
{
    const QString digits = QStringLiteral("%1").arg(condition, 4, 10, QLatin1Char('0'));
    bool ok = false;
    const int nnn = digits.mid(1, 3).toInt(&ok);
    if (!ok || condition < 0 || nnn < 0 || nnn > 999 || gridRows <= 5)
        return false;
    QByteArray text = QByteArray::number(result.Header.Date) + toSjis(result.Title) + "\r\n";
    // A single mark counts as no selection, and the whole list is written.
    if (markedHits.size() < 2) {
        for (const scr::THitRecord& h : result.Hits)
            text += CodeListEntry(h);
    } else {
        for (int i : markedHits)
            if (i >= 0 && size_t(i) < result.Hits.size())
                text += CodeListEntry(result.Hits[size_t(i)]);
    }
    // Only three digits reach the name, so conditions 1234 and 2234 share QVRES234.COD.
    return writeHandOffFile(pathOf(folder, QStringLiteral("QVRES%1.COD").arg(nnn, 3, 10, QLatin1Char('0'))), text,
                            message);
}

// The pointers must not be null. Each line is 7 bytes with its line end, so the file holds at most
// 210; an empty list writes an empty file.
bool WriteBoardCodeFile(const QString& folder, const std::vector<const scr::THitRecord*>& hits,
                        const TMessageFn& message)
{
    QByteArray text;
    int lines = 0;
    for (const scr::THitRecord* h : hits) {
        if (lines == 30)
            break;
        text += CodeListEntry(*h) + "\r\n";
        ++lines;
    }
    return writeHandOffFile(pathOf(folder, QStringLiteral("SCQVCODE.DAT")), text, message);
}

bool SaveResultCsv(const QString& fileName, const std::vector<QStringList>& rows, const std::vector<int>& widths,
                   int codeColumn, const TMessageFn& message)
{
    SinkAdapter sink(message);
    return scr::SaveResultGridCsv(fileName, rows, widths, codeColumn, &sink);
}

} // namespace qv::viewer
