#pragma once
// The code files the companion programs hand to the main program: SCQVCODE.DAT (the board's
// codes) and QVRES<nnn>.COD (a result list), read as the main program reads them.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

namespace qv {

inline constexpr int kScreenCodeMax = 30;
inline constexpr int kChartCodeListMax = 6000;

// Lines of exactly 5 characters (4-character code + market digit), at most 30. False (and the
// reason) when the file cannot be read; the caller then keeps what it showed.
bool ReadScreenCodeFile(const QString& path, QStringList& entries, QString* error = nullptr);

struct TResultListHeader {
    bool flag = false; // byte 0 was "V"
    int version = 0;
    int kind = 0;
};
// Reads the header line up to and including the first line feed. At the end of the file the
// flag is false at once.
TResultListHeader ReadResultListHeader(QIODevice& file);

struct TResultList {
    TResultListHeader header;
    QStringList entries;    // 5 characters each: code text + market digit
    bool cutShort = false;  // the file ended inside a record (that record is left out)
    bool cutAtMax = false;  // more records than kChartCodeListMax (the rest left out)
};
// False when the file cannot be opened.
bool ReadResultList(const QString& path, TResultList& list, QString* error = nullptr);

// "QVRES005.COD" for 5 (at least three digits).
QString ResultListFileName(int listNo);
// "ｽｸﾘｰﾆﾝｸﾞ", "ﾋﾞｭｰｱ", "ﾆｭｰｽ", "ｼﾐｭﾚｰｼｮﾝ", "ｱﾄﾞﾊﾞｲｻﾞｰ" for kinds 1-5, else "ｽｸﾘｰﾆﾝｸﾞ".
QString ResultListKindName(const TResultListHeader& header);
// The chart code list's title: kind name + "銘柄登録" (registered stocks) + the list number "%3d番".
QString ChartCodeListTitleFor(const TResultListHeader& header, bool registered, int listNo);

// Writes a code file through a temporary file renamed over the old one, so a reader never sees
// it half written. False (and the reason) on any error; the old file then stays.
bool WriteCodeFileAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace qv
