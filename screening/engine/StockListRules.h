#pragma once
// The stock-list editor's rules without its window: the row texts of the two lists, the
// selection list by market groups, loading a list file into rows, sorting, the import reader of
// a user's text or CSV file and the export lines.

#include "screening/engine/ConditionRules.h"
#include "screening/engine/StockListFile.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace qv::scr {

inline constexpr int kMaxRegisteredStocks = 10000;
inline constexpr int kMarketGroups = 12;
inline constexpr int kImportCodes = 6000;

// The market groups of the selection list, in their order.
const QStringList& MarketGroupNames();

// "東証 " for 1, "大証 " 2, "名証 " 3, "ＪＱ " 9, "ＨＣ " 5; empty for others.
QString MarketPrefix(int market);
// A row: prefix, code text, blank, the 12-byte name.
QString StockRowText(int market, const QString& code, const QString& name);
// A stored stock the database does not list on its market: five blanks, code, "【該当なし】".
QString MissingRowText(const QString& code);
// The market number of a row's prefix (0 for an empty or unlisted row) and its code text.
int RowMarket(const QString& row);
QString RowCode(const QString& row);
// Digits of a row: in the stock list file (ＪＱ "3") and in the export (ＪＱ "4"); 0 for none.
char RowFileDigit(const QString& row);
char RowExportDigit(const QString& row);
// The market slot of a market number (Tokyo 1, Osaka 2 and 5, Nagoya 3 and 9).
int SlotOfMarket(int market);

// The registered stocks as code text + market number, for the duplicate test.
class TRegisteredSet {
public:
    void Rebuild(const QStringList& rows);
    bool Contains(const QString& code, int market) const { return set_.contains(key(code, market)); }

private:
    static QString key(const QString& code, int market) { return code + u'/' + QString::number(market); }
    QSet<QString> set_;
};

struct TSelectionRow {
    int code = 0;
    int market = 0;
    QString text;
    bool registered = false; // ticked and disabled
};
// Reads every stock's index record (the index file must be open). allStocks: "全銘柄";
// otherwise the ticked groups decide.
std::vector<TSelectionRow> SelectionRows(TScreenData& data, int listingKind, bool allStocks,
                                         const std::array<bool, kMarketGroups>& groups,
                                         const TRegisteredSet& registered);
// A click on group row `clicked` after its state changed: the groups that follow it.
void ApplyGroupClick(std::array<bool, kMarketGroups>& groups, int clicked);

// A list file as editor rows (without the trailing empty row); nullopt when it cannot be read.
std::optional<QStringList> LoadEditorRows(TScreenData& data, int number, int listingKind, QString* title);
// The entries the file gets from the rows (rows without a stock are dropped).
std::vector<std::pair<QString, char>> RowsToEntries(const QStringList& rows);
// The rows sorted by code text and market digit (names read afresh from the index file).
QStringList SortedRows(TScreenData& data, const QStringList& rows);
// The registration of a typed code ("7203", "72031"...): the row to add, or nullopt with
// whether the box text is to be selected.
std::optional<QString> TypedCodeRow(TScreenData& data, const QString& typed, int boxMarket, int listingKind,
                                    const TRegisteredSet& registered, int* market);

// Codes read from a user's file.
struct TImportCodes {
    std::vector<int> codes;
    std::vector<int> digits; // 0-5, 0 when the file names none
};
// Reads the codes; false with the message to show when none could be taken.
bool ReadCodesFromUserFile(const QString& path, const TScreenData& data, TImportCodes& out, TCheckMessage* message);
// The rows the codes give by the stocks' listings, in file order.
QStringList ImportRows(TScreenData& data, const TImportCodes& codes, int listingKind);
// The file name the import turns into the title.
QString ImportTitle(const QString& path);
// The export's lines (CR LF each).
QByteArray ExportBytes(const QStringList& rows);

} // namespace qv::scr
