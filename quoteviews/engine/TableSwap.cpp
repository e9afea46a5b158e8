#include "quoteviews/engine/TableSwap.h"

#include "core/protocol/QVSockTrace.h"
#include "platform/files/CheckedWriter.h"

#include <QFile>

namespace qv {

QString TableSwapFileName(const QString& dataFolder, int view)
{
    return dataFolder + QStringLiteral("TableGridInfo%1.Swp").arg(view, 2, 10, QLatin1Char('0'));
}

bool SaveTableGridInfo(const QString& dataFolder, int tableState, const TTableRows& rows)
{
    if (tableState == 255)
        return true;
    const QString name = TableSwapFileName(dataFolder, tableState);
    QByteArray bytes;
    bytes.reserve(kTableRowSize * kTableRowCount);
    for (const TTableRow& r : rows)
        bytes += SerialiseTableRow(r);
    const WriteResult r = writeFileChecked(name, bytes);
    if (r)
        return true;
    // The swap file only carries the layout within a run: a stale one would restore the wrong rows.
    QFile::remove(name);
    TraceLog(QStringLiteral("Swap file not written: %1").arg(r.message));
    return false;
}

void LoadTableGridInfo(const QString& dataFolder, int tableState, TTableRows& rows)
{
    ResetTableRows(rows);
    QFile f(TableSwapFileName(dataFolder, tableState));
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Only whole files are ever written: any other size is a damaged file.
    if (f.size() != qint64(kTableRowSize) * kTableRowCount)
        return;
    const QByteArray bytes = f.readAll();
    if (bytes.size() != kTableRowSize * kTableRowCount)
        return;
    for (int i = 0; i < kTableRowCount; ++i)
        rows[size_t(i)] = ParseTableRow(bytes.constData() + qsizetype(i) * kTableRowSize);
}

void DeleteTableGridInfo(const QString& dataFolder)
{
    for (int n = 0; n <= 8; ++n) {
        QFile::remove(dataFolder + QStringLiteral("TableGridInfo%1.Swp").arg(n));
        QFile::remove(TableSwapFileName(dataFolder, n));
    }
}

} // namespace qv
