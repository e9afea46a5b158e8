#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "simulation/engine/RankingIndex.h"

using namespace qv;
using namespace qv::sim;

namespace {

// Eight bytes: the date as a little-endian 32-bit number at offset 0 and the sequence at offset 4,
// the rest zero.
QByteArray dateFile(int32_t date, uint8_t seq)
{
    QByteArray b(8, '\0');
    le::put<int32_t>(b.data(), 0, date);
    b[4] = static_cast<char>(seq);
    return b;
}

// Builds a 512-byte head followed by 512-byte entries. The count in the head is separate from the
// number of entries written, so a test can make the two disagree.
QByteArray indexFile(int32_t count, int32_t date, uint8_t seq, int entries)
{
    QByteArray b(512 * (1 + entries), '\0');
    le::put<int32_t>(b.data(), 0, count);
    le::put<int32_t>(b.data(), 4, date);
    b[8] = static_cast<char>(seq);
    for (int k = 0; k < entries; ++k) {
        char* e = b.data() + 512 * (k + 1);
        // The number sits in the low byte under a high byte of 1: the second entry holds 0x102 and
        // is expected to read as 2.
        le::put<uint16_t>(e, 0, static_cast<uint16_t>(0x100 + k + 1));
        const QByteArray t = toSjis(QStringLiteral("ランキング%1").arg(k + 1));
        e[2] = static_cast<char>(t.size());
        std::copy(t.begin(), t.end(), e + 3);
        le::put<uint16_t>(e, 258, 500);
        e[260] = 7;
    }
    return b;
}

// Opening for writing empties an existing file, so a test can replace it, and the file is closed
// on return, before a reader opens it.
void put(const QTemporaryDir& d, const char* name, const QByteArray& bytes)
{
    QFile f(QDir(d.path()).filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(RankingIndex, ReadersKeepTheirFieldsAndLimits)
{
    QTemporaryDir d;
    RankingDateRecord date;
    EXPECT_FALSE(ReadRankingDate(d.path(), date));
    put(d, "SMRKDATE.DAT", dateFile(20240110, 2));
    ASSERT_TRUE(ReadRankingDate(d.path(), date));
    EXPECT_EQ(date.Date, 20240110);
    EXPECT_EQ(date.Sequence, 2);
    // The head counts 3 entries, the file holds 2 whole ones: those are kept.
    put(d, "SMRKGIDX.DAT", indexFile(3, 20240110, 2, 2));
    TRankingIndex index;
    ASSERT_TRUE(ReadRankingIndex(d.path(), index));
    EXPECT_EQ(index.Head.Count, 3);
    ASSERT_EQ(index.Entries.size(), 2u);
    EXPECT_EQ(index.Entries[1].Number, 2);
    EXPECT_EQ(index.Entries[1].Title, QStringLiteral("ランキング2"));
    EXPECT_EQ(index.Entries[1].Value16, 500);
    // A damaged count reads at most 100 entries; a short head is not a file.
    put(d, "SMRKGIDX.DAT", indexFile(-5, 1, 1, 0));
    ASSERT_TRUE(ReadRankingIndex(d.path(), index));
    EXPECT_TRUE(index.Entries.empty());
    // 100 bytes are less than the 512 of a head, so the header read has to fail.
    put(d, "SMRKGIDX.DAT", QByteArray(100, '\0'));
    RankingIndexHeader head;
    EXPECT_FALSE(ReadRankingIndexHeader(d.path(), head));
}

TEST(RankingIndex, IndexDownloadedOnlyWhenItsDateOrSequenceDiffers)
{
    QTemporaryDir d;
    QStringList asked;
    int32_t serverDate = 20240110;
    uint8_t serverSeq = 1;
    // Returns 0 for success after writing the file. serverDate and serverSeq are captured by
    // reference, so a later change shows in the next download.
    const auto download = [&](const QString& name) {
        asked << name;
        if (name == QLatin1String("SMRKDATE.DAT"))
            put(d, "SMRKDATE.DAT", dateFile(serverDate, serverSeq));
        else
            put(d, "SMRKGIDX.DAT", indexFile(8, serverDate, serverSeq, 8));
        return 0;
    };
    TRankingIndex index;
    ASSERT_TRUE(GetIndexFile(d.path(), download, index));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("SMRKDATE.DAT"), QStringLiteral("SMRKGIDX.DAT")}));
    EXPECT_EQ(index.Entries.size(), 8u);
    asked.clear();
    // The date file is always asked for; with date and sequence equal to the index on disk,
    // nothing else is.
    ASSERT_TRUE(GetIndexFile(d.path(), download, index));
    EXPECT_EQ(asked, QStringList{QStringLiteral("SMRKDATE.DAT")});
    // Same date, another sequence: the index is fetched again.
    serverSeq = 2;
    asked.clear();
    ASSERT_TRUE(GetIndexFile(d.path(), download, index));
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(index.Head.Sequence, 2);
    // No date file: stop before the index.
    QTemporaryDir empty;
    // A result other than 0 means failure, and no file is written.
    EXPECT_FALSE(GetIndexFile(
        empty.path(), [](const QString&) { return 13; }, index));
}

TEST(RankingIndex, UpdateDateText)
{
    EXPECT_EQ(RankingUpdateDateText(20240105), QStringLiteral("01月05日大引け更新"));
    // The accepted dates start at 20130102, one day after this one, and 20500101 is already too
    // late.
    EXPECT_TRUE(RankingUpdateDateText(20130101).isEmpty());
    EXPECT_TRUE(RankingUpdateDateText(20500101).isEmpty());
    EXPECT_EQ(RankingUpdateDateText(20130102), QStringLiteral("01月02日大引け更新"));
}
