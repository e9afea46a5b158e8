/*
 * Converts the fixed-layout records of the data folder to structs and back, and owns the open
 * files and the running update of that folder. Parse and serialise functions work on raw buffers,
 * TRecordFile moves whole records between buffer and disk, and TScreenData combines both. A stock
 * read goes from the code to its index record, from there to the entry of a market and file slot,
 * and by that entry's RecordNo into the bar file, so the index and bar files must be opened first.
 * A communication run goes through BeginUpdate, staged writes and then CommitUpdate or
 * DiscardUpdate, with CurrentPath naming the version to read meanwhile.
 */
#include "screening/engine/QVSFio.h"

#include "platform/files/CheckedWriter.h"
#include "platform/files/FileGeneration.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"
#include "core/vocabulary/MarketDigit.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qv::scr {

namespace {

// Indexed by file slot minus 1, in step with kCompressed and kKindNames. Slot 4 is the margin
// file, which sits between the monthly and the 5-minute bars.
const char* const kDataFiles[kFileSlots] = {"SCGDAY.DAT", "SCGWEK.DAT", "SCGMON.DAT", "SCGSIN.DAT",
                                            "SCGM05.DAT", "SCGM10.DAT", "SCGM15.DAT", "SCGM30.DAT"};
const char* const kCompressed[kFileSlots] = {"V01REALDAY.CMP", "V01REALWEK.CMP", "V01REALMON.CMP", "V01SHINYOU.CMP",
                                             "V01REALM05.CMP", "V01REALM10.CMP", "V01REALM15.CMP", "V01REALM30.CMP"};
// One name more than there are files: kind 9 has a progress text but no data file, so KindName(9)
// answers while DataFileName(9) gives a null string.
const char16_t* const kKindNames[9] = {u"日足",   u"週足",   u"月足",   u"信用残", u"５分足",
                                       u"10分足", u"15分足", u"30分足", u"業績"};

// Reduces Qt's file error to the IoResult numbers. An OpenError does not tell the cause, so the
// existence of the file decides between access denied and not found; an error not listed here
// counts as a read error.
int ioOf(const QFile& f)
{
    switch (f.error()) {
    case QFileDevice::NoError:
        return IoOk;
    case QFileDevice::OpenError:
        return f.exists() ? IoAccessDenied : IoFileNotFound;
    case QFileDevice::PermissionsError:
        return IoAccessDenied;
    case QFileDevice::WriteError:
    case QFileDevice::ResizeError:
        return IoWriteError;
    default:
        return IoReadError;
    }
}

} // namespace

QString DataFileName(int fileSlot)
{
    return fileSlot >= 1 && fileSlot <= kFileSlots ? QString::fromLatin1(kDataFiles[fileSlot - 1]) : QString();
}
QString CompressedFileName(int fileSlot)
{
    return fileSlot >= 1 && fileSlot <= kFileSlots ? QString::fromLatin1(kCompressed[fileSlot - 1]) : QString();
}
QString KindName(int fileSlot)
{
    return fileSlot >= 1 && fileSlot <= 9 ? QString::fromUtf16(kKindNames[fileSlot - 1]) : QString();
}
// Steps over the margin slot, which is no bar kind: 3 stays 3, 4 becomes 5 and 7 becomes 8. The
// range is not checked here; kind 8 gives 9, which ReadStockRecords refuses.
int BarKindToFileSlot(int barKind) { return barKind > 3 ? barKind + 1 : barKind; }

int MarketToSlot(int market)
{
    switch (market) {
    case MarketNumber(TMarketDigit::Hercules):
        return 2;
    case MarketNumber(TMarketDigit::Jasdaq):
        return 3;
    default:
        // Caps from above only: 4 becomes 3, while 0 or a negative number passes through and is
        // refused by the slot check in ReadStockRecords.
        return std::min(market, 3);
    }
}

// ---- records

TStockIndexEntry TStockIndexEntry::parse(const char* p)
{
    // The 32-bit and 16-bit fields lie at odd offsets such as 5, 15 and 21, so they are read
    // byte-wise at fixed positions instead of laying the struct over the buffer. The offsets must
    // stay equal to those in serialise.
    TStockIndexEntry e;
    e.RecordNo = le::u16(p, 0);
    e.Count = le::i16(p, 2);
    e.VolumeExp = uint8_t(p[4]);
    e.Time = le::u16(p, 5);
    e.Market = uint8_t(p[7]);
    e.Section = uint8_t(p[8]);
    e.Loan = uint8_t(p[9]);
    e.Type = uint8_t(p[10]);
    e.Class = uint8_t(p[11]);
    e.Group = uint8_t(p[12]);
    e.Class1 = uint8_t(p[13]);
    e.Class2 = uint8_t(p[14]);
    e.Dividend = le::i32(p, 15);
    e.Decimals = uint8_t(p[19]);
    e.ShownDecimals = uint8_t(p[20]);
    e.Extra = le::i32(p, 21);
    e.ExtraByte = uint8_t(p[25]);
    return e;
}

// Writes each of the 26 bytes, so the target needs no clearing beforehand.
void TStockIndexEntry::serialise(char* p) const
{
    le::put<uint16_t>(p, 0, RecordNo);
    le::put<int16_t>(p, 2, Count);
    p[4] = char(VolumeExp);
    le::put<uint16_t>(p, 5, Time);
    p[7] = char(Market);
    p[8] = char(Section);
    p[9] = char(Loan);
    p[10] = char(Type);
    p[11] = char(Class);
    p[12] = char(Group);
    p[13] = char(Class1);
    p[14] = char(Class2);
    le::put<int32_t>(p, 15, Dividend);
    p[19] = char(Decimals);
    p[20] = char(ShownDecimals);
    le::put<int32_t>(p, 21, Extra);
    p[25] = char(ExtraByte);
}

TStockIndexRecord InitStockIndexRecord()
{
    // The member defaults already describe empty entries and splits; the name alone would start as
    // zero bytes and needs its blanks.
    TStockIndexRecord r;
    r.Name.fill(' ');
    return r;
}

QString TStockIndexRecord::name() const { return fromSjis(Name.data(), 12); }
// Copies exactly 12 bytes and looks for no terminator, so the source must hold that many.
void TStockIndexRecord::setName(const char* name12) { std::memcpy(Name.data(), name12, 12); }

TStockIndexRecord TStockIndexRecord::parse(const char* p)
{
    TStockIndexRecord r;
    // Market block first, then entry: m = 1, k = 3 starts at 208 + 78 = 286. Three blocks of 208
    // bytes end at 624, where the name begins.
    for (int m = 0; m < kMarketSlots; ++m)
        for (int k = 0; k < kFileSlots; ++k)
            r.Entry[m][k] = TStockIndexEntry::parse(p + m * kMarketBlockSize + k * kIndexEntrySize);
    std::memcpy(r.Name.data(), p + kIndexNameOffset, 12);
    // Twenty entries of 9 bytes from offset 636 end at 816, exactly the record size.
    for (int s = 0; s < kMaxSplits; ++s) {
        const char* q = p + kIndexSplitOffset + s * kSplitEntrySize;
        r.Split[s] = {le::i32(q, 0), le::i32(q, 4), uint8_t(q[8])};
    }
    return r;
}

// Entries, name and splits together cover all 816 bytes without a gap, so old buffer content
// cannot survive.
void TStockIndexRecord::serialise(char* p) const
{
    for (int m = 0; m < kMarketSlots; ++m)
        for (int k = 0; k < kFileSlots; ++k)
            Entry[m][k].serialise(p + m * kMarketBlockSize + k * kIndexEntrySize);
    std::memcpy(p + kIndexNameOffset, Name.data(), 12);
    for (int s = 0; s < kMaxSplits; ++s) {
        char* q = p + kIndexSplitOffset + s * kSplitEntrySize;
        le::put<int32_t>(q, 0, Split[s].Date);
        le::put<int32_t>(q, 4, Split[s].Ratio);
        q[8] = char(Split[s].WeekEnd);
    }
}

QByteArray TStockIndexRecord::bytes() const
{
    QByteArray b(kIndexRecordSize, 0);
    serialise(b.data());
    return b;
}

std::vector<TStoredBar> ParseBarRecord(const char* p)
{
    // The result has 500 items whatever the stock's history; places after the last real bar come
    // back as zeros, so the vector's size does not tell the number of bars.
    std::vector<TStoredBar> out(kMaxBars);
    for (int i = 0; i < kMaxBars; ++i) {
        const char* q = p + i * kStoredBarSize;
        out[size_t(i)] = {le::u32(q, 0), le::u32(q, 4), le::u32(q, 8), le::u32(q, 12), le::u32(q, 16)};
    }
    return out;
}

void SerialiseBarRecord(const std::vector<TStoredBar>& bars, char* p)
{
    // Clearing first gives a short list its zero tail. A list longer than 500 is cut at the end,
    // which drops the oldest bars because item 0 is the newest.
    std::memset(p, 0, kBarRecordSize);
    const size_t n = std::min(bars.size(), size_t(kMaxBars));
    for (size_t i = 0; i < n; ++i) {
        char* q = p + i * kStoredBarSize;
        le::put(q, 0, bars[i].Open);
        le::put(q, 4, bars[i].High);
        le::put(q, 8, bars[i].Low);
        le::put(q, 12, bars[i].Close);
        le::put(q, 16, bars[i].Volume);
    }
}

std::vector<TStoredMargin> ParseMarginRecord(const char* p)
{
    std::vector<TStoredMargin> out(kMaxBars);
    for (int i = 0; i < kMaxBars; ++i)
        out[size_t(i)] = {le::i32(p, size_t(i) * 8), le::i32(p, size_t(i) * 8 + 4)};
    return out;
}

void SerialiseMarginRecord(const std::vector<TStoredMargin>& points, char* p)
{
    // Same rule as for bars: zeros behind a short list, and points past the 500th are dropped.
    std::memset(p, 0, kMarginRecordSize);
    const size_t n = std::min(points.size(), size_t(kMaxBars));
    for (size_t i = 0; i < n; ++i) {
        le::put(p, i * 8, points[i].Sell);
        le::put(p, i * 8 + 4, points[i].Buy);
    }
}

TDateTable TDateTable::parse(const char* p)
{
    TDateTable t;
    // Row after row without padding: the newest date of slot 2 (k = 1, i = 0) is at byte 500 * 4 =
    // 2000.
    for (int k = 0; k < kFileSlots; ++k)
        for (int i = 0; i < kMaxBars; ++i)
            t.Row[size_t(k)][size_t(i)] = le::i32(p, size_t(k * kMaxBars + i) * 4);
    return t;
}

void TDateTable::serialise(char* p) const
{
    for (int k = 0; k < kFileSlots; ++k)
        for (int i = 0; i < kMaxBars; ++i)
            le::put<int32_t>(p, size_t(k * kMaxBars + i) * 4, Row[size_t(k)][size_t(i)]);
}

// ---- record files

bool TRecordFile::open(const QString& path, int recordSize, Mode mode)
{
    // An object can be opened again on another file; the earlier one is closed first.
    close();
    // A size below 1 is raised to 1 because recordCount divides by it.
    recordSize_ = std::max(recordSize, 1);
    file_.setFileName(path);
    QIODevice::OpenMode m = mode == ReadShared  ? QIODevice::ReadOnly
                            : mode == ReadWrite ? QIODevice::ReadWrite
                                                : (QIODevice::ReadWrite | QIODevice::Truncate);
    // Qt's ReadWrite would create a missing file, so its absence is reported here before the open;
    // only the Create mode may make a new file.
    if (mode == ReadWrite && !file_.exists()) {
        io_ = IoFileNotFound;
        return false;
    }
    if (!file_.open(m)) {
        io_ = ioOf(file_);
        return false;
    }
    io_ = IoOk;
    return true;
}

void TRecordFile::close()
{
    if (file_.isOpen())
        file_.close();
}

// The division rounds down, so an incomplete record at the end is not counted.
qint64 TRecordFile::recordCount() const { return file_.isOpen() ? file_.size() / recordSize_ : 0; }

bool TRecordFile::read(qint64 recordNo, char* buffer)
{
    if (!file_.isOpen()) {
        io_ = IoNotOpen;
        return false;
    }
    // Record numbers start at 0. A number past the end reads fewer bytes than a record and fails
    // as IoReadError; after a failure the buffer may hold part of a record and must not be used.
    if (recordNo < 0 || !file_.seek(recordNo * recordSize_) || file_.read(buffer, recordSize_) != recordSize_) {
        io_ = IoReadError;
        return false;
    }
    io_ = IoOk;
    return true;
}

bool TRecordFile::write(qint64 recordNo, const char* buffer)
{
    files::writePoint("record");
    if (!file_.isOpen()) {
        io_ = IoNotOpen;
        return false;
    }
    // Success means that QFile took the bytes into its buffer. A disk error can still surface
    // later, so a caller that needs certainty also checks flush.
    if (recordNo < 0 || !file_.seek(recordNo * recordSize_) || file_.write(buffer, recordSize_) != recordSize_) {
        io_ = IoWriteError;
        return false;
    }
    io_ = IoOk;
    return true;
}

// The count is the number of the next free record. On a closed file the count is 0 and write then
// fails with IoNotOpen; an incomplete record at the end is overwritten.
bool TRecordFile::append(const char* buffer) { return write(recordCount(), buffer); }

bool TRecordFile::flush()
{
    if (!file_.isOpen())
        return true;
    if (!file_.flush()) {
        io_ = IoWriteError;
        return false;
    }
    return true;
}

qint64 FileSizeOf(const QString& path)
{
    QFile f(path);
    // The open decides, so a file that exists but cannot be read also gives -1, unlike
    // sizeOrMissing, which asks for existence.
    return f.open(QIODevice::ReadOnly) ? f.size() : -1;
}

// ---- the data unit

TScreenData::TScreenData(const QString& dataFolder, TMessageSink* sink)
    : folder_(dataFolder.endsWith(u'/') || dataFolder.isEmpty() ? dataFolder : dataFolder + u'/'), sink_(sink)
{
}

TScreenData::~TScreenData()
{
    CloseStockIndexFile();
    // Passing slot 4 closes slots 8 and 4, and the margin file is closed on each pass; closing a
    // closed file does nothing.
    for (int k = 1; k <= kFileSlots; ++k)
        CloseBarFiles(k);
    CloseHomePageFile();
}

void TScreenData::ShowIoError(const QString& text, const QString& line2)
{
    // Without a sink the notice is dropped, so callers must still report failure through their
    // return value.
    if (sink_)
        sink_->ShowInfoMessage(QStringLiteral("ＩＯエラー"), text, line2, QString(), 3, true);
}

namespace {

// A full disk, or the user's quota on it.
constexpr int kNoRoomErrors[] = {ENOSPC, EDQUOT};

} // namespace

QString TScreenData::ShowWriteFailure(const QString& path, const QString& reason)
{
    WriteResult r;
    r.ok = false;
    r.message = reason;
    // Recovers the error number by looking for the system's own wording in the reason. This
    // depends on the reason holding the same text that strerror gives now; without a match the
    // failure takes the plain I/O error branch.
    for (int e : kNoRoomErrors)
        if (reason.contains(QString::fromLocal8Bit(std::strerror(e))))
            r.errorNumber = e;
    return ShowWriteFailure(path, r);
}

QString TScreenData::ShowWriteFailure(const QString& path, const WriteResult& result)
{
    if (std::find(std::begin(kNoRoomErrors), std::end(kNoRoomErrors), result.errorNumber) != std::end(kNoRoomErrors)) {
        const QString what = QStringLiteral("ディスクの空き容量が足りないため、データを更新できませんでした。");
        if (sink_)
            sink_->ShowInfoMessage(
                QStringLiteral("ディスク容量不足"), what, QStringLiteral("データベースは更新前のまま残っています。"),
                QStringLiteral("空き容量を増やしてから、もう一度通信処理を行ってください。"), 3, true);
        return what;
    }
    const QString what = path + QStringLiteral("の書き込みに失敗しました");
    ShowIoError(what, result.message);
    return what;
}

// On false the table in memory stays as it was, since it is cleared only after the file has opened
// and proved non-empty.
bool TScreenData::LoadCodeNameTable()
{
    QFile f(path(QStringLiteral("allcodename.dat")));
    if (!f.open(QIODevice::ReadOnly) || f.size() <= 0)
        return false;
    // The table holds 6000 records; a longer file is read up to that.
    const qint64 n = std::min<qint64>(f.size() / kCodeNameRecSize, kMaxCodeNames);
    const QByteArray bytes = f.read(n * kCodeNameRecSize);
    CodeNames.clear();
    // Counts from the bytes really read, so a short read yields fewer records and a partial one is
    // ignored.
    for (qint64 i = 0; i + 1 <= bytes.size() / kCodeNameRecSize; ++i)
        CodeNames.push_back(TCodeNameRec::parse(bytes.constData() + i * kCodeNameRecSize));
    return true;
}

// Keeps the order of CodeNames, which matters because LookupCodeName and CodeText take the first
// record with a matching number.
WriteResult TScreenData::SaveCodeNameTable()
{
    QByteArray bytes(qsizetype(CodeNames.size()) * kCodeNameRecSize, 0);
    for (size_t i = 0; i < CodeNames.size(); ++i)
        CodeNames[i].serialise(bytes.data() + i * kCodeNameRecSize);
    return writeFileChecked(path(QStringLiteral("allcodename.dat")), bytes);
}

std::array<char, 12> TScreenData::LookupCodeName(int code) const
{
    for (const auto& r : CodeNames) {
        if (r.CodeNo() == code) {
            std::array<char, 12> name;
            std::copy_n(r.NameBytes().data(), name.size(), name.begin());
            return name;
        }
    }
    std::array<char, 12> blank;
    blank.fill(' ');
    return blank;
}

QString TScreenData::CodeText(int code) const
{
    for (const auto& r : CodeNames)
        if (r.CodeNo() == code)
            return QString::fromLatin1(r.CodeTextBytes());
    // Pads to four digits: 42 becomes 0042.
    return QStringLiteral("%1").arg(code, 4, 10, QLatin1Char('0'));
}

int TScreenData::LookupCodeNumber(const QString& text) const
{
    // Brings the text to exactly four bytes to match the stored code text: a shorter text is
    // filled with zero bytes, a longer one is cut, so 13010 is looked up as 1301.
    const QByteArray t = text.toLatin1().leftJustified(4, '\0', true);
    int best = 0;
    for (const auto& r : CodeNames) {
        const int code = r.CodeNo();
        // The lowest matching number wins whatever the table order. 0 can stand for none because
        // valid codes start at 1301.
        if (code >= kFirstCode && code <= kLastCode && r.CodeTextBytes() == t && (best == 0 || code < best))
            best = code;
    }
    return best;
}

void TScreenData::LoadMarketSectionList()
{
    // Reset before the open, so sections of an earlier load do not remain when the file is
    // missing.
    std::fill(Sections.begin(), Sections.end(), uint8_t(255));
    QFile f(path(QStringLiteral("CMLST.DAT")));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray b = f.readAll();
    // Each record is a 4-byte code and one section byte. A partial record at the end and codes
    // outside 1301-9999 are skipped; when a code repeats, the last record counts.
    for (qsizetype o = 0; o + kSectionRecSize <= b.size(); o += kSectionRecSize) {
        const int32_t code = le::i32(b.constData(), size_t(o));
        if (code >= kFirstCode && code <= kLastCode)
            Sections[size_t(code - kFirstCode)] = uint8_t(b[o + 4]);
    }
}

void TScreenData::ReadKrDateFile()
{
    Calendar.clear();
    QStringList lines;
    if (!readSjisLines(path(QStringLiteral("QVSKRDATE.txt")), lines))
        return;
    for (const QString& line : lines) {
        if (int(Calendar.size()) >= kMaxCalendarEntries)
            break;
        TKrDate d;
        // Columns 1-8 are the date, column 9 the week flag and column 10 the month flag. A date
        // that is no number becomes 0 and the line still takes an entry.
        d.Date = line.left(8).trimmed().toInt();
        d.WeekStart = line.mid(8, 1) == u"1" ? 1 : 0;
        d.MonthStart = line.mid(9, 1) == u"1" ? 1 : 0;
        Calendar.push_back(d);
    }
}

bool TScreenData::ReadDateTable()
{
    TRecordFile f;
    QByteArray b(kDateTableSize, 0);
    if (!f.open(path(QStringLiteral("SCGDATE.DAT")), kDateTableSize, TRecordFile::ReadShared)) {
        ShowIoError(path(QStringLiteral("SCGDATE.DAT")) + QStringLiteral("のオープンに失敗しました"));
        return false;
    }
    // The whole table is read as one 16000-byte record, so a shorter file fails here and Dates
    // keeps its former content.
    if (!f.read(0, b.data()))
        return false;
    Dates = TDateTable::parse(b.constData());
    return true;
}

bool TScreenData::OpenStockIndexFile()
{
    if (index_.isOpen())
        return true;
    if (!index_.open(path(QStringLiteral("SCGIDX.DAT")), kIndexRecordSize, TRecordFile::ReadShared)) {
        ShowIoError(path(QStringLiteral("SCGIDX.DAT")) + QStringLiteral("のオープンに失敗しました"));
        return false;
    }
    return true;
}

bool TScreenData::CloseStockIndexFile()
{
    index_.close();
    return true;
}

bool TScreenData::OpenBarFiles(int fileSlot)
{
    // Slot 4 and numbers outside 1-7 fall to slot 8. CloseBarFiles must use the same mapping, or a
    // file opened here would stay open.
    const int k = (fileSlot >= 1 && fileSlot <= 7 && fileSlot != kMarginSlot) ? fileSlot : 8;
    bool ok = true;
    // The margin file is opened with each bar file, and the loop goes on after a failure so that
    // both files can be reported.
    for (int slot : {k, kMarginSlot}) {
        TRecordFile& f = data_[slot - 1];
        if (f.isOpen())
            continue;
        const QString p = path(DataFileName(slot));
        if (!f.open(p, slot == kMarginSlot ? kMarginRecordSize : kBarRecordSize, TRecordFile::ReadShared)) {
            ShowIoError(p + QStringLiteral("のオープンに失敗しました"));
            ok = false;
        }
    }
    return ok;
}

void TScreenData::CloseBarFiles(int fileSlot)
{
    const int k = (fileSlot >= 1 && fileSlot <= 7 && fileSlot != kMarginSlot) ? fileSlot : 8;
    data_[k - 1].close();
    // The margin file is shared by the slots, so closing one slot also takes it from another that
    // is still open.
    data_[kMarginSlot - 1].close();
}

bool TScreenData::ReadStockIndexRecord(TStockIndexRecord& record, int code)
{
    if (code < kFirstCode || code > kLastCode)
        return false;
    char buf[kIndexRecordSize];
    // The index has one record per code in code order, so the position needs no search: code 2000
    // is record 699, at byte 699 * 816 = 570384.
    if (!index_.read(code - kFirstCode, buf))
        return false;
    record = TStockIndexRecord::parse(buf);
    return true;
}

bool TScreenData::ReadStockRecords(TStockIndexRecord& index, std::vector<TStoredBar>& bars,
                                   std::vector<TStoredMargin>& margin, int barKind, bool withMargin, int marketSlot,
                                   int code)
{
    if (marketSlot < 1 || marketSlot > kMarketSlots)
        return false;
    // The index record is filled even when the call later returns false because the stock has no
    // data of this kind.
    const bool indexRead = ReadStockIndexRecord(index, code);
    const int slot = BarKindToFileSlot(barKind);
    if (!indexRead || slot < 1 || slot > kFileSlots)
        return false;
    const TStockIndexEntry& e = index.at(marketSlot, slot);
    // No data record for this market and bar kind: an ordinary case, so it returns false without a
    // message.
    if (e.RecordNo == kNoRecord)
        return false;
    // One buffer per reading thread: a read fills it whole or fails, so nothing of the last stock shows.
    thread_local std::vector<char> buf(kBarRecordSize);
    TRecordFile& f = data_[slot - 1];
    if (!f.read(e.RecordNo, buf.data())) {
        ShowIoError(
            folder_ + DataFileName(slot) + QStringLiteral("の読み込みに失敗しました") + QString::number(f.ioResult()),
            QString::number(code));
        return false;
    }
    bars = ParseBarRecord(buf.data());
    const TStockIndexEntry& m = index.at(marketSlot, kMarginSlot);
    // When margin is not asked for or the stock has none, the caller's vector is left untouched; a
    // caller reusing it must clear it between stocks.
    if (withMargin && m.RecordNo != kNoRecord) {
        thread_local std::vector<char> mb(kMarginRecordSize);
        if (!data_[kMarginSlot - 1].read(m.RecordNo, mb.data()))
            return false;
        margin = ParseMarginRecord(mb.data());
    }
    return true;
}

bool TScreenData::OpenHomePageFile()
{
    if (homePage_.isOpen())
        return true;
    homePage_.setFileName(path(QStringLiteral("HOMEPAGE.DAT")));
    return homePage_.open(QIODevice::ReadOnly);
}

void TScreenData::CloseHomePageFile()
{
    if (homePage_.isOpen())
        homePage_.close();
}

QString TScreenData::LookupHomePage(const QString& codeText)
{
    if (codeText.isEmpty() || codeText[0] < u'1' || codeText[0] > u'9' || !homePage_.isOpen())
        return {};
    const QByteArray key = toSjis(codeText.left(4));
    // Each lookup scans from the start, as the file position is left wherever the last one
    // stopped.
    homePage_.seek(0);
    QByteArray pending;
    for (;;) {
        const QByteArray block = homePage_.read(1024);
        pending += block;
        qsizetype start = 0;
        qsizetype end;
        // Takes complete lines out of pending. Once the file is exhausted, an empty block lets the
        // remaining text count as a line even without a line end.
        while ((end = pending.indexOf("\r\n", start)) >= 0 || (block.isEmpty() && start < pending.size())) {
            if (end < 0)
                end = pending.size();
            const QByteArray line = pending.mid(start, end - start);
            start = end + 2;
            // Bytes 0-3 are the code and byte 4 is skipped; at most 252 bytes after it are
            // returned.
            if (line.left(4) == key)
                return fromSjis(line.mid(5, 252));
        }
        // Carries an unfinished line into the next block, including a line end split between two
        // blocks. The bound is needed because start may lie 2 past the end after the last line.
        pending = pending.mid(std::min(start, pending.size()));
        if (block.isEmpty())
            return {};
    }
}

bool TScreenData::UpgradeStockIndexFile()
{
    const QString idx = path(QStringLiteral("SCGIDX.DAT"));
    const QString tes = path(QStringLiteral("SCGIDX.TES"));
    // The size identifies the old layout: 8699 * 552 = 4801848 bytes. A converted file has 8699 *
    // 816 bytes, so a second call leaves it alone.
    if (!QFileInfo::exists(idx) || QFileInfo(idx).size() != kOldIndexFileSize)
        return false;
    QFile in(idx);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray old = in.readAll();
    in.close();
    if (old.size() != kOldIndexFileSize)
        return false;
    QByteArray out(qsizetype(kCodeCount) * kIndexRecordSize, 0);
    for (int i = 0; i < kCodeCount; ++i) {
        const char* o = old.constData() + qsizetype(i) * kOldIndexRecordSize;
        char* n = out.data() + qsizetype(i) * kIndexRecordSize;
        // Gives the fields that the old layout lacks their empty values before the old bytes are
        // laid over them.
        InitStockIndexRecord().serialise(n);
        for (int m = 0; m < kMarketSlots; ++m)
            for (int k = 0; k < kFileSlots; ++k) {
                char* e = n + m * kMarketBlockSize + k * kIndexEntrySize;
                // The old 15 bytes match offsets 0-14 of the new entry, RecordNo to Class2, so a
                // plain copy is enough. The last old entry starts at 23 * 15 = 345 and ends at
                // 360, the old name offset.
                std::memcpy(e, o + (m * kFileSlots + k) * kOldIndexEntrySize, kOldIndexEntrySize);
                // Dividend lies beyond the copied bytes and would otherwise stay 0, which reads as
                // a real value instead of none.
                le::put<int32_t>(e, 15, kNoValue);
            }
        std::memcpy(n + kIndexNameOffset, o + kOldIndexNameOffset, 12);
        std::memcpy(n + kIndexSplitOffset, o + kOldIndexSplitOffset, kMaxSplits * kSplitEntrySize);
    }
    // The new index is complete on disk before it replaces the old one.
    QFile::remove(tes);
    return writeFileChecked(idx, out).ok;
}

void TScreenData::ResetReceivedData()
{
    QStringList names;
    for (int k = 1; k <= kFileSlots; ++k)
        names << DataFileName(k);
    names << QStringLiteral("SCRVDATE.DAT") << QStringLiteral("SCGDATE.DAT") << QStringLiteral("SCGIDX.DAT")
          << QStringLiteral("SCVWEK.DAT") << QStringLiteral("SCVMON.DAT") << QStringLiteral("allcodename.dat")
          << QStringLiteral("V01SCG_GSIDX.DAT") << QStringLiteral("V01SCGZAIMU.DAT")
          << QStringLiteral("V01SCGKESSAN.DAT");
    // The handles are released before the files behind them are deleted.
    CloseStockIndexFile();
    for (int k = 1; k <= kFileSlots; ++k)
        CloseBarFiles(k);
    // Whatever a running update staged goes; the deletions switch as one step too, so a kill
    // cannot leave receive dates that name files already deleted.
    DiscardUpdate();
    files::FileGeneration::Recover(folder_, QString::fromLatin1(kUpdateTag));
    files::FileGeneration reset(folder_, QString::fromLatin1(kUpdateTag));
    for (const QString& n : names)
        reset.remove(n);
    // If the joint switch fails, the files are deleted one by one, so the reset is still
    // attempted.
    if (!reset.commit())
        for (const QString& n : names)
            QFile::remove(path(n));
    // The table came from one of the deleted files and must not outlive it.
    CodeNames.clear();
}

void TScreenData::BeginUpdate()
{
    // A second call joins the running update instead of discarding what it has staged.
    if (update_)
        return;
    // Leftovers of an earlier run carry the same tag, so they are settled before new files are
    // staged under those names.
    files::FileGeneration::Recover(folder_, QString::fromLatin1(kUpdateTag));
    update_ = std::make_unique<files::FileGeneration>(folder_, QString::fromLatin1(kUpdateTag));
}

bool TScreenData::CommitUpdate()
{
    if (!update_)
        return true;
    // Taken out of the member first, so the update counts as ended and CurrentPath names the live
    // files whatever the result.
    std::unique_ptr<files::FileGeneration> g = std::move(update_);
    if (g->commit())
        return true;
    // The text is copied before g goes, and g goes before Recover works on the files of the same
    // tag.
    const QString why = g->error();
    g.reset();
    // A switch stopped half way is finished from its journal (else the old files stayed).
    files::FileGeneration::Recover(folder_, QString::fromLatin1(kUpdateTag));
    ShowIoError(folder_ + QStringLiteral("のデータ更新に失敗しました"), why);
    return false;
}

void TScreenData::DiscardUpdate() { update_.reset(); }

QString TScreenData::CurrentPath(const QString& name) const
{
    return update_ ? update_->currentPath(name) : path(name);
}

namespace {

qint64 sizeOrMissing(const QString& path)
{
    // Missing gives -1 and empty gives 0, a difference the exact-size checks below depend on.
    const QFileInfo i(path);
    return i.exists() ? i.size() : -1;
}

} // namespace

bool TScreenData::RecoverInterruptedUpdate()
{
    DiscardUpdate();
    QString why;
    if (files::FileGeneration::Recover(folder_, QString::fromLatin1(kUpdateTag), &why) ==
        files::FileGeneration::RecoverResult::Failed) {
        ShowIoError(folder_ + QStringLiteral("のデータ更新に失敗しました"), why);
        // True here means that nothing was reset, not that recovery succeeded; the files are kept
        // as they are.
        return true;
    }
    // Files of whole records only; a database another program left cut short is received again.
    bool fits = true;
    for (int k = 1; k <= kFileSlots; ++k) {
        // A missing file counts as empty and passes, while a bar file of 25000 bytes fails because
        // it ends inside its third record.
        const qint64 n = std::max<qint64>(sizeOrMissing(path(DataFileName(k))), 0);
        fits = fits && n % (k == kMarginSlot ? kMarginRecordSize : kBarRecordSize) == 0;
    }
    for (const char* base : {"SCVWEK.DAT", "SCVMON.DAT"})
        fits = fits && std::max<qint64>(sizeOrMissing(path(QString::fromLatin1(base))), 0) % 4 == 0;
    const qint64 dates = sizeOrMissing(path(QStringLiteral("SCGDATE.DAT")));
    fits = fits && (dates < 0 || dates == kDateTableSize);
    const qint64 idx = sizeOrMissing(path(QStringLiteral("SCGIDX.DAT")));
    // The old layout's size is accepted too, since UpgradeStockIndexFile can still convert such a
    // file.
    fits = fits && (idx < 0 || idx == qint64(kCodeCount) * kIndexRecordSize || idx == kOldIndexFileSize);
    if (fits)
        return true;
    ResetReceivedData();
    return false;
}

QStringList TScreenData::ReadReceiveDates() const
{
    QStringList lines;
    // Reads the staged dates while an update runs, so a run sees what it has written itself.
    readSjisLines(CurrentPath(QStringLiteral("SCRVDATE.DAT")), lines);
    QStringList out;
    // Gives 12 entries whatever the file holds: a line under 10 characters becomes zeros, lines
    // after the twelfth are ignored.
    for (int i = 0; i < 12; ++i)
        out << (i < lines.size() && lines[i].size() >= 10 ? lines[i] : QStringLiteral("0000000000"));
    return out;
}

bool TScreenData::WriteReceiveDates(const QStringList& lines) const
{
    if (!update_)
        return writeSjisLines(path(QStringLiteral("SCRVDATE.DAT")), lines).ok();
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += toSjis(line) + "\r\n";
    // Staged with the data files, so the dates go live in the same switch; written directly, they
    // could claim data that a stopped run never delivered.
    return update_->write(QStringLiteral("SCRVDATE.DAT"), bytes);
}

} // namespace qv::scr
