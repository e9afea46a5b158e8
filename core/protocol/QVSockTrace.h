#pragma once
// Communication trace entry points and the texts of results and receive modes. The trace window
// attaches itself as the sink; without a sink (or with its logging switch off) lines are dropped.
// All functions run on the main thread; receive threads reach them through a hand-over.

#include "core/vocabulary/RecvMode.h"

#include <QString>

namespace qv {

class TraceSink {
public:
    virtual ~TraceSink() = default;
    // The window's logging switch: both panes take lines only while it is on.
    virtual bool TraceLogging() const = 0;
    // A line for the log pane; applyLimit: the pane is cleared first when it holds over 1000 lines.
    virtual void AppendLog(const QString& line, bool applyLimit) = 0;
    virtual void AppendStatus(const QString& line) = 0;
    virtual void ClearStatus() = 0;
    // Status labels of the login library's callback: 101 balancer, 102 data server, 103 reception.
    virtual void SetStatusLabel(int code, const QString& text) = 0;
    // Callback 901: the important-notice message (the sink shows it and resets the browser's flag).
    virtual void ShowImportantNotice() = 0;
};

// The sink stays owned by the caller; nullptr detaches it.
void SetTraceSink(TraceSink* sink);
TraceSink* CurrentTraceSink();

void TraceLog(const QString& text);
// True while TraceLog keeps lines (a sink with its logging on): a caller may skip formatting.
bool TraceLogOn();
void TraceStatus(const QString& text);
// A receive thread's line: Format("[%.2d]%s", mode, text), without the 1000-line clearing.
void WriteThreadTrace(TRecvMode receiveMode, const QString& text);

QString GetCommErrorText(int code);
// The text of a receive status or a result code (this program's, the login library's and the
// socket layer's) as the companions show it; 65535 (stopped by the user) has none.
QString SocketErrorText(int code);
// The mode's trace name (its row of core/vocabulary/RecvMode.h); "不明" for a number without a row.
QString GetRecvModeName(TRecvMode receiveMode);

// The login library's progress callback of the main program.
void CommCallback(int code, const char* text);
// The callback every call into the login library hands on: CommCallback unless the program has one
// of its own (nullptr gives CommCallback back).
using TCommCallback = void (*)(int code, const char* text);
void UseCommCallback(TCommCallback callback);
TCommCallback ProgramCommCallback();

} // namespace qv
