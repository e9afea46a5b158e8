#pragma once
// The code files the companion programs hand to the main program: SCQVCODE.DAT (the board's
// codes) and QVRES<nnn>.COD (a result list), read as the main program reads them.
#include "core/codes/CodeFiles.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>

namespace qv {

inline constexpr int kScreenCodeMax = 30;
inline constexpr int kChartCodeListMax = 6000;
// The code files are read line by line up to what their format holds; a file that has not given
// what is read of it within this many bytes is taken as damaged.
inline constexpr qint64 kCodeFileScanMax = 64 * 1024;
// A result list's header line: "V", version and kind (two digits each) and a line feed.
inline constexpr int kResultListHeaderMax = 256;

enum class TLineScan { Done, TooLarge, ReadError };
// Hands each line of the file (ended by LF, a CR before it taken off; a last line without LF
// too) to take, cut to its first keep bytes, with whether it was longer; stops when take returns
// false or at the end. Never holds more than a line's first keep bytes. TooLarge when more than
// maxBytes would have to be read.
TLineScan ScanLines(QIODevice& file, qint64 maxBytes, int keep,
                    const std::function<bool(const QByteArray& line, bool longer)>& take);

// Lines of exactly 5 characters (4-character code + market digit), at most 30. False (and the
// reason) when the file cannot be read or is damaged (kCodeFileScanMax bytes without 30
// entries); the caller then keeps what it showed.
bool ReadScreenCodeFile(const QString& path, QStringList& entries, QString* error = nullptr);

struct TResultListHeader {
    bool flag = false; // byte 0 was "V"
    int version = 0;
    int kind = 0;
    bool tooLong = false; // no line feed within kResultListHeaderMax bytes: a damaged file
};
// Reads the header line up to and including the first line feed, at most kResultListHeaderMax
// bytes. At the end of the file the flag is false at once.
TResultListHeader ReadResultListHeader(QIODevice& file);

struct TResultList {
    TResultListHeader header;
    QStringList entries;   // 5 characters each: code text + market digit
    bool cutShort = false; // the file ended inside a record (that record is left out)
    bool cutAtMax = false; // more records than kChartCodeListMax (the rest left out)
};
// False (and the reason) when the file cannot be opened or its header line is damaged. At most
// kChartCodeListMax records are read.
bool ReadResultList(const QString& path, TResultList& list, QString* error = nullptr);

// "ｽｸﾘｰﾆﾝｸﾞ", "ﾋﾞｭｰｱ", "ﾆｭｰｽ", "ｼﾐｭﾚｰｼｮﾝ", "ｱﾄﾞﾊﾞｲｻﾞｰ" for kinds 1-5, else "ｽｸﾘｰﾆﾝｸﾞ".
QString ResultListKindName(const TResultListHeader& header);
// The chart code list's title: kind name + "銘柄登録" (registered stocks) + the list number "%3d番".
QString ChartCodeListTitleFor(const TResultListHeader& header, bool registered, int listNo);


} // namespace qv
