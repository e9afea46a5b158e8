#pragma once
// The market digits after a stock code (the market of a listing, or for a code below 1301 the
// kind of an index) and one table of their names.

#include <QString>
#include <QStringList>

#include <compare>
#include <span>

namespace qv {

enum class TMarketDigit : int {
    Index = 0, // also "優先": the preferred market, where a choice is asked for
    Tokyo = 1,
    Osaka = 2,
    Nagoya = 3,
    // An index's evening session, as a code's session kind sets the market: Nagoya's digit, told
    // apart by the code (an index code below 1301).
    IndexEvening = 3,
    // JASDAQ as the main program's lists and the companions' hand-offs write it (the screening
    // files' 9); requests send it as the preferred market or, in a ticker list, as Nagoya's.
    JasdaqHandOff = 4,
    Hercules = 5,
    Fukuoka = 6,
    DerivativeDay = 7, // a derivative (futures, options) in its day session, traded in Osaka
    Sapporo = 8,
    // A derivative in its evening session or off Osaka: Sapporo's digit, told apart by the code
    // (a derivative's code is below 1301, a stock's is not).
    DerivativeEvening = 8,
    Jasdaq = 9,
    None = 255, // no market: an empty row or slot, or any market where one is asked for
};

constexpr int MarketNumber(TMarketDigit m) { return static_cast<int>(m); }

// Markets are held as plain numbers in records and files; they compare with a name.
constexpr bool operator==(int number, TMarketDigit m) { return number == MarketNumber(m); }
constexpr std::strong_ordering operator<=>(int number, TMarketDigit m) { return number <=> MarketNumber(m); }

struct TMarketInfo {
    TMarketDigit Digit;
    const char* Name; // UTF-8 ("東証")
    bool Labelled;    // named in the stock's title and quote labels
    bool Choice;      // one of the markets the main program's market boxes offer besides "優先"
    bool Screening;   // a market code of the screening files and result lists
};

// Every row, in digit order.
std::span<const TMarketInfo> Markets();
// The row of a digit; nullptr for a digit no row has.
const TMarketInfo* FindMarket(int digit);

// The digit's name; empty for a digit no row has.
QString MarketName(int digit);
// The name in a stock's title and quote labels: "指数", "東証", "大証", "名証", "福証", "札証",
// any other digit "----".
QString MarketLabel(int digit);
// A market the boxes offer (東証, 名証, 福証, 札証).
bool IsChoiceMarket(int digit);
// The box's name of a market: the choice markets by name, any other digit "優先".
QString MarketChoiceName(int digit);
// The items of a full market box: "優先", then the choice markets in digit order.
QStringList MarketBoxNames();
// The market digit of a full market box's item (its position); "優先" and no item give 0.
int MarketOfBoxItem(int item);
// The first choice market whose name the text holds; 0 for none.
int ChoiceMarketIn(const QString& text);
// A screening market's name; empty for any other digit.
QString ScreeningMarketName(int digit);
// The screening market a name (blanks around it ignored) names; 0 for none.
int ScreeningMarketOf(const QString& name);

// Where a section's name stands after the market label: a board's head also names Nagoya's
// "その他" section, which the titles leave out.
enum class TSectionPlace { Title, Board };
// The name of a listing's section: Tokyo's and Nagoya's sections by name, Osaka's option sections
// as `option` (written as the caller shows it); empty for any other.
QString SectionName(int market, int section, const QString& option, TSectionPlace place = TSectionPlace::Title);

} // namespace qv
