#include "chartscreens/engine/TechCatalogText.h"

#include "chart/calc/IndicatorTable.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"

namespace qv {

namespace {

// Default colours of a new entry: the candle drawers take the price chart's five colours, the
// volume its first line colour; the rest pick the next automatic colour.
QString defaultColours(int id)
{
    switch (id) {
    case 1:
    case 48:
    case 49:
    case 50:
    case 51:
    case 53:
        return QStringLiteral("52152");
    case 2:
        return QStringLiteral("10000");
    default:
        return QStringLiteral("00000");
    }
}

} // namespace

QString TechCatalogLine(int id)
{
    const TechRow* row = FindTechRow(id);
    if (!row)
        return {};
    QString line = sjisPadRight(sjisCut(QString::fromUtf8(row->name), 10), 10);
    line += Format("%4d", {int(row->pane)});
    line += Format("%4d", {0});
    QString group;
    for (int k = 1; k <= 5; ++k) {
        int32_t v = row->param(k).used() ? row->param(k).def : TechParamEmpty;
        // Id 18's width is given in whole percent; the loader multiplies it by 100.
        if (id == 18 && k == 1 && v != TechParamEmpty)
            v /= 100;
        group += v == TechParamEmpty ? QStringLiteral("   -") : Format("%4d", {v});
    }
    for (int m = 0; m < 5; ++m)
        line += group;
    line += u' ';
    line += defaultColours(id);
    return line;
}

QStringList TechCatalogLines()
{
    QStringList lines;
    for (int id = 1; id <= TechCodeCount; ++id)
        lines << TechCatalogLine(id);
    return lines;
}

} // namespace qv
