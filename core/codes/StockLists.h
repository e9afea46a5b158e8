#pragma once
// A user's numbered stock list QVREG<nnn>.COD: a 32-byte title, CR LF, then 5-byte entries (a
// 4-character code text and a market digit) without separators. Every program of the suite reads
// this layout; the programs keep their lists in their data folder.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace qv {

inline constexpr int kStockListTitleBytes = 32;

QString StockListFileName(int number); // QVREG<nnn>.COD

// The title and entries as the line readers see them (title trimmed).
struct TStockListText {
    QString title;
    std::vector<std::pair<QString, char>> entries;
};
// False when the file cannot be opened.
bool ReadStockListText(const QString& path, TStockListText& out);

// The whole file in one pass: the title blank-padded and cut at a whole character within 32
// bytes, CR LF, the entries (code text, market digit). False when it could not be written.
bool WriteStockListText(const QString& path, const QString& title,
                        const std::vector<std::pair<QString, char>>& entries);

// A row of a stock-list grid ("No", "登録名", "作成日", "登録数").
struct TStockListRow {
    int number = 0;
    bool exists = false;
    QStringList cells;
};
// The lists of a data folder (ending in "/"). Mode 1: every number 1-999 has a row, free numbers
// "-- 未登録 --" and "----/--/--"; other modes: only the existing lists.
std::vector<TStockListRow> StockListRows(const QString& folder, int mode);
inline const QString kFreeListText = QStringLiteral("-- 未登録 --");

} // namespace qv
