/*
 * Holds small calculations for the main window: layout numbers and heights, the hover delay of the
 * sub-menu strip, tick history text, list paging and the decoding of a start request. Apart from
 * TSubMenuHover, which remembers a tick between mouse moves, the functions keep no state.
 * ShortcutListPaging depends on ListPageForward, as its tag is chosen so that one forward step
 * reaches the wanted page.
 */
#include "mainwin/engine/MainHandlers.h"

#include "core/vocabulary/ViewNo.h"
#include "platform/text/Sjis.h"

#include <algorithm>

namespace qv {

int ChartSideLayout(bool tickShown, bool infoShown) { return (tickShown ? 2 : 0) + (infoShown ? 1 : 0); }

int BottomPanelHeight(int height) { return std::max(38, height); }

// Inverting the bits turns 0 into -1 and -1 into 0.
int32_t ToggleBd225SmallFont(int32_t value) { return ~value; }

int TickerMenuPanelHeight(bool quoteTicker, bool newsTicker)
{
    return 22 + (quoteTicker ? 22 : 0) + (newsTicker ? 22 : 0);
}

bool TSubMenuHover::MouseMove(int y, int imageHeight, uint32_t now, bool fixed, bool stripShown)
{
    if (y < imageHeight - 10) {
        HoverTick = 0;
        return false;
    }
    if (fixed || stripShown)
        return false;
    if (HoverTick == 0) {
        // HoverTick 0 means that no wait is running, so a clock reading of 0 is stored as 1.
        HoverTick = now == 0 ? 1 : now;
        return false;
    }
    // The unsigned difference stays right when the tick count wraps. A wait begun at 1000 is not
    // over at 1150 but is at 1151, and only a mouse move tests it; clearing the tick makes the
    // next opening wait afresh.
    if (now - HoverTick > 150) {
        HoverTick = 0;
        return true;
    }
    return false;
}

bool SubMenuKeepsOpen(int x, int y, int width, int height) { return x > 0 && x < width && y >= -9 && y < height; }

QString TickHistoryLine(const QString& col1, const QString& col2, const QString& col3)
{
    // Column 3 is cut before it is trimmed, so leading blanks use up part of the 9 bytes.
    return col1.trimmed() + u',' + col2.trimmed() + u',' + sjisCut(col3, 9).trimmed();
}

QString TickHistoryFileName(const QString& code)
{
    return QStringLiteral("約定履歴") + code.left(4) + QStringLiteral("_.csv");
}

int ListPageForward(int page) { return page >= 4 || page < 0 ? 0 : page + 1; }

int ListPageBack(int page) { return page <= 0 || page > 4 ? 4 : page - 1; }

void ShortcutListPaging(int listNo, int& forwardTag, int& button)
{
    const QString two = QStringLiteral("%1").arg(listNo, 2, 10, QChar(u'0'));
    // g is the zero-based group of ten; multiples of ten belong to the group before. List 37 gives
    // g 3, tag 2 and button 7, list 40 gives g 3 and button 10.
    int g = two[0].digitValue() - (listNo % 10 == 0 ? 1 : 0);
    if (g == 5)
        g = 4;
    // Page 0 has no page before it, so tag 5 is used, which ListPageForward wraps to 0.
    forwardTag = g == 0 ? 5 : g - 1;
    button = listNo - 10 * g;
}

TStartRequest DecodeStartRequest(const QString& s)
{
    TStartRequest r;
    if (s.size() < 6)
        return r;
    const QChar c = s[5];
    r.view = c.isDigit() ? c.digitValue() : 0;
    // Positions count from 1 here; a field that is absent or not a number reads as 0.
    auto num = [&](int from, int len) {
        bool ok = false;
        const int v = s.mid(from - 1, len).toInt(&ok);
        return ok ? v : 0;
    };
    // Only a chart request carries more fields: characters 7-10 code, 11 market, 12 kind, 13-16
    // list number.
    if (r.view == TViewNo::Chart) {
        r.code = num(7, 4);
        r.market = num(11, 1);
        r.kind = num(12, 1);
        r.listNo = num(13, 4);
    }
    return r;
}

} // namespace qv
