#pragma once
// The screening program's downloads from the seeded market: the compressed data files of a
// data date (day, week, month, five-minute bars and margin balances for 100, 300 or 500 bars),
// the financial side files, each packed as a self-extracting archive (a stub followed by a
// stored zip), and the installation files CMLST.DAT and QVSKRDATE.txt.
//
// The encoder here is written from the published block layout on its own; the screening
// engine's decoder is tested against it.

#include "testserver/market/Market.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace qv::ts {

// The dates of the screening date reply (mode 83).
struct ScreeningDates {
    QDate session;  // index date
    QDate archived; // stock data date: the newest day the archives hold
    bool weekEnd = false;
    QDate margin; // margin data date
    bool weekStart = false;
    QByteArray replyText() const;
    QString stockDataDate() const;  // 9 characters
    QString marginDataDate() const; // 9 characters
};
ScreeningDates screeningDatesOf(Market& market);

// One bar (or margin point: open = sell, high = buy) as the local database stores it.
struct ArchiveItem {
    uint32_t open = 0, high = 0, low = 0, close = 0, volume = 0;
    bool operator==(const ArchiveItem&) const = default;
};
struct ArchiveSplit {
    int32_t date = 0;  // yyyymmdd
    int32_t ratio = 0; // x 100000
};
// What the archive of one kind holds for one stock, as the database must show it.
struct ArchiveStock {
    uint16_t code = 0;
    uint8_t market = 1;               // 1, 2, 3 or 9 (the archive's market)
    uint8_t volumeExp = 0;            // stored volumes are x 10^volumeExp
    std::vector<ArchiveItem> items;   // newest first
    std::vector<ArchiveSplit> splits; // newest first, at most 20
};
struct ArchiveContent {
    int kind = 1;               // file slot 1-5
    int hundreds = 5;           // bar count in hundreds
    std::vector<int32_t> dates; // newest first, hundreds x 100 (65535 where none)
    std::vector<ArchiveStock> stocks;
};

enum class ArchiveDamage { None, Truncated, ReservedKind, CodeAbove9999, Bars501, Splits21 };
ArchiveDamage archiveDamageFromName(const QString& name, bool* ok);

class ScreeningArchives {
public:
    explicit ScreeningArchives(Market& market) : market_(market) {}

    // The values of kind 1-5 for the data date.
    ArchiveContent content(int kind, int hundreds);
    // The compressed file of the content (damaged as asked, except Truncated, which is the container's).
    static QByteArray encode(const ArchiveContent& content, ArchiveDamage damage = ArchiveDamage::None);
    // The 13-character archive name + ".EXE" of kind 1-5 or 9.
    QString archiveName(int kind, int hundreds);
    // The compressed file name of kind 1-5 (V01REALDAY.CMP ...).
    static QString compressedName(int kind);
    // The self-extracting archive of kind 1-5 or 9.
    QByteArray archive(int kind, int hundreds, ArchiveDamage damage = ArchiveDamage::None);
    // The financial side files (V01SCG_GSIDX.DAT, V01SCGZAIMU.DAT, V01SCGKESSAN.DAT).
    std::vector<std::pair<QString, QByteArray>> financialFiles();

    QByteArray cmlst() const;
    QByteArray krDates() const;

    // A stub followed by a stored zip of the files (offsets counted from the file start).
    static QByteArray selfExtractingZip(const std::vector<std::pair<QString, QByteArray>>& files);

private:
    Market& market_;
};

} // namespace qv::ts
