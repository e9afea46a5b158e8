/*
 * Turns the indicator table into catalogue lines of fixed columns, where TechCatalogLines asks
 * TechCatalogLine for each id in turn. An id without a table row gives an empty line, so a line's
 * place in the list still matches its id.
 */
#include "chartscreens/engine/TechCatalogText.h"

#include "chart/calc/IndicatorTable.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"

namespace qv {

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
    // The table holds one set of defaults, so the same group is repeated for all five chart modes.
    for (int m = 0; m < 5; ++m)
        line += group;
    line += u' ';
    for (uint8_t c : row->newColours)
        line += QChar(u'0' + c);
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
