#pragma once
// The all-names record of reply 105, kept as it came in the reply tables and in the screening
// program's allcodename.dat: u16 code number, 12-byte name, flags byte, 4-character code text,
// market byte. Every reader of the record goes through these fields.

#include "core/codes/StockCodes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace qv {

struct TCodeNameRec {
    static constexpr int kNumberAt = 0;
    static constexpr int kNameAt = 2;
    static constexpr int kNameSize = 12;
    static constexpr int kFlagsAt = 14;
    static constexpr int kCodeTextAt = 15;
    static constexpr int kCodeTextSize = 4;
    static constexpr int kMarketAt = 19;
    // Flag of a derivative entry; the other bits are the exchanges the stock search filters on.
    static constexpr uint8_t kDerivativeFlag = 0x40;
    // While a list of records is ordered (SortCodeRecords), its key: an int32 over the code text's
    // last three bytes and the market byte.
    static constexpr int kSortKeyAt = 16;

    std::array<uint8_t, kCodeNameRecSize> b{};

    uint16_t CodeNo() const;
    // The 12 name bytes as stored.
    QByteArrayView NameBytes() const;
    // The name's Shift-JIS bytes up to the first zero byte, and the same as text.
    QByteArray NameSjis() const;
    QString Name() const;
    uint8_t Flags() const { return b[kFlagsAt]; }
    bool IsDerivativeEntry() const { return (Flags() & kDerivativeFlag) != 0; }
    // The 4 code-text bytes as stored, and the code text up to the first zero byte.
    QByteArrayView CodeTextBytes() const;
    QString CodeText() const;
    uint8_t Market() const { return b[kMarketAt]; }

    void setCodeNo(uint16_t no);
    // The first 12 bytes of `sjis`, zeros after a shorter one.
    void setName(QByteArrayView sjis);
    void setFlags(uint8_t flags) { b[kFlagsAt] = flags; }
    // The first 4 bytes of `text`, zeros after a shorter one.
    void setCodeText(QByteArrayView text);
    void setMarket(uint8_t market) { b[kMarketAt] = market; }
    int32_t SortKey() const;
    void setSortKey(int32_t key);

    static TCodeNameRec parse(const char* p);
    void serialise(char* p) const;
    bool operator==(const TCodeNameRec&) const = default;
};
static_assert(sizeof(TCodeNameRec) == kCodeNameRecSize);

// Sorts records first..last (1-based) on their sort keys; records move whole.
void SortCodeRecords(int first, int last, std::span<TCodeNameRec> records);

} // namespace qv
