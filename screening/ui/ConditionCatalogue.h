#pragma once
// The catalogue of the saved conditions (QVSEL<nnn>.JKN) with their saved results, the texts
// the condition lists show, the target caption and the numbered-file checks of the screening
// window. No widgets.

#include "screening/engine/ResultFiles.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace qv::scr {

struct TConditionCatalogueEntry {
    uint16_t Number = 65535;
    QString Title;
    int32_t Date = 2147483647; // of the saved result
    int32_t Hits = 65535;
    uint8_t BarKind = 255;
    double BarDateTime = 0; // date and time of the searched bar (minute results)
    bool hasResult() const { return Date != 2147483647; }
};

struct TConditionCatalogue {
    int Count = 0;
    std::vector<TConditionCatalogueEntry> Entries; // the first Count are used
    const TConditionCatalogueEntry* find(int number) const;
};

void LoadConditionCatalogue(TScreenData& data, TResultStore& results, TConditionCatalogue& out);

// "日足" ... "30分足"; 0 and above 7 read as 1.
QString BarKindName(int barKind);
// "YYYY/MM/DD" or "----/--/--", with "(HH:MM)" for minute kinds when the time is above 0.
QString ResultDateText(int32_t date, int barKind, double barDateTime);

// The rows of the condition list in mode 1 (new: all 999 numbers) and 2-4 (the saved ones):
// cells "No", "登録名", "検索日(時間)", "足種" per row; index 0 is the title row.
std::vector<QStringList> ConditionListRows(const TConditionCatalogue& cat, int mode);
// The rows of the results panel's list: "No", "登録名", "検索日(時間)", "件数", "足種".
std::vector<QStringList> ResultConditionRows(const TConditionCatalogue& cat);

// The caption of the chosen search targets.
QString DescribeSearchTargets(const std::array<uint8_t, 18>& flags);

bool StockListFileExists(const TScreenData& data, int n);
bool ResultFileExists(const TScreenData& data, int n);
// The highest nnn of an existing QVREG<nnn>.COD; 0 when none.
int FindHighestStockListNumber(const TScreenData& data);

} // namespace qv::scr
