/*
 * Loads and saves the ticker's short code list. Loading builds on ScanLines and keeps what was
 * found before an error, so a caller can get both a usable list and a reason. The "0000" entry
 * comes from the tickNikkeiDow switch and is left out when saving, so it does not pile up over
 * repeated loads and saves.
 */
#include "mainwin/engine/TickerCodeFile.h"

#include "mainwin/engine/ResultCodeFiles.h"
#include "platform/text/Sjis.h"
#include "core/vocabulary/MarketDigit.h"

#include <QFile>

namespace qv {

std::vector<TRequestCode> LoadTickerCodeFile(const QString& path, int tickNikkeiDow, QString* error)
{
    std::vector<TRequestCode> out;
    // This entry takes one of the ten places, leaving nine for the file.
    if (tickNikkeiDow == 1)
        out.push_back({QStringLiteral("0000"), 0});
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // The default codes are 0010, 0130, 0850 and 0851; of these 0130 gets market 3 and the
        // others 0. The error text is not set in this case.
        for (int n : {10, 130, 850, 851}) {
            const QString code = QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
            out.push_back({code, uint8_t(code == QLatin1String("0120") || code == QLatin1String("0130") ? 3 : 0)});
        }
        return out;
    }
    // An entry is the line's first five characters; 16 bytes hold them even when double-byte.
    const TLineScan r = ScanLines(f, kCodeFileScanMax, 16, [&](const QByteArray& line, bool) {
        if (line.isEmpty())
            return true;
        const QString text = fromSjis(line);
        const QChar m = text.size() > 4 ? text[4] : QChar();
        // A fifth character that is absent or not a digit means market 0, so such a line is kept
        // rather than skipped.
        const int market = m.isDigit() ? m.digitValue() : 0;
        if ((market >= TMarketDigit::Index && market <= TMarketDigit::Hercules) ||
            market == TMarketDigit::DerivativeDay || market == TMarketDigit::DerivativeEvening)
            out.push_back({text.left(4), uint8_t(market)});
        return int(out.size()) < kTickerCodeMax;
    });
    if (r != TLineScan::Done && error)
        *error = r == TLineScan::TooLarge
                     ? QStringLiteral("no %1 entries within %2 bytes: a damaged file, read only up to there")
                           .arg(kTickerCodeMax)
                           .arg(kCodeFileScanMax)
                     : f.errorString();
    return out;
}

bool SaveTickerCodeFile(const QString& path, const std::vector<TRequestCode>& codes, QString* error)
{
    QByteArray bytes;
    for (const TRequestCode& c : codes) {
        const QString code = c.Code.trimmed();
        if (code.isEmpty() || code == QLatin1String("0000"))
            continue;
        // Code "130" on market 3 is written as "01303"; the remainder by 10 keeps the market to
        // the single digit that loading expects.
        bytes += toSjis(code.rightJustified(4, QLatin1Char('0'))) + QByteArray::number(c.Market % 10) + "\r\n";
    }
    return WriteCodeFileAtomic(path, bytes, error);
}

} // namespace qv
