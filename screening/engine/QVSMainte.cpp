/*
 * Unpacks a received compressed history file into fixed-size data records, index entries per stock
 * and market, and one row of the date table. ExpandCompressedData checks the inputs and opens the
 * update, expand does the work inside it, and TCompressedReader hands over one stock block per
 * call. The reader must take the date head before the first block, since both continue from the
 * same position. Values in a block can be differences from the preceding ones, so decoding stops
 * at the first failure. Failures travel as exceptions, are shown through the sink and make the
 * result false.
 */
#include "screening/engine/QVSMainte.h"

#include "core/vocabulary/MarketDigit.h"
#include "core/numbers/NumberText.h"
#include "platform/files/FileGeneration.h"
#include "platform/text/LittleEndian.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace qv::scr {

namespace {

constexpr int64_t kU32Max = 0xFFFFFFFFLL;
constexpr int64_t kI32Max = 0x7FFFFFFFLL;
// Compressed files are read whole; a file beyond this is not one of ours.
constexpr qint64 kMaxCompressedBytes = 256LL * 1024 * 1024;

// Works in integers so that scaling stays exact; an exponent of 0 gives 1. Callers keep the
// exponent at 9 or below, well inside 64 bits.
int64_t pow10(int e)
{
    int64_t r = 1;
    while (e-- > 0)
        r *= 10;
    return r;
}

// Checked arithmetic: results outside the stored field's range are the integer overflow of the
// original's checked build.
int64_t checkedU32(int64_t v)
{
    // The two directions raise different kinds, so the user sees an overflow text for a value too
    // large and a range text for one below zero.
    if (v > kU32Max)
        throw ExpansionError{ExpansionErrorKind::IntOverflow};
    if (v < 0)
        throw ExpansionError{ExpansionErrorKind::RangeCheck};
    return v;
}

int64_t scaled(int64_t v, int e, int64_t limit)
{
    // The exponent comes from four bits and can reach 15. Refusing more than 9 keeps the product
    // itself within int64: 4294967295 * 10^9 is about 4.3 * 10^18, below the limit of about 9.2 *
    // 10^18. An exponent above 9 fails even when the value is 0.
    if (e > 9)
        throw ExpansionError{ExpansionErrorKind::IntOverflow};
    const int64_t r = v * pow10(e);
    if (r > limit)
        throw ExpansionError{ExpansionErrorKind::IntOverflow};
    return r;
}

} // namespace

QString ExpansionErrorText(ExpansionErrorKind kind)
{
    switch (kind) {
    case ExpansionErrorKind::IntOverflow:
        return QStringLiteral("整数のオーバーフロー");
    case ExpansionErrorKind::InOut:
        return QStringLiteral("ファイルの入出力");
    case ExpansionErrorKind::RangeCheck:
        return QStringLiteral("範囲チェック");
    case ExpansionErrorKind::DivZero:
        return QStringLiteral("０除算");
    case ExpansionErrorKind::FloatOverflow:
        return QStringLiteral("オーバーフロー");
    case ExpansionErrorKind::Underflow:
        return QStringLiteral("アンダーフロー");
    case ExpansionErrorKind::FloatError:
        return QStringLiteral("浮動小数点数値演算");
    case ExpansionErrorKind::Other:
        break;
    }
    // Also the text for running out of memory, which expand reports as Other.
    return QStringLiteral("--");
}

// ---- decoder

uint32_t TCompressedReader::read(int size, const QString& what)
{
    // Checked before the position moves, so after a failure pos_ still points at the value that
    // could not be read. The empty first field tells expand that there is no extra message to
    // show.
    if (pos_ + size > bytes_.size())
        throw DecodeFailure{QString(), 1, what};
    const char* p = bytes_.constData() + pos_;
    pos_ += size;
    switch (size) {
    case 1:
        return uint8_t(*p);
    case 2:
        return le::u16(p, 0);
    default:
        return le::u32(p, 0);
    }
}

bool TCompressedReader::readDateHead(int hundreds, std::vector<int32_t>& dates)
{
    // Each date takes two bytes, so hundreds = 3 needs 600 bytes and yields 300 dates. A file too
    // short returns false and leaves both dates and position untouched.
    const int n = hundreds * 100;
    if (bytes_.size() < qsizetype(n) * 2)
        return false;
    dates.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const uint16_t v = le::u16(bytes_.constData(), size_t(i) * 2);
        dates[size_t(i)] = v == 0xFFFF ? kNoDate : UnpackDate16(v);
    }
    pos_ = qsizetype(n) * 2;
    return true;
}

bool TCompressedReader::next(TDecodedBlock& b)
{
    // The end of the data is normal only here, between blocks. Running out inside a block makes
    // read throw.
    if (pos_ >= bytes_.size())
        return false;
    // step_ records the stage of decoding. It has no effect on the decoding itself; expand uses it
    // for its error messages.
    step_ = 2;
    if (pos_ + 2 > bytes_.size())
        throw DecodeFailure{QString(), 1, QStringLiteral("IOResult[%1] コード・市場フラグ").arg(int(IoReadError))};
    const uint16_t word = uint16_t(read(2, QString()));
    b = TDecodedBlock{};
    // The upper 14 bits are the code and the lower two the market, with 0 standing for Jasdaq:
    // 28813 = 7203 * 4 + 1 is code 7203, market 1.
    b.code = word >> 2;
    b.market = (word & 3) == 0 ? MarketNumber(TMarketDigit::Jasdaq) : (word & 3);
    lastMarket_ = b.market;
    if (b.code < kFirstCode || b.code > kLastCode) {
        // Code and market are remembered even for a refused block, because the caller's message is
        // built from lastCode and lastMarket.
        lastCode_ = b.code;
        throw DecodeFailure{QString(), 1, QStringLiteral("コード・市場フラグ")};
    }
    lastCode_ = b.code;
    step_ = 3;
    const uint32_t digits =
        read(1, margin_ ? QStringLiteral("信用残桁落しフラグ") : QStringLiteral("出来高桁落しフラグ"));
    // The low four bits are only passed on to the index entry; the high four are a power of ten
    // applied to the volumes or balances once the block is complete.
    b.volumeExp = int(digits & 15);
    b.multiplier = int(digits >> 4);
    // Differences never reach across blocks: the first bar of each block builds on a close and
    // volume of 0.
    prevClose_ = 0;
    prevVolume_ = 0;
    lastKind_ = 0;
    lastFlags_ = 0;
    for (;;) {
        step_ = 4;
        const int rb = int(read(1, QStringLiteral("ヘッダ(データ構成フラグ)")));
        // 255 ends the block in both formats, so it can be neither a bar header nor a pair of
        // margin nibbles.
        if (rb == 255)
            break;
        if (margin_) {
            step_ = 5;
            decodeMargin(b, rb);
            continue;
        }
        const int kind = rb & 15;
        switch (kind) {
        case 0:
            break;
        // Repeats the last bar n times. The count is read even when there is no bar to repeat,
        // otherwise its two bytes would be taken for the next headers. The previous close and
        // volume need no update, since the copies carry the same values.
        case 11: {
            step_ = 11;
            const int n = int(read(2, QStringLiteral("圧縮データ[$0b]")));
            if (b.bars.empty())
                break;
            if (b.bars.size() + size_t(n) > size_t(kMaxBars))
                throw ExpansionError{ExpansionErrorKind::RangeCheck};
            const TStoredBar last = b.bars.back();
            b.bars.insert(b.bars.end(), size_t(n), last);
            break;
        }
        // Reuses the kind and flags of the last bar that had its own flag byte; only the volume
        // nibble comes from this header. Without such a bar in the block the header is skipped.
        case 12:
            if (lastKind_ != 0)
                decodeBar(b, rb, lastKind_, lastFlags_);
            break;
        case 13:
        case 14:
            throw ReservedKindFailure{};
        case 15: {
            step_ = 12;
            const uint16_t date = uint16_t(read(2, QStringLiteral("圧縮データ[$0f](権利落ち日付)")));
            const uint32_t ratio = read(4, QStringLiteral("圧縮データ[$0f](権利落ちデータ)"));
            // expand copies the splits by position into the index record, so the count is bounded
            // here.
            if (b.splits.size() >= size_t(kMaxSplits))
                throw ExpansionError{ExpansionErrorKind::RangeCheck};
            b.splits.push_back({date == 0xFFFF ? kNoValue : UnpackDate16(date), int32_t(ratio), 0});
            break;
        }
        // Kinds 1 to 10 are bars, and their flag byte follows the header directly. Kind and flags
        // are stored for a later kind 12.
        default: {
            const int flags = int(read(1, QStringLiteral("株情報フラグ")));
            lastKind_ = kind;
            lastFlags_ = flags;
            decodeBar(b, rb, kind, flags);
            break;
        }
        }
        step_ = 13;
    }
    // Volumes and balances of the block are scaled by its multiplier.
    step_ = margin_ ? 6 : 14;
    // Scaling waits until the block is finished because volume and balance differences refer to
    // unscaled values. With multiplier 2, a stored 35 becomes 3500.
    if (b.multiplier > 0) {
        for (auto& bar : b.bars)
            bar.Volume = uint32_t(scaled(bar.Volume, b.multiplier, kU32Max));
        for (auto& m : b.margins) {
            m.Sell = int32_t(scaled(m.Sell, b.multiplier, kI32Max));
            m.Buy = int32_t(scaled(m.Buy, b.multiplier, kI32Max));
        }
    }
    return true;
}

void TCompressedReader::decodeBar(TDecodedBlock& b, int rb, int kind, int flags)
{
    if (b.bars.size() >= size_t(kMaxBars))
        throw ExpansionError{ExpansionErrorKind::RangeCheck};
    // Exactly 0xC0 switches every price to 32-bit absolute. Its low three bits are 0, so no
    // decimal shift applies then. In any other flag byte, bits 0x40 and 0x80 only describe the
    // close.
    const bool abs32 = flags == 0xC0;
    const int shift = flags & 7;
    const int64_t mul = pow10(shift);
    const QString priceWhat = QStringLiteral("圧縮株価データ");
    // A 1-byte value when `oneByte`, else absolute 16 bits (32 bits under 0xC0); times 10^S.
    auto value = [&](bool oneByte) -> int64_t {
        const int size = abs32 ? 4 : oneByte ? 1 : 2;
        return int64_t(read(size, priceWhat)) * mul;
    };
    int64_t open = 0, high = 0, low = 0, close = 0;
    const bool flat = kind == 2 || kind == 3;
    step_ = 5;
    // Kinds 2 and 3 carry a single absolute price for open, high, low and close. Any flag above
    // the shift bits makes it one byte long, unless the byte is exactly 0xC0.
    if (flat) {
        step_ = 10;
        open = checkedU32(value(!abs32 && (flags & 0xF8) != 0));
        high = low = close = open;
    } else {
        // Bits 0x18 select the open: 0 is two bytes absolute, 0x08 one byte absolute, 0x10
        // previous close minus the byte, 0x18 previous close plus it. With flags 0x11, previous
        // close 1200 and byte 3, the shift of 1 makes 30 and the open is 1170.
        const bool o1 = !abs32 && (flags & 0x18) != 0;
        int64_t v = value(o1);
        if (!o1)
            open = v;
        else if ((flags & 0x18) == 0x08)
            open = v;
        else if ((flags & 0x18) == 0x10)
            open = prevClose_ - v;
        else
            open = prevClose_ + v;
        open = checkedU32(open);
        const bool hl1 = !abs32 && (flags & 0x20) != 0;
        // Prices a kind does not give default to the open, except that kind 7 closes at the high
        // and kind 8 at the low. Kind 4, for example, reads low and close and leaves the high
        // equal to the open. The values must be read in the order high, low, close, as they lie in
        // the stream.
        const bool givesHigh = kind == 1 || kind == 5 || kind == 6 || kind == 7 || kind == 8 || kind == 10;
        const bool givesLow = kind == 1 || kind == 4 || kind == 6 || kind == 7 || kind == 8 || kind == 9;
        const bool givesClose = kind == 1 || kind == 4 || kind == 5;
        step_ = 6;
        high = open;
        if (givesHigh) {
            v = value(hl1);
            // One-byte highs and lows are distances from the open: open 500 with byte 12 at shift
            // 0 gives a high of 512 or a low of 488.
            high = checkedU32(hl1 ? open + v : v);
        }
        step_ = 7;
        low = open;
        if (givesLow) {
            v = value(hl1);
            low = hl1 ? open - v : v;
            // Tested here and not through checkedU32 so that the message can show both operands.
            // Kind of failure 0 keeps ShowDecodeError from adding a suffix.
            if (low < 0)
                throw DecodeFailure{QStringLiteral("【重要】安値がマイナス値なので中止します"), 0,
                                    QStringLiteral("%1 - %2").arg(open).arg(v)};
        }
        step_ = 8;
        close = open;
        if (givesClose) {
            // A one-byte close is relative to this bar's open, not to the previous close: 0x40
            // subtracts it and 0x80 alone adds it.
            const bool c1 = !abs32 && (flags & 0xC0) != 0;
            v = value(c1);
            if (!c1)
                close = v;
            else if (flags & 0x40)
                close = open - v;
            else
                close = open + v;
            if (close < 0)
                throw DecodeFailure{QStringLiteral("【重要】終値がマイナス値なので中止します"), 0,
                                    QStringLiteral("%1 - %2").arg(open).arg(v)};
            close = checkedU32(close);
        } else if (kind == 7) {
            close = high;
        } else if (kind == 8) {
            close = low;
        }
    }
    // Volume, not scaled by the decimal shift; kind 3 trades nothing.
    step_ = 9;
    int64_t volume = 0;
    if (kind != 3) {
        // The nibble's low two bits give the size (1, 2 or 4 bytes), bit 4 subtracts from the
        // previous volume and bit 8 adds to it; with neither, the value is absolute. Nibble 9 with
        // byte 50 after a volume of 1000 gives 1050. Nibble 0 repeats the volume and reads
        // nothing, while 4, 8 and 12 have no size and fail.
        const int v = rb >> 4;
        if (v == 0) {
            volume = prevVolume_;
        } else {
            const int size = (v & 3) == 1 ? 1 : (v & 3) == 2 ? 2 : (v & 3) == 3 ? 4 : 0;
            if (size == 0)
                throw DecodeFailure{QString(), 1, QStringLiteral("圧縮出来高データ")};
            const int64_t x = read(size, QStringLiteral("圧縮出来高データ"));
            if (v & 4) {
                volume = prevVolume_ - x;
                if (volume < 0) {
                    if (kind == 2)
                        throw DecodeFailure{QString(), 1, QStringLiteral("圧縮出来高データ")};
                    throw DecodeFailure{QStringLiteral("【重要】出来高がマイナス値なので中止します"), 0,
                                        QStringLiteral("%1 - %2").arg(prevVolume_).arg(x)};
                }
            } else if (v & 8) {
                volume = checkedU32(prevVolume_ + x);
            } else {
                volume = x;
            }
        }
    }
    b.bars.push_back({uint32_t(open), uint32_t(high), uint32_t(low), uint32_t(close), uint32_t(volume)});
    // Kept for the next bar's differences: the close with its decimal shift applied, the volume
    // without the block multiplier. After a kind 3 bar the previous volume is therefore 0.
    prevClose_ = close;
    prevVolume_ = volume;
}

void TCompressedReader::decodeMargin(TDecodedBlock& b, int rb)
{
    if (b.margins.size() >= size_t(kMaxBars))
        throw ExpansionError{ExpansionErrorKind::RangeCheck};
    // Copied before the new entry is appended, since appending may move the vector's contents.
    const TStoredMargin prev = b.margins.empty() ? TStoredMargin{} : b.margins.back();
    auto one = [&](int nibble, int64_t before) -> int64_t {
        // Same nibble scheme as the bar volumes: 0 repeats the earlier balance, the low two bits
        // give the size, 4 subtracts and 8 adds. Balances are stored signed, so the upper limit is
        // the int32 one.
        if (nibble == 0)
            return before;
        const int size = (nibble & 3) == 1 ? 1 : (nibble & 3) == 2 ? 2 : (nibble & 3) == 3 ? 4 : 0;
        if (size == 0)
            throw DecodeFailure{QString(), 1, QStringLiteral("圧縮信用残データ")};
        const int64_t x = read(size, QStringLiteral("圧縮信用残データ"));
        int64_t r = x;
        if (nibble & 4) {
            r = before - x;
            if (r < 0)
                throw DecodeFailure{
                    QStringLiteral("【重要】信用残がマイナス値なので中止します"), 0,
                    QStringLiteral("(%1 - %2) DataCount:%3").arg(before).arg(x).arg(b.margins.size() + 1)};
        } else if (nibble & 8) {
            r = before + x;
        }
        if (r > kI32Max)
            throw ExpansionError{ExpansionErrorKind::IntOverflow};
        return r;
    };
    // The sell balance is in the low nibble and comes first in the stream, so these two calls must
    // stay in this order.
    const int64_t sell = one(rb & 15, prev.Sell);
    const int64_t buy = one(rb >> 4, prev.Buy);
    b.margins.push_back({int32_t(sell), int32_t(buy)});
}

// ---- expansion

TDataMainte::TDataMainte(TScreenData& data, TMainteSink* sink) : data_(data), sink_(sink) {}

QString TDataMainte::MarketName(int market)
{
    // Hercules is shown by its digit.
    const QString name = market == TMarketDigit::Hercules ? QString() : ScreeningMarketName(market);
    return name.isEmpty() ? QString::number(market) : name;
}

void TDataMainte::ShowDataError(const QString& text)
{
    // DataDamaged goes further than ErrorFlag: it makes ExpandCompressedData reset the received
    // data once expand is done.
    ErrorFlag = true;
    DataDamaged = true;
    if (sink_)
        sink_->ShowInfoMessage(QStringLiteral("エラー"), text, QStringLiteral("データが壊れている可能性があります"),
                               QStringLiteral("再度通信処理を行ってください"), 3, true);
}

void TDataMainte::ShowDecodeError(int failKind, int fileSlot, const QString& what, int market, int code)
{
    QString t = KindName(fileSlot) + u'[' + QString::number(code) + u']';
    // The market is left out for numbers up to Index, which includes the 0 that expand passes when
    // the block header itself failed.
    if (market > TMarketDigit::Index)
        t += u'[' + MarketName(market) + u']';
    t += u' ' + what;
    if (failKind == 1)
        t += QStringLiteral("の読み込みに失敗しました");
    else if (failKind == 2)
        t += QStringLiteral("の取得に失敗しました");
    else if (failKind == 3)
        t += QStringLiteral("の書き込みに失敗しました");
    ShowDataError(t);
}

void TDataMainte::ShowExpansionException(const QString& exceptionText, int fileSlot, int step, qint64 count, int market,
                                         int code)
{
    // DataDamaged stays unset because this method resets the received data itself. The count shown
    // as LineNo is, when called from expand, the reader's byte position.
    ErrorFlag = true;
    if (sink_)
        sink_->ShowInfoMessage(QStringLiteral("例外エラー発生(") + exceptionText + u')',
                               QStringLiteral("データが壊れている可能性があります"),
                               QStringLiteral("再度通信処理を行ってください"),
                               KindName(fileSlot) + QStringLiteral(" Code[%1] Market[ %2]LineNo[%3] ProgramStep[%4]")
                                                        .arg(code)
                                                        .arg(market)
                                                        .arg(count)
                                                        .arg(step),
                               3, true);
    data_.ResetReceivedData();
}

// Needs an open update, which ExpandCompressedData provides through its UpdateScope. Both failures
// are thrown, so expand can stage file after file without testing results.
void TDataMainte::stageFile(const QString& name, const QByteArray& bytes)
{
    files::FileGeneration* g = data_.Update();
    if (!g)
        throw StagedWriteFailure{data_.path(name), QStringLiteral("no update")};
    if (!g->write(name, bytes))
        throw StagedWriteFailure{data_.path(name), g->error()};
}

void TDataMainte::stagedWriteFailed(const StagedWriteFailure& f)
{
    ErrorFlag = true;
    // One failed write gives up the whole update, so data, index and dates are not left out of
    // step with each other.
    data_.DiscardUpdate();
    data_.ShowWriteFailure(f.path, f.reason);
}

bool TDataMainte::ExpandCompressedData(int k)
{
    ErrorFlag = false;
    DataDamaged = false;
    if (k < 1 || k > kFileSlots)
        return false;
    if (sink_)
        sink_->ShowStatus(KindName(k) + QStringLiteral("データ更新"));
    const QString idxPath = data_.path(QStringLiteral("SCGIDX.DAT"));
    // Margin data only fills its own slot of an index that must already exist; for the other slots
    // expand builds a missing index from empty records.
    if (k == kMarginSlot && !QFileInfo::exists(data_.CurrentPath(QStringLiteral("SCGIDX.DAT")))) {
        ShowDataError(idxPath + QStringLiteral("が見つかりません"));
        return false;
    }
    // The compressed file is opened before the index is touched, so a missing one changes nothing.
    const QString cmpPath = data_.path(CompressedFileName(k));
    QByteArray compressed;
    {
        QFile f(cmpPath);
        if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxCompressedBytes) {
            ShowDataError(cmpPath + QStringLiteral("が見つかりません"));
            return false;
        }
        compressed = f.readAll();
    }
    // From here on the files are written through the update, and finish below closes it with the
    // result of expand.
    UpdateScope scope(data_);
    bool ok = false;
    try {
        ok = expand(k, compressed);
    } catch (const StagedWriteFailure& f) {
        if (sink_)
            sink_->SetProgressVisible(false);
        stagedWriteFailed(f);
    }
    // The compressed file is deleted whether or not the expansion worked. Only the early returns
    // above leave it in place.
    QFile::remove(cmpPath);
    if (DataDamaged)
        data_.ResetReceivedData();
    return scope.finish(ok);
}

bool TDataMainte::expand(int k, QByteArray& compressed)
{
    const bool margin = k == kMarginSlot;
    TCompressedReader reader(compressed, margin);
    int market = 0;
    int code = 0;
    auto endProgress = [&] {
        if (sink_)
            sink_->SetProgressVisible(false);
    };
    try {
        // Index: reset slot k of every record (created empty when missing).
        const QString idxName = QStringLiteral("SCGIDX.DAT");
        // The buffer has room for every code. A record not wholly contained in the old file is
        // initialised, so a missing or short index is filled up to full size.
        QByteArray index(qsizetype(kCodeCount) * kIndexRecordSize, 0);
        {
            QFile f(data_.CurrentPath(idxName));
            QByteArray old;
            if (f.open(QIODevice::ReadOnly))
                old = f.read(index.size());
            for (int i = 0; i < kCodeCount; ++i) {
                char* p = index.data() + qsizetype(i) * kIndexRecordSize;
                TStockIndexRecord r = (qsizetype(i + 1) * kIndexRecordSize <= old.size())
                                          ? TStockIndexRecord::parse(old.constData() + qsizetype(i) * kIndexRecordSize)
                                          : InitStockIndexRecord();
                // Old entries of this slot must go first: a stock absent from the new file would
                // otherwise keep a record number pointing into the replaced data.
                for (int m = 1; m <= kMarketSlots; ++m) {
                    TStockIndexEntry& e = r.at(m, k);
                    e.RecordNo = kNoRecord;
                    e.Count = 0;
                    e.VolumeExp = 0;
                    e.Market = 255;
                }
                // Names and splits are renewed only with bar files. Margin blocks carry no splits,
                // so clearing them there would lose those already stored.
                if (!margin) {
                    r.Name = data_.LookupCodeName(kFirstCode + i);
                    std::fill(std::begin(r.Split), std::end(r.Split), TSplitEntry{});
                }
                r.serialise(p);
                if (sink_ && i % 10 == 9)
                    sink_->ProcessMessages();
            }
        }
        if (sink_) {
            sink_->SetProgressMax(compressed.size());
            sink_->SetProgressPosition(0);
            sink_->SetProgressVisible(true);
        }
        // Date head into row k; the places after it hold no date.
        std::vector<int32_t> head;
        if (!reader.readDateHead(BarHundreds, head)) {
            ShowDataError(QStringLiteral("日付データの読み込みに失敗しました"));
            endProgress();
            return false;
        }
        {
            // The table holds a row for each file slot and is written back whole, so the other
            // rows are loaded first and only row k is replaced.
            QFile f(data_.CurrentPath(QStringLiteral("SCGDATE.DAT")));
            if (f.open(QIODevice::ReadOnly) && f.size() >= kDateTableSize)
                dates_ = TDateTable::parse(f.read(kDateTableSize).constData());
            else
                for (auto& row : dates_.Row)
                    row.fill(kNoDate);
        }
        for (int i = 1; i <= kMaxBars; ++i) {
            const int32_t d = i <= int(head.size()) ? head[size_t(i - 1)] : kNoDate;
            // Zero and kNoDate pass as empty places; any other value must lie between 19701231 and
            // 20501231.
            if (d != 0 && d != kNoDate && (d > 20501231 || d < 19701231)) {
                ShowDataError(QStringLiteral("日付データが不正です [%1]").arg(d, 8));
                endProgress();
                return false;
            }
            dates_.at(k, i) = d;
        }
        {
            QByteArray b(kDateTableSize, 0);
            dates_.serialise(b.data());
            stageFile(QStringLiteral("SCGDATE.DAT"), b);
        }
        // The volume base of the running week or month.
        bool closedBar = false;
        const QString stock8 = Dates.stockDate.left(8);
        // When closedBar is set, the volume base of each stock is 0 instead of the volume of its
        // newest bar. For months this needs the newest date of row 3 to fall in another month than
        // the index date: 20240531 against 20240603 compares 202405 with 202406.
        if (k == 2)
            closedBar = Dates.indexDate != stock8 &&
                        (Dates.weekEndFlag == 0 || (Dates.weekEndFlag == 2 && Dates.weekStartFlag == 1));
        else if (k == 3)
            closedBar =
                Dates.indexDate != stock8 && QString::number(dates_.at(3, 1)).left(6) != Dates.indexDate.left(6);

        QByteArray out;
        out.reserve(margin ? 4000 * kMarginRecordSize : 4000 * kBarRecordSize);
        QByteArray volumeBase;
        int lastCode = 0;
        TStockIndexRecord rec;
        int r = 0;
        TDecodedBlock block;
        for (;;) {
            bool more = false;
            try {
                more = reader.next(block);
            } catch (const DecodeFailure& f) {
                if (!f.dataError.isEmpty())
                    ShowDataError(f.dataError);
                ShowDecodeError(f.failKind, k, f.what, reader.step() == 2 ? 0 : reader.lastMarket(), reader.lastCode());
                endProgress();
                return false;
            } catch (const ReservedKindFailure&) {
                ShowDataError(QStringLiteral("予備データ構成フラグが使用されています"));
                endProgress();
                return false;
            }
            if (!more)
                break;
            code = block.code;
            market = block.market;
            // Consecutive blocks of one code, one per market, share rec. It goes back into the
            // index when the code changes, and after the loop for the last code.
            if (code != lastCode) {
                if (lastCode != 0)
                    rec.serialise(index.data() + qsizetype(lastCode - kFirstCode) * kIndexRecordSize);
                rec = TStockIndexRecord::parse(index.constData() + qsizetype(code - kFirstCode) * kIndexRecordSize);
                lastCode = code;
            }
            // Record numbers are stored in 16 bits, and this stops them at 65534.
            if (r > 0xFFFE)
                throw ExpansionError{ExpansionErrorKind::RangeCheck};
            TStockIndexEntry& e = rec.at(MarketToSlot(market), k);
            e.Market = uint8_t(market);
            e.VolumeExp = uint8_t(block.volumeExp);
            // The number is the block's position in the data file, as each block appends exactly
            // one fixed-size record. The volume bases follow the same order, four bytes per block.
            e.RecordNo = uint16_t(r++);
            const size_t items = margin ? block.margins.size() : block.bars.size();
            e.Count = int16_t(items);
            for (size_t s = 0; s < block.splits.size(); ++s)
                rec.Split[s] = block.splits[s];
            const qsizetype at = out.size();
            if (margin) {
                out.resize(at + kMarginRecordSize);
                std::vector<TStoredMargin> rev(block.margins.rbegin(), block.margins.rend());
                SerialiseMarginRecord(rev, out.data() + at);
            } else {
                out.resize(at + kBarRecordSize);
                // Blocks arrive oldest first while records are stored newest first, which also
                // makes rev.front() the newest bar.
                std::vector<TStoredBar> rev(block.bars.rbegin(), block.bars.rend());
                SerialiseBarRecord(rev, out.data() + at);
                if (k == 2 || k == 3)
                    le::append<uint32_t>(volumeBase, closedBar || rev.empty() ? 0u : rev.front().Volume);
            }
            if (sink_ && reader.position() % 2 == 0) {
                sink_->SetProgressPosition(reader.position());
                sink_->ProcessMessages();
            }
        }
        if (lastCode != 0)
            rec.serialise(index.data() + qsizetype(lastCode - kFirstCode) * kIndexRecordSize);
        stageFile(DataFileName(k), out);
        if (k == 2 || k == 3)
            stageFile(k == 2 ? QStringLiteral("SCVWEK.DAT") : QStringLiteral("SCVMON.DAT"), volumeBase);
        // The index can be staged only now, after the last code's record was put back into it.
        stageFile(idxName, index);
    } catch (const ExpansionError& e) {
        endProgress();
        ShowExpansionException(ExpansionErrorText(e.kind), k, reader.step(), reader.position(), reader.lastMarket(),
                               reader.lastCode());
        return false;
    } catch (const std::bad_alloc&) {
        endProgress();
        ShowExpansionException(ExpansionErrorText(ExpansionErrorKind::Other), k, reader.step(), reader.position(),
                               reader.lastMarket(), reader.lastCode());
        return false;
    }
    if (sink_) {
        sink_->AddProgressLine(KindName(k) + QStringLiteral("データ更新完了"));
        sink_->SetProgressVisible(false);
    }
    return true;
}

bool ParseScreenDates(const QByteArray& payload, TScreenDates& dates)
{
    // Fixed positions: index date at 0-7, stock date at 8-16, week-end flag at 17, margin date at
    // 18-26, week-start flag at 27. A flag that is missing or no digit becomes 1 for the week end
    // and 0 for the week start.
    const QString text = QString::fromLatin1(payload.left(1024));
    TScreenDates d;
    d.indexDate = text.mid(0, 8);
    d.stockDate = text.mid(8, 9);
    d.weekEndFlag = text.size() >= 18 && text.at(17).isDigit() ? text.at(17).digitValue() : 1;
    d.marginDate = text.mid(18, 9);
    d.weekStartFlag = text.size() >= 28 && text.at(27).isDigit() ? text.at(27).digitValue() : 0;
    // Only the index date must be eight ASCII digits; the other two may be short or empty.
    bool ok = d.indexDate.size() == 8;
    for (QChar c : d.indexDate)
        ok = ok && c.isDigit() && c.unicode() < 128;
    // The other dates become lines of the receive-date file: a control character would break them.
    for (const QString* t : {&d.stockDate, &d.marginDate})
        for (QChar c : *t)
            ok = ok && c.unicode() >= 0x20 && c.unicode() != 0x7F;
    if (!ok)
        return false;
    // Assigned only after the checks, so a refused reply leaves the caller's dates as they were.
    dates = d;
    return true;
}

} // namespace qv::scr
