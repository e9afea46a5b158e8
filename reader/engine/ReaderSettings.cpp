/*
 * Carries the reader's settings between TReaderSettings and the settings store. Loading puts a
 * default in place of missing or out-of-range choices such as layout, font size, category and
 * column, so later code can index with them. Saving writes the same value names in one batch, but
 * DebugMode, the server addresses and the data folder are only read. Number lists travel as
 * TAB-joined text through JoinList and SplitList, and the category filters as bits of one number.
 */
#include "reader/engine/ReaderSettings.h"

#include "core/vocabulary/ChartMode.h"
#include "platform/settings/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace qv::reader {

TLayoutSettings::TLayoutSettings()
{
    // Both grids start with category 0, which belongs to the news numbers; the disclosure grid
    // needs 20, its own "all" category. The filters start all false, so they are filled to let
    // every category through.
    Grid[1].Category = 20;
    NewsFilter.fill(true);
    DiscFilter.fill(true);
}

QString JoinList(const int* values, int n)
{
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << QString::number(values[i]);
    QString t = parts.join(QLatin1Char('\t'));
    while (t.endsWith(QLatin1Char('\t')))
        t.chop(1);
    return t;
}

QString DefaultReaderDataFolder(const QString& programFolder)
{
    const QDir program(programFolder);
    const QString folder = program.filePath(QStringLiteral("Data"));
    // Made before any file moves, because a rename does not create the target's folder.
    QDir().mkpath(folder);
    const QDir old(program.filePath(QStringLiteral("data")));
    // On a file system that ignores case the two names are one folder.
    if (old.exists() && old.canonicalPath() != QDir(folder).canonicalPath()) {
        // The names are listed in full before the first rename, so moving files cannot disturb the
        // walk.
        for (const QString& name : old.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QString target = QDir(folder).filePath(name);
            if (!QFileInfo::exists(target))
                QFile::rename(old.filePath(name), target);
        }
        program.rmdir(QStringLiteral("data")); // only when nothing stayed
    }
    return folder + u'/';
}

void SplitList(const QString& text, int* values, int n)
{
    const QStringList parts = text.split(QLatin1Char('\t'));
    // Stops at the shorter of text and array, so the caller must fill values with defaults first.
    // "1\t\tx\t4" over four zeros gives 1, 0, 0, 4: the empty field and the "x" leave their places
    // alone.
    for (int i = 0; i < n && i < parts.size(); ++i) {
        bool ok = false;
        const int v = parts[i].trimmed().toInt(&ok);
        if (ok)
            values[i] = v;
    }
}

void ApplyMySettings(TReaderSettings& s, const TMySettingsChoice& c)
{
    // The current layout takes the flags whatever the scope; the loop then spreads each group
    // separately. With LayoutNo 3 and only NewsCurrentOnly set, the news flags reach Layouts[2]
    // alone while the disclosure flags reach all five.
    s.Layout().NewsFilter = c.NewsFilter;
    s.Layout().DiscFilter = c.DiscFilter;
    for (TLayoutSettings& l : s.Layouts) {
        if (!c.NewsCurrentOnly)
            l.NewsFilter = c.NewsFilter;
        if (!c.DiscCurrentOnly)
            l.DiscFilter = c.DiscFilter;
    }
    // The scope choices are stored as well: 1 for the current layout only, 0 for all.
    s.NewsCatePoint = c.NewsCurrentOnly ? 1 : 0;
    s.DiscCatePoint = c.DiscCurrentOnly ? 1 : 0;
    s.DiscViewPoint = c.ViewCurrentOnly ? 1 : 0;
}

namespace {

const QString key() { return QString::fromLatin1(kReaderKey); }

int readInt(Registry& r, const QString& name, int def)
{
    const auto v = r.readDword(key(), name);
    // The store holds unsigned numbers. Going through int32_t brings 4294967295 back as -1, the
    // unset mark that SaveReaderSettings wrote with its uint32_t cast.
    return v ? int(int32_t(*v)) : def;
}

QString readText(Registry& r, const QString& name, const QString& def)
{
    const auto v = r.readString(key(), name);
    // An empty text counts as missing, so a blank server address falls back to the default.
    return v && !v->isEmpty() ? *v : def;
}

} // namespace

void LoadReaderSettings(TReaderSettings& s, Registry& r)
{
    s.Top = readInt(r, QStringLiteral("top"), -1);
    s.Left = readInt(r, QStringLiteral("left"), -1);
    s.Width = readInt(r, QStringLiteral("width"), 975);
    s.Height = readInt(r, QStringLiteral("height"), 800);
    s.LayoutNo = readInt(r, QStringLiteral("LayoutNo"), 1);
    // Layouts are numbered from 1 in the store and from 0 in the array.
    if (s.LayoutNo < 1 || s.LayoutNo > 5)
        s.LayoutNo = 1;
    s.DrawChartMode = readInt(r, QStringLiteral("DrawChartMode"), 2);
    if (!IsChartModeNumber(s.DrawChartMode))
        s.DrawChartMode = 2;
    s.NewsCatePoint = readInt(r, QStringLiteral("NewsCatePoint"), 0);
    s.DiscCatePoint = readInt(r, QStringLiteral("DiscCatePoint"), 0);
    s.DiscViewPoint = readInt(r, QStringLiteral("DiscViewPoint"), 0);
    s.NonThreadMode = readInt(r, QStringLiteral("NonThreadMode"), 0) != 0;
    s.DebugMode = readInt(r, QStringLiteral("DebugMode"), 0) != 0;
    for (int m = 1; m <= 2; ++m) {
        s.PlaySoundMode[size_t(m - 1)] = readInt(r, QStringLiteral("PlaySoundMode%1").arg(m), 1) != 0;
        s.PlaySoundFile[size_t(m - 1)] = readText(r, QStringLiteral("PlaySoundFile%1").arg(m), QString());
    }
    for (int n = 1; n <= 5; ++n) {
        TLayoutSettings& l = s.Layouts[size_t(n - 1)];
        // Starts from a fresh layout, because SplitList leaves missing fields as they are and a
        // second load would otherwise keep old values. This also empties the row map and the
        // selected item.
        l = TLayoutSettings();
        SplitList(readText(r, QStringLiteral("FontSize%1").arg(n), QString()), l.FontSize.data(), 3);
        for (int& f : l.FontSize)
            if (f < 1 || f > 3)
                f = 2;
        int sizes[2] = {-1, -1};
        SplitList(readText(r, QStringLiteral("LayoutSize%1").arg(n), QString()), sizes, 2);
        l.PaneSize1 = sizes[0];
        l.PaneSize2 = sizes[1];
        int cats[2] = {0, 20};
        SplitList(readText(r, QStringLiteral("Category%1").arg(n), QString()), cats, 2);
        // Each grid accepts only its own number range, so a stored 21 in the news place becomes 0.
        l.Grid[0].Category = cats[0] >= 0 && cats[0] <= 12 ? cats[0] : 0;
        l.Grid[1].Category = cats[1] >= 20 && cats[1] <= 28 ? cats[1] : 20;
        for (int m = 1; m <= 2; ++m) {
            TGridSettings& g = l.Grid[m - 1];
            SplitList(readText(r, QStringLiteral("ColsIndex%1%2").arg(n).arg(m), QString()), g.ColsIndex.data(), 6);
            const int cols = m == 1 ? 3 : 6;
            // News has three columns and disclosures six. A bad entry falls back to its own
            // position: news "2\t7\t0" becomes 2, 1, 0, and the unused places stay 3, 4, 5.
            for (int i = 0; i < 6; ++i)
                if (g.ColsIndex[size_t(i)] < 0 || g.ColsIndex[size_t(i)] >= cols)
                    g.ColsIndex[size_t(i)] = i;
            SplitList(readText(r, QStringLiteral("ColsWidth%1%2").arg(n).arg(m), QString()), g.ColsWidth.data(), 6);
            // Bit k stands for news category k + 1 or disclosure category k + 21. The default sets
            // all the bits that are read, so every category shows; a stored 5 (bits 0 and 2) shows
            // only news categories 1 and 3.
            const int flags = readInt(r, QStringLiteral("UserCustom%1%2").arg(n).arg(m), 65535);
            if (m == 1)
                for (int k = 0; k < 11; ++k)
                    l.NewsFilter[size_t(k)] = (flags >> k) & 1;
            else
                for (int k = 0; k < 7; ++k)
                    l.DiscFilter[size_t(k)] = (flags >> k) & 1;
        }
    }
    // The default is the address already in s, so a missing value keeps what the caller had.
    s.NewsServer = readText(r, QStringLiteral("NewsServer"), s.NewsServer);
    s.ReplaceServer1 = readText(r, QStringLiteral("ReplaceServer1"), s.ReplaceServer1);
    s.ReplaceServer2 = readText(r, QStringLiteral("ReplaceServer2"), s.ReplaceServer2);
    const auto dir = r.readString(QString::fromLatin1(kQuorvelKey), QStringLiteral("INSTALLDATADIR"));
    // Cleared first, so that an unset or blank entry leaves the folder empty instead of keeping
    // one from an earlier load.
    s.DataFolder.clear();
    if (dir && !dir->trimmed().isEmpty()) {
        s.DataFolder = dir->trimmed();
        // Brings the path to the form used for joining names: "C:\QV\Data" becomes "C:/QV/Data/".
        s.DataFolder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!s.DataFolder.endsWith(QLatin1Char('/')))
            s.DataFolder += QLatin1Char('/');
    }
}

bool SaveReaderSettings(const TReaderSettings& s, Registry& r)
{
    Registry::Batch batch(r);
    bool ok = true;
    // The &= form remembers a failure without skipping the writes that follow; a plain && with ok
    // on the left would stop them.
    auto putInt = [&](const QString& name, int v) { ok &= r.writeDword(key(), name, uint32_t(v)); };
    auto putText = [&](const QString& name, const QString& v) { ok &= r.writeString(key(), name, v); };
    putInt(QStringLiteral("top"), s.Top);
    putInt(QStringLiteral("left"), s.Left);
    putInt(QStringLiteral("width"), s.Width);
    putInt(QStringLiteral("height"), s.Height);
    putInt(QStringLiteral("LayoutNo"), s.LayoutNo);
    putInt(QStringLiteral("DrawChartMode"), s.DrawChartMode);
    putInt(QStringLiteral("NewsCatePoint"), s.NewsCatePoint);
    putInt(QStringLiteral("DiscCatePoint"), s.DiscCatePoint);
    putInt(QStringLiteral("DiscViewPoint"), s.DiscViewPoint);
    putInt(QStringLiteral("NonThreadMode"), s.NonThreadMode ? 1 : 0);
    for (int m = 1; m <= 2; ++m) {
        putInt(QStringLiteral("PlaySoundMode%1").arg(m), s.PlaySoundMode[size_t(m - 1)] ? 1 : 0);
        putText(QStringLiteral("PlaySoundFile%1").arg(m), s.PlaySoundFile[size_t(m - 1)]);
    }
    for (int n = 1; n <= 5; ++n) {
        const TLayoutSettings& l = s.Layouts[size_t(n - 1)];
        putText(QStringLiteral("FontSize%1").arg(n), JoinList(l.FontSize.data(), 3));
        const int sizes[2] = {l.PaneSize1, l.PaneSize2};
        putText(QStringLiteral("LayoutSize%1").arg(n), JoinList(sizes, 2));
        const int cats[2] = {l.Grid[0].Category, l.Grid[1].Category};
        putText(QStringLiteral("Category%1").arg(n), JoinList(cats, 2));
        for (int m = 1; m <= 2; ++m) {
            const TGridSettings& g = l.Grid[m - 1];
            putText(QStringLiteral("ColsIndex%1%2").arg(n).arg(m), JoinList(g.ColsIndex.data(), 6));
            putText(QStringLiteral("ColsWidth%1%2").arg(n).arg(m), JoinList(g.ColsWidth.data(), 6));
            // Packs the flags as LoadReaderSettings unpacks them. A full news filter is saved as
            // 2047 and a full disclosure filter as 127, which read back the same as the default
            // 65535.
            int flags = 0;
            if (m == 1) {
                for (int k = 0; k < 11; ++k)
                    flags |= l.NewsFilter[size_t(k)] ? 1 << k : 0;
            } else {
                for (int k = 0; k < 7; ++k)
                    flags |= l.DiscFilter[size_t(k)] ? 1 << k : 0;
            }
            putInt(QStringLiteral("UserCustom%1%2").arg(n).arg(m), flags);
        }
    }
    // The values above only change the batch; its one write is what can fail.
    return batch.commit() && ok;
}

} // namespace qv::reader
