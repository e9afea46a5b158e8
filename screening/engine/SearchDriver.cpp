/*
 * Runs one stock search at a time. StartSearch loads the condition, the targets and the table
 * layout on the caller's thread, then starts a worker. The worker starts the judging threads,
 * which claim targets from a shared counter and fill one slot per target, while the worker reads
 * the slots in target order and delivers hits in batches. Delivery and the closing sort and save
 * are handed to the main thread, so a caller waiting there has to keep serving such calls, as
 * WaitFor does. The flags busy_, ended_ and cancel_ carry the state between the threads.
 */
#include "screening/engine/SearchDriver.h"

#include "screening/engine/QVSTools.h"
#include "screening/engine/ResultSort.h"
#include "screening/engine/ScreenIndicators.h"
#include "screening/engine/StockJudge.h"

#include "platform/sys/TickCount.h"
#include "platform/text/Real48.h"
#include "platform/text/Sjis.h"
#include "platform/threads/MainThread.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

namespace qv::scr {

namespace {

Real48Bytes toValue48(double v)
{
    // A value the conversion gives no result for is stored as not computable.
    const auto r = doubleToReal48(v);
    return r ? *r : kNotComputable48;
}

bool isSignalOrDate(int c) { return IsSignalCriterion(c) || IsDateCriterion(c); }

} // namespace

// Decides which extra records the judging threads have to read. An indicator id outside the table
// asks for none, though its row can still switch on fuzzy mode.
TRowSurvey SurveyRows(const TConditionRecord& condition)
{
    TRowSurvey w;
    for (const TConditionRow& r : condition.Rows) {
        const TScreenIndicator* ind = FindScreenIndicator(r.IndicatorId);
        w.Margin = w.Margin || (ind && ind->valueAt == TValueAt::MarginRecord);
        w.Settlements = w.Settlements || (ind && ind->settlements);
        // An indicator with volumeLine needs the financial items only under criterion 43, not for
        // its other criteria.
        w.Items = w.Items || (ind && ind->items) || (ind && ind->volumeLine && r.CriterionId == 43);
        w.Fuzzy = w.Fuzzy || (r.FuzzyGroup != 0 && r.FuzzyGroup != 255);
    }
    return w;
}

bool IsSignalCriterion(int c)
{
    switch (c) {
    case 6:
    case 7:
    case 10:
    case 11:
    case 36:
    case 37:
    case 38:
    case 41:
    case 42:
    case 206:
    case 207:
        return true;
    default:
        return false;
    }
}

bool IsDateCriterion(int c) { return c == 19 || c == 27 || c == 209 || c == 214 || c == 221; }

// Joins bar counts and then modes, each followed by an apostrophe, leaving out 0, 255, 32767 and
// 65535. Bar counts 5, 25 and 0 with Mode1 2 and Mode2 0 give 5'25'2'.
QString ConditionSettingsText(const TConditionRow& row)
{
    QString out;
    auto add = [&out](uint16_t v) {
        if (v != 0 && v != 255 && v != 32767 && v != 65535)
            out += QString::number(v) + u'\'';
    };
    for (uint16_t b : row.BarCount)
        add(b);
    add(row.Mode1);
    add(row.Mode2);
    return out;
}

int CloseAtLimitMark(int limitMark, const TPriceBar& b)
{
    int mark = 0;
    // The units digit is tested first and the tens digit second, so a match on the tens digit
    // wins. In both digits 1 looks at the high, 2 at the low and 3 at both. A mark of 3 on a bar
    // with Close equal to High and Low gives 2, since the low is tested last.
    for (int digit : {limitMark % 10, (limitMark / 10) % 10}) {
        if ((digit == 1 || digit == 3) && b.Close == b.High)
            mark = 1;
        if ((digit == 2 || digit == 3) && b.Close == b.Low)
            mark = 2;
    }
    return mark;
}

// The divisor is the number of all hits, including those whose value is left out of the sum: 10,
// 20 and one not computable give 30 / 3 = 10. Signal and date criteria, columns past RowCount and
// an empty hit list give 0.
std::array<double, kConditionColumns> ComputeColumnAverages(const std::vector<THitRecord>& hits,
                                                            const TConditionRecord& condition)
{
    std::array<double, kConditionColumns> avg{};
    if (hits.empty())
        return avg;
    for (int k = 0; k < std::min<int>(condition.RowCount, kConditionColumns); ++k) {
        double sum = 0;
        if (!isSignalOrDate(condition.Rows[size_t(k)].CriterionId))
            for (const THitRecord& h : hits) {
                const double v = real48ToDouble(h.Values[size_t(k)]);
                if (!FloatEq(v, kNotComputable) && !FloatEq(v, kOverflow) && !FloatEq(v, kNegOverflow))
                    sum += v;
            }
        avg[size_t(k)] = sum / double(hits.size());
    }
    return avg;
}

// ---- driver ------------------------------------------------------------------------------------

struct TSearchDriver::Judged {
    // Set after hit and record are written. The worker reads those two only once done is true, so
    // they need no lock of their own.
    std::atomic<bool> done{false};
    bool hit = false;
    THitRecord record;
};

TSearchDriver::TSearchDriver(TScreenData& data, TResultStore& results) : data_(data), results_(results) {}

TSearchDriver::~TSearchDriver()
{
    // Cancelling first keeps the wait short, as the judges stop before their next target. The join
    // below is for a search that has ended without anyone calling WaitFor.
    cancel_.store(true);
    if (busy_.load())
        WaitFor();
    if (worker_.joinable())
        worker_.join();
}

TSearchOutcome TSearchDriver::RunSearch(const TSearchRequest& request, TSearchSink* sink)
{
    // When the start fails there is no worker to wait for, and outcome_ already holds the reason.
    if (StartSearch(request, sink))
        WaitFor();
    return outcome_;
}

void TSearchDriver::WaitFor()
{
    while (!ended_.load()) {
        // The worker hands deliver() and finish() to the main thread. CheckSynchronize lets them
        // run while this waits; a plain wait on the main thread would hold up the very steps that
        // lead to ended_.
        CheckSynchronize();
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::microseconds(500), [this] { return ended_.load(); });
    }
    if (worker_.joinable())
        worker_.join();
}

bool TSearchDriver::StartSearch(const TSearchRequest& request, TSearchSink* sink)
{
    if (busy_.load())
        return false;
    // The thread of an earlier search may have ended without being joined, and assigning to a
    // joinable std::thread terminates the program.
    if (worker_.joinable())
        worker_.join();
    request_ = request;
    sink_ = sink;
    cancel_.store(false);
    ended_.store(false);
    busy_.store(true);
    outcome_ = {};
    if (sink_)
        sink_->SearchStarted();
    results_.Hits.clear();
    TSearchHeader& st = results_.Search;
    st.HitCount = 0;

    // Ends a start that failed before the worker exists: it releases the files, resets the flags
    // and still sends SearchEnded, so that the sink gets an end for its SearchStarted.
    auto failStart = [&](const QString& why) {
        outcome_.Failed = true;
        outcome_.Error = why;
        data_.CloseStockIndexFile();
        data_.CloseBarFiles(fileSlot_);
        busy_.store(false);
        ended_.store(true);
        if (sink_)
            sink_->SearchEnded(outcome_);
        return false;
    };
    if (!ReadConditionFile(data_, condition_, request_.Condition))
        return failStart(QStringLiteral("condition"));
    // The bar kind picks the file slot, so the condition has to be read before the bar files are
    // opened.
    fileSlot_ = BarKindToFileSlot(condition_.BarKind);
    if (!data_.OpenStockIndexFile() || !data_.OpenBarFiles(fileSlot_) || !data_.ReadDateTable())
        return failStart(QStringLiteral("database"));
    data_.ReadKrDateFile();
    if (data_.CodeNames.empty())
        data_.LoadCodeNameTable();
    BuildTargetList(data_, results_, request_.Targets, condition_.BarKind, targets_);
    outcome_.Targets = int(targets_.size());

    const TRowSurvey wanted = SurveyRows(condition_);
    marginWanted_ = wanted.Margin;
    settlementWanted_ = wanted.Settlements;
    financialWanted_ = wanted.Items;
    fuzzy_ = wanted.Fuzzy;

    // Search date and layout.
    const int dateIndex = std::clamp(request_.DateIndex, 1, kMaxBars);
    searchDate_ = data_.Dates.at(fileSlot_, dateIndex);
    st.Condition = uint16_t(request_.Condition);
    st.Saved = 0;
    st.RowCount = condition_.RowCount;
    st.DateIndex = uint16_t(dateIndex);
    st.Date = searchDate_;
    st.BarKind = condition_.BarKind;
    st.Format = kResultFormat;
    // Columns past RowCount are set to 0, so nothing remains from the condition searched before.
    for (int k = 0; k < kConditionColumns; ++k) {
        st.IndicatorIds[size_t(k)] = k < condition_.RowCount ? condition_.Rows[size_t(k)].IndicatorId : 0;
        st.CriterionIds[size_t(k)] = k < condition_.RowCount ? condition_.Rows[size_t(k)].CriterionId : 0;
    }
    highlight_.fill(255);
    st.Highlight = highlight_;
    // A column is as wide as n zeros plus 16. Without a sink to measure text, 8 per character is
    // taken, so 6 characters give 64.
    auto blanks = [&](int n) { return sink_ ? sink_->TextWidth(QString(n, u'0')) + 16 : n * 8 + 16; };
    static constexpr int fixedBlanks[5] = {6, 6, 7, 13, 4};
    TResultFileHeader saved;
    const bool hasSaved = results_.ReadResultHeader(request_.Condition, saved) && saved.Date != kNoValue;
    if (!hasSaved) {
        for (int k = 0; k < kResultColumns; ++k) {
            st.ColumnOrder[size_t(k)] = uint8_t(k + 1);
            st.Widths[size_t(k)] = uint16_t(blanks(k < 5 ? fixedBlanks[k] : 16));
        }
        // Column 2 shows the time, which judgeRange fills in only for date index 1; for other
        // dates it is hidden with width 0.
        if (dateIndex != 1)
            st.Widths[1] = 0;
        st.SortColumn = 0;
        st.SortDirection = 1;
    } else {
        st.ColumnOrder = saved.ColumnOrder;
        st.Widths = saved.Widths;
        st.SortColumn = saved.SortColumn;
        st.SortDirection = saved.SortDirection;
        // The layout carries over from the saved result, including a width of 0 left by a search
        // on another date. Back at date index 1 the default width is restored, or the time column
        // would stay hidden.
        if (dateIndex != 1)
            st.Widths[1] = 0;
        else if (st.Widths[1] == 0)
            st.Widths[1] = uint16_t(blanks(fixedBlanks[1]));
    }
    QString timeText;
    st.BarDateTime = 0;
    if (condition_.BarKind >= 4 && condition_.BarKind <= 7) {
        const QTime t = MinuteSlotTime(data_.Dates, fileSlot_, dateIndex);
        timeText = t.toString(QStringLiteral("HH:mm"));
        // The date is a decimal yyyymmdd number: 20240315 splits into 2024, 3 and 15. If it is no
        // valid day, BarDateTime stays 0.
        const QDate day(searchDate_ / 10000, (searchDate_ / 100) % 100, searchDate_ % 100);
        if (day.isValid())
            st.BarDateTime = toTDateTime(QDateTime(day, t.isValid() ? t : QTime(0, 0)));
    }
    const QString title = condition_.title().trimmed();
    st.setTitle(title);

    TSearchLabels labels;
    labels.ColumnTitles = {QStringLiteral("ｶｳﾝﾄ  "), QStringLiteral("時刻  "), QStringLiteral("ｺｰﾄﾞ"),
                           QStringLiteral("銘柄名"), QStringLiteral("市場  ")};
    for (int k = 0; k < condition_.RowCount; ++k) {
        const TConditionRow& r = condition_.Rows[size_t(k)];
        labels.Columns.push_back(
            {IndicatorName(r.IndicatorId), CriterionName(r.CriterionId), ConditionSettingsText(r), QString()});
    }
    labels.DateText = QStringLiteral("%1年%2月%3日")
                          .arg(QString::number(searchDate_ / 10000), 4)
                          .arg((searchDate_ / 100) % 100, 2)
                          .arg(searchDate_ % 100, 2) +
                      u' ' + timeText;
    labels.TitleText = QStringLiteral("[%1]").arg(request_.Condition, 3, 10, QLatin1Char('0')) + title;
    if (sink_)
        sink_->HeaderReady(st, labels);

    slots_.clear();
    // All slots exist before the worker starts and the vector does not change while it runs, so
    // the threads can index it without a lock.
    slots_.reserve(targets_.size());
    for (size_t k = 0; k < targets_.size(); ++k)
        slots_.push_back(std::make_unique<Judged>());
    next_.store(0);
    worker_ = std::thread([this] { work(); });
    return true;
}

void TSearchDriver::judgeRange(int /*thread*/)
{
    // Each judging thread reads the database through its own file handles.
    TScreenData local(data_.folder(), nullptr);
    // The date table and calendar are copied from the shared data, already loaded by StartSearch,
    // instead of being read again by each thread.
    local.Dates = data_.Dates;
    local.Calendar = data_.Calendar;
    local.OpenStockIndexFile();
    local.OpenBarFiles(fileSlot_);
    TSideData side(local);
    const bool sideWanted = financialWanted_ || settlementWanted_;
    if (sideWanted)
        side.OpenSideDataFiles();
    auto series = std::make_unique<TStockSeries>();
    auto cache = std::make_unique<TKernelCache>();
    TStockIndexRecord index;
    std::array<uint8_t, kConditionRows> highlight;
    // 0 means that this thread set no highlight for the row; the merge at the end of the function
    // skips such rows.
    highlight.fill(0);
    TJudgeOptions opt;
    opt.FuzzyMode = fuzzy_;
    opt.SearchCancelled = &cancel_;
    opt.Highlight = &highlight;
    opt.Cache = request_.UseCache ? cache.get() : nullptr;
    const int dateIndex = std::clamp(request_.DateIndex, 1, kMaxBars);
    for (;;) {
        // The atomic counter gives each target to exactly one thread. A thread that sees cancel_
        // here leaves its slot undone, which work() recognises once no judge is running.
        const int i = next_.fetch_add(1);
        if (i >= int(targets_.size()) || cancel_.load())
            break;
        Judged& out = *slots_[size_t(i)];
        const TSearchTarget& t = targets_[size_t(i)];
        std::array<double, kConditionRows> values;
        // A row the judging sets no value for shows as not computable and not as a number left
        // from the stock before.
        values.fill(kNotComputable);
        bool hit = false;
        // A failed read counts as no hit and does not stop the search. For bar kinds up to 3 at
        // date index 1 the stock must also have traded; minute kinds and other dates skip that
        // test.
        if (ReadStockSeries(local, sideWanted ? &side : nullptr, t.Code, t.MarketSlot, condition_.BarKind, dateIndex,
                            marginWanted_, financialWanted_, settlementWanted_, *series, &index) &&
            (condition_.BarKind > 3 || dateIndex > 1 || series->Traded)) {
            // The cache belongs to one series. Kept across targets, it could give this stock the
            // values of the previous one.
            cache->reset();
            hit = JudgeStock(dateIndex, condition_, *series, values, index, t.Code, t.MarketSlot, opt) == 0;
            out.hit = hit;
            // Only hits get a record. HitNo and CodeText are left to deliver(), since the number
            // depends on the order of delivery.
            if (hit) {
                THitRecord& h = out.record;
                h.Code = t.Code;
                h.MarketSlot = t.MarketSlot;
                h.Market = t.Market;
                h.Section = t.Section;
                h.Kind = uint8_t(DisplayKind(t.Market, t.Section));
                h.setName(index.name());
                const TStockIndexEntry& e = index.at(t.MarketSlot, fileSlot_);
                h.Loan = e.Loan;
                h.Group = e.Group;
                for (int k = 0; k < kConditionRows; ++k)
                    h.Values[size_t(k)] = toValue48(values[size_t(k)]);
                h.ShownDecimals = series->ShownDecimals;
                if (dateIndex == 1) {
                    h.Time = series->Time;
                    h.LimitMark = t.LimitMark;
                    h.CloseAtLimit = uint8_t(CloseAtLimitMark(t.LimitMark, series->raw(1)));
                } else {
                    // The largest 32-bit signed value stands for no time.
                    h.Time = 0x7FFFFFFF;
                    h.LimitMark = 0;
                    h.CloseAtLimit = 0;
                }
            }
        }
        out.done.store(true);
        {
            // The empty lock prevents a lost wakeup. The worker tests done while holding mutex_,
            // so after this lock it has either seen the new value or is already waiting and gets
            // the notify. Without it the notify could fall between its test and its wait.
            std::lock_guard lock(mutex_);
        }
        cv_.notify_all();
    }
    // The merge happens once per thread, after its last target. Where several threads set the same
    // row, the last to take the lock decides.
    std::lock_guard lock(highlightMutex_);
    for (int k = 0; k < kConditionRows; ++k)
        if (highlight[size_t(k)] != 0)
            highlight_[size_t(k)] = highlight[size_t(k)];
}

// Appends a batch to the results and numbers it on from the hits already there. As batches come in
// target order, HitNo records that order, which the sorts use for ties.
void TSearchDriver::deliver(std::vector<THitRecord>&& hits, int position)
{
    // fn holds references to the parameters, so it must have run before deliver() returns.
    auto fn = [&] {
        const int first = int(results_.Hits.size()) + 1;
        for (THitRecord& h : hits) {
            h.HitNo = uint16_t(results_.Hits.size() + 1);
            // Padding and cutting make the code exactly 4 bytes, which the memcpy relies on; "13"
            // becomes "13" and two spaces.
            const QByteArray code = toSjis(data_.CodeText(h.Code)).leftJustified(4, ' ', true);
            std::memcpy(h.CodeText.data(), code.constData(), 4);
            results_.Hits.push_back(h);
        }
        results_.Search.HitCount = uint16_t(results_.Hits.size());
        if (sink_) {
            if (!hits.empty())
                sink_->HitsAdded(first, int(hits.size()));
            // The gauge moves even when the batch is empty, so a stretch without hits still shows
            // progress.
            sink_->GaugePosition(position, int(targets_.size()));
        }
    };
    if (!RunOnMainThread(fn))
        fn();
    // The rvalue parameter is still the caller's own vector and nothing has moved from it. Without
    // this clear, work() would deliver the same hits again with the next batch.
    hits.clear();
}

void TSearchDriver::work()
{
    try {
        const int threads = std::clamp(request_.Threads, 1, 64);
        // Counts the judges still at work, so that the loop below does not wait for a slot nobody
        // will fill.
        std::atomic<int> running{threads};
        std::vector<std::thread> judges;
        for (int k = 0; k < threads; ++k)
            judges.emplace_back([this, k, &running] {
                try {
                    judgeRange(k);
                } catch (...) {
                    // An exception leaving a thread function would end the program. Here it stops
                    // the other judges through cancel_, and Failed keeps the outcome from being
                    // reported as cancelled.
                    cancel_.store(true);
                    std::lock_guard lock(mutex_);
                    outcome_.Failed = true;
                }
                running.fetch_sub(1);
                {
                    std::lock_guard lock(mutex_);
                }
                cv_.notify_all();
            });
        std::vector<THitRecord> batch;
        uint32_t last = GetTickCount();
        int i = 0;
        const int count = int(targets_.size());
        bool delivered = false;
        // Slots are taken strictly in target order, even when later ones are done first. The order
        // of the hits therefore does not depend on the number or speed of the threads.
        for (; i < count && !cancel_.load(); ++i) {
            Judged& j = *slots_[size_t(i)];
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [&] { return j.done.load() || running.load() == 0; });
            }
            // No judge is left and this slot was never filled, so the search was cancelled or a
            // judge failed.
            if (!j.done.load())
                break;
            targets_[size_t(i)].Hit = j.hit ? 1 : 0;
            if (j.hit)
                batch.push_back(j.record);
            outcome_.Judged = i + 1;
            // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF6 to
            // 10 gives 20, enough for a delivery.
            const uint32_t now = GetTickCount();
            // The first hit shows at once, later ones in batches.
            if ((!delivered && !batch.empty()) || batch.size() >= 256 || now - last >= 20) {
                // An empty delivery made only for the gauge does not count as the first, so the
                // first real hit still goes out at once.
                delivered = delivered || !batch.empty();
                deliver(std::move(batch), i + 1);
                last = now;
            }
        }
        // Judges merge their highlights just before they end, so highlight_ is complete only after
        // these joins, and finish() reads it.
        for (std::thread& t : judges)
            t.join();
        // Sends the hits still waiting and sets the gauge to the number of targets handled, also
        // after a cancel.
        deliver(std::move(batch), i);
        outcome_.Completed = i == count && !cancel_.load();
        outcome_.Cancelled = cancel_.load() && !outcome_.Failed;
    } catch (const std::exception& e) {
        outcome_.Failed = true;
        outcome_.Error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        outcome_.Failed = true;
    }
    // The restore step runs however the loop ended; the hits so far are written.
    auto fn = [this] { finish(); };
    if (!RunOnMainThread(fn))
        fn();
    {
        // ended_ is set after finish() has run, so whoever WaitFor releases finds the sorted hits
        // and the final outcome.
        std::lock_guard lock(mutex_);
        ended_.store(true);
    }
    cv_.notify_all();
}

// Sorts, saves and averages the hits, closes the files and reports the end. It runs after
// cancelled and failed searches too, on the hits delivered so far.
void TSearchDriver::finish()
{
    TSearchHeader& st = results_.Search;
    try {
        st.Highlight = highlight_;
        std::vector<THitRecord>& hits = results_.Hits;
        const int n = int(hits.size());
        const int c = st.SortColumn;
        const bool desc = st.SortDirection == 2;
        if (c != 0 && n >= 1) {
            // Table columns 1-3 and 5 are sort keys, 4 and those above 25 go by name, and 6-25
            // hold condition values 1-20, so column 8 sorts by value 3.
            if ((c >= 1 && c <= 3) || c == 5)
                SortHitsByKey(hits, 1, n, c, desc);
            else if (c == 4 || c > 25)
                SortHitsByName(hits, 1, n, desc);
            else {
                SortHitsByValue(hits, 1, n, c - 5, desc);
                // Hits without a value go to the end in either direction, whatever place the sort
                // gave their marker value.
                MoveUncomputableLast(hits, c - 5);
            }
            if ((c >= 1 && c <= 3) || (c >= 5 && c <= 25))
                SortEqualRunsByCode(hits, 1, n, c);
        } else if (!request_.Targets.byte(11) && n > 2) {
            // With no sort column, three or more hits are put in code order unless byte 11 of the
            // target flags is set; then they keep the target order.
            SortHitsByKey(hits, 1, n, 3, false);
        }
        TResultFileHeader h;
        h.Date = searchDate_;
        h.Format = kResultFormat;
        h.ColumnOrder = st.ColumnOrder;
        h.Widths = st.Widths;
        h.SortColumn = st.SortColumn;
        h.SortDirection = st.SortDirection;
        h.DateIndex = st.DateIndex;
        h.Options = request_.Targets.Flags;
        h.Highlight = st.Highlight;
        h.BarDateTime = st.BarDateTime;
        h.Rewritten = false;
        // The result is written under the condition's own number and then under 0. StartSearch
        // takes the layout of the next search from the first. If that write fails, the second is
        // not tried.
        if (!results_.WriteResultFile(request_.Condition, h) || !results_.WriteResultFile(0, h)) {
            outcome_.Failed = true;
            outcome_.Error = QStringLiteral("result file");
        }
        const auto avg = ComputeColumnAverages(hits, condition_);
        for (int k = 0; k < kConditionColumns; ++k)
            st.Averages[size_t(k)] = toValue48(avg[size_t(k)]);
    } catch (const std::exception& e) {
        outcome_.Failed = true;
        outcome_.Error = QString::fromLocal8Bit(e.what());
    }
    // Reached after an exception above as well, so the counts, the closing of the files and
    // SearchEnded are not skipped.
    outcome_.Hits = int(results_.Hits.size());
    st.HitCount = uint16_t(results_.Hits.size());
    data_.CloseStockIndexFile();
    data_.CloseBarFiles(fileSlot_);
    // busy_ is cleared before SearchEnded is sent. Clearing cancel_ loses nothing, because work()
    // has already copied it to outcome_.
    busy_.store(false);
    cancel_.store(false);
    if (sink_)
        sink_->SearchEnded(outcome_);
}

} // namespace qv::scr
