#pragma once
// The screening program's side of the service: the balancer query, the one-request exchange
// with a receive server (GetSockData) and its four request modes (dates 83, latest values 84,
// five-minute data 86, names 105), the five-minute request loop, the archive download over FTP
// and its unpacking, and the communication run that ties them to the database update.
//
// Everything runs on the calling (window) thread: every wait lets window messages run through
// the sink and checks the abort flag. The window (or a test) is the sink.

#include "core/protocol/QVSockTrace.h"
#include "screening/engine/QVSLatest.h"
#include "screening/engine/QVSMainte.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

namespace qv::scr {

// Texts of the result codes: core's, which every companion shows.
using ::qv::SocketErrorText;

// A dotted IPv4 address or a host name (letters, digits, "-" labels); nothing else is used as
// a server address.
bool IsServerAddress(const QString& text);

// The receive-server history: up to 9 addresses; entries loaded from the settings carry "*".
struct TServerHistory {
    QStringList Entries;
    QStringList ReceiveServers; // the entries without their marks
    void Rebuild();
    // Adds an address (the marked history is replaced first); true when the history changed.
    bool Add(const QString& address);
};

struct TCommSettings {
    std::array<QString, 4> BalancerAddresses;
    uint16_t BalancerPort = 9999;
    uint16_t DataPort = 9200;
    uint16_t FtpPort = 9221;
    std::array<int, 3> TimeOut{10000, 25000, 35000};
    QString LoginServer;
    QString StoredLoginText; // ID + password as the login text rule joins them
    bool PassFlag = false;
    TServerHistory History;
    QString FtpPassword; // from the deployment file
};
// Reads the settings of the main program's key, the screening key's ports and the deployment
// file; an empty history gets the built-in receive servers (marked).
TCommSettings LoadCommSettings();
// Writes the history (without marks) as St_Address0-8.
void SaveServerHistory(const TServerHistory& history);
QStringList BuiltInReceiveServers();

// The receive flags of the data kinds 1-12 (CommRecv1-12 of the screening key).
std::array<bool, 13> LoadRecvFlags();
void SaveRecvFlags(const std::array<bool, 13>& flags);

// One balancer query: "B4" + 8 blanks + login text + ReceptNo + receive server, joined as held
// (not filled to fixed widths), to a random balancer and on failure to one of the other parity.
struct TBalancerQuery {
    std::array<QString, 4> Balancers;
    uint16_t Port = 9999;
    QByteArray LoginText; // Shift-JIS
    QString ReceptNo;
    QString ReceiveServer; // the current one, sent with the query
    const std::atomic<bool>* Abort = nullptr;
    std::function<void(const QString&)> Trace;
    // Before each connection, with the balancer's address.
    std::function<void(const QString&)> OnBalancer;
    // Between the waits (the window's messages run here).
    std::function<void()> ProcessMessages;
};
struct TBalancerAnswer {
    // 0; 100 connect time-out, 101 no answer, 103 "S0E", 65535 stopped, or a Winsock number.
    int Result = 0;
    // The balancer named a receive server (not "S1E", not an unusable text).
    bool Named = false;
    QString Address;
    // A balancer took the connection.
    bool Connected = false;
};
TBalancerAnswer QueryBalancer(const TBalancerQuery& q);

// One request on a receive server: "Ready?" / "Ready!", the request text, and the reply read
// until its frame is whole (FrameWhole: its "ANS" head and its tail to the last byte, never a
// tail the server's close cut short; a whole number of records when a record size is given).
// Returns 0 with the whole frame in reply, 8 time-out (counted from the start, not renewed by
// arriving data), 9 "Error!" (closed, or with nothing behind it for kAnswerRestMs), 13 "NoData", 105 a reply that ended early or outgrew maxBytes,
// 65535 stopped, or a Winsock number.
struct TFrameExchange {
    int Mode = 0;
    QString Address;
    uint16_t Port = 9200;
    QByteArray Request;
    int TimeOutMs = 10000;
    qsizetype MaxBytes = 2430000;
    int RecordSize = 0;
    const std::atomic<bool>* Abort = nullptr;
    std::function<void(const QString&)> Trace;
    // The trace line of a failure at its numbered place (#3 NoData, #4 Error!, #5 early close,
    // #6 time-out, #8 oversize); "SocketError#<place> :<code>" when not set.
    std::function<QString(int place, int code)> ErrorTrace;
    // Called when the stop flag ends the exchange (before its trace line).
    std::function<void()> OnAbort;
    std::function<void()> ProcessMessages;
};
int ExchangeFrame(const TFrameExchange& x, QByteArray& reply);

// "V01" + characters 3-9 of the date + the kind's suffix + ".EXE"; empty when the date's
// characters are not letters and digits.
QString ArchiveName(int kind, int barHundreds, const TScreenDates& dates);

class TScreenComm {
public:
    TScreenComm(TScreenData& data, TMainteSink* sink);
    ~TScreenComm();

    TCommSettings Settings;
    QString ReceiveServerAddress;
    QString SavedAddress;
    QString ReceptNo;
    QString TempServer1, TempServer2;
    int BarHundreds = 5;
    QString LocalCopyFolder; // "loacalf" of the ini file: archives are copied from there
    TScreenDates Dates;
    TReceivedData Received;
    int StockCount = 0;
    std::atomic<bool> Abort{false};
    int LastResult = 0;
    // Waits of the retries (1 s each in the run; tests may shorten them).
    int RetryWaitMs = 1000;
    // The program update of the run (set by the window; none in tests that do not ask for it).
    std::function<void(const QString& indexDate)> RunProgramUpdate;

    // Balancer query; always 0 at its end (a failure falls back to a known receive server).
    int RequestReceiverAddress();
    // One exchange of mode 83, 84, 86 or 105 with the receive server.
    int GetSockData(int mode);
    int RequestNamesAndLatestValues();
    int RequestFiveMinuteData(bool startOver, const QString& line5);

    // Archive fetch of one kind: copy or download, then unpack into the data folder.
    bool GetCPYData(const QString& name);
    bool DownloadByFtp(int kind, const QString& name);
    bool FetchAndUnpack(int kind);
    QString GetFtpHost() const;
    void AbortFtp();
    void FtpProgressCallback(int kind, qint64 value, const QString& text);
    // The session calls of the program update.
    bool OpenFtpSession(const QString& address);
    bool GetFtpFile(const QString& remoteFolder, const QString& remoteFile, const QString& localPath);
    void CloseFtpSession();

    // The receive sequence; the flags are the check boxes of day, week, month, five minutes.
    // True when it ran to its end.
    bool RunCommunication(bool day, bool week, bool month, bool fiveMinutes);
    // Whether the last run received anything ("すべての処理が完了しました").
    bool ReceivedAnything = false;

    void WaitWithMessages(int ms);
    void AddTraceLine(const QString& text);
    void AddProgressLine(const QString& text);
    void ShowStatus(const QString& text);
    TScreenData& data() { return data_; }

private:
    int exchange(int mode, QByteArray& reply);
    int parseReply(int mode, const QByteArray& reply);
    int withRetry(int mode);
    bool runSteps(const std::array<bool, 13>& flags, std::array<bool, 13>& recv);
    void message(const QString& title, const QString& l1, const QString& l2 = {}, const QString& l3 = {});

    TScreenData& data_;
    TMainteSink* sink_;
    // A file of the run could not be written (already shown): what the progress pane says of it.
    QString writeFailure_;
    QByteArray fiveReply_;
    std::array<int, 4> fiveHeadMinutes_{};
};

} // namespace qv::scr
