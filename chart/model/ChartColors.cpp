// Colour schemes of the chart and the line colours of indicator entries.
#include <stdexcept>

#include "chart/calc/IndicatorTable.h"
#include "chart/model/RirarDraw.h"

namespace qv {

// The tables are written as 0xRRGGBB-looking Windows values (0x00BBGGRR), exactly as stored.
void SetChartColorScheme(uint8_t scheme, TChartColors& c)
{
    // Schemes above 1 have no row in the tables below, so they set these two slots and leave the
    // others as they were.
    if (scheme > 1) {
        c[51] = 0x0088FF;
        c[52] = 0xEE8800;
        return;
    }
    // Only the first 22 columns are filled and copied. Slots 22 to 33 belong to SetLineColorScheme
    // and 36 to 50 to SetSubPaneColorScheme; the three functions write separate slots, so their
    // order does not matter, and together they cover 0 to 59.
    static const int32_t t[2][36] = {
        {0x000000, 0xFF0000, 0xFF0000, 0xFFFFFF, 0xFF0000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x00FF00, 0x0000FF, 0xFFFFFF,
         0x00FFFF, 0xFF00FF, 0x0000FF, 0xFFFF00, 0x00FF00, 0x00FF00, 0x00FFFF, 0x00FF00, 0x00FFFF, 0x00FFFF, 0x00FFFF},
        {0xFFFFFF, 0xFF0000, 0xFF0000, 0x000000, 0xFF0000, 0x000000, 0x000000, 0x000000, 0x008000, 0x0000FF, 0x000000,
         0x008080, 0x800080, 0x0000FF, 0x800080, 0x008000, 0x008000, 0x008080, 0x000000, 0x008080, 0x008080, 0x008080},
    };
    for (int i = 0; i <= 21; ++i)
        c[i] = t[scheme][i];
    c[34] = 0xFFFF00;
    c[35] = 0x0000FF;
    c[51] = 0x0088FF;
    c[52] = 0xEE8800;
    static const int32_t tail[2][7] = {
        {0xFFFF00, 0xFFFFFF, 0xFF0000, 0x000000, 0x000000, 0x00FFFF, 0x00FFFF},
        {0x008000, 0x000000, 0xFF0000, 0xFFFFFF, 0xFFFFFF, 0xFF7F7F, 0x008080},
    };
    for (int i = 0; i < 7; ++i)
        c[53 + i] = tail[scheme][i];
}

void SetLineColorScheme(int scheme, TChartColors& c)
{
    static const int32_t t[2][12] = {
        {0x000000, 0xFF0000, 0xFFFFFF, 0x808080, 0x00FF00, 0x0088FF, 0xCECE00, 0x00FF00, 0x0000FF, 0xFF8000, 0xFFFF00,
         0x00FF00},
        {0xFFFFFF, 0xFF0000, 0x000000, 0xC0C0C0, 0x000000, 0x8000FF, 0xFF8000, 0x000000, 0x0000FF, 0xFF0000, 0xFF0000,
         0x008000},
    };
    // An unknown scheme changes nothing, so the slots keep their earlier colours.
    if (scheme < 0 || scheme > 1)
        return;
    for (int i = 0; i < 12; ++i)
        c[22 + i] = t[scheme][i];
}

void SetSubPaneColorScheme(int scheme, TChartColors& c)
{
    static const int32_t t[2][15] = {
        {0x000000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF8000, 0xFFFF00, 0x0088FF, 0x008000, 0x00FFFF, 0x00FFFF,
         0x0088FF, 0xFFFF00, 0xFF80FF, 0xFF8000},
        {0xFFFFFF, 0xFF0000, 0x008000, 0x008080, 0x0000FF, 0xFF0000, 0xEE8800, 0x0088FF, 0x008000, 0x008080, 0x008080,
         0x0088FF, 0xEE8800, 0xFF80FF, 0xFF8000},
    };
    if (scheme < 0 || scheme > 1)
        return;
    // Fills slots 36 to 50, between the two single slots and slot 51 set by SetChartColorScheme.
    for (int i = 0; i < 15; ++i)
        c[36 + i] = t[scheme][i];
}

int32_t GetLineColor(uint8_t scheme, int n)
{
    if (n < 1)
        throw std::out_of_range("line number below 1");
    if ((n >= 7 && n <= 14) || n > 26)
        n = 1;
    if (n >= 15) {
        // These twelve colours are the same in every scheme, and they return before the scheme is
        // checked: 15 takes the first, 26 the last.
        static const int32_t further[12] = {0x80FFFF, 0x8080FF, 0x80FF00, 0x404000, 0xFFFF80, 0xFF8000,
                                            0xFF8080, 0x804000, 0x8000FF, 0xFF0080, 0x4080FF, 0x004080};
        return further[n - 15];
    }
    static const int32_t autoColours[2][6] = {
        {0x00FF00, 0xFFFF00, 0xFF00FF, 0xFFFFFF, 0x0000FF, 0x00FFFF},
        {0x008000, 0x808000, 0xFF00FF, 0x000000, 0x0000FF, 0x008080},
    };
    // Scheme 2 is accepted and shares the colours of scheme 0; only higher schemes throw, and only
    // for lines that resolve to 1 to 6.
    if (scheme > 2)
        throw std::out_of_range("colour scheme without automatic colours");
    return autoColours[scheme == 1 ? 1 : 0][n - 1];
}

bool IsPriceScaleCode(int code)
{
    // A code without a row in the indicator table counts as not on the price scale.
    const TechRow* row = FindTechRow(code);
    return row && row->priceScale;
}

} // namespace qv
