/*
 * Loads a text file of bars into a series that is pre-filled with empty markers, so slots past the
 * last bar read stay recognisable. Each line is checked in full before its bar is stored, and
 * finish() runs only after the last line, so after a false return the series must not be used.
 */
#include "simulation/engine/BarFile.h"

#include <QFile>

namespace qv::sim {

bool ReadBarFile(const QString& path, TSimBars& bars, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot be read (%2)").arg(path, f.errorString());
        return false;
    }
    bars.Bars.assign(kSeriesSize,
                     TCalcBar{2147483647, 2147483647, 2147483647, 2147483647, 2147483647, 0, NoSplit, 0, 0});
    int count = 0, lineNo = 0;
    while (!f.atEnd()) {
        const QByteArray raw = f.readLine(4096);
        ++lineNo;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> parts = line.split(',');
        if (parts.size() < 6 || parts.size() > 7) {
            error = QStringLiteral("%1:%2: expected key,open,high,low,close,volume[,split]").arg(path).arg(lineNo);
            return false;
        }
        // A six-field line leaves v[6] at NoSplit.
        int32_t v[7] = {0, 0, 0, 0, 0, 0, NoSplit};
        for (int k = 0; k < parts.size(); ++k) {
            bool ok = false;
            // Parsing in 64 bits lets a value such as 3000000000 reach the range test instead of
            // being cut; an empty field fails through ok.
            const qlonglong x = parts[k].trimmed().toLongLong(&ok);
            if (!ok || x < INT32_MIN || x > INT32_MAX) {
                error = QStringLiteral("%1:%2: field %3 is not a 32-bit integer").arg(path).arg(lineNo).arg(k + 1);
                return false;
            }
            v[k] = static_cast<int32_t>(x);
        }
        if (count == MaxChartBars) {
            error = QStringLiteral("%1:%2: more than %3 bars").arg(path).arg(lineNo).arg(MaxChartBars);
            return false;
        }
        // Incrementing first puts the first bar at index 1.
        bars.Bars[static_cast<size_t>(++count)] = TCalcBar{v[0], v[1], v[2], v[3], v[4], v[5], v[6], 0, 0};
    }
    bars.finish(count);
    return true;
}

} // namespace qv::sim
