// TDataMainte::UpdateLocalDatabase: folds the latest values and the day's five-minute data of a
// communication run into the local database (new bars, running week and month bars, today's
// five-minute slots, splits and stock attributes, the date rows).

#include "screening/engine/QVSLatest.h"
#include "screening/engine/QVSMainte.h"

#include "platform/files/FileGeneration.h"
#include "platform/text/LittleEndian.h"
#include "core/vocabulary/MarketDigit.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace qv::scr {

namespace {

// Thrown for a failed read or write of a database file.
ExpansionError ioError() { return ExpansionError{ExpansionErrorKind::InOut}; }

void shiftBars(std::vector<TStoredBar>& bars, int n)
{
    bars.resize(size_t(kMaxBars));
    if (n <= 0)
        return;
    n = std::min(n, kMaxBars);
    std::move_backward(bars.begin(), bars.end() - n, bars.end());
    std::fill(bars.begin(), bars.begin() + n, TStoredBar{});
}

// Volume of a latest-values record in units of 10^entryExp; nullopt when it does not fit the
// stored field.
std::optional<uint32_t> convertVolume(const TLatestRecord& r, int entryExp)
{
    if (r.Volume == kNoValue || r.Volume <= 0)
        return 0u;
    int64_t v = r.Volume;
    for (int i = 0; i < r.VolumeExp; ++i) {
        v *= 10;
        if (v > (int64_t(1) << 40) * 1000)
            return std::nullopt;
    }
    for (int i = 0; i < entryExp && v > 0; ++i)
        v /= 10;
    if (v > 0xFFFFFFFFLL)
        return std::nullopt;
    return uint32_t(v);
}

} // namespace

bool TDataMainte::UpdateLocalDatabase(int k)
{
    int step = 1, line = 0, market = 0, code = 0;
    UpdateScope scope(data_);
    try {
        return scope.finish(update(k, step, line, market, code));
    } catch (const StagedWriteFailure& f) {
        if (sink_)
            sink_->SetProgressVisible(false);
        stagedWriteFailed(f);
        return false;
    } catch (const ExpansionError& e) {
        if (sink_)
            sink_->SetProgressVisible(false);
        ShowExpansionException(ExpansionErrorText(e.kind), k, step, line, market, code);
        return false;
    } catch (const std::bad_alloc&) {
        if (sink_)
            sink_->SetProgressVisible(false);
        ShowExpansionException(ExpansionErrorText(ExpansionErrorKind::Other), k, step, line, market, code);
        return false;
    }
}

bool TDataMainte::update(int k, int& step, int& line, int& market, int& code)
{
    DataDamaged = false;
    ErrorFlag = false;
    if (!Received || !(k == 1 || k == 2 || k == 3 || k == 5))
        return false;
    const TFiveMinuteState& five = Received->Five;
    const int today = Dates.indexDate.toInt();
    const bool archivesOfToday = Dates.indexDate == Dates.stockDate.left(8);
    const int cap = BarHundreds * 100;
    step = 1;
    if (sink_)
        sink_->ShowStatus(QStringLiteral("最新") + KindName(k) + QStringLiteral("データ更新"));

    // Step 2: the files.
    TRecordFile index, data, base;
    auto endProgress = [&] {
        if (sink_)
            sink_->SetProgressVisible(false);
    };
    auto openFailed = [&](const QString& name) {
        index.close();
        data.close();
        base.close();
        endProgress();
        ShowDataError(data_.path(name) + QStringLiteral("が見つかりません."));
        return false;
    };
    {
        QFile f(data_.CurrentPath(QStringLiteral("SCGDATE.DAT")));
        if (!f.open(QIODevice::ReadOnly) || f.size() < kDateTableSize)
            return openFailed(QStringLiteral("SCGDATE.DAT"));
        dates_ = TDateTable::parse(f.read(kDateTableSize).constData());
    }
    // The files change in their staged copies; the live ones stay until the switch.
    const QString idxName = QStringLiteral("SCGIDX.DAT");
    const QString dataName = DataFileName(k);
    const QString baseName = k == 2 ? QStringLiteral("SCVWEK.DAT") : QStringLiteral("SCVMON.DAT");
    const bool withBase = k == 2 || k == 3;
    for (const QString& name : {idxName, dataName, withBase ? baseName : QString()})
        if (!name.isEmpty() && !QFileInfo::exists(data_.CurrentPath(name)))
            return openFailed(name);
    files::FileGeneration* gen = data_.Update();
    auto stageOpen = [&](TRecordFile& f, const QString& name, int recordSize) {
        const QString staged = gen ? gen->stageCopy(name) : QString();
        if (staged.isEmpty())
            throw StagedWriteFailure{data_.path(name), gen ? gen->error() : QStringLiteral("no update")};
        return f.open(staged, recordSize, TRecordFile::ReadWrite);
    };
    if (!stageOpen(index, idxName, kIndexRecordSize))
        return openFailed(idxName);
    if (!stageOpen(data, dataName, kBarRecordSize))
        return openFailed(dataName);
    if (withBase && !stageOpen(base, baseName, 4))
        return openFailed(baseName);
    // A failed write into a staged copy drops the update; the live files stay whole.
    auto writeFailed = [&](const TRecordFile& f, const QString& name) {
        return StagedWriteFailure{data_.path(name), f.errorString()};
    };

    std::vector<char> idxBuf(kIndexRecordSize), barBuf(kBarRecordSize);
    auto readIndex = [&](int c) {
        if (!index.read(c - kFirstCode, idxBuf.data()))
            throw ioError();
        return TStockIndexRecord::parse(idxBuf.data());
    };
    auto writeIndex = [&](int c, const TStockIndexRecord& r) {
        r.serialise(idxBuf.data());
        if (!index.write(c - kFirstCode, idxBuf.data()))
            throw writeFailed(index, idxName);
    };
    auto readBars = [&](int recordNo) {
        if (!data.read(recordNo, barBuf.data()))
            throw ioError();
        return ParseBarRecord(barBuf.data());
    };
    auto writeBars = [&](int recordNo, const std::vector<TStoredBar>& bars) {
        SerialiseBarRecord(bars, barBuf.data());
        if (!data.write(recordNo, barBuf.data()))
            throw writeFailed(data, dataName);
    };
    auto writeDates = [&] {
        QByteArray b(kDateTableSize, 0);
        dates_.serialise(b.data());
        stageFile(QStringLiteral("SCGDATE.DAT"), b);
    };
    auto capCount = [&](TStockIndexEntry& e, int count) { e.Count = int16_t(std::clamp(count, 0, cap)); };

    // Step 3: a new day, week or month bar.
    if (k <= 3 && dates_.at(k, 1) < today) {
        step = 3;
        const int newest = dates_.at(k, 1);
        bool open = true;
        if (k == 2)
            open = Dates.weekEndFlag == 0 || (Dates.weekEndFlag == 2 && Dates.weekStartFlag == 1);
        else if (k == 3)
            open = newest / 100 != today / 100;
        if (open) {
            for (int i = kMaxBars; i >= 2; --i)
                dates_.at(k, i) = dates_.at(k, i - 1);
            const int second = dates_.at(k, 2);
            if (sink_) {
                sink_->SetProgressMax(kCodeCount - 1);
                sink_->SetProgressPosition(0);
                sink_->SetProgressVisible(true);
            }
            for (code = kFirstCode; code <= kLastCode; ++code) {
                TStockIndexRecord rec = readIndex(code);
                bool changed = false;
                for (int m = 1; m <= kMarketSlots; ++m) {
                    TStockIndexEntry& e = rec.at(m, k);
                    if (e.RecordNo == kNoRecord)
                        continue;
                    market = e.Market;
                    std::vector<TStoredBar> bars = readBars(e.RecordNo);
                    shiftBars(bars, 1);
                    int64_t prev = bars[1].Close;
                    for (const TSplitEntry& s : rec.Split)
                        if (s.Date == second && s.Ratio != kNoValue && s.Ratio > 0)
                            prev = int64_t(std::nearbyint(double(bars[1].Close) / (double(s.Ratio) / 100000.0)));
                    const uint32_t p = uint32_t(std::clamp<int64_t>(prev, 0, 0xFFFFFFFFLL));
                    bars[0] = {p, p, p, p, 0};
                    writeBars(e.RecordNo, bars);
                    capCount(e, e.Count + 1);
                    changed = true;
                }
                if (changed)
                    writeIndex(code, rec);
                if (sink_ && (code - kFirstCode) % 10 == 0) {
                    sink_->SetProgressPosition(code - kFirstCode);
                    sink_->ProcessMessages();
                }
            }
        }
        dates_.at(k, 1) = today;
        writeDates();
    }

    // Step 4: today's five-minute slots.
    const int D = std::clamp(five.LastSlot, 1, kDaySlots);
    if (k == 5) {
        step = 4;
        int n = 0;
        for (int i = 1; i <= D; ++i)
            if (dates_.at(5, i) < today)
                ++n;
        auto mergeRecord = [&](TStockIndexRecord& rec, int m, int shift) -> bool {
            TStockIndexEntry& e = rec.at(m, 5);
            if (e.RecordNo == kNoRecord)
                return false;
            market = e.Market;
            std::vector<TStoredBar> bars = readBars(e.RecordNo);
            shiftBars(bars, shift);
            five.MergeFiveMinuteBars(code, e.Market, false, bars);
            writeBars(e.RecordNo, bars);
            if (shift > 0)
                capCount(e, e.Count + shift);
            return true;
        };
        if (n == 0) {
            for (int mi = 1; mi <= kFiveMinuteMarkets; ++mi) {
                if (five.NextMinute[size_t(mi - 1)] == five.FromMinute[size_t(mi - 1)])
                    continue;
                const int slot = mi == 4 ? 3 : mi;
                for (code = kFirstCode; code <= kLastCode; ++code) {
                    TStockIndexRecord rec = readIndex(code);
                    // Only the stocks of this five-minute market.
                    const TStockIndexEntry& e = rec.at(slot, 5);
                    if (e.RecordNo == kNoRecord || MarketToFiveMinuteIndex(e.Market) != mi)
                        continue;
                    mergeRecord(rec, slot, 0);
                    if (sink_ && (code - kFirstCode) % 50 == 0)
                        sink_->ProcessMessages();
                }
            }
        } else {
            for (int i = kMaxBars; i > n; --i)
                dates_.at(5, i) = dates_.at(5, i - n);
            for (int i = 1; i <= n; ++i)
                dates_.at(5, i) = today;
            for (code = kFirstCode; code <= kLastCode; ++code) {
                TStockIndexRecord rec = readIndex(code);
                bool changed = false;
                for (int m = 1; m <= kMarketSlots; ++m)
                    changed = mergeRecord(rec, m, n) || changed;
                if (changed)
                    writeIndex(code, rec);
                if (sink_ && (code - kFirstCode) % 50 == 0)
                    sink_->ProcessMessages();
            }
            writeDates();
        }
    }

    // Step 5: the latest values.
    step = 5;
    const int count = Received->LatestCount();
    if (sink_) {
        sink_->SetProgressMax(count);
        sink_->SetProgressPosition(0);
        sink_->SetProgressVisible(true);
    }
    const int rowNewest = dates_.at(k, 1);
    for (line = 1; line <= count; ++line) {
        const TLatestRecord r =
            TLatestRecord::parse(Received->Latest.constData() + qsizetype(line - 1) * kLatestRecordSize);
        code = r.Code;
        market = r.Market;
        if (code <= 1300)
            continue;
        if (code > kLastCode ||
            !(market == TMarketDigit::Tokyo || market == TMarketDigit::Osaka || market == TMarketDigit::Nagoya ||
              market == TMarketDigit::Hercules || market == TMarketDigit::Jasdaq)) {
            if (sink_)
                sink_->AddTraceLine(QStringLiteral("最新値データ対象外 Code[%1] Market[%2] LineNo[%3]")
                                        .arg(code)
                                        .arg(market)
                                        .arg(line));
            continue;
        }
        step = 5;
        const int t = std::min(MarketToSlot(market), kMarketSlots);
        TStockIndexRecord rec = readIndex(code);
        TStockIndexEntry& e = rec.at(t, k);
        e.Market = r.Market;
        e.Time = r.Time;
        e.Section = r.Section;
        e.Loan = r.Loan;
        e.Type = r.Type;
        e.Class = r.Class;
        e.Group = r.Group;
        e.Class1 = r.Class1;
        e.Class2 = r.Class2;
        e.Dividend = r.Dividend;
        e.Decimals = r.Decimals > 4 ? 0 : r.Decimals;
        e.ShownDecimals = r.ShownDecimals > 4 ? 0 : r.ShownDecimals;
        e.Extra = r.Extra;
        e.ExtraByte = r.ExtraByte;
        rec.Name = data_.LookupCodeName(code);

        if (r.traded()) {
            std::vector<TStoredBar> bars;
            const bool isNew = e.RecordNo == kNoRecord;
            if (isNew) {
                step = 5;
                const qint64 no = data.recordCount();
                if (no >= kNoRecord)
                    throw ExpansionError{ExpansionErrorKind::RangeCheck};
                e.RecordNo = uint16_t(no);
                e.Count = 0;
                bars.assign(size_t(kMaxBars), TStoredBar{});
                if (k == 2 || k == 3) {
                    char zero[4] = {0, 0, 0, 0};
                    if (!base.write(e.RecordNo, zero))
                        throw writeFailed(base, baseName);
                }
            } else {
                step = 6;
                if (std::fabs(r.SplitRatio - 1.0) > 1e-9) {
                    const TSplitEntry split{
                        rowNewest, int32_t(std::trunc(r.SplitRatio * 100000.0)),
                        uint8_t(Dates.weekEndFlag == 2 && Dates.weekStartFlag == 1 ? 0 : Dates.weekEndFlag)};
                    // Each kind's update sees the same split: it is entered once.
                    if (!(rec.Split[0].Date == split.Date && rec.Split[0].Ratio == split.Ratio)) {
                        std::move_backward(std::begin(rec.Split), std::end(rec.Split) - 1, std::end(rec.Split));
                        rec.Split[0] = split;
                    }
                }
                bars = readBars(e.RecordNo);
            }
            step = 7;
            if (isNew && e.Count == 0)
                e.Count = 1;
            const std::optional<uint32_t> volume = convertVolume(r, e.VolumeExp);
            if (!volume) {
                // The value cannot be stored: this stock's bar stays as it was.
                if (sink_)
                    sink_->AddTraceLine(QStringLiteral("出来高が範囲外です Code[%1] Market[%2] LineNo[%3]")
                                            .arg(code)
                                            .arg(market)
                                            .arg(line));
                if (isNew) {
                    e.RecordNo = kNoRecord;
                    e.Count = 0;
                }
                writeIndex(code, rec);
                continue;
            }
            TStoredBar& b = bars[0];
            if (k == 1) {
                b = {r.Open, r.High, r.Low, r.Close, *volume};
                if (e.VolumeExp != 0 && sink_)
                    sink_->AddProgressLine(QStringLiteral("%1:%2").arg(code).arg(e.VolumeExp));
            } else if (k == 2 || k == 3) {
                if (b.Volume != 0) {
                    char vb[4];
                    if (!base.read(e.RecordNo, vb))
                        throw ioError();
                    const int64_t baseVolume = le::u32(vb, 0);
                    b.High = std::max(b.High, r.High);
                    b.Low = std::min(b.Low, r.Low);
                    b.Close = r.Close;
                    const int64_t v = archivesOfToday ? baseVolume : baseVolume + *volume;
                    b.Volume = uint32_t(std::min<int64_t>(v, 0xFFFFFFFFLL));
                } else {
                    b = {r.Open, r.High, r.Low, r.Close, *volume};
                }
            } else if (!archivesOfToday) {
                if (isNew)
                    five.MergeFiveMinuteBars(code, r.Market, false, bars);
                five.MergeFiveMinuteBars(code, r.Market, true, bars);
                // One bar per slot of today: the count grows to the bars written.
                if (e.Count < D)
                    capCount(e, D);
            }
            if (isNew) {
                SerialiseBarRecord(bars, barBuf.data());
                if (!data.append(barBuf.data()))
                    throw writeFailed(data, dataName);
            } else {
                writeBars(e.RecordNo, bars);
            }
        }
        writeIndex(code, rec);
        if (sink_ && line % 10 == 0) {
            sink_->SetProgressPosition(line);
            sink_->ProcessMessages();
        }
    }

    // Step 6.
    if (!index.flush())
        throw writeFailed(index, idxName);
    if (!data.flush())
        throw writeFailed(data, dataName);
    if (!base.flush())
        throw writeFailed(base, baseName);
    if (sink_)
        sink_->AddProgressLine(QStringLiteral("最新") + KindName(k) + QStringLiteral("データ更新完了"));
    index.close();
    data.close();
    base.close();
    endProgress();
    if (DataDamaged)
        data_.ResetReceivedData();
    return true;
}

} // namespace qv::scr
