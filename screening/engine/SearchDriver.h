#pragma once
// One search: the condition, the local database of its bar kind, the targets, the result layout,
// the judgement of every target on the search date, the hits, their order and the result files.
//
// The judging runs on worker threads; the hits reach the result sink on the main thread in target
// order, in batches, through the platform's thread hand-over, so the result grid fills while the
// search runs and cancelling takes effect between condition rows.

#include "screening/engine/ConditionFile.h"
#include "screening/engine/ResultFiles.h"
#include "screening/engine/StockSeries.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::scr {

struct TSearchRequest {
    int Condition = 1;
    int DateIndex = 1;
    TTargetOptions Targets;
    int Threads = 1;      // judging threads (1 = one worker)
    bool UseCache = true; // kernel values computed once per stock and input
};

// What the result table shows above the hits.
struct TSearchLabels {
    QStringList ColumnTitles;         // the 5 fixed columns then one per condition row
    std::vector<QStringList> Columns; // per condition row: indicator name, criterion name, settings, ""
    QString DateText;                 // "%4s年%2d月%2d日" + " " + time text
    QString TitleText;                // "[nnn]" + title
};

struct TSearchOutcome {
    bool Completed = false; // every target judged
    bool Cancelled = false;
    bool Failed = false; // ended by an error (the hits so far were kept and written)
    int Hits = 0;
    int Targets = 0;
    int Judged = 0;
    QString Error;
};

// The result window's side of a search; every call comes on the main thread.
class TSearchSink {
public:
    virtual ~TSearchSink() = default;
    // Width in pixels of a text in the result grid's font.
    virtual int TextWidth(const QString& text) = 0;
    virtual void SearchStarted() {}
    virtual void HeaderReady(const TSearchHeader& header, const TSearchLabels& labels) = 0;
    // Hits first .. first + count - 1 of the hit table were added; position of count targets judged.
    virtual void HitsAdded(int first, int count) = 0;
    virtual void GaugePosition(int position, int count) = 0;
    virtual void SearchEnded(const TSearchOutcome& outcome) = 0;
};

// What a search reads beside the bars for the rows of a condition, and whether rows form fuzzy groups.
struct TRowSurvey {
    bool Margin = false;
    bool Settlements = false;
    bool Items = false;
    bool Fuzzy = false;
};
TRowSurvey SurveyRows(const TConditionRecord& condition);

// Criteria whose value -1 marks a signal found, and criteria whose value is a date.
bool IsSignalCriterion(int criterion);
bool IsDateCriterion(int criterion);
// Settings text of a condition column: each bar count and mode that is set, "%3d" trimmed and "'".
QString ConditionSettingsText(const TConditionRow& row);
// 1 or 2 when the newest close sits at a limit the mark names, else 0.
int CloseAtLimitMark(int limitMark, const TPriceBar& newestRaw);
// The column averages of the hits (not-computable, overflow and signal or date columns left out).
std::array<double, kConditionColumns> ComputeColumnAverages(const std::vector<THitRecord>& hits,
                                                            const TConditionRecord& condition);

class TSearchDriver {
public:
    TSearchDriver(TScreenData& data, TResultStore& results);
    ~TSearchDriver();
    TSearchDriver(const TSearchDriver&) = delete;
    TSearchDriver& operator=(const TSearchDriver&) = delete;

    // Main thread. Starts a search; false when one is running or the condition cannot be read
    // (the sink's end is called then too).
    bool StartSearch(const TSearchRequest& request, TSearchSink* sink);
    // Stops the search after the current condition row.
    void Cancel() { cancel_.store(true); }
    bool Busy() const { return busy_.load(); }
    // Main thread: waits until the search has ended, serving its hand-overs.
    void WaitFor();
    // StartSearch and WaitFor.
    TSearchOutcome RunSearch(const TSearchRequest& request, TSearchSink* sink);

    const TSearchOutcome& Outcome() const { return outcome_; }
    const TTargetList& Targets() const { return targets_; }
    const TConditionRecord& Condition() const { return condition_; }

private:
    struct Judged;
    void work();
    void judgeRange(int thread);
    void deliver(std::vector<THitRecord>&& hits, int position);
    void finish();

    TScreenData& data_;
    TResultStore& results_;
    TSearchSink* sink_ = nullptr;
    TSearchRequest request_;
    TConditionRecord condition_;
    TTargetList targets_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> busy_{false};
    std::atomic<bool> ended_{false};
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable cv_;
    TSearchOutcome outcome_;
    // Search state shared by the workers (read only while they run).
    int fileSlot_ = 1;
    bool marginWanted_ = false, settlementWanted_ = false, financialWanted_ = false, fuzzy_ = false;
    int32_t searchDate_ = 0;
    std::array<uint8_t, kConditionRows> highlight_{};
    std::mutex highlightMutex_;
    std::vector<std::unique_ptr<Judged>> slots_;
    std::atomic<int> next_{0};
};

} // namespace qv::scr
