/*
 * Reads two small binary files from a data folder and decides when the index needs a new download.
 * GetIndexFile drives this: it fetches the date file, compares it with the index head already on
 * disk, then loads head and entries into one TRankingIndex. The readers check the size of a block
 * before decoding it, so the fixed offsets stay inside the buffer.
 */
#include "simulation/engine/RankingIndex.h"

#include <algorithm>

#include <QDir>
#include <QFile>

#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"

namespace qv::sim {

namespace {

QString pathOf(const QString& folder, const char* name) { return QDir(folder).filePath(QString::fromLatin1(name)); }

bool readExactly(QFile& f, int size, QByteArray& out)
{
    out = f.read(size);
    return out.size() == size;
}

RankingIndexHeader headOf(const QByteArray& b)
{
    RankingIndexHeader h;
    h.Count = le::i32(b.constData(), 0);
    h.Date = le::i32(b.constData(), 4);
    h.Sequence = static_cast<uint8_t>(b[8]);
    return h;
}

} // namespace

bool ReadRankingDate(const QString& folder, RankingDateRecord& out)
{
    QFile f(pathOf(folder, "SMRKDATE.DAT"));
    QByteArray b;
    if (!f.open(QIODevice::ReadOnly) || !readExactly(f, RankingDateRecord::kSize, b))
        return false;
    out.Date = le::i32(b.constData(), 0);
    out.Sequence = static_cast<uint8_t>(b[4]);
    return true;
}

bool ReadRankingIndexHeader(const QString& folder, RankingIndexHeader& out)
{
    QFile f(pathOf(folder, "SMRKGIDX.DAT"));
    QByteArray b;
    if (!f.open(QIODevice::ReadOnly) || !readExactly(f, RankingIndexHeader::kSize, b))
        return false;
    out = headOf(b);
    return true;
}

bool ReadRankingIndex(const QString& folder, TRankingIndex& index)
{
    index.Entries.clear();
    QFile f(pathOf(folder, "SMRKGIDX.DAT"));
    QByteArray b;
    if (!f.open(QIODevice::ReadOnly) || !readExactly(f, RankingIndexHeader::kSize, b))
        return false;
    index.Head = headOf(b);
    // Count comes from the file, so it is held to 0..100: -5 reads no entries, 250 reads 100.
    const int count = std::clamp(index.Head.Count, 0, kMaxIndexEntries);
    for (int k = 0; k < count; ++k) {
        if (!readExactly(f, RankingIndexEntry::kSize, b))
            break;
        RankingIndexEntry e;
        e.Number = static_cast<uint8_t>(b[0]);
        // The cast matters because char may be signed. The longest title, 255 bytes, fills bytes 3
        // to 257 and ends just before Value16 at 258.
        const int len = static_cast<uint8_t>(b[2]);
        e.Title = fromSjis(b.constData() + 3, len);
        e.Value16 = le::u16(b.constData(), 258);
        e.Value8 = static_cast<uint8_t>(b[260]);
        index.Entries.push_back(e);
    }
    return true;
}

bool GetIndexFile(const QString& folder, const std::function<int(const QString&)>& download, TRankingIndex& index)
{
    download(QStringLiteral("SMRKDATE.DAT"));
    RankingIndexHeader head;
    const bool haveHead = ReadRankingIndexHeader(folder, head);
    if (!ReadRankingDate(folder, index.Date))
        return false;
    // Date and sequence must both match; the date alone would miss a second update on the same
    // day.
    if (!haveHead || head.Date != index.Date.Date || head.Sequence != index.Date.Sequence)
        download(QStringLiteral("SMRKGIDX.DAT"));
    return ReadRankingIndex(folder, index);
}

QString RankingUpdateDateText(int32_t date)
{
    if (date <= 20130101 || date >= 20500101)
        return QString();
    // The bounds above leave eight digits, so 20240315 gives month 03 and day 15.
    const QString d = QString::number(date);
    return d.mid(4, 2) + QStringLiteral("月") + d.mid(6, 2) + QStringLiteral("日大引け更新");
}

} // namespace qv::sim
