#pragma once
// The market-data client pointed at a TestServer's data port with a session already made, and a
// trace sink that keeps the lines. Header only: its users link the core library.
#include <QString>
#include <QStringList>

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "testserver/harness/TestServer.h"

namespace qv::test {

// A fresh settings record with patient socket time-outs; cases about the time-out set their own.
inline void PatientSettingsRecord()
{
    RegInfo = TRegInfo{};
    for (auto& t : RegInfo.SocketTimeOut)
        t = kPatientSocketTimeOutMs;
}

// The request state reset and the first receive server at the server's data port, with a
// reception number as a login would leave it.
inline void PointClientAt(const TestServer& server, const QString& receptNo = QStringLiteral("123456"))
{
    ResetRequestState();
    for (auto& a : ReceiveServerAddresses)
        a.clear();
    ReceiveServerAddresses[0] = QStringLiteral("127.0.0.1");
    DataServerPort = server.dataPort();
    ReceptNo = receptNo;
}

// The trace window's place: keeps the log lines.
struct TraceLines : TraceSink {
    QStringList lines;
    bool TraceLogging() const override { return true; }
    void AppendLog(const QString& line, bool) override { lines << line; }
    void AppendStatus(const QString&) override {}
    void ClearStatus() override {}
    void SetStatusLabel(int, const QString&) override {}
    void ShowImportantNotice() override {}
};

} // namespace qv::test
