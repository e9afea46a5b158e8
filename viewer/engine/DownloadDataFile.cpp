/*
 * Downloads one named file into the data folder and keeps the server settings and history this
 * needs. DownloadDataFile drives each attempt: RequestReceiveServer asks a balancer and leaves an
 * address in the connection record, then GetSockData sends the request to that address and writes
 * the payload. The two steps communicate through that record, so the query comes first. Its Stop
 * flag is checked between the steps and handed to both socket calls as their abort flag.
 */
#include "viewer/engine/DownloadDataFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "core/login/AttestLogin.h"
#include "core/vocabulary/ResultCode.h"
#include "core/system/SysHelpers.h"
#include "platform/files/CheckedWriter.h"
#include "platform/settings/Registry.h"
#include "platform/text/Sjis.h"
#include "platform/threads/MainThread.h"

namespace qv::viewer {

namespace {

const QString kMainKey = QStringLiteral("SOFTWARE\\DWL\\QUORVEL2\\");

void trace(const TDownloadConnection& c, const QString& text)
{
    if (c.Trace)
        c.Trace(text);
}

void report(const TDownloadConnection& c, int code, const QString& text)
{
    if (c.Report)
        c.Report(code, text);
}

// Picks one known server at random. With an empty history the result is a single space, which
// trims to nothing, so GetSockData then falls back to a balancer address.
QString randomHistoryAddress(const TDownloadConnection& c)
{
    const QStringList& l = c.History.ReceiveServers;
    if (l.isEmpty())
        return QStringLiteral(" ");
    return l.at(int(QRandomGenerator::global()->bounded(qsizetype(l.size()))));
}

QString errorTrace(int place, int code)
{
    switch (place) {
    case 3:
        return QStringLiteral("SocketError#3 : se_Nodata");
    case 4:
        return QStringLiteral("SocketError#4 : se_ServerError");
    case 6:
        return QStringLiteral("SocketError#6 : se_TimeOut");
    default:
        return QStringLiteral("SocketError#%1 :%2").arg(place).arg(code);
    }
}

void wait(TDownloadConnection& c, int ms)
{
    if (c.Wait)
        c.Wait(ms);
    else
        PumpEventsFor(ms);
}

} // namespace

bool IsPlainFileName(const QString& name)
{
    // The first character may not be a dot and no separator is in the set, so ".." and "a/b" fail
    // while "a.dat" matches. The length is 1 to 64 characters: one plus up to 63.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]{0,63}$"));
    return plain.match(name).hasMatch();
}

void LoadReceiveServerHistory(TDownloadConnection& c)
{
    c.History = {};
    const RegKey key = RegKey::openCurrentUser(c.HistoryKey);
    for (int i = 0; i < 9; ++i) {
        QString a;
        if (RegReadString(key, QStringLiteral("St_Address%1").arg(i), a)) {
            // Stored text may or may not carry the mark, so it is stripped first and put back once
            // below.
            a.remove(u'*');
            a = a.trimmed();
            // Only addresses are kept: the text goes into a request and a connection.
            if (scr::IsServerAddress(a))
                c.History.Entries << a + u'*';
        }
    }
    c.History.Rebuild();
}

void AddReceiveServerHistory(TDownloadConnection& c, const QString& address)
{
    if (scr::IsServerAddress(address.trimmed()))
        c.History.Add(address.trimmed());
}

void SaveReceiveServerHistory(const TDownloadConnection& c)
{
    // Going on with an empty history would write nine empty strings over the stored servers.
    if (c.History.ReceiveServers.isEmpty())
        return;
    const RegKey key = RegKey::openCurrentUser(c.HistoryKey);
    // value(i) gives an empty string past the end of the list, which clears slots left over from a
    // longer history.
    for (int i = 0; i < 9; ++i)
        RegWriteString(key, QStringLiteral("St_Address%1").arg(i), c.History.ReceiveServers.value(i));
}

void LoadConnectionSettings(TDownloadConnection& c)
{
    const RegKey main = RegKey::openCurrentUser(kMainKey);
    const LoginParts login = ReadStoredLogin();
    // The session's login when the main program handed it over.
    c.UserId = CompleteLoginText(login.id.isEmpty() ? QString() : MakeLoginText(login.id, login.password));
    int32_t v = 0;
    if (RegReadInteger(main, QStringLiteral("PassFlag"), v))
        c.PassFlag = v != 0;
    v = c.AutoAttest;
    if (RegReadInteger(main, QStringLiteral("AutoAttest"), v))
        c.AutoAttest = v;
    QString s;
    if (RegReadString(main, QStringLiteral("SL_Address"), s) && scr::IsServerAddress(s.trimmed()))
        c.LoginServer = s.trimmed();
    for (int i = 0; i < 4; ++i)
        if (RegReadString(main, QStringLiteral("QV_Address%1").arg(i), s) && scr::IsServerAddress(s.trimmed()))
            c.Balancers[size_t(i)] = s.trimmed();
    LoadReceiveServerHistory(c);
    // The defaults are set again before reading, so a repeated load can't keep an earlier timeout
    // when the stored value is missing or not positive.
    c.TimeOut = {10000, 25000, 35000};
    for (int i = 0; i < 3; ++i) {
        int32_t t = c.TimeOut[size_t(i)];
        if (RegReadInteger(main, QStringLiteral("SocketTimeOut%1").arg(i), t) && t > 0)
            c.TimeOut[size_t(i)] = t;
    }
    // Takes only 1 to 65535; the range is tested before the cast, because 65536 would become 0 as
    // a uint16_t.
    auto port = [&](const char* name, uint16_t& out) {
        int32_t p = out;
        if (RegReadInteger(main, QString::fromLatin1(name), p) && p > 0 && p < 65536)
            out = uint16_t(p);
    };
    port("QVcomBalancerPort", c.BalancerPort);
    port("QVDataPort", c.DataPort);
}

int RequestReceiveServer(TDownloadConnection& c)
{
    report(c, 106, QString());
    if (c.ReceptNo.isEmpty())
        c.ReceptNo = QStringLiteral("000000");
    if (c.ReceiveServer.trimmed().isEmpty())
        c.ReceiveServer = randomHistoryAddress(c);
    scr::TBalancerQuery q;
    q.Balancers = c.Balancers;
    q.Port = c.BalancerPort;
    q.LoginText = toSjis(c.UserId);
    q.ReceptNo = c.ReceptNo;
    q.ReceiveServer = c.ReceiveServer;
    q.Abort = &c.Stop;
    q.Trace = c.Trace;
    q.ProcessMessages = c.ProcessMessages;
    q.OnBalancer = [&c](const QString& address) {
        report(c, 101, QStringLiteral("Balancer Address [") + address + u']');
    };
    const scr::TBalancerAnswer a = QueryBalancer(q);
    bool named = false;
    // A result of 65535 is left out: GetSockData uses that code for a stop, and in that case the
    // request number is kept.
    if (!a.Connected && a.Result != 65535)
        c.ReceptNo = QStringLiteral("000000"); // neither balancer took the connection
    if (a.Result == 0 && a.Named) {
        c.ReceiveServer = a.Address;
        AddReceiveServerHistory(c, a.Address);
        named = true;
    } else {
        if (a.Result != 0)
            trace(c, QStringLiteral("SocketErrorB4 [%1]").arg(a.Result));
        c.ReceiveServer = randomHistoryAddress(c);
    }
    if (!c.TempServer.trimmed().isEmpty())
        c.ReceiveServer = c.TempServer.trimmed();
    // Square brackets mean that the balancer named a server, round ones that it did not; a
    // TempServer override changes the address but not the brackets.
    report(c, 102,
           named ? QStringLiteral("Receiver Address [") + c.ReceiveServer + u']'
                 : QStringLiteral("Receiver Address (") + c.ReceiveServer + u')');
    report(c, 103, QStringLiteral("Request Number [") + c.ReceptNo + u']');
    return 0;
}

int GetSockData(TDownloadConnection& c, int mode, const QString& fileName)
{
    if (mode != 87 || !IsPlainFileName(fileName))
        return 255;
    if (c.Stop.load()) {
        trace(c, QStringLiteral("SocketExit:通信処理中断"));
        return 65535;
    }
    if (c.ReceiveServer.trimmed().isEmpty())
        c.ReceiveServer = c.Balancers[size_t(QRandomGenerator::global()->bounded(4))];
    scr::TFrameExchange x;
    x.Mode = mode;
    x.Address = c.ReceiveServer.trimmed();
    x.Port = c.DataPort;
    // The name check above limits the name to ASCII, so toLatin1 loses nothing and the name can't
    // contain the slash that follows it here.
    x.Request = "-DATA2-mode87\\fname" + fileName.toLatin1() + "/-END-";
    x.TimeOutMs = c.TimeOut[0];
    x.MaxBytes = c.MaxReply;
    x.Abort = &c.Stop;
    x.Trace = c.Trace;
    x.ErrorTrace = errorTrace;
    x.ProcessMessages = c.ProcessMessages;
    QByteArray reply;
    int result = ExchangeFrame(x, reply);
    if (result == 0) {
        // Ten bytes at each end of the reply are not file data: a 120-byte reply stores the 100
        // bytes from offset 10.
        const QByteArray payload = reply.mid(10, reply.size() - 20);
        QDir().mkpath(c.DataFolder);
        // A failed write leaves the old file whole.
        const WriteResult w = writeFileChecked(QDir(c.DataFolder).filePath(fileName), payload);
        // A write failure turns a good exchange into a failed result, so DownloadDataFile doesn't
        // count it as a success.
        if (!w) {
            trace(c, w.message);
            result = ResultNumber(TResultCode::Unexpected);
        }
    }
    if (result != 0) {
        trace(c, QStringLiteral("GetSockProcess Mode:%1 ErrorCode:%2").arg(mode).arg(result));
        trace(c, QStringLiteral("SocketError#1 :%1").arg(result));
    }
    return result;
}

int DownloadDataFile(TDownloadConnection& c, const QString& fileName)
{
    if (!IsPlainFileName(fileName))
        return 255;
    // This branch returns before any socket work, so Stop and FailureCount keep their values.
    if (!c.LocalFolder.isEmpty()) {
        // The local-copy mode reports success whatever the copy did.
        // A copy that fails still keeps the old file.
        copyFileChecked(QDir(c.LocalFolder).filePath(fileName), QDir(c.DataFolder).filePath(fileName));
        return 0;
    }
    // One stop flag for the whole download: set by the window while it runs.
    c.Stop = false;
    int result = ResultNumber(TResultCode::Unexpected);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            if (c.Stop.load())
                break;
            wait(c, 1000);
        }
        // Messages can run during the pause, so Stop may have been set since the check above; this
        // avoids a balancer query after a stop.
        if (c.Stop.load()) {
            result = 65535;
            break;
        }
        RequestReceiveServer(c);
        trace(c, QStringLiteral("XKVFILE : ") + fileName);
        if (c.Stop.load()) {
            result = 65535;
            break;
        }
        result = GetSockData(c, 87, fileName);
        if (result == 0 || c.Stop.load())
            break;
    }
    if (result == 0) {
        c.FailureCount = 0;
        return 0;
    }
    // The test is for exactly 5, so the sixth and later failures show nothing until a success
    // resets the count.
    if (++c.FailureCount == 5 && c.ShowError)
        c.ShowError(QStringLiteral("エラー"), scr::SocketErrorText(result));
    return result;
}

} // namespace qv::viewer
