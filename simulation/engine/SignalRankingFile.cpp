/*
 * Downloads and reads the ranking files and turns their records into grid rows, sort marks, stock
 * lists and CSV output. EnsureRankingFile calls for a download when the local copy is absent or
 * differs from a date record, ReadRankingRecords loads the header and records, and FillRankingList
 * picks the records to list. Each listed row points back to its record by index through RecordOf;
 * HandOffRecords turns checked rows into such indexes, and the two stock functions turn these into
 * codes and markets. The indexes hold only while the record vector keeps its order.
 */
#include "simulation/engine/SignalRankingFile.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"
#include "core/vocabulary/MarketDigit.h"

namespace qv::sim {

QString RankingFileName(int kind) { return QStringLiteral("SIMRK%1.DAT").arg(kind, 3, 10, QLatin1Char('0')); }

// out is filled only after the whole header was read, so on false it keeps what it held before.
bool ReadRankingHeader(const QString& path, SignalRankingHeader& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray b = f.read(SignalRankingHeader::kSize);
    if (b.size() != SignalRankingHeader::kSize)
        return false;
    out.Count = le::i32(b.constData(), 0);
    out.Date = le::i32(b.constData(), 4);
    out.Sequence = static_cast<uint8_t>(b[8]);
    out.TradingMode = static_cast<uint8_t>(b[9]);
    out.SortKey = static_cast<uint8_t>(b[10]);
    // The cast turns a byte of all ones into 255 even where char is signed; SetRankingSortMarks
    // compares with that value.
    out.SortDirection = static_cast<uint8_t>(b[11]);
    return true;
}

// On Missing, or when the header cannot be read, records keeps its old content. A file that ends
// early gives Damaged with the records read so far still in the vector, so the return value must
// be checked before they are used.
TRankingRead ReadRankingRecords(const QString& path, SignalRankingHeader& head,
                                std::vector<SignalRankingRecord>& records)
{
    if (!QFileInfo::exists(path))
        return TRankingRead::Missing;
    if (!ReadRankingHeader(path, head))
        return TRankingRead::Damaged;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(SignalRankingHeader::kSize))
        return TRankingRead::Damaged;
    records.clear();
    // The count is trusted only as far as the file holds whole records.
    const qint64 held = (f.size() - SignalRankingHeader::kSize) / SignalRankingHeader::kRecordSize;
    const qint64 want = std::max<qint64>(0, head.Count);
    // Bounding the reservation by the file size keeps a huge Count in a damaged header from asking
    // for that much memory; the loop then stops at the first short read.
    records.reserve(static_cast<size_t>(std::min(held, want)));
    for (qint64 k = 0; k < want; ++k) {
        const QByteArray b = f.read(SignalRankingHeader::kRecordSize);
        if (b.size() != SignalRankingHeader::kRecordSize)
            return TRankingRead::Damaged;
        SignalRankingRecord r;
        std::copy_n(reinterpret_cast<const uint8_t*>(b.constData()), SignalRankingRecord::kSize, r.Bytes.begin());
        records.push_back(r);
    }
    return TRankingRead::Ok;
}

// Maps the header's sort key to a column index in the order of RankingHeaders. Keys 0 and 1 are
// swapped against the columns, and an unlisted key falls back to column 7, the win rate, so the
// result is always a valid column.
int RankingSortKeyColumn(int key)
{
    switch (key) {
    case 0:
        return 1;
    case 1:
        return 0;
    case 3:
        return 3;
    case 4:
        return 4;
    case 10:
        return 11;
    case 11:
        return 12;
    case 12:
        return 13;
    case 15:
        return 8;
    case 16:
        return 9;
    case 17:
        return 10;
    case 22:
        return 14;
    default:
        return 7;
    }
}

void SetRankingSortMarks(const SignalRankingHeader& head, TSortMarks& marks)
{
    marks.fill(0);
    // Key 10 with direction 0 sets marks[11] to 2; a direction other than 0 and 255 gives 1. At
    // 255 the key is ignored and all marks stay 0.
    if (head.SortDirection != 255)
        marks[static_cast<size_t>(RankingSortKeyColumn(head.SortKey))] = head.SortDirection == 0 ? 2 : 1;
}

// Both tables follow the column order of RankingHeaders and hold -1 where a column has no width.
// From kind 5 on, columns 15-18 (price to trading unit) have none, and column 19, the indicator's
// current value, gets 66.
const std::array<int, kRankingColumns>& RankingColumnWidths(int kind)
{
    static const std::array<int, kRankingColumns> signal{38, 40, 95, 95, 65, 38, -1, 45, -1, -1,  -1,
                                                         33, 33, 33, 53, 66, 60, 60, 60, -1, 130, 130};
    static const std::array<int, kRankingColumns> waiting{38, 40, 95, 95, 65, 38, -1, 45, -1, -1,  -1,
                                                          33, 33, 33, 53, -1, -1, -1, -1, 66, 130, 130};
    return kind >= 5 ? waiting : signal;
}

const QStringList& RankingHeaders()
{
    static const QStringList h{QStringLiteral("市場"),
                               QStringLiteral("コード"),
                               QStringLiteral("銘柄名"),
                               QStringLiteral("テクニカル指標"),
                               QStringLiteral("パラメータ"),
                               QStringLiteral("ﾁｬｰﾄ"),
                               QStringLiteral("ｻｲﾝ"),
                               QStringLiteral("勝率"),
                               QStringLiteral("平均最上昇率"),
                               QStringLiteral("平均最下降率"),
                               QStringLiteral("平均騰落率"),
                               QStringLiteral("売買回数"),
                               QStringLiteral("勝ち回数"),
                               QStringLiteral("負け回数"),
                               QStringLiteral("損益ﾚｼｵ"),
                               QStringLiteral("株価"),
                               QStringLiteral("前日比"),
                               QStringLiteral("出来高"),
                               QStringLiteral("売買単位"),
                               QStringLiteral("指標現在値"),
                               QStringLiteral("買いタイミング"),
                               QStringLiteral("売りタイミング")};
    return h;
}

TRankingFetch EnsureRankingFile(const QString& folder, int kind, const RankingDateRecord& date,
                                const std::function<int(const QString&)>& download)
{
    const QString name = RankingFileName(kind);
    const QString path = QDir(folder).filePath(name);
    if (!QFileInfo::exists(path))
        return download(name) == 0 ? TRankingFetch::Fetched : TRankingFetch::FetchFailed;
    SignalRankingHeader head;
    // Any difference in date or sequence causes a new download, not just an older file.
    // RefetchFailed therefore tells the caller that a copy was there before the attempt,
    // FetchFailed that there was none.
    if (ReadRankingHeader(path, head) && (head.Date != date.Date || head.Sequence != date.Sequence))
        return download(name) == 0 ? TRankingFetch::Fetched : TRankingFetch::RefetchFailed;
    return TRankingFetch::Present;
}

TRankingList FillRankingList(std::vector<SignalRankingRecord>& records, int count, int kind, int winItem, int mode,
                             const std::function<QString(int)>& nameOf)
{
    TRankingList list;
    const int n = std::clamp(count, 0, static_cast<int>(records.size()));
    for (int k = 0; k < n; ++k) {
        SignalRankingRecord& r = records[static_cast<size_t>(k)];
        if (!RankingRecordListed(kind, winItem, r))
            continue;
        list.Rows.push_back(RankingRowTexts(r, mode, nameOf));
        // Filtered records make row and record numbers differ: if record 0 is left out and record
        // 1 is listed, row 0 stands for record 1 and RecordOf[0] is 1.
        list.RecordOf.push_back(k);
        const int key = RankingHighlightKey(r);
        // When several listed records share a key, the last one decides.
        if (key >= 0)
            list.Highlight[static_cast<size_t>(key)] = r.Highlight() == 1 ? 1 : 0;
    }
    return list;
}

int HandOffMarketDigit(int market) { return market == TMarketDigit::Jasdaq ? 4 : market; }

QString RankingListTitle(int kind)
{
    switch (kind) {
    case 1:
        return QStringLiteral("本日の買いサイン銘柄");
    case 2:
        return QStringLiteral("本日の売りサイン銘柄");
    case 3:
        return QStringLiteral("本日の買いサイン待ち銘柄");
    case 4:
        return QStringLiteral("本日の売りサイン待ち銘柄");
    case 5:
        return QStringLiteral("買いサイン後１０日間の平均的な値上がり率がお大きい「再上昇率」ランキング銘柄");
    case 6:
        return QStringLiteral("売りサイン後１０日間の平均的な値下がり率がお大きい「再下降率」ランキング銘柄");
    case 7:
        return QStringLiteral("買いサインで勝率最低ランキング銘柄");
    default:
        return QStringLiteral("売りサインで勝率最高ランキング銘柄");
    }
}

QString RankingRegisterTitle(int kind)
{
    static const char16_t* titles[8] = {u"勝率の高い買いサイン銘柄",         u"スイングトレード買サイン銘柄",
                                        u"勝率の高い売りサイン銘柄",         u"スイングトレード売サイン銘柄",
                                        u"勝率の高い買いサイン待ち銘柄",     u"勝率の高い売りサイン待ち銘柄",
                                        u"スイングトレード買サイン待ち銘柄", u"スイングトレード売サイン待ち銘柄"};
    if (kind < 1 || kind > 8)
        return QStringLiteral("シミュレーション銘柄");
    return QString::fromUtf16(titles[kind - 1]);
}

std::vector<int> HandOffRecords(const TRankingList& list, const std::vector<uint8_t>& checked)
{
    std::vector<int> rows;
    const size_t n = std::min(list.RecordOf.size(), checked.size());
    for (size_t r = 0; r < n; ++r)
        if (checked[r])
            rows.push_back(list.RecordOf[r]);
    // A single checked row counts like none: with one of 30 rows checked all 30 records are handed
    // off, with two checked just those two.
    if (rows.size() >= 2)
        return rows;
    return list.RecordOf;
}

namespace {

THandOffStock stockOf(const SignalRankingRecord& r)
{
    return THandOffStock{r.CodeText().trimmed(), HandOffMarketDigit(r.MarketDigit())};
}

} // namespace

QByteArray RankingListHeader(int kind, int32_t serverDate)
{
    // rightJustified pads but does not shorten, so left(8) holds the number to eight characters:
    // 1234 becomes 00001234. The title thus starts at byte 14.
    return "V0104 " + QByteArray::number(serverDate).rightJustified(8, '0').left(8) + toSjis(RankingListTitle(kind));
}

std::vector<THandOffStock> RankingHandOffStocks(const std::vector<SignalRankingRecord>& records,
                                                const std::vector<int>& which)
{
    std::vector<THandOffStock> out;
    for (int k : which)
        if (k >= 0 && k < static_cast<int>(records.size()))
            out.push_back(stockOf(records[static_cast<size_t>(k)]));
    return out;
}

std::vector<THandOffStock> RankingBoardStocks(const std::vector<SignalRankingRecord>& records,
                                              const std::vector<int>& candidates)
{
    std::vector<uint8_t> written(100000, 0);
    std::vector<THandOffStock> out;
    int taken = 0;
    for (int k : candidates) {
        if (taken == kBoardCodeMax)
            break;
        if (k < 0 || k >= static_cast<int>(records.size()))
            continue;
        // Counted before the duplicate check, so a repeated code uses up one of the kBoardCodeMax
        // places and the list can end up shorter than that.
        ++taken;
        const SignalRankingRecord& r = records[static_cast<size_t>(k)];
        const int number = r.CodeNumber();
        // Numbers outside 0-99999 have no slot in written, so those stocks are added without a
        // duplicate check.
        if (number >= 0 && number < 100000) {
            if (written[static_cast<size_t>(number)])
                continue;
            written[static_cast<size_t>(number)] = 1;
        }
        out.push_back(stockOf(r));
    }
    return out;
}

bool WriteGridCsv(const std::vector<QStringList>& rows, const std::vector<int>& skipped, const QString& path)
{
    QString text;
    for (const QStringList& row : rows) {
        for (int c = 0; c < row.size(); ++c) {
            if (std::find(skipped.begin(), skipped.end(), c) != skipped.end())
                continue;
            QString cell = row[c];
            // Quotes inside a cell are doubled before the outer ones are added; otherwise they
            // would end the cell early for a CSV reader.
            cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            // The comma follows every written cell, the last one too, so cells a and b give
            // "a","b", before the line end.
            text += QLatin1Char('"') + cell + QStringLiteral("\",");
        }
        text += QStringLiteral("\r\n");
    }
    return writeFileAtomic(path, toSjis(text)).ok();
}

} // namespace qv::sim
