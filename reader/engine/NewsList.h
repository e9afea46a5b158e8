#pragma once
// The news lists: list lines into TNewsItem and titles, the full load page by page and the
// short update, the Rep and Max rules, the category filters and the rows of the two grids.

#include "reader/engine/ReaderSettings.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

namespace qv::reader {

class TNewsClient;

struct TListHeader {
    int Max = 0;
    int Rev = 0;
    int Str = 0;
    int End = 0;
    int Rep = 0;
};

inline constexpr int kNoValue = 2147483647;

struct TNewsItem {
    int Date = 0;
    int Time = 0;
    int Clas = 0; // 1 news, 2 disclosure
    int Cate = 0; // 1-11, 21-27
    int Import = kNoValue;
    int Point = kNoValue;
    QString Fname; // at most 14 characters
    QString Pdf;   // at most 18 characters
    QString Code;  // 4 characters
};

inline constexpr int kMaxNewsItems = 10000;
inline constexpr int kMaxPages = 10;

TListHeader ReadListHeader(const QString& line);

// Whether category k shows under the grid's choice c (the layout's My-settings flags for 12, 28).
bool CategoryMatches(int choice, int category, const TLayoutSettings& layout);

// The category of a raw list category: class 1 keeps 1-10, others 11; class 2 maps to 21-27.
int MapCategory(int clas, int raw);

class TNewsStore {
public:
    explicit TNewsStore(TNewsClient& client) : client_(client) {}

    std::vector<TNewsItem> Items;
    QStringList Titles;
    int LastRep = 0;
    int View = 0;

    // Called before a list request; false stops it (a cancelled login).
    std::function<bool()> EnsureLogin;
    std::function<void(const QString& line)> Trace;
    std::function<void(const TListHeader& h, int pages)> TraceHeader;
    // Runs when the items are dropped (another view, date or code; a rebuilt list).
    std::function<void()> OnClear;

    // The outcome of GetNewsList.
    struct Result {
        bool fetched = false; // the service answered
        bool countChanged = false;
        int heldBefore = 0; // items held before the new lines were added
    };
    // view 0 new, 1 date (value YYYYMMDD), 2 code. Throws TNewsClient::ConfError for a bad conf answer.
    Result GetNewsList(int view, int value, const QString& code);

    // Appends at most one item; the requested code in the code view replaces the line's.
    bool ParseListLine(int view, const QString& line, const QString& requestedCode);
    void Clear();
    bool Holds(const QString& fname) const { return fnames_.contains(fname); }
    // Whether some item line of an answer (after its header) names a file no held item has.
    bool HasUnknownItem(const QString& answer) const;
    // The item lines of the answers (headers left out, only lines ended by LF, at most 10000),
    // appended from the last to the first; returns how many were accepted.
    int AppendAnswers(int view, const std::vector<QString>& answers, const QString& code);
    int FindItem(const QString& fname) const; // item number from 1, 0 when none

    // The rows of a grid (class 1 or 2) under the choice: item numbers, newest first.
    std::vector<uint16_t> Rows(int clas, int choice, const TLayoutSettings& layout) const;

private:
    TNewsClient& client_;
    QSet<QString> fnames_;
    QString requestedCode_;
    bool surplusTraced_ = false;
};

} // namespace qv::reader
