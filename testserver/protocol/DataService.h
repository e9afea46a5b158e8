#pragma once
// The data server's requests and answers: "-DATA7-mode<N>\<body>-END-" (screening date and
// named files "-DATA2-", five-minute data "-DATA4-") in, an "ANS" frame, "NoData" or "Error!" out.

#include <array>
#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "testserver/market/Market.h"
#include "testserver/protocol/AdviserDay.h"
#include "testserver/records/Records.h"
#include "testserver/screening/ViewerFiles.h"

namespace qv::ts {

struct DataRequest {
    int serverMode = -1;
    QByteArray body; // between "\" and "-END-"
    // Fields of the body, by mode.
    QString code;        // 4-character code of a stock request
    int market = 0;      // market digit
    int count = 0;       // honsuu (bars, ticks or executions)
    int days = 0;        // "count" of the minute request
    int barKind = 0;     // ashi 1 day, 2 week, 3 month
    QStringList entries; // code-list entries (code + market digit)
    int tickerPart = 0, boardPart = 0;
    int rankMarket = 0, rankItem = 0;
    int listMarket = 0;
    QString file;                     // home-page or named file
    bool resultFolder = false;        // mode 20: the adviser's "[ftm]Result/" files
    int nextMinute[4] = {1, 1, 1, 1}; // five-minute data: the next minute of markets 1-4
};

// Parses one request text; an empty optional for a malformed one (the answer is "Error!").
std::optional<DataRequest> parseDataRequest(const QByteArray& text);

struct DataAnswer {
    enum class Kind { Frame, NoData, Error } kind = Kind::Error;
    QByteArray bytes; // the complete answer as sent
    int records = 0;  // the record count of the frame (71/72 head, ticks, ...)
};

// "ANS" head (10 bytes, the record count at bytes 3-6 when given) + payload + 10-byte tail.
QByteArray frame(const QByteArray& payload, std::optional<int32_t> count = {}, const QByteArray& tail = {});

// Reply capacity (frame bytes) of the clients' receive buffers for a server mode.
int clientBufferSize(const DataRequest& r);

class DataService {
public:
    explicit DataService(Market& market) : market_(market), viewerFiles_(market), adviser_(market) {}
    // The result viewer's files (mode 87) and its condition-list page.
    ViewerFiles& viewerFiles() { return viewerFiles_; }

    DataAnswer answer(const DataRequest& r);

    // A day's news items up to the clock, newest first (news() = the session day's).
    std::vector<NewsItem> news();
    std::vector<NewsItem> news(const QDate& day);
    // "yyyymmdd hhmmss size" + CR LF, and the file it describes.
    QByteArray homepageInfo();
    QByteArray homepageFile();
    void setHttpPort(int port) { httpPort_ = port; }
    // Named files (mode 87): from memory first, then from a folder.
    void putFile(const QString& name, const QByteArray& bytes);
    void clearFiles() { files_.clear(); }
    // The signal-ranking date files SMRKDATE.DAT and SMRKGIDX.DAT: the date (0 = the session day)
    // and the update sequence they carry.
    void setRankingDate(int32_t date, int sequence)
    {
        rankingDate_ = date;
        rankingSequence_ = sequence;
    }
    QByteArray rankingDateFile() const;
    QByteArray rankingIndexFile() const;
    // SIMRK<nnn>.DAT of kind 1-8 for the ranking date and sequence; a damaged one's head counts a
    // record more than it holds.
    QByteArray signalRankingFile(int kind);
    void setRankingDamaged(int kind, bool damaged);
    void setFilesDir(const QString& dir) { filesDir_ = dir; }
    const QString& filesDir() const { return filesDir_; }
    // Edge records on demand (control line "listedge on"): special-quote lists mixing both sides,
    // new-high and stop lists with records flagged both (one listed twice, and a code number above
    // 9999 with market 0), index replies whose history ends the day before the latest date, with
    // a day of open 0 between traded days and an index without a current value.
    void setEdgeLists(bool on) { edgeLists_ = on; }

private:
    bool sessionClosed(const Instrument& inst);
    const Instrument* lookup(const QString& entry, QString* code = nullptr);
    // The chart head; quoteTicks: the records of the tick stream with quotes when already counted.
    QByteArray chartHeader(const Instrument& inst, std::optional<size_t> quoteTicks = std::nullopt);
    DataAnswer serverDate();
    DataAnswer ranking(const DataRequest& r);
    DataAnswer marketList(const DataRequest& r);
    DataAnswer indices(bool sectors);
    DataAnswer minutes(const DataRequest& r);
    DataAnswer company(const DataRequest& r);
    DataAnswer allNames();
    DataAnswer combined(const DataRequest& r);
    DataAnswer ticks(const DataRequest& r);
    DataAnswer daily(const DataRequest& r);
    DataAnswer alphaCodes();
    DataAnswer quotes(const DataRequest& r);
    DataAnswer homepage(const DataRequest& r);
    DataAnswer advice(const DataRequest& r);
    DataAnswer namedFile(const DataRequest& r);
    DataAnswer screeningDates();
    DataAnswer latestValues();
    DataAnswer fiveMinutes(const DataRequest& r);
    QByteArray currentNewsBlock();
    std::vector<const Instrument*> marketFilter(int marketCode);
    std::vector<Tick> executions(const Instrument& inst, int held, int cap);

    Market& market_;
    ViewerFiles viewerFiles_;
    AdviserDay adviser_;
    int httpPort_ = 7000;
    std::map<QString, QByteArray> files_;
    QString filesDir_;
    int32_t rankingDate_ = 0;
    int rankingSequence_ = 1;
    std::map<QString, QByteArray> rankingFiles_; // by date, sequence, kind and damage
    std::array<bool, 9> rankingDamaged_{};
    bool edgeLists_ = false;
};

} // namespace qv::ts
