/*
 * Keeps search hits in files of the data folder and reads them back: numbered result files, the
 * code lists beside them, and swap files that hold a whole search with its header. TResultStore
 * works on its shared Hits and Search; saving writes them out, and loading a result or swap file
 * clears Hits before anything is read. The parse and serialise functions fix the byte layouts by
 * literal offsets, so a change on one side needs the same change on the other. Code texts are
 * looked up again on loading. A failed write is shown through the message sink, if there is one,
 * and returns false.
 */
#include "screening/engine/ResultFiles.h"

#include "platform/files/CheckedWriter.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"
#include "core/vocabulary/MarketDigit.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv::scr {

namespace {

// A Shift-JIS short string (length byte + up to max bytes) from text cut at a whole character.
template <size_t N>
void putShortString(std::array<char, N>& field, const QString& text)
{
    // One byte of the field is the length, so a 13-byte field takes 12 bytes of text, or six
    // double-byte characters. Clearing the field first keeps remains of a longer earlier text out
    // of the file.
    const QByteArray b = toSjis(sjisCut(text, int(N) - 1));
    field.fill(0);
    field[0] = char(b.size());
    std::memcpy(field.data() + 1, b.constData(), size_t(b.size()));
}

template <size_t N>
QString shortString(const std::array<char, N>& field)
{
    // The length byte may come from a damaged file; limiting it to the field keeps the read
    // inside, so a length of 200 in a 13-byte field reads 12 bytes.
    const int n = std::min<int>(uint8_t(field[0]), int(N) - 1);
    return fromSjis(field.data() + 1, n);
}

// Pads to three digits, so 7 gives "QVRSL007.RSL". Three is a minimum width: 1000 would give a
// four-digit name, which is why the writers of new files refuse numbers above 999.
QString numbered(const char* prefix, int number, const char* ext)
{
    return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')) +
           QString::fromLatin1(ext);
}

} // namespace

// Sections 11 to 17 of markets 1 to 3 have kinds of their own, and other sections share the
// market's base kind: market 1 with section 12 gives 23, with section 3 it gives 2. An unlisted
// market gives 0.
int DisplayKind(int m, int s)
{
    const bool mid = s >= 11 && s <= 17;
    switch (m) {
    case 1:
        return mid ? s + 11 : 2;
    case 2:
        return mid ? s + 42 : 32;
    case 3:
        return mid ? s + 63 : 53;
    case 5:
        return 30;
    case 9:
        if (s == 14)
            return 123;
        if (s == 255)
            return 89;
        // Section 166 gives 255, the largest value the one-byte Kind can hold; higher sections
        // stay at 255 instead of wrapping round.
        return s < 167 ? s + 89 : 255;
    default:
        return 0;
    }
}

QString THitRecord::name() const { return shortString(Name); }
void THitRecord::setName(const QString& name) { putShortString(Name, name); }

// Reads the swap file's record. The fields follow each other without padding, so the 20 six-byte
// values starting at 27 end at 147, where LimitMark begins. The caller must provide a whole
// record, as nothing is checked here.
THitRecord THitRecord::parse(const char* p)
{
    THitRecord h;
    h.Time = le::u32(p, 0);
    h.HitNo = le::u16(p, 4);
    h.Code = le::u16(p, 6);
    h.MarketSlot = uint8_t(p[8]);
    h.Market = uint8_t(p[9]);
    h.Section = uint8_t(p[10]);
    h.Kind = uint8_t(p[11]);
    std::memcpy(h.Name.data(), p + 12, 13);
    h.Loan = uint8_t(p[25]);
    h.Group = uint8_t(p[26]);
    for (int i = 0; i < kConditionColumns; ++i)
        std::memcpy(h.Values[size_t(i)].data(), p + 27 + i * 6, 6);
    h.LimitMark = uint8_t(p[147]);
    h.CloseAtLimit = uint8_t(p[148]);
    h.ShownDecimals = uint8_t(p[149]);
    std::memcpy(h.CodeText.data(), p + 150, 4);
    return h;
}

// The buffer is not cleared first. That works because the fields cover bytes 0 to 153 without a
// gap; a field that is dropped or moved would leave old bytes behind.
void THitRecord::serialise(char* p) const
{
    le::put<uint32_t>(p, 0, Time);
    le::put<uint16_t>(p, 4, HitNo);
    le::put<uint16_t>(p, 6, Code);
    p[8] = char(MarketSlot);
    p[9] = char(Market);
    p[10] = char(Section);
    p[11] = char(Kind);
    std::memcpy(p + 12, Name.data(), 13);
    p[25] = char(Loan);
    p[26] = char(Group);
    for (int i = 0; i < kConditionColumns; ++i)
        std::memcpy(p + 27 + i * 6, Values[size_t(i)].data(), 6);
    p[147] = char(LimitMark);
    p[148] = char(CloseAtLimit);
    p[149] = char(ShownDecimals);
    std::memcpy(p + 150, CodeText.data(), 4);
}

// Fields are taken as stored, without checks or conversion. ReadResultHeader adds the adjustments
// for older formats, while UpdateResultFileLayout needs the raw values.
TResultFileHeader TResultFileHeader::parse(const char* p)
{
    TResultFileHeader h;
    h.Date = le::i32(p, 0);
    h.Count = le::u16(p, 4);
    h.Format = uint8_t(p[6]);
    for (int c = 0; c < kResultColumns; ++c) {
        h.ColumnOrder[size_t(c)] = uint8_t(p[7 + c]);
        h.Widths[size_t(c)] = le::u16(p, size_t(32 + 2 * c));
    }
    h.SortColumn = uint8_t(p[82]);
    h.SortDirection = uint8_t(p[83]);
    h.DateIndex = le::u16(p, 84);
    std::memcpy(h.Options.data(), p + 86, 18);
    std::memcpy(h.Highlight.data(), p + 104, 20);
    h.BarDateTime = le::f64(p, 124);
    h.Rewritten = uint8_t(p[160]) == 255;
    return h;
}

void TResultFileHeader::serialise(char* p) const
{
    std::memset(p, 0, kResultHeaderSize);
    le::put<int32_t>(p, 0, Date);
    le::put<uint16_t>(p, 4, Count);
    p[6] = char(Format);
    for (int c = 0; c < kResultColumns; ++c) {
        p[7 + c] = char(ColumnOrder[size_t(c)]);
        le::put<uint16_t>(p, size_t(32 + 2 * c), Widths[size_t(c)]);
    }
    p[82] = char(SortColumn);
    p[83] = char(SortDirection);
    le::put<uint16_t>(p, 84, DateIndex);
    std::memcpy(p + 86, Options.data(), 18);
    std::memcpy(p + 104, Highlight.data(), 20);
    le::put<double>(p, 124, BarDateTime);
    // Bytes 132 to 159 are filler that parse does not read. The 32 bytes from 160 all carry the
    // Rewritten flag, and parse tests just the first of them for 255.
    std::memset(p + 132, 0xFF, 28);
    std::memset(p + 160, Rewritten ? 0xFF : 0, 32);
}

QString TSearchHeader::title() const { return shortString(Title); }
void TSearchHeader::setTitle(const QString& title) { putShortString(Title, title); }

// Reads the swap file's header, whose layout differs from the result file's: the column order
// starts at 5 instead of 7 and the widths at 30 instead of 32. Offsets must not be carried over
// from one to the other.
TSearchHeader TSearchHeader::parse(const char* p)
{
    TSearchHeader h;
    h.Condition = le::u16(p, 0);
    h.Saved = uint8_t(p[2]);
    h.SortColumn = uint8_t(p[3]);
    h.SortDirection = uint8_t(p[4]);
    for (int c = 0; c < kResultColumns; ++c) {
        h.ColumnOrder[size_t(c)] = uint8_t(p[5 + c]);
        h.Widths[size_t(c)] = le::u16(p, size_t(30 + 2 * c));
    }
    h.RowCount = uint8_t(p[80]);
    h.HitCount = le::u16(p, 81);
    h.Date = le::i32(p, 83);
    h.DateIndex = le::u16(p, 87);
    std::memcpy(h.Title.data(), p + 89, 33);
    std::memcpy(h.IndicatorIds.data(), p + 122, 20);
    std::memcpy(h.CriterionIds.data(), p + 142, 20);
    for (int i = 0; i < kConditionColumns; ++i)
        std::memcpy(h.Averages[size_t(i)].data(), p + 162 + i * 6, 6);
    std::memcpy(h.Highlight.data(), p + 282, 20);
    h.BarDateTime = le::f64(p, 302);
    h.BarKind = uint8_t(p[310]);
    h.Format = uint8_t(p[311]);
    return h;
}

void TSearchHeader::serialise(char* p) const
{
    std::memset(p, 0, kSearchHeaderSize);
    le::put<uint16_t>(p, 0, Condition);
    p[2] = char(Saved);
    p[3] = char(SortColumn);
    p[4] = char(SortDirection);
    for (int c = 0; c < kResultColumns; ++c) {
        p[5 + c] = char(ColumnOrder[size_t(c)]);
        le::put<uint16_t>(p, size_t(30 + 2 * c), Widths[size_t(c)]);
    }
    p[80] = char(RowCount);
    le::put<uint16_t>(p, 81, HitCount);
    le::put<int32_t>(p, 83, Date);
    le::put<uint16_t>(p, 87, DateIndex);
    std::memcpy(p + 89, Title.data(), 33);
    std::memcpy(p + 122, IndicatorIds.data(), 20);
    std::memcpy(p + 142, CriterionIds.data(), 20);
    for (int i = 0; i < kConditionColumns; ++i)
        std::memcpy(p + 162 + i * 6, Averages[size_t(i)].data(), 6);
    std::memcpy(p + 282, Highlight.data(), 20);
    le::put<double>(p, 302, BarDateTime);
    p[310] = char(BarKind);
    p[311] = char(Format);
}

// Writes the result file's record, which orders the fields differently from the swap record. Kind
// and CodeText are left out; LoadResultFile works them out again from market, section and code.
void SerialiseResultRecord(const THitRecord& h, char* p)
{
    char hit[kHitRecordSize];
    h.serialise(hit);
    std::memset(p, 0, kResultRecordSize);
    le::put<uint16_t>(p, 0, h.HitNo);
    le::put<uint16_t>(p, 2, h.Code);
    p[4] = char(h.MarketSlot);
    p[5] = char(h.Market);
    p[6] = char(h.Section);
    p[7] = char(h.Loan);
    p[8] = char(h.Group);
    le::put<uint32_t>(p, 9, h.Time);
    // Takes 32 bytes from the name onward, so the 13 name bytes are followed by loan, group and
    // the first 17 bytes of the values. ParseResultRecord reads just the 13 name bytes of this
    // block.
    std::memcpy(p + 13, hit + 12, 32);
    std::memcpy(p + 45, hit + 27, 120);
    p[165] = char(h.LimitMark);
    p[166] = char(h.CloseAtLimit);
    p[167] = char(h.ShownDecimals);
    std::memset(p + 168, 0xFF, 56);
}

// Kind and CodeText keep their defaults here, so a caller that shows or exports the hit has to
// fill them in, as LoadResultFile does.
THitRecord ParseResultRecord(const char* p)
{
    THitRecord h;
    h.HitNo = le::u16(p, 0);
    h.Code = le::u16(p, 2);
    h.MarketSlot = uint8_t(p[4]);
    h.Market = uint8_t(p[5]);
    h.Section = uint8_t(p[6]);
    h.Loan = uint8_t(p[7]);
    h.Group = uint8_t(p[8]);
    h.Time = le::u32(p, 9);
    std::memcpy(h.Name.data(), p + 13, 13);
    for (int i = 0; i < kConditionColumns; ++i)
        std::memcpy(h.Values[size_t(i)].data(), p + 45 + i * 6, 6);
    h.LimitMark = uint8_t(p[165]);
    h.CloseAtLimit = uint8_t(p[166]);
    h.ShownDecimals = uint8_t(p[167]);
    return h;
}

QString ResultFileName(int number) { return numbered("QVRSL", number, ".RSL"); }
QString ResultCodeFileName(int number) { return numbered("QVRES", number, ".COD"); }
QString SwapFileName(int n) { return QStringLiteral("QVSSWAPF%1.SWP").arg(n); }

void TResultStore::ioError(const QString& path, const QString& step)
{
    if (data_.sink())
        data_.sink()->ShowInfoMessage(QStringLiteral("ＩＯエラー"), path + step, QString(), QString(), 3, true);
}

QByteArray TResultStore::codeListHead() const
{
    return QByteArray::number(Search.Date) + toSjis(Search.title()) + "\r\n";
}

bool TResultStore::WriteResultFile(int number, const TResultFileHeader& header)
{
    if (number < 0 || number > 999)
        return false;
    // Works on a copy because Count is set from Hits, whatever the caller passed. The stored count
    // has 16 bits, so hits beyond 65535 are not written.
    TResultFileHeader h = header;
    h.Count = uint16_t(std::min<size_t>(Hits.size(), 0xFFFF));
    QByteArray rsl(kResultHeaderSize + qsizetype(h.Count) * kResultRecordSize, 0);
    h.serialise(rsl.data());
    for (size_t i = 0; i < h.Count; ++i)
        SerialiseResultRecord(Hits[i], rsl.data() + kResultHeaderSize + qsizetype(i) * kResultRecordSize);
    const QString rslPath = data_.path(ResultFileName(number));
    // The result file goes first. When the code list fails afterwards, the new result file stays
    // in place although the function returns false.
    if (!writeFileAtomic(rslPath, rsl).ok()) {
        ioError(rslPath, QStringLiteral("の書き込みに失敗しました(Body)"));
        return false;
    }
    // The main program reads code texts: the 4-character text and the market slot.
    QByteArray cod = QByteArray::number(h.Date) + toSjis(Search.title()) + "\r\n";
    // Each entry is five characters with no separator: code "7203" in market slot 11 becomes
    // "72031". The remainder keeps the slot to one digit, on which the fixed entry width depends.
    for (size_t i = 0; i < h.Count; ++i)
        cod += QByteArray(Hits[i].CodeText.data(), 4) + QByteArray::number(Hits[i].MarketSlot % 10);
    const QString codPath = data_.path(ResultCodeFileName(number));
    if (!writeFileAtomic(codPath, cod).ok()) {
        ioError(codPath, QStringLiteral("の書き込みに失敗しました(Body)"));
        return false;
    }
    return true;
}

bool TResultStore::SaveSearchResult(int number, const std::array<uint16_t, kResultColumns>& gridWidths,
                                    const std::array<uint8_t, 18>& targetOptions)
{
    if (Hits.empty())
        return false;
    std::array<uint16_t, kResultColumns> widths = gridWidths;
    if (Search.DateIndex != 1)
        widths[1] = 0; // no time column for a search on an older date
    // With Saved at 1 only the layout in the header of the existing file is replaced; its records
    // are not written again from Hits.
    if (Search.Saved == 1)
        return UpdateResultFileLayout(number, Search.ColumnOrder, widths, Search.Highlight);
    TResultFileHeader h;
    h.Date = Search.Date;
    h.ColumnOrder = Search.ColumnOrder;
    h.Widths = widths;
    h.SortColumn = Search.SortColumn;
    h.SortDirection = Search.SortDirection;
    h.DateIndex = Search.DateIndex;
    h.Options = targetOptions;
    h.Highlight = Search.Highlight;
    h.BarDateTime = Search.BarDateTime;
    return WriteResultFile(number, h);
}

bool TResultStore::UpdateResultFileLayout(int number, const std::array<uint8_t, kResultColumns>& order,
                                          const std::array<uint16_t, kResultColumns>& widths,
                                          const std::array<uint8_t, kConditionColumns>& highlight)
{
    const QString rslPath = data_.path(ResultFileName(number));
    const QString dmyPath = data_.path(numbered("QVRSL", number, ".DMY"));
    QFile in(rslPath);
    if (!in.open(QIODevice::ReadOnly)) {
        ioError(rslPath, QStringLiteral("の読み込みモードオープンに失敗しました"));
        return false;
    }
    QByteArray bytes = in.readAll();
    in.close();
    if (bytes.size() < kResultHeaderSize) {
        ioError(rslPath, QStringLiteral("の読み込みに失敗しました(Header)"));
        return false;
    }
    // Date, count, sort and options come from the file itself and only the layout fields are
    // exchanged, so the count still fits the records, which stay byte for byte as they were.
    TResultFileHeader h = TResultFileHeader::parse(bytes.constData());
    h.ColumnOrder = order;
    h.Widths = widths;
    h.Highlight = highlight;
    h.Rewritten = true;
    h.serialise(bytes.data());
    // The rewritten file replaces the old one in one step; on any failure the old one stays.
    const WriteResult w = writeFileChecked(rslPath, bytes);
    if (!w) {
        ioError(dmyPath, w.step == WriteStep::Create ? QStringLiteral("の書き込みモードオープンに失敗しました")
                         : w.step == WriteStep::Rename ? QStringLiteral("の名前変更に失敗しました")
                                                       : QStringLiteral("の書き込みに失敗しました(Body)"));
        return false;
    }
    return true;
}

bool TResultStore::ReadResultHeader(int number, TResultFileHeader& header)
{
    header = TResultFileHeader{};
    // These values remain when the file is missing or shorter than a header. Format 255 also keeps
    // the adjustments for old formats below from applying to them.
    header.Date = kNoValue;
    header.Count = 65535;
    header.Format = 255;
    bool ok = false;
    QFile f(data_.path(ResultFileName(number)));
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray b = f.read(kResultHeaderSize);
        if (b.size() == kResultHeaderSize) {
            header = TResultFileHeader::parse(b.constData());
            ok = true;
        }
    }
    // NaN needs its own test because NaN < 0 is false. Format 1 files get 0 whatever the field
    // holds.
    if (std::isnan(header.BarDateTime) || header.BarDateTime < 0 || header.Format == 1)
        header.BarDateTime = 0;
    // Formats below 3 hold at option 4 what callers expect at option 3. The shift happens only in
    // the returned header; UpdateResultFileLayout parses the raw bytes, so a rewritten old file
    // keeps its old order together with its old format number.
    if (header.Format < 3) {
        header.Options[3] = header.Options[4];
        header.Options[4] = 0;
    }
    return ok;
}

bool TResultStore::LoadResultFile(int number, TResultFileHeader& header)
{
    // Cleared before the file is opened, so a failed load leaves an empty table and not the hits
    // of the previous file.
    Hits.clear();
    const QString path = data_.path(ResultFileName(number));
    QFile f(path);
    if (!ReadResultHeader(number, header) || !f.open(QIODevice::ReadOnly)) {
        ioError(path, QStringLiteral("の読み込みモードオープンに失敗しました"));
        return false;
    }
    f.seek(kResultHeaderSize);
    // The records present, at most the header's count and the table's size.
    const qint64 present = (f.size() - kResultHeaderSize) / kResultRecordSize;
    // The smallest of the three limits wins: a header count of 500 over a file holding 300 records
    // loads 300. The whole-number division before it drops a cut-off last record.
    const qint64 n = std::min<qint64>({header.Count, present, kMaxHits});
    const QByteArray body = f.read(n * kResultRecordSize);
    const bool newest = header.Date == data_.Dates.at(1, 1);
    for (qint64 i = 0; i < n; ++i) {
        THitRecord h = ParseResultRecord(body.constData() + i * kResultRecordSize);
        h.Kind = uint8_t(DisplayKind(h.Market, h.Section));
        // Padding and cutting to exactly four bytes lets the copy below take four bytes whatever
        // length the lookup returned.
        const QByteArray text = data_.CodeText(h.Code).toLatin1().leftJustified(4, ' ', true);
        std::memcpy(h.CodeText.data(), text.constData(), 4);
        // A number of decimals above 4 is taken as unusable and becomes 0.
        if (h.ShownDecimals > 4)
            h.ShownDecimals = 0;
        // The limit mark is kept only when the file's date is the newest daily date of the loaded
        // data; on older results it is cleared.
        if (!newest)
            h.LimitMark = 0;
        Hits.push_back(h);
    }
    return true;
}

// Fills a target list without touching Hits or Search. A failure shows no message and leaves the
// caller's list as it was, since the list is cleared only after the file has been opened.
bool TResultStore::LoadTargetsFromResultFile(int number, TTargetList& targets)
{
    TResultFileHeader header;
    QFile f(data_.path(ResultFileName(number)));
    if (!ReadResultHeader(number, header) || !f.open(QIODevice::ReadOnly))
        return false;
    f.seek(kResultHeaderSize);
    const qint64 present = (f.size() - kResultHeaderSize) / kResultRecordSize;
    const qint64 n = std::min<qint64>({header.Count, present, kMaxTargets});
    const QByteArray body = f.read(n * kResultRecordSize);
    targets.clear();
    for (qint64 i = 0; i < n; ++i) {
        const THitRecord h = ParseResultRecord(body.constData() + i * kResultRecordSize);
        targets.push_back({h.Code, h.MarketSlot, h.Market});
    }
    return true;
}

// Marks count only from two upwards: with none or one marked row, all hits are written. Marked
// indexes outside the table are skipped, and fewer than two hits write no file.
bool TResultStore::WriteResultCodeList(int number, const std::vector<int>& marked)
{
    if (Hits.size() < 2 || number < 0 || number > 999)
        return false;
    QByteArray cod = codeListHead();
    auto add = [&](const THitRecord& h) {
        // The market is tested before the slot, so Jasdaq and Hercules hits get 4 and 5 whatever
        // their slot is; the others use the slot's last digit.
        const char digit = h.Market == TMarketDigit::Jasdaq     ? '4'
                           : h.Market == TMarketDigit::Hercules ? '5'
                                                                : char('0' + h.MarketSlot % 10);
        cod += QByteArray(h.CodeText.data(), 4) + digit;
    };
    if (marked.size() >= 2) {
        for (int i : marked)
            if (i >= 0 && size_t(i) < Hits.size())
                add(Hits[size_t(i)]);
    } else {
        for (const auto& h : Hits)
            add(h);
    }
    const QString path = data_.path(ResultCodeFileName(number));
    if (!writeFileAtomic(path, cod).ok()) {
        ioError(path, QStringLiteral("の書き込みに失敗しました(Body)"));
        return false;
    }
    return true;
}

bool TResultStore::SaveResultSwapFile(int n, int condition)
{
    // Slots 1 to 9 are the ones DeleteAllSwapFiles clears, so a wider range here needs the same
    // change there.
    if (Hits.empty() || CurrentCondition < 0 || condition == -1 || n < 1 || n > 9)
        return false;
    // The count and condition are set in the shared Search before writing, so they stay changed
    // even when the write fails. The record loop and the buffer size both rely on this count.
    Search.HitCount = uint16_t(std::min<size_t>(Hits.size(), kMaxHits));
    Search.Condition = uint16_t(condition);
    QByteArray b(kSearchHeaderSize + qsizetype(Search.HitCount) * kHitRecordSize, 0);
    Search.serialise(b.data());
    for (size_t i = 0; i < Search.HitCount; ++i)
        Hits[i].serialise(b.data() + kSearchHeaderSize + qsizetype(i) * kHitRecordSize);
    const QString path = data_.path(SwapFileName(n));
    if (!writeFileAtomic(path, b).ok()) {
        ioError(path, QStringLiteral("の書き込みに失敗しました(Body)"));
        return false;
    }
    return true;
}

bool TResultStore::LoadResultSwapFile(int n)
{
    // Reset before the file is opened: a missing swap file returns false without a message and
    // leaves an empty search, while CurrentCondition keeps its earlier value.
    Search = TSearchHeader{};
    Hits.clear();
    QFile f(data_.path(SwapFileName(n)));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(kSearchHeaderSize);
    if (head.size() != kSearchHeaderSize) {
        ioError(f.fileName(), QStringLiteral("の読み込みに失敗しました(Header)"));
        return false;
    }
    Search = TSearchHeader::parse(head.constData());
    CurrentCondition = Search.Condition;
    const qint64 present = (f.size() - kSearchHeaderSize) / kHitRecordSize;
    const qint64 count = std::min<qint64>({Search.HitCount, present, kMaxHits});
    const QByteArray body = f.read(count * kHitRecordSize);
    for (qint64 i = 0; i < count; ++i) {
        THitRecord h = THitRecord::parse(body.constData() + i * kHitRecordSize);
        // The code text stored in the swap file is replaced by the one the loaded data gives for
        // the code number.
        const QByteArray text = data_.CodeText(h.Code).toLatin1().leftJustified(4, ' ', true);
        std::memcpy(h.CodeText.data(), text.constData(), 4);
        Hits.push_back(h);
    }
    // Set to the rows really loaded, as the file may hold fewer than its header says.
    Search.HitCount = uint16_t(Hits.size());
    return true;
}

// A file that does not exist is no error, which lets DeleteAllSwapFiles go through all nine slots
// whichever are in use.
void TResultStore::DeleteSwapFile(int n)
{
    const QString path = data_.path(SwapFileName(n));
    if (QFile::exists(path) && !QFile::remove(path))
        ioError(path, QStringLiteral("の削除に失敗しました"));
}

void TResultStore::DeleteAllSwapFiles()
{
    for (int n = 1; n <= 9; ++n)
        DeleteSwapFile(n);
}

// Columns with a width of 0 or less are left out, and columns beyond the width list are kept. With
// widths 40, 0, 50 and the code in column 0, the row "7203*", "x", "100" becomes "7203,100".
bool SaveResultGridCsv(const QString& fileName, const std::vector<QStringList>& rows, const std::vector<int>& widths,
                       int codeColumn, TMessageSink* sink)
{
    QStringList lines;
    for (const QStringList& row : rows) {
        QString line;
        bool any = false;
        const int cols = int(row.size());
        for (int c = 0; c < cols; ++c) {
            if (c < int(widths.size()) && widths[size_t(c)] <= 0)
                continue;
            const QString cell = row[c].trimmed();
            any = any || !cell.isEmpty();
            line += cell;
            if (c != cols - 1)
                line += u',';
            if (c == codeColumn)
                line.remove(u'*');
        }
        // A row whose visible cells are all blank is dropped; text in a hidden column does not
        // save it, because hidden cells are skipped before this flag is set.
        if (any)
            lines << line;
    }
    if (!writeSjisLines(fileName, lines).ok()) {
        if (sink)
            sink->ShowInfoMessage(QStringLiteral("ＩＯエラー"), fileName + QStringLiteral("の保存に失敗しました"),
                                  QString(), QString(), 3, true);
        return false;
    }
    return true;
}

} // namespace qv::scr
