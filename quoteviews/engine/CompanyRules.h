#pragma once
// Rules of the company page without widgets: the company record's fields, the texts of the two
// results grids with their changes, the news rows, the results graph's arithmetic (accounts,
// month list, scale steps, axes, margins) and the summary image's values.
//
// Widths and paddings count Shift-JIS bytes.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qv {

inline constexpr int kCompanyRecSize = 6200;
inline constexpr int kResultsRecSize = 33;
inline constexpr int kCompanyNewsRecSize = 155;
inline constexpr int kMonthListSize = 500;

// One accounting period's record.
struct TResults {
    int16_t UpdateDate = -1; // packed; -1 = empty record
    int16_t Period = -1;     // packed; -1 = none
    uint8_t Actual = 0;      // 0 forecast
    int32_t Sales = 2147483647, Operating = 2147483647, Ordinary = 2147483647, Net = 2147483647;
    int32_t Eps = 2147483647, DividendPerShare = 2147483647;
    bool Empty() const { return UpdateDate == -1; }
    bool HasPeriod() const { return Period != -1 && Period != 0; }
};

struct TCompanyNews {
    int32_t Date = 2147483647;
    uint8_t Kind = 0;
    QString Headline; // trimmed
};

// The company reply record read by byte offset (little-endian).
struct TCompanyRecord {
    std::array<uint8_t, kCompanyRecSize> b{};

    int32_t i32(int o) const;
    int16_t i16(int o) const;
    uint16_t u16(int o) const;
    int64_t i64(int o) const;
    QString text(int o, int n) const;
    void setI32(int o, int32_t v);
    void setI16(int o, int16_t v);

    uint16_t CodeNo() const { return u16(0); }
    uint8_t Market() const { return b[2]; }
    uint8_t Section() const { return b[3]; }
    QString Name() const { return text(4, 12); }
    uint8_t LoanFlag() const { return b[16]; }
    uint8_t MarketFlags() const { return b[17]; }
    int16_t QuoteStatus() const { return i16(18); }
    int32_t Price() const { return i32(20); }
    int16_t PriceTime() const { return i16(24); }
    int16_t FinanceMark() const { return i16(26); }
    uint8_t ResultsKind() const { return b[34]; }
    uint16_t UnitShares() const { return u16(36); }
    int32_t Capital() const { return i32(38); }
    int32_t SharesIssued() const { return i32(42); }
    int32_t TotalAssets() const { return i32(46); }
    int32_t Equity() const { return i32(50); }
    int32_t Debt() const { return i32(54); }
    int32_t OperatingCF() const { return i32(58); }
    int32_t InvestingCF() const { return i32(62); }
    int32_t FinancingCF() const { return i32(66); }
    int32_t Shareholders() const { return i32(70); }
    int32_t ForeignRatio() const { return i32(74); }
    int32_t TrustRatio() const { return i32(78); }
    int32_t FloatRatio() const { return i32(82); }
    int32_t FixedRatio() const { return i32(86); }
    int32_t ExportRatio() const { return i32(90); }
    int32_t Employees() const { return i32(94); }
    int32_t Surplus() const { return i32(102); }
    TResults Single(int i) const;       // 0..19, newest first
    TResults Consolidated(int i) const; // 0..9
    int32_t YearHighDate() const { return i32(1096); }
    int32_t YearHigh() const { return i32(1100); }
    int32_t YearLowDate() const { return i32(1104); }
    int32_t YearLow() const { return i32(1108); }
    int32_t MarginDate() const { return i32(1112); }
    // The balances: int32 in the first four bytes (-1 none), all eight bytes when CodeNo is 0.
    int64_t MarginSell() const;
    int64_t MarginBuy() const;
    int32_t TextMark() const { return i32(1149); }
    int32_t OverviewMark() const { return i32(1155); }
    QString OverviewText() const { return text(1159, 150); }
    int32_t ResultsMark() const { return i32(1309); }
    QString ResultsText() const { return text(1313, 150); }
    TCompanyNews News(int i) const; // 0..29
    int32_t Dividend() const { return i32(6149); }
    uint8_t PriceDecimals() const { return b[6153]; }
    uint8_t ShowDecimals() const { return b[6154]; }
    QString CodeText() const { return text(6155, 4); }
};

// The market the record is shown for (0 when the page's market is 0 or the record's is 9, the
// derivative's effective market 7 or 8); when it differs from pageMarket the record's price data
// are cleared. True when they were cleared.
bool CompanyMarketCheck(TCompanyRecord& r, int pageMarket);

// ---- results grids ----

// yy.mm.dd of a yyyymmdd value, "--.--.--" when 0 or missing.
QString CompanyDateText(int32_t ymd);
// Rows of a results grid (n = 10 or 20 records, newest first in `records`): row r shows record
// n - 1 - r; an empty record gives an empty row (12 empty texts).
std::vector<QStringList> ResultsGridRows(const std::vector<TResults>& records);
// The change column's text of one amount pair (see the grid rules); k of this row, rowK6 of the
// row above.
QString ResultsChangeText(int64_t v, int64_t q, int k, bool aboveWasSix);

// ---- news ----

struct TNewsRow {
    QString Date;
    QString Headline;
};
// Rows of the news list. textWidth measures a text in the grid font; columnWidth is column 1's.
std::vector<TNewsRow> NewsRows(const std::vector<TCompanyNews>& news, bool textMarkPresent,
                               const std::function<int(const QString&)>& textWidth, int columnWidth);

// ---- results graph ----

// The accounts graphed: 0 single, 1 consolidated, -1 none.
int GraphAccounts(const TCompanyRecord& r);
// The working array of the chosen accounts (20 records; the unused ones empty).
std::vector<TResults> GraphRecords(const TCompanyRecord& r, int accounts);
// The months (yyyymm00) from the newest period back to the oldest, newest first; at most 500.
std::vector<int32_t> GraphMonthList(const std::vector<TResults>& records, int n);
// Indices of the graphed records (see the graph rules).
std::vector<int> GraphedRecords(const std::vector<TResults>& records, int n, const std::vector<int32_t>& months);
int NiceScaleStep(double top, double bottom);
// The three margins (tenths of a percent) of a record.
std::array<double, 3> MarginRatios(const TResults& r);
struct TAxis {
    double Top = 0, Bottom = 0;
    int Step = 1;
};
// Widens a range to include 0, an empty one by `empty` around it, then by 5% each side.
TAxis WidenRange(double largest, double smallest, double empty);
// Aligns the zero lines of the sales and profit axes.
void AlignZeroLines(TAxis& sales, TAxis& profits);
// First tick of an axis.
int64_t FirstTick(double bottom, int step);
// Year of a month key yyyymm00.
inline int MonthKeyYear(int32_t key) { return key / 10000; }

// ---- summary ----

QString FormatIntOrDash(int64_t value, int width);
QString FormatRealOrDash(int width, int decimals, double value);
inline constexpr double kMissingReal = 2147483647.0;
inline constexpr double kInfiniteReal = -1e308; // printed "∞"
// A value as the per-share block prints it: missing "-.-", infinite seven blanks and "∞".
QString SummaryValueText(double v);

// Market value: the number text (8 bytes) and its unit.
struct TMarketValue {
    QString Number;
    QString Unit;
};
TMarketValue MarketValueText(int32_t sharesK, int32_t price, int priceDecimals);

// The per-share block's values (kMissingReal, kInfiniteReal or the value).
struct TPerShare {
    double EquityRatio = kMissingReal;
    double EquityPerShare = kMissingReal;
    double Yield = kMissingReal;
    double Payout = kMissingReal;
    double PER = kMissingReal, PBR = kMissingReal, ROE = kMissingReal;
    double OperatingMargin = kMissingReal, OrdinaryMargin = kMissingReal, NetMargin = kMissingReal;
    bool ConsolidatedMark = false; // "連" before ＰＥＲ and ＲＯＥ
};
TPerShare PerShareValues(const TCompanyRecord& r);
// Long-short ratio of the margin balances, kMissingReal when missing.
double LongShortRatio(const TCompanyRecord& r);

} // namespace qv
