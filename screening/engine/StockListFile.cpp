/*
 * Loads a numbered stock list from disk as search targets, and passes writing and plain text
 * reading on to the core list routines. Loading skips the title line and walks the five-byte
 * entries after it, turning each code text into a code number and each market digit into a market
 * and an index slot. A failed open or write is shown through the screening data's message box and
 * returned as false.
 */
#include "screening/engine/StockListFile.h"
#include "core/vocabulary/MarketDigit.h"

#include <QFile>

namespace qv::scr {

int ListingDataKind(bool day, bool week, bool month, bool fiveMinutes)
{
    if (day)
        return 1;
    if (week)
        return 2;
    if (month)
        return 3;
    if (fiveMinutes)
        return 5;
    return 1;
}

bool ReadCodeListFile(TScreenData& data, int number, int listingKind, TTargetList& targets)
{
    const QString path = data.path(StockListFileName(number));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        data.ShowIoError(path + QStringLiteral("の読み込みモードオープンに失敗しました"));
        return false;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    qsizetype pos = bytes.indexOf('\n');
    // Without a newline pos becomes the file size, so the loop finds no entries.
    pos = pos < 0 ? bytes.size() : pos + 1;
    // Cleared only once the file has been read, so a failed open leaves the caller's targets
    // alone.
    targets.clear();
    while (pos + 5 <= bytes.size() && int(targets.size()) < kMaxTargets) {
        QByteArray entry = bytes.mid(pos, 5);
        pos += 5;
        if (entry.startsWith("    ")) {
            // Four stray blanks: the entry is the fifth byte and the next four.
            if (pos + 4 > bytes.size())
                break;
            // Example: four blanks followed by 13011 first give an entry ending in 1; that byte
            // plus the next four, 3011, make 13011, code 1301 with market digit 1.
            entry = entry.mid(4) + bytes.mid(pos, 4);
            pos += 4;
        }
        const QByteArray codeText = entry.left(4);
        const char digit = entry[4];
        bool numeric = false;
        const int value = codeText.toInt(&numeric);
        int code = numeric && value >= kFirstCode && value <= kLastCode ? value : 0;
        if (code == 0)
            code = data.LookupCodeNumber(QString::fromLatin1(codeText));
        if (code == 0)
            continue;
        TSearchTarget t;
        t.Code = uint16_t(code);
        switch (digit) {
        case '1':
            t.MarketSlot = 1;
            t.Market = MarketNumber(TMarketDigit::Tokyo);
            break;
        case '2':
            t.MarketSlot = 2;
            t.Market = MarketNumber(TMarketDigit::Osaka);
            break;
        case '5':
            t.MarketSlot = 2;
            t.Market = MarketNumber(TMarketDigit::Hercules);
            break;
        // An unreadable index record, or a slot 3 entry of another market, leaves digit 3 meaning
        // Nagoya.
        case '3': {
            TStockIndexRecord r;
            t.MarketSlot = 3;
            t.Market = data.ReadStockIndexRecord(r, code) && r.at(3, listingKind).Market == TMarketDigit::Jasdaq
                           ? MarketNumber(TMarketDigit::Jasdaq)
                           : MarketNumber(TMarketDigit::Nagoya);
            break;
        }
        default:
            continue;
        }
        targets.push_back(t);
    }
    return true;
}

bool WriteCodeListFile(TScreenData& data, int number, const QString& title,
                       const std::vector<std::pair<QString, char>>& entries)
{
    // An empty list returns false with no message and leaves an existing file as it is.
    if (entries.empty())
        return false;
    const QString path = data.path(StockListFileName(number));
    if (!WriteStockListText(path, title, entries)) {
        data.ShowIoError(path + QStringLiteral("の書き込みに失敗しました"));
        return false;
    }
    return true;
}

bool ReadCodeListText(TScreenData& data, int number, TStockListText& out)
{
    return ReadStockListText(data.path(StockListFileName(number)), out);
}

} // namespace qv::scr
