/*
 * Reads, writes and lists the numbered stock-list files. Reader and writer share one layout, a
 * title line followed by an unbroken run of 5-byte entries, so a change to one must be matched in
 * the other. StockListRows probes each possible file name in a folder and uses the reader to fill
 * the grid cells.
 */
#include "core/codes/StockLists.h"

#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"

#include <QFile>
#include <QFileInfo>

namespace qv {

QString StockListFileName(int number) { return QStringLiteral("QVREG%1.COD").arg(number, 3, 10, QLatin1Char('0')); }

bool ReadStockListText(const QString& path, TStockListText& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    const qsizetype nl = bytes.indexOf('\n');
    // A file without a line feed is taken as a title alone and gives no entries.
    const QByteArray head = nl < 0 ? bytes : bytes.left(nl);
    out.title = fromSjis(head.endsWith('\r') ? head.chopped(1) : head).trimmed();
    out.entries.clear();
    const QByteArray run = nl < 0 ? QByteArray() : bytes.mid(nl + 1);
    // Only whole entries are taken: a run of 12 bytes gives two entries and the last 2 bytes are
    // dropped.
    for (qsizetype o = 0; o + 5 <= run.size(); o += 5)
        out.entries.push_back({QString::fromLatin1(run.mid(o, 4)), run[o + 4]});
    return true;
}

bool WriteStockListText(const QString& path, const QString& title, const std::vector<std::pair<QString, char>>& entries)
{
    QByteArray t = toSjis(sjisCut(title, kStockListTitleBytes));
    // Padding fills a short title up to exactly 32 bytes, after sjisCut has kept a long one from
    // being split inside a character.
    t = t.leftJustified(kStockListTitleBytes, ' ', true);
    QByteArray out = t + "\r\n";
    for (const auto& [code, digit] : entries)
        out += code.toLatin1().leftJustified(4, ' ', true) + digit;
    return writeFileAtomic(path, out).ok();
}

std::vector<TStockListRow> StockListRows(const QString& folder, int mode)
{
    std::vector<TStockListRow> out;
    for (int n = 1; n <= 999; ++n) {
        const QString path = folder + StockListFileName(n);
        const QFileInfo info(path);
        TStockListRow row;
        row.number = n;
        row.cells = {QStringLiteral("%1").arg(n, 3), kFreeListText, QStringLiteral("----/--/--"), QString()};
        if (info.exists()) {
            row.exists = true;
            TStockListText text;
            // A list that exists but cannot be read or holds no entries keeps the free-list cells,
            // yet its row is still added with exists set, in every mode.
            if (ReadStockListText(path, text) && !text.entries.empty())
                row.cells = {QStringLiteral("%1").arg(n, 3), text.title.trimmed(),
                             info.lastModified().toString(QStringLiteral("yyyy/MM/dd")),
                             QStringLiteral("%1").arg(int(text.entries.size()), 6)};
            out.push_back(row);
        } else if (mode == 1) {
            out.push_back(row);
        }
    }
    return out;
}

} // namespace qv
