#pragma once
// The program-wide reply tables: the last answer of every data-server request, the merges of
// update records into full records, the display rows of the ticker, the board and the 225 board
// with their previous values, the refresh-stop watch, the all-names lookup and the home-page
// lookup in HOMEPAGE.DAT. Everything here runs on the main thread.

#include "core/protocol/CodeNameRecord.h"
#include "core/protocol/QVSockProtocol.h"
#include "core/codes/StockCodes.h"
#include "platform/text/LittleEndian.h"

#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

namespace qv {

// An empty price or count in the wire records.
inline constexpr int32_t kEmptyField = 2147483647;

// Shift-JIS bytes up to the first zero byte (at most n) as text.
QString RawRecText(const uint8_t* p, int n);

template <int N>
struct TRawRec {
    std::array<uint8_t, N> b{};
    int32_t i32(int o) const { return le::i32(b.data(), static_cast<size_t>(o)); }
    uint16_t u16(int o) const { return le::u16(b.data(), static_cast<size_t>(o)); }
    int64_t i64(int o) const { return le::i64(b.data(), static_cast<size_t>(o)); }
    uint32_t u32(int o) const { return le::u32(b.data(), static_cast<size_t>(o)); }
    void setI32(int o, int32_t v) { le::put<int32_t>(b.data(), static_cast<size_t>(o), v); }
    void setU16(int o, uint16_t v) { le::put<uint16_t>(b.data(), static_cast<size_t>(o), v); }
    QString text(int o, int n) const { return RawRecText(b.data() + o, n); } // Shift-JIS bytes as text
    bool operator==(const TRawRec&) const = default;
};
using TBasicQuoteRec = TRawRec<kBasicQuoteRecSize>;
using TQuoteUpdateRec = TRawRec<kQuoteUpdateRecSize>;
using TBoardQuoteRec = TRawRec<kBoardQuoteRecSize>;
using TBoardUpdateRec = TRawRec<kBoardUpdateRecSize>;
using TNewsBlock = TRawRec<kNewsBlockSize>;
using TRankRec = TRawRec<kRankRecSize>;
using TMainIndexRec = TRawRec<kMainIndexRecSize>;
using TSectorIndexRec = TRawRec<kSectorIndexRecSize>;

// One entry of a request code list: a 4-character code text and a market byte.
struct TRequestCode {
    QString Code;
    uint8_t Market = 0;
};

struct TTickerRow {
    int32_t Time = kEmptyField;
    uint16_t CodeNo = 0;
    uint8_t Market = 0;
    uint8_t Kind = 0;
    QString Name;
    int32_t Price = kEmptyField;
    int32_t BasePrice = kEmptyField;
    double SplitRatio = 0;
    uint8_t HighLowMark = 0;
    uint8_t SecondMark = 0;
    uint8_t ExtraByte = 0;
    uint8_t EffectiveMarket = 0;
    uint8_t DecimalsHeld = 0;
    uint8_t DecimalsShown = 0;
    QString CodeText;
    bool operator==(const TTickerRow&) const = default;
};

struct TBoardRow {
    uint16_t RawTime = 0;
    int32_t Time = kEmptyField;
    uint16_t SecondTime = 0;
    uint16_t CodeNo = 0;
    uint8_t ListMarket = 0;
    uint8_t ReplyMarket = 0;
    uint8_t Kind = 0;
    QString Name;
    int32_t Prices[4] = {kEmptyField, kEmptyField, kEmptyField, kEmptyField}; // 17, high, low, current
    uint8_t HighLowMark = 0;
    uint8_t Flags = 0;
    uint8_t ExtraByte = 0;
    int32_t TradeTime = kEmptyField;
    int64_t Volume = -1;
    int32_t Value89 = kEmptyField;
    int32_t PrevClose = kEmptyField;
    int64_t PrevVolume = -1;
    double FirstReal = 0;
    double SecondReal = 0;
    int32_t Amount = 0;
    int32_t FourValues[4] = {};
    int32_t QuoteValues[16] = {};
    uint8_t Bytes[3] = {};
    int32_t PerShareBase = kEmptyField;
    int32_t PER = kEmptyField;
    int32_t PBR = kEmptyField;
    int32_t ROE = kEmptyField;
    int32_t DividendYield = kEmptyField;
    uint16_t Value125 = 0;
    int32_t Value195 = 0;
    uint8_t Value199 = 0;
    int64_t Amounts[4] = {};
    std::array<uint8_t, 110> LastTrades{};
    std::array<uint8_t, 16> Block{};
    int32_t PrevCloseCopy = kEmptyField;
    int32_t SecondAmount = 0;
    int32_t TradeTimes[10] = {};
    uint8_t DecimalsHeld = 0;
    uint8_t DecimalsShown = 0;
    int32_t Shares = 0;
    uint8_t VolumePower = 0;
    uint8_t MarketFlags = 0;
    QString CodeText;
    bool operator==(const TBoardRow&) const = default;
};

struct TTickerPrev {
    int32_t Time = kEmptyField;
    uint16_t CodeNo = 0;
    uint8_t Market = 0;
    int32_t Price = kEmptyField;
    QString CodeText; // ticker only
    bool operator==(const TTickerPrev&) const = default;
};

struct TBoardPrev {
    int32_t Time = kEmptyField;
    uint16_t CodeNo = 0;
    uint8_t ReplyMarket = 0;
    int32_t Prices[4] = {};
    int64_t Volume = -1;
    int32_t Value89 = 0;
    double SecondReal = 0;
    int32_t FourValues[4] = {};
    int32_t QuoteValues[16] = {};
    int32_t PER = kEmptyField, PBR = kEmptyField, DividendYield = kEmptyField;
    bool operator==(const TBoardPrev&) const = default;
};

// Groups of the last-receipt tick counts.
enum ReceiptGroup {
    RcBoard = 0,
    RcRanking,
    RcIndices,
    RcMarketLists,
    RcMainChart,
    RcBoard225,
    RcChartWindow1,
    kReceiptGroups = RcChartWindow1 + 4
};

// ---- the tables ----
// What the replies fill and what is built from them: the last answer of every data-server
// request, the merges, the display rows and their previous values, the flags they keep. A reset
// makes all of it new (ResetReplyTables), so whatever a new reply fills is held here.
struct TReplyState {
    std::array<TBasicQuoteRec, kTickerCapacity> TickerQuotes{};
    std::array<TQuoteUpdateRec, kTickerUpdateCapacity> TickerUpdates{};
    int32_t TickerCount{};
    std::array<TBoardQuoteRec, kBoardCapacity> BoardQuotes{};
    std::array<TBoardUpdateRec, kBoardCapacity> BoardUpdates{};
    int32_t BoardCount{};
    std::array<TBasicQuoteRec, kBoard225Capacity> Board225Quotes{};
    std::array<TQuoteUpdateRec, kBoard225Capacity> Board225Updates{};
    int32_t Board225Count{};
    TNewsBlock NewsBlock{};
    int32_t NewsPending{};
    std::array<TCodeNameRec, kCodeNameCapacity> CodeNameTable{};
    int32_t CodeNameCount{};
    std::array<TAlphaCodeRec, kAlphaCodeCapacity> AlphaCodeTable{};
    int32_t AlphaCodeCount{};
    std::array<TRankRec, kRankCapacity> RankTable{};
    int32_t RankCount{};
    std::array<uint8_t, kIndexHeadSize> MainIndexHeader{};
    std::array<TMainIndexRec, kIndexCapacity> MainIndexTable{};
    int32_t MainIndexCount{};
    std::array<uint8_t, kIndexHeadSize> SectorIndexHeader{};
    std::array<TSectorIndexRec, kIndexCapacity> SectorIndexTable{};
    int32_t SectorIndexCount{};
    std::array<uint8_t, kCompanyInfoRecSize> CompanyInfo{};
    QString ServerDate{};
    int32_t MarketState{};
    QString RankTime{};
    // The server date as YYYYMMDD; kEmptyField until a whole date has come.
    int32_t ServerDateNumber() const { return ServerDate.size() == 8 ? ServerDate.toInt() : kEmptyField; }

    std::array<TTickerRow, kTickerCapacity> TickerRows{};
    int32_t TickerRowCount{};
    std::array<TTickerRow, kBoard225Capacity> Board225Rows{};
    int32_t Board225RowCount{};
    std::array<TBoardRow, kBoardCapacity> BoardRows{};
    int32_t BoardRowCount{};
    TBoardRow ChartBoardRow{};
    std::array<TTickerPrev, kTickerCapacity> TickerPrevRows{};
    std::array<TTickerPrev, kBoard225Capacity> Board225PrevRows{};
    std::array<TBoardPrev, kBoardCapacity> BoardPrevRows{};
    TBoardPrev ChartPrevRow{};

    bool TickerBasicLoaded{};
    bool BoardBasicLoaded{};
    bool Board225BasicLoaded{};
    bool RefreshStopped{};
    bool HomepageUpdatePending{};

    bool operator==(const TReplyState&) const = default;
};

// The reply state and what the program keeps beside it. The dispatcher owns the one set
// (ReplyTables() in QVSockRequest.h), stores every reply into it and hands it to what reads it.
struct TReplyTables : TReplyState {
    bool TickerVisible{};
    std::array<std::atomic<uint32_t>, kReceiptGroups> ReceiptTicks{};

    // Code lists the requests and row builders read (filled by the main window's lists).
    std::vector<TRequestCode> TickerCodes{};   // up to 10
    std::vector<TRequestCode> BoardCodes{};    // up to 30
    std::vector<TRequestCode> Board225Codes{}; // up to 225

    // Called when the refresh-stop watch stops the refresh (the main window arms LiveMsgTimer at 3000 ms).
    std::function<void()> OnRefreshStopped{};

    // The loaded part of the all-names table (CodeNameCount records, held to the capacity).
    std::span<const TCodeNameRec> CodeNames() const
    {
        return {CodeNameTable.data(), static_cast<size_t>(std::clamp(CodeNameCount, 0, kCodeNameCapacity))};
    }
    std::span<TCodeNameRec> CodeNames()
    {
        return {CodeNameTable.data(), static_cast<size_t>(std::clamp(CodeNameCount, 0, kCodeNameCapacity))};
    }
};

// Empties every table, row, count and flag: the reply state and the receipt ticks (start of
// the run; tests). The code lists, the ticker's visibility and the stop callback stay.
void ResetReplyTables(TReplyTables& tables);

// Takes the server date of a date reply. When it names another trading day than the one held,
// the full records held are of the day before: the ticker, the board and the 225 board ask for
// full records again, so that their day's base (previous close and volume, the day's high and
// low) is today's. True for such a change.
bool TakeServerDate(TReplyTables& tables, const QString& date);

// ---- stores (the receive thread's hand-over; main thread) ----
// Copies a parsed reply of a table mode into its tables. False when the store is refused
// (home-page check or file write failed), which leaves the reply incomplete.
bool StoreReplyTables(TReplyTables& tables, const TParsedReply& reply,
                      const std::function<void(const QString&)>& trace);
// Stores the news block when its stamp changed.
void StoreNewsBlock(TReplyTables& tables, const uint8_t* block);

// ---- merges, rows, snapshots ----
void MergeTickerUpdates(TReplyTables& tables, TRecvMode receiveMode);
void Merge225Updates(TReplyTables& tables, TRecvMode receiveMode);
void MergeBoardUpdates(TReplyTables& tables, bool& basicLoaded);
void BuildTickerRows(TReplyTables& tables);
void Build225Rows(TReplyTables& tables);
void BuildBoardRows(TReplyTables& tables);
void TickerRecordToRow(TTickerRow& row, const TBasicQuoteRec& rec, uint8_t wrap);
void BoardRecordToRow(TBoardRow& row, const TBoardQuoteRec& rec, uint8_t listMarket);
bool SameBoardQuote(const TBoardRow& row, const TBoardQuoteRec& rec);
void SnapshotTickerRows(TReplyTables& tables);
void Snapshot225Rows(TReplyTables& tables);
void SnapshotBoardRows(TReplyTables& tables);
void SnapshotChartHeader(TReplyTables& tables);
bool IsRepeatedTickerEntry(const TReplyTables& tables, int n);

// Name of a code in the all-names table; may set market to 7 for a derivative (see the .cpp).
QString GetCodeName(const TReplyTables& tables, const QString& code, uint8_t& market);
// Whether the server quotes a code: with the all-names table loaded, the code has a name in it
// (a typed 9998 or "ACDF" has none); before the names arrive every code passes.
bool IsKnownCode(const TReplyTables& tables, const QString& code, uint8_t market);

// ---- HOMEPAGE.DAT ----
// The folder the file lives in (ends with '/'); defaults to the data folder of the settings.
void SetHomepageFolder(const QString& folder);
QString HomepageFolder();
// Opens the file for lookups. A file larger than a download can be (kHomepageMaxSize) is damaged:
// it stays closed, untouched, with a trace line. True when the file is open.
bool OpenHomepageFile();
bool HomepageFileOpen();
void CloseHomepageFile();
// Replaces HOMEPAGE.DAT with bytes (written beside it, then renamed). False when it failed.
bool WriteHomepageFile(const QByteArray& bytes, const std::function<void(const QString&)>& trace);
// The company's URL from the file; holds no more than a block and a line's first
// kHomepageLineKeep bytes whatever the lines' length.
QString GetCompanyHomepage(const QString& code);
inline constexpr int kHomepageLineKeep = 4 + 1 + 252;

} // namespace qv
