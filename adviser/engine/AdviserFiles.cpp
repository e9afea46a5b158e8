/*
 * Reads and writes the adviser's fixed-layout files and turns grid rows into CSV text. An index
 * reply goes to disk unparsed, and only loading it back cuts it into the one-based entries that
 * the lookups search. The history goes straight from a payload in memory into one slot per stock
 * code, appending to what the slots hold, so the counts must be cleared first when a payload is to
 * replace the earlier one.
 */
#include "adviser/engine/AdviserFiles.h"

#include "core/system/SysHelpers.h"
#include "platform/files/CheckedWriter.h"

#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"
#include "core/vocabulary/MarketDigit.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace qv::adv {

namespace {

void say(const TraceFn& trace, const QString& line)
{
    // An empty std::function throws when called, and the trace parameters default to an empty one.
    if (trace)
        trace(line);
}

QString textAt(const char* p, int n) { return fromSjis(QByteArray(p, n)).trimmed(); }

} // namespace

// ---- Index2.dat ----

int TIndex2::FindIndexItem(int conditionNo) const
{
    for (int i = 1; i <= Count; ++i)
        if (Items[static_cast<size_t>(i)].ConditionNo == conditionNo)
            return i;
    return 0;
}

int TIndex2::ItemOfMarketGrid(int page, int grid) const
{
    // Page 2 continues after the four grids of the page before it: its grid 1 wants the fifth
    // market entry. With only three such entries the third is returned, with none the result is 0.
    const int wanted = page == 2 ? grid + 4 : grid;
    int seen = 0, last = 0;
    for (int i = 1; i <= Count; ++i) {
        if (Items[static_cast<size_t>(i)].PageKind != 1)
            continue;
        last = i;
        if (++seen == wanted)
            return i;
    }
    return last;
}

void ParseIndex2(const QByteArray& bytes, TIndex2& index, const TraceFn& trace)
{
    index = TIndex2{};
    if (bytes.isEmpty())
        return;
    // The cast keeps a count above 127 from turning negative where char is signed.
    const int n = static_cast<uint8_t>(bytes[0]);
    // Only whole records count: 1381 bytes are the count byte, two records of 640 and 100 bytes
    // left over, so held is 2 and the loop cannot read past the buffer.
    const int held = static_cast<int>((bytes.size() - 1) / kIndexRecSize);
    const int count = std::min({n, kIndexCapacity, held});
    if (count < n)
        say(trace, QStringLiteral("【エラー】Index2.dat の件数 %1 に対し読める条件は %2 件").arg(n).arg(count));
    for (int i = 1; i <= count; ++i) {
        const char* r = bytes.constData() + 1 + static_cast<qsizetype>(i - 1) * kIndexRecSize;
        FileGroupRec& e = index.Items[static_cast<size_t>(i)];
        e.ConditionNo = le::u16(r, 1);
        e.Name = textAt(r + 4, 33);
        e.FileName = textAt(r + 539, 30);
        e.PageKind = static_cast<uint8_t>(r[599]);
        e.TargetPct = static_cast<uint8_t>(r[600]);
        e.Direction = static_cast<uint8_t>(r[601]);
    }
    index.Count = count;
}

bool LoadIndex2(const QString& path, TIndex2& index, const TraceFn& trace)
{
    // Cleared before the first check, so a failed load leaves an empty index rather than the
    // former one.
    index = TIndex2{};
    if (!QFileInfo::exists(path)) {
        say(trace, QStringLiteral("【エラー】ファイルが見つかりません。ファイル：") + path);
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.read(1 + static_cast<qint64>(kIndexCapacity + 1) * kIndexRecSize);
    ParseIndex2(bytes, index, trace);
    return true;
}

bool SaveIndex2Reply(const QString& path, const QByteArray& payload, const TraceFn& trace, QString* failure)
{
    const WriteResult written = writeFileChecked(path, payload);
    if (!written) {
        // Names the step that failed: a full disk fails the writing of a file that opened.
        const QString text = FileStoreFailureTrace(written.step);
        say(trace, text);
        say(trace, path);
        if (failure)
            *failure = text;
        return false;
    }
    say(trace, QStringLiteral("ファイル取得 [") + path + u']');
    return true;
}

// ---- FocusCode.dat ----

bool LoadFocusCodes(const QString& path, std::vector<TFocusCode>& out, const TraceFn& trace)
{
    out.clear();
    if (!QFileInfo::exists(path))
        return true;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        say(trace, QStringLiteral("ファイル読み込みオープンエラー ") + path);
        return false;
    }
    QByteArray line = f.readLine(6000 * 5 + 16);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    QString rest = fromSjis(line);
    // An entry is four characters of code and one market digit: "1301172031" gives 1301 with
    // market 1, then 7203 with market 1. A tail shorter than five characters is dropped.
    while (rest.size() >= 5) {
        const QString code = rest.left(4).trimmed();
        if (code.isEmpty()) {
            say(trace, QStringLiteral("注目ファイルコードがおかしい ") + rest);
            return false;
        }
        const QChar d = rest[4];
        if (static_cast<int>(out.size()) < kFocusCapacity)
            out.push_back({code, static_cast<uint8_t>(d.isDigit() ? d.digitValue() : 0)});
        rest.remove(0, 5);
    }
    return true;
}

bool SaveFocusCodes(const QString& path, const std::vector<TFocusCode>& codes, const TraceFn& trace)
{
    // An empty list is stored as no file, which LoadFocusCodes reads back as an empty list and
    // success.
    if (codes.empty()) {
        QFile::remove(path);
        return true;
    }
    // Every entry keeps its five characters: a shorter code (as a file with blanks in it reads)
    // would shift every entry after it.
    QString text;
    // Blank codes are left out because LoadFocusCodes stops with an error at one.
    for (const TFocusCode& c : codes)
        if (!c.Code.isEmpty())
            text +=
                c.Code.left(4).leftJustified(4, u' ') + QString::number(c.Market > TMarketDigit::Jasdaq ? 0 : c.Market);
    if (!writeFileAtomic(path, toSjis(text))) {
        say(trace, QStringLiteral("ファイル書き込みオープンエラー ") + path);
        return false;
    }
    return true;
}

// ---- extraction history ----

ExtractHistoryTable::ExtractHistoryTable() : slots_(kHistoryLastCode - kHistoryFirstCode + 1) {}

// Resets the counts alone; old entries and codes stay in the slots, so a reader must stop at
// Count.
void ExtractHistoryTable::ClearCounts()
{
    for (THistorySlot& s : slots_)
        s.Count = 0;
}

void StoreExtractHistory(const QByteArray& payload, ExtractHistoryTable& table, bool debugMode, const TraceFn& trace)
{
    // The header takes 16 bytes: a payload of 48 gives n = 2 with records at offsets 16 and 32,
    // which is why the loop counts k from 1.
    const int n = payload.size() < 16 ? 0 : static_cast<int>((payload.size() - 16) / 16);
    table.reachedMaximum = payload.size() >= 1 && payload[0] == 1;
    table.records = n;
    if (debugMode)
        say(trace, table.reachedMaximum ? QStringLiteral("【デバッグ】抽出履歴カウント最大です ( %1 )").arg(n)
                                        : QStringLiteral("【デバッグ】抽出履歴カウント ( %1 )").arg(n));
    bool overflowTraced = false;
    for (int k = 1; k <= n; ++k) {
        const char* r = payload.constData() + 16 * k;
        const int code = le::u16(r, 0);
        // slot() subtracts 1301 without a check, so a code such as 1300 must be turned away here
        // or it would index outside the slots.
        if (code < kHistoryFirstCode || code > kHistoryLastCode)
            continue;
        THistorySlot& s = table.slot(code);
        if (s.Count >= kHistorySlotEntries) {
            if (!overflowTraced)
                say(trace, QStringLiteral("【エラー】抽出履歴が100件を超えました ( %1 )").arg(code));
            overflowTraced = true;
            continue;
        }
        THistoryEntry& e = s.Entries[s.Count++];
        e.Seq = k;
        e.Kind = static_cast<uint8_t>(r[2]);
        e.Time = le::u16(r, 3);
        e.ConditionNo = le::u16(r, 5);
        e.Market = static_cast<uint8_t>(r[7]);
        e.Section = static_cast<uint8_t>(r[8]);
        s.Code = textAt(r + 9, 4);
    }
}

// ---- CSV ----

QByteArray GridCsvText(const std::vector<QStringList>& rows, const std::vector<int>& widths)
{
    QString out;
    const int last = static_cast<int>(widths.size()) - 1;
    for (const QStringList& row : rows) {
        for (int c = 0; c <= last; ++c) {
            if (widths[static_cast<size_t>(c)] <= 0)
                continue;
            // value() gives an empty string past the end of a short row, so such a row still gets
            // its remaining separators.
            out += row.value(c).trimmed();
            if (c < last)
                out += u',';
        }
        out += QStringLiteral("\r\n");
    }
    return toSjis(out);
}

bool SaveGridCsv(const QString& path, const std::vector<QStringList>& rows, const std::vector<int>& widths)
{
    return static_cast<bool>(writeFileAtomic(path, GridCsvText(rows, widths)));
}

} // namespace qv::adv
