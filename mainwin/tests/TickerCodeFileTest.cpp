// TICKCODE.DAT as the quote ticker and the adviser program read it.
#include "mainwin/engine/TickerCodeFile.h"

#include "mainwin/engine/ResultCodeFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv {
namespace {

QString listText(const std::vector<TRequestCode>& codes)
{
    QStringList out;
    for (const TRequestCode& c : codes)
        out << c.Code + QLatin1Char('/') + QString::number(c.Market);
    return out.join(QLatin1Char(' '));
}

TEST(TickerCodeFile, LoadDefaultsSkipsAndCaps)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/TICKCODE.DAT");
    EXPECT_EQ(listText(LoadTickerCodeFile(path, 1)), QStringLiteral("0000/0 0010/0 0130/3 0850/0 0851/0"));
    EXPECT_EQ(listText(LoadTickerCodeFile(path, 0)), QStringLiteral("0010/0 0130/3 0850/0 0851/0"));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray text = "01303\r\n12349\r\n12346\r\n7203x\r\n";
    for (int i = 0; i < 12; ++i)
        text += QByteArray::number(1301 + i) + "1\r\n";
    f.write(text);
    f.close();
    const auto codes = LoadTickerCodeFile(path, 1);
    ASSERT_EQ(codes.size(), 10u);
    EXPECT_EQ(listText({codes.begin(), codes.begin() + 3}), QStringLiteral("0000/0 0130/3 7203/0"));
    EXPECT_EQ(codes.back().Code, QStringLiteral("1307"));
}

// Lines are read only as far as ten entries need; an endless run of lines that are no entry is a
// damaged file: the codes before it are kept and the reason given; the file stays as it was.
TEST(TickerCodeFile, LongLinesAndDamagedFilesAreReadOnlyAsFarAsTheFormatGoes)
{
    QTemporaryDir dir;
    QByteArray skipped;
    while (skipped.size() <= kCodeFileScanMax)
        skipped += "12349\r\n";
    struct C {
        const char* name;
        QByteArray bytes;
        qint64 size; // 0: as written; else the file is made this long with zeros
        const char* codes;
        bool damaged;
    } cases[] = {
        {"a long line is an entry by its first five characters", "72031" + QByteArray(50000, 'x') + "\r\n01303\r\n", 0,
         "0000/0 7203/1 0130/3", false},
        {"lines that are no entry, without end", "01303\r\n" + skipped + "72031\r\n", 0, "0000/0 0130/3", true},
        {"zeros after two entries", "01303\r\n72031\r\n", 32 * 1024 * 1024, "0000/0 0130/3 7203/1", true},
    };
    for (const C& c : cases) {
        const QString path = dir.path() + QStringLiteral("/TICKCODE.DAT");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        if (c.size) {
            ASSERT_TRUE(f.resize(c.size));
        }
        f.close();
        const qint64 before = QFileInfo(path).size();
        QString why;
        EXPECT_EQ(listText(LoadTickerCodeFile(path, 1, &why)), QLatin1String(c.codes)) << c.name;
        EXPECT_EQ(!why.isEmpty(), c.damaged) << c.name << ": " << why.toStdString();
        EXPECT_EQ(QFileInfo(path).size(), before) << c.name;
    }
}

TEST(TickerCodeFile, SaveWritesRealCodesOnly)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/TICKCODE.DAT");
    ASSERT_TRUE(SaveTickerCodeFile(
        path, {{QStringLiteral("0000"), 0}, {QStringLiteral("7203"), 1}, {QString(), 255}, {QStringLiteral("10"), 0}}));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("72031\r\n00100\r\n"));
    QString why;
    EXPECT_FALSE(
        SaveTickerCodeFile(dir.path() + QStringLiteral("/none/TICKCODE.DAT"), {{QStringLiteral("7203"), 1}}, &why));
    EXPECT_FALSE(why.isEmpty());
}

} // namespace
} // namespace qv
